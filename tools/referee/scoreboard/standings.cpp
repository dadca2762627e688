/*
 * Books finished games into running totals. One call to add updates the pairing, seen from its
 * first player's side, then both players' tallies and the move times of those that are timed. The
 * games of a pair may arrive in either order, with others between them, since a half-done pair
 * waits in a map for its second game.
 */
#include "referee/scoreboard/standings.h"

#include <cmath>

namespace referee {

// players_ is sized from the member timed_, so timed_ must stay declared before it; the parameter
// is already moved from.
Standings::Standings(std::vector<bool> timed, std::vector<Pairing> pairings)
    : pairings_(std::move(pairings)), timed_(std::move(timed)), players_(timed_.size()) {}

void Standings::add(const GameSetup &setup, const GameRecord &record) {
    ++games_;
    Pairing &pairing = pairings_[static_cast<std::size_t>(setup.pairing)];
    const double x_score = record.x_score();
    const double first_score = setup.x == pairing.first ? x_score : 1 - x_score;
    (first_score == 1 ? pairing.wins : first_score == 0 ? pairing.losses : pairing.draws) += 1;
    if (first_score == 0.5) ++draws_;
    // Points in a pair, doubled, index the pentanomial counts.
    if (const auto half = pairing.half_pairs.find(setup.pair); half != pairing.half_pairs.end()) {
        // A win and a draw give 2 * (1 + 0.5) = 3, so pairs[3] grows.
        pairing.pairs[static_cast<std::size_t>(2 * (half->second + first_score))] += 1;
        pairing.half_pairs.erase(half);
    } else {
        pairing.half_pairs[setup.pair] = first_score;
    }

    PlayerTally &x = players_[static_cast<std::size_t>(setup.x)], &o = players_[static_cast<std::size_t>(setup.o)];
    (x_score == 1 ? x.wins : x_score == 0 ? x.losses : x.draws) += 1;
    (x_score == 0 ? o.wins : x_score == 1 ? o.losses : o.draws) += 1;
    if (is_forfeit(record.reason)) {
        ++failures_;
        // The loser is charged with the forfeit: X at score 0, otherwise O.
        ++(x_score == 0 ? x : o).failures;
    }
    // The opening's moves are not the players'; after it, the sides alternate.
    const std::size_t opening = record.opening.size();
    for (std::size_t i = 0; i < record.times.size(); ++i) {
        // After an opening of 3 moves, time 0 has an odd sum and belongs to O.
        const auto player = static_cast<std::size_t>((opening + i) % 2 == 0 ? setup.x : setup.o);
        if (timed_[player]) players_[player].seconds.add(record.times[i]);
    }
}

void MoveTimes::add(double seconds) {
    ++by_millisecond_[std::llround(seconds * 1000)];
    ++count_;
}

void MoveTimes::add(const MoveTimes &other) {
    for (const auto &[milliseconds, count] : other.by_millisecond_) by_millisecond_[milliseconds] += count;
    count_ += other.count_;
}

double MoveTimes::at(std::int64_t rank) const {
    // Walks the values in ascending order. With 10 ms twice and 12 ms three times, rank 3 passes
    // the first entry, becomes 1 and ends at 0.012.
    for (const auto &[milliseconds, count] : by_millisecond_) {
        if (rank < count) return static_cast<double>(milliseconds) / 1000;
        rank -= count;
    }
    return 0;
}

double MoveTimes::median() const {
    if (count_ == 0) return 0;
    // Ranks count from 0, so 4 moves average ranks 1 and 2.
    return count_ % 2 ? at(count_ / 2) : (at(count_ / 2 - 1) + at(count_ / 2)) / 2;
}

double MoveTimes::maximum() const {
    return by_millisecond_.empty() ? 0 : static_cast<double>(by_millisecond_.rbegin()->first) / 1000;
}

std::vector<Pairing> round_robin(int players) {
    std::vector<Pairing> pairings;
    for (int first = 0; first < players; ++first)
        for (int second = first + 1; second < players; ++second) {
            Pairing pairing;
            pairing.first = first;
            pairing.second = second;
            pairings.push_back(pairing);
        }
    return pairings;
}

}  // namespace referee
