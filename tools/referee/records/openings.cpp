/*
 * Reads openings from text and accepts only those that can be played out on a board. A file is
 * taken whole or not at all: the first bad line ends the reading, and its number and reason go to
 * the caller.
 */
#include "referee/records/openings.h"

#include <cerrno>
#include <cstring>
#include <sstream>

#include "referee/process/process.h"
#include "referee/rules/board.h"

namespace referee {

// Two tests in turn: the text must parse as moves, then the moves must lead to a position.
// Whichever fails first fills `problem`.
std::optional<std::vector<int>> parse_opening(const std::string &text, std::string *problem) {
    std::optional<std::vector<int>> moves = parse_moves(text, problem);
    if (!moves || !position_after(*moves, problem)) return std::nullopt;
    return moves;
}

std::optional<std::vector<std::vector<int>>> read_openings(const std::string &path, std::string *problem) {
    const std::optional<std::string> text = read_file(path);
    if (!text) {
        *problem = read_problem(path);
        return std::nullopt;
    }
    std::vector<std::vector<int>> openings;
    std::istringstream lines(*text);
    int line_number = 0;
    for (std::string line; std::getline(lines, line);) {
        // Counted before blank lines and comments are skipped, so the number matches what an
        // editor shows.
        ++line_number;
        // Trimming '\r' lets files with Windows line ends through: "  44\r" gives first 2 and last
        // 3, hence the two characters "44".
        const std::size_t first = line.find_first_not_of(" \t\r"), last = line.find_last_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        std::string why;
        const auto opening = parse_opening(line.substr(first, last - first + 1), &why);
        if (!opening) {
            *problem = path;
            *problem += " line " + std::to_string(line_number) + ": " + why;
            return std::nullopt;
        }
        openings.push_back(*opening);
    }
    if (openings.empty()) *problem = path + " holds no opening";
    if (openings.empty()) return std::nullopt;
    return openings;
}

}  // namespace referee
