// The session service messages: the rights and field security of the user's
// group, the session's lookup object, the queued change notifications, the
// active sessions and their ending, the project administration commands and
// the change of the user's own password. One thread at a time per message.
#pragma once

#include <cstdint>

#include "messages/ax_message_parts.h"
#include "model/field_display_name.h"
#include "model/field_security.h"

class CAXLookup;
class CChangeNotificationList;

constexpr uint16_t kAXTypeGetSessionSecurityList = 55;
constexpr uint16_t kAXTypeGetLookupObject = 56;
constexpr uint16_t kAXTypeGetChangeNotifications = 68;
constexpr uint16_t kAXTypeGetActiveSessions = 93;
constexpr uint16_t kAXTypeTimeoutSessions = 94;
constexpr uint16_t kAXTypeGetProjectAdminAvail = 149;
constexpr uint16_t kAXTypeGetSessionSecurityAndRenamableFields = 179;
constexpr uint16_t kAXTypeUserChangePassword = 262;

// Registers the classes of this family with the message factory; true.
bool RegisterSessionMessages();

class CAXRequestGetSessionSecurityList : public CAXRequestWithoutFields {
public:
    CAXRequestGetSessionSecurityList() : CAXRequestWithoutFields(kAXTypeGetSessionSecurityList) {}
};

// Type 55 response: four optional parts, each behind a presence byte.
class CAXRequestGetSessionSecurityListResp : public CAXRequestResponse {
public:
    CAXRequestGetSessionSecurityListResp();
    ~CAXRequestGetSessionSecurityListResp() override;
    bool Write(CAXReqBuffer& buffer) override;
    // False when a present part cannot be read whole.
    bool Read(CAXReqBuffer& buffer) override;

    AXOwnedObject<CAdvDynamicArray> m_deniedRights;
    AXOwnedObject<CAdvDynamicArray> m_deniedDirectoryRights;
    AXOwnedObject<CFieldSecurityList> m_fieldSecurity;
    AXOwnedObject<CAdvDynamicArray> m_deniedEvents;
};

// Type 56: u8 pending (1 asks for the lookup rebuilt after a change).
class CAXRequestGetLookupObject : public CAXRequestWithFields {
public:
    CAXRequestGetLookupObject();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    uint8_t m_pending = 0;
};

class CAXRequestGetLookupObjectResp : public CAXRequestResponse {
public:
    CAXRequestGetLookupObjectResp();
    ~CAXRequestGetLookupObjectResp() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    AXOwnedObject<CAXLookup> m_lookup;
};

class CAXRequestGetChangeNotifications : public CAXRequestWithoutFields {
public:
    CAXRequestGetChangeNotifications() : CAXRequestWithoutFields(kAXTypeGetChangeNotifications) {}
};

class CAXRequestGetChangeNotificationsResp : public CAXRequestResponse {
public:
    CAXRequestGetChangeNotificationsResp();
    ~CAXRequestGetChangeNotificationsResp() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    AXOwnedObject<CChangeNotificationList> m_notifications;
};

class CAXRequestGetActiveSessions : public CAXRequestWithoutFields {
public:
    CAXRequestGetActiveSessions() : CAXRequestWithoutFields(kAXTypeGetActiveSessions) {}
};

// Types 93 and 94 response: the web sessions and the other sessions of the
// project (value: session id, text: the session's display text); each the
// count -1 when missing.
class CAXRequestGetActiveSessionsResp : public CAXRequestResponse {
public:
    CAXRequestGetActiveSessionsResp();
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    AXOwnedObject<CAXDropdownData> m_webSessions;
    AXOwnedObject<CAXDropdownData> m_otherSessions;

protected:
    explicit CAXRequestGetActiveSessionsResp(uint16_t type);
};

// Type 94: the web sessions and the other sessions to end (session ids).
class CAXRequestTimeoutSessions : public CAXRequestWithFields {
public:
    CAXRequestTimeoutSessions();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    CAdvDynamicArray m_webSessions;
    CAdvDynamicArray m_otherSessions;
};

class CAXRequestTimeoutSessionsResp : public CAXRequestGetActiveSessionsResp {
public:
    CAXRequestTimeoutSessionsResp() : CAXRequestGetActiveSessionsResp(kAXTypeTimeoutSessions) {}
};

class CAXRequestGetProjectAdminAvail : public CAXRequestWithoutFields {
public:
    CAXRequestGetProjectAdminAvail() : CAXRequestWithoutFields(kAXTypeGetProjectAdminAvail) {}
};

// Type 149 response: i16 administration flags, i16 list availability flags,
// the field display names.
class CAXRequestGetProjectAdminAvailResp : public CAXRequestResponse {
public:
    CAXRequestGetProjectAdminAvailResp();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int16_t m_adminFlags = 0;
    int16_t m_listFlags = 0;
    CFieldDisplayNameLookupList m_displayNames;
};

class CAXRequestGetSessionSecurityAndRenamableFields : public CAXRequestWithoutFields {
public:
    CAXRequestGetSessionSecurityAndRenamableFields()
        : CAXRequestWithoutFields(kAXTypeGetSessionSecurityAndRenamableFields) {}
};

// Type 179 response: denied rights, field security and field display names,
// all three always present.
class CAXRequestGetSessionSecurityAndRenamableFieldsResp : public CAXRequestResponse {
public:
    CAXRequestGetSessionSecurityAndRenamableFieldsResp();
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    CAdvDynamicArray m_deniedRights;
    CFieldSecurityList m_fieldSecurity;
    CFieldDisplayNameLookupList m_displayNames;
};

// Type 262: the new password, then the password it replaces (the body is
// enciphered when the cipher is on). The server changes nothing unless the
// old password is the user's; a body without it reads it as empty.
class CAXRequestUserChangePassword : public CAXRequestWithFields {
public:
    CAXRequestUserChangePassword();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    CAXString m_newPassword;
    CAXString m_oldPassword;
};

// Type 262 response: two i16 values and two texts that the server copies
// from the session and its login record.
class CAXRequestUserChangePasswordResp : public CAXRequestResponse {
public:
    CAXRequestUserChangePasswordResp();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int16_t m_value1 = 0;
    int16_t m_value2 = 4;
    CAXString m_text1;
    CAXString m_text2;
};

class CSecurity;

// The administration flags of the 149 answer for a session's rights; the two
// top bits are the project option bits of the list availability flags,
// which the caller reads from the options (both on when there are none).
int16_t ComputeProjectAdminFlags(const CSecurity& rights, bool optionBit14, bool optionBit15);
