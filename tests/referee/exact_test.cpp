// The referee's exact values: the opening book of the first plies, the
// person's exact hints, and how exact values read.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

#include "referee/exact/analysis.h"
#include "referee/exact/engine_solve.h"
#include "referee/players/hints.h"
#include "referee/rules/board.h"
#include "zel.h"

namespace {

referee::Cells position(const std::string &moves) {
    return referee::position_after(*referee::parse_moves(moves))->cells;
}

TEST(RefereeBook, TheEngineAnswersFromTheShippedBookAsSolvedApart) {
    // Each column's value in signed plies, solved one position at a time by
    // another program than the book's maker: the empty board (the first
    // player wins with the board's 41st piece by the centre column), and
    // positions of one to six pieces. The engine gives them with no time.
    struct Case {
        const char *moves;
        int plies[referee::COLUMNS];
    } cases[] = {
        {"", {-40, -42, 0, 41, 0, -42, -40}},     {"1", {-40, 39, 41, 39, -40, 41, -38}},
        {"12113", {0, 37, 35, 35, -36, 37, -36}}, {"12444", {-32, -34, -30, 35, -32, -34, -32}},
        {"422367", {33, 31, 0, 0, 0, 31, 0}},     {"436332", {-34, 29, 29, 31, 31, 31, 31}},
        {"414141", {15, -2, -2, 1, -2, -2, -2}},
    };
    ASSERT_EQ(referee::hold_shipped_book(), ZEL_BOOK_LOADED);
    for (const Case &c : cases) {
        const auto position = referee::position_after(*referee::parse_moves(c.moves));
        const auto values =
            referee::exact_columns(position->cells, position->side_to_move, std::chrono::milliseconds(0));
        ASSERT_TRUE(values) << c.moves;
        for (int column = 0; column < referee::COLUMNS; ++column)
            EXPECT_EQ(referee::signed_plies((*values)[static_cast<std::size_t>(column)]), c.plies[column])
                << c.moves << " column " << column + 1;
    }
}

TEST(RefereeBook, KnowsEveryColumnOfEveryPositionOneShortOfItsDepth) {
    // What the perfect player, the hints and the analysis count on: every
    // column of a position with one piece fewer than the book's depth is in
    // it (or wins at once). Random positions of that many pieces.
    ASSERT_EQ(referee::hold_shipped_book(), ZEL_BOOK_LOADED);
    int depth = 0;
    zel_book_shape(nullptr, nullptr, nullptr, &depth);
    ASSERT_GE(depth, 1);
    std::mt19937 generator(5);
    for (int game = 0; game < 200; ++game) {
        referee::Cells cells{};
        referee::Side side = referee::Side::x;
        std::string moves;
        while (static_cast<int>(moves.size()) < depth - 1) {
            const int column = static_cast<int>(generator() % referee::COLUMNS);
            const int row = referee::landing_row(cells, column);
            if (row < 0) continue;
            referee::drop(cells, column, side);
            moves += referee::column_digit(column);
            if (referee::completes_line(cells, column, row)) {  // over: another game
                cells = {};
                side = referee::Side::x;
                moves.clear();
                continue;
            }
            side = referee::opponent(side);
        }
        EXPECT_TRUE(referee::exact_columns(cells, side, std::chrono::milliseconds(0))) << moves;
    }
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
    EXPECT_EQ(referee::hint_text(position("656677664516724752421753252724"), referee::Side::x),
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
