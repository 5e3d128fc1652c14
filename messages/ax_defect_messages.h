// The defect messages: the server-side edit of one defect and one event for
// thin clients (load, update, cancel, reported-by records, notify users,
// events), merging, numbering and renumbering, the change-history log,
// finding defects and tasks, and the three requests of the source-control
// server's session. One thread at a time per message.
#pragma once

#include <cstdint>
#include <vector>

#include "messages/ax_message_parts.h"
#include "messages/ax_record_list_messages.h"
#include "foundation/values/ax_datetime.h"
#include "model/field_display_name.h"
#include "model/scc_file.h"

class CAXFieldDefinitionList;
class CDefect;
class CDefectEvent;
class CDefectWorkflow;
class CFieldSecurityList;
class CRecordLock;
class CTask;

constexpr uint16_t kAXTypeWorkDefects = 6;
constexpr uint16_t kAXTypeLoadEditDefect = 8;
constexpr uint16_t kAXTypeUpdateDefect = 9;
constexpr uint16_t kAXTypeCancelEditDefect = 10;
constexpr uint16_t kAXTypeAddRemoveReportedBy = 24;
constexpr uint16_t kAXTypeAddRemoveNotifyUser = 25;
constexpr uint16_t kAXTypeDefectNumberToRecordNumber = 26;
constexpr uint16_t kAXTypeLoadAddDefectAction = 27;
constexpr uint16_t kAXTypeEditDefectAction = 28;
constexpr uint16_t kAXTypeSaveDefectAction = 29;
constexpr uint16_t kAXTypeDeleteDefectAction = 30;
constexpr uint16_t kAXTypeFindDefects = 37;
constexpr uint16_t kAXTypeMergeDefects = 44;
constexpr uint16_t kAXTypeNumberDefects = 45;
constexpr uint16_t kAXTypeLoadRenumber = 46;
constexpr uint16_t kAXTypeRenumberDefects = 47;
constexpr uint16_t kAXTypeDeleteDefectHistoryLog = 123;
constexpr uint16_t kAXTypeSetDefectHistorySortColumn = 124;
constexpr uint16_t kAXTypeServerFetchLimitedDefectDataByAssignment = 174;
constexpr uint16_t kAXTypeServerAttachSCMFileToDefectActions = 175;
constexpr uint16_t kAXTypeFindTaskBySummary = 181;
constexpr uint16_t kAXTypeFindDefectBySummaryOrID = 182;
constexpr uint16_t kAXTypeCancelAddEditDefectAction = 245;
constexpr uint16_t kAXTypeServerDefectAdd = 1026;

// Registers the classes of this family with the message factory; true.
bool RegisterDefectMessages();

// A request with one i32 field.
class CAXRequestOneInt : public CAXRequestWithFields {
public:
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_value = 0;

protected:
    explicit CAXRequestOneInt(uint16_t type) : CAXRequestWithFields(type) {}
};

// A request with an id array alone.
class CAXRequestIdsOnly : public CAXRequestWithFields {
public:
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    CAdvDynamicArray m_ids;

protected:
    explicit CAXRequestIdsOnly(uint16_t type) : CAXRequestWithFields(type) {}
};

// Type 6: i32 value (no handler serves it).
class CAXRequestWorkDefects : public CAXRequestOneInt {
public:
    CAXRequestWorkDefects() : CAXRequestOneInt(kAXTypeWorkDefects) {}
};

// Type 6 response: i16, drop-down, four i32, five i16, u8, drop-down, record list.
class CAXRequestWorkDefectsResp : public CAXRequestResponse {
public:
    CAXRequestWorkDefectsResp();
    ~CAXRequestWorkDefectsResp() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int16_t m_value = 0;
    AXOwnedObject<CAXDropdownData> m_first;
    int32_t m_numbers[4] = {};
    int16_t m_shorts[5] = {};
    uint8_t m_flag = 0;
    AXOwnedObject<CAXDropdownData> m_second;
    AXOwnedObject<CAXRecordList> m_recordList;
};

// Type 8: i32 defect id, i32 reported-by number, i32 (unused), u8 mode (0
// add, 1 edit, 2 view), u8 keep-changed.
class CAXRequestLoadEditDefect : public CAXRequestWithFields {
public:
    CAXRequestLoadEditDefect();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_defectId = 0;
    int32_t m_reportedBy = 0;
    int32_t m_unused = 0;
    uint8_t m_mode = 0;
    uint8_t m_keepChanged = 0;
};

// Type 8 response. With the error flag only the response prefix travels.
class CAXRequestLoadEditDefectResp : public CAXRequestResponse {
public:
    // The twelve value lists of the form, in wire order.
    enum ValueList {
        kDisposition,
        kResolution,
        kFixResolution,
        kUsers,
        kFoundByUsers,
        kType,
        kPriority,
        kProduct,
        kComponent,
        kSeverity,
        kField11,
        kField13,
        kValueListCount
    };

