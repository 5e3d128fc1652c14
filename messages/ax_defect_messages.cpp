/*
 * Turns defect-related requests and responses into bytes and back, and tells the message factory
 * which class belongs to which message type. A sender fills the fields, Write puts them into a
 * CAXReqBuffer, and Read takes them out in the same order; the fields go out without names or
 * tags, so the two must change together. Responses start with the CAXRequestResponse prefix, with
 * the defect-add response as the exception. Read returns false once the prefix, an id list or a
 * nested object fails, and fields read before that keep their new values. Two functions at the end
 * pack user rights into 16-bit flag words.
 */
#include "messages/ax_defect_messages.h"

#include "foundation/protocol/ax_message_factory.h"
#include "model/defect.h"
#include "model/defect_workflow.h"
#include "model/event.h"
#include "model/field_definition.h"
#include "model/field_security.h"
#include "model/record_lock.h"
#include "model/session_rights.h"
#include "model/task.h"

using namespace axmsg;

namespace {

// Asked for before a full defect form is written, since that response carries many lists and
// objects and would otherwise start from the buffer's usual size.
constexpr uint32_t kDefectReserve = 2048;
// Set as the grow step by the two find-by-summary responses, which may carry a whole task or
// defect.
constexpr uint32_t kFindGrowStep = 4096;

// Tests one bit of the message flags. The defect form response calls it in both Write and Read to
// decide whether a body follows the prefix, so both ends must see the same flag.
bool HasError(const CAXRequest& message) {
    return (message.GetFlags() & CAXRequest::kFlagError) != 0;
}

// Writes a 32-bit count and then the items as raw memory, so T must be a plain value type with the
// same size and byte layout on both ends. An empty vector still writes its count of 0, which
// ReadCounted needs in order to stay in step.
template <class T>
void WriteCounted(CAXReqBuffer& buffer, const std::vector<T>& values) {
    buffer.WriteInt(static_cast<int32_t>(values.size()));
    for (T v : values) buffer.WriteBytes(&v, sizeof v);
}

// A count of fixed-size items, bounded by the bytes that remain.
template <class T>
bool ReadCounted(CAXReqBuffer& buffer, std::vector<T>& values) {
    // Clearing first means a reused message cannot keep items from an earlier read, whichever way
    // this function returns.
    values.clear();
    // A body that ends here counts as an empty list and not as an error, so a sender may leave out
    // trailing data.
    if (buffer.GetRemaining() == 0) return true;
    const int32_t count = buffer.ReadInt();
    // The count comes from the stream, so it has to be checked before the resize: cast to size_t,
    // a count of -1 would turn into a huge length. Three 4-byte items, for example, need 12 more
    // bytes in the buffer. On refusal the vector stays empty.
    if (!buffer.CountFits(count, sizeof(T))) return false;
    values.resize(static_cast<size_t>(count));
    for (T& v : values) buffer.ReadBytes(&v, sizeof v);
    return true;
}

// Passes the current count, so the whole array is emptied in one call, starting from position 1.
// The Reset methods use it for their id lists.
void ClearIds(CAdvDynamicArray& ids) {
    ids.RemoveItems(static_cast<uint32_t>(ids.GetCount()), 1);
}

// Writes a presence byte, then only what WriteActiveToBuffer chooses to send. The other end reads
// this with the general ReadOptional, so the layout of one byte followed by the object must stay
// as that helper expects it. With no workflow the single byte 0 is the whole output.
void WriteActiveWorkflow(CAXReqBuffer& buffer, const AXOwnedObject<CDefectWorkflow>& holder) {
    buffer.WriteByte(holder.object != nullptr ? 1 : 0);
    if (holder.object != nullptr) holder.object->WriteActiveToBuffer(buffer);
}

}  // namespace

