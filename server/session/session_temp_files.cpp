/*
 * Keeps a session's temporary files: Folder() makes the private folder on first use, Create()
 * makes files in it, and files_ records these and the paths handed to Add(). IsListed() and
 * FindByName() read that list, while DeleteAll() also sweeps the folder for contents nobody
 * listed. The folder itself stays until the destructor, so files can be made again after
 * DeleteAll().
 */
#include "server/session/session_temp_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

CAXSessionTempFiles::~CAXSessionTempFiles() {
    DeleteAll();
    if (!folder_.empty()) {
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }
}

std::string CAXSessionTempFiles::GetTempDirectory() {
    const char* dir = std::getenv("TMPDIR");
    std::string out = dir != nullptr && *dir != '\0' ? dir : "/tmp";
    struct stat info {};
    if (::stat(out.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return ".";
    return out;
}

const std::string& CAXSessionTempFiles::Folder() {
    if (folder_.empty()) {
        std::string pattern = GetTempDirectory() + "/ambrix-session-XXXXXX";
        // mkdtemp writes the chosen name over the X's of pattern itself. On failure folder_ stays
        // empty, so the next call tries again.
        if (::mkdtemp(pattern.data()) != nullptr) folder_ = pattern + "/";
    }
    return folder_;
}

std::string CAXSessionTempFiles::Create(const char* suffix) {
    if (Folder().empty()) return std::string();
    const std::string end = suffix != nullptr ? suffix : "";
    std::string pattern = folder_ + "ax-XXXXXX" + end;
    // mkstemps needs the suffix length to find the X's before it: ".xml" gives 4.
    const int fd = ::mkstemps(pattern.data(), static_cast<int>(end.size()));
    if (fd < 0) return std::string();
    ::close(fd);
    files_.push_back(pattern);
    return pattern;
}

void CAXSessionTempFiles::Add(const std::string& path) {
    if (!IsListed(path)) files_.push_back(path);
}

void CAXSessionTempFiles::Delete(const std::string& path) {
    ::unlink(path.c_str());
    files_.erase(std::remove(files_.begin(), files_.end(), path), files_.end());
}

void CAXSessionTempFiles::DeleteAll() {
    // Listed paths may lie outside the folder, where the sweep below does not reach.
    for (auto it = files_.rbegin(); it != files_.rend(); ++it) ::unlink(it->c_str());
    files_.clear();
    if (!folder_.empty()) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder_, error))
            std::filesystem::remove_all(entry.path(), error);
    }
}

bool CAXSessionTempFiles::IsListed(const std::string& path) const {
    return std::find(files_.begin(), files_.end(), path) != files_.end();
}

std::string CAXSessionTempFiles::FindByName(const std::string& name) const {
    for (auto it = files_.rbegin(); it != files_.rend(); ++it) {
        const size_t slash = it->rfind('/');
        if ((slash == std::string::npos ? *it : it->substr(slash + 1)) == name) return *it;
    }
    return std::string();
}
