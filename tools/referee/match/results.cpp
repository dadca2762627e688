#include "referee/match/results.h"

namespace referee {

void ResultHandler::fail(const std::string &problem) {
    console_.note("referee: " + problem);
    failed_ = true;
}

bool ResultHandler::handle(const GameSetup &setup, const GameOutcome &outcome) {
    if (!outcome.problem.empty()) {
        fail(outcome.problem);
        return false;
    }
    if (outcome.end == GameEnd::abandoned) return false;
    // Games that end after the sequential test decided, or after the
    // referee failed, do not count: the match stopped before them.
    if (outcome.end != GameEnd::finished || decided_ || failed_) return true;
    // Recorded first: a game that the file does not hold is not counted either.
    if (const std::string problem = records_.append(outcome.record); !problem.empty()) {
        unrecorded_ = "game " + std::to_string(setup.number) + " was not recorded (" + problem + ") and is not counted";
        fail(problem);
        return false;
    }
    console_.print(outcome.text);
    standings_.add(setup, outcome.record);
    bool go_on = true;
    if (report_.sprt) {
        const double llr = match_llr(report_, standings_);
        console_.print(sprt_text(*report_.sprt, llr) + "\n");
        decided_ = report_.sprt->verdict(llr) != SprtVerdict::undecided;
        go_on = !decided_;
    }
    if (report_every_ && standings_.games() % report_every_ == 0)
        console_.print("after " + std::to_string(standings_.games()) + " games:\n" +
                       statistics_text(report_, standings_));
    progress_.game_counted(standings_);
    return go_on;
}

}  // namespace referee
