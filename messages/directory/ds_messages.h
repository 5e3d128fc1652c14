// The directory protocol's messages (types 2048 to 2080), one set of classes
// for the directory server, its admin program and the product servers: the
// admin program's requests and responses field by field, the product
// servers' messages, and the factory that turns a received buffer into one
// of them. One thread at a time per message; the factory is read-only and
// safe for concurrent use.
#pragma once

#include <cstdint>
#include <memory>

#include "messages/directory/ds_records.h"
#include "foundation/protocol/ax_message_factory.h"
#include "foundation/protocol/ax_request.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_dropdown.h"
#include "model/person.h"

enum : uint16_t {
    kDSAdminLogon = 2048,
    kDSAdminLogoff = 2049,
    kDSServerLogon = 2050,
    kDSSaveUser = 2052,
    kDSAXAdminLogon = 2053,
    kDSGetUserList = 2054,
    kDSChangeActivation = 2058,
    kDSAdminLogList = 2059,
    kDSAdminDeleteLog = 2060,
    kDSAdminServerDbOptions = 2061,
    kDSAdminSaveServerDbOptions = 2062,
    kDSAdminAddEditUser = 2063,
    kDSAdminDeleteUser = 2064,
    kDSAdminUserList = 2065,
    kDSUserLogon = 2067,
    kDSUserLogoff = 2068,
    kDSAdminExportRecords = 2069,
    kDSAdminImportXMLFile = 2070,
    kDSProductServerStartup = 2071,
    kDSProductServerShutdown = 2072,
    kDSUpdateProductServer = 2073,
    kDSCheckUserName = 2074,
    kDSChangePassword = 2076,
    kDSProductUserChangePassword = 2077,
    kDSGetUpdateTimeStamp = 2079,
    kDSReconnectProductServer = 2080,
};

// An object field held by a message: deleted with the message only when owned.
template <class T>
class CDSOwnedField {
public:
    CDSOwnedField() = default;
    CDSOwnedField(const CDSOwnedField&) = delete;
    CDSOwnedField& operator=(const CDSOwnedField&) = delete;
    ~CDSOwnedField() { Reset(); }
    T* Get() const { return m_object; }
    bool IsOwned() const { return m_owned; }
    // Holds the object; owned says whether the message deletes it.
    void Set(T* object, bool owned) {
        Reset();
        m_object = object;
        m_owned = owned;
    }
    // Hands the object to the caller; the field holds nothing afterwards.
    // Null when it held an object it did not own (the caller copies then).
    T* Release() {
        T* taken = m_owned ? m_object : nullptr;
        m_object = nullptr;
        m_owned = false;
        return taken;
    }
    void Reset() {
        if (m_owned) delete m_object;
        m_object = nullptr;
        m_owned = false;
    }

private:
    T* m_object = nullptr;
    bool m_owned = false;
};

// A request or response class without a body.
template <class Base, uint16_t Type>
class CDSNoBody : public Base {
public:
    CDSNoBody() { this->SetType(Type); }
    bool Reset() override { return Base::Reset(); }
    bool Prepare() override { return Base::Prepare(); }
    bool Write(CAXReqBuffer& buffer) override { return Base::Write(buffer); }
    bool Read(CAXReqBuffer& buffer) override { return Base::Read(buffer); }
};

// Base of the requests: plain CAXRequest with an empty Reset/Prepare/Write/Read.
class CDSRequest : public CAXRequest {
public:
    bool Reset() override { return true; }
    bool Prepare() override { return true; }
    bool Write(CAXReqBuffer&) override { return true; }
    bool Read(CAXReqBuffer&) override { return true; }
};

using CDSRequestAdminLogoff = CDSNoBody<CDSRequest, kDSAdminLogoff>;
using CDSRequestAdminLogList = CDSNoBody<CDSRequest, kDSAdminLogList>;
using CDSRequestAdminServerDbOptions = CDSNoBody<CDSRequest, kDSAdminServerDbOptions>;
using CDSRequestAdminUserList = CDSNoBody<CDSRequest, kDSAdminUserList>;
using CDSRequestGetUpdateTimeStamp = CDSNoBody<CDSRequest, kDSGetUpdateTimeStamp>;
using CDSRequestAdminLogonResp = CDSNoBody<CAXRequestResponse, kDSAdminLogon>;
using CDSRequestUserLogonResp = CDSNoBody<CAXRequestResponse, kDSUserLogon>;
using CDSRequestUserLogoffResp = CDSNoBody<CAXRequestResponse, kDSUserLogoff>;

// 2048: string login name, string password, u8 check-expiry flag.
class CDSRequestAdminLogon : public CDSRequest {
public:
    CDSRequestAdminLogon();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    CAXString m_loginName;
    CAXString m_password;
    uint8_t m_checkExpiry = 0;
};

