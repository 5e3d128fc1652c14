/*
 * Registers and serializes the session messages, and computes the administration flags of the type
 * 149 answer. Here Write and Read are separate methods, so each pair must handle the same fields
 * in the same order. Responses first pass through CAXRequestResponse, while requests carry their
 * own fields alone. Optional parts go through WriteOptional and ReadOptional; parts held by value
 * are written without such a wrapper. The flag computation touches no message: it turns a
 * session's rights and two option bits into one 16-bit value.
 */
#include "messages/ax_session_messages.h"

#include "foundation/protocol/ax_message_factory.h"
#include "model/change_notification.h"
#include "model/lookup.h"
#include "model/session_rights.h"

using namespace axmsg;

namespace {
// Grow step for the buffer of the lookup response, the one message here that sets its own.
constexpr uint32_t kLookupGrowStep = 4096;
}

bool RegisterSessionMessages() {
    // Request and response share one type number, so each call hands over both creators; swapping
    // them would build the wrong class for a direction.
    RegisterMessageClasses(kAXTypeGetSessionSecurityList, AXCreateRequest<CAXRequestGetSessionSecurityList>,
                           AXCreateResponse<CAXRequestGetSessionSecurityListResp>);
    RegisterMessageClasses(kAXTypeGetLookupObject, AXCreateRequest<CAXRequestGetLookupObject>,
                           AXCreateResponse<CAXRequestGetLookupObjectResp>);
    RegisterMessageClasses(kAXTypeGetChangeNotifications, AXCreateRequest<CAXRequestGetChangeNotifications>,
                           AXCreateResponse<CAXRequestGetChangeNotificationsResp>);
    RegisterMessageClasses(kAXTypeGetActiveSessions, AXCreateRequest<CAXRequestGetActiveSessions>,
                           AXCreateResponse<CAXRequestGetActiveSessionsResp>);
    RegisterMessageClasses(kAXTypeTimeoutSessions, AXCreateRequest<CAXRequestTimeoutSessions>,
                           AXCreateResponse<CAXRequestTimeoutSessionsResp>);
    RegisterMessageClasses(kAXTypeGetProjectAdminAvail, AXCreateRequest<CAXRequestGetProjectAdminAvail>,
                           AXCreateResponse<CAXRequestGetProjectAdminAvailResp>);
    RegisterMessageClasses(kAXTypeGetSessionSecurityAndRenamableFields,
                           AXCreateRequest<CAXRequestGetSessionSecurityAndRenamableFields>,
                           AXCreateResponse<CAXRequestGetSessionSecurityAndRenamableFieldsResp>);
    RegisterMessageClasses(kAXTypeUserChangePassword, AXCreateRequest<CAXRequestUserChangePassword>,
                           AXCreateResponse<CAXRequestUserChangePasswordResp>);
    return true;
}

// ------------------------------------------------------------------ 55

CAXRequestGetSessionSecurityListResp::CAXRequestGetSessionSecurityListResp()
    : CAXRequestResponse(kAXTypeGetSessionSecurityList) {}
CAXRequestGetSessionSecurityListResp::~CAXRequestGetSessionSecurityListResp() = default;

// The four parts have no tags to tell them apart, three of them even being of the same type, so
// only their order says which is which.
bool CAXRequestGetSessionSecurityListResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    WriteOptional(buffer, m_deniedRights);
    WriteOptional(buffer, m_deniedDirectoryRights);
    WriteOptional(buffer, m_fieldSecurity);
    WriteOptional(buffer, m_deniedEvents);
    return true;
}

// The && chain stops at the first part that fails, leaving the later members as they were; a
// caller must not use the message after false.
bool CAXRequestGetSessionSecurityListResp::Read(CAXReqBuffer& buffer) {
    return CAXRequestResponse::Read(buffer) && ReadOptional(buffer, m_deniedRights) &&
           ReadOptional(buffer, m_deniedDirectoryRights) && ReadOptional(buffer, m_fieldSecurity) &&
           ReadOptional(buffer, m_deniedEvents);
}

// ------------------------------------------------------------------ 56

CAXRequestGetLookupObject::CAXRequestGetLookupObject() : CAXRequestWithFields(kAXTypeGetLookupObject) {}

bool CAXRequestGetLookupObject::Reset() {
    m_pending = 0;
    return true;
}
bool CAXRequestGetLookupObject::Write(CAXReqBuffer& buffer) {
    buffer.WriteByte(m_pending);
    return true;
}
bool CAXRequestGetLookupObject::Read(CAXReqBuffer& buffer) {
    buffer.ReadByte(m_pending);
    return true;
}

