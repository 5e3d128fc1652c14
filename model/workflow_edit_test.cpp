/*
 * Exercises the editable workflow through its public calls and compares ids, flags and complete
 * message texts. The workflow tests build states and events through the fixture's verbs, which
 * leave a fresh workflow numbering unstored items -1, -2 and so on, so later lines name them by
 * those literal ids. States must be added before the events that lead to them, and both before
 * AllowEvents fills a state's transition entry. Other tests work on a single event without a
 * workflow, covering its labels, part switches and dialog values. The icon tests write small files
 * to a temporary folder and check them.
 */
#include "model/workflow_edit.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_string_list.h"
#include "testing/temp_folder.h"
#include "testing/wire.h"
#include "testing/values.h"

namespace {

using ax::testing::Str;

// An id array written in place: IdList({1, 2}).
struct IdList : CAdvDynamicArray {
    // Keeps the order written, which matters because allowed events and priorities are compared as
    // ordered text.
    IdList(std::initializer_list<int32_t> ids) {
        for (int32_t id : ids) AppendValue(id);
    }
};

// Gives the ids as comma-separated text in list order, such as "-2,-3,-1", and "" for an empty
// list, so one comparison checks content and order together.
std::string IdText(const CAdvDynamicArray& ids) {
    CAXString text;
    ids.FormatList(text);
    return Str(text);
}

// A workflow under edit: stored states and events (ids given) and verbs to
// add new ones.
class WorkflowEditTest : public ::testing::Test {
protected:
    // The state belongs to the caller until the workflow accepts it; a test that expects a refusal
    // must keep or free it itself.
    CStateDefinitionEditObj* NewState(const char* name, int16_t attrib = kStateOpen) {
        auto* state = new CStateDefinitionEditObj();
        state->m_Name = name;
        state->m_Attrib = attrib;
        return state;
    }

    // A storedId of -1 leaves the state unstored, so insertion gives it the next temporary id;
    // another value makes it look like one the server has already numbered.
    CStateDefinitionEditObj* AddState(const char* name, int32_t storedId = -1, int16_t attrib = kStateOpen) {
        CStateDefinitionEditObj* state = NewState(name, attrib);
        // Must come before AddState, because insertion decides by the record id whether a
        // temporary id is handed out.
        state->m_recordId = storedId;
        CAXString message;
        // EXPECT rather than ASSERT, since a gtest ASSERT returns without a value and cannot be
        // used in a function that returns a pointer.
        EXPECT_TRUE(workflow_.AddState(state, &message)) << Str(message);
        return state;
    }

    // The results are state ids, with 0 standing for the state the event is entered from. No field
    // definitions are made here, so an event taken straight from this verb has no labels that
    // could clash.
    CEventDefinitionEditObj* NewEvent(const char* name, std::vector<int32_t> results) {
        auto* event = new CEventDefinitionEditObj();
        event->SetName(CAXString(name));
        for (int32_t r : results) event->m_RsltStates.AppendValue(r);
        return event;
    }

    CEventDefinitionEditObj* AddEvent(const char* name, std::vector<int32_t> results, int32_t storedId = -1) {
        CEventDefinitionEditObj* event = NewEvent(name, results);
        event->m_recordId = storedId;
        // The fields have to exist before the event is added: validation compares their labels,
        // and insertion moves them on to the event's temporary id.
        event->CreateFields();
        CAXString message;
        EXPECT_TRUE(workflow_.AddEvent(event, &message)) << Str(message);
        return event;
    }

