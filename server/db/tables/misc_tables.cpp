/*
 * Maps five tables to model objects: defect reports, source control files, source control project
 * paths, tasks and test systems. Each class takes the same path: InitTableDefinition hands over
 * the column and tag arrays, InitFieldsAndTags binds members to columns by name, WriteRecordFields
 * copies an object into the current row and a Read method copies the current row into an object.
 * Neither copy moves the table, so the right row must be current beforehand. Report and file rows
 * belong to a defect and carry its id; project paths need an extra step because their object is
 * not itself a database record.
 */
#include "server/db/tables/misc_tables.h"

#include "foundation/values/ax_datetime.h"
#include "model/reported_by.h"
#include "model/scc_file.h"
#include "model/task.h"
#include "model/test_config.h"
#include "server/db/tables/table_support.h"

namespace {

// Column names are limited to ten characters by the dBase format, hence the shortened ones. They
// must match the names in InitFieldsAndTags letter for letter. Free texts are memos, while version
// and contact have a fixed width.
const FIELD4INFO kReportedByFields[] = {
    AX_RECORD_ID_FIELD,
    {"idDefRec", 'N', 10, 0, 0},
    {"idFoundBy", 'N', 10, 0, 0},
    {"dateFound", 'T', 8, 0, 0},
    {"OrderNum", 'N', 5, 0, 0},
    {"VersnFound", 'C', 32, 0, 0},
    {"Descrptn", 'M', 10, 0, 0},
    {"idReprod", 'N', 10, 0, 0},
    {"ReproSteps", 'M', 10, 0, 0},
    {"TstConType", 'N', 5, 0, 0},
    {"idConfig", 'N', 10, 0, 0},
    {"OtherHwSw", 'M', 10, 0, 0},
    {"Contact", 'C', 63, 0, 0},
    AX_FIELDS_END,
};
// Shared by REPORTBY and SCCFILE, whose rows both belong to a defect. Not unique, since one defect
// can have several reports and several files.
const TAG4INFO kDefectOwnedTags[] = {
    AX_RECORD_ID_TAG,
    {"tDefRecId", "idDefRec", nullptr, kTagNotUnique, 0},
    AX_TAGS_END,
};
const FIELD4INFO kSccFileFields[] = {
    AX_RECORD_ID_FIELD,           {"idDefRec", 'N', 10, 0, 0}, {"FileName", 'C', 255, 0, 0},
    {"FixedRev", 'C', 255, 0, 0}, {"dateFixed", 'T', 8, 0, 0}, AX_FIELDS_END,
};
// The path is a memo, so its length is not bound to a fixed column width.
const FIELD4INFO kSccProjectFields[] = {
    AX_RECORD_ID_FIELD,
    {"ProjPath", 'M', 10, 0, 0},
    AX_FIELDS_END,
};
// Type and status are two characters wide, so a value above 99 or below -9 does not fit.
const FIELD4INFO kTaskFields[] = {
    AX_RECORD_ID_FIELD,
    {"TaskType", 'N', 2, 0, 0},
    {"TaskStatus", 'N', 2, 0, 0},
    {"idPriority", 'N', 10, 0, 0},
    {"Summary", 'C', 255, 0, 0},
    {"VersionDue", 'C', 32, 0, 0},
    {"dateDue", 'T', 8, 0, 0},
    {"dateAssign", 'T', 8, 0, 0},
    {"idAsgToUsr", 'N', 10, 0, 0},
    {"idAsgByUsr", 'N', 10, 0, 0},
    {"Desc", 'M', 10, 0, 0},
    AX_FIELDS_END,
};
// ConfType has room for one digit, which suits the 0 to 3 that WriteRecordFields stores. The 'L'
// columns are yes/no flags, and most of them stand beside a text column for the model of the
// device.
const FIELD4INFO kSystemFields[] = {
    AX_RECORD_ID_FIELD,
    {"ConfType", 'N', 1, 0, 0},
    {"SysName", 'C', 32, 0, 0},
    {"Location", 'C', 255, 0, 0},
    {"CompModel", 'C', 255, 0, 0},
    {"CompBrand", 'C', 255, 0, 0},
    {"CPUType", 'C', 32, 0, 0},
    {"CPUSpeed", 'C', 32, 0, 0},
    {"HDiskTypt", 'C', 255, 0, 0},
    {"HDiskSize", 'C', 255, 0, 0},
    {"RAMSize", 'C', 32, 0, 0},
    {"ROMSize", 'C', 32, 0, 0},
    {"OSName", 'C', 63, 0, 0},
    {"OSVersion", 'C', 32, 0, 0},
    {"VideoName", 'C', 63, 0, 0},
    {"HasMultMon", 'L', 1, 0, 0},
    {"HasCDROM", 'L', 1, 0, 0},
    {"CDROMModel", 'C', 63, 0, 0},
    {"HasScanr", 'L', 1, 0, 0},
    {"ScanrModel", 'C', 63, 0, 0},
    {"HasModem", 'L', 1, 0, 0},
    {"ModemModel", 'C', 63, 0, 0},
    {"HasPrint", 'L', 1, 0, 0},
    {"PrintModel", 'C', 63, 0, 0},
    {"OtherHW", 'C', 255, 0, 0},
    AX_FIELDS_END,
};

}  // namespace

