// One game between two players, each in a scratch directory of its own that
// lives as long as the game.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "console.h"
#include "players.h"
#include "record.h"

namespace referee {

struct GameSetup {
    int number = 0;    // 1-based; fixes the random player's moves with the seed
    int x = 0, o = 1;  // the players of side 1 and side 2, as indexes
    std::vector<int> opening;
    int pairing = 0;    // which two players meet, as an index into the match's pairings
    int pair = 0;       // the pair of games, sides swapped, that this one belongs to in its pairing
    std::string shard;  // "K/N" when the game is one shard's of the match
};

struct GameContext {
    const std::vector<Player> &players;
    std::filesystem::path scratch_root;  // the games' directories are made in it
    unsigned seed = 1;
    double timeout = 30;
    bool quiet = false;  // only the result, not the board after every move
    bool live = true;    // print as the game goes; otherwise all at its end
    int stop_fd = -1;    // readable once the match stops
    Console &console;
};

enum class GameEnd { finished, abandoned, stopped };

struct GameOutcome {
    GameEnd end = GameEnd::finished;
    GameRecord record;    // complete when finished
    std::string problem;  // why a game could not be set up (it then stops the match)
    std::string text;     // what is left to print about a finished game: its end, at least
};

GameOutcome play_game(const GameSetup &setup, const GameContext &context);

}  // namespace referee
