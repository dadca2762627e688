// The book's making, in shards, and the merge of shards into the book.
#pragma once

#include <string>
#include <vector>

#include "positions.h"

namespace book_maker {

struct MakeOptions {
    Shape shape;
    int shard_index = 1, shard_count = 1;
    bool sharded = false;  // writes shard shard_index of shard_count, not the book
    int processes = 1;
    int memory = 64;  // megabytes of each solver's table
    std::string out;
};

// Each returns the program's exit status, having said what went wrong.
int make(const MakeOptions &options);
int merge(const std::string &out, const std::vector<std::string> &shards);
// Checks that the book holds exactly the positions it should and that
// `sample` of its entries with at least `from_ply` pieces, drawn with
// `seed`, agree with fresh solves; DEEPEST_PLY for the book's own depth.
constexpr int DEEPEST_PLY = -1;
int check(const std::string &path, int sample, int from_ply, unsigned seed, int memory);

// The value of the position the moves reach, found by the engine's solver,
// on the book's scale.
int solve_value(const Shape &shape, const std::vector<int> &columns);

}  // namespace book_maker
