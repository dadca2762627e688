// The program end to end: the real executable runs one turn in a fresh
// scratch directory, and its files are compared byte by byte. The games in
// "mirtal.dat" are made and read back with the engine itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "board_file.h"
#include "game_dir.h"
#include "zel_internal.h"

namespace {

// Each pair is a cell offset and a code, with offset = 7 * row + column and row 0 at the top: 38
// is 7 * 5 + 3, the bottom cell of column 3. The codes go in as given, with no check of range or
// gravity, so a test can build boards that no game reaches, such as a lone piece at offset 20.
// Offsets must stay in 0 to 41.
Board board(std::initializer_list<std::pair<int, int>> pieces = {}) {
    Board cells(BOARD_CELLS, '\0');
    for (auto [offset, code] : pieces) cells[offset] = static_cast<char>(code);
    return cells;
}

// The board comes in by value, so the caller's copy keeps its cells and one stored game can serve
// several cases.
Board with(Board cells, int offset, int code) {
    cells[offset] = static_cast<char>(code);
    return cells;
}

// A signed 32-bit little-endian integer, as the side is stored.
std::string side_bytes(std::int32_t side) {
    std::string bytes;
    // The cast to unsigned makes the shifts plain bit moves, lowest byte first: side 2 becomes 02
    // 00 00 00.
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(static_cast<std::uint32_t>(side) >> (8 * i));
    return bytes;
}

// A game as the program stores it: the moves alternate from side 1.
struct Game {
    std::string file;  // the contents of its mirtal.dat
    Board board;
};

// Plays the columns in this process's engine, stores the game in a scratch file and reads the
// bytes back. `side` is just the value stored with the game; it need not match whose turn the
// moves leave. The engine's state is global, so the reset at the start drops whatever an earlier
// helper left there.
Game make_game(const std::vector<int> &columns, std::int32_t side, int width = 7, int height = 6, int num = 4,
               int search_level = 0) {
    TestDir dir;
    const std::string path = dir / "game";
    zel_reset_engine();
    zel_start_game(width, height, num);
    // Engine players count from 0, so even indexes are side 1 and odd ones side 2. The expected 1
    // makes a move that the engine refuses, such as one into a full column, show up here and not
    // later as a puzzling board.
    for (std::size_t i = 0; i < columns.size(); ++i) EXPECT_EQ(zel_play_move(int(i % 2), columns[i], nullptr), 1);
    // The search also plays the move it picks, so a game made with a search level holds one piece
    // more than `columns`.
    if (search_level) zel_choose_move(int(columns.size() % 2), search_level, nullptr, nullptr);
    Game game;
    // The picture is a fixed 7 x 6, so a smaller game has no cells to fill it and leaves `board`
    // empty. Larger games are made on purpose, for files that the program must refuse.
    if (width >= BOARD_COLUMNS && height >= BOARD_ROWS) {
        unsigned char cells[BOARD_CELLS];
        board_to_cells(zel_current_board(), cells);
        game.board.assign(reinterpret_cast<char *>(cells), BOARD_CELLS);
    }
    // The side travels as the 4 bytes of user data at the very end of the file, which is why tests
    // cut or patch the tail to spoil it.
    EXPECT_EQ(zel_store_game(path.c_str(), &side, sizeof side), 1);
    zel_finish_game();
    game.file = read_file(path).value_or("");
    return game;
}

struct Restored {
    Board board;
    std::int32_t side;
    int pieces;
};

// Loads the file into this process's engine, replacing any game there, and gives nullopt when the
// engine refuses it or the game is not 7 x 6. The size check comes before the cells are copied
// into the 42-byte array.
std::optional<Restored> restore(const fs::path &path) {
    zel_reset_engine();
    Restored restored{};
    if (!zel_restore_game(path.c_str(), &restored.side, sizeof restored.side)) return std::nullopt;
    if (zel::width != BOARD_COLUMNS || zel::height != BOARD_ROWS) return std::nullopt;
    unsigned char cells[BOARD_CELLS];
    board_to_cells(zel_current_board(), cells);
    restored.board.assign(reinterpret_cast<char *>(cells), BOARD_CELLS);
    restored.pieces = zel::current->num_pieces;
    zel_finish_game();
    return restored;
}

// Everything in a directory, links not followed: path -> kind and contents.
std::map<std::string, std::string> snapshot(const fs::path &dir) {
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(entry.path(), dir).string();
        // The status of the entry itself: plain status() would follow a link and report its
        // target, and the link case below could not be reached.
        const fs::file_status status = entry.symlink_status();
        if (fs::is_symlink(status))
            entries[name] = "link to " + fs::read_symlink(entry.path()).string();
        else if (fs::is_directory(status))
            entries[name] = "directory";
        else if (fs::is_fifo(status))
            entries[name] = "fifo";
        else
            entries[name] = "file " + read_file(entry.path()).value_or("(unreadable)");
    }
    // File entries carry the full bytes, so comparing two snapshots finds a changed byte as well
    // as a new, missing or replaced entry.
    return entries;
}

