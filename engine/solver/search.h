// The exact search: the value of a position with perfect play from both
// sides, found by null-window alpha-beta searches that narrow an interval.
//
// The search's scale counts from the end of the board: a line completed by
// the board's k-th piece is worth cells + 1 - k to the side that completes
// it, and the negation to the other; a full board without a line is 0. A
// sooner win is thus worth more, a later loss less, and the value of a
// position does not depend on how many pieces it took to get there, so the
// transposition table keeps values as they are.
#pragma once

#include <cstdint>

#include "position.h"

namespace zel::solver {

// The board's piece, counted from 1, that completes the line of a non-zero
// `value` on the scale above.
inline int completing_piece(int value, int cells) { return value > 0 ? cells + 1 - value : cells + 1 + value; }

// Nodes searched since the counter was last cleared.
extern std::int64_t nodes;
// Set when the poll callback stopped the search: every value found since is
// unknown.
extern bool stopped;

// The value of `position` for its side to move, which must have a move.
template <class P>
int solve(const P &position);

}  // namespace zel::solver
