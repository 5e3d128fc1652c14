/*
 * Describes how the user, customer, group, preference and to-do messages travel, and makes their
 * classes known to the message factory. RegisterPeopleMessages ties each type number to creator
 * functions, so it has to run before the factory can build these messages by number. An AX_FIELDS
 * body lists a message's fields once and serves both directions: with a writing IO it fills the
 * buffer, with a reading IO it fills the members. The order of its lines is therefore the wire
 * format, and both ends must agree on it. Reset releases owned objects and clears lists so that a
 * message object can be filled again.
 */
#include "messages/ax_people_messages.h"

#include "foundation/protocol/ax_message_factory.h"
#include "model/defect.h"
#include "model/defect_workflow.h"
#include "model/field_definition.h"
#include "model/field_security.h"
#include "model/group.h"
#include "model/lookup.h"
#include "model/person.h"
#include "model/record_kinds.h"
#include "model/task.h"
#include "model/test_config.h"
#include "model/user.h"

namespace {

// Sizes handed to EnsureSize before a large response is written. They are starting sizes for the
// buffer, and reading does not use them.
constexpr uint32_t kPersonResponseBytes = 1024;
constexpr uint32_t kLargeResponseBytes = 2048;

}  // namespace

// The register call stands on the left of && in each statement, so it runs even after an earlier
// one has failed. Written as "ok && Register...", the first failure would leave the later types
// unregistered. One failure is enough to make the result false.
bool RegisterPeopleMessages() {
    bool ok = true;
    ok = RegisterMessageClasses(kAXTypeLoadEditUser, AXCreateRequest<CAXRequestLoadEditUser>,
                                AXCreateResponse<CAXRequestLoadEditUserResp>) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeLoadEditCustomer, AXCreateRequest<CAXRequestLoadEditCustomer>,
                                AXCreateResponse<CAXRequestLoadEditCustomerResp>) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeLoadEditUserGroup, AXCreateRequest<CAXRequestLoadEditUserGroup>,
                                AXCreateResponse<CAXRequestLoadEditUserGroupResp>) &&
         ok;
    // nullptr as the response creator means that this family has no response class of its own for
    // the type.
    ok = RegisterMessageClasses(kAXTypeAddRemoveUsers, AXCreateRequest<CAXRequestAddRemoveUsers>, nullptr) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeToggleUserCustomer, AXCreateRequest<CAXRequestToggleUserCustomer>,
                                nullptr) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeLoadEditSystemConfig, AXCreateRequest<CAXRequestLoadEditSystemConfig>,
                                AXCreateResponse<CAXRequestLoadEditSystemConfigResp>) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeLoadEditPrefs, AXCreateRequest<CAXRequestLoadEditPrefs>,
                                AXCreateResponse<CAXRequestLoadEditPrefsResp>) &&
         ok;
    ok =
        RegisterMessageClasses(kAXTypeUpdateEditPrefs, AXCreateRequest<CAXRequestUpdateEditPrefs>, nullptr) &&
        ok;
    ok =
        RegisterMessageClasses(kAXTypeSaveEditPrefs, AXCreateRequest<CAXRequestSaveEditPrefs>, nullptr) && ok;
    ok = RegisterMessageClasses(kAXTypeLoadEditToDo, AXCreateRequest<CAXRequestLoadEditToDo>,
                                AXCreateResponse<CAXRequestLoadEditToDoResp>) &&
         ok;
    ok = RegisterMessageClasses(kAXTypePromoteUser, AXCreateRequest<CAXRequestPromoteUser>, nullptr) && ok;
    ok = RegisterMessageClasses(kAXTypeLoadEditPromoteUser, AXCreateRequest<CAXRequestLoadEditPromoteUser>,
                                AXCreateResponse<CAXRequestLoadEditPromoteUserResp>) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeDSUserList, AXCreateRequest<CAXRequestDSUserList>,
                                AXCreateResponse<CAXRequestDSUserListResp>) &&
         ok;
    ok =
        RegisterMessageClasses(kAXTypeLoadEditAddGlobalUser, AXCreateRequest<CAXRequestLoadEditAddGlobalUser>,
                               AXCreateResponse<CAXRequestLoadEditAddGlobalUserResp>) &&
        ok;
    ok = RegisterMessageClasses(kAXTypeSaveAddGlobalUsers, AXCreateRequest<CAXRequestSaveAddGlobalUsers>,
                                nullptr) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeFindCustomer, AXCreateRequest<CAXReqFindCustomer>,
                                AXCreateResponse<CAXReqFindCustomerResp>) &&
         ok;
    return ok;
}

