/*
 * Makes, merges and checks books by way of the solver. make picks its share of the deepest
 * positions, lets forked workers solve what the progress file lacks, and reads that file back as
 * the one channel for their results. It then writes a sorted shard, or a book completed by
 * derive_values; merge does that last step from a full set of shards. Both merge and check compare
 * keys one by one with freshly generated positions, so files and generator must agree on key
 * order. solve_value is the shared path to the engine, for workers and for check.
 */
#include "make.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zel.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "book_file.h"
#include "cli/moves_text.h"

namespace book_maker {
namespace {

using namespace zel::book;
using Clock = std::chrono::steady_clock;

// Returns the exit status, so a caller can report and leave in one statement.
int fail(const std::string &problem) {
    std::cerr << "zel-book: " << problem << "\n";
    return 1;
}

std::string shape_text(const Shape &shape) {
    return std::to_string(shape.width) + "x" + std::to_string(shape.height) + " num " + std::to_string(shape.num) +
           " depth " + std::to_string(shape.depth);
}

// Writes hexadecimal from the lowest digit up, without leading zeros: 26 becomes "1a". The loop
// runs at least once, so key 0 gives "0" and not an empty word, which parse_key would refuse.
std::string key_text(Key key) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string text;
    do {
        text.insert(text.begin(), DIGITS[static_cast<int>(key & 15)]);
        key >>= 4;
    } while (key);
    return text;
}

std::optional<Key> parse_key(const std::string &text) {
    // 32 hexadecimal digits fill 128 bits; a longer word would shift its first digits out and
    // could pass for another key.
    if (text.empty() || text.size() > 32) return std::nullopt;
    Key key = 0;
    for (char digit : text) {
        const auto at = std::string_view("0123456789abcdef").find(digit);
        if (at == std::string_view::npos) return std::nullopt;
        key = key << 4 | static_cast<Key>(at);
    }
    return key;
}

// The progress file: its first line names the book and the shard, then one
// line per position solved, "KEY VALUE", appended as each is found. A line
// cut short by a kill has no newline and is dropped on restart.
struct Progress {
    // identity is the exact first line of the file. A resumed run must match it in full, so a
    // changed format version, board, depth or shard never mixes with older results.
    std::string path, identity;
    KeyMap<int> values;
};

std::string identity_line(const MakeOptions &options) {
    return "zel-book progress " + std::to_string(VERSION) + " " + shape_text(options.shape) + " shard " +
           std::to_string(options.shard_index) + "/" + std::to_string(options.shard_count);
}

// Reads what an earlier run finished, or starts the file; the problem, or empty.
std::string open_progress(Progress &progress, const KeyMap<int> &share_index) {
    std::ifstream in(progress.path, std::ios::binary);
    if (!in) {
        std::ofstream out(progress.path, std::ios::binary);
        out << progress.identity << "\n";
        out.flush();
        return out ? "" : progress.path + ": cannot be written";
    }
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    // Everything up to the last newline is complete. A file without any newline has no usable
    // first line and is refused.
    const std::size_t whole = text.rfind('\n');
    // In the message, 18 is the length of "zel-book progress ", so the search finds the space
    // after the version and the text shown starts at the board, such as "7x6 num 4 depth 8 shard
    // 2/8".
    if (whole == std::string::npos || text.substr(0, text.find('\n')) != progress.identity)
        return progress.path + ": the progress of another book or shard (" +
               progress.identity.substr(progress.identity.find(' ', 18) + 1) +
               " wanted); remove it or give another --out";
    if (whole + 1 != text.size()) {  // the torn last line goes before more are appended
        // Workers append at the end of the file, so a torn "1a 3" left there would run into the
        // next line and spoil both.
        if (truncate(progress.path.c_str(), static_cast<off_t>(whole + 1)) != 0)
            return progress.path + ": cannot be cut";
        text.resize(whole + 1);
    }
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    for (int number = 2; std::getline(lines, line); ++number) {
        std::istringstream words(line);
        std::string key_word;
        int value = 0;
        std::string rest;
        words >> key_word >> value;
        const auto key = parse_key(key_word);
        // A line needs a key, a number and nothing more, and the key must belong to this share.
        // Since the torn end is already gone, a bad line here means a damaged or foreign file, and
        // the run stops instead of skipping it.
        if (!words || (words >> rest) || !key || !share_index.count(*key))
            return progress.path + ": line " + std::to_string(number) + " is not a position of this shard";
        // A key that appears twice counts once, with its later value.
        progress.values[*key] = value;
    }
    return "";
}

// Converts an engine value (zel.h) of a position with `moves` pieces to the book's scale.
int book_value(int engine_value, int moves, int cells) {
    int plies = 0;
    if (zel_read_exact_value(engine_value, &plies) == ZEL_READ_DRAW) return 0;
    // Counts pieces from the empty board to the one that completes the row, so quicker wins score
    // higher. On 42 cells, a win 5 plies after 8 pieces completes at piece 13 and gives 42 + 1 -
    // 13 = 30; a win with the very last piece gives 1. A loss is the same number negated, which
    // leaves 0 for draws.
    const int completing_piece = moves + plies;
    const int value = cells + 1 - completing_piece;
    return engine_value > 0 ? value : -value;
}

// A worker process: takes positions in runs of CHUNK from the shared
// counter, solves them and appends each to the progress file.
constexpr std::int64_t CHUNK = 4;

[[noreturn]] void work(const Shape &shape, const std::vector<const Position *> &todo, std::atomic<std::int64_t> &next,
                       int progress_fd, int memory) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // the maker killed takes its workers along
    // Each worker is a process with a table of its own, so the memory adds up: 8 workers at 64
    // megabytes take 512.
    zel_set_solver_memory(memory);
    const auto count = static_cast<std::int64_t>(todo.size());
    for (;;) {
        // The atomic addition hands each run of positions to one worker. With 10 positions the
        // runs start at 0, 4 and 8; the last is cut to 8 and 9 by std::min, and a worker that
        // draws 12 stops.
        const std::int64_t first = next.fetch_add(CHUNK);
        if (first >= count) break;
        for (std::int64_t i = first; i < std::min(count, first + CHUNK); ++i) {
            const Position &position = *todo[static_cast<std::size_t>(i)];
            const std::string line =
                key_text(position.key) + " " + std::to_string(solve_value(shape, position.columns)) + "\n";
            // One write per line, appended: lines of the workers never mix.
            if (write(progress_fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(3);
        }
    }
    zel_reset_engine();
    // _exit leaves out the exit handlers and buffered output inherited from the parent, which are
    // the parent's to run and flush.
    _exit(0);
}

// Counts newlines, so a last line still without one is left out.
std::size_t lines_in(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return static_cast<std::size_t>(
        std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

// Solves `todo` in `processes` workers; the problem, or empty.
std::string solve_all(const MakeOptions &options, const std::vector<const Position *> &todo, const Progress &progress,
                      std::size_t share_size) {
    // The counter needs shared memory: after fork, ordinary memory is private to each process, and
    // each worker would count from 0 and solve the whole list.
    void *shared =
        mmap(nullptr, sizeof(std::atomic<std::int64_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return "no shared memory for the workers";
    auto *next = new (shared) std::atomic<std::int64_t>(0);
    // The workers inherit this descriptor. With O_APPEND the system places each write at the
    // current end of the file, whichever worker makes it.
    const int fd = open(progress.path.c_str(), O_WRONLY | O_APPEND);
    if (fd < 0) return progress.path + ": cannot be written";
    // Flushed before forking so that no child starts with a copy of pending output.
    std::cout.flush();
    std::vector<pid_t> workers;
    for (int p = 0; p < options.processes; ++p) {
        const pid_t pid = fork();
        // work never returns, so a child does not reach the rest of this loop and fork children of
        // its own.
        if (pid == 0) work(options.shape, todo, *next, fd, options.memory);
        // A failed fork is no error while at least one worker runs; the shared counter spreads the
        // work over however many there are.
        if (pid < 0) break;
        workers.push_back(pid);
    }
    close(fd);
    const auto start = Clock::now();
    auto last_report = start;
    std::string problem = workers.empty() ? "no worker could start" : "";
    std::size_t running = workers.size();
    while (running > 0) {
        int status = 0;
        // WNOHANG returns at once, 0 meaning that no worker has ended, so the same loop can wait
        // and print progress.
        const pid_t done = waitpid(-1, &status, WNOHANG);
        if (done > 0) {
            --running;
            // One worker's failure does not stop the others. They finish the list, and the last
            // failure seen is returned.
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                problem = "a worker ended with " + (WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                                                                      : "signal " + std::to_string(WTERMSIG(status)));
            continue;
        }
        if (done < 0 && errno != EINTR) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (Clock::now() - last_report >= std::chrono::seconds(60)) {
            last_report = Clock::now();
            // Takes off the identity line. The rate below leaves out earlier runs: with a share of
            // 1000, 400 to do and 700 solved by now, 700 - 600 = 100 belong to this run.
            const std::size_t solved = lines_in(progress.path) - 1;
            const double seconds = std::chrono::duration<double>(last_report - start).count();
            std::cerr << "zel-book: " << solved << " of " << share_size << " positions solved, "
                      << static_cast<double>(solved - (share_size - todo.size())) / seconds << " a second\n";
        }
    }
    munmap(shared, sizeof(std::atomic<std::int64_t>));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!todo.empty())
        std::cout << "solved " << todo.size() << " positions with " << options.shape.depth << " pieces in " << seconds
                  << " s on " << workers.size() << " processes: " << static_cast<double>(todo.size()) / seconds
                  << " positions a second\n";
    return problem;
}

}  // namespace

// Replays the columns from an empty board, with sides 0 and 1 taking turns, then solves for the
// side to move: after 3 pieces that is side 1. The engine calls name no game, so a process works
// on one position at a time, and each start is paired with a finish.
int solve_value(const Shape &shape, const std::vector<int> &columns) {
    zel_start_game(shape.width, shape.height, shape.num);
    for (std::size_t i = 0; i < columns.size(); ++i) zel_play_move(static_cast<int>(i % 2), columns[i], nullptr);
    const int moves = static_cast<int>(columns.size());
    int value = 0;
    zel_solve_position(moves % 2, &value);
    zel_finish_game();
    return book_value(value, moves, shape.cells());
}

// Can be run again after any stop. A finished output of the same book or shard ends the call with
// success, while a different or unreadable one is left in place and reported. Otherwise the work
// goes on from the progress file.
int make(const MakeOptions &options) {
    const Shape &shape = options.shape;
    Header wanted = header_for(shape);
    if (options.sharded) {
        wanted.kind = KIND_SHARD;
        wanted.shard_index = options.shard_index;
        wanted.shard_count = options.shard_count;
    }
    for (const std::string &name : {options.out, options.out + ".progress"})
        if (const std::string problem = not_a_file(name); !problem.empty()) return fail(problem);
    if (std::ifstream(options.out)) {
        std::string problem;
        const auto existing = read_book_file(options.out, problem);
        if (!existing) return fail(problem + "; remove it to make the book afresh");
        const Header &h = existing->header;
        if (!h.same_book(wanted) || h.kind != wanted.kind || h.shard_index != wanted.shard_index ||
            h.shard_count != wanted.shard_count)
            return fail(options.out + ": holds another book or shard; remove it or give another --out");
        std::cout << options.out << ": already made\n";
        return 0;
    }

    const std::vector<Position> deepest = deepest_positions(shape);
    std::vector<const Position *> share;
    KeyMap<int> share_index;
    for (std::size_t i = 0; i < deepest.size(); ++i)
        if (static_cast<int>(i % static_cast<std::size_t>(options.shard_count)) == options.shard_index - 1) {
            share_index.emplace(deepest[i].key, static_cast<int>(share.size()));
            share.push_back(&deepest[i]);
        }
    Progress progress{options.out + ".progress", identity_line(options), {}};
    if (const std::string problem = open_progress(progress, share_index); !problem.empty()) return fail(problem);
    std::vector<const Position *> todo;
    for (const Position *position : share)
        if (!progress.values.count(position->key)) todo.push_back(position);
    std::cout << shape_text(shape) << ", shard " << options.shard_index << "/" << options.shard_count << ": "
              << share.size() << " of the " << deepest.size() << " positions with " << shape.depth << " pieces, "
              << share.size() - todo.size() << " solved before\n";
    if (const std::string problem = solve_all(options, todo, progress, share.size()); !problem.empty())
        return fail(problem + "; what was solved is kept in " + progress.path + ": run again to go on");

    // The workers' results exist in the file and not in this process's map, so the file is read
    // again. Comparing the sizes afterwards is enough, because open_progress accepts no key from
    // outside the share and the map holds each key once.
    progress.values.clear();
    if (const std::string problem = open_progress(progress, share_index); !problem.empty()) return fail(problem);
    if (progress.values.size() != share.size())
        return fail(progress.path + ": " + std::to_string(share.size() - progress.values.size()) +
                    " positions still unsolved; run again to go on");
    std::vector<unsigned char> bytes;
    if (options.sharded) {
        std::vector<std::pair<Key, int>> entries(progress.values.begin(), progress.values.end());
        // The hash map gives no useful order, and merge compares a shard's entries in sequence, so
        // they are sorted by key first.
        std::sort(entries.begin(), entries.end());
        bytes = book_bytes(wanted, entries);
    } else {
        bytes = book_bytes(wanted, derive_values(shape, progress.values));
    }
    if (const std::string problem = write_whole_file(options.out, bytes); !problem.empty()) return fail(problem);
    // Removed last, once the output is in place: if writing fails, the solved values are still
    // there for the next run.
    std::remove(progress.path.c_str());
    // The count is worked out from the size because book_bytes set the entry count in its own copy
    // of the header.
    std::cout << options.out << ": " << (bytes.size() - HEADER_BYTES) / wanted.entry_bytes() << " positions, "
              << bytes.size() << " bytes\n";
    return 0;
}

// Accepts the shards in any order, but they must be of one book and one shard count, with each
// index present exactly once. Nothing is written until all of them have passed.
int merge(const std::string &out, const std::vector<std::string> &shard_paths) {
    if (const std::string problem = not_a_file(out); !problem.empty()) return fail(problem);
    std::vector<BookFile> shards;
    for (const std::string &path : shard_paths) {
        std::string problem;
        auto shard = read_book_file(path, problem);
        if (!shard) return fail(problem);
        if (shard->header.kind != KIND_SHARD) return fail(path + ": a whole book, not a shard");
        if (!shards.empty() &&
            (!shard->header.same_book(shards[0].header) || shard->header.shard_count != shards[0].header.shard_count))
            return fail(path + ": a shard of another book than " + shard_paths[0]);
        shards.push_back(std::move(*shard));
    }
    if (shards.empty()) return fail("merge takes the shards");
    // This reference and the pointers in by_index point into shards, so they are taken after the
    // vector has stopped growing.
    const Header &first = shards[0].header;
    const int count = first.shard_count;
    std::vector<const BookFile *> by_index(static_cast<std::size_t>(count), nullptr);
    for (std::size_t i = 0; i < shards.size(); ++i) {
        // A reference to the slot, so the assignment below fills by_index itself. Shards count
        // from 1 and slots from 0; a slot already filled means the same index was given twice.
        const BookFile *&place = by_index[static_cast<std::size_t>(shards[i].header.shard_index - 1)];
        if (place) return fail(shard_paths[i] + ": shard " + std::to_string(shards[i].header.shard_index) + " twice");
        place = &shards[i];
    }
    for (int k = 0; k < count; ++k)
        if (!by_index[static_cast<std::size_t>(k)])
            return fail("shard " + std::to_string(k + 1) + " of " + std::to_string(count) + " is missing");

    const Shape shape{first.width, first.height, first.num, first.depth};
    const std::vector<Position> deepest = deepest_positions(shape);
    KeyMap<int> values;
    for (int k = 0; k < count; ++k) {
        const BookFile &shard = *by_index[static_cast<std::size_t>(k)];
        std::size_t expected = 0;
        bool whole = true;
        // Walks the indexes make dealt to this shard: with 3 shards, the second must hold
        // positions 1, 4, 7 and so on, in that order. The bound is tested before the entry is
        // read, so a short shard is found without reading past its end; expected goes on counting,
        // so the size test below also finds surplus entries.
        for (std::size_t i = static_cast<std::size_t>(k); i < deepest.size(); i += static_cast<std::size_t>(count)) {
            whole = whole && expected < shard.entries.size() && shard.entries[expected].first == deepest[i].key;
            ++expected;
        }
        if (!whole || expected != shard.entries.size())
            return fail("shard " + std::to_string(k + 1) + " does not hold exactly its positions");
        for (const auto &[key, value] : shard.entries) values.emplace(key, value);
    }
    // The header is built anew from the shape, so no shard index or count carries over from the
    // inputs.
    const std::vector<unsigned char> bytes = book_bytes(header_for(shape), derive_values(shape, values));
    if (const std::string problem = write_whole_file(out, bytes); !problem.empty()) return fail(problem);
    std::cout << out << ": " << shape_text(shape) << ", " << (bytes.size() - HEADER_BYTES) / (first.entry_bytes())
              << " positions from " << count << " shards, " << bytes.size() << " bytes\n";
    return 0;
}

// Compares all the keys but solves just a sample of the values. Returns 1 for a file that fails or
// any sampled value that differs, else 0.
int check(const std::string &path, int sample, int from_ply, unsigned seed, int memory) {
    std::string problem;
    const auto book = read_book_file(path, problem);
    if (!book) return fail(problem);
    const Header &header = book->header;
    if (header.kind != KIND_BOOK) return fail(path + ": a shard, not a book (merge it first)");
    const Shape shape{header.width, header.height, header.num, header.depth};
    const std::vector<Position> positions = book_positions(shape);
    if (positions.size() != book->entries.size())
        return fail(path + ": " + std::to_string(book->entries.size()) + " positions, not the " +
                    std::to_string(positions.size()) + " of " + shape_text(shape));
    // With equal sizes, a match at each index shows that no position is missing, extra, repeated
    // or out of order. It also lets the sampling below use one index for both lists.
    for (std::size_t i = 0; i < positions.size(); ++i)
        if (positions[i].key != book->entries[i].first)
            return fail(path + ": holds a key that is no position of " + shape_text(shape));
    if (from_ply == DEEPEST_PLY) from_ply = header.depth;
    zel_set_solver_memory(memory);
    std::mt19937 generator(seed);
    int wrong = 0;
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < positions.size(); ++i)
        if (positions[i].ply >= from_ply) order.push_back(i);
    // The generator starts from the seed alone, so a sample can be drawn again with the same
    // program, book and options.
    std::shuffle(order.begin(), order.end(), generator);
    // A sample larger than the choice is cut down: 20 asked of 7 positions checks 7. With none to
    // check, the report says 0 of 0 and the check passes.
    const int checked = std::min<int>(sample, static_cast<int>(order.size()));
    for (int i = 0; i < checked; ++i) {
        const std::size_t at = order[static_cast<std::size_t>(i)];
        const int solved = solve_value(shape, positions[at].columns);
        // Differences are printed and counted without stopping, so one run shows all those in the
        // sample.
        if (solved != book->entries[at].second) {
            const std::string moves = tool_cli::moves_text(positions[at].columns, shape.width);
            std::cerr << "zel-book: " << path << ": " << (moves.empty() ? "the empty board" : moves) << " has "
                      << book->entries[at].second << ", the solver finds " << solved << "\n";
            ++wrong;
        }
    }
    zel_reset_engine();
    // Room for 16 hexadecimal digits, 64 bits with leading zeros kept, and the terminating null.
    char checksum[17];
    std::snprintf(checksum, sizeof checksum, "%016llx", static_cast<unsigned long long>(header.checksum));
    std::cout << path << ": " << shape_text(shape) << ", " << positions.size() << " positions, checksum " << checksum
              << "; " << checked - wrong << " of " << checked << " sampled agree with the solver\n";
    return wrong == 0 ? 0 : 1;
}

}  // namespace book_maker
