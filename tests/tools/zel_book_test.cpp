// zel-book end to end: books made whole and in shards, a making that goes
// on after a stop, merges and checks that refuse what is wrong, through
// what the tool prints and its exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "book_file.h"
#include "scratch.h"

namespace {

// The run starts in the test's own directory, so a plain name such as one.book is a file there,
// and messages show names as they were given.
RunResult book_tool(const TestDir &dir, const std::vector<std::string> &options) {
    std::vector<std::string> args{ZEL_BOOK_PATH};
    args.insert(args.end(), options.begin(), options.end());
    return run_in(dir.path(), args);
}

const std::vector<std::string> SMALL = {"--board", "5x4", "--num", "4", "--depth", "7"};

// Appends to its own copy of the first list, so SMALL stays unchanged for the next call.
std::vector<std::string> with(std::vector<std::string> first, const std::vector<std::string> &more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

std::string bytes_of(const std::vector<unsigned char> &bytes) { return std::string(bytes.begin(), bytes.end()); }

// Two routes to one book: a single run with three processes, and three shards merged. Equal bytes
// show that neither the number of processes nor the split leaves a trace in the file.
TEST(BookTool, ShardsMergeIntoTheBookOfOneRunThatFreshSolvesAgreeWith) {
    TestDir dir;
    const RunResult one = book_tool(dir, with({"make"}, with(SMALL, {"--processes", "3", "--out", "one.book"})));
    ASSERT_EQ(one.status, 0) << one.printed();
    EXPECT_NE(one.out.find("positions a second"), std::string::npos) << one.out;
    std::vector<std::string> shards;
    for (int k = 1; k <= 3; ++k) {
        const std::string name = "part-" + std::to_string(k);
        const RunResult shard =
            book_tool(dir, with({"make"}, with(SMALL, {"--shard", std::to_string(k) + "/3", "--out", name})));
        ASSERT_EQ(shard.status, 0) << shard.printed();
        shards.push_back(name);
    }
    const RunResult merged = book_tool(dir, with({"merge", "--out", "merged.book"}, shards));
    ASSERT_EQ(merged.status, 0) << merged.printed();
    EXPECT_EQ(read_file(dir / "merged.book"), read_file(dir / "one.book"));
    EXPECT_FALSE(fs::exists(dir / "one.book.progress"));

    // Every entry, the shallower ones worked out from the deepest, solved afresh.
    const RunResult checked = book_tool(dir, {"check", "one.book", "--sample", "100000"});
    // The sample asked for is larger than the book, so all 6501 entries are solved, not a part of
    // them.
    EXPECT_EQ(checked.status, 0) << checked.printed();
    EXPECT_NE(checked.out.find("5x4 num 4 depth 7, 6501 positions"), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find("6501 of 6501 sampled agree"), std::string::npos) << checked.out;
    // Only the deepest entries, whatever the depth: those of 7 pieces.
    const RunResult deepest = book_tool(dir, {"check", "one.book", "--sample", "100000", "--deepest"});
    EXPECT_EQ(deepest.status, 0) << deepest.printed();
    // 4090 entries have 7 pieces, which leaves 6501 - 4090 = 2411 with fewer, passed over by
    // --deepest.
    EXPECT_NE(deepest.out.find("4090 of 4090 sampled agree"), std::string::npos) << deepest.out;

    // Made again: nothing to do.
    const RunResult again = book_tool(dir, with({"make"}, with(SMALL, {"--out", "one.book"})));
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "one.book: already made\n");
}

TEST(BookTool, GoesOnAfterAStopKeepingWhatWasSolved) {
    TestDir dir;
    // Shard 1/1 is all of the deepest positions, those a run has to solve; merge works out the
    // shallower ones from them. The file gives the test both the entries to write as progress and
    // the reference book.
    ASSERT_EQ(book_tool(dir, with({"make"}, with(SMALL, {"--shard", "1/1", "--out", "all"}))).status, 0);
    ASSERT_EQ(book_tool(dir, with({"merge", "--out", "reference.book"}, {"all"})).status, 0);
    std::string problem;
    const auto deepest = book_maker::read_book_file((dir / "all").string(), problem);
    ASSERT_TRUE(deepest) << problem;

    // What a run stopped by a kill leaves: its first line, some positions,
    // and a line cut short. The lines already there are taken as solved:
    // a wrong one put there shows in the book.
    std::string progress = "zel-book progress 1 5x4 num 4 depth 7 shard 1/1\n";
    // A key is written in plain lower-case hexadecimal, with no prefix or padding. At 64 bits it
    // takes at most 16 digits, so text has room to spare.
    const auto hex = [](book_maker::Key key) {
        char text[40];
        std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(key));
        return std::string(text);
    };
    for (std::size_t i = 0; i < 40; ++i)
        progress += hex(deepest->entries[i].first) + " " + std::to_string(deepest->entries[i].second) + "\n";
    // The 41st line has no newline, so its value may be only the first digits of the real one. It
    // must be dropped and its position solved again; taken as it stands, it would make 41 solved
    // before, not 40.
    progress += hex(deepest->entries[40].first) + " 1";
    write_file(dir / "resumed.book.progress", progress);
    // The progress above names shard 1/1, yet no --shard is given here: a run for a whole book
    // counts as shard 1 of 1, so the two fit.
    const RunResult resumed = book_tool(dir, with({"make"}, with(SMALL, {"--out", "resumed.book"})));
    ASSERT_EQ(resumed.status, 0) << resumed.printed();
    EXPECT_NE(resumed.out.find(", 40 solved before"), std::string::npos) << resumed.out;
    EXPECT_NE(resumed.out.find("solved " + std::to_string(deepest->entries.size() - 40) + " positions"),
              std::string::npos)
        << resumed.out;
    EXPECT_EQ(read_file(dir / "resumed.book"), read_file(dir / "reference.book"));

