// A finished game as it is recorded: its players, opening, moves, move
// times, result and reason (records/record.h writes and reads it as JSON).
#pragma once

#include <string>
#include <vector>

#include "referee/types/result.h"
#include "referee/types/side.h"

namespace referee {

struct GameRecord {
    int game = 0;
    std::string x, o;           // the players of X and O, as named
    std::string opening;        // move string
    std::string moves;          // move string, the moves after the opening
    std::vector<double> times;  // seconds, one per move in `moves`
    std::string result;         // as recorded: result_text() of a GameResult in a valid record
    std::string reason;         // as recorded: reason_text() of an EndReason in a valid record
    std::string check;          // for "failed reply" and "timeout"
    std::string shard;          // "K/N" when a shard of the match played it

    // The score of X: 1, 0.5 or 0.
    double x_score() const;
    const std::string &player(Side side) const { return side == Side::x ? x : o; }
    void set_end(GameResult game_result, EndReason end_reason) {
        result = result_text(game_result);
        reason = reason_text(end_reason);
    }
    bool operator==(const GameRecord &) const = default;
};

// The reasons' text, as records hold it.
inline const std::string &FOUR_IN_A_ROW = reason_text(EndReason::four_in_a_row),
                         &FULL_BOARD = reason_text(EndReason::full_board),
                         &FAILED_REPLY = reason_text(EndReason::failed_reply),
                         &TIMEOUT = reason_text(EndReason::timeout), &ADJUDICATED = reason_text(EndReason::adjudicated);

}  // namespace referee
