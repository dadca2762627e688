#include "binding.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <iterator>
#include <numeric>

#include "zel.h"

// The page's opening book, made by the build from books/7x6.book.
extern const unsigned char zelweb_book[];
extern const std::size_t zelweb_book_size;

namespace {

using steady = std::chrono::steady_clock;

// The search polls this often; the budget is checked on every poll.
constexpr int POLL_INTERVAL_MS = 10;

// The binding owns the engine: no other code starts or ends its games.
bool game_set_up;

steady::time_point search_start;
steady::duration search_budget;
bool budget_ran_out;
int chosen_row = -1;
int perfect_level;
int column_values[ZELWEB_MAX_SIDE];

bool budget_spent() { return steady::now() - search_start >= search_budget; }

void budget_poll() {
    if (!budget_ran_out && budget_spent()) {
        budget_ran_out = true;
        zel_stop_search();
    }
}

void start_budget(int budget_ms) {
    budget_ran_out = false;
    search_start = steady::now();
    search_budget = std::chrono::milliseconds(budget_ms);
    zel_set_poll(budget_poll, POLL_INTERVAL_MS);
}

// The budget counted from the same start, now `budget_ms` long in all.
void extend_budget(int budget_ms) {
    budget_ran_out = false;
    search_budget = std::chrono::milliseconds(budget_ms);
}

// The values belong to the game they were found in.
void forget_column_values() { std::fill(std::begin(column_values), std::end(column_values), ZEL_COLUMN_NOT_KNOWN); }

int game_width() {
    int width;
    zel_game_shape(&width, nullptr, nullptr);
    return width;
}

bool game_over() { return zel_has_won(0) || zel_has_won(1) || zel_board_full(); }

// Values the columns level by level, up to `level`, within the budget
// started; keeps the values of the deepest level done in `values` and
// returns that level, 0 when the budget ran out before level 1 was done.
// Each level costs several times the one before, so the shallower ones,
// which leave values when the budget is too short for `level`, add little.
int value_level_by_level(int player, int level, int *values) {
    int found[ZELWEB_MAX_SIDE];
    int done = 0;
    for (int next = 1; next <= level; ++next) {
        if (budget_spent()) budget_ran_out = true;
        if (budget_ran_out || !zel_value_columns(player, next, found)) break;
        std::copy(found, found + game_width(), values);
        done = next;
    }
    return done;
}

// The column of the largest value, the random-th (modulo their number) of
// those that tie; -1 when every column is full. The markers lie below every
// value, and full columns are left out.
int best_column(const int *values, int random) {
    const int width = game_width();
    const int *best = std::max_element(values, values + width);
    if (*best == ZEL_COLUMN_FULL) return -1;
    const auto ties = static_cast<int>(std::count(values, values + width, *best));
    for (int c = 0, seen = 0; c < width; ++c)
        if (values[c] == *best && seen++ == random % ties) return c;
    return -1;  // not reached: one column holds the best value
}

// The engine's game of the board as it stands, set up afresh (the solver's
// table stays): the pieces of each column from the bottom up, which changes
// nothing of an open game, then `player`'s piece in `column` when it is one.
struct Board {
    int width, height, num;
    char cells[ZELWEB_MAX_SIDE][ZELWEB_MAX_SIDE];
};

Board board_now() {
    Board board{};
    zel_game_shape(&board.width, &board.height, &board.num);
    const char *const *cells = zel_current_board();
    for (int c = 0; c < board.width; ++c) std::copy(cells[c], cells[c] + board.height, board.cells[c]);
    return board;
}

void set_up(const Board &board, int player = 0, int column = -1) {
    zel_finish_game();
    zel_start_game(board.width, board.height, board.num);
    for (int c = 0; c < board.width; ++c)
        for (int r = 0; r < board.height && board.cells[c][r] != ZEL_NONE; ++r)
            zel_play_move(board.cells[c][r], c, nullptr);
    if (column >= 0) zel_play_move(player, column, nullptr);
}

// After a solve of every column that the budget cut short, within seven
// eighths of the budget in all: the position's outcome (the opening book's
// at once, else solved in a window around 0, which costs far less than the
// values and leaves the children's bounds in the table), and the columns
// that keep it, the only ones then left in `values` (the others marked not
// known), so that a won or drawn position is not let go while the search
// would guess. A win or a draw is kept by the finished columns of that
// outcome, else by the first column, in the order of a shallow search's
// values, whose own outcome is solved in time to be the same; a loss by
// the finished columns worth the position's value, the longest defence.
// Whether it found one.
constexpr int ORDER_LEVEL = 8;  // a few milliseconds on 7 x 6

bool keep_outcome(int player, int budget_ms, int *values) {
    extend_budget(std::max(1, budget_ms * 7 / 8));
    int outcome = 0;
    if (!zel_solve_outcome(player, &outcome)) return false;
    const int width = game_width();
    const auto keep_only = [&](auto kept) {
        if (std::none_of(values, values + width, kept)) return false;
        for (int c = 0; c < width; ++c)
            if (!kept(values[c]) && values[c] != ZEL_COLUMN_FULL) values[c] = ZEL_COLUMN_NOT_KNOWN;
        return true;
    };
    const auto known = [](int value) { return value != ZEL_COLUMN_FULL && value != ZEL_COLUMN_NOT_KNOWN; };
    if (outcome < 0) {
        int position_value = 0;
        return zel_solve_position(player, &position_value) &&
               keep_only([&](int value) { return value == position_value; });
    }
    if (keep_only([&](int value) { return known(value) && (value > 0) - (value < 0) == outcome; })) return true;
    // The columns not known, the search's best first.
    int estimates[ZELWEB_MAX_SIDE];
    if (!zel_value_columns(player, ORDER_LEVEL, estimates)) std::fill(estimates, estimates + width, 0);
    int order[ZELWEB_MAX_SIDE];
    std::iota(order, order + width, 0);
    std::stable_sort(order, order + width, [&](int a, int b) { return estimates[a] > estimates[b]; });
    const Board board = board_now();
    int kept = -1;
    for (int i = 0; i < width && kept < 0 && !budget_spent(); ++i) {
        const int column = order[i];
        if (values[column] != ZEL_COLUMN_NOT_KNOWN) continue;
        set_up(board, player, column);
        int reply = 0;
        if (zel_solve_outcome(1 - player, &reply) && -reply == outcome) kept = column;
    }
    set_up(board);
    if (kept < 0) return false;
    for (int c = 0; c < width; ++c)
        if (values[c] != ZEL_COLUMN_FULL) values[c] = c == kept ? 0 : ZEL_COLUMN_NOT_KNOWN;
    return true;
}

}  // namespace