    // The progress of another book is not mixed in.
    write_file(dir / "other.book.progress", "zel-book progress 1 5x4 num 4 depth 6 shard 1/1\n");
    const RunResult other = book_tool(dir, with({"make"}, with(SMALL, {"--out", "other.book"})));
    EXPECT_EQ(other.status, 1);
    EXPECT_EQ(other.err,
              "zel-book: other.book.progress: the progress of another book or shard (5x4 num 4 depth 7 shard 1/1 "
              "wanted); remove it or give another --out\n");
    write_file(dir / "stray.book.progress", progress.substr(0, progress.find('\n') + 1) + "12345 3\n");
    const RunResult stray = book_tool(dir, with({"make"}, with(SMALL, {"--out", "stray.book"})));
    EXPECT_EQ(stray.status, 1);
    EXPECT_EQ(stray.err, "zel-book: stray.book.progress: line 2 is not a position of this shard\n");
}

TEST(BookTool, MergesOnlyEveryShardOfOneBookEachWhole) {
    TestDir dir;
    for (const char *shard : {"1/2", "2/2"})
        ASSERT_EQ(book_tool(dir, with({"make"}, with(SMALL, {"--shard", shard, "--out", std::string("s") + shard[0]})))
                      .status,
                  0);
    // Shard 2/2 has the index that s1 lacks, and num is 4 by default as in SMALL, so only the
    // depth tells it from a true partner of s1.
    ASSERT_EQ(book_tool(dir, {"make", "--board", "5x4", "--depth", "6", "--shard", "2/2", "--out", "shallower"}).status,
              0);
    ASSERT_EQ(book_tool(dir, with({"make"}, with(SMALL, {"--out", "whole.book"}))).status, 0);
    std::string problem;
    const auto first = book_maker::read_book_file((dir / "s1").string(), problem);
    ASSERT_TRUE(first) << problem;
    // Shard 2's header over shard 1's positions, rightly summed.
    zel::book::Header header = first->header;
    header.shard_index = 2;
    // The bytes are made from the changed header, so the checksum fits. Merge can refuse the file
    // only by comparing its positions with those shard 2 ought to hold.
    write_file(dir / "mislabelled", bytes_of(book_maker::book_bytes(header, first->entries)));
    const std::string s2 = read_file(dir / "s2").value_or("");
    // Only the last byte is replaced and the size stays the same, so the contents, not the length,
    // give the file away.
    write_file(dir / "damaged", s2.substr(0, s2.size() - 1) + "\x7f");

    struct Case {
        std::vector<std::string> shards;
        std::string message;
    } cases[] = {
        {{"s1"}, "shard 2 of 2 is missing"},
        {{"s1", "s1"}, "s1: shard 1 twice"},
        {{"s1", "shallower"}, "shallower: a shard of another book than s1"},
        {{"s1", "whole.book"}, "whole.book: a whole book, not a shard"},
        {{"s1", "damaged"}, "damaged: a damaged book (its header, size, checksum or order of keys is wrong)"},
        {{"s1", "mislabelled"}, "shard 2 does not hold exactly its positions"},
        {{"mislabelled", "s2"}, "shard 2 twice"},
        {{"s1", "missing"}, "missing: cannot be read"},
    };
    for (const Case &c : cases) {
        const RunResult merged = book_tool(dir, with({"merge", "--out", "merged.book"}, c.shards));
        EXPECT_EQ(merged.status, 1) << c.message;
        EXPECT_NE(merged.err.find(c.message), std::string::npos) << merged.err;
        // Every case is refused, so no earlier one can have left this file: a refused merge must
        // leave nothing under the name asked for.
        EXPECT_FALSE(fs::exists(dir / "merged.book")) << c.message;
    }
    // Shard 1's label over shard 2's positions.
    header.shard_index = 1;
    const auto second = book_maker::read_book_file((dir / "s2").string(), problem);
    ASSERT_TRUE(second) << problem;
    // With s2 beside it, indexes 1 and 2 are each present once, so nothing but the positions can
    // refuse this pair.
    write_file(dir / "swapped", bytes_of(book_maker::book_bytes(header, second->entries)));
    const RunResult swapped = book_tool(dir, {"merge", "--out", "merged.book", "swapped", "s2"});
    EXPECT_EQ(swapped.status, 1);
    EXPECT_EQ(swapped.err, "zel-book: shard 1 does not hold exactly its positions\n");
}