CAXRequestGetLookupObjectResp::CAXRequestGetLookupObjectResp() : CAXRequestResponse(kAXTypeGetLookupObject) {}
// Defined here, where the lookup's full type is included; the header only forward-declares it.
CAXRequestGetLookupObjectResp::~CAXRequestGetLookupObjectResp() = default;

bool CAXRequestGetLookupObjectResp::Write(CAXReqBuffer& buffer) {
    // Set before the first write, so that it already holds while the response prefix and the
    // lookup are added.
    buffer.SetGrowStep(kLookupGrowStep);
    CAXRequestResponse::Write(buffer);
    WriteOptional(buffer, m_lookup);
    return true;
}
bool CAXRequestGetLookupObjectResp::Read(CAXReqBuffer& buffer) {
    return CAXRequestResponse::Read(buffer) && ReadOptional(buffer, m_lookup);
}

// ------------------------------------------------------------------ 68

CAXRequestGetChangeNotificationsResp::CAXRequestGetChangeNotificationsResp()
    : CAXRequestResponse(kAXTypeGetChangeNotifications) {}
// As with the lookup, the list type is complete only in this source file, not in the header.
CAXRequestGetChangeNotificationsResp::~CAXRequestGetChangeNotificationsResp() = default;

bool CAXRequestGetChangeNotificationsResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    WriteOptional(buffer, m_notifications);
    return true;
}
bool CAXRequestGetChangeNotificationsResp::Read(CAXReqBuffer& buffer) {
    return CAXRequestResponse::Read(buffer) && ReadOptional(buffer, m_notifications);
}

// ------------------------------------------------------------------ 93, 94

CAXRequestGetActiveSessionsResp::CAXRequestGetActiveSessionsResp()
    : CAXRequestGetActiveSessionsResp(kAXTypeGetActiveSessions) {}
// Lets the type 94 response reuse this class with its own number. The public constructor delegates
// here with 93, so both answers have the same fields, Write and Read.
CAXRequestGetActiveSessionsResp::CAXRequestGetActiveSessionsResp(uint16_t type) : CAXRequestResponse(type) {}

// Web sessions go first, then the others. Both lists have the same form, so a swap would still
// read without error but mix up the two kinds.
bool CAXRequestGetActiveSessionsResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    WriteDropdown(buffer, m_webSessions);
    WriteDropdown(buffer, m_otherSessions);
    return true;
}
bool CAXRequestGetActiveSessionsResp::Read(CAXReqBuffer& buffer) {
    return CAXRequestResponse::Read(buffer) && ReadDropdown(buffer, m_webSessions) &&
           ReadDropdown(buffer, m_otherSessions);
}

CAXRequestTimeoutSessions::CAXRequestTimeoutSessions() : CAXRequestWithFields(kAXTypeTimeoutSessions) {}

// Passes the full current count of each array: with 3 ids the call is RemoveItems(3, 1). The
// arrays are members held by value, so they are emptied in place rather than dropped.
bool CAXRequestTimeoutSessions::Reset() {
    m_webSessions.RemoveItems(static_cast<uint32_t>(m_webSessions.GetCount()), 1);
    m_otherSessions.RemoveItems(static_cast<uint32_t>(m_otherSessions.GetCount()), 1);
    return true;
}
// Only ids travel in this direction, not the display texts of the type 93 answer, hence WriteIds
// instead of WriteDropdown.
bool CAXRequestTimeoutSessions::Write(CAXReqBuffer& buffer) {
    WriteIds(buffer, m_webSessions);
    WriteIds(buffer, m_otherSessions);
    return true;
}
bool CAXRequestTimeoutSessions::Read(CAXReqBuffer& buffer) {
    return ReadIds(buffer, m_webSessions) && ReadIds(buffer, m_otherSessions);
}

// ------------------------------------------------------------------ 149

CAXRequestGetProjectAdminAvailResp::CAXRequestGetProjectAdminAvailResp()
    : CAXRequestResponse(kAXTypeGetProjectAdminAvail) {}

bool CAXRequestGetProjectAdminAvailResp::Reset() {
    m_adminFlags = 0;
    m_listFlags = 0;
    return CAXRequestResponse::Reset();
}
// The two flag words have the same width, so their order alone tells administration flags from
// list flags.
bool CAXRequestGetProjectAdminAvailResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    buffer.WriteShort(m_adminFlags).WriteShort(m_listFlags);
    m_displayNames.WriteToBuffer(buffer);
    return true;
}
// The prefix must be read first, as the flags follow it directly. After that the result is that of
// the display names, the last part.
bool CAXRequestGetProjectAdminAvailResp::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    buffer.ReadShort(m_adminFlags);
    buffer.ReadShort(m_listFlags);
    return m_displayNames.ReadFromBuffer(buffer);
}

