/*
 * Keeps what the web pages need while a workflow is edited: snapshots that show whether a part has
 * changed and can put it back, the selections of the tabs, the event being edited, and the text
 * rows of the lists. Events, transitions and assignment rules share one pending snapshot, so
 * taking one discards the one before; the kind and id stored with it guard the restore. The whole
 * workflow and the field definitions have buffers of their own. A snapshot has to be taken before
 * a comparison or a restore is asked for.
 */
#include "server/session/web_workflow_edit.h"

#include <memory>

#include "foundation/values/ax_dropdown.h"
#include "messages/ax_workflow_config_messages.h"

namespace {

const char* ActiveText(uint8_t active) {
    return active != 0 ? "Active" : "Inactive";
}

const char* YesNo(uint8_t flag) {
    return flag != 0 ? "Yes" : "No";
}

void AppendRow(CAXDropdownData& rows, int32_t id, const CAXString& text) {
    rows.InsertAt(-1, id, text);
}

// The first row is the selected one; a list without rows gets the
// row that says so instead, left unselected.
void SelectFirstOr(CAXDropdownData& rows, const CAXString& emptyText) {
    if (rows.GetCount() == 0)
        AppendRow(rows, 0, emptyText);
    else
        rows.SetSelectedIndex(1);
}

}  // namespace

CWebDefectWorkflowEditObj::CWebDefectWorkflowEditObj() = default;

CWebDefectWorkflowEditObj::~CWebDefectWorkflowEditObj() {
    // Frees an event that was begun as new and is still owned here; an event from the list is left
    // alone.
    DropEditedEvent();
}

void CWebDefectWorkflowEditObj::TakeWorkflowSnapshot() {
    m_workflowSnapshot.Reset();
    WriteToBuffer(m_workflowSnapshot);
}

// The snapshot and the later comparison both write through here, so equal bytes mean an unchanged
// event.
void CWebDefectWorkflowEditObj::WriteEvent(const CEventDefinition& event, CAXReqBuffer& buffer) const {
    buffer.Reset();
    event.WriteFull(buffer);
}

void CWebDefectWorkflowEditObj::SnapshotEvent(const CEventDefinition& event) {
    WriteEvent(event, m_pendingSnapshot);
    m_pendingKind = kPendingEvent;
    m_pendingId = event.GetRecordId();
}

bool CWebDefectWorkflowEditObj::HasEventChanged(const CEventDefinition& event) const {
    CAXReqBuffer now;
    // Neither kind nor id is looked at, so the answer holds only while the pending snapshot is the
    // one taken of this event.
    WriteEvent(event, now);
    return !now.Equals(m_pendingSnapshot);
}

void CWebDefectWorkflowEditObj::RestoreEvent(CEventDefinition& event) {
    // A snapshot of another kind or record is ignored: after a snapshot of event 5, restoring
    // event 7 changes nothing.
    if (m_pendingKind != kPendingEvent || m_pendingId != event.GetRecordId()) return;
    // Put back to the start of the contents before each reading, so the same snapshot can be
    // restored more than once.
    m_pendingSnapshot.SetPosition(CAXReqBuffer::kHeaderSize);
    event.ReadFromBuffer(m_pendingSnapshot);
}

void CWebDefectWorkflowEditObj::SnapshotTransition(const CTransition& entry) {
    m_pendingSnapshot.Reset();
    entry.WriteFull(m_pendingSnapshot);
    m_pendingKind = kPendingTransition;
    // A transition entry is recognised by the record id of its state.
    m_pendingId = entry.m_StateRecID;
}

bool CWebDefectWorkflowEditObj::HasTransitionChanged(const CTransition& entry) const {
    CAXReqBuffer now;
    entry.WriteFull(now);
    return !now.Equals(m_pendingSnapshot);
}

void CWebDefectWorkflowEditObj::RestoreTransition(CTransition& entry) {
    if (m_pendingKind != kPendingTransition || m_pendingId != entry.m_StateRecID) return;
    m_pendingSnapshot.SetPosition(CAXReqBuffer::kHeaderSize);
    entry.ReadFromBuffer(m_pendingSnapshot);
}

