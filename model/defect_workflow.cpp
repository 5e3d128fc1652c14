/*
 * Supplies the workflow with lists that create defect states and events, warns about states that
 * records cannot leave, and flags the definitions that are in use. The constructors install the
 * lists through CreateLists, and each list's CreateItem then decides the class of its new items.
 * MarkUsageInRecords, MarkUsageInFilters and MarkUsageInReports set flags on the editable copy and
 * do not clear them. CheckOrphans reads the m_HasRecords flag, so records have to be marked before
 * it can report a stranded state.
 */
#include "model/defect_workflow.h"

#include "foundation/values/ax_string_list.h"
#include "model/defect.h"
#include "model/field_definition.h"
#include "model/field_item_name.h"

// The new state takes its record kind from the list but is not yet in it; the caller fills it and
// adds it.
CItemWithDBRecordId* CDefectStateDefinitionList::CreateItem() const {
    auto* state = new CDefectStateDefinition();
    state->m_EntityType = m_recordKind;
    return state;
}

// The editable class matters here: CheckOrphans and MarkUsageInRecords cast states to
// CStateDefinitionEditObj and pass over those that fail the cast.
CItemWithDBRecordId* CDefectStateDefinitionListEditObj::CreateItem() const {
    auto* state = new CDefectStateDefinitionEditObj();
    state->m_EntityType = m_recordKind;
    return state;
}

CItemWithDBRecordId* CDefectEventDefinitionList::CreateItem() const {
    auto* event = new CDefectEventDefinition();
    event->m_EntityType = m_recordKind;
    return event;
}

// FindEventField and the usage marking depend on this class in the same way; an event of the plain
// class would be treated as not found.
CItemWithDBRecordId* CDefectEventDefinitionListEditObj::CreateItem() const {
    auto* event = new CDefectEventDefinitionEditObj();
    event->m_EntityType = m_recordKind;
    return event;
}

CDefectWorkflow::CDefectWorkflow() : CWorkflow(kWorkflowDefaultKind) {
    // A base constructor cannot reach an override in a derived class, so the call is made here,
    // where it resolves to this class's lists.
    CreateLists();
}

bool CDefectWorkflow::CreateLists() {
    SetLists(new CDefectStateDefinitionList(), new CDefectEventDefinitionList(),
             new CTransitionList(kWorkflowDefaultKind));
    return true;
}

CDefectWorkflowEditObj::CDefectWorkflowEditObj() : CWorkflowEditObj(kWorkflowDefaultKind) {
    CreateLists();
}

bool CDefectWorkflowEditObj::CreateLists() {
    SetLists(new CDefectStateDefinitionListEditObj(), new CDefectEventDefinitionListEditObj(),
             new CTransitionListEditObj(kWorkflowDefaultKind));
    return true;
}

// The result depends on whether message is empty at the end, not on what the general check
// returns. Pass an empty text.
bool CDefectWorkflowEditObj::CheckOrphans(CAXString& message) {
    CWorkflow::CheckOrphans(message);
    CAXStringList stranded;
    CStateDefinitionList* states = GetStates();
    for (int32_t i = 1; states != nullptr && i <= states->GetCount(); ++i) {
        auto* state = dynamic_cast<CStateDefinitionEditObj*>(states->GetState(i));
        // Deleted states and states without records are left out, since no record can be stuck in
        // them.
        if (state == nullptr || state->IsDeleted() || state->m_HasRecords == 0) continue;
        if (GetAllowedEventCount(state->GetId()) == 0) stranded.AddText(state->m_Name.GetCString());
    }
    if (stranded.GetCount() > 0) {
        message.Append("\r\n");
        // The %DFLP_L% placeholder stays in the text; it is not replaced here.
        message.Append("The following states have no defined transitions, which will cause some %DFLP_L% to "
                       "become stranded in "
                       "their current state:\r\n");
        stranded.JoinAsSentence(message, true);
        message.Append("\r\n");
    }
    if (message.IsEmpty()) return true;
    // Inserted at the front only after the emptiness test, because the heading itself would
    // otherwise count as a warning.
    message.Insert("Potential issues were found with the configured workflow.\r\nNote: These are only "
                   "warnings.  The configured "
                   "workflow may work as intended despite these warnings.\r\n",
                   0);
    return false;
}

