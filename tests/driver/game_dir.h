// The directory of one game for the tests of the program end to end: its two
// files, runs of the real program in it, and the boards that the program and
// its opponent exchange.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "board_file.h"
#include "referee/rules/board.h"
#include "scratch.h"
#include "traced_run.h"
#include "zel.h"

// 42 bytes in the layout of board.dat.
using Board = std::string;

const Board EMPTY_BOARD(BOARD_CELLS, '\0');

// The board with a piece of `code` on the lowest free cell of `column`, or
// the board as it was when the column is full.
inline Board dropped(Board board, int column, int code) {
    for (int row = BOARD_ROWS - 1; row >= 0; --row) {
        char &cell = board[BOARD_COLUMNS * row + column];
        if (cell == 0) {
            cell = static_cast<char>(code);
            break;
        }
    }
    return board;
}

// The board after moves in these columns, side 1 first.
inline Board played(const std::vector<int> &columns) {
    Board board = EMPTY_BOARD;
    for (std::size_t i = 0; i < columns.size(); ++i) board = dropped(board, columns[i], i % 2 ? 2 : 1);
    return board;
}

// Empty when `after` is `before` with one piece of `code` added on the lowest
// free cell of a column; otherwise what is wrong. The referee's own check.
inline std::string one_piece_added(const Board &before, const Board &after, int code) {
    const auto before_cells = referee::cells_from_bytes(before), after_cells = referee::cells_from_bytes(after);
    if (!before_cells || !after_cells) return "the board is " + std::to_string(after.size()) + " bytes long";
    // The code as board.dat holds it: 1 for X, 2 for O.
    return referee::check_reply(*before_cells, *after_cells, static_cast<referee::Side>(code)).failure;
}

// A short stand-in for a file's bytes in failure messages: its size and an
// FNV-1a hash.
inline std::string digest(const std::string &bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
    return std::to_string(bytes.size()) + " bytes, hash " + std::to_string(hash);
}

// Every entry of the directory with its kind and, for a regular file, the
// digest of its bytes. Nothing else is opened, so a FIFO is never waited on.
inline std::map<std::string, std::string> listing(const fs::path &dir) {
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry &entry : fs::directory_iterator(dir)) {
        const fs::file_status status = entry.symlink_status();
        std::string &kind = entries[entry.path().filename().string()];
        if (fs::is_symlink(status))
            kind = "link to " + fs::read_symlink(entry.path()).string();
        else if (fs::is_regular_file(status))
            kind = "file of " + digest(read_file(entry.path()).value_or(""));
        else
            kind = "kind " + std::to_string(static_cast<int>(status.type()));
    }
    return entries;
}

// A saved game as the engine restores it in this process.
struct SavedGame {
    Board board;
    std::int32_t side;
    bool has_won[2];
};

inline std::optional<SavedGame> saved_game(const fs::path &file) {
    zel_reset_engine();
    SavedGame game{};
    if (!zel_restore_game(file.c_str(), &game.side, sizeof game.side)) return std::nullopt;
    unsigned char cells[BOARD_CELLS];
    board_to_cells(zel_current_board(), cells);
    game.board.assign(reinterpret_cast<char *>(cells), BOARD_CELLS);
    game.has_won[0] = zel_has_won(0);
    game.has_won[1] = zel_has_won(1);
    zel_finish_game();
    return game;
}

class GameDir {
public:
    const fs::path &path() const { return dir_.path(); }
    fs::path board_path() const { return dir_ / "board.dat"; }
    fs::path aux_path() const { return dir_ / "mirtal.dat"; }

    void set_board(const Board &board) const { write_file(board_path(), board); }
    Board board() const { return read_file(board_path()).value_or("(missing)"); }
    // mirtal.dat as its digest.
    std::string aux() const {
        const std::optional<std::string> bytes = read_file(aux_path());
        return bytes ? digest(*bytes) : "(missing)";
    }

    RunResult run(void (*in_child)() = nullptr) const { return run_in(path(), {MIRTAL_PATH}, in_child); }
    RunResult run_stopped(const CallStop &stop, bool *reached) const {
        return run_traced(path(), {MIRTAL_PATH}, stop, reached);
    }

    // This directory holding what `other` holds.
    void copy_of(const GameDir &other) const { fs::copy(other.path(), path(), fs::copy_options::recursive); }

private:
    TestDir dir_;
};

// Plays a game up to the program's next move: the program opens as side 1,
// and side 2 answers in these columns. The board then holds side 2's last
// answer, and mirtal.dat the game as the program stored it.
inline void play_up_to(const GameDir &dir, const std::vector<int> &answers) {
    dir.set_board(EMPTY_BOARD);
    for (int column : answers) {
        const RunResult run = dir.run();
        ASSERT_EQ(run.status, 0) << run.printed();
        dir.set_board(dropped(dir.board(), column, 2));
    }
}
