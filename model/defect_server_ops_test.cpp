// Server-side operations of defects: history by date, sums of fields, the
// date a state was entered, field relationships, merging one defect into
// another and the files of attachments from bug-reporter files.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/custom_value.h"
#include "model/defect.h"
#include "model/defect_test_fixture.h"
#include "model/lookup_test_fixture.h"
#include "model/relational_field.h"
#include "testing/temp_folder.h"

namespace {

using defect_fixture::Date;

// The tests pass the new entry straight to a defect and never delete it themselves.
CDefectHistoryEvent* Entry(const CNVDateTime& when, const char* text) {
    auto* entry = new CDefectHistoryEvent();
    entry->m_date = when;
    entry->m_text = text;
    return entry;
}

TEST(DefectServerOpsTest, DeletingHistoryUpToADayKeepsLaterEntries) {
    CDefect defect;
    defect.AddHistoryEvent(Entry(CNVDateTime(2025, 1, 1, 9, 0, 0), "old"));
    defect.AddHistoryEvent(Entry(CNVDateTime(2025, 1, 2, 23, 0, 0), "that day"));
    defect.AddHistoryEvent(Entry(CNVDateTime(2025, 1, 3, 0, 0, 1), "later"));
    // The limit is a whole day. The entry of 2 January at 23:00 goes although its time lies past
    // the start of that day, while the one dated one second into 3 January stays.
    const CNVDate upTo = Date(2025, 1, 2);
    defect.DeleteHistory(&upTo);
    ASSERT_EQ(defect.GetHistoryCount(), 1);
    EXPECT_STREQ(defect.GetHistoryAt(1)->m_text.GetCString(), "later");
    // History positions start at 1, and a position past the last entry gives null, so a caller can
    // walk the entries until null.
    EXPECT_EQ(defect.GetHistoryAt(2), nullptr);
    // A null date means no limit: the entry that outlived the dated call goes too.
    defect.DeleteHistory(nullptr);
    EXPECT_EQ(defect.GetHistoryCount(), 0);
}

TEST(DefectServerOpsTest, SumsReadTheFieldsAsNumbersAndAStateIsEnteredByItsLatestEvent) {
    defect_fixture::FixtureLookup lookup;
    CDefect defect;
    CAdvDynamicArray fields;
    // Field 2 is the summary and field 25 the reference, so the texts "2" and "3.5" set below add
    // up to 5.5. With both empty the result is -1.0, not 0.
    fields.AppendValue(2);
    fields.AppendValue(25);
    EXPECT_EQ(defect.SumFieldValues(fields, &lookup), -1.0) << "no field has a text";
    defect.SetSummary(CAXString("2"));
    defect.m_reference = "3.5";
    EXPECT_EQ(defect.SumFieldValues(fields, &lookup), 5.5);

    CNVDateTime entered;
    EXPECT_FALSE(defect.GetDateEnteredState(entered, 1)) << "no event and no report";
    // With no event recorded, the date of the report answers for state 1.
    defect.AddReportedBy(defect_fixture::NewReportedBy(3, Date(2025, 2, 1), "x"), true);
    ASSERT_TRUE(defect.GetDateEnteredState(entered, 1));
    EXPECT_EQ(entered.Compare(Date(2025, 2, 1), false), 0);
    // The last argument is the state the event leads to. Two events enter state 4, on 3 and 5
    // February, and the later date is returned. State 5 is entered by none, and the report's date
    // does not stand in for it.
    defect.AddEvent(defect_fixture::NewEvent(12, 3, Date(2025, 2, 3), {}, 4), true, nullptr);
    defect.AddEvent(defect_fixture::NewEvent(12, 3, Date(2025, 2, 5), {}, 4), true, nullptr);
    ASSERT_TRUE(defect.GetDateEnteredState(entered, 4));
    EXPECT_EQ(entered.Compare(Date(2025, 2, 5), false), 0);
    EXPECT_FALSE(defect.GetDateEnteredState(entered, 5));
}

TEST(DefectServerOpsTest, AMacBinaryAttachmentWithoutResourceForkIsWrittenAsItsDataFork) {
    ax::testing::TempFolder folder;
    // The image is a 128-byte MacBinary header, a 1000-byte data fork and 7 trailing bytes that
    // must not reach the file. The fork length is a big-endian 32-bit number at offset 83, so 0x03
    // and 0xE8 in its last two bytes give 768 + 232 = 1000.
    std::vector<uint8_t> image(128 + 1000 + 7, 0);
    image[83 + 2] = 0x03;  // data fork 0x03E8 = 1000 bytes
    image[83 + 3] = 0xE8;
    // The bytes count upwards, so a fork copied from a slightly wrong offset would differ in the
    // comparison below.
    for (size_t i = 128; i < 128 + 1000; ++i) image[i] = static_cast<uint8_t>(i);
    CFileAttachment macBinary;
    ASSERT_EQ(macBinary.m_type, 1);
    const std::string path = folder.PathOf("data.bin");
    ASSERT_EQ(macBinary.WriteDataToFile(path.c_str(), image.data(), static_cast<uint32_t>(image.size())), 0);
    const std::string written = ax::testing::Slurp(path);
    ASSERT_EQ(written.size(), 1000u);
    EXPECT_EQ(std::memcmp(written.data(), image.data() + 128, 1000), 0);

    // The length becomes 0x7FE8 = 32744 while the image has only 1135 bytes. The length cannot be
    // true, so the image is written whole, header included.
    image[83 + 2] = 0x7F;  // a fork longer than the image: everything is written
    ASSERT_EQ(macBinary.WriteDataToFile(path.c_str(), image.data(), static_cast<uint32_t>(image.size())), 0);
    EXPECT_EQ(ax::testing::Slurp(path).size(), image.size());
    // The folder does not exist, so the file cannot be created and the result is 1 instead of 0.
    EXPECT_EQ(macBinary.WriteDataToFile(folder.PathOf("missing/dir/x").c_str(), image.data(), 1), 1);
}

class DefectRelationsTest : public ax::testing::LookupFixture {
protected:
    // Type 51 does not allow platform 71; no platform (0) does not allow priority 61.
    void SetUp() override {
        // The base class has to run first: record 1, fetched on the next line, is not created
        // here.
        LookupFixture::SetUp();
        CRelationalFieldRecord* typeToPlatform = lookup_.m_relationships.list->GetRecord(1);
        auto* rule = new CParentChildRule();
        rule->m_parentValueId = 51;
        rule->AppendValue(71);
        typeToPlatform->AddRule(rule);
        auto* platformToPriority = new CRelationalFieldRecord();
        platformToPriority->m_recordId = 2;
        platformToPriority->m_parentFieldId = 301;
        platformToPriority->m_childFieldId = 5;
        rule = new CParentChildRule();
        // 0 is what the platform holds once the first rule has cleared it, so this rule takes
        // effect as the second step of the cascade.
        rule->m_parentValueId = 0;
        rule->AppendValue(61);
        platformToPriority->AddRule(rule);
        lookup_.m_relationships.list->AddRecord(platformToPriority);
    }
};

TEST_F(DefectRelationsTest, AParentValueClearsTheChildrenItDoesNotAllowInCascade) {
    CDefect defect;
    defect.m_type = 51;
    defect.m_customValues.SetValueLong(301, 71);
    defect.m_priority = 61;
    CAdvDynamicArray changed;
    // Type 51 clears platform 71, and the platform's new value 0 then clears priority 61. The
    // changed fields are listed in that order, parent before child.
    EXPECT_TRUE(defect.ApplyFieldRelationships(0, &lookup_, kDefect, nullptr, false, nullptr, &changed));
    EXPECT_EQ(defect.m_customValues.GetValueLong(301), 0);
    EXPECT_EQ(defect.m_priority, 0);
    ASSERT_EQ(changed.GetCount(), 2);
    EXPECT_EQ(changed.GetValueAt(1), 301);
    EXPECT_EQ(changed.GetValueAt(2), 5);

    CDefect other;
    other.m_type = 52;
    other.m_customValues.SetValueLong(301, 71);
    // Empties the array from position 1 on, so the count checked below comes from the next call
    // alone.
    changed.RemoveItems(static_cast<uint32_t>(changed.GetCount()), 1);
    other.ApplyFieldRelationships(0, &lookup_, kDefect, nullptr, false, nullptr, &changed);
    EXPECT_EQ(other.m_customValues.GetValueLong(301), 71) << "no rule for type 52: every platform is allowed";
    EXPECT_EQ(changed.GetCount(), 0);

    // The previous defect has the same type 51. Rules run only for a parent whose value differs
    // from the previous one, so the disallowed platform 71 stays.
    CDefect previous;
    previous.m_type = 51;
    defect.m_customValues.SetValueLong(301, 71);
    defect.ApplyFieldRelationships(0, &lookup_, kDefect, nullptr, false, &previous, nullptr);
    EXPECT_EQ(defect.m_customValues.GetValueLong(301), 71) << "the parent did not change";
    // Platform 71 is still disallowed here, yet naming field 12, which is not the parent in these
    // rules, changes nothing and returns false.
    EXPECT_FALSE(defect.ApplyFieldRelationships(12, &lookup_, kDefect, nullptr, false, nullptr, nullptr));
}

class DefectMergeTest : public ax::testing::LookupFixture {
protected:
    void SetUp() override {
        LookupFixture::SetUp();
        // The merge notes take their wording from these names: "Summary" and "Type" name the
        // field, and "bugs" fills "before bugs were merged on".
        lookup_.m_displayNames.list->Add(new CFieldDisplayName(26007, "Summary"));
        lookup_.m_displayNames.list->Add(new CFieldDisplayName(26008, "Type"));
        lookup_.m_displayNames.list->Add(new CFieldDisplayName(26004, "bugs"));
    }
    // Both defects of a merge start with the same type and one report each, so they differ only in
    // what a test changes.
    static std::unique_ptr<CDefect> Make(const char* summary, const char* description) {
        auto defect = std::make_unique<CDefect>();
        defect->SetSummary(CAXString(summary));
        defect->m_type = 51;
        defect->AddReportedBy(defect_fixture::NewReportedBy(1, Date(2025, 1, 1), description), true);
        return defect;
    }
    CNVDate day_ = Date(2025, 6, 7);
    // Formats the day with the same call a note's date is compared against, so the expected text
    // does not depend on the short date format.
    std::string DayText() {
        CAXString text;
        day_.FormatShortDate(text);
        return ax::testing::Str(text);
    }
};

TEST_F(DefectMergeTest, EqualDefectsMergeWithoutNotes) {
    std::unique_ptr<CDefect> kept = Make("Crash", "kept report");
    std::unique_ptr<CDefect> merged = Make("Crash", "merged report");
    merged->m_severity = 0;
    kept->m_severity = 9;
    merged->m_ticketId = 17;
    EXPECT_EQ(kept->MergeDefect(*merged, &lookup_, nullptr, &day_), 1) << "an unset severity is no conflict";
    ASSERT_EQ(kept->GetReportedByCount(), 2);
    EXPECT_STREQ(kept->GetReportedByAt(2)->m_description.GetCString(), "merged report");
    EXPECT_EQ(kept->GetReportedByAt(2)->m_sequence, 2) << "after the kept defect's own report";
    EXPECT_EQ(kept->m_ticketId, 17) << "a kept defect without a ticket takes the other's";
    // The kept defect now has ticket 17, so a second merge must not replace it with 18.
    merged->m_ticketId = 18;
    kept->MergeDefect(*merged, &lookup_, nullptr, &day_);
    EXPECT_EQ(kept->m_ticketId, 17);
}

TEST_F(DefectMergeTest, DifferingValuesLeaveNotesAndOnlySomeAreConflicts) {
    std::unique_ptr<CDefect> kept = Make("Crash", "kept report");
    std::unique_ptr<CDefect> merged = Make("Crash on save", "merged report");
    EXPECT_EQ(kept->MergeDefect(*merged, &lookup_, nullptr, &day_), 1) << "a summary is only noted";
    // The note goes to the end of the report that was brought over, on a line of its own. The kept
    // defect's own report is left as it was.
    EXPECT_EQ(ax::testing::Str(kept->GetReportedByAt(2)->m_description),
              "merged report\r\nSummary value was \"Crash on save\" before bugs were merged on " + DayText());
    EXPECT_STREQ(kept->GetReportedByAt(1)->m_description.GetCString(), "kept report");

    std::unique_ptr<CDefect> other = Make("Crash", "other report");
    other->m_type = 52;
    // A conflict returns 0 but does not stop the merge: the report still arrives as the third one,
    // with the lost type noted by its name, and the kept type stays 51.
    EXPECT_EQ(kept->MergeDefect(*other, &lookup_, nullptr, &day_), 0) << "two types cannot be held";
    EXPECT_EQ(kept->m_type, 51);
    EXPECT_EQ(ax::testing::Str(kept->GetReportedByAt(3)->m_description),
              "other report\r\nType value was \"Cosmetic\" before bugs were merged on " + DayText());
}

}  // namespace
