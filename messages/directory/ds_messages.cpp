/*
 * Defines how the directory server messages, types 2048 to 2080, are laid out in a request buffer
 * and how an incoming buffer becomes a message object. Fields carry no names or tags, so each Read
 * has to take them in the order and width its Write used. Optional objects sit behind a presence
 * marker, and responses let CAXRequestResponse handle its part before their own fields.
 * CreateRequestObject is the way in for received data: it filters requests by type, then lets the
 * factory table pick the class.
 */
#include "messages/directory/ds_messages.h"

#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/values/ax_req_buffer.h"

namespace {

// u8 marker, then the object; a marker 0 leaves the field empty.
template <class T>
void WriteMarked(CAXReqBuffer& buffer, const CDSOwnedField<T>& field) {
    // Marker and object depend on the same test, so a reader never finds a 1 without an object
    // behind it.
    buffer.WriteByte(field.Get() != nullptr ? 1 : 0);
    if (field.Get() != nullptr) field.Get()->WriteToBuffer(buffer);
}

// Returns false only when the object itself cannot be read; a marker of 0 is a normal result. In
// both cases the field ends up empty.
template <class T>
bool ReadMarked(CAXReqBuffer& buffer, CDSOwnedField<T>& field) {
    // Clearing first keeps an object from an earlier read from surviving when the marker is 0 or
    // the new object fails.
    field.Reset();
    if (buffer.ReadByte() == 0) return true;
    auto object = std::make_unique<T>();
    if (!object->ReadFromBuffer(buffer)) return false;
    // Until this point the unique_ptr deletes a half-read object on the early return. After
    // release() the field is the only holder left.
    field.Set(object.release(), true);
    return true;
}

}  // namespace

// ---------------------------------------------------------------- 2048

CDSRequestAdminLogon::CDSRequestAdminLogon() {
    SetType(kDSAdminLogon);
}
bool CDSRequestAdminLogon::Reset() {
    m_loginName.Empty();
    m_password.Empty();
    return true;
}
bool CDSRequestAdminLogon::Write(CAXReqBuffer& buffer) {
    // Two strings, then one byte. Since both strings look alike on the wire, swapping them here
    // without swapping them in Read would go unnoticed until a logon fails.
    buffer.WriteString(m_loginName).WriteString(m_password).WriteByte(m_checkExpiry);
    return true;
}
bool CDSRequestAdminLogon::Read(CAXReqBuffer& buffer) {
    buffer.ReadString(m_loginName);
    buffer.ReadString(m_password);
    m_checkExpiry = buffer.ReadByte();
    return true;
}

// ---------------------------------------------------------------- 2050, 2079

CDSRequestServerLogon::CDSRequestServerLogon() {
    SetType(kDSServerLogon);
}
bool CDSRequestServerLogon::Reset() {
    m_commPassword.Empty();
    m_mark.Empty();
    return true;
}
bool CDSRequestServerLogon::Write(CAXReqBuffer& buffer) {
    buffer.WriteString(m_commPassword);
    // The mark is an optional tail with no marker of its own: an empty one adds no bytes at all.
    // It has to stay the last field, because the reader recognises it only by bytes being left
    // over.
    if (!m_mark.IsEmpty()) buffer.WriteString(m_mark);
    return true;
}
bool CDSRequestServerLogon::Read(CAXReqBuffer& buffer) {
    buffer.ReadString(m_commPassword);
    // Any bytes left after the password are taken as the mark. With none left, m_mark keeps what
    // the object already held.
    if (buffer.GetRemaining() > 0) buffer.ReadString(m_mark);
    return true;
}

// The type is a parameter because the same body, a general response plus a time stamp, serves more
// than one message.
CDSTimeStampResp::CDSTimeStampResp(uint16_t type) {
    SetType(type);
}
bool CDSTimeStampResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    // A 16-bit presence marker that this side sets to 1 in every case. CDSUserListTimeResp uses an
    // 8-bit marker for the same purpose, so the two layouts cannot share code.
    buffer.WriteShort(1);
    m_timeStamp.Write(buffer);
    return true;
}
bool CDSTimeStampResp::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    // A marker of 0 means no date follows, and m_timeStamp then stays as it was.
    if (buffer.ReadShort() != 0) buffer.ReadDateTime(m_timeStamp);
    return true;
}

