/*
 * Reads and writes the K/N form of a shard and deals games to shards by arithmetic alone.
 */
#include "referee/match/shard.h"

#include <string_view>

#include "referee/types/text.h"

namespace referee {

std::optional<Shard> parse_shard(const std::string &text, std::string *problem) {
    const std::string_view view(text);
    const std::size_t slash = view.find('/');
    const std::optional<int> index = parse_int(view.substr(0, slash));
    // Without a slash the whole text was tried as K, so N is left empty here and the text is
    // refused.
    const std::optional<int> count = slash == std::string_view::npos ? std::nullopt : parse_int(view.substr(slash + 1));
    if (!index || !count) {
        *problem = "--shard takes K/N, such as 2/4, not " + text;
        return std::nullopt;
    }
    const Shard shard{*index, *count};
    if (shard.count < 1 || shard.index < 1 || shard.index > shard.count) {
        *problem = "--shard " + text + ": K must be from 1 to N";
        return std::nullopt;
    }
    return shard;
}

std::string shard_text(const Shard &shard) { return std::to_string(shard.index) + "/" + std::to_string(shard.count); }

// With 3 pairings and 2 shards, games 2 and 5 are both unit 1 and go to shard 2, while game 8 is
// unit 4 and goes to shard 1.
int shard_of_game(int number, int pairings, int count) {
    const int index = number - 1, round = index / pairings, pairing = index % pairings;
    const int unit = round / 2 * pairings + pairing;
    return unit % count + 1;
}

}  // namespace referee
