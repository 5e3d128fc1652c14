// The fixture of the people windows' tests against both real server programs
// on 127.0.0.1, started once for the whole suite (the tests add records of
// their own names and read only those): the offscreen MDI frame, a host
// whose documents get the real window manager, the people windows
// installed, and clients that log on over real connections, each a document
// with its own windows, whose print and preview run on the server. The
// project's administrator (jdoe) may administer
// global users; "clerk" is a second directory user who is a project user
// too, put by a test into a group of limited rights (LimitClerk); "asmith" is
// a directory user the project does not have. Modal
// dialogs are answered through the services' dialog hook in the order a
// test expects them, message boxes through the recording services.
// One thread at a time.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QPushButton>

#include <gtest/gtest.h>

#include "client/records/people/people_list_window.h"
#include "client/records/people/people_windows.h"
#include "client/records/people/person_view.h"
#include "client/reports/report_output.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/logon.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/window_installation.h"
#include "client/shell/framework/window_manager.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/values/ax_dropdown.h"
#include "messages/ax_all_messages.h"
#include "messages/ax_record_list_messages.h"
#include "model/group.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/user.h"
#include "testing/qt/clients_frame_fixture.h"
#include "testing/qt/dialog_script.h"
#include "testing/suite_servers.h"
#include "testing/temp_folder.h"
#include "testing/two_servers.h"

namespace ax::testing {

// One logged-on client of the people windows' tests.
struct PeopleServersClient : LoggedOnClient {
    CPeopleListWindow* List(int32_t kind) const {
        return dynamic_cast<CPeopleListWindow*>(Manager()->GetListWindow(kind));
    }
    // The record window of class W opened last; null when none is open.
    template <class W>
    W* LastWindow() const {
        const std::vector<W*> all = Windows<W>();
        return all.empty() ? nullptr : all.back();
    }
    std::vector<CPersonViewWindow*> PersonWindows() const { return Windows<CPersonViewWindow>(); }
};

class PeopleServersTest : public ClientsFrameBase<PeopleServersClient>, public ExpectedDialogs {
protected:
    static constexpr const char* kClerk = "clerk";
    // A directory user the project does not have at first.
    static constexpr const char* kNewcomer = "asmith";

    static void SetUpTestSuite() {
        RegisterAllMessages();
        TwoServersSetup setup;
        setup.otherUsers = {kClerk, kNewcomer};
        // The administrator may administer global users.
        setup.loginDenied = "2";
        setup.fillProject = [](const std::string& folder) {
            std::string why;
            bool ok = AddDefects(folder, 3, &why) && AddProjectUsers(folder, {kClerk}, 0, &why);
            // Every group has every right (an empty list reads back as none,
            // which denies all: each keeps an entry that names no right).
            ok = ok && EditUserGroups(folder, [](CUserGroup& group) {
                auto* commands = new CAdvDynamicArray();
                commands->AppendValue(0);
                group.SetDeniedRights(commands);
            }, &why);
            EXPECT_TRUE(ok) << why;
            return ok;
        };
        servers_.Start("ax_people", setup);
    }
    static void TearDownTestSuite() { servers_.Stop(); }

    using Client = PeopleServersClient;

    void SetUp() override {
        ASSERT_NE(servers_.get(), nullptr) << "both servers run";
        SetUpFrame();
        ax::client::InstallPeopleWindows(windows_);
        ax::client::InstallItemReportOutput(windows_);
        StartExpectedDialogs();
    }
    void TearDown() override {
        // A test skipped before SetUp left nothing to take down.
        if (services_ == nullptr) return;
        ax::client::WaitForReportPrintJobs();
        StopExpectedDialogs();
        // A window with changes is closed without saving them.
        for (int i = 0; i < 16; ++i) services_->AnswerNext(ax::client::kIdNo);
        CloseClients();
        windows_.Clear();
        MdiFrameTest::TearDown();
    }

    // A new client logged on as the login (the administrator by default);
    // the host's open document becomes its document.
    Client* LogOn(const std::string& login = {}, const std::string& password = {}) {
        const std::string who = login.empty() ? servers_->Login() : login;
        const std::string secret = !password.empty() ? password
                                   : login.empty()   ? servers_->Password()
                                                     : servers_->PasswordOf(login);
        return LogOnAs(servers_->ServerPort(), who, secret);
    }
    // The client finds the loss of its server (restarted meanwhile) and logs
    // on again by itself; the boxes so far are cleared.
    void ResumeAfterTheLoss(Client* client) {
        Hear(client);
        ASSERT_TRUE(client->document->IsConnectionLost());
        ASSERT_TRUE(client->document->ResumeLostSession(false));
        Settle();
        services_->boxes.clear();
    }
    static void Press(QWidget* parent, int id) {
        auto* button = ax::client::FindControl<QPushButton>(parent, id);
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->isEnabled()) << id;
        button->click();
        Settle();
    }

    // The row of the list whose Name column reads name; -1 when none does.
    static int RowNamed(CPeopleListWindow* list, const std::string& name) {
        CRecordListView* view = list->GetListView();
        for (int c = 0; c < view->GetColumnCount(); ++c) {
            if (view->GetColumnRecord(c + 1)->field != 1) continue;
            for (int r = 0; r < view->GetRowCount(); ++r)
                if (view->CellText(r, c) == name) return r;
        }
        return -1;
    }
    static void SelectOnly(CRecordToTrackBaseWindow* list, int row) {
        CRecordListView* view = list->GetListView();
        view->DeselectAllRows();
        CAdvDynamicArray ids;
        ids.AppendValue(view->GetListData()->m_list->GetRowRecordId(row + 1));
        view->SelectRecords(ids, true);
        Settle();
    }

