// The document against both real programs on 127.0.0.1 (norvane-dirserver
// and ambrix-server in a temporary folder): connect, log on (also through a
// demanded password change), fetch the lookup and the lists, hear a second
// session's change, keep alive, a dropped session reported once, a find that
// keeps its own copy of the current filter while notices drop the cached
// one, and a restarted server told once and logged on to again, never with
// a box over another one.
#include "client/shell/document/db_doc.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "client/shell/document/ax_cache.h"
#include "client/shell/document/client_test_fixture.h"
#include "client/shell/document/document_dialogs.h"
#include "client/shell/document/logon.h"
#include "client/shell/services/client_services.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/values/ax_dropdown.h"
#include "messages/ax_all_messages.h"
#include "messages/ax_logon_messages.h"
#include "messages/ax_people_messages.h"
#include "messages/ax_rule_messages.h"
#include "messages/ax_record_list_messages.h"
#include "messages/ax_session_messages.h"
#include "messages/ax_value_list_messages.h"
#include "model/defect_filter.h"
#include "model/filter.h"
#include "model/lookup.h"
#include "model/person.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/rule_manager.h"
#include "model/record_lock.h"
#include "platform/common/clock.h"
#include "testing/directory_server.h"
#include "testing/two_servers.h"

namespace {

using ax::testing::ClientTest;
using ax::testing::TrackerClient;
using ax::testing::TwoServers;
using ax::testing::TwoServersSetup;

using ax::testing::TimerDuringBoxes;

class DBDocServersTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        RegisterAllMessages();
    }
    void TearDown() override {
        document_.reset();
        if (servers_) {
            EXPECT_TRUE(servers_->Stop()) << "both servers stop in order";
        }
        servers_.reset();
        ClientTest::TearDown();
    }

    void StartServers(TwoServersSetup setup, int defects) {
        setup.fillProject = [defects](const std::string& folder) {
            std::string why;
            const bool ok = ax::testing::AddDefects(folder, defects, &why);
            EXPECT_TRUE(ok) << why;
            return ok;
        };
        servers_ = std::make_unique<TwoServers>(
            PathOf("servers"),
            ax::testing::ServerPrograms{AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD});
        std::string why;
        ASSERT_TRUE(servers_->Start(setup, &why)) << why;
    }

    // Connects and logs on as the project's administrator; the document, or
    // a failed test.
    void OpenDocument(const std::string& password) {
        databases_ = ax::client::ConnectAndListDatabases(connection_, "127.0.0.1", servers_->ServerPort());
        ASSERT_NE(databases_, nullptr) << ::testing::PrintToString(services_->Texts());
        ax::client::LogonResult result = ax::client::LogonToDatabase(
            connection_, &host_->prefs, *databases_, servers_->Login().c_str(), password.c_str(), "Sample");
        ASSERT_NE(result.document, nullptr) << ::testing::PrintToString(services_->Texts());
        document_ = std::move(result.document);
        document_->SetClock(&clock_);
        document_->ResetServerCheckTime();
        host_->openDocument = document_.get();
    }

    // A second session of the same user (an add-in) that adds the directory
    // user "asmith" to the project; the new user's global id.
    void SecondSessionAddsAUser() {
        second_ = std::make_unique<TrackerClient>(servers_->ServerPort());
        auto greeting = second_->Connect(TrackerClient::kAddIn);
        ASSERT_TRUE(greeting && greeting->GetStatus() == 0) << second_->StatusText();
        auto logon = second_->LogOn(servers_->ProjectId(), servers_->Login(), servers_->Password());
        ASSERT_TRUE(logon && logon->GetStatus() == 0) << second_->StatusText();
        CAXRequestDSUserList globals;
        auto known = second_->Ask(globals);
        auto* list = dynamic_cast<CAXRequestDSUserListResp*>(known.get());
        ASSERT_TRUE(list && list->m_users.object) << second_->StatusText();
        int32_t globalId = -1;
        for (int32_t i = 1; i <= list->m_users.object->GetCount(); ++i)
            if (CNVUser* user = list->m_users.object->GetUser(i)) {
                if (user->LoginName.CompareText("asmith", true) == 0) globalId = user->m_recordId;
            }
        ASSERT_GT(globalId, 0);
        CAXRequestSaveAddGlobalUsers add;
        add.m_globalUserIds.AppendValue(globalId);
        auto added = second_->Ask(add);
        ASSERT_TRUE(added && added->GetStatus() == 0) << second_->StatusText();
    }

    static std::vector<int32_t> RowIds(const CAXRecordListData* data) {
        std::vector<int32_t> ids;
        for (int32_t r = 1; data && data->m_list && r <= data->m_list->GetRowCount(); ++r)
            ids.push_back(data->m_list->GetRowRecordId(r));
        return ids;
    }

    // The position of the first log line that starts with prefix; -1 for none.
    int Position(const std::string& prefix) const {
        for (size_t i = 0; i < host_->log.size(); ++i)
            if (host_->log[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
        return -1;
    }

    ax::platform::TestClock clock_;
    std::unique_ptr<TwoServers> servers_;
    CAXBackendServer connection_;
    std::unique_ptr<CAXDropdownData> databases_;
    std::unique_ptr<CDBDoc> document_;
    std::unique_ptr<TrackerClient> second_;
};

TEST_F(DBDocServersTest, OpensTheProjectFetchesItsListsAndHearsASecondSessionsAddedUser) {
    TwoServersSetup setup;
    setup.otherUsers = {"asmith"};
    // Adding a global user takes directory right 1.
    setup.loginDenied = "2";
    StartServers(setup, 3);
    if (HasFatalFailure()) return;
    OpenDocument(servers_->Password());
    if (HasFatalFailure()) return;

    // Opened with the log-on's lookup, rights and user, the last session's
    // windows restored and the server checks on.
    EXPECT_NE(document_->GetLookup(), nullptr);
    EXPECT_GT(document_->GetCurrentUserId(), 0);
    EXPECT_EQ(document_->GetDatabaseId(), servers_->ProjectId());
    EXPECT_TRUE(document_->AreServerChecksEnabled());
    EXPECT_NE(Position("restore windows"), -1);
    EXPECT_EQ(host_->statusTexts, (std::vector<std::string>{"Loading project info...", "Ready", "Ready"}));
    EXPECT_STREQ(host_->prefs.lastUserName.GetCString(), servers_->Login().c_str());
    EXPECT_TRUE(services_->boxes.empty()) << services_->Texts()[0];

    CAXRecordListData* defects = document_->GetRecordList(kRecordKindDefect, nullptr, false, false);
    EXPECT_EQ(RowIds(defects).size(), 3u);
    EXPECT_EQ(document_->GetRecordList(kRecordKindDefect, nullptr, false, false), defects)
        << "served from the cache";
    const std::vector<int32_t> usersBefore =
        RowIds(document_->GetRecordList(kRecordKindUser, nullptr, false, false));
    ASSERT_FALSE(usersBefore.empty());

    SecondSessionAddsAUser();
    if (HasFatalFailure()) return;

    // Not due yet: the timer step sends nothing.
    host_->log.clear();
    document_->PeriodicServerCheck();
    EXPECT_EQ(Position("timer"), -1);
    // Due: the handshake's answer announces both changes; the lookup comes
    // first, then the notices, which add the new user's row to the cached list.
    clock_.Advance(std::chrono::seconds(CNVDoc::kServerCheckInterval));
    document_->PeriodicServerCheck();
    const int lookup = Position("lookup");
    const int notices = Position("notices");
    ASSERT_NE(lookup, -1) << ::testing::PrintToString(host_->log);
    ASSERT_NE(notices, -1) << ::testing::PrintToString(host_->log);
    EXPECT_LT(lookup, notices);
    EXPECT_NE(host_->log[static_cast<size_t>(notices)].find(":1"), std::string::npos)
        << host_->log[static_cast<size_t>(notices)];
    EXPECT_NE(Position("timer 1000"), -1) << "after a handshake the timer ticks every second";
    const std::vector<int32_t> usersAfter =
        RowIds(document_->GetRecordList(kRecordKindUser, nullptr, false, false));
    ASSERT_EQ(usersAfter.size(), usersBefore.size() + 1) << "the added user's row is in the cached list";
    int32_t added = -1;
    for (int32_t id : usersAfter)
        if (std::find(usersBefore.begin(), usersBefore.end(), id) == usersBefore.end()) added = id;
    ASSERT_GT(added, 0);
    EXPECT_NE(document_->GetLookup()->FindUser(added), nullptr) << "the merged lookup knows the new user";
    EXPECT_GT(document_->GetNextServerCheck(), 0u);
    EXPECT_TRUE(services_->boxes.empty());

    // Fetched: the next handshake carries nothing.
    host_->log.clear();
    clock_.Advance(std::chrono::seconds(CNVDoc::kServerCheckInterval));
    document_->PeriodicServerCheck();
    EXPECT_EQ(Position("notices"), -1) << ::testing::PrintToString(host_->log);
    EXPECT_NE(Position("timer 1000"), -1);
}

TEST_F(DBDocServersTest, ADroppedSessionIsReportedOnceAndTheNextTickClosesTheDatabase) {
    StartServers(TwoServersSetup{}, 2);
    if (HasFatalFailure()) return;
    OpenDocument(servers_->Password());
    if (HasFatalFailure()) return;
    ASSERT_EQ(RowIds(document_->GetRecordList(kRecordKindDefect, nullptr, false, false)).size(), 2u);
    // The server drops the document's session: a log-off on its connection
    // that the document does not know of, so its next request finds the
    // session gone and the server answers with status 17.
    CAXRequestLogoff logoff;
    ASSERT_TRUE(logoff.PrepareForSend() && connection_.SendRequest(&logoff));
    std::unique_ptr<CAXRequestResponse> gone;
    ASSERT_TRUE(connection_.ReceiveResponse(&logoff, gone)) << ::testing::PrintToString(services_->Texts());
    ASSERT_TRUE(connection_.IsLoggedOn()) << "the connection has not noticed";

    // The failed refreshes keep the cached rows and report once.
    EXPECT_EQ(RowIds(document_->GetRecordList(kRecordKindDefect, nullptr, true, false)).size(), 2u);
    EXPECT_EQ(RowIds(document_->GetRecordList(kRecordKindDefect, nullptr, true, false)).size(), 2u);
    document_->UnlockItem(kRecordKindDefect, 1);
    EXPECT_EQ(
        services_->Texts(),
        (std::vector<std::string>{
            "You are not logged into the database.  Your session has been dropped by an administrator."}));
    EXPECT_TRUE(document_->IsSessionLost());
    EXPECT_EQ(Position("close database"), -1);
    document_->PeriodicServerCheck();
    EXPECT_NE(Position("close database"), -1);
}

TEST_F(DBDocServersTest, TheFindKeepsItsCopyOfTheCurrentFilterWhileNoticesDropTheCachedOne) {
    StartServers(TwoServersSetup{}, 3);
    if (HasFatalFailure()) return;
    OpenDocument(servers_->Password());
    if (HasFatalFailure()) return;
    // A second session of the same user saves the filter "Crashes" (summary
    // contains "Defect"), which becomes the defect list's current filter.
    second_ = std::make_unique<TrackerClient>(servers_->ServerPort());
    ASSERT_TRUE(second_->Connect(TrackerClient::kAddIn));
    ASSERT_TRUE(second_->LogOn(servers_->ProjectId(), servers_->Login(), servers_->Password()));
    CDefectFilter filter;
    filter.m_recordId = -1;
    filter.m_name.Assign("Crashes");
    filter.m_owner = document_->GetCurrentUserId();
    auto* row = new FilterRow();
    auto* contains = new CDefectStringContainsRestriction();
    contains->m_fieldId = 2;
    contains->m_search.Assign("Defect");
    row->m_restriction = contains;
    filter.InsertRow(1, row);
    auto save = [this](CItemToTrack* record) {
        CAXRequestSaveItemToTrack request;
        request.m_kind = kRecordKindDefectFilter;
        request.m_record.Point(record);
        auto answer = second_->Ask(request);
        return answer != nullptr && answer->GetStatus() == 0;
    };
    ASSERT_TRUE(save(&filter)) << second_->StatusText();
    auto filters = second_->List(kRecordKindDefectFilter);
    ASSERT_TRUE(filters && filters->m_recordList.object && filters->m_recordList.object->GetRowCount() == 1);
    const int32_t id = filters->m_recordList.object->GetRowRecordId(1);
    document_->GetUserDisplaySettings()->GetWindowAttribute(kRecordKindDefect)->m_filter = id;

    // While the find dialog runs, the other session changes the filter and
    // the keep-alive fetches the notice, which drops the cached filter.
    struct Dialogs : ax::client::CDocumentDialogs {
        std::function<void()> meanwhile;
        int RunFindDefectDialog(CDBDoc&, ax::client::FindDefectChoice* choice) override {
            meanwhile();
            choice->text = "7";
            choice->applyToCurrentFilter = true;
            return ax::client::kIdOk;
        }
    } dialogs;
    dialogs.meanwhile = [&] {
        CAXRequestGetItemToTrack fetch;
        fetch.m_kind = kRecordKindDefectFilter;
        fetch.m_recordId = id;
        fetch.m_forEditing = 1;
        auto answer = second_->Ask(fetch);
        auto* fetched = dynamic_cast<CAXRequestGetItemToTrackResp*>(answer.get());
        ASSERT_TRUE(fetched != nullptr && fetched->m_record.object != nullptr) << second_->StatusText();
        static_cast<CFilter*>(fetched->m_record.object)->m_name.Assign("Crashes, renamed");
        ASSERT_TRUE(save(fetched->m_record.object)) << second_->StatusText();
        clock_.Advance(std::chrono::seconds(CNVDoc::kServerCheckInterval));
        document_->PeriodicServerCheck();
        EXPECT_EQ(document_->FindCachedRecord(kRecordKindDefectFilter, id), nullptr)
            << "the notice dropped it";
    };
    ax::client::CDocumentDialogs* before = ax::client::SetDocumentDialogs(&dialogs);
    document_->FindDefects();
    ax::client::SetDocumentDialogs(before);
    EXPECT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
    // The new restriction in front of the current filter's.
    const CDefectFilter* found = document_->GetFindFilter();
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(found->GetRowCount(), 2);
    EXPECT_STREQ(static_cast<const CStringContainsRestriction*>(found->GetRow(1)->m_restriction)
                     ->m_search.GetCString(),
                 "7");
    EXPECT_STREQ(static_cast<const CStringContainsRestriction*>(found->GetRow(2)->m_restriction)
                     ->m_search.GetCString(),
                 "Defect");
}

TEST_F(DBDocServersTest, ARestartedServerIsToldOnceAndTheSessionComesBackWhenItAnswers) {
    StartServers(TwoServersSetup{}, 2);
    if (HasFatalFailure()) return;
    OpenDocument(servers_->Password());
    if (HasFatalFailure()) return;
    const int32_t firstSession = document_->GetSessionId();
    ASSERT_EQ(RowIds(document_->GetRecordList(kRecordKindDefect, nullptr, false, false)).size(), 2u);
    servers_->KillServer();

    // The keep-alive finds the connection gone: one message, the database stays open.
    clock_.Advance(std::chrono::seconds(CNVDoc::kServerCheckInterval));
    document_->PeriodicServerCheck();
    EXPECT_EQ(services_->Texts(), (std::vector<std::string>{CNVDoc::kConnectionLostText}));
    EXPECT_TRUE(document_->IsConnectionLost());
    EXPECT_EQ(host_->statusTexts.back(), "Not connected to the server.");
    // Further steps try again, quietly, while the server is away; the
    // user's own requests are told there is no connection.
    for (int step = 0; step < 3; ++step) {
        clock_.Advance(std::chrono::seconds(CNVDoc::kServerCheckInterval));
        document_->PeriodicServerCheck();
    }
    EXPECT_EQ(services_->boxes.size(), 1u);
    EXPECT_EQ(RowIds(document_->GetRecordList(kRecordKindDefect, nullptr, true, false)).size(), 2u)
        << "the cached rows stay";
    EXPECT_EQ(services_->Texts().back(), "There is not a connection with the server.");
    EXPECT_EQ(Position("close database"), -1);
    EXPECT_FALSE(document_->IsSessionLost());

    // Back: the next due step logs on again with the log-on the user typed,
    // without a question.
    std::string why;
    ASSERT_TRUE(servers_->StartServerAgain(&why)) << why;
    services_->boxes.clear();
    host_->log.clear();
    document_->PeriodicServerCheck();
    EXPECT_TRUE(document_->IsConnectionLost()) << "not due yet";
    clock_.Advance(std::chrono::seconds(CNVDoc::kReconnectInterval));
    document_->PeriodicServerCheck();
    EXPECT_FALSE(document_->IsConnectionLost());
    EXPECT_TRUE(host_->Lines("log on again").empty());
    EXPECT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
    EXPECT_NE(document_->GetSessionId(), firstSession);
    EXPECT_NE(Position("session resumed"), -1) << ::testing::PrintToString(host_->log);
    EXPECT_EQ(host_->statusTexts.back(), "Connected to the server again.");
    EXPECT_EQ(RowIds(document_->GetRecordList(kRecordKindDefect, nullptr, true, false)).size(), 2u);
    EXPECT_TRUE(services_->boxes.empty());

    // Lost once more: told once again, and the status bar no longer says
    // connected. A quiet request finds the loss too.
    servers_->KillServer();
    clock_.Advance(std::chrono::seconds(CNVDoc::kServerCheckInterval));
    document_->PeriodicServerCheck();
    EXPECT_EQ(services_->Texts(), (std::vector<std::string>{CNVDoc::kConnectionLostText}));
    EXPECT_EQ(host_->statusTexts.back(), "Not connected to the server.");
    ASSERT_TRUE(servers_->StartServerAgain(&why)) << why;
    clock_.Advance(std::chrono::seconds(CNVDoc::kReconnectInterval));
    document_->PeriodicServerCheck();
    ASSERT_FALSE(document_->IsConnectionLost());
    EXPECT_EQ(host_->statusTexts.back(), "Connected to the server again.");
    servers_->KillServer();
    services_->boxes.clear();
    EXPECT_EQ(document_->RetrieveArchivedFile("none.txt"), "");
    EXPECT_TRUE(document_->IsConnectionLost());
    EXPECT_TRUE(services_->boxes.empty());
    EXPECT_EQ(host_->statusTexts.back(), "Not connected to the server.");

    // Back, and then stopped while the user reads another box, in whose
    // event loop the timer steps: the failed handshake puts nothing over
    // that box, nor does the next step's attempt; the first step after it
    // closed tells it, once.
    ASSERT_TRUE(servers_->StartServerAgain(&why)) << why;
    clock_.Advance(std::chrono::seconds(CNVDoc::kReconnectInterval));
    document_->PeriodicServerCheck();
    ASSERT_FALSE(document_->IsConnectionLost());
    TimerDuringBoxes boxes;
    // Once, in the first box (the hook stays set: it is running).
    bool stopped = false;
    boxes.duringBox = [&] {
        if (stopped) return;
        stopped = true;
        ASSERT_EQ(servers_->StopServerWithin(60), 0);
        for (int step = 0; step < 2; ++step) {
            clock_.Advance(std::chrono::seconds(CNVDoc::kServerCheckInterval));
            document_->PeriodicServerCheck();
        }
        EXPECT_TRUE(document_->IsConnectionLost());
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"The user's own warning."});
        EXPECT_EQ(host_->statusTexts.back(), "Not connected to the server.") << "said at once, the box waits";
    };
    ax::client::ShowWarning("The user's own warning.");
    EXPECT_FALSE(ax::client::MessageBoxOpen());
    document_->PeriodicServerCheck();
    document_->PeriodicServerCheck();
    EXPECT_EQ(boxes.Texts(),
              (std::vector<std::string>{"The user's own warning.", CNVDoc::kConnectionLostText}));
    EXPECT_EQ(Position("close database"), -1);
}

