// Mail queue and message log of the server database.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "server/db/db_fixture_test_helpers.h"
#include "server/db/serverdb/norvane_server_db.h"
#include "testing/temp_folder.h"

namespace {

using ax::server::db::testing::LogCapture;

// Makes the two mail tables public, so that the tests can count rows and seek in them directly.
class MailServerDB : public CAmbrixServerDB {
public:
    using CAmbrixServerDB::CAmbrixServerDB;
    using CNorvaneServerDB::m_mailMessages;
    using CNorvaneServerDB::m_mailRecipients;
};

// Counts the signals to the mail sender, so that a test can tell whether a retry woke it.
class MailRuntime : public CServerDbRuntime {
public:
    void SignalMailQueued() override { ++signals; }
    int32_t signals = 0;
};

// Gives each test a new server database in its own temporary folder, run on a test clock that
// moves only when the test advances it, which makes the retry and paging times exact.
class ServerDbMailTest : public ax::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        db = std::make_unique<MailServerDB>(&clock);
        db->SetRuntime(&runtime);
        ASSERT_TRUE(db->Initialize(CAXString(dir_.c_str()), true));
        // Drops what opening the database logged, so that a test sees its own entries only.
        log.Take();
    }
    void TearDown() override {
        // The database is closed before the base class clears up the folder that holds its files.
        db.reset();
        TempFolderTest::TearDown();
    }
    // A queued message with recipients of the given address types.
    int32_t Queue(const char* subject, std::vector<int16_t> types, int16_t tries = 0,
                  const CNVDateTime& lastTry = CNVDateTime()) {
        CAXMailMessage message;
        message.m_subject = subject;
        message.m_numberOfTries = tries;
        message.m_lastTry = lastTry;
        for (int16_t type : types) message.AddRecipient("", "someone@example.org", type, 1);
        return db->SaveMailMessage(message);
    }
    // The subjects that a sender is offered, walking the queue from the start.
    std::vector<std::string> Offered(bool firstTypeOnly = false) {
        std::vector<std::string> subjects;
        CAXMailMessage message;
        // Each round passes on the id it was given last, as a sender does; starting from 0 covers
        // every positive id.
        for (int32_t after = 0; db->GetNextMailMessage(message, after, firstTypeOnly);
             after = message.m_recordId)
            subjects.emplace_back(message.m_subject.GetCString());
        return subjects;
    }
    // Minutes before the test clock's wall time (2026-01-01 00:00 UTC).
    static CNVDateTime MinutesAgo(int32_t minutes) {
        CNVDateTime when(2026, 1, 1, 0, 0, 0);
        when.AddMinutes(-minutes);
        return when;
    }
    // Counts the rows in the table itself, so recipients flagged as could-not-send are included,
    // although GetNextMailMessage would filter them out.
    int32_t RecipientRowsOf(int32_t messageId) {
        int32_t rows = 0;
        bool found = false;
        db->m_mailRecipients.SeekRecordId(db->m_mailRecipients.m_tagMailMsg, messageId, found);
        while (found) {
            ++rows;
            db->m_mailRecipients.SeekNextRecordId(messageId, found);
        }
        return rows;
    }

    LogCapture log;
    ax::platform::TestClock clock;
    MailRuntime runtime;
    // Declared last and so destroyed first, since it holds pointers to the clock and the runtime
    // above.
    std::unique_ptr<MailServerDB> db;
};

TEST_F(ServerDbMailTest, AMessageIsQueuedWithItsRecipientsOrNotAtAll) {
    CAXMailMessage message;
    message.m_subject = "Defect 7 assigned";
    message.AddRecipient("Ann", "ann@example.org", 1, 1);
    message.AddRecipient("Bob", "bob@example.org", 1, 2);
    int32_t id = db->SaveMailMessage(message);
    ASSERT_GT(id, 0);
    EXPECT_EQ(message.m_recordId, id);
    EXPECT_EQ(RecipientRowsOf(id), 2);

    CAXMailMessageList queue;
    ASSERT_TRUE(db->ReadAllMailMessagesIntoList(queue));
    ASSERT_EQ(queue.GetCount(), 1);
    EXPECT_EQ(queue.GetAt(1)->m_dateSent.Compare(CNVDateTime(2026, 1, 1, 0, 0, 0), true), 0);
    EXPECT_STREQ(queue.GetAt(1)->m_recipients.GetAt(2)->m_name.GetCString(), "Bob");

    CAXMailMessage broken;
    broken.AddRecipient("", "first@example.org", 1, 1);
    broken.AddRecipient("", "second@example.org", 1, 1);
    broken.m_recipients.GetAt(2)->m_recordId = 999;  // an update of a row that does not exist
    // The message row and the first recipient are already written when the second one fails, so
    // this shows that the rollback takes back both.
    EXPECT_EQ(db->SaveMailMessage(broken), -1);
    ASSERT_TRUE(db->ReadAllMailMessagesIntoList(queue));
    EXPECT_EQ(queue.GetCount(), 1);
    EXPECT_EQ(db->m_mailRecipients.CountRecords(), 2) << "the first recipient was rolled back too";

    CAXMailMessage deleted;
    deleted.SetDeleted(true);
    EXPECT_EQ(db->SaveMailMessage(deleted), -1);
    auto lines = log.Take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().text,
              "Unable to save mail message record because mail message is marked as deleted.");
    EXPECT_EQ(lines.back().kind, 3);
}

