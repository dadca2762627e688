// Scheduling a match: which games are played, in which order, and running
// them N at a time until they are done, a sequential test decides, or a
// signal stops the match.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "game.h"
#include "players.h"
#include "standings.h"
#include "stats.h"

namespace referee {

// Round by round, every pairing plays its k-th game: in odd rounds the
// pairing's first player takes side 1, in even ones side 2, so that rounds
// 2j-1 and 2j form a pair on the same opening, which is opening j (cycling
// through them). Game numbers run from 1 in this order.
std::vector<GameSetup> schedule_games(const std::vector<Pairing> &pairings, int games_per_pairing,
                                      const std::vector<std::vector<int>> &openings);

struct MatchSettings {
    std::vector<Player> players;
    std::vector<Pairing> pairings;
    std::vector<GameSetup> games;
    bool paired = false;  // pairs of games on the openings of a book
    unsigned seed = 1;
    double timeout = 30;
    bool quiet = false;
    int concurrency = 1;
    std::string record_file;
    int report_every = 0;
    std::optional<SprtTest> sprt;
    double progress_seconds = 10;
};

// Plays the match and prints its report. Expects SIGINT, SIGTERM and SIGHUP
// to be blocked in every thread (they are taken from a signalfd), and
// returns the exit status: 0, 1 when a reply failed, 2 when the match could
// not go on, 128 + the signal that stopped it.
int run_match(const MatchSettings &settings);

}  // namespace referee
