/*
 * Exercises single rules and their actions with GoogleTest: wire forms, copies, defaults,
 * validation, display texts, the clean-ups after users or events go, and the filling of a rule
 * from a web form. Actions enter a rule through AddAction, as new ones, or through
 * AddStoredAction, which gives them a record id; that difference decides whether a deletion frees
 * or flags them. Forms are put together with TaggedValues and go to SetFromTaggedValues for the
 * fields and to SetActionsFromTaggedValues for the actions. Expected texts are written out in
 * full, so a change of wording shows up here.
 */
#include "model/rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_string_list.h"
#include "model/record_kinds.h"
#include "testing/wire.h"
#include "testing/values.h"

namespace {

using ax::testing::Ids;

using ax::testing::RoundTrips;

// Appends without clearing, so the array must start empty if it is to hold exactly these ids.
void SetIds(CAdvDynamicArray& ids, std::initializer_list<int32_t> values) {
    for (int32_t value : values) ids.AppendValue(value);
}

// Gives the messages as plain strings, so that one comparison covers their text, number and order.
std::vector<std::string> RuleTestMessages(const CAXStringList& list) {
    std::vector<std::string> messages;
    for (int32_t i = 1; i <= list.GetCount(); ++i) messages.emplace_back(list.GetAt(i)->GetCString());
    return messages;
}

// A web form's entries: every tag travels byte-reversed, the rule fields and
// the check boxes and menus alike.
class TaggedValues {
public:
    // The array type admits literals of four characters plus the terminator, so a tag of another
    // length does not compile. Returns the object itself so that calls can be chained.
    TaggedValues& Field(const char (&tag)[5], const char* text) {
        m_data.InsertAt(-1, static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(AXFourCC(tag)))),
                        text);
        return *this;
    }
    // A checked box is simply an entry that is present; a box left out counts as unchecked. Menus
    // and text entries that go with a box pass their own text instead of "1".
    TaggedValues& Box(const char (&tag)[5], const char* text = "1") { return Field(tag, text); }
    const CAXDropdownData& Data() const { return m_data; }

private:
    CAXDropdownData m_data;
};

// Puts an action straight into the list, past AddAction, so that it can have a record id, be
// flagged deleted or repeat a kind. The rule's list holds the action; the returned pointer is for
// looking at it or changing it.
CRuleAction* AddStoredAction(CFilterRule& rule, int32_t kind, int32_t recordId, bool deleted = false) {
    auto* action = new CRuleAction();
    action->m_recordId = recordId;
    action->m_actionType = kActionSendEmail;
    action->m_targetKind = kind;
    action->m_deleted = deleted ? 1 : 0;
    rule.m_actions.AddItem(action);
    return action;
}

// --------------------------------------------------------------- wire forms

TEST(RuleActionTest, RoundTripsWithOwnerFieldsTextAndIds) {
    struct Case {
        const char* name;
        int32_t kind;
        const char* text;
        std::vector<int32_t> ids;
        uint8_t deleted;
    };
    // The text and the id array travel separately, so the second case fills both. The third shows
    // that an action flagged deleted is still written.
    const Case cases[] = {
        {"empty", 0, "", {}, 0},
        {"listed users", kTargetListedUsers, "5,9,12", {5, 9, 12}, 0},
        {"flagged deleted", kTargetLastOfEvent, "", {}, 1},
    };
    for (const Case& c : cases) {
        CRuleAction action;
        action.m_recordId = 31;
        action.m_deleted = c.deleted;
        action.m_ownerTableCode = kRecordKindNotifyRule;
        action.m_ownerRuleId = 4;
        action.m_actionType = kActionSendEmail;
        action.m_targetKind = c.kind;
        action.m_text.Assign(c.text);
        // A negative value shows that the sign survives the trip.
        action.m_value = -7;
        for (int32_t id : c.ids) action.m_userIds.AppendValue(id);
        CRuleAction copy;
        ASSERT_TRUE(RoundTrips(action, copy)) << c.name;
        EXPECT_EQ(Ids(copy.m_userIds), c.ids) << c.name;
        EXPECT_EQ(copy.m_ownerTableCode, kRecordKindNotifyRule) << c.name;
    }
}

