// Scratch directories, file contents and program runs for the tests of the
// program and the referee.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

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

inline std::optional<std::string> read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
    ScratchDir outputs;
    const std::string in_path = outputs / "in", out_path = outputs / "out", err_path = outputs / "err";
    write_file(in_path, input);
    std::vector<char *> argv;
    for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
        const int in = open(in_path.c_str(), O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(dir.c_str()) != 0)
            _exit(126);
        if (in_child) in_child();
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    RunResult run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = read_file(out_path).value_or("");
    run.err = read_file(err_path).value_or("");
    return run;
}
