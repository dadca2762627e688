#include "search.h"

#include "../zel_internal.h"
#include "move_order.h"
#include "table.h"

namespace zel::solver {

std::int64_t nodes;

bool stopped;

namespace {

// The clock is read once per this many nodes; a node takes tens of
// nanoseconds, so a poll comes within a few microseconds of its time.
constexpr std::int64_t NODES_PER_CLOCK_READ = 256;

// Positions with this many empty cells or fewer are searched without the
// table: their searches are small, and a probe that misses the cache costs
// more than the search it saves (measured on 7 x 6).
constexpr int TABLE_HORIZON = 10;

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
// made sure of.
template <class Word, int Num>
int negamax(const Position<Word, Num> &position, int alpha, int beta) {
    if (++nodes % NODES_PER_CLOCK_READ == 0) poll();
    if (stopped) return 0;

    // The entry is on its way from memory while the moves are worked out.
    const Word key = position.key();
    const bool use_table = shape<Word>.cells - position.moves > TABLE_HORIZON;
    if (use_table) prefetch(key);

    const int cells = shape<Word>.cells;
    const int moves = position.moves;
    const Word candidates = position.non_losing_moves();
    if (!candidates) return -(cells - moves - 1);  // the opponent's next piece completes a line
    // With two pieces left and a move that loses at once ruled out, nobody
    // completes a line any more.
    if (moves >= cells - 2) return 0;

    // No line is completed by the opponent's next piece, nor by this one.
    const int lowest = -(cells - moves - 3);
    const int highest = cells - moves - 2;
    if (alpha < lowest) {
        alpha = lowest;
        if (alpha >= beta) return alpha;
    }
    if (beta > highest) {
        beta = highest;
        if (alpha >= beta) return beta;
    }

    MoveOrder<Word> order;
    order_moves(position, candidates, order);
    const Known known = use_table ? probe(key) : NOTHING_KNOWN;
    if (beta > known.upper) {
        beta = known.upper;
        if (alpha >= beta) return beta;
    }
    if (alpha < known.lower) {
        alpha = known.lower;
        if (alpha >= beta) return alpha;
    }
    order.bring_first(known.best_column);

    // The children's entries are fetched together, while the first child
    // is searched.
    Position<Word, Num> children[MAX_COLUMNS];
    for (int i = 0; i < order.count; ++i) {
        children[i] = position.after(order.moves[i].column, order.moves[i].cell);
        prefetch(children[i].key());
    }
    // A child that the table already knows to refute this position ends
    // the search before any child is searched.
    if (use_table && cells - moves - 1 > TABLE_HORIZON)
        for (int i = 0; i < order.count; ++i) {
            const int value = -probe(children[i].key()).upper;
            if (value >= beta) {
                store_lower(key, cells - moves, value, order.moves[i].column);
                return value;
            }
        }
    for (int i = 0; i < order.count; ++i) {
        const int value = -negamax(children[i], -beta, -alpha);
        if (stopped) return 0;  // nothing found after a stop goes into the table
        if (value >= beta) {
            if (use_table) store_lower(key, cells - moves, value, order.moves[i].column);
            return value;
        }
        if (value > alpha) alpha = value;
    }
    if (use_table) store_upper(key, cells - moves, alpha);
    return alpha;
}

}  // namespace

template <class Word, int Num>
int solve(const Position<Word, Num> &position) {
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
    while (lowest < highest) {
        while (!can_be(lowest)) ++lowest;
        while (!can_be(highest)) --highest;
        if (lowest >= highest) break;
        // Halving, except that a probe on one side of 0 goes at least half
        // way out to that side's end of the interval: the first probes ask
        // whether the game is lost or won soon, which is quick to answer
        // (fewer nodes, measured).
        int probe_value = lowest + (highest - lowest) / 2;
        if (probe_value <= 0 && lowest / 2 < probe_value)
            probe_value = lowest / 2;
        else if (probe_value >= 0 && highest / 2 > probe_value)
            probe_value = highest / 2;
        // Is the value above probe_value?
        const int value = negamax(position, probe_value, probe_value + 1);
        if (stopped) return 0;
        if (value <= probe_value)
            highest = value;
        else
            lowest = value;
    }
    return lowest;
}

template int solve(const Position<std::uint64_t, 4> &);
template int solve(const Position<std::uint64_t, 0> &);
template int solve(const Position<Word128, 4> &);
template int solve(const Position<Word128, 0> &);

}  // namespace zel::solver
