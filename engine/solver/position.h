// A position for the exact search: one bitboard for the side to move and
// one for every piece, a column of height + 1 bits per column, bottom row at
// the column's lowest bit. The spare bit on top of each column is never set:
// a run of pieces that would wrap from one column into the next crosses it,
// so shifting a bitboard never joins cells that are not neighbours.
//
// Boards of up to 64 bits use a 64-bit word, larger ones (up to 128) a
// 128-bit word. `Num` is the winning length when it is fixed at compile time
// (the usual 4, whose runs the compiler unrolls), or 0 for any length;
// `Width` and `Height` the shape when it is fixed too (the usual 7 x 6), or
// 0 for the shape of the solve.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

namespace zel::solver {

using Word128 = unsigned __int128;

constexpr int MAX_BOARD_BITS = 128;
constexpr int MAX_COLUMNS = 64;  // height >= 1 gives at most 128 / 2 columns

// Bits set, by adding neighbouring counts: the package's baseline processor
// has no population count instruction, and the library call costs more.
inline int popcount(std::uint64_t word) {
    word -= (word >> 1) & 0x5555555555555555ull;
    word = (word & 0x3333333333333333ull) + ((word >> 2) & 0x3333333333333333ull);
    word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((word * 0x0101010101010101ull) >> 56);
}
inline int popcount(Word128 word) {
    return popcount(static_cast<std::uint64_t>(word)) + popcount(static_cast<std::uint64_t>(word >> 64));
}

// The board's dimensions and the masks derived from them, one set per word
// type, filled before a solve.
template <class Word>
struct Shape {
    int width, height, num;
    int cells;    // width * height
    Word bottom;  // the bottom cell of every column
    Word board;   // every cell, no spare bit
    Word column_bottom[MAX_COLUMNS];
    Word column_cells[MAX_COLUMNS];  // every cell of the column
    // The rows of the height's parity: a column with an even number of
    // empty cells has its lowest empty cell in one of them.
    Word height_parity_rows;
    // Which directions can hold a line at all; the others are skipped, which
    // also keeps every shift below the word's width.
    bool vertical, horizontal;  // a diagonal needs room for both
};

template <class Word>
inline Shape<Word> shape;

template <class Word>
void set_shape(int width, int height, int num) {
    Shape<Word> &s = shape<Word>;
    s.width = width;
    s.height = height;
    s.num = num;
    s.cells = width * height;
    s.bottom = 0;
    s.board = 0;
    const Word column_cells = (Word{1} << height) - 1;
    for (int c = 0; c < width; ++c) {
        s.column_bottom[c] = Word{1} << (c * (height + 1));
        s.column_cells[c] = column_cells << (c * (height + 1));
        s.bottom |= s.column_bottom[c];
        s.board |= s.column_cells[c];
    }
    s.height_parity_rows = 0;
    for (int r = height % 2; r < height; r += 2) s.height_parity_rows |= s.bottom << r;
    s.vertical = num <= height;
    s.horizontal = num <= width;
}

template <class Word, int Num, int Width = 0, int Height = 0>
struct Position {
    using WordType = Word;

    Word mine;  // the pieces of the side to move
    Word mask;  // every piece
    // The same position with the columns in mirror order, for the key.
    Word mirror_mine, mirror_mask;
    int moves;  // pieces on the board

    // The most columns, hence moves, a node can have: the search's arrays
    // per node are this long, so that the usual board's frames stay small
    // enough for the stack of a deep search to stay in the first-level cache.
    static constexpr int MAX_MOVES = Width > 0 ? Width : MAX_COLUMNS;

    static int num() { return Num ? Num : shape<Word>.num; }
    // The shape, as constants where the template fixes it: the usual
    // board's line tests then shift by constants, which takes 12 % of the
    // search's instructions.
    static int height() {
        if constexpr (Height > 0) return Height;
        return shape<Word>.height;
    }
    static bool vertical() {
        if constexpr (Num > 0 && Height > 0) return Num <= Height;
        return shape<Word>.vertical;
    }
    static bool horizontal() {
        if constexpr (Num > 0 && Width > 0) return Num <= Width;
        return shape<Word>.horizontal;
    }
    static bool diagonal() { return vertical() && horizontal(); }

    Word playable() const { return (mask + shape<Word>.bottom) & shape<Word>.board; }