void FillTimeZoneChoices(CAXDropdownData& choices) {
    CAXLookup::FillTimeZoneChoices(choices);
}

// --- 11 and 14 ---------------------------------------------------------------

bool CAXRequestLoadEditUser::Reset() {
    m_recordId = 0;
    m_loadMode = 0;
    m_displaySettings = 0;
    m_listKind = 0;
    m_firstWindow = 0;
    return true;
}
// The customer request 14 inherits this body and differs in its type number alone, so a field
// added here changes both messages. The fields take 4 + 1 + 1 + 4 + 1 = 11 bytes.
AX_FIELDS(CAXRequestLoadEditUser) {
    io.I32(m_recordId);
    io.U8(m_loadMode);
    io.U8(m_displaySettings);
    io.I32(m_listKind);
    io.U8(m_firstWindow);
}

CAXRequestLoadEditUserResp::CAXRequestLoadEditUserResp()
    : CAXRequestLoadEditUserResp(kAXTypeLoadEditUser, false) {}
// Shared by types 11 and 14. The customer flag is not part of the body: each side gets it from the
// class it creates, so the type number has to be known before the body can be read. Reset leaves
// the flag alone, because it belongs to the class and not to the contents.
CAXRequestLoadEditUserResp::CAXRequestLoadEditUserResp(uint16_t type, bool customer)
    : CAXRequestResponse(type), m_customer(customer) {
    m_displayInfo.Reset();
    m_notifyChoices.Clear();
}
// Defined here because the header only forward-declares CUser. Destroying the AXOwnedObject holder
// needs the complete type, which model/user.h supplies. The other defaulted destructors of
// responses with such holders are placed here for the same reason.
CAXRequestLoadEditUserResp::~CAXRequestLoadEditUserResp() = default;
// Holders are dropped, which leaves them without an object, while lists that are direct members
// are cleared and stay usable. The base part is reset last and its result is returned.
bool CAXRequestLoadEditUserResp::Reset() {
    m_user.Drop();
    m_groups.Drop();
    m_phoneKinds.Drop();
    m_emailKinds.Drop();
    m_records.Drop();
    m_displayNames.Clear();
    m_displayInfo.Reset();
    m_notifyChoices.Clear();
    return CAXRequestResponse::Reset();
}
AX_FIELDS(CAXRequestLoadEditUserResp) {
    // Sizing applies to writing alone; when reading, the buffer already holds the received body.
    if (!IO::kReading) io.Buffer().EnsureSize(kPersonResponseBytes);
    io.template BaseFields<CAXRequestResponse>(*this);
    io.I16(m_listFlags);
    io.U8(m_locked);
    io.Str(m_lockMessage);
    io.Str(m_personName);
    io.U8(m_right38);
    io.U8(m_right122);
    io.Optional(m_user);
    io.Dropdown(m_groups);
    io.Dropdown(m_phoneKinds);
    io.Dropdown(m_emailKinds);
    // A user response carries nothing at this place, not even the count -1 that stands for a
    // missing list. Writer and reader must therefore agree on m_customer: a reader that wrongly
    // skipped the list would take the first two bytes of its count for m_timeZoneMode.
    if (m_customer) io.RecordList(m_records);
    io.I16(m_timeZoneMode);
    io.I32(m_timeOffset);
    AXClearedObject(io, m_displayNames);
    io.U8(m_freeRecord);
    // Custom gets one step per direction, because the display block has its own Write and Read. On
    // reading, an exhausted buffer counts as success and Read is not called. With even one byte
    // left, the result of Read decides.
    CAXReqBuffer& buffer = io.Buffer();
    // A failed response may end before the block: it then stays reset.
    io.Custom([&] { m_displayInfo.Write(buffer); },
              [&] { return buffer.GetRemaining() == 0 || m_displayInfo.Read(buffer); });
    io.Dropdown(m_notifyChoices);
    io.I32(m_sessionUserId);
    io.U8(m_last);
}

