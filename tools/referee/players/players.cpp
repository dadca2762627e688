/*
 * Gets a move from each kind of player and turns what goes wrong into a move end with a reason. A
 * program's move is a round trip: the board is written, the program run, and the board read back
 * and checked only if the run gave no complaint. Names become players beforehand, with a trial
 * exec for programs. A person's lines come through a buffer that outlives the call, and a stop
 * descriptor is watched beside the input, so a waiting prompt can be interrupted.
 */
#include "referee/players/players.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <utility>
#include <vector>

#include "referee/exact/perfect.h"
#include "referee/players/board_exchange.h"
#include "referee/players/hints.h"
#include "referee/process/process.h"
#include "referee/process/runner.h"
#include "referee/process/scratch.h"
#include "referee/types/text.h"

namespace referee {
namespace {

// The first line of a program's output, cut short and with control
// characters escaped, fit to be shown and recorded.
std::string first_line(const std::string &text) {
    std::string line = text.substr(0, text.find('\n'));
    const bool cut = line.size() > 120;
    // Cut before escaping, so that no escape sequence is split; the escaped text may therefore be
    // longer than 120 characters.
    if (cut) line.resize(120);
    return cut ? escaped(line) + "..." : escaped(line);
}

// Why the program cannot be executed, in the system's words, or empty when
// it can. The program is started traced, so that a successful exec stops it
// before its first instruction, and is then killed: nothing of it runs.
std::string exec_problem(const std::string &program) {
    int report[2];
    // The pipe carries the child's errno if exec fails. Close-on-exec makes a successful exec
    // close the child's end, which the parent sees as end of file. If the pipe or the fork fails,
    // no problem is reported.
    if (pipe2(report, O_CLOEXEC) != 0) return "";
    char *const argv[] = {const_cast<char *>(program.c_str()), nullptr};
    const pid_t pid = fork();
    if (pid < 0) {
        close(report[0]);
        close(report[1]);
        return "";
    }
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        for (int fd : {0, 1, 2}) dup2(null, fd);
        // Without tracing (not allowed here) the check cannot be made safely.
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(0);
        execv(program.c_str(), argv);
        // Saved at once, before write can change errno.
        const int error = errno;
        [[maybe_unused]] const ssize_t ignored = write(report[1], &error, sizeof error);
        _exit(127);
    }
    // The parent's own copy of the writing end must go first, or the read below would wait forever
    // after a successful exec.
    close(report[1]);
    int error = 0;
    const bool failed = read(report[0], &error, sizeof error) == sizeof error;
    close(report[0]);
    // The child has not been waited for yet, so its pid cannot belong to another process, even if
    // it has already exited.
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
    return failed ? std::strerror(error) : "";
}

}  // namespace

// The three built-in names win over files of the same name; a program called random has to be
// given as ./random. `problem` is written only on failure, so the caller passes it in empty.
Player player_named(const std::string &name, std::string *problem) {
    Player player;
    player.name = name;
    if (name == "random") {
        player.kind = PlayerKind::random;
    } else if (name == "perfect") {
        player.kind = PlayerKind::perfect;
    } else if (name == "human") {
        player.kind = PlayerKind::human;
    } else {
        std::error_code error;
        // Made absolute so that a relative name still means the same file when the program runs in
        // another directory.
        player.program = std::filesystem::absolute(name, error).string();
        // Always with the system's reason.
        if (error) {
            *problem = "cannot run " + name + ": " + error.message();
        } else if (access(player.program.c_str(), X_OK) != 0) {
            *problem = "cannot run " + name + ": " + std::strerror(errno);
        } else if (std::filesystem::is_directory(player.program, error)) {
            *problem = "cannot run " + name + ": " + std::strerror(EISDIR);
        } else if (const std::string reason = exec_problem(player.program); !reason.empty()) {
            *problem = "cannot run " + name + ": " + reason;
        }
    }
    return player;
}

Move program_move(Runner &runner, int program, int dir_fd, const Cells &cells, Side side, double timeout, int stop_fd) {
    Move move;
    // Returns a copy of the move as filled in so far, so the seconds, and the column of a refused
    // reply, stay in the result.
    const auto ends = [&move](MoveEnd end, std::string why) {
        move.end = end;
        move.why = std::move(why);
        return move;
    };
    const BoardWrite board = write_board(dir_fd, cells);
    if (!board.failure.empty())
        return ends(board.referees_own ? MoveEnd::referee_failure : MoveEnd::failed, board.failure);

    const Runner::Outcome run = runner.run(program, timeout, stop_fd);
    move.seconds = run.seconds;
    // A stop of the match comes before every other outcome, so an interrupted run is not held
    // against the player.
    if (run.stopped) return ends(MoveEnd::stopped, "");
    if (!run.start_failure.empty()) return ends(MoveEnd::referee_failure, run.start_failure);
    std::ostringstream why;
    // Only the first cause that applies is named: a run killed at its time limit is reported as a
    // timeout, not by its signal.
    if (run.not_started) {
        why << "the run could not start";
    } else if (run.runner_lost) {
        why << "the run ended the runner that started it";
    } else if (run.timed_out) {
        why << "no reply within " << timeout << " s, killed";
    } else if (run.signal) {
        why << "killed by signal " << run.signal;
    } else if (run.exit_status != 0) {
        why << "exit status " << run.exit_status;
    }
    // Output alone is a failure, even with exit status 0. After another cause it is appended: exit
    // status 1 and "oops" on stderr give "exit status 1; printed on stderr: oops".
    if (run.out_bytes) why << (why.tellp() > 0 ? "; " : "") << "printed on stdout: " << first_line(run.out);
    if (run.err_bytes) why << (why.tellp() > 0 ? "; " : "") << "printed on stderr: " << first_line(run.err);
    std::string failure = why.str();
    // A bound the run passed names the failure first.
    if (!failure.empty() && !run.bound.empty()) failure = run.bound + " passed; " + failure;
    // Follows the order of the causes above: a timeout counts as one only if the run started and
    // its runner survived.
    const bool timed_out = run.timed_out && !run.not_started && !run.runner_lost;
    if (!failure.empty()) return ends(timed_out ? MoveEnd::timed_out : MoveEnd::failed, failure);

    const BoardRead reply = read_board(dir_fd);
    if (!reply.failure.empty()) return ends(MoveEnd::failed, reply.failure);
    const ReplyCheck check = check_reply(cells, reply.cells, side);
    // Stored before the failure is looked at, so a refused reply still shows the column found.
    move.column = check.column;
    if (!check.failure.empty()) return ends(MoveEnd::failed, check.failure);
    return move;
}

