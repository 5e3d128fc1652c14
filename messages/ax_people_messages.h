// The user, customer, user group, preference, global-user, test
// configuration and to-do task messages: load a record into the session's
// edit state on the server, change group membership, turn users into
// customers and back, edit the session user's preferences, link project users
// to global users of the user directory and find customers.
// One thread at a time per message.
#pragma once

#include <cstdint>

#include "messages/ax_message_fields.h"
#include "model/display_settings.h"
#include "model/field_display_name.h"

class CAXFieldDefinitionList;
class CDefect;
class CDefectWorkflow;
class CFieldSecurityList;
class CNVUserList;
class CSystem;
class CTask;
class CUser;
class CUserGroup;
class CUserList;

constexpr uint16_t kAXTypeLoadEditUser = 11;
constexpr uint16_t kAXTypeLoadEditUserGroup = 12;
constexpr uint16_t kAXTypeAddRemoveUsers = 13;
constexpr uint16_t kAXTypeLoadEditCustomer = 14;
constexpr uint16_t kAXTypeToggleUserCustomer = 32;
constexpr uint16_t kAXTypeLoadEditSystemConfig = 34;
constexpr uint16_t kAXTypeLoadEditPrefs = 35;
constexpr uint16_t kAXTypeSaveEditPrefs = 36;
constexpr uint16_t kAXTypeLoadEditToDo = 43;
constexpr uint16_t kAXTypeFindCustomer = 197;
constexpr uint16_t kAXTypePromoteUser = 208;
constexpr uint16_t kAXTypeLoadEditPromoteUser = 209;
constexpr uint16_t kAXTypeDSUserList = 210;
constexpr uint16_t kAXTypeLoadEditAddGlobalUser = 213;
constexpr uint16_t kAXTypeSaveAddGlobalUsers = 214;
constexpr uint16_t kAXTypeUpdateEditPrefs = 259;

// Load modes of the load requests.
constexpr uint8_t kAXLoadAdd = 0;
constexpr uint8_t kAXLoadEdit = 1;
constexpr uint8_t kAXLoadView = 2;
// The lock marker of a load response: another user holds the record.
constexpr uint8_t kAXLockedMarker = 89;

// Registers the classes of this family with the message factory; false when
// the index names none of its own for one of them.
bool RegisterPeopleMessages();

// Fills the time-zone choices of the preferences (id: offset in seconds).
void FillTimeZoneChoices(CAXDropdownData& choices);

// 11 (and 14 through the derived class): i32 record id, u8 load mode, u8
// display-settings flag, i32 list window kind, u8 first-window flag.
class CAXRequestLoadEditUser : public CAXRequest {
public:
    CAXRequestLoadEditUser() : CAXRequest(kAXTypeLoadEditUser) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    int32_t m_recordId = 0;
    uint8_t m_loadMode = 0;
    uint8_t m_displaySettings = 0;
    int32_t m_listKind = 0;
    uint8_t m_firstWindow = 0;

protected:
    explicit CAXRequestLoadEditUser(uint16_t type) : CAXRequest(type) {}
};

class CAXRequestLoadEditCustomer : public CAXRequestLoadEditUser {
public:
    CAXRequestLoadEditCustomer() : CAXRequestLoadEditUser(kAXTypeLoadEditCustomer) {}
};

// 11 response (14 adds the customer's record list behind the three lists).
class CAXRequestLoadEditUserResp : public CAXRequestResponse {
public:
    CAXRequestLoadEditUserResp();
    ~CAXRequestLoadEditUserResp() override;
    bool Reset() override;
    AX_DECLARE_FIELDS;

