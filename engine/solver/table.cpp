#include "table.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../zel_internal.h"

namespace zel::solver {

Table table;
std::int64_t table_megabytes = 64;

namespace {

constexpr std::int64_t CACHE_LINE = 64;

// Every probe lands at random in the table: with huge pages, far fewer of
// them also miss the address translation cache. Only a hint; a system
// without them just keeps small pages.
void ask_for_huge_pages(void *block, std::int64_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t{1} << 21;
    const auto start = (reinterpret_cast<std::uintptr_t>(block) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(block) + static_cast<std::uintptr_t>(bytes)) & ~(HUGE_PAGE - 1);
    if (end > start) madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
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
        // Buckets start on a cache line, so each lies within one.
        table.block = safemalloc(size_sum(bytes, CACHE_LINE));
        table.buckets = reinterpret_cast<void *>((reinterpret_cast<std::uintptr_t>(table.block) + CACHE_LINE - 1) &
                                                 ~std::uintptr_t{CACHE_LINE - 1});
        table.bytes = bytes;
        ask_for_huge_pages(table.buckets, bytes);
    }
    // A zeroed entry holds no bound (table.h).
    std::memset(table.buckets, 0, static_cast<std::size_t>(bytes));
    table.bucket_count = bytes / bucket_bytes;
    table.width = width;
    table.height = height;
    table.num = num;
}

void release_table() {
    std::free(table.block);
    table = Table{};
}

}  // namespace zel::solver
