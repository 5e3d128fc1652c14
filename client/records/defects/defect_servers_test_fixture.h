// The fixture of the defect windows' tests against both real server
// programs on 127.0.0.1 (testing/two_servers.h): the offscreen MDI frame, a
// host whose documents get the real window manager, and clients that log on
// to the project over real connections, each a document with its own
// windows. Dialogs are answered through the services' dialog hook, in the
// order a test expects them. One thread at a time.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "client/records/defects/defect_list_window.h"
#include "client/records/defects/defect_view.h"
#include "client/shell/framework/window_installation.h"
#include "client/shell/document/ax_cache.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/logon.h"
#include "client/shell/framework/widget_services.h"
#include "client/shell/framework/window_manager.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/values/ax_dropdown.h"
#include "messages/ax_all_messages.h"
#include "messages/ax_people_messages.h"
#include "messages/ax_session_messages.h"
#include "model/record_kinds.h"
#include "model/group.h"
#include "model/person.h"
#include "model/record_list.h"
#include "model/user.h"
#include "messages/ax_record_list_messages.h"
#include "testing/qt/clients_frame_fixture.h"
#include "testing/qt/dialog_script.h"
#include "testing/suite_servers.h"
#include "testing/two_servers.h"

namespace ax::testing {

// One logged-on client of the defect windows' tests.
struct DefectServersClient : LoggedOnClient {
    CDefectListWindow* List() const {
        return dynamic_cast<CDefectListWindow*>(Manager()->GetListWindow(kRecordKindDefect));
    }
    // The record window the manager registered last.
    CDefectViewWindow* LastRecordWindow() const {
        const auto& windows = Manager()->GetRegisteredWindows();
        return windows.empty() ? nullptr : dynamic_cast<CDefectViewWindow*>(windows.back());
    }
};

class DefectServersTest : public ClientsFrameBase<DefectServersClient>, public ExpectedDialogs {
protected:
    ax::client::WindowInstallation windows_;

    using Client = DefectServersClient;

    void SetUp() override {
        SetUpFrame();
        RegisterAllMessages();
        ax::client::InstallDefectWindows(windows_);
        StartExpectedDialogs();
    }
    void TearDown() override {
        StopExpectedDialogs();
        // A window with changes is closed without saving them.
        for (int i = 0; i < 16; ++i) services_->AnswerNext(ax::client::kIdNo);
        CloseClients();
        // A suite's pair outlives the test; the test's own pair stops here.
        servers_ = nullptr;
        if (ownServers_) EXPECT_TRUE(ownServers_->Stop());
        ownServers_.reset();
        MdiFrameTest::TearDown();
    }

    // Starts both servers with a project of that many defects; fill runs on
    // the project's folder first.
    void StartServers(int defects, std::function<bool(const std::string&)> fill = {}) {
        ownServers_ = LaunchServers(PathOf("servers"), defects, std::move(fill));
        servers_ = ownServers_.get();
        ASSERT_NE(servers_, nullptr);
    }
    // The test uses the pair its suite shares (SuiteServers started through
    // LaunchServers); the suite stops it.
    void UseSuiteServers(const SuiteServers& suite) {
        servers_ = suite.get();
        ASSERT_NE(servers_, nullptr) << "both servers run";
    }
    // The same in folder, for a suite that shares one pair (a
    // SuiteServers::Launch); null (with a failed expectation) when they did
    // not start.
    static std::unique_ptr<TwoServers> LaunchServers(const std::string& folder, int defects,
                                                     std::function<bool(const std::string&)> fill = {}) {
        TwoServersSetup setup;
        setup.otherUsers = {kSecondLogin};
        // The administrator may add global users to the project.
        setup.loginDenied = "2";
        setup.fillProject = [defects, fill](const std::string& project) {
            std::string why;
            bool ok = AddDefects(project, defects, &why);
            // Every group, the one a new project user joins among them, has
            // every right. (An empty list reads back as none, which denies
            // all: each keeps an entry that names no right and no event.)
            ok = ok && EditUserGroups(project, [](CUserGroup& group) {
                auto* commands = new CAdvDynamicArray();
                commands->AppendValue(0);
                group.SetDeniedRights(commands);
                auto* events = new CAdvDynamicArray();
                events->AppendValue(-9999);
                group.SetRestrictions(events);
            }, &why);
            EXPECT_TRUE(ok) << why;
            if (ok && fill) ok = fill(project);
            return ok;
        };
        return SuiteServers::StartIn(folder, setup);
    }

