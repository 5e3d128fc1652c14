// The record list and generic record messages: list window contents, one
// record of any kind for viewing, editing and saving, lists of records by id,
// deletion, duplication, activation, the web editing of a record, the saved
// selection, column settings and display settings. The record kind travels as
// its four-letter code and the reader makes the class of that kind.
// One thread at a time per message.
#pragma once

#include <cstdint>

#include "foundation/values/ax_datetime.h"
#include "messages/ax_message_parts.h"
#include "model/column_attributes.h"
#include "model/field_display_name.h"

class CItemToTrack;
class CItemToTrackList;
class CRecordLock;
class CUserDisplaySettings;
class CUserGroup;
class CWorkflow;

constexpr uint16_t kAXTypeGetRecordList = 7;
constexpr uint16_t kAXTypeUpdateRecord = 15;
constexpr uint16_t kAXTypeCancelEditRecord = 16;
constexpr uint16_t kAXTypeSaveEditRecord = 17;
constexpr uint16_t kAXTypeDeleteRecords = 18;
constexpr uint16_t kAXTypeGetListAvailFlagsAndFieldLookupList = 19;
constexpr uint16_t kAXTypeLoadEditColumnHeadings = 21;
constexpr uint16_t kAXTypeSaveColumnHeadings = 22;
constexpr uint16_t kAXTypeSortOnColumn = 23;
constexpr uint16_t kAXTypeDuplicateRecords = 31;
constexpr uint16_t kAXTypeChangeActivation = 33;
constexpr uint16_t kAXTypeGetDisplaySettings = 57;
constexpr uint16_t kAXTypeSaveDisplaySettings = 58;
constexpr uint16_t kAXTypeGetItemToTrack = 62;
constexpr uint16_t kAXTypeSaveItemToTrack = 63;
constexpr uint16_t kAXTypeGetItemToTrackList = 64;
constexpr uint16_t kAXTypeUnlockItemToTrack = 67;
constexpr uint16_t kAXTypeSaveSelectedList = 106;
constexpr uint16_t kAXTypeGetNextPrevSelected = 107;
constexpr uint16_t kAXTypeGetSoapRecordList = 183;

// Registers the classes of this family with the message factory; true.
bool RegisterRecordListMessages();

// A new empty record of a kind code ('user' and 'cust' a CUser, 'dfct',
// 'dflt', 'scfg', 'task', 'ugrp'); null for 'rprt' (its class comes from the
// report kind on the wire) and for a kind without a record class.
CItemToTrack* CreateRecordOfKind(int32_t kind);
// A new empty list of a kind code (the pick-list codes give a value list);
// null for a kind without a list.
CItemToTrackList* CreateRecordListOfKind(int32_t kind);

// A record of a kind behind a presence byte ('rprt': the i16 report kind
// between the presence byte and the report).
void WriteRecordOfKind(CAXReqBuffer& buffer, int32_t kind, const AXOwnedObject<CItemToTrack>& record);
// A kind without a class (or a report kind outside 1 to 4) reads nothing
// further and leaves the record absent. False when the record's read refused.
bool ReadRecordOfKind(CAXReqBuffer& buffer, int32_t kind, AXOwnedObject<CItemToTrack>& record);

// The optional workflow of list answers: presence byte, i32 record kind, then
// the workflow (its active form when active is set); the reader makes a
// CDefectWorkflow for 'dfct' only.
struct AXKindWorkflow {
    AXOwnedObject<CWorkflow> workflow;
    int32_t kind = 0;
    void Write(CAXReqBuffer& buffer, bool active) const;
    bool Read(CAXReqBuffer& buffer);
};

// Type 7: i32 kind, i32 first row, the record ids of a partial refresh.
class CAXRequestGetRecordList : public CAXRequestWithFields {
public:
    CAXRequestGetRecordList();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_kind = 0;
    int32_t m_firstRow = 0;
    CAdvDynamicArray m_recordIds;
};

