// libFuzzer target for restoring a stored game. Whatever the file holds, the
// restore either refuses it and leaves no game, or restores a game that
// plays, that stores back to exactly the bytes it was read from, and whose
// every stack entry is a position that play reaches.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "zel_internal.h"

namespace {

std::filesystem::path scratch;
std::string input_path, stored_path;

long long fixed_calendar() { return 1; }

void remove_scratch() { std::filesystem::remove_all(scratch); }

bool write_all(const std::string &path, const std::uint8_t *data, std::size_t size) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

std::vector<std::uint8_t> read_all(const std::string &path) {
    std::vector<std::uint8_t> bytes;
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) return bytes;
    std::uint8_t chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    return bytes;
}

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "restore_fuzz: %s\n", what);
    std::abort();
}

// A stack entry and the line map as the restore left them.
struct Entry {
    std::vector<char> cells;  // column by column, row 0 first
    std::vector<std::int32_t> values[2];
    std::int32_t score[2];
    int winner, num_pieces;
};

struct Game {
    int width, height, num;
    std::vector<Entry> entries;
    std::vector<unsigned char> line_map;
};

Game capture() {
    using namespace zel;
    Game game{width, height, num, {}, std::vector<unsigned char>(line_map, line_map + line_map_bytes())};
    for (int k = 0; k < positions_allocated; ++k) {
        const Position &p = position_stack[k];
        Entry e{{}, {}, {p.score[0], p.score[1]}, p.winner, p.num_pieces};
        for (int c = 0; c < width; ++c) e.cells.insert(e.cells.end(), p.board[c], p.board[c] + height);
        for (int q = 0; q < 2; ++q) e.values[q].assign(p.line_value[q], p.line_value[q] + line_count);
        game.entries.push_back(e);
    }
    return game;
}

// Plays each entry's pieces into a new game of the same shape, column by
// column and each from row 0 up, and compares: the same line map, the same
// board (so no piece floats), line values, scores and piece count, and a
// winner exactly when the replay completed a line, of a player with a full one.
void check_reachable(const Game &game) {
    for (const Entry &entry : game.entries) {
        zel_start_game(game.width, game.height, game.num);
        if (std::vector<unsigned char>(zel::line_map, zel::line_map + zel::line_map_bytes()) != game.line_map)
            fail("an accepted line map is not the one of its dimensions");
        for (int c = 0; c < game.width; ++c)
            for (int r = 0; r < game.height; ++r) {
                const char cell = entry.cells[static_cast<std::size_t>(c) * game.height + r];
                int row = -1;
                if (cell != ZEL_NONE && (!zel_play_move(cell, c, &row) || row != r))
                    fail("an accepted entry has a piece above an empty cell");
            }
        const zel::Position &replay = *zel::current;
        if (replay.num_pieces != entry.num_pieces) fail("an accepted entry miscounts its pieces");
        for (int q = 0; q < 2; ++q) {
            if (!std::equal(entry.values[q].begin(), entry.values[q].end(), replay.line_value[q]))
                fail("an accepted entry has line values that its board does not give");
            if (replay.score[q] != entry.score[q]) fail("an accepted entry has a score that is not its sum");
        }
        if ((entry.winner == ZEL_NONE) != (replay.winner == ZEL_NONE))
            fail("an accepted entry has a winner exactly when nobody has a full line, or the reverse");
        if (entry.winner != ZEL_NONE && std::find(entry.values[entry.winner].begin(), entry.values[entry.winner].end(),
                                                  zel::full_line_value) == entry.values[entry.winner].end())
            fail("an accepted entry's winner has no full line");
        zel_finish_game();
    }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zel_fuzz_XXXXXX").string();
    if (!mkdtemp(pattern.data())) fail("cannot make a scratch directory");
    scratch = pattern;
    input_path = (scratch / "input.dat").string();
    stored_path = (scratch / "stored.dat").string();
    std::atexit(remove_scratch);
    // The same input must take the same path every time.
    zel::platform::set_calendar_for_testing(fixed_calendar);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (!write_all(input_path, data, size)) fail("cannot write the input file");
    unsigned char block[4];
    if (!zel_restore_game(input_path.c_str(), block, sizeof block)) {
        if (zel::game_in_progress) fail("a refused file left a game in progress");
        return 0;
    }

    const Game restored = capture();
    if (!zel_store_game(stored_path.c_str(), block, sizeof block)) fail("the restored game cannot be stored");
    const std::vector<std::uint8_t> stored = read_all(stored_path);
    if (stored.size() > size || std::memcmp(stored.data(), data, stored.size()) != 0)
        fail("the restored game stores back to different bytes");

    if (zel_has_won(0) || zel_has_won(1)) {
        int c1, r1, c2, r2;
        zel_winning_line(&c1, &r1, &c2, &r2);
    }
    // Level 2 costs width^2 positions; keep wide boards to one ply.
    zel::platform::seed_random(1);
    zel_choose_move(0, zel::width <= 64 ? 2 : 1, nullptr, nullptr);
    zel_play_move(1, 0, nullptr);
    zel_finish_game();
    check_reachable(restored);
    return 0;
}
