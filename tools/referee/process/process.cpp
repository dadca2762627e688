#include "referee/process/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "referee/process/capture.h"
#include "referee/process/retry_fork.h"
#include "referee/process/watch.h"

namespace referee {

Fd standard_input(const std::optional<std::string> &input) {
    if (!input) return Fd(open("/dev/null", O_RDONLY | O_CLOEXEC));
    Fd fd(memfd_create("stdin", MFD_CLOEXEC));
    if (fd.get() < 0) return fd;
    std::size_t written = 0;
    while (written < input->size()) {
        const ssize_t n = write(fd.get(), input->data() + written, input->size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Fd();
        written += static_cast<std::size_t>(n);
    }
    if (lseek(fd.get(), 0, SEEK_SET) != 0) return Fd();
    return fd;
}

void give_descriptors(const std::vector<int> &fds, bool close_others) {
    // Moved above their targets first, so that no dup2 overwrites one still to come.
    const int first_free = 3 + static_cast<int>(fds.size());
    int moved[8];
    const std::size_t count = std::min<std::size_t>(fds.size(), 8);
    for (std::size_t i = 0; i < count; ++i) moved[i] = fcntl(fds[i], F_DUPFD, first_free);
    for (std::size_t i = 0; i < count; ++i)
        if (moved[i] < 0 || dup2(moved[i], 3 + static_cast<int>(i)) < 0) _exit(126);
    if (!close_others)
        for (std::size_t i = 0; i < count; ++i) close(moved[i]);
    if (close_others && close_range(static_cast<unsigned>(first_free), ~0U, 0) != 0)
        for (int fd = first_free; fd < 65536; ++fd) close(fd);
}

namespace {

// Kills whatever is left in the group (the player's own children among it),
// reaps the player, and then every member that was handed to this process
// when its parent died (this process may be a child subreaper).
int kill_group_and_reap(pid_t pid, long &max_rss_kb) {
    kill(-pid, SIGKILL);
    const Reaped reaped = reap(pid);
    max_rss_kb = reaped.max_rss_kb;
    // A member the kill cannot reach (one that became another user's through
    // a set-user-ID program) is given up on after about a second rather than
    // waited for.
    for (int waits = 0; waits < 200;) {
        const pid_t reaped = waitpid(-pid, nullptr, WNOHANG);
        if (reaped < 0 && errno != EINTR) break;  // ECHILD: none left
        if (reaped == 0) {
            kill(-pid, SIGKILL);
            usleep(5000);
            ++waits;
        }
    }
    return reaped.status;
}

// What the child is given: everything made before the fork, since in a
// process with threads the child may only make async-signal-safe calls.
struct ChildStart {
    std::vector<char *> argv;
    std::string cannot_run;  // the start of the message when the exec fails
    Fd input, own_dir;
    int dir = -1;
    Fd out_write, err_write;
    sigset_t no_signals{};
};

// The child's descriptors, pipes and directory; empty on success, else why not.
std::string prepare_child(const ProcessSetup &setup, ChildStart &child, Capture &out, Capture &err) {
    for (const std::string &arg : setup.argv) child.argv.push_back(const_cast<char *>(arg.c_str()));
    child.argv.push_back(nullptr);
    child.cannot_run = "cannot run " + setup.argv.at(0) + ": ";
    child.input.reset(standard_input(setup.input).release());
    child.dir = setup.dir_fd;
    if (child.dir < 0 && !setup.dir_path.empty()) {
        child.own_dir.reset(open(setup.dir_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        child.dir = child.own_dir.get();
        if (child.dir < 0) return "cannot enter " + setup.dir_path + ": " + std::strerror(errno);
    }
    int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
    std::string failure;
    if (child.input.get() < 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
        failure = std::string("cannot prepare a run: ") + std::strerror(errno);
    out.fd.reset(out_pipe[0]);
    err.fd.reset(err_pipe[0]);
    child.out_write.reset(out_pipe[1]);
    child.err_write.reset(err_pipe[1]);
    sigemptyset(&child.no_signals);
    return failure;
}

[[noreturn]] void exec_child(const ProcessSetup &setup, ChildStart &child) {
    setpgid(0, 0);
    const int err_target = setup.stderr_fd >= 0 ? setup.stderr_fd : child.err_write.get();
    if (dup2(child.input.get(), 0) < 0 || dup2(child.out_write.get(), 1) < 0 || dup2(err_target, 2) < 0 ||
        (child.dir >= 0 && fchdir(child.dir) != 0))
        _exit(126);
    // The referee ignores SIGPIPE and blocks the signals it waits for; a
    // program gets the defaults.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    sigprocmask(SIG_SETMASK, &child.no_signals, nullptr);
    if (setup.in_child) setup.in_child();
    execv(child.argv[0], child.argv.data());
    // strerrordesc_np only looks the text up: safe here, unlike strerror.
    const char *reason = strerrordesc_np(errno);
    const struct iovec parts[] = {{const_cast<char *>(child.cannot_run.data()), child.cannot_run.size()},
                                  {const_cast<char *>(reason), std::strlen(reason)},
                                  {const_cast<char *>("\n"), 1}};
    [[maybe_unused]] const ssize_t ignored = writev(2, parts, 3);
    _exit(127);
}

}  // namespace

ProcessOutcome run_process(const ProcessSetup &setup) {
    ProcessOutcome outcome;
    ChildStart child;
    Capture out{Fd(), &outcome.out, &outcome.out_bytes, setup.output_limit};
    Capture err{Fd(), &outcome.err, &outcome.err_bytes, setup.output_limit};
    outcome.start_failure = prepare_child(setup, child, out, err);
    if (!outcome.start_failure.empty()) return outcome;

    auto start = std::chrono::steady_clock::now();
    // The run's time starts again with each try.
    const pid_t pid = retry_fork([&start](int wait_ms) {
        pause_ms(wait_ms);
        start = std::chrono::steady_clock::now();
    });
    if (pid < 0) {
        outcome.start_failure = std::string("cannot start a run: ") + std::strerror(errno);
        return outcome;
    }
    if (pid == 0) exec_child(setup, child);
    // Also from here, so that the group exists before this process can kill it.
    setpgid(pid, pid);
    child.input.reset();
    child.out_write.reset();
    child.err_write.reset();
    fcntl(out.fd.get(), F_SETFL, O_NONBLOCK);
    fcntl(err.fd.get(), F_SETFL, O_NONBLOCK);

    const RunWatch watch{
        .out = &out, .err = &err, .child = pid, .start = start, .timeout = setup.timeout, .stop_fd = setup.stop_fd};
    const WatchResult watched = watch.watch();
    const WatchEnd end = watched.end;
    outcome.timed_out = end == WatchEnd::timed_out;
    outcome.stopped = end == WatchEnd::stopped;
    if (end == WatchEnd::failed) outcome.start_failure = watched.failure;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    outcome.seconds = elapsed.count();
    const int status = kill_group_and_reap(pid, outcome.max_rss_kb);
    // What the program wrote before it ended is still in the pipes.
    if (watched.out_open) out.drain_rest();
    if (watched.err_open) err.drain_rest();
    if (!outcome.timed_out && !outcome.stopped) {
        if (WIFEXITED(status)) outcome.exit_status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    }
    return outcome;
}

std::optional<std::string> read_file(const std::string &path, std::size_t limit) {
    const Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::nullopt;
    // A device or a pipe may never end (/dev/zero) or never come.
    struct stat status {};
    if (fstat(fd.get(), &status) != 0) return std::nullopt;
    if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
        errno = ENOTSUP;
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    while (bytes.size() < limit) {
        const ssize_t n = read(fd.get(), buffer, std::min(sizeof buffer, limit - bytes.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;  // a directory, say: errno says why
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

std::vector<int> child_processes(const std::string &process_dir) {
    std::vector<int> children;
    std::error_code error;
    for (const auto &task : std::filesystem::directory_iterator(process_dir + "/task", error)) {
        std::ifstream list(task.path() / "children");
        for (int child; list >> child;) children.push_back(child);
    }
    return children;
}

std::string read_problem(const std::string &path) {
    const int reason = errno;
    return "cannot read " + path + ": " + (reason == ENOTSUP ? "not a regular file" : std::strerror(reason));
}

}  // namespace referee
