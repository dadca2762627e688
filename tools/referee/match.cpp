/*
 * Lays out the games of a match and plays them on worker threads while the main thread does the
 * counting and printing. Each worker claims the next game index, plays that game and hands the
 * outcome over through a queue whose eventfd wakes the main thread's poll loop. The worker then
 * blocks until the main thread has dealt with the outcome, so a decision to stop is known before
 * another game can start. Stopping takes two forms at once: a flag the workers check between games
 * and a pipe passed into each game. Threads are joined before the descriptors they use are closed
 * and the scratch directory is removed.
 */
#include "match.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "console.h"
#include "record.h"
#include "report.h"
#include "sandbox.h"

namespace referee {

// Builds the list with rounds outermost, so a match cut short has played its pairings about
// equally often. With 2 pairings, round 3 (from 0) starts at game 7, has the sides swapped and
// belongs to pair 1. No pairings or no rounds gives an empty list.
std::vector<GameSetup> schedule_games(const std::vector<Pairing> &pairings, int games_per_pairing,
                                      const std::vector<std::vector<int>> &openings) {
    std::vector<GameSetup> games;
    for (int round = 0; round < games_per_pairing; ++round) {
        for (std::size_t p = 0; p < pairings.size(); ++p) {
            GameSetup setup;
            setup.number = static_cast<int>(games.size()) + 1;
            const bool swapped = round % 2 == 1;
            setup.x = swapped ? pairings[p].second : pairings[p].first;
            setup.o = swapped ? pairings[p].first : pairings[p].second;
            setup.pairing = static_cast<int>(p);
            setup.pair = round / 2;
            // The emptiness check also keeps the modulo from dividing by zero. With 3 openings,
            // pair 4 gets openings[1].
            if (!openings.empty()) setup.opening = openings[static_cast<std::size_t>(setup.pair) % openings.size()];
            games.push_back(setup);
        }
    }
    return games;
}

namespace {

// Games finished by the workers, for the main thread to count and print.
class Results {
public:
    struct Item {
        std::size_t game = 0;
        GameOutcome outcome;
        bool worker_done = false;  // the worker has no more games
    };

    // Non-blocking, because take() also runs after a poll that timed out or woke for a signal,
    // when the counter may be zero.
    Results() : event_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Results() { close(event_fd_); }
    Results(const Results &) = delete;
    Results &operator=(const Results &) = delete;

    int fd() const { return event_fd_; }
    // Hands the item over and waits until the main thread has dealt with it,
    // so that no worker starts a game after the one that ended the match.
    void push(Item item) {
        std::unique_lock lock(mutex_);
        items_.push_back(std::move(item));
        // The ticket is this item's place in the order of all pushes. Items leave the queue in
        // that order, so handled_ reaching the ticket means this item and every earlier one are
        // done.
        const std::uint64_t mine = ++pushed_, one = 1;
        [[maybe_unused]] const ssize_t ignored = write(event_fd_, &one, sizeof one);
        handled_changed_.wait(lock, [&] { return handled_ >= mine; });
    }
    std::deque<Item> take() {
        std::uint64_t count;
        // The counter is cleared before the queue is emptied. An item pushed in between is taken
        // now and costs one needless wakeup; in the opposite order its wakeup would be lost and it
        // would wait for the poll timeout.
        [[maybe_unused]] const ssize_t ignored = read(event_fd_, &count, sizeof count);
        const std::lock_guard lock(mutex_);
        return std::exchange(items_, {});
    }
    void handled(std::size_t count) {
        {
            // Changed under the mutex so that a worker between testing its condition and going to
            // sleep cannot miss the notification.
            const std::lock_guard lock(mutex_);
            handled_ += count;
        }
        handled_changed_.notify_all();
    }

private:
    int event_fd_;
    std::mutex mutex_;
    std::condition_variable handled_changed_;
    std::deque<Item> items_;
    std::uint64_t pushed_ = 0, handled_ = 0;
};

bool has_human(const std::vector<Player> &players) {
    for (const Player &player : players)
        if (player.kind == PlayerKind::human) return true;
    return false;
}

}  // namespace

int run_match(const MatchSettings &settings) {
    const bool human = has_human(settings.players);
    Console console(!human && isatty(2));
    RecordFile records;
    if (!settings.record_file.empty()) {
        if (const std::string problem = records.open(settings.record_file); !problem.empty()) {
            console.note("referee: " + problem);
            return 2;
        }
    }
    // Optional so that it can be made inside the try block and still outlive the workers, whose
    // games use its path.
    std::optional<ScratchDir> root;
    try {
        root.emplace(ScratchDir::make_temporary("referee"));
    } catch (const std::exception &error) {
        console.note(std::string("referee: ") + error.what());
        return 2;
    }

    // The stop pipe is never read: once written, it stays readable for every game.
    int stop_pipe[2];
    if (pipe2(stop_pipe, O_CLOEXEC) != 0) {
        console.note(std::string("referee: cannot make a pipe: ") + std::strerror(errno));
        return 2;
    }
    std::atomic<bool> no_more_games = false;
    const auto stop_games = [&] {
        // The exchange lets only the first call write, so repeated reasons to stop put a single
        // byte in the pipe.
        if (no_more_games.exchange(true)) return;
        [[maybe_unused]] const ssize_t ignored = write(stop_pipe[1], "x", 1);
    };
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
    const int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);

