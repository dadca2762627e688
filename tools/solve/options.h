// The command line of zel-solve.
#pragma once

#include <string>

namespace solve {

struct Options {
    int width = 7, height = 6, num = 4;
    bool columns = false;  // every column's value, not the position's
    int memory = 64;       // megabytes of the solver's table
    bool time = false;     // microseconds and nodes after each value
    bool weak = false;     // the outcome alone: 1, 0 or -1
    int threads = 1;       // the solver's threads
    std::string book;      // an opening book to load, or empty
};

// Exits with a message and status 2 on a bad command line.
Options parse_options(int argc, char **argv);

}  // namespace solve
