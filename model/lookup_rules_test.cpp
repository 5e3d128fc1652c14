/*
 * Exercises the rule checks, the rule and action texts and the trigger drop-downs against the
 * shared fixture's lookup. The validation tests build rules in memory, hand them to a manager,
 * fetch the rule set back and pass rule, set and manager together, because ValidateRule refuses to
 * work without all three. Ids such as filter 41, event 11 (Fix), states 7 and 8 and users 1 and 2
 * are expected to exist in the fixture, while 77 and 99 serve as ids that it lacks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_string_list.h"
#include "model/lookup.h"
#include "model/lookup_test_fixture.h"
#include "model/rule.h"
#include "model/rule_manager.h"

namespace {

using ax::testing::Entries;
using ax::testing::Str;

// Joins the messages into one string, so that a test can search it for one message or compare the
// whole when exactly one is expected.
std::string Joined(const CAXStringList& messages) {
    CAXString text;
    messages.Join(text, "|");
    return Str(text);
}

class LookupRulesTest : public ax::testing::LookupFixture {
protected:
    // A notification rule named name, in the "state change" set of the manager.
    CNotifyRule* NotifyRule(const char* name, int32_t filterId) {
        auto* rule = new CNotifyRule();
        rule->m_name = name;
        rule->m_filterId = filterId;
        rule->m_triggerType = kTriggerStateChange;
        // The rule must be in the manager before a test calls FindRuleList, which is expected to
        // return a set.
        notify_.AddRule(rule);
        return rule;
    }

    CNotifyRulesManager notify_;
};

TEST_F(LookupRulesTest, NotificationRulesNeedUniqueNamesKnownFiltersTemplatesAndEvents) {
    // Both rules share a name, and the second also gets a filter, template and event that the
    // lookup cannot find, so one call has to report all four problems.
    CNotifyRule* first = NotifyRule("Mail me", 41);
    CNotifyRule* second = NotifyRule("Mail me", 77);
    second->m_emailTemplateId = 99;
    second->AddAction(kActionSendEmail, kTargetLastOfEvent, 12345);
    const CFilterRuleList* set = notify_.FindRuleList(kTriggerStateChange, 0);
    ASSERT_NE(set, nullptr);
    CAXStringList messages;
    EXPECT_FALSE(lookup_.ValidateNotifyRule(second, set, &notify_, messages, false));
    const std::string all = Joined(messages);
    EXPECT_NE(
        all.find("The rule name you entered is not unique within this rule set.  Please enter a unique rule "
                 "name."),
        std::string::npos);
    EXPECT_NE(all.find("This rule has an invalid filter specified."), std::string::npos);
    EXPECT_NE(all.find("This rule's action is referencing an invalid state."), std::string::npos);
    EXPECT_NE(all.find("This rule has an invalid email template specified."), std::string::npos);

    // Renaming the first rule is enough to end the clash, as the set still refers to this same
    // object.
    first->m_name = "Mail everyone";
    first->m_emailTemplateId = 91;
    first->AddAction(kActionSendEmail, kTargetLastOfEvent, 11);
    CAXStringList clean;
    EXPECT_TRUE(lookup_.ValidateNotifyRule(first, set, &notify_, clean, false)) << Joined(clean);

    CAXStringList wrong;
    CAutoAssignRule assign;
    // A wrong rule type returns before ValidateRule runs, so its message is the only one.
    EXPECT_FALSE(lookup_.ValidateNotifyRule(&assign, set, &notify_, wrong, false));
    EXPECT_EQ(Joined(wrong), "Invalid rule type passed in for validation");
    CAXStringList missing;
    EXPECT_FALSE(lookup_.ValidateRule(first, nullptr, &notify_, missing, false));
    EXPECT_EQ(Joined(missing), "Invalid parameters were passed to the CAXLookup::ValidateRule(...).");
}

TEST_F(LookupRulesTest, AutoAssignmentRulesNeedAFilterAndAnAssigningEvent) {
    CAutoAssignRulesManager manager;
    auto* rule = new CAutoAssignRule();
    rule->m_name = "Route";
    rule->m_order = 1;
    // Filter 0 would pass ValidateRule alone, but auto-assignment asks for a filter. Event 99 is
    // not in the workflow.
    rule->m_filterId = 0;
    rule->m_assignEventId = 99;
    rule->AddAction(kActionAssign, kTargetEnteredBy);
    manager.AddRule(rule);
    const CFilterRuleList* set = manager.GetRuleList(1);
    ASSERT_NE(set, nullptr);
    CAXStringList messages;
    EXPECT_FALSE(lookup_.ValidateAutoAssignRule(rule, set, &manager, messages, false));
    EXPECT_NE(Joined(messages).find("A filter must be selected"), std::string::npos);
    EXPECT_NE(Joined(messages).find("An assignment type event must be selected"), std::string::npos);

    rule->m_filterId = 41;
    rule->m_assignEventId = 11;
    CAXStringList clean;
    EXPECT_TRUE(lookup_.ValidateAutoAssignRule(rule, set, &manager, clean, false)) << Joined(clean);
    CAXString text;
    // The full text is "Fix to Entered by user"; the limit of 6 cuts it after "Fix to".
    EXPECT_TRUE(lookup_.DescribeAutoAssignRule(rule, text, 6));
    EXPECT_EQ(Str(text), "Fix to");

    CNotifyRule notify;
    CAXStringList wrong;
    EXPECT_TRUE(lookup_.ValidateAutoAssignRule(&notify, set, &manager, wrong, false));
    EXPECT_EQ(Joined(wrong), "Invalid rule type passed in for validation");
}

// The rules list's Action column: the assign event only when the workflow
// holds it (a rule that only makes the record unassigned has none), then
// every live action.
TEST_F(LookupRulesTest, AutoAssignmentRuleTextsForEveryActionKind) {
    // A user of 0 means that the action gets no user list.
    struct Action {
        int32_t kind, value, user;
    };
    // event is the rule's assigning event: 0 and 99 find none, so the text starts with the
    // actions, while 11 puts "Fix to " in front.
    struct Case {
        int32_t event;
        std::vector<Action> actions;
        const char* text;
        bool described;
    } cases[] = {
        {0, {{kTargetUnassign, 0, 0}}, "Make it unassigned", true},
        {11, {{kTargetEnteredBy, 0, 0}}, "Fix to Entered by user", true},
        {11, {{kTargetFoundBy, 1, 0}}, "Fix to First found by user", true},
        {11, {{kTargetFoundBy, 2, 0}}, "Fix to Last found by user", true},
        {11, {{kTargetFoundBy, 3, 0}}, "Fix to Every found by user", true},
        {11, {{kTargetLastOfEvent, 11, 0}}, "Fix to Last user(s) to enter a(n) Fix event", true},
        {11, {{kTargetListedUsers, 0, 2}}, "Fix to Young, Al", true},
        {11,
         {{kTargetEnteredBy, 0, 0}, {kTargetFoundBy, 1, 0}, {kTargetListedUsers, 0, 1}},
         "Fix to Entered by user; First found by user; Adams, Zoe",
         true},
        // An event the workflow no longer holds is left out, not named "Unknown Event".
        {99, {{kTargetEnteredBy, 0, 0}}, "Entered by user", true},
        {11, {{kTargetLastOfEvent, 12, 0}}, "Fix to not found", false},
    };
    // Each case gets a new rule, so actions do not pile up, and the limit of -1 leaves the text
    // uncut.
    for (const Case& c : cases) {
        CAutoAssignRule rule;
        rule.m_assignEventId = c.event;
        for (const Action& a : c.actions) {
            CAdvDynamicArray users;
            if (a.user != 0) users.AppendValue(a.user);
            rule.AddAction(kActionAssign, a.kind, a.value, a.user != 0 ? &users : nullptr);
        }
        CAXString text;
        EXPECT_EQ(lookup_.DescribeAutoAssignRule(&rule, text, -1), c.described) << c.text;
        EXPECT_EQ(Str(text), c.text);
    }
    // A stored action flagged deleted is not described.
    CAutoAssignRule rule;
    rule.AddAction(kActionAssign, kTargetEnteredBy);
    rule.AddAction(kActionAssign, kTargetUnassign);
    // The action stays in the rule's list and is only flagged, so this shows that the flag alone
    // hides it.
    rule.m_actions.FindActionByKind(kTargetEnteredBy)->m_deleted = 1;
    CAXString text;
    EXPECT_TRUE(lookup_.DescribeAutoAssignRule(&rule, text, -1));
    EXPECT_EQ(Str(text), "Make it unassigned");
}

TEST_F(LookupRulesTest, ActionTexts) {
    CRuleAction action;
    action.m_actionType = kActionAssign;
    CAXString text;
    struct Case {
        int32_t target, value;
        const char* text;
        bool described;
    } cases[] = {
        {kTargetUnassign, 0, "Make it unassigned", true},
        {kTargetFoundBy, 1, "First found by user", true},
        {kTargetFoundBy, 3, "Every found by user", true},
        {kTargetLastOfEvent, 11, "Last user(s) to enter a(n) Fix event", true},
        {kTargetLastOfEvent, 12, "not found", false},
        {kTargetAssignedUsers, 0, "All assigned users", true},
        {kTargetRuleSetOwner, 0, "not found", false},
    };
    // The same text object is used for all cases, which works because DescribeRuleAssignment
    // empties it first.
    for (const Case& c : cases) {
        action.m_targetKind = c.target;
        action.m_value = c.value;
        EXPECT_EQ(lookup_.DescribeRuleAssignment(&action, text), c.described) << c.text;
        EXPECT_EQ(Str(text), c.text);
    }
    action.m_targetKind = kTargetListedUsers;
    action.m_userIds.AppendValue(1);
    action.m_userIds.AppendValue(2);
    EXPECT_TRUE(lookup_.DescribeRuleAssignment(&action, text));
    EXPECT_EQ(Str(text), "Adams, Zoe;Young, Al");
    // One unknown user makes the whole action fail, although the first two names are known.
    action.m_userIds.AppendValue(99);
    EXPECT_FALSE(lookup_.DescribeRuleAssignment(&action, text));
    action.m_actionType = 3;
    EXPECT_FALSE(lookup_.DescribeRuleAssignment(&action, text));
}

TEST_F(LookupRulesTest, TriggerChoicesCarryTheirRuleCounts) {
    NotifyRule("One", 41);
    CNotifyRule* disabled = NotifyRule("Two", 41);
    disabled->m_disabled = 1;
    CAXDropdownData triggers;
    // Both rules sit in the general state change set, so only entry 100 gets counts: two rules,
    // one of them disabled. Entries 108 and 109 are states 7 and 8 plus 101.
    lookup_.FillRuleTriggers(triggers, &notify_, 2);
    EXPECT_EQ(
        Entries(triggers),
        "*8:Bug is assigned|2:Bug is created|3:Bug is merged|4:Bug is assigned a number|5:Bug is renumbered|"
        "6:Bug is changed|7:Bug has action added, edited, or deleted|100:Bug is changing state [2 rules, 1 "
        "enabled]|108:Bug enters Open state|109:Bug enters Closed state");

    // Auto-assignment offers the states where an assigning event keeps the state.
    CAXDropdownData none;
    lookup_.FillAutoAssignEvents(none);
    // The fixture's own events give no choice, so the drop-down stays empty until the event below
    // is added.
    EXPECT_FALSE(lookup_.HasAutoAssignEvents());
    auto* reassign = new CEventDefinition();
    reassign->m_recordId = 12;
    reassign->m_Name = "Reassign";
    reassign->m_AssignEff = kAssignNew;
    // With result state 0 the event keeps the state; the transition below then ties it to state 7,
    // so that state alone is offered, under its plain id 7 instead of 108.
    reassign->m_RsltStates.AppendValue(0);
    workflow_.GetEvents()->AddItem(reassign);
    auto* entry = new CTransition();
    entry->m_StateRecID = 7;
    entry->m_EventIDs.AppendValue(12);
    workflow_.GetTransitions()->AddItem(entry);
    EXPECT_TRUE(lookup_.HasAutoAssignEvents());
    CAXDropdownData states;
    lookup_.FillAutoAssignEvents(states);
    EXPECT_EQ(Entries(states), "7:Bug enters Open state");
}

}  // namespace
