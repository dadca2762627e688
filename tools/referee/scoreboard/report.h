// What the referee prints about a match: the statistics every K games and
// at the end, the crosstable of a round robin, the move times, and the
// progress line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "referee/scoreboard/standings.h"
#include "referee/scoreboard/stats.h"
#include "referee/types/player.h"

namespace referee {

struct ReportSettings {
    const std::vector<Player> &players;
    bool paired = false;  // games come in pairs on one opening, sides swapped
    std::optional<SprtTest> sprt;
};

// "+88.7 (95 %: +10.2 to +180.0)"
std::string elo_text(const EloEstimate &estimate);
// The sequential test's state after the games so far.
std::string sprt_text(const SprtTest &test, double llr);
// The log-likelihood ratio of the first pairing, by the model the match uses.
double match_llr(const ReportSettings &settings, const Standings &standings);

// The scores and Elo differences so far.
std::string statistics_text(const ReportSettings &settings, const Standings &standings);
// All of it at the end: totals, failed replies, statistics, crosstable, move times.
std::string final_report(const ReportSettings &settings, const Standings &standings);
// One line: games done of the total, score, Elo, elapsed time, time left.
std::string progress_text(const ReportSettings &settings, const Standings &standings, std::int64_t total_games,
                          double elapsed_seconds);

}  // namespace referee
