// The engine's search side by side with a plain copying one written here from
// the rules of the search: a copy of the position for every move examined
// (push_position, place_piece, pop_position), no shortcuts. Over random
// positions, board shapes and levels, some searches polled and stopped by the
// callback, both must play the same move, read the clock as often, call the
// callback as often and show it the same positions, draw the same random
// numbers, and leave the same stored game, scratch entries included.
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "scratch.h"

namespace {

using zel::current;
constexpr int WIN = ZEL_WIN_VALUE;
constexpr int MINUS_INFINITY = -ZEL_WIN_VALUE;

// --- The copying search ---

// The score difference, clamped as the engine clamps the wrapped scores of
// oversized games.
int copying_static_value(int player) {
    constexpr std::int64_t limit = WIN - ZEL_MAX_LEVEL - 1;
    const std::int64_t difference = std::int64_t{current->score[player]} - current->score[player ^ 1];
    return static_cast<int>(std::min(limit, std::max(-limit, difference)));
}

void copying_poll() {
    if (zel::poll_callback && zel::platform::clock_reached(zel::next_poll_time)) {
        zel::next_poll_time = static_cast<std::int32_t>(static_cast<std::uint32_t>(zel::next_poll_time) +
                                                        static_cast<std::uint32_t>(zel::poll_interval));
        zel::poll_callback();
    }
}

int copying_value(int last_player, int level, int alpha, int beta) {
    copying_poll();
    if (zel::depth >= level) return copying_static_value(last_player);
    const int mover = last_player ^ 1;
    int best = MINUS_INFINITY;
    bool any_move = false;
    for (int i = 0; i < zel::width; ++i) {
        zel::push_position();
        if (zel::place_piece(mover, zel::column_order[i]) < 0) {
            zel::pop_position();
            continue;
        }
        any_move = true;
        const int value = current->winner == mover ? WIN - zel::depth : copying_value(mover, level, -beta, -alpha);
        if (value > best) {
            best = value;
            if (best > alpha) alpha = best;
        }
        zel::pop_position();
        if (best > beta) break;
        if (zel::stop_requested) level = zel::depth;
    }
    return any_move ? -best : copying_static_value(last_player);
}

int copying_choose_move(int player, int level, int *column, int *row) {
    zel::stop_requested = false;
    zel::move_in_progress = true;
    const int p = player & 1;
    int best_value = MINUS_INFINITY, best_column = -1, tie_count = 0;
    for (int i = 0; i < zel::width; ++i) {
        const int c = zel::column_order[i];
        zel::push_position();
        if (zel::place_piece(p, c) < 0) {
            zel::pop_position();
            continue;
        }
        if (current->winner == p) {
            best_column = c;
            zel::pop_position();
            break;
        }
        zel::next_poll_time = static_cast<std::int32_t>(static_cast<std::uint32_t>(zel::platform::clock_ms()) +
                                                        static_cast<std::uint32_t>(zel::poll_interval));
        const int value = copying_value(p, level, MINUS_INFINITY, -best_value);
        if (value > best_value) {
            best_value = value;
            best_column = c;
            tie_count = 1;
        } else if (value == best_value) {
            ++tie_count;
            const int r = zel::platform::next_random() % 10000;
            if (10000.0 / tie_count > r) best_column = c;
        }
        zel::pop_position();
    }
    zel::move_in_progress = false;
    if (best_column < 0) return 0;
    const int landed = zel::place_piece(p, best_column);
    *column = best_column;
    *row = landed;
    return 1;
}

// --- What both searches are observed by ---

// A clock that advances by clock_step at every read.
std::int32_t fake_now;
std::int32_t clock_step;
long clock_reads;
std::int32_t stepping_clock() {
    ++clock_reads;
    fake_now += clock_step;
    return fake_now;
}

std::uint64_t mix(std::uint64_t hash, const void *data, std::size_t size) {
    const auto *bytes = static_cast<const unsigned char *>(data);
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211u;
    return hash;
}

std::uint64_t mix_entry(std::uint64_t hash, const zel::Position &entry) {
    for (int c = 0; c < zel::width; ++c) hash = mix(hash, entry.board[c], static_cast<std::size_t>(zel::height));
    for (int p = 0; p < 2; ++p) hash = mix(hash, entry.line_value[p], 4 * static_cast<std::size_t>(zel::line_count));
    hash = mix(hash, entry.score, sizeof entry.score);
    hash = mix(hash, &entry.winner, sizeof entry.winner);
    return mix(hash, &entry.num_pieces, sizeof entry.num_pieces);
}

// The callback records what the queries show and, every few calls, every
// stack entry, which must be as the copying search leaves it at that moment;
// it asks for a stop after stop_after calls (never when < 0).
long polls;
long stop_after;
std::uint64_t seen;
void observe() {
    ++polls;
    const char *const *board = zel_current_board();
    for (int c = 0; c < zel::width; ++c) seen = mix(seen, board[c], static_cast<std::size_t>(zel::height));
    const int answers[] = {zel::depth,     zel_player_score(0), zel_player_score(1),
                           zel_has_won(0), zel_has_won(1),      zel_board_full()};
    seen = mix(seen, answers, sizeof answers);
    if (zel_has_won(0) || zel_has_won(1)) {
        int ends[4];
        zel_winning_line(&ends[0], &ends[1], &ends[2], &ends[3]);
        seen = mix(seen, ends, sizeof ends);
    }
    if (polls % 7 == 0)
        for (int k = 0; k < zel::positions_allocated; ++k) seen = mix_entry(seen, zel::position_stack[k]);
    if (stop_after >= 0 && polls > stop_after) zel_stop_search();
}

// --- Trials ---

struct Shape {
    int width, height, num, max_level;
};

const Shape shapes[] = {
    {7, 6, 4, 7},  // the program's board
    {5, 4, 3, 8},   {4, 4, 4, 9},  {3, 3, 3, 10}, {6, 5, 4, 7},
    {8, 7, 5, 5},   {10, 8, 5, 4}, {9, 2, 3, 6},  // columns that fill within the search
    {1, 5, 2, 7},                                 // one column
    {7, 6, 1, 3},                                 // every piece completes lines
    {2, 1, 3, 4},                                 // no line fits: every value is 0
    {10, 9, 8, 3},                                // tall columns, scanned cell by cell
    {31, 2, 31, 2},                               // values up to 2^31: scores wrap
    {34, 1, 33, 2},                               // lines longer than 32: nobody can win
};

struct Trial {
    Shape shape;
    unsigned seed;  // of the opening and of the generator
    int level;
    int earlier_level;  // a search before the opening's last moves, or 0
    bool past_a_win;    // the opening may go on after a completed line
    bool one_sided;     // one player's pieces only (either player): scores near 2^31 on the oversized boards
    bool callback;
    std::int32_t interval, clock_step;
    long stop_after;

