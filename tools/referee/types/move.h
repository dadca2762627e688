// A player's move as the game sees it, whatever kind of player made it.
#pragma once

#include <string>

namespace referee {

// A move, or why there is none.
struct Move {
    int column = -1;
    std::string failure;          // the check the reply failed; empty when the move was made
    bool timed_out = false;       // the failure is the timeout
    bool stopped = false;         // the match is stopping: no move, and no one to blame
    std::string referee_failure;  // the referee could not make the run (a full disk, no more
                                  // processes): the match stops, and no one forfeits
    bool end_of_input = false;    // the person's input ended
    bool quit = false;            // the person typed quit (or q), which ends the game as end of input does
    double seconds = 0;
    std::string note;  // how the move was found, when worth telling (the perfect player's when not by a solve)
};

}  // namespace referee
