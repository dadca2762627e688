// The records file: read whole for a replay, and appended to one line per
// finished game. A line is written whole or not at all: a write that fails
// part-way is cut back, and a file that already ends in a torn line is
// refused rather than appended to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "referee/records/record.h"

namespace referee {

// All records of a file, in its order; nullopt (with the problem named, and
// the line) when the file cannot be read or a line is no record. Blank lines
// are skipped.
std::optional<std::vector<GameRecord>> read_records(const std::string &path, std::string *problem);

// A records file that every finished game is appended to at once, in one
// write, so that a crash or an interrupt loses nothing already written.
class RecordFile {
public:
    RecordFile() = default;
    // Opens (creates) the file for appending; empty on success, else the
    // problem: not a regular file, or its last line torn.
    std::string open(const std::string &path);
    ~RecordFile();
    RecordFile(const RecordFile &) = delete;
    RecordFile &operator=(const RecordFile &) = delete;

    // Empty on success (or when no file is open), else the problem; the file
    // is then as it was before.
    std::string append(const GameRecord &record);

private:
    int fd_ = -1;
    std::string path_;
};

// Where the last line of the open file begins when that line has no line
// end (a torn line), or nullopt when the file is empty or ends in one.
std::optional<std::int64_t> torn_line_offset(int fd);

}  // namespace referee
