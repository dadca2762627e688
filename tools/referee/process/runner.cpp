#include "referee/process/runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>

#include "referee/process/capture.h"
#include "referee/process/process.h"
#include "referee/process/retry_fork.h"
#include "referee/process/runner_protocol.h"
#include "referee/process/watch.h"

namespace referee {
namespace {

// How long a runner may take to answer when asked to end a run or to start:
// one that does not (stopped by a player, say) is killed with its sandbox.
constexpr int ANSWER_MS = 2000;

bool send_request(int socket, RunnerRequest request, const std::vector<int> &fds = {}) {
    alignas(cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))] = {};
    iovec part{&request, sizeof request};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    if (!fds.empty()) {
        message.msg_control = control;
        message.msg_controllen = CMSG_SPACE(fds.size() * sizeof(int));
        cmsghdr *c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(fds.size() * sizeof(int));
        std::memcpy(CMSG_DATA(c), fds.data(), fds.size() * sizeof(int));
    }
    ssize_t n;
    while ((n = sendmsg(socket, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {}
    return n == sizeof request;
}

// Waits up to `ms` for the socket to be readable; false on a timeout.
bool wait_readable(int socket, int ms) {
    pollfd entry{socket, POLLIN, 0};
    int ready;
    while ((ready = poll(&entry, 1, ms)) < 0 && errno == EINTR) {}
    return ready > 0;
}

bool receive_reply(int socket, RunnerReply &reply) {
    ssize_t n;
    while ((n = recv(socket, &reply, sizeof reply, 0)) < 0 && errno == EINTR) {}
    return n == sizeof reply;
}

// The runners' process ids, so that end_orphans leaves them alone. A runner
// is entered under the lock in which it is forked.
std::mutex runner_pids_mutex;
std::set<pid_t> runner_pids;

// A run, bwrap and the sandbox's first process among it, is the first the
// kernel kills when memory runs out, rather than the referee.
void first_to_go_out_of_memory() {
    const int adjust = open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
    if (adjust < 0) return;
    [[maybe_unused]] const ssize_t ignored = write(adjust, "1000", 4);
    close(adjust);
}

}  // namespace

void end_orphans() {
    const std::vector<pid_t> children = child_processes("/proc/self");
    const std::lock_guard lock(runner_pids_mutex);
    for (const pid_t child : children) {
        if (runner_pids.count(child)) continue;
        kill(child, SIGKILL);
        reap(child);
    }
}

void spare_from_end_orphans(pid_t pid) {
    const std::lock_guard lock(runner_pids_mutex);
    runner_pids.insert(pid);
}

std::string Runner::start() {
    const SandboxLayout *sandbox = setup_.sandbox ? &*setup_.sandbox : nullptr;
    if (sandbox && setup_.groups.usable() && !group_.made()) {
        if (std::string problem = group_.make(setup_.groups, setup_.group_name, sandbox->bounds); !problem.empty())
            return problem;
    }
    // What the last sandbox left may take a moment to go, and counts against the bounds.
    group_.wait_empty();
    // A description of its own for each sandbox: bwrap reads the filter from where the last one stopped.
    const Fd filter(
        sandbox ? open(("/proc/self/fd/" + std::to_string(sandbox->seccomp_fd)).c_str(), O_RDONLY | O_CLOEXEC) : -1);
    if (sandbox && filter.get() < 0) return std::string("cannot read the seccomp filter: ") + std::strerror(errno);
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return std::string("cannot make a socket: ") + std::strerror(errno);
    const bool by_rlimit = sandbox && sandbox->limits_by_rlimit;
    std::vector<std::string> command = {setup_.referee_program,
                                        RUNNER_ARGUMENT,
                                        sandbox ? "1" : "0",
                                        sandbox ? std::to_string(static_cast<long>(sandbox->bounds.cpu_seconds)) : "0",
                                        by_rlimit ? std::to_string(sandbox->bounds.memory_mb * 1024 * 1024) : "0",
                                        by_rlimit ? std::to_string(sandbox->bounds.processes) : "0",
                                        setup_.work_dir};
    command.insert(command.end(), setup_.programs.begin(), setup_.programs.end());
    if (sandbox) command = bwrap_command(*sandbox, setup_.work_dir, command);
    const std::vector<int> &join = group_.procs_fds();
    std::vector<int> given = {pair[1]};
    if (filter.get() >= 0) given.push_back(filter.get());
    // Made before the fork: in a process with threads the child may only
    // make async-signal-safe calls.
    std::vector<char *> argv;
    argv.reserve(command.size() + 1);
    for (std::string &arg : command) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    sigset_t none;
    sigemptyset(&none);
    std::unique_lock lock(runner_pids_mutex);
    // Held over each fork, not over the waits, so that other threads go on.
    const pid_t pid = retry_fork([&lock](int wait_ms) {
        lock.unlock();
        pause_ms(wait_ms);
        lock.lock();
    });
    if (pid == 0) {
        // Out of the referee's process group: a Ctrl-C is the referee's to handle.
        setpgid(0, 0);
        // Nothing of the referee's own descriptors: its standard error is the person's terminal.
        if (dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) _exit(126);
        if (sandbox) first_to_go_out_of_memory();
        for (const int fd : join)
            if (write(fd, "0\n", 2) != 2) _exit(126);
        // The socket as 3, the filter as 4, nothing else.
        give_descriptors(given, true);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    const int error = errno;
    if (pid > 0) runner_pids.insert(pid);
    lock.unlock();
    close(null);
    close(pair[1]);
    if (pid < 0) {
        close(pair[0]);
        return std::string("cannot start a runner: ") + std::strerror(error);
    }
    pid_ = pid;
    socket_ = pair[0];
    char ready = 0;
    if (!wait_readable(socket_, 10 * ANSWER_MS) || recv(socket_, &ready, 1, 0) != 1 || ready != RUNNER_READY) {
        stop();
        return "the runner did not start";
    }
    return "";
}

void Runner::stop() {
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
    if (pid_ < 0) return;
    // The runner ends every process at the end of its socket; one that does
    // not within a moment is killed, and its sandbox with it.
    if (RunWatch{.child = pid_, .timeout = ANSWER_MS / 1000.0}.watch().end != WatchEnd::ended) kill(pid_, SIGKILL);
    reap(pid_);
    const std::lock_guard lock(runner_pids_mutex);
    runner_pids.erase(pid_);
    pid_ = -1;
}

std::string Runner::clean() {
    if (!running()) return "";
    if (setup_.sandbox) {
        stop();
        return "";
    }
    RunnerReply reply;
    if (send_request(socket_, {RunnerRequestKind::clean, 0}) && wait_readable(socket_, 10 * ANSWER_MS) &&
        receive_reply(socket_, reply))
        return "";
    stop();
    return "";
}

namespace {

// The bound a failed run passed, if any, which names its failure; empty otherwise.
std::string bound_passed(const PlayerBounds &bounds, const GroupEvents &before, const GroupEvents &after, bool failed,
                         int signal) {
    if (after.oom_kills > before.oom_kills || (failed && after.memory_at_limit > before.memory_at_limit))
        return "memory limit of " + std::to_string(bounds.memory_mb) + " MB";
    if (failed && after.processes_at_limit > before.processes_at_limit)
        return "process limit of " + std::to_string(bounds.processes);
    if (signal == SIGXCPU) return "CPU time limit of " + std::to_string(static_cast<long>(bounds.cpu_seconds)) + " s";
    return "";
}

}  // namespace

Runner::Outcome Runner::run(int program, double timeout, int stop_fd) {
    Outcome outcome;
    if (!running()) {
        outcome.start_failure = start();
        if (!outcome.start_failure.empty()) return outcome;
    }
    int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
    const Fd input = standard_input(std::nullopt);
    if (input.get() < 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
        outcome.start_failure = std::string("cannot prepare a run: ") + std::strerror(errno);
    Capture out{Fd(out_pipe[0]), &outcome.out, &outcome.out_bytes, 4096};
    Capture err{Fd(err_pipe[0]), &outcome.err, &outcome.err_bytes, 4096};
    Fd out_write(out_pipe[1]), err_write(err_pipe[1]);
    if (!outcome.start_failure.empty()) return outcome;

    const GroupEvents before = group_.events();
    const auto start = std::chrono::steady_clock::now();
    if (!send_request(socket_, {RunnerRequestKind::run, static_cast<std::uint8_t>(program)},
                      {input.get(), out_write.get(), err_write.get()})) {
        stop();
        outcome.runner_lost = true;
        return outcome;
    }
    out_write.reset();
    err_write.reset();
    fcntl(out.fd.get(), F_SETFL, O_NONBLOCK);
    fcntl(err.fd.get(), F_SETFL, O_NONBLOCK);

    const RunWatch watch{
        .out = &out, .err = &err, .end_fd = socket_, .start = start, .timeout = timeout, .stop_fd = stop_fd};
    const WatchResult watched = watch.watch();
    const WatchEnd end = watched.end;
    bool replied = end == WatchEnd::ended;
    outcome.timed_out = end == WatchEnd::timed_out;
    outcome.stopped = end == WatchEnd::stopped;
    if (end == WatchEnd::failed) outcome.start_failure = watched.failure;
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Asked to end the run, the runner still replies once everything has ended.
    if (!replied) replied = send_request(socket_, {RunnerRequestKind::kill, 0}) && wait_readable(socket_, ANSWER_MS);
    RunnerReply reply;
    if (!replied || !receive_reply(socket_, reply)) {
        stop();
        outcome.runner_lost = !outcome.timed_out && !outcome.stopped;
    }
    if (watched.out_open) out.drain_rest();
    if (watched.err_open) err.drain_rest();
    if (outcome.stopped) return outcome;
    const GroupEvents after = group_.events();
    const auto name_bound = [&](bool failed) {
        if (setup_.sandbox) outcome.bound = bound_passed(setup_.sandbox->bounds, before, after, failed, outcome.signal);
    };
    if (outcome.runner_lost || outcome.timed_out) {
        name_bound(true);
        return outcome;
    }
    if (reply.start_errno) {
        // Where the player's bounds were passed (its files fill its memory,
        // say) the run could not start for what the player did.
        name_bound(true);
        outcome.not_started = !outcome.bound.empty();
        if (!outcome.not_started)
            outcome.start_failure = std::string("cannot start a run: ") + std::strerror(reply.start_errno);
        return outcome;
    }
    outcome.max_rss_kb = reply.max_rss_kb;
    if (WIFEXITED(reply.wait_status)) outcome.exit_status = WEXITSTATUS(reply.wait_status);
    if (WIFSIGNALED(reply.wait_status)) outcome.signal = WTERMSIG(reply.wait_status);
    name_bound(outcome.signal != 0 || outcome.exit_status != 0);
    return outcome;
}

}  // namespace referee
