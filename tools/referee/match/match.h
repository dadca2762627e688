// A match: running its games N at a time until they are done, a sequential
// test decides, a signal stops the match, or the referee itself cannot go on.
#pragma once

#include <signal.h>

#include <optional>
#include <string>
#include <vector>

#include "referee/match/game.h"
#include "referee/match/schedule.h"
#include "referee/match/shard.h"
#include "referee/players/players.h"
#include "referee/process/bounds.h"
#include "referee/scoreboard/standings.h"
#include "referee/scoreboard/stats.h"

namespace referee {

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

// Plays the match and prints its report. Expects SIGINT, SIGTERM and SIGHUP
// to be blocked in every thread (they are taken from a signalfd), and
// returns the exit status: 0, 1 when a reply failed, 2 when the match could
// not go on, 128 + the signal that stopped it.
int run_match(const MatchSettings &settings);

// SIGINT, SIGTERM and SIGHUP: the signals that stop a match or a merge.
sigset_t stop_signals();

}  // namespace referee