// ---------------------------------------------------------------- REPORTBY

bool CCbDbTblReportedBy::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "REPORTBY", kReportedByFields, kDefectOwnedTags);
}

bool CCbDbTblReportedBy::InitFieldsAndTags() {
    try {
        // Bound before the columns but judged after them, so the columns are bound even when the
        // tag is missing; the result is true only if both worked.
        bool tag = BindTag(m_tagDefRecId, "tDefRecId");
        return BindColumns(*this, {{&m_idDefRec, "idDefRec"},
                                   {&m_idFoundBy, "idFoundBy"},
                                   {&m_dateFound, "dateFound"},
                                   {&m_orderNum, "OrderNum"},
                                   {&m_versnFound, "VersnFound"},
                                   {&m_descrptn, "Descrptn"},
                                   {&m_idReprod, "idReprod"},
                                   {&m_reproSteps, "ReproSteps"},
                                   {&m_tstConType, "TstConType"},
                                   {&m_idConfig, "idConfig"},
                                   {&m_otherHwSw, "OtherHwSw"},
                                   {&m_contact, "Contact"}}) &&
               tag;
    } catch (...) {
        // An exception while binding is reported as a plain failure and does not reach the caller.
        return false;
    }
}

// The second argument is the id of the defect that owns the report. Each setter runs even after an
// earlier one failed, because it stands left of "&& ok"; the result is true only when all fields
// were set.
bool CCbDbTblReportedBy::WriteRecordFields(CItemWithDBRecordId* record, int32_t defectId) {
    auto* report = dynamic_cast<CReportedByRecord*>(record);
    // The cast yields null for a null record as well as for one of another class, so this one test
    // covers both. A defect id of -1 is refused too, before any field is touched, so no row is
    // filled without an owner.
    if (report == nullptr || defectId == -1) return false;
    bool ok = m_idDefRec.SetLong(defectId);
    ok = m_idFoundBy.SetLong(report->m_foundBy) && ok;
    ok = SetFieldDateTime(m_dateFound, report->m_dateFound) && ok;
    ok = m_orderNum.SetLong(report->m_sequence) && ok;
    ok = m_versnFound.SetString(report->m_versionFound.GetCString()) && ok;
    ok = m_descrptn.SetString(report->m_description.GetCString()) && ok;
    ok = m_idReprod.SetLong(report->m_reproducedId) && ok;
    ok = m_reproSteps.SetString(report->m_steps.GetCString()) && ok;
    ok = m_tstConType.SetLong(report->m_configKind) && ok;
    ok = m_idConfig.SetLong(report->m_configId) && ok;
    ok = m_otherHwSw.SetString(report->m_otherHwSw.GetCString()) && ok;
    return m_contact.SetString(report->m_contact.GetCString()) && ok;
}

