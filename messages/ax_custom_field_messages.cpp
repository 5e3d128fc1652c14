/*
 * Gives the custom field and field default messages their wire form and makes them known to the
 * message factory. Registration ties a type number to the function that creates the request and,
 * where there is one, the response; the object is then filled by Read or sent by Write. No names
 * or tags are written with the fields, so a Read must take them in exactly the order and width in
 * which its Write put them. Responses start with the shared CAXRequestResponse part. A Read here
 * returns false only for a failure in that part, in an owned object or in the display names.
 */
#include "messages/ax_custom_field_messages.h"

#include "foundation/protocol/ax_message_factory.h"
#include "model/field_definition.h"
#include "model/record_kinds.h"
#include "model/record_lock.h"

using namespace axmsg;

namespace {
// Size requested before the first write by the two messages that carry field defaults, the type
// 133 response and the type 134 request. The other messages that hold definition lists are written
// without such a call.
constexpr uint32_t kDefaultsReserve = 2048;
}

// Has to run before the factory is asked for any of these types. A request and its response share
// one number, so each entry has a slot for both, and nullptr in the second slot means this family
// defines no response class for the type. A new message class needs an entry here as well as its
// type constant. The result is true in every case.
bool RegisterCustomFieldMessages() {
    RegisterMessageClasses(kAXTypeGetCustomFieldDefinitionEditObjList,
                           AXCreateRequest<CAXRequestGetCustomFieldDefinitionEditObjList>,
                           AXCreateResponse<CAXRequestGetCustomFieldDefinitionEditObjListResp>);
    RegisterMessageClasses(kAXTypeSaveCustomFieldDefinitionEditObjList,
                           AXCreateRequest<CAXRequestSaveCustomFieldDefinitionEditObjList>, nullptr);
    RegisterMessageClasses(kAXTypeGetFieldDefListForReqFldsDefValsEdit,
                           AXCreateRequest<CAXRequestGetFieldDefListForReqFldsDefValsEdit>,
                           AXCreateResponse<CAXRequestGetFieldDefListForReqFldsDefValsEditResp>);
    RegisterMessageClasses(kAXTypeSaveReqFldsDefValsEdit, AXCreateRequest<CAXRequestSaveReqFldsDefValsEdit>,
                           nullptr);
    RegisterMessageClasses(kAXTypeLoadEditCustomFields, AXCreateRequest<CAXRequestLoadEditCustomFields>,
                           AXCreateResponse<CAXResponseLoadEditCustomFields>);
    RegisterMessageClasses(kAXTypeCancelEditCustomFields, AXCreateRequest<CAXRequestCancelEditCustomFields>,
                           nullptr);
    RegisterMessageClasses(kAXTypeSaveEditCustomFields, AXCreateRequest<CAXRequestSaveEditCustomFields>,
                           nullptr);
    RegisterMessageClasses(kAXTypeMoveEditCustomFields, AXCreateRequest<CAXRequestMoveEditCustomFields>,
                           nullptr);
    RegisterMessageClasses(kAXTypeAddCustomField, AXCreateRequest<CAXRequestAddCustomField>,
                           AXCreateResponse<CAXResponseAddCustomField>);
    RegisterMessageClasses(kAXTypeDeleteEditCustomFields, AXCreateRequest<CAXRequestDeleteEditCustomFields>,
                           nullptr);
    RegisterMessageClasses(kAXTypeUpdateCustomFieldsOptions,
                           AXCreateRequest<CAXRequestUpdateCustomFieldsOptions>, nullptr);
    RegisterMessageClasses(kAXTypeEditCustomField, AXCreateRequest<CAXReqEditCustomField>,
                           AXCreateResponse<CAXReqEditCustomFieldResp>);
    RegisterMessageClasses(kAXTypeEndCustomFieldEdit, AXCreateRequest<CAXReqEndCustomFieldEdit>, nullptr);
    RegisterMessageClasses(kAXTypeLoadEditFieldDefaultList,
                           AXCreateRequest<CAXRequestLoadEditFieldDefaultList>,
                           AXCreateResponse<CAXResponseLoadEditFieldDefaultList>);
    RegisterMessageClasses(kAXTypeUpdateFieldDefaultList, AXCreateRequest<CAXRequestUpdateFieldDefaultList>,
                           nullptr);
    // This type and the next have no Read or Write in this family: their classes only pass a type
    // number to CAXRequestWithoutFields.
    RegisterMessageClasses(kAXTypeSaveEditFieldDefaultList,
                           AXCreateRequest<CAXRequestSaveEditFieldDefaultList>, nullptr);
    RegisterMessageClasses(kAXTypeCancelEditFieldDefaultList,
                           AXCreateRequest<CAXRequestCancelEditFieldDefaultList>, nullptr);
    return true;
}