// The cases lie on either side of each limit: 3 tries pass and 4 do not, 61 minutes are enough and
// 59 are not.
TEST_F(ServerDbMailTest, TheSenderIsOfferedWhatIsDueAndRetriesAfterAnHour) {
    Queue("fresh", {1});
    Queue("tried four times", {1}, 4);
    Queue("tried 59 minutes ago", {1}, 3, MinutesAgo(59));
    Queue("tried 61 minutes ago", {1}, 3, MinutesAgo(61));
    Queue("mapi only", {2});
    int32_t empty = Queue("no recipients", {});
    EXPECT_EQ(Offered(), (std::vector<std::string>{"fresh", "tried 61 minutes ago", "mapi only"}));
    // The walk in Offered above is what removed the row, so this check has to follow it.
    EXPECT_FALSE(SeekLiveRecordId(db->m_mailMessages, empty)) << "a message without recipients is removed";
    EXPECT_EQ(Offered(true), (std::vector<std::string>{"fresh", "tried 61 minutes ago"}));
    clock.Advance(std::chrono::minutes(2));
    // Two minutes later the try of 59 minutes ago is 61 minutes old and joins the three offered
    // before. The message with four tries stays out, as waiting does not help it.
    EXPECT_EQ(Offered().size(), 4u);
    CAXMailMessage none;
    EXPECT_FALSE(db->GetNextMailMessage(none, -1, false)) << "-1 is the highest id as unsigned";
}

// Guards the cost of the walk. For 301 rows the limit is 602 visits, while starting from the top
// for each message would take 1 + 2 + ... + 301 = 45451.
TEST_F(ServerDbMailTest, PickingPastMessagesThatAreNotDueLooksAtEachRowOnce) {
    constexpr int kWaiting = 300;
    for (int i = 0; i < kWaiting; ++i) Queue("gave up", {1}, 4);
    Queue("due", {1});
    // Reset after the queue is filled, so that only the visits of the one look-up below are
    // counted.
    db->m_mailMessages.m_rowsVisited = 0;
    CAXMailMessage message;
    ASSERT_TRUE(db->GetNextMailMessage(message, 0, false));
    EXPECT_STREQ(message.m_subject.GetCString(), "due");
    EXPECT_LE(db->m_mailMessages.m_rowsVisited, 2u * (kWaiting + 1));
}

// Follows a message through a send attempt in the order a sender needs: store the tries, settle
// the recipients, then remove the message if none is left. One of its two recipients fails, which
// keeps the message in the queue.
TEST_F(ServerDbMailTest, ASendAttemptRemovesServedRecipientsAndTheAdministratorCanRetryOrDelete) {
    int32_t id = Queue("news", {1, 1});
    CAXMailMessage message;
    ASSERT_TRUE(db->GetNextMailMessage(message, 0, false));
    message.m_recipients.GetAt(2)->m_couldNotSend = 1;
    message.m_numberOfTries = 1;
    message.m_lastTry = CNVDateTime(2026, 1, 1, 0, 0, 0);
    db->SaveMailMessageChanges(message);
    ASSERT_TRUE(db->DeleteMailMessageRecipients(message));
    ASSERT_TRUE(db->DeleteMailMessageIfNoRecipients(id));
    EXPECT_EQ(RecipientRowsOf(id), 1);
    // Two hours put the last try well past the retry time and one try is below the limit, so the
    // could-not-send flag alone can be what holds the message back.
    clock.Advance(std::chrono::hours(2));
    EXPECT_TRUE(Offered().empty()) << "only a could-not-send recipient is left";

    CAdvDynamicArray ids(4);
    ids.AppendValue(id);
    ASSERT_TRUE(db->ProcessMailMessageRecords(&ids, false));
    // The retry signals the sender once; the deletion further down is not expected to.
    EXPECT_EQ(runtime.signals, 1);
    CAXMailMessage again;
    ASSERT_TRUE(db->GetNextMailMessage(again, 0, false));
    EXPECT_EQ(again.m_numberOfTries, 0);
    EXPECT_FALSE(again.m_lastTry.IsSet());
    EXPECT_EQ(again.GetRecipientCount(), 1);

    ASSERT_TRUE(db->ProcessMailMessageRecords(&ids, true));
    EXPECT_EQ(RecipientRowsOf(id), 0);
    CAXMailMessageList queue;
    ASSERT_TRUE(db->ReadAllMailMessagesIntoList(queue));
    EXPECT_EQ(queue.GetCount(), 0);
    EXPECT_FALSE(db->ProcessMailMessageRecords(nullptr, true));
}