// --- 12 ----------------------------------------------------------------------

bool CAXRequestLoadEditUserGroup::Reset() {
    m_recordId = 0;
    m_loadMode = 0;
    m_fieldGroup = 0;
    return true;
}
AX_FIELDS(CAXRequestLoadEditUserGroup) {
    io.I32(m_recordId);
    io.U8(m_loadMode);
    io.I16(m_fieldGroup);
}

CAXRequestLoadEditUserGroupResp::CAXRequestLoadEditUserGroupResp()
    : CAXRequestResponse(kAXTypeLoadEditUserGroup) {}
CAXRequestLoadEditUserGroupResp::~CAXRequestLoadEditUserGroupResp() = default;
bool CAXRequestLoadEditUserGroupResp::Reset() {
    m_group.Drop();
    // These lists are direct members and are cleared in place; only m_group is an owned object
    // that can be missing. List boxes and drop-downs are different types, so they need a loop
    // each.
    for (CAXListboxData* list : {&m_members, &m_nonMembers, &m_rights, &m_fields, &m_events}) list->Clear();
    for (CAXDropdownData* list : {&m_filters, &m_fieldGroups, &m_accessLevels}) list->Clear();
    m_displayNames.Clear();
    return CAXRequestResponse::Reset();
}
// List boxes and drop-downs alternate here in a fixed order. Swapping two lines of the same kind
// on one side only, such as m_members and m_nonMembers, would still read without an error but put
// the contents into the wrong member.
AX_FIELDS(CAXRequestLoadEditUserGroupResp) {
    if (!IO::kReading) io.Buffer().EnsureSize(kLargeResponseBytes);
    io.template BaseFields<CAXRequestResponse>(*this);
    io.I16(m_listFlags);
    io.U8(m_locked);
    io.Str(m_lockMessage);
    io.Optional(m_group);
    io.Listbox(m_members);
    io.Listbox(m_nonMembers);
    io.Dropdown(m_filters);
    io.Listbox(m_rights);
    io.Dropdown(m_fieldGroups);
    io.Listbox(m_fields);
    io.Dropdown(m_accessLevels);
    AXClearedObject(io, m_displayNames);
    io.Listbox(m_events);
}

// --- 13, 32 ------------------------------------------------------------------

bool CAXRequestAddRemoveUsers::Reset() {
    m_remove = 0;
    m_value = 0;
    m_userIds.Empty();
    return true;
}
// m_value has to keep its place even though nobody evaluates it. Without it a reader would take
// its four bytes for the beginning of m_userIds.
AX_FIELDS(CAXRequestAddRemoveUsers) {
    io.U8(m_remove);
    io.I32(m_value);
    io.Str(m_userIds);
}

bool CAXRequestToggleUserCustomer::Reset() {
    m_makeCustomers = 1;
    // Empties the array by removing as many items as it holds at this moment, starting at position
    // 1. With three ids the call is RemoveItems(3, 1).
    m_recordIds.RemoveItems(static_cast<uint32_t>(m_recordIds.GetCount()), 1);
    return true;
}
AX_FIELDS(CAXRequestToggleUserCustomer) {
    io.U8(m_makeCustomers);
    io.Ids(m_recordIds);
}

// --- 34 ----------------------------------------------------------------------

bool CAXRequestLoadEditSystemConfig::Reset() {
    m_recordId = 0;
    m_loadMode = 0;
    return true;
}
AX_FIELDS(CAXRequestLoadEditSystemConfig) {
    io.I32(m_recordId);
    io.U8(m_loadMode);
}

CAXRequestLoadEditSystemConfigResp::CAXRequestLoadEditSystemConfigResp()
    : CAXRequestResponse(kAXTypeLoadEditSystemConfig) {}
CAXRequestLoadEditSystemConfigResp::~CAXRequestLoadEditSystemConfigResp() = default;
bool CAXRequestLoadEditSystemConfigResp::Reset() {
    m_system.Drop();
    m_displayNames.Clear();
    return CAXRequestResponse::Reset();
}
AX_FIELDS(CAXRequestLoadEditSystemConfigResp) {
    io.template BaseFields<CAXRequestResponse>(*this);
    io.I16(m_listFlags);
    io.U8(m_locked);
    io.Str(m_lockMessage);
    io.Optional(m_system);
    AXClearedObject(io, m_displayNames);
}

