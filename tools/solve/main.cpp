// zel-solve: exact values of four-in-a-row positions, one a line.
#include <zel.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "notation.h"
#include "options.h"
#include "position_line.h"

namespace {

// The output line of a position, or the problem that makes it none.
std::string solve_line(const std::string &line, const solve::Options &options, std::string &problem) {
    const auto start = std::chrono::steady_clock::now();
    const solve::Moves moves = solve::read_moves(line, options.width);
    problem = moves.problem;
    if (problem.empty()) problem = solve::play_moves(moves.columns, options.width, options.height, options.num);
    if (!problem.empty()) return "";

    const int played = static_cast<int>(moves.columns.size()), cells = options.width * options.height;
    std::string out = solve::write_moves(moves.columns, options.width);
    if (options.columns) {
        std::vector<int> values(static_cast<std::size_t>(options.width));
        zel_solve_columns(played % 2, values.data());
        for (int value : values) out += " " + solve::score_of(value, played, cells);
    } else {
        int value = 0;
        zel_solve_position(played % 2, &value);
        out += " " + solve::score_of(value, played, cells);
    }
    zel_finish_game();
    if (options.time) {
        const auto micros =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
        out += " " + std::to_string(micros) + " " + std::to_string(zel_solver_nodes());
    }
    return out;
}

// Loads the book of --book, or exits with a message on one that does not serve.
void load_book(const solve::Options &options) {
    if (options.book.empty()) return;
    const int loaded = zel_load_book(options.book.c_str());
    std::string problem;
    switch (loaded) {
        case ZEL_BOOK_LOADED:
            break;
        case ZEL_BOOK_CANNOT_READ:
            problem = "cannot be read";
            break;
        case ZEL_BOOK_NOT_A_BOOK:
            problem = "is not a book";
            break;
        case ZEL_BOOK_NEWER_VERSION:
            problem = "is a book of a newer format version";
            break;
        case ZEL_BOOK_SHARD:
            problem = "is a shard of a book, not a book (zel-book merge makes the book)";
            break;
        default:
            problem = "is a damaged book";
            break;
    }
    int width = 0, height = 0, num = 0;
    zel_book_shape(&width, &height, &num, nullptr);
    if (problem.empty() && (width != options.width || height != options.height || num != options.num))
        problem = "is a book of " + std::to_string(width) + "x" + std::to_string(height) + " num " +
                  std::to_string(num) + ", not of the board solved";
    if (problem.empty()) return;
    std::cerr << "zel-solve: --book " << options.book << " " << problem << "\n";
    std::exit(2);
}

}  // namespace

int main(int argc, char **argv) {
    const solve::Options options = solve::parse_options(argc, argv);
    zel_set_solver_memory(options.memory);
    load_book(options);
    std::ios::sync_with_stdio(false);
    std::string line;
    bool all_positions = true;
    for (long number = 1; std::getline(std::cin, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string problem;
        const std::string out = solve_line(line, options, problem);
        if (!problem.empty()) {
            std::cerr << "zel-solve: line " << number << ": " << problem << "\n";
            all_positions = false;
            continue;
        }
        // Each line as it is found: a long batch shows its progress.
        std::cout << out << std::endl;
    }
    zel_reset_engine();
    return all_positions ? 0 : 1;
}
