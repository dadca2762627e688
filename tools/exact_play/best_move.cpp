#include "exact_play/best_move.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "zel.h"

namespace exact_play {
namespace {

using steady = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The engine polls this often at most, which costs it next to nothing.
constexpr int POLL_INTERVAL_MS = 10;

// The clock of the call in progress: the engine's poll stops its search or
// solve once the deadline has passed. The engine holds one game, so one
// call at a time.
steady::time_point deadline;
bool stopped;  // by the deadline, since it was last set

void poll_deadline() {
    if (!stopped && steady::now() >= deadline) {
        stopped = true;
        zel_stop_search();
    }
}

void stop_at(steady::time_point at) {
    deadline = at;
    stopped = false;
    const auto left = std::chrono::duration_cast<milliseconds>(at - steady::now()).count();
    // Never less often than the time allows: none left stops the engine at its first poll.
    zel_set_poll(poll_deadline, static_cast<int>(std::clamp<milliseconds::rep>(left, 0, POLL_INTERVAL_MS)));
}

bool deadline_passed() { return steady::now() >= deadline; }

int game_width() {
    int width = 0;
    zel_game_shape(&width, nullptr, nullptr);
    return width;
}

// The engine's game of the board as it stands, set up afresh (the solver's
// table stays): the pieces of each column from the bottom up, which changes
// nothing of an open game, then `player`'s piece in `column` when it is one.
struct Board {
    int width = 0, height = 0, num = 0;
    std::vector<std::string> columns;  // from the bottom up, ZEL_NONE above the pieces
};

Board board_now() {
    Board board;
    zel_game_shape(&board.width, &board.height, &board.num);
    const char *const *cells = zel_current_board();
    for (int c = 0; c < board.width; ++c) board.columns.emplace_back(cells[c], cells[c] + board.height);
    return board;
}

void set_up(const Board &board, int player = 0, int column = -1) {
    zel_finish_game();
    zel_start_game(board.width, board.height, board.num);
    for (int c = 0; c < board.width; ++c)
        for (const char piece : board.columns[static_cast<std::size_t>(c)]) {
            if (piece == ZEL_NONE) break;
            zel_play_move(piece, c, nullptr);
        }
    if (column >= 0) zel_play_move(player, column, nullptr);
}

// The first column not known whose own outcome, solved before the deadline,
// is `outcome` for `player`, tried in the order of a shallow search's
// values, the best first; -1 when none is.
int column_proved_to_keep(int player, int outcome, const std::vector<int> &values) {
    const int width = static_cast<int>(values.size());
    std::vector<int> estimates(values.size());
    if (!zel_value_columns(player, ORDER_LEVEL, estimates.data())) std::fill(estimates.begin(), estimates.end(), 0);
    std::vector<int> order(values.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return estimates[static_cast<std::size_t>(a)] > estimates[static_cast<std::size_t>(b)];
    });
    const Board board = board_now();
    int kept = -1;
    for (int i = 0; i < width && kept < 0 && !deadline_passed(); ++i) {
        const int column = order[static_cast<std::size_t>(i)];
        if (values[static_cast<std::size_t>(column)] != ZEL_COLUMN_NOT_KNOWN) continue;
        set_up(board, player, column);
        int reply = 0;
        if (zel_solve_outcome(1 - player, &reply) && -reply == outcome) kept = column;
    }
    set_up(board);
    return kept;
}

// After a solve of every column that the deadline cut short: the position's
// outcome (the book's at once, else solved in a window around 0, which
// costs far less than the values and leaves the children's bounds in the
// table), and the columns that keep it, the only ones then left known in
// `best.values`, so that a won or drawn position is not let go while the
// search would guess. A win or a draw is kept by the finished columns of
// that outcome, else by a column whose own outcome is solved in time to be
// the same (its value then 0); a loss by the finished columns worth the
// position's value, the longest defence. Whether it found one.
bool keep_outcome(int player, BestValues &best) {
    std::vector<int> &values = best.values;
    int outcome = 0;
    if (!zel_solve_outcome(player, &outcome)) return false;
    const auto keep_only = [&](auto kept) {
        if (std::none_of(values.begin(), values.end(), kept)) return false;
        for (int &value : values)
            if (!kept(value) && value != ZEL_COLUMN_FULL) value = ZEL_COLUMN_NOT_KNOWN;
        return true;
    };
    const auto known = [](int value) { return value != ZEL_COLUMN_FULL && value != ZEL_COLUMN_NOT_KNOWN; };
    if (outcome < 0) {
        int position_value = 0;
        if (!zel_solve_position(player, &position_value) ||
            !keep_only([&](int value) { return value == position_value; }))
            return false;
    } else if (!keep_only([&](int value) { return known(value) && (value > 0) - (value < 0) == outcome; })) {
        const int kept = column_proved_to_keep(player, outcome, values);
        if (kept < 0) return false;
        for (int c = 0; c < static_cast<int>(values.size()); ++c)
            if (values[static_cast<std::size_t>(c)] != ZEL_COLUMN_FULL)
                values[static_cast<std::size_t>(c)] = c == kept ? 0 : ZEL_COLUMN_NOT_KNOWN;
    }
    best.outcome = outcome;
    return true;
}

// Values the columns level by level up to `level` before the deadline;
// keeps the values of the deepest level done in `values` and returns that
// level, 0 when the deadline passed before level 1 was done.
int value_level_by_level(int player, int level, std::vector<int> &values) {
    std::vector<int> found(values.size());
    int done = 0;
    for (int next = 1; next <= level; ++next) {
        if (deadline_passed()) stopped = true;
        if (stopped || !zel_value_columns(player, next, found.data())) break;
        values = found;
        done = next;
    }
    return done;
}

}  // namespace

