// The engine's opening book: books made here by the maker's own code from
// fresh solves, the solver's answers with and without them, the search
// meeting a book's value, and files that are no book of the engine's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "book_file.h"
#include "cli/moves_text.h"
#include "make.h"
#include "scratch.h"
#include "zel.h"

namespace {

using book_maker::Key;
using book_maker::Shape;

// The book of `shape`, its deepest positions solved afresh.
std::vector<unsigned char> made_book(const Shape &shape) {
    book_maker::KeyMap<int> deepest;
    for (const book_maker::Position &position : book_maker::deepest_positions(shape))
        deepest[position.key] = book_maker::solve_value(shape, position.columns);
    return book_maker::book_bytes(book_maker::header_for(shape), book_maker::derive_values(shape, deepest));
}

void start(const Shape &shape, const std::vector<int> &columns) {
    zel_start_game(shape.width, shape.height, shape.num);
    for (std::size_t i = 0; i < columns.size(); ++i) zel_play_move(static_cast<int>(i % 2), columns[i], nullptr);
}

struct Solved {
    std::vector<int> columns;
    int position;
    long long nodes;
};

Solved solve_now(const Shape &shape, const std::vector<int> &moves) {
    start(shape, moves);
    const int player = static_cast<int>(moves.size() % 2);
    Solved solved{std::vector<int>(static_cast<std::size_t>(shape.width)), 0, 0};
    EXPECT_EQ(zel_solve_position(player, &solved.position), 1);
    solved.nodes = zel_solver_nodes();
    EXPECT_EQ(zel_solve_columns(player, solved.columns.data()), 1);
    solved.nodes += zel_solver_nodes();
    zel_finish_game();
    return solved;
}

class BookTest : public ::testing::Test {
protected:
    void SetUp() override { zel_reset_engine(); }
    void TearDown() override { zel_reset_engine(); }
};

TEST_F(BookTest, AnswersEveryPositionItHoldsAtOnceWithTheSolversValues) {
    // The fixed 64-bit layout, and a board of 128-bit words (11 x 6 bits).
    const Shape shapes[] = {{5, 4, 4, 6}, {4, 4, 3, 5}, {11, 5, 3, 2}};
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height));
        const std::vector<unsigned char> bytes = made_book(shape);
        const std::vector<book_maker::Position> positions = book_maker::book_positions(shape);
        std::vector<Solved> without;
        for (const auto &position : positions) without.push_back(solve_now(shape, position.columns));

        ASSERT_EQ(zel_set_book(bytes.data(), static_cast<long long>(bytes.size())), ZEL_BOOK_LOADED);
        int width = 0, height = 0, num = 0, depth = 0;
        EXPECT_EQ(zel_book_shape(&width, &height, &num, &depth), static_cast<long long>(positions.size()));
        EXPECT_EQ(std::vector<int>({width, height, num, depth}),
                  std::vector<int>({shape.width, shape.height, shape.num, shape.depth}));
        for (std::size_t i = 0; i < positions.size(); ++i) {
            const Solved with = solve_now(shape, positions[i].columns);
            const std::string moves = tool_cli::moves_text(positions[i].columns, shape.width);
            EXPECT_EQ(with.position, without[i].position) << moves;
            EXPECT_EQ(with.columns, without[i].columns) << moves;
            // Every child of a shallower position is in the book too.
            if (positions[i].ply < shape.depth) {
                EXPECT_EQ(with.nodes, 0) << moves;
            }
        }
        zel_set_book(nullptr, 0);
    }
}

TEST_F(BookTest, IsNotConsultedForAnotherShape) {
    const Shape small{4, 4, 3, 3};
    const std::vector<unsigned char> bytes = made_book(small);
    ASSERT_EQ(zel_set_book(bytes.data(), static_cast<long long>(bytes.size())), ZEL_BOOK_LOADED);
    // The same pieces on 4 x 4 with 4 in a row: a draw, where the book's
    // 3 in a row would have the first player win.
    const Solved solved = solve_now({4, 4, 4, 3}, {});
    EXPECT_EQ(solved.position, 0);
    EXPECT_GT(solved.nodes, 0);
}

TEST_F(BookTest, TheSearchTakesTheBooksValuesWhereItMeetsThem) {
    // A book that claims every position after the first move is won by the
    // first player with its third piece (the true value of 5 x 4 is a
    // draw): the solve of the empty board, not in the book, searches and
    // meets those values below it.
    const Shape shape{5, 4, 4, 1};
    std::vector<std::pair<Key, int>> forged;
    const int cells = shape.cells();
    for (const auto &position : book_maker::book_positions(shape))
        if (position.ply == 1) forged.emplace_back(position.key, -(cells + 1 - 5));
    const std::vector<unsigned char> bytes = book_maker::book_bytes(book_maker::header_for(shape), forged);
    ASSERT_EQ(zel_set_book(bytes.data(), static_cast<long long>(bytes.size())), ZEL_BOOK_LOADED);
    EXPECT_EQ(solve_now(shape, {}).position, ZEL_WIN_VALUE - 5);
    zel_set_book(nullptr, 0);
    EXPECT_EQ(solve_now(shape, {}).position, 0);
}

