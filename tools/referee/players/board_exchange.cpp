/*
 * Passes a position to a player's program through board.dat and takes the answer back from the
 * same file. Both directions share one opening step, which examines the file through its
 * descriptor, so the checks hold for the very file that is then written or read. Failures travel
 * as text, empty meaning success. Writing also uses errno to tell the machine's failures from the
 * player's, so errno has to survive until it is judged.
 */
#include "referee/players/board_exchange.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "referee/process/resource_error.h"

namespace referee {
namespace {

constexpr const char *BOARD_FILE = "board.dat";

// Reads errno, so it has to run before another system call can change it.
std::string system_error_text(const std::string &what) { return what + ": " + std::strerror(errno); }

// Why this board.dat cannot be used, or empty for a regular file of the
// referee's own. A second link or another owner means the file is also
// somewhere else: writing it would write there.
std::string not_our_file(const struct stat &status) {
    if (S_ISDIR(status.st_mode)) return "board.dat is a directory";
    if (S_ISFIFO(status.st_mode)) return "board.dat is a FIFO";
    if (!S_ISREG(status.st_mode)) return "board.dat is not a regular file";
    // A count of 0 is refused too: the file was removed after it was opened.
    if (status.st_nlink != 1) return "board.dat has " + std::to_string(status.st_nlink) + " links";
    if (status.st_uid != geteuid()) return "board.dat belongs to user " + std::to_string(status.st_uid);
    return "";
}

// Opens board.dat, a regular file only: a link is refused (O_NOFOLLOW) and a
// FIFO opens at once (O_NONBLOCK), then fails the check of its type.
int open_board(int dir_fd, int flags, struct stat &status, std::string &failure) {
    // The mode 0644 matters only when the flags hold O_CREAT and the file is missing.
    const int fd = openat(dir_fd, BOARD_FILE, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == ELOOP) {
            failure = "board.dat is a symbolic link";
        } else if (errno == ENOENT) {
            failure = "board.dat is gone";
        } else if (errno == EISDIR) {
            failure = "board.dat is a directory";
        } else if (errno == ENXIO) {
            // Opening a FIFO for writing without blocking ends here when nobody has it open for
            // reading.
            failure = "board.dat is not a regular file";
        } else {
            failure = system_error_text("board.dat cannot be opened");
        }
        return -1;
    }
    if (fstat(fd, &status) != 0) {
        failure = system_error_text("board.dat cannot be examined");
    } else {
        failure = not_our_file(status);
    }
    if (failure.empty()) return fd;
    close(fd);
    return -1;
}

}  // namespace

BoardWrite write_board(int dir_fd, const Cells &cells) {
    BoardWrite result;
    std::string &failure = result.failure;
    struct stat status {};
    // A refusal by not_our_file sets no errno; clearing it first keeps a stale value from passing
    // for a failure of the machine.
    errno = 0;
    const int fd = open_board(dir_fd, O_WRONLY | O_CREAT, status, failure);
    if (fd < 0) {
        result.referees_own = resource_error(errno);
        return result;
    }
    // Emptied only after the checks, not by O_TRUNC in the open, so a refused file keeps its
    // contents.
    if (ftruncate(fd, 0) != 0) failure = system_error_text("board.dat cannot be emptied");
    std::size_t written = 0;
    while (failure.empty() && written < cells.size()) {
        const ssize_t n = pwrite(fd, cells.data() + written, cells.size() - written, static_cast<off_t>(written));
        if (n < 0 && errno == EINTR) continue;
        // A write of nothing sets no errno; counting it as a full disk ends the loop and gives the
        // failure a reason.
        if (n == 0) errno = ENOSPC;
        if (n <= 0) failure = system_error_text("board.dat cannot be written");
        if (n > 0) written += static_cast<std::size_t>(n);
    }
    // Judged before close, which may change errno.
    result.referees_own = !failure.empty() && resource_error(errno);
    close(fd);
    return result;
}

BoardRead read_board(int dir_fd) {
    BoardRead read;
    struct stat status {};
    const int fd = open_board(dir_fd, O_RDONLY, status, read.failure);
    if (fd < 0) return read;
    // A wrong size is refused before any read, however large the file is.
    if (status.st_size != CELLS)
        read.failure = "board.dat is " + std::to_string(status.st_size) + " bytes long, not " + std::to_string(CELLS);
    std::size_t got = 0;
    while (read.failure.empty() && got < read.cells.size()) {
        const ssize_t n = pread(fd, read.cells.data() + got, read.cells.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) read.failure = system_error_text("board.dat cannot be read");
        // Reached when the file shrank after its size was taken.
        if (n == 0) read.failure = "board.dat is " + std::to_string(got) + " bytes long, not " + std::to_string(CELLS);
        if (n > 0) got += static_cast<std::size_t>(n);
    }
    close(fd);
    return read;
}

}  // namespace referee
