#include "referee/types/game_record.h"

namespace referee {

double GameRecord::x_score() const { return result == "1-0" ? 1 : result == "0-1" ? 0 : 0.5; }

}  // namespace referee
