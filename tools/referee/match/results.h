// What becomes of each game of a match as it ends: recorded, counted,
// printed, and weighed by the sequential test.
#pragma once

#include <string>

#include "referee/match/progress.h"
#include "referee/records/record_file.h"
#include "referee/scoreboard/report.h"
#include "referee/scoreboard/standings.h"
#include "referee/terminal/console.h"
#include "referee/types/game_outcome.h"
#include "referee/types/game_setup.h"

namespace referee {

class ResultHandler {
public:
    ResultHandler(const ReportSettings &report, int report_every, Console &console, RecordFile &records,
                  Standings &standings, Progress &progress)
        : report_(report),
          report_every_(report_every),
          console_(console),
          records_(records),
          standings_(standings),
          progress_(progress) {}

    // Deals with a game that ended; false when the match is to stop.
    bool handle(const GameSetup &setup, const GameOutcome &outcome);

    // The referee could not go on (exit status 2); the reasons are noted.
    bool failed() const { return failed_; }
    void fail(const std::string &problem);
    // For the summary: the game that could not be recorded, and why; empty when none.
    const std::string &unrecorded() const { return unrecorded_; }

private:
    const ReportSettings &report_;
    int report_every_;
    Console &console_;
    RecordFile &records_;
    Standings &standings_;
    Progress &progress_;
    bool failed_ = false, decided_ = false;
    std::string unrecorded_;
};

}  // namespace referee
