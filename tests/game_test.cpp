// Whole games with the referee, and the referee's own judgement: a bad reply
// is caught and named, and a completed line ends the game.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "scratch.h"

namespace {

// Each test runs the real referee program on two players and judges it by its exit status and
// printed text. The helper referee() does the run and reads the summary line into a Match, which
// the tests then compare. The counters start at -1, so a run that prints no summary cannot pass
// for one with 0 games or 0 failed replies.
struct Match {
    RunResult run;
    int games = -1, first_wins = -1, second_wins = -1, draws = -1, failed = -1;
};

Match referee(const std::vector<std::string> &args, const std::string &input = "") {
    ScratchDir dir;
    std::vector<std::string> command = {REFEREE_PATH};
    command.insert(command.end(), args.begin(), args.end());
    Match match;
    match.run = run_in(dir.path(), command, nullptr, input);
    const std::size_t result = match.run.out.find("result: ");
    // sscanf stops at the first mismatch, so a summary cut short or worded differently leaves the
    // remaining counters at -1.
    if (result != std::string::npos)
        std::sscanf(match.run.out.c_str() + result,
                    "result: %d games, first player %d wins, second player %d wins, %d draws, %d failed replies",
                    &match.games, &match.first_wins, &match.second_wins, &match.draws, &match.failed);
    return match;
}

TEST(Games, TheProgramPlaysAWholeGameAgainstItself) {
    const Match match = referee({MIRTAL_PATH, MIRTAL_PATH, "--quiet"});
    EXPECT_EQ(match.run.status, 0) << match.run.out;
    EXPECT_EQ(match.games, 1) << match.run.out;
    EXPECT_EQ(match.failed, 0) << match.run.out;
}

TEST(LongGames, TheProgramBeatsTheRandomPlayerOnEitherSide) {
    // Sides alternate, so the program plays five games as each side.
    const Match match = referee({MIRTAL_PATH, "random", "--games", "10", "--seed", "1", "--quiet"});
    EXPECT_EQ(match.run.status, 0) << match.run.out;
    EXPECT_EQ(match.failed, 0) << match.run.out;
    // One of the ten games may be drawn or lost.
    EXPECT_GE(match.first_wins, 9) << match.run.out;
}

TEST(Games, TwoShortGamesAgainstTheRandomPlayer) {
    const Match match = referee({"random", MIRTAL_PATH, "--games", "2", "--seed", "3", "--quiet"});
    EXPECT_EQ(match.run.status, 0) << match.run.out;
    EXPECT_EQ(match.games, 2) << match.run.out;
    EXPECT_EQ(match.failed, 0) << match.run.out;
}

// Each script is player X on an empty board, so its first reply is already the bad one. The
// board's 42 bytes are rows of 7: byte 38 = 5 * 7 + 3 is column 4 of the last row, and byte 31 is
// the cell before it in the same column, which leaves a gap. conv=notrunc keeps dd from cutting
// the file, which would be reported as a wrong length instead.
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
    ScratchDir scripts;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        const fs::path script = scripts / "player";
        write_file(script, std::string("#!/bin/sh\n") + c.script + "\n");
        fs::permissions(script, fs::perms::owner_all);
        const Match match = referee({script.string(), "random", "--quiet", "--timeout", "0.5"});
        EXPECT_EQ(match.run.status, 1);
        // The text goes on from the move to the reason without a break, so a right reason given
        // for another move or player does not match.
        EXPECT_NE(match.run.out.find("game 1, move 1 (X " + script.string() + "): " + c.reason), std::string::npos)
            << match.run.out;
        EXPECT_EQ(match.failed, 1) << match.run.out;
        // A bad reply forfeits the game to the other side.
        EXPECT_EQ(match.second_wins, 1) << match.run.out;
    }
}

// Opening digits are columns, played by X and O in turn, and they count as moves: ten digits make
// the winning move number 11. In the rising case X holds column 1 row 1, column 2 row 2 and column
// 3 row 3, and column 4 is filled to row 3, so the last piece lands on row 4.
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
    for (const Case &c : cases) {
        SCOPED_TRACE(c.direction);
        const Match match =
            referee({"human", "random", "--quiet", "--opening", c.opening}, std::string(c.column) + "\n");
        EXPECT_EQ(match.run.status, 0);
        EXPECT_NE(match.run.out.find(c.result), std::string::npos) << match.run.out;
        EXPECT_EQ(match.first_wins, 1) << match.run.out;
    }
}

TEST(Referee, AsksAHumanAgainUntilTheColumnCanBePlayed) {
    // Column 1 is full after the opening; the input ends after one good move.
    const Match match = referee({"human", "random", "--quiet", "--opening", "111111"}, "1\n8\nthree\n4\n");
    EXPECT_EQ(match.run.status, 0);
    const std::string &out = match.run.out;
    EXPECT_NE(out.find("column 1 is full"), std::string::npos) << out;
    const std::size_t no_such = out.find("no such column");
    // This must stop the test: npos + 1 wraps to 0, and the next search would start over from the
    // beginning.
    ASSERT_NE(no_such, std::string::npos) << out;
    EXPECT_NE(out.find("no such column", no_such + 1), std::string::npos) << out;
    EXPECT_NE(out.find("abandoned at end of input"), std::string::npos) << out;
    // An abandoned game is not counted, though the exit status stays 0.
    EXPECT_EQ(match.games, 0) << out;
}

}  // namespace
