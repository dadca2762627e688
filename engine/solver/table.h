// The transposition tables of the exact search: bounds on the values of
// positions already searched, by key. A position's value does not depend on
// how it was reached, so the table outlives a solve: it serves later solves
// on the same shape, after a move or in another game, until a solve on
// another shape clears it or the engine is reset.
#pragma once

#include <cstdint>

#include "position.h"

namespace zel::solver {

// Values are in the search's scale (search.h), within -127 to 127. A bound
// is kept offset so that a zeroed entry holds none: `lower_plus` is the
// lower bound plus 128 and `upper_minus` 127 minus the upper bound.
// `best_plus` is one more than the column of the move that last proved a
// lower bound, 0 for none: the first move to try. `empty_cells` measures
// the work the entry saves: its position's empty cells.
template <class Word>
struct Entry {
    Word key;
    std::uint8_t lower_plus, upper_minus, best_plus, empty_cells;
};

// Two entries share a cache line: the first keeps the position with the
// most empty cells stored there, the second whatever came last.
template <class Word>
struct alignas(2 * sizeof(Entry<Word>)) Bucket {
    Entry<Word> kept, last;
};

constexpr int NO_LOWER_BOUND = -128;
constexpr int NO_UPPER_BOUND = 127;

struct Table {
    void *block = nullptr;    // as allocated
    void *buckets = nullptr;  // within it, aligned
    std::int64_t bucket_count = 0;
    std::int64_t bytes = 0;
    int width = 0, height = 0, num = 0;  // the shape the entries are for
};
// The memory setting is one block: most of it the main table, and the rest,
// at its end, a small table for positions with fewer empty cells, small
// enough to stay in the processor's cache (it has no block of its own).
extern Table table;
extern Table near_table;
extern std::int64_t table_megabytes;

// Makes the tables ready for a solve on this shape: allocated at the size of
// the memory setting, and cleared when they held another shape.
void prepare_table(int width, int height, int num, std::int64_t bucket_bytes);
void release_table();

template <class Word>
inline std::uint64_t mix(Word key) {
    std::uint64_t h = static_cast<std::uint64_t>(key);
    if constexpr (sizeof(Word) > 8) h ^= static_cast<std::uint64_t>(key >> 64) * 0xC2B2AE3D27D4EB4Full;
    h *= 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

template <class Word>
inline Bucket<Word> &bucket_for(const Table &t, Word key) {
    const auto index =
        static_cast<std::uint64_t>((static_cast<Word128>(mix(key)) * static_cast<std::uint64_t>(t.bucket_count)) >> 64);
    return static_cast<Bucket<Word> *>(t.buckets)[index];
}

// What the table knows of a position; a column of -1 for no move known.
struct Known {
    int lower, upper, best_column;
};
constexpr Known NOTHING_KNOWN{NO_LOWER_BOUND, NO_UPPER_BOUND, -1};

template <class Word>
inline Known probe(const Table &t, Word key) {
    const Bucket<Word> &bucket = bucket_for(t, key);
    const Entry<Word> *entry = bucket.kept.key == key ? &bucket.kept : bucket.last.key == key ? &bucket.last : nullptr;
    if (!entry) return NOTHING_KNOWN;
    return Known{entry->lower_plus + NO_LOWER_BOUND, NO_UPPER_BOUND - entry->upper_minus, entry->best_plus - 1};
}

// The bucket's memory line on its way to the cache, for a probe soon.
template <class Word>
inline void prefetch(const Table &t, Word key) {
    __builtin_prefetch(&bucket_for(t, key));
}
// WebAssembly has no prefetch (the call above compiles to nothing): there a
// fetch ahead is not worth working out a key for.
#ifdef __wasm__
constexpr bool PREFETCH_WORKS = false;
#else
constexpr bool PREFETCH_WORKS = true;
#endif

// The entry that a bound on the position goes into: its own, or a fresh
// one in the place of the position with fewer empty cells.
template <class Word>
inline Entry<Word> &entry_to_store(const Table &t, Word key, int empty_cells) {
    Bucket<Word> &bucket = bucket_for(t, key);
    if (bucket.kept.key == key) return bucket.kept;
    if (bucket.last.key == key) return bucket.last;
    Entry<Word> &entry = empty_cells >= bucket.kept.empty_cells ? bucket.kept : bucket.last;
    if (&entry == &bucket.kept) bucket.last = bucket.kept;  // the one it replaces may still serve
    entry = Entry<Word>{key, 0, 0, 0, static_cast<std::uint8_t>(empty_cells)};
    return entry;
}

template <class Word>
inline void store_lower(const Table &t, Word key, int empty_cells, int lower, int best_column) {
    Entry<Word> &entry = entry_to_store(t, key, empty_cells);
    entry.lower_plus = static_cast<std::uint8_t>(lower - NO_LOWER_BOUND);
    entry.best_plus = static_cast<std::uint8_t>(best_column + 1);
}

template <class Word>
inline void store_upper(const Table &t, Word key, int empty_cells, int upper) {
    Entry<Word> &entry = entry_to_store(t, key, empty_cells);
    entry.upper_minus = static_cast<std::uint8_t>(NO_UPPER_BOUND - upper);
}

}  // namespace zel::solver