// A group read for editing keeps the change stamp it was read with: after a
// restart and a second session's save of the group, a save of the old copy
// (its lock taken again) is refused with the server's text naming who saved
// it; the copy read again saves.
TEST_F(DBDocServersTest, AGroupCopyReadBeforeARestartAndAnotherSaveIsRefusedWithTheServersText) {
    StartServers(TwoServersSetup{}, 1);
    if (HasFatalFailure()) return;
    OpenDocument(servers_->Password());
    if (HasFatalFailure()) return;
    int32_t extra = 0;
    CItemToTrack* read = document_->GetCachedRecord(kRecordKindUserGroup, 1, kModeEdit, &extra);
    ASSERT_NE(read, nullptr);
    std::unique_ptr<CItemToTrack> copy(read->Clone());
    const int32_t stampRead = document_->RecordStampRead(kRecordKindUserGroup, 1);
    ASSERT_GT(stampRead, 0);

    servers_->KillServer();
    clock_.Advance(std::chrono::seconds(CNVDoc::kServerCheckInterval));
    document_->PeriodicServerCheck();
    ASSERT_TRUE(document_->IsConnectionLost());
    std::string why;
    ASSERT_TRUE(servers_->StartServerAgain(&why)) << why;
    clock_.Advance(std::chrono::seconds(CNVDoc::kReconnectInterval));
    document_->PeriodicServerCheck();
    ASSERT_FALSE(document_->IsConnectionLost());
    services_->boxes.clear();

    // A second session saves the group first, from a copy it read now.
    second_ = std::make_unique<TrackerClient>(servers_->ServerPort());
    auto greeting = second_->Connect(TrackerClient::kAddIn);
    ASSERT_TRUE(greeting && greeting->GetStatus() == 0) << second_->StatusText();
    auto logon = second_->LogOn(servers_->ProjectId(), servers_->Login(), servers_->Password());
    ASSERT_TRUE(logon && logon->GetStatus() == 0) << second_->StatusText();
    CAXRequestGetItemToTrack get;
    get.m_kind = kRecordKindUserGroup;
    get.m_recordId = 1;
    get.m_forEditing = 1;
    auto got = second_->Ask(get);
    auto* group = dynamic_cast<CAXRequestGetItemToTrackResp*>(got.get());
    ASSERT_TRUE(group && group->m_record.object) << second_->StatusText();
    EXPECT_EQ(group->m_stamp, stampRead) << "the stamp came through the restart";
    CAXRequestSaveItemToTrack save;
    save.m_kind = kRecordKindUserGroup;
    save.m_record.Point(group->m_record.object);
    save.m_stamp = group->m_stamp;
    auto saved = second_->Ask(save);
    ASSERT_TRUE(saved && saved->GetStatus() == 0) << second_->StatusText();

    // The document takes the lock again; the old copy is refused, the fresh one saves.
    ASSERT_NE(document_->GetCachedRecord(kRecordKindUserGroup, 1, kModeEdit, &extra), nullptr);
    EXPECT_FALSE(document_->SaveItemToTrack(kRecordKindUserGroup, copy.get(), stampRead, &extra));
    ASSERT_EQ(services_->boxes.size(), 1u);
    const std::string text = services_->Texts()[0];
    EXPECT_EQ(text.rfind("Your changes to the rights of the group Administration were not saved: ", 0), 0u)
        << text;
    EXPECT_NE(text.find(" saved the rights of the group Administration on "), std::string::npos) << text;
    const int32_t fresh = document_->RecordStampRead(kRecordKindUserGroup, 1);
    EXPECT_NE(fresh, stampRead);
    EXPECT_TRUE(document_->SaveItemToTrack(kRecordKindUserGroup, copy.get(), fresh, &extra))
        << ::testing::PrintToString(services_->Texts());
    second_->LogOff();
}