    CAXRequestLoadEditDefectResp();
    ~CAXRequestLoadEditDefectResp() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int16_t m_listFlags[5] = {};
    uint8_t m_locked = 0;
    CAXString m_lockMessage;
    CFieldDisplayNameLookupList m_displayNames;
    int16_t m_commandRights = 0;
    int32_t m_userId = -1;
    AXOwnedObject<CAXFieldDefinitionList> m_fieldDefinitions;
    AXOwnedObject<CDefect> m_defect;
    CAXString m_statusText;
    AXOwnedObject<CAXDropdownData> m_valueLists[kValueListCount];
    AXOwnedObject<CAXListboxData> m_notifyCandidates;
    AXOwnedObject<CAXListboxData> m_notifyUsers;
    AXOwnedObject<CAXDropdownData> m_events;
    int16_t m_mainWindowCustomFields = 0;
    CAXString m_createdBy;
    CAXString m_addLocation;
    CAXString m_modifiedBy;
    AXOwnedObject<CFieldSecurityList> m_fieldSecurity;
    int16_t m_versionFormat = 0;
    AXOwnedObject<CAXDropdownData> m_versions;
    AXOwnedObject<CAXRecordList> m_history;
    AXOwnedObject<CAXDropdownData> m_relationships;
    int16_t m_timeZoneMode = 0;
    int32_t m_timeOffset = 0;
    AXOwnedObject<CAdvDynamicArray> m_ids;
    AXKindWorkflow m_workflow;
};

// Type 9: i32 defect id, u8 edit flag, i32 reported-by number, i16 mode, the
// new values (field number, text).
class CAXRequestUpdateDefect : public CAXRequestWithFields {
public:
    CAXRequestUpdateDefect();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_defectId = 0;
    uint8_t m_editFlag = 0;
    int32_t m_reportedBy = 0;
    int16_t m_mode = 0;
    AXOwnedObject<CAXDropdownData> m_values;
};

// Type 10: i32 defect id, u8 flag.
class CAXRequestCancelEditDefect : public CAXRequestWithFields {
public:
    CAXRequestCancelEditDefect();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_defectId = 0;
    uint8_t m_flag = 0;
};

// Type 24: u8 action (1 remove), i32 defect id, i32 position.
class CAXRequestAddRemoveReportedBy : public CAXRequestWithFields {
public:
    CAXRequestAddRemoveReportedBy();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    uint8_t m_action = 0;
    int32_t m_defectId = 0;
    int32_t m_position = 0;
};

// Type 24 response: i32 position of the reported-by record to show next.
class CAXRequestAddRemoveReportedByResp : public CAXRequestResponse {
public:
    CAXRequestAddRemoveReportedByResp();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_position = 0;
};

// Type 25: u8 remove flag, user record ids as decimal text joined by commas.
class CAXRequestAddRemoveNotifyUser : public CAXRequestWithFields {
public:
    CAXRequestAddRemoveNotifyUser();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    uint8_t m_remove = 0;
    CAXString m_userIds;
};

// Type 26: i32 defect number.
class CAXRequestDefectNumberToRecordNumber : public CAXRequestOneInt {
public:
    CAXRequestDefectNumberToRecordNumber() : CAXRequestOneInt(kAXTypeDefectNumberToRecordNumber) {}
};

// Type 26 response: i32 record id, i16 list command flags.
class CAXRequestDefectNumberToRecordNumberResp : public CAXRequestResponse {
public:
    CAXRequestDefectNumberToRecordNumberResp();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_recordId = 0;
    int16_t m_commandFlags = 0;
};

// Type 27: i32 event definition id, the defect record ids.
class CAXRequestLoadAddDefectAction : public CAXRequestWithFields {
public:
    CAXRequestLoadAddDefectAction();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_eventDefinitionId = 0;
    CAdvDynamicArray m_defectIds;
};

// The parts that the responses of 27 and 28 share.
struct AXEventForm {
    AXEventForm();
    ~AXEventForm();
    int32_t eventDefinitionId = 0;
    AXOwnedObject<CDefectEvent> event;
    AXOwnedObject<CAXDropdownData> users;
    AXOwnedObject<CAXDropdownData> customers;
    int16_t versionFormat = 0;
    AXOwnedObject<CAXDropdownData> versions;
    AXOwnedObject<CFieldSecurityList> fieldSecurity;
    CFieldDisplayNameLookupList displayNames;
    AXOwnedObject<CAXFieldDefinitionList> fieldDefinitions;
    AXOwnedObject<CDefectWorkflow> workflow;
    int16_t timeZoneMode = 0;
    int32_t timeOffset = 0;
    int16_t eventCommandFlags = 0;
};

