// What running a program needs on the referee's side: descriptors that
// close themselves, and the capture of a bounded part of the output.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>

namespace referee {

// A descriptor closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd &operator=(Fd &&) = delete;
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// One stream of the child's output: the first `limit` bytes are kept.
struct Capture {
    Fd fd;
    std::string *kept;
    std::size_t *total;
    std::size_t limit;

    // Reads what is there without waiting, a bounded amount so that a flood
    // cannot keep the caller from its deadline. False once the stream has ended.
    bool drain() {
        char buffer[4096];
        for (int reads = 0; reads < 16; ++reads) {
            const ssize_t n = read(fd.get(), buffer, sizeof buffer);
            if (n > 0) {
                const std::size_t room = limit - std::min(limit, kept->size());
                kept->append(buffer, std::min(room, static_cast<std::size_t>(n)));
                *total += static_cast<std::size_t>(n);
            } else if (n == 0) {
                return false;
            } else if (errno != EINTR) {
                return errno == EAGAIN;
            }
        }
        return true;
    }

    // What is still in the pipe once the child has ended. A writer that
    // escaped the group could keep the pipe open, so its end is not awaited.
    void drain_rest() {
        while (drain() && *total < (std::size_t{1} << 20)) {
            pollfd entry{fd.get(), POLLIN, 0};
            if (poll(&entry, 1, 0) <= 0) break;
        }
    }
};

inline bool readable(const pollfd &entry) { return entry.revents & (POLLIN | POLLHUP | POLLERR); }

// Standard input for a run: the text, or /dev/null when there is none.
Fd standard_input(const std::optional<std::string> &input);

}  // namespace referee