    // Puts the clerk into a new group (named name) that grants only the
    // rights given, the desktop log-on (112) among them.
    void LimitClerk(const char* name, const std::set<int32_t>& allowed) {
        TrackerClient admin(servers_->ServerPort());
        ASSERT_TRUE(AdminLogsOn(admin)) << admin.StatusText();
        CUserGroup group;
        group.Name = name;
        auto* denied = new CAdvDynamicArray();
        for (int32_t right = 1; right <= CUserGroup::kLastRight; ++right)
            if (allowed.count(right) == 0) denied->AppendValue(right);
        // An empty list reads back as none, which denies all: every right
        // granted keeps an entry that names no right.
        if (denied->GetCount() == 0) denied->AppendValue(0);
        group.SetDeniedRights(denied);
        CAXRequestSaveItemToTrack saveGroup;
        saveGroup.m_kind = kRecordKindUserGroup;
        saveGroup.m_record.Point(&group);
        auto savedGroup = admin.Ask(saveGroup);
        ASSERT_TRUE(savedGroup && savedGroup->GetStatus() == 0) << admin.StatusText();
        const std::unique_ptr<CUserGroup> stored = StoredGroup(name, admin);
        ASSERT_NE(stored, nullptr) << admin.StatusText();
        const int32_t groupId = stored->m_recordId;
        ASSERT_NE(groupId, 0);
        std::unique_ptr<CItemToTrack> clerk;
        auto users = admin.List(kRecordKindUser);
        ASSERT_TRUE(users && users->m_recordList.object) << admin.StatusText();
        for (int32_t r = 1; r <= users->m_recordList.object->GetRowCount() && clerk == nullptr; ++r) {
            CAXRequestGetItemToTrack fetch;
            fetch.m_kind = kRecordKindUser;
            fetch.m_recordId = users->m_recordList.object->GetRowRecordId(r);
            fetch.m_forEditing = 1;
            auto answer = admin.Ask(fetch);
            auto* got = dynamic_cast<CAXRequestGetItemToTrackResp*>(answer.get());
            auto* user = got != nullptr ? dynamic_cast<CUser*>(got->m_record.object) : nullptr;
            if (user != nullptr && user->LoginName.CompareText(kClerk, true) == 0) clerk.reset(got->m_record.TakeOver());
        }
        ASSERT_NE(clerk, nullptr);
        static_cast<CUser*>(clerk.get())->idUsrGroup = groupId;
        CAXRequestSaveItemToTrack save;
        save.m_kind = kRecordKindUser;
        save.m_record.Point(clerk.get());
        auto saved = admin.Ask(save);
        ASSERT_TRUE(saved && saved->GetStatus() == 0) << admin.StatusText();
        admin.LogOff();
    }

    // Every stored record of the kind.
    static std::vector<std::unique_ptr<CItemToTrack>> Stored(TrackerClient& reader, int32_t kind) {
        std::vector<std::unique_ptr<CItemToTrack>> out;
        auto rows = reader.List(kind);
        for (int32_t r = 1; rows && rows->m_recordList.object && r <= rows->m_recordList.object->GetRowCount(); ++r) {
            CAXRequestGetItemToTrack fetch;
            fetch.m_kind = kind;
            fetch.m_recordId = rows->m_recordList.object->GetRowRecordId(r);
            auto answer = reader.Ask(fetch);
            auto* got = dynamic_cast<CAXRequestGetItemToTrackResp*>(answer.get());
            if (got != nullptr && got->m_record.object != nullptr) out.emplace_back(got->m_record.TakeOver());
        }
        return out;
    }
    // The stored group of that name, as the server sends it to the administrator.
    static std::unique_ptr<CUserGroup> StoredGroup(const char* name, TrackerClient& admin, bool forEditing = false) {
        for (auto& record : Stored(admin, kRecordKindUserGroup)) {
            auto* g = dynamic_cast<CUserGroup*>(record.get());
            if (g == nullptr || g->Name.CompareText(name, true) != 0) continue;
            if (!forEditing) return std::unique_ptr<CUserGroup>(static_cast<CUserGroup*>(record.release()));
            // Fetched again with its edit lock.
            CAXRequestGetItemToTrack fetch;
            fetch.m_kind = kRecordKindUserGroup;
            fetch.m_recordId = g->GetRecordId();
            fetch.m_forEditing = 1;
            auto answer = admin.Ask(fetch);
            auto* got = dynamic_cast<CAXRequestGetItemToTrackResp*>(answer.get());
            if (got == nullptr || dynamic_cast<CUserGroup*>(got->m_record.object) == nullptr) return nullptr;
            return std::unique_ptr<CUserGroup>(static_cast<CUserGroup*>(got->m_record.TakeOver()));
        }
        return nullptr;
    }
    // Connects the add-in client and logs it on as the project's administrator.
    bool AdminLogsOn(TrackerClient& admin) {
        auto greeting = admin.Connect(TrackerClient::kAddIn);
        if (!greeting || greeting->GetStatus() != 0) return false;
        auto logon = admin.LogOn(servers_->ProjectId(), servers_->Login(), servers_->Password());
        return logon && logon->GetStatus() == 0;
    }

    static inline SuiteServers servers_;
    ax::client::WindowInstallation windows_;
};

}  // namespace ax::testing