// An unknown event yields null from the cast, so callers need only one null check.
CAXFieldDefinitionEditObj* CDefectWorkflowEditObj::FindEventField(int32_t eventId, int32_t part) const {
    auto* event = dynamic_cast<CEventDefinitionEditObj*>(FindEvent(eventId));
    return event != nullptr ? event->FindField(part) : nullptr;
}

CAXFieldDefinitionEditObj* CDefectWorkflowEditObj::FindEventFieldByRecordId(int32_t eventId,
                                                                            int32_t recordId) const {
    auto* event = dynamic_cast<CEventDefinitionEditObj*>(FindEvent(eventId));
    if (event == nullptr) return nullptr;
    return dynamic_cast<CAXFieldDefinitionEditObj*>(event->m_eventFields.FindById(recordId));
}

void CDefectWorkflowEditObj::MarkUsageInRecords(const CDefectList& defects) {
    // With records true it sets the current-state flag, otherwise the history flag. An id that
    // names no state is passed over.
    auto markState = [this](int32_t id, bool records) {
        auto* state = dynamic_cast<CStateDefinitionEditObj*>(FindState(id));
        if (state == nullptr) return;
        if (records)
            state->m_HasRecords = 1;
        else
            state->m_UsedInHistory = 1;
    };
    for (int32_t d = 1; d <= defects.GetCount(); ++d) {
        const CDefect* defect = defects.GetDefect(d);
        if (defect == nullptr || defect->IsDeleted()) continue;
        if (defect->m_stateId != 0) markState(defect->m_stateId, true);
        markState(defect->m_initialStateId, false);
        for (int32_t e = 1; e <= defect->GetEventCount(); ++e) {
            const CNVEvent* event = defect->GetEventAt(e);
            if (event->IsDeleted()) continue;
            if (auto* definition = dynamic_cast<CEventDefinitionEditObj*>(FindEvent(event->m_definitionId)))
                definition->m_UsedInHistory = 1;
            markState(event->m_resultState, false);
            // Parts 1 to 7 are tried for each event, whether or not the event filled them in;
            // parts without a field are skipped.
            for (int32_t part = 1; part <= 7; ++part) {
                if (CAXFieldDefinitionEditObj* field = FindEventField(event->m_definitionId, part))
                    field->m_usedInHistory = 1;
            }
            const CCustomValueList& values = event->m_customValues;
            for (int32_t v = 1; v <= values.GetCount(); ++v) {
                const CCustomValue* value = values.GetValue(v);
                if (value == nullptr || value->IsDeleted()) continue;
                CAXFieldDefinitionEditObj* field =
                    FindEventFieldByRecordId(event->m_definitionId, value->m_fieldId);
                if (field == nullptr) continue;
                field->m_usedInHistory = 1;
                // Only pop-up fields with a value list go further: there the stored number is the
                // id of the chosen item.
                if (field->m_FieldType != kFieldTypePopup || field->m_valueList == nullptr) continue;
                auto* item =
                    dynamic_cast<CFieldItemNameEditObj*>(field->m_valueList->FindById(value->GetLong()));
                if (item != nullptr) item->m_inUse = 1;
            }
        }
    }
}

void CDefectWorkflowEditObj::MarkUsageInFilters(const CAdvDynamicArray& fieldNumbers) {
    for (int32_t i = 1; i <= fieldNumbers.GetCount(); ++i) {
        const int32_t number = fieldNumbers.GetValueAt(i);
        // The upper 16 bits hold the event id and the lower 16 the field. Event 12 with field 3 is
        // 12 * 65536 + 3 = 786435, which splits back into 12 and 3. Numbers up to 65535 have no
        // event part.
        if (number <= 65535) continue;
        if (CAXFieldDefinitionEditObj* field = FindEventField(number >> 16, number & 0xFFFF))
            field->m_usedInFilters = 1;
    }
}

// Splits the numbers as MarkUsageInFilters does but sets the report flag; repeated numbers just
// set it again.
void CDefectWorkflowEditObj::MarkUsageInReports(const CAdvDynamicArray& fieldNumbers) {
    for (int32_t i = 1; i <= fieldNumbers.GetCount(); ++i) {
        const int32_t number = fieldNumbers.GetValueAt(i);
        if (number <= 65535) continue;
        if (CAXFieldDefinitionEditObj* field = FindEventField(number >> 16, number & 0xFFFF))
            field->m_usedInReports = 1;
    }
}
