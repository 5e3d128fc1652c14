// The document's round trip against the loopback test server, which answers
// the requests under test as a server might, hostile file names included.
#include "client/shell/document/nv_doc.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "client/shell/document/ax_cache.h"
#include "client/shell/document/client_test_fixture.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/loopback_test_fixture.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/protocol/ax_connection_messages.h"
#include "messages/ax_all_messages.h"
#include "messages/ax_attachment_messages.h"
#include "messages/ax_import_export_messages.h"
#include "messages/ax_record_list_messages.h"
#include "messages/ax_report_messages.h"
#include "messages/ax_session_messages.h"
#include "model/change_notification.h"
#include "model/group.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/record_lock.h"
#include "model/user.h"
#include "testing/env.h"
#include "testing/file_size_limit.h"
#include "testing/loopback_server.h"

namespace {

namespace fs = std::filesystem;
using ax::testing::ClientTest;

using Answer = std::function<std::unique_ptr<CAXRequest>(CAXRequest&)>;

// Builds a reply of type R on the header of the request it answers. The status is set after the
// header is copied, so it is 0 whatever the copy brought, while the given flags are or-ed in and
// leave the flags already there standing.
template <class R>
std::unique_ptr<R> Reply(CAXRequest& request, uint32_t flags = 0) {
    auto reply = std::make_unique<R>();
    reply->CopyHeaderFrom(request);
    reply->SetStatus(0);
    reply->SetFlags(reply->GetFlags() | flags);
    return reply;
}

// A file the loopback server sends; its contents name it.
std::string PayloadFile(const std::string& contents) {
    CAXString path;
    MakeTempFileName(path, nullptr);
    // The stream is a temporary, so it is flushed and closed at the end of this statement. The
    // file is complete on disk before its path is handed out.
    std::ofstream(path.GetCString()) << contents;
    return path.GetCString();
}

// A list of one column whose rows carry the ids.
CAXRecordList* ListOf(int32_t kind, std::initializer_list<int32_t> ids) {
    auto* list = new CAXRecordList();
    list->m_listKind = kind;
    list->AddColumn(1, 1);
    for (int32_t id : ids) {
        // One cell a row, to match the single column added above; the cell holds the same id that
        // the row itself carries.
        auto* cells = new LList(sizeof(AXRecordListCell), 1);
        AXRecordListCell value = id;
        cells->AppendItem(&value);
        list->AddRow(id, 0, cells, true, 0, 0);
    }
    return list;
}

class NVDocLoopbackTest : public ax::testing::LoopbackClientTest {
protected:
    void SetUp() override {
        LoopbackClientTest::SetUp();
        RegisterAllMessages();
    }
    void TearDown() override {
        // The document was opened on a raw pointer to the fixture's connection, so it has to go
        // before the base class tears its own part down.
        document_.reset();
        LoopbackClientTest::TearDown();
    }

    // Starts the server with the answers and opens a document over a
    // connection that counts as logged on.
    void Open(Answer answer) {
        ConnectLoggedOn(std::move(answer));
        // A fatal assertion inside ConnectLoggedOn returns from that function alone. Without this
        // check a document would be opened over a connection that failed to come up.
        if (HasFatalFailure()) return;
        document_ = std::make_unique<CDBDoc>();
        // The clock is set before the document opens, so that opening already runs on the test's
        // time.
        document_->SetClock(&clock_);
        document_->OpenDocument(1, nullptr, connection_.get());
        // What opening logged is dropped, so a test can compare the whole log with what it did
        // itself.
        host_->log.clear();
    }