TEST(RuleActionTest, ActionBytesAreInTheDocumentedOrder) {
    CRuleAction action;
    action.m_recordId = 2;
    action.m_ownerTableCode = kRecordKindAutoAssignRule;
    action.m_ownerRuleId = 3;
    action.m_actionType = 1;
    action.m_targetKind = 5;
    action.m_text.Assign("8");
    action.m_value = 6;
    action.m_userIds.AppendValue(8);
    // The expected body is put together by hand. A round trip alone would miss a writer and a
    // reader that had changed their field order in the same way.
    CAXReqBuffer expected;
    expected.WriteInt(2)
        .WriteByte(0)
        .WriteByte(0)
        .WriteInt(kRecordKindAutoAssignRule)
        .WriteInt(3)
        .WriteInt(1);
    // Target kind 5, text "8" and value 6, then the id array: a count of 1 followed by the id 8.
    expected.WriteInt(5).WriteText("8").WriteInt(6).WriteInt(1).WriteInt(8);
    EXPECT_EQ(ax::testing::WrittenBody(action), ax::testing::Body(expected));
}

TEST(RuleActionTest, IdCountBeyondTheBufferReadsNoIds) {
    CAXReqBuffer buffer;
    // A new action has no user ids, so its body ends with the id count and nothing follows it.
    CRuleAction().WriteToBuffer(buffer);
    // Overwrite the id count (the last four bytes) with a huge number.
    buffer.SetPosition(buffer.GetLength() - 4);
    // This announces 1073741823 ids of four bytes each, or 4294967292 bytes, with none behind the
    // count. The reader has to refuse it before making room for them.
    buffer.WriteInt(0x3FFFFFFF);
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    CRuleAction action;
    EXPECT_FALSE(action.ReadFromBuffer(buffer));
    EXPECT_EQ(action.m_userIds.GetCount(), 0);
}

TEST(RuleTest, RulesRoundTripWithTheirActionsAndOwnFields) {
    CNotifyRule notify;
    notify.m_recordId = 12;
    notify.m_order = 3;
    notify.m_changed = 1;
    notify.m_name.Assign("Tell QA");
    notify.m_filterId = 44;
    notify.m_disabled = 1;
    notify.m_triggerType = kTriggerStateChange;
    notify.m_triggerValue = 9;
    notify.m_emailTemplateId = 5;
    // This field and the next are set against their defaults of 1 and 0, so a field lost on the
    // way would show.
    notify.m_notifyOnOwnChanges = 0;
    notify.m_onlyIfAssigned = 1;
    CAdvDynamicArray ids;
    SetIds(ids, {4, 8});
    notify.AddAction(kActionSendEmail, kTargetListedUsers, 0, &ids);
    // An action flagged deleted travels with the others and keeps its place, here the second.
    AddStoredAction(notify, kTargetEnteredBy, 70, true);
    CNotifyRule notifyCopy;
    ASSERT_TRUE(RoundTrips(notify, notifyCopy));
    EXPECT_EQ(notifyCopy.m_actions.GetCount(), 2);
    EXPECT_EQ(notifyCopy.m_actions.GetAction(2)->m_deleted, 1);
    EXPECT_EQ(Ids(notifyCopy.m_actions.GetAction(1)->m_userIds), (std::vector<int32_t>{4, 8}));
    EXPECT_EQ(notifyCopy.m_emailTemplateId, 5);
    EXPECT_EQ(notifyCopy.m_onlyIfAssigned, 1);

    CAutoAssignRule assign;
    assign.m_name.Assign("Route");
    assign.m_triggerValue = 3;
    assign.m_assignEventId = 17;
    assign.AddAction(kActionAssign, kTargetFoundBy, 2);
    CAutoAssignRule assignCopy;
    ASSERT_TRUE(RoundTrips(assign, assignCopy));
    EXPECT_EQ(assignCopy.m_assignEventId, 17);
    // The type was never set above: it comes from the constructor and has to survive the trip as
    // well.
    EXPECT_EQ(assignCopy.m_triggerType, kTriggerStateChange);

    // The base rule has a complete wire form of its own, even with nothing set.
    ASSERT_TRUE(RoundTrips(CFilterRule()));
}

