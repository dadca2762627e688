#include "bubblewrap.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "process.h"

namespace fs = std::filesystem;

namespace referee {
namespace {

bool below(const fs::path &path, const fs::path &dir) {
    const auto [end, rest] = std::mismatch(dir.begin(), dir.end(), path.begin(), path.end());
    return end == dir.end();
}

std::string find_in_path(const std::string &name) {
    const char *path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        std::string candidate = (fs::path(dir.empty() ? "." : dir) / name).string();
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

}  // namespace

std::vector<std::string> bwrap_command(const SandboxLayout &layout, const std::string &work_dir,
                                       const std::vector<std::string> &command) {
    std::vector<std::string> args = {layout.bwrap,
                                     // Read-only everywhere; the processes of the run in a PID
                                     // namespace, without network, IPC or the host name.
                                     "--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc", "--unshare-pid",
                                     "--unshare-net", "--unshare-ipc", "--unshare-uts", "--unshare-cgroup-try",
                                     // Gone with the referee; no terminal to push input into; no privilege.
                                     "--die-with-parent", "--new-session", "--cap-drop", "ALL",
                                     // A /tmp of its own, and the other players' directories out of sight.
                                     "--tmpfs", "/tmp"};
    // What the players need from below /tmp: the top directory there that
    // holds each program (a file right in /tmp alone).
    std::set<std::string> shown;
    for (const std::string &file : layout.visible_files) {
        const fs::path path(file);
        if (!below(path, "/tmp")) continue;
        auto part = path.begin();
        std::advance(part, 2);  // "/", "tmp"
        const fs::path top = fs::path("/tmp") / *part;
        std::error_code error;
        if (fs::exists(top, error)) shown.insert(top.string());
    }
    for (const std::string &path : shown) args.insert(args.end(), {"--ro-bind", path, path});
    // Then the referee's own scratch directories and files out of sight again.
    args.insert(args.end(), {"--tmpfs", layout.scratch_root});
    for (const std::string &file : layout.hidden_files) {
        const bool in_sight =
            !below(file, "/tmp") ||
            std::any_of(shown.begin(), shown.end(), [&](const std::string &dir) { return below(file, dir); });
        if (in_sight && !below(file, layout.scratch_root)) args.insert(args.end(), {"--ro-bind", "/dev/null", file});
    }
    args.insert(args.end(), {"--bind", work_dir, work_dir, "--chdir", work_dir, "--"});
    args.insert(args.end(), command.begin(), command.end());
    return args;
}

SandboxProbe probe_sandbox(const std::string &scratch_root) {
    SandboxProbe probe;
    probe.bwrap = find_in_path("bwrap");
    if (probe.bwrap.empty()) {
        probe.problem = "bwrap is not installed";
        return probe;
    }
    SandboxLayout layout;
    layout.bwrap = probe.bwrap;
    layout.scratch_root = scratch_root;
    ProcessSetup setup;
    setup.argv = bwrap_command(layout, scratch_root, {"/bin/sh", "-c", "exit 0"});
    setup.timeout = 10;
    const ProcessOutcome outcome = run_process(setup);
    if (!outcome.start_failure.empty()) {
        probe.problem = outcome.start_failure;
    } else if (outcome.shell_status() != 0) {
        probe.problem = outcome.err.substr(0, outcome.err.find('\n'));
        if (probe.problem.empty()) probe.problem = "exit status " + std::to_string(outcome.shell_status());
    }
    return probe;
}

}  // namespace referee
