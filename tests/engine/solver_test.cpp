// The exact solver: its values against a plain full-width negamax on small
// boards, hand-derived positions, the board limit, the stop, and a solve
// that leaves the game, the generator and the stored file as they were.
#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fixtures.h"
#include "scratch.h"
#include "solver/search.h"
#include "solver/table.h"

namespace {

using zel::current;

// A board for the plain negamax, apart from the engine: cells[c][r], -1 empty.
struct PlainBoard {
    int width, height, num, pieces = 0;
    std::vector<std::vector<int>> cells;
    std::vector<int> heights;

    PlainBoard(int w, int h, int n) : width(w), height(h), num(n), cells(w, std::vector<int>(h, -1)), heights(w) {}

    int run(int c, int r, int dc, int dr, int player) const {
        int count = 0;
        for (c += dc, r += dr; c >= 0 && c < width && r >= 0 && r < height && cells[c][r] == player; c += dc, r += dr)
            ++count;
        return count;
    }
    // Whether the piece just dropped into column c completes a line.
    bool completes(int c) const {
        const int r = heights[c] - 1, player = cells[c][r];
        const int directions[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
        for (const auto &d : directions)
            if (1 + run(c, r, d[0], d[1], player) + run(c, r, -d[0], -d[1], player) >= num) return true;
        return false;
    }
    void drop(int c, int player) {
        cells[c][heights[c]++] = player;
        ++pieces;
    }
    void undo(int c) {
        cells[c][--heights[c]] = -1;
        --pieces;
    }
    std::uint64_t key(int mover) const {
        std::uint64_t key = static_cast<std::uint64_t>(mover);
        for (const auto &column : cells)
            for (int cell : column) key = key * 3 + static_cast<std::uint64_t>(cell + 1);
        return key;
    }
};

// Every move tried, every line to the end, no bound and no pruning: a cache
// of values already found only saves the time of finding them again. The
// value of a position with no line for `mover`: a line completed by the
// board's k-th piece is worth cells + 1 - k to its side.
class PlainNegamax {
public:
    explicit PlainNegamax(PlainBoard &board) : board_(board) {}

    int value(int mover) {
        const std::uint64_t key = board_.key(mover);
        if (auto found = known_.find(key); found != known_.end()) return found->second;
        int best = -board_.width * board_.height - 1;
        for (int c = 0; c < board_.width; ++c)
            if (board_.heights[c] < board_.height) best = std::max(best, move_value(c, mover));
        known_.emplace(key, best);
        return best;
    }

    // The engine's scale for a move into column c by `mover`.
    int column_value(int c, int mover) {
        if (board_.heights[c] == board_.height) return ZEL_COLUMN_FULL;
        const int cells = board_.width * board_.height, before = board_.pieces;
        const int v = move_value(c, mover);
        if (v == 0) return 0;
        const int ply = (v > 0 ? cells + 1 - v : cells + 1 + v) - before;
        return v > 0 ? ZEL_WIN_VALUE - ply : -(ZEL_WIN_VALUE - ply);
    }

private:
    // The value for `mover` of its move into column c, which has room.
    int move_value(int c, int mover) {
        const int cells = board_.width * board_.height;
        board_.drop(c, mover);
        int v;
        if (board_.completes(c))
            v = cells + 1 - board_.pieces;
        else if (board_.pieces == cells)
            v = 0;
        else
            v = -value(mover ^ 1);
        board_.undo(c);
        return v;
    }

private:
    PlainBoard &board_;
    std::unordered_map<std::uint64_t, int> known_;
};

std::int32_t fake_now;
std::int32_t fake_clock() { return ++fake_now; }

long polls, stop_at_poll;  // stop_at_poll 0: never
bool game_seen_unchanged;
std::thread::id poll_thread;  // the thread the callback should run on
bool polled_elsewhere;
void count_polls() {
    // The callback may look at the game, which is as the solve found it.
    game_seen_unchanged = game_seen_unchanged && zel::depth == 0 && current == &zel::position_stack[0];
    polled_elsewhere = polled_elsewhere || std::this_thread::get_id() != poll_thread;
    if (++polls == stop_at_poll) zel_stop_search();
}

// What the tests that start the helpers sooner put back.
const std::int64_t default_helpers_after_nodes = zel::solver::helpers_after_nodes;

class Solver : public SearchFixture {
protected:
    Solver() : SearchFixture(fake_clock) {}
    void SetUp() override {
        SearchFixture::SetUp();
        fake_now = 0;
        polls = stop_at_poll = 0;
        poll_thread = std::this_thread::get_id();
        polled_elsewhere = false;
    }
    void TearDown() override {
        zel_set_solver_threads(1);
        zel_set_solver_memory(64);
        zel::solver::helpers_after_nodes = default_helpers_after_nodes;
        SearchFixture::TearDown();
    }

