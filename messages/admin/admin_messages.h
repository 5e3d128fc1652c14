// The admin protocol's messages: what the server admin utility and the web
// admin gateway exchange with the server's admin session; the server's
// message factory and the admin utility's own factory build them. Optional
// objects carry a 16-bit presence marker (1 and the object, or 0 alone).
// One thread at a time per message.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/protocol/ax_message_factory.h"
#include "foundation/protocol/ax_request.h"
#include "foundation/values/ax_array.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_string.h"

// Forward declarations are enough here because the messages hold these types only through
// std::unique_ptr. Destroying such a pointer needs the complete type, so each class that holds one
// declares its constructor and destructor here and leaves the bodies to a source file that
// includes the real headers. A new message with such a member has to do the same, or files that
// include only this header stop compiling.
class CAXDbProject;
class CAXDbProjectList;
class CAXDropdownData;
class CAXLogMessageList;
class CAXMailMessageList;
class CNVUserList;
class CServerDbOptions;

// Type ids of the admin protocol.
enum : uint16_t {
    // A request and its answer are built with the same number: 72 is passed by both
    // CAXRequestAdminLogon and CAXRequestAdminLogonResp. The id alone therefore does not tell
    // which of the two a message is. Both ends must agree on the numbers, so an existing value
    // must not be reused or renumbered.
    kAXTypeAdminLogon = 72,
    kAXTypeAdminLogoff = 73,
    kAXTypeUserList = 77,
    kAXTypeLogList = 80,
    kAXTypeDeleteLog = 81,
    kAXTypeDataBaseList = 82,
    kAXTypeAddEditDataBase = 83,
    kAXTypeDeleteDataBase = 84,
    kAXTypeSwapDataBase = 85,
    kAXTypeCreateDataBase = 86,
    kAXTypeServerDbOptions = 87,
    kAXTypeServerMAPIOptions = 88,
    kAXTypeServerOSType = 89,
    kAXTypeSaveServerDbOptions = 90,
    kAXTypeMailList = 91,
    kAXTypeMailProcess = 92,
    kAXTypeAddDBList = 98,
    kAXTypeAdminUserWithNoPassword = 119,
    kAXTypeAdminLoadEditServerDbOptions = 144,
    kAXTypeAdminUpdateEditServerDbOptions = 145,
    kAXTypeAdminCancelEditServerDbOptions = 146,
    kAXTypeAdminSaveEditServerDbOptions = 147,
    kAXTypeAdminFilteredLogList = 148,
    kAXTypeAdminServerStartupStatus = 150,
    kAXTypeAddRemoveAdminUsers = 211,
    kAXTypeSaveCancelAdminUsers = 212,
    kAXTypeAdminCheckSuperUserPassword = 217,
    kAXTypeAdminIsSuperUser = 218,
    kAXTypeAdminTestConnection = 219,
    kAXTypeAdminFindDirectoryServers = 242,
    kAXTypeAdminUserChangePassword = 261,
};

// A request whose fields the derived class reads and writes; Reset and
// Prepare have nothing to do.
class CAXAdminRequest : public CAXRequest {
public:
    // Returns success without touching a field, so values set earlier survive a Reset unless the
    // derived class overrides it, as CAXRequestDeleteDataBase does.
    bool Reset() override { return true; }
    bool Prepare() override { return true; }
    // The default pair writes nothing, consumes nothing and reports success, which is right for
    // requests that are fully described by their type id. A derived class that adds fields must
    // override both Write and Read; otherwise the fields are dropped without any error.
    bool Write(CAXReqBuffer&) override { return true; }
    bool Read(CAXReqBuffer&) override { return true; }

protected:
    // Protected, so that only derived classes can be created, each passing its own type id.
    explicit CAXAdminRequest(uint16_t type) : CAXRequest(type) {}
};

// A response of the admin protocol: the base response and the derived fields.
class CAXAdminResponse : public CAXRequestResponse {
protected:
    // Unlike CAXAdminRequest, this class supplies no empty Reset, Prepare, Write or Read; whatever
    // a derived response does not override comes from CAXRequestResponse.
    explicit CAXAdminResponse(uint16_t type) : CAXRequestResponse(type) {}
};

