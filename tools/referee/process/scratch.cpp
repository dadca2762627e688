#include "referee/process/scratch.h"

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

}  // namespace referee
