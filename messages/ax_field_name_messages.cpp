/*
 * Registers the messages that load, edit and save field display names and field relationships, and
 * turns them into bytes and back. Registration ties each numeric type to a function that creates
 * the request and, where there is an answer, to one that creates the response. After that each
 * class works alone: Write puts its members into the buffer in a fixed order and Read takes them
 * out in the same order, so the two must be changed together. Responses let CAXRequestResponse
 * handle its part first and then add their own members.
 */
#include "messages/ax_field_name_messages.h"

#include "foundation/protocol/ax_message_factory.h"
#include "model/field_display_name.h"
#include "model/record_lock.h"
#include "model/relational_field.h"

using namespace axmsg;

namespace {
// Passed to EnsureSize before the responses of 137, 138 and 161 are written. It is not part of the
// message itself.
constexpr uint32_t kFormReserve = 2048;
}

bool RegisterFieldNameMessages() {
    RegisterMessageClasses(kAXTypeGetFieldDisplayNameList, AXCreateRequest<CAXRequestGetFieldDisplayNameList>,
                           AXCreateResponse<CAXRequestGetFieldDisplayNameListResp>);
    // A null third argument means that the request has no response class of its own; both save
    // requests are registered this way.
    RegisterMessageClasses(kAXTypeSaveFieldDisplayNameList,
                           AXCreateRequest<CAXRequestSaveFieldDisplayNameList>, nullptr);
    RegisterMessageClasses(kAXTypeLoadEditFieldDisplayNameList,
                           AXCreateRequest<CAXRequestLoadEditFieldDisplayNameList>,
                           AXCreateResponse<CAXRequestLoadEditFieldDisplayNameListResp>);
    RegisterMessageClasses(kAXTypeGetFieldRelationships, AXCreateRequest<CAXRequestGetFieldRelationships>,
                           AXCreateResponse<CAXRequestGetFieldRelationshipsResp>);
    RegisterMessageClasses(kAXTypeSaveFieldRelationships, AXCreateRequest<CAXRequestSaveFieldRelationships>,
                           nullptr);
    RegisterMessageClasses(kAXTypeLoadFormFieldRelationships,
                           AXCreateRequest<CAXRequestLoadFormFieldRelationships>,
                           AXCreateResponse<CAXRequestLoadFormFieldRelationshipsResp>);
    RegisterMessageClasses(kAXTypeLoadEditFieldRelationships,
                           AXCreateRequest<CAXRequestLoadEditFieldRelationships>,
                           AXCreateResponse<CAXRequestLoadEditFieldRelationshipsResp>);
    // 140 is an older id of the same request; the object keeps the id it came with.
    RegisterMessageClasses(kAXTypeUpdateFieldValueRelationshipsOld,
                           AXCreateRequest<CAXRequestUpdateFieldValueRelationships>, nullptr);
    // One class serves both ids. Its constructor sets 141, so an object that is to carry 140 needs
    // SetType afterwards.
    RegisterMessageClasses(kAXTypeUpdateFieldValueRelationships,
                           AXCreateRequest<CAXRequestUpdateFieldValueRelationships>, nullptr);
    RegisterMessageClasses(kAXTypeSaveEditFieldRelationships,
                           AXCreateRequest<CAXRequestSaveEditFieldRelationships>, nullptr);
    RegisterMessageClasses(kAXTypeCancelEditFieldRelationships,
                           AXCreateRequest<CAXRequestCancelEditFieldRelationships>, nullptr);
    RegisterMessageClasses(kAXTypeCancelTempFieldRelationships,
                           AXCreateRequest<CAXRequestCancelTempFieldRelationships>, nullptr);
    RegisterMessageClasses(kAXTypeAddFieldRelationships, AXCreateRequest<CAXRequestAddFieldRelationships>,
                           AXCreateResponse<CAXRequestAddFieldRelationshipsResp>);
    return true;
}

// ------------------------------------------------------------------ relationship list

AXRelationshipList::AXRelationshipList() {
    // Starts with an empty list instead of a null pointer, so a new message can be filled or
    // counted at once. Code that installs another list has to drop this one first, because object
    // is a plain pointer and assignment alone would lose it.
    list.object = new CRelationalFieldRecordList();
}

// A null list and an empty list produce the same single 0 byte. With one relationship the byte is
// 1 and the list's own data follows.
void AXRelationshipList::Write(CAXReqBuffer& buffer) const {
    const bool present = list.object != nullptr && list.object->GetCount() > 0;
    buffer.WriteByte(present ? 1 : 0);
    if (present) list.object->WriteToBuffer(buffer);
}

