#include "join.h"

#include "zel.h"

namespace {

// The byte of engine row `row` (0 at the bottom) of column `column`.
unsigned char cell_at(const unsigned char cells[BOARD_CELLS], int column, int row) {
    return cells[BOARD_COLUMNS * (BOARD_ROWS - 1 - row) + column];
}

}  // namespace

int join_game(const unsigned char cells[BOARD_CELLS]) {
    int pieces[3] = {0, 0, 0};  // by code
    for (int c = 0; c < BOARD_COLUMNS; ++c) {
        bool above_top = false;
        for (int r = 0; r < BOARD_ROWS; ++r) {
            const unsigned char code = cell_at(cells, c, r);
            if (code > 2 || (above_top && code != 0)) return 0;
            if (code == 0) above_top = true;
            ++pieces[code];
        }
    }
    if (pieces[1] != pieces[2] && pieces[1] != pieces[2] + 1) return 0;

    // The board is a stack of pieces in every column, so no move is refused.
    for (int c = 0; c < BOARD_COLUMNS; ++c)
        for (int r = 0; r < BOARD_ROWS && cell_at(cells, c, r) != 0; ++r)
            if (!zel_play_move(cell_at(cells, c, r) - 1, c, nullptr)) return 0;
    return pieces[1] == pieces[2] ? 1 : 2;
}
