// Module-wide state of the zel engine and its internal operations, shared by
// the engine's source files (and by tests, which may look inside).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform.h"
#include "zel.h"

namespace zel {

// One position of a game. Both line-value arrays and then the cells, column
// by column, lie back to back in the entry's block, so copying a position is
// one memcpy of `position_copy_bytes` from line_value[0] plus the scalars.
struct Position {
    char **board;                 // `width` column pointers into the cells
    std::int32_t *line_value[2];  // `line_count` values per player
    std::int32_t score[2];        // sum of the player's line values
    std::int16_t winner;          // first player to complete a line, or ZEL_NONE
    std::int32_t num_pieces;
    void *block;  // the entry's storage: column pointers, line values, cells
};

// Game dimensions and derived constants.
extern std::int32_t width, height, num;
extern std::int32_t line_count;
extern std::int32_t full_line_value;  // 1 << num, modulo 2^32: 0 for num >= 32, where nobody can win

// Which cells lie on which lines: width * height * line_count flags, the flag
// of cell (c, r) for line l at (c * height + r) * line_count + l.
extern unsigned char *line_map;
std::int64_t line_map_bytes();  // of the current dimensions, saturating

// Derived from line_map for the hot path: the lines through cell (c, r) are
// cell_lines[cell_line_first[c * height + r] ... cell_line_first[c * height + r + 1] - 1].
extern std::int32_t *cell_line_first;
extern std::int32_t *cell_lines;

// A line's value for player 0 and for player 1 side by side, as a vector of
// two lanes: one load reads both and one add sums both, each lane on its own
// (no carry from one into the other).
typedef std::uint32_t LinePair __attribute__((vector_size(8)));

// The positions that the search examines (search.cpp), its own compact
// layout: the stack entries are written from the moves it visited only where
// something can see them.
struct SearchPosition {
    // Per depth, line_count pairs: the line values of the position examined
    // there. A depth gets its array the first time a search needs it.
    LinePair *line_values[ZEL_MAX_LEVEL + 1];
    std::int32_t *landing_row;  // per column: where a piece dropped now lands, height when full
};
extern SearchPosition search_position;

extern Position position_stack[ZEL_MAX_LEVEL + 1];
extern std::int32_t depth;
extern Position *current;
extern std::int32_t positions_allocated;
extern std::size_t position_copy_bytes;  // line values and cells of one entry

extern std::int32_t *column_order;

// Search control.
extern void (*poll_callback)();
extern std::int32_t poll_interval;
extern std::int32_t next_poll_time;
extern bool stop_requested;

// The poll deadline one interval after `time`. Clock readings wrap after
// 2^32 ms, and the deadline with them.
inline std::int32_t poll_deadline_after(std::int32_t time) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(time) + static_cast<std::uint32_t>(poll_interval));
}

// The first poll comes one interval after a search or a solve starts.
inline void start_poll_clock() { next_poll_time = poll_deadline_after(platform::clock_ms()); }

// The one rule of the poll, for the search and the solver alike: whether the
// callback is due now. The deadline then moves by a whole interval, so that
// after a stall the callback catches up one interval per call.
inline bool poll_due() {
    if (!poll_callback || !platform::clock_reached(next_poll_time)) return false;
    next_poll_time = poll_deadline_after(next_poll_time);
    return true;
}

// The band of forced values: a line completed at ply d, at most
// ZEL_MAX_LEVEL, is worth ZEL_WIN_VALUE - d to its player and the negation
// to the other. Every heuristic value lies strictly inside, within
// EVALUATION_LIMIT of 0.
constexpr int FIRST_FORCED_VALUE = ZEL_WIN_VALUE - ZEL_MAX_LEVEL;
constexpr int EVALUATION_LIMIT = FIRST_FORCED_VALUE - 1;

extern bool random_seeded;
extern bool game_in_progress;
extern bool move_in_progress;

// Sizes are computed in 64 bits and saturate, so a size that overflows is
// simply one that cannot be allocated.
constexpr std::int64_t SIZE_OVERFLOW = INT64_MAX;
std::int64_t size_product(std::int64_t a, std::int64_t b);
std::int64_t size_sum(std::int64_t a, std::int64_t b);

// Number of winning lines (saturating at SIZE_OVERFLOW).
std::int64_t count_win_lines(std::int64_t width, std::int64_t height, std::int64_t num);

// Never returns without a block: prints its message and exits with status 1.
void *safemalloc(std::int64_t size);
[[noreturn]] void allocation_failed(std::int64_t size);

// Setup shared by starting and restoring a game, for the dimensions, line_count
// and full_line_value already set.
void seed_random_once();
std::int32_t compute_full_line_value(std::int32_t num);
void allocate_position(Position &entry);  // storage for one stack entry
void fill_column_order();                 // allocates and fills column_order
void allocate_line_map();                 // line_map, contents undefined
void build_cell_lines();                  // from line_map
void allocate_landing_rows();             // the search position's, per column
void release_game();                      // frees every block of the game

inline unsigned char *line_map_cell(int column, int row) {
    return line_map + (static_cast<std::size_t>(column) * height + row) * static_cast<std::size_t>(line_count);
}

// Moves.
int place_piece(int player, int column);  // into current
int place_piece(Position &entry, int player, int column);
void score_drop(Position &entry, int player, int column, int row);
void push_position();
void pop_position();
Position &stack_entry(int index);  // gives the entry its storage on first use
void copy_position(const Position &from, Position &to);

// Search: the value of `current` for last_player. Leaves `current` and
// `depth` as they were, and the entries above as the plain search would:
// each holds the last position visited at its depth.
int search_value(int last_player, int level, int alpha, int beta);

// Frees the exact solver's table (solver/), for zel_reset_engine.
void release_solver_table();

}  // namespace zel
