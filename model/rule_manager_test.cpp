/*
 * Exercises rule lists and rule-set managers with GoogleTest: adding rules, wire round trips, deep
 * copies, damaged input and the clean-ups after a state, event, filter, template or user goes.
 * Rules come from MakeRule on the heap and are usually handed to a manager or list, which owns
 * them from then on, so the raw pointers a test keeps are good only while that owner lives. Wire
 * tests write to a CAXReqBuffer, whose body starts at kHeaderSize, and read it back into another
 * object. Lists, rules and messages are indexed from 1.
 */
#include "model/rule_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_string_list.h"
#include "testing/wire.h"

namespace {

using ax::testing::RoundTrips;

// Builds a rule on the heap; the caller owns it until AddRule or AddItem takes it. The order
// number defaults to 1 because an auto-assignment manager treats 0 as the default rule, which it
// copies and does not take.
template <class Rule = CNotifyRule>
Rule* MakeRule(const char* name, int32_t type, int32_t value, int32_t order = 1, int32_t filterId = 0) {
    auto* rule = new Rule();
    rule->m_name.Assign(name);
    rule->m_triggerType = type;
    rule->m_triggerValue = value;
    rule->m_order = order;
    rule->m_filterId = filterId;
    // One action is enough for the rule to pass validation, so a test that wants a failure has to
    // cause it by other means.
    rule->AddAction(kActionSendEmail, kTargetEnteredBy);
    return rule;
}

// Copies the messages out so that a test can compare text, number and order in one step.
std::vector<std::string> Messages(const CAXStringList& list) {
    std::vector<std::string> messages;
    for (int32_t i = 1; i <= list.GetCount(); ++i) messages.emplace_back(list.GetAt(i)->GetCString());
    return messages;
}

TEST(RulesManagerTest, AddRuleMakesOneListPerTrigger) {
    CNotifyRulesManager manager;
    EXPECT_FALSE(manager.HasRuleLists());
    EXPECT_FALSE(manager.AddRule(nullptr));
    ASSERT_TRUE(manager.AddRule(MakeRule("a", kTriggerStateChange, 0)));
    ASSERT_TRUE(manager.AddRule(MakeRule("b", kTriggerStateChange, 4)));
    // Same type and value as "a", so it joins that list; "b" differs in value alone and gets its
    // own. Three rules therefore give two lists.
    ASSERT_TRUE(manager.AddRule(MakeRule("c", kTriggerStateChange, 0)));
    ASSERT_EQ(manager.GetRuleListCount(), 2);

    CFilterRuleList* anyState = manager.FindRuleList(kTriggerStateChange, 0);
    CFilterRuleList* state4 = manager.FindRuleList(kTriggerStateChange, 4);
    ASSERT_NE(anyState, nullptr);
    ASSERT_NE(state4, nullptr);
    EXPECT_NE(anyState, state4);
    EXPECT_EQ(anyState->GetCount(), 2);
    // The list came from the manager's own CreateRuleList, so it has the notification type that
    // the template clean-up needs.
    EXPECT_NE(dynamic_cast<CNotifyRuleList*>(anyState), nullptr);
    EXPECT_EQ(manager.FindRuleList(kTriggerCreated, 0), nullptr);
}

TEST(RulesManagerTest, AutoAssignRuleNumberedZeroBecomesTheDefaultRule) {
    CAutoAssignRulesManager manager;
    CAutoAssignRule* regular = MakeRule<CAutoAssignRule>("first", kTriggerStateChange, 7, 1);
    regular->m_disabled = 1;
    ASSERT_TRUE(manager.AddRule(regular));
    // This rule may live on the stack: its order number is 0, so the manager copies it into the
    // list's default rule and never frees it.
    CAutoAssignRule fallback;
    // The trigger type needs no setting, as a new auto-assignment rule starts with
    // kTriggerStateChange. The value 7 leads it to the list of the first rule.
    fallback.m_triggerValue = 7;
    fallback.m_assignEventId = 12;
    fallback.AddAction(kActionAssign, kTargetUnassign);
    ASSERT_TRUE(manager.AddRule(&fallback));

    ASSERT_EQ(manager.GetRuleListCount(), 1);
    CAutoAssignRuleList* list = manager.GetAutoAssignList(1);
    ASSERT_NE(list, nullptr);
    // Starts at -1 so that an enabled count left unwritten could not pass for the expected 0.
    int32_t enabled = -1;
    // The default rule is kept outside the list's items, so just the regular rule counts, and that
    // one is disabled.
    EXPECT_EQ(list->CountRules(&enabled), 1);
    EXPECT_EQ(enabled, 0);
    EXPECT_EQ(list->m_defaultRule.m_assignEventId, 12);
    EXPECT_NE(list->m_defaultRule.m_actions.FindActionByKind(kTargetUnassign), nullptr);
}

TEST(RulesManagerTest, InitDefaultRuleTakesTheTriggerAndUnassigns) {
    CAutoAssignRuleList list(kTriggerStateChange, 5);
    list.InitDefaultRule();
    EXPECT_EQ(list.m_defaultRule.m_triggerValue, 5);
    const CRuleAction* action = list.m_defaultRule.m_actions.FindActionByKind(kTargetUnassign);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->m_actionType, kActionAssign);
}