// Entries are one second apart, from entry 0 at 0:00:00 to entry 119 at 0:01:59, with levels going
// round from 1 to 5.
TEST_F(ServerDbMailTest, TheLogIsPagedNewestFirstOverEveryEntry) {
    for (int i = 0; i < 120; ++i) {
        db->AddLogMessageRecord(static_cast<int16_t>(1 + i % 5), ("entry " + std::to_string(i)).c_str(), 0,
                                "", "");
        clock.Advance(std::chrono::seconds(1));
    }
    CAXLogMessageList page;
    CNVDateTimeList dates;
    int32_t total = 0;
    // Page 2 of 50 holds rows 100 to 119 counted from the newest, which are entries 19 down to 0.
    // Level 5 with mode 0 lets all five levels through, so the filter takes nothing away.
    ASSERT_TRUE(db->ReadAllLogMessagesIntoList(5, 0, 2, 50, page, total, dates));
    EXPECT_EQ(total, 120);
    ASSERT_EQ(page.GetCount(), 20);
    EXPECT_STREQ(page.GetAt(1)->m_message.GetCString(), "entry 19");
    EXPECT_STREQ(page.GetAt(20)->m_message.GetCString(), "entry 0");
    ASSERT_EQ(dates.GetCount(), 3);
    CNVDateTime newest(2026, 1, 1, 0, 1, 59);
    EXPECT_EQ(static_cast<CNVDateTime*>(dates.GetItemPtrAt(1))->Compare(newest, true), 0);
    // The three pages begin with entries 119, 69 and 19, and entry 19 was logged at 0:00:19.
    CNVDateTime thirdPage(2026, 1, 1, 0, 0, 19);
    EXPECT_EQ(static_cast<CNVDateTime*>(dates.GetItemPtrAt(3))->Compare(thirdPage, true), 0);

    struct Case {
        int32_t mode;
        std::vector<int16_t> levels;
    };
    // With level 3, mode 0 keeps levels up to 3, mode 1 those from 3 on and mode 2 level 3 alone.
    // The ten newest entries hold each level twice, so one page is enough to see what passes.
    for (const Case& c : {Case{0, {1, 2, 3}}, Case{1, {3, 4, 5}}, Case{2, {3}}}) {
        // A new list for each case, as the call adds its dates without emptying the list.
        CNVDateTimeList ignored;
        ASSERT_TRUE(db->ReadAllLogMessagesIntoList(3, c.mode, 0, 10, page, total, ignored));
        std::vector<int16_t> seen;
        for (int32_t i = 1; i <= page.GetCount(); ++i) {
            int16_t level = page.GetAt(i)->m_level;
            if (std::find(seen.begin(), seen.end(), level) == seen.end()) seen.push_back(level);
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, c.levels) << "mode " << c.mode;
    }
}

// Entries lie at 0:00, 0:01, 0:02 and 0:03. Deleting up to 0:01 takes the entry of that very
// minute too and leaves two, the first at 0:02.
TEST_F(ServerDbMailTest, LogEntriesAreDeletedUpToADate) {
    for (int i = 0; i < 4; ++i) {
        db->AddLogMessageRecord(5, "tick", 0, "Server Database", "");
        clock.Advance(std::chrono::minutes(1));
    }
    // An unset date is refused, and the count of two further down would not hold if it had deleted
    // anything more.
    EXPECT_FALSE(db->DeleteLogMessagesUpToDate(CNVDateTime()));
    ASSERT_TRUE(db->DeleteLogMessagesUpToDate(CNVDateTime(2026, 1, 1, 0, 1, 0)));
    CAXLogMessageList rest;
    ASSERT_TRUE(db->ReadAllLogMessagesIntoList(rest));
    ASSERT_EQ(rest.GetCount(), 2);
    EXPECT_EQ(rest.GetAt(1)->m_date.Compare(CNVDateTime(2026, 1, 1, 0, 2, 0), true), 0);
}

}  // namespace
