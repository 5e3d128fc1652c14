/*
 * Maps defects, their events, their history entries and file attachments to four xBase tables.
 * Each class passes its column and tag lists to SetTableDefinition, binds its members to those
 * names in InitFieldsAndTags, and then copies between a model object and the table's current row.
 * Binding must therefore come before any copy, and the caller chooses the row. Rows of the three
 * dependent tables carry their owner's id in an indexed column. The defect table also tracks the
 * next free defect number, worked out from the highest one stored.
 */
#include "server/db/tables/defect_tables.h"

#include <memory>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_datetime.h"
#include "model/attachment.h"
#include "model/defect.h"
#include "model/event.h"
#include "model/history.h"
#include "server/db/tables/table_support.h"

using namespace ax::platform::xbase;

namespace {

// Column names keep to the ten characters xBase allows, which is why some are cut short. They must
// match the names bound in InitFieldsAndTags. Workaround and Notify are memo columns, so their
// text lies outside the fixed-length row.
const FIELD4INFO kDefectFields[] = {
    AX_RECORD_ID_FIELD,
    {"dateCreate", 'T', 8, 0, 0},
    {"idCreateBy", 'N', 10, 0, 0},
    {"dateModify", 'T', 8, 0, 0},
    {"idModifyBy", 'N', 10, 0, 0},
    {"DefectNum", 'N', 10, 0, 0},
    {"Summary", 'C', 255, 0, 0},
    {"Status", 'N', 10, 0, 0},
    {"InitStatus", 'N', 10, 0, 0},
    {"idType", 'N', 10, 0, 0},
    {"idProduct", 'N', 10, 0, 0},
    {"Reference", 'C', 255, 0, 0},
    {"idEnterBy", 'N', 10, 0, 0},
    {"idDisposit", 'N', 10, 0, 0},
    {"idPriority", 'N', 10, 0, 0},
    {"idCompon", 'N', 10, 0, 0},
    {"idSeverity", 'N', 10, 0, 0},
    {"dateEnter", 'T', 8, 0, 0},
    {"AddLocat", 'N', 5, 0, 0},
    {"Workaround", 'M', 10, 0, 0},
    {"idTicket", 'N', 10, 0, 0},
    {"Notify", 'M', 10, 0, 0},
    AX_FIELDS_END,
};
// The index on DefectNum accepts repeated numbers, so it does not enforce distinct defect numbers.
// GetHighestDefectNumber relies on its order to find the last number without scanning the table.
const TAG4INFO kDefectTags[] = {
    AX_RECORD_ID_TAG,
    {"tDefNum", "DefectNum", nullptr, kTagNotUnique, 0},
    {"tStatus", "Status", nullptr, kTagNotUnique, 0},
    AX_TAGS_END,
};

// TimeSpent keeps two decimals: 1.25 fits exactly, 0.125 does not. The columns of width 2 hold -9
// to 99, since a minus sign takes up one place.
const FIELD4INFO kDefectEventFields[] = {
    AX_RECORD_ID_FIELD,           {"ParentID", 'N', 10, 0, 0},   {"EvtDefID", 'N', 10, 0, 0},
    {"OrderNum", 'N', 5, 0, 0},   {"EvtMUParnt", 'N', 10, 0, 0}, {"idUser", 'N', 10, 0, 0},
    {"dateEvent", 'T', 8, 0, 0},  {"Notes", 'M', 10, 0, 0},      {"AsgndUsers", 'M', 10, 0, 0},
    {"TimeSpent", 'F', 20, 2, 0}, {"RsltState", 'N', 10, 0, 0},  {"RelVersion", 'M', 10, 0, 0},
    {"GenByType", 'N', 2, 0, 0},  {"CreatorID", 'N', 10, 0, 0},  {"DefAsgEff", 'N', 2, 0, 0},
    {"OvrWF", 'L', 1, 0, 0},      {"OvrWFUsrID", 'N', 10, 0, 0}, AX_FIELDS_END,
};
// The tag has the same name as the one in the log table, but here it indexes ParentID, the column
// that holds the id of the owning defect.
const TAG4INFO kDefectEventTags[] = {
    AX_RECORD_ID_TAG,
    {"tDefRecId", "ParentID", nullptr, kTagNotUnique, 0},
    AX_TAGS_END,
};

const FIELD4INFO kLogFields[] = {
    AX_RECORD_ID_FIELD,        {"idDefRec", 'N', 10, 0, 0}, {"idUser", 'N', 10, 0, 0},
    {"dateLog", 'T', 8, 0, 0}, {"Notes", 'M', 10, 0, 0},    AX_FIELDS_END,
};
const TAG4INFO kLogTags[] = {
    AX_RECORD_ID_TAG,
    {"tDefRecId", "idDefRec", nullptr, kTagNotUnique, 0},
    AX_TAGS_END,
};

// An owner is identified by EntityRID and EntityType together. Type has a width of one, so only
// the values 0 to 9 fit.
const FIELD4INFO kAttachmentFields[] = {
    AX_RECORD_ID_FIELD,
    {"EntityRID", 'N', 10, 0, 0},
    {"EntityType", 'N', 10, 0, 0},
    {"Type", 'N', 1, 0, 0},
    {"FileName", 'C', 200, 0, 0},
    {"MacType", 'N', 10, 0, 0},
    {"MacCreator", 'N', 10, 0, 0},
    {"dateCreate", 'T', 8, 0, 0},
    {"dateModify", 'T', 8, 0, 0},
    {"FileSize", 'N', 10, 0, 0},
    {"ArchvFile", 'C', 24, 0, 0},
    {"Compressed", 'L', 1, 0, 0},
    AX_FIELDS_END,
};
// Only EntityRID is indexed, so attachments of different kinds of owner with the same id stand
// side by side under this tag. A search by owner must also compare EntityType.
const TAG4INFO kAttachmentTags[] = {
    AX_RECORD_ID_TAG,
    {"tEntIDRec", "EntityRID", nullptr, kTagNotUnique, 0},
    AX_TAGS_END,
};

}  // namespace