// ------------------------------------------------------------------ 99, 100

CAXRequestGetCustomFieldDefinitionEditObjList::CAXRequestGetCustomFieldDefinitionEditObjList()
    : CAXRequestWithFields(kAXTypeGetCustomFieldDefinitionEditObjList) {}
// Brings a reused request back to the values the member initialisers give a new one. The other
// Reset methods follow the same pattern, so a changed default has to be changed in both places.
bool CAXRequestGetCustomFieldDefinitionEditObjList::Reset() {
    m_kind = m_value = 0;
    return true;
}
// The write calls return the buffer and can be chained; the chain runs left to right, which makes
// it the wire order. Swapping the two values here without swapping them in Read would exchange
// them silently, as both are i32.
bool CAXRequestGetCustomFieldDefinitionEditObjList::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_kind).WriteInt(m_value);
    return true;
}
bool CAXRequestGetCustomFieldDefinitionEditObjList::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_kind);
    buffer.ReadInt(m_value);
    return true;
}

// Passes the number of the request, 99, to the base: a response has no type number of its own, and
// the factory tells the two apart by the slot they were registered in.
CAXRequestGetCustomFieldDefinitionEditObjListResp::CAXRequestGetCustomFieldDefinitionEditObjListResp()
    : CAXRequestResponse(kAXTypeGetCustomFieldDefinitionEditObjList) {}
// Defaulted here and not in the header, because the header only forward-declares the list and lock
// classes that the members own. Their full definitions are included above, and deleting them needs
// the complete types.
CAXRequestGetCustomFieldDefinitionEditObjListResp::~CAXRequestGetCustomFieldDefinitionEditObjListResp() =
    default;

// Both owned objects are optional and may be null: a response can carry the lock and no
// definitions, or the definitions and no lock. Null survives the trip and comes back as null.
bool CAXRequestGetCustomFieldDefinitionEditObjListResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    buffer.WriteByte(m_onlySession);
    WriteOptional(buffer, m_definitions);
    buffer.WriteShort(m_option);
    WriteOptional(buffer, m_lock);
    // The stamp stays behind all other fields, since a peer that does not know it stops reading
    // before it. Placing it earlier would shift every field after it for such a peer.
    buffer.WriteInt(m_stamp);
    return true;
}
// Stops at the first part that cannot be read, because the position of everything behind it is
// then unknown. Fields read up to that point keep their new values, so after false the object is
// partly filled and its contents should not be used.
bool CAXRequestGetCustomFieldDefinitionEditObjListResp::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    buffer.ReadByte(m_onlySession);
    if (!ReadOptional(buffer, m_definitions)) return false;
    buffer.ReadShort(m_option);
    if (!ReadOptional(buffer, m_lock)) return false;
    // Cleared before the read so that a message from an older server, which ends before the stamp,
    // gives 0 and not a value left from an earlier use of this object.
    m_stamp = 0;
    buffer.ReadInt(m_stamp);
    return true;
}

CAXRequestSaveCustomFieldDefinitionEditObjList::CAXRequestSaveCustomFieldDefinitionEditObjList()
    : CAXRequestWithFields(kAXTypeSaveCustomFieldDefinitionEditObjList) {}
