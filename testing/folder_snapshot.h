// Snapshots of a folder's contents for tests that prove a piece of work left
// files as they were (or changed only what it should): every file with its
// bytes, every folder by name, and the difference of two snapshots as lines;
// and the tables of a database folder left for the repair.
// Header-only; one thread at a time.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace ax::testing {

// Everything below the folder (recursively, or only what lies directly in
// it) by relative path: a file with its bytes, a folder as "<folder>".
inline std::map<std::string, std::string> FolderContents(const std::string& folder, bool recursive = true) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> contents;
    auto add = [&](const fs::directory_entry& entry) {
        if (entry.is_directory()) contents[fs::relative(entry.path(), folder).string()] = "<folder>";
        if (!entry.is_regular_file()) return;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        contents[fs::relative(entry.path(), folder).string()] = bytes.str();
    };
    if (recursive)
        for (const auto& entry : fs::recursive_directory_iterator(folder)) add(entry);
    else
        for (const auto& entry : fs::directory_iterator(folder)) add(entry);
    return contents;
}

// The paths in which two snapshots of FolderContents differ, one a line:
// "- path" only before, "+ path" only after, "* path" changed; empty when
// they are equal.
inline std::string SnapshotDifference(const std::map<std::string, std::string>& before,
                                      const std::map<std::string, std::string>& after) {
    std::string lines;
    for (const auto& [path, bytes] : before) {
        const auto found = after.find(path);
        if (found == after.end())
            lines += "- " + path + "\n";
        else if (found->second != bytes)
            lines += "* " + path + "\n";
    }
    for (const auto& [path, bytes] : after)
        if (before.count(path) == 0) lines += "+ " + path + "\n";
    return lines;
}

// The tables of a database folder whose open mark (header byte 14) is set,
// read from the files as another program reads them: the tables left for
// the repair, by name without ".AXT", comma-separated in name order.
inline std::string MarkedTablesIn(const std::string& folder) {
    std::set<std::string> marked;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() <= 4 || name.substr(name.size() - 4) != ".AXT") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        char header[15] = {};
        if (in.read(header, sizeof header) && header[14] != 0) marked.insert(name.substr(0, name.size() - 4));
    }
    std::string out;
    for (const std::string& name : marked) out += (out.empty() ? "" : ", ") + name;
    return out;
}

}  // namespace ax::testing
