/*
 * Keeps a versioned file repository as plain folders and text files, with users, branches,
 * checkout locks, revision logs and working folders per user. Open sets root_, from which the
 * other members build their disk paths, so it must succeed before they are used; Create calls it
 * itself. A stored file is itself a folder holding numbered versions, a log and, while checked
 * out, a lock file. Changes to these text files read the old text, build the new one and pass it
 * to WriteWhole under a ChangeLock. Readers take no ChangeLock and rely on the rename to show them
 * either the old or the new file.
 */
#include "client/scc/modules/own_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/common/hex_text.h"
#include "platform/common/random_bytes.h"

namespace ax::scc {

namespace {

namespace fs = std::filesystem;

// Open recognises a repository by this file and ChangeLock locks it, so it must exist before any
// locked change.
constexpr char kMarker[] = "axscm.repository";
constexpr char kMarkerText[] = "AX SCM repository 1\n";
// IsValidName and Files spell out this suffix's length as 4, so a longer or shorter suffix means
// changing them too.
constexpr char kFileSuffix[] = ",axf";
// AddUser stores this count with each hash and CheckUser uses the stored one, so a new value here
// leaves existing users able to sign in.
constexpr int kHashIterations = 20000;
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;

// Turns each pair of digits into one byte: "0aff" gives 0x0a, 0xff. An odd length is refused
// before bytes is cleared; a later failure leaves the pairs read so far.
bool FromHex(const std::string& text, std::string* bytes) {
    if (text.size() % 2 != 0) return false;
    bytes->clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        if (std::sscanf(text.c_str() + i, "%2x", &value) != 1) return false;
        bytes->push_back(char(value));
    }
    return true;
}

bool Derive(const std::string& password, const std::string& salt, int iterations, unsigned char* out) {
    return PKCS5_PBKDF2_HMAC(password.data(), int(password.size()),
                             reinterpret_cast<const unsigned char*>(salt.data()), int(salt.size()), iterations,
                             EVP_sha256(), int(kHashBytes), out) == 1;
}

// Returns false only if the file cannot be opened, and then leaves bytes alone, so callers that
// ignore the result keep their empty string. An empty file is a success.
bool ReadWhole(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    *bytes = text.str();
    return true;
}

// Writes the file whole: a temporary file beside it, then a rename. A
// private file (the users' password hashes) is made readable and writable
// by its owner only, whatever the umask, before a byte goes in.
bool WriteWhole(const std::string& path, const std::string& bytes, std::string* why, bool isPrivate = false) {
    // Being in the same folder keeps the rename within one directory. The name is fixed for a
    // given path, so two writers of one path must not overlap.
    const std::string temporary = path + ".tmp";
    bool written = false;
    if (isPrivate) {
        ::unlink(temporary.c_str());
        // O_EXCL refuses an existing name, which is why a leftover temporary file is unlinked
        // first.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            written = ::fchmod(fd, 0600) == 0;
            // One write may take fewer bytes than asked, so done advances by what was accepted. An
            // interrupted call is repeated; a zero or any other error ends the loop as a failure.
            for (size_t done = 0; written && done < bytes.size();) {
                const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
                if (n < 0 && errno == EINTR) continue;
                written = n > 0;
                if (written) done += static_cast<size_t>(n);
            }
            // close comes first in the condition so that the descriptor is released after a failed
            // write too, and an error from close itself counts as a failure.
            written = ::close(fd) == 0 && written;
        }
    } else {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << bytes;
        out.flush();
        // The flush must come before this test, or an error on buffered bytes would surface only
        // in the destructor, where nobody sees it. A failed open also shows up here.
        written = static_cast<bool>(out);
    }
    if (!written) {
        ::unlink(temporary.c_str());
        if (why != nullptr) *why = "Unable to write " + path + ".";
        return false;
    }
    // The rename replaces an existing target in one step, so a failure up to here leaves the old
    // contents in place.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        if (why != nullptr) *why = "Unable to write " + path + ".";
        return false;
    }
    return true;
}

