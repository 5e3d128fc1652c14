// Test helpers of the project cache: the server's log and the sessions'
// change notifications recorded, and a project made with its defaults in a
// temporary folder and opened into a cache as the server opens it, with
// verbs to reopen it, to take record locks and to read what was sent. One
// thread at a time, except where a helper says otherwise.
#pragma once

#include <algorithm>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/values/ax_req_buffer.h"
#include "model/record_kinds.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/db/project/db_builder.h"
#include "server/db/project/project_fixture_test_helpers.h"
#include "server/runtime/error_log.h"
#include "testing/temp_folder.h"

namespace ax::server::cache::testing {

// Collects the texts the server logs while it lives. Safe for concurrent use.
class LogRecorder : public CErrorLogTarget {
public:
    LogRecorder()
        : log_(this, nullptr, [this](int, const std::string& message) {
              std::lock_guard<std::mutex> hold(mutex_);
              lines_.push_back(message);
          }) {
        log_.Start(true);
        SetServerErrorLog(&log_);
    }
    ~LogRecorder() override { SetServerErrorLog(nullptr); }
    bool ReadLogOptions(CLogOptions* out) override {
        out->eventLevel = 5;
        return true;
    }
    void WriteLogRow(int32_t, const std::string& text, int32_t, const std::string&,
                     const std::string& user) override {
        std::lock_guard<std::mutex> hold(mutex_);
        lines_.push_back(user.empty() ? text : text + " [" + user + "]");
    }
    bool QueueLogMail(const CLogMail&) override { return true; }
    bool DatabaseName(int32_t, std::string*) override { return false; }
    // How many lines logged so far contain the text.
    int Count(const std::string& text) {
        std::lock_guard<std::mutex> hold(mutex_);
        int count = 0;
        for (const std::string& line : lines_) count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
    CErrorLogging log_;
};

// (record id, kind code, change) of one notification sent.
using Sent = std::tuple<int32_t, int32_t, int16_t>;

// What the cache hands out for a record: its wire form.
inline std::string WireForm(const CItemToTrack& record) {
    CAXReqBuffer buffer;
    record.WriteToBuffer(buffer);
    if (buffer.GetLength() <= CAXReqBuffer::kHeaderSize) return {};
    return std::string(reinterpret_cast<const char*>(buffer.GetData()) + CAXReqBuffer::kHeaderSize,
                       buffer.GetLength() - CAXReqBuffer::kHeaderSize);
}

// Whether the notice of the change was sent for the record.
inline bool WasSent(const std::vector<Sent>& sent, int32_t id, int32_t kind, int16_t change) {
    return std::find(sent.begin(), sent.end(), Sent{id, kind, change}) != sent.end();
}

// The sessions as the cache sees them: every session is alive, and what the
// cache sends is recorded. Safe for concurrent use.
class NotificationRecorder : public CCacheSessionLink {
public:
    NotificationRecorder() { SetCacheSessionLink(this); }
    ~NotificationRecorder() override { SetCacheSessionLink(nullptr); }
    CacheSessionLookup FindSession(int32_t) override { return CacheSessionLookup::kFound; }
    void HandleChangeNotifications(int32_t, const CChangeNotificationList& list) override {
        std::lock_guard<std::mutex> hold(mutex_);
        for (int32_t i = 1; i <= list.GetCount(); ++i) Record(*list.GetItem(i));
    }
    void HandleChangeNotification(int32_t, const CChangeNotification& notification) override {
        std::lock_guard<std::mutex> hold(mutex_);
        Record(notification);
    }
    // What was sent since the last call, in order.
    std::vector<Sent> Take() {
        std::lock_guard<std::mutex> hold(mutex_);
        std::vector<Sent> taken;
        taken.swap(sent_);
        return taken;
    }

private:
    void Record(const CChangeNotification& n) {
        sent_.emplace_back(n.m_recordId, n.m_recordKind, n.m_changeType);
    }

    std::mutex mutex_;
    std::vector<Sent> sent_;
};

// A project made with its defaults in a temporary folder, opened into a cache.
class ProjectCacheTest : public ax::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        folder_ = dir_ + "/proj/";
        ASSERT_EQ(ax::server::db::testing::MakeDefaultProject(dir_, folder_), kCreateOk);
    }
    void TearDown() override {
        Close();
        TempFolderTest::TearDown();
    }
    // Opens (or reopens) the project into a new cache on the clock.
    bool Open(int32_t* status = nullptr, ax::platform::Clock* clock = nullptr) {
        Close();
        cache_ = std::make_unique<CAmbrixDbCache>(clock);
        return cache_->Initialize(5, folder_.c_str(), false, status);
    }
    void Close() {
        if (!cache_) return;
        cache_->CloseDatabase();
        cache_.reset();
    }

    std::string folder_;
    std::unique_ptr<CAmbrixDbCache> cache_;
};

}  // namespace ax::server::cache::testing