TEST(RuleTest, CopyToGivesADeepCopyWithTheSourceRecordId) {
    CNotifyRule source;
    source.m_recordId = 8;
    source.m_name.Assign("copy me");
    source.AddAction(kActionSendEmail, kTargetAssignedUsers);
    CNotifyRule target;
    target.m_name.Assign("old");
    // An action that CopyTo must remove first; without that the target would end up with two.
    target.AddAction(kActionSendEmail, kTargetEnteredBy);
    source.CopyTo(target);
    EXPECT_EQ(target.m_recordId, 8);
    EXPECT_STREQ(target.m_name.GetCString(), "copy me");
    ASSERT_EQ(target.m_actions.GetCount(), 1);
    // Each rule owns its actions, so the copy needs objects of its own. Shared ones would be freed
    // with both rules.
    EXPECT_NE(target.m_actions.GetAction(1), source.m_actions.GetAction(1));
    EXPECT_EQ(target.m_actions.GetAction(1)->m_targetKind, kTargetAssignedUsers);
}

TEST(RuleTest, NewRulesStartInTheirDocumentedState) {
    CFilterRule rule;
    // For a new rule -1 marks both "no record yet" and "no filter". The assign event of a new
    // auto-assignment rule starts at 0 instead.
    EXPECT_EQ(rule.m_recordId, -1);
    EXPECT_EQ(rule.m_filterId, -1);
    EXPECT_EQ(rule.m_valid, 1);
    CAutoAssignRule assign;
    EXPECT_EQ(assign.m_triggerType, kTriggerStateChange);
    EXPECT_EQ(assign.m_assignEventId, 0);
    CNotifyRule notify;
    EXPECT_EQ(notify.m_notifyOnOwnChanges, 1);
    EXPECT_EQ(notify.m_onlyIfAssigned, 0);

    notify.m_recordId = 4;
    notify.m_changed = 1;
    notify.m_order = 2;
    notify.m_filterId = 9;
    notify.AddAction(kActionSendEmail, kTargetEnteredBy);
    // Reset empties the content but keeps the rule's identity: the record id and the changed flag
    // stay, while the order number, the filter and the actions go back to their initial state.
    notify.Reset();
    EXPECT_EQ(notify.m_recordId, 4);
    EXPECT_EQ(notify.m_changed, 1);
    EXPECT_EQ(notify.m_order, 0);
    EXPECT_EQ(notify.m_filterId, -1);
    EXPECT_EQ(notify.m_actions.GetCount(), 0);
}

// --------------------------------------------------------------- validation

TEST(RuleTest, ValidationCollectsEveryMessage) {
    const std::string kNameMessage = "Rule names must be between 1 and 100 characters.";
    const std::string kNoAction = "At least one action must be specified for this rule.";
    // The line break inside this message is part of the text and is compared with the rest.
    const std::string kNoUsers = "If \"Send to the following user(s)\" is chosen as the action for this "
                                 "rule, \r\n at least one user must "
                                 "be selected.";
    struct Case {
        const char* label;
        std::string name;
        // Leaves out the name check alone; the actions are still examined.
        bool skipName;
        // 0 no action, 1 a deleted action only, 2 listed users without ids,
        // 3 listed users with one id
        int actions;
        bool valid;
        // In the order they are reported: the name first, then the actions. One failure does not
        // stop the other check.
        std::vector<std::string> messages;
    };
    // The name limit is tested on both sides, with 100 characters passing and 101 failing. An
    // action flagged deleted counts as no action at all.
    const Case cases[] = {
        {"100 characters", std::string(100, 'n'), false, 3, true, {}},
        {"101 characters", std::string(101, 'n'), false, 3, false, {kNameMessage}},
        {"empty name", "", false, 3, false, {kNameMessage}},
        {"empty name skipped", "", true, 3, true, {}},
        {"no action", "r", false, 0, false, {kNoAction}},
        {"only a deleted action", "r", false, 1, false, {kNoAction}},
        {"listed users without ids", "r", false, 2, false, {kNoUsers}},
        {"everything wrong", "", false, 2, false, {kNameMessage, kNoUsers}},
    };
    for (const Case& c : cases) {
        CNotifyRule rule;
        rule.m_name.Assign(c.name.c_str());
        if (c.actions == 1) AddStoredAction(rule, kTargetEnteredBy, 5, true);
        if (c.actions >= 2) {
            CAdvDynamicArray ids;
            // With actions at 2 the array stays empty, so the rule has an action for listed users
            // that names nobody.
            if (c.actions == 3) ids.AppendValue(7);
            rule.AddAction(kActionSendEmail, kTargetListedUsers, 0, &ids);
        }
        CAXStringList errors;
        EXPECT_EQ(rule.Validate(errors, c.skipName), c.valid) << c.label;
        EXPECT_EQ(RuleTestMessages(errors), c.messages) << c.label;
    }
}

