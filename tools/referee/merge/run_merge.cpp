#include "referee/merge/run_merge.h"

#include <signal.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <map>

#include "referee/match/match.h"
#include "referee/merge/merge.h"
#include "referee/scoreboard/report.h"

namespace referee {
namespace {

constexpr long POLL_NANOSECONDS = 500'000'000;

// The test's decision on the games so far: MERGE_H1, MERGE_H0 or MERGE_UNDECIDED.
int decision(const ReportSettings &report, const Standings &standings) {
    switch (report.sprt->verdict(match_llr(report, standings))) {
        case SprtVerdict::h1:
            return MERGE_H1;
        case SprtVerdict::h0:
            return MERGE_H0;
        case SprtVerdict::undecided:
            break;
    }
    return MERGE_UNDECIDED;
}

}  // namespace

int run_merge(const MatchSettings &settings, const std::vector<std::string> &sources, bool follow) {
    MergedMatch merged(settings);
    const ReportSettings report{settings.players, settings.paired, settings.sprt};
    std::map<std::string, GrowingFile> files;
    const sigset_t signals = stop_signals();
    const auto start = std::chrono::steady_clock::now();
    const auto fail = [](const std::string &problem) {
        std::cerr << "referee: " << problem << "\n";
        return 2;
    };
    int decided = MERGE_UNDECIDED, stopped_by = 0;
    for (;;) {
        // Step 1. The lines written since the last look, in the files there
        // now: a directory gains a file when a shard starts.
        std::string problem;
        const std::vector<std::string> paths = record_files(sources, &problem);
        if (!problem.empty()) return fail(problem);
        std::vector<SourceLine> lines;
        for (const std::string &path : paths) {
            GrowingFile &file = files.try_emplace(path, path).first->second;
            problem = file.read_lines(lines, !follow, follow);
            if (!problem.empty()) return fail(problem);
        }

        // Step 2. Count them. Following, the test is looked at after every
        // game, as a referee does, and games read after it decided do not count.
        const int before = merged.standings().games();
        for (const SourceLine &line : lines) {
            if (problem = merged.add(line); !problem.empty()) return fail(problem);
            if (follow && settings.sprt && (decided = decision(report, merged.standings())) != MERGE_UNDECIDED) break;
        }
        if (!follow) break;
        if (merged.standings().games() > before) {
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::cout << progress_text(report, merged.standings(), settings.schedule.size(), elapsed) << std::endl;
        }
        if (decided != MERGE_UNDECIDED || merged.complete()) break;

        // Step 3. Wait for more, or for a signal to stop.
        const timespec poll_interval{0, POLL_NANOSECONDS};
        siginfo_t signal_info{};
        if (const int signal = sigtimedwait(&signals, &signal_info, &poll_interval); signal > 0) {
            stopped_by = signal;
            break;
        }
    }

    if (const std::string note = merged.duplicates_note(); !note.empty()) std::cerr << "referee: " << note << "\n";
    if (settings.sprt && decided != MERGE_UNDECIDED)
        std::cout << sprt_text(*settings.sprt, match_llr(report, merged.standings())) << "\n";
    if (stopped_by) std::cout << "stopped by SIG" << sigabbrev_np(stopped_by) << "\n";
    std::cout << final_report(report, merged.standings()) << std::flush;
    if (stopped_by) return 128 + stopped_by;
    if (settings.sprt) return decision(report, merged.standings());
    return merged.standings().failures() ? 1 : 0;
}

}  // namespace referee
