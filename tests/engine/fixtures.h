// Shared helpers for the engine tests.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "zel_internal.h"

// A fresh 7 x 6 game with 4 to win, released after each test.
class StandardGame : public ::testing::Test {
protected:
    void SetUp() override {
        zel_reset_engine();
        zel_start_game(7, 6, 4);
    }
    void TearDown() override {
        zel::move_in_progress = false;
        zel_reset_engine();
    }
};

// For the search: a test clock in place of the real one, and the generator
// seeded with 1 by the test (games do not reseed it); the engine is reset
// after each test.
class SearchFixture : public ::testing::Test {
protected:
    explicit SearchFixture(std::int32_t (*clock)()) : clock_(clock) {}
    void SetUp() override {
        zel_reset_engine();
        zel::platform::set_clock_for_testing(clock_);
        zel::random_seeded = true;
        zel::platform::seed_random(1);
    }
    void TearDown() override {
        zel::move_in_progress = false;
        zel_reset_engine();
        zel::platform::set_clock_for_testing(nullptr);
    }

    // Starts a game and plays the opening, players alternating from 0;
    // returns the player to move.
    static int start(int width, int height, int num, const std::vector<int> &opening);

private:
    std::int32_t (*clock_)();
};

// Plays the columns in turn, starting with player 0; returns the last row.
inline int play_alternating(const std::vector<int> &columns, int first_player = 0) {
    int row = -1, player = first_player;
    for (int column : columns) {
        EXPECT_EQ(zel_play_move(player, column, &row), 1) << "column " << column;
        player ^= 1;
    }
    return row;
}

inline int SearchFixture::start(int width, int height, int num, const std::vector<int> &opening) {
    zel_start_game(width, height, num);
    play_alternating(opening);
    return static_cast<int>(opening.size() % 2);
}

// Every cell of the current board, column by column, for whole-board comparisons.
inline std::string board_snapshot() {
    std::string cells;
    const char *const *board = zel_current_board();
    for (int c = 0; c < zel::width; ++c) cells.append(board[c], zel::height);
    return cells;
}

// A precondition that must fail with exactly this assertion text. Each test
// file instantiates the Assertions suite with its own table.
struct AssertionCase {
    const char *name;
    void (*action)();
    const char *text;
};

inline void PrintTo(const AssertionCase &c, std::ostream *out) { *out << c.name; }

class Assertions : public ::testing::TestWithParam<AssertionCase> {};

inline std::string case_name(const ::testing::TestParamInfo<AssertionCase> &info) { return info.param.name; }