// --------------------------------------------------------------- texts

TEST(RuleTest, TriggerTextsFollowTypeStateAndRuleSetKind) {
    // The argument depends on the type: a state name for type 1, and the kind of rule set, as
    // text, for type 8.
    struct Case {
        int32_t type;
        int32_t state;
        const char* argument;
        const char* text;
    };
    // For type 1, state 0 stands for a change to whichever state, and another id uses the name
    // given. For type 8, kinds 1 and 2 add nothing, 3 says "to me" and 4 "to user", while an empty
    // argument reads like 3. An unknown type such as 9 gives an empty text.
    const Case cases[] = {
        {1, 0, nullptr, "%DFUS_L% is changing state"},
        {1, 4, "Fixed", "%DFUS_L% enters Fixed state"},
        {2, 0, nullptr, "%DFUS_L% is created"},
        {3, 0, nullptr, "%DFUS_L% is merged"},
        {4, 0, nullptr, "%DFUS_L% is assigned a number"},
        {5, 0, nullptr, "%DFUS_L% is renumbered"},
        {6, 0, nullptr, "%DFUS_L% is changed"},
        {7, 0, nullptr, "%DFUS_L% has action added, edited, or deleted"},
        {8, 0, "1", "%DFUS_L% is assigned"},
        {8, 0, "2", "%DFUS_L% is assigned"},
        {8, 0, "3", "%DFUS_L% is assigned to me"},
        {8, 0, "4", "%DFUS_L% is assigned to user"},
        {8, 0, "", "%DFUS_L% is assigned to me"},
        {9, 0, nullptr, ""},
    };
    for (const Case& c : cases) {
        // The old content shows that the text is replaced, also in the last case, where the result
        // is empty. The %DFUS_L% marker is left in place, not filled in here.
        CAXString text("stale");
        EXPECT_STREQ(DescribeRuleTrigger(text, c.type, c.state, c.argument).GetCString(), c.text)
            << c.type << "/" << (c.argument ? c.argument : "-");
    }
}

TEST(RuleTest, ConditionTextsAndFoundByChoicesFollowTheRuleSetKind) {
    CAXString text;
    // The wording follows the kind of rule set: 2 speaks of the current user, 4 of the user and 3
    // of "I", since that set belongs to the reader.
    EXPECT_STREQ(DescribeOwnChangesCondition(text, 2).GetCString(),
                 "Don't send email if current user made the change");
    EXPECT_STREQ(DescribeOwnChangesCondition(text, 4).GetCString(),
                 "Don't send email if user made the change");
    EXPECT_STREQ(DescribeOwnChangesCondition(text, 3).GetCString(), "Don't send email if I made the change");
    EXPECT_STREQ(DescribeOnlyIfAssignedCondition(text, 2).GetCString(),
                 "Only send email if %DFLS_L% is assigned to current user");
    EXPECT_STREQ(DescribeOnlyIfAssignedCondition(text, 3).GetCString(),
                 "Only send email if %DFLS_L% is assigned to me");

    CAXDropdownData assign;
    // Kind 1 gives the "Assign" wording and kind 3 the "Send" wording of the same three choices.
    FillFoundByChoices(assign, 1);
    CAXDropdownData send;
    FillFoundByChoices(send, 3);
    ASSERT_EQ(assign.GetCount(), 3);
    // The ids do not follow the display order: "all" is listed first but has id 3. A stored choice
    // must therefore be looked up by its id and not by its place in the menu.
    const int32_t expectedIds[] = {3, 1, 2};
    const char* assignTexts[] = {"Assign to all found by users", "Assign to the first found by user",
                                 "Assign to the last found by user"};
    const char* sendTexts[] = {"Send to all found by users", "Send to the first found by user",
                               "Send to the last found by user"};
    for (int32_t i = 1; i <= 3; ++i) {
        int32_t id = 0;
        CAXString entry;
        assign.GetAt(i, &id, &entry);
        EXPECT_EQ(id, expectedIds[i - 1]);
        EXPECT_STREQ(entry.GetCString(), assignTexts[i - 1]);
        send.GetAt(i, &id, &entry);
        EXPECT_STREQ(entry.GetCString(), sendTexts[i - 1]);
    }
}

