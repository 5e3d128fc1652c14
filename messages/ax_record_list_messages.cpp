/*
 * Writes the messages about record lists, single records, column headings and display settings
 * into a buffer, reads them back, and works out flag words from a user's rights. The bodies carry
 * no field names, so a Read must take its fields in the order and width in which the matching
 * Write put them. In many messages a kind code decides which record or list class is created and
 * which extra fields follow. Registration ties the type numbers to the functions that create these
 * classes. A Read returns false when a nested part cannot be read.
 */
#include "messages/ax_record_list_messages.h"

#include <initializer_list>

#include "foundation/protocol/ax_message_factory.h"
#include "model/defect.h"
#include "model/defect_workflow.h"
#include "model/display_settings.h"
#include "model/field_item_name.h"
#include "model/field_security.h"
#include "model/filter.h"
#include "model/group.h"
#include "model/record_kinds.h"
#include "model/record_lock.h"
#include "model/report.h"
#include "model/report_data.h"
#include "model/session_rights.h"
#include "model/task.h"
#include "model/test_config.h"
#include "model/user.h"

using namespace axmsg;

namespace {

// Byte counts that are asked of the buffer before a large body is written, so that it need not
// grow in many small steps. They do not describe the layout, and the reader knows nothing of them.
constexpr uint32_t kListGrowStep = 4096;
constexpr uint32_t kRecordReserve = 2048;
constexpr uint32_t kColumnReserve = 1500;
constexpr int32_t kListContextValue = 99;

// These kinds name lists of field values and share one list class, which is told the code it
// stands for. A code missing here is passed on by CreateRecordListOfKind to the general list
// factory.
bool IsPickListCode(int32_t kind) {
    static const int32_t codes[] = {AXFourCC("comp"), AXFourCC("fres"), AXFourCC("prio"), AXFourCC("prod"),
                                    AXFourCC("reso"), AXFourCC("rpro"), AXFourCC("sevr"), AXFourCC("stat"),
                                    AXFourCC("type"), AXFourCC("usta")};
    for (int32_t code : codes)
        if (code == kind) return true;
    return false;
}

// Users and customers share the class CUser and the same extra fields. Write and Read both ask
// this function, so changing it changes the layout of messages 62 and 63 on both sides at once.
bool IsPersonKind(int32_t kind) {
    return kind == kRecordKindUser || kind == kRecordKindCustomer;
}

// Must run before the body is written, or the buffer would already have grown step by step. The
// estimate is added to the current length because the buffer may already hold bytes. Without a
// list only the grow step is set.
void ReserveRecordList(CAXReqBuffer& buffer, const AXOwnedObject<CAXRecordList>& list) {
    buffer.SetGrowStep(kListGrowStep);
    if (list.object != nullptr) buffer.EnsureSize(buffer.GetLength() + list.object->EstimateSize());
}

}  // namespace

// ------------------------------------------------------------------ kinds

CItemToTrack* CreateRecordOfKind(int32_t kind) {
    // The caller owns the result. Null means that the kind has no class here; that includes the
    // report kind, because a report also needs its type and is therefore created in
    // ReadRecordOfKind.
    switch (kind) {
        case kRecordKindUser:
        case kRecordKindCustomer: return new CUser();
        case kRecordKindDefect: return new CDefect();
        case kRecordKindDefectFilter: return new CDefectFilter();
        case kRecordKindTestConfig: return new CSystem();
        case kRecordKindTask: return new CTask();
        case kRecordKindUserGroup: return new CUserGroup();
        default: return nullptr;
    }
}

// Pick-list codes are tested first because they all lead to one class. The result belongs to the
// caller and can be null, which the reader of message 64 checks for.
CItemToTrackList* CreateRecordListOfKind(int32_t kind) {
    if (IsPickListCode(kind)) return new CFieldItemNameList(kind, kListContextValue);
    return CAXItemDetailReportData::CreateListForKind(kind);
}

// Writes a presence byte, then for reports a two-byte type, then the record's own fields. The type
// has to stand in front of the fields because the reader needs it to choose the class that reads
// them.
void WriteRecordOfKind(CAXReqBuffer& buffer, int32_t kind, const AXOwnedObject<CItemToTrack>& record) {
    buffer.WriteByte(record.object != nullptr ? 1 : 0);
    if (record.object == nullptr) return;
    if (kind == kRecordKindReport) {
        auto* report = dynamic_cast<const CReport*>(record.object);
        buffer.WriteShort(report != nullptr ? report->GetReportType() : 0);
    }
    record.object->WriteToBuffer(buffer);
}

// Returns false only when the bytes of a record cannot be read. True with a null object means that
// no record was sent or that its kind or report type has no class, so callers have to test the
// object before using it.
bool ReadRecordOfKind(CAXReqBuffer& buffer, int32_t kind, AXOwnedObject<CItemToTrack>& record) {
    // A message object can be read into more than once; without this a body without a record would
    // leave the former one in place.
    record.Drop();
    if (buffer.ReadByte() == 0) return true;
    if (kind == kRecordKindReport) {
        // A report type outside 1 to 4 creates nothing; a report that cannot be
        // read whole refuses the body, as a record of any other kind does.
        int16_t type = 0;
        if (!buffer.ReadShort(type)) return false;
        CReport* report = CReportList::CreateReport(type);
        if (report == nullptr) return true;
        // The holder gets the report before it is read, so that a report whose reading fails still
        // has an owner that frees it.
        record.object = report;
        return report->ReadFromBuffer(buffer);
    }
    record.object = CreateRecordOfKind(kind);
    if (record.object == nullptr) return true;
    return record.object->ReadFromBuffer(buffer);
}

