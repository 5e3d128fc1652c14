// The server's registry settings: every value of its machine key (and of the
// web gateways' sub keys below "axcgi", cached as "name.subkey") read into a
// cache at start-up, reads answered from the cache, changes written through.
// The listening port and the directory server's location follow the rule
// that a pending "Reboot..." value replaces the one in force at start-up.
// Safe for concurrent use: connection threads read while an admin session writes.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "server/runtime/connection_thread.h"

// The product server's key.
inline constexpr const char* kServerRegistryKey = "Software\\Norvane Software\\Ambrix Pro\\Ambrix Server";

// A cached value: name and its text.
class NamedPair {
public:
    NamedPair() = default;
    NamedPair(std::string name, std::string value) : name_(std::move(name)), value_(std::move(value)) {}
    virtual ~NamedPair() = default;
    void Set(const std::string& name, const std::string& value) {
        name_ = name;
        value_ = value;
    }
    // Sets the value when the name is not empty; returns whether it did.
    bool SetValue(const std::string& value) {
        if (name_.empty()) return false;
        value_ = value;
        return true;
    }
    // The value into out; false (and out empty) for an empty name.
    bool GetValue(std::string& out) const {
        if (name_.empty()) {
            out.clear();
            return false;
        }
        out = value_;
        return true;
    }
    // Byte-exact: names are case-sensitive in the cache.
    bool NameEquals(const std::string& name) const { return name_ == name; }
    const std::string& Name() const { return name_; }
    const std::string& Value() const { return value_; }

private:
    std::string name_;
    std::string value_;
};

// The value cache: names compare exactly (case and length). SetValue
// replaces the value of the last entry of an equal name or appends, GetValue
// searches from the last entry back, RemoveKey removes the first equal entry
// found from the end; AddPair appends whatever is there. Each refuses an
// empty name (false).
class AssocArray {
public:
    AssocArray() { pairs_.reserve(20); }
    bool AddPair(const std::string& name, const std::string& value);
    bool SetValue(const std::string& name, const std::string& value);
    bool GetValue(const std::string& name, std::string& out) const;
    bool RemoveKey(const std::string& name);
    size_t Count() const { return pairs_.size(); }
    const std::vector<NamedPair>& Pairs() const { return pairs_; }
    void Clear() { pairs_.clear(); }

private:
    std::vector<NamedPair> pairs_;
};

class CAXRegistryInd {
public:
    virtual ~CAXRegistryInd() = default;
    virtual int Open() = 0;
    virtual bool GetValue(const std::string& name, std::string& out, int index = 0) = 0;
    virtual bool SetValue(const std::string& name, const std::string& text, int index = 0) = 0;
    virtual bool DeleteValue(const char* name, bool cacheOnly = false) = 0;
    virtual bool DeleteValueString(const std::string& name, bool cacheOnly = false) = 0;
    virtual bool WriteAll() = 0;

    // The message of the last failure.
    std::string GetErrorText() const {
        std::lock_guard<std::recursive_mutex> hold(mutex_);
        return errorText_;
    }

protected:
    mutable std::recursive_mutex mutex_;  // guards the cache and the error text
    AssocArray cache_;
    std::string errorText_;
};

class CAXRegistry : public CAXRegistryInd {
public:
    // keyPath: the machine key below the registry's machine root.
    explicit CAXRegistry(std::string keyPath = kServerRegistryKey) : keyPath_(std::move(keyPath)) {}

    // Reads every value into the cache. Returns the number of cached values;
    // 0 with the error text set when the key cannot be opened.
    int Open() override;
    // The cached text of name (name "." index when index is not 0); false when absent.
    bool GetValue(const std::string& name, std::string& out, int index = 0) override;
    // Caches the text and writes it through; false with the error text set when
    // the write fails (the cache then keeps what it had before).
    bool SetValue(const std::string& name, const std::string& text, int index = 0) override;
    bool DeleteValue(const char* name, bool cacheOnly = false) override;
    // Removes the cached entry and, unless cacheOnly, the registry value;
    // true whenever the cached entry existed (a registry failure only sets
    // the error text).
    bool DeleteValueString(const std::string& name, bool cacheOnly = false) override;
    // Writes every cached entry, last first; true when all succeeded.
    bool WriteAll() override;