// --------------------------------------------------------------- actions and clean-ups

TEST(RuleTest, AddActionUpdatesTheActionOfThatKindAndSyncsItsUsers) {
    CNotifyRule rule;
    CAdvDynamicArray first;
    SetIds(first, {3, 5, 9});
    rule.AddAction(kActionSendEmail, kTargetListedUsers, 0, &first);
    CAdvDynamicArray second;
    SetIds(second, {9, 12, 3});
    // The rule already has an action of this kind, so it is updated and not doubled. Going from
    // 3,5,9 to 9,12,3 drops 5, keeps 3 and 9 where they were and appends 12, which gives 3,9,12
    // and not the order passed in.
    rule.AddAction(kActionSendEmail, kTargetListedUsers, 6, &second);
    ASSERT_EQ(rule.m_actions.GetCount(), 1);
    const CRuleAction* action = rule.m_actions.GetAction(1);
    EXPECT_EQ(Ids(action->m_userIds), (std::vector<int32_t>{3, 9, 12}));
    // The text is the same list in written form and has to follow each change of the ids.
    EXPECT_STREQ(action->m_text.GetCString(), "3,9,12");
    EXPECT_EQ(action->m_value, 6);

    // A flagged-deleted action of the kind does not count: a new one is made.
    rule.m_actions.GetAction(1)->m_deleted = 1;
    rule.AddAction(kActionSendEmail, kTargetListedUsers, 0, &first);
    // The flagged action stays in the list beside the new one.
    EXPECT_EQ(rule.m_actions.GetCount(), 2);
}

TEST(RuleTest, DeleteActionsOfKindFreesNewActionsAndFlagsStoredOnes) {
    CNotifyRule rule;
    // AddAction makes an action without a stored record, so deleting it can free it at once. The
    // next one has record id 40 and must stay, flagged, for the deletion to be known later.
    rule.AddAction(kActionSendEmail, kTargetEnteredBy);
    AddStoredAction(rule, kTargetEnteredBy, 40);
    AddStoredAction(rule, kTargetAssignedUsers, 41);
    EXPECT_TRUE(rule.m_actions.DeleteActionsOfKind(kTargetEnteredBy));
    // Three actions become two: the new one is gone, 40 moves up to the first place and is
    // flagged, and 41 is of another kind and untouched.
    ASSERT_EQ(rule.m_actions.GetCount(), 2);
    EXPECT_EQ(rule.m_actions.GetAction(1)->m_recordId, 40);
    EXPECT_EQ(rule.m_actions.GetAction(1)->m_deleted, 1);
    EXPECT_EQ(rule.m_actions.GetAction(2)->m_deleted, 0);
    // An action already flagged does not count as found, so a second call reports that nothing
    // changed.
    EXPECT_FALSE(rule.m_actions.DeleteActionsOfKind(kTargetEnteredBy));
    EXPECT_EQ(rule.m_actions.FindActionByKind(kTargetEnteredBy), nullptr);
}

