/*
 * Bounds the memory and process count of a seat's runs through control groups and reads back how
 * often the bounds were hit. The parent directories are worked out from /proc and tried with a
 * throwaway group before they are handed out. A seat then makes one directory beneath them for v2
 * or two for v1, writes the limits, and keeps cgroup.procs open so that children can join. The
 * list of directories made is the shared state: the counters, the wait and the removal all work
 * from it.
 */
#include "referee/process/bounds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "referee/process/process.h"
#include "referee/process/retry_fork.h"

namespace referee {
namespace {

// The mount point of a hierarchy: the cgroup2 one, or the v1 one with the controller.
std::string mount_point(const std::string &controller) {
    std::ifstream mounts("/proc/self/mountinfo");
    for (std::string line; std::getline(mounts, line);) {
        // ... MOUNT_POINT ... - TYPE SOURCE OPTIONS
        std::istringstream fields(line);
        // The fifth field is the mount point: "36 35 98:0 / /sys/fs/cgroup rw - cgroup2 ..."
        // leaves point at /sys/fs/cgroup.
        std::string field, point;
        for (int i = 0; i < 5 && fields >> field; ++i) point = field;
        // The optional fields before the dash vary in number, so the type is found by the
        // separator and not by counting.
        const std::size_t dash = line.find(" - ");
        if (dash == std::string::npos) continue;
        std::istringstream tail(line.substr(dash + 3));
        std::string type, source, options;
        tail >> type >> source >> options;
        if (controller.empty()
                ? type == "cgroup2"
                : type == "cgroup" && ("," + options + ",").find("," + controller + ",") != std::string::npos)
            return point;
    }
    return "";
}

// The referee's own group in the hierarchy of the controller (v1), or in v2's.
std::string own_group(const std::string &controller) {
    std::ifstream groups("/proc/self/cgroup");
    for (std::string line; std::getline(groups, line);) {
        // The v1 line "4:cpu,memory:/a" gives id "4", list "cpu,memory" and path "/a"; v2's line
        // is "0::/a", with an empty list.
        const std::size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string id = line.substr(0, first), list = line.substr(first + 1, second - first - 1);
        // Commas around both the list and the name make only whole names match: "cpu" is not found
        // in "cpuset,memory".
        const bool match = controller.empty() ? id == "0" && list.empty()
                                              : ("," + list + ",").find("," + controller + ",") != std::string::npos;
        if (match) return line.substr(second + 1);
    }
    return "";
}

// Without O_CREAT a control file the kernel does not offer counts as a failure. The text goes out
// in a single write, since the kernel takes each write as a complete value.
bool write_text(const std::string &path, const std::string &text) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written;
}

// The number after `key` in a file of "key value" lines; 0 when absent.
std::int64_t counted(const std::string &path, const std::string &key) {
    std::ifstream file(path);
    std::string name;
    std::int64_t value = 0;
    while (file >> name >> value)
        if (name == key) return value;
    return 0;
}

// For files that hold a lone number; 0 when the file cannot be opened or read.
std::int64_t number_in(const std::string &path) {
    std::ifstream file(path);
    std::int64_t value = 0;
    file >> value;
    return value;
}

}  // namespace

GroupRoots probe_groups(std::string *problem) {
    GroupRoots roots;
    const std::string unified = mount_point("");
    const std::string own_v2 = own_group("");
    // A v2 group's children get only the controllers listed here. An unreadable file leaves the
    // text empty, which leads to the v1 branch.
    std::ifstream controllers(unified + own_v2 + "/cgroup.subtree_control");
    std::string enabled((std::istreambuf_iterator<char>(controllers)), std::istreambuf_iterator<char>());
    enabled = " " + enabled;
    if (!unified.empty() && !own_v2.empty() && enabled.find(" memory") != std::string::npos &&
        enabled.find(" pids") != std::string::npos) {
        // A root group of "/" is dropped, so that the paths built on this have no double slash.
        roots.memory = roots.pids = unified + (own_v2 == "/" ? "" : own_v2);
        roots.v2 = true;
    } else {
        for (const char *controller : {"memory", "pids"}) {
            const std::string point = mount_point(controller), own = own_group(controller);
            if (point.empty() || own.empty()) {
                *problem = std::string("no ") + controller + " controller";
                // Fresh roots are returned, so a memory root already found does not leave with
                // pids missing.
                return {};
            }
            (std::string(controller) == "memory" ? roots.memory : roots.pids) = point + (own == "/" ? "" : own);
        }
    }
    // Finding the directories does not prove that they can be written to, so a whole group is
    // made, limits included. The pid in its name keeps referees running at once apart, and the
    // destructor removes it on return.
    SeatGroup trial;
    if (const std::string made = trial.make(roots, "referee-" + std::to_string(getpid()) + "-probe", PlayerBounds{});
        !made.empty()) {
        *problem = made;
        return {};
    }
    return roots;
}