    // Built anew for each test, so both temporary id counters start at -1. It owns the states and
    // events it has accepted.
    CWorkflowEditObj workflow_;
};

// The stored state keeps 7 and uses up no temporary id, so the next two get -1 and -2 and the
// counter stands at -3.
TEST_F(WorkflowEditTest, NewItemsGetTemporaryIdsCountingDownAndStoredOnesKeepTheirs) {
    CStateDefinitionEditObj* stored = AddState("Open", 7);
    CStateDefinitionEditObj* first = AddState("New");
    CStateDefinitionEditObj* second = AddState("Review");
    EXPECT_EQ(stored->GetRecordId(), 7);
    EXPECT_EQ(first->GetRecordId(), -1);
    EXPECT_EQ(second->GetRecordId(), -2);
    // Adding a state also makes its transition entry, filed under the temporary id.
    EXPECT_NE(workflow_.GetTransition(-2), nullptr);
    EXPECT_EQ(workflow_.GetEditStates()->m_NextTempId, -3);

    // The -1 in the results is the state "New". The event itself also becomes -1, because states
    // and events count down separately and the same number can name one of each.
    CEventDefinitionEditObj* event = AddEvent("Start", {-1});
    EXPECT_EQ(event->GetRecordId(), -1);
    // The event's fields follow it from owner 0 to its temporary id.
    ASSERT_NE(event->FindField(1), nullptr);
    EXPECT_EQ(event->FindField(1)->m_EntityRID, -1);
    EXPECT_EQ(workflow_.FindEvent(-1), event);
    EXPECT_EQ(workflow_.FindState(-2), second);
}

// Sets values that only the edit forms carry, such as the usage marks and the temporary id
// counters, so a side that skips one of them shows up as a difference.
TEST_F(WorkflowEditTest, EditFormRoundTripsByteForByte) {
    CStateDefinitionEditObj* state = AddState("New");
    state->m_HasRecords = 1;
    state->m_UsedInHistory = 1;
    AddState("Done", 4, kStateClosed);
    CEventDefinitionEditObj* event = AddEvent("Finish", {4});
    event->m_UsedInHistory = 1;
    // Switched on after the event was added, so the part 4 field joins an event that already has
    // its temporary id.
    event->SetTrackTime(true, nullptr);
    workflow_.SetDefaultState(-1);
    CWorkflowEditObj copy;
    ASSERT_TRUE(ax::testing::RoundTrips(workflow_, copy));
    // The cast succeeds only if the list created an edit object while reading; a plain state would
    // have nowhere to keep the marks.
    auto* copied = dynamic_cast<CStateDefinitionEditObj*>(copy.FindState(-1));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->m_HasRecords, 1);
    // One of the two states was unstored, so the counter went from -1 to -2 and must arrive that
    // way, or the copy would hand out -1 a second time.
    EXPECT_EQ(copy.GetEditStates()->m_NextTempId, -2);
    auto* copiedEvent = dynamic_cast<CEventDefinitionEditObj*>(copy.FindEvent(-1));
    ASSERT_NE(copiedEvent, nullptr);
    EXPECT_NE(copiedEvent->FindField(4), nullptr);
    EXPECT_EQ(copy.GetDefaultStateId(), -1);
}

TEST_F(WorkflowEditTest, ThousandStatesAndEventsAreTheLimit) {
    for (int32_t i = 1; i <= CWorkflowEditObj::kMaxStates; ++i) {
        CStateDefinitionEditObj* state = NewState(("S" + std::to_string(i)).c_str());
        ASSERT_TRUE(workflow_.AddState(state, nullptr)) << i;
    }
    // Still the test's own after the refusal, which is why the same pointer can be offered again
    // once there is room.
    CStateDefinitionEditObj* extra = NewState("One Too Many");
    CAXString message;
    EXPECT_FALSE(workflow_.AddState(extra, &message));
    EXPECT_EQ(Str(message), "The maximum number of states that can be added is 1000.");
    // A deleted state makes room again.
    ASSERT_TRUE(workflow_.DeleteState(workflow_.FindState(-1000), &message)) << Str(message);
    // The limit counts what is there now, not the ids handed out: state -1000 was never stored, so
    // deleting it brings the count to 999.
    EXPECT_TRUE(workflow_.AddState(extra, &message)) << Str(message);

    for (int32_t i = 1; i <= CWorkflowEditObj::kMaxEvents; ++i) {
        // The events are made without fields, so a thousand similar names cannot be refused for
        // clashing labels. The result 0 needs no particular state.
        CEventDefinitionEditObj* event = NewEvent(("E" + std::to_string(i)).c_str(), {0});
        ASSERT_TRUE(workflow_.AddEvent(event, nullptr)) << i;
    }
    // Held by a smart pointer because this event is never accepted, so the test has to free it.
    std::unique_ptr<CEventDefinitionEditObj> extraEvent(NewEvent("One Too Many", {0}));
    EXPECT_FALSE(workflow_.AddEvent(extraEvent.get(), &message));
    EXPECT_EQ(Str(message), "The maximum number of events that can be added is 1000.");
}