// Ties each message type to the function that creates its request and, where there is one, its
// response. A nullptr in the last place means that no response class is registered for that type,
// as for update, cancel and delete. A request and its response share one type id. The result is a
// constant true and says nothing about single registrations.
bool RegisterDefectMessages() {
    RegisterMessageClasses(kAXTypeWorkDefects, AXCreateRequest<CAXRequestWorkDefects>,
                           AXCreateResponse<CAXRequestWorkDefectsResp>);
    RegisterMessageClasses(kAXTypeLoadEditDefect, AXCreateRequest<CAXRequestLoadEditDefect>,
                           AXCreateResponse<CAXRequestLoadEditDefectResp>);
    RegisterMessageClasses(kAXTypeUpdateDefect, AXCreateRequest<CAXRequestUpdateDefect>, nullptr);
    RegisterMessageClasses(kAXTypeCancelEditDefect, AXCreateRequest<CAXRequestCancelEditDefect>, nullptr);
    RegisterMessageClasses(kAXTypeAddRemoveReportedBy, AXCreateRequest<CAXRequestAddRemoveReportedBy>,
                           AXCreateResponse<CAXRequestAddRemoveReportedByResp>);
    RegisterMessageClasses(kAXTypeAddRemoveNotifyUser, AXCreateRequest<CAXRequestAddRemoveNotifyUser>,
                           nullptr);
    RegisterMessageClasses(kAXTypeDefectNumberToRecordNumber,
                           AXCreateRequest<CAXRequestDefectNumberToRecordNumber>,
                           AXCreateResponse<CAXRequestDefectNumberToRecordNumberResp>);
    RegisterMessageClasses(kAXTypeLoadAddDefectAction, AXCreateRequest<CAXRequestLoadAddDefectAction>,
                           AXCreateResponse<CAXRequestLoadAddDefectActionResp>);
    RegisterMessageClasses(kAXTypeEditDefectAction, AXCreateRequest<CAXRequestEditDefectAction>,
                           AXCreateResponse<CAXRequestEditDefectActionResp>);
    RegisterMessageClasses(kAXTypeSaveDefectAction, AXCreateRequest<CAXRequestSaveDefectAction>, nullptr);
    RegisterMessageClasses(kAXTypeDeleteDefectAction, AXCreateRequest<CAXRequestDeleteDefectAction>, nullptr);
    RegisterMessageClasses(kAXTypeCancelAddEditDefectAction,
                           AXCreateRequest<CAXRequestCancelAddEditDefectAction>, nullptr);
    RegisterMessageClasses(kAXTypeFindDefects, AXCreateRequest<CAXRequestFindDefects>,
                           AXCreateResponse<CAXRequestFindDefectsResp>);
    RegisterMessageClasses(kAXTypeMergeDefects, AXCreateRequest<CAXRequestMergeDefects>,
                           AXCreateResponse<CAXRequestMergeDefectsResp>);
    RegisterMessageClasses(kAXTypeNumberDefects, AXCreateRequest<CAXRequestNumberDefects>, nullptr);
    RegisterMessageClasses(kAXTypeLoadRenumber, AXCreateRequest<CAXRequestLoadRenumber>,
                           AXCreateResponse<CAXRequestLoadRenumberResp>);
    RegisterMessageClasses(kAXTypeRenumberDefects, AXCreateRequest<CAXRequestRenumberDefects>, nullptr);
    RegisterMessageClasses(kAXTypeDeleteDefectHistoryLog, AXCreateRequest<CAXRequestDeleteDefectHistoryLog>,
                           nullptr);
    RegisterMessageClasses(kAXTypeSetDefectHistorySortColumn,
                           AXCreateRequest<CAXRequestSetDefectHistorySortColumn>, nullptr);
    RegisterMessageClasses(kAXTypeFindTaskBySummary, AXCreateRequest<CAXRequestFindTaskBySummary>,
                           AXCreateResponse<CAXRequestFindTaskBySummaryResp>);
    RegisterMessageClasses(kAXTypeFindDefectBySummaryOrID, AXCreateRequest<CAXRequestFindDefectBySummaryOrID>,
                           AXCreateResponse<CAXRequestFindDefectBySummaryOrIDResp>);
    RegisterMessageClasses(kAXTypeServerFetchLimitedDefectDataByAssignment,
                           AXCreateRequest<CAXRequestServerFetchLimitedDefectDataByAssignment>,
                           AXCreateResponse<CAXRequestServerFetchLimitedDefectDataByAssignmentResp>);
    RegisterMessageClasses(kAXTypeServerAttachSCMFileToDefectActions,
                           AXCreateRequest<CAXRequestServerAttachSCMFileToDefectActions>,
                           AXCreateResponse<CAXRequestServerAttachSCMFileToDefectActionsResp>);
    RegisterMessageClasses(kAXTypeServerDefectAdd, AXCreateRequest<CAXRequestServerDefectAdd>,
                           AXCreateResponse<CAXRequestServerDefectAddResp>);
    return true;
}

// ------------------------------------------------------------------ shared request shapes

bool CAXRequestOneInt::Reset() {
    m_value = 0;
    return true;
}
bool CAXRequestOneInt::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_value);
    return true;
}
// Must stay a single integer: this shape is shared, so an extra field here would change the layout
// of every message type built on it.
bool CAXRequestOneInt::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_value);
    return true;
}

bool CAXRequestIdsOnly::Reset() {
    ClearIds(m_ids);
    return true;
}
bool CAXRequestIdsOnly::Write(CAXReqBuffer& buffer) {
    WriteIds(buffer, m_ids);
    return true;
}
// Passes on the result of ReadIds, so a bad id list makes the whole message fail to read.
bool CAXRequestIdsOnly::Read(CAXReqBuffer& buffer) {
    return ReadIds(buffer, m_ids);
}

// ------------------------------------------------------------------ 6

CAXRequestWorkDefectsResp::CAXRequestWorkDefectsResp() : CAXRequestResponse(kAXTypeWorkDefects) {
    // The holders start with real, default-built objects, so code that fills or reads this
    // response finds something to work on instead of a null pointer.
    m_first.object = new CAXDropdownData();
    m_second.object = new CAXDropdownData();
    m_recordList.object = new CAXRecordList();
}
CAXRequestWorkDefectsResp::~CAXRequestWorkDefectsResp() = default;

bool CAXRequestWorkDefectsResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    buffer.WriteShort(m_value);
    WriteDropdown(buffer, m_first);
    // Neither array sends its length. The reader loops over its own arrays, so both ends need the
    // same number of elements, and one more number on one side would shift everything behind it.
    for (int32_t n : m_numbers) buffer.WriteInt(n);
    for (int16_t s : m_shorts) buffer.WriteShort(s);
    buffer.WriteByte(m_flag);
    WriteDropdown(buffer, m_second);
    WriteRecordList(buffer, m_recordList);
    return true;
}

bool CAXRequestWorkDefectsResp::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    buffer.ReadShort(m_value);
    if (!ReadDropdown(buffer, m_first)) return false;
    for (int32_t& n : m_numbers) buffer.ReadInt(n);
    for (int16_t& s : m_shorts) buffer.ReadShort(s);
    buffer.ReadByte(m_flag);
    // The record list is tried only if the second dropdown was read; after a failure the buffer
    // position no longer matches the layout.
    return ReadDropdown(buffer, m_second) && ReadRecordList(buffer, m_recordList);
}

// ------------------------------------------------------------------ 8

CAXRequestLoadEditDefect::CAXRequestLoadEditDefect() : CAXRequestWithFields(kAXTypeLoadEditDefect) {}
bool CAXRequestLoadEditDefect::Reset() {
    m_defectId = m_reportedBy = m_unused = 0;
    m_mode = m_keepChanged = 0;
    return true;
}
// The defect id comes first and the two bytes last. m_unused keeps its place between them, because
// Read consumes an integer there; dropping it on one side would make the reader take the mode from
// the wrong bytes.
bool CAXRequestLoadEditDefect::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_defectId)
        .WriteInt(m_reportedBy)
        .WriteInt(m_unused)
        .WriteByte(m_mode)
        .WriteByte(m_keepChanged);
    return true;
}
bool CAXRequestLoadEditDefect::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_defectId);
    buffer.ReadInt(m_reportedBy);
    buffer.ReadInt(m_unused);
    buffer.ReadByte(m_mode);
    buffer.ReadByte(m_keepChanged);
    return true;
}