    std::vector<bool> timed;
    for (const Player &player : settings.players) timed.push_back(player.kind == PlayerKind::program);
    Standings standings(timed, settings.pairings);
    const ReportSettings report{settings.players, settings.paired, settings.sprt};

    const GameContext context{settings.players,          root->path(), settings.seed, settings.timeout, settings.quiet,
                              settings.concurrency == 1, stop_pipe[0], console};
    Results results;
    std::atomic<std::size_t> next_game = 0;
    // The atomic increment gives each index to one worker. The closing item also waits in push(),
    // so the thread ends only after the main loop has counted it out.
    const auto worker = [&] {
        while (!no_more_games) {
            const std::size_t game = next_game++;
            if (game >= settings.games.size()) break;
            results.push({game, play_game(settings.games[game], context), false});
        }
        results.push({0, {}, true});
    };
    // Three games at concurrency 8 start three workers. With no games there are none, and the loop
    // below is skipped.
    const int worker_count = static_cast<int>(std::min<std::size_t>(settings.games.size(), settings.concurrency));
    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(worker_count));
    for (int i = 0; i < worker_count; ++i) workers.emplace_back(worker);

    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const int total = static_cast<int>(settings.games.size());
    const bool plain_progress = !console.keeps_status_line() && !human;
    double next_progress = settings.progress_seconds;
    int stopped_by = 0, running = worker_count;
    bool failed = false, decided = false;
    while (running > 0) {
        console.status(progress_text(report, standings, total, elapsed()));
        int wait_ms = 1000;
        // Sleeps until the next progress line is due, but at most a second. With 0.25 s left the
        // wait is 251 ms, the extra one making up for truncation; an overdue line gives 1 ms.
        if (plain_progress && settings.progress_seconds > 0)
            wait_ms = std::clamp(static_cast<int>((next_progress - elapsed()) * 1000) + 1, 1, 1000);
        pollfd entries[2] = {{results.fd(), POLLIN, 0}, {signal_fd, POLLIN, 0}};
        poll(entries, signal_fd >= 0 ? 2 : 1, wait_ms);
        signalfd_siginfo signal_info{};
        // The read comes before the stopped_by test, so later signals are still drained and do not
        // keep poll returning at once, while the first one sets the exit status.
        if (signal_fd >= 0 && read(signal_fd, &signal_info, sizeof signal_info) == sizeof signal_info && !stopped_by) {
            stopped_by = static_cast<int>(signal_info.ssi_signo);
            stop_games();
        }
        std::deque<Results::Item> items = results.take();
        for (Results::Item &item : items) {
            if (item.worker_done) {
                --running;
                continue;
            }
            GameOutcome &outcome = item.outcome;
            // Ends the match without setting failed, so the exit status is left to the standings.
            if (outcome.end == GameEnd::abandoned) stop_games();
            if (!outcome.problem.empty()) {
                console.note("referee: " + outcome.problem);
                failed = true;
                stop_games();
            }
            // Games that end after the sequential test decided do not count:
            // the match stopped at the game that decided it.
            if (outcome.end != GameEnd::finished || decided) continue;
            console.print(outcome.text);
            standings.add(settings.games[item.game], outcome.record);
            if (const std::string problem = records.append(outcome.record); !problem.empty()) {
                console.note("referee: " + problem);
                failed = true;
                stop_games();
            }
            if (settings.sprt) {
                const double llr = match_llr(report, standings);
                console.print(sprt_text(*settings.sprt, llr) + "\n");
                // Either bound decides. Since decided is set inside the loop, later items of the
                // same batch are already left out of the count.
                decided = llr >= settings.sprt->upper_bound() || llr <= settings.sprt->lower_bound();
                if (decided) stop_games();
            }
            // Zero turns these interim reports off and must be tested before the modulo.
            if (settings.report_every && standings.games() % settings.report_every == 0)
                console.print("after " + std::to_string(standings.games()) + " games:\n" +
                              statistics_text(report, standings));
            if (plain_progress && settings.progress_seconds == 0)
                console.note(progress_text(report, standings, total, elapsed()));
        }
        // Called once the whole batch is processed, so released workers already see any stop. The
        // count includes the closing items, whose workers wait too.
        results.handled(items.size());
        // Deadlines that have passed are skipped, not made up: with a 10 s interval, a line due at
        // 20 but printed at 34 is followed by one at 40.
        if (plain_progress && settings.progress_seconds > 0 && elapsed() >= next_progress && running > 0) {
            console.note(progress_text(report, standings, total, elapsed()));
            while (next_progress <= elapsed()) next_progress += settings.progress_seconds;
        }
    }
    for (std::thread &thread : workers) thread.join();
    console.end_status();
    close(stop_pipe[0]);
    close(stop_pipe[1]);
    if (signal_fd >= 0) close(signal_fd);

    if (stopped_by) console.print("stopped by SIG" + std::string(sigabbrev_np(stopped_by)) + "\n");
    console.print(final_report(report, standings));
    std::string problem;
    if (!root->remove(&problem)) {
        console.note("referee: " + problem);
        failed = true;
    }
    // A signal outranks a failure, which outranks failed replies: SIGINT, number 2, gives 130 even
    // if a record could not be written.
    if (stopped_by) return 128 + stopped_by;
    if (failed) return 2;
    return standings.failures() ? 1 : 0;
}

}  // namespace referee
