// The perfect player, adjudication and the analysis of records, end to end
// through the referee's output and records, on late positions whose values
// the solver gives in microseconds (each case names them).
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "referee_run.h"

namespace {

TEST(PerfectPlayer, PlaysTheBestResultAndTheBestDistanceFromKnownPositions) {
    struct Case {
        const char *what;
        const char *opening;
        const char *end;  // the line that ends the game between two perfect players
    } cases[] = {
        // X: column 4 wins at once, every other column draws.
        {"the quickest win", "2217644445732512363365563125", "game 1: X perfect wins in move 29"},
        // X: column 4 draws, every other column loses at the next move.
        {"the only drawing move", "656677664516724752421753252724", "game 1: draw"},
        // X loses whatever: columns 3 and 4 hold out longest, to the board's last cell.
        {"the longest defence", "536625725465346653117776", "game 1: O perfect wins in move 42"},
        // X wins at ply 9 with 1, 5 or 6.
        {"a win among ties", "214677454114757442122267", "game 1: X perfect wins in move 33"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Match match = referee({"perfect", "perfect", "--opening", c.opening, "--quiet"});
        EXPECT_EQ(match.run.status, 0) << match.run.err;
        EXPECT_NE(match.run.out.find(std::string(c.end) + "\n"), std::string::npos) << match.run.out;
    }
}

TEST(LongGames, PerfectPlaysFromItsBookThenSolvesAndWinsOnEitherSide) {
    // On the empty board only the centre column wins; later moves are solved live.
    TestDir dir;
    const std::string records = (dir / "games.jsonl").string();
    const Match match = referee({"perfect", "random", "--games", "2", "--quiet", "--record", records});
    EXPECT_EQ(match.run.status, 0) << match.run.err;
    EXPECT_EQ(match.first_wins, 2) << match.run.out;
    const auto games = records_of(records);
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games[0].moves.at(0), '4');
}

TEST(PerfectPlayer, DrawsEqualColumnsAtRandomFromTheSeedAndTheGame) {
    // X wins at ply 9 with column 1, 5 or 6, and with no other.
    TestDir dir;
    const std::string records = (dir / "games.jsonl").string();
    const Match match = referee({"perfect", "random", "--opening", "214677454114757442122267", "--games", "8",
                                 "--concurrency", "2", "--quiet", "--record", records});
    EXPECT_EQ(match.run.status, 0) << match.run.err;
    std::set<char> first_moves;
    for (const referee::GameRecord &record : records_of(records))
        if (record.x == "perfect") first_moves.insert(record.moves.at(0));
    EXPECT_GT(first_moves.size(), 1u);
    for (char column : first_moves) EXPECT_NE(std::string("156").find(column), std::string::npos) << column;
    // The same seed, the same games.
    const Match again = referee({"perfect", "random", "--opening", "214677454114757442122267", "--games", "8",
                                 "--quiet", "--record", (dir / "again.jsonl").string()});
    std::vector<std::string> moves, moves_again;
    for (const referee::GameRecord &record : records_of(records)) moves.push_back(record.moves);
    for (const referee::GameRecord &record : records_of((dir / "again.jsonl").string()))
        moves_again.push_back(record.moves);
    std::sort(moves.begin(), moves.end());
    std::sort(moves_again.begin(), moves_again.end());
    EXPECT_EQ(moves, moves_again);
}

TEST(PerfectPlayer, SaysWhenTheTimeoutCutsItsSolveShort) {
    // Ten pieces, one more than the book holds: far from solved in 0.16 s,
    // and its outcome proved by a column or not, depending on the machine.
    const Match match = referee({"perfect", "random", "--opening", "4447167471", "--timeout", "0.2"});
    EXPECT_NE(match.run.out.find("move 11: X perfect column "), std::string::npos) << match.run.out;
    const std::regex note(R"( \(not solved within 0\.160 s: (the level \d+ search's move|a column proved to keep )"
                          R"(the (win|draw)|a column proved to hold out longest)\)\n)");
    EXPECT_TRUE(std::regex_search(match.run.out, note)) << match.run.out;
    EXPECT_EQ(match.failed, 0) << match.run.out;
}

TEST(PerfectPlayer, KeepsAWonPositionThatItsCutShortSolveLeftOpen) {
    // X to move wins, one piece beyond the book, by column 4 alone, whose
    // own outcome is proved in some 80 ms here, while every column's value
    // takes 1.3 s.
    // The solve is cut short at the end of the 0.6 s, and the proved column
    // is played: the win is kept to the end.
    const Match match = referee({"perfect", "random", "--opening", "1761221446", "--timeout", "0.75", "--seed", "3"});
    EXPECT_EQ(match.run.status, 0) << match.run.err;
    EXPECT_NE(match.run.out.find("move 11: X perfect column "), std::string::npos) << match.run.out;
    EXPECT_NE(match.run.out.find(" (not solved within 0.600 s: a column proved to keep the win)\n"), std::string::npos)
        << match.run.out;
    EXPECT_NE(match.run.out.find("game 1: X perfect wins in move "), std::string::npos) << match.run.out;
}

TEST(PerfectPlayer, ItsSolverProcessEndsWithTheMatch) {
    // The program writes the referee's id (its runner's parent's) and hangs
    // while perfect's solver process waits for its next position.
    TestDir dir;
    const std::string referee_pid = dir / "referee";
    const std::string hanging =
        script(dir, "hanging", "awk '{print $4}' /proc/$PPID/stat > " + referee_pid + "; exec sleep 600");
    Match match;
    std::thread match_thread([&] { match = referee({hanging, "perfect", "--quiet", "--no-sandbox"}); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (pids_in(referee_pid).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::vector<int> pid = pids_in(referee_pid);
    ASSERT_EQ(pid.size(), 1u);
    // The solver process: the referee's child that is not a runner.
    std::vector<int> solvers;
    for (const auto &task : fs::directory_iterator("/proc/" + std::to_string(pid[0]) + "/task")) {
        std::istringstream children(read_file(task.path() / "children").value_or(""));
        for (int child; children >> child;)
            if (read_file("/proc/" + std::to_string(child) + "/cmdline").value_or("").find("--player-runner") ==
                std::string::npos)
                solvers.push_back(child);
    }
    EXPECT_EQ(solvers.size(), 1u);
    kill(pid[0], SIGTERM);
    match_thread.join();
    EXPECT_EQ(match.run.status, 128 + SIGTERM);
    for (int solver : solvers) EXPECT_FALSE(process_exists(solver)) << "solver process " << solver << " lives on";
}

TEST(Adjudication, EndsTheGameWithTheResultOfPerfectPlay) {
    struct Case {
        const char *opening;  // X to move; every move leads to the same result
        const char *line;     // what the referee prints
        const char *result;
    } cases[] = {
        {"764446162221254762575463", "game 1: adjudicated after move 25, O wins with perfect play, in 1 move", "0-1"},
        {"3522725726226116754333677736", "game 1: adjudicated after move 29, X wins with perfect play, in 6 moves",
         "1-0"},
        {"557375216564434752446773475611263612", "game 1: adjudicated after move 37, a draw with perfect play",
         "1/2-1/2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.opening);
        TestDir dir;
        const std::string records = (dir / "games.jsonl").string();
        const Match match =
            referee({"random", "random", "--opening", c.opening, "--adjudicate", "5", "--record", records});
        EXPECT_EQ(match.run.status, 0) << match.run.err;
        EXPECT_NE(match.run.out.find(std::string(c.line) + "\n"), std::string::npos) << match.run.out;
        const auto games = records_of(records);
        ASSERT_EQ(games.size(), 1u);
        EXPECT_EQ(games[0].result, c.result);
        EXPECT_EQ(games[0].reason, "adjudicated");
        EXPECT_EQ(games[0].moves.size(), 1u) << "the move played, and no more";
        // The records checker takes the game as one stopped early with that result.
        const Match replay = referee({"--replay", records});
        EXPECT_EQ(replay.run.status, 0) << replay.run.err;
        EXPECT_NE(replay.run.out.find("result: " + std::string(c.result) + " (adjudicated)\n"), std::string::npos)
            << replay.run.out;
    }
}

TEST(Adjudication, IsOffByDefaultAndGoesOnWhileTheSolverHasNoAnswer) {
    // Without it the game is played out; with a millisecond nothing early is solved.
    const Match off = referee({"random", "random", "--seed", "2", "--quiet"});
    EXPECT_EQ(off.run.out.find("adjudicated"), std::string::npos) << off.run.out;
    const Match short_time = referee({"random", "random", "--seed", "2", "--quiet", "--adjudicate", "0.001"});
    EXPECT_EQ(short_time.games, 1) << short_time.run.out;
}

TEST(Analysis, NamesEveryMoveThatThrewAwaySomeOfThePositionsValue) {
    TestDir dir;
    const std::string records = (dir / "games.jsonl").string();
    // From the drawn position: X keeps the draw with 4, then the game goes on
    // with both sides' moves judged; the last move wins the game.
    write_file(records,
               R"({"game":1,"x":"a","o":"b","opening":"2217644445732512363365563125","moves":"1","times":[0.0],)"
               R"("result":"1-0","reason":"timeout","check":"no reply within 30 s, killed"})"
               "\n"
               R"({"game":2,"x":"a","o":"b","opening":"536625725465346653117776","moves":"7","times":[0.0],)"
               R"("result":"1-0","reason":"timeout","check":"no reply within 30 s, killed"})"
               "\n"
               R"({"game":3,"x":"a","o":"b","opening":"214677454114757442122267","moves":"53","times":[0.0,0.0],)"
               R"("result":"0-1","reason":"timeout","check":"no reply within 30 s, killed"})"
               "\n");
    struct Case {
        const char *game;
        std::string analysis;
    } cases[] = {
        {"1",
         "move 29: X column 1: win in 1 -> draw, the win thrown away\n"
         "X a: 0 kept the value, 1 threw some away, 0 not solved in time\n"},
        {"2", "move 25: X column 7: loss in 9 -> loss in 2, a quicker loss\n"},
        {"3",
         "move 25: X column 5: win in 5, kept\n"
         "move 26: O column 3: loss in 4 -> loss in 1, a quicker loss\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.game);
        const Match match = referee({"--replay", records, c.game, "--analyze"});
        EXPECT_EQ(match.run.status, 0) << match.run.err;
        EXPECT_NE(match.run.out.find("analysis with perfect play, for the side to move (win or loss in n moves of "
                                     "the winner):\n"),
                  std::string::npos)
            << match.run.out;
        EXPECT_NE(match.run.out.find(c.analysis), std::string::npos) << match.run.out;
    }
}

}  // namespace
