/*
 * Reads off a player's kind whether its moves are timed, for one player or a whole list, and looks
 * for a kind among the players.
 */
#include "referee/types/player.h"

#include <algorithm>

namespace referee {

bool has_move_times(const Player &player) {
    return player.kind == PlayerKind::program || player.kind == PlayerKind::perfect;
}

bool any_player(const std::vector<Player> &players, PlayerKind kind) {
    return std::any_of(players.begin(), players.end(), [kind](const Player &player) { return player.kind == kind; });
}

// The flags keep the order of `players`, so an index means the same player in both.
std::vector<bool> timed_players(const std::vector<Player> &players) {
    std::vector<bool> timed;
    timed.reserve(players.size());
    for (const Player &player : players) timed.push_back(has_move_times(player));
    return timed;
}

}  // namespace referee
