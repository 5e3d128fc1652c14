// The web workflow edit object: the rows of the web lists, snapshots that
// restore only what they were taken of, and the event being edited.
#include "server/session/web_workflow_edit.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/values/ax_dropdown.h"

namespace {

// Rows count from 1. The id is optional: without it GetAt is handed a null pointer and only the
// text comes back.
std::string Row(const CAXDropdownData& rows, int32_t index, int32_t* id = nullptr) {
    CAXString text;
    rows.GetAt(index, id, &text);
    return text.GetCString();
}

class WebWorkflowEditTest : public ::testing::Test {
protected:
    // The static cast relies on the list creating edit objects of this type. Once AddState
    // succeeds the list owns the state, so the tests use the returned pointer without freeing it.
    // Renumber then brings the order numbers up to date, which the rows show as "[1]" and "[2]".
    CStateDefinitionEditObj* AddState(const char* name, int16_t type = kStateOpen) {
        auto* state = static_cast<CStateDefinitionEditObj*>(edit_.GetEditStates()->CreateItem());
        state->m_Name = name;
        state->m_Attrib = type;
        CAXString why;
        EXPECT_TRUE(edit_.AddState(state, &why)) << why.GetCString();
        edit_.GetEditStates()->Renumber();
        return state;
    }
    CEventDefinitionEditObj* AddEvent(const char* name, const char* description, int32_t resultState) {
        auto* event = static_cast<CEventDefinitionEditObj*>(edit_.GetEditEvents()->CreateItem());
        event->SetName(CAXString(name));
        event->m_Desc = description;
        event->m_RsltStates.AppendValue(resultState);
        CAXString why;
        EXPECT_TRUE(edit_.AddEvent(event, &why)) << why.GetCString();
        edit_.GetEditEvents()->Renumber();
        return event;
    }

    CWebDefectWorkflowEditObj edit_;
};

// One rows object goes through three fills, and row 1 is the placeholder of the latest one, so a
// fill has to clear what was there before.
TEST_F(WebWorkflowEditTest, EmptyListsShowARowSayingSo) {
    CAXDropdownData rows;
    edit_.FillStateRows(rows);
    ASSERT_EQ(rows.GetCount(), 1);
    int32_t id = -1;
    std::string blanks;
    for (int i = 0; i < 20; ++i) blanks += "&nbsp;";
    EXPECT_EQ(Row(rows, 1, &id), blanks);
    // The placeholder sets the id to 0 instead of leaving the -1 from above.
    EXPECT_EQ(id, 0);
    edit_.FillEventRows(rows);
    EXPECT_EQ(Row(rows, 1, &id), "<None Defined>");
    edit_.FillStateFlagRows(rows);
    EXPECT_EQ(Row(rows, 1), "<None Defined>");
}

TEST_F(WebWorkflowEditTest, RowsNameTheirPartsAndALongDescriptionIsCut) {
    CStateDefinitionEditObj* open = AddState("Open");
    AddState("Done", kStateClosed)->m_Active = 0;
    // Forty characters are too many for the row: 29 are kept and "..." follows, 32 in total.
    const std::string forty(40, 'd');
    AddEvent("Fix", forty.c_str(), open->GetRecordId());
    CAXDropdownData rows;
    edit_.FillStateRows(rows);
    ASSERT_EQ(rows.GetCount(), 2);
    EXPECT_EQ(Row(rows, 1), "[1] Open [Open] [No] [Active]");
    EXPECT_EQ(Row(rows, 2), "[2] Done [Closed] [No] [Inactive]");
    EXPECT_EQ(rows.GetSelectedIndex(), 1);
    edit_.FillEventRows(rows);
    EXPECT_EQ(Row(rows, 1), "[1] Fix [" + std::string(29, 'd') + "...] [Active]");
    edit_.FillStateFlagRows(rows);
    // These rows leave out the order number and the state's type, which FillStateRows shows.
    EXPECT_EQ(Row(rows, 2), "Done [No] [Inactive]");
}

TEST_F(WebWorkflowEditTest, ASnapshotRestoresOnlyTheEventItWasTakenOf) {
    CStateDefinitionEditObj* open = AddState("Open");
    CEventDefinitionEditObj* fix = AddEvent("Fix", "", open->GetRecordId());
    CEventDefinitionEditObj* test = AddEvent("Test", "", open->GetRecordId());
    // There is one pending slot, and it now names fix. Restoring test must therefore leave its
    // text alone, while fix goes back to its empty description and compares equal to the snapshot
    // again.
    edit_.SnapshotEvent(*fix);
    fix->m_Desc = "changed";
    test->m_Desc = "changed too";
    EXPECT_TRUE(edit_.HasEventChanged(*fix));
    edit_.RestoreEvent(*test);
    EXPECT_STREQ(test->m_Desc.GetCString(), "changed too") << "another event's snapshot changes nothing";
    edit_.RestoreEvent(*fix);
    EXPECT_TRUE(fix->m_Desc.IsEmpty());
    EXPECT_FALSE(edit_.HasEventChanged(*fix));
}

TEST_F(WebWorkflowEditTest, TheInformationalWarningIsForNonInformationalEventsAnEntryAllows) {
    CStateDefinitionEditObj* open = AddState("Open");
    CEventDefinitionEditObj* fix = AddEvent("Fix", "", open->GetRecordId());
    auto* note = static_cast<CEventDefinitionEditObj*>(edit_.GetEditEvents()->CreateItem());
    note->SetName(CAXString("Note"));
    note->m_Inform = 1;
    note->m_AssignEff = kAssignUnchanged;
    note->m_RsltStates.AppendValue(0);
    CAXString why;
    ASSERT_TRUE(edit_.AddEvent(note, &why)) << why.GetCString();
    CAdvDynamicArray allowed;
    // Open allows both events, so the two answers below differ through m_Inform alone.
    allowed.AppendValue(fix->GetRecordId());
    allowed.AppendValue(note->GetRecordId());
    ASSERT_TRUE(edit_.AllowEvents(open->GetRecordId(), allowed));
    edit_.BeginExistingEvent(note);
    EXPECT_FALSE(edit_.NeedsInformationalWarning());
    edit_.BeginExistingEvent(fix);
    EXPECT_TRUE(edit_.NeedsInformationalWarning());
    // The event just made is in no state's entry yet, so there is nothing to warn about.
    edit_.BeginNewEvent();
    EXPECT_TRUE(edit_.IsEditedEventNew());
    EXPECT_FALSE(edit_.NeedsInformationalWarning());
    edit_.DropEditedEvent();
    EXPECT_EQ(edit_.GetEditedEvent(), nullptr) << "a new event never added goes with the drop";
}

}  // namespace
