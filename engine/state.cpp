// Engine state, game setup and release, and the engine's allocator.
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zel_internal.h"

namespace zel {

std::int32_t width, height, num;
std::int32_t line_count;
std::int32_t full_line_value;
unsigned char *line_map;
std::int32_t *cell_line_first;
std::int32_t *cell_lines;
SearchPosition search_position;
Position position_stack[ZEL_MAX_LEVEL + 1];
std::int32_t depth;
Position *current;
std::int32_t positions_allocated;
std::size_t position_copy_bytes;
std::int32_t *column_order;
void (*poll_callback)();
std::int32_t poll_interval;
std::int32_t next_poll_time;
bool stop_requested;
bool random_seeded;
bool game_in_progress;
bool move_in_progress;

std::int64_t size_product(std::int64_t a, std::int64_t b) {
    std::int64_t result;
    if (a < 0 || b < 0 || __builtin_mul_overflow(a, b, &result)) return SIZE_OVERFLOW;
    return result;
}

std::int64_t size_sum(std::int64_t a, std::int64_t b) {
    std::int64_t result;
    if (a < 0 || b < 0 || __builtin_add_overflow(a, b, &result)) return SIZE_OVERFLOW;
    return result;
}

std::int64_t count_win_lines(std::int64_t w, std::int64_t h, std::int64_t n) {
    if (n > w && n > h) return 0;
    if (n > w) return size_product(w, h - n + 1);
    if (n > h) return size_product(h, w - n + 1);
    // Horizontal, vertical, and two diagonal directions.
    std::int64_t across = w - n + 1, up = h - n + 1;
    std::int64_t diagonals = size_product(2, size_product(across, up));
    return size_sum(size_sum(size_product(h, across), size_product(w, up)), diagonals);
}

void allocation_failed(std::int64_t size) {
    std::fprintf(stderr, "ZEL: safemalloc() - Can't allocate %lld bytes of memory.\n", static_cast<long long>(size));
    std::exit(1);
}

void *safemalloc(std::int64_t size) {
    if (size < 0 || static_cast<std::uint64_t>(size) > PTRDIFF_MAX) allocation_failed(size);
    // A game without winning lines asks for empty arrays; give it a block.
    void *block = std::malloc(size > 0 ? static_cast<std::size_t>(size) : 1);
    if (!block) allocation_failed(size);
    return block;
}

void seed_random_once() {
    if (random_seeded) return;
    platform::seed_random(static_cast<unsigned>(platform::calendar_seconds()));
    random_seeded = true;
}

std::int32_t compute_full_line_value(std::int32_t n) {
    // Line values are kept modulo 2^32; for num >= 32 a full line wraps to 0.
    if (n >= 32) return 0;
    return static_cast<std::int32_t>(std::uint32_t{1} << n);
}

namespace {

std::int64_t cell_count() { return size_product(width, height); }

std::int64_t line_value_bytes() { return size_product(8, line_count); }

// Cells are read eight bytes at a time, so the block ends with slack for the
// last column.
constexpr std::int64_t CELL_SLACK = 8;

}  // namespace

std::int64_t line_map_bytes() { return size_product(cell_count(), line_count); }

void allocate_position(Position &entry) {
    // Column pointers first (pointer alignment), then both line-value arrays,
    // then the cells: values and cells form one contiguous copy region.
    std::int64_t pointer_bytes = size_product(width, sizeof(char *));
    std::int64_t copy_bytes = size_sum(line_value_bytes(), cell_count());
    auto *block = static_cast<unsigned char *>(safemalloc(size_sum(size_sum(pointer_bytes, copy_bytes), CELL_SLACK)));
    entry.block = block;
    entry.board = reinterpret_cast<char **>(block);
    entry.line_value[0] = reinterpret_cast<std::int32_t *>(block + pointer_bytes);
    entry.line_value[1] = entry.line_value[0] + line_count;
    char *cells = reinterpret_cast<char *>(entry.line_value[1] + line_count);
    for (int c = 0; c < width; ++c) entry.board[c] = cells + static_cast<std::size_t>(c) * height;
    std::memset(cells + cell_count(), 0, CELL_SLACK);
    position_copy_bytes = static_cast<std::size_t>(copy_bytes);
}

void fill_column_order() {
    column_order = static_cast<std::int32_t *>(safemalloc(size_product(width, sizeof(std::int32_t))));
    std::int32_t c = (width - 1) / 2;
    for (std::int32_t i = 1; i <= width; ++i) {
        column_order[i - 1] = c;
        c = (i % 2 == 1) ? c + i : c - i;
    }
}

void allocate_line_map() { line_map = static_cast<unsigned char *>(safemalloc(line_map_bytes())); }

namespace {

// The eight flags from `from` on of `count`, as a word in memory order
// (those from `count` on read as clear).
std::uint64_t flag_word(const unsigned char *flags, std::int64_t from, std::int64_t count) {
    std::uint64_t word = 0;
    if (count - from >= 8)
        std::memcpy(&word, flags + from, 8);
    else
        for (std::int64_t i = from; i < count; ++i) word |= std::uint64_t{flags[i]} << (8 * (i - from));
    return word;
}

// The top bit of each byte of `word` that is not zero.
std::uint64_t nonzero_bytes(std::uint64_t word) {
    constexpr std::uint64_t low_bits = 0x7F7F7F7F7F7F7F7Full;
    return (((word & low_bits) + low_bits) | word) & ~low_bits;
}

// How many of those bits are set: a one per byte, summed into the top byte.
int count_bytes(std::uint64_t top_bits) { return static_cast<int>(((top_bits >> 7) * 0x0101010101010101ull) >> 56); }

}  // namespace

void build_cell_lines() {
    // A flag's place in a word is its place in memory only on a
    // little-endian processor.
    static_assert(std::endian::native == std::endian::little);
    const std::int64_t cells = cell_count();
    cell_line_first = static_cast<std::int32_t *>(safemalloc(size_product(size_sum(cells, 1), sizeof(std::int32_t))));
    // Eight flags at a time: a cell lies on few of the lines, so most words
    // have none and the rest few.
    std::int64_t total = 0;
    const std::int64_t flags = line_map_bytes();
    for (std::int64_t i = 0; i < flags; i += 8) total += count_bytes(nonzero_bytes(flag_word(line_map, i, flags)));
    cell_lines = static_cast<std::int32_t *>(safemalloc(size_product(total, sizeof(std::int32_t))));
    std::int32_t next = 0;
    for (std::int64_t cell = 0; cell < cells; ++cell) {
        cell_line_first[cell] = next;
        const unsigned char *cell_flags = line_map + cell * line_count;
        for (std::int32_t l = 0; l < line_count; l += 8)
            for (std::uint64_t set = nonzero_bytes(flag_word(cell_flags, l, line_count)); set; set &= set - 1)
                cell_lines[next++] = l + std::countr_zero(set) / 8;
    }
    cell_line_first[cells] = next;
}

void allocate_landing_rows() {
    search_position.landing_row = static_cast<std::int32_t *>(safemalloc(size_product(width, sizeof(std::int32_t))));
}

void release_game() {
    std::free(line_map);
    line_map = nullptr;
    std::free(cell_line_first);
    cell_line_first = nullptr;
    std::free(cell_lines);
    cell_lines = nullptr;
    for (LinePair *values : search_position.line_values) std::free(values);
    std::free(search_position.landing_row);
    search_position = SearchPosition{};
    for (int k = 0; k < positions_allocated; ++k) {
        std::free(position_stack[k].block);
        position_stack[k] = Position{};
    }
    positions_allocated = 0;
    std::free(column_order);
    column_order = nullptr;
    current = nullptr;
    game_in_progress = false;
}

namespace {

void mark_line(int line, int column, int row, int column_step, int row_step) {
    for (int k = 0; k < num; ++k) line_map_cell(column + k * column_step, row + k * row_step)[line] = 1;
}

void number_lines() {
    std::memset(line_map, 0, static_cast<std::size_t>(line_map_bytes()));
    int line = 0;
    for (int r = 0; r < height; ++r)  // horizontal
        for (int c = 0; c + num <= width; ++c) mark_line(line++, c, r, 1, 0);
    for (int c = 0; c < width; ++c)  // vertical
        for (int r = 0; r + num <= height; ++r) mark_line(line++, c, r, 0, 1);
    for (int r = 0; r + num <= height; ++r)  // rising diagonal
        for (int c = 0; c + num <= width; ++c) mark_line(line++, c, r, 1, 1);
    for (int r = 0; r + num <= height; ++r)  // falling diagonal
        for (int c = width - 1; c >= num - 1; --c) mark_line(line++, c, r, -1, 1);
}

}  // namespace

}  // namespace zel