int zelweb_start_game(int width, int height, int num) {
    if (game_set_up) zel_finish_game();
    forget_column_values();
    game_set_up = width >= 1 && width <= ZELWEB_MAX_SIDE && height >= 1 && height <= ZELWEB_MAX_SIDE && num >= 1 &&
                  num <= ZELWEB_MAX_NUM;
    if (game_set_up) zel_start_game(width, height, num);
    return game_set_up;
}

int zelweb_play_move(int player, int column) {
    int row = -1;
    if (!game_set_up || !zel_play_move(player, column, &row)) return -1;
    return row;
}

int zelweb_choose_move(int player, int level, int budget_ms) {
    budget_ran_out = false;
    if (!game_set_up || level < 1 || level > ZEL_MAX_LEVEL || budget_ms < 1) return -1;
    start_budget(budget_ms);
    int column = -1;
    if (!zel_choose_move(player, level, &column, &chosen_row)) return -1;
    return column;
}

int zelweb_chosen_row() { return chosen_row; }

int zelweb_budget_ran_out() { return budget_ran_out; }

int zelweb_value_columns(int player, int level, int budget_ms) {
    budget_ran_out = false;
    forget_column_values();
    if (!game_set_up || level < 1 || level > ZEL_MAX_LEVEL || budget_ms < 1) return -1;
    start_budget(budget_ms);
    return value_level_by_level(player, level, column_values);
}

