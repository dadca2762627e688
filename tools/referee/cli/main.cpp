// referee: plays four in a row between players, the way a tournament
// referee runs programs that play one move per run, and makes a match of it:
// games at once, game records, Elo with its interval, a sequential test,
// round robins. `referee --help` lists the options.
//
// A player is `random`, `perfect`, `human`, or the path of such a program. Each program
// runs in a scratch directory of its own, emptied after each game, where it
// keeps its files from run to run, sealed in a bubblewrap sandbox where bwrap
// runs. Before each run the referee writes the position into board.dat
// there; afterwards it checks the reply: exit status 0, nothing printed, and
// exactly one new piece of the mover's code on the lowest free cell of a
// column. A reply that fails the check loses the game. The exit status is 1
// when any reply failed, 2 on a usage error or when the referee itself could
// not go on, 128 + the signal when one stopped the match. `--shard K/N`
// plays one share of a match; `--merge` reports on the records of all its
// shards. Started with RUNNER_ARGUMENT, the program is a player's runner
// (runner_main.cpp).
#include <signal.h>
#include <sys/prctl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <string_view>

#include "referee/cli/options.h"
#include "referee/exact/analysis.h"
#include "referee/exact/solver_pool.h"
#include "referee/match/match.h"
#include "referee/merge/run_merge.h"
#include "referee/players/players.h"
#include "referee/process/runner.h"
#include "referee/process/runner_protocol.h"
#include "referee/records/openings.h"
#include "referee/records/record_file.h"

using namespace referee;

namespace {

int replay(const Options &options) {
    std::string problem;
    const auto records = read_records(options.replay_file, &problem);
    if (!records) {
        std::cerr << "referee: " << problem << "\n";
        return 2;
    }
    for (const GameRecord &record : *records) {
        if (options.replay_game && record.game != *options.replay_game) continue;
        std::cout << replay_text(record);
        problem = check_record(record);
        if (problem.empty() && options.analyze) std::cout << analysis_text(record);
        if (problem.empty()) return 0;
        std::cerr << "referee: game " << record.game << " in " << options.replay_file << ": " << problem << "\n";
        return 1;
    }
    std::cerr << "referee: " << options.replay_file << " holds no game"
              << (options.replay_game ? " " + std::to_string(*options.replay_game) : std::string()) << "\n";
    return 2;
}

// One solver process per game played at once, when a game needs one.
int solver_processes_needed(const MatchSettings &settings) {
    if (!any_player(settings.players, PlayerKind::perfect) && settings.adjudicate <= 0) return 0;
    return static_cast<int>(std::min<std::int64_t>(settings.schedule.size(), settings.concurrency));
}

MatchSettings match_settings(const Options &options) {
    MatchSettings settings = options.match;
    std::string problem;
    for (const std::string &name : options.players) {
        settings.players.push_back(player_named(name, &problem));
        // A merge only reads the records: the programs need not be on this machine.
        if (!problem.empty() && options.merge_sources.empty()) usage_error(problem);
        if (settings.players.back().kind == PlayerKind::human && settings.concurrency > 1)
            usage_error("a human plays one game at a time: leave out --concurrency");
    }
    std::vector<std::vector<int>> openings;
    if (!settings.openings_file.empty()) {
        const auto book = read_openings(settings.openings_file, &problem);
        if (!book) usage_error("--openings: " + problem);
        openings = *book;
        settings.paired = true;
    } else if (!options.opening.empty()) {
        const auto opening = parse_opening(options.opening, &problem);
        if (!opening) usage_error("--opening " + options.opening + ": " + problem);
        openings.push_back(*opening);
    }
    // Without --games: each opening of a book twice, up to 100000 games for a
    // sequential test, otherwise one game.
    const int games = options.games.value_or(settings.paired ? 2 * static_cast<int>(openings.size())
                                             : settings.sprt ? 100000
                                                             : 1);
    settings.pairings = round_robin(static_cast<int>(settings.players.size()));
    std::vector<std::pair<int, int>> pairs;
    for (const Pairing &pairing : settings.pairings) pairs.emplace_back(pairing.first, pairing.second);
    settings.schedule = Schedule(std::move(pairs), games, std::move(openings));
    // Game numbers are ints in the records.
    if (settings.schedule.size() > std::numeric_limits<int>::max())
        usage_error("--games: " + std::to_string(settings.schedule.size()) + " games in all, more than " +
                    std::to_string(std::numeric_limits<int>::max()));
    settings.bounds.cpu_seconds = std::ceil(options.player_cpu.value_or(settings.timeout));
    // A shard leaves the sequential test to the merge of all shards' records.
    if (settings.shard) settings.sprt.reset();
    return settings;
}

// Standard output flushed and closed, and checked: a report or a replay that
// could not be written whole is a failure, with the system's reason (said
// here unless the match already said it).
int output_checked(int status, bool said) {
    const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    const int write_error = errno;
    const bool closed = std::fclose(stdout) == 0;
    if (written && closed) return status;
    if (!said)
        std::cerr << "referee: cannot write to standard output: " << std::strerror(written ? errno : write_error)
                  << "\n";
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    // The referee started as a player's runner.
    if (argc > 1 && std::string_view(argv[1]) == RUNNER_ARGUMENT) return runner_main(argc, argv);
    const Options options = parse_options(argc, argv);
    if (!options.replay_file.empty()) return output_checked(replay(options), false);
    MatchSettings settings = match_settings(options);

    // Before any thread starts: the signals that stop a match are taken from
    // a signalfd, a closed output or a file-size limit is an error rather than
    // death, and players' children orphaned in a game come back to this
    // process to be reaped.
    const sigset_t signals = stop_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);
    // A file-size limit makes a write fail (EFBIG), which the referee handles.
    signal(SIGXFSZ, SIG_IGN);
    if (!options.merge_sources.empty())
        return output_checked(run_merge(settings, options.merge_sources, options.follow), false);
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    // Forked before any thread starts, and with the signals above blocked: a
    // Ctrl-C is the referee's to handle, and the processes end with it.
    SolverPool solvers;
    if (const int count = solver_processes_needed(settings)) {
        if (const std::string problem = solvers.start(count); !problem.empty()) {
            std::cerr << "referee: " << problem << "\n";
            return 2;
        }
        settings.solvers = &solvers;
    }
    const int status = run_match(settings);
    // The match says so itself when it cannot write.
    return output_checked(status, std::ferror(stdout));
}
