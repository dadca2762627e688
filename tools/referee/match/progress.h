// The progress of a match on standard error: one status line kept up to
// date on a terminal, otherwise a plain line every so many seconds (or
// after every game).
#pragma once

#include <chrono>
#include <cstdint>

#include "referee/scoreboard/report.h"
#include "referee/terminal/console.h"

namespace referee {

class Progress {
public:
    // `plain`: print plain lines (standard error is no terminal, and no
    // person plays); `every_seconds` apart, 0 for after every game.
    Progress(Console &console, const ReportSettings &report, std::int64_t total_games, bool plain,
             double every_seconds);

    // How long the main loop may wait before the next line is due, in milliseconds.
    int wait_ms() const;
    // The status line now, and a plain line when one is due.
    void update(const Standings &standings, bool running);
    // After each counted game.
    void game_counted(const Standings &standings);

private:
    double elapsed() const;
    std::string line(const Standings &standings) const;

    Console &console_;
    const ReportSettings &report_;
    std::int64_t total_games_;
    bool plain_;
    double every_seconds_, next_line_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace referee