class CAXRequestGetRecordListResp : public CAXRequestResponse {
public:
    CAXRequestGetRecordListResp();
    ~CAXRequestGetRecordListResp() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int16_t m_listFlags = 0;
    AXOwnedObject<CAXDropdownData> m_filters;
    int32_t m_firstRow = 0;
    int32_t m_totalCount = 0;
    int32_t m_columnCount = 0;
    int32_t m_rowCount = 0;
    int16_t m_commandFlags = 0;
    int16_t m_directoryCommands = 0;
    int16_t m_pageSize = 0;
    int16_t m_unused = 0;
    int16_t m_historyDeletion = 0;
    int16_t m_defectCommandFlags = 0;
    int16_t m_ownColumns = 0;
    int32_t m_listSetting = 0;
    uint8_t m_optionFlag = 0;
    CFieldDisplayNameLookupList m_displayNames;
    AXOwnedObject<CAXDropdownData> m_columnTitles;
    AXOwnedObject<CAXRecordList> m_recordList;
    CAdvDynamicArray m_markedIds;
    AXOwnedObject<CAdvDynamicArray> m_idsA;
    AXKindWorkflow m_workflow;
    AXOwnedObject<CAdvDynamicArray> m_idsB;
};

// Type 183: i32 kind, i32 defect filter (-1 none), the wanted columns.
class CAXRequestGetSoapRecordList : public CAXRequestWithFields {
public:
    CAXRequestGetSoapRecordList();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_kind = 0;
    int32_t m_filterId = -1;
    CColumnAttributeList m_columns;
};

class CAXRequestGetSoapRecordListResp : public CAXRequestResponse {
public:
    CAXRequestGetSoapRecordListResp();
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_totalCount = 0;
    int32_t m_columnCount = 0;
    int32_t m_rowCount = 0;
    AXOwnedObject<CAXDropdownData> m_columnTitles;
    AXOwnedObject<CAXRecordList> m_recordList;
};

class CAXRequestGetListAvailFlagsAndFieldLookupList : public CAXRequestWithoutFields {
public:
    CAXRequestGetListAvailFlagsAndFieldLookupList()
        : CAXRequestWithoutFields(kAXTypeGetListAvailFlagsAndFieldLookupList) {}
};

class CAXRequestGetListAvailFlagsAndFieldLookupListResp : public CAXRequestResponse {
public:
    CAXRequestGetListAvailFlagsAndFieldLookupListResp();
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int16_t m_listFlags = 0;
    int16_t m_directoryCommands = 0;
    AXOwnedObject<CFieldDisplayNameLookupList> m_displayNames;
};

// Types 18 and 31 (and the base of 33): i32 kind, record ids.
class CAXRequestKindAndIds : public CAXRequestWithFields {
public:
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_kind = 0;
    CAdvDynamicArray m_recordIds;

protected:
    explicit CAXRequestKindAndIds(uint16_t type) : CAXRequestWithFields(type) {}
};

class CAXRequestDeleteRecords : public CAXRequestKindAndIds {
public:
    CAXRequestDeleteRecords() : CAXRequestKindAndIds(kAXTypeDeleteRecords) {}
};

class CAXRequestDuplicateRecords : public CAXRequestKindAndIds {
public:
    CAXRequestDuplicateRecords() : CAXRequestKindAndIds(kAXTypeDuplicateRecords) {}
};

// Type 33: kind, ids, i32 activation (1 activate, 2 deactivate, 3 activate in
// the project and the user directory, else deactivate in the directory).
class CAXRequestChangeActivation : public CAXRequestKindAndIds {
public:
    CAXRequestChangeActivation() : CAXRequestKindAndIds(kAXTypeChangeActivation) {}
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_activation = 0;
};

// Type 62: u8 for editing, i32 record id, i32 kind.
class CAXRequestGetItemToTrack : public CAXRequestWithFields {
public:
    CAXRequestGetItemToTrack();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    uint8_t m_forEditing = 0;
    int32_t m_recordId = 0;
    int32_t m_kind = 0;
};

