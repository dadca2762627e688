// Which game of a match this is: its number, its players and opening, and
// where it stands in the match's pairings.
#pragma once

#include <string>
#include <vector>

#include "referee/types/side.h"

namespace referee {

struct GameSetup {
    int number = 0;    // 1-based; fixes the random player's moves with the seed
    int x = 0, o = 1;  // the players of X and O, as indexes
    std::vector<int> opening;
    int pairing = 0;    // which two players meet, as an index into the match's pairings
    int pair = 0;       // the pair of games, sides swapped, that this one belongs to in its pairing
    std::string shard;  // "K/N" when the game is one shard's of the match

    int player(Side side) const { return side == Side::x ? x : o; }
};

}  // namespace referee
