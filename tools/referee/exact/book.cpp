/*
 * Reads the text book of exact column values and answers lookups in it, with a position and its
 * mirror image sharing one entry. Book::parse and Book::values both go through position_key and
 * reverse the values when the key came from the mirror image, so stored values follow the key's
 * orientation. Entries hold signed plies; values converts them to the engine's scale, and
 * book_line converts that scale back to plies for writing.
 */
#include "book.h"

#include <algorithm>
#include <sstream>

#include "engine_solve.h"
#include "referee/rules/board.h"
#include "zel.h"

namespace referee {

// The text of the book file, compiled in (book_data.cpp.in).
extern const char *const PERFECT_BOOK_TEXT;

namespace {

Cells mirror(const Cells &cells) {
    Cells image;
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLUMNS; ++c) image[offset(c, r)] = cells[offset(COLUMNS - 1 - c, r)];
    return image;
}

}  // namespace

// The smaller of the two strings is the key, so both orientations arrive at the same one. A
// symmetric position equals its image and counts as not mirrored.
std::string position_key(const Cells &cells, bool *mirrored) {
    const std::string own(cells.begin(), cells.end());
    const Cells image = mirror(cells);
    const std::string other(image.begin(), image.end());
    *mirrored = other < own;
    return *mirrored ? other : own;
}

std::optional<Book> Book::parse(std::string_view text, std::string *problem) {
    Book book;
    std::istringstream in{std::string(text)};
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#') continue;
        const auto fail = [&](const std::string &what) {
            *problem = "line " + std::to_string(number) + ": " + what;
            return std::nullopt;
        };
        std::istringstream words(line);
        std::string moves;
        words >> moves;
        if (moves == ".") moves.clear();  // the empty board
        std::string why;
        const auto columns = parse_moves(moves, &why);
        const auto position = columns ? position_after(*columns, &why) : std::nullopt;
        // Covers unreadable moves and moves that cannot be played; why comes from whichever step
        // failed.
        if (!position) return fail(why);
        const Cells *cells = &position->cells;
        std::array<int, COLUMNS> values{};
        for (int c = 0; c < COLUMNS; ++c) {
            std::string word;
            if (!(words >> word)) return fail("fewer than " + std::to_string(COLUMNS) + " values");
            const bool full = landing_row(*cells, c) < 0;
            // The mark and the board must agree both ways: a "-" on an open column fails, and so
            // does a number on a full one.
            if ((word == "-") != full) return fail("column " + std::string(1, column_digit(c)) + " is wrongly marked");
            try {
                // The 0 for a full column is only a filler; values() works out from the board
                // which columns are full, so it is not taken for a draw.
                values[static_cast<std::size_t>(c)] = full ? 0 : std::stoi(word);
            } catch (const std::logic_error &) {
                return fail("not a value: " + word);
            }
        }
        bool mirrored = false;
        const std::string key = position_key(*cells, &mirrored);
        if (mirrored) std::reverse(values.begin(), values.end());
        // A later line for the same position, or for its mirror image, replaces the earlier one.
        book.entries_[key] = values;
    }
    return book;
}

std::optional<std::array<int, COLUMNS>> Book::values(const Cells &cells) const {
    bool mirrored = false;
    const auto found = entries_.find(position_key(cells, &mirrored));
    if (found == entries_.end()) return std::nullopt;
    std::array<int, COLUMNS> values = found->second;
    // Turned back to the caller's orientation before the loop, which tests the columns of the
    // caller's own cells.
    if (mirrored) std::reverse(values.begin(), values.end());
    for (int c = 0; c < COLUMNS; ++c) {
        int &value = values[static_cast<std::size_t>(c)];
        value = landing_row(cells, c) < 0 ? ZEL_COLUMN_FULL : value_of_plies(value);
    }
    return values;
}

const Book &perfect_book() {
    // Parsed on the first call and kept for the life of the process.
    static const Book book = [] {
        std::string problem;
        // The build checks the file (book_test), so it always parses.
        auto parsed = Book::parse(PERFECT_BOOK_TEXT, &problem);
        return parsed ? *parsed : Book{};
    }();
    return book;
}

std::string book_line(const std::string &moves, const std::array<int, COLUMNS> &values) {
    std::string line = moves.empty() ? "." : moves;
    for (int value : values) line += value == ZEL_COLUMN_FULL ? " -" : " " + std::to_string(signed_plies(value));
    return line;
}

}  // namespace referee
