/*
 * Turns one answer of a solver process into a move. The time budget is cut from the timeout and
 * sent with the position to the pool; the values that come back choose the column, and a note is
 * filled only when the solve fell short of exact.
 */
#include "perfect.h"

#include <chrono>
#include <vector>

#include "exact_play/best_move.h"
#include "referee/types/text.h"
#include "zel.h"

namespace referee {
namespace {

// What the move was when the solve did not finish in time.
std::string cut_short_move(const SolveAnswer &answer) {
    // Tested first, since `outcome` carries a proof only for a kept answer.
    if (answer.kind == SolveAnswer::Kind::searched)
        return "the level " + std::to_string(answer.level) + " search's move";
    if (answer.outcome > 0) return "a column proved to keep the win";
    if (answer.outcome == 0) return "a column proved to keep the draw";
    return "a column proved to hold out longest";
}

}  // namespace

Move perfect_move(SolverPool &solvers, int slot, const Cells &cells, Side side, double timeout, std::mt19937 &generator,
                  int stop_fd, std::string *note) {
    Move move;
    note->clear();
    const auto start = std::chrono::steady_clock::now();
    // The solver process's engine holds the opening book, from which it
    // answers the positions of the opening at once.
    const auto budget = std::chrono::milliseconds(static_cast<long long>(timeout * PERFECT_SHARE_OF_TIMEOUT * 1000));
    // With a timeout of 30 the budget is 30 * 0.8 * 1000 = 24000 ms.
    const SolveAnswer answer = solvers.best_columns(slot, cells, side, budget, stop_fd);
    // Both cases return before a column is chosen, so the caller must look at `end` before using
    // the move; the generator is left undrawn.
    if (answer.stopped || !answer.failure.empty()) {
        move.end = answer.stopped ? MoveEnd::stopped : MoveEnd::referee_failure;
        move.why = answer.failure;
        return move;
    }
    if (answer.kind != SolveAnswer::Kind::exact) {
        const double budget_seconds = static_cast<double>(budget.count()) / 1000;
        *note = "not solved within " + seconds_text(budget_seconds) + ": " + cut_short_move(answer);
    }
    const std::vector<int> values(answer.values.begin(), answer.values.end());
    move.column = exact_play::best_column(values, static_cast<unsigned>(generator()));
    move.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return move;
}

}  // namespace referee
