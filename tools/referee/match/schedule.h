// Which games a match plays, in which order: each game worked out from its
// number when it starts, so that a match of any length takes no memory for
// the games still to come.
#pragma once

#include <cstdint>
#include <vector>

#include "referee/types/game_setup.h"

namespace referee {

// Round by round, every pairing plays its k-th game: in odd rounds the
// pairing's first player takes side 1, in even ones side 2, so that rounds
// 2j-1 and 2j form a pair on the same opening, which is opening j (cycling
// through them). Game numbers run from 1 in this order.
class Schedule {
public:
    Schedule() = default;
    // `pairings`: the pairs of player indexes, in the order of round_robin().
    Schedule(std::vector<std::pair<int, int>> pairings, std::int64_t games_per_pairing,
             std::vector<std::vector<int>> openings);

    std::int64_t size() const { return games_per_pairing_ * static_cast<std::int64_t>(pairings_.size()); }
    // The game at 0-based `index`, below size().
    GameSetup game(std::int64_t index) const;

private:
    std::vector<std::pair<int, int>> pairings_;
    std::int64_t games_per_pairing_ = 0;
    std::vector<std::vector<int>> openings_;
};

}  // namespace referee
