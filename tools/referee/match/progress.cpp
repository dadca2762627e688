/*
 * Formats the standings and the time since construction into one progress line, refreshed as the
 * status on every update and also noted as a plain line on a timer or after each game.
 */
#include "referee/match/progress.h"

#include <algorithm>

namespace referee {

Progress::Progress(Console &console, const ReportSettings &report, std::int64_t total_games, bool plain,
                   double every_seconds)
    : console_(console),
      report_(report),
      total_games_(total_games),
      plain_(plain),
      every_seconds_(every_seconds),
      next_line_(every_seconds) {}

double Progress::elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

std::string Progress::line(const Standings &standings) const {
    return progress_text(report_, standings, total_games_, elapsed());
}

// The cast cuts the fraction off, so one is added to keep the wait from ending just before the
// line is due: 0.2504 s left gives 251 ms.
int Progress::wait_ms() const {
    if (!plain_ || every_seconds_ <= 0) return 1000;
    return std::clamp(static_cast<int>((next_line_ - elapsed()) * 1000) + 1, 1, 1000);
}

void Progress::update(const Standings &standings, bool running) {
    console_.status(line(standings));
    // After a long gap one line is noted, not one per missed interval: at 34 s with 10 s steps,
    // next_line_ moves from 10 to 40.
    if (!plain_ || every_seconds_ <= 0 || !running || elapsed() < next_line_) return;
    console_.note(line(standings));
    while (next_line_ <= elapsed()) next_line_ += every_seconds_;
}

void Progress::game_counted(const Standings &standings) {
    if (plain_ && every_seconds_ == 0) console_.note(line(standings));
}

}  // namespace referee
