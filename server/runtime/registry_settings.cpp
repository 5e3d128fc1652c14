/*
 * Keeps registry values as text in a name/value list and derives the server's settings from such
 * text. Loading copies the values of the main key and of its axcgi subkeys into the cache; lookups
 * are then answered from the cache alone, while sets go to the cache and the registry together.
 * The mutex is recursive because SetValue and WriteAll call WriteValue while holding it. The Read
 * functions at the end only ask for text by name, so the values must be loaded before them, and
 * each has its own answer for missing or malformed text.
 */
#include "server/runtime/registry_settings.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdlib>

#include "platform/registry/registry.h"
#include "server/runtime/error_log.h"

namespace reg = ax::platform::registry;

namespace {


// Unsigned decimal as the C library reads it: leading digits, else 0.
uint32_t DecimalOf(const std::string& text) {
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

// Splits "name.sub" into the value name and the key path it lives in.
void Locate(const std::string& keyPath, const std::string& fullName, std::string* valueName,
            std::string* path) {
    // Only the first 254 characters of the full name take part, the part after the dot included.
    std::string name = fullName.substr(0, 254);
    // The first dot decides: under key path K, "Color.3" becomes value "Color" in K\axcgi\3, while
    // "Color" alone stays in K itself.
    size_t dot = name.find('.');
    *path = keyPath;
    if (dot == std::string::npos) {
        *valueName = name;
        return;
    }
    *valueName = name.substr(0, dot);
    *path += "\\axcgi\\" + name.substr(dot + 1);
}

}  // namespace

// Appends without looking for an existing pair of that name. Lookups search from the back, so the
// pair added last is the one they see.
bool AssocArray::AddPair(const std::string& name, const std::string& value) {
    if (name.empty()) return false;
    pairs_.emplace_back(name, value);
    return true;
}

bool AssocArray::SetValue(const std::string& name, const std::string& value) {
    if (name.empty()) return false;
    // Changes the last matching pair, the same one GetValue would return, and appends a new pair
    // only when there is none.
    for (auto it = pairs_.rbegin(); it != pairs_.rend(); ++it)
        if (it->NameEquals(name)) return it->SetValue(value);
    pairs_.emplace_back(name, value);
    return true;
}

bool AssocArray::GetValue(const std::string& name, std::string& out) const {
    if (name.empty()) return false;
    for (auto it = pairs_.rbegin(); it != pairs_.rend(); ++it)
        if (it->NameEquals(name)) return it->GetValue(out);
    return false;
}

bool AssocArray::RemoveKey(const std::string& name) {
    if (name.empty()) return false;
    for (auto it = pairs_.rbegin(); it != pairs_.rend(); ++it)
        if (it->NameEquals(name)) {
            // A reverse iterator's base() points one element past it, hence the std::next: for a
            // match at index 1, it.base() is index 2 and std::next(it).base() is index 1. Only the
            // last match goes, so an earlier pair of the same name becomes visible again.
            pairs_.erase(std::next(it).base());
            return true;
        }
    return false;
}

int CAXRegistry::Open() {
    return LoadValues(nullptr);
}

// Merges into the cache without clearing it, so entries the registry does not have stay. The
// result is the cache's size on failure too; a failure to open or read the main key shows in
// errorText_.
int CAXRegistry::LoadValues(std::vector<int32_t>* subKeys) {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    reg::Key key;
    if (reg::Key::Open(reg::Root::Machine, keyPath_, &key) != 0) {
        errorText_ = "Unable to open registry key: " + keyPath_;
        return static_cast<int>(cache_.Count());
    }
    reg::ValueList values;
    std::string why;
    if (key.ReadAll(&values, &why) != 0) {
        errorText_ = "Unable to open registry key: " + keyPath_;
        return static_cast<int>(cache_.Count());
    }
    for (const auto& v : values) cache_.SetValue(v.name, reg::ValueText(v));
    reg::Key cgi;
    std::vector<std::string> subs;
    // A missing or unreadable axcgi key is no error: the load ends with the main key's values.
    if (key.OpenSub("axcgi", &cgi) == 0 && cgi.SubKeys(&subs) == 0) {
        for (const auto& sub : subs) {
            // Noted before the subkey is opened, so a subkey that cannot be read is still listed.
            // A name without leading digits is listed as 0.
            if (subKeys != nullptr)
                subKeys->push_back(static_cast<int32_t>(std::strtol(sub.c_str(), nullptr, 10)));
            reg::Key subKey;
            reg::ValueList subValues;
            if (cgi.OpenSub(sub, &subKey) != 0 || subKey.ReadAll(&subValues) != 0) continue;
            // "Color" in subkey 3 is cached as "Color.3", the form GetValue and SetValue build
            // from index 3 and Locate takes apart again.
            for (const auto& v : subValues) cache_.SetValue(v.name + "." + sub, reg::ValueText(v));
        }
    }
    return static_cast<int>(cache_.Count());
}

bool CAXRegistry::GetValue(const std::string& name, std::string& out, int index) {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    if (cache_.Count() == 0) return false;
    // Index 0 means the main key, so no suffix is added.
    std::string full = index != 0 ? name + "." + std::to_string(index) : name;
    return cache_.GetValue(full, out);
}

bool CAXRegistry::SetValue(const std::string& name, const std::string& text, int index) {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    std::string full = index != 0 ? name + "." + std::to_string(index) : name;
    std::string before;
    // Remembered before the cache changes, because a failed registry write below must restore the
    // old text, or remove the entry if there was none.
    bool had = cache_.GetValue(full, before);
    if (!cache_.SetValue(full, text)) {
        errorText_ = "Unable to set property with key " + full + ".\n";
        return false;
    }
    if (WriteValue(full, text)) return true;
    // The registry still holds what it held: so does the cache.
    if (had)
        cache_.SetValue(full, before);
    else
        cache_.RemoveKey(full);
    return false;
}

bool CAXRegistry::DeleteValue(const char* name, bool cacheOnly) {
    // A null name becomes an empty one, which RemoveKey refuses, so the call returns false.
    return DeleteValueString(name != nullptr ? std::string(name) : std::string(), cacheOnly);
}

bool CAXRegistry::DeleteValueString(const std::string& name, bool cacheOnly) {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    // The cache decides whether the value exists: a name it does not hold is refused without
    // touching the registry.
    if (!cache_.RemoveKey(name)) {
        errorText_ = "Unable to delete property with key " + name + ".\n";
        return false;
    }
    if (cacheOnly) return true;
    std::string valueName, path;
    Locate(keyPath_, name, &valueName, &path);
    reg::Key key;
    // The cache entry is already gone, so from here on the result is true and a registry failure
    // is told only through errorText_.
    if (reg::Key::Open(reg::Root::Machine, path, &key) != 0) {
        errorText_ = "Unable to delete registry value: " + path;
        return true;
    }
    int rc = key.DeleteValue(valueName);
    // -ENOENT means the value was already absent, which is the state wanted.
    if (rc != 0 && rc != -ENOENT) errorText_ = "Unable to delete registry value: " + path + "  " + valueName;
    return true;
}

bool CAXRegistry::WriteAll() {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    bool all = true;
    const auto pairs = cache_.Pairs();
    // A failed write does not stop the rest; the result is false if at least one failed, and
    // errorText_ then describes the last failure.
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it)
        if (!WriteValue(it->Name(), it->Value())) all = false;
    return all;
}

