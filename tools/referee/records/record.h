// Game records: one JSON object per line (JSON Lines), one line per
// finished game, and the replay that checks a record against the rules.
//
//   {"game":3,"x":"build/mirtal","o":"random","opening":"44","moves":"5345",
//    "times":[0.012,0.0,0.015,0.0],"result":"1-0","reason":"four in a row"}
//
// X (side 1) moves first; the opening's moves are played from side 1 and are
// not in "moves". Columns are the digits 1 to 7. "times" holds the seconds of
// each move in "moves". "result" is "1-0" (X won), "0-1" (O won) or
// "1/2-1/2"; "reason" is "four in a row", "full board", "failed reply" or
// "timeout", and with the last two "check" names the check the reply failed.
// A shard of a match adds "shard":"K/N"; "game" is the whole match's number.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "referee/types/game_record.h"

namespace referee {

// The record as one line of JSON, without the line end.
std::string record_line(const GameRecord &record);
// A line read back; nullopt (with the problem named) when it is no record.
std::optional<GameRecord> parse_record_line(const std::string &line, std::string *problem);

// Replays the record by the rules. Empty when every move is legal and the
// result and reason are what the moves lead to; otherwise what is wrong.
std::string check_record(const GameRecord &record);

// The game move by move: a header, the board after the opening and after
// every move, and the result.
std::string replay_text(const GameRecord &record);

}  // namespace referee
