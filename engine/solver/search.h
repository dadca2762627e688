// The exact search: the value of a position with perfect play from both
// sides, found by null-window alpha-beta searches that narrow an interval.
//
// The search's scale counts from the end of the board: a line completed by
// the board's k-th piece is worth cells + 1 - k to the side that completes
// it, and the negation to the other; a full board without a line is 0. A
// sooner win is thus worth more, a later loss less, and the value of a
// position does not depend on how many pieces it took to get there, so the
// transposition table keeps values as they are.
#pragma once

#include <cstdint>

#include "position.h"

namespace zel::solver {

// The board's piece, counted from 1, that completes the line of a non-zero
// `value` on the scale above.
inline int completing_piece(int value, int cells) { return value > 0 ? cells + 1 - value : cells + 1 + value; }

// Nodes searched since the counter was last cleared, by every thread.
extern std::int64_t nodes;
// Searches that a thread left as soon as another thread had finished
// them (a probe of the root or a node of many empty cells), by every
// solve: a thread that went on would find what the table already holds.
extern std::int64_t searches_left;
// Whether the last solve ended without its value: the poll callback
// stopped it first.
extern bool stopped;

// The threads of a solve, from 1: the calling thread and helpers beside it.
extern int solver_threads;
// The clock is read once per this many nodes; a node takes tens of
// nanoseconds, so a poll comes within a few microseconds of its time.
constexpr std::int64_t NODES_PER_CLOCK_READ = 256;
// Helpers start once the calling thread has searched this many nodes (a
// multiple of the above; a millisecond or so): a quicker solve is over
// before starting them would pay. The tests start them sooner.
extern std::int64_t helpers_after_nodes;
// Whether this build can start threads (WebAssembly without them cannot).
#if defined(__wasm__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define ZEL_SOLVER_THREADS 0
#else
#define ZEL_SOLVER_THREADS 1
#endif

// What a solve finds: the value, or only its sign (win, draw or loss), which
// a single window around 0 answers.
enum class Goal { VALUE, OUTCOME };

// The value of `position` for its side to move, which must have a move; for
// the outcome, a value of the right sign (0 for a draw). `at_least`: a lower
// bound on the value known before, which spares the probes below it.
constexpr int NO_BOUND_KNOWN = -(1 << 20);
template <class P>
int solve(const P &position, Goal goal = Goal::VALUE, int at_least = NO_BOUND_KNOWN);

}  // namespace zel::solver
