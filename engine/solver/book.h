// The opening book in the engine: exact values of the positions with the
// fewest pieces, loaded from a file (book_format.h) and met by the solver
// before any search: a solve of a position in the book is answered from
// it, and the search takes the book's values as exact bounds where it
// reaches a position in the book.
#pragma once

#include "book_format.h"
#include "position.h"
#include "table.h"

namespace zel::solver {

// The book's depth when it is of the shape of the solve in progress, -1
// when there is none (select_book sets it for each solve): positions with
// more pieces are never looked up.
extern int book_depth;

// For a solve on this shape.
void select_book(int width, int height, int num);
void release_book();

constexpr int NOT_IN_BOOK = -(1 << 20);
// The value of the position of that key, on the search's scale, or NOT_IN_BOOK.
int book_value(book::Key key);

// The position's key in the book's own layout: the search's bitboards hold
// the side to move's pieces and the pieces column by column as the book's
// key does, so the key is the pieces of the side to move plus every piece
// plus a 1 above each column.
template <class P>
int book_value_of(const P &position) {
    if (position.moves > book_depth) return NOT_IN_BOOK;
    using Word = typename P::WordType;
    const Word own = position.mine + position.mask, mirrored = position.mirror_mine + position.mirror_mask;
    return book_value(static_cast<book::Key>(own < mirrored ? own : mirrored) +
                      static_cast<book::Key>(shape<Word>.bottom));
}

// What the search knows of a position: the book's value as both bounds
// when the book has it, else `known` (from the table).
template <class P>
Known book_bounds(const P &position, Known known) {
    const int value = book_value_of(position);
    return value == NOT_IN_BOOK ? known : Known{value, value, known.best_column};
}

}  // namespace zel::solver
