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

// What a piece of `player` at (column, row) does to the scores of `from`.
struct Drop {
    std::uint32_t gain, loss;
    bool completes_line;
    const std::int32_t *lines, *lines_end;  // the lines through the cell
};

// Every line through the empty cell holds fewer than num pieces, so its value
// is a power of two below full_line_value (or 0); the piece completes a line
// exactly when one of them was full_line_value / 2.
//
// Values and scores are kept modulo 2^32 so that oversized games stay
// defined; within the engine's normal range this is exact arithmetic.
inline Drop weigh_drop(const Position &from, int player, int column, int row) {
    const auto *own = reinterpret_cast<const std::uint32_t *>(from.line_value[player]);
    const auto *other = reinterpret_cast<const std::uint32_t *>(from.line_value[player ^ 1]);
    const std::int32_t cell = column * height + row;
    Drop drop{0, 0, false, cell_lines + cell_line_first[cell], cell_lines + cell_line_first[cell + 1]};
    std::uint32_t values_seen = 0;
    for (const std::int32_t *line = drop.lines; line != drop.lines_end; ++line) {
        const std::uint32_t value = own[*line];
        drop.gain += value;
        drop.loss += other[*line];
        values_seen |= value;
    }
    // 0 when num >= 32: nobody can win.
    drop.completes_line = ((values_seen << 1) & static_cast<std::uint32_t>(full_line_value)) != 0;
    return drop;
}

// The winner and the scores of `to` after the drop on `from`.
inline void apply_scores(const Position &from, Position &to, int player, const Drop &drop) {
    to.winner = drop.completes_line && from.winner == ZEL_NONE ? static_cast<std::int16_t>(player) : from.winner;
    to.score[player] = static_cast<std::int32_t>(static_cast<std::uint32_t>(from.score[player]) + drop.gain);
    to.score[player ^ 1] = static_cast<std::int32_t>(static_cast<std::uint32_t>(from.score[player ^ 1]) - drop.loss);
}

// The line values of `to` after the drop on `from` (the same position, or
// one that `to` is a copy of): each line through the cell doubles for the
// player (a blocked line stays 0) and is blocked for the opponent.
inline void apply_lines(const Position &from, Position &to, int player, const Drop &drop) {
    const auto *own_before = reinterpret_cast<const std::uint32_t *>(from.line_value[player]);
    auto *own = reinterpret_cast<std::uint32_t *>(to.line_value[player]);
    auto *other = reinterpret_cast<std::uint32_t *>(to.line_value[player ^ 1]);
    for (const std::int32_t *line = drop.lines; line != drop.lines_end; ++line) {
        own[*line] = own_before[*line] << 1;
        other[*line] = 0;
    }
}

// The arrays of `to`: those of `from` with the piece dropped at (column, row).
inline void copy_with_drop(const Position &from, Position &to, int player, int column, int row, const Drop &drop) {
    std::memcpy(to.line_value[0], from.line_value[0], position_copy_bytes);
    to.board[column][row] = static_cast<char>(player);
    apply_lines(from, to, player, drop);
}

// The scores, winner and piece count of `from`, into `to`.
inline void copy_scalars(const Position &from, Position &to) {
    to.score[0] = from.score[0];
    to.score[1] = from.score[1];
    to.winner = from.winner;
    to.num_pieces = from.num_pieces;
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

// push_position followed by place_piece, for the search. Most children are
// never expanded: those at the depth limit, those that complete a line, and
// full columns. For them only the scalars are written, which is all that the
// search reads of them; their arrays are deferred (see Position) and written
// by complete_deferred when something else can see them. A child that will
// be expanded is copied and scored in full.
//
// This keeps every deferred entry completable from the arrays of the entry
// below it: those arrays are only rewritten by pushing an expanded child,
// and an expanded child always pushes into the next entry (its first column)
// before anything reads it, which replaces that deferred entry.
inline int push_and_place(int player, int column, bool at_depth_limit) {
    const Position &source = *current;
    Position &target = next_entry();
    ++depth;
    current = &target;
    const int row = free_row(source.board[column]);
    target.deferred = true;
    target.deferred_player = static_cast<std::int8_t>(player);
    target.deferred_column = column;
    target.deferred_row = row;
    if (row < 0) {  // a plain copy
        copy_scalars(source, target);
        return -1;
    }
    const Drop drop = weigh_drop(source, player, column, row);
    apply_scores(source, target, player, drop);
    target.num_pieces = source.num_pieces + 1;
    if (at_depth_limit || target.winner == player) return row;

    target.deferred = false;
    copy_with_drop(source, target, player, column, row, drop);
    return row;
}

}  // namespace zel
