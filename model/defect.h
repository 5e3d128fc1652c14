// The defect record (the central record of a project: classification,
// reported-by records, workflow events, history, state and assignees, custom
// values and source-control links) and the defect list that list windows
// sort. One thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string.h"
#include "foundation/values/ax_string_list.h"
#include "model/custom_value.h"
#include "model/event.h"
#include "model/history.h"
#include "model/record_base.h"
#include "model/reported_by.h"
#include "model/scc_file.h"

class CAXFieldDefinition;
class CAXLookup;
class CFieldSecurityList;
class CNVBaseDateTime;
class CSecurity;
class CUser;
class CWorkflow;

// Wire form behind the six base bytes: i32 number, string summary, i32
// current state, i32 initial state, i32 disposition, type, priority, product,
// component, string reference, i32 severity, i32 entered by, date entered,
// i32 ticket id, f64 real value, u8 closed, i16 reported-by count and the
// records, assignees (id array), i16 add location, date-times created and
// modified, i32 created by, i32 modified by, the event summary, i16 event
// count and the events, i16 history count and the entries, string
// workaround, i32 further value, u8 view flag, notify list (id array),
// custom values, source-control links.
// The highest number a defect may hold: the project's next number (a
// signed 32-bit option, up to 2147483647) must still follow it. A next number
// above it means the numbers are used up: no defect is numbered any more.
inline constexpr int32_t kHighestDefectNumber = 2147483646;

class CDefect : public CItemToTrack {
public:
    // The longest texts the defect's own fields hold (their columns).
    static constexpr int32_t kSummaryMax = 255;
    static constexpr int32_t kReferenceMax = 255;

    CDefect();
    ~CDefect() override;

    // A copy through a request buffer, save that the copy holds the history
    // entries themselves (shared, see CDefectHistoryEvent) rather than
    // copies; none when the history is not included.
    CItemToTrack* Clone() const override;
    bool GetFieldText(int32_t field, CAXString& text, CNVLookup* lookup) const override;
    bool FormatFieldText(int32_t field, CAXString& text, CNVLookup* lookup) const override;
    // False with value 0 and kind 20 for a number the defect does not know.
    // The objects of kinds 16, 42 and 43 belong to the caller.
    bool GetFieldValue(int32_t field, AXFieldValue& value, int32_t& kind, CNVLookup* lookup) const override;
    CCustomValueList* GetCustomValues() override { return &m_customValues; }
    bool GetFieldTextByName(const CAXString& fieldName, CAXString& text, CNVLookup* lookup,
                            int32_t option) const override;
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    // The wire form with the history entries or with none (count 0).
    bool WriteToBuffer(CAXReqBuffer& buffer, bool withHistory) const;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;

    virtual void ClearViewFlag() { m_viewFlag = 0; }
    // A defect number of -1 takes the same value.
    virtual void SetRecordId(int32_t id);
    // The defect's own custom check boxes up to the level (mode 2: all) get "N".
    virtual void ApplyCustomFieldDefaults(int32_t mode, const CAXFieldDefinitionList* definitions,
                                          int32_t level);
    // True when nothing required is missing; otherwise false with the text.
    virtual bool ValidateRequiredFields(CAXString& text, CNVLookup* lookup, bool customer,
                                        const CFieldSecurityList* fieldSecurity);
    // The path of texts posted by web forms and gateways: 0 done, 1 unknown
    // field, 3 an empty text, 4 a text its date or check-box field cannot
    // read (ReadDateText, ReadCheckBoxText; the field keeps its value and
    // refusal, when given, gets the text that names the field). Texts are
    // set whole (a save refuses one longer than its field).
    virtual int32_t SetFieldFromTextByNumber(int32_t field, const CAXString& text, int32_t reportedByIndex,
                                             CNVLookup* lookup, bool flag, std::string* refusal = nullptr);
    // Whether a text SetFieldFromTextByNumber takes by name (a pick list's
    // value, a test configuration, a pop-up custom field's item) names an
    // item of its list, as that setter looks it up; true for the empty text,
    // for other fields and without a lookup.
    static bool TextNamesListItem(int32_t field, const CAXString& text, CNVLookup* lookup);
    // A custom field's value from its text: a pop-up menu's item by name
    // (with listValue), a version menu's version name as it stands, a check
    // box "N" or "Y" (ReadCheckBoxText), a date as its stamp, other texts as
    // they stand; an empty text empties it. False, the value kept, for a
    // check-box or date text that reads as none (refusal, when given, gets
    // the field's refusal).
    virtual bool SetCustomFieldFromText(int32_t field, const CAXString& text, CNVLookup* lookup,
                                        bool listValue, std::string* refusal = nullptr);