// Type 27 response: list availability flags, the ids the event is allowed
// for, display names, event definition id, the new event, users, customers,
// version format and list, field security, field definitions, the workflow's
// active form, time-zone mode and offset, event command flags.
class CAXRequestLoadAddDefectActionResp : public CAXRequestResponse {
public:
    CAXRequestLoadAddDefectActionResp();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int16_t m_listFlags = 0;
    CAdvDynamicArray m_allowedIds;
    AXEventForm m_form;
};

// Type 28: i32 defect id, i32 (unused), i32 event number.
class CAXRequestEditDefectAction : public CAXRequestWithFields {
public:
    CAXRequestEditDefectAction();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_defectId = 0;
    int32_t m_unused = 0;
    int32_t m_eventNumber = 0;
};

// Type 28 response: the layout of 27 without the id array, the display names
// behind the field security, the workflow in full.
class CAXRequestEditDefectActionResp : public CAXRequestResponse {
public:
    CAXRequestEditDefectActionResp();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int16_t m_listFlags = 0;
    AXEventForm m_form;
};

// Type 29: i16 event definition id, defect ids, i32 event number (0 adds),
// u8, u8, the field values (always written), the event to save.
class CAXRequestSaveDefectAction : public CAXRequestWithFields {
public:
    CAXRequestSaveDefectAction();
    ~CAXRequestSaveDefectAction() override;
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int16_t m_eventDefinitionId = 0;
    CAdvDynamicArray m_defectIds;
    int32_t m_eventNumber = 0;
    uint8_t m_flag1 = 0;
    uint8_t m_flag2 = 0;
    AXOwnedObject<CAXDropdownData> m_values;
    AXOwnedObject<CDefectEvent> m_event;
};

// Type 30: i32 defect id, i32 event number.
class CAXRequestDeleteDefectAction : public CAXRequestWithFields {
public:
    CAXRequestDeleteDefectAction();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_defectId = 0;
    int32_t m_eventNumber = 0;
};

class CAXRequestCancelAddEditDefectAction : public CAXRequestWithoutFields {
public:
    CAXRequestCancelAddEditDefectAction() : CAXRequestWithoutFields(kAXTypeCancelAddEditDefectAction) {}
};

// Type 37: i32 search kind (1 summary, 2 description, 3 event notes), the
// text, u8 apply (1 adds the restriction to the current filter).
class CAXRequestFindDefects : public CAXRequestWithFields {
public:
    CAXRequestFindDefects();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_searchKind = 0;
    CAXString m_text;
    uint8_t m_apply = 0;
};

class CAXRequestFindDefectsResp : public CAXRequestResponse {
public:
    CAXRequestFindDefectsResp();
    ~CAXRequestFindDefectsResp() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    AXOwnedObject<CAXRecordList> m_recordList;
};

// Type 44: the defects to merge.
class CAXRequestMergeDefects : public CAXRequestIdsOnly {
public:
    CAXRequestMergeDefects() : CAXRequestIdsOnly(kAXTypeMergeDefects) {}
};

// Type 44 response: i32 the defect that remains (-1 when nothing merged).
class CAXRequestMergeDefectsResp : public CAXRequestResponse {
public:
    CAXRequestMergeDefectsResp();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_remaining = -1;
};

// Type 45: the defects to number.
class CAXRequestNumberDefects : public CAXRequestIdsOnly {
public:
    CAXRequestNumberDefects() : CAXRequestIdsOnly(kAXTypeNumberDefects) {}
};

class CAXRequestLoadRenumber : public CAXRequestWithoutFields {
public:
    CAXRequestLoadRenumber() : CAXRequestWithoutFields(kAXTypeLoadRenumber) {}
};

// Type 46 response: list availability flags, the next defect number, the
// optional display names.
class CAXRequestLoadRenumberResp : public CAXRequestResponse {
public:
    CAXRequestLoadRenumberResp();
    ~CAXRequestLoadRenumberResp() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int16_t m_listFlags = 0;
    int32_t m_nextNumber = 0;
    AXOwnedObject<CFieldDisplayNameLookupList> m_displayNames;
};

// Type 47: u8 conflict check, i32 first new number, the defects in order.
class CAXRequestRenumberDefects : public CAXRequestWithFields {
public:
    CAXRequestRenumberDefects();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    uint8_t m_conflictCheck = 1;
    int32_t m_firstNumber = 0;
    CAdvDynamicArray m_defectIds;
};

// Type 123: i16 scope (1 the listed defects, 2 and 3 all), defect ids, u8
// date flag, and with the flag the date and its text.
class CAXRequestDeleteDefectHistoryLog : public CAXRequestWithFields {
public:
    CAXRequestDeleteDefectHistoryLog();
    bool Reset() override;
    // False (not sent) for scope 0, for a date flag without a date, and for
    // scope 1 without ids.
    bool Prepare() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int16_t m_scope = 0;
    CAdvDynamicArray m_defectIds;
    uint8_t m_dateFlag = 0;
    CNVDate m_date;
    CAXString m_dateText;
};

