// What a web session keeps while the web gateway configures the project's
// workflow page by page: the workflow being edited (a defect workflow edit
// object filled from the cache), the page and the selections the user is on,
// the event being edited, and byte snapshots from which Cancel restores what
// a page changed. It also renders the rows of the web lists. Held in the
// session's editing slot under 'wflw'. One thread at a time (the session's).
#pragma once

#include <cstdint>

#include "foundation/values/ax_req_buffer.h"
#include "model/defect_workflow.h"

class CAXDropdownData;
class CAXReqWebConfigWorkflowBase;

class CWebDefectWorkflowEditObj : public CDefectWorkflowEditObj {
public:
    // Tab pages of the main dialog.
    static constexpr int32_t kTabStates = 0;
    static constexpr int32_t kTabEvents = 1;
    static constexpr int32_t kTabTransitions = 2;
    static constexpr int32_t kTabAssignRules = 3;
    // Edit modes.
    static constexpr int32_t kModeEditable = 1;
    static constexpr int32_t kModeViewOnly = 2;
    // Kinds of the pending-edit snapshot.
    static constexpr int32_t kPendingNone = -1;
    static constexpr int32_t kPendingEvent = 1;
    static constexpr int32_t kPendingTransition = 2;
    static constexpr int32_t kPendingAssignRules = 3;

    CWebDefectWorkflowEditObj();
    ~CWebDefectWorkflowEditObj() override;

    // The whole workflow as it is now (right after the object was filled).
    void TakeWorkflowSnapshot();

    // Snapshots of one event, one workflow entry, one state's assignment
    // rules (its only-assigned flag, multi-user option and priority list) and
    // the field list of an event. Has...Changed compares the object as it is
    // now with its snapshot, byte for byte. Restore reads the snapshot back
    // into the object, only when the pending kind and id are the object's
    // (field lists: always).
    void SnapshotEvent(const CEventDefinition& event);
    bool HasEventChanged(const CEventDefinition& event) const;
    void RestoreEvent(CEventDefinition& event);
    void SnapshotTransition(const CTransition& entry);
    bool HasTransitionChanged(const CTransition& entry) const;
    void RestoreTransition(CTransition& entry);
    void SnapshotAssignRules(const CStateDefinition& state);
    bool HaveAssignRulesChanged(const CStateDefinition& state) const;
    void RestoreAssignRules(CStateDefinition& state);
    void SnapshotFieldDefinitions(const CEventDefinitionEditObj& event);
    bool HaveFieldDefinitionsChanged(const CEventDefinitionEditObj& event) const;
    void RestoreFieldDefinitions(CEventDefinitionEditObj& event);

    // With the header's selection flag set, its item id becomes the current
    // tab's selection; on the Transitions tab its second id becomes the
    // default state as well.
    void RememberSelection(const CAXReqWebConfigWorkflowBase& header);

    // The event being edited: a new one made by the event list (owned until
    // it joins the list), or one of the list's (its informational warning
    // set when it is not informational and some entry allows it).
    void BeginNewEvent();
    void BeginExistingEvent(CEventDefinitionEditObj* event);
    // Deletes the event being edited when it is owned; forgets it either way.
    void DropEditedEvent();
    // The event being edited when its id (temporary ids included) is the one
    // given; none otherwise.
    CEventDefinitionEditObj* GetEditedEvent(int32_t id) const;
    CEventDefinitionEditObj* GetEditedEvent() const { return m_event; }
    bool IsEditedEventNew() const { return m_event != nullptr && !m_eventExists; }
    // The new event joined the list: the list owns it from now on.
    void EditedEventAdded() {
        m_ownsEvent = false;
        m_eventExists = true;
    }
    bool NeedsInformationalWarning() const { return m_warnInformational; }

    // Rows of the web lists (deleted items skipped; the row id is the item's
    // id); the first row is selected when the list has rows.
    void FillStateRows(CAXDropdownData& rows) const;
    void FillEventRows(CAXDropdownData& rows) const;
    void FillStateFlagRows(CAXDropdownData& rows) const;
    void FillEventFieldRows(CAXDropdownData& rows, const CEventDefinitionEditObj& event) const;

    int32_t m_currentTab = kTabStates;
    int32_t m_mode = kModeViewOnly;
    int32_t m_selectedTransitionState = 0;
    int32_t m_selectedAssignState = 0;
    int32_t m_selectedState = 0;
    int32_t m_selectedEvent = 0;
    // The transition page's two selections; the assignment-rule page keeps
    // its selected priority entry in the second one.
    int32_t m_eventToAllow = 0;
    int32_t m_eventToRemove = 0;
    // The event dialog's tab (0 general, 1 icon and flags, 2 fields) and the
    // field selected on its fields tab.
    int32_t m_eventTab = 0;
    int32_t m_eventField = 0;

private:
    void WriteEvent(const CEventDefinition& event, CAXReqBuffer& buffer) const;

    CAXReqBuffer m_workflowSnapshot;
    CAXReqBuffer m_pendingSnapshot;
    CAXReqBuffer m_fieldSnapshot;
    int32_t m_pendingKind = kPendingNone;
    int32_t m_pendingId = 0;
    CEventDefinitionEditObj* m_event = nullptr;
    bool m_ownsEvent = false;
    bool m_eventExists = false;
    bool m_warnInformational = true;
};
