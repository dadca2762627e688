// The directories the players run in, and the exchange of board.dat with a
// player that may have left anything in its place: a link, a directory, a
// FIFO, a device, a huge file.
#pragma once

#include <filesystem>
#include <string>

#include "board.h"

namespace referee {

// A directory made for a run of the referee or a game, removed with
// everything in it (links in it are removed, never followed).
class ScratchDir {
public:
    // A new directory "<name>.XXXXXX" in $TMPDIR (or /tmp); throws
    // std::filesystem::filesystem_error when it cannot be made.
    static ScratchDir make_temporary(const std::string &name);
    // A new directory at `path`; throws when it cannot be made.
    explicit ScratchDir(std::filesystem::path path);
    ScratchDir(ScratchDir &&other) noexcept;
    ScratchDir &operator=(ScratchDir &&) = delete;
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    ~ScratchDir();

    const std::filesystem::path &path() const { return path_; }
    // The directory itself, open, whatever is later renamed or linked over its path.
    int fd() const { return fd_; }
    // Removes it now; false (with the reason) when something was left.
    // Permissions that a player took away are given back first.
    bool remove(std::string *problem = nullptr);
    // Removes everything in it, the same way; the directory stays.
    bool empty(std::string *problem = nullptr);

private:
    ScratchDir() = default;
    void open_fd();
    std::filesystem::path path_;
    int fd_ = -1;
};

struct BoardWrite {
    std::string failure;        // empty when the 42 cells were written
    bool referees_own = false;  // the failure is the machine's (a full disk, say), not the player's
};

// Writes the position into board.dat in the directory: an existing regular
// file with one link, the referee's own, is rewritten in place, a missing
// one created.
BoardWrite write_board(int dir_fd, const Cells &cells);

struct BoardRead {
    Cells cells{};
    std::string failure;  // empty when the 42 cells were read
};

// Reads board.dat in the directory without following a link, without
// waiting on a FIFO, and reading no more than the 42 bytes of a regular file
// with one link, the referee's own.
BoardRead read_board(int dir_fd);

}  // namespace referee
