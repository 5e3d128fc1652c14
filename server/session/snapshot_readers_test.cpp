// The long readers of a project (report runs, web defect lists, exports)
// read the defects from a snapshot: a defect save goes through while one of
// them is held at its snapshot read, and what the reader answers is the
// project as it was when it began.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "messages/ax_all_messages.h"
#include "messages/ax_import_export_messages.h"
#include "messages/ax_record_list_messages.h"
#include "model/column_attributes.h"
#include "model/defect.h"
#include "model/display_settings.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/report.h"
#include "model/report_data.h"
#include "model/reported_by.h"
#include "model/user.h"
#include "server/cache/cache_locks.h"
#include "server/session/import_export_handlers.h"
#include "server/session/record_list_handlers.h"
#include "server/session/report_handlers.h"
#include "server/session/session_cache_test_fixture.h"
#include "server/session/session_lists.h"
#include "testing/message_wire.h"

namespace {

constexpr int32_t kSnapshotSummaryField = 2;
constexpr int32_t kSnapshotSaverSession = 4242;

// Holds a reader at its snapshot read while the test saves over the same defect. The reader's
// thread and the test's thread meet through three flags guarded by mutex_ and announced on
// changed_: the hook sets held_ and waits for released_, and finished_ tells that the reader has
// ended. No flag is reset, so RenameWhileReading can hold a reader once per test.
class SnapshotReaderTest : public ax::server::session::testing::SessionCacheTest {
protected:
    static void SetUpTestSuite() { RegisterAllMessages(); }

    void SetUp() override {
        SessionCacheTest::SetUp();
        // The reader stops at its snapshot read until the test lets it go.
        cache_->m_onSnapshotRead = [this] {
            // The hook runs on the thread that reads the snapshot. Until released_ is set, a read
            // on the test's own thread would wait forever, so neither AddDefect nor Rename may
            // cause one; after that, further reads pass straight through.
            std::unique_lock<std::mutex> hold(mutex_);
            held_ = true;
            changed_.notify_all();
            changed_.wait(hold, [this] { return released_; });
        };
    }
    void TearDown() override {
        // The hook captures this fixture, so it is taken off before the base class tears down. The
        // check covers a fixture left without a cache.
        if (cache_) cache_->m_onSnapshotRead = nullptr;
        SessionCacheTest::TearDown();
    }

    int32_t AddDefect(const char* summary) {
        CDefect defect;
        auto* found = new CReportedByRecord();
        defect.AddReportedBy(found, true);
        defect.ApplyNewDefectDefaults(&cache_->GetLookup(), adminId_, false, &cache_->GetWorkflow());
        found->m_foundBy = adminId_;
        defect.SyncFirstReportedBy();
        defect.SetSummary(CAXString(summary));
        defect.m_addLocation = 1;
        int32_t id = -1;
        EXPECT_EQ(cache_->SaveDefect(defect, adminId_, kSnapshotSaverSession, id), kCacheSaveDone);
        return id;
    }
    // Another session's save of a new summary, with the record lock it needs.
    int32_t Rename(int32_t id, const char* summary) {
        EXPECT_TRUE(cache_->ObtainRecordLock(id, kRecordKindDefect, adminId_, kSnapshotSaverSession, nullptr));
        // The summary is changed on a clone, so the cached defect is not touched before SaveDefect
        // runs. The id must be that of an existing defect, as the result is used directly.
        std::unique_ptr<CDefect> copy(static_cast<CDefect*>(cache_->GetDefects().FindById(id)->Clone()));
        copy->SetSummary(CAXString(summary));
        int32_t saved = -1;
        return cache_->SaveDefect(*copy, adminId_, kSnapshotSaverSession, saved);
    }

    // Runs the reader on a thread of its own; once it holds its snapshot,
    // renames the defect (the save must not wait for the reader) and lets
    // the reader finish.
    void RenameWhileReading(int32_t id, const char* summary, const std::function<void()>& reader) {
        std::thread thread([&] {
            reader();
            std::lock_guard<std::mutex> hold(mutex_);
            // Set even if no snapshot was read; without it the wait below would never end for such
            // a reader.
            finished_ = true;
            changed_.notify_all();
        });
        bool held = false;
        {
            std::unique_lock<std::mutex> hold(mutex_);
            changed_.wait(hold, [this] { return held_ || finished_; });
            held = held_;
        }
        EXPECT_TRUE(held) << "the reader ended without a snapshot read";
        // mutex_ is free during the save. A failed check here must not leave the function early:
        // the reader would stay held, and destroying a joinable std::thread ends the program, so
        // the checks are EXPECT and not ASSERT.
        if (held) EXPECT_EQ(Rename(id, summary), kCacheSaveDone) << "the save went through while the reader held on";
        {
            std::lock_guard<std::mutex> hold(mutex_);
            // Changed under the mutex, so the hook cannot miss the wake-up between testing
            // released_ and going to sleep.
            released_ = true;
        }
        changed_.notify_all();
        // After the join the test can read what the reader stored through its captured references.
        thread.join();
    }

