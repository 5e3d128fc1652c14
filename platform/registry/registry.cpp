/*
 * Keeps a tree of registry keys as folders on disk, with each key's values in one text file inside
 * its folder. A path is checked and split, joined to a root folder and wrapped in a Key, which
 * holds only the folder name. Reads load and parse the whole value file without a lock; writes go
 * through Modify, which locks the key, loads the values, lets a callback change them and stores
 * them through a temporary file and a rename. Because of that rename a reader sees either the old
 * file or the new one. Calls return 0 or a negative errno value, with the reason in why when it is
 * given.
 */
#include "platform/registry/registry.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/common/errno_text.h"
#include "platform/common/hex_text.h"

namespace ax::platform::registry {
namespace {

// The leading dot keeps these files apart from subkeys: SplitPath refuses parts that start with a
// dot, and SubKeys skips such entries.
constexpr const char* kValuesFile = ".values";
constexpr const char* kLockFile = ".lock";
// Load skips this line because it starts with '#'. Other comment lines in a value file are skipped
// too, so they are gone after the next Store.
constexpr const char* kHeader = "# registry key values: type, name and data, tab-separated\n";
// A settings file far above this is not ours; refuse it instead of reading it whole.
constexpr off_t kMaxFileBytes = 16 * 1024 * 1024;

int Fail(int err, const std::string& what, std::string* why) {
    if (why != nullptr) *why = what + ": " + ErrnoText(err);
    return -err;
}

// For failures that have no errno of their own, such as a malformed path, a damaged file or a
// value of the wrong type; all of them return -EINVAL.
int Refuse(const std::string& text, std::string* why) {
    if (why != nullptr) *why = text;
    return -EINVAL;
}

// Splits a key path at "\" and "/" into checked parts.
int SplitPath(const std::string& path, std::vector<std::string>* parts, std::string* why) {
    parts->clear();
    std::string part;
    // An empty part means a leading, trailing or doubled separator. Refusing a leading dot shuts
    // out "..", which would climb out of the root, and the names kept for the key's own files.
    // "Software\App/Main" gives the three parts Software, App and Main.
    auto flush = [&]() -> bool {
        if (part.empty() || part[0] == '.') return false;
        parts->push_back(part);
        part.clear();
        return true;
    };
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!flush()) return Refuse("invalid registry key path \"" + path + "\"", why);
        } else if (c == '\0') {
            // A zero byte would end the path early once it is passed to the system as a C string,
            // so a different folder would be opened.
            return Refuse("invalid registry key path \"" + path + "\"", why);
        } else {
            part += c;
        }
    }
    if (!flush()) return Refuse("invalid registry key path \"" + path + "\"", why);
    return 0;
}

std::string Join(const std::string& base, const std::vector<std::string>& parts) {
    std::string out = base;
    for (const auto& p : parts) out += "/" + p;
    return out;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p with mode 0700 for every folder it makes.
int MakeFolders(const std::string& path, std::string* why) {
    std::string sofar;
    size_t pos = 0;
    // For "/a/b" the prefixes are "", "/a" and "/a/b"; the empty one, from the leading slash, is
    // skipped.
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos) next = path.size();
        sofar = path.substr(0, next);
        pos = next + 1;
        if (sofar.empty()) continue;
        // EEXIST is accepted, so two processes creating the same key both succeed. The folder
        // check that follows catches a plain file already using the name.
        if (mkdir(sofar.c_str(), 0700) != 0 && errno != EEXIST)
            return Fail(errno, "cannot create " + sofar, why);
        if (!IsFolder(sofar)) return Fail(ENOTDIR, "cannot create " + sofar, why);
    }
    return 0;
}

// Tab and newline separate fields and lines in the value file, and '%' starts an escape, so none
// of them may appear raw. Bytes from 0x80 up pass unchanged, which keeps UTF-8 text readable.
bool NeedsEscape(unsigned char c) {
    return c < 0x20 || c == 0x7f || c == '%';
}

