// The own source-control library's repository: a folder tree in formats of
// our own, read and written by the "Wexmoor SCM SCCI" provider module
// (own_library_module.cpp) and by the tests that prepare repositories.
//
// Layout below the repository folder R:
//   R/axscm.repository        the marker: "AX SCM repository 1"
//   R/users                   one line per user: name ":" "p2$" iterations
//                             "$" salt (hex) "$" PBKDF2-HMAC-SHA256 (hex);
//                             mode 0600 whatever the umask
//   R/branches/<branch>/...   each branch's folders as folders; a file F of
//                             the folder /P is the folder P/F,axf holding its
//                             versions 1, 2, ... (the file's bytes), "log"
//                             (one line per version: number, user, UTC time
//                             "YYYY-MM-DD HH:MM:SS", comment; tab-separated,
//                             tabs and line breaks of the comment as blanks)
//                             and "lock" (the user who has it checked out;
//                             absent when nobody has)
//   R/workfolders/<user>      the user's working folders, one line each:
//                             "branch::/folder" tab "local folder"
// Repository paths start with "/" and name folders and files below a branch;
// names must not be empty, ".", "..", start with "." or end in ",axf", and a
// branch name holds no "/" and no ":"; anything else is refused, so no name
// reaches outside the repository. Every change takes an exclusive lock on
// the marker file and writes its files whole (temporary file, then rename).
// Safe for concurrent use by several processes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ax::scc {

class OwnRepository {
public:
    struct Revision {
        int32_t version = 0;
        std::string user, time, comment;
    };

    // Makes a new repository in the folder (created when missing) with its
    // first user and one branch. False with *why.
    static bool Create(const std::string& root, const std::string& user, const std::string& password,
                       const std::string& branch, std::string* why);
    // Opens an existing repository; false with *why when the folder is none.
    bool Open(const std::string& root, std::string* why);
    const std::string& Root() const { return root_; }

    bool AddUser(const std::string& user, const std::string& password, std::string* why);
    // Whether the user exists and the password is his.
    bool CheckUser(const std::string& user, const std::string& password) const;

    bool AddBranch(const std::string& branch, std::string* why);
    std::vector<std::string> Branches() const;
    bool HasBranch(const std::string& branch) const;
    // The folder and every folder below it, each after its parent ("/P",
    // "/P/src", ...); empty when the folder does not exist.
    std::vector<std::string> Folders(const std::string& branch, const std::string& folder) const;
    // The repository paths of the folder's files, sorted.
    std::vector<std::string> Files(const std::string& branch, const std::string& folder) const;

    // Adds a new file (version 1) with these bytes, its folders made as needed.
    bool AddFile(const std::string& branch, const std::string& path, const std::string& bytes,
                 const std::string& user, const std::string& comment, std::string* why);
    bool IsFile(const std::string& branch, const std::string& path) const;
    // The newest version's number; 0 for no file.
    int32_t HeadVersion(const std::string& branch, const std::string& path) const;
    bool ReadVersion(const std::string& branch, const std::string& path, int32_t version, std::string* bytes) const;
    // Who has the file checked out (empty: nobody).
    std::string LockedBy(const std::string& branch, const std::string& path) const;
    // Checks the file out for the user; false when another user (or he)
    // already has it.
    bool Lock(const std::string& branch, const std::string& path, const std::string& user, std::string* why);
    // Ends the user's check-out; false when he does not have it.
    bool Unlock(const std::string& branch, const std::string& path, const std::string& user, std::string* why);
    // A new version from the bytes while the user has the file checked out;
    // its number, 0 when the bytes equal the newest version (nothing is
    // stored), -1 on failure. The check-out ends unless keep is set.
    int32_t CheckIn(const std::string& branch, const std::string& path, const std::string& user,
                    const std::string& comment, const std::string& bytes, bool keep, std::string* why);
    // Newest first.
    std::vector<Revision> History(const std::string& branch, const std::string& path) const;

    bool SetWorkingFolder(const std::string& user, const std::string& branch, const std::string& folder,
                          const std::string& local, std::string* why);
    // The local folder of a repository folder: the deepest working folder
    // that covers it, with the rest of the path below it; empty when none.
    std::string WorkingFolder(const std::string& user, const std::string& branch, const std::string& folder) const;

    // Whether a text is a valid branch name or repository path.
    static bool IsValidBranch(const std::string& branch);
    static bool IsValidPath(const std::string& path);

private:
    std::string BranchFolder(const std::string& branch) const;
    std::string FileFolder(const std::string& branch, const std::string& path) const;

    std::string root_;
};

// "branch::/path", and the path split at its first "::" (false without one).
std::string JoinBranchPath(const std::string& branch, const std::string& path);
bool SplitBranchPath(const std::string& text, std::string* branch, std::string* path);

}  // namespace ax::scc
