#include "referee/types/result.h"

#include <array>

namespace referee {
namespace {

// Made on first use, so that constants of other files may refer to them
// whatever the order of their initialisation.
const std::array<std::string, 3> &result_texts() {
    static const std::array<std::string, 3> texts = {"1-0", "0-1", "1/2-1/2"};
    return texts;
}

const std::array<std::string, 5> &reason_texts() {
    static const std::array<std::string, 5> texts = {"four in a row", "full board", "failed reply", "timeout",
                                                     "adjudicated"};
    return texts;
}

}  // namespace

const std::string &result_text(GameResult result) { return result_texts()[static_cast<std::size_t>(result)]; }

std::optional<GameResult> parse_result(const std::string &text) {
    for (std::size_t i = 0; i < result_texts().size(); ++i)
        if (text == result_texts()[i]) return static_cast<GameResult>(i);
    return std::nullopt;
}

const std::string &reason_text(EndReason reason) { return reason_texts()[static_cast<std::size_t>(reason)]; }

bool is_forfeit(const std::string &text) {
    return text == reason_text(EndReason::failed_reply) || text == reason_text(EndReason::timeout);
}

}  // namespace referee