// --- 35, 259, 36 -------------------------------------------------------------

bool CAXRequestLoadEditPrefs::Reset() {
    m_ownRecord = 0;
    return true;
}
AX_FIELDS(CAXRequestLoadEditPrefs) {
    io.U8(m_ownRecord);
}

CAXRequestLoadEditPrefsResp::CAXRequestLoadEditPrefsResp() : CAXRequestResponse(kAXTypeLoadEditPrefs) {}
CAXRequestLoadEditPrefsResp::~CAXRequestLoadEditPrefsResp() = default;
bool CAXRequestLoadEditPrefsResp::Reset() {
    m_timeZones.Clear();
    m_displayNames.Clear();
    m_notifyChoices.Clear();
    return CAXRequestResponse::Reset();
}
// Close to the body of the update request 259 but not interchangeable with it: the user name comes
// first, three rights stand before m_actionAfterAdd, and lists follow the time offset. The rights
// travel in the order 81, 111, 110, which must not be sorted on one side only.
AX_FIELDS(CAXRequestLoadEditPrefsResp) {
    io.template BaseFields<CAXRequestResponse>(*this);
    io.I16(m_listFlags);
    io.Str(m_userName);
    io.Str(m_password);
    io.I16(m_recordsPerPage);
    io.U8(m_displayNamesAs);
    io.U8(m_includeAssignmentInStatus);
    io.U8(m_greyOutClosed);
    io.U8(m_warnOfRelationChange);
    io.U8(m_right81);
    io.U8(m_right111);
    io.U8(m_right110);
    io.I16(m_actionAfterAdd);
    io.I16(m_timeZoneMode);
    io.I32(m_timeOffset);
    io.Dropdown(m_timeZones);
    AXClearedObject(io, m_displayNames);
    io.Dropdown(m_notifyChoices);
    io.I32(m_userId);
    io.U8(m_isCustomer);
}

bool CAXRequestUpdateEditPrefs::Reset() {
    m_password.Empty();
    m_recordsPerPage = 0;
    m_displayNamesAs = 0;
    m_includeAssignmentInStatus = 0;
    m_greyOutClosed = 0;
    // The warning is on by default, as in the member initializer, while the other options start at
    // 0.
    m_warnOfRelationChange = 1;
    m_actionAfterAdd = 0;
    m_timeZoneMode = 0;
    m_timeOffset = 0;
    return true;
}
// Leaves the member unchanged, and the field travels unclamped, so code that stores the value has
// to call this instead of reading m_recordsPerPage. For example, 0 and -5 give 1, 25 stays 25, and
// 5000 gives 1000.
int16_t CAXRequestUpdateEditPrefs::GetClampedRecordsPerPage() const {
    if (m_recordsPerPage < 1) return 1;
    return m_recordsPerPage > 1000 ? 1000 : m_recordsPerPage;
}
// Also forms the first part of the save request 36, whose Write and Read call the ones generated
// here. Behind the password the fields take a fixed 14 bytes.
AX_FIELDS(CAXRequestUpdateEditPrefs) {
    io.Str(m_password);
    io.I16(m_recordsPerPage);
    io.U8(m_displayNamesAs);
    io.U8(m_includeAssignmentInStatus);
    io.U8(m_greyOutClosed);
    io.U8(m_warnOfRelationChange);
    io.I16(m_actionAfterAdd);
    io.I16(m_timeZoneMode);
    io.I32(m_timeOffset);
}

bool CAXRequestSaveEditPrefs::Reset() {
    m_flag = 0;
    return CAXRequestUpdateEditPrefs::Reset();
}
// Writes the complete 259 body first and then one byte, so a field added to the base class moves
// m_flag further back in this message too.
bool CAXRequestSaveEditPrefs::Write(CAXReqBuffer& buffer) {
    CAXRequestUpdateEditPrefs::Write(buffer);
    buffer.WriteByte(m_flag);
    return true;
}
bool CAXRequestSaveEditPrefs::Read(CAXReqBuffer& buffer) {
    // The base result is kept while the flag is still read, in the order Write used. The returned
    // value speaks for the base fields alone.
    const bool ok = CAXRequestUpdateEditPrefs::Read(buffer);
    m_flag = buffer.ReadByte();
    return ok;
}

