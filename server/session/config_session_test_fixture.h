// A project opened as the server opens it (its mail going to the server
// database's real queue), user sessions of its users built on its cache and
// listed in a session manager, and the configuration handlers installed.
// Requests go through each session's dispatcher and their answers through
// the wire form, as a client would read them. One thread at a time.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "messages/ax_all_messages.h"
#include "model/group.h"
#include "server/cache/cache_save_fixture_test_helpers.h"
#include "server/session/config_handlers.h"
#include "server/session/user_session.h"
#include "server/session/user_session_mgr.h"
#include "testing/message_wire.h"

namespace ax::server::session::testing {

class ConfigSessionTest : public ax::server::cache::testing::CacheSaveTest {
protected:
    void SetUp() override {
        CacheSaveTest::SetUp();
        ASSERT_TRUE(RegisterAllMessages());
        RegisterConfigurationHandlers();
    }
    void TearDown() override {
        // Sessions go before the cache: their locks are given back to it.
        while (!sessions_.empty()) End(*sessions_.back());
        CacheSaveTest::TearDown();
    }

    // A logged-on session of the user, listed in the manager, holding every
    // right but the denied ones; web sessions carry the web flag.
    CAXUserSession& Session(int32_t userId, bool web = false, std::initializer_list<int32_t> denied = {}) {
        auto session = std::make_shared<CAXUserSession>();
        session->SetDbCache(cache_);
        session->SetDatabaseId(kProjectId);
        session->SetSessionId(static_cast<int32_t>(0x10000 * kProjectId + 200 + nextSession_++));
        session->SetUserRecordId(userId);
        session->SetSessionRegistry(&mgr_);
        if (web) session->SetFlags(CAXSession::kFlagWeb);
        mgr_.AddSession(session);
        CUserGroup group;
        auto* rights = new CAdvDynamicArray();
        for (int32_t r : denied) rights->AppendValue(r);
        group.SetDeniedRights(rights);
        group.SetRestrictions(new CAdvDynamicArray());
        session->LoadSecurity(&group, "");
        sessions_.push_back(std::move(session));
        return *sessions_.back();
    }
    // The handle of a session of Session().
    CAXSessionHandle HandleOf(CAXUserSession& session) {
        for (const auto& s : sessions_)
            if (s.get() == &session) return s;
        return nullptr;
    }
    // Ends the session as a log-off does: unlisted and deleted (its locks go).
    void End(CAXUserSession& session) {
        for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
            if (it->get() != &session) continue;
            mgr_.RemoveSession(it->get());
            sessions_.erase(it);
            return;
        }
    }
    // The answer as the client reads it; null (with a failure) when it does
    // not cross the wire whole or is not a T.
    template <class T = CAXRequestResponse>
    std::unique_ptr<T> Ask(CAXUserSession& session, CAXRequest& request) {
        std::unique_ptr<CAXRequestResponse> answer = session.HandleRequest(request);
        if (!answer) {
            ADD_FAILURE() << "no answer to type " << request.GetType();
            return nullptr;
        }
        std::unique_ptr<CAXRequestResponse> copy;
        const ::testing::AssertionResult crossed = ax::testing::MessageRoundTrips(*answer, copy);
        EXPECT_TRUE(crossed) << "type " << request.GetType();
        if (!crossed) return nullptr;
        auto* typed = dynamic_cast<T*>(copy.get());
        if (typed == nullptr) {
            ADD_FAILURE() << "the answer to type " << request.GetType() << " is of type " << copy->GetType();
            return nullptr;
        }
        copy.release();
        return std::unique_ptr<T>(typed);
    }
    // The status of the answer (-1 when none crossed the wire).
    int Status(CAXUserSession& session, CAXRequest& request) {
        std::unique_ptr<CAXRequestResponse> answer = Ask(session, request);
        return answer ? answer->GetStatus() : -1;
    }
    static std::string Text(const CAXRequestResponse& response) {
        return ax::server::cache::testing::Str(response.GetText());
    }

    CAXUserSessionMgr mgr_;
    std::vector<std::shared_ptr<CAXUserSession>> sessions_;
    int nextSession_ = 0;
};

}  // namespace ax::server::session::testing