// Replaces the list held so far, so relationships from an earlier read cannot mix with the new
// ones. The new list is in place before the presence byte is examined; that is why both the early
// return for 0 and a failing ReadFromBuffer leave a non-null object behind.
bool AXRelationshipList::Read(CAXReqBuffer& buffer) {
    list.Drop();
    list.object = new CRelationalFieldRecordList();
    if (buffer.ReadByte() == 0) return true;
    return list.object->ReadFromBuffer(buffer);
}

// ------------------------------------------------------------------ 176, 177, 178

CAXRequestGetFieldDisplayNameListResp::CAXRequestGetFieldDisplayNameListResp()
    : CAXRequestResponse(kAXTypeGetFieldDisplayNameList) {}
// Defined here because the header only forward-declares the owned types; the model headers
// included above make them complete where the members are destroyed.
CAXRequestGetFieldDisplayNameListResp::~CAXRequestGetFieldDisplayNameListResp() = default;
bool CAXRequestGetFieldDisplayNameListResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    WriteOptional(buffer, m_names);
    WriteOptional(buffer, m_lock);
    buffer.WriteInt(m_stamp);
    return true;
}
bool CAXRequestGetFieldDisplayNameListResp::Read(CAXReqBuffer& buffer) {
    // The operands run from left to right and stop at the first failure, so their order is the
    // wire order: base part, names, lock.
    if (!CAXRequestResponse::Read(buffer) || !ReadOptional(buffer, m_names) || !ReadOptional(buffer, m_lock))
        return false;
    // The stamp may be missing from the end of the body. It is set to 0 first and the result of
    // ReadInt is not part of the outcome, so a message without it is still accepted. This works
    // only while the stamp stays the last member written.
    m_stamp = 0;
    buffer.ReadInt(m_stamp);
    return true;
}

CAXRequestSaveFieldDisplayNameList::CAXRequestSaveFieldDisplayNameList()
    : CAXRequestWithFields(kAXTypeSaveFieldDisplayNameList) {}
CAXRequestSaveFieldDisplayNameList::~CAXRequestSaveFieldDisplayNameList() = default;
// Leaves m_names without an object, unlike the relationship save, whose Reset installs a new empty
// list.
bool CAXRequestSaveFieldDisplayNameList::Reset() {
    m_names.Drop();
    m_stamp = 0;
    return true;
}
bool CAXRequestSaveFieldDisplayNameList::Write(CAXReqBuffer& buffer) {
    WriteOptional(buffer, m_names);
    buffer.WriteInt(m_stamp);
    return true;
}
bool CAXRequestSaveFieldDisplayNameList::Read(CAXReqBuffer& buffer) {
    if (!ReadOptional(buffer, m_names)) return false;
    // The same optional tail as in the 176 response. Clearing it also keeps the stamp of a
    // previous message from surviving in a reused object.
    m_stamp = 0;
    buffer.ReadInt(m_stamp);
    return true;
}

CAXRequestLoadEditFieldDisplayNameListResp::CAXRequestLoadEditFieldDisplayNameListResp()
    : CAXRequestResponse(kAXTypeLoadEditFieldDisplayNameList) {}
CAXRequestLoadEditFieldDisplayNameListResp::~CAXRequestLoadEditFieldDisplayNameListResp() = default;
bool CAXRequestLoadEditFieldDisplayNameListResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    // The flags go ahead of the names. The lock travels as a byte and a holder text after them,
    // not as a CRecordLock object as in 176, and no stamp follows.
    buffer.WriteShort(m_listFlags);
    WriteOptional(buffer, m_names);
    buffer.WriteByte(m_locked).WriteString(m_lockHolder);
    return true;
}
bool CAXRequestLoadEditFieldDisplayNameListResp::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    buffer.ReadShort(m_listFlags);
    if (!ReadOptional(buffer, m_names)) return false;
    buffer.ReadByte(m_locked);
    buffer.ReadString(m_lockHolder);
    return true;
}

// ------------------------------------------------------------------ 127, 128

CAXRequestGetFieldRelationshipsResp::CAXRequestGetFieldRelationshipsResp()
    : CAXRequestResponse(kAXTypeGetFieldRelationships) {}
CAXRequestGetFieldRelationshipsResp::~CAXRequestGetFieldRelationshipsResp() = default;
bool CAXRequestGetFieldRelationshipsResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    // The list writes its own presence byte, so no relationships at all still take one byte before
    // the optional lock.
    m_relationships.Write(buffer);
    WriteOptional(buffer, m_lock);
    buffer.WriteInt(m_stamp);
    return true;
}
bool CAXRequestGetFieldRelationshipsResp::Read(CAXReqBuffer& buffer) {
    // When the lock cannot be read, m_relationships has already been replaced. After a false
    // result the message is partly filled and its contents should not be used.
    if (!CAXRequestResponse::Read(buffer) || !m_relationships.Read(buffer) || !ReadOptional(buffer, m_lock))
        return false;
    m_stamp = 0;
    buffer.ReadInt(m_stamp);
    return true;
}