// A tab becomes "%09" and a percent sign "%25". The loop variable is unsigned, so c >> 4 stays
// within 0 to 15 for high bytes too.
std::string Escape(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (NeedsEscape(c)) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Unescape(const std::string& text, std::string* out) {
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out->push_back(text[i]);
            continue;
        }
        // Both hex digits must be present: in "%41" the last index is 2 and the size 3, so it
        // passes and gives 'A', while "%4" is refused.
        if (i + 2 >= text.size()) return false;
        int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out->push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return true;
}

bool ParseLine(const std::string& line, Value* v) {
    // Only the first two tabs separate fields: type, name, data. Names and strings were written
    // with their own tabs escaped, so the split cannot fall inside a name.
    size_t t1 = line.find('\t');
    if (t1 == std::string::npos) return false;
    size_t t2 = line.find('\t', t1 + 1);
    if (t2 == std::string::npos) return false;
    std::string type = line.substr(0, t1);
    if (!Unescape(line.substr(t1 + 1, t2 - t1 - 1), &v->name)) return false;
    std::string data = line.substr(t2 + 1);
    v->bytes.clear();
    v->dword = 0;
    if (type == "string") {
        v->type = ValueType::String;
        return Unescape(data, &v->bytes);
    }
    if (type == "dword") {
        v->type = ValueType::Dword;
        // Ten digits are enough for 4294967295, the largest value, and the limit keeps the sum
        // below from overflowing 64 bits. 4294967296 also has ten digits and is caught by the
        // range check after the loop.
        if (data.empty() || data.size() > 10) return false;
        uint64_t n = 0;
        for (char c : data) {
            if (c < '0' || c > '9') return false;
            n = n * 10 + static_cast<uint64_t>(c - '0');
        }
        if (n > 0xFFFFFFFFull) return false;
        v->dword = static_cast<uint32_t>(n);
        return true;
    }
    if (type == "binary") {
        v->type = ValueType::Binary;
        // Each byte is two hex digits, so an odd count means a damaged line. "0AFF" gives the
        // bytes 0x0A and 0xFF.
        if (data.size() % 2 != 0) return false;
        for (size_t i = 0; i < data.size(); i += 2) {
            int hi = HexDigit(data[i]), lo = HexDigit(data[i + 1]);
            if (hi < 0 || lo < 0) return false;
            v->bytes.push_back(static_cast<char>(hi * 16 + lo));
        }
        return true;
    }
    // An unknown type fails the line, and with it the whole load. Modify therefore stops before
    // Store instead of rewriting the file without a line it did not understand.
    return false;
}

// Must stay the inverse of ParseLine: a new value type needs a case in both, and in TypeName. Each
// line ends with a newline, since Load treats a last line without one as cut short.
std::string Format(const ValueList& values) {
    std::string out = kHeader;
    for (const auto& v : values) {
        switch (v.type) {
            case ValueType::String: out += "string\t" + Escape(v.name) + "\t" + Escape(v.bytes); break;
            case ValueType::Dword: out += "dword\t" + Escape(v.name) + "\t" + std::to_string(v.dword); break;
            case ValueType::Binary:
                out += "binary\t" + Escape(v.name) + "\t" + HexText(v.bytes.data(), v.bytes.size());
                break;
        }
        out += "\n";
    }
    return out;
}

