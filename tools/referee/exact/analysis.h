// The blunder check of a recorded game: for each move, whether it kept the
// value of the position under perfect play or threw some of it away.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>

#include "referee/records/record.h"
#include "referee/rules/board.h"

namespace referee {

// The solver's time per position; a move whose position takes longer is
// shown as not solved.
constexpr std::chrono::seconds ANALYSIS_TIME{10};

// Uses this process's own engine: one thread only. The record must check.
std::string analysis_text(const GameRecord &record, std::chrono::milliseconds time = ANALYSIS_TIME);

// Every column's exact value for `side` to move, when the solver finishes
// within `budget`: at once, even with no time, where the engine's opening
// book (hold_shipped_book) holds every column.
// Uses this process's own engine.
std::optional<std::array<int, COLUMNS>> exact_columns(const Cells &cells, Side side, std::chrono::milliseconds budget);

// An exact value for the side to move as a person reads it: "win in 3"
// (moves of the winner, as in the hints), "loss in 12", "draw".
std::string exact_value_words(int value);

}  // namespace referee