    void SetSummary(const CAXString& summary);
    void SetType(int32_t id) { m_type = id; }
    void SetPriority(int32_t id) { m_priority = id; }
    void SetSeverity(int32_t id) { m_severity = id; }
    void SetProduct(int32_t id) { m_product = id; }
    void SetComponent(int32_t id) { m_component = id; }
    void SetDisposition(int32_t id) { m_disposition = id; }
    void SetWorkaround(const CAXString& text) { m_workaround = text; }

    int32_t GetReportedByCount() const { return m_reportedBy.GetCount(); }
    CReportedByRecord* GetReportedByAt(int32_t index) const { return m_reportedBy.GetRecord(index); }
    // Takes the record over; false for none.
    bool AddReportedBy(CReportedByRecord* record, bool numberIt);
    void DeleteReportedByAt(int32_t index);
    int32_t GetFirstReportedByUser() const { return m_foundBy; }
    void SyncFirstReportedBy();
    bool HasReportedByUser(int32_t userId) const;

    int32_t GetEventCount() const { return m_events.GetCount(); }
    CNVEvent* GetEventAt(int32_t index) const { return m_events.GetEvent(index); }
    // Takes the event over; false for none. The top-level events stand in
    // the order of their dates (then numbers), each response after its
    // assignment: an event is placed by that order, and one that comes
    // after the last top-level event is appended without a search, so that
    // events added in their order cost no more each than the first.
    bool AddEvent(CNVEvent* event, bool numberIt, const CWorkflow* workflow);
    void DeleteEventAt(int32_t index, bool deleteChildren, const CWorkflow* workflow);
    // False when the workflow has no state to start from.
    bool UpdateWorkflowState(const CWorkflow& workflow);
    bool IsUserAssigned(int32_t userId) const { return m_assignees.IndexOfValue(userId) != 0; }
    bool IsClosed() const { return m_closed != 0; }
    bool HasReleaseNotes() const { return m_events.m_hasReleaseNotes != 0; }
    // Right 39 or not closed, and right 117 or among the assignees.
    bool CanEdit(const CSecurity& rights, int32_t userId) const;

    // A new plain list of pointers to texts of the reported-by records (the
    // caller deletes the list, not the texts), one per record: 54 the
    // descriptions, 58 the steps, 64 the other hardware and software, 39 the
    // Company of found-by persons that the lookup holds as customers (other
    // records add nothing). Empty for any other field.
    LList* CollectReportedByTexts(int32_t field, CNVLookup* lookup) const;
    // A new list holding copies of the notes of every live event; the caller deletes it.
    CAXStringList* GetEventNotes() const;
    CAXStringList* GetInformationalEventNotes(const CWorkflow& workflow) const;

    void AddHistoryEvent(CDefectHistoryEvent* entry);
    int32_t GetSCCFileCount() const { return m_sccFiles.GetCount(); }
    void AddSCCFile(SCCFileRecord* file) { m_sccFiles.AddFile(file); }
    void MarkSCCFileDeleted(const CAXString& fileName);
    bool CheckAttachedFilesExist(CAXString& text, CMissingAttachmentList& entries) const;
    void RemoveMissingAttachments(const CMissingAttachmentList& entries);

    // States from the workflow's default, then the project's defaults. True.
    bool ApplyNewDefectDefaults(CNVLookup* lookup, int32_t currentUserId, bool skipPickLists,
                                const CWorkflow* workflow);
    int32_t GetFieldIntValue(int32_t field, int32_t reportedByIndex) const;
    void SetFieldIntValue(CNVLookup* lookup, int32_t field, int32_t value, int32_t reportedByIndex);

