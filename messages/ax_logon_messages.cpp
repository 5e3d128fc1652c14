/*
 * Turns the log-on family into bytes and back, and registers its classes with the message factory.
 * Each Write has a Read that takes the fields in the same order; nothing on the wire names a
 * field, so both must change together. Optional objects go through one pair of templates that puts
 * a presence byte in front of them. The session payload has helpers shared by the log-on and SOAP
 * responses, while its workflow is handled apart because the two responses place it differently.
 */
#include "messages/ax_logon_messages.h"

#include "foundation/protocol/ax_message_factory.h"
#include "model/defect_workflow.h"
#include "model/display_settings.h"
#include "model/field_display_name.h"
#include "model/field_security.h"
#include "model/lookup.h"
#include "model/project_options.h"
#include "model/scc_file.h"

namespace {

// Both responses set this step before their first field, so that a large payload does not grow the
// buffer in many small pieces.
constexpr uint32_t kResponseGrowStep = 4096;

// Writes 1 and the object, or a lone 0 for a null pointer. Ownership plays no part, so an object
// that is only pointed to is sent as well. An empty but existing array still counts as present.
template <class T, class WriteFn>
void WriteOptionalWith(CAXReqBuffer& buffer, const AXOwnedObject<T>& holder, WriteFn write) {
    buffer.WriteByte(holder.object != nullptr ? 1 : 0);
    if (holder.object != nullptr) write(*holder.object);
}

// A present object is created, owned and read; false for a short read.
template <class T, class ReadFn>
bool ReadOptionalWith(CAXReqBuffer& buffer, AXOwnedObject<T>& holder, ReadFn read) {
    // Frees what an earlier read left behind, so a message can be read again and an absent object
    // ends as null.
    holder.Drop();
    uint8_t present = 0;
    if (!buffer.ReadByte(present)) return false;
    // Absence is a valid result, not a failure. Any value other than 0 counts as present.
    if (present == 0) return true;
    // The holder gets the object before it is filled. If the read then fails, the half-read object
    // is still freed with the message.
    holder.object = new T();
    holder.owns = 1;
    return read(*holder.object);
}

void WriteArray(CAXReqBuffer& buffer, const AXOwnedObject<CAdvDynamicArray>& holder) {
    WriteOptionalWith(buffer, holder, [&](const CAdvDynamicArray& a) { a.WriteToBuffer(buffer); });
}
// Replaces the held array with a new one, or with null when the presence byte is 0.
bool ReadArray(CAXReqBuffer& buffer, AXOwnedObject<CAdvDynamicArray>& holder) {
    return ReadOptionalWith(buffer, holder, [&](CAdvDynamicArray& a) { return a.ReadFromBuffer(buffer); });
}

// The fields up to the field security list (the log-on response's 3 to 9).
void WritePayload(CAXReqBuffer& buffer, const AXSessionPayload& p) {
    // Seven optional objects, so a payload with none of them is seven 0 bytes. The workflow is not
    // among them; each response writes it at its own place.
    WriteOptionalWith(buffer, p.lookup, [&](const CAXLookup& l) { l.WriteToBuffer(buffer); });
    WriteOptionalWith(buffer, p.options, [&](const CAXDbOptions& o) { o.WriteToBuffer(buffer); });
    WriteOptionalWith(buffer, p.sccPaths, [&](const SCCIProjectPathRecordList& s) { s.WriteToBuffer(buffer); });
    WriteOptionalWith(buffer, p.displaySettings, [&](const CUserDisplaySettings& d) { d.WriteToBuffer(buffer); });
    WriteArray(buffer, p.deniedRights);
    WriteArray(buffer, p.deniedExtraRights);
    WriteOptionalWith(buffer, p.fieldSecurity, [&](const CFieldSecurityList& f) { f.WriteToBuffer(buffer); });
}

// Stops at the first failure: after a short read the position is no longer at the start of an
// object, and later presence bytes would be misread. Holders not reached keep their former
// content.
bool ReadPayload(CAXReqBuffer& buffer, AXSessionPayload& p) {
    bool ok = ReadOptionalWith(buffer, p.lookup, [&](CAXLookup& l) { return l.ReadFromBuffer(buffer); });
    ok = ok && ReadOptionalWith(buffer, p.options, [&](CAXDbOptions& o) { return o.ReadFromBuffer(buffer); });
    ok = ok && ReadOptionalWith(buffer, p.sccPaths,
                            [&](SCCIProjectPathRecordList& s) { return s.ReadFromBuffer(buffer); });
    ok = ok && ReadOptionalWith(buffer, p.displaySettings,
                            [&](CUserDisplaySettings& d) { return d.ReadFromBuffer(buffer); });
    ok = ok && ReadArray(buffer, p.deniedRights);
    ok = ok && ReadArray(buffer, p.deniedExtraRights);
    ok = ok && ReadOptionalWith(buffer, p.fieldSecurity,
                            [&](CFieldSecurityList& f) { return f.ReadFromBuffer(buffer); });
    return ok;
}

void WriteWorkflow(CAXReqBuffer& buffer, const AXOwnedObject<CDefectWorkflow>& workflow) {
    WriteOptionalWith(buffer, workflow, [&](const CDefectWorkflow& w) { w.WriteToBuffer(buffer); });
}
bool ReadWorkflow(CAXReqBuffer& buffer, AXOwnedObject<CDefectWorkflow>& workflow) {
    return ReadOptionalWith(buffer, workflow, [&](CDefectWorkflow& w) { return w.ReadFromBuffer(buffer); });
}

}  // namespace

