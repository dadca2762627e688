// The transposition table of the exact search: bounds on the values of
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
template <class Word>
struct Entry {
    Word key;
    std::uint8_t lower_plus, upper_minus;
};

constexpr int NO_LOWER_BOUND = -128;
constexpr int NO_UPPER_BOUND = 127;

struct Table {
    void *entries = nullptr;
    std::int64_t entry_count = 0;
    std::int64_t bytes = 0;
    int width = 0, height = 0, num = 0;  // the shape the entries are for
};
extern Table table;
extern std::int64_t table_megabytes;

// Makes the table ready for a solve on this shape: allocated at the size of
// the memory setting, and cleared when it held another shape.
void prepare_table(int width, int height, int num, std::int64_t entry_bytes);
void release_table();

template <class Word>
inline std::uint64_t mix(Word key) {
    std::uint64_t h = static_cast<std::uint64_t>(key);
    if constexpr (sizeof(Word) > 8) h ^= static_cast<std::uint64_t>(key >> 64) * 0xC2B2AE3D27D4EB4Full;
    h *= 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

template <class Word>
inline Entry<Word> &entry_for(Word key) {
    const auto index = static_cast<std::uint64_t>(
        (static_cast<Word128>(mix(key)) * static_cast<std::uint64_t>(table.entry_count)) >> 64);
    return static_cast<Entry<Word> *>(table.entries)[index];
}

template <class Word>
inline void probe(Word key, int &lower, int &upper) {
    const Entry<Word> &entry = entry_for(key);
    if (entry.key == key) {
        lower = entry.lower_plus + NO_LOWER_BOUND;
        upper = NO_UPPER_BOUND - entry.upper_minus;
    } else {
        lower = NO_LOWER_BOUND;
        upper = NO_UPPER_BOUND;
    }
}

// Records a bound; another position in the entry gives way to it.
template <class Word>
inline void store_lower(Word key, int lower) {
    Entry<Word> &entry = entry_for(key);
    if (entry.key != key) {
        entry.key = key;
        entry.upper_minus = 0;
    }
    entry.lower_plus = static_cast<std::uint8_t>(lower - NO_LOWER_BOUND);
}

template <class Word>
inline void store_upper(Word key, int upper) {
    Entry<Word> &entry = entry_for(key);
    if (entry.key != key) {
        entry.key = key;
        entry.lower_plus = 0;
    }
    entry.upper_minus = static_cast<std::uint8_t>(NO_UPPER_BOUND - upper);
}

}  // namespace zel::solver
