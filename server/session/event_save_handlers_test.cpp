/*
 * Runs the save of a workflow event against the record edit fixture, from the request to the
 * stored defect. Setup finds an event that a new defect accepts, SaveEvent sends it, and the tests
 * then compare the answer with the stored defects, the session's edit copy and the record locks.
 * Covered are the single edited defect, several defects with one locked, an event that is refused,
 * and bad positions or a missing event.
 */
#include "server/session/event_save_handlers.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "messages/ax_defect_messages.h"
#include "messages/ax_record_list_messages.h"
#include "model/defect.h"
#include "model/defect_workflow.h"
#include "model/event.h"
#include "model/record_kinds.h"
#include "server/session/record_edit_test_fixture.h"

namespace {

using ax::server::session::testing::RecordEditTestBase;


class EventSaveTest : public RecordEditTestBase {
protected:
    void SetUp() override {
        RecordEditTestBase::SetUp();
        const CDefectWorkflow& workflow = cache_->GetWorkflow();
        const CEventDefinitionList* events = workflow.GetEvents();
        // Stops at the first active event that the workflow allows from the default state, the
        // state the tests rely on for freshly added defects.
        for (int32_t i = 1; events != nullptr && i <= events->GetCount() && eventId_ == 0; ++i) {
            const CEventDefinition* event = events->GetEvent(i);
            if (event->m_Active != 0 &&
                workflow.IsEventAllowed(event->GetId(), workflow.GetDefaultStateId(), true))
                eventId_ = event->GetId();
        }
        // A fatal failure here keeps the test body from running with an event ID of 0.
        ASSERT_NE(eventId_, 0);
    }
    // With position 0 the event is added; another position asks to replace the event there.
    std::unique_ptr<CAXRequestResponse> SaveEvent(CAXUserSession& session, std::initializer_list<int32_t> ids,
                                                  const char* notes, int32_t position = 0) {
        CAXRequestSaveDefectAction request;
        for (int32_t id : ids) request.m_defectIds.AppendValue(id);
        request.m_eventNumber = position;
        request.m_eventDefinitionId = static_cast<int16_t>(eventId_);
        auto* event = new CDefectEvent();
        event->m_definitionId = eventId_;
        event->m_byUser = session.GetUserRecordId();
        event->m_date.SetToday();
        event->m_notes = notes;
        request.m_event.object = event;
        // Marks the event as the request's property, as nothing in this helper deletes it.
        request.m_event.owns = 1;
        return Ask(session, request);
    }
    // Counts in the stored defect, not in a session's edit copy, which is what lets a test tell a
    // pending event from a written one.
    int32_t CountNotes(int32_t defectId, const char* notes) {
        int32_t n = 0;
        const CDefect* defect = Defect(defectId);
        for (int32_t i = 1; i <= defect->GetEventCount(); ++i)
            if (defect->GetEventAt(i)->m_notes.CompareText(notes) == 0) ++n;
        return n;
    }
    bool Load(CAXUserSession& session, int32_t id) {
        CAXRequestLoadEditDefect load;
        load.m_defectId = id;
        load.m_reportedBy = 1;
        load.m_mode = 1;
        auto answer = Ask(session, load);
        // A missing answer counts as a failed load too.
        return answer && answer->GetStatus() == 0;
    }

