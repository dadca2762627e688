// What the referee and a player's runner say to each other over their
// socket (SOCK_SEQPACKET: one message a request or reply).
#pragma once

#include <cstdint>

namespace referee {

// The argument that starts the referee's program as a runner:
//   referee RUNNER_ARGUMENT SANDBOXED CPU_SECONDS MEMORY_BYTES PROCESSES WORK_DIR PROGRAM...
// (socket on descriptor 3; SANDBOXED 1 or 0; a bound of 0: none). In the
// sandbox it is the sandbox's first process, with the seccomp filter's
// descriptor on 4 until it closes it.
inline constexpr const char *RUNNER_ARGUMENT = "--player-runner";
inline constexpr int RUNNER_SOCKET_FD = 3;

enum class RunnerRequestKind : std::uint8_t {
    run = 'R',    // run a program once; standard input, output and error come with it
    kill = 'K',   // end the run in progress now
    clean = 'C',  // a game is over (without the sandbox; in it the sandbox ends)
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

}  // namespace referee
