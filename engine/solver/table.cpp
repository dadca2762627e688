#include "table.h"

#include <cstdlib>
#include <cstring>

#include "../zel_internal.h"

namespace zel::solver {

Table table;
std::int64_t table_megabytes = 64;

void prepare_table(int width, int height, int num, std::int64_t entry_bytes) {
    const std::int64_t bytes = table_megabytes << 20;
    const bool same_shape = table.width == width && table.height == height && table.num == num;
    if (table.entries && table.bytes == bytes && same_shape) return;
    if (!table.entries || table.bytes != bytes) {
        release_table();
        table.entries = safemalloc(bytes);
        table.bytes = bytes;
    }
    // A zeroed entry holds no bound (table.h).
    std::memset(table.entries, 0, static_cast<std::size_t>(bytes));
    table.entry_count = bytes / entry_bytes;
    table.width = width;
    table.height = height;
    table.num = num;
}

void release_table() {
    std::free(table.entries);
    table = Table{};
}

}  // namespace zel::solver
