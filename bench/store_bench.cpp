// Stores and restores the game that the program keeps between its runs: a
// 7 x 6 game after a search at level 10, so with 11 stack entries (9,614
// bytes with the program's 4-byte side). The file lies in a scratch
// directory under the system's temporary directory, or under the directory
// given in STORE_BENCH_DIR, so that the file system can be chosen.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "zel.h"

namespace {

namespace fs = std::filesystem;

// A directory of its own, removed at the end.
struct Scratch {
    fs::path dir;
    Scratch() {
        const char *base = std::getenv("STORE_BENCH_DIR");
        std::string pattern = ((base ? fs::path(base) : fs::temp_directory_path()) / "store_bench.XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        dir = pattern;
    }
    ~Scratch() { fs::remove_all(dir); }
};

const std::int32_t side = 1;

void start_searched_game() {
    zel_start_game(7, 6, 4);
    int player = 0;
    for (int column : {3, 3, 4, 2, 2, 4, 3, 5}) {
        zel_play_move(player, column, nullptr);
        player ^= 1;
    }
    zel_choose_move(player, 10, nullptr, nullptr);
}

void BM_StoreGame(benchmark::State &state) {
    Scratch scratch;
    const std::string path = (scratch.dir / "mirtal.dat").string();
    start_searched_game();
    for (auto _ : state)
        if (!zel_store_game(path.c_str(), &side, sizeof side)) state.SkipWithError("store failed");
    state.counters["bytes"] = static_cast<double>(fs::file_size(path));
    zel_reset_engine();
}
BENCHMARK(BM_StoreGame)->Unit(benchmark::kMicrosecond);

void BM_RestoreGame(benchmark::State &state) {
    Scratch scratch;
    const std::string path = (scratch.dir / "mirtal.dat").string();
    start_searched_game();
    if (!zel_store_game(path.c_str(), &side, sizeof side)) state.SkipWithError("store failed");
    zel_reset_engine();
    std::int32_t restored_side;
    for (auto _ : state) {
        if (!zel_restore_game(path.c_str(), &restored_side, sizeof restored_side)) {
            state.SkipWithError("restore failed");
            break;
        }
        state.PauseTiming();
        zel_finish_game();
        state.ResumeTiming();
    }
    zel_reset_engine();
}
BENCHMARK(BM_RestoreGame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
