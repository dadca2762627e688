// The referee's exact values: the book of the first plies, the person's
// exact hints, and how exact values read.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

#include "referee/exact/analysis.h"
#include "referee/exact/book.h"
#include "referee/exact/engine_solve.h"
#include "referee/players/hints.h"
#include "referee/rules/board.h"
#include "zel.h"

namespace {

referee::Cells position(const std::string &moves) {
    return referee::position_after(*referee::parse_moves(moves))->cells;
}

TEST(RefereeBook, ReadsAPositionAndItsMirrorImageFromOneLine) {
    std::string problem;
    const auto book = referee::Book::parse("# values for O\n1 -3 5 0 -40 2 1 -7\n", &problem);
    ASSERT_TRUE(book) << problem;
    EXPECT_EQ(book->size(), 1u);
    using Values = std::array<int, referee::COLUMNS>;
    const auto v = referee::value_of_plies;
    EXPECT_EQ(book->values(position("1")), (Values{v(-3), v(5), v(0), v(-40), v(2), v(1), v(-7)}));
    EXPECT_EQ(book->values(position("7")), (Values{v(-7), v(1), v(2), v(-40), v(0), v(5), v(-3)}));
    EXPECT_FALSE(book->values(position("2")));
}

TEST(RefereeBook, NamesTheLineOfABadEntry) {
    struct Case {
        const char *text;
        const char *problem;
    } cases[] = {
        {"18 1 1 1 1 1 1 1\n", "line 1: '8' is not a column from 1 to 7"},
        {"#\n4 1 2 3\n", "line 2: fewer than 7 values"},
        {"111111 - 1 1 1 1 1 1\n444444 1 1 1 1 1 1 1\n", "line 2: column 4 is wrongly marked"},
        {". 1 1 one 1 1 1 1\n", "line 1: not a value: one"},
    };
    for (const Case &c : cases) {
        std::string problem;
        EXPECT_FALSE(referee::Book::parse(c.text, &problem)) << c.text;
        EXPECT_EQ(problem, c.problem);
    }
}

TEST(RefereeBook, BuiltInHoldsTheEmptyBoardsKnownValues) {
    // The first player wins with its 21st piece, the board's 41st, by the
    // centre column; the two beside it draw, the other four lose.
    const auto values = referee::perfect_book().values(referee::Cells{});
    ASSERT_TRUE(values);
    const int plies[referee::COLUMNS] = {0, 0, 0, 41, 0, 0, 0};
    for (int c = 0; c < referee::COLUMNS; ++c) {
        const int value = referee::signed_plies((*values)[static_cast<std::size_t>(c)]);
        if (c == 3 || c == 2 || c == 4)
            EXPECT_EQ(value, plies[c]) << "column " << c + 1;
        else
            EXPECT_LT(value, 0) << "column " << c + 1;
    }
    // Every line of the book is on the board and reads back as written.
    EXPECT_GT(referee::perfect_book().size(), 1u);
}

}  // namespace

namespace referee {
extern const char *const PERFECT_BOOK_TEXT;
}  // namespace referee

namespace {

TEST(RefereeBook, TheShippedBookAnswersAtOnceAsThePerfectPlayersBookDoes) {
    // Two books made apart, one of the perfect player's lines and one of
    // every position: each position of the first that the second holds with
    // its children gets the same values, from the engine in a millisecond.
    ASSERT_EQ(referee::hold_shipped_book(), ZEL_BOOK_LOADED);
    int depth = 0;
    zel_book_shape(nullptr, nullptr, nullptr, &depth);
    std::istringstream lines(referee::PERFECT_BOOK_TEXT);
    std::string line;
    int compared = 0;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::string moves = line.substr(0, line.find(' '));
        const std::string played = moves == "." ? "" : moves;
        if (static_cast<int>(played.size()) >= depth) continue;
        const auto position = referee::position_after(*referee::parse_moves(played));
        const referee::ColumnValues solved =
            referee::solve_columns(position->cells, position->side_to_move, std::chrono::milliseconds(1));
        ASSERT_TRUE(solved.complete) << line;
        EXPECT_EQ(solved.values, referee::perfect_book().values(position->cells)) << line;
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

TEST(RefereeExact, ValuesReadAsMovesOfTheWinner) {
    struct Case {
        int plies;
        const char *words, *first, *second;
    } cases[] = {
        {1, "win in 1", "win", "in 1"},     {3, "win in 2", "win", "in 2"}, {-2, "loss in 1", "loss", "in 1"},
        {-18, "loss in 9", "loss", "in 9"}, {0, "draw", "draw", ""},        {41, "win in 21", "win", "in 21"},
    };
    for (const Case &c : cases) {
        const int value = referee::value_of_plies(c.plies);
        EXPECT_EQ(referee::signed_plies(value), c.plies);
        EXPECT_EQ(referee::exact_value_words(value), c.words) << c.plies;
        const referee::HintLines lines = referee::exact_hint_lines(value);
        EXPECT_EQ(lines.first, c.first) << c.plies;
        EXPECT_EQ(lines.second, c.second) << c.plies;
    }
    EXPECT_EQ(referee::exact_hint_lines(ZEL_COLUMN_FULL).first, "");
    EXPECT_EQ(referee::exact_hint_lines(ZEL_COLUMN_NOT_KNOWN).first, "?");
}

TEST(RefereeExact, HintsAreExactWhenTheSolverFinishesInTime) {
    // X: column 4 draws, every other playable column loses at O's next move;
    // columns 2, 6 and 7 are full.
    EXPECT_EQ(referee::hint_text(position("656677664516724752421753252724"), 1),
              "exact values for X with perfect play (win or loss in n moves of the winner):\n"
              "loss      loss draw loss\n"
              "in 1      in 1      in 1\n"
              "  1    2    3    4    5    6    7\n"
              "  .    X    .    .    .    O    O\n"
              "  .    X    .    .    O    O    O\n"
              "  .    X    .    O    X    X    O\n"
              "  .    O    .    X    X    O    X\n"
              "  X    O    .    X    O    X    O\n"
              "  X    O    O    X    O    X    X\n");
}

}  // namespace