bool CAXRegistry::WriteValue(const std::string& name, const std::string& text) {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    std::string valueName, path;
    Locate(keyPath_, name, &valueName, &path);
    reg::Key key;
    if (reg::Key::Create(reg::Root::Machine, path, &key) != 0) {
        errorText_ = "Unable to create registry key: " + path;
        return false;
    }
    // Set by the callback before it returns, so that an error names the kind of value being
    // written. It stays empty when Modify fails without running the callback, and the general text
    // is used.
    std::string failure;
    // The callback returns 0 after changing the list, 1 when the stored value already matches, and
    // a negative errno value for a type it cannot write. An existing value keeps its type and the
    // text is converted to it; a new value is stored as a string.
    int rc = key.Modify([&](reg::ValueList& values) {
        auto it = std::find_if(values.begin(), values.end(),
                               [&](const reg::Value& v) { return v.name == valueName; });
        if (it == values.end()) {
            failure = "Unable to set registry value: ";
            values.push_back(reg::Value::String(valueName, text));
            return 0;
        }
        switch (it->type) {
            case reg::ValueType::Dword: {
                failure = "Unable to set DWORD registry value: ";
                // Compared as numbers, so "080" matches a stored 80 and changes nothing. Text
                // without leading digits counts as 0.
                uint32_t n = DecimalOf(text);
                if (n == it->dword) return 1;
                it->dword = n;
                return 0;
            }
            case reg::ValueType::String:
                failure = "Unable to set STRING registry value: ";
                if (it->bytes == text) return 1;
                it->bytes = text;
                return 0;
            case reg::ValueType::Binary: {
                failure = "Unable to set Binary registry value: ";
                // Only the exact text "1" gives byte 1; "01" or "true" gives 0. Only the first
                // stored byte is compared, so a longer value that begins with the right byte is
                // left alone, while a differing one is replaced by a single byte.
                char byte = text == "1" ? 1 : 0;
                if (!it->bytes.empty() && it->bytes[0] == byte) return 1;
                it->bytes = std::string(1, byte);
                return 0;
            }
        }
        failure = "Invalid registry value data type: ";
        return -EINVAL;
    });
    if (rc != 0) {
        errorText_ = (failure.empty() ? std::string("Unable to set registry value: ") : failure) + path +
                     "  " + valueName;
        return false;
    }
    return true;
}

