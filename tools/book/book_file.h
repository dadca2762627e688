// Book and shard files as bytes: written from values, read back checked.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "positions.h"

namespace book_maker {

struct BookFile {
    zel::book::Header header;
    std::vector<std::pair<Key, int>> entries;  // by key
};

// The file's bytes, the header's entry count and checksum filled in.
std::vector<unsigned char> book_bytes(zel::book::Header header, const std::vector<std::pair<Key, int>> &entries);

// Reads and checks `path`: the file, or nullopt with the problem in `problem`.
std::optional<BookFile> read_book_file(const std::string &path, std::string &problem);

// Writes `bytes` to `path` through a file beside it renamed into place, so
// that a file under that name is always whole. The problem, or empty.
// A problem when `path` is there and is not a regular file (a device, a
// pipe, a directory), else empty.
std::string not_a_file(const std::string &path);

std::string write_whole_file(const std::string &path, const std::vector<unsigned char> &bytes);

zel::book::Header header_for(const Shape &shape);

}  // namespace book_maker
