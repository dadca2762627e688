// Small pieces of text that the referee shows or reads in several places.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace referee {

// "0.018 s": seconds to the millisecond.
std::string seconds_text(double seconds);

// The text with control characters and bytes outside ASCII shown as \n, \r,
// \t or \xNN, so that nothing a player or a file holds can move the cursor,
// clear the screen or break a line.
std::string escaped(std::string_view text);

// The whole text as a decimal int: an optional minus sign and digits, nothing
// before or after them, within an int's range; nothing otherwise.
std::optional<int> parse_int(std::string_view text);

}  // namespace referee
