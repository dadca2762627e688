#include "search.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>
#if ZEL_SOLVER_THREADS
#include <functional>
#include <system_error>
#include <thread>
#endif

#include "../zel_internal.h"
#include "book.h"
#include "move_order.h"
#include "table.h"

namespace zel::solver {

std::int64_t nodes;
std::int64_t searches_left;
bool stopped;
int solver_threads = 1;
std::int64_t helpers_after_nodes = 64 * NODES_PER_CLOCK_READ;

namespace {

// The root's probes, in the order one thread would ask them: null windows
// that narrow an interval on the value. A copy says which probe comes next
// and takes its result, so that the threads can go on from wherever the
// first to finish a probe left the sequence.
class RootProbes {
public:
    // `at_least`: a lower bound on the value known before, which spares the
    // probes below it.
    RootProbes(int cells, int moves, bool wins_at_once, Goal goal, int at_least);
    bool done() const { return stage_ == Stage::DONE; }
    int value() const { return value_; }
    // The next probe asks whether the value is above this (a window of it
    // and one more).
    int probe() const { return probe_; }
    void found(int value);

private:
    enum class Stage { QUICK_WIN, QUICK_LOSS, OUTCOME_WIN, OUTCOME_LOSS, NARROWING, DONE };
    void end(int value) {
        stage_ = Stage::DONE;
        value_ = value;
    }
    void after_quick_probes(int last_value);
    void next_narrowing();
    bool can_be(int value) const;
    // The root's first probes ask whether a line is completed by this
    // piece of the board or sooner, for either side.
    int soon() const;

    int cells_, moves_;
    Goal goal_;
    Stage stage_ = Stage::DONE;
    int lowest_ = 0, highest_ = 0;
    int probe_ = 0, value_ = 0;
    bool first_ = true;
    // Whether the last probe asked who wins and found a win: the least win
    // the search proved (its bound, moved onto a value the position can
    // have) is then often the value (on the empty board it is), which the
    // next probe asks first (see found()).
    bool win_found_ = false;
};

// What the threads of one solve share. `probe_number` counts the root's
// probes finished, or is STOPPED: a thread searches while it holds the
// number its probe started with, and leaves it at once (storing nothing)
// when another thread has finished that probe, or the solve is over.
struct Shared {
    static constexpr int STOPPED = -1;
    std::atomic<int> probe_number{0};
    std::atomic<int> finisher{-1};  // the thread whose value is kept
    int value = 0;
    // The probes still to ask after `probe_number` of them, under the lock.
    std::mutex root_lock;
    RootProbes root;
    // Starts the helpers, from the calling thread's search once it has run
    // long enough to be worth them (empty when there are none to start).
#if ZEL_SOLVER_THREADS
    std::function<void()> start_helpers;
#endif
    explicit Shared(const RootProbes &probes) : root(probes) {}
    void stop() { probe_number.store(STOPPED); }
};

// A thread's own state in a solve. Thread 0 is the calling one, the only
// one that polls; the others, helpers, search the same root with their
// move orders varied, and fill the shared table ahead of it.
struct Thread {
    Shared *shared;
    int id;
    std::int64_t nodes = 0;
    std::int64_t searches_left = 0;
    int probe_number = 0;  // of the probe it searches
    // Its own: the shared one for the calling thread, another for each
    // helper, or none when a helper has no memory for one (table.h).
    const Table *near_table = &solver::near_table;
    // The nodes of many empty cells on its way down from the root, with
    // their windows. Another thread may finish one of them first: its bound
    // then settles the window, and this thread leaves its search there
    // (abandon_to: the ancestor's index) rather than finish it too.
    struct Ancestor {
        Word128 key;
        int alpha, beta;
    };
    Ancestor ancestors[MAX_BOARD_BITS] = {};
    int ancestor_count = 0;
    int abandon_to = -1;