// Presence markers of optional objects.
void WritePresence(CAXReqBuffer& buffer, bool present);
// True when the marker says an object follows.
bool ReadPresence(CAXReqBuffer& buffer);

// Logon request. Write and Read must handle the fields in one and the same order, because both
// ends share this class and have to agree on the layout; this holds for every message below that
// overrides the pair.
class CAXRequestAdminLogon : public CAXAdminRequest {
public:
    CAXRequestAdminLogon() : CAXAdminRequest(kAXTypeAdminLogon) {}
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    CAXString m_loginName;
    CAXString m_password;
    CAXString m_webAddress;
    // Flags that travel are mostly kept as a uint8_t, the unit the buffer reads and writes, with 0
    // for off. A sender that sets nothing therefore asks for no forcing.
    uint8_t m_force = 0;
};

// Answer to the logon. It adds two values to the base response, so the client has them without
// sending a second request.
class CAXRequestAdminLogonResp : public CAXAdminResponse {
public:
    CAXRequestAdminLogonResp() : CAXAdminResponse(kAXTypeAdminLogon) {}
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    int32_t m_startupStatus = 0;
    uint8_t m_localAdmin = 0;
};

class CAXRequestAdminLogoff : public CAXAdminRequest {
public:
    CAXRequestAdminLogoff() : CAXAdminRequest(kAXTypeAdminLogoff) {}
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    // Starts at 0, so the sender has to set it on purpose.
    uint8_t m_stopWarning = 0;
};

class CAXRequestUserList : public CAXAdminRequest {
public:
    CAXRequestUserList() : CAXAdminRequest(kAXTypeUserList) {}
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    uint8_t m_keepForEdit = 0;
};

// The administrators and the other global users, each an optional record list.
class CAXRequestUserListResp : public CAXAdminResponse {
public:
    CAXRequestUserListResp();
    ~CAXRequestUserListResp() override;
    bool Write(CAXReqBuffer& buffer) override;
    // False when a list that is present cannot be read whole.
    bool Read(CAXReqBuffer& buffer) override;
    // Null stands for an absent list. The message owns both lists, so code that wants to keep one
    // after the message is gone has to move it out.
    std::unique_ptr<CNVUserList> m_admins;
    std::unique_ptr<CNVUserList> m_others;
};

class CAXRequestLogList : public CAXAdminRequest {
public:
    CAXRequestLogList() : CAXAdminRequest(kAXTypeLogList) {}
};

// The whole message log, an optional list.
class CAXRequestLogListResp : public CAXAdminResponse {
public:
    CAXRequestLogListResp();
    ~CAXRequestLogListResp() override;
    bool Write(CAXReqBuffer& buffer) override;
    // False when a list that is present cannot be read whole.
    bool Read(CAXReqBuffer& buffer) override;
    // A null pointer and an empty list are different answers: null is sent as marker 0 alone,
    // while an empty list is marker 1 followed by a list whose count is 0.
    std::unique_ptr<CAXLogMessageList> m_log;
};

class CAXRequestDataBaseList : public CAXAdminRequest {
public:
    CAXRequestDataBaseList() : CAXAdminRequest(kAXTypeDataBaseList) {}
};

// The project database rows (an optional list) and whether the server takes
// full paths for project folders (its registry value "AllowPathForDB").
class CAXRequestDataBaseListResp : public CAXAdminResponse {
public:
    CAXRequestDataBaseListResp();
    ~CAXRequestDataBaseListResp() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    // CAXDbProjectList inserts each row by its list order while reading, so the receiver gets the
    // rows sorted even if they were sent in another order.
    std::unique_ptr<CAXDbProjectList> m_projects;
    uint8_t m_fullPathAllowed = 0;
};

class CAXRequestMailList : public CAXAdminRequest {
public:
    CAXRequestMailList() : CAXAdminRequest(kAXTypeMailList) {}
};

