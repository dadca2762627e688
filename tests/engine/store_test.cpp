// Storing a game in a file and restoring it, and refusing damaged files.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "file_size_limit.h"
#include "fixtures.h"
#include "scratch.h"

namespace {

// Layout of a stored 7 x 6 game with 4 to win: offsets within the file.
constexpr int RECORD_BYTES = 608;
// A record follows from 42 cells and 69 lines: one byte a cell, then 69 four-byte values for
// player 0 (42 to 317), the same for player 1 (318 to 593), two four-byte scores, a two-byte
// winner and a four-byte piece count, which ends at 608.
constexpr int CELLS = 0, VALUES0 = 42, VALUES1 = 318, SCORE0 = 594, SCORE1 = 598, WINNER = 602, PIECES = 604;
// The records start after a header of six 32-bit integers, hence 24. record_at(2) is 24 + 608 * 2
// = 1240.
constexpr int record_at(int k) { return 24 + RECORD_BYTES * k; }
// The line map comes straight after the last record, where one more record would begin. With one
// position it starts at 632, takes 42 * 69 = 2898 bytes and ends at 3530; a caller's block follows
// from there.
constexpr int map_at(int positions) { return record_at(positions); }

// The contents of a file, empty when it cannot be read.
std::string contents(const fs::path &path) { return read_file(path).value_or(""); }

// Takes the highest byte first, so the byte at `offset` ends up lowest: 58 05 00 00 gives 0x558 =
// 1368. The cast to unsigned char keeps a byte above 127 from spreading its sign over the higher
// bits, and at() throws when the string is too short.
std::int32_t get32(const std::string &bytes, int offset) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes.at(offset + i));
    return static_cast<std::int32_t>(v);
}

// Overwrites four bytes that must already be there; it does not lengthen the string. The shift
// works on the unsigned value, so a negative one is written in two's complement: -1 becomes four
// bytes FF.
void put32(std::string &bytes, int offset, std::int32_t value) {
    for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<char>(static_cast<std::uint32_t>(value) >> (8 * i));
}

// Every field of the engine state that a store and restore must carry or rebuild.
struct Entry {
    // The board column by column, `height` bytes for each, in the order the file holds the cells.
    std::string cells;
    std::vector<std::int32_t> values[2];
    std::int32_t score[2];
    int winner, num_pieces;
    bool operator==(const Entry &) const = default;
};

struct EngineState {
    int width, height, num, line_count, full_line_value, depth;
    // Whether `current` points at the entry `depth` names. Keeping the relation rather than the
    // pointer leaves no address in the comparison of two states.
    bool current_is_depth_entry;
    std::vector<Entry> entries;  // all positions_allocated of them
    std::string line_map;
    std::vector<int> column_order;
    bool operator==(const EngineState &) const = default;
};

// Copies everything out of the engine's globals, so the result can still be compared after the
// game is finished or replaced. A game must be in progress: without one the line map and the
// column order are null.
EngineState capture() {
    using namespace zel;
    EngineState s{width, height, num, line_count, full_line_value, depth, current == &position_stack[depth],
                  {},    {},     {}};
    // Goes up to positions_allocated, not just to `depth`, so what a search left in the scratch
    // entries is compared as well.
    for (int k = 0; k < positions_allocated; ++k) {
        const Position &p = position_stack[k];
        Entry e{{}, {}, {p.score[0], p.score[1]}, p.winner, p.num_pieces};
        for (int c = 0; c < width; ++c) e.cells.append(p.board[c], height);
        for (int q = 0; q < 2; ++q) e.values[q].assign(p.line_value[q], p.line_value[q] + line_count);
        s.entries.push_back(e);
    }
    // The cast comes first so that the whole product is computed as size_t and not as int.
    s.line_map.assign(reinterpret_cast<const char *>(line_map), static_cast<std::size_t>(width) * height * line_count);
    s.column_order.assign(column_order, column_order + width);
    return s;
}

// GoogleTest finds this overload by the argument's type and uses it in failure messages; without
// it a mismatch would print the raw bytes of the struct.
void PrintTo(const EngineState &s, std::ostream *out) {
    *out << s.width << "x" << s.height << "x" << s.num << " with " << s.entries.size() << " entries";
}

// Nothing of a refused game may remain: no game, no storage.
void expect_no_game_left() {
    // Looks at every slot of position_stack, not at the first positions_allocated of them: that
    // count is 0 here, and a loop up to it would miss a block still held.
    EXPECT_FALSE(zel::game_in_progress);
    EXPECT_EQ(zel::positions_allocated, 0);
    for (const zel::Position &p : zel::position_stack) EXPECT_EQ(p.block, nullptr);
    EXPECT_EQ(zel::line_map, nullptr);
    EXPECT_EQ(zel::cell_lines, nullptr);
    EXPECT_EQ(zel::column_order, nullptr);
}

// Counts for one search at a time: search_once sets it to 0 before each search and reads it
// afterwards. As the callback is a plain function, the count has to live outside it.
int poll_calls;
void count_poll() { ++poll_calls; }

// The chosen move, the callback's calls and the resulting state of one search
// from a fixed generator state.
struct SearchOutcome {
    int column, row, polls;
    EngineState after;
    bool operator==(const SearchOutcome &) const = default;
};

// Seeding the generator and zeroing the count first makes two calls comparable: from equal engine
// states they must give equal outcomes. The callback is taken out again before the state is
// captured, so later engine calls in the test are not counted.
SearchOutcome search_once(int player, int level) {
    zel::platform::seed_random(77);
    zel_set_poll(count_poll, 0);
    poll_calls = 0;
    int column = -1, row = -1;
    EXPECT_EQ(zel_choose_move(player, level, &column, &row), 1);
    zel_set_poll(nullptr, 0);
    return {column, row, poll_calls, capture()};
}

void PrintTo(const SearchOutcome &o, std::ostream *out) {
    *out << "column " << o.column << " row " << o.row << " after " << o.polls << " polls";
}

