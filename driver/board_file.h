// The board file "board.dat" that the referee and the program exchange, and
// its image in memory.
//
// 42 bytes, row by row from the top row down, column 0 first in each row:
// the byte at 7 * r + c is file row r (0 = top) of column c, that is engine
// row 5 - r. Codes: 0 empty, 1 side 1 (engine player 0), 2 side 2 (player 1).
#pragma once

constexpr int BOARD_COLUMNS = 7;
constexpr int BOARD_ROWS = 6;
constexpr int BOARD_CELLS = BOARD_COLUMNS * BOARD_ROWS;

extern unsigned char board_cells[BOARD_CELLS];

// Fills board_cells from the first 42 bytes of "board.dat"; 1 when all 42 were read.
int read_board_file();

// Writes board_cells over the first 42 bytes of the existing "board.dat",
// which is neither created nor truncated; 1 when all 42 reached the file.
int write_board_file();

// The engine board ([column][row], row 0 at the bottom; at least 7 x 6) in file layout.
void board_to_cells(const char *const *board, unsigned char cells[BOARD_CELLS]);

// The first offset, in file order, where the images differ, as its column and
// file row; -1 and -1 when they are equal.
void find_changed_cell(const unsigned char first[BOARD_CELLS], const unsigned char second[BOARD_CELLS], int *column,
                       int *row);

// 1 when `board` is `saved` less one piece of `code` that is the top piece of
// its column in `saved`, and no other cell differs.
int lacks_only_top_piece(const unsigned char saved[BOARD_CELLS], const unsigned char board[BOARD_CELLS], int code);