bool CDSRequestServerLogonResp::Write(CAXReqBuffer& buffer) {
    CDSTimeStampResp::Write(buffer);
    // Same optional tail as in the request, placed after the time stamp. Without a mark the body
    // is byte for byte that of CDSTimeStampResp.
    if (!m_mark.IsEmpty()) buffer.WriteString(m_mark);
    return true;
}
bool CDSRequestServerLogonResp::Read(CAXReqBuffer& buffer) {
    if (!CDSTimeStampResp::Read(buffer)) return false;
    // The base has consumed everything up to the end of the time stamp, so whatever remains can
    // only be the mark.
    if (buffer.GetRemaining() > 0) buffer.ReadString(m_mark);
    return true;
}

// ---------------------------------------------------------------- 2052

CDSRequestSaveUser::CDSRequestSaveUser() {
    SetType(kDSSaveUser);
}
bool CDSRequestSaveUser::Reset() {
    m_user.Reset();
    m_newRecord = 0;
    return true;
}
bool CDSRequestSaveUser::Write(CAXReqBuffer& buffer) {
    // With no user set the whole body is two bytes: the marker 0 and then m_newRecord.
    WriteMarked(buffer, m_user);
    buffer.WriteByte(m_newRecord);
    return true;
}
bool CDSRequestSaveUser::Read(CAXReqBuffer& buffer) {
    // Stops at once, because after a failed object the buffer position is no longer known to be at
    // the m_newRecord byte.
    if (!ReadMarked(buffer, m_user)) return false;
    m_newRecord = buffer.ReadByte();
    return true;
}

CDSRequestSaveUserResp::CDSRequestSaveUserResp() {
    SetType(kDSSaveUser);
}
bool CDSRequestSaveUserResp::Reset() {
    m_user.Reset();
    // Own fields are cleared first and the base has the last word, so its result becomes the
    // result of the whole reset.
    return CAXRequestResponse::Reset();
}
bool CDSRequestSaveUserResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    WriteMarked(buffer, m_user);
    return true;
}
bool CDSRequestSaveUserResp::Read(CAXReqBuffer& buffer) {
    // The order matters: the base fields come first on the wire, and the user is read only if they
    // were accepted.
    return CAXRequestResponse::Read(buffer) && ReadMarked(buffer, m_user);
}

// ---------------------------------------------------------------- 2053, 2067

CDSUserLogonBody::CDSUserLogonBody(uint16_t type) {
    // Messages with this same logon body differ only in their type number, which the derived class
    // or creator passes in.
    SetType(type);
}
bool CDSUserLogonBody::Reset() {
    m_loginName.Empty();
    m_password.Empty();
    m_clientAddress.Empty();
    return true;
}
bool CDSUserLogonBody::Write(CAXReqBuffer& buffer) {
    // Three strings followed by a 16-bit product code. Read below mirrors this chain call by call,
    // so a new field has to be added to both at the same place.
    buffer.WriteString(m_loginName)
        .WriteString(m_password)
        .WriteString(m_clientAddress)
        .WriteShort(m_productCode);
    return true;
}
bool CDSUserLogonBody::Read(CAXReqBuffer& buffer) {
    buffer.ReadString(m_loginName);
    buffer.ReadString(m_password);
    buffer.ReadString(m_clientAddress);
    m_productCode = buffer.ReadShort();
    return true;
}

CDSRequestAXAdminLogonResp::CDSRequestAXAdminLogonResp() {
    SetType(kDSAXAdminLogon);
}
bool CDSRequestAXAdminLogonResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    buffer.WriteByte(m_value);
    return true;
}
bool CDSRequestAXAdminLogonResp::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    m_value = buffer.ReadByte();
    return true;
}

// ---------------------------------------------------------------- 2054, 2073

