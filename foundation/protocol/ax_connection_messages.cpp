/*
 * Gives the connection messages their wire form and enters their classes in the message factory. A
 * message's Write and Read handle the same fields in the same order with nothing on the wire to
 * name them, so the two have to change together. Responses let CAXRequestResponse handle its own
 * part first, and their Read stops if that part is refused. Where a drop-down list follows, its
 * entry count is checked against the body before the list is read. CAXRequestHeaderOnly goes
 * another way and takes what it needs from the frame's header and session id.
 */
#include "foundation/protocol/ax_connection_messages.h"

#include "foundation/protocol/ax_message_factory.h"
#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_req_buffer.h"

namespace {

// Smallest wire form of one drop-down entry: the id and an empty string.
constexpr uint32_t kDropdownEntryBytes = 8;

// Checks the entry count of the drop-down data at the read position before
// the data is read, so that a count beyond the body refuses the message
// instead of sizing the list. The position is left where it was.
bool DropdownCountFits(CAXReqBuffer& buffer) {
    const uint32_t start = buffer.GetPosition();
    int32_t count = 0;
    int32_t selected = 0;
    buffer.ReadInt(count);
    // A list sent as -1 has no selected index, so this read then takes bytes of the next field.
    // That does no harm, because the value is not used and the position is put back below.
    buffer.ReadInt(selected);
    // The count is tested with the position past both integers, so only the space left for entries
    // is measured. A count of 1000 needs at least 8000 bytes and is refused in a body with 16
    // left. -1 means no list and needs no space.
    const bool fits = count == -1 || buffer.CountFits(count, kDropdownEntryBytes);
    buffer.SetPosition(start);
    return fits;
}

}  // namespace

// ---------------------------------------------------------------- Connect

CAXRequestConnect::CAXRequestConnect() : CAXRequest(kAXTypeConnect) {
    Reset();
}

CAXRequestConnect::~CAXRequestConnect() = default;

bool CAXRequestConnect::Reset() {
    m_protocolNumber = 0;
    m_clientKind = 0;
    m_keyValue = 0;
    m_text.Empty();
    return true;
}

bool CAXRequestConnect::Prepare() {
    return true;
}

bool CAXRequestConnect::Write(CAXReqBuffer& buffer) {
    // m_protocolNumber is not used here. A message received with number 999 and client kind 1
    // would be written again with 25463, the number of kind 1.
    buffer.WriteShort(static_cast<int16_t>(GetClientProtocolVersion(m_clientKind)));
    buffer.WriteShort(static_cast<int16_t>(m_clientKind));
    buffer.WriteInt(static_cast<int32_t>(m_keyValue));
    buffer.WriteString(m_text);
    return true;
}

bool CAXRequestConnect::Read(CAXReqBuffer& buffer) {
    // Keeps the peer's number even when it does not match the client kind, so the caller can
    // compare the two; this method refuses nothing.
    buffer.ReadShort(m_protocolNumber);
    buffer.ReadShort(m_clientKind);
    buffer.ReadInt(m_keyValue);
    buffer.ReadString(m_text);
    return true;
}

CAXRequestConnectResp::CAXRequestConnectResp()
    : CAXRequestResponse(kAXTypeConnect), m_databases(std::make_unique<CAXDropdownData>()) {
    // Reset clears through m_databases, so the list has to exist by now; the initializer above
    // makes it.
    Reset();
}

CAXRequestConnectResp::~CAXRequestConnectResp() = default;

bool CAXRequestConnectResp::Reset() {
    m_welcomeText.Empty();
    m_secondText.Empty();
    m_thirdText.Empty();
    m_databases->Clear();
    m_keyValue = 0;
    return true;
}

bool CAXRequestConnectResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    buffer.WriteString(m_welcomeText);
    buffer.WriteString(m_secondText);
    buffer.WriteString(m_thirdText);
    buffer.WriteDropdownData(m_databases.get());
    buffer.WriteInt(static_cast<int32_t>(m_keyValue));
    // The count goes ahead of the bytes, so an empty buffer still adds four bytes holding 0.
    buffer.WriteCounted(m_keyBytes.GetData(), m_keyBytes.GetSize());
    return true;
}

bool CAXRequestConnectResp::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    buffer.ReadString(m_welcomeText);
    buffer.ReadString(m_secondText);
    buffer.ReadString(m_thirdText);
    // Has to come right before the list is read, since it looks at the integers at the current
    // position.
    if (!DropdownCountFits(buffer)) return false;
    // A server without databases may send no list (-1); the list stays empty.
    buffer.ReadDropdownData(*m_databases);
    buffer.ReadInt(m_keyValue);
    // A body cut before the count reads as no key bytes; a count beyond the
    // body refuses the message.
    const bool countCame = buffer.GetRemaining() >= 4;
    return buffer.ReadCounted(m_keyBytes) || !countCame;
}