using namespace zel;

void zel_start_game(int width, int height, int num) {
    ZEL_ASSERT(!game_in_progress);
    // The condition as written is the assertion message.
    // clang-format off
    ZEL_ASSERT(width>=1 && height>=1 && num>=1);
    // clang-format on

    zel::width = width;
    zel::height = height;
    zel::num = num;
    full_line_value = compute_full_line_value(num);
    const std::int64_t lines = count_win_lines(width, height, num);
    // A line count beyond 32 bits means a line map that no machine can hold.
    if (lines > INT32_MAX) allocation_failed(size_product(size_product(width, height), lines));
    line_count = static_cast<std::int32_t>(lines);
    seed_random_once();

    depth = 0;
    current = &position_stack[0];
    allocate_position(*current);
    std::memset(current->board[0], ZEL_NONE, static_cast<std::size_t>(width) * height);
    for (int p = 0; p < 2; ++p)
        for (int l = 0; l < line_count; ++l) current->line_value[p][l] = 1;
    current->score[0] = current->score[1] = line_count;
    current->winner = ZEL_NONE;
    current->num_pieces = 0;
    positions_allocated = 1;

    allocate_line_map();
    number_lines();
    build_cell_lines();
    allocate_landing_rows();
    fill_column_order();
    game_in_progress = true;
}

void zel_finish_game() {
    ZEL_ASSERT(game_in_progress);
    ZEL_ASSERT(!move_in_progress);
    release_game();
}

void zel_reset_engine() {
    ZEL_ASSERT(!move_in_progress);
    if (game_in_progress) release_game();
    release_solver_table();
    poll_callback = nullptr;
}

void zel_game_shape(int *width, int *height, int *num) {
    ZEL_ASSERT(game_in_progress);
    if (width) *width = zel::width;
    if (height) *height = zel::height;
    if (num) *num = zel::num;
}