TEST(RuleTest, RemoveUserFromActionsRewritesTheStoredList) {
    CNotifyRule rule;
    CRuleAction* action = AddStoredAction(rule, kTargetListedUsers, 3);
    // Fills only the text and leaves the id array empty, so the ids checked below can only have
    // come from the text.
    action->m_text.Assign("4,7,9,7");
    CRuleAction* deleted = AddStoredAction(rule, kTargetListedUsers, 4, true);
    deleted->m_text.Assign("7");

    EXPECT_FALSE(rule.RemoveUserFromActions(11, 0));
    EXPECT_STREQ(action->m_text.GetCString(), "4,7,9,7");
    // Takes out one occurrence per call: 4,7,9,7 becomes 4,9,7, with the second 7 still there. The
    // id array is then rebuilt to match.
    EXPECT_TRUE(rule.RemoveUserFromActions(7, 0));
    EXPECT_STREQ(action->m_text.GetCString(), "4,9,7");
    EXPECT_EQ(Ids(action->m_userIds), (std::vector<int32_t>{4, 9, 7}));
    // An action flagged deleted keeps its list, even though it names the removed user.
    EXPECT_STREQ(deleted->m_text.GetCString(), "7");
}

TEST(RuleTest, ReplaceEventReferenceClearsEventActionsAndMovesTheAssignEvent) {
    CAutoAssignRule rule;
    rule.m_assignEventId = 6;
    // For this kind of action the value is an event id, so it refers to the same event as the
    // assign event above.
    rule.AddAction(kActionAssign, kTargetLastOfEvent, 6);
    EXPECT_FALSE(rule.ReplaceEventReference(5, -1));
    // Both references move in one call: the assign event and the value of the action.
    EXPECT_TRUE(rule.ReplaceEventReference(6, -1));
    EXPECT_EQ(rule.m_assignEventId, -1);
    EXPECT_EQ(rule.m_actions.GetAction(1)->m_value, -1);

    CNotifyRule notify;
    notify.AddAction(kActionSendEmail, kTargetLastOfEvent, 6);
    // For this kind the value is a choice and not an event id. It is given the same number 6 to
    // show that the replacement goes by kind and leaves it alone.
    notify.AddAction(kActionSendEmail, kTargetFoundBy, 6);
    EXPECT_TRUE(notify.ReplaceEventReference(6, -1));
    EXPECT_EQ(notify.m_actions.FindActionByKind(kTargetFoundBy)->m_value, 6);
}

// --------------------------------------------------------------- tagged values

TEST(RuleTest, TaggedFieldsSetTheRule) {
    CNotifyRule rule;
    // This field and the next start opposite to their defaults, so the reset caused by the
    // unchecked boxes can be seen.
    rule.m_notifyOnOwnChanges = 0;
    rule.m_onlyIfAssigned = 1;
    rule.m_order = 2;
    TaggedValues values;
    values.Field("NAME", "Mail QA").Field("FILT", "15").Field("ORDR", "4").Field("EMTM", "3");
    rule.SetFromTaggedValues(values.Data(), kRuleSetSystemNotify);
    EXPECT_STREQ(rule.m_name.GetCString(), "Mail QA");
    EXPECT_EQ(rule.m_filterId, 15);
    EXPECT_EQ(rule.m_order, 4);
    // The order number went from 2 to 4, and that marks the rule as changed.
    EXPECT_EQ(rule.m_changed, 1);
    EXPECT_EQ(rule.m_emailTemplateId, 3);
    // Unchecked boxes: back to their defaults.
    EXPECT_EQ(rule.m_notifyOnOwnChanges, 1);
    EXPECT_EQ(rule.m_onlyIfAssigned, 0);

    TaggedValues boxes;
    // DNOC works in reverse: checking it sets m_notifyOnOwnChanges to 0. OIAC sets its field
    // directly.
    boxes.Box("DNOC").Field("OIAC", "1").Field("NAME", "");
    rule.SetFromTaggedValues(boxes.Data(), kRuleSetSystemNotify);
    EXPECT_EQ(rule.m_notifyOnOwnChanges, 0);
    EXPECT_EQ(rule.m_onlyIfAssigned, 1);
    // An empty name entry does not wipe the name the rule already has.
    EXPECT_STREQ(rule.m_name.GetCString(), "Mail QA");

    CAutoAssignRule assign;
    TaggedValues assignValues;
    assignValues.Field("ASEV", "21").Field("ORDR", "0");
    assign.SetFromTaggedValues(assignValues.Data(), kRuleSetAutoAssign);
    EXPECT_EQ(assign.m_assignEventId, 21);
    // The event id did change, so the flag does not follow that field; the order number sent is 0,
    // the one a new rule already has.
    EXPECT_EQ(assign.m_changed, 0);
}

