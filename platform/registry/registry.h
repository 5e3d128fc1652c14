// The settings registry: keys below two roots (machine and user), each key a
// folder, its values one file of typed lines (string, dword, binary). A write
// rewrites the file atomically (temporary file, then rename) under an
// exclusive lock on the key, so writers in several threads or processes never
// lose each other's values; readers see the file before or after a write,
// never half of it. Files are mode 0600, folders 0700.
// Safe for concurrent use (a Key object itself: one thread at a time).
//
// Roots: $AX_REGISTRY_ROOT/machine and $AX_REGISTRY_ROOT/user; without the
// variable, machine keys live under /var/lib/ambrix/registry and user keys
// under $XDG_CONFIG_HOME/ambrix/registry ($HOME/.config when that is unset).
// A key's values live in its folder's ".values": one line per value, type
// ("string", "dword", "binary"), name and data separated by tabs; names and
// strings escape control bytes and "%" as %XX, dwords are decimal, binary
// data hex. Sub keys are the folder's sub folders.
// Key paths separate their parts with "\" or "/"; parts are case-sensitive,
// must not be empty, "." or "..", nor begin with ".".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ax::platform::registry {

enum class Root { Machine, User };

// Numbered as the values' types are numbered where settings came from.
enum class ValueType : uint32_t { String = 1, Binary = 3, Dword = 4 };

struct Value {
    std::string name;
    ValueType type = ValueType::String;
    std::string bytes;   // String and Binary
    uint32_t dword = 0;  // Dword

    static Value String(std::string name, std::string text);
    static Value Dword(std::string name, uint32_t number);
    static Value Binary(std::string name, std::string bytes);
    bool operator==(const Value&) const = default;
};

// The values of one key, in the order they were first written.
using ValueList = std::vector<Value>;

// Sets a value in a list (as Modify hands it over), replacing one of the same
// name whatever its type; a new name goes to the end.
void SetValue(ValueList& values, Value value);

// A value as the settings that read registry values as texts take it: a
// string as it is, a dword as unsigned decimal, binary data as "1" or "0"
// by its first byte.
std::string ValueText(const Value& value);

// The folder that holds the keys of a root; empty when no home can be found.
std::string RootFolder(Root root);

class Key {
public:
    Key() = default;

    // Opens an existing key. Returns 0, -ENOENT when it does not exist, or
    // another negative errno (-EINVAL for a bad path) with why set.
    static int Open(Root root, const std::string& path, Key* out, std::string* why = nullptr);
    // Opens the key, creating it and the keys above it when missing. Returns 0
    // or a negative errno with why set.
    static int Create(Root root, const std::string& path, Key* out, std::string* why = nullptr);
    // Deletes the key with every key and value below it. Returns 0, -ENOENT
    // when it does not exist, or another negative errno with why set.
    static int Delete(Root root, const std::string& path, std::string* why = nullptr);

    // Deletes a key below this one (path relative to it) as Delete does.
    int DeleteSub(const std::string& path, std::string* why = nullptr) const;

    // A key below this one (path relative to it), opened or created.
    int OpenSub(const std::string& path, Key* out, std::string* why = nullptr) const;
    int CreateSub(const std::string& path, Key* out, std::string* why = nullptr) const;

    bool IsOpen() const { return !folder_.empty(); }
    // The key's folder.
    const std::string& Folder() const { return folder_; }

    // One value. Returns 0, -ENOENT when there is no value of that name, or a
    // negative errno with why set (-EINVAL for a damaged value file).
    int Read(const std::string& name, Value* out, std::string* why = nullptr) const;
    // Typed reads: as Read, and -EINVAL when the value has another type.
    int ReadString(const std::string& name, std::string* out, std::string* why = nullptr) const;
    int ReadDword(const std::string& name, uint32_t* out, std::string* why = nullptr) const;
    int ReadBinary(const std::string& name, std::string* out, std::string* why = nullptr) const;
    // Every value. Returns 0 or a negative errno with why set.
    int ReadAll(ValueList* out, std::string* why = nullptr) const;
    // The names of the keys directly below, sorted. Returns 0 or a negative errno.
    int SubKeys(std::vector<std::string>* out, std::string* why = nullptr) const;

    // Sets a value, replacing one of the same name whatever its type. Returns 0
    // or a negative errno with why set.
    int Write(const Value& value, std::string* why = nullptr) const;
    int WriteString(const std::string& name, const std::string& text, std::string* why = nullptr) const;
    int WriteDword(const std::string& name, uint32_t number, std::string* why = nullptr) const;
    int WriteBinary(const std::string& name, const std::string& bytes, std::string* why = nullptr) const;
    // Removes a value. Returns 0, -ENOENT when there was none, or a negative errno.
    int DeleteValue(const std::string& name, std::string* why = nullptr) const;

    // Takes every permission of group and others off the key's folder and
    // its files (0700 and 0600), whatever an older program left there; sub
    // keys are left as they are. Links are not followed. Returns 0 or a
    // negative errno with why set.
    int RestrictToOwner(std::string* why = nullptr) const;

    // Reads the values, lets change() alter them and writes them back, all
    // under the key's lock. change returns 0 to write, 1 to leave the file as
    // it was, or a negative code that Modify returns. Returns 0 or negative.
    int Modify(const std::function<int(ValueList&)>& change, std::string* why = nullptr) const;

private:
    // Removes this key's folder; path names it in messages.
    int DeleteThis(const std::string& path, std::string* why) const;
    explicit Key(std::string folder) : folder_(std::move(folder)) {}
    std::string folder_;
};

}  // namespace ax::platform::registry
