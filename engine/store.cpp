// Storing a game in a file and restoring it.
//
// The file is the engine state field by field, little-endian: a header of
// six 32-bit integers (width, height, num, line_count, depth,
// positions_allocated), every allocated stack entry, the line map, then the
// caller's block. Nothing in it identifies the format, so the restore trusts
// nothing it reads: a file is refused unless the store could have written it.
#include <cstdio>
#include <cstring>

#include "zel_internal.h"

namespace zel {
namespace {

constexpr std::int64_t HEADER_BYTES = 24;
constexpr std::int64_t RECORD_SCALAR_BYTES = 14;  // two scores, winner, num_pieces

// Writing. Each helper reports whether the bytes were accepted; stdio
// buffers them, so a failure may also show only at flush or close.

bool put_bytes(std::FILE *file, const void *bytes, std::size_t count) {
    return count == 0 || std::fwrite(bytes, 1, count, file) == count;
}

bool put_i32(std::FILE *file, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    const unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    return put_bytes(file, bytes, sizeof bytes);
}

bool put_i16(std::FILE *file, std::int16_t value) {
    const auto v = static_cast<std::uint16_t>(value);
    const unsigned char bytes[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    return put_bytes(file, bytes, sizeof bytes);
}

bool put_position(std::FILE *file, const Position &entry) {
    for (int c = 0; c < width; ++c)
        if (!put_bytes(file, entry.board[c], static_cast<std::size_t>(height))) return false;
    for (int p = 0; p < 2; ++p)
        for (int l = 0; l < line_count; ++l)
            if (!put_i32(file, entry.line_value[p][l])) return false;
    return put_i32(file, entry.score[0]) && put_i32(file, entry.score[1]) && put_i16(file, entry.winner) &&
           put_i32(file, entry.num_pieces);
}

bool put_game(std::FILE *file) {
    if (!put_i32(file, width) || !put_i32(file, height) || !put_i32(file, num) || !put_i32(file, line_count) ||
        !put_i32(file, depth) || !put_i32(file, positions_allocated))
        return false;
    for (int k = 0; k < positions_allocated; ++k)
        if (!put_position(file, position_stack[k])) return false;
    return put_bytes(file, line_map, static_cast<std::size_t>(line_map_bytes()));
}

// Reading. A short read, whether the file ends or fails, refuses the file.

bool get_bytes(std::FILE *file, void *bytes, std::size_t count) {
    return count == 0 || std::fread(bytes, 1, count, file) == count;
}

bool get_i32(std::FILE *file, std::int32_t &value) {
    unsigned char bytes[4];
    if (!get_bytes(file, bytes, sizeof bytes)) return false;
    value = static_cast<std::int32_t>(std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                      std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24);
    return true;
}

bool get_i16(std::FILE *file, std::int16_t &value) {
    unsigned char bytes[2];
    if (!get_bytes(file, bytes, sizeof bytes)) return false;
    value = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8));
    return true;
}

std::int64_t record_bytes() {
    return size_sum(size_sum(size_product(width, height), size_product(8, line_count)), RECORD_SCALAR_BYTES);
}

// The limits of every game the store can write. Beyond them lie games that
// were never stored, or whose values or indexes would overflow the engine's
// 32-bit arithmetic.
bool header_is_sound(std::int32_t positions) {
    if (width < 1 || height < 1 || num < 1) return false;
    if (line_count != count_win_lines(width, height, num)) return false;
    // The largest possible score, every line full, must fit a score.
    if (line_count > 0 && (num > 30 || line_count > (INT32_MAX >> num))) return false;
    if (positions < 1 || positions > ZEL_MAX_LEVEL + 1) return false;
    // A search climbs from depth, and only depth 0 leaves room for every level.
    if (depth != 0) return false;
    // Cells and map flags are indexed with 32-bit integers.
    return size_product(width, height) <= INT32_MAX && line_map_bytes() <= INT32_MAX;
}

// Checked before any storage is taken, so that a short file claiming a huge
// game is refused rather than ending the process in safemalloc.
bool file_holds(std::FILE *file, std::int64_t needed) {
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return false;
    const long size = std::ftell(file);
    if (size < 0 || std::fseek(file, here, SEEK_SET) != 0) return false;
    return needed <= size;
}

bool is_line_value(std::int32_t value) {
    return value == 0 || (value > 0 && (value & (value - 1)) == 0 && value <= full_line_value);
}

bool get_position(std::FILE *file, Position &entry) {
    for (int c = 0; c < width; ++c) {
        if (!get_bytes(file, entry.board[c], static_cast<std::size_t>(height))) return false;
        for (int r = 0; r < height; ++r)
            if (static_cast<unsigned char>(entry.board[c][r]) > ZEL_NONE) return false;
    }
    std::int64_t sums[2] = {0, 0};
    for (int p = 0; p < 2; ++p)
        for (int l = 0; l < line_count; ++l) {
            std::int32_t &value = entry.line_value[p][l];
            if (!get_i32(file, value) || !is_line_value(value)) return false;
            sums[p] += value;
        }
    if (!get_i32(file, entry.score[0]) || !get_i32(file, entry.score[1])) return false;
    // The search's evaluation and the doubling rely on scores being these sums.
    if (entry.score[0] != sums[0] || entry.score[1] != sums[1]) return false;
    if (!get_i16(file, entry.winner) || entry.winner < 0 || entry.winner > ZEL_NONE) return false;
    return get_i32(file, entry.num_pieces) && entry.num_pieces >= 0 &&
           entry.num_pieces <= static_cast<std::int64_t>(width) * height;
}

bool get_line_map(std::FILE *file) {
    const auto bytes = static_cast<std::size_t>(line_map_bytes());
    if (!get_bytes(file, line_map, bytes)) return false;
    for (std::size_t i = 0; i < bytes; ++i)
        if (line_map[i] > 1) return false;
    return true;
}

// Reads the game into the module-wide state. On failure the caller releases
// whatever storage has been taken; positions_allocated counts it as it grows.
bool get_game(std::FILE *file, void *block, std::int64_t block_bytes) {
    if (!get_i32(file, width) || !get_i32(file, height) || !get_i32(file, num)) return false;
    full_line_value = num >= 1 ? compute_full_line_value(num) : 0;  // a bad num is refused below
    if (!get_i32(file, line_count)) return false;
    seed_random_once();
    std::int32_t positions;
    if (!get_i32(file, depth) || !get_i32(file, positions)) return false;

    if (!header_is_sound(positions)) return false;
    const std::int64_t needed = size_sum(
        size_sum(size_sum(HEADER_BYTES, size_product(positions, record_bytes())), line_map_bytes()), block_bytes);
    if (!file_holds(file, needed)) return false;

    for (int k = 0; k < positions; ++k) {
        allocate_position(position_stack[k]);
        positions_allocated = k + 1;
        if (!get_position(file, position_stack[k])) return false;
    }
    current = &position_stack[depth];

    allocate_line_map();
    if (!get_line_map(file)) return false;
    build_cell_lines();
    fill_column_order();

    return block_bytes == 0 || get_bytes(file, block, static_cast<std::size_t>(block_bytes));
}

}  // namespace
}  // namespace zel

using namespace zel;

int zel_store_game(const char *path, const void *block, int block_size) {
    ZEL_ASSERT(game_in_progress);
    ZEL_ASSERT(!move_in_progress);

    std::FILE *file = std::fopen(path, "w+b");
    if (!file) return 0;
    bool written = put_game(file);
    if (written && block && block_size > 0) written = put_bytes(file, block, static_cast<std::size_t>(block_size));
    // A full disk may show only when the buffer reaches the file.
    written = std::fflush(file) == 0 && !std::ferror(file) && written;
    written = std::fclose(file) == 0 && written;
    return written ? 1 : 0;
}

int zel_restore_game(const char *path, void *block, int block_size) {
    ZEL_ASSERT(!game_in_progress);

    std::FILE *file = std::fopen(path, "rb");
    if (!file) return 0;
    const std::int64_t block_bytes = block && block_size > 0 ? block_size : 0;
    positions_allocated = 0;
    const bool restored = get_game(file, block, block_bytes);
    std::fclose(file);
    if (!restored) {
        release_game();
        return 0;
    }
    game_in_progress = true;
    return 1;
}
