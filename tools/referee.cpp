// referee: plays games of four in a row between two players, the way a
// tournament referee runs a program that plays one move per run.
//
//   referee [--games N] [--seed S] [--opening COLUMNS] [--timeout SECONDS] [--quiet] PLAYER PLAYER
//
// A player is `random`, `human`, or the path of such a program. Each program
// runs in its own scratch directory, where it keeps its files from run to
// run. Before each run the referee writes the true position into board.dat
// there; afterwards it checks the reply: exit status 0, nothing printed, and
// exactly one new piece of the mover's code on the lowest free cell of a
// column. A reply that fails the check loses the game. The exit status is 1
// when any reply failed, 2 on a usage error.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The board in the layout of board.dat: offset 7 * r + c is file row r
// (0 = top) of column c; 0 empty, 1 side 1, 2 side 2.
constexpr int COLUMNS = 7, ROWS = 6, CELLS = COLUMNS * ROWS, NUM = 4;
using Cells = std::array<unsigned char, CELLS>;

// Row 5 is the bottom, so the lowest cell of column 3 is 7 * 5 + 3 = 38. Note the argument order:
// the column comes first.
int offset(int column, int row) { return COLUMNS * row + column; }

// The file row where a piece dropped into the column lands, or -1 when it is full.
int landing_row(const Cells &cells, int column) {
    // The scan starts at the bottom row, so the first empty cell found is the one a dropped piece
    // falls to.
    for (int row = ROWS - 1; row >= 0; --row)
        if (cells[offset(column, row)] == 0) return row;
    return -1;
}

// Looks at every cell rather than at the top row, so it does not depend on the pieces being
// stacked properly.
bool board_full(const Cells &cells) {
    return std::none_of(cells.begin(), cells.end(), [](unsigned char cell) { return cell == 0; });
}

// Whether the piece at (column, row) lies on NUM of its own in a row.
bool completes_line(const Cells &cells, int column, int row) {
    // The cell must already hold a piece: an empty one would have code 0 and count its empty
    // neighbours as a line.
    const unsigned char code = cells[offset(column, row)];
    // Column and row steps: along a row, down a column, and the two diagonals. The opposite
    // directions come from the sign below.
    const int directions[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
    for (const auto &d : directions) {
        // The piece itself counts once, then both sides add to the run. With own pieces in columns
        // 1, 2 and 4 of the row, a piece in column 3 gives 1 + 1 + 2 = 4, so it may fill a gap as
        // well as extend an end.
        int run = 1;
        for (int sign : {1, -1}) {
            int c = column + sign * d[0], r = row + sign * d[1];
            while (c >= 0 && c < COLUMNS && r >= 0 && r < ROWS && cells[offset(c, r)] == code) {
                ++run;
                c += sign * d[0];
                r += sign * d[1];
            }
        }
        // Five or more in a row also count, as when a piece joins two shorter runs.
        if (run >= NUM) return true;
    }
    return false;
}

char piece_symbol(unsigned char code) { return code == 1 ? 'X' : code == 2 ? 'O' : '.'; }

// A plain grid, column numbers on top, the last piece in brackets.
void print_board(const Cells &cells, int last_offset) {
    // A last_offset of -1 matches no cell and leaves out the brackets. Each cell takes three
    // characters, the same as a column number in the header, which keeps the columns aligned.
    std::string text;
    auto add_line = [&text](std::string line) {
        // Drops trailing blanks. For a line of blanks only, find_last_not_of gives npos, and npos
        // + 1 wraps to 0, which clears the line.
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + "\n";
    };
    std::string header;
    for (int c = 0; c < COLUMNS; ++c) header += " " + std::to_string(c) + " ";
    add_line(header);
    for (int r = 0; r < ROWS; ++r) {
        std::string line;
        for (int c = 0; c < COLUMNS; ++c) {
            const bool last = offset(c, r) == last_offset;
            line += last ? '[' : ' ';
            line += piece_symbol(cells[offset(c, r)]);
            line += last ? ']' : ' ';
        }
        add_line(line);
    }
    std::cout << text << std::flush;
}

// Keeps a failure message on one line of the report however much a program printed. Without a
// newline, find gives npos and the whole text is taken, then cut at 120 bytes.
std::string first_line(const std::string &text) {
    std::string line = text.substr(0, text.find('\n'));
    if (line.size() > 120) line = line.substr(0, 120) + "...";
    return line;
}

std::optional<std::string> read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives nullopt, which callers can tell from an empty file.
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool write_file(const fs::path &path, const void *data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char *>(data), static_cast<std::streamsize>(size));
    // Closed before the check, because buffered data may only fail to be written at this point. A
    // failed open also shows up in fail().
    out.close();
    return !out.fail();
}

