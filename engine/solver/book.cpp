// The engine's opening book: zel_load_book, zel_set_book, zel_book_shape.
#include "book.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../zel_internal.h"
#include "table.h"

namespace zel::solver {

int book_depth = -1;

namespace {

// The book's bytes as the file holds them, checked when they came in.
unsigned char *book_bytes;
book::Header book_header;

int refusal(book::Problem problem) {
    switch (problem) {
        case book::Problem::OK:
            return ZEL_BOOK_LOADED;
        case book::Problem::NOT_A_BOOK:
            return ZEL_BOOK_NOT_A_BOOK;
        case book::Problem::NEWER_VERSION:
            return ZEL_BOOK_NEWER_VERSION;
        case book::Problem::DAMAGED:
            return ZEL_BOOK_DAMAGED;
    }
    return ZEL_BOOK_DAMAGED;
}

// Takes `bytes` (from malloc) as the book when they are one; frees them when not.
int take_book(unsigned char *bytes, std::size_t size) {
    release_book();
    book::Header header;
    const book::Problem problem = book::check(bytes, size, header);
    int result = refusal(problem);
    if (problem == book::Problem::OK && header.kind != book::KIND_BOOK) result = ZEL_BOOK_SHARD;
    if (result != ZEL_BOOK_LOADED) {
        std::free(bytes);
        return result;
    }
    book_bytes = bytes;
    book_header = header;
    return ZEL_BOOK_LOADED;
}

}  // namespace

void select_book(int width, int height, int num) {
    const bool fits =
        book_bytes && book_header.width == width && book_header.height == height && book_header.num == num;
    book_depth = fits ? book_header.depth : -1;
}

// What the table learned may come from the book: it goes with it.
void release_book() {
    release_table();
    std::free(book_bytes);
    book_bytes = nullptr;
    book_header = book::Header{};
    book_depth = -1;
}

int book_value(book::Key key) {
    // Binary search over the sorted entries.
    const std::size_t entry_bytes = book_header.entry_bytes();
    const unsigned char *entries = book_bytes + book::HEADER_BYTES;
    std::uint64_t low = 0, high = book_header.entries;
    while (low < high) {
        const std::uint64_t middle = low + (high - low) / 2;
        const unsigned char *entry = entries + middle * entry_bytes;
        const book::Key found = book::get_key(entry, book_header.key_bytes);
        if (found == key) return book::value_of_byte(entry[book_header.key_bytes]);
        if (found < key)
            low = middle + 1;
        else
            high = middle;
    }
    return NOT_IN_BOOK;
}

}  // namespace zel::solver

using namespace zel;

// Far beyond any book a board that fits could want in memory.
constexpr std::size_t MAX_BOOK_BYTES = std::size_t{1} << 30;

int zel_load_book(const char *path) {
    ZEL_ASSERT(!move_in_progress);
    solver::release_book();
    std::FILE *file = std::fopen(path, "rb");
    if (!file) return ZEL_BOOK_CANNOT_READ;
    // Read until the end, but never without end: a device such as
    // /dev/zero is not a book from its first bytes on, and no book is
    // larger than MAX_BOOK_BYTES.
    std::size_t size = 0, room = 1 << 16;
    auto *bytes = static_cast<unsigned char *>(std::malloc(room));
    while (bytes) {
        size += std::fread(bytes + size, 1, room - size, file);
        if (size < room) break;
        if (std::memcmp(bytes, book::MAGIC, sizeof book::MAGIC) != 0 || room >= MAX_BOOK_BYTES) {
            std::fclose(file);
            std::free(bytes);
            return room >= MAX_BOOK_BYTES ? ZEL_BOOK_CANNOT_READ : ZEL_BOOK_NOT_A_BOOK;
        }
        room *= 2;
        auto *larger = static_cast<unsigned char *>(std::realloc(bytes, room));
        if (!larger) std::free(bytes);
        bytes = larger;
    }
    const bool read_whole = bytes && !std::ferror(file);
    std::fclose(file);
    if (!read_whole) {
        std::free(bytes);
        return ZEL_BOOK_CANNOT_READ;
    }
    return solver::take_book(bytes, size);
}

int zel_set_book(const void *bytes, long long size) {
    ZEL_ASSERT(!move_in_progress);
    solver::release_book();
    if (!bytes || size <= 0) return size == 0 ? 0 : ZEL_BOOK_NOT_A_BOOK;
    auto *copy = static_cast<unsigned char *>(std::malloc(static_cast<std::size_t>(size)));
    if (!copy) return ZEL_BOOK_CANNOT_READ;
    std::memcpy(copy, bytes, static_cast<std::size_t>(size));
    return solver::take_book(copy, static_cast<std::size_t>(size));
}

long long zel_book_shape(int *width, int *height, int *num, int *depth) {
    const book::Header &header = solver::book_header;
    if (width) *width = header.width;
    if (height) *height = header.height;
    if (num) *num = header.num;
    if (depth) *depth = solver::book_bytes ? header.depth : -1;
    return solver::book_bytes ? static_cast<long long>(header.entries) : 0;
}
