// The current project database as a conversion writes it: the builder that
// creates a new database shaped by the old project's options (its default
// workflow with the old project's optional stages, the resolution lists left
// for the old values), the database object that keeps every old record id
// and each defect's own stamps and writes without flushing after every
// commit, and the old project options with the three workflow switches of
// the old formats. One thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "model/project_options.h"
#include "server/db/project/db_builder.h"
#include "server/db/project/project_database.h"

class CReport;
class LArray;
class SCCIProjectPathRecordList;

// The old options' workflow switches (options 25 to 27).
inline constexpr int32_t kOptionReleaseToTesting = 25;
inline constexpr int32_t kOptionCustomerVerification = 26;
inline constexpr int32_t kOptionCustomerTesting = 27;

// Project options read from an old database.
class CConversionDbOptions : public CAXDbOptions {
public:
    uint8_t m_releaseToTesting = 0;
    uint8_t m_customerVerification = 0;
    uint8_t m_customerTesting = 0;
};

// Every option of the open old options table (defaults for missing rows) and
// the three switches. Always true.
bool ReadConversionOptions(CCbDbTblAmbrixDbOptions& table, CConversionDbOptions& options);

// The automatic assignment of one defect action (0 to 7) as the formats
// before 5.0 kept it in their project options: a stored assignment type
// (16-bit) and the record id of the user to assign to (32-bit).
struct OldAssignment {
    int32_t type = 0;
    int32_t userId = 0;
};
// The option rows of a defect action: 3.0e and 4.0 action 0 rows 6 and 7,
// action k rows 40 + 2(k - 1) and 41 + 2(k - 1); 2.0u action 0 rows 6 and 7,
// the actions 1 to 7 the shared rows 8 and 9.
void OldAssignmentOptionRows(int32_t version, int32_t action, int32_t& typeRow, int32_t& userRow);
// The stored values of a defect action; a missing row reads as 0 (2.0u's
// shared user row as -1), so does a table that is not open or a failed seek
// (both logged by the table).
OldAssignment ReadOldAssignment(CCbDbTblAmbrixDbOptions& table, int32_t version, int32_t action);

class CConversionDbBuilder : public CAXDbBuilder {
public:
    CConversionDbBuilder();

    // Creates every current table and folder in the folder with the default
    // options. For old version numbers up to 5 it also writes the default
    // field definitions and the default workflow, with the stages switched by
    // the old options (none given: every stage off) and empty resolution
    // lists. 0 on success, else the builder's result code (27 the folder
    // could not be made, 28 it holds a database already).
    uint8_t CreateDatabaseForConversionWithWorkflow(const char* folder, int32_t oldVersion,
                                                    const CConversionDbOptions* oldOptions);
    // Closes every table and the connection once the database is made; false
    // when something could not be written (a table then waits for the repair
    // from the builder's transaction log, logged).
    bool FinishWriting();
    // Whether a write of the builder found the disk full.
    bool RanOutOfRoom() const { return m_connection.RanOutOfRoom(); }
};

class CConversionAmbrixDatabase : public CAmbrixDatabase {
public:
    // Keeps the old record ids (SetKeepsOldRecordIds) and opens the folder
    // that the run marked unfinished.
    CConversionAmbrixDatabase();

    // Where the database will be once the conversion is done (an in-place
    // run builds it in a temporary folder); its own folder unless set.
    void SetFinalFolder(const char* folder) { m_finalFolder = folder != nullptr ? folder : ""; }
    const char* GetFinalFolder() const { return m_finalFolder.empty() ? GetFolder() : m_finalFolder.c_str(); }
    // Initialises without flushing the tables after each commit: commits are
    // durable through the transaction log, and the conversion writes one
    // table after another without other users.
    bool InitializeForConversion(const char* folder);
    // The project paths in a transaction of their own, each under its own
    // record id; false (logged) when a path could not be written.
    bool SaveSCCIProjectPathList(SCCIProjectPathRecordList* paths);
    // The options as SaveAXDbOptions writes them, and the creation date too,
    // so that the converted project keeps the old one.
    bool SaveConvertedOptions(const CAXDbOptions& options);
    // A report as CAmbrixDatabase::SaveReportRecord saves it; a converted
    // report, which keeps its old id, first gets its row in the report ids
    // (RPIDS) under that id, so that reports added later take ids above every
    // converted one and a report's id names one report only. The report's id,
    // or -1 (logged) on failure.
    int32_t SaveReportRecord(CReport* report);
    // Room in the list for the table's live rows (or minimum when larger),
    // without a growth margin.
    void ReserveListForTable(CCbDbTblGeneric* table, LArray* list, int32_t minimum, int32_t growthPercent);

private:
    std::string m_finalFolder;
};
