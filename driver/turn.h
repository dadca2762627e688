// One turn of the program: bring the engine game up to the referee's board,
// play the reply, and keep the game in "mirtal.dat" for the next run.
#pragma once

#include <cstdint>

// The side the program plays, 1 or 2 (0 until decided or restored).
extern std::int32_t own_side;
extern std::int32_t opponent_side;

// Calls of budget_poll in this process; never reset, since a run has one search.
extern std::int32_t poll_count;

// Ends the process with status 255, printing nothing, when `ok` is 0.
void check_or_exit(int ok);

// 1 when "mirtal.dat" is a regular file that can be opened for reading.
int aux_file_exists();

// 1 when "mirtal.dat" was deleted.
int delete_aux_file();

// The search's poll callback: the 25th call and every later one stop the search.
void budget_poll();

// Plays one move; returns the exit status of a completed turn, 0. A failed
// file step ends the process with status 255.
int play_turn();