// The kind is written as it was set and is not derived from the workflow. It has to be the defect
// kind, or Read will not create the workflow again. The active flag only chooses what the sender
// writes; Read is not told about it and uses the same reading method for both forms.
void AXKindWorkflow::Write(CAXReqBuffer& buffer, bool active) const {
    buffer.WriteByte(workflow.object != nullptr ? 1 : 0);
    if (workflow.object == nullptr) return;
    buffer.WriteInt(kind);
    if (active)
        workflow.object->WriteActiveToBuffer(buffer);
    else
        workflow.object->WriteToBuffer(buffer);
}

// Clears both members first, so that a missing workflow leaves kind 0 and a null object.
bool AXKindWorkflow::Read(CAXReqBuffer& buffer) {
    workflow.Drop();
    kind = 0;
    if (buffer.ReadByte() == 0) return true;
    kind = buffer.ReadInt();
    // The kind is kept, but the workflow stays null and its bytes are not consumed. This is no
    // error, so callers must test the object and not the kind.
    if (kind != kRecordKindDefect) return true;
    workflow.object = new CDefectWorkflow();
    return workflow.object->ReadFromBuffer(buffer);
}

// ------------------------------------------------------------------ registration

bool RegisterRecordListMessages() {
    // Each entry joins a type number to a function that makes the empty request and one that makes
    // the empty response; null stands where a request has no response class of its own here. The
    // number is the same for both directions, so the response flag in the header has to tell them
    // apart. A new message needs an entry before it can be created from received bytes.
    RegisterMessageClasses(kAXTypeGetRecordList, AXCreateRequest<CAXRequestGetRecordList>,
                           AXCreateResponse<CAXRequestGetRecordListResp>);
    RegisterMessageClasses(kAXTypeGetSoapRecordList, AXCreateRequest<CAXRequestGetSoapRecordList>,
                           AXCreateResponse<CAXRequestGetSoapRecordListResp>);
    RegisterMessageClasses(kAXTypeGetListAvailFlagsAndFieldLookupList,
                           AXCreateRequest<CAXRequestGetListAvailFlagsAndFieldLookupList>,
                           AXCreateResponse<CAXRequestGetListAvailFlagsAndFieldLookupListResp>);
    RegisterMessageClasses(kAXTypeDeleteRecords, AXCreateRequest<CAXRequestDeleteRecords>, nullptr);
    RegisterMessageClasses(kAXTypeUpdateRecord, AXCreateRequest<CAXRequestUpdateRecord>, nullptr);
    RegisterMessageClasses(kAXTypeCancelEditRecord, AXCreateRequest<CAXRequestCancelEditRecord>, nullptr);
    RegisterMessageClasses(kAXTypeSaveEditRecord, AXCreateRequest<CAXRequestSaveEditRecord>, nullptr);
    RegisterMessageClasses(kAXTypeDuplicateRecords, AXCreateRequest<CAXRequestDuplicateRecords>, nullptr);
    RegisterMessageClasses(kAXTypeChangeActivation, AXCreateRequest<CAXRequestChangeActivation>, nullptr);
    RegisterMessageClasses(kAXTypeGetItemToTrack, AXCreateRequest<CAXRequestGetItemToTrack>,
                           AXCreateResponse<CAXRequestGetItemToTrackResp>);
    RegisterMessageClasses(kAXTypeSaveItemToTrack, AXCreateRequest<CAXRequestSaveItemToTrack>, nullptr);
    RegisterMessageClasses(kAXTypeGetItemToTrackList, AXCreateRequest<CAXRequestGetItemToTrackList>,
                           AXCreateResponse<CAXRequestGetItemToTrackListResp>);
    RegisterMessageClasses(kAXTypeUnlockItemToTrack, AXCreateRequest<CAXRequestUnlockItemToTrack>, nullptr);
    RegisterMessageClasses(kAXTypeSaveSelectedList, AXCreateRequest<CAXRequestSaveSelectedList>, nullptr);
    RegisterMessageClasses(kAXTypeGetNextPrevSelected, AXCreateRequest<CAXRequestGetNextPrevSelected>,
                           AXCreateResponse<CAXRequestGetNextPrevSelectedResp>);
    RegisterMessageClasses(kAXTypeLoadEditColumnHeadings, AXCreateRequest<CAXRequestLoadEditColumnHeadings>,
                           AXCreateResponse<CAXRequestLoadEditColumnHeadingsResp>);
    RegisterMessageClasses(kAXTypeSaveColumnHeadings, AXCreateRequest<CAXRequestSaveColumnHeadings>, nullptr);
    RegisterMessageClasses(kAXTypeSortOnColumn, AXCreateRequest<CAXRequestSortOnColumn>, nullptr);
    RegisterMessageClasses(kAXTypeGetDisplaySettings, AXCreateRequest<CAXRequestGetDisplaySettings>,
                           AXCreateResponse<CAXRequestGetDisplaySettingsResp>);
    RegisterMessageClasses(kAXTypeSaveDisplaySettings, AXCreateRequest<CAXRequestSaveDisplaySettings>,
                           nullptr);
    return true;
}

// ------------------------------------------------------------------ 7

CAXRequestGetRecordList::CAXRequestGetRecordList() : CAXRequestWithFields(kAXTypeGetRecordList) {}

bool CAXRequestGetRecordList::Reset() {
    m_kind = 0;
    m_firstRow = 0;
    // Removes as many items as the array holds, beginning with position 1, which is its first, so
    // an empty array is asked to remove none.
    m_recordIds.RemoveItems(static_cast<uint32_t>(m_recordIds.GetCount()), 1);
    return true;
}
bool CAXRequestGetRecordList::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_kind).WriteInt(m_firstRow);
    WriteIds(buffer, m_recordIds);
    return true;
}
// The result depends on the id list alone: the two numbers in front are read without a check, and
// a body that ends early shows when the list is read.
bool CAXRequestGetRecordList::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_kind);
    buffer.ReadInt(m_firstRow);
    return ReadIds(buffer, m_recordIds);
}

