/*
 * Builds the text a person sees on asking for hints: a heading, the values and the board. Exact
 * values are tried first, and only without them does a search run in the engine's one game. Both
 * kinds of value share one layout, which is handed the function that turns a value into its two
 * lines.
 */
#include "referee/players/hints.h"

#include <algorithm>
#include <array>
#include <optional>

#include "referee/exact/analysis.h"
#include "referee/exact/engine_solve.h"
#include "zel.h"

namespace referee {
namespace {

// Wide enough for "loss", "in 8" and scores of up to four digits; wider
// where a label needs it, so that labels such as "in 18" stay apart.
constexpr int HINT_CELL_WIDTH = 5;

// The lines of values above the columns, and the board beneath them.
std::string columns_text(const Cells &cells, const std::array<int, COLUMNS> &values, HintLines (*lines_of)(int)) {
    std::array<HintLines, COLUMNS> lines;
    // One width serves all columns and the board, so values stay above their columns. A label
    // needs its size plus one blank: "in 18" has 5 characters and widens every column to 6.
    int width = HINT_CELL_WIDTH;
    for (int column = 0; column < COLUMNS; ++column) {
        lines[column] = lines_of(values[column]);
        for (const std::string *label : {&lines[column].first, &lines[column].second})
            width = std::max(width, static_cast<int>(label->size()) + 1);
    }
    std::string text, first, second;
    for (const HintLines &column : lines) {
        first += centred(column.first, width);
        second += centred(column.second, width);
    }
    for (std::string *line : {&first, &second}) {
        // On a line of blanks the search gives npos, and npos + 1 wraps to 0, so the whole line is
        // erased and then left out. This drops the second line when no column has a label for it.
        line->erase(line->find_last_not_of(' ') + 1);
        if (!line->empty()) text += *line + "\n";
    }
    return text + board_text(cells, -1, width);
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
            // Only a positive score needs its sign added: 3 gives "+3", 0 gives "0" and -3 gives
            // "-3".
            return {(amount > 0 ? "+" : "") + std::to_string(amount), ""};
        case ZEL_READ_FULL:
            return {"", ""};
        default:
            return {"?", ""};
    }
}

HintLines exact_hint_lines(int value) {
    if (value == ZEL_COLUMN_FULL) return {"", ""};
    if (value == ZEL_COLUMN_NOT_KNOWN) return {"?", ""};
    const std::string words = exact_value_words(value);
    // Split at the first blank only: "win in 5" becomes "win" above "in 5", while a single word
    // such as "draw" leaves the second line empty.
    const std::size_t space = words.find(' ');
    if (space == std::string::npos) return {words, ""};
    return {words.substr(0, space), words.substr(space + 1)};
}

std::string hint_text(const Cells &cells, Side side, std::chrono::milliseconds time,
                      std::chrono::milliseconds exact_time) {
    const std::string symbol(1, piece_symbol(side));
    if (const auto exact = exact_columns(cells, side, exact_time))
        return "exact values for " + symbol + " with perfect play (win or loss in n moves of the winner):\n" +
               columns_text(cells, *exact, exact_hint_lines);

    start_engine_game(cells);
    // The time limit is set before the search starts, since the search call returns only once it
    // is done or cut short.
    stop_engine_after(time);
    std::array<int, COLUMNS> values{};
    const bool complete = zel_value_columns(engine_player(side), HINT_LEVEL, values.data());
    // The solver's table stays for the next hints.
    zel_finish_game();

    std::string text = "hints for " + symbol + " at level " + std::to_string(HINT_LEVEL) +
                       " (win or loss in n moves of the winner, else " + symbol + "'s score minus " +
                       piece_symbol(opponent(side)) + "'s)";
    if (!complete) text += ", ? not searched in time";
    return text + ":\n" + columns_text(cells, values, hint_lines);
}

}  // namespace referee