CDSRequestGetUserList::CDSRequestGetUserList() {
    SetType(kDSGetUserList);
}
bool CDSRequestGetUserList::Reset() {
    m_names.Clear();
    return true;
}
bool CDSRequestGetUserList::Write(CAXReqBuffer& buffer) {
    buffer.WriteDropdownData(&m_names);
    return true;
}
bool CDSRequestGetUserList::Read(CAXReqBuffer& buffer) {
    // The list reader can refuse its data, and that refusal is passed on, so the message counts as
    // unreadable.
    return buffer.ReadDropdownData(m_names);
}

// withReregister fixes the shape of the body and is not sent. Sender and reader have to construct
// the message with the same value; if only the sender has it set, one byte is left unread at the
// end.
CDSUserListTimeResp::CDSUserListTimeResp(uint16_t type, bool withReregister)
    : m_withReregister(withReregister) {
    SetType(type);
}
bool CDSUserListTimeResp::Reset() {
    // m_withReregister is left alone on purpose of layout: it describes the message type and not
    // its contents, so a reset object still reads the right number of bytes.
    m_users.Reset();
    m_reregister = 0;
    return CAXRequestResponse::Reset();
}
bool CDSUserListTimeResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    WriteMarked(buffer, m_users);
    // The time stamp marker is one byte here and fixed at 1, while the reader also accepts 0 and
    // then skips the date.
    buffer.WriteByte(1);
    m_timeStamp.Write(buffer);
    if (m_withReregister) buffer.WriteByte(m_reregister);
    return true;
}
bool CDSUserListTimeResp::Read(CAXReqBuffer& buffer) {
    // The short circuit keeps the user list from being read when the base part has failed.
    if (!CAXRequestResponse::Read(buffer) || !ReadMarked(buffer, m_users)) return false;
    if (buffer.ReadByte() != 0) buffer.ReadDateTime(m_timeStamp);
    if (m_withReregister) m_reregister = buffer.ReadByte();
    return true;
}

// ---------------------------------------------------------------- 2058

CDSRequestChangeActivation::CDSRequestChangeActivation() {
    SetType(kDSChangeActivation);
}
bool CDSRequestChangeActivation::Reset() {
    m_names.Clear();
    m_active = 0;
    return true;
}
bool CDSRequestChangeActivation::Write(CAXReqBuffer& buffer) {
    buffer.WriteDropdownData(&m_names);
    // One flag follows the whole list and so applies to the names together. Activating some and
    // deactivating others takes two messages.
    buffer.WriteByte(m_active);
    return true;
}
bool CDSRequestChangeActivation::Read(CAXReqBuffer& buffer) {
    // The flag can be found only after a complete list, so a refused list ends the read and leaves
    // m_active unchanged.
    if (!buffer.ReadDropdownData(m_names)) return false;
    m_active = buffer.ReadByte();
    return true;
}

// ---------------------------------------------------------------- 2059, 2060

CDSRequestAdminLogListResp::CDSRequestAdminLogListResp() {
    SetType(kDSAdminLogList);
}
bool CDSRequestAdminLogListResp::Reset() {
    m_list.Reset();
    return CAXRequestResponse::Reset();
}
bool CDSRequestAdminLogListResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    // The presence marker is 16 bits wide for this message, which is why WriteMarked with its
    // single byte is not used.
    buffer.WriteShort(m_list.Get() != nullptr ? 1 : 0);
    if (m_list.Get() != nullptr) m_list.Get()->WriteToBuffer(buffer);
    return true;
}
bool CDSRequestAdminLogListResp::Read(CAXReqBuffer& buffer) {
    // Done before the base is read, so a list from an earlier read is gone on every way out,
    // including a failure in the base part.
    m_list.Reset();
    if (!CAXRequestResponse::Read(buffer)) return false;
    if (buffer.ReadShort() == 0) return true;
    auto list = std::make_unique<CDSLogMessageList>();
    // A missing list (-1) is no list; an oversized count refuses the body.
    const uint32_t countAt = buffer.GetPosition();
    if (!list->ReadFromBuffer(buffer)) {
        // The failed read may have moved the position, so the count is read afresh from its start.
        // A count of -1 returns true with m_list left empty; any other count makes the message
        // unreadable.
        buffer.SetPosition(countAt);
        return buffer.ReadInt() == -1;
    }
    m_list.Set(list.release(), true);
    return true;
}

