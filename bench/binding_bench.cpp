// The page's engine move, natively: the binding's choose-move, whose time
// budget keeps a poll callback registered, so that the engine checks its
// clock at every search invocation, as the WebAssembly build in the page's
// worker does (web/tools/time_move.mjs times that one).
#include <benchmark/benchmark.h>

#include "binding.h"

namespace {

void BM_PageMoveEmptyBoard(benchmark::State &state) {
    const int level = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        zelweb_start_game(7, 6, 4);
        state.ResumeTiming();
        benchmark::DoNotOptimize(zelweb_choose_move(0, level, 60000));
    }
}
BENCHMARK(BM_PageMoveEmptyBoard)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
