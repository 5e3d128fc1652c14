// Workflow events of records: one step of a record's life (who did what,
// when, with which result and assignees), the list of a record's events in
// date order with its summary, and the assignment walk that decides the
// record's current state and assignees, multi-user assignments included.
// One thread at a time.
#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string.h"
#include "model/attachment.h"
#include "model/custom_value.h"
#include "model/field_value.h"
#include "model/record_base.h"

class CAXFieldDefinition;
class CAXFieldDefinitionList;
class CAXLookup;
class CRecordTextOutput;
class CEventDefinition;
class CFieldSecurityList;
class CNVLookup;
class CWorkflow;

// The notes of the event the walk creates when a multi-user assignment resolves.
constexpr char kSystemEventNotes[] =
    "System event generated as a resolution to a multi-user assignment event.\r\n";
constexpr char kSystemEventFutureNotes[] =
    "The date of the assignment event used to generate this event occurs in the future.\r\n";

// One entry of the lists of missing attachment files: which record or event
// (1-based), which attachment (1-based) and the kind ('dfct' or 'devt').
struct AXMissingAttachment {
    int32_t owner = 0;
    int32_t attachment = 0;
    int32_t kind = 0;
};
class CMissingAttachmentList : public LList {
public:
    CMissingAttachmentList() : LList(sizeof(AXMissingAttachment), 0) {}
    AXMissingAttachment GetEntry(int32_t index) const {
        AXMissingAttachment entry;
        GetItemAt(index, &entry);
        return entry;
    }
};

// Wire form behind the six base bytes: i32 parent event id, i32 definition
// id, i32 by-user, date, string notes, i16 event number, f64 time spent, i32
// resulting state, i32 temporary id, string release text, i16 generated-by
// type, i32 creator, f64 total hours, u8 override flag, i32 overriding user,
// i16 assignment effect, id array of assignees, custom values (i32 count, -1
// none, then each), i32 attachment count (never -1), the attachments.
class CNVEvent : public CItemWithDBRecordId {
public:
    CNVEvent();
    ~CNVEvent() override;

    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    // Deletes the attachments held first; false for a short read.
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;

    virtual CNVEvent* Clone() const = 0;
    virtual int32_t GetRecordKind() const = 0;
    virtual int32_t GetAddAttachmentRight() const = 0;
    virtual int32_t GetRemoveAttachmentRight() const = 0;
    virtual int32_t GetViewAttachmentRight() const = 0;
    virtual CCustomValueList* GetCustomValues() { return &m_customValues; }
    // Replaces the by-user, the overriding user and an assignee equal to the
    // old id (the creator stays). True when something changed.
    virtual bool ReplaceUser(int32_t oldId, int32_t newId);
    // The value of that field whose text reads as the old id becomes the new id.
    virtual bool ReplaceCustomValue(const CAXFieldDefinition* definition, int32_t oldId, int32_t newId);
    // One event field from an import text: 0 done, 3 an empty text, 1 a field
    // of another definition.
    virtual int32_t SetFieldFromText(int32_t field, const CAXString& text, CNVLookup* lookup);
    // The definition's values and the defaults of its parts' field definitions.
    virtual void ApplyEventDefaults(CNVLookup* lookup, int32_t currentUserId,
                                    const CEventDefinition* definition);
    // Appends the numbers of the missing required fields (a text of blanks
    // alone is missing: it is stored empty); true when none is missing.
    virtual bool ValidateRequiredFields(CNVLookup* lookup, CAdvDynamicArray& missing) const;
    // Integer custom fields back in canonical form; false when a text changed.
    virtual bool NormalizeNumericFields(CNVLookup* lookup);
    // Appends the date problems to the message; always true.
    virtual bool ValidateDates(const LList& events, CAXString& message) const;
    // Never-stored attachments of the entries are removed and deleted, stored ones flagged deleted.
    virtual void RemoveMissingAttachments(const CMissingAttachmentList& entries, int32_t eventIndex);
    // True when every live attachment is archived or readable; see the defect.
    virtual bool CheckAttachedFilesExist(CAXString& message, CMissingAttachmentList& entries,
                                         int32_t eventIndex) const;
    virtual void ClearAssignees();
    // The event's detail text: one "<field name>: <value>\r\n" line per part
    // the field security leaves visible, each handed to the output with 0 —
    // by-user, date, assignees (assigning events), notes (when any), time
    // spent (time-tracking events), resulting state (events with results),
    // release text (release-note events), custom event fields, then the
    // attachments (events that allow them). Without the event's definition
    // only the by-user, date and notes lines.
    virtual void FormatEventText(CRecordTextOutput& output, CNVLookup* lookup, int32_t option,
                                 const CFieldSecurityList* security, const CWorkflow* workflow) const;

