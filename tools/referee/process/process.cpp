#include "referee/process/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

#include "referee/process/capture.h"
#include "referee/process/retry_fork.h"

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
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {}
    max_rss_kb = usage.ru_maxrss;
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
    return status;
}

}  // namespace

ProcessOutcome run_process(const ProcessSetup &setup) {
    ProcessOutcome outcome;
    // Everything the child needs is made before the fork: in a process with
    // threads the child may only make async-signal-safe calls.
    std::vector<char *> argv;
    for (const std::string &arg : setup.argv) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    const std::string cannot_run = "cannot run " + setup.argv.at(0) + ": ";
    Fd input = standard_input(setup.input);
    Fd own_dir;
    int dir = setup.dir_fd;
    if (dir < 0 && !setup.dir_path.empty()) {
        own_dir.reset(open(setup.dir_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        dir = own_dir.get();
        if (dir < 0) outcome.start_failure = "cannot enter " + setup.dir_path + ": " + std::strerror(errno);
    }
    int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
    if (outcome.start_failure.empty() &&
        (input.get() < 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0))
        outcome.start_failure = std::string("cannot prepare a run: ") + std::strerror(errno);
    Capture out{Fd(out_pipe[0]), &outcome.out, &outcome.out_bytes, setup.output_limit};
    Capture err{Fd(err_pipe[0]), &outcome.err, &outcome.err_bytes, setup.output_limit};
    Fd out_write(out_pipe[1]), err_write(err_pipe[1]);
    if (!outcome.start_failure.empty()) return outcome;
    sigset_t no_signals;
    sigemptyset(&no_signals);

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
    if (pid == 0) {
        setpgid(0, 0);
        const int err_target = setup.stderr_fd >= 0 ? setup.stderr_fd : err_write.get();
        if (dup2(input.get(), 0) < 0 || dup2(out_write.get(), 1) < 0 || dup2(err_target, 2) < 0 ||
            (dir >= 0 && fchdir(dir) != 0))
            _exit(126);
        // The referee ignores SIGPIPE and blocks the signals it waits for; a
        // program gets the defaults.
        signal(SIGPIPE, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        signal(SIGXFSZ, SIG_DFL);
        sigprocmask(SIG_SETMASK, &no_signals, nullptr);
        if (setup.in_child) setup.in_child();
        execv(argv[0], argv.data());
        // strerrordesc_np only looks the text up: safe here, unlike strerror.
        const char *reason = strerrordesc_np(errno);
        const struct iovec parts[] = {{const_cast<char *>(cannot_run.data()), cannot_run.size()},
                                      {const_cast<char *>(reason), std::strlen(reason)},
                                      {const_cast<char *>("\n"), 1}};
        [[maybe_unused]] const ssize_t ignored = writev(2, parts, 3);
        _exit(127);
    }
    // Also from here, so that the group exists before this process can kill it.
    setpgid(pid, pid);
    input.reset();
    out_write.reset();
    err_write.reset();
    fcntl(out.fd.get(), F_SETFL, O_NONBLOCK);
    fcntl(err.fd.get(), F_SETFL, O_NONBLOCK);
    const Fd pidfd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));

    bool out_open = true, err_open = true;
    for (;;) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        const double remaining = setup.timeout - elapsed.count();
        if (remaining <= 0) {
            outcome.timed_out = true;
            break;
        }
        // Without a process descriptor (an old kernel) the exit is polled for.
        int wait_ms = std::isinf(remaining) ? -1 : static_cast<int>(std::ceil(std::min(remaining, 3600.0) * 1000));
        if (pidfd.get() < 0 && (wait_ms < 0 || wait_ms > 5)) wait_ms = 5;
        pollfd entries[4];
        nfds_t count = 0;
        const auto watch = [&](int fd) -> int {
            if (fd < 0) return -1;
            entries[count] = {fd, POLLIN, 0};
            return static_cast<int>(count++);
        };
        const int exit_entry = watch(pidfd.get()), out_entry = watch(out_open ? out.fd.get() : -1),
                  err_entry = watch(err_open ? err.fd.get() : -1), stop_entry = watch(setup.stop_fd);
        if (poll(entries, count, wait_ms) < 0 && errno != EINTR) {
            outcome.start_failure = std::string("cannot watch the run: ") + std::strerror(errno);
            break;
        }
        if (out_entry >= 0 && readable(entries[out_entry])) out_open = out.drain();
        if (err_entry >= 0 && readable(entries[err_entry])) err_open = err.drain();
        if (stop_entry >= 0 && readable(entries[stop_entry])) {
            outcome.stopped = true;
            break;
        }
        siginfo_t info{};
        const bool exited =
            exit_entry >= 0
                ? readable(entries[exit_entry])
                : waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
        if (exited) break;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    outcome.seconds = elapsed.count();
    const int status = kill_group_and_reap(pid, outcome.max_rss_kb);
    // What the program wrote before it ended is still in the pipes.
    if (out_open) out.drain_rest();
    if (err_open) err.drain_rest();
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

std::string read_problem(const std::string &path) {
    const int reason = errno;
    return "cannot read " + path + ": " + (reason == ENOTSUP ? "not a regular file" : std::strerror(reason));
}

}  // namespace referee
