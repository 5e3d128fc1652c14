/*
 * Turns the administration messages into bytes and back. A Write puts the fields into the buffer
 * one after another and the matching Read takes them in the same order; no names or tags stand
 * between them, so a change of order, width or condition has to be made in both. Responses handle
 * the CAXRequestResponse part first and their own fields after it. Read answers false when a
 * nested object cannot be read or a count does not fit the buffer, and the message may then be
 * partly filled. AdminMessageClasses ties the message types to the functions that create the
 * request and response objects.
 */
#include "messages/admin/admin_messages.h"

#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_req_buffer.h"
#include "messages/admin/admin_records.h"
#include "messages/admin/mail_records.h"
#include "messages/admin/server_options_record.h"
#include "model/person.h"

// The marker is a whole short, not a byte like the plain flags in these messages. Code that writes
// an optional part by hand has to use this function, or ReadPresence will take the wrong number of
// bytes.
void WritePresence(CAXReqBuffer& buffer, bool present) {
    buffer.WriteShort(present ? 1 : 0);
}

// Accepts every non-zero value as present, although WritePresence puts only 1 or 0.
bool ReadPresence(CAXReqBuffer& buffer) {
    return buffer.ReadShort() != 0;
}

namespace {

// An optional object with a buffer form (a list, a drop-down): presence
// marker, then the object; read into a new object.
template <class T>
void WriteOptionalObject(CAXReqBuffer& buffer, const T* object) {
    // A null pointer costs only the marker: 0 is written and nothing follows, so the next field of
    // the message comes directly after it.
    WritePresence(buffer, object != nullptr);
    if (object != nullptr) object->WriteToBuffer(buffer);
}

// Answers true both for an object that was read and for one marked absent; the caller tells them
// apart by whether out is null. False means that the marker promised an object whose own read
// failed.
template <class T>
bool ReadOptionalObject(CAXReqBuffer& buffer, std::unique_ptr<T>& out) {
    // Dropped before anything is read, so that a message object used again does not keep its
    // former list when the new message has none, or when the read fails.
    out.reset();
    if (!ReadPresence(buffer)) return true;
    // The object is filled in a local pointer and handed over only after a complete read, so out
    // never holds a half-read object.
    auto object = std::make_unique<T>();
    if (!object->ReadFromBuffer(buffer)) return false;
    out = std::move(object);
    return true;
}

}  // namespace

// Three strings of varying length come before the flag, so the place of m_force depends on them;
// Read can find it only by taking the strings in this same order.
bool CAXRequestAdminLogon::Write(CAXReqBuffer& buffer) {
    buffer.WriteString(m_loginName).WriteString(m_password).WriteString(m_webAddress).WriteByte(m_force);
    return true;
}

bool CAXRequestAdminLogon::Read(CAXReqBuffer& buffer) {
    buffer.ReadString(m_loginName);
    buffer.ReadString(m_password);
    buffer.ReadString(m_webAddress);
    buffer.ReadByte(m_force);
    return true;
}

bool CAXRequestAdminLogonResp::Write(CAXReqBuffer& buffer) {
    // The base part goes first here and in the other responses, and each Read begins with the same
    // base call. Own fields written before it would be taken for the base part by the reader.
    CAXRequestResponse::Write(buffer);
    buffer.WriteInt(m_startupStatus).WriteByte(m_localAdmin);
    return true;
}

bool CAXRequestAdminLogonResp::Read(CAXReqBuffer& buffer) {
    CAXRequestResponse::Read(buffer);
    buffer.ReadInt(m_startupStatus);
    buffer.ReadByte(m_localAdmin);
    return true;
}

bool CAXRequestAdminLogoff::Write(CAXReqBuffer& buffer) {
    buffer.WriteByte(m_stopWarning);
    return true;
}

bool CAXRequestAdminLogoff::Read(CAXReqBuffer& buffer) {
    buffer.ReadByte(m_stopWarning);
    return true;
}

bool CAXRequestUserList::Write(CAXReqBuffer& buffer) {
    buffer.WriteByte(m_keepForEdit);
    return true;
}

bool CAXRequestUserList::Read(CAXReqBuffer& buffer) {
    buffer.ReadByte(m_keepForEdit);
    return true;
}