CDSRequestAdminDeleteLog::CDSRequestAdminDeleteLog() {
    SetType(kDSAdminDeleteLog);
}
bool CDSRequestAdminDeleteLog::Reset() {
    m_deleteAll = false;
    m_limit.Clear();
    return true;
}
bool CDSRequestAdminDeleteLog::Write(CAXReqBuffer& buffer) {
    // The bool travels as a 32-bit integer, not as a byte, and the reader has to take the same
    // four bytes before the date.
    buffer.WriteInt(m_deleteAll ? 1 : 0);
    // The limit is written even when everything is to be deleted, so the body has one fixed shape
    // and the reader needs no condition.
    m_limit.Write(buffer);
    return true;
}
bool CDSRequestAdminDeleteLog::Read(CAXReqBuffer& buffer) {
    // Any value other than 0 counts as true. A received 5, for example, would be written back as
    // 1.
    m_deleteAll = buffer.ReadInt() != 0;
    buffer.ReadDateTime(m_limit);
    return true;
}

// ---------------------------------------------------------------- 2061, 2062

namespace {
// Same one-byte marker as WriteMarked, but CDSDbOptions is written through Write and not
// WriteToBuffer, so the template does not fit.
void WriteOptions(CAXReqBuffer& buffer, const CDSOwnedField<CDSDbOptions>& field) {
    buffer.WriteByte(field.Get() != nullptr ? 1 : 0);
    if (field.Get() != nullptr) field.Get()->Write(buffer);
}
// Mirrors ReadMarked except that it gives no result: callers carry on with the next field after
// it. The field is emptied first, so marker 0 means no options.
void ReadOptions(CAXReqBuffer& buffer, CDSOwnedField<CDSDbOptions>& field) {
    field.Reset();
    if (buffer.ReadByte() == 0) return;
    auto options = std::make_unique<CDSDbOptions>();
    options->Read(buffer);
    field.Set(options.release(), true);
}
}  // namespace

CDSRequestAdminServerDbOptionsResp::CDSRequestAdminServerDbOptionsResp() {
    SetType(kDSAdminServerDbOptions);
}
bool CDSRequestAdminServerDbOptionsResp::Reset() {
    m_options.Reset();
    m_platformFlag = 0;
    return CAXRequestResponse::Reset();
}
bool CDSRequestAdminServerDbOptionsResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    WriteOptions(buffer, m_options);
    // Sent with or without options, so with none the reader finds it directly behind the marker
    // byte 0.
    buffer.WriteInt(m_platformFlag);
    return true;
}
bool CDSRequestAdminServerDbOptionsResp::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    ReadOptions(buffer, m_options);
    m_platformFlag = buffer.ReadInt();
    return true;
}

CDSRequestAdminSaveServerDbOptions::CDSRequestAdminSaveServerDbOptions() {
    SetType(kDSAdminSaveServerDbOptions);
}
bool CDSRequestAdminSaveServerDbOptions::Reset() {
    m_options.Reset();
    return true;
}
bool CDSRequestAdminSaveServerDbOptions::Write(CAXReqBuffer& buffer) {
    WriteOptions(buffer, m_options);
    return true;
}
bool CDSRequestAdminSaveServerDbOptions::Read(CAXReqBuffer& buffer) {
    ReadOptions(buffer, m_options);
    return true;
}

// ---------------------------------------------------------------- 2063 to 2065

CDSRequestAdminAddEditUser::CDSRequestAdminAddEditUser() {
    SetType(kDSAdminAddEditUser);
}
bool CDSRequestAdminAddEditUser::Reset() {
    m_user.Reset();
    return true;
}
bool CDSRequestAdminAddEditUser::Write(CAXReqBuffer& buffer) {
    WriteMarked(buffer, m_user);
    return true;
}
bool CDSRequestAdminAddEditUser::Read(CAXReqBuffer& buffer) {
    // The user is the entire body, so the outcome of the marked read is the outcome of the
    // message; a body with marker 0 is accepted and leaves no user.
    return ReadMarked(buffer, m_user);
}

