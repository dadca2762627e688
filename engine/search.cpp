// Move search: depth-limited negamax with fail-soft alpha-beta cut-offs.
//
// Values are seen from one player's side. A completed line is worth
// WIN_VALUE - d to the player who completed it at ply d, so sooner wins rank
// higher and later losses cost less; every static evaluation lies strictly
// between the forced losses and the forced wins.
#include "drop.h"

namespace zel {
namespace {

constexpr int WIN_VALUE = 2147483647;
constexpr int MINUS_INFINITY = -2147483647;  // negatable, unlike INT32_MIN
constexpr std::int64_t EVALUATION_LIMIT = WIN_VALUE - ZEL_MAX_LEVEL - 1;

// The score of `player` minus that of the other. Exact for every board whose
// scores fit their 32 bits; wrapped scores of oversized games are clamped so
// that they can neither pass for a win nor overflow on negation.
inline int static_value(int player) {
    std::int64_t difference = std::int64_t{current->score[player]} - current->score[player ^ 1];
    if (difference > EVALUATION_LIMIT) difference = EVALUATION_LIMIT;
    if (difference < -EVALUATION_LIMIT) difference = -EVALUATION_LIMIT;
    return static_cast<int>(difference);
}

inline void poll() {
    if (!poll_callback) return;
    if (platform::clock_reached(next_poll_time)) {
        // The deadline moves by whole intervals, so after a stall the callback
        // catches up one interval per invocation.
        next_poll_time = static_cast<std::int32_t>(static_cast<std::uint32_t>(next_poll_time) +
                                                   static_cast<std::uint32_t>(poll_interval));
        if (current->deferred) complete_deferred(depth);  // the callback may look at the board
        poll_callback();
    }
}

}  // namespace

int search_value(int last_player, int level, int alpha, int beta) {
    poll();
    if (depth >= level) return static_value(last_player);

    const int mover = last_player ^ 1;
    int best = MINUS_INFINITY;
    bool any_move = false;
    for (int i = 0; i < width; ++i) {
        if (push_and_place(mover, column_order[i], depth + 1 >= level) < 0) {
            pop_position();
            continue;
        }
        any_move = true;
        const int value = current->winner == mover ? WIN_VALUE - depth : search_value(mover, level, -beta, -alpha);
        if (value > best) {
            best = value;
            if (best > alpha) alpha = best;
        }
        pop_position();
        if (best > beta) break;
        // After a stop, the remaining children are valued without search.
        if (stop_requested) level = depth;
    }
    // A board that fills up before the depth limit is valued like one at it.
    if (!any_move) return static_value(last_player);
    return -best;
}

}  // namespace zel

using namespace zel;

int zel_choose_move(int player, int level, int *column, int *row) {
    stop_requested = false;
    ZEL_ASSERT(game_in_progress);
    ZEL_ASSERT(!move_in_progress);
    // The condition as written is the assertion message.
    // clang-format off
    ZEL_ASSERT(level>=1 && level<=ZEL_MAX_LEVEL);
    // clang-format on

    move_in_progress = true;
    const int p = player & 1;
    int best_value = MINUS_INFINITY, best_column = -1, tie_count = 0;
    for (int i = 0; i < width; ++i) {
        const int c = column_order[i];
        if (push_and_place(p, c, level == 1) < 0) {
            pop_position();
            continue;
        }
        if (current->winner == p) {  // a line completed at once: play it
            best_column = c;
            pop_position();
            break;
        }
        next_poll_time = static_cast<std::int32_t>(static_cast<std::uint32_t>(platform::clock_ms()) +
                                                   static_cast<std::uint32_t>(poll_interval));
        const int value = search_value(p, level, MINUS_INFINITY, -best_value);
        if (value > best_value) {
            best_value = value;
            best_column = c;
            tie_count = 1;
        } else if (value == best_value) {
            // The k-th tying column replaces the choice when r < 10000 / k.
            ++tie_count;
            const int r = platform::next_random() % 10000;
            if (10000 > static_cast<std::int64_t>(r) * tie_count) best_column = c;
        }
        pop_position();
    }
    move_in_progress = false;
    complete_deferred(1);  // the scratch entries are part of a stored game

    if (best_column < 0) return 0;
    const int landed = place_piece(p, best_column);
    if (column) *column = best_column;
    if (row) *row = landed;
    return 1;
}

void zel_set_poll(void (*callback)(), int interval) {
    poll_callback = callback;
    poll_interval = interval;
}

void zel_stop_search() {
    ZEL_ASSERT(move_in_progress);
    stop_requested = true;
}