CAXRequestSaveCustomFieldDefinitionEditObjList::~CAXRequestSaveCustomFieldDefinitionEditObjList() = default;
// The message owns the definition list, so Reset has to let go of it through Drop and not just
// clear a number. Code that still holds the pointer must not use it afterwards.
bool CAXRequestSaveCustomFieldDefinitionEditObjList::Reset() {
    m_definitions.Drop();
    m_option = 0;
    m_stamp = 0;
    return true;
}
bool CAXRequestSaveCustomFieldDefinitionEditObjList::Write(CAXReqBuffer& buffer) {
    WriteOptional(buffer, m_definitions);
    buffer.WriteShort(m_option);
    buffer.WriteInt(m_stamp);
    return true;
}
bool CAXRequestSaveCustomFieldDefinitionEditObjList::Read(CAXReqBuffer& buffer) {
    if (!ReadOptional(buffer, m_definitions)) return false;
    buffer.ReadShort(m_option);
    // An older client sends no stamp, and the 0 set here then stands for "do not compare". A
    // leftover value would look like a stamp the editor had really read.
    m_stamp = 0;
    buffer.ReadInt(m_stamp);
    return true;
}

// ------------------------------------------------------------------ 215, 216

CAXRequestGetFieldDefListForReqFldsDefValsEdit::CAXRequestGetFieldDefListForReqFldsDefValsEdit()
    : CAXRequestWithFields(kAXTypeGetFieldDefListForReqFldsDefValsEdit) {}
bool CAXRequestGetFieldDefListForReqFldsDefValsEdit::Reset() {
    m_kind = 0;
    return true;
}
bool CAXRequestGetFieldDefListForReqFldsDefValsEdit::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_kind);
    return true;
}
bool CAXRequestGetFieldDefListForReqFldsDefValsEdit::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_kind);
    return true;
}

CAXRequestGetFieldDefListForReqFldsDefValsEditResp::CAXRequestGetFieldDefListForReqFldsDefValsEditResp()
    : CAXRequestResponse(kAXTypeGetFieldDefListForReqFldsDefValsEdit) {}
CAXRequestGetFieldDefListForReqFldsDefValsEditResp::~CAXRequestGetFieldDefListForReqFldsDefValsEditResp() =
    default;
// Close to the type 99 response but without the session byte and the option, so the two layouts
// cannot be read by each other's Read.
bool CAXRequestGetFieldDefListForReqFldsDefValsEditResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    WriteOptional(buffer, m_definitions);
    WriteOptional(buffer, m_lock);
    buffer.WriteInt(m_stamp);
    return true;
}
bool CAXRequestGetFieldDefListForReqFldsDefValsEditResp::Read(CAXReqBuffer& buffer) {
    // The order of the conditions is the wire order: || evaluates from left to right and stops at
    // the first failure, so the lock is tried only once the base part and the definitions have
    // been taken from the buffer.
    if (!CAXRequestResponse::Read(buffer) || !ReadOptional(buffer, m_definitions) ||
        !ReadOptional(buffer, m_lock))
        return false;
    m_stamp = 0;
    buffer.ReadInt(m_stamp);
    return true;
}

CAXRequestSaveReqFldsDefValsEdit::CAXRequestSaveReqFldsDefValsEdit()
    : CAXRequestWithFields(kAXTypeSaveReqFldsDefValsEdit) {}
CAXRequestSaveReqFldsDefValsEdit::~CAXRequestSaveReqFldsDefValsEdit() = default;
bool CAXRequestSaveReqFldsDefValsEdit::Reset() {
    m_definitions.Drop();
    m_value = 0;
    m_stamp = 0;
    return true;
}
// Same shape as type 100, except that the value between the definitions and the stamp is an i32
// here and an i16 there. Copying the read call from one to the other would misplace the stamp.
bool CAXRequestSaveReqFldsDefValsEdit::Write(CAXReqBuffer& buffer) {
    WriteOptional(buffer, m_definitions);
    buffer.WriteInt(m_value);
    buffer.WriteInt(m_stamp);
    return true;
}
bool CAXRequestSaveReqFldsDefValsEdit::Read(CAXReqBuffer& buffer) {
    if (!ReadOptional(buffer, m_definitions)) return false;
    buffer.ReadInt(m_value);
    // Same rule as for type 100: a missing stamp must end up as 0.
    m_stamp = 0;
    buffer.ReadInt(m_stamp);
    return true;
}

