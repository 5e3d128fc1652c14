/*
 * Checks how events move a defect through its workflow, how an event is turned into text, and how
 * its values are stored and validated. The walk tests add events one at a time to one defect and
 * recompute after each, so an expectation depends on the events added before it. The text tests
 * start from one fully filled event and take parts away through field security, the event
 * definition or the event itself. The remaining tests use neither fixture and set up just the
 * objects they need.
 */
#include "model/event.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/defect.h"
#include "model/defect_test_fixture.h"
#include "model/field_display_name.h"
#include "model/field_security.h"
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
    // Tests go on using the returned pointer after the add, because the walk writes ids, parents
    // and totals into the event itself. A refused recompute is reported as a failure but does not
    // end the test.
    CDefectEvent* Add(CDefectEvent* event) {
        defect_.AddEvent(event, true, &workflow_);
        EXPECT_TRUE(defect_.UpdateWorkflowState(workflow_));
        return event;
    }
    // Events that the walk adds itself are recognised by user -2. Positions in the event list
    // start at 1, so the loop runs up to and including the count.
    int32_t SystemEvents() const {
        int32_t n = 0;
        for (int32_t i = 1; i <= defect_.GetEventCount(); ++i)
            n += defect_.GetEventAt(i)->m_byUser == -2 ? 1 : 0;
        return n;
    }
    // Copies the current assignees in stored order, so a comparison checks the order as well as
    // the ids.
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
    // The arguments are definition, user, date, assignees and resulting state: user 1 assigns 31
    // and 32 and asks for state 3.
    CDefectEvent* review = Add(NewEvent(16, 1, Date(2024, 1, 1), {31, 32}, 3));
    EXPECT_EQ(review->GetEventId(), -2);
    EXPECT_EQ(defect_.m_stateId, 3);

    // User 31 answers with result 2 and proposes assignee 40. The answer is linked to the review
    // through its temporary id -2, but the state stays 3 because 32 has not answered; only 31
    // leaves the assignee list, and 40 does not enter it.
    CDefectEvent* first = Add(NewEvent(18, 31, Date(2024, 1, 2), {40}, 2));
    EXPECT_EQ(first->m_parentId, -2);
    EXPECT_EQ(defect_.m_stateId, 3);
    EXPECT_EQ(Assignees(), std::vector<int32_t>({32}));
    EXPECT_EQ(SystemEvents(), 0);

    // With the last answer in, the results 2 and 4 compete and 4 wins. The walk records that
    // outcome as one extra event at the end of the list.
    Add(NewEvent(17, 32, Date(2024, 1, 3), {}, 4));
    EXPECT_EQ(defect_.m_stateId, 4);  // Fixed ranks before Assigned in Review
    EXPECT_EQ(SystemEvents(), 1);
    const CNVEvent* system = defect_.GetEventAt(defect_.GetEventCount());
    EXPECT_EQ(system->m_byUser, -2);
    EXPECT_EQ(system->m_generatedBy, 1);
    // The generated event takes its definition and result from the winning answer, 17 with state
    // 4, not from the earlier answer 18 with state 2.
    EXPECT_EQ(system->m_definitionId, 17);
    EXPECT_EQ(system->m_resultState, 4);
    EXPECT_EQ(Str(system->m_notes), kSystemEventNotes);
    // Approve leaves assignees unchanged: the assignment event's assignees stay.
    EXPECT_EQ(Assignees(), std::vector<int32_t>({31, 32}));
}

TEST_F(AssignmentWalkTest, BestAnswerResolvesAtOnceAndFutureDatesAreNoted) {
    Add(NewEvent(19, 1, Date(2999, 1, 1), {31, 32, 33}, 6));
    // One answer out of three is enough here: the state becomes 4 while 31 and 32 have not
    // answered. Event 16 in the test above had to wait for everyone.
    CDefectEvent* vote = Add(NewEvent(18, 33, Date(2999, 1, 2), {50}, 4));
    EXPECT_EQ(vote->m_parentId, -2);
    EXPECT_EQ(defect_.m_stateId, 4);
    ASSERT_EQ(SystemEvents(), 1);
    const CNVEvent* system = defect_.GetEventAt(defect_.GetEventCount());
    // The dates lie in 2999 so that they are later than the clock, which adds the second text to
    // the usual notes.
    EXPECT_EQ(Str(system->m_notes), std::string(kSystemEventNotes) + kSystemEventFutureNotes);
    // The generated event is dated like the answer that settled the matter, not with the time of
    // the run.
    EXPECT_EQ(system->m_date.Compare(Date(2999, 1, 2), false), 0);
    // The winning answer assigns user 50, and this replaces all three original assignees,
    // including those who never answered.
    EXPECT_EQ(Assignees(), std::vector<int32_t>({50}));
}

