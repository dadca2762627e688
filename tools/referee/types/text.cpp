/*
 * Turns seconds and untrusted bytes into text fit to show, and reads integers strictly; the
 * functions share no state.
 */
#include "referee/types/text.h"

#include <charconv>
#include <cstdio>

namespace referee {

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

std::string escaped(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is left to the next branch, which doubles it, so a typed backslash and n
        // cannot pass for a newline.
        if (byte >= 0x20 && byte < 0x7f && c != '\\') {
            shown += c;
        } else if (c == '\\') {
            shown += "\\\\";
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else {
            // Room for the backslash, the x, two digits and the closing null.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            shown += hex;
        }
    }
    return shown;
}

std::optional<int> parse_int(std::string_view text) {
    int value = 0;
    const char *const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // "12a" yields 12 but stops before `end`, so it is refused.
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

}  // namespace referee
