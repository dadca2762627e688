// The hot path of a drop, shared by place_piece and the search.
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

// Scores a piece of `player` just placed at (column, row) of `to`, reading the
// line values from `from`: either `to` itself, or a position `to` was copied
// from. Reading from the original lets the search start on the lines before
// the copy's stores have landed.
//
// Values and scores are kept modulo 2^32 so that oversized games stay
// defined; within the engine's normal range this is exact arithmetic.
inline void score_lines(const Position &from, Position &to, int player, int column, int row) {
    const int opponent = player ^ 1;
    const auto *own_before = reinterpret_cast<const std::uint32_t *>(from.line_value[player]);
    const auto *other_before = reinterpret_cast<const std::uint32_t *>(from.line_value[opponent]);
    auto *own = reinterpret_cast<std::uint32_t *>(to.line_value[player]);
    auto *other = reinterpret_cast<std::uint32_t *>(to.line_value[opponent]);
    const auto full = static_cast<std::uint32_t>(full_line_value);  // 0 when num >= 32: nobody can win
    const std::int32_t cell = column * height + row;
    const std::int32_t *line = cell_lines + cell_line_first[cell];
    const std::int32_t *const end = cell_lines + cell_line_first[cell + 1];
    // Every line through the empty cell holds fewer than num pieces, so its
    // value is a power of two below full (or 0); the piece completes a line
    // exactly when one of them was full / 2.
    std::uint32_t gain = 0, loss = 0, values_seen = 0;
    for (; line != end; ++line) {
        const std::uint32_t value = own_before[*line];
        gain += value;
        loss += other_before[*line];
        values_seen |= value;
        own[*line] = value << 1;  // a blocked line stays 0
        other[*line] = 0;
    }
    std::int16_t winner = from.winner;
    if (((values_seen << 1) & full) && winner == ZEL_NONE) winner = static_cast<std::int16_t>(player);
    to.winner = winner;
    to.score[player] = static_cast<std::int32_t>(static_cast<std::uint32_t>(from.score[player]) + gain);
    to.score[opponent] = static_cast<std::int32_t>(static_cast<std::uint32_t>(from.score[opponent]) - loss);
}

// Gives the entry above `depth` its storage on the first visit.
inline Position &next_entry() {
    Position &target = position_stack[depth + 1];
    if (depth + 1 == positions_allocated) {
        allocate_position(target);
        ++positions_allocated;
    }
    return target;
}

// push_position followed by place_piece, in one pass.
inline int push_and_place(int player, int column) {
    const Position &source = *current;
    Position &target = next_entry();
    ++depth;
    current = &target;
    std::memcpy(target.line_value[0], source.line_value[0], position_copy_bytes);
    target.winner = source.winner;
    target.num_pieces = source.num_pieces;
    target.score[0] = source.score[0];
    target.score[1] = source.score[1];
    const int row = free_row(source.board[column]);
    if (row < 0) return -1;
    target.board[column][row] = static_cast<char>(player);
    ++target.num_pieces;
    score_lines(source, target, player, column, row);
    return row;
}

}  // namespace zel