// The rules dialogs as a user answers them: inside the dialog, during()
// runs (the server restarts, another session edits), then OK, once for each
// answer still owed; OK's outcomes are kept.
class RulesDialogs : public CDocumentDialogs {
public:
    int RunRulesDialog(CDBDoc&, int, CFilterRulesManager*, const ax::client::SaveOnOk& save) override {
        return Run(save);
    }
    int RunWorkflowDialog(CDBDoc&, int mode, CDefectWorkflowEditObj*, const ax::client::SaveOnOk& save) override {
        workflowModes.push_back(mode);
        return Run(save);
    }
    void ShowLockHolder(CDBDoc&, const CRecordLock& lock) override { holders.push_back(lock.m_userId); }
    std::function<void()> during;
    std::vector<std::function<void()>> oks;
    std::vector<bool> saved;
    std::vector<int32_t> holders;
    std::vector<int> workflowModes;

private:
    int Run(const ax::client::SaveOnOk& save) {
        if (during) during();
        for (const auto& before : oks) {
            if (before) before();
            saved.push_back(save());
            if (saved.back()) return ax::client::kIdOk;
        }
        return ax::client::kIdCancel;
    }
};

// Another session's edit of a set of rules: take their lock (the stamp
// read), then save them back under it.
struct OtherRulesEdit {
    std::function<bool(TrackerClient&, int32_t* stamp)> take;
    std::function<bool(TrackerClient&, int32_t stamp)> save;
};