CAXRequestSaveFieldRelationships::CAXRequestSaveFieldRelationships()
    : CAXRequestWithFields(kAXTypeSaveFieldRelationships) {}
CAXRequestSaveFieldRelationships::~CAXRequestSaveFieldRelationships() = default;
bool CAXRequestSaveFieldRelationships::Reset() {
    // A new empty list is installed after the drop to keep the rule set by the AXRelationshipList
    // constructor, so callers can go on using list.object after a Reset.
    m_relationships.list.Drop();
    m_relationships.list.object = new CRelationalFieldRecordList();
    m_stamp = 0;
    return true;
}
bool CAXRequestSaveFieldRelationships::Write(CAXReqBuffer& buffer) {
    m_relationships.Write(buffer);
    buffer.WriteInt(m_stamp);
    return true;
}
bool CAXRequestSaveFieldRelationships::Read(CAXReqBuffer& buffer) {
    if (!m_relationships.Read(buffer)) return false;
    m_stamp = 0;
    buffer.ReadInt(m_stamp);
    return true;
}

// ------------------------------------------------------------------ 137

CAXRequestLoadFormFieldRelationships::CAXRequestLoadFormFieldRelationships()
    : CAXRequestWithFields(kAXTypeLoadFormFieldRelationships) {}
bool CAXRequestLoadFormFieldRelationships::Reset() {
    m_value = 0;
    return true;
}
bool CAXRequestLoadFormFieldRelationships::Write(CAXReqBuffer& buffer) {
    buffer.WriteShort(m_value);
    return true;
}
bool CAXRequestLoadFormFieldRelationships::Read(CAXReqBuffer& buffer) {
    buffer.ReadShort(m_value);
    return true;
}

CAXRequestLoadFormFieldRelationshipsResp::CAXRequestLoadFormFieldRelationshipsResp()
    : CAXRequestResponse(kAXTypeLoadFormFieldRelationships) {}
bool CAXRequestLoadFormFieldRelationshipsResp::Reset() {
    // The members of this class are released first; the base class then resets its own part and
    // supplies the result.
    m_lockHolder.Empty();
    for (auto& choice : m_choices) choice.Drop();
    return CAXRequestResponse::Reset();
}
bool CAXRequestLoadFormFieldRelationshipsResp::Write(CAXReqBuffer& buffer) {
    // Comes before the base part is written, so the reserve covers the whole response and not just
    // the drop-downs.
    buffer.EnsureSize(kFormReserve);
    CAXRequestResponse::Write(buffer);
    buffer.WriteShort(m_value).WriteByte(m_locked).WriteString(m_lockHolder);
    // No count is written, so the array length of 3 is part of the format. Every slot goes through
    // WriteOptional, even an empty one: with only slots 0 and 2 filled, slot 1 is still recorded
    // as absent and the last drop-down returns to slot 2.
    for (const auto& choice : m_choices) WriteOptional(buffer, choice);
    return true;
}
bool CAXRequestLoadFormFieldRelationshipsResp::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    buffer.ReadShort(m_value);
    buffer.ReadByte(m_locked);
    buffer.ReadString(m_lockHolder);
    // Stops at the first drop-down that cannot be read; the slots before it have been read by
    // then.
    for (auto& choice : m_choices)
        if (!ReadOptional(buffer, choice)) return false;
    return true;
}

// ------------------------------------------------------------------ 138

CAXRequestLoadEditFieldRelationships::CAXRequestLoadEditFieldRelationships()
    : CAXRequestWithFields(kAXTypeLoadEditFieldRelationships) {}
bool CAXRequestLoadEditFieldRelationships::Reset() {
    m_withCurrent = 0;
    for (auto& text : m_texts) text.Empty();
    m_step = 0;
    m_text.Empty();
    return true;
}
bool CAXRequestLoadEditFieldRelationships::Write(CAXReqBuffer& buffer) {
    buffer.WriteByte(m_withCurrent);
    // The four texts go out in index order without a count, empty ones included. Changing the size
    // of m_texts would move m_step and m_text for the other side.
    for (const auto& text : m_texts) buffer.WriteString(text);
    buffer.WriteInt(m_step).WriteString(m_text);
    return true;
}
bool CAXRequestLoadEditFieldRelationships::Read(CAXReqBuffer& buffer) {
    buffer.ReadByte(m_withCurrent);
    for (auto& text : m_texts) buffer.ReadString(text);
    buffer.ReadInt(m_step);
    buffer.ReadString(m_text);
    return true;
}