CDSRequestAdminAddEditUserResp::CDSRequestAdminAddEditUserResp() {
    SetType(kDSAdminAddEditUser);
}
bool CDSRequestAdminAddEditUserResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    buffer.WriteInt(m_recordId);
    return true;
}
bool CDSRequestAdminAddEditUserResp::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    // The record id sits behind the base fields, so it is reached only after the base read has
    // succeeded.
    m_recordId = buffer.ReadInt();
    return true;
}

CDSRequestAdminDeleteUser::CDSRequestAdminDeleteUser() {
    SetType(kDSAdminDeleteUser);
}
bool CDSRequestAdminDeleteUser::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_recordId);
    return true;
}
bool CDSRequestAdminDeleteUser::Read(CAXReqBuffer& buffer) {
    m_recordId = buffer.ReadInt();
    return true;
}

CDSRequestAdminUserListResp::CDSRequestAdminUserListResp() {
    SetType(kDSAdminUserList);
}
bool CDSRequestAdminUserListResp::Reset() {
    m_users.Reset();
    return CAXRequestResponse::Reset();
}
bool CDSRequestAdminUserListResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    // An absent list and an empty list differ on the wire: the first is just a 0 marker, the
    // second a 1 followed by the list's own data.
    WriteMarked(buffer, m_users);
    return true;
}
bool CDSRequestAdminUserListResp::Read(CAXReqBuffer& buffer) {
    return CAXRequestResponse::Read(buffer) && ReadMarked(buffer, m_users);
}

// ---------------------------------------------------------------- 2068

CDSRequestUserLogoff::CDSRequestUserLogoff() {
    SetType(kDSUserLogoff);
}
bool CDSRequestUserLogoff::Reset() {
    m_loginName.Empty();
    m_clientAddress.Empty();
    return true;
}
bool CDSRequestUserLogoff::Write(CAXReqBuffer& buffer) {
    // Repeats the logon body's name, address and product code in the same order but without the
    // password, so the two bodies are not interchangeable.
    buffer.WriteString(m_loginName).WriteString(m_clientAddress).WriteShort(m_productCode);
    return true;
}
bool CDSRequestUserLogoff::Read(CAXReqBuffer& buffer) {
    buffer.ReadString(m_loginName);
    buffer.ReadString(m_clientAddress);
    m_productCode = buffer.ReadShort();
    return true;
}

// ---------------------------------------------------------------- 2069, 2070

CDSRequestAdminExportRecords::CDSRequestAdminExportRecords() {
    SetType(kDSAdminExportRecords);
}
bool CDSRequestAdminExportRecords::Reset() {
    // The cleared state is 1 and not 0, so a reset request asks for scrambled passwords unless the
    // caller turns that off.
    m_scramblePasswords = 1;
    return true;
}
bool CDSRequestAdminExportRecords::Write(CAXReqBuffer& buffer) {
    buffer.WriteByte(m_scramblePasswords);
    return true;
}
bool CDSRequestAdminExportRecords::Read(CAXReqBuffer& buffer) {
    m_scramblePasswords = buffer.ReadByte();
    return true;
}

CDSRequestAdminExportRecordsResp::CDSRequestAdminExportRecordsResp() {
    SetType(kDSAdminExportRecords);
}

CDSRequestAdminImportXMLFile::CDSRequestAdminImportXMLFile() {
    SetType(kDSAdminImportXMLFile);
}
bool CDSRequestAdminImportXMLFile::Reset() {
    m_validateOnly = 0;
    return CAXRequestFileTransfer::Reset();
}
bool CDSRequestAdminImportXMLFile::Write(CAXReqBuffer& buffer) {
    // The file transfer part comes first and the flag behind it. Read has to keep this order,
    // since the flag's position depends on how much the base part took.
    CAXRequestFileTransfer::Write(buffer);
    buffer.WriteByte(m_validateOnly);
    return true;
}
bool CDSRequestAdminImportXMLFile::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestFileTransfer::Read(buffer)) return false;
    m_validateOnly = buffer.ReadByte();
    return true;
}

// ---------------------------------------------------------------- 2071 to 2077