CAXRequestLoadEditDefectResp::CAXRequestLoadEditDefectResp() : CAXRequestResponse(kAXTypeLoadEditDefect) {}
CAXRequestLoadEditDefectResp::~CAXRequestLoadEditDefectResp() = default;

bool CAXRequestLoadEditDefectResp::Write(CAXReqBuffer& buffer) {
    // Done before the prefix is written, so that the room is there from the first byte and not
    // only after the buffer has already grown.
    buffer.EnsureSize(kDefectReserve);
    CAXRequestResponse::Write(buffer);
    // An error response ends after the prefix. Read makes the same test at the same point, so
    // neither side expects form data, and the write still counts as a success.
    if (HasError(*this)) return true;
    for (int16_t f : m_listFlags) buffer.WriteShort(f);
    buffer.WriteByte(m_locked).WriteString(m_lockMessage);
    m_displayNames.WriteToBuffer(buffer);
    buffer.WriteShort(m_commandRights).WriteInt(m_userId);
    // Field definitions and the defect go through WriteOptional, which lets either be absent
    // without moving the fields behind them out of step.
    WriteOptional(buffer, m_fieldDefinitions);
    WriteOptional(buffer, m_defect);
    buffer.WriteString(m_statusText);
    // The number of value lists is not sent. Both ends walk the same member, so its length and
    // order are part of the message layout.
    for (const auto& list : m_valueLists) WriteDropdown(buffer, list);
    WriteListbox(buffer, m_notifyCandidates);
    WriteListbox(buffer, m_notifyUsers);
    WriteDropdown(buffer, m_events);
    buffer.WriteShort(m_mainWindowCustomFields);
    buffer.WriteString(m_createdBy).WriteString(m_addLocation).WriteString(m_modifiedBy);
    WriteOptional(buffer, m_fieldSecurity);
    buffer.WriteShort(m_versionFormat);
    WriteDropdown(buffer, m_versions);
    WriteRecordList(buffer, m_history);
    WriteDropdown(buffer, m_relationships);
    buffer.WriteShort(m_timeZoneMode).WriteInt(m_timeOffset);
    WriteOptional(buffer, m_ids);
    m_workflow.Write(buffer, false);
    return true;
}

bool CAXRequestLoadEditDefectResp::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    // Returning true here means the message was read properly, not that the request succeeded. The
    // form members are left untouched, so a caller has to look at the error flag before using
    // them.
    if (HasError(*this)) return true;
    for (int16_t& f : m_listFlags) buffer.ReadShort(f);
    buffer.ReadByte(m_locked);
    buffer.ReadString(m_lockMessage);
    if (!m_displayNames.ReadFromBuffer(buffer)) return false;
    buffer.ReadShort(m_commandRights);
    buffer.ReadInt(m_userId);
    // Each nested read ends the method on failure, because the following fields can only be found
    // if everything before them was consumed exactly.
    if (!ReadOptional(buffer, m_fieldDefinitions) || !ReadOptional(buffer, m_defect)) return false;
    buffer.ReadString(m_statusText);
    for (auto& list : m_valueLists)
        if (!ReadDropdown(buffer, list)) return false;
    if (!ReadListbox(buffer, m_notifyCandidates) || !ReadListbox(buffer, m_notifyUsers) ||
        !ReadDropdown(buffer, m_events))
        return false;
    buffer.ReadShort(m_mainWindowCustomFields);
    buffer.ReadString(m_createdBy);
    buffer.ReadString(m_addLocation);
    buffer.ReadString(m_modifiedBy);
    if (!ReadOptional(buffer, m_fieldSecurity)) return false;
    buffer.ReadShort(m_versionFormat);
    if (!ReadDropdown(buffer, m_versions) || !ReadRecordList(buffer, m_history) ||
        !ReadDropdown(buffer, m_relationships))
        return false;
    buffer.ReadShort(m_timeZoneMode);
    buffer.ReadInt(m_timeOffset);
    // The workflow is the last item and is read only when the optional id list went well. New
    // fields belong after it, in both Write and Read.
    return ReadOptional(buffer, m_ids) && m_workflow.Read(buffer);
}

// ------------------------------------------------------------------ 9, 10

CAXRequestUpdateDefect::CAXRequestUpdateDefect() : CAXRequestWithFields(kAXTypeUpdateDefect) {
    m_values.object = new CAXDropdownData();
}
bool CAXRequestUpdateDefect::Reset() {
    m_defectId = m_reportedBy = 0;
    m_editFlag = 0;
    m_mode = 0;
    // Drop has to come before the new list is stored: object is a plain pointer, and writing over
    // it first would lose the old list. The fresh list leaves the request ready to be filled
    // again.
    m_values.Drop();
    m_values.object = new CAXDropdownData();
    return true;
}
bool CAXRequestUpdateDefect::Write(CAXReqBuffer& buffer) {
    // The order differs from the load request: here the edit flag sits between the defect id and
    // m_reportedBy, and the mode is a short where the load request sends a byte. Code for one
    // cannot be reused for the other.
    buffer.WriteInt(m_defectId).WriteByte(m_editFlag).WriteInt(m_reportedBy).WriteShort(m_mode);
    WriteDropdown(buffer, m_values);
    return true;
}
bool CAXRequestUpdateDefect::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_defectId);
    buffer.ReadByte(m_editFlag);
    buffer.ReadInt(m_reportedBy);
    buffer.ReadShort(m_mode);
    return ReadDropdown(buffer, m_values);
}

CAXRequestCancelEditDefect::CAXRequestCancelEditDefect() : CAXRequestWithFields(kAXTypeCancelEditDefect) {}
bool CAXRequestCancelEditDefect::Reset() {
    m_defectId = 0;
    m_flag = 0;
    return true;
}
bool CAXRequestCancelEditDefect::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_defectId).WriteByte(m_flag);
    return true;
}
bool CAXRequestCancelEditDefect::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_defectId);
    buffer.ReadByte(m_flag);
    return true;
}

// ------------------------------------------------------------------ 24, 25, 26

CAXRequestAddRemoveReportedBy::CAXRequestAddRemoveReportedBy()
    : CAXRequestWithFields(kAXTypeAddRemoveReportedBy) {}
