#include "referee/match/match.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "referee/match/game.h"
#include "referee/match/progress.h"
#include "referee/match/results.h"
#include "referee/process/capture.h"
#include "referee/process/runner.h"
#include "referee/process/scratch.h"
#include "referee/process/seccomp_filter.h"
#include "referee/records/record_file.h"
#include "referee/scoreboard/report.h"
#include "referee/terminal/console.h"

namespace referee {
namespace {

// Games finished by the workers, for the main thread to count and print.
class FinishedGames {
public:
    struct Item {
        GameSetup setup;
        GameOutcome outcome;
        bool worker_done = false;  // the worker has no more games
    };

    FinishedGames() : event_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~FinishedGames() { close(event_fd_); }
    FinishedGames(const FinishedGames &) = delete;
    FinishedGames &operator=(const FinishedGames &) = delete;

    int fd() const { return event_fd_; }
    // Hands the item over and waits until the main thread has dealt with it,
    // so that no worker starts a game after the one that ended the match.
    void push(Item item) {
        std::unique_lock lock(mutex_);
        items_.push_back(std::move(item));
        const std::uint64_t mine = ++pushed_, one = 1;
        [[maybe_unused]] const ssize_t ignored = write(event_fd_, &one, sizeof one);
        handled_changed_.wait(lock, [&] { return handled_ >= mine; });
    }
    std::deque<Item> take() {
        std::uint64_t count;
        [[maybe_unused]] const ssize_t ignored = read(event_fd_, &count, sizeof count);
        const std::lock_guard lock(mutex_);
        return std::exchange(items_, {});
    }
    void handled(std::size_t count) {
        {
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

// Once stopped, no game starts and every game still running ends at once:
// the pipe, never read, stays readable for every run that watches it.
class StopSignal {
public:
    StopSignal() {
        if (pipe2(pipe_, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "cannot make a pipe");
    }
    ~StopSignal() {
        close(pipe_[0]);
        close(pipe_[1]);
    }
    StopSignal(const StopSignal &) = delete;
    StopSignal &operator=(const StopSignal &) = delete;

    void stop() {
        if (stopped_.exchange(true)) return;
        [[maybe_unused]] const ssize_t ignored = write(pipe_[1], "x", 1);
    }
    bool stopped() const { return stopped_; }
    int fd() const { return pipe_[0]; }

private:
    int pipe_[2] = {-1, -1};
    std::atomic<bool> stopped_ = false;
};

// This program, which each runner is started as.
std::string own_program() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

// What the sandbox hides and what it shows of the match's files.
SandboxLayout sandbox_layout(const MatchSettings &settings, const std::string &bwrap, const std::string &root) {
    SandboxLayout layout;
    layout.bwrap = bwrap;
    layout.scratch_root = root;
    std::error_code error;
    for (const std::string &file : {settings.record_file, settings.openings_file}) {
        if (file.empty()) continue;
        const auto path = std::filesystem::canonical(file, error);
        if (!error) layout.hidden_files.push_back(path.string());
    }
    layout.bounds = settings.bounds;
    layout.visible_files.push_back(own_program());
    // The libraries the referee loaded, which its runner needs as well.
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (const std::size_t path = line.find(" /"); path != std::string::npos)
            layout.visible_files.push_back(line.substr(path + 1));
    for (const Player &player : settings.players)
        if (player.kind == PlayerKind::program) layout.visible_files.push_back(player.program);
    return layout;
}

// The signal that stopped the match, read from the signalfd; 0 for none.
int signal_taken(int signal_fd) {
    signalfd_siginfo info{};
    if (signal_fd < 0 || read(signal_fd, &info, sizeof info) != sizeof info) return 0;
    return static_cast<int>(info.ssi_signo);
}

// The sandbox of the players' runs, where bwrap runs: its layout, the
// seats' control groups and the seccomp filter. False when the match
// cannot go on (the problem is noted).
bool prepare_sandbox(const MatchSettings &settings, const ScratchDir &root, Console &console,
                     std::optional<SandboxLayout> &sandbox, GroupRoots &groups, Fd &seccomp_filter) {
    if (!settings.sandbox || !any_player(settings.players, PlayerKind::program)) return true;
    const SandboxProbe probe = probe_sandbox(root.path().string());
    std::string problem;
    if (probe.problem.empty()) seccomp_filter.reset(make_seccomp_filter(&problem));
    if (!probe.problem.empty()) {
        console.note("referee: the players run without a sandbox, in process groups: bwrap cannot run here (" +
                     probe.problem + ")");
        return true;
    }
    if (seccomp_filter.get() < 0) {
        console.note("referee: " + problem);
        return false;
    }
    sandbox = sandbox_layout(settings, probe.bwrap, root.path().string());
    sandbox->seccomp_fd = seccomp_filter.get();
    prepare_layout(*sandbox);
    groups = probe_groups(&problem);
    if (!groups.usable()) {
        sandbox->limits_by_rlimit = true;
        console.note(
            "referee: the players' memory and processes are bounded by resource limits, not control "
            "groups (" +
            problem + ")");
    }
    return true;
}

// Whether the game (from 0) is this referee's: every game, or its shard's.
bool in_this_share(const MatchSettings &settings, std::int64_t game) {
    return !settings.shard ||
           in_shard(*settings.shard, static_cast<int>(game + 1), static_cast<int>(settings.pairings.size()));
}

std::int64_t games_to_play(const MatchSettings &settings) {
    const std::int64_t total = settings.schedule.size();
    if (!settings.shard) return total;
    std::int64_t count = 0;
    for (std::int64_t game = 0; game < total; ++game) count += in_this_share(settings, game);
    return count;
}

// The games as the workers finish them, counted and printed until every
// worker is done; the signal that stopped the match, or 0.
int collect_games(std::size_t worker_count, FinishedGames &finished, int signal_fd, StopSignal &stop, Console &console,
                  ResultHandler &handler, Standings &standings, Progress &progress) {
    int stopped_by = 0;
    for (auto running = worker_count; running > 0;) {
        progress.update(standings, true);
        pollfd entries[2] = {{finished.fd(), POLLIN, 0}, {signal_fd, POLLIN, 0}};
        poll(entries, signal_fd >= 0 ? 2 : 1, progress.wait_ms());
        if (const int signal = signal_taken(signal_fd); signal && !stopped_by) {
            stopped_by = signal;
            stop.stop();
        }
        std::deque<FinishedGames::Item> items = finished.take();
        for (FinishedGames::Item &item : items) {
            if (item.worker_done) {
                --running;
            } else if (!handler.handle(item.setup, item.outcome)) {
                stop.stop();
            }
        }
        if (console.output_failed() && !handler.failed()) {
            handler.fail("cannot write to standard output: " + console.output_problem());
            stop.stop();
        }
        finished.handled(items.size());
        end_orphans();
    }
    return stopped_by;
}

// The summary of the games counted, whatever stopped the match, and the
// match's exit status.
int summary(int stopped_by, const ReportSettings &report, const Standings &standings, Console &console,
            ResultHandler &handler, ScratchDir &root) {
    if (stopped_by) console.print("stopped by SIG" + std::string(sigabbrev_np(stopped_by)) + "\n");
    console.print(final_report(report, standings));
    if (!handler.unrecorded().empty()) console.print(handler.unrecorded() + "\n");
    std::string problem;
    if (!root.remove(&problem)) handler.fail(problem);
    if (console.output_failed() && !handler.failed())
        handler.fail("cannot write to standard output: " + console.output_problem());
    if (stopped_by) return 128 + stopped_by;
    if (handler.failed()) return 2;
    return standings.failures() ? 1 : 0;
}

// The worker threads; when they cannot all start, the match stops.
template <typename Worker>
std::vector<std::thread> start_workers(int count, const Worker &worker, ResultHandler &handler, StopSignal &stop) {
    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(count));
    try {
        for (int i = 0; i < count; ++i) workers.emplace_back(worker);
    } catch (const std::system_error &error) {
        handler.fail("cannot play " + std::to_string(count) + " games at once: " + error.code().message());
        stop.stop();
    }
    return workers;
}

}  // namespace

sigset_t stop_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
    return signals;
}

int run_match(const MatchSettings &settings) {
    // Step 1: what the match needs before a game starts. Each failure here
    // ends the referee before any game.
    const bool human = any_player(settings.players, PlayerKind::human);
    Console console(!human && isatty(2));
    RecordFile records;
    if (!settings.record_file.empty()) {
        if (const std::string problem = records.open(settings.record_file); !problem.empty()) {
            console.note("referee: " + problem);
            return 2;
        }
    }
    std::optional<ScratchDir> root;
    std::optional<StopSignal> stop;
    try {
        root.emplace(ScratchDir::make_temporary("referee"));
        stop.emplace();
    } catch (const std::exception &error) {
        console.note(std::string("referee: ") + error.what());
        return 2;
    }
    std::optional<SandboxLayout> sandbox;
    GroupRoots groups;
    Fd seccomp_filter;
    if (!prepare_sandbox(settings, *root, console, sandbox, groups, seccomp_filter)) return 2;
    const sigset_t signals = stop_signals();
    const int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);