    int16_t m_listFlags = 0;
    uint8_t m_locked = 0;
    CAXString m_lockMessage;
    CAXString m_personName;
    uint8_t m_right38 = 0;
    uint8_t m_right122 = 0;
    AXOwnedObject<CUser> m_user;
    AXOwnedObject<CAXDropdownData> m_groups;
    AXOwnedObject<CAXDropdownData> m_phoneKinds;
    AXOwnedObject<CAXDropdownData> m_emailKinds;
    // Customers only: the records that belong to the customer.
    AXOwnedObject<CAXRecordList> m_records;
    int16_t m_timeZoneMode = 0;
    int32_t m_timeOffset = 0;
    CFieldDisplayNameLookupList m_displayNames;
    uint8_t m_freeRecord = 0;
    CDisplaySettingsDispInfo m_displayInfo;
    CAXDropdownData m_notifyChoices;
    int32_t m_sessionUserId = -1;
    uint8_t m_last = 0;

protected:
    CAXRequestLoadEditUserResp(uint16_t type, bool customer);

private:
    bool m_customer = false;
};

class CAXRequestLoadEditCustomerResp : public CAXRequestLoadEditUserResp {
public:
    CAXRequestLoadEditCustomerResp() : CAXRequestLoadEditUserResp(kAXTypeLoadEditCustomer, true) {}
};

// 12: i32 group id, u8 load mode, i16 field group.
class CAXRequestLoadEditUserGroup : public CAXRequest {
public:
    CAXRequestLoadEditUserGroup() : CAXRequest(kAXTypeLoadEditUserGroup) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    int32_t m_recordId = 0;
    uint8_t m_loadMode = 0;
    int16_t m_fieldGroup = 0;
};

class CAXRequestLoadEditUserGroupResp : public CAXRequestResponse {
public:
    CAXRequestLoadEditUserGroupResp();
    ~CAXRequestLoadEditUserGroupResp() override;
    bool Reset() override;
    AX_DECLARE_FIELDS;

    int16_t m_listFlags = 0;
    uint8_t m_locked = 0;
    CAXString m_lockMessage;
    AXOwnedObject<CUserGroup> m_group;
    CAXListboxData m_members;
    CAXListboxData m_nonMembers;
    CAXDropdownData m_filters;
    CAXListboxData m_rights;
    CAXDropdownData m_fieldGroups;
    CAXListboxData m_fields;
    CAXDropdownData m_accessLevels;
    CFieldDisplayNameLookupList m_displayNames;
    CAXListboxData m_events;
};

// 13: u8 remove flag, i32 (unread), string of comma-separated user ids.
class CAXRequestAddRemoveUsers : public CAXRequest {
public:
    CAXRequestAddRemoveUsers() : CAXRequest(kAXTypeAddRemoveUsers) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    uint8_t m_remove = 0;
    int32_t m_value = 0;
    CAXString m_userIds;
};

// 32: u8 target (1 make customers, 0 make users), id array.
class CAXRequestToggleUserCustomer : public CAXRequest {
public:
    CAXRequestToggleUserCustomer() : CAXRequest(kAXTypeToggleUserCustomer) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    uint8_t m_makeCustomers = 1;
    CAdvDynamicArray m_recordIds;
};

// 34: i32 record id, u8 load mode.
class CAXRequestLoadEditSystemConfig : public CAXRequest {
public:
    CAXRequestLoadEditSystemConfig() : CAXRequest(kAXTypeLoadEditSystemConfig) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    int32_t m_recordId = 0;
    uint8_t m_loadMode = 0;
};

class CAXRequestLoadEditSystemConfigResp : public CAXRequestResponse {
public:
    CAXRequestLoadEditSystemConfigResp();
    ~CAXRequestLoadEditSystemConfigResp() override;
    bool Reset() override;
    AX_DECLARE_FIELDS;

    int16_t m_listFlags = 0;
    uint8_t m_locked = 0;
    CAXString m_lockMessage;
    AXOwnedObject<CSystem> m_system;
    CFieldDisplayNameLookupList m_displayNames;
};

// 35: u8 own-record flag.
class CAXRequestLoadEditPrefs : public CAXRequest {
public:
    CAXRequestLoadEditPrefs() : CAXRequest(kAXTypeLoadEditPrefs) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    uint8_t m_ownRecord = 0;
};

class CAXRequestLoadEditPrefsResp : public CAXRequestResponse {
public:
    CAXRequestLoadEditPrefsResp();
    ~CAXRequestLoadEditPrefsResp() override;
    bool Reset() override;
    AX_DECLARE_FIELDS;

