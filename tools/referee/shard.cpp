/*
 * Reads which shard of a match to play and assigns games to shards by arithmetic alone, so
 * separate runs agree without communicating.
 */
#include "shard.h"

#include <charconv>
#include <string_view>

namespace referee {

namespace {

// The whole text must be one int that fits: "2x" stops before the end and fails.
bool parse_number(std::string_view text, int &value) {
    const char *const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && stop == end;
}

}  // namespace

std::optional<Shard> parse_shard(const std::string &text, std::string *problem) {
    const std::string_view view(text);
    const std::size_t slash = view.find('/');
    Shard shard;
    if (slash == std::string_view::npos || !parse_number(view.substr(0, slash), shard.index) ||
        !parse_number(view.substr(slash + 1), shard.count)) {
        *problem = "--shard takes K/N, such as 2/4, not " + text;
        return std::nullopt;
    }
    if (shard.count < 1 || shard.index < 1 || shard.index > shard.count) {
        *problem = "--shard " + text + ": K must be from 1 to N";
        return std::nullopt;
    }
    return shard;
}

std::string shard_text(const Shard &shard) { return std::to_string(shard.index) + "/" + std::to_string(shard.count); }

int shard_of_game(int number, int pairings, int count) {
    const int index = number - 1, round = index / pairings, pairing = index % pairings;
    // Rounds 0 and 1 of a pairing share a unit, keeping both games in one shard. With 3 pairings
    // and 2 shards, games 2 and 5 both get unit 1, hence shard 2.
    const int unit = round / 2 * pairings + pairing;
    return unit % count + 1;
}

}  // namespace referee
