/*
 * Writes and reads the messages that fetch, edit and store value lists, and registers their
 * classes by type number. Write puts the fields on the wire in a fixed order without names or
 * tags, and the matching Read takes them in that same order, so the two must change together.
 * Responses let the base class handle its part first. The list itself goes through
 * AXEditableValueList, which three messages share. Read can return false where a list or a
 * response base is involved, and the message is then only partly filled.
 */
#include "messages/ax_value_list_messages.h"

#include "foundation/protocol/ax_message_factory.h"
#include "model/field_item_name.h"
#include "model/record_lock.h"

using namespace axmsg;

namespace {
// The context value of value lists made by a reader.
constexpr int32_t kValueListContext = 99;
}  // namespace

// A null third argument means that no response class is registered for the type. Three of the ten
// types, 65, 151 and 158, have one, and those answers carry data beyond the common response.
bool RegisterValueListMessages() {
    RegisterMessageClasses(kAXTypeGetFieldItemNameEditObjList,
                           AXCreateRequest<CAXRequestGetFieldItemNameEditObjList>,
                           AXCreateResponse<CAXRequestGetFieldItemNameEditObjListResp>);
    RegisterMessageClasses(kAXTypeSaveFieldItemNameEditObjList,
                           AXCreateRequest<CAXRequestSaveFieldItemNameEditObjList>, nullptr);
    RegisterMessageClasses(kAXTypeLoadEditPopupList, AXCreateRequest<CAXRequestLoadEditPopupList>,
                           AXCreateResponse<CAXResponseLoadEditPopupList>);
    RegisterMessageClasses(kAXTypeCancelEditPopupList, AXCreateRequest<CAXRequestCancelEditPopupList>,
                           nullptr);
    RegisterMessageClasses(kAXTypeSaveEditPopupList, AXCreateRequest<CAXRequestSaveEditPopupList>, nullptr);
    RegisterMessageClasses(kAXTypeMoveEditPopupList, AXCreateRequest<CAXRequestMoveEditPopupList>, nullptr);
    RegisterMessageClasses(kAXTypeSortEditPopupList, AXCreateRequest<CAXRequestSortEditPopupList>, nullptr);
    RegisterMessageClasses(kAXTypeAddEditPopupList, AXCreateRequest<CAXRequestAddEditPopupList>, nullptr);
    RegisterMessageClasses(kAXTypeDeleteEditPopupList, AXCreateRequest<CAXRequestDeleteEditPopupList>,
                           nullptr);
    RegisterMessageClasses(kAXTypeDeleteCheckPopupList, AXCreateRequest<CAXRequestDeleteCheckPopupList>,
                           AXCreateResponse<CAXResponseDeleteCheckPopupList>);
    return true;
}

// A null list and a list of kind 0 both become the single code 0. The contents of a list of kind 0
// must not follow its code, because Read stops at 0 and would take the list's bytes for the next
// field of the message.
void AXEditableValueList::Write(CAXReqBuffer& buffer) const {
    if (list.object == nullptr || list.object->m_recordKind == 0) {
        buffer.WriteInt(0);
        return;
    }
    // The code goes out ahead of the list so that the reader can construct the list before the
    // list reads itself.
    buffer.WriteInt(list.object->m_recordKind);
    list.object->WriteToBuffer(buffer);
}

// Replaces whatever list was held; code 0 is a valid answer and leaves none. After a refusal the
// half-read list stays in place, so callers must go by the return value and not by the pointer.
bool AXEditableValueList::Read(CAXReqBuffer& buffer) {
    list.Drop();
    const int32_t code = buffer.ReadInt();
    if (code == 0) return true;
    list.object = new CFieldItemNameEditObjList(code, kValueListContext);
    // The list's own read replaces its code with the one it carries; a list
    // that says 0 could not be written back as a list.
    return list.object->ReadFromBuffer(buffer) && list.object->m_recordKind != 0;
}

// ------------------------------------------------------------------ 65, 66