    int16_t m_listFlags = 0;
    CAXString m_userName;
    CAXString m_password;
    int16_t m_recordsPerPage = 0;
    uint8_t m_displayNamesAs = 0;
    uint8_t m_includeAssignmentInStatus = 0;
    uint8_t m_greyOutClosed = 0;
    uint8_t m_warnOfRelationChange = 1;
    uint8_t m_right81 = 0;
    uint8_t m_right111 = 0;
    uint8_t m_right110 = 0;
    int16_t m_actionAfterAdd = 0;
    int16_t m_timeZoneMode = 0;
    int32_t m_timeOffset = 0;
    CAXDropdownData m_timeZones;
    CFieldDisplayNameLookupList m_displayNames;
    CAXDropdownData m_notifyChoices;
    int32_t m_userId = -1;
    uint8_t m_isCustomer = 0;
};

// 259: string password, i16 records per page, u8 names order, u8 include
// assignment, u8 grey out, u8 warn, i16 action after add, i16 time-zone
// mode, i32 time offset.
class CAXRequestUpdateEditPrefs : public CAXRequest {
public:
    CAXRequestUpdateEditPrefs() : CAXRequest(kAXTypeUpdateEditPrefs) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    // Records per page as the server stores them: 1 to 1000.
    int16_t GetClampedRecordsPerPage() const;

    CAXString m_password;
    int16_t m_recordsPerPage = 0;
    uint8_t m_displayNamesAs = 0;
    uint8_t m_includeAssignmentInStatus = 0;
    uint8_t m_greyOutClosed = 0;
    uint8_t m_warnOfRelationChange = 1;
    int16_t m_actionAfterAdd = 0;
    int16_t m_timeZoneMode = 0;
    int32_t m_timeOffset = 0;

protected:
    explicit CAXRequestUpdateEditPrefs(uint16_t type) : CAXRequest(type) {}
};

// 36: the 259 fields and one u8.
class CAXRequestSaveEditPrefs : public CAXRequestUpdateEditPrefs {
public:
    CAXRequestSaveEditPrefs() : CAXRequestUpdateEditPrefs(kAXTypeSaveEditPrefs) {}
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    uint8_t m_flag = 0;
};

// 43: i32 task id, u8 load mode.
class CAXRequestLoadEditToDo : public CAXRequest {
public:
    CAXRequestLoadEditToDo() : CAXRequest(kAXTypeLoadEditToDo) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    int32_t m_recordId = 0;
    uint8_t m_loadMode = 0;
};

class CAXRequestLoadEditToDoResp : public CAXRequestResponse {
public:
    static constexpr int kValueLists = 12;

    CAXRequestLoadEditToDoResp();
    ~CAXRequestLoadEditToDoResp() override;
    bool Reset() override;
    AX_DECLARE_FIELDS;

    int16_t m_listFlags = 0;
    int16_t m_taskRights = 0;
    // The second is the history-deletion flag; the others travel as 0.
    int16_t m_values[4] = {0, 0, 0, 0};
    uint8_t m_locked = 0;
    CAXString m_lockMessage;
    int32_t m_sessionUserId = -1;
    AXOwnedObject<CAXFieldDefinitionList> m_fieldDefinitions;
    CFieldDisplayNameLookupList m_displayNames;
    AXOwnedObject<CTask> m_task;
    AXOwnedObject<CDefect> m_defect;
    CAXString m_statusText;
    // The value lists of the defect fields, in the defect load's order; the
    // seventh holds the priorities.
    AXOwnedObject<CAXDropdownData> m_valueLists[kValueLists];
    AXOwnedObject<CAXListboxData> m_notifyCandidates;
    AXOwnedObject<CAXListboxData> m_notifyUsers;
    AXOwnedObject<CAXDropdownData> m_events;
    int16_t m_customFieldsOnMain = 0;
    CAXString m_createdBy;
    CAXString m_addLocation;
    CAXString m_modifiedBy;
    AXOwnedObject<CFieldSecurityList> m_fieldSecurity;
    int16_t m_versionFormat = 0;
    AXOwnedObject<CAXDropdownData> m_versions;
    AXOwnedObject<CAXRecordList> m_history;
    AXOwnedObject<CAXDropdownData> m_relations;
    int16_t m_timeZoneMode = 0;
    int32_t m_timeOffset = 0;
    AXOwnedObject<CAdvDynamicArray> m_idList;
    AXOwnedObject<CDefectWorkflow> m_workflow;
};

