// The best move within a budget of time, for the referee's `perfect` and
// the page's Perfect alike: the opening book at once, else a column proved
// to keep the position's outcome and then the solve of every column, which
// may find the quickest win in the time left; only when neither is done,
// the deepest level of the search that finishes. It uses the engine's
// public calls alone, on the engine's game in progress, and sets
// the engine's poll callback for its own clock.
#pragma once

#include <chrono>
#include <vector>

namespace exact_play {

// The split of the budget, in eighths, counted from its start. The opening
// book answers at once. Beyond it, a column proved to keep the position's
// outcome is worth more than any search's guess, and its proof costs far
// less than every column's exact value: the columns' own outcomes, one
// after another, until one keeps the position's outcome (the book's), or
// with none in the book until one wins, or every column's outcome tells the
// position's, up to seven eighths. (The first winning column's outcome
// costs less than the position's, whose solve has to find that column
// too; on 7 x 6 one piece past the book it can take most of a second.) The
// solve of every column, which picks the quickest win or the longest
// defence and finds what the proofs left in the table, has the rest: all
// of it when a column is proved, else what is left of the seven eighths.
// The search level by level has the last eighth, where each level costs
// several times the one before, so that a shorter time loses only its
// deepest level.
constexpr int PROOF_EIGHTHS = 7;
constexpr int SOLVE_EIGHTHS = 7;

// The proofs of an outcome order the columns by a search this deep first:
// a few milliseconds on 7 x 6.
constexpr int ORDER_LEVEL = 8;

enum class Found {
    solved,        // every column's exact value
    outcome_kept,  // the columns proved to keep the position's outcome
    searched,      // the values of the deepest level of the search done in time
};

struct BestValues {
    Found found = Found::searched;
    // A value for each column of the board on the engine's scale (zel.h),
    // the best column the one of the largest. With outcome_kept, the columns
    // that keep the outcome hold their exact value (0 for one proved by its
    // outcome alone, whose solve did not finish) and every other column that
    // is not full ZEL_COLUMN_NOT_KNOWN.
    std::vector<int> values;
    int outcome = 0;  // with outcome_kept: 1 for a win, 0 a draw, -1 a loss
    int level = 0;    // with searched: the level of the values, at least 1
};

// Whether the solver takes the board of the engine's game (width x
// (height + 1) bits at most ZEL_SOLVER_MAX_BOARD_BITS); it refuses others.
bool solver_takes_board();

// The engine's poll set to stop its search or solve once `budget` has
// passed from now: at its first poll with no budget at all.
void stop_engine_after(std::chrono::milliseconds budget);
// Whether the budget of the last stop_engine_after (or of the last step of
// best_values) has stopped the engine.
bool budget_ran_out();

// Every column's exact value for `player` (0 or 1) to move in the engine's
// game, when the solver finds them within `budget`: at once, with no time
// at all, where the opening book held holds them. 1 when all are known,
// else 0 with ZEL_COLUMN_NOT_KNOWN for those not found; a board too large
// for the solver is refused at once so. `values` has room for the width.
bool solve_columns(int player, std::chrono::milliseconds budget, int *values);

// The columns valued by the search level by level, from 1 up to `level`,
// within `budget`: the values of the deepest level whose columns were all
// valued, and that level; level 0, and every value ZEL_COLUMN_NOT_KNOWN,
// when the budget ran out before level 1 was done.
struct LevelValues {
    std::vector<int> values;
    int level = 0;
};
LevelValues deepest_level(int player, int level, std::chrono::milliseconds budget);

// Every column's value for `player` (0 or 1) to move in the engine's game,
// which is neither won nor full, within `budget` (the search's level 1 may
// run past it when nothing finished in time; it takes microseconds), split
// as above. A board too large for the solver, which refuses it at once,
// leaves the whole budget to the search. The game's position is the same
// afterwards, though a proof may have set it up afresh (the pieces of each
// column from the bottom up); the solver's table keeps what the solves
// learned.
BestValues best_values(int player, std::chrono::milliseconds budget);

// The one tie rule: the column of the largest value, the `random`-th
// (modulo their number) of the columns that tie for it, counted from the
// left; -1 when every column is full. The engine's markers lie below every
// value, so a full column is never chosen, nor a column not known while
// another is.
int best_column(const std::vector<int> &values, unsigned random);

}  // namespace exact_play
