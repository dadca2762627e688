// Running a program once: in a directory of its own, in a process group of
// its own that is killed as a whole, with a deadline, with at most a few KB
// of its output kept, and stopped at once when the match stops. (The
// players' runs go through their runners, runner.h; this serves the
// sandbox's trial run and the tests.)
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace referee {

struct ProcessSetup {
    std::vector<std::string> argv;                             // argv[0] is the path of the program
    int dir_fd = -1;                                           // working directory, as an open descriptor
    std::string dir_path;                                      // or as a path, when dir_fd is -1 (and not empty)
    std::optional<std::string> input;                          // standard input; /dev/null when absent
    double timeout = std::numeric_limits<double>::infinity();  // seconds
    std::size_t output_limit = 4096;  // bytes kept of stdout and of stderr each; the rest is read and dropped
    int stderr_fd = -1;               // when set, the child's stderr instead of a captured pipe
    int stop_fd = -1;                 // when it turns readable, the run is killed
    void (*in_child)() = nullptr;     // async-signal-safe calls only, run just before exec
};

struct ProcessOutcome {
    std::string start_failure;                 // empty when the program was started and watched to its end
    bool timed_out = false;                    // killed at the deadline
    bool stopped = false;                      // killed because stop_fd turned readable
    int exit_status = -1;                      // when it exited
    int signal = 0;                            // when a signal ended it
    std::string out, err;                      // the first output_limit bytes of each
    std::size_t out_bytes = 0, err_bytes = 0;  // how much it printed in all
    double seconds = 0;                        // from start to end
    long max_rss_kb = 0;                       // its largest resident set

    // The exit status, or 128 + the signal, as a shell reports it.
    int shell_status() const { return signal ? 128 + signal : exit_status; }
};

// Starts the program and waits for it. However it ends, every process left
// in its group is killed and, where it is a child of this process, reaped.
ProcessOutcome run_process(const ProcessSetup &setup);

// In a child before its exec: the descriptors (at most 8) become 3, 4, ...
// and, with `close_others`, every other one above 2 is closed.
// Async-signal-safe; exits with 126 when a descriptor cannot be moved.
void give_descriptors(const std::vector<int> &fds, bool close_others);

// The whole file (up to `limit` bytes), or nullopt (errno set) when it
// cannot be opened or read, or is no regular file (ENOTSUP: read_problem
// says so in words).
// Links are followed: for files that the caller owns.
std::optional<std::string> read_file(const std::string &path,
                                     std::size_t limit = std::numeric_limits<std::size_t>::max());

// The children of a process, from the lists of each of its threads in
// `process_dir` ("/proc/self", "/proc/PID"); none when it cannot be read.
std::vector<int> child_processes(const std::string &process_dir);

// Why read_file failed on `path`, as "cannot read PATH: REASON".
std::string read_problem(const std::string &path);

}  // namespace referee
