// The referee's rules, schedule and scoreboard, without running games.
#include <gtest/gtest.h>

#include "referee/match/schedule.h"
#include "referee/records/openings.h"
#include "referee/rules/board.h"
#include "referee/scoreboard/standings.h"
#include "referee_schedule.h"
#include "scratch.h"

namespace {

using namespace referee;

// Columns are written as digits 1 to 7 but held as 0 to 6, so "4453" parses to 3, 3, 4, 2 and the
// list 0, 6, 3 prints as "174". An empty string is a valid list of no moves, not an error.
TEST(RefereeRules, MoveStringsAreDigitsOneToSeven) {
    EXPECT_EQ(parse_moves("4453"), (std::vector<int>{3, 3, 4, 2}));
    EXPECT_EQ(parse_moves(""), std::vector<int>{});
    EXPECT_EQ(moves_text({0, 6, 3}), "174");
    // "0" and "8" sit just outside the range at either end; the comma and the leading blank show
    // that nothing may stand between or before the digits.
    for (const char *bad : {"0", "8", "4,4", " 4", "a"}) {
        std::string problem;
        EXPECT_FALSE(parse_moves(bad, &problem)) << bad;
        EXPECT_NE(problem.find("is not a column from 1 to 7"), std::string::npos) << problem;
    }
}

// An opening is played out on a board, not just parsed. "121212" leaves three pieces in each of
// two columns and is fine; one more 1 gives X four in column 1. A column has six cells, so a
// seventh 1 finds it full.
TEST(RefereeRules, AnOpeningMustLeaveTheGameOpen) {
    struct Case {
        const char *opening;
        const char *problem;  // empty for a good one
    } cases[] = {
        {"445", ""},
        {"121212", ""},
        {"1212121", "the game is over after move 7"},
        {"1111111", "move 7 drops into the full column 1"},
        {"19", "'9' is not a column from 1 to 7"},
    };
    for (const Case &c : cases) {
        std::string problem;
        // An empty problem text in the table, whose first character is the terminating zero, means
        // that the opening must be accepted.
        EXPECT_EQ(parse_opening(c.opening, &problem).has_value(), *c.problem == 0) << c.opening;
        // The string is new for each case, so a good opening must also leave it untouched.
        EXPECT_EQ(problem, c.problem);
    }
}

TEST(RefereeRules, ReadsABookOfOpenings) {
    TestDir dir;
    const std::string path = dir / "book";
    // Comment lines and blank lines are skipped, and blanks and a carriage return around an
    // opening are dropped: "  35 \r" reads as columns 2 and 4.
    write_file(path, "# two openings\n44\n\n  35 \r\n");
    std::string problem;
    const auto book = read_openings(path, &problem);
    ASSERT_TRUE(book) << problem;
    EXPECT_EQ(*book, (std::vector<std::vector<int>>{{3, 3}, {2, 4}}));

    // One bad line refuses the whole book, even after a good one, and the message counts lines
    // from 1.
    write_file(path, "44\n48\n");
    EXPECT_FALSE(read_openings(path, &problem));
    EXPECT_EQ(problem, path + " line 2: '8' is not a column from 1 to 7");
    // A book without openings is an error rather than an empty list.
    write_file(path, "# nothing\n");
    EXPECT_FALSE(read_openings(path, &problem));
    EXPECT_EQ(problem, path + " holds no opening");
}

TEST(RefereeSchedule, PairsGamesOnEachOpeningWithTheSidesSwapped) {
    // Two games in a row share an opening with the sides swapped, and the openings are used in
    // turn: pair 2 comes back to the first of the two. Five is odd, so that last pair has one game
    // only.
    const std::vector<GameSetup> games = schedule_games(round_robin(2), 5, {{3}, {2, 4}});
    struct Expected {
        int x, o, pair;
        std::vector<int> opening;
    } expected[] = {
        {0, 1, 0, {3}}, {1, 0, 0, {3}}, {0, 1, 1, {2, 4}}, {1, 0, 1, {2, 4}}, {0, 1, 2, {3}},
    };
    // Stops the test here on a wrong count, since the loop below indexes five games.
    ASSERT_EQ(games.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Games are numbered from 1, while players, pairs and pairings count from 0.
        EXPECT_EQ(games[i].number, i + 1);
        EXPECT_EQ(games[i].x, expected[i].x);
        EXPECT_EQ(games[i].o, expected[i].o);
        EXPECT_EQ(games[i].pair, expected[i].pair);
        EXPECT_EQ(games[i].opening, expected[i].opening);
        EXPECT_EQ(games[i].pairing, 0);
    }
}

TEST(RefereeSchedule, ARoundRobinPlaysEveryPairingEachRound) {
    const std::vector<GameSetup> games = schedule_games(round_robin(3), 2, {});
    // Every pairing plays once before any plays again, and the second round swaps the sides. With
    // three pairings, the game at index i therefore belongs to pairing i % 3.
    const std::pair<int, int> sides[] = {{0, 1}, {0, 2}, {1, 2}, {1, 0}, {2, 0}, {2, 1}};
    ASSERT_EQ(games.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(std::make_pair(games[i].x, games[i].o), sides[i]) << i;
        EXPECT_EQ(games[i].pairing, i % 3);
        EXPECT_TRUE(games[i].opening.empty());
    }
}

// Builds a record by hand for a scheduled game. The names of X and O stay unset, so the standings
// have to take the players from the setup passed beside the record.
GameRecord finished(const GameSetup &setup, const std::string &moves, const std::string &result,
                    const std::string &reason) {
    GameRecord record;
    record.game = setup.number;
    for (int opening_move : setup.opening) record.opening += column_digit(opening_move);
    record.moves = moves;
    // The first move after the opening takes 1 ms, the second 2 ms, so a time shows which move it
    // came from.
    for (std::size_t i = 0; i < moves.size(); ++i) record.times.push_back(0.001 * double(i + 1));
    record.result = result;
    record.reason = reason;
    return record;
}

TEST(RefereeStandings, CountsGamesAndPairsInWhateverOrderTheyFinish) {
    const std::vector<GameSetup> games = schedule_games(round_robin(2), 4, {{3}});
    Standings standings({true, false}, round_robin(2));
    // Game 2 (player 1 as X) finishes first: player 0 loses it on a failed reply.
    standings.add(games[1], finished(games[1], "1", "1-0", "failed reply"));
    // One game of a pair is not enough: the pair is counted only once its other game is in.
    EXPECT_EQ(standings.pairings()[0].pairs, (std::array<double, 5>{}));
    standings.add(games[0], finished(games[0], "21", "1-0", "four in a row"));
    standings.add(games[3], finished(games[3], "12", "1/2-1/2", "full board"));
    // Player 0 is X here and loses on time, the second failure charged to it after the failed
    // reply of game 2.
    standings.add(games[2], finished(games[2], "1", "0-1", "timeout"));

    const Pairing &pairing = standings.pairings()[0];
    EXPECT_EQ(pairing.wins, 1);
    EXPECT_EQ(pairing.draws, 1);
    EXPECT_EQ(pairing.losses, 2);
    // Pair 1: a win and a loss, 1 point; pair 2: a loss and a draw, 1/2 point.
    EXPECT_EQ(pairing.pairs, (std::array<double, 5>{0, 1, 1, 0, 0}));
    EXPECT_EQ(standings.games(), 4);
    EXPECT_EQ(standings.draws(), 1);
    EXPECT_EQ(standings.failures(), 2);
    EXPECT_EQ(standings.players()[0].failures, 2);
    EXPECT_EQ(standings.players()[1].failures, 0);
    // After the one-move opening O moves first, so player 0 made the second
    // move of game 1 and the first of games 2 and 4. Only player 0 is timed.
    const MoveTimes &times = standings.players()[0].seconds;
    EXPECT_EQ(times.count(), 3);
    EXPECT_EQ(times.median(), 0.001);
    EXPECT_EQ(times.maximum(), 0.002);
    EXPECT_EQ(standings.players()[1].seconds.count(), 0);
}

TEST(RefereeStandings, MoveTimesKeepTheMedianAndMaximumOfEveryMove) {
    // With an even count the median is the mean of the middle two: 0.002 and 0.003 give 0.0025.
    // The inputs are out of order on purpose, and no moves at all give zeros.
    struct Case {
        std::vector<double> seconds;
        double median, maximum;
    } cases[] = {
        {{}, 0, 0},
        {{0.5}, 0.5, 0.5},
        {{0.004, 0.001, 0.003, 0.002}, 0.0025, 0.004},
        {{0.002, 0.002, 0.002, 1.25, 0}, 0.002, 1.25},
    };
    for (const Case &c : cases) {
        MoveTimes times;
        for (double s : c.seconds) times.add(s);
        EXPECT_EQ(times.count(), static_cast<std::int64_t>(c.seconds.size()));
        EXPECT_DOUBLE_EQ(times.median(), c.median);
        EXPECT_DOUBLE_EQ(times.maximum(), c.maximum);
    }
}

}  // namespace
