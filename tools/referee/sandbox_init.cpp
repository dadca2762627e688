// The first process of a run's sandbox: the referee's program, which starts
// the player's program with descriptors 0, 1 and 2 only, under its limits,
// reaps every process of the sandbox, and when the program has ended writes
// its report on descriptor 3 and exits, which ends every process left in the
// sandbox's PID namespace. It is not dumpable, so that the player, whose uid
// it shares, can neither read its descriptors nor trace it; as the
// namespace's first process it gets no signal from the player; and the
// seccomp filter keeps the player from changing its limits.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runner.h"
#include "runner_protocol.h"

extern char **environ;

namespace referee {
namespace {

void limit(int resource, rlim_t soft, rlim_t hard) {
    const rlimit value{soft, hard};
    setrlimit(resource, &value);
}

[[noreturn]] void start_program(const char *program, long cpu_seconds, long long memory_bytes, long processes) {
    close_range(3, ~0U, 0);
    if (cpu_seconds > 0) limit(RLIMIT_CPU, static_cast<rlim_t>(cpu_seconds), static_cast<rlim_t>(cpu_seconds + 1));
    if (memory_bytes > 0) limit(RLIMIT_AS, static_cast<rlim_t>(memory_bytes), static_cast<rlim_t>(memory_bytes));
    // The sandbox's first process counts as one of the uid's.
    if (processes > 0) limit(RLIMIT_NPROC, static_cast<rlim_t>(processes + 1), static_cast<rlim_t>(processes + 1));
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int number = 1; number < NSIG; ++number) signal(number, SIG_DFL);
    char *const argv[] = {const_cast<char *>(program), nullptr};
    execve(program, argv, environ);
    const char *reason = strerrordesc_np(errno);
    const char *parts[] = {"cannot run ", program, ": ", reason, "\n"};
    for (const char *part : parts) {
        [[maybe_unused]] const ssize_t ignored = write(2, part, std::strlen(part));
    }
    _exit(127);
}

}  // namespace

int sandbox_init_main(int argc, char **argv) {
    if (argc != 6) return 2;
    prctl(PR_SET_DUMPABLE, 0);
    fcntl(SANDBOX_REPORT_FD, F_SETFD, FD_CLOEXEC);
    // bwrap's descriptor of the seccomp filter, and anything else it left.
    close_range(SANDBOX_REPORT_FD + 1, ~0U, 0);
    const long cpu_seconds = std::strtol(argv[2], nullptr, 10);
    const long long memory_bytes = std::strtoll(argv[3], nullptr, 10);
    const long processes = std::strtol(argv[4], nullptr, 10);
    SandboxReport report;
    const pid_t program = fork();
    if (program == 0) start_program(argv[5], cpu_seconds, memory_bytes, processes);
    if (program < 0) report.start_errno = errno;
    while (program > 0) {
        int status = 0;
        rusage usage{};
        const pid_t ended = wait4(-1, &status, 0, &usage);
        if (ended == program) {
            report.wait_status = status;
            report.max_rss_kb = usage.ru_maxrss;
            break;
        }
        if (ended < 0 && errno != EINTR) break;
    }
    [[maybe_unused]] const ssize_t ignored = write(SANDBOX_REPORT_FD, &report, sizeof report);
    _exit(0);
}

}  // namespace referee
