// The solver processes of a match: the engine holds one game per process
// and the games run on several threads, so each game slot gets a process
// of its own, forked before any thread starts, that owns its engine and
// keeps its solver's table from solve to solve (what one move's solve
// learned makes the next one's fast). The referee asks over a socket; the
// processes end with the pool, or with the referee.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "referee/rules/board.h"

namespace referee {

// The table of each solver process.
constexpr int SOLVER_PROCESS_MEGABYTES = 128;

struct SolveAnswer {
    enum class Kind : unsigned char {
        exact,     // `values` holds every column's exact value, or [0] the position's
        kept,      // the exact solve ran out of time: the columns proved to keep the position's `outcome`
        searched,  // nothing proved in time: the deepest heuristic search's values, at `level`
        none,      // nothing finished in time
    };
    Kind kind = Kind::none;
    int level = 0;
    int outcome = 0;  // with kept: 1 for a win, 0 a draw, -1 a loss
    std::array<int, COLUMNS> values{};
    bool stopped = false;  // the match stopped first
    std::string failure;   // the solver process is gone: the referee's own failure
};

class SolverPool {
public:
    SolverPool() = default;
    ~SolverPool();
    SolverPool(const SolverPool &) = delete;
    SolverPool &operator=(const SolverPool &) = delete;

    // Forks `count` solver processes. Only before any thread starts: the
    // children run on without exec. Empty on success.
    std::string start(int count);
    int size() const { return static_cast<int>(slots_.size()); }

    // Every column's value for `side` to move within `budget`, as the
    // best move's (exact_play::best_values): exact, or a kept outcome's,
    // or the deepest heuristic search's.
    SolveAnswer best_columns(int slot, const Cells &cells, Side side, std::chrono::milliseconds budget, int stop_fd);
    // The position's exact value for `side` to move (values[0]), if found in time.
    SolveAnswer position_value(int slot, const Cells &cells, Side side, std::chrono::milliseconds budget, int stop_fd);

private:
    struct Slot {
        pid_t pid = -1;
        int socket = -1;
    };
    SolveAnswer ask(int slot, char kind, const Cells &cells, Side side, std::chrono::milliseconds budget, int stop_fd);
    std::vector<Slot> slots_;
};

}  // namespace referee
