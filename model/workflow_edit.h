// The editable copy of a workflow that the configuration works on and the
// server stores: states and events carry usage marks set by the server and
// temporary ids (-1, -2, ...) until the server numbers them; the workflow
// adds, deactivates and deletes states and events under rules that keep
// stored data sound, and each event keeps the field definitions of its parts
// and its custom fields. One thread at a time.
#pragma once

#include <cstdint>

#include "model/field_definition.h"
#include "model/workflow.h"

class CAXDropdownData;
class CAXStringList;

class CStateDefinitionEditObj : public CStateDefinition {
public:
    CStateDefinitionEditObj();
    ~CStateDefinitionEditObj() override;

    // TempId while the record id is -1.
    int32_t GetRecordId() const override;
    int32_t GetId() const override;
    // The plain full form, then u8 HasRecords, u8 UsedInHistory, i16 TempId.
    // The brief form stays the plain one.
    void WriteFull(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;

    // Server side: takes the values a web form posted (a changed order marks
    // the state changed), then answers the workflow's validation of the
    // state; message gets its text.
    bool SetFromWebForm(CWorkflow& workflow, const CAXString& name, const CAXString& description,
                        uint8_t active, int32_t order, int16_t type, uint8_t onlyAssigned, int16_t multiRule,
                        CAXString& message);

    uint8_t m_HasRecords = 0;
    uint8_t m_UsedInHistory = 0;
    int16_t m_TempId = 0;
};

class CEventDefinitionEditObj : public CEventDefinition {
public:
    // Notices the part switches give.
    static constexpr const char* kReactivatesNotice = "Changing this option reactivates related field(s).";
    static constexpr const char* kInactivatesNotice =
        "Changing this option inactivates related field(s) that are used in reports, filters, or %DFLS_L% "
        "history.";
    // Shown before an event is made informational.
    static constexpr const char* kInformationalWarning =
        "By changing this event to informational it can now be entered from any state.\r\n  Click \"OK\" to "
        "proceed with save or \"Cancel\" to continue editing the event.";
    // The first number of a custom event field.
    static constexpr int16_t kFirstCustomEventField = 301;
    static constexpr int32_t kMaxIconSize = 16;

    CEventDefinitionEditObj();
    ~CEventDefinitionEditObj() override;

