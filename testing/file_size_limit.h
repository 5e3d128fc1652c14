// A full disk at a chosen size, made by the real system: while a
// FileSizeLimit lives, every write that would grow any file of this process
// past `bytes` fails with EFBIG (SIGXFSZ is ignored meanwhile). The old limit
// and signal handler come back at the end of the scope. One thread at a time:
// the limit is the whole process's.
//
// A program started inside the scope inherits the limit, and the signal as
// the scope leaves it: ignored, or (kDefault) at its default, as a shell
// that ran "ulimit -f" gives it, so that the program must take care of the
// signal itself. With kDefault this process must grow no file past the
// limit while the scope lives: the signal would end it.
#pragma once

#include <csignal>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ax::testing {

enum class FileSizeSignal { kIgnored, kDefault };

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes, FileSizeSignal disposition = FileSizeSignal::kIgnored) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        handler_ = signal(SIGXFSZ, disposition == FileSizeSignal::kIgnored ? SIG_IGN : SIG_DFL);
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

// The sizes the folder's non-empty files have now, each once, smallest
// first: a limit at each of them stops the first write that grows that file,
// or any write beyond it.
inline std::vector<uintmax_t> FileSizesIn(const std::string& folder) {
    std::vector<uintmax_t> sizes;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file() && entry.file_size() > 0) sizes.push_back(entry.file_size());
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    return sizes;
}

}  // namespace ax::testing
