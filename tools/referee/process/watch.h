// The watch of a run to its deadline: its output read as it comes, until
// the run ends, the deadline passes or the match stops. A program run
// directly (process.h) and a player's run through its runner (runner.h)
// are watched alike.
#pragma once

#include <chrono>
#include <string>

#include "referee/process/capture.h"

namespace referee {

enum class WatchEnd { ended, timed_out, stopped, failed };

struct WatchResult {
    WatchEnd end = WatchEnd::ended;
    bool out_open = true, err_open = true;  // whether each stream may still bring output
    std::string failure;                    // why the run could not be watched, with WatchEnd::failed
};

struct RunWatch {
    Capture &out, &err;
    int end_fd;          // readable once the run has ended (a process descriptor, the runner's socket)
    bool (*ended)(int);  // without end_fd: whether the run has ended, asked every 5 ms
    int ended_argument;  // what `ended` is given (the process ID)
    std::chrono::steady_clock::time_point start;
    double timeout;  // seconds from `start`; may be infinite
    int stop_fd;     // readable once the match stops

    WatchResult watch() const;
};

}  // namespace referee
