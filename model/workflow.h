// The workflow of one record kind: its states, the events that move a record
// between states, one transition entry per state (allowed events and the
// priority order of resulting states), the checks that keep it sound and its
// Graphviz picture. The editable forms derive from these classes. One thread
// at a time.
#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_string.h"
#include "model/bitmap.h"
#include "model/field_value.h"
#include "model/record_base.h"

class CAXDropdownData;
class CAXStringList;
class CNVLookup;

// The id arrays of the model: 32-bit ids in the CAdvDynamicArray wire form.
class CResultingStatesList : public CAdvDynamicArray {};
class CStateAllowedEventList : public CAdvDynamicArray {};
class CStatePriorityList : public CAdvDynamicArray {};

// Record kind of a workflow when none is given: the defects.
constexpr int32_t kWorkflowDefaultKind = AXFourCC("dfct");

// State attributes.
constexpr int16_t kStateOpen = 1;
constexpr int16_t kStateClosed = 2;

// Assignment effects of an event.
constexpr int16_t kAssignNew = 1;
constexpr int16_t kAssignUnchanged = 2;
constexpr int16_t kAssignClears = 3;

// Name and text limits shared by states and events.
constexpr int32_t kWorkflowNameMax = 32;
constexpr int32_t kWorkflowDescMax = 255;

// "Open" for 1, "Closed" for 2, else the empty text.
const char* StateTypeName(int32_t type);

// The texts of the multi-user assignment options 1..3; empty otherwise.
const char* MultiRuleText(int32_t rule);

class CStateDefinition : public COrderedItemWithDBRecordID {
public:
    CStateDefinition();
    ~CStateDefinition() override;

    // The record id (edit objects answer their temporary id while unstored).
    virtual int32_t GetId() const;
    // Ordered base, EntityType, Name, Desc, Active, Attrib, OnlyAssign, MultiRule.
    virtual void WriteFull(CAXReqBuffer& buffer) const;
    // The full form with an empty description.
    virtual void WriteBrief(CAXReqBuffer& buffer) const;
    // The full form (so that plain record writers and clones carry everything).
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;

    int32_t m_EntityType = kWorkflowDefaultKind;
    CAXString m_Name;
    CAXString m_Desc;
    uint8_t m_Active = 1;
    int16_t m_Attrib = kStateOpen;
    uint8_t m_OnlyAssign = 0;
    int16_t m_MultiRule = 1;
};

class CEventDefinition : public COrderedItemWithDBRecordID {
public:
    // The parts of an entered event (its fields are (event id << 16) + part).
    static constexpr int32_t kPartBy = 1;
    static constexpr int32_t kPartDate = 2;
    static constexpr int32_t kPartNotes = 3;
    static constexpr int32_t kPartHours = 4;
    static constexpr int32_t kPartResultingState = 5;
    static constexpr int32_t kPartAssignTo = 6;
    static constexpr int32_t kPartReleaseVersion = 7;

    CEventDefinition();
    ~CEventDefinition() override;

    virtual int32_t GetId() const;
    // Whether the number is one of the seven parts / one of the standard parts.
    virtual bool IsEventPart(int32_t part) const;
    virtual bool IsStandardPart(int32_t part) const;
    // Ordered base, EntityType, Name, Desc, Active, Inform, AllowAttch,
    // TimeTrk, TimeTrkOpt, AssignEff, EvtIncRel, RsltStates, QkLinkIcon,
    // EventIcon, IncEvtIcon.
    virtual void WriteFull(CAXReqBuffer& buffer) const;
    // The full form with an empty description and an empty icon.
    virtual void WriteBrief(CAXReqBuffer& buffer) const;
    virtual bool IsValidAssignEff(int32_t value) const;
    virtual bool IsValidTimeTrkOpt(int32_t value) const;
    // Append the part numbers: all {1, 2, 3, 5, 6, 4, 7}, standard
    // {1, 2, 3, 5}, optional {6, 4, 7}.
    virtual void FillAllParts(CAdvDynamicArray& parts) const;
    virtual void FillStandardParts(CAdvDynamicArray& parts) const;
    virtual void FillOptionalParts(CAdvDynamicArray& parts) const;
    virtual int32_t AllPartCount() const;
    virtual int32_t StandardPartCount() const;
    virtual int32_t OptionalPartCount() const;

    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;

    // Whether the resulting states hold the id.
    bool ResultsIn(int32_t stateId) const { return m_RsltStates.IndexOfValue(stateId) != 0; }
    // Server side: every resulting state equal to oldId becomes newId.
    void ReplaceStateId(int32_t oldId, int32_t newId);

    int32_t m_EntityType = kWorkflowDefaultKind;
    CAXString m_Name;
    CAXString m_Desc;
    uint8_t m_Active = 1;
    uint8_t m_Inform = 0;
    uint8_t m_AllowAttch = 0;
    uint8_t m_TimeTrk = 0;
    int16_t m_TimeTrkOpt = 1;
    int16_t m_AssignEff = kAssignUnchanged;
    // State ids; 0 stands for "<No State Change>".
    CResultingStatesList m_RsltStates;
    uint8_t m_EvtIncRel = 0;
    CAXString m_QkLinkIcon;
    CAXBitmap m_EventIcon;
    uint8_t m_IncEvtIcon = 1;

private:
    void WriteFields(CAXReqBuffer& buffer, bool brief) const;
};

