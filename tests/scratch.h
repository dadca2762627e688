// Scratch directories, file contents and program runs for the tests of the
// engine, the program and the referee. Reading a file and running a program
// are the referee's own.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "referee/process/process.h"

namespace fs = std::filesystem;

using referee::read_file;

// A fresh directory, removed with everything in it (links are not followed).
class ScratchDir {
public:
    explicit ScratchDir(const fs::path &base = fs::temp_directory_path()) {
        std::string name = (base / "mirtal-test.XXXXXX").string();
        if (!mkdtemp(name.data())) std::abort();
        path_ = name;
    }
    ~ScratchDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    const fs::path &path() const { return path_; }
    fs::path operator/(const std::string &name) const { return path_ / name; }

private:
    fs::path path_;
};

inline void write_file(const fs::path &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct RunResult {
    int status;       // the exit status, or 128 + the signal that ended the process
    std::string out;  // what it wrote on stdout
    std::string err;  // and on stderr
    std::string printed() const { return out + err; }
};

// Runs args[0] with the arguments in the directory, `input` on stdin, and
// waits. `in_child` (async-signal-safe calls only) runs in the child before exec.
inline RunResult run_in(const fs::path &dir, const std::vector<std::string> &args, void (*in_child)() = nullptr,
                        const std::string &input = "") {
    referee::ProcessSetup setup;
    setup.argv = args;
    setup.dir_path = dir.string();
    setup.input = input;
    setup.output_limit = std::size_t{1} << 30;
    setup.in_child = in_child;
    const referee::ProcessOutcome outcome = referee::run_process(setup);
    if (!outcome.start_failure.empty()) return {-1, "", outcome.start_failure};
    return {outcome.shell_status(), outcome.out, outcome.err};
}
