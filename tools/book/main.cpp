// zel-book: makes, merges and checks opening books of exact values.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <regex>

#include "make.h"

namespace {

// Exits with 2, which tells a wrong command line from a run that failed with 1. As it never
// returns, the parsers below can go on after a call as if the input were good.
[[noreturn]] void usage_error(const std::string &problem) {
    std::cerr << "zel-book: " << problem << " (zel-book --help for the options)\n";
    std::exit(2);
}

void parse_board(const std::string &text, book_maker::Shape &shape) {
    std::smatch parts;
    // The whole text must match, so signs, spaces and trailing characters are refused. Three
    // digits at most keep std::stoi and the product below far from overflow.
    if (!std::regex_match(text, parts, std::regex("([0-9]{1,3})x([0-9]{1,3})")))
        usage_error("--board takes WIDTHxHEIGHT, such as 7x6, not " + text);
    shape.width = std::stoi(parts[1]);
    shape.height = std::stoi(parts[2]);
    if (shape.width < 1 || shape.height < 1) usage_error("--board " + text + ": a board has at least one cell");
    // A key needs width x (height + 1) bits: 7x6 takes 49, 11x10 takes 121 and passes, 12x10 would
    // take 132 and is refused.
    if (shape.width * (shape.height + 1) > zel::book::MAX_KEY_BITS)
        usage_error("--board " + text + " is too large: width x (height + 1) must be at most 128");
}

void parse_shard(const std::string &text, book_maker::MakeOptions &options) {
    std::smatch parts;
    if (!std::regex_match(text, parts, std::regex("([0-9]{1,5})/([0-9]{1,5})")))
        usage_error("--shard takes K/N, such as 2/8, not " + text);
    options.shard_index = std::stoi(parts[1]);
    options.shard_count = std::stoi(parts[2]);
    // Five digits can still spell 99999, hence the upper limit. K counts from 1, so 0/8 and 9/8
    // are both refused.
    if (options.shard_count < 1 || options.shard_count > 65535 || options.shard_index < 1 ||
        options.shard_index > options.shard_count)
        usage_error("--shard " + text + ": K runs from 1 to N, N at most 65535");
    // Set for 1/1 too, which therefore makes a shard file to merge and not a finished book.
    options.sharded = true;
}

// Declares the options of the three subcommands, parses, then calls the one chosen and returns its
// exit status. CLI11 writes into the variables bound here during parse, so they have to stay alive
// until then.
int run(int argc, char **argv) {
    CLI::App app{"Makes, merges and checks opening books: the exact value of every position up to a number of pieces.",
                 "zel-book"};
    // Exactly one subcommand must be given, which is why the end of this function can take check
    // for granted once make and merge are ruled out.
    app.require_subcommand(1);

    book_maker::MakeOptions make;
    std::string board = "7x6", shard;
    CLI::App *make_command = app.add_subcommand(
        "make",
        "solves the positions with DEPTH pieces (or a shard of them) and writes the book (or the shard); "
        "run again after a stop, it goes on where it was");
    make_command->add_option("--board", board, "WIDTHxHEIGHT (default 7x6)");
    make_command->add_option("--num", make.shape.num, "pieces in a row that win (default 4)")
        ->check(CLI::Range(1, 255));
    make_command->add_option("--depth", make.shape.depth, "the most pieces of a position in the book")
        ->required()
        ->check(CLI::Range(0, 254));
    make_command->add_option("--shard", shard, "K/N: the K-th of N shards, a file to merge");
    make_command->add_option("--processes", make.processes, "solvers at once (default 1)")->check(CLI::Range(1, 256));
    make_command->add_option("--memory", make.memory, "megabytes of each solver's table (default 64)")
        ->check(CLI::Range(1, 1 << 20));
    make_command->add_option("--out", make.out, "the book or shard file to write")->required();

    std::string merged;
    std::vector<std::string> shards;
    CLI::App *merge_command =
        app.add_subcommand("merge", "checks that the shards are every shard of one book, each whole, and writes it");
    merge_command->add_option("--out", merged, "the book file to write")->required();
    merge_command->add_option("shards", shards, "the shard files")->required();

    std::string checked;
    int sample = 20, from_ply = 0, memory = 64;
    unsigned seed = 1;
    CLI::App *check_command = app.add_subcommand(
        "check", "checks that a book holds exactly its positions and solves a sample of them afresh");
    check_command->add_option("book", checked, "the book file")->required();
    check_command->add_option("--sample", sample, "entries solved afresh (default 20)")->check(CLI::NonNegativeNumber);
    check_command->add_option("--from-ply", from_ply, "sample only positions of at least this many pieces (default 0)")
        ->check(CLI::NonNegativeNumber);
    bool deepest = false;
    // Excluding --from-ply leaves no doubt which lower bound on the pieces holds when --deepest
    // replaces it below.
    check_command->add_flag("--deepest", deepest, "sample only the book's deepest positions, whatever its depth")
        ->excludes("--from-ply");
    check_command->add_option("--seed", seed, "for drawing the sample (default 1)");
    check_command->add_option("--memory", memory, "megabytes of the solver's table (default 64)")
        ->check(CLI::Range(1, 1 << 20));

    try {
        // CallForHelp is itself a ParseError, so its handler has to stand first; otherwise --help
        // would end as a usage error with status 2.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &) {
        std::cout << app.help("", CLI::AppFormatMode::All);
        return 0;
    } catch (const CLI::ParseError &error) {
        usage_error(error.what());
    }
    if (*make_command) {
        // The board is parsed before the depth is compared with its cells. On 7x6, with 42 cells,
        // 41 is the greatest depth accepted, although the option's own range goes to 254.
        parse_board(board, make.shape);
        if (make.shape.depth >= make.shape.cells())
            usage_error("--depth " + std::to_string(make.shape.depth) + ": a book's positions have an empty cell");
        if (!shard.empty()) parse_shard(shard, make);
        return book_maker::make(make);
    }
    if (*merge_command) return book_maker::merge(merged, shards);
    // DEEPEST_PLY stands in for a number of pieces, since the book's depth is not known until the
    // file has been read.
    return book_maker::check(checked, sample, deepest ? book_maker::DEEPEST_PLY : from_ply, seed, memory);
}

// Whether what it printed, its report, reached standard output; when not (a
// full disk, a closed pipe), says why and fails the run.
bool report_written() {
    std::cout.flush();
    // The C++ stream and the C library's stdout may each hold output, so both are flushed before
    // the report counts as written.
    if (std::cout && std::fflush(stdout) == 0) return true;
    // The failed write's errno is long gone: one more byte finds the reason,
    // which stays while the output cannot take any.
    const bool again_failed = write(STDOUT_FILENO, "\n", 1) < 0;
    std::cerr << "zel-book: cannot write to standard output"
              << (again_failed ? std::string(": ") + std::strerror(errno) : std::string()) << "\n";
    return false;
}

}  // namespace

int main(int argc, char **argv) {
    // This value stands when run throws, so an exception ends with 1. A run that succeeded also
    // ends with 1 if its report could not be written.
    int status = 1;
    try {
        status = run(argc, argv);
    } catch (const std::exception &error) {  // such as no memory for the positions
        std::cerr << "zel-book: " << error.what() << "\n";
    }
    return report_written() ? status : 1;
}
