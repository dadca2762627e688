// The runner: a small process of the referee's own, one per player and
// worker, that makes each run of the player's program on request and then
// ends every process the run left, however it got away (setsid, a double
// fork): the runner is their subreaper, so they all stay its descendants.
// In the sandbox it is the first process of the sandbox's PID namespace,
// out of the player's reach, and each run gets only descriptors 0, 1 and 2,
// the players' environment and its bounds.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "referee/process/process.h"
#include "referee/process/resource_error.h"
#include "referee/process/retry_fork.h"
#include "referee/process/runner.h"
#include "referee/process/runner_protocol.h"
#include "referee/process/watch.h"

namespace referee {
namespace {

// Every process below this one, from the children lists of each thread.
std::vector<pid_t> descendants() {
    std::vector<pid_t> found, queue = {getpid()};
    while (!queue.empty()) {
        const pid_t parent = queue.back();
        queue.pop_back();
        for (const pid_t child : child_processes("/proc/" + std::to_string(parent))) {
            found.push_back(child);
            queue.push_back(child);
        }
    }
    return found;
}

// Kills every descendant and reaps them, until none is left (or, for one
// that no kill reaches, about two seconds have passed).
void end_every_descendant() {
    for (int round = 0; round < 2000; ++round) {
        // As the sandbox's process 1, every other process in it is one.
        if (getpid() == 1) kill(-1, SIGKILL);
        const std::vector<pid_t> left = descendants();
        for (const pid_t pid : left) kill(pid, SIGKILL);
        while (waitpid(-1, nullptr, WNOHANG) > 0) {}
        if (left.empty()) return;
        usleep(1000);
    }
}

bool send_reply(const RunnerReply &reply) {
    return send(RUNNER_SOCKET_FD, &reply, sizeof reply, MSG_NOSIGNAL) == sizeof reply;
}

// A request, with the descriptors that came with it; false at the end of the socket.
bool receive(RunnerRequest &request, std::vector<int> &fds) {
    alignas(cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))];
    iovec part{&request, sizeof request};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n;
    while ((n = recvmsg(RUNNER_SOCKET_FD, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {}
    fds.clear();
    for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
            fds.push_back(fd);
        }
    }
    return n == sizeof request;
}

// `report`: a close-on-exec pipe that gets the errno of an exec that failed
// for want of resources.
// The bounds of each run in the sandbox (0: none) and whether it is one.
struct RunBounds {
    bool sandboxed = false;
    long cpu_seconds = 0;
    long long memory_bytes = 0;
    long processes = 0;
};
RunBounds run_bounds;

void limit(int resource, rlim_t soft, rlim_t hard) {
    const rlimit value{soft, hard};
    setrlimit(resource, &value);
}

[[noreturn]] void exec_program(const std::string &program, const std::string &work_dir, const std::vector<int> &fds,
                               int report, std::vector<char *> &environment) {
    setpgid(0, 0);
    for (int target = 0; target < 3; ++target)
        if (dup2(fds[static_cast<std::size_t>(target)], target) < 0) _exit(126);
    if (chdir(work_dir.c_str()) != 0) _exit(126);
    // The program gets the default signals, whatever the runner ignores.
    for (int number : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP}) signal(number, SIG_DFL);
    // Descriptors 0, 1 and 2 alone (and the report, closed by the exec):
    // never the runner's socket or what the referee's caller left open.
    if (report != RUNNER_SOCKET_FD + 1 && dup2(report, RUNNER_SOCKET_FD + 1) < 0) _exit(126);
    fcntl(RUNNER_SOCKET_FD + 1, F_SETFD, FD_CLOEXEC);
    close(RUNNER_SOCKET_FD);
    close_range(RUNNER_SOCKET_FD + 2, ~0U, 0);
    report = RUNNER_SOCKET_FD + 1;
    const RunBounds &bounds = run_bounds;
    if (bounds.cpu_seconds > 0)
        limit(RLIMIT_CPU, static_cast<rlim_t>(bounds.cpu_seconds), static_cast<rlim_t>(bounds.cpu_seconds + 1));
    if (bounds.memory_bytes > 0)
        limit(RLIMIT_AS, static_cast<rlim_t>(bounds.memory_bytes), static_cast<rlim_t>(bounds.memory_bytes));
    // The runner counts as one of the uid's processes in the sandbox.
    if (bounds.processes > 0)
        limit(RLIMIT_NPROC, static_cast<rlim_t>(bounds.processes + 1), static_cast<rlim_t>(bounds.processes + 1));
    char *const argv[] = {const_cast<char *>(program.c_str()), nullptr};
    execve(program.c_str(), argv, environment.data());
    const int error = errno;
    // In the sandbox the limits are the player's own: its failure.
    if (resource_error(error) && !bounds.sandboxed) {
        [[maybe_unused]] const ssize_t ignored = write(report, &error, sizeof error);
        _exit(127);
    }
    const std::string message = "cannot run " + program + ": " + std::strerror(errno) + "\n";
    [[maybe_unused]] const ssize_t ignored = write(2, message.data(), message.size());
    _exit(127);
}