// ------------------------------------------------------------------ 163, 164, 165, 166

CAXRequestLoadEditCustomFields::CAXRequestLoadEditCustomFields()
    : CAXRequestWithFields(kAXTypeLoadEditCustomFields) {}
bool CAXRequestLoadEditCustomFields::Reset() {
    m_value1 = m_value2 = m_kind = 0;
    return true;
}
// Three i32 in a row, with the record kind last. Nothing on the wire would reveal a changed order,
// so Write and Read have to be edited together.
bool CAXRequestLoadEditCustomFields::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_value1).WriteInt(m_value2).WriteInt(m_kind);
    return true;
}
bool CAXRequestLoadEditCustomFields::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_value1);
    buffer.ReadInt(m_value2);
    buffer.ReadInt(m_kind);
    return true;
}

CAXResponseLoadEditCustomFields::CAXResponseLoadEditCustomFields()
    : CAXRequestResponse(kAXTypeLoadEditCustomFields) {
    // The dropdown exists from the start, so code that fills the response can insert entries at
    // once without creating it. Reset keeps this up.
    m_customFields.object = new CAXDropdownData();
}
CAXResponseLoadEditCustomFields::~CAXResponseLoadEditCustomFields() = default;

bool CAXResponseLoadEditCustomFields::Reset() {
    m_value1 = m_value2 = m_value3 = 0;
    // The one number here whose default is 1 and not 0, as in its member initialiser.
    m_value4 = 1;
    m_text.Empty();
    // 0 is neither of the two codes, 89 and 78, that these bytes use. Code that fills the response
    // has to set both, also when nothing is locked.
    m_locked = m_ownLock = 0;
    m_lockHolder.Empty();
    m_option = 0;
    // Drop comes before the new object is assigned, since the assignment replaces the pointer to
    // the old dropdown. Stopping after Drop would leave none for code that inserts entries right
    // after a Reset.
    m_customFields.Drop();
    m_customFields.object = new CAXDropdownData();
    // The base part is cleared as well, and its result is the result of the whole Reset.
    return CAXRequestResponse::Reset();
}
bool CAXResponseLoadEditCustomFields::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    buffer.WriteInt(m_value1).WriteInt(m_value2).WriteString(m_text);
    buffer.WriteByte(m_locked).WriteByte(m_ownLock).WriteString(m_lockHolder);
    buffer.WriteShort(m_option).WriteInt(m_value3);
    // The custom fields go through WriteDropdown, not WriteOptional as the choices of the type 133
    // response do. Read has to use the matching ReadDropdown.
    WriteDropdown(buffer, m_customFields);
    buffer.WriteInt(m_value4);
    return true;
}
bool CAXResponseLoadEditCustomFields::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    buffer.ReadInt(m_value1);
    buffer.ReadInt(m_value2);
    buffer.ReadString(m_text);
    buffer.ReadByte(m_locked);
    buffer.ReadByte(m_ownLock);
    buffer.ReadString(m_lockHolder);
    buffer.ReadShort(m_option);
    buffer.ReadInt(m_value3);
    if (!ReadDropdown(buffer, m_customFields)) return false;
    // Lies behind the dropdown, so it can be found only after the whole dropdown has been read;
    // hence the early return above.
    buffer.ReadInt(m_value4);
    return true;
}

CAXRequestCancelEditCustomFields::CAXRequestCancelEditCustomFields()
    : CAXRequestWithFields(kAXTypeCancelEditCustomFields) {}