// ------------------------------------------------------------------ 179

CAXRequestGetSessionSecurityAndRenamableFieldsResp::CAXRequestGetSessionSecurityAndRenamableFieldsResp()
    : CAXRequestResponse(kAXTypeGetSessionSecurityAndRenamableFields) {}

// These parts are members, not owned pointers, so there is no null case and no presence byte as in
// type 55. An empty list is still written.
bool CAXRequestGetSessionSecurityAndRenamableFieldsResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    WriteIds(buffer, m_deniedRights);
    m_fieldSecurity.WriteToBuffer(buffer);
    m_displayNames.WriteToBuffer(buffer);
    return true;
}
bool CAXRequestGetSessionSecurityAndRenamableFieldsResp::Read(CAXReqBuffer& buffer) {
    return CAXRequestResponse::Read(buffer) && ReadIds(buffer, m_deniedRights) &&
           m_fieldSecurity.ReadFromBuffer(buffer) && m_displayNames.ReadFromBuffer(buffer);
}

// ------------------------------------------------------------------ 262

CAXRequestUserChangePassword::CAXRequestUserChangePassword()
    : CAXRequestWithFields(kAXTypeUserChangePassword) {}

// Empties both passwords, so a reused message does not carry those of an earlier request.
bool CAXRequestUserChangePassword::Reset() {
    m_newPassword.Empty();
    m_oldPassword.Empty();
    return true;
}
// The new password precedes the old one; both are strings, so Read could not notice a changed
// order.
bool CAXRequestUserChangePassword::Write(CAXReqBuffer& buffer) {
    buffer.WriteString(m_newPassword).WriteString(m_oldPassword);
    return true;
}
// Returns true without looking at the string reads, which lets a body that ends after the new
// password through; the decision then rests with the check of the old password.
bool CAXRequestUserChangePassword::Read(CAXReqBuffer& buffer) {
    buffer.ReadString(m_newPassword);
    buffer.ReadString(m_oldPassword);
    return true;
}

CAXRequestUserChangePasswordResp::CAXRequestUserChangePasswordResp()
    : CAXRequestResponse(kAXTypeUserChangePassword) {}

bool CAXRequestUserChangePasswordResp::Reset() {
    m_value1 = 0;
    // The starting value is 4, as in the member's initializer; the two must change together, or a
    // reset message would differ from a new one.
    m_value2 = 4;
    m_text1.Empty();
    m_text2.Empty();
    return CAXRequestResponse::Reset();
}
bool CAXRequestUserChangePasswordResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    buffer.WriteShort(m_value1).WriteShort(m_value2).WriteString(m_text1).WriteString(m_text2);
    return true;
}
// Only a failed prefix makes this return false; the four fields after it are read without a check
// of their own.
bool CAXRequestUserChangePasswordResp::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    buffer.ReadShort(m_value1);
    buffer.ReadShort(m_value2);
    buffer.ReadString(m_text1);
    buffer.ReadString(m_text2);
    return true;
}

// ------------------------------------------------------------------ server-set flags

int16_t ComputeProjectAdminFlags(const CSecurity& rights, bool optionBit14, bool optionBit15) {
    // Each row maps one right to the bits it switches on. Right 29 sets two bits at once (0x0003),
    // the other rows one each. The rows cover bits 0 to 12, so 0x2000 is not set by this function.
    static const struct {
        uint16_t bits;
        int32_t right;
    } table[] = {{0x0003, 29}, {0x0004, 119}, {0x0008, 120}, {0x0010, 93},  {0x0020, 105}, {0x0040, 28},
                 {0x0080, 30}, {0x0100, 75},  {0x0200, 118}, {0x0400, 123}, {0x0800, 126}, {0x1000, 125}};
    uint16_t flags = 0;
    // Rows are independent and their bits do not overlap, so their order does not matter. Rights
    // 29 and 120 alone give 0x0003 | 0x0008 = 0x000B.
    for (const auto& row : table)
        if (rights.HasRight(row.right)) flags |= row.bits;
    if (optionBit14) flags |= 0x4000;
    if (optionBit15) flags |= 0x8000;
    // The bits are gathered unsigned and cast only here. With bit 15 on the result is negative:
    // 0x000B with optionBit15 becomes 0x800B, which is -32757, so callers should test bits, not
    // the sign or size.
    return static_cast<int16_t>(flags);
}