    // --- server side (defect_server_ops.cpp, event_change_text.cpp)
    // The part-7 text (the event's second text).
    void GetSecondText(CAXString& text) const { text = m_releaseText; }
    // The assignees become a copy of the ids.
    void SetAssignees(const CAdvDynamicArray& ids) { m_assignees.CopyFrom(ids); }
    // Deletes and removes the attachment; false for an index outside 1..count.
    bool DeleteAttachmentAt(int32_t index);
    // Called on the stored event with the edited one. Replaces text with a
    // "**** Changed <event> dated <date> ****" block of CR LF lines, one per
    // difference (date, by-user, notes, second text, assignees, hours,
    // resulting state, custom event fields, attachments); true when at least
    // one difference was written. The lookup gives names and labels; the
    // workflow the event's definition (without it assignees, hours and
    // attachments are not compared).
    bool BuildChangeText(CAXLookup* lookup, const CNVEvent& edited, CAXString& text,
                         const CWorkflow* workflow) const;
    // Appends the names of the changed parts and fields, ", " between them;
    // true when anything changed.
    bool ListChangedFields(CAXLookup* lookup, const CNVEvent& edited, CAXString& text,
                           const CWorkflow* workflow) const;

    // The record id, or the temporary id while the record id is -1.
    int32_t GetEventId() const { return m_recordId != -1 ? m_recordId : m_tempId; }
    int32_t GetAttachmentCount() const { return m_attachments.GetCount(); }
    CFileAttachment* GetAttachmentAt(int32_t index) const { return m_attachments.GetAttachment(index); }
    void AddAttachment(CFileAttachment* attachment);
    bool RemoveAttachment(CFileAttachment* attachment);
    int32_t CountLiveAttachments() const { return m_attachments.CountLive(); }
    // Definition id and assignment effect; the resulting state by the
    // definition's number of results.
    void CopyDefinitionValues(const CEventDefinition& definition);
    // One line for event lists: "OVERRIDE; by: <user>; " for an overriding
    // event ("Unknown" without a name), then " <field name>: <value>" for each
    // visible part that has a value: assignees, hours, resulting state (when
    // the definition has several results or the system entered the event),
    // release text and custom fields (dates in the lookup's date format).
    // "Undefined event type" when the workflow lacks the definition.
    void FormatSummaryLine(CAXString& text, CNVLookup* lookup, const CFieldSecurityList* security,
                           int32_t option, const CWorkflow* workflow) const;

    int32_t m_parentId = -1;
    int32_t m_definitionId = -1;
    int32_t m_byUser = -1;
    CNVDate m_date;
    CAXString m_notes;
    int16_t m_eventNumber = 0;
    double m_timeSpent = -1.0;
    int32_t m_resultState = 0;
    int32_t m_tempId = -1;
    CAXString m_releaseText;
    int16_t m_generatedBy = 0;
    int32_t m_creator = -1;
    double m_totalHours = -1.0;
    uint8_t m_override = 0;
    int32_t m_overrideUser = 0;
    int16_t m_assignEffect = 2;
    CAdvDynamicArray m_assignees;
    CCustomValueList m_customValues;
    CFileAttachmentList m_attachments;
};

class CDefectEvent : public CNVEvent {
public:
    CNVEvent* Clone() const override;
    int32_t GetRecordKind() const override;
    int32_t GetAddAttachmentRight() const override { return 127; }
    int32_t GetRemoveAttachmentRight() const override { return 128; }
    int32_t GetViewAttachmentRight() const override { return 129; }
};

