// What became of a game that was played: its record when it finished, or
// why it did not.
#pragma once

#include <string>

#include "referee/types/game_record.h"

namespace referee {

enum class GameEnd { finished, abandoned, stopped };

struct GameOutcome {
    GameEnd end = GameEnd::finished;
    GameRecord record;    // complete when finished
    std::string problem;  // why a game could not be set up (it then stops the match)
    std::string text;     // what is left to print about a finished game: its end, at least
};

}  // namespace referee
