// The referee's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shard.h"
#include "stats.h"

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
    bool sandbox = true;  // --no-sandbox turns it off
    std::string record_file;
    int report_every = 0;  // 0: only at the end
    std::optional<SprtTest> sprt;
    double progress_seconds = 10;  // between progress lines when stderr is no terminal
    std::string replay_file;
    std::optional<int> replay_game;
    std::optional<Shard> shard;
    std::vector<std::string> merge_sources;  // record files and directories of them
    bool follow = false;                     // keep reading the merged files as they grow
};

// The options, or the usage error printed on stderr and exit status 2.
Options parse_options(int argc, char **argv);

// Prints the problem and the usage on stderr and exits with status 2.
[[noreturn]] void usage_error(const std::string &problem);

}  // namespace referee
