// A project's maintenance thread in-process over real parts: a server
// database with one open project in a temporary folder, real files in its
// drop folder and a test clock that the test moves.
#include "server/app/project_maintenance_thread.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/attachment.h"
#include "model/defect.h"
#include "model/reported_by.h"
#include "server/app/server_app.h"
#include "server/cache/cache_locks.h"
#include "server/cache/notification_mail.h"
#include "server/cache/project_cache_handle.h"
#include "server/db/serverdb/mail_queue_records.h"
#include "server/db/serverdb/norvane_server_db.h"
#include "server/db/serverdb/serverdb_fixture_test_helpers.h"
#include "server/directory/directory_connection.h"
#include "server/runtime/connection_thread.h"
#include "server/services/mail/fennick_file_test_builder.h"
#include "server/services/mail/smtp_mail.h"
#include "server/session/user_session_mgr.h"
#include "testing/log_recorder.h"
#include "testing/mail_servers.h"
#include "testing/reserved_port.h"
#include "testing/temp_folder.h"
#include "testing/values.h"

namespace {

using ax::testing::AxText;

using namespace std::chrono_literals;

constexpr auto kPassGuard = std::chrono::minutes(2);
constexpr int32_t kOpenProjectId = 1;

class ProjectMaintenanceThreadTest : public ax::testing::TempFolderTest, public CMaintServerHost {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        const std::string data = PathOf("data");
        std::filesystem::create_directories(data);
        {
            CAmbrixServerDB maker;
            std::string why;
            ASSERT_EQ(ax::server::db::testing::MakeServerWithProject(maker, data + "/", "Project", "Administrator",
                                                                     &why),
                      kOpenProjectId)
                << why << log_.AllText();
        }
        db_ = std::make_unique<CAmbrixServerDB>(nullptr, MakeAmbrixCacheFactory(true, data + "/"));
        ASSERT_TRUE(db_->Initialize(AxText(data + "/"), true));
        db_->InitializeNVDatabaseList();
        ASSERT_NE(Project(), nullptr);
        threads_ = std::make_unique<CMaintThreadList>(*this, &clock_);
    }
    void TearDown() override {
        threads_.reset();
        db_.reset();
        TempFolderTest::TearDown();
    }

    // CMaintServerHost
    bool IsRegisteredWithDirectoryServer() override { return true; }
    void OnDirectoryServerConnected(bool) override {}
    CNorvaneServerDB& GetServerDB() override { return *db_; }
    CAXUserSessionMgr& GetSessionMgr() override { return sessions_; }
    CNVThreadMgr& GetThreadMgr() override { return threadMgr_; }
    CAXDirectoryServerUpdate& GetDirectoryUsers() override { return directoryUsers_; }
    int GetPop3Port() override { return pop3Port_; }
    int32_t DefectCount() {
        CNVDbCacheLock lock(Project());
        return lock.ObtainReadLock() ? Project()->GetDefects().GetCount() : -1;
    }