CAXRequestGetFieldItemNameEditObjList::CAXRequestGetFieldItemNameEditObjList()
    : CAXRequestWithFields(kAXTypeGetFieldItemNameEditObjList) {}
bool CAXRequestGetFieldItemNameEditObjList::Reset() {
    m_listCode = 0;
    return true;
}
bool CAXRequestGetFieldItemNameEditObjList::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_listCode);
    return true;
}
bool CAXRequestGetFieldItemNameEditObjList::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_listCode);
    return true;
}

CAXRequestGetFieldItemNameEditObjListResp::CAXRequestGetFieldItemNameEditObjListResp()
    : CAXRequestResponse(kAXTypeGetFieldItemNameEditObjList) {}
// Defined here because the header merely forward-declares the list and lock classes; destroying
// the owned objects needs the full types included above.
CAXRequestGetFieldItemNameEditObjListResp::~CAXRequestGetFieldItemNameEditObjListResp() = default;

bool CAXRequestGetFieldItemNameEditObjListResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    buffer.WriteByte(m_onlySession);
    m_valueList.Write(buffer);
    WriteOptional(buffer, m_lock);
    buffer.WriteInt(m_stamp);
    return true;
}
bool CAXRequestGetFieldItemNameEditObjListResp::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    buffer.ReadByte(m_onlySession);
    // The lock starts where the list ended, so a refused list ends the read before the lock is
    // tried.
    if (!m_valueList.Read(buffer) || !ReadOptional(buffer, m_lock)) return false;
    // Cleared first so that a body ending before the stamp, as an older server sends it, cannot
    // leave the stamp of an earlier read.
    m_stamp = 0;
    buffer.ReadInt(m_stamp);
    return true;
}

CAXRequestSaveFieldItemNameEditObjList::CAXRequestSaveFieldItemNameEditObjList()
    : CAXRequestWithFields(kAXTypeSaveFieldItemNameEditObjList) {}
CAXRequestSaveFieldItemNameEditObjList::~CAXRequestSaveFieldItemNameEditObjList() = default;
bool CAXRequestSaveFieldItemNameEditObjList::Reset() {
    // A reset request writes code 0 and stamp 0, the same bytes as a new one.
    m_valueList.list.Drop();
    m_stamp = 0;
    return true;
}
bool CAXRequestSaveFieldItemNameEditObjList::Write(CAXReqBuffer& buffer) {
    m_valueList.Write(buffer);
    buffer.WriteInt(m_stamp);
    return true;
}
bool CAXRequestSaveFieldItemNameEditObjList::Read(CAXReqBuffer& buffer) {
    if (!m_valueList.Read(buffer)) return false;
    m_stamp = 0;
    buffer.ReadInt(m_stamp);
    return true;
}

// ------------------------------------------------------------------ 151

CAXRequestLoadEditPopupList::CAXRequestLoadEditPopupList() : CAXRequestWithFields(kAXTypeLoadEditPopupList) {}
bool CAXRequestLoadEditPopupList::Reset() {
    m_listCode = 0;
    m_fieldId = 0;
    return true;
}
bool CAXRequestLoadEditPopupList::Write(CAXReqBuffer& buffer) {
    // Both values are 32-bit integers, so exchanging them in Write or Read alone would still
    // compile and read without an error, with the code and the field id swapped.
    buffer.WriteInt(m_listCode).WriteInt(m_fieldId);
    return true;
}
bool CAXRequestLoadEditPopupList::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_listCode);
    buffer.ReadInt(m_fieldId);
    return true;
}

CAXResponseLoadEditPopupList::CAXResponseLoadEditPopupList() : CAXRequestResponse(kAXTypeLoadEditPopupList) {}
CAXResponseLoadEditPopupList::~CAXResponseLoadEditPopupList() = default;

// Returns to the values of a new message, which are not all zero: m_value2 starts at 1.
bool CAXResponseLoadEditPopupList::Reset() {
    m_value0 = 0;
    m_listCode = 0;
    m_fieldId = 0;
    m_fieldName.Empty();
    m_locked = 0;
    m_ownLock = 0;
    m_lockHolder.Empty();
    m_value1 = 0;
    m_value2 = 1;
    m_longName.Empty();
    m_fieldCode.Empty();
    m_position = 0;
    // The list may be the session's and merely pointed at, so it is let go through Drop() and not
    // deleted directly.
    m_valueList.list.Drop();
    return CAXRequestResponse::Reset();
}