// Reads the key's value file; a missing file is a key without values.
int Load(const std::string& folder, ValueList* out, std::string* why) {
    out->clear();
    // Checked separately so that a key that does not exist gives -ENOENT, while an existing key
    // with no value file gives 0 and an empty list.
    if (!IsFolder(folder)) return Fail(ENOENT, "registry key " + folder, why);
    const std::string path = folder + "/" + kValuesFile;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return 0;
        return Fail(errno, "cannot read " + path, why);
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        // errno is saved first because close may change it.
        int err = errno;
        close(fd);
        return Fail(err, "cannot read " + path, why);
    }
    if (st.st_size > kMaxFileBytes) {
        close(fd);
        return Refuse(path + " is too large for a registry key", why);
    }
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < text.size()) {
        ssize_t n = read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            close(fd);
            return Fail(err, "cannot read " + path, why);
        }
        // The file ended before the size that fstat reported; the text is then shortened to what
        // was read.
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    text.resize(got);
    size_t pos = 0;
    int lineNo = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) return Refuse(path + " is damaged: its last line is cut short", why);
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (line.empty() || line[0] == '#') continue;
        Value v;
        if (!ParseLine(line, &v)) return Refuse(path + " is damaged at line " + std::to_string(lineNo), why);
        // When a name appears twice the later line wins, but it keeps the place of the first.
        auto same = std::find_if(out->begin(), out->end(), [&](const Value& o) { return o.name == v.name; });
        if (same != out->end())
            *same = std::move(v);
        else
            out->push_back(std::move(v));
    }
    return 0;
}

// Returns a positive errno value, not the negative form used elsewhere, because Store passes it on
// to Fail. The loop is needed since write may take only part of the bytes.
int WriteAllBytes(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        done += static_cast<size_t>(n);
    }
    return 0;
}

// Replaces the key's value file by a new one in one rename.
int Store(const std::string& folder, const ValueList& values, std::string* why) {
    // The temporary file lies in the key's own folder, so the rename stays within one file system
    // and replaces the old file in a single step.
    std::string tmpl = folder + "/" + kValuesFile + ".XXXXXX";
    int fd = mkostemp(tmpl.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0) return Fail(errno, "cannot write registry key " + folder, why);
    int err = WriteAllBytes(fd, Format(values));
    // The data is flushed before the rename, so that after a crash the final name does not point
    // at contents that never reached the disk.
    if (err == 0 && fsync(fd) != 0) err = errno;
    if (close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && rename(tmpl.c_str(), (folder + "/" + kValuesFile).c_str()) != 0) err = errno;
    if (err != 0) {
        // On any failure the old value file is still in place; only the temporary file is removed.
        unlink(tmpl.c_str());
        return Fail(err, "cannot write registry key " + folder, why);
    }
    // Flushing the folder makes the rename itself durable. Errors are ignored here because the new
    // file is already in place and visible to readers.
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return 0;
}

// The key's exclusive lock, held while the object lives. Each holder opens
// the lock file anew, so threads of one process exclude each other as well.
class KeyLock {
public:
    // A constructor cannot return a code, so the outcome is kept for Result(), which must be
    // checked before the key is touched.
    KeyLock(const std::string& folder, std::string* why) {
        std::string path = folder + "/" + kLockFile;
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            result_ = Fail(errno == ENOENT ? ENOENT : errno, "cannot lock registry key " + folder, why);
            return;
        }
        // Waits without a time limit until the present holder lets go; a signal only restarts the
        // wait.
        while (flock(fd_, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            result_ = Fail(errno, "cannot lock registry key " + folder, why);
            return;
        }
        // A key deleted while we waited: its folder was renamed away.
        if (!IsFolder(folder)) result_ = Fail(ENOENT, "registry key " + folder, why);
    }
    ~KeyLock() {
        // Closing the descriptor releases the lock. The lock file stays on disk, so that later
        // holders all lock the same file.
        if (fd_ >= 0) close(fd_);
    }
    int Result() const { return result_; }

private:
    int fd_ = -1;
    int result_ = 0;
};

// Names are compared byte by byte, so upper and lower case make different values.
ValueList::iterator FindValue(ValueList& values, const std::string& name) {
    return std::find_if(values.begin(), values.end(), [&](const Value& v) { return v.name == name; });
}

const char* TypeName(ValueType t) {
    switch (t) {
        case ValueType::String: return "string";
        case ValueType::Dword: return "dword";
        case ValueType::Binary: return "binary";
    }
    return "unknown";
}

}  // namespace

Value Value::String(std::string name, std::string text) {
    Value v;
    v.name = std::move(name);
    v.type = ValueType::String;
    v.bytes = std::move(text);
    return v;
}