TEST(BookTool, CheckFindsAValueTheSolverDoesNotAndAMissingPosition) {
    TestDir dir;
    ASSERT_EQ(book_tool(dir, {"make", "--board", "4x4", "--num", "3", "--depth", "3", "--out", "good.book"}).status, 0);
    std::string problem;
    auto book = book_maker::read_book_file((dir / "good.book").string(), problem);
    ASSERT_TRUE(book) << problem;
    // The empty board's entry, which is the smallest key: 1 above each empty column.
    auto entries = book->entries;
    // For a whole number v, -v - 1 is never v itself: 0 becomes -1 and 4 becomes -5. The entry is
    // thus wrong whatever the solver finds, and as the file is encoded afresh, only solving shows
    // it.
    entries[0].second = -entries[0].second - 1;
    write_file(dir / "wrong.book", bytes_of(book_maker::book_bytes(book->header, entries)));
    // With up to 3 pieces on 4 columns there are at most 1 + 4 + 16 + 64 = 85 positions, so a
    // sample of 1000 takes in every entry, the changed one too.
    const RunResult wrong = book_tool(dir, {"check", "wrong.book", "--sample", "1000"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("zel-book: wrong.book: the empty board has " + std::to_string(entries[0].second) +
                             ", the solver finds " + std::to_string(book->entries[0].second)),
              std::string::npos)
        << wrong.err;
    entries = book->entries;
    // Dropping the last key leaves the others in order, so the file still reads as a book and only
    // the count is wrong.
    entries.pop_back();
    write_file(dir / "short.book", bytes_of(book_maker::book_bytes(book->header, entries)));
    const RunResult short_book = book_tool(dir, {"check", "short.book"});
    EXPECT_EQ(short_book.status, 1);
    EXPECT_EQ(short_book.err, "zel-book: short.book: " + std::to_string(entries.size()) + " positions, not the " +
                                  std::to_string(book->entries.size()) + " of 4x4 num 3 depth 3\n");
}

TEST(BookTool, RefusesACommandLineOrAFileItCannotUse) {
    TestDir dir;
    write_file(dir / "taken", "not a book");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"make", "--board", "4x4", "--depth", "16", "--out", "b"},
         2,
         "zel-book: --depth 16: a book's positions have an empty cell (zel-book --help for the options)\n"},
        {{"make", "--board", "4x4", "--depth", "3", "--shard", "3/2", "--out", "b"},
         2,
         "zel-book: --shard 3/2: K runs from 1 to N, N at most 65535 (zel-book --help for the options)\n"},
        {{"make", "--board", "20x6", "--depth", "3", "--out", "b"},
         2,
         "zel-book: --board 20x6 is too large: width x (height + 1) must be at most 128 (zel-book --help for the "
         "options)\n"},
        {{"make", "--board", "4x4", "--depth", "3", "--out", "taken"},
         1,
         "zel-book: taken: not a book (no book header); remove it to make the book afresh\n"},
        {{"check", "taken"}, 1, "zel-book: taken: not a book (no book header)\n"},
        // A device is never read as a book nor replaced by one.
        {{"make", "--board", "4x4", "--depth", "3", "--out", "/dev/full"},
         1,
         "zel-book: /dev/full: not a regular file\n"},
        {{"merge", "--out", "/dev/full", "taken"}, 1, "zel-book: /dev/full: not a regular file\n"},
        {{"check", "/dev/zero"}, 1, "zel-book: /dev/zero: not a regular file\n"},
    };
    // The limits behind the first cases: 4x4 has 16 cells, so depth 16 would be a full board; in
    // 3/2 the index is above the count; 20 x (6 + 1) = 140 is above 128.
    for (const Case &c : cases) {
        const RunResult result = book_tool(dir, c.args);
        EXPECT_EQ(result.status, c.status) << c.message;
        EXPECT_EQ(result.err, c.message);
    }
}

TEST(BookTool, FailsWhenItsReportCannotBeWritten) {
    TestDir dir;
    // The shell puts /dev/full, where every write fails for lack of space, in place of the output
    // that run_in would otherwise collect.
    const std::string command = std::string(ZEL_BOOK_PATH) + " make --board 4x4 --depth 3 --out small.book >/dev/full";
    const RunResult result = run_in(dir.path(), {"/bin/sh", "-c", command});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "zel-book: cannot write to standard output: No space left on device\n");
}

}  // namespace