    Standings standings(timed_players(settings.players), settings.pairings);
    const ReportSettings report{settings.players, settings.paired, settings.sprt};
    const std::int64_t total = settings.schedule.size(), to_play = games_to_play(settings);
    Progress progress(console, report, to_play, !console.keeps_status_line() && !human, settings.progress_seconds);
    ResultHandler handler(report, settings.report_every, console, records, standings, progress);

    // Step 2: the workers, each taking the next game as it starts one.
    const GameContext context{.settings = settings,
                              .scratch_root = root->path(),
                              .live = settings.concurrency == 1,
                              .stop_fd = stop->fd(),
                              .console = console,
                              .referee_program = own_program(),
                              .sandbox = sandbox,
                              .groups = groups};
    FinishedGames finished;
    std::atomic<std::int64_t> next_game = 0;
    std::atomic<int> next_worker = 0;
    const auto worker = [&] {
        {
            Seats seats;
            seats.worker = ++next_worker;
            while (!stop->stopped()) {
                std::int64_t game = next_game++;
                while (game < total && !in_this_share(settings, game)) game = next_game++;
                if (game >= total) break;
                GameSetup setup = settings.schedule.game(game);
                if (settings.shard) setup.shard = shard_text(*settings.shard);
                finished.push({setup, play_game(setup, context, seats), false});
            }
        }  // the runners end, and the seats' directories go
        finished.push({{}, {}, true});
    };
    const auto worker_count = static_cast<int>(std::min<std::int64_t>(to_play, settings.concurrency));
    std::vector<std::thread> workers = start_workers(worker_count, worker, handler, *stop);

    // Step 3: the games as they end, until every worker is done.
    const int stopped_by =
        collect_games(workers.size(), finished, signal_fd, *stop, console, handler, standings, progress);
    for (std::thread &thread : workers) thread.join();
    end_orphans();
    console.end_status();
    if (signal_fd >= 0) close(signal_fd);

    // Step 4: the summary of the games counted, whatever stopped the match.
    return summary(stopped_by, report, standings, console, handler, *root);
}

}  // namespace referee