// A scratch directory per test; the engine is idle before and after.
class Store : public ::testing::Test {
protected:
    void SetUp() override { zel_reset_engine(); }
    // Several tests end with their game still running, and a failed ASSERT can leave one anywhere;
    // the reset here clears that before the next test.
    void TearDown() override {
        zel::move_in_progress = false;
        zel_reset_engine();
    }

    // The order of these three members matters: `dir` is initialised from `scratch` and `file`
    // from `dir`, and members are initialised in the order of their declaration.
    TestDir scratch;
    const fs::path dir = scratch.path();
    const std::string file = (dir / "game.dat").string();
};

TEST_F(Store, FreshStandardGameIsLaidOutFieldByField) {
    zel_start_game(7, 6, 4);
    // Four different bytes, all above 127, so a swapped order or a sign extended on the way would
    // show in the last comparison.
    const unsigned char block[4] = {0xA1, 0xB2, 0xC3, 0xD4};
    ASSERT_EQ(zel_store_game(file.c_str(), block, 4), 1);
    EXPECT_TRUE(zel::game_in_progress);

    const std::string bytes = contents(file);
    // 24 for the header, 608 for the one record, 2898 for the line map and 4 for the block.
    ASSERT_EQ(bytes.size(), 3534u);
    // Width 7, height 6, 4 to win, 0x45 = 69 lines, depth 0 and one position. The length is given
    // because the text holds zero bytes, at which a plain C string would end.
    EXPECT_EQ(bytes.substr(0, 24), std::string("\7\0\0\0\6\0\0\0\4\0\0\0\x45\0\0\0\0\0\0\0\1\0\0\0", 24));
    const int r = record_at(0);
    EXPECT_EQ(bytes.substr(r + CELLS, 42), std::string(42, '\2'));
    // The 138 values are both players' 69, one after the other. An empty line is worth 1, so each
    // player's score is the sum of 69 ones.
    for (int i = 0; i < 138; ++i) ASSERT_EQ(get32(bytes, r + VALUES0 + 4 * i), 1) << "line value " << i;
    EXPECT_EQ(get32(bytes, r + SCORE0), 69);
    EXPECT_EQ(get32(bytes, r + SCORE1), 69);
    EXPECT_EQ(bytes.substr(r + WINNER, 2), std::string("\2\0", 2));
    EXPECT_EQ(get32(bytes, r + PIECES), 0);
    // Cell (3,0) lies on lines 0-3, 33, 48 and 60.
    const std::string cell30 = bytes.substr(map_at(1) + (3 * 6 + 0) * 69, 69);
    // Four horizontal lines, one vertical and two diagonals run through the cell. The 24
    // horizontal lines come first, then three vertical ones a column, so the lowest vertical line
    // of column 3 is 24 + 3 * 3 = 33.
    for (int l = 0; l < 69; ++l) {
        const bool on = l <= 3 || l == 33 || l == 48 || l == 60;
        EXPECT_EQ(cell30[l], on ? 1 : 0) << "line " << l;
    }
    EXPECT_EQ(bytes.substr(map_at(1), 2898), capture().line_map);
    EXPECT_EQ(bytes.substr(3530), "\xA1\xB2\xC3\xD4");
}

TEST_F(Store, MultiByteFieldsAreLittleEndian) {
    // 20 x 20 with 3 to win has 1,368 lines (58 05 00 00), and the scores
    // pass 255.
    zel_start_game(20, 20, 3);
    // One piece for each player makes line values that are no longer all 1, so the reads below do
    // not just compare one starting value with another.
    play_alternating({0, 1});
    ASSERT_EQ(zel_store_game(file.c_str(), nullptr, 0), 1);
    const std::string bytes = contents(file);
    // 400 cells, two sets of 1368 four-byte values, and 14 bytes for the two scores (8), the
    // winner (2) and the piece count (4). The standard layout constants at the top do not fit this
    // board, so its offsets are worked out here.
    const int record = 400 + 8 * 1368 + 14;
    ASSERT_EQ(bytes.size(), 24u + record + 400u * 1368);
    EXPECT_EQ(bytes.substr(12, 4), std::string("\x58\x05\0\0", 4));
    EXPECT_EQ(get32(bytes, 24 + 400 + 8 * 1368), zel::current->score[0]);
    EXPECT_EQ(get32(bytes, 24 + 400 + 8 * 1368 + 4), zel::current->score[1]);
    // Player 1's values start after the cells and all 1368 values of player 0.
    EXPECT_EQ(get32(bytes, 24 + 400 + 4 * 1368), zel::current->line_value[1][0]);
}

TEST_F(Store, RoundTripAfterASearchRestoresEveryEntryAndSearchesAlike) {
    zel_start_game(7, 6, 4);
    play_alternating({3, 2, 3, 4});
    search_once(0, 5);  // fills the scratch entries 1 to 5
    ASSERT_EQ(zel::positions_allocated, 6);
    const EngineState stored = capture();
    const std::array<unsigned char, 4> block = {1, 0, 0, 0};
    ASSERT_EQ(zel_store_game(file.c_str(), block.data(), 4), 1);
    EXPECT_EQ(contents(file).size(), 2926u + 608 * 6);
    EXPECT_EQ(capture(), stored);  // storing changes nothing
    // Searched from the stored state while the first game still runs, to have something to hold
    // the restored game against. It has to come after the store, since a search may change the
    // scratch entries.
    const SearchOutcome original = search_once(1, 5);
    zel_finish_game();

    // Filled with 9s, which the stored block does not contain, so a restore that left the buffer
    // alone could not pass.
    std::array<unsigned char, 4> restored_block = {9, 9, 9, 9};
    ASSERT_EQ(zel_restore_game(file.c_str(), restored_block.data(), 4), 1);
    EXPECT_TRUE(zel::game_in_progress);
    EXPECT_FALSE(zel::move_in_progress);
    EXPECT_EQ(capture(), stored);
    EXPECT_EQ(restored_block, block);
    // The same search takes no new storage and makes the same choice, with
    // the same number of nodes polled.
    EXPECT_EQ(search_once(1, 5), original);
    // A search of level 5 uses entries 0 to 5. The restore has already provided all six, so the
    // count does not grow.
    EXPECT_EQ(zel::positions_allocated, 6);
}

