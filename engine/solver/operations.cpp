// The solver's public operations: the game in progress read into a
// bitboard position, solved, and the values given on the engine's scale.
#include "../zel_internal.h"
#include "book.h"
#include "move_order.h"
#include "search.h"
#include "table.h"

namespace zel {

void release_solver_table() { solver::release_book(); }  // and the table with it

}  // namespace zel

namespace zel::solver {
namespace {

std::int64_t last_nodes;

enum class Board { REFUSED, SIXTY_FOUR_BITS, ONE_HUNDRED_TWENTY_EIGHT_BITS };
static_assert(MAX_BOARD_BITS == ZEL_SOLVER_MAX_BOARD_BITS, "zel.h tells callers the solver's own limit");

Board board_kind() {
    const std::int64_t bits = size_product(width, size_sum(height, 1));
    if (bits <= 64) return Board::SIXTY_FOUR_BITS;
    if (bits <= MAX_BOARD_BITS) return Board::ONE_HUNDRED_TWENTY_EIGHT_BITS;
    return Board::REFUSED;
}

bool column_full(int column) { return current->board[column][height - 1] != ZEL_NONE; }

// A solve is refused on a board too large for 128 bits and on a game where a
// line is already completed, which has nothing left to solve.
bool refused() { return board_kind() == Board::REFUSED || current->winner != ZEL_NONE; }

// The search's value for the side to move, on the engine's scale: a line
// completed by the board's k-th piece is d = k - moves plies away.
int engine_value(int value, int moves, int cells) {
    if (value == 0) return 0;
    const int d = completing_piece(value, cells) - moves;
    return value > 0 ? ZEL_WIN_VALUE - d : -(ZEL_WIN_VALUE - d);
}

template <class P, class Word = typename P::WordType>
P read_game(int player) {
    set_shape<Word>(width, height, num);
    const Shape<Word> &s = shape<Word>;
    P position{0, 0, 0, 0, 0};
    for (int c = 0; c < width; ++c)
        for (int r = 0; r < height; ++r) {
            const char cell = current->board[c][r];
            if (cell == ZEL_NONE) break;  // pieces fill a column from the bottom
            const Word bit = s.column_bottom[c] << r;
            const Word mirror_bit = s.column_bottom[width - 1 - c] << r;
            position.mask |= bit;
            position.mirror_mask |= mirror_bit;
            if (cell == player) {
                position.mine |= bit;
                position.mirror_mine |= mirror_bit;
            }
            ++position.moves;
        }
    prepare_table(width, height, num, sizeof(Bucket<Word>));
    select_book(width, height, num);
    return position;
}

// The value from the book when it holds the position, else from a search
// that knows the value is `at_least`.
template <class P>
int book_or_solve(const P &position, int at_least = NO_BOUND_KNOWN) {
    const int known = book_value_of(position);
    return known != NOT_IN_BOOK ? known : solve(position, Goal::VALUE, at_least);
}

// A position in the book is worth exactly its value there, and no child is
// worth less to the opponent than the negation: the children's solves are
// spared the probes below it (a sixth of the nodes of every column of nine
// pieces, on 7 x 6 with the depth-9 book). A bound the table holds helps
// less than it costs in noise: it is not used.
template <class P>
int child_at_least(const P &position) {
    const int in_book = book_value_of(position);
    return in_book != NOT_IN_BOOK ? -in_book : NO_BOUND_KNOWN;
}

// Nobody can complete a line on this shape: every move draws.
bool no_lines() { return line_count == 0; }

template <class P, class Word = typename P::WordType>
int value_after(const P &position, int column, Word cell, int at_least) {
    const int cells = shape<Word>.cells;
    if (position.own_winning_cells() & cell) return ZEL_WIN_VALUE - 1;
    const P child = position.after(column, cell);
    if (child.moves == cells) return 0;
    const int value = -book_or_solve(child, at_least);
    return stopped ? ZEL_COLUMN_NOT_KNOWN : engine_value(value, position.moves, cells);
}

template <class P, class Word = typename P::WordType>
void solve_columns(int player, int *values) {
    const P position = read_game<P>(player);
    const int children_at_least = child_at_least(position);
    for (int i = 0; i < width; ++i) {
        const int column = column_order[i];
        const Word cell = position.column_move(column);
        if (!cell)
            values[column] = ZEL_COLUMN_FULL;
        else if (no_lines())
            values[column] = 0;
        else if (stopped && !(position.own_winning_cells() & cell))
            values[column] = ZEL_COLUMN_NOT_KNOWN;
        else
            values[column] = value_after(position, column, cell, children_at_least);
    }
}

template <class P, class Word = typename P::WordType>
int solve_position(int player) {
    const P position = read_game<P>(player);
    const int cells = shape<Word>.cells;
    if (position.moves == cells || no_lines()) return 0;
    const int value = book_or_solve(position);
    return stopped ? ZEL_COLUMN_NOT_KNOWN : engine_value(value, position.moves, cells);
}

// 1, 0 or -1: a win, a draw or a loss for the side to move.
template <class P, class Word = typename P::WordType>
int solve_outcome(int player) {
    const P position = read_game<P>(player);
    if (position.moves == shape<Word>.cells || no_lines()) return 0;
    const int known = book_value_of(position);
    const int value = known != NOT_IN_BOOK ? known : solve(position, Goal::OUTCOME);
    return (value > 0) - (value < 0);
}

// Runs `operation` with the position that fits the board: the usual board
// with its shape fixed, others by word type and winning length.
template <template <class> class Operation, class... Arguments>
auto dispatch(Arguments... arguments) {
    if (width == 7 && height == 6 && num == 4) return Operation<Position<std::uint64_t, 4, 7, 6>>::run(arguments...);
    const bool small = board_kind() == Board::SIXTY_FOUR_BITS;
    if (num == 4)
        return small ? Operation<Position<std::uint64_t, 4>>::run(arguments...)
                     : Operation<Position<Word128, 4>>::run(arguments...);
    return small ? Operation<Position<std::uint64_t, 0>>::run(arguments...)
                 : Operation<Position<Word128, 0>>::run(arguments...);
}

template <class P>
struct ColumnsOperation {
    static int run(int player, int *values) {
        solve_columns<P>(player, values);
        return 0;
    }
};

template <class P>
struct PositionOperation {
    static int run(int player) { return solve_position<P>(player); }
};

template <class P>
struct OutcomeOperation {
    static int run(int player) { return solve_outcome<P>(player); }
};

// The state of the engine during a solve: a search in progress, so that
// the poll callback may stop it and nothing else may start.
void begin_solve() {
    move_in_progress = true;
    stopped = false;
    nodes = 0;
    start_poll_clock();
}

void end_solve() {
    move_in_progress = false;
    last_nodes = nodes;
}

void check_preconditions() {
    ZEL_ASSERT(game_in_progress);
    ZEL_ASSERT(!move_in_progress);
}

}  // namespace
}  // namespace zel::solver

