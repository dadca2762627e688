/*
 * Rebuilds one scoreboard from the record lines that separate shards wrote. Sources are expanded
 * into paths, each file hands over its lines with their place, and each line is checked against
 * the schedule before it counts. A file's offset, unfinished tail and line number live on between
 * reads, so one object has to serve a file for the whole merge. Problems come back as text, and an
 * empty text means success.
 */
#include "referee/merge/merge.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "referee/match/shard.h"
#include "referee/records/record.h"
#include "referee/rules/board.h"

namespace fs = std::filesystem;

namespace referee {

std::string GrowingFile::read_lines(std::vector<SourceLine> &lines, bool to_end, bool may_be_missing) {
    // Non-blocking, so that a FIFO in its place cannot hang the merge; it is refused below.
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT && may_be_missing) return "";
        return "cannot read " + path_ + ": " + std::strerror(errno);
    }
    struct stat info {};
    std::string problem;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        problem = path_ + " is not a regular file";
    } else if (info.st_size < offset_) {
        // Text already handed over cannot be taken back, so a file now shorter than the offset is
        // refused.
        problem = path_ + " shrank while it was read";
    } else {
        char buffer[1 << 16];
        for (;;) {
            // Reading at an explicit offset lets every call reopen the file and carry on where the
            // last one stopped.
            const ssize_t got = pread(fd, buffer, sizeof buffer, offset_);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) problem = "cannot read " + path_ + ": " + std::strerror(errno);
            // Zero is the present end of the file; a negative count has already set the problem.
            if (got <= 0) break;
            offset_ += got;
            partial_.append(buffer, static_cast<std::size_t>(got));
        }
    }
    close(fd);
    std::size_t start = 0;
    for (std::size_t end; (end = partial_.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back({partial_.substr(start, end - start), path_ + " line " + std::to_string(++line_number_)});
    // What is left has no line end yet and is completed by the next read.
    partial_.erase(0, start);
    if (to_end && !partial_.empty())
        lines.push_back({std::exchange(partial_, {}), path_ + " line " + std::to_string(++line_number_)});
    return problem;
}

std::vector<std::string> record_files(const std::vector<std::string> &sources, std::string *problem) {
    std::vector<std::string> files;
    for (const std::string &source : sources) {
        std::error_code error;
        // A path that does not exist is no directory either, so it is passed on as a file and
        // read_lines decides whether it may be missing.
        if (!fs::is_directory(source, error)) {
            files.push_back(source);
            continue;
        }
        std::vector<std::string> inside;
        for (const fs::directory_entry &entry : fs::directory_iterator(source, error))
            if (entry.path().extension() == ".jsonl") inside.push_back(entry.path().string());
        if (error) {
            *problem = "cannot read the directory " + source + ": " + error.message();
            return {};
        }
        // Directory order is unspecified. Sorting fixes which copy of a repeated game is read
        // first, and that copy is the one that counts.
        std::sort(inside.begin(), inside.end());
        files.insert(files.end(), inside.begin(), inside.end());
    }
    return files;
}

MergedMatch::MergedMatch(const MatchSettings &settings)
    : settings_(settings),
      standings_(timed_players(settings.players), settings.pairings),
      counted_(static_cast<std::size_t>(settings.schedule.size())) {}

// Blank lines are passed over. The checks run from the cheapest claim to the whole record, and
// nothing is stored until all of them have passed, so a refused line leaves the scoreboard as it
// was.
std::string MergedMatch::add(const SourceLine &line) {
    if (line.text.find_first_not_of(" \t\r") == std::string::npos) return "";
    std::string why;
    const std::optional<GameRecord> record = parse_record_line(line.text, &why);
    if (!record) return line.where + ": not a game record (" + why + ")";
    const std::string game = "game " + std::to_string(record->game);
    // The schedule numbers the games from 1, in order.
    if (record->game < 1 || record->game > settings_.schedule.size())
        return line.where + ": " + game + " is not in this match of " + std::to_string(settings_.schedule.size()) +
               " games";
    // The range check above has to come first: game() needs an index below size(), and the players
    // are looked up from its result.
    const GameSetup setup = settings_.schedule.game(record->game - 1);
    const std::string &x = settings_.players[static_cast<std::size_t>(setup.x)].name;
    const std::string &o = settings_.players[static_cast<std::size_t>(setup.o)].name;
    if (record->x != x || record->o != o || record->opening != moves_text(setup.opening))
        return line.where + ": " + game + " is not this match's (X " + x + ", O " + o + ", opening \"" +
               moves_text(setup.opening) + "\")";
    // A record that names no shard skips this test. One that does must carry a game which that
    // shard would be dealt with this match's number of pairings.
    if (!record->shard.empty()) {
        const std::optional<Shard> shard = parse_shard(record->shard, &why);
        if (!shard || !in_shard(*shard, record->game, static_cast<int>(settings_.pairings.size())))
            return line.where + ": " + game + " is not one of shard " + record->shard + "'s games in this match";
    }
    // This comes before the test for repeats, so a faulty second copy of a game is refused rather
    // than passed over as a duplicate.
    if (const std::string problem = check_record(*record); !problem.empty())
        return line.where + ": " + game + ": " + problem;
    // vector<bool> packs its flags into bits, so this is a proxy object; assigning to it below
    // sets the flag in counted_.
    std::vector<bool>::reference counted = counted_[static_cast<std::size_t>(record->game - 1)];
    if (counted) {
        duplicates_.push_back(record->game);
        return "";
    }
    counted = true;
    standings_.add(setup, *record);
    return "";
}

// Works on a copy, as duplicates_ holds one entry per repeat in reading order. Entries 7, 3, 7 are
// reported as 2 games, 3 and 7.
std::string MergedMatch::duplicates_note() const {
    if (duplicates_.empty()) return "";
    std::vector<int> games = duplicates_;
    std::sort(games.begin(), games.end());
    // unique drops only neighbouring equals, which is why the sort comes first.
    games.erase(std::unique(games.begin(), games.end()), games.end());
    std::string note = std::to_string(games.size()) + (games.size() == 1 ? " game" : " games") +
                       " recorded more than once, counted once as first read:";
    constexpr std::size_t SHOWN = 10;
    for (std::size_t i = 0; i < std::min(games.size(), SHOWN); ++i) note += " " + std::to_string(games[i]);
    if (games.size() > SHOWN) note += " ...";
    return note;
}

}  // namespace referee