TEST(RulesManagerTest, ManagersRoundTripWithTheirListsInOrder) {
    CNotifyRulesManager notify;
    notify.m_ownerId = 42;
    notify.AddRule(MakeRule("x", kTriggerCreated, 0));
    CNotifyRule* deleted = MakeRule("y", kTriggerStateChange, 3);
    deleted->m_recordId = 8;
    // A stored rule flagged deleted still has to travel, so that the receiver learns of the
    // deletion.
    deleted->m_deleted = 1;
    notify.AddRule(deleted);
    CNotifyRulesManager notifyCopy;
    // Reading must replace what the target held; if it appended, there would be three lists and
    // not two.
    notifyCopy.AddRule(MakeRule("stale", kTriggerMerged, 0));
    ASSERT_TRUE(RoundTrips(notify, notifyCopy));
    EXPECT_EQ(notifyCopy.m_ownerId, 42);
    ASSERT_EQ(notifyCopy.GetRuleListCount(), 2);
    EXPECT_EQ(notifyCopy.GetRuleList(1)->m_triggerType, kTriggerCreated);
    EXPECT_EQ(notifyCopy.GetRuleList(2)->m_triggerValue, 3);
    EXPECT_EQ(notifyCopy.GetRuleList(2)->GetRule(1)->m_deleted, 1);
    EXPECT_NE(dynamic_cast<CNotifyRule*>(notifyCopy.GetRuleList(2)->GetRule(1)), nullptr);

    CAutoAssignRulesManager assign;
    assign.AddRule(MakeRule<CAutoAssignRule>("r1", kTriggerStateChange, 2, 1));
    assign.AddRule(MakeRule<CAutoAssignRule>("r2", kTriggerStateChange, 2, 2));
    // Gives the default rule an action, so the check on the copy shows that it was carried behind
    // the two regular rules.
    assign.GetAutoAssignList(1)->InitDefaultRule();
    CAutoAssignRulesManager assignCopy;
    ASSERT_TRUE(RoundTrips(assign, assignCopy));
    ASSERT_EQ(assignCopy.GetRuleListCount(), 1);
    EXPECT_EQ(assignCopy.GetAutoAssignList(1)->GetCount(), 2);
    EXPECT_NE(assignCopy.GetAutoAssignList(1)->m_defaultRule.m_actions.FindActionByKind(kTargetUnassign),
              nullptr);

    // A manager without lists has a wire form too: the owner id and a list count of 0.
    ASSERT_TRUE(RoundTrips(CNotifyRulesManager()));
}

TEST(RulesManagerTest, CopyToReplacesTheTargetsLists) {
    CAutoAssignRulesManager source;
    CAutoAssignRule* rule = MakeRule<CAutoAssignRule>("r", kTriggerStateChange, 2, 1, 9);
    rule->m_recordId = 77;
    source.AddRule(rule);
    CAutoAssignRulesManager target;
    // A list for another state, which CopyTo has to drop; merging would leave two lists.
    target.AddRule(MakeRule<CAutoAssignRule>("old", kTriggerStateChange, 5));
    source.CopyTo(target);
    ASSERT_EQ(target.GetRuleListCount(), 1);
    const CFilterRule* copy = target.GetRuleList(1)->GetRule(1);
    // Both managers own their rules, so a shared pointer would be freed twice. The record id is
    // copied all the same.
    EXPECT_NE(copy, rule);
    EXPECT_EQ(copy->m_recordId, 77);
    EXPECT_EQ(copy->m_filterId, 9);
}