CAXRequestLoadEditFieldRelationshipsResp::CAXRequestLoadEditFieldRelationshipsResp()
    : CAXRequestResponse(kAXTypeLoadEditFieldRelationships) {}
bool CAXRequestLoadEditFieldRelationshipsResp::Reset() {
    m_lockHolder.Empty();
    m_text1.Empty();
    m_text2.Empty();
    m_html.Empty();
    m_values.Drop();
    m_children.Drop();
    return CAXRequestResponse::Reset();
}
bool CAXRequestLoadEditFieldRelationshipsResp::Write(CAXReqBuffer& buffer) {
    buffer.EnsureSize(kFormReserve);
    CAXRequestResponse::Write(buffer);
    buffer.WriteShort(m_listFlags).WriteByte(m_locked).WriteString(m_lockHolder);
    buffer.WriteString(m_text1).WriteString(m_text2);
    // Both optional objects sit between the texts and the flag, so the reader has to get through
    // them, in this order, before it can find m_flag and m_html.
    WriteOptional(buffer, m_values);
    WriteOptional(buffer, m_children);
    buffer.WriteByte(m_flag).WriteString(m_html);
    return true;
}
bool CAXRequestLoadEditFieldRelationshipsResp::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    buffer.ReadShort(m_listFlags);
    buffer.ReadByte(m_locked);
    buffer.ReadString(m_lockHolder);
    buffer.ReadString(m_text1);
    buffer.ReadString(m_text2);
    // A failure returns before m_flag and m_html are read, so those two keep the values they had.
    if (!ReadOptional(buffer, m_values) || !ReadOptional(buffer, m_children)) return false;
    buffer.ReadByte(m_flag);
    buffer.ReadString(m_html);
    return true;
}

// ------------------------------------------------------------------ 140, 141

CAXRequestUpdateFieldValueRelationships::CAXRequestUpdateFieldValueRelationships()
    : CAXRequestWithFields(kAXTypeUpdateFieldValueRelationships) {}
bool CAXRequestUpdateFieldValueRelationships::Reset() {
    for (auto& text : m_texts) text.Empty();
    return true;
}
bool CAXRequestUpdateFieldValueRelationships::Write(CAXReqBuffer& buffer) {
    // A text's meaning depends on its index alone, so unset texts are written too. With "5", "2"
    // and "8,9" at indexes 0, 1 and 4, two empty strings in between keep "8,9" at index 4.
    for (const auto& text : m_texts) buffer.WriteString(text);
    return true;
}
bool CAXRequestUpdateFieldValueRelationships::Read(CAXReqBuffer& buffer) {
    for (auto& text : m_texts) buffer.ReadString(text);
    return true;
}

// ------------------------------------------------------------------ 161

CAXRequestAddFieldRelationships::CAXRequestAddFieldRelationships()
    : CAXRequestWithFields(kAXTypeAddFieldRelationships) {}
bool CAXRequestAddFieldRelationships::Reset() {
    m_parentField.Empty();
    m_childField.Empty();
    return true;
}
bool CAXRequestAddFieldRelationships::Write(CAXReqBuffer& buffer) {
    // Parent first, then child. Both are strings, so exchanging them on one side would still read
    // without an error but would reverse the relationship.
    buffer.WriteString(m_parentField).WriteString(m_childField);
    return true;
}
bool CAXRequestAddFieldRelationships::Read(CAXReqBuffer& buffer) {
    buffer.ReadString(m_parentField);
    buffer.ReadString(m_childField);
    return true;
}

CAXRequestAddFieldRelationshipsResp::CAXRequestAddFieldRelationshipsResp()
    : CAXRequestResponse(kAXTypeAddFieldRelationships) {}
bool CAXRequestAddFieldRelationshipsResp::Reset() {
    m_lockHolder.Empty();
    m_position = 0;
    return CAXRequestResponse::Reset();
}
bool CAXRequestAddFieldRelationshipsResp::Write(CAXReqBuffer& buffer) {
    buffer.EnsureSize(kFormReserve);
    CAXRequestResponse::Write(buffer);
    // The same flags, lock byte and holder order as at the start of the 138 response, with the
    // position added at the end.
    buffer.WriteShort(m_listFlags).WriteByte(m_locked).WriteString(m_lockHolder).WriteInt(m_position);
    return true;
}
bool CAXRequestAddFieldRelationshipsResp::Read(CAXReqBuffer& buffer) {
    // If the base part cannot be read, the members of this class are left untouched.
    if (!CAXRequestResponse::Read(buffer)) return false;
    buffer.ReadShort(m_listFlags);
    buffer.ReadByte(m_locked);
    buffer.ReadString(m_lockHolder);
    buffer.ReadInt(m_position);
    return true;
}
