// One game between two players, each program in a scratch directory of its
// own that is removed when the game ends, and run by a runner of its own.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bubblewrap.h"
#include "console.h"
#include "exact/solver_pool.h"
#include "players.h"
#include "record.h"
#include "runner.h"
#include "scratch.h"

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
    std::string referee_program;           // started as each program's runner
    std::optional<SandboxLayout> sandbox;  // where bwrap runs and the sandbox is on
    SolverPool *solvers = nullptr;         // one solver process per worker, for `perfect` and adjudication
    double adjudicate = 0;                 // the solver's seconds on the position after each move; 0: off
    GroupRoots groups = {};                // where the seats' control groups are made, when usable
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

enum class GameEnd { finished, abandoned, stopped };

struct GameOutcome {
    GameEnd end = GameEnd::finished;
    GameRecord record;    // complete when finished
    std::string problem;  // why a game could not be set up (it then stops the match)
    std::string text;     // what is left to print about a finished game: its end, at least
};

GameOutcome play_game(const GameSetup &setup, const GameContext &context, Seats &seats);

}  // namespace referee
