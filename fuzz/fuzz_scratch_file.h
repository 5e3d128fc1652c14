// A file in the temporary folder that a fuzz target writes each input to,
// made once (mkstemp, from the pattern's "XXXXXX") and removed when the
// program ends. path is empty when the file could not be made.
#pragma once

#include <unistd.h>

#include <string>

struct FuzzScratchFile {
    std::string path;
    explicit FuzzScratchFile(std::string pattern) {
        const int fd = ::mkstemp(pattern.data());
        if (fd >= 0) {
            ::close(fd);
            path = pattern;
        }
    }
    ~FuzzScratchFile() {
        if (!path.empty()) ::unlink(path.c_str());
    }
    FuzzScratchFile(const FuzzScratchFile&) = delete;
    FuzzScratchFile& operator=(const FuzzScratchFile&) = delete;
};