TEST(RuleTest, TaggedCheckBoxesAddAndDeleteActions) {
    CNotifyRule rule;
    // The form below has no CUBE entry, the box for this kind, so the action has to go. It has a
    // record id and is therefore flagged, not freed.
    AddStoredAction(rule, kTargetEnteredBy, 30);
    TaggedValues values;
    // CUBF takes its choice from MUBF, here 2. CEUL comes without a menu entry and gets the value
    // 0. CRUT takes its users from RSUT, where the gap in "8,,5" is skipped, leaving 8 and 5.
    values.Box("CUTA").Box("CUBF").Box("MUBF", "2").Box("CEUL").Box("CRUT").Box("RSUT", "8,,5");
    rule.SetActionsFromTaggedValues(values.Data(), kRuleSetSystemNotify);

    EXPECT_EQ(rule.m_actions.FindActionByKind(kTargetEnteredBy), nullptr);
    EXPECT_EQ(rule.m_actions.GetAction(1)->m_deleted, 1);
    EXPECT_NE(rule.m_actions.FindActionByKind(kTargetAssignedUsers), nullptr);
    EXPECT_EQ(rule.m_actions.FindActionByKind(kTargetFoundBy)->m_value, 2);
    EXPECT_EQ(rule.m_actions.FindActionByKind(kTargetLastOfEvent)->m_value, 0);
    const CRuleAction* listed = rule.m_actions.FindActionByKind(kTargetListedUsers);
    EXPECT_EQ(Ids(listed->m_userIds), (std::vector<int32_t>{8, 5}));
    EXPECT_EQ(listed->m_actionType, kActionSendEmail);

    // The listed users survive the deletion of somebody else.
    EXPECT_FALSE(rule.RemoveUserFromActions(99, 0));
    EXPECT_EQ(Ids(listed->m_userIds), (std::vector<int32_t>{8, 5}));

    CAutoAssignRule assign;
    TaggedValues unassign;
    // In an auto-assignment set each box makes an action of type kActionAssign, where the
    // notification set above makes kActionSendEmail.
    unassign.Box("AUIM").Box("CUBE");
    assign.SetActionsFromTaggedValues(unassign.Data(), kRuleSetAutoAssign);
    EXPECT_EQ(assign.m_actions.FindActionByKind(kTargetUnassign)->m_actionType, kActionAssign);
    EXPECT_EQ(assign.m_actions.FindActionByKind(kTargetEnteredBy)->m_actionType, kActionAssign);
}

TEST(RuleTest, PersonalRuleSetsOnlyGetTheOwnerAction) {
    // The user's own set and one edited for another user follow the same rules, so both run
    // through the same checks.
    for (int32_t kind : {kRuleSetOwnNotify, kRuleSetOtherUserNotify}) {
        CNotifyRule rule;
        rule.AddAction(kActionSendEmail, kTargetEnteredBy);
        TaggedValues values;
        // Neither box has an effect in a personal set. The list ends with the action it had and
        // the owner action, two in all.
        values.Box("CUTA").Box("AUIM");
        rule.SetActionsFromTaggedValues(values.Data(), kind);
        ASSERT_EQ(rule.m_actions.GetCount(), 2) << kind;
        // This action has no box in the form either, yet it stays: a personal set does not delete
        // by missing boxes, unlike the system set tested above.
        EXPECT_NE(rule.m_actions.FindActionByKind(kTargetEnteredBy), nullptr);
        EXPECT_NE(rule.m_actions.FindActionByKind(kTargetRuleSetOwner), nullptr);

        // A value that the second run must put back to 0, which shows that the existing owner
        // action is updated and no second one added.
        rule.m_actions.FindActionByKind(kTargetRuleSetOwner)->m_value = 5;
        rule.SetActionsFromTaggedValues(values.Data(), kind);
        EXPECT_EQ(rule.m_actions.GetCount(), 2) << kind;
        EXPECT_EQ(rule.m_actions.FindActionByKind(kTargetRuleSetOwner)->m_value, 0);
    }
}

}  // namespace
