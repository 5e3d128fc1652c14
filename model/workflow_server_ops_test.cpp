/*
 * Checks the renumbering, emptying, collecting and web form operations against a small workflow
 * built in memory. The fixture creates the lists first, and its helpers then append bare states,
 * transition entries and events with chosen ids, so a test can hold on to the returned pointers
 * and watch the same objects change. The form tests call SetFromWebForm on edit objects that are
 * not part of the workflow, which serves only as the context for validation.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/workflow.h"
#include "model/workflow_edit.h"
#include "testing/values.h"

namespace {

using ax::testing::Str;

class WorkflowServerOpsTest : public ::testing::Test {
protected:
    // The helpers below use the lists without a null check, so a failure here has to end the test.
    void SetUp() override { ASSERT_TRUE(workflow_.CreateLists()); }

    CStateDefinition* State(int32_t id, const char* name) {
        auto* state = new CStateDefinition();
        state->m_recordId = id;
        state->m_Name = name;
        // Read before the state is added, so the first state gets order 1.
        state->m_order = workflow_.GetStates()->GetCount() + 1;
        workflow_.GetStates()->AddItem(state);
        return state;
    }
    // Adds an entry without looking for its state, so a test can use ids such as -3 or 5 that have
    // no state.
    CTransition* Entry(int32_t stateId, std::initializer_list<int32_t> priorities) {
        auto* entry = new CTransition();
        entry->m_StateRecID = stateId;
        for (int32_t p : priorities) entry->m_RsltStPrty.AppendValue(p);
        workflow_.GetTransitions()->AddItem(entry);
        return entry;
    }
    CEventDefinition* Event(int32_t id, std::initializer_list<int32_t> results) {
        auto* event = new CEventDefinition();
        event->m_recordId = id;
        for (int32_t r : results) event->m_RsltStates.AppendValue(r);
        workflow_.GetEvents()->AddItem(event);
        return event;
    }

    CWorkflow workflow_;
};

TEST_F(WorkflowServerOpsTest, AStoredStateIdReplacesItsTemporaryIdEverywhere) {
    // The -3 appears twice around a 0, to show that duplicates are replaced and that the 0 stays.
    CEventDefinition* event = Event(1, {-3, 0, -3});
    CTransition* own = Entry(-3, {5, -3});
    CTransition* other = Entry(5, {-3});

    // Goes first while -3 is still in the lists. It turns them to 30, so the later change to 31
    // finds no -3 there and reaches only the entry's own state and the event's results.
    workflow_.ReplaceStateIdInTransitionLists(-3, 30);
    EXPECT_EQ(own->m_StateRecID, -3);
    EXPECT_EQ(own->m_RsltStPrty.GetValueAt(2), 30);
    EXPECT_EQ(event->m_RsltStates.GetValueAt(1), -3);

    workflow_.ReplaceStateId(-3, 31);
    EXPECT_EQ(own->m_StateRecID, 31);
    EXPECT_EQ(other->m_StateRecID, 5);
    EXPECT_EQ(other->m_RsltStPrty.GetValueAt(1), 30);
    EXPECT_EQ(event->m_RsltStates.GetValueAt(1), 31);
    EXPECT_EQ(event->m_RsltStates.GetValueAt(2), 0);
    EXPECT_EQ(event->m_RsltStates.GetValueAt(3), 31);
}

TEST_F(WorkflowServerOpsTest, NewEventsAndEmptying) {
    Event(4, {1});
    CEventDefinition* fresh = Event(-1, {1});
    // These two also have the id -1, so only their flags keep them out of the collected list.
    Event(-1, {1})->SetDeleted(true);
    Event(-1, {1})->SetChanged(true);
    LList collected;
    workflow_.CollectNewEvents(collected);
    ASSERT_EQ(collected.GetCount(), 1);
    EXPECT_EQ(collected.GetItemPtrAt(1), fresh);

    State(1, "Open");
    Entry(1, {});
    workflow_.DeleteAllDefinitions();
    EXPECT_EQ(workflow_.GetStates()->GetCount(), 0);
    EXPECT_EQ(workflow_.GetEvents()->GetCount(), 0);
    EXPECT_EQ(workflow_.GetTransitions()->GetCount(), 0);
}

TEST_F(WorkflowServerOpsTest, AStateFromAWebFormIsValidated) {
    State(1, "Open");
    CStateDefinitionEditObj state;
    state.m_recordId = 2;
    // Equal to the order in the first form, so that call must not mark the state as changed; the
    // second form posts 1 and does.
    state.m_order = 2;
    CAXString message;
    EXPECT_TRUE(state.SetFromWebForm(workflow_, "Fixed", "done", 1, 2, kStateClosed, 1, 3, message));
    EXPECT_FALSE(state.IsChanged());
    EXPECT_EQ(Str(state.m_Name), "Fixed");
    EXPECT_EQ(state.m_Attrib, kStateClosed);
    EXPECT_EQ(state.m_MultiRule, 3);

    EXPECT_TRUE(state.SetFromWebForm(workflow_, "Fixed", "", 1, 1, kStateOpen, 0, 1, message));
    EXPECT_TRUE(state.IsChanged());
    EXPECT_EQ(state.m_order, 1);

    EXPECT_FALSE(state.SetFromWebForm(workflow_, "", "", 1, 1, kStateOpen, 0, 1, message));
    EXPECT_FALSE(message.IsEmpty());
    // The name and order are fine here, so only the type 7 can cause the refusal.
    EXPECT_FALSE(state.SetFromWebForm(workflow_, "Fixed", "", 1, 1, 7, 0, 1, message));
    EXPECT_EQ(Str(message), "Please choose a valid attribute for this state.");
}

TEST_F(WorkflowServerOpsTest, AnEventFromAWebForm) {
    State(1, "Open");
    State(2, "Fixed");
    CEventDefinitionEditObj event;
    // Matches the order posted first and differs from the 4 posted second, which gives IsChanged()
    // both answers.
    event.m_order = 3;
    CAdvDynamicArray results;
    results.AppendValue(2);
    CAXString message;
    ASSERT_TRUE(
        event.SetFromWebForm(workflow_, "Fix", "", 1, 3, false, 1, false, kAssignNew, results, message))
        << Str(message);
    EXPECT_EQ(event.m_RsltStates.GetCount(), 1);
    EXPECT_EQ(event.m_RsltStates.GetValueAt(1), 2);
    EXPECT_EQ(event.m_AssignEff, kAssignNew);
    EXPECT_EQ(event.m_AllowAttch, 1);
    EXPECT_FALSE(event.IsChanged());

    // An informational event leads nowhere, whatever the form posted.
    ASSERT_TRUE(
        event.SetFromWebForm(workflow_, "Note", "", 1, 4, true, 0, false, kAssignNew, results, message))
        << Str(message);
    EXPECT_TRUE(event.IsChanged());
    EXPECT_EQ(event.m_Inform, 1);
    ASSERT_EQ(event.m_RsltStates.GetCount(), 1);
    // The form posted {2} and kAssignNew again, yet the event ends with the single result 0 and an
    // unchanged assignment.
    EXPECT_EQ(event.m_RsltStates.GetValueAt(1), 0);
    EXPECT_EQ(event.m_AssignEff, kAssignUnchanged);
}

}  // namespace