CAXRequestUserListResp::CAXRequestUserListResp() : CAXAdminResponse(kAXTypeUserList) {}
// Defined here rather than left to the header because the members are unique_ptrs: destroying one
// needs the complete type it points to, and this file includes the model and record headers. The
// same holds for the other constructors and destructors defaulted below.
CAXRequestUserListResp::~CAXRequestUserListResp() = default;

bool CAXRequestUserListResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    // Each list has its own marker, so either can be missing without the other. With no admins and
    // some others the buffer gets 0, then 1 and the second list.
    WriteOptionalObject(buffer, m_admins.get());
    WriteOptionalObject(buffer, m_others.get());
    return true;
}

bool CAXRequestUserListResp::Read(CAXReqBuffer& buffer) {
    CAXRequestResponse::Read(buffer);
    // The && stops at the first failure: after a broken first list the position in the buffer
    // means nothing, so the second is not tried and m_others keeps what it held before.
    return ReadOptionalObject(buffer, m_admins) && ReadOptionalObject(buffer, m_others);
}

bool CAXRequestDeleteLog::Write(CAXReqBuffer& buffer) {
    buffer.WriteByte(m_deleteAll);
    // The date is written only when m_hasDate is set, while m_dateText follows in both cases. A
    // reader has to go by the marker to know whether the next bytes are a date or the text.
    WritePresence(buffer, m_hasDate);
    if (m_hasDate) buffer.WriteDateTime(m_upTo);
    buffer.WriteString(m_dateText);
    return true;
}

bool CAXRequestDeleteLog::Read(CAXReqBuffer& buffer) {
    buffer.ReadByte(m_deleteAll);
    m_hasDate = ReadPresence(buffer);
    // Without a date m_upTo keeps its earlier value, so code that uses it has to look at m_hasDate
    // first.
    if (m_hasDate) buffer.ReadDateTime(m_upTo);
    buffer.ReadString(m_dateText);
    return true;
}

bool CAXRequestSwapDataBase::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_first).WriteInt(m_second);
    return true;
}

bool CAXRequestSwapDataBase::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_first);
    buffer.ReadInt(m_second);
    return true;
}

bool CAXRequestDeleteDataBase::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_recordId);
    return true;
}

bool CAXRequestDeleteDataBase::Read(CAXReqBuffer& buffer) {
    // Set before the read so that an id held from earlier use cannot remain as the database to
    // delete: if the read leaves the variable alone, the result is -1.
    m_recordId = -1;
    buffer.ReadInt(m_recordId);
    return true;
}

// AdminMessageClasses creates this class for kAXTypeDeleteDataBase as well, so a field added here
// also changes the answer to a delete.
bool CAXRequestAddEditDataBaseResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    buffer.WriteInt(m_recordId).WriteString(m_text);
    return true;
}

bool CAXRequestAddEditDataBaseResp::Read(CAXReqBuffer& buffer) {
    CAXRequestResponse::Read(buffer);
    buffer.ReadInt(m_recordId);
    buffer.ReadString(m_text);
    return true;
}

bool CAXRequestCreateDataBase::Write(CAXReqBuffer& buffer) {
    // The chain writes int, string, byte, byte. The two flags have the same width, so exchanging
    // them in only one of the two methods would still read without an error but swap their
    // meaning.
    buffer.WriteInt(m_templateId)
        .WriteString(m_directory)
        .WriteByte(m_copyFromTemplate)
        .WriteByte(m_onlyCheck);
    return true;
}

bool CAXRequestCreateDataBase::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_templateId);
    buffer.ReadString(m_directory);
    buffer.ReadByte(m_copyFromTemplate);
    buffer.ReadByte(m_onlyCheck);
    return true;
}

bool CAXRequestServerOSTypeResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    buffer.WriteShort(m_osKind);
    return true;
}

bool CAXRequestServerOSTypeResp::Read(CAXReqBuffer& buffer) {
    CAXRequestResponse::Read(buffer);
    buffer.ReadShort(m_osKind);
    return true;
}

