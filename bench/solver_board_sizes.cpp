// The empty board of every shape of four in a row with width and height
// from 4 and width + height at most --max-sum (default 13), solved in turn
// on --threads threads (default 1) with a table of --memory megabytes
// (default 1024): a Markdown table of who wins with perfect play, on which
// move the game ends (the board's last for a draw), the seconds and the
// nodes of each, and the total time at the end.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zel.h"

namespace {

int option(int argc, char **argv, const char *name, int fallback) {
    const std::size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=') return std::atoi(argv[i] + length + 1);
    return fallback;
}

}  // namespace

int main(int argc, char **argv) {
    const int max_sum = option(argc, argv, "--max-sum", 13);
    const int threads = option(argc, argv, "--threads", 1);
    const int memory = option(argc, argv, "--memory", 1024);
    if (max_sum < 8 || threads < 1 || memory < 1) {
        std::fprintf(stderr, "solver_board_sizes: --max-sum=N (at least 8), --threads=N, --memory=MB\n");
        return 2;
    }
    zel_set_solver_threads(threads);
    zel_set_solver_memory(memory);
    // The table is allocated at the first solve: before the clock starts.
    zel_start_game(4, 4, 4);
    int warm_up = 0;
    zel_play_move(0, 0, nullptr);
    zel_solve_position(1, &warm_up);
    zel_finish_game();
    std::printf("| Board | Outcome | Game ends on move | Seconds | Nodes |\n|---|---|---|---|---|\n");
    double total = 0;
    for (int width = 4; width <= max_sum - 4; ++width)
        for (int height = 4; width + height <= max_sum; ++height) {
            zel_start_game(width, height, 4);
            const auto start = std::chrono::steady_clock::now();
            int value = 0;
            if (!zel_solve_position(0, &value)) {
                std::fprintf(stderr, "solver_board_sizes: %d x %d refused\n", width, height);
                return 1;
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            zel_finish_game();
            total += seconds;
            const int cells = width * height;
            // A line completed at ply d from the empty board is move d.
            int move = 0;
            if (zel_read_exact_value(value, &move) == ZEL_READ_DRAW) move = cells;
            const char *outcome = value > 0 ? "first player wins" : value < 0 ? "second player wins" : "draw";
            std::printf("| %d x %d | %s | %d | %.2f | %lld |\n", width, height, outcome, move, seconds,
                        zel_solver_nodes());
            std::fflush(stdout);
        }
    std::printf("\nAll of them: %.1f s on %d thread%s.\n", total, threads, threads == 1 ? "" : "s");
    return 0;
}
