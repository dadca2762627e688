// The saved game survives: a run killed while it stores mirtal.dat loses
// nothing, a turn whose board never reached the referee can be run again,
// and files that are not regular files are refused at once.
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>

#include "game_dir.h"

namespace {

// The midgame that the tests play on: the program is side 1 and its fourth
// move is due.
const std::vector<int> ANSWERS = {2, 4, 3};

// The byte count at which files stop growing in the program's process; it
// is set before the fork, so the child reads its own copy.
rlim_t file_size_limit;

// The limit with SIGXFSZ at its default: a write past it ends the process.
void die_past_the_file_size_limit() {
    signal(SIGXFSZ, SIG_DFL);
    const rlimit limit{file_size_limit, file_size_limit};
    setrlimit(RLIMIT_FSIZE, &limit);
}

TEST(KilledWhileStoring, LosesNothingAndTheNextRunPlaysOn) {
    GameDir game;
    play_up_to(game, ANSWERS);

    // A whole run shows the size and layout of the file the store writes.
    GameDir whole;
    whole.copy_of(game);
    ASSERT_EQ(whole.run().status, 0);
    const long long size = static_cast<long long>(fs::file_size(whole.aux_path()));
    const long long entries = (size - 2926) / 608;  // 7 x 6 entries of 608 bytes; line map and side 2,926
    ASSERT_EQ(2926 + 608 * entries, size);
    ASSERT_GE(entries, 2);
    const long long line_map = 24 + 608 * entries;

    const Board before = game.board();
    const std::string saved_before = game.aux();
    const struct {
        const char *what;
        long long bytes;
    } cases[] = {
        {"at 0 bytes", 0},
        {"inside the header", 10},
        {"inside the game position", 24 + 300},
        {"inside a stack entry of the search", 24 + 608 + 50},
        {"inside the line map", line_map + 1000},
        {"inside the side", size - 2},
        {"one byte short of the whole file", size - 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        GameDir dir;
        dir.copy_of(game);
        file_size_limit = static_cast<rlim_t>(c.bytes);
        const RunResult killed = dir.run(die_past_the_file_size_limit);
        EXPECT_EQ(killed.status, 128 + SIGXFSZ);
        EXPECT_EQ(killed.printed(), "");
        EXPECT_EQ(dir.board(), before);
        EXPECT_EQ(dir.aux(), saved_before);

        const RunResult next = dir.run();
        EXPECT_EQ(next.status, 0);
        const Board after = dir.board();
        EXPECT_EQ(one_piece_added(before, after, 1), "");
        const std::optional<SavedGame> saved = saved_game(dir.aux_path());
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->board, after);
        EXPECT_EQ(saved->side, 1);
        // The temporary file of the killed run is gone with the next store.
        EXPECT_EQ(listing(dir.path()).size(), 2u);
    }
}

TEST(RetriedTurn, WritesTheSameMoveAgain) {
    // board.dat is opened twice to be read, then a third time to be written.
    const struct {
        const char *what;
        std::function<CallStop(const GameDir &)> stop;
        int status;
    } cases[] = {
        {"the board write failed",
         [](const GameDir &dir) { return fail_call(Call::open, dir.board_path(), "board.dat", 3); }, 255},
        {"killed between the save and the board write",
         [](const GameDir &) { return kill_at(Call::open, "board.dat", 3); }, 128 + SIGKILL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        GameDir dir;
        play_up_to(dir, ANSWERS);
        const Board before = dir.board();

        bool reached = false;
        const RunResult failed = dir.run_stopped(c.stop(dir), &reached);
        ASSERT_TRUE(reached);
        EXPECT_EQ(failed.status, c.status);
        EXPECT_EQ(failed.printed(), "");
        EXPECT_EQ(dir.board(), before);
        const std::string stored = dir.aux();
        const std::optional<SavedGame> saved = saved_game(dir.aux_path());
        ASSERT_TRUE(saved) << "the game after the move is stored before the board is written";
        ASSERT_EQ(one_piece_added(before, saved->board, 1), "");

        const RunResult retried = dir.run();
        EXPECT_EQ(retried.status, 0);
        EXPECT_EQ(retried.printed(), "");
        EXPECT_EQ(dir.board(), saved->board);
        EXPECT_EQ(dir.aux(), stored) << "nothing new is stored";
        EXPECT_EQ(listing(dir.path()).size(), 2u);

        // The game goes on from there.
        const Board answered = dropped(saved->board, 0, 2);
        dir.set_board(answered);
        EXPECT_EQ(dir.run().status, 0);
        EXPECT_EQ(one_piece_added(answered, dir.board(), 1), "");
    }
}

// A unix socket bound at `path`; the socket file stays when it is closed.
void make_socket(const fs::path &path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    close(fd);
}

// A program blocked for a second is ended by SIGALRM.
void end_after_a_second() { alarm(1); }

TEST(SpecialFiles, AreRefusedAtOnce) {
    enum Start { EMPTY, MIDGAME };
    const struct {
        const char *what;
        Start board;
        const char *name;
        std::function<void(const fs::path &)> make;
    } cases[] = {
        {"board.dat a FIFO", MIDGAME, "board.dat", [](const fs::path &p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
        {"mirtal.dat a FIFO", MIDGAME, "mirtal.dat", [](const fs::path &p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
        {"mirtal.dat a FIFO at the start of a game", EMPTY, "mirtal.dat",
         [](const fs::path &p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
        {"mirtal.dat a socket", MIDGAME, "mirtal.dat", make_socket},
        {"board.dat a link to a device", MIDGAME, "board.dat",
         [](const fs::path &p) { fs::create_symlink("/dev/zero", p); }},
        {"mirtal.dat a link to a device at the start of a game", EMPTY, "mirtal.dat",
         [](const fs::path &p) { fs::create_symlink("/dev/null", p); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        GameDir dir;
        if (c.board == MIDGAME)
            play_up_to(dir, ANSWERS);
        else
            dir.set_board(EMPTY_BOARD);
        fs::remove(dir.path() / c.name);
        c.make(dir.path() / c.name);
        const auto before = listing(dir.path());
        const RunResult run = dir.run(end_after_a_second);
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.printed(), "");
        EXPECT_EQ(listing(dir.path()), before);
    }
}

}  // namespace
