/*
 * Exercises the defect tables, and the reported-by, source file and custom value tables, against
 * real table files. The usual path stores a record object, closes and reopens the table, seeks the
 * row by record id and reads it into a second object, which is compared member by member. Other
 * tests write columns straight into a row started by hand, or check the defect-number counter and
 * the refusal of wrong record classes and missing owners. Ids follow the order of storing, so the
 * literal row ids depend on the order of the calls in each test. Stamps of defect rows come from a
 * test clock that must be set before the first store and outlive the table.
 */
#include "server/db/tables/defect_tables.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_datetime.h"
#include "model/attachment.h"
#include "model/custom_value.h"
#include "model/defect.h"
#include "model/event.h"
#include "model/history.h"
#include "model/reported_by.h"
#include "model/scc_file.h"
#include "platform/common/clock.h"
#include "server/db/tables/custom_value_tables.h"
#include "server/db/tables/misc_tables.h"
#include "server/db/tables/tables_fixture_test_helpers.h"
#include "testing/values.h"

using ax::server::db::testing::TableTest;

namespace {

using ax::testing::Ids;

// Gives the date directly followed by the time, so 24 December 2025 at midnight reads
// "2025122400:00:00". One string comparison thus covers both the day and whether a time survived.
std::string Stamp(const CNVBaseDateTime& value) {
    CAXString text;
    value.FormatStamp(text);
    return text.GetCString();
}

// A memo text well past one memo block, with line breaks inside.
std::string LongText(char fill) {
    // Sixty lines of 72 characters plus the closing "end" make 4323 characters; the ending shows
    // up a text that was cut short.
    std::string text;
    for (int i = 0; i < 60; ++i) text += std::string(70, fill) + "\r\n";
    return text + "end";
}

class DefectTablesTest : public TableTest {
protected:
    // Closes and opens the table again, so that what a test reads comes from the files.
    static void Reopen(CCbDbTblGeneric& table) {
        // Buffered rows have to reach the files before the open, so the close comes first. A
        // failed assertion here leaves only this helper, and the calling test goes on.
        table.CloseTable();
        ASSERT_TRUE(table.OpenTable(kDbAccessKeep)) << table.GetErrorText();
    }

