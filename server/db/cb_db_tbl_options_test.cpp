/*
 * Checks how numbered option rows turn into typed values and back, using a real table in a
 * temporary folder. The fixture opens a fresh table for a test, which sets options through the
 * typed setters or SetOption and then reads them through a typed getter or as raw row text.
 * Comparing the two readings separates what is stored from what a getter makes of it. The captured
 * log shows whether a read or write reported an error.
 */
#include "server/db/cb_db_tbl_options.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/project_options.h"
#include "server/db/db_fixture_test_helpers.h"

using ax::server::db::testing::DbFolderTest;

namespace {

class CbDbTblOptionsTest : public DbFolderTest {
protected:
    // The order matters: the base class supplies the folder, the connection opens on it, and the
    // table is created through that connection.
    void SetUp() override {
        DbFolderTest::SetUp();
        Connect();
        CreateOrOpen(options);
    }
    void TearDown() override {
        // The table is closed while its connection still exists, because the base TearDown
        // destroys the connection.
        options.CloseTable();
        DbFolderTest::TearDown();
    }
    // The stored name of an option row, "" when there is none.
    std::string StoredName(int32_t number) {
        bool found = false;
        // The seek leaves the table on the row it finds, and m_optDesc then reads from that
        // current row. Without checking found, the name could come from some other row.
        options.SeekRecordId(options.m_tagRecordId, number, found);
        CAXString text;
        return found ? options.m_optDesc.GetString(text) : "";
    }
    // Reads the raw row text, with a default no test stores, so a missing row can be told from one
    // holding an empty value.
    std::string Text(int32_t number) {
        CAXString text;
        return options.GetStringOption(number, "<missing>", text);
    }
    CCbDbTblAmbrixDbOptions options;
};

TEST_F(CbDbTblOptionsTest, MissingRowsGiveTheDefaultsAndANewProjectHasItsOwn) {
    EXPECT_FALSE(options.GetAdvancedVersionSort());
    EXPECT_EQ(128, options.GetColumnTextLimit());
    CAXString text;
    EXPECT_STREQ("Ambrix", options.GetReturnEmailName(text));
    // Texts() also empties the capture, so later checks in a test see just the lines logged after
    // it.
    EXPECT_TRUE(log.Texts().empty()) << "a missing row is silent";

    options.WriteDefaultOptions();
    EXPECT_TRUE(options.GetAdvancedVersionSort());
    // Rows 87 and 88 have no stored name even after the defaults are written, so the 1 and 20
    // below come from the getters' own defaults. Row 74, in contrast, is really stored as "Y".
    EXPECT_EQ("", StoredName(87));
    EXPECT_EQ("", StoredName(88));
    EXPECT_EQ(1, options.GetMailInitialWait());
    EXPECT_EQ(20, options.GetMailOtherWait());
    EXPECT_EQ("Y", Text(74));
    EXPECT_EQ("128", Text(33));
    EXPECT_EQ("pardell.htm", Text(4));
    EXPECT_EQ("Version sorting advanced logic", StoredName(74));
}

TEST_F(CbDbTblOptionsTest, SettingKeepsTheStoredNameAndAppendingCutsIt) {
    ASSERT_TRUE(options.SetOption(87, "5", "Email Import Time To Wait Initial Response"));
    // The name is cut to its first 32 characters, which drops the "l Response" of the text passed
    // in.
    EXPECT_EQ("Email Import Time To Wait Initia", StoredName(87));
    // Setting an existing row replaces the value but ignores the new name. The count of 1 below
    // shows that the row was updated in place and not appended again.
    ASSERT_TRUE(options.SetOption(87, "6", "another name"));
    EXPECT_EQ("Email Import Time To Wait Initia", StoredName(87));
    EXPECT_EQ(6, options.GetMailInitialWait());
    EXPECT_EQ(1, options.CountRecords());

    // A value longer than the column is cut and still reported as success: 300 characters go in
    // and 255 come back.
    ASSERT_TRUE(options.SetOption(1, std::string(300, 'p').c_str(), "Project Name"));
    EXPECT_EQ(255u, Text(1).size());
}

TEST_F(CbDbTblOptionsTest, ValueForms) {
    struct BoolCase {
        const char* text;
        // Words starting with y or t count as true here, in either letter case for t. The digit
        // "1" reads as false, so a caller must not store numbers for these options.
        bool expected;
    } bools[] = {{"yes", true}, {"True", true}, {"t", true}, {"N", false},
                 {"0", false},  {"1", false},   {"", false}};
    for (const BoolCase& c : bools) {
        options.SetOption(10, c.text, "Enable sending of mail");
        EXPECT_EQ(c.expected, options.GetSendMail()) << '"' << c.text << '"';
    }

    options.SetOption(69, "12 7 40", "Hide Pardell field rel list");
    // The caller owns the returned list, hence the unique_ptr. Positions count from 1, so the text
    // "12 7 40" gives 12 at position 1 and 40 at position 3.
    std::unique_ptr<CAdvDynamicArray> ids(options.GetPardellHiddenRelations());
    ASSERT_EQ(3, ids->GetCount());
    EXPECT_EQ(12, ids->GetValueAt(1));
    EXPECT_EQ(40, ids->GetValueAt(3));
    // A null list is accepted when writing and reads back as an empty list, not as null.
    options.SetActualHoursFields(nullptr);
    ids.reset(options.GetActualHoursFields());
    EXPECT_EQ(0, ids->GetCount());

    options.SetColumnTextLimit(-2);
    EXPECT_EQ(-2, options.GetColumnTextLimit());
    options.SetOption(33, "70000", "Column text limit for truncation");
    // 70000 - 65536 = 4464, so that is the limit read back, although the row was given the text
    // "70000".
    EXPECT_EQ(static_cast<int16_t>(70000), options.GetColumnTextLimit())
        << "16-bit options keep the low bits";
    // The largest 32-bit value survives, so the defect number does not go through the 16-bit path
    // of the column limit.
    options.SetNextDefectNumber(2147483647);
    EXPECT_EQ(2147483647, options.GetNextDefectNumber());

    CNVDateTime when(2024, 2, 29, 13, 5, 9);
    ASSERT_TRUE(options.SetCreationDate(when));
    // The stored form is an eight-digit date followed directly by the time, with nothing between
    // them: 20240229 and then 13:05:09.
    EXPECT_EQ("2024022913:05:09", Text(3));
    CNVDateTime back;
    options.GetCreationDate(back);
    EXPECT_EQ(0, back.Compare(when, true));
}

TEST_F(CbDbTblOptionsTest, MissingDateTimeReadsAsNow) {
    CNVDateTime before, after, value;
    // The current time cannot be compared exactly, so the value is bracketed between a reading
    // taken before the call and one taken after it.
    before.SetNowUtc();
    options.GetCreationDate(value);
    after.SetNowUtc();
    ASSERT_TRUE(value.IsSet());
    EXPECT_GE(value.GetSeconds(), before.GetSeconds());
    EXPECT_LE(value.GetSeconds(), after.GetSeconds());
}

TEST_F(CbDbTblOptionsTest, PasswordOptionIsStoredScrambled) {
    ASSERT_TRUE(options.SetBrennetPassword("s3cret"));
    // Text reads the row without unscrambling it, while the getter below returns the original
    // password.
    EXPECT_EQ(std::string::npos, Text(63).find("s3cret"));
    CAXString text;
    EXPECT_STREQ("s3cret", options.GetBrennetPassword(text));
    // A password that is too long is refused and not cut as a plain value would be, and the
    // refused call leaves the earlier password in place.
    EXPECT_FALSE(options.SetBrennetPassword(std::string(200, 'x').c_str())) << "would not fit the column";
    EXPECT_STREQ("s3cret", options.GetBrennetPassword(text));
    options.SetImportMailPassword("plain");
    EXPECT_EQ("plain", Text(14));
}

TEST_F(CbDbTblOptionsTest, ClosedTableGivesDefaultsAndLogs) {
    // TearDown closes the table a second time after this, so CloseTable has to accept a table that
    // is already closed.
    options.CloseTable();
    EXPECT_EQ(20, options.GetMailOtherWait());
    // Taking the lines here clears them, so the final check sees just the message from the failed
    // setter.
    auto lines = log.Take();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(kLogError, lines[0].kind);
    EXPECT_EQ("Could not get option value because table was not open.", lines[0].text);
    EXPECT_FALSE(options.SetMailOtherWait(3));
    EXPECT_EQ(std::vector<std::string>{"Could not set option value because table was not open."},
              log.Texts());
}

TEST_F(CbDbTblOptionsTest, AllOptionsRoundTripThroughTheTable) {
    // Writing the defaults first stores a creation date, which is kept to compare with the one
    // read at the end.
    options.WriteDefaultOptions();
    CNVDateTime created;
    options.GetCreationDate(created);

    CAXDbOptions written;
    written.m_projectName.Assign("Apollo");
    // This date differs from the stored one on purpose: if WriteAllOptions wrote it, the
    // comparison below would fail.
    written.m_creationDate = CNVDateTime(2001, 1, 1, 0, 0, 0);
    written.m_sendMail = 0;
    written.m_pop3Password.Assign("pw");
    written.m_reporterDirectory.Assign("/srv/in");
    written.m_reporterMoveDirectory.Assign("/srv/out");
    written.m_nextDefectNumber = 4711;
    written.m_columnTextLimit = 64;
    written.m_brennetPassword.Assign("hidden");
    written.m_advancedVersionSort = 0;
    written.m_mailOtherWait = 45;
    written.m_reporterAckTemplateId = 9;
    auto* hours = new CAdvDynamicArray(4);
    hours->AppendValue(301);
    hours->AppendValue(305);
    written.SetActualHoursFields(hours);
    ASSERT_TRUE(options.WriteAllOptions(written));

    CAXDbOptions read;
    ASSERT_TRUE(options.ReadAllOptions(read));
    EXPECT_STREQ("Apollo", read.m_projectName.GetCString());
    EXPECT_EQ(0, read.m_creationDate.Compare(created, true)) << "the creation date is never rewritten";
    EXPECT_EQ(0, read.m_sendMail);
    EXPECT_STREQ("pw", read.m_pop3Password.GetCString());
    // The two reporter directories read back as fixed names whatever the rows hold. Row 19 still
    // contains "/srv/in", as the raw read below shows.
    EXPECT_STREQ("Fennick_In", read.m_reporterDirectory.GetCString());
    EXPECT_STREQ("Fennick_Out", read.m_reporterMoveDirectory.GetCString());
    EXPECT_EQ("/srv/in", Text(19)) << "written, though never read";
    EXPECT_EQ(4711, read.m_nextDefectNumber);
    EXPECT_EQ(64, read.m_columnTextLimit);
    EXPECT_STREQ("hidden", read.m_brennetPassword.GetCString());
    EXPECT_EQ(0, read.m_advancedVersionSort);
    EXPECT_EQ(45, read.m_mailOtherWait);
    EXPECT_EQ(9, read.m_reporterAckTemplateId);
    ASSERT_EQ(2, read.GetActualHoursFields().GetCount());
    EXPECT_EQ(305, read.GetActualHoursFields().GetValueAt(2));
    // A list that was not set comes back as an empty list, so its count can be read without a null
    // check.
    EXPECT_EQ(0, read.GetEstimatedHoursFields().GetCount());
}

}  // namespace
