/*
 * Turns the command line into a checked Options value, or ends the process with a message.
 * parse_options binds the options to a CLI11 app, which writes most of them straight into Options
 * and leaves a few as text in RawOptions. Once the whole line is read, checked_options converts
 * that text and refuses combinations that contradict each other. Checks on a single number run
 * during the parse, checks across options only afterwards. Problems end in usage_error, which does
 * not return, so the code after such a call can count on good input.
 */
#include "referee/cli/options.h"

#include <zel.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <map>

#include "cli/parse.h"
#include "cli/whole_number.h"
#include "referee/types/text.h"

namespace referee {
namespace {

constexpr const char *USAGE =
    "usage: referee [options] PLAYER PLAYER [PLAYER...]\n"
    "       referee --replay FILE [GAME] [--analyze]\n"
    "       referee [options] PLAYER PLAYER [PLAYER...] --merge FILE...|DIR [--follow]\n"
    "  PLAYER is random, perfect, human, or the path of a program that plays one move per run\n"
    "  run referee --help for the options\n";

// The doubled backslash prints as one, a shell line continuation, so the two-line example can be
// pasted as it stands.
constexpr const char *HELP_END =
    "\nColumns are numbered 1 to 7 from the left, in moves, records and input.\n"
    "\nExamples:\n"
    "  referee human build/mirtal                  play against mirtal (? for hints, q to quit)\n"
    "  referee build/mirtal random --games 200 --concurrency 8 --quiet --record games.jsonl\n"
    "  referee build/mirtal old/mirtal --openings books/7x6-openings.txt --quiet \\\n"
    "    --sprt elo0=0 elo1=10 alpha=0.05 beta=0.05\n"
    "  referee --replay games.jsonl 3 --analyze\n"
    "\nExit status: 0 when every reply passed its checks, 1 when one failed, 2 on a bad command line or input\n"
    "file or when the referee itself could not go on, 128 + the signal that stopped the match; with --merge\n"
    "and --sprt, 0 when the test accepted H1, 3 for H0, 4 undecided.\n";

// Beyond this the expected scores of the test's hypotheses are 0 or 1 to
// within a few parts in a million.
constexpr int MAX_ELO = 2000;
// A day: longer than any run that is meant to end.
constexpr double MAX_TIMEOUT = 86400;

// A number of seconds for `option`, finite and in (0, max] (or [0, max]).
CLI::Validator seconds_in_range(double max, bool zero_allowed) {
    // The lambda captures max and zero_allowed by value because the validator outlives this call.
    // CLI11 takes a returned text as the reason for refusing the word.
    return CLI::Validator(
        [=](const std::string &text) -> std::string {
            double value = 0;
            try {
                std::size_t used = 0;
                value = std::stod(text, &used);
                // stod stops at the first character it cannot use: for "30s" it returns 30 with
                // used == 2 of 3 characters, which is refused here.
                if (used != text.size()) return "not a number of seconds: " + text;
            } catch (const std::logic_error &) {
                // Both exceptions of stod derive from logic_error, so "abc" (invalid_argument) and
                // "1e999" (out_of_range) end up here.
                return "not a number of seconds: " + text;
            }
            // stod also reads "nan" and "inf". Comparisons with NaN are false, so the test asks
            // for the good range and negates it; written as value < 0 || value > max it would let
            // NaN through.
            if (!(value >= 0 && value <= max) || (!zero_allowed && value == 0))
                return std::string(zero_allowed ? "must be at least 0" : "must be above 0") + " and at most " +
                       std::to_string(static_cast<long>(max)) + " seconds, not " + text;
            return "";
        },
        "");
}

using tool_cli::whole_number_in;
// Keeps --games within the int that stores it.
constexpr long long MAX_INT = std::numeric_limits<int>::max();

// The help or the version on standard output, checked.
[[noreturn]] void print_and_exit(const std::string &text) {
    // fputs may only fill the buffer, so a full disk can show up as late as the flush in fclose;
    // both results count. Nothing may write to stdout after this.
    if (std::fputs(text.c_str(), stdout) == EOF || std::fclose(stdout) == EOF) {
        std::cerr << "referee: cannot write to standard output: " << std::strerror(errno) << "\n";
        std::exit(2);
    }
    std::exit(0);
}

// "elo0=0 elo1=5 alpha=0.05 beta=0.05", in any order.
SprtTest parse_sprt(const std::vector<std::string> &words) {
    // Keyed by name, so the words may come in any order and a repeated key overwrites its earlier
    // value.
    std::map<std::string, double> values;
    for (const std::string &word : words) {
        const std::size_t equals = word.find('=');
        const std::string key = word.substr(0, equals);
        // Refusing a word without '=' here also protects the substr(equals + 1) below, since npos
        // + 1 wraps to 0.
        if (equals == std::string::npos || (key != "elo0" && key != "elo1" && key != "alpha" && key != "beta"))
            usage_error("--sprt takes elo0=E0 elo1=E1 alpha=A beta=B, not " + word);
        try {
            std::size_t used = 0;
            const std::string value = word.substr(equals + 1);
            values[key] = std::stod(value, &used);
            // Thrown to share the handler below with stod's own failures: in "alpha=0.05x" only 4
            // of 5 characters are used.
            if (used != value.size()) throw std::invalid_argument(value);
        } catch (const std::logic_error &) {
            usage_error("--sprt: bad number in " + word);
        }
    }
    // Each accepted word sets one key, so more words than keys means a repeat: elo0=0 elo0=5 is
    // two words but one key. This comes before the search for missing keys so that a repeat is
    // reported as such.
    if (words.size() > values.size()) usage_error("--sprt takes elo0=E0 elo1=E1 alpha=A beta=B, each once");
    std::string missing;
    // Collects all the absent keys for one message: with only elo0 and elo1 given, the list reads
    // "alpha, beta".
    for (const char *key : {"elo0", "elo1", "alpha", "beta"})
        if (!values.contains(key)) missing += std::string(missing.empty() ? "" : ", ") + key;
    if (!missing.empty()) usage_error("--sprt: " + missing + " missing; it takes elo0=E0 elo1=E1 alpha=A beta=B");
    // The negated comparison refuses NaN as well as infinities; the limits themselves are allowed.
    for (const char *elo : {"elo0", "elo1"})
        if (!(std::abs(values[elo]) <= MAX_ELO))
            usage_error(std::string("--sprt: ") + elo + " must lie between -" + std::to_string(MAX_ELO) + " and " +
                        std::to_string(MAX_ELO));
    // All four keys are present by now, so operator[] finds them and inserts no zeros.
    SprtTest test{values["elo0"], values["elo1"], values["alpha"], values["beta"]};
    // At alpha = beta = 0.5 the usual bounds of a sequential test, log(beta / (1 - alpha)) and
    // log((1 - beta) / alpha), are both 0. A sum below 1 keeps the lower bound under the upper
    // one.
    if (!(test.alpha > 0 && test.beta > 0 && test.alpha + test.beta < 1))
        usage_error("--sprt: alpha and beta must be above 0, and together below 1");
    if (!(test.elo1 > test.elo0)) usage_error("--sprt: elo1 must be greater than elo0");
    return test;
}

}  // namespace

// Outside the unnamed namespace because the header offers it to other files; parse_sprt above
// reaches it through that declaration. Problems often quote words of the command line, hence
// escaped(). std::exit does not unwind the stack, so the callers' local objects are not destroyed.
void usage_error(const std::string &problem) {
    std::cerr << "referee: " << escaped(problem) << "\n" << USAGE;
    std::exit(2);
}

namespace {

// The options read as text first, and checked once the whole line is read.
struct RawOptions {
    std::vector<std::string> sprt, replay;
    // Stored the other way round in the match settings, as sandbox.
    bool no_sandbox = false;
    std::string shard;
};

// The players and the options of the match's games, in the order of the help.
void add_game_options(CLI::App &app, Options &options, RawOptions &raw) {
    // A name without dashes makes this positional. No minimum count is set here because --replay
    // takes no players; checked_options counts them.
    app.add_option("PLAYER", options.players,
                   "random, perfect, human, or the path of a program; three or more play a round robin")
        ->type_name("");
    // Stays without a value when the option is absent, so that the default can depend on
    // --openings and --sprt.
    app.add_option("--games", options.games,
                   "games per pairing; the players swap sides after each game (default 1; with --openings, each "
                   "opening twice; with --sprt, at most 100000)")
        ->check(whole_number_in(1, MAX_INT))
        ->type_name("N");
    app.add_option("--seed", options.match.seed, "seed of the random player (default 1)")
        ->check(whole_number_in(0, std::numeric_limits<unsigned>::max()))
        ->type_name("S");
    app.add_option("--opening", options.opening, "start every game from these moves, such as 445 (default none)")
        ->type_name("MOVES");
    // excludes() looks its option up by name, so --opening has to be registered before this.
    app.add_option("--openings", options.match.openings_file,
                   "a file of openings, one move string a line; each is played twice, the sides swapped")
        ->excludes("--opening")
        ->type_name("FILE");
    app.add_option("--timeout", options.match.timeout,
                   "seconds a run may take before it is killed and loses (default 30)")
        ->check(seconds_in_range(MAX_TIMEOUT, false))
        ->type_name("SECONDS");
    app.add_flag("--quiet", options.match.quiet, "print only the results, not the board after every move");
    app.add_option("--concurrency", options.match.concurrency, "games played at once (default 1)")
        ->check(whole_number_in(1, MAX_INT))
        ->type_name("N");
    app.add_option("--record", options.match.record_file,
                   "append a JSON line for every finished game to this file (default none)")
        ->type_name("FILE");
    app.add_option("--report-every", options.match.report_every,
                   "print the statistics after every K games (default only at the end)")
        ->check(whole_number_in(1, MAX_INT))
        ->type_name("K");
    // Accepts fewer than four words so that an incomplete test reaches parse_sprt, which names the
    // missing keys.
    app.add_option("--sprt", raw.sprt, "stop by a sequential test (default none)")
        ->expected(1, 4)
        ->type_name("elo0=E0 elo1=E1 alpha=A beta=B");
    app.add_option("--progress", options.match.progress_seconds,
                   "seconds between progress lines when standard error is not a terminal (default 10)")
        ->check(seconds_in_range(MAX_TIMEOUT, true))
        ->type_name("SECONDS");
    // Zero is refused, so a setting above 0 means that the option was given; checked_options
    // relies on this for --replay.
    app.add_option("--adjudicate", options.match.adjudicate,
                   "after each move give the solver this many seconds; when it finishes, the game ends with the "
                   "result of perfect play (default off)")
        ->check(seconds_in_range(MAX_TIMEOUT, false))
        ->type_name("SECONDS");
}

// The replay, the sandbox's bounds, the shards and the merge.
void add_other_options(CLI::App &app, Options &options, RawOptions &raw) {
    app.add_flag("--analyze", options.analyze,
                 "with --replay: whether each move kept the position's value under perfect play");
    app.add_flag("--no-sandbox", raw.no_sandbox, "run the programs without the bubblewrap sandbox");
    app.add_option("--player-memory", options.match.bounds.memory_mb,
                   "MB of memory for a run in the sandbox, its files in /tmp and /dev/shm included (default 1024)")
        ->check(CLI::Range(16L, 1L << 30));
    app.add_option("--player-processes", options.match.bounds.processes,
                   "processes and threads of a run in the sandbox at once (default 64)")
        ->check(CLI::Range(1, 1 << 20));
    // Left without a value when absent, because the default is the timeout, which may come later
    // on the line.
    app.add_option("--player-cpu", options.player_cpu,
                   "CPU seconds for each process of a run in the sandbox (default: the timeout)")
        ->check(seconds_in_range(MAX_TIMEOUT, false));
    app.add_option("--shard", raw.shard,
                   "play only shard K of N of the match, such as 2/4; records keep its game numbers")
        ->type_name("K/N");
    // Takes any number of words after it, so players named behind it would be read as files. The
    // message in checked_options about naming the players first exists for this case.
    app.add_option("--merge", options.merge_sources,
                   "instead of playing, report on the records of the match's shards: files, or directories of "
                   "*.jsonl files")
        ->expected(1, -1)
        ->type_name("FILE|DIR");
    app.add_flag("--follow", options.follow,
                 "with --merge: read the files as they grow until every game is in or the sequential test decides "
                 "(exit status 0 for H1, 3 for H0, 4 when every game is in undecided)");
    app.add_option("--replay", raw.replay,
                   "print a recorded game (the first, or game number GAME) move by move and check it")
        ->expected(1, 2)
        ->type_name("FILE [GAME]");
}

// The options read as text, and the combinations that make no sense.
Options checked_options(Options options, const RawOptions &raw) {
    options.match.sandbox = !raw.no_sandbox;
    if (!raw.sprt.empty()) options.match.sprt = parse_sprt(raw.sprt);
    // A replay returns from this block, before the rules for matches: it needs no players, and it
    // is the one mode that allows --analyze.
    if (!raw.replay.empty()) {
        options.replay_file = raw.replay[0];
        if (raw.replay.size() == 2) {
            // A whole number from 1 within an int: no fraction, exponent or sign.
            const std::optional<int> game = parse_int(raw.replay[1]);
            // The empty result is tested first, since *game may be read only when the parse
            // succeeded. Without a GAME word replay_game stays unset.
            if (!game || *game < 1)
                usage_error("--replay: " + escaped(raw.replay[1]) + " is not a game number (1 to " +
                            std::to_string(std::numeric_limits<int>::max()) + ")");
            options.replay_game = *game;
        }
        if (!options.players.empty()) usage_error("--replay takes no players");
        if (options.match.adjudicate > 0) usage_error("--replay takes no --adjudicate");
        return options;
    }
    // Reached only without --replay, so the flag alone is enough to refuse.
    if (options.analyze) usage_error("--analyze goes with --replay");
    if (!raw.shard.empty()) {
        std::string problem;
        options.match.shard = parse_shard(raw.shard, &problem);
        // No shard means that the text was refused, with the reason in problem.
        if (!options.match.shard) usage_error(problem);
        if (!options.merge_sources.empty()) usage_error("--merge reads the shards' records: leave out --shard");
    }
    if (!options.merge_sources.empty() && !options.match.record_file.empty())
        usage_error("--merge plays no games: leave out --record");
    if (options.follow && options.merge_sources.empty()) usage_error("--follow goes with --merge");
    if (options.players.size() < 2)
        usage_error(options.merge_sources.empty() ? "two players needed"
                                                  : "two players needed: name the match's players before --merge");
    // Fewer than two players were refused just above, so this turns away three or more.
    if (options.match.sprt && options.players.size() != 2) usage_error("--sprt needs exactly two players");
    return options;
}

}  // namespace

Options parse_options(int argc, char **argv) {
    // Both objects must outlive the parse: the app keeps references to their fields and fills them
    // in parse_or_exit. That is why checked_options comes last, when the app no longer needs them.
    Options options;
    RawOptions raw;
    CLI::App app{"Plays four in a row between programs that play one move per run.", "referee"};
    app.set_version_flag("--version", "referee " + std::to_string(ZEL_VERSION_MAJOR) + "." +
                                          std::to_string(ZEL_VERSION_MINOR) + "." + std::to_string(ZEL_VERSION_PATCH));
    add_game_options(app, options, raw);
    add_other_options(app, options, raw);
    tool_cli::parse_or_exit(app, argc, argv, HELP_END, print_and_exit, usage_error);
    return checked_options(std::move(options), raw);
}

}  // namespace referee