// Drops empty lines and also returns a last line that has no newline.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// The log separates fields by tabs and records by newlines, so a user or comment holding either
// would shift or split a record in History.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return text;
}

// Checks one path component. Refusing a leading dot also rules out "." and "..", and refusing
// separators keeps a name from reaching into another folder.
bool IsValidName(const std::string& name) {
    if (name.empty() || name[0] == '.' || name.size() > 255) return false;
    // Folders tells ordinary folders from stored files by this rule: "a.c,axf" is the folder of
    // file "a.c" and can never be a name of its own.
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, kFileSuffix) == 0) return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == '/' || c == '\\' || c == 0x7f) return false;
    return true;
}

// An exclusive lock on the marker for one change.
class ChangeLock {
public:
    // Waits until other holders are done. flock treats each open separately, even within one
    // process, so a method holding a ChangeLock must not call another that takes one, or it would
    // wait for itself.
    explicit ChangeLock(const std::string& root) {
        fd_ = ::open((root + "/" + kMarker).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    // Closing the descriptor drops the lock, so the lock lasts as long as the object's scope.
    ~ChangeLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    // False if the marker could not be opened or locked; callers test this before they write.
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The fields run from year to second with fixed widths, so these texts sort in time order.
std::string NowUtc() {
    const std::time_t now = std::time(nullptr);
    std::tm utc {};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

}  // namespace

std::string JoinBranchPath(const std::string& branch, const std::string& path) {
    return branch + "::" + path;
}

// Splits at the first "::", so "main::/src/a.c" gives "main" and "/src/a.c". Without a separator
// both outputs stay unchanged.
bool SplitBranchPath(const std::string& text, std::string* branch, std::string* path) {
    const size_t at = text.find("::");
    if (at == std::string::npos) return false;
    *branch = text.substr(0, at);
    *path = text.substr(at + 2);
    return true;
}

// A colon is barred so that the first "::" in a joined text is always the one JoinBranchPath put
// there.
bool OwnRepository::IsValidBranch(const std::string& branch) {
    return IsValidName(branch) && branch.find(':') == std::string::npos;
}

// Paths are absolute within a branch: "/", "/src" and "/src/" pass, while "src", "//" and "/src//"
// fail.
bool OwnRepository::IsValidPath(const std::string& path) {
    if (path.empty() || path[0] != '/') return false;
    if (path == "/") return true;
    size_t start = 1;
    // The bound includes size() so that a final slash gets its own round. For "/a/" the second
    // round has start and end both 3, which the final-slash test accepts; for "/a" start becomes
    // 3, past the size of 2, and the loop ends.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        // One final "/" is allowed.
        if (end == path.size() && start == end && start > 1) return true;
        if (!IsValidName(path.substr(start, end - start))) return false;
        start = end + 1;
    }
    return true;
}

bool OwnRepository::Create(const std::string& root, const std::string& user, const std::string& password,
                           const std::string& branch, std::string* why) {
    std::error_code error;
    fs::create_directories(fs::path(root) / "branches", error);
    fs::create_directories(fs::path(root) / "workfolders", error);
    if (error) {
        if (why != nullptr) *why = "Unable to create the repository folder " + root + ".";
        return false;
    }
    // The marker must be written before Open, which reads it, and before AddUser, which locks it.
    if (!WriteWhole(root + "/" + kMarker, kMarkerText, why)) return false;
    OwnRepository repository;
    return repository.Open(root, why) && repository.AddUser(user, password, why) && repository.AddBranch(branch, why);
}

bool OwnRepository::Open(const std::string& root, std::string* why) {
    std::string marker;
    // The whole text must match, so a marker with any other content is refused.
    if (!ReadWhole(root + "/" + kMarker, &marker) || marker != kMarkerText) {
        if (why != nullptr) *why = root + " is not a repository of the source-control library.";
        // A failed Open also detaches the object from a repository it had open before.
        root_.clear();
        return false;
    }
    root_ = root;
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
    return true;
}

// Adds a user, or replaces the entry of an existing one, which makes this the way to change a
// password too.
bool OwnRepository::AddUser(const std::string& user, const std::string& password, std::string* why) {
    if (!IsValidName(user) || user.find(':') != std::string::npos) {
        if (why != nullptr) *why = "Invalid user name.";
        return false;
    }
    unsigned char salt[kSaltBytes];
    unsigned char hash[kHashBytes];
    if (ax::platform::RandomBytes(salt, sizeof salt) != 0 ||
        !Derive(password, std::string(reinterpret_cast<char*>(salt), sizeof salt), kHashIterations, hash)) {
        if (why != nullptr) *why = "No random bytes for the password's salt.";
        return false;
    }
    ChangeLock lock(root_);
    std::string users;
    // A missing file leaves users empty, so the first user starts the list.
    ReadWhole(root_ + "/users", &users);
    std::string kept;
    // The colon is part of the comparison, so replacing "ann" leaves "anna" alone.
    for (const std::string& line : Lines(users))
        if (line.compare(0, user.size() + 1, user + ":") != 0) kept += line + "\n";
    // The line reads name, colon, then "p2", iteration count, salt and hash joined by "$".
    // CheckUser parses exactly this form, so both must change together.
    kept += user + ":p2$" + std::to_string(kHashIterations) + "$" + ax::platform::HexText(salt, sizeof salt) +
            "$" + ax::platform::HexText(hash, sizeof hash) + "\n";
    return lock.Held() && WriteWhole(root_ + "/users", kept, why, true);
}

bool OwnRepository::CheckUser(const std::string& user, const std::string& password) const {
    std::string users;
    if (user.empty() || !ReadWhole(root_ + "/users", &users)) return false;
    for (const std::string& line : Lines(users)) {
        if (line.compare(0, user.size() + 1, user + ":") != 0) continue;
        std::string stored = line.substr(user.size() + 1);
        unsigned iterations = 0;
        char saltText[2 * kSaltBytes + 1] = {};
        char hashText[2 * kHashBytes + 1] = {};
        // The widths 32 and 64 are twice kSaltBytes and kHashBytes and must follow them, since the
        // buffers are sized from those constants. Only lowercase hex digits match.
        if (std::sscanf(stored.c_str(), "p2$%u$%32[0-9a-f]$%64[0-9a-f]", &iterations, saltText, hashText) != 3)
            return false;
        std::string salt, expected;
        unsigned char hash[kHashBytes];
        // The length check on expected must come before the comparison below, which reads
        // kHashBytes bytes from it.
        if (iterations == 0 || !FromHex(saltText, &salt) || !FromHex(hashText, &expected) ||
            expected.size() != kHashBytes || !Derive(password, salt, int(iterations), hash))
            return false;
        // Takes the same time wherever the first difference lies, unlike memcmp.
        return CRYPTO_memcmp(hash, expected.data(), kHashBytes) == 0;
    }
    return false;
}

std::string OwnRepository::BranchFolder(const std::string& branch) const {
    return root_ + "/branches/" + branch;
}

// For branch "main" and path "/src/a.c" this is root_ followed by "/branches/main/src/a.c,axf".
// The path brings its own leading slash.
std::string OwnRepository::FileFolder(const std::string& branch, const std::string& path) const {
    return BranchFolder(branch) + path + kFileSuffix;
}

// Adding a branch that exists already succeeds and leaves its contents as they are.
bool OwnRepository::AddBranch(const std::string& branch, std::string* why) {
    if (!IsValidBranch(branch)) {
        if (why != nullptr) *why = "Invalid branch name " + branch + ".";
        return false;
    }
    std::error_code error;
    fs::create_directories(BranchFolder(branch), error);
    if (error && why != nullptr) *why = "Unable to create branch " + branch + ".";
    return !error;
}

// A missing or unreadable branches folder gives an empty list.
std::vector<std::string> OwnRepository::Branches() const {
    std::vector<std::string> branches;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root_ + "/branches", error))
        if (entry.is_directory(error) && IsValidBranch(entry.path().filename().string()))
            branches.push_back(entry.path().filename().string());
    std::sort(branches.begin(), branches.end());
    return branches;
}

