// The referee's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "referee/match/shard.h"
#include "referee/scoreboard/stats.h"

namespace referee {

struct Options {
    std::vector<std::string> players;
    std::optional<int> games;  // per pairing of two players
    unsigned seed = 1;
    std::string opening;        // a move string
    std::string openings_file;  // one move string a line
    double timeout = 30;
    bool quiet = false;
    int concurrency = 1;
    bool sandbox = true;               // --no-sandbox turns it off
    long player_memory_mb = 1024;      // each run's, in the sandbox
    int player_processes = 64;         // each run's at once, in the sandbox
    std::optional<double> player_cpu;  // seconds of each process of a run; the timeout when absent
    std::string record_file;
    int report_every = 0;  // 0: only at the end
    std::optional<SprtTest> sprt;
    double progress_seconds = 10;  // between progress lines when stderr is no terminal
    std::string replay_file;
    std::optional<int> replay_game;
    bool analyze = false;   // with --replay: every move's value under perfect play
    double adjudicate = 0;  // seconds for the solver after each move; 0: off
    std::optional<Shard> shard;
    std::vector<std::string> merge_sources;  // record files and directories of them
    bool follow = false;                     // keep reading the merged files as they grow
};

// The options, or the usage error printed on stderr and exit status 2.
Options parse_options(int argc, char **argv);

// Prints the problem and the usage on stderr and exits with status 2.
[[noreturn]] void usage_error(const std::string &problem);

}  // namespace referee