// Type 124: i16 column (1 to 3).
class CAXRequestSetDefectHistorySortColumn : public CAXRequestWithFields {
public:
    CAXRequestSetDefectHistorySortColumn();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int16_t m_column = 0;
};

// Type 181: the summary.
class CAXRequestFindTaskBySummary : public CAXRequestWithFields {
public:
    CAXRequestFindTaskBySummary();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    CAXString m_summary;
};

// Type 181 response: u8 ambiguous, the task found.
class CAXRequestFindTaskBySummaryResp : public CAXRequestResponse {
public:
    CAXRequestFindTaskBySummaryResp();
    ~CAXRequestFindTaskBySummaryResp() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    uint8_t m_ambiguous = 0;
    AXOwnedObject<CTask> m_task;
};

// Type 182: i32 defect number (0: by summary), the summary, u8 lock flag.
class CAXRequestFindDefectBySummaryOrID : public CAXRequestWithFields {
public:
    CAXRequestFindDefectBySummaryOrID();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_number = 0;
    CAXString m_summary;
    uint8_t m_lock = 0;
};

// Type 182 response: u8 ambiguous, the defect found, its record lock.
class CAXRequestFindDefectBySummaryOrIDResp : public CAXRequestResponse {
public:
    CAXRequestFindDefectBySummaryOrIDResp();
    ~CAXRequestFindDefectBySummaryOrIDResp() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    uint8_t m_ambiguous = 0;
    AXOwnedObject<CDefect> m_defect;
    AXOwnedObject<CRecordLock> m_lock;
};

// Type 174: the user name.
class CAXRequestServerFetchLimitedDefectDataByAssignment : public CAXRequestWithFields {
public:
    CAXRequestServerFetchLimitedDefectDataByAssignment();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    CAXString m_userName;
};

// Type 174 response: record ids and numbers (counted i32 lists), five string
// lists, one counted u8 per defect (1: not locked), u8 rights flag.
class CAXRequestServerFetchLimitedDefectDataByAssignmentResp : public CAXRequestResponse {
public:
    CAXRequestServerFetchLimitedDefectDataByAssignmentResp();
    bool Write(CAXReqBuffer& buffer) override;
    // False when a count exceeds the bytes that remain.
    bool Read(CAXReqBuffer& buffer) override;

    std::vector<int32_t> m_recordIds;
    std::vector<int32_t> m_numbers;
    CAXStringList m_summaries;
    CAXStringList m_descriptions;
    CAXStringList m_products;
    CAXStringList m_components;
    CAXStringList m_types;
    std::vector<uint8_t> m_unlocked;
    uint8_t m_rights = 0;
};

// Type 175: the source-control file references to attach.
class CAXRequestServerAttachSCMFileToDefectActions : public CAXRequestWithFields {
public:
    CAXRequestServerAttachSCMFileToDefectActions();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    CAttachSCMFileToDefectList m_references;
};

// Type 175 response: one text per processed entry.
class CAXRequestServerAttachSCMFileToDefectActionsResp : public CAXRequestResponse {
public:
    CAXRequestServerAttachSCMFileToDefectActionsResp();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    CAXStringList m_texts;
};

// Type 1026: i32 product value id, i32 (unused), the field values whose ids
// travel byte-reversed (most significant byte first).
class CAXRequestServerDefectAdd : public CAXRequestWithFields {
public:
    CAXRequestServerDefectAdd();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    // Adds a value for a field number (stored reversed, as it travels).
    void AddFieldValue(int32_t field, const char* text);
    // The field number and text of a 1-based entry; false outside the list.
    bool GetFieldValue(int32_t index, int32_t& field, CAXString& text) const;

    int32_t m_productId = 0;
    int32_t m_unused = 0;
    AXOwnedObject<CAXDropdownData> m_values;
};

// Type 1026 response: two i32 values and no response prefix; an error shows
// only as the header's error flag.
class CAXRequestServerDefectAddResp : public CAXRequestResponse {
public:
    CAXRequestServerDefectAddResp();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_value1 = 0;
    int32_t m_value2 = 0;
};

class CNVEvent;
class CSecurity;

// The defect command rights of the 8 answer: bit n set when the session holds
// the right of that bit (bit 13 only while the project's integration switch
// is on).
int16_t ComputeDefectFormRights(const CSecurity& rights, bool integrationOn);
// The event command flags of the 27 and 28 answers: 0x20, 0x40 and 0x80 for
// the event's add, remove and view attachment rights.
int16_t ComputeEventCommandFlags(const CSecurity& rights, const CNVEvent& event);
