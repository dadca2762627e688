// Whole games and matches with the referee, run as people run it, and the
// referee's own judgement: a bad reply is caught and named, a completed line
// ends the game, hostile players harm nothing, and nothing outlives a match.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <zel.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "referee_run.h"

namespace {

// Each case runs one match and checks it twice: the counts the referee printed, then the records
// it wrote. The games are replayed from those records, so a wrong summary and a wrong game are
// caught separately. The number of expected results is also the number of games expected; the
// first case passes no --games and so expects one.
TEST(Games, TheProgramPlaysWholeGamesToTheirEnd) {
    struct Case {
        const char *name;
        std::vector<std::string> players;  // in the order named, the first one X in game 1
        std::vector<std::string> options;
        // Per game, the result it must have, or "" for any end by the rules.
        std::vector<std::string> results;
    } cases[] = {
        {"AgainstItself", {MIRTAL_PATH, MIRTAL_PATH}, {}, {""}},
        // The program wins on either side.
        {"AgainstTheRandomPlayer", {"random", MIRTAL_PATH}, {"--games", "2", "--seed", "3"}, {"0-1", "1-0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestDir dir;
        const std::string record = dir / "games";
        std::vector<std::string> args = c.players;
        args.insert(args.end(), c.options.begin(), c.options.end());
        // Only --quiet and --record are added here. How many games are played depends on the
        // case's own options, which must agree with the length of its results.
        for (const char *arg : {"--quiet", "--record", record.c_str()}) args.push_back(arg);
        const Match match = referee(args);
        EXPECT_EQ(match.run.status, 0) << match.run.out;
        EXPECT_EQ(match.games, static_cast<int>(c.results.size())) << match.run.out;
        EXPECT_EQ(match.failed, 0) << match.run.out;

        const std::vector<referee::GameRecord> games = records_of(record);
        // This has to stop the test on a mismatch, because the loop below indexes c.results by the
        // position of the record.
        ASSERT_EQ(games.size(), c.results.size());
        for (std::size_t i = 0; i < games.size(); ++i) {
            const referee::GameRecord &game = games[i];
            SCOPED_TRACE(testing::Message() << "game " << game.game << ": " << referee::record_line(game));
            EXPECT_EQ(game.game, static_cast<int>(i) + 1);
            EXPECT_EQ(game.x, c.players[i % 2]);  // the sides swap after each game
            // With i = 0 the index is 1, with i = 1 it is 0: O is whichever of the two players is
            // not X in that game.
            EXPECT_EQ(game.o, c.players[1 - i % 2]);
            // Legal moves from the empty board that give the recorded result.
            EXPECT_EQ(referee::check_record(game), "");
            // A forfeit would also give the game a result, so the reason is checked as well: only
            // four in a row or a full board counts as an end by play.
            EXPECT_TRUE(game.reason == referee::FOUR_IN_A_ROW || game.reason == referee::FULL_BOARD);
            // For the random player's match the strings are "0-1" and then "1-0". The program is
            // named second, so it must win as O in game 1 and as X in game 2.
            if (!c.results[i].empty()) {
                EXPECT_EQ(game.result, c.results[i]);
            }
        }
    }
}

// One seed is not proof of strength, so the bound leaves room for one game that is not won. Nine
// wins out of five games a side still mean at least four wins as X and four as O.
TEST(LongGames, TheProgramBeatsTheRandomPlayerOnEitherSide) {
    // Sides alternate, so the program plays five games as each side.
    const Match match = referee({MIRTAL_PATH, "random", "--games", "10", "--seed", "1", "--quiet"});
    EXPECT_EQ(match.run.status, 0) << match.run.out;
    EXPECT_EQ(match.failed, 0) << match.run.out;
    EXPECT_GE(match.first_wins, 9) << match.run.out;
}

// Each script is the X player's complete reply to the empty board, so a failure must be reported
// for game 1, move 1. The board file holds 42 bytes, seven to a row with the top row first: offset
// 38 is 5 * 7 + 3, column 4 of the bottom row, and offset 31 is the cell above it. Writing two
// bytes at 37 therefore fills columns 3 and 4 at once, and a piece at 31 hangs over an empty cell.
TEST(Referee, NamesTheMoveAndTheReasonOfABadReply) {
    struct Case {
        const char *script;  // the player's whole run, in its scratch directory
        const char *reason;
    } cases[] = {
        {"exit 3", "exit status 3"},
        {"kill -9 $$", "killed by signal 9"},
        {"exec sleep 30", "no reply within 0.5 s, killed"},
        {"echo hello", "printed on stdout: hello"},
        {"echo oops >&2", "printed on stderr: oops"},
        {":", "no new piece"},
        {"rm board.dat", "board.dat is gone"},
        {": > board.dat", "board.dat is 0 bytes long, not 42"},
        {"printf '\\001\\001' | dd of=board.dat bs=1 seek=37 conv=notrunc 2>/dev/null", "2 cells changed"},
        {"printf '\\002' | dd of=board.dat bs=1 seek=38 conv=notrunc 2>/dev/null",
         "new piece in column 4 has code 2, not 1"},
        {"printf '\\001' | dd of=board.dat bs=1 seek=31 conv=notrunc 2>/dev/null",
         "new piece in column 4 does not rest on the lowest free cell"},
    };
    TestDir scripts;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        // The same file is rewritten for each case, so the player's name in the messages stays the
        // same and only its behaviour changes.
        const fs::path script = scripts / "player";
        write_file(script, std::string("#!/bin/sh\n") + c.script + "\n");
        fs::permissions(script, fs::perms::owner_all);
        // The short timeout matters to the sleeping script alone, which would otherwise hold the
        // test for 30 seconds. It also appears in that case's expected message, so the two must be
        // changed together.
        const Match match = referee({script.string(), "random", "--quiet", "--timeout", "0.5"});
        EXPECT_EQ(match.run.status, 1);
        // The match is on the start of the reason, which lets the referee add detail after it. The
        // game, move, side and player in front are required word for word.
        EXPECT_NE(match.run.out.find("game 1, move 1 (X " + script.string() + "): " + c.reason), std::string::npos)
            << match.run.out;
        EXPECT_EQ(match.failed, 1) << match.run.out;
        // A bad reply is a lost game and not a void one: random, named second, is credited with
        // the win, and the failure also makes the exit status 1.
        EXPECT_EQ(match.second_wins, 1) << match.run.out;
    }
}

// The openings leave X one move short of four, and the person's single input line completes it.
// For "rising", X stands in column 1 at height 1, column 2 at height 2 and column 3 at height 3;
// column 4 holds three pieces, so the move there lands at height 4. The "falling" opening is its
// mirror image, with column 1 taking the place of 7.
TEST(Referee, EndsTheGameAtTheFirstCompletedLine) {
    struct Case {
        const char *direction;
        const char *opening;
        const char *column;  // side 1's winning move
        const char *result;
    } cases[] = {
        {"vertical", "121212", "1", "game 1: X human wins in move 7"},
        {"horizontal", "112233", "4", "game 1: X human wins in move 7"},
        {"rising", "1223433474", "4", "game 1: X human wins in move 11"},
        {"falling", "7665455414", "4", "game 1: X human wins in move 11"},
    };
    // The winning move's number is the opening's length plus one: six moves give a win in move 7,
    // ten give move 11. Moves of the opening are thus part of the game's count.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.direction);
        const Match match =
            referee({"human", "random", "--quiet", "--opening", c.opening}, std::string(c.column) + "\n");
        EXPECT_EQ(match.run.status, 0);
        // Nothing follows the winning move on standard input, so a referee that missed the line
        // would play on, run out of input and abandon the game instead of printing this result.
        EXPECT_NE(match.run.out.find(c.result), std::string::npos) << match.run.out;
        EXPECT_EQ(match.first_wins, 1) << match.run.out;
    }
}

// Of the four input lines the first three are refused for two different reasons: a full column,
// then a number out of range and a word, which share one message. None of them costs the person
// the game, and the exit status stays 0.
TEST(Referee, AsksAHumanAgainUntilTheColumnCanBePlayed) {
    // Column 1 is full after the opening; the input ends after one good move.
    const Match match = referee({"human", "random", "--quiet", "--opening", "111111"}, "1\n8\nthree\n4\n");
    EXPECT_EQ(match.run.status, 0);
    const std::string &out = match.run.out;
    EXPECT_NE(out.find("column 1 is full"), std::string::npos) << out;
    const std::size_t no_such = out.find("no such column");
    ASSERT_NE(no_such, std::string::npos) << out;
    // The search resumes one character after the first hit, so it is a second message that is
    // found: "8" and "three" must each have been answered.
    EXPECT_NE(out.find("no such column", no_such + 1), std::string::npos) << out;
    EXPECT_NE(out.find("abandoned at end of input"), std::string::npos) << out;
    // A game abandoned at the end of input has no result, and it is left out of the count of games
    // played.
    EXPECT_EQ(match.games, 0) << out;
}

// X threatens both ends of its row, so columns 1 and 5 win at once. After a move elsewhere O can
// close only one end, and X wins with its second move; that is why the other five columns read "in
// 2".
TEST(Referee, ShowsAHumanTheHintsAboveTheColumnsBeforeThePrompt) {
    // X holds 2, 3 and 4 in the bottom row; the person asks twice, then wins.
    const Match match = referee({"human", "random", "--quiet", "--opening", "273746"}, "?\nhint\n1\n");
    EXPECT_EQ(match.run.status, 0);
    const std::string prompt = "your move as X, column 1 to 7 (? for hints, q to quit): ";
    const std::string hints =
        "exact values for X with perfect play (win or loss in n moves of the winner):\n"
        " win  win  win  win  win  win  win\n"
        "in 1 in 2 in 2 in 2 in 1 in 2 in 2\n"
        "  1    2    3    4    5    6    7\n"
        "  .    .    .    .    .    .    .\n"
        "  .    .    .    .    .    .    .\n"
        "  .    .    .    .    .    .    .\n"
        "  .    .    .    .    .    .    .\n"
        "  .    .    .    .    .    .    O\n"
        "  .    X    X    X    .    O    O\n\n";
    // Prompts, hints and result are searched for as one unbroken text. This shows that "?" and
    // "hint" do the same thing, that asking uses up no move, and that nothing else is printed
    // between them. The typed lines do not appear, since the input is no terminal that would echo
    // them.
    EXPECT_NE(match.run.out.find(prompt + hints + prompt + hints + prompt + "game 1: X human wins in move 7\n"),
              std::string::npos)
        << match.run.out;
    EXPECT_EQ(match.first_wins, 1) << match.run.out;
}

// Column 4 already holds six pieces, so its place in both rows of hints stays blank while its
// number remains below. Column 3 loses in 1 because X's piece there lets O land on top of it,
// completing the diagonal through columns 4, 5 and 6. With distances of two digits the columns are
// six characters wide instead of five, which keeps neighbouring entries apart.
TEST(Referee, KeepsTwoDigitDistancesApartInAHumansHints) {
    // O wins with perfect play, in 13 of its moves after most replies of X.
    const Match match = referee({"human", "random", "--quiet", "--opening", "44533444466557"}, "?\n");
    // The leading newline ties the match to the start of a line, so the spaces that align the
    // first column are checked too.
    EXPECT_NE(match.run.out.find("\n loss  loss  loss        loss  loss  loss\n"
                                 "in 13 in 13  in 1       in 13 in 13 in 13\n"
                                 "  1     2     3     4     5     6     7\n"),
              std::string::npos)
        << match.run.out;
}

// The "4" after each quit is a legal move, there to be noticed if the referee read on. The third
// input has spaces around the word, which must not keep it from being understood.
TEST(Referee, EndsTheGameWhenAHumanQuits) {
    // Quitting ends the game and the match as the end of input does, and
    // nothing after it is read.
    for (const char *input : {"q\n4\n", "quit\n4\n", "  quit \n4\n"}) {
        SCOPED_TRACE(input);
        const Match match = referee({"human", "random", "--games", "3", "--quiet"}, input);
        EXPECT_EQ(match.run.status, 0) << match.run.err;
        // The result follows the prompt on the same line, because the input is not echoed and so
        // no newline comes between them.
        EXPECT_NE(match.run.out.find("(? for hints, q to quit): game 1: abandoned, quit\n"), std::string::npos)
            << match.run.out;
        // The search starts at the word "abandoned", since the prompt before it contains the same
        // text. Three games were asked for, so a second prompt would mean that quitting had ended
        // just the one game.
        EXPECT_EQ(match.run.out.find("move as X", match.run.out.find("abandoned")), std::string::npos)
            << "no game after it: " << match.run.out;
        EXPECT_EQ(match.games, 0) << match.run.out;
    }
}

// Records with the move times left out, which vary from run to run, in game order.
std::vector<referee::GameRecord> untimed(std::vector<referee::GameRecord> records) {
    // The times are set to zero but their number is kept, so two records still differ if one has
    // more timed moves than the other.
    for (referee::GameRecord &record : records) record.times.assign(record.times.size(), 0);
    // Sorting by game number makes the comparison independent of the order of the lines in the
    // file, which need not be the order of the games when several run at once.
    std::sort(records.begin(), records.end(), [](const auto &a, const auto &b) { return a.game < b.game; });
    return records;
}

// The same seeded match is run with one game at a time and with four, and must give equal records
// and equal totals. It fails if a random choice depends on which game happens to run first, for
// example through one generator shared by the games.
TEST(Match, RecordsAndTotalsDoNotDependOnConcurrency) {
    TestDir dir;
    const std::string leftmost = script(dir, "leftmost", LEFTMOST);
    std::vector<referee::GameRecord> by_concurrency[2];
    std::string totals[2];
    const char *concurrency[2] = {"1", "4"};
    for (int i = 0; i < 2; ++i) {
        const std::string record = dir / ("games" + std::to_string(i));
        const Match match = referee({leftmost, "random", "--games", "12", "--seed", "5", "--quiet", "--record", record,
                                     "--concurrency", concurrency[i]});
        EXPECT_EQ(match.run.status, 0) << match.run.out << match.run.err;
        EXPECT_EQ(match.games, 12) << match.run.out;
        // The totals are the text from "result: " up to the line about the first player. What
        // comes before and after is left out of the comparison.
        totals[i] = match.run.out.substr(match.run.out.find("result: "));
        totals[i] = totals[i].substr(0, totals[i].find("\nfirst player " + leftmost + ": "));
        by_concurrency[i] = untimed(records_of(record));
    }
    ASSERT_EQ(by_concurrency[0].size(), 12u);
    for (int game = 1; game <= 12; ++game) {
        const referee::GameRecord &record = by_concurrency[0][game - 1];
        EXPECT_EQ(record.game, game);
        EXPECT_EQ(referee::check_record(record), "") << referee::record_line(record);
        // The leftmost player is named first, so it has X in the odd games and O in the even ones.
        EXPECT_EQ(record.x, game % 2 ? leftmost : "random");
    }
    EXPECT_EQ(by_concurrency[1], by_concurrency[0]);
    EXPECT_EQ(totals[1], totals[0]);
}

// No seed is given, so nothing below may assume how the games went. The expected text is built
// from the records that were read back. The replay has three outcomes to tell apart: status 0 for
// a sound game, 1 for a record that contradicts itself and 2 for a game that is not in the file.
TEST(Match, ReplaysARecordedGameAndChecksIt) {
    TestDir dir;
    const std::string record = dir / "games.jsonl";
    ASSERT_EQ(referee({"random", "random", "--games", "3", "--quiet", "--record", record}).run.status, 0);
    const std::vector<referee::GameRecord> games = records_of(record);
    ASSERT_EQ(games.size(), 3u);

    const Match replay = referee({"--replay", record, "2"});
    EXPECT_EQ(replay.run.status, 0) << replay.run.err;
    EXPECT_EQ(replay.run.out, referee::replay_text(games[1]));
    // Comparing with replay_text alone would let a mistake in that function pass on both sides, so
    // the heading and the column numbers are also spelled out here.
    EXPECT_EQ(replay.run.out.find("game 2: X random, O random\n 1  2  3  4  5  6  7\n"), 0u) << replay.run.out;
    const std::size_t moves = games[1].moves.size();
    EXPECT_NE(replay.run.out.find("move " + std::to_string(moves) + ": "), std::string::npos);

    // A record whose result the moves do not give.
    referee::GameRecord altered = games[1];
    // A "1-0" becomes "0-1", while "0-1" and a draw both become "1-0". The altered result
    // therefore differs from the true one however the game ended.
    altered.result = altered.result == "1-0" ? "0-1" : "1-0";
    // Game 1 stays intact in front of the altered record, so the message must name game 2 and not
    // simply the first record in the file.
    write_file(record, referee::record_line(games[0]) + "\n" + referee::record_line(altered) + "\n");
    const Match wrong = referee({"--replay", record, "2"});
    EXPECT_EQ(wrong.run.status, 1);
    EXPECT_EQ(wrong.run.err.find("referee: game 2 in " + record + ": the result is "), 0u) << wrong.run.err;

    const Match missing = referee({"--replay", record, "9"});
    EXPECT_EQ(missing.run.status, 2);
    EXPECT_EQ(missing.run.err, "referee: " + record + " holds no game 9\n");
}

// Both ways of stopping are covered. The leftmost player scores well enough against random for the
// higher hypothesis, and two random players are far below 200 Elo apart, which settles the lower
// one. The limit of 400 games is there to be undercut: reaching it would mean that no decision had
// stopped the match.
TEST(Match, SequentialTestStopsAtABound) {
    TestDir dir;
    const std::string leftmost = script(dir, "leftmost", LEFTMOST);
    struct Case {
        std::vector<std::string> players;
        const char *elo0, *elo1;
        const char *decision;
    } cases[] = {
        // The leftmost column beats the random player most of the time.
        {{leftmost, "random"}, "elo0=0", "elo1=100", "H1 accepted (elo1 100)"},
        {{"random", "random"}, "elo0=200", "elo1=300", "H0 accepted (elo0 200)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.decision);
        std::vector<std::string> args = c.players;
        for (const char *arg :
             {"--games", "400", "--quiet", "--concurrency", "3", "--sprt", c.elo0, c.elo1, "alpha=0.05", "beta=0.05"})
            args.push_back(arg);
        const Match match = referee(args);
        EXPECT_EQ(match.run.status, 0) << match.run.err;
        EXPECT_GT(match.games, 0);
        EXPECT_LT(match.games, 400) << "stopped early";
        // One ratio after every game, with the bounds ln(1/19) and ln 19; the decision comes last.
        std::size_t ratios = 0;
        // Each search starts one past the previous hit, and the count is of lines that begin with
        // the ratio, thanks to the newline in the pattern.
        for (std::size_t at = 0; (at = match.run.out.find("\nsprt: LLR ", at + 1)) != std::string::npos;) ++ratios;
        EXPECT_EQ(ratios, static_cast<std::size_t>(match.games) + 1) << "one per game and one in the summary";
        // The decision must stand directly before "result: ", so no further game's line may come
        // between the bound being reached and the report.
        EXPECT_NE(match.run.out.find(", bounds -2.944 and 2.944, " + std::string(c.decision) + "\nresult: "),
                  std::string::npos)
            << match.run.out;
    }
}

// No --games is given: the number of games comes from the book. Two openings, played twice each,
// make four games, and the comment line in the book must not count as an opening.
TEST(Match, PlaysEachOpeningTwiceWithTheSidesSwapped) {
    TestDir dir;
    const std::string leftmost = script(dir, "leftmost", LEFTMOST), book = dir / "book", record = dir / "games";
    write_file(book, "4\n# a comment\n35\n");
    const Match match = referee({leftmost, "random", "--openings", book, "--quiet", "--record", record});
    EXPECT_EQ(match.run.status, 0) << match.run.err;
    EXPECT_EQ(match.games, 4) << "each opening twice";
    const std::vector<referee::GameRecord> games = untimed(records_of(record));
    ASSERT_EQ(games.size(), 4u);
    const char *openings[] = {"4", "4", "35", "35"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(games[i].opening, openings[i]);
        // Within a pair the opening stays the same and the players change sides: leftmost has X in
        // games 1 and 3, random in games 2 and 4.
        EXPECT_EQ(games[i].x, i % 2 ? "random" : leftmost);
        EXPECT_EQ(referee::check_record(games[i]), "");
    }
    // Pairs are counted by points in the pentanomial model.
    EXPECT_NE(match.run.out.find("\n  pairs by points 0, 1/2, 1, 3/2, 2: "), std::string::npos) << match.run.out;
}

// Opening lengths of both parities matter. After "4" or "453" it is O's turn, after "44" or "4536"
// it is X's, so the program has to take over a board with an odd as well as an even number of
// pieces.
TEST(Match, TheProgramPlaysFromEveryOpeningOfABook) {
    // Openings of 1 to 4 moves: each side of the program comes into games
    // that it did not open, in a scratch directory of its own.
    TestDir dir;
    const std::string book = dir / "book", record = dir / "games";
    write_file(book, "4\n44\n453\n4536\n");
    struct Case {
        std::vector<std::string> players;
        // Against random the program may miss one win in eight games. Against itself any result is
        // right, so the bound of 0 leaves just the other checks to do their work.
        int least_first_wins;
    } cases[] = {
        {{MIRTAL_PATH, "random"}, 7},
        {{MIRTAL_PATH, MIRTAL_PATH}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.players[1]);
        // Both cases use the same record path, and the size checked below is for one match, so the
        // earlier case's file is removed first.
        fs::remove(record);
        std::vector<std::string> args = c.players;
        for (const char *arg :
             {"--openings", book.c_str(), "--quiet", "--concurrency", "4", "--record", record.c_str()})
            args.push_back(arg);
        const Match match = referee(args);
        EXPECT_EQ(match.run.status, 0) << match.run.out;
        EXPECT_EQ(match.games, 8);
        EXPECT_EQ(match.failed, 0) << match.run.out;
        EXPECT_GE(match.first_wins, c.least_first_wins) << match.run.out;
        const std::vector<referee::GameRecord> games = records_of(record);
        EXPECT_EQ(games.size(), 8u);
        for (const referee::GameRecord &game : games) EXPECT_EQ(referee::check_record(game), "");
    }
}

// With three players --games counts per pairing: 1 against 2, 1 against 3 and 2 against 3 play two
// games each, six in all.
TEST(Match, ThreePlayersPlayARoundRobinWithACrosstable) {
    TestDir dir;
    const std::string leftmost = script(dir, "leftmost", LEFTMOST), record = dir / "games";
    const Match match = referee({leftmost, "random", MIRTAL_PATH, "--games", "2", "--quiet", "--record", record});
    EXPECT_EQ(match.run.status, 0) << match.run.err;
    const std::string &out = match.run.out;
    EXPECT_NE(out.find("result: 6 games, "), std::string::npos) << out;
    for (const std::string &pairing :
         {leftmost + " vs random: ", leftmost + " vs " MIRTAL_PATH ": ", std::string("random vs " MIRTAL_PATH ": ")})
        EXPECT_NE(out.find("\n" + pairing), std::string::npos) << pairing;
    const std::size_t table = out.find("crosstable, points of the row's player against the column's:\n");
    ASSERT_NE(table, std::string::npos) << out;
    // Each pairing's two cells add up to its 2 games, and a player meets no one twice.
    std::vector<std::string> rows;
    std::size_t at = out.find('\n', table) + 1;
    // Four lines follow the title: the heading with the players' numbers, then one row for each
    // player. Hence rows[1] to rows[3] match the players' numbers, and rows[0] may hold nothing
    // but those digits and spaces.
    for (int i = 0; i < 4; ++i, at = out.find('\n', at) + 1) rows.push_back(out.substr(at, out.find('\n', at) - at));
    EXPECT_EQ(rows[0].find_last_not_of(" 123"), std::string::npos) << rows[0];
    EXPECT_EQ(rows[1].find("  1 " + leftmost), 0u) << rows[1];
    EXPECT_EQ(rows[3].find("  3 " MIRTAL_PATH), 0u) << rows[3];
    // The cells are the last three words of a row.
    const auto cell = [&](int row, int column) {
        std::istringstream in(rows[static_cast<std::size_t>(row)]);
        std::vector<std::string> words;
        for (std::string word; in >> word;) words.push_back(word);
        // Cells are counted from the end of the row because the player's number and name come
        // first. Column 1 is the third word from the end, column 3 the last. The at() turns a row
        // with too few words into a failure instead of a read out of bounds.
        return words.at(words.size() - 3 + static_cast<std::size_t>(column - 1));
    };
    for (int row = 1; row <= 3; ++row) EXPECT_EQ(cell(row, row), ".");
    for (auto [row, column] : {std::pair{1, 2}, {1, 3}, {2, 3}}) {
        // A cell reads points, a slash and games, such as "2/2". std::stod stops at the slash and
        // so yields the points alone; the number of games after it is checked separately below.
        const double points = std::stod(cell(row, column)), against = std::stod(cell(column, row));
        EXPECT_EQ(points + against, 2) << cell(row, column) << " and " << cell(column, row);
        EXPECT_EQ(cell(row, column).substr(cell(row, column).find('/')), "/2");
    }
    // The program beats both other players in both games.
    EXPECT_EQ(cell(3, 1), "2/2");
    EXPECT_EQ(cell(3, 2), "2/2");
    EXPECT_EQ(records_of(record).size(), 6u);
}

// A pseudoterminal stands in for the user's screen: the referee gets one end as its standard
// error, and a thread collects from the other what a screen would receive. The order at the end
// matters: the match finishes, the side end is closed, the reader is joined, and only then is the
// collected text examined.
TEST(Progress, ATerminalSeesOneLineUpdatedInPlace) {
    int terminal = -1, side = -1;
    ASSERT_EQ(openpty(&terminal, &side, nullptr, nullptr, nullptr), 0);
    std::string shown;
    // The reading has to go on while the match runs. A pseudoterminal buffers only a limited
    // amount, and a referee that filled it would block. The string belongs to this thread until it
    // is joined.
    std::thread reader([&] {
        char buffer[4096];
        // On Linux, reading from a terminal whose other end is fully closed fails with EIO instead
        // of returning 0, so the loop ends on either.
        for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, size_t(n));
    });
    TestDir dir;
    // The pause of a tenth of a second in each of this player's moves gives the games a measurable
    // length, and with it an estimate of the time left.
    const std::string slow = script(dir, "slow", "sleep 0.1\n" + LEFTMOST);
    // Without the sandbox, whose note where bwrap cannot run would come first.
    const Match match = referee({slow, "random", "--games", "2", "--quiet", "--no-sandbox"}, "", side);
    // As long as the test itself holds this end open, the reader's read would wait for more and
    // the join below would never return.
    close(side);  // the reader then sees the end
    reader.join();
    close(terminal);
    EXPECT_EQ(match.run.status, 0);
    EXPECT_EQ(match.run.err, "") << "all of it went to the terminal";
    // Before each new text the line is wiped with a carriage return and the sequence that erases
    // to the end of the line. The first text comes without it, so it must be at position 0.
    EXPECT_EQ(shown.find("0 of 2 games, 0:00 elapsed\r\033[K"), 0u) << shown;
    EXPECT_NE(shown.find("\r\033[K1 of 2 games, score "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" elapsed, 0:0"), std::string::npos) << "time left" << shown;
    EXPECT_EQ(shown.find('\n'), std::string::npos) << "the line never scrolls";
    // The clearing sequence is four characters long: carriage return, escape, "[" and "K". Ending
    // on it leaves an empty line for whatever the terminal shows next.
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K") << "and is cleared at the end";
}

// Here standard error is captured and not a terminal, so no carriage return may appear in it. With
// a progress interval of 0 a line is expected for each of the three games.
TEST(Progress, PlainLinesWhenStandardErrorIsNoTerminal) {
    const Match match =
        referee({"random", "random", "--games", "3", "--quiet", "--progress", "0", "--report-every", "2"});
    EXPECT_EQ(match.run.status, 0);
    EXPECT_EQ(match.run.err.find('\r'), std::string::npos);
    for (const char *line : {"1 of 3 games, score ", "2 of 3 games, score ", "3 of 3 games, score "})
        EXPECT_NE(match.run.err.find(line), std::string::npos) << match.run.err;
    // The statistics after every 2 games go to standard output, as at the end.
    const std::size_t report = match.run.out.find("\nafter 2 games:\nrandom vs random: ");
    EXPECT_NE(report, std::string::npos) << match.run.out;
    // With a report after every 2 games and only 3 games played, the one after game 2 is the only
    // one. The next would be due after game 4, and the end of the match has its own summary.
    EXPECT_EQ(match.run.out.find("\nafter ", report + 1), std::string::npos) << match.run.out;
}

// These players replace the board file by something else, blow it up or flood the output. Had the
// referee followed the links, it would have touched the victim file or read /dev/zero without end;
// had it opened the FIFO, it could have waited for a writer that never comes. Each case must end
// in a named forfeit, and the last one also shows that an escape byte is printed as \x1b and not
// sent raw.
TEST(HostilePlayers, ForfeitWithTheReasonAndHarmNothing) {
    TestDir dir;
    const std::string victim = dir / "victim";
    write_file(victim, "precious");
    struct Case {
        std::string script;  // run in the player's scratch directory
        std::string reason;
    } cases[] = {
        {"rm board.dat; ln -s " + victim + " board.dat", "board.dat is a symbolic link"},
        {"rm board.dat; ln -s /dev/zero board.dat", "board.dat is a symbolic link"},
        {"rm board.dat; mkdir board.dat", "board.dat is a directory"},
        {"rm board.dat; mkfifo board.dat", "board.dat is a FIFO"},
        {"truncate -s 1G board.dat", "board.dat is 1073741824 bytes long, not 42"},
        {"head -c 300000000 /dev/zero", "printed on stdout: "},
        {"exec 2>&1; printf 'a\\033[2Jb'", "printed on stdout: a\\x1b[2Jb"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        const std::string player = script(dir, "player", c.script);
        // The limit of 15 seconds lies below the timeout of 20, so a single reply that ran into
        // the timeout would already fail the check.
        const auto start = std::chrono::steady_clock::now();
        const Match match = referee({player, "random", "--games", "2", "--quiet", "--timeout", "20"});
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15))
            << "nothing waits for the timeout";
        // Both games are forfeited, the second one after random's first move; the match goes on.
        EXPECT_EQ(match.run.status, 1);
        EXPECT_NE(match.run.out.find("game 1, move 1 (X " + player + "): " + c.reason), std::string::npos)
            << match.run.out;
        // The sides swap for game 2, so random opens as X and the hostile player's first reply is
        // move 2, as O.
        EXPECT_NE(match.run.out.find("game 2, move 2 (O " + player + "): " + c.reason), std::string::npos)
            << match.run.out;
        EXPECT_EQ(match.games, 2);
        EXPECT_EQ(match.second_wins, 2);
        EXPECT_NE(match.run.out.find("failed replies: first player " + player + " 2, second player random 0\n"),
                  std::string::npos)
            << match.run.out;
        // The limit is 100 MB. One player prints 300 MB and another leaves a board file of 1 GB,
        // so holding either in memory would go far beyond it.
        EXPECT_LT(match.max_rss_kb, 100 * 1024) << "the referee read only what it needs";
        EXPECT_EQ(read_file(victim), "precious");
    }
}