Value Value::Dword(std::string name, uint32_t number) {
    Value v;
    v.name = std::move(name);
    v.type = ValueType::Dword;
    v.dword = number;
    return v;
}

Value Value::Binary(std::string name, std::string bytes) {
    Value v;
    v.name = std::move(name);
    v.type = ValueType::Binary;
    v.bytes = std::move(bytes);
    return v;
}

// AX_REGISTRY_ROOT, when set and not empty, moves both trees: "/tmp/r" gives "/tmp/r/machine" and
// "/tmp/r/user". Otherwise the machine tree has a fixed place, and the user tree follows
// XDG_CONFIG_HOME, then HOME. A relative path in either of those two is passed over, since it
// would depend on the current folder. An empty result means no place was found, and callers must
// refuse it.
std::string RootFolder(Root root) {
    const char* sub = root == Root::Machine ? "machine" : "user";
    if (const char* r = getenv("AX_REGISTRY_ROOT"); r != nullptr && *r != '\0')
        return std::string(r) + "/" + sub;
    if (root == Root::Machine) return "/var/lib/ambrix/registry";
    if (const char* x = getenv("XDG_CONFIG_HOME"); x != nullptr && *x == '/')
        return std::string(x) + "/ambrix/registry";
    if (const char* h = getenv("HOME"); h != nullptr && *h == '/')
        return std::string(h) + "/.config/ambrix/registry";
    return std::string();
}

int Key::Open(Root root, const std::string& path, Key* out, std::string* why) {
    std::vector<std::string> parts;
    if (int rc = SplitPath(path, &parts, why); rc != 0) return rc;
    std::string base = RootFolder(root);
    if (base.empty()) return Refuse("no folder for the user's registry (HOME is not set)", why);
    std::string folder = Join(base, parts);
    if (!IsFolder(folder)) return Fail(ENOENT, "registry key " + path, why);
    *out = Key(folder);
    return 0;
}

// An existing key is opened just the same, with its values untouched. Missing folders are made
// along the whole path, the root included.
int Key::Create(Root root, const std::string& path, Key* out, std::string* why) {
    std::vector<std::string> parts;
    if (int rc = SplitPath(path, &parts, why); rc != 0) return rc;
    std::string base = RootFolder(root);
    if (base.empty()) return Refuse("no folder for the user's registry (HOME is not set)", why);
    std::string folder = Join(base, parts);
    if (int rc = MakeFolders(folder, why); rc != 0) return rc;
    *out = Key(folder);
    return 0;
}

int Key::Delete(Root root, const std::string& path, std::string* why) {
    Key key;
    // Opening first gives -ENOENT for a missing key before anything is changed.
    if (int rc = Open(root, path, &key, why); rc != 0) return rc;
    return key.DeleteThis(path, why);
}

int Key::DeleteSub(const std::string& path, std::string* why) const {
    Key key;
    if (int rc = OpenSub(path, &key, why); rc != 0) return rc;
    return key.DeleteThis(path, why);
}

int Key::DeleteThis(const std::string& path, std::string* why) const {
    const Key& key = *this;
    // Renamed away first: a writer that waits for the lock then finds the key
    // gone instead of writing into a half-removed folder.
    std::string parent = key.folder_.substr(0, key.folder_.rfind('/'));
    // Made next to the key so that the rename stays within one file system. The leading dot hides
    // it from SubKeys while the removal runs.
    std::string tomb = parent + "/.deleted.XXXXXX";
    if (mkdtemp(tomb.data()) == nullptr) return Fail(errno, "cannot delete registry key " + path, why);
    std::string target = tomb + "/key";
    if (rename(key.folder_.c_str(), target.c_str()) != 0) {
        int err = errno;
        // The key is still in place and the new folder is empty, so rmdir is enough to undo the
        // attempt.
        rmdir(tomb.c_str());
        return Fail(err, "cannot delete registry key " + path, why);
    }
    // From here the key no longer exists under its name, so an error while clearing the contents
    // does not change the result. Subkeys go with the folder.
    std::error_code ec;
    std::filesystem::remove_all(tomb, ec);
    return 0;
}