bool CAXRequestAddRemoveReportedBy::Reset() {
    m_action = 0;
    m_defectId = m_position = 0;
    return true;
}
// The action byte comes first, ahead of the defect id and the position, so the smallest field
// leads and the two integers follow it.
bool CAXRequestAddRemoveReportedBy::Write(CAXReqBuffer& buffer) {
    buffer.WriteByte(m_action).WriteInt(m_defectId).WriteInt(m_position);
    return true;
}
bool CAXRequestAddRemoveReportedBy::Read(CAXReqBuffer& buffer) {
    buffer.ReadByte(m_action);
    buffer.ReadInt(m_defectId);
    buffer.ReadInt(m_position);
    return true;
}

CAXRequestAddRemoveReportedByResp::CAXRequestAddRemoveReportedByResp()
    : CAXRequestResponse(kAXTypeAddRemoveReportedBy) {}
// Clears its own field and then lets the base class clear the shared response state, whose result
// becomes the result of the whole reset.
bool CAXRequestAddRemoveReportedByResp::Reset() {
    m_position = 0;
    return CAXRequestResponse::Reset();
}
bool CAXRequestAddRemoveReportedByResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    buffer.WriteInt(m_position);
    return true;
}
bool CAXRequestAddRemoveReportedByResp::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    buffer.ReadInt(m_position);
    return true;
}

CAXRequestAddRemoveNotifyUser::CAXRequestAddRemoveNotifyUser()
    : CAXRequestWithFields(kAXTypeAddRemoveNotifyUser) {}
bool CAXRequestAddRemoveNotifyUser::Reset() {
    m_remove = 0;
    m_userIds.Empty();
    return true;
}
// The user ids travel as one string, unlike defect ids, which go through WriteIds as an array. The
// m_remove byte in front applies to the whole string.
bool CAXRequestAddRemoveNotifyUser::Write(CAXReqBuffer& buffer) {
    buffer.WriteByte(m_remove).WriteString(m_userIds);
    return true;
}
bool CAXRequestAddRemoveNotifyUser::Read(CAXReqBuffer& buffer) {
    buffer.ReadByte(m_remove);
    buffer.ReadString(m_userIds);
    return true;
}

CAXRequestDefectNumberToRecordNumberResp::CAXRequestDefectNumberToRecordNumberResp()
    : CAXRequestResponse(kAXTypeDefectNumberToRecordNumber) {}
bool CAXRequestDefectNumberToRecordNumberResp::Reset() {
    m_recordId = 0;
    m_commandFlags = 0;
    return CAXRequestResponse::Reset();
}
// Both values are written whatever the outcome of the lookup; there is no early end on an error as
// in the defect form response.
bool CAXRequestDefectNumberToRecordNumberResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    buffer.WriteInt(m_recordId).WriteShort(m_commandFlags);
    return true;
}
bool CAXRequestDefectNumberToRecordNumberResp::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    buffer.ReadInt(m_recordId);
    buffer.ReadShort(m_commandFlags);
    return true;
}

// ------------------------------------------------------------------ 27, 28

AXEventForm::AXEventForm() = default;
// Defaulted here, where the model headers are included, so that the code destroying the held
// event, security and workflow objects is compiled with their full types known.
AXEventForm::~AXEventForm() = default;

CAXRequestLoadAddDefectAction::CAXRequestLoadAddDefectAction()
    : CAXRequestWithFields(kAXTypeLoadAddDefectAction) {}
bool CAXRequestLoadAddDefectAction::Reset() {
    m_eventDefinitionId = 0;
    ClearIds(m_defectIds);
    return true;
}
bool CAXRequestLoadAddDefectAction::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_eventDefinitionId);
    WriteIds(buffer, m_defectIds);
    return true;
}
// Only the id list can make this read fail; the event definition id has already been replaced by
// then.
bool CAXRequestLoadAddDefectAction::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_eventDefinitionId);
    return ReadIds(buffer, m_defectIds);
}

CAXRequestLoadAddDefectActionResp::CAXRequestLoadAddDefectActionResp()
    : CAXRequestResponse(kAXTypeLoadAddDefectAction) {}
bool CAXRequestLoadAddDefectActionResp::Reset() {
    m_listFlags = 0;
    ClearIds(m_allowedIds);
    return CAXRequestResponse::Reset();
}

// Writes the allowed ids and then the form shared with the edit response. The display names come
// before the event here, while the edit response sends them after the field security. The same
// AXEventForm therefore has two layouts, and a new form field has to be placed in both pairs of
// methods.
bool CAXRequestLoadAddDefectActionResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    buffer.WriteShort(m_listFlags);
    WriteIds(buffer, m_allowedIds);
    m_form.displayNames.WriteToBuffer(buffer);
    buffer.WriteInt(m_form.eventDefinitionId);
    WriteOptional(buffer, m_form.event);
    WriteDropdown(buffer, m_form.users);
    WriteDropdown(buffer, m_form.customers);
    buffer.WriteShort(m_form.versionFormat);
    WriteDropdown(buffer, m_form.versions);
    WriteOptional(buffer, m_form.fieldSecurity);
    WriteOptional(buffer, m_form.fieldDefinitions);
    // Sends just the active part of the workflow, where the edit response sends the whole object
    // through WriteOptional.
    WriteActiveWorkflow(buffer, m_form.workflow);
    buffer.WriteShort(m_form.timeZoneMode).WriteInt(m_form.timeOffset).WriteShort(m_form.eventCommandFlags);
    return true;
}

bool CAXRequestLoadAddDefectActionResp::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    buffer.ReadShort(m_listFlags);
    if (!ReadIds(buffer, m_allowedIds) || !m_form.displayNames.ReadFromBuffer(buffer)) return false;
    buffer.ReadInt(m_form.eventDefinitionId);
    if (!ReadOptional(buffer, m_form.event) || !ReadDropdown(buffer, m_form.users) ||
        !ReadDropdown(buffer, m_form.customers))
        return false;
    buffer.ReadShort(m_form.versionFormat);
    // The workflow is read with the same helper as the full one, although the sender wrote only
    // its active part. This works as long as both forms share the presence byte and a compatible
    // body.
    if (!ReadDropdown(buffer, m_form.versions) || !ReadOptional(buffer, m_form.fieldSecurity) ||
        !ReadOptional(buffer, m_form.fieldDefinitions) || !ReadOptional(buffer, m_form.workflow))
        return false;
    buffer.ReadShort(m_form.timeZoneMode);
    buffer.ReadInt(m_form.timeOffset);
    buffer.ReadShort(m_form.eventCommandFlags);
    return true;
}

