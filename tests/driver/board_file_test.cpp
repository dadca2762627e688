// The board file exchange: reading and writing "board.dat", the translation
// of the engine board and the search for the changed cell.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "board_file.h"
#include "file_size_limit.h"
#include "scratch.h"
#include "zel.h"

namespace {

// Exercises the exchange through the shared 42-byte image board_cells, including files that must
// be refused and writes that cannot complete. The fixture's tests prepare "board.dat" in the
// current directory, call the read or the write, then compare the image or the file byte by byte.
// The remaining tests work on arrays in memory: one engine board translated to the image layout,
// or two images compared with each other. Image rows run from the top down, seven bytes each,
// whereas engine rows count from the bottom up.
std::string image() { return std::string(reinterpret_cast<const char *>(board_cells), BOARD_CELLS); }

// "board.dat" is relative, so each test works inside its own scratch directory.
class BoardFile : public ::testing::Test {
protected:
    void SetUp() override {
        old_dir_ = fs::current_path();
        fs::current_path(dir_.path());
    }
    // Going back happens before the members are destroyed, so dir_ is no longer the current
    // directory when its destructor runs.
    void TearDown() override { fs::current_path(old_dir_); }

    TestDir dir_;
    fs::path old_dir_;
};

// Each byte tells its own position, starting at 1, so a comparison catches data that is shifted or
// cut short. The values repeat only beyond 256 bytes, far above the 50 used here.
std::string numbered(int size) {
    std::string bytes;
    for (int i = 0; i < size; ++i) bytes += static_cast<char>(i + 1);
    return bytes;
}

TEST_F(BoardFile, ReadsExactlyTheFirst42Bytes) {
    struct Case {
        const char *what;
        int size;  // -1: no file
        int read;
    } cases[] = {
        {"42 bytes", 42, 1}, {"50 bytes", 50, 1}, {"41 bytes", 41, 0}, {"empty", 0, 0}, {"missing", -1, 0},
    };
    for (const Case &c : cases) {
        fs::remove("board.dat");
        if (c.size >= 0) write_file("board.dat", numbered(c.size));
        // Wipes the image of the previous case; otherwise the 50-byte case would find the expected
        // bytes already in place and prove nothing.
        std::memset(board_cells, 0xEE, sizeof board_cells);
        EXPECT_EQ(read_board_file(), c.read) << c.what;
        if (c.read) {
            EXPECT_EQ(image(), numbered(42)) << c.what;
        }
        // The file's presence must be the same after the read as before it, whether the read
        // succeeded or not.
        EXPECT_EQ(fs::exists("board.dat"), c.size >= 0) << c.what;
    }
}

TEST_F(BoardFile, ReadsAnAllZeroFileAsTheBoardOfANewGame) {
    write_file("board.dat", std::string(42, '\0'));
    ASSERT_EQ(read_board_file(), 1);
    zel_reset_engine();
    zel_start_game(BOARD_COLUMNS, BOARD_ROWS, 4);
    unsigned char engine_cells[BOARD_CELLS];
    board_to_cells(zel_current_board(), engine_cells);
    // Zero is a real column and row, so the expected -1 can only come from find_changed_cell
    // storing it.
    int column = 0, row = 0;
    find_changed_cell(engine_cells, board_cells, &column, &row);
    EXPECT_EQ(column, -1);
    EXPECT_EQ(row, -1);
    zel_finish_game();
}

TEST_F(BoardFile, WritesTheFirst42BytesInPlace) {
    // Eight bytes longer than the image, with a filler that numbered(42) does not contain, so
    // truncation or an overrun would show in the tail.
    write_file("board.dat", std::string(50, '\x7F'));
    std::memcpy(board_cells, numbered(42).data(), BOARD_CELLS);
    ASSERT_EQ(write_board_file(), 1);
    EXPECT_EQ(read_file("board.dat"), numbered(42) + std::string(8, '\x7F'));
}

TEST_F(BoardFile, NeverCreatesTheFile) {
    write_file("board.dat", std::string(42, '\0'));
    // The file is read successfully first, so the write is tried in the state that follows a
    // normal read, with only the file gone.
    ASSERT_EQ(read_board_file(), 1);
    fs::remove("board.dat");
    EXPECT_EQ(write_board_file(), 0);
    // Looks at the name itself rather than a link's target, so a dangling link would fail the
    // check as well.
    EXPECT_FALSE(fs::exists(fs::symlink_status("board.dat")));
}

TEST_F(BoardFile, WriteFailsWhenTheDataCannotReachTheFile) {
    write_file("board.dat", std::string(42, '\0'));
    std::memcpy(board_cells, numbered(42).data(), BOARD_CELLS);
    // One byte less than the 42 to be written. The file is made before the limit is set, since
    // creating it at full size needs those 42 bytes too.
    const FileSizeLimit limit(41);
    EXPECT_EQ(write_board_file(), 0);
}

TEST_F(BoardFile, RefusesAnythingButARegularFileAtOnce) {
    // Each case runs in a child that an alarm ends if it waits on the file.
    struct Case {
        // Names the case in the trace, as the assertion below has the same text for each of them.
        const char *what;
        void (*make)();
    } cases[] = {
        {"a FIFO", [] { mkfifo("board.dat", 0644); }},
        {"a link to a device", [] { fs::create_symlink("/dev/zero", "board.dat"); }},
        {"a directory", [] { fs::create_directory("board.dat"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case may have left a directory. A link is removed itself, not the device it
        // points to.
        fs::remove_all("board.dat");
        c.make();
        // The write is tried only if the read returned 0. A call that blocks, as opening a FIFO
        // without a partner can, ends the child by SIGALRM, which is not an exit with code 0.
        // Reading /dev/zero as if it were a file would yield 42 zeros, a valid empty board, so
        // that case must be refused by file type and not by content.
        EXPECT_EXIT(
            {
                alarm(2);
                std::exit(read_board_file() == 0 && write_board_file() == 0 ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// An engine board of 7 columns of 6 cells, row 0 at the bottom.
struct EngineBoard {
    char cells[BOARD_COLUMNS][BOARD_ROWS];
    // The column pointers refer to cells in the same object, so tests can change a cell after
    // construction, but a copied object would keep pointing at the first one.
    const char *columns[BOARD_COLUMNS];
    explicit EngineBoard(char fill) {
        std::memset(cells, fill, sizeof cells);
        for (int c = 0; c < BOARD_COLUMNS; ++c) columns[c] = cells[c];
    }
};

// The corners pin down the orientation: engine row 5 of column 0 is offset 0, and row 0 of column
// 6 is 7 * 5 + 6 = 41. Players 0 and 1 become codes 1 and 2.
TEST(BoardToCells, PutsEachEngineCellAtItsFileOffsetWithItsCode) {
    struct Case {
        int column, row;  // engine numbering
        char value;
        int offset;
        unsigned char code;
    } cases[] = {
        {3, 0, 0, 38, 1}, {3, 0, 1, 38, 2}, {0, 5, 0, 0, 1},  {6, 5, 1, 6, 2},
        {0, 0, 1, 35, 2}, {6, 0, 0, 41, 1}, {2, 3, 0, 16, 1},
    };
    for (const Case &c : cases) {
        EngineBoard board(ZEL_NONE);
        board.cells[c.column][c.row] = c.value;
        unsigned char cells[BOARD_CELLS];
        // Makes a cell that the translation fails to write differ from the expected zero.
        std::memset(cells, 0xEE, sizeof cells);
        board_to_cells(board.columns, cells);
        std::string expected(BOARD_CELLS, '\0');
        expected[c.offset] = static_cast<char>(c.code);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(cells), BOARD_CELLS), expected)
            << "player " << int(c.value) << " at column " << c.column << ", row " << c.row;
    }
}

TEST(BoardToCells, TranslatesEveryOtherCellValueToEmpty) {
    // Only 0 and 1 are players; a value such as 3 or -1 must not turn into a code by adding one.
    for (char value : {char(ZEL_NONE), char(3), char(-1), char(0x7F)}) {
        EngineBoard board(value);
        unsigned char cells[BOARD_CELLS];
        std::memset(cells, 0xEE, sizeof cells);
        board_to_cells(board.columns, cells);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(cells), BOARD_CELLS), std::string(BOARD_CELLS, '\0'))
            << "value " << int(value);
    }
}

TEST(FindChangedCell, ReportsTheFirstDifferenceInFileOrder) {
    struct Case {
        std::vector<std::pair<int, unsigned char>> changes;  // offset, byte of the second image
        // Counted in image order, with row 0 at the top: offset 20 is column 20 % 7 = 6, row 20 /
        // 7 = 2.
        int column, row;
    } cases[] = {
        {{}, -1, -1},     {{{10, 1}, {40, 2}}, 3, 1}, {{{20, 3}}, 6, 2},
        {{{0, 2}}, 0, 0}, {{{41, 1}}, 6, 5},          {{{36, 0xFF}, {35, 1}}, 0, 5},
    };
    for (const Case &c : cases) {
        unsigned char first[BOARD_CELLS] = {}, second[BOARD_CELLS] = {};
        // Values such as 3 and 0xFF are not piece codes, yet they count as changes because any
        // differing byte does.
        for (auto [offset, byte] : c.changes) second[offset] = byte;
        int column = 99, row = 99;
        find_changed_cell(first, second, &column, &row);
        EXPECT_EQ(column, c.column) << "first change expected at " << c.column << ", " << c.row;
        EXPECT_EQ(row, c.row) << "first change expected at " << c.column << ", " << c.row;
    }
}

TEST(LacksOnlyTopPiece, TellsTheBoardWithoutTheLastReplyFromOthers) {
    // Side 1 at (3,0) and (4,0), side 2 at (3,1): offsets 38, 39 and 31.
    std::string saved(BOARD_CELLS, '\0');
    saved[38] = saved[39] = 1;
    saved[31] = 2;
    // Starts each time from a fresh copy of saved, never from full_column, so the cases do not
    // affect one another.
    auto without = [&](std::initializer_list<std::pair<int, int>> changes) {
        std::string board = saved;
        for (auto [offset, code] : changes) board[offset] = static_cast<char>(code);
        return board;
    };
    std::string full_column = saved;  // column 0 full to the top row, offset 0 side 2's
    // Here row counts from the top, so 7 * row runs from offset 35 up to 0. Codes alternate from 1
    // at the bottom to 2 at the top.
    for (int row = 5; row >= 0; --row) full_column[7 * row] = static_cast<char>(row % 2 ? 1 : 2);
    std::string full_column_less_top = full_column;
    // Nothing lies above offset 0, so the test for a piece on top must not look at offset 0 - 7.
    full_column_less_top[0] = 0;
    struct Case {
        const char *what;
        // The saved image holds the piece and the board may lack it. Removing offset 38 fails
        // because 38 - 7 = 31 is still occupied, and a cell that changes from code 1 to 2 is not a
        // missing piece.
        std::string saved, board;
        int code, lacks;
    } cases[] = {
        {"side 2's top piece, for side 2", saved, without({{31, 0}}), 2, 1},
        {"side 1's top piece, for side 1", saved, without({{39, 0}}), 1, 1},
        {"a piece in the top row", full_column, full_column_less_top, 2, 1},
        {"the opponent's piece", saved, without({{31, 0}}), 1, 0},
        {"a piece under another", saved, without({{38, 0}}), 1, 0},
        {"nothing missing", saved, saved, 1, 0},
        {"another cell differs too", saved, without({{39, 0}, {40, 2}}), 1, 0},
        {"a piece added instead", saved, without({{40, 1}}), 1, 0},
        {"the piece replaced by the other code", saved, without({{39, 2}}), 1, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(lacks_only_top_piece(reinterpret_cast<const unsigned char *>(c.saved.data()),
                                       reinterpret_cast<const unsigned char *>(c.board.data()), c.code),
                  c.lacks)
            << c.what;
    }
}

}  // namespace