// --- 43 ----------------------------------------------------------------------

bool CAXRequestLoadEditToDo::Reset() {
    m_recordId = 0;
    m_loadMode = 0;
    return true;
}
AX_FIELDS(CAXRequestLoadEditToDo) {
    io.I32(m_recordId);
    io.U8(m_loadMode);
}

CAXRequestLoadEditToDoResp::CAXRequestLoadEditToDoResp() : CAXRequestResponse(kAXTypeLoadEditToDo) {}
CAXRequestLoadEditToDoResp::~CAXRequestLoadEditToDoResp() = default;
bool CAXRequestLoadEditToDoResp::Reset() {
    m_fieldDefinitions.Drop();
    m_displayNames.Clear();
    m_task.Drop();
    m_defect.Drop();
    // Covers all kValueLists holders, so a change of that constant needs no change here.
    for (auto& list : m_valueLists) list.Drop();
    m_notifyCandidates.Drop();
    m_notifyUsers.Drop();
    m_events.Drop();
    m_fieldSecurity.Drop();
    m_versions.Drop();
    m_history.Drop();
    m_relations.Drop();
    m_idList.Drop();
    m_workflow.Drop();
    return CAXRequestResponse::Reset();
}
// The largest body of the family: the task, the defect and the lists that go with them. Owned
// objects and lists may be missing and then travel as missing, while m_displayNames is a direct
// member and is always part of the body.
AX_FIELDS(CAXRequestLoadEditToDoResp) {
    if (!IO::kReading) io.Buffer().EnsureSize(kLargeResponseBytes);
    io.template BaseFields<CAXRequestResponse>(*this);
    io.I16(m_listFlags);
    io.I16(m_taskRights);
    // Four 16-bit values, 8 bytes, without a count in front. The array size is thus part of the
    // format, and changing it on one side shifts everything from m_locked on.
    for (int16_t& value : m_values) io.I16(value);
    io.U8(m_locked);
    io.Str(m_lockMessage);
    io.I32(m_sessionUserId);
    io.Optional(m_fieldDefinitions);
    AXClearedObject(io, m_displayNames);
    io.Optional(m_task);
    io.Optional(m_defect);
    io.Str(m_statusText);
    // The twelve lists travel in index order, again without a count of lists. The priorities are
    // the seventh, at index 6. A missing list still has to be sent as missing, or the later ones
    // would move up into the wrong slots.
    for (auto& list : m_valueLists) io.Dropdown(list);
    io.Listbox(m_notifyCandidates);
    io.Listbox(m_notifyUsers);
    io.Dropdown(m_events);
    io.I16(m_customFieldsOnMain);
    io.Str(m_createdBy);
    io.Str(m_addLocation);
    io.Str(m_modifiedBy);
    io.Optional(m_fieldSecurity);
    io.I16(m_versionFormat);
    io.Dropdown(m_versions);
    io.RecordList(m_history);
    io.Dropdown(m_relations);
    io.I16(m_timeZoneMode);
    io.I32(m_timeOffset);
    // Unlike the id arrays of the requests, which are always present, this one is an owned object
    // and may be missing.
    io.Optional(m_idList);
    AXOptionalWorkflow(io, m_workflow, true, kRecordKindDefect);
}

// --- 208, 209, 210, 213, 214 -------------------------------------------------

bool CAXRequestPromoteUser::Reset() {
    m_userId = -1;
    // -1 asks for a new global user, so after Reset the sender must set an id here to link to an
    // existing one.
    m_globalUserId = -1;
    m_loginName.Empty();
    return true;
}
AX_FIELDS(CAXRequestPromoteUser) {
    io.I32(m_userId);
    io.I32(m_globalUserId);
    io.Str(m_loginName);
}

bool CAXRequestLoadEditPromoteUser::Reset() {
    m_userId = -1;
    // 0 is neither of the two record kinds the request knows, so the sender has to set the kind
    // after a Reset.
    m_recordKind = 0;
    return true;
}
AX_FIELDS(CAXRequestLoadEditPromoteUser) {
    io.I32(m_userId);
    io.I32(m_recordKind);
}

