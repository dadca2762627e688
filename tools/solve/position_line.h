// A line of input: the moves from the empty board, played into the engine.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace solve {

struct Moves {
    std::vector<int> columns;  // from 0
    std::string problem;       // why the line is not a position, or empty
};

// The columns of a line: digits on a board of up to 9 columns, numbers
// apart on a wider one.
Moves read_moves(const std::string &line, int width);

// Plays the moves into a new game of the engine, players alternating from
// 0; the problem when one is not a move of that game (the game is then
// finished again).
std::string play_moves(const std::vector<int> &columns, int width, int height, int num);

}  // namespace solve
