/*
 * Scans one folder for regular files whose names match without regard to case, and uses that scan
 * to settle a path that does not exist as spelled. An exact hit returns before any folder is read.
 */
#include "platform/common/file_names.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>

namespace ax::platform {

std::vector<std::string> FilesNamedIgnoringCase(const std::string& folder, const std::string& name) {
    std::vector<std::string> found;
    if (name.empty()) return found;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return found;
    // readdir gives bare names, so stat needs the folder in front of them.
    const std::string prefix = folder.empty() ? std::string() : folder + "/";
    while (const dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, name.c_str()) != 0) continue;
        struct stat st {};
        if (stat((prefix + entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            found.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

std::string ExistingPathIgnoringCase(const std::string& path, bool* several) {
    if (several != nullptr) *several = false;
    struct stat st {};
    // lstat does not follow links, so a dangling link also counts as existing.
    if (path.empty() || lstat(path.c_str(), &st) == 0) return path;
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string head = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // For "/x" the folder part is empty, which the scan would read as ".", so the root is passed
    // by name.
    const std::vector<std::string> found = FilesNamedIgnoringCase(slash == 0 ? "/" : folder, name);
    if (found.size() == 1) return head + found.front();
    if (several != nullptr) *several = found.size() > 1;
    return path;
}

}  // namespace ax::platform
