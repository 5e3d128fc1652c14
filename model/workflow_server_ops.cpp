// Workflow operations that only the server performs: renumbering states
// when they are stored, emptying a workflow, collecting unstored events and
// taking a web form's values into an edit object.
#include "model/workflow.h"
#include "model/workflow_edit.h"

namespace {

// Positions run from 1 to GetCount(). Each match is overwritten where it stands, so the list keeps
// its length and order, and duplicates are all renumbered: {-3, 0, -3} with -3 replaced by 31
// becomes {31, 0, 31}.
void ReplaceValue(CAdvDynamicArray& list, int32_t oldValue, int32_t newValue) {
    for (int32_t i = 1; i <= list.GetCount(); ++i) {
        if (list.GetValueAt(i) != oldValue) continue;
        const int32_t value = newValue;
        list.SetItems(1, i, &value);
    }
}

}  // namespace

void CEventDefinition::ReplaceStateId(int32_t oldId, int32_t newId) {
    ReplaceValue(m_RsltStates, oldId, newId);
}

// An entry names its own state and also ranks states in m_RsltStPrty. Both have to change, or the
// entry would go on pointing at an id that is gone.
void CTransition::ReplaceStateId(int32_t oldId, int32_t newId) {
    if (m_StateRecID == oldId) m_StateRecID = newId;
    ReplaceStateIdInList(oldId, newId);
}

// Leaves m_StateRecID alone, so the entry still belongs to oldId afterwards.
void CTransition::ReplaceStateIdInList(int32_t oldId, int32_t newId) {
    ReplaceValue(m_RsltStPrty, oldId, newId);
}

// Rewrites references only: the state in m_states keeps its own m_recordId. A missing event or
// transition list is skipped.
void CWorkflow::ReplaceStateId(int32_t oldId, int32_t newId) {
    if (m_events != nullptr)
        for (int32_t i = 1; i <= m_events->GetCount(); ++i)
            if (CEventDefinition* event = m_events->GetEvent(i)) event->ReplaceStateId(oldId, newId);
    if (m_transitions != nullptr)
        for (int32_t i = 1; i <= m_transitions->GetCount(); ++i)
            if (CTransition* entry = m_transitions->GetTransition(i)) entry->ReplaceStateId(oldId, newId);
}

void CWorkflow::ReplaceStateIdInTransitionLists(int32_t oldId, int32_t newId) {
    if (m_transitions == nullptr) return;
    for (int32_t i = 1; i <= m_transitions->GetCount(); ++i)
        if (CTransition* entry = m_transitions->GetTransition(i)) entry->ReplaceStateIdInList(oldId, newId);
}

// Empties the lists but keeps the list objects, so the workflow can be filled again.
void CWorkflow::DeleteAllDefinitions() {
    if (m_states != nullptr) m_states->DeleteAllItems();
    if (m_events != nullptr) m_events->DeleteAllItems();
    if (m_transitions != nullptr) m_transitions->DeleteAllItems();
}

// Puts the workflow's own event pointers into out, not copies, after whatever out already holds.
void CWorkflow::CollectNewEvents(LList& out) const {
    if (m_events == nullptr) return;
    for (int32_t i = 1; i <= m_events->GetCount(); ++i) {
        CEventDefinition* event = m_events->GetEvent(i);
        if (event == nullptr || event->m_recordId != -1 || event->IsDeleted() || event->IsChanged()) continue;
        out.AppendIfNotNull(event);
    }
}

bool CStateDefinitionEditObj::SetFromWebForm(CWorkflow& workflow, const CAXString& name,
                                             const CAXString& description, uint8_t active, int32_t order,
                                             int16_t type, uint8_t onlyAssigned, int16_t multiRule,
                                             CAXString& message) {
    m_Name.AssignString(name);
    m_Desc.AssignString(description);
    m_Active = active;
    // The comparison has to come before the assignment, since only a different order marks the
    // object as changed here.
    if (m_order != order) {
        m_order = order;
        SetChanged(true);
    }
    m_Attrib = type;
    m_OnlyAssign = onlyAssigned;
    m_MultiRule = multiRule;
    // The fields are already overwritten at this point, so a refused form leaves its values in the
    // object.
    return workflow.ValidateState(this, message);
}

bool CEventDefinitionEditObj::SetFromWebForm(CWorkflow& workflow, const CAXString& name,
                                             const CAXString& description, uint8_t active, int32_t order,
                                             bool informational, uint8_t allowAttachments, bool trackTime,
                                             int16_t assignmentEffect,
                                             const CAdvDynamicArray& resultingStates, CAXString& message) {
    message.Empty();
    SetName(name);
    m_Desc.AssignString(description);
    m_Active = active;
    if (m_order != order) {
        m_order = order;
        SetChanged(true);
    }
    m_AllowAttch = allowAttachments;
    // An informational event keeps "<No State Change>" as its only result,
    // so the posted states only apply to the others.
    if (!informational) m_RsltStates.CopyFrom(resultingStates);
    // Runs after the states are copied, because for an informational event it has the last word on
    // the results. Each early return keeps the fields set so far.
    if (!SetInformational(informational, &message)) return false;
    if (!SetTrackTime(trackTime, &message)) return false;
    // Skipped for informational events, which must keep the unchanged assignment to pass
    // ValidateEvent; a posted effect is ignored.
    if (!informational && !SetAssignmentEffect(assignmentEffect, &message)) return false;
    return workflow.ValidateEvent(this, message);
}
