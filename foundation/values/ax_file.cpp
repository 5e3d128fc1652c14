/*
 * Reads, writes, moves, locks and checksums disk files through POSIX descriptors, and offers the
 * same operations on a growing block of memory. A disk file object gets its path first, then a
 * descriptor from an open call; closing gives up the descriptor but keeps the path, so the object
 * can be opened again. Text mode translates line ends and reads ahead into a private buffer, so
 * whatever moves or reports the position has to take the unread bytes into account. Failed system
 * calls mostly leave their message in the object's error text. Free functions at the end build and
 * split paths.
 */
#include "foundation/values/ax_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/values/ax_utils.h"
#include "platform/common/crc32.h"

namespace {

constexpr uint32_t kTextBufferSize = 4096;
constexpr uint32_t kCopyBlock = 8192;
constexpr uint32_t kCrcBlock = 32768;

// The run time's blocking lock tries this often, a second apart.
constexpr int kLockAttempts = 10;

// The result may point into buf, so it must be copied before the caller's buffer goes away.
const char* ErrorMessage(int err, char* buf, size_t cap) {
    // GNU strerror_r may return a static text instead of filling buf.
    return strerror_r(err, buf, cap);
}

// A request for length bytes from offset, for F_OFD_SETLK.
struct flock RangeLock(short type, int64_t offset, int64_t length) {
    // The zero initialisation matters: F_OFD_SETLK requires l_pid to be 0.
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    return fl;
}

// ":" is an ordinary file-name character here: there are no drives.
bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// Position of the last separator, or -1.
ptrdiff_t LastSeparator(const char* path) {
    // Starting from -1 lets callers take the file name from last + 1, which is the whole path when
    // there is no separator.
    ptrdiff_t last = -1;
    for (ptrdiff_t i = 0; path[i] != '\0'; ++i)
        if (IsSeparator(path[i])) last = i;
    return last;
}

}  // namespace

// ---------------------------------------------------------------- CRC-32

Crc32State Crc32State::Continue(uint32_t finished) {
    Crc32State s;
    // Marks the state as started, so the next Update goes on from the finished value instead of
    // from 0.
    s.m_started = true;
    s.m_value = finished;
    return s;
}

// A null block counts as no bytes, whatever n says. The value returned is finished after each
// call, so it can be used at any point and still be continued.
uint32_t Crc32State::Update(const void* block, size_t n) {
    // The common CRC continues from a finished value; 0 starts afresh.
    m_value =
        ax::platform::Crc32(block != nullptr ? block : "", block != nullptr ? n : 0, m_started ? m_value : 0);
    m_started = true;
    return m_value;
}

uint32_t Crc32Update(const void* block, size_t n, Crc32State& crc) {
    return crc.Update(block, n);
}

uint32_t Crc32UpdateBuffer(const CAXBuffer& buffer, uint32_t n, Crc32State& crc) {
    return crc.Update(buffer.GetData(), std::min(n, buffer.GetSize()));
}

uint32_t Crc32UpdateByte(uint8_t byte, Crc32State& crc) {
    return crc.Update(&byte, 1);
}

// ---------------------------------------------------------------- CAXFile

CAXFile::CAXFile() = default;

CAXFile::CAXFile(const char* path) : m_path(path) {}

CAXFile::~CAXFile() {
    // Not the virtual Close: a derived part is already gone here.
    if (m_handle >= 0) ::close(m_handle);
    if (m_lockHandle >= 0) ::close(m_lockHandle);
    delete[] m_textBuffer;
}

// Closes first, because an open descriptor belongs to the old path.
void CAXFile::SetPath(const char* path) {
    Close();
    m_path.Assign(path);
    m_endOfFile = false;
}

// Path and error text survive. The text buffer is only marked empty, not freed, so the next
// text-mode open can reuse it; the destructor frees it.
void CAXFile::Close() {
    if (m_handle >= 0) {
        ::close(m_handle);
        m_handle = -1;
    }
    if (m_lockHandle >= 0) {
        ::close(m_lockHandle);  // drops its locks
        m_lockHandle = -1;
    }
    DropTextBuffer();
    m_textMode = false;
    m_writable = false;
    m_endOfFile = false;
}

bool CAXFile::OpenPath(const CAXString& path, uint32_t mode) {
    // Open refuses an object that already holds a descriptor, so the old one has to go first.
    Close();
    m_path.AssignString(path);
    return Open(mode);
}

