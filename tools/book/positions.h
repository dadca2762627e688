// The positions of a book: every position reachable from the empty board
// with at most `depth` pieces and no completed line, a position and its
// mirror image once, keyed as the book's file format says (book_format.h).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "solver/book_format.h"

namespace book_maker {

using zel::book::Key;

// The standard library has no hash of 128-bit numbers in strict C++.
struct KeyHash {
    std::size_t operator()(Key key) const noexcept {
        return std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(key) ^
                                          static_cast<std::uint64_t>(key >> 64) * 0x9E3779B97F4A7C15ull);
    }
};
template <class Value>
using KeyMap = std::unordered_map<Key, Value, KeyHash>;

struct Shape {
    int width = 7, height = 6, num = 4, depth = 0;
    int cells() const { return width * height; }
};

// A board that pieces are dropped into and taken back from.
class Board {
public:
    explicit Board(const Shape &shape);
    bool can_drop(int column) const { return heights_[static_cast<std::size_t>(column)] < shape_.height; }
    // Drops the side to move's piece; whether it completes a line.
    bool drop(int column);
    void take_back(int column);
    int moves() const { return moves_; }
    // The book's key of the position, for the side to move.
    Key key() const;

private:
    std::size_t at(int column, int row) const {
        return static_cast<std::size_t>(column) * static_cast<std::size_t>(shape_.height) +
               static_cast<std::size_t>(row);
    }
    int cell(int column, int row) const { return cells_[at(column, row)]; }
    bool completes_line(int column, int row, int player) const;

    Shape shape_;
    std::vector<int> heights_;
    std::vector<int> cells_;  // -1 empty, else the player from 0
    int moves_ = 0;
};

struct Position {
    Key key;
    int ply;
    std::vector<int> columns;  // moves from the empty board that reach it, first found
};

// Every position of the book, sorted by key.
std::vector<Position> book_positions(const Shape &shape);

// The positions with exactly `shape.depth` pieces, sorted by key.
std::vector<Position> deepest_positions(const Shape &shape);

// The value of every position of the book (the search's scale, see
// book_format.h), worked out by negamax from the values of the deepest
// ones: a move that completes a line is worth cells - ply, one that fills
// the board 0, any other the negation of the child's value.
// `deepest` must hold every deepest position. Sorted by key.
std::vector<std::pair<Key, int>> derive_values(const Shape &shape, const KeyMap<int> &deepest);

}  // namespace book_maker