TEST(RulesManagerTest, MissingListStillTakesItsPlaceAndTheDefaultRule) {
    // A list count of -1 ends the list's read before its trigger; the
    // auto-assignment list still reads its default rule behind it.
    CAXReqBuffer buffer;
    // Owner id 0, one list, and that list's rule count of -1. The default rule follows directly,
    // with no trigger fields in between.
    buffer.WriteInt(0).WriteInt(1).WriteInt(-1);
    CAutoAssignRule fallback;
    fallback.m_assignEventId = 3;
    fallback.WriteToBuffer(buffer);
    // Moves back to the start of the body, since writing left the position at the end.
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    CAutoAssignRulesManager manager;
    EXPECT_TRUE(manager.ReadFromBuffer(buffer));
    ASSERT_EQ(manager.GetRuleListCount(), 1);
    EXPECT_EQ(manager.GetAutoAssignList(1)->m_defaultRule.m_assignEventId, 3);
    // Nothing left over shows that the reader did not take trigger fields out of the default
    // rule's bytes.
    EXPECT_EQ(buffer.GetRemaining(), 0u);
}

TEST(RulesManagerTest, BodiesCutShortAreRefusedWithoutHarm) {
    CAutoAssignRulesManager manager;
    CAutoAssignRule* rule = MakeRule<CAutoAssignRule>("r", kTriggerStateChange, 2, 1);
    CAdvDynamicArray users;
    users.AppendValue(4);
    users.AppendValue(5);
    // Adds a text and a counted id array to the body, so that some of the cuts below fall inside
    // them.
    rule->AddAction(kActionAssign, kTargetListedUsers, 0, &users);
    manager.AddRule(rule);
    manager.GetAutoAssignList(1)->InitDefaultRule();
    CAXReqBuffer whole;
    whole.Reset();
    manager.WriteToBuffer(whole);
    // Tries each length from the bare header up to one byte short of the whole message. Even the
    // loss of the last byte must be noticed.
    for (uint32_t size = CAXReqBuffer::kHeaderSize; size < whole.GetLength(); ++size) {
        CAXReqBuffer cut;
        // A result other than 0 means the shortened message was loaded, so the refusal below comes
        // from the manager's reader.
        ASSERT_NE(cut.LoadMessage(whole.GetData(), size), 0u);
        CAutoAssignRulesManager reader;
        EXPECT_FALSE(reader.ReadFromBuffer(cut)) << size;
        // A damaged list may or may not be kept after the failure, but there can never be more
        // than the one that was announced.
        EXPECT_LE(reader.GetRuleListCount(), 1) << size;
    }
    // Below the manager, every reader says when its part was cut short.
    CAXReqBuffer list;
    list.Reset();
    manager.GetAutoAssignList(1)->WriteToBuffer(list);
    for (uint32_t size = CAXReqBuffer::kHeaderSize; size < list.GetLength(); ++size) {
        CAXReqBuffer cut;
        ASSERT_NE(cut.LoadMessage(list.GetData(), size), 0u);
        // A list read by itself must report the cut too, because the manager relies on that result
        // to refuse the rule set.
        CAutoAssignRuleList reader;
        EXPECT_FALSE(reader.ReadFromBuffer(cut)) << size;
    }
}

