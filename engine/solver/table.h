// The transposition tables of the exact search: bounds on the values of
// positions already searched, by key. A position's value does not depend on
// how it was reached, so the table outlives a solve: it serves later solves
// on the same shape, after a move or in another game, until a solve on
// another shape clears it or the engine is reset.
#pragma once

#include <atomic>
#include <cstdint>

#include "position.h"

namespace zel::solver {

// Values are in the search's scale (search.h), within -127 to 127. An
// entry's data is one 32-bit word of four bytes. A bound is kept offset so
// that a zeroed entry holds none: `lower_plus` is the lower bound plus 128
// and `upper_minus` 127 minus the upper bound. `best_plus` is one more than
// the column of the move that last proved a lower bound, 0 for none: the
// first move to try. `empty_cells` measures the work the entry saves: its
// position's empty cells.
struct EntryData {
    std::uint8_t lower_plus, upper_minus, best_plus, empty_cells;

    static EntryData unpack(std::uint32_t word) {
        return EntryData{static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                         static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
    }
    std::uint32_t pack() const {
        return std::uint32_t{lower_plus} | std::uint32_t{upper_minus} << 8 | std::uint32_t{best_plus} << 16 |
               std::uint32_t{empty_cells} << 24;
    }
};

// Two entries share a cache line: the first keeps the position with the
// most empty cells stored there, the second whatever came last.
//
// Threads share the table without locks. A store takes the bucket's
// version from even to odd and back to the next even number, and gives up
// when another store holds it (a table may always forget); a probe reads
// the version before and after the entries and takes nothing when they
// differ or a store was under way, so it never sees half of one store and
// half of another. Every field is atomic, its loads acquire and its stores
// release, so that a probe that sees any part of a store also sees the odd
// version before it: on x86 they are plain moves, and only the store's
// exchange of the version costs more.
template <class Word>
struct alignas(sizeof(Word) == 8 ? 32 : 64) Bucket {
    static constexpr int KEY_WORDS = sizeof(Word) / 8;
    static constexpr int KEPT = 0, LAST = 1;
    std::atomic<std::uint32_t> version;
    std::atomic<std::uint32_t> data[2];
    std::atomic<std::uint64_t> keys[2][KEY_WORDS];

    Word key_of(int entry) const {
        Word key = keys[entry][0].load(std::memory_order_acquire);
        if constexpr (KEY_WORDS == 2) key |= Word{keys[entry][1].load(std::memory_order_acquire)} << 64;
        return key;
    }
    void set_key(int entry, Word key) {
        keys[entry][0].store(static_cast<std::uint64_t>(key), std::memory_order_release);
        if constexpr (KEY_WORDS == 2)
            keys[entry][1].store(static_cast<std::uint64_t>(key >> 64), std::memory_order_release);
    }
};

constexpr int NO_LOWER_BOUND = -128;
constexpr int NO_UPPER_BOUND = 127;

struct Table {
    void *block = nullptr;    // as allocated
    void *buckets = nullptr;  // within it, aligned
    std::int64_t bucket_count = 0;
    std::int64_t bytes = 0;
    std::int64_t bucket_bytes = 0;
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

// A helper thread's own near table, for one solve. Only the main table is
// shared: a near table that every thread wrote to would have its cache
// lines taken from one processor to another at almost every node, which
// cost more than what the threads learn from each other down there
// (measured on 7 x 6). At most the size of the shared near table, and none
// (`get` null) when the memory for it is lacking.
class HelperNearTable {
public:
    HelperNearTable();
    ~HelperNearTable();
    HelperNearTable(const HelperNearTable &) = delete;
    HelperNearTable &operator=(const HelperNearTable &) = delete;
    const Table *get() const { return own_.buckets ? &own_ : nullptr; }

private:
    Table own_;
};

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

// `Shared`: whether other threads may store into the table meanwhile.
template <bool Shared, class Word>
inline Known probe(const Table &t, Word key) {
    const Bucket<Word> &bucket = bucket_for(t, key);
    const std::uint32_t version = Shared ? bucket.version.load(std::memory_order_acquire) : 0;
    const int entry = bucket.key_of(Bucket<Word>::KEPT) == key   ? Bucket<Word>::KEPT
                      : bucket.key_of(Bucket<Word>::LAST) == key ? Bucket<Word>::LAST
                                                                 : -1;
    if (entry < 0) return NOTHING_KNOWN;
    const EntryData data = EntryData::unpack(bucket.data[entry].load(std::memory_order_acquire));
    if (Shared && ((version & 1) || bucket.version.load(std::memory_order_relaxed) != version)) return NOTHING_KNOWN;
    return Known{data.lower_plus + NO_LOWER_BOUND, NO_UPPER_BOUND - data.upper_minus, data.best_plus - 1};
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

// Changes the position's entry (its own, or a fresh one in the place of the
// position with fewer empty cells) by `change`, which takes its data. A
// thread alone neither takes the bucket nor moves its version: no probe
// looks at it meanwhile.
template <bool Shared, class Word, class Change>
inline void store(const Table &t, Word key, int empty_cells, Change change) {
    Bucket<Word> &bucket = bucket_for(t, key);
    std::uint32_t version = 0;
    if constexpr (Shared) {
        // Acquired: the entries as the last store left them.
        version = bucket.version.load(std::memory_order_acquire);
        if ((version & 1) || !bucket.version.compare_exchange_strong(version, version + 1, std::memory_order_acquire,
                                                                     std::memory_order_relaxed))
            return;  // another thread stores into the bucket
    }
    constexpr int KEPT = Bucket<Word>::KEPT, LAST = Bucket<Word>::LAST;
    int entry = bucket.key_of(KEPT) == key ? KEPT : bucket.key_of(LAST) == key ? LAST : -1;
    EntryData data{};
    if (entry >= 0) {
        data = EntryData::unpack(bucket.data[entry].load(std::memory_order_relaxed));
    } else {
        const std::uint32_t kept = bucket.data[KEPT].load(std::memory_order_relaxed);
        entry = empty_cells >= EntryData::unpack(kept).empty_cells ? KEPT : LAST;
        if (entry == KEPT) {  // the one it replaces may still serve
            bucket.set_key(LAST, bucket.key_of(KEPT));
            bucket.data[LAST].store(kept, std::memory_order_release);
        }
        bucket.set_key(entry, key);
        data.empty_cells = static_cast<std::uint8_t>(empty_cells);
    }
    change(data);
    bucket.data[entry].store(data.pack(), std::memory_order_release);
    if constexpr (Shared) bucket.version.store(version + 2, std::memory_order_release);
}

template <bool Shared, class Word>
inline void store_lower(const Table &t, Word key, int empty_cells, int lower, int best_column) {
    store<Shared>(t, key, empty_cells, [&](EntryData &data) {
        data.lower_plus = static_cast<std::uint8_t>(lower - NO_LOWER_BOUND);
        data.best_plus = static_cast<std::uint8_t>(best_column + 1);
    });
}

template <bool Shared, class Word>
inline void store_upper(const Table &t, Word key, int empty_cells, int upper) {
    store<Shared>(t, key, empty_cells,
                  [&](EntryData &data) { data.upper_minus = static_cast<std::uint8_t>(NO_UPPER_BOUND - upper); });
}

}  // namespace zel::solver
