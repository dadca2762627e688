/*
 * Plays and checks moves on a flat array of cells in which row 0 is the top, so pieces pile up
 * from row 5. landing_row finds where a piece comes to rest, and drop, position_after and
 * check_reply all build on it. position_after replays a list of columns, alternating sides and
 * testing after each drop whether the game has ended. The rest turns cells and moves into text and
 * back, with columns counted from 0 inside and from 1 in text.
 */
#include "referee/rules/board.h"

#include <algorithm>

namespace referee {
namespace {

// A cell as the board shows it: a side's piece, or '.' for any other code.
char cell_symbol(unsigned char code) {
    for (const Side side : {Side::x, Side::o})
        if (code == cell_code(side)) return piece_symbol(side);
    return '.';
}

}  // namespace

int landing_row(const Cells &cells, int column) {
    // Starts at the bottom row; as pieces leave no gaps, the first empty cell met is the lowest
    // free one.
    for (int row = ROWS - 1; row >= 0; --row)
        if (cells[offset(column, row)] == 0) return row;
    return -1;
}

bool board_full(const Cells &cells) {
    return std::none_of(cells.begin(), cells.end(), [](unsigned char cell) { return cell == 0; });
}

// Must be called after the piece is placed, since the code to match is read from the cell itself.
// Four directions are enough because each is walked both ways. With one side's pieces in columns 0
// to 3 of a row and column 1 asked about, the run is 1 + 2 to the right + 1 to the left = 4.
bool completes_line(const Cells &cells, int column, int row) {
    const unsigned char code = cells[offset(column, row)];
    const int directions[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
    for (const auto &d : directions) {
        int run = 1;
        for (int sign : {1, -1}) {
            int c = column + sign * d[0], r = row + sign * d[1];
            while (c >= 0 && c < COLUMNS && r >= 0 && r < ROWS && cells[offset(c, r)] == code) {
                ++run;
                c += sign * d[0];
                r += sign * d[1];
            }
        }
        if (run >= NUM) return true;
    }
    return false;
}

int drop(Cells &cells, int column, Side side) {
    // Callers must rule out a full column first: a row of -1 would give an offset outside the
    // column's cells.
    const int row = landing_row(cells, column);
    cells[offset(column, row)] = cell_code(side);
    return row;
}

char column_digit(int column) { return static_cast<char>('1' + column); }

std::string centred(const std::string &text, int width) {
    const int left = std::max(0, (width - static_cast<int>(text.size())) / 2);
    std::string cell = std::string(static_cast<std::size_t>(left), ' ') + text;
    // Fills up on the right: one character in width 4 gets one space before it and two after. The
    // max keeps longer text from being cut.
    cell.resize(std::max(cell.size(), static_cast<std::size_t>(width)), ' ');
    return cell;
}

std::string board_text(const Cells &cells, int last_offset, int cell_width) {
    std::string text;
    auto add_line = [&text](std::string line) {
        // On a line of spaces only, find_last_not_of gives npos, and npos + 1 is 0, so the whole
        // line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + "\n";
    };
    std::string header;
    for (int c = 0; c < COLUMNS; ++c) header += centred(std::string(1, column_digit(c)), cell_width);
    add_line(header);
    for (int r = 0; r < ROWS; ++r) {
        std::string line;
        for (int c = 0; c < COLUMNS; ++c) {
            // The default last_offset of -1 equals no cell's offset, so nothing is bracketed.
            const bool last = offset(c, r) == last_offset;
            const char piece = cell_symbol(cells[offset(c, r)]);
            line += centred(last ? std::string{'[', piece, ']'} : std::string(1, piece), cell_width);
        }
        add_line(line);
    }
    return text;
}

std::optional<std::vector<int>> parse_moves(std::string_view text, std::string *problem) {
    std::vector<int> columns;
    for (char digit : text) {
        if (digit < '1' || digit > column_digit(COLUMNS - 1)) {
            if (problem) *problem = std::string("'") + digit + "' is not a column from 1 to 7";
            return std::nullopt;
        }
        // Stored from 0: "4453" becomes 3, 3, 4, 2.
        columns.push_back(digit - '1');
    }
    return columns;
}

std::string moves_text(const std::vector<int> &columns) {
    std::string text;
    for (int column : columns) text += column_digit(column);
    return text;
}

std::optional<Position> position_after(const std::vector<int> &columns, std::string *problem) {
    Position position;
    Cells &cells = position.cells;
    Side &side = position.side_to_move;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int column = columns[i];
        // Tested before drop, which needs a free cell. The column itself must already be 0 to 6,
        // as parse_moves gives it.
        if (landing_row(cells, column) < 0) {
            if (problem)
                *problem = "move " + std::to_string(i + 1) + " drops into the full column " + column_digit(column);
            return std::nullopt;
        }
        const int row = drop(cells, column, side);
        // Even a last move that ends the game is refused, so a returned position always has a move
        // left to play.
        if (completes_line(cells, column, row) || board_full(cells)) {
            if (problem) *problem = "the game is over after move " + std::to_string(i + 1);
            return std::nullopt;
        }
        side = opponent(side);
    }
    return position;
}

ReplyCheck check_reply(const Cells &before, const Cells &after, Side side) {
    ReplyCheck check;
    std::vector<int> changed;
    for (int i = 0; i < CELLS; ++i)
        if (after[i] != before[i]) changed.push_back(i);
    if (changed.size() != 1) {
        check.failure = changed.empty() ? "no new piece" : std::to_string(changed.size()) + " cells changed";
        return check;
    }
    // Undoes offset(): index 38 is column 3, row 5, shown as column 4. The code is held as an int
    // so that to_string prints it as a number.
    const int column = changed[0] % COLUMNS, row = changed[0] / COLUMNS, code = after[changed[0]];
    const std::string where = std::string("column ") + column_digit(column);
    if (before[changed[0]] != 0) {
        check.failure = "the piece in " + where + " was changed";
    } else if (code != cell_code(side)) {
        // The tests run from the occupied cell to the wrong code to the wrong height, so only the
        // first thing wrong is named; column stays -1 in each of these cases.
        check.failure =
            "new piece in " + where + " has code " + std::to_string(code) + ", not " + std::to_string(cell_code(side));
    } else if (row != landing_row(before, column)) {
        check.failure = "new piece in " + where + " does not rest on the lowest free cell";
    } else {
        check.column = column;
    }
    return check;
}

std::optional<Cells> cells_from_bytes(std::string_view bytes) {
    // Only the length is tested here; the values of the bytes are taken over as they are.
    if (bytes.size() != CELLS) return std::nullopt;
    Cells cells;
    std::copy(bytes.begin(), bytes.end(), cells.begin());
    return cells;
}

}  // namespace referee