    // Fills the cache; subKeys (optional) gets the numbers of the "axcgi" sub keys.
    int LoadValues(std::vector<int32_t>* subKeys);
    // Writes one value as the key holds it (type kept; unchanged values are
    // not rewritten). True on success, false with the error text set.
    bool WriteValue(const std::string& name, const std::string& text);

    const std::string& KeyPath() const { return keyPath_; }

private:
    std::string keyPath_;
};

// The listening port: a pending "RebootServerPort" replaces "ServerPort";
// "ServerPort" alone is the port; 99 when "RebootServerPort" is there
// without "ServerPort" or neither is (logged as a warning).
uint32_t ReadServerPort(CAXRegistryInd& registry);
// The directory server's port and address (5100 and "localhost" by default),
// taking over pending "Reboot..." values ("DirectoryServerPort" and
// "DirectoryServerAddress" alone hold as they are); false when a pending
// value is there without the value in force, when neither is there, or when
// a value could not be written (each case logged as a warning).
bool ReadDirectoryServerLocation(CAXRegistryInd& registry, uint32_t* port, std::string* address);
// Whether files are flushed after each write: only a "FlushFilesAfterWrite"
// that is the number 0 turns it off.
bool ReadFlushFilesAfterWrite(CAXRegistryInd& registry);
// The folder of the start-up log: "LogDirectory", else programDirectory; ends with "/".
std::string ReadLogDirectory(CAXRegistryInd& registry, const std::string& programDirectory);
// The bounds of every connection: "MaxConnections" (connections served at
// once, 1000 when absent), "RequestArrivalSeconds" (seconds within which a
// request must arrive whole once it began, 120 when absent),
// "MaxPendingLogonsPerAddress" (connections without a log-on from one
// address, 500 when absent), "LogonGraceSeconds" (seconds a connection may
// stay without a log-on, 120 when absent) and "MaxBugReportKB" (the longest
// report the public bug page may send, in KB, 256 when absent); a value that
// is not a positive number keeps the default. The payload folder stays empty.
CConnectionLimits ReadConnectionLimits(CAXRegistryInd& registry);
// The longest description a report of the public bug page may hold, in
// bytes: "MaxBugDescriptionKB" KB, a positive number (64 when absent or not one).
inline constexpr size_t kDefaultBugDescriptionKB = 64;
size_t ReadBugDescriptionBytes(CAXRegistryInd& registry);
// The rows a server's message log keeps at most: "MaxMessageLogRows", a
// positive number (100000 when absent or not one); the oldest go first.
inline constexpr long kDefaultMessageLogRows = 100000;
long ReadMessageLogRows(CAXRegistryInd& registry);
// The dotted IPv4 address the server listens on: "ListenAddress" ("127.0.0.1"
// keeps it to this machine); empty, for every local address, when the value
// is missing or empty. The listening socket refuses an address that does not
// parse.
std::string ReadListenAddress(CAXRegistryInd& registry);
// Whether a server listening on this address (as ReadListenAddress gives it)
// can be reached from other machines: true for every address (empty) and
// for any address outside 127.0.0.0/8 (one that does not parse counts as
// reachable too).
bool ListensBeyondThisMachine(const std::string& listenAddress);
// The text with which a server refuses to listen beyond this machine while
// a secret that keeps others out is empty or known: "<server> does not
// listen beyond this machine (registry value ListenAddress: ...) while
// <whatIsMissing>. <howToGiveIt>, or set ListenAddress to 127.0.0.1, and
// start it again."
std::string OpenListenRefusal(const std::string& server, const std::string& listenAddress,
                              const std::string& whatIsMissing, const std::string& howToGiveIt);
// Why a server could not listen, for its console and its start-up log: "it
// cannot listen on port <port> of <address> (registry values ServerPort and
// ListenAddress): <why>", the address being "every address" when none is set.
std::string ListenFailureText(int port, const std::string& listenAddress, const std::string& why);
// The work factor (PBKDF2 iterations) of the password hashes the server makes
// from now on: "PasswordHashIterations", a number from 1000 to 10000000; 0,
// for the hashers' own default (60000), when the value is missing or outside
// those bounds. Hashes already stored keep the work factor they were made with.
uint32_t ReadPasswordHashIterations(CAXRegistryInd& registry);