// Without a list the body ends in the byte 0. With a list it ends in the byte 1, then the list
// code, then the list's own bytes.
bool CAXResponseLoadEditPopupList::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    buffer.WriteInt(m_value0).WriteInt(m_listCode).WriteInt(m_fieldId).WriteString(m_fieldName);
    buffer.WriteByte(m_locked).WriteByte(m_ownLock).WriteString(m_lockHolder);
    buffer.WriteInt(m_value1).WriteInt(m_value2).WriteString(m_longName).WriteString(m_fieldCode);
    buffer.WriteInt(m_position);
    // A list of kind 0 would give the byte 1 followed by code 0, which Read refuses, so a list
    // attached here needs a nonzero kind.
    buffer.WriteByte(m_valueList.list.object != nullptr ? 1 : 0);
    if (m_valueList.list.object != nullptr) m_valueList.Write(buffer);
    return true;
}

bool CAXResponseLoadEditPopupList::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    buffer.ReadInt(m_value0);
    buffer.ReadInt(m_listCode);
    buffer.ReadInt(m_fieldId);
    buffer.ReadString(m_fieldName);
    buffer.ReadByte(m_locked);
    buffer.ReadByte(m_ownLock);
    buffer.ReadString(m_lockHolder);
    buffer.ReadInt(m_value1);
    buffer.ReadInt(m_value2);
    buffer.ReadString(m_longName);
    buffer.ReadString(m_fieldCode);
    buffer.ReadInt(m_position);
    // Must come before the presence byte is checked: the early return for 0 would otherwise leave
    // the list of an earlier read attached.
    m_valueList.list.Drop();
    if (buffer.ReadByte() == 0) return true;
    // A present list must be a list: a code of 0 behind the presence byte
    // could not be written back the same way.
    return m_valueList.Read(buffer) && m_valueList.list.object != nullptr;
}

// ------------------------------------------------------------------ 152 to 158

CAXRequestCancelEditPopupList::CAXRequestCancelEditPopupList()
    : CAXRequestWithFields(kAXTypeCancelEditPopupList) {}
bool CAXRequestCancelEditPopupList::Reset() {
    m_listCode = 0;
    return true;
}
bool CAXRequestCancelEditPopupList::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_listCode);
    return true;
}
bool CAXRequestCancelEditPopupList::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_listCode);
    return true;
}

CAXRequestSaveEditPopupList::CAXRequestSaveEditPopupList() : CAXRequestWithFields(kAXTypeSaveEditPopupList) {}
bool CAXRequestSaveEditPopupList::Reset() {
    m_listCode = m_value = m_fieldId = m_tempIdCounter = m_position = 0;
    m_shortName.Empty();
    m_longName.Empty();
    m_fieldCode.Empty();
    return true;
}
// Four integers, three strings, then the position: the last integer stands behind the strings and
// not with the others, and Read has to follow the same split.
bool CAXRequestSaveEditPopupList::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_listCode).WriteInt(m_value).WriteInt(m_fieldId).WriteInt(m_tempIdCounter);
    buffer.WriteString(m_shortName).WriteString(m_longName).WriteString(m_fieldCode).WriteInt(m_position);
    return true;
}
bool CAXRequestSaveEditPopupList::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_listCode);
    buffer.ReadInt(m_value);
    buffer.ReadInt(m_fieldId);
    buffer.ReadInt(m_tempIdCounter);
    buffer.ReadString(m_shortName);
    buffer.ReadString(m_longName);
    buffer.ReadString(m_fieldCode);
    buffer.ReadInt(m_position);
    return true;
}