CAXRequestLoadEditPromoteUserResp::CAXRequestLoadEditPromoteUserResp()
    : CAXRequestResponse(kAXTypeLoadEditPromoteUser) {}
CAXRequestLoadEditPromoteUserResp::~CAXRequestLoadEditPromoteUserResp() = default;
bool CAXRequestLoadEditPromoteUserResp::Reset() {
    m_globalUsers.Clear();
    m_user.Drop();
    return CAXRequestResponse::Reset();
}
// There is no BaseFields call, since a successful body begins directly with the drop-down. Adding
// one on a single side would make the other read prefix bytes as the list's count.
AX_FIELDS_WITHOUT_PREFIX(CAXRequestLoadEditPromoteUserResp) {
    io.Dropdown(m_globalUsers);
    io.Optional(m_user);
}

CAXRequestDSUserListResp::CAXRequestDSUserListResp() : CAXRequestResponse(kAXTypeDSUserList) {}
CAXRequestDSUserListResp::~CAXRequestDSUserListResp() = default;
bool CAXRequestDSUserListResp::Reset() {
    m_users.Drop();
    return CAXRequestResponse::Reset();
}
AX_FIELDS_WITHOUT_PREFIX(CAXRequestDSUserListResp) {
    io.Optional(m_users);
}

bool CAXRequestLoadEditAddGlobalUser::Reset() {
    m_recordKind = -1;
    return true;
}
AX_FIELDS(CAXRequestLoadEditAddGlobalUser) {
    io.I32(m_recordKind);
}

// The only member is a drop-down held directly, whose type is complete in the header, so this
// class needs no constructor or destructor here.
bool CAXRequestLoadEditAddGlobalUserResp::Reset() {
    m_globalUsers.Clear();
    return CAXRequestResponse::Reset();
}
AX_FIELDS_WITHOUT_PREFIX(CAXRequestLoadEditAddGlobalUserResp) {
    io.Dropdown(m_globalUsers);
}

bool CAXRequestSaveAddGlobalUsers::Reset() {
    m_globalUserIds.RemoveItems(static_cast<uint32_t>(m_globalUserIds.GetCount()), 1);
    m_value = 0;
    return true;
}
// The array carries its own count, which tells a reader where m_value begins. The trailing number
// stays in the format although it is not evaluated.
AX_FIELDS(CAXRequestSaveAddGlobalUsers) {
    io.Ids(m_globalUserIds);
    io.I32(m_value);
}

// --- 197 ---------------------------------------------------------------------

bool CAXReqFindCustomer::Reset() {
    m_firstName.Empty();
    m_lastName.Empty();
    m_loginName.Empty();
    m_sendListFlags = 0;
    m_skipSearch = 0;
    return true;
}
AX_FIELDS(CAXReqFindCustomer) {
    io.Str(m_firstName);
    io.Str(m_lastName);
    io.Str(m_loginName);
    // Flag, unlike U8, reduces the value to 0 or 1 on the wire, so a member holding 5 arrives as
    // 1.
    io.Flag(m_includeCustomers);
    io.Flag(m_includeUsers);
    io.Flag(m_sendListFlags);
    io.Flag(m_matchAtStart);
    io.Flag(m_skipSearch);
}

CAXReqFindCustomerResp::CAXReqFindCustomerResp() : CAXRequestResponse(kAXTypeFindCustomer) {}
CAXReqFindCustomerResp::~CAXReqFindCustomerResp() = default;
bool CAXReqFindCustomerResp::Reset() {
    m_users.Drop();
    m_displayNames.Clear();
    // -1 is also the member's initial value, so a reset response looks the same here as a new one.
    m_nameOrder = -1;
    m_fieldSecurity.Drop();
    m_listFlags = 0;
    return CAXRequestResponse::Reset();
}
// m_listFlags closes this body, whereas in the user, group, system, preference and to-do responses
// it comes directly behind the base fields.
AX_FIELDS(CAXReqFindCustomerResp) {
    io.template BaseFields<CAXRequestResponse>(*this);
    io.Optional(m_users);
    AXClearedObject(io, m_displayNames);
    io.I16(m_nameOrder);
    io.Optional(m_fieldSecurity);
    io.I16(m_listFlags);
}
