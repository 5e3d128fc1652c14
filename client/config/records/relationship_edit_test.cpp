#include "client/config/records/relationship_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/lookup_test_fixture.h"

namespace ax::client {
namespace {

// The lookup's project has the relationship Type (4) -> Platform (301).
class RelationshipEditTest : public ax::testing::LookupFixture {
protected:
    CRelationalFieldRecordList& List() { return *lookup_.m_relationships.list; }
    CRelationalFieldRecord* Relate(int32_t parent, int32_t child, int32_t recordId) {
        auto* relation = new CRelationalFieldRecord();
        relation->m_recordId = recordId;
        relation->m_parentFieldId = parent;
        relation->m_childFieldId = child;
        List().AddRecord(relation);
        return relation;
    }
    std::vector<int32_t> Candidates(int32_t parent) {
        CAXDropdownData dropdown;
        FillChildCandidates(lookup_, List(), parent, dropdown);
        std::vector<int32_t> ids;
        for (int32_t i = 1; i <= dropdown.GetCount(); ++i) {
            int32_t id = 0;
            dropdown.GetIdAt(i, &id);
            ids.push_back(id);
        }
        return ids;
    }
    static std::vector<std::pair<int32_t, std::vector<int32_t>>> Rules(const CRelationalFieldRecord& relation) {
        std::vector<std::pair<int32_t, std::vector<int32_t>>> out;
        for (int32_t r = 1; r <= relation.GetRuleCount(); ++r) {
            const CParentChildRule* rule = relation.GetRule(r);
            std::vector<int32_t> ids;
            for (int32_t i = 1; i <= rule->GetCount(); ++i) ids.push_back(rule->GetValueAt(i));
            out.emplace_back(rule->m_parentValueId, ids);
        }
        return out;
    }
};

TEST_F(RelationshipEditTest, ChildCandidatesLeaveOutTheParentItsRootAndEveryFieldThatHasAParent) {
    Relate(3, 5, 2);
    const struct {
        int32_t parent;
        std::vector<int32_t> children;
    } cases[] = {
        // Platform and Priority have their parents already.
        {4, {3, 43, 24, 33, 12, 11, 13}},
        // Priority's root Product is left out; Type, the root of another tree, is offered.
        {5, {4, 43, 24, 33, 12, 11, 13}},
        // Platform's root Type is left out.
        {301, {3, 43, 24, 33, 12, 11, 13}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parent);
        EXPECT_EQ(Candidates(c.parent), c.children);
    }
    // A relationship flagged deleted frees its child again.
    CRelationalFieldRecord* platformToPriority = List().FindByChildField(5);
    ASSERT_TRUE(List().DeleteRecord(platformToPriority));
    EXPECT_EQ(Candidates(4), (std::vector<int32_t>{3, 43, 5, 24, 33, 12, 11, 13}));
    // Nine possible children (the built-in ones and Platform): eight relationships at most.
    EXPECT_EQ(MaxRelationships(lookup_), 9);
}

TEST_F(RelationshipEditTest, UntickedChildValuesBecomeTheParentValuesRuleAndNoneLeavesNoRule) {
    CRelationalFieldRecord& relation = *List().GetRecord(1);
    SetDisabledChildValues(relation, 51, {71, 72});
    // The not-set parent value has a rule of its own.
    SetDisabledChildValues(relation, 0, {72});
    EXPECT_EQ(Rules(relation), (std::vector<std::pair<int32_t, std::vector<int32_t>>>{{51, {71, 72}}, {0, {72}}}));
    EXPECT_FALSE(relation.IsChildValueAllowed(0, 72));
    EXPECT_TRUE(relation.IsChildValueAllowed(52, 72));
    // A rule is replaced, never added to; ticking everything removes it; a 0 is never kept.
    SetDisabledChildValues(relation, 51, {72, 0});
    SetDisabledChildValues(relation, 0, {});
    SetDisabledChildValues(relation, 52, {0});
    EXPECT_EQ(Rules(relation), (std::vector<std::pair<int32_t, std::vector<int32_t>>>{{51, {72}}}));
}

}  // namespace
}  // namespace ax::client