    // The empty cells that would complete a line of `stones`: for each
    // direction, a run of a pieces on one side and num - 1 - a on the other.
    static Word winning_cells(Word stones, Word mask) {
        const Shape<Word> &s = shape<Word>;
        Word cells = 0;
        if constexpr (Num == 4) {
            if (vertical()) cells = (stones << 1) & (stones << 2) & (stones << 3);
            if (horizontal()) cells |= four_in_line(stones, height() + 1);
            if (diagonal()) cells |= four_in_line(stones, height()) | four_in_line(stones, height() + 2);
        } else {
            const int n = num();
            if (vertical()) {  // only pieces below an empty cell
                Word run = ~Word{0};
                for (int a = 1; a < n; ++a) run &= stones << a;
                cells |= run;
            }
            const int shifts[3] = {height() + 1, height(), height() + 2};  // across, falling, rising
            for (int d = 0; d < 3; ++d) {
                if (d == 0 ? !horizontal() : !diagonal()) continue;
                const int shift = shifts[d];
                // after[b]: the b cells after the cell hold pieces.
                Word after[MAX_BOARD_BITS];
                after[0] = ~Word{0};
                for (int b = 1; b < n; ++b) after[b] = after[b - 1] & (stones >> (b * shift));
                Word before = ~Word{0};  // the a cells before it
                for (int a = 0; a < n; ++a) {
                    if (a > 0) before &= stones << (a * shift);
                    cells |= before & after[n - 1 - a];
                }
            }
        }
        return cells & s.board & ~mask;
    }

    // For four in a row along one direction: three of the four cells of a
    // line held, on either side of the cell.
    static Word four_in_line(Word stones, int shift) {
        const Word two_before = (stones << shift) & (stones << 2 * shift);
        const Word two_after = (stones >> shift) & (stones >> 2 * shift);
        return (two_before & ((stones << 3 * shift) | (stones >> shift))) |
               (two_after & ((stones >> 3 * shift) | (stones << shift)));
    }

    // Whether `stones` hold a whole line.
    static bool has_line(Word stones) {
        return (vertical() && has_run(stones, 1)) || (horizontal() && has_run(stones, height() + 1)) ||
               (diagonal() && (has_run(stones, height()) || has_run(stones, height() + 2)));
    }
    static bool has_run(Word stones, int shift) {
        if constexpr (Num == 4) {
            const Word pairs = stones & (stones >> shift);
            return (pairs & (pairs >> 2 * shift)) != 0;
        } else {
            Word run = stones;
            for (int a = 1; a < num(); ++a) run &= stones >> (a * shift);
            return run != 0;
        }
    }

    Word empty_cells() const { return shape<Word>.board & ~mask; }
    // Whether a line free of the other side's pieces is left, which the
    // side could still complete.
    bool own_line_open() const { return has_line(mine | empty_cells()); }
    bool opponent_line_open() const { return has_line((mine ^ mask) | empty_cells()); }

    // Bounds from answering in the same column. When every column has an
    // even number of empty cells, the side not to move can answer each move
    // on top of it, in the same column, to the end of the board: it then
    // ends with the empty cells in the rows of the height's parity, the
    // side to move with the others. A column with an odd number has one
    // cell more, its lowest: the answering side pairs those columns two by
    // two and answers a move into the lowest cell of one with the lowest
    // of the other, after which both are even. The side to move then holds
    // at most its share and all of those lowest cells; when that holds no
    // line, it never completes one.
    static constexpr int NO_BOUND = -(1 << 20);
    static constexpr int NO_UPPER_BOUND = 1 << 20;

    // The columns with an odd number of empty cells, by their lowest one.
    Word odd_columns_lowest() const { return playable() & ~shape<Word>.height_parity_rows; }

    // An upper bound for the side to move when the number of empty cells is
    // even (so is that of the odd columns): 0 when it cannot complete a
    // line, -1 when the answering side's share (without the lowest cells of
    // the odd columns) holds one besides, which it completes at the latest
    // with the board's last piece. `loss_wanted`: whether -1 is worth
    // telling from 0, which costs a second line test. NO_UPPER_BOUND
    // otherwise.
    int follower_bound(bool loss_wanted) const {
        const Shape<Word> &s = shape<Word>;
        const Word odd = odd_columns_lowest();
        const Word empty = empty_cells();
        const Word share = mine | (empty & s.height_parity_rows);
        if (paired_share_holds_line(share, odd)) return NO_UPPER_BOUND;
        if (!loss_wanted) return 0;
        return has_line((mine ^ mask) | (empty & ~s.height_parity_rows & ~odd)) ? -1 : 0;
    }

