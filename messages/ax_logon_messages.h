// The log-on messages: Logon (opens a user session on one project and
// brings the session's lookup, options, rights, field security, display
// settings and workflow), Logoff, and the SOAP session information.
// One thread at a time per message.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/protocol/ax_request.h"
#include "foundation/values/ax_array.h"
#include "foundation/values/ax_string.h"

class CAXDbOptions;
class CAXLookup;
class CDefectWorkflow;
class CFieldDisplayNameLookupList;
class CFieldSecurityList;
class CUserDisplaySettings;
class SCCIProjectPathRecordList;

constexpr uint16_t kAXTypeLogon = 4;
constexpr uint16_t kAXTypeLogoff = 5;
constexpr uint16_t kAXTypeSoapInfo = 180;

// Registers the classes of this family with the message factory; false when
// the index refuses one of them.
bool RegisterLogonMessages();

// Type 4: i32 database id, strings user name, password, client text, u8, i16.
class CAXRequestLogon : public CAXRequest {
public:
    CAXRequestLogon();
    bool Reset() override;
    bool Prepare() override { return true; }
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_databaseId = 0;
    CAXString m_userName;
    CAXString m_password;
    CAXString m_clientText;
    uint8_t m_flag = 0;
    int16_t m_value = 4;
};

class CAXRequestLogoff : public CAXRequest {
public:
    CAXRequestLogoff() : CAXRequest(kAXTypeLogoff) {}
    bool Reset() override { return true; }
    bool Prepare() override { return true; }
    bool Write(CAXReqBuffer&) override { return true; }
    bool Read(CAXReqBuffer&) override { return true; }
};

class CAXRequestSoapInfo : public CAXRequest {
public:
    CAXRequestSoapInfo() : CAXRequest(kAXTypeSoapInfo) {}
    bool Reset() override { return true; }
    bool Prepare() override { return true; }
    bool Write(CAXReqBuffer&) override { return true; }
    bool Read(CAXReqBuffer&) override { return true; }
};

// An object a response reads and owns until a receiver takes it over.
template <class T>
struct AXOwnedObject {
    T* object = nullptr;
    uint8_t owns = 1;

    ~AXOwnedObject() { Drop(); }
    void Drop() {
        if (owns != 0) delete object;
        object = nullptr;
        owns = 1;
    }
    // Holds the object without owning it (a sender that only points to it).
    void Point(T* target) {
        Drop();
        object = target;
        owns = 0;
    }
    // Hands the object to the caller, who deletes it.
    T* TakeOver() {
        owns = 0;
        return object;
    }
};

// The session data shared by the log-on and the SOAP information responses.
struct AXSessionPayload {
    AXOwnedObject<CAXLookup> lookup;
    AXOwnedObject<CAXDbOptions> options;
    AXOwnedObject<SCCIProjectPathRecordList> sccPaths;
    AXOwnedObject<CUserDisplaySettings> displaySettings;
    AXOwnedObject<CAdvDynamicArray> deniedRights;
    AXOwnedObject<CAdvDynamicArray> deniedExtraRights;
    AXOwnedObject<CFieldSecurityList> fieldSecurity;
    AXOwnedObject<CDefectWorkflow> workflow;
};

// Type 4 response: i16 session flags, i32 value, then presence bytes and the
// lookup, options, source-control paths, display settings, denied rights,
// denied extra rights, field security; two strings; display-name lookup,
// workflow and the restriction list behind presence bytes.
class CAXRequestLogonResp : public CAXRequestResponse {
public:
    CAXRequestLogonResp();
    ~CAXRequestLogonResp() override;
    bool Write(CAXReqBuffer& buffer) override;
    // False when a present object could not be read whole.
    bool Read(CAXReqBuffer& buffer) override;

    int16_t m_sessionFlags = 0;
    int32_t m_value = 0;
    AXSessionPayload m_payload;
    CAXString m_text1;
    CAXString m_text2;
    AXOwnedObject<CFieldDisplayNameLookupList> m_displayNameLookup;
    AXOwnedObject<CAdvDynamicArray> m_restrictions;
};

// Type 180 response: i32 value, the payload without the display-name lookup
// and the restriction list, the workflow, two strings.
class CAXRequestSoapInfoResp : public CAXRequestResponse {
public:
    CAXRequestSoapInfoResp();
    ~CAXRequestSoapInfoResp() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_value = 0;
    AXSessionPayload m_payload;
    CAXString m_text1;
    CAXString m_text2;
};
