/*
 * Gathers bytes in a buffer, spills them to a temporary file once 64 KiB have collected, and
 * renames that file over the target. Open comes first, then the writes, then Commit; the first
 * error stays in error_, turns later writes into no-ops and surfaces in Commit. Abandon is the
 * cleanup shared by the destructor, a failed Commit and a repeated Open. MoveFileReplacing uses
 * this writer only when a plain rename cannot cross file systems.
 */
#include "platform/common/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/common/errno_text.h"

namespace ax::platform {

namespace {
constexpr size_t kFlushAt = 1 << 16;
}

ReplacingFile::~ReplacingFile() {
    Abandon();
}

bool ReplacingFile::Open(const std::string& target, std::string* why) {
    // Drops an unfinished earlier file before its name and descriptor are overwritten.
    Abandon();
    target_ = target;
    error_ = 0;
    std::vector<char> name(target.begin(), target.end());
    const std::string suffix = ".partXXXXXX";
    name.insert(name.end(), suffix.begin(), suffix.end());
    // mkstemp fills in the X's in place, so it needs a writable, terminated copy.
    name.push_back('\0');
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0) {
        if (why != nullptr) *why = ErrnoText(errno);
        return false;
    }
    temporary_ = name.data();
    // A file the user makes gets the ordinary mode of new files.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // mkstemp creates the file as 0600. A target of mode 0640 passes that mode on; a new target
    // under umask 022 gets 0644.
    struct stat existing {};
    const mode_t mode = ::stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : (0666 & ~mask);
    (void)::fchmod(fd_, mode);
    return true;
}

bool ReplacingFile::Flush() {
    size_t done = 0;
    while (error_ == 0 && done < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0) {
            if (errno != EINTR) error_ = errno;
        } else {
            done += static_cast<size_t>(n);
        }
    }
    buffer_.clear();
    return error_ == 0;
}

void ReplacingFile::Write(const void* bytes, size_t count) {
    if (fd_ < 0 || error_ != 0) return;
    buffer_.append(static_cast<const char*>(bytes), count);
    if (buffer_.size() >= kFlushAt) Flush();
}

bool ReplacingFile::Commit(std::string* why) {
    if (fd_ < 0) {
        if (why != nullptr) *why = ErrnoText(EBADF);
        return false;
    }
    // The sync precedes the rename, so the target's name never points at contents not yet on the
    // disk.
    if (Flush() && ::fsync(fd_) != 0) error_ = errno;
    if (::close(fd_) != 0 && error_ == 0) error_ = errno;
    // Reset before any Abandon, which would otherwise close the descriptor a second time.
    fd_ = -1;
    if (error_ == 0 && std::rename(temporary_.c_str(), target_.c_str()) != 0) error_ = errno;
    if (error_ != 0) {
        if (why != nullptr) *why = ErrnoText(error_);
        Abandon();
        return false;
    }
    // The temporary name is gone after the rename; forgetting it keeps Abandon from unlinking it.
    temporary_.clear();
    return true;
}

void ReplacingFile::Abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffer_.clear();
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool MoveFileReplacing(const std::string& from, const std::string& to, std::string* why) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    if (errno != EXDEV) {
        if (why != nullptr) *why = ErrnoText(errno);
        return false;
    }
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        if (why != nullptr) *why = ErrnoText(errno);
        return false;
    }
    ReplacingFile out;
    if (!out.Open(to, why)) {
        ::close(in);
        return false;
    }
    char block[1 << 15];
    int error = 0;
    for (;;) {
        const ssize_t n = ::read(in, block, sizeof block);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        out.Write(block, static_cast<size_t>(n));
    }
    ::close(in);
    // Returning without Commit lets out's destructor remove the partial copy.
    if (error != 0) {
        if (why != nullptr) *why = ErrnoText(error);
        return false;
    }
    if (!out.Commit(why)) return false;
    std::remove(from.c_str());
    return true;
}

}  // namespace ax::platform
