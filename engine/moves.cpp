// Dropping pieces with incremental line scoring, the position stack, and the
// read-only queries on the current position.
#include <cstring>

#include "drop.h"

namespace zel {

int place_piece(int player, int column) { return place_piece(*current, player, column); }

// Returns the landing row, or -1 for a full column. That exit comes before the first write, so a
// refused drop leaves the entry exactly as it was.
int place_piece(Position &entry, int player, int column) {
    char *cells = entry.board[column];
    const int row = free_row(cells);
    if (row < 0) return -1;
    cells[row] = static_cast<char>(player);
    ++entry.num_pieces;
    score_drop(entry, player, column, row);
    return row;
}

// Expects line values from before the drop and must run once per piece, since each call doubles
// them again. A line worth 1 to both players becomes 2 for the mover and 0 for the other: one
// score rises by 1, the other falls by 1.
void score_drop(Position &entry, int player, int column, int row) {
    const Drop drop = drop_on_lines(lines_through(column, row), entry_values(entry), entry_value_store(entry), player);
    apply_scores(entry, entry, player, drop);
}

Position &stack_entry(int index) {
    Position &entry = position_stack[index];
    // Entries are allocated one at a time on first use and kept for later pushes, so an index may
    // be at most positions_allocated.
    if (index == positions_allocated) {
        allocate_position(entry);
        ++positions_allocated;
    }
    return entry;
}

void copy_position(const Position &from, Position &to) {
    // Nothing else here copies the other player's line values or the cells, so this one block must
    // cover them too.
    std::memcpy(to.line_value[0], from.line_value[0], position_copy_bytes);
    to.score[0] = from.score[0];
    to.score[1] = from.score[1];
    to.winner = from.winner;
    to.num_pieces = from.num_pieces;
}

void push_position() {
    Position &target = stack_entry(depth + 1);
    copy_position(*current, target);
    ++depth;
    current = &target;
}

// Nothing is undone: drops after the push changed only the upper entry. Each call needs an earlier
// push.
void pop_position() {
    --depth;
    current = &position_stack[depth];
}

}  // namespace zel

using namespace zel;

int zel_play_move(int player, int column, int *row) {
    ZEL_ASSERT(game_in_progress);
    ZEL_ASSERT(!move_in_progress);
    if (column < 0 || column >= width) return 0;
    // A full column returns 0 below, with *row left unwritten.
    const int landed = place_piece(player & 1, column);
    if (landed < 0) return 0;
    if (row) *row = landed;
    return 1;
}

const char *const *zel_current_board() {
    ZEL_ASSERT(game_in_progress);
    return current->board;
}

int zel_player_score(int player) {
    ZEL_ASSERT(game_in_progress);
    return current->score[player & 1];
}

int zel_has_won(int player) {
    ZEL_ASSERT(game_in_progress);
    return current->winner == (player & 1) ? 1 : 0;
}

int zel_board_full() {
    ZEL_ASSERT(game_in_progress);
    // Widened before multiplying, so a huge board cannot overflow int.
    return static_cast<std::int64_t>(current->num_pieces) == static_cast<std::int64_t>(width) * height ? 1 : 0;
}

void zel_winning_line(int *column1, int *row1, int *column2, int *row2) {
    ZEL_ASSERT(game_in_progress);
    const int winner = current->winner;
    // The condition as written is the assertion message.
    // clang-format off
    ZEL_ASSERT(winner!=ZEL_NONE);
    // clang-format on

    int line = 0;
    while (line < line_count && current->line_value[winner & 1][line] != full_line_value) ++line;
    // Only a damaged restored game has a winner without a full line; report
    // no cells rather than read past the line arrays.
    *column1 = *row1 = *column2 = *row2 = -1;
    if (line == line_count) return;
    // Scans upward from the bottom row, left to right; the break leaves only the inner loop, and
    // the test on *column1 ends the outer one.
    for (int r = 0; r < height && *column1 < 0; ++r)
        for (int c = 0; c < width; ++c)
            if (line_map_cell(c, r)[line]) {
                *column1 = c;
                *row1 = r;
                break;
            }
    // The reverse scan finds the opposite end: a diagonal from (0,3) down to (3,0) reports (3,0)
    // first, then (0,3).
    for (int r = height - 1; r >= 0 && *column2 < 0; --r)
        for (int c = width - 1; c >= 0; --c)
            if (line_map_cell(c, r)[line]) {
                *column2 = c;
                *row2 = r;
                break;
            }
}
