#include "hints.h"

#include <algorithm>
#include <chrono>

#include "zel.h"

namespace referee {
namespace {

using steady = std::chrono::steady_clock;

// Wide enough for "loss", "in 8" and scores of up to four digits.
constexpr int HINT_CELL_WIDTH = 5;

// The deadline is checked this often, which costs the search next to nothing.
constexpr int HINT_POLL_MS = 10;
steady::time_point hint_deadline;

void hint_poll() {
    if (steady::now() >= hint_deadline) zel_stop_search();
}

// The engine's game of the position: the pieces of each column from the
// bottom up. The order of the drops does not change the scores, and the
// game is still open, so nobody has won.
void start_engine_game(const Cells &cells) {
    zel_start_game(COLUMNS, ROWS, NUM);
    for (int c = 0; c < COLUMNS; ++c)
        for (int r = ROWS - 1; r >= 0 && cells[offset(c, r)] != 0; --r)
            zel_play_move(cells[offset(c, r)] - 1, c, nullptr);
}

}  // namespace

HintLines hint_lines(int value) {
    int amount = 0;
    switch (zel_read_value(value, &amount)) {
        case ZEL_READ_WIN:
            return {"win", "in " + std::to_string(amount)};
        case ZEL_READ_LOSS:
            return {"loss", "in " + std::to_string(amount)};
        case ZEL_READ_SCORE:
            return {(amount > 0 ? "+" : "") + std::to_string(amount), ""};
        case ZEL_READ_FULL:
            return {"", ""};
        default:
            return {"?", ""};
    }
}

std::string hint_text(const Cells &cells, int side, std::chrono::milliseconds time) {
    start_engine_game(cells);
    hint_deadline = steady::now() + time;
    // Never less often than the time allows: no time at all stops the search at once.
    zel_set_poll(hint_poll, static_cast<int>(std::min<std::chrono::milliseconds::rep>(HINT_POLL_MS, time.count())));
    int values[COLUMNS];
    const bool complete = zel_value_columns(side - 1, HINT_LEVEL, values);
    zel_reset_engine();

    const std::string symbol(1, piece_symbol(side));
    std::string text = "hints for " + symbol + " at level " + std::to_string(HINT_LEVEL) +
                       " (win or loss in n moves of the winner, else " + symbol + "'s score minus " +
                       piece_symbol(3 - side) + "'s)";
    if (!complete) text += ", ? not searched in time";
    text += ":\n";
    std::string first, second;
    for (int value : values) {
        const HintLines lines = hint_lines(value);
        first += centred(lines.first, HINT_CELL_WIDTH);
        second += centred(lines.second, HINT_CELL_WIDTH);
    }
    for (std::string *line : {&first, &second}) {
        line->erase(line->find_last_not_of(' ') + 1);
        if (!line->empty()) text += *line + "\n";
    }
    return text + board_text(cells, -1, HINT_CELL_WIDTH);
}

}  // namespace referee