TEST_F(Store, RoundTripKeepsOtherShapesAndWonGames) {
    struct Case {
        int width, height, num;
        std::vector<int> columns;
        int winner;
    } cases[] = {
        {7, 6, 4, {0, 0, 1, 1, 2, 2, 3, 3}, 0},  // a move after the win
        {5, 4, 3, {2, 2, 1, 3, 0}, 0},
        {3, 5, 4, {1, 0, 1, 0, 1, 0, 2, 0}, 1},  // vertical lines only
        {3, 3, 4, {0, 1, 2}, ZEL_NONE},          // no lines at all
        {1, 1, 1, {0}, 0},
    };
    // Each game is restored after one of another shape, so that nothing of
    // the game before can stand in for what the file holds.
    std::vector<EngineState> stored;
    for (const Case &c : cases) {
        zel_start_game(c.width, c.height, c.num);
        play_alternating(c.columns);
        EXPECT_EQ(zel::current->winner, c.winner);
        // Captured before the file is named, so the vector's size serves as a name counting from
        // 1; the loop below finds the file of case i under i + 1.
        stored.push_back(capture());
        const std::string path = (dir / std::to_string(stored.size())).string();
        ASSERT_EQ(zel_store_game(path.c_str(), nullptr, 0), 1);
        zel_finish_game();
    }
    // The index is unsigned, so it is tested before it is decremented: the body sees 4 down to 0
    // and no wrapped value.
    for (std::size_t i = stored.size(); i-- > 0;) {
        SCOPED_TRACE(::testing::Message() << cases[i].width << "x" << cases[i].height << "x" << cases[i].num);
        const std::string path = (dir / std::to_string(i + 1)).string();
        ASSERT_EQ(zel_restore_game(path.c_str(), nullptr, 0), 1);
        EXPECT_EQ(capture(), stored[i]);
        zel_finish_game();
    }
}

TEST_F(Store, NoBlockWithoutAPointerAndAPositiveLength) {
    zel_start_game(7, 6, 4);
    const EngineState stored = capture();
    char buffer[4] = {'k', 'e', 'e', 'p'};
    struct Case {
        char *block;
        int length;
    } cases[] = {{nullptr, 4}, {buffer, 0}, {buffer, -1}, {buffer, INT32_MIN}};
    // The same pair goes to the store and to the restore. Neither may write or read a block: the
    // file stays at 24 + 608 + 2898 = 3530 bytes, and "keep" must survive in the buffer.
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.block ? "buffer" : "null") << ", length " << c.length);
        ASSERT_EQ(zel_store_game(file.c_str(), c.block, c.length), 1);
        EXPECT_EQ(contents(file).size(), 3530u);  // ends with the line map
        zel_finish_game();
        ASSERT_EQ(zel_restore_game(file.c_str(), c.block, c.length), 1);
        EXPECT_EQ(std::string(buffer, 4), "keep");
        EXPECT_EQ(capture(), stored);
    }
}

TEST_F(Store, LongerFileIsReadOnlyAsFarAsNeeded) {
    zel_start_game(7, 6, 4);
    play_alternating({3, 3});
    const EngineState stored = capture();
    ASSERT_EQ(zel_store_game(file.c_str(), "abcd", 4), 1);
    zel_finish_game();
    // The extra bytes are FF, which would be refused as a cell, a winner or a map flag, so reading
    // past the needed part would be noticed.
    write_file(file, contents(file) + std::string(1000, '\xFF'));

    char two[2] = {};
    // The file does not record the block's length; the caller's decides. Asking for 2 of the 4
    // stored bytes gives the first two, and what follows them is no error.
    ASSERT_EQ(zel_restore_game(file.c_str(), two, 2), 1);
    EXPECT_EQ(std::string(two, 2), "ab");
    EXPECT_EQ(capture(), stored);
    zel_finish_game();
    ASSERT_EQ(zel_restore_game(file.c_str(), nullptr, 0), 1);
    EXPECT_EQ(capture(), stored);
}

TEST_F(Store, StoringOverALongerFileLeavesOnlyTheNewGame) {
    write_file(file, std::string(20000, 'x'));
    zel_start_game(7, 6, 4);
    ASSERT_EQ(zel_store_game(file.c_str(), "abcd", 4), 1);
    const std::string bytes = contents(file);
    EXPECT_EQ(bytes.size(), 3534u);
    // A fresh game consists of the bytes 0, 1, 2, 4, 6, 7 and 69 and the block "abcd", none of
    // which is 'x', so any 'x' found would come from the longer file.
    EXPECT_EQ(bytes.find('x'), std::string::npos);
}

TEST_F(Store, FailedStoreReturnsZeroAndKeepsTheGame) {
    zel_start_game(7, 6, 4);
    play_alternating({3, 4});
    const EngineState state = capture();
    // Two ways for the target to be unusable: its directory does not exist, or the path is itself
    // a directory.
    const std::string paths[] = {(dir / "missing" / "game.dat").string(), dir.string()};
    for (const std::string &path : paths) EXPECT_EQ(zel_store_game(path.c_str(), "abcd", 4), 0) << path;
    EXPECT_TRUE(zel::game_in_progress);
    EXPECT_EQ(capture(), state);
}