CAXRequestMoveEditPopupList::CAXRequestMoveEditPopupList() : CAXRequestWithFields(kAXTypeMoveEditPopupList) {}
bool CAXRequestMoveEditPopupList::Reset() {
    m_listCode = m_from = m_to = 0;
    m_text.Empty();
    return true;
}
bool CAXRequestMoveEditPopupList::Write(CAXReqBuffer& buffer) {
    // Both positions go out as given; neither their range nor their order is checked at this
    // level.
    buffer.WriteInt(m_listCode).WriteInt(m_from).WriteInt(m_to).WriteString(m_text);
    return true;
}
bool CAXRequestMoveEditPopupList::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_listCode);
    buffer.ReadInt(m_from);
    buffer.ReadInt(m_to);
    buffer.ReadString(m_text);
    return true;
}

CAXRequestSortEditPopupList::CAXRequestSortEditPopupList() : CAXRequestWithFields(kAXTypeSortEditPopupList) {}
bool CAXRequestSortEditPopupList::Reset() {
    m_listCode = m_order = 0;
    return true;
}
bool CAXRequestSortEditPopupList::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_listCode).WriteInt(m_order);
    return true;
}
bool CAXRequestSortEditPopupList::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_listCode);
    buffer.ReadInt(m_order);
    return true;
}

CAXRequestAddEditPopupList::CAXRequestAddEditPopupList() : CAXRequestWithFields(kAXTypeAddEditPopupList) {}
bool CAXRequestAddEditPopupList::Reset() {
    m_listCode = m_position = 0;
    m_text.Empty();
    return true;
}
bool CAXRequestAddEditPopupList::Write(CAXReqBuffer& buffer) {
    // The position is not limited to the list's length here, so a value beyond the end, which
    // means append, reaches the receiver unchanged.
    buffer.WriteInt(m_listCode).WriteInt(m_position).WriteString(m_text);
    return true;
}
bool CAXRequestAddEditPopupList::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_listCode);
    buffer.ReadInt(m_position);
    buffer.ReadString(m_text);
    return true;
}

CAXRequestDeleteEditPopupList::CAXRequestDeleteEditPopupList()
    : CAXRequestWithFields(kAXTypeDeleteEditPopupList) {}
bool CAXRequestDeleteEditPopupList::Reset() {
    // A replacement of 0 stands for none, so a reset request names no replacing item.
    m_listCode = m_position = m_replacement = 0;
    return true;
}
bool CAXRequestDeleteEditPopupList::Write(CAXReqBuffer& buffer) {
    // The replacement travels as a signed value: -4 has to arrive as -4 because it is a choice of
    // its own and not a position.
    buffer.WriteInt(m_listCode).WriteInt(m_position).WriteInt(m_replacement);
    return true;
}
bool CAXRequestDeleteEditPopupList::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_listCode);
    buffer.ReadInt(m_position);
    buffer.ReadInt(m_replacement);
    return true;
}

CAXRequestDeleteCheckPopupList::CAXRequestDeleteCheckPopupList()
    : CAXRequestWithFields(kAXTypeDeleteCheckPopupList) {}
bool CAXRequestDeleteCheckPopupList::Reset() {
    m_listCode = m_position = 0;
    return true;
}
bool CAXRequestDeleteCheckPopupList::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_listCode).WriteInt(m_position);
    return true;
}
bool CAXRequestDeleteCheckPopupList::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_listCode);
    buffer.ReadInt(m_position);
    return true;
}

CAXResponseDeleteCheckPopupList::CAXResponseDeleteCheckPopupList()
    : CAXRequestResponse(kAXTypeDeleteCheckPopupList) {}
bool CAXResponseDeleteCheckPopupList::Reset() {
    m_deleted = 0;
    return CAXRequestResponse::Reset();
}
bool CAXResponseDeleteCheckPopupList::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    buffer.WriteInt(m_deleted);
    return true;
}
bool CAXResponseDeleteCheckPopupList::Read(CAXReqBuffer& buffer) {
    // A refused base part ends the read before m_deleted, which then keeps its former value and
    // must not be used.
    if (!CAXRequestResponse::Read(buffer)) return false;
    buffer.ReadInt(m_deleted);
    return true;
}
