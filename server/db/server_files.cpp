/*
 * Wraps the POSIX calls for folders, renames, deletes and directory reading in functions that
 * return plain success flags, and decodes big-endian fields from a CAXFile. The two logging
 * functions save errno before they log and restore it afterwards, so a caller can still branch on
 * the cause. A directory search lives in a heap object whose address is the handle, so each
 * successful FindFirstInDirectory needs one CloseDirectorySearch. The field readers go through
 * ReadExactly, which turns a short read and an exception alike into false, and they set their
 * output only after the bytes have arrived.
 */
#include "server/db/server_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_file.h"
#include "foundation/values/ax_string.h"
#include "foundation/values/ax_utils.h"
#include "server/db/db_log.h"

bool IsDirectory(const char* path, char access) {
    struct stat status {};
    if (path == nullptr || !CheckFileAccess(path, access, &status)) return false;
    return S_ISDIR(status.st_mode);
}

// Tries mkdir first and climbs only on ENOENT. For "a/b/c" with only "a" present, the first mkdir
// fails, the recursion creates "a/b/", and the second pass creates "a/b/c". A folder that already
// exists gives false with EEXIST.
bool CreateDirectoryPath(const char* path, bool createParents) {
    if (path == nullptr || *path == '\0') {
        errno = ENOENT;
        return false;
    }
    for (;;) {
        if (::mkdir(path, 0777) == 0) return true;
        if (errno != ENOENT || !createParents) return false;
        std::string parent(path);
        // The trailing slash goes before the search for the last one; otherwise "x/y/" would yield
        // itself as its parent and the recursion would not end.
        if (!parent.empty() && parent.back() == '/') parent.pop_back();
        size_t slash = parent.rfind('/');
        // With no slash, or only the leading one, there is no parent left to create, and the climb
        // ends.
        if (slash == std::string::npos || slash == 0) {
            errno = ENOENT;
            return false;
        }
        parent.resize(slash + 1);
        if (!CreateDirectoryPath(parent.c_str(), true)) return false;
        // With the flag off the loop makes one more attempt at most; a second ENOENT returns false
        // instead of climbing again.
        createParents = false;
    }
}

bool CreateDirectoryWithLog(const char* path, int32_t logKind, bool createParents) {
    if (CreateDirectoryPath(path, createParents)) return true;
    int error = errno;
    const char* text = "Unable to create directory, unknown error";
    switch (error) {
        case ENOENT: text = "Unable to create directory, Parent directory does not exist"; break;
        case EACCES: text = "Unable to create directory, permission denied"; break;
        case EEXIST: text = "Unable to create directory, it already exists"; break;
        case ENOSPC: text = "Unable to create directory, no space left on device"; break;
        default: break;
    }
    DbLogMessage(logKind, text, error, path, nullptr);
    errno = error;
    return false;
}

bool RenameFileWithLog(const char* oldPath, const char* newPath, int32_t logKind) {
    if (oldPath != nullptr && newPath != nullptr && std::rename(oldPath, newPath) == 0) return true;
    // With a null path rename is not called and errno would be stale, so ENOENT is used and
    // selects the text below.
    int error = (oldPath == nullptr || newPath == nullptr) ? ENOENT : errno;
    const char* text = "Unknown error renaming file";
    if (error == ENOENT) text = "File does not exist";
    if (error == EACCES) text = "Unable to rename files, permission denied";
    DbLogMessage(logKind, text, error, oldPath, newPath);
    errno = error;
    return false;
}

bool DeleteFileAtPath(const char* path) {
    return path != nullptr && ::unlink(path) == 0;
}

bool GetCurrentDirectoryPath(uint32_t size, char* buffer) {
    return buffer != nullptr && size > 0 && ::getcwd(buffer, size) != nullptr;
}

namespace {

// A search lists "." and ".." first, as the system's callers expect, then the
// other entries in the order the folder gives them.
struct DirectorySearch {
    // Owned by the search: opened in FindFirstInDirectory, closed in CloseDirectorySearch.
    DIR* dir = nullptr;
    int synthetic = 0;  // entries "." and ".." handed out so far
};

// The zero fill and the limit of size - 1 keep the result terminated even when a name is cut: with
// size 4, "one.txt" becomes "one".
void CopyName(const char* entry, char* name, uint32_t size) {
    if (name == nullptr || size == 0) return;
    std::memset(name, 0, size);
    std::strncpy(name, entry, size - 1);
}

bool NextEntry(DirectorySearch& search, char* name, uint32_t size) {
    if (search.synthetic < 2) {
        CopyName(search.synthetic == 0 ? "." : "..", name, size);
        ++search.synthetic;
        return true;
    }
    while (dirent* entry = ::readdir(search.dir)) {
        // The counter above has already handed out these two, so the folder's own copies are
        // skipped or they would be listed twice.
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        CopyName(entry->d_name, name, size);
        return true;
    }
    return false;
}

}  // namespace

