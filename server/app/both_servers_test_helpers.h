// The fixture of this folder's tests that run both real programs
// (norvane-dirserver and ambrix-server on 127.0.0.1) in the test's temporary
// folder: the servers started from a setup, desktop clients connected and
// logged on, both servers stopped in order when the test ends, and the
// project's tables checked by the table tool once they stopped. Header-only:
// the program paths (AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD,
// AX_AXTDUMP_BINARY) come from this folder's test target. One thread (the
// test's). Failures are recorded as test failures; nothing throws.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/protocol/ax_message_factory.h"
#include "foundation/values/ax_string.h"
#include "messages/ax_defect_messages.h"
#include "messages/ax_import_export_messages.h"
#include "messages/ax_record_list_messages.h"
#include "model/defect.h"
#include "model/defect_workflow.h"
#include "model/event.h"
#include "model/group.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/user.h"
#include "server/db/project/project_database.h"
#include "testing/run_program.h"
#include "testing/temp_folder.h"
#include "testing/two_servers.h"
#include "testing/values.h"

namespace both_servers {

using ax::testing::Str;

// The login of the second project user the road tests log on as.
inline constexpr const char* kSecondLogin = "olga";

// A text of a message as a std::string (empty for none).
// Saves a copy of the project's first user (its administrator) under the
// login into the open project, so that the directory user of that login is
// a project user too. False when the users cannot be read or the copy saved.
inline bool AddAdministratorCopy(CAmbrixDatabase& db, const char* login) {
    CUserList users;
    if (!db.ReadAllUsersIntoUserList(&users, nullptr) || users.GetCount() == 0) return false;
    std::unique_ptr<CUser> user(static_cast<CUser*>(users.GetItem(1)->Clone()));
    user->m_recordId = -1;
    user->LoginName.Assign(login);
    user->FirstName.Assign(login);
    if (user->GetDisplaySettings() != nullptr) user->GetDisplaySettings()->m_recordId = -1;
    return db.SaveUserRecord(user.get(), true) != -1;
}

// Saves the group into the open project and then a new global user of the
// login in it (its first name the login, its last name the one given, the
// communication rights commDenied denied): the user's id, -1 when either
// could not be saved.
inline int32_t AddUserInGroup(CAmbrixDatabase& db, CUserGroup& group, const std::string& login,
                              const char* lastName, const char* commDenied) {
    const int32_t groupId = db.SaveUserGroupRecord(&group);
    CUser user;
    user.FirstName.Assign(login.c_str());
    user.LastName.Assign(lastName);
    user.LoginName.Assign(login.c_str());
    user.IsGlobal = 1;
    user.CommDenied.Assign(commDenied);
    user.idUsrGroup = groupId;
    return groupId > 0 ? db.SaveUserRecord(&user, true) : -1;
}

// The record ids of the defect list as the client sees it (request 7); a
// refused list fails the test and gives none.
inline std::set<int32_t> DefectIdSet(ax::testing::TrackerClient& client) {
    std::set<int32_t> ids;
    auto list = client.List(kRecordKindDefect);
    EXPECT_TRUE(list && list->GetStatus() == 0) << client.StatusText();
    const CAXRecordList* records = list ? list->m_recordList.object : nullptr;
    for (int32_t row = 1; records != nullptr && row <= records->GetRowCount(); ++row)
        ids.insert(records->GetRowRecordId(row));
    return ids;
}

// A request's answer as the tests compare it: its status (-1 when no answer
// came) and its text.
struct Answer {
    int status = -1;
    std::string text;
};
inline Answer AnswerOf(const std::unique_ptr<CAXRequestResponse>& response) {
    Answer out;
    if (!response) return out;
    out.status = response->GetStatus();
    out.text = Str(response->GetText());
    return out;
}

// Request 63: the defect saved as a desktop client saves it.
inline Answer SaveDefect(ax::testing::TrackerClient& client, CDefect& defect) {
    CAXRequestSaveItemToTrack request;
    request.m_kind = kRecordKindDefect;
    request.m_record.Point(&defect);
    return AnswerOf(client.Ask(request));
}

// Request 29: the event entered on the defect, as on a selection of the
// list; the request takes the event over.
inline Answer SaveDefectEvent(ax::testing::TrackerClient& client, int32_t defectId, CDefectEvent* event) {
    CAXRequestSaveDefectAction request;
    request.m_defectIds.AppendValue(defectId);
    request.m_eventDefinitionId = static_cast<int16_t>(event->m_definitionId);
    request.m_event.object = event;
    request.m_event.owns = 1;
    return AnswerOf(client.Ask(request));
}

// Request 122: the project's defects as an XML data file; empty when refused.
inline std::string ExportDefects(ax::testing::TrackerClient& client) {
    CAXRequestExportRecords request;
    request.m_tables.object = new CAdvDynamicArray();
    request.m_tables.object->AppendValue(kRecordKindDefect);
    auto answer = client.Ask(request);
    auto* file = dynamic_cast<CAXRequestExportRecordsResp*>(answer.get());
    if (file == nullptr || file->GetStatus() != 0) return {};
    return ax::testing::Slurp(file->GetLocalPath().GetCString());
}

// Request 62 for the record of the kind, with its lock or without; the
// answer (null when none of that class came).
inline std::unique_ptr<CAXRequestGetItemToTrackResp> FetchItem(ax::testing::TrackerClient& client, int32_t kind,
                                                               int32_t id, bool lock) {
    CAXRequestGetItemToTrack request;
    request.m_kind = kind;
    request.m_recordId = id;
    request.m_forEditing = lock ? 1 : 0;
    auto answer = client.Ask(request);
    auto* typed = dynamic_cast<CAXRequestGetItemToTrackResp*>(answer.get());
    if (typed != nullptr) answer.release();
    return std::unique_ptr<CAXRequestGetItemToTrackResp>(typed);
}

// The record of a fetched item (request 62), taken over; null when the
// answer refused it.
template <class T>
std::unique_ptr<T> FetchRecord(ax::testing::TrackerClient& client, int32_t kind, int32_t id, bool lock) {
    auto answer = FetchItem(client, kind, id, lock);
    if (!answer || answer->GetStatus() != 0 || answer->m_record.object == nullptr) return nullptr;
    return std::unique_ptr<T>(dynamic_cast<T*>(answer->m_record.TakeOver()));
}

// The client kinds of the gateways and servers that connect to the product
// server besides the desktop client.
inline constexpr uint16_t kWebGateway = 3;
inline constexpr uint16_t kSourceControlServer = 16;
// The session id a gateway presents for the public bug-submission page.
inline constexpr int32_t kBugSubmissionId = static_cast<int32_t>(0xFEFEFEFE);

// A source-control server's connection to the product server at the port,
// logged on (request 1024) to the project as the login: the log-on's status
// (255 when no answer came).
inline uint8_t LogOnSourceControl(ax::testing::TrackerClient& client, int32_t databaseId,
                                  const std::string& login, const std::string& password) {
    // The log-on's answer is the plain response, which the common factory does not make.
    static const CAXMessageTableFactory factory(
        {{kAXTypeServerLogon, AXCreateRequest<CAXRequestServerLogon>, AXCreateResponse<CAXRequestResponse>}},
        {});
    client.Connection().SetMessageFactory(&factory);
    auto greeting = client.Connect(kSourceControlServer);
    EXPECT_TRUE(greeting && greeting->GetStatus() == 0) << client.StatusText();
    CAXRequestServerLogon logon;
    logon.SetDatabaseId(databaseId);
    logon.SetFirstText(login.c_str());
    logon.SetSecondText(password.c_str());
    // A server's log-on passes no client gate: it is sent as it stands.
    std::unique_ptr<CAXRequestResponse> answer;
    client.Connection().SendRequest(&logon);
    client.Connection().ReceiveResponse(&logon, answer);
    if (answer && answer->GetStatus() == 0) {
        client.Connection().SetLoggedOn(true);
        client.Connection().SetSessionId(answer->GetSessionId());
    }
    return answer ? answer->GetStatus() : 255;
}

// A gateway's connection to the product server at the port that presents
// the bug-submission id at Connect (its greeting goes to *greeting) and then
// sends its requests as that session's, without a log-on.
inline std::unique_ptr<ax::testing::TrackerClient>
BugSubmissionPage(uint16_t port, std::unique_ptr<CAXRequestConnectResp>* greeting,
                  uint16_t kind = kWebGateway) {
    auto page = std::make_unique<ax::testing::TrackerClient>(port);
    EXPECT_TRUE(page->Connection().Connect("127.0.0.1", port)) << page->StatusText();
    CAXRequestConnect connect;
    connect.SetClientKind(kind);
    connect.SetSessionId(kBugSubmissionId);
    connect.SetText("page.example.org");
    auto answer = page->Ask(connect);
    auto* typed = dynamic_cast<CAXRequestConnectResp*>(answer.get());
    if (typed != nullptr) answer.release();
    greeting->reset(typed);
    page->Connection().SetSessionId(kBugSubmissionId);
    page->Connection().SetLoggedOn(true);
    return page;
}

class BothServersTest : public ax::testing::TempFolderTest {
protected:
    // Stops the servers; the project's tables must then be sound (when the
    // test named its folder in projectFolder_).
    void TearDown() override {
        StopServers();
        if (!projectFolder_.empty()) ExpectSoundTables(projectFolder_);
        ax::testing::TempFolderTest::TearDown();
    }

