// Running a program for a test: its stdin from memory, its stdout and
// stderr read as they come, a deadline, and its process group killed and
// its child reaped at the end.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "scratch.h"

namespace {

// A descriptor closed at the end of its scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// The bytes as a descriptor to read from the start, or -1.
int input_from(const std::string &bytes) {
    const int fd = memfd_create("stdin", MFD_CLOEXEC);
    if (fd < 0) return -1;
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    if (lseek(fd, 0, SEEK_SET) == 0) return fd;
    close(fd);
    return -1;
}

// More than any test's program prints: the rest is read and dropped.
constexpr std::size_t OUTPUT_LIMIT = std::size_t{1} << 30;

// Appends what the pipe holds; false once it is closed at the other end.
bool drain(int fd, std::string &into) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer,
                        std::min(static_cast<std::size_t>(n), OUTPUT_LIMIT - std::min(OUTPUT_LIMIT, into.size())));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && errno == EAGAIN;
    }
}

// In the child: only async-signal-safe calls, then the program.
[[noreturn]] void start_child(char *const *argv, int dir, int input, int out, int err, void (*in_child)()) {
    setpgid(0, 0);
    if (dup2(input, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || fchdir(dir) != 0) _exit(126);
    sigset_t no_signals;
    sigemptyset(&no_signals);
    sigprocmask(SIG_SETMASK, &no_signals, nullptr);
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGXFSZ}) signal(s, SIG_DFL);
    if (in_child) in_child();
    execv(argv[0], argv);
    const char *reason = strerrordesc_np(errno);
    const struct iovec parts[] = {{const_cast<char *>("cannot run "), 11},
                                  {argv[0], std::strlen(argv[0])},
                                  {const_cast<char *>(": "), 2},
                                  {const_cast<char *>(reason), std::strlen(reason)},
                                  {const_cast<char *>("\n"), 1}};
    [[maybe_unused]] const ssize_t ignored = writev(2, parts, 5);
    _exit(127);
}

// Kills the group and reaps the child; its status and its largest resident set.
int kill_and_reap(pid_t pid, long &max_rss_kb) {
    kill(-pid, SIGKILL);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {}
    max_rss_kb = usage.ru_maxrss;
    return status;
}

}  // namespace

RunResult run_program(const fs::path &dir, const std::vector<std::string> &args, const RunOptions &options) {
    std::vector<char *> argv;
    for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    const Fd dir_fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir_fd.get() < 0) return {-1, "", "cannot enter " + dir.string() + ": " + std::strerror(errno)};
    const Fd input(input_from(options.input));
    int out_pipe[2], err_pipe[2];
    if (input.get() < 0 || pipe2(out_pipe, O_CLOEXEC) != 0) return {-1, "", "cannot prepare a run"};
    Fd out_read(out_pipe[0]), out_write(out_pipe[1]);
    if (pipe2(err_pipe, O_CLOEXEC) != 0) return {-1, "", "cannot prepare a run"};
    Fd err_read(err_pipe[0]), err_write(err_pipe[1]);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return {-1, "", std::string("cannot start a run: ") + std::strerror(errno)};
    if (pid == 0)
        start_child(argv.data(), dir_fd.get(), input.get(), out_write.get(),
                    options.stderr_fd >= 0 ? options.stderr_fd : err_write.get(), options.in_child);
    setpgid(pid, pid);  // also from here, so that the group exists before it is killed
    out_write.reset();
    err_write.reset();
    fcntl(out_read.get(), F_SETFL, O_NONBLOCK);
    fcntl(err_read.get(), F_SETFL, O_NONBLOCK);
    const Fd exit_fd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    if (exit_fd.get() < 0) std::abort();  // every kernel the tests run on has it

    RunResult result{-1, "", "", 0};
    bool out_open = true, err_open = true, timed_out = false;
    for (;;) {
        const double remaining =
            options.timeout_seconds - std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (remaining <= 0) {
            timed_out = true;
            break;
        }
        pollfd entries[] = {{exit_fd.get(), POLLIN, 0},
                            {out_open ? out_read.get() : -1, POLLIN, 0},
                            {err_open ? err_read.get() : -1, POLLIN, 0}};
        const int wait_ms =
            std::isinf(remaining) ? -1 : static_cast<int>(std::ceil(std::min(remaining, 3600.0) * 1000));
        if (poll(entries, 3, wait_ms) < 0 && errno != EINTR) std::abort();
        if (entries[1].revents) out_open = drain(out_read.get(), result.out);
        if (entries[2].revents) err_open = drain(err_read.get(), result.err);
        if (entries[0].revents) break;
    }
    const int status = kill_and_reap(pid, result.max_rss_kb);
    // What the program wrote before it ended is still in the pipes.
    if (out_open) drain(out_read.get(), result.out);
    if (err_open) drain(err_read.get(), result.err);
    if (!timed_out) result.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    return result;
}