bool CAXRequestCancelEditCustomFields::Reset() {
    m_value = 0;
    return true;
}
bool CAXRequestCancelEditCustomFields::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_value);
    return true;
}
bool CAXRequestCancelEditCustomFields::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_value);
    return true;
}

CAXRequestSaveEditCustomFields::CAXRequestSaveEditCustomFields()
    : CAXRequestWithFields(kAXTypeSaveEditCustomFields) {}
bool CAXRequestSaveEditCustomFields::Reset() {
    m_option = 0;
    m_flag = 0;
    m_kind = 0;
    return true;
}
// The widths differ, i16, u8, i32, so a changed order would not just swap values but split them at
// the wrong bytes.
bool CAXRequestSaveEditCustomFields::Write(CAXReqBuffer& buffer) {
    buffer.WriteShort(m_option).WriteByte(m_flag).WriteInt(m_kind);
    return true;
}
bool CAXRequestSaveEditCustomFields::Read(CAXReqBuffer& buffer) {
    buffer.ReadShort(m_option);
    buffer.ReadByte(m_flag);
    buffer.ReadInt(m_kind);
    return true;
}

CAXRequestMoveEditCustomFields::CAXRequestMoveEditCustomFields()
    : CAXRequestWithFields(kAXTypeMoveEditCustomFields) {}
bool CAXRequestMoveEditCustomFields::Reset() {
    m_kind = m_fieldId = 0;
    m_direction = 0;
    m_option = 0;
    return true;
}
// The direction byte is passed on as it is, with no check of its range here or in Read; the code
// that handles the message has to deal with unexpected values.
bool CAXRequestMoveEditCustomFields::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_kind).WriteInt(m_fieldId).WriteByte(m_direction).WriteShort(m_option);
    return true;
}
bool CAXRequestMoveEditCustomFields::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_kind);
    buffer.ReadInt(m_fieldId);
    buffer.ReadByte(m_direction);
    buffer.ReadShort(m_option);
    return true;
}

// ------------------------------------------------------------------ 167, 168, 239

CAXRequestAddCustomField::CAXRequestAddCustomField() : CAXRequestWithFields(kAXTypeAddCustomField) {}
bool CAXRequestAddCustomField::Reset() {
    m_position = m_fieldType = m_fieldOptions = m_maxSize = m_kind = 0;
    m_shortName.Empty();
    m_longName.Empty();
    m_fieldCode.Empty();
    return true;
}
// The long name and field code do not follow the short name but come after the maximum size. For
// example, position 3, "Build", type 2, options 0, size -1, "Build number", "build" and the kind
// 'wflw' go out in just that order.
bool CAXRequestAddCustomField::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_position).WriteString(m_shortName).WriteInt(m_fieldType).WriteInt(m_fieldOptions);
    buffer.WriteInt(m_maxSize).WriteString(m_longName).WriteString(m_fieldCode).WriteInt(m_kind);
    return true;
}
bool CAXRequestAddCustomField::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_position);
    buffer.ReadString(m_shortName);
    buffer.ReadInt(m_fieldType);
    buffer.ReadInt(m_fieldOptions);
    buffer.ReadInt(m_maxSize);
    buffer.ReadString(m_longName);
    buffer.ReadString(m_fieldCode);
    buffer.ReadInt(m_kind);
    return true;
}

CAXResponseAddCustomField::CAXResponseAddCustomField() : CAXRequestResponse(kAXTypeAddCustomField) {}
// Clears its own value first and then the shared response part, which the base class looks after.
bool CAXResponseAddCustomField::Reset() {
    m_value = 0;
    return CAXRequestResponse::Reset();
}
bool CAXResponseAddCustomField::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    buffer.WriteInt(m_value);
    return true;
}
// The value follows the base part, so it is not touched when that part fails to read.
bool CAXResponseAddCustomField::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    buffer.ReadInt(m_value);
    return true;
}

