#include "notation.h"

#include <zel.h>

namespace solve {

std::string score_of(int value, int moves, int cells) {
    int ply = 0;
    const int kind = zel_read_exact_value(value, &ply);
    if (kind == ZEL_READ_FULL) return "-";
    if (kind == ZEL_READ_DRAW) return "0";
    // The first player has the odd pieces of the board, the second the even ones.
    auto pieces_of = [cells](int side) { return side == 0 ? (cells + 1) / 2 : cells / 2; };
    const int mover = moves % 2;
    if (kind == ZEL_READ_WIN)  // the winning piece is the mover's (ply + 1) / 2-th from now
        return std::to_string(pieces_of(mover) - moves / 2 - (ply + 1) / 2 + 1);
    // The other side's ply / 2-th from now.
    return std::to_string(-(pieces_of(mover ^ 1) - (moves + 1) / 2 - ply / 2 + 1));
}

}  // namespace solve