    // 0 means that no usable event has been found; it also keeps the search in SetUp going.
    int32_t eventId_ = 0;
};

// The same note is looked for in two places: in the stored defect, where it must be absent at
// first, and in the edit copy, where it must be present.
TEST_F(EventSaveTest, AnEventForTheEditedDefectChangesOnlyTheCopyUntilTheRecordSave) {
    const int32_t id = AddDefect("Edited");
    CAXUserSession& session = NewSession(adminId_);
    ASSERT_TRUE(Load(session, id));
    auto answer = SaveEvent(session, {id}, "Looked at it");
    ASSERT_EQ(answer->GetStatus(), 0) << answer->GetText().GetCString();
    EXPECT_EQ(CountNotes(id, "Looked at it"), 0) << "nothing is written yet";
    auto* copy = static_cast<CDefect*>(session.GetEditingRecord(kRecordKindDefect, id));
    ASSERT_NE(copy, nullptr);
    bool onCopy = false;
    for (int32_t i = 1; i <= copy->GetEventCount(); ++i)
        onCopy = onCopy || copy->GetEventAt(i)->m_notes.CompareText("Looked at it") == 0;
    EXPECT_TRUE(onCopy);

    CAXRequestSaveEditRecord save;
    save.m_value = id;
    save.m_kind = kRecordKindDefect;
    auto saved = Ask(session, save);
    ASSERT_EQ(saved->GetStatus(), 0) << saved->GetText().GetCString();
    // Exactly one, so the record save neither loses the event nor enters it twice.
    EXPECT_EQ(CountNotes(id, "Looked at it"), 1);
}

// The locked defect stands in the middle of the list, so the one after it shows that the loop
// carries on past a failure.
TEST_F(EventSaveTest, AnEventForSeveralDefectsSkipsTheLockedOneAndLeavesNoLockBehind) {
    const int32_t a = AddDefect("A");
    const int32_t b = AddDefect("B");
    const int32_t c = AddDefect("C");
    CAXUserSession& holder = NewSession(AddPerson("Hana"));
    ASSERT_TRUE(Lock(holder, b, kRecordKindDefect));
    CAXUserSession& session = NewSession(adminId_);
    auto answer = SaveEvent(session, {a, b, c}, "Triaged");
    EXPECT_EQ(answer->GetStatus(), 18);
    EXPECT_STREQ(answer->GetText().GetCString(), "One or more records are locked by another user.");
    EXPECT_EQ(CountNotes(a, "Triaged"), 1);
    EXPECT_EQ(CountNotes(b, "Triaged"), 0);
    EXPECT_EQ(CountNotes(c, "Triaged"), 1);
    // Holder 0 means nobody: the session has given back the locks it took for its saves.
    for (int32_t id : {a, c}) EXPECT_EQ(LockHolder(id, kRecordKindDefect), 0);
    // The other session must still own its lock after the failed attempt.
    EXPECT_EQ(LockHolder(b, kRecordKindDefect), holder.GetSessionId());
}

TEST_F(EventSaveTest, AnEventTheGroupMayNotEnterIsRefusedForEachDefect) {
    const int32_t a = AddDefect("Restricted A");
    CAXUserSession& session = NewSession(adminId_);
    // From here on the session may not enter the chosen event, though the workflow itself would
    // allow it.
    Grant(session, {}, {eventId_});
    const int32_t b = AddDefect("Restricted B");
    auto answer = SaveEvent(session, {a, b}, "Not allowed");
    EXPECT_EQ(answer->GetStatus(), 18);
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // beginning of the text and leaves the replaced term open.
    EXPECT_EQ(
        std::string(answer->GetText().GetCString()).rfind("Invalid action specified for one or more ", 0), 0u)
        << answer->GetText().GetCString();
    // The placeholder must have been replaced before the text is sent.
    EXPECT_EQ(std::string(answer->GetText().GetCString()).find("%DFLP_L%"), std::string::npos);
    EXPECT_EQ(CountNotes(a, "Not allowed"), 0);
}

TEST_F(EventSaveTest, EditingAnEventNeedsTheEditedDefectAndAnEventOfThatKindAtThePosition) {
    const int32_t id = AddDefect("Positions");
    CAXUserSession& session = NewSession(adminId_);
    // Order matters: this has to run before Load, while the session edits nothing.
    EXPECT_EQ(SaveEvent(session, {id}, "x", 1)->GetStatus(), 7) << "the session does not edit the defect";
    ASSERT_TRUE(Load(session, id));
    // The defect is now being edited, so the refusal comes from the position, which lies past its
    // events.
    EXPECT_EQ(SaveEvent(session, {id}, "x", 99)->GetStatus(), CAXUserSession::kStatusNotFound);
    // With neither an event in the request nor a pending one, the handler stops before it looks at
    // the position or the edited defect.
    CAXRequestSaveDefectAction none;
    none.m_defectIds.AppendValue(id);
    EXPECT_EQ(Ask(session, none)->GetStatus(), 11) << "no event and no pending event";
}

}  // namespace