TEST_F(AssignmentWalkTest, ClearingEventLeavesNoAssigneesAndTemporaryIdsCountDown) {
    CDefectEvent* a = Add(NewEvent(11, 1, Date(2024, 1, 1), {31}, 2));
    CDefectEvent* b = Add(NewEvent(11, 1, Date(2024, 1, 2), {32}, 2));
    // Temporary ids are negative and start at -2, and each added event takes the next lower one.
    EXPECT_EQ(a->GetEventId(), -2);
    EXPECT_EQ(b->GetEventId(), -3);
    EXPECT_EQ(Assignees(), std::vector<int32_t>({32}));
    // Event 14 names no assignees and results in state 1, so it must empty the list instead of
    // leaving 32 in it.
    Add(NewEvent(14, 1, Date(2024, 1, 3), {}, 1));
    EXPECT_TRUE(Assignees().empty());
    EXPECT_EQ(defect_.m_stateId, 1);
}

TEST_F(AssignmentWalkTest, SummaryKeepsOnlyTheLatestEventPerDefinition) {
    CDefectEvent* w1 = Add(NewEvent(20, 1, Date(2024, 1, 1)));
    // The hours are set once Add has finished, so they can count only in totals worked out after
    // this point. The same holds for the third event below.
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
    // The total is kept on the latest event of definition 20: 1.5 from the first, nothing from the
    // second and 2 from the third make 3.5. The earlier event shows -1.0, meaning that it carries
    // no total.
    EXPECT_EQ(w3->m_totalHours, 3.5);
    EXPECT_EQ(w1->m_totalHours, -1.0);
    // The defect was closed, reopened by event 14 and closed again, so the second close must
    // replace the first one.
    EXPECT_EQ(defect_.m_events.GetClosingEvent(), close2);
    EXPECT_NE(defect_.m_events.GetClosingEvent(), close1);
    EXPECT_EQ(defect_.m_events.GetCurrentAssignmentEvent()->m_assignees.GetValueAt(1), 32);

    AXFieldValue value;
    int32_t kind = 0;
    ASSERT_TRUE(defect_.GetFieldValue(104, value, kind, nullptr));
    EXPECT_EQ(value.number, 4);
    // A field code for an event part holds the definition in the upper 16 bits and the part in the
    // lower ones: (20 << 16) | 4 is 1310724. The value is the total of 3.5, not the 2 hours of the
    // last event alone.
    ASSERT_TRUE(defect_.GetFieldValue((20 << 16) | 4, value, kind, nullptr));
    EXPECT_EQ(kind, kValueDecimal);
    EXPECT_EQ(value.decimal, 3.5);
}

TEST_F(AssignmentWalkTest, WorkflowWithoutAnyStateRefusesTheWalk) {
    CWorkflow empty;
    CDefect defect;
    EXPECT_FALSE(defect.UpdateWorkflowState(empty));
}

// The fixture lookup, with the session lookup's own formatting of custom
// field values.
class EventLookup : public FixtureLookup {
public:
    bool FormatValue(CAXString& text, const AXFieldValue& value, int32_t kind, bool local) override {
        // The base class is named explicitly to bypass the virtual call; a plain FormatValue call
        // would come straight back here and never end.
        if (kind == kValueCustomFieldColumn) return CAXLookup::FormatValue(text, value, kind, local);
        return FixtureLookup::FormatValue(text, value, kind, local);
    }
};

// An Assign event (11) that also tracks time, carries a release text and
// attachments, with a pop-up custom field "Area" (301), in a lookup that
// names every part.
class EventTextTest : public ::testing::Test {
protected:
    // Or-ing a part number into this base gives the code used for labels and field security, such
    // as 720896 | 6 = 720902 for "Assign To". The parts must stay below 65536 or they would change
    // the definition.
    static constexpr int32_t kBase = 11 << 16;

