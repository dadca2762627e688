// The order in which the search tries moves: the one that refuted the
// position before, then those that make the most new threats (cells that
// would complete a line) and, among equals, the columns nearest the centre.
#pragma once

#include "../zel_internal.h"
#include "position.h"

namespace zel::solver {

template <class Word, int MaxMoves>
struct MoveOrder {
    struct Move {
        Word cell;
        int column;
        int threats;
        Word threat_cells;  // the cells of those threats, for the child
    };
    Move moves[MaxMoves];
    int count = 0;

    // Added in centre order; an insertion sort that keeps equals in the
    // order they came.
    void add(Word cell, int column, Word threat_cells) {
        const int threats = popcount(threat_cells);
        int i = count++;
        for (; i > 0 && moves[i - 1].threats < threats; --i) moves[i] = moves[i - 1];
        moves[i] = Move{cell, column, threats, threat_cells};
    }

    // Moves the move in `column`, if it is one (-1: none), to the front.
    void bring_first(int column) {
        if (column < 0) return;
        int i = 0;
        while (i < count && moves[i].column != column) ++i;
        if (i == count) return;
        const Move first = moves[i];
        for (; i > 0; --i) moves[i] = moves[i - 1];
        moves[0] = first;
    }
};

// The moves of `candidates` (cells of a position), ordered.
template <class P, class Word = typename P::WordType>
[[gnu::always_inline]] inline void order_moves(const P &position, Word candidates,
                                               MoveOrder<Word, P::MAX_MOVES> &order) {
    const int width = shape<Word>.width;
    for (int i = 0; i < width; ++i) {
        const int column = column_order[i];  // the engine's, from the centre outwards
        const Word cell = candidates & P::column_mask(column);
        if (cell) order.add(cell, column, position.winning_cells_after(cell));
    }
}

}  // namespace zel::solver
