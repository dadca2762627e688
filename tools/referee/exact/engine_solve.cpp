#include "engine_solve.h"

#include <cstdlib>

#include "zel.h"

// The shipped book's bytes (made by the build from books/7x6.book).
extern const unsigned char referee_shipped_book[];
extern const std::size_t referee_shipped_book_size;

namespace referee {
namespace {

// The engine's game of the position, stopped once `budget` has passed;
// without one, never.
void start_engine_for_solve(const Cells &cells, std::optional<std::chrono::milliseconds> budget) {
    start_engine_game(cells);
    if (budget)
        stop_engine_after(*budget);
    else
        zel_set_poll(nullptr, 0);
}

// One answer of the engine's solver (its value, or its outcome) for `side`.
std::optional<int> solve_one(int (*solve)(int player, int *answer), const Cells &cells, Side side,
                             std::optional<std::chrono::milliseconds> budget) {
    start_engine_for_solve(cells, budget);
    int answer = 0;
    const bool complete = solve(engine_player(side), &answer);
    zel_finish_game();
    if (!complete) return std::nullopt;
    return answer;
}

}  // namespace

int hold_shipped_book() {
    // Once per process: a solver process forked after the first solve holds it already.
    static int loaded = 0;
    if (!loaded) loaded = zel_set_book(referee_shipped_book, static_cast<long long>(referee_shipped_book_size));
    return loaded;
}

void start_engine_game(const Cells &cells) {
    hold_shipped_book();
    zel_start_game(COLUMNS, ROWS, NUM);
    for (int c = 0; c < COLUMNS; ++c)
        for (int r = ROWS - 1; r >= 0 && cells[offset(c, r)] != 0; --r)
            zel_play_move(cells[offset(c, r)] - 1, c, nullptr);
}

void stop_engine_after(std::chrono::milliseconds budget) { exact_play::stop_engine_after(budget); }

ColumnValues solve_columns(const Cells &cells, Side side, std::optional<std::chrono::milliseconds> budget) {
    start_engine_for_solve(cells, budget);
    ColumnValues result;
    result.complete = zel_solve_columns(engine_player(side), result.values.data());
    // The solver's table stays for the next solve.
    zel_finish_game();
    return result;
}

std::optional<int> solve_position(const Cells &cells, Side side, std::optional<std::chrono::milliseconds> budget) {
    return solve_one(zel_solve_position, cells, side, budget);
}

std::optional<int> solve_outcome(const Cells &cells, Side side, std::optional<std::chrono::milliseconds> budget) {
    return solve_one(zel_solve_outcome, cells, side, budget);
}

exact_play::BestValues best_values(const Cells &cells, Side side, std::chrono::milliseconds budget) {
    start_engine_game(cells);
    exact_play::BestValues best = exact_play::best_values(engine_player(side), budget);
    // The solver's table stays for the next move.
    zel_finish_game();
    return best;
}

int signed_plies(int value) {
    int plies = 0;
    const int kind = zel_read_exact_value(value, &plies);
    return kind == ZEL_READ_LOSS ? -plies : plies;
}

int value_of_plies(int plies) {
    if (plies == 0) return 0;
    return plies > 0 ? ZEL_WIN_VALUE - plies : -(ZEL_WIN_VALUE + plies);
}

// Ply d is the mover's (d + 1) / 2-th move when odd, the other side's d / 2-th when even.
int winner_moves(int plies) { return (std::abs(plies) + 1) / 2; }

}  // namespace referee
