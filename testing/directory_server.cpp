/*
 * Brings up a directory server as a child process and fills it over its network port.
 * StartDirectoryServer lays out the data folder, the environment and the registry values before it
 * launches the program, then learns the real port from the child's output. SetUpDirectory and
 * AddDirectoryPeople work against that port, turning each person into a user record through
 * DirectoryUserOf.
 */
#include "testing/directory_server.h"

#include <filesystem>
#include <system_error>

#include "foundation/values/ax_string.h"
#include "model/person.h"
#include "server/directory/directory_pairing.h"
#include "server/runtime/registry_settings.h"
#include "testing/password_hashes.h"

namespace ax::testing {

namespace {

constexpr const char* kDirectoryKey = "Software\\Norvane Software\\Directory Server\\Directory Server";
constexpr const char* kAdministrator = "Administrator";

}  // namespace

int StartDirectoryServer(ChildProcesses& children, const std::string& program, const std::string& dtd,
                         const std::string& dataFolder, int port,
                         std::vector<std::unique_ptr<ScopedEnv>>& env, std::string* why, pid_t* pid,
                         int* discoveryPort, bool cheapHashes) {
    std::error_code error;
    // The result is not checked on its own: copy_file sets error anew, and without the folder the
    // copy fails and is reported. Overwriting lets a folder be used for a second start.
    std::filesystem::create_directories(dataFolder, error);
    std::filesystem::copy_file(dtd, dataFolder + "/NorvaneDirectoryServerData.dtd",
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        *why = "cannot copy the directory's document type: " + error.message();
        return 0;
    }
    env.push_back(std::make_unique<ScopedEnv>("AX_DIRSERVER_DIR", dataFolder.c_str()));
    // Another directory server on this machine answers discovery on the
    // usual port; this one takes a port the system gives it and says which.
    env.push_back(std::make_unique<ScopedEnv>("AX_DS_DISCOVERY_PORT", "0"));
    {
        CAXRegistry registry(kDirectoryKey);
        registry.Open();
        // The first value refused ends the chain. A port of 0 is written as it is, so the port
        // really used is known only from the child's output.
        if (!registry.SetValue("ServerPort", std::to_string(port)) ||
            !registry.SetValue("RebootServerPort", std::to_string(port)) ||
            !registry.SetValue("ListenAddress", "127.0.0.1") ||
            (cheapHashes && !registry.SetValue("PasswordHashIterations", kCheapHashIterations))) {
            *why = "cannot write the directory server's registry key";
            return 0;
        }
    }
    int out = -1;
    const pid_t child = children.Start(program.c_str(), &out);
    // Set before the checks, so the caller has the id even when the child starts but never reports
    // a port; this function does not end it in that case.
    if (pid != nullptr) *pid = child;
    if (child <= 0) {
        *why = "cannot start " + program;
        return 0;
    }
    std::string seen;
    const int listening = ReadListeningPort(out, &seen);
    if (listening <= 0) {
        *why = program + " did not say where it listens: " + seen;
        return 0;
    }
    if (discoveryPort != nullptr) *discoveryPort = ReportedDiscoveryPort(seen);
    return listening;
}

bool AddDirectoryPeople(int port, const std::vector<DirectoryPerson>& people, std::string* why) {
    // Stops at the first refusal without undoing anything: if the second of three people is
    // refused, the first stays saved and the third is never sent.
    for (const DirectoryPerson& person : people)
        if (!SaveDirectoryUser("127.0.0.1", port, kAdministrator, "", *DirectoryUserOf(person), nullptr, why))
            return false;
    return true;
}

std::unique_ptr<CNVUser> DirectoryUserOf(const DirectoryPerson& person) {
    auto user = std::make_unique<CNVUser>();
    user->LoginName.Assign(person.login.c_str());
    user->FirstName.Assign(person.first.c_str());
    user->LastName.Assign(person.last.c_str());
    user->Password.Assign(person.password.c_str());
    user->PwdMustChg = person.mustChange ? 1 : 0;
    // An empty string is not assigned, so that the record keeps the rights it was constructed
    // with.
    if (!person.commDenied.empty()) user->CommDenied.Assign(person.commDenied.c_str());
    if (!person.email.empty()) {
        user->SetPrimaryEmailType(1);
        user->SetPrimaryEmailAddress(CAXString(person.email.c_str()));
    }
    return user;
}

bool SetUpDirectory(int port, const std::string& communicationPassword,
                    const std::vector<DirectoryPerson>& people, std::string* why) {
    CAXString password;
    password.Assign(communicationPassword.c_str());
    // The && keeps the order: no person is sent unless the communication password was saved.
    return SaveDirectoryCommunicationPassword("127.0.0.1", port, kAdministrator, "", password, why) &&
           AddDirectoryPeople(port, people, why);
}

}  // namespace ax::testing
