#include "model/event.h"

#include <gtest/gtest.h>

#include <memory>

#include "model/defect.h"
#include "model/defect_test_fixture.h"
#include "testing/wire.h"

using namespace defect_fixture;

namespace {

// A defect in a workflow; events are added the way the record window adds
// them (numbered, through the workflow) and the state is recomputed.
class AssignmentWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        BuildWorkflow(workflow_);
        defect_.m_initialStateId = 1;
        defect_.m_stateId = 1;
    }
    CDefectEvent* Add(CDefectEvent* event) {
        defect_.AddEvent(event, true, &workflow_);
        EXPECT_TRUE(defect_.UpdateWorkflowState(workflow_));
        return event;
    }
    int32_t SystemEvents() const {
        int32_t n = 0;
        for (int32_t i = 1; i <= defect_.GetEventCount(); ++i)
            n += defect_.GetEventAt(i)->m_byUser == -2 ? 1 : 0;
        return n;
    }
    std::vector<int32_t> Assignees() const {
        std::vector<int32_t> ids;
        for (int32_t i = 1; i <= defect_.m_assignees.GetCount(); ++i)
            ids.push_back(defect_.m_assignees.GetValueAt(i));
        return ids;
    }

    CWorkflow workflow_;
    CDefect defect_;
};

TEST_F(AssignmentWalkTest, EveryAssigneeMustAnswerBeforeTheStateMoves) {
    CDefectEvent* review = Add(NewEvent(16, 1, Date(2024, 1, 1), {31, 32}, 3));
    EXPECT_EQ(review->GetEventId(), -2);
    EXPECT_EQ(defect_.m_stateId, 3);

    CDefectEvent* first = Add(NewEvent(18, 31, Date(2024, 1, 2), {40}, 2));
    EXPECT_EQ(first->m_parentId, -2);
    EXPECT_EQ(defect_.m_stateId, 3);
    EXPECT_EQ(Assignees(), std::vector<int32_t>({32}));
    EXPECT_EQ(SystemEvents(), 0);

    Add(NewEvent(17, 32, Date(2024, 1, 3), {}, 4));
    EXPECT_EQ(defect_.m_stateId, 4);  // Fixed ranks before Assigned in Review
    EXPECT_EQ(SystemEvents(), 1);
    const CNVEvent* system = defect_.GetEventAt(defect_.GetEventCount());
    EXPECT_EQ(system->m_byUser, -2);
    EXPECT_EQ(system->m_generatedBy, 1);
    EXPECT_EQ(system->m_definitionId, 17);
    EXPECT_EQ(system->m_resultState, 4);
    EXPECT_EQ(Str(system->m_notes), kSystemEventNotes);
    // Approve leaves assignees unchanged: the assignment event's assignees stay.
    EXPECT_EQ(Assignees(), std::vector<int32_t>({31, 32}));
}

TEST_F(AssignmentWalkTest, BestAnswerResolvesAtOnceAndFutureDatesAreNoted) {
    Add(NewEvent(19, 1, Date(2999, 1, 1), {31, 32, 33}, 6));
    CDefectEvent* vote = Add(NewEvent(18, 33, Date(2999, 1, 2), {50}, 4));
    EXPECT_EQ(vote->m_parentId, -2);
    EXPECT_EQ(defect_.m_stateId, 4);
    ASSERT_EQ(SystemEvents(), 1);
    const CNVEvent* system = defect_.GetEventAt(defect_.GetEventCount());
    EXPECT_EQ(Str(system->m_notes), std::string(kSystemEventNotes) + kSystemEventFutureNotes);
    EXPECT_EQ(system->m_date.Compare(Date(2999, 1, 2), false), 0);
    EXPECT_EQ(Assignees(), std::vector<int32_t>({50}));
}

TEST_F(AssignmentWalkTest, ClearingEventLeavesNoAssigneesAndTemporaryIdsCountDown) {
    CDefectEvent* a = Add(NewEvent(11, 1, Date(2024, 1, 1), {31}, 2));
    CDefectEvent* b = Add(NewEvent(11, 1, Date(2024, 1, 2), {32}, 2));
    EXPECT_EQ(a->GetEventId(), -2);
    EXPECT_EQ(b->GetEventId(), -3);
    EXPECT_EQ(Assignees(), std::vector<int32_t>({32}));
    Add(NewEvent(14, 1, Date(2024, 1, 3), {}, 1));
    EXPECT_TRUE(Assignees().empty());
    EXPECT_EQ(defect_.m_stateId, 1);
}