    // A lower bound for the side to move when the number of empty cells is
    // odd: after any of its moves that does not lose at once (`candidates`),
    // the opponent is to move with an even number (a move into an even
    // column makes it odd, one into an odd column makes it even), and this
    // side answers as above. The most of the negated follower_bound()s of
    // those positions, from the first at least `beta` on: at least 0 when
    // the opponent then cannot complete a line, 1 when this side's share
    // holds one. NO_BOUND when no move gives one.
    int follow_up_bound(Word candidates, int beta) const {
        int best = NO_BOUND;
        for (Word moves = candidates; moves; moves &= moves - 1) {
            const int upper = after_without_key(moves & (~moves + 1)).follower_bound(beta > 0);
            if (upper == NO_UPPER_BOUND) continue;
            if (-upper >= beta) return -upper;
            best = std::max(best, -upper);
        }
        return best;
    }

    // Bounds from answering in the same column where the answering side's
    // threats close columns. Answering on top, the answering side gets the
    // cells between those of the side to move: in an even column those
    // outside the rows of the height's parity, in an odd column left
    // unpaired those in them. When one of those cells is a threat (it would
    // complete a line of the answering side), the side to move never plays
    // right under it while it has another move, and once every other column
    // is full it must: the column is closed. The odd columns not closed are
    // paired as before, which takes an even number of them (with an odd
    // number, one odd closed column is paired as an ordinary one instead,
    // each tried). The side to move then loses unless it completes a line
    // first, which it cannot when its share holds none: its pieces, its
    // cells outside the closed columns as before, and in each closed column
    // its cells under the lowest threat. The loss comes at the latest with
    // the board full but the cells above a threat.

    // The cells of the odd columns, at and above each one's lowest (and
    // the spare bits of the others): the spare bits above the columns less
    // those lowest cells, column by column.
    Word odd_columns() const { return (shape<Word>.bottom << shape<Word>.height) - odd_columns_lowest(); }

    // The empty cells the answering side gets in the columns it may close:
    // the rows of the height's parity in the odd columns, the others in the
    // even.
    Word answering_cells(Word odd_columns) const {
        const Word parity_rows = shape<Word>.height_parity_rows;
        return (parity_rows & odd_columns) | (~parity_rows & ~odd_columns & empty_cells());
    }

    // An upper bound for the side to move from the opponent's threats
    // (`opponent_threats`: its winning cells): -1 less the fewest cells
    // above a closing threat, or NO_UPPER_BOUND. Cheap when no threat can
    // close a column, the usual case.
    [[gnu::always_inline]] int closed_columns_bound(Word opponent_threats) const {
        const Word odd = odd_columns();
        const Word threats = opponent_threats & answering_cells(odd);
        // With an odd number of empty cells, so of odd columns, one of those
        // must close, or the others cannot all be paired.
        if (!threats || ((shape<Word>.cells - moves) % 2 && !(threats & odd))) return NO_UPPER_BOUND;
        return closed_columns_bound_of(threats, answering_cells(odd));
    }

    // The same from the threats among the answering side's cells
    // (`answering`).
    int closed_columns_bound_of(Word threats, Word answering) const {
        const Shape<Word> &s = shape<Word>;
        const Word empty = empty_cells();
        const Word odd = odd_columns_lowest();
        Word closed_lowest = 0, closed_cells = 0, all_under = 0;  // of the closed odd columns, of all
        // Column by column from the first: a column's lowest threat is then
        // the lowest threat left.
        for (Word rest = threats; rest;) {
            const Word threat = rest & (~rest + 1);
            const Word column = column_mask(column_of(threat));
            rest &= ~column;
            closed_lowest |= odd & column;
            closed_cells |= column;
            all_under |= (threat - 1) & column & empty & ~answering;
        }
        const Word others = odd & ~closed_lowest;
        const Word share = mine | (empty & s.height_parity_rows & ~closed_cells) | all_under;
        if (popcount(others) % 2 == 0)
            return paired_share_holds_line(share, others) ? NO_UPPER_BOUND : -1 - fewest_cells_above(threats);
        return bound_with_one_opened(threats, closed_lowest, share, others, answering);
    }

