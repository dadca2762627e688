// Joining a game in progress from the referee's board alone, for a run that
// finds no saved game: the board holds every move so far.
#pragma once

#include "board_file.h"

// Plays the board's pieces into the current game, which must be a new 7 x 6
// one: column by column from column 0, each from its bottom cell up, each
// piece for its own side. Returns the side the program plays, 1 when both
// sides have as many pieces and 2 otherwise; or 0, playing nothing, when the
// board is no position of a game: a code other than 0, 1 and 2, a piece above
// an empty cell, or other counts than as many pieces of side 1 as of side 2,
// or one more.
int join_game(const unsigned char cells[BOARD_CELLS]);