CDSProductCodeBody::CDSProductCodeBody(uint16_t type) {
    // The body is just a 16-bit product code, shared by several messages that are told apart by
    // the type given here.
    SetType(type);
}
bool CDSProductCodeBody::Write(CAXReqBuffer& buffer) {
    buffer.WriteShort(m_productCode);
    return true;
}
bool CDSProductCodeBody::Read(CAXReqBuffer& buffer) {
    m_productCode = buffer.ReadShort();
    return true;
}

CDSRequestCheckUserName::CDSRequestCheckUserName() {
    SetType(kDSCheckUserName);
}
bool CDSRequestCheckUserName::Reset() {
    m_loginName.Empty();
    return true;
}
bool CDSRequestCheckUserName::Write(CAXReqBuffer& buffer) {
    buffer.WriteString(m_loginName);
    return true;
}
bool CDSRequestCheckUserName::Read(CAXReqBuffer& buffer) {
    buffer.ReadString(m_loginName);
    return true;
}

CDSChangePasswordBody::CDSChangePasswordBody(uint16_t type) {
    SetType(type);
}
bool CDSChangePasswordBody::Reset() {
    m_loginName.Empty();
    m_newPassword.Empty();
    return true;
}
bool CDSChangePasswordBody::Write(CAXReqBuffer& buffer) {
    buffer.WriteString(m_loginName).WriteString(m_newPassword);
    return true;
}
bool CDSChangePasswordBody::Read(CAXReqBuffer& buffer) {
    buffer.ReadString(m_loginName);
    buffer.ReadString(m_newPassword);
    return true;
}
bool CDSRequestProductUserChangePassword::Reset() {
    // Only the added field is cleared here; the name and new password are left to the base reset
    // that follows.
    m_oldPassword.Empty();
    return CDSChangePasswordBody::Reset();
}
bool CDSRequestProductUserChangePassword::Write(CAXReqBuffer& buffer) {
    CDSChangePasswordBody::Write(buffer);
    // The old password comes after the new one. Both are plain strings, so reversing them on one
    // side would still read without an error.
    buffer.WriteString(m_oldPassword);
    return true;
}
bool CDSRequestProductUserChangePassword::Read(CAXReqBuffer& buffer) {
    // The base read has a single path and it returns true, so its result needs no test. If it ever
    // gains a failing path, this call has to check it.
    CDSChangePasswordBody::Read(buffer);
    buffer.ReadString(m_oldPassword);
    return true;
}

// ---------------------------------------------------------------- factory

bool IsDirectoryMessageType(uint16_t typeId) {
    switch (typeId) {
        // These four plain numbers have no row in the table below, so passing this check does not
        // mean that the table itself knows the type.
        case 1:
        case 2:
        case 3:
        case 121:
        case kDSAdminLogon:
        case kDSAdminLogoff:
        case kDSServerLogon:
        case kDSSaveUser:
        case kDSAXAdminLogon:
        case kDSGetUserList:
        case kDSChangeActivation:
        case kDSAdminLogList:
        case kDSAdminDeleteLog:
        case kDSAdminServerDbOptions:
        case kDSAdminSaveServerDbOptions:
        case kDSAdminAddEditUser:
        case kDSAdminDeleteUser:
        case kDSAdminUserList:
        case kDSUserLogon:
        case kDSUserLogoff:
        case kDSAdminExportRecords:
        case kDSAdminImportXMLFile:
        case kDSProductServerStartup:
        case kDSProductServerShutdown:
        case kDSUpdateProductServer:
        case kDSCheckUserName:
        case kDSChangePassword:
        case kDSProductUserChangePassword:
        case kDSGetUpdateTimeStamp:
        case kDSReconnectProductServer: return true;
        default: return false;
    }
}