    // With an odd number of odd columns left to pair, one odd closed
    // column paired as an ordinary one instead (each tried), while another
    // column stays closed: the best bound, or NO_UPPER_BOUND.
    int bound_with_one_opened(Word threats, Word closed_lowest, Word share, Word others, Word answering) const {
        const Word empty = empty_cells();
        int best = NO_UPPER_BOUND;
        for (Word opening = closed_lowest; opening; opening &= opening - 1) {
            const Word lowest = opening & (~opening + 1);
            const Word column = column_mask(column_of(lowest));
            if (!(threats & ~column)) continue;  // no other column closed
            const Word opened =
                (share & ~(column & empty & ~answering)) | (empty & shape<Word>.height_parity_rows & column);
            if (!paired_share_holds_line(opened, others | lowest))
                best = std::min(best, -1 - fewest_cells_above(threats & ~column));
        }
        return best;
    }

    // The fewest cells above a column's lowest threat, over the columns of
    // `threats` (some).
    static int fewest_cells_above(Word threats) {
        int fewest = height();
        // Column by column from the first: a column's lowest threat is then
        // the lowest threat left.
        for (Word rest = threats; rest;) {
            const int index = lowest_bit(rest);
            rest &= ~column_mask(index / (height() + 1));
            fewest = std::min(fewest, height() - 1 - index % (height() + 1));
        }
        return fewest;
    }

    // Whether the side to move's `share` holds a line with the lowest cells
    // of the paired odd columns `paired` (an even number of them): of two,
    // it has one, either.
    static bool paired_share_holds_line(Word share, Word paired) {
        if (!has_line(share | paired)) return false;
        const Word first = paired & (~paired + 1), second = paired ^ first;
        if (!second || (second & (second - 1))) return true;
        return has_line(share | first) || has_line(share | second);
    }

    // The position after `move` without its mirror image (so without its
    // key), for the bounds alone.
    Position after_without_key(Word move) const { return Position{mine ^ mask, mask | move, 0, 0, moves + 1}; }

    Word own_winning_cells() const { return winning_cells(mine, mask); }
    Word opponent_winning_cells() const { return winning_cells(mine ^ mask, mask); }

    bool can_win_at_once() const { return (own_winning_cells() & playable()) != 0; }

    // The moves after which the opponent cannot complete a line at once:
    // none when the opponent has two cells to complete one, only the block
    // when it has one, and never the cell under one of its cells. Takes the
    // opponent's winning cells, `opponent_winning_cells()`.
    Word non_losing_moves(Word opponent_threats) const {
        Word moves = playable();
        const Word forced = moves & opponent_threats;
        if (forced) {
            if (forced & (forced - 1)) return 0;
            moves = forced;
        }
        return moves & ~(opponent_threats >> 1);
    }

    // The cells that would complete a line of the side to move after
    // `move`: in the position after it, the opponent's winning cells.
    Word winning_cells_after(Word move) const { return winning_cells(mine | move, mask | move); }

    // The position after the side to move drops into `column`, the cell
    // being `move`; the other side is then to move.
    Position after(int column, Word move) const {
        const Shape<Word> &s = shape<Word>;
        Position next;
        next.mine = mine ^ mask;
        next.mask = mask | move;
        next.mirror_mine = mirror_mine ^ mirror_mask;
        next.mirror_mask = mirror_mask | (mirror_mask + s.column_bottom[s.width - 1 - column]);
        next.moves = moves + 1;
        return next;
    }

    // A key that tells every position apart: in each column, the pieces of
    // the side to move below a single 1 just above the column's top piece,
    // less one per column (the sum of bottom bits, the same for all). A
    // position and its mirror image share the smaller of their two keys.
    Word key() const { return key_is_mirrored() ? mirror_mine + mirror_mask : mine + mask; }
    // Whether the key is the mirror image's: a column kept with the key is
    // then the mirror image's column.
    bool key_is_mirrored() const { return mirror_mine + mirror_mask < mine + mask; }

    // The column of a single cell, from its bit's index.
    static int column_of(Word cell) { return lowest_bit(cell) / (height() + 1); }
    static int lowest_bit(Word word) {
        if constexpr (sizeof(Word) > 8) {
            const auto low = static_cast<std::uint64_t>(word);
            return low ? std::countr_zero(low) : 64 + std::countr_zero(static_cast<std::uint64_t>(word >> 64));
        } else {
            return std::countr_zero(word);
        }
    }

    Word column_move(int column) const { return playable() & column_mask(column); }
    static Word column_mask(int column) { return shape<Word>.column_cells[column]; }
};

}  // namespace zel::solver
