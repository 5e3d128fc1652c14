// The fixture of the record handler tests: a real project and cache whose
// sessions answer requests directly, as their dispatcher would call them;
// verbs save defects through the cache, put one under a session's edit, make
// files as the socket leaves a received payload, and read messages back as
// a client does. One thread at a time.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "messages/ax_all_messages.h"
#include "model/attachment.h"
#include "model/defect.h"
#include "model/defect_filter.h"
#include "model/event.h"
#include "model/record_kinds.h"
#include "model/reported_by.h"
#include "server/session/session_cache_test_fixture.h"
#include "testing/message_wire.h"

namespace ax::server::session::testing {

// Events and states of a new project's workflow.
constexpr int32_t kAssign = 1;
constexpr int32_t kEstimate = 2;
constexpr int32_t kFix = 3;
constexpr int32_t kForceClose = 8;
constexpr int32_t kOpenState = 1;
constexpr int32_t kClosedState = 8;

inline std::string Text(const CAXString& text) {
    return text.GetCString() != nullptr ? text.GetCString() : "";
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RecordHandlersTest : public SessionCacheTest {
protected:
    static void SetUpTestSuite() {
        RegisterAllMessages();
        InstallDefectRestrictionFactory();
    }

    // The cache's change notifications reach the sessions of the manager.
    void SetUp() override {
        SessionCacheTest::SetUp();
        SetCacheSessionLink(&mgr_);
    }
    void TearDown() override {
        SetCacheSessionLink(nullptr);
        SessionCacheTest::TearDown();
    }

    // A defect saved through the cache, with the given events (definition,
    // resulting state) in order.
    int32_t AddDefect(const char* summary, std::initializer_list<std::pair<int32_t, int32_t>> events = {}) {
        CDefect defect;
        auto* report = new CReportedByRecord();
        defect.AddReportedBy(report, true);
        defect.ApplyNewDefectDefaults(&cache_->GetLookup(), adminId_, false, &cache_->GetWorkflow());
        report->m_foundBy = adminId_;
        report->m_dateFound = CNVDate(2025, 3, 4);
        defect.SyncFirstReportedBy();
        defect.SetSummary(CAXString(summary));
        defect.m_addLocation = 1;
        int day = 5;
        for (const auto& [definition, result] : events) {
            auto* event = new CDefectEvent();
            event->m_definitionId = definition;
            event->m_byUser = adminId_;
            event->m_date = CNVDate(2025, 3, day++);
            event->m_resultState = result;
            event->m_assignEffect = definition == kAssign ? 1 : 3;
            if (definition == kAssign) event->m_assignees.AppendValue(adminId_);
            defect.AddEvent(event, true, &cache_->GetWorkflow());
        }
        defect.UpdateWorkflowState(cache_->GetWorkflow());
        int32_t id = -1;
        EXPECT_EQ(cache_->SaveDefect(defect, adminId_, 1, id), kCacheSaveDone);
        return id;
    }
    const CDefect* Cached(int32_t id) {
        return static_cast<const CDefect*>(cache_->GetDefects().FindById(id));
    }
    // The defect in the session's editing slot under its record lock.
    CDefect* Edit(CAXUserSession& session, int32_t id) {
        int32_t status = -1;
        EXPECT_TRUE(session.SetEditingRecord(kRecordKindDefect, id, true, status));
        EXPECT_EQ(status, 0);
        return dynamic_cast<CDefect*>(session.GetEditingRecord(kRecordKindDefect, id));
    }
    // A file as the socket leaves a received payload: a temporary file.
    std::string Received(const std::string& bytes) {
        const std::string path = PathOf("received-" + std::to_string(++received_));
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    template <class Request>
    void Carry(Request& request, const std::string& senderPath, const std::string& bytes) {
        request.SetFileName(senderPath.c_str());
        request.SetLocalPath(Received(bytes).c_str());
        request.SetAnnouncedSize(static_cast<uint32_t>(bytes.size()));
    }
    std::string Archived(const CFileAttachment& attachment) {
        return ReadFile(folder_ + "Attach/" + Text(attachment.m_archivedName));
    }

    template <class T>
    std::unique_ptr<T> RoundTrip(CAXRequestResponse& response) {
        std::unique_ptr<T> copy;
        EXPECT_TRUE(ax::testing::MessageRoundTrips(response, copy));
        return copy;
    }

    int received_ = 0;
};

}  // namespace ax::server::session::testing
