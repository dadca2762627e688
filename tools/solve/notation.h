// The score notation of four-in-a-row solvers: 0 for a draw; when the side
// to move wins, the number of its own pieces still unplayed when its winning
// piece lands, plus one; when the other side wins, minus that count for the
// other side. "-" for a full column.
#pragma once

#include <string>

namespace solve {

// An engine value for the side to move after `moves` pieces, players having
// alternated from the empty board of `cells` cells.
std::string score_of(int value, int moves, int cells);

}  // namespace solve
