// A file written whole or not at all: the bytes go into a new temporary file
// beside the target (same folder, so the final rename stays on one file
// system), and only Commit, after every byte was written and flushed to the
// disk, renames it over the target. A writer destroyed without a successful
// Commit removes its temporary file, so a failed write never leaves a half
// file under the target's name, and an existing target stays as it was.
// One thread at a time per object.
#pragma once

#include <cstddef>
#include <string>

namespace ax::platform {

class ReplacingFile {
public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile();

    // Creates the temporary file for target; false with *why ("the error
    // text of the C library") when it cannot be made.
    bool Open(const std::string& target, std::string* why);
    // Buffered; a failure is kept and reported by Commit.
    void Write(const void* bytes, size_t count);
    void Write(const std::string& bytes) { Write(bytes.data(), bytes.size()); }
    // Flushes, syncs and renames over the target (whose mode is kept when it
    // exists); false with *why when any write or this step failed, and the
    // temporary file is gone either way.
    bool Commit(std::string* why);
    // Drops the temporary file now.
    void Abandon();

    bool Failed() const { return error_ != 0; }

private:
    bool Flush();

    std::string target_, temporary_;
    int fd_ = -1;
    int error_ = 0;
    std::string buffer_;
};

// Moves the file from to the path to, replacing a file there: a rename where
// both lie on one file system, else a copy written through ReplacingFile
// (flushed to the disk before it takes the target's name) and the source
// removed. False with *why when the move failed; the source is then where
// it was and an existing target unchanged.
bool MoveFileReplacing(const std::string& from, const std::string& to, std::string* why);

}  // namespace ax::platform