template <class Get, class GetResp, class Save>
OtherRulesEdit OtherEdit(std::function<void(Get&)> asEdit, std::function<void(Save&)> asSave) {
    const auto fetch = [asEdit](TrackerClient& c, std::unique_ptr<CAXRequestResponse>* got) {
        Get get;
        asEdit(get);
        *got = c.Ask(get);
        auto* rules = dynamic_cast<GetResp*>(got->get());
        return rules != nullptr && rules->m_manager.object != nullptr && rules->m_lock.object == nullptr ? rules
                                                                                                          : nullptr;
    };
    return {[fetch](TrackerClient& c, int32_t* stamp) {
                std::unique_ptr<CAXRequestResponse> got;
                GetResp* rules = fetch(c, &got);
                if (rules != nullptr) *stamp = rules->m_stamp;
                return rules != nullptr;
            },
            [fetch, asSave](TrackerClient& c, int32_t stamp) {
                std::unique_ptr<CAXRequestResponse> got;
                GetResp* rules = fetch(c, &got);
                if (rules == nullptr) return false;
                Save save;
                asSave(save);
                save.m_stamp = stamp;
                save.m_manager.Point(rules->m_manager.object);
                auto saved = c.Ask(save);
                return saved != nullptr && saved->GetStatus() == 0;
            }};
}

