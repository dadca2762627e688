// What the tests share: fresh directories, whole files, and running a
// program to its end with its output; the tests' own, apart from the code
// they test.
#pragma once

#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// A fresh directory, removed with everything in it (links are not followed).
class TestDir {
public:
    explicit TestDir(const fs::path &base = fs::temp_directory_path());
    ~TestDir();
    TestDir(const TestDir &) = delete;
    TestDir &operator=(const TestDir &) = delete;

    const fs::path &path() const { return path_; }
    fs::path operator/(const std::string &name) const { return path_ / name; }

private:
    fs::path path_;
};

// The whole file, or nullopt when it cannot be opened or read.
std::optional<std::string> read_file(const fs::path &path);
void write_file(const fs::path &path, const std::string &bytes);

struct RunResult {
    int status;           // the exit status, or 128 + the signal that ended the process; -1 when none
    std::string out;      // what it wrote on stdout
    std::string err;      // and on stderr
    long max_rss_kb = 0;  // its largest resident set
    std::string printed() const { return out + err; }
};

struct RunOptions {
    std::string input;             // its stdin
    void (*in_child)() = nullptr;  // async-signal-safe calls only, run in the child just before exec
    int stderr_fd = -1;            // when set, its stderr instead of a captured pipe
    double timeout_seconds = std::numeric_limits<double>::infinity();  // then it is killed, status -1
};

// Runs args[0] with the arguments in `dir`, in a process group of its own,
// and waits for it to end; then every process left in the group is killed.
RunResult run_program(const fs::path &dir, const std::vector<std::string> &args, const RunOptions &options = {});

inline RunResult run_in(const fs::path &dir, const std::vector<std::string> &args, void (*in_child)() = nullptr,
                        const std::string &input = "") {
    return run_program(dir, args, {input, in_child});
}
