// A project on disk opened as the server opens it (the server database's
// list of projects with the defect tracker's cache factory), its mail going
// to the server database's real queue and its change notifications recorded
// as a session manager would receive them. Verbs prepare the closed project
// (users, rules, options), build defects, save them and read back what the
// files, the queue and the sessions hold. One thread at a time, except the
// recorded notifications (safe for concurrent use).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "model/defect.h"
#include "model/event.h"
#include "model/history.h"
#include "model/record_kinds.h"
#include "model/reported_by.h"
#include "model/rule.h"
#include "model/rule_manager.h"
#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/cache/notification_mail.h"
#include "server/cache/project_cache_handle.h"
#include "server/db/db_fixture_test_helpers.h"
#include "server/db/serverdb/serverdb_fixture_test_helpers.h"
#include "server/db/serverdb/norvane_server_db.h"
#include "testing/temp_folder.h"
#include "testing/values.h"

namespace ax::server::cache::testing {

using ax::testing::Str;

// What a session manager receives: (record id, kind, change type) triples.
class RecordedSessions : public CCacheSessionLink {
public:
    using Note = std::tuple<int32_t, int32_t, int16_t>;
    CacheSessionLookup FindSession(int32_t) override { return CacheSessionLookup::kFound; }
    void HandleChangeNotifications(int32_t, const CChangeNotificationList& list) override {
        std::lock_guard<std::mutex> hold(mutex_);
        for (int32_t i = 1; i <= list.GetCount(); ++i) {
            const CChangeNotification* n = list.GetItem(i);
            notes_.emplace_back(n->m_recordId, n->m_recordKind, n->m_changeType);
        }
    }
    void HandleChangeNotification(int32_t, const CChangeNotification& n) override {
        std::lock_guard<std::mutex> hold(mutex_);
        notes_.emplace_back(n.m_recordId, n.m_recordKind, n.m_changeType);
    }
    // Everything received so far, cleared.
    std::vector<Note> Take() {
        std::lock_guard<std::mutex> hold(mutex_);
        std::vector<Note> taken;
        taken.swap(notes_);
        return taken;
    }
    static bool Holds(const std::vector<Note>& notes, int32_t id, int32_t kind, int16_t type) {
        for (const Note& n : notes)
            if (n == Note{id, kind, type}) return true;
        return false;
    }

private:
    std::mutex mutex_;
    std::vector<Note> notes_;
};

// A queued mail as the queue holds it.
struct QueuedMail {
    std::string subject;
    std::string body;
    std::string sender;
    bool html = false;
    bool onePerRecipient = false;
    // "Name <address>" per recipient.
    std::vector<std::string> recipients;
};

class CacheSaveTest : public ax::testing::TempFolderTest {
protected:
    static constexpr int32_t kProjectId = 1;
    static constexpr int32_t kAdmin = 1;
    static constexpr int32_t kSession = 501;
    // Defect states and events of a new project.
    static constexpr int32_t kOpen = 1;
    static constexpr int32_t kClosed = 8;
    static constexpr int32_t kAssignEvent = 1;
    static constexpr int32_t kForceClose = 8;

    void SetUp() override {
        TempFolderTest::SetUp();
        data_ = PathOf("data") + "/";
        folder_ = data_ + "AXServDb/AXDbs/proj/";
        std::filesystem::create_directories(data_);
        CAmbrixServerDB maker;
        std::string why;
        ASSERT_EQ(ax::server::db::testing::MakeServerWithProject(maker, data_, "Project One", "admin", &why),
                  kProjectId)
            << why;
        CServerDbOptions options;
        ASSERT_TRUE(maker.ReadServerDbOptions(options));
        options.m_smtpEnabled = true;
        ASSERT_TRUE(maker.SaveServerDbOptions(options));
        SetCacheSessionLink(&sessions_);
    }
    void TearDown() override {
        CloseServer();
        SetCacheSessionLink(nullptr);
        TempFolderTest::TearDown();
    }

    // --- the closed project
    // Runs work on the project database while the server is closed.
    template <class Work>
    void Prepare(Work work) {
        CloseServer();
        CAmbrixDatabase db;
        int32_t status = 0;
        bool repair = false;
        ASSERT_TRUE(db.Initialize(folder_.c_str(), &status, true) && db.OpenDatabaseTables(&repair))
            << Logged() << Tree();
        work(db);
        db.CloseDatabaseTables();
        db.UnitializeDatabaseTables();
    }
    // A user of the administrators' group with an Internet address; its id.
    int32_t AddUser(const char* first, const char* last, const char* email, bool customer = false) {
        int32_t id = -1;
        Prepare([&](CAmbrixDatabase& db) {
            CUser user;
            user.FirstName = first;
            user.LastName = last;
            if (!customer) user.LoginName = (std::string(first) + last).c_str();
            user.IsCustomer = customer ? 1 : 0;
            user.idUsrGroup = 1;
            if (*email != 0) {
                user.SetPrimaryEmailAddress(CAXString(email));
                user.SetPrimaryEmailType(1);
            }
            id = db.SaveUserRecord(&user, false);
        });
        EXPECT_GT(id, 0);
        return id;
    }
    template <class Change>
    void ChangeOptions(Change change) {
        Prepare([&](CAmbrixDatabase& db) {
            CAXDbOptions options;
            ASSERT_TRUE(db.ReadAXDbOptions(options));
            change(options);
            ASSERT_TRUE(db.SaveAXDbOptions(options));
        });
    }

