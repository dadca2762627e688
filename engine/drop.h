// The rule of a drop, shared by the moves on stack entries (moves.cpp) and
// by the search's own position (search.cpp): both see a line's values as
// one pair of two lanes (LinePair), whichever layout keeps them.
#pragma once

#include <cstring>

#include "zel_internal.h"

namespace zel {

// Row of the lowest empty cell of a column, or -1 when it is full.
inline int free_row(const char *cells) {
    const int rows = height;
    if (rows < 8) {
        // A short column in one word, without a branch per cell: the lowest
        // byte equal to ZEL_NONE. Bytes past the column (the next column, or
        // the slack at the end of the block) and the stop bit at byte 7 can
        // only give a row >= height.
        std::uint64_t word;
        std::memcpy(&word, cells, sizeof word);
        constexpr std::uint64_t ones = 0x0101010101010101u;
        const std::uint64_t x = word ^ (ones * ZEL_NONE);
        const std::uint64_t zero_bytes = (x - ones) & ~x & (ones << 7);
        const int row = __builtin_ctzll(zero_bytes | (std::uint64_t{1} << 63)) / 8;
        return row < rows ? row : -1;
    }
    for (int row = 0; row < rows; ++row)
        if (cells[row] == ZEL_NONE) return row;
    return -1;
}

// What a piece of `player` at (column, row) does to the scores.
struct Drop {
    std::uint32_t gain, loss;
    bool completes_line;
    const std::int32_t *lines, *lines_end;  // the lines through the cell
};

// The lines through cell (column, row).
inline Drop lines_through(int column, int row) {
    const std::int32_t cell = column * height + row;
    return Drop{0, 0, false, cell_lines + cell_line_first[cell], cell_lines + cell_line_first[cell + 1]};
}

// Every line through the empty cell holds fewer than num pieces, so its value
// is a power of two below full_line_value (or 0); the piece completes a line
// exactly when one of them was full_line_value / 2. `sum` and `values_seen`
// are the sum and the bitwise or of the value pairs of the lines.
//
// Values and scores are kept modulo 2^32 so that oversized games stay
// defined; within the engine's normal range this is exact arithmetic.
inline Drop weighed(Drop lines, int player, LinePair sum, LinePair values_seen) {
    lines.gain = sum[player];
    lines.loss = sum[player ^ 1];
    // 0 when num >= 32: nobody can win.
    lines.completes_line = ((values_seen[player] << 1) & static_cast<std::uint32_t>(full_line_value)) != 0;
    return lines;
}

// Drops a piece of `player` on a cell, whose lines are `drop`, in the line
// values, read by `load(line)` and written by `store(line, pair)` in the
// caller's layout, and gives what it does to the scores. Each line through
// the cell doubles for the player (a blocked line stays 0) and is blocked
// for the opponent.
template <class Load, class Store>
inline Drop drop_on_lines(Drop drop, const Load &load, const Store &store, int player) {
    const LinePair players_lane = player == 0 ? LinePair{~0u, 0} : LinePair{0, ~0u};
    LinePair sum = {0, 0}, values_seen = {0, 0};
    for (const std::int32_t *line = drop.lines; line != drop.lines_end; ++line) {
        const LinePair pair = load(*line);
        sum += pair;
        values_seen |= pair;
        store(*line, (pair << 1) & players_lane);
    }
    return weighed(drop, player, sum, values_seen);
}

// What the drop would do to the scores, the line values left as they are.
template <class Load>
inline Drop weigh_drop(const Load &load, int player, int column, int row) {
    const auto lines_kept = [](std::int32_t, LinePair) {};
    return drop_on_lines(lines_through(column, row), load, lines_kept, player);
}

// The winner and the scores of `to` after the drop on `from`: a Position, or
// the scores that the search carries (search.cpp).
template <class Scores>
inline void apply_scores(const Scores &from, Scores &to, int player, const Drop &drop) {
    to.winner = drop.completes_line && from.winner == ZEL_NONE ? static_cast<std::int16_t>(player) : from.winner;
    to.score[player] = static_cast<std::int32_t>(static_cast<std::uint32_t>(from.score[player]) + drop.gain);
    to.score[player ^ 1] = static_cast<std::int32_t>(static_cast<std::uint32_t>(from.score[player ^ 1]) - drop.loss);
}

// Both players' values of a line of a stack entry, read and written as a pair.
inline auto entry_values(const Position &entry) {
    return [&entry](std::int32_t line) {
        return LinePair{static_cast<std::uint32_t>(entry.line_value[0][line]),
                        static_cast<std::uint32_t>(entry.line_value[1][line])};
    };
}
inline auto entry_value_store(Position &entry) {
    return [&entry](std::int32_t line, LinePair pair) {
        entry.line_value[0][line] = static_cast<std::int32_t>(pair[0]);
        entry.line_value[1][line] = static_cast<std::int32_t>(pair[1]);
    };
}

}  // namespace zel
