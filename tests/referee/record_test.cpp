// Game records: the line format, reading a file of them, and the replay
// that judges a record by the rules.
#include <gtest/gtest.h>

#include "referee/records/record_file.h"
#include "scratch.h"

namespace {

using referee::GameRecord;

// A game that fills the board without four in a row.
const std::string DRAWN_GAME = "746336637473574166457736354111141522225252";

// Builds a record that is consistent in its times, so that a test spoils only what it means to.
// Without a `check` argument the text stays empty, which suits every game that was not forfeited.
GameRecord record(const std::string &opening, const std::string &moves, const std::string &result,
                  const std::string &reason, const std::string &check = "") {
    GameRecord r;
    r.game = 7;
    r.x = "build/mirtal";
    r.o = "random";
    r.opening = opening;
    r.moves = moves;
    // One time for each move of the game, leaving out the opening's: the replay refuses a record
    // where the two counts differ.
    r.times.assign(moves.size(), 0.012);
    r.result = result;
    r.reason = reason;
    r.check = check;
    return r;
}

// The text is compared whole, so the order of the keys is part of the format.
TEST(RefereeRecord, IsOneLineOfJson) {
    GameRecord game = record("44", "53", "0-1", "failed reply", "exit status 3");
    // A zero time must still be written as a decimal number, 0.0.
    game.times = {0.012, 0};
    EXPECT_EQ(referee::record_line(game),
              R"({"game":7,"x":"build/mirtal","o":"random","opening":"44","moves":"53","times":[0.012,0.0],)"
              R"("result":"0-1","reason":"failed reply","check":"exit status 3"})");
    const GameRecord won = record("", "1212121", "1-0", "four in a row");
    // An empty check is left out of the line altogether, not written as an empty string.
    EXPECT_EQ(referee::record_line(won).find("check"), std::string::npos);
}

TEST(RefereeRecord, ReadsBackWhatItWrote) {
    // Quotes, a tab and a backslash in the check need escaping in JSON, or the line would break or
    // read back differently. The second record has all 42 moves and no check.
    for (const GameRecord &game : {record("44", "53", "0-1", "failed reply", "printed on stdout: \"hi\"\t\\"),
                                   record("", DRAWN_GAME, "1/2-1/2", "full board")}) {
        std::string problem;
        const auto read = referee::parse_record_line(referee::record_line(game), &problem);
        ASSERT_TRUE(read) << problem;
        // The times are compared too, so the written decimals must give back the same doubles.
        EXPECT_EQ(*read, game);
    }
}

TEST(RefereeRecord, NamesWhatIsWrongWithALine) {
    // In words of its own, never the JSON library's exception text.
    const struct {
        // Characters are counted from 1: "not json" fails at its second letter, where "null" would
        // go on differently, and the unclosed object of 17 characters fails at 18, just past its
        // end. A key that is missing and a key of the wrong type get different messages; "check"
        // may be missing, but when present must be a string.
        const char *line, *problem;
    } cases[] = {
        {"not json", "not JSON, at character 2"},
        {R"({"game":1,"x":"a")", "not JSON, at character 18"},
        {R"([1, 2, 3])", "not a JSON object"},
        {R"({"game":1})", "no \"x\""},
        {R"({"game":"one","x":"a","o":"b","opening":"","moves":"1","times":[0],"result":"1-0","reason":"timeout"})",
         "\"game\" is not a whole number"},
        {R"({"game":1e12,"x":"a","o":"b","opening":"","moves":"1","times":[0],"result":"1-0","reason":"timeout"})",
         "\"game\" is not a whole number"},
        {R"({"game":1,"x":"a","o":"b","opening":"","moves":"1","times":["0"],"result":"1-0","reason":"timeout"})",
         "\"times\" is not a list of numbers"},
        {R"({"game":1,"x":"a","o":"b","opening":"","moves":"1","times":[0],"result":"1-0","reason":"timeout",)"
         R"("check":7})",
         "\"check\" is not a string"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        std::string problem;
        EXPECT_FALSE(referee::parse_record_line(c.line, &problem));
        EXPECT_EQ(problem, c.problem);
    }
}

TEST(RefereeRecord, NamesInvalidUtf8RatherThanFailingToWrite) {
    GameRecord game = record("", "1", "1-0", "timeout", "no reply");
    // The byte 0xff can't occur in UTF-8, and JSON text has to be valid UTF-8. The writer replaces
    // the byte instead of failing, so the name that is read back differs from the one written, but
    // the game is not lost.
    game.x = "bad\xff name";
    const std::string line = referee::record_line(game);
    std::string problem;
    const auto read = referee::parse_record_line(line, &problem);
    ASSERT_TRUE(read) << problem;
    EXPECT_EQ(read->x, "bad\xef\xbf\xbd name");  // the replacement character
}

// The replay plays opening and moves on one board and works out the result itself. From "44", the
// moves 5, 3, 6, 2, 7 give X the bottom row from 4 to 7. In a forfeit the side to move loses:
// after "12" that is X, hence 0-1. An adjudicated result can't be derived from the moves, so it is
// taken as recorded.
TEST(RefereeRecord, ReplayAcceptsLegalGamesWithTheirResults) {
    struct Case {
        const char *what;
        GameRecord game;
    } cases[] = {
        {"X completes a column", record("", "1212121", "1-0", "four in a row")},
        {"O completes a column", record("", "12121232", "0-1", "four in a row")},
        {"from an opening", record("44", "53627", "1-0", "four in a row")},
        {"a full board", record("", DRAWN_GAME, "1/2-1/2", "full board")},
        {"X fails to reply", record("", "12", "0-1", "failed reply", "exit status 3")},
        {"O runs out of time after an opening", record("4", "4", "0-1", "timeout", "no reply within 1 s, killed")},
        {"adjudicated a draw, stopped early", record("", "12", "1/2-1/2", "adjudicated")},
        {"adjudicated for O after an opening", record("4", "4", "0-1", "adjudicated")},
    };
    // An empty string means that nothing is wrong with the record.
    for (const Case &c : cases) EXPECT_EQ(referee::check_record(c.game), "") << c.what;
}

TEST(RefereeRecord, ReplayNamesWhatIsWrong) {
    // Seven moves with six times: the game itself is legal, so only the count can be at fault.
    GameRecord short_of_times = record("", "1212121", "1-0", "four in a row");
    short_of_times.times.pop_back();
    // Each record breaks one rule. "12121212" goes on after X's fourth piece in column 1 at move
    // 7. A bad column is reported with the field it stands in, moves or opening. A win on the
    // board overrules the reason "adjudicated", and an adjudicated game still needs one of the
    // three possible results.
    struct Case {
        GameRecord game;
        const char *problem;
    } cases[] = {
        {record("", "1212121", "0-1", "four in a row"), "the result is 1-0 (four in a row), not 0-1 (four in a row)"},
        {record("", "12121212", "1-0", "four in a row"), "move 8 comes after the end of the game"},
        {record("", "1111111", "1-0", "four in a row"), "move 7 drops into the full column 1"},
        {record("", "18", "1-0", "timeout", "x"), "moves: '8' is not a column from 1 to 7"},
        {record("1212121", "", "1-0", "four in a row"), "opening: the game is over after move 7"},
        {record("", "12", "1-0", "four in a row"), "the game is not over, yet the reason is \"four in a row\""},
        {record("", "12", "0-1", "failed reply"), "a forfeit without the check that failed"},
        {record("", "12", "1-0", "failed reply", "exit status 3"),
         "the result is 0-1 (failed reply), not 1-0 (failed reply)"},
        {record("", DRAWN_GAME, "0-1", "full board"), "the result is 1/2-1/2 (full board), not 0-1 (full board)"},
        {short_of_times, "6 times for 7 moves"},
        {record("", "1212121", "1-0", "adjudicated"), "the result is 1-0 (four in a row), not 1-0 (adjudicated)"},
        {record("", "12", "2-0", "adjudicated"), "an adjudicated game with the result \"2-0\""},
    };
    for (const Case &c : cases) EXPECT_EQ(referee::check_record(c.game), c.problem);
}

TEST(RefereeRecord, ReplayShowsTheBoardAfterEveryMove) {
    const GameRecord game = record("4", "3", "1-0", "timeout", "no reply within 1 s, killed");
    // Each cell is three characters wide, so the brackets around the last move replace blanks and
    // the columns stay aligned.
    const std::string empty_row = " .  .  .  .  .  .  .\n";
    // The board is shown once after the opening, without brackets, and again after each move. Move
    // numbers count the opening, so the first recorded move is move 2 and belongs to O. The result
    // line is printed as the record gives it, with the check after the reason.
    EXPECT_EQ(referee::replay_text(game),
              "game 7: X build/mirtal, O random, opening 4\n"
              " 1  2  3  4  5  6  7\n" +
                  empty_row + empty_row + empty_row + empty_row + empty_row +
                  " .  .  .  X  .  .  .\n"
                  "move 2: O random column 3\n"
                  " 1  2  3  4  5  6  7\n" +
                  empty_row + empty_row + empty_row + empty_row + empty_row +
                  " .  . [O] X  .  .  .\n"
                  "result: 1-0 (timeout: no reply within 1 s, killed)\n");
}

TEST(RefereeRecord, ReadsAFileOfRecords) {
    TestDir dir;
    const std::string path = dir / "games.jsonl";
    const GameRecord first = record("", "1212121", "1-0", "four in a row"),
                     second = record("", "1", "0-1", "timeout", "x");
    // The empty line between the two records must be skipped, not taken for a broken record.
    write_file(path, referee::record_line(first) + "\n\n" + referee::record_line(second) + "\n");
    std::string problem;
    const auto records = referee::read_records(path, &problem);
    ASSERT_TRUE(records) << problem;
    EXPECT_EQ(*records, (std::vector<GameRecord>{first, second}));

    write_file(path, referee::record_line(first) + "\n\n{\"game\": 2\n");
    EXPECT_FALSE(referee::read_records(path, &problem));
    // Position 0 means that the message starts with this text; the parser's detail follows it.
    EXPECT_EQ(problem.find(path + " line 3: not a game record"), 0u) << problem;
    EXPECT_FALSE(referee::read_records(dir / "missing", &problem));
    EXPECT_NE(problem.find("cannot read"), std::string::npos);
}

TEST(RefereeRecord, AppendsEveryGameToTheFile) {
    TestDir dir;
    const std::string path = dir / "games.jsonl";
    // The file already holds a line, which opening it must keep.
    write_file(path, "earlier line\n");
    const GameRecord game = record("", "1", "0-1", "timeout", "x");
    {
        // `open` and `append` return an empty string on success and a message otherwise.
        referee::RecordFile file;
        ASSERT_EQ(file.open(path), "");
        EXPECT_EQ(file.append(game), "");
        // Already in the file, before it is closed.
        EXPECT_EQ(read_file(path), "earlier line\n" + referee::record_line(game) + "\n");
    }
    referee::RecordFile nowhere;
    // A missing parent directory is reported, not created.
    EXPECT_NE(nowhere.open(dir / "missing" / "games.jsonl"), "");
}

}  // namespace