// Type 62 response: kind, the record, the lock of another holder, the
// customer's defect history, not logged in, for users and customers their
// group, and for a group the change stamp of its record (a trailing i32,
// read as 0 from an older server). For every kind but the defect, which
// names its editor itself, it ends with who saved the record last since the
// server started and when: i32 user id, then the date-time (UTC); an older
// server's answer leaves them out, which reads as user 0 (unknown) and a
// date-time that is not set. A user's or customer's answer then ends with
// the change stamp of the record (read as 0 from an older server).
class CAXRequestGetItemToTrackResp : public CAXRequestResponse {
public:
    CAXRequestGetItemToTrackResp();
    ~CAXRequestGetItemToTrackResp() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_kind = 0;
    AXOwnedObject<CItemToTrack> m_record;
    AXOwnedObject<CRecordLock> m_lock;
    AXOwnedObject<CAXRecordList> m_history;
    uint8_t m_notLoggedIn = 0;
    AXOwnedObject<CUserGroup> m_group;
    int32_t m_stamp = 0;
    int32_t m_savedBy = 0;
    CNVBaseDateTime m_savedAt;
};

// Type 63: kind, the record (presence byte 0 for none), u8 check session,
// and for a group, a user or a customer the change stamp its editor read
// (a trailing i32; 0 from an older client, which the server holds to the
// stamp its lock read).
class CAXRequestSaveItemToTrack : public CAXRequestWithFields {
public:
    CAXRequestSaveItemToTrack();
    ~CAXRequestSaveItemToTrack() override;
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_kind = 0;
    AXOwnedObject<CItemToTrack> m_record;
    uint8_t m_checkSession = 0;
    int32_t m_stamp = 0;
};

// Type 64: kind, record ids.
class CAXRequestGetItemToTrackList : public CAXRequestKindAndIds {
public:
    CAXRequestGetItemToTrackList() : CAXRequestKindAndIds(kAXTypeGetItemToTrackList) {}
};

// Type 64 response: i32 list kind (0 without a list), then the list.
class CAXRequestGetItemToTrackListResp : public CAXRequestResponse {
public:
    CAXRequestGetItemToTrackListResp();
    ~CAXRequestGetItemToTrackListResp() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_listKind = 0;
    AXOwnedObject<CItemToTrackList> m_list;
};

// Type 67: i32 kind, i32 record id.
class CAXRequestUnlockItemToTrack : public CAXRequestWithFields {
public:
    CAXRequestUnlockItemToTrack();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_kind = 0;
    int32_t m_recordId = 0;
};

// Type 15: i32 record id, u8 check id, i32 kind, i16 page, the changed values.
class CAXRequestUpdateRecord : public CAXRequestWithFields {
public:
    CAXRequestUpdateRecord();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_recordId = 0;
    uint8_t m_checkId = 0;
    int32_t m_kind = 0;
    int16_t m_page = 0;
    AXOwnedObject<CAXDropdownData> m_values;
};

// Types 16 and 107: i32 kind, i32 record id, u8 flag (107: 1 next, 0 previous).
class CAXRequestKindIdFlag : public CAXRequestWithFields {
public:
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_kind = 0;
    int32_t m_recordId = 0;
    uint8_t m_flag = 0;

protected:
    CAXRequestKindIdFlag(uint16_t type, uint8_t defaultFlag);
    uint8_t m_defaultFlag;
};

class CAXRequestCancelEditRecord : public CAXRequestKindIdFlag {
public:
    CAXRequestCancelEditRecord() : CAXRequestKindIdFlag(kAXTypeCancelEditRecord, 0) {}
};

class CAXRequestGetNextPrevSelected : public CAXRequestKindIdFlag {
public:
    CAXRequestGetNextPrevSelected() : CAXRequestKindIdFlag(kAXTypeGetNextPrevSelected, 1) {}
};

class CAXRequestGetNextPrevSelectedResp : public CAXRequestResponse {
public:
    CAXRequestGetNextPrevSelectedResp();
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_recordId = 0;
};

// Type 17: i32, i32 kind, u8, u8.
class CAXRequestSaveEditRecord : public CAXRequestWithFields {
public:
    CAXRequestSaveEditRecord();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_value = 0;
    int32_t m_kind = 0;
    uint8_t m_flag1 = 0;
    uint8_t m_flag2 = 0;
};

