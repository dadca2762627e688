// fork(), tried again while the machine is out of processes or memory for a
// moment: a tool's own trouble, which a short wait often clears.
#pragma once

#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace referee {

// Only a system call: safe in any process, a child of a threaded one too.
inline void pause_ms(int ms) {
    const timespec span{ms / 1000, (ms % 1000) * 1'000'000L};
    nanosleep(&span, nullptr);
}

// On EAGAIN or ENOMEM fork is tried again after 10 ms, then after a pause
// twice as long each time up to 640 ms: about a second in all. `pause(ms)`
// does the waiting, so that a caller can release a lock meanwhile or start
// its clock again; it allocates nothing itself. The result and errno are
// those of the last fork.
template <typename Pause>
pid_t retry_fork(Pause &&pause) {
    pid_t pid = fork();
    for (int wait_ms = 10; pid < 0 && (errno == EAGAIN || errno == ENOMEM) && wait_ms <= 640; wait_ms *= 2) {
        pause(wait_ms);
        pid = fork();
    }
    return pid;
}

inline pid_t retry_fork() { return retry_fork(pause_ms); }

}  // namespace referee