    CAmbrixDbCache* Project() {
        auto* handle = dynamic_cast<CAmbrixProjectCacheHandle*>(db_->UseDbCache(kOpenProjectId).get());
        return handle != nullptr ? &handle->GetCache() : nullptr;
    }
    // Changes the cached project options as a saved edit would.
    void SetOptions(const std::function<void(CAXDbOptions&)>& change) {
        CNVDbCacheLock lock(Project());
        ASSERT_TRUE(lock.ObtainWriteLock());
        change(Project()->GetOptions());
    }
    // Options that import mail every minute from the test mailbox (the
    // account "support" on 127.0.0.1, at the port the test sets).
    static void ImportFromTestMailbox(CAXDbOptions& o) {
        o.m_importMail = 1;
        o.m_pop3Host = "127.0.0.1";
        o.m_pop3Account = "support";
        o.m_pop3Password = "Pop-Pa55";
        o.m_mailLookInterval = 1;
        o.m_mailInitialWait = 1;
        o.m_mailOtherWait = 5;
    }
    // Starts the thread and lets it through its first pass.
    CAXMaintThreadInterface& Start() {
        EXPECT_TRUE(threads_->StartForDatabase(kOpenProjectId));
        CAXMaintThreadInterface* owner = threads_->FindForDatabase(kOpenProjectId);
        PassAfter(*owner, 0s);
        return *owner;
    }
    // Moves the clock on once the thread waits and waits for the pass that follows.
    void PassAfter(CAXMaintThreadInterface& owner, ax::platform::Clock::Duration d) {
        const uint64_t done = owner.GetCompletedPasses();
        clock_.AwaitWaiters(1);
        clock_.Advance(d == 0s ? 15s : d);
        ASSERT_TRUE(owner.WaitForPasses(done + 1, kPassGuard));
    }
    std::string InFolder() { return Project()->GetDirectory() + "Fennick_In/"; }
    // Starts the thread and lets it through its first pass, in which the
    // server's stop is asked as the pass writes its first plain defect save
    // (the hook); then waits for the thread's end.
    void FirstPassStoppedAtADefectWrite() {
        std::atomic<CAXMaintThreadInterface*> owner{nullptr};
        Project()->m_onDefectSaveWritten = [&] {
            if (CAXMaintThreadInterface* o = owner.exchange(nullptr)) o->Stop();
        };
        ASSERT_TRUE(threads_->StartForDatabase(kOpenProjectId));
        CAXMaintThreadInterface* thread = threads_->FindForDatabase(kOpenProjectId);
        owner = thread;
        const uint64_t done = thread->GetCompletedPasses();
        clock_.AwaitWaiters(1);
        clock_.Advance(15s);
        const bool passed = thread->WaitForPasses(done + 1, kPassGuard);
        auto all = std::async(std::launch::async, [&] { threads_->StopAll(); });
        const bool ended = all.wait_for(kPassGuard) == std::future_status::ready;
        Project()->m_onDefectSaveWritten = nullptr;
        ASSERT_TRUE(passed && ended);
        EXPECT_EQ(owner.load(), nullptr) << "the pass never wrote a defect";
    }

    ax::testing::LogRecorder log_;
    ax::platform::TestClock clock_;
    std::unique_ptr<CAmbrixServerDB> db_;
    CAXUserSessionMgr sessions_{&clock_};
    CNVThreadMgr threadMgr_;
    CAXDirectoryServerUpdate directoryUsers_;
    std::unique_ptr<CMaintThreadList> threads_;
    // Until a test starts its mailbox: a port where nothing answers, never
    // the product's own (a mail server of the machine may listen there).
    ax::testing::ReservedLoopbackPort nothingThere_;
    int pop3Port_ = nothingThere_.Port();
};

TEST(ProjectMaintenanceIntervalsTest, OptionValuesGiveTheirIntervals) {
    EXPECT_EQ(CAXMaintThreadProcessing::MailInterval(1), 300u);
    EXPECT_EQ(CAXMaintThreadProcessing::MailInterval(9), 43200u);
    EXPECT_EQ(CAXMaintThreadProcessing::MailInterval(10), 0u);
    EXPECT_EQ(CAXMaintThreadProcessing::ReporterInterval(1), 10u);
    EXPECT_EQ(CAXMaintThreadProcessing::ReporterInterval(8), 3600u);
    EXPECT_EQ(CAXMaintThreadProcessing::ReporterInterval(9), 0u);
    EXPECT_EQ(CAXMaintThreadProcessing::StyleSheetInterval(5), 3600u);
    EXPECT_EQ(CAXMaintThreadProcessing::StyleSheetInterval(6), 0u);
}

TEST_F(ProjectMaintenanceThreadTest, ADamagedReporterFileIsMovedAsideAndAnImportedOneLeftAlone) {
    SetOptions([](CAXDbOptions& o) { o.m_reporterLookInterval = 1; });
    std::filesystem::create_directories(InFolder());
    ax::testing::TempFolder none;
    const std::string damaged = ax::testing::FennickFileBuilder().Bug(1, "cut short").Bytes();
    const std::string imported = ax::testing::FennickFileBuilder("FNKR").Bug(1, "done").End().Bytes();
    {
        std::ofstream(InFolder() + "damaged.fnk", std::ios::binary) << damaged;
        std::ofstream(InFolder() + "imported.fnk", std::ios::binary) << imported;
        std::ofstream(InFolder() + "notes.txt") << "not a report";
    }
    CAXMaintThreadInterface& owner = Start();
    PassAfter(owner, 10s);
    EXPECT_FALSE(std::filesystem::exists(InFolder() + "damaged.fnk"));
    EXPECT_EQ(Slurp(InFolder() + "NotImported/damaged.fnk"), damaged);
    EXPECT_EQ(Slurp(InFolder() + "imported.fnk"), imported);
    EXPECT_TRUE(std::filesystem::exists(InFolder() + "notes.txt"));
    EXPECT_EQ(log_.Count("Error importing Fennick file.  Fennick file damaged.fnk is corrupt."), 1) << log_.AllText();
}

