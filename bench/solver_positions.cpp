// Writes the positions of the solver's benchmark: 7 x 6 positions from
// random games, solved once to put each in its class by the moves played
// and the moves left with perfect play (to the winning piece, or to the
// full board for a draw). One a line, in the order found: the moves, the
// moves played and the moves left; progress goes to standard error. The
// output is committed (solver_positions.txt), so that every run of the
// benchmark solves the same positions. Random games rarely reach the
// beginning classes' easy and medium positions: the committed file comes
// from a run stopped after 20 minutes, with every position found by then.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "zel.h"

namespace {

constexpr int WIDTH = 7, HEIGHT = 6, CELLS = WIDTH * HEIGHT;

struct Class {
    const char *name;
    int played_from, played_to, left_from, left_to, wanted;
};
const Class classes[] = {
    {"end", 29, CELLS - 1, 1, 13, 1000},       {"middle, easy", 15, 28, 1, 13, 1000},
    {"middle, medium", 15, 28, 14, 27, 200},   {"beginning, easy", 1, 14, 1, 13, 1000},
    {"beginning, medium", 1, 14, 14, 27, 100}, {"beginning, hard", 1, 14, 28, CELLS, 10},
};

// Plays the moves into a new game; false when one is into a full column
// or completes a line.
bool play(const std::string &moves) {
    zel_start_game(WIDTH, HEIGHT, 4);
    for (std::size_t i = 0; i < moves.size(); ++i)
        if (!zel_play_move(static_cast<int>(i % 2), moves[i] - '1', nullptr) || zel_has_won(static_cast<int>(i % 2)))
            return false;
    return true;
}

// Random moves from the empty board, none of them completing a line, and
// the game left started; empty when every move would complete one.
std::string random_game(std::mt19937 &random, int moves) {
    std::string game;
    while (static_cast<int>(game.size()) < moves) {
        std::string columns = "1234567";
        std::shuffle(columns.begin(), columns.end(), random);
        bool moved = false;
        for (char column : columns) {
            const bool playable = play(game + column);
            zel_finish_game();
            if (playable) {
                game += column;
                moved = true;
                break;
            }
        }
        if (!moved) return "";
    }
    play(game);
    return game;
}

// A solve that takes more than SOLVE_SECONDS is stopped and its position
// left out, so that writing the file takes minutes, not days; the hardest
// positions are thus missing from the hardest class.
constexpr int SOLVE_SECONDS = 10;
int polls;
void stop_long_solves() {
    if (++polls >= SOLVE_SECONDS) zel_stop_search();
}

// A random game of `played` moves and its value for the side to move;
// none when no such game was drawn or its solve was stopped.
struct SolvedGame {
    std::string moves;
    int value;
};
std::optional<SolvedGame> solved_random_game(std::mt19937 &random, int played) {
    SolvedGame solved{random_game(random, played), 0};
    if (solved.moves.empty()) return std::nullopt;
    polls = 0;
    const bool complete = zel_solve_position(played % 2, &solved.value);
    zel_finish_game();
    if (!complete) return std::nullopt;
    return solved;
}

// The early, quick class, made on purpose: random openings of 1 to 14
// moves whose value ends the game within 14 more moves (to the winning
// piece; no draw ends so soon). Random games seldom give them by class
// above: the generator draws openings until it has `wanted`.
int early_quick(int wanted) {
    std::printf(
        "# 7 x 6 random openings of up to 14 moves that perfect play ends within 14 more: moves, moves played, "
        "moves left\n");
    std::mt19937 random(20261219);
    // A second is plenty for a position that ends so soon: the others are
    // left sooner (ten polls of 100 ms).
    zel_set_poll(stop_long_solves, 100);
    for (int found = 0; found < wanted;) {
        const int played = 1 + static_cast<int>(random() % 14);
        const auto solved = solved_random_game(random, played);
        if (!solved || solved->value == 0) continue;
        int left = 0;
        zel_read_exact_value(solved->value, &left);
        if (left > 14) continue;
        std::printf("%s %d %d\n", solved->moves.c_str(), played, left);
        std::fflush(stdout);
        std::fprintf(stderr, "early, quick: %d\n", ++found);
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    // solver_positions --early-quick N: that class alone, into its own file.
    if (argc == 3 && std::string(argv[1]) == "--early-quick") return early_quick(std::atoi(argv[2]));
    zel_set_poll(stop_long_solves, 1000);
    std::printf("# 7 x 6 positions from random games: moves, moves played, moves left with perfect play\n");
    std::mt19937 random(20261218);
    std::vector<std::vector<std::string>> found(std::size(classes));
    // Class by class, the cheap ones first; a position drawn for one class
    // is filed in whichever class it belongs to.
    for (std::size_t k = 0; k < std::size(classes); ++k) {
        const Class &c = classes[k];
        while (static_cast<int>(found[k].size()) < c.wanted) {
            const int played = c.played_from + static_cast<int>(random() % (c.played_to - c.played_from + 1));
            const auto solved = solved_random_game(random, played);
            if (!solved) continue;
            const std::string &game = solved->moves;
            int left = 0;
            if (zel_read_exact_value(solved->value, &left) == ZEL_READ_DRAW) left = CELLS - played;
            for (std::size_t j = 0; j < std::size(classes); ++j) {
                const Class &d = classes[j];
                if (played >= d.played_from && played <= d.played_to && left >= d.left_from && left <= d.left_to &&
                    static_cast<int>(found[j].size()) < d.wanted) {
                    found[j].push_back(game + " " + std::to_string(played) + " " + std::to_string(left));
                    // Each as it is found, so that a stopped run keeps what it found.
                    std::printf("%s\n", found[j].back().c_str());
                    std::fflush(stdout);
                    std::fprintf(stderr, "%s: %zu\n", d.name, found[j].size());
                }
            }
        }
    }
    return 0;
}