bool CAXRequestMailProcess::Write(CAXReqBuffer& buffer) {
    // Gives the same layout as WriteOptionalObject: the marker, then the array if there is one.
    // The flag m_delete comes after it and is written even when there are no ids.
    WritePresence(buffer, m_ids != nullptr);
    if (m_ids) m_ids->WriteToBuffer(buffer);
    buffer.WriteByte(m_delete);
    return true;
}

bool CAXRequestMailProcess::Read(CAXReqBuffer& buffer) {
    m_ids.reset();
    // There is no early return for an absent array, unlike in the messages that end with their
    // optional object, because m_delete still has to be read.
    if (ReadPresence(buffer)) {
        auto ids = std::make_unique<CAdvDynamicArray>();
        // A failed read leaves m_ids null and m_delete unread, so the message must not be acted on
        // after false.
        if (!ids->ReadFromBuffer(buffer)) return false;
        m_ids = std::move(ids);
    }
    buffer.ReadByte(m_delete);
    return true;
}

CAXRequestAddDBListResp::CAXRequestAddDBListResp() : CAXAdminResponse(kAXTypeAddDBList) {}
CAXRequestAddDBListResp::~CAXRequestAddDBListResp() = default;

bool CAXRequestAddDBListResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    WriteOptionalObject(buffer, m_folders.get());
    return true;
}

bool CAXRequestAddDBListResp::Read(CAXReqBuffer& buffer) {
    CAXRequestResponse::Read(buffer);
    return ReadOptionalObject(buffer, m_folders);
}

bool CAXRequestAdminUserWithNoPasswordResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    buffer.WriteInt(m_recordId);
    return true;
}

bool CAXRequestAdminUserWithNoPasswordResp::Read(CAXReqBuffer& buffer) {
    CAXRequestResponse::Read(buffer);
    buffer.ReadInt(m_recordId);
    return true;
}

CAXRequestAdminUpdateEditServerDbOptions::CAXRequestAdminUpdateEditServerDbOptions()
    : CAXAdminRequest(kAXTypeAdminUpdateEditServerDbOptions) {}
CAXRequestAdminUpdateEditServerDbOptions::~CAXRequestAdminUpdateEditServerDbOptions() = default;

bool CAXRequestAdminUpdateEditServerDbOptions::Write(CAXReqBuffer& buffer) {
    buffer.WriteShort(m_group);
    // The buffer's own drop-down call takes the pointer directly, with no WritePresence before it.
    // Its partner is ReadNewDropdownData; ReadOptionalObject would expect a marker that this
    // method does not write.
    buffer.WriteDropdownData(m_pairs.get());
    return true;
}

bool CAXRequestAdminUpdateEditServerDbOptions::Read(CAXReqBuffer& buffer) {
    buffer.ReadShort(m_group);
    // The unique_ptr takes ownership of the object returned by ReadNewDropdownData and frees the
    // one it held before.
    m_pairs.reset(buffer.ReadNewDropdownData());
    return true;
}

bool CAXRequestAdminServerStartupStatusResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    buffer.WriteInt(m_status);
    return true;
}

bool CAXRequestAdminServerStartupStatusResp::Read(CAXReqBuffer& buffer) {
    CAXRequestResponse::Read(buffer);
    buffer.ReadInt(m_status);
    return true;
}

bool CAXRequestAddRemoveAdminUsers::Write(CAXReqBuffer& buffer) {
    // One flag covers the whole message: m_remove applies to everything in m_ids, so adding some
    // users and removing others takes two messages. The ids travel here as one string, not as the
    // array that CAXRequestMailProcess uses.
    buffer.WriteByte(m_remove).WriteString(m_ids);
    return true;
}

bool CAXRequestAddRemoveAdminUsers::Read(CAXReqBuffer& buffer) {
    buffer.ReadByte(m_remove);
    buffer.ReadString(m_ids);
    return true;
}

bool CAXRequestAdminTestConnection::Write(CAXReqBuffer& buffer) {
    // The port lies between two strings, so its place depends on the length of the address.
    buffer.WriteString(m_address).WriteShort(m_port).WriteString(m_password);
    return true;
}

bool CAXRequestAdminTestConnection::Read(CAXReqBuffer& buffer) {
    buffer.ReadString(m_address);
    buffer.ReadShort(m_port);
    buffer.ReadString(m_password);
    return true;
}

bool CAXRequestAdminFindDirectoryServersResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    // A count of -1 stands for no list, which differs from 0, a list with no servers in it. Read
    // turns the sign back into m_present, so both cases survive the trip.
    if (!m_present) {
        buffer.WriteInt(-1);
        return true;
    }
    buffer.WriteInt(static_cast<int32_t>(m_servers.size()));
    // The address is passed as a C string, so it ends at its first zero character. Read takes it
    // back with ReadString and then the port, which makes the pair of calls here the layout of one
    // entry.
    for (const Server& s : m_servers) buffer.WriteText(s.address.c_str()).WriteShort(s.port);
    return true;
}

bool CAXRequestAdminFindDirectoryServersResp::Read(CAXReqBuffer& buffer) {
    CAXRequestResponse::Read(buffer);
    // Emptied first because the loop below appends; without this a second read into the same
    // object would add to the old servers.
    m_servers.clear();
    int32_t count = -1;
    buffer.ReadInt(count);
    // Decided before the size check, so after a false return m_present can be true while m_servers
    // is empty. With a count of -1 it becomes false and the loop below does not run.
    m_present = count >= 0;
    // Each entry takes at least its string count and its port.
    if (count > 0 && !buffer.CountFits(count, 6)) return false;
    // A zero or negative count gives no rounds. A count of 3 gets here only after CountFits has
    // accepted 3 entries of 6 bytes, 18 in all, so a large number in a short message is refused
    // before the list grows.
    for (int32_t i = 0; i < count; ++i) {
        CAXString address;
        Server s;
        // Read through a local CAXString, the type the buffer's string call fills here, and then
        // taken over into the entry as a C string.
        buffer.ReadString(address);
        buffer.ReadShort(s.port);
        s.address = address.GetCString();
        m_servers.push_back(std::move(s));
    }
    return true;
}

bool CAXRequestAdminUserChangePassword::Write(CAXReqBuffer& buffer) {
    buffer.WriteString(m_newPassword);
    return true;
}

bool CAXRequestAdminUserChangePassword::Read(CAXReqBuffer& buffer) {
    buffer.ReadString(m_newPassword);
    return true;
}

bool CAXRequestAdminUserChangePasswordResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    buffer.WriteInt(m_value);
    return true;
}

bool CAXRequestAdminUserChangePasswordResp::Read(CAXReqBuffer& buffer) {
    CAXRequestResponse::Read(buffer);
    buffer.ReadInt(m_value);
    return true;
}

// The type is an argument because this class serves two messages, and GetType later decides which
// layout Write and Read use. An object made with the other type would read the wrong fields.
CAXRequestServerDbOptionsResp::CAXRequestServerDbOptionsResp(uint16_t type) : CAXAdminResponse(type) {}
CAXRequestServerDbOptionsResp::~CAXRequestServerDbOptionsResp() = default;

bool CAXRequestServerDbOptionsResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    // The marker is written by hand because the options object is written through Write, while
    // WriteOptionalObject calls WriteToBuffer.
    WritePresence(buffer, m_options != nullptr);
    if (m_options) m_options->Write(buffer);
    WriteOptionalObject(buffer, m_mapiProfiles.get());
    buffer.WriteShort(m_serverPort).WriteByte(m_webUsers).WriteShort(m_osKind).WriteShort(m_mapiState);
    // Only the answer for loading the options to edit carries the three drop-downs and
    // m_localAdmin. They lie in the middle of the message, ahead of the directory fields, so both
    // sides have to agree on the type or the directory port is read from drop-down bytes.
    if (GetType() == kAXTypeAdminLoadEditServerDbOptions) {
        buffer.WriteDropdownData(m_logLevels.get());
        buffer.WriteDropdownData(m_mailKinds.get());
        buffer.WriteDropdownData(m_refreshIntervals.get());
        buffer.WriteByte(m_localAdmin);
    }
    buffer.WriteShort(m_directoryPort).WriteString(m_directoryAddress);
    return true;
}

