// A player's move as the game sees it, whatever kind of player made it.
#pragma once

#include <string>

namespace referee {

// How asking for a move ended.
enum class MoveEnd {
    played,           // `column` holds the move
    failed,           // the reply failed a check (`why`): the mover forfeits
    timed_out,        // no reply in time (`why`): the mover forfeits
    stopped,          // the match is stopping: no move, and no one to blame
    referee_failure,  // the referee could not make the run (`why`: a full disk, no more processes):
                      // the match stops, and no one forfeits
    input_ended,      // the person's input ended
    quit,             // the person typed quit (or q), which ends the game as the end of input does
};

// A move, or why there is none.
struct Move {
    MoveEnd end = MoveEnd::played;
    int column = -1;
    std::string why;  // the failed check, or the referee's own failure
    double seconds = 0;
    std::string note;  // how the move was found, when worth telling (the perfect player's when not by a solve)

    bool forfeits() const { return end == MoveEnd::failed || end == MoveEnd::timed_out; }
};

}  // namespace referee
