// `--merge`: the report of a match over its shards' records, at once or,
// following the files as the shards append to them, as soon as the
// sequential test decides.
#pragma once

#include <string>
#include <vector>

#include "referee/match/settings.h"

namespace referee {

// Exit statuses of a merge with a sequential test; without one it ends as
// a match does (0, or 1 when a reply failed).
constexpr int MERGE_H1 = 0, MERGE_H0 = 3, MERGE_UNDECIDED = 4;

// Reads the records of `sources` (files, directories of *.jsonl files) and
// prints the report of `settings`' whole match on them. With `follow` it
// reads on as they grow, printing the totals, until the sequential test
// decides, every game is in, or SIGINT, SIGTERM or SIGHUP comes (128 + it).
// 2 when a line is no record of this match or a file cannot be read.
int run_merge(const MatchSettings &settings, const std::vector<std::string> &sources, bool follow);

}  // namespace referee