Move random_move(const Cells &cells, std::mt19937 &generator) {
    std::vector<int> free_columns;
    for (int c = 0; c < COLUMNS; ++c)
        if (landing_row(cells, c) >= 0) free_columns.push_back(c);
    Move move;
    // The position must have a free column, as the remainder is taken by their number. With 7
    // free, a draw of 17 gives 17 % 7 = 3, the fourth free column. An equal generator state and
    // board give an equal choice.
    move.column = free_columns[generator() % free_columns.size()];
    return move;
}

std::variant<int, std::string> interpret_human_line(const std::string &line, const Cells &cells, Side side) {
    std::istringstream in(line);
    std::string word, rest;
    in >> word >> rest;
    if ((word == "?" || word == "hint") && rest.empty()) return hint_text(cells, side);
    // Takes exactly one character: "10", "3 x" and an empty line are all refused.
    if (word.size() != 1 || !rest.empty() || word[0] < '1' || word[0] > column_digit(COLUMNS - 1))
        return std::string("no such column");
    // The person counts from 1 and the cells from 0: "3" is column 2.
    const int column = word[0] - '1';
    if (landing_row(cells, column) < 0) return std::string("column ") + word + " is full";
    return column;
}

bool is_quit(const std::string &line) {
    std::istringstream in(line);
    std::string word, rest;
    in >> word >> rest;
    return (word == "q" || word == "quit") && rest.empty();
}

// The flags and `error` are set but never cleared, so the caller passes them in clear. They alone
// tell a missing line from an empty one that was typed.
std::string read_input_line(int stop_fd, bool &stopped, bool &ended, std::string &error) {
    // Bytes read past the end of a line wait here for the next call. A match
    // with a human plays one game at a time, so only one thread reads here.
    static std::string pending;
    for (;;) {
        // The buffer is searched before polling, as one read may bring several lines and the later
        // ones would otherwise wait for new input.
        const std::size_t end = pending.find('\n');
        if (end != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return line;
        }
        // Without a stop descriptor (a negative one) only standard input is polled. After an
        // interrupted poll both revents are still 0, so the loop starts over.
        pollfd entries[2] = {{0, POLLIN, 0}, {stop_fd, POLLIN, 0}};
        if (poll(entries, stop_fd >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) {
            error = std::string("cannot read standard input: ") + std::strerror(errno);
            return "";
        }
        // Looked at before the input, so a stop wins when both are ready.
        if (stop_fd >= 0 && entries[1].revents) {
            stopped = true;
            return "";
        }
        // Tests for any event, not just POLLIN, so a hang-up also goes on to read, which then
        // reports the end.
        if (!entries[0].revents) continue;
        char buffer[256];
        const ssize_t n = read(0, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::string("cannot read standard input: ") + std::strerror(errno);
            return "";
        }
        if (n == 0) {
            // A last line without its newline still counts.
            if (pending.empty()) {
                ended = true;
                return "";
            }
            // Empties the buffer as it returns the rest: "4" without a newline is handed out once,
            // and the next call that finds the input at its end sets `ended`.
            return std::exchange(pending, std::string());
        }
        pending.append(buffer, static_cast<std::size_t>(n));
    }
}

Move ProgramMover::next_move(const Position &position, double budget) {
    return program_move(runner_, program_, dir_fd_, position.cells, position.side_to_move, budget, stop_fd_);
}

Move RandomMover::next_move(const Position &position, double) { return random_move(position.cells, generator_); }

Move PerfectMover::next_move(const Position &position, double budget) {
    std::string note;
    Move move =
        perfect_move(solvers_, slot_, position.cells, position.side_to_move, budget, generator_, stop_fd_, &note);
    move.note = std::move(note);
    return move;
}

// The budget is unused: a person may think without limit. `before_asking_` runs once a move, while
// a refused line only repeats the prompt inside human_move.
Move HumanMover::next_move(const Position &position, double) {
    before_asking_();
    return human_move(position.cells, position.side_to_move, stop_fd_, show_);
}

}  // namespace referee