// ---------------------------------------------------------------- DEFECTS

bool CCbDbTblDefect::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "DEFECTS", kDefectFields, kDefectTags);
}

bool CCbDbTblDefect::InitFieldsAndTags() {
    // An exception during binding is turned into a false result, so callers have one kind of
    // failure to handle.
    try {
        const bool defNum = BindTag(m_tagDefNum, "tDefNum");  // both are bound even when one fails
        bool tags = BindTag(m_tagStatus, "tStatus") && defNum;
        // The columns are bound before the results are combined, so a failed tag does not leave
        // the field members unbound.
        bool columns = BindColumns(
            *this,
            {{&m_dateCreate, "dateCreate"}, {&m_idCreateBy, "idCreateBy"}, {&m_dateModify, "dateModify"},
             {&m_idModifyBy, "idModifyBy"}, {&m_defectNum, "DefectNum"},   {&m_summary, "Summary"},
             {&m_status, "Status"},         {&m_initStatus, "InitStatus"}, {&m_idType, "idType"},
             {&m_idProduct, "idProduct"},   {&m_reference, "Reference"},   {&m_idEnterBy, "idEnterBy"},
             {&m_idDisposit, "idDisposit"}, {&m_idPriority, "idPriority"}, {&m_idCompon, "idCompon"},
             {&m_idSeverity, "idSeverity"}, {&m_dateEnter, "dateEnter"},   {&m_addLocat, "AddLocat"},
             {&m_workaround, "Workaround"}, {&m_idTicket, "idTicket"},     {&m_notify, "Notify"}});
        return tags && columns;
    } catch (...) {
        return false;
    }
}