    // Declared before the document, which holds its address: members are destroyed in reverse
    // order, so the clock outlives the document.
    ax::platform::TestClock clock_;
    std::unique_ptr<CDBDoc> document_;
};

TEST_F(NVDocLoopbackTest, ResultFilesLandInThePrivateFolderUnderTheBaseNameOfWhatTheServerNames) {
    // The server names the file as the client asked, whatever that is.
    Open([](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
        if (auto* ask = dynamic_cast<CAXRequestReportResultFile*>(&request)) {
            // The file asked for is its server path.
            auto reply = Reply<CAXRequestReportResultFileResp>(request);
            // The local path is the file whose bytes are sent, and the file name is what the
            // client is told. The payload repeats the requested name, so the contents check below
            // shows that each path returned belongs to its own request.
            reply->SetLocalPath(
                PayloadFile(std::string("contents of ") + ask->m_serverPath.GetCString()).c_str());
            reply->SetFileName(ask->m_serverPath.GetCString());
            return reply;
        }
        if (auto* ask = dynamic_cast<CAXRequestRetrieveArchivedFile*>(&request)) {
            auto reply = Reply<CAXRequestRetrieveArchivedFileResp>(request);
            reply->SetLocalPath(
                PayloadFile(std::string("contents of ") + ask->m_archiveName.GetCString()).c_str());
            reply->SetFileName(ask->m_archiveName.GetCString());
            return reply;
        }
        return nullptr;
    });
    // Kept as a copy, because the folder is looked for again after the document is gone.
    const std::string folder = document_->GetPrivateTempFolder();
    ASSERT_FALSE(folder.empty());
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask strips the file type bits from st_mode, leaving the permissions: everything for the
    // owner, nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The stored name is what follows the last slash or backslash, less a leading dot, so
    // "..\\..\\outside\\evil2.png" gives "evil2.png" and ".bashrc" gives "bashrc". Nothing usable
    // remains of ".." or "dir/", and for those the test checks the folder and the contents but not
    // the name.
    const struct {
        const char* named;
        const char* stored;  // empty: the received file keeps its own name
    } cases[] = {
        {"../../outside/evil.html", "evil.html"},
        {"..\\..\\outside\\evil2.png", "evil2.png"},
        {"/etc/passwd", "passwd"},
        {".bashrc", "bashrc"},
        {"report.html", "report.html"},
        {"..", ""},
        {"dir/", ""},
    };
    // Each name is fetched twice, once by each route, and both fetches must end under the same
    // stored name.
    for (const auto& c : cases)
        for (const bool archived : {false, true}) {
            const std::string path =
                archived ? document_->RetrieveArchivedFile(c.named) : document_->FetchResultFile(c.named);
            ASSERT_FALSE(path.empty()) << c.named;
            EXPECT_EQ(fs::path(path).parent_path(), fs::path(folder)) << c.named;
            if (*c.stored != '\0') {
                EXPECT_EQ(fs::path(path).filename(), c.stored) << c.named;
            }
            EXPECT_EQ(Slurp(path), std::string("contents of ") + c.named);
        }
    // Had the climbing names been followed, a folder called "outside" could have appeared above
    // the private one; the places beside the test's directory and beside the private folder are
    // both checked.
    EXPECT_FALSE(fs::exists(fs::path(dir_).parent_path() / "outside"));
    EXPECT_FALSE(fs::exists(fs::path(folder).parent_path() / "outside"));
    EXPECT_TRUE(services_->boxes.empty());
    document_.reset();
    EXPECT_FALSE(fs::exists(folder)) << "the private folder goes with the document";
}

// A disk that takes the private folder but not the file the server sends
// (no file of this process may grow past a few bytes): the fetch gives
// nothing and says why once, naming the folder and the system's reason.
TEST_F(NVDocLoopbackTest, AFileTheDiskCannotTakeIsToldWithTheFolderAndTheReason) {
    // The space, semicolon and dollar sign would mean something to a shell; the path must reach
    // the message below unchanged.
    const std::string base = dir_ + "/full disk; $x";
    ASSERT_TRUE(fs::create_directory(base));
    // This has to be in place before the document settles on its private folder, since the message
    // is expected to name this directory.
    ax::testing::ScopedEnv tmpdir("TMPDIR", base.c_str());
    // What the server (a child of this process, without the limit) sends,
    // in order: two files too big for the full disk, then a small one.
    const std::vector<std::string> payloads = {PayloadFile(std::string(4096, 'x')),
                                               PayloadFile(std::string(4096, 'x')), PayloadFile("room again")};
    // Both kinds of answer draw on this one index, so the payloads go out in the order of the
    // requests, whichever kind they are. A fourth request would make at() throw.
    size_t next = 0;
    // Takes either reply type; the stated return type turns both into the base pointer that an
    // answer must return.
    const auto send = [&](auto reply) -> std::unique_ptr<CAXRequest> {
        reply->SetLocalPath(payloads.at(next++).c_str());
        reply->SetFileName("report.html");
        return reply;
    };
    Open([&](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
        if (dynamic_cast<CAXRequestReportResultFile*>(&request) != nullptr)
            return send(Reply<CAXRequestReportResultFileResp>(request));
        if (dynamic_cast<CAXRequestRetrieveArchivedFile*>(&request) != nullptr)
            return send(Reply<CAXRequestRetrieveArchivedFileResp>(request));
        return nullptr;
    });
    // Asking for the folder here, with no size limit in force, makes sure that it exists and that
    // what fails below is the writing of the file.
    ASSERT_FALSE(document_->GetPrivateTempFolder().empty());
    for (const bool archived : {false, true}) {
        SCOPED_TRACE(archived ? "archived file" : "result file");
        // Cleared for each round, so the comparison below proves exactly one message for each
        // failed fetch.
        services_->boxes.clear();
        bool told = false;
        std::string path;
        {
            // The limit of 16 bytes is far below the 4096 of the payload. The inner block lifts it
            // before the checks run, so that the test's own output is not cut short by it.
            ax::testing::FileSizeLimit full(16);
            path = archived ? document_->RetrieveArchivedFile("report.html", &told)
                            : document_->FetchResultFile("report.html", &told);
        }
        EXPECT_TRUE(path.empty()) << path;
        EXPECT_TRUE(told);
        // The tail of the message is the system's text for EFBIG, the error a write gets when it
        // passes the file size limit.
        EXPECT_EQ(services_->Texts(),
                  std::vector<std::string>{"The file from the server could not be written in " + base +
                                           ": File too large."});
    }
    // The connection holds: the next fetch on a disk with room works.
    const std::string path = document_->FetchResultFile("report.html");
    // This is the third payload. It arrives whole only if the two failed fetches left the
    // connection in step, with nothing of their 4096 bytes still waiting to be read as a reply.
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(Slurp(path), "room again");
}

TEST_F(NVDocLoopbackTest, AnExportedFileGoesOnlyToTheUsersTarget) {
    Open([](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
        if (request.GetType() != kAXTypeExportRecords) return nullptr;
        auto reply = Reply<CAXRequestExportRecordsResp>(request);
        reply->SetLocalPath(PayloadFile("<records/>").c_str());
        // A name that climbs out of any folder. The export must ignore it and write to the path
        // the caller gave.
        reply->SetFileName("../../../etc/cron.d/evil");
        return reply;
    });
    CAdvDynamicArray ids;
    ids.AppendValue(4);
    // A blank target is refused with a message. That is the one box still counted at the end, so
    // the successful export must add none.
    EXPECT_FALSE(document_->ExportRecords(kRecordKindDefect, 0, "", nullptr, &ids));
    EXPECT_EQ(services_->Texts(), (std::vector<std::string>{"XML file name is blank."}));
    ASSERT_TRUE(document_->ExportRecords(kRecordKindDefect, 0, PathOf("mine.xml").c_str(), nullptr, &ids));
    EXPECT_EQ(Slurp(PathOf("mine.xml")), "<records/>");
    EXPECT_EQ(services_->boxes.size(), 1u);
}

TEST_F(NVDocLoopbackTest, ServerFlagsRefreshTheLookupThenFetchNoticesOnce) {
    Open([](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
        switch (request.GetType()) {
            case kAXTypeHandshake:
                // Both flags come with one reply, and the log below fixes the order in which they
                // are served: the lookup first, then the notices.
                return Reply<CAXRequestResponse>(request, CAXRequest::kFlagLookupChanged |
                                                              CAXRequest::kFlagChangesWaiting);
            case kAXTypeGetLookupObject: {
                auto reply = Reply<CAXRequestGetLookupObjectResp>(request, CAXRequest::kFlagChangesWaiting);
                reply->m_lookup.object = new CAXLookup();
                reply->m_lookup.object->m_contentsMask = kLookupUsers;
                return reply;
            }
            case kAXTypeGetChangeNotifications: {
                // Even the reply that delivers the notices claims that more are waiting. A client
                // that followed the flag each time would fetch without end.
                auto reply =
                    Reply<CAXRequestGetChangeNotificationsResp>(request, CAXRequest::kFlagChangesWaiting);
                reply->m_notifications.object = new CChangeNotificationList();
                reply->m_notifications.object->Add(4, kRecordKindDefect, 1);
                reply->m_notifications.object->Add(9, kRecordKindTask, 7);
                return reply;
            }
            case kAXTypeGetRecordList: {
                auto* ask = static_cast<CAXRequestGetRecordList*>(&request);
                // The row fetch of the added defect also says that more waits.
                auto reply = Reply<CAXRequestGetRecordListResp>(
                    request, ask->m_recordIds.GetCount() > 0 ? CAXRequest::kFlagChangesWaiting : 0);
                // A request without ids gets the full list, rows 1 and 2. A request with ids gets
                // a row for the first of them, and the array counts from 1.
                reply->m_recordList.object =
                    ask->m_recordIds.GetCount() == 0
                        ? ListOf(kRecordKindDefect, {1, 2})
                        : ListOf(kRecordKindDefect, {ask->m_recordIds.GetValueAt(1)});
                return reply;
            }
            default: return nullptr;
        }
    });
    // Puts the defect list in the cache, so that the notice about defect 4 has a list to add its
    // row to.
    ASSERT_NE(document_->GetRecordList(kRecordKindDefect, nullptr, false, false), nullptr);
    EXPECT_EQ(host_->waitCursorPairs, 1) << "a list fetch shows the wait cursor";
    host_->log.clear();
    host_->waitCursorPairs = 0;

    // The test clock is moved by a full interval, which makes the server check due without any
    // real waiting.
    clock_.Advance(std::chrono::seconds(CNVDoc::kServerCheckInterval));
    document_->PeriodicServerCheck();
    // Four replies said that changes wait: the handshake, the lookup, the notices and the row
    // fetch. The log must still hold a single notices line, with the timer set once after it.
    EXPECT_EQ(host_->log,
              (std::vector<std::string>{"lookup 0x4", "notices dfct:4:1 task:9:7", "timer 1000"}));
    EXPECT_EQ(host_->waitCursorPairs, 1) << "only the row fetch, never the handshake";
    EXPECT_EQ(services_->sounds, 1) << "a new assignment with the client in front: the sound only";
    CAXRecordListData* defects = document_->GetCache()->GetListData(kRecordKindDefect);
    ASSERT_NE(defects, nullptr);
    // The two rows fetched at first plus the one for defect 4. Rows count from 1, so the new one
    // is row 3.
    ASSERT_EQ(defects->m_list->GetRowCount(), 3);
    EXPECT_EQ(defects->m_list->GetRowRecordId(3), 4) << "the added defect's row";
}

TEST_F(NVDocLoopbackTest, WithoutAConnectionEveryRequestButTheHandshakeShowsTheWaitCursor) {
    Open([](CAXRequest&) -> std::unique_ptr<CAXRequest> { return nullptr; });
    // Disconnected after opening, so the document still holds its connection object but has no
    // server behind it.
    connection_->Disconnect();
    document_->SendHandshake();
    EXPECT_EQ(host_->waitCursorPairs, 0);
    document_->UnlockItem(kRecordKindDefect, 3);
    EXPECT_EQ(host_->waitCursorPairs, 1);
    // One message for each of the two requests: the handshake does without the wait cursor, but
    // its failure is told all the same.
    EXPECT_EQ(services_->Texts(), (std::vector<std::string>{"There is not a connection with the server.",
                                                            "There is not a connection with the server."}));
}

TEST_F(NVDocLoopbackTest, EditingFetchesAlwaysAndACustomerBringsHistoryGroupAndLock) {
    Open([](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
        static int fetches = 0;
        auto* ask = dynamic_cast<CAXRequestGetItemToTrack*>(&request);
        if (ask == nullptr) return nullptr;
        auto reply = Reply<CAXRequestGetItemToTrackResp>(request);
        reply->m_kind = ask->m_kind;
        auto* user = new CUser();
        user->m_recordId = ask->m_recordId;
        user->idUsrGroup = 3;
        // The running number in the last name tells the test which fetch a record came from:
        // "fetch 1" is the view, "fetch 2" the edit.
        user->LastName.Assign(("fetch " + std::to_string(++fetches)).c_str());
        reply->m_record.object = user;
        reply->m_history.object = ListOf(kRecordKindDefect, {7});
        reply->m_group.object = new CUserGroup();
        reply->m_group.object->m_recordId = 3;
        // Comes back to the caller through the extra argument, which is checked for 1 below.
        reply->m_notLoggedIn = 1;
        if (ask->m_forEditing != 0) {
            reply->m_lock.object = new CRecordLock();
            reply->m_lock.object->m_recordId = ask->m_recordId;
            // The lock is sent under the user kind although the record is asked for as a customer.
            // The cache must find it under the customer kind as well.
            reply->m_lock.object->m_recordKind = kRecordKindUser;
            reply->m_lock.object->m_session = 77;
        }
        return reply;
    });
    int32_t extra = 0;
    auto* first =
        dynamic_cast<CUser*>(document_->GetCachedRecord(kRecordKindCustomer, 12, kModeView, &extra));
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->LastName.GetCString(), "fetch 1");
    EXPECT_EQ(extra, 1);
    // Asked for under the user kind this time: the same object must come back, so the two kinds
    // share one cached record.
    EXPECT_EQ(document_->GetCachedRecord(kRecordKindUser, 12, kModeView, &extra), first)
        << "served from the cache";
    ASSERT_NE(document_->FindCustomerHistory(12), nullptr);
    EXPECT_NE(document_->FindCachedRecord(kRecordKindUserGroup, 3), nullptr);
    EXPECT_EQ(document_->GetCache()->FindRecordLock(kRecordKindCustomer, 12), nullptr)
        << "viewing takes no lock";

