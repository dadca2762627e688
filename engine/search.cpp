// Move search: depth-limited negamax with fail-soft alpha-beta cut-offs.
//
// Values are seen from one player's side. A completed line is worth
// WIN_VALUE - d to the player who completed it at ply d, so sooner wins rank
// higher and later losses cost less; every static evaluation lies strictly
// between the forced losses and the forced wins.
//
// The search examines positions of its own (SearchPosition): per depth, both
// players' line values side by side, and the row where each column's next
// piece lands. A child that is searched further gets a copy of its parent's
// line values with its drop made in them; a child at the depth limit, or one
// that completes a line, is valued from the gain and loss of its drop alone.
// The stack entries come out as a search that copies the whole position for
// every move would leave them, each holding the last position visited at its
// depth: the search records the moves that lead to those positions, and
// writes the entries from them when it ends and before the poll callback,
// which may look at them.
#include <algorithm>
#include <array>

#include "drop.h"

namespace zel {
namespace {

constexpr int WIN_VALUE = ZEL_WIN_VALUE;     // the public value scale
constexpr int MINUS_INFINITY = -2147483647;  // negatable, unlike INT32_MIN
constexpr std::int64_t EVALUATION_LIMIT = WIN_VALUE - ZEL_MAX_LEVEL - 1;

// The scores and winner of a position the search examines; its line values
// are those of search_position at its depth.
struct Scores {
    std::int32_t score[2];
    std::int16_t winner;
};

// The score of `player` minus that of the other. Exact for every board whose
// scores fit their 32 bits; wrapped scores of oversized games are clamped so
// that they can neither pass for a win nor overflow on negation.
inline int static_value(const Scores &scores, int player) {
    std::int64_t difference = std::int64_t{scores.score[player]} - scores.score[player ^ 1];
    if (difference > EVALUATION_LIMIT) difference = EVALUATION_LIMIT;
    if (difference < -EVALUATION_LIMIT) difference = -EVALUATION_LIMIT;
    return static_cast<int>(difference);
}

// The moves from the search's base entry (at base_depth) to the last
// position visited at each depth d: path[j - 1] is the column dropped into at
// depth j, base_depth < j <= d, or NO_MOVE for a full column, whose position
// is the one below it.
using Path = std::array<std::int32_t, ZEL_MAX_LEVEL>;
constexpr std::int32_t NO_MOVE = -1;
int base_depth, base_last_player;
int deepest_visit;  // depth of the deepest position visited

// Each visited child records its column. One whose children are examined
// then keeps its whole path, for them, and records SEARCHED_FURTHER instead.
// The parent of any other last visit is the last position one depth below
// whose children were examined, so its path is still there: a new one would
// have visited this depth again.
constexpr std::int32_t SEARCHED_FURTHER = -2;
alignas(64) Path searched_path[ZEL_MAX_LEVEL + 1];
std::int32_t last_column[ZEL_MAX_LEVEL + 1];

inline void visit(int at_depth, int column) { last_column[at_depth] = column; }

inline void keep_path(int at_depth) {
    searched_path[at_depth] = searched_path[at_depth - 1];
    searched_path[at_depth][at_depth - 1] = last_column[at_depth];
    last_column[at_depth] = SEARCHED_FURTHER;
}

Path visited_path(int d) {
    if (last_column[d] == SEARCHED_FURTHER) return searched_path[d];
    Path path = searched_path[d - 1];
    path[d - 1] = last_column[d];
    return path;
}

// What the entries hold as far as this search has written them.
Path written[ZEL_MAX_LEVEL + 1];
bool entry_written[ZEL_MAX_LEVEL + 1];

// Writes stack entry d: the base entry with the moves to the last position
// visited at depth d dropped in.
void write_entry(int d) {
    const Path path = visited_path(d);
    if (entry_written[d] && std::equal(path.begin() + base_depth, path.begin() + d, written[d].begin() + base_depth))
        return;
    Position &entry = stack_entry(d);
    copy_position(position_stack[base_depth], entry);
    int player = base_last_player;
    for (int j = base_depth + 1; j <= d; ++j) {
        player ^= 1;
        if (path[j - 1] != NO_MOVE) place_piece(entry, player, path[j - 1]);
    }
    written[d] = path;
    entry_written[d] = true;
}

void write_visited_entries() {
    for (int d = base_depth + 1; d <= deepest_visit; ++d) write_entry(d);
}

// The callback may query the current position, and sees every entry as the
// copying search would have left it.
[[gnu::noinline]] void call_poll_callback(int at_depth) {
    write_visited_entries();
    depth = at_depth;
    current = &position_stack[at_depth];
    poll_callback();
}

inline void poll(int at_depth) {
    if (!poll_callback) return;
    if (platform::clock_reached(next_poll_time)) {
        // The deadline moves by whole intervals, so after a stall the callback
        // catches up one interval per invocation.
        next_poll_time = static_cast<std::int32_t>(static_cast<std::uint32_t>(next_poll_time) +
                                                   static_cast<std::uint32_t>(poll_interval));
        call_poll_callback(at_depth);
    }
}

// The search position of `entry`, at base_depth. Pieces fill every column
// from row 0 upward without gaps, so a column's landing row is its height.
void load_search_position(const Position &entry, int level) {
    SearchPosition &position = search_position;
    // Children are made up to the depth limit, and the base entry is loaded
    // even when it lies at or beyond it.
    for (int d = base_depth; d <= std::clamp(level, base_depth, ZEL_MAX_LEVEL); ++d)
        if (!position.line_values[d])
            position.line_values[d] = static_cast<LinePair *>(safemalloc(size_product(line_count, sizeof(LinePair))));
    for (int l = 0; l < line_count; ++l) position.line_values[base_depth][l] = entry_values(entry)(l);
    for (int c = 0; c < width; ++c) {
        const int row = free_row(entry.board[c]);
        position.landing_row[c] = row < 0 ? height : row;
    }
}

// Both players' values of a line of the position at depth d.
inline auto search_values(int d) {
    return [values = search_position.line_values[d]](std::int32_t line) { return values[line]; };
}

// Drops a piece into the position at at_depth - 1, giving the position at
// at_depth, and gives what the drop does to the scores: the line values are
// copied, then each line through the cell doubles for the player and is
// blocked for the opponent. Taking the drop back needs only the column's
// landing row, the position below being untouched.
inline Drop make_drop(int at_depth, int player, int column, int row) {
    const Drop drop = lines_through(column, row);
    LinePair *values = search_position.line_values[at_depth];
    std::memcpy(values, search_position.line_values[at_depth - 1],
                static_cast<std::size_t>(line_count) * sizeof(LinePair));
    const LinePair players_lane = player == 0 ? LinePair{~0u, 0} : LinePair{0, ~0u};
    LinePair sum = {0, 0}, values_seen = {0, 0};
    for (const std::int32_t *line = drop.lines; line != drop.lines_end; ++line) {
        const LinePair pair = values[*line];
        sum += pair;
        values_seen |= pair;
        values[*line] = (pair << 1) & players_lane;
    }
    search_position.landing_row[column] = row + 1;
    return weighed(drop, player, sum, values_seen);
}

// The value, for last_player, of the position at at_depth: its scores are
// `node`, its line values those of search_position at at_depth.
// The player is a template argument so that each player's lane is fixed in
// the compiled code.
template <int last_player>
int negamax(const Scores &node, int at_depth, int level, int alpha, int beta) {
    poll(at_depth);
    if (at_depth >= level) return static_value(node, last_player);

    if (at_depth > base_depth) keep_path(at_depth);  // after the poll, which may show the entries

    constexpr int mover = last_player ^ 1;
    const int child_depth = at_depth + 1;
    deepest_visit = std::max(deepest_visit, child_depth);
    int best = MINUS_INFINITY;
    bool any_move = false;
    for (int i = 0; i < width; ++i) {
        const int column = column_order[i];
        const int row = search_position.landing_row[column];
        if (row >= height) {  // a full column is no move
            visit(child_depth, NO_MOVE);
            continue;
        }
        any_move = true;

        visit(child_depth, column);
        // A child short of the depth limit is made, in case it is searched
        // further; one at the limit needs only the scores.
        const bool short_of_limit = child_depth < level;
        const Drop drop = short_of_limit ? make_drop(child_depth, mover, column, row)
                                         : weigh_drop(search_values(at_depth), mover, column, row);
        Scores child;
        apply_scores(node, child, mover, drop);
        int value;
        if (child.winner == mover) {
            value = WIN_VALUE - child_depth;
        } else if (short_of_limit) {
            value = negamax<mover>(child, child_depth, level, -beta, -alpha);
        } else {  // the child's own invocation
            poll(child_depth);
            value = static_value(child, mover);
        }
        if (short_of_limit) search_position.landing_row[column] = row;  // the drop taken back
        if (value > best) {
            best = value;
            if (best > alpha) alpha = best;
        }
        if (best > beta) break;
        // After a stop, the remaining children are valued without search.
        if (stop_requested) level = at_depth;
    }
    // A board that fills up before the depth limit is valued like one at it.
    if (!any_move) return static_value(node, last_player);
    return -best;
}

}  // namespace

int search_value(int last_player, int level, int alpha, int beta) {
    base_depth = depth;
    base_last_player = last_player;
    deepest_visit = depth;
    std::fill(std::begin(entry_written), std::end(entry_written), false);
    load_search_position(*current, level);

    const Scores scores{{current->score[0], current->score[1]}, current->winner};
    const int value = last_player == 0 ? negamax<0>(scores, depth, level, alpha, beta)
                                       : negamax<1>(scores, depth, level, alpha, beta);
    write_visited_entries();
    depth = base_depth;
    current = &position_stack[base_depth];
    return value;
}

}  // namespace zel