TEST(RulesManagerTest, CountsBeyondTheBufferAreRefused) {
    CAXReqBuffer managerBuffer;
    // Announces 100000 lists with no bytes behind the count. The count is checked before a list is
    // read, so the manager stays empty.
    managerBuffer.WriteInt(0).WriteInt(100000);
    managerBuffer.SetPosition(CAXReqBuffer::kHeaderSize);
    CNotifyRulesManager manager;
    EXPECT_FALSE(manager.ReadFromBuffer(managerBuffer));
    EXPECT_FALSE(manager.HasRuleLists());

    CAXReqBuffer listBuffer;
    // Announces 5000 rules while only the eight bytes of the two trigger fields are left, so no
    // rule may be created.
    listBuffer.WriteInt(5000).WriteInt(1).WriteInt(0);
    listBuffer.SetPosition(CAXReqBuffer::kHeaderSize);
    CNotifyRuleList list;
    EXPECT_FALSE(list.ReadFromBuffer(listBuffer));
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(RulesManagerTest, ReplaceFilterAndTemplateIdsCountChangedRules) {
    CNotifyRulesManager manager;
    manager.AddRule(MakeRule("a", kTriggerCreated, 0, 1, 5));
    manager.AddRule(MakeRule("b", kTriggerChanged, 0, 1, 5));
    CNotifyRule* deleted = MakeRule("c", kTriggerChanged, 0, 2, 5);
    deleted->m_recordId = 3;
    deleted->m_deleted = 1;
    deleted->m_emailTemplateId = 8;
    manager.AddRule(deleted);
    // Moves "a" from filter 5 to 6, which leaves "b" and the deleted "c" on filter 5.
    manager.FindRuleList(kTriggerCreated, 0)->GetRule(1)->m_filterId = 6;
    static_cast<CNotifyRule*>(manager.FindRuleList(kTriggerChanged, 0)->GetRule(1))->m_emailTemplateId = 8;

    // Both "b" and "c" name filter 5, but a rule flagged deleted is neither changed nor counted,
    // so the result is 1.
    EXPECT_EQ(manager.ReplaceFilterId(5, -1), 1);
    EXPECT_EQ(deleted->m_filterId, 5);
    CAdvDynamicArray filters;
    filters.AppendValue(6);
    filters.AppendValue(99);
    // Filter 6 is found in "a" and 99 nowhere, so the total over both ids is 1 + 0.
    EXPECT_EQ(manager.ReplaceFilterIds(filters, -1), 1);
    EXPECT_EQ(manager.FindRuleList(kTriggerCreated, 0)->GetRule(1)->m_filterId, -1);

    CAdvDynamicArray templates;
    templates.AppendValue(8);
    // Template 8 is named by "b" and by the deleted "c"; again just the live rule changes.
    EXPECT_EQ(manager.ReplaceEmailTemplateIds(templates, -1), 1);
    EXPECT_EQ(deleted->m_emailTemplateId, 8);
    EXPECT_EQ(CNotifyRulesManager().ReplaceFilterId(1, 2), 0);
}

TEST(RulesManagerTest, ListCleanUpsCountTheRulesTheyChanged) {
    CAutoAssignRuleList list(kTriggerStateChange, 1);
    CAutoAssignRule* a = MakeRule<CAutoAssignRule>("a", kTriggerStateChange, 1, 1);
    a->m_assignEventId = 4;
    CAutoAssignRule* b = MakeRule<CAutoAssignRule>("b", kTriggerStateChange, 1, 2);
    CAdvDynamicArray users;
    users.AppendValue(6);
    users.AppendValue(7);
    b->AddAction(kActionAssign, kTargetListedUsers, 0, &users);
    list.AddItem(a);
    list.AddItem(b);
    // Only "a" names event 4; "b" still has its initial event id of 0.
    EXPECT_EQ(list.ReplaceEventReferences(4, -1), 1);
    EXPECT_EQ(a->m_assignEventId, -1);
    EXPECT_EQ(list.RemoveUserFromRules(7, 0), 1);
    // The first call took user 7 out of "b", so a repeat finds nothing to change and counts 0.
    EXPECT_EQ(list.RemoveUserFromRules(7, 0), 0);
    EXPECT_STREQ(b->m_actions.FindActionByKind(kTargetListedUsers)->m_text.GetCString(), "6");
}

TEST(RulesManagerTest, RuleNamesAreUniqueCaseSensitively) {
    CNotifyRuleList list(kTriggerCreated, 0);
    CNotifyRule* first = MakeRule("Alpha", kTriggerCreated, 0);
    CNotifyRule* gone = MakeRule("Beta", kTriggerCreated, 0);
    gone->m_recordId = 2;
    gone->m_deleted = 1;
    list.AddItem(first);
    list.AddItem(gone);
    CNotifyRule candidate;
    candidate.m_name.Assign("alpha");
    EXPECT_TRUE(list.IsRuleNameUnique(&candidate));
    candidate.m_name.Assign("Alpha");
    EXPECT_FALSE(list.IsRuleNameUnique(&candidate));
    // The rule is already in the list under this very name. It is not compared with itself, so a
    // stored rule can be validated again without a name clash.
    EXPECT_TRUE(list.IsRuleNameUnique(first));
    // The one "Beta" in the list is flagged deleted, which frees its name for a new rule.
    candidate.m_name.Assign("Beta");
    EXPECT_TRUE(list.IsRuleNameUnique(&candidate));
}

TEST(RulesManagerTest, ValidateRuleNeedsARuleAndItsList) {
    CNotifyRulesManager manager;
    CAXStringList errors;
    EXPECT_FALSE(manager.ValidateRule(nullptr, nullptr, errors, false));
    EXPECT_EQ(Messages(errors),
              (std::vector<std::string>{"An invalid object was passed in for validation."}));

    // Validation does not take the rule, so the test has to free it.
    std::unique_ptr<CNotifyRule> rule(MakeRule("r", kTriggerCreated, 0));
    errors.DeleteAll();
    // Without a list argument the manager looks one up by the rule's trigger, and this manager has
    // none.
    EXPECT_FALSE(manager.ValidateRule(rule.get(), nullptr, errors, false));
    EXPECT_EQ(Messages(errors),
              (std::vector<std::string>{"The rule list this rule belongs to was unable to be retrieved."}));

    CNotifyRuleList list(kTriggerCreated, 0);
    errors.DeleteAll();
    // The list passed in is used as it is; the rule need not be in it, nor the list in the
    // manager.
    EXPECT_TRUE(manager.ValidateRule(rule.get(), &list, errors, false));
    EXPECT_TRUE(errors.GetCount() == 0);

    rule->m_name.Empty();
    // The error list was still empty after the valid run, so the count of 1 belongs to the empty
    // name alone.
    EXPECT_FALSE(manager.ValidateRule(rule.get(), &list, errors, false));
    EXPECT_EQ(errors.GetCount(), 1);
}

}  // namespace

