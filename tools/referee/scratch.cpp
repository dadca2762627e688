#include "scratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace referee {
namespace {

constexpr const char *BOARD_FILE = "board.dat";

std::string system_error_text(const std::string &what) { return what + ": " + std::strerror(errno); }

// Why this board.dat cannot be used, or empty for a regular file of the
// referee's own. A second link or another owner means the file is also
// somewhere else: writing it would write there.
std::string not_our_file(const struct stat &status) {
    if (S_ISDIR(status.st_mode)) return "board.dat is a directory";
    if (S_ISFIFO(status.st_mode)) return "board.dat is a FIFO";
    if (!S_ISREG(status.st_mode)) return "board.dat is not a regular file";
    if (status.st_nlink != 1) return "board.dat has " + std::to_string(status.st_nlink) + " links";
    if (status.st_uid != geteuid()) return "board.dat belongs to user " + std::to_string(status.st_uid);
    return "";
}

// Errors that come from the machine rather than from what a player did.
bool resource_error(int error) {
    return error == ENOSPC || error == EDQUOT || error == EAGAIN || error == EFBIG || error == ENOMEM ||
           error == EMFILE || error == ENFILE;
}

// Opens board.dat, a regular file only: a link is refused (O_NOFOLLOW) and a
// FIFO opens at once (O_NONBLOCK), then fails the check of its type.
int open_board(int dir_fd, int flags, struct stat &status, std::string &failure) {
    const int fd = openat(dir_fd, BOARD_FILE, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == ELOOP) {
            failure = "board.dat is a symbolic link";
        } else if (errno == ENOENT) {
            failure = "board.dat is gone";
        } else if (errno == EISDIR) {
            failure = "board.dat is a directory";
        } else if (errno == ENXIO) {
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

// The names in the directory but "." and "..", and the first of them that
// is a directory (without following a link); false when it cannot be read.
bool list_directory(int dir_fd, std::vector<std::string> &names, std::string &subdir) {
    names.clear();
    subdir.clear();
    const int listing = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!dir) {
        if (listing >= 0) close(listing);
        return false;
    }
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        names.push_back(name);
        if (subdir.empty() && entry->d_type == DT_DIR) subdir = name;
        if (subdir.empty() && entry->d_type == DT_UNKNOWN) {
            struct stat status {};
            if (fstatat(dir_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode))
                subdir = name;
        }
    }
    closedir(dir);
    return true;
}

// Removes everything in the directory without following a link, whatever
// the depth of the tree and whatever permissions a player left in it: the
// walk holds one descriptor at a time, going down into the first
// subdirectory of each level and back up through "..", with only the
// names of the way down kept. Each directory is given back to its owner
// (mode 0700) before it is read. False (errno set) when something is left.
bool remove_contents(int top_fd) {
    int here = dup(top_fd);
    if (here < 0) return false;
    std::vector<std::string> way_down, names;
    std::string subdir;
    bool all = true;
    for (;;) {
        fchmod(here, 0700);
        if (!list_directory(here, names, subdir)) {
            all = false;
            subdir.clear();
            names.clear();
        }
        for (const std::string &name : names)
            if (name != subdir && unlinkat(here, name.c_str(), 0) != 0 && errno != ENOENT) {
                // A directory that readdir did not name as one, or a file that stays.
                if (unlinkat(here, name.c_str(), AT_REMOVEDIR) != 0) all = false;
            }
        if (!subdir.empty()) {
            const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
            int down = openat(here, subdir.c_str(), flags);
            // Unreadable for its permissions: given back first.
            if (down < 0 && errno == EACCES && fchmodat(here, subdir.c_str(), 0700, 0) == 0)
                down = openat(here, subdir.c_str(), flags);
            if (down >= 0) {
                close(here);
                here = down;
                way_down.push_back(subdir);
                continue;
            }
            all = false;
        }
        // This level holds nothing more that can go: up, removing it.
        if (way_down.empty()) break;
        const int up = openat(here, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(here);
        if (up < 0) return false;
        here = up;
        if (unlinkat(here, way_down.back().c_str(), AT_REMOVEDIR) != 0) {
            // Something in it stays: leave it rather than walk it again.
            close(here);
            return false;
        }
        way_down.pop_back();
    }
    close(here);
    return all;
}

}  // namespace

ScratchDir ScratchDir::make_temporary(const std::string &name) {
    const char *tmp = std::getenv("TMPDIR");
    std::string path = (fs::path(tmp && *tmp ? tmp : "/tmp") / (name + ".XXXXXX")).string();
    if (!mkdtemp(path.data()))
        throw fs::filesystem_error("cannot create a scratch directory", path,
                                   std::error_code(errno, std::generic_category()));
    ScratchDir dir;
    dir.path_ = path;
    dir.open_fd();
    return dir;
}

ScratchDir::ScratchDir(fs::path path) : path_(std::move(path)) {
    if (mkdir(path_.c_str(), 0700) != 0)
        throw fs::filesystem_error("cannot create a scratch directory", path_,
                                   std::error_code(errno, std::generic_category()));
    open_fd();
}

void ScratchDir::open_fd() {
    fd_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) {
        const std::error_code error(errno, std::generic_category());
        rmdir(path_.c_str());
        throw fs::filesystem_error("cannot open a scratch directory", path_, error);
    }
}

