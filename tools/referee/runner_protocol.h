// What the referee and a player's runner say to each other over their
// socket (SOCK_SEQPACKET: one message a request or reply).
#pragma once

#include <cstdint>

namespace referee {

// The argument that starts the referee's program as a runner:
//   referee RUNNER_ARGUMENT 0 WORK_DIR PROGRAM... (socket on descriptor 3)
inline constexpr const char *RUNNER_ARGUMENT = "--player-runner";
inline constexpr int RUNNER_SOCKET_FD = 3;

enum class RunnerRequestKind : std::uint8_t {
    run = 'R',    // run a program once; standard input, output and error come with it
    kill = 'K',   // end the run in progress now
    clean = 'C',  // a game is over
};

struct RunnerRequest {
    RunnerRequestKind kind;
    std::uint8_t program;  // for `run`: which of the runner's programs
};

struct RunnerReply {
    std::int32_t wait_status = 0;  // as waitpid gives it, when the program ran
    std::int32_t start_errno = 0;  // the program could not be started (fork failed)
    std::int64_t max_rss_kb = 0;   // the program's largest resident set
};

// The byte a runner sends once it is ready for requests.
inline constexpr char RUNNER_READY = 'r';

// The argument that starts the referee's program as the first process of a
// run's sandbox (sandbox_init.cpp):
//   referee SANDBOX_INIT_ARGUMENT CPU_SECONDS MEMORY_BYTES PROCESSES PROGRAM
// (0: no such limit), with its report written on descriptor 3.
inline constexpr const char *SANDBOX_INIT_ARGUMENT = "--player-sandbox";
inline constexpr int SANDBOX_REPORT_FD = 3;

// What the sandbox's first process reports once the program has ended.
struct SandboxReport {
    std::int32_t wait_status = 0;  // the program's, as waitpid gives it
    std::int32_t start_errno = 0;  // the program could not be started (fork failed)
    std::int64_t max_rss_kb = 0;
};

}  // namespace referee