// The rules editors read their rules and lock before a restart. After it the
// lock went with the old session: OK takes it again through the new one.
// Another session that holds it then has OK refused naming it; once that
// session saved, OK (and OK again) is refused with the server's text naming
// who saved, the dialog staying open, and a Cancel lets the lock go without
// a word. With nobody between, OK saves, also when it is the first to meet
// the restart (as the workflow editor's does).
TEST_F(DBDocServersTest, RulesReadBeforeARestartAreSavedOnlyWhenNobodyChangedThemMeanwhile) {
    StartServers(TwoServersSetup{}, 1);
    if (HasFatalFailure()) return;
    OpenDocument(servers_->Password());
    if (HasFatalFailure()) return;
    RulesDialogs dialogs;
    CDocumentDialogs* previous = ax::client::SetDocumentDialogs(&dialogs);
    struct Editor {
        std::string what;
        OtherRulesEdit other;
        std::function<void(CDBDoc&)> open;
    };
    const Editor editors[] = {
        {"the notification rules",
         OtherEdit<CAXReqGetNotifyRulesManagerForEdit, CAXReqGetNotifyRulesManagerForEditResp,
                   CAXReqEndEditOfNotifyRulesManager>([](auto& get) { get.m_lockId = 0; },
                                                      [](auto& save) {
                                                          save.m_lockId = 0;
                                                          save.m_save = 1;
                                                      }),
         [](CDBDoc& d) { d.ConfigureNotificationRules(); }},
        {"the auto-assignment rules",
         OtherEdit<CAXReqEditAutoAssignRulesManager, CAXReqEditAutoAssignRulesManagerResp,
                   CAXReqSaveCancelAutoAssignRulesManager>([](auto& get) { get.m_edit = 1; },
                                                           [](auto& save) { save.m_save = 1; }),
         [](CDBDoc& d) { d.ConfigureAutoAssignRules(); }},
    };
    const std::string me = document_->UserNameForTexts(document_->GetCurrentUserId());
    std::string why;
    for (const Editor& editor : editors) {
        SCOPED_TRACE(editor.what);
        const auto restart = [&] {
            servers_->KillServer();
            clock_.Advance(std::chrono::seconds(CNVDoc::kServerCheckInterval));
            document_->PeriodicServerCheck();
            ASSERT_TRUE(document_->IsConnectionLost());
            ASSERT_TRUE(servers_->StartServerAgain(&why)) << why;
            services_->boxes.clear();
        };
        // Another session takes the lock after the restart, and saves after
        // the first OK.
        int32_t stamp = 0;
        dialogs.saved.clear();
        dialogs.during = [&] {
            restart();
            second_ = std::make_unique<TrackerClient>(servers_->ServerPort());
            auto greeting = second_->Connect(TrackerClient::kAddIn);
            ASSERT_TRUE(greeting && greeting->GetStatus() == 0) << second_->StatusText();
            auto logon = second_->LogOn(servers_->ProjectId(), servers_->Login(), servers_->Password());
            ASSERT_TRUE(logon && logon->GetStatus() == 0) << second_->StatusText();
            ASSERT_TRUE(editor.other.take(*second_, &stamp));
        };
        dialogs.oks = {nullptr, [&] { ASSERT_TRUE(editor.other.save(*second_, stamp)); }, nullptr};
        editor.open(*document_);
        EXPECT_EQ(dialogs.saved, (std::vector<bool>{false, false, false}));
        const std::vector<std::string> texts = services_->Texts();
        ASSERT_EQ(texts.size(), 3u) << ::testing::PrintToString(texts);
        EXPECT_EQ(texts[0], "Your changes to " + editor.what +
                                " were not saved: the connection to the server was lost while this dialog was "
                                "open, and " + me + " has been editing " + editor.what +
                                " since. They are still in this dialog: press OK again later, or Cancel to drop "
                                "them.");
        for (size_t i : {1u, 2u}) {
            EXPECT_EQ(texts[i].rfind("Your changes to " + editor.what + " were not saved: ", 0), 0u) << texts[i];
            EXPECT_NE(texts[i].find(" saved " + editor.what + " on "), std::string::npos) << texts[i];
        }
        second_->LogOff();

        // Nobody between, and the restart not noticed before OK: OK finds
        // it, takes the lock again and saves; the other session then finds
        // the lock free.
        services_->boxes.clear();
        dialogs.saved.clear();
        dialogs.during = [&] {
            servers_->KillServer();
            ASSERT_TRUE(servers_->StartServerAgain(&why)) << why;
        };
        dialogs.oks = {nullptr};
        editor.open(*document_);
        EXPECT_EQ(dialogs.saved, std::vector<bool>{true});
        EXPECT_EQ(services_->Texts(), std::vector<std::string>{CNVDoc::kConnectionLostText});
        second_ = std::make_unique<TrackerClient>(servers_->ServerPort());
        ASSERT_TRUE(second_->Connect(TrackerClient::kAddIn));
        ASSERT_TRUE(second_->LogOn(servers_->ProjectId(), servers_->Login(), servers_->Password()));
        EXPECT_TRUE(editor.other.take(*second_, &stamp)) << "the lock was let go";
        second_->LogOff();
    }
    // So does the workflow, alone on the project.
    dialogs.during = [&] {
        servers_->KillServer();
        ASSERT_TRUE(servers_->StartServerAgain(&why)) << why;
    };
    services_->boxes.clear();
    dialogs.saved.clear();
    dialogs.oks = {nullptr};
    document_->ConfigureWorkflow();
    EXPECT_EQ(dialogs.workflowModes, std::vector<int>{1});
    EXPECT_EQ(dialogs.saved, std::vector<bool>{true});
    EXPECT_EQ(services_->Texts(), std::vector<std::string>{CNVDoc::kConnectionLostText});
    EXPECT_TRUE(dialogs.holders.empty());
    ax::client::SetDocumentDialogs(previous);
}

