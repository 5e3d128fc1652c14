// The real directory server program for tests: started as a child with its
// data in a test folder, then set up through its own admin protocol as its
// built-in administrator ("Administrator", empty password) would: the
// communication password saved, people added. Failures are results, never
// assertions, so that benchmarks may use it too. One thread at a time.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/person.h"
#include "testing/child_processes.h"
#include "testing/env.h"

namespace ax::testing {

// A person the test directory knows; the password is sent as entered (the
// directory keeps only its hash).
struct DirectoryPerson {
    DirectoryPerson(std::string login, std::string first, std::string last, std::string password,
                    bool mustChange = false, std::string commDenied = {})
        : login(std::move(login)), first(std::move(first)), last(std::move(last)),
          password(std::move(password)), mustChange(mustChange), commDenied(std::move(commDenied)) {}
    std::string login;
    std::string first;
    std::string last;
    std::string password;
    bool mustChange;
    // Rights denied in the directory's own administration ("1,2": none).
    std::string commDenied;
    // The person's e-mail address (none when empty).
    std::string email;
};

// Starts the directory server program with its data in dataFolder (made
// here, the document type dtd copied into it), listening on port (0: a free
// one of its choosing), under the registry root AX_REGISTRY_ROOT names at the
// call. It answers discovery on 127.0.0.1 at a UDP port of its own choosing,
// which *discoveryPort (optional) receives (0 when it said none). The
// variables the child needs are set in env, which the caller keeps as long as
// it likes; *pid (optional) is the child's id. It hashes passwords at the
// cheap work factor of tests (password_hashes.h), or with cheapHashes false
// at its own default. Its port, or 0 with *why.
int StartDirectoryServer(ChildProcesses& children, const std::string& program, const std::string& dtd,
                         const std::string& dataFolder, int port,
                         std::vector<std::unique_ptr<ScopedEnv>>& env, std::string* why, pid_t* pid = nullptr,
                         int* discoveryPort = nullptr, bool cheapHashes = true);

// The directory's record of the person (rights "1,2" when commDenied is empty).
std::unique_ptr<CNVUser> DirectoryUserOf(const DirectoryPerson& person);

// Adds each person to the directory server at 127.0.0.1:port, or replaces
// the person of the same login. True, or false with *why at the first refusal.
bool AddDirectoryPeople(int port, const std::vector<DirectoryPerson>& people, std::string* why);

// Saves the communication password of the directory server at
// 127.0.0.1:port, then adds the people. True, or false with *why.
bool SetUpDirectory(int port, const std::string& communicationPassword,
                    const std::vector<DirectoryPerson>& people, std::string* why);

}  // namespace ax::testing
