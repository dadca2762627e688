// The stack entries that a search leaves. The search examines positions of
// its own (search.cpp), yet the entries must come out as a search that
// copies the whole position for every move would leave them, each holding
// the last position visited at its depth. So the search records the moves
// that lead to those positions, and the entries are written from them when
// it ends and before the poll callback, which may look at them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "zel_internal.h"

namespace zel {

// The moves from the search's base entry (at visits_base_depth) to the last
// position visited at each depth d: path[j - 1] is the column dropped into at
// depth j, visits_base_depth < j <= d, or NO_MOVE for a full column, whose
// position is the one below it.
using Path = std::array<std::int32_t, ZEL_MAX_LEVEL>;
constexpr std::int32_t NO_MOVE = -1;

// Each visited child records its column. One whose children are examined
// then keeps its whole path, for them, and records SEARCHED_FURTHER instead.
// The parent of any other last visit is the last position one depth below
// whose children were examined, so its path is still there: a new one would
// have visited this depth again.
constexpr std::int32_t SEARCHED_FURTHER = -2;
extern Path searched_path[ZEL_MAX_LEVEL + 1];
extern std::int32_t last_column[ZEL_MAX_LEVEL + 1];
extern std::int32_t visits_base_depth;
extern std::int32_t deepest_visit;  // depth of the deepest position visited

// A search starts from the current entry, at `depth`, whose last mover is
// base_last_player.
void start_visits(int base_last_player);

// A child at at_depth is visited: the position after a drop into `column`,
// or NO_MOVE.
inline void record_visit(int at_depth, int column) { last_column[at_depth] = column; }

// The children of the position visited at at_depth are to be examined.
inline void record_descent(int at_depth) {
    if (at_depth > visits_base_depth) {
        searched_path[at_depth] = searched_path[at_depth - 1];
        searched_path[at_depth][at_depth - 1] = last_column[at_depth];
        last_column[at_depth] = SEARCHED_FURTHER;
    }
    deepest_visit = std::max(deepest_visit, at_depth + 1);
}

// Writes every entry above the base with the last position visited at its
// depth, leaving those already up to date.
void write_visited_entries();

}  // namespace zel
