/*
 * Tests the generic table base on real files, through a small table class with a name, a flag, a
 * memo and a date-time column. The fixture creates or opens that table before a test and closes it
 * afterwards. Rows mostly go in through WriteRecordToDatabase, which calls back into the table
 * class to fill the columns, and come back by a seek on the record id followed by reads of the
 * bound columns, which show whatever row is current. Closing and reopening in mid-test makes the
 * result depend on the files and not on counters in memory. The id list and sorter tests at the
 * end need no table.
 */
#include "server/db/cb_db_tbl_generic.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string.h"
#include "model/record_base.h"
#include "server/db/db_fixture_test_helpers.h"

using ax::server::db::testing::DbFolderTest;

namespace {

// A record with a name, stored in the test table.
class NamedRecord : public CItemWithDBRecordId {
public:
    // An id of -1 marks the record as new to WriteRecordToDatabase; with another id it asks for a
    // rewrite of the row holding that id. The id is set in the body because m_recordId belongs to
    // the base class.
    explicit NamedRecord(const char* name = "", int32_t id = -1) : m_name(name) { m_recordId = id; }
    std::string m_name;
};

// The entry with a null name ends the list. Name is 255 wide, which ColumnValues relies on when it
// cuts and pads texts.
const FIELD4INFO kFields[] = {
    {"idRecord", 'N', 10, 0, 0}, {"Name", 'C', 255, 0, 0}, {"Flag", 'C', 1, 0, 0},
    {"Notes", 'M', 10, 0, 0},    {"When", 'T', 8, 0, 0},   {nullptr, 0, 0, 0, 0},
};
// The unique key on idRecord makes the engine refuse a second row with a stored id, as the
// repeated insert of id 10 below expects.
const TAG4INFO kTags[] = {
    {"tRecordId", "idRecord", nullptr, kTagUnique, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

// The least a table class must supply to be stored. Its m_name is the Name column and hides the
// private m_name of the base, which is a text and not a column.
class NamesTable : public CCbDbTblGeneric {
public:
    explicit NamesTable(const char* name = "NAMES") : m_tableName(name) {}
    bool InitTableDefinition(CCbDbConnection* connection) override {
        return SetTableDefinition(connection, m_tableName, kFields, kTags);
    }
    bool HasMemoFile() override { return true; }
    bool InitFieldsAndTags() override {
        // The chain stops at the first column that fails to bind. The record id column and its tag
        // are members of the base and are not bound here, though the tests use m_tagRecordId.
        return BindField(m_name, "Name") && BindField(m_flag, "Flag") &&
               BindMemoFieldByName(m_notes, "Notes") && BindField(m_when, "When");
    }
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t extra) override {
        // A record of another class gives null here and is refused before any column is touched.
        // Only the name is written; flag, notes and date-time are left as the row has them.
        auto* named = dynamic_cast<NamedRecord*>(record);
        if (named == nullptr) return false;
        return m_name.SetString(named->m_name.c_str());
    }
    // The name stored under an id, "" when there is no live row.
    std::string NameOf(int32_t id) {
        bool found = false;
        // Both checks are needed: the seek also returns true when no live row has the id, and says
        // so only through found. The seek moves the table's cursor, so the row found stays current
        // for the caller.
        if (!SeekRecordId(m_tagRecordId, id, found) || !found) return "";
        CAXString text;
        // The returned pointer belongs to the local text; it is copied into the std::string result
        // before that text goes away.
        return m_name.GetString(text);
    }
    int32_t Store(const char* name) {
        NamedRecord record(name);
        int32_t id = -1;
        // A failed write sets id to -1, so the caller's comparison fails too. The error text may
        // be null, which must not be streamed as a string.
        EXPECT_TRUE(WriteRecordToDatabase(&record, &id, 0)) << (GetErrorText() ? GetErrorText() : "");
        return id;
    }
    using CCbDbTblGeneric::SetMaxRecordId;

    // Only the pointer is kept, so the name must outlive the table; the tests pass literals.
    const char* m_tableName;
    CAXField4 m_name;
    CAXField4 m_flag;
    CAXField4Memo m_notes;
    CAXField4 m_when;
};

class CbDbTblGenericTest : public DbFolderTest {
protected:
    void SetUp() override {
        DbFolderTest::SetUp();
        Connect();
        CreateOrOpen(table);
    }
    void TearDown() override {
        // The table member outlives TearDown, so it is closed here by hand: a table must be closed
        // before the connection it is bound to.
        table.CloseTable();
        DbFolderTest::TearDown();
    }
    // After this the next id has to be worked out from the rows in the files. A maximum set with
    // SetMaxRecordId must survive it, since the wrap tests set theirs first.
    void Reopen() {
        table.CloseTable();
        ASSERT_TRUE(table.OpenTable(kDbAccessKeep)) << table.GetErrorText();
    }
    NamesTable table;
};

TEST_F(CbDbTblGenericTest, NewRecordsTakeIdsFromOne) {
    EXPECT_EQ(1, table.Store("first"));
    EXPECT_EQ(2, table.Store("second"));
    Reopen();
    EXPECT_EQ("first", table.NameOf(1));
    EXPECT_EQ(3, table.Store("third"));
    EXPECT_EQ(3, table.CountRecords());
}

TEST_F(CbDbTblGenericTest, DeletedIdsAreNotReusedBeforeTheCounterWraps) {
    for (int i = 1; i <= 7; ++i) table.Store("row");
    ASSERT_TRUE(table.DeleteRecordFromDatabase(3));
    ASSERT_TRUE(table.DeleteRecordFromDatabase(5));
    Reopen();
    // Ids 3 and 5 are gaps, but the highest stored id is 7, so the next is 8. Seven rows less two
    // deleted plus one new leave 6.
    EXPECT_EQ(8, table.Store("eighth"));
    EXPECT_EQ(6, table.CountRecords());
    EXPECT_EQ("", table.NameOf(3));
}

TEST_F(CbDbTblGenericTest, WrappedCounterReusesDeletedAndFreeIds) {
    // Lowering the maximum from 2147483647 makes the counter wrap after five rows.
    table.SetMaxRecordId(5);
    for (int i = 1; i <= 5; ++i) table.Store(("row" + std::to_string(i)).c_str());
    ASSERT_TRUE(table.DeleteRecordFromDatabase(3));
    Reopen();  // highest id 5 is the maximum: the counter starts wrapped
    int32_t id = -1;
    bool recalled = false;
    // Id 3 is the only one without a live row. Its deleted row is recalled and nothing is written
    // to it, so it still holds "row3".
    ASSERT_TRUE(table.GetNextAvailableRecordId(id, &recalled));
    EXPECT_EQ(3, id);
    EXPECT_TRUE(recalled);
    EXPECT_EQ("row3", table.NameOf(3)) << "the recalled row is live again";

    // Every id live: the allocation fails.
    EXPECT_FALSE(table.GetNextAvailableRecordId(id, &recalled));
    EXPECT_STREQ("the maximum number of records have been reached for this database table.",
                 table.GetErrorText());
    // The id held 3 from the call before, so this shows that a failed allocation resets it.
    EXPECT_EQ(-1, id);
}

TEST_F(CbDbTblGenericTest, WrappedWriteFillsTheRecalledRow) {
    table.SetMaxRecordId(3);
    for (int i = 1; i <= 3; ++i) table.Store("old");
    ASSERT_TRUE(table.DeleteRecordFromDatabase(2));
    Reopen();
    EXPECT_EQ(2, table.Store("new"));
    EXPECT_EQ("new", table.NameOf(2));
    EXPECT_EQ(3, table.CountRecords());
    // d4recCount includes deleted rows, unlike CountRecords. An appended row would have made it 4,
    // with the deleted one still in the file.
    EXPECT_EQ(3, d4recCount(table.GetDataHandle())) << "no row appended";
}

TEST_F(CbDbTblGenericTest, RewritesExistingRecordsAndRefusesUnknownOnes) {
    table.Store("before");
    NamedRecord changed("after", 1);
    int32_t id = 0;
    ASSERT_TRUE(table.WriteRecordToDatabase(&changed, &id, 0));
    EXPECT_EQ(1, id);
    EXPECT_EQ("after", table.NameOf(1));

    // The table does not hold id 42 and SetInsertsMissingIds is off by default, so the write fails
    // instead of inserting. The id then goes from 1 to -1.
    NamedRecord unknown("x", 42);
    EXPECT_FALSE(table.WriteRecordToDatabase(&unknown, &id, 0));
    EXPECT_EQ(-1, id);
    EXPECT_STREQ("Unable to find the record in the database", table.GetErrorText());
    EXPECT_FALSE(table.WriteRecordToDatabase(nullptr, &id, 0));
    EXPECT_STREQ("No object information was specified.", table.GetErrorText());
    CItemWithDBRecordId other;  // a record of another class
    EXPECT_FALSE(table.WriteRecordToDatabase(&other, &id, 0));
}

TEST_F(CbDbTblGenericTest, InsertChecksTheIdAndAdvancesTheCounter) {
    NamedRecord record("given");
    // The last id is 2147483648 when taken as unsigned, one above the maximum, and is refused as
    // too high although it is negative as int32_t. An id of -1 has its own text, so it must be
    // told apart from other ids above the maximum.
    struct Case {
        int32_t id;
        const char* text;
    } refused[] = {
        {-1, "an invalid record ID for an insert call"},
        {0, "the Record ID is below the minimum allowed value"},
        {static_cast<int32_t>(0x80000000u), "the Record ID has exceeded the maximum value"},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(table.InsertRecordInDatabase(&record, c.id, 0));
        EXPECT_STREQ(c.text, table.GetErrorText());
    }
    // The table is empty, so the insert moves the counter past ids 1 to 9 and the next new record
    // gets 11.
    ASSERT_TRUE(table.InsertRecordInDatabase(&record, 10, 0));
    EXPECT_EQ(11, table.Store("next")) << "an id stored by insert is never handed out again";
    EXPECT_FALSE(table.InsertRecordInDatabase(&record, 10, 0));
    EXPECT_STREQ("Append command failed", table.GetErrorText());
    EXPECT_EQ(2, table.CountRecords()) << "a failed insert leaves no row";
}

TEST_F(CbDbTblGenericTest, SeekPassesOverDeletedRows) {
    table.Store("a");
    table.DeleteRecordFromDatabase(1);
    // Starts true so that the test sees the seek clear it. A key with no live row is not a
    // failure: the call returns true and found is false.
    bool found = true;
    ASSERT_TRUE(table.SeekRecordId(table.m_tagRecordId, 1, found));
    EXPECT_FALSE(found);
    EXPECT_FALSE(table.DeleteRecordFromDatabase(1));
    EXPECT_STREQ("Unable to find the record in the database", table.GetErrorText());
    EXPECT_FALSE(table.DeleteRecordFromDatabase(-1));
    EXPECT_STREQ("Record ID was invalid.", table.GetErrorText());
    // Here the return value itself is false, because without a tag no seek can be made.
    EXPECT_FALSE(table.SeekRecordId(nullptr, 1, found)) << "no tag";
}

TEST_F(CbDbTblGenericTest, DeleteCurrentRowOnlyWhenItHoldsTheId) {
    table.Store("a");
    table.Store("b");
    bool found = false;
    table.SeekRecordId(table.m_tagRecordId, 2, found);
    // The refusal must leave row 2 current, since the next call deletes it without another seek.
    EXPECT_FALSE(table.DeleteCurrentRecordIfId(1));
    EXPECT_TRUE(table.DeleteCurrentRecordIfId(2));
    EXPECT_EQ(1, table.CountRecords());
}

TEST_F(CbDbTblGenericTest, ColumnValues) {
    table.Store("x");
    bool found = false;
    // Makes row 1 current; the setters, getters and raw copies below work on that row.
    table.SeekRecordId(table.m_tagRecordId, 1, found);
    ASSERT_TRUE(found);
    CAXString text;
    ASSERT_TRUE(table.m_name.SetString(std::string(300, 'n').c_str()));
    EXPECT_EQ(255, CAXString(table.m_name.GetString(text)).GetLength());
    ASSERT_TRUE(table.m_name.SetString(nullptr));
    EXPECT_STREQ("", table.m_name.GetString(text));
    table.m_name.SetString("  padded  ");
    EXPECT_STREQ("padded", table.m_name.GetString(text));

    struct Case {
        const char* stored;
        bool expected;
    } flags[] = {{"y", true},  {"Y", true},  {"T", true}, {"t", true},
                 {"N", false}, {"F", false}, {" ", false}};
    for (const Case& c : flags) {
        table.m_flag.SetString(c.stored);
        EXPECT_EQ(c.expected, table.m_flag.GetBool()) << c.stored;
    }

    // A column's text ends at a zero byte and loses white space at both ends
    // (its blank padding with it), however long the padding.
    struct Stored {
        std::string bytes;
        std::string read;
    } texts[] = {{std::string("ab\0cd", 5), "ab"},
                 {"\t x y \n", "x y"},
                 {"", ""},
                 {std::string(247, 'k'), std::string(247, 'k')},
                 {std::string(255, 'k'), std::string(255, 'k')},
                 {std::string(8, ' ') + "x" + std::string(8, '\t'), "x"},
                 {std::string(200, ' ') + "\v\f", ""}};
    // A handle of the test's own to the same column, for writing bytes that SetString might cut or
    // change.
    FIELD4* name = d4field(table.GetDataHandle(), "Name");
    for (const Stored& t : texts) {
        std::string bytes = t.bytes;
        // Fills the column to its full width with blanks, as stored texts are. The text of 255
        // letters leaves no blank and no zero byte, so the read has to stop at the column's width.
        bytes.resize(255, ' ');
        memcpy(f4ptr(name), bytes.data(), bytes.size());
        EXPECT_EQ(std::string(table.m_name.GetString(text)), t.read) << t.bytes.size();
    }

    ASSERT_TRUE(table.m_notes.SetString("  memo text \r\n"));
    EXPECT_STREQ("memo text", table.m_notes.GetString(text));
    // The seven bytes are a blank, a, zero, b, two blanks and a tab. The text ends at the zero,
    // which leaves " a", and trimming gives "a". GetBytes below counts the zero and what follows
    // it.
    ASSERT_TRUE(table.m_notes.SetBytes(7, " a\0b  \t"));
    EXPECT_STREQ("a", table.m_notes.GetString(text));
    ASSERT_TRUE(table.m_notes.SetBytes(3, "a\0b"));
    ASSERT_TRUE(table.m_notes.GetBytes(text));
    EXPECT_EQ(3, text.GetLength());
}

// Date-times are read from their stored day and milliseconds without the
// engine's text; the value must be the one that text reads as, for every stored
// pair, those whose text keeps only the year's last four digits included.
TEST_F(CbDbTblGenericTest, DateTimesReadAsTheirStampReads) {
    table.Store("x");
    bool found = false;
    table.SeekRecordId(table.m_tagRecordId, 1, found);
    ASSERT_TRUE(found);
    FIELD4* when = d4field(table.GetDataHandle(), "When");
    // Writes the day into the first four bytes and the milliseconds into the last four, lowest
    // byte first: day 2451545 is 0x256859 and is stored as 59 68 25 00.
    auto store = [&](uint32_t day, uint32_t ms) {
        unsigned char bytes[8];
        for (int i = 0; i < 4; ++i) {
            bytes[i] = static_cast<unsigned char>(day >> (8 * i));
            bytes[4 + i] = static_cast<unsigned char>(ms >> (8 * i));
        }
        memcpy(f4ptr(when), bytes, 8);
    };
    // Works the value out twice, once by parsing the engine's text for the cell and once through
    // the column's accessors, and compares both the set state and the seconds. A text that does
    // not parse stands for a value that is not set.
    auto check = [&](const std::string& what) {
        const std::string stamp = f4dateTime(when);
        CNVBaseDateTime want;
        if (!want.ParseStamp(stamp.c_str(), true)) want.Clear();
        CNVDate wantDay;  // as the date was read before: the value's own stamp, without its time
        CAXString text;
        want.FormatStamp(text);
        if (!want.IsSet() || !wantDay.ParseStamp(text.GetCString(), false)) wantDay.Clear();
        CNVBaseDateTime got;
        table.m_when.GetDateTime(got);
        CNVDate gotDay;
        table.m_when.GetDate(gotDay);
        EXPECT_EQ(got.IsSet(), want.IsSet()) << what << " '" << stamp << "'";
        EXPECT_EQ(got.GetSeconds(), want.GetSeconds()) << what << " '" << stamp << "'";
        EXPECT_EQ(gotDay.IsSet(), wantDay.IsSet()) << what << " '" << stamp << "'";
        EXPECT_EQ(gotDay.GetSeconds(), wantDay.GetSeconds()) << what << " '" << stamp << "'";
    };
    constexpr uint32_t kFirstDay = 1721426;  // 0001-01-01
    constexpr uint32_t kLastDay = 5373484;   // 9999-12-31
    // Pairs at the edges of both numbers. 86399999 is the last millisecond of a day (24 * 3600 *
    // 1000 - 1) and 86400000 the first one past it; 45296000 is 12:34:56.
    const struct {
        uint32_t day, ms;
    } cases[] = {
        {0, 0},     // null
        {0, 5000},  // null: the day decides
        {kFirstDay, 0},
        {kFirstDay - 1, 0},  // year 0: its stamp reads as nothing
        {kLastDay, 86399999},
        {kLastDay + 1, 0},    // year 10000: "0000"
        {6100000, 45296000},  // year 11989: its stamp says 1989
        {2460400, 86400000},
        {2460400, 4294967295u},  // milliseconds past the day wrap
        {4294967295u, 4294967295u},
        {2451545, 999},
    };
    for (const auto& c : cases) {
        store(c.day, c.ms);
        check(std::to_string(c.day) + "/" + std::to_string(c.ms));
    }
    memcpy(f4ptr(when), "        ", 8);  // blanks: null
    check("blanks");
    // The step is 3652858 / 2000 = 1826 days, so the sweep runs from day 1721026, before year 1,
    // to 5371200, just short of kLastDay, whose edge the cases above cover. The milliseconds reach
    // 1999 * 43201 = 86358799 and so stay within one day.
    for (uint32_t i = 0; i < 2000; ++i) {
        const uint32_t day = kFirstDay - 400 + i * ((kLastDay - kFirstDay + 800) / 2000);
        store(day, i * 43201u);
        check(std::to_string(day));
    }
}

TEST_F(CbDbTblGenericTest, UnboundColumnsThrowAndRowOperationsCatchIt) {
    // Closing unbinds the columns, so a getter and a setter both throw an int instead of reaching
    // for a row that is gone. TearDown then closes the table a second time, which must do no harm.
    table.CloseTable();
    CAXString text;
    EXPECT_THROW(table.m_name.GetString(text), int);
    EXPECT_THROW(table.m_name.SetLong(1), int);
}

TEST_F(CbDbTblGenericTest, OpenAndCreateRefusals) {
    EXPECT_FALSE(table.OpenTable(kDbAccessKeep));
    EXPECT_STREQ("Unable to open table because the table is already open.", table.GetErrorText());
    EXPECT_FALSE(table.CreateTable());
    EXPECT_STREQ("Unable to create table because the table is already open.", table.GetErrorText());

    // Never given a definition, so it has no folder or name to look for files under, whereas the
    // table "MISSING" below is defined but was never created.
    NamesTable undefined;
    EXPECT_FALSE(undefined.OpenTable(kDbAccessKeep));
    EXPECT_STREQ("Unable to open table because CCbDbTblGeneric object was not initialized.",
                 undefined.GetErrorText());
    EXPECT_FALSE(undefined.TableFilesExist());

    NamesTable missing("MISSING");
    missing.InitTableDefinition(connection.get());
    EXPECT_FALSE(missing.OpenTable(kDbAccessKeep));
    EXPECT_EQ("Unable to find the data file " + folder + "MISSING.AXT", missing.GetErrorText());
}

TEST_F(CbDbTblGenericTest, MissingIndexFileIsReported) {
    table.CloseTable();
    ASSERT_EQ(0, unlink(PathOf("NAMES.AXI").c_str()));
    EXPECT_TRUE(table.TableFilesExist()) << "the data file alone is enough";
    EXPECT_FALSE(table.OpenTable(kDbAccessKeep));
    EXPECT_EQ("Unable to find the index file " + folder + "NAMES.AXI", table.GetErrorText());
    // The data file is still there, but a table without its index must not be left half open.
    EXPECT_FALSE(table.IsOpen());
}

TEST_F(CbDbTblGenericTest, MissingMemoFileIsToldApartFromAMissingDataFile) {
    table.CloseTable();
    ASSERT_EQ(0, unlink(PathOf("NAMES.FPT").c_str()));
    EXPECT_FALSE(table.OpenTable(kDbAccessKeep));
    EXPECT_EQ("Unable to find the memo file " + folder + "NAMES.FPT", table.GetErrorText());
    EXPECT_EQ(-64, table.GetErrorCode());
}

TEST_F(CbDbTblGenericTest, OnlyTheIndexFileIsEnoughToExist) {
    table.CloseTable();
    ASSERT_EQ(0, unlink(PathOf("NAMES.AXT").c_str()));
    EXPECT_TRUE(table.TableFilesExist());
    ASSERT_EQ(0, unlink(PathOf("NAMES.AXI").c_str()));
    // The memo file is still in the folder, but it does not count as the table existing.
    EXPECT_FALSE(table.TableFilesExist());
}

TEST_F(CbDbTblGenericTest, ReadOnlyDataFileIsRefusedForWriting) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
    table.CloseTable();
    ASSERT_EQ(0, chmod(PathOf("NAMES.AXT").c_str(), 0444));
    EXPECT_FALSE(table.OpenTable(kDbAccessKeep));
    EXPECT_EQ("Lacking proper 'write' permission to open the data file " + folder + "NAMES.AXT",
              table.GetErrorText());
}

TEST_F(CbDbTblGenericTest, PackRemovesDeletedRowsOfAClosedTable) {
    for (int i = 0; i < 4; ++i) table.Store("row");
    table.DeleteRecordFromDatabase(2);
    EXPECT_FALSE(table.PackDatabaseTable());
    EXPECT_STREQ("The table is already open.", table.GetErrorText());
    table.CloseTable();
    ASSERT_TRUE(table.PackDatabaseTable()) << table.GetErrorText();
    ASSERT_TRUE(table.OpenTable(kDbAccessKeep));
    EXPECT_EQ(3, d4recCount(table.GetDataHandle()));
    // Packing closes the gap, so the row with id 4 is now the third in the file. Its id is
    // unchanged and the tag must lead to the new place.
    EXPECT_EQ("row", table.NameOf(4));
}

TEST_F(CbDbTblGenericTest, TransactionsCommitAndRollBackAcrossTables) {
    NamesTable other("OTHERS");
    CreateOrOpen(other);
    ASSERT_TRUE(connection->StartTransaction());
    table.Store("kept");
    other.Store("kept too");
    ASSERT_TRUE(connection->CommitTransaction());

    // Covers an append in both tables, a rewrite in one and a delete in the other; a single
    // rollback on the connection must undo them all. The null idOut shows that a caller may leave
    // the id out.
    ASSERT_TRUE(connection->StartTransaction());
    table.Store("dropped");
    other.Store("dropped too");
    NamedRecord changed("changed", 1);
    ASSERT_TRUE(table.WriteRecordToDatabase(&changed, nullptr, 0));
    ASSERT_TRUE(other.DeleteRecordFromDatabase(1));
    connection->RollbackTransaction();

    EXPECT_EQ(1, table.CountRecords());
    EXPECT_EQ(1, other.CountRecords());
    EXPECT_EQ("kept", table.NameOf(1));
    EXPECT_EQ("kept too", other.NameOf(1));

    // What was committed is in the files for the next run.
    table.CloseTable();
    other.CloseTable();
    connection->CloseConnection();
    Connect();
    // A new object on the same NAMES files, so nothing that table remembers can help. As a local
    // it is destroyed before TearDown runs.
    NamesTable reread;
    CreateOrOpen(reread);
    EXPECT_EQ("kept", reread.NameOf(1));
    EXPECT_EQ(1, reread.CountRecords());
}

TEST_F(CbDbTblGenericTest, FlushWritesOnlyAModifiedTable) {
    EXPECT_FALSE(table.IsModified());
    EXPECT_EQ(0, table.FlushTable());
    table.Store("x");
    EXPECT_TRUE(table.IsModified());
    // A result of 0 means either that nothing was pending or that the flush succeeded; IsModified
    // tells the two apart.
    EXPECT_EQ(0, table.FlushTable());
}

TEST(IdListTest, ParsesBlankSeparatedIds) {
    // A word that does not start with a digit gives no id, and "3abc" gives 3 with its letters
    // dropped. 4294967295 fills all 32 bits and comes back as -1 from the signed items.
    struct Case {
        const char* text;
        std::vector<int32_t> ids;
    } cases[] = {
        {" 12 0  7 x 5", {12, 0, 7, 5}},
        {"", {}},
        {"   ", {}},
        {"3abc 4", {3, 4}},
        {"4294967295", {-1}},
        {"00 -0", {0}},
    };
    for (const Case& c : cases) {
        // The caller owns the new array, hence the unique_ptr. Its positions run from 1 to the
        // count.
        std::unique_ptr<CAdvDynamicArray> array(CCbDbTblGeneric::ParseIdListIntoNewArray(c.text));
        std::vector<int32_t> got;
        for (int32_t i = 1; i <= array->GetCount(); ++i) got.push_back(array->GetValueAt(i));
        EXPECT_EQ(c.ids, got) << '"' << c.text << '"';
    }
    EXPECT_EQ(nullptr, CCbDbTblGeneric::ParseIdList("1 2", nullptr));
}

TEST(IdListTest, WritesSingleBlanksBetweenUnsignedIds) {
    CAdvDynamicArray array;
    // Starts with a text so that the test shows an empty list clearing it.
    CAXString text("stale");
    CCbDbTblGeneric::IdListToText(&array, text);
    EXPECT_STREQ("", text.GetCString());
    // Ids are written as unsigned numbers, so -1 becomes 4294967295, and parsing that text gives
    // -1 again.
    for (int32_t id : {4, 9, 12, -1}) array.AppendValue(id);
    CCbDbTblGeneric::IdListToText(&array, text);
    EXPECT_STREQ("4 9 12 4294967295", text.GetCString());
    std::unique_ptr<CAdvDynamicArray> back(CCbDbTblGeneric::ParseIdListIntoNewArray(text.GetCString()));
    EXPECT_EQ(4, back->GetCount());
    EXPECT_EQ(-1, back->GetValueAt(4));
    CCbDbTblGeneric::IdListToText(nullptr, text);
    EXPECT_STREQ("", text.GetCString());
}

TEST(CbDbListSorterTest, OrdersByUnsignedKeyKeepingInsertionOrderOfEqualKeys) {
    // Only the addresses matter: the sorter does not own its objects, so locals will do.
    int a, b, c, d;
    CCbDbListSorter sorter;
    sorter.Add(&a, 5, 1);
    // As a signed number this key would be -1 and come first; compared as unsigned it comes last.
    // The order is c, a, d, b, with a before d because both have key 5 and a was added first.
    sorter.Add(&b, 0xFFFFFFFFu, 2);
    sorter.Add(&c, 1, 3);
    sorter.Add(&d, 5, 4);
    ASSERT_EQ(4, sorter.GetCount());
    EXPECT_EQ(&c, sorter.GetAt(1)->m_object);
    EXPECT_EQ(1, sorter.GetAt(2)->m_value);
    EXPECT_EQ(4, sorter.GetAt(3)->m_value);
    EXPECT_EQ(&b, sorter.GetAt(4)->m_object);
}

}  // namespace
