/*
 * Runs solver processes and carries questions to them over socket pairs. The parent's side sends a
 * request and then waits on both the solver's socket and the match's stop descriptor; the child's
 * side loops over receiving, solving and replying until its socket closes. Replies carry no tag
 * that ties them to a request, so a slot can have only one question open at a time, and one whose
 * question was stopped must not be asked again.
 */
#include "solver_pool.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "engine_solve.h"
#include "referee/process/runner.h"
#include "zel.h"

namespace referee {
namespace {

// One message a request or a reply (SOCK_SEQPACKET).
constexpr char BEST_COLUMNS = 'B', POSITION_VALUE = 'P';

// Sent as raw bytes, which works because both ends are forks of one program and share its layout.
// The members must stay plain data: a pointer or a string would mean nothing in the other process.
struct Request {
    char kind;
    Side side;
    std::array<unsigned char, CELLS> cells;
    std::int64_t budget_ms;
};

struct Reply {
    SolveAnswer::Kind kind;
    std::int32_t level;
    std::int32_t outcome;
    std::array<std::int32_t, COLUMNS> values;
};

Reply answer(const Request &request) {
    const Cells &cells = request.cells;
    const Side side = request.side;
    const std::chrono::milliseconds budget(request.budget_ms);
    // This starting value is also the reply for a solve that ran out of time.
    Reply reply{SolveAnswer::Kind::none, 0, 0, {}};
    const auto start = std::chrono::steady_clock::now();
    const auto spent = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    };
    if (request.kind == POSITION_VALUE) {
        // Who wins first, in one window around 0: a draw's value is then
        // known, and a win's solve finds the outcome's bounds in the table.
        const auto outcome = solve_outcome(cells, side, budget);
        if (!outcome) return reply;
        // A draw's value is 0, so a drawn outcome needs no second solve.
        std::optional<int> value = 0;
        if (*outcome != 0)
            value = solve_position(cells, side, std::max(budget - spent(), std::chrono::milliseconds(0)));
        if (value) {
            reply.kind = SolveAnswer::Kind::exact;
            reply.values[0] = *value;
        }
        return reply;
    }
    const exact_play::BestValues best = best_values(cells, side, budget);
    switch (best.found) {
        case exact_play::Found::solved:
            reply.kind = SolveAnswer::Kind::exact;
            break;
        case exact_play::Found::outcome_kept:
            reply.kind = SolveAnswer::Kind::kept;
            break;
        case exact_play::Found::searched:
            reply.kind = SolveAnswer::Kind::searched;
            break;
    }
    reply.level = best.level;
    reply.outcome = best.outcome;
    std::copy(best.values.begin(), best.values.end(), reply.values.begin());
    return reply;
}

[[noreturn]] void serve(int socket) {
    // Set once, ahead of the loop, so that the solver's table carries over from one request to the
    // next.
    zel_set_solver_memory(SOLVER_PROCESS_MEGABYTES);
    for (;;) {
        Request request{};
        ssize_t n;
        // A signal that interrupts the wait must not be taken for a closed socket, which would end
        // the process.
        while ((n = recv(socket, &request, sizeof request, 0)) < 0 && errno == EINTR) {}
        // The referee closed its end (or is gone): nothing more to do.
        if (n != sizeof request) _exit(0);
        const Reply reply = answer(request);
        // MSG_NOSIGNAL turns a vanished reader into an error return instead of a SIGPIPE.
        if (send(socket, &reply, sizeof reply, MSG_NOSIGNAL) != sizeof reply) _exit(0);
    }
}

}  // namespace

std::string SolverPool::start(int count) {
    for (int i = 0; i < count; ++i) {
        int pair[2];
        // SOCK_SEQPACKET keeps message bounds, so one recv gets one whole request or reply.
        // SOCK_CLOEXEC closes both ends in any program started later by exec.
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
            return std::string("cannot make a socket for a solver: ") + std::strerror(errno);
        // Read before the fork, so that the child can tell whether its parent is still the same
        // one.
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid < 0) {
            close(pair[0]);
            close(pair[1]);
            return std::string("cannot start a solver process: ") + std::strerror(errno);
        }
        if (pid == 0) {
            // Ends with the referee, even one killed outright.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // If the parent died before prctl took effect, no death signal will come; the changed
            // parent pid shows it.
            if (getppid() != parent) _exit(0);
            close(pair[0]);
            // The child inherits the parent's ends of the earlier solvers' sockets. Held open
            // here, they would keep those solvers from seeing the referee close its end.
            for (const Slot &slot : slots_) close(slot.socket);
            serve(pair[1]);
        }
        // With the parent's copy of the child's end closed, the death of the child shows as a
        // hang-up in `ask`. It also keeps the next child from inheriting it.
        close(pair[1]);
        spare_from_end_orphans(pid);
        // Stored as soon as it runs, so if a later start fails the destructor still ends this one.
        slots_.push_back({pid, pair[0]});
    }
    return "";
}

SolverPool::~SolverPool() {
    for (const Slot &slot : slots_) {
        close(slot.socket);
        // A solver in the middle of a solve would notice the closed socket only afterwards, so it
        // is killed; waitpid then reaps it so that no zombie stays behind.
        kill(slot.pid, SIGKILL);
        while (waitpid(slot.pid, nullptr, 0) < 0 && errno == EINTR) {}
    }
}

SolveAnswer SolverPool::best_columns(int slot, const Cells &cells, Side side, std::chrono::milliseconds budget,
                                     int stop_fd) {
    return ask(slot, BEST_COLUMNS, cells, side, budget, stop_fd);
}

SolveAnswer SolverPool::position_value(int slot, const Cells &cells, Side side, std::chrono::milliseconds budget,
                                       int stop_fd) {
    return ask(slot, POSITION_VALUE, cells, side, budget, stop_fd);
}

SolveAnswer SolverPool::ask(int slot, char kind, const Cells &cells, Side side, std::chrono::milliseconds budget,
                            int stop_fd) {
    SolveAnswer answer;
    // `at` throws for a slot that was never started.
    const int socket = slots_.at(static_cast<std::size_t>(slot)).socket;
    const Request request{kind, side, cells, budget.count()};
    if (send(socket, &request, sizeof request, MSG_NOSIGNAL) != sizeof request) {
        answer.failure = "the solver process is gone";
        return answer;
    }
    pollfd entries[2] = {{socket, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    for (;;) {
        // No timeout here: the solver keeps to the budget itself. After an interrupted poll both
        // `revents` are still 0, so the loop just waits again.
        if (poll(entries, stop_fd >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) {
            answer.failure = std::string("cannot wait for the solver: ") + std::strerror(errno);
            return answer;
        }
        // The solve goes on in its process, which the pool ends with the match.
        if (stop_fd >= 0 && entries[1].revents) {
            answer.stopped = true;
            return answer;
        }
        // A hang-up sets `revents` too, so a dead solver ends the wait and the short read below
        // reports it.
        if (entries[0].revents) break;
    }
    Reply reply{};
    ssize_t n;
    while ((n = recv(socket, &reply, sizeof reply, 0)) < 0 && errno == EINTR) {}
    if (n != sizeof reply) {
        answer.failure = "the solver process is gone";
        return answer;
    }
    answer.kind = reply.kind;
    answer.level = reply.level;
    answer.outcome = reply.outcome;
    std::copy(reply.values.begin(), reply.values.end(), answer.values.begin());
    return answer;
}

}  // namespace referee