// The queued outgoing mail, an optional list.
class CAXRequestMailListResp : public CAXAdminResponse {
public:
    CAXRequestMailListResp();
    ~CAXRequestMailListResp() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    // Null when no list was sent; otherwise owned by the message.
    std::unique_ptr<CAXMailMessageList> m_mail;
};

class CAXRequestDeleteLog : public CAXAdminRequest {
public:
    CAXRequestDeleteLog() : CAXAdminRequest(kAXTypeDeleteLog) {}
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    uint8_t m_deleteAll = 0;
    // Starts as true, so the date counts as given unless the sender clears this. It is needed as a
    // separate field because m_upTo is held by value and cannot be null.
    bool m_hasDate = true;
    CNVDateTime m_upTo;
    CAXString m_dateText;
};

// Carries the two values to be exchanged. Both start at 0 and not at the -1 used by m_recordId in
// other messages, so a test for -1 does not reveal a field that was left unset.
class CAXRequestSwapDataBase : public CAXAdminRequest {
public:
    CAXRequestSwapDataBase() : CAXAdminRequest(kAXTypeSwapDataBase) {}
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    int32_t m_first = 0;
    int32_t m_second = 0;
};

// Serves adding and editing alike. No flag tells the two apart; the project record is all the
// message carries, and its record id is the field that can make the difference.
class CAXRequestAddEditDataBase : public CAXAdminRequest {
public:
    CAXRequestAddEditDataBase();
    ~CAXRequestAddEditDataBase() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    std::unique_ptr<CAXDbProject> m_project;
};

class CAXRequestServerMAPIOptions : public CAXAdminRequest {
public:
    CAXRequestServerMAPIOptions() : CAXAdminRequest(kAXTypeServerMAPIOptions) {}
};

// Answer with the profiles as drop-down data, a state and the default profile. The options answer
// carries a profile list and a state of the same types.
class CAXRequestServerMAPIOptionsResp : public CAXAdminResponse {
public:
    CAXRequestServerMAPIOptionsResp();
    ~CAXRequestServerMAPIOptionsResp() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    std::unique_ptr<CAXDropdownData> m_profiles;
    // Starts at 1, as m_mapiState in CAXRequestServerDbOptionsResp does; keep the two defaults
    // equal.
    int16_t m_state = 1;
    CAXString m_defaultProfile;
};

class CAXRequestDeleteDataBase : public CAXAdminRequest {
public:
    CAXRequestDeleteDataBase() : CAXAdminRequest(kAXTypeDeleteDataBase) {}
    // Puts back -1 so that a message object used again cannot carry the id of the row deleted
    // before. The base Reset is not called because it only returns true.
    bool Reset() override {
        m_recordId = -1;
        return true;
    }
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    int32_t m_recordId = -1;
};

// Responses of 83 and 84.
class CAXRequestAddEditDataBaseResp : public CAXAdminResponse {
public:
    // The constructor takes no type argument, so the object starts with type 83 even when it is
    // created to answer a delete request, 84. Code that handles the answer should go by the
    // request it sent.
    CAXRequestAddEditDataBaseResp() : CAXAdminResponse(kAXTypeAddEditDataBase) {}
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    // Stays at -1 until a record id is filled in or read.
    int32_t m_recordId = -1;
    CAXString m_text;
};

class CAXRequestCreateDataBase : public CAXAdminRequest {
public:
    CAXRequestCreateDataBase() : CAXAdminRequest(kAXTypeCreateDataBase) {}
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    // Starts at 0, as the two flags below do, so a request created without further settings
    // neither copies from a template nor asks for a check alone.
    int32_t m_templateId = 0;
    CAXString m_directory;
    uint8_t m_copyFromTemplate = 0;
    uint8_t m_onlyCheck = 0;
};

// Has no fields and inherits the empty Write and Read; the whole question lies in the type id. The
// same goes for the other requests here that consist of a constructor only.
class CAXRequestServerDbOptions : public CAXAdminRequest {
public:
    CAXRequestServerDbOptions() : CAXAdminRequest(kAXTypeServerDbOptions) {}
};

