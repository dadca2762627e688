/*
 * Turns counts of results into an Elo estimate and a sequential test value. Both paths first
 * reduce the counts to a number of observations, a mean and a variance, so single games and pairs
 * share the same formulas once their scores lie between 0 and 1.
 */
#include "referee/scoreboard/stats.h"

#include <cmath>
#include <limits>

namespace referee {
namespace {

constexpr double Z_95 = 1.959963984540054;  // the two-sided 95 % point of the normal distribution

struct Moments {
    double n = 0, mean = 0, variance = 0;
};

// The variance is divided by n, not n - 1; without observations all three stay 0, which callers
// check before dividing.
template <std::size_t kinds>
Moments moments(const Scores<kinds> &scores) {
    Moments m;
    for (std::size_t i = 0; i < kinds; ++i) m.n += scores.count[i];
    if (m.n <= 0) return m;
    for (std::size_t i = 0; i < kinds; ++i) m.mean += scores.count[i] * scores.score[i] / m.n;
    for (std::size_t i = 0; i < kinds; ++i)
        m.variance += scores.count[i] * (scores.score[i] - m.mean) * (scores.score[i] - m.mean) / m.n;
    return m;
}

}  // namespace

double score_of_elo(double elo) { return 1 / (1 + std::pow(10.0, -elo / 400)); }

double elo_of_score(double score) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    if (score <= 0) return -infinity;
    if (score >= 1) return infinity;
    // Inverts score_of_elo: 0.75 gives 1/0.75 - 1 = 0.333 and about +191. The guards above keep
    // the division and logarithm finite.
    return -400 * std::log10(1 / score - 1);
}

Scores<3> trinomial(double wins, double draws, double losses) { return {{1, 0.5, 0}, {wins, draws, losses}}; }

Scores<5> pentanomial(const std::array<double, 5> &pairs) { return {{0, 0.25, 0.5, 0.75, 1}, pairs}; }

template <std::size_t kinds>
EloEstimate elo_estimate(const Scores<kinds> &scores) {
    const Moments m = moments(scores);
    EloEstimate estimate;
    if (m.n <= 0) return estimate;
    // Three wins and a loss have mean 0.75 and variance 0.1875, so the margin is about 0.42; the
    // upper end passes 1 and becomes infinite.
    const double margin = Z_95 * std::sqrt(m.variance / m.n);
    estimate.known = true;
    estimate.elo = elo_of_score(m.mean);
    estimate.lower = elo_of_score(m.mean - margin);
    estimate.upper = elo_of_score(m.mean + margin);
    return estimate;
}

double SprtTest::lower_bound() const { return std::log(beta / (1 - alpha)); }
double SprtTest::upper_bound() const { return std::log((1 - beta) / alpha); }

template <std::size_t kinds>
double log_likelihood_ratio(const SprtTest &test, const Scores<kinds> &scores) {
    const Moments m = moments(scores);
    // Equal results have no variance, which the formula below would divide by.
    if (m.n <= 0 || m.variance <= 0) return 0;
    const double s0 = score_of_elo(test.elo0), s1 = score_of_elo(test.elo1);
    return m.n * (s1 - s0) * (2 * m.mean - s0 - s1) / (2 * m.variance);
}

// The template bodies are visible only here, so a further number of kinds needs its own
// instantiation.
template EloEstimate elo_estimate(const Scores<3> &);
template EloEstimate elo_estimate(const Scores<5> &);
template double log_likelihood_ratio(const SprtTest &, const Scores<3> &);
template double log_likelihood_ratio(const SprtTest &, const Scores<5> &);

}  // namespace referee
