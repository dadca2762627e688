/*
 * Serialises output from several threads so that text never lands in the middle of the status
 * line. Each printing method takes the mutex, erases the status line, writes, and draws it again;
 * the private helpers expect the mutex to be held already, as it cannot be locked twice.
 */
#include "referee/terminal/console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace referee {

void Console::clear_status() const {
    if (status_line_ && !status_.empty()) std::fputs("\r\033[K", stderr);
}

void Console::draw_status() const {
    if (status_line_ && !status_.empty()) {
        std::fputs(status_.c_str(), stderr);
        std::fflush(stderr);
    }
}

void Console::print(const std::string &text) {
    const std::lock_guard lock(mutex_);
    clear_status();
    if (!output_failed_) {
        // Cleared so that a stale error is not reported; if it stays 0, output_problem says "short
        // write".
        errno = 0;
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            output_errno_ = errno;
            output_failed_ = true;
        }
    }
    draw_status();
}

std::string Console::output_problem() const {
    const std::lock_guard lock(mutex_);
    return output_errno_ ? std::strerror(output_errno_) : "short write";
}

void Console::status(const std::string &line) {
    if (!status_line_) return;
    const std::lock_guard lock(mutex_);
    clear_status();
    status_ = line;
    draw_status();
}

void Console::note(const std::string &line) {
    const std::lock_guard lock(mutex_);
    clear_status();
    std::fputs((line + "\n").c_str(), stderr);
    draw_status();
}

void Console::end_status() {
    const std::lock_guard lock(mutex_);
    clear_status();
    // With the text empty, later prints and notes have nothing to erase or redraw.
    status_.clear();
    std::fflush(stderr);
}

}  // namespace referee