CAXRequestEditDefectAction::CAXRequestEditDefectAction() : CAXRequestWithFields(kAXTypeEditDefectAction) {}
bool CAXRequestEditDefectAction::Reset() {
    m_defectId = m_unused = m_eventNumber = 0;
    return true;
}
// m_unused travels between the two ids that matter. It has to stay, since the reader takes three
// integers in a row and would otherwise use it as the event number.
bool CAXRequestEditDefectAction::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_defectId).WriteInt(m_unused).WriteInt(m_eventNumber);
    return true;
}
bool CAXRequestEditDefectAction::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_defectId);
    buffer.ReadInt(m_unused);
    buffer.ReadInt(m_eventNumber);
    return true;
}

CAXRequestEditDefectActionResp::CAXRequestEditDefectActionResp()
    : CAXRequestResponse(kAXTypeEditDefectAction) {}
bool CAXRequestEditDefectActionResp::Reset() {
    m_listFlags = 0;
    return CAXRequestResponse::Reset();
}

// No allowed ids are sent here, and the event definition id follows the flags directly. The
// display names sit between the field security and the field definitions, not at the front as in
// the add response, and the workflow goes out in full.
bool CAXRequestEditDefectActionResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    buffer.WriteShort(m_listFlags).WriteInt(m_form.eventDefinitionId);
    WriteOptional(buffer, m_form.event);
    WriteDropdown(buffer, m_form.users);
    WriteDropdown(buffer, m_form.customers);
    buffer.WriteShort(m_form.versionFormat);
    WriteDropdown(buffer, m_form.versions);
    WriteOptional(buffer, m_form.fieldSecurity);
    m_form.displayNames.WriteToBuffer(buffer);
    WriteOptional(buffer, m_form.fieldDefinitions);
    WriteOptional(buffer, m_form.workflow);
    buffer.WriteShort(m_form.timeZoneMode).WriteInt(m_form.timeOffset).WriteShort(m_form.eventCommandFlags);
    return true;
}

bool CAXRequestEditDefectActionResp::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    buffer.ReadShort(m_listFlags);
    buffer.ReadInt(m_form.eventDefinitionId);
    // The conditions run from left to right and stop at the first failure, so their order is the
    // order of the stream and must not be rearranged.
    if (!ReadOptional(buffer, m_form.event) || !ReadDropdown(buffer, m_form.users) ||
        !ReadDropdown(buffer, m_form.customers))
        return false;
    buffer.ReadShort(m_form.versionFormat);
    if (!ReadDropdown(buffer, m_form.versions) || !ReadOptional(buffer, m_form.fieldSecurity) ||
        !m_form.displayNames.ReadFromBuffer(buffer) || !ReadOptional(buffer, m_form.fieldDefinitions) ||
        !ReadOptional(buffer, m_form.workflow))
        return false;
    buffer.ReadShort(m_form.timeZoneMode);
    buffer.ReadInt(m_form.timeOffset);
    buffer.ReadShort(m_form.eventCommandFlags);
    return true;
}

// ------------------------------------------------------------------ 29, 30

CAXRequestSaveDefectAction::CAXRequestSaveDefectAction() : CAXRequestWithFields(kAXTypeSaveDefectAction) {
    m_values.object = new CAXDropdownData();
}
CAXRequestSaveDefectAction::~CAXRequestSaveDefectAction() = default;
bool CAXRequestSaveDefectAction::Reset() {
    m_eventDefinitionId = 0;
    ClearIds(m_defectIds);
    m_eventNumber = 0;
    m_flag1 = m_flag2 = 0;
    // The value list is replaced by a fresh one, while the event below is only dropped. A missing
    // event is a normal state because it is sent as an optional object; the list is expected to be
    // there for filling.
    m_values.Drop();
    m_values.object = new CAXDropdownData();
    m_event.Drop();
    return true;
}
bool CAXRequestSaveDefectAction::Write(CAXReqBuffer& buffer) {
    // The event definition id goes out as a short here, but as an integer in the request that
    // loads the add form. Read uses ReadShort to match, and changing one side alone would shift
    // the id list behind it.
    buffer.WriteShort(m_eventDefinitionId);
    WriteIds(buffer, m_defectIds);
    buffer.WriteInt(m_eventNumber).WriteByte(m_flag1).WriteByte(m_flag2);
    WriteDropdown(buffer, m_values);
    WriteOptional(buffer, m_event);
    return true;
}
bool CAXRequestSaveDefectAction::Read(CAXReqBuffer& buffer) {
    buffer.ReadShort(m_eventDefinitionId);
    if (!ReadIds(buffer, m_defectIds)) return false;
    buffer.ReadInt(m_eventNumber);
    buffer.ReadByte(m_flag1);
    buffer.ReadByte(m_flag2);
    // The event is looked for only if the value list was read, since its presence byte comes
    // straight after that list.
    return ReadDropdown(buffer, m_values) && ReadOptional(buffer, m_event);
}

CAXRequestDeleteDefectAction::CAXRequestDeleteDefectAction()
    : CAXRequestWithFields(kAXTypeDeleteDefectAction) {}
bool CAXRequestDeleteDefectAction::Reset() {
    m_defectId = m_eventNumber = 0;
    return true;
}
// Two integers name the event: the defect first, then the event number within the request.
// Swapping them would still read without an error, but with the values exchanged.
bool CAXRequestDeleteDefectAction::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_defectId).WriteInt(m_eventNumber);
    return true;
}
bool CAXRequestDeleteDefectAction::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_defectId);
    buffer.ReadInt(m_eventNumber);
    return true;
}

// ------------------------------------------------------------------ 37

