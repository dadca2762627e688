// The value of every column: exact values, how a person reads them (and
// the solver's values), the stop, and an analysis that leaves the game, the
// generator and the next move as they were.
#include <random>
#include <string>
#include <vector>

#include "fixtures.h"
#include "plain_negamax.h"
#include "scratch.h"

namespace {

using zel::current;

// A clock that tests drive: every read moves it on by `clock_step`.
std::int32_t fake_now;
std::int32_t clock_step;
std::int32_t fake_clock() {
    fake_now += clock_step;
    return fake_now;
}

long poll_calls, root_child_polls;  // root_child_polls: at the root move's own position
long stop_after_polls;              // -1: never
void count_polls_then_stop() {
    root_child_polls += zel::depth == 1;
    if (++poll_calls > stop_after_polls && stop_after_polls >= 0) zel_stop_search();
}

class Hint : public SearchFixture {
protected:
    Hint() : SearchFixture(fake_clock) {}
    void SetUp() override {
        SearchFixture::SetUp();
        fake_now = clock_step = 0;
        poll_calls = root_child_polls = 0;
        stop_after_polls = -1;
    }

    static std::vector<int> value_columns(int player, int level, int *complete = nullptr) {
        std::vector<int> values(zel::width, 12345);
        const int result = zel_value_columns(player, level, values.data());
        if (complete) *complete = result;
        return values;
    }
};

// What plain negamax gives for every column, with the markers of full columns.
std::vector<int> plain_columns(int player, int level) {
    std::vector<int> values(zel::width, ZEL_COLUMN_FULL);
    for (auto [column, value] : root_values(player, level)) values[column] = value;
    return values;
}

// Plays random moves from the empty board until `pieces` are down or
// someone wins; returns the player to move.
int random_opening(std::mt19937 &random, int pieces) {
    int player = 0;
    for (int i = 0; i < pieces && current->winner == ZEL_NONE; ++i)
        if (zel_play_move(player, static_cast<int>(random() % zel::width), nullptr)) player ^= 1;
    return player;
}

TEST_F(Hint, ValuesEqualThoseOfPlainNegamax) {
    struct Case {
        int width, height, num, max_level;
    } cases[] = {{5, 4, 3, 7}, {4, 4, 4, 8}, {3, 3, 3, 9}, {6, 5, 4, 5}, {7, 6, 4, 4}};
    std::mt19937 random(20261219);
    for (const Case &c : cases)
        for (int level = 1; level <= c.max_level; ++level)
            for (int trial = 0; trial < 10; ++trial) {
                zel_start_game(c.width, c.height, c.num);
                const int player = random_opening(random, static_cast<int>(random() % (c.width * c.height)));
                if (current->winner == ZEL_NONE) {
                    int complete = -1;
                    const std::vector<int> values = value_columns(player, level, &complete);
                    EXPECT_EQ(values, plain_columns(player, level))
                        << c.width << "x" << c.height << "x" << c.num << " level " << level << " trial " << trial;
                    EXPECT_EQ(complete, 1);
                }
                zel_finish_game();
            }
}

struct Reading {
    int kind, amount;
    bool operator==(const Reading &) const = default;
};

void PrintTo(const Reading &r, std::ostream *out) { *out << "{kind " << r.kind << ", amount " << r.amount << "}"; }

Reading read(int value) {
    Reading reading{-1, -1};
    reading.kind = zel_read_value(value, &reading.amount);
    return reading;
}

constexpr Reading win(int moves) { return {ZEL_READ_WIN, moves}; }
constexpr Reading loss(int moves) { return {ZEL_READ_LOSS, moves}; }
constexpr Reading score(int value) { return {ZEL_READ_SCORE, value}; }
constexpr Reading FULL{ZEL_READ_FULL, 0};

TEST_F(Hint, ForcedResultsAreReadAsWinsAndLossesInMoves) {
    struct Case {
        const char *name;
        int width, height, num;
        std::vector<int> opening;
        int level;
        std::vector<Reading> readings;  // by column
    } cases[] = {
        // Row 0 held in columns 1 to 3: columns 0 and 4 complete it at once;
        // below the level that sees the reply, the rest are scores.
        {"WinInOne",
         7,
         6,
         4,
         {1, 6, 2, 6, 3, 5},
         2,
         {win(1), score(6), score(6), score(6), win(1), score(8), score(6)}},
        // Any other move leaves both ends open: the win comes with the second move.
        {"WinInOneOrTwo", 7, 6, 4, {1, 6, 2, 6, 3, 5}, 3, {win(1), win(2), win(2), win(2), win(1), win(2), win(2)}},
        // Columns 1 and 4 make three in row 0 with both ends open.
        {"WinInTwo", 7, 6, 4, {2, 6, 3, 6}, 4, {score(-6), win(2), score(0), score(8), win(2), score(-2), score(2)}},
        // Column 3 wins at ply 3, column 2 at ply 5; 1 and 4 lose at ply 4.
        {"WinInThree", 5, 4, 3, {0, 0, 3, 2, 2, 4}, 5, {score(12), loss(2), win(3), win(2), loss(2)}},
        // The opponent holds row 0 in columns 2 to 4 with both ends open.
        {"LossInOne", 7, 6, 4, {6, 2, 6, 3, 0, 4}, 2, {loss(1), loss(1), loss(1), loss(1), loss(1), loss(1), loss(1)}},
        // Every column loses; column 3 alone lasts until ply 4. Column 0 is full.
        {"LossInTwoBesideAFullColumn", 5, 4, 3, {0, 0, 0, 1, 0, 2}, 5, {FULL, loss(1), loss(1), loss(2), loss(1)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int player = start(c.width, c.height, c.num, c.opening);
        std::vector<Reading> readings;
        for (int value : value_columns(player, c.level)) readings.push_back(read(value));
        EXPECT_EQ(readings, c.readings);
        zel_reset_engine();
    }
}

TEST_F(Hint, EveryValueAndMarkerIsReadForWhatItIs) {
    struct Case {
        int value;
        Reading reading;
    } cases[] = {
        {ZEL_WIN_VALUE - 1, win(1)},
        {ZEL_WIN_VALUE - 2, win(1)},  // ply 2 is the opponent's: not given for the player, read as the first
        {ZEL_WIN_VALUE - 3, win(2)},
        {ZEL_WIN_VALUE - 5, win(3)},
        {ZEL_WIN_VALUE - ZEL_MAX_LEVEL, win(ZEL_MAX_LEVEL / 2)},
        {-(ZEL_WIN_VALUE - 2), loss(1)},
        {-(ZEL_WIN_VALUE - 4), loss(2)},
        {-(ZEL_WIN_VALUE - ZEL_MAX_LEVEL), loss(ZEL_MAX_LEVEL / 2)},
        // The search clamps heuristic scores to just below the forced band.
        {ZEL_WIN_VALUE - ZEL_MAX_LEVEL - 1, score(ZEL_WIN_VALUE - ZEL_MAX_LEVEL - 1)},
        {-(ZEL_WIN_VALUE - ZEL_MAX_LEVEL - 1), score(-(ZEL_WIN_VALUE - ZEL_MAX_LEVEL - 1))},
        {0, score(0)},
        {14, score(14)},
        {-1104, score(-1104)},
        {ZEL_COLUMN_FULL, FULL},
        {ZEL_COLUMN_NOT_KNOWN, {ZEL_READ_NOT_KNOWN, 0}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(read(c.value), c.reading) << "value " << c.value;
        EXPECT_EQ(zel_read_value(c.value, nullptr), c.reading.kind) << "value " << c.value;
    }
}

// The solver's scale: a win or a loss at any ply of a board it takes, told
// in plies; a draw; the markers; and what lies on no exact scale.
TEST(ExactValues, AreReadAsTheOutcomeAndThePlyOfTheCompletingPiece) {
    struct Case {
        int value;
        Reading reading;  // the kind and the plies
    } cases[] = {
        {ZEL_WIN_VALUE - 1, {ZEL_READ_WIN, 1}},
        {ZEL_WIN_VALUE - 2, {ZEL_READ_WIN, 2}},
        {ZEL_WIN_VALUE - (ZEL_MAX_LEVEL + 1), {ZEL_READ_WIN, ZEL_MAX_LEVEL + 1}},  // beyond any search
        {ZEL_WIN_VALUE - ZEL_SOLVER_MAX_BOARD_BITS, {ZEL_READ_WIN, ZEL_SOLVER_MAX_BOARD_BITS}},
        {-(ZEL_WIN_VALUE - 1), {ZEL_READ_LOSS, 1}},
        {-(ZEL_WIN_VALUE - 42), {ZEL_READ_LOSS, 42}},
        {-(ZEL_WIN_VALUE - ZEL_SOLVER_MAX_BOARD_BITS), {ZEL_READ_LOSS, ZEL_SOLVER_MAX_BOARD_BITS}},
        {0, {ZEL_READ_DRAW, 0}},
        {ZEL_COLUMN_FULL, {ZEL_READ_FULL, 0}},
        {ZEL_COLUMN_NOT_KNOWN, {ZEL_READ_NOT_KNOWN, 0}},
        // No board the solver takes has a ply this far, and a heuristic
        // score or the win value itself is no exact value.
        {ZEL_WIN_VALUE - ZEL_SOLVER_MAX_BOARD_BITS - 1, {ZEL_READ_NOT_KNOWN, 0}},
        {-(ZEL_WIN_VALUE - ZEL_SOLVER_MAX_BOARD_BITS - 1), {ZEL_READ_NOT_KNOWN, 0}},
        {14, {ZEL_READ_NOT_KNOWN, 0}},
        {-1104, {ZEL_READ_NOT_KNOWN, 0}},
        {ZEL_WIN_VALUE, {ZEL_READ_NOT_KNOWN, 0}},
    };
    for (const Case &c : cases) {
        Reading reading{-1, -1};
        reading.kind = zel_read_exact_value(c.value, &reading.amount);
        EXPECT_EQ(reading, c.reading) << "value " << c.value;
        EXPECT_EQ(zel_read_exact_value(c.value, nullptr), c.reading.kind) << "value " << c.value;
    }
}

// Everything a caller can see of the game, and the generator.
struct Visible {
    std::string board;
    int scores[2], winner, pieces, depth;
    std::uint32_t random_state;
    bool operator==(const Visible &) const = default;
};

Visible visible() {
    return {board_snapshot(), {current->score[0], current->score[1]},   current->winner, current->num_pieces,
            zel::depth,       zel::platform::random_state_for_testing()};
}

struct Move {
    int result, column, row;
    std::uint32_t random_state;
    bool operator==(const Move &) const = default;
};

Move choose(int player, int level) {
    Move move{0, -1, -1, 0};
    move.result = zel_choose_move(player, level, &move.column, &move.row);
    move.random_state = zel::platform::random_state_for_testing();
    return move;
}

TEST_F(Hint, LeavesTheGameTheGeneratorAndTheNextMoveAsTheyWere) {
    struct Case {
        const char *name;
        std::vector<int> opening;
        int level;
        long stop_after_polls;
    } cases[] = {
        // The empty board ties its columns in pairs: the move draws numbers.
        {"EmptyBoard", {}, 6, -1},
        {"Midgame", {3, 3, 4, 2, 2, 4}, 7, -1},
        {"StoppedAnalysis", {3, 3, 4, 2}, 9, 200},
        {"WinAtOnce", {1, 6, 2, 6, 3, 5}, 5, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t seed = 77;
        // The move of a game that was never analysed.
        zel::platform::seed_random(seed);
        int player = start(7, 6, 4, c.opening);
        const Move expected = choose(player, c.level);
        zel_reset_engine();

        zel::platform::seed_random(seed);
        player = start(7, 6, 4, c.opening);
        zel_set_poll(count_polls_then_stop, 0);
        stop_after_polls = c.stop_after_polls;
        const Visible before = visible();
        for (int analysed_player : {player, player ^ 1}) {
            value_columns(analysed_player, c.level);
            EXPECT_EQ(visible(), before);
            EXPECT_FALSE(zel::move_in_progress);
        }
        zel_set_poll(nullptr, 0);
        EXPECT_EQ(choose(player, c.level), expected);
        zel_reset_engine();
    }
}

// Stores the game, finishes it and restores it; true when the restore takes
// it back with the same board.
bool store_and_restore(const std::string &path) {
    const std::string board = board_snapshot();
    if (!zel_store_game(path.c_str(), nullptr, 0)) return false;
    zel_finish_game();
    return zel_restore_game(path.c_str(), nullptr, 0) && board_snapshot() == board;
}

TEST_F(Hint, AGameStoredAfterAnAnalysisRestores) {
    // The scratch entries are stored with the game, and the restore takes
    // only whole positions. The search leaves entries to be completed from
    // the entry below; a later column that needs no search (it completes a
    // line at once, or comes after a stop) replaces that entry.
    TestDir dir;
    const std::string path = dir / "game.dat";
    struct Case {
        const char *name;
        std::vector<int> opening;
        int level;
        std::int32_t interval;  // of the poll; 0: no callback, a callback would complete the entries
        long stop_after_polls;
    } cases[] = {
        // Column 0, the last in order, completes row 0 at once.
        {"LastColumnWinsAtOnce", {1, 4, 2, 4, 3, 5}, 2, 0, -1},
        // Polls far apart leave the wound-down lines unwritten.
        {"StoppedBetweenPolls", {}, 8, 50, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int player = start(7, 6, 4, c.opening);
        clock_step = 1;
        poll_calls = 0;
        stop_after_polls = c.stop_after_polls;
        if (c.interval > 0) zel_set_poll(count_polls_then_stop, c.interval);
        value_columns(player, c.level);
        EXPECT_TRUE(store_and_restore(path));
        zel_reset_engine();
    }

    std::mt19937 random(4242);
    for (int trial = 0; trial < 100; ++trial) {
        SCOPED_TRACE(trial);
        zel_start_game(7, 6, 4);
        const int player = random_opening(random, static_cast<int>(random() % 30));
        poll_calls = 0;
        stop_after_polls = trial % 2 == 0 ? static_cast<long>(random() % 20) : -1;
        zel_set_poll(count_polls_then_stop, 1 + static_cast<int>(random() % 40));
        value_columns(player, 1 + static_cast<int>(random() % 9));
        EXPECT_TRUE(store_and_restore(path));
        zel_reset_engine();
    }
}

TEST_F(Hint, AStopMarksTheColumnInProgressAndTheUnsearchedOnesNotKnown) {
    // Column 0 full; in the order 3, 4, 2, 5, 1, 6, 0 the stop comes during
    // one column's search.
    const std::vector<int> opening{0, 0, 0, 0, 0, 0, 3, 3};
    const int level = 7;
    const int player = start(7, 6, 4, opening);
    const std::vector<int> exact = value_columns(player, level);
    zel_set_poll(count_polls_then_stop, 0);
    const std::vector<long> invocations = [&] {
        // Invocations of the search per column, in the order searched.
        std::vector<long> counts;
        for (int c : {3, 4, 2, 5, 1, 6}) {
            zel::push_position();
            zel::place_piece(player, c);
            poll_calls = 0;
            zel::next_poll_time = 0;
            zel::search_value(player, level, -ZEL_WIN_VALUE, ZEL_WIN_VALUE);
            zel::pop_position();
            counts.push_back(poll_calls);
        }
        return counts;
    }();
    const std::vector<int> order{3, 4, 2, 5, 1, 6};
    long polls_before = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "stop in column " << order[k]);
        // The stop is asked at the first poll of column k's search.
        poll_calls = 0;
        stop_after_polls = polls_before;
        int complete = -1;
        const std::vector<int> values = value_columns(player, level, &complete);
        EXPECT_EQ(complete, 0);
        for (std::size_t j = 0; j < order.size(); ++j)
            EXPECT_EQ(values[order[j]], j < k ? exact[order[j]] : ZEL_COLUMN_NOT_KNOWN) << "column " << order[j];
        EXPECT_EQ(values[0], ZEL_COLUMN_FULL);
        polls_before += invocations[k];
    }
    // Every column searched, no stop: all known again.
    poll_calls = 0;
    stop_after_polls = polls_before;
    int complete = -1;
    EXPECT_EQ(value_columns(player, level, &complete), exact);
    EXPECT_EQ(complete, 1);
}

TEST_F(Hint, AStopKeepsTheColumnsThatNeedNoSearch) {
    // Columns 0 and 4 win at once, column 6 is full; the stop comes in
    // column 3's search, the first.
    const int player = start(7, 6, 4, {1, 6, 2, 6, 3, 6, 6, 6, 6, 5});
    zel_set_poll(count_polls_then_stop, 0);
    stop_after_polls = 0;
    const std::vector<int> values = value_columns(player, 4);
    EXPECT_EQ(values,
              (std::vector<int>{ZEL_WIN_VALUE - 1, ZEL_COLUMN_NOT_KNOWN, ZEL_COLUMN_NOT_KNOWN, ZEL_COLUMN_NOT_KNOWN,
                                ZEL_WIN_VALUE - 1, ZEL_COLUMN_NOT_KNOWN, ZEL_COLUMN_FULL}));
    EXPECT_EQ(root_child_polls, 1);  // the columns after the stop are not searched at all
    // The next analysis starts afresh.
    zel_set_poll(nullptr, 0);
    int complete = -1;
    EXPECT_EQ(value_columns(player, 4, &complete), plain_columns(player, 4));
    EXPECT_EQ(complete, 1);
}

TEST_F(Hint, PollsComeEveryIntervalOverTheWholeAnalysis) {
    // At level 1 each column's search is a single invocation, one clock read;
    // the clock moves on 1 ms per read and the interval is 2 ms. The deadline
    // is set once (read 1, at 1 ms, for 3 ms): reads 2 to 8 are the columns,
    // at 2 to 8 ms, and poll at 3, 5 and 7 ms. Restarting it for every
    // column would never poll.
    zel_start_game(7, 6, 4);
    clock_step = 1;
    zel_set_poll(count_polls_then_stop, 2);
    value_columns(0, 1);
    EXPECT_EQ(poll_calls, 3);
    EXPECT_EQ(fake_now, 8);
}

// One case a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Hint, Assertions,
    ::testing::Values(
        AssertionCase{"ValueWithoutGame", [] { int v[7]; zel_value_columns(0, 1, v); }, "game_in_progress"},
        AssertionCase{"ValueWhileSearching",
                      [] { zel_start_game(7, 6, 4); zel::move_in_progress = true; int v[7]; zel_value_columns(0, 1, v); },
                      "!move_in_progress"},
        AssertionCase{"ValueFromTheCallback",
                      [] {
                          zel_start_game(7, 6, 4);
                          zel_set_poll([] { int v[7]; zel_value_columns(0, 1, v); }, 0);
                          int v[7];
                          zel_value_columns(0, 2, v);
                      },
                      "!move_in_progress"},
        AssertionCase{"PlayFromTheCallback",
                      [] {
                          zel_start_game(7, 6, 4);
                          zel_set_poll([] { zel_play_move(0, 0, nullptr); }, 0);
                          int v[7];
                          zel_value_columns(0, 2, v);
                      },
                      "!move_in_progress"},
        AssertionCase{"LevelZero", [] { zel_start_game(7, 6, 4); int v[7]; zel_value_columns(0, 0, v); },
                      "level>=1 && level<=ZEL_MAX_LEVEL"},
        AssertionCase{"LevelSeventeen", [] { zel_start_game(7, 6, 4); int v[7]; zel_value_columns(0, 17, v); },
                      "level>=1 && level<=ZEL_MAX_LEVEL"}),
    case_name);
// clang-format on

}  // namespace
