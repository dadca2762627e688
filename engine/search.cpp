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
// The stack entries are written from the moves that the search records
// (visited_entries.h).
#include <algorithm>

#include "drop.h"
#include "visited_entries.h"

namespace zel {
namespace {

constexpr int WIN_VALUE = ZEL_WIN_VALUE;     // the public value scale
constexpr int MINUS_INFINITY = -2147483647;  // negatable, unlike INT32_MIN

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

// The callback may query the current position, and sees every entry as the
// copying search would have left it.
[[gnu::noinline]] void call_poll_callback(int at_depth) {
    write_visited_entries();
    depth = at_depth;
    current = &position_stack[at_depth];
    poll_callback();
}

inline void poll(int at_depth) {
    if (poll_due()) call_poll_callback(at_depth);
}

// The search position of `entry`, at base_depth. Pieces fill every column
// from row 0 upward without gaps, so a column's landing row is its height.
void load_search_position(const Position &entry, int base_depth, int level) {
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

// Both players' values of a line of the position at depth d, read and
// written as a pair.
inline auto search_values(int d) {
    return [values = search_position.line_values[d]](std::int32_t line) { return values[line]; };
}
inline auto search_value_store(int d) {
    return [values = search_position.line_values[d]](std::int32_t line, LinePair pair) { values[line] = pair; };
}

// Makes mover's drop into (column, row) on the position at child_depth - 1,
// giving the child at child_depth: its line values are a copy of its
// parent's with the drop made in them. Returns the child's scores.
template <int mover>
inline Scores make_move(const Scores &node, int child_depth, int column, int row) {
    const Drop lines = lines_through(column, row);  // before the copy, which their loads then overlap
    std::memcpy(search_position.line_values[child_depth], search_position.line_values[child_depth - 1],
                static_cast<std::size_t>(line_count) * sizeof(LinePair));
    const Drop drop = drop_on_lines(lines, search_values(child_depth), search_value_store(child_depth), mover);
    search_position.landing_row[column] = row + 1;
    Scores child;
    apply_scores(node, child, mover, drop);
    return child;
}

// Taking a move back needs only the column's landing row: the position below
// is untouched.
inline void take_back(int column, int row) { search_position.landing_row[column] = row; }

// The value, for mover, of its drop into (column, row) on the position at
// child_depth - 1, the child lying at the depth limit: valued from the
// drop's gain and loss alone, without making it.
template <int mover>
inline int value_at_limit(const Scores &node, int child_depth, int column, int row) {
    Scores child;
    apply_scores(node, child, mover, weigh_drop(search_values(child_depth - 1), mover, column, row));
    if (child.winner == mover) return WIN_VALUE - child_depth;
    poll(child_depth);  // the child's own invocation
    return static_value(child, mover);
}

// The value, for last_player, of the position at at_depth: its scores are
// `node`, its line values those of search_position at at_depth.
// The player is a template argument so that each player's lane is fixed in
// the compiled code.
template <int last_player>
int negamax(const Scores &node, int at_depth, int level, int alpha, int beta) {
    poll(at_depth);
    if (at_depth >= level) return static_value(node, last_player);
    record_descent(at_depth);  // after the poll, which may show the entries

    constexpr int mover = last_player ^ 1;
    const int child_depth = at_depth + 1;
    int best = MINUS_INFINITY;
    bool any_move = false;
    for (int i = 0; i < width; ++i) {
        const int column = column_order[i];
        const int row = search_position.landing_row[column];
        if (row >= height) {  // a full column is no move
            record_visit(child_depth, NO_MOVE);
            continue;
        }
        any_move = true;
        record_visit(child_depth, column);

        int value;
        if (child_depth < level) {
            const Scores child = make_move<mover>(node, child_depth, column, row);
            value = child.winner == mover ? WIN_VALUE - child_depth
                                          : negamax<mover>(child, child_depth, level, -beta, -alpha);
            take_back(column, row);
        } else {
            value = value_at_limit<mover>(node, child_depth, column, row);
        }

        if (value > best) {
            best = value;
            if (best > alpha) alpha = best;
        }
        // Only a value above beta cuts off. At the root a column worth
        // exactly as much as the best one so far ties with it and takes part
        // in the tie-break, so a value equal to beta must stay exact rather
        // than become a bound.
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
    const int base_depth = depth;
    start_visits(last_player);
    load_search_position(*current, base_depth, level);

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
        start_poll_clock();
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
