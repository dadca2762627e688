// zel-solve end to end: positions on standard input, the values it prints,
// the lines it refuses and its exit status.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>
#include <zel.h>

#include <string>
#include <vector>

#include "scratch.h"

namespace {

// Each call is a process of its own in a fresh directory. The nullptr stands where the terminal
// test passes a function that sets up standard input.
RunResult solve(const std::vector<std::string> &options, const std::string &input) {
    TestDir dir;
    std::vector<std::string> args{ZEL_SOLVE_PATH};
    args.insert(args.end(), options.begin(), options.end());
    return run_in(dir.path(), args, nullptr, input);
}

TEST(SolveTool, PrintsTheScoreOfEachPosition) {
    struct Case {
        std::vector<std::string> options;
        // With p pieces to a side and the n-th one winning, the value is p - n + 1, negative if
        // the opponent wins. On 7 x 6 the 4th of 21 gives 18. On 11 x 5 with num 2, after 1 10 11,
        // O's 2nd piece of 27 wins in columns 9 to 11, for 26; elsewhere X's 3rd of 28 wins next,
        // for -26.
        std::string input, output;
    } cases[] = {
        // 7 x 6: X completes the bottom row with its 4th piece, leaving 17
        // unplayed; so does an open three; O, to move, cannot stop one.
        {{}, "112233\n4433\n44332\n", "112233 18\n4433 18\n44332 -18\n"},
        // Every column of 3 x 3 with 2 in a row wins with the 2nd piece of 5.
        {{"--board", "3x3", "--num", "2", "--columns"}, "\n", " 4 4 4\n"},
        // A full column, and the last cell of the board, which draws.
        {{"--board=3x2", "--num=3", "--columns"}, "12312\r\n", "12312 - - 0\n"},
        {{"--board", "3x2", "--num", "3"}, "123123\n", "123123 0\n"},
        // More than 9 columns: numbers apart, written back the same way.
        {{"--board", "11x5", "--num", "2", "--columns"},
         "1  10 11\n",
         "1 10 11 -26 -26 -26 -26 -26 -26 -26 -26 26 26 26\n"},
        {{}, "", ""},
        // --weak: who wins alone, the first player, the second, nobody.
        {{"--weak"}, "4433\n44332\n", "4433 1\n44332 -1\n"},
        {{"--board", "4x4", "--weak"}, "\n", " 0\n"},
        // The same values on any number of threads.
        {{"--board", "5x4", "--threads", "4", "--columns"}, "3\n", "3 0 0 0 0 0\n"},
        {{"--board", "6x5", "--threads", "8"}, "\n", " 0\n"},  // the empty board draws
    };
    for (const Case &c : cases) {
        const RunResult result = solve(c.options, c.input);
        EXPECT_EQ(result.status, 0) << c.input << result.err;
        EXPECT_EQ(result.out, c.output) << c.input;
        EXPECT_EQ(result.err, "");
    }
}

TEST(SolveTool, NamesEveryLineThatIsNoPositionAndGoesOn) {
    // The two positions: three in the bottom row with the third piece of 6.
    const RunResult result =
        solve({"--board", "4x3", "--num", "3"}, "1122\n5\n1111\n1x\n121211\n12121\n4 3\n4433\n0\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "1122 4\n4433 4\n");
    // Line numbers count every line read, the good ones 1 and 8 included. In 121211 move 5
    // completes column 1 and fills it as well; move 6 is refused for the completed line, not for
    // the full column.
    EXPECT_EQ(result.err,
              "zel-solve: line 2: column 5 is off the board (1 to 4)\n"
              "zel-solve: line 3: move 4 (column 1) is into a full column\n"
              "zel-solve: line 4: 'x' at character 2 is not a move\n"
              "zel-solve: line 5: move 6 (column 1) comes after a line was completed\n"
              "zel-solve: line 6: the last move completes a line: the game is over\n"
              "zel-solve: line 7: ' ' at character 2 is not a move\n"
              "zel-solve: line 9: column 0 is off the board (1 to 4)\n");
}

TEST(SolveTool, TimesEachSolve) {
    const RunResult result = solve({"--board", "4x4", "--time", "--memory", "1"}, "1\n");
    EXPECT_EQ(result.status, 0) << result.err;
    unsigned long long micros = 0, nodes = 0;
    // Takes the character right after the node count: three conversions and a newline there show
    // that the line ends with the two numbers. If the line does not match, the zeros set here make
    // the checks below fail.
    char rest = 0;
    EXPECT_EQ(std::sscanf(result.out.c_str(), "1 0 %llu %llu%c", &micros, &nodes, &rest), 3) << result.out;
    EXPECT_GT(nodes, 0u);
    EXPECT_EQ(rest, '\n');
}

TEST(SolveTool, AnswersFromABookWhatItWouldSolve) {
    TestDir dir;
    const RunResult made =
        run_in(dir.path(), {ZEL_BOOK_PATH, "make", "--board", "5x4", "--depth", "4", "--out", "5x4.book"});
    ASSERT_EQ(made.status, 0) << made.printed();
    // From 0 to 6 pieces, on both sides of the book's depth of 4, so some values come from the
    // book and others from a search. In 11114 column 1 is full.
    const std::string positions = "\n3\n33\n3321\n11114\n332152\n";
    const RunResult plain = run_in(dir.path(), {ZEL_SOLVE_PATH, "--board", "5x4", "--columns"}, nullptr, positions);
    const RunResult booked =
        run_in(dir.path(), {ZEL_SOLVE_PATH, "--board", "5x4", "--columns", "--book", "5x4.book"}, nullptr, positions);
    EXPECT_EQ(booked.status, 0) << booked.err;
    EXPECT_EQ(booked.out, plain.out);
    // The positions with fewer pieces than the book's depth take no search.
    const RunResult timed = run_in(
        dir.path(), {ZEL_SOLVE_PATH, "--board", "5x4", "--columns", "--time", "--book", "5x4.book"}, nullptr, "33\n");
    // The last field is the node count. Position 33 has 2 pieces and its columns lead to positions
    // of 3, within the depth of 4, so nothing is searched.
    EXPECT_EQ(timed.out.substr(timed.out.rfind(' ')), " 0\n") << timed.out;

    // The first 60 bytes are enough to be known as a book but not to be a whole one, so cut.book
    // and text.book get different messages.
    write_file(dir / "cut.book", read_file(dir / "5x4.book").value_or("").substr(0, 60));
    write_file(dir / "text.book", "12 3\n");
    struct Case {
        std::vector<std::string> options;
        std::string message;
    } cases[] = {
        {{"--book", "5x4.book"}, "zel-solve: --book 5x4.book is a book of 5x4 num 4, not of the board solved\n"},
        {{"--board", "5x4", "--num", "3", "--book", "5x4.book"},
         "zel-solve: --book 5x4.book is a book of 5x4 num 4, not of the board solved\n"},
        {{"--board", "5x4", "--book", "cut.book"}, "zel-solve: --book cut.book is a damaged book\n"},
        {{"--board", "5x4", "--book", "text.book"}, "zel-solve: --book text.book is not a book\n"},
        {{"--board", "5x4", "--book", "none.book"}, "zel-solve: --book none.book cannot be read\n"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args{ZEL_SOLVE_PATH};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult result = run_in(dir.path(), args, nullptr, "4\n");
        // Refused before any input is answered: 4 is a good position on these boards, yet nothing
        // is printed for it.
        EXPECT_EQ(result.status, 2) << c.message;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.message);
    }
}

TEST(SolveTool, RefusesABadCommandLine) {
    struct Case {
        std::vector<std::string> options;
        std::string message;
    } cases[] = {
        {{"--board", "11x11"}, "zel-solve: --board 11x11 is too large: width x (height + 1) must be at most 128"},
        {{"--board", "7by6"}, "zel-solve: --board takes WIDTHxHEIGHT, such as 7x6, not 7by6"},
        {{"--board", "0x6"}, "zel-solve: --board 0x6: a board has at least one cell"},
        {{"--num", "0"}, "zel-solve: --num: must be at least 1, not 0"},
        {{"--memory", "0"}, "zel-solve: --memory: must be at least 1, not 0"},
        {{"--memory", "99999999999999999999"},
         "zel-solve: --memory: must be at most 1048576, not 99999999999999999999"},
        {{"--memory", "1.5"}, "zel-solve: --memory: not a whole number: 1.5"},
        {{"--memory"}, "zel-solve: --memory: its value is missing"},
        {{"--threads", "0"}, "zel-solve: --threads: must be at least 1, not 0"},
        {{"--weak", "--columns"}, "zel-solve: --weak and --columns do not go together"},
        {{"--level"}, "zel-solve: The following argument was not expected: --level"},
    };
    // 11 x (11 + 1) = 132 is above the 128 allowed. The twenty nines are more than 64 bits can
    // hold and must still be refused as too large, not wrapped to some other number.
    for (const Case &c : cases) {
        const RunResult result = solve(c.options, "4\n");
        EXPECT_EQ(result.status, 2) << c.options[0];
        EXPECT_EQ(result.out, "");
        // Searching back from position 0 asks whether the error begins with the message. More text
        // may follow, but the next check holds all of it to one line.
        EXPECT_EQ(result.err.rfind(c.message, 0), 0u) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
}

TEST(SolveTool, FailsWithTheSystemsReasonWhenItCannotReadOrWrite) {
    // Values that cannot be written are lost, and a read error is no end of
    // input: never status 0.
    const std::string no_space = "cannot write to standard output: No space left on device\n",
                      directory = "cannot read standard input: Is a directory\n";
    struct Case {
        const char *what;
        std::vector<std::string> program;
        const char *redirection;
        std::string input, message;
    } cases[] = {
        {"a full device as output", {ZEL_SOLVE_PATH}, ">/dev/full", "4433\n", "zel-solve: " + no_space},
        {"the help to a full device", {ZEL_SOLVE_PATH, "--help"}, ">/dev/full", "", "zel-solve: " + no_space},
        {"a directory as input", {ZEL_SOLVE_PATH}, "</", "", "zel-solve: " + directory},
        {"input without end",
         {ZEL_SOLVE_PATH},
         "</dev/zero",
         "",
         "zel-solve: line 1 is longer than 65536 characters, which no position is\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDir dir;
        // The sh after the script becomes $0, so "$@" is the program with its options, each kept
        // as one word. With exec the program takes the shell's place, and the status is its own.
        std::vector<std::string> args{"/bin/sh", "-c", std::string("exec \"$@\" ") + c.redirection, "sh"};
        args.insert(args.end(), c.program.begin(), c.program.end());
        const RunResult result = run_in(dir.path(), args, nullptr, c.input);
        // This holds for --help too, when its text is lost. Since /dev/zero never gives a newline,
        // only the limit on a line's length ends that run.
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.message);
    }
}

// Standard input of the next run: the terminal's other side.
int terminal_side = -1;
// Takes no arguments, so the descriptor comes through terminal_side, which openpty must have set
// first.
void input_from_terminal() { dup2(terminal_side, STDIN_FILENO); }

TEST(SolveTool, SaysWhatItExpectsAtATerminal) {
    int terminal = -1;
    ASSERT_EQ(openpty(&terminal, &terminal_side, nullptr, nullptr, nullptr), 0);
    // Ctrl-D ends the input only at the start of a line, so it follows the newline. Both are
    // written before the program starts and wait in the terminal until it reads.
    ASSERT_EQ(write(terminal, "4433\n\x04", 6), 6);  // a line, then Ctrl-D
    TestDir dir;
    const RunResult result = run_in(dir.path(), {ZEL_SOLVE_PATH}, input_from_terminal);
    // Both sides stay open until the run is over: closing the terminal earlier would hang it up
    // under the program.
    close(terminal_side);
    close(terminal);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "4433 18\n");
    EXPECT_EQ(result.err.find("zel-solve: positions one a line, each the moves from the empty board"), 0u)
        << result.err;
    // Not where the input is a file or a pipe.
    EXPECT_EQ(solve({}, "4433\n").err, "");
}

TEST(SolveTool, GivesItsVersion) {
    const RunResult result = solve({"--version"}, "");
    EXPECT_EQ(result.status, 0);
    // The numbers come from the zel.h this test is built with, so a tool built with another
    // version of the header fails here.
    EXPECT_EQ(result.out, "zel-solve " + std::to_string(ZEL_VERSION_MAJOR) + "." + std::to_string(ZEL_VERSION_MINOR) +
                              "." + std::to_string(ZEL_VERSION_PATCH) + "\n");
}

}  // namespace
