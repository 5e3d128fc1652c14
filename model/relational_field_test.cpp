/*
 * Checks the field relationship classes: disabled-value rules, the tree queries of the list, and
 * reads that append, replace or refuse. List tests share a fixture of three relationships that is
 * built anew for each test, while the record and refusal tests make their own objects. Rules pass
 * to a record and records to a list, which own them from then on, so the tests do not free the
 * helpers' raw pointers. A buffer filled by hand is set back to kHeaderSize before it is read.
 */
#include "model/relational_field.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/values/ax_req_buffer.h"
#include "testing/wire.h"

namespace {

CParentChildRule* Rule(int32_t parentValue, std::vector<int32_t> disabled) {
    auto* rule = new CParentChildRule();
    rule->m_parentValueId = parentValue;
    for (int32_t v : disabled) rule->AppendValue(v);
    return rule;
}

CRelationalFieldRecord* Relation(int32_t recordId, int32_t parent, int32_t child) {
    auto* record = new CRelationalFieldRecord();
    record->m_recordId = recordId;
    record->m_parentFieldId = parent;
    record->m_childFieldId = child;
    return record;
}

// Product (3) -> Component (24) -> custom field 301; version 12 under product.
class CRelationalFieldRecordListTest : public ::testing::Test {
protected:
    void SetUp() override {
        CRelationalFieldRecord* components = Relation(1, 3, 24);
        components->AddRule(Rule(0, {7}));
        // Two rules with different lists show that value 7 is disabled under both parents but 8
        // under parent value 5 alone.
        components->AddRule(Rule(5, {7, 8}));
        list_.AddRecord(components);
        list_.AddRecord(Relation(2, 24, 301));
        list_.AddRecord(Relation(3, 3, 12));
    }
    CRelationalFieldRecordList list_;
};

TEST_F(CRelationalFieldRecordListTest, RulesDisableChildValuesPerParentValue) {
    const CRelationalFieldRecord* record = list_.FindByChildField(24);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->IsChildValueAllowed(5, 8));
    EXPECT_TRUE(record->IsChildValueAllowed(5, 9));
    EXPECT_FALSE(record->IsChildValueAllowed(0, 7));                      // parent not set
    EXPECT_TRUE(record->IsChildValueAllowed(6, 7));                       // no rule for 6
    EXPECT_TRUE(list_.FindByChildField(301)->IsChildValueAllowed(1, 1));  // no rules at all
}

TEST_F(CRelationalFieldRecordListTest, TreeQueries) {
    EXPECT_EQ(list_.GetParentField(301), 24);
    // The walk climbs from 301 to 24 and on to 3, which has no parent. Field 3 itself gives 0, not
    // its own id.
    EXPECT_EQ(list_.GetRootField(301), 3);
    EXPECT_EQ(list_.GetRootField(3), 0);
    EXPECT_TRUE(list_.IsParentField(24));
    EXPECT_FALSE(list_.IsParentField(301));
    EXPECT_EQ(list_.GetFieldRoles(24), kFieldRoleParent | kFieldRoleChild);
    EXPECT_EQ(list_.GetFieldRoles(99), 0);
    // The returned list belongs to the caller, but its records still belong to list_.
    std::unique_ptr<LList> children(list_.GetRelationsOfParentField(3));
    ASSERT_NE(children, nullptr);
    EXPECT_EQ(children->GetCount(), 2);
    EXPECT_EQ(list_.GetRelationsOfParentField(301), nullptr);

    // A deleted relationship drops out of the queries but still has its roles.
    CRelationalFieldRecord* versions = list_.FindByChildField(12);
    ASSERT_TRUE(list_.DeleteRecord(versions));
    // Record 3 has a stored id, so it is only flagged and the count stays 3.
    EXPECT_EQ(list_.GetCount(), 3);
    EXPECT_EQ(list_.FindByChildField(12), nullptr);
    EXPECT_EQ(list_.GetFieldRoles(12), kFieldRoleChild);
    // Record id -1 marks a relationship that was never stored, so deleting it takes it out: the
    // count goes to 4 and back to 3.
    CRelationalFieldRecord* fresh = Relation(-1, 3, 13);
    list_.AddRecord(fresh);
    ASSERT_TRUE(list_.DeleteRecord(fresh));
    EXPECT_EQ(fresh, nullptr);
    EXPECT_EQ(list_.GetCount(), 3);
}

TEST_F(CRelationalFieldRecordListTest, ACycleFromTheWireDoesNotHangTheRootWalk) {
    // This closes the loop 301, 24, 3, 301, so no field is topmost. The walk only has to end with
    // some field.
    list_.AddRecord(Relation(4, 301, 3));
    EXPECT_NE(list_.GetRootField(301), 0);
}

TEST_F(CRelationalFieldRecordListTest, RoundTripsAndAReadReplacesTheList) {
    CRelationalFieldRecordList copy;
    // This relationship must be gone after the read.
    copy.AddRecord(Relation(9, 1, 2));
    ASSERT_TRUE(ax::testing::RoundTrips(list_, copy));
    ASSERT_EQ(copy.GetCount(), 3);
    EXPECT_EQ(copy.GetRecord(1)->GetRuleCount(), 2);
    EXPECT_EQ(copy.FindByChildField(2), nullptr);
}

TEST(CRelationalFieldRecordTest, ReadsAppendToARecordAndARule) {
    CRelationalFieldRecord record;
    record.AddRule(Rule(1, {2}));
    CRelationalFieldRecord incoming;
    incoming.AddRule(Rule(3, {4, 5}));
    CAXReqBuffer buffer;
    incoming.WriteToBuffer(buffer);
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    ASSERT_TRUE(record.ReadFromBuffer(buffer));
    EXPECT_EQ(record.GetRuleCount(), 2);
    // Removing the first rule moves the rule for value 3 down to index 1.
    record.RemoveRuleForParentValue(1);
    ASSERT_EQ(record.GetRuleCount(), 1);
    EXPECT_EQ(record.GetRule(1)->m_parentValueId, 3);

    CParentChildRule rule;
    rule.AppendValue(9);
    CAXReqBuffer ruleBuffer;
    // Parent value 4, two ids, then 10 and 11; with the 9 already held the rule ends with three.
    ruleBuffer.WriteInt(4).WriteInt(2).WriteInt(10).WriteInt(11);
    ruleBuffer.SetPosition(CAXReqBuffer::kHeaderSize);
    ASSERT_TRUE(rule.ReadFromBuffer(ruleBuffer));
    EXPECT_EQ(rule.GetCount(), 3);
    EXPECT_EQ(rule.m_parentValueId, 4);
}

TEST(CRelationalFieldRecordTest, NegativeOrOversizedCountsAreRefused) {
    struct Case {
        std::vector<int32_t> words;
    } cases[] = {
        {{1, -3}},    // rule count
        {{1, 1000}},  // more ids than bytes
    };
    // The first word is the parent value id and the second the count, with no ids behind it.
    for (const Case& c : cases) {
        CAXReqBuffer buffer;
        for (int32_t w : c.words) buffer.WriteInt(w);
        buffer.SetPosition(CAXReqBuffer::kHeaderSize);
        CParentChildRule rule;
        EXPECT_FALSE(rule.ReadFromBuffer(buffer));
        EXPECT_EQ(rule.GetCount(), 0);
    }
    CAXReqBuffer buffer;
    buffer.WriteInt(-2);
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    CRelationalFieldRecordList list;
    EXPECT_FALSE(list.ReadFromBuffer(buffer));
    EXPECT_EQ(list.GetCount(), 0);
}

}  // namespace