    int32_t GetRecordId() const override;
    int32_t GetId() const override;
    // The plain full form, then i16 TempId, u8 UsedInHistory, u8
    // EnableForAllGroups and the event-field list.
    void WriteFull(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;

    // The standard parts' fields, then the optional parts the options ask for.
    virtual void CreateFields();
    // Parts 1, 2, 3 and 5, each unless it exists.
    virtual void CreateStandardFields();
    // Part 4 with TimeTrk, part 6 with AssignEff 1, part 7 with EvtIncRel.
    virtual void CreateOptionalFields();
    // Lets the standard parts' labels follow the event's name again; false
    // when one of them is missing.
    virtual bool KeepStandardLabels();
    // Custom event fields are added by the defect form; here the field is
    // refused (none, and the caller keeps it).
    virtual CAXFieldDefinitionEditObj* AddCustomField(CAXFieldDefinitionEditObj* field);
    // A custom event field made from a name, the type attributes of a
    // definition and a code (empty: made from the names); the defect form
    // builds it, none here.
    virtual CAXFieldDefinitionEditObj* AddCustomFieldFromValues(const CAXString& name,
                                                                const CAXFieldDefinition& attributes,
                                                                const CAXString& code);
    // The field definitions of parts 6, 4 and 7 (created when missing).
    virtual CAXFieldDefinitionEditObj* FillAssignToField();
    virtual CAXFieldDefinitionEditObj* FillHoursField();
    virtual CAXFieldDefinitionEditObj* FillReleaseVersionField();
    // The labels of a part from the event's name; false (and empty texts)
    // for a part outside 1..7.
    virtual bool BuildFieldLabels(CAXString& label, CAXString& longLabel, CAXString& code,
                                  const CAXString& name, int32_t part) const;
    // On: SetAssignmentEffect(2) first (its failure refuses), then the only
    // resulting state is "<No State Change>". The flag is then stored.
    virtual bool SetInformational(bool on, CAXString* message);
    // Switch parts 4, 7 and 6 on or off (see the notices), then store the option.
    virtual bool SetTrackTime(bool on, CAXString* message);
    virtual bool SetIncludeInReleaseNotes(bool on, CAXString* message);
    virtual bool SetAssignmentEffect(int16_t value, CAXString* message);
    // Cuts the name to 32 characters, rebuilds the labels that are not fixed
    // and stores the name.
    virtual void SetName(const CAXString& name);
    // Checked by the defect form; true here.
    virtual bool ValidateCustomField(const CAXFieldDefinition* field, CAXString* message);
    // Applies the tagged values of an event dialog (see the tags in the .cpp).
    virtual bool SetFromValues(const CAXDropdownData& values, bool newEvent, CAXString* message);
    // Server side: takes the values a web form posted (a changed order marks
    // the event changed; the informational, attachment and time-tracking
    // switches and the assignment effect go through their setters), then
    // answers the workflow's validation of the event; message gets the text
    // of the first refusal.
    bool SetFromWebForm(CWorkflow& workflow, const CAXString& name, const CAXString& description,
                        uint8_t active, int32_t order, bool informational, uint8_t allowAttachments,
                        bool trackTime, int16_t assignmentEffect, const CAdvDynamicArray& resultingStates,
                        CAXString& message);
    // Fills the list (made non-owning) with the live field definitions: the
    // parts in part-list order, then the custom fields.
    virtual void GetEventFields(CAXFieldDefinitionList& fields) const;

    // The event's definition of a field number; none when absent.
    CAXFieldDefinitionEditObj* FindField(int32_t fieldId) const;
    // The first custom field number from 301 that no live definition uses.
    int16_t NextCustomFieldId() const;
    // True for a bitmap file of at most 16 x 16 pixels; otherwise false with
    // the reason in message.
    static bool CheckIconFile(const char* path, CAXString* message);
    // No icon bytes and no icon file name.
    void RemoveIcon();

    CAXFieldDefinitionListEditObj m_eventFields;
    uint8_t m_UsedInHistory = 0;
    uint8_t m_EnableForAllGroups = 1;
    int16_t m_TempId = 0;

private:
    // Switches a part's field on (reactivated, undeleted or created) or off
    // (deactivated, deleted when unused), with the notices in message.
    void SwitchPart(int32_t part, bool on, CAXString* message);
    CAXFieldDefinitionEditObj* CreatePartField(int32_t part);
};

// State and event lists that hand out temporary ids. Their wire forms are
// the plain full forms followed by i16 NextTempId.
class CStateDefinitionListEditObj : public CStateDefinitionList {
public:
    explicit CStateDefinitionListEditObj(int32_t recordKind = kWorkflowDefaultKind);

    CItemWithDBRecordId* CreateItem() const override;
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;

    // Inserts before the first item numbered order or higher (order 0
    // appends); an unstored item first gets the next temporary id. The index
    // used, 0 when refused (the caller keeps the item).
    int32_t InsertEditItem(CStateDefinitionEditObj* state, int32_t order, bool renumber);

    int16_t m_NextTempId = -1;
};

class CEventDefinitionListEditObj : public CEventDefinitionList {
public:
    explicit CEventDefinitionListEditObj(int32_t recordKind = kWorkflowDefaultKind);

    CItemWithDBRecordId* CreateItem() const override;
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;

    int32_t InsertEditItem(CEventDefinitionEditObj* event, int32_t order, bool renumber);

    int16_t m_NextTempId = -1;
};

class CTransitionEditObj : public CTransition {
public:
    using CTransition::CTransition;
};

class CTransitionListEditObj : public CTransitionList {
public:
    using CTransitionList::CTransitionList;
    CItemWithDBRecordId* CreateItem() const override;
};

// The editable workflow; it reads and writes as CWorkflow. Every refusal
// leaves the workflow unchanged and explains itself in the message (a null
// message is allowed) and a false result.
class CWorkflowEditObj : public CWorkflow {
public:
    static constexpr int32_t kMaxStates = 1000;
    static constexpr int32_t kMaxEvents = 1000;

    explicit CWorkflowEditObj(int32_t recordKind = kWorkflowDefaultKind);
    ~CWorkflowEditObj() override;