// Moves a pending port into force at startup. With RebootServerPort "5200" and ServerPort "5100",
// "5200" is written to ServerPort and 5200 returned; if that write fails, the result is 5100, the
// port still in force. A pending port counts only when ServerPort can be read too, otherwise the
// result is 99.
uint32_t ReadServerPort(CAXRegistryInd& registry) {
    std::string reboot, current;
    if (!registry.GetValue("RebootServerPort", reboot)) {
        // No port pending for this start: the one in force, which is what an
        // administrator who sets only "ServerPort" means.
        if (registry.GetValue("ServerPort", current)) return DecimalOf(current);
        LogMessage(kLogWarning, "Unable to read from registry entry: RebootServerPort");
        return 99;
    }
    uint32_t port = DecimalOf(reboot);
    if (!registry.GetValue("ServerPort", current)) {
        LogMessage(kLogWarning, "Unable to read from registry entry: ServerPort");
        return 99;
    }
    // Nothing is written when both texts give the same number, as on later starts with the same
    // pending value.
    if (DecimalOf(current) != port && !registry.SetValue("ServerPort", reboot)) {
        LogMessage(kLogWarning, "Unable to write to registry entry: ServerPort");
        return DecimalOf(current);
    }
    return port;
}

// Settles port and address independently, so trouble with one does not keep the other from being
// read. Both outputs are always filled, with the defaults where nothing could be read, and false
// means at least one read or write failed. The pointers must not be null.
bool ReadDirectoryServerLocation(CAXRegistryInd& registry, uint32_t* port, std::string* address) {
    *port = 5100;
    *address = "localhost";
    bool result = true;
    std::string reboot, current;
    // Without a pending value the value in force holds, as for the listening port.
    if (!registry.GetValue("RebootDirectoryServerPort", reboot)) {
        if (registry.GetValue("DirectoryServerPort", current)) {
            *port = DecimalOf(current);
        } else {
            result = false;
            LogMessage(kLogWarning, "Unable to read from registry entry: RebootDirectoryServerPort");
        }
    } else if (!registry.GetValue("DirectoryServerPort", current)) {
        result = false;
        LogMessage(kLogWarning, "Unable to read from registry entry: DirectoryServerPort");
    } else {
        *port = DecimalOf(current);
        // Ports are compared as numbers, so "05100" and "5100" are equal; the addresses further
        // down are compared as exact text.
        if (DecimalOf(reboot) != *port) {
            if (registry.SetValue("DirectoryServerPort", reboot)) {
                *port = DecimalOf(reboot);
            } else {
                // The value in force, already stored in the output, remains the answer when the
                // pending one cannot be written.
                result = false;
                LogMessage(kLogWarning, "Unable to write to registry entry: DirectoryServerPort");
            }
        }
    }
    if (!registry.GetValue("RebootDirectoryServerAddress", reboot)) {
        if (registry.GetValue("DirectoryServerAddress", current)) {
            *address = current;
        } else {
            result = false;
            LogMessage(kLogWarning, "Unable to read from registry entry: RebootDirectoryServerAddress");
        }
    } else if (!registry.GetValue("DirectoryServerAddress", current)) {
        result = false;
        LogMessage(kLogWarning, "Unable to read from registry entry: DirectoryServerAddress");
    } else {
        *address = current;
        if (reboot != current) {
            if (registry.SetValue("DirectoryServerAddress", reboot)) {
                *address = reboot;
            } else {
                result = false;
                LogMessage(kLogWarning, "Unable to write to registry entry: DirectoryServerAddress");
            }
        }
    }
    return result;
}

