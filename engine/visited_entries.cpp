#include "visited_entries.h"

namespace zel {

alignas(64) Path searched_path[ZEL_MAX_LEVEL + 1];
std::int32_t last_column[ZEL_MAX_LEVEL + 1];
std::int32_t visits_base_depth;
std::int32_t deepest_visit;

namespace {

int base_last_player;

// What the entries hold as far as this search has written them.
Path written[ZEL_MAX_LEVEL + 1];
bool entry_written[ZEL_MAX_LEVEL + 1];

Path visited_path(int d) {
    if (last_column[d] == SEARCHED_FURTHER) return searched_path[d];
    Path path = searched_path[d - 1];
    path[d - 1] = last_column[d];
    return path;
}

// Writes stack entry d: the base entry with the moves to the last position
// visited at depth d dropped in.
void write_entry(int d) {
    const Path path = visited_path(d);
    if (entry_written[d] &&
        std::equal(path.begin() + visits_base_depth, path.begin() + d, written[d].begin() + visits_base_depth))
        return;
    Position &entry = stack_entry(d);
    copy_position(position_stack[visits_base_depth], entry);
    int player = base_last_player;
    for (int j = visits_base_depth + 1; j <= d; ++j) {
        player ^= 1;
        if (path[j - 1] != NO_MOVE) place_piece(entry, player, path[j - 1]);
    }
    written[d] = path;
    entry_written[d] = true;
}

}  // namespace

void start_visits(int last_player) {
    visits_base_depth = depth;
    base_last_player = last_player;
    deepest_visit = depth;
    std::fill(std::begin(entry_written), std::end(entry_written), false);
}

void write_visited_entries() {
    for (int d = visits_base_depth + 1; d <= deepest_visit; ++d) write_entry(d);
}

}  // namespace zel
