/*
 * Gives one position to a solver slot for a limited time and translates the exact value into
 * winner, result and move count, which adjudication_text puts into words.
 */
#include "adjudicate.h"

#include <chrono>

#include "engine_solve.h"

namespace referee {

Adjudication adjudicate(SolverPool &solvers, int slot, const Cells &cells, Side side, double seconds, int stop_fd) {
    Adjudication adjudication;
    const auto budget = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    const SolveAnswer answer = solvers.position_value(slot, cells, side, budget, stop_fd);
    adjudication.stopped = answer.stopped;
    adjudication.failure = answer.failure;
    // Stopped and failure are copied before this return, so the caller can tell why nothing was
    // decided.
    if (answer.kind != SolveAnswer::Kind::exact) return adjudication;
    adjudication.decided = true;
    const int plies = signed_plies(answer.values[0]);
    if (plies == 0) {
        return adjudication;
    }
    // The sign is seen from side: -4 with x to move means that o wins, on its second move.
    adjudication.winner = plies > 0 ? side : opponent(side);
    adjudication.result = win_for(*adjudication.winner);
    adjudication.moves = winner_moves(plies);
    return adjudication;
}

std::string adjudication_text(const Adjudication &adjudication) {
    if (!adjudication.winner) return "a draw with perfect play";
    return std::string(1, piece_symbol(*adjudication.winner)) + " wins with perfect play, in " +
           std::to_string(adjudication.moves) + (adjudication.moves == 1 ? " move" : " moves");
}

}  // namespace referee
