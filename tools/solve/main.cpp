// zel-solve: exact values of four-in-a-row positions, one a line.
#include <zel.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli/moves_text.h"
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
    std::string out = tool_cli::moves_text(moves.columns, options.width);
    if (options.columns) {
        std::vector<int> values(static_cast<std::size_t>(options.width));
        zel_solve_columns(played % 2, values.data());
        for (int value : values) out += " " + solve::score_of(value, played, cells);
    } else if (options.weak) {
        int outcome = 0;
        zel_solve_outcome(played % 2, &outcome);
        out += " " + std::to_string(outcome);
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

// Standard output's failure to take a line (a full disk, a closed pipe), with
// the system's reason: the values would be lost.
[[noreturn]] void output_failed() {
    std::cerr << "zel-solve: cannot write to standard output: " << std::strerror(errno) << "\n";
    std::exit(1);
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

// A line of standard input, without its newline.
enum class LineRead { LINE, END, TOO_LONG };
constexpr std::size_t MAX_LINE = 1 << 16;

// Reads one line into `line`; a line longer than MAX_LINE (a device without
// end, say) is not read on, since no position is so long.
LineRead read_line(std::string &line) {
    line.clear();
    for (int c; (c = std::getc(stdin)) != EOF;) {
        if (c == '\n') return LineRead::LINE;
        if (line.size() == MAX_LINE) return LineRead::TOO_LONG;
        line.push_back(static_cast<char>(c));
    }
    return line.empty() ? LineRead::END : LineRead::LINE;
}

}  // namespace

int main(int argc, char **argv) {
    const solve::Options options = solve::parse_options(argc, argv);
    zel_set_solver_memory(options.memory);
    zel_set_solver_threads(options.threads);
    load_book(options);
    // A bare Enter would start a long solve of the empty board in silence.
    if (isatty(STDIN_FILENO))
        std::cerr << "zel-solve: positions one a line, each the moves from the empty board (4453); an empty line is "
                     "the empty board; Ctrl-D ends\n";
    signal(SIGPIPE, SIG_IGN);
    bool all_positions = true;
    long number = 1;
    std::string line;
    for (LineRead read; (read = read_line(line)) != LineRead::END; ++number) {
        if (read == LineRead::TOO_LONG) {
            std::cerr << "zel-solve: line " << number << " is longer than " << MAX_LINE
                      << " characters, which no position is\n";
            return 1;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string problem;
        const std::string out = solve_line(line, options, problem);
        if (!problem.empty()) {
            std::cerr << "zel-solve: line " << number << ": " << problem << "\n";
            all_positions = false;
            continue;
        }
        // Each line as it is found: a long batch shows its progress.
        if (std::fputs((out + "\n").c_str(), stdout) == EOF || std::fflush(stdout) == EOF) output_failed();
    }
    const bool read_failed = std::ferror(stdin);
    const int read_error = errno;
    zel_reset_engine();
    if (read_failed) {
        std::cerr << "zel-solve: cannot read standard input: " << std::strerror(read_error) << "\n";
        return 1;
    }
    if (std::fclose(stdout) == EOF) output_failed();
    return all_positions ? 0 : 1;
}
