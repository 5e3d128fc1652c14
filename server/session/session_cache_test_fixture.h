// A project made with the defaults in a temporary folder, opened into a real
// project cache, with user sessions built directly on it (no connection).
// One thread at a time.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "foundation/values/ax_array.h"
#include "model/group.h"
#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/db/db_fixture_test_helpers.h"
#include "server/db/project/db_builder.h"
#include "server/db/project/project_fixture_test_helpers.h"
#include "server/session/user_session.h"
#include "server/session/user_session_mgr.h"
#include "testing/temp_folder.h"

namespace ax::server::session::testing {

class SessionCacheTest : public ax::testing::TempFolderTest {
protected:
    static constexpr int32_t kDatabaseId = 7;

    void SetUp() override {
        TempFolderTest::SetUp();
        folder_ = dir_ + "/proj/";
        ASSERT_EQ(ax::server::db::testing::MakeDefaultProject(dir_, folder_), kCreateOk);
        cache_ = std::make_unique<CAmbrixDbCache>();
        ASSERT_TRUE(cache_->Initialize(kDatabaseId, folder_.c_str(), false)) << [this] {
            std::string all;
            for (const std::string& line : log_.Texts()) all += line + "\n";
            return all;
        }();
        CUser* admin = cache_->GetUsers().FindByLoginName(CAXString("admin"));
        ASSERT_NE(admin, nullptr);
        adminId_ = admin->GetRecordId();
    }
    void TearDown() override {
        // Sessions first: they may still hold record locks in the cache.
        for (auto& session : sessions_) mgr_.RemoveSession(session.get());
        sessions_.clear();
        if (cache_) cache_->CloseDatabase();
        cache_.reset();
        TempFolderTest::TearDown();
    }

    // A logged-on session of the user on the cache, listed in the manager,
    // holding every right but the denied ones; the session stays owned here.
    CAXUserSession& NewSession(int32_t userId, std::initializer_list<int32_t> denied = {}) {
        auto session = std::make_shared<CAXUserSession>();
        session->SetDbCache(cache_.get());
        session->SetDatabaseId(kDatabaseId);
        session->SetSessionId(static_cast<int32_t>(0x10000 * kDatabaseId + 100 + sessions_.size()));
        session->SetUserRecordId(userId);
        session->SetSessionRegistry(&mgr_);
        mgr_.AddSession(session);
        Grant(*session, denied);
        sessions_.push_back(std::move(session));
        return *sessions_.back();
    }
    // Gives the session a group that denies the listed rights and no events.
    static void Grant(CAXUserSession& session, std::initializer_list<int32_t> denied,
                      std::initializer_list<int32_t> deniedEvents = {}) {
        CUserGroup group;
        auto* rights = new CAdvDynamicArray();
        for (int32_t r : denied) rights->AppendValue(r);
        group.SetDeniedRights(rights);
        auto* events = new CAdvDynamicArray();
        for (int32_t e : deniedEvents) events->AppendValue(e);
        group.SetRestrictions(events);
        session.LoadSecurity(&group, "");
    }
    // Ends a session the way a log-off does: unlisted and deleted.
    void EndSession(CAXUserSession& session) {
        for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
            if (it->get() != &session) continue;
            mgr_.RemoveSession(it->get());
            sessions_.erase(it);
            return;
        }
    }
    CUser* Admin() { return static_cast<CUser*>(cache_->GetUsers().FindById(adminId_)); }
    // Who holds the record lock of (id, code) in the cache: its session id, 0 for nobody.
    int32_t LockHolder(int32_t id, int32_t code) {
        CRecordLock* holder = nullptr;
        if (!cache_->GetRecordLock(id, code, &holder)) return 0;
        std::unique_ptr<CRecordLock> owned(holder);
        return owned ? owned->m_session : -1;
    }

    ax::server::db::testing::LogCapture log_;
    std::string folder_;
    std::unique_ptr<CAmbrixDbCache> cache_;
    CAXUserSessionMgr mgr_;
    std::vector<std::shared_ptr<CAXUserSession>> sessions_;
    int32_t adminId_ = 0;
};

}  // namespace ax::server::session::testing