CAXRequestDeleteEditCustomFields::CAXRequestDeleteEditCustomFields()
    : CAXRequestWithFields(kAXTypeDeleteEditCustomFields) {}
bool CAXRequestDeleteEditCustomFields::Reset() {
    m_fieldId = m_kind = 0;
    m_option = 0;
    m_switch = 0;
    return true;
}
// The switch byte sits between the option and the kind. With field id 302 and switch 1 the message
// is 302, 0, 1, kind, and asks for a toggle of Active, not a deletion.
bool CAXRequestDeleteEditCustomFields::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_fieldId).WriteShort(m_option).WriteByte(m_switch).WriteInt(m_kind);
    return true;
}
bool CAXRequestDeleteEditCustomFields::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_fieldId);
    buffer.ReadShort(m_option);
    buffer.ReadByte(m_switch);
    buffer.ReadInt(m_kind);
    return true;
}

CAXRequestUpdateCustomFieldsOptions::CAXRequestUpdateCustomFieldsOptions()
    : CAXRequestWithFields(kAXTypeUpdateCustomFieldsOptions) {}
bool CAXRequestUpdateCustomFieldsOptions::Reset() {
    m_option = 0;
    return true;
}
bool CAXRequestUpdateCustomFieldsOptions::Write(CAXReqBuffer& buffer) {
    buffer.WriteShort(m_option);
    return true;
}
bool CAXRequestUpdateCustomFieldsOptions::Read(CAXReqBuffer& buffer) {
    buffer.ReadShort(m_option);
    return true;
}

// ------------------------------------------------------------------ 240, 241

CAXReqEditCustomField::CAXReqEditCustomField() : CAXRequestWithFields(kAXTypeEditCustomField) {}
bool CAXReqEditCustomField::Reset() {
    m_fieldId = m_kind = 0;
    return true;
}
bool CAXReqEditCustomField::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_fieldId).WriteInt(m_kind);
    return true;
}
bool CAXReqEditCustomField::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_fieldId);
    buffer.ReadInt(m_kind);
    return true;
}

CAXReqEditCustomFieldResp::CAXReqEditCustomFieldResp() : CAXRequestResponse(kAXTypeEditCustomField) {}
CAXReqEditCustomFieldResp::~CAXReqEditCustomFieldResp() = default;
// The definition may be absent, but the display names are a plain member and are always written,
// by their own WriteToBuffer.
bool CAXReqEditCustomFieldResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    WriteOptional(buffer, m_definition);
    buffer.WriteShort(m_value);
    m_displayNames.WriteToBuffer(buffer);
    buffer.WriteByte(m_ownLock).WriteInt(m_value2);
    return true;
}
bool CAXReqEditCustomFieldResp::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer) || !ReadOptional(buffer, m_definition)) return false;
    buffer.ReadShort(m_value);
    // The list reads itself and can fail, and then the own lock byte and the last value stay
    // unread.
    if (!m_displayNames.ReadFromBuffer(buffer)) return false;
    buffer.ReadByte(m_ownLock);
    buffer.ReadInt(m_value2);
    return true;
}

CAXReqEndCustomFieldEdit::CAXReqEndCustomFieldEdit() : CAXRequestWithFields(kAXTypeEndCustomFieldEdit) {}
// The position has two members, and both must be cleared: a leftover old position would go out
// with the next edit.
bool CAXReqEndCustomFieldEdit::Reset() {
    m_shortName.Empty();
    m_longName.Empty();
    m_fieldCode.Empty();
    m_newPosition = m_value = m_fieldOptions = m_maxSize = m_kind = m_oldPosition = 0;
    return true;
}
// Unlike type 167, all three strings come first here. The new position follows them directly,
// while the old one ends the message. No field id is sent.
bool CAXReqEndCustomFieldEdit::Write(CAXReqBuffer& buffer) {
    buffer.WriteString(m_shortName).WriteString(m_longName).WriteString(m_fieldCode);
    buffer.WriteInt(m_newPosition).WriteInt(m_value).WriteInt(m_fieldOptions).WriteInt(m_maxSize);
    buffer.WriteInt(m_kind).WriteInt(m_oldPosition);
    return true;
}
bool CAXReqEndCustomFieldEdit::Read(CAXReqBuffer& buffer) {
    buffer.ReadString(m_shortName);
    buffer.ReadString(m_longName);
    buffer.ReadString(m_fieldCode);
    buffer.ReadInt(m_newPosition);
    buffer.ReadInt(m_value);
    buffer.ReadInt(m_fieldOptions);
    buffer.ReadInt(m_maxSize);
    buffer.ReadInt(m_kind);
    buffer.ReadInt(m_oldPosition);
    return true;
}

