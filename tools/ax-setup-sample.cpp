// Sets up the sample project of a new installation on two running servers,
// speaking to each as its administrator does: the directory server gets a
// user "sampleadmin" with a password drawn at random (it keeps only a hash),
// the product server adds that user to its administrators, and the
// user, logged on as such, creates the project "Sample" with its defaults and
// adds it to the server's project list. The password is printed once, on
// standard output, and written nowhere else. When the product server already
// offers "Sample", or the directory has a user "sampleadmin" (the sample was
// made before, and renamed, made inactive or removed since), nothing is done
// and no password is printed or changed. Where AX_SAMPLE_MADE_FILE names a
// file, that file is the lasting mark of a sample made (written once the
// project is there, or found made before): while it exists, a server that
// offers no "Sample" gets none, even when "sampleadmin" was deleted since.
//
//   ax-setup-sample ADDRESS SERVER_PORT DIRECTORY_PORT
//
// The directory administrator's login is "Administrator" unless
// AX_DS_ADMIN_LOGIN says otherwise; its password is the first line of the
// file that AX_DS_ADMIN_PASSWORD_FILE names, else AX_DS_ADMIN_PASSWORD (empty
// when unset). The product server's local administrator password comes the
// same way from AX_ADMIN_PASSWORD_FILE or AX_ADMIN_PASSWORD (the server's
// default when unset). Passwords never come from the command line, where
// other users could read them. The tool waits up to AX_SETUP_WAIT seconds
// (120) for the product server to listen and to register with the directory
// server. Exit status 0 when the project is there, 1 when a step failed (one
// line says which and why), 2 for wrong arguments.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "foundation/protocol/ax_backend_server.h"
#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/values/ax_dropdown.h"
#include "messages/admin/admin_messages.h"
#include "model/person.h"
#include "platform/common/program_start.h"
#include "server/db/serverdb/server_options.h"
#include "server/db/serverdb/server_tables.h"
#include "server/directory/directory_pairing.h"
#include "server/session/server_message_factory.h"
#include "tools/tool_common.h"

namespace tools = ax::tools;

