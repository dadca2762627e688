/*
 * Scores a recorded game for X; a result that does not parse counts 0.5, like a draw.
 */
#include "referee/types/game_record.h"

namespace referee {

double GameRecord::x_score() const {
    const std::optional<GameResult> known = parse_result(result);
    return known == GameResult::x_wins ? 1 : known == GameResult::o_wins ? 0 : 0.5;
}

}  // namespace referee