namespace {

TEST(RulesManagerTest, DeletingAStateDropsTheRulesThatFireOnEnteringIt) {
    CNotifyRulesManager manager;
    manager.AddRule(MakeRule("enters a", kTriggerStateChange, 4));
    manager.AddRule(MakeRule("enters b", kTriggerStateChange, 4));
    manager.AddRule(MakeRule("other state", kTriggerStateChange, 5));
    manager.AddRule(MakeRule("created", kTriggerCreated, 0));
    CAdvDynamicArray states;
    states.AppendValue(4);
    states.AppendValue(9);
    // State 4 held two rules and state 9 has no list, so the total is 2 + 0. The lists for state 5
    // and for creation stay.
    EXPECT_EQ(manager.DeleteStateRuleLists(states), 2);
    EXPECT_EQ(manager.FindRuleList(kTriggerStateChange, 4), nullptr);
    EXPECT_NE(manager.FindRuleList(kTriggerStateChange, 5), nullptr);
    EXPECT_EQ(manager.GetRuleListCount(), 2);
}

TEST(RulesManagerTest, DeletedEventsLeaveTheRulesThatNamedThem) {
    CAutoAssignRulesManager manager;
    auto* rule = MakeRule<CAutoAssignRule>("assign", kTriggerStateChange, 1);
    rule->m_assignEventId = 12;
    manager.AddRule(rule);
    // The pair for event 12 changes the rule. The pair for 13 matches nothing, since the rule now
    // holds -1, and the total stays 1.
    EXPECT_EQ(manager.ReplaceAllInRules({{12, -1}, {13, -1}}), 1);
    EXPECT_EQ(rule->m_assignEventId, -1);
    EXPECT_EQ(manager.ReplaceInRules(12, -1), 0) << "nothing names the event any more";
}

}  // namespace
