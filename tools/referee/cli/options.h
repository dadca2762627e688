// The referee's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "referee/match/settings.h"

namespace referee {

struct Options {
    // What the match's settings take straight from the command line; the
    // players, pairings and schedule are made from the rest.
    MatchSettings match;
    std::vector<std::string> players;
    std::optional<int> games;          // per pairing of two players
    std::string opening;               // a move string
    std::optional<double> player_cpu;  // seconds of each process of a run; the timeout when absent
    std::string replay_file;
    std::optional<int> replay_game;
    bool analyze = false;                    // with --replay: every move's value under perfect play
    std::vector<std::string> merge_sources;  // record files and directories of them
    bool follow = false;                     // keep reading the merged files as they grow
};

// The options, or the usage error printed on stderr and exit status 2.
Options parse_options(int argc, char **argv);

// Prints the problem and the usage on stderr and exits with status 2.
[[noreturn]] void usage_error(const std::string &problem);

}  // namespace referee