// Fills the report from the current row, its record id included, but not the owning defect's id,
// which the caller has to know already.
bool CCbDbTblReportedBy::ReadReportedByRecord(CReportedByRecord* record) {
    if (record == nullptr) return false;
    record->m_recordId = m_idRecord.GetLong();
    record->m_foundBy = m_idFoundBy.GetLong();
    GetFieldDate(m_dateFound, record->m_dateFound);
    record->m_sequence = static_cast<int16_t>(m_orderNum.GetLong());
    m_versnFound.GetString(record->m_versionFound);
    // Memo columns of this table are read with GetText and fixed-width ones with GetString; keep
    // to this when adding a column.
    m_descrptn.GetText(record->m_description);
    // Reproduced id, configuration kind and configuration id go in through the report's setters
    // and not by assignment, so loading a row runs whatever those setters do.
    record->SetReproduced(m_idReprod.GetLong());
    m_reproSteps.GetText(record->m_steps);
    record->SetConfigKind(static_cast<int16_t>(m_tstConType.GetLong()));
    record->SetConfigId(m_idConfig.GetLong());
    m_otherHwSw.GetText(record->m_otherHwSw);
    m_contact.GetString(record->m_contact);
    return true;
}

// ---------------------------------------------------------------- SCCFILE

bool CCbDbTblSCCFile::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "SCCFILE", kSccFileFields, kDefectOwnedTags);
}

bool CCbDbTblSCCFile::InitFieldsAndTags() {
    try {
        bool tag = BindTag(m_tagDefRecId, "tDefRecId");
        return BindColumns(*this, {{&m_idDefRec, "idDefRec"},
                                   {&m_fileName, "FileName"},
                                   {&m_fixedRev, "FixedRev"},
                                   {&m_dateFixed, "dateFixed"}}) &&
               tag;
    } catch (...) {
        return false;
    }
}

// Follows the same rules as the report writer: the object must be an SCCFileRecord and the defect
// id must not be -1. The file's m_version goes to the column FixedRev and its m_date to dateFixed.
bool CCbDbTblSCCFile::WriteRecordFields(CItemWithDBRecordId* record, int32_t defectId) {
    auto* file = dynamic_cast<SCCFileRecord*>(record);
    if (file == nullptr || defectId == -1) return false;
    bool ok = m_idDefRec.SetLong(defectId);
    ok = m_fileName.SetString(file->m_fileName.GetCString()) && ok;
    ok = m_fixedRev.SetString(file->m_version.GetCString()) && ok;
    return SetFieldDateTime(m_dateFixed, file->m_date) && ok;
}

bool CCbDbTblSCCFile::ReadSCCFileRecord(SCCFileRecord* record) {
    if (record == nullptr) return false;
    record->m_recordId = m_idRecord.GetLong();
    m_fileName.GetString(record->m_fileName);
    m_fixedRev.GetString(record->m_version);
    // Read directly from the field as date and time, whereas the reports and tasks above and below
    // go through GetFieldDate.
    m_dateFixed.GetDateTime(record->m_date);
    return true;
}

// ---------------------------------------------------------------- SCCPROJ

bool CCbDbTblSCCIProjects::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "SCCPROJ", kSccProjectFields, kRecordIdTags);
}

bool CCbDbTblSCCIProjects::InitFieldsAndTags() {
    try {
        // With a single column and no tag of its own there is no list to bind, so the one call is
        // the whole result.
        return BindMemoFieldByName(m_projPath, "ProjPath");
    } catch (...) {
        return false;
    }
}

// The generic write passes only the record inside the path object, and the path text cannot be
// reached from it. WriteProjectPath therefore leaves the whole object in m_pathBeingWritten. The
// comparison makes sure that the record belongs to that object; a write started any other way
// finds null there and returns false.
bool CCbDbTblSCCIProjects::WriteRecordFields(CItemWithDBRecordId* record, int32_t) {
    if (m_pathBeingWritten == nullptr || record != &m_pathBeingWritten->m_record) return false;
    return m_projPath.SetString(m_pathBeingWritten->m_path.GetCString());
}