    // The directory user a second client logs on as (made a project user by AddSecondUser).
    static constexpr const char* kSecondLogin = "asmith";

    // The administrator (in an add-in session) adds the second directory user to the project.
    void AddSecondUser() {
        TrackerClient admin(servers_->ServerPort());
        auto greeting = admin.Connect(TrackerClient::kAddIn);
        ASSERT_TRUE(greeting && greeting->GetStatus() == 0) << admin.StatusText();
        auto logon = admin.LogOn(servers_->ProjectId(), servers_->Login(), servers_->Password());
        ASSERT_TRUE(logon && logon->GetStatus() == 0) << admin.StatusText();
        CAXRequestDSUserList globals;
        auto known = admin.Ask(globals);
        auto* list = dynamic_cast<CAXRequestDSUserListResp*>(known.get());
        ASSERT_TRUE(list && list->m_users.object) << admin.StatusText();
        CAXRequestSaveAddGlobalUsers add;
        for (int32_t i = 1; i <= list->m_users.object->GetCount(); ++i)
            if (CNVUser* user = list->m_users.object->GetUser(i); user->LoginName.CompareText(kSecondLogin, true) == 0)
                add.m_globalUserIds.AppendValue(user->m_recordId);
        ASSERT_EQ(add.m_globalUserIds.GetCount(), 1);
        auto added = admin.Ask(add);
        ASSERT_TRUE(added && added->GetStatus() == 0) << admin.StatusText();
        // The new project user joins the administrator's group.
        auto users = admin.List(kRecordKindUser);
        ASSERT_TRUE(users && users->m_recordList.object) << admin.StatusText();
        std::unique_ptr<CItemToTrack> second;
        int32_t group = 0;
        for (int32_t r = 1; r <= users->m_recordList.object->GetRowCount(); ++r) {
            CAXRequestGetItemToTrack fetch;
            fetch.m_kind = kRecordKindUser;
            fetch.m_recordId = users->m_recordList.object->GetRowRecordId(r);
            fetch.m_forEditing = 1;
            auto answer = admin.Ask(fetch);
            auto* got = dynamic_cast<CAXRequestGetItemToTrackResp*>(answer.get());
            auto* user = got != nullptr ? dynamic_cast<CUser*>(got->m_record.object) : nullptr;
            if (user == nullptr) continue;
            if (user->LoginName.CompareText(kSecondLogin, true) == 0)
                second.reset(got->m_record.TakeOver());
            else if (user->LoginName.CompareText(servers_->Login().c_str(), true) == 0)
                group = user->idUsrGroup;
        }
        ASSERT_TRUE(second != nullptr && group != 0);
        static_cast<CUser*>(second.get())->idUsrGroup = group;
        CAXRequestSaveItemToTrack save;
        save.m_kind = kRecordKindUser;
        save.m_record.Point(second.get());
        auto saved = admin.Ask(save);
        ASSERT_TRUE(saved && saved->GetStatus() == 0) << admin.StatusText();
        admin.LogOff();
    }

    // A new client logged on as the project's administrator (or as the second
    // user); the host's open document becomes its document.
    Client* LogOn(bool second = false) {
        Client* client = LogOnAs(servers_->ServerPort(), second ? kSecondLogin : servers_->Login(),
                                 second ? servers_->PasswordOf(kSecondLogin) : servers_->Password());
        EXPECT_NE(client, nullptr) << ::testing::PrintToString(services_->Texts());
        return client;
    }
    // The second user added to the project, then a client logged on as the
    // administrator (a) and one as the second user (b); b's document is the
    // open one.
    void LogOnBoth(Client*& a, Client*& b) {
        AddSecondUser();
        a = LogOn();
        ASSERT_NE(a, nullptr);
        b = LogOn(true);
        ASSERT_NE(b, nullptr);
    }

    static void Press(QWidget* dialog, int id) {
        auto* button = ax::client::FindControl<QPushButton>(dialog, id);
        ASSERT_NE(button, nullptr) << id;
        button->click();
    }

    // The pair the verbs use: the test's own or its suite's.
    TwoServers* servers_ = nullptr;
    std::unique_ptr<TwoServers> ownServers_;
};

}  // namespace ax::testing
