// Reading and writing "board.dat" and translating the engine board into it.
#include "board_file.h"

#include <cstdio>

unsigned char board_cells[BOARD_CELLS];

namespace {
const char BOARD_FILE[] = "board.dat";
}

int read_board_file() {
    std::FILE *file = std::fopen(BOARD_FILE, "rb");
    if (!file) return 0;
    const std::size_t moved = std::fread(board_cells, 1, BOARD_CELLS, file);
    std::fclose(file);
    return moved == BOARD_CELLS;
}

int write_board_file() {
    // "r+b" opens an existing file only and keeps its length and its tail.
    std::FILE *file = std::fopen(BOARD_FILE, "r+b");
    if (!file) return 0;
    const std::size_t moved = std::fwrite(board_cells, 1, BOARD_CELLS, file);
    // The data may only leave the stream's buffer at close, so a failed close
    // is a failed write.
    const bool closed = std::fclose(file) == 0;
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