bool CAXRequestServerDbOptionsResp::Read(CAXReqBuffer& buffer) {
    CAXRequestResponse::Read(buffer);
    m_options.reset();
    if (ReadPresence(buffer)) {
        m_options = std::make_unique<CServerDbOptions>();
        m_options->Read(buffer);
    }
    // Stops here on failure, since the fixed fields that follow can be found only from the end of
    // the profiles.
    if (!ReadOptionalObject(buffer, m_mapiProfiles)) return false;
    buffer.ReadShort(m_serverPort);
    buffer.ReadByte(m_webUsers);
    buffer.ReadShort(m_osKind);
    buffer.ReadShort(m_mapiState);
    // The type is the one the object was constructed with; nothing in this method reads it from
    // the buffer. For the other type the drop-downs and m_localAdmin keep their earlier values.
    if (GetType() == kAXTypeAdminLoadEditServerDbOptions) {
        m_logLevels.reset(buffer.ReadNewDropdownData());
        m_mailKinds.reset(buffer.ReadNewDropdownData());
        m_refreshIntervals.reset(buffer.ReadNewDropdownData());
        buffer.ReadByte(m_localAdmin);
    }
    buffer.ReadShort(m_directoryPort);
    buffer.ReadString(m_directoryAddress);
    return true;
}

CAXRequestSaveServerDbOptions::CAXRequestSaveServerDbOptions()
    : CAXAdminRequest(kAXTypeSaveServerDbOptions) {}
CAXRequestSaveServerDbOptions::~CAXRequestSaveServerDbOptions() = default;

bool CAXRequestSaveServerDbOptions::Write(CAXReqBuffer& buffer) {
    WritePresence(buffer, m_options != nullptr);
    if (m_options) m_options->Write(buffer);
    // Both ports stand together here, whereas CAXRequestServerDbOptionsResp puts other fields
    // between them. The two layouts are separate, and a change to one does not carry over to the
    // other.
    buffer.WriteShort(m_serverPort).WriteShort(m_directoryPort).WriteString(m_directoryAddress);
    return true;
}

bool CAXRequestSaveServerDbOptions::Read(CAXReqBuffer& buffer) {
    // Cleared before the marker is read, so a message without options leaves null instead of the
    // options of an earlier read.
    m_options.reset();
    if (ReadPresence(buffer)) {
        m_options = std::make_unique<CServerDbOptions>();
        m_options->Read(buffer);
    }
    buffer.ReadShort(m_serverPort);
    buffer.ReadShort(m_directoryPort);
    buffer.ReadString(m_directoryAddress);
    return true;
}

bool CAXRequestAdminLoadEditServerDbOptions::Write(CAXReqBuffer& buffer) {
    // The value still takes its place in the message, so it can be dropped only in Write and Read
    // together, and with it the layout changes for the other side.
    buffer.WriteShort(m_unused);
    return true;
}

bool CAXRequestAdminLoadEditServerDbOptions::Read(CAXReqBuffer& buffer) {
    buffer.ReadShort(m_unused);
    return true;
}

CAXRequestAddEditDataBase::CAXRequestAddEditDataBase() : CAXAdminRequest(kAXTypeAddEditDataBase) {}
CAXRequestAddEditDataBase::~CAXRequestAddEditDataBase() = default;

bool CAXRequestAddEditDataBase::Write(CAXReqBuffer& buffer) {
    WritePresence(buffer, m_project != nullptr);
    if (m_project) m_project->WriteToBuffer(buffer);
    return true;
}

bool CAXRequestAddEditDataBase::Read(CAXReqBuffer& buffer) {
    m_project.reset();
    // An absent project is a valid message and gives true with m_project null, so the receiver has
    // to check the pointer. Returning at once is possible only because nothing follows the
    // project; a field added after it would need the form used in CAXRequestMailProcess::Read.
    if (!ReadPresence(buffer)) return true;
    auto project = std::make_unique<CAXDbProject>();
    if (!project->ReadFromBuffer(buffer)) return false;
    m_project = std::move(project);
    return true;
}

CAXRequestServerMAPIOptionsResp::CAXRequestServerMAPIOptionsResp()
    : CAXAdminResponse(kAXTypeServerMAPIOptions) {}
CAXRequestServerMAPIOptionsResp::~CAXRequestServerMAPIOptionsResp() = default;

bool CAXRequestServerMAPIOptionsResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    WriteOptionalObject(buffer, m_profiles.get());
    buffer.WriteShort(m_state).WriteString(m_defaultProfile);
    return true;
}

bool CAXRequestServerMAPIOptionsResp::Read(CAXReqBuffer& buffer) {
    CAXRequestResponse::Read(buffer);
    // The state and the default profile come after the list, so they are left unread when the list
    // fails.
    if (!ReadOptionalObject(buffer, m_profiles)) return false;
    buffer.ReadShort(m_state);
    buffer.ReadString(m_defaultProfile);
    return true;
}

bool CAXRequestAdminFilteredLogList::Write(CAXReqBuffer& buffer) {
    // Four ints in a row have nothing to tell them apart: a changed order in one method would go
    // unnoticed by the reads and show only as a wrong level or page.
    buffer.WriteInt(m_level).WriteInt(m_comparison).WriteInt(m_page).WriteInt(m_pageSize);
    buffer.WriteShort(m_sortColumn).WriteByte(m_descending);
    return true;
}

bool CAXRequestAdminFilteredLogList::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_level);
    buffer.ReadInt(m_comparison);
    buffer.ReadInt(m_page);
    buffer.ReadInt(m_pageSize);
    buffer.ReadShort(m_sortColumn);
    buffer.ReadByte(m_descending);
    return true;
}

CAXRequestAdminFilteredLogListResp::CAXRequestAdminFilteredLogListResp()
    : CAXAdminResponse(kAXTypeAdminFilteredLogList) {}
CAXRequestAdminFilteredLogListResp::~CAXRequestAdminFilteredLogListResp() = default;

bool CAXRequestAdminFilteredLogListResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    buffer.WriteDropdownData(m_levels.get());
    buffer.WriteDropdownData(m_comparisons.get());
    buffer.WriteInt(m_total).WriteInt(m_page).WriteInt(m_pageSize);
    // As with the directory servers, -1 says that there are no page dates at all and 0 that the
    // list is empty. Two dates are written as the count 2 followed by both.
    if (!m_hasPageDates) {
        buffer.WriteInt(-1);
    } else {
        buffer.WriteInt(static_cast<int32_t>(m_pageDates.size()));
        for (const CNVDateTime& d : m_pageDates) buffer.WriteDateTime(d);
    }
    // These two constant values hold a fixed place between the dates and the rows. Read takes a
    // short and a byte here and drops them, so they cannot be left out on one side alone.
    buffer.WriteShort(0).WriteByte(0);
    // A length of at most kHeaderSize means that m_rows has nothing beyond its header, and -1 is
    // written in place of the rows. Otherwise only the body is copied, since the message being
    // written has its own header.
    if (m_rows.GetLength() <= CAXReqBuffer::kHeaderSize)
        buffer.WriteInt(-1);
    else
        buffer.WriteBodyOf(m_rows);
    return true;
}

bool CAXRequestAdminFilteredLogListResp::Read(CAXReqBuffer& buffer) {
    CAXRequestResponse::Read(buffer);
    m_levels.reset(buffer.ReadNewDropdownData());
    m_comparisons.reset(buffer.ReadNewDropdownData());
    buffer.ReadInt(m_total);
    buffer.ReadInt(m_page);
    buffer.ReadInt(m_pageSize);
    int32_t count = -1;
    buffer.ReadInt(count);
    // Set from the sign alone, so 0 gives true with an empty list and -1 gives false. The count is
    // checked against the buffer only afterwards: 3 dates need 27 bytes.
    m_hasPageDates = count >= 0;
    m_pageDates.clear();
    // Each date takes its set byte and 8 bytes.
    if (count > 0 && !buffer.CountFits(count, 9)) return false;
    for (int32_t i = 0; i < count; ++i) {
        CNVDateTime d;
        buffer.ReadDateTime(d);
        m_pageDates.push_back(d);
    }
    buffer.ReadShort();
    buffer.ReadByte();
    // The rows stay as bytes: their class belongs to the server database.
    m_rows.Reset();
    return true;
}

CAXRequestSaveCancelAdminUsers::CAXRequestSaveCancelAdminUsers()
    : CAXAdminRequest(kAXTypeSaveCancelAdminUsers) {}
