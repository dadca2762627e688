// Runs a program under ptrace and stops it as it enters a chosen system call
// that opens or removes a given file, so that a test can act at that exact
// instant: take the file away for the length of the call, or kill the
// program there. The program then runs on untraced to its end.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "scratch.h"

enum class Call { open, unlink };

struct CallStop {
    Call call;
    std::string file;                     // the name exactly as the program passes it to the call
    int occurrence;                       // 1 for the first such call on that name
    std::function<void(pid_t)> on_entry;  // while the program waits inside the call
    std::function<void()> on_return;      // once the call has returned, if the program still lives
};

namespace traced_run_detail {

// The NUL-terminated string at `address` in the stopped process.
inline std::string read_string(pid_t pid, unsigned long long address) {
    std::string text;
    while (text.size() < 4096) {
        errno = 0;
        const long word = ptrace(PTRACE_PEEKDATA, pid, reinterpret_cast<void *>(address + text.size()), nullptr);
        if (errno != 0) break;
        const char *bytes = reinterpret_cast<const char *>(&word);
        for (std::size_t i = 0; i < sizeof word; ++i) {
            if (bytes[i] == '\0') return text;
            text += bytes[i];
        }
    }
    return text;
}

// The path that the system call at this entry stop opens or removes, as
// `call` asks, or "".
inline std::string path_of(pid_t pid, Call call) {
    __ptrace_syscall_info info{};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void *>(sizeof info), &info) <= 0 ||
        info.op != PTRACE_SYSCALL_INFO_ENTRY)
        return "";
    const auto nr = static_cast<long>(info.entry.nr);
    const bool at = call == Call::open ? nr == SYS_openat : nr == SYS_unlinkat;
    if (at) return read_string(pid, info.entry.args[1]);
#if defined(SYS_open) && defined(SYS_unlink)
    if (nr == (call == Call::open ? SYS_open : SYS_unlink)) return read_string(pid, info.entry.args[0]);
#endif
    return "";
}

inline int status_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace traced_run_detail

// Runs args[0] in `dir` like run_in, stopping at `stop`. `reached` tells
// whether the program made that call.
inline RunResult run_traced(const fs::path &dir, const std::vector<std::string> &args, const CallStop &stop,
                            bool *reached) {
    using namespace traced_run_detail;
    *reached = false;
    TestDir outputs;
    const std::string out_path = outputs / "out", err_path = outputs / "err";
    std::vector<char *> argv;
    for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(dir.c_str()) != 0 || ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(126);
        execv(argv[0], argv.data());  // stops with SIGTRAP once the new program is loaded
        _exit(127);
    }

    int status = 0;
    waitpid(pid, &status, 0);
    bool ended = !WIFSTOPPED(status);
    // With TRACEEXEC a program that executes itself again stops with an event
    // rather than a SIGTRAP, which would end it if it were passed on.
    if (!ended) ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
    int seen = 0, signal_to_pass = 0;
    while (!ended) {
        ptrace(PTRACE_SYSCALL, pid, nullptr, signal_to_pass);
        waitpid(pid, &status, 0);
        if (!WIFSTOPPED(status)) {
            ended = true;
            break;
        }
        const bool syscall_stop = WSTOPSIG(status) == (SIGTRAP | 0x80), event_stop = status >> 16 != 0;
        signal_to_pass = syscall_stop || event_stop ? 0 : WSTOPSIG(status);
        if (!syscall_stop || path_of(pid, stop.call) != stop.file || ++seen != stop.occurrence) continue;

        *reached = true;
        if (stop.on_entry) stop.on_entry(pid);
        ptrace(PTRACE_SYSCALL, pid, nullptr, 0);  // on to the call's return
        waitpid(pid, &status, 0);
        if (!WIFSTOPPED(status)) {
            ended = true;
            break;
        }
        if (stop.on_return) stop.on_return();
        ptrace(PTRACE_DETACH, pid, nullptr, 0);
        break;
    }
    if (!ended) waitpid(pid, &status, 0);

    RunResult run;
    run.status = status_of(status);
    run.out = read_file(out_path).value_or("");
    run.err = read_file(err_path).value_or("");
    return run;
}

// Takes `path` away while the program is inside the call, so that the call
// fails as if the file had been removed, and puts it back before the program
// goes on: a file step that fails, with the file itself as it was.
inline CallStop fail_call(Call call, const fs::path &path, const std::string &name, int occurrence) {
    const fs::path aside = path.string() + ".aside";
    return {call, name, occurrence, [path, aside](pid_t) { fs::rename(path, aside); },
            [path, aside] { fs::rename(aside, path); }};
}

// Kills the program as it enters the call.
inline CallStop kill_at(Call call, const std::string &name, int occurrence) {
    return {call, name, occurrence, [](pid_t pid) { kill(pid, SIGKILL); }, nullptr};
}