// 87 and 144 answer the options and the network settings; 144 adds the
// fixed choice lists and whether the session is the local administrator.
// The server's kind: 0 Windows other than NT, 1 Windows NT, 2 UNIX.
class CAXRequestServerDbOptionsResp : public CAXAdminResponse {
public:
    // One class serves both answers. Without an argument it is the answer to 87; pass
    // kAXTypeAdminLoadEditServerDbOptions to get the one for 144. Sender and receiver must
    // construct it with the same type, since 144 has more fields than 87.
    explicit CAXRequestServerDbOptionsResp(uint16_t type = kAXTypeServerDbOptions);
    ~CAXRequestServerDbOptionsResp() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    std::unique_ptr<CServerDbOptions> m_options;
    std::unique_ptr<CAXDropdownData> m_mapiProfiles;
    // Ports are kept in a signed 16-bit field here and in the other messages. A port above 32767
    // shows up as a negative number: 40000 is held as -25536. Convert to uint16_t before showing
    // or comparing it.
    int16_t m_serverPort = 99;
    uint8_t m_webUsers = 1;
    // Takes one of the kAXServerOs constants. The default 0 is itself a valid kind, so a value
    // that was never set cannot be told from Windows other than NT.
    int16_t m_osKind = 0;
    int16_t m_mapiState = 1;
    int16_t m_directoryPort = 5100;
    CAXString m_directoryAddress;
    // 144 only.
    std::unique_ptr<CAXDropdownData> m_logLevels;
    // Like the other 144 lists, this stays null in an answer to 87, so check the pointer before
    // use.
    std::unique_ptr<CAXDropdownData> m_mailKinds;
    std::unique_ptr<CAXDropdownData> m_refreshIntervals;
    uint8_t m_localAdmin = 0;
};

// Sends a complete options object with the network settings. It holds only part of what the
// options answer holds: the server kind, the profile list and the web user flag are not sent back.
class CAXRequestSaveServerDbOptions : public CAXAdminRequest {
public:
    CAXRequestSaveServerDbOptions();
    ~CAXRequestSaveServerDbOptions() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    std::unique_ptr<CServerDbOptions> m_options;
    // Both ports start at 0 here, while the answer class starts at 99 and 5100. A sender must copy
    // the values it wants to keep, because the defaults do not match.
    int16_t m_serverPort = 0;
    int16_t m_directoryPort = 0;
    CAXString m_directoryAddress;
};

// Answered by CAXRequestServerDbOptionsResp constructed with type 144, not by a response class of
// its own.
class CAXRequestAdminLoadEditServerDbOptions : public CAXAdminRequest {
public:
    CAXRequestAdminLoadEditServerDbOptions() : CAXAdminRequest(kAXTypeAdminLoadEditServerDbOptions) {}
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    int16_t m_unused = 0;
};

// Asks for one page of the log, chosen by level and comparison and ordered by a column.
class CAXRequestAdminFilteredLogList : public CAXAdminRequest {
public:
    CAXRequestAdminFilteredLogList() : CAXAdminRequest(kAXTypeAdminFilteredLogList) {}
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    int32_t m_level = 1;
    int32_t m_comparison = 0;
    int32_t m_page = 0;
    int32_t m_pageSize = 0;
    int16_t m_sortColumn = 1;
    // Has the opposite sense of the ascending argument of CAXLogMessageFilteredList::SetSortOrder,
    // so passing one on as the other needs a negation.
    uint8_t m_descending = 0;
};