ScratchDir::ScratchDir(ScratchDir &&other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) {
    other.path_.clear();
    other.fd_ = -1;
}

ScratchDir::~ScratchDir() { remove(); }

bool ScratchDir::remove(std::string *problem) {
    if (path_.empty()) return true;
    const bool emptied = fd_ >= 0 && remove_contents(fd_);
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    const bool removed = emptied && rmdir(path_.c_str()) == 0;
    if (!removed && problem) *problem = "cannot remove " + path_.string() + ": " + std::strerror(errno);
    path_.clear();
    return removed;
}

bool ScratchDir::empty(std::string *problem) {
    if (fd_ < 0 || remove_contents(fd_)) return true;
    if (problem) *problem = "cannot empty " + path_.string() + ": " + std::strerror(errno);
    return false;
}

BoardWrite write_board(int dir_fd, const Cells &cells) {
    BoardWrite result;
    std::string &failure = result.failure;
    struct stat status {};
    errno = 0;
    const int fd = open_board(dir_fd, O_WRONLY | O_CREAT, status, failure);
    if (fd < 0) {
        result.referees_own = resource_error(errno);
        return result;
    }
    if (ftruncate(fd, 0) != 0) failure = system_error_text("board.dat cannot be emptied");
    std::size_t written = 0;
    while (failure.empty() && written < cells.size()) {
        const ssize_t n = pwrite(fd, cells.data() + written, cells.size() - written, static_cast<off_t>(written));
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = ENOSPC;
        if (n <= 0) failure = system_error_text("board.dat cannot be written");
        if (n > 0) written += static_cast<std::size_t>(n);
    }
    result.referees_own = !failure.empty() && resource_error(errno);
    close(fd);
    return result;
}

BoardRead read_board(int dir_fd) {
    BoardRead read;
    struct stat status {};
    const int fd = open_board(dir_fd, O_RDONLY, status, read.failure);
    if (fd < 0) return read;
    if (status.st_size != CELLS)
        read.failure = "board.dat is " + std::to_string(status.st_size) + " bytes long, not " + std::to_string(CELLS);
    std::size_t got = 0;
    while (read.failure.empty() && got < read.cells.size()) {
        const ssize_t n = pread(fd, read.cells.data() + got, read.cells.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) read.failure = system_error_text("board.dat cannot be read");
        if (n == 0) read.failure = "board.dat is " + std::to_string(got) + " bytes long, not " + std::to_string(CELLS);
        if (n > 0) got += static_cast<std::size_t>(n);
    }
    close(fd);
    return read;
}

}  // namespace referee