bool CAXFile::Open(uint32_t mode) {
    if (m_handle >= 0) return false;
    m_endOfFile = false;
    if (m_path.IsEmpty()) return false;
    int flags = O_RDONLY;
    // The read bit decides: with it the file is opened read-only and must exist. Without it the
    // file is opened for writing, created when absent, and emptied unless kAXFileKeep is set.
    if (!(mode & kAXFileRead)) flags = O_WRONLY | O_CREAT | ((mode & kAXFileKeep) ? 0 : O_TRUNC);
    return OpenDescriptor(flags, (mode & kAXFileText) != 0);
}

bool CAXFile::CreatePath(const CAXString& path) {
    Close();
    m_path.AssignString(path);
    return Create();
}

bool CAXFile::Create() {
    if (m_handle >= 0 || m_path.IsEmpty()) return false;
    return OpenDescriptor(O_RDWR, false);
}

// Members change only once the descriptor exists, so a failed open leaves the object closed.
// O_CLOEXEC keeps the descriptor from passing to programs started by exec, and m_writable later
// tells LockDescriptor whether this descriptor can carry a write lock.
bool CAXFile::OpenDescriptor(int flags, bool textMode) {
    int fd;
    do {
        fd = ::open(m_path.GetCString(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        SetErrorText(2);
        return false;
    }
    m_handle = fd;
    m_writable = (flags & O_ACCMODE) != O_RDONLY;
    m_textMode = textMode;
    m_endOfFile = false;
    DropTextBuffer();
    return true;
}

// Tests by opening for reading, so a file that may not be read answers false, with the reason in
// the error text.
bool CAXFile::Exists() {
    if (m_handle >= 0) return true;
    if (!Open(kAXFileRead)) return false;
    Close();
    return true;
}

bool CAXFile::Delete() {
    Close();
    // No path means there is nothing to delete, which counts as success.
    if (m_path.IsEmpty()) return true;
    if (::unlink(m_path.GetCString()) != 0) {
        SetErrorText(2);
        return false;
    }
    return true;
}

bool CAXFile::Seek(int64_t offset) {
    m_endOfFile = false;
    if (m_handle < 0 || offset < 0) return false;
    // Bytes read ahead belong to the old position; kept, they would be returned by the next text
    // read.
    DropTextBuffer();
    return ::lseek(m_handle, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool CAXFile::SeekToStart() {
    return Seek(0);
}

// The offset is added to the end, so -10 stands ten bytes before it.
bool CAXFile::SeekFromEnd(int64_t offset) {
    m_endOfFile = false;
    if (m_handle < 0) return false;
    DropTextBuffer();
    return ::lseek(m_handle, static_cast<off_t>(offset), SEEK_END) >= 0;
}

// Tries a rename within the file system first and falls back to MoveAcross when the kernel reports
// different file systems. The object takes the new path only after the move has succeeded; on
// failure it keeps the old path and an error text.
bool CAXFile::RenameTo(const CAXString& newPath, bool replace) {
    SetErrorText(1);
    if (m_path.IsEmpty() || newPath.IsEmpty()) {
        errno = ENOENT;
        SetErrorText(2);
        return false;
    }
    const char* from = m_path.GetCString();
    const char* to = newPath.GetCString();

    // The moved file takes over the replaced file's owner, group and mode.
    struct stat target {};
    // lstat looks at the link itself, so a symbolic link at the target does not pass on the
    // attributes of the file it points to. This must be read before the move, which replaces the
    // target.
    bool keepTarget = replace && ::lstat(to, &target) == 0 && S_ISREG(target.st_mode);

    auto move = [&]() -> bool {
        if (replace) return ::rename(from, to) == 0;
        if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
        if (errno != EINVAL && errno != ENOSYS) return false;
        // A file system without no-replace renames: a hard link refuses an
        // existing target just as well.
        if (::link(from, to) != 0) return false;
        ::unlink(from);
        return true;
    };
    bool moved = move() || move();
    // A rename cannot cross file systems (EXDEV); the contents have to be copied instead.
    if (!moved && errno == EXDEV) {
        if (!MoveAcross(from, to, replace)) return false;
        moved = true;
    }
    if (!moved) {
        SetErrorText(2);
        return false;
    }
    m_path.AssignString(newPath);
    if (keepTarget) {
        // Giving a file away needs privileges; the mode is applied in any case.
        if (::chown(to, target.st_uid, target.st_gid) != 0) {
            (void)::chown(to, static_cast<uid_t>(-1), target.st_gid);
        }
        ::chmod(to, target.st_mode & 07777);
    }
    return true;
}

namespace {

// The folder part of a path for creating a file beside it ("." for a bare name).
std::string FolderOf(const char* path) {
    // Examples: "a/b/c" gives "a/b", "/c" gives "/" and "c" gives ".".
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) return ".";
    if (slash == path) return "/";
    return std::string(path, static_cast<size_t>(slash - path));
}

// Writes all n bytes; false with errno set otherwise.
bool WriteAll(int fd, const uint8_t* p, size_t n) {
    // A write may take only part of the bytes, so the loop goes on with the rest. A write of 0
    // bytes sets no errno, so EIO is put in for callers that report it.
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = EIO;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

// Copies into a temporary file beside the target, gives that file the source's attributes, renames
// it into place and only then deletes the source. Until the last step the source stays whole, so a
// failure on the way loses no data.
bool CAXFile::MoveAcross(const char* from, const char* to, bool replace) {
    int source;
    do {
        source = ::open(from, O_RDONLY | O_CLOEXEC);
    } while (source < 0 && errno == EINTR);
    struct stat st {};
    if (source < 0 || ::fstat(source, &st) != 0) {
        SetErrorText(2);
        if (source >= 0) ::close(source);
        return false;
    }
    // Refuses early, before the contents are copied for nothing. The rename or link below checks
    // again, since the target may appear during the copy.
    if (!replace && ::access(to, F_OK) == 0) {
        ::close(source);
        errno = EEXIST;
        SetErrorText(2);
        return false;
    }
    // The copy is made under a private name beside the target, so the target
    // never shows a half-written file and a failure leaves nothing behind.
    std::string temp = FolderOf(to) + "/.AXmvXXXXXX";
    // mkostemp writes the chosen name back into temp. Being in the target's folder, the copy can
    // normally be renamed without crossing file systems again.
    const int copy = ::mkostemp(temp.data(), O_CLOEXEC);
    if (copy < 0) {
        SetErrorText(2);
        ::close(source);
        return false;
    }
    bool ok = true;
    std::unique_ptr<uint8_t[]> block(new uint8_t[kCrcBlock]);
    for (;;) {
        const ssize_t got = ::read(source, block.get(), kCrcBlock);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 || (got > 0 && !WriteAll(copy, block.get(), static_cast<size_t>(got)))) {
            ok = false;
            break;
        }
        if (got == 0) break;
    }
    if (ok) {
        // Giving a file away needs privileges; the mode is applied in any case.
        if (::fchown(copy, st.st_uid, st.st_gid) != 0)
            (void)::fchown(copy, static_cast<uid_t>(-1), st.st_gid);
        // The order matters: changing the owner can clear the set-user-id and set-group-id bits,
        // so the mode comes after it, and the times are set after the last write, which would
        // alter them. The fsync puts the contents on disk before the target name refers to them.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ok = ::fchmod(copy, st.st_mode & 07777) == 0 && ::futimens(copy, times) == 0 && ::fsync(copy) == 0;
    }
    // Closing the descriptors may change errno, so the copy's error is kept and put back for
    // SetErrorText.
    const int err = errno;
    ::close(copy);
    ::close(source);
    if (ok) {
        if (replace) {
            ok = ::rename(temp.c_str(), to) == 0;
        } else {
            // A target that appeared meanwhile still refuses the move.
            ok = ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, to, RENAME_NOREPLACE) == 0;
            // Where no-replace renames are unsupported, a hard link does the job: it fails when
            // the target exists. It leaves the temporary name behind as a second name of the file.
            if (!ok && (errno == EINVAL || errno == ENOSYS)) ok = ::link(temp.c_str(), to) == 0;
        }
    } else {
        errno = err;
    }
    if (!ok) {
        SetErrorText(2);
        ::unlink(temp.c_str());
        return false;
    }
    if (!replace && ::access(temp.c_str(), F_OK) == 0) ::unlink(temp.c_str());  // left by the link
    // The folder entry of the new file is made durable before the old one goes.
    const int folder = ::open(FolderOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        (void)::fsync(folder);
        ::close(folder);
    }
    if (::unlink(from) != 0) {
        // The file is now at both places; nothing is lost, but the move did
        // not happen as asked.
        SetErrorText(2);
        return false;
    }
    return true;
}

bool CAXFile::LoadFromMemFile(CAXMemFile& memFile, uint32_t* crcOut) {
    if (!Open(0x10)) return false;
    uint32_t n = memFile.GetEnd();
    if (n == 0) return true;
    int32_t written = Write(memFile.GetData(), n);
    Close();
    if (crcOut != nullptr) *crcOut = memFile.GetCrc32();
    // A short write counts as failure, even though part of the data is then on disk.
    return written >= 0 && static_cast<uint32_t>(written) == n;
}

// Opens and closes both files itself, so both must be closed on entry. The source is opened first:
// if that fails, this file has not been touched. The checksum covers the bytes read from the
// source.
bool CAXFile::CopyFrom(CAXFile& source, uint32_t* crcOut) {
    if (!source.Open(kAXFileRead)) return false;
    if (!Open(0x10)) {
        source.Close();
        return false;
    }
    Crc32State crc;
    bool ok = true;
    std::unique_ptr<uint8_t[]> block(new uint8_t[kCopyBlock]);
    for (;;) {
        int32_t got = source.Read(block.get(), kCopyBlock);
        if (got < 0) {
            ok = false;
            break;
        }
        if (got > 0) {
            crc.Update(block.get(), static_cast<size_t>(got));
            if (Write(block.get(), static_cast<uint32_t>(got)) != got) {
                ok = false;
                break;
            }
        }
        // The end flag is set when a read falls short, which saves another read. A file whose
        // length is an exact multiple of the block ends with a read of 0 bytes instead.
        if (source.IsEndOfFile() || got == 0) break;
    }
    Close();
    source.Close();
    if (crcOut != nullptr) *crcOut = crc.Value();
    return ok;
}

// The file already exists, empty and closed, when this returns; the object only holds its path and
// still has to be opened. Neither Close nor the destructor deletes it.
bool CAXFile::CreateTempFile(const char* directory) {
    Close();
    CAXString name;
    if (!MakeTempFileName(name, directory)) return false;
    m_path.AssignString(name);
    return true;
}

// The buffer is sized to n before reading and not reduced afterwards, so only the returned count
// tells how many bytes are valid.
int32_t CAXFile::ReadIntoBuffer(CAXBuffer& buffer, uint32_t n) {
    if (n > 0x7FFFFFFFu) n = 0x7FFFFFFFu;
    if (!buffer.SetSize(n) || n == 0) return 0;
    return Read(buffer.GetData(), n);
}

// Gathers partial reads until n bytes are there or the file ends. Returns the count, or -1 when an
// error comes before the first byte; n is limited so that the count fits the signed result. The
// end flag needs a short read: taking exactly the last byte does not set it yet.
int32_t CAXFile::Read(void* destination, uint32_t n) {
    if (m_handle < 0 || destination == nullptr) return 0;
    if (n > 0x7FFFFFFFu) n = 0x7FFFFFFFu;
    if (m_textMode) return ReadText(static_cast<uint8_t*>(destination), n);
    uint8_t* p = static_cast<uint8_t*>(destination);
    uint32_t done = 0;
    while (done < n) {
        ssize_t r = ::read(m_handle, p + done, n - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            SetErrorText(2);
            return done > 0 ? static_cast<int32_t>(done) : -1;
        }
        if (r == 0) break;
        done += static_cast<uint32_t>(r);
    }
    if (done < n) m_endOfFile = true;
    return static_cast<int32_t>(done);
}

// Returns the next raw byte as 0 to 255, -1 at the end and -2 on a read error. The negative
// answers cannot be mistaken for data, because the buffer holds unsigned bytes.
int CAXFile::NextTextByte() {
    if (m_textIndex >= m_textCount) {
        if (m_textBuffer == nullptr) m_textBuffer = new uint8_t[kTextBufferSize];
        m_textIndex = m_textCount = 0;
        for (;;) {
            ssize_t r = ::read(m_handle, m_textBuffer, kTextBufferSize);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return -2;
            if (r == 0) return -1;
            m_textCount = static_cast<uint32_t>(r);
            break;
        }
    }
    return m_textBuffer[m_textIndex++];
}

// Turns each "\r\n" into "\n" and passes a lone '\r' through. Both n and the result count bytes
// after translation: "a\r\nb" fills 3 bytes although 4 are taken from the file.
int32_t CAXFile::ReadText(uint8_t* destination, uint32_t n) {
    uint32_t done = 0;
    while (done < n) {
        int c = NextTextByte();
        if (c == -2) {
            SetErrorText(2);
            return done > 0 ? static_cast<int32_t>(done) : -1;
        }
        if (c == -1) break;
        if (c == '\r') {
            int next = NextTextByte();
            if (next == '\n') {
                c = '\n';
            } else if (next >= 0) {
                // This works even when the '\r' was the last byte of a full buffer: the refill put
                // the next byte at index 0 and left the index at 1, so it steps back to 0.
                --m_textIndex;  // the byte is still in the buffer
            } else if (next == -2) {
                SetErrorText(2);
                return -1;
            }
        }
        destination[done++] = static_cast<uint8_t>(c);
    }
    if (done < n) m_endOfFile = true;
    return static_cast<int32_t>(done);
}

void CAXFile::DropTextBuffer() {
    // The descriptor's own position stays behind the dropped bytes, so this is used only with a
    // seek, a close or a new descriptor.
    m_textIndex = m_textCount = 0;
}

int32_t CAXFile::WriteBuffer(const CAXBuffer& buffer, uint32_t n) {
    return Write(buffer.GetData(), std::min(n, buffer.GetSize()));
}

// Reports an error through a count below n, not through -1 as Read does; callers compare the
// result with n.
int32_t CAXFile::Write(const void* source, uint32_t n) {
    if (m_handle < 0 || source == nullptr) return 0;
    if (n > 0x7FFFFFFFu) n = 0x7FFFFFFFu;
    if (m_textMode) return WriteText(static_cast<const uint8_t*>(source), n);
    const uint8_t* p = static_cast<const uint8_t*>(source);
    uint32_t done = 0;
    while (done < n) {
        ssize_t w = ::write(m_handle, p + done, n - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            SetErrorText(2);
            break;
        }
        if (w == 0) break;
        done += static_cast<uint32_t>(w);
    }
    return static_cast<int32_t>(done);
}

int32_t CAXFile::WriteText(const uint8_t* source, uint32_t n) {
    // Twice the block size, because a block of nothing but line feeds doubles in length.
    uint8_t out[2 * kTextBufferSize];
    uint32_t done = 0;
    while (done < n) {
        uint32_t take = std::min(n - done, kTextBufferSize);
        uint32_t len = 0;
        for (uint32_t i = 0; i < take; ++i) {
            if (source[done + i] == '\n') out[len++] = '\r';
            out[len++] = source[done + i];
        }
        uint32_t off = 0;
        while (off < len) {
            ssize_t w = ::write(m_handle, out + off, len - off);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                if (w < 0) SetErrorText(2);
                // Count the source bytes whose translation went out whole.
                uint32_t whole = 0, pos = 0;
                // The result counts source bytes, not bytes on disk. For "a\nb", sent as "a\r\nb",
                // with 2 bytes written, the 'a' ends at 1 and counts, while the line feed ends at
                // 3 and does not, so 1 is added.
                for (uint32_t i = 0; i < take; ++i) {
                    pos += source[done + i] == '\n' ? 2 : 1;
                    if (pos > off) break;
                    ++whole;
                }
                return static_cast<int32_t>(done + whole);
            }
            off += static_cast<uint32_t>(w);
        }
        done += take;
    }
    return static_cast<int32_t>(done);
}

// Works on a closed file too, by opening it for the moment; an open file gets its position back.
// The result is 0 when the file cannot be opened or measured.
int64_t CAXFile::GetLength() {
    bool opened = false;
    if (m_handle < 0) {
        if (!Open(kAXFileRead)) return 0;
        opened = true;
    }
    int64_t here = Tell();
    off_t end = ::lseek(m_handle, 0, SEEK_END);
    if (opened) {
        Close();
    } else if (here >= 0) {
        // Seek clears the end flag, so it is saved and put back; asking for the length must not
        // make a finished file look unfinished.
        bool eof = m_endOfFile;
        Seek(here);
        m_endOfFile = eof;
    }
    return end < 0 ? 0 : static_cast<int64_t>(end);
}

uint32_t CAXFile::GetCrc32() {
    bool opened = false;
    if (m_handle < 0) {
        if (!Open(kAXFileRead)) return 0xFFFFFFFFu;
        opened = true;
    }
    // At the end there is no position to save: reading the whole file leaves it at the end again,
    // with the flag set.
    int64_t here = m_endOfFile ? -1 : Tell();
    Crc32State crc;
    std::unique_ptr<uint8_t[]> block(new uint8_t[kCrcBlock]);
    if (SeekToStart()) {
        for (;;) {
            int32_t got = Read(block.get(), kCrcBlock);
            if (got <= 0) break;
            crc.Update(block.get(), static_cast<size_t>(got));
        }
    }
    if (opened) {
        Close();
    } else if (here >= 0) {
        Seek(here);
    }
    return crc.Value();
}

const char* CAXFile::GetPath(CAXString& out) {
    out.AssignString(m_path);
    return out.GetCString();
}

const char* CAXFile::GetPathText() {
    // The pointer leads into m_path and holds only until the path changes.
    return m_path.IsEmpty() ? nullptr : m_path.GetCString();
}

int32_t CAXFile::WriteString(const CAXString& text, int32_t width) {
    return WriteTextPadded(text.GetCString(), width);
}

// Adds blanks up to width but never shortens a longer text: "ab" with width 5 is followed by 3
// blanks, and width 0 writes just the text. The blanks go out in pieces of at most 256.
int32_t CAXFile::WriteTextPadded(const char* text, int32_t width) {
    size_t len = text != nullptr ? std::strlen(text) : 0;
    if (len > 0x7FFFFFFFu) len = 0x7FFFFFFFu;
    int32_t written = len > 0 ? Write(text, static_cast<uint32_t>(len)) : 0;
    if (static_cast<int64_t>(len) < width) {
        char blanks[256];
        std::memset(blanks, ' ', sizeof blanks);
        int64_t left = width - static_cast<int64_t>(len);
        while (left > 0) {
            uint32_t take = static_cast<uint32_t>(std::min<int64_t>(left, sizeof blanks));
            if (Write(blanks, take) != static_cast<int32_t>(take)) break;
            left -= take;
        }
        return width;
    }
    return written;
}

bool CAXFile::IsInMemory() const {
    return false;
}

int CAXFile::Flush() {
    if (m_handle < 0) return -1;
    if (::fsync(m_handle) != 0) {
        SetErrorText(2);
        return -1;
    }
    return 0;
}

// A write lock needs a descriptor opened for writing. A read-only file therefore gets a second
// one, opened on first use and kept until Close, because closing it would release the locks held
// through it.
int CAXFile::LockDescriptor() {
    if (m_writable) return m_handle;
    if (m_lockHandle < 0) {
        do {
            m_lockHandle = ::open(m_path.GetCString(), O_RDWR | O_CLOEXEC);
        } while (m_lockHandle < 0 && errno == EINTR);
        if (m_lockHandle < 0) SetErrorText(2);
    }
    return m_lockHandle;
}

// Besides locking, this moves the file position to offset, so the caller can go on reading or
// writing there.
int CAXFile::LockRange(int64_t offset, int64_t length) {
    if (m_handle < 0 || offset < 0 || length <= 0 || !Seek(offset)) return -1;
    // A shared lock would let every other reader in as well: the range is
    // always locked for writing, through a descriptor that allows it.
    const int fd = LockDescriptor();
    if (fd < 0) return -1;
    struct flock fl = RangeLock(F_WRLCK, offset, length);
    for (int attempt = 1;; ++attempt) {
        if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
        if (errno == EINTR) continue;
        // Only EAGAIN and EACCES mean that another holder has the range and waiting may help;
        // other errors end the loop at once. The tenth failed attempt ends it without a further
        // wait.
        if ((errno != EAGAIN && errno != EACCES) || attempt >= kLockAttempts) break;
        WaitBeforeLockRetry();
    }
    SetErrorText(2);
    return -1;
}

void CAXFile::WaitBeforeLockRetry() {
    ::sleep(1);
}

int CAXFile::UnlockRange(int64_t offset, int64_t length) {
    if (m_handle < 0 || offset < 0 || length <= 0 || !Seek(offset)) return -1;
    // The unlock must go through the descriptor that took the lock, because such locks belong to
    // the open file description and not to the process.
    const int fd = m_writable ? m_handle : m_lockHandle;
    if (fd < 0) return 0;  // a reader that never locked holds nothing to unlock
    struct flock fl = RangeLock(F_UNLCK, offset, length);
    if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        SetErrorText(2);
        return -1;
    }
    return 0;
}

int64_t CAXFile::Tell() {
    if (m_handle < 0) return -1;
    off_t at = ::lseek(m_handle, 0, SEEK_CUR);
    if (at < 0) return -1;
    // In text mode the descriptor is ahead of the reader: with 4096 bytes buffered and 10 consumed
    // it stands at 4096, and subtracting the 4086 unread bytes gives 10.
    return static_cast<int64_t>(at) - static_cast<int64_t>(m_textCount - m_textIndex);
}

bool CAXFile::SetFileTime(const CNVBaseDateTime& when) {
    if (m_path.IsEmpty()) return false;
    return SetFileTimes(m_path.GetCString(), when);
}

// Kind 1 clears the text and kind 2 takes the message for errno, so it must be called before
// another system call can change that value. errno is put back afterwards because the string work
// may alter it.
void CAXFile::SetErrorText(int kind) {
    if (kind == 1) {
        m_errorText.Empty();
    } else if (kind == 2) {
        int err = errno;
        char buf[256];
        m_errorText.Assign(ErrorMessage(err, buf, sizeof buf));
        errno = err;
    }
}

// The line feed stays in the result, so an empty line has length 1 and a length of 0 means that
// nothing was left to read. A last line without a line feed is returned as it is.
int32_t CAXFile::ReadLine(CAXString& out) {
    out.ClearWithCapacity(100);
    while (m_handle >= 0 && !m_endOfFile) {
        char c;
        int32_t got = Read(&c, 1);
        if (got != 1) break;
        out.AppendChar(c);
        if (c == '\n') break;
    }
    return out.GetLength();
}

void CAXFile::GetFileName(CAXString& out) const {
    GetFileNamePart(m_path.GetCString(), out);
}

// Builds the changed text in memory line by line and writes the file only when something was
// replaced. A search text that goes on past a line feed cannot match, since each line is searched
// by itself. False stands for no match as well as for a failure.
bool CAXFile::ReplaceText(const char* search, const char* replacement) {
    if (search == nullptr || *search == '\0') return false;
    if (!Open(kAXFileRead | kAXFileText)) return false;
    CAXMemFile mem;
    CAXString line;
    bool changed = false;
    while (ReadLine(line) > 0) {
        if (line.Replace(search, replacement != nullptr ? replacement : "", 0)) changed = true;
        mem.WriteTextPadded(line.GetCString(), 0);
    }
    Close();
    if (!changed) return false;
    return LoadFromMemFile(mem, nullptr);
}

// ---------------------------------------------------------------- CAXMemFile

CAXMemFile::CAXMemFile() = default;
CAXMemFile::~CAXMemFile() = default;

// The path is ignored and the contents stay; only the position returns to the start.
void CAXMemFile::SetPath(const char*) {
    m_position = 0;
    m_endOfFile = false;
}

// Contents and position are kept, so a memory file that was closed can still be read.
void CAXMemFile::Close() {}

bool CAXMemFile::OpenPath(const CAXString&, uint32_t mode) {
    return Open(mode);
}

bool CAXMemFile::Open(uint32_t mode) {
    m_position = 0;
    m_endOfFile = false;
    // Only the logical end is reset; the allocated block stays for the next writes. Without this
    // bit the old contents remain.
    if (mode & kAXFileEmpty) m_end = 0;
    return true;
}

bool CAXMemFile::Exists() {
    return true;
}

bool CAXMemFile::Delete() {
    m_position = m_end = 0;
    m_contents.Free();
    m_endOfFile = false;
    return true;
}

bool CAXMemFile::Seek(int64_t offset) {
    m_endOfFile = false;
    if (offset < 0) offset = 0;
    // Limiting the position to m_end keeps the rule that m_position never exceeds m_end. Read
    // depends on it: its unsigned m_end - m_position would otherwise wrap to a huge count.
    m_position = static_cast<uint32_t>(std::min<int64_t>(offset, m_end));
    return true;
}

bool CAXMemFile::SeekToStart() {
    m_position = 0;
    m_endOfFile = false;
    return true;
}

bool CAXMemFile::CopyFrom(CAXFile& source, uint32_t* crcOut) {
    return LoadFromFile(source, crcOut);
}

int32_t CAXMemFile::Read(void* destination, uint32_t n) {
    if (destination == nullptr || m_contents.GetData() == nullptr) {
        if (n > 0) m_endOfFile = true;
        return 0;
    }
    if (n > 0x7FFFFFFFu) n = 0x7FFFFFFFu;
    uint32_t take = std::min(n, m_end - m_position);
    if (take > 0) std::memcpy(destination, m_contents.GetData() + m_position, take);
    m_position += take;
    // The flag is set as soon as the last byte has been delivered, whereas a disk file needs a
    // read that falls short.
    if (m_position >= m_end) m_endOfFile = true;
    return static_cast<int32_t>(take);
}

// All or nothing: returns n, or 0 when the arguments, the size limit or the memory do not allow
// the whole write.
int32_t CAXMemFile::Write(const void* source, uint32_t n) {
    if (source == nullptr || n > 0x7FFFFFFFu) return 0;
    if (n == 0) return 0;
    // Added in 64 bits, so a sum beyond the 32-bit range is refused below instead of wrapping to a
    // small position.
    uint64_t newPosition = static_cast<uint64_t>(m_position) + n;
    if (newPosition > 0xFFFFFFFFu - m_growStep) return 0;
    // A full block of 100000 bytes that needs one more is thus resized to at least 150000.
    if (m_contents.GetSize() < newPosition) {
        // Grow by half again at least, so that a file built a few bytes at a
        // time costs linear, not quadratic, copying.
        uint64_t want =
            std::max<uint64_t>(newPosition + m_growStep, static_cast<uint64_t>(m_contents.GetSize()) * 3 / 2);
        want = std::min<uint64_t>(want, 0xFFFFFFFFu);
        m_contents.SetSize(static_cast<uint32_t>(want));
        // The size actually reached decides whether the copy below fits.
        if (m_contents.GetSize() < newPosition) return 0;
    }
    std::memcpy(m_contents.GetData() + m_position, source, n);
    m_position = static_cast<uint32_t>(newPosition);
    // Overwriting in the middle leaves the end where it was.
    if (m_position > m_end) m_end = m_position;
    return static_cast<int32_t>(n);
}

int64_t CAXMemFile::GetLength() {
    return m_end;
}

uint32_t CAXMemFile::GetCrc32() {
    Crc32State crc;
    // Covers the bytes up to m_end, not the larger allocated block, and leaves the position alone.
    return crc.Update(m_contents.GetData(), m_end);
}

const char* CAXMemFile::GetPath(CAXString& out) {
    out.Assign("MemoryFile");
    return out.GetCString();
}

const char* CAXMemFile::GetPathText() {
    return "MemoryFile";
}

bool CAXMemFile::IsInMemory() const {
    return true;
}

int64_t CAXMemFile::Tell() {
    return m_position;
}

bool CAXMemFile::LoadFromFile(CAXFile& diskFile, uint32_t* crcOut) {
    if (!diskFile.Open(kAXFileRead)) return false;
    // Emptied only after the disk file has opened, so a source that cannot be opened leaves the
    // old contents in place.
    Open(kAXFileEmpty);
    std::unique_ptr<uint8_t[]> block(new uint8_t[kCrcBlock]);
    for (;;) {
        int32_t got = diskFile.Read(block.get(), kCrcBlock);
        if (got <= 0) break;
        if (Write(block.get(), static_cast<uint32_t>(got)) != got) break;
        if (diskFile.IsEndOfFile()) break;
    }
    diskFile.Close();
    // Like every write, loading leaves the position at the end.
    if (crcOut != nullptr) *crcOut = GetCrc32();
    return true;
}

// ---------------------------------------------------------------- free functions

bool MakeTempFileName(CAXString& out, const char* directory) {
    // The folder is the given one, unchecked, or else TMPDIR, "/tmp" or "." in that order. TMPDIR
    // and "/tmp" must allow both writing and searching, which creating a file in a folder needs.
    CAXString dir;
    if (directory != nullptr && *directory != '\0') {
        dir.Assign(directory);
    } else {
        const char* env = std::getenv("TMPDIR");
        if (env != nullptr && *env != '\0' && ::access(env, W_OK | X_OK) == 0) {
            dir.Assign(env);
        } else if (::access("/tmp", W_OK | X_OK) == 0) {
            dir.Assign("/tmp");
        } else {
            dir.Assign(".");
        }
    }
    CAXString name;
    JoinPath(dir.GetCString(), "AXfXXXXXX", name, '/');
    // mkstemp rewrites the X's in place; work on a private copy of the text.
    std::unique_ptr<char[]> buf(new char[static_cast<size_t>(name.GetLength()) + 1]);
    // The extra byte is the terminating zero, which mkostemp needs to find the X's at the end.
    std::memcpy(buf.get(), name.GetCString(), static_cast<size_t>(name.GetLength()) + 1);
    int fd = ::mkostemp(buf.get(), O_CLOEXEC);
    // The file stays on disk after the descriptor is closed, which keeps the name reserved for the
    // caller.
    if (fd < 0) return false;
    ::close(fd);
    out.Assign(buf.get());
    return true;
}

bool CanOpenForRead(const char* path) {
    CAXFile file(path);
    bool ok = file.Open(0x44);
    file.Close();
    return ok;
}

// The separator argument decides the ending: "/a/b.txt" gives "/a/" with '/' and "/a" with '\0',
// while "/b" with '\0' gives "/".
void SplitPathDirectory(const char* path, CAXString& out, char separator) {
    if (path == nullptr) path = "";
    ptrdiff_t last = LastSeparator(path);
    if (last >= 0) {
        out.Assign(path, static_cast<int32_t>(last + 1));
    } else {
        out.Assign(path);
    }
    int32_t len = out.GetLength();
    if (separator != '\0') {
        if (len == 0 || out.GetAt(len - 1) != separator) out.AppendChar(separator);
    } else if (len > 1 && (out.GetAt(len - 1) == '\\' || out.GetAt(len - 1) == '/')) {
        // A lone separator is the root and stays.
        out.Truncate(len - 1);
    }
}

// A path ending in a separator has an empty name: "a/b.txt" gives "b.txt" and "a/" gives "".
void GetFileNamePart(const char* path, CAXString& out) {
    if (path == nullptr) path = "";
    ptrdiff_t last = LastSeparator(path);
    out.Assign(path + last + 1);
}

// Adds a separator only when the folder lacks one, and none for an empty folder, so the name stays
// relative. The result is built apart from out, so directory or name may point into out's own
// text.
void JoinPath(const char* directory, const char* name, CAXString& out, char separator) {
    if (separator == '\0') separator = '/';
    CAXString result(directory);
    int32_t len = result.GetLength();
    if (len > 0 && result.GetAt(len - 1) != separator) result.AppendChar(separator);
    result.Append(name);
    out = std::move(result);
}

void ReplaceWithFileName(CAXString& path) {
    // The name goes through its own string because the source pointer leads into path, which is
    // overwritten last.
    CAXString name;
    GetFileNamePart(path.GetCString(), name);
    path = std::move(name);
}