// Each run of the player starts a ten-minute sleep in the background, records its id and leaves it
// behind. The next run looks up the recorded ids in /proc, where a dead process stays listed until
// its parent has waited for it. Children must therefore be both killed and reaped before the
// player is run again, not merely by the end of the match.
TEST(HostilePlayers, NoProcessOutlivesItsGame) {
    TestDir dir;
    const std::string pids = dir / "pids";
    // Every run first looks for the children that earlier runs left, even as
    // zombies, while the match goes on, and names one it finds on stdout.
    const std::string look = "for pid in $(cat " + pids +
                             " 2>/dev/null); do [ -e /proc/$pid ] && echo alive $pid; done\n" +
                             "sleep 600 & echo $! >> " + pids + "\n";
    struct Case {
        const char *what;
        std::string script;
        std::vector<std::string> options;
        int status;
    } cases[] = {
        {"its children when it replied", look + LEFTMOST, {}, 0},
        {"its children at the timeout", look + "exec sleep 600", {"--timeout", "0.5"}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string player = script(dir, "player", c.script);
        // Ids from the previous case could since have been given to unrelated processes, and the
        // count below is meant for this match alone.
        fs::remove(pids);
        // Without the sandbox: the player keeps its children's ids outside its directory.
        std::vector<std::string> args = {player, "random", "--quiet", "--games", "2", "--no-sandbox"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Match match = referee(args);
        EXPECT_EQ(match.run.status, c.status) << match.run.out;
        // A run that finds a survivor prints "alive" on standard output, which counts as a bad
        // reply, so the word would show up in the referee's message about it.
        EXPECT_EQ(match.run.out.find("alive"), std::string::npos) << match.run.out;
        const std::vector<int> children = pids_in(pids);
        // Without this the loop below could pass on an empty list. Two games with at least one run
        // of the player in each leave two ids or more.
        EXPECT_GE(children.size(), 2u);
        for (int pid : children) EXPECT_FALSE(process_exists(pid)) << "process " << pid << " lives on";
    }
}

// The match is stopped in the middle of game 2 by a signal sent to the referee itself, while game
// 1 is already finished. The finished game must stay in the report and in the record file, the
// unfinished one must appear in neither, and the player's background process must be gone.
TEST(HostilePlayers, ASignalStopsEveryGameButTheSummaryAndRecordsRemain) {
    TestDir dir;
    const std::string count = dir / "count", referee_pid = dir / "referee", sleepers = dir / "sleepers",
                      record = dir / "games";
    // The leftmost player against itself: X completes the bottom row in move
    // 19, so the first game takes 9 runs of O. The 10th run, in game 2, hangs,
    // having written the referee's id (its runner's parent's) outside its
    // directory, which only a run without the sandbox can.
    const std::string hanging =
        script(dir, "hanging",
               "n=$(cat " + count + " 2>/dev/null || echo 0); echo $((n + 1)) > " + count +
                   "\nif [ $n -ge 9 ]; then sleep 600 & echo $! > " + sleepers +
                   "; awk '{print $4}' /proc/$PPID/stat > " + referee_pid + "; exec sleep 600; fi\n" + LEFTMOST);
    const std::string leftmost = script(dir, "leftmost", LEFTMOST);
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        // The count of runs has to start again from nothing for the second signal, or the player
        // would hang in its first run and game 1 would never finish. A leftover id file would end
        // the wait below too early.
        for (const std::string &file : {count, referee_pid, sleepers, record}) fs::remove(file);
        Match match;
        std::thread match_thread([&] {
            match = referee({leftmost, hanging, "--games", "3", "--quiet", "--record", record, "--no-sandbox"});
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The player writes the sleeper's id before the referee's, so once this file has content
        // the list of sleepers checked at the end has been written too. The deadline keeps the
        // test from waiting forever if the player never reaches its tenth run.
        while (pids_in(referee_pid).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::vector<int> pid = pids_in(referee_pid);
        ASSERT_EQ(pid.size(), 1u);
        kill(pid[0], signal);
        match_thread.join();

        // This follows the shell's convention: 128 + 2 = 130 for SIGINT and 128 + 15 = 143 for
        // SIGTERM.
        EXPECT_EQ(match.run.status, 128 + signal);
        // sigabbrev_np gives the name without its prefix, "INT" or "TERM", so "SIG" is added by
        // hand.
        EXPECT_NE(match.run.out.find(std::string("stopped by SIG") + sigabbrev_np(signal) + "\nresult: 1 games, "),
                  std::string::npos)
            << match.run.out;
        EXPECT_EQ(match.first_wins, 1);
        const std::vector<referee::GameRecord> games = records_of(record);
        ASSERT_EQ(games.size(), 1u);
        // Columns 1 to 3 are filled with six pieces each, and the nineteenth goes to column 4. X
        // made moves 1, 7, 13 and 19, the four at the bottom.
        EXPECT_EQ(games[0].moves, "1111112222223333334");
        for (int sleeper : pids_in(sleepers)) EXPECT_FALSE(process_exists(sleeper));
    }
}

// The report after "result: ", where the games' own lines end.
std::string report_of(const std::string &out) {
    // If there is no report, the whole output is returned with a note in front, so that a failed
    // comparison shows what was printed instead of an exception from substr.
    const std::size_t result = out.find("result: ");
    return result == std::string::npos ? "no report in: " + out : out.substr(result);
}

// Two sets of records come out as the same text when they differ only in move times, shard names
// and order. Comparing text makes a failure readable line by line.
std::string without_shards(std::vector<referee::GameRecord> records) {
    std::string lines;
    for (referee::GameRecord &record : untimed(std::move(records))) {
        record.shard.clear();
        lines += referee::record_line(record) + "\n";
    }
    return lines;
}

// Three pairings of nine games make 27 games, numbered through the whole match. They are played
// once by one referee and once in four shards with the same seed, and the two must agree game by
// game. The merge is then tried on the clean files, on a duplicated shard and on a damaged file,
// in that order, because each step leaves its files for the next.
TEST(Shards, TogetherTheyPlayTheMatchOfOneRefereeAndMergeToItsReport) {
    TestDir dir, shards;
    const std::vector<std::string> match = {"random", "random", "random", "--games", "9", "--seed", "4", "--quiet"};
    // The match's own arguments go in front of the extra ones. They have to, since --merge takes
    // the names that follow it as files, and players named after it would be lost.
    const auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), match.begin(), match.end());
        return more;
    };
    const std::string whole = dir / "whole.jsonl";
    const Match one = referee(with({"--record", whole}));
    ASSERT_EQ(one.run.status, 0) << one.run.err;
    std::vector<referee::GameRecord> sharded;
    for (const char *shard : {"1/4", "2/4", "3/4", "4/4"}) {
        const std::string path = shards / ("shard-" + std::string(1, shard[0]) + ".jsonl");
        const Match part = referee(with({"--shard", shard, "--record", path}));
        ASSERT_EQ(part.run.status, 0) << part.run.err;
        for (const referee::GameRecord &record : records_of(path)) {
            EXPECT_EQ(record.shard, shard);
            sharded.push_back(record);
        }
    }
    // The shards' records are joined in shard order, which is not game order. Both sides pass
    // through the same sorting and stripping, so a game that is missing, played twice or played
    // differently shows up here.
    EXPECT_EQ(without_shards(sharded), without_shards(records_of(whole)));

    const Match merged = referee(with({"--merge", shards.path().string()}));
    EXPECT_EQ(merged.run.status, 0) << merged.run.err;
    EXPECT_EQ(merged.run.err, "");
    // A merge plays nothing and prints no lines for single games, so its whole output equals the
    // other run's report from "result: " on.
    EXPECT_EQ(merged.run.out, report_of(one.run.out));
    EXPECT_NE(merged.run.out.find("crosstable"), std::string::npos) << merged.run.out;

    // Shard 2 played again: its games count once, and the merge says which
    // they are. A file named twice (shard 1's) is one file, read once.
    fs::copy_file(shards / "shard-2.jsonl", shards / "shard-2-again.jsonl");
    // Shard 1's file is given by name and again through its directory. None of its games may be in
    // the list of repeats, while the copy of shard 2 is another file, and its seven games are.
    const Match again = referee(with({"--merge", shards / "shard-1.jsonl", shards.path().string()}));
    EXPECT_EQ(again.run.status, 0) << again.run.err;
    EXPECT_EQ(again.run.out, report_of(one.run.out));
    EXPECT_EQ(again.run.err,
              "referee: 7 games recorded more than once, counted once as first read: "
              "2 5 9 12 19 22 26\n");

    // A line torn off by a shard that died while it wrote.
    const std::string third = shards / "shard-3.jsonl";
    const std::string written = read_file(third).value();
    const auto whole_lines = std::count(written.begin(), written.end(), '\n');
    // The text stops inside a string and has no newline, as after an interrupted write. The
    // temporary stream is closed at the end of the statement, so the bytes are in the file before
    // the referee reads it.
    std::ofstream(third, std::ios::app) << R"({"game":7,"x":"random","o":"ran)";
    // One unreadable line makes the whole merge fail with status 2 and no output. A report that
    // quietly left out games would look like a complete one.
    const Match torn = referee(with({"--merge", shards.path().string()}));
    EXPECT_EQ(torn.run.status, 2);
    EXPECT_EQ(torn.run.out, "");
    EXPECT_EQ(
        torn.run.err.find("referee: " + third + " line " + std::to_string(whole_lines + 1) + ": not a game record ("),
        0u)
        << torn.run.err;
}