using namespace zel;

int zel_solve_columns(int player, int *values) {
    stop_requested = false;
    solver::check_preconditions();
    if (solver::refused()) {
        for (int c = 0; c < width; ++c) values[c] = solver::column_full(c) ? ZEL_COLUMN_FULL : ZEL_COLUMN_NOT_KNOWN;
        return 0;
    }
    solver::begin_solve();
    solver::dispatch<solver::ColumnsOperation>(player & 1, values);
    solver::end_solve();
    return solver::stopped ? 0 : 1;
}

namespace {

// One result of the position (its value or its outcome) from `Operation`,
// `unknown` when the solver refuses the board or is stopped; whether found.
template <template <class> class Operation>
int solve_one(int player, int *result, int unknown) {
    stop_requested = false;
    solver::check_preconditions();
    if (solver::refused()) {
        *result = unknown;
        return 0;
    }
    solver::begin_solve();
    *result = solver::dispatch<Operation>(player & 1);
    solver::end_solve();
    if (solver::stopped) *result = unknown;
    return solver::stopped ? 0 : 1;
}

}  // namespace

int zel_solve_position(int player, int *value) {
    return solve_one<solver::PositionOperation>(player, value, ZEL_COLUMN_NOT_KNOWN);
}

int zel_solve_outcome(int player, int *outcome) { return solve_one<solver::OutcomeOperation>(player, outcome, 0); }

void zel_set_solver_threads(int threads) {
    ZEL_ASSERT(!move_in_progress);
    // clang-format off
    ZEL_ASSERT(threads>=1);
    // clang-format on
    // A build without threads solves on the calling thread alone.
    solver::solver_threads = ZEL_SOLVER_THREADS ? threads : 1;
}

void zel_set_solver_memory(int megabytes) {
    ZEL_ASSERT(!move_in_progress);
    // The condition as written is the assertion message.
    // clang-format off
    ZEL_ASSERT(megabytes>=1);
    // clang-format on
    solver::table_megabytes = megabytes;
}

long long zel_solver_nodes(void) { return solver::last_nodes; }
