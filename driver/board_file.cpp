// Reading and writing "board.dat" and translating the engine board into it.
#include "board_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "regular_file.h"

unsigned char board_cells[BOARD_CELLS];

namespace {
const char BOARD_FILE[] = "board.dat";
}

int read_board_file() {
    const int fd = open_regular_file(BOARD_FILE, O_RDONLY);
    if (fd < 0) return 0;
    std::size_t moved = 0;
    while (moved < BOARD_CELLS) {
        const ssize_t got = read(fd, board_cells + moved, BOARD_CELLS - moved);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        moved += static_cast<std::size_t>(got);
    }
    close(fd);
    return moved == BOARD_CELLS;
}

int write_board_file() {
    // Opened without O_CREAT or O_TRUNC: an existing file only, and its
    // length and its tail stay as they are.
    const int fd = open_regular_file(BOARD_FILE, O_RDWR);
    if (fd < 0) return 0;
    const ssize_t moved = pwrite(fd, board_cells, BOARD_CELLS, 0);
    const bool closed = close(fd) == 0;
    return moved == BOARD_CELLS && closed;
}

void board_to_cells(const char *const *board, unsigned char cells[BOARD_CELLS]) {
    for (int r = 0; r < BOARD_ROWS; ++r) {
        for (int c = 0; c < BOARD_COLUMNS; ++c) {
            const char cell = board[c][BOARD_ROWS - 1 - r];
            cells[BOARD_COLUMNS * r + c] = cell == 0 ? 1 : cell == 1 ? 2 : 0;
        }
    }
}

void find_changed_cell(const unsigned char first[BOARD_CELLS], const unsigned char second[BOARD_CELLS], int *column,
                       int *row) {
    for (int i = 0; i < BOARD_CELLS; ++i) {
        if (first[i] != second[i]) {
            *column = i % BOARD_COLUMNS;
            *row = i / BOARD_COLUMNS;
            return;
        }
    }
    *column = -1;
    *row = -1;
}

int lacks_only_top_piece(const unsigned char saved[BOARD_CELLS], const unsigned char board[BOARD_CELLS], int code) {
    int missing = -1;
    for (int i = 0; i < BOARD_CELLS; ++i) {
        if (saved[i] == board[i]) continue;
        if (missing >= 0 || saved[i] != code || board[i] != 0) return 0;
        missing = i;
    }
    // The file's rows run from the top down: the cell above is one row earlier.
    return missing >= 0 && (missing < BOARD_COLUMNS || saved[missing - BOARD_COLUMNS] == 0);
}
