// Move search: values, cut-offs, polling, stopping and the root tie-break.
#include <climits>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "fixtures.h"
#include "plain_negamax.h"

namespace {

using zel::current;
constexpr int WIN = 2147483647;
constexpr int MINUS_INFINITY = -2147483647;

// A clock that tests drive: it counts its reads and can jump once.
std::int32_t fake_now;
long clock_reads;
long jump_after_reads;  // -1: never
std::int32_t jump_to;

std::int32_t fake_clock() {
    ++clock_reads;
    if (jump_after_reads >= 0 && clock_reads > jump_after_reads) fake_now = jump_to;
    return fake_now;
}

long poll_calls;
void count_polls() { ++poll_calls; }

class Search : public SearchFixture {
protected:
    Search() : SearchFixture(fake_clock) {}
    void SetUp() override {
        SearchFixture::SetUp();
        fake_now = 0;
        clock_reads = poll_calls = 0;
        jump_after_reads = -1;
    }
};

TEST_F(Search, WinningColumnIsPlayedAsSoonAsTheOrderReachesIt) {
    struct Case {
        const char *name;
        std::vector<int> opening;
        int column;
        long clock_reads;  // one per root column searched before it, none for the winning one
    } cases[] = {
        // Row 0 held in columns 1 to 3: columns 4 and 0 both win; 4 comes first.
        {"SecondInOrder", {1, 6, 2, 6, 3, 5}, 4, 1},
        // Row 0 held in columns 4 to 6: column 3, first in order, wins.
        {"FirstInOrder", {4, 0, 5, 0, 6, 1}, 3, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int player = start(7, 6, 4, c.opening);
        clock_reads = 0;
        int column = -1, row = -1;
        EXPECT_EQ(zel_choose_move(player, 4, &column, &row), 1);
        EXPECT_EQ(column, c.column);
        EXPECT_EQ(row, 0);
        EXPECT_EQ(zel_has_won(player), 1);
        EXPECT_EQ(clock_reads, c.clock_reads);
        EXPECT_EQ(zel::platform::random_state_for_testing(), 1u);
        zel_reset_engine();
    }
}

TEST_F(Search, LevelOneValuesEachColumnByItsStaticEvaluation) {
    const int player = start(7, 6, 4, {3, 3, 2});
    int best_column = -1, best_value = INT_MIN, ties = 0;
    for (auto [column, value] : root_values(player, 1)) {
        if (value > best_value)
            best_value = value, best_column = column, ties = 0;
        else if (value == best_value)
            ++ties;
    }
    ASSERT_EQ(ties, 0);
    int column = -1;
    zel_choose_move(player, 1, &column, nullptr);
    EXPECT_EQ(column, best_column);
}

TEST_F(Search, PlaysAColumnOfTheBestPlainNegamaxValue) {
    struct Case {
        int width, height, num, max_level;
    } cases[] = {{5, 4, 3, 6}, {7, 6, 4, 4}, {4, 4, 4, 7}, {3, 3, 3, 9}};
    std::mt19937 random(20261218);
    for (const Case &c : cases)
        for (int level = 1; level <= c.max_level; ++level)
            for (int trial = 0; trial < 12; ++trial) {
                zel_start_game(c.width, c.height, c.num);
                // A random opening without a winner.
                int player = 0;
                const int pieces = static_cast<int>(random() % (c.width * c.height - 1));
                for (int i = 0; i < pieces && current->winner == ZEL_NONE; ++i)
                    if (zel_play_move(player, static_cast<int>(random() % c.width), nullptr)) player ^= 1;
                if (current->winner == ZEL_NONE) {
                    auto values = root_values(player, level);
                    int best = MINUS_INFINITY;
                    for (auto [column, value] : values) best = std::max(best, value);
                    int column = -1;
                    ASSERT_EQ(zel_choose_move(player, level, &column, nullptr), 1);
                    bool best_played = false;
                    for (auto [col, value] : values) best_played |= col == column && value == best;
                    EXPECT_TRUE(best_played) << c.width << "x" << c.height << "x" << c.num << " level " << level
                                             << " trial " << trial << ": played " << column;
                }
                zel_finish_game();
            }
}

TEST_F(Search, PrefersSoonerWinsAndLaterLosses) {
    struct Case {
        const char *name;
        std::vector<int> opening;
        int column;
    } cases[] = {
        // Column 2, first in order, wins at ply 5; column 3 wins at ply 3.
        {"SoonerWin", {0, 0, 3, 2, 2, 4}, 3},
        // Every column loses; column 3 alone lasts until ply 4.
        {"LaterLoss", {0, 0, 0, 1, 0, 2}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int player = start(5, 4, 3, c.opening);
        int column = -1;
        zel_choose_move(player, 5, &column, nullptr);
        EXPECT_EQ(column, c.column);
        zel_reset_engine();
    }
}

TEST_F(Search, CompletedLinesAreWorthMoreTheSoonerTheyCome) {
    // One row of three cells, two in a row to win: lines (0,1) and (1,2).
    struct Case {
        const char *name;
        std::vector<int> opening;
        int column, level, value;  // the root move, the level, the value for its player
    } cases[] = {
        // The middle threatens both lines: a win at ply 3, also when ply 3 is the level.
        {"WinAtPlyThree", {}, 1, 3, WIN - 3},
        {"WinAtTheLevel", {}, 1, 4, WIN - 3},
        // The opponent holds the middle: it completes a line at ply 2.
        {"LossAtPlyTwo", {1}, 0, 3, -(WIN - 2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zel_start_game(3, 1, 2);
        if (!c.opening.empty()) zel_play_move(1, c.opening[0], nullptr);
        zel::push_position();
        zel::place_piece(0, c.column);
        EXPECT_EQ(zel::search_value(0, c.level, MINUS_INFINITY, WIN), c.value);
        zel::pop_position();
        zel_finish_game();
    }
    // Below the ply of the win, only the static evaluation is seen.
    zel_start_game(3, 1, 2);
    zel::push_position();
    zel::place_piece(0, 1);
    EXPECT_LT(std::abs(zel::search_value(0, 2, MINUS_INFINITY, WIN)), 10);
    zel::pop_position();
}

TEST_F(Search, OnlyAValueAboveBetaCutsOff) {
    // From the empty board, the centre is the mover's best child (14), and first.
    zel_start_game(7, 6, 4);
    zel_set_poll(count_polls, 0);
    struct Case {
        int beta;
        long invocations;  // the node itself and each child examined
    } cases[] = {{14, 8}, {13, 2}};
    for (const Case &c : cases) {
        poll_calls = 0;
        zel::next_poll_time = 0;
        EXPECT_EQ(zel::search_value(1, 1, MINUS_INFINITY, c.beta), -14);
        EXPECT_EQ(poll_calls, c.invocations) << "beta " << c.beta;
    }
}

// The generator's state after `draws` numbers drawn from `seed`.
std::uint32_t state_after_draws(std::uint32_t seed, int draws) {
    zel::platform::seed_random(seed);
    for (int i = 0; i < draws; ++i) zel::platform::next_random();
    return zel::platform::random_state_for_testing();
}

TEST_F(Search, TiesAmongTheBestColumnsFollowTheGenerator) {
    // No line fits on the board: every column is worth 0 at every level.
    struct Case {
        std::uint32_t seed;
        int column;  // recorded from a run with this seed
    } cases[] = {{1, 6}, {2, 5}, {3, 6}, {7, 5}, {42, 0}, {1234, 5}, {99999, 5}, {2026, 2}};
    std::set<int> chosen_columns;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed);
        zel::platform::seed_random(c.seed);
        zel_start_game(7, 6, 8);
        int column = -1;
        zel_choose_move(0, 2, &column, nullptr);
        EXPECT_EQ(column, c.column);
        // One draw for each tying column after the first.
        const std::uint32_t state = zel::platform::random_state_for_testing();
        EXPECT_EQ(state, state_after_draws(c.seed, 6));
        chosen_columns.insert(column);
        zel_finish_game();
    }
    EXPECT_GE(chosen_columns.size(), 3u);
}

TEST_F(Search, EveryTyingColumnIsChosenAboutAsOftenOverManySeeds) {
    // Seven columns of equal value, searched from 7000 seeds: each is chosen
    // near its even share of 1000 (the remainder modulo 10000 of a draw up to
    // 32767 leans toward replacing the choice, so later columns come more often).
    std::map<int, int> times_chosen;
    for (std::uint32_t seed = 1; seed <= 7000; ++seed) {
        zel::platform::seed_random(seed);
        zel_start_game(7, 6, 8);
        int column = -1;
        zel_choose_move(0, 1, &column, nullptr);
        ++times_chosen[column];
        zel_finish_game();
    }
    ASSERT_EQ(times_chosen.size(), 7u);
    for (auto [column, times] : times_chosen) {
        EXPECT_GT(times, 500) << "column " << column;
        EXPECT_LT(times, 1500) << "column " << column;
    }
}

TEST_F(Search, SecondOfTwoTiedColumnsReplacesTheFirstBelowFiveThousand) {
    // On a 6-wide board the two middle columns are the best, and equal.
    struct Case {
        std::uint32_t seed;
        int draw;  // the seed's first number modulo 10000
        int column;
    } cases[] = {{15843, 4999, 3}, {4563, 5000, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "draw " << c.draw);
        zel::platform::seed_random(c.seed);
        ASSERT_EQ(zel::platform::next_random() % 10000, c.draw);
        zel::platform::seed_random(c.seed);
        zel_start_game(6, 6, 4);
        int column = -1;
        zel_choose_move(0, 1, &column, nullptr);
        EXPECT_EQ(column, c.column);
        zel_finish_game();
    }
}

TEST_F(Search, StrictlyBetterColumnsDrawNoNumber) {
    zel_start_game(7, 6, 4);
    int column = -1;
    zel_choose_move(0, 1, &column, nullptr);
    EXPECT_EQ(column, 3);
    EXPECT_EQ(zel::platform::random_state_for_testing(), 1u);
}

TEST_F(Search, NoPlayableColumnPlaysNothingAndTouchesNothing) {
    zel_start_game(2, 1, 3);
    zel_play_move(0, 0, nullptr);
    zel_play_move(1, 1, nullptr);
    zel_set_poll(count_polls, 0);
    clock_reads = 0;
    int column = 42, row = 42;
    EXPECT_EQ(zel_choose_move(0, 3, &column, &row), 0);
    EXPECT_EQ(column, 42);
    EXPECT_EQ(row, 42);
    EXPECT_EQ(clock_reads, 0);
    EXPECT_EQ(poll_calls, 0);
    EXPECT_EQ(zel::platform::random_state_for_testing(), 1u);
    EXPECT_FALSE(zel::move_in_progress);
    EXPECT_EQ(current->num_pieces, 2);
}

TEST_F(Search, BoardFillingUpInsideTheSearchIsValuedStatically) {
    // Two empty cells left and level 4: the search runs out of moves first.
    zel_start_game(2, 2, 3);
    zel_play_move(0, 0, nullptr);
    zel_play_move(1, 1, nullptr);
    int column = -1;
    EXPECT_EQ(zel_choose_move(0, 4, &column, nullptr), 1);
    EXPECT_EQ(zel_board_full(), 0);
    EXPECT_EQ(current->num_pieces, 3);
}

// Invocation counts and the scratch entries a search leaves behind: any
// change to what the search visits, or to how it copies and scores, shows
// here. The entries are stored with the game.
std::uint64_t scratch_entries_hash() {
    std::uint64_t hash = 1469598103934665603u;
    auto mix = [&hash](const void *data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i)
            hash = (hash ^ static_cast<const unsigned char *>(data)[i]) * 1099511628211u;
    };
    for (int k = 1; k < zel::positions_allocated; ++k) {
        const zel::Position &entry = zel::position_stack[k];
        for (int c = 0; c < zel::width; ++c) mix(entry.board[c], zel::height);
        mix(entry.line_value[0], 4 * zel::line_count);
        mix(entry.line_value[1], 4 * zel::line_count);
        mix(entry.score, sizeof entry.score);
        mix(&entry.winner, sizeof entry.winner);
        mix(&entry.num_pieces, sizeof entry.num_pieces);
    }
    return hash;
}

long stop_after_polls;  // -1: never
void count_polls_then_stop() {
    if (++poll_calls > stop_after_polls && stop_after_polls >= 0) zel_stop_search();
}

TEST_F(Search, SignatureOfFixedSearches) {
    struct Case {
        std::vector<int> opening;
        int level;
        long stop_after_polls;
        long invocations;
        int column, row;
        std::uint64_t scratch_hash;  // 0: not pinned
    } cases[] = {
        {{}, 8, -1, 46945, -1, -1, 0},
        {{}, 10, -1, 375690, -1, -1, 0},
        {{3, 3, 4, 2}, 8, -1, 85297, 3, 2, 0x84931c9f7efa12b8u},
        {{3, 3, 4, 2}, 10, 500, 740, 3, 2, 0x05fe7a65326fb621u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << ", stop after " << c.stop_after_polls);
        const int player = start(7, 6, 4, c.opening);
        zel_set_poll(count_polls_then_stop, 0);
        stop_after_polls = c.stop_after_polls;
        poll_calls = clock_reads = 0;
        int column = -1, row = -1;
        zel_choose_move(player, c.level, &column, &row);
        EXPECT_EQ(poll_calls, c.invocations);
        EXPECT_EQ(clock_reads, c.invocations + 7);  // and once per root column
        EXPECT_EQ(zel::positions_allocated, c.level + 1);
        if (c.column >= 0) {
            EXPECT_EQ(column, c.column);
            EXPECT_EQ(row, c.row);
        }
        if (c.scratch_hash) {
            EXPECT_EQ(scratch_entries_hash(), c.scratch_hash);
        }
        zel_reset_engine();
    }
}

TEST_F(Search, WithoutACallbackTheClockIsReadOncePerRootColumn) {
    zel_start_game(7, 6, 4);
    zel_choose_move(0, 6, nullptr, nullptr);
    EXPECT_EQ(clock_reads, 7);
}

std::vector<long> poll_reads;
void record_poll() { poll_reads.push_back(clock_reads); }

TEST_F(Search, AfterAStallTheCallbackCatchesUpOneIntervalPerInvocation) {
    zel_start_game(7, 6, 4);
    zel_set_poll(record_poll, 10);
    poll_reads.clear();
    // The root reads 0 and sets the deadline to 10; from the 6th read on the
    // clock stands at 35, three deadlines later.
    jump_after_reads = 5;
    jump_to = 35;
    zel_choose_move(0, 6, nullptr, nullptr);
    EXPECT_EQ(poll_reads, (std::vector<long>{6, 7, 8}));
}

long depth_one_polls;
void stop_at_once() {
    ++poll_calls;
    depth_one_polls += zel::depth == 1;
    zel_stop_search();
}

TEST_F(Search, StopWindsDownButValuesEveryRootColumnAndPlays) {
    zel_start_game(7, 6, 4);
    zel_set_poll(stop_at_once, 0);
    depth_one_polls = 0;
    int column = -1;
    EXPECT_EQ(zel_choose_move(0, 10, &column, nullptr), 1);
    EXPECT_EQ(depth_one_polls, 7);  // every root column was still searched
    // Each root column follows one line down to the level, valuing the
    // other replies on it statically.
    EXPECT_LE(poll_calls, 7 * 10 * 7);
    EXPECT_EQ(current->num_pieces, 1);
    EXPECT_TRUE(zel::stop_requested);

    // The next search starts afresh.
    zel_set_poll(count_polls, 0);
    poll_calls = 0;
    zel_choose_move(1, 8, nullptr, nullptr);
    EXPECT_FALSE(zel::stop_requested);
    EXPECT_GT(poll_calls, 7 * 8 * 7);
}

// The position the search is examining, as the queries show it from inside
// the callback: its board must agree with its piece count and its scores.
long inconsistent_polls;
void check_current_position() {
    ++poll_calls;
    const char *const *board = zel_current_board();
    int pieces = 0;
    for (int c = 0; c < zel::width; ++c)
        for (int r = 0; r < zel::height; ++r) {
            const bool occupied = board[c][r] != ZEL_NONE;
            pieces += occupied;
            if (occupied && r > 0 && board[c][r - 1] == ZEL_NONE) ++inconsistent_polls;
        }
    if (pieces != current->num_pieces) ++inconsistent_polls;
    for (int p = 0; p < 2; ++p) {
        long long sum = 0;
        for (int l = 0; l < zel::line_count; ++l) sum += current->line_value[p][l];
        if (sum != zel_player_score(p)) ++inconsistent_polls;
    }
}

TEST_F(Search, CallbackSeesTheExaminedPositionInFull) {
    start(7, 6, 4, {3, 3, 2});
    zel_set_poll(check_current_position, 0);
    inconsistent_polls = 0;
    zel_choose_move(1, 6, nullptr, nullptr);
    EXPECT_GT(poll_calls, 1000);
    EXPECT_EQ(inconsistent_polls, 0);
}

TEST_F(Search, NoCallbackNoPoll) {
    zel_start_game(7, 6, 4);
    zel_set_poll(count_polls, 0);
    zel_set_poll(nullptr, 0);
    zel_choose_move(0, 5, nullptr, nullptr);
    EXPECT_EQ(poll_calls, 0);
}

void start_standard() { zel_start_game(7, 6, 4); }

// One case a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Search, Assertions,
    ::testing::Values(
        AssertionCase{"ChooseWithoutGame", [] { zel_choose_move(0, 0, nullptr, nullptr); }, "game_in_progress"},
        AssertionCase{"ChooseWhileSearching",
                      [] { start_standard(); zel::move_in_progress = true; zel_choose_move(0, 0, nullptr, nullptr); },
                      "!move_in_progress"},
        AssertionCase{"LevelZero", [] { start_standard(); zel_choose_move(0, 0, nullptr, nullptr); },
                      "level>=1 && level<=ZEL_MAX_LEVEL"},
        AssertionCase{"LevelSeventeen", [] { start_standard(); zel_choose_move(0, 17, nullptr, nullptr); },
                      "level>=1 && level<=ZEL_MAX_LEVEL"},
        AssertionCase{"StopOutsideASearch", [] { start_standard(); zel_stop_search(); }, "move_in_progress"},
        AssertionCase{"PlayFromTheCallback",
                      [] {
                          start_standard();
                          zel_set_poll([] { zel_play_move(0, 0, nullptr); }, 0);
                          zel_choose_move(0, 2, nullptr, nullptr);
                      },
                      "!move_in_progress"}),
    case_name);
// clang-format on

}  // namespace