TEST_F(WorkflowEditTest, InvalidItemsAreNotAdded) {
    std::unique_ptr<CStateDefinitionEditObj> unnamed(NewState(""));
    CAXString message;
    EXPECT_FALSE(workflow_.AddState(unnamed.get(), &message));
    EXPECT_EQ(Str(message), "State names must be between 1 and 32 characters.");
    EXPECT_EQ(workflow_.GetStates()->GetCount(), 0);
    // A refused state uses up no temporary id; the next valid one would still become -1.
    EXPECT_EQ(workflow_.GetEditStates()->m_NextTempId, -1);
    EXPECT_FALSE(workflow_.ValidateStateForSave(nullptr, &message));
    EXPECT_EQ(Str(message), "The object was invalid.");
    EXPECT_FALSE(workflow_.DeleteEvent(nullptr, &message));
    EXPECT_EQ(Str(message), "The object was invalid.");
}

// Compares entire texts, including line breaks, since the reasons are joined in a fixed order:
// records first, then events leading to the state, then history.
TEST_F(WorkflowEditTest, StateDeactivationAndDeletionGiveTheirReasons) {
    CStateDefinitionEditObj* start = AddState("New");
    CStateDefinitionEditObj* busy = AddState("Busy", 2);
    CStateDefinitionEditObj* quiet = AddState("Quiet", 3);
    // Leads to the stored id 2, which is what gives "Busy" the reason about events referencing it.
    AddEvent("Work", {2});
    workflow_.SetDefaultState(start->GetRecordId());
    busy->m_HasRecords = 1;
    busy->m_UsedInHistory = 1;
    const std::string defaultText = "You cannot deactivate or delete the default state.  Select a new "
                                    "default state on the Transitions tab "
                                    "before performing this action.";
    // One row per refused action; remove chooses deletion over deactivation. History appears only
    // in the deletion text, although "Busy" has the mark in both of its rows.
    struct Case {
        CStateDefinition* state;
        bool remove;
        std::string message;
    } cases[] = {
        {start, false, "The state cannot be deactivated for the following reason(s):\r\n" + defaultText},
        {start, true, "The state cannot be deleted for the following reason(s):\r\n\r\n" + defaultText},
        {busy, false,
         "The state cannot be deactivated for the following reason(s):\r\n\r\nThere are %DFLP_L% currently "
         "in "
         "this state.\r\nThere are events referencing this state."},
        {busy, true,
         "The state cannot be deleted for the following reason(s):\r\n\r\nThere are %DFLP_L% currently in "
         "this "
         "state.\r\nThere are events referencing this state.\r\nThe state is being used in historical "
         "%DFLS_L% "
         "information."},
    };
    for (Case& c : cases) {
        CAXString message;
        EXPECT_FALSE(c.remove ? workflow_.DeleteState(c.state, &message)
                              : workflow_.DeactivateState(c.state, &message));
        EXPECT_EQ(Str(message), c.message);
        // A refusal must leave the state as it was, so both flags are checked after each row.
        EXPECT_EQ(c.state->m_Active, 1);
        EXPECT_EQ(c.state->m_deleted, 0);
    }
    // Records alone refuse deactivation even when no event leads to the state.
    quiet->m_HasRecords = 1;
    CAXString message;
    EXPECT_FALSE(workflow_.DeactivateState(quiet, &message));
    // With the mark cleared nothing else stands in the way: "Quiet" is not the default state and
    // no event leads to it.
    quiet->m_HasRecords = 0;
    EXPECT_TRUE(workflow_.DeactivateState(quiet, &message));
    EXPECT_EQ(quiet->m_Active, 0);
    // A stored state is only flagged, and so is its transition entry's removal.
    EXPECT_TRUE(workflow_.DeleteState(quiet, &message));
    EXPECT_EQ(quiet->m_deleted, 1);
}