// The page's rows are kept as the record-list bytes the server database wrote.
class CAXRequestAdminFilteredLogListResp : public CAXAdminResponse {
public:
    CAXRequestAdminFilteredLogListResp();
    ~CAXRequestAdminFilteredLogListResp() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    std::unique_ptr<CAXDropdownData> m_levels;
    std::unique_ptr<CAXDropdownData> m_comparisons;
    int32_t m_total = 0;
    int32_t m_page = 0;
    int32_t m_pageSize = 0;
    std::vector<CNVDateTime> m_pageDates;
    // Tells whether a date list belongs to the answer at all; an empty vector alone could not
    // separate an absent list from one without entries.
    bool m_hasPageDates = false;
    // Holding bytes spares the message from building a record for every row. Code that needs the
    // rows as objects has to decode the record list from this buffer.
    CAXReqBuffer m_rows;
};

class CAXRequestServerOSType : public CAXAdminRequest {
public:
    CAXRequestServerOSType() : CAXAdminRequest(kAXTypeServerOSType) {}
};

// The server's kind, as in the options answer (0, 1 or 2).
class CAXRequestServerOSTypeResp : public CAXAdminResponse {
public:
    CAXRequestServerOSTypeResp() : CAXAdminResponse(kAXTypeServerOSType) {}
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    int16_t m_osKind = 0;
};

// The server kinds that 87, 89 and 144 answer.
inline constexpr int16_t kAXServerOsWindows = 0;
inline constexpr int16_t kAXServerOsWindowsNT = 1;
inline constexpr int16_t kAXServerOsUnix = 2;

// The only message here with a unique_ptr member but no constructor and destructor of its own to
// define elsewhere: CAdvDynamicArray comes from an included header, so its type is complete.
class CAXRequestMailProcess : public CAXAdminRequest {
public:
    CAXRequestMailProcess() : CAXAdminRequest(kAXTypeMailProcess) {}
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    std::unique_ptr<CAdvDynamicArray> m_ids;
    // At 0 the request does not ask for deletion; the sender must set it.
    uint8_t m_delete = 0;
};

class CAXRequestAddDBList : public CAXAdminRequest {
public:
    CAXRequestAddDBList() : CAXAdminRequest(kAXTypeAddDBList) {}
};

class CAXRequestAddDBListResp : public CAXAdminResponse {
public:
    CAXRequestAddDBListResp();
    ~CAXRequestAddDBListResp() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    // Null when the answer carries no folder data.
    std::unique_ptr<CAXDropdownData> m_folders;
};

class CAXRequestAdminUserWithNoPassword : public CAXAdminRequest {
public:
    CAXRequestAdminUserWithNoPassword() : CAXAdminRequest(kAXTypeAdminUserWithNoPassword) {}
};

class CAXRequestAdminUserWithNoPasswordResp : public CAXAdminResponse {
public:
    CAXRequestAdminUserWithNoPasswordResp() : CAXAdminResponse(kAXTypeAdminUserWithNoPassword) {}
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    // Stays at -1 until a record id is filled in or read.
    int32_t m_recordId = -1;
};

// 145: option group and (tag, value) pairs.
class CAXRequestAdminUpdateEditServerDbOptions : public CAXAdminRequest {
public:
    CAXRequestAdminUpdateEditServerDbOptions();
    ~CAXRequestAdminUpdateEditServerDbOptions() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    int16_t m_group = 0;
    // Only the listed pairs travel, in contrast to 90, which sends a whole CServerDbOptions. A
    // sender that changes one option needs one pair.
    std::unique_ptr<CAXDropdownData> m_pairs;
};

// Has no fields, so which edit is to be dropped must be known to the receiver already.
class CAXRequestAdminCancelEditServerDbOptions : public CAXAdminRequest {
public:
    CAXRequestAdminCancelEditServerDbOptions() : CAXAdminRequest(kAXTypeAdminCancelEditServerDbOptions) {}
};

// Carries no options. What gets saved can only be what the receiver holds by then, so changes have
// to be sent before this request.
class CAXRequestAdminSaveEditServerDbOptions : public CAXAdminRequest {
public:
    CAXRequestAdminSaveEditServerDbOptions() : CAXAdminRequest(kAXTypeAdminSaveEditServerDbOptions) {}
};

