// What a match is: its players and games, how they run, what is recorded
// and reported. Made once from the command line and handed down as it is.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "referee/match/schedule.h"
#include "referee/match/shard.h"
#include "referee/process/bounds.h"
#include "referee/scoreboard/standings.h"
#include "referee/scoreboard/stats.h"
#include "referee/types/player.h"

namespace referee {

class SolverPool;

struct MatchSettings {
    std::vector<Player> players;
    std::vector<Pairing> pairings;
    Schedule schedule;           // the whole match
    std::optional<Shard> shard;  // only this share of the schedule
    bool paired = false;         // pairs of games on the openings of a book
    unsigned seed = 1;
    double timeout = 30;
    bool quiet = false;
    int concurrency = 1;
    bool sandbox = true;  // each program in a bubblewrap sandbox where bwrap runs
    PlayerBounds bounds;  // of each run in the sandbox
    std::string record_file;
    std::string openings_file;  // hidden from the players, like the records
    int report_every = 0;
    std::optional<SprtTest> sprt;
    double progress_seconds = 10;
    SolverPool *solvers = nullptr;  // one solver process per game at once, for `perfect` and adjudication
    double adjudicate = 0;          // seconds; 0: off
};

}  // namespace referee
