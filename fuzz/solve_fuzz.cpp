// libFuzzer target for the exact solver. The input gives a board (any
// shape, also one too large for the solver, and any winning length) and the
// moves of a game; the game is then filled up to a few empty cells so that a
// solve stays small. Every value the solver gives must agree with a search
// a few plies deep wherever the game ends within those plies, and a larger
// board must be refused. SOLVE_FUZZ_THREADS=N solves on N threads, the
// helpers from the first poll, so that they share even these small solves.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "solver/search.h"
#include "zel_internal.h"

namespace {

constexpr int LEVEL = 3;        // plies of the depth-limited search
constexpr int MOST_EMPTY = 12;  // cells left for the solver

long long fixed_calendar() { return 1; }

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "solve_fuzz: %s\n", what);
    std::abort();
}

// The ply of a forced end that the value gives, or 0 for another value.
int forced_ply(int value) {
    int amount = 0;
    const int kind = zel_read_value(value, &amount);
    if (kind == ZEL_READ_WIN) return 2 * amount - 1;
    if (kind == ZEL_READ_LOSS) return 2 * amount;
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 4) return 0;
    zel::platform::set_calendar_for_testing(fixed_calendar);
    // The shape changes from one input to the next, which clears the table.
    zel_set_solver_memory(1);
    static const int threads = std::getenv("SOLVE_FUZZ_THREADS") ? std::atoi(std::getenv("SOLVE_FUZZ_THREADS")) : 1;
    zel_set_solver_threads(std::max(1, threads));
    zel::solver::helpers_after_nodes = zel::solver::NODES_PER_CLOCK_READ;
    const int width = 1 + data[0] % 16, height = 1 + data[1] % 12, num = 1 + data[2] % 6;
    const int player_bit = data[3] & 1;
    zel_start_game(width, height, num);
    const int cells = width * height;
    int player = 0;
    // The input's moves (into the next free column from the one named), then
    // the leftmost free column, until few cells are left or a line is
    // completed.
    for (std::size_t i = 4; zel::current->num_pieces < cells; ++i) {
        if (i >= size && cells - zel::current->num_pieces <= MOST_EMPTY) break;
        int column = i < size ? data[i] % width : 0;
        while (zel::current->board[column][height - 1] != ZEL_NONE) column = (column + 1) % width;
        zel_play_move(player, column, nullptr);
        player ^= 1;
        if (zel::current->winner != ZEL_NONE) break;
    }
    // Mostly the side whose turn it is, sometimes the other.
    const int mover = player ^ player_bit;

    std::vector<int> exact(static_cast<std::size_t>(width)), limited(static_cast<std::size_t>(width));
    int position_value = 0;
    const int solved = zel_solve_columns(mover, exact.data());
    const int position_solved = zel_solve_position(mover, &position_value);
    const bool refused = width * (height + 1) > 128 || zel::current->winner != ZEL_NONE;
    if (solved != !refused || position_solved != !refused) fail("a solve refused, or not refused, wrongly");
    for (int c = 0; c < width; ++c) {
        const bool full = zel::current->board[c][height - 1] != ZEL_NONE;
        if (full != (exact[static_cast<std::size_t>(c)] == ZEL_COLUMN_FULL)) fail("a full column not marked so");
        if (refused && !full && exact[static_cast<std::size_t>(c)] != ZEL_COLUMN_NOT_KNOWN)
            fail("a refused solve gave a value");
    }
    if (!refused) {
        const int level = std::min(LEVEL, cells - zel::current->num_pieces);
        if (level >= 1) {
            zel_value_columns(mover, level, limited.data());
            for (int c = 0; c < width; ++c) {
                const int e = exact[static_cast<std::size_t>(c)], l = limited[static_cast<std::size_t>(c)];
                const int ply = std::max(forced_ply(e), forced_ply(l));
                if (ply != 0 && ply <= level && e != l) fail("a column's value disagrees with the search");
            }
        }
        if (zel::current->num_pieces < cells && position_value != *std::max_element(exact.begin(), exact.end()))
            fail("the position's value is not its best column's");
    }
    zel_finish_game();
    return 0;
}