    // Whether the search is to end without a result: the solve is over, or
    // another thread finished this probe.
    bool stopping() const {
        return shared->probe_number.load(std::memory_order_relaxed) != probe_number || abandon_to >= 0;
    }
    bool solve_over() const { return shared->probe_number.load(std::memory_order_relaxed) == Shared::STOPPED; }
    // Keeps the value unless another thread's came first, and ends the solve.
    void finish(int value) {
        int none = -1;
        if (shared->finisher.compare_exchange_strong(none, id)) shared->value = value;
        shared->stop();
    }
};

// Which table keeps a position's bounds, by its empty cells: the main one
// for many, the near one (in the cache) for fewer, and none for the last
// few, whose searches cost less than a probe (measured on 7 x 6).
constexpr int MAIN_TABLE_FROM = 16;
constexpr int NEAR_TABLE_FROM = 6;

const Table *table_for(const Thread &self, int empty_cells) {
    if (empty_cells >= MAIN_TABLE_FROM) return &table;
    if (empty_cells >= NEAR_TABLE_FROM) return self.near_table;
    return nullptr;
}

// Only the main table is shared by the threads: each has its near table
// to itself, which it probes and stores into without the versions.
template <bool Shared, class Word>
Known probe_own(const Table *t, Word key) {
    if (!t) return NOTHING_KNOWN;
    return Shared && t == &table ? probe<true>(*t, key) : probe<false>(*t, key);
}
template <bool Shared, class Word>
void store_lower_own(const Table *t, Word key, int empty_cells, int lower, int best_column) {
    if (Shared && t == &table)
        store_lower<true>(*t, key, empty_cells, lower, best_column);
    else if (t)
        store_lower<false>(*t, key, empty_cells, lower, best_column);
}
template <bool Shared, class Word>
void store_upper_own(const Table *t, Word key, int empty_cells, int upper) {
    if (Shared && t == &table)
        store_upper<true>(*t, key, empty_cells, upper);
    else if (t)
        store_upper<false>(*t, key, empty_cells, upper);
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

// The calling thread alone runs the poll callback, helpers never touch the
// engine's state.
void poll(Thread &self) {
#if ZEL_SOLVER_THREADS
    if (self.nodes == helpers_after_nodes && self.shared->start_helpers) self.shared->start_helpers();
#endif
    if (!poll_callback) return;
    if (poll_due()) poll_callback();
    if (stop_requested) self.shared->stop();
}

// The positions some thread is searching, each in a slot by its key's
// hash: a thread that comes to a move whose position another thread is
// searching tries its other moves first and that one last, when the other
// thread has mostly put its bounds into the table. So the threads spread
// over the moves of a node instead of searching the same ones side by side.
// A slot holds one position; a clash only defers a move it need not have.
constexpr int SEARCHING_SLOTS = 1 << 15;
std::atomic<std::uint64_t> searching[SEARCHING_SLOTS];

// Only nodes with this many empty cells or more are marked and their moves
// deferred: below, a subtree is too small to be worth the shared writes.
constexpr int DEFER_FROM = 18;

std::uint64_t searching_tag(std::uint64_t hash) { return hash | 1; }
std::atomic<std::uint64_t> &searching_slot(std::uint64_t hash) { return searching[hash >> 49]; }

template <class Word>
bool searched_elsewhere(Word key) {
    const std::uint64_t hash = mix(key);
    return searching_slot(hash).load(std::memory_order_relaxed) == searching_tag(hash);
}

// Marks a position as being searched for as long as it lives.
class SearchingMark {
public:
    template <class Word>
    explicit SearchingMark(Word key) : hash_(mix(key)) {
        searching_slot(hash_).store(searching_tag(hash_), std::memory_order_relaxed);
    }
    ~SearchingMark() {
        std::uint64_t tag = searching_tag(hash_);
        searching_slot(hash_).compare_exchange_strong(tag, 0, std::memory_order_relaxed);
    }
    SearchingMark(const SearchingMark &) = delete;
    SearchingMark &operator=(const SearchingMark &) = delete;

private:
    std::uint64_t hash_;
};

// Every this many clock reads, a thread looks whether another has settled
// one of its ancestors.
constexpr std::int64_t ANCESTORS_CHECKED_EVERY = 4;

template <class Word>
void look_for_settled_ancestor(Thread &self) {
    for (int level = 0; level < self.ancestor_count && self.abandon_to < 0; ++level) {
        const Thread::Ancestor &ancestor = self.ancestors[level];
        const Known known = probe<true>(table, static_cast<Word>(ancestor.key));
        if (known.upper <= ancestor.alpha || known.lower >= ancestor.beta) self.abandon_to = level;
    }
}

// What a thread does once every clock read's nodes.
template <bool Shared, class Word>
void now_and_then(Thread &self) {
    if (self.id == 0) poll(self);
    if (Shared && self.nodes % (ANCESTORS_CHECKED_EVERY * NODES_PER_CLOCK_READ) == 0)
        look_for_settled_ancestor<Word>(self);
}

// A node of many empty cells that a thread searches with others: marked as
// being searched, and one of the thread's ancestors for as long as it
// lives.
class MarkedNode {
public:
    template <class Word>
    MarkedNode(Thread &self, Word key, int alpha, int beta) : self_(self), mark_(key), level_(self.ancestor_count) {
        self.ancestors[self.ancestor_count++] = Thread::Ancestor{key, alpha, beta};
    }
    ~MarkedNode() { --self_.ancestor_count; }
    MarkedNode(const MarkedNode &) = delete;
    MarkedNode &operator=(const MarkedNode &) = delete;
    // Whether the thread left the node's search because another thread
    // settled it (and not for a stop), which ends the leaving here.
    bool settled_elsewhere() {
        if (self_.abandon_to != level_) return false;
        self_.abandon_to = -1;
        ++self_.searches_left;
        return true;
    }

private:
    Thread &self_;
    SearchingMark mark_;
    int level_;
};

// Starts reading the entries of the candidates' positions into the cache,
// and keeps their keys, by column. The candidates are cells of different
// columns, one bit each.
template <class P, class Word>
[[gnu::always_inline]] inline void prefetch_children(const P &position, Word candidates, const Table &children_table,
                                                     Word child_keys[]) {
    for (Word rest = candidates; rest; rest &= rest - 1) {
        const Word cell = rest & (~rest + 1);
        const int column = P::column_of(cell);
        child_keys[column] = position.after(column, cell).key();
        prefetch(children_table, child_keys[column]);
    }
}

// What settles the window before any move is searched: the pieces left,
// the lines still open. Narrows `window` as it goes; the value to return
// once it closes.
template <class P>
[[gnu::always_inline]] inline std::optional<int> settled_unsearched(const P &position, int empty_cells,
                                                                    Window &window) {
    // No line is completed by the opponent's next piece, nor by this one.
    if (window.at_least(-(empty_cells - 3))) return window.alpha;
    if (window.at_most(empty_cells - 2)) return window.beta;
    // A side without a line left open cannot win.
    if (window.beta > 0 && !position.own_line_open() && window.at_most(0)) return window.beta;
    if (window.alpha < 0 && !position.opponent_line_open() && window.at_least(0)) return window.alpha;
    return std::nullopt;
}

// The bounds from answering in the same column (position.h), 0 or one
// either side of it: they settle only the windows around 0. Asked after the
// table, which settles more nodes for less.
template <class P, class Word>
[[gnu::always_inline]] inline std::optional<int> settled_by_follow_up(const P &position, Word candidates,
                                                                      int empty_cells, Window &window) {
    if (empty_cells % 2) {
        if (window.beta <= 1 && window.at_least(position.follow_up_bound(candidates, window.beta))) return window.alpha;
    } else {
        if (window.alpha >= -1 && window.at_most(position.follower_bound(window.alpha < 0))) return window.beta;
    }
    return std::nullopt;
}

// The bounds from the threats that close columns (position.h): an upper
// bound from -1 down to minus a column's height at an odd number of empty
// cells, and at either number a lower bound from 1 up to the height after
// any move, whose threats (`order`) may close a column where the opponent
// is then to move; asked only where the window reaches them. (The upper
// bound at an even number saves too few nodes there to pay for itself: 1 %
// for 2 % more instructions, measured on 7 x 6.)
template <class P, class Word>
[[gnu::always_inline]] inline std::optional<int> settled_by_closed_columns(const P &position, int empty_cells,
                                                                           Window &window, Word opponent_threats,
                                                                           const MoveOrder<Word, P::MAX_MOVES> &order) {
    const int height = P::height();
    if (empty_cells % 2 && window.alpha >= -height && window.at_most(position.closed_columns_bound(opponent_threats)))
        return window.beta;
    if (window.beta > height) return std::nullopt;
    int best = P::NO_BOUND;
    for (int i = 0; i < order.count && best < window.beta; ++i) {
        const int upper =
            position.after_without_key(order.moves[i].cell).closed_columns_bound(order.moves[i].threat_cells);
        if (upper != P::NO_UPPER_BOUND) best = std::max(best, -upper);
    }
    if (window.at_least(best)) return window.alpha;
    return std::nullopt;
}

// What the main table knows of a node's children before any is searched.
template <int MaxMoves>
struct ChildrenKnown {
    int refuting = -1;  // the index of a move known to refute the node, if any
    int refuting_value = 0;
    bool no_better[MaxMoves] = {};  // by index: known to give at most alpha
    int best = NO_LOWER_BOUND;      // the most those moves give
};

template <bool Shared, class Word, int MaxMoves>
ChildrenKnown<MaxMoves> read_children(const MoveOrder<Word, MaxMoves> &order, const Word child_keys[],
                                      const Window &window) {
    ChildrenKnown<MaxMoves> known;
    for (int i = 0; i < order.count; ++i) {
        const Known child = probe<Shared>(table, child_keys[order.moves[i].column]);
        if (-child.upper >= window.beta) {
            known.refuting = i;
            known.refuting_value = -child.upper;
            return known;
        }
        known.no_better[i] = -child.lower <= window.alpha;
        if (known.no_better[i]) known.best = std::max(known.best, -child.lower);
    }
    return known;
}

template <bool Shared, class P, class Word = typename P::WordType>
int negamax(Thread &self, const P &position, int alpha, int beta, Word opponent_threats);

// What searching a node's moves found: the index of the move that refutes
// it and its value, or (refuting -1) the most any move can give. A node
// that fails low returns and stores that rather than alpha, a tighter bound
// for the later windows on the same position.
struct MovesSearched {
    int refuting = -1;
    int value;
};

// Searches the moves in their order, but those known to give no more than
// alpha. With threads (`defer`), a move another thread is searching waits
// for the end (except the first, which all of them search: most nodes end
// with it).
template <bool Shared, class P, class Word>
[[gnu::always_inline]] inline MovesSearched search_moves(Thread &self, const P &position,
                                                         const MoveOrder<Word, P::MAX_MOVES> &order,
                                                         const ChildrenKnown<P::MAX_MOVES> &known,
                                                         const Word child_keys[], Window window, bool defer) {
    MovesSearched searched{-1, known.best};
    int deferred[P::MAX_MOVES], deferred_count = 0;  // searched after the others, in order
    for (int k = 0; k < order.count + deferred_count; ++k) {
        const bool late = k >= order.count;
        const int i = late ? deferred[k - order.count] : k;
        if (!late) {
            if (known.no_better[i]) continue;
            if (defer && i > 0 && searched_elsewhere(child_keys[order.moves[i].column])) {
                deferred[deferred_count++] = i;
                continue;
            }
        }
        const P child = position.after(order.moves[i].column, order.moves[i].cell);
        const int value = -negamax<Shared>(self, child, -window.beta, -window.alpha, order.moves[i].threat_cells);
        if (self.stopping()) return searched;
        if (value >= window.beta) return {i, value};
        window.at_least(value);
        searched.value = std::max(searched.value, value);
    }
    return searched;
}

// The value of `position` for the side to move when it lies in (alpha,
// beta); otherwise an upper bound at most alpha or a lower bound at least
// beta. The side to move cannot complete a line at once, which the caller
// made sure of. `opponent_threats`: the position's opponent_winning_cells(),
// which the caller mostly has already.
// `Shared`: whether other threads search beside this one, which takes the
// table's versions and the marks of positions being searched; one thread
// alone pays for neither.
//
// The node's entry and its children's are on their way while the moves are
// worked out: a probe that waits for memory costs more than the rest of a
// node. Where the children's are in main memory, they are fetched at once,
// beside the node's own, and also read before any child is searched, for a
// refutation the table already knows (in the cache, those reads cost more
// than they save; measured on 7 x 6). Where they are in the cache, they are
// fetched only once the node is known to search its moves: most nodes are
// settled before, or by their own entry, and working out the keys costs
// more than a wait for the cache. A forced move's child fetches its own
// entry first thing.
template <bool Shared, class P, class Word>
int negamax(Thread &self, const P &position, int alpha, int beta, Word opponent_threats) {
    if (++self.nodes % NODES_PER_CLOCK_READ == 0) now_and_then<Shared, Word>(self);
    if (self.stopping()) return 0;

    const int width = shape<Word>.width;
    const int empty_cells = shape<Word>.cells - position.moves;
    const Table *const own_table = table_for(self, empty_cells);
    // On their way while the moves are worked out (above).
    const Table *const children_table = table_for(self, empty_cells - 1);
    const bool children_in_main_table = children_table == &table;
    const Word key = position.key();
    if (own_table) prefetch(*own_table, key);
    const Word candidates = position.non_losing_moves(opponent_threats);
    if (!candidates) return -(empty_cells - 1);  // the opponent's next piece completes a line
    const bool forced = !(candidates & (candidates - 1));
    Word child_keys[P::MAX_MOVES];  // by column, for the candidates
    if (children_in_main_table) prefetch_children(position, candidates, *children_table, child_keys);
    // With two pieces left and a move that loses at once ruled out, nobody
    // completes a line any more.
    if (empty_cells <= 2) return 0;

    Window window{alpha, beta};
    if (const auto settled = settled_unsearched(position, empty_cells, window)) return *settled;

    // A forced move is played without the table: its child keeps the
    // bounds that matter, and the probe and the store cost more than they
    // save (measured on 7 x 6).
    if (forced) {
        const P child = position.after(P::column_of(candidates), candidates);
        return -negamax<Shared>(self, child, -window.beta, -window.alpha, child.opponent_winning_cells());
    }

    Known known = probe_own<Shared>(own_table, key);
    // The book's value is exact: both bounds (book.h).
    if (position.moves <= book_depth) known = book_bounds(position, known);
    if (window.at_most(known.upper)) return window.beta;
    if (window.at_least(known.lower)) return window.alpha;
    if (const auto settled = settled_by_follow_up(position, candidates, empty_cells, window)) return *settled;
    MoveOrder<Word, P::MAX_MOVES> order;
    order_moves(position, candidates, order);
    if (const auto settled = settled_by_closed_columns(position, empty_cells, window, opponent_threats, order))
        return *settled;
    if (!children_in_main_table && children_table && PREFETCH_WORKS)
        prefetch_children(position, candidates, *children_table, child_keys);

    // The table keeps a column as seen from the key's side.
    const bool mirrored = position.key_is_mirrored();
    const auto as_keyed = [&](int column) { return column < 0 || !mirrored ? column : width - 1 - column; };
    order.bring_first(as_keyed(known.best_column));
    const auto refuted_by = [&](int value, int column) {
        store_lower_own<Shared>(own_table, key, empty_cells, value, as_keyed(column));
        return value;
    };

    // A child known to refute the position ends the search at once; one
    // known to be no better than alpha is not searched.
    ChildrenKnown<P::MAX_MOVES> known_children;
    if (children_in_main_table) {
        known_children = read_children<Shared>(order, child_keys, window);
        if (known_children.refuting >= 0)
            return refuted_by(known_children.refuting_value, order.moves[known_children.refuting].column);
    }
    const bool defer = Shared && empty_cells >= DEFER_FROM;
    std::optional<MarkedNode> marked;
    if (defer) marked.emplace(self, key, window.alpha, window.beta);
    const MovesSearched searched =
        search_moves<Shared>(self, position, order, known_children, child_keys, window, defer);
    if (self.stopping()) {
        if (!marked || !marked->settled_elsewhere()) return 0;  // nothing found after a stop goes into the table
        marked.reset();  // another thread's bound, in the table, settles the node
        const Known settled = probe<true>(table, key);
        if (settled.lower >= window.beta) return settled.lower;
        if (settled.upper <= window.alpha) return settled.upper;
        return negamax<Shared>(self, position, alpha, beta, opponent_threats);  // forgotten meanwhile
    }
    if (searched.refuting >= 0) return refuted_by(searched.value, order.moves[searched.refuting].column);
    store_upper_own<Shared>(own_table, key, empty_cells, searched.value);
    return searched.value;
}

// How soon the root's first probes ask whether the game ends, in plies: a
// search that far costs thousands of nodes, and settles at once a position
// that ends so soon, which the probe at 0 (who wins at all) would have
// searched slow wins of as well (1.3 M nodes on one such 7 x 6 position).
constexpr int QUICK_PLIES = 14;

// Whether `value` can be that of a position after `moves` pieces: a win of
// the side to move comes with one of its own pieces, a loss with one of the
// opponent's.
inline bool value_can_be(int value, int cells, int moves) {
    if (value == 0) return true;
    const int k = completing_piece(value, cells);
    return (k - moves) % 2 == (value > 0 ? 1 : 0);
}

RootProbes::RootProbes(int cells, int moves, bool wins_at_once, Goal goal, int at_least)
    : cells_(cells), moves_(moves), goal_(goal) {
    if (wins_at_once) {
        end(cells - moves);
        return;
    }
    // The value lies between a loss to the opponent's next piece and a win
    // with this side's second piece from now, and is at least `at_least`.
    lowest_ = std::max(-(cells - moves - 1), at_least);
    highest_ = std::max(lowest_, cells - moves - 2);
    // First, whether the game ends soon, either way: a search for a win (or
    // a loss) within a few plies prunes every longer line at once, so it
    // costs little, while the probe at 0 would search slow wins as well.
    // The interval stays as it was when neither comes soon: the probes then
    // go where they would have gone, and find these bounds in the table.
    if (cells - moves > QUICK_PLIES + 2 && lowest_ < soon()) {
        stage_ = Stage::QUICK_WIN;
        probe_ = soon() - 1;
    } else if (cells - moves > QUICK_PLIES + 2) {
        after_quick_probes(lowest_);  // a win that soon is known already
    } else {
        after_quick_probes(0);
    }
}

bool RootProbes::can_be(int value) const { return value_can_be(value, cells_, moves_); }

int RootProbes::soon() const { return cells_ + 1 - moves_ - QUICK_PLIES; }

void RootProbes::found(int value) {
    switch (stage_) {
        case Stage::QUICK_WIN:
            if (value > probe_) {
                lowest_ = value;
                after_quick_probes(value);
            } else if (lowest_ <= -soon()) {
                stage_ = Stage::QUICK_LOSS;
                probe_ = -soon();
            } else {
                after_quick_probes(value);  // a loss that soon is ruled out already
            }
            return;
        case Stage::QUICK_LOSS:
            if (value <= probe_) highest_ = value;
            after_quick_probes(value);
            return;
        case Stage::OUTCOME_WIN:
            if (value > 0) {
                end(value);
            } else {
                stage_ = Stage::OUTCOME_LOSS;
                probe_ = -1;
            }
            return;
        case Stage::OUTCOME_LOSS:
            end(value);
            return;
        case Stage::NARROWING:
            // With an odd number of empty cells the least win comes with
            // the board's last cell, seldom the value: then only a larger
            // win found is asked first (on 9 x 5 asking the least cost a
            // quarter more nodes; on the empty 7 x 6 board, even, it
            // saves a third).
            win_found_ = win_found_ && value > ((cells_ - moves_) % 2 ? 1 : 0);
            if (value <= probe_)
                highest_ = value;
            else
                lowest_ = value;
            next_narrowing();
            return;
        case Stage::DONE:
            return;
    }
}

void RootProbes::after_quick_probes(int last_value) {
    if (goal_ == Goal::OUTCOME) {
        if (lowest_ > 0 || highest_ < 0) {
            end(lowest_ > 0 ? lowest_ : last_value);
        } else if (lowest_ >= highest_) {
            end(lowest_);
        } else {
            // Two null windows: whether the side to move wins, and if not,
            // whether it loses (4 to 10 % fewer nodes than the one window
            // (-1, 1), which holds 0 alone, on the benchmark's medium and
            // hard classes).
            stage_ = Stage::OUTCOME_WIN;
            probe_ = 0;
        }
        return;
    }
    stage_ = Stage::NARROWING;
    next_narrowing();
}

// Null windows narrow the interval. Only some values can be the position's:
// a win of the side to move comes with one of its own pieces, a loss with
// one of the opponent's, so every other value on each side of 0 is out. The
// interval's ends move onto values that can be, which spares the probes
// between them.
void RootProbes::next_narrowing() {
    if (lowest_ < highest_) {
        while (!can_be(lowest_)) ++lowest_;
        while (!can_be(highest_)) --highest_;
    }
    if (lowest_ >= highest_) {
        end(lowest_);
        return;
    }
    // The first probe asks who wins. Then halving, except that a probe on
    // one side of 0 goes at least half way out to that side's end of the
    // interval: it asks whether the game is lost or won soon, which is quick
    // to answer (fewer nodes, measured).
    int probe_value = lowest_ + (highest_ - lowest_) / 2;
    if (first_ && lowest_ < 0 && highest_ > 0)
        probe_value = 0;
    else if (probe_value <= 0 && lowest_ / 2 < probe_value)
        probe_value = lowest_ / 2;
    else if (probe_value >= 0 && highest_ / 2 > probe_value)
        probe_value = highest_ / 2;
    if (win_found_) probe_value = lowest_;
    win_found_ = first_ && probe_value == 0;
    first_ = false;
    probe_ = probe_value;
}

template <class P>
RootProbes root_probes(const P &position, Goal goal, int at_least) {
    return RootProbes(shape<typename P::WordType>.cells, position.moves, position.can_win_at_once(), goal, at_least);
}

// The root search of one thread: the probes from where the threads have
// got to, each searched until it or another thread finishes it, until the
// value is found (the thread then ends the solve) or the solve is over.
template <bool Shared, class P>
void search_root(Thread &self, const P &position) {
    // One thread alone needs no lock; with threads, the probes as they
    // stand and the number of the next.
    const auto probes_now = [&self] {
        if constexpr (Shared) {
            const std::lock_guard lock(self.shared->root_lock);
            self.probe_number = self.shared->probe_number.load();
            return self.shared->root;
        }
        return self.shared->root;
    };
    RootProbes probes = probes_now();
    while (!self.solve_over()) {
        if (probes.done()) {
            self.finish(probes.value());
            return;
        }
        const int value =
            negamax<Shared>(self, position, probes.probe(), probes.probe() + 1, position.opponent_winning_cells());
        // Stopping, the solve is over or another thread finished the probe
        // first.
        if (self.stopping()) {
            if (!self.solve_over()) ++self.searches_left;
        } else {
            probes.found(value);
            if constexpr (Shared) {
                const std::lock_guard lock(self.shared->root_lock);
                int number = self.probe_number;
                if (self.shared->probe_number.compare_exchange_strong(number, number + 1)) self.shared->root = probes;
            }
        }
        if constexpr (Shared) probes = probes_now();
    }
}

}  // namespace

template <class P>
int solve(const P &position, Goal goal, int at_least) {
    Shared shared(root_probes(position, goal, at_least));
    Thread caller{&shared, 0};
#if ZEL_SOLVER_THREADS
    std::vector<std::thread> helpers;
    std::vector<std::int64_t> helper_nodes(static_cast<std::size_t>(solver_threads), 0);
    std::vector<std::int64_t> helper_searches_left(static_cast<std::size_t>(solver_threads), 0);
    if (solver_threads > 1)
        shared.start_helpers = [&] {
            for (int id = 1; id < solver_threads; ++id) {
                try {
                    helpers.emplace_back([&shared, &position, &helper_nodes, &helper_searches_left, id] {
                        const HelperNearTable near_table;
                        Thread helper{&shared, id};
                        helper.near_table = near_table.get();
                        search_root<true>(helper, position);
                        helper_nodes[static_cast<std::size_t>(id)] = helper.nodes;
                        helper_searches_left[static_cast<std::size_t>(id)] = helper.searches_left;
                    });
                } catch (const std::system_error &) {
                    break;  // the system gives no more threads: the solve goes on with those it has
                }
            }
        };
#endif
    if (solver_threads > 1)
        search_root<true>(caller, position);
    else
        search_root<false>(caller, position);
    shared.stop();
    std::int64_t all_nodes = caller.nodes;
#if ZEL_SOLVER_THREADS
    for (std::thread &helper : helpers) helper.join();
    for (const std::int64_t n : helper_nodes) all_nodes += n;
    for (const std::int64_t n : helper_searches_left) searches_left += n;
#endif
    nodes += all_nodes;
    searches_left += caller.searches_left;
    stopped = shared.finisher.load() < 0;
    return stopped ? 0 : shared.value;
}

template int solve(const Position<std::uint64_t, 4, 7, 6> &, Goal, int);
template int solve(const Position<std::uint64_t, 4> &, Goal, int);
template int solve(const Position<std::uint64_t, 0> &, Goal, int);
template int solve(const Position<Word128, 4> &, Goal, int);
template int solve(const Position<Word128, 0> &, Goal, int);

}  // namespace zel::solver