// The entry of one state: which events may be entered in it and how the
// states they lead to rank. Its WriteToBuffer slot is the plain record's;
// lists write entries with WriteFull, and ReadFromBuffer reads that form.
class CTransition : public CItemWithDBRecordId {
public:
    explicit CTransition(int32_t entityType = kWorkflowDefaultKind);
    ~CTransition() override;

    // Base record, EntityType, StateRecID, IsDefault, EventIDs, RsltStPrty.
    virtual void WriteFull(CAXReqBuffer& buffer) const;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;

    // 1-based rank of a state in the priority list; 0 when not listed.
    int32_t PriorityOf(int32_t stateId) const { return m_RsltStPrty.IndexOfValue(stateId); }
    bool AllowsEvent(int32_t eventId) const { return m_EventIDs.IndexOfValue(eventId) != 0; }
    // Server side: the entry's own state id and the priority list's ids
    // equal to oldId become newId; the InList form changes only the list.
    void ReplaceStateId(int32_t oldId, int32_t newId);
    void ReplaceStateIdInList(int32_t oldId, int32_t newId);

    int32_t m_EntityType = kWorkflowDefaultKind;
    int32_t m_StateRecID = 0;
    uint8_t m_IsDefault = 0;
    CStateAllowedEventList m_EventIDs;
    CStatePriorityList m_RsltStPrty;
};

// State and event lists share their wire forms: full (i32 kind, i32 count,
// every item in full), active (i32 kind, the number of active items, each
// active item brief). A read empties the list, takes the kind and reads the
// items in wire order; a count of -1 fails and leaves the list empty.
class CStateDefinitionList : public COrderedItemWithDBRecordIDList {
public:
    explicit CStateDefinitionList(int32_t recordKind = kWorkflowDefaultKind);

    CItemWithDBRecordId* CreateItem() const override;
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    virtual bool WriteActiveToBuffer(CAXReqBuffer& buffer) const;

    CStateDefinition* GetState(int32_t index) const;
    // By GetRecordId (a temporary id for an unstored edit object); none when absent.
    CStateDefinition* FindState(int32_t id) const;
    // The first item whose name equals the text exactly; none when absent.
    CStateDefinition* FindByName(const CAXString& name) const;

    int32_t m_recordKind;
};

class CEventDefinitionList : public COrderedItemWithDBRecordIDList {
public:
    explicit CEventDefinitionList(int32_t recordKind = kWorkflowDefaultKind);

    CItemWithDBRecordId* CreateItem() const override;
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    virtual bool WriteActiveToBuffer(CAXReqBuffer& buffer) const;

    CEventDefinition* GetEvent(int32_t index) const;
    CEventDefinition* FindEvent(int32_t id) const;
    CEventDefinition* FindByName(const CAXString& name) const;

    int32_t m_recordKind;
};

// Full form: i32 kind, i32 count, every entry in full. Active form: the
// entries of active states only (the state list decides). Read: i32 kind,
// i32 count (-1 fails), each entry created with the list's kind.
class CTransitionList : public CItemWithDBRecordIdList {
public:
    explicit CTransitionList(int32_t recordKind = kWorkflowDefaultKind);

    CItemWithDBRecordId* CreateItem() const override;
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    virtual bool WriteActiveToBuffer(CAXReqBuffer& buffer, const CStateDefinitionList* states) const;

    CTransition* GetTransition(int32_t index) const;

    int32_t m_recordKind;
};

// Options of CWorkflow::FillStates.
struct AXStateFillOptions {
    bool activeOnly = false;
    // With activeOnly, inactive states whose ids are listed here are offered too.
    const CAdvDynamicArray* alsoIds = nullptr;
    // "Fixed <Closed>" instead of "Fixed".
    bool withType = false;
    // "<No State Change>" (0) after the states.
    bool noStateChange = false;
    // "<Do Not Change>" (-1) and "<not set>" (-2) after the states.
    bool doNotChange = false;
};

// Options of CWorkflow::FillEvents.
struct AXEventFillOptions {
    bool activeOnly = false;
    // -1 every event, 0 only non-informational ones, 1 only informational ones.
    int32_t informational = -1;
    // When given, only events whose ids are listed.
    const CAdvDynamicArray* onlyIds = nullptr;
};

class CWorkflow {
public:
    explicit CWorkflow(int32_t recordKind = kWorkflowDefaultKind);
    CWorkflow(const CWorkflow&) = delete;
    CWorkflow& operator=(const CWorkflow&) = delete;

