/*
 * Polls a running process until it ends, its time runs out or a stop is signalled, reading its
 * output along the way. One loop serves both a given end descriptor and a bare child pid, and the
 * result also tells which streams are still open. Watching leaves the child unreaped, so reap()
 * comes afterwards to collect its status and peak memory.
 */
#include "referee/process/watch.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace referee {
namespace {

// Without a process descriptor (an old kernel) the exit is asked for; the
// child stays to be reaped.
bool child_exited(pid_t child) {
    // waitid also returns 0 while the child still runs, leaving si_pid at the zero set here, so
    // the pid tells the two cases apart.
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child;
}

}  // namespace

WatchResult RunWatch::watch() const {
    const Fd child_fd(end_fd < 0 && child > 0 ? static_cast<int>(syscall(SYS_pidfd_open, child, 0)) : -1);
    const int ended_fd = end_fd >= 0 ? end_fd : child_fd.get();
    const bool ask_child = ended_fd < 0 && child > 0;
    WatchResult result;
    bool &out_open = result.out_open, &err_open = result.err_open;
    out_open = out != nullptr;
    err_open = err != nullptr;
    for (;;) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        const double remaining = timeout - elapsed.count();
        if (remaining <= 0) return {WatchEnd::timed_out, out_open, err_open, ""};
        // Rounded up, so that 0.0004 s left waits 1 ms instead of spinning on 0. The cap of an
        // hour keeps the product within int; a longer run just goes round again.
        int wait_ms = std::isinf(remaining) ? -1 : static_cast<int>(std::ceil(std::min(remaining, 3600.0) * 1000));
        if (ask_child && (wait_ms < 0 || wait_ms > 5)) wait_ms = 5;
        pollfd entries[4];
        nfds_t count = 0;
        const auto add = [&](int fd) -> int {
            if (fd < 0) return -1;
            entries[count] = {fd, POLLIN, 0};
            return static_cast<int>(count++);
        };
        const int end_entry = add(ended_fd), out_entry = add(out_open ? out->fd.get() : -1),
                  err_entry = add(err_open ? err->fd.get() : -1), stop_entry = add(stop_fd);
        // A signal that interrupts the wait is no failure: revents are still 0, and the next round
        // works out the remaining time afresh.
        if (poll(entries, count, wait_ms) < 0 && errno != EINTR) {
            result.end = WatchEnd::failed;
            result.failure = std::string("cannot watch the run: ") + std::strerror(errno);
            return result;
        }
        // Output is drained before the end is looked at, so that what arrived together with the
        // exit is not passed over.
        if (out_entry >= 0 && readable(entries[out_entry])) out_open = out->drain();
        if (err_entry >= 0 && readable(entries[err_entry])) err_open = err->drain();
        if (end_entry >= 0 && readable(entries[end_entry])) return result;
        if (stop_entry >= 0 && readable(entries[stop_entry])) return {WatchEnd::stopped, out_open, err_open, ""};
        if (ask_child && child_exited(child)) return result;
    }
}

Reaped reap(pid_t child) {
    Reaped reaped;
    rusage usage{};
    while (wait4(child, &reaped.status, 0, &usage) < 0 && errno == EINTR) {}
    reaped.max_rss_kb = usage.ru_maxrss;
    return reaped;
}

}  // namespace referee
