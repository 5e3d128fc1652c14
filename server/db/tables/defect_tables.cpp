#include "server/db/tables/defect_tables.h"

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_datetime.h"
#include "server/db/tables/table_support.h"

using namespace ax::platform::xbase;

namespace {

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
const TAG4INFO kDefectTags[] = {
    AX_RECORD_ID_TAG,
    {"tDefNum", "DefectNum", nullptr, kTagNotUnique, 0},
    {"tStatus", "Status", nullptr, kTagNotUnique, 0},
    AX_TAGS_END,
};

const FIELD4INFO kEventFields[] = {
    AX_RECORD_ID_FIELD,           {"ParentID", 'N', 10, 0, 0},   {"EvtDefID", 'N', 10, 0, 0},
    {"OrderNum", 'N', 5, 0, 0},   {"EvtMUParnt", 'N', 10, 0, 0}, {"idUser", 'N', 10, 0, 0},
    {"dateEvent", 'T', 8, 0, 0},  {"Notes", 'M', 10, 0, 0},      {"AsgndUsers", 'M', 10, 0, 0},
    {"TimeSpent", 'F', 20, 2, 0}, {"RsltState", 'N', 10, 0, 0},  {"RelVersion", 'M', 10, 0, 0},
    {"GenByType", 'N', 2, 0, 0},  {"CreatorID", 'N', 10, 0, 0},  {"DefAsgEff", 'N', 2, 0, 0},
    {"OvrWF", 'L', 1, 0, 0},      {"OvrWFUsrID", 'N', 10, 0, 0}, AX_FIELDS_END,
};
const TAG4INFO kEventTags[] = {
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
    try {
        bool tags = BindTag(m_tagDefNum, "tDefNum") & BindTag(m_tagStatus, "tStatus");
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

bool CCbDbTblDefect::SetDateEntered(const CNVBaseDateTime& date) {
    return SetFieldDateTime(m_dateEnter, date);
}

bool CCbDbTblDefect::GetHighestDefectNumber(uint32_t& number) {
    number = 0;
    if (!SelectTag(m_tagDefNum)) return false;
    try {
        DATA4* data = GetDataHandle();
        if (d4bottom(data) != 0) return true;  // an empty table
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

bool CCbDbTblDefect::UpdateNextDefectNumber(uint32_t number, bool consultTable) {
    uint32_t highest = 0;
    if (number >= m_nextDefectNumber) {
        m_nextDefectNumber = number;
    } else if (consultTable && GetHighestDefectNumber(highest)) {
        m_nextDefectNumber = number > highest ? number : highest + 1;
    }
    if (m_nextDefectNumber == 0) m_nextDefectNumber = 1;
    return true;
}

bool CCbDbTblDefect::InitNextAvailableValues() {
    uint32_t highest = 0;
    if (!GetHighestDefectNumber(highest)) return false;
    m_nextDefectNumber = highest + 1;
    if (m_nextDefectNumber == 0) m_nextDefectNumber = 1;
    return true;
}

// ---------------------------------------------------------------- DEFECTEVTS

bool CCbDbTblDefectEvent::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "DEFECTEVTS", kEventFields, kEventTags);
}

bool CCbDbTblDefectEvent::InitFieldsAndTags() {
    try {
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

bool CCbDbTblDefectEvent::SetEventDate(const CNVBaseDateTime& date) {
    return SetFieldDateTime(m_dateEvent, date);
}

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
        return BindColumns(*this, {{&m_idDefRec, "idDefRec"},
                                   {&m_idUser, "idUser"},
                                   {&m_dateLog, "dateLog"},
                                   {&m_notes, "Notes"}}) &&
               tag;
    } catch (...) {
        return false;
    }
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