// The states are listed by name in the order they were added, and the history reason is given for
// deletion only.
TEST_F(WorkflowEditTest, EventDeactivationAndDeletionNameTheStatesThatAllowIt) {
    AddState("New");
    AddState("Fixed");
    CEventDefinitionEditObj* fix = AddEvent("Fix", {-2});
    // The first -1 is the state "New", the one in the list is the event "Fix".
    workflow_.AllowEvents(-1, IdList({-1}));
    workflow_.AllowEvents(-2, IdList({-1}));
    fix->m_UsedInHistory = 1;
    CAXString message;
    EXPECT_FALSE(workflow_.DeactivateEvent(fix, &message));
    EXPECT_EQ(Str(message), "The event cannot be deactivated for the following reason(s):\r\n\r\nThe event "
                            "is associated with the "
                            "following states through transitions:\r\nNew\r\nFixed");
    EXPECT_FALSE(workflow_.DeleteEvent(fix, &message));
    EXPECT_EQ(Str(message),
              "The event cannot be deleted for the following reason(s):\r\n\r\nThis event is being used in "
              "historical %DFLS_L% information.\r\nThe event is associated with the following states through "
              "transitions:\r\nNew\r\nFixed");

    // Both entries have to drop the event before it can be deactivated; one remaining state would
    // still be a reason to refuse.
    workflow_.RemoveEvents(-1, IdList({-1}));
    workflow_.RemoveEvents(-2, IdList({-1}));
    fix->m_UsedInHistory = 0;
    EXPECT_TRUE(workflow_.DeactivateEvent(fix, &message));
    EXPECT_TRUE(workflow_.DeleteEvent(fix, &message));
    EXPECT_EQ(workflow_.GetEvents()->GetCount(), 0);  // never stored: removed
}

// Follows one transition entry through allowing, reordering, removing and refreshing, checking
// after each step that the priorities hold just the states its non-informational events lead to.
TEST_F(WorkflowEditTest, AllowingAndRemovingEventsKeepsThePrioritiesInStep) {
    AddState("New");
    AddState("Fixed");
    AddState("Closed");
    AddEvent("Fix", {-2});
    AddEvent("Close", {-3, 0});
    CEventDefinitionEditObj* note = AddEvent("Note", {0});
    // Done before the events are allowed. Were it not informational, its result 0 would keep "New"
    // itself among the priorities after "Close" is removed.
    note->SetInformational(true, nullptr);
    ASSERT_TRUE(workflow_.AllowEvents(-1, IdList({-1, -2, -3})));
    CTransition* entry = workflow_.GetTransition(-1);
    EXPECT_EQ(IdText(entry->m_EventIDs), "-1,-2,-3");
    // "Fix" brings -2; "Close" brings -3 and then 0, which is entered as the state's own id -1;
    // the informational "Note" brings nothing.
    EXPECT_EQ(IdText(entry->m_RsltStPrty), "-2,-3,-1");

    ASSERT_TRUE(workflow_.MovePriorityUp(-1, -3));
    EXPECT_EQ(IdText(entry->m_RsltStPrty), "-3,-2,-1");
    // Now refused because -3 is already first. The next two fail because -1 is last and 99 is not
    // listed.
    EXPECT_FALSE(workflow_.MovePriorityUp(-1, -3));
    EXPECT_FALSE(workflow_.MovePriorityDown(-1, -1));
    EXPECT_FALSE(workflow_.MovePriorityDown(-1, 99));

    ASSERT_TRUE(workflow_.RemoveEvents(-1, IdList({-2})));
    EXPECT_EQ(IdText(entry->m_EventIDs), "-1,-3");
    // Without "Close" nothing leads to -3 or to the state itself any more, so only the -2 from
    // "Fix" stays.
    EXPECT_EQ(IdText(entry->m_RsltStPrty), "-2");

    // Fix now leads to Closed as well; the entry gains it.
    workflow_.FindEvent(-1)->m_RsltStates.AppendValue(-3);
    // Changing an event's resulting states does not touch the entries that allow it; this call
    // brings them in step.
    workflow_.RefreshTransitionsForEvent(-1);
    EXPECT_EQ(IdText(entry->m_RsltStPrty), "-2,-3");
    // Made informational, Fix leaves every entry.
    auto* fix = dynamic_cast<CEventDefinitionEditObj*>(workflow_.FindEvent(-1));
    fix->SetInformational(true, nullptr);
    workflow_.RefreshTransitionsForEvent(-1);
    EXPECT_EQ(IdText(entry->m_EventIDs), "-3");
    // Only "Note" is still allowed, and being informational it leads nowhere, so no priority is
    // left.
    EXPECT_EQ(IdText(entry->m_RsltStPrty), "");
}

