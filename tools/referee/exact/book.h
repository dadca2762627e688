// The book of exact column values for the first plies of the 7 x 6 board,
// made by the solver (make_book.sh): the perfect player's moves where a
// live solve would take far longer than a move's time.
//
// One line per position, `#` lines skipped: the moves that reach it from
// the empty board, then each column's value for the side to move in signed
// plies (d: the side to move completes a line at ply d, the move itself
// being ply 1; -d: the opponent does; 0: a draw; `-`: the column is full).
// A position and its mirror image share one line.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "referee/rules/board.h"

namespace referee {

class Book {
public:
    // The book in `text`, or nullopt with the problem named (its line number).
    static std::optional<Book> parse(std::string_view text, std::string *problem);

    // The values of every column on the engine's scale (see zel.h) for the
    // side to move, when the book holds the position.
    std::optional<std::array<int, COLUMNS>> values(const Cells &cells) const;
    std::size_t size() const { return entries_.size(); }

private:
    std::unordered_map<std::string, std::array<int, COLUMNS>> entries_;  // by position key, in signed plies
};

// The book built into the referee.
const Book &perfect_book();

// A line of the book: the moves and the engine's values of the position they reach.
std::string book_line(const std::string &moves, const std::array<int, COLUMNS> &values);

// The same string for a position and its mirror image; `mirrored` tells
// which of the two the string was made from.
std::string position_key(const Cells &cells, bool *mirrored);

}  // namespace referee