// 2050: string communication password; then, when not empty, the string
// mark the product server's last log-on from its address was given (a
// sender without one sends nothing more, and a reader finds none).
class CDSRequestServerLogon : public CDSRequest {
public:
    CDSRequestServerLogon();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    CAXString m_commPassword;
    CAXString m_mark;
};

// Responses 2050 and 2079: i16 marker 1, date-time.
class CDSTimeStampResp : public CAXRequestResponse {
public:
    explicit CDSTimeStampResp(uint16_t type);
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    CNVDateTime m_timeStamp;
};
// 2050's response goes on, when not empty, with the string mark that the
// product server presents at its next log-ons from its address: while it
// holds it, other parties' failures from that address never hold it back.
class CDSRequestServerLogonResp : public CDSTimeStampResp {
public:
    CDSRequestServerLogonResp() : CDSTimeStampResp(kDSServerLogon) {}
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    CAXString m_mark;
};
class CDSRequestGetUpdateTimeStampResp : public CDSTimeStampResp {
public:
    CDSRequestGetUpdateTimeStampResp() : CDSTimeStampResp(kDSGetUpdateTimeStamp) {}
};

// 2052: u8 marker + user, u8 new-record flag.
class CDSRequestSaveUser : public CDSRequest {
public:
    CDSRequestSaveUser();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    CDSOwnedField<CNVUser> m_user;
    uint8_t m_newRecord = 0;
};
// 2052 response, and 2063's request body: u8 marker + user.
class CDSRequestSaveUserResp : public CAXRequestResponse {
public:
    CDSRequestSaveUserResp();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    CDSOwnedField<CNVUser> m_user;
};

// 2053 and 2067: strings login name, password, client address, i16 ignored.
class CDSUserLogonBody : public CDSRequest {
public:
    explicit CDSUserLogonBody(uint16_t type);
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    CAXString m_loginName;
    CAXString m_password;
    CAXString m_clientAddress;
    int16_t m_productCode = 0;
};
class CDSRequestAXAdminLogon : public CDSUserLogonBody {
public:
    CDSRequestAXAdminLogon() : CDSUserLogonBody(kDSAXAdminLogon) {}
};
class CDSRequestUserLogon : public CDSUserLogonBody {
public:
    CDSRequestUserLogon() : CDSUserLogonBody(kDSUserLogon) {}
};
// 2053 response: one byte, written 0.
class CDSRequestAXAdminLogonResp : public CAXRequestResponse {
public:
    CDSRequestAXAdminLogonResp();
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    uint8_t m_value = 0;
};

// 2054: drop-down of login names.
class CDSRequestGetUserList : public CDSRequest {
public:
    CDSRequestGetUserList();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    CAXDropdownData m_names;
};
// 2054 and 2073 responses: u8 marker + user list, u8 marker + date-time
// (2073 adds u8 re-register flag).
class CDSUserListTimeResp : public CAXRequestResponse {
public:
    CDSUserListTimeResp(uint16_t type, bool withReregister);
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    CDSOwnedField<CNVUserList> m_users;
    CNVDateTime m_timeStamp;
    uint8_t m_reregister = 0;

private:
    bool m_withReregister;
};
class CDSRequestGetUserListResp : public CDSUserListTimeResp {
public:
    CDSRequestGetUserListResp() : CDSUserListTimeResp(kDSGetUserList, false) {}
};
class CDSRequestUpdateProductServerResp : public CDSUserListTimeResp {
public:
    CDSRequestUpdateProductServerResp() : CDSUserListTimeResp(kDSUpdateProductServer, true) {}
};

// 2058: drop-down of login names, u8 active flag.
class CDSRequestChangeActivation : public CDSRequest {
public:
    CDSRequestChangeActivation();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    CAXDropdownData m_names;
    uint8_t m_active = 0;
};

// 2059 response: i16 marker, log list.
class CDSRequestAdminLogListResp : public CAXRequestResponse {
public:
    CDSRequestAdminLogListResp();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    CDSOwnedField<CDSLogMessageList> m_list;
};

// 2060: i32 delete-all flag, date-time limit.
class CDSRequestAdminDeleteLog : public CDSRequest {
public:
    CDSRequestAdminDeleteLog();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    bool m_deleteAll = false;
    CNVDateTime m_limit;
};

// 2061 response: u8 marker + options, i32 platform flag.
class CDSRequestAdminServerDbOptionsResp : public CAXRequestResponse {
public:
    CDSRequestAdminServerDbOptionsResp();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    CDSOwnedField<CDSDbOptions> m_options;
    int32_t m_platformFlag = 0;
};