// 208: i32 user id, i32 global user id (-1 creates one), string login name.
class CAXRequestPromoteUser : public CAXRequest {
public:
    CAXRequestPromoteUser() : CAXRequest(kAXTypePromoteUser) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    int32_t m_userId = -1;
    int32_t m_globalUserId = -1;
    CAXString m_loginName;
};

// 209: i32 user id, i32 record kind ('user' or 'cust').
class CAXRequestLoadEditPromoteUser : public CAXRequest {
public:
    CAXRequestLoadEditPromoteUser() : CAXRequest(kAXTypeLoadEditPromoteUser) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    int32_t m_userId = -1;
    int32_t m_recordKind = 0;
};

// 209 response, without response prefix (an error: the prefix alone): dropdown of global users, opt user.
class CAXRequestLoadEditPromoteUserResp : public CAXRequestResponse {
public:
    CAXRequestLoadEditPromoteUserResp();
    ~CAXRequestLoadEditPromoteUserResp() override;
    bool Reset() override;
    AX_DECLARE_FIELDS;

    CAXDropdownData m_globalUsers;
    AXOwnedObject<CUser> m_user;
};

AX_EMPTY_REQUEST(CAXRequestDSUserList, kAXTypeDSUserList);

// 210 response, without response prefix (an error: the prefix alone): opt global user list.
class CAXRequestDSUserListResp : public CAXRequestResponse {
public:
    CAXRequestDSUserListResp();
    ~CAXRequestDSUserListResp() override;
    bool Reset() override;
    AX_DECLARE_FIELDS;

    AXOwnedObject<CNVUserList> m_users;
};

// 213: i32 record kind.
class CAXRequestLoadEditAddGlobalUser : public CAXRequest {
public:
    CAXRequestLoadEditAddGlobalUser() : CAXRequest(kAXTypeLoadEditAddGlobalUser) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    int32_t m_recordKind = -1;
};

// 213 response, without response prefix (an error: the prefix alone): dropdown of global users.
class CAXRequestLoadEditAddGlobalUserResp : public CAXRequestResponse {
public:
    CAXRequestLoadEditAddGlobalUserResp() : CAXRequestResponse(kAXTypeLoadEditAddGlobalUser) {}
    bool Reset() override;
    AX_DECLARE_FIELDS;

    CAXDropdownData m_globalUsers;
};

// 214: id array of global user ids, i32 (unread).
class CAXRequestSaveAddGlobalUsers : public CAXRequest {
public:
    CAXRequestSaveAddGlobalUsers() : CAXRequest(kAXTypeSaveAddGlobalUsers) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    CAdvDynamicArray m_globalUserIds;
    int32_t m_value = 0;
};

// 197: strings first, last and login name; five flags, each travelling as 0 or 1.
class CAXReqFindCustomer : public CAXRequest {
public:
    CAXReqFindCustomer() : CAXRequest(kAXTypeFindCustomer) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    CAXString m_firstName;
    CAXString m_lastName;
    CAXString m_loginName;
    uint8_t m_includeCustomers = 0;
    uint8_t m_includeUsers = 0;
    uint8_t m_sendListFlags = 0;
    uint8_t m_matchAtStart = 1;
    uint8_t m_skipSearch = 0;
};

class CAXReqFindCustomerResp : public CAXRequestResponse {
public:
    CAXReqFindCustomerResp();
    ~CAXReqFindCustomerResp() override;
    bool Reset() override;
    AX_DECLARE_FIELDS;

    AXOwnedObject<CUserList> m_users;
    CFieldDisplayNameLookupList m_displayNames;
    int16_t m_nameOrder = -1;
    AXOwnedObject<CFieldSecurityList> m_fieldSecurity;
    int16_t m_listFlags = 0;
};