bool OwnRepository::HasBranch(const std::string& branch) const {
    std::error_code error;
    return IsValidBranch(branch) && fs::is_directory(BranchFolder(branch), error);
}

// Returns the start folder itself followed by everything below it, for example "/", "/a", "/a/b",
// "/c". An unknown branch or folder gives an empty list.
std::vector<std::string> OwnRepository::Folders(const std::string& branch, const std::string& folder) const {
    std::vector<std::string> folders;
    if (!HasBranch(branch) || !IsValidPath(folder)) return folders;
    std::string start = folder;
    if (start.size() > 1 && start.back() == '/') start.pop_back();
    std::error_code error;
    const std::string base = BranchFolder(branch);
    // The root is written "/" in results but added to base as an empty text, which avoids a
    // doubled slash.
    if (!fs::is_directory(base + (start == "/" ? "" : start), error)) return folders;
    folders.push_back(start);
    // Depth first, names sorted: each folder follows its parent.
    std::function<void(const std::string&)> walk = [&](const std::string& at) {
        std::vector<std::string> children;
        for (const auto& entry : fs::directory_iterator(base + (at == "/" ? "" : at), error)) {
            const std::string name = entry.path().filename().string();
            // IsValidName turns down the ",axf" folders, so the walk does not descend into stored
            // files.
            if (entry.is_directory(error) && IsValidName(name)) children.push_back(name);
        }
        std::sort(children.begin(), children.end());
        for (const std::string& name : children) {
            const std::string child = (at == "/" ? "" : at) + "/" + name;
            folders.push_back(child);
            walk(child);
        }
    };
    walk(start);
    return folders;
}