    // --- server side (defect_server_ops.cpp, defect_merge.cpp)
    // Takes the list over (deleting it); null empties the notification list.
    void SetNotificationList(CAdvDynamicArray* ids);
    // The by-user of the latest event of that definition; 0 when there is none.
    int32_t GetLatestEventUser(int32_t definitionId) const;
    int32_t GetHistoryCount() const { return m_history.GetCount(); }
    // 1-based; none outside the entries. Entries may be shared with other
    // versions of the defect: one is changed through
    // m_history.GetEntryToChange only.
    const CDefectHistoryEvent* GetHistoryAt(int32_t index) const;
    // Deletes every history entry (upTo null) or those dated on or before
    // upTo's day.
    void DeleteHistory(const CNVBaseDateTime* upTo);
    // 1-based; none for 0 or past the count.
    SCCFileRecord* GetSourceFileAt(int32_t index) const;
    // Deletes and removes the link; false (nothing done) for 0 or past the count.
    bool DeleteSourceFileAt(int32_t index);
    // When closed, the date of the closing event (true); otherwise date is
    // left as it was (false).
    bool GetClosedDate(CNVBaseDateTime& date) const;
    // When closed, the by-user of the closing event; 0 otherwise.
    int32_t GetClosedByUser() const;
    // Only for a defect custom field (no owning event, number above 300):
    // deletes every value of that field.
    void RemoveCustomFieldValue(const CAXFieldDefinition* definition) override;
    // An event field: every event replaces the value; a defect field: a
    // stored value reading as oldId becomes newId. True when something changed.
    bool ReplaceCustomValueId(const CAXFieldDefinition* definition, int32_t oldId, int32_t newId);
    // The sum of the fields' texts read as decimal numbers; -1 when no field
    // had a text.
    double SumFieldValues(const CAdvDynamicArray& fields, CNVLookup* lookup) const;
    // Appends each reported-by record's finder (and its 1-based index);
    // returns the count of ids.
    int32_t GetFoundByUserIds(CAdvDynamicArray& ids, CAdvDynamicArray* indexes) const;
    // The first reported-by record's date found; none without a record.
    const CNVDate* GetFirstDateFound() const;
    // The same into date; not set without a record.
    void CopyFirstDateFound(CNVBaseDateTime& date) const;
    // The open age within a report period: the low 16 bits hold the whole
    // days from the later of the first date found and start to end (0 when a
    // date is not set), or 0xFFFF when the defect does not count (closed no
    // later than start and found no earlier than end).
    int32_t GetOpenAgeDays(const CNVBaseDateTime& start, const CNVBaseDateTime& end) const;
    // The age bucket 1 (fewer than 15 days) to 7 (90 or more), 15 days
    // each; 0 when the defect does not count.
    int32_t GetOpenAgeBucket(const CNVBaseDateTime& start, const CNVBaseDateTime& end) const;
    // The date of the latest live top-level event that results in the state
    // (for state 1 without one, the first date found); false when none.
    bool GetDateEnteredState(CNVBaseDateTime& date, int32_t stateId) const;
    // Clears child field values that the field relationships do not allow
    // under their parent's value, cascading to the children's children;
    // parent 0 starts from every root parent field. A child the security
    // list makes read-only or hidden is left alone; field 12 (version found)
    // is compared by name only with versionByName. With a previous version,
    // a parent whose value did not change is skipped. Every cleared field is
    // appended to changed (when given). False only for parent 12.
    bool ApplyFieldRelationships(int32_t parent, CAXLookup* lookup, int32_t recordKind,
                                 const CFieldSecurityList* security, bool versionByName, const CDefect* previous,
                                 CAdvDynamicArray* changed);
    // Merges the other defect into this one (in memory only): its events,
    // reported-by records, notification users and source-file links are
    // taken over; where a single-valued field differs, this defect keeps its
    // value and the reported-by records that come over get a note of the
    // other value in their descriptions (dated today, or the given day). 1
    // when the pick-list fields, the reference and the custom fields agreed
    // (or the other's were empty), 0 when one of them differed or a part
    // could not be copied. The records that come over get new sequence
    // numbers after this defect's own.
    uint8_t MergeDefect(const CDefect& merged, CAXLookup* lookup, const CWorkflow* workflow,
                        const CNVBaseDateTime* today = nullptr);

