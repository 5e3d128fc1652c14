// A disk that refuses to sync one open file: the process's descriptor of the
// file at a path is replaced by the writing end of a pipe, on which the kernel
// refuses fsync and fdatasync (EINVAL); writes already made stay in the real
// file. The destructor (or Restore) puts the real file back under the same
// descriptor number. One thread; the owner of the descriptor must not close it
// meanwhile.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace ax::testing {

class RefusedSync {
public:
    explicit RefusedSync(const std::filesystem::path& file) {
        std::error_code ec;
        const std::filesystem::path want = std::filesystem::canonical(file, ec);
        if (ec) return;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
            std::error_code linkError;
            if (std::filesystem::read_symlink(entry.path(), linkError) == want && !linkError) {
                fd_ = std::stoi(entry.path().filename().string());
                break;
            }
        }
        if (fd_ < 0 || pipe2(pipe_, O_CLOEXEC) != 0) {
            fd_ = -1;
            return;
        }
        saved_ = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        if (saved_ < 0 || dup3(pipe_[1], fd_, O_CLOEXEC) != fd_) fd_ = -1;
    }
    ~RefusedSync() {
        Restore();
        for (int end : pipe_)
            if (end >= 0) close(end);
    }
    RefusedSync(const RefusedSync&) = delete;
    RefusedSync& operator=(const RefusedSync&) = delete;

    // True while the file's descriptor refuses to sync.
    bool Active() const { return fd_ >= 0; }
    void Restore() {
        if (fd_ >= 0 && saved_ >= 0) dup3(saved_, fd_, O_CLOEXEC);
        if (saved_ >= 0) close(saved_);
        saved_ = fd_ = -1;
    }

private:
    int fd_ = -1;
    int saved_ = -1;
    int pipe_[2] = {-1, -1};
};

}  // namespace ax::testing