CAXRequestGetRecordListResp::CAXRequestGetRecordListResp() : CAXRequestResponse(kAXTypeGetRecordList) {}
// Defined here and not in the header, because deleting the owned objects needs their complete
// classes, which the model headers above supply.
CAXRequestGetRecordListResp::~CAXRequestGetRecordListResp() = default;

bool CAXRequestGetRecordListResp::Write(CAXReqBuffer& buffer) {
    // Comes before the prefix is written, so that the buffer gets its size once for the prefix,
    // the fields and the records together.
    ReserveRecordList(buffer, m_recordList);
    CAXRequestResponse::Write(buffer);
    buffer.WriteShort(m_listFlags);
    WriteDropdown(buffer, m_filters);
    buffer.WriteInt(m_firstRow).WriteInt(m_totalCount).WriteInt(m_columnCount).WriteInt(m_rowCount);
    buffer.WriteShort(m_commandFlags).WriteShort(m_directoryCommands).WriteShort(m_pageSize);
    // m_unused is sent although its name suggests otherwise; leaving it out would move the fields
    // behind it by two bytes for the reader.
    buffer.WriteShort(m_unused).WriteShort(m_historyDeletion).WriteShort(m_defectCommandFlags);
    buffer.WriteShort(m_ownColumns).WriteInt(m_listSetting).WriteByte(m_optionFlag);
    m_displayNames.WriteToBuffer(buffer);
    WriteDropdown(buffer, m_columnTitles);
    WriteRecordList(buffer, m_recordList);
    WriteIds(buffer, m_markedIds);
    WriteOptional(buffer, m_idsA);
    // Here true asks for the active form of the workflow. It stands between two optional id lists,
    // each with its own presence marking, so the three can be missing independently of each other.
    m_workflow.Write(buffer, true);
    WriteOptional(buffer, m_idsB);
    return true;
}

// The response prefix comes first, and a failure there leaves the other fields untouched. The
// plain numbers follow in the order of Write.
bool CAXRequestGetRecordListResp::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    buffer.ReadShort(m_listFlags);
    if (!ReadDropdown(buffer, m_filters)) return false;
    buffer.ReadInt(m_firstRow);
    buffer.ReadInt(m_totalCount);
    buffer.ReadInt(m_columnCount);
    buffer.ReadInt(m_rowCount);
    buffer.ReadShort(m_commandFlags);
    buffer.ReadShort(m_directoryCommands);
    buffer.ReadShort(m_pageSize);
    buffer.ReadShort(m_unused);
    buffer.ReadShort(m_historyDeletion);
    buffer.ReadShort(m_defectCommandFlags);
    buffer.ReadShort(m_ownColumns);
    buffer.ReadInt(m_listSetting);
    buffer.ReadByte(m_optionFlag);
    // The chain is evaluated from left to right and stops at the first part that fails. Its order
    // is the order of the bytes, so the operands cannot be rearranged. After a failure the parts
    // behind it keep their former values.
    return m_displayNames.ReadFromBuffer(buffer) && ReadDropdown(buffer, m_columnTitles) &&
           ReadRecordList(buffer, m_recordList) && ReadIds(buffer, m_markedIds) &&
           ReadOptional(buffer, m_idsA) && m_workflow.Read(buffer) && ReadOptional(buffer, m_idsB);
}

// ------------------------------------------------------------------ 183

CAXRequestGetSoapRecordList::CAXRequestGetSoapRecordList() : CAXRequestWithFields(kAXTypeGetSoapRecordList) {}

bool CAXRequestGetSoapRecordList::Reset() {
    m_kind = 0;
    // The filter id goes back to -1 and not to 0 like the kind, so a request that sets no filter
    // sends -1.
    m_filterId = -1;
    m_columns.DeleteAllItems();
    return true;
}
bool CAXRequestGetSoapRecordList::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_kind).WriteInt(m_filterId);
    m_columns.WriteToBuffer(buffer);
    return true;
}
bool CAXRequestGetSoapRecordList::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_kind);
    buffer.ReadInt(m_filterId);
    return m_columns.ReadFromBuffer(buffer);
}

CAXRequestGetSoapRecordListResp::CAXRequestGetSoapRecordListResp()
    : CAXRequestResponse(kAXTypeGetSoapRecordList) {}

// Carries fewer fields than response 7: three counts, the column titles and the records, with no
// flags and no first row. The two layouts cannot be read by each other's code.
bool CAXRequestGetSoapRecordListResp::Write(CAXReqBuffer& buffer) {
    ReserveRecordList(buffer, m_recordList);
    CAXRequestResponse::Write(buffer);
    buffer.WriteInt(m_totalCount).WriteInt(m_columnCount).WriteInt(m_rowCount);
    WriteDropdown(buffer, m_columnTitles);
    WriteRecordList(buffer, m_recordList);
    return true;
}
bool CAXRequestGetSoapRecordListResp::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    buffer.ReadInt(m_totalCount);
    buffer.ReadInt(m_columnCount);
    buffer.ReadInt(m_rowCount);
    return ReadDropdown(buffer, m_columnTitles) && ReadRecordList(buffer, m_recordList);
}

// ------------------------------------------------------------------ 19

CAXRequestGetListAvailFlagsAndFieldLookupListResp::CAXRequestGetListAvailFlagsAndFieldLookupListResp()
    : CAXRequestResponse(kAXTypeGetListAvailFlagsAndFieldLookupList) {}

