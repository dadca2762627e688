// The directories the players run in, made and removed whatever a player
// left in them.
#pragma once

#include <filesystem>
#include <string>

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

}  // namespace referee