TEST_F(ProjectMaintenanceThreadTest, AnImportRequestRunsTheReporterImportAtOnceWithItsIntervalOff) {
    SetOptions([](CAXDbOptions& o) { o.m_reporterLookInterval = 9; });
    std::filesystem::create_directories(InFolder());
    CAXMaintThreadInterface& owner = Start();
    std::ofstream(InFolder() + "damaged.fnk", std::ios::binary) << ax::testing::FennickFileBuilder().Bytes();
    PassAfter(owner, 15s);
    EXPECT_TRUE(std::filesystem::exists(InFolder() + "damaged.fnk")) << "no import without its interval";
    const uint64_t done = owner.GetCompletedPasses();
    ASSERT_TRUE(threads_->SignalRequest(kOpenProjectId, CAXMaintThreadInterface::kReporterImportNow));
    ASSERT_TRUE(owner.WaitForPasses(done + 1, kPassGuard));
    EXPECT_TRUE(std::filesystem::exists(InFolder() + "NotImported/damaged.fnk"));
}

// A list still being sent (a snapshot read) holds no pass up: the log-off
// times kept aside are written on the next pass while the list is read, and
// the list reads the new time at once.
TEST_F(ProjectMaintenanceThreadTest, APassWritesTheLogOffTimesWhileAListIsStillBeingSent) {
    CAXMaintThreadInterface& owner = Start();
    CUser* admin = Project()->GetUsers().GetUser(1);
    ASSERT_NE(admin, nullptr);
    CNVDbCacheLock list(Project());
    ASSERT_TRUE(list.ObtainReadLock());
    ASSERT_TRUE(list.ConvertReadLockToSnapshotRead());
    CNVDateTime when(2026, 3, 4, 5, 6, 7);
    Project()->RecordUserLogoutTime(admin->m_recordId, when);
    PassAfter(owner, 15s);
    EXPECT_EQ(Project()->CountWaitingLogoutTimes(), 0u) << "the pass waited for the list";
    EXPECT_EQ(Project()->GetUserLastLogoutTime(*admin).Compare(when, true), 0);
    EXPECT_EQ(Project()->m_snapshotReadLocks.GetCount(), 1u) << "the list's read stands";
    list.ReleaseAll();
    EXPECT_EQ(admin->dateLogout.Compare(when, true), 0);
}

// Log-off times kept aside by the cache reach the cached user and the files
// on the thread's next pass, whichever work woke it.
TEST_F(ProjectMaintenanceThreadTest, APassWritesTheLogOffTimesKeptAside) {
    CAXMaintThreadInterface& owner = Start();
    CUser* admin = Project()->GetUsers().GetUser(1);
    ASSERT_NE(admin, nullptr);
    CNVDateTime when(2026, 3, 4, 5, 6, 7);
    Project()->RecordUserLogoutTime(admin->m_recordId, when);
    EXPECT_EQ(Project()->CountWaitingLogoutTimes(), 1u);
    PassAfter(owner, 15s);
    EXPECT_EQ(Project()->CountWaitingLogoutTimes(), 0u);
    EXPECT_EQ(admin->dateLogout.Compare(when, true), 0);
    CUserList stored;
    CNVDbCacheLock database(Project());
    ASSERT_TRUE(database.ObtainDatabaseLock());
    ASSERT_TRUE(Project()->GetDatabase().ReadAllUsersIntoUserList(&stored, nullptr));
    const CUser* read = static_cast<const CUser*>(stored.FindById(admin->m_recordId));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->dateLogout.Compare(when, true), 0);
}