bool CCbDbTblSCCIProjects::WriteProjectPath(SCCIProjectPathRecord& path, int32_t* idOut) {
    // The pointer is valid only during this one write. It must be set before
    // WriteRecordToDatabase, which gets the fields filled through WriteRecordFields, and it is
    // cleared afterwards so that no later write uses an object that may be gone.
    m_pathBeingWritten = &path;
    bool ok = WriteRecordToDatabase(&path.m_record, idOut, 0);
    m_pathBeingWritten = nullptr;
    return ok;
}

bool CCbDbTblSCCIProjects::ReadSCCProjectPathRecord(SCCIProjectPathRecord* path) {
    if (path == nullptr) return false;
    // Marks the path object as backed by a stored row, along with taking over the row's id.
    path->m_hasRecord = 1;
    path->m_record.m_recordId = m_idRecord.GetLong();
    m_projPath.GetString(path->m_path);
    return true;
}

bool CCbDbTblSCCIProjects::DeleteAllProjectPaths() {
    DATA4* data = GetDataHandle();
    // Without an open table there is nothing to delete, which counts as success; RecallProjectPath
    // treats the same case as failure.
    if (data == nullptr) return true;
    // With no tag selected the walk follows the physical record order and so reaches each record
    // of the file.
    d4tagSelect(data, nullptr);
    SetModified();
    // d4delete only marks a record and leaves it in place, so d4skip can go on from it and
    // RecallProjectPath can bring it back later. On an empty table d4top returns a nonzero code
    // and the loop does not start.
    for (int r = d4top(data); r == 0 && !d4eof(data); r = d4skip(data, 1)) d4delete(data);
    return true;
}

bool CCbDbTblSCCIProjects::RecallProjectPath(int32_t id) {
    DATA4* data = GetDataHandle();
    if (data == nullptr) return false;
    try {
        // Record order is used here as well. The walk also meets the records marked by d4delete,
        // since CodeBase keeps them in the file until it is packed.
        d4tagSelect(data, nullptr);
        for (int r = d4top(data); r == 0 && !d4eof(data); r = d4skip(data, 1)) {
            if (static_cast<uint32_t>(m_idRecord.GetLong()) >= static_cast<uint32_t>(id)) {
                // Set just before the change, so a search that finds nothing does not mark the
                // table as modified.
                SetModified();
                // Takes the deletion mark off the current record; its contents were kept all the
                // time. The search ends here, so at most one record is recalled per call.
                return d4recall(data) == 0;
            }
        }
    } catch (...) {}
    return false;
}

// ---------------------------------------------------------------- TASK

bool CCbDbTblTask::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "TASK", kTaskFields, kRecordIdTags);
}

bool CCbDbTblTask::InitFieldsAndTags() {
    try {
        // No tag is bound for tasks, so the result depends on the columns alone.
        return BindColumns(*this, {{&m_taskType, "TaskType"},
                                   {&m_taskStatus, "TaskStatus"},
                                   {&m_idPriority, "idPriority"},
                                   {&m_summary, "Summary"},
                                   {&m_versionDue, "VersionDue"},
                                   {&m_dateDue, "dateDue"},
                                   {&m_dateAssign, "dateAssign"},
                                   {&m_idAsgToUsr, "idAsgToUsr"},
                                   {&m_idAsgByUsr, "idAsgByUsr"},
                                   {&m_desc, "Desc"}});
    } catch (...) {
        return false;
    }
}

// The second argument is not used, as a task has no owning record. Some names differ between
// object and table: m_itemKind is stored in TaskType, m_doneState in TaskStatus, m_text in
// Summary, m_date in dateAssign and m_creator in idAsgByUsr. ReadTaskRecord must keep the same
// pairs.
bool CCbDbTblTask::WriteRecordFields(CItemWithDBRecordId* record, int32_t) {
    auto* task = dynamic_cast<CTask*>(record);
    if (task == nullptr) return false;
    bool ok = m_taskType.SetLong(task->m_itemKind);
    ok = m_taskStatus.SetLong(task->m_doneState) && ok;
    ok = m_idPriority.SetLong(task->m_priority) && ok;
    ok = m_summary.SetString(task->m_text.GetCString()) && ok;
    ok = m_versionDue.SetString(task->m_dueVersion.GetCString()) && ok;
    ok = SetFieldDateTime(m_dateDue, task->m_dueDate) && ok;
    ok = SetFieldDateTime(m_dateAssign, task->m_date) && ok;
    // The assignee is optional in the task, but the column needs a number, so a task without one
    // is stored with 0.
    ok = m_idAsgToUsr.SetLong(task->GetAssignee().value_or(0)) && ok;
    ok = m_idAsgByUsr.SetLong(task->m_creator) && ok;
    return m_desc.SetString(task->m_description.GetCString()) && ok;
}