// The server restarted, and meanwhile an administrator changed the user's
// password: the log-on kept from before goes once and, refused, is
// forgotten. The user is asked once (the Login dialog) and cancels; however
// often the timer steps and quiet requests run then, no log-on goes out.
// The user's own request asks again, and the typed password logs on.
TEST_F(DBDocServersTest, ARefusedKeptLogOnIsSentOnceAndOnlyATypedPasswordLogsOnAgain) {
    TwoServersSetup setup;
    // Every line of the product server's log, to count its refused log-ons.
    setup.logToStartupLog = true;
    StartServers(setup, 2);
    if (HasFatalFailure()) return;
    OpenDocument(servers_->Password());
    if (HasFatalFailure()) return;
    servers_->KillServer();
    const std::string changed = "Changed7Password";
    std::string why;
    ASSERT_TRUE(servers_->AddDirectoryUser(servers_->Login(), changed, &why)) << why;
    ASSERT_TRUE(servers_->StartServerAgain(&why)) << why;
    // The product server logs each log-on the directory server refused with
    // the directory request's number.
    auto refusedLogOns = [this] { return servers_->StartupLogCount("Error number=2067"); };

    clock_.Advance(std::chrono::seconds(CNVDoc::kServerCheckInterval));
    document_->PeriodicServerCheck();
    EXPECT_TRUE(document_->IsConnectionLost());
    // A quiet request meets the refusal first: nobody is asked yet, the
    // next timer step tells it and asks.
    EXPECT_TRUE(document_->FetchResultFile("Report.html").empty());
    EXPECT_TRUE(host_->Lines("log on again").empty());
    // A step in the event loop of another box, when the next attempt is
    // due, neither tells the refusal nor asks over that box.
    {
        TimerDuringBoxes boxes;
        boxes.duringBox = [&] {
            boxes.duringBox = nullptr;
            clock_.Advance(std::chrono::seconds(CNVDoc::kReconnectInterval));
            document_->PeriodicServerCheck();
        };
        ax::client::ShowWarning("The user's own warning.");
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"The user's own warning."});
        EXPECT_TRUE(host_->Lines("log on again").empty());
        EXPECT_TRUE(document_->IsConnectionLost());
    }
    for (int step = 0; step < 6; ++step) {
        clock_.Advance(std::chrono::seconds(CNVDoc::kReconnectInterval));
        document_->PeriodicServerCheck();
        EXPECT_TRUE(document_->FetchResultFile("Report.html").empty());
        EXPECT_TRUE(document_->RetrieveArchivedFile("notes.txt").empty());
    }
    EXPECT_TRUE(document_->IsConnectionLost());
    EXPECT_EQ(refusedLogOns(), 1) << servers_->StartupLog();
    EXPECT_EQ(host_->Lines("log on again"),
              std::vector<std::string>{"log on again " + servers_->Login() + " to Sample"});
    ASSERT_EQ(services_->boxes.size(), 2u) << ::testing::PrintToString(services_->Texts());
    EXPECT_EQ(services_->boxes[0].text, CNVDoc::kConnectionLostText);
    EXPECT_EQ(
        services_->boxes[1].text,
        "The connection to the server is back, but the server did not take the log-on kept from before. "
        "Log on again.");
    CAXString user, password, database;
    host_->prefs.GetLastLogin(&user, &password, &database);
    EXPECT_STREQ(password.GetCString(), "") << "the refused password is forgotten";

    // The user's own request asks again; the password typed logs on.
    host_->typedPasswords.push_back(changed);
    services_->boxes.clear();
    EXPECT_EQ(RowIds(document_->GetRecordList(kRecordKindDefect, nullptr, true, false)).size(), 2u);
    EXPECT_FALSE(document_->IsConnectionLost());
    EXPECT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
    EXPECT_EQ(host_->Lines("log on again").size(), 2u);
    EXPECT_EQ(refusedLogOns(), 1);
    host_->prefs.GetLastLogin(&user, &password, &database);
    EXPECT_EQ(StdString(password), changed);
}

