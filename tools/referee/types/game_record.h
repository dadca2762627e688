// A finished game as it is recorded: its players, opening, moves, move
// times, result and reason (records/record.h writes and reads it as JSON).
#pragma once

#include <string>
#include <vector>

namespace referee {

struct GameRecord {
    int game = 0;
    std::string x, o;           // the players of side 1 and side 2, as named
    std::string opening;        // move string
    std::string moves;          // move string, the moves after the opening
    std::vector<double> times;  // seconds, one per move in `moves`
    std::string result;         // "1-0", "0-1" or "1/2-1/2"
    std::string reason;
    std::string check;  // for "failed reply" and "timeout"
    std::string shard;  // "K/N" when a shard of the match played it

    // The score of X: 1, 0.5 or 0.
    double x_score() const;
    bool operator==(const GameRecord &) const = default;
};

inline const std::string FOUR_IN_A_ROW = "four in a row", FULL_BOARD = "full board", FAILED_REPLY = "failed reply",
                         TIMEOUT = "timeout", ADJUDICATED = "adjudicated";

}  // namespace referee
