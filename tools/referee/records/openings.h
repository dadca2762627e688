// Openings: move strings to start games from, one a line in a file.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace referee {

// Checks one opening: every move lands and the game is still open after them.
std::optional<std::vector<int>> parse_opening(const std::string &text, std::string *problem);

// The openings of a file: one move string a line; blank lines and lines
// starting with '#' are skipped. nullopt, with the file and line named in
// `problem`, when the file cannot be read, a line is no opening, or there is none.
std::optional<std::vector<std::vector<int>>> read_openings(const std::string &path, std::string *problem);

}  // namespace referee