    void SetUp() override {
        BuildWorkflow(workflow_);
        CEventDefinition* assign = workflow_.FindEvent(11);
        // These three switches bring the hours, the release version and the attachments into the
        // text. Another test turns them off again to see the lines disappear.
        assign->m_TimeTrk = 1;
        assign->m_EvtIncRel = 1;
        assign->m_AllowAttch = 1;
        const std::pair<int32_t, const char*> names[] = {
            {1, "Assign By"},       {2, "Date"},      {3, "Notes"},           {4, "Hours"},
            {5, "Resulting State"}, {6, "Assign To"}, {7, "Release Version"}, {301, "Area"}};
        for (const auto& [part, name] : names) lookup_.fieldNames_[kBase | part] = name;
        // The field has two numbers: its record id 70 is the key for the event's custom values,
        // while its field number 301 is the part used in labels and security codes.
        CAXFieldDefinition* area = lookup_.AddField(70, 11, 301, kFieldTypePopup, 0, false);
        // Value 71 is what the stored text "71" resolves to. The angle brackets show that the text
        // comes out without any escaping.
        area->AddValue(new CFieldItemName(71, "UI <main>", 1));
        auto* display = new CFieldDisplayNameList();
        // The expected texts show where each name turns up: 24702 for an empty attachment list and
        // 24710 for a pop-up field without a value.
        display->Add(new CFieldDisplayName(24702, "<none>"));
        display->Add(new CFieldDisplayName(24710, "<not chosen>"));
        lookup_.m_displayNames.Set(display, true);
        // Has to come after BuildWorkflow, because Reset uses definition 11 without checking that
        // it was found.
        Reset();
    }

    // A fresh event, and the Assign definition with its single result.
    void Reset() {
        CEventDefinition* assign = workflow_.FindEvent(11);
        // RemoveItems takes the number of items and then the first position. The results are
        // rebuilt because one summary case appends a second one, which would otherwise carry over
        // into the cases after it.
        assign->m_RsltStates.RemoveItems(static_cast<uint32_t>(assign->m_RsltStates.GetCount()), 1);
        assign->m_RsltStates.AppendValue(2);
        event_.reset(NewEvent(11, 3, Date(2024, 5, 6), {31, 32}, 2));
        event_->m_notes = "look\r\nhere";
        event_->m_timeSpent = 1.5;
        event_->m_releaseText = "2.0";
        // A pop-up value is stored as the record id of the chosen item, written as text.
        event_->m_customValues.SetValueText(70, CAXString("71"));
        event_->AddAttachment(NewAttachment("C:\\logs\\a.txt", "A1"));
    }

    std::string Text(const CFieldSecurityList* security = nullptr, const CWorkflow* workflow = nullptr) {
        Collector collector;
        event_->FormatEventText(collector, &lookup_, 0, security,
                                workflow != nullptr ? workflow : &workflow_);
        return collector.text;
    }
    std::string Summary(const CFieldSecurityList* security = nullptr) {
        CAXString line;
        event_->FormatSummaryLine(line, &lookup_, security, 0, &workflow_);
        return Str(line);
    }

    // Joins the pieces in the order they arrive and adds nothing, so each line break in the
    // expected text comes from the event's own formatting.
    struct Collector : CRecordTextOutput {
        void Output(const CAXString& part, int32_t hint) override {
            text += Str(part);
            EXPECT_EQ(0, hint);
        }
        std::string text;
    };

    CWorkflow workflow_;
    EventLookup lookup_;
    std::unique_ptr<CDefectEvent> event_;
};

TEST_F(EventTextTest, DetailTextHasOneLinePerVisiblePart) {
    EXPECT_EQ("Assign By: user3\r\nDate: 05/06/2024\r\nAssign To: user31; user32\r\nNotes: look\r\nhere\r\n"
              "Hours: 1.5\r\nResulting State: Assigned\r\nRelease Version: 2.0\r\nArea: UI <main>\r\n"
              "Attachments: \r\n  a.txt\r\n",
              Text());

    // Hidden parts, no value for the list field, no attachments, no notes.
    CFieldSecurityList security;
    for (int32_t part : {1, 4, 7}) security.SetFieldSecurity(kBase | part, kFieldSecurityEdit, kFieldHidden);
    event_->m_customValues.SetValueText(70, CAXString(""));
    event_->GetAttachmentAt(1)->SetDeleted(true);
    event_->m_notes.Empty();
    event_->m_timeSpent = -1.0;
    event_->m_date = CNVDate();
    EXPECT_EQ("Date: \r\nAssign To: user31; user32\r\nResulting State: Assigned\r\nArea: <not chosen>\r\n"
              "Attachments: <none>\r\n",
              Text(&security));
}