namespace {

constexpr const char* kProject = "Sample";
constexpr const char* kAdminLogin = "sampleadmin";
constexpr const char* kName = "ax-setup-sample";
constexpr uint16_t kDesktopClient = 1;
constexpr uint16_t kAdminUtility = 4;
// Status of a project folder that already holds a database.
constexpr uint8_t kFolderExists = 28;

class Session {
public:
    Session(const char* address, int port) : address_(address), port_(port) {
        connection_.SetMessageFactory(&ServerMessageFactory());
        connection_.CreateSocket(true);
    }
    bool Open() { return connection_.Connect(address_, port_); }
    std::unique_ptr<CAXRequestResponse> Ask(CAXRequest& request) {
        std::unique_ptr<CAXRequestResponse> answer;
        connection_.Transact(&request, answer);
        return answer;
    }
    void SetSessionId(int32_t id) { connection_.SetSessionId(id); }
    // The connection's status with its text, for a message.
    std::string Why(const char* step) {
        return std::string(step) + " failed (status " + std::to_string(connection_.GetStatus()) +
               "): " + ConnectionFailureText(connection_);
    }

private:
    const char* address_;
    int port_;
    CAXBackendServer connection_;
};

// Waits until the product server greets a desktop client (it listens and is
// registered with the directory server); *listed tells whether it offers the
// project. False with *why when the time ran out.
bool WaitForServer(const char* address, int port, int seconds, bool* listed, std::string* why) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        Session session(address, port);
        if (session.Open()) {
            CAXRequestConnect connect;
            connect.SetClientKind(kDesktopClient);
            auto answer = session.Ask(connect);
            auto* greeting = dynamic_cast<CAXRequestConnectResp*>(answer.get());
            if (greeting != nullptr && greeting->GetStatus() == 0) {
                *listed = false;
                const CAXDropdownData* databases = greeting->GetDatabaseList();
                *listed = databases != nullptr && databases->FindTextC(kProject) > 0;
                return true;
            }
            *why = session.Why("Connect");
        } else {
            *why = session.Why("Connecting");
        }
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

// Opens an admin session; the log-on's status (0: logged on), or -1 when no answer came.
int AdminLogOn(Session& session, const char* login, const char* password, std::string* why) {
    if (!session.Open()) {
        *why = session.Why("Connecting");
        return -1;
    }
    CAXRequestConnect connect;
    connect.SetClientKind(kAdminUtility);
    auto greeting = session.Ask(connect);
    if (!greeting || greeting->GetStatus() != 0) {
        *why = session.Why("The admin Connect");
        return -1;
    }
    CAXRequestAdminLogon logon;
    logon.m_loginName.Assign(login);
    logon.m_password.Assign(password);
    auto answer = session.Ask(logon);
    if (!answer) {
        *why = session.Why("The administrator's log-on");
        return -1;
    }
    if (answer->GetStatus() == 0)
        session.SetSessionId(answer->GetSessionId());
    else
        *why = session.Why("The administrator's log-on");
    return answer->GetStatus();
}

void LogOff(Session& session) {
    CAXRequestAdminLogoff logoff;
    session.Ask(logoff);
}

// Makes the sample administrator one of the product server's administrators
// through its local administrator: reads the administrators the server has
// now and, unless it is among them, saves them with the sample administrator
// added, so that nobody an installation made an administrator loses that.
// Done before the sample administrator logs on, so that no log-on of the
// setup fails and the server's log shows no refused attempt.
bool MakeServerAdministrator(const char* address, int port, const std::string& localPassword, std::string* why) {
    Session local(address, port);
    if (AdminLogOn(local, "", localPassword.c_str(), why) != 0) return false;
    CAXRequestUserList read;
    auto listed = local.Ask(read);
    auto* current = dynamic_cast<CAXRequestUserListResp*>(listed.get());
    if (current == nullptr || current->GetStatus() != 0) {
        *why = local.Why("Reading the administrators");
        LogOff(local);
        return false;
    }
    CAXRequestSaveCancelAdminUsers save;
    save.m_admins = std::make_unique<CNVUserList>();
    bool listedAlready = false;
    for (int32_t i = 1; current->m_admins && i <= current->m_admins->GetCount(); ++i) {
        const CNVUser* admin = current->m_admins->GetUser(i);
        if (admin == nullptr) continue;
        listedAlready = listedAlready || std::strcmp(admin->LoginName.GetCString(), kAdminLogin) == 0;
        auto* user = new CNVUser();
        user->LoginName = admin->LoginName;
        save.m_admins->AppendIfNotNull(user);
    }
    if (listedAlready) {
        LogOff(local);
        return true;
    }
    auto* user = new CNVUser();
    user->LoginName.Assign(kAdminLogin);
    save.m_admins->AppendIfNotNull(user);
    auto answer = local.Ask(save);
    const bool ok = answer && answer->GetStatus() == 0;
    if (!ok) *why = local.Why("Saving the administrators");
    LogOff(local);
    return ok;
}

// As the sample administrator: creates the project (or finds its folder made
// by an earlier run that stopped) and adds it to the project list.
bool CreateProject(Session& admin, std::string* why) {
    CAXRequestCreateDataBase create;
    create.m_directory.Assign(kProject);
    auto created = admin.Ask(create);
    if (!created) {
        *why = admin.Why("Creating the project");
        return false;
    }
    if (created->GetStatus() == kFolderExists) {
        CAXRequestCreateDataBase check;
        check.m_directory.Assign(kProject);
        check.m_onlyCheck = 1;
        auto addable = admin.Ask(check);
        if (!addable || addable->GetStatus() != 0) {
            *why = admin.Why("The folder of the project exists, and checking it");
            return false;
        }
    } else if (created->GetStatus() != 0) {
        *why = admin.Why("Creating the project");
        return false;
    }
    CAXRequestAddEditDataBase add;
    add.m_project = std::make_unique<CAXDbProject>();
    add.m_project->m_recordId = -1;
    add.m_project->m_description.Assign(kProject);
    add.m_project->m_folder.Assign(kProject);
    auto added = admin.Ask(add);
    if (!added || added->GetStatus() != 0) {
        *why = admin.Why("Adding the project to the server's list");
        return false;
    }
    return true;
}

// The file that marks the sample made, when one is named.
const char* MadeMark() {
    const char* path = tools::Env("AX_SAMPLE_MADE_FILE", "");
    return *path != '\0' ? path : nullptr;
}

bool SampleMadeBefore() {
    const char* mark = MadeMark();
    return mark != nullptr && ::access(mark, F_OK) == 0;
}

// Marks the sample made; false with *why when the mark cannot be written.
bool MarkSampleMade(std::string* why) {
    const char* mark = MadeMark();
    if (mark == nullptr || ::access(mark, F_OK) == 0) return true;
    FILE* file = std::fopen(mark, "w");
    if (file == nullptr || std::fclose(file) != 0) {
        *why = std::string("writing the mark of the sample made, ") + mark + ", failed: " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    ax::platform::TakeFileSizeLimitAsFullDisk();
    int serverPort = 0, directoryPort = 0;
    if (argc != 4 || !tools::ParsePort(argv[2], &serverPort) || !tools::ParsePort(argv[3], &directoryPort))
        return tools::Usage("ax-setup-sample ADDRESS SERVER_PORT DIRECTORY_PORT\n"
                            "  (the administrators' passwords from AX_DS_ADMIN_PASSWORD_FILE or "
                            "AX_DS_ADMIN_PASSWORD, and AX_ADMIN_PASSWORD_FILE or AX_ADMIN_PASSWORD)");
    const char* address = argv[1];
    const int wait = std::atoi(tools::Env("AX_SETUP_WAIT", "120"));
    std::string why, directoryPassword, localPassword;
    if (!tools::ReadPassword("AX_DS_ADMIN_PASSWORD", "", &directoryPassword, &why) ||
        !tools::ReadPassword("AX_ADMIN_PASSWORD", kDefaultLocalAdminPassword, &localPassword, &why))
        return tools::Fail(kName, why);

    bool listed = false;
    if (!WaitForServer(address, serverPort, wait > 0 ? wait : 120, &listed, &why))
        return tools::Fail(kName, "the server at " + std::string(address) + ":" + std::to_string(serverPort) +
                                      " is not ready: " + why);
    if (listed) {
        if (!MarkSampleMade(&why)) return tools::Fail(kName, why);
        std::printf("The project \"%s\" is set up.\n", kProject);
        return tools::kExitOk;
    }
    if (SampleMadeBefore()) {
        std::printf(
            "The server offers no project \"%s\" (renamed, made inactive or removed, or it could not be "
            "opened), and the sample was made here before: the sample is made only once, so nothing was "
            "changed.\n",
            kProject);
        return tools::kExitOk;
    }

    // The sample is made once: a sample administrator that exists already
    // tells that it was, and that the project was renamed, made inactive or
    // removed since. Nobody's password is changed for it.
    const char* directoryAdmin = tools::Env("AX_DS_ADMIN_LOGIN", "Administrator");
    const int made = FindDirectoryUser(address, directoryPort, directoryAdmin, directoryPassword.c_str(),
                                       kAdminLogin, &why);
    if (made < 0) return tools::Fail(kName, why);
    if (made == 1) {
        if (!MarkSampleMade(&why)) return tools::Fail(kName, why);
        std::printf(
            "The server offers no project \"%s\" (renamed, made inactive or removed, or it could not be "
            "opened), and its administrator \"%s\" is a directory user already: the sample is made only "
            "once, so nothing was changed.\n",
            kProject, kAdminLogin);
        return tools::kExitOk;
    }

    CAXString password;
    CNVUser user;
    user.LoginName.Assign(kAdminLogin);
    user.FirstName.Assign(kProject);
    user.LastName.Assign("Administrator");
    // No rights in the directory's own administration.
    user.CommDenied.Assign("1,2");
    if (!DrawUserPassword(password, &why)) return tools::Fail(kName, why);
    user.Password = password;
    if (!SaveDirectoryUser(address, directoryPort, directoryAdmin, directoryPassword.c_str(), user, nullptr,
                           &why))
        return tools::Fail(kName, why);

    if (!MakeServerAdministrator(address, serverPort, localPassword, &why)) return tools::Fail(kName, why);
    Session admin(address, serverPort);
    if (AdminLogOn(admin, kAdminLogin, password.GetCString(), &why) != 0 || !CreateProject(admin, &why))
        return tools::Fail(kName, why);
    LogOff(admin);
    if (!MarkSampleMade(&why)) return tools::Fail(kName, why);
    std::printf("The project \"%s\" is ready. Its administrator logs on as \"%s\" with this password, "
                "shown only now:\n\n    %s\n\n",
                kProject, kAdminLogin, password.GetCString());
    return tools::kExitOk;
}
