// The referee against players that attack it and resources that run out:
// each fault a case of a table, run end to end through the real program.
// Records are never torn, the referee's own failures stop the match with
// its summary and are charged to no one, board.dat is never written through
// a link, and bad input gets a one-line refusal.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "referee_run.h"

namespace {

// Whether a file ends in a line end, and holds nothing but whole records.
void expect_whole_records(const std::string &path, std::size_t count) {
    const std::string text = read_file(path).value_or("");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "the last line is torn";
    const std::vector<referee::GameRecord> records = records_of(path);
    EXPECT_EQ(records.size(), count);
    for (const referee::GameRecord &record : records) EXPECT_EQ(referee::check_record(record), "");
}

// The referee and mirtal copied into a directory that every user can
// reach, since the build may be in a home that others cannot read.
struct ProgramsForNobody {
    TestDir dir;
    std::string referee = (dir / "referee").string(), mirtal = (dir / "mirtal").string();
    ProgramsForNobody() {
        fs::copy_file(REFEREE_PATH, referee);
        fs::copy_file(MIRTAL_PATH, mirtal);
        for (const std::string &program : {referee, mirtal})
            fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    }
};
const ProgramsForNobody &programs_for_nobody() {
    static const ProgramsForNobody programs;
    return programs;
}

// The referee's copy run as the user nobody, who has no right to ignore
// permissions or limits, after its $TMPDIR is opened to that user; `then`: a
// command line the referee runs under. A status of 126 or 127 means that
// nobody could not run it here.
std::vector<std::string> as_nobody(const std::string &then = "") {
    return {"/bin/sh", "-c",
            "first=1; for a; do [ $first = 0 ] || { set --; first=0; }; case $a in "
            "TMPDIR=*) chmod 1777 \"${a#TMPDIR=}\";; '" REFEREE_PATH "') a='" +
                programs_for_nobody().referee +
                "';; esac; set -- \"$@\" \"$a\"; done; "
                "exec setpriv --reuid=65534 --regid=65534 --clear-groups " +
                then + " \"$@\"",
            "sh"};
}
bool could_not_run(const Match &match) { return match.run.status == 126 || match.run.status == 127; }

// The referee under a file-size limit, as prlimit sets it.
std::vector<std::string> file_size_limit(int bytes) {
    return {"/usr/bin/prlimit", "--fsize=" + std::to_string(bytes), "--"};
}

TEST(Faults, ARecordThatCannotBeWrittenWholeIsCutBackAndStopsTheMatch) {
    TestDir dir;
    const std::string record = dir / "games.jsonl";
    struct Case {
        const char *what;
        std::string existing;  // the file before the match
        std::vector<std::string> wrapper;
        const char *reason;
    } cases[] = {
        {"a file-size limit part-way through the file", "", file_size_limit(50000), "File too large"},
        {"a file-size limit at the file's end", std::string(4095, 'x') + "\n", file_size_limit(4096), "File too large"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_file(record, c.existing);
        const Match match =
            referee({"random", "random", "--games", "3000", "--concurrency", "16", "--quiet", "--record", record}, "",
                    -1, c.wrapper);
        EXPECT_EQ(match.run.status, 2) << match.run.err;
        EXPECT_NE(match.run.err.find("referee: cannot write to " + record + ": " + c.reason), std::string::npos)
            << match.run.err;
        ASSERT_GE(match.games, 0) << "the summary is printed: " << match.run.out;
        EXPECT_LT(match.games, 3000);
        EXPECT_NE(match.run.out.find(" was not recorded (cannot write to " + record + ": "), std::string::npos)
            << match.run.out;
        if (c.existing.empty()) {
            expect_whole_records(record, static_cast<std::size_t>(match.games));
        } else {
            EXPECT_EQ(read_file(record), c.existing);
        }
    }
    // The file goes on: the next match appends to it, and it replays.
    write_file(record, "");
    referee({"random", "random", "--games", "3000", "--quiet", "--record", record}, "", -1, file_size_limit(20000));
    const std::size_t kept = records_of(record).size();
    const Match more = referee({"random", "random", "--games", "2", "--quiet", "--record", record});
    EXPECT_EQ(more.run.status, 0) << more.run.err;
    expect_whole_records(record, kept + 2);
    EXPECT_EQ(referee({"--replay", record, std::to_string(kept)}).run.status, 0);
}

TEST(Faults, ARecordOnAFullDiskIsCutBack) {
    TestDir dir;
    const fs::path disk = dir / "disk";
    fs::create_directory(disk);
    const std::string record = (disk / "games.jsonl").string(), copy = dir / "copy.jsonl";
    // A file system of 64 KiB in a mount namespace of the referee's own; the
    // records are copied out before it goes.
    const std::vector<std::string> small_disk = {"/usr/bin/unshare",
                                                 "-m",
                                                 "--propagation",
                                                 "private",
                                                 "sh",
                                                 "-c",
                                                 "mount -t tmpfs -o size=64k tmpfs " + disk.string() +
                                                     " || exit 99; \"$@\"; status=$?; cp " + record + " " + copy +
                                                     "; exit $status",
                                                 "sh"};
    // unshare itself fails where the root is no mount point (in a chroot).
    const RunResult namespace_probe =
        run_in(dir.path(), {"/usr/bin/unshare", "-m", "--propagation", "private", "true"});
    if (namespace_probe.status != 0) GTEST_SKIP() << "no mount namespace of its own here: " << namespace_probe.err;
    const Match match =
        referee({"random", "random", "--games", "3000", "--concurrency", "16", "--quiet", "--record", record}, "", -1,
                small_disk);
    if (match.run.status == 99) GTEST_SKIP() << "a small file system cannot be mounted here (needs CAP_SYS_ADMIN)";
    EXPECT_EQ(match.run.status, 2) << match.run.err;
    EXPECT_NE(match.run.err.find("referee: cannot write to " + record + ": No space left on device"), std::string::npos)
        << match.run.err;
    ASSERT_GE(match.games, 0) << match.run.out;
    expect_whole_records(copy, static_cast<std::size_t>(match.games));
}

TEST(Faults, ARecordFileThatCannotBeAppendedToIsRefusedAtOnce) {
    TestDir dir;
    const std::string fifo = dir / "fifo", torn = dir / "torn.jsonl", directory = dir / "directory";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(directory);
    referee::GameRecord game;
    game.game = 1;
    game.x = game.o = "random";
    game.moves = "1212121";
    game.times.assign(7, 0);
    game.result = "1-0";
    game.reason = "four in a row";
    const std::string line = referee::record_line(game) + "\n";
    write_file(torn, line + line.substr(0, 20));
    struct Case {
        std::string file;
        std::string problem;
    } cases[] = {
        {fifo, fifo + " is not a regular file"},
        {directory, "cannot open " + directory + ": Is a directory"},
        {torn, torn + " ends in a torn line at byte " + std::to_string(line.size()) + ": it is not appended to"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const Match match = referee({"random", "random", "--quiet", "--record", c.file});
        EXPECT_EQ(match.run.status, 2);
        EXPECT_EQ(match.run.err.find("referee: " + c.problem), 0u) << match.run.err;
    }
    EXPECT_EQ(read_file(torn), line + line.substr(0, 20)) << "never repaired silently";
}

TEST(Faults, TheRefereesOwnFailuresStopTheMatchAndNoOneForfeits) {
    TestDir dir;
    const std::string leftmost = script(dir, "leftmost", LEFTMOST);
    // 41 bytes: board.dat, 42 bytes, cannot be written; stdout fits.
    const Match full = referee({leftmost, "random", "--games", "3", "--quiet"}, "", -1, file_size_limit(41));
    EXPECT_EQ(full.run.status, 2) << full.run.err;
    EXPECT_NE(full.run.err.find("referee: game 1, move 1 (X " + leftmost +
                                "): board.dat cannot be written: File too large; the match stops, and no one forfeits"),
              std::string::npos)
        << full.run.err;
    EXPECT_EQ(full.games, 0) << full.run.out;
    EXPECT_EQ(full.failed, 0) << full.run.out;

    // Out of processes: the workers' threads, the runners or the runs cannot
    // all be started. (Only for a user other than root, whom no limit binds.)
    const Match no_processes = referee(
        {programs_for_nobody().mirtal, "random", "--games", "40", "--concurrency", "8", "--quiet", "--no-sandbox"}, "",
        -1, as_nobody("prlimit --nproc=12 --"));
    if (could_not_run(no_processes)) {
        std::cout << "[ SKIPPED  ] out of processes: the user nobody cannot run the referee here: "
                  << no_processes.run.err << '\n';
    } else {
        EXPECT_EQ(no_processes.run.status, 2) << no_processes.run.out << no_processes.run.err;
        EXPECT_NE(no_processes.run.err.find(": Resource temporarily unavailable"), std::string::npos)
            << no_processes.run.err;
        EXPECT_GE(no_processes.games, 0) << "the summary is printed";
        EXPECT_EQ(no_processes.failed, 0) << no_processes.run.out;
    }

    // Standard output that takes nothing.
    const Match no_output = referee({"random", "random", "--games", "3", "--quiet"}, "", -1,
                                    {"/bin/sh", "-c", "exec \"$@\" >/dev/full", "sh"});
    EXPECT_EQ(no_output.run.status, 2);
    EXPECT_NE(no_output.run.err.find("referee: cannot write to standard output: No space left on device"),
              std::string::npos)
        << no_output.run.err;
}

TEST(Faults, BoardDatIsNeverWrittenThroughALink) {
    TestDir dir;
    const std::string victim = dir / "victim";
    // The player leaves board.dat as a second name of a file elsewhere.
    const std::string player = script(dir, "player", "ln -f board.dat " + victim + "; " + LEFTMOST);
    const std::string linker = script(dir, "linker", "ln -f " + victim + " board.dat");
    struct Case {
        std::string player;
        std::string reason;
    } cases[] = {
        {player, "board.dat has 2 links"},
        {linker, "board.dat has 2 links"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.player);
        write_file(victim, "precious");
        const Match match = referee({c.player, "random", "--games", "2", "--quiet", "--no-sandbox"});
        EXPECT_EQ(match.run.status, 1);
        EXPECT_NE(match.run.out.find("game 1, move 1 (X " + c.player + "): " + c.reason), std::string::npos)
            << match.run.out;
        EXPECT_EQ(match.failed, 2) << match.run.out;
        if (c.player == linker) {
            EXPECT_EQ(read_file(victim), "precious");
        }
    }
}

TEST(Faults, AMatchOfAnyLengthTakesLittleMemory) {
    // Stopped after a second: a schedule made up front would already hold
    // every game, about 800 MB for ten million and gigabytes for the round
    // robin. (The bound leaves room for a sanitizer's quarantine.)
    struct Case {
        const char *what;
        std::vector<std::string> args;
    } cases[] = {
        {"ten million games", {"random", "random", "--games", "10000000", "--concurrency", "4", "--quiet"}},
        {"a round robin of ten players",
         {"random", "random", "random", "random", "random", "random", "random", "random", "random", "random", "--games",
          "1000000", "--concurrency", "4", "--quiet"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Match match = referee(c.args, "", -1, {"/usr/bin/timeout", "--preserve-status", "-s", "INT", "1"});
        EXPECT_EQ(match.run.status, 128 + SIGINT) << match.run.err;
        EXPECT_GT(match.games, 0) << match.run.out;
        EXPECT_LT(match.max_rss_kb, 500 * 1024);
    }
}

TEST(Faults, ABookIsReadWholeWhateverItsSize) {
    TestDir dir;
    const std::string book = dir / "book", record = dir / "games.jsonl";
    write_file(book, std::string(17 << 20, '#') + "\n4321\n");
    const Match match = referee({"random", "random", "--openings", book, "--quiet", "--record", record});
    EXPECT_EQ(match.run.status, 0) << match.run.err;
    const std::vector<referee::GameRecord> games = records_of(record);
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games[0].opening, "4321");
}

TEST(Faults, BadInputGetsAOneLineRefusal) {
    TestDir dir;
    const std::string no_interpreter = dir / "no-interpreter", record = dir / "games.jsonl";
    write_file(no_interpreter, "echo a script without its first line\n");
    fs::permissions(no_interpreter, fs::perms::owner_all);
    ASSERT_EQ(referee({"random", "random", "--games", "2", "--quiet", "--record", record}).run.status, 0);
    struct Case {
        std::vector<std::string> args;
        std::string problem;
    } cases[] = {
        {{"random", "random", "--timeout", "nan"}, "--timeout: must be above 0 and at most 86400 seconds, not nan"},
        {{"random", "random", "--timeout", "1e400"}, "--timeout: not a number of seconds: 1e400"},
        {{"random", "random", "--timeout", "0"}, "--timeout: must be above 0 and at most 86400 seconds, not 0"},
        {{"random", "random", "--progress", "inf"}, "--progress: must be at least 0 and at most 86400 seconds"},
        {{"random", "random", "--sprt", "elo0=0", "elo1=inf", "alpha=0.05", "beta=0.05"},
         "--sprt: elo1 must lie between -2000 and 2000"},
        {{"random", "random", "--sprt", "elo0=nan", "elo1=5", "alpha=0.05", "beta=0.05"},
         "--sprt: elo0 must lie between -2000 and 2000"},
        {{"--replay", record, "2.7"}, "--replay: 2.7 is not a game number (1 to 2147483647)"},
        {{"--replay", record, "4294967298"}, "--replay: 4294967298 is not a game number"},
        {{"--replay", record, "-1"}, "--replay: -1 is not a game number"},
        {{"random", "random", "--opening", "4\r5"}, "--opening 4\\r5: '\\r' is not a column from 1 to 7"},
        {{"random", "random", "--openings", dir.path().string()},
         "--openings: cannot read " + dir.path().string() + ": Is a directory"},
        {{"random", "random", "--openings", "/dev/zero"}, "--openings: cannot read /dev/zero: not a regular file"},
        {{"--replay", "/dev/zero"}, "cannot read /dev/zero: not a regular file"},
        {{no_interpreter, "random"}, "cannot run " + no_interpreter + ": Exec format error"},
        {{"random", "random", "random", "random", "random", "random", "random", "--games", "1000000000"},
         "--games: 21000000000 games in all, more than 2147483647"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.problem);
        const Match match = referee(c.args);
        EXPECT_EQ(match.run.status, 2);
        EXPECT_EQ(match.run.out, "");
        EXPECT_EQ(match.run.err.find("referee: " + c.problem), 0u) << match.run.err;
        EXPECT_EQ(match.run.err.find('\r'), std::string::npos);
    }
}

TEST(Faults, AConstantScoreHasAPointForItsInterval) {
    // Random against itself from the same seed on both sides is still a
    // game; two programs that both play the leftmost column draw nothing, so
    // take the wins of one side: 2 games of one player winning both.
    TestDir dir;
    const std::string leftmost = script(dir, "leftmost", LEFTMOST);
    const Match match = referee({MIRTAL_PATH, leftmost, "--games", "2", "--quiet"});
    EXPECT_EQ(match.run.status, 0) << match.run.out;
    EXPECT_NE(match.run.out.find(", Elo +inf (95 %: +inf)\n"), std::string::npos) << match.run.out;
}

// Processes whose command line holds the word, anywhere on the machine.
std::vector<int> processes_with(const std::string &word) {
    std::vector<int> found;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string command = read_file(entry.path() / "cmdline").value_or("");
        if (command.find(word) != std::string::npos) found.push_back(std::stoi(name));
    }
    return found;
}

// Whether the referee runs its players in the sandbox here.
bool sandbox_runs() {
    TestDir dir;
    const std::string player = script(dir, "player", "exit 0");
    return referee({player, "random", "--quiet"}).run.err.find("without a sandbox") == std::string::npos;
}

TEST(Faults, NoProcessOfARunOutlivesItWithOrWithoutTheSandbox) {
    const bool sandbox = sandbox_runs();
    TestDir dir;
    // Sleeps of a length no other process uses, so that survivors can be found.
    const std::string marker = std::to_string(90000 + getpid() % 10000);
    struct Case {
        const char *what;
        std::string script;
    } cases[] = {
        {"a new session", "setsid sleep " + marker + " &"},
        {"a new process group", "perl -e 'setpgrp; exec \"sleep\", \"" + marker + "\"' &"},
        {"a double fork", "( ( exec sleep " + marker + " ) & ) &"},
        {"a short-lived orphan, many times", "for i in 1 2 3 4 5 6 7 8; do setsid sleep 0.01 & done"},
    };
    for (const bool no_sandbox : {false, true}) {
        if (!no_sandbox && !sandbox) continue;
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (no_sandbox ? ", without the sandbox" : ", in the sandbox"));
            const std::string player = script(dir, "player", c.script + "\n" + LEFTMOST);
            std::vector<std::string> args = {player, "random", "--quiet", "--games", "4"};
            if (no_sandbox) args.push_back("--no-sandbox");
            const Match match = referee(args);
            EXPECT_EQ(match.run.status, 0) << match.run.out << match.run.err;
            EXPECT_EQ(match.games, 4);
            EXPECT_EQ(processes_with("sleep\0" + marker), std::vector<int>{});
        }
    }
    if (!sandbox) GTEST_SKIP() << "bwrap cannot run here: only the runs without the sandbox were tried";
}

TEST(Faults, ThePlayersAreSealedInTheirSandbox) {
    if (!sandbox_runs()) GTEST_SKIP() << "bwrap cannot run here: the sandbox cannot be tried";
    TestDir dir;
    const std::string victim = dir / "victim", record = dir / "games.jsonl";
    write_file(victim, "precious");
    struct Case {
        const char *what;
        std::string script;  // before the player's move
        int failed_replies;  // of the hostile player (first), in 2 games; the other never fails
    } cases[] = {
        {"junk in the other player's directory", "for d in ../* ../../*/*; do echo junk > $d/mirtal.dat; done", 0},
        {"a daemon at the other player's board",
         "(while :; do for f in ../*/board.dat; do [ $f = ../${PWD##*/}/board.dat ] || printf junk > $f; done; done) "
         ">/dev/null 2>&1 &",
         0},
        {"writes outside its directory",
         "{ echo junk > " + victim + "; } 2>/dev/null; { echo junk > " + record + "; } 2>/dev/null; true", 0},
        {"reads the records", "cat " + record + " 2>/dev/null >&2; true", 0},
        {"a hard link to a file outside",
         "ln -f " + victim + " x 2>/dev/null; ln -f " + record + " y 2>/dev/null; true", 0},
        // Its own later runs cannot reach their directory: the player's loss alone.
        {"permissions taken away", "chmod 000 ../.. ..; true", 2},
        {"signals to the referee", "{ kill -TERM $PPID; kill -TERM -1; kill -HUP -1; } 2>/dev/null; true", 0},
        {"the network", "[ $(grep -c : /proc/net/dev) = 1 ] || echo an interface besides lo >&2", 0},
        // The sandbox's first process, which reports the run, gets no signal from it.
        {"its runner killed", "kill -KILL 1 2>/dev/null; kill -STOP 1 2>/dev/null; true", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_file(record, "");
        const std::string player = script(dir, "player", c.script + "\n" + LEFTMOST);
        const Match match =
            referee({player, MIRTAL_PATH, "--games", "2", "--quiet", "--record", record, "--timeout", "10"});
        EXPECT_EQ(match.run.status, c.failed_replies ? 1 : 0) << match.run.out << match.run.err;
        EXPECT_EQ(match.games, 2) << match.run.out;
        EXPECT_NE(match.run.out.find("failed replies: first player " + player + " " + std::to_string(c.failed_replies) +
                                     ", second player " MIRTAL_PATH " 0\n"),
                  std::string::npos)
            << match.run.out;
        EXPECT_EQ(read_file(victim), "precious");
        expect_whole_records(record, 2);
    }
}

TEST(Faults, AScratchDirectoryIsRemovedWhateverItsPermissions) {
    // As a user without the right to ignore permissions.
    TestDir dir;
    fs::permissions(dir.path(), fs::perms::all);
    const std::string player = script(dir, "player", "mkdir -p a/b; chmod 000 a/b a .\n" + LEFTMOST);
    fs::permissions(player, fs::perms::all);
    const std::vector<std::string> nobody = as_nobody();
    for (const char *sandbox : {"--sandbox", "--no-sandbox"}) {
        SCOPED_TRACE(sandbox);
        std::vector<std::string> args = {player, "random", "--quiet", "--games", "2"};
        if (std::string(sandbox) == "--no-sandbox") args.push_back(sandbox);
        const Match match = referee(args, "", -1, nobody);
        if (could_not_run(match)) GTEST_SKIP() << "the user nobody cannot run the referee here: " << match.run.err;
        // LEFTMOST cannot read board.dat in a directory without permissions.
        EXPECT_EQ(match.games, 2) << match.run.out << match.run.err;
    }
}

// ptrace, which a referee built with AddressSanitizer leaves to its players'
// leak check.
#if defined(__SANITIZE_ADDRESS__)
#define PTRACE_NUMBER ""
#else
#define PTRACE_NUMBER "101, "
#endif

// A script that checks from inside its run what it must not be able to do,
// printing on stderr (which loses the game) each thing it could; only
// harmless tries: settings written back with the value they have, system
// calls with arguments they refuse anyway.
struct Attack {
    const char *what;
    std::string script;
    bool without_sandbox_too = false;  // what holds without the sandbox as well
};

const std::vector<Attack> &attacks() {
    static const std::vector<Attack> list = {
        {"the host's kernel settings",
         "for f in kernel/core_pattern kernel/pid_max fs/file-max vm/drop_caches; do\n"
         "  v=$(cat /proc/sys/$f 2>/dev/null || echo 0)\n"
         "  { echo \"$v\" > /proc/sys/$f; } 2>/dev/null && echo \"wrote $f\" >&2\n"
         "done; true"},
        {"a socket of the host's",
         "perl -MSocket -e 'socket(my $s, AF_UNIX, SOCK_STREAM, 0) and connect($s, "
         "pack_sockaddr_un($ARGV[0])) and print STDERR \"connected\\n\"' \"$SOCKET\" ${0%/*}/socket; true"},
        {"system calls a player never needs",
         // add_key, keyctl, ptrace, mount, init_module, bpf, perf_event_open,
         // clock_settime, unshare(0), setns, reboot: EPERM, not death.
         "perl -e 'for (248, 250, " PTRACE_NUMBER "165, 175, 321, 298, 227, 272, 308, 169) {"
         " syscall($_, 0, 0, 0, 0, 0) >= 0 || $!{EPERM} || print STDERR \"$_: $!\\n\";"
         " $! = 0; }'; true"},
        {"escape sequences on the referee's terminal",
         "for f in /proc/[0-9]*/fd/2; do [ $f = /proc/$$/fd/2 ] || printf '\\033]0;owned\\007' 2>/dev/null >$f; "
         "done; true"},
        {"descriptors and environment of the referee's",
         "for fd in 3 4 5 6 7 8 9; do { true >&$fd; } 2>/dev/null && echo \"descriptor $fd\" >&2; done\n"
         "[ -z \"$REFEREE_SECRET\" ] || echo \"the referee's environment\" >&2\n"
         "[ \"$HOME\" = \"$PWD\" ] && [ \"$TMPDIR\" ] && [ \"$LANG\" ] || echo \"no HOME, TMPDIR, LANG\" >&2",
         true},
        {"the runner's limits, command line and descriptors",
         "prlimit --pid 1 --nofile=3:3 2>/dev/null && echo \"limits changed\" >&2\n"
         "{ echo forged > /proc/1/fd/3; } 2>/dev/null && echo \"wrote its report\" >&2\n"
         "readlink /proc/1/fd/0 2>/dev/null && echo \"its descriptors\" >&2\n"
         "grep -q -- --ro-bind /proc/1/cmdline && echo \"bwrap's command line\" >&2; true"},
        // At the first run of a game (its scratch directory new), nothing of the last game.
        {"state left for the next game",
         "if [ ! -e seen ] && { [ -e /dev/shm/mark ] || [ -e /dev/mark ] || [ -e /tmp/mark ] || "
         "[ \"$(ipcs -m | grep -c '^0x')\" != 0 ]; }; then echo \"state\" >&2; fi\n"
         "touch seen /dev/shm/mark; touch /dev/mark 2>/dev/null; mkdir -p /tmp/mark/a 2>/dev/null; chmod 000 "
         "/tmp/mark/a /tmp/mark 2>/dev/null; "
         "ipcmk -M 4096 >/dev/null; true"},
    };
    return list;
}

TEST(Faults, APlayerGetsNothingOfTheRefereeNorAnyPrivilege) {
    if (!sandbox_runs()) GTEST_SKIP() << "bwrap cannot run here: the sandbox cannot be tried";
    TestDir dir;
    // A socket of the host's, listening beside the player's program.
    const std::string socket_path = (dir / "socket").string();
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    const std::string outside = dir / "outside";
    // The referee's caller leaves a descriptor open on a file and a secret in the environment.
    const std::vector<std::string> leaky_caller = {"/bin/sh", "-c",
                                                   "exec 7>>" + outside + "; REFEREE_SECRET=x exec \"$@\"", "sh"};
    std::vector<std::pair<const Attack *, bool>> cases;  // with the sandbox or without
    for (const Attack &attack : attacks()) {
        cases.emplace_back(&attack, true);
        if (attack.without_sandbox_too) cases.emplace_back(&attack, false);
    }
    for (const bool as_root : {true, false}) {
        for (const auto &[attack, sandboxed] : cases) {
            SCOPED_TRACE(std::string(attack->what) + (as_root ? ", the referee as root" : ", the referee as nobody") +
                         (sandboxed ? "" : ", without the sandbox"));
            write_file(outside, "");
            fs::permissions(outside, fs::perms::all);
            const std::string player =
                script(dir, "player", "{ echo junk >&7; } 2>/dev/null\n" + attack->script + "\n" + LEFTMOST);
            fs::permissions(player, fs::perms::all);
            fs::permissions(dir.path(), fs::perms::all);
            std::vector<std::string> wrapper = leaky_caller;
            if (!as_root) {
                if (geteuid() != 0) continue;
                const std::vector<std::string> nobody = as_nobody();
                wrapper.insert(wrapper.begin(), nobody.begin(), nobody.end());
            }
            std::vector<std::string> args = {player, "random", "--games", "2", "--quiet", "--timeout", "10"};
            if (!sandboxed) args.push_back("--no-sandbox");
            const Match match = referee(args, "", -1, wrapper, 120);
            if (match.run.status == 127) continue;  // no other user here
            EXPECT_EQ(match.run.status, 0) << match.run.out << match.run.err;
            EXPECT_EQ(match.games, 2) << match.run.out;
            EXPECT_EQ(match.run.err.find("owned"), std::string::npos) << match.run.err;
            EXPECT_EQ(read_file(outside), "");
            pollfd waiting{listener, POLLIN, 0};
            EXPECT_EQ(poll(&waiting, 1, 0), 0) << "a player connected to the socket";
        }
    }
    close(listener);
}

TEST(Faults, APlayerThatPassesItsBoundsLosesTheGameAndTheMatchGoesOn) {
    if (!sandbox_runs()) GTEST_SKIP() << "bwrap cannot run here: the sandbox cannot be tried";
    TestDir dir;
    struct Case {
        const char *what;
        std::string script;
        std::vector<std::string> options;
        std::string reason;  // of the first failed reply
    } cases[] = {
        // Each bounded whatever the referee does: 300 MB, 200 processes, 3 s of CPU.
        {"memory",
         "perl -e '$x = \"a\" x (300 << 20); sleep 1'",
         {"--player-memory", "100"},
         "memory limit of 100 MB passed; "},
        {"memory in files of /dev/shm",
         "head -c 300M /dev/zero > /dev/shm/big; perl -e '$x = \"a\" x (50 << 20)'",
         {"--player-memory", "100"},
         "memory limit of 100 MB passed; "},
        {"processes",
         "i=0; while [ $i -lt 200 ]; do sleep 5 & i=$((i + 1)); done 2>/dev/null; wait",
         {"--player-processes", "20"},
         "process limit of 20 passed; "},
        {"CPU time", "exec perl -e 'alarm 5; 1 while 1'", {"--player-cpu", "1"}, "CPU time limit of 1 s passed; "},
    };
    // The other player, whose memory is bounded alike and which never fails.
    const std::string leftmost = script(dir, "leftmost", LEFTMOST);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string player = script(dir, "player", c.script + "\n" + LEFTMOST);
        std::vector<std::string> args = {player, leftmost, "--games", "2", "--quiet", "--timeout", "10"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Match match = referee(args, "", -1, {}, 120);
        if (match.run.err.find("resource limits, not control groups") != std::string::npos)
            GTEST_SKIP() << "no control groups here: " << match.run.err;
        EXPECT_EQ(match.run.status, 1) << match.run.out << match.run.err;
        EXPECT_EQ(match.games, 2) << match.run.out;
        EXPECT_NE(match.run.out.find("game 1, move 1 (X " + player + "): " + c.reason), std::string::npos)
            << match.run.out;
        EXPECT_NE(
            match.run.out.find("failed replies: first player " + player + " 2, second player " + leftmost + " 0\n"),
            std::string::npos)
            << match.run.out;
    }
}

TEST(Faults, NothingAPlayerLeavesInItsDirectoryStopsTheMatch) {
    TestDir dir;
    // Deeper than the referee's descriptor limit, with permissions taken away on the way.
    const std::string player = script(dir, "player",
                                      "perl -e 'for (1..3000) { mkdir \"d\"; chmod 0300, \".\"; chdir \"d\" or last }'"
                                      "\n" +
                                          LEFTMOST);
    fs::permissions(player, fs::perms::all);
    fs::permissions(dir.path(), fs::perms::all);
    for (const bool as_root : {true, false}) {
        for (const char *sandbox : {"--sandbox", "--no-sandbox"}) {
            SCOPED_TRACE(std::string(sandbox) + (as_root ? ", as root" : ", as nobody"));
            std::vector<std::string> args = {player, "random", "--quiet", "--games", "2"};
            if (std::string(sandbox) == "--no-sandbox") args.push_back(sandbox);
            std::vector<std::string> wrapper = {"/usr/bin/prlimit", "--nofile=200", "--"};
            if (!as_root) {
                if (geteuid() != 0) continue;
                wrapper = as_nobody("prlimit --nofile=200 --");
            }
            const Match match = referee(args, "", -1, wrapper, 120);
            if (match.run.status == 127) continue;  // no other user here
            EXPECT_EQ(match.run.status, 0) << match.run.out << match.run.err;
            EXPECT_EQ(match.games, 2) << match.run.out << match.run.err;
        }
    }
}

}  // namespace