bool CCbDbTblTask::ReadTaskRecord(CTask* task) {
    if (task == nullptr) return false;
    task->m_recordId = m_idRecord.GetLong();
    // The column is read as a 32-bit number; two characters always fit into 16 bits, so the cast
    // loses nothing.
    task->m_itemKind = static_cast<int16_t>(m_taskType.GetLong());
    task->m_doneState = static_cast<int16_t>(m_taskStatus.GetLong());
    task->m_priority = m_idPriority.GetLong();
    m_summary.GetString(task->m_text);
    m_versionDue.GetString(task->m_dueVersion);
    GetFieldDate(m_dateDue, task->m_dueDate);
    GetFieldDate(m_dateAssign, task->m_date);
    // Goes through the setter, which also receives the 0 that stands for no assignee in the table.
    task->SetAssignee(m_idAsgToUsr.GetLong());
    task->m_creator = m_idAsgByUsr.GetLong();
    m_desc.GetText(task->m_description);
    return true;
}

// ---------------------------------------------------------------- SYSCONF

bool CCbDbTblSystemConfiguration::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "SYSCONF", kSystemFields, kRecordIdTags);
}

bool CCbDbTblSystemConfiguration::InitFieldsAndTags() {
    try {
        // "HDiskTypt" is spelled as in kSystemFields. The lookup is by name, so correcting the
        // spelling in one place only would make the binding fail.
        return BindColumns(
            *this,
            {{&m_confType, "ConfType"},     {&m_sysName, "SysName"},       {&m_location, "Location"},
             {&m_compModel, "CompModel"},   {&m_compBrand, "CompBrand"},   {&m_cpuType, "CPUType"},
             {&m_cpuSpeed, "CPUSpeed"},     {&m_hDiskType, "HDiskTypt"},   {&m_hDiskSize, "HDiskSize"},
             {&m_ramSize, "RAMSize"},       {&m_romSize, "ROMSize"},       {&m_osName, "OSName"},
             {&m_osVersion, "OSVersion"},   {&m_videoName, "VideoName"},   {&m_hasMultMon, "HasMultMon"},
             {&m_hasCdrom, "HasCDROM"},     {&m_cdromModel, "CDROMModel"}, {&m_hasScanr, "HasScanr"},
             {&m_scanrModel, "ScanrModel"}, {&m_hasModem, "HasModem"},     {&m_modemModel, "ModemModel"},
             {&m_hasPrint, "HasPrint"},     {&m_printModel, "PrintModel"}, {&m_otherHw, "OtherHW"}});
    } catch (...) {
        return false;
    }
}