    // --- the server
    // Opens (or reopens) the server database and with it the project.
    void OpenServer() {
        CloseServer();
        server_ = std::make_unique<CAmbrixServerDB>(nullptr, MakeAmbrixCacheFactory(true, data_));
        ASSERT_TRUE(server_->Initialize(CAXString(data_.c_str()), true));
        server_->InitializeNVDatabaseList();
        auto* handle = dynamic_cast<CAmbrixProjectCacheHandle*>(server_->UseDbCache(kProjectId).get());
        ASSERT_NE(handle, nullptr);
        cache_ = &handle->GetCache();
        mail_ = std::make_unique<CServerDbMailLink>(*server_);
        SetCacheMailLink(mail_.get());
        sessions_.Take();
    }
    void CloseServer() {
        SetCacheMailLink(nullptr);
        mail_.reset();
        cache_ = nullptr;
        server_.reset();
    }

    // --- defects
    // A new defect with the project's defaults, found by the user.
    std::unique_ptr<CDefect> NewDefect(const char* summary, int32_t foundBy = kAdmin) {
        auto defect = std::make_unique<CDefect>();
        auto* report = new CReportedByRecord();
        defect->AddReportedBy(report, true);
        defect->ApplyNewDefectDefaults(&cache_->GetLookup(), kAdmin, false, &cache_->GetWorkflow());
        report->m_foundBy = foundBy;
        report->m_dateFound = CNVDate(2025, 3, 4);
        report->m_description = "It breaks.";
        defect->SyncFirstReportedBy();
        defect->SetSummary(CAXString(summary));
        defect->m_addLocation = 1;
        return defect;
    }
    static CDefectEvent* Event(int32_t definition, int32_t byUser, CNVDate date,
                               std::vector<int32_t> assignees = {}, int32_t result = 0) {
        auto* event = new CDefectEvent();
        event->m_definitionId = definition;
        event->m_byUser = byUser;
        event->m_date = date;
        event->m_resultState = result;
        event->m_assignEffect = definition == kAssignEvent ? 1 : 3;
        for (int32_t a : assignees) event->m_assignees.AppendValue(a);
        return event;
    }
    // Saves a new defect as the administrator; its record id.
    int32_t Add(const CDefect& defect, int32_t user = kAdmin) {
        int32_t id = -1;
        EXPECT_EQ(cache_->SaveDefect(defect, user, kSession, id), kCacheSaveDone);
        return id;
    }
    // A copy of the cached defect to edit, with the session's lock on it.
    std::unique_ptr<CDefect> Edit(int32_t id, int32_t session = kSession) {
        EXPECT_TRUE(cache_->ObtainRecordLock(id, kRecordKindDefect, kAdmin, session, nullptr));
        return std::unique_ptr<CDefect>(static_cast<CDefect*>(Cached(id)->Clone()));
    }
    int32_t Save(const CDefect& defect, int32_t user = kAdmin, int32_t session = kSession) {
        int32_t id = -1;
        return cache_->SaveDefect(defect, user, session, id);
    }
    const CDefect* Cached(int32_t id) {
        return static_cast<const CDefect*>(cache_->GetDefects().FindById(id));
    }
    CUser* User(int32_t id) { return dynamic_cast<CUser*>(cache_->GetUsers().FindById(id)); }
    // The texts of the defect's history entries, newest first.
    std::vector<std::string> History(const CDefect& defect) {
        std::vector<std::string> texts;
        for (int32_t i = 1; i <= defect.GetHistoryCount(); ++i)
            texts.push_back(Str(defect.GetHistoryAt(i)->m_text));
        return texts;
    }
    static bool Has(const std::vector<std::string>& texts, const std::string& text) {
        for (const std::string& t : texts)
            if (t == text) return true;
        return false;
    }

    std::string Tree() {
        std::string all;
        for (auto& e : std::filesystem::recursive_directory_iterator(dir_)) all += e.path().string() + "\n";
        return all;
    }
    std::string Logged() {
        std::string all;
        for (const std::string& line : log_.Texts()) all += line + "\n";
        return all;
    }

    // --- what the queue holds
    std::vector<QueuedMail> Mails() {
        CAXMailMessageList list;
        EXPECT_TRUE(server_->ReadAllMailMessagesIntoList(list));
        std::vector<QueuedMail> mails;
        for (int32_t i = 1; i <= list.GetCount(); ++i) {
            const CAXMailMessage* message = list.GetAt(i);
            QueuedMail mail{Str(message->m_subject),         Str(message->m_body),
                            Str(message->m_senderName),      message->m_html != 0,
                            message->m_onePerRecipient != 0, {}};
            for (int32_t k = 1; k <= message->m_recipients.GetCount(); ++k) {
                const CAXMailRecipient* r = message->m_recipients.GetAt(k);
                mail.recipients.push_back(Str(r->m_name) + " <" + Str(r->m_address) + ">");
            }
            mails.push_back(mail);
        }
        return mails;
    }

    ax::server::db::testing::LogCapture log_;
    RecordedSessions sessions_;
    std::string data_;
    std::string folder_;
    std::unique_ptr<CAmbrixServerDB> server_;
    std::unique_ptr<CServerDbMailLink> mail_;
    CAmbrixDbCache* cache_ = nullptr;
};

}  // namespace ax::server::cache::testing