bool CAXRequestGetListAvailFlagsAndFieldLookupListResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    buffer.WriteShort(m_listFlags).WriteShort(m_directoryCommands);
    // The display names are optional here and can be null, while response 7 holds them as a member
    // and writes them without asking whether they exist.
    WriteOptional(buffer, m_displayNames);
    return true;
}
bool CAXRequestGetListAvailFlagsAndFieldLookupListResp::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    buffer.ReadShort(m_listFlags);
    buffer.ReadShort(m_directoryCommands);
    return ReadOptional(buffer, m_displayNames);
}

// ------------------------------------------------------------------ 18, 31, 33, 64

bool CAXRequestKindAndIds::Reset() {
    // This body of a kind and a list of ids serves several requests. The ones built on it add
    // their fields behind these two, so a field added here would shift all of them.
    m_kind = 0;
    m_recordIds.RemoveItems(static_cast<uint32_t>(m_recordIds.GetCount()), 1);
    return true;
}
bool CAXRequestKindAndIds::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_kind);
    WriteIds(buffer, m_recordIds);
    return true;
}
bool CAXRequestKindAndIds::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_kind);
    return ReadIds(buffer, m_recordIds);
}

// Clears its own field and leaves the kind and the ids to the base, whose result it returns.
bool CAXRequestChangeActivation::Reset() {
    m_activation = 0;
    return CAXRequestKindAndIds::Reset();
}
bool CAXRequestChangeActivation::Write(CAXReqBuffer& buffer) {
    // The base writes first, so its fields keep the same positions as in the plain requests and
    // the activation comes last.
    CAXRequestKindAndIds::Write(buffer);
    buffer.WriteInt(m_activation);
    return true;
}
bool CAXRequestChangeActivation::Read(CAXReqBuffer& buffer) {
    // Without a readable id list the position of the activation is unknown, so it is not read and
    // keeps its former value.
    if (!CAXRequestKindAndIds::Read(buffer)) return false;
    buffer.ReadInt(m_activation);
    return true;
}

// ------------------------------------------------------------------ 62

CAXRequestGetItemToTrack::CAXRequestGetItemToTrack() : CAXRequestWithFields(kAXTypeGetItemToTrack) {}

bool CAXRequestGetItemToTrack::Reset() {
    m_forEditing = 0;
    m_recordId = 0;
    m_kind = 0;
    return true;
}
// The id stands before the kind here, but the unlock request writes the kind first. Both are
// numbers of the same width, so mixing up the order would not be noticed while reading.
bool CAXRequestGetItemToTrack::Write(CAXReqBuffer& buffer) {
    buffer.WriteByte(m_forEditing).WriteInt(m_recordId).WriteInt(m_kind);
    return true;
}
bool CAXRequestGetItemToTrack::Read(CAXReqBuffer& buffer) {
    buffer.ReadByte(m_forEditing);
    buffer.ReadInt(m_recordId);
    buffer.ReadInt(m_kind);
    return true;
}

CAXRequestGetItemToTrackResp::CAXRequestGetItemToTrackResp() : CAXRequestResponse(kAXTypeGetItemToTrack) {}
CAXRequestGetItemToTrackResp::~CAXRequestGetItemToTrackResp() = default;

// The fields at the end depend on the kind. A user or customer sends the group, the saving user,
// the time and then the stamp. A user group sends the stamp first, then the saving user and the
// time. A defect sends none of these. Other kinds send only the saving user and the time. Any
// change to these conditions has to be made in Read as well.
bool CAXRequestGetItemToTrackResp::Write(CAXReqBuffer& buffer) {
    buffer.EnsureSize(kRecordReserve);
    CAXRequestResponse::Write(buffer);
    buffer.WriteInt(m_kind);
    WriteRecordOfKind(buffer, m_kind, m_record);
    WriteOptional(buffer, m_lock);
    WriteRecordList(buffer, m_history);
    buffer.WriteByte(m_notLoggedIn);
    if (IsPersonKind(m_kind)) WriteOptional(buffer, m_group);
    if (m_kind == kRecordKindUserGroup) buffer.WriteInt(m_stamp);
    if (m_kind != kRecordKindDefect) buffer.WriteInt(m_savedBy).WriteDateTime(m_savedAt);
    // For persons the stamp is the very last field, which lets the reader take it as missing when
    // the body ends before it.
    if (IsPersonKind(m_kind)) buffer.WriteInt(m_stamp);
    return true;
}

bool CAXRequestGetItemToTrackResp::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    buffer.ReadInt(m_kind);
    if (!ReadRecordOfKind(buffer, m_kind, m_record) || !ReadOptional(buffer, m_lock) ||
        !ReadRecordList(buffer, m_history))
        return false;
    buffer.ReadByte(m_notLoggedIn);
    // Cleared before the conditions below, since a kind that sends no group, stamp or saving user
    // must not show those of a message read earlier into the same object.
    m_group.Drop();
    m_stamp = 0;
    m_savedBy = 0;
    m_savedAt.Clear();
    if (IsPersonKind(m_kind) && !ReadOptional(buffer, m_group)) return false;
    if (m_kind == kRecordKindUserGroup) buffer.ReadInt(m_stamp);
    // An older server's answer ends before these: nobody known.
    if (m_kind != kRecordKindDefect && buffer.ReadInt(m_savedBy) && !m_savedAt.Read(buffer))
        m_savedAt.Clear();
    // The stamp is read only if its four bytes are still there; otherwise it stays 0 and the
    // answer is accepted all the same.
    if (IsPersonKind(m_kind) && buffer.GetRemaining() >= 4) buffer.ReadInt(m_stamp);
    return true;
}

// ------------------------------------------------------------------ 63

