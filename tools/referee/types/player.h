// A player of a match as the command line names it, and what its kind
// implies for the report.
#pragma once

#include <string>
#include <vector>

namespace referee {

enum class PlayerKind { random, perfect, human, program };

struct Player {
    std::string name;  // as given on the command line
    PlayerKind kind = PlayerKind::program;
    std::string program;  // absolute path, for a program
};

// Whether the player's move times are shown and reported: the programs' and
// the perfect player's, not the random player's or a person's.
bool has_move_times(const Player &player);
// Whether any of the players is of this kind.
bool any_player(const std::vector<Player> &players, PlayerKind kind);
// has_move_times of each player, as the standings take it.
std::vector<bool> timed_players(const std::vector<Player> &players);

}  // namespace referee
