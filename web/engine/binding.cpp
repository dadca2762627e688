#include "binding.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <iterator>

#include "exact_play/best_move.h"
#include "zel.h"

// The page's opening book, made by the build from books/7x6.book.
extern const unsigned char zelweb_book[];
extern const std::size_t zelweb_book_size;

namespace {

// The binding owns the engine: no other code starts or ends its games.
bool game_set_up;

// Whether the budget stopped the engine in the last call that had one.
bool ran_out;
int chosen_row = -1;
int perfect_level;
int column_values[ZELWEB_MAX_SIDE];

// The values belong to the game they were found in.
void forget_column_values() { std::fill(std::begin(column_values), std::end(column_values), ZEL_COLUMN_NOT_KNOWN); }

int game_width() {
    int width;
    zel_game_shape(&width, nullptr, nullptr);
    return width;
}

bool game_over() { return zel_has_won(0) || zel_has_won(1) || zel_board_full(); }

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
    ran_out = false;
    if (!game_set_up || level < 1 || level > ZEL_MAX_LEVEL || budget_ms < 1) return -1;
    exact_play::stop_engine_after(std::chrono::milliseconds(budget_ms));
    int column = -1;
    const bool chosen = zel_choose_move(player, level, &column, &chosen_row);
    ran_out = exact_play::budget_ran_out();
    return chosen ? column : -1;
}

int zelweb_chosen_row() { return chosen_row; }

int zelweb_budget_ran_out() { return ran_out; }

int zelweb_value_columns(int player, int level, int budget_ms) {
    ran_out = false;
    forget_column_values();
    if (!game_set_up || level < 1 || level > ZEL_MAX_LEVEL || budget_ms < 1) return -1;
    const exact_play::LevelValues found =
        exact_play::deepest_level(player, level, std::chrono::milliseconds(budget_ms));
    ran_out = exact_play::budget_ran_out();
    std::copy(found.values.begin(), found.values.end(), column_values);
    return found.level;
}

int zelweb_solve_columns(int player, int budget_ms) {
    ran_out = false;
    forget_column_values();
    if (!game_set_up || budget_ms < 1) return -1;
    // A game over has nothing to find; the solver would give a full board as known.
    if (game_over()) return 0;
    int values[ZELWEB_MAX_SIDE];
    // A board too large for the solver is refused at once, as one not solved in time.
    const bool solved = exact_play::solve_columns(player, std::chrono::milliseconds(budget_ms), values);
    ran_out = exact_play::budget_ran_out();
    if (!solved) return 0;
    std::copy(values, values + game_width(), column_values);
    return 1;
}

int zelweb_load_book() { return zel_set_book(zelweb_book, static_cast<long long>(zelweb_book_size)); }

int zelweb_solver_takes_board() { return game_set_up && exact_play::solver_takes_board(); }

int zelweb_choose_perfect_move(int player, int budget_ms, int random) {
    ran_out = false;
    perfect_level = 0;
    if (!game_set_up || budget_ms < 1 || random < 0 || game_over()) return -1;
    const exact_play::BestValues best = exact_play::best_values(player, std::chrono::milliseconds(budget_ms));
    ran_out = exact_play::budget_ran_out();
    // A kept outcome shows as the solver's move.
    if (best.found == exact_play::Found::searched) perfect_level = best.level;
    const int column = exact_play::best_column(best.values, static_cast<unsigned>(random));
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
