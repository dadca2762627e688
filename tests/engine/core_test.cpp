// Game setup, moves, scoring and queries.
#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fixtures.h"

namespace {

using zel::current;

// Tests the line map's flag for this cell against every line of the game in progress, so a game
// must be started first. The set yields the numbers in ascending order, which the check of the
// engine's own line lists relies on. A board without lines gives an empty set.
std::set<int> lines_through(int column, int row) {
    std::set<int> lines;
    for (int l = 0; l < zel::line_count; ++l)
        if (zel::line_map_cell(column, row)[l]) lines.insert(l);
    return lines;
}

// The inverse of lines_through. Cells come out by column and then by row, so expected lists must
// be written left to right, even for a falling diagonal such as (3,3), (4,2), (5,1), (6,0).
std::vector<std::pair<int, int>> cells_of_line(int line) {
    std::vector<std::pair<int, int>> cells;
    for (int c = 0; c < zel::width; ++c)
        for (int r = 0; r < zel::height; ++r)
            if (zel::line_map_cell(c, r)[line]) cells.emplace_back(c, r);
    return cells;
}

// With m = n - 1 and n no longer than either side, the count is 4wh - 3m(w + h) + 2m². For 7x6x4
// that is 168 - 117 + 18 = 69. When n exceeds one side, only the other direction counts: 3x5x4 has
// 3 columns with 2 starts each, so 6. A line of one cell counts once per direction, hence 4 for
// 1x1x1 and 4 x 42 = 168 for 7x6x1.
TEST(CountWinLines, MatchesTheFormulaAndItsSpecialCases) {
    struct Case {
        int w, h, n;
        std::int64_t lines;
    } cases[] = {
        {7, 6, 4, 69}, {4, 4, 4, 10}, {3, 5, 4, 6},   {5, 3, 4, 6},
        {3, 3, 4, 0},  {1, 1, 1, 4},  {7, 6, 1, 168}, {10, 8, 5, 4 * 10 * 8 - 3 * 5 * 18 + 3 * 18 + 2 * 25 - 20 + 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(zel::count_win_lines(c.w, c.h, c.n), c.lines) << c.w << "x" << c.h << "x" << c.n;
}

// Four directions times INT_MAX squared is close to 2^64, beyond a signed 64-bit count, so the
// result sticks at SIZE_OVERFLOW.
TEST(CountWinLines, SaturatesInsteadOfOverflowing) {
    EXPECT_EQ(zel::count_win_lines(INT_MAX, INT_MAX, 1), zel::SIZE_OVERFLOW);
    // Here the result is small though the product of the sides is huge: one line per row, one per
    // column and the two diagonals. A count that saturated on an intermediate term would fail
    // this.
    EXPECT_EQ(zel::count_win_lines(INT_MAX, INT_MAX, INT_MAX), 2LL * INT_MAX + 2);
}

// An odd width starts at the middle column and steps right before left; an even width starts at
// the left one of the middle pair, so width 6 gives 2, 3, 1, 4, 0, 5. Each column must appear
// exactly once.
TEST(ColumnOrder, StartsInTheCentreAndAlternatesOutward) {
    struct Case {
        int width;
        std::vector<int> order;
    } cases[] = {
        {1, {0}}, {2, {0, 1}}, {3, {1, 2, 0}}, {6, {2, 3, 1, 4, 0, 5}}, {7, {3, 4, 2, 5, 1, 6, 0}},
    };
    for (const Case &c : cases) {
        zel_start_game(c.width, 4, 4);
        EXPECT_EQ(std::vector<int>(zel::column_order, zel::column_order + c.width), c.order) << "width " << c.width;
        zel_finish_game();
    }
}

// The outputs start at -1, which no started game can report, so an output left unwritten shows up.
// Each pointer may be null independently of the others, and all three may be null at once. The
// query needs a game in progress, so it stays between start and finish.
TEST(GameShape, ReportsTheStartedDimensionsToEachOutputGiven) {
    struct Case {
        int width, height, num;
    } cases[] = {{7, 6, 4}, {5, 9, 3}, {1, 1, 1}, {3, 3, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << "x" << c.num);
        zel_start_game(c.width, c.height, c.num);
        int width = -1, height = -1, num = -1;
        zel_game_shape(&width, &height, &num);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(num, c.num);
        int only = -1;
        zel_game_shape(nullptr, &only, nullptr);
        EXPECT_EQ(only, c.height);
        zel_game_shape(nullptr, nullptr, nullptr);
        zel_finish_game();
    }
}

// An open line is worth 1 to each player before any piece is played, so both scores equal the line
// count, 69. A line of four that one player has filled is worth 2^4 = 16.
TEST_F(StandardGame, StartsEmptyWithEveryLineOpen) {
    EXPECT_EQ(zel::line_count, 69);
    EXPECT_EQ(zel::full_line_value, 16);
    EXPECT_EQ(zel::depth, 0);
    // Only the bottom entry of the position stack exists until something is pushed.
    EXPECT_EQ(zel::positions_allocated, 1);
    EXPECT_EQ(current, &zel::position_stack[0]);
    EXPECT_EQ(board_snapshot(), std::string(42, ZEL_NONE));
    for (int p = 0; p < 2; ++p) {
        for (int l = 0; l < 69; ++l) ASSERT_EQ(current->line_value[p][l], 1);
        EXPECT_EQ(current->score[p], 69);
    }
    EXPECT_EQ(current->winner, ZEL_NONE);
    EXPECT_EQ(current->num_pieces, 0);
}

// On 7x6 the horizontals take 0 to 23 (4 starts in each of 6 rows), the verticals 24 to 44 (3
// starts in each of 7 columns), the rising diagonals 45 to 56 and the falling ones 57 to 68.
// Falling diagonals are numbered from their lower right end, starting at (6,0) and moving left,
// then up a row. The numbers matter beyond this test, because they decide which of several
// completed lines is reported.
TEST_F(StandardGame, NumbersLinesByDirectionThenStartCell) {
    using Cells = std::vector<std::pair<int, int>>;
    struct Case {
        int line;
        Cells cells;
    } cases[] = {
        {0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},  {3, {{3, 0}, {4, 0}, {5, 0}, {6, 0}}},
        {4, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},  {23, {{3, 5}, {4, 5}, {5, 5}, {6, 5}}},
        {24, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}}, {44, {{6, 2}, {6, 3}, {6, 4}, {6, 5}}},
        {45, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}}, {56, {{3, 2}, {4, 3}, {5, 4}, {6, 5}}},
        {57, {{3, 3}, {4, 2}, {5, 1}, {6, 0}}}, {68, {{0, 5}, {1, 4}, {2, 3}, {3, 2}}},
    };
    for (const Case &c : cases) EXPECT_EQ(cells_of_line(c.line), c.cells) << "line " << c.line;

    // The bottom centre cell lies on all four horizontals of row 0, on vertical 24 + 3 x 3 = 33,
    // on rising diagonal 45 + 3 = 48 and on falling diagonal 57 + 3 = 60.
    EXPECT_EQ(lines_through(3, 0), (std::set<int>{0, 1, 2, 3, 33, 48, 60}));
    EXPECT_EQ(lines_through(0, 0), (std::set<int>{0, 24, 45}));
    size_t most = 0;
    for (int c = 0; c < 7; ++c)
        for (int r = 0; r < 6; ++r) most = std::max(most, lines_through(c, r).size());
    // Reached at (3,2), for example: 4 horizontals and 3 lines in each of the other three
    // directions.
    EXPECT_EQ(most, 13u);
    for (int l = 0; l < 69; ++l) EXPECT_EQ(cells_of_line(l).size(), 4u) << "line " << l;
}

// The moves' scoring reads a cell's lines from the lists built at the start
// of a game: each list must be the cell's flags in the line map, in order.
TEST(GameSetup, ListsEveryCellsLinesAsTheLineMapFlagsThem) {
    struct Shape {
        int width, height, num;
    } shapes[] = {{7, 6, 4}, {1, 1, 1}, {3, 3, 4}, {9, 7, 2}, {12, 10, 5}, {4, 9, 3}};
    for (const Shape &shape : shapes) {
        zel_start_game(shape.width, shape.height, shape.num);
        for (int c = 0; c < shape.width; ++c)
            for (int r = 0; r < shape.height; ++r) {
                // Cells are numbered up each column in turn, so on 7x6 the cell (3,2) is 3 x 6 + 2
                // = 20. A cell's list ends where the next cell's begins, so the table of starts
                // needs one entry past the last cell.
                const int cell = c * shape.height + r;
                const std::vector<int> listed(zel::cell_lines + zel::cell_line_first[cell],
                                              zel::cell_lines + zel::cell_line_first[cell + 1]);
                const std::set<int> flagged = lines_through(c, r);
                EXPECT_EQ(listed, std::vector<int>(flagged.begin(), flagged.end()))
                    << shape.width << " x " << shape.height << ", " << shape.num << " in a row, cell " << c << ", "
                    << r;
            }
        zel_finish_game();
    }
}

// Each direction yields its own line over the same cell, so one piece completes four lines worth
// 2^1 each: 8 points for the mover and none for the other player. The winning line begins and ends
// at that cell.
TEST(GameSetup, SingleCellBoardHasFourLinesThroughItsCell) {
    zel_start_game(1, 1, 1);
    EXPECT_EQ(zel::line_count, 4);
    EXPECT_EQ(lines_through(0, 0), (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(zel_play_move(1, 0, nullptr), 1);
    EXPECT_EQ(zel_has_won(1), 1);
    EXPECT_EQ(zel_player_score(1), 8);
    EXPECT_EQ(zel_player_score(0), 0);
    EXPECT_EQ(zel_board_full(), 1);
    int c1, r1, c2, r2;
    zel_winning_line(&c1, &r1, &c2, &r2);
    EXPECT_EQ(std::vector<int>({c1, r1, c2, r2}), std::vector<int>({0, 0, 0, 0}));
    zel_finish_game();
}

// A line longer than both sides is a legal setting. Scores start at the line count, here 0, and
// have nothing to grow from. The loop index serves as the player too, since only its lowest bit
// counts.
TEST(GameSetup, BoardWithoutLinesIsPlayableAndNobodyWins) {
    zel_start_game(3, 3, 4);
    EXPECT_EQ(zel::line_count, 0);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(zel_play_move(i, i % 3, nullptr), 1);
    EXPECT_EQ(zel_board_full(), 1);
    EXPECT_EQ(zel_has_won(0) + zel_has_won(1), 0);
    EXPECT_EQ(zel_player_score(0), 0);
    zel_finish_game();
}

TEST(GameSetup, LongestRepresentableLineStillWinsWithoutOverflow) {
    // 2^31 does not fit a signed line value; the engine keeps values modulo 2^32.
    zel_start_game(31, 1, 31);
    // The board's single line doubles with each piece: 2^30 after these thirty moves, 2^31 after
    // the last. One player makes every move, as the engine does not enforce turns.
    for (int c = 0; c < 30; ++c) zel_play_move(0, c, nullptr);
    EXPECT_EQ(zel_has_won(0), 0);
    zel_play_move(0, 30, nullptr);
    EXPECT_EQ(zel_has_won(0), 1);
    zel_finish_game();
}

// The clock is replaced by a variable the test sets; it is static so that the lambda can read it
// without a capture. The second start, at time 99, must leave the generator's state at 1234, which
// also shows that starting a game draws no random number.
TEST(GameSetup, SeedsTheGeneratorOncePerProcess) {
    static long long now;
    zel::platform::set_calendar_for_testing([] { return now; });
    // An earlier test in the same process may already have seeded the generator, so the flag is
    // cleared to make the next start count as the first.
    zel::random_seeded = false;
    now = 1234;
    zel_start_game(7, 6, 4);
    EXPECT_EQ(zel::platform::random_state_for_testing(), 1234u);
    zel_finish_game();
    now = 99;
    zel_start_game(7, 6, 4);
    EXPECT_EQ(zel::platform::random_state_for_testing(), 1234u);
    EXPECT_EQ(zel_player_score(0), 69);
    EXPECT_EQ(zel::positions_allocated, 1);
    zel_finish_game();
    // Drops the fake calendar so that later tests do not run on it.
    zel::platform::set_calendar_for_testing(nullptr);
}

TEST(Generator, FollowsThePortableRecurrence) {
    zel::platform::seed_random(1);
    // First values of the C standard's example generator seeded with 1.
    EXPECT_EQ(zel::platform::next_random(), 16838);
    // Each draw advances the state, so these values hold only in this order directly after
    // seeding.
    EXPECT_EQ(zel::platform::next_random(), 5758);
    EXPECT_EQ(zel::platform::next_random(), 10113);
}

// The reset clears the callback but keeps the interval, and it ends a game in progress as well, so
// the caller need not finish it first.
TEST(EngineReset, RemovesThePollCallbackWithOrWithoutAGame) {
    zel_set_poll([] {}, 7);
    zel_reset_engine();
    EXPECT_EQ(zel::poll_callback, nullptr);
    EXPECT_EQ(zel::poll_interval, 7);
    zel_start_game(7, 6, 4);
    zel_set_poll([] {}, 7);
    zel_reset_engine();
    EXPECT_FALSE(zel::game_in_progress);
    EXPECT_EQ(zel::poll_callback, nullptr);
    zel_start_game(7, 6, 4);  // a new game can follow at once
    zel_finish_game();
}

// One sequence of moves with the state expected after the last. winning_line is read only when
// there is a winner, so the other cases leave it empty.
struct ScoringCase {
    const char *name;
    std::vector<int> columns;  // alternating, player 0 first
    int last_row;
    int score0, score1;
    int winner;
    std::vector<int> winning_line;  // first column, row, second column, row
};

// GoogleTest finds this overload through the type's namespace and prints the case's name instead
// of the raw bytes of the struct.
void PrintTo(const ScoringCase &c, std::ostream *out) { *out << c.name; }

class Scoring : public StandardGame, public ::testing::WithParamInterface<ScoringCase> {};

// Besides the expected figures, this checks the invariant that a player's stored score equals the
// sum of that player's line values, recomputed here from all 69 lines.
TEST_P(Scoring, KeepsScoresWinnerAndLineUpToDate) {
    const ScoringCase &c = GetParam();
    EXPECT_EQ(play_alternating(c.columns), c.last_row);
    EXPECT_EQ(zel_player_score(0), c.score0);
    EXPECT_EQ(zel_player_score(1), c.score1);
    EXPECT_EQ(current->num_pieces, static_cast<int>(c.columns.size()));
    for (int p = 0; p < 2; ++p) {
        long long sum = 0;
        for (int l = 0; l < 69; ++l) sum += current->line_value[p][l];
        EXPECT_EQ(sum, current->score[p]) << "player " << p;
    }
    EXPECT_EQ(zel_has_won(0), c.winner == 0);
    EXPECT_EQ(zel_has_won(1), c.winner == 1);
    if (c.winner != ZEL_NONE) {
        int c1, r1, c2, r2;
        zel_winning_line(&c1, &r1, &c2, &r2);
        EXPECT_EQ(std::vector<int>({c1, r1, c2, r2}), c.winning_line);
    }
}

// A piece doubles the mover's value on each line through its cell and zeroes the opponent's.
// CentreBottom touches 7 lines: 69 + 7 = 76 and 69 - 7 = 62. In CentreStack the reply touches 10
// lines, one already dead for player 1, who gains 9 to reach 71; player 0 loses 9 lines worth 1
// and one worth 2, so 76 - 11 = 65.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, Scoring,
    ::testing::Values(ScoringCase{"CentreBottom", {3}, 0, 76, 62, ZEL_NONE, {}},
                      ScoringCase{"CentreStack", {3, 3}, 1, 65, 71, ZEL_NONE, {}},
                      ScoringCase{"Corner", {0}, 0, 72, 66, ZEL_NONE, {}},
                      ScoringCase{"Horizontal", {0, 0, 1, 1, 2, 2, 3}, 0, 83, 73, 0, {0, 0, 3, 0}},
                      ScoringCase{"Vertical", {3, 4, 3, 4, 3, 4, 3}, 3, 89, 43, 0, {3, 0, 3, 3}},
                      ScoringCase{"FallingDiagonal", {2, 3, 1, 2, 1, 1, 0, 0, 0, 0}, 3, 50, 80, 1, {3, 0, 0, 3}},
                      // A later line of the loser is scored but does not take the win.
                      ScoringCase{"LineAfterTheWin", {0, 0, 1, 1, 2, 2, 3, 3}, 1, 74, 92, 0, {0, 0, 3, 0}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(StandardGame, TwoLinesAtOnceReportsTheLowerNumberedLine) {
    // Player 0 fills row 0 except column 3, which then completes lines 0 to 3.
    for (int c : {0, 1, 2, 4, 5, 6}) zel_play_move(0, c, nullptr);
    zel_play_move(0, 3, nullptr);
    EXPECT_EQ(current->line_value[0][0], 16);
    EXPECT_EQ(current->line_value[0][3], 16);
    int c1, r1, c2, r2;
    zel_winning_line(&c1, &r1, &c2, &r2);
    EXPECT_EQ(std::vector<int>({c1, r1, c2, r2}), std::vector<int>({0, 0, 3, 0}));
}

TEST(Moves, FullColumnRefusesTheMoveAndChangesNothing) {
    // Columns shorter than eight cells are scanned as one word, reaching past
    // the column; the last column of a board reaches past the cells.
    struct Case {
        int width, height, column;
    } cases[] = {{7, 6, 2}, {7, 6, 6}, {5, 7, 4}, {3, 8, 2}, {3, 8, 0}, {2, 9, 1}, {1, 1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " column " << c.column);
        zel_start_game(c.width, c.height, 4);
        for (int i = 0; i < c.height; ++i) {
            int row = -1;
            EXPECT_EQ(zel_play_move(i, c.column, &row), 1);
            EXPECT_EQ(row, i);
        }
        const std::string board = board_snapshot();
        const int score0 = zel_player_score(0), score1 = zel_player_score(1);
        // A refused move must leave the caller's row alone; 42 is no row of these boards, so a
        // stray write would show.
        int row = 42;
        EXPECT_EQ(zel_play_move(0, c.column, &row), 0);
        EXPECT_EQ(row, 42);
        EXPECT_EQ(board_snapshot(), board);
        EXPECT_EQ(zel_player_score(0), score0);
        EXPECT_EQ(zel_player_score(1), score1);
        EXPECT_EQ(current->num_pieces, c.height);
        zel_finish_game();
    }
}

// The extreme values check that the column is rejected before it is used to reach a cell. A
// refusal leaves both the board and the row output untouched.
TEST_F(StandardGame, ColumnOutsideTheBoardIsRefused) {
    for (int column : {-1, 7, INT_MIN, INT_MAX}) {
        int row = 42;
        EXPECT_EQ(zel_play_move(0, column, &row), 0) << column;
        EXPECT_EQ(row, 42);
    }
    EXPECT_EQ(board_snapshot(), std::string(42, ZEL_NONE));
    EXPECT_EQ(zel_player_score(0), 69);
}

// In two's complement -1 has its lowest bit set and -2 does not, so they mean players 1 and 0. A
// remainder by 2 would give -1 for the first. Each move goes to its own column, so its piece is
// found in row 0.
TEST_F(StandardGame, OnlyTheLowestBitOfAPlayerCounts) {
    struct Case {
        int player, engine_player;
    } cases[] = {{2, 0}, {3, 1}, {-1, 1}, {-2, 0}};
    for (int i = 0; i < 4; ++i) {
        zel_play_move(cases[i].player, i, nullptr);
        EXPECT_EQ(zel_current_board()[i][0], cases[i].engine_player) << "player " << cases[i].player;
    }
    EXPECT_EQ(zel_player_score(2), zel_player_score(0));
    EXPECT_EQ(zel_player_score(-1), zel_player_score(1));
}

// Moves are still accepted after a player has won, so the board can be filled to its last cell.
TEST_F(StandardGame, BoardIsFullOnlyAfterTheLastCell) {
    // Fill column by column; wins along the way do not matter.
    for (int c = 0; c < 7; ++c)
        for (int r = 0; r < 6; ++r) {
            EXPECT_EQ(zel_board_full(), 0);
            zel_play_move(r, c, nullptr);
        }
    EXPECT_EQ(zel_board_full(), 1);
}

TEST_F(StandardGame, PopRestoresThePositionBelowAndReusesEntries) {
    play_alternating({3, 3, 2});
    const std::string board = board_snapshot();
    const int score0 = zel_player_score(0), score1 = zel_player_score(1);

    // Pushing copies the current position into the next entry and makes that entry current. The
    // piece placed next must therefore change only the copy and leave the position below as it
    // was.
    zel::push_position();
    EXPECT_EQ(zel::depth, 1);
    EXPECT_EQ(zel::positions_allocated, 2);
    EXPECT_EQ(board_snapshot(), board);
    EXPECT_EQ(zel::place_piece(1, 2), 1);
    EXPECT_EQ(current->num_pieces, 4);
    zel::pop_position();

    EXPECT_EQ(zel::depth, 0);
    EXPECT_EQ(board_snapshot(), board);
    EXPECT_EQ(zel_player_score(0), score0);
    EXPECT_EQ(zel_player_score(1), score1);
    EXPECT_EQ(current->num_pieces, 3);

    // The popped entry still holds the extra piece, so this push must overwrite it fully without
    // allocating a third entry.
    zel::push_position();
    EXPECT_EQ(zel::positions_allocated, 2);  // the entry keeps its storage
    EXPECT_EQ(board_snapshot(), board);      // and is overwritten by the copy
    zel::pop_position();
}

TEST(Allocation, FailureReportsTheSizeAndExitsWithStatusOne) {
    // The call runs in a child process, so its exit does not end the test run. The message is
    // matched as a regular expression, hence the escaped brackets and full stop.
    EXPECT_EXIT(zel::safemalloc(zel::SIZE_OVERFLOW), ::testing::ExitedWithCode(1),
                "ZEL: safemalloc\\(\\) - Can't allocate 9223372036854775807 bytes of memory\\.\n");
}

TEST(Allocation, BoardTooLargeForMemoryFailsInsteadOfWrapping) {
    // 2^20 x 2^20 cells: 2^40 bytes, which is 0 in 32-bit arithmetic.
    EXPECT_EXIT(zel_start_game(1 << 20, 1 << 20, 1 << 21), ::testing::ExitedWithCode(1),
                "ZEL: safemalloc\\(\\) - Can't allocate [0-9]{13} bytes of memory\\.\n");
    // Here the sizes exceed 64 bits and saturate, so only the start of the message is checked.
    EXPECT_EXIT(zel_start_game(INT_MAX, INT_MAX, 1), ::testing::ExitedWithCode(1), "Can't allocate");
}

// The reset gives every case the same start, with no game, which the cases without a game depend
// on. The action itself runs in the child process. The expected text follows the prefix directly
// and ends with the newline, so "game_in_progress" cannot match a failure of "!game_in_progress".
TEST_P(Assertions, ReportTheConditionAndAbort) {
    zel_reset_engine();
    EXPECT_DEATH(GetParam().action(), std::string("assertion failed: ") + GetParam().text + "\n");
}

void start_standard() { zel_start_game(7, 6, 4); }
// Sets the flag by hand to imitate a call made while a search is running. The cases run this only
// in a process that is about to die, so the flag does not reach later tests.
void start_searching() {
    start_standard();
    zel::move_in_progress = true;
}

// One case a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Core, Assertions,
    ::testing::Values(
        AssertionCase{"StartTwice", [] { start_standard(); start_standard(); }, "!game_in_progress"},
        AssertionCase{"StartTwiceWithBadSize", [] { start_standard(); zel_start_game(0, 6, 4); }, "!game_in_progress"},
        AssertionCase{"ZeroWidth", [] { zel_start_game(0, 6, 4); }, "width>=1 && height>=1 && num>=1"},
        AssertionCase{"NegativeHeight", [] { zel_start_game(7, -1, 4); }, "width>=1 && height>=1 && num>=1"},
        AssertionCase{"ZeroNum", [] { zel_start_game(7, 6, 0); }, "width>=1 && height>=1 && num>=1"},
        AssertionCase{"FinishWithoutGame", [] { zel_finish_game(); }, "game_in_progress"},
        AssertionCase{"FinishWhileSearching", [] { start_searching(); zel_finish_game(); }, "!move_in_progress"},
        AssertionCase{"ResetWhileSearching", [] { start_searching(); zel_reset_engine(); }, "!move_in_progress"},
        AssertionCase{"ShapeWithoutGame", [] { zel_game_shape(nullptr, nullptr, nullptr); }, "game_in_progress"},
        AssertionCase{"PlayWithoutGame", [] { zel_play_move(0, 0, nullptr); }, "game_in_progress"},
        AssertionCase{"PlayWhileSearching", [] { start_searching(); zel_play_move(0, 0, nullptr); }, "!move_in_progress"},
        AssertionCase{"BoardWithoutGame", [] { zel_current_board(); }, "game_in_progress"},
        AssertionCase{"ScoreWithoutGame", [] { zel_player_score(0); }, "game_in_progress"},
        AssertionCase{"HasWonWithoutGame", [] { zel_has_won(0); }, "game_in_progress"},
        AssertionCase{"FullWithoutGame", [] { zel_board_full(); }, "game_in_progress"},
        AssertionCase{"LineWithoutGame", [] { int v; zel_winning_line(&v, &v, &v, &v); }, "game_in_progress"},
        AssertionCase{"LineWithoutWinner", [] { start_standard(); int v; zel_winning_line(&v, &v, &v, &v); },
                      "winner!=ZEL_NONE"}),
    case_name);
// clang-format on

TEST(Assertions, StayOnInReleaseBuilds) {
    // The message must carry the source file, the line and the condition as written. This holds
    // even where NDEBUG turns the standard assert off.
    EXPECT_DEATH(ZEL_ASSERT(1 + 1 == 3), "core_test.cpp:[0-9]+: assertion failed: 1 \\+ 1 == 3");
}

}  // namespace
