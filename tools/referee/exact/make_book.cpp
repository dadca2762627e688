// perfect-book: makes the lines of the perfect player's book (book.h).
//
//   perfect-book solve   move strings on stdin -> their book lines, solved
//                        without a time limit
//   perfect-book next    book lines on stdin -> the positions two plies on:
//                        each best move of the side to move, then every
//                        reply of the other side, mirror images once
//   perfect-book root    the book lines of the one-move positions -> the
//                        empty board's line, without solving it again; a
//                        one-move position without a line gets the far
//                        quicker solve of its own value
//
// make_book.sh drives it ply by ply.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "book.h"
#include "engine_solve.h"
#include "zel.h"

using namespace referee;

namespace {

// Big enough that an early position's solve keeps most of what it learns.
constexpr int BOOK_SOLVER_MEGABYTES = 512;

[[noreturn]] void fail(const std::string &problem) {
    std::cerr << "perfect-book: " << problem << "\n";
    std::exit(1);
}

Position position_of(const std::string &moves) {
    std::string problem;
    const auto columns = parse_moves(moves, &problem);
    const auto position = columns ? position_after(*columns, &problem) : std::nullopt;
    if (!position) fail(moves + ": " + problem);
    return *position;
}

struct Line {
    std::string moves;
    std::array<int, COLUMNS> values;
};

Line read_line(const std::string &text) {
    std::string problem;
    const auto book = Book::parse(text, &problem);
    if (!book) fail(problem);
    Line line;
    std::istringstream(text) >> line.moves;
    if (line.moves == ".") line.moves.clear();
    line.values = *book->values(position_of(line.moves).cells);
    return line;
}

void solve_lines() {
    zel_set_solver_memory(BOOK_SOLVER_MEGABYTES);
    for (std::string moves; std::getline(std::cin, moves);) {
        if (moves == ".") moves.clear();
        const Position position = position_of(moves);
        const ColumnValues solved = solve_columns(position.cells, position.side_to_move, std::nullopt);
        std::cout << book_line(moves, solved.values) << std::endl;
    }
}

void next_positions() {
    std::set<std::string> seen;
    for (std::string text; std::getline(std::cin, text);) {
        const Line line = read_line(text);
        const auto [cells, side] = position_of(line.moves);
        const int best = *std::max_element(line.values.begin(), line.values.end());
        for (int c = 0; c < COLUMNS; ++c) {
            if (line.values[static_cast<std::size_t>(c)] != best) continue;
            Cells child = cells;
            if (completes_line(child, c, drop(child, c, side)) || board_full(child)) continue;
            for (int reply = 0; reply < COLUMNS; ++reply) {
                if (landing_row(child, reply) < 0) continue;
                Cells grandchild = child;
                if (completes_line(grandchild, reply, drop(grandchild, reply, 3 - side)) || board_full(grandchild))
                    continue;
                bool mirrored = false;
                if (!seen.insert(position_key(grandchild, &mirrored)).second) continue;
                std::cout << line.moves << column_digit(c) << column_digit(reply) << "\n";
            }
        }
    }
}

// The empty board's value of column c is the other side's best value after
// c, one ply further and seen from the first player.
int root_value(int other_sides_best) {
    const int plies = signed_plies(other_sides_best);
    return value_of_plies(plies > 0 ? -(plies + 1) : plies < 0 ? -plies + 1 : 0);
}

void root_line() {
    std::array<std::optional<int>, COLUMNS> values;
    for (std::string text; std::getline(std::cin, text);) {
        const Line line = read_line(text);
        if (line.moves.size() != 1) continue;
        const int column = line.moves[0] - '1';
        values[static_cast<std::size_t>(column)] = values[static_cast<std::size_t>(COLUMNS - 1 - column)] =
            root_value(*std::max_element(line.values.begin(), line.values.end()));
    }
    zel_set_solver_memory(BOOK_SOLVER_MEGABYTES);
    std::array<int, COLUMNS> line{};
    for (int c = 0; c < COLUMNS; ++c) {
        auto &value = values[static_cast<std::size_t>(c)];
        if (!value) value = values[static_cast<std::size_t>(COLUMNS - 1 - c)];
        if (!value) {
            const Position opened = position_of(std::string(1, column_digit(c)));
            value = root_value(*solve_position(opened.cells, opened.side_to_move, std::nullopt));
        }
        line[static_cast<std::size_t>(c)] = *value;
    }
    std::cout << book_line("", line) << "\n";
}

}  // namespace

int main(int argc, char **argv) {
    const std::string mode = argc == 2 ? argv[1] : "";
    if (mode == "solve")
        solve_lines();
    else if (mode == "next")
        next_positions();
    else if (mode == "root")
        root_line();
    else
        fail("usage: perfect-book solve|next|root < lines");
    // A read error is no end of input, and lines that cannot be written are
    // lost: both fail, with the system's reason.
    if (std::ferror(stdin)) fail(std::string("cannot read standard input: ") + std::strerror(errno));
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || std::fclose(stdout) != 0)
        fail(std::string("cannot write to standard output: ") + std::strerror(errno));
    return 0;
}