// Each registration is called before its result is joined with ok, so a refused class does not
// keep the following ones from being registered. One refusal is enough for false.
bool RegisterLogonMessages() {
    bool ok = RegisterMessageClasses(kAXTypeLogon, AXCreateRequest<CAXRequestLogon>,
                                     AXCreateResponse<CAXRequestLogonResp>);
    // Log-off is answered with the plain response, which needs no creator.
    ok = RegisterMessageClasses(kAXTypeLogoff, AXCreateRequest<CAXRequestLogoff>, nullptr) && ok;
    ok = RegisterMessageClasses(kAXTypeSoapInfo, AXCreateRequest<CAXRequestSoapInfo>,
                                AXCreateResponse<CAXRequestSoapInfoResp>) &&
         ok;
    return ok;
}

// During construction the virtual call runs this class's own Reset, so a new message and a reset
// one start with the same values.
CAXRequestLogon::CAXRequestLogon() : CAXRequest(kAXTypeLogon) {
    Reset();
}

bool CAXRequestLogon::Reset() {
    m_databaseId = 0;
    m_userName.Empty();
    m_password.Empty();
    m_clientText.Empty();
    m_flag = 0;
    // The same starting value as in the class declaration; keep the two equal.
    m_value = 4;
    return true;
}

bool CAXRequestLogon::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_databaseId).WriteString(m_userName).WriteString(m_password).WriteString(m_clientText);
    buffer.WriteByte(m_flag).WriteShort(m_value);
    return true;
}

// Unlike the responses, this goes on after a failed field because &= does not cut the evaluation
// short. On false the fields may be partly filled and should not be used.
bool CAXRequestLogon::Read(CAXReqBuffer& buffer) {
    bool ok = buffer.ReadInt(m_databaseId);
    ok &= buffer.ReadString(m_userName);
    ok &= buffer.ReadString(m_password);
    ok &= buffer.ReadString(m_clientText);
    ok &= buffer.ReadByte(m_flag);
    ok &= buffer.ReadShort(m_value);
    return ok;
}

CAXRequestLogonResp::CAXRequestLogonResp() : CAXRequestResponse(kAXTypeLogon) {}
// Defined here because the holders delete their objects, which needs the complete classes; the
// header only declares most of them.
CAXRequestLogonResp::~CAXRequestLogonResp() = default;

bool CAXRequestLogonResp::Write(CAXReqBuffer& buffer) {
    buffer.SetGrowStep(kResponseGrowStep);
    // The common response fields come first, and Read starts with them too.
    CAXRequestResponse::Write(buffer);
    buffer.WriteShort(m_sessionFlags).WriteInt(m_value);
    WritePayload(buffer, m_payload);
    buffer.WriteString(m_text1).WriteString(m_text2);
    WriteOptionalWith(buffer, m_displayNameLookup,
                  [&](const CFieldDisplayNameLookupList& l) { l.WriteToBuffer(buffer); });
    // The workflow belongs to the payload struct but travels after the strings and the display
    // names. A response without objects thus has 7 + 3 = 10 presence bytes.
    WriteWorkflow(buffer, m_payload.workflow);
    WriteArray(buffer, m_restrictions);
    return true;
}

// On false, the objects read so far stay in the message and are freed with it.
bool CAXRequestLogonResp::Read(CAXReqBuffer& buffer) {
    bool ok = CAXRequestResponse::Read(buffer);
    ok = ok && buffer.ReadShort(m_sessionFlags) && buffer.ReadInt(m_value);
    ok = ok && ReadPayload(buffer, m_payload);
    ok = ok && buffer.ReadString(m_text1) && buffer.ReadString(m_text2);
    ok = ok && ReadOptionalWith(buffer, m_displayNameLookup,
                            [&](CFieldDisplayNameLookupList& l) { return l.ReadFromBuffer(buffer); });
    ok = ok && ReadWorkflow(buffer, m_payload.workflow);
    ok = ok && ReadArray(buffer, m_restrictions);
    return ok;
}

CAXRequestSoapInfoResp::CAXRequestSoapInfoResp() : CAXRequestResponse(kAXTypeSoapInfo) {}
CAXRequestSoapInfoResp::~CAXRequestSoapInfoResp() = default;

bool CAXRequestSoapInfoResp::Write(CAXReqBuffer& buffer) {
    buffer.SetGrowStep(kResponseGrowStep);
    CAXRequestResponse::Write(buffer);
    buffer.WriteInt(m_value);
    WritePayload(buffer, m_payload);
    // Here the workflow directly follows the payload and precedes the two strings, the reverse of
    // the log-on response.
    WriteWorkflow(buffer, m_payload.workflow);
    buffer.WriteString(m_text1).WriteString(m_text2);
    return true;
}

bool CAXRequestSoapInfoResp::Read(CAXReqBuffer& buffer) {
    bool ok = CAXRequestResponse::Read(buffer);
    ok = ok && buffer.ReadInt(m_value);
    ok = ok && ReadPayload(buffer, m_payload);
    ok = ok && ReadWorkflow(buffer, m_payload.workflow);
    ok = ok && buffer.ReadString(m_text1) && buffer.ReadString(m_text2);
    return ok;
}
