// The schedule of a match as a list, for tests that look at every game.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "referee/match/schedule.h"
#include "referee/scoreboard/standings.h"

namespace referee {

// The whole schedule, game by game.
inline std::vector<std::pair<int, int>> pairs_of(const std::vector<Pairing> &pairings) {
    std::vector<std::pair<int, int>> pairs;
    for (const Pairing &pairing : pairings) pairs.emplace_back(pairing.first, pairing.second);
    return pairs;
}

inline std::vector<GameSetup> schedule_games(const std::vector<Pairing> &pairings, int games_per_pairing,
                                             const std::vector<std::vector<int>> &openings) {
    const Schedule schedule(pairs_of(pairings), games_per_pairing, openings);
    std::vector<GameSetup> games;
    for (std::int64_t i = 0; i < schedule.size(); ++i) games.push_back(schedule.game(i));
    return games;
}

}  // namespace referee