TEST_F(BookTest, RefusesAFileThatIsNoWholeBookAndHoldsNone) {
    const Shape shape{4, 4, 3, 4};
    const std::vector<unsigned char> good = made_book(shape);
    // The checksum of bytes changed after it was worked out.
    const auto with_checksum = [](std::vector<unsigned char> bytes) {
        std::uint64_t sum = zel::book::fnv1a(bytes.data(), zel::book::CHECKSUM_OFFSET);
        sum = zel::book::fnv1a(bytes.data() + zel::book::HEADER_BYTES, bytes.size() - zel::book::HEADER_BYTES, sum);
        zel::book::put_little(bytes.data() + zel::book::CHECKSUM_OFFSET, sum, 8);
        return bytes;
    };
    const auto changed = [&](std::size_t at, unsigned char to, bool fix_checksum) {
        std::vector<unsigned char> bytes = good;
        bytes[at] = to;
        return fix_checksum ? with_checksum(bytes) : bytes;
    };
    const std::size_t first_value = zel::book::HEADER_BYTES + 2;  // 4 x 4: 3 key bytes
    std::vector<unsigned char> swapped = good;                    // two entries out of order
    std::swap_ranges(swapped.begin() + 40, swapped.begin() + 44, swapped.begin() + 44);
    zel::book::Header shard_header = book_maker::header_for(shape);
    shard_header.kind = zel::book::KIND_SHARD;
    shard_header.shard_index = 1;
    shard_header.shard_count = 2;
    struct Case {
        const char *what;
        std::vector<unsigned char> bytes;
        int result;
    } cases[] = {
        {"a value changed", changed(first_value, 5, false), ZEL_BOOK_DAMAGED},
        {"cut short", std::vector<unsigned char>(good.begin(), good.end() - 1), ZEL_BOOK_DAMAGED},
        {"a byte more", with_checksum([&] {
             auto b = good;
             b.push_back(0);
             return b;
         }()),
         ZEL_BOOK_DAMAGED},
        {"the header alone", std::vector<unsigned char>(good.begin(), good.begin() + 40), ZEL_BOOK_DAMAGED},
        {"keys out of order", with_checksum(swapped), ZEL_BOOK_DAMAGED},
        {"a value beyond the board", changed(first_value, 100, true), ZEL_BOOK_DAMAGED},
        {"a depth of the whole board", changed(13, 16, true), ZEL_BOOK_DAMAGED},
        {"too few key bytes", changed(14, 2, true), ZEL_BOOK_DAMAGED},
        {"version 2", changed(8, 2, true), ZEL_BOOK_NEWER_VERSION},
        {"version 0", changed(8, 0, true), ZEL_BOOK_DAMAGED},
        {"another magic", changed(0, 'z', true), ZEL_BOOK_NOT_A_BOOK},
        {"shorter than a header", std::vector<unsigned char>(good.begin(), good.begin() + 20), ZEL_BOOK_NOT_A_BOOK},
        {"a shard", book_maker::book_bytes(shard_header, {}), ZEL_BOOK_SHARD},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(zel_set_book(good.data(), static_cast<long long>(good.size())), ZEL_BOOK_LOADED);
        EXPECT_EQ(zel_set_book(c.bytes.data(), static_cast<long long>(c.bytes.size())), c.result) << c.what;
        int depth = 0;
        EXPECT_EQ(zel_book_shape(nullptr, nullptr, nullptr, &depth), 0) << c.what;
        EXPECT_EQ(depth, -1) << c.what;
    }

    // From a file: the same checks, and one that is not there.
    TestDir dir;
    write_file(dir / "good.book", std::string(good.begin(), good.end()));
    write_file(dir / "cut.book", std::string(good.begin(), good.end() - 3));
    EXPECT_EQ(zel_load_book((dir / "good.book").c_str()), ZEL_BOOK_LOADED);
    EXPECT_EQ(zel_load_book((dir / "cut.book").c_str()), ZEL_BOOK_DAMAGED);
    EXPECT_EQ(zel_load_book((dir / "missing.book").c_str()), ZEL_BOOK_CANNOT_READ);
    EXPECT_EQ(zel_load_book(dir.path().c_str()), ZEL_BOOK_CANNOT_READ);  // a directory
    EXPECT_EQ(zel_load_book("/dev/zero"), ZEL_BOOK_NOT_A_BOOK);          // bytes without end
    EXPECT_EQ(zel_book_shape(nullptr, nullptr, nullptr, nullptr), 0);
}

}  // namespace