    // Replaces the three lists with new empty ones of the record kind; false
    // when one could not be made.
    virtual bool CreateLists();
    virtual ~CWorkflow();
    // i32 kind, then the three list reads; false when one of them fails.
    virtual bool ReadFromBuffer(CAXReqBuffer& buffer);
    // i32 kind, the three lists in full.
    virtual bool WriteToBuffer(CAXReqBuffer& buffer) const;
    // i32 kind, the three lists' active forms.
    virtual bool WriteActiveToBuffer(CAXReqBuffer& buffer) const;
    // The message is cleared; false with the first failing check's text.
    virtual bool ValidateState(const CStateDefinition* state, CAXString& message);
    virtual bool ValidateEvent(const CEventDefinition* event, CAXString& message);
    // False when no state is left or no default state is chosen.
    virtual bool ValidateDefaultState(CAXString& message);
    // True when the workflow has no warnings; the message gets every group
    // of warned names. False at once when a list is missing.
    virtual bool CheckOrphans(CAXString& message);
    // Active states other than the default one that no active event leads
    // to: those with allowed events go to portions, the others to orphans.
    virtual void FindOrphanStates(CAXStringList& orphans, CAXStringList& portions);
    // Active non-informational events that no transition entry allows.
    virtual void FindOrphanEvents(CAXStringList& names);
    // Active Open states without allowed events.
    virtual void FindOpenEndedStates(CAXStringList& names);
    // Active states that only assigned users may leave but that an active
    // event without a new assignment leads to.
    virtual void FindAssignedOnlyStatesReachedWithoutAssignment(CAXStringList& names);

    // --- queries
    CTransition* GetTransition(int32_t stateId) const;
    CTransition* GetDefaultTransition() const;
    // 0 when there is no default state.
    int32_t GetDefaultStateId() const;
    // Moves the default flag to the state's entry; false when it has none.
    bool SetDefaultState(int32_t stateId);
    void ClearDefaultState();
    // "Unknown Event" / "Unknown State"; state 0 is "<No State Change>".
    CAXString GetEventName(int32_t eventId) const;
    CAXString GetStateName(int32_t stateId) const;
    CStateAllowedEventList* GetAllowedEvents(int32_t stateId) const;
    // Appends the names of the allowed events that exist, in list order.
    void GetAllowedEventNames(int32_t stateId, CAXStringList& names) const;
    int32_t GetAllowedEventCount(int32_t stateId) const;
    bool IsEventAllowed(int32_t eventId, int32_t stateId, bool userIsAssigned) const;
    // -1 when b ranks below a, 1 when a ranks below b, 0 when equal; an
    // unlisted state ranks before every listed one.
    int32_t CompareResultPriority(int32_t stateId, int32_t a, int32_t b) const;
    bool IsHighestPriorityResult(int32_t stateId, int32_t s) const;
    bool IsStateResultOfActiveEvent(int32_t stateId) const;
    bool IsStateResultOfNonAssigningEvent(int32_t stateId) const;
    bool IsEventInTransitions(const CEventDefinition* event) const;

    // --- choice lists (appended in list order, deleted items skipped)
    void FillStates(CAXDropdownData& dropdown, const AXStateFillOptions& options) const;
    void FillEvents(CAXDropdownData& dropdown, const AXEventFillOptions& options) const;
    // Active states in which an active event is allowed that makes a new
    // assignment and has "<No State Change>" as its only resulting state.
    void FillAutoAssignStates(CAXDropdownData& dropdown) const;
    // The active assigning events allowed in the state.
    void FillAssigningEvents(CAXDropdownData& dropdown, int32_t stateId) const;
    // The hours fields (part 4) of the active events that track time, by
    // packed id, named through the lookup.
    void FillTimeTrackingFields(CAXDropdownData& dropdown, CNVLookup* lookup) const;

    // The Graphviz "dot" text of the active part of the workflow. Names are
    // quoted with their quotes and backslashes escaped.
    void WriteDotGraph(CAXString& text) const;

    CStateDefinitionList* GetStates() const { return m_states; }
    CEventDefinitionList* GetEvents() const { return m_events; }
    CTransitionList* GetTransitions() const { return m_transitions; }
    CStateDefinition* FindState(int32_t id) const { return m_states ? m_states->FindState(id) : nullptr; }
    CEventDefinition* FindEvent(int32_t id) const { return m_events ? m_events->FindEvent(id) : nullptr; }

    // --- server side
    // Renumbers a state in every event's resulting states and every
    // transition entry (the InTransitionLists form only in the entries'
    // priority lists), as when a stored state gets its record id.
    void ReplaceStateId(int32_t oldId, int32_t newId);
    void ReplaceStateIdInTransitionLists(int32_t oldId, int32_t newId);
    // Empties the state, event and transition lists (deleting the items).
    void DeleteAllDefinitions();
    // Appends (without taking over) every event never stored (record id -1)
    // and not flagged deleted or changed to out.
    void CollectNewEvents(LList& out) const;

    int32_t m_recordKind;

protected:
    // Deletes the held lists and holds the given ones.
    void SetLists(CStateDefinitionList* states, CEventDefinitionList* events, CTransitionList* transitions);
    // Whether a state, other than the one given, of the list already bears
    // the name (the uniqueness rule of states and events).
    bool StateNameTaken(const CStateDefinition* state) const;
    bool EventNameTaken(const CEventDefinition* event) const;

    CStateDefinitionList* m_states = nullptr;
    CEventDefinitionList* m_events = nullptr;
    CTransitionList* m_transitions = nullptr;
};