// Fills the current row from a CDefect and refuses any other record class. Each setter stands to
// the left of "&& ok", so a failed column does not stop the later ones, yet the result stays
// false. On failure the row may thus be partly filled.
bool CCbDbTblDefect::WriteRecordFields(CItemWithDBRecordId* record, int32_t) {
    auto* defect = dynamic_cast<CDefect*>(record);
    if (defect == nullptr) return false;
    // The time is taken once, so a new defect gets exactly the same creation and modification
    // time.
    const CNVDateTime now = CurrentUtc(m_clock);
    bool ok = true;
    // In this mode the record's own dates, creator and number are written as they are, for new and
    // existing defects alike, instead of being stamped from the clock.
    if (m_keepsRecordStamps) {
        ok = SetFieldDateTime(m_dateCreate, defect->m_dateCreated) && ok;
        ok = m_idCreateBy.SetLong(defect->m_createdBy) && ok;
        ok = m_defectNum.SetLong(defect->m_number) && ok;
        ok = SetFieldDateTime(m_dateModify, defect->m_dateModified) && ok;
    } else {
        // Record id -1 marks a defect that has no row yet. For an existing one the creation date,
        // creator and number in the row stay as they are, even if the object holds other values.
        if (defect->m_recordId == -1) {
            ok = SetFieldDateTime(m_dateCreate, now) && ok;
            ok = m_idCreateBy.SetLong(defect->m_createdBy) && ok;
            ok = m_defectNum.SetLong(defect->m_number) && ok;
        }
        ok = SetFieldDateTime(m_dateModify, now) && ok;
    }
    // The modifying user comes from the record in both modes; only the date depends on the mode.
    ok = m_idModifyBy.SetLong(defect->m_modifiedBy) && ok;
    ok = m_summary.SetString(defect->m_summary.GetCString()) && ok;
    ok = m_status.SetLong(defect->m_stateId) && ok;
    ok = m_initStatus.SetLong(defect->m_initialStateId) && ok;
    ok = m_idType.SetLong(defect->m_type) && ok;
    ok = m_idProduct.SetLong(defect->m_product) && ok;
    ok = m_reference.SetString(defect->m_reference.GetCString()) && ok;
    ok = m_idEnterBy.SetLong(defect->m_enteredBy) && ok;
    ok = m_idDisposit.SetLong(defect->m_disposition) && ok;
    ok = m_addLocat.SetLong(defect->m_addLocation) && ok;
    ok = m_idPriority.SetLong(defect->m_priority) && ok;
    ok = m_idCompon.SetLong(defect->m_component) && ok;
    ok = m_idSeverity.SetLong(defect->m_severity) && ok;
    ok = SetDateEntered(defect->m_dateEntered) && ok;
    ok = m_workaround.SetString(defect->m_workaround.GetCString()) && ok;
    ok = m_idTicket.SetLong(defect->m_ticketId) && ok;
    // The list of ids to notify is kept as one text in a memo column. ReadDefect parses the same
    // text back, so the two helpers must agree on its format.
    CAXString notify;
    IdListToText(&defect->m_notifyList, notify);
    return m_notify.SetString(notify.GetCString()) && ok;
}

// Copies the current row into the defect without moving to another row, so the caller must seek
// first. The text variable is reused as a buffer, and each value must be handed on before the next
// read overwrites it.
bool CCbDbTblDefect::ReadDefect(CDefect* defect) {
    if (defect == nullptr) return false;
    CAXString text;
    defect->SetRecordId(m_idRecord.GetLong());
    GetFieldDateTime(m_dateCreate, &defect->m_dateCreated);
    defect->m_createdBy = m_idCreateBy.GetLong();
    GetFieldDateTime(m_dateModify, &defect->m_dateModified);
    defect->m_modifiedBy = m_idModifyBy.GetLong();
    defect->m_number = m_defectNum.GetLong();
    m_summary.GetString(text);
    defect->SetSummary(text);
    defect->m_stateId = m_status.GetLong();
    defect->m_initialStateId = m_initStatus.GetLong();
    defect->SetType(m_idType.GetLong());
    defect->SetProduct(m_idProduct.GetLong());
    m_reference.GetString(defect->m_reference);
    defect->m_enteredBy = m_idEnterBy.GetLong();
    defect->SetDisposition(m_idDisposit.GetLong());
    defect->SetPriority(m_idPriority.GetLong());
    defect->SetComponent(m_idCompon.GetLong());
    defect->SetSeverity(m_idSeverity.GetLong());
    GetFieldDate(m_dateEnter, defect->m_dateEntered);
    defect->m_addLocation = static_cast<int16_t>(m_addLocat.GetLong());
    m_workaround.GetText(text);
    defect->SetWorkaround(text);
    defect->m_ticketId = m_idTicket.GetLong();
    // The parser returns a new array that the caller owns. The defect takes a copy of the ids, and
    // the unique_ptr frees the array on return.
    std::unique_ptr<CAdvDynamicArray> notify(ParseIdListIntoNewArray(m_notify.GetString(text)));
    defect->m_notifyList.CopyFrom(*notify);
    return true;
}

bool CCbDbTblDefect::SetDateEntered(const CNVBaseDateTime& date) {
    return SetFieldDateTime(m_dateEnter, date);
}