    bool CreateLists() override;
    // The plain checks, then for an event edit object its fields' labels.
    bool ValidateEvent(const CEventDefinition* event, CAXString& message) override;

    // Appends to problems one text per kind of clash of the field's name
    // (within the event), long label and code (across all events and the
    // record kind's fields). True when there is none.
    virtual bool ValidateEventField(const CEventDefinitionEditObj* event, const CAXFieldDefinition* field,
                                    CAXStringList& problems);
    virtual bool ValidateEventFieldWithMessage(const CEventDefinitionEditObj* event,
                                               const CAXFieldDefinition* field, CAXString* message);
    // Validates and inserts (order 0 appends), then adds the state's
    // transition entry. The workflow owns the state from then on.
    virtual bool AddState(CStateDefinitionEditObj* state, CAXString* message, int32_t order = 0);
    // Validates and inserts; the event's fields follow its temporary id.
    virtual bool AddEvent(CEventDefinitionEditObj* event, CAXString* message, int32_t order = 0);
    virtual bool ValidateEventForSave(const CEventDefinition* event, CAXString* message);
    virtual bool ValidateStateForSave(const CStateDefinition* state, CAXString* message);
    virtual bool DeleteEvent(CEventDefinition* event, CAXString* message);
    virtual bool DeleteState(CStateDefinition* state, CAXString* message);
    virtual bool DeactivateState(CStateDefinition* state, CAXString* message);
    virtual bool DeactivateEvent(CEventDefinition* event, CAXString* message);
    virtual bool ValidateEventFields(const CEventDefinitionEditObj* event, CAXString* message);
    // Whether every field of every event that is not deleted has a number:
    // one of the event's standard parts (1 to 7) or a custom field's from
    // kFirstCustomEventField on, as AddCustomField numbers them. False with
    // the first field that has none named in the message.
    bool EventFieldsNumbered(CAXString* message) const;
    // Deletes every event and every state but the default one.
    virtual void ClearKeepingDefault();

    // --- the transition dialogs
    // Appends the events not yet allowed, then the resulting states of the
    // non-informational ones (0 = the state itself) to the priorities.
    bool AllowEvents(int32_t stateId, const CAdvDynamicArray& eventIds);
    // Removes the events, then the priorities that no remaining allowed
    // non-informational event leads to any more.
    bool RemoveEvents(int32_t stateId, const CAdvDynamicArray& eventIds);
    // After an event's resulting states changed: every entry that allows it
    // drops it (informational) or gains its new states, and loses priorities
    // no allowed event leads to.
    void RefreshTransitionsForEvent(int32_t eventId);
    // Swap with the neighbour; false for a state not listed or at the end.
    bool MovePriorityUp(int32_t stateId, int32_t resultStateId);
    bool MovePriorityDown(int32_t stateId, int32_t resultStateId);
    // The assignment rule of a state: u8 OnlyAssign, i16 MultiRule, the
    // priority list (empty without an entry).
    void WriteRuleSnapshot(int32_t stateId, CAXReqBuffer& snapshot) const;
    bool ReadRuleSnapshot(int32_t stateId, CAXReqBuffer& snapshot);
    bool IsRuleChanged(int32_t stateId, const CAXReqBuffer& snapshot) const;

    CStateDefinitionListEditObj* GetEditStates() const;
    CEventDefinitionListEditObj* GetEditEvents() const;
    // Takes over the record kind's field definitions (owned unless told).
    void SetRecordFields(CAXFieldDefinitionList* fields, bool owns);
    CAXFieldDefinitionList* GetRecordFields() const { return m_recordFields; }

private:
    // Collects the states the events lead to (0 = the state itself),
    // skipping informational events.
    void CollectResultStates(int32_t stateId, const CAdvDynamicArray& eventIds,
                             CAdvDynamicArray& states) const;
    // Whether an allowed, non-informational event of the entry leads to the state.
    bool IsReachedByAllowedEvent(const CTransition& entry, int32_t resultStateId) const;
    bool MovePriority(int32_t stateId, int32_t resultStateId, int32_t step);

    CAXFieldDefinitionList* m_recordFields = nullptr;
    uint8_t m_ownsRecordFields = 1;
};
