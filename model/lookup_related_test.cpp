/*
 * Checks how a parent field's value narrows the child's drop-down and when the defect's own child
 * value is cleared. The fixture adds one relationship and starts the defect with type 51 and
 * priority 62, the very pair that its rule forbids, so the tests begin from a conflict.
 */
#include <gtest/gtest.h>

#include "foundation/values/ax_dropdown.h"
#include "model/defect.h"
#include "model/lookup.h"
#include "model/lookup_test_fixture.h"
#include "model/relational_field.h"

namespace {

using ax::testing::Entries;

// Type (field 4) is the parent of priority (field 5): a crash may not be low.
class LookupRelatedTest : public ax::testing::LookupFixture {
protected:
    void SetUp() override {
        LookupFixture::SetUp();
        auto* relation = new CRelationalFieldRecord();
        relation->m_recordId = 2;
        relation->m_parentFieldId = 4;
        relation->m_childFieldId = 5;
        auto* rule = new CParentChildRule();
        rule->m_parentValueId = 51;
        rule->AppendValue(62);
        relation->AddRule(rule);
        lookup_.m_relationships.list->AddRecord(relation);
        defect_.m_type = 51;
        defect_.m_priority = 62;
    }
    CDefect defect_;
};

TEST_F(LookupRelatedTest, ParentValueRemovesDisabledChildValuesAndClearsTheChild) {
    CAXDropdownData dropdown;
    lookup_.FillRelatedFieldValues(dropdown, 5, &defect_, false, 1);
    // Entries marks the selected entry with a star: here the selection has moved to 0 together
    // with the priority.
    EXPECT_EQ(Entries(dropdown), "*0:<none>|61:High");
    EXPECT_EQ(defect_.m_priority, 0);
}

TEST_F(LookupRelatedTest, KeepFlagKeepsTheCurrentChildValue) {
    CAXDropdownData dropdown;
    lookup_.FillRelatedFieldValues(dropdown, 5, &defect_, true, 1);
    EXPECT_EQ(Entries(dropdown), "0:<none>|61:High|*62:Low");
    EXPECT_EQ(defect_.m_priority, 62);

    // Another parent value disables nothing.
    defect_.m_type = 52;
    CAXDropdownData other;
    // keepCurrent is false on this path, so 62 stays only because type 52 has no rule.
    lookup_.FillValuesForDefinition(other, lookup_.GetFieldDefinition(AXFourCC("dfct"), 5), &defect_, 1);
    EXPECT_EQ(Entries(other), "0:<none>|61:High|*62:Low");
}

}  // namespace