CAXRequestSaveCancelAdminUsers::~CAXRequestSaveCancelAdminUsers() = default;

bool CAXRequestSaveCancelAdminUsers::Write(CAXReqBuffer& buffer) {
    // The flag goes ahead of the optional list, which lets Read return at once when the list is
    // absent without losing m_cancel.
    buffer.WriteByte(m_cancel);
    WritePresence(buffer, m_admins != nullptr);
    if (m_admins) m_admins->WriteToBuffer(buffer);
    return true;
}

bool CAXRequestSaveCancelAdminUsers::Read(CAXReqBuffer& buffer) {
    buffer.ReadByte(m_cancel);
    m_admins.reset();
    if (!ReadPresence(buffer)) return true;
    auto list = std::make_unique<CNVUserList>();
    if (!list->ReadFromBuffer(buffer)) return false;
    // Reached only after a complete read; when the list is broken m_admins stays null, although
    // m_cancel has already been taken over.
    m_admins = std::move(list);
    return true;
}

CAXRequestLogListResp::CAXRequestLogListResp() : CAXAdminResponse(kAXTypeLogList) {}
CAXRequestLogListResp::~CAXRequestLogListResp() = default;

bool CAXRequestLogListResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    WriteOptionalObject(buffer, m_log.get());
    return true;
}

bool CAXRequestLogListResp::Read(CAXReqBuffer& buffer) {
    CAXRequestResponse::Read(buffer);
    return ReadOptionalObject(buffer, m_log);
}

CAXRequestDataBaseListResp::CAXRequestDataBaseListResp() : CAXAdminResponse(kAXTypeDataBaseList) {}
CAXRequestDataBaseListResp::~CAXRequestDataBaseListResp() = default;

bool CAXRequestDataBaseListResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    WriteOptionalObject(buffer, m_projects.get());
    // Written after the list whether or not there is one, so without projects the flag directly
    // follows the marker.
    buffer.WriteByte(m_fullPathAllowed);
    return true;
}

bool CAXRequestDataBaseListResp::Read(CAXReqBuffer& buffer) {
    CAXRequestResponse::Read(buffer);
    if (!ReadOptionalObject(buffer, m_projects)) return false;
    buffer.ReadByte(m_fullPathAllowed);
    return true;
}

CAXRequestMailListResp::CAXRequestMailListResp() : CAXAdminResponse(kAXTypeMailList) {}
CAXRequestMailListResp::~CAXRequestMailListResp() = default;

bool CAXRequestMailListResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    WriteOptionalObject(buffer, m_mail.get());
    return true;
}

bool CAXRequestMailListResp::Read(CAXReqBuffer& buffer) {
    CAXRequestResponse::Read(buffer);
    return ReadOptionalObject(buffer, m_mail);
}

