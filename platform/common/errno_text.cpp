/*
 * Turns errno values into text, recognises the errors that mean a write found no room, by number
 * or by wording, and asks statvfs how much space is left.
 */
#include "platform/common/errno_text.h"

#include <errno.h>
#include <string.h>
#include <sys/statvfs.h>

namespace ax::platform {

std::string ErrnoText(int err) {
    char buf[256];
    // GNU strerror_r may hand back a static text instead of filling buf.
    const char* text = strerror_r(err, buf, sizeof buf);
    if (text == nullptr || *text == '\0') return "error " + std::to_string(err);
    return text;
}

bool IsNoRoomError(int err) {
    return err == ENOSPC || err == EDQUOT || err == EFBIG;
}

// Finds only messages that contain the exact wording ErrnoText gives now.
bool TextNamesNoRoomError(const std::string& why) {
    for (int err : {ENOSPC, EDQUOT, EFBIG})
        if (why.find(ErrnoText(err)) != std::string::npos) return true;
    return false;
}

// A failed query gives false, so false does not prove there is room.
bool FileSystemFull(const std::string& path) {
    struct statvfs fs {};
    return statvfs(path.c_str(), &fs) == 0 && fs.f_bavail == 0;
}

// On failure *bytes keeps its old value.
bool FileSystemFreeBytes(const std::string& path, uint64_t* bytes) {
    struct statvfs fs {};
    if (bytes == nullptr || statvfs(path.c_str(), &fs) != 0) return false;
    *bytes = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    return true;
}

}  // namespace ax::platform