// Goes to the last row in DefectNum order and walks back to the first one not marked as deleted.
// With 5, 7 and a deleted 9 the result is 7; with no usable row it is 0, which still counts as
// success. The table's current row moves, so a caller working on a row must seek it again.
bool CCbDbTblDefect::GetHighestDefectNumber(uint32_t& number) {
    number = 0;
    if (!SelectTag(m_tagDefNum)) return false;
    try {
        DATA4* data = GetDataHandle();
        if (d4bottom(data) != 0) return true;  // an empty table
        // Rows marked as deleted stay in an xBase table until it is packed, so the last row of the
        // index may be one of them.
        while (!d4bof(data) && d4deleted(data)) {
            if (d4skip(data, -1) != 0) return true;
        }
        if (d4bof(data)) return true;
        number = static_cast<uint32_t>(m_defectNum.GetLong());
        return true;
    } catch (...) {
        return false;
    }
}

// Raises the next number freely but lowers it only after consulting the table, so that it stays
// above the stored numbers. With 10 as the next number, 12 is taken at once. A request for 5 gives
// 8 if the highest stored number is 7, and 5 if it is 3. Without consultTable, or if the table
// cannot be read, the lower request is ignored and the result is still true.
bool CCbDbTblDefect::UpdateNextDefectNumber(uint32_t number, bool consultTable) {
    uint32_t highest = 0;
    if (number >= m_nextDefectNumber) {
        m_nextDefectNumber = number;
    } else if (consultTable && GetHighestDefectNumber(highest)) {
        m_nextDefectNumber = number > highest ? number : highest + 1;
    }
    KeepNextNumberInRange();
    return true;
}

// UpdateNextDefectNumber and InitNextAvailableValues call this after setting the number. Zero
// becomes 1, so numbering starts at 1.
void CCbDbTblDefect::KeepNextNumberInRange() {
    // The option holds a signed 32-bit number: past its top the numbers are
    // used up and stay so (saves that would number are refused).
    if (m_nextDefectNumber == 0) m_nextDefectNumber = 1;
    if (m_nextDefectNumber > kNextNumberTop) m_nextDefectNumber = kNextNumberTop;
}

// Derives the next number from the table: a highest number of 41 gives 42, and an empty table
// gives 1. If the table cannot be read, the previous next number is kept.
bool CCbDbTblDefect::InitNextAvailableValues() {
    uint32_t highest = 0;
    if (!GetHighestDefectNumber(highest)) return false;
    // Comparing before adding keeps the sum from passing the top of the range.
    m_nextDefectNumber = highest >= kNextNumberTop ? kNextNumberTop : highest + 1;
    KeepNextNumberInRange();
    return true;
}

// ---------------------------------------------------------------- DEFECTEVTS

bool CCbDbTblDefectEvent::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "DEFECTEVTS", kDefectEventFields, kDefectEventTags);
}

bool CCbDbTblDefectEvent::InitFieldsAndTags() {
    try {
        // The tag's result is kept in a variable, so the columns are bound whether or not the tag
        // was found.
        bool tag = BindTag(m_tagDefRecId, "tDefRecId");
        bool columns = BindColumns(*this, {{&m_parentId, "ParentID"},
                                           {&m_evtDefId, "EvtDefID"},
                                           {&m_orderNum, "OrderNum"},
                                           {&m_evtMuParent, "EvtMUParnt"},
                                           {&m_idUser, "idUser"},
                                           {&m_dateEvent, "dateEvent"},
                                           {&m_notes, "Notes"},
                                           {&m_asgndUsers, "AsgndUsers"},
                                           {&m_timeSpent, "TimeSpent"},
                                           {&m_rsltState, "RsltState"},
                                           {&m_relVersion, "RelVersion"},
                                           {&m_genByType, "GenByType"},
                                           {&m_creatorId, "CreatorID"},
                                           {&m_defAsgEff, "DefAsgEff"},
                                           {&m_ovrWf, "OvrWF"},
                                           {&m_ovrWfUsrId, "OvrWFUsrID"}});
        return tag && columns;
    } catch (...) {
        return false;
    }
}