// A file of the attachment folder that no record names goes on the hourly
// sweep once it is a day old.
TEST_F(ProjectMaintenanceThreadTest, AnAttachmentFileNoRecordNamesGoesOnTheHourlySweep) {
    CAXMaintThreadInterface& owner = Start();
    const std::string attachFolder = Project()->GetDirectory() + "Attach/";
    std::filesystem::create_directories(attachFolder);
    const std::string orphan = attachFolder + "00000042.dat";
    std::ofstream(orphan) << "an upload no save took";
    std::filesystem::last_write_time(orphan,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(25));
    PassAfter(owner, 15s);
    EXPECT_TRUE(std::filesystem::exists(orphan)) << "swept before its hour";
    PassAfter(owner, 3600s);
    EXPECT_FALSE(std::filesystem::exists(orphan));
}

TEST_F(ProjectMaintenanceThreadTest, AReporterFileAndAMailBecomeDefectsOnTheirIntervals) {
    ax::testing::Pop3TestServer mailbox(dir_);
    ASSERT_TRUE(mailbox.Start("support", "Pop-Pa55")) << mailbox.Log();
    pop3Port_ = mailbox.Port();
    ASSERT_TRUE(mailbox.Deliver("From: Ann Lee <ann@example.com>\r\nSubject: By mail\r\n\r\nMailed in.\r\n"));
    SetOptions([](CAXDbOptions& o) {
        o.m_reporterLookInterval = 1;
        ImportFromTestMailbox(o);
    });
    std::filesystem::create_directories(InFolder());
    std::ofstream(InFolder() + "report.fnk", std::ios::binary)
        << ax::testing::FennickFileBuilder().Bug(1, "By file").Person("Bo", "Berg", 1, "bo@example.com").End().Bytes();
    const int32_t before = DefectCount();
    CAXMaintThreadInterface& owner = Start();
    // The first pass runs both imports at once.
    EXPECT_EQ(DefectCount(), before + 2) << log_.AllText();
    EXPECT_EQ(mailbox.CountMails(), 0);
    EXPECT_EQ(Slurp(InFolder() + "report.fnk").substr(0, 4), "FNKR");
    // Ten seconds later a new file is picked up; the mail import waits for its 300 seconds.
    std::ofstream(InFolder() + "second.fnk", std::ios::binary)
        << ax::testing::FennickFileBuilder().Bug(1, "Second").End().Bytes();
    ASSERT_TRUE(mailbox.Deliver("From: ann@example.com\r\nSubject: Later\r\n\r\nlater\r\n"));
    PassAfter(owner, 10s);
    EXPECT_EQ(DefectCount(), before + 3);
    EXPECT_EQ(mailbox.CountMails(), 1);
    PassAfter(owner, 300s);
    EXPECT_EQ(DefectCount(), before + 4);
    EXPECT_EQ(mailbox.CountMails(), 0);
}