TEST_F(WorkflowEditTest, AssignmentRuleSnapshotRestoresAndDetectsChanges) {
    CStateDefinitionEditObj* state = AddState("New");
    AddState("Done");
    AddEvent("Finish", {-2});
    workflow_.AllowEvents(-1, IdList({-1}));
    // Takes the rule before any change: flag 0, rule 1 and the one priority -2 that came from
    // allowing "Finish".
    CAXReqBuffer snapshot;
    workflow_.WriteRuleSnapshot(-1, snapshot);
    EXPECT_FALSE(workflow_.IsRuleChanged(-1, snapshot));
    state->m_OnlyAssign = 1;
    state->m_MultiRule = 3;
    // Makes the list "-2,-1", so the flag, the rule and the list all differ and the restore has to
    // bring back each of them.
    workflow_.GetTransition(-1)->m_RsltStPrty.AppendValue(-1);
    EXPECT_TRUE(workflow_.IsRuleChanged(-1, snapshot));
    ASSERT_TRUE(workflow_.ReadRuleSnapshot(-1, snapshot));
    EXPECT_EQ(state->m_OnlyAssign, 0);
    EXPECT_EQ(state->m_MultiRule, 1);
    EXPECT_EQ(IdText(workflow_.GetTransition(-1)->m_RsltStPrty), "-2");
    // Compares against the buffer that has just been read, so the comparison must not depend on
    // how far reading has advanced.
    EXPECT_FALSE(workflow_.IsRuleChanged(-1, snapshot));
}

// Mixes a stored state with unstored ones because they end differently: 5 stays in the list
// flagged deleted, while "Done" was never stored and is not kept.
TEST_F(WorkflowEditTest, ClearKeepingDefaultLeavesOnlyTheDefaultState) {
    AddState("Stored", 5);
    AddState("New");
    AddState("Done");
    AddEvent("Finish", {-2});
    workflow_.AllowEvents(-1, IdList({-1}));
    workflow_.SetDefaultState(-1);
    workflow_.ClearKeepingDefault();
    EXPECT_EQ(workflow_.GetEvents()->GetCount(), 0);
    // Deleted states can remain in the list, so the check counts those not deleted; here that is
    // "New" alone.
    EXPECT_EQ(workflow_.GetStates()->CountNotDeleted(), 1);
    EXPECT_EQ(workflow_.FindState(5)->m_deleted, 1);
    EXPECT_EQ(workflow_.GetDefaultStateId(), -1);
    EXPECT_EQ(workflow_.GetAllowedEventCount(-1), 0);
    CAXString message;
    EXPECT_TRUE(workflow_.ValidateDefaultState(message));
}

// The blanks around the name are dropped first. The codes are then "Z_", the stem "EST" and an
// ending for the part, as in Z_ESTHRS for part 4. Parts 1 to 7 succeed and 8 is refused.
TEST(EventFieldLabelTest, PartsFormLabelsLongLabelsAndCodesFromTheName) {
    CEventDefinitionEditObj event;
    struct Case {
        int32_t part;
        const char *label, *longLabel, *code;
    } cases[] = {
        {1, "Estimate By", "Estimate By User", "Z_ESTBY"},
        {2, "Date", "Estimate Date", "Z_ESTDTE"},
        {3, "Notes", "Estimate Notes", "Z_ESTNTE"},
        {5, "Resulting State", "Estimate Resulting State", "Z_ESTRST"},
        {6, "Assign To", "Estimate To User", "Z_ESTASG"},
        {4, "Hours", "Hours to Estimate", "Z_ESTHRS"},
        {7, "Release Version", "Estimate Release Version", "Z_ESTRNV"},
        {8, "", "", ""},
    };
    for (const Case& c : cases) {
        CAXString label, longLabel, code;
        EXPECT_EQ(event.BuildFieldLabels(label, longLabel, code, CAXString("  Estimate "), c.part),
                  c.part != 8);
        EXPECT_EQ(Str(label), c.label);
        EXPECT_EQ(Str(longLabel), c.longLabel);
        EXPECT_EQ(Str(code), c.code);
        if (c.part != 8) {
            EXPECT_TRUE(CAXFieldDefinition::IsValidFieldCodeText(code, true));
        }
    }
    // A 32-character name is cut so that the label fits 32 characters.
    CAXString label, longLabel, code;
    const std::string name(32, 'n');
    event.BuildFieldLabels(label, longLabel, code, CAXString(name.c_str()), 1);
    // 29 letters and the 3 characters of " By" make 32. The long label is not held to that length:
    // 32 letters and " By User" make 40.
    EXPECT_EQ(Str(label), std::string(29, 'n') + " By");
    EXPECT_EQ(Str(longLabel), name + " By User");
}