class CAXRequestAdminServerStartupStatus : public CAXAdminRequest {
public:
    CAXRequestAdminServerStartupStatus() : CAXAdminRequest(kAXTypeAdminServerStartupStatus) {}
};

class CAXRequestAdminServerStartupStatusResp : public CAXAdminResponse {
public:
    CAXRequestAdminServerStartupStatusResp() : CAXAdminResponse(kAXTypeAdminServerStartupStatus) {}
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    // The logon answer has an int32_t field for the startup status as well; this request lets a
    // client ask again without a new logon.
    int32_t m_status = 0;
};

class CAXRequestAddRemoveAdminUsers : public CAXAdminRequest {
public:
    CAXRequestAddRemoveAdminUsers() : CAXAdminRequest(kAXTypeAddRemoveAdminUsers) {}
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    // One request covers both directions: 0 adds, any other value removes.
    uint8_t m_remove = 0;
    // Several ids share one string here, unlike m_ids in CAXRequestMailProcess, which is an array.
    CAXString m_ids;
};

class CAXRequestSaveCancelAdminUsers : public CAXAdminRequest {
public:
    CAXRequestSaveCancelAdminUsers();
    ~CAXRequestSaveCancelAdminUsers() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    // Starts at 0, which means save; a sender that wants to discard the changes must set it.
    uint8_t m_cancel = 0;
    std::unique_ptr<CNVUserList> m_admins;
};

// Carries no password despite its name, so the check can concern only data the receiver already
// has.
class CAXRequestAdminCheckSuperUserPassword : public CAXAdminRequest {
public:
    CAXRequestAdminCheckSuperUserPassword() : CAXAdminRequest(kAXTypeAdminCheckSuperUserPassword) {}
};

// Names no user, so the receiver has to decide from what it knows about the sender.
class CAXRequestAdminIsSuperUser : public CAXAdminRequest {
public:
    CAXRequestAdminIsSuperUser() : CAXAdminRequest(kAXTypeAdminIsSuperUser) {}
};

// Brings the address, port and password to try along with it, so values can be tested without
// first being saved.
class CAXRequestAdminTestConnection : public CAXAdminRequest {
public:
    CAXRequestAdminTestConnection() : CAXAdminRequest(kAXTypeAdminTestConnection) {}
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    CAXString m_address;
    int16_t m_port = 0;
    CAXString m_password;
};

class CAXRequestAdminFindDirectoryServers : public CAXAdminRequest {
public:
    CAXRequestAdminFindDirectoryServers() : CAXAdminRequest(kAXTypeAdminFindDirectoryServers) {}
};

// The directory servers that answered: address and TCP port each.
class CAXRequestAdminFindDirectoryServersResp : public CAXAdminResponse {
public:
    CAXRequestAdminFindDirectoryServersResp() : CAXAdminResponse(kAXTypeAdminFindDirectoryServers) {}
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    // The address is a std::string and the port is signed, so a high port appears negative, as
    // with m_serverPort above.
    struct Server {
        std::string address;
        int16_t port = 0;
    };
    // Absent list: count -1.
    bool m_present = false;
    // Meaningful only when m_present is true. Here the count takes the place of the 16-bit marker:
    // -1 for no list, 0 for a list without servers, 2 for a list of two.
    std::vector<Server> m_servers;
};

// Holds the new password alone. The account it applies to is not named, so the receiver must know
// it by other means.
class CAXRequestAdminUserChangePassword : public CAXAdminRequest {
public:
    CAXRequestAdminUserChangePassword() : CAXAdminRequest(kAXTypeAdminUserChangePassword) {}
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    CAXString m_newPassword;
};

class CAXRequestAdminUserChangePasswordResp : public CAXAdminResponse {
public:
    CAXRequestAdminUserChangePasswordResp() : CAXAdminResponse(kAXTypeAdminUserChangePassword) {}
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    int32_t m_value = 0;
};

// The admin family's classes for a program's own message table: every type
// id of the admin protocol with its request class and the response class
// that reads its answer (none: the plain response).
std::vector<AXOwnMessageClasses> AdminMessageClasses();
