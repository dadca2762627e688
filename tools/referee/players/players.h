// The kinds of player: a program run once per move, the random and the
// perfect player, and a person at the terminal.
#pragma once

#include <random>
#include <string>
#include <variant>
#include <vector>

#include "referee/rules/board.h"
#include "referee/types/move.h"
#include "referee/types/player.h"

namespace referee {

// `random`, `perfect`, `human`, or the path of a program; empty `problem` when usable.
Player player_named(const std::string &name, std::string *problem);

class Runner;

// Runs program `program` of the runner once in its directory (`dir_fd`) on
// the position and checks its reply.
Move program_move(Runner &runner, int program, int dir_fd, const Cells &cells, int side, double timeout, int stop_fd);

Move random_move(const Cells &cells, std::mt19937 &generator);

// What a line typed at the prompt by `side` asks for: a column to play, or
// a message to show before asking again (the hints, for "?" or "hint").
std::variant<int, std::string> interpret_human_line(const std::string &line, const Cells &cells, int side);

// Whether a line typed at the prompt is quit (or q), blanks aside.
bool is_quit(const std::string &line);

// A line of standard input, read without blocking the stop of the match.
// Empty with `stopped` or `ended` set when there is none, or `error` when
// standard input cannot be read (with the system's reason).
std::string read_input_line(int stop_fd, bool &stopped, bool &ended, std::string &error);

// Asks the person at standard input until a playable column is typed.
// `show` prints text for the person.
template <typename Show>
Move human_move(const Cells &cells, int side, int stop_fd, Show &&show) {
    Move move;
    for (;;) {
        show(std::string("your move as ") + piece_symbol(side) + ", column 1 to " + column_digit(COLUMNS - 1) +
             " (? for hints, q to quit): ");
        const std::string line = read_input_line(stop_fd, move.stopped, move.end_of_input, move.referee_failure);
        if (move.stopped || !move.referee_failure.empty()) return move;
        if (move.end_of_input) {
            show("\n");
            return move;
        }
        if (is_quit(line)) {
            move.end_of_input = move.quit = true;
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