// The event is named before its fields are made, then renamed, to show which labels follow: field
// 1 becomes "Approve By", while field 3 is fixed and keeps the text typed in.
TEST(EventFieldTest, RenamingRebuildsOnlyLabelsThatAreNotFixed) {
    CEventDefinitionEditObj event;
    event.SetName(CAXString("Review"));
    event.CreateFields();
    event.FindField(3)->m_labelsFixed = 1;
    event.FindField(3)->m_LongName = "My Notes";
    event.SetName(CAXString("Approve"));
    EXPECT_EQ(Str(event.FindField(1)->m_ShortName), "Approve By");
    EXPECT_EQ(Str(event.FindField(3)->m_LongName), "My Notes");
    EXPECT_TRUE(event.KeepStandardLabels());
    EXPECT_EQ(event.FindField(3)->m_labelsFixed, 0);
    CEventDefinitionEditObj bare;
    // An event without fields lacks its standard parts, so there are no labels to release.
    EXPECT_FALSE(bare.KeepStandardLabels());
}

// Walks part 4 through its possible ends when switched off: removed if never stored, inactive if
// used in a report, flagged deleted if stored and unused. A notice comes only with the used field;
// creating or undeleting one is silent.
TEST(EventFieldTest, SwitchingPartsReactivatesOrInactivatesTheirFields) {
    CEventDefinitionEditObj event;
    event.SetName(CAXString("Estimate"));
    event.CreateFields();
    EXPECT_EQ(event.FindField(4), nullptr);
    CAXString message;
    ASSERT_TRUE(event.SetTrackTime(true, &message));
    ASSERT_NE(event.FindField(4), nullptr);
    EXPECT_EQ(Str(message), "");

    // Unused and never stored: switching off removes it.
    event.SetTrackTime(false, &message);
    EXPECT_EQ(event.FindField(4), nullptr);
    EXPECT_EQ(event.m_TimeTrk, 0);

    // Used in a report: it stays, inactive, and says so; on again it says so too.
    event.SetTrackTime(true, &message);
    // Gives the field a record id as if the server had stored it, so that it is later flagged
    // deleted instead of removed.
    event.FindField(4)->m_recordId = 40;
    event.FindField(4)->m_usedInReports = 1;
    event.SetTrackTime(false, &message);
    EXPECT_EQ(Str(message), CEventDefinitionEditObj::kInactivatesNotice);
    ASSERT_NE(event.FindField(4), nullptr);
    EXPECT_EQ(event.FindField(4)->m_Active, 0);
    // Emptied so that the text checked next can only come from the following call.
    message.Empty();
    event.SetTrackTime(true, &message);
    EXPECT_EQ(Str(message), CEventDefinitionEditObj::kReactivatesNotice);
    EXPECT_EQ(event.FindField(4)->m_Active, 1);

    // Stored and unused: flagged deleted, then undeleted without a word.
    event.FindField(4)->m_usedInReports = 0;
    event.SetTrackTime(false, &message);
    EXPECT_EQ(event.FindField(4)->m_deleted, 1);
    message.Empty();
    event.SetTrackTime(true, &message);
    EXPECT_EQ(event.FindField(4)->m_deleted, 0);
    EXPECT_EQ(Str(message), "");

    // Informational: no assignment, no state change.
    ASSERT_TRUE(event.SetAssignmentEffect(kAssignNew, nullptr));
    EXPECT_NE(event.FindField(6), nullptr);
    // Gives the event a real state change to lose; making it informational must replace the 9 by
    // the single result 0.
    event.m_RsltStates.AppendValue(9);
    ASSERT_TRUE(event.SetInformational(true, nullptr));
    EXPECT_EQ(event.m_AssignEff, kAssignUnchanged);
    EXPECT_EQ(IdText(event.m_RsltStates), "0");
    EXPECT_FALSE(event.SetAssignmentEffect(4, nullptr));
}

