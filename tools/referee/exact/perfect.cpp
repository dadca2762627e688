#include "perfect.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "referee/types/text.h"
#include "zel.h"

namespace referee {

int best_column(const std::array<int, COLUMNS> &values, std::mt19937 &generator) {
    const int best = *std::max_element(values.begin(), values.end());
    std::vector<int> ties;
    for (int c = 0; c < COLUMNS; ++c)
        if (values[static_cast<std::size_t>(c)] == best) ties.push_back(c);
    return ties[generator() % ties.size()];
}

Move perfect_move(SolverPool &solvers, int slot, const Cells &cells, Side side, double timeout, std::mt19937 &generator,
                  int stop_fd, std::string *note) {
    Move move;
    note->clear();
    const auto start = std::chrono::steady_clock::now();
    // The solver process's engine holds the opening book, from which it
    // answers the positions of the opening at once.
    const auto budget = std::chrono::milliseconds(static_cast<long long>(timeout * PERFECT_SHARE_OF_TIMEOUT * 1000));
    const SolveAnswer answer = solvers.best_columns(slot, cells, side, budget, stop_fd);
    if (answer.stopped || !answer.failure.empty()) {
        move.end = answer.stopped ? MoveEnd::stopped : MoveEnd::referee_failure;
        move.why = answer.failure;
        return move;
    }
    std::array<int, COLUMNS> values = answer.values;
    const std::string solve_time = seconds_text(static_cast<double>(exact_share(budget).count()) / 1000);
    if (answer.kind == SolveAnswer::Kind::searched) {
        *note = "not solved within " + solve_time + ": the level " + std::to_string(answer.level) + " search's move";
    } else if (answer.kind == SolveAnswer::Kind::none) {
        // Not even a search of one move deep in time: any move that is not full.
        for (int c = 0; c < COLUMNS; ++c)
            values[static_cast<std::size_t>(c)] = landing_row(cells, c) < 0 ? ZEL_COLUMN_FULL : 0;
        *note = "not solved within " + solve_time + ", nor searched";
    }
    move.column = best_column(values, generator);
    move.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return move;
}

}  // namespace referee
