/*
 * Creates the new project database for a conversion, saves converted data into it and reads the
 * options that old projects kept in numbered rows. The builder comes first: it makes the tables,
 * adds defaults chosen by the old version and its switches, and closes everything. The database
 * object then opens the same folder and saves paths, options and reports, with the writes of a
 * save grouped in a transaction. A write that fails rolls that transaction back or goes through
 * FailSave, and the caller gets false or -1.
 */
#include "convert/conversion_db.h"

#include "convert/conversion_log.h"
#include "model/report.h"
#include "model/scc_file.h"
#include "server/db/db_log.h"

bool ReadConversionOptions(CCbDbTblAmbrixDbOptions& table, CConversionDbOptions& options) {
    table.ReadAllOptions(options);
    // A switch whose row is missing reads as off, the same outcome as handing the builder no old
    // options at all.
    options.m_releaseToTesting = table.GetBoolOption(kOptionReleaseToTesting, false) ? 1 : 0;
    options.m_customerVerification = table.GetBoolOption(kOptionCustomerVerification, false) ? 1 : 0;
    options.m_customerTesting = table.GetBoolOption(kOptionCustomerTesting, false) ? 1 : 0;
    return true;
}

void OldAssignmentOptionRows(int32_t version, int32_t action, int32_t& typeRow, int32_t& userRow) {
    // Action 0 is tested before the version because its rows are the same in every format.
    if (action == 0) {
        typeRow = 6;
        userRow = 7;
    } else if (version == 2) {
        typeRow = 8;
        userRow = 9;
    } else {
        // Each later action has a pair of neighbouring rows: action 1 gives 40 and 41, action 3
        // gives 44 and 45, action 7 gives 52 and 53.
        typeRow = 40 + 2 * (action - 1);
        userRow = typeRow + 1;
    }
}

OldAssignment ReadOldAssignment(CCbDbTblAmbrixDbOptions& table, int32_t version, int32_t action) {
    int32_t typeRow = 0;
    int32_t userRow = 0;
    OldAssignmentOptionRows(version, action, typeRow, userRow);
    OldAssignment stored;
    stored.type = table.GetIntOption(typeRow, 0);
    // The default of -1 applies only to the shared row: for version 2 a missing row 9 gives -1 for
    // action 3, while a missing row 7 gives 0 for action 0.
    stored.userId = table.GetLongOption(userRow, version == 2 && action != 0 ? -1 : 0);
    return stored;
}

// ---------------------------------------------------------------- the builder

CConversionDbBuilder::CConversionDbBuilder() {
    // The converted project's own resolution values fill these lists.
    m_fillResolutionItems = false;
}

uint8_t CConversionDbBuilder::CreateDatabaseForConversionWithWorkflow(const char* folder, int32_t oldVersion,
                                                                      const CConversionDbOptions* oldOptions) {
    uint8_t result = CreateDatabaseForConversion(folder);
    if (result != kCreateOk) return result;
    if (m_options.OpenTable(kDbAccessKeep)) {
        m_options.WriteDefaultOptions();
        m_options.CloseTable();
    }
    if (oldVersion > 5) return result;
    // The switches go in as release, testing, verification, which is not the order of their option
    // rows (25, 26, 27). All three are plain bools, so the compiler would not notice a swap.
    return InsertDefaultFieldsAndWorkflow(oldOptions != nullptr && oldOptions->m_releaseToTesting != 0,
                                          oldOptions != nullptr && oldOptions->m_customerTesting != 0,
                                          oldOptions != nullptr && oldOptions->m_customerVerification != 0);
}

bool CConversionDbBuilder::FinishWriting() {
    bool written = true;
    // A failed close is only remembered, so the remaining tables still get their turn.
    for (CCbDbTblGeneric* table : GetTableList())
        if (table->IsOpen() && !table->CloseTable()) written = false;
    if (!m_ownerLock.CloseTable()) written = false;
    // CloseConnection stands before the && so that it runs even when a table has already failed to
    // close.
    return m_connection.CloseConnection() && written;
}

