// A full disk at a chosen size, made by the real system: while a
// FileSizeLimit lives, every write that would grow any file of this process
// past `bytes` fails with EFBIG (SIGXFSZ is ignored meanwhile). The old limit
// and signal handler come back at the end of the scope. One thread at a time:
// the limit is the whole process's.
#pragma once

#include <csignal>
#include <sys/resource.h>

namespace ax::testing {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        handler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit lower = saved_;
        lower.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    sighandler_t handler_ = SIG_DFL;
};

}  // namespace ax::testing