// Any player name other than the words random and human is taken as the path of a program.
enum class Kind { random, human, program };

// Lives for the whole match, so wins and times add up over the games, whichever side the player
// has in each.
struct Player {
    std::string name;  // as given on the command line
    Kind kind;
    std::string program;          // absolute path, for a program
    fs::path dir;                 // scratch directory, for a program
    fs::path out, err;            // where a run's output is captured
    // Stays empty for random and human players, and print_times then prints nothing for them.
    std::vector<double> seconds;  // time of every accepted run
    // Includes games won because the other player's reply failed.
    int wins = 0;
};

struct Options {
    int games = 1;
    unsigned seed = 1;
    // Columns in the order of play, with side 1 dropping the first piece.
    std::vector<int> opening;
    double timeout = 30;
    bool quiet = false;
    std::string players[2];
};

// A move, or why there is none.
struct Move {
    // Valid only when failure is empty and end_of_input is false; main tests both before using it.
    int column = -1;
    std::string failure;  // empty when the move was made
    // Set only by ask_human. It ends the match without counting as a failed reply.
    bool end_of_input = false;
};

// Runs the program once in its directory on the position; checks its reply.
Move run_program(Player &player, const Cells &cells, int side, double timeout) {
    Move move;
    const fs::path board_path = player.dir / "board.dat";
    if (!write_file(board_path, cells.data(), cells.size())) {
        move.failure = "the referee cannot write " + board_path.string();
        return move;
    }

    // Taken before the fork, so the time of a move includes starting the process.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        move.failure = std::string("cannot start a run: ") + std::strerror(errno);
        return move;
    }
    // In the child, every path ends in execl or _exit. _exit keeps the child from flushing output
    // buffers copied from the referee, which would print their text twice.
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        // The capture files are opened before chdir, since their paths are relative when TMPDIR
        // is. Truncating them discards what the previous run printed.
        const int out = open(player.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(player.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(player.dir.c_str()) != 0)
            _exit(127);
        // Returns only on failure. Standard error already goes to the capture file by then, so the
        // message below ends up in the reported failure together with exit status 127.
        execl(player.program.c_str(), player.program.c_str(), static_cast<char *>(nullptr));
        std::fprintf(stderr, "cannot run %s: %s\n", player.program.c_str(), std::strerror(errno));
        _exit(127);
    }

    // Poll rather than block, so that a run past the timeout can be killed.
    int status = 0;
    bool timed_out = false;
    // With WNOHANG, waitpid gives 0 while the program still runs; once it has ended, the call
    // reaps it and fills in status.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed.count() > timeout) {
            kill(pid, SIGKILL);
            // Blocks until the killed process is reaped, so that it does not remain as a zombie.
            waitpid(pid, &status, 0);
            timed_out = true;
            break;
        }
        // The pause keeps the referee from using up processor time while it waits. In return, a
        // measured time can be some 2 ms longer than the run.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    std::ostringstream why;
    // A capture file that cannot be opened counts as empty, as when the child failed before
    // creating it; the exit status then tells of the failure.
    const std::string out = read_file(player.out).value_or(""), err = read_file(player.err).value_or("");
    // Tested before the signal case, since a run killed here would otherwise be reported as killed
    // by signal 9.
    if (timed_out) {
        why << "no reply within " << timeout << " s, killed";
    } else if (WIFSIGNALED(status)) {
        why << "killed by signal " << WTERMSIG(status);
    } else if (WEXITSTATUS(status) != 0) {
        why << "exit status " << WEXITSTATUS(status);
    }
    // tellp() is above 0 once a reason has been written, so the separator appears only between
    // reasons, as in "exit status 3; printed on stderr: bad input".
    if (!out.empty()) why << (why.tellp() > 0 ? "; " : "") << "printed on stdout: " << first_line(out);
    if (!err.empty()) why << (why.tellp() > 0 ? "; " : "") << "printed on stderr: " << first_line(err);
    move.failure = why.str();
    if (!move.failure.empty()) return move;

    // The board is read only after a run that ended normally and silently; otherwise the earlier
    // failure is the one reported.
    const std::optional<std::string> reply = read_file(board_path);
    if (!reply) {
        move.failure = "board.dat is gone";
        return move;
    }
    // The size must be right before the loop below indexes the reply up to CELLS - 1.
    if (reply->size() != CELLS) {
        move.failure = "board.dat is " + std::to_string(reply->size()) + " bytes long, not " + std::to_string(CELLS);
        return move;
    }
    // The comparison is with the referee's own copy of the position, so changes to old pieces are
    // found as well as new ones. The cast matters because char may be signed.
    std::vector<int> changed;
    for (int i = 0; i < CELLS; ++i)
        if (static_cast<unsigned char>((*reply)[i]) != cells[i]) changed.push_back(i);
    if (changed.size() != 1) {
        move.failure = changed.empty() ? "no new piece" : std::to_string(changed.size()) + " cells changed";
        return move;
    }
    // The inverse of offset(): a change at 38 is column 38 % 7 = 3, row 38 / 7 = 5.
    const int column = changed[0] % COLUMNS, row = changed[0] / COLUMNS;
    const int code = static_cast<unsigned char>((*reply)[changed[0]]);
    // The one changed cell was already occupied, so a piece was replaced or removed and none was
    // added.
    if (cells[changed[0]] != 0) {
        move.failure = "the piece in column " + std::to_string(column) + " was changed";
    } else if (code != side) {
        move.failure = "new piece in column " + std::to_string(column) + " has code " + std::to_string(code) +
                       ", not " + std::to_string(side);
    } else if (row != landing_row(cells, column)) {
        move.failure = "new piece in column " + std::to_string(column) + " does not rest on the lowest free cell";
    } else {
        // Column and time are set together, only for an accepted reply. main relies on this when
        // it prints seconds.back() as the time of the move just made.
        move.column = column;
        player.seconds.push_back(elapsed.count());
    }
    return move;
}

