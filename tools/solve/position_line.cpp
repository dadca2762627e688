/*
 * Turns a line of text into column numbers from 0, then plays them into the engine to learn
 * whether they form a position still open. Reading checks only the text and the width; full
 * columns and finished games show up in the playing. Both report a problem as text, empty when
 * there is none, and stop at the first one.
 */
#include "position_line.h"

#include <zel.h>

#include <cctype>

namespace solve {
namespace {

std::string off_board(const std::string &column, int width) {
    return "column " + column + " is off the board (1 to " + std::to_string(width) + ")";
}

}  // namespace

Moves read_moves(const std::string &line, int width) {
    Moves moves;
    if (width <= 9) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            // std::isdigit is undefined for a negative char, hence the cast.
            if (!std::isdigit(static_cast<unsigned char>(c))) {
                moves.problem = "'" + std::string(1, c) + "' at character " + std::to_string(i + 1) + " is not a move";
                return moves;
            }
            if (c == '0' || c - '0' > width) {
                moves.problem = off_board(std::string(1, c), width);
                return moves;
            }
            moves.columns.push_back(c - '1');
        }
        return moves;
    }
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < line.size() && line[end] != ' ') ++end;
        const std::string word = line.substr(i, end - i);
        // The length limit keeps std::stoi below from overflowing; a longer word is reported as no
        // move.
        bool digits = word.size() <= 3;
        for (char c : word) digits = digits && std::isdigit(static_cast<unsigned char>(c));
        if (!digits) {
            moves.problem = "'" + word + "' is not a move";
            return moves;
        }
        const int column = std::stoi(word);
        if (column < 1 || column > width) {
            moves.problem = off_board(word, width);
            return moves;
        }
        moves.columns.push_back(column - 1);
        i = end;
    }
    return moves;
}

// On success the game is left running for the caller to solve and then finish with
// zel_finish_game; every problem finishes it here.
std::string play_moves(const std::vector<int> &columns, int width, int height, int num) {
    zel_start_game(width, height, num);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string move = "move " + std::to_string(i + 1) + " (column " + std::to_string(columns[i] + 1) + ")";
        std::string problem;
        // Tested before the move is played, so the message names the first move too many.
        if (zel_has_won(0) || zel_has_won(1))
            problem = move + " comes after a line was completed";
        else if (!zel_play_move(static_cast<int>(i % 2), columns[i], nullptr))
            problem = move + " is into a full column";
        if (!problem.empty()) {
            zel_finish_game();
            return problem;
        }
    }
    // The loop looks only ahead of a move, so a line completed by the last one is found here.
    if (zel_has_won(0) || zel_has_won(1)) {
        zel_finish_game();
        return "the last move completes a line: the game is over";
    }
    return "";
}

}  // namespace solve
