// The watch of a run to its deadline: its output read as it comes, until
// the run ends, the deadline passes or a stop comes; then the reap of the
// child that ran. A program run directly (process.h), a player's run
// through its runner (runner.h) and the runner's own run of the player's
// program (runner_main.cpp) are watched alike.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <limits>
#include <string>

#include "referee/process/capture.h"

namespace referee {

enum class WatchEnd { ended, timed_out, stopped, failed };

struct WatchResult {
    WatchEnd end = WatchEnd::ended;
    bool out_open = false, err_open = false;  // whether each stream read may still bring output
    std::string failure;                      // why the run could not be watched, with WatchEnd::failed
};

struct RunWatch {
    // The streams read as they come; none where the run's output goes elsewhere.
    Capture *out = nullptr, *err = nullptr;
    int end_fd = -1;   // readable once the run has ended (the runner's socket); or else
    pid_t child = -1;  // the child whose exit ends the run (through a process descriptor, else asked every 5 ms)
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double timeout = std::numeric_limits<double>::infinity();  // seconds from `start`
    int stop_fd = -1;  // readable once the run is to stop: the match stops, the referee asks for the run's end

    WatchResult watch() const;
};

struct Reaped {
    int status = 0;       // as waitpid gives it
    long max_rss_kb = 0;  // the child's largest resident set
};

// Waits for the child to end, and reaps it.
Reaped reap(pid_t child);

}  // namespace referee