// After a restart another session of the project's administrator (an
// add-in) is alone on the project and takes a value list, so the project is
// locked to everyone else. The server refuses the document's log-on only for
// that: the log-on is kept, the user is told once who has the project and is
// never asked for the password; once the other session is done, the next
// timer step logs on. So it goes for a password typed after a real refusal.
TEST_F(DBDocServersTest, ALogOnRefusedOnlyWhileAnotherUserHasTheProjectAloneIsKeptAndSentAgain) {
    StartServers(TwoServersSetup{}, 1);
    if (HasFatalFailure()) return;
    OpenDocument(servers_->Password());
    if (HasFatalFailure()) return;
    const std::string inUse =
        "The connection to the server is back, but the project is in use by " + servers_->Login() +
        " Tester alone for now. The log-on kept from before is tried again every few seconds and with your next "
        "request; you need not log on again.";
    const auto restartAndLock = [&](const std::string& password, const std::string& changed) {
        servers_->KillServer();
        std::string why;
        if (!changed.empty()) ASSERT_TRUE(servers_->AddDirectoryUser(servers_->Login(), changed, &why)) << why;
        ASSERT_TRUE(servers_->StartServerAgain(&why)) << why;
        second_ = std::make_unique<TrackerClient>(servers_->ServerPort());
        ASSERT_TRUE(second_->Connect(TrackerClient::kAddIn));
        auto logon = second_->LogOn(servers_->ProjectId(), servers_->Login(), password);
        ASSERT_TRUE(logon && logon->GetStatus() == 0) << second_->StatusText();
        CAXRequestGetFieldItemNameEditObjList types;
        types.m_listCode = AXFourCC("type");
        auto got = second_->Ask(types);
        auto* list = dynamic_cast<CAXRequestGetFieldItemNameEditObjListResp*>(got.get());
        ASSERT_TRUE(list && list->m_onlySession == 1) << "the add-in has the project alone";
    };
    const auto step = [&] {
        clock_.Advance(std::chrono::seconds(CNVDoc::kServerCheckInterval));
        document_->PeriodicServerCheck();
    };

    restartAndLock(servers_->Password(), "");
    if (HasFatalFailure()) return;
    services_->boxes.clear();
    step();
    ASSERT_TRUE(document_->IsConnectionLost());
    // The step that found the loss said so; the next says who has the
    // project, and the later ones and a quiet request say nothing more.
    for (int i = 0; i < 3; ++i) step();
    EXPECT_TRUE(document_->FetchResultFile("Report.html").empty());
    EXPECT_TRUE(document_->IsConnectionLost());
    EXPECT_EQ(services_->Texts(), (std::vector<std::string>{CNVDoc::kConnectionLostText, inUse}));
    EXPECT_TRUE(host_->Lines("log on again").empty()) << "nobody is asked for the password";
    CAXString user, password, database;
    host_->prefs.GetLastLogin(&user, &password, &database);
    EXPECT_EQ(StdString(password), servers_->Password()) << "the log-on stays kept";

    second_->LogOff();
    host_->statusTexts.clear();
    step();
    EXPECT_FALSE(document_->IsConnectionLost());
    EXPECT_EQ(host_->statusTexts, std::vector<std::string>{ax::client::kConnectedAgainText});
    EXPECT_EQ(services_->boxes.size(), 2u) << ::testing::PrintToString(services_->Texts());
    EXPECT_EQ(RowIds(document_->GetRecordList(kRecordKindDefect, nullptr, true, false)).size(), 1u);

    // The password was changed meanwhile: the kept one is refused for that,
    // and the one typed then is refused only for the lock; it is kept.
    const std::string changed = "Changed7Password";
    restartAndLock(changed, changed);
    if (HasFatalFailure()) return;
    services_->boxes.clear();
    host_->typedPasswords.push_back(changed);
    step();
    for (int i = 0; i < 3; ++i) step();
    EXPECT_TRUE(document_->IsConnectionLost());
    EXPECT_EQ(services_->Texts(),
              (std::vector<std::string>{
                  CNVDoc::kConnectionLostText,
                  "The connection to the server is back, but the server did not take the log-on kept from before. "
                  "Log on again.",
                  inUse}));
    EXPECT_EQ(host_->Lines("log on again").size(), 1u);
    host_->prefs.GetLastLogin(&user, &password, &database);
    EXPECT_EQ(StdString(password), changed);
    second_->LogOff();
    step();
    EXPECT_FALSE(document_->IsConnectionLost());
    EXPECT_EQ(host_->Lines("log on again").size(), 1u) << "the typed password was sent again, not asked for";
    EXPECT_EQ(services_->boxes.size(), 3u) << ::testing::PrintToString(services_->Texts());
}