// The path may go several levels down but not up, as SplitPath refuses "..".
int Key::OpenSub(const std::string& path, Key* out, std::string* why) const {
    std::vector<std::string> parts;
    if (int rc = SplitPath(path, &parts, why); rc != 0) return rc;
    std::string folder = Join(folder_, parts);
    if (!IsFolder(folder)) return Fail(ENOENT, "registry key " + folder, why);
    *out = Key(folder);
    return 0;
}

int Key::CreateSub(const std::string& path, Key* out, std::string* why) const {
    std::vector<std::string> parts;
    if (int rc = SplitPath(path, &parts, why); rc != 0) return rc;
    std::string folder = Join(folder_, parts);
    if (int rc = MakeFolders(folder, why); rc != 0) return rc;
    *out = Key(folder);
    return 0;
}

int Key::ReadAll(ValueList* out, std::string* why) const {
    if (folder_.empty()) return Refuse("registry key not open", why);
    return Load(folder_, out, why);
}

// Each call loads the whole file again. To get several values from the same moment, use ReadAll
// once. A missing value and a missing key both return -ENOENT and differ only in the text of why.
int Key::Read(const std::string& name, Value* out, std::string* why) const {
    ValueList values;
    if (int rc = ReadAll(&values, why); rc != 0) return rc;
    auto it = FindValue(values, name);
    if (it == values.end()) {
        if (why != nullptr) *why = "no registry value \"" + name + "\"";
        return -ENOENT;
    }
    *out = *it;
    return 0;
}

namespace {
// No conversion between types is made: asking for a string where a dword is stored gives -EINVAL,
// which callers can tell from -ENOENT for a missing value.
int ReadTyped(const Key& key, const std::string& name, ValueType want, Value* v, std::string* why) {
    if (int rc = key.Read(name, v, why); rc != 0) return rc;
    if (v->type != want)
        return Refuse(
            "registry value \"" + name + "\" is a " + TypeName(v->type) + ", not a " + TypeName(want), why);
    return 0;
}
}  // namespace

// Works on a local Value, so out keeps its old content when the read fails; the dword and binary
// forms do the same.
int Key::ReadString(const std::string& name, std::string* out, std::string* why) const {
    Value v;
    if (int rc = ReadTyped(*this, name, ValueType::String, &v, why); rc != 0) return rc;
    *out = std::move(v.bytes);
    return 0;
}

int Key::ReadDword(const std::string& name, uint32_t* out, std::string* why) const {
    Value v;
    if (int rc = ReadTyped(*this, name, ValueType::Dword, &v, why); rc != 0) return rc;
    *out = v.dword;
    return 0;
}

int Key::ReadBinary(const std::string& name, std::string* out, std::string* why) const {
    Value v;
    if (int rc = ReadTyped(*this, name, ValueType::Binary, &v, why); rc != 0) return rc;
    *out = std::move(v.bytes);
    return 0;
}

int Key::SubKeys(std::vector<std::string>* out, std::string* why) const {
    out->clear();
    if (folder_.empty()) return Refuse("registry key not open", why);
    DIR* dir = opendir(folder_.c_str());
    if (dir == nullptr) return Fail(errno, "registry key " + folder_, why);
    while (dirent* e = readdir(dir)) {
        // Skips "." and "..", the value and lock files, and folders of keys being deleted.
        if (e->d_name[0] == '.') continue;
        if (IsFolder(folder_ + "/" + e->d_name)) out->push_back(e->d_name);
    }
    closedir(dir);
    // readdir gives no fixed order, so sorting makes the result repeatable.
    std::sort(out->begin(), out->end());
    return 0;
}