// ---------------------------------------------------------------- the database

CConversionAmbrixDatabase::CConversionAmbrixDatabase() {
    SetKeepsOldRecordIds(true);
    m_opensUnfinishedConversion = true;
}

bool CConversionAmbrixDatabase::InitializeForConversion(const char* folder) {
    int32_t lockStatus = 0;
    return Initialize(folder, &lockStatus, false);
}

bool CConversionAmbrixDatabase::SaveSCCIProjectPathList(SCCIProjectPathRecordList* paths) {
    const char* prefix = "Unable to save SCCI project paths because ";
    if (!m_initialized) {
        LogDatabaseError(kLogError, prefix, "CAmbrixDatabase is not initialized.", 0);
        return false;
    }
    // No list means nothing to save, and the stored paths stay. An empty list is different: it
    // goes on and deletes them all.
    if (paths == nullptr) return true;
    if (!m_connection.StartTransaction()) {
        LogDatabaseError(kLogError, prefix, "could not start a transaction.", 0);
        return false;
    }
    try {
        // The list replaces the stored paths as a whole. Delete and inserts share one transaction,
        // so a rollback brings the former paths back.
        bool ok = m_sccProj.DeleteAllProjectPaths();
        for (int32_t i = 1; ok && i <= paths->GetCount(); ++i) {
            SCCIProjectPathRecord* path = paths->GetPath(i);
            // Entries marked deleted need no work of their own, as their rows went with the delete
            // above.
            if (path == nullptr || path->m_record.IsDeleted()) continue;
            int32_t id = -1;
            if (!m_sccProj.WriteProjectPath(*path, &id)) {
                LogDatabaseError(kLogError, prefix, ErrorOf(m_sccProj), 0);
                ok = false;
                break;
            }
            path->m_record.m_recordId = id;
        }
        if (!ok) {
            m_connection.RollbackTransaction();
            return false;
        }
        return CommitTransactionWithFileFlushing();
    } catch (...) {
        // An exception must not leave the transaction open, so it is logged and ends in a rollback
        // like any other failure.
        DbLogUnexpectedError(kLogError, "CAmbrixDatabase::SaveSCCIProjectPathList", 0, GetFolder(), nullptr);
        m_connection.RollbackTransaction();
        return false;
    }
}

bool CConversionAmbrixDatabase::SaveConvertedOptions(const CAXDbOptions& options) {
    const char* prefix = "Unable to save database options because ";
    if (!BeginSave(prefix, "CAmbrixDatabase is not initialized.")) return false;
    // Options and creation date are written in one transaction, so one is not committed without
    // the other. If the options fail, the date is not tried.
    if (!m_options.WriteAllOptions(options) || !m_options.SetCreationDate(options.m_creationDate))
        return FailSave(prefix, m_options);
    return CommitTransactionWithFileFlushing();
}

int32_t CConversionAmbrixDatabase::SaveReportRecord(CReport* report) {
    // A report without an id has nothing to preserve and takes the ordinary path, as does a null
    // one.
    if (report == nullptr || report->m_recordId == -1) return CAmbrixDatabase::SaveReportRecord(report);
    const char* prefix = "Unable to save report record because ";
    if (!BeginSave(prefix, "Database is not initialized.")) return -1;
    int32_t id = -1;
    if (!m_rpIds.WriteRecordToDatabase(report, &id, 0)) {
        FailSave(prefix, m_rpIds);
        return -1;
    }
    // The id row is committed before the base class saves the report, so that save starts with no
    // transaction left open here.
    if (!CommitTransactionWithFileFlushing()) return -1;
    return CAmbrixDatabase::SaveReportRecord(report);
}

void CConversionAmbrixDatabase::ReserveListForTable(CCbDbTblGeneric* table, LArray* list, int32_t minimum,
                                                    int32_t /*growthPercent*/) {
    PresizeRecordList(table, list, minimum, 0);
}