TEST_F(DBDocServersTest, ALogOnAfterTheServerRestartedConnectsAfresh) {
    StartServers(TwoServersSetup{}, 1);
    if (HasFatalFailure()) return;
    databases_ = ax::client::ConnectAndListDatabases(connection_, "127.0.0.1", servers_->ServerPort());
    ASSERT_NE(databases_, nullptr);
    std::string why;
    ASSERT_TRUE(servers_->StartServerAgain(&why)) << why;
    ax::client::LogonResult result =
        ax::client::LogonToDatabase(connection_, &host_->prefs, *databases_, servers_->Login().c_str(),
                                    servers_->Password().c_str(), "Sample");
    EXPECT_NE(result.document, nullptr) << ::testing::PrintToString(services_->Texts());
    EXPECT_TRUE(services_->boxes.empty());
}

TEST_F(DBDocServersTest, ADemandedPasswordChangeLeadsToTheOpenDocument) {
    StartServers(TwoServersSetup{}, 1);
    // The directory now demands a new password at the next log-on.
    std::string why;
    ASSERT_TRUE(ax::testing::AddDirectoryPeople(
        servers_->DirectoryPort(),
        {{servers_->Login(), servers_->Login(), "Tester", servers_->Password(), true, "1,2"}}, &why))
        << why;
    services_->NextNewPassword("Fresh7Password");
    OpenDocument(servers_->Password());
    if (HasFatalFailure()) return;
    EXPECT_EQ(services_->passwordPrompts, 1);
    ASSERT_FALSE(services_->boxes.empty());
    EXPECT_EQ(services_->boxes[0].text,
              "Your password has expired.  You will need to enter a new one on the next screen.");
    EXPECT_NE(document_->GetRecordList(kRecordKindDefect, nullptr, false, false), nullptr);
    CAXString user, password, database;
    host_->prefs.GetLastLogin(&user, &password, &database);
    EXPECT_STREQ(password.GetCString(), "Fresh7Password") << "the new password for this run only";

    // The new password logs on without a question.
    TrackerClient again(servers_->ServerPort());
    ASSERT_NE(again.Connect(TrackerClient::kAddIn), nullptr);
    auto logon = again.LogOn(servers_->ProjectId(), servers_->Login(), "Fresh7Password");
    ASSERT_NE(logon, nullptr);
    EXPECT_EQ(logon->GetStatus(), 0) << again.StatusText();
}

TEST_F(DBDocServersTest, ACancelledPasswordChangeOpensNothing) {
    StartServers(TwoServersSetup{}, 1);
    std::string why;
    ASSERT_TRUE(ax::testing::AddDirectoryPeople(
        servers_->DirectoryPort(),
        {{servers_->Login(), servers_->Login(), "Tester", servers_->Password(), true, "1,2"}}, &why))
        << why;
    databases_ = ax::client::ConnectAndListDatabases(connection_, "127.0.0.1", servers_->ServerPort());
    ASSERT_NE(databases_, nullptr);
    ax::client::LogonResult result =
        ax::client::LogonToDatabase(connection_, &host_->prefs, *databases_, servers_->Login().c_str(),
                                    servers_->Password().c_str(), "Sample");
    EXPECT_EQ(result.document, nullptr);
    EXPECT_TRUE(result.passwordChangeCancelled);
    EXPECT_EQ(services_->passwordPrompts, 1);
}

TEST_F(DBDocServersTest, AWrongPasswordShowsTheServersTextAndOpensNothing) {
    StartServers(TwoServersSetup{}, 1);
    databases_ = ax::client::ConnectAndListDatabases(connection_, "127.0.0.1", servers_->ServerPort());
    ASSERT_NE(databases_, nullptr);
    ax::client::LogonResult result = ax::client::LogonToDatabase(
        connection_, &host_->prefs, *databases_, servers_->Login().c_str(), "Wrong1password", "Sample");
    EXPECT_EQ(result.document, nullptr);
    EXPECT_FALSE(result.passwordChangeCancelled);
    ASSERT_EQ(services_->boxes.size(), 1u);
    EXPECT_EQ(services_->boxes[0].text.rfind("The username or password you entered is not valid.", 0), 0u)
        << services_->boxes[0].text;
    EXPECT_EQ(services_->passwordPrompts, 0);
}

}  // namespace
