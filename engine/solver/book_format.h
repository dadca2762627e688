// The opening book's file format, shared by the engine that reads books and
// the tool that makes them (docs/exact-analysis.md describes it for people).
//
// A book holds the exact value of every position of one board shape and
// winning length reachable from the empty board with at most `depth`
// pieces and no completed line, a position and its mirror image once.
// Little-endian throughout:
//
//   offset  size  field
//        0     8  magic "ZELBOOK" and 0x1A
//        8     2  version (1)
//       10     1  width      11  1  height      12  1  num      13  1  depth
//       14     1  key bytes: (width * (height + 1) + 7) / 8
//       15     1  kind: 0 a book, 1 a shard of one in the making
//       16     2  shard index from 1 (0 in a book)
//       18     2  shard count (0 in a book)
//       20     4  zero
//       24     8  entry count
//       32     8  checksum: 64-bit FNV-1a of bytes 0-31 and every entry
//       40        the entries, by key ascending, none twice: the key's
//                 bytes, then the value as a signed byte
//
// The key of a position: each column c, from bit c * (height + 1) up, holds
// the pieces of the side to move, with a 1 just above the column's top
// piece; of a position and its mirror image, the smaller key. The value,
// for the side to move, counts from the end of the board as the search's
// scale does (search.h): 0 a draw, v > 0 the side to move completes a line
// with the board's piece cells + 1 - v, v < 0 the opponent with piece
// cells + 1 + v. A shard holds the values of its share of the positions
// with exactly `depth` pieces only.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace zel::book {

using Key = unsigned __int128;

constexpr char MAGIC[8] = {'Z', 'E', 'L', 'B', 'O', 'O', 'K', 0x1A};
constexpr int VERSION = 1;
constexpr std::size_t HEADER_BYTES = 40;
constexpr std::size_t CHECKSUM_OFFSET = 32;
constexpr int KIND_BOOK = 0, KIND_SHARD = 1;
constexpr int MAX_KEY_BITS = 128;

struct Header {
    int version = VERSION;
    int width = 0, height = 0, num = 0, depth = 0;
    int key_bytes = 0;
    int kind = KIND_BOOK;
    int shard_index = 0, shard_count = 0;
    std::uint64_t entries = 0;
    std::uint64_t checksum = 0;

    std::size_t entry_bytes() const { return static_cast<std::size_t>(key_bytes) + 1; }
    bool same_book(const Header &other) const {
        return width == other.width && height == other.height && num == other.num && depth == other.depth;
    }
};

inline int key_bytes_for(int width, int height) { return (width * (height + 1) + 7) / 8; }

// 64-bit FNV-1a, continued from `hash`: the check against a damaged file
// (not against a forged one). A few lines, so the engine needs no library.
constexpr std::uint64_t FNV_OFFSET = 0xCBF29CE484222325ull;
inline std::uint64_t fnv1a(const unsigned char *bytes, std::size_t size, std::uint64_t hash = FNV_OFFSET) {
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001B3ull;
    }
    return hash;
}

inline void put_little(unsigned char *out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}
inline std::uint64_t get_little(const unsigned char *in, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(in[i]) << (8 * i);
    return value;
}
inline void put_key(unsigned char *out, Key key, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(key >> (8 * i));
}
inline Key get_key(const unsigned char *in, int bytes) {
    Key key = 0;
    for (int i = 0; i < bytes; ++i) key |= static_cast<Key>(in[i]) << (8 * i);
    return key;
}

// An entry's value byte, signed.
inline int value_of_byte(unsigned char byte) { return byte < 128 ? byte : byte - 256; }

// The header's bytes, the checksum's place left as it is.
inline void write_header_fields(const Header &header, unsigned char *out) {
    std::memset(out, 0, CHECKSUM_OFFSET);
    std::memcpy(out, MAGIC, sizeof MAGIC);
    put_little(out + 8, static_cast<std::uint64_t>(header.version), 2);
    out[10] = static_cast<unsigned char>(header.width);
    out[11] = static_cast<unsigned char>(header.height);
    out[12] = static_cast<unsigned char>(header.num);
    out[13] = static_cast<unsigned char>(header.depth);
    out[14] = static_cast<unsigned char>(header.key_bytes);
    out[15] = static_cast<unsigned char>(header.kind);
    put_little(out + 16, static_cast<std::uint64_t>(header.shard_index), 2);
    put_little(out + 18, static_cast<std::uint64_t>(header.shard_count), 2);
    put_little(out + 24, header.entries, 8);
}

// What reading a file found wrong, or OK.
enum class Problem { OK, NOT_A_BOOK, NEWER_VERSION, DAMAGED };

// Reads and checks the header and the file's size, checksum and order of
// keys; `header` is filled as far as the file could be read.
inline Problem check(const unsigned char *bytes, std::size_t size, Header &header) {
    if (size < HEADER_BYTES || std::memcmp(bytes, MAGIC, sizeof MAGIC) != 0) return Problem::NOT_A_BOOK;
    header.version = static_cast<int>(get_little(bytes + 8, 2));
    if (header.version > VERSION) return Problem::NEWER_VERSION;
    if (header.version < 1) return Problem::DAMAGED;
    header.width = bytes[10];
    header.height = bytes[11];
    header.num = bytes[12];
    header.depth = bytes[13];
    header.key_bytes = bytes[14];
    header.kind = bytes[15];
    header.shard_index = static_cast<int>(get_little(bytes + 16, 2));
    header.shard_count = static_cast<int>(get_little(bytes + 18, 2));
    header.entries = get_little(bytes + 24, 8);
    header.checksum = get_little(bytes + CHECKSUM_OFFSET, 8);
    const int cells = header.width * header.height;
    if (header.width < 1 || header.height < 1 || header.num < 1 || header.width * (header.height + 1) > MAX_KEY_BITS ||
        header.depth >= cells || header.key_bytes != key_bytes_for(header.width, header.height) ||
        (header.kind != KIND_BOOK && header.kind != KIND_SHARD) || get_little(bytes + 20, 4) != 0)
        return Problem::DAMAGED;
    if (header.kind == KIND_BOOK ? header.shard_index != 0 || header.shard_count != 0
                                 : header.shard_index < 1 || header.shard_index > header.shard_count)
        return Problem::DAMAGED;
    const std::size_t entry_bytes = header.entry_bytes();
    if (header.entries > (size - HEADER_BYTES) / entry_bytes ||
        size != HEADER_BYTES + static_cast<std::size_t>(header.entries) * entry_bytes)
        return Problem::DAMAGED;
    std::uint64_t sum = fnv1a(bytes, CHECKSUM_OFFSET);
    sum = fnv1a(bytes + HEADER_BYTES, size - HEADER_BYTES, sum);
    if (sum != header.checksum) return Problem::DAMAGED;
    const unsigned char *entry = bytes + HEADER_BYTES;
    Key previous = 0;
    for (std::uint64_t i = 0; i < header.entries; ++i, entry += entry_bytes) {
        const Key key = get_key(entry, header.key_bytes);
        const int value = value_of_byte(entry[header.key_bytes]);
        if ((i > 0 && key <= previous) || value > cells || value < -cells) return Problem::DAMAGED;
        previous = key;
    }
    return Problem::OK;
}

inline std::string describe(Problem problem) {
    switch (problem) {
        case Problem::OK:
            return "a book";
        case Problem::NOT_A_BOOK:
            return "not a book (no book header)";
        case Problem::NEWER_VERSION:
            return "a book of a newer format version";
        case Problem::DAMAGED:
            return "a damaged book (its header, size, checksum or order of keys is wrong)";
    }
    return "";
}

}  // namespace zel::book