// The events of one record in date order (not owned: the record deletes
// them) with the summary the record writes before them.
class CNVEventList : public LList {
public:
    CNVEventList() = default;
    CNVEventList(const CNVEventList&) = delete;
    CNVEventList& operator=(const CNVEventList&) = delete;
    ~CNVEventList() override;

    CNVEvent* GetEvent(int32_t index) const { return static_cast<CNVEvent*>(GetItemPtrAt(index)); }

    // Live events changed.
    virtual int32_t ReplaceUserInAll(int32_t oldId, int32_t newId);
    virtual int32_t ReplaceCustomValueInAll(const CAXFieldDefinition* definition, int32_t oldId,
                                            int32_t newId);
    virtual CNVEvent* CreateEvent() const = 0;
    // The definition cache (id array), u8 has-attachments, u8 release notes,
    // i32 closing index, i32 current assignment index.
    virtual void WriteSummary(CAXReqBuffer& buffer) const;
    virtual bool ReadSummary(CAXReqBuffer& buffer);

    // The event of a part of an event field ((definition id << 16) | part)
    // from the latest live event of that definition.
    bool GetEventFieldValue(int32_t field, AXFieldValue& value, int32_t& kind, CNVLookup* lookup,
                            const CWorkflow* workflow) const;
    static int32_t CompareEventField(int32_t field, const CNVEventList& a, const CNVEventList& b,
                                     CNVLookup* lookup, const CWorkflow* workflow, bool naturalVersionOrder);
    CNVEvent* GetClosingEvent() const { return m_closingIndex >= 1 ? GetEvent(m_closingIndex) : nullptr; }
    CNVEvent* GetCurrentAssignmentEvent() const {
        return m_currentAssignmentIndex >= 1 ? GetEvent(m_currentAssignmentIndex) : nullptr;
    }
    // The assignment walk. False (nothing changed) when neither the given
    // state nor a default state exists. A created system event is handed
    // back in systemEvent; the caller owns it.
    bool ComputeStateAndAssignees(int32_t& stateId, int32_t givenStateId, CAdvDynamicArray& assignees,
                                  const CWorkflow& workflow, CNVEvent** systemEvent) const;
    void UpdateSummary(const CWorkflow& workflow, int32_t currentStateId);
    CNVEvent* FindOpenMultiUserAssignment(const CWorkflow& workflow, int32_t currentStateId) const;
    void PlaceResponseEvent(int32_t currentStateId, CNVEvent* event, const CWorkflow& workflow,
                            int32_t& insertIndex) const;
    void AssignTemporaryId(CNVEvent* event, const CWorkflow& workflow);
    void GatherResponses(CNVEvent* event, const CWorkflow& workflow);
    bool HasResponses(int32_t index) const;
    bool IsParentOfAny(const CNVEvent* event) const;
    // The latest live event of the definition; none when the summary has none.
    CNVEvent* LatestOfDefinition(int32_t definitionId) const;
    // Whether the new event goes before the existing one by the date rule.
    static bool ComesBefore(const CNVEvent& newEvent, const CNVEvent& existing);

    // --- server side (defect_server_ops.cpp)
    // Every event whose parent id is oldId gets newId.
    void ReplaceParentId(int32_t oldId, int32_t newId);
    // From the last event back, the first of that definition; none when absent.
    CNVEvent* FindLatestOfKind(int32_t definitionId) const;
    // Appends (not owning) every event of that definition, last first.
    void CollectOfKind(LList& out, int32_t definitionId) const;
    // The latest event by date (top-level events only unless all); on equal
    // dates the later position wins. None without events.
    CNVEvent* GetLatestEvent(bool all) const;

    int32_t m_tempCounter = -1;
    CAdvDynamicArray m_definitionCache;
    uint8_t m_hasAttachments = 0;
    uint8_t m_hasReleaseNotes = 0;
    int32_t m_closingIndex = 0;
    int32_t m_currentAssignmentIndex = 0;

private:
    void AddToCache(int32_t eventIndex);
};

class CDefectEventList : public CNVEventList {
public:
    CNVEvent* CreateEvent() const override { return new CDefectEvent(); }
};