CAXRequestSaveItemToTrack::CAXRequestSaveItemToTrack() : CAXRequestWithFields(kAXTypeSaveItemToTrack) {}
CAXRequestSaveItemToTrack::~CAXRequestSaveItemToTrack() = default;

// Dropping the record frees it, so a pointer to it that was taken before must not be used after
// Reset.
bool CAXRequestSaveItemToTrack::Reset() {
    m_kind = 0;
    m_record.Drop();
    m_checkSession = 0;
    m_stamp = 0;
    return true;
}
bool CAXRequestSaveItemToTrack::Write(CAXReqBuffer& buffer) {
    buffer.EnsureSize(kRecordReserve);
    buffer.WriteInt(m_kind);
    WriteRecordOfKind(buffer, m_kind, m_record);
    buffer.WriteByte(m_checkSession);
    // The stamp is sent for users, customers and user groups alike and has one place for all
    // three, unlike in response 62, where its position depends on the kind.
    if (m_kind == kRecordKindUserGroup || IsPersonKind(m_kind)) buffer.WriteInt(m_stamp);
    return true;
}
bool CAXRequestSaveItemToTrack::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_kind);
    if (!ReadRecordOfKind(buffer, m_kind, m_record)) return false;
    buffer.ReadByte(m_checkSession);
    // Set to 0 first, so that a kind without a stamp does not keep the one of an earlier read.
    m_stamp = 0;
    if (m_kind == kRecordKindUserGroup || IsPersonKind(m_kind)) buffer.ReadInt(m_stamp);
    return true;
}

// ------------------------------------------------------------------ 64

CAXRequestGetItemToTrackListResp::CAXRequestGetItemToTrackListResp()
    : CAXRequestResponse(kAXTypeGetItemToTrackList) {}
CAXRequestGetItemToTrackListResp::~CAXRequestGetItemToTrackListResp() = default;

// No presence byte is used: a kind of 0 says that there is no list. A list without a kind is sent
// as no list too, since the reader could not tell which class to create.
bool CAXRequestGetItemToTrackListResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    if (m_list.object == nullptr || m_listKind == 0) {
        buffer.WriteInt(0);
        return true;
    }
    buffer.WriteInt(m_listKind);
    m_list.object->WriteToBuffer(buffer);
    return true;
}

bool CAXRequestGetItemToTrackListResp::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    // Afterwards the kind and the object agree whenever true is returned: either both are set, or
    // the kind is 0 and the object is null.
    m_list.Drop();
    m_listKind = buffer.ReadInt();
    if (m_listKind == 0) return true;
    m_list.object = CreateRecordListOfKind(m_listKind);
    if (m_list.object == nullptr) {
        // Nothing can be read of a list without a class.
        m_listKind = 0;
        return true;
    }
    return m_list.object->ReadFromBuffer(buffer);
}

// ------------------------------------------------------------------ 67

CAXRequestUnlockItemToTrack::CAXRequestUnlockItemToTrack() : CAXRequestWithFields(kAXTypeUnlockItemToTrack) {}

bool CAXRequestUnlockItemToTrack::Reset() {
    m_kind = 0;
    m_recordId = 0;
    return true;
}
bool CAXRequestUnlockItemToTrack::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_kind).WriteInt(m_recordId);
    return true;
}
bool CAXRequestUnlockItemToTrack::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_kind);
    buffer.ReadInt(m_recordId);
    return true;
}

// ------------------------------------------------------------------ 15

CAXRequestUpdateRecord::CAXRequestUpdateRecord() : CAXRequestWithFields(kAXTypeUpdateRecord) {
    // The list exists from the start, so a caller can add values without creating it.
    m_values.object = new CAXDropdownData();
}

bool CAXRequestUpdateRecord::Reset() {
    m_recordId = 0;
    m_checkId = 0;
    m_kind = 0;
    m_page = 0;
    // The old list has to be freed before the pointer is overwritten, or it would be lost. A new
    // empty one takes its place, which restores the state that the constructor sets up.
    m_values.Drop();
    m_values.object = new CAXDropdownData();
    return true;
}
bool CAXRequestUpdateRecord::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_recordId).WriteByte(m_checkId).WriteInt(m_kind).WriteShort(m_page);
    WriteDropdown(buffer, m_values);
    return true;
}
bool CAXRequestUpdateRecord::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_recordId);
    buffer.ReadByte(m_checkId);
    buffer.ReadInt(m_kind);
    buffer.ReadShort(m_page);
    return ReadDropdown(buffer, m_values);
}

// ------------------------------------------------------------------ 16, 107

CAXRequestKindIdFlag::CAXRequestKindIdFlag(uint16_t type, uint8_t defaultFlag)
    : CAXRequestWithFields(type), m_flag(defaultFlag), m_defaultFlag(defaultFlag) {}

// The flag returns to the default given to the constructor, not to 0, because the messages sharing
// this class may start with different values.
bool CAXRequestKindIdFlag::Reset() {
    m_kind = 0;
    m_recordId = 0;
    m_flag = m_defaultFlag;
    return true;
}
// Only the current flag travels; the default stays with the object and is not changed by reading.
bool CAXRequestKindIdFlag::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_kind).WriteInt(m_recordId).WriteByte(m_flag);
    return true;
}
bool CAXRequestKindIdFlag::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_kind);
    buffer.ReadInt(m_recordId);
    buffer.ReadByte(m_flag);
    return true;
}

CAXRequestGetNextPrevSelectedResp::CAXRequestGetNextPrevSelectedResp()
    : CAXRequestResponse(kAXTypeGetNextPrevSelected) {}

