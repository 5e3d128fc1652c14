// Source-control tools for the tests of the client's integration:
// - CvsTestRepository: a real CVS repository (Debian's cvs) in the test's
//   folder, with modules imported and working copies checked out;
// - CvsTestPserver: that repository served by "cvs pserver" on 127.0.0.1 on
//   a port the kernel hands out, started by the test itself the way inetd
//   would (one pserver per connection, the connection as its standard input
//   and output), with a password file of its own. Run as root (as CI does),
//   the pserver maps its CVS user to the unprivileged system user "nobody",
//   who is given the repository (and the right to pass through the test's
//   folder to it); otherwise it maps to the user running the test;
// - ToolStandins: the tools without a Debian package (p4, pcli, soscmd)
//   stood in by one small program (client/scc/tools/testdata/
//   tool_standin.cpp) installed under their names: it records its arguments
//   and prints what the test prepared, or hands over to a real program.
// One thread at a time per object (the pserver's listener has a thread of
// its own).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/env.h"

namespace ax::testing {

// Runs the real cvs (found through PATH) in a folder; its exit code, with
// both outputs in *out when given. -1 when it could not start.
int RunCvs(const std::vector<std::string>& args, const std::string& folder, std::string* out = nullptr,
           const std::string& input = std::string());

class CvsTestRepository {
public:
    // A new repository in root (created); false when cvs init failed.
    bool Init(const std::string& root);
    // Imports a module of files (relative path to contents) with the message.
    bool Import(const std::string& module, const std::map<std::string, std::string>& files,
                const std::string& scratch);
    // Checks the module out into folder/name (root: a local path or a pserver root).
    bool Checkout(const std::string& module, const std::string& folder, const std::string& name,
                  const std::string& root = std::string());
    const std::string& Root() const { return root_; }

private:
    std::string root_;
};

class CvsTestPserver {
public:
    CvsTestPserver() = default;
    ~CvsTestPserver();
    CvsTestPserver(const CvsTestPserver&) = delete;
    CvsTestPserver& operator=(const CvsTestPserver&) = delete;

    // Serves the repository under root to the CVS user with that password.
    // shareFrom: the test's own folder, below which the system user of the
    // pserver is let through to the repository. False with *why.
    bool Start(const std::string& root, const std::string& user, const std::string& password,
               const std::string& shareFrom, std::string* why);
    void Stop();
    // After the test changed the repository through its local root (as
    // root, the files it wrote are root's): gives it to the pserver's
    // system account again.
    void GiveRepositoryBack();
    uint16_t Port() const { return port_; }
    // ":pserver:user@127.0.0.1:port/root"
    std::string RootFor(const std::string& user) const;
    // The system account the pserver works as.
    const std::string& SystemUser() const { return systemUser_; }

private:
    void Serve();

    std::string root_;
    std::string tmp_;
    std::string systemUser_;
    uint16_t port_ = 0;
    int listener_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::thread thread_;
    std::vector<pid_t> children_;
};

class ToolStandins {
public:
    // Installs the stand-in program under each name in folder (created) and
    // points the stand-ins at it for their answers and their record.
    ToolStandins(const std::string& folder, const std::string& program, const std::vector<std::string>& names);

    // The stand-in started as name, with command among its arguments, prints
    // output (and errors on standard error) and ends with the exit code.
    void Answer(const std::string& name, const std::string& command, const std::string& output,
                const std::string& errors = std::string(), int exitCode = 0) const;
    // ... waits until it is killed.
    void Hang(const std::string& name, const std::string& command) const;
    // Started as name, the stand-in records its call and then runs program
    // with the same arguments (a real tool behind the record).
    void PassThrough(const std::string& name, const std::string& program) const;

    struct Call {
        std::string name;
        std::vector<std::string> args;
        // The mode of the file CVS_PASSFILE named at the call ("missing"),
        // empty when the variable was not set.
        std::string passfileMode;
        std::string passfile;
    };
    std::vector<Call> Calls() const;
    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
    std::unique_ptr<ScopedEnv> dir_;
};

}  // namespace ax::testing
