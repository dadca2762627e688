#include "options.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <iostream>
#include <regex>

namespace solve {
namespace {

[[noreturn]] void usage_error(const std::string &problem) {
    std::cerr << "zel-solve: " << problem << " (zel-solve --help for the options)\n";
    std::exit(2);
}

// "7x6": the width and the height, each at least 1.
void parse_board(const std::string &text, Options &options) {
    const std::regex shape("([0-9]{1,3})x([0-9]{1,3})");
    std::smatch parts;
    if (!std::regex_match(text, parts, shape)) usage_error("--board takes WIDTHxHEIGHT, such as 7x6, not " + text);
    options.width = std::stoi(parts[1]);
    options.height = std::stoi(parts[2]);
    if (options.width < 1 || options.height < 1) usage_error("--board " + text + ": a board has at least one cell");
    if (options.width * (options.height + 1) > 128)
        usage_error("--board " + text + " is too large: width x (height + 1) must be at most 128");
}

}  // namespace

Options parse_options(int argc, char **argv) {
    Options options;
    std::string board = "7x6";
    CLI::App app{
        "Solves positions of four in a row exactly, one a line on standard input: the moves from the empty board as "
        "column numbers from 1 (4453; with more than 9 columns, numbers apart: 4 10 11).",
        "zel-solve"};
    app.add_option("--board", board, "WIDTHxHEIGHT, width x (height + 1) at most 128 (default 7x6)");
    app.add_option("--num", options.num, "pieces in a row that win (default 4)")->check(CLI::PositiveNumber);
    app.add_flag("--columns", options.columns, "every column's value, - for a full one, instead of the position's");
    app.add_option("--memory", options.memory, "megabytes of the solver's table (default 64)")
        ->check(CLI::Range(1, 1 << 20));
    app.add_option("--book", options.book, "an opening book of the board's shape and num (zel-book), read first");
    app.add_flag("--time", options.time, "also the microseconds and the nodes of each line's solve");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &) {
        std::cout << app.help()
                  << "\nValues: 0 a draw; n > 0 the side to move wins, with n - 1 of its pieces left unplayed when its "
                     "winning piece lands; -n the other side wins so.\n";
        std::exit(0);
    } catch (const CLI::ParseError &error) {
        usage_error(error.what());
    }
    parse_board(board, options);
    return options;
}

}  // namespace solve