    // Appends a bare defect row with a number.
    void AddDefectRow(CCbDbTblDefect& table, int32_t number) {
        // Writes the two columns directly instead of going through WriteRecordFields, so no stamps
        // are set and the number is taken exactly as given. The id is fetched before the append
        // starts, and blanking the buffer keeps values of the previously current row out of the
        // new one.
        int32_t id = -1;
        ASSERT_TRUE(table.GetNextAvailableRecordId(id, nullptr));
        ASSERT_EQ(0, d4appendStart(table.GetDataHandle(), 0));
        d4blank(table.GetDataHandle());
        table.m_idRecord.SetLong(id);
        table.m_defectNum.SetLong(number);
        ASSERT_EQ(0, d4append(table.GetDataHandle()));
    }
};

TEST_F(DefectTablesTest, EveryDefectTableIsCreatedAndOpensAgain) {
    CCbDbTblDefect defects;
    CCbDbTblDefectEvent events;
    CCbDbTblDefectLog history;
    CCbDbTblFileAttachment attachments;
    CCbDbTblCustomFieldValue values;
    CbDbTblCustomDefectEventFields eventValues;
    // The loop works through base pointers, so each table runs its own overrides for the
    // definition, the memo file and the fields and tags.
    CCbDbTblGeneric* all[] = {&defects, &events, &history, &attachments, &values, &eventValues};
    for (CCbDbTblGeneric* table : all) {
        ASSERT_TRUE(table->InitTableDefinition(connection.get()));
        ASSERT_TRUE(table->CreateTable()) << table->GetTableName() << ": " << table->GetErrorText();
        // Closing the newly created table makes the following open bind fields and tags from the
        // files on disk.
        table->CloseTable();
        ASSERT_TRUE(table->OpenTable(kDbAccessKeep))
            << table->GetTableName() << ": " << table->GetErrorText();
        table->CloseTable();
    }
    // access returns 0 when the file exists. The defect table has memo columns and so a memo file,
    // while the attachment table reports none through HasMemoFile.
    EXPECT_EQ(0, access(PathOf("DEFECTS.FPT").c_str(), F_OK));
    EXPECT_NE(0, access(PathOf("ATTACHMT.FPT").c_str(), F_OK));
}

TEST_F(DefectTablesTest, HighestDefectNumberSkipsDeletedRows) {
    CCbDbTblDefect defects;
    Use(defects);
    // Starts at 99 so that the 0 expected for an empty table must have been written by the call.
    uint32_t highest = 99;
    ASSERT_TRUE(defects.GetHighestDefectNumber(highest));
    EXPECT_EQ(0u, highest);
    EXPECT_EQ(1u, defects.GetNextDefectNumber());
    AddDefectRow(defects, 12);
    AddDefectRow(defects, 40);
    AddDefectRow(defects, 7);
    // Row 2 holds number 40, the highest. With it deleted, the live rows hold 12 and 7, so the
    // answer must be 12, which is also not the number of the last row added.
    ASSERT_TRUE(defects.DeleteRecordFromDatabase(2));
    ASSERT_TRUE(defects.GetHighestDefectNumber(highest));
    EXPECT_EQ(12u, highest);
    // Opening computes the counter afresh from the table: highest live number 12 plus 1 gives 13.
    // The number 40 of the deleted row can therefore be handed out again later.
    defects.CloseTable();
    ASSERT_TRUE(defects.OpenTable(kDbAccessKeep));
    EXPECT_EQ(13u, defects.GetNextDefectNumber());
}

TEST_F(DefectTablesTest, NextDefectNumberFollowsTheCallerOrTheTable) {
    // With consult set, the result is the larger of number and storedHighest + 1, and next plays
    // no part: 12 stored and 5 given yield 13, 3 stored and 5 given yield 5, both below the
    // earlier 20. Without it, the result is the larger of next and number, so the counter never
    // goes down: 5 leaves it at 20, 25 raises it.
    struct Case {
        int32_t storedHighest;
        uint32_t next;
        uint32_t number;
        bool consult;
        uint32_t expected;
    } cases[] = {
        {12, 20, 5, true, 13},  {3, 20, 5, true, 5},    {12, 20, 25, false, 25},
        {12, 20, 25, true, 25}, {12, 20, 5, false, 20}, {0, 20, 0, true, 1},
    };
    for (const Case& c : cases) {
        // Each case gets its own folder and connection, which hides the one of the fixture, so
        // rows of earlier cases cannot raise the stored highest number.
        ax::testing::TempFolder other;
        CCbDbConnection connection;
        ASSERT_TRUE(connection.Initialize(other.Path().c_str(), false));
        CCbDbTblDefect defects;
        defects.InitTableDefinition(&connection);
        ASSERT_TRUE(defects.CreateTable());
        // A storedHighest of 0 leaves the table empty, which is how the last case arrives at 1.
        if (c.storedHighest > 0) AddDefectRow(defects, c.storedHighest);
        // Brings the counter to the starting value of the case without looking at the table; the
        // call under test comes next.
        defects.UpdateNextDefectNumber(c.next, false);
        EXPECT_TRUE(defects.UpdateNextDefectNumber(c.number, c.consult));
        EXPECT_EQ(c.expected, defects.GetNextDefectNumber())
            << "highest " << c.storedHighest << ", next " << c.next << ", number " << c.number;
        defects.CloseTable();
    }
}

TEST_F(DefectTablesTest, EventColumnsWrittenAlone) {
    CCbDbTblDefectEvent events;
    Use(events);
    // The setters only fill columns of the current row buffer, so the row has to be started and
    // blanked before them and appended after them.
    ASSERT_EQ(0, d4appendStart(events.GetDataHandle(), 0));
    d4blank(events.GetDataHandle());
    events.m_idRecord.SetLong(1);
    CAdvDynamicArray users;
    users.AppendValue(4);
    users.AppendValue(9);
    ASSERT_TRUE(events.SetAssignedUsers(&users));
    // A time of 07:08:09 is passed on purpose. The check below reads through a plain date and
    // expects midnight, so callers cannot get the time of an event back this way.
    ASSERT_TRUE(events.SetEventDate(CNVDateTime(2024, 5, 6, 7, 8, 9)));
    ASSERT_EQ(0, d4append(events.GetDataHandle()));
    ASSERT_TRUE(Seek(events, 1));
    CAXString text;
    EXPECT_STREQ("4 9", events.m_asgndUsers.GetString(text));
    CNVDate date;
    events.GetFieldDate(events.m_dateEvent, date);
    date.FormatStamp(text);
    EXPECT_STREQ("2024050600:00:00", text.GetCString()) << "an event date has no time";
}

TEST_F(DefectTablesTest, DefectRoundTripWithMemosAndNotifyList) {
    ax::platform::TestClock clock(1767225600);  // 2026-01-01 00:00:00 UTC
    CCbDbTblDefect defects;
    defects.SetClock(&clock);
    Use(defects);
    CDefect defect;
    defect.m_number = 41;
    // 300 characters go in and 255 are expected back: a summary that is too long is cut and the
    // store still succeeds.
    defect.SetSummary(CAXString(std::string(300, 's').c_str()));
    defect.m_stateId = 3;
    defect.m_initialStateId = 1;
    defect.SetType(11);
    defect.SetProduct(12);
    defect.m_reference.Assign("REF-7");
    defect.m_enteredBy = 5;
    defect.SetDisposition(13);
    defect.SetPriority(14);
    defect.SetComponent(15);
    defect.SetSeverity(16);
    defect.m_dateEntered.SetDate(2025, 12, 24);
    defect.m_addLocation = 2;
    defect.SetWorkaround(CAXString(LongText('w').c_str()));
    defect.m_ticketId = 99;
    defect.m_createdBy = 5;
    defect.m_modifiedBy = 6;
    for (int32_t id : {4, 9, 12}) defect.m_notifyList.AppendValue(id);
    ASSERT_EQ(1, Store(defects, defect));
    Reopen(defects);

    ASSERT_TRUE(Seek(defects, 1));
    CAXString text;
    EXPECT_STREQ("4 9 12", defects.m_notify.GetString(text));
    CDefect back;
    // The id 77 is put in beforehand to tell replacing from appending; it must be gone after the
    // read.
    back.m_notifyList.AppendValue(77);
    ASSERT_TRUE(defects.ReadDefect(&back));
    EXPECT_EQ(1, back.m_recordId);
    EXPECT_EQ(41, back.m_number);
    EXPECT_EQ(std::string(255, 's'), back.m_summary.GetCString());
    EXPECT_EQ(3, back.m_stateId);
    EXPECT_EQ(1, back.m_initialStateId);
    EXPECT_EQ(11, back.m_type);
    EXPECT_EQ(12, back.m_product);
    EXPECT_STREQ("REF-7", back.m_reference.GetCString());
    EXPECT_EQ(5, back.m_enteredBy);
    EXPECT_EQ(13, back.m_disposition);
    EXPECT_EQ(14, back.m_priority);
    EXPECT_EQ(15, back.m_component);
    EXPECT_EQ(16, back.m_severity);
    EXPECT_EQ("2025122400:00:00", Stamp(back.m_dateEntered));
    EXPECT_EQ(2, back.m_addLocation);
    EXPECT_EQ(LongText('w'), back.m_workaround.GetCString());
    EXPECT_EQ(99, back.m_ticketId);
    EXPECT_EQ(5, back.m_createdBy);
    EXPECT_EQ(6, back.m_modifiedBy);
    // The defect was given neither of these dates, so both come from the clock. For a new record
    // the creation and modification stamps are the same moment.
    EXPECT_EQ("2026010100:00:00", Stamp(back.m_dateCreated));
    EXPECT_EQ("2026010100:00:00", Stamp(back.m_dateModified));
    EXPECT_EQ((std::vector<int32_t>{4, 9, 12}), Ids(back.m_notifyList)) << "the stored list replaces";
    EXPECT_FALSE(defects.ReadDefect(nullptr));

    // No notify ids: an empty column, an empty list.
    CDefect quiet;
    ASSERT_EQ(2, Store(defects, quiet));
    ASSERT_TRUE(Seek(defects, 2));
    EXPECT_STREQ("", defects.m_notify.GetString(text));
    // Reads into the object that still holds three notify ids and a date entered from the first
    // row. The empty list and unset date below show that blank columns overwrite old values
    // instead of being passed over.
    ASSERT_TRUE(defects.ReadDefect(&back));
    EXPECT_EQ(0, back.m_notifyList.GetCount());
    EXPECT_FALSE(back.m_dateEntered.IsSet());
}

TEST_F(DefectTablesTest, RewritingADefectKeepsItsCreationColumns) {
    ax::platform::TestClock clock(1767225600);
    CCbDbTblDefect defects;
    defects.SetClock(&clock);
    Use(defects);
    CDefect defect;
    defect.m_number = 8;
    defect.m_createdBy = 2;
    defect.m_modifiedBy = 2;
    const int32_t id = Store(defects, defect);
    ASSERT_EQ(1, id);

    // 26 hours change both the day and the hour, from 1 January 00:00 to 2 January 02:00, so a
    // stamp that kept only its date would be noticed.
    clock.Advance(std::chrono::hours(26));
    // The record id decides between rewriting and adding: with -1 the defect would count as new
    // and get fresh creation columns. The caller sets it here from the id that Store returned.
    defect.m_recordId = id;
    // A different number and creator are offered on the rewrite. Both must be ignored, leaving 8
    // and 2 in the row, while the modifying user and the summary are taken over.
    defect.m_number = 80;
    defect.m_createdBy = 7;
    defect.m_modifiedBy = 7;
    defect.SetSummary(CAXString("changed"));
    ASSERT_EQ(id, Store(defects, defect));
    Reopen(defects);
    ASSERT_TRUE(Seek(defects, id));
    CDefect back;
    ASSERT_TRUE(defects.ReadDefect(&back));
    EXPECT_EQ(8, back.m_number);
    EXPECT_EQ(2, back.m_createdBy);
    EXPECT_EQ("2026010100:00:00", Stamp(back.m_dateCreated));
    EXPECT_EQ(7, back.m_modifiedBy);
    EXPECT_EQ("2026010202:00:00", Stamp(back.m_dateModified));
    EXPECT_STREQ("changed", back.m_summary.GetCString());

    CDefectEvent notADefect;
    // Starts at 0 so that the -1 checked below must come from the refused call. A caller must not
    // use the id after a failure.
    int32_t out = 0;
    EXPECT_FALSE(defects.WriteRecordToDatabase(&notADefect, &out, 0));
    EXPECT_EQ(-1, out);
    EXPECT_EQ(1, defects.CountRecords()) << "a refused record appends nothing";
}

// A defect table whose ids end at 2, so that a third defect takes a deleted row.
class SmallDefectTable : public CCbDbTblDefect {
public:
    // Set during construction, so the limit already holds when the table is first used.
    SmallDefectTable() { SetMaxRecordId(2); }
};

TEST_F(DefectTablesTest, ANewDefectInARecalledRowGetsItsOwnCreationColumns) {
    ax::platform::TestClock clock(1767225600);
    SmallDefectTable defects;
    defects.SetClock(&clock);
    Use(defects);
    CDefect first;
    first.m_number = 1;
    first.m_createdBy = 3;
    ASSERT_EQ(1, Store(defects, first));
    CDefect second;
    second.m_number = 2;
    ASSERT_EQ(2, Store(defects, second));
    // Both permitted ids, 1 and 2, are now taken, and deleting row 1 leaves it as the only place
    // for a third defect.
    ASSERT_TRUE(defects.DeleteRecordFromDatabase(1));

    clock.Advance(std::chrono::hours(48));
    CDefect third;
    third.m_number = 3;
    third.m_createdBy = 9;
    ASSERT_EQ(1, Store(defects, third)) << "the deleted row is recalled";
    ASSERT_TRUE(Seek(defects, 1));
    CDefect back;
    ASSERT_TRUE(defects.ReadDefect(&back));
    // The recalled row held number 1, creator 3 and a stamp of 1 January. Being new is judged by
    // the record id of the defect and not by the row, so all three are replaced; the stamp is 48
    // hours later, on 3 January.
    EXPECT_EQ(3, back.m_number);
    EXPECT_EQ(9, back.m_createdBy);
    EXPECT_EQ("2026010300:00:00", Stamp(back.m_dateCreated));
}

TEST_F(DefectTablesTest, EventRoundTripDropsTheTimeOfItsDate) {
    CCbDbTblDefectEvent events;
    Use(events);
    CDefectEvent event;
    event.m_definitionId = 21;
    event.m_eventNumber = 3;
    event.m_parentId = 17;
    event.m_byUser = 4;
    event.m_date = CNVDateTime(2025, 3, 9, 18, 45, 10);
    event.m_notes.Assign(LongText('n').c_str());
    // The ids are deliberately out of numeric order, since the stored list must keep the order in
    // which users were assigned.
    for (int32_t id : {6, 2}) event.m_assignees.AppendValue(id);
    event.m_timeSpent = 2.75;
    event.m_resultState = 5;
    event.m_releaseText.Assign("Fixed in 2.1");
    event.m_generatedBy = 2;
    event.m_creator = 8;
    event.m_assignEffect = 1;
    event.m_override = 1;
    event.m_overrideUser = 9;
    ASSERT_EQ(1, Store(events, event, 30));
    // The same object is stored again for another defect and gets row 2, so storing does not put
    // the new id into the event. Code that wants to rewrite a row must set m_recordId itself.
    ASSERT_EQ(2, Store(events, event, 31));
    Reopen(events);

    EXPECT_EQ((std::vector<int32_t>{1}), RowsFor(events, events.m_tagDefRecId, 30));
    ASSERT_TRUE(Seek(events, 1));
    CDefectEvent back;
    // Unlike the notify list of a defect, the assignees are added to what the event already holds:
    // 1 followed by the stored 6 and 2. An event object that is reused needs its list emptied
    // first.
    back.m_assignees.AppendValue(1);
    ASSERT_TRUE(events.ReadDefectEvent(&back));
    EXPECT_EQ(1, back.m_recordId);
    EXPECT_EQ(21, back.m_definitionId);
    EXPECT_EQ(3, back.m_eventNumber);
    EXPECT_EQ(17, back.m_parentId);
    EXPECT_EQ(4, back.m_byUser);
    EXPECT_EQ("2025030900:00:00", Stamp(back.m_date));
    EXPECT_EQ(LongText('n'), back.m_notes.GetCString());
    EXPECT_EQ((std::vector<int32_t>{1, 6, 2}), Ids(back.m_assignees)) << "reading appends";
    EXPECT_DOUBLE_EQ(2.75, back.m_timeSpent);
    EXPECT_EQ(5, back.m_resultState);
    EXPECT_STREQ("Fixed in 2.1", back.m_releaseText.GetCString());
    EXPECT_EQ(2, back.m_generatedBy);
    EXPECT_EQ(8, back.m_creator);
    EXPECT_EQ(1, back.m_assignEffect);
    EXPECT_EQ(1, back.m_override);
    EXPECT_EQ(9, back.m_overrideUser);
    EXPECT_FALSE(events.ReadDefectEvent(nullptr));

    // An event without a defect is refused, as is a record of another class. The count of 2 below
    // shows that neither attempt left a row behind.
    int32_t out = 0;
    EXPECT_FALSE(events.WriteRecordToDatabase(&event, &out, -1)) << "owner -1";
    CDefectHistoryEvent notAnEvent;
    EXPECT_FALSE(events.WriteRecordToDatabase(&notAnEvent, &out, 30));
    EXPECT_EQ(2, events.CountRecords());
}

TEST_F(DefectTablesTest, HistoryEntriesKeepTheirTime) {
    CCbDbTblDefectLog history;
    Use(history);
    CDefectHistoryEvent entry;
    entry.m_userId = 3;
    // A leap day two seconds before midnight: any loss or rounding of the time, or a shift of the
    // day, would change the stamp.
    entry.m_date = CNVDateTime(2024, 2, 29, 23, 59, 58);
    entry.m_text.Assign("Summary changed from \"a\" to \"b\".");
    ASSERT_EQ(1, Store(history, entry, 12));
    Reopen(history);
    EXPECT_EQ((std::vector<int32_t>{1}), RowsFor(history, history.m_tagDefRecId, 12));
    ASSERT_TRUE(Seek(history, 1));
    CDefectHistoryEvent back;
    ASSERT_TRUE(history.ReadHistoryEvent(&back));
    EXPECT_EQ(1, back.m_recordId);
    EXPECT_EQ(3, back.m_userId);
    EXPECT_EQ("2024022923:59:58", Stamp(back.m_date));
    EXPECT_STREQ(entry.m_text.GetCString(), back.m_text.GetCString());
    int32_t out = 0;
    EXPECT_FALSE(history.WriteRecordToDatabase(&entry, &out, -1));
    EXPECT_FALSE(history.ReadHistoryEvent(nullptr));
}

TEST_F(DefectTablesTest, AttachmentsAreStoredOnlyWithTheirOwner) {
    CCbDbTblFileAttachment attachments;
    Use(attachments);
    CFileAttachment file;
    file.SetPath(CAXString("C:\\work\\crash report.txt"));
    file.m_type = 2;
    file.m_compressed = 1;
    // Four-character codes are packed into 32 bits with the first character in the highest byte;
    // 'devt' is 0x64657674, which equals kAttachmentOwnerEvent.
    file.m_fileType = AXFourCC("TEXT");
    file.m_creator = AXFourCC("ttxt");
    file.m_dateCreated = CNVDateTime(2025, 1, 2, 3, 4, 5);
    file.m_dateModified = CNVDateTime(2025, 6, 7, 8, 9, 10);
    file.m_fileSize = 123456;
    file.m_archivedName.Assign("00000042");
    int32_t id = -1;
    ASSERT_TRUE(attachments.WriteRecordToDatabase_WithOwner(&file, &id, 5, kAttachmentOwnerEvent));
    ASSERT_EQ(1, id);
    CFileAttachment other;
    other.m_fileName.Assign("second.log");
    // Uses owner id 5 again but with the other kind. Defects and events number their records
    // separately, so the same id can occur in both.
    ASSERT_TRUE(attachments.WriteRecordToDatabase_WithOwner(&other, &id, 5, kAttachmentOwnerDefect));
    EXPECT_FALSE(attachments.WriteRecordToDatabase(&other, &id, 5)) << "only stored with an owner";
    Reopen(attachments);

    // The tag finds rows by owner id alone and returns both kinds. Whoever walks it must also
    // compare m_entityType, or an event would show the attachments of the defect with the same id.
    EXPECT_EQ((std::vector<int32_t>{1, 2}), RowsFor(attachments, attachments.m_tagEntIdRec, 5));
    ASSERT_TRUE(Seek(attachments, 1));
    EXPECT_EQ(AXFourCC("devt"), attachments.m_entityType.GetLong());
    CFileAttachment back;
    ASSERT_TRUE(attachments.ReadAttachment(&back));
    EXPECT_EQ(1, back.m_recordId);
    // Only the last part of the path is expected, split at the backslash even where that is not
    // the separator of the platform.
    EXPECT_STREQ("crash report.txt", back.m_fileName.GetCString());
    EXPECT_EQ(2, back.m_type);
    EXPECT_EQ(1, back.m_compressed);
    EXPECT_EQ(AXFourCC("TEXT"), back.m_fileType);
    EXPECT_EQ(AXFourCC("ttxt"), back.m_creator);
    EXPECT_EQ("2025010203:04:05", Stamp(back.m_dateCreated));
    EXPECT_EQ("2025060708:09:10", Stamp(back.m_dateModified));
    EXPECT_EQ(123456, back.m_fileSize);
    EXPECT_STREQ("00000042", back.m_archivedName.GetCString());

    ASSERT_TRUE(Seek(attachments, 2));
    EXPECT_EQ(AXFourCC("dfct"), attachments.m_entityType.GetLong());
    // Reuses the object filled from row 1, so the unset date and the 0 for compressed must have
    // replaced the earlier values.
    ASSERT_TRUE(attachments.ReadAttachment(&back));
    EXPECT_STREQ("second.log", back.m_fileName.GetCString());
    EXPECT_FALSE(back.m_dateCreated.IsSet());
    EXPECT_EQ(0, back.m_compressed);
    EXPECT_FALSE(attachments.ReadAttachment(nullptr));
}

TEST_F(DefectTablesTest, ReportedByRoundTrip) {
    CCbDbTblReportedBy reports;
    Use(reports);
    CReportedByRecord report;
    report.m_sequence = 2;
    report.m_foundBy = 14;
    report.m_contact.Assign("Front desk");
    report.m_dateFound = CNVDateTime(2025, 8, 1, 13, 0, 0);
    report.m_versionFound.Assign("3.0.1");
    report.m_description.Assign(LongText('d').c_str());
    report.SetReproduced(31);
    report.m_steps.Assign("1. open\r\n2. crash");
    report.m_otherHwSw.Assign("Second monitor");
    report.SetConfigKind(kConfigStored);
    report.SetConfigId(44);
    ASSERT_EQ(1, Store(reports, report, 9));
    int32_t out = 0;
    EXPECT_FALSE(reports.WriteRecordToDatabase(&report, &out, -1)) << "defect id -1";
    // The reason for a refusal stays with the table as its error text, so it has to be fetched
    // before another operation on the table can change it.
    EXPECT_STREQ("Writing the record values failed", reports.GetErrorText());
    SCCFileRecord notAReport;
    EXPECT_FALSE(reports.WriteRecordToDatabase(&notAReport, &out, 9));
    Reopen(reports);
    // Counted after reopening: neither the missing defect id nor the wrong record class added a
    // row to the file.
    EXPECT_EQ(1, reports.CountRecords());

    EXPECT_EQ((std::vector<int32_t>{1}), RowsFor(reports, reports.m_tagDefRecId, 9));
    ASSERT_TRUE(Seek(reports, 1));
    CReportedByRecord back;
    ASSERT_TRUE(reports.ReadReportedByRecord(&back));
    EXPECT_EQ(1, back.m_recordId);
    EXPECT_EQ(2, back.m_sequence);
    EXPECT_EQ(14, back.m_foundBy);
    EXPECT_STREQ("Front desk", back.m_contact.GetCString());
    EXPECT_EQ("2025080100:00:00", Stamp(back.m_dateFound)) << "the date found has no time";
    EXPECT_STREQ("3.0.1", back.m_versionFound.GetCString());
    EXPECT_EQ(LongText('d'), back.m_description.GetCString());
    EXPECT_EQ(31, back.m_reproducedId);
    EXPECT_STREQ("1. open\r\n2. crash", back.m_steps.GetCString());
    EXPECT_STREQ("Second monitor", back.m_otherHwSw.GetCString());
    EXPECT_EQ(kConfigStored, back.m_configKind);
    EXPECT_EQ(44, back.m_configId);
    EXPECT_FALSE(reports.ReadReportedByRecord(nullptr));
}

TEST_F(DefectTablesTest, SourceFileKeepsTheTimeOfItsFix) {
    CCbDbTblSCCFile files;
    Use(files);
    SCCFileRecord file;
    file.m_fileName.Assign("src/parser.cpp");
    file.m_version.Assign("1.42");
    // The time is expected back in full, in contrast to the date found of a report and the date of
    // an event.
    file.m_date = CNVDateTime(2025, 4, 5, 14, 30, 0);
    ASSERT_EQ(1, Store(files, file, 6));
    int32_t out = 0;
    EXPECT_FALSE(files.WriteRecordToDatabase(&file, &out, -1));
    Reopen(files);
    EXPECT_EQ((std::vector<int32_t>{1}), RowsFor(files, files.m_tagDefRecId, 6));
    ASSERT_TRUE(Seek(files, 1));
    SCCFileRecord back;
    ASSERT_TRUE(files.ReadSCCFileRecord(&back));
    EXPECT_EQ(1, back.m_recordId);
    EXPECT_STREQ("src/parser.cpp", back.m_fileName.GetCString());
    EXPECT_STREQ("1.42", back.m_version.GetCString());
    EXPECT_EQ("2025040514:30:00", Stamp(back.m_date));
    EXPECT_FALSE(files.ReadSCCFileRecord(nullptr));
}

TEST_F(DefectTablesTest, CustomValuesRoundTripPerOwner) {
    CCbDbTblCustomFieldValue values;
    Use(values);
    CCustomValue first(301, CAXString(std::string(300, 'v').c_str()));
    CCustomValue second(302, CAXString("two"));
    CCustomValue other(301, CAXString("other defect"));
    ASSERT_EQ(1, Store(values, first, 10));
    // The value of owner 11 is stored between the two of owner 10, so the lookup by owner has to
    // skip row 2 and return 1 and 3.
    ASSERT_EQ(2, Store(values, other, 11));
    ASSERT_EQ(3, Store(values, second, 10));
    int32_t id = 0;
    EXPECT_FALSE(values.WriteRecordToDatabase(&second, &id, -1)) << "owner -1";

    EXPECT_EQ((std::vector<int32_t>{1, 3}), RowsFor(values, values.m_tagOwner, 10));
    ASSERT_TRUE(Seek(values, 1));
    CCustomValue back;
    ASSERT_TRUE(values.ReadCustomValue(&back));
    EXPECT_EQ(1, back.m_recordId);
    EXPECT_EQ(301, back.m_fieldId);
    // The 300 characters stored are cut to 255, the same limit as for a defect summary.
    EXPECT_EQ(255, back.m_text.GetLength());
    EXPECT_FALSE(values.ReadCustomValue(nullptr));

    CbDbTblCustomDefectEventFields eventValues;
    Use(eventValues);
    // Ids start at 1 again because this table counts its own records, separately from the values
    // of defects. Reading works through the same ReadCustomValue call.
    ASSERT_EQ(1, Store(eventValues, second, 77));
    EXPECT_EQ((std::vector<int32_t>{1}), RowsFor(eventValues, eventValues.m_tagOwner, 77));
    ASSERT_TRUE(Seek(eventValues, 1));
    ASSERT_TRUE(eventValues.ReadCustomValue(&back));
    EXPECT_STREQ("two", back.m_text.GetCString());
}

}  // namespace
