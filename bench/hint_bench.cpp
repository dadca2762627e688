// The value of every column at a fixed level, on the empty 7 x 6 board: the
// time of the whole analysis, and per column. Each column is searched with a
// full window, so the analysis visits more than a move's search, whose root
// narrows the window as it finds better columns.
#include <benchmark/benchmark.h>

#include "zel.h"

namespace {

constexpr int WIDTH = 7, HEIGHT = 6, NUM = 4;

long long invocations;

long long count_invocations(int level) {
    zel_start_game(WIDTH, HEIGHT, NUM);
    invocations = 0;
    zel_set_poll([] { ++invocations; }, 0);
    int values[WIDTH];
    zel_value_columns(0, level, values);
    zel_reset_engine();
    return invocations;
}

void BM_HintEmptyBoard(benchmark::State &state) {
    const int level = static_cast<int>(state.range(0));
    const long long count = count_invocations(level);
    int values[WIDTH];
    zel_start_game(WIDTH, HEIGHT, NUM);
    for (auto _ : state) {
        zel_value_columns(0, level, values);
        benchmark::DoNotOptimize(values);
    }
    zel_reset_engine();
    state.counters["invocations"] = static_cast<double>(count);
    state.counters["time_per_column"] =
        benchmark::Counter(WIDTH, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_HintEmptyBoard)->Arg(8)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