// Type 106: i32 kind, u8 purpose, record ids.
class CAXRequestSaveSelectedList : public CAXRequestWithFields {
public:
    CAXRequestSaveSelectedList();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_kind = 0;
    uint8_t m_purpose = 0;
    CAdvDynamicArray m_recordIds;
};

// Type 21: i32 kind.
class CAXRequestLoadEditColumnHeadings : public CAXRequestWithFields {
public:
    CAXRequestLoadEditColumnHeadings();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_kind = 0;
};

class CAXRequestLoadEditColumnHeadingsResp : public CAXRequestResponse {
public:
    CAXRequestLoadEditColumnHeadingsResp();
    ~CAXRequestLoadEditColumnHeadingsResp() override;
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int16_t m_listFlags = 0;
    int32_t m_primarySort = 0;
    int32_t m_secondarySort = 0;
    int16_t m_commandFlags = 0;
    int16_t m_unused = 0;
    int32_t m_listSetting = 0;
    CColumnAttributeList m_columns;
    AXOwnedObject<CAXDropdownData> m_columnChoices;
    CFieldDisplayNameLookupList m_displayNames;
    AXOwnedObject<CAdvDynamicArray> m_idsA;
    AXKindWorkflow m_workflow;
    AXOwnedObject<CAdvDynamicArray> m_idsB;
};

// Type 22: kind, i16 primary and secondary sort column, i32 list setting,
// the columns, an optional id array.
class CAXRequestSaveColumnHeadings : public CAXRequestWithFields {
public:
    CAXRequestSaveColumnHeadings();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_kind = 0;
    int16_t m_primarySort = 0;
    int16_t m_secondarySort = 0;
    int32_t m_listSetting = 0;
    CColumnAttributeList m_columns;
    AXOwnedObject<CAdvDynamicArray> m_ids;
};

// Type 23: i32 kind, i16 column code.
class CAXRequestSortOnColumn : public CAXRequestWithFields {
public:
    CAXRequestSortOnColumn();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_kind = 0;
    int16_t m_column = 0;
};

// Type 57: i32 user id (0: the requesting user), u8 for editing.
class CAXRequestGetDisplaySettings : public CAXRequestWithFields {
public:
    CAXRequestGetDisplaySettings();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_userId = 0;
    uint8_t m_forEditing = 0;
};

class CAXRequestGetDisplaySettingsResp : public CAXRequestResponse {
public:
    CAXRequestGetDisplaySettingsResp();
    ~CAXRequestGetDisplaySettingsResp() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    AXOwnedObject<CUserDisplaySettings> m_settings;
    AXOwnedObject<CRecordLock> m_lock;
};

// Type 58: i32 list window kind (0: the whole settings), one list window's
// settings, the whole settings.
class CAXRequestSaveDisplaySettings : public CAXRequestWithFields {
public:
    CAXRequestSaveDisplaySettings();
    ~CAXRequestSaveDisplaySettings() override;
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_listKind = 0;
    AXOwnedObject<CListWindowAttribute> m_listWindow;
    AXOwnedObject<CUserDisplaySettings> m_settings;
};

class CSecurity;
class CFieldSecurityList;

// The flags that the server computes from a session's rights for the list
// answers; the client enables its commands by them.

// One bit per list window the session may open (0x0001 defects to 0x0100
// project administration); 0x4000 and 0x8000 are the two project option bits,
// which the caller reads from the options (both on when there are none).
int16_t ComputeListAvailFlags(const CSecurity& rights, bool optionBit14, bool optionBit15);
// View 0x1, add 0x2, edit 0x4, delete 0x8, duplicate 0x20 and the further
// bits of the list kind; 0 for a kind without list commands.
int16_t ComputeListCommandFlags(int32_t kind, const CSecurity& rights);
// The defect list's command flags; fieldSecurity may be null (nothing hidden).
int16_t ComputeDefectCommandFlags(const CSecurity& rights, const CFieldSecurityList* fieldSecurity);
// 15 when the session holds either directory right, else 0.
int16_t ComputeDirectoryCommands(const CSecurity& rights);
