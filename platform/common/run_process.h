// Running an outside program (a source-control tool, for instance) the safe
// way: from an argument vector, never through a shell, in a session and
// process group of its own without a controlling terminal, with a private
// temporary folder for the run, an optional text on its standard input (a
// password the tool asks for stays off its command line), its output read
// into memory, its exit code read, and a time-out after which the whole
// process group is killed.
// Safe for concurrent use (each run forks its own child and owns its folder);
// the environment must not change while a run starts.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ax::platform {

// A folder of mode 0700 under $TMPDIR (or /tmp) that only this user can
// enter, removed with everything in it when the object goes.
class PrivateFolder {
public:
    // Creates the folder; Path() is empty, and *why says why, when that fails.
    explicit PrivateFolder(const char* prefix = "ax_run", std::string* why = nullptr);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::string& Path() const { return path_; }
    // The path of a name inside the folder.
    std::string PathOf(const std::string& name) const { return path_ + "/" + name; }
    // Creates a new file of mode 0600 with these bytes (an existing file is
    // an error). Returns 0, or a negative errno with *why set.
    int WriteFile(const std::string& name, const std::string& bytes, std::string* why = nullptr) const;

private:
    std::string path_;
};

struct ProcessSpec {
    // argv[0] is a path, or a name looked up in PATH; each element reaches the
    // program as one argument, unchanged.
    std::vector<std::string> argv;
    // The folder the program starts in; empty: the run's private folder.
    std::string workingFolder;
    // Variables set (or replaced) in the program's environment on top of
    // ours. TMPDIR is always the run's private folder.
    std::vector<std::pair<std::string, std::string>> environment;
    // Written to the program's standard input, which is then closed; an empty
    // text gives it /dev/null.
    std::string input;
    // Standard error joins standard output; otherwise it is kept apart.
    bool joinErrors = false;
    // After this long the program's process group is killed; 0 or less: no limit.
    int timeoutMilliseconds = 240000;
};

struct ProcessOutcome {
    // The program was executed (false: it could not be started, see startErrno).
    bool started = false;
    int startErrno = 0;
    // Killed with its process group when the time-out ran out; the output is
    // what it had written until then.
    bool timedOut = false;
    // The exit code of a program that ended by itself; -1 otherwise.
    int exitCode = -1;
    // The signal that ended it (0 when it exited).
    int signal = 0;
    std::string output;
    std::string errors;

    // Ended by itself with exit code 0.
    bool Succeeded() const { return started && !timedOut && exitCode == 0; }
    // Ended by itself, whatever its exit code.
    bool Completed() const { return started && !timedOut && signal == 0; }
};

// Runs the program and waits for it (and for the end of its output) or for
// the time-out. Returns 0 when it ran to its end (whatever its exit code),
// -ETIMEDOUT when it was killed at the time-out, or a negative errno when it
// could not be started (outcome->startErrno holds it); *why (optional) says
// what went wrong in the last two cases.
int RunProcess(const ProcessSpec& spec, ProcessOutcome* outcome, std::string* why = nullptr);

// A file's path as a program's argument of its own: a path that begins with
// "-" gets "./" in front, so that no program takes it for an option (it still
// names the same file); any other path is returned unchanged.
std::string PathArgument(const std::string& path);

}  // namespace ax::platform
