/*
 * Wraps POSIX descriptor calls as small functions that report failure through their result and
 * keep no state about open files. Positioned reads and writes never move a file offset, so calls
 * sharing a descriptor do not disturb each other's position. Whole-buffer transfers run through
 * one retry loop and add to process-wide counters, which ioCounters copies out. Byte locks belong
 * to the open file description, so two separate opens conflict even inside one process.
 */
#include "platform/xbase/xbase_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/common/errno_text.h"
#include "platform/xbase/xbase.h"

namespace ax::platform::xbase {

namespace {

// Relaxed ordering suffices because these are plain statistics that guard no other data; a
// snapshot taken during I/O may mix totals from slightly different moments.
std::atomic<uint64_t> readCalls{0};
std::atomic<uint64_t> bytesRead{0};
std::atomic<uint64_t> writeCalls{0};
std::atomic<uint64_t> bytesWritten{0};

// Repeats pread/pwrite until the whole buffer is done; false on an error or at the
// end of the file.
template <class Io, class Byte>
bool TransferAll(Io io, int fd, Byte* p, size_t len, uint64_t off) {
    while (len > 0) {
        ssize_t n = io(fd, p, len, static_cast<off_t>(off));
        // An interrupted call moved nothing, so the same position is tried again.
        if (n < 0 && errno == EINTR) continue;
        // Zero from pread means end of file; it ends the loop, which would otherwise spin, and
        // leaves errno as it was.
        if (n <= 0) return false;
        p += n;
        len -= static_cast<size_t>(n);
        off += static_cast<uint64_t>(n);
    }
    return true;
}

// The structure is zero-filled because open-file-description lock commands require l_pid to be 0.
struct flock OneByte(short type, off_t byte) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    return fl;
}

}  // namespace

int OpenFile(const std::string& path, int flags, mode_t mode) {
    return open(path.c_str(), flags | O_CLOEXEC, mode);
}

void CloseFile(int fd) {
    if (fd >= 0) close(fd);
}

bool ReadAt(int fd, void* buf, size_t len, uint64_t off) {
    readCalls.fetch_add(1, std::memory_order_relaxed);
    // Counts the requested length up front, even if the transfer then fails; ReadUpTo adds only
    // what it really got.
    bytesRead.fetch_add(len, std::memory_order_relaxed);
    return TransferAll(pread, fd, static_cast<char*>(buf), len, off);
}

bool WriteAt(int fd, const void* buf, size_t len, uint64_t off) {
    writeCalls.fetch_add(1, std::memory_order_relaxed);
    bytesWritten.fetch_add(len, std::memory_order_relaxed);
    return TransferAll(pwrite, fd, static_cast<const char*>(buf), len, off);
}

ssize_t ReadUpTo(int fd, void* buf, size_t len, uint64_t off) {
    readCalls.fetch_add(1, std::memory_order_relaxed);
    size_t done = 0;
    auto* p = static_cast<char*>(buf);
    while (done < len) {
        ssize_t n = pread(fd, p + done, len - done, static_cast<off_t>(off + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    bytesRead.fetch_add(done, std::memory_order_relaxed);
    return static_cast<ssize_t>(done);
}

bool ReadWholeFile(int fd, std::string* out, uint64_t limit) {
    uint64_t size = FileSize(fd);
    // Checked before resizing, so an oversized file never causes a large allocation.
    if (size > limit) return false;
    out->resize(size);
    return size == 0 || ReadAt(fd, out->data(), size, 0);
}

bool ReadFile(const std::string& path, std::string* out, bool* missing, uint64_t limit) {
    *missing = false;
    int fd = OpenFile(path, O_RDONLY);
    if (fd < 0) {
        *missing = errno == ENOENT;
        return false;
    }
    bool ok = ReadWholeFile(fd, out, limit);
    CloseFile(fd);
    return ok;
}

bool TruncateFile(int fd, uint64_t size) {
    return ftruncate(fd, static_cast<off_t>(size)) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
    return rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveFile(const std::string& path) {
    return unlink(path.c_str()) == 0;
}

bool SyncFile(int fd) {
    return fd < 0 || fdatasync(fd) == 0;
}

// A rename or removal changes the directory, so the directory itself must be synced to survive a
// crash. "t.dbf" syncs ".", "/t.dbf" syncs "/" and "/d/t.dbf" syncs "/d". This is best effort: no
// result is reported.
void SyncFolderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    int fd = OpenFile(folder, O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        fsync(fd);
        CloseFile(fd);
    }
}

uint64_t FileSize(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return 0;
    return static_cast<uint64_t>(st.st_size);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

std::string ErrnoText() {
    return ax::platform::ErrnoText(errno);
}

bool LockByte(int fd, off_t byte, bool exclusive) {
    struct flock fl = OneByte(exclusive ? F_WRLCK : F_RDLCK, byte);
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

bool WaitLockByte(int fd, off_t byte, bool exclusive) {
    // Turns are short; the wait is bounded so that two handles of one process on
    // the same table can never wait for each other for ever.
    for (int waited = 0; !LockByte(fd, byte, exclusive); ++waited) {
        // Only a held lock or a signal is worth another try; other errors end the wait at once.
        // With 1 ms sleeps, 30000 rounds give up after about 30 seconds.
        if ((errno != EAGAIN && errno != EACCES && errno != EINTR) || waited >= 30000) return false;
        usleep(1000);
    }
    return true;
}

void UnlockByte(int fd, off_t byte) {
    struct flock fl = OneByte(F_UNLCK, byte);
    fcntl(fd, F_OFD_SETLK, &fl);
}

bool ByteLockedByOther(int fd, off_t byte) {
    // Probing with a write lock finds shared and exclusive holders alike; a read probe would miss
    // shared ones. Nothing is acquired, and locks held through this same description are not
    // reported.
    struct flock fl = OneByte(F_WRLCK, byte);
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type != F_UNLCK;
}

IoCounters ioCounters() {
    IoCounters c;
    c.readCalls = readCalls.load(std::memory_order_relaxed);
    c.bytesRead = bytesRead.load(std::memory_order_relaxed);
    c.writeCalls = writeCalls.load(std::memory_order_relaxed);
    c.bytesWritten = bytesWritten.load(std::memory_order_relaxed);
    return c;
}

}  // namespace ax::platform::xbase
