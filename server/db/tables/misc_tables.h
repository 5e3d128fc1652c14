// Further tables of a project database: REPORTBY (found-by reports of
// defects), SCCFILE (source files of defects), SCCPROJ (source-control
// project paths), TASK (to-do tasks) and SYSCONF (test configurations,
// including each user's own). One thread at a time.
#pragma once

#include "server/db/cb_db_tbl_generic.h"

class CReportedByRecord;
class CSystem;
class CTask;
class SCCFileRecord;
class SCCIProjectPathRecord;

// Kinds of SYSCONF rows.
inline constexpr int32_t kConfigOfUser = 1;
inline constexpr int32_t kConfigOnItsOwn = 2;

class CCbDbTblReportedBy : public CCbDbTblGeneric {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return true; }
    bool InitFieldsAndTags() override;
    // Fills the row from a CReportedByRecord of the defect defectId; false
    // for another record class or a defect id of -1 (nothing written then).
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t defectId) override;
    // Fills the record from the current row (the date found without its
    // time); false when none is given.
    bool ReadReportedByRecord(CReportedByRecord* record);

    TAG4* m_tagDefRecId = nullptr;
    CAXField4 m_idDefRec, m_idFoundBy, m_dateFound, m_orderNum, m_versnFound, m_idReprod, m_tstConType,
        m_idConfig, m_contact;
    CAXField4Memo m_descrptn, m_reproSteps, m_otherHwSw;
};

class CCbDbTblSCCFile : public CCbDbTblGeneric {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return false; }
    bool InitFieldsAndTags() override;
    // Fills the row from an SCCFileRecord of the defect defectId; false for
    // another record class or a defect id of -1 (nothing written then).
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t defectId) override;
    // Fills the record from the current row (the fix time with its time of
    // day); false when none is given.
    bool ReadSCCFileRecord(SCCFileRecord* record);

    TAG4* m_tagDefRecId = nullptr;
    CAXField4 m_idDefRec, m_fileName, m_fixedRev, m_dateFixed;
};

class CCbDbTblSCCIProjects : public CCbDbTblGeneric {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return true; }
    bool InitFieldsAndTags() override;
    // A path record keeps its record id in a record base of its own, so the
    // generic writer is reached through WriteProjectPath, which names the
    // path whose base is being written; any other record is refused.
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t parentId) override;
    // Stores the path through the generic record writer (new when its record
    // id is -1, else in place); idOut as WriteRecordToDatabase gives it.
    bool WriteProjectPath(SCCIProjectPathRecord& path, int32_t* idOut);
    // Fills the path and its record id from the current row; false when none is given.
    bool ReadSCCProjectPathRecord(SCCIProjectPathRecord* path);
    // Marks every row deleted. Always true.
    bool DeleteAllProjectPaths();
    // Recalls the first row, in file order, whose id is not below the given
    // one (unsigned); true when a row was recalled.
    bool RecallProjectPath(int32_t id);

    CAXField4Memo m_projPath;

private:
    const SCCIProjectPathRecord* m_pathBeingWritten = nullptr;
};

class CCbDbTblTask : public CCbDbTblGeneric {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return true; }
    bool InitFieldsAndTags() override;
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t parentId) override;
    bool ReadTaskRecord(CTask* task);

    CAXField4 m_taskType, m_taskStatus, m_idPriority, m_summary, m_versionDue, m_dateDue, m_dateAssign,
        m_idAsgToUsr, m_idAsgByUsr;
    CAXField4Memo m_desc;
};

class CCbDbTblSystemConfiguration : public CCbDbTblGeneric {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return false; }
    bool InitFieldsAndTags() override;
    // The configuration with its kind: 1, 2 and 3 are stored, any other as 0.
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t kind) override;
    // Every member but the kind.
    bool ReadSystemRecord(CSystem* system);

    CAXField4 m_confType, m_sysName, m_location, m_compModel, m_compBrand, m_cpuType, m_cpuSpeed, m_hDiskType,
        m_hDiskSize, m_ramSize, m_romSize, m_osName, m_osVersion, m_videoName, m_hasMultMon, m_hasCdrom,
        m_cdromModel, m_hasScanr, m_scanrModel, m_hasModem, m_modemModel, m_hasPrint, m_printModel, m_otherHw;
};
