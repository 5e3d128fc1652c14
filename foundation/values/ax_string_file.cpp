// CAXString contents from files (kept apart so that the string itself does not
// depend on the file class).
#include <cstdint>
#include <utility>

#include "foundation/values/ax_file.h"
#include "foundation/values/ax_string.h"

bool CAXString::LoadFromFile(CAXFile& file) {
    if (!file.Open(kAXFileRead)) return false;
    // Read until the end rather than trusting a size taken beforehand.
    CAXString content;
    char chunk[65536];
    bool ok = true;
    for (;;) {
        int32_t got = file.Read(chunk, sizeof chunk);
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0) break;
        if (!content.AppendRaw(chunk, static_cast<uint32_t>(got))) {
            ok = false;
            break;
        }
    }
    file.Close();
    if (!ok) return false;
    *this = std::move(content);
    return true;
}

bool CAXString::LoadFromPath(const char* path) {
    if (!path || !*path) return false;
    CAXFile file(path);
    return LoadFromFile(file);
}
