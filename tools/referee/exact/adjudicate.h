// Adjudication: after a move, the solver gets a few seconds on the
// position; when it finishes, the game ends with the result that perfect
// play from both sides reaches.
#pragma once

#include <optional>
#include <string>

#include "referee/rules/board.h"
#include "referee/types/result.h"
#include "solver_pool.h"

namespace referee {

struct Adjudication {
    bool decided = false;
    GameResult result = GameResult::draw;  // when decided
    std::optional<Side> winner;            // the side that wins with perfect play; none for a draw
    int moves = 0;                         // the winner's moves up to and including its winning one
    bool stopped = false;
    std::string failure;  // the referee's own: its solver process is gone
};

// The position's result with perfect play, `side` to move, if the solver
// finds it within `seconds`.
Adjudication adjudicate(SolverPool &solvers, int slot, const Cells &cells, Side side, double seconds, int stop_fd);

// "X wins with perfect play, in 4 moves" and the like.
std::string adjudication_text(const Adjudication &adjudication);

}  // namespace referee
