// A match: running its games N at a time until they are done, a sequential
// test decides, a signal stops the match, or the referee itself cannot go on.
#pragma once

#include <signal.h>

#include <optional>
#include <string>
#include <vector>

#include "referee/match/settings.h"

namespace referee {

// Plays the match and prints its report. Expects SIGINT, SIGTERM and SIGHUP
// to be blocked in every thread (they are taken from a signalfd), and
// returns the exit status: 0, 1 when a reply failed, 2 when the match could
// not go on, 128 + the signal that stopped it.
int run_match(const MatchSettings &settings);

// SIGINT, SIGTERM and SIGHUP: the signals that stop a match or a merge.
sigset_t stop_signals();

}  // namespace referee
