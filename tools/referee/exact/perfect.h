// The built-in player `perfect`: perfect play on the 7 x 6 board, from its
// solver process, whose engine holds the opening book.
#pragma once

#include <random>
#include <string>

#include "referee/rules/board.h"
#include "referee/types/move.h"
#include "solver_pool.h"

namespace referee {

// The share of --timeout the perfect player gives its solver, leaving the
// rest for the pieces around it.
constexpr double PERFECT_SHARE_OF_TIMEOUT = 0.8;

// The move of perfect play for `side`: the quickest win, else a draw, else
// the longest defence, one of equal columns drawn from `generator`, within
// the split of the time of exact_play::best_values. When the solve does not
// finish in its budget, a column proved to keep the position's outcome, else
// the deepest heuristic search's best move, and `note` says which; else
// `note` is left empty.
Move perfect_move(SolverPool &solvers, int slot, const Cells &cells, Side side, double timeout, std::mt19937 &generator,
                  int stop_fd, std::string *note);

}  // namespace referee
