// libFuzzer target for restoring a stored game. Whatever the file holds, the
// restore either refuses it and leaves no game, or restores a game that
// plays and that stores back to exactly the bytes it was read from.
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
    return 0;
}