intptr_t FindFirstInDirectory(const char* folder, char* name, uint32_t size) {
    if (name != nullptr && size > 0) std::memset(name, 0, size);
    if (folder == nullptr) return -1;
    DIR* dir = ::opendir(folder);
    if (dir == nullptr) return -1;
    auto* search = new DirectorySearch{dir, 0};
    // The result needs no check: a new search starts at synthetic 0, so this call yields "." even
    // for an empty folder.
    NextEntry(*search, name, size);
    return reinterpret_cast<intptr_t>(search);
}

bool FindNextInDirectory(intptr_t handle, char* name, uint32_t size) {
    if (handle == -1 || handle == 0) return false;
    if (name != nullptr && size > 0) std::memset(name, 0, size);
    return NextEntry(*reinterpret_cast<DirectorySearch*>(handle), name, size);
}

bool CloseDirectorySearch(intptr_t handle) {
    if (handle == -1 || handle == 0) return true;
    auto* search = reinterpret_cast<DirectorySearch*>(handle);
    bool closed = ::closedir(search->dir) == 0;
    delete search;
    return closed;
}

void SleepMilliseconds(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace {

// A count of 0 succeeds without touching the file, so an empty text at the very end of a file
// still reads.
bool ReadExactly(CAXFile& file, void* destination, uint32_t n) {
    try {
        return n == 0 || file.Read(destination, n) == static_cast<int32_t>(n);
    } catch (...) {
        return false;
    }
}

bool ReadCountedBytes(CAXFile& file, CAXString& text, uint32_t n) {
    std::vector<char> bytes(n);
    if (!ReadExactly(file, bytes.data(), n)) return false;
    // The bytes 41 00 42 become "A B"; with the zero left in, anyone reading the text as a C
    // string would stop after "A".
    for (char& c : bytes) {
        if (c == '\0') c = ' ';
    }
    // data() of an empty vector may be null, so a zero length empties the text without going
    // through Assign.
    if (n == 0) {
        text.Empty();
        return true;
    }
    return text.Assign(bytes.data(), static_cast<int32_t>(n));
}

}  // namespace

bool ReadSwappedShort(CAXFile& file, int16_t& value) {
    int16_t raw = 0;
    if (!ReadExactly(file, &raw, 2)) return false;
    SwapBytes16(&raw);
    value = raw;
    return true;
}

bool ReadSwappedLong(CAXFile& file, int32_t& value) {
    int32_t raw = 0;
    if (!ReadExactly(file, &raw, 4)) return false;
    SwapBytes32(&raw);
    value = raw;
    return true;
}

bool ReadSwappedDateTime(CAXFile& file, CNVBaseDateTime& value) {
    int32_t raw = 0;
    if (!ReadSwappedLong(file, raw)) return false;
    // Kept unsigned because 2^31 seconds after the start of 1904 is reached in January 1972; a
    // signed count would be negative from there on.
    uint32_t seconds = static_cast<uint32_t>(raw);
    if (seconds == 0xFFFFFFFFu) {
        value.Clear();
        return true;
    }
    // The sum is built in local time and converted once at the end, so 0 seconds means local
    // midnight of 1904-01-01.
    CNVBaseDateTime local;
    local.Set(1904, 1, 1, 0, 0, 0);
    local.AddSeconds(seconds);
    value.SetFromLocal(local);
    return true;
}

bool ReadShortCountedText(CAXFile* file, CAXString& text) {
    if (file == nullptr) return false;
    int16_t length = 0;
    if (!ReadSwappedShort(*file, length)) return false;
    if (length < 0) return false;
    // The length is bounded by the bytes that remain before it sizes anything.
    int64_t remaining = file->GetLength() - file->Tell();
    if (remaining < length) return false;
    return ReadCountedBytes(*file, text, static_cast<uint32_t>(length));
}

bool ReadByteCountedText(CAXFile& file, CAXString& text, uint32_t maxLength) {
    uint8_t length = 0;
    if (!ReadExactly(file, &length, 1)) return false;
    // A one-byte length asks for 255 bytes at most, so the remaining file size is not checked
    // first; ReadExactly refuses a text that is cut short.
    if (length > maxLength) return false;
    return ReadCountedBytes(file, text, length);
}

bool WriteSwappedLong(CAXFile& file, int32_t value) {
    // The swap works in place on the by-value parameter, so the caller's number keeps its order.
    SwapBytes32(&value);
    try {
        return file.Write(&value, 4) == 4;
    } catch (...) {
        return false;
    }
}
