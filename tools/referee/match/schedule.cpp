/*
 * Computes each game's players, pairing and opening from its index alone, keeping no state between
 * calls.
 */
#include "referee/match/schedule.h"

#include <utility>

namespace referee {

Schedule::Schedule(std::vector<std::pair<int, int>> pairings, std::int64_t games_per_pairing,
                   std::vector<std::vector<int>> openings)
    : pairings_(std::move(pairings)), games_per_pairing_(games_per_pairing), openings_(std::move(openings)) {}

// An index below size() implies at least one pairing, so the divisions are defined. With 3
// pairings, index 4 is round 1 (from 0), pairing 1, swapped, number 5, pair 0.
GameSetup Schedule::game(std::int64_t index) const {
    const auto pairings = static_cast<std::int64_t>(pairings_.size());
    const std::int64_t round = index / pairings;
    const auto p = static_cast<std::size_t>(index % pairings);
    const bool swapped = round % 2 == 1;
    GameSetup setup;
    setup.number = static_cast<int>(index + 1);
    setup.x = swapped ? pairings_[p].second : pairings_[p].first;
    setup.o = swapped ? pairings_[p].first : pairings_[p].second;
    setup.pairing = static_cast<int>(p);
    setup.pair = static_cast<int>(round / 2);
    if (!openings_.empty()) setup.opening = openings_[static_cast<std::size_t>(round / 2) % openings_.size()];
    return setup;
}

}  // namespace referee