TEST_F(AssignmentWalkTest, SummaryKeepsOnlyTheLatestEventPerDefinition) {
    CDefectEvent* w1 = Add(NewEvent(20, 1, Date(2024, 1, 1)));
    w1->m_timeSpent = 1.5;
    Add(NewEvent(20, 1, Date(2024, 1, 2)));
    CDefectEvent* w3 = Add(NewEvent(20, 1, Date(2024, 1, 3)));
    w3->m_timeSpent = 2;
    Add(NewEvent(11, 1, Date(2024, 1, 4), {31}, 2));
    Add(NewEvent(11, 1, Date(2024, 1, 5), {32}, 2));
    Add(NewEvent(12, 1, Date(2024, 1, 6), {}, 4));
    CDefectEvent* close1 = Add(NewEvent(13, 2, Date(2024, 1, 7), {}, 5));
    Add(NewEvent(14, 3, Date(2024, 1, 8), {}, 1));
    CDefectEvent* close2 = Add(NewEvent(13, 4, Date(2024, 1, 9), {}, 5));
    EXPECT_TRUE(defect_.IsClosed());
    EXPECT_EQ(w3->m_totalHours, 3.5);
    EXPECT_EQ(w1->m_totalHours, -1.0);
    EXPECT_EQ(defect_.m_events.GetClosingEvent(), close2);
    EXPECT_NE(defect_.m_events.GetClosingEvent(), close1);
    EXPECT_EQ(defect_.m_events.GetCurrentAssignmentEvent()->m_assignees.GetValueAt(1), 32);

    AXFieldValue value;
    int32_t kind = 0;
    ASSERT_TRUE(defect_.GetFieldValue(104, value, kind, nullptr));
    EXPECT_EQ(value.number, 4);
    ASSERT_TRUE(defect_.GetFieldValue((20 << 16) | 4, value, kind, nullptr));
    EXPECT_EQ(kind, kValueDecimal);
    EXPECT_EQ(value.decimal, 3.5);
}

TEST_F(AssignmentWalkTest, WorkflowWithoutAnyStateRefusesTheWalk) {
    CWorkflow empty;
    CDefect defect;
    EXPECT_FALSE(defect.UpdateWorkflowState(empty));
}

TEST(DefectEventTest, RoundTripsEveryMember) {
    std::unique_ptr<CDefect> defect = FullDefect();
    CDefectEvent copy;
    ASSERT_TRUE(ax::testing::RoundTrips(*static_cast<CDefectEvent*>(defect->GetEventAt(1)), copy));
    EXPECT_EQ(Str(copy.m_releaseText), "1.3");
    EXPECT_EQ(copy.m_overrideUser, 12);
    EXPECT_EQ(copy.GetAttachmentCount(), 1);
    EXPECT_STREQ(copy.m_customValues.GetValueText(900), "Y");
}

TEST(DefectEventTest, RequiredPartsAndDatesAreReported) {
    FixtureLookup lookup;
    lookup.AddField(1, 11, 1, kFieldTypePopup, 0, true);    // by-user
    lookup.AddField(2, 11, 2, kFieldTypeDate, 0, false);    // date: tested whenever defined
    lookup.AddField(3, 11, 3, kFieldTypeEditBox, 0, true);  // notes
    lookup.AddField(4, 11, 301, kFieldTypePopup, 0, true);
    CDefectEvent event;
    event.m_definitionId = 11;
    event.m_customValues.SetValueText(4, CAXString("0"));
    CAdvDynamicArray missing;
    EXPECT_FALSE(event.ValidateRequiredFields(&lookup, missing));
    ASSERT_EQ(missing.GetCount(), 4);
    EXPECT_EQ(missing.GetValueAt(1), (11 << 16) | 1);
    EXPECT_EQ(missing.GetValueAt(2), (11 << 16) | 2);
    EXPECT_EQ(missing.GetValueAt(3), (11 << 16) | 3);
    EXPECT_EQ(missing.GetValueAt(4), (11 << 16) | 301);

    CDefectEvent parent;
    parent.m_recordId = 5;
    parent.m_date = Date(2024, 3, 3);
    CDefectEvent child;
    child.m_parentId = 5;
    child.m_date = Date(2024, 3, 1);
    CNVEventList* list = new CDefectEventList();
    CNVEvent* items[] = {&parent, &child};
    for (CNVEvent* e : items) list->AppendItem(&e);
    CAXString message;
    EXPECT_TRUE(child.ValidateDates(*list, message));
    EXPECT_EQ(Str(message), "The date of this event occurs prior to the date of its parent event.\r\n");
    message.Empty();
    parent.ValidateDates(*list, message);
    EXPECT_EQ(Str(message), "The date of this event occurs after the date of one or more child events.\r\n");
    delete list;
}

}  // namespace
