// The rules of four in a row on the 7 x 6 board of board.dat, and the check
// of a player's reply. Columns are numbered 0 to 6 inside the code and shown
// to people as the digits 1 to 7, the game's usual notation.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "referee/types/side.h"

namespace referee {

// The layout of board.dat: offset 7 * r + c is file row r (0 = top) of
// column c; 0 empty, else the cell_code of a side (1 for X, who moves first, 2 for O).
constexpr int COLUMNS = 7, ROWS = 6, CELLS = COLUMNS * ROWS, NUM = 4;
using Cells = std::array<unsigned char, CELLS>;

constexpr int offset(int column, int row) { return COLUMNS * row + column; }

// The file row where a piece dropped into the column lands, or -1 when it is full.
int landing_row(const Cells &cells, int column);
bool board_full(const Cells &cells);
// Whether the piece at (column, row) lies on NUM of its own in a row.
bool completes_line(const Cells &cells, int column, int row);
// Drops the side's piece into a column that is not full; returns its row.
int drop(Cells &cells, int column, Side side);

// The 1-based digit people use for a column.
char column_digit(int column);
// `text` in the middle of `width` characters (left of the middle when the
// spaces do not divide evenly); longer text is left as it is.
std::string centred(const std::string &text, int width);
// The grid as text: column digits on top, the piece at `last_offset` in
// brackets, each column `cell_width` characters wide (3 or more).
std::string board_text(const Cells &cells, int last_offset = -1, int cell_width = 3);

// A move string such as "4453": one digit from 1 to 7 per move. Empty on a
// bad digit; `problem` then names it.
std::optional<std::vector<int>> parse_moves(std::string_view text, std::string *problem = nullptr);
std::string moves_text(const std::vector<int> &columns);

struct Position {
    Cells cells{};
    Side side_to_move = Side::x;
};

// The position after playing the opening's moves from X on an empty
// board, or nullopt (with the problem named) when a move drops into a full
// column or the moves end the game.
std::optional<Position> position_after(const std::vector<int> &opening, std::string *problem = nullptr);

// A reply checked against the position it answers: the column played, or
// what is wrong with it.
struct ReplyCheck {
    int column = -1;
    std::string failure;  // empty when the reply is one legal move
};

// The reply must be `before` with exactly one new piece of `side` on the
// lowest free cell of a column, nothing else changed.
ReplyCheck check_reply(const Cells &before, const Cells &after, Side side);

// The 42 bytes as cells, or nullopt when there are not exactly 42.
std::optional<Cells> cells_from_bytes(std::string_view bytes);

}  // namespace referee