Move ask_human(const Cells &cells, int side, bool show_board) {
    Move move;
    // main asks for the board here only under --quiet; otherwise it has already printed the
    // position after the previous move.
    if (show_board) print_board(cells, -1);
    // Bad input is asked for again rather than forfeiting the game, so a human's turn ends only
    // with a legal column or the end of input.
    for (;;) {
        std::cout << "your move as " << piece_symbol(side) << ", column 0 to " << COLUMNS - 1 << ": " << std::flush;
        std::string line;
        if (!std::getline(std::cin, line)) {
            std::cout << "\n";
            move.end_of_input = true;
            return move;
        }
        std::istringstream in(line);
        int column;
        std::string rest;
        // Reading a further word must fail, which turns down "3 4" and "3x" but allows blanks
        // after the number. The range tests come last because column has no usable value when the
        // first read fails.
        if (!(in >> column) || (in >> rest) || column < 0 || column >= COLUMNS) {
            std::cout << "no such column\n";
        } else if (landing_row(cells, column) < 0) {
            std::cout << "column " << column << " is full\n";
        } else {
            move.column = column;
            return move;
        }
    }
}

Move pick_random(const Cells &cells, std::mt19937 &generator) {
    // main has checked that the board is not full, so the list has at least one entry and the
    // remainder below never divides by zero.
    std::vector<int> free_columns;
    for (int c = 0; c < COLUMNS; ++c)
        if (landing_row(cells, c) >= 0) free_columns.push_back(c);
    Move move;
    move.column = free_columns[generator() % free_columns.size()];
    return move;
}

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

// Takes the times by value because sorting would otherwise disturb their order in the player.
void print_times(const std::string &who, std::vector<double> seconds) {
    if (seconds.empty()) return;
    std::sort(seconds.begin(), seconds.end());
    const std::size_t n = seconds.size();
    // An even count takes the mean of the two middle times: 0.1, 0.2, 0.4 and 0.9 give (0.2 + 0.4)
    // / 2 = 0.3.
    const double median = n % 2 ? seconds[n / 2] : (seconds[n / 2 - 1] + seconds[n / 2]) / 2;
    std::cout << who << ": " << n << " moves, median " << seconds_text(median) << ", maximum "
              << seconds_text(seconds.back()) << " per move\n";
}