// Flushing is the default: a missing or empty value, or one with a character that is not a digit,
// leaves it on. "0" turns it off.
bool ReadFlushFilesAfterWrite(CAXRegistryInd& registry) {
    std::string text;
    if (!registry.GetValue("FlushFilesAfterWrite", text) || text.empty()) return true;
    for (char c : text)
        if (c < '0' || c > '9') return true;
    return DecimalOf(text) != 0;
}

CConnectionLimits ReadConnectionLimits(CAXRegistryInd& registry) {
    CConnectionLimits limits;
    // The fallback passed in is the field's own initial value, so a setting that is missing,
    // empty, not all digits, too long or zero leaves that limit as CConnectionLimits defines it.
    auto positive = [&](const char* name, int64_t fallback) {
        std::string text;
        // Nine digits reach at most 999999999, which fits both the 32 bits of DecimalOf and an
        // int, so neither that conversion nor the casts below can lose anything.
        if (!registry.GetValue(name, text) || text.empty() || text.size() > 9) return fallback;
        for (char c : text)
            if (c < '0' || c > '9') return fallback;
        const int64_t value = DecimalOf(text);
        return value > 0 ? value : fallback;
    };
    limits.maxConnections = static_cast<size_t>(
        positive("MaxConnections", static_cast<int64_t>(limits.maxConnections)));
    limits.arrivalSeconds = static_cast<int>(positive("RequestArrivalSeconds", limits.arrivalSeconds));
    limits.maxPendingPerAddress = static_cast<size_t>(
        positive("MaxPendingLogonsPerAddress", static_cast<int64_t>(limits.maxPendingPerAddress)));
    limits.logonGraceSeconds = static_cast<int>(positive("LogonGraceSeconds", limits.logonGraceSeconds));
    // The registry holds kilobytes and the field bytes, so the fallback is divided by 1024 first
    // and the result multiplied back: "2048" gives 2097152 bytes.
    limits.bugReportBytes =
        static_cast<size_t>(positive("MaxBugReportKB", static_cast<int64_t>(limits.bugReportBytes / 1024))) * 1024;
    return limits;
}

