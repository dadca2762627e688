// What the engine finds for each column when the person at the prompt asks
// for hints: the values shown above the board's columns.
#pragma once

#include <chrono>
#include <string>

#include "referee/rules/board.h"

namespace referee {

// The hints' time: half for the solver's exact values; when it does not
// finish, the rest for a search as deep as mirtal's, whose columns still
// unsearched then show "?". (A proof that a column keeps the outcome has no
// values to show, so the hints do without one.)
constexpr std::chrono::milliseconds HINTS_BUDGET{10000};
constexpr std::chrono::milliseconds EXACT_HINT_TIME = HINTS_BUDGET / 2;
constexpr int HINT_LEVEL = 10;
constexpr std::chrono::milliseconds HINT_TIME = HINTS_BUDGET - EXACT_HINT_TIME;

// The value of every column for `side` to move on `cells`, as a heading
// that says whether it is exact or the search's, up to two lines of values
// and the board beneath them. The engine holds one game per process: only
// the one game with a person (a match with a human plays one game at a
// time) may call this.
std::string hint_text(const Cells &cells, Side side, std::chrono::milliseconds time = HINT_TIME,
                      std::chrono::milliseconds exact_time = EXACT_HINT_TIME);

// One value as it is shown above its column: "win" or "loss" and "in n",
// a signed score, "?" when not known, nothing for a full column.
struct HintLines {
    std::string first, second;
};
HintLines hint_lines(int value);
// An exact value: "win" or "loss" and "in n", "draw", "?", nothing for a full column.
HintLines exact_hint_lines(int value);

}  // namespace referee