TEST_F(Store, StoreThatFailsPartWayLeavesTheOldFile) {
    zel_start_game(7, 6, 4);
    play_alternating({3, 3});
    ASSERT_EQ(zel_store_game(file.c_str(), "old!", 4), 1);
    const std::string old_file = contents(file);
    play_alternating({2, 4});
    search_once(0, 4);  // five stack entries: the new file is longer than the old
    const EngineState state = capture();
    // The full size of the new file: 24 + 608 * 5 + 2898 + 4 = 5966.
    const rlim_t whole = 2926 + 608 * 5;
    // The limits fall at the start of the file, in the header, seven bytes into the third record
    // (1247), in the line map (4966) and one byte before the end (5965), so the write fails at a
    // different stage each time.
    for (rlim_t bytes : {rlim_t{0}, rlim_t{10}, rlim_t{24 + 608 * 2 + 7}, rlim_t{whole - 1000}, whole - 1}) {
        SCOPED_TRACE(::testing::Message() << "files stop at " << bytes << " bytes");
        int stored;
        {
            // The inner block confines the limit to the store, so the checks below run without it.
            const FileSizeLimit limit(bytes);
            stored = zel_store_game(file.c_str(), "new!", 4);
        }
        EXPECT_EQ(stored, 0);
        // Compared with == inside EXPECT_TRUE, so that a failure prints the short message and not
        // two binary files.
        EXPECT_TRUE(contents(file) == old_file) << "the old file changed";
        EXPECT_FALSE(fs::exists(file + ".tmp"));
        EXPECT_EQ(capture(), state);
    }
    // With no limit the same store succeeds, which shows that the failures above came from the
    // size and that they left nothing in its way.
    ASSERT_EQ(zel_store_game(file.c_str(), "new!", 4), 1);
    EXPECT_EQ(contents(file).size(), whole);
}

// Mounts a file system of 16 KiB on `dir` in a mount namespace of its own:
// only the calling process (a child of the test) sees it.
bool mount_small_disk(const fs::path &dir) {
    // The order matters: the process first gets its own mount namespace, then makes every mount in
    // it private, and only then mounts. Without the middle step a mount on a shared tree would
    // spread back to the parent's namespace. The && stops at the first call that fails, as they do
    // without the needed rights.
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=16k") == 0;
}

// In a child: fills the small disk, then stores. Reports what went wrong on
// stderr and exits with 0 when nothing did.
[[noreturn]] void store_on_a_full_disk(const fs::path &dir) {
    auto fail = [](const char *what) {
        std::fprintf(stderr, "%s\n", what);
        std::exit(1);
    };
    if (!mount_small_disk(dir)) fail("no small disk");
    const std::string path = (dir / "game.dat").string(), filler = (dir / "filler").string();
    zel_start_game(7, 6, 4);
    if (!zel_store_game(path.c_str(), "old!", 4)) fail("the first store failed");
    // Kept before the disk is filled, as the contents the failed store has to leave in place.
    const std::string old_file = contents(path);
    {
        std::FILE *fill = std::fopen(filler.c_str(), "wb");
        const std::string kibibyte(1024, 'x');
        // Flushes after every kibibyte: stdio would otherwise hold data in its buffer and accept
        // writes the disk has no room for. The loop ends at the first write or flush that fails.
        while (fill && std::fwrite(kibibyte.data(), 1, kibibyte.size(), fill) == kibibyte.size() &&
               std::fflush(fill) == 0) {}
        if (fill) std::fclose(fill);
    }
    play_alternating({3, 3});
    if (zel_store_game(path.c_str(), "new!", 4) != 0) fail("the store on a full disk returned 1");
    if (contents(path) != old_file) fail("the old file changed");
    if (fs::exists(path + ".tmp")) fail("the temporary file is left");
    // Giving the filler's room back must be enough for the same store to succeed, so the failed
    // one may not have left anything that blocks it.
    fs::remove(filler);
    if (zel_store_game(path.c_str(), "new!", 4) != 1) fail("the store with room again failed");
    std::exit(0);
}

TEST_F(Store, StoreOnAFullDiskLeavesTheOldFile) {
    // Tries the mount in a child of its own, so that the answer is known without a mount in the
    // test process. The child leaves with _exit, which runs no exit handlers and does not flush
    // the output buffers it shares in copy with the parent.
    const pid_t probe = fork();
    if (probe == 0) _exit(mount_small_disk(dir) ? 0 : 1);
    int status = 0;
    waitpid(probe, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        GTEST_SKIP() << "a small file system cannot be mounted here (needs CAP_SYS_ADMIN)";
    // Runs in another child, which mounts its own small disk. The pattern asks for an empty
    // stderr, so a message from `fail` fails the test as its exit code does.
    EXPECT_EXIT(store_on_a_full_disk(dir), ::testing::ExitedWithCode(0), "^$");
}

TEST_F(Store, TemporaryFileBesideTheTarget) {
    zel_start_game(7, 6, 4);
    play_alternating({3, 3});
    ASSERT_EQ(zel_store_game(file.c_str(), "old!", 4), 1);
    const std::string old_file = contents(file);
    zel_finish_game();
    zel_start_game(7, 6, 4);
    // A game other than the one in the old file, so the two files differ in more than their block.
    play_alternating({2, 4, 1});
    const EngineState state = capture();
    const std::string temporary = file + ".tmp";
    const fs::path elsewhere = dir / "elsewhere";
    struct Case {
        const char *what;
        std::function<void()> prepare;
        int stored;
    } cases[] = {
        {"left by a killed store: replaced", [&] { write_file(temporary, std::string(20000, 'x')); }, 1},
        {"a link: removed, its target untouched",
         [&] {
             // The link takes the temporary name. A store that opened it for writing would follow
             // it and overwrite "keep".
             write_file(elsewhere, "keep");
             fs::create_symlink(elsewhere, temporary);
         },
         1},
        {"a directory in its place: the store fails",
         [&] {
             fs::create_directory(temporary);
             // The file inside makes the directory one that a plain remove cannot delete, so the
             // temporary name stays taken.
             write_file(fs::path(temporary) / "keep", "keep");
         },
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, since a store that succeeded has replaced it.
        write_file(file, old_file);
        c.prepare();
        EXPECT_EQ(zel_store_game(file.c_str(), "new!", 4), c.stored);
        EXPECT_EQ(capture(), state);
        if (c.stored) {
            // symlink_status looks at the link itself; a plain exists would follow it and report a
            // link whose target is gone as absent.
            EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));
            EXPECT_EQ(contents(file).size(), 3534u);
            EXPECT_EQ(contents(file).substr(3530), "new!");
        } else {
            EXPECT_TRUE(contents(file) == old_file) << "the old file changed";
            fs::remove_all(temporary);
        }
        // The file exists from the second case on and is checked in every later one too, so a late
        // write through the link would still be seen.
        if (fs::exists(elsewhere)) {
            EXPECT_EQ(contents(elsewhere), "keep");
        }
    }
}

