// The best move within a budget that the referee's `perfect` and the page's
// Perfect share: the book at once, the solve in time, the outcome proved
// first and kept when the solve is cut short, the search on a board too
// large to solve, and the one tie rule. The positions are chosen far from
// their time limits, so that a busy machine gives the same answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "exact_play/best_move.h"
#include "zel.h"

namespace {

using std::chrono::milliseconds;

class BestMove : public ::testing::Test {
protected:
    // No game, no book and the solver's table afresh, before and after.
    void SetUp() override { zel_reset_engine(); }
    void TearDown() override { zel_reset_engine(); }

    // A game of the shape with `moves` played, columns from 1, the first player 0.
    static void start(int width, int height, int num, const std::string &moves) {
        zel_start_game(width, height, num);
        for (std::size_t i = 0; i < moves.size(); ++i)
            ASSERT_TRUE(zel_play_move(static_cast<int>(i % 2), moves[i] - '1', nullptr)) << moves << " at " << i;
    }

    static void hold_book() { ASSERT_EQ(zel_load_book(SHIPPED_BOOK_PATH), ZEL_BOOK_LOADED); }

    static std::vector<std::string> board() {
        int width = 0, height = 0;
        zel_game_shape(&width, &height, nullptr);
        std::vector<std::string> columns;
        for (int c = 0; c < width; ++c) columns.emplace_back(zel_current_board()[c], zel_current_board()[c] + height);
        return columns;
    }
};

// Ten pieces of 7 x 6, the first player to move and winning: see the test.
constexpr const char *PROVED_FIRST = "5155114224";

// Signed plies of an exact value: d for the mover's line at ply d, -d for the opponent's, 0 a draw.
int plies_of(int value) {
    int plies = 0;
    return zel_read_exact_value(value, &plies) == ZEL_READ_LOSS ? -plies : plies;
}

TEST_F(BestMove, TheBookAnswersTheOpeningWithNoTimeAtAll) {
    // The empty board: the first player wins with its 21st piece by the
    // centre column alone, the columns beside it draw.
    hold_book();
    start(7, 6, 4, "");
    const exact_play::BestValues best = exact_play::best_values(0, milliseconds(0));
    EXPECT_EQ(best.found, exact_play::Found::solved);
    const std::vector<int> plies = [&] {
        std::vector<int> all;
        for (int value : best.values) all.push_back(plies_of(value));
        return all;
    }();
    EXPECT_EQ(plies, (std::vector<int>{-40, -42, 0, 41, 0, -42, -40}));
    EXPECT_EQ(exact_play::best_column(best.values, 12345), 3);
}

TEST_F(BestMove, APositionSolvedInTimeGivesThePerfectMove) {
    struct Case {
        const char *what;
        const char *moves;  // 7 x 6, the first player to move
        std::vector<int> best_columns;
    } cases[] = {
        // Column 4 wins at once, every other column draws.
        {"the quickest win", "2217644445732512363365563125", {3}},
        // Column 4 draws, every other column loses at the next move.
        {"the only drawing move", "656677664516724752421753252724", {3}},
        // Every column loses: columns 3 and 4 hold out to the board's last cell.
        {"the longest defence", "536625725465346653117776", {2, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        zel_reset_engine();
        start(7, 6, 4, c.moves);
        const exact_play::BestValues best = exact_play::best_values(0, std::chrono::minutes(1));
        EXPECT_EQ(best.found, exact_play::Found::solved);
        EXPECT_FALSE(exact_play::budget_ran_out());
        const int best_value = *std::max_element(best.values.begin(), best.values.end());
        std::vector<int> best_columns;
        for (int column = 0; column < 7; ++column)
            if (best.values[static_cast<std::size_t>(column)] == best_value) best_columns.push_back(column);
        EXPECT_EQ(best_columns, c.best_columns);
    }
}

TEST_F(BestMove, AWonPositionWhoseSolveIsCutShortKeepsAWinningColumn) {
    struct Case {
        const char *what;
        int width, height;
        const char *moves;
        int budget_ms;
        int kept_value;  // the column's: its exact value when finished, 0 when proved by its outcome alone
    } cases[] = {
        // Column 4 completes a line at once; every other column leaves a
        // long solve, which 2 ms cannot finish: the column that wins at
        // once keeps the win, with its exact value.
        {"a column that wins at once", 7, 6, "414147", 2, ZEL_WIN_VALUE - 1},
        // Column 4 makes three in the bottom row with both ends open, a win
        // at ply 3; but the solve of every column cannot finish on a board
        // this large. The position's outcome and column 4's own take
        // microseconds, after a level-8 search to order the columns, which
        // under the sanitizers on a busy machine took more than 150 ms.
        {"a column proved by its own outcome", 9, 8, "2233", 2000, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        zel_reset_engine();
        start(c.width, c.height, 4, c.moves);
        const std::vector<std::string> before = board();
        const exact_play::BestValues best = exact_play::best_values(0, milliseconds(c.budget_ms));
        EXPECT_EQ(best.found, exact_play::Found::outcome_kept);
        EXPECT_EQ(best.outcome, 1);
        EXPECT_EQ(board(), before) << "the game's position is the same";
        const int column = exact_play::best_column(best.values, 0);
        ASSERT_GE(column, 0);
        EXPECT_EQ(best.values[static_cast<std::size_t>(column)], c.kept_value);
        // The only columns left known keep the win.
        for (int value : best.values) EXPECT_TRUE(value == ZEL_COLUMN_NOT_KNOWN || value == c.kept_value || value > 0);
        // The opponent, after that column, loses with perfect play.
        ASSERT_TRUE(zel_play_move(0, column, nullptr));
        if (!zel_has_won(0)) {
            zel_set_poll(nullptr, 0);
            int outcome = 0;
            ASSERT_TRUE(zel_solve_outcome(1, &outcome));
            EXPECT_EQ(outcome, -1) << "column " << column;
        }
    }
}

TEST_F(BestMove, BeyondTheBookAColumnIsProvedBeforeEveryColumnIsSolved) {
    // Ten pieces, one past the book. The first player wins by columns 4
    // and 6 (6 leaves two threats at once), which a column's own outcome
    // proves in some 20 ms here (150 ms under the sanitizers, most of it
    // the table's allocation and the search that orders the columns);
    // every column's exact value takes 1 to 1.5 s here (5 s under the
    // sanitizers). Within 1 s the proof comes first, and its column is
    // played when the solve is cut short, as it is but on a machine far
    // faster than this one.
    hold_book();
    start(7, 6, 4, PROVED_FIRST);
    const std::vector<std::string> before = board();
    const exact_play::BestValues best = exact_play::best_values(0, milliseconds(1000));
    EXPECT_NE(best.found, exact_play::Found::searched);
    if (best.found == exact_play::Found::outcome_kept) {
        EXPECT_EQ(best.outcome, 1);
    }
    EXPECT_EQ(board(), before) << "the game's position is the same";
    const int column = exact_play::best_column(best.values, 0);
    ASSERT_GE(column, 0);
    // The opponent, after that column, loses with perfect play, as an unbounded solve says.
    ASSERT_TRUE(zel_play_move(0, column, nullptr));
    zel_set_poll(nullptr, 0);
    int outcome = 0;
    ASSERT_TRUE(zel_solve_outcome(1, &outcome));
    EXPECT_EQ(outcome, -1) << "column " << column + 1;
}

TEST_F(BestMove, ABoardTooLargeToSolveGetsTheDeepestLevelDone) {
    // 12 x 10 is beyond the solver. The first player holds columns 1 to 3 of
    // the bottom row, the second player's pieces on top: column 4 wins at
    // once, as every level sees.
    for (const int budget_ms : {0, 300}) {
        SCOPED_TRACE(budget_ms);
        zel_reset_engine();
        start(12, 10, 4, "112233");
        const exact_play::BestValues best = exact_play::best_values(0, milliseconds(budget_ms));
        EXPECT_EQ(best.found, exact_play::Found::searched);
        ASSERT_GE(best.level, 1);
        ASSERT_LE(best.level, ZEL_MAX_LEVEL);
        // With no time, level 1 all the same, though the budget ran out.
        if (budget_ms == 0) {
            EXPECT_EQ(best.level, 1);
            EXPECT_TRUE(exact_play::budget_ran_out());
        }
        // The values are that level's, in full.
        std::vector<int> values(12);
        zel_set_poll(nullptr, 0);
        ASSERT_TRUE(zel_value_columns(0, best.level, values.data()));
        EXPECT_EQ(best.values, values);
        EXPECT_EQ(exact_play::best_column(best.values, 7), 3);
    }
}

TEST_F(BestMove, TheDeepestLevelKeepsOnlyWholeLevels) {
    start(7, 6, 4, "4453");
    const exact_play::LevelValues done = exact_play::deepest_level(0, 4, std::chrono::minutes(1));
    EXPECT_EQ(done.level, 4);
    EXPECT_FALSE(exact_play::budget_ran_out());
    std::vector<int> values(7);
    zel_set_poll(nullptr, 0);
    ASSERT_TRUE(zel_value_columns(0, 4, values.data()));
    EXPECT_EQ(done.values, values);

    // No time: no level, and no value, not even the cut-short level's.
    const exact_play::LevelValues none = exact_play::deepest_level(0, 4, milliseconds(0));
    EXPECT_EQ(none.level, 0);
    EXPECT_TRUE(exact_play::budget_ran_out());
    EXPECT_EQ(none.values, std::vector<int>(7, ZEL_COLUMN_NOT_KNOWN));
}

TEST(BestColumn, TheRandomNumberChoosesAmongTheBestOnly) {
    constexpr int full = ZEL_COLUMN_FULL, unknown = ZEL_COLUMN_NOT_KNOWN;
    struct Case {
        std::vector<int> values;
        unsigned random;
        int column;
    } cases[] = {
        // Three ties for 7, counted from the left, the random number modulo three.
        {{5, 7, 7, full, 7}, 0, 1},
        {{5, 7, 7, full, 7}, 1, 2},
        {{5, 7, 7, full, 7}, 2, 4},
        {{5, 7, 7, full, 7}, 3, 1},
        {{5, 7, 7, full, 7}, 4294967295U, 1},
        // One best: whatever the number.
        {{-3, 0, -3}, 8, 1},
        // A column not known only where nothing else is, a full one never.
        {{full, unknown, -3}, 1, 2},
        {{full, unknown, full, unknown}, 1, 3},
        {{full, full}, 0, -1},
        {{}, 0, -1},
    };
    for (const Case &c : cases) {
        std::string values;
        for (int value : c.values) values += std::to_string(value) + " ";
        EXPECT_EQ(exact_play::best_column(c.values, c.random), c.column) << values << "random " << c.random;
    }
}

}  // namespace
