/*
 * Turns a book or shard into bytes and back, and puts those bytes on disk. Writing goes from
 * header_for, which sizes the keys for the board, through book_bytes, which lays out header,
 * entries and checksum, to write_whole_file. Reading takes the same layout in read_book_file,
 * which unpacks entries after check accepts the whole buffer. Failures come back as text, where an
 * empty string means success.
 */
#include "book_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace book_maker {

using namespace zel::book;

Header header_for(const Shape &shape) {
    Header header;
    header.width = shape.width;
    header.height = shape.height;
    header.num = shape.num;
    header.depth = shape.depth;
    header.key_bytes = key_bytes_for(shape.width, shape.height);
    return header;
}

// The header is taken by value, so the entry count set here does not reach the caller's copy.
// Entries are stored in the order given.
std::vector<unsigned char> book_bytes(Header header, const std::vector<std::pair<Key, int>> &entries) {
    header.entries = entries.size();
    std::vector<unsigned char> bytes(HEADER_BYTES + entries.size() * header.entry_bytes());
    write_header_fields(header, bytes.data());
    unsigned char *entry = bytes.data() + HEADER_BYTES;
    for (const auto &[key, value] : entries) {
        put_key(entry, key, header.key_bytes);
        // Keeps the low eight bits, so a negative value wraps: -3 is stored as 253.
        entry[header.key_bytes] = static_cast<unsigned char>(value & 0xFF);
        entry += header.entry_bytes();
    }
    // The checksum skips its own field: the header bytes before it are hashed first, and that sum
    // seeds the hash of the entries.
    std::uint64_t sum = fnv1a(bytes.data(), CHECKSUM_OFFSET);
    sum = fnv1a(bytes.data() + HEADER_BYTES, bytes.size() - HEADER_BYTES, sum);
    put_little(bytes.data() + CHECKSUM_OFFSET, sum, 8);
    return bytes;
}

std::string not_a_file(const std::string &path) {
    struct stat status {};
    // A path that cannot be examined, such as one not there yet, is no problem here; opening it
    // later tells.
    if (stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return "";
    return path + ": not a regular file";
}

std::optional<BookFile> read_book_file(const std::string &path, std::string &problem) {
    // A device or a pipe would be read without end (/dev/zero) or wait for ever.
    if (problem = not_a_file(path); !problem.empty()) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = path + ": cannot be read";
        return std::nullopt;
    }
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    BookFile file;
    // This must come before the loop below, which takes the entry count and key size from the
    // header that check fills in.
    if (const Problem found = check(bytes.data(), bytes.size(), file.header); found != Problem::OK) {
        problem = path + ": " + describe(found);
        return std::nullopt;
    }
    const unsigned char *entry = bytes.data() + HEADER_BYTES;
    for (std::uint64_t i = 0; i < file.header.entries; ++i, entry += file.header.entry_bytes())
        file.entries.emplace_back(get_key(entry, file.header.key_bytes), value_of_byte(entry[file.header.key_bytes]));
    return file;
}

std::string write_whole_file(const std::string &path, const std::vector<unsigned char> &bytes) {
    const std::string part = path + ".part";
    // Renamed over a device, the part would take the device's place.
    for (const std::string &name : {path, part})
        if (std::string problem = not_a_file(name); !problem.empty()) return problem;
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Flushing brings a full disk to light before the rename, and the block's end closes the
        // stream.
        out.flush();
        if (!out) return part + ": cannot be written";
    }
    if (std::rename(part.c_str(), path.c_str()) != 0) return path + ": cannot be written";
    return "";
}

}  // namespace book_maker
