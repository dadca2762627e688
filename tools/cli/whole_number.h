// The command lines' reader of a whole number in a range, which says the
// range in words rather than the parser's own text.
#pragma once

#include <CLI/CLI.hpp>
#include <charconv>
#include <string>
#include <system_error>

namespace tool_cli {

// A whole number from `min` to `max`, its range said in words when it is not.
inline CLI::Validator whole_number_in(long long min, long long max) {
    return CLI::Validator(
        [=](const std::string &text) -> std::string {
            long long value = 0;
            const char *end = text.data() + text.size();
            const auto [stop, error] = std::from_chars(text.data(), end, value);
            if (text.empty() || stop != end) return "not a whole number: " + text;
            if (error == std::errc::result_out_of_range ? text[0] == '-' : value < min)
                return "must be at least " + std::to_string(min) + ", not " + text;
            if (error == std::errc::result_out_of_range || value > max)
                return "must be at most " + std::to_string(max) + ", not " + text;
            return "";
        },
        "");
}

}  // namespace tool_cli
