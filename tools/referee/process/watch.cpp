#include "referee/process/watch.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace referee {

WatchResult RunWatch::watch() const {
    WatchResult result;
    bool &out_open = result.out_open, &err_open = result.err_open;
    for (;;) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        const double remaining = timeout - elapsed.count();
        if (remaining <= 0) return {WatchEnd::timed_out, out_open, err_open, ""};
        int wait_ms = std::isinf(remaining) ? -1 : static_cast<int>(std::ceil(std::min(remaining, 3600.0) * 1000));
        if (end_fd < 0 && (wait_ms < 0 || wait_ms > 5)) wait_ms = 5;
        pollfd entries[4];
        nfds_t count = 0;
        const auto add = [&](int fd) -> int {
            if (fd < 0) return -1;
            entries[count] = {fd, POLLIN, 0};
            return static_cast<int>(count++);
        };
        const int end_entry = add(end_fd), out_entry = add(out_open ? out.fd.get() : -1),
                  err_entry = add(err_open ? err.fd.get() : -1), stop_entry = add(stop_fd);
        if (poll(entries, count, wait_ms) < 0 && errno != EINTR) {
            result.end = WatchEnd::failed;
            result.failure = std::string("cannot watch the run: ") + std::strerror(errno);
            return result;
        }
        if (out_entry >= 0 && readable(entries[out_entry])) out_open = out.drain();
        if (err_entry >= 0 && readable(entries[err_entry])) err_open = err.drain();
        if (end_entry >= 0 && readable(entries[end_entry])) return result;
        if (stop_entry >= 0 && readable(entries[stop_entry])) return {WatchEnd::stopped, out_open, err_open, ""};
        if (end_fd < 0 && ended && ended(ended_argument)) return result;
    }
}

}  // namespace referee
