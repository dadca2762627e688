// The referee's side of a player's runner: the process that makes each run
// of the player's programs, in a process group of its own, and ends
// whatever a run left behind. In the sandbox (bubblewrap.h) it is the
// sandbox's first process, in the seat's control group where there is one,
// and lives for one game: the next game has a new sandbox. Where bwrap
// cannot run, or with --no-sandbox, it lives as long as the worker that
// plays games with it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "referee/process/bounds.h"
#include "referee/process/bubblewrap.h"
#include "referee/process/process.h"

namespace referee {

struct RunnerSetup {
    std::string referee_program;        // this program, started as the runner
    std::vector<std::string> programs;  // the players' programs, by index
    std::string work_dir;               // where each run works; the player's scratch directory
    std::optional<SandboxLayout> sandbox;
    GroupRoots groups;       // where the seat's control group is made, when usable
    std::string group_name;  // its name there
};

class Runner {
public:
    explicit Runner(RunnerSetup setup) : setup_(std::move(setup)) {}
    ~Runner() { stop(); }
    Runner(const Runner &) = delete;
    Runner &operator=(const Runner &) = delete;

    // Runs program `program` once, like run_process: `start_failure` is
    // the referee's own failure (no more processes, say); `runner_lost`
    // that the run ended its runner (killed it, say), which is the player's.
    // `bound`: the run passed a bound of the player's ("memory limit of
    // 1024 MB", say), which names the failure of its reply.
    struct Outcome : ProcessOutcome {
        bool runner_lost = false;
        bool not_started = false;  // the player's bounds kept the run from starting
        std::string bound;
    };
    Outcome run(int program, double timeout, int stop_fd);
    // After a game: in the sandbox, the sandbox ends. Empty on success.
    std::string clean();

private:
    std::string start();
    void stop();
    bool running() const { return socket_ >= 0; }

    RunnerSetup setup_;
    SeatGroup group_;
    pid_t pid_ = -1;
    int socket_ = -1;
};

// Kills and reaps every child of the referee that is not a runner: processes
// of a run whose runner was killed, handed to the referee (a subreaper).
void end_orphans();
// A child of the referee's own that end_orphans leaves alone: a solver process.
void spare_from_end_orphans(pid_t pid);

// Runs the referee's program as a runner (see runner_protocol.h).
int runner_main(int argc, char **argv);

}  // namespace referee
