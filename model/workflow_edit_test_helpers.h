// Verbs of the tests that change a project's workflow as the desktop's
// workflow dialogs do (an edit copy of the workflow), and find a stored
// workflow's states and events by their names. Header-only; one thread at a
// time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_string.h"
#include "model/defect_workflow.h"
#include "model/workflow.h"
#include "model/workflow_edit.h"

namespace ax::testing {

// An approval step added to the edit: a new open state "Approved" that only
// an assignment enters (multiRule: its rule for several assignees), and a
// new event "Approve" that assigns and leads to it, allowed in the state
// fromState. The edit owns both. A failure names the step that failed and
// the edit's reason.
inline ::testing::AssertionResult AddApprovalStep(CDefectWorkflowEditObj& edit, int32_t fromState,
                                                  int16_t multiRule = 1) {
    auto* state = static_cast<CStateDefinitionEditObj*>(edit.GetEditStates()->CreateItem());
    state->m_Name = "Approved";
    state->m_Attrib = kStateOpen;
    state->m_OnlyAssign = 1;
    state->m_MultiRule = multiRule;
    CAXString why;
    if (!edit.AddState(state, &why))
        return ::testing::AssertionFailure() << "the state is refused: " << why.GetCString();
    auto* event = static_cast<CEventDefinitionEditObj*>(edit.GetEditEvents()->CreateItem());
    event->SetName(CAXString("Approve"));
    event->CreateFields();
    event->m_AssignEff = 3;
    event->m_RsltStates.AppendValue(state->GetRecordId());
    if (!edit.AddEvent(event, &why))
        return ::testing::AssertionFailure() << "the event is refused: " << why.GetCString();
    CAdvDynamicArray allowed;
    allowed.AppendValue(event->GetRecordId());
    if (!edit.AllowEvents(fromState, allowed))
        return ::testing::AssertionFailure() << "the event is not allowed in state " << fromState;
    return ::testing::AssertionSuccess();
}

// The id of the state or event named exactly so; 0 when there is none.
inline int32_t IdNamed(const CStateDefinitionList& states, const char* name) {
    for (int32_t i = 1; i <= states.GetCount(); ++i)
        if (states.GetState(i)->m_Name.CompareText(name) == 0) return states.GetState(i)->m_recordId;
    return 0;
}
inline int32_t IdNamed(const CEventDefinitionList& events, const char* name) {
    for (int32_t i = 1; i <= events.GetCount(); ++i)
        if (events.GetEvent(i)->m_Name.CompareText(name) == 0) return events.GetEvent(i)->m_recordId;
    return 0;
}

}  // namespace ax::testing
