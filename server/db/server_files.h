// The server's file-system helpers (folders, renames, deletes, directory
// searches, sleeping), which report failures through the server log where
// said, and readers of big-endian fields of a file (numbers stored most
// significant byte first). Free functions; each is safe for concurrent use on
// different files. Paths use "/".
#pragma once

#include <cstdint>

class CAXFile;
class CAXString;
class CNVBaseDateTime;

// True when the access ('r' read, 'w' write, 'x' execute) is granted and the path is a folder.
bool IsDirectory(const char* path, char access);
// Creates one folder (and, with createParents, the missing folders above it).
// True when created; false otherwise, with errno left for the caller.
bool CreateDirectoryPath(const char* path, bool createParents);
// CreateDirectoryPath; a failure is logged with the given kind, the system error
// number and the path as database text. True when created.
bool CreateDirectoryWithLog(const char* path, int32_t logKind, bool createParents);
// rename(); a failure is logged with the given kind, the error number, the old
// path as database text and the new path as user text. True when renamed.
bool RenameFileWithLog(const char* oldPath, const char* newPath, int32_t logKind);
// unlink(); true when removed.
bool DeleteFileAtPath(const char* path);
// The process's current folder into a buffer of size bytes; false when it does not fit.
bool GetCurrentDirectoryPath(uint32_t size, char* buffer);

// Directory searches over a folder ending with "/": the entries "." and ".."
// come first, then every other entry. A search handle is -1 when nothing was
// found; the name buffer receives the entry name (at most size - 1 bytes).
intptr_t FindFirstInDirectory(const char* folder, char* name, uint32_t size);
// False for the handle -1 and when no entry is left (the buffer is then empty).
bool FindNextInDirectory(intptr_t handle, char* name, uint32_t size);
// Ends a search; true for the handles -1 and 0.
bool CloseDirectorySearch(intptr_t handle);
void SleepMilliseconds(uint32_t milliseconds);

// Big-endian readers at the file's current position; false when the bytes are not all there.
bool ReadSwappedShort(CAXFile& file, int16_t& value);
bool ReadSwappedLong(CAXFile& file, int32_t& value);
// 32-bit seconds since 1904-01-01 00:00 local time; all bits set is "no date".
bool ReadSwappedDateTime(CAXFile& file, CNVBaseDateTime& value);
// A signed 16-bit big-endian length, then the bytes (zero bytes become blanks).
// A negative length counts as a damaged file: false, nothing more is read.
bool ReadShortCountedText(CAXFile* file, CAXString& text);
// An 8-bit length (false, nothing more read, when above maxLength), then the bytes.
bool ReadByteCountedText(CAXFile& file, CAXString& text, uint32_t maxLength);
bool WriteSwappedLong(CAXFile& file, int32_t value);