    auto* edited =
        dynamic_cast<CUser*>(document_->GetCachedRecord(kRecordKindCustomer, 12, kModeEdit, &extra));
    ASSERT_NE(edited, nullptr);
    EXPECT_STREQ(edited->LastName.GetCString(), "fetch 2") << "editing always asks the server";
    ASSERT_NE(document_->GetCache()->FindRecordLock(kRecordKindCustomer, 12), nullptr);
    EXPECT_EQ(document_->GetCache()->FindRecordLock(kRecordKindCustomer, 12)->m_session, 77);
    // Both replies carried group 3, so the second copy must not be added beside the first.
    EXPECT_EQ(document_->GetCache()->GetRecordList(kRecordKindUserGroup)->GetCount(), 1)
        << "one copy of the group";
}

TEST_F(NVDocLoopbackTest, DuplicatingMoreThanTenRecordsShowsProgress) {
    Open([](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
        if (request.GetType() != kAXTypeDuplicateRecords) return nullptr;
        return Reply<CAXRequestResponse>(request);
    });
    CAdvDynamicArray ten;
    for (int32_t id = 1; id <= 10; ++id) ten.AppendValue(id);
    // The array now has eleven entries but ten record ids. The -1 must not count towards the
    // limit, so no progress is shown yet.
    ten.AppendValue(-1);
    document_->DuplicateRecords(kRecordKindDefect, ten);
    EXPECT_TRUE(services_->progress.empty());
    // The eleventh real id takes the count past ten, and the progress window must open and close
    // once.
    ten.AppendValue(11);
    document_->DuplicateRecords(kRecordKindDefect, ten);
    EXPECT_EQ(services_->progress, (std::vector<std::string>{"Duplicating defect(s)...", "<close>"}));
}

TEST_F(NVDocLoopbackTest, ClosingRecordsTheOpenListWindowsOnce) {
    Open([](CAXRequest&) -> std::unique_ptr<CAXRequest> { return nullptr; });
    host_->listWindows = {145, 141, 142};
    EXPECT_TRUE(document_->CloseDocument());
    EXPECT_EQ(document_->GetDatabaseId(), -1);
    // A two-byte count, 3, then each window as four bytes, low byte first, in the order listed:
    // 0x91 is 145, 0x8d is 141 and 0x8e is 142. That makes 2 + 3 * 4 = 14 bytes; the length is
    // passed because the string would otherwise end at its first zero byte.
    const std::string expected("\x03\x00\x91\x00\x00\x00\x8d\x00\x00\x00\x8e\x00\x00\x00", 14);
    EXPECT_EQ(host_->prefs.GetWindowState(), expected);
    // A different window is open at the second close, so recording again would change the saved
    // state and show up here.
    host_->listWindows = {146};
    document_->CloseDocument();
    EXPECT_EQ(host_->prefs.GetWindowState(), expected) << "recorded once";
    // Closing the windows, unlike recording them, happens on both calls.
    EXPECT_EQ(host_->Lines("close all windows").size(), 2u);
}

}  // namespace