// 2062: u8 marker + options.
class CDSRequestAdminSaveServerDbOptions : public CDSRequest {
public:
    CDSRequestAdminSaveServerDbOptions();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    CDSOwnedField<CDSDbOptions> m_options;
};

// 2063: u8 marker + user.
class CDSRequestAdminAddEditUser : public CDSRequest {
public:
    CDSRequestAdminAddEditUser();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    CDSOwnedField<CNVUser> m_user;
};
// 2063 response and 2064 request: one i32 record id.
class CDSRequestAdminAddEditUserResp : public CAXRequestResponse {
public:
    CDSRequestAdminAddEditUserResp();
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    int32_t m_recordId = -1;
};
class CDSRequestAdminDeleteUser : public CDSRequest {
public:
    CDSRequestAdminDeleteUser();
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    int32_t m_recordId = -1;
};

// 2065 response: u8 marker + user list.
class CDSRequestAdminUserListResp : public CAXRequestResponse {
public:
    CDSRequestAdminUserListResp();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    CDSOwnedField<CNVUserList> m_users;
};

// 2068: strings login name, client address, i16 ignored.
class CDSRequestUserLogoff : public CDSRequest {
public:
    CDSRequestUserLogoff();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    CAXString m_loginName;
    CAXString m_clientAddress;
    int16_t m_productCode = 0;
};

// 2069: u8 scramble-passwords flag, 1 at construction.
class CDSRequestAdminExportRecords : public CDSRequest {
public:
    CDSRequestAdminExportRecords();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    uint8_t m_scramblePasswords = 1;
};
// 2069 response: the file-transfer response fields; the XML file is the payload.
class CDSRequestAdminExportRecordsResp : public CAXRequestFileTransferResponse {
public:
    CDSRequestAdminExportRecordsResp();
};

// 2070: the file-transfer fields, then u8 validate-only flag (0 at construction).
class CDSRequestAdminImportXMLFile : public CAXRequestFileTransfer {
public:
    CDSRequestAdminImportXMLFile();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    uint8_t m_validateOnly = 0;
};

// 2071, 2072, 2073: i16 product code.
class CDSProductCodeBody : public CDSRequest {
public:
    explicit CDSProductCodeBody(uint16_t type);
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    int16_t m_productCode = 0;
};
class CDSRequestProductServerStartup : public CDSProductCodeBody {
public:
    CDSRequestProductServerStartup() : CDSProductCodeBody(kDSProductServerStartup) {}
};
class CDSRequestProductServerShutdown : public CDSProductCodeBody {
public:
    CDSRequestProductServerShutdown() : CDSProductCodeBody(kDSProductServerShutdown) {}
};
class CDSRequestUpdateProductServer : public CDSProductCodeBody {
public:
    CDSRequestUpdateProductServer() : CDSProductCodeBody(kDSUpdateProductServer) {}
};
// 2080: i16 product code (the rest is not read: the directory refuses it).
class CDSRequestReconnectProductServer : public CDSProductCodeBody {
public:
    CDSRequestReconnectProductServer() : CDSProductCodeBody(kDSReconnectProductServer) {}
};

// 2074: string login name.
class CDSRequestCheckUserName : public CDSRequest {
public:
    CDSRequestCheckUserName();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    CAXString m_loginName;
};

// 2076 (admin) and 2077 (product server): strings login name, new password.
class CDSChangePasswordBody : public CDSRequest {
public:
    explicit CDSChangePasswordBody(uint16_t type);
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    CAXString m_loginName;
    CAXString m_newPassword;
};
class CDSRequestChangePassword : public CDSChangePasswordBody {
public:
    CDSRequestChangePassword() : CDSChangePasswordBody(kDSChangePassword) {}
};
// The refusal of a password change whose old password is not the user's.
inline constexpr const char kOriginalPasswordMismatchText[] = "Original password doesn't match, please try again.";

// 2077 also carries, behind the new password, the password it replaces: the
// directory changes nothing unless that is the user's (a body without it
// reads it as empty).
class CDSRequestProductUserChangePassword : public CDSChangePasswordBody {
public:
    CDSRequestProductUserChangePassword() : CDSChangePasswordBody(kDSProductUserChangePassword) {}
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;
    CAXString m_oldPassword;
};

// Whether the directory's catalogue lists the type id (1, 2, 3, 121 and 2048-2080 as listed).
bool IsDirectoryMessageType(uint16_t typeId);
// The factory of the directory server, its admin program and the product
// servers' directory connections.
const CAXMessageFactory& DirectoryMessageFactory();
// The received buffer's message object, or null: a request of a type outside
// the catalogue, a body its class refuses, or no memory. A response of a type
// without a class of its own is the plain response.
std::unique_ptr<CAXRequest> CreateRequestObject(CAXReqBuffer& buffer);