CAXRequestFindDefects::CAXRequestFindDefects() : CAXRequestWithFields(kAXTypeFindDefects) {}
bool CAXRequestFindDefects::Reset() {
    m_searchKind = 0;
    m_text.Empty();
    m_apply = 0;
    return true;
}
// All three fields are sent for any search kind, so the reader needs no branch; an empty text is
// still written and holds its place.
bool CAXRequestFindDefects::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_searchKind).WriteString(m_text).WriteByte(m_apply);
    return true;
}
bool CAXRequestFindDefects::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_searchKind);
    buffer.ReadString(m_text);
    buffer.ReadByte(m_apply);
    return true;
}

CAXRequestFindDefectsResp::CAXRequestFindDefectsResp() : CAXRequestResponse(kAXTypeFindDefects) {}
CAXRequestFindDefectsResp::~CAXRequestFindDefectsResp() = default;
bool CAXRequestFindDefectsResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    // The constructor creates no record list, unlike the one for work defects, so this response
    // can go out without one and the reader then finds it absent.
    WriteOptional(buffer, m_recordList);
    return true;
}
bool CAXRequestFindDefectsResp::Read(CAXReqBuffer& buffer) {
    return CAXRequestResponse::Read(buffer) && ReadOptional(buffer, m_recordList);
}

// ------------------------------------------------------------------ 44, 46, 47

CAXRequestMergeDefectsResp::CAXRequestMergeDefectsResp() : CAXRequestResponse(kAXTypeMergeDefects) {}
bool CAXRequestMergeDefectsResp::Reset() {
    // The start value is -1, so a response that was never filled in can be told from one that
    // reports 0.
    m_remaining = -1;
    return CAXRequestResponse::Reset();
}
bool CAXRequestMergeDefectsResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    buffer.WriteInt(m_remaining);
    return true;
}
bool CAXRequestMergeDefectsResp::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    buffer.ReadInt(m_remaining);
    return true;
}

CAXRequestLoadRenumberResp::CAXRequestLoadRenumberResp() : CAXRequestResponse(kAXTypeLoadRenumber) {}
CAXRequestLoadRenumberResp::~CAXRequestLoadRenumberResp() = default;
bool CAXRequestLoadRenumberResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    buffer.WriteShort(m_listFlags).WriteInt(m_nextNumber);
    // The display names are an optional object here, with their own presence mark, whereas the
    // action forms write them straight into the stream. The two layouts cannot be swapped.
    WriteOptional(buffer, m_displayNames);
    return true;
}
bool CAXRequestLoadRenumberResp::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    buffer.ReadShort(m_listFlags);
    buffer.ReadInt(m_nextNumber);
    return ReadOptional(buffer, m_displayNames);
}

CAXRequestRenumberDefects::CAXRequestRenumberDefects() : CAXRequestWithFields(kAXTypeRenumberDefects) {}
bool CAXRequestRenumberDefects::Reset() {
    // The conflict check is on after a reset, so a caller who wants it off has to clear it
    // afterwards. The other fields start at zero or empty.
    m_conflictCheck = 1;
    m_firstNumber = 0;
    ClearIds(m_defectIds);
    return true;
}
bool CAXRequestRenumberDefects::Write(CAXReqBuffer& buffer) {
    buffer.WriteByte(m_conflictCheck).WriteInt(m_firstNumber);
    WriteIds(buffer, m_defectIds);
    return true;
}
bool CAXRequestRenumberDefects::Read(CAXReqBuffer& buffer) {
    buffer.ReadByte(m_conflictCheck);
    buffer.ReadInt(m_firstNumber);
    return ReadIds(buffer, m_defectIds);
}

// ------------------------------------------------------------------ 123, 124

CAXRequestDeleteDefectHistoryLog::CAXRequestDeleteDefectHistoryLog()
    : CAXRequestWithFields(kAXTypeDeleteDefectHistoryLog) {}
bool CAXRequestDeleteDefectHistoryLog::Reset() {
    m_scope = 0;
    ClearIds(m_defectIds);
    m_dateFlag = 0;
    m_date = CNVDate();
    m_dateText.Empty();
    return true;
}
// Decides whether the request makes sense before it is sent. Scope 0 is refused, and so is a set
// date flag without a date. Scope 1 needs at least one defect id: with an empty list it gives
// false, while scope 2 with the same empty list gives true.
bool CAXRequestDeleteDefectHistoryLog::Prepare() {
    if (m_scope == 0) return false;
    if (m_dateFlag != 0 && !m_date.IsSet()) return false;
    return !(m_scope == 1 && m_defectIds.GetCount() == 0);
}
bool CAXRequestDeleteDefectHistoryLog::Write(CAXReqBuffer& buffer) {
    buffer.WriteShort(m_scope);
    WriteIds(buffer, m_defectIds);
    buffer.WriteByte(m_dateFlag);
    // The date and its text are sent only when the flag is exactly 1. Read tests for the same
    // value, so with flag 0 the message ends right after the flag byte on both sides.
    if (m_dateFlag == 1) {
        m_date.Write(buffer);
        buffer.WriteString(m_dateText);
    }
    return true;
}
bool CAXRequestDeleteDefectHistoryLog::Read(CAXReqBuffer& buffer) {
    buffer.ReadShort(m_scope);
    if (!ReadIds(buffer, m_defectIds)) return false;
    buffer.ReadByte(m_dateFlag);
    // Cleared before the flag is tested, so that a message object used twice does not keep the
    // date of an earlier request when the new one carries none.
    m_date = CNVDate();
    m_dateText.Empty();
    if (m_dateFlag == 1) {
        m_date.Read(buffer);
        buffer.ReadString(m_dateText);
    }
    return true;
}

CAXRequestSetDefectHistorySortColumn::CAXRequestSetDefectHistorySortColumn()
    : CAXRequestWithFields(kAXTypeSetDefectHistorySortColumn) {}
bool CAXRequestSetDefectHistorySortColumn::Reset() {
    m_column = 0;
    return true;
}
bool CAXRequestSetDefectHistorySortColumn::Write(CAXReqBuffer& buffer) {
    buffer.WriteShort(m_column);
    return true;
}
bool CAXRequestSetDefectHistorySortColumn::Read(CAXReqBuffer& buffer) {
    buffer.ReadShort(m_column);
    return true;
}

