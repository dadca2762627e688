// The kinds of player: a program run once per move, the random and the
// perfect player, and a person at the terminal, each behind one interface
// that a game asks for the next move.
#pragma once

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "referee/rules/board.h"
#include "referee/types/move.h"
#include "referee/types/player.h"

namespace referee {

// `random`, `perfect`, `human`, or the path of a program; empty `problem` when usable.
Player player_named(const std::string &name, std::string *problem);

class Runner;
class SolverPool;

// Whoever makes one side's moves in a game.
class Mover {
public:
    virtual ~Mover() = default;
    // The move for the side to move in `position`; `budget`: the seconds a
    // move may take.
    virtual Move next_move(const Position &position, double budget) = 0;
};

// A program, run by the seat's runner in the seat's directory.
class ProgramMover : public Mover {
public:
    ProgramMover(Runner &runner, int program, int dir_fd, int stop_fd)
        : runner_(runner), program_(program), dir_fd_(dir_fd), stop_fd_(stop_fd) {}
    Move next_move(const Position &position, double budget) override;

private:
    Runner &runner_;
    int program_, dir_fd_, stop_fd_;
};

// Any free column; the game's generator fixes which.
class RandomMover : public Mover {
public:
    explicit RandomMover(std::mt19937 &generator) : generator_(generator) {}
    Move next_move(const Position &position, double budget) override;

private:
    std::mt19937 &generator_;
};

// Perfect play from the worker's solver process in `slot`.
class PerfectMover : public Mover {
public:
    PerfectMover(SolverPool &solvers, int slot, std::mt19937 &generator, int stop_fd)
        : solvers_(solvers), slot_(slot), generator_(generator), stop_fd_(stop_fd) {}
    Move next_move(const Position &position, double budget) override;

private:
    SolverPool &solvers_;
    int slot_;
    std::mt19937 &generator_;
    int stop_fd_;
};

// The person at the terminal. `before_asking` runs before the prompt (the
// game shows what it has to show), `show` prints text for the person.
class HumanMover : public Mover {
public:
    HumanMover(int stop_fd, std::function<void()> before_asking, std::function<void(const std::string &)> show)
        : stop_fd_(stop_fd), before_asking_(std::move(before_asking)), show_(std::move(show)) {}
    Move next_move(const Position &position, double budget) override;

private:
    int stop_fd_;
    std::function<void()> before_asking_;
    std::function<void(const std::string &)> show_;
};

// Runs program `program` of the runner once in its directory (`dir_fd`) on
// the position and checks its reply.
Move program_move(Runner &runner, int program, int dir_fd, const Cells &cells, Side side, double timeout, int stop_fd);

Move random_move(const Cells &cells, std::mt19937 &generator);

// What a line typed at the prompt by `side` asks for: a column to play, or
// a message to show before asking again (the hints, for "?" or "hint").
std::variant<int, std::string> interpret_human_line(const std::string &line, const Cells &cells, Side side);

// Whether a line typed at the prompt is quit (or q), blanks aside.
bool is_quit(const std::string &line);

// A line of standard input, read without blocking the stop of the match.
// Empty with `stopped` or `ended` set when there is none, or `error` when
// standard input cannot be read (with the system's reason).
std::string read_input_line(int stop_fd, bool &stopped, bool &ended, std::string &error);

// Asks the person at standard input until a playable column is typed.
// `show` prints text for the person.
template <typename Show>
Move human_move(const Cells &cells, Side side, int stop_fd, Show &&show) {
    Move move;
    for (;;) {
        show(std::string("your move as ") + piece_symbol(side) + ", column 1 to " + column_digit(COLUMNS - 1) +
             " (? for hints, q to quit): ");
        bool stopped = false, ended = false;
        const std::string line = read_input_line(stop_fd, stopped, ended, move.why);
        if (stopped) {
            move.end = MoveEnd::stopped;
            return move;
        }
        if (!move.why.empty()) {
            move.end = MoveEnd::referee_failure;
            return move;
        }
        if (ended) {
            show("\n");
            move.end = MoveEnd::input_ended;
            return move;
        }
        if (is_quit(line)) {
            move.end = MoveEnd::quit;
            return move;
        }
        const auto answer = interpret_human_line(line, cells, side);
        if (const int *column = std::get_if<int>(&answer)) {
            move.column = *column;
            return move;
        }
        show(std::get<std::string>(answer) + "\n");
    }
}

}  // namespace referee
