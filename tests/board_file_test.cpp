// The board file exchange: reading and writing "board.dat", the translation
// of the engine board and the search for the changed cell.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board_file.h"
#include "scratch.h"
#include "zel.h"

namespace {

// Checks that the shared 42-byte image in board_cells reaches and leaves the file unchanged, and
// that an engine board maps onto the same layout. The fixture's tests set up the file or the image
// by hand, call the read or the write, and compare bytes. The other tests touch no file and pass
// local arrays to board_to_cells and find_changed_cell. Offset 0 of the image is the top left cell
// and its rows run downwards, while the engine counts rows from the bottom.
std::string image() { return std::string(reinterpret_cast<const char *>(board_cells), BOARD_CELLS); }

// "board.dat" is relative, so each test works inside its own scratch directory.
class BoardFile : public ::testing::Test {
protected:
    void SetUp() override {
        old_dir_ = fs::current_path();
        fs::current_path(dir_.path());
    }
    // Runs before dir_ is destroyed, so the process has left the scratch directory by then.
    void TearDown() override { fs::current_path(old_dir_); }

    ScratchDir dir_;
    fs::path old_dir_;
};

// Gives the bytes 1, 2, 3 and so on, so that a shifted or missing byte shows up in a comparison.
// At the sizes used here, 50 at most, no byte is zero or equals the 0xEE filler.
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
        // Without this the 42-byte case would leave the right image behind, and the 50-byte case
        // could pass without loading anything.
        std::memset(board_cells, 0xEE, sizeof board_cells);
        EXPECT_EQ(read_board_file(), c.read) << c.what;
        if (c.read) {
            EXPECT_EQ(image(), numbered(42)) << c.what;
        }
        // A read must neither create a missing file nor remove one that it refused as too short.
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
    // Both start at 0, a valid cell, so the -1 results show that they are written even when the
    // images are equal.
    int column = 0, row = 0;
    find_changed_cell(engine_cells, board_cells, &column, &row);
    EXPECT_EQ(column, -1);
    EXPECT_EQ(row, -1);
    zel_finish_game();
}

TEST_F(BoardFile, WritesTheFirst42BytesInPlace) {
    write_file("board.dat", std::string(50, '\x7F'));
    std::memcpy(board_cells, numbered(42).data(), BOARD_CELLS);
    ASSERT_EQ(write_board_file(), 1);
    // The last 8 bytes survive, so the write has to overwrite the start of the file without
    // truncating it.
    EXPECT_EQ(read_file("board.dat"), numbered(42) + std::string(8, '\x7F'));
}

TEST_F(BoardFile, NeverCreatesTheFile) {
    write_file("board.dat", std::string(42, '\0'));
    ASSERT_EQ(read_board_file(), 1);
    fs::remove("board.dat");
    EXPECT_EQ(write_board_file(), 0);
    // symlink_status does not follow links, so even a dangling link under this name would count as
    // a created file.
    EXPECT_FALSE(fs::exists(fs::symlink_status("board.dat")));
}

TEST_F(BoardFile, WriteFailsWhenTheDataCannotReachTheFile) {
    // /dev/full takes the stream's buffer and fails only when it is flushed at close.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    fs::create_symlink("/dev/full", "board.dat");
    EXPECT_EQ(write_board_file(), 0);
}

// An engine board of 7 columns of 6 cells, row 0 at the bottom.
struct EngineBoard {
    char cells[BOARD_COLUMNS][BOARD_ROWS];
    // Points into this object's own cells, so a later change to cells is seen through it, but a
    // copy of the object would still point at the original.
    const char *columns[BOARD_COLUMNS];
    explicit EngineBoard(char fill) {
        std::memset(cells, fill, sizeof cells);
        for (int c = 0; c < BOARD_COLUMNS; ++c) columns[c] = cells[c];
    }
};

// The offset is 7 * (5 - row) + column: column 2, row 3 gives 7 * 2 + 2 = 16. The code is the
// player plus one, which leaves 0 for an empty cell.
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
        // Empty cells have to be written too: a skipped byte would stay 0xEE where zero is
        // expected.
        std::memset(cells, 0xEE, sizeof cells);
        board_to_cells(board.columns, cells);
        std::string expected(BOARD_CELLS, '\0');
        expected[c.offset] = static_cast<char>(c.code);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(cells), BOARD_CELLS), expected)
            << "player " << int(c.value) << " at column " << c.column << ", row " << c.row;
    }
}

TEST(BoardToCells, TranslatesEveryOtherCellValueToEmpty) {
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
        // These rows count from the top, unlike the engine's: offset 10 is column 10 % 7 = 3, row
        // 10 / 7 = 1.
        int column, row;
    } cases[] = {
        {{}, -1, -1},     {{{10, 1}, {40, 2}}, 3, 1}, {{{20, 3}}, 6, 2},
        {{{0, 2}}, 0, 0}, {{{41, 1}}, 6, 5},          {{{36, 0xFF}, {35, 1}}, 0, 5},
    };
    for (const Case &c : cases) {
        unsigned char first[BOARD_CELLS] = {}, second[BOARD_CELLS] = {};
        // The last case changes offset 36 before 35 and still expects 35, column 0 of row 5, so
        // the lowest offset decides.
        for (auto [offset, byte] : c.changes) second[offset] = byte;
        int column = 99, row = 99;
        find_changed_cell(first, second, &column, &row);
        EXPECT_EQ(column, c.column) << "first change expected at " << c.column << ", " << c.row;
        EXPECT_EQ(row, c.row) << "first change expected at " << c.column << ", " << c.row;
    }
}

}  // namespace
