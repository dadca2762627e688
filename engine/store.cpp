// Storing a game in a file and restoring it.
//
// The file is the engine state field by field, little-endian: a header of
// six 32-bit integers (width, height, num, line_count, depth,
// positions_allocated), every allocated stack entry, the line map, then the
// caller's block. Nothing in it identifies the format, so the restore trusts
// nothing it reads: a file is refused unless the store could have written it.
//
// The store writes the whole file under a temporary name beside the target
// and only then renames it over the target, so that a process that dies at
// any instant leaves the target holding the old game or the new one, whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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

// The header of a stored game, as read from the file and not yet trusted.
struct Header {
    std::int32_t width, height, num, line_count, depth, positions;
};

std::int64_t map_bytes(const Header &header) {
    return size_product(size_product(header.width, header.height), header.line_count);
}

// The whole file that the header describes, up to the caller's block.
std::int64_t game_bytes(const Header &header) {
    const std::int64_t record_bytes = size_sum(
        size_sum(size_product(header.width, header.height), size_product(8, header.line_count)), RECORD_SCALAR_BYTES);
    return size_sum(size_sum(HEADER_BYTES, size_product(header.positions, record_bytes)), map_bytes(header));
}

// The limits of every game the store can write. Beyond them lie games that
// were never stored, or whose values or indexes would overflow the engine's
// 32-bit arithmetic.
bool header_is_sound(const Header &header) {
    const auto [width, height, num, line_count, depth, positions] = header;
    if (width < 1 || height < 1 || num < 1) return false;
    if (line_count != count_win_lines(width, height, num)) return false;
    // The largest possible score, every line full, must fit a score.
    if (line_count > 0 && (num > 30 || line_count > (INT32_MAX >> num))) return false;
    if (positions < 1 || positions > ZEL_MAX_LEVEL + 1) return false;
    // A search climbs from depth, and only depth 0 leaves room for every level.
    if (depth != 0) return false;
    // Cells and map flags are indexed with 32-bit integers.
    return size_product(width, height) <= INT32_MAX && map_bytes(header) <= INT32_MAX;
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

bool get_position(std::FILE *file, Position &entry) {
    for (int c = 0; c < width; ++c)
        if (!get_bytes(file, entry.board[c], static_cast<std::size_t>(height))) return false;
    for (int p = 0; p < 2; ++p)
        for (int l = 0; l < line_count; ++l)
            if (!get_i32(file, entry.line_value[p][l])) return false;
    return get_i32(file, entry.score[0]) && get_i32(file, entry.score[1]) && get_i16(file, entry.winner) &&
           get_i32(file, entry.num_pieces);
}

// The line map of the file must be the one the dimensions give, which
// zel_start_game has just built.
bool get_line_map(std::FILE *file) {
    const auto bytes = static_cast<std::size_t>(line_map_bytes());
    auto *stored = static_cast<unsigned char *>(safemalloc(static_cast<std::int64_t>(bytes)));
    const bool same = get_bytes(file, stored, bytes) && std::memcmp(stored, line_map, bytes) == 0;
    std::free(stored);
    return same;
}

// A position that play can reach: the pieces stacked in each column from row
// 0, num_pieces their count, every line value what the entry's own pieces on
// that line give (2 to the player's count while the opponent has none there),
// the scores their sums, and a winner exactly when someone has a full line.
bool is_reachable(const Position &entry) {
    std::int32_t pieces = 0;
    for (int c = 0; c < width; ++c) {
        int r = 0;
        while (r < height && (entry.board[c][r] == 0 || entry.board[c][r] == 1)) ++r;
        pieces += r;
        for (; r < height; ++r)
            if (entry.board[c][r] != ZEL_NONE) return false;
    }
    if (entry.num_pieces != pieces) return false;

    std::int64_t sums[2] = {0, 0};
    bool has_full_line[2] = {false, false};
    for (int l = 0; l < line_count; ++l) {
        int on_line[3] = {0, 0, 0};  // pieces of player 0, of player 1, empty cells
        for (int c = 0; c < width; ++c)
            for (int r = 0; r < height; ++r)
                if (line_map_cell(c, r)[l]) ++on_line[static_cast<unsigned char>(entry.board[c][r])];
        for (int p = 0; p < 2; ++p) {
            // num <= 30 where lines exist (header_is_sound), so the shift fits.
            const std::int32_t value = on_line[p ^ 1] > 0 ? 0 : std::int32_t{1} << on_line[p];
            if (entry.line_value[p][l] != value) return false;
            sums[p] += value;
            has_full_line[p] = has_full_line[p] || on_line[p] == num;
        }
    }
    // The search's evaluation and the doubling rely on scores being these sums.
    if (entry.score[0] != sums[0] || entry.score[1] != sums[1]) return false;
    if (entry.winner == ZEL_NONE) return !has_full_line[0] && !has_full_line[1];
    return (entry.winner == 0 || entry.winner == 1) && has_full_line[entry.winner];
}

// Reads the header. The generator is seeded as soon as the line count is
// read, even when the rest of the file is refused.
bool get_header(std::FILE *file, Header &header) {
    if (!get_i32(file, header.width) || !get_i32(file, header.height) || !get_i32(file, header.num) ||
        !get_i32(file, header.line_count))
        return false;
    seed_random_once();
    return get_i32(file, header.depth) && get_i32(file, header.positions);
}

// Reads the game into the module-wide state. On failure the caller releases
// whatever storage has been taken; positions_allocated counts it as it grows.
bool get_game(std::FILE *file, void *block, std::int64_t block_bytes) {
    Header header;
    if (!get_header(file, header) || !header_is_sound(header)) return false;
    if (!file_holds(file, size_sum(game_bytes(header), block_bytes))) return false;

    // Everything that follows from the dimensions, the line map included, is
    // built as for a new game; the file's entries then replace the positions.
    zel_start_game(header.width, header.height, header.num);
    for (int k = 0; k < header.positions; ++k) {
        if (k >= positions_allocated) {
            allocate_position(position_stack[k]);
            positions_allocated = k + 1;
        }
        if (!get_position(file, position_stack[k])) return false;
    }
    depth = header.depth;
    current = &position_stack[depth];

    if (!get_line_map(file)) return false;
    for (int k = 0; k < header.positions; ++k)
        if (!is_reachable(position_stack[k])) return false;

    return block_bytes == 0 || get_bytes(file, block, static_cast<std::size_t>(block_bytes));
}

// Beside the target: the target's name with this suffix.
constexpr char TEMPORARY_SUFFIX[] = ".tmp";

char *temporary_name(const char *path) {
    const std::size_t length = std::strlen(path);
    auto *name = static_cast<char *>(safemalloc(static_cast<std::int64_t>(length + sizeof TEMPORARY_SUFFIX)));
    std::memcpy(name, path, length);
    std::memcpy(name + length, TEMPORARY_SUFFIX, sizeof TEMPORARY_SUFFIX);
    return name;
}

// Writes the whole file and has it reach the disk before it is closed: the
// rename alone guards against the death of the process, but after a power
// cut some file systems could show the renamed file without its bytes.
bool write_game_file(int fd, const void *block, int block_size) {
    std::FILE *file = fdopen(fd, "wb");
    if (!file) {
        close(fd);
        return false;
    }
    bool written = put_game(file);
    if (written && block && block_size > 0) written = put_bytes(file, block, static_cast<std::size_t>(block_size));
    // A full disk may show only when the buffer reaches the file.
    written = std::fflush(file) == 0 && !std::ferror(file) && written;
    written = written && fsync(fileno(file)) == 0;
    written = std::fclose(file) == 0 && written;
    return written;
}

// Opens a file to read, refusing at once anything but a regular file: a FIFO
// would otherwise wait for a writer for ever.
std::FILE *open_regular_file(const char *path) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat status;
    std::FILE *file = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) ? fdopen(fd, "rb") : nullptr;
    if (!file) close(fd);
    return file;
}

}  // namespace
}  // namespace zel

using namespace zel;

int zel_store_game(const char *path, const void *block, int block_size) {
    ZEL_ASSERT(game_in_progress);
    ZEL_ASSERT(!move_in_progress);

    // A temporary file that a killed store left behind is replaced; O_EXCL
    // makes sure that what is written is a new file of this store's own.
    char *temporary = temporary_name(path);
    unlink(temporary);
    const int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    bool stored = fd >= 0 && write_game_file(fd, block, block_size) && std::rename(temporary, path) == 0;
    if (!stored && fd >= 0) unlink(temporary);
    std::free(temporary);
    return stored ? 1 : 0;
}

int zel_restore_game(const char *path, void *block, int block_size) {
    ZEL_ASSERT(!game_in_progress);

    std::FILE *file = open_regular_file(path);
    if (!file) return 0;
    const std::int64_t block_bytes = block && block_size > 0 ? block_size : 0;
    positions_allocated = 0;
    const bool restored = get_game(file, block, block_bytes);
    std::fclose(file);
    if (!restored) {
        release_game();
        return 0;
    }
    return 1;
}