// Runs the follower while the lines arrive in the shards' directory a few at
// a time, the last line of each lot cut in two across the follower's reads,
// and a second file appears on the way.
Match follow_while_written(const std::vector<std::string> &args, const std::string &lines, const TestDir &shards) {
    // This is written by the follower's thread and read only after the join.
    Match followed;
    std::atomic<bool> done = false;
    std::thread follower([&] {
        followed = referee(args, "", -1, {}, 60);
        done = true;
    });
    std::size_t start = 0;
    // The feeding stops early once the follower has ended, as it does when a sequential test
    // decides before all the lines are in.
    for (int lot = 0; start < lines.size() && !done; ++lot) {
        std::size_t end = start;
        // After six steps, end is at the newline of the lot's sixth line. In the last lot the
        // search may run out first, and end is then set back to the final newline. With 60 records
        // this makes ten lots.
        for (int i = 0; i < 6 && end != std::string::npos; ++i) end = lines.find('\n', end + 1);
        end = std::min(end, lines.size() - 1);
        // The first three lots, 18 records, go to the first file and the rest to the second, which
        // does not exist when the follower starts.
        const std::string name = lot < 3 ? "a.jsonl" : "b.jsonl";
        // The last 20 characters before the newline are held back and written after the pause,
        // together with the newline: 20 + 1 = 21. This needs record lines longer than 20
        // characters. The follower must wait for the rest of such a line and not report it as
        // damaged.
        std::ofstream(shards / name, std::ios::app) << lines.substr(start, end - start - 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::ofstream(shards / name, std::ios::app) << lines.substr(end - 20, 21);
        start = end + 1;
    }
    follower.join();
    return followed;
}

// The games are first all played and recorded without a test, then played again by one referee
// under the case's options, with the same seed. The follower sees the recorded games arrive and
// has to stop after the same number of games and print the same report as that referee.
TEST(Shards, FollowingTheirGrowingFilesStopsWhereOneRefereeWould) {
    struct Case {
        const char *what;
        std::vector<std::string> test;
        const char *games;
        int status;
        const char *before_result;
    } cases[] = {
        {"a sequential test decides: H0",
         {"--sprt", "elo0=200", "elo1=400", "alpha=0.05", "beta=0.05"},
         "400",
         3,
         ", H0 accepted (elo0 200)\n"},
        {"every game is in", {}, "60", 0, "60 of 60 games, score "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDir dir, shards;
        std::vector<std::string> match = {"random", "random", "--games", c.games, "--seed", "9", "--quiet"};
        const std::string all = dir / "all.jsonl";
        std::vector<std::string> play_all = match;
        play_all.insert(play_all.end(), {"--record", all});
        ASSERT_EQ(referee(play_all).run.status, 0);
        match.insert(match.end(), c.test.begin(), c.test.end());
        const Match one = referee(match);
        ASSERT_EQ(one.run.status, 0) << one.run.err;
        if (!c.test.empty()) {
            // If the test needed nearly all 400 games, stopping early could not be told from
            // reading to the end.
            ASSERT_LT(one.games, 100) << "decided early";
        }

        // The merge options come last because --merge takes the names after it as files.
        match.insert(match.end(), {"--merge", shards.path().string(), "--follow"});
        const Match followed = follow_while_written(match, read_file(all).value(), shards);
        // The follower is offered every game, also those that the single referee never played
        // after its decision. Its exit status tells the decision, 3 for H0, where the playing
        // referee above returned 0.
        EXPECT_EQ(followed.run.status, c.status) << followed.run.out << followed.run.err;
        EXPECT_EQ(followed.run.err, "");
        EXPECT_EQ(followed.games, one.games);
        EXPECT_EQ(report_of(followed.run.out), report_of(one.run.out));
        // What comes last before the report: the decision, or all the games.
        const std::string before = followed.run.out.substr(0, followed.run.out.find("result: "));
        // The text ends in a newline, so the search backwards starts one character before it and
        // finds the newline that ends the line above. What remains is the last complete line.
        const std::string last_line = before.substr(before.rfind('\n', before.size() - 2) + 1);
        EXPECT_NE(last_line.find(c.before_result), std::string::npos) << followed.run.out;
        // The totals as they grew: more than one line of them.
        const std::string totals = " of " + std::string(c.games) + " games, score ";
        // The first and the last position of the totals differ only if there are at least two such
        // lines. If there were none, both searches would return npos and the check would fail as
        // well.
        EXPECT_NE(followed.run.out.find(totals), followed.run.out.rfind(totals)) << followed.run.out;
    }
}

// One file of random games is judged under three pairs of hypotheses, so the choice of hypotheses
// alone decides the outcome: 0 Elo is nearer to -200 than to -400, and nearer to 200 than to 400.
// Between -1 and 1, 60 games are far too few to decide, and the status for that is 4.
TEST(Shards, AMergesExitStatusIsTheSequentialTestsDecision) {
    TestDir dir;
    const std::string record = dir / "games.jsonl";
    const std::vector<std::string> match = {"random", "random", "--games", "60", "--quiet"};
    std::vector<std::string> play = match;
    play.insert(play.end(), {"--record", record});
    ASSERT_EQ(referee(play).run.status, 0);
    // Random against random is 0 Elo.
    struct Case {
        const char *elo0, *elo1;
        int status;
        const char *decision;
    } cases[] = {
        {"elo0=-400", "elo1=-200", 0, ", H1 accepted (elo1 -200)\n"},
        {"elo0=200", "elo1=400", 3, ", H0 accepted (elo0 200)\n"},
        {"elo0=-1", "elo1=1", 4, ", bounds -2.944 and 2.944\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.decision);
        std::vector<std::string> merge = match;
        merge.insert(merge.end(), {"--sprt", c.elo0, c.elo1, "alpha=0.05", "beta=0.05", "--merge", record});
        const Match merged = referee(merge);
        EXPECT_EQ(merged.run.status, c.status) << merged.run.err;
        // A merge of recorded games counts all 60, even where the ratio passes a bound before the
        // last of them.
        EXPECT_EQ(merged.games, 60);
        EXPECT_NE(merged.run.out.find(c.decision), std::string::npos) << merged.run.out;
    }
}

TEST(Referee, FailsWithTheSystemsReasonWhenItCannotReadOrWrite) {
    TestDir dir;
    const std::string record = dir / "games.jsonl";
    ASSERT_EQ(referee({"random", "random", "--games", "2", "--quiet", "--record", record}).run.status, 0);
    // The wrapper's last word becomes the shell's $0, and the referee's command line follows as
    // "$@". Writing to /dev/full always fails for lack of space. A directory can be opened for
    // reading, but reading from it fails, so the error comes at the first read.
    const std::vector<std::string> full_output = {"/bin/sh", "-c", "exec \"$@\" >/dev/full", "sh"},
                                   directory_input = {"/bin/sh", "-c", "exec \"$@\" </", "sh"};
    const std::string no_space = "referee: cannot write to standard output: No space left on device\n";
    struct Case {
        const char *what;
        std::vector<std::string> args, wrapper;
        std::string message;
    } cases[] = {
        {"a replay", {"--replay", record}, full_output, no_space},
        {"a merge", {"random", "random", "--games", "2", "--merge", record}, full_output, no_space},
        {"the help", {"--help"}, full_output, no_space},
        {"the version", {"--version"}, full_output, no_space},
        {"a person's input that is a directory",
         {"human", "random", "--quiet"},
         directory_input,
         "referee: game 1, move 1 (X human): cannot read standard input: Is a directory; the match stops, and no one "
         "forfeits\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Match match = referee(c.args, "", -1, c.wrapper);
        // A read error must not pass for the end of input. At the end of input the game is
        // abandoned with status 0, whereas here the match stops with status 2 and the system's
        // reason.
        EXPECT_EQ(match.run.status, 2);
        EXPECT_EQ(match.run.err, c.message);
    }
}

TEST(Referee, GivesItsVersion) {
    const Match match = referee({"--version"});
    EXPECT_EQ(match.run.status, 0);
    // The expected text is put together from the version macros, so a new version number needs no
    // change here.
    EXPECT_EQ(match.run.out, "referee " + std::to_string(ZEL_VERSION_MAJOR) + "." + std::to_string(ZEL_VERSION_MINOR) +
                                 "." + std::to_string(ZEL_VERSION_PATCH) + "\n");
}

// Each problem is tested as the start of standard error, so it must be the first thing printed,
// and the usage line has to follow it. Standard output stays empty, because nothing may be played
// before the whole command line is accepted.
TEST(Referee, RefusesABadCommandLineInOneLine) {
    struct Case {
        // Some values sit just past a limit: 4294967296 is one more than a 32-bit seed can hold,
        // and "1212121" gives X four in column 1 with its seventh move. The 20-digit number of
        // games does not even fit 64 bits, yet the message has to quote it as typed. In the last
        // row --merge takes both "random" words as files, which leaves no players.
        std::vector<std::string> args;
        const char *problem;
    } cases[] = {
        {{"random"}, "two players needed"},
        {{"random", "random", "--opening", "48"}, "--opening 48: '8' is not a column from 1 to 7"},
        {{"random", "random", "--opening", "1212121"}, "--opening 1212121: the game is over after move 7"},
        {{"random", "random", "--openings", "/nonexistent"}, "--openings: cannot read /nonexistent: "},
        {{"random", "random", "--sprt", "elo0=5", "elo1=0", "alpha=0.05", "beta=0.05"}, "--sprt: elo1 must be"},
        {{"random", "random", "--sprt", "elo0=0", "elo1=5", "alpha=0.05", "gamma=1"}, "--sprt takes elo0=E0"},
        {{"random", "random", "random", "--sprt", "elo0=0", "elo1=5", "alpha=0.05", "beta=0.05"},
         "--sprt needs exactly two players"},
        {{"human", "random", "--concurrency", "2"}, "a human plays one game at a time"},
        {{"/nonexistent", "random"}, "cannot run /nonexistent: No such file or directory"},
        {{"/", "random"}, "cannot run /: Is a directory"},
        // Ranges in words, never the parser's limits of its number types.
        {{"random", "random", "--games", "0"}, "--games: must be at least 1, not 0"},
        {{"random", "random", "--games", "99999999999999999999"},
         "--games: must be at most 2147483647, not 99999999999999999999"},
        {{"random", "random", "--games", "2.5"}, "--games: not a whole number: 2.5"},
        {{"random", "random", "--concurrency", "-3"}, "--concurrency: must be at least 1, not -3"},
        {{"random", "random", "--report-every", "0"}, "--report-every: must be at least 1, not 0"},
        {{"random", "random", "--seed", "4294967296"}, "--seed: must be at most 4294967295, not 4294967296"},
        {{"random", "random", "--sprt", "elo0=0", "elo1=5"}, "--sprt: alpha, beta missing"},
        {{"random", "random", "--sprt", "beta=0.05", "elo1=5", "alpha=0.05"}, "--sprt: elo0 missing"},
        {{"random", "random", "--timeout"}, "--timeout: its value is missing"},
        {{"random", "perfect", "--adjudicate", "0"}, "--adjudicate: must be above 0"},
        {{"random", "random", "--analyze"}, "--analyze goes with --replay"},
        {{"--replay", "games.jsonl", "--adjudicate", "1"}, "--replay takes no --adjudicate"},
        {{"random", "random", "--bogus"}, "The following argument was not expected: --bogus"},
        {{"random", "random", "--shard", "5/4"}, "--shard 5/4: K must be from 1 to N"},
        {{"random", "random", "--shard", "1:4"}, "--shard takes K/N, such as 2/4, not 1:4"},
        {{"random", "random", "--shard", "1/4", "--merge", "x"}, "--merge reads the shards' records"},
        {{"random", "random", "--follow"}, "--follow goes with --merge"},
        {{"random", "random", "--record", "x", "--merge", "y"}, "--merge plays no games: leave out --record"},
        {{"--merge", "x", "random", "random"}, "two players needed: name the match's players before --merge"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.problem);
        const Match match = referee(c.args);
        EXPECT_EQ(match.run.status, 2);
        EXPECT_EQ(match.run.out, "");
        EXPECT_EQ(match.run.err.find("referee: " + std::string(c.problem)), 0u) << match.run.err;
        EXPECT_NE(match.run.err.find("\nusage: referee "), std::string::npos) << match.run.err;
    }
}

}  // namespace
