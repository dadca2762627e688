#include "exact_play/best_move.h"

#include <algorithm>
#include <numeric>
#include <optional>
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

// A column that keeps the position's outcome, and its value: a win at once
// (ZEL_WIN_VALUE - 1) for one that completes a line, else 0 here, its
// distance not known.
struct KeptColumn {
    int column = -1;
    int value = 0;
};

// What the proofs found before the solve of every column: the position's
// outcome and, for a win or a draw, a column that keeps it; for a loss the
// position's value, the longest defence's.
struct Proof {
    std::optional<int> outcome;     // 1 a win, 0 a draw, -1 a loss
    KeptColumn kept;                // a win or a draw
    std::optional<int> loss_value;  // a loss
};

// The columns' own outcomes, solved one after another before the deadline
// in the order of a shallow search's values, the best first, until one
// keeps `outcome` for `player` (a win at once counts as a win), or with
// `outcome` not known, until one wins. Without a win, once every column's
// outcome is solved, the best of them is the position's, kept by the first
// column of it. The column's solve in a window around 0 costs far less
// than its value, and the first winning column's costs less than the
// position's own, which has to find that column too.
Proof prove_by_columns(int player, std::optional<int> outcome) {
    const Board board = board_now();
    std::vector<int> estimates(static_cast<std::size_t>(board.width));
    if (!zel_value_columns(player, ORDER_LEVEL, estimates.data())) std::fill(estimates.begin(), estimates.end(), 0);
    std::vector<int> order(estimates.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return estimates[static_cast<std::size_t>(a)] > estimates[static_cast<std::size_t>(b)];
    });
    Proof proof;
    proof.outcome = outcome;
    const int wanted = outcome.value_or(1);
    // The best outcome of the columns solved, below every outcome before
    // the first; whether every column's was solved.
    int best = -2;
    KeptColumn best_column;
    bool every_column = true;
    for (const int column : order) {
        if (board.columns[static_cast<std::size_t>(column)].back() != ZEL_NONE) continue;  // full
        every_column = !deadline_passed();
        if (!every_column) break;
        set_up(board, player, column);
        int reply = 0;
        KeptColumn tried{column, 0};
        if (zel_has_won(player)) {
            reply = -1;
            tried.value = ZEL_WIN_VALUE - 1;
        } else if (!zel_solve_outcome(1 - player, &reply)) {
            every_column = false;
            break;
        }
        if (-reply == wanted) {
            proof.outcome = wanted;
            proof.kept = tried;
            every_column = false;  // nothing more to learn
            break;
        }
        if (-reply > best) {
            best = -reply;
            best_column = tried;
        }
    }
    set_up(board);
    if (!outcome && every_column && best > -2) {
        proof.outcome = best;
        if (best >= 0) proof.kept = best_column;
    }
    return proof;
}

// The proofs within the deadline `until`: the position's outcome from the
// book (at once: no time for a solve), or else from its columns' own, and
// a column that keeps it; for a loss, the position's value.
Proof prove_outcome(int player, steady::time_point until) {
    stop_at(steady::now());
    int book_outcome = 0;
    std::optional<int> outcome;
    if (zel_solve_outcome(player, &book_outcome)) outcome = book_outcome;
    stop_at(until);
    Proof proof = outcome && *outcome < 0 ? Proof{outcome, {}, {}} : prove_by_columns(player, outcome);
    int position_value = 0;
    if (proof.outcome && *proof.outcome < 0 && zel_solve_position(player, &position_value))
        proof.loss_value = position_value;
    return proof;
}

// After a solve of every column that the deadline cut short: the columns
// that keep the proved outcome, the only ones then left known in
// `best.values`, so that a won or drawn position is not let go while the
// search would guess. A win or a draw is kept by the finished columns of
// that outcome and by the column proved to keep it (its value 0 when its
// solve did not finish, unless it wins at once), a loss by the finished
// columns worth the position's value, the longest defence. Whether any
// column is kept.
bool keep_outcome(const Proof &proof, BestValues &best) {
    if (!proof.outcome) return false;
    std::vector<int> &values = best.values;
    const auto known = [](int value) { return value != ZEL_COLUMN_FULL && value != ZEL_COLUMN_NOT_KNOWN; };
    const auto kept = [&](int value) {
        if (!known(value)) return false;
        if (*proof.outcome < 0) return proof.loss_value && value == *proof.loss_value;
        return (value > 0) - (value < 0) == *proof.outcome;
    };
    const int proved = proof.kept.column;
    if (proved >= 0 && !kept(values[static_cast<std::size_t>(proved)]))
        values[static_cast<std::size_t>(proved)] = proof.kept.value;
    bool any = false;
    for (int c = 0; c < static_cast<int>(values.size()); ++c) {
        int &value = values[static_cast<std::size_t>(c)];
        if (c == proved || kept(value))
            any = true;
        else if (value != ZEL_COLUMN_FULL)
            value = ZEL_COLUMN_NOT_KNOWN;
    }
    if (!any) return false;
    best.outcome = *proof.outcome;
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

bool solver_takes_board() {
    int width = 0, height = 0;
    zel_game_shape(&width, &height, nullptr);
    return width * (height + 1) <= ZEL_SOLVER_MAX_BOARD_BITS;
}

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
    // The book's values, at once, or none: no time for a solve.
    stop_at(start);
    if (zel_solve_columns(player, best.values.data())) {
        best.found = Found::solved;
        return best;
    }
    std::fill(best.values.begin(), best.values.end(), ZEL_COLUMN_NOT_KNOWN);
    // A board too large for the solver, refused at once, leaves the whole budget to the search.
    const Proof proof = solver_takes_board() ? prove_outcome(player, eighths(PROOF_EIGHTHS)) : Proof{};
    // With a column proved, nothing is left for the search to do.
    stop_at(proof.kept.column >= 0 ? start + budget : eighths(SOLVE_EIGHTHS));
    if (zel_solve_columns(player, best.values.data())) {
        best.found = Found::solved;
    } else if (keep_outcome(proof, best)) {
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