int Key::RestrictToOwner(std::string* why) const {
    if (!IsOpen()) return Refuse("the registry key is not open", why);
    // Opened without following a link, so that a link put in the key's place
    // never hands its target's modes over.
    auto restrict = [&](const std::string& path, int flags, mode_t mode) -> int {
        // The mode is read and changed through this one descriptor, so both steps act on the same
        // file even if the name is replaced in between.
        const int fd = open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
        // A key that has never been written has no value or lock file, so a missing one is not an
        // error.
        if (fd < 0) return errno == ENOENT ? 0 : Fail(errno, "cannot open " + path, why);
        struct stat st;
        int result = 0;
        if (fstat(fd, &st) != 0)
            result = Fail(errno, "cannot read the mode of " + path, why);
        else if ((st.st_mode & 07777) != mode && fchmod(fd, mode) != 0)
            result = Fail(errno, "cannot change the mode of " + path, why);
        close(fd);
        return result;
    };
    // The folder comes first: once it is 0700, other ordinary users can no longer reach the files
    // inside while their modes are changed. Subkey folders keep the modes they have.
    if (const int r = restrict(folder_, O_RDONLY | O_DIRECTORY, 0700); r != 0) return r;
    for (const char* file : {kValuesFile, kLockFile})
        if (const int r = restrict(folder_ + "/" + file, O_RDONLY, 0600); r != 0) return r;
    return 0;
}

// The callback decides what happens next: a negative result is passed back with nothing stored, 1
// means success with nothing to store, and other results lead to Store. It must not write to the
// same key itself, because that call would open the lock file anew and wait for the lock held
// here.
int Key::Modify(const std::function<int(ValueList&)>& change, std::string* why) const {
    if (folder_.empty()) return Refuse("registry key not open", why);
    // Taken before the load and held until after the store. Otherwise two writers could load the
    // same values, and the second store would drop the first one's change.
    KeyLock lock(folder_, why);
    if (lock.Result() != 0) return lock.Result();
    ValueList values;
    if (int rc = Load(folder_, &values, why); rc != 0) return rc;
    int rc = change(values);
    if (rc < 0) return rc;
    if (rc == 1) return 0;
    return Store(folder_, values, why);
}

// A value that is replaced keeps its place in the list, and so its line in the file; a new one
// goes to the end. The type may change along with the data.
void SetValue(ValueList& values, Value value) {
    auto it = FindValue(values, value.name);
    if (it != values.end())
        *it = std::move(value);
    else
        values.push_back(std::move(value));
}

std::string ValueText(const Value& value) {
    switch (value.type) {
        case ValueType::String: return value.bytes;
        case ValueType::Dword: return std::to_string(value.dword);
        // Only the first byte counts: 02 gives "1", while 00 01 and an empty value give "0".
        case ValueType::Binary: return !value.bytes.empty() && value.bytes[0] != 0 ? "1" : "0";
    }
    return {};
}

// Every call rewrites and flushes the whole file, so several changes that belong together are
// better made in one Modify, which also shows them to readers at once.
int Key::Write(const Value& value, std::string* why) const {
    return Modify(
        [&](ValueList& values) {
            SetValue(values, value);
            return 0;
        },
        why);
}

int Key::WriteString(const std::string& name, const std::string& text, std::string* why) const {
    return Write(Value::String(name, text), why);
}

int Key::WriteDword(const std::string& name, uint32_t number, std::string* why) const {
    return Write(Value::Dword(name, number), why);
}

int Key::WriteBinary(const std::string& name, const std::string& bytes, std::string* why) const {
    return Write(Value::Binary(name, bytes), why);
}

int Key::DeleteValue(const std::string& name, std::string* why) const {
    return Modify(
        [&](ValueList& values) {
            auto it = FindValue(values, name);
            if (it == values.end()) {
                if (why != nullptr) *why = "no registry value \"" + name + "\"";
                // The negative result makes Modify return before Store, so the file is left as it
                // was.
                return -ENOENT;
            }
            values.erase(it);
            return 0;
        },
        why);
}

}  // namespace ax::platform::registry
