// The hints the referee shows a person: each column's value as two short
// lines above the board, for the side to move.
#include <gtest/gtest.h>

#include <string>

#include "referee/players/hints.h"
#include "referee/rules/board.h"
#include "zel.h"

namespace {

referee::Cells position(const std::string &moves) {
    return referee::position_after(*referee::parse_moves(moves))->cells;
}

TEST(RefereeHints, EachValueIsShownAsAPersonReadsIt) {
    struct Case {
        int value;
        const char *first, *second;
    } cases[] = {
        {ZEL_WIN_VALUE - 1, "win", "in 1"},
        {ZEL_WIN_VALUE - 5, "win", "in 3"},
        {-(ZEL_WIN_VALUE - 2), "loss", "in 1"},
        {-(ZEL_WIN_VALUE - 8), "loss", "in 4"},
        {14, "+14", ""},
        {-6, "-6", ""},
        {0, "0", ""},
        {ZEL_COLUMN_FULL, "", ""},
        {ZEL_COLUMN_NOT_KNOWN, "?", ""},
    };
    for (const Case &c : cases) {
        const referee::HintLines lines = referee::hint_lines(c.value);
        EXPECT_EQ(lines.first, c.first) << c.value;
        EXPECT_EQ(lines.second, c.second) << c.value;
    }
}

TEST(RefereeHints, StandAboveTheColumnsOfTheBoardForTheSideToMove) {
    // O to move, column 1 full, nine pieces (deeper than the opening
    // book); no forced result within the level. The
    // wins of a game with a person are shown in the referee's own output
    // (game_test.cpp).
    // Time enough on any machine, so that every column is searched.
    // No time for the solver: the search's values.
    EXPECT_EQ(referee::hint_text(position("111111477"), referee::Side::o, std::chrono::minutes(10),
                                 std::chrono::milliseconds(0)),
              "hints for O at level 10 (win or loss in n moves of the winner, else O's score minus X's):\n"
              "      -18  -20  -10  -22  -20  -22\n"
              "  1    2    3    4    5    6    7\n"
              "  O    .    .    .    .    .    .\n"
              "  X    .    .    .    .    .    .\n"
              "  O    .    .    .    .    .    .\n"
              "  X    .    .    .    .    .    .\n"
              "  O    .    .    .    .    .    X\n"
              "  X    .    .    X    .    .    O\n");
}

TEST(RefereeHints, ColumnsNotSearchedInTimeShowAQuestionMark) {
    // No time at all: the first poll, at the first search invocation, stops
    // the analysis.
    // The position, of 16 pieces, is deeper than the opening book.
    const std::string text = referee::hint_text(position("2264575446722627"), referee::Side::x,
                                                std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    EXPECT_EQ(text.substr(0, text.find("  1 ")),
              "hints for X at level 10 (win or loss in n moves of the winner, else X's score minus O's), ? not "
              "searched in time:\n"
              "  ?    ?    ?    ?    ?    ?    ?\n");
}

}  // namespace
