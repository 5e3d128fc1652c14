// The engine's one file-I/O layer: every open, read, write, truncation, rename,
// removal and sync of the engine's files passes through these functions, and so do
// the open-file-description locks. Safe for concurrent use (the counters are atomic).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace ax::platform::xbase {

// Opens path with open(2) flags (O_CLOEXEC is added); the descriptor, or -1 with errno.
int OpenFile(const std::string& path, int flags, mode_t mode = 0644);
void CloseFile(int fd);  // no-op for -1

// Whole-buffer positioned I/O; false on any failure or short transfer (errno kept).
bool ReadAt(int fd, void* buf, size_t len, uint64_t off);
bool WriteAt(int fd, const void* buf, size_t len, uint64_t off);
// Reads up to len bytes at off, fewer at the end of the file; the count, or -1.
ssize_t ReadUpTo(int fd, void* buf, size_t len, uint64_t off);
// A whole file of at most limit bytes; false when it is larger or unreadable.
bool ReadWholeFile(int fd, std::string* out, uint64_t limit);
bool ReadFile(const std::string& path, std::string* out, bool* missing, uint64_t limit);

bool TruncateFile(int fd, uint64_t size);
bool RenameFile(const std::string& from, const std::string& to);
bool RemoveFile(const std::string& path);  // true when removed
bool SyncFile(int fd);                     // fdatasync; true for -1
void SyncFolderOf(const std::string& path);
uint64_t FileSize(int fd);  // 0 when unknown
bool FileExists(const std::string& path);
std::string ErrnoText();  // strerror(errno)

// Open-file-description locks on one byte; false when another holder refuses it.
bool LockByte(int fd, off_t byte, bool exclusive);
// The same, waiting (boundedly) for other holders to let go.
bool WaitLockByte(int fd, off_t byte, bool exclusive);
void UnlockByte(int fd, off_t byte);
// True when another open file description holds a lock on the byte.
bool ByteLockedByOther(int fd, off_t byte);

}  // namespace ax::platform::xbase