TEST_F(EventTextTest, DetailTextLeavesOutWhatTheDefinitionDoesNotUse) {
    CEventDefinition* assign = workflow_.FindEvent(11);
    assign->m_AssignEff = kAssignUnchanged;
    assign->m_TimeTrk = 0;
    assign->m_EvtIncRel = 0;
    assign->m_AllowAttch = 0;
    // The event still holds result 2, but without any result in the definition the "Resulting
    // State" line is left out.
    assign->m_RsltStates.RemoveItems(static_cast<uint32_t>(assign->m_RsltStates.GetCount()), 1);
    EXPECT_EQ("Assign By: user3\r\nDate: 05/06/2024\r\nNotes: look\r\nhere\r\nArea: UI <main>\r\n", Text());

    CWorkflow empty;  // no definition: the parts every event has
    // The custom field line goes as well, although the event still has a value for field 70.
    EXPECT_EQ("Assign By: user3\r\nDate: 05/06/2024\r\nNotes: look\r\nhere\r\n", Text(nullptr, &empty));
}

TEST_F(EventTextTest, SummaryLineNamesOverridesAndTheVisibleValues) {
    struct Case {
        const char* name;
        std::function<void(CDefectEvent&, CWorkflow&)> change;
        std::string line;
    };
    // The resulting state is shown only when it tells the reader something: when the system
    // entered the event, or when the definition allows more than one result. Each visible value
    // begins with a blank, which explains the leading blank and the double blank after the
    // override text.
    const std::vector<Case> cases = {
        {"one result, entered by a user", [](CDefectEvent&, CWorkflow&) {},
         " Assign To: user31; user32 Hours: 1.5 Release Version: 2.0 Area: UI <main>"},
        {"entered by the system",
         [](CDefectEvent& e, CWorkflow&) {
             e.m_byUser = -2;
             e.m_timeSpent = -1.0;
         },
         " Assign To: user31; user32 Resulting State: Assigned Release Version: 2.0 Area: UI <main>"},
        {"several results",
         [](CDefectEvent& e, CWorkflow& w) {
             w.FindEvent(11)->m_RsltStates.AppendValue(4);
             // Removes both assignees, starting at position 1. A value that is empty drops out
             // together with its label.
             e.m_assignees.RemoveItems(2, 1);
             e.m_releaseText.Empty();
         },
         " Hours: 1.5 Resulting State: Assigned Area: UI <main>"},
        {"overriding user", [](CDefectEvent& e, CWorkflow&) { e.m_override = 1, e.m_overrideUser = 12; },
         "OVERRIDE; by: user12;  Assign To: user31; user32 Hours: 1.5 Release Version: 2.0 Area: UI <main>"},
        {"overriding user unknown",
         [](CDefectEvent& e, CWorkflow&) { e.m_override = 1, e.m_overrideUser = 0; },
         "OVERRIDE; by: Unknown;  Assign To: user31; user32 Hours: 1.5 Release Version: 2.0 Area: UI <main>"},
        {"undefined event", [](CDefectEvent& e, CWorkflow&) { e.m_definitionId = 99; },
         "Undefined event type"},
    };
    for (const Case& c : cases) {
        // The cases change both the event and the workflow, so each one needs a fresh start.
        Reset();
        c.change(*event_, workflow_);
        EXPECT_EQ(c.line, Summary()) << c.name;
    }

    Reset();
    CFieldSecurityList security;
    security.SetFieldSecurity(kBase | 301, kFieldSecurityEdit, kFieldHidden);
    security.SetFieldSecurity(kBase | 6, kFieldSecurityEdit, kFieldHidden);
    EXPECT_EQ(" Hours: 1.5 Release Version: 2.0", Summary(&security));
}

TEST(DefectEventTest, RoundTripsEveryMember) {
    std::unique_ptr<CDefect> defect = FullDefect();
    CDefectEvent copy;
    // The list hands out the base type, so the cast is needed to compare the members that only a
    // defect event has.
    ASSERT_TRUE(ax::testing::RoundTrips(*static_cast<CDefectEvent*>(defect->GetEventAt(1)), copy));
    EXPECT_EQ(Str(copy.m_releaseText), "1.3");
    EXPECT_EQ(copy.m_overrideUser, 12);
    EXPECT_EQ(copy.GetAttachmentCount(), 1);
    EXPECT_STREQ(copy.m_customValues.GetValueText(900), "Y");
}