// Lists only the files directly in the folder, as full paths without the suffix.
std::vector<std::string> OwnRepository::Files(const std::string& branch, const std::string& folder) const {
    std::vector<std::string> files;
    if (!HasBranch(branch) || !IsValidPath(folder)) return files;
    std::string at = folder;
    if (at.size() > 1 && at.back() == '/') at.pop_back();
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(BranchFolder(branch) + (at == "/" ? "" : at), error)) {
        const std::string name = entry.path().filename().string();
        // A name of four characters or fewer has nothing left in front of the suffix.
        if (!entry.is_directory(error) || name.size() <= 4 || name.compare(name.size() - 4, 4, kFileSuffix) != 0)
            continue;
        files.push_back((at == "/" ? "" : at) + "/" + name.substr(0, name.size() - 4));
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool OwnRepository::AddFile(const std::string& branch, const std::string& path, const std::string& bytes,
                            const std::string& user, const std::string& comment, std::string* why) {
    if (!HasBranch(branch) || !IsValidPath(path) || path.back() == '/') {
        if (why != nullptr) *why = "Invalid file " + JoinBranchPath(branch, path) + ".";
        return false;
    }
    ChangeLock lock(root_);
    const std::string folder = FileFolder(branch, path);
    std::error_code error;
    // Tested under the lock, so two callers adding the same path cannot both find it free.
    if (fs::exists(folder, error)) {
        if (why != nullptr) *why = JoinBranchPath(branch, path) + " exists already.";
        return false;
    }
    fs::create_directories(folder, error);
    // The contents go in before the log, because the log is what makes a version count as
    // existing.
    return lock.Held() && !error && WriteWhole(folder + "/1", bytes, why) &&
           WriteWhole(folder + "/log", "1\t" + OneLine(user) + "\t" + NowUtc() + "\t" + OneLine(comment) + "\n", why);
}

bool OwnRepository::IsFile(const std::string& branch, const std::string& path) const {
    std::error_code error;
    return HasBranch(branch) && IsValidPath(path) && path.back() != '/' &&
           fs::is_directory(FileFolder(branch, path), error);
}

// Takes the number from the newest log entry, not from the version files. 0 means no such file or
// no usable log entry.
int32_t OwnRepository::HeadVersion(const std::string& branch, const std::string& path) const {
    if (!IsFile(branch, path)) return 0;
    const std::vector<Revision> revisions = History(branch, path);
    return revisions.empty() ? 0 : revisions.front().version;
}

bool OwnRepository::ReadVersion(const std::string& branch, const std::string& path, int32_t version,
                                std::string* bytes) const {
    return IsFile(branch, path) && version > 0 &&
           ReadWhole(FileFolder(branch, path) + "/" + std::to_string(version), bytes);
}

// An empty result means that nobody holds the file. The newline that Lock writes after the name is
// stripped.
std::string OwnRepository::LockedBy(const std::string& branch, const std::string& path) const {
    std::string holder;
    if (IsFile(branch, path)) ReadWhole(FileFolder(branch, path) + "/lock", &holder);
    while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\r')) holder.pop_back();
    return holder;
}

bool OwnRepository::Lock(const std::string& branch, const std::string& path, const std::string& user,
                         std::string* why) {
    if (!IsFile(branch, path)) {
        if (why != nullptr) *why = JoinBranchPath(branch, path) + " is not in the repository.";
        return false;
    }
    ChangeLock lock(root_);
    const std::string holder = LockedBy(branch, path);
    // A second Lock by the same user is refused as well.
    if (!holder.empty()) {
        if (why != nullptr) *why = JoinBranchPath(branch, path) + " is checked out by " + holder + ".";
        return false;
    }
    return lock.Held() && WriteWhole(FileFolder(branch, path) + "/lock", user + "\n", why);
}

bool OwnRepository::Unlock(const std::string& branch, const std::string& path, const std::string& user,
                           std::string* why) {
    ChangeLock lock(root_);
    // LockedBy gives an empty text for an unlocked file, which an empty user would match, hence
    // the extra test.
    if (LockedBy(branch, path) != user || user.empty()) {
        if (why != nullptr) *why = "You do not have " + JoinBranchPath(branch, path) + " checked out.";
        return false;
    }
    return lock.Held() && ::unlink((FileFolder(branch, path) + "/lock").c_str()) == 0;
}

// Returns the new version number, 0 if the bytes equal the newest version, or -1 on failure. The
// caller must hold the checkout, and a failed write leaves it in place.
int32_t OwnRepository::CheckIn(const std::string& branch, const std::string& path, const std::string& user,
                               const std::string& comment, const std::string& bytes, bool keep, std::string* why) {
    ChangeLock lock(root_);
    if (!lock.Held() || !IsFile(branch, path)) return -1;
    if (LockedBy(branch, path) != user || user.empty()) {
        if (why != nullptr) *why = "You do not have " + JoinBranchPath(branch, path) + " checked out.";
        return -1;
    }
    const std::string folder = FileFolder(branch, path);
    const int32_t head = HeadVersion(branch, path);
    std::string newest;
    int32_t made = 0;
    // If the newest version cannot be read, the bytes count as changed and a new version is made.
    if (!ReadVersion(branch, path, head, &newest) || newest != bytes) {
        made = head + 1;
        std::string log;
        ReadWhole(folder + "/log", &log);
        log += std::to_string(made) + "\t" + OneLine(user) + "\t" + NowUtc() + "\t" + OneLine(comment) + "\n";
        // With head at 3, the contents go to "4" and then the log gains its line for 4. If the log
        // write fails, HeadVersion still says 3 and the next check-in writes "4" again.
        if (!WriteWhole(folder + "/" + std::to_string(made), bytes, why) || !WriteWhole(folder + "/log", log, why))
            return -1;
    }
    // The checkout ends here for unchanged contents too, unless keep is set.
    if (!keep) ::unlink((folder + "/lock").c_str());
    return made;
}

// The log grows at its end, while the result has the newest revision first, which HeadVersion
// relies on.
std::vector<OwnRepository::Revision> OwnRepository::History(const std::string& branch,
                                                            const std::string& path) const {
    std::vector<Revision> revisions;
    std::string log;
    if (!IsFile(branch, path) || !ReadWhole(FileFolder(branch, path) + "/log", &log)) return revisions;
    for (const std::string& line : Lines(log)) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        std::string field;
        while (std::getline(split, field, '\t')) fields.push_back(field);
        if (fields.empty()) continue;
        Revision revision;
        revision.version = int32_t(std::strtol(fields[0].c_str(), nullptr, 10));
        // A record may have fewer fields: an empty comment leaves nothing after the last tab, so
        // getline yields three fields and comment keeps its default.
        if (fields.size() > 1) revision.user = fields[1];
        if (fields.size() > 2) revision.time = fields[2];
        if (fields.size() > 3) revision.comment = fields[3];
        // strtol gives 0 for text that is not a number, so such lines are skipped.
        if (revision.version > 0) revisions.insert(revisions.begin(), revision);
    }
    return revisions;
}