// Each entry holds a message type, the function that creates its request and the one that creates
// its response. A null third value means that the entry names no response class, so code using the
// table has to test it before the call. A new message needs its entry here in addition to its
// Write and Read.
std::vector<AXOwnMessageClasses> AdminMessageClasses() {
    return {
        {kAXTypeAdminLogon, AXCreateRequest<CAXRequestAdminLogon>,
         AXCreateResponse<CAXRequestAdminLogonResp>},
        {kAXTypeAdminLogoff, AXCreateRequest<CAXRequestAdminLogoff>, nullptr},
        {kAXTypeUserList, AXCreateRequest<CAXRequestUserList>, AXCreateResponse<CAXRequestUserListResp>},
        {kAXTypeLogList, AXCreateRequest<CAXRequestLogList>, AXCreateResponse<CAXRequestLogListResp>},
        {kAXTypeDeleteLog, AXCreateRequest<CAXRequestDeleteLog>, nullptr},
        {kAXTypeDataBaseList, AXCreateRequest<CAXRequestDataBaseList>,
         AXCreateResponse<CAXRequestDataBaseListResp>},
        {kAXTypeAddEditDataBase, AXCreateRequest<CAXRequestAddEditDataBase>,
         AXCreateResponse<CAXRequestAddEditDataBaseResp>},
        // The answer to a database delete has the add/edit layout under its own id.
        {kAXTypeDeleteDataBase, AXCreateRequest<CAXRequestDeleteDataBase>,
         AXCreateResponse<CAXRequestAddEditDataBaseResp>},
        {kAXTypeSwapDataBase, AXCreateRequest<CAXRequestSwapDataBase>, nullptr},
        {kAXTypeCreateDataBase, AXCreateRequest<CAXRequestCreateDataBase>, nullptr},
        {kAXTypeServerDbOptions, AXCreateRequest<CAXRequestServerDbOptions>,
         AXCreateResponse<CAXRequestServerDbOptionsResp>},
        {kAXTypeServerMAPIOptions, AXCreateRequest<CAXRequestServerMAPIOptions>,
         AXCreateResponse<CAXRequestServerMAPIOptionsResp>},
        {kAXTypeServerOSType, AXCreateRequest<CAXRequestServerOSType>,
         AXCreateResponse<CAXRequestServerOSTypeResp>},
        {kAXTypeSaveServerDbOptions, AXCreateRequest<CAXRequestSaveServerDbOptions>, nullptr},
        {kAXTypeMailList, AXCreateRequest<CAXRequestMailList>, AXCreateResponse<CAXRequestMailListResp>},
        {kAXTypeMailProcess, AXCreateRequest<CAXRequestMailProcess>, nullptr},
        {kAXTypeAddDBList, AXCreateRequest<CAXRequestAddDBList>, AXCreateResponse<CAXRequestAddDBListResp>},
        {kAXTypeAdminUserWithNoPassword, AXCreateRequest<CAXRequestAdminUserWithNoPassword>,
         AXCreateResponse<CAXRequestAdminUserWithNoPasswordResp>},
        {kAXTypeAdminLoadEditServerDbOptions, AXCreateRequest<CAXRequestAdminLoadEditServerDbOptions>,
         [] {
             // Written out as a lambda because the type has to reach the constructor: it switches
             // on the drop-down part in Write and Read. The cast makes the lambda return the base
             // pointer instead of a pointer to the derived class.
             return static_cast<CAXRequestResponse*>(
                 new CAXRequestServerDbOptionsResp(kAXTypeAdminLoadEditServerDbOptions));
         }},
        {kAXTypeAdminUpdateEditServerDbOptions, AXCreateRequest<CAXRequestAdminUpdateEditServerDbOptions>,
         nullptr},
        {kAXTypeAdminCancelEditServerDbOptions, AXCreateRequest<CAXRequestAdminCancelEditServerDbOptions>,
         nullptr},
        {kAXTypeAdminSaveEditServerDbOptions, AXCreateRequest<CAXRequestAdminSaveEditServerDbOptions>,
         nullptr},
        {kAXTypeAdminFilteredLogList, AXCreateRequest<CAXRequestAdminFilteredLogList>,
         AXCreateResponse<CAXRequestAdminFilteredLogListResp>},
        {kAXTypeAdminServerStartupStatus, AXCreateRequest<CAXRequestAdminServerStartupStatus>,
         AXCreateResponse<CAXRequestAdminServerStartupStatusResp>},
        {kAXTypeAddRemoveAdminUsers, AXCreateRequest<CAXRequestAddRemoveAdminUsers>, nullptr},
        {kAXTypeSaveCancelAdminUsers, AXCreateRequest<CAXRequestSaveCancelAdminUsers>, nullptr},
        {kAXTypeAdminCheckSuperUserPassword, AXCreateRequest<CAXRequestAdminCheckSuperUserPassword>, nullptr},
        {kAXTypeAdminIsSuperUser, AXCreateRequest<CAXRequestAdminIsSuperUser>, nullptr},
        {kAXTypeAdminTestConnection, AXCreateRequest<CAXRequestAdminTestConnection>, nullptr},
        {kAXTypeAdminFindDirectoryServers, AXCreateRequest<CAXRequestAdminFindDirectoryServers>,
         AXCreateResponse<CAXRequestAdminFindDirectoryServersResp>},
        {kAXTypeAdminUserChangePassword, AXCreateRequest<CAXRequestAdminUserChangePassword>,
         AXCreateResponse<CAXRequestAdminUserChangePasswordResp>},
    };
}