// ---------------------------------------------------------------- about text

CAXRequestGetAboutTextResp::CAXRequestGetAboutTextResp() : CAXRequestResponse(kAXTypeGetAboutText) {
    Reset();
}

bool CAXRequestGetAboutTextResp::Reset() {
    m_aboutText.Empty();
    return true;
}

bool CAXRequestGetAboutTextResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    buffer.WriteString(m_aboutText);
    return true;
}

bool CAXRequestGetAboutTextResp::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    buffer.ReadString(m_aboutText);
    return true;
}

// ---------------------------------------------------------------- server log-on

CAXRequestServerLogon::CAXRequestServerLogon() : CAXRequest(kAXTypeServerLogon) {
    Reset();
}

bool CAXRequestServerLogon::Reset() {
    m_databaseId = 0;
    m_firstText.Empty();
    m_secondText.Empty();
    return true;
}

bool CAXRequestServerLogon::Prepare() {
    return true;
}

bool CAXRequestServerLogon::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_databaseId);
    buffer.WriteString(m_firstText);
    buffer.WriteString(m_secondText);
    return true;
}

bool CAXRequestServerLogon::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_databaseId);
    buffer.ReadString(m_firstText);
    buffer.ReadString(m_secondText);
    return true;
}

// ---------------------------------------------------------------- testing

CAXRequestTestingResp::CAXRequestTestingResp() : CAXRequestResponse(kAXTypeTesting) {
    Reset();
}

CAXRequestTestingResp::~CAXRequestTestingResp() = default;

bool CAXRequestTestingResp::Reset() {
    m_value = 0;
    m_text.Empty();
    m_dropdown.reset();
    return true;
}

void CAXRequestTestingResp::SetDropdownData(std::unique_ptr<CAXDropdownData> data) {
    // Takes ownership and frees the data held before, so pointers from an earlier GetDropdownData
    // are no longer valid. Null is allowed and means no list.
    m_dropdown = std::move(data);
}

bool CAXRequestTestingResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    buffer.WriteInt(m_value);
    buffer.WriteString(m_text);
    // A null pointer is written as the single count -1, whereas an empty list object is written as
    // count 0 and a selected index.
    buffer.WriteDropdownData(m_dropdown.get());
    return true;
}

bool CAXRequestTestingResp::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    buffer.ReadInt(m_value);
    buffer.ReadString(m_text);
    if (!DropdownCountFits(buffer)) return false;
    // The new object passes into the message's ownership and replaces the earlier one. Unlike the
    // database list of the connect response, the pointer becomes null when -1 was sent.
    m_dropdown.reset(buffer.ReadNewDropdownData());
    return true;
}

// ---------------------------------------------------------------- registration

void RegisterConnectionMessages() {
    // A null second function means that this family has no response class of its own for the type,
    // as with Disconnect, Handshake, the directory server check and the server log-on.
    RegisterMessageClasses(kAXTypeConnect, AXCreateRequest<CAXRequestConnect>,
                           AXCreateResponse<CAXRequestConnectResp>);
    RegisterMessageClasses(kAXTypeDisconnect, AXCreateRequest<CAXRequestDisconnect>, nullptr);
    RegisterMessageClasses(kAXTypeHandshake, AXCreateRequest<CAXRequestHandshake>, nullptr);
    RegisterMessageClasses(kAXTypeGetAboutText, AXCreateRequest<CAXRequestGetAboutText>,
                           AXCreateResponse<CAXRequestGetAboutTextResp>);
    RegisterMessageClasses(kAXTypeVerifyDirectoryServerConnection,
                           AXCreateRequest<CAXRequestVerifyDirectoryServerConnection>, nullptr);
    RegisterMessageClasses(kAXTypeServerLogon, AXCreateRequest<CAXRequestServerLogon>, nullptr);
    RegisterMessageClasses(kAXTypeTesting, AXCreateRequest<CAXRequestTesting>,
                           AXCreateResponse<CAXRequestTestingResp>);
}

// The type comes from the frame and not from a constant, so this one class can stand for a request
// of any type while keeping the sequence number that an answer needs.
CAXRequestHeaderOnly::CAXRequestHeaderOnly(CAXReqBuffer& buffer) : CAXRequestNoFields(buffer.GetType()) {
    SetSequence(buffer.GetSequence());
    // The cleared marks describe a body that this object does not carry; the other flag bits stay
    // as received.
    SetFlags(buffer.GetFlags() &
             ~(CAXRequest::kFlagFilePayload | CAXRequest::kFlagSubMessages | CAXRequest::kFlagStatusNotice));
    int32_t sessionId = CAXRequest::kNoSession;
    // The session id is the first integer of the body, so the position is set there whatever was
    // read before. The caller's buffer is left with its position moved.
    buffer.SetPosition(CAXRequest::kBodyOffset);
    buffer.ReadInt(sessionId);
    SetSessionId(sessionId);
}