// A scratch directory for one run of the program.
class Scene {
public:
    fs::path board_path() const { return dir_ / "board.dat"; }
    fs::path aux_path() const { return dir_ / "mirtal.dat"; }
    const fs::path &path() const { return dir_.path(); }

    void set_board(const std::string &bytes) const { write_file(board_path(), bytes); }
    void set_aux(const std::string &bytes) const { write_file(aux_path(), bytes); }
    // The text for a missing file is 9 bytes long, so it cannot compare equal to a 42-byte board,
    // and a lost file shows in the failure message.
    std::string board() const { return read_file(board_path()).value_or("(missing)"); }

    RunResult run(void (*in_child)() = nullptr) const { return run_in(dir_.path(), {MIRTAL_PATH}, in_child); }

    // A turn that must complete; returns the board written.
    Board completed_turn() const {
        // `this->` is needed because the new variable is already in scope in its own initializer,
        // where a bare `run` would mean the variable and not the method.
        const RunResult run = this->run();
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.printed(), "");
        const auto entries = snapshot(dir_.path());
        // Two entries also means that the temporary file used for storing is gone after a good
        // turn.
        EXPECT_EQ(entries.size(), 2u) << "only board.dat and mirtal.dat";
        return board();
    }

    // mirtal.dat holds the game of `board` and the side.
    void expect_stored(const Board &board, std::int32_t side) const {
        const std::string aux = read_file(aux_path()).value_or("");
        // Without 4 bytes, `aux.size() - 4` below would wrap around to a huge offset and substr
        // would throw. The assertion leaves just this helper; the calling test goes on.
        ASSERT_GE(aux.size(), 4u);
        // The raw bytes are compared apart from the restore below, so a mistake that the engine
        // makes alike in storing and restoring the side would still be noticed.
        EXPECT_EQ(aux.substr(aux.size() - 4), side_bytes(side));
        const std::optional<Restored> restored = restore(aux_path());
        ASSERT_TRUE(restored) << "mirtal.dat does not restore";
        EXPECT_EQ(restored->board, board);
        EXPECT_EQ(restored->side, side);
    }

private:
    TestDir dir_;
};