// A mail becomes a defect and is acknowledged: its folded, encoded subject
// is whole in the defect's summary and in the acknowledgement, whose texts a
// mail program shows as they were written, the reporter's name in its To
// field too; the mail's attachment shows its size and dates.
TEST_F(ProjectMaintenanceThreadTest, AMailedDefectAndItsAcknowledgementKeepTheWholeSubject) {
    ax::testing::Pop3TestServer mailbox(dir_);
    ASSERT_TRUE(mailbox.Start("support", "Pop-Pa55")) << mailbox.Log();
    pop3Port_ = mailbox.Port();
    ax::testing::SmtpTestServer smtp(PathOf("smtp"));
    ASSERT_TRUE(smtp.Start({}));
    CServerDbOptions server;
    ASSERT_TRUE(db_->ReadServerDbOptions(server));
    server.m_smtpEnabled = true;
    server.m_smtpHost = "127.0.0.1";
    ASSERT_TRUE(db_->SaveServerDbOptions(server));
    CServerDbMailLink link(*db_);
    SetCacheMailLink(&link);
    struct Unlink {
        ~Unlink() { SetCacheMailLink(nullptr); }
    } unlink;
    std::string notes;
    for (int line = 0; line < 100; ++line) notes += std::string(100, static_cast<char>('a' + line % 26)) + "\r\n";
    ASSERT_TRUE(mailbox.Deliver(
        "From: =?UTF-8?Q?J=C3=BCrgen_K=C3=B6hler?= <jk@example.org>\r\n"
        "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln:_der_Drucker_im_dritten_Stock?=\r\n"
        " =?UTF-8?Q?_druckt_jede_Seite_zweimal?=\r\n"
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"part\"\r\n\r\n"
        "--part\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
        "Gr\xC3\xBC\xC3\x9F" "e, der Drucker.\r\n"
        "--part\r\nContent-Type: text/plain; name=\"notes.txt\"\r\n"
        "Content-Disposition: attachment; filename=\"notes.txt\"\r\n\r\n" +
        notes + "--part--\r\n"));
    SetOptions([](CAXDbOptions& o) {
        ImportFromTestMailbox(o);
        o.m_mailImportAck = 1;
        o.m_mailImportAckTemplateId = 1;
    });
    const int32_t before = DefectCount();
    Start();
    ASSERT_EQ(DefectCount(), before + 1) << log_.AllText();

    const std::string summary = "Gr\xFC\xDF" "e aus K\xF6ln: der Drucker im dritten Stock druckt jede Seite zweimal";
    const std::string shownSummary = "Grüße aus Köln: der Drucker im dritten Stock druckt jede Seite zweimal";
    {
        CNVDbCacheLock lock(Project());
        ASSERT_TRUE(lock.ObtainReadLock());
        const CDefect* defect = Project()->GetDefects().GetDefect(Project()->GetDefects().GetCount());
        ASSERT_NE(defect, nullptr);
        EXPECT_EQ(std::string(defect->m_summary.GetCString()), summary);
        const CReportedByRecord* report = defect->GetReportedByAt(1);
        ASSERT_NE(report, nullptr);
        ASSERT_EQ(report->GetAttachmentCount(), 1);
        const CFileAttachment* attachment = report->GetAttachmentAt(1);
        EXPECT_EQ(attachment->m_fileSize,
                  static_cast<int32_t>(
                      Slurp(Project()->MakeAttachmentFilePath(attachment->m_archivedName.GetCString())).size()));
        EXPECT_GT(attachment->m_fileSize, 10000);
        EXPECT_TRUE(attachment->m_dateCreated.IsSet());
        EXPECT_TRUE(attachment->m_dateModified.IsSet());
    }

    CAXMailMessageList queued;
    ASSERT_TRUE(db_->ReadAllMailMessagesIntoList(queued));
    ASSERT_EQ(queued.GetCount(), 1);
    CAXMailMessage* acknowledgement = queued.GetAt(1);
    EXPECT_EQ(std::string(acknowledgement->m_subject.GetCString()), "Re: " + summary);
    CSMTPMail sender;
    ASSERT_TRUE(sender.Connect("127.0.0.1", smtp.Port(), "", "")) << sender.GetErrorText().GetCString();
    ASSERT_TRUE(sender.SendMailMessage(*acknowledgement)) << sender.GetErrorText().GetCString();
    sender.Quit();
    const auto mails = smtp.Mails();
    ASSERT_EQ(mails.size(), 1u);
    ax::testing::ShownMail shown;
    std::string why;
    ASSERT_TRUE(ax::testing::ShowAsMailProgram(mails[0].path, &shown, &why)) << why;
    EXPECT_EQ(shown.subject, "Re: " + shownSummary);
    EXPECT_EQ(shown.to, std::vector<std::string>{"Jürgen Köhler"});
    EXPECT_NE(shown.plain.find("Grüße, der Drucker."), std::string::npos) << shown.plain;
}

TEST_F(ProjectMaintenanceThreadTest, MailImportWithoutAHostOnlyWarns) {
    SetOptions([](CAXDbOptions& o) {
        o.m_importMail = 1;
        o.m_pop3Host = "";
        o.m_pop3Account = "alice";
        o.m_mailLookInterval = 1;
    });
    // The server's link between caches and sessions tells the thread of saved options.
    CAXCacheSessionRelay relay(sessions_, *threads_);
    SetCacheSessionLink(&relay);
    struct Unlink {
        ~Unlink() { SetCacheSessionLink(nullptr); }
    } unlink;
    CAXMaintThreadInterface& owner = Start();
    EXPECT_EQ(log_.Count("Unable to import via internet email because no POP3 Host is configured."), 1);
    // Options saved through the cache are read again at once: the warning comes with every read.
    const uint64_t done = owner.GetCompletedPasses();
    constexpr int32_t kSession = 77;
    ASSERT_TRUE(Project()->ObtainRecordLock(1, AXFourCC("dbop"), 1, kSession, nullptr));
    CAXDbOptions options;
    Project()->GetOptions().CopyTo(options);
    options.m_pop3Account = "bob";
    ASSERT_EQ(Project()->SaveDbOptions(options, kSession), 0);
    ASSERT_TRUE(owner.WaitForPasses(done + 1, kPassGuard));
    EXPECT_EQ(log_.Count("Unable to import via internet email because no POP3 Host is configured."), 2);
}