    // Starts both servers with the setup in the named folder; fails the test
    // when they do not come up.
    void StartServers(const ax::testing::TwoServersSetup& setup, const char* folder = "servers") {
        servers_ = std::make_unique<ax::testing::TwoServers>(
            PathOf(folder),
            ax::testing::ServerPrograms{AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD});
        std::string why;
        ASSERT_TRUE(servers_->Start(setup, &why)) << why;
    }

    // Starts both servers with the setup's project and the project named
    // second beside it, each filled by fill (told whether it fills the
    // second) before the servers open it; the first one's tables are checked
    // when the test ends.
    void StartWithSecondProject(ax::testing::TwoServersSetup setup, const std::string& second,
                                const std::function<bool(const std::string& folder, bool second)>& fill) {
        setup.moreProjects = {second};
        setup.fillProject = [this, second, fill](const std::string& folder) {
            const bool isSecond = folder.find("/" + second + "/") != std::string::npos;
            if (!isSecond) projectFolder_ = folder;
            const bool ok = fill(folder, isSecond);
            EXPECT_TRUE(ok) << "the project in " << folder << " could not be filled";
            return ok;
        };
        StartServers(setup);
    }

    // Stops both servers (when running); they must stop in order.
    void StopServers() {
        if (servers_) {
            EXPECT_TRUE(servers_->Stop()) << "both servers stop in order";
        }
        servers_.reset();
    }

