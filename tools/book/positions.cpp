/*
 * Positions are walked by dropping pieces on one board and taking them back, so the board is the
 * shared state of each recursion and every drop needs its matching take_back. The key joins a
 * position with its mirror image and serves both as the walk's record of what it has seen and as
 * the memo of the values. Values start from the deepest positions and are passed up by negamax,
 * negated at each ply.
 */
#include "positions.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <unordered_set>

namespace book_maker {

Board::Board(const Shape &shape)
    : shape_(shape),
      heights_(static_cast<std::size_t>(shape.width), 0),
      cells_(static_cast<std::size_t>(shape.cells()), -1) {}

bool Board::completes_line(int column, int row, int player) const {
    const int directions[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
    for (const auto &direction : directions) {
        // The run starts at 1 for the piece at (column, row) itself, whose cell is not read, then
        // grows both ways, so a piece that fills a gap joins both sides.
        int run = 1;
        for (int sign : {1, -1}) {
            int c = column + sign * direction[0], r = row + sign * direction[1];
            while (c >= 0 && c < shape_.width && r >= 0 && r < shape_.height && cell(c, r) == player) {
                ++run;
                c += sign * direction[0];
                r += sign * direction[1];
            }
        }
        if (run >= shape_.num) return true;
    }
    return false;
}

// The column must have room, since nothing here checks it. The parity of moves_ gives the player,
// 0 first.
bool Board::drop(int column) {
    const int row = heights_[static_cast<std::size_t>(column)]++;
    const int player = moves_++ % 2;
    cells_[at(column, row)] = player;
    return completes_line(column, row, player);
}

// Undoes the latest drop, so columns must be given in reverse order of the drops; otherwise the
// parity no longer matches the pieces left.
void Board::take_back(int column) {
    const int row = --heights_[static_cast<std::size_t>(column)];
    --moves_;
    cells_[at(column, row)] = -1;
}

Key Board::key() const {
    const int to_move = moves_ % 2;
    Key own = 0, mirrored = 0;
    for (int c = 0; c < shape_.width; ++c) {
        Key code = 1;  // the 1 above the top piece, then the pieces below it
        const int top = heights_[static_cast<std::size_t>(c)];
        // With two pieces, the lower one the mover's, the code is 100 then 101 in binary; an empty
        // column is 1.
        code <<= top;
        for (int r = 0; r < top; ++r)
            if (cell(c, r) == to_move) code |= Key{1} << r;
        own |= code << (c * (shape_.height + 1));
        mirrored |= code << ((shape_.width - 1 - c) * (shape_.height + 1));
    }
    return std::min(own, mirrored);
}

namespace {

// Visits every book position once, in depth-first order from the empty
// board, trying columns from left to right.
void visit_positions(const Shape &shape, const std::function<void(const Board &, const std::vector<int> &)> &visit) {
    Board board(shape);
    std::unordered_set<Key, KeyHash> seen;
    std::vector<int> columns;
    std::function<void()> walk = [&] {
        // A position reached again, or its mirror image, ends here, so `columns` is the first path
        // found.
        if (!seen.insert(board.key()).second) return;
        visit(board, columns);
        if (board.moves() == shape.depth) return;
        for (int c = 0; c < shape.width; ++c) {
            if (!board.can_drop(c)) continue;
            const bool line = board.drop(c);
            columns.push_back(c);
            if (!line) walk();
            columns.pop_back();
            board.take_back(c);
        }
    };
    walk();
}

std::vector<Position> collect(const Shape &shape, bool deepest_only) {
    std::vector<Position> positions;
    visit_positions(shape, [&](const Board &board, const std::vector<int> &columns) {
        if (!deepest_only || board.moves() == shape.depth) positions.push_back({board.key(), board.moves(), columns});
    });
    std::sort(positions.begin(), positions.end(), [](const Position &a, const Position &b) { return a.key < b.key; });
    return positions;
}

}  // namespace

std::vector<Position> book_positions(const Shape &shape) { return collect(shape, false); }

std::vector<Position> deepest_positions(const Shape &shape) { return collect(shape, true); }

std::vector<std::pair<Key, int>> derive_values(const Shape &shape, const KeyMap<int> &deepest) {
    KeyMap<int> values = deepest;
    Board board(shape);
    std::function<int()> value_of = [&]() -> int {
        const Key key = board.key();
        if (const auto known = values.find(key); known != values.end()) return known->second;
        if (board.moves() == shape.depth) throw std::logic_error("a deepest position has no value");
        const int cells = shape.cells();
        // Below every real value, so the first open column replaces it.
        int best = -cells - 1;
        for (int c = 0; c < shape.width; ++c) {
            if (!board.can_drop(c)) continue;
            int value;
            // On 7 x 6, a line completed by the 7th piece gives 42 - (7 - 1) = 36.
            if (board.drop(c))
                value = cells - (board.moves() - 1);  // completed with piece ply + 1
            else if (board.moves() == cells)
                value = 0;
            else
                value = -value_of();
            board.take_back(c);
            best = std::max(best, value);
        }
        values.emplace(key, best);
        return best;
    };
    value_of();
    std::vector<std::pair<Key, int>> sorted(values.begin(), values.end());
    // Keys are unique in the map, so the pairs' order is the keys' order.
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

}  // namespace book_maker
