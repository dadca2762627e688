// Shares of a match for referees that play it at once, on one machine or
// many: shard K of N plays only the games whose share is K, under the game
// numbers of the whole match, so that N shards together play each game of
// the match exactly once.
#pragma once

#include <optional>
#include <string>

namespace referee {

struct Shard {
    int index = 1, count = 1;  // K of N, K from 1 to N
    bool operator==(const Shard &) const = default;
};

// "K/N"; nullopt, with the problem named, otherwise.
std::optional<Shard> parse_shard(const std::string &text, std::string *problem);
std::string shard_text(const Shard &shard);

// The shard (1 to `count`) that plays game `number` of a match whose rounds
// have `pairings` games each. The two games of a pair, rounds 2j-1 and 2j of
// one pairing, share a unit; units are dealt to the shards in turn, so each
// shard plays from all through the match and a pair is never split. A pure
// function of the game's number and the match's shape: a schedule may ask it
// game by game.
int shard_of_game(int number, int pairings, int count);

inline bool in_shard(const Shard &shard, int number, int pairings) {
    return shard_of_game(number, pairings, shard.count) == shard.index;
}

}  // namespace referee