using namespace zel;

int zel_choose_move(int player, int level, int *column, int *row) {
    stop_requested = false;
    ZEL_ASSERT(game_in_progress);
    ZEL_ASSERT(!move_in_progress);
    // The condition as written is the assertion message.
    // clang-format off
    ZEL_ASSERT(level>=1 && level<=ZEL_MAX_LEVEL);
    // clang-format on

    move_in_progress = true;
    const int p = player & 1;
    int best_value = MINUS_INFINITY, best_column = -1, tie_count = 0;
    for (int i = 0; i < width; ++i) {
        const int c = column_order[i];
        push_position();
        if (place_piece(p, c) < 0) {
            pop_position();
            continue;
        }
        if (current->winner == p) {  // a line completed at once: play it
            best_column = c;
            pop_position();
            break;
        }
        next_poll_time = static_cast<std::int32_t>(static_cast<std::uint32_t>(platform::clock_ms()) +
                                                   static_cast<std::uint32_t>(poll_interval));
        const int value = search_value(p, level, MINUS_INFINITY, -best_value);
        if (value > best_value) {
            best_value = value;
            best_column = c;
            tie_count = 1;
        } else if (value == best_value) {
            // The k-th tying column replaces the choice when r < 10000 / k.
            ++tie_count;
            const int r = platform::next_random() % 10000;
            if (10000 > static_cast<std::int64_t>(r) * tie_count) best_column = c;
        }
        pop_position();
    }
    move_in_progress = false;

    if (best_column < 0) return 0;
    const int landed = place_piece(p, best_column);
    if (column) *column = best_column;
    if (row) *row = landed;
    return 1;
}

void zel_set_poll(void (*callback)(), int interval) {
    poll_callback = callback;
    poll_interval = interval;
}

void zel_stop_search() {
    ZEL_ASSERT(move_in_progress);
    stop_requested = true;
}
