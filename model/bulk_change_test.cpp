/*
 * Exercises a bulk change in three ways: a filled and an untouched change are written and read
 * back, single parts are asked which field numbers they change, and a series of tagged texts is
 * fed to one change whose parts are then inspected. The tag test is one running sequence on a
 * single object, so a row can depend on what earlier rows left current and the rows cannot be
 * reordered freely.
 */
#include "model/bulk_change.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/defect_test_fixture.h"
#include "testing/wire.h"

using namespace defect_fixture;

namespace {

std::vector<int32_t> Fields(const CBulkChange& change) {
    std::vector<int32_t> fields;
    for (int32_t i = 1; i <= change.m_changedFields.GetCount(); ++i)
        fields.push_back(change.m_changedFields.GetValueAt(i));
    return fields;
}

TEST(BulkFieldChangeTest, EveryPartRoundTrips) {
    CBulkFieldChange change;
    change.m_defectIds.AppendValue(4);
    change.m_defectIds.AppendValue(8);
    change.m_general->m_text = "[dup]";
    change.m_general->m_dateEntered = Date(2024, 1, 2);
    change.m_reportedBy->m_foundBy = 3;
    change.m_reportedBy->m_dateFound = Date(2024, 1, 3);
    change.m_steps->m_search = "old";
    change.m_config->m_configId = 9;
    CDefectEventBulkChange* event = change.m_eventChanges.FindOrCreate(11);
    event->m_assignees.AppendValue(31);
    event->m_customValues.SetValueText(900, CAXString("x"));
    event->m_releaseText = "2.0";
    auto* custom = new CCustomFieldBulkChange();
    custom->m_recordId = 77;
    custom->m_fieldType = 1;
    custom->m_listValue = 5;
    CAXString name("five");
    custom->m_values.AppendText(5, &name);
    change.AddCustomChange(custom);
    CBulkFieldChange copy;
    ASSERT_TRUE(ax::testing::RoundTrips(change, copy));
    EXPECT_EQ(copy.m_eventChanges.Find(11)->m_assignees.GetValueAt(1), 31);
    EXPECT_EQ(copy.FindCustomFieldChange(77)->m_values.GetCount(), 1);

    // A change with nothing set has to survive the trip too.
    CBulkFieldChange none;
    CBulkFieldChange noneCopy;
    EXPECT_TRUE(ax::testing::RoundTrips(none, noneCopy));
}

TEST(BulkFieldChangeTest, PartsReportTheFieldsTheyChange) {
    CGeneralBulkChange general;
    general.m_dateEntered = Date(2024, 1, 2);
    EXPECT_TRUE(general.ComputeChangedFields());
    EXPECT_EQ(Fields(general), std::vector<int32_t>({27}));

    CReportedByBulkChange reportedBy;
    EXPECT_FALSE(reportedBy.ComputeChangedFields());
    reportedBy.m_foundBy = 3;  // cached: not worked out again
    EXPECT_FALSE(reportedBy.ComputeChangedFields());

    CDefectEventBulkChange event;
    event.m_keepAssignees = 0;
    event.m_text = "note";
    event.m_customValues.SetValueText(301, CAXString("-1"));
    event.m_customValues.SetValueText(302, CAXString("7"));
    EXPECT_TRUE(event.ComputeChangedFields());
    // Custom value 301 was set to "-1" and is left out, while 302 with "7" is listed under its own
    // number. The order of the list is part of the expectation.
    EXPECT_EQ(Fields(event), std::vector<int32_t>({6, 3, 302}));
    event.m_resultState = 4;
    event.ComputeChangedFields();  // worked out on every call
    // 5 joins at the end and the first three still appear once, so the second call rebuilt the
    // list instead of adding to the old one.
    EXPECT_EQ(Fields(event), std::vector<int32_t>({6, 3, 302, 5}));
}

TEST(BulkFieldChangeTest, TagsFillThePartsInTheirOrder) {
    FixtureLookup lookup;
    CBulkFieldChange change;
    auto* custom = new CCustomFieldBulkChange();
    custom->m_recordId = 5;
    custom->m_fieldType = 2;
    change.AddCustomChange(custom);
    struct Case {
        const char* tag;
        const char* text;
        int32_t result;
    };
    const Case cases[] = {
        {"SUMA", "1", 0},  {"TYPE", "", 3},   {"PRIO", "4", 0}, {"CUST", "10", 0},    {"CUSV", "12.5", 0},
        {"DFTA", "11", 0}, {"DFTA", "16", 0}, {"ASSR", "0", 0}, {"ASST", "31,32", 0}, {"NOTE", "seen", 0},
    };
    change.m_currentCustomId = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        // The tag is handed on as an array of five chars, the form a literal such as "SUMA" has,
        // so a tag in the table must be exactly four letters and the terminator.
        const char(&code)[5] = *reinterpret_cast<const char(*)[5]>(c.tag);
        EXPECT_EQ(change.SetFromTag(AXFourCC(code), CAXString(c.text), &lookup), c.result);
    }
    EXPECT_EQ(change.m_general->m_append, 0);
    EXPECT_EQ(change.SetFromTag(AXFourCC("SUMA"), CAXString("2"), &lookup), 0);
    EXPECT_EQ(change.m_general->m_append, 1);
    EXPECT_EQ(change.m_general->m_type, -1);
    EXPECT_EQ(change.m_general->m_priority, 4);
    EXPECT_EQ(Str(custom->m_value), "12.5");  // the field current before 10
    // The DFTA rows name 11 and then 16, and the rows after them still reach 11: "31,32" gives it
    // two assignees.
    CDefectEventBulkChange* event = change.m_eventChanges.Find(11);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->m_keepAssignees, 0);
    EXPECT_EQ(event->m_assignees.GetCount(), 2);
    EXPECT_EQ(Str(event->m_text), "seen");
    // This tag is built from numbers: 11 in the upper 16 bits and 5 in the lower, 720901 in all.
    EXPECT_EQ(change.SetFromTag((11 << 16) | 5, CAXString("x"), &lookup), 1);

    change.ClearTabCheckBoxes(5);
    EXPECT_NE(change.m_eventChanges.Find(16), nullptr);
}

}  // namespace