[[noreturn]] void usage(const std::string &problem) {
    std::cerr << "referee: " << problem << "\n"
              << "usage: referee [--games N] [--seed S] [--opening COLUMNS] [--timeout SECONDS] [--quiet] "
                 "PLAYER PLAYER\n"
              << "  PLAYER is random, human, or the path of a program that plays one move per run\n";
    // std::exit does not run the destructors of local variables, so a caller that holds a resource
    // on disk must release it first, as main does with the scratch directory.
    std::exit(2);
}

Options parse_options(int argc, char **argv) {
    Options options;
    int player_count = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read the value as a
        // player. arg is a copy and still names the option in messages.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(arg + " needs a value");
            return argv[++i];
        };
        try {
            if (arg == "--games") {
                options.games = std::stoi(value());
                if (options.games < 1) usage("--games must be at least 1");
            } else if (arg == "--seed") {
                options.seed = static_cast<unsigned>(std::stoul(value()));
            } else if (arg == "--timeout") {
                options.timeout = std::stod(value());
                // Written as a negation so that "nan", which std::stod accepts, is turned down
                // too.
                if (!(options.timeout > 0)) usage("--timeout must be positive");
            } else if (arg == "--opening") {
                std::istringstream in(value());
                // "3,3,4" gives the columns 3, 3 and 4. used must cover the whole item, since
                // std::stoi would otherwise read "3x" as 3.
                for (std::string column; std::getline(in, column, ',');) {
                    std::size_t used = 0;
                    const int c = std::stoi(column, &used);
                    if (used != column.size() || c < 0 || c >= COLUMNS) usage("bad column in --opening: " + column);
                    options.opening.push_back(c);
                }
            } else if (arg == "--quiet") {
                options.quiet = true;
            } else if (arg.starts_with("--")) {
                usage("unknown option " + arg);
            } else if (player_count < 2) {
                options.players[player_count++] = arg;
            } else {
                usage("more than two players");
            }
        } catch (const std::logic_error &) {
            usage("bad value for " + arg);
        }
    }
    if (player_count != 2) usage("two players needed");
    return options;
}

// The position after the opening, played from side 1; it must leave the game open.
Cells opening_position(const std::vector<int> &opening) {
    Cells cells{};
    int side = 1;
    // The columns 3, 3, 4 put side 1 on offset 38, side 2 on 31 and side 1 on 39.
    for (std::size_t i = 0; i < opening.size(); ++i) {
        const int column = opening[i], row = landing_row(cells, column);
        if (row < 0) usage("--opening drops into the full column " + std::to_string(column));
        cells[offset(column, row)] = static_cast<unsigned char>(side);
        // Tested after each piece, because completes_line sees only lines through the piece just
        // placed and would miss one made earlier in the opening.
        if (completes_line(cells, column, row) || board_full(cells)) usage("--opening ends the game");
        side = 3 - side;
    }
    return cells;
}

}  // namespace

