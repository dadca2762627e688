// The page's binding: arguments the engine would assert on are refused, the
// queries report the engine's game, the time budget stops a search, and the
// exact solver's values and moves come within it.
#include <gtest/gtest.h>

#include <vector>

#include "binding.h"
#include "zel.h"

namespace {

class Binding : public ::testing::Test {
protected:
    void TearDown() override { zelweb_start_game(0, 0, 0); }  // a refused start leaves no game
};

TEST_F(Binding, RefusesWhatTheEngineWouldAssertOn) {
    // No game: every call answers without asserting.
    EXPECT_EQ(zelweb_start_game(0, 6, 4), 0);
    EXPECT_EQ(zelweb_play_move(0, 0), -1);
    EXPECT_EQ(zelweb_choose_move(0, 1, 100), -1);
    EXPECT_EQ(zelweb_cell(0, 0), ZEL_NONE);
    EXPECT_EQ(zelweb_winner(), ZEL_NONE);
    EXPECT_EQ(zelweb_winning_line(0), -1);

    struct {
        int width, height, num;
    } refused_shapes[] = {{0, 6, 4}, {7, 0, 4}, {7, 6, 0}, {ZELWEB_MAX_SIDE + 1, 6, 4}, {7, -1, 4}, {7, 6, 31}};
    for (auto shape : refused_shapes) {
        ASSERT_EQ(zelweb_start_game(7, 6, 4), 1);
        EXPECT_EQ(zelweb_start_game(shape.width, shape.height, shape.num), 0)
            << shape.width << " x " << shape.height << ", " << shape.num;
        // The game before is gone.
        EXPECT_EQ(zelweb_play_move(0, 3), -1);
        EXPECT_EQ(zelweb_cell(0, 0), ZEL_NONE);
    }

    ASSERT_EQ(zelweb_start_game(7, 6, 4), 1);
    // A second start replaces the game instead of failing "!game_in_progress".
    ASSERT_EQ(zelweb_start_game(5, 4, 3), 1);
    EXPECT_EQ(zelweb_play_move(0, 5), -1);
    EXPECT_EQ(zelweb_play_move(0, -1), -1);
    EXPECT_EQ(zelweb_cell(5, 0), ZEL_NONE);
    EXPECT_EQ(zelweb_cell(0, 4), ZEL_NONE);
    for (int level : {0, ZEL_MAX_LEVEL + 1}) EXPECT_EQ(zelweb_choose_move(0, level, 100), -1) << level;
    EXPECT_EQ(zelweb_choose_move(0, 4, 0), -1);
    EXPECT_EQ(zelweb_winning_line(0), -1);  // nobody has won
}

TEST_F(Binding, ReportsTheGameAndItsWinningLine) {
    ASSERT_EQ(zelweb_start_game(7, 6, 4), 1);
    // Player 1 completes the falling diagonal (3,0), (2,1), (1,2), (0,3).
    const int columns[] = {2, 3, 1, 2, 1, 1, 0, 0, 0, 0};
    int rows[10];
    for (int i = 0; i < 10; ++i) rows[i] = zelweb_play_move(i % 2, columns[i]);
    EXPECT_EQ(rows[1], 0);
    EXPECT_EQ(rows[9], 3);
    EXPECT_EQ(zelweb_cell(3, 0), 1);
    EXPECT_EQ(zelweb_cell(2, 0), 0);
    EXPECT_EQ(zelweb_cell(3, 1), ZEL_NONE);
    EXPECT_EQ(zelweb_winner(), 1);
    EXPECT_EQ(zelweb_score(0), 50);
    EXPECT_EQ(zelweb_score(1), 80);
    EXPECT_EQ(zelweb_board_full(), 0);
    int ends[4];
    for (int i = 0; i < 4; ++i) ends[i] = zelweb_winning_line(i);
    EXPECT_EQ((std::vector<int>(ends, ends + 4)), (std::vector<int>{3, 0, 0, 3}));
    EXPECT_EQ(zelweb_winning_line(4), -1);
}

TEST_F(Binding, PlaysAndReportsTheChosenMove) {
    // Player 0 has (0,0) and (1,0): column 2 completes the row at once.
    ASSERT_EQ(zelweb_start_game(4, 4, 3), 1);
    zelweb_play_move(0, 0);
    zelweb_play_move(1, 0);
    zelweb_play_move(0, 1);
    zelweb_play_move(1, 1);
    EXPECT_EQ(zelweb_choose_move(0, 3, 10000), 2);
    EXPECT_EQ(zelweb_chosen_row(), 0);
    EXPECT_EQ(zelweb_cell(2, 0), 0);
    EXPECT_EQ(zelweb_winner(), 0);
    EXPECT_EQ(zelweb_budget_ran_out(), 0);
}

TEST_F(Binding, TheBudgetStopsADeepSearchWhichStillMoves) {
    ASSERT_EQ(zelweb_start_game(7, 6, 4), 1);
    // Level 16 from the empty board takes far longer than the budget.
    const int column = zelweb_choose_move(0, ZEL_MAX_LEVEL, 50);
    EXPECT_GE(column, 0);
    EXPECT_LT(column, 7);
    EXPECT_EQ(zelweb_chosen_row(), 0);
    EXPECT_EQ(zelweb_cell(column, 0), 0);
    EXPECT_EQ(zelweb_budget_ran_out(), 1);

    // A full board: no move, and the budget did not run out.
    ASSERT_EQ(zelweb_start_game(1, 1, 1), 1);
    ASSERT_EQ(zelweb_play_move(1, 0), 0);
    EXPECT_EQ(zelweb_choose_move(0, 4, 50), -1);
    EXPECT_EQ(zelweb_budget_ran_out(), 0);
}

// The binding's values of every column, as the page reads them.
std::vector<int> column_values(int width) {
    std::vector<int> values;
    for (int c = 0; c < width; ++c) values.push_back(zelweb_column_value(c));
    return values;
}

TEST_F(Binding, ValuesEveryColumnAtTheLevelAskedWhenTheBudgetAllows) {
    // Columns 0 and 4 complete row 0 at once; column 6 is full.
    const int columns[] = {1, 6, 2, 6, 3, 6, 6, 6, 6, 5};
    const auto set_up = [&] {
        zelweb_start_game(7, 6, 4);
        for (int i = 0; i < 10; ++i) zelweb_play_move(i % 2, columns[i]);
    };
    set_up();
    EXPECT_EQ(zelweb_value_columns(0, 5, 60000), 5);
    EXPECT_EQ(zelweb_budget_ran_out(), 0);
    const std::vector<int> values = column_values(7);
    EXPECT_EQ(zelweb_cell(0, 0), ZEL_NONE);  // nothing played

    // The engine's own values at that level.
    set_up();
    std::vector<int> expected(7);
    zel_value_columns(0, 5, expected.data());
    EXPECT_EQ(values, expected);
    EXPECT_EQ(zelweb_read_value(values[0]), ZEL_READ_WIN);
    EXPECT_EQ(zelweb_read_amount(values[0]), 1);
    EXPECT_EQ(zelweb_read_value(values[6]), ZEL_READ_FULL);
    EXPECT_EQ(zelweb_read_value(-(ZEL_WIN_VALUE - 4)), ZEL_READ_LOSS);
    EXPECT_EQ(zelweb_read_amount(-(ZEL_WIN_VALUE - 4)), 2);
    EXPECT_EQ(zelweb_read_amount(-14), -14);
    EXPECT_EQ(zelweb_column_value(7), ZEL_COLUMN_NOT_KNOWN);
    EXPECT_EQ(zelweb_column_value(-1), ZEL_COLUMN_NOT_KNOWN);

    // A new game forgets them.
    zelweb_start_game(7, 6, 4);
    EXPECT_EQ(column_values(7), std::vector<int>(7, ZEL_COLUMN_NOT_KNOWN));
}

TEST_F(Binding, TheBudgetKeepsTheValuesOfTheDeepestLevelDone) {
    ASSERT_EQ(zelweb_start_game(7, 6, 4), 1);
    // Level 16 from the empty board takes far longer than the budget.
    const int level = zelweb_value_columns(0, ZEL_MAX_LEVEL, 50);
    EXPECT_EQ(zelweb_budget_ran_out(), 1);
    ASSERT_GE(level, 1);
    ASSERT_LT(level, ZEL_MAX_LEVEL);
    const std::vector<int> values = column_values(7);

    ASSERT_EQ(zelweb_start_game(7, 6, 4), 1);
    std::vector<int> expected(7);
    zel_value_columns(0, level, expected.data());
    EXPECT_EQ(values, expected);
}

TEST_F(Binding, ValuingRefusesWhatTheEngineWouldAssertOn) {
    EXPECT_EQ(zelweb_value_columns(0, 1, 100), -1);  // no game
    EXPECT_EQ(zelweb_column_value(0), ZEL_COLUMN_NOT_KNOWN);
    ASSERT_EQ(zelweb_start_game(4, 4, 3), 1);
    for (int level : {0, ZEL_MAX_LEVEL + 1}) EXPECT_EQ(zelweb_value_columns(0, level, 100), -1) << level;
    EXPECT_EQ(zelweb_value_columns(0, 4, 0), -1);
    EXPECT_EQ(column_values(4), std::vector<int>(4, ZEL_COLUMN_NOT_KNOWN));
}

// Sets up a new 7 x 6 game with `moves`, 1-based columns as the page writes them.
void set_up_7x6(const char *moves) {
    ASSERT_EQ(zelweb_start_game(7, 6, 4), 1);
    for (int i = 0; moves[i]; ++i) ASSERT_GE(zelweb_play_move(i % 2, moves[i] - '1'), 0) << i;
}

constexpr int win_in(int moves) { return ZEL_WIN_VALUE - (2 * moves - 1); }
constexpr int loss_in(int moves) { return -(ZEL_WIN_VALUE - 2 * moves); }

// Blue to move: column 3 (from 0) wins with blue's second piece, every other
// column loses.
const char *const forced_win_in_2 = "3446153574712755571122";

TEST_F(Binding, SolvesEveryColumnWithinTheBudget) {
    set_up_7x6(forced_win_in_2);
    EXPECT_EQ(zelweb_solve_columns(0, 60000), 1);
    EXPECT_EQ(zelweb_budget_ran_out(), 0);
    EXPECT_EQ(column_values(7),
              (std::vector<int>{loss_in(4), loss_in(4), loss_in(1), win_in(2), loss_in(3), loss_in(1), loss_in(3)}));
    EXPECT_EQ(zelweb_cell(3, 3), ZEL_NONE);  // nothing played

    // The empty board takes far longer than the budget: no value is kept.
    ASSERT_EQ(zelweb_start_game(7, 6, 4), 1);
    EXPECT_EQ(zelweb_solve_columns(0, 50), 0);
    EXPECT_EQ(zelweb_budget_ran_out(), 1);
    EXPECT_EQ(column_values(7), std::vector<int>(7, ZEL_COLUMN_NOT_KNOWN));

    // A board beyond the solver's 128 cells with the spare row is refused
    // at once, a board just within taken.
    struct {
        int width, height, takes;
    } boards[] = {{12, 10, 0}, {8, 15, 1}, {7, 6, 1}};
    for (auto board : boards) {
        ASSERT_EQ(zelweb_start_game(board.width, board.height, 4), 1);
        EXPECT_EQ(zelweb_solver_takes_board(), board.takes) << board.width << " x " << board.height;
    }
    ASSERT_EQ(zelweb_start_game(12, 10, 5), 1);
    EXPECT_EQ(zelweb_solve_columns(0, 60000), 0);
    EXPECT_EQ(zelweb_budget_ran_out(), 0);

    // Refused: no game, no budget, a game already won.
    zelweb_start_game(0, 0, 0);
    EXPECT_EQ(zelweb_solve_columns(0, 100), -1);
    EXPECT_EQ(zelweb_solver_takes_board(), 0);
    set_up_7x6("1212121");
    EXPECT_EQ(zelweb_solve_columns(0, 0), -1);
    EXPECT_EQ(zelweb_solve_columns(1, 100), 0);
}

TEST_F(Binding, ReadsTheSolversValuesAtAnyPly) {
    // Blue to move: column 1 (from 0) wins at once; the other columns lose,
    // after more moves than any search level reaches.
    set_up_7x6("443456");
    ASSERT_EQ(zelweb_solve_columns(0, 60000), 1);
    struct {
        int column, kind, amount;
    } cases[] = {{0, ZEL_READ_LOSS, 14}, {1, ZEL_READ_WIN, 1}, {3, ZEL_READ_LOSS, 15}};
    for (auto expected : cases) {
        const int value = zelweb_column_value(expected.column);
        EXPECT_EQ(zelweb_read_exact_value(value), expected.kind) << expected.column;
        EXPECT_EQ(zelweb_read_exact_amount(value), expected.amount) << expected.column;
    }
    EXPECT_EQ(zelweb_read_value(zelweb_column_value(0)), ZEL_READ_SCORE);  // beyond the search's reach

    struct {
        int value, kind, amount;
    } markers[] = {
        {0, ZEL_READ_SCORE, 0}, {ZEL_COLUMN_FULL, ZEL_READ_FULL, 0}, {ZEL_COLUMN_NOT_KNOWN, ZEL_READ_NOT_KNOWN, 0}};
    for (auto marker : markers) {
        EXPECT_EQ(zelweb_read_exact_value(marker.value), marker.kind) << marker.value;
        EXPECT_EQ(zelweb_read_exact_amount(marker.value), marker.amount) << marker.value;
    }
}

TEST_F(Binding, TheSolverTableOutlivesTheGame) {
    // A new game on the same shape, as every request of the page's worker
    // sets up, solves the same position again from what the first solve
    // learned.
    const char *position = "6236673356541133";  // some 200000 nodes afresh
    // No game in the binding, then the table afresh.
    zelweb_start_game(0, 0, 0);
    zel_reset_engine();
    set_up_7x6(position);
    ASSERT_EQ(zelweb_solve_columns(0, 60000), 1);
    const long long first = zel_solver_nodes();
    const std::vector<int> values = column_values(7);
    set_up_7x6(position);
    ASSERT_EQ(zelweb_solve_columns(0, 60000), 1);
    EXPECT_EQ(column_values(7), values);
    EXPECT_LT(zel_solver_nodes() * 10, first);
}

TEST_F(Binding, PlaysThePerfectMoveWithTiesAtRandom) {
    set_up_7x6(forced_win_in_2);
    EXPECT_EQ(zelweb_choose_perfect_move(0, 60000, 12345), 3);
    EXPECT_EQ(zelweb_chosen_row(), 3);
    EXPECT_EQ(zelweb_cell(3, 3), 0);
    EXPECT_EQ(zelweb_perfect_level(), 0);
    EXPECT_EQ(zelweb_budget_ran_out(), 0);

    // Blue holds columns 1 to 3 of row 0: columns 0 and 4 both win at
    // once, and the random number picks among them.
    for (int random : {0, 1, 2, 7}) {
        set_up_7x6("273746");
        EXPECT_EQ(zelweb_choose_perfect_move(0, 60000, random), random % 2 == 0 ? 0 : 4) << random;
    }

    // The empty board: the solve does not finish in the budget, and
    // the move is the deepest level's best.
    ASSERT_EQ(zelweb_start_game(7, 6, 4), 1);
    const int column = zelweb_choose_perfect_move(0, 200, 0);
    ASSERT_GE(column, 0);
    EXPECT_EQ(zelweb_cell(column, 0), 0);
    EXPECT_GE(zelweb_perfect_level(), 1);
    EXPECT_LT(zelweb_perfect_level(), ZEL_MAX_LEVEL);
    EXPECT_EQ(zelweb_budget_ran_out(), 1);

    // Refused: a game over, a negative random number, no budget.
    set_up_7x6("1212121");
    EXPECT_EQ(zelweb_choose_perfect_move(1, 100, 0), -1);
    set_up_7x6("");
    EXPECT_EQ(zelweb_choose_perfect_move(0, 100, -1), -1);
    EXPECT_EQ(zelweb_choose_perfect_move(0, 0, 0), -1);
    EXPECT_EQ(zelweb_cell(3, 0), ZEL_NONE);
}

TEST_F(Binding, TheBuiltInBookAnswersTheOpeningAtOnce) {
    ASSERT_EQ(zelweb_load_book(), ZEL_BOOK_LOADED);
    // The empty board, in a millisecond: the first player wins by the centre
    // column only, with its 21st piece; the columns beside it draw.
    set_up_7x6("");
    ASSERT_EQ(zelweb_solve_columns(0, 1), 1);
    for (int c = 0; c < 7; ++c) {
        const int value = zelweb_column_value(c);
        const int kind = c == 3 ? ZEL_READ_WIN : c == 2 || c == 4 ? ZEL_READ_SCORE : ZEL_READ_LOSS;
        EXPECT_EQ(zelweb_read_exact_value(value), kind) << c;
        if (c == 3) {
            EXPECT_EQ(zelweb_read_exact_amount(value), 21);
        }
    }
    // Perfect moving first: the centre, exact, with 1 ms for the solve.
    set_up_7x6("");
    EXPECT_EQ(zelweb_choose_perfect_move(0, 2, 0), 3);
    EXPECT_EQ(zelweb_perfect_level(), 0);
    zel_set_book(nullptr, 0);
}

TEST_F(Binding, PerfectKeepsAColumnThatTheCutShortSolveFoundAsGoodAsThePosition) {
    // Blue's three in column 4 wins at once there; every other column lets
    // orange block and leaves a long solve, which 2 ms cannot finish. The
    // position's value (a win at once) is that of the one column known,
    // which is played as the solver's move, not a search's.
    set_up_7x6("414147");
    EXPECT_EQ(zelweb_choose_perfect_move(0, 2, 5), 3);
    EXPECT_EQ(zelweb_perfect_level(), 0);
}

TEST_F(Binding, PerfectKeepsAWonPositionThatItsCutShortSolveLeftOpen) {
    // Blue to move wins, by six of the columns; the solve of every column
    // takes some 6 s here, the position's outcome 0.1 s (or none, from a
    // book deep enough). Within 2 s Perfect plays a column proved to keep
    // the win, not the search's guess: Orange then loses.
    ASSERT_EQ(zelweb_load_book(), ZEL_BOOK_LOADED);
    set_up_7x6("35315377");
    ASSERT_GE(zelweb_choose_perfect_move(0, 2000, 0), 0);
    EXPECT_EQ(zelweb_perfect_level(), 0);
    zel_set_poll(nullptr, 0);
    int outcome = 0;
    ASSERT_TRUE(zel_solve_outcome(1, &outcome));
    EXPECT_EQ(outcome, -1);
    zel_set_book(nullptr, 0);
}

}  // namespace
