// Standard output and standard error shared by the games running at once,
// with the status line that a terminal on standard error shows.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

namespace referee {

class Console {
public:
    // `status_line`: keep one line on standard error (a terminal) updated in place.
    explicit Console(bool status_line) : status_line_(status_line) {}

    // Text for standard output, written whole and flushed.
    void print(const std::string &text);
    // Replaces the status line (only when it is kept).
    void status(const std::string &line);
    // A whole line on standard error.
    void note(const std::string &line);
    // Clears the status line for good.
    void end_status();
    bool keeps_status_line() const { return status_line_; }
    // Whether a print to standard output failed (the rest are then dropped), and why.
    bool output_failed() const { return output_failed_; }
    std::string output_problem() const;

private:
    void clear_status() const;
    void draw_status() const;

    mutable std::mutex mutex_;
    const bool status_line_;
    std::string status_;
    std::atomic<bool> output_failed_ = false;
    int output_errno_ = 0;
};

}  // namespace referee
