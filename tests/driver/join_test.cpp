// Joining a game in progress from the board alone: with 2 or more pieces and
// no mirtal.dat, the program plays the board's pieces into a new game and
// replies for the side to move, or refuses a board that no game can reach.
#include "game_dir.h"

namespace {

Board with_pieces(std::initializer_list<std::pair<int, int>> pieces) {
    Board board = EMPTY_BOARD;
    for (auto [offset, code] : pieces) board[offset] = static_cast<char>(code);
    return board;
}

TEST(Join, TakesTheGameFromTheBoard) {
    const struct {
        const char *what;
        Board board;
        int side;                       // the side to move, which the program takes
        std::optional<Board> expected;  // the reply, where only one is right
        bool side_1_has_won;
    } cases[] = {
        {"two pieces", played({3, 3}), 1, std::nullopt, false},
        {"a middle game with side 1 to move", played({3, 3, 4, 2, 2, 4, 3, 5}), 1, std::nullopt, false},
        {"a middle game with side 2 to move", played({3, 3, 4, 2, 2, 4, 3, 5, 1}), 2, std::nullopt, false},
        {"three pieces, one on another", with_pieces({{35, 1}, {36, 2}, {29, 1}}), 2, std::nullopt, false},
        {"a position with a completed line", played({0, 0, 1, 1, 2, 2, 3}), 2, std::nullopt, true},
        // Side 2's three in column 6 tell whether each piece went to its own side.
        {"side 2 to move has a winning column", played({0, 6, 1, 6, 3, 6, 5}), 2,
         dropped(played({0, 6, 1, 6, 3, 6, 5}), 6, 2), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        GameDir dir;
        dir.set_board(c.board);
        const RunResult run = dir.run();
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.printed(), "");
        const Board after = dir.board();
        EXPECT_EQ(one_piece_added(c.board, after, c.side), "");
        if (c.expected) {
            EXPECT_EQ(after, *c.expected);
        }
        const std::optional<SavedGame> saved = saved_game(dir.aux_path());
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->board, after);
        EXPECT_EQ(saved->side, c.side);
        EXPECT_EQ(saved->has_won[0], c.side_1_has_won);
    }
}

TEST(Join, RefusesABoardThatNoGameReaches) {
    const struct {
        const char *what;
        Board board;
    } cases[] = {
        {"more pieces of side 2 than of side 1", with_pieces({{38, 2}, {39, 2}, {40, 1}})},
        {"two more pieces of side 1 than of side 2", with_pieces({{35, 1}, {36, 1}, {37, 1}, {38, 2}})},
        {"a piece above an empty cell", with_pieces({{38, 1}, {24, 2}})},
        {"a byte 3", with_pieces({{38, 1}, {39, 3}})},
        {"two foreign codes", with_pieces({{2, 9}, {40, 7}})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        GameDir dir;
        dir.set_board(c.board);
        const auto before = listing(dir.path());
        const RunResult run = dir.run();
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.printed(), "");
        EXPECT_EQ(listing(dir.path()), before);
    }
}

TEST(Join, AGameThatLosesItsSavedGameHalfwayGoesOnToTheEnd) {
    // The program opens as side 1; side 2 plays the first free column from
    // 3 times its move number onwards, until the board is full.
    GameDir dir;
    Board board = EMPTY_BOARD;
    for (int move = 0; move < BOARD_CELLS / 2; ++move) {
        SCOPED_TRACE(::testing::Message() << "move " << move);
        if (move == 10) {
            ASSERT_TRUE(fs::remove(dir.aux_path()));
        }
        dir.set_board(board);
        ASSERT_EQ(dir.run().status, 0);
        const Board reply = dir.board();
        ASSERT_EQ(one_piece_added(board, reply, 1), "");
        board = reply;
        for (int i = 0; i < BOARD_COLUMNS && board == reply; ++i) board = dropped(reply, (3 * move + i) % 7, 2);
        ASSERT_NE(board, reply);
    }
    EXPECT_EQ(board.find('\0'), std::string::npos);
}

}  // namespace
