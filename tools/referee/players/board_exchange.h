// The exchange of board.dat with a program that may have left anything in
// its place: a link, a directory, a FIFO, a device, a huge file.
#pragma once

#include <string>

#include "referee/rules/board.h"

namespace referee {

struct BoardWrite {
    std::string failure;        // empty when the 42 cells were written
    bool referees_own = false;  // the failure is the machine's (a full disk, say), not the player's
};

// Writes the position into board.dat in the directory: an existing regular
// file with one link, the referee's own, is rewritten in place, a missing
// one created.
BoardWrite write_board(int dir_fd, const Cells &cells);

struct BoardRead {
    Cells cells{};
    std::string failure;  // empty when the 42 cells were read
};

// Reads board.dat in the directory without following a link, without
// waiting on a FIFO, and reading no more than the 42 bytes of a regular file
// with one link, the referee's own.
BoardRead read_board(int dir_fd);

}  // namespace referee