void CWebDefectWorkflowEditObj::SnapshotAssignRules(const CStateDefinition& state) {
    // The rules are written by the state's record id; the state itself is not part of the
    // snapshot.
    WriteRuleSnapshot(state.GetRecordId(), m_pendingSnapshot);
    m_pendingKind = kPendingAssignRules;
    m_pendingId = state.GetRecordId();
}

bool CWebDefectWorkflowEditObj::HaveAssignRulesChanged(const CStateDefinition& state) const {
    return IsRuleChanged(state.GetRecordId(), m_pendingSnapshot);
}

void CWebDefectWorkflowEditObj::RestoreAssignRules(CStateDefinition& state) {
    if (m_pendingKind != kPendingAssignRules || m_pendingId != state.GetRecordId()) return;
    ReadRuleSnapshot(state.GetRecordId(), m_pendingSnapshot);
}

void CWebDefectWorkflowEditObj::SnapshotFieldDefinitions(const CEventDefinitionEditObj& event) {
    // A separate buffer, so the fields can be compared and restored even if the pending snapshot
    // has been replaced meanwhile.
    m_fieldSnapshot.Reset();
    event.m_eventFields.WriteToBuffer(m_fieldSnapshot);
}

bool CWebDefectWorkflowEditObj::HaveFieldDefinitionsChanged(const CEventDefinitionEditObj& event) const {
    CAXReqBuffer now;
    event.m_eventFields.WriteToBuffer(now);
    return !now.Equals(m_fieldSnapshot);
}

void CWebDefectWorkflowEditObj::RestoreFieldDefinitions(CEventDefinitionEditObj& event) {
    // No id is stored with this snapshot; the caller must pass the event it was taken from.
    m_fieldSnapshot.SetPosition(CAXReqBuffer::kHeaderSize);
    event.m_eventFields.ReadFromBuffer(m_fieldSnapshot);
}

void CWebDefectWorkflowEditObj::RememberSelection(const CAXReqWebConfigWorkflowBase& header) {
    if (header.m_selectionSet == 0) return;
    // The posted selection is filed under the current tab, so this has to run before m_currentTab
    // is switched to another one.
    switch (m_currentTab) {
        case kTabStates: m_selectedState = header.m_selection; break;
        case kTabEvents: m_selectedEvent = header.m_selection; break;
        case kTabTransitions:
            m_selectedTransitionState = header.m_selection;
            // A second selection of 0 means none was posted, and the default state stays as it is.
            if (header.m_secondSelection != 0) SetDefaultState(header.m_secondSelection);
            break;
        case kTabAssignRules: m_selectedAssignState = header.m_selection; break;
        default: break;
    }
}

void CWebDefectWorkflowEditObj::BeginNewEvent() {
    DropEditedEvent();
    CEventDefinitionListEditObj* events = GetEditEvents();
    // The event list makes an item of its own type; without a list a defect event is made.
    std::unique_ptr<CItemWithDBRecordId> item(events != nullptr ? events->CreateItem()
                                                                : new CDefectEventDefinitionEditObj());
    // If the item is no event, the unique_ptr frees it on return and no event is being edited. It
    // is released only after the cast has succeeded.
    auto* event = dynamic_cast<CEventDefinitionEditObj*>(item.get());
    if (event == nullptr) return;
    item.release();
    event->m_EntityType = m_recordKind;
    event->CreateFields();
    m_event = event;
    // Until someone else takes the event over, DropEditedEvent has to delete it.
    m_ownsEvent = true;
    m_eventExists = false;
    m_warnInformational = false;
}

void CWebDefectWorkflowEditObj::BeginExistingEvent(CEventDefinitionEditObj* event) {
    // Comes first, so the event passed in must not be the owned new one, which would be deleted
    // here.
    DropEditedEvent();
    m_event = event;
    m_ownsEvent = false;
    m_eventExists = true;
    // Worked out once, as the event is opened: it is not informational yet but already used in
    // transitions. Later changes to the event do not alter the flag.
    m_warnInformational = event != nullptr && event->m_Inform == 0 && IsEventInTransitions(event);
}

void CWebDefectWorkflowEditObj::DropEditedEvent() {
    // An event begun from the list is only borrowed; deleting it would leave the list with a
    // dangling pointer.
    if (m_ownsEvent) delete m_event;
    m_event = nullptr;
    m_ownsEvent = false;
    m_eventExists = false;
}