bool CAXRequestGetNextPrevSelectedResp::Write(CAXReqBuffer& buffer) {
    CAXRequestResponse::Write(buffer);
    buffer.WriteInt(m_recordId);
    return true;
}
bool CAXRequestGetNextPrevSelectedResp::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    buffer.ReadInt(m_recordId);
    return true;
}

// ------------------------------------------------------------------ 17

CAXRequestSaveEditRecord::CAXRequestSaveEditRecord() : CAXRequestWithFields(kAXTypeSaveEditRecord) {}

bool CAXRequestSaveEditRecord::Reset() {
    m_value = 0;
    m_kind = 0;
    m_flag1 = 0;
    m_flag2 = 0;
    return true;
}
// The body has a fixed size of 10 bytes: two numbers of four bytes each and two flags of one byte
// each.
bool CAXRequestSaveEditRecord::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_value).WriteInt(m_kind).WriteByte(m_flag1).WriteByte(m_flag2);
    return true;
}
bool CAXRequestSaveEditRecord::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_value);
    buffer.ReadInt(m_kind);
    buffer.ReadByte(m_flag1);
    buffer.ReadByte(m_flag2);
    return true;
}

// ------------------------------------------------------------------ 106

CAXRequestSaveSelectedList::CAXRequestSaveSelectedList() : CAXRequestWithFields(kAXTypeSaveSelectedList) {}

bool CAXRequestSaveSelectedList::Reset() {
    m_kind = 0;
    m_purpose = 0;
    // Empties the array but keeps the object, so the request can be filled again directly.
    m_recordIds.RemoveItems(static_cast<uint32_t>(m_recordIds.GetCount()), 1);
    return true;
}
bool CAXRequestSaveSelectedList::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_kind).WriteByte(m_purpose);
    WriteIds(buffer, m_recordIds);
    return true;
}
bool CAXRequestSaveSelectedList::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_kind);
    buffer.ReadByte(m_purpose);
    return ReadIds(buffer, m_recordIds);
}

// ------------------------------------------------------------------ 21

CAXRequestLoadEditColumnHeadings::CAXRequestLoadEditColumnHeadings()
    : CAXRequestWithFields(kAXTypeLoadEditColumnHeadings) {}

bool CAXRequestLoadEditColumnHeadings::Reset() {
    m_kind = 0;
    return true;
}
bool CAXRequestLoadEditColumnHeadings::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_kind);
    return true;
}
bool CAXRequestLoadEditColumnHeadings::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_kind);
    return true;
}

CAXRequestLoadEditColumnHeadingsResp::CAXRequestLoadEditColumnHeadingsResp()
    : CAXRequestResponse(kAXTypeLoadEditColumnHeadings) {}
CAXRequestLoadEditColumnHeadingsResp::~CAXRequestLoadEditColumnHeadingsResp() = default;

// Clears these three fields and the response prefix. The sort columns, the column list and the
// owned id lists are not touched and stay until Read replaces them.
bool CAXRequestLoadEditColumnHeadingsResp::Reset() {
    m_commandFlags = 0;
    m_unused = 0;
    m_listSetting = 0;
    return CAXRequestResponse::Reset();
}

bool CAXRequestLoadEditColumnHeadingsResp::Write(CAXReqBuffer& buffer) {
    buffer.EnsureSize(kColumnReserve);
    CAXRequestResponse::Write(buffer);
    // The sort columns travel as four-byte numbers here, while the save request below sends them
    // as two-byte ones. Code copied from one message to the other would read everything behind
    // them from the wrong place.
    buffer.WriteShort(m_listFlags).WriteInt(m_primarySort).WriteInt(m_secondarySort);
    buffer.WriteShort(m_commandFlags).WriteShort(m_unused).WriteInt(m_listSetting);
    m_columns.WriteToBuffer(buffer);
    WriteDropdown(buffer, m_columnChoices);
    m_displayNames.WriteToBuffer(buffer);
    WriteOptional(buffer, m_idsA);
    m_workflow.Write(buffer, true);
    WriteOptional(buffer, m_idsB);
    return true;
}

bool CAXRequestLoadEditColumnHeadingsResp::Read(CAXReqBuffer& buffer) {
    if (!CAXRequestResponse::Read(buffer)) return false;
    buffer.ReadShort(m_listFlags);
    buffer.ReadInt(m_primarySort);
    buffer.ReadInt(m_secondarySort);
    buffer.ReadShort(m_commandFlags);
    buffer.ReadShort(m_unused);
    buffer.ReadInt(m_listSetting);
    // The parts of variable length come after the fixed numbers, and reading ends at the first one
    // that fails, so the operands have to stay in the order of Write.
    return m_columns.ReadFromBuffer(buffer) && ReadDropdown(buffer, m_columnChoices) &&
           m_displayNames.ReadFromBuffer(buffer) && ReadOptional(buffer, m_idsA) && m_workflow.Read(buffer) &&
           ReadOptional(buffer, m_idsB);
}

// ------------------------------------------------------------------ 22

CAXRequestSaveColumnHeadings::CAXRequestSaveColumnHeadings()
    : CAXRequestWithFields(kAXTypeSaveColumnHeadings) {}

bool CAXRequestSaveColumnHeadings::Reset() {
    m_kind = 0;
    m_primarySort = 0;
    m_secondarySort = 0;
    m_listSetting = 0;
    m_columns.DeleteAllItems();
    // Leaves no id list at all rather than an empty one, and the next Write marks it as absent.
    m_ids.Drop();
    return true;
}
bool CAXRequestSaveColumnHeadings::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_kind).WriteShort(m_primarySort).WriteShort(m_secondarySort).WriteInt(m_listSetting);
    m_columns.WriteToBuffer(buffer);
    WriteOptional(buffer, m_ids);
    return true;
}
bool CAXRequestSaveColumnHeadings::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_kind);
    buffer.ReadShort(m_primarySort);
    buffer.ReadShort(m_secondarySort);
    buffer.ReadInt(m_listSetting);
    return m_columns.ReadFromBuffer(buffer) && ReadOptional(buffer, m_ids);
}