    // A desktop client connected and logged on to the project (the setup's
    // first when -1) as the login; a refused greeting or log-on fails the
    // test, the client is returned all the same. workflow (when given) takes
    // the log-on's workflow.
    std::unique_ptr<ax::testing::TrackerClient> LogOn(const std::string& login, const std::string& password,
                                                      CDefectWorkflow** workflow = nullptr,
                                                      int32_t project = -1) {
        auto client = std::make_unique<ax::testing::TrackerClient>(servers_->ServerPort());
        auto greeting = client->Connect();
        EXPECT_TRUE(greeting && greeting->GetStatus() == 0) << client->StatusText();
        auto logon = client->LogOn(project == -1 ? servers_->ProjectId() : project, login, password);
        EXPECT_TRUE(logon && logon->GetStatus() == 0) << client->StatusText();
        if (workflow != nullptr && logon) *workflow = logon->m_payload.workflow.TakeOver();
        return client;
    }

    // The setup's login logged on to the project (the setup's first when -1).
    std::unique_ptr<ax::testing::TrackerClient> LogOnTo(int32_t project) {
        return LogOn(servers_->Login(), servers_->Password(), nullptr, project);
    }

    // The project folder checked by the table tool (the servers stopped first).
    static void ExpectSoundTables(const std::string& projectFolder) {
        std::string out;
        std::string err;
        EXPECT_EQ(ax::testing::RunProgram({AX_AXTDUMP_BINARY, "--check", projectFolder}, &out, &err), 0)
            << out << err;
    }

    std::unique_ptr<ax::testing::TwoServers> servers_;
    // The project's folder, once the test's fill named it.
    std::string projectFolder_;
};

// Both servers with a project that the test fills (FillNewProject) and the
// second project user; First and Second log the administrator and that user
// on. When the test ends the servers stop and the project's tables must be
// sound.
class FilledProjectTest : public BothServersTest {
protected:
    // Fills the new project's folder before the servers open it; false fails the test.
    virtual bool FillNewProject(const std::string& folder) = 0;

    void SetUp() override {
        BothServersTest::SetUp();
        ax::testing::TwoServersSetup setup;
        setup.otherUsers = {kSecondLogin};
        setup.fillProject = [this](const std::string& folder) {
            projectFolder_ = folder;
            const bool ok = FillNewProject(folder);
            EXPECT_TRUE(ok) << "the project could not be filled";
            return ok;
        };
        StartServers(setup);
    }

    std::unique_ptr<ax::testing::TrackerClient> First() {
        return LogOn(servers_->Login(), servers_->Password());
    }
    std::unique_ptr<ax::testing::TrackerClient> Second() {
        return LogOn(kSecondLogin, servers_->PasswordOf(kSecondLogin));
    }
};

}  // namespace both_servers
