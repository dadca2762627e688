// Match statistics in the logistic Elo model: the Elo difference with its
// 95 % interval, and the generalised sequential probability ratio test
// (GSPRT) for single games (trinomial: win, draw, loss) and for pairs of
// games on one opening with the sides swapped (pentanomial: a pair scores 0,
// 1/2, 1, 3/2 or 2 points).
//
// Both work on a distribution of scores per observation (a game, or a pair
// with its points halved) with mean m and variance v over N observations:
//   Elo(s)   = -400 log10(1/s - 1)
//   interval = Elo(m -+ 1.959964 sqrt(v / N))
//   LLR      = N (s1 - s0) (2m - s0 - s1) / (2v),  s0 = 1 / (1 + 10^(-elo0/400)), s1 likewise
//   bounds   = ln(beta / (1 - alpha)) below, ln((1 - beta) / alpha) above
#pragma once

#include <array>

namespace referee {

// The expected score of a player that is `elo` stronger, and back.
double score_of_elo(double elo);
double elo_of_score(double score);  // -inf at 0, +inf at 1

struct EloEstimate {
    double elo = 0, lower = 0, upper = 0;  // the 95 % interval [lower, upper]; infinite at the ends
    bool known = false;                    // false without any observation
};

// Observations of a score from 0 to 1: the score of each kind and how often it came.
template <std::size_t kinds>
struct Scores {
    std::array<double, kinds> score;
    std::array<double, kinds> count;
};

// Wins, draws, losses of the first player.
Scores<3> trinomial(double wins, double draws, double losses);
// Pairs by the first player's points in them: 0, 1/2, 1, 3/2, 2.
Scores<5> pentanomial(const std::array<double, 5> &pairs);

template <std::size_t kinds>
EloEstimate elo_estimate(const Scores<kinds> &scores);

enum class SprtVerdict { undecided, h0, h1 };

struct SprtTest {
    double elo0 = 0, elo1 = 5, alpha = 0.05, beta = 0.05;
    double lower_bound() const;  // at or below it, H0 (elo0) is accepted
    double upper_bound() const;  // at or above it, H1 (elo1) is accepted
    SprtVerdict verdict(double llr) const {
        return llr >= upper_bound() ? SprtVerdict::h1 : llr <= lower_bound() ? SprtVerdict::h0 : SprtVerdict::undecided;
    }
};

// 0 without observations or without any spread in them.
template <std::size_t kinds>
double log_likelihood_ratio(const SprtTest &test, const Scores<kinds> &scores);

}  // namespace referee
