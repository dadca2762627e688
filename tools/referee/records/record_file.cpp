/*
 * Reads a records file whole into memory and keeps one open for appending. Reading splits the text
 * at line ends and hands each non-blank line to parse_record_line, and the first bad line ends it
 * with no records. For appending, open has to come first: it checks the file type and, through
 * torn_line_offset, the end of the file, and keeps the descriptor only when both pass. append then
 * relies on the file ending at a line boundary.
 */
#include "referee/records/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "referee/process/process.h"

namespace referee {

std::optional<std::vector<GameRecord>> read_records(const std::string &path, std::string *problem) {
    const std::optional<std::string> text = read_file(path);
    if (!text) {
        *problem = read_problem(path);
        return std::nullopt;
    }
    std::vector<GameRecord> records;
    std::size_t start = 0;
    // Advances for blank lines too, so the number in a problem matches what an editor shows.
    for (int line_number = 1; start < text->size(); ++line_number) {
        std::size_t end = text->find('\n', start);
        // A last line without a line end is still parsed; start then passes the size and the loop
        // ends.
        if (end == std::string::npos) end = text->size();
        const std::string line = text->substr(start, end - start);
        start = end + 1;
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::string why;
        const std::optional<GameRecord> record = parse_record_line(line, &why);
        if (!record) {
            *problem = path;
            *problem += " line " + std::to_string(line_number) + ": not a game record (" + why + ")";
            return std::nullopt;
        }
        records.push_back(*record);
    }
    return records;
}

// Searches backwards in blocks of 64 KiB, so only the tail of a long file is read. For the five
// bytes "ab\ncd" the line end is at offset 2 and the result is 3.
std::optional<std::int64_t> torn_line_offset(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || status.st_size == 0) return std::nullopt;
    char buffer[65536];
    for (off_t end = status.st_size; end > 0;) {
        const off_t start = end > static_cast<off_t>(sizeof buffer) ? end - static_cast<off_t>(sizeof buffer) : 0;
        const ssize_t n = pread(fd, buffer, static_cast<std::size_t>(end - start), start);
        if (n <= 0) return std::nullopt;
        for (ssize_t i = n; i > 0; --i) {
            if (buffer[i - 1] != '\n') continue;
            const off_t line_start = start + i;
            if (line_start == status.st_size) return std::nullopt;
            return line_start;
        }
        end = start;
    }
    // No line end anywhere: the whole file is one torn line, which begins at byte 0.
    return 0;
}

std::string RecordFile::open(const std::string &path) {
    path_ = path;
    // Read too, for the check of its last line. O_NONBLOCK: a FIFO opens at
    // once, and is then refused.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    // Opening a socket, for one, fails with ENXIO, so it gets the same message as other special
    // files.
    if (fd_ < 0 && errno == ENXIO) return path + " is not a regular file";
    if (fd_ < 0) return "cannot open " + path + ": " + std::strerror(errno);
    struct stat status {};
    std::string problem;
    if (fstat(fd_, &status) != 0) {
        problem = "cannot examine " + path + ": " + std::strerror(errno);
    } else if (!S_ISREG(status.st_mode)) {
        problem = path + " is not a regular file";
    } else if (const auto torn = torn_line_offset(fd_)) {
        problem = path + " ends in a torn line at byte " + std::to_string(*torn) +
                  ": it is not appended to (cut it off or move the file away)";
    }
    if (problem.empty()) return "";
    close(fd_);
    fd_ = -1;
    return problem;
}

RecordFile::~RecordFile() {
    if (fd_ >= 0) close(fd_);
}

std::string RecordFile::append(const GameRecord &record) {
    if (fd_ < 0) return "";
    const std::string line = record_line(record) + "\n";
    ssize_t written = write(fd_, line.data(), line.size());
    if (written == static_cast<ssize_t>(line.size())) return "";
    // A short write (a full disk, a file-size limit): the rest fails with
    // the reason, and what did reach the file is cut off again.
    int error = errno;
    if (written >= 0) {
        // A short write sets no errno; trying the rest either completes the line or brings out the
        // reason.
        const ssize_t rest = write(fd_, line.data() + written, line.size() - static_cast<std::size_t>(written));
        if (rest == static_cast<ssize_t>(line.size()) - written) return "";
        error = rest < 0 ? errno : ENOSPC;
        if (rest > 0) written += rest;
        // With O_APPEND the offset after a write is the end of what was just written, so end -
        // written is where this line began.
        const off_t end = lseek(fd_, 0, SEEK_CUR);
        if (written > 0 && end >= written && ftruncate(fd_, end - written) != 0)
            return "cannot write to " + path_ + ": " + std::strerror(error) +
                   ", and its torn last line cannot be cut off: " + std::strerror(errno);
    }
    return "cannot write to " + path_ + ": " + std::strerror(error);
}

}  // namespace referee