// Follows the same rules as the connection limits, with the result in bytes: "64" gives 65536,
// while "0", "64k" or a text of ten digits gives the default.
size_t ReadBugDescriptionBytes(CAXRegistryInd& registry) {
    std::string text;
    if (!registry.GetValue("MaxBugDescriptionKB", text) || text.empty() || text.size() > 9)
        return kDefaultBugDescriptionKB * 1024;
    for (char c : text)
        if (c < '0' || c > '9') return kDefaultBugDescriptionKB * 1024;
    const int64_t value = DecimalOf(text);
    return value > 0 ? static_cast<size_t>(value) * 1024 : kDefaultBugDescriptionKB * 1024;
}

long ReadMessageLogRows(CAXRegistryInd& registry) {
    std::string text;
    // The length check also rejects numbers padded with zeros past nine characters; they give the
    // default like other unusable text.
    if (!registry.GetValue("MaxMessageLogRows", text) || text.empty() || text.size() > 9)
        return kDefaultMessageLogRows;
    for (char c : text)
        if (c < '0' || c > '9') return kDefaultMessageLogRows;
    const int64_t value = DecimalOf(text);
    return value > 0 ? static_cast<long>(value) : kDefaultMessageLogRows;
}

std::string ReadLogDirectory(CAXRegistryInd& registry, const std::string& programDirectory) {
    std::string dir;
    if (!registry.GetValue("LogDirectory", dir) || dir.empty()) dir = programDirectory;
    // The result always ends in a slash, so a file name can be appended directly: "/var/log/ax"
    // becomes "/var/log/ax/". The empty test comes first because back() must not be called on an
    // empty string.
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

// Returns 0 when there is no usable setting, which the caller must tell apart from a real count.
uint32_t ReadPasswordHashIterations(CAXRegistryInd& registry) {
    std::string text;
    if (!registry.GetValue("PasswordHashIterations", text) || text.empty() || text.size() > 8) return 0;
    for (char c : text)
        if (c < '0' || c > '9') return 0;
    const int64_t value = DecimalOf(text);
    // Both bounds are included, and a number outside them is not clamped: "1000" gives 1000, "999"
    // gives 0.
    return value >= 1000 && value <= 10000000 ? static_cast<uint32_t>(value) : 0;
}

std::string ReadListenAddress(CAXRegistryInd& registry) {
    std::string text;
    // A missing value and an empty one look the same to the caller; the functions below take empty
    // as every address.
    if (!registry.GetValue("ListenAddress", text)) return {};
    return text;
}

bool ListensBeyondThisMachine(const std::string& listenAddress) {
    in_addr address{};
    if (listenAddress.empty() || ::inet_pton(AF_INET, listenAddress.c_str(), &address) != 1) return true;
    // 127.0.0.0/8: the loopback network, which no other machine reaches.
    return (ntohl(address.s_addr) >> 24) != 127;
}

// Starts with "it" and ends with the reason given, so it is a clause for the caller's sentence:
// port 5100 and no address begin "it cannot listen on port 5100 of every address".
std::string ListenFailureText(int port, const std::string& listenAddress, const std::string& why) {
    return "it cannot listen on port " + std::to_string(port) + " of " +
           (listenAddress.empty() ? std::string("every address") : listenAddress) +
           " (registry values ServerPort and ListenAddress): " + why;
}

// whatIsMissing must read as a clause after "while", and howToGiveIt as the start of a sentence
// without its full stop, because the text goes on after each of them.
std::string OpenListenRefusal(const std::string& server, const std::string& listenAddress,
                              const std::string& whatIsMissing, const std::string& howToGiveIt) {
    return server + " does not listen beyond this machine (registry value ListenAddress: " +
           (listenAddress.empty() ? std::string("none, so every address") : listenAddress) + ") while " +
           whatIsMissing + ". " + howToGiveIt + ", or set ListenAddress to 127.0.0.1, and start it again.";
}