// ------------------------------------------------------------------ 181, 182

CAXRequestFindTaskBySummary::CAXRequestFindTaskBySummary() : CAXRequestWithFields(kAXTypeFindTaskBySummary) {}
bool CAXRequestFindTaskBySummary::Reset() {
    m_summary.Empty();
    return true;
}
bool CAXRequestFindTaskBySummary::Write(CAXReqBuffer& buffer) {
    buffer.WriteString(m_summary);
    return true;
}
bool CAXRequestFindTaskBySummary::Read(CAXReqBuffer& buffer) {
    buffer.ReadString(m_summary);
    return true;
}

CAXRequestFindTaskBySummaryResp::CAXRequestFindTaskBySummaryResp()
    : CAXRequestResponse(kAXTypeFindTaskBySummary) {}
CAXRequestFindTaskBySummaryResp::~CAXRequestFindTaskBySummaryResp() = default;
bool CAXRequestFindTaskBySummaryResp::Write(CAXReqBuffer& buffer) {
    // Set before the first byte is written, so that it applies to the whole response, including
    // the prefix.
    buffer.SetGrowStep(kFindGrowStep);
    CAXRequestResponse::Write(buffer);
    // The flag is sent even when no task follows, so the reader can tell a search without a result
    // from one that was ambiguous.
    buffer.WriteByte(m_ambiguous);
    WriteOptional(buffer, m_task);
    return true;
}
bool CAXRequestFindTaskBySummaryResp::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    buffer.ReadByte(m_ambiguous);
    return ReadOptional(buffer, m_task);
}

CAXRequestFindDefectBySummaryOrID::CAXRequestFindDefectBySummaryOrID()
    : CAXRequestWithFields(kAXTypeFindDefectBySummaryOrID) {}
bool CAXRequestFindDefectBySummaryOrID::Reset() {
    m_number = 0;
    m_summary.Empty();
    m_lock = 0;
    return true;
}
// Number and summary are both always sent, whichever of them the caller filled in, and Reset
// leaves the unused one at 0 or empty. The lock byte comes last.
bool CAXRequestFindDefectBySummaryOrID::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_number).WriteString(m_summary).WriteByte(m_lock);
    return true;
}
bool CAXRequestFindDefectBySummaryOrID::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_number);
    buffer.ReadString(m_summary);
    buffer.ReadByte(m_lock);
    return true;
}

// Made with the id it travels under, so that a response built without
// CopyHeaderFrom still pairs with its request.
CAXRequestFindDefectBySummaryOrIDResp::CAXRequestFindDefectBySummaryOrIDResp()
    : CAXRequestResponse(kAXTypeFindDefectBySummaryOrID) {}
CAXRequestFindDefectBySummaryOrIDResp::~CAXRequestFindDefectBySummaryOrIDResp() = default;
bool CAXRequestFindDefectBySummaryOrIDResp::Write(CAXReqBuffer& buffer) {
    buffer.SetGrowStep(kFindGrowStep);
    CAXRequestResponse::Write(buffer);
    buffer.WriteByte(m_ambiguous);
    WriteOptional(buffer, m_defect);
    // The lock is optional on its own account, apart from the defect, so the response can carry a
    // defect without a lock. On reading, a failed defect stops the lock from being read.
    WriteOptional(buffer, m_lock);
    return true;
}
bool CAXRequestFindDefectBySummaryOrIDResp::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    buffer.ReadByte(m_ambiguous);
    return ReadOptional(buffer, m_defect) && ReadOptional(buffer, m_lock);
}

// ------------------------------------------------------------------ 174

CAXRequestServerFetchLimitedDefectDataByAssignment::CAXRequestServerFetchLimitedDefectDataByAssignment()
    : CAXRequestWithFields(kAXTypeServerFetchLimitedDefectDataByAssignment) {}
bool CAXRequestServerFetchLimitedDefectDataByAssignment::Reset() {
    m_userName.Empty();
    return true;
}
bool CAXRequestServerFetchLimitedDefectDataByAssignment::Write(CAXReqBuffer& buffer) {
    buffer.WriteString(m_userName);
    return true;
}
bool CAXRequestServerFetchLimitedDefectDataByAssignment::Read(CAXReqBuffer& buffer) {
    buffer.ReadString(m_userName);
    return true;
}

CAXRequestServerFetchLimitedDefectDataByAssignmentResp::
    CAXRequestServerFetchLimitedDefectDataByAssignmentResp()
    : CAXRequestResponse(kAXTypeServerFetchLimitedDefectDataByAssignment) {}

// The data goes out list after list and not record by record: ids, numbers, five string lists, the
// unlocked values and then one rights byte. A new column needs the same place here and in Read.
bool CAXRequestServerFetchLimitedDefectDataByAssignmentResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    WriteCounted(buffer, m_recordIds);
    WriteCounted(buffer, m_numbers);
    // The order in the braces is the order on the wire. Read names the same five lists in the same
    // order; exchanging two of them on one side would put products into components, for example,
    // without any read failing.
    for (const CAXStringList* list : {&m_summaries, &m_descriptions, &m_products, &m_components, &m_types})
        list->WriteToBuffer(buffer);
    WriteCounted(buffer, m_unlocked);
    buffer.WriteByte(m_rights);
    return true;
}

bool CAXRequestServerFetchLimitedDefectDataByAssignmentResp::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    // Each list is bounded by its own count. If the body ends right after the prefix, both of
    // these come out empty and the read goes on to the string lists.
    if (!ReadCounted(buffer, m_recordIds) || !ReadCounted(buffer, m_numbers)) return false;
    for (CAXStringList* list : {&m_summaries, &m_descriptions, &m_products, &m_components, &m_types})
        if (!ReadStrings(buffer, *list)) return false;
    if (!ReadCounted(buffer, m_unlocked)) return false;
    buffer.ReadByte(m_rights);
    return true;
}

// ------------------------------------------------------------------ 175