TEST(EventFieldTest, TaggedValuesSetAnEvent) {
    CEventDefinitionEditObj event;
    event.SetName(CAXString("Old"));
    // The standard fields exist before the values are applied, so the new name must reach their
    // labels, while parts 4 and 6 can only come from the switches among the values.
    event.CreateFields();
    // Set beforehand so that the later 0 proves an absent flag is cleared rather than left alone.
    event.m_AllowAttch = 1;
    CAXDropdownData values;
    values.InsertAt(-1, AXFourCC("name"), "Verify and a name longer than thirty-two");
    values.InsertAt(-1, AXFourCC("desc"), "checks the fix");
    values.InsertAt(-1, AXFourCC("dttf"), "1");
    values.InsertAt(-1, AXFourCC("ttot"), "2");
    values.InsertAt(-1, AXFourCC("aeff"), "1");
    values.InsertAt(-1, AXFourCC("rsst"), "3,4");
    values.InsertAt(-1, AXFourCC("enfg"), "1");
    CAXString message;
    ASSERT_TRUE(event.SetFromValues(values, false, &message));
    // The name is cut at 32 characters, in the middle of "thirty". The label below cuts further,
    // to 29, to leave room for " By".
    EXPECT_EQ(Str(event.m_Name), "Verify and a name longer than th");
    EXPECT_EQ(Str(event.m_Desc), "checks the fix");
    EXPECT_EQ(event.m_TimeTrk, 1);
    EXPECT_EQ(event.m_TimeTrkOpt, 2);
    EXPECT_EQ(event.m_AssignEff, kAssignNew);
    EXPECT_EQ(event.m_AllowAttch, 0);  // absent flag: off
    EXPECT_EQ(event.m_EnableForAllGroups, 1);
    EXPECT_EQ(IdText(event.m_RsltStates), "3,4");
    EXPECT_NE(event.FindField(4), nullptr);
    EXPECT_NE(event.FindField(6), nullptr);
    EXPECT_EQ(Str(event.FindField(1)->m_ShortName), "Verify and a name longer than By");

    // A new event takes no requested flags here and starts without the icon.
    CEventDefinitionEditObj fresh;
    CAXDropdownData flags;
    flags.InsertAt(-1, AXFourCC("info"), "1");
    flags.InsertAt(-1, AXFourCC("name"), "New");
    ASSERT_TRUE(fresh.SetFromValues(flags, true, nullptr));
    EXPECT_EQ(fresh.m_Inform, 0);
    EXPECT_EQ(fresh.m_IncEvtIcon, 0);
    // The member starts at 1, so the 0 shows that a flag missing from the values is cleared for a
    // new event too.
    EXPECT_EQ(fresh.m_EnableForAllGroups, 0);
}

