/*
 * Turns the command line into one Options value, or ends the process with a message. CLI11 splits
 * the words and runs the checks that concern a single option; rules that join several options are
 * tested afterwards, in parse_options. Values made of several words, such as the sequential test,
 * are first gathered as strings and converted once parsing has succeeded. Every refusal goes
 * through usage_error, which does not return, so the code after a failed check may rely on what
 * was checked.
 */
#include "options.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <map>

#include "text.h"

namespace referee {
namespace {

constexpr const char *USAGE =
    "usage: referee [options] PLAYER PLAYER [PLAYER...]\n"
    "       referee --replay FILE [GAME] [--analyze]\n"
    "       referee [options] PLAYER PLAYER [PLAYER...] --merge FILE...|DIR [--follow]\n"
    "  PLAYER is random, perfect, human, or the path of a program that plays one move per run\n"
    "  run referee --help for the options\n";

// Beyond this the expected scores of the test's hypotheses are 0 or 1 to
// within a few parts in a million.
constexpr int MAX_ELO = 2000;
// A day: longer than any run that is meant to end.
constexpr double MAX_TIMEOUT = 86400;

// A number of seconds for `option`, finite and in (0, max] (or [0, max]).
CLI::Validator seconds_in_range(double max, bool zero_allowed) {
    return CLI::Validator(
        [=](const std::string &text) -> std::string {
            double value = 0;
            try {
                std::size_t used = 0;
                value = std::stod(text, &used);
                // stod stops at the first character it cannot use, so "5s" gives 5 with one
                // character used; comparing lengths refuses it.
                if (used != text.size()) return "not a number of seconds: " + text;
            } catch (const std::logic_error &) {
                // Covers both errors of stod, no number at all and a number out of range, as each
                // derives from logic_error.
                return "not a number of seconds: " + text;
            }
            // Written as a negated range so that "nan", which stod accepts, fails too: each
            // comparison with it is false.
            if (!(value >= 0 && value <= max) || (!zero_allowed && value == 0))
                return std::string(zero_allowed ? "must be at least 0" : "must be above 0") + " and at most " +
                       std::to_string(static_cast<long>(max)) + " seconds, not " + text;
            return "";
        },
        "SECONDS");
}

// "elo0=0 elo1=5 alpha=0.05 beta=0.05", in any order.
SprtTest parse_sprt(const std::vector<std::string> &words) {
    std::map<std::string, double> values;
    for (const std::string &word : words) {
        const std::size_t equals = word.find('=');
        // Without an equals sign this is the whole word, which the next test refuses.
        const std::string key = word.substr(0, equals);
        if (equals == std::string::npos || (key != "elo0" && key != "elo1" && key != "alpha" && key != "beta"))
            usage_error("--sprt takes elo0=E0 elo1=E1 alpha=A beta=B, not " + word);
        try {
            std::size_t used = 0;
            const std::string value = word.substr(equals + 1);
            values[key] = std::stod(value, &used);
            // Thrown into the handler just below, so trailing characters get the same message as a
            // word with no number.
            if (used != value.size()) throw std::invalid_argument(value);
        } catch (const std::logic_error &) {
            usage_error("--sprt: bad number in " + word);
        }
    }
    // The option takes exactly four words, so a repeated key leaves fewer than four entries: elo0
    // twice and no beta gives three. Past this point each lookup finds a value that was given.
    if (values.size() != 4) usage_error("--sprt takes elo0=E0 elo1=E1 alpha=A beta=B, each once");
    // The negated comparison refuses NaN as well as values beyond the limit.
    for (const char *elo : {"elo0", "elo1"})
        if (!(std::abs(values[elo]) <= MAX_ELO))
            usage_error(std::string("--sprt: ") + elo + " must lie between -" + std::to_string(MAX_ELO) + " and " +
                        std::to_string(MAX_ELO));
    SprtTest test{values["elo0"], values["elo1"], values["alpha"], values["beta"]};
    // Each rate has to be positive and their sum below 1: 0.05 and 0.05 pass, 0.5 and 0.5 do not.
    // NaN fails here too.
    if (!(test.alpha > 0 && test.beta > 0 && test.alpha + test.beta < 1))
        usage_error("--sprt: alpha and beta must be above 0, and together below 1");
    if (!(test.elo1 > test.elo0)) usage_error("--sprt: elo1 must be greater than elo0");
    return test;
}

}  // namespace

// Ends the process with status 2, so callers need no return after it.
void usage_error(const std::string &problem) {
    std::cerr << "referee: " << escaped(problem) << "\n" << USAGE;
    std::exit(2);
}

// Declares the options, parses, then applies the rules between options. The order of those rules
// matters: a replay returns early, and what follows applies to playing or merging a match.
Options parse_options(int argc, char **argv) {
    Options options;
    CLI::App app{"Plays four in a row between programs that play one move per run.", "referee"};
    app.add_option("players", options.players,
                   "random, human, or the path of a program; three or more play a round robin");
    app.add_option("--games", options.games, "games per pairing; the players swap sides after each game")
        ->check(CLI::PositiveNumber);
    app.add_option("--seed", options.seed, "seed of the random player (default 1)");
    app.add_option("--opening", options.opening, "start every game from these moves, such as 445");
    app.add_option("--openings", options.openings_file,
                   "a file of openings, one move string a line; each is played twice, the sides swapped")
        ->excludes("--opening");
    app.add_option("--timeout", options.timeout, "seconds a run may take before it is killed and loses (default 30)")
        ->check(seconds_in_range(MAX_TIMEOUT, false));
    app.add_flag("--quiet", options.quiet, "print only the results, not the board after every move");
    app.add_option("--concurrency", options.concurrency, "games played at once (default 1)")
        ->check(CLI::PositiveNumber);
    app.add_option("--record", options.record_file, "append a JSON line for every finished game to this file");
    app.add_option("--report-every", options.report_every, "print the statistics after every K games")
        ->check(CLI::PositiveNumber);
    // These hold raw words during the parse; an empty vector afterwards means that the option was
    // not given.
    std::vector<std::string> sprt, replay;
    app.add_option("--sprt", sprt, "stop by a sequential test: elo0=E0 elo1=E1 alpha=A beta=B")->expected(4);
    app.add_option("--progress", options.progress_seconds,
                   "seconds between progress lines when standard error is not a terminal (default 10)")
        ->check(seconds_in_range(MAX_TIMEOUT, true));
    app.add_option("--adjudicate", options.adjudicate,
                   "after each move give the solver this many seconds; when it finishes, the game ends with the "
                   "result of perfect play (default off)")
        ->check(seconds_in_range(MAX_TIMEOUT, false));
    app.add_flag("--analyze", options.analyze,
                 "with --replay: whether each move kept the position's value under perfect play");
    // The flag is worded as a negative, so it is held here and stored inverted after the parse.
    bool no_sandbox = false;
    app.add_flag("--no-sandbox", no_sandbox, "run the programs without the bubblewrap sandbox");
    app.add_option("--player-memory", options.player_memory_mb,
                   "MB of memory for a run in the sandbox, its files in /tmp and /dev/shm included (default 1024)")
        ->check(CLI::Range(16L, 1L << 30));
    app.add_option("--player-processes", options.player_processes,
                   "processes and threads of a run in the sandbox at once (default 64)")
        ->check(CLI::Range(1, 1 << 20));
    app.add_option("--player-cpu", options.player_cpu,
                   "CPU seconds for each process of a run in the sandbox (default: the timeout)")
        ->check(seconds_in_range(MAX_TIMEOUT, false));
    std::string shard;
    app.add_option("--shard", shard, "play only shard K of N of the match, such as 2/4; records keep its game numbers");
    // With no upper limit on its values, this option also takes the plain words that follow it.
    // Players therefore have to be named before it.
    app.add_option("--merge", options.merge_sources,
                   "instead of playing, report on the records of the match's shards: files, or directories of "
                   "*.jsonl files")
        ->expected(1, -1);
    app.add_flag("--follow", options.follow,
                 "with --merge: read the files as they grow until every game is in or the sequential test decides "
                 "(exit status 0 for H1, 3 for H0, 4 when every game is in undecided)");
    app.add_option("--replay", replay, "print a recorded game move by move and check it: FILE [GAME]")->expected(1, 2);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &) {
        std::cout << app.help() << "\nColumns are numbered 1 to 7 from the left, in moves, records and input.\n";
        std::exit(0);
    } catch (const CLI::ParseError &error) {
        usage_error(error.what());
    }
    // From here on the words are well formed one by one, and what remains is converting the
    // grouped values and checking combinations.
    options.sandbox = !no_sandbox;
    if (!sprt.empty()) options.sprt = parse_sprt(sprt);
    // A replay returns from this block, so the demand for two players further down does not reach
    // it.
    if (!replay.empty()) {
        options.replay_file = replay[0];
        if (replay.size() == 2) {
            // A whole number from 1 within an int: no fraction, exponent or sign.
            const std::optional<int> game = parse_int(replay[1]);
            if (!game || *game < 1)
                usage_error("--replay: " + escaped(replay[1]) + " is not a game number (1 to " +
                            std::to_string(std::numeric_limits<int>::max()) + ")");
            options.replay_game = *game;
        }
        if (!options.players.empty()) usage_error("--replay takes no players");
        // The validator refuses zero for this option, so a value above zero means it was given.
        if (options.adjudicate > 0) usage_error("--replay takes no --adjudicate");
        return options;
    }
    // Only runs without a replay get this far, so the flag has nothing to work on.
    if (options.analyze) usage_error("--analyze goes with --replay");
    if (!shard.empty()) {
        std::string problem;
        // parse_shard gives the reason through problem, which is filled in whenever no shard is
        // returned.
        options.shard = parse_shard(shard, &problem);
        if (!options.shard) usage_error(problem);
        if (!options.merge_sources.empty()) usage_error("--merge reads the shards' records: leave out --shard");
    }
    if (!options.merge_sources.empty() && !options.record_file.empty())
        usage_error("--merge plays no games: leave out --record");
    if (options.follow && options.merge_sources.empty()) usage_error("--follow goes with --merge");
    // When merging, the likely cause is that the list of sources took the players' names as files,
    // so the message tells where to put them.
    if (options.players.size() < 2)
        usage_error(options.merge_sources.empty() ? "two players needed"
                                                  : "two players needed: name the match's players before --merge");
    // Fewer than two players were refused above, so this catches three or more, where there is no
    // single pairing to test.
    if (options.sprt && options.players.size() != 2) usage_error("--sprt needs exactly two players");
    return options;
}

}  // namespace referee
