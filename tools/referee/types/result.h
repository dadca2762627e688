// How a game ended: its result and the reason, as the referee decides them.
// Their text ("1-0", "four in a row", ...) is what records and reports show.
#pragma once

#include <optional>
#include <string>

#include "referee/types/side.h"

namespace referee {

enum class GameResult { x_wins, o_wins, draw };

enum class EndReason { four_in_a_row, full_board, failed_reply, timeout, adjudicated };

// "1-0", "0-1" or "1/2-1/2".
const std::string &result_text(GameResult result);
// The result text read back; nullopt for any other text.
std::optional<GameResult> parse_result(const std::string &text);
// The result where `side` wins.
inline GameResult win_for(Side side) { return side == Side::x ? GameResult::x_wins : GameResult::o_wins; }

// "four in a row", "full board", "failed reply", "timeout" or "adjudicated".
const std::string &reason_text(EndReason reason);
// Whether the game was lost by a reply that failed (a timeout among them).
bool is_forfeit(const std::string &reason_text);

}  // namespace referee
