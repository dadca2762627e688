// The sandbox of the players' runs, built on bubblewrap (bwrap): the file
// system read-only but for the player's own work directory and a private
// /tmp, the referee's scratch directories and files out of sight, no
// network, and a PID namespace of its own.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace referee {

struct SandboxLayout {
    std::string bwrap;                      // the path of bwrap
    std::string scratch_root;               // the referee's scratch directories, hidden
    std::vector<std::string> hidden_files;  // the referee's files (records, book), hidden
    // Programs, the referee's own and the libraries it loaded: read-only, and
    // below /tmp with the directory that holds them there (their libraries
    // and data may lie beside them).
    std::vector<std::string> visible_files;
};

// The command line that runs `command` in the sandbox, working in `work_dir`.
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
