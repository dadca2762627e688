// The sandbox of a player's runs, built on bubblewrap (bwrap) anew for each
// game: its own user namespace (an unprivileged uid, no capabilities, no
// new privileges), PID, network, IPC and UTS namespaces, a seccomp filter;
// a file system of the system's programs and libraries and the players'
// folders read-only, its scratch directory, a new /tmp, /dev/shm and
// minimal /dev, a read-only /proc; the players' environment. Its first
// process is the player's runner (runner_main.cpp), which the player can
// neither signal nor trace.
#pragma once

#include <string>
#include <vector>

#include "referee/process/bounds.h"

namespace referee {

// The uid and gid of a player in its sandbox.
inline constexpr int PLAYER_UID = 1000;

struct SandboxLayout {
    std::string bwrap;                      // the path of bwrap
    std::string scratch_root;               // the referee's scratch directories, hidden
    std::vector<std::string> hidden_files;  // the referee's files (records, book), hidden
    // Programs, the referee's own among them: each shown read-only with the
    // folder that holds it (its libraries and data may lie beside it).
    std::vector<std::string> visible_files;
    PlayerBounds bounds;
    bool limits_by_rlimit = false;  // no control groups: resource limits bound memory and processes
    int seccomp_fd = -1;            // the filter (seccomp_filter.h), read anew by each run
    // Worked out once by prepare_layout: what of /etc the player cannot read
    // outside either (a file or directory others may not read).
    std::vector<std::string> etc_hidden;
};

// Fills in what the layout needs once per match.
void prepare_layout(SandboxLayout &layout);

// The command line that runs `command` in the sandbox as its first process,
// working in `work_dir`, with the seccomp filter read from descriptor 4.
std::vector<std::string> bwrap_command(const SandboxLayout &layout, const std::string &work_dir,
                                       const std::vector<std::string> &command);

// The path of bwrap, and why it cannot run here (empty when it can), from
// a trial run of the sandbox.
struct SandboxProbe {
    std::string bwrap;
    std::string problem;
};
SandboxProbe probe_sandbox(const std::string &scratch_root);

}  // namespace referee