void stop_engine_after(milliseconds budget) { stop_at(steady::now() + budget); }

bool budget_ran_out() { return stopped; }

bool solve_columns(int player, milliseconds budget, int *values) {
    stop_engine_after(budget);
    return zel_solve_columns(player, values);
}

LevelValues deepest_level(int player, int level, milliseconds budget) {
    stop_engine_after(budget);
    LevelValues found;
    found.values.assign(static_cast<std::size_t>(game_width()), ZEL_COLUMN_NOT_KNOWN);
    found.level = value_level_by_level(player, level, found.values);
    return found;
}

BestValues best_values(int player, milliseconds budget) {
    const steady::time_point start = steady::now();
    const auto eighths = [&](int count) { return start + budget * count / 8; };
    BestValues best;
    best.values.assign(static_cast<std::size_t>(game_width()), ZEL_COLUMN_NOT_KNOWN);
    stop_at(eighths(SOLVE_EIGHTHS));
    if (zel_solve_columns(player, best.values.data())) {
        best.found = Found::solved;
    } else {
        stop_at(eighths(OUTCOME_EIGHTHS));
        if (keep_outcome(player, best)) {
            best.found = Found::outcome_kept;
        } else {
            stop_at(start + budget);
            best.found = Found::searched;
            best.level = value_level_by_level(player, ZEL_MAX_LEVEL, best.values);
            if (best.level == 0) {
                // Not even level 1 in time: level 1 it is, unstopped, over at once.
                zel_set_poll(nullptr, 0);
                zel_value_columns(player, 1, best.values.data());
                best.level = 1;
            }
        }
    }
    return best;
}

int best_column(const std::vector<int> &values, unsigned random) {
    const auto best = std::max_element(values.begin(), values.end());
    if (best == values.end() || *best == ZEL_COLUMN_FULL) return -1;
    const auto ties = static_cast<unsigned>(std::count(values.begin(), values.end(), *best));
    unsigned seen = 0;
    for (int c = 0; c < static_cast<int>(values.size()); ++c)
        if (values[static_cast<std::size_t>(c)] == *best && seen++ == random % ties) return c;
    return -1;  // not reached: one column holds the best value
}

}  // namespace exact_play