// Fills the current row from a CDefectEvent that belongs to the defect ownerId. Another record
// class or owner -1 is refused before any column is set; after that every column is tried, even
// when an earlier one fails.
bool CCbDbTblDefectEvent::WriteRecordFields(CItemWithDBRecordId* record, int32_t ownerId) {
    auto* event = dynamic_cast<CDefectEvent*>(record);
    if (event == nullptr || ownerId == -1) return false;
    // The ParentID column takes the owning defect's id, not the event's m_parentId, which goes
    // into EvtMUParnt two steps below. Swapping them would file the event under the wrong defect
    // in the tDefRecId tag.
    bool ok = m_parentId.SetLong(ownerId);
    ok = m_evtDefId.SetLong(event->m_definitionId) && ok;
    ok = m_orderNum.SetLong(event->m_eventNumber) && ok;
    ok = m_evtMuParent.SetLong(event->m_parentId) && ok;
    ok = m_idUser.SetLong(event->m_byUser) && ok;
    ok = SetEventDate(event->m_date) && ok;
    ok = m_notes.SetString(event->m_notes.GetCString()) && ok;
    ok = SetAssignedUsers(&event->m_assignees) && ok;
    ok = m_timeSpent.SetDouble(event->m_timeSpent) && ok;
    ok = m_rsltState.SetLong(event->m_resultState) && ok;
    ok = m_relVersion.SetString(event->m_releaseText.GetCString()) && ok;
    ok = m_genByType.SetLong(event->m_generatedBy) && ok;
    ok = m_creatorId.SetLong(event->m_creator) && ok;
    ok = m_defAsgEff.SetLong(event->m_assignEffect) && ok;
    // The column holds only true or false, so any nonzero override is read back as 1.
    ok = m_ovrWf.SetBool(event->m_override != 0) && ok;
    return m_ovrWfUsrId.SetLong(event->m_overrideUser) && ok;
}

// Copies the current row into the event, but not the id of the owning defect: m_parentId is filled
// from EvtMUParnt. A caller who needs the owner must take it from the ParentID column.
bool CCbDbTblDefectEvent::ReadDefectEvent(CDefectEvent* event) {
    if (event == nullptr) return false;
    CAXString text;
    event->m_recordId = m_idRecord.GetLong();
    event->m_definitionId = m_evtDefId.GetLong();
    event->m_eventNumber = static_cast<int16_t>(m_orderNum.GetLong());
    event->m_parentId = m_evtMuParent.GetLong();
    event->m_byUser = m_idUser.GetLong();
    GetFieldDate(m_dateEvent, event->m_date);
    m_notes.GetText(event->m_notes);
    ParseIdList(m_asgndUsers.GetString(text), &event->m_assignees);
    event->m_timeSpent = m_timeSpent.GetDouble();
    event->m_resultState = m_rsltState.GetLong();
    m_relVersion.GetString(event->m_releaseText);
    event->m_generatedBy = static_cast<int16_t>(m_genByType.GetLong());
    event->m_creator = m_creatorId.GetLong();
    event->m_assignEffect = static_cast<int16_t>(m_defAsgEff.GetLong());
    event->m_override = m_ovrWf.GetBool() ? 1 : 0;
    event->m_overrideUser = m_ovrWfUsrId.GetLong();
    return true;
}

bool CCbDbTblDefectEvent::SetEventDate(const CNVBaseDateTime& date) {
    return SetFieldDateTime(m_dateEvent, date);
}

// Turns the ids into one text for the memo column, in the form that ReadDefectEvent parses again.
bool CCbDbTblDefectEvent::SetAssignedUsers(const CAdvDynamicArray* ids) {
    CAXString text;
    IdListToText(ids, text);
    return m_asgndUsers.SetString(text.GetCString());
}

// ---------------------------------------------------------------- DEFLOG

bool CCbDbTblDefectLog::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "DEFLOG", kLogFields, kLogTags);
}

bool CCbDbTblDefectLog::InitFieldsAndTags() {
    try {
        bool tag = BindTag(m_tagDefRecId, "tDefRecId");
        // The tag was already bound above, so placing its result last only affects the return
        // value, not which bindings are tried.
        return BindColumns(*this, {{&m_idDefRec, "idDefRec"},
                                   {&m_idUser, "idUser"},
                                   {&m_dateLog, "dateLog"},
                                   {&m_notes, "Notes"}}) &&
               tag;
    } catch (...) {
        return false;
    }
}

// Writes a history entry under the defect ownerId and refuses owner -1. The date is the entry's
// own, unlike a defect's modification date, which normally comes from the clock.
bool CCbDbTblDefectLog::WriteRecordFields(CItemWithDBRecordId* record, int32_t ownerId) {
    auto* entry = dynamic_cast<CDefectHistoryEvent*>(record);
    if (entry == nullptr || ownerId == -1) return false;
    bool ok = m_idDefRec.SetLong(ownerId);
    ok = m_idUser.SetLong(entry->m_userId) && ok;
    ok = SetFieldDateTime(m_dateLog, entry->m_date) && ok;
    return m_notes.SetString(entry->m_text.GetCString()) && ok;
}