// Names are compared within one event only, so "Date" in both events is no problem, while long
// labels and codes are compared across events and with the record's fields.
TEST_F(WorkflowEditTest, EventFieldLabelsMustBeUniqueAcrossEventsAndRecordFields) {
    AddState("New");
    AddEvent("Review", {0});
    auto* recordFields = new CAXFieldDefinitionList();
    auto* summary = new CAXFieldDefinition();
    summary->m_EntityType = AXFourCC("dfct");
    summary->m_FieldID = 2;
    summary->m_ShortName = "Summary";
    // Matches the long label of the notes field of "Revise", which is built from the event's name
    // as "Revise Notes".
    summary->m_LongName = "Revise Notes";
    summary->m_FieldCode = "SUMM";
    recordFields->AddItem(summary);
    // Passing true hands the list over, so the test does not free it.
    workflow_.SetRecordFields(recordFields, true);

    // "Revise" shares its stem with "Review": every code clashes, and its
    // notes' long label clashes with a record field.
    std::unique_ptr<CEventDefinitionEditObj> event(NewEvent("Revise", {0}));
    event->CreateFields();
    CAXString message;
    EXPECT_FALSE(workflow_.AddEvent(event.get(), &message));
    // Both events have the stem "REV", so the four standard codes, such as Z_REVBY, repeat. The
    // notes field appears twice, its long label before its code.
    EXPECT_EQ(
        Str(message),
        "The following problems were found for field(s) in this event:\r\n\r\n"
        " * The field named \"Revise By\" has a field code that is not unique across all events and defect "
        "fields.\r\n"
        " * The field named \"Date\" has a field code that is not unique across all events and defect "
        "fields.\r\n"
        " * The field named \"Notes\" has a long label that is not unique across all events and defect "
        "fields.\r\n"
        " * The field named \"Notes\" has a field code that is not unique across all events and defect "
        "fields.\r\n"
        " * The field named \"Resulting State\" has a field code that is not unique across all events and "
        "defect fields.");
    // Fixed labels are the user's choice and pass.
    CAXFieldDefinitionList fields;
    // This list does not own what it is filled with, so marking a definition through it changes
    // the event's own field and the list can go out of scope without deleting it. Its index starts
    // at 1.
    event->GetEventFields(fields);
    for (int32_t i = 1; i <= fields.GetCount(); ++i)
        static_cast<CAXFieldDefinitionEditObj*>(fields.GetDefinition(i))->m_labelsFixed = 1;
    EXPECT_TRUE(workflow_.AddEvent(event.release(), &message)) << Str(message);

    // A name repeated within the event.
    CWorkflowEditObj lone;
    // Only validated and never added, so it can live on the stack; a workflow would take ownership
    // of an event it accepts.
    CEventDefinitionEditObj solo;
    solo.SetName(CAXString("Solo"));
    solo.CreateFields();
    // Copies the label of field 1. The empty workflow offers nothing else to clash with, so the
    // name is the only problem reported.
    solo.FindField(2)->m_ShortName = "Solo By";
    EXPECT_FALSE(lone.ValidateEventFieldWithMessage(&solo, solo.FindField(2), &message));
    EXPECT_EQ(
        Str(message),
        "The following problem(s) were found with this field:\r\n\r\n * The field named \"Solo By\" has a "
        "name that is not unique within this event.");
}

class EventIconTest : public ax::testing::TempFolderTest {
protected:
    // Builds only the start of a bitmap file: the letters "BM", then width at offset 18 and height
    // at 22 as four bytes each, lowest first, so 16 is stored as 10 00 00 00 in hex. The 60 bytes
    // cover the usual 54 bytes of headers; what is not set stays zero.
    std::string Bitmap(int32_t width, int32_t height) {
        std::string bytes(60, '\0');
        bytes[0] = 'B';
        bytes[1] = 'M';
        for (int i = 0; i < 4; ++i) {
            bytes[18 + i] = static_cast<char>((width >> (8 * i)) & 0xFF);
            bytes[22 + i] = static_cast<char>((height >> (8 * i)) & 0xFF);
        }
        return bytes;
    }
};

// The limit is inclusive and holds for each side: 16 x 16 passes, and 16 x 17 fails on height
// alone. A file without the bitmap mark gets its own text, and one that does not exist is refused
// too.
TEST_F(EventIconTest, IconsMustBeBitmapsOfAtMostSixteenPixels) {
    CAXString message;
    EXPECT_TRUE(CEventDefinitionEditObj::CheckIconFile(Put("ok.bmp", Bitmap(16, 16)).c_str(), &message));
    EXPECT_FALSE(CEventDefinitionEditObj::CheckIconFile(Put("big.bmp", Bitmap(16, 17)).c_str(), &message));
    EXPECT_EQ(Str(message), "The bitmap specified is too large.  The bitmap must be of size less than or "
                            "equal to 16 x 16 pixels.");
    EXPECT_FALSE(
        CEventDefinitionEditObj::CheckIconFile(Put("icon.png", "\x89PNG and more bytes").c_str(), &message));
    EXPECT_EQ(Str(message), "The icon file specified is not a valid bitmap (.bmp) file.");
    EXPECT_FALSE(CEventDefinitionEditObj::CheckIconFile(PathOf("missing.bmp").c_str(), &message));
}

}  // namespace