// Here the second argument is the kind of configuration and not an owner's id. The kind comes from
// the caller because the system object is not asked for it.
bool CCbDbTblSystemConfiguration::WriteRecordFields(CItemWithDBRecordId* record, int32_t kind) {
    auto* system = dynamic_cast<CSystem*>(record);
    if (system == nullptr) return false;
    // Only 1, 2 and 3 are kept; anything else becomes 0. A kind of 7 or -1 is thus stored as 0,
    // and the value always fits the one-digit column.
    int32_t storedKind = (kind == 1 || kind == 2 || kind == 3) ? kind : 0;
    bool ok = m_confType.SetLong(storedKind);
    ok = m_sysName.SetString(system->m_name.GetCString()) && ok;
    // The column Location holds the object's m_further; ReadSystemRecord makes the same pairing.
    ok = m_location.SetString(system->m_further.GetCString()) && ok;
    ok = m_compModel.SetString(system->m_model.GetCString()) && ok;
    ok = m_compBrand.SetString(system->m_brand.GetCString()) && ok;
    ok = m_cpuType.SetString(system->m_cpuType.GetCString()) && ok;
    ok = m_cpuSpeed.SetString(system->m_cpuSpeed.GetCString()) && ok;
    ok = m_hDiskType.SetString(system->m_hardDiskType.GetCString()) && ok;
    ok = m_hDiskSize.SetString(system->m_hardDiskSize.GetCString()) && ok;
    ok = m_ramSize.SetString(system->m_ram.GetCString()) && ok;
    ok = m_romSize.SetString(system->m_rom.GetCString()) && ok;
    ok = m_osName.SetString(system->m_os.GetCString()) && ok;
    ok = m_osVersion.SetString(system->m_osVersion.GetCString()) && ok;
    ok = m_videoName.SetString(system->m_videoController.GetCString()) && ok;
    ok = m_hasMultMon.SetBool(system->m_multipleMonitors != 0) && ok;
    // Flag and model text are stored independently: a text is written even when its device is
    // marked as absent, so it is still there after a reload. The same goes for scanner, modem and
    // printer.
    ok = m_hasCdrom.SetBool(system->m_cdRom.m_present != 0) && ok;
    ok = m_cdromModel.SetString(system->m_cdRom.m_text.GetCString()) && ok;
    ok = m_hasScanr.SetBool(system->m_scanner.m_present != 0) && ok;
    ok = m_scanrModel.SetString(system->m_scanner.m_text.GetCString()) && ok;
    ok = m_hasModem.SetBool(system->m_modem.m_present != 0) && ok;
    ok = m_modemModel.SetString(system->m_modem.m_text.GetCString()) && ok;
    ok = m_hasPrint.SetBool(system->m_printer.m_present != 0) && ok;
    ok = m_printModel.SetString(system->m_printer.m_text.GetCString()) && ok;
    return m_otherHw.SetString(system->m_otherHardwareSoftware.GetCString()) && ok;
}

// Copies the current row except for ConfType: the kind stored by WriteRecordFields is not passed
// to the system, so a caller that needs it has to take it from m_confType.
bool CCbDbTblSystemConfiguration::ReadSystemRecord(CSystem* system) {
    if (system == nullptr) return false;
    system->m_recordId = m_idRecord.GetLong();
    m_sysName.GetString(system->m_name);
    m_location.GetString(system->m_further);
    m_compModel.GetString(system->m_model);
    m_compBrand.GetString(system->m_brand);
    m_cpuType.GetString(system->m_cpuType);
    m_cpuSpeed.GetString(system->m_cpuSpeed);
    m_hDiskType.GetString(system->m_hardDiskType);
    m_hDiskSize.GetString(system->m_hardDiskSize);
    m_ramSize.GetString(system->m_ram);
    m_romSize.GetString(system->m_rom);
    m_osName.GetString(system->m_os);
    m_osVersion.GetString(system->m_osVersion);
    m_videoName.GetString(system->m_videoController);
    // Flags come back as exactly 0 or 1. A system saved with another nonzero value, say 2, is
    // stored as true and reads back as 1.
    system->m_multipleMonitors = m_hasMultMon.GetBool() ? 1 : 0;
    system->m_cdRom.m_present = m_hasCdrom.GetBool() ? 1 : 0;
    m_cdromModel.GetString(system->m_cdRom.m_text);
    system->m_scanner.m_present = m_hasScanr.GetBool() ? 1 : 0;
    m_scanrModel.GetString(system->m_scanner.m_text);
    system->m_modem.m_present = m_hasModem.GetBool() ? 1 : 0;
    m_modemModel.GetString(system->m_modem.m_text);
    system->m_printer.m_present = m_hasPrint.GetBool() ? 1 : 0;
    m_printModel.GetString(system->m_printer.m_text);
    m_otherHw.GetString(system->m_otherHardwareSoftware);
    return true;
}
