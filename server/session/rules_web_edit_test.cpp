// The web rule editor's state: a new rule list joins its manager only when
// it was changed, and a new rule without a list to join goes.
#include "server/session/rules_web_edit.h"

#include <gtest/gtest.h>

#include "model/rule.h"
#include "model/rule_manager.h"

namespace {

TEST(RulesWebEditTest, ANewListJoinsTheManagerOnlyWhenItChanged) {
    CFilterRulesMgrWebEditObj edit;
    auto* manager = new CNotifyRulesManager();
    edit.SetManager(manager, true);
    edit.SetRuleList(new CNotifyRuleList(kTriggerStateChange, 4), false);
    edit.EndRuleListEdit();
    EXPECT_EQ(manager->GetRuleListCount(), 0) << "an untouched new list leaves the manager as it was";

    auto* list = new CNotifyRuleList(kTriggerStateChange, 4);
    edit.SetRuleList(list, false);
    auto* rule = new CNotifyRule();
    rule->m_name = "Tell";
    rule->m_triggerType = kTriggerStateChange;
    rule->m_triggerValue = 4;
    edit.SetRule(rule, 1, false);
    EXPECT_EQ(edit.GetRule(kTriggerStateChange, 4, 1), rule);
    EXPECT_EQ(edit.GetRule(kTriggerStateChange, 5, 1), nullptr);
    edit.EndRuleEdit();
    edit.EndRuleListEdit();
    ASSERT_EQ(manager->GetRuleListCount(), 1);
    EXPECT_EQ(manager->FindRuleList(kTriggerStateChange, 4)->GetCount(), 1);
}

TEST(RulesWebEditTest, ANewRuleWithoutAListGoesAndABorrowedManagerStays) {
    CNotifyRulesManager own;
    {
        CFilterRulesMgrWebEditObj edit;
        edit.SetManager(&own, false);
        EXPECT_EQ(edit.GetManager(own.m_ownerId), &own);
        EXPECT_EQ(edit.GetManager(own.m_ownerId + 1), nullptr);
        edit.SetRule(new CNotifyRule(), 1, false);
        // Ending the edit of a new rule while no list is held deletes the rule
        // (the sanitizer build sees a leak otherwise).
        edit.EndRuleEdit();
    }
    EXPECT_EQ(own.GetRuleListCount(), 0) << "the borrowed manager outlives the edit";
}

}  // namespace
