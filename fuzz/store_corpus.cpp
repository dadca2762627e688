// Writes stored games of several shapes and stages into a directory: the
// seed corpus of restore_fuzz.
#include <cstdio>
#include <string>
#include <vector>

#include "zel.h"

namespace {

struct Game {
    const char *name;
    int width, height, num;
    std::vector<int> columns;  // alternating, player 0 first
    int search_level;          // 0: no search, so only stack entry 0 is stored
};

const Game games[] = {
    {"fresh", 7, 6, 4, {}, 0},
    {"opening", 7, 6, 4, {3, 3}, 0},
    {"searched", 7, 6, 4, {3, 2, 3, 4}, 5},
    {"won", 7, 6, 4, {0, 0, 1, 1, 2, 2, 3, 3}, 0},
    {"full", 2, 2, 3, {0, 0, 1, 1}, 0},
    {"small", 5, 4, 3, {2, 2, 1}, 3},
    {"vertical_only", 3, 5, 4, {1, 0, 1, 0, 1}, 2},
    {"no_lines", 3, 3, 4, {0, 1}, 1},
    {"single_cell", 1, 1, 1, {0}, 0},
    {"wide", 12, 2, 2, {5, 6}, 2},
};

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    for (const Game &game : games) {
        zel_start_game(game.width, game.height, game.num);
        int player = 0;
        for (int column : game.columns) {
            zel_play_move(player, column, nullptr);
            player ^= 1;
        }
        if (game.search_level > 0) zel_choose_move(player, game.search_level, nullptr, nullptr);
        const int side = 1 + player;  // the caller's block, as the turn driver keeps it
        const std::string path = std::string(argv[1]) + "/" + game.name + ".dat";
        if (!zel_store_game(path.c_str(), &side, 4)) {
            std::fprintf(stderr, "%s: cannot store %s\n", argv[0], path.c_str());
            return 1;
        }
        zel_finish_game();
    }
    return 0;
}
