// The time budget: budget_poll, called from inside a real search.
#include <gtest/gtest.h>

#include <vector>

#include "turn.h"
#include "zel_internal.h"

namespace {

// Every clock read is one poll interval later, so every search node polls.
std::int32_t fast_clock() {
    static std::int32_t now = 0;
    return now += 250;
}

std::vector<bool> stopped_after_call;  // stop_requested after each call of budget_poll

void recording_poll() {
    budget_poll();
    stopped_after_call.push_back(zel::stop_requested);
}

TEST(BudgetPoll, TheTwentyFifthCallStopsTheSearchWhichStillPlays) {
    zel_reset_engine();
    zel::platform::set_clock_for_testing(fast_clock);
    zel_start_game(7, 6, 4);
    zel_set_poll(recording_poll, 250);
    poll_count = 0;

    int column = -1, row = -1;
    EXPECT_EQ(zel_choose_move(0, 10, &column, &row), 1);
    EXPECT_GE(column, 0);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(zel::current->num_pieces, 1);

    ASSERT_GT(stopped_after_call.size(), 25u);
    for (int call = 1; call <= 24; ++call) EXPECT_FALSE(stopped_after_call[call - 1]) << "call " << call;
    EXPECT_TRUE(stopped_after_call[24]);
    EXPECT_EQ(poll_count, static_cast<std::int32_t>(stopped_after_call.size()));

    zel_reset_engine();
    zel::platform::set_clock_for_testing(nullptr);
}

}  // namespace