    // A file that cannot be opened gives an empty string, so a check that some text is absent
    // proves something only beside one that other text is present.
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
    bool finished_ = false;
};

TEST_F(SnapshotReaderTest, AReportRunWritesTheDefectsAsTheyWereAtItsStart) {
    const int32_t id = AddDefect("Before the save");
    CAXUserSession& session = NewSession(adminId_);
    CAXItemListReportData data;
    auto* report = new CListReport();
    report->m_recordType = kReportRecordDefect;
    report->m_columns.AppendValue(kSnapshotSummaryField);
    data.SetReport(report, true);
    const std::string path = dir_ + "/report.xml";
    bool written = false;
    RenameWhileReading(id, "After the save", [&] { written = WriteReportDataFile(session, data, path, nullptr); });
    ASSERT_TRUE(written);
    const std::string xml = Slurp(path);
    EXPECT_NE(xml.find("Before the save"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("After the save"), std::string::npos);
    EXPECT_EQ(data.GetItemList(), nullptr) << "the table is freed once written";
}

TEST_F(SnapshotReaderTest, AWebDefectListShowsTheDefectsAsTheyWereAtItsStart) {
    const int32_t id = AddDefect("Before the save");
    CAXUserSession& web = NewSession(adminId_);
    web.SetFlags(CAXSession::kFlagWeb);
    if (const CUser* user = web.GetUserRecord()) user->GetDisplaySettings()->CopyTo(web.GetDisplaySettings());
    CColumnAttributeList columns;
    columns.AddColumn(kSnapshotSummaryField, 60);
    web.GetRecordLists().SetColumns(kRecordKindDefect, columns);
    // Reads one cell from a copy that went through the wire format. The cell holds a pointer to a
    // CAXString, so its text is copied out while the message copy still lives. "(none)" marks a
    // missing copy, list or cell and makes the comparison fail with a visible value.
    auto text = [](CAXRequestResponse& answer) {
        std::unique_ptr<CAXRequestGetRecordListResp> copy;
        EXPECT_TRUE(ax::testing::MessageRoundTrips(answer, copy));
        if (!copy) return std::string("(none)");
        const CAXRequestGetRecordListResp& list = *copy;
        AXRecordListCell cell = 0;
        int32_t kind = 0;
        if (list.m_recordList.object == nullptr || !list.m_recordList.object->GetCellAt(1, 1, &cell, &kind) ||
            cell == 0)
            return std::string("(none)");
        return std::string(reinterpret_cast<const CAXString*>(cell)->GetCString());
    };
    CAXRequestGetRecordList request;
    request.m_kind = kRecordKindDefect;
    std::unique_ptr<CAXRequestResponse> answer;
    RenameWhileReading(id, "After the save", [&] { answer = HandleGetRecordListRequest(web, request); });
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->GetStatus(), 0);
    EXPECT_EQ(text(*answer), "Before the save");

    // The next page of the list (kept as ids) finds the saved defect.
    cache_->m_onSnapshotRead = nullptr;
    // The new summary here shows that the rename did reach the cache, so the old one above came
    // from the snapshot and not from a lost save.
    answer = HandleGetRecordListRequest(web, request);
    EXPECT_EQ(text(*answer), "After the save");
}

TEST_F(SnapshotReaderTest, AnExportWritesTheDefectsAsTheyWereAtItsStart) {
    const int32_t id = AddDefect("Before the save");
    CAXUserSession& session = NewSession(adminId_);
    CAXRequestExportRecords request;
    request.m_tables.object = new CAdvDynamicArray();
    request.m_tables.object->AppendValue(kRecordKindUser);
    request.m_tables.object->AppendValue(kRecordKindDefect);
    std::unique_ptr<CAXRequestResponse> answer;
    RenameWhileReading(id, "After the save", [&] { answer = HandleExportRecordsRequest(session, request); });
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->GetStatus(), 0);
    auto* file = dynamic_cast<CAXRequestExportRecordsResp*>(answer.get());
    ASSERT_NE(file, nullptr);
    // The answer names the file the export wrote, and the records are checked there.
    const std::string xml = Slurp(file->GetLocalPath().GetCString());
    EXPECT_NE(xml.find("Before the save"), std::string::npos);
    EXPECT_EQ(xml.find("After the save"), std::string::npos);
    EXPECT_NE(xml.find("<user"), std::string::npos) << "the people are written too";
}

}  // namespace