int main(int argc, char **argv) {
    // The options and the opening are checked before the scratch directory is made, so errors in
    // them leave nothing behind.
    const Options options = parse_options(argc, argv);
    const Cells start = opening_position(options.opening);

    // One scratch directory for the match, with a subdirectory per program.
    const char *tmp = std::getenv("TMPDIR");
    std::string root_template = std::string(tmp && *tmp ? tmp : "/tmp") + "/referee.XXXXXX";
    // mkdtemp replaces the X's inside the string itself, so root must be taken from it afterwards.
    if (!mkdtemp(root_template.data())) {
        std::cerr << "referee: cannot create a scratch directory: " << std::strerror(errno) << "\n";
        return 2;
    }
    const fs::path root = root_template;

    Player players[2];
    for (int p = 0; p < 2; ++p) {
        Player &player = players[p];
        player.name = options.players[p];
        player.kind = player.name == "random" ? Kind::random : player.name == "human" ? Kind::human : Kind::program;
        if (player.kind != Kind::program) continue;
        std::error_code error;
        // Made absolute because the child changes directory before it starts the program.
        player.program = fs::absolute(player.name, error).string();
        if (access(player.program.c_str(), X_OK) != 0) {
            fs::remove_all(root, error);
            usage("cannot run " + player.name);
        }
        // Named by position rather than by program, so a program playing against itself gets two
        // separate directories.
        const std::string tag = p == 0 ? "first" : "second";
        player.dir = root / tag;
        player.out = root / (tag + ".out");
        player.err = root / (tag + ".err");
        // Made once per match and not emptied between games, so a program finds its files from
        // earlier games again.
        fs::create_directory(player.dir);
    }

    // One generator serves all games and both players, so random moves differ from game to game
    // while the same seed repeats the sequence.
    std::mt19937 generator(options.seed);
    int draws = 0, failures = 0, games_played = 0;
    bool abandoned = false;
    for (int game = 1; game <= options.games && !abandoned; ++game) {
        // The first player named takes side 1 in odd games, side 2 in even ones.
        Player *by_side[3] = {nullptr, &players[(game + 1) % 2], &players[game % 2]};
        Cells cells = start;
        // After an opening with an odd number of pieces, side 2 is to move.
        int side = options.opening.size() % 2 ? 2 : 1;
        int pieces = static_cast<int>(options.opening.size());
        if (!options.quiet) {
            std::cout << "game " << game << ": X " << by_side[1]->name << ", O " << by_side[2]->name << "\n";
            print_board(cells, -1);
        }
        for (;;) {
            // Reached only if the last piece made no line, so a win on the last free cell is not
            // taken for a draw. It also guarantees the mover a free column.
            if (board_full(cells)) {
                ++draws;
                std::cout << "game " << game << ": draw\n";
                break;
            }
            Player &mover = *by_side[side];
            const int move_number = pieces + 1;
            Move move = mover.kind == Kind::random  ? pick_random(cells, generator)
                        : mover.kind == Kind::human ? ask_human(cells, side, options.quiet)
                                                    : run_program(mover, cells, side, options.timeout);
            if (move.end_of_input) {
                std::cout << "game " << game << ": abandoned at end of input\n";
                abandoned = true;
                break;
            }
            if (!move.failure.empty()) {
                ++failures;
                // 3 - side is the other side: 1 becomes 2 and 2 becomes 1.
                ++by_side[3 - side]->wins;
                std::cout << "game " << game << ", move " << move_number << " (" << piece_symbol(side) << " "
                          << mover.name << "): " << move.failure << "; " << piece_symbol(3 - side)
                          << " wins by forfeit\n";
                break;
            }
            // The row must be found before the piece is placed; afterwards landing_row would give
            // the cell above it.
            const int row = landing_row(cells, move.column);
            cells[offset(move.column, row)] = static_cast<unsigned char>(side);
            ++pieces;
            if (!options.quiet) {
                std::cout << "move " << move_number << ": " << piece_symbol(side) << " " << mover.name << " column "
                          << move.column;
                if (mover.kind == Kind::program) std::cout << " in " << seconds_text(mover.seconds.back());
                std::cout << "\n";
                print_board(cells, offset(move.column, row));
            }
            if (completes_line(cells, move.column, row)) {
                ++mover.wins;
                std::cout << "game " << game << ": " << piece_symbol(side) << " " << mover.name << " wins in move "
                          << move_number << "\n";
                break;
            }
            side = 3 - side;
        }
        // Forfeited games count, abandoned ones do not, so the wins of both players and the draws
        // add up to this number.
        if (!abandoned) ++games_played;
    }

    std::cout << "result: " << games_played << " games, first player " << players[0].wins << " wins, second player "
              << players[1].wins << " wins, " << draws << " draws, " << failures << " failed replies\n";
    print_times("first player " + players[0].name, players[0].seconds);
    print_times("second player " + players[1].name, players[1].seconds);
    // With only one timed player, the joint line would repeat that player's own.
    if (!players[0].seconds.empty() && !players[1].seconds.empty()) {
        std::vector<double> all = players[0].seconds;
        all.insert(all.end(), players[1].seconds.begin(), players[1].seconds.end());
        print_times("both players", all);
    }

    std::error_code error;
    // With the error argument, a failed removal neither throws nor changes the exit status.
    fs::remove_all(root, error);
    return failures ? 1 : 0;
}
