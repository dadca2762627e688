// The value of every column for the player to move: the search of each root
// move with a full window, so that each value is exact rather than a bound;
// and what a value of the search or of the solver means to a person.
#include "zel_internal.h"

namespace zel {
namespace {

int value_of_column(int player, int column, int level) {
    push_position();
    int value;
    if (place_piece(player, column) < 0)
        value = ZEL_COLUMN_FULL;
    else if (current->winner == player)
        value = ZEL_WIN_VALUE - 1;  // completed at ply 1
    else if (stop_requested)
        value = ZEL_COLUMN_NOT_KNOWN;
    else {
        value = search_value(player, level, -ZEL_WIN_VALUE, ZEL_WIN_VALUE);
        // A stop during the search cuts its lines short: the value is not exact.
        if (stop_requested) value = ZEL_COLUMN_NOT_KNOWN;
    }
    pop_position();
    return value;
}

}  // namespace
}  // namespace zel

using namespace zel;

int zel_value_columns(int player, int level, int *values) {
    stop_requested = false;
    ZEL_ASSERT(game_in_progress);
    ZEL_ASSERT(!move_in_progress);
    // The condition as written is the assertion message.
    // clang-format off
    ZEL_ASSERT(level>=1 && level<=ZEL_MAX_LEVEL);
    // clang-format on

    move_in_progress = true;
    // One deadline for the whole analysis, not one per column: a callback that
    // counts its calls as a time budget then sees every interval that passes.
    start_poll_clock();
    // The most promising columns first, as the search tries them, so that a
    // stop leaves the likeliest moves valued.
    for (int i = 0; i < width; ++i) {
        const int column = column_order[i];
        values[column] = value_of_column(player & 1, column, level);
    }
    move_in_progress = false;
    return stop_requested ? 0 : 1;
}

int zel_read_value(int value, int *amount) {
    int kind, count;
    if (value == ZEL_COLUMN_FULL || value == ZEL_COLUMN_NOT_KNOWN) {
        kind = value == ZEL_COLUMN_FULL ? ZEL_READ_FULL : ZEL_READ_NOT_KNOWN;
        count = 0;
    } else if (value >= FIRST_FORCED_VALUE && value < ZEL_WIN_VALUE) {
        kind = ZEL_READ_WIN;
        count = (ZEL_WIN_VALUE - value + 1) / 2;  // ply 2n - 1 is the player's n-th move
    } else if (value <= -FIRST_FORCED_VALUE && value > -ZEL_WIN_VALUE) {
        kind = ZEL_READ_LOSS;
        count = (ZEL_WIN_VALUE + value + 1) / 2;  // ply 2n is the opponent's n-th move
    } else {
        kind = ZEL_READ_SCORE;
        count = value;
    }
    if (amount) *amount = count;
    return kind;
}

int zel_read_exact_value(int value, int *plies) {
    // A line is completed at ply 1 at the soonest and, on a board the solver
    // takes, at ply ZEL_SOLVER_MAX_BOARD_BITS at the latest.
    const long long magnitude = value < 0 ? -static_cast<long long>(value) : value;
    const long long d = ZEL_WIN_VALUE - magnitude;
    int kind = ZEL_READ_NOT_KNOWN;
    if (value == 0)
        kind = ZEL_READ_DRAW;
    else if (value == ZEL_COLUMN_FULL)
        kind = ZEL_READ_FULL;
    else if (d >= 1 && d <= ZEL_SOLVER_MAX_BOARD_BITS)
        kind = value > 0 ? ZEL_READ_WIN : ZEL_READ_LOSS;
    if (plies) *plies = kind == ZEL_READ_WIN || kind == ZEL_READ_LOSS ? static_cast<int>(d) : 0;
    return kind;
}
