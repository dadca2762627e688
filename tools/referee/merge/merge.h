// The records of a match's shards read back into one scoreboard: files read
// as they grow, each record checked against the match's schedule, and a game
// recorded more than once (a shard run again) counted once.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "referee/match/settings.h"
#include "referee/scoreboard/standings.h"

namespace referee {

// A line of a record file and where it is, as "FILE line N".
struct SourceLine {
    std::string text, where;
};

// A record file read a piece at a time while a shard appends to it.
class GrowingFile {
public:
    explicit GrowingFile(std::string path) : path_(std::move(path)) {}
    const std::string &path() const { return path_; }

    // Adds the lines completed since the last call. With `to_end` the rest
    // counts as a line even without its line end (the file is complete);
    // otherwise it waits for the writer. A file that is not there yet has no
    // lines when `may_be_missing`. Empty on success, else the problem.
    std::string read_lines(std::vector<SourceLine> &lines, bool to_end, bool may_be_missing);

private:
    std::string path_;
    off_t offset_ = 0;
    std::string partial_;  // the start of a line whose end is not written yet
    int line_number_ = 0;
};

// The record files of the sources: a file as given; in a directory, its
// *.jsonl files in the order of their names.
std::vector<std::string> record_files(const std::vector<std::string> &sources, std::string *problem);

// The scoreboard of the whole match over the shards' records.
class MergedMatch {
public:
    // `settings` (the whole match, unsharded) must outlive this.
    explicit MergedMatch(const MatchSettings &settings);

    // Counts a record line, once per game. Empty when counted or seen
    // before; otherwise why the line is refused, with where it is.
    std::string add(const SourceLine &line);

    const Standings &standings() const { return standings_; }
    bool complete() const { return standings_.games() == settings_.schedule.size(); }
    // Empty without repeated games; else one line naming them.
    std::string duplicates_note() const;

private:
    const MatchSettings &settings_;
    Standings standings_;
    std::vector<bool> counted_;  // by game number - 1
    std::vector<int> duplicates_;
};

}  // namespace referee