// ------------------------------------------------------------------ 133, 134

CAXRequestLoadEditFieldDefaultList::CAXRequestLoadEditFieldDefaultList()
    : CAXRequestWithFields(kAXTypeLoadEditFieldDefaultList) {
    // Needed because the member initialiser sets the kind to 0, while the default for this request
    // is the defect kind set in Reset. The virtual call is fine here: inside the constructor it
    // reaches this class's own Reset.
    Reset();
}
bool CAXRequestLoadEditFieldDefaultList::Reset() {
    m_value = 0;
    m_kind = kRecordKindDefect;
    return true;
}
bool CAXRequestLoadEditFieldDefaultList::Write(CAXReqBuffer& buffer) {
    buffer.WriteShort(m_value).WriteInt(m_kind);
    return true;
}
bool CAXRequestLoadEditFieldDefaultList::Read(CAXReqBuffer& buffer) {
    buffer.ReadShort(m_value);
    buffer.ReadInt(m_kind);
    return true;
}

CAXResponseLoadEditFieldDefaultList::CAXResponseLoadEditFieldDefaultList()
    : CAXRequestResponse(kAXTypeLoadEditFieldDefaultList) {}
CAXResponseLoadEditFieldDefaultList::~CAXResponseLoadEditFieldDefaultList() = default;
// The lock byte and holder go before the two optional objects, so the lock state can be sent with
// both objects null.
bool CAXResponseLoadEditFieldDefaultList::Write(CAXReqBuffer& buffer) {
    buffer.EnsureSize(kDefaultsReserve);
    CAXRequestResponse::Write(buffer);
    buffer.WriteShort(m_listFlags).WriteByte(m_locked).WriteString(m_lockHolder).WriteShort(m_value);
    WriteOptional(buffer, m_choices);
    WriteOptional(buffer, m_definitions);
    return true;
}
bool CAXResponseLoadEditFieldDefaultList::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    buffer.ReadShort(m_listFlags);
    buffer.ReadByte(m_locked);
    buffer.ReadString(m_lockHolder);
    buffer.ReadShort(m_value);
    // && keeps the wire order and skips the definitions when the choices fail. The flags, lock
    // fields and value already read are kept even if the result is false.
    return ReadOptional(buffer, m_choices) && ReadOptional(buffer, m_definitions);
}

CAXRequestUpdateFieldDefaultList::CAXRequestUpdateFieldDefaultList()
    : CAXRequestWithFields(kAXTypeUpdateFieldDefaultList) {}
CAXRequestUpdateFieldDefaultList::~CAXRequestUpdateFieldDefaultList() = default;
bool CAXRequestUpdateFieldDefaultList::Reset() {
    m_page = 0;
    m_definitions.Drop();
    return true;
}
bool CAXRequestUpdateFieldDefaultList::Write(CAXReqBuffer& buffer) {
    buffer.EnsureSize(kDefaultsReserve);
    buffer.WriteShort(m_page);
    WriteOptional(buffer, m_definitions);
    return true;
}
// The page is stored before the list is read, so a false result leaves the new page number beside
// a list that could not be read.
bool CAXRequestUpdateFieldDefaultList::Read(CAXReqBuffer& buffer) {
    buffer.ReadShort(m_page);
    return ReadOptional(buffer, m_definitions);
}