    // 0 while unnumbered; else 1 to kHighestDefectNumber.
    int32_t m_number = 0;
    CAXString m_summary;
    int32_t m_stateId = -1;
    int32_t m_initialStateId = -1;
    int32_t m_disposition = 0;
    int32_t m_type = 0;
    int32_t m_priority = 0;
    int32_t m_product = 0;
    int32_t m_component = 0;
    CAXString m_reference;
    int32_t m_severity = 0;
    int32_t m_enteredBy = 0;
    CNVDate m_dateEntered;
    int32_t m_ticketId = 0;
    double m_realValue = -1.0;
    uint8_t m_closed = 0;
    CReportedByRecordList m_reportedBy;
    CAdvDynamicArray m_assignees;
    int16_t m_addLocation = 0;
    CNVDateTime m_dateCreated;
    CNVDateTime m_dateModified;
    int32_t m_createdBy = -1;
    int32_t m_modifiedBy = -1;
    CDefectEventList m_events;
    CDefectHistoryList m_history;
    CAXString m_workaround;
    int32_t m_furtherValue = 0;
    uint8_t m_viewFlag = 0;
    CAdvDynamicArray m_notifyList;
    CCustomValueList m_customValues;
    SCCFileList m_sccFiles;

    // Copies of the first reported-by record.
    int32_t m_foundBy = 0;
    CNVDate m_dateFound;
    CAXString m_versionFound;
    CAXString m_description;
    CAXString m_steps;
    CAXString m_otherHwSw;
    int32_t m_configId = 0;
    CAXString m_furtherText;
    int16_t m_nextEventNumber = 1;
    int16_t m_nextReportedByNumber = 1;
    uint8_t m_historyIncluded = 1;

private:
    void DeleteOwned();
    int32_t FindEventInsertIndex(const CNVEvent& event) const;
};

// The defects of a list window: sorted by number, then type, by default.
class CDefectList : public CAXItemToTrackList {
public:
    explicit CDefectList(int32_t contextValue = 0);
    ~CDefectList() override;

    // Takes the natural version order and the workflow of a session lookup.
    void SetLookup(CNVLookup* lookup) override;
    int32_t CompareItems(const void* a, const void* b) const override;
    CItemToTrack* CreateItem() const override;
    CItemToTrackList* CreateEmptyList() const override;
    int32_t CompareByField(int32_t field, const CItemToTrack* a, const CItemToTrack* b) const override;

    // Select restricted to what the user may see: when the user's group (as
    // the lookup holds it) has a filter, a defect must also pass it, and when
    // the group limits its members to their own defects, a live reported-by
    // record must name the user. A group filter that the lookup does not
    // hold as a full filter passes no defect. Without a user, or a group the
    // lookup holds only in its short form, this is Select. The predicate gets
    // the user as its user data. None without a
    // predicate; otherwise a new list (not owning) that the caller deletes.
    virtual LList* SelectForUser(CItemToTrackPredicate predicate, int32_t first, int32_t second,
                                 const CUser* user, CAXLookup* lookup) const;

    CDefect* GetDefect(int32_t index) const { return static_cast<CDefect*>(GetItem(index)); }
    // The defect, not flagged deleted, with the earliest first date found
    // (compared exactly); none when no defect has one.
    CDefect* FindEarliestDateFound() const;

    int32_t m_further1 = -1;
    int32_t m_further2 = -1;
    // Version texts in the digit-aware order; taken from the session lookup.
    bool m_naturalVersionOrder = false;
    // The project's workflow for the status and event columns; not owned.
    const CWorkflow* m_workflow = nullptr;
};