// An empty board starts a new game whatever mirtal.dat holds. The earlier game was stored for side
// 2, so finding side 1 afterwards shows that nothing of it was carried over.
TEST(Program, OpensTheGameOnAnEmptyBoard) {
    struct Case {
        const char *what;
        std::optional<std::string> aux;
    } cases[] = {
        {"no earlier game", std::nullopt},
        {"an earlier game", make_game({3, 3, 2, 4, 4}, 2).file},
        {"an auxiliary file that is no game", "stale"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        scene.set_board(EMPTY_BOARD);
        if (c.aux) scene.set_aux(*c.aux);
        const Board after = scene.completed_turn();
        EXPECT_EQ(one_piece_added(EMPTY_BOARD, after, 1), "");
        scene.expect_stored(after, 1);
    }
}

// A single piece counts as side 1's opening move whatever its code or height; what matters is its
// column. Offset 20 is row 2 of column 6, so the program's game has the piece at 41, the bottom of
// that column.
TEST(Program, RepliesToTheOpeningMoveAsSide2) {
    struct Case {
        const char *what;
        Board board;
        std::optional<std::string> aux;
        Board opened;  // the board with side 1's move as the program takes it
    } cases[] = {
        {"no earlier game", board({{38, 1}}), std::nullopt, board({{38, 1}})},
        {"an earlier game", board({{38, 1}}), make_game({2, 3, 2, 3}, 1).file, board({{38, 1}})},
        {"a piece of code 2 is side 1's", board({{39, 2}}), std::nullopt, board({{39, 1}})},
        {"a foreign code, high in its column", board({{20, 3}}), std::nullopt, board({{41, 1}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        scene.set_board(c.board);
        if (c.aux) scene.set_aux(*c.aux);
        const Board after = scene.completed_turn();
        // Compared with `opened`, not with the board the test wrote: the program must write back
        // its own view of the game, so a floating piece at 20 has to vanish and reappear at 41.
        EXPECT_EQ(one_piece_added(c.opened, after, 2), "");
        scene.expect_stored(after, 2);
    }
}

// With a stored game, the opponent's move is whatever differs between board.dat and that game. For
// the moves {3}, the stored piece lies at 38 and a change at 31 is the cell above it. A change at
// 0 names column 0, so the piece lands at 35.
TEST(Program, ContinuesItsStoredGame) {
    struct Case {
        const char *what;
        std::vector<int> columns;  // the stored game, after the program's move
        std::int32_t side;
        int changed_offset, changed_code;  // the referee's change to it, if any
        int landing_offset;                // where the opponent's piece lands, if anywhere
    } cases[] = {
        {"as side 1", {3}, 1, 31, 2, 31},
        {"as side 2", {3, 2}, 2, 35, 1, 35},
        {"a foreign code is the opponent's piece", {3, 3, 4}, 1, 40, 9, 40},
        {"only the column of the changed cell counts", {3, 3, 4}, 1, 0, 2, 35},
        {"no new piece: the program moves again", {3, 3, 4}, 1, -1, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Game game = make_game(c.columns, c.side);
        Scene scene;
        scene.set_aux(game.file);
        scene.set_board(c.changed_offset < 0 ? game.board : with(game.board, c.changed_offset, c.changed_code));
        // `3 - c.side` is the opponent: 2 for side 1 and 1 for side 2. A foreign code such as 9 is
        // therefore expected to turn into the opponent's own code.
        const Board opened = c.landing_offset < 0 ? game.board : with(game.board, c.landing_offset, 3 - c.side);
        const Board after = scene.completed_turn();
        EXPECT_EQ(one_piece_added(opened, after, c.side), "");
        scene.expect_stored(after, c.side);
    }
}

TEST(Program, AddsNothingToABoardThatTheOpponentFilled) {
    std::vector<int> columns;
    for (int c = 0; c < 7; ++c)
        for (int r = 0; r < 6; ++r) columns.push_back(c);
    // Of the 42 moves the last is dropped, leaving 41 with side 1 as the last mover and one free
    // cell, offset 6, the top of column 6. Each column begins on an even move, so the bottom row
    // is all side 1's: the game runs on past a completed line.
    columns.pop_back();
    const Game game = make_game(columns, 1);
    const Board full = with(game.board, 6, 2);
    Scene scene;
    scene.set_aux(game.file);
    scene.set_board(full);
    EXPECT_EQ(scene.completed_turn(), full);
    scene.expect_stored(full, 1);
}

TEST(Program, RewritesOnlyTheFirst42BytesOfALongerBoardFile) {
    // The tail starts with 1 and 2, which are piece codes on a board. Were they counted, the board
    // would not pass as empty and the program would not open as side 1.
    const std::string tail = "\x01\x02\x03\xA5\xA5\xA5\xA5\xFF";
    Scene scene;
    scene.set_board(EMPTY_BOARD + tail);
    const std::string after = scene.completed_turn();
    ASSERT_EQ(after.size(), 50u);
    EXPECT_EQ(after.substr(42), tail);
    EXPECT_EQ(one_piece_added(EMPTY_BOARD, after.substr(0, 42), 1), "");
    scene.expect_stored(after.substr(0, 42), 1);
}

// A failed turn: exit status 255, nothing printed.
void expect_failed(const RunResult &run) {
    // A run ended by a signal reports 128 plus the signal number, so 255 also tells an orderly
    // failure from most crashes.
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.printed(), "");
}

TEST(ProgramFails, WhenTheBoardCannotBeRead) {
    const Game game = make_game({3, 3}, 1);
    struct Case {
        const char *what;
        std::function<void(const Scene &)> make_board;
    } cases[] = {
        {"missing", [](const Scene &) {}},
        {"41 bytes", [](const Scene &scene) { scene.set_board(EMPTY_BOARD.substr(0, 41)); }},
        {"empty", [](const Scene &scene) { scene.set_board(""); }},
        {"a directory", [](const Scene &scene) { fs::create_directory(scene.board_path()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        c.make_board(scene);
        // A sound saved game is in place, so the board is the one thing that can make the run
        // fail, and the snapshots show that the game is left alone.
        scene.set_aux(game.file);
        const auto before = snapshot(scene.path());
        expect_failed(scene.run());
        EXPECT_EQ(snapshot(scene.path()), before);
    }
}

TEST(ProgramFails, WhenTheEarlierGameCannotBeDeleted) {
    const Game game = make_game({3, 3}, 1);
    struct Case {
        const char *what;
        bool directory;  // else the game, taken away while the program deletes it
    } cases[] = {
        {"mirtal.dat a directory", true},
        {"the delete fails", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        scene.set_board(EMPTY_BOARD);
        if (c.directory) {
            fs::create_directory(scene.aux_path());
            // The file inside keeps the directory from being removed, since an empty one could be
            // deleted by a call such as remove().
            write_file(scene.aux_path() / "keep", "x");
        } else {
            scene.set_aux(game.file);
        }
        const auto before = snapshot(scene.path());
        if (c.directory) {
            expect_failed(scene.run());
        } else {
            bool reached = false;
            expect_failed(run_traced(scene.path(), {MIRTAL_PATH},
                                     fail_call(Call::unlink, scene.aux_path(), "mirtal.dat", 1), &reached));
            // Without this check the test would also pass if the run failed earlier, for some
            // other reason, and did not get to the delete.
            EXPECT_TRUE(reached);
        }
        EXPECT_EQ(snapshot(scene.path()), before);
    }
}

// The stored game with the 4 bytes at `offset` replaced by `value`.
std::string patched(std::string file, std::size_t offset, std::int32_t value) {
    return file.replace(offset, 4, side_bytes(value));
}

TEST(ProgramFails, WhenTheStoredGameCannotBeRestored) {
    const Game game = make_game({3, 3, 4}, 1);
    // A level 3 search runs before this game is stored, so its file also carries what the search
    // left behind.
    const std::string searched = make_game({3, 3, 4}, 1, 7, 6, 4, 3).file;
    struct Case {
        const char *what;
        std::optional<std::string> aux;  // none: a directory
    } cases[] = {
        {"cut inside the game", game.file.substr(0, 100)},
        {"cut inside the side", game.file.substr(0, game.file.size() - 1)},
        {"empty", ""},
        {"a directory", std::nullopt},
        {"a game 8 columns wide", make_game({3, 3, 4}, 1, 8, 6).file},
        {"a game 7 rows high", make_game({3, 3, 4}, 1, 7, 7).file},
        {"a game of 5 in a row", make_game({3, 3, 4}, 1, 7, 6, 5).file},
        {"side 0", patched(game.file, game.file.size() - 4, 0)},
        {"side 3", patched(game.file, game.file.size() - 4, 3)},
        {"a stack depth other than 0", patched(searched, 16, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        // Offset 24 is the third cell up in column 3, a proper answer to {3, 3, 4}. The board has
        // two pieces a side and could be joined if mirtal.dat were absent, so the failure shows
        // that a bad saved game is not passed over in favour of the board.
        scene.set_board(with(game.board, 24, 2));
        if (c.aux)
            scene.set_aux(*c.aux);
        else
            fs::create_directory(scene.aux_path());
        const auto before = snapshot(scene.path());
        expect_failed(scene.run());
        EXPECT_EQ(snapshot(scene.path()), before);
    }
}

TEST(ProgramFails, WhenTheSecondReadOfTheBoardFails) {
    // board.dat is taken away while the program opens it the second time.
    const Game game = make_game({3, 3, 4}, 1);
    // The cases take the different paths that lead to the second read: a stored game, a join, a
    // reply to an opening and a new game.
    struct Case {
        const char *what;
        Board board;
        std::optional<std::string> aux;
        bool aux_deleted;
    } cases[] = {
        {"restoring its game", with(game.board, 24, 2), game.file, false},
        {"joining a game from the board", board({{38, 1}, {31, 2}}), std::nullopt, false},
        {"replying to the opening move", board({{38, 1}}), std::nullopt, false},
        {"after deleting an earlier game", EMPTY_BOARD, game.file, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        scene.set_board(c.board);
        if (c.aux) scene.set_aux(*c.aux);
        auto expected = snapshot(scene.path());
        // On an empty board the old game is deleted between the two reads, so this failure leaves
        // it gone. In the other cases both files must be as they were.
        if (c.aux_deleted) expected.erase("mirtal.dat");

        bool reached = false;
        expect_failed(run_traced(scene.path(), {MIRTAL_PATH}, fail_call(Call::open, scene.board_path(), "board.dat", 2),
                                 &reached));
        EXPECT_TRUE(reached);
        EXPECT_EQ(snapshot(scene.path()), expected);
    }
}

// Files may grow to this many bytes in the program's process.
template <rlim_t bytes>
void limit_file_size() {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails instead of ending the process
    // Both the ignored signal and the limit outlive an exec, so they hold in the real program. As
    // a template argument the size needs no capture, and each limit is a plain function pointer
    // that run() accepts.
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
}

TEST(ProgramFails, WhenItsGameCannotBeStored) {
    // The game is written under a temporary name and renamed over mirtal.dat
    // only when whole, so every failure leaves both files as they were.
    const Game game = make_game({3, 3, 4}, 1);
    // The 1000-byte limit cuts the game short but would let the 42 bytes of a board through. An
    // unchanged board.dat there shows that a failed store ends the turn before the board is
    // written, and the equal snapshots that the partial temporary file is removed.
    struct Case {
        const char *what;
        void (*in_child)();
        bool temporary_name_taken;
    } cases[] = {
        {"the temporary file cannot be created", nullptr, true},
        {"no byte can be written", limit_file_size<0>, false},
        {"the game is cut short", limit_file_size<1000>, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        scene.set_aux(game.file);
        scene.set_board(with(game.board, 24, 2));
        if (c.temporary_name_taken) {
            fs::create_directory(scene.path() / "mirtal.dat.tmp");
            write_file(scene.path() / "mirtal.dat.tmp" / "keep", "x");
        }
        const auto before = snapshot(scene.path());
        expect_failed(scene.run(c.in_child));
        EXPECT_EQ(snapshot(scene.path()), before);
    }
}

TEST(ProgramFails, WhenTheBoardCannotBeWritten) {
    // board.dat is taken away while the program opens it to write.
    Scene scene;
    scene.set_board(EMPTY_BOARD);
    bool reached = false;
    expect_failed(
        run_traced(scene.path(), {MIRTAL_PATH}, fail_call(Call::open, scene.board_path(), "board.dat", 3), &reached));
    EXPECT_TRUE(reached);
    EXPECT_EQ(scene.board(), EMPTY_BOARD);
    // The two files now disagree on purpose: mirtal.dat already has the program's move while
    // board.dat is still empty. Storing first means that a move the referee sees is one the
    // program has on record.
    const std::optional<Restored> restored = restore(scene.aux_path());
    ASSERT_TRUE(restored) << "the game after the program's move is stored first";
    EXPECT_EQ(restored->side, 1);
    EXPECT_EQ(one_piece_added(EMPTY_BOARD, restored->board, 1), "");
}

}  // namespace