// ------------------------------------------------------------------ 23

CAXRequestSortOnColumn::CAXRequestSortOnColumn() : CAXRequestWithFields(kAXTypeSortOnColumn) {}

bool CAXRequestSortOnColumn::Reset() {
    m_kind = 0;
    m_column = 0;
    return true;
}
// Four bytes of kind and two of column; widening the column would change this fixed body of six
// bytes.
bool CAXRequestSortOnColumn::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_kind).WriteShort(m_column);
    return true;
}
bool CAXRequestSortOnColumn::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_kind);
    buffer.ReadShort(m_column);
    return true;
}

// ------------------------------------------------------------------ 57, 58

CAXRequestGetDisplaySettings::CAXRequestGetDisplaySettings()
    : CAXRequestWithFields(kAXTypeGetDisplaySettings) {}

bool CAXRequestGetDisplaySettings::Reset() {
    m_userId = 0;
    m_forEditing = 0;
    return true;
}
bool CAXRequestGetDisplaySettings::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_userId).WriteByte(m_forEditing);
    return true;
}
bool CAXRequestGetDisplaySettings::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_userId);
    buffer.ReadByte(m_forEditing);
    return true;
}

CAXRequestGetDisplaySettingsResp::CAXRequestGetDisplaySettingsResp()
    : CAXRequestResponse(kAXTypeGetDisplaySettings) {}
CAXRequestGetDisplaySettingsResp::~CAXRequestGetDisplaySettingsResp() = default;

bool CAXRequestGetDisplaySettingsResp::Write(CAXReqBuffer& buffer) {
    // The settings and the lock are both optional, so an answer with neither still has the prefix
    // and two markings of absence.
    CAXRequestResponse::Write(buffer);
    WriteOptional(buffer, m_settings);
    WriteOptional(buffer, m_lock);
    return true;
}
bool CAXRequestGetDisplaySettingsResp::Read(CAXReqBuffer& buffer) {
    return CAXRequestResponse::Read(buffer) && ReadOptional(buffer, m_settings) &&
           ReadOptional(buffer, m_lock);
}

CAXRequestSaveDisplaySettings::CAXRequestSaveDisplaySettings()
    : CAXRequestWithFields(kAXTypeSaveDisplaySettings) {}
CAXRequestSaveDisplaySettings::~CAXRequestSaveDisplaySettings() = default;

bool CAXRequestSaveDisplaySettings::Reset() {
    m_listKind = 0;
    // Both owned objects are freed; after Reset the request is valid to send and says that there
    // is no window and no settings.
    m_listWindow.Drop();
    m_settings.Drop();
    return true;
}
bool CAXRequestSaveDisplaySettings::Write(CAXReqBuffer& buffer) {
    buffer.WriteInt(m_listKind);
    WriteOptional(buffer, m_listWindow);
    WriteOptional(buffer, m_settings);
    return true;
}
bool CAXRequestSaveDisplaySettings::Read(CAXReqBuffer& buffer) {
    buffer.ReadInt(m_listKind);
    return ReadOptional(buffer, m_listWindow) && ReadOptional(buffer, m_settings);
}

// ------------------------------------------------------------------ server-set flags

namespace {

// Both ends belong to the range, so a single right is given as the same number twice, as in 93 to
// 93.
struct RightRange {
    int32_t first;
    int32_t last;
};

// One held right from any of the ranges is enough, and the search ends there. An empty list of
// ranges gives false.
bool HoldsAny(const CSecurity& rights, std::initializer_list<RightRange> ranges) {
    for (const RightRange& r : ranges)
        for (int32_t right = r.first; right <= r.last; ++right)
            if (rights.HasRight(right)) return true;
    return false;
}

// The rights behind the view, add, edit, delete and duplicate bits of a kind,
// and for filters and reports the rights on shared items (0: none).
struct KindRights {
    int32_t kind;
    int32_t view, add, edit, remove, duplicate;
    int32_t sharedView, sharedEdit, sharedRemove, sharedDuplicate;
};

// One row for each kind, with the columns in the order of the struct. The row for users says that
// viewing needs right 6, adding 5, editing 7, deleting 8 and duplicating 50, and that there are no
// rights on shared items. A kind may appear only once, since the lookup would take the last of
// several rows.
const KindRights kKindRights[] = {
    {kRecordKindDefect, 2, 1, 3, 4, 49, 0, 0, 0, 0},
    {kRecordKindUser, 6, 5, 7, 8, 50, 0, 0, 0, 0},
    {kRecordKindCustomer, 57, 56, 58, 59, 55, 0, 0, 0, 0},
    {kRecordKindUserGroup, 10, 9, 11, 12, 51, 0, 0, 0, 0},
    {kRecordKindTestConfig, 15, 14, 16, 17, 52, 0, 0, 0, 0},
    // Right 0 ("No Restrictions") is always held: tasks can always be duplicated.
    {kRecordKindTask, 43, 42, 44, 45, 0, 0, 0, 0, 0},
    {kRecordKindDefectFilter, 83, 18, 84, 85, 86, 19, 20, 21, 53},
    {kRecordKindReport, 88, 22, 89, 90, 92, 23, 24, 25, 54},
};

// The test for 0 matters: right 0 is always held, so without it every kind that has no shared
// right would count as permitted. The first right is passed on even when it is 0, and this is what
// lets tasks be duplicated.
bool Holds(const CSecurity& rights, int32_t right, int32_t shared) {
    return rights.HasRight(right) || (shared != 0 && rights.HasRight(shared));
}

}  // namespace