TEST_F(Store, StoreOverADirectoryFailsAndLeavesNoTemporaryFile) {
    zel_start_game(7, 6, 4);
    fs::create_directory(file);
    write_file(fs::path(file) / "keep", "keep");
    // A regular file cannot be renamed over a directory. The directory must keep its contents, and
    // the temporary name beside it must be free again.
    EXPECT_EQ(zel_store_game(file.c_str(), nullptr, 0), 0);
    EXPECT_EQ(contents(fs::path(file) / "keep"), "keep");
    EXPECT_FALSE(fs::exists(file + ".tmp"));
}

TEST_F(Store, RestoreReadsOnlyTheTargetAndOnlyARegularFile) {
    zel_start_game(7, 6, 4);
    ASSERT_EQ(zel_store_game(file.c_str(), nullptr, 0), 1);
    zel_finish_game();
    // The whole game under the temporary name, and no target.
    fs::rename(file, file + ".tmp");
    // The file under the temporary name is complete and would restore; it still may not stand in
    // for the missing target.
    EXPECT_EQ(zel_restore_game(file.c_str(), nullptr, 0), 0);
    expect_no_game_left();
    // A FIFO is refused without waiting for a writer; the alarm ends a wait.
    ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
    const std::string fifo = file;
    // Opening a FIFO for reading normally blocks until a writer comes. Should that happen, the
    // alarm kills the child by a signal, which ExitedWithCode(0) does not accept, so the test
    // fails after two seconds instead of hanging.
    EXPECT_EXIT(
        {
            alarm(2);
            std::exit(zel_restore_game(fifo.c_str(), nullptr, 0) == 0 && !zel::game_in_progress ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Store, MissingOrUnreadableFileIsRefused) {
    const std::string paths[] = {(dir / "absent.dat").string(), dir.string()};
    for (const std::string &path : paths) {
        char buffer[4] = {};
        EXPECT_EQ(zel_restore_game(path.c_str(), buffer, 4), 0) << path;
        expect_no_game_left();
    }
    EXPECT_FALSE(fs::exists(dir / "absent.dat"));  // never created
    // A refused restore must leave the engine fit to start a game.
    zel_start_game(7, 6, 4);
    EXPECT_TRUE(zel::game_in_progress);
}

TEST_F(Store, RestoreSeedsTheGeneratorOnceTheLineCountIsRead) {
    static const long long now = 4321;
    zel::platform::set_calendar_for_testing([] { return now; });
    // Both are set by hand because an earlier test may have seeded the generator. State 1 differs
    // from the calendar's 4321, so the final check can only pass through a new seed.
    zel::random_seeded = false;
    zel::platform::seed_random(1);
    std::string header("\7\0\0\0\6\0\0\0\4\0\0\0\x45\0\0\0", 16);

    // Twelve bytes hold width, height and the number to win. Both files are refused; what differs
    // between them is whether the seeding has happened by then.
    write_file(file, header.substr(0, 12));  // ends before line_count
    EXPECT_EQ(zel_restore_game(file.c_str(), nullptr, 0), 0);
    EXPECT_FALSE(zel::random_seeded);
    write_file(file, header);  // ends right after it
    EXPECT_EQ(zel_restore_game(file.c_str(), nullptr, 0), 0);
    EXPECT_TRUE(zel::random_seeded);
    EXPECT_EQ(zel::platform::random_state_for_testing(), 4321u);
    zel::platform::set_calendar_for_testing(nullptr);
}

TEST_F(Store, GameWhoseLargestScoreOverflowsIsRefused) {
    // Every line full must still give a score that fits 32 bits: one line of
    // 2^30 does, two do not.
    struct Case {
        // A board of width w and height 1 has w + 1 - num lines. 30 with 30 gives one line of
        // 2^30, which fits; 31 with 30 gives two, together 2^31, one more than INT32_MAX; 31 with
        // 31 gives one line of 2^31.
        int width, num, restored;
    } cases[] = {{30, 30, 1}, {31, 30, 0}, {31, 31, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x1x" << c.num);
        zel_start_game(c.width, 1, c.num);
        // Player 0 takes every cell, so the full lines are really on the board. Storing succeeds
        // in all three cases; the limit is applied by the restore.
        for (int column = 0; column < c.width; ++column) zel_play_move(0, column, nullptr);
        const EngineState stored = capture();
        ASSERT_EQ(zel_store_game(file.c_str(), nullptr, 0), 1);
        zel_finish_game();
        EXPECT_EQ(zel_restore_game(file.c_str(), nullptr, 0), c.restored);
        if (c.restored) {
            EXPECT_EQ(capture(), stored);
            zel_finish_game();
        } else {
            expect_no_game_left();
        }
    }
}

TEST_F(Store, ShortFileClaimingAHugeGameIsRefusedBeforeTakingStorage) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizer's reserved address space exceeds the limit set here";
#else
    // 46340 x 46340 cells and no lines: each stack entry would take 2 GiB,
    // more than the 1 GiB the child process may map, so reading the entries
    // before checking the file's size would end in safemalloc.
    std::string header(30, '\0');
    // 46340 squared is 2,147,395,600, just within 32 bits, and 46341 to win is longer than either
    // side, so 0 lines is the right count. With 17 positions the header is consistent in itself,
    // and only the file's 30 bytes give it away.
    for (auto [offset, value] : {std::pair{0, 46340}, {4, 46340}, {8, 46341}, {12, 0}, {16, 0}, {20, 17}})
        put32(header, offset, value);
    write_file(file, header);
    const auto restore_in_a_gibibyte = [this] {
        // Set inside the statement EXPECT_EXIT runs, so the limit binds the child and not the test
        // process.
        const rlimit limit = {1L << 30, 1L << 30};
        setrlimit(RLIMIT_AS, &limit);
        std::exit(zel_restore_game(file.c_str(), nullptr, 0) == 0 && !zel::game_in_progress ? 0 : 2);
    };
    EXPECT_EXIT(restore_in_a_gibibyte(), ::testing::ExitedWithCode(0), "");
#endif
}

// A stored 7 x 6 game with three stack entries and a 4-byte block, damaged in
// one way per case.
class DamagedFile : public Store {
public:
    // Public because flag_at and recount_all, which are not members, need it to find the line map
    // and the records.
    static constexpr int POSITIONS = 3;

protected:
    void SetUp() override {
        Store::SetUp();
        zel_start_game(7, 6, 4);
        play_alternating({3, 3, 2, 4});
        // A search of level 2 takes entries 0 to 2, which makes the three positions. It does not
        // play the move it finds: entry 0 keeps its four pieces.
        ASSERT_EQ(zel_choose_move(0, 2, nullptr, nullptr), 1);
        ASSERT_EQ(zel::positions_allocated, POSITIONS);
        ASSERT_EQ(zel_store_game(file.c_str(), "side", 4), 1);
        zel_finish_game();
        good = contents(file);
        ASSERT_EQ(good.size(), 2926u + 608 * POSITIONS);
    }

    // Refused without a game, any storage or a crash, and the process can
    // start a game afterwards.
    void expect_refused(const std::string &bytes) {
        write_file(file, bytes);
        char block[4];
        EXPECT_EQ(zel_restore_game(file.c_str(), block, 4), 0);
        expect_no_game_left();
        // Only after a wrongly accepted file is there a game here. Finishing it lets the start
        // below and the remaining cases run, so one failure does not hide the others.
        if (zel::game_in_progress) zel_finish_game();
        zel_start_game(7, 6, 4);
        zel_finish_game();
    }

    std::string good;
};

// The file with `count` stack entries: copies of entry 0 fill those above the stored ones.
std::string with_positions(const std::string &bytes, int stored, int count) {
    std::string header = bytes.substr(0, 24);
    put32(header, 20, count);
    // With a smaller `count` the surplus records are dropped, with a larger one the loop below
    // adds copies. The tail is taken from behind the stored records in both cases, so the file's
    // length always agrees with its header and only the count can be at fault.
    std::string records = bytes.substr(record_at(0), static_cast<std::size_t>(RECORD_BYTES) * std::min(stored, count));
    for (int k = stored; k < count; ++k) records += bytes.substr(record_at(0), RECORD_BYTES);
    return header + records + bytes.substr(map_at(stored));
}

TEST_F(DamagedFile, IntactFileRestoresUpToAFullStack) {
    // ZEL_MAX_LEVEL + 1 is the largest count accepted: one entry for the game and one for each
    // level of the deepest search.
    for (int positions : {POSITIONS, ZEL_MAX_LEVEL + 1}) {
        SCOPED_TRACE(::testing::Message() << positions << " positions");
        write_file(file, with_positions(good, POSITIONS, positions));
        char block[4];
        ASSERT_EQ(zel_restore_game(file.c_str(), block, 4), 1);
        EXPECT_EQ(std::string(block, 4), "side");
        EXPECT_EQ(zel::positions_allocated, positions);
        zel_finish_game();
    }
}

TEST_F(DamagedFile, FileEndingInsideAnyFieldIsRefused) {
    // Every field's start and its last byte: the header's six integers, each
    // record's cells, line values, scores, winner and piece count, the line
    // map and the block.
    struct Field {
        int offset, size;
    };
    std::vector<Field> fields;
    for (int i = 0; i < 6; ++i) fields.push_back({4 * i, 4});
    for (int k = 0; k < POSITIONS; ++k) {
        const int r = record_at(k);
        fields.push_back({r + CELLS, 42});
        // Runs over both players' values, as player 1's start where player 0's end.
        for (int i = 0; i < 138; ++i) fields.push_back({r + VALUES0 + 4 * i, 4});
        fields.push_back({r + SCORE0, 4});
        fields.push_back({r + SCORE1, 4});
        fields.push_back({r + WINNER, 2});
        fields.push_back({r + PIECES, 4});
    }
    fields.push_back({map_at(POSITIONS), 2898});
    fields.push_back({map_at(POSITIONS) + 2898, 4});
    // Guards the list itself: its last field must end where the file does, so a wrong offset above
    // cannot quietly move the cuts.
    ASSERT_EQ(fields.back().offset + 4, static_cast<int>(good.size()));
    for (const Field &f : fields) {
        // The first length drops the field whole, the second leaves all but its last byte. For the
        // block that is the full file less one byte.
        for (int length : {f.offset, f.offset + f.size - 1}) {
            SCOPED_TRACE(::testing::Message() << "cut to " << length << " bytes");
            expect_refused(good.substr(0, length));
        }
    }
}

struct Damage {
    const char *what;
    std::function<void(std::string &)> apply;
};

std::string header(int width, int height, int num, int lines, int depth, int positions) {
    std::string bytes(24, '\0');
    const int fields[] = {width, height, num, lines, depth, positions};
    for (int i = 0; i < 6; ++i) put32(bytes, 4 * i, fields[i]);
    return bytes;
}

// A position record of a board without cells or lines: both scores 0, no winner.
std::string no_line_record(int num_pieces) {
    // Without cells or line values a record is 14 bytes: the scores at 0 and 4, the winner at 8
    // and the piece count at 10. The second winner byte stays 0.
    std::string bytes(14, '\0');
    bytes[8] = ZEL_NONE;
    put32(bytes, 10, num_pieces);
    return bytes;
}

// Sets a line value and moves the score with it, so that only the value is wrong.
void set_line_value(std::string &bytes, int record, int player, int line, std::int32_t value) {
    const int at = record_at(record) + (player ? VALUES1 : VALUES0) + 4 * line;
    const int score_at = record_at(record) + (player ? SCORE1 : SCORE0);
    // Adds the difference between the new and the old value: changing a 1 to 3 raises the score by
    // 2. It is done unsigned because a value such as INT32_MIN would overflow a signed sum.
    const std::uint32_t score = static_cast<std::uint32_t>(get32(bytes, score_at)) + static_cast<std::uint32_t>(value) -
                                static_cast<std::uint32_t>(get32(bytes, at));
    put32(bytes, score_at, static_cast<std::int32_t>(score));
    put32(bytes, at, value);
}

TEST_F(DamagedFile, FieldOutsideItsLimitsIsRefused) {
    const int map = map_at(POSITIONS);
    const Damage damages[] = {
        {"width 0", [](std::string &b) { put32(b, 0, 0); }},
        // A line count that agrees with the bad size: only the size is wrong.
        {"width 0 without lines", [](std::string &b) { b = header(0, 6, 4, 0, 0, 1) + no_line_record(0) + "side"; }},
        {"height -1 without lines", [](std::string &b) { b = header(7, -1, 4, 0, 0, 1) + no_line_record(0) + "side"; }},
        {"width -7", [](std::string &b) { put32(b, 0, -7); }},
        {"height 0", [](std::string &b) { put32(b, 4, 0); }},
        {"num 0", [](std::string &b) { put32(b, 8, 0); }},
        {"num -4", [](std::string &b) { put32(b, 8, -4); }},
        {"line_count one short", [](std::string &b) { put32(b, 12, 68); }},
        {"line_count one over", [](std::string &b) { put32(b, 12, 70); }},
        {"line_count -1", [](std::string &b) { put32(b, 12, -1); }},
        {"num 5 with the line count of num 4", [](std::string &b) { put32(b, 8, 5); }},
        {"width whose line count needs more than 32 bits",
         [](std::string &b) {
             // The product of these sides alone is about 2^62, so the line count must be worked
             // out or bounded without wrapping into a plausible 32-bit number.
             put32(b, 0, INT32_MAX);
             put32(b, 4, INT32_MAX);
             put32(b, 8, 1);
         }},
        {"huge board in a short file",
         [](std::string &b) {
             // The line count is the right one for this size: 2 * 997 * 1000 straight lines and 2
             // * 997 * 997 diagonal ones make 3,982,018. The header therefore passes that check,
             // and the file's length has to refuse it.
             put32(b, 0, 1000);
             put32(b, 4, 1000);
             put32(b, 12, 3982018);
         }},
        {"huge board without lines in a short file",
         [](std::string &b) {
             // A line of 2^21 fits on neither side of 2^20, so 0 lines is correct. The 2^40 cells
             // are what the file is too short for.
             put32(b, 0, 1 << 20);
             put32(b, 4, 1 << 20);
             put32(b, 8, 1 << 21);
             put32(b, 12, 0);
         }},
        {"depth 1", [](std::string &b) { put32(b, 16, 1); }},
        {"depth -1", [](std::string &b) { put32(b, 16, -1); }},
        {"no positions", [](std::string &b) { b = with_positions(b, POSITIONS, 0); }},
        {"negative positions", [](std::string &b) { put32(b, 20, -1); }},
        {"18 positions", [](std::string &b) { b = with_positions(b, POSITIONS, ZEL_MAX_LEVEL + 2); }},
        {"cell 3", [](std::string &b) { b[record_at(0) + CELLS] = 3; }},
        {"cell -1 in a scratch entry", [](std::string &b) { b[record_at(2) + CELLS + 41] = '\xFF'; }},
        {"winner 3", [](std::string &b) { b[record_at(0) + WINNER] = 3; }},
        {"winner -1 in a scratch entry",
         [](std::string &b) { b[record_at(1) + WINNER] = b[record_at(1) + WINNER + 1] = '\xFF'; }},
        {"winner 2 + 256", [](std::string &b) { b[record_at(0) + WINNER + 1] = 1; }},
        {"num_pieces -1", [](std::string &b) { put32(b, record_at(0) + PIECES, -1); }},
        {"num_pieces 43", [](std::string &b) { put32(b, record_at(2) + PIECES, 43); }},
        {"line value 3", [](std::string &b) { set_line_value(b, 0, 0, 10, 3); }},
        {"line value 32, above a full line", [](std::string &b) { set_line_value(b, 0, 1, 68, 32); }},
        {"line value -16", [](std::string &b) { set_line_value(b, 2, 0, 0, -16); }},
        {"line value INT32_MIN", [](std::string &b) { set_line_value(b, 1, 1, 5, INT32_MIN); }},
        {"score one above the sum",
         [](std::string &b) { put32(b, record_at(0) + SCORE0, get32(b, record_at(0) + SCORE0) + 1); }},
        {"score one below the sum in a scratch entry",
         [](std::string &b) { put32(b, record_at(2) + SCORE1, get32(b, record_at(2) + SCORE1) - 1); }},
        {"line map byte 2", [map](std::string &b) { b[map] = 2; }},
        {"line map byte 255 at the end", [map](std::string &b) { b[map + 2897] = '\xFF'; }},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.what);
        // A new copy for every case, so damages do not add up.
        std::string bytes = good;
        d.apply(bytes);
        expect_refused(bytes);
    }
}

// Cell (c, r) of record k, and the offset of the line map's flag of that cell for line l.
int cell_at(int k, int column, int row) { return record_at(k) + CELLS + column * 6 + row; }
int flag_at(int column, int row, int line) { return map_at(DamagedFile::POSITIONS) + (column * 6 + row) * 69 + line; }

// Gives record k the line values, scores and piece count that its cells give
// under the file's own line map, so that a damage breaks only what it means to.
void recount(std::string &bytes, int k) {
    const int r = record_at(k);
    int pieces = 0;
    for (int cell = 0; cell < 42; ++cell) pieces += bytes[r + CELLS + cell] != ZEL_NONE;
    put32(bytes, r + PIECES, pieces);
    for (int p = 0; p < 2; ++p) {
        std::int32_t score = 0;
        for (int l = 0; l < 69; ++l) {
            // Indexed by the cell's own value, 0 and 1 for the players and 2 for empty, so the
            // record's cells must be within 0 to 2 when this runs.
            int on_line[3] = {0, 0, 0};
            for (int cell = 0; cell < 42; ++cell)
                if (bytes[map_at(DamagedFile::POSITIONS) + cell * 69 + l]) ++on_line[int(bytes[r + CELLS + cell])];
            const std::int32_t value = on_line[p ^ 1] ? 0 : 1 << on_line[p];
            put32(bytes, r + (p ? VALUES1 : VALUES0) + 4 * l, value);
            score += value;
        }
        put32(bytes, r + (p ? SCORE1 : SCORE0), score);
    }
}

void recount_all(std::string &bytes) {
    // Needed after a change to the line map, which all records share: recounting one would leave
    // the others at odds with it.
    for (int k = 0; k < DamagedFile::POSITIONS; ++k) recount(bytes, k);
}

void set_winner(std::string &bytes, int k, int winner) {
    bytes[record_at(k) + WINNER] = static_cast<char>(winner);
    bytes[record_at(k) + WINNER + 1] = 0;
}

// Record 0 with the bottom row (0,0) to (3,0) all player 0's: the file's game
// has player 0 at (2,0) and (3,0), so (0,0) and (1,0) are added.
void complete_bottom_row(std::string &bytes, int k) {
    bytes[cell_at(k, 0, 0)] = 0;
    bytes[cell_at(k, 1, 0)] = 0;
    recount(bytes, k);
}

TEST_F(DamagedFile, PositionThatPlayCannotReachIsRefused) {
    // The game holds player 0 at (2,0) and (3,0), player 1 at (3,1) and (4,0);
    // column 0 is empty. Each damage breaks one rule and keeps the others.
    const struct {
        const char *what;
        std::function<void(std::string &)> apply;
        int restored;
    } cases[] = {
        {"recounted as it is", [](std::string &b) { recount_all(b); }, 1},
        {"a piece above an empty cell",
         [](std::string &b) {
             b[cell_at(0, 0, 5)] = 0;
             recount(b, 0);
         },
         0},
        {"a piece above an empty cell in a scratch entry",
         [](std::string &b) {
             b[cell_at(2, 0, 5)] = 1;
             recount(b, 2);
         },
         0},
        {"num_pieces one more than the pieces",
         [](std::string &b) { put32(b, record_at(0) + PIECES, get32(b, record_at(0) + PIECES) + 1); }, 0},
        {"num_pieces one less in a scratch entry",
         [](std::string &b) { put32(b, record_at(1) + PIECES, get32(b, record_at(1) + PIECES) - 1); }, 0},
        // Line 1 is (1,0) to (4,0): player 1's piece at (4,0) blocks it for player 0.
        {"a blocked line valued as if it were open", [](std::string &b) { set_line_value(b, 0, 0, 1, 4); }, 0},
        // Line 68 is (3,2), (2,3), (1,4), (0,5): empty, so worth 1.
        {"an empty line valued 2", [](std::string &b) { set_line_value(b, 0, 1, 68, 2); }, 0},
        {"winner 0 without a full line", [](std::string &b) { set_winner(b, 0, 0); }, 0},
        {"winner 1 in a scratch entry without a full line", [](std::string &b) { set_winner(b, 2, 1); }, 0},
        {"a full line and winner 0",
         [](std::string &b) {
             complete_bottom_row(b, 0);
             set_winner(b, 0, 0);
         },
         1},
        {"a full line and no winner", [](std::string &b) { complete_bottom_row(b, 0); }, 0},
        {"a full line of player 0 and winner 1",
         [](std::string &b) {
             complete_bottom_row(b, 0);
             set_winner(b, 0, 1);
         },
         0},
        {"a line map flag too many",
         [](std::string &b) {
             b[flag_at(0, 5, 0)] = 1;
             recount_all(b);
         },
         0},
        {"a line map flag missing",
         [](std::string &b) {
             b[flag_at(3, 0, 0)] = 0;
             recount_all(b);
         },
         0},
        {"lines 0 and 1 swapped in the map",
         [](std::string &b) {
             // Goes through the flags of both lines in all 42 cells. The map then describes the
             // same set of lines in another order, which must be refused too.
             for (int cell = 0; cell < 42; ++cell)
                 std::swap(b[flag_at(0, 0, 0) + cell * 69], b[flag_at(0, 0, 1) + cell * 69]);
             recount_all(b);
         },
         0},
        {"a floating piece, winner 0, 42 pieces and a map flag too many, all at once",
         [](std::string &b) {
             // No recount here: several rules are broken together, and the refusal must be as
             // clean as with one.
             b[cell_at(0, 0, 5)] = 0;
             set_winner(b, 0, 0);
             put32(b, record_at(0) + PIECES, 42);
             b[flag_at(6, 5, 0)] = 1;
         },
         0},
    };
    // The first case, recounted but undamaged, must be restored; it shows that recount computes
    // what the engine expects, so the refusals after it come from the damage.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        c.apply(bytes);
        if (c.restored) {
            write_file(file, bytes);
            EXPECT_EQ(zel_restore_game(file.c_str(), nullptr, 0), 1);
            // Asked first because a restore that failed against expectation leaves no game to
            // finish.
            if (zel::game_in_progress) zel_finish_game();
        } else {
            expect_refused(bytes);
        }
    }
}

// One case a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Store, Assertions,
    ::testing::Values(
        AssertionCase{"StoreWithoutGame", [] { zel_store_game("unused.dat", nullptr, 0); }, "game_in_progress"},
        AssertionCase{"StoreWhileSearching",
                      [] { zel_start_game(7, 6, 4); zel::move_in_progress = true; zel_store_game("unused.dat", nullptr, 0); },
                      "!move_in_progress"},
        AssertionCase{"RestoreDuringGame", [] { zel_start_game(7, 6, 4); zel_restore_game("unused.dat", nullptr, 0); },
                      "!game_in_progress"}),
    case_name);
// clang-format on

}  // namespace
