// A limit on the size of files, for tests of writes that fail part-way.
#pragma once

#include <signal.h>
#include <sys/resource.h>

// While the guard lives, no write in this process reaches past offset
// `bytes` of any file. With SIGXFSZ ignored, such a write fails with EFBIG,
// as on a full disk, after writing what fits below the limit.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_limit_);
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, old_limit_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_limit_);
        signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit old_limit_;
    void (*old_handler_)(int);
};
