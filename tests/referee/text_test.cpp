// The referee's reading of a number in an argument: the whole text, in
// decimal, within an int; anything else is no number.
#include <gtest/gtest.h>

#include <optional>

#include "referee/types/text.h"

namespace {

TEST(RefereeText, ReadsAWholeIntAndNothingElse) {
    struct Case {
        const char *text;
        std::optional<int> value;
    } cases[] = {
        {"7", 7},
        {"007", 7},
        {"-1", -1},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"2.7", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"2147483648", std::nullopt},
        {"4294967298", std::nullopt},
        {"-2147483649", std::nullopt},
    };
    for (const Case &c : cases) EXPECT_EQ(referee::parse_int(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
