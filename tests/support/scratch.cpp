#include "scratch.h"

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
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

std::optional<std::string> read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

void write_file(const fs::path &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
