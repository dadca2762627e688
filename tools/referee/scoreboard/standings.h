// The scoreboard of a match: results per pairing of two players (single
// games and pairs of games with the sides swapped), and per player the
// failed replies and the time of every move a program made.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "referee/scoreboard/stats.h"
#include "referee/types/game_record.h"
#include "referee/types/game_setup.h"

namespace referee {

struct Pairing {
    int first = 0, second = 1;  // player indexes; results are from `first`'s side
    double wins = 0, draws = 0, losses = 0;
    std::array<double, 5> pairs{};     // completed pairs by `first`'s points in them: 0, 1/2, ..., 2
    std::map<int, double> half_pairs;  // pairs with one game done: `first`'s score in it

    double games() const { return wins + draws + losses; }
    double points() const { return wins + draws / 2; }
    EloEstimate elo() const { return elo_estimate(trinomial(wins, draws, losses)); }
    EloEstimate pair_elo() const { return elo_estimate(pentanomial(pairs)); }
};

// Move times to the millisecond, as recorded, counted by value: as little
// memory for a million games as for ten.
class MoveTimes {
public:
    void add(double seconds);
    void add(const MoveTimes &other);
    std::int64_t count() const { return count_; }
    double median() const;   // 0 without moves
    double maximum() const;  // 0 without moves

private:
    double at(std::int64_t rank) const;  // the rank-th smallest (from 0)
    std::map<std::int64_t, std::int64_t> by_millisecond_;
    std::int64_t count_ = 0;
};

struct PlayerTally {
    double wins = 0, draws = 0, losses = 0;
    int failures = 0;   // failed replies and timeouts
    MoveTimes seconds;  // every move the program made
};

class Standings {
public:
    // `timed`: whose move times are kept (the programs').
    Standings(std::vector<bool> timed, std::vector<Pairing> pairings);

    void add(const GameSetup &setup, const GameRecord &record);

    const std::vector<Pairing> &pairings() const { return pairings_; }
    const std::vector<PlayerTally> &players() const { return players_; }
    int games() const { return games_; }
    int draws() const { return draws_; }
    int failures() const { return failures_; }

private:
    std::vector<Pairing> pairings_;
    std::vector<bool> timed_;
    std::vector<PlayerTally> players_;
    int games_ = 0, draws_ = 0, failures_ = 0;
};

// Every two players meet once, in the order 1-2, 1-3, ..., 2-3, ...
std::vector<Pairing> round_robin(int players);

}  // namespace referee