CAXRequestServerAttachSCMFileToDefectActions::CAXRequestServerAttachSCMFileToDefectActions()
    : CAXRequestWithFields(kAXTypeServerAttachSCMFileToDefectActions) {}
bool CAXRequestServerAttachSCMFileToDefectActions::Reset() {
    m_references.DeleteAllItems();
    return true;
}
bool CAXRequestServerAttachSCMFileToDefectActions::Write(CAXReqBuffer& buffer) {
    m_references.WriteToBuffer(buffer);
    return true;
}
bool CAXRequestServerAttachSCMFileToDefectActions::Read(CAXReqBuffer& buffer) {
    // A request without a body is accepted as it is, and m_references keeps what it held before
    // the call.
    if (buffer.GetRemaining() == 0) return true;
    return m_references.ReadFromBuffer(buffer);
}

CAXRequestServerAttachSCMFileToDefectActionsResp::CAXRequestServerAttachSCMFileToDefectActionsResp()
    : CAXRequestResponse(kAXTypeServerAttachSCMFileToDefectActions) {}
bool CAXRequestServerAttachSCMFileToDefectActionsResp::Reset() {
    m_texts.DeleteAll();
    return CAXRequestResponse::Reset();
}
bool CAXRequestServerAttachSCMFileToDefectActionsResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    m_texts.WriteToBuffer(buffer);
    return true;
}
bool CAXRequestServerAttachSCMFileToDefectActionsResp::Read(CAXReqBuffer& buffer) {
    // The texts are read only after the prefix was accepted, and a failure of either one is the
    // result of the call.
    return CAXRequestResponse::Read(buffer) && ReadStrings(buffer, m_texts);
}

// ------------------------------------------------------------------ 1026

CAXRequestServerDefectAdd::CAXRequestServerDefectAdd() : CAXRequestWithFields(kAXTypeServerDefectAdd) {
    m_values.object = new CAXDropdownData();
}
bool CAXRequestServerDefectAdd::Reset() {
    m_productId = m_unused = 0;
    m_values.Drop();
    m_values.object = new CAXDropdownData();
    return true;
}
// Stores the field id with its bytes reversed, as the list holds it in that order for the wire. A
// list is created first if none is there. Callers pass the id in normal order and should not
// reverse it themselves.
void CAXRequestServerDefectAdd::AddFieldValue(int32_t field, const char* text) {
    if (m_values.object == nullptr) {
        m_values.object = new CAXDropdownData();
        m_values.owns = 1;
    }
    m_values.object->InsertAt(-1, AXReverseBytes(field), text);
}
// Undoes AddFieldValue: the stored id is reversed a second time, which gives back the original.
// Code that reads the list directly would see the reversed id.
bool CAXRequestServerDefectAdd::GetFieldValue(int32_t index, int32_t& field, CAXString& text) const {
    int32_t wire = 0;
    // The null test must come first, because the call after it goes through the pointer. On a
    // missing list or a refused index, field is left unchanged.
    if (m_values.object == nullptr || !m_values.object->GetAt(index, &wire, &text)) return false;
    field = AXReverseBytes(wire);
    return true;
}
bool CAXRequestServerDefectAdd::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_productId).WriteInt(m_unused);
    WriteDropdown(buffer, m_values);
    return true;
}
// The two integers are taken as they come, and only a bad value list makes the read fail. The ids
// inside the list stay in reversed order until GetFieldValue is called.
bool CAXRequestServerDefectAdd::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_productId);
    buffer.ReadInt(m_unused);
    return ReadDropdown(buffer, m_values);
}

CAXRequestServerDefectAddResp::CAXRequestServerDefectAddResp() : CAXRequestResponse(kAXTypeServerDefectAdd) {}
// The base class state is still reset, although this response never writes the base prefix.
bool CAXRequestServerDefectAddResp::Reset() {
    m_value1 = m_value2 = 0;
    return CAXRequestResponse::Reset();
}
// No response prefix: the two values follow the session id directly.
bool CAXRequestServerDefectAddResp::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_value1).WriteInt(m_value2);
    return true;
}
// Leaves out the base Read to match Write; calling it would use up the bytes of the two values as
// if they were the prefix.
bool CAXRequestServerDefectAddResp::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_value1);
    buffer.ReadInt(m_value2);
    return true;
}

// ------------------------------------------------------------------ server-set flags

int16_t ComputeDefectFormRights(const CSecurity& rights, bool integrationOn) {
    // The index in this table is the bit number in the result. Right 79 sets bit 0, right 80 sets
    // bit 1 and right 131 sets bit 15. The flags are sent to the other end, so moving an entry
    // changes the meaning of a bit for whoever reads them.
    static const int32_t kBitRights[16] = {79, 80, 76, 77,  78,  94,  95,  96,
                                           97, 98, 99, 100, 101, 109, 102, 131};
    uint16_t flags = 0;
    for (int bit = 0; bit < 16; ++bit) {
        // Bit 13, which stands for right 109, stays clear while the integration is off, even if
        // the user holds that right. With all sixteen rights the result is then 0xDFFF in place of
        // 0xFFFF.
        if (bit == 13 && !integrationOn) continue;
        if (rights.HasRight(kBitRights[bit])) flags |= static_cast<uint16_t>(1u << bit);
    }
    // The bits are gathered in an unsigned value so that setting bit 15 is a plain operation.
    // After the cast that bit is the sign: 0xFFFF comes back as -1, so callers should test single
    // bits and not compare sizes.
    return static_cast<int16_t>(flags);
}

// The right numbers come from the event itself, so the same user can get different flags for
// different events. Only bits 5 to 7 are used here, for adding, removing and viewing attachments.
// A user who may add and view but not remove gets 0x20 + 0x80 = 0xA0.
int16_t ComputeEventCommandFlags(const CSecurity& rights, const CNVEvent& event) {
    uint16_t flags = 0;
    if (rights.HasRight(event.GetAddAttachmentRight())) flags |= 0x20;
    if (rights.HasRight(event.GetRemoveAttachmentRight())) flags |= 0x40;
    if (rights.HasRight(event.GetViewAttachmentRight())) flags |= 0x80;
    return static_cast<int16_t>(flags);
}
