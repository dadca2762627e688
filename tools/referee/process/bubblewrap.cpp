/*
 * Builds the bwrap command line for a player's program and tries out whether bwrap can run on this
 * machine. bwrap carries out its mount options in the order given, so a later one covers an
 * earlier one, and the command depends on that: system directories, covers over parts of /etc,
 * fresh /tmp and /dev, program folders, covers over the referee's files, and last the working
 * directory. The /etc covers come from the layout, which has to be prepared before the first
 * command is built. Building a command starts nothing; only the probe runs a process.
 */
#include "referee/process/bubblewrap.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "referee/process/process.h"

namespace fs = std::filesystem;

namespace referee {
namespace {

// True for dir itself and what lies under it. Whole components are compared, so "/usr/lib" is
// below "/usr" but "/usrlocal" is not. Links and ".." are not resolved, and dir must not end in a
// slash, which would add an empty component.
bool below(const fs::path &path, const fs::path &dir) {
    const auto [end, rest] = std::mismatch(dir.begin(), dir.end(), path.begin(), path.end());
    return end == dir.end();
}

std::string find_in_path(const std::string &name) {
    const char *path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty entry, as in "/bin::/usr/bin", stands for the current directory, as in a shell.
        std::string candidate = (fs::path(dir.empty() ? "." : dir) / name).string();
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// The system's programs, libraries and interpreters.
constexpr const char *SYSTEM_DIRS[] = {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/etc"};

// The folder shown for a program: the one that holds it, but the file
// alone where that folder is the root or a shared /tmp.
std::string shown_for(const std::string &program) {
    // "/opt/bot/run" gives "/opt/bot", while "/tmp/run" gives "/tmp/run" itself.
    const fs::path folder = fs::path(program).parent_path();
    if (folder == "/" || folder == "/tmp" || folder == "/var/tmp") return program;
    return folder.string();
}

}  // namespace

void prepare_layout(SandboxLayout &layout) {
    // What others cannot read in /etc (shadow, private keys), kept out even
    // where the player's uid outside is the owner's.
    std::error_code error;
    auto entry = fs::recursive_directory_iterator("/etc", fs::directory_options::skip_permission_denied, error);
    for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        struct stat status {};
        // lstat judges a link itself, and the type check below then passes over it; a target
        // within /etc is visited under its own name.
        if (lstat(entry->path().c_str(), &status) != 0) continue;
        const bool directory = S_ISDIR(status.st_mode);
        if (!directory && !S_ISREG(status.st_mode)) continue;
        // A directory must be both listable and searchable by others. Thus a file of mode 0640 or
        // a directory of 0750 is hidden, and a file of 0644 stays.
        const mode_t needed = directory ? (S_IROTH | S_IXOTH) : S_IROTH;
        if ((status.st_mode & needed) == needed) continue;
        layout.etc_hidden.push_back(entry->path().string());
        // The whole directory gets covered, and its entries would no longer exist as places to
        // mount on.
        if (directory) entry.disable_recursion_pending();
    }
}

std::vector<std::string> bwrap_command(const SandboxLayout &layout, const std::string &work_dir,
                                       const std::vector<std::string> &command) {
    // In bytes: 1024 MB becomes 1073741824. It caps /dev/shm and /tmp separately.
    const std::string memory = std::to_string(layout.bounds.memory_mb * 1024 * 1024);
    std::vector<std::string> args = {layout.bwrap,
                                     // Namespaces of its own, as an unprivileged user; the first process
                                     // is the referee's, and everything in the sandbox ends with it.
                                     "--unshare-user", "--uid", std::to_string(PLAYER_UID), "--gid",
                                     std::to_string(PLAYER_UID), "--unshare-pid", "--unshare-net", "--unshare-ipc",
                                     "--unshare-uts", "--unshare-cgroup-try", "--as-pid-1", "--die-with-parent",
                                     "--new-session", "--cap-drop", "ALL",
                                     // The environment: nothing of the referee's.
                                     "--clearenv", "--setenv", "PATH", "/usr/local/bin:/usr/bin:/bin", "--setenv",
                                     "HOME", work_dir, "--setenv", "TMPDIR", "/tmp", "--setenv", "LANG", "C.UTF-8"};
    // The directories bound so far, used below to skip folders already visible and to find what
    // needs a cover.
    std::vector<std::string> shown;
    for (const char *dir : SYSTEM_DIRS) {
        std::error_code error;
        // The status of the link itself, since /bin is often a link into /usr; such a link is made
        // again in the sandbox instead of being bound.
        const fs::file_status status = fs::symlink_status(dir, error);
        if (error || !fs::exists(status)) continue;
        if (fs::is_symlink(status)) {
            args.insert(args.end(), {"--symlink", fs::read_symlink(dir, error).string(), dir});
        } else {
            args.insert(args.end(), {"--ro-bind", dir, dir});
            shown.emplace_back(dir);
        }
    }
    for (const std::string &path : layout.etc_hidden) {
        std::error_code error;
        // An empty tmpfs can cover only a directory; a file is covered by /dev/null, which reads
        // as empty.
        if (fs::is_directory(fs::symlink_status(path, error))) {
            args.insert(args.end(), {"--tmpfs", path});
        } else {
            args.insert(args.end(), {"--ro-bind", "/dev/null", path});
        }
    }
    // --size and --perms hold only for the next mount, hence the repetition. /dev/shm has to
    // follow --dev, which sets up a new /dev, and /tmp has to precede the program folders, or it
    // would cover those that lie in it.
    args.insert(args.end(), {"--proc", "/proc", "--remount-ro", "/proc", "--dev", "/dev", "--size", memory, "--perms",
                             "1777", "--tmpfs", "/dev/shm", "--size", memory, "--perms", "1777", "--tmpfs", "/tmp"});
    // The programs' folders, but for what the system's directories show already.
    std::set<std::string> folders;
    // The set drops duplicates and sorts a parent before its subfolders, so "/opt" is bound first
    // and "/opt/bot" is then found to be inside it.
    for (const std::string &file : layout.visible_files) folders.insert(shown_for(file));
    for (const std::string &folder : folders) {
        const bool inside =
            std::any_of(shown.begin(), shown.end(), [&](const std::string &dir) { return below(folder, dir); });
        // bwrap would refuse to start over a folder that does not exist.
        if (inside || !fs::exists(folder)) continue;
        args.insert(args.end(), {"--ro-bind", folder, folder});
        shown.push_back(folder);
    }
    // Then the referee's own scratch directories and files out of sight again.
    const auto in_sight = [&](const std::string &path) {
        return std::any_of(shown.begin(), shown.end(), [&](const std::string &dir) { return below(path, dir); });
    };
    // A cover is needed only where a bound directory would show the path. Files under the scratch
    // root vanish with it, so the loop below leaves them out.
    if (in_sight(layout.scratch_root)) args.insert(args.end(), {"--tmpfs", layout.scratch_root});
    for (const std::string &file : layout.hidden_files)
        if (in_sight(file) && !below(file, layout.scratch_root))
            args.insert(args.end(), {"--ro-bind", "/dev/null", file});
    // Bound after the covers, because a working directory under the scratch root would otherwise
    // be hidden too. The "--" keeps bwrap from reading the command's arguments as its own options.
    args.insert(args.end(), {"--bind", work_dir, work_dir, "--chdir", work_dir, "--seccomp", "4", "--"});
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
    ProcessSetup setup;
    // A reduced sandbox around a shell that exits at once: the whole file system read-only, with
    // the main namespaces and mounts. The scratch root is bound after /tmp, so that it stays
    // visible if it lies there.
    setup.argv = {probe.bwrap,
                  "--unshare-user",
                  "--uid",
                  std::to_string(PLAYER_UID),
                  "--unshare-pid",
                  "--unshare-net",
                  "--unshare-ipc",
                  "--ro-bind",
                  "/",
                  "/",
                  "--proc",
                  "/proc",
                  "--remount-ro",
                  "/proc",
                  "--dev",
                  "/dev",
                  "--tmpfs",
                  "/tmp",
                  "--bind",
                  scratch_root,
                  scratch_root,
                  "--",
                  "/bin/sh",
                  "-c",
                  "exit 0"};
    // A bwrap that hangs does not hold up the referee for good.
    setup.timeout = 10;
    const ProcessOutcome outcome = run_process(setup);
    if (!outcome.start_failure.empty()) {
        probe.problem = outcome.start_failure;
    } else if (outcome.shell_status() != 0) {
        // Only the first line of the error output is kept; without a newline, find gives npos and
        // substr takes it all. If that line is empty, the exit status is reported, so a failed
        // trial never looks like success.
        probe.problem = outcome.err.substr(0, outcome.err.find('\n'));
        if (probe.problem.empty()) probe.problem = "exit status " + std::to_string(outcome.shell_status());
    }
    return probe;
}

}  // namespace referee
