// The referee's statistics against figures worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "referee/scoreboard/stats.h"

namespace {

using namespace referee;

constexpr double INF = std::numeric_limits<double>::infinity();
// 400 log10 3: the Elo difference at which the expected score is 3/4.
const double ELO_AT_THREE_QUARTERS = 400 * std::log10(3.0);

TEST(RefereeStats, EloAndScoreAreInverse) {
    struct Case {
        double score, elo;
    } cases[] = {
        {0.5, 0}, {0.75, ELO_AT_THREE_QUARTERS}, {0.25, -ELO_AT_THREE_QUARTERS}, {10.0 / 11, 400}, {0, -INF}, {1, INF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.score);
        EXPECT_DOUBLE_EQ(elo_of_score(c.score), c.elo);
        if (std::isfinite(c.elo)) {
            EXPECT_NEAR(score_of_elo(c.elo), c.score, 1e-12);
        }
    }
}

TEST(RefereeStats, EloIntervalOfAFewGames) {
    // 3 wins, 2 draws, 1 loss: mean 2/3, so Elo = 400 log10 2 = 120.41.
    // Variance per game: (3 * 1 + 2 * 1/4) / 6 - 4/9 = 5/36; standard error
    // sqrt(5/36 / 6) = 0.15215; 1.96 of them either side give the scores
    // 0.36847 and 0.96487, that is -93.60 and +575.49 Elo.
    const EloEstimate estimate = elo_estimate(trinomial(3, 2, 1));
    ASSERT_TRUE(estimate.known);
    EXPECT_NEAR(estimate.elo, 120.412, 1e-3);
    EXPECT_NEAR(estimate.lower, -93.599, 1e-3);
    EXPECT_NEAR(estimate.upper, 575.494, 1e-3);
}

TEST(RefereeStats, EloIntervalOfPairs) {
    // Pairs with 0, 1/2, 1, 3/2, 2 points: 1, 2, 3, 2, 2 times. As scores of
    // 0, 1/4, 1/2, 3/4, 1: mean 5.5 / 10 = 0.55, variance 0.4 - 0.55^2 = 0.0975.
    // Elo(0.55) = 34.86; 0.55 -+ 1.96 sqrt(0.0975 / 10) = 0.3565, 0.7435 give -102.62, +184.91.
    const EloEstimate estimate = elo_estimate(pentanomial({1, 2, 3, 2, 2}));
    EXPECT_NEAR(estimate.elo, 34.860, 1e-3);
    EXPECT_NEAR(estimate.lower, -102.619, 1e-3);
    EXPECT_NEAR(estimate.upper, 184.906, 1e-3);
}

TEST(RefereeStats, EloAtTheEndsOfTheScale) {
    EXPECT_FALSE(elo_estimate(trinomial(0, 0, 0)).known);
    const EloEstimate all_won = elo_estimate(trinomial(4, 0, 0));
    EXPECT_EQ(all_won.elo, INF);
    EXPECT_EQ(all_won.lower, INF);
    // One loss in four: the interval reaches past a score of 1.
    const EloEstimate one_lost = elo_estimate(trinomial(3, 0, 1));
    EXPECT_NEAR(one_lost.elo, ELO_AT_THREE_QUARTERS, 1e-9);
    EXPECT_EQ(one_lost.upper, INF);
    EXPECT_TRUE(std::isfinite(one_lost.lower));
}

TEST(RefereeStats, SprtBounds) {
    // ln(beta / (1 - alpha)) and ln((1 - beta) / alpha).
    const SprtTest symmetric{0, 5, 0.05, 0.05};
    EXPECT_NEAR(symmetric.lower_bound(), -std::log(19.0), 1e-12);
    EXPECT_NEAR(symmetric.upper_bound(), std::log(19.0), 1e-12);
    const SprtTest lopsided{0, 5, 0.1, 0.2};
    EXPECT_NEAR(lopsided.lower_bound(), std::log(0.2 / 0.9), 1e-12);
    EXPECT_NEAR(lopsided.upper_bound(), std::log(0.8 / 0.1), 1e-12);
}

TEST(RefereeStats, TrinomialLogLikelihoodRatio) {
    // elo0 = 0 and elo1 = 400 log10 3 expect the scores s0 = 1/2 and s1 = 3/4.
    // LLR = N (s1 - s0) (2m - s0 - s1) / (2v).
    const SprtTest test{0, ELO_AT_THREE_QUARTERS, 0.05, 0.05};
    struct Case {
        double wins, draws, losses, llr;
    } cases[] = {
        // m = 2/3, v = 5/36: 6 * 1/4 * (4/3 - 5/4) / (10/36) = 0.45.
        {3, 2, 1, 0.45},
        // m = 1/2, v = 1/4: 4 * 1/4 * (1 - 5/4) / (1/2) = -0.5.
        {2, 0, 2, -0.5},
        // m = 3/4, v = 5/8 - 9/16 = 1/16: 8 * 1/4 * (3/2 - 5/4) / (1/8) = 4.
        {4, 4, 0, 4},
        // No spread in the results, no ratio.
        {5, 0, 0, 0},
        {0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.wins << "-" << c.draws << "-" << c.losses);
        EXPECT_NEAR(log_likelihood_ratio(test, trinomial(c.wins, c.draws, c.losses)), c.llr, 1e-12);
    }
}

TEST(RefereeStats, PentanomialLogLikelihoodRatio) {
    const SprtTest test{0, ELO_AT_THREE_QUARTERS, 0.05, 0.05};
    struct Case {
        std::array<double, 5> pairs;
        double llr;
    } cases[] = {
        // m = 0.55, v = 0.0975: 10 * 1/4 * (1.1 - 1.25) / 0.195 = -25/13.
        {{1, 2, 3, 2, 2}, -25.0 / 13},
        // m = 1/2, v = 1/8: 5 * 1/4 * (1 - 5/4) / (1/4) = -1.25.
        {{1, 1, 1, 1, 1}, -1.25},
        // m = 7/8, v = 1/64: 4 * 1/4 * (7/4 - 5/4) / (1/32) = 16.
        {{0, 0, 0, 2, 2}, 16},
    };
    for (const Case &c : cases) EXPECT_NEAR(log_likelihood_ratio(test, pentanomial(c.pairs)), c.llr, 1e-12);
}

TEST(RefereeStats, PairsWeighTheSameGamesDifferently) {
    // Four pairs, each a win and a loss: as single games 4-0-4, which is
    // spread out; as pairs all worth 1 point, with no spread at all.
    const SprtTest test{0, ELO_AT_THREE_QUARTERS, 0.05, 0.05};
    EXPECT_NEAR(log_likelihood_ratio(test, trinomial(4, 0, 4)), -1, 1e-12);
    EXPECT_EQ(log_likelihood_ratio(test, pentanomial({0, 0, 4, 0, 0})), 0);
}

}  // namespace