    std::string describe() const {
        std::ostringstream out;
        out << shape.width << "x" << shape.height << " num " << shape.num << " seed " << seed << " level " << level
            << " earlier " << earlier_level << (past_a_win ? " past-win" : "") << (one_sided ? " one-sided" : "")
            << (callback ? "" : " no-callback") << " interval " << interval << " step " << clock_step << " stop after "
            << stop_after;
        return out.str();
    }
};

// The same game every time for the same trial; returns the player to move.
int set_up(const Trial &t) {
    zel_reset_engine();
    fake_now = 0;
    clock_step = 0;
    zel::platform::seed_random(t.seed);
    zel_start_game(t.shape.width, t.shape.height, t.shape.num);
    std::mt19937 random(t.seed);
    const int cells = t.shape.width * t.shape.height;
    const int pieces = t.one_sided ? cells - 2 - static_cast<int>(random() % 3u)
                                   : static_cast<int>(random() % static_cast<unsigned>(cells));
    int player = t.one_sided ? static_cast<int>(t.seed >> 1 & 1) : 0;
    // Random columns until `pieces` pieces lie on the board, full columns
    // being tried again.
    const int run_start = static_cast<int>(random() % static_cast<unsigned>(t.shape.width));
    for (int attempt = 0; current->num_pieces < pieces && attempt < 8 * cells; ++attempt) {
        if (!t.past_a_win && current->winner != ZEL_NONE) break;
        if (t.earlier_level > 0 && current->num_pieces == pieces / 2) {
            // Leaves scratch entries behind, deeper ones too.
            if (zel_choose_move(player, t.earlier_level, nullptr, nullptr) && !t.one_sided) player ^= 1;
            continue;
        }
        // A one-sided opening fills a run of columns from a random start.
        const int column = t.one_sided ? (run_start + attempt) % t.shape.width
                                       : static_cast<int>(random() % static_cast<unsigned>(t.shape.width));
        if (zel_play_move(player, column, nullptr) && !t.one_sided) player ^= 1;
    }
    if (t.one_sided) player = static_cast<int>(t.seed & 1);
    if (t.callback) zel_set_poll(observe, t.interval);
    polls = clock_reads = 0;
    seen = 1469598103934665603u;
    stop_after = t.stop_after;
    clock_step = t.clock_step;
    return player;
}

struct Outcome {
    int played, column, row;
    long polls, clock_reads;
    std::uint64_t seen;
    std::uint32_t random_state;
    std::string stored;
};

Outcome run(const Trial &t, bool engine, const std::string &stored_path) {
    const int player = set_up(t);
    Outcome o{0, -1, -1, 0, 0, 0, 0, {}};
    o.played = engine ? zel_choose_move(player, t.level, &o.column, &o.row)
                      : copying_choose_move(player, t.level, &o.column, &o.row);
    o.polls = polls;
    o.clock_reads = clock_reads;
    o.seen = seen;
    o.random_state = zel::platform::random_state_for_testing();
    EXPECT_EQ(zel::depth, 0);
    EXPECT_EQ(current, &zel::position_stack[0]);
    EXPECT_EQ(zel_store_game(stored_path.c_str(), nullptr, 0), 1);
    o.stored = read_file(stored_path).value_or("");
    zel_reset_engine();
    return o;
}

std::vector<Trial> trials() {
    std::mt19937 random(9);
    auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::vector<Trial> list;
    for (const Shape &shape : shapes)
        for (int i = 0; i < 120; ++i) {
            Trial t{};
            t.shape = shape;
            t.seed = static_cast<unsigned>(random());
            t.level = 1 + below(shape.max_level);
            t.earlier_level = below(3) == 0 ? 1 + below(shape.max_level) : 0;
            t.past_a_win = below(4) == 0;
            // The oversized boards are in the table for their wrapped scores.
            t.one_sided = below(shape.num >= 31 ? 2 : 6) == 0;
            t.callback = below(6) != 0;
            const std::int32_t intervals[] = {0, 1, 5, 40};
            t.interval = intervals[below(4)];
            t.clock_step = below(3) == 0 ? 0 : 1;
            t.stop_after = below(2) == 0 ? below(30) : -1;
            list.push_back(t);
        }
    return list;
}

class SideBySide : public SearchFixture {
protected:
    SideBySide() : SearchFixture(stepping_clock) {}
};

TEST_F(SideBySide, EngineSearchMatchesTheCopyingSearch) {
    // Every store syncs its file to the disk, which a memory file system
    // does at no cost.
    const TestDir dir(fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path());
    const std::string stored_path = dir / "game.dat";
    long stopped = 0, polled = 0;
    for (const Trial &t : trials()) {
        SCOPED_TRACE(t.describe());
        const Outcome copying = run(t, false, stored_path);
        const Outcome engine = run(t, true, stored_path);
        EXPECT_EQ(engine.played, copying.played);
        EXPECT_EQ(engine.column, copying.column);
        EXPECT_EQ(engine.row, copying.row);
        EXPECT_EQ(engine.polls, copying.polls);
        EXPECT_EQ(engine.clock_reads, copying.clock_reads);
        EXPECT_EQ(engine.seen, copying.seen);
        EXPECT_EQ(engine.random_state, copying.random_state);
        EXPECT_TRUE(engine.stored == copying.stored) << "the stored games differ";
        if (::testing::Test::HasFailure()) return;  // one trial's report is enough
        polled += copying.polls > 0;
        stopped += t.stop_after >= 0 && copying.polls > t.stop_after;
    }
    // The table exercises the callback and the stop, not only searches that run through.
    EXPECT_GT(polled, 500);
    EXPECT_GT(stopped, 100);
}

}  // namespace