const CAXMessageFactory& DirectoryMessageFactory() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers. Each row holds a type, the creator for its request and the creator for
    // its response; nullptr stands where no response class is listed for that type.
    static const CAXMessageTableFactory factory(
        {
            {kDSAdminLogon, AXCreateRequest<CDSRequestAdminLogon>,
             AXCreateResponse<CDSRequestAdminLogonResp>},
            {kDSAdminLogoff, AXCreateRequest<CDSRequestAdminLogoff>, nullptr},
            {kDSServerLogon, AXCreateRequest<CDSRequestServerLogon>,
             AXCreateResponse<CDSRequestServerLogonResp>},
            {kDSSaveUser, AXCreateRequest<CDSRequestSaveUser>, AXCreateResponse<CDSRequestSaveUserResp>},
            {kDSAXAdminLogon, AXCreateRequest<CDSRequestAXAdminLogon>,
             AXCreateResponse<CDSRequestAXAdminLogonResp>},
            {kDSGetUserList, AXCreateRequest<CDSRequestGetUserList>,
             AXCreateResponse<CDSRequestGetUserListResp>},
            {kDSChangeActivation, AXCreateRequest<CDSRequestChangeActivation>, nullptr},
            {kDSAdminLogList, AXCreateRequest<CDSRequestAdminLogList>,
             AXCreateResponse<CDSRequestAdminLogListResp>},
            {kDSAdminDeleteLog, AXCreateRequest<CDSRequestAdminDeleteLog>, nullptr},
            {kDSAdminServerDbOptions, AXCreateRequest<CDSRequestAdminServerDbOptions>,
             AXCreateResponse<CDSRequestAdminServerDbOptionsResp>},
            {kDSAdminSaveServerDbOptions, AXCreateRequest<CDSRequestAdminSaveServerDbOptions>, nullptr},
            {kDSAdminAddEditUser, AXCreateRequest<CDSRequestAdminAddEditUser>,
             AXCreateResponse<CDSRequestAdminAddEditUserResp>},
            {kDSAdminDeleteUser, AXCreateRequest<CDSRequestAdminDeleteUser>, nullptr},
            {kDSAdminUserList, AXCreateRequest<CDSRequestAdminUserList>,
             AXCreateResponse<CDSRequestAdminUserListResp>},
            {kDSUserLogon, AXCreateRequest<CDSRequestUserLogon>, AXCreateResponse<CDSRequestUserLogonResp>},
            {kDSUserLogoff, AXCreateRequest<CDSRequestUserLogoff>,
             AXCreateResponse<CDSRequestUserLogoffResp>},
            {kDSAdminExportRecords, AXCreateRequest<CDSRequestAdminExportRecords>,
             AXCreateResponse<CDSRequestAdminExportRecordsResp>},
            {kDSAdminImportXMLFile, AXCreateRequest<CDSRequestAdminImportXMLFile>, nullptr},
            {kDSProductServerStartup, AXCreateRequest<CDSRequestProductServerStartup>, nullptr},
            {kDSProductServerShutdown, AXCreateRequest<CDSRequestProductServerShutdown>, nullptr},
            {kDSUpdateProductServer, AXCreateRequest<CDSRequestUpdateProductServer>,
             AXCreateResponse<CDSRequestUpdateProductServerResp>},
            {kDSCheckUserName, AXCreateRequest<CDSRequestCheckUserName>, nullptr},
            {kDSChangePassword, AXCreateRequest<CDSRequestChangePassword>, nullptr},
            {kDSProductUserChangePassword, AXCreateRequest<CDSRequestProductUserChangePassword>, nullptr},
            {kDSGetUpdateTimeStamp, AXCreateRequest<CDSRequestGetUpdateTimeStamp>,
             AXCreateResponse<CDSRequestGetUpdateTimeStampResp>},
            {kDSReconnectProductServer, AXCreateRequest<CDSRequestReconnectProductServer>, nullptr},
        },
        {{2048, 2080}});
    return factory;
}

// Turns a received buffer into a message object owned by the caller. The result can be null, so it
// has to be tested before use.
std::unique_ptr<CAXRequest> CreateRequestObject(CAXReqBuffer& buffer) {
    // Only requests are filtered by type. A buffer with the response flag goes to the factory
    // whatever its type, while a request outside the list is turned away before any object is
    // created.
    if ((buffer.GetFlags() & CAXRequest::kFlagResponse) == 0 && !IsDirectoryMessageType(buffer.GetType()))
        return nullptr;
    return DirectoryMessageFactory().CreateMessage(buffer);
}