// Stores one line per mapped folder in the user's own file. Tabs and newlines in local are refused
// because they delimit that line. The branch needs a valid name but need not exist.
bool OwnRepository::SetWorkingFolder(const std::string& user, const std::string& branch, const std::string& folder,
                                     const std::string& local, std::string* why) {
    if (!IsValidName(user) || !IsValidBranch(branch) || !IsValidPath(folder) || local.empty() ||
        local.find_first_of("\t\n") != std::string::npos) {
        if (why != nullptr) *why = "Invalid working folder.";
        return false;
    }
    std::string at = folder;
    if (at.size() > 1 && at.back() == '/') at.pop_back();
    // The closing tab makes the key match whole folders only: "main::/src" does not replace the
    // line for "main::/src2".
    const std::string key = JoinBranchPath(branch, at) + "\t";
    ChangeLock lock(root_);
    const std::string file = root_ + "/workfolders/" + user;
    std::string text;
    ReadWhole(file, &text);
    std::string kept;
    for (const std::string& line : Lines(text))
        if (line.compare(0, key.size(), key) != 0) kept += line + "\n";
    kept += key + local + "\n";
    return lock.Held() && WriteWhole(file, kept, why);
}

// Maps a repository folder to a local one through the deepest mapping that covers it, or returns
// an empty text if none does.
std::string OwnRepository::WorkingFolder(const std::string& user, const std::string& branch,
                                         const std::string& folder) const {
    std::string text;
    if (!IsValidName(user) || !ReadWhole(root_ + "/workfolders/" + user, &text)) return std::string();
    std::string at = folder;
    if (at.size() > 1 && at.back() == '/') at.pop_back();
    std::string best, bestLocal;
    for (const std::string& line : Lines(text)) {
        const size_t tab = line.find('\t');
        std::string mappedBranch, mapped;
        if (tab == std::string::npos || !SplitBranchPath(line.substr(0, tab), &mappedBranch, &mapped)) continue;
        if (mappedBranch != branch) continue;
        // The character after the prefix must be a slash, so "/src" covers "/src/lib" but not
        // "/src2".
        const bool covers = at == mapped || mapped == "/" ||
                            (at.compare(0, mapped.size(), mapped) == 0 && at.size() > mapped.size() &&
                             at[mapped.size()] == '/');
        // A longer mapping is a deeper one and wins over its parents, whatever the order of the
        // lines.
        if (covers && mapped.size() >= best.size()) {
            best = mapped;
            bestLocal = line.substr(tab + 1);
        }
    }
    if (bestLocal.empty()) return std::string();
    // With "/src" mapped to "/w", "/src/lib" leaves "lib" and gives "/w/lib"; "/src" itself leaves
    // nothing and gives "/w". The root is handled apart because its one character is already the
    // slash to skip.
    const std::string rest = best == "/" ? at.substr(1) : at.substr(best.size() + (at.size() > best.size() ? 1 : 0));
    if (rest.empty()) return bestLocal;
    return bestLocal + (bestLocal.back() == '/' ? "" : "/") + rest;
}

}  // namespace ax::scc
