// The C library's text for an errno value, for the "why" of a failure, and
// whether a failure came from a full disk.
// Safe for concurrent use.
#pragma once

#include <cstdint>
#include <string>

namespace ax::platform {

// The message for err ("No such file or directory"); never empty.
std::string ErrnoText(int err);

// Whether err says that a file could not grow: no space left on the device,
// a disk quota, or a file-size limit.
bool IsNoRoomError(int err);
// Whether a failure text names such an error (it holds the message of one,
// as the layers' texts hold ErrnoText of the errno that failed them).
bool TextNamesNoRoomError(const std::string& why);
// Whether the file system that holds path has no block left for an ordinary
// writer (false when that cannot be told).
bool FileSystemFull(const std::string& path);
// The bytes an ordinary writer may still add to the file system that holds
// path, in *bytes; false when that cannot be told.
bool FileSystemFreeBytes(const std::string& path, uint64_t* bytes);

}  // namespace ax::platform
