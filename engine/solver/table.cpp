#include "table.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../zel_internal.h"

namespace zel::solver {

Table table;
Table near_table;
std::int64_t table_megabytes = 64;

namespace {

// Buckets start on a cache line, so that each lies within one; the main
// table's on a huge page where the system has them (see prepare_table).
constexpr std::int64_t CACHE_LINE = 64;
#ifdef MADV_HUGEPAGE
constexpr std::int64_t HUGE_PAGE = std::int64_t{1} << 21;
constexpr std::int64_t TABLE_ALIGNMENT = HUGE_PAGE;
#else
constexpr std::int64_t TABLE_ALIGNMENT = CACHE_LINE;
#endif

// The near table's size, at most a quarter of the memory setting: small
// enough to stay in the processor's cache, where a probe takes a seventh of
// one in main memory (measured: 17 ns against 130 ns, on 7 x 6 the fastest
// of 1 to 8 MB).
constexpr std::int64_t NEAR_TABLE_BYTES = std::int64_t{4} << 20;
// A helper's own: those of 14 helpers and the shared one still fit in a
// processor cache of 32 MB (on 15 threads, 1 MB was as fast as 512 kB and
// 2 MB, and 4 MB each much slower).
constexpr std::int64_t HELPER_NEAR_TABLE_BYTES = std::int64_t{1} << 20;

// From `block` to the next multiple of `boundary`, a power of two.
std::int64_t bytes_to_boundary(const void *block, std::int64_t boundary) {
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    return static_cast<std::int64_t>((static_cast<std::uintptr_t>(boundary) - (address & (boundary - 1))) &
                                     (boundary - 1));
}

// Every probe lands at random in the table: with huge pages, far fewer of
// them also miss the address translation cache. Only a hint; a system
// without them just keeps small pages.
void ask_for_huge_pages(void *block, std::int64_t bytes) {
#ifdef MADV_HUGEPAGE
    auto *start = static_cast<char *>(block) + bytes_to_boundary(block, HUGE_PAGE);
    const std::int64_t whole_pages = (bytes - (start - static_cast<char *>(block))) / HUGE_PAGE * HUGE_PAGE;
    if (whole_pages > 0) madvise(start, static_cast<std::size_t>(whole_pages), MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

}  // namespace

void prepare_table(int width, int height, int num, std::int64_t bucket_bytes) {
    const std::int64_t bytes = table_megabytes << 20;
    const bool same_shape = table.width == width && table.height == height && table.num == num;
    if (table.buckets && table.bytes == bytes && same_shape) return;
    if (!table.buckets || table.bytes != bytes) {
        release_table();
        // Buckets starting on a huge page put the whole table, the near one
        // at its end included, in huge pages: otherwise the parts of the
        // block before the first huge page's boundary and after the last (up
        // to half the near table) are in small pages, whose probes miss the
        // address translation cache as often as not. The slack before the
        // buckets is never touched, so it takes no memory.
        table.block = safemalloc(size_sum(bytes, TABLE_ALIGNMENT));
        table.buckets = static_cast<char *>(table.block) + bytes_to_boundary(table.block, TABLE_ALIGNMENT);
        table.bytes = bytes;
        ask_for_huge_pages(table.buckets, bytes);
    }
    // A zeroed entry holds no bound (table.h).
    std::memset(table.buckets, 0, static_cast<std::size_t>(bytes));
    const std::int64_t near_buckets = std::min(NEAR_TABLE_BYTES, bytes / 4) / bucket_bytes;
    table.bucket_count = bytes / bucket_bytes - near_buckets;
    // Right after the main table's last bucket, so aligned as its buckets are.
    near_table.buckets = static_cast<char *>(table.buckets) + table.bucket_count * bucket_bytes;
    near_table.bucket_count = near_buckets;
    table.bucket_bytes = near_table.bucket_bytes = bucket_bytes;
    table.width = width;
    table.height = height;
    table.num = num;
}

HelperNearTable::HelperNearTable() {
    const std::int64_t bytes = std::min(HELPER_NEAR_TABLE_BYTES, near_table.bucket_count * near_table.bucket_bytes);
    if (bytes <= 0) return;
    // Zeroed: no bound (table.h).
    void *block = std::calloc(static_cast<std::size_t>(bytes + CACHE_LINE), 1);
    if (!block) return;
    own_ = near_table;  // the shape and the size of a bucket
    own_.block = block;
    own_.buckets = static_cast<char *>(block) + bytes_to_boundary(block, CACHE_LINE);
    own_.bytes = bytes;
    own_.bucket_count = bytes / near_table.bucket_bytes;
}

HelperNearTable::~HelperNearTable() { std::free(own_.block); }

void release_table() {
    std::free(table.block);
    table = Table{};
    near_table = Table{};
}

}  // namespace zel::solver