// Each bit stands for one list and is set by any right in its ranges: a user who holds only right
// 10 gets 0x0008. The two option bits are copied from the arguments without looking at the rights.
// The word is built unsigned because 0x8000 does not fit a signed short; after the cast that bit
// makes the result negative, so callers should test bits and not compare sizes.
int16_t ComputeListAvailFlags(const CSecurity& rights, bool optionBit14, bool optionBit15) {
    uint16_t flags = 0;
    if (HoldsAny(rights, {{1, 4}})) flags |= 0x0001;
    if (HoldsAny(rights, {{56, 59}})) flags |= 0x0002;
    if (HoldsAny(rights, {{5, 8}})) flags |= 0x0004;
    if (HoldsAny(rights, {{9, 12}})) flags |= 0x0008;
    if (HoldsAny(rights, {{14, 17}})) flags |= 0x0010;
    // Covers the view, add, edit and delete rights of filters, both own and shared. The duplicate
    // rights 86 and 53 are left out, so holding only those does not make the list available.
    if (HoldsAny(rights, {{18, 21}, {83, 85}})) flags |= 0x0020;
    // Right 91 counts here although it is not in the table of kinds; ComputeListCommandFlags tests
    // it separately for reports. The duplicate rights 92 and 54 do not count.
    if (HoldsAny(rights, {{22, 25}, {88, 91}})) flags |= 0x0040;
    if (HoldsAny(rights, {{42, 45}})) flags |= 0x0080;
    if (HoldsAny(rights, {{28, 30}, {93, 93}, {105, 105}, {118, 120}})) flags |= 0x0100;
    if (optionBit14) flags |= 0x4000;
    if (optionBit15) flags |= 0x8000;
    return static_cast<int16_t>(flags);
}

// The first five tests use the row of the kind, the ones after them add bits for single kinds, and
// the last four apply to all kinds in the table. For a defect list, a user with rights 2 and 26
// gets 0x0001 for viewing and then 0x0C10, together 0x0C11.
int16_t ComputeListCommandFlags(int32_t kind, const CSecurity& rights) {
    const KindRights* entry = nullptr;
    for (const KindRights& k : kKindRights)
        if (k.kind == kind) entry = &k;
    // A kind without a row gets no commands at all, not even the bits below that do not depend on
    // the kind.
    if (entry == nullptr) return 0;
    uint16_t flags = 0;
    if (Holds(rights, entry->view, entry->sharedView)) flags |= 0x0001;
    if (rights.HasRight(entry->add)) flags |= 0x0002;
    if (Holds(rights, entry->edit, entry->sharedEdit)) flags |= 0x0004;
    if (Holds(rights, entry->remove, entry->sharedRemove)) flags |= 0x0008;
    if (Holds(rights, entry->duplicate, entry->sharedDuplicate)) flags |= 0x0020;
    // The mask 0x0005 joins the view and edit bits, so right 26 adds its three bits only when at
    // least one of those was set. This test therefore has to come after the two that set them.
    if (kind == kRecordKindDefect && (flags & 0x0005) != 0 && rights.HasRight(26)) flags |= 0x0C10;
    if (kind == kRecordKindReport && (rights.HasRight(91) || rights.HasRight(26))) flags |= 0x0010;
    if (kind == kRecordKindUser) {
        if (rights.HasRight(65)) flags |= 0x0040;
        // Sets two bits with one right. The lower one, 0x0100, can also come from rights 2 and 121
        // together further down, so finding it alone does not prove that this right is held.
        if (rights.HasRight(73)) flags |= 0x0300;
    }
    if (kind == kRecordKindCustomer) {
        if (rights.HasRight(66)) flags |= 0x0080;
        if (rights.HasRight(74)) flags |= 0x0300;
    }
    if (rights.HasRight(106)) flags |= 0x1000;
    if (rights.HasRight(107)) flags |= 0x2000;
    if (rights.HasRight(2) && rights.HasRight(121)) flags |= 0x0100;
    if (rights.HasRight(110) || rights.HasRight(111) || rights.HasRight(81)) flags |= 0x4000;
    return static_cast<int16_t>(flags);
}

int16_t ComputeDefectCommandFlags(const CSecurity& rights, const CFieldSecurityList* fieldSecurity) {
    // Without a list of field rules all fields count as visible.
    const auto visible = [&](int32_t field) {
        return fieldSecurity == nullptr || !fieldSecurity->IsFieldHidden(field);
    };
    uint16_t flags = 0;
    if (rights.HasRight(47)) flags |= 0x01;
    // The bit is lost only when all three fields are hidden, since one visible field is enough.
    // With rights 1 and 2 and no field rules the result is 0x02, 0x10 and 0x20 together, 0x32.
    if (rights.HasRight(2) && (visible(2) || visible(54) || visible(87))) flags |= 0x02;
    if (rights.HasRight(62)) flags |= 0x04;
    if (rights.HasRight(63)) flags |= 0x08;
    if (rights.HasRight(1)) flags |= 0x10;
    if (rights.HasRight(2)) flags |= 0x20;
    if (rights.HasRight(108)) flags |= 0x40;
    if (rights.HasRight(130)) flags |= 0x80;
    return static_cast<int16_t>(flags);
}

int16_t ComputeDirectoryCommands(const CSecurity& rights) {
    // The condition joins both tests before choosing, because the conditional operator binds more
    // weakly than the or. Either extra right gives the full value 15, which sets the four lowest
    // bits, and there is no value in between.
    return rights.HasExtraRight(1) || rights.HasExtraRight(2) ? 15 : 0;
}