    static std::vector<int> solve_columns(int player, int *complete = nullptr) {
        std::vector<int> values(zel::width, 12345);
        const int result = zel_solve_columns(player, values.data());
        if (complete) *complete = result;
        return values;
    }
};

// Both the engine's game and the plain board, move by move.
struct TwinGame {
    PlainBoard plain;
    std::vector<int> moves;
    int mover = 0;
    TwinGame(int w, int h, int n) : plain(w, h, n) { zel_start_game(w, h, n); }
    ~TwinGame() { zel_finish_game(); }
    // false, and nothing played, for a full column or a move that completes a line.
    bool play(int c) {
        if (plain.heights[c] == plain.height) return false;
        plain.drop(c, mover);
        if (plain.completes(c)) {
            plain.undo(c);
            return false;
        }
        EXPECT_EQ(zel_play_move(mover, c, nullptr), 1);
        moves.push_back(c);
        mover ^= 1;
        return true;
    }
    // The engine has no take-back: the game is played again without the move.
    void take_back() {
        plain.undo(moves.back());
        moves.pop_back();
        mover ^= 1;
        zel_finish_game();
        zel_start_game(plain.width, plain.height, plain.num);
        for (std::size_t i = 0; i < moves.size(); ++i) zel_play_move(static_cast<int>(i % 2), moves[i], nullptr);
    }
    // Random moves that complete no line up to `pieces`, from the start
    // again when none is found.
    void play_random_opening(int pieces, std::mt19937 &random) {
        for (int tries = 0, failures = 0; plain.pieces < pieces && tries < 100000; ++tries) {
            failures = play(static_cast<int>(random() % static_cast<unsigned>(plain.width))) ? 0 : failures + 1;
            if (failures == 100)
                while (!moves.empty()) take_back();
        }
    }
};

// Checks every column and the position for both players as the one to move.
void expect_plain_values(TwinGame &game, PlainNegamax &plain, const std::string &where) {
    for (int player = 0; player < 2; ++player) {
        std::vector<int> expected(game.plain.width);
        for (int c = 0; c < game.plain.width; ++c) expected[c] = plain.column_value(c, player);
        std::vector<int> values(game.plain.width, 12345);
        ASSERT_EQ(zel_solve_columns(player, values.data()), 1) << where;
        ASSERT_EQ(values, expected) << where << " player " << player;
        int value = 12345;
        ASSERT_EQ(zel_solve_position(player, &value), 1) << where;
        ASSERT_EQ(value, *std::max_element(expected.begin(), expected.end())) << where << " player " << player;
        int outcome = 12345;
        ASSERT_EQ(zel_solve_outcome(player, &outcome), 1) << where;
        ASSERT_EQ(outcome, (value > 0) - (value < 0)) << where << " player " << player;
    }
}

TEST_F(Solver, ValuesEqualThoseOfPlainNegamax) {
    // From a random opening of `opening` pieces, every position up to
    // `depth` moves further, each solved for both players as the one to
    // move. Small tables make entries give way to others; the last two
    // boards need 128-bit words.
    struct Case {
        int width, height, num, openings, opening, depth, megabytes;
    } cases[] = {
        {4, 4, 3, 1, 0, 16, 1}, {4, 4, 4, 1, 0, 16, 64},  {5, 4, 3, 1, 0, 20, 1}, {5, 4, 4, 4, 4, 3, 1},
        {4, 5, 4, 4, 4, 3, 64}, {5, 5, 4, 6, 10, 2, 1},   {6, 4, 4, 6, 8, 2, 64}, {3, 3, 2, 1, 0, 9, 1},
        {9, 7, 4, 3, 48, 2, 1}, {5, 12, 4, 3, 46, 2, 64},
    };
    std::mt19937 random(20261219);
    for (const Case &c : cases) {
        zel_set_solver_memory(c.megabytes);
        for (int o = 0; o < c.openings; ++o) {
            TwinGame game(c.width, c.height, c.num);
            game.play_random_opening(c.opening, random);
            ASSERT_EQ(game.plain.pieces, c.opening);
            PlainNegamax plain(game.plain);
            const std::string shape = std::to_string(c.width) + "x" + std::to_string(c.height) + " in a row " +
                                      std::to_string(c.num) + " opening " + std::to_string(o);
            // Depth-first over the positions, checking each on the way down once.
            std::unordered_set<std::uint64_t> seen;
            auto visit = [&](auto &&self, int further) -> void {
                if (game.plain.pieces == c.width * c.height || !seen.insert(game.plain.key(0)).second) return;
                expect_plain_values(game, plain, shape + " after " + std::to_string(game.moves.size()) + " moves");
                if (HasFatalFailure() || further == 0) return;
                for (int column = 0; column < c.width && !HasFatalFailure(); ++column)
                    if (game.play(column)) {
                        self(self, further - 1);
                        game.take_back();
                    }
            };
            visit(visit, c.depth);
            if (HasFatalFailure()) return;
        }
    }
}

// Plays the moves, players alternating from 0; columns numbered from 1.
int play_moves(const std::string &moves) {
    int player = 0;
    for (char m : moves) {
        EXPECT_EQ(zel_play_move(player, m - '1', nullptr), 1) << moves;
        player ^= 1;
    }
    return player;
}

constexpr int WIN = ZEL_WIN_VALUE;
constexpr int FULL = ZEL_COLUMN_FULL;
constexpr int NOT_KNOWN = ZEL_COLUMN_NOT_KNOWN;

TEST_F(Solver, ValuesDerivedByHand) {
    // Values for the side to move; columns from 1 in the moves.
    struct Case {
        int width, height, num;
        std::string moves;
        std::vector<int> values;
    } cases[] = {
        {3, 3, 2, "", {WIN - 3, WIN - 3, WIN - 3}},  // any move, then a second piece next to it
        {3, 2, 3, "123123", {FULL, FULL, FULL}},     // a full board: no line
        {3, 2, 3, "12312", {FULL, FULL, 0}},         // the last cell completes nothing
        {2, 2, 3, "", {0, 0}},                       // no line fits on the board
        {4, 1, 1, "", {WIN - 1, WIN - 1, WIN - 1, WIN - 1}},
        // Boards of exactly 128 bits: a single column, where nobody gets
        // four, and two where the first piece makes two threats.
        {1, 127, 4, "", {0}},
        {2, 63, 2, "", {WIN - 3, WIN - 3}},
    };
    for (const Case &c : cases) {
        zel_start_game(c.width, c.height, c.num);
        const int player = play_moves(c.moves);
        int complete = -1;
        EXPECT_EQ(solve_columns(player, &complete), c.values) << c.moves;
        EXPECT_EQ(complete, 1);
        zel_finish_game();
    }
}

TEST_F(Solver, ForcedValuesOnTheStandardBoard) {
    // The value of a position of 7 x 6, 4 in a row, for the side to move.
    struct Case {
        std::string moves;
        int value;
    } cases[] = {
        {"112233", WIN - 1},    // the fourth piece of the bottom row
        {"4433", WIN - 3},      // three in the bottom row open at both ends
        {"44332", -(WIN - 2)},  // one end blocked, the other not
    };
    for (const Case &c : cases) {
        zel_start_game(7, 6, 4);
        const int player = play_moves(c.moves);
        int value = 12345;
        EXPECT_EQ(zel_solve_position(player, &value), 1);
        EXPECT_EQ(value, c.value) << c.moves;
        zel_finish_game();
    }
}

// The known result of the standard game: the first player wins with its
// 21st piece, the 41st move, in the middle column; the columns next to it
// draw and the other four lose. Minutes of solving, so left out of the
// suite: run it with --gtest_also_run_disabled_tests --gtest_filter='*EmptyStandardBoard*'.
TEST_F(Solver, DISABLED_EmptyStandardBoard) {
    zel_start_game(7, 6, 4);
    int value = 12345;
    ASSERT_EQ(zel_solve_position(0, &value), 1);
    EXPECT_EQ(value, WIN - 41);
    const std::vector<int> values = solve_columns(0);
    EXPECT_EQ(values[3], WIN - 41);
    EXPECT_EQ(values[2], 0);
    EXPECT_EQ(values[4], 0);
    for (int c : {0, 1, 5, 6}) EXPECT_LT(values[c], 0) << "column " << c + 1;
}

TEST_F(Solver, OnlyDefenceIsTheBlock) {
    // A column of three threatens a fourth: every other move loses at once.
    zel_start_game(5, 4, 4);
    const int player = play_moves("12121");
    const std::vector<int> values = solve_columns(player);
    for (int c = 1; c < 5; ++c) EXPECT_EQ(values[c], -(WIN - 2)) << "column " << c + 1;
    EXPECT_GT(values[0], -(WIN - 2));
    int value = 12345;
    EXPECT_EQ(zel_solve_position(player, &value), 1);
    EXPECT_EQ(value, values[0]);
}

TEST_F(Solver, LargerBoardsAndFinishedGamesAreRefused) {
    struct Case {
        int width, height;
        std::string moves;
    } cases[] = {
        {11, 11, "11111111111"},  // 11 x 12 bits, a full column
        {7, 6, "1212121"},        // a line already completed
    };
    for (const Case &c : cases) {
        zel_start_game(c.width, c.height, 4);
        const int player = play_moves(c.moves);
        std::vector<int> expected(c.width, NOT_KNOWN);
        if (c.moves.size() == 11) expected[0] = FULL;
        int complete = -1;
        EXPECT_EQ(solve_columns(player, &complete), expected) << c.moves;
        EXPECT_EQ(complete, 0);
        int value = 12345;
        EXPECT_EQ(zel_solve_position(player, &value), 0);
        EXPECT_EQ(value, NOT_KNOWN);
        zel_finish_game();
    }
}

TEST_F(Solver, AStopLeavesValuesUnknownAndTheTableSound) {
    // Stopped at ever later polls (every clock read a poll; the empty 4 x 4
    // board takes some fifteen on one thread), then solved to the end: what
    // the table kept from a stopped solve must not change a value. With
    // threads, the helpers start at the first poll; the poll callback runs
    // on the calling thread alone, and the solve returns only once every
    // helper has ended.
    for (int threads : {1, 8}) {
        zel_set_solver_threads(threads);
        for (long stop : {1, 4, 8}) {
            const std::string where = std::to_string(threads) + " threads, stop at poll " + std::to_string(stop);
            zel_reset_engine();  // an empty table
            zel_set_poll(count_polls, 1);
            TwinGame game(4, 4, 4);
            polls = 0;
            stop_at_poll = stop;
            game_seen_unchanged = true;
            int complete = -1;
            const std::vector<int> values = solve_columns(game.mover, &complete);
            EXPECT_EQ(complete, 0) << where;
            EXPECT_EQ(polls, stop) << "the solve ends at the stop, " << where;
            EXPECT_TRUE(game_seen_unchanged) << where;
            EXPECT_TRUE(std::find(values.begin(), values.end(), NOT_KNOWN) != values.end()) << where;

            stop_at_poll = 0;
            PlainNegamax plain(game.plain);
            expect_plain_values(game, plain, "after a stop, " + where);
        }
        // A stopped position's value is not known either, nor its outcome:
        // on the empty board, which would take minutes.
        zel_set_poll(count_polls, 1);
        zel_start_game(7, 6, 4);
        for (bool outcome : {false, true}) {
            polls = 0;
            stop_at_poll = 3;
            poll_thread = std::this_thread::get_id();
            polled_elsewhere = false;
            int value = 12345;
            EXPECT_EQ(outcome ? zel_solve_outcome(0, &value) : zel_solve_position(0, &value), 0);
            EXPECT_EQ(value, outcome ? 0 : NOT_KNOWN);
            EXPECT_FALSE(polled_elsewhere) << threads << " threads";
        }
        zel_finish_game();
    }
}

TEST_F(Solver, ThreadsFindTheSameValues) {
    // Positions from random openings, solved afresh on 1, 2 and 8 threads
    // (the helpers from the first poll, with a table of 1 MB where threads
    // overwrite each other's entries): the position's value, its outcome
    // and, on the smaller boards, every column's. Solves of milliseconds,
    // most long enough for every helper to search; the last two boards
    // need 128-bit words.
    struct Case {
        int width, height, num, openings, opening;
        bool columns;
    } cases[] = {
        {7, 6, 4, 6, 14, false}, {7, 6, 4, 4, 20, true},  {6, 5, 4, 4, 8, true},
        {8, 4, 4, 3, 12, true},  {9, 7, 4, 4, 26, false}, {6, 10, 5, 3, 26, false},
    };
    // A thread leaves a probe or a node as soon as another has finished it:
    // the values must not change when that happens.
    const std::int64_t searches_left_before = zel::solver::searches_left;
    std::mt19937 random(20261220);
    for (const Case &c : cases) {
        for (int o = 0; o < c.openings; ++o) {
            TwinGame game(c.width, c.height, c.num);
            game.play_random_opening(c.opening, random);
            ASSERT_EQ(game.plain.pieces, c.opening);
            std::string where = std::to_string(c.width) + "x" + std::to_string(c.height) + " in a row " +
                                std::to_string(c.num) + " after ";
            for (int column : game.moves) where += std::to_string(column + 1);
            std::vector<int> first;
            for (int threads : {1, 2, 8}) {
                zel::release_solver_table();  // a fresh one
                zel_set_solver_memory(1);
                zel_set_solver_threads(threads);
                zel::solver::helpers_after_nodes = zel::solver::NODES_PER_CLOCK_READ;
                std::vector<int> found(3);
                ASSERT_EQ(zel_solve_position(game.mover, &found[0]), 1) << where;
                ASSERT_EQ(zel_solve_outcome(game.mover, &found[1]), 1) << where;
                found[2] = zel_solver_nodes();  // the outcome's, from the value's table: not compared
                if (c.columns) {
                    int complete = 0;
                    const std::vector<int> values = solve_columns(game.mover, &complete);
                    ASSERT_EQ(complete, 1) << where;
                    found.insert(found.end(), values.begin(), values.end());
                }
                found[2] = 0;
                if (threads == 1)
                    first = found;
                else
                    EXPECT_EQ(found, first) << where << ", " << threads << " threads";
            }
        }
    }
    EXPECT_GT(zel::solver::searches_left, searches_left_before);
}

TEST_F(Solver, TheTableServesLaterGamesOfTheShape) {
    // The same position solved again in a new game needs a fraction of the
    // nodes; another shape in between clears the table, and so does a reset.
    auto nodes_to_solve = [](int width) {
        zel_start_game(width, 4, 4);
        play_moves("1");
        int value;
        EXPECT_EQ(zel_solve_position(1, &value), 1);
        zel_finish_game();
        return zel_solver_nodes();
    };
    const long long first = nodes_to_solve(5);
    EXPECT_GT(first, 1000);
    EXPECT_LT(nodes_to_solve(5) * 10, first);
    nodes_to_solve(4);
    EXPECT_EQ(nodes_to_solve(5), first);
    zel_reset_engine();
    EXPECT_EQ(zel::solver::table.buckets, nullptr);
    EXPECT_EQ(nodes_to_solve(5), first);
}

TEST_F(Solver, TheGameStaysAsItWas) {
    // The stored game, the generator and the board are those before the solve.
    TestDir dir;
    zel_start_game(6, 5, 4);
    const int player = play_moves("3344521");
    const std::string before = (dir / "before").string(), after = (dir / "after").string();
    ASSERT_EQ(zel_store_game(before.c_str(), nullptr, 0), 1);
    const std::uint32_t random_state = zel::platform::random_state_for_testing();
    solve_columns(player);
    int value;
    zel_solve_position(player, &value);
    ASSERT_EQ(zel_store_game(after.c_str(), nullptr, 0), 1);
    EXPECT_EQ(read_file(after), read_file(before));
    EXPECT_EQ(zel::platform::random_state_for_testing(), random_state);
    EXPECT_EQ(current->num_pieces, 7);
}

}  // namespace
