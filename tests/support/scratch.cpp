#include "scratch.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>

TestDir::TestDir(const fs::path &base) {
    std::string name = (base / "mirtal-test.XXXXXX").string();
    if (!mkdtemp(name.data())) std::abort();
    path_ = name;
}

TestDir::~TestDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

// With read(2) rather than a stream: a stream's buffer throws on a read
// error (a /proc file of a process that has just ended fails with ESRCH).
std::optional<std::string> read_file(const fs::path &path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    if (n < 0) return std::nullopt;
    return bytes;
}

void write_file(const fs::path &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
