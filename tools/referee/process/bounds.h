// The bounds of a player's runs in the sandbox: memory (its files in /tmp
// and /dev/shm included), processes and CPU time. Memory and processes are
// bounded through a control group for each seat, made beneath the referee's
// own group where the machine lets it (cgroup v2, or the memory and pids
// hierarchies of v1); elsewhere through resource limits of each process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace referee {

struct PlayerBounds {
    long memory_mb = 1024;    // a run's memory, its processes' and its files' in /tmp and /dev/shm
    int processes = 64;       // processes and threads of a run at once
    double cpu_seconds = 30;  // CPU time of each process of a run
};

// Where the seats' groups are made: the referee's own group in each
// hierarchy (the same directory twice for v2). Empty when there are none.
struct GroupRoots {
    std::string memory, pids;
    bool v2 = false;
    bool usable() const { return !memory.empty() && !pids.empty(); }
};

// Tries making a group beneath the referee's own; `problem` says why not.
GroupRoots probe_groups(std::string *problem);

// What the kernel counted in a seat's group: the times a bound was hit.
struct GroupEvents {
    std::int64_t oom_kills = 0, memory_at_limit = 0, processes_at_limit = 0;
};

// A seat's group, with the bounds set; removed with the seat.
class SeatGroup {
public:
    SeatGroup() = default;
    ~SeatGroup();
    SeatGroup(const SeatGroup &) = delete;
    SeatGroup &operator=(const SeatGroup &) = delete;

    // Makes the group as `name`; empty on success.
    std::string make(const GroupRoots &roots, const std::string &name, const PlayerBounds &bounds);
    bool made() const { return !dirs_.empty(); }
    // The groups' cgroup.procs files, open for writing: a process that
    // writes "0" into each joins the group (async-signal-safe, for a child).
    const std::vector<int> &procs_fds() const { return procs_fds_; }
    GroupEvents events() const;
    // Waits (a second at most) until no process is left in the group.
    void wait_empty() const;

private:
    void remove();
    std::vector<std::string> dirs_;  // memory's, then pids' (one for v2)
    std::vector<int> procs_fds_;
    bool v2_ = false;
};

}  // namespace referee
