// Running the referee end to end in the tests, as people run it: its own
// $TMPDIR, which must be empty again afterwards, and players that are
// small shell scripts.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "referee/process/process.h"
#include "referee/records/record_file.h"
#include "scratch.h"

// Each test file gets its own copy.
namespace {

struct Match {
    RunResult run;
    long max_rss_kb = 0;
    int games = -1, first_wins = -1, second_wins = -1, draws = -1, failed = -1;
};

// Runs the referee with its own $TMPDIR, which must be empty again afterwards:
// every scratch directory is gone.
// `wrapper`: a command line that the referee's runs under (prlimit, say);
// `timeout`: seconds after which the referee is killed.
Match referee(const std::vector<std::string> &args, const std::string &input = "", int stderr_fd = -1,
              const std::vector<std::string> &wrapper = {}, double timeout = std::numeric_limits<double>::infinity()) {
    TestDir dir, tmp;
    std::vector<std::string> command = wrapper;
    for (const std::string &arg :
         {std::string("/usr/bin/env"), "TMPDIR=" + tmp.path().string(), std::string(REFEREE_PATH)})
        command.push_back(arg);
    command.insert(command.end(), args.begin(), args.end());
    RunOptions options;
    options.input = input;
    options.stderr_fd = stderr_fd;
    options.timeout_seconds = timeout;
    Match match;
    match.run = run_program(dir.path(), command, options);
    match.max_rss_kb = match.run.max_rss_kb;
    EXPECT_TRUE(fs::is_empty(tmp.path())) << "a scratch directory is left";
    const std::size_t result = match.run.out.find("result: ");
    if (result != std::string::npos)
        std::sscanf(match.run.out.c_str() + result,
                    "result: %d games, first player %d wins, second player %d wins, %d draws, %d failed replies",
                    &match.games, &match.first_wins, &match.second_wins, &match.draws, &match.failed);
    return match;
}

// A player that is a shell script.
[[maybe_unused]] std::string script(const TestDir &dir, const std::string &name, const std::string &body) {
    const fs::path path = dir / name;
    write_file(path, "#!/bin/sh\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
}

// Plays the lowest free cell of the leftmost column with room: deterministic.
const std::string LEFTMOST = R"(set -- $(od -An -tu1 -v board.dat)
pieces=0
for cell in "$@"; do [ "$cell" = 0 ] || pieces=$((pieces + 1)); done
side=$((pieces % 2 + 1))
for column in 0 1 2 3 4 5 6; do
  for row in 5 4 3 2 1 0; do
    i=$((7 * row + column + 1))
    eval cell=\${$i}
    if [ "$cell" = 0 ]; then
      printf "\\$side" | dd of=board.dat bs=1 seek=$((i - 1)) conv=notrunc 2>/dev/null
      exit 0
    fi
  done
done)";

std::vector<referee::GameRecord> records_of(const std::string &path) {
    std::string problem;
    auto records = referee::read_records(path, &problem);
    EXPECT_TRUE(records) << problem;
    return records.value_or(std::vector<referee::GameRecord>{});
}

[[maybe_unused]] bool process_exists(int pid) { return fs::exists("/proc/" + std::to_string(pid)); }

// The pids written one a line into the file.
[[maybe_unused]] std::vector<int> pids_in(const std::string &path) {
    std::istringstream in(read_file(path).value_or(""));
    std::vector<int> pids;
    for (int pid; in >> pid;) pids.push_back(pid);
    return pids;
}

}  // namespace
