// What the engine finds for each column when the person at the prompt asks
// for hints: the values shown above the board's columns.
#pragma once

#include <chrono>
#include <string>

#include "board.h"

namespace referee {

// How deep the hints search, and how long they may take at most: the
// columns still unsearched then show "?".
constexpr int HINT_LEVEL = 10;
constexpr std::chrono::seconds HINT_TIME{5};

// The engine's value of every column for `side` to move on `cells`, as a
// heading, up to two lines of values and the board beneath them. The engine
// holds one game per process: only the one game with a person (a match with
// a human plays one game at a time) may call this.
std::string hint_text(const Cells &cells, int side, std::chrono::milliseconds time = HINT_TIME);

// One value as it is shown above its column: "win" or "loss" and "in n",
// a signed score, "?" when not known, nothing for a full column.
struct HintLines {
    std::string first, second;
};
HintLines hint_lines(int value);

}  // namespace referee
