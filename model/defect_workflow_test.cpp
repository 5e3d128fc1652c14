/*
 * Tests the stranded-state warning, the usage flags and the defect classes that the workflow lists
 * create. The fixture builds a three-state editable workflow; its test marks the records first and
 * then checks for orphans, because the warning depends on the flags set by the marking. A separate
 * test sends a plain workflow through a buffer and looks at the classes that come back.
 */
#include "model/defect_workflow.h"

#include <gtest/gtest.h>

#include "model/defect.h"
#include "model/defect_test_fixture.h"
#include "testing/wire.h"

using namespace defect_fixture;

namespace {

// New -(Assign)-> Assigned -(Close)-> Closed, with Closed allowing nothing.
class DefectWorkflowEditObjTest : public ::testing::Test {
protected:
    void SetUp() override {
        State(1, "New");
        State(2, "Assigned");
        State(3, "Closed");
        Event(11, "Assign", 2, kAssignNew);
        Event(12, "Close", 3, kAssignUnchanged);
        // The transitions exist only once State has run for each id, so the allowed events are
        // added afterwards.
        workflow_.GetTransition(1)->m_EventIDs.AppendValue(11);
        workflow_.GetTransition(2)->m_EventIDs.AppendValue(12);
        // Closed allows Assign at first, so no state starts out without an event.
        workflow_.GetTransition(3)->m_EventIDs.AppendValue(11);
        ASSERT_TRUE(workflow_.SetDefaultState(1));
    }
    CStateDefinitionEditObj* State(int32_t id, const char* name) {
        // The cast relies on CreateItem of the editable list returning an editable state.
        auto* state = static_cast<CStateDefinitionEditObj*>(workflow_.GetStates()->CreateItem());
        state->m_recordId = id;
        state->m_Name = name;
        state->m_order = id;
        workflow_.GetStates()->AddItem(state);
        auto* entry = new CTransition();
        entry->m_recordId = 100 + id;
        entry->m_StateRecID = id;
        workflow_.GetTransitions()->AddItem(entry);
        return state;
    }
    CEventDefinitionEditObj* Event(int32_t id, const char* name, int32_t result, int16_t effect) {
        auto* event = static_cast<CEventDefinitionEditObj*>(workflow_.GetEvents()->CreateItem());
        event->m_recordId = id;
        event->m_Name = name;
        event->m_order = id;
        event->m_AssignEff = effect;
        event->m_RsltStates.AppendValue(result);
        workflow_.GetEvents()->AddItem(event);
        return event;
    }
    CDefectWorkflowEditObj workflow_;
};

TEST_F(DefectWorkflowEditObjTest, StrandedStatesAreWarnedOnlyWhenTheyHoldRecords) {
    CAXString message;
    EXPECT_TRUE(workflow_.CheckOrphans(message));
    EXPECT_TRUE(message.IsEmpty());

    // Takes away the only event allowed from Closed. Without a record in that state this alone
    // would give no warning.
    workflow_.GetTransition(3)->m_EventIDs.RemoveItems(1, 1);
    CDefectList defects;
    auto* defect = new CDefect();
    defect->m_stateId = 3;
    defect->m_initialStateId = 1;
    CDefectEvent* event = NewEvent(12, 1, Date(2024, 1, 1), {}, 3);
    // No field with id 77 is defined for the Close event, so the marking has to pass over this
    // value without failing.
    event->m_customValues.SetValueText(77, CAXString("5"));
    defect->AddEvent(event, true, nullptr);
    defects.Add(defect);
    workflow_.MarkUsageInRecords(defects);
    auto* closed = static_cast<CStateDefinitionEditObj*>(workflow_.FindState(3));
    EXPECT_EQ(closed->m_HasRecords, 1);
    // Closed gets both flags: the defect's current state sets the first, the result state 3 of its
    // event the second.
    EXPECT_EQ(closed->m_UsedInHistory, 1);
    EXPECT_EQ(static_cast<CStateDefinitionEditObj*>(workflow_.FindState(1))->m_UsedInHistory, 1);
    EXPECT_EQ(static_cast<CEventDefinitionEditObj*>(workflow_.FindEvent(12))->m_UsedInHistory, 1);
    // Assign is allowed by the workflow but no event of the defect uses it, so it stays unflagged.
    EXPECT_EQ(static_cast<CEventDefinitionEditObj*>(workflow_.FindEvent(11))->m_UsedInHistory, 0);

    EXPECT_FALSE(workflow_.CheckOrphans(message));
    const std::string text = Str(message);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // heading comes first.
    EXPECT_EQ(
        text.rfind("Potential issues were found with the configured workflow.\r\nNote: These are only "
                   "warnings.  The configured workflow may work as intended despite these warnings.\r\n",
                   0),
        0u);
    EXPECT_NE(text.find("The following states have no defined transitions, which will cause some %DFLP_L% to "
                        "become stranded in their current state:\r\nClosed\r\n"),
              std::string::npos);
}

TEST(DefectWorkflowTest, ReadsBackIntoDefectClassesAndChecksOptions) {
    CDefectWorkflow workflow;
    auto* state = workflow.GetStates()->CreateItem();
    state->m_recordId = 1;
    workflow.GetStates()->AddItem(state);
    auto* event = static_cast<CEventDefinition*>(workflow.GetEvents()->CreateItem());
    event->m_recordId = 11;
    workflow.GetEvents()->AddItem(event);
    CDefectWorkflow copy;
    ASSERT_TRUE(ax::testing::RoundTrips(workflow, copy));
    // The copy starts empty, so its state was made by its own list's CreateItem; a missing
    // override would fail this cast.
    EXPECT_NE(dynamic_cast<CDefectStateDefinition*>(copy.FindState(1)), nullptr);
    CEventDefinition* read = copy.FindEvent(11);
    ASSERT_NE(dynamic_cast<CDefectEventDefinition*>(read), nullptr);
    // The values lie at the edges: 3 is the last valid assignment effect and 4 the first beyond
    // it, while 0 is just below the time-tracking range.
    EXPECT_TRUE(read->IsValidAssignEff(3));
    EXPECT_FALSE(read->IsValidAssignEff(4));
    EXPECT_TRUE(read->IsValidTimeTrkOpt(2));
    EXPECT_FALSE(read->IsValidTimeTrkOpt(0));
}

}  // namespace
