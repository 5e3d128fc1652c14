/*
 * Tests of how defects and their child records are stored in the project database. Most tests
 * build defects in memory, save them through db_, change or delete something, open the database
 * again and compare what a fresh read gives with what was expected. The tests also look at the
 * archive folder on disk, since attachment files must stay exactly as long as some stored
 * attachment names them. Others force trouble: a table edited by hand, a process killed after its
 * answer, a file size limit, a merge with an event that has no row. db_ and folder_ are shared
 * with the fixture's helpers, so a test has to open the database before it uses db_.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "model/attachment.h"
#include "model/custom_value.h"
#include "model/defect.h"
#include "model/event.h"
#include "model/field_definition.h"
#include "model/field_display_name.h"
#include "model/field_item_name.h"
#include "model/history.h"
#include "model/report.h"
#include "model/reported_by.h"
#include "model/scc_file.h"
#include "server/db/project/merge_lists.h"
#include "server/db/project/project_fixture_test_helpers.h"
#include "server/db/project/walk_rows.h"
#include "testing/crash_child.h"
#include "testing/file_size_limit.h"

namespace fs = std::filesystem;
using ax::server::db::testing::ProjectDatabaseTest;

namespace {

using ax::testing::FileSizeLimit;
using ax::testing::RunKilledAfterReport;

// Builders for defects and their children, plus short ways to read the store back. The lists used
// here count from 1, so GetItem(1) and GetEvent(1) are the first entries.
class DefectStoreTest : public ProjectDatabaseTest {
protected:
    // Adds the attachment to the list in memory and also writes a small file under its archived
    // name. The real file matters because later checks with Archived() look at the disk, not at a
    // table. The attachment row itself is stored when the owning defect is saved.
    CFileAttachment* Attach(CFileAttachmentList& list, const char* archive) {
        auto* attachment = new CFileAttachment();
        attachment->m_fileName = "shot.png";
        attachment->m_archivedName = archive;
        list.AppendIfNotNull(attachment);
        Put(std::string("proj/Attach/") + archive, "bytes");
        return attachment;
    }
    // Returns the event after it was appended, so that a caller can go on adding values or
    // attachments to it.
    CDefectEvent* AddEvent(CDefect& defect, int32_t definition, const char* notes) {
        auto* event = new CDefectEvent();
        event->m_definitionId = definition;
        event->m_byUser = 1;
        event->m_notes = notes;
        // Taken before the append, hence the + 1: the first event of an empty list gets 1 and the
        // next gets 2.
        event->m_eventNumber = static_cast<int16_t>(defect.m_events.GetCount() + 1);
        defect.m_events.AppendIfNotNull(event);
        return event;
    }
    // A defect with two events (the first with a custom value and an
    // attachment), a custom value, a found-by record with an attachment, a
    // source-file link and a history entry.
    std::unique_ptr<CDefect> FullDefect(const char* summary, const char* archivePrefix) {
        auto defect = std::make_unique<CDefect>();
        defect->m_summary = summary;
        defect->m_addLocation = 1;
        CDefectEvent* first = AddEvent(*defect, 1, "assigned");
        first->m_customValues.AddValue(new CCustomValue(301, CAXString("v1")));
        // The event's file is the prefix followed by 1 and the found-by record's file is the
        // prefix followed by 2. Prefix "a" gives "a1" and "a2"; prefix "1" gives the purely
        // numeric names "11" and "12".
        Attach(first->m_attachments, (std::string(archivePrefix) + "1").c_str());
        AddEvent(*defect, 11, "a comment");
        defect->m_customValues.AddValue(new CCustomValue(305, CAXString("custom")));
        auto* found = new CReportedByRecord();
        found->m_foundBy = 1;
        found->m_description = "it broke";
        Attach(found->m_attachments, (std::string(archivePrefix) + "2").c_str());
        defect->m_reportedBy.AppendIfNotNull(found);
        auto* file = new SCCFileRecord();
        file->m_fileName = "main.c";
        defect->m_sccFiles.AddFile(file);
        auto* entry = new CDefectHistoryEvent();
        entry->m_text = "created";
        entry->m_userId = 1;
        defect->AddHistoryEvent(entry);
        return defect;
    }
    // Reads into a new list on each call, so nothing from an earlier read can hide a missing row.
    // A failed read is recorded as a test failure, but the list is still returned and is not null.
    std::unique_ptr<CDefectList> ReadAll() {
        auto list = std::make_unique<CDefectList>();
        EXPECT_TRUE(db_->ReadAllDefectsIntoDefectList(list.get(), nullptr));
        return list;
    }
    bool Archived(const char* name) { return fs::exists(folder_ + "Attach/" + name); }
};

// The prefix "1" is chosen so that the archive names are numbers, which the check of the next
// archive file number needs.
TEST_F(DefectStoreTest, DefectWithEveryChildSavesReadsBackAndDeletesWhole) {
    ASSERT_TRUE(Open());
    auto defect = FullDefect("crash on save", "1");
    const int32_t id = db_->SaveDefectRecord(defect.get(), true);
    ASSERT_EQ(id, 1);
    // The save writes the assigned number and the new record ids back into the objects in memory.
    // An id of -1 marks a record that has not been stored, so the event must no longer have it.
    EXPECT_EQ(defect->m_number, 1);
    EXPECT_EQ(db_->GetNextDefectNumber(), 2u);
    EXPECT_NE(defect->m_events.GetEvent(1)->m_recordId, -1);

    ASSERT_TRUE(Open());
    auto list = ReadAll();
    ASSERT_EQ(list->GetCount(), 1);
    auto* read = static_cast<CDefect*>(list->GetItem(1));
    EXPECT_STREQ(read->m_summary.GetCString(), "crash on save");
    EXPECT_EQ(read->m_number, 1);
    ASSERT_EQ(read->m_events.GetCount(), 2);
    CNVEvent* first = read->m_events.GetEvent(1);
    EXPECT_STREQ(first->m_notes.GetCString(), "assigned");
    ASSERT_EQ(first->m_customValues.GetCount(), 1);
    EXPECT_STREQ(first->m_customValues.GetValue(1)->m_text.GetCString(), "v1");
    ASSERT_EQ(first->m_attachments.GetCount(), 1);
    EXPECT_STREQ(first->m_attachments.GetAttachment(1)->m_archivedName.GetCString(), "11");
    ASSERT_EQ(read->m_customValues.GetCount(), 1);
    ASSERT_EQ(read->m_reportedBy.GetCount(), 1);
    EXPECT_STREQ(read->m_reportedBy.GetRecord(1)->m_description.GetCString(), "it broke");
    EXPECT_EQ(read->m_reportedBy.GetRecord(1)->m_attachments.GetCount(), 1);
    ASSERT_EQ(read->m_sccFiles.GetCount(), 1);
    ASSERT_EQ(read->m_history.GetCount(), 1);
    // The highest archived name is "12", so the next number is 13.
    EXPECT_EQ(db_->GetNextArchiveFileNumber(), 13);

    // Deleting by id has to remove the archive files of the event and of the found-by record too.
    // With both names gone, the next archive number falls back from 13 to 1 after the reopen.
    ASSERT_TRUE(db_->DeleteDefectRecord(id));
    EXPECT_FALSE(Archived("11"));
    EXPECT_FALSE(Archived("12"));
    ASSERT_TRUE(Open());
    EXPECT_EQ(ReadAll()->GetCount(), 0);
    EXPECT_EQ(db_->GetNextArchiveFileNumber(), 1);
}

// What a defect's child lists hold, in order, as one text per list.
std::string ChildrenOf(const CDefect& d) {
    // Each event and found-by record is written as its text followed by brackets, with a comma
    // after every item inside and @ before archive names. An event "assigned" with value v1 and
    // file a1 becomes "assigned[v1,@a1,]". A defect without children gives "events: values: found:
    // files:0 history:0".
    std::string out = "events:";
    for (int32_t i = 1; i <= d.m_events.GetCount(); ++i) {
        CNVEvent* e = d.m_events.GetEvent(i);
        out += std::string(" ") + e->m_notes.GetCString() + "[";
        for (int32_t v = 1; v <= e->m_customValues.GetCount(); ++v)
            out += std::string(e->m_customValues.GetValue(v)->m_text.GetCString()) + ",";
        for (int32_t a = 1; a <= e->m_attachments.GetCount(); ++a)
            out += std::string("@") + e->m_attachments.GetAttachment(a)->m_archivedName.GetCString() + ",";
        out += "]";
    }
    out += " values:";
    for (int32_t v = 1; v <= d.m_customValues.GetCount(); ++v)
        out += std::string(" ") + d.m_customValues.GetValue(v)->m_text.GetCString();
    out += " found:";
    for (int32_t r = 1; r <= d.m_reportedBy.GetCount(); ++r) {
        CReportedByRecord* record = d.m_reportedBy.GetRecord(r);
        out += std::string(" ") + record->m_description.GetCString() + "[";
        for (int32_t a = 1; a <= record->GetAttachmentCount(); ++a)
            out += std::string("@") + record->GetAttachmentAt(a)->m_archivedName.GetCString() + ",";
        out += "]";
    }
    // Source files and history entries are compared by count alone, so their texts and order are
    // not covered by this string.
    out += " files:" + std::to_string(d.m_sccFiles.GetCount());
    out += " history:" + std::to_string(d.m_history.GetCount());
    return out;
}

// The rows of several defects interleave in the child tables (a later save of
// the first defect adds rows after the others'), a deleted defect leaves rows
// marked deleted, and a defect has no children: each defect read with all the
// others gets exactly its own children, in the order they were saved.
TEST_F(DefectStoreTest, EveryDefectReadWithTheOthersGetsItsOwnChildrenInOrder) {
    ASSERT_TRUE(Open());
    auto first = FullDefect("first", "a");
    auto second = FullDefect("second", "b");
    auto third = FullDefect("third", "c");
    ASSERT_EQ(db_->SaveDefectRecord(first.get(), true), 1);
    ASSERT_EQ(db_->SaveDefectRecord(second.get(), true), 2);
    ASSERT_EQ(db_->SaveDefectRecord(third.get(), true), 3);
    // These additions to the first defect are saved after the rows of the second and third, so its
    // children are no longer next to each other in the tables. A reader that relied on
    // neighbouring rows would lose "later", "more" and "again".
    AddEvent(*first, 12, "later")->m_customValues.AddValue(new CCustomValue(302, CAXString("v2")));
    first->m_customValues.AddValue(new CCustomValue(306, CAXString("more")));
    auto* again = new CReportedByRecord();
    again->m_foundBy = 1;
    again->m_description = "again";
    Attach(again->m_attachments, "a3");
    first->m_reportedBy.AppendIfNotNull(again);
    // Saving a stored defect again updates its row: the same id 1 comes back instead of a new one.
    ASSERT_EQ(db_->SaveDefectRecord(first.get(), true), 1);
    ASSERT_TRUE(db_->DeleteDefectRecord(2));
    CDefect bare;
    bare.m_summary = "bare";
    // The id of the deleted defect 2 is not given out again, so the bare defect becomes 4.
    ASSERT_EQ(db_->SaveDefectRecord(&bare, true), 4);

    ASSERT_TRUE(Open());
    auto list = ReadAll();
    ASSERT_EQ(list->GetCount(), 3);
    // Takes a position in the list, not a record id. With defect 2 deleted, positions 1, 2 and 3
    // hold the ids 1, 3 and 4.
    auto defect = [&](int32_t i) { return static_cast<CDefect*>(list->GetItem(i)); };
    EXPECT_EQ(defect(1)->m_recordId, 1);
    EXPECT_EQ(ChildrenOf(*defect(1)),
              "events: assigned[v1,@a1,] a comment[] later[v2,] values: custom more found: it broke[@a2,] "
              "again[@a3,] files:1 history:1");
    EXPECT_EQ(defect(2)->m_recordId, 3);
    EXPECT_EQ(ChildrenOf(*defect(2)),
              "events: assigned[v1,@c1,] a comment[] values: custom found: it broke[@c2,] files:1 history:1");
    EXPECT_EQ(defect(3)->m_recordId, 4);
    EXPECT_EQ(ChildrenOf(*defect(3)), "events: values: found: files:0 history:0");
}

// A damaged defect table with one id on two live rows: both defects are read,
// each with the children of that id, as a read by the owner's id gives them;
// the children of the id no row holds any more belong to nobody.
TEST_F(DefectStoreTest, AnIdOnTwoDefectRowsGivesBothTheChildrenOfThatId) {
    ASSERT_TRUE(Open());
    auto first = FullDefect("first", "a");
    auto second = FullDefect("second", "b");
    ASSERT_EQ(db_->SaveDefectRecord(first.get(), true), 1);
    ASSERT_EQ(db_->SaveDefectRecord(second.get(), true), 2);
    // Closed before the files are changed by hand, so that the edit is not made under an open
    // table.
    Close();
    // The second row's id becomes 1; the index file is damaged, so that it is
    // built again from the rows.
    std::string data = Slurp(folder_ + "DEFECTS.AXT");
    ASSERT_GT(data.size(), 32u);
    // Both lengths are stored low byte first: bytes 0x41 and 0x01 give 65 + 256 = 321. The cast to
    // uint8_t comes first because a plain char may be signed, and a byte above 127 would then turn
    // into a huge size_t.
    const size_t headerLength = size_t(uint8_t(data[8])) | size_t(uint8_t(data[9])) << 8;
    const size_t rowLength = size_t(uint8_t(data[10])) | size_t(uint8_t(data[11])) << 8;
    // Two whole rows must be present, otherwise the replacement below would fall outside the
    // second row.
    ASSERT_GE(data.size(), headerLength + 2 * rowLength);
    // Skips the header, the first row and the one byte ahead of the id in the second row. The new
    // text is ten characters wide like the part it replaces, so no later byte moves.
    data.replace(headerLength + rowLength + 1, 10, "         1");
    Put("proj/DEFECTS.AXT", data);
    Put("proj/DEFECTS.AXI", "not an index");

    ASSERT_TRUE(Open());
    auto list = ReadAll();
    ASSERT_EQ(list->GetCount(), 2);
    const std::string children =
        "events: assigned[v1,@a1,] a comment[] values: custom found: it broke[@a2,] files:1 history:1";
    for (int32_t i = 1; i <= 2; ++i) {
        auto* d = static_cast<CDefect*>(list->GetItem(i));
        EXPECT_EQ(d->m_recordId, 1);
        EXPECT_EQ(ChildrenOf(*d), children);
    }
}

// The server is killed right after it acknowledged a defect's delete and a
// logout date: after the restart and its repair both are found, with or
// without the flush after every write. The defect went whole, with every row
// that hangs on it, and its archive files went only with it.
TEST_F(DefectStoreTest, AcknowledgedDeleteAndLogoutDateSurviveAKill) {
    for (bool flushAfterWrite : {true, false}) {
        SCOPED_TRACE(flushAfterWrite ? "flushing after every write" : "without the flush after every write");
        // Gives the two passes different archive names, such as "fd1" and "nd1", so that a file
        // from the first pass cannot satisfy a check in the second.
        const std::string prefix = flushAfterWrite ? "f" : "n";
        ASSERT_TRUE(Open());
        auto doomed = FullDefect("doomed", (prefix + "d").c_str());
        const int32_t doomedId = db_->SaveDefectRecord(doomed.get(), true);
        ASSERT_NE(doomedId, -1);
        auto kept = FullDefect("kept", (prefix + "k").c_str());
        ASSERT_NE(db_->SaveDefectRecord(kept.get(), true), -1);
        Close();

        // The seconds differ between the passes. Otherwise the second pass could succeed with the
        // date that the first one had already stored.
        const CNVDateTime logout(2024, 5, 6, 7, 8, flushAfterWrite ? 9 : 10);
        // The letter tells how far the work got: o when the open failed, n when the delete or the
        // logout date failed, y when both succeeded. The survival checks below mean something only
        // after y, since only then was the work acknowledged.
        char answer = RunKilledAfterReport([&] {
            if (!Open(flushAfterWrite)) return 'o';
            return db_->DeleteDefectRecord(doomedId) && db_->SetUserLastLogoutDate(1, logout) ? 'y' : 'n';
        });
        ASSERT_EQ(answer, 'y');

        bool repaired = false;
        ASSERT_TRUE(OpenRepairing(&repaired));
        EXPECT_TRUE(repaired) << "the killed server had the tables open for writing";
        auto list = ReadAll();
        ASSERT_EQ(list->GetCount(), 1);
        auto* read = static_cast<CDefect*>(list->GetItem(1));
        EXPECT_STREQ(read->m_summary.GetCString(), "kept");
        EXPECT_EQ(read->m_events.GetCount(), 2);
        EXPECT_EQ(read->m_history.GetCount(), 1);
        EXPECT_FALSE(Archived((prefix + "d1").c_str()));
        EXPECT_FALSE(Archived((prefix + "d2").c_str()));
        EXPECT_TRUE(Archived((prefix + "k1").c_str()));
        CUserList users;
        ASSERT_TRUE(db_->ReadAllUsersIntoUserList(&users, nullptr));
        ASSERT_GE(users.GetCount(), 1);
        EXPECT_EQ(users.GetUser(1)->m_recordId, 1);
        EXPECT_EQ(users.GetUser(1)->dateLogout.Compare(logout, true), 0) << "the acknowledged logout date";
        // Nothing of the deleted defect stays behind, in any table that hangs on it.
        WithTable<CCbDbTblDefectEvent>([&](CCbDbTblDefectEvent& events) {
            int live = 0;
            ForEachLiveRow(events, nullptr, [&] { return ++live > 0; });
            // These two are the events of the kept defect. Four would mean that the deleted
            // defect's events had stayed.
            EXPECT_EQ(live, 2);
        });
        WithTable<CCbDbTblDefectLog>([&](CCbDbTblDefectLog& history) {
            int live = 0;
            ForEachLiveRow(history, nullptr, [&] { return ++live > 0; });
            EXPECT_EQ(live, 1);
        });
        // Empties the store for the next pass, which again expects to find exactly one defect. The
        // list from ReadAll still owns the object behind read, so its id can be used after the
        // reopen.
        ASSERT_TRUE(Open());
        ASSERT_TRUE(db_->DeleteDefectRecord(read->m_recordId));
        Close();
    }
}

TEST_F(DefectStoreTest, NewDefectsAreNumberedByTheirSourceAndNeverPastTheTop) {
    ASSERT_TRUE(Open());
    struct Case {
        int16_t source;
        int32_t carried;
        bool assign;
        int32_t number;  // -1: refused, nothing stored
        uint32_t next;
    };
    // The cases run in order on one database, and each expected next number builds on the rows
    // before it. The carried 500 moves the counter to 501, the third case uses 501 and leaves 502,
    // and the refused fourth case must leave 502 unchanged.
    const Case cases[] = {
        {7, 500, false, 500, 501},        // imported from XML: keeps its number
        {1, 77, false, 0, 501},           // any other source without a number: none yet
        {1, 0, true, 501, 502},           // numbered from the counter
        {8, 2147483647, false, -1, 502},  // no next number could follow it
        {8, 2147483646, false, 2147483646, 2147483647u},
        {1, 0, true, -1, 2147483647u},  // the counter is used up: refused, never 0
    };
    for (const Case& c : cases) {
        CDefect defect;
        defect.m_addLocation = c.source;
        defect.m_number = c.carried;
        const int32_t id = db_->SaveDefectRecord(&defect, c.assign);
        // After a refusal only the returned -1 and the untouched counter are checked, not the
        // number left in the object.
        if (c.number == -1)
            EXPECT_EQ(id, -1) << c.source << " " << c.carried;
        else
            EXPECT_EQ(defect.m_number, c.number) << c.source << " " << c.carried;
        EXPECT_EQ(db_->GetNextDefectNumber(), c.next) << c.source << " " << c.carried;
    }
    Close();
    ASSERT_TRUE(Open());
    EXPECT_EQ(db_->GetNextDefectNumber(), 2147483647u) << "the next number does not wrap at a restart";
}

TEST_F(DefectStoreTest, DeletedEventTakesItsRowsAndUnsharedArchiveFiles) {
    ASSERT_TRUE(Open());
    auto defect = FullDefect("d", "a");
    ASSERT_NE(db_->SaveDefectRecord(defect.get(), true), -1);
    // The second event shares the first event's archive file, the found-by record keeps its own.
    CDefectEvent* second = static_cast<CDefectEvent*>(defect->m_events.GetEvent(2));
    // Only the archived name is set, and no new file is written, because "a1" already exists from
    // the first event. From here on two attachments name one file.
    auto* shared = new CFileAttachment();
    shared->m_archivedName = "a1";
    second->m_attachments.AppendIfNotNull(shared);
    // Without this mark the save would treat the event as unchanged and would not store the added
    // attachment.
    second->SetChanged(true);
    ASSERT_NE(db_->SaveDefectRecord(defect.get(), false), -1);
    auto* history = new CDefectHistoryEvent();
    history->m_text = "changed";
    defect->AddHistoryEvent(history);

    // This only marks the event; the save removes its rows and takes it out of the list in memory.
    // The second event then moves to position 1, while the pointer second stays usable because its
    // own object was not deleted.
    defect->m_events.GetEvent(1)->SetDeleted(true);
    ASSERT_NE(db_->SaveDefectRecord(defect.get(), false), -1);
    EXPECT_EQ(defect->m_events.GetCount(), 1);
    EXPECT_TRUE(Archived("a1"));  // still named by the second event's attachment

    second->m_attachments.GetAttachment(1)->SetDeleted(true);
    second->SetChanged(true);  // an unchanged event keeps its attachments as they are
    ASSERT_NE(db_->SaveDefectRecord(defect.get(), false), -1);
    EXPECT_FALSE(Archived("a1"));
    // The found-by record still names "a2", so it must outlive the removal of "a1".
    EXPECT_TRUE(Archived("a2"));

    ASSERT_TRUE(Open());
    auto list = ReadAll();
    auto* read = static_cast<CDefect*>(list->GetItem(1));
    ASSERT_EQ(read->m_events.GetCount(), 1);
    EXPECT_STREQ(read->m_events.GetEvent(1)->m_notes.GetCString(), "a comment");
    EXPECT_EQ(read->m_events.GetEvent(1)->m_attachments.GetCount(), 0);
    // One entry is "created" from the first save and the other is "changed", although the defect
    // was saved four times.
    EXPECT_EQ(read->m_history.GetCount(), 2);  // the stored entry was not written twice
}

TEST_F(DefectStoreTest, FailingWriteRollsTheSaveBackAndKeepsTheArchiveFile) {
    ASSERT_TRUE(Open());
    auto defect = FullDefect("before", "f");
    ASSERT_NE(db_->SaveDefectRecord(defect.get(), true), -1);
    defect->m_summary = "after";
    defect->m_events.GetEvent(1)->SetDeleted(true);  // its attachment's file "f1" becomes unreferenced
    // The limit is measured from the largest existing file, so that the files already there still
    // fit and the failure comes from the new row. With a largest file of 40000 bytes, the text has
    // 2137152 bytes and the limit is 1088576.
    uintmax_t largest = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder_))
        if (entry.is_regular_file()) largest = std::max<uintmax_t>(largest, entry.file_size());
    auto* big = new CDefectHistoryEvent();
    big->m_text = std::string(largest + (2 << 20), 'x').c_str();
    defect->AddHistoryEvent(big);
    {
        // The disk is full a little past what the folder holds: the large history row cannot be written.
        FileSizeLimit full(largest + (1 << 20));
        EXPECT_EQ(db_->SaveDefectRecord(defect.get(), false), -1);
    }
    // The failed commit says why (a caller such as the conversion shows it).
    EXPECT_TRUE(Logged("Unable to commit the changes to the database because cannot write the transaction log"));
    // The file may go only once the commit has succeeded. If it went earlier, the rollback would
    // bring back an attachment row whose file no longer exists.
    EXPECT_TRUE(Archived("f1"));
    ASSERT_TRUE(Open());
    auto list = ReadAll();
    ASSERT_EQ(list->GetCount(), 1);
    auto* read = static_cast<CDefect*>(list->GetItem(1));
    EXPECT_STREQ(read->m_summary.GetCString(), "before");
    EXPECT_EQ(read->m_events.GetCount(), 2);
    EXPECT_EQ(read->m_events.GetEvent(1)->m_attachments.GetCount(), 1);
    EXPECT_EQ(read->m_history.GetCount(), 1);
}

TEST_F(DefectStoreTest, HistoryTrimKeepsEntriesAfterTheDate) {
    ASSERT_TRUE(Open());
    CDefect defect;
    for (int day = 1; day <= 3; ++day) {
        auto* entry = new CDefectHistoryEvent();
        entry->m_date = CNVDateTime(2024, 1, static_cast<int16_t>(day), 12, 0, 0);
        entry->m_text = "entry";
        defect.AddHistoryEvent(entry);
    }
    const int32_t id = db_->SaveDefectRecord(&defect, true);
    // The cut is exactly the time of the second entry. That entry goes as well, so an entry has to
    // be later than the date to stay, and only 3 January is left.
    CNVDateTime cut(2024, 1, 2, 12, 0, 0);
    ASSERT_TRUE(db_->DeleteDefectHistoryRecordByDefectID(id, &cut));
    auto list = ReadAll();
    auto* read = static_cast<CDefect*>(list->GetItem(1));
    ASSERT_EQ(read->m_history.GetCount(), 1);
    EXPECT_EQ(read->m_history.GetEntry(1)->m_date.Compare(CNVDateTime(2024, 1, 3, 12, 0, 0), true), 0);
    // An id of -1 belongs to no stored defect and is refused.
    EXPECT_FALSE(db_->DeleteDefectHistoryRecordByDefectID(-1, nullptr));
}

TEST_F(DefectStoreTest, MergeMovesChildrenToTheLowestRankingDefect) {
    ASSERT_TRUE(Open());
    auto a = FullDefect("a", "x");
    auto b = FullDefect("b", "y");
    auto c = FullDefect("c", "z");
    ASSERT_NE(db_->SaveDefectRecord(a.get(), false), -1);  // unnumbered
    ASSERT_NE(db_->SaveDefectRecord(b.get(), true), -1);   // number 1
    ASSERT_NE(db_->SaveDefectRecord(c.get(), true), -1);   // number 2

    CMergeList list;
    // The capacity counts the defects to be merged away and leaves out the target. Two therefore
    // makes room for three defects, and the fourth AddDefect fails.
    ASSERT_TRUE(list.Allocate(2));
    ASSERT_TRUE(list.AddDefect(a.get(), 0));
    ASSERT_TRUE(list.AddDefect(c.get(), 0));
    ASSERT_TRUE(list.AddDefect(b.get(), 0));
    EXPECT_FALSE(list.AddDefect(a.get(), 0));  // full: nothing changes
    // The target is the defect with the lowest assigned number, here b with 1 ahead of c with 2.
    // The unnumbered a does not win, although its number is 0, and b was added last, so the order
    // of adding does not decide.
    ASSERT_EQ(list.GetTarget().defect, b.get());
    ASSERT_EQ(list.GetCount(), 2);

    // The cache has moved the children in memory; the target now holds them all.
    CDefect* target = b.get();
    for (CDefect* other : {a.get(), c.get()}) {
        // Always takes item 1 until the list is empty, which keeps the order. The event is
        // appended to the target before it leaves its old list.
        while (other->m_events.GetCount() > 0) {
            target->m_events.AppendIfNotNull(other->m_events.GetEvent(1));
            other->m_events.RemoveItems(1, 1);
        }
        while (other->m_reportedBy.GetCount() > 0) {
            target->m_reportedBy.AppendIfNotNull(other->m_reportedBy.GetRecord(1));
            other->m_reportedBy.RemoveItems(1, 1);
        }
    }
    auto* note = new CDefectHistoryEvent();
    note->m_text = "merged";
    target->AddHistoryEvent(note);
    ASSERT_TRUE(db_->MergeDefectRecords(target, &list));

    ASSERT_TRUE(Open());
    auto read = ReadAll();
    ASSERT_EQ(read->GetCount(), 1);
    auto* merged = static_cast<CDefect*>(read->GetItem(1));
    EXPECT_EQ(merged->m_number, 1);
    // Two events from each of the three defects. The custom values were not moved, so the target
    // keeps its single one, and its history holds "created" and "merged".
    EXPECT_EQ(merged->m_events.GetCount(), 6);
    EXPECT_EQ(merged->m_reportedBy.GetCount(), 3);
    EXPECT_EQ(merged->m_customValues.GetCount(), 1);
    EXPECT_EQ(merged->m_history.GetCount(), 2);
    // The first event of each pair has the attachment, and the pairs follow one another, so it is
    // found at positions 1, 3 and 5.
    EXPECT_EQ(merged->m_events.GetEvent(1)->m_attachments.GetCount() +
                  merged->m_events.GetEvent(3)->m_attachments.GetCount() +
                  merged->m_events.GetEvent(5)->m_attachments.GetCount(),
              3);
}

TEST_F(DefectStoreTest, MergeWithAMissingEventRowLeavesEverythingAsItWas) {
    ASSERT_TRUE(Open());
    auto a = FullDefect("a", "x");
    auto b = FullDefect("b", "y");
    ASSERT_NE(db_->SaveDefectRecord(a.get(), true), -1);
    ASSERT_NE(db_->SaveDefectRecord(b.get(), true), -1);
    CMergeList list;
    ASSERT_TRUE(list.Allocate(1));
    ASSERT_TRUE(list.AddDefect(a.get(), 0));
    ASSERT_TRUE(list.AddDefect(b.get(), 0));
    auto* ghost = new CDefectEvent();
    // An id other than -1 claims that the event is already stored, but no row has 999. The merge
    // must notice this and undo everything, so both defects and the two events of b are still
    // there afterwards.
    ghost->m_recordId = 999;
    a->m_events.AppendIfNotNull(ghost);
    EXPECT_FALSE(db_->MergeDefectRecords(a.get(), &list));
    EXPECT_TRUE(
        Logged("Unable to merge defect records because an inability to find one of the defect event records "
               "in the database"));
    ASSERT_TRUE(Open());
    auto read = ReadAll();
    ASSERT_EQ(read->GetCount(), 2);
    EXPECT_EQ(static_cast<CDefect*>(read->GetItem(2))->m_events.GetCount(), 2);
}

TEST_F(DefectStoreTest, RenumberingWritesTheLabelledHistoryTexts) {
    ASSERT_TRUE(Open());
    auto a = FullDefect("a", "x");
    auto b = FullDefect("b", "y");
    ASSERT_NE(db_->SaveDefectRecord(a.get(), true), -1);
    // Saved without a number, so that one list holds both a defect that has a number and one that
    // has none.
    ASSERT_NE(db_->SaveDefectRecord(b.get(), false), -1);
    CFieldDisplayNameList names;
    ASSERT_TRUE(db_->ReadAllFieldDisplayNamesIntoList(&names));
    CFieldDisplayNameLookupList labels;
    BuildTermList(&names, labels);

    CRenumberList list;
    ASSERT_TRUE(list.Allocate(3));
    EXPECT_FALSE(list.SetCount(4));
    // Entries are reached from 0 here, unlike the lists that count from 1. Each one gives the
    // record id, the present number, the new number and the defect object. The count may not
    // exceed the allocated 3.
    ASSERT_TRUE(list.SetCount(2));
    *list.GetEntry(0) = {a->m_recordId, 1, 7, a.get()};
    *list.GetEntry(1) = {b->m_recordId, 0, 9, b.get()};
    ASSERT_TRUE(db_->RenumberDefectRecord(&list, 1, &labels, true, true));
    // The highest new number is 9, so the counter has to move to at least 10 or a later defect
    // could get a number already in use.
    EXPECT_GE(db_->GetNextDefectNumber(), 10u);

    ASSERT_TRUE(Open());
    auto read = ReadAll();
    auto* first = static_cast<CDefect*>(read->FindById(a->m_recordId));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_number, 7);
    // Searches all entries, so the test does not depend on where the new text stands among the
    // older ones.
    bool found = false;
    for (int32_t i = 1; i <= first->m_history.GetCount(); ++i)
        found = found || std::string(first->m_history.GetEntry(i)->m_text.GetCString()) ==
                             "Defect was renumbered from #1 to #7";
    EXPECT_TRUE(found);

    CRenumberList assign;
    ASSERT_TRUE(assign.Allocate(1));
    *assign.GetEntry(0) = {b->m_recordId, 9, 12, nullptr};
    // With the last argument false and no defect object in the entry, the history gets the
    // "assigned" wording, even though the entry carries the old number 9.
    ASSERT_TRUE(db_->RenumberDefectRecord(&assign, 1, &labels, true, false));
    ASSERT_TRUE(Open());
    // Replacing the list frees the one before it, so first must not be used from here on.
    read = ReadAll();
    auto* second = static_cast<CDefect*>(read->FindById(b->m_recordId));
    found = false;
    for (int32_t i = 1; i <= second->m_history.GetCount(); ++i)
        found = found || std::string(second->m_history.GetEntry(i)->m_text.GetCString()) ==
                             "Defect was assigned a defect number of #12";
    EXPECT_TRUE(found);
}

TEST_F(DefectStoreTest, CustomFieldsAreNumberedAndDeletedItemsLeaveNoValue) {
    ASSERT_TRUE(Open());
    const int32_t kind = AXFourCC("dfct");
    CAXFieldDefinitionList first;
    auto* colour = new CAXFieldDefinition();
    colour->m_EntityType = kind;
    colour->m_FieldID = 310;
    colour->m_FieldType = kFieldTypePopup;
    colour->m_ShortName = "Colour";
    colour->AddValue(new CFieldItemName(-1, "red", 1));
    colour->AddValue(new CFieldItemName(-1, "blue", 2));
    first.AddItem(colour);
    ASSERT_TRUE(db_->SaveCustomFieldDefsList(kind, &first, -1, 1 | 16, nullptr));

    CAXFieldDefinitionList stored;
    ASSERT_TRUE(db_->ReadFieldDefinitionList(&stored));
    CAXFieldDefinition* read = stored.Find(kind, 0, 310);
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->m_valueList, nullptr);
    ASSERT_EQ(read->m_valueList->GetCount(), 2);
    // Kept now because the defect below stores this id as its value and the item itself is deleted
    // later.
    const int32_t red = read->m_valueList->GetName(1)->m_recordId;
    EXPECT_EQ(read->m_AllowDeflt, 1);
    EXPECT_EQ(read->m_DefaultVal, 0);

    CDefect defect;
    // A popup value refers to its field by the definition's record id, not by the field number
    // 310, and holds the chosen item's record id as text.
    defect.m_customValues.AddValue(
        new CCustomValue(read->m_recordId, CAXString(std::to_string(red).c_str())));
    ASSERT_NE(db_->SaveDefectRecord(&defect, true), -1);

    auto* size = new CAXFieldDefinition();
    size->m_EntityType = kind;
    // This number is not kept: the field is stored as 311, one above the highest existing 310, and
    // is looked up under that number below.
    size->m_FieldID = 305;
    size->m_FieldType = kFieldTypeEditBox;
    size->m_ShortName = "Size";
    stored.AddItem(size);
    // Marked only; the save that follows removes the item and also has to deal with the defect
    // that still uses it.
    read->m_valueList->GetName(1)->SetDeleted(true);
    ASSERT_TRUE(db_->SaveCustomFieldDefsList(kind, &stored, -1, 1, nullptr));

    CAXFieldDefinitionList after;
    ASSERT_TRUE(db_->ReadFieldDefinitionList(&after));
    CAXFieldDefinition* numbered = after.Find(kind, 0, 311);
    ASSERT_NE(numbered, nullptr);
    EXPECT_STREQ(numbered->m_ShortName.GetCString(), "Size");
    EXPECT_EQ(numbered->m_AllowDeflt, 0);
    EXPECT_EQ(numbered->m_DefaultVal, kNoDefaultChosen);
    EXPECT_EQ(after.Find(kind, 0, 310)->m_valueList->GetCount(), 1);
    auto list = ReadAll();
    ASSERT_EQ(list->GetCount(), 1);
    // The value row stays with the defect, but its text changes from the id of the deleted item to
    // "0", so it no longer points to an item that is gone.
    EXPECT_STREQ(static_cast<CDefect*>(list->GetItem(1))->m_customValues.GetValue(1)->m_text.GetCString(),
                 "0");
}

}  // namespace
