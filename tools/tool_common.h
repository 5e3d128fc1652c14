// What the command-line tools share: their exit statuses (0 done, 1 failed
// with one line on standard error that names what failed and why, 2 wrong
// arguments with the usage), the port arguments and the administrators'
// passwords, which come from the environment or from a file it names, never
// from the command line, where other users could read them.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace ax::tools {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Prints the usage (its lines after "usage: ") to standard error; kExitUsage.
inline int Usage(const char* usage) {
    std::fprintf(stderr, "usage: %s\n", usage);
    return kExitUsage;
}

// Prints "program: what" as one line to standard error; kExitFailed.
inline int Fail(const char* program, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", program, what.c_str());
    return kExitFailed;
}

// A TCP port, 1 to 65535, written in decimal and nothing else.
inline bool ParsePort(const char* text, int* port) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value <= 0 || value > 65535) return false;
    *port = static_cast<int>(value);
    return true;
}

// Reads the first line of a password file (without its line end). False
// with *why naming the file and the system's reason when it cannot be read.
inline bool ReadPasswordFile(const std::string& path, std::string* out, std::string* why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *why = "cannot read the password file " + path + ": " + std::strerror(errno);
        return false;
    }
    std::getline(in, *out);
    if (!out->empty() && out->back() == '\r') out->pop_back();
    return true;
}

// An administrator's password: the first line of the file that
// <variable>_FILE names when that is set, else the value of <variable>, else
// fallback. False with *why when the named file cannot be read.
inline bool ReadPassword(const char* variable, const char* fallback, std::string* out, std::string* why) {
    const std::string fileVariable = std::string(variable) + "_FILE";
    const char* file = std::getenv(fileVariable.c_str());
    if (file != nullptr && *file != '\0') return ReadPasswordFile(file, out, why);
    const char* value = std::getenv(variable);
    *out = value != nullptr ? value : fallback;
    return true;
}

// The value of an environment variable, or fallback when it is unset.
inline const char* Env(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : fallback;
}

}  // namespace ax::tools