int zelweb_solve_columns(int player, int budget_ms) {
    budget_ran_out = false;
    forget_column_values();
    if (!game_set_up || budget_ms < 1) return -1;
    // A game over has nothing to find; the solver would give a full board as known.
    if (game_over()) return 0;
    start_budget(budget_ms);
    int values[ZELWEB_MAX_SIDE];
    // A board too large for the solver is refused at once, as one not solved in time.
    if (!zel_solve_columns(player, values)) return 0;
    std::copy(values, values + game_width(), column_values);
    return 1;
}

int zelweb_load_book() { return zel_set_book(zelweb_book, static_cast<long long>(zelweb_book_size)); }

int zelweb_solver_takes_board() {
    if (!game_set_up) return 0;
    int width, height;
    zel_game_shape(&width, &height, nullptr);
    return width * (height + 1) <= ZEL_SOLVER_MAX_BOARD_BITS;
}

int zelweb_choose_perfect_move(int player, int budget_ms, int random) {
    budget_ran_out = false;
    perfect_level = 0;
    if (!game_set_up || budget_ms < 1 || random < 0 || game_over()) return -1;
    int values[ZELWEB_MAX_SIDE];
    // The solver first, with half the budget; then the search level by
    // level with what is left of it, or with all of it when the board is too
    // large for the solver, which refuses it at once.
    start_budget(std::max(1, budget_ms / 2));
    bool exact = zel_solve_columns(player, values);
    if (!exact) exact = keep_outcome(player, budget_ms, values);
    if (!exact) {
        extend_budget(budget_ms);
        perfect_level = value_level_by_level(player, ZEL_MAX_LEVEL, values);
        // With not even level 1 done, level 1 it is: the budget is spent,
        // so the poll no longer stops the search, which is over at once.
        if (perfect_level == 0) {
            zel_value_columns(player, 1, values);
            perfect_level = 1;
        }
    }
    const int column = best_column(values, random);
    if (column < 0 || !zel_play_move(player, column, &chosen_row)) return -1;
    return column;
}

int zelweb_perfect_level() { return perfect_level; }

int zelweb_column_value(int column) {
    if (!game_set_up || column < 0 || column >= game_width()) return ZEL_COLUMN_NOT_KNOWN;
    return column_values[column];
}

int zelweb_read_value(int value) { return zel_read_value(value, nullptr); }

int zelweb_read_amount(int value) {
    int amount;
    zel_read_value(value, &amount);
    return amount;
}

int zelweb_read_exact_value(int value) {
    const int kind = zel_read_exact_value(value, nullptr);
    return kind == ZEL_READ_DRAW ? ZEL_READ_SCORE : kind;
}

int zelweb_read_exact_amount(int value) {
    int ply = 0;
    zel_read_exact_value(value, &ply);
    // The player's n-th move is ply 2n - 1, the opponent's ply 2n.
    return (ply + 1) / 2;
}

int zelweb_cell(int column, int row) {
    if (!game_set_up) return ZEL_NONE;
    int width, height;
    zel_game_shape(&width, &height, nullptr);
    if (column < 0 || column >= width || row < 0 || row >= height) return ZEL_NONE;
    return static_cast<unsigned char>(zel_current_board()[column][row]);
}

int zelweb_score(int player) { return game_set_up ? zel_player_score(player) : 0; }

int zelweb_winner() {
    if (!game_set_up) return ZEL_NONE;
    if (zel_has_won(0)) return 0;
    if (zel_has_won(1)) return 1;
    return ZEL_NONE;
}

int zelweb_board_full() { return game_set_up ? zel_board_full() : 0; }

int zelweb_winning_line(int index) {
    if (zelweb_winner() == ZEL_NONE || index < 0 || index > 3) return -1;
    int ends[4];
    zel_winning_line(&ends[0], &ends[1], &ends[2], &ends[3]);
    return ends[index];
}
