/*
 * Turns the command line into an Options that the rest of the program can use without checking
 * again. Defaults are set first, the parser then writes over them, and last come the checks it
 * cannot make alone: the shape of the board and options that exclude each other. The board travels
 * as text until then. A bad command line ends the process here with status 2, so parse_options
 * returns only with usable options.
 */
#include "options.h"

#include <sched.h>

#include <zel.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <regex>

#include "cli/parse.h"
#include "cli/whole_number.h"

namespace solve {
namespace {

// Never returns, so the checks below need no else branch. It is also handed to the parser for its
// own errors.
[[noreturn]] void usage_error(const std::string &problem) {
    std::cerr << "zel-solve: " << problem << " (zel-solve --help for the options)\n";
    std::exit(2);
}

// The help or the version on standard output, checked.
[[noreturn]] void print_and_exit(const std::string &text) {
    // Output is buffered, so a full disk may show only when the close flushes it; status 0 waits
    // for that.
    if (std::fputs(text.c_str(), stdout) == EOF || std::fclose(stdout) == EOF) {
        std::cerr << "zel-solve: cannot write to standard output: " << std::strerror(errno) << "\n";
        std::exit(1);
    }
    std::exit(0);
}

// "7x6": the width and the height, each at least 1.
void parse_board(const std::string &text, Options &options) {
    // Three digits at most keep std::stoi and the product below within an int: 999 x 1000 is
    // 999000.
    const std::regex shape("([0-9]{1,3})x([0-9]{1,3})");
    std::smatch parts;
    if (!std::regex_match(text, parts, shape)) usage_error("--board takes WIDTHxHEIGHT, such as 7x6, not " + text);
    options.width = std::stoi(parts[1]);
    options.height = std::stoi(parts[2]);
    if (options.width < 1 || options.height < 1) usage_error("--board " + text + ": a board has at least one cell");
    // Each column counts one bit more than its cells: 7x6 takes 7 x 7 = 49.
    if (options.width * (options.height + 1) > ZEL_SOLVER_MAX_BOARD_BITS)
        usage_error("--board " + text + " is too large: width x (height + 1) must be at most " +
                    std::to_string(ZEL_SOLVER_MAX_BOARD_BITS));
}

using tool_cli::whole_number_in;

// In the first example X has 21 of the 42 pieces, has played 2 and wins with its second from now:
// 17 stay unplayed, and one more makes 18.
constexpr const char *HELP_END =
    "\nValues: 0 a draw; n > 0 the side to move wins, with n - 1 of its pieces left unplayed when its winning piece "
    "lands; -n the other side wins so.\n"
    "\nExamples:\n"
    "  printf '4433\\n44332\\n' | zel-solve        prints 4433 18 and 44332 -18\n"
    "  echo 44 | zel-solve --board 6x5 --columns  prints 44 -2 0 0 0 0 -2\n"
    "  zel-solve --time <positions.txt            adds the microseconds and nodes of each solve\n"
    "\nExit status: 0 when every line was a position and every value was written, 1 when a line was not a "
    "position\n(each named on standard error) or input or output failed, 2 on a bad command line.\n";

// The processors this process may run on: its affinity mask, which a
// container or taskset narrows, not every processor of the machine.
int processors_allowed() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call fails where the system's mask is larger than `set`; one thread is then the
    // fallback.
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

}  // namespace

Options parse_options(int argc, char **argv) {
    Options options;
    // Set before parsing, so that it stands when --threads is not given.
    options.threads = processors_allowed();
    std::string board = "7x6";
    CLI::App app{
        "Solves positions of four in a row exactly, one a line on standard input: the moves from the empty board as "
        "column numbers from 1 (4453; with more than 9 columns, numbers apart: 4 10 11).",
        "zel-solve"};
    app.set_version_flag("--version", "zel-solve " + std::to_string(ZEL_VERSION_MAJOR) + "." +
                                          std::to_string(ZEL_VERSION_MINOR) + "." + std::to_string(ZEL_VERSION_PATCH));
    app.add_option(
           "--board", board,
           "W columns of H rows, W x (H + 1) at most " + std::to_string(ZEL_SOLVER_MAX_BOARD_BITS) + " (default 7x6)")
        ->type_name("WxH");
    app.add_option("--num", options.num, "pieces in a row that win (default 4)")
        ->check(whole_number_in(1, std::numeric_limits<int>::max()))
        ->type_name("N");
    app.add_flag("--columns", options.columns, "every column's value, - for a full one, instead of the position's");
    app.add_option("--memory", options.memory, "megabytes of the solver's table (default 64)")
        ->check(whole_number_in(1, 1 << 20))
        ->type_name("MB");
    app.add_option("--book", options.book, "an opening book of the board's shape and num (zel-book), read first")
        ->type_name("FILE");
    app.add_flag("--time", options.time, "also the microseconds and the nodes of each line's solve");
    app.add_flag("--weak", options.weak, "only who wins: 1, 0 or -1 for a win, a draw or a loss of the side to move");
    app.add_option("--threads", options.threads,
                   "threads of the solver (default: the processors this process may run on)")
        ->check(whole_number_in(1, 1024))
        ->type_name("N");
    // The values bound above are filled in only here, so the checks on `board` and the flags must
    // come after.
    tool_cli::parse_or_exit(app, argc, argv, HELP_END, print_and_exit, usage_error);
    parse_board(board, options);
    // solve_line looks at `columns` first, so --weak would otherwise be ignored without a word.
    if (options.weak && options.columns) usage_error("--weak and --columns do not go together");
    return options;
}

}  // namespace solve