// The owning defect and its id are not passed on; the entry receives only its own id, user, date
// and text.
bool CCbDbTblDefectLog::ReadHistoryEvent(CDefectHistoryEvent* entry) {
    if (entry == nullptr) return false;
    entry->m_recordId = m_idRecord.GetLong();
    entry->m_userId = m_idUser.GetLong();
    GetFieldDateTime(m_dateLog, &entry->m_date);
    m_notes.GetText(entry->m_text);
    return true;
}

// ---------------------------------------------------------------- ATTACHMT

bool CCbDbTblFileAttachment::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "ATTACHMT", kAttachmentFields, kAttachmentTags);
}

bool CCbDbTblFileAttachment::InitFieldsAndTags() {
    try {
        bool tag = BindTag(m_tagEntIdRec, "tEntIDRec");
        return BindColumns(*this, {{&m_entityRid, "EntityRID"},
                                   {&m_entityType, "EntityType"},
                                   {&m_type, "Type"},
                                   {&m_fileName, "FileName"},
                                   {&m_macType, "MacType"},
                                   {&m_macCreator, "MacCreator"},
                                   {&m_dateCreate, "dateCreate"},
                                   {&m_dateModify, "dateModify"},
                                   {&m_fileSize, "FileSize"},
                                   {&m_archvFile, "ArchvFile"},
                                   {&m_compressed, "Compressed"}}) &&
               tag;
    } catch (...) {
        return false;
    }
}

// Takes the kind of owner as well as its id, because attachments of different kinds of entity
// share this table. The caller must pass both consistently, since together they are the row's only
// link to its owner.
bool CCbDbTblFileAttachment::WriteRecordFieldsWithOwner(CItemWithDBRecordId* record, int32_t ownerId,
                                                        int32_t ownerKind) {
    auto* attachment = dynamic_cast<CFileAttachment*>(record);
    if (attachment == nullptr) return false;
    bool ok = m_entityRid.SetLong(ownerId);
    ok = m_entityType.SetLong(ownerKind) && ok;
    ok = m_type.SetLong(attachment->m_type) && ok;
    // The local path stays on the machine that attached the file (a server
    // only ever holds a transfer's temporary file there), so the name the
    // record carries everywhere is what is kept.
    ok = m_fileName.SetString(attachment->m_fileName.GetCString()) && ok;
    ok = m_macType.SetLong(attachment->m_fileType) && ok;
    ok = m_macCreator.SetLong(attachment->m_creator) && ok;
    // Both dates come from the attachment, so saving the row does not change them.
    ok = SetFieldDateTime(m_dateCreate, attachment->m_dateCreated) && ok;
    ok = SetFieldDateTime(m_dateModify, attachment->m_dateModified) && ok;
    ok = m_fileSize.SetLong(attachment->m_fileSize) && ok;
    ok = m_archvFile.SetString(attachment->m_archivedName.GetCString()) && ok;
    return m_compressed.SetBool(attachment->m_compressed != 0) && ok;
}

bool CCbDbTblFileAttachment::ReadAttachment(CFileAttachment* attachment) {
    if (attachment == nullptr) return false;
    CAXString text;
    attachment->m_recordId = m_idRecord.GetLong();
    attachment->m_type = static_cast<int16_t>(m_type.GetLong());
    // The column holds the file name saved by WriteRecordFieldsWithOwner, so the path set here
    // does not bring back the local folder the file was attached from.
    attachment->SetPath(CAXString(m_fileName.GetString(text)));
    attachment->m_fileType = m_macType.GetLong();
    attachment->m_creator = m_macCreator.GetLong();
    GetFieldDateTime(m_dateCreate, &attachment->m_dateCreated);
    GetFieldDateTime(m_dateModify, &attachment->m_dateModified);
    attachment->m_fileSize = m_fileSize.GetLong();
    m_archvFile.GetString(attachment->m_archivedName);
    // The flag comes back as exactly 1 or 0, whatever nonzero value was saved.
    attachment->m_compressed = m_compressed.GetBool() ? 1 : 0;
    return true;
}
