// Searches fixed positions to fixed levels. The invocation count of
// search_value is the search's signature: any change to what the search
// visits changes it. Time per invocation is measured without a callback,
// and once with one registered, which reads the clock at every invocation.
#include <benchmark/benchmark.h>

#include <vector>

#include "zel.h"

namespace {

struct Setup {
    int width, height, num;
    std::vector<int> opening;  // alternating, player 0 first
};

const Setup standard{7, 6, 4, {}};
const Setup midgame{7, 6, 4, {3, 3, 4, 2, 2, 4, 3, 5}};
const Setup large{10, 8, 5, {}};

long long invocations;

int start(const Setup &setup) {
    zel_start_game(setup.width, setup.height, setup.num);
    int player = 0;
    for (int column : setup.opening) {
        zel_play_move(player, column, nullptr);
        player ^= 1;
    }
    return player;
}

long long count_invocations(const Setup &setup, int level) {
    const int player = start(setup);
    invocations = 0;
    zel_set_poll([] { ++invocations; }, 0);
    zel_choose_move(player, level, nullptr, nullptr);
    zel_reset_engine();
    return invocations;
}

void search(benchmark::State &state, const Setup &setup, bool with_callback) {
    const int level = static_cast<int>(state.range(0));
    const long long count = count_invocations(setup, level);
    for (auto _ : state) {
        state.PauseTiming();
        const int player = start(setup);
        if (with_callback) zel_set_poll([] {}, 250);
        state.ResumeTiming();
        zel_choose_move(player, level, nullptr, nullptr);
        state.PauseTiming();
        zel_reset_engine();
        state.ResumeTiming();
    }
    state.counters["invocations"] = static_cast<double>(count);
    state.counters["ns_per_invocation"] = benchmark::Counter(
        static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_EmptyBoard(benchmark::State &state) { search(state, standard, false); }
void BM_EmptyBoardPolled(benchmark::State &state) { search(state, standard, true); }
void BM_Midgame(benchmark::State &state) { search(state, midgame, false); }
void BM_LargeBoard(benchmark::State &state) { search(state, large, false); }

BENCHMARK(BM_EmptyBoard)->Arg(8)->Arg(10)->Arg(12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyBoardPolled)->Arg(12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Midgame)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeBoard)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