// An event's integer custom value beyond 32 bits is refused and becomes the
// nearest 32-bit value, never the number it would wrap to.
TEST(DefectEventTest, IntegerCustomValuesBeyondThirtyTwoBitsAreRefused) {
    FixtureLookup lookup;
    lookup.AddField(7, 11, 301, kFieldTypeEditBox, kFieldOptsInteger, false);
    // Plain truncation to 32 bits would turn 99999999999 into 1215752191, which looks valid; the
    // expected result is the upper limit instead.
    const std::pair<const char*, const char*> cases[] = {
        {"12", "12"}, {"99999999999", "2147483647"}, {"-99999999999", "-2147483648"}};
    for (const auto& [typed, canonical] : cases) {
        SCOPED_TRACE(typed);
        CDefectEvent event;
        event.m_definitionId = 11;
        event.m_customValues.SetValueText(7, CAXString(typed));
        // The result is true only if the text was already acceptable. The second call must
        // succeed, because the first one has stored a value within range.
        EXPECT_EQ(event.NormalizeNumericFields(&lookup), std::string(typed) == canonical);
        EXPECT_STREQ(event.m_customValues.GetValueText(7), canonical);
        EXPECT_TRUE(event.NormalizeNumericFields(&lookup));
    }
}

// A required text of blanks alone is stored empty: it is missing, so the
// client says so before the event leaves the dialog, as the server would.
TEST(DefectEventTest, ARequiredTextOfBlanksAloneIsMissing) {
    FixtureLookup lookup;
    // One built-in part and one custom field get the same text, so both are missing or neither is,
    // and the count is 2 or 0.
    lookup.AddField(3, 11, CEventDefinition::kPartNotes, kFieldTypeEditBox, 0, true);
    lookup.AddField(4, 11, 301, kFieldTypeEditBox, kFieldOptsString, true);
    const struct {
        const char* text;
        bool missing;
    } cases[] = {{"", true}, {"   ", true}, {" \t\r\n", true}, {" x ", false}, {"0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CDefectEvent event;
        event.m_definitionId = 11;
        event.m_notes = c.text;
        event.m_customValues.SetValueText(4, CAXString(c.text));
        CAdvDynamicArray missing;
        EXPECT_EQ(event.ValidateRequiredFields(&lookup, missing), !c.missing);
        EXPECT_EQ(missing.GetCount(), c.missing ? 2 : 0);
    }
}

TEST(DefectEventTest, RequiredPartsAndDatesAreReported) {
    FixtureLookup lookup;
    lookup.AddField(1, 11, 1, kFieldTypePopup, 0, true);    // by-user
    lookup.AddField(2, 11, 2, kFieldTypeDate, 0, false);    // date: tested whenever defined
    lookup.AddField(3, 11, 3, kFieldTypeEditBox, 0, true);  // notes
    lookup.AddField(4, 11, 301, kFieldTypePopup, 0, true);
    CDefectEvent event;
    event.m_definitionId = 11;
    // For a pop-up field "0" means that nothing is chosen and counts as missing, whereas the text
    // field in the test above accepts "0".
    event.m_customValues.SetValueText(4, CAXString("0"));
    CAdvDynamicArray missing;
    EXPECT_FALSE(event.ValidateRequiredFields(&lookup, missing));
    ASSERT_EQ(missing.GetCount(), 4);
    // Missing parts are reported as field codes in the order of the definitions, beginning with
    // (11 << 16) | 1 = 720897.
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
    // A child dated two days before its parent is reported through the message only; the call
    // still returns true, so the result alone does not reveal the problem.
    EXPECT_TRUE(child.ValidateDates(*list, message));
    EXPECT_EQ(Str(message), "The date of this event occurs prior to the date of its parent event.\r\n");
    // Emptied so that the parent's check cannot be judged by text left from the child's.
    message.Empty();
    parent.ValidateDates(*list, message);
    EXPECT_EQ(Str(message), "The date of this event occurs after the date of one or more child events.\r\n");
    delete list;
}

}  // namespace
