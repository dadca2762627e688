#include "search.h"

#include "../zel_internal.h"
#include "book.h"
#include "move_order.h"
#include "table.h"

namespace zel::solver {

std::int64_t nodes;

bool stopped;

namespace {

// The clock is read once per this many nodes; a node takes tens of
// nanoseconds, so a poll comes within a few microseconds of its time.
constexpr std::int64_t NODES_PER_CLOCK_READ = 256;

// Which table keeps a position's bounds, by its empty cells: the main one
// for many, the near one (in the cache) for fewer, and none for the last
// few, whose searches cost less than a probe (measured on 7 x 6).
constexpr int MAIN_TABLE_FROM = 16;
constexpr int NEAR_TABLE_FROM = 6;

const Table *table_for(int empty_cells) {
    if (empty_cells >= MAIN_TABLE_FROM) return &table;
    if (empty_cells >= NEAR_TABLE_FROM) return &near_table;
    return nullptr;
}

// The search window, narrowed by bounds on the value. Each call says
// whether the window closed; the bound is then the value to return.
struct Window {
    int alpha, beta;
    bool at_most(int upper) {
        if (beta > upper) beta = upper;
        return alpha >= beta;
    }
    bool at_least(int lower) {
        if (alpha < lower) alpha = lower;
        return alpha >= beta;
    }
};

void poll() {
    if (!poll_callback) return;
    if (platform::clock_reached(next_poll_time)) {
        // As in the engine's search: the deadline moves by whole intervals.
        next_poll_time = poll_deadline_after(next_poll_time);
        poll_callback();
    }
    if (stop_requested) stopped = true;
}

// The value of `position` for the side to move when it lies in (alpha,
// beta); otherwise an upper bound at most alpha or a lower bound at least
// beta. The side to move cannot complete a line at once, which the caller
// made sure of. `opponent_threats`: the position's opponent_winning_cells(),
// which the caller mostly has already.
template <class P, class Word = typename P::WordType>
int negamax(const P &position, int alpha, int beta, Word opponent_threats) {
    if (++nodes % NODES_PER_CLOCK_READ == 0) poll();
    if (stopped) return 0;

    const int width = shape<Word>.width;
    const int empty_cells = shape<Word>.cells - position.moves;
    const Table *const own_table = table_for(empty_cells);
    // The node's entry and its children's are on their way while the moves
    // are worked out: a probe that waits for memory costs more than the
    // rest of a node. Where the children's are in main memory, they are also
    // read before any child is searched, for a refutation the table already
    // knows (in the cache, those reads cost more than they save; measured on
    // 7 x 6).
    const Table *const children_table = table_for(empty_cells - 1);
    const bool children_in_main_table = children_table == &table;
    const Word key = position.key();
    if (own_table) prefetch(*own_table, key);
    const Word candidates = position.non_losing_moves(opponent_threats);
    if (!candidates) return -(empty_cells - 1);  // the opponent's next piece completes a line
    const bool forced = !(candidates & (candidates - 1));
    Word child_keys[MAX_COLUMNS];  // by column, for the candidates
    if (children_in_main_table || (children_table && PREFETCH_WORKS))
        for (int column = 0; column < width; ++column)
            if (const Word cell = candidates & P::column_mask(column)) {
                child_keys[column] = position.after(column, cell).key();
                prefetch(*children_table, child_keys[column]);
            }
    // With two pieces left and a move that loses at once ruled out, nobody
    // completes a line any more.
    if (empty_cells <= 2) return 0;

    Window window{alpha, beta};
    // No line is completed by the opponent's next piece, nor by this one.
    if (window.at_least(-(empty_cells - 3))) return window.alpha;
    if (window.at_most(empty_cells - 2)) return window.beta;
    // A side without a line left open cannot win.
    if (window.beta > 0 && !position.own_line_open() && window.at_most(0)) return window.beta;
    if (window.alpha < 0 && !position.opponent_line_open() && window.at_least(0)) return window.alpha;
    // The bound from answering in the same column is 0 or 1.
    if (window.beta <= 1 && window.at_least(position.follow_up_bound(candidates))) return window.alpha;

    // A forced move is played without the table: its child keeps the
    // bounds that matter, and the probe and the store cost more than they
    // save (measured on 7 x 6).
    if (forced) {
        int column = 0;
        while (!(candidates & P::column_mask(column))) ++column;
        const P child = position.after(column, candidates);
        return -negamax(child, -window.beta, -window.alpha, child.opponent_winning_cells());
    }

    Known known = own_table ? probe(*own_table, key) : NOTHING_KNOWN;
    // The book's value is exact: both bounds (book.h).
    if (position.moves <= book_depth) known = book_bounds(position, known);
    if (window.at_most(known.upper)) return window.beta;
    if (window.at_least(known.lower)) return window.alpha;

    // The table keeps a column as seen from the key's side.
    const bool mirrored = position.key_is_mirrored();
    const auto as_keyed = [&](int column) { return column < 0 || !mirrored ? column : width - 1 - column; };
    MoveOrder<Word> order;
    order_moves(position, candidates, order);
    order.bring_first(as_keyed(known.best_column));
    const auto refuted_by = [&](int value, int column) {
        if (own_table) store_lower(*own_table, key, empty_cells, value, as_keyed(column));
        return value;
    };

    // A child known to refute the position ends the search at once; one
    // known to be no better than alpha is not searched.
    bool known_no_better[MAX_COLUMNS] = {};
    if (children_in_main_table)
        for (int i = 0; i < order.count; ++i) {
            const Known child = probe(table, child_keys[order.moves[i].column]);
            if (-child.upper >= window.beta) return refuted_by(-child.upper, order.moves[i].column);
            known_no_better[i] = -child.lower <= window.alpha;
        }
    for (int i = 0; i < order.count; ++i) {
        if (known_no_better[i]) continue;
        const P child = position.after(order.moves[i].column, order.moves[i].cell);
        const int value = -negamax(child, -window.beta, -window.alpha, order.moves[i].threat_cells);
        if (stopped) return 0;  // nothing found after a stop goes into the table
        if (value >= window.beta) return refuted_by(value, order.moves[i].column);
        window.at_least(value);
    }
    if (own_table) store_upper(*own_table, key, empty_cells, window.alpha);
    return window.alpha;
}

}  // namespace

template <class P>
int solve(const P &position) {
    using Word = typename P::WordType;
    const int cells = shape<Word>.cells;
    const int moves = position.moves;
    if (position.can_win_at_once()) return cells - moves;
    // The value lies between a loss to the opponent's next piece and a win
    // with this side's second piece from now. Null windows narrow the
    // interval.
    int lowest = -(cells - moves - 1), highest = cells - moves - 2;
    if (highest < lowest) highest = lowest;
    // Only some values can be the position's: a win of the side to move
    // comes with one of its own pieces, a loss with one of the opponent's,
    // so every other value on each side of 0 is out. The interval's ends
    // move onto values that can be, which spares the probes between them.
    const auto can_be = [&](int value) {
        if (value == 0) return true;
        const int k = completing_piece(value, cells);
        return (k - moves) % 2 == (value > 0 ? 1 : 0);
    };
    bool first = true;
    while (lowest < highest) {
        while (!can_be(lowest)) ++lowest;
        while (!can_be(highest)) --highest;
        if (lowest >= highest) break;
        // The first probe asks who wins. Then halving, except that a probe
        // on one side of 0 goes at least half way out to that side's end
        // of the interval: it asks whether the game is lost or won soon,
        // which is quick to answer (fewer nodes, measured).
        int probe_value = lowest + (highest - lowest) / 2;
        if (first && lowest < 0 && highest > 0)
            probe_value = 0;
        else if (probe_value <= 0 && lowest / 2 < probe_value)
            probe_value = lowest / 2;
        else if (probe_value >= 0 && highest / 2 > probe_value)
            probe_value = highest / 2;
        first = false;
        // Is the value above probe_value?
        const int value = negamax(position, probe_value, probe_value + 1, position.opponent_winning_cells());
        if (stopped) return 0;
        if (value <= probe_value)
            highest = value;
        else
            lowest = value;
    }
    return lowest;
}

template int solve(const Position<std::uint64_t, 4, 7, 6> &);
template int solve(const Position<std::uint64_t, 4> &);
template int solve(const Position<std::uint64_t, 0> &);
template int solve(const Position<Word128, 4> &);
template int solve(const Position<Word128, 0> &);

}  // namespace zel::solver