// A stop asked while the pass reads the mailbox ends the run at the next
// message, not at the mailbox's end: the mail taken is a defect and gone from
// the mailbox, the rest waits there for the next start, and the server's stop
// does not wait for a mailbox a busy day filled.
TEST_F(ProjectMaintenanceThreadTest, AStopDuringAMailboxRunEndsItAtTheNextMessage) {
    ax::testing::Pop3TestServer mailbox(dir_);
    ASSERT_TRUE(mailbox.Start("support", "Pop-Pa55")) << mailbox.Log();
    pop3Port_ = mailbox.Port();
    for (const char* subject : {"First", "Second", "Third", "Fourth"})
        ASSERT_TRUE(mailbox.Deliver(std::string("From: ann@example.com\r\nSubject: ") + subject + "\r\n\r\nBody.\r\n"));
    SetOptions(ImportFromTestMailbox);
    const int32_t before = DefectCount();
    // The server's stop comes as the second mail's defect is written (the
    // first is saved with its sender, a new customer, in one step).
    FirstPassStoppedAtADefectWrite();
    EXPECT_EQ(DefectCount(), before + 2) << log_.AllText();
    EXPECT_EQ(mailbox.CountMails(), 2);
}

// The same for the watched folder of bug-reporter files: a stop asked while
// the pass imports them ends the run at the next file; the rest wait.
TEST_F(ProjectMaintenanceThreadTest, AStopDuringAReporterFolderRunEndsItAtTheNextFile) {
    SetOptions([](CAXDbOptions& o) { o.m_reporterLookInterval = 1; });
    std::filesystem::create_directories(InFolder());
    const std::vector<std::string> files = {"a.fnk", "b.fnk", "c.fnk", "d.fnk"};
    for (const std::string& name : files)
        std::ofstream(InFolder() + name, std::ios::binary)
            << ax::testing::FennickFileBuilder().Bug(1, name).Person("Bo", "Berg", 1, "bo@example.com").End().Bytes();
    const int32_t before = DefectCount();
    // The stop comes as the second file's defect is written (the first is
    // saved with its reporter, a new customer, in one step).
    FirstPassStoppedAtADefectWrite();
    EXPECT_EQ(DefectCount(), before + 2) << log_.AllText();
    int imported = 0;
    for (const std::string& name : files) imported += Slurp(InFolder() + name).substr(0, 4) == "FNKR" ? 1 : 0;
    EXPECT_EQ(imported, 2);
}

TEST_F(ProjectMaintenanceThreadTest, TheThreadEndsWhenItsProjectClosesOrTheServerStops) {
    CAXMaintThreadInterface& first = Start();
    auto stopped = std::async(std::launch::async, [&] { threads_->StopForDatabase(kOpenProjectId); });
    ASSERT_EQ(stopped.wait_for(kPassGuard), std::future_status::ready);
    EXPECT_EQ(threads_->FindForDatabase(kOpenProjectId), nullptr);
    (void)first;

    CAXMaintThreadInterface& second = Start();
    auto all = std::async(std::launch::async, [&] { threads_->StopAll(); });
    ASSERT_EQ(all.wait_for(kPassGuard), std::future_status::ready);
    EXPECT_EQ(threads_->Count(), 0);
    (void)second;

    // A project that finishes opening while the server stops gets no thread:
    // one started now would outlive the project's cache.
    EXPECT_FALSE(threads_->StartForDatabase(kOpenProjectId));
    EXPECT_EQ(threads_->Count(), 0);
}

}  // namespace