// One run: started, watched until it ends or the referee asks for its end,
// every process it left ended. False when the referee has gone.
bool run_once(const std::string &program, const std::string &work_dir, std::vector<int> &fds,
              std::vector<char *> &environment) {
    RunnerReply reply;
    pid_t pid = -1;
    int report[2] = {-1, -1};
    if (fds.size() == 3 && pipe2(report, O_CLOEXEC) != 0) reply.start_errno = errno;
    if (fds.size() == 3 && !reply.start_errno) {
        pid = retry_fork();
        if (pid == 0) exec_program(program, work_dir, fds, report[1], environment);
        if (pid < 0) reply.start_errno = errno;
    } else if (!reply.start_errno) {
        reply.start_errno = EBADF;
    }
    if (report[1] >= 0) close(std::exchange(report[1], -1));
    for (const int fd : fds) close(fd);
    if (pid < 0) {
        for (const int fd : report)
            if (fd >= 0) close(fd);
        return send_reply(reply);
    }

    bool referee_here = true;
    for (;;) {
        // The socket turns readable with the referee's request or its end.
        const WatchResult watched = RunWatch{.child = pid, .stop_fd = RUNNER_SOCKET_FD}.watch();
        if (watched.end != WatchEnd::stopped) break;
        RunnerRequest request{};
        std::vector<int> extra;
        referee_here = receive(request, extra);
        for (const int fd : extra) close(fd);
        if (!referee_here || request.kind == RunnerRequestKind::kill) break;
    }
    kill(pid, SIGKILL);
    const Reaped reaped = reap(pid);
    end_every_descendant();
    reply.wait_status = reaped.status;
    reply.max_rss_kb = reaped.max_rss_kb;
    int exec_error = 0;
    if (read(report[0], &exec_error, sizeof exec_error) == sizeof exec_error) reply.start_errno = exec_error;
    close(report[0]);
    return referee_here && send_reply(reply);
}

}  // namespace

int runner_main(int argc, char **argv) {
    // referee RUNNER_ARGUMENT SANDBOXED CPU_SECONDS MEMORY_BYTES PROCESSES WORK_DIR PROGRAM...
    if (argc < 8) return 2;
    run_bounds.sandboxed = std::string(argv[2]) == "1";
    run_bounds.cpu_seconds = std::strtol(argv[3], nullptr, 10);
    run_bounds.memory_bytes = std::strtoll(argv[4], nullptr, 10);
    run_bounds.processes = std::strtol(argv[5], nullptr, 10);
    const std::string work_dir = argv[6];
    const std::vector<std::string> programs(argv + 7, argv + argc);
    if (run_bounds.sandboxed) {
        // The sandbox's first process, sharing the player's uid: not
        // dumpable, so that the player can neither read its descriptors or
        // memory nor trace it; as process 1 it gets no signal it ignores.
        prctl(PR_SET_DUMPABLE, 0);
        // bwrap's descriptor of the seccomp filter, and anything else it left.
        close_range(RUNNER_SOCKET_FD + 1, ~0U, 0);
    }
    // The players' environment, the same as in the sandbox but for the
    // machine's /tmp: nothing of the referee's.
    std::vector<std::string> variables = {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + work_dir, "TMPDIR=/tmp",
                                          "LANG=C.UTF-8"};
    std::vector<char *> environment;
    environment.reserve(variables.size() + 1);
    for (std::string &variable : variables) environment.push_back(variable.data());
    environment.push_back(nullptr);
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    // The referee's signals are its own: a Ctrl-C reaches the referee, which
    // then ends the runs through the socket.
    for (int number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) signal(number, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (send(RUNNER_SOCKET_FD, &RUNNER_READY, 1, MSG_NOSIGNAL) != 1) return 1;
    for (;;) {
        RunnerRequest request{};
        std::vector<int> fds;
        if (!receive(request, fds)) break;
        if (request.kind == RunnerRequestKind::run) {
            const bool known = request.program < programs.size();
            if (!known) {  // refused like a run without its descriptors
                for (const int fd : fds) close(fd);
                fds.clear();
            }
            if (!run_once(known ? programs[request.program] : "", work_dir, fds, environment)) break;
            continue;
        }
        for (const int fd : fds) close(fd);
        // A request to end a run that had already ended when it came: the
        // run's reply has gone, and this one gets none.
        if (request.kind != RunnerRequestKind::clean) continue;
        if (!send_reply({})) break;
    }
    end_every_descendant();
    return 0;
}

}  // namespace referee
