/*
 * Checks the server database's rows, lists and options by writing them, reading them back and
 * comparing. Table tests open a table with Use, save a record with Store, which returns its id,
 * and then Seek that id, because the read methods take whatever row is current. The tests built on
 * plain TEST need no table and work on objects and request buffers in memory. Where a read method
 * hides a stored value, as with passwords, the test looks at the raw column or asks the matching
 * check.
 */
#include "server/db/serverdb/server_tables.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/person.h"
#include "server/db/serverdb/admin_password.h"
#include "server/db/serverdb/mail_queue_records.h"
#include "server/db/serverdb/server_options.h"
#include "server/db/tables/tables_fixture_test_helpers.h"
#include "testing/wire.h"

namespace {

using ax::server::db::testing::TableTest;
using ax::testing::RoundTrips;

// Adds nothing to TableTest; it gives the table tests here a suite name of their own.
class ServerTablesTest : public TableTest {};

TEST_F(ServerTablesTest, ProjectRowsRefuseOtherRecordsAndReadTrimmedFolders) {
    CCbDbTblAXDatabase projects;
    Use(projects);
    // WriteRecordFields accepts the base record type, so the table itself has to refuse an
    // administrator's record.
    CAXServerUser stranger;
    EXPECT_FALSE(projects.WriteRecordFields(&stranger, 0));

    CAXDbProject project;
    project.m_description = "Main";
    // Blanks on both sides, so that the check for "Alpha" below covers trimming at either end.
    project.m_folder = "  Alpha  ";
    project.m_listOrder = 3;
    // This flag and the next are set against their defaults (true and false), so a column that is
    // skipped would show up; m_active stays at its default, true.
    project.m_webUsers = false;
    project.m_compactOnce = true;
    int32_t id = Store(projects, project);
    ASSERT_TRUE(Seek(projects, id));
    CAXDbProject read;
    ASSERT_TRUE(projects.ReadDbProject(&read));
    EXPECT_STREQ(read.m_folder.GetCString(), "Alpha");
    EXPECT_EQ(read.m_listOrder, 3);
    EXPECT_TRUE(read.m_active);
    EXPECT_FALSE(read.m_webUsers);
    EXPECT_TRUE(read.m_compactOnce);
    EXPECT_TRUE(RoundTrips(read));
    // The number is written out instead of using kMaxProjectRecordId, so a change to the constant
    // makes this check fail.
    EXPECT_EQ(projects.GetMaxRecordId(), 32767u);
}

TEST_F(ServerTablesTest, FindUserNameIgnoresCaseAndPassesOverDeletedRows) {
    CCbDbTblServerUsers users;
    Use(users);
    CAXServerUser gone, kept;
    gone.m_userName = "Ghost";
    kept.m_userName = "Administrator";
    int32_t goneId = Store(users, gone);
    Store(users, kept);
    // FindUserName walks live rows, so a name that is left just in a deleted row must not be
    // found.
    ASSERT_TRUE(users.DeleteRecordFromDatabase(goneId));
    EXPECT_TRUE(users.FindUserName("administrator"));
    EXPECT_FALSE(users.FindUserName("ghost"));
    CAXString stored;
    users.m_userName.GetString(stored);
    EXPECT_FALSE(stored.Find("Administrator")) << "names are stored scrambled";
}

// The conversion tool's log-on: the name in any letter case, the password exactly.
TEST_F(ServerTablesTest, AValidLoginNeedsThePasswordInItsOwnLetterCase) {
    CCbDbTblServerUsers users;
    Use(users);
    CAXServerUser admin;
    admin.m_userName = "Administrator";
    admin.m_password = "Pass-Word";
    Store(users, admin);
    EXPECT_TRUE(users.IsValidLogin("administrator", "Pass-Word"));
    // The name matches in either spelling, so in this check and the next the password's letter
    // case alone decides.
    EXPECT_FALSE(users.IsValidLogin("Administrator", "pass-word"));
    EXPECT_FALSE(users.IsValidLogin("Administrator", "PASS-WORD"));
    EXPECT_FALSE(users.IsValidLogin("Someone", "Pass-Word"));
    // An empty password must not open an account that has one stored.
    EXPECT_FALSE(users.IsValidLogin("Administrator", ""));
}

TEST_F(ServerTablesTest, AdministratorPasswordsAreStoredAsHashesAndNeverReadBack) {
    CCbDbTblServerUsers users;
    Use(users);
    CAXServerUser user;
    user.m_userName = "ops";
    user.m_password = "S3cret!";
    int32_t id = Store(users, user);
    ASSERT_TRUE(Seek(users, id));
    CAXString stored;
    // Read straight from the column, because ReadServerUser would give the unchanged marker in
    // place of the hash.
    users.m_password.GetString(stored);
    EXPECT_TRUE(IsAdminPasswordHash(stored.GetCString())) << stored.GetCString();
    EXPECT_FALSE(stored.Find("S3cret"));
    EXPECT_TRUE(users.CheckPassword("S3cret!"));
    EXPECT_FALSE(users.CheckPassword("s3cret!"));

    CAXServerUser read;
    ASSERT_TRUE(users.ReadServerUser(&read));
    EXPECT_STREQ(read.m_password.GetCString(), CNVUser::kUnchangedPassword);
    // Saving the record as read keeps the stored hash.
    read.m_userName = "ops2";
    // The password member still holds the marker, so this save must change the name and leave the
    // hash alone. Finding "ops2" under the old id shows that the row was updated, not added anew.
    Store(users, read);
    ASSERT_TRUE(Seek(users, id));
    EXPECT_TRUE(users.CheckPassword("S3cret!"));
    CAXString name;
    EXPECT_STREQ(users.GetUserName(name), "ops2");

    // No password is set here. The column must then stay empty instead of holding a hash of the
    // empty text, or HasEmptyPassword could not tell.
    CAXServerUser open;
    open.m_userName = "admin";
    ASSERT_TRUE(Seek(users, Store(users, open)));
    EXPECT_TRUE(users.HasEmptyPassword());
}

TEST(AdminPasswordTest, HashesAreSaltedAndDamagedHashesNeverMatch) {
    std::string a = HashAdminPassword("pelix");
    std::string b = HashAdminPassword("pelix");
    // The same password gives two different texts because each hash has its own salt; hashes
    // therefore have to be checked with VerifyAdminPassword, never by comparing texts.
    EXPECT_NE(a, b);
    EXPECT_LE(a.size(), 89u);
    EXPECT_TRUE(VerifyAdminPassword(a.c_str(), "pelix"));
    EXPECT_FALSE(VerifyAdminPassword(a.c_str(), "Pelix"));
    // One of the samples is the plain password itself: a stored text that is not a hash must fail
    // and not fall back to a direct comparison.
    for (const char* damaged : {"", "p2$", "p2$0$00$x", "pelix", "p2$60000$zz$abc"})
        EXPECT_FALSE(VerifyAdminPassword(damaged, "pelix")) << damaged;
}

TEST_F(ServerTablesTest, MessageLogAppendsDatedEntriesAndDeletesAll) {
    CCbDbTblMessageLog log;
    Use(log);
    // The moment is passed in instead of taken from the clock, so the stored date can be compared
    // exactly.
    CNVDateTime when(2026, 3, 4, 5, 6, 7);
    int32_t id = -1;
    ASSERT_TRUE(log.AddLogMessage(&id, 3, "Disk low", 28, "Server Database", "ann", when));
    ASSERT_TRUE(Seek(log, id));
    CAXLogMessage entry;
    ASSERT_TRUE(log.ReadLogMessage(&entry));
    EXPECT_EQ(entry.m_date.Compare(when, true), 0);
    EXPECT_EQ(entry.m_level, 3);
    EXPECT_STREQ(entry.m_message.GetCString(), "Disk low");
    EXPECT_EQ(entry.m_errorNumber, 28);
    EXPECT_STREQ(entry.m_userName.GetCString(), "ann");
    EXPECT_TRUE(RoundTrips(entry));
    log.DeleteAllRows();
    // The rows are marked deleted, so a count of 0 also shows that CountRecords leaves such rows
    // out.
    EXPECT_EQ(log.CountRecords(), 0);
}

// The entry belongs to the list it is added to, whose m_ownsItems is true by default, so the tests
// do not delete it.
CAXLogMessage* Entry(int32_t id, int16_t level) {
    auto* entry = new CAXLogMessage();
    entry->m_recordId = id;
    entry->m_level = level;
    return entry;
}

std::vector<int32_t> Ids(const CAXLogMessageList& list) {
    std::vector<int32_t> ids;
    // List positions run from 1 up to and including GetCount().
    for (int32_t i = 1; i <= list.GetCount(); ++i) ids.push_back(list.GetAt(i)->m_recordId);
    return ids;
}

TEST(LogMessageListTest, SortsByColumnWithRecordIdsBreakingTiesAndReversesInPlace) {
    CAXLogMessageFilteredList list;
    list.Add(Entry(10, 3));
    list.Add(Entry(11, 1));
    list.Add(Entry(12, 3));
    // Column 2 is the level. Entry 11 has level 1 and comes first; 10 and 12 tie at level 3 and go
    // by id, which gives 11, 10, 12.
    list.SetSortOrder(2, true);
    EXPECT_EQ(Ids(list), (std::vector<int32_t>{11, 10, 12}));
    // The same column in the other direction turns the whole list round, ties included: 12, 10,
    // 11. A fresh sort that kept tied ids ascending would give 10, 12, 11.
    list.SetSortOrder(2, false);
    EXPECT_EQ(Ids(list), (std::vector<int32_t>{12, 10, 11}));
    // Column 0 keeps the present order.
    list.SetSortOrder(0, true);
    EXPECT_EQ(Ids(list), (std::vector<int32_t>{12, 10, 11}));
}

TEST(ProjectListTest, ReadFromBufferPlacesProjectsByListOrder) {
    CAXDbProjectList sent;
    for (int16_t order : {3, 1, 2}) {
        auto* project = new CAXDbProject();
        project->m_listOrder = order;
        project->m_recordId = order * 10;
        // A plain append keeps the sent order at 3, 1, 2, so the sorted result below can come only
        // from the reading side.
        sent.AppendIfNotNull(project);
    }
    CAXReqBuffer buffer;
    sent.WriteToBuffer(buffer);
    // Writing leaves the position behind the data; reading has to start again just after the
    // header.
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    CAXDbProjectList received;
    ASSERT_TRUE(received.ReadFromBuffer(buffer));
    ASSERT_EQ(received.GetCount(), 3);
    for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(received.GetAt(i)->m_listOrder, i);

    // A count that the bytes cannot hold is refused before anything is made.
    CAXReqBuffer hostile;
    hostile.WriteInt(1000000);
    hostile.SetPosition(CAXReqBuffer::kHeaderSize);
    EXPECT_FALSE(received.ReadFromBuffer(hostile));
    // The list still held three projects from the first read, so 0 shows that a refused read
    // empties it as well.
    EXPECT_EQ(received.GetCount(), 0);
}

TEST(MailRecordTest, MessagesWithRecipientsRoundTrip) {
    CAXMailMessage message;
    message.m_subject = "Defect 12 changed";
    message.m_body = "text";
    message.m_numberOfTries = 2;
    message.m_lastTry = CNVDateTime(2026, 1, 2, 3, 4, 5);
    message.AddRecipient("Ann", "ann@example.org", 1, 1);
    message.AddRecipient("", "Bob", 2, 1);
    CAXMailMessage copy;
    ASSERT_TRUE(RoundTrips(message, copy));
    EXPECT_EQ(copy.GetRecipientCount(), 2);
    // Position 1 is the first recipient added, so removing the failed ones leaves the second. That
    // one has an address without "@" and the third argument 2, and the next removal drops it as
    // not being an Internet recipient.
    copy.m_recipients.GetAt(1)->m_couldNotSend = 1;
    copy.m_recipients.RemoveFailedRecipients();
    ASSERT_EQ(copy.GetRecipientCount(), 1);
    copy.m_recipients.RemoveNonInternetRecipients();
    EXPECT_EQ(copy.GetRecipientCount(), 0);
}

// ---------------------------------------------------------------- options

uint32_t Tag(const char* text) {
    // Puts the first character in the highest byte: "WTIM" gives 0x5754494D. The uint8_t casts
    // keep characters above 127 from spreading their sign into the other bytes. The text needs at
    // least four characters, as no length is checked.
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

TEST(ServerDbOptionsTest, TaggedEditsClampNumbersAndNeverClearFlagsExceptEncryption) {
    struct Case {
        const char* tag;
        const char* value;
        int32_t result;
        uint16_t CServerDbOptions::*number;
        uint16_t expected;
    };
    // Values outside the limits are pulled in, not refused: 3 becomes 5, 2000 becomes 1440 and 0
    // becomes 2, each with result 0, while 90 passes unchanged.
    const Case cases[] = {
        {"WTIM", "3", 0, &CServerDbOptions::m_webTimeout, 5},
        {"WTIM", "2000", 0, &CServerDbOptions::m_webTimeout, 1440},
        {"STIM", "0", 0, &CServerDbOptions::m_soapTimeout, 2},
        {"STIM", "90", 0, &CServerDbOptions::m_soapTimeout, 90},
        {"SDLL", "3", 0, &CServerDbOptions::m_serverDbLogLevel, 3},
        {"LSUC", "", 3, &CServerDbOptions::m_userCacheRefreshCode, 0},
    };
    for (const Case& c : cases) {
        // Fresh options for each case, so that no earlier edit can supply the expected number.
        CServerDbOptions options;
        EXPECT_EQ(options.SetFieldByTag(Tag(c.tag), c.value), c.result) << c.tag << " " << c.value;
        EXPECT_EQ(options.*c.number, c.expected) << c.tag << " " << c.value;
    }

    CServerDbOptions options;
    options.m_smtpEnabled = true;
    options.m_useEncryption = true;
    options.m_logMailAddress = "ops@example.org";
    // Result 0 does not mean that the flag changed: "0" leaves the SMTP flag on, while the same
    // value switches encryption off.
    EXPECT_EQ(options.SetFieldByTag(Tag("SMTP"), "0"), 0);
    EXPECT_TRUE(options.m_smtpEnabled);
    EXPECT_EQ(options.SetFieldByTag(Tag("UTEN"), "0"), 0);
    EXPECT_FALSE(options.m_useEncryption);
    EXPECT_EQ(options.SetFieldByTag(Tag("XXXX"), "1"), 1);
    // Empty text gives result 3, yet the address is cleared all the same, so 3 must not be taken
    // for a refused edit.
    EXPECT_EQ(options.SetFieldByTag(Tag("EMAD"), ""), 3);
    EXPECT_TRUE(options.m_logMailAddress.IsEmpty());
}

TEST(ServerDbOptionsTest, RecordTravelsWholeAndStartsWithFourNumbers) {
    CServerDbOptions options;
    options.m_webTimeout = 30;
    options.m_logMailAddress = "ops@example.org";
    options.m_smtpPassword = "mail-secret";
    options.m_userCacheRefreshCode = 4;
    CAXReqBuffer buffer;
    options.Write(buffer);
    // Skips the header and the eight bytes of numbers; the next integer is the length of the mail
    // address, which has 15 characters.
    buffer.SetPosition(CAXReqBuffer::kHeaderSize + 8);
    EXPECT_EQ(buffer.ReadInt(), 15) << "the first string count follows eight bytes";
    CServerDbOptions copy;
    ASSERT_TRUE(options.CopyTo(copy));
    CAXReqBuffer again;
    copy.Write(again);
    // Comparing the two buffers covers all written fields at once, without naming them here.
    EXPECT_TRUE(buffer.Equals(again));
    // The refresh code is a choice, not a time: code 4 gives 1800 seconds and the default code
    // 300.
    EXPECT_EQ(copy.GetUserCacheRefreshSeconds(), 1800u);
    EXPECT_EQ(CServerDbOptions().GetUserCacheRefreshSeconds(), 300u);
}

TEST_F(ServerTablesTest, OptionsDefaultAtCreationAndWriteAllLeavesTheWarningsAlone) {
    CCbDbTblServerOptions table;
    Use(table);
    ASSERT_TRUE(table.WriteDefaultOptions());
    CServerDbOptions options;
    ASSERT_TRUE(table.ReadAllOptions(options));
    EXPECT_EQ(options.m_webTimeout, 15);
    EXPECT_EQ(options.m_serverDbLogLevel, 4);
    EXPECT_EQ(options.m_eventLogLevel, 1);
    EXPECT_EQ(options.m_mailLogLevel, 0);
    EXPECT_EQ(options.m_logMailAddressType, 1);
    EXPECT_EQ(options.m_soapTimeout, 10);
    EXPECT_EQ(options.m_userCacheRefreshCode, 1);
    EXPECT_STREQ(options.m_webWelcomeText.GetCString(), "Welcome to Ambrix Pro");
    EXPECT_TRUE(options.m_warnNotService);
    EXPECT_FALSE(options.m_smtpEnabled);
    EXPECT_STREQ(options.m_localAdminPassword.GetCString(), CNVUser::kUnchangedPassword);
    EXPECT_TRUE(table.CheckLocalAdminPassword("pelix"));

    // Both warnings are changed on the table itself, so WriteAllOptions must not touch them when
    // it writes the other options.
    table.SetWarnNoAdminPassword(false);
    table.SetWarnNoLocalAdminPassword(false);
    options.m_smtpPassword = "mail-secret";
    options.m_directoryPassword = "dir-secret";
    ASSERT_TRUE(table.WriteAllOptions(options));
    EXPECT_FALSE(table.GetWarnNoAdminPassword());
    EXPECT_FALSE(table.GetWarnNoLocalAdminPassword());
    EXPECT_TRUE(table.CheckLocalAdminPassword("pelix")) << "the marker keeps the stored password";
    CAXString text;
    EXPECT_STREQ(table.GetSmtpPassword(text), "mail-secret");
    EXPECT_STREQ(table.GetDirectoryPassword(text), "dir-secret");

    // A real text in place of the marker replaces the stored password, and the old one stops
    // matching.
    options.m_localAdminPassword = "n3w";
    ASSERT_TRUE(table.WriteAllOptions(options));
    EXPECT_TRUE(table.CheckLocalAdminPassword("n3w"));
    EXPECT_FALSE(table.CheckLocalAdminPassword("pelix"));
}

TEST_F(ServerTablesTest, MissingLocalAdminPasswordRowMeansTheDefault) {
    CCbDbTblServerOptions table;
    Use(table);
    // WriteDefaultOptions has not been called, so there is no password row; the check then uses
    // the default password, still exact in letter case.
    EXPECT_TRUE(table.CheckLocalAdminPassword("pelix"));
    EXPECT_FALSE(table.CheckLocalAdminPassword("PELIX"));
}

}  // namespace
