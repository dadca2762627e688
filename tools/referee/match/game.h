// One game between two players, each program in a scratch directory of its
// own that is removed when the game ends, and run by a runner of its own.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "referee/match/settings.h"
#include "referee/players/players.h"
#include "referee/process/bubblewrap.h"
#include "referee/process/runner.h"
#include "referee/process/scratch.h"
#include "referee/records/record.h"
#include "referee/terminal/console.h"
#include "referee/types/game_outcome.h"
#include "referee/types/game_setup.h"

namespace referee {

// What a game needs of its match: the settings, and what the match made
// for its games.
struct GameContext {
    const MatchSettings &settings;       // the players, the seed, the timeout, the solvers, ...
    std::filesystem::path scratch_root;  // the games' directories are made in it
    bool live = true;                    // print as the game goes; otherwise all at its end
    int stop_fd = -1;                    // readable once the match stops
    Console &console;
    std::string referee_program = {};           // started as each program's runner
    std::optional<SandboxLayout> sandbox = {};  // where bwrap runs and the sandbox is on
    GroupRoots groups = {};                     // where the seats' control groups are made, when usable
};

// A worker's place for one program: a runner, kept from game to game, and a
// scratch directory, new for each game. A seat serves one player
// only, so that nothing a player leaves in its sandbox meets another.
struct Seat {
    int player = -1;  // whose seat it is; -1 before its first game
    std::optional<ScratchDir> dir;
    std::optional<Runner> runner;
};

// The two seats of one worker, made when its first game needs them and
// handed to another player when a game has neither of theirs.
struct Seats {
    int worker = 0;
    std::array<Seat, 2> seats;
};

GameOutcome play_game(const GameSetup &setup, const GameContext &context, Seats &seats);

}  // namespace referee
