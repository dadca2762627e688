// The exact solver on 7 x 6 positions from random games, by class: moves
// played and moves left with perfect play (solver_positions.txt, written by
// solver_positions), and the early, quick class made on purpose
// (solver_early_quick.txt, by solver_positions --early-quick). --threads=N
// solves on N threads (default 1). Each iteration is one position as zel-solve handles a
// line: a new game, its moves, the position's value, the game finished.
// The positions of a class are solved once each, in the file's order, the
// table cleared before the first (and not timed) and kept from one to the
// next as the tool keeps it. Reports the mean time and nodes per position; the empty board
// apart (BM_EmptyBoard, minutes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zel.h"

namespace {

constexpr int WIDTH = 7, HEIGHT = 6;

struct Position {
    std::string moves;
    int played, left;
};

struct Class {
    const char *name;
    int played_from, played_to, left_from, left_to;
    std::vector<Position> positions;
};

Class classes[] = {
    {"End", 29, 41, 1, 13, {}},          {"MiddleEasy", 15, 28, 1, 13, {}},      {"MiddleMedium", 15, 28, 14, 27, {}},
    {"BeginningEasy", 1, 14, 1, 13, {}}, {"BeginningMedium", 1, 14, 14, 27, {}}, {"BeginningHard", 1, 14, 28, 42, {}},
};
// Its own file, all of it one class.
Class early_quick{"EarlyQuick", 1, 14, 1, 14, {}};

int solve_line(const std::string &moves) {
    zel_start_game(WIDTH, HEIGHT, 4);
    for (std::size_t i = 0; i < moves.size(); ++i) zel_play_move(static_cast<int>(i % 2), moves[i] - '1', nullptr);
    int value = 0;
    zel_solve_position(static_cast<int>(moves.size() % 2), &value);
    zel_finish_game();
    return value;
}

// A fresh table, allocated and cleared before the clock starts: a position
// won at once needs no search, so the table stays empty.
void fresh_table() {
    zel_reset_engine();
    solve_line("112233");
}

void BM_Class(benchmark::State &state, const Class *c) {
    fresh_table();
    std::size_t next = 0;
    long long nodes = 0;
    for (auto _ : state) {
        const int value = solve_line(c->positions[next++ % c->positions.size()].moves);
        benchmark::DoNotOptimize(value);
        nodes += zel_solver_nodes();
    }
    state.counters["nodes"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kAvgIterations);
}

void BM_EmptyBoard(benchmark::State &state) {
    fresh_table();
    for (auto _ : state) {
        const int value = solve_line("");
        benchmark::DoNotOptimize(value);
        state.counters["nodes"] = static_cast<double>(zel_solver_nodes());
    }
}

std::vector<Position> read_file(const char *path) {
    std::ifstream file(path);
    std::vector<Position> positions;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Position p;
        fields >> p.moves >> p.played >> p.left;
        positions.push_back(p);
    }
    return positions;
}

void read_positions() {
    for (const Position &p : read_file(SOLVER_POSITIONS))
        for (Class &c : classes)
            if (p.played >= c.played_from && p.played <= c.played_to && p.left >= c.left_from && p.left <= c.left_to)
                c.positions.push_back(p);
    early_quick.positions = read_file(SOLVER_EARLY_QUICK);
}

// Takes --threads=N out of the arguments.
int take_threads(int &argc, char **argv) {
    int threads = 1;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--threads=", 0) == 0)
            threads = std::max(1, std::atoi(arg.c_str() + 10));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return threads;
}

}  // namespace

int main(int argc, char **argv) {
    const int threads = take_threads(argc, argv);
    zel_set_solver_threads(threads);
    read_positions();
    std::vector<const Class *> all;
    for (const Class &c : classes) all.push_back(&c);
    all.push_back(&early_quick);
    for (const Class *c : all) {
        if (c->positions.empty()) continue;
        // One pass over the class: every position solved once.
        auto *b = benchmark::RegisterBenchmark((std::string("BM_Class/") + c->name).c_str(), BM_Class, c)
                      ->Iterations(static_cast<benchmark::IterationCount>(c->positions.size()))
                      ->Unit(benchmark::kMicrosecond);
        // On threads the time that counts is the wall clock's.
        if (threads > 1) b->UseRealTime();
    }
    auto *empty = benchmark::RegisterBenchmark("BM_EmptyBoard", BM_EmptyBoard)->Iterations(1)->Unit(benchmark::kSecond);
    if (threads > 1) empty->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
