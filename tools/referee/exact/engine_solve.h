// Exact values from this process's own engine, within a time budget: the
// solver for the person's hints, the records' analysis and each solver
// process. The engine holds one game per process, so these run in one
// thread of a process only.
#pragma once

#include <array>
#include <chrono>
#include <optional>

#include "exact_play/best_move.h"
#include "referee/rules/board.h"

namespace referee {

// Every column's value for `side` to move on the engine's scale (see zel.h),
// ZEL_COLUMN_NOT_KNOWN where the time ran out first.
struct ColumnValues {
    std::array<int, COLUMNS> values{};
    bool complete = false;
};

// No budget: as long as the solve takes.
ColumnValues solve_columns(const Cells &cells, Side side, std::optional<std::chrono::milliseconds> budget);
// The value of the position itself for `side` to move, if found in time.
std::optional<int> solve_position(const Cells &cells, Side side, std::optional<std::chrono::milliseconds> budget);
// Who wins the position with perfect play, `side` to move: 1, 0 or -1, if
// found in time; much faster than the value, and a draw's value is 0.
std::optional<int> solve_outcome(const Cells &cells, Side side, std::optional<std::chrono::milliseconds> budget);
// The values of the best move for `side` to move within `budget`: the
// solver's, a kept outcome's or the deepest search's (exact_play::best_values).
exact_play::BestValues best_values(const Cells &cells, Side side, std::chrono::milliseconds budget);

// Has this process's engine hold the shipped opening book (books/7x6.book),
// which answers the solves of its positions at once; the first solve of a
// process does so. ZEL_BOOK_LOADED, or the engine's refusal.
int hold_shipped_book();

// Starts the engine's game of the position: the pieces of each column from
// the bottom up. The order of the drops does not change the scores, and
// the game is still open, so nobody has won.
void start_engine_game(const Cells &cells);
// Sets the poll callback to stop the engine's search once `budget` has
// passed from now.
void stop_engine_after(std::chrono::milliseconds budget);

// A value of the exact scale as signed plies: d for a line the side to move
// completes at ply d (the move itself ply 1), -d for one the opponent
// completes at ply d, 0 for a draw; and back.
int signed_plies(int value);
int value_of_plies(int plies);
// The moves of the winner up to its winning one, for a non-zero signed_plies.
int winner_moves(int plies);

}  // namespace referee