std::string SeatGroup::make(const GroupRoots &roots, const std::string &name, const PlayerBounds &bounds) {
    v2_ = roots.v2;
    // With v2 there is one directory, so front() and back() below name the same one; with v1 they
    // are memory's and pids'.
    std::vector<std::string> parents = {roots.memory};
    if (!roots.v2) parents.push_back(roots.pids);
    for (const std::string &parent : parents) {
        std::string dir = parent;
        dir += "/";
        dir += name;
        if (mkdir(dir.c_str(), 0755) != 0) {
            // The message is built before remove(), whose own system calls may change errno.
            std::string problem = "cannot make the control group " + dir + ": ";
            problem += std::strerror(errno);
            remove();
            return problem;
        }
        // Noted only once made, so that remove() leaves alone a directory that was there before.
        dirs_.push_back(dir);
    }
    const std::string memory = std::to_string(bounds.memory_mb * 1024 * 1024);
    // A run's processes and threads, and bwrap and the sandbox's first process.
    const std::string processes = std::to_string(bounds.processes + 2);
    const std::string &memory_dir = dirs_.front(), &pids_dir = dirs_.back();
    bool set = false;
    if (v2_) {
        set = write_text(memory_dir + "/memory.max", memory) && write_text(pids_dir + "/pids.max", processes);
        // The result is ignored, as the file is missing where swap is not accounted for.
        write_text(memory_dir + "/memory.swap.max", "0");
    } else {
        set =
            write_text(memory_dir + "/memory.limit_in_bytes", memory) && write_text(pids_dir + "/pids.max", processes);
        // This bounds memory and swap together, and the kernel refuses a value below the memory
        // limit, so that limit has to be written first.
        write_text(memory_dir + "/memory.memsw.limit_in_bytes", memory);  // where swap is counted
    }
    for (const std::string &dir : dirs_) {
        const int fd = open((dir + "/cgroup.procs").c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) set = false;
        if (fd >= 0) procs_fds_.push_back(fd);
    }
    // All or nothing: after a failure the directories are gone and made() is false.
    if (!set) {
        std::string problem = "cannot set the bounds of the control group " + memory_dir + ": ";
        problem += std::strerror(errno);
        remove();
        return problem;
    }
    return "";
}

GroupEvents SeatGroup::events() const {
    GroupEvents events;
    // With no group made, all counts are zero.
    if (dirs_.empty()) return events;
    const std::string &memory_dir = dirs_.front(), &pids_dir = dirs_.back();
    if (v2_) {
        events.oom_kills = counted(memory_dir + "/memory.events", "oom_kill");
        events.memory_at_limit = counted(memory_dir + "/memory.events", "max");
    } else {
        events.oom_kills = counted(memory_dir + "/memory.oom_control", "oom_kill");
        events.memory_at_limit = number_in(memory_dir + "/memory.failcnt");
    }
    events.processes_at_limit = counted(pids_dir + "/pids.events", "max");
    return events;
}

// Looks up to 200 times, 5 ms apart. Running out of tries is not reported, and a list that cannot
// be opened counts as empty.
void SeatGroup::wait_empty() const {
    for (int tries = 0; tries < 200; ++tries) {
        bool empty = true;
        for (const std::string &dir : dirs_) {
            std::ifstream procs(dir + "/cgroup.procs");
            pid_t pid;
            if (procs >> pid) empty = false;
        }
        if (empty) return;
        pause_ms(5);
    }
}

// A group's control files vanish with it, so rmdir is enough, but it fails with EBUSY while a
// process remains; other errors are not retried. Both lists end up empty, which makes a second
// call harmless.
void SeatGroup::remove() {
    for (const int fd : procs_fds_) close(fd);
    procs_fds_.clear();
    // The last processes of a run may still be on their way out for a moment.
    for (const std::string &dir : dirs_)
        for (int tries = 0; rmdir(dir.c_str()) != 0 && errno == EBUSY && tries < 200; ++tries) pause_ms(5);
    dirs_.clear();
}

SeatGroup::~SeatGroup() { remove(); }

}  // namespace referee