CEventDefinitionEditObj* CWebDefectWorkflowEditObj::GetEditedEvent(int32_t id) const {
    // An id other than that of the edited event gives null, so a request for another event does
    // not reach this one.
    return m_event != nullptr && m_event->GetRecordId() == id ? m_event : nullptr;
}

void CWebDefectWorkflowEditObj::FillStateRows(CAXDropdownData& rows) const {
    rows.Clear();
    const CStateDefinitionList* states = GetStates();
    for (int32_t i = 1; states != nullptr && i <= states->GetCount(); ++i) {
        const CStateDefinition* state = states->GetState(i);
        if (state == nullptr || state->IsDeleted()) continue;
        // A row reads, for example, "[3] Fixed [Closed] [No] [Active]": order, name, kind,
        // assignment flag and activity. An attribute that is neither open nor closed leaves its
        // brackets empty.
        CAXString text("[");
        text.AppendInt(state->m_order);
        text += "] ";
        text += state->m_Name;
        text += " [";
        text += state->m_Attrib == kStateOpen ? "Open" : state->m_Attrib == kStateClosed ? "Closed" : "";
        text += "] [";
        text += YesNo(state->m_OnlyAssign);
        text += "] [";
        text += ActiveText(state->m_Active);
        text += "]";
        AppendRow(rows, state->GetRecordId(), text);
    }
    CAXString blank;
    // Browsers collapse plain blanks, so the empty row is made of twenty non-breaking ones.
    for (int i = 0; i < 20; ++i) blank += "&nbsp;";
    SelectFirstOr(rows, blank);
}

void CWebDefectWorkflowEditObj::FillEventRows(CAXDropdownData& rows) const {
    rows.Clear();
    const CEventDefinitionList* events = GetEvents();
    for (int32_t i = 1; events != nullptr && i <= events->GetCount(); ++i) {
        const CEventDefinition* event = events->GetEvent(i);
        if (event == nullptr || event->IsDeleted()) continue;
        CAXString description(event->m_Desc);
        // Only the copy for the row is shortened; the event keeps its full description.
        if (description.GetLength() > 32) description.Abbreviate(32);
        CAXString text("[");
        text.AppendInt(event->m_order);
        text += "] ";
        text += event->m_Name;
        text += " [";
        text += description;
        text += "] [";
        text += ActiveText(event->m_Active);
        text += "]";
        AppendRow(rows, event->GetRecordId(), text);
    }
    SelectFirstOr(rows, CAXString("<None Defined>"));
}

void CWebDefectWorkflowEditObj::FillStateFlagRows(CAXDropdownData& rows) const {
    rows.Clear();
    const CStateDefinitionList* states = GetStates();
    for (int32_t i = 1; states != nullptr && i <= states->GetCount(); ++i) {
        const CStateDefinition* state = states->GetState(i);
        if (state == nullptr || state->IsDeleted()) continue;
        // Like the rows of FillStateRows but without order and kind, for example "Fixed [No]
        // [Active]".
        CAXString text(state->m_Name);
        text += " [";
        text += YesNo(state->m_OnlyAssign);
        text += "] [";
        text += ActiveText(state->m_Active);
        text += "]";
        AppendRow(rows, state->GetRecordId(), text);
    }
    SelectFirstOr(rows, CAXString("<None Defined>"));
}

void CWebDefectWorkflowEditObj::FillEventFieldRows(CAXDropdownData& rows,
                                                   const CEventDefinitionEditObj& event) const {
    rows.Clear();
    for (int32_t i = 1; i <= event.m_eventFields.GetCount(); ++i) {
        const CAXFieldDefinition* field = event.m_eventFields.GetDefinition(i);
        if (field == nullptr || field->IsDeleted()) continue;
        // A field with code ABC shows it as "[%ABC%]". Unlike the other lists, this one selects no
        // row and stays empty when there are no fields.
        CAXString text(field->m_ShortName);
        text += " [";
        text += field->m_LongName;
        text += "] [%";
        text += field->m_FieldCode;
        text += "%] [";
        text += ActiveText(field->m_Active);
        text += "]";
        AppendRow(rows, field->m_FieldID, text);
    }
}
