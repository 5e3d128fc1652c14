/*
 * Creates the folders, table files and first rows of a new project database. A creation first
 * defines each table against the target folder and refuses it if any table file exists, then makes
 * the folders and reopens the connection with its log, then creates or copies the table files, and
 * last writes the defaults. The base class drives this through virtual calls, so the derived
 * builder's folders, tables and rows join the same run. Both classes share the table lists filled
 * by their constructors, which are walked last to first. Failures are logged and come back as
 * result codes.
 */
#include "server/db/project/db_builder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "foundation/values/ax_datetime.h"
#include "model/field_item_name.h"
#include "server/db/db_log.h"

namespace {

// Leaves an existing trailing slash alone, so "/db" and "/db/" both give "/db/". An empty folder
// gives "/".
std::string WithSlash(const char* folder) {
    std::string path(folder);
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// The path up to its last "/", a trailing "/" ignored; empty when there is none.
std::string ParentOf(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    size_t slash = p.rfind('/');
    // The root counts as a parent: "/a" gives "/", "/a/b/" gives "/a", and a bare "a" gives an
    // empty string, which MakeFolder takes as the end of the climb.
    if (slash == std::string::npos || slash == 0) return slash == 0 ? "/" : "";
    return p.substr(0, slash);
}

// Tries the folder itself first and climbs to the parent only when mkdir reports ENOENT, then
// tries once more. On failure errno holds the reason, which CreateDatabaseDirectory turns into
// text, so nothing that may change errno belongs between a failing return and that read.
bool MakeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) == 0) return true;
    if (errno != ENOENT) return false;
    std::string parent = ParentOf(path);
    // For "/" the parent is the path itself, so this comparison is what ends the recursion there.
    if (parent.empty() || parent == path) {
        errno = ENOENT;
        return false;
    }
    if (::access(parent.c_str(), R_OK) != 0 && !MakeFolder(parent)) {
        // The recursive call leaves its own errno; setting ENOENT makes the log line speak of the
        // parent and not of the requested folder.
        errno = ENOENT;
        return false;
    }
    return ::mkdir(path.c_str(), 0755) == 0;
}

}  // namespace

std::string GetProgramFolder() {
    char buffer[PATH_MAX];
    // readlink does not terminate the buffer, so the string below is built from the returned
    // length. With "/opt/x/server" as the program the result is "/opt/x/".
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0) return std::string();
    std::string path(buffer, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// ---------------------------------------------------------------- CNVDbBuilder

CNVDbBuilder::CNVDbBuilder() {
    // The flag decides what CreateDatabaseFromTemplate does with a table: true copies the
    // template's files, false creates the table empty. The order here matters too, since creation
    // and closing run through the list backwards.
    AddTable(&m_fldCustm, true);
    AddTable(&m_rpDetl, true);
    AddTable(&m_rpDist, true);
    AddTable(&m_emailTmp, true);
    AddTable(&m_fldComp, true);
    AddTable(&m_fldType, true);
    AddTable(&m_fldDispo, true);
    AddTable(&m_dispName, true);
    AddTable(&m_fldPrior, true);
    AddTable(&m_fldProd, true);
    AddTable(&m_fieldRel, true);
    AddTable(&m_fldRepro, true);
    AddTable(&m_fldResol, true);
    AddTable(&m_fldSever, true);
    AddTable(&m_fldVersn, true);
    AddTable(&m_filter, true);
    AddTable(&m_filtDisp, true);
    AddTable(&m_rpList, true);
    AddTable(&m_winInfo, true);
    AddTable(&m_colInfo, true);
    AddTable(&m_rpIds, true);
    AddTable(&m_rpTrend, true);
    AddTable(&m_rpChrt, true);
    AddTable(&m_rpFrmt, true);
    AddTable(&m_custmVal, false);
    AddTable(&m_attachmt, false);
    // Taken before a derived constructor appends its tables, so the destructor can tell the
    // members that still exist from those already destroyed.
    m_ownTableCount = m_tables.size();
}

CNVDbBuilder::~CNVDbBuilder() {
    // The derived builder's tables are gone by now; only this class's own are closed here.
    for (size_t i = m_ownTableCount; i > 0; --i) m_tables[i - 1]->CloseTable();
    // The owner lock is in none of the lists, so the loop above does not reach it. The connection
    // goes last because the tables were defined on it.
    m_ownerLock.CloseTable();
    m_connection.CloseConnection();
}

void CNVDbBuilder::AddTable(CCbDbTblGeneric* table, bool copiedFromTemplate) {
    // The lists hold plain pointers to member tables and own nothing. A table lands in m_tables
    // and in exactly one of the other two lists.
    m_tables.push_back(table);
    (copiedFromTemplate ? m_copied : m_fresh).push_back(table);
}

bool CNVDbBuilder::EnsureOpen(CCbDbTblGeneric& table) {
    // An open table is left as it is, which is the usual case right after CreateAllTables, since
    // creating a table leaves it open.
    return table.IsOpen() || table.OpenTable(kDbAccessKeep);
}

void CNVDbBuilder::LogError(int32_t kind, const char* text, int32_t errorNumber) {
    DbLogMessage(kind, text, errorNumber, nullptr, nullptr);
}

void CNVDbBuilder::LogErrorWithDetail(int32_t kind, const char* text, const char* detail,
                                      int32_t errorNumber) {
    std::string line(text ? text : "");
    // The detail is joined without a separator, so the text has to bring its own trailing space or
    // punctuation.
    if (detail) line += detail;
    LogError(kind, line.c_str(), errorNumber);
}

bool CNVDbBuilder::CreateDatabaseDirectory(const char* path) {
    if (path == nullptr) return false;
    if (::access(path, R_OK) == 0) return true;
    if (MakeFolder(path)) return true;
    // Saved at once, because building the message may allocate and change errno.
    int error = errno;
    std::string line = "Unable to create directory for the new database";
    switch (error) {
        case EEXIST: line += " because the name matched an existing file or device"; break;
        case ENOENT: line += " because parent directory does not exist"; break;
        case EACCES: line += " because permission is denied"; break;
        default: break;
    }
    line += ".  Directory name is ";
    line += path;
    LogError(kLogError, line.c_str(), 0);
    return false;
}

// Creates no files, only the definition. The flags are changed in one direction each, so callers
// must pass initialised as true and existing as false. The return value is false both for a free
// folder and for a failed definition; the flags tell these apart.
bool CNVDbBuilder::InitAndCreateTable(CCbDbTblGeneric* table, bool& initialised, bool& existing) {
    // A table defined earlier keeps its definition and goes straight to the file check.
    if (table == nullptr || (!table->IsDefined() && !table->InitTableDefinition(&m_connection))) {
        initialised = false;
        return false;
    }
    if (table->TableFilesExist()) {
        existing = true;
        return true;
    }
    return false;
}

uint8_t CNVDbBuilder::CreationInitialization(const char* folder) {
    if (folder == nullptr || *folder == '\0') {
        LogError(kLogError, "CreationInitialization: pszDbDirectory parameter is NULL", 0);
        return kCreateBadFolder;
    }
    m_folderArgument = folder;
    // The paths of the log and attachment folders are built from this form with the slash, while
    // the connection gets the folder as it was given.
    std::string path = WithSlash(folder);
    // A folder that holds a database is refused before anything in it is
    // touched: the tables are defined on a connection without a log (which
    // writes nothing), and only a free folder gets its folders and the log.
    if (!m_connection.Initialize(folder, true)) return kCreateFailed;
    if (const uint8_t inUse = DefineTablesOfFreeFolder(folder); inUse != kCreateOk) {
        m_connection.CloseConnection();
        return inUse;
    }
    m_connection.CloseConnection();
    CAXString logFolder;
    CAXString attachFolder;
    BuildLogFolderPath(&logFolder, path.c_str());
    BuildAttachFolderPath(&attachFolder, path.c_str());
    if (!CreateDatabaseDirectory(path.c_str()) || !CreateDatabaseDirectory(logFolder.GetCString()) ||
        !CreateDatabaseDirectory(attachFolder.GetCString()))
        return kCreateBadFolder;
    // Asks with the trailing slash that the query expects. When no query is installed the check is
    // skipped.
    if (m_inUseQuery && m_inUseQuery(path.c_str())) return kCreateFolderInUse;
    // The tables keep their definitions: the connection they name is this one.
    if (!m_connection.Initialize(folder, false)) return kCreateFailed;
    return kCreateOk;
}

uint8_t CNVDbBuilder::DefineTablesOfFreeFolder(const char* folder) {
    // m_tables also holds the tables a derived constructor added, so one existing file of either
    // class is enough to refuse the folder. The first hit ends the search.
    for (auto it = m_tables.rbegin(); it != m_tables.rend(); ++it) {
        bool initialised = true;
        bool existing = false;
        InitAndCreateTable(*it, initialised, existing);
        if (!initialised) {
            LogError(kLogError, (std::string("Could not initialize table ") + (*it)->GetTableName()).c_str(),
                     0);
            return kCreateFailed;
        }
        if (existing) {
            std::string line = std::string("Creation of database ") + (*it)->GetTableName() +
                               " failed because files already existed in the directory " + folder;
            LogError(kLogWarning, line.c_str(), 0);
            return kCreateFolderInUse;
        }
    }
    bool initialised = true;
    bool existing = false;
    // Checked separately because the owner lock is not in m_tables; a folder holding nothing but
    // its files is refused as well.
    InitAndCreateTable(&m_ownerLock, initialised, existing);
    if (!initialised) {
        LogError(kLogError, "Could not initialize OwnershipLock table", 0);
        return kCreateFailed;
    }
    if (existing) {
        std::string line =
            std::string("Creation of OWNERLCK failed because files existed in the directory ") + folder;
        LogError(kLogWarning, line.c_str(), 0);
        return kCreateFolderInUse;
    }
    return kCreateOk;
}

bool CNVDbBuilder::CreateTableLogged(CCbDbTblGeneric* table) {
    if (table->CreateTable()) return true;
    // The engine's error text may be null and is then replaced by an empty string, since a
    // std::string must not be joined with a null pointer. The numeric code goes into the entry
    // separately.
    std::string line =
        std::string("Unable to create the ") + table->GetTableName() +
        " table due to the following error: " + (table->GetErrorText() ? table->GetErrorText() : "");
    LogError(kLogError, line.c_str(), table->GetErrorCode());
    return false;
}

bool CNVDbBuilder::CreateAllTables() {
    // Stops at the first failure and leaves the tables created so far open; the callers close
    // them. The owner lock is not created here but in the derived override.
    for (auto it = m_tables.rbegin(); it != m_tables.rend(); ++it)
        if (!CreateTableLogged(*it)) return false;
    return true;
}

bool CNVDbBuilder::CopyTableFiles(CCbDbTblGeneric* table, const char* templateFolder, const char* newFolder) {
    const char* name = table->GetTableName();
    CAXString from;
    CAXString to;
    BuildDataFilePath(&from, templateFolder, name);
    BuildDataFilePath(&to, newFolder, name);
    bool ok = CopyDatabaseFile(from.GetCString(), to.GetCString());
    BuildIndexFilePath(&from, templateFolder, name);
    BuildIndexFilePath(&to, newFolder, name);
    // The copy stands left of "&& ok" so that it runs even after an earlier one failed. With the
    // operands swapped, a failed data file would skip the index and memo files.
    ok = CopyDatabaseFile(from.GetCString(), to.GetCString()) && ok;
    if (table->HasMemoFile()) {
        BuildMemoFilePath(&from, templateFolder, name);
        BuildMemoFilePath(&to, newFolder, name);
        ok = CopyDatabaseFile(from.GetCString(), to.GetCString()) && ok;
    }
    if (!ok) {
        // One entry covers the table, however many of its files failed.
        std::string line =
            std::string("Creation of database failed while copying ") + name + " to the new directory";
        LogError(kLogError, line.c_str(), 0);
    }
    return ok;
}

void CNVDbBuilder::CloseAllTables() {
    for (auto it = m_tables.rbegin(); it != m_tables.rend(); ++it)
        if ((*it)->IsOpen()) (*it)->CloseTable();
}

uint8_t CNVDbBuilder::InsertDefaultFieldDefinitions() {
    return kCreateOk;
}

uint8_t CNVDbBuilder::CreateDatabaseWithDefaults(const char* folder, const char* loginName) {
    // Set once the last default row is written. An exception after that point can come only from
    // closing the tables, and the database then still counts as created.
    bool defaultsWritten = false;
    try {
        // Virtual, like the table creation and the inserts below, so a derived builder's steps run
        // inside this sequence.
        uint8_t result = CreationInitialization(folder);
        if (result != kCreateOk) return result;
        if (!CreateAllTables()) {
            CloseAllTables();
            return kCreateFailed;
        }
        // Failing to write the default users ends the creation. The pick lists, display names and
        // e-mail templates that follow report no outcome, and the result does not depend on them.
        if (!InsertDefaultUsersIntoNewDatabase(loginName)) {
            CloseAllTables();
            return kCreateFailed;
        }
        InsertDefaultFieldItems();
        InsertDefaultFieldDisplayNames();
        if (EnsureOpen(m_emailTmp)) m_emailTmp.WriteDefaultEmailTemplates();
        defaultsWritten = true;
        CloseAllTables();
        return kCreateOk;
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CNVDbBuilder::CreateDatabaseWithDefaults", 0, nullptr, nullptr);
        return defaultsWritten ? kCreateOk : kCreateFailed;
    }
}

// Follows the same path as CreateDatabaseWithDefaults but writes no default users and no pick list
// items. CAXDbBuilder does not override it, so options, field definitions and workflow are not
// written here either.
uint8_t CNVDbBuilder::CreateDatabaseForConversion(const char* folder) {
    bool defaultsWritten = false;
    try {
        uint8_t result = CreationInitialization(folder);
        if (result != kCreateOk) return result;
        if (!CreateAllTables()) {
            CloseAllTables();
            return kCreateFailed;
        }
        InsertDefaultFieldDisplayNames();
        if (EnsureOpen(m_emailTmp)) m_emailTmp.WriteDefaultEmailTemplates();
        defaultsWritten = true;
        CloseAllTables();
        return kCreateOk;
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CNVDbBuilder::CreateDatabaseForConversion", 0, nullptr, nullptr);
        return defaultsWritten ? kCreateOk : kCreateFailed;
    }
}

uint8_t CNVDbBuilder::CreateDatabaseFromTemplate(const char* templateFolder, const char* folder) {
    try {
        // Tested before the initialization, so a missing template leaves the target folder
        // untouched.
        if (templateFolder == nullptr || *templateFolder == '\0') {
            LogError(kLogError, "CreateDatabaseFromTemplate: cszSrcDirectory parameter is empty", 0);
            return kCreateFailed;
        }
        uint8_t result = CreationInitialization(folder);
        if (result != kCreateOk) return result;
        // Tables in the fresh list start empty. They stay open after creation until CloseAllTables
        // below or, on an early return, until the builder is destroyed.
        for (auto it = m_fresh.rbegin(); it != m_fresh.rend(); ++it)
            if (!CreateTableLogged(*it)) return kCreateFailed;
        std::string target = WithSlash(folder);
        // The copied tables are defined but not open at this point, so their files are put in
        // place before anything opens them.
        for (auto it = m_copied.rbegin(); it != m_copied.rend(); ++it)
            if (!CopyTableFiles(*it, templateFolder, target.c_str())) return kCreateFailed;
        // The owner lock comes from the template with its version row. CreateAllTables, which
        // would write a new row, is not called on this path.
        if (!CopyTableFiles(&m_ownerLock, templateFolder, target.c_str())) return kCreateFailed;
        CloseAllTables();
        return kCreateOk;
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CNVDbBuilder::CreateDatabaseFromTemplate", 0, nullptr, nullptr);
        return kCreateFailed;
    }
}

void CNVDbBuilder::InsertFieldItem(CCbDbTblFieldItem& table, int32_t order, const char* text) {
    CFieldItemName item(-1, text, order);
    table.WriteRecordToDatabase(&item, nullptr, 0);
}

// ---------------------------------------------------------------- CAXDbBuilder

CAXDbBuilder::CAXDbBuilder() : m_programFolder(GetProgramFolder()) {
    // These follow the base class's tables in the list, so the backward walks reach them first.
    // Defects, their log and their events start empty in a project made from a template, while
    // users, rules, field definitions and the workflow are copied.
    AddTable(&m_defects, false);
    AddTable(&m_defLog, false);
    AddTable(&m_reportBy, false);
    AddTable(&m_sccFile, false);
    AddTable(&m_task, false);
    AddTable(&m_options, true);
    AddTable(&m_sccProj, true);
    AddTable(&m_sysConf, true);
    AddTable(&m_users, true);
    AddTable(&m_userGrp, true);
    AddTable(&m_userSet, true);
    AddTable(&m_ntfyRule, true);
    AddTable(&m_aasgnRule, true);
    AddTable(&m_ruleActn, true);
    AddTable(&m_fldDfntn, true);
    AddTable(&m_states, true);
    AddTable(&m_events, true);
    AddTable(&m_transition, true);
    AddTable(&m_defectEvts, false);
    AddTable(&m_cstDevtVal, false);
}

CAXDbBuilder::~CAXDbBuilder() {
    // The project's tables close before the generic ones and the connection.
    CloseAllTables();
}

uint8_t CAXDbBuilder::CreationInitialization(const char* folder) {
    // The base checks that the folder is free and creates it, so the project's own folders are
    // made only after it succeeds.
    uint8_t result = CNVDbBuilder::CreationInitialization(folder);
    if (result != kCreateOk) return result;
    std::string path = WithSlash(folder);
    CAXString in;
    CAXString out;
    CAXString styles;
    BuildFennickInFolderPath(&in, path.c_str(), "Fennick_In");
    BuildFennickOutFolderPath(&out, path.c_str(), "Fennick_Out");
    BuildStyleSheetsFolderPath(&styles, path.c_str(), "StyleSheets");
    if (!CreateDatabaseDirectory(in.GetCString()) || !CreateDatabaseDirectory(out.GetCString()) ||
        !CreateDatabaseDirectory(styles.GetCString()))
        return kCreateBadFolder;
    // The four subfolders lie inside the style sheet folder, which has to exist by now:
    // "StyleSheets" gets "StyleSheets/Detail" and so on.
    for (const char* name : {"Detail", "Trend", "Distribution", "List"}) {
        std::string sub = WithSlash(styles.GetCString()) + name;
        if (!CreateDatabaseDirectory(sub.c_str())) return kCreateBadFolder;
    }
    return kCreateOk;
}

bool CAXDbBuilder::CreateAllTables() {
    // The outcome is kept until the end, so the owner lock table is attempted even when a listed
    // table failed; the method still returns false then.
    bool ok = CNVDbBuilder::CreateAllTables();
    if (!CreateTableLogged(&m_ownerLock)) return false;
    // The row carries the version text "6.0" and needs the table open, as CreateTableLogged leaves
    // it.
    if (!m_ownerLock.InsertVersionRow(kVersion)) {
        LogError(kLogError, "Error creating the Ambrix database.  Unable to write to the owner lock table",
                 0);
        return false;
    }
    return ok;
}

uint8_t CAXDbBuilder::InsertDefaultFieldsAndWorkflow(bool releaseToTesting, bool customerTesting,
                                                     bool customerVerification) {
    uint8_t result = kCreateOk;
    if (m_fldDfntn.OpenTable(kDbAccessKeep)) {
        result = InsertDefaultFieldDefinitions();
        // Closed here because the same table is opened again below as one of the five workflow
        // tables.
        m_fldDfntn.CloseTable();
        if (result != kCreateOk) return result;
    }
    CCbDbTblGeneric* workflowTables[] = {&m_states, &m_events, &m_fldDfntn, &m_fldCustm, &m_transition};
    bool allOpen = true;
    for (CCbDbTblGeneric* table : workflowTables) {
        if (!table->OpenTable(kDbAccessKeep)) {
            allOpen = false;
            break;
        }
    }
    if (allOpen) result = InsertDefaultWorkflow(releaseToTesting, customerTesting, customerVerification);
    // Runs after a failed open too. The IsOpen test passes over the tables that the loop above
    // never reached.
    for (CCbDbTblGeneric* table : workflowTables)
        if (table->IsOpen()) table->CloseTable();
    return result;
}

uint8_t CAXDbBuilder::CreateDatabaseWithDefaults(const char* folder, const char* loginName) {
    // The base has closed the listed tables when it returns, so each step below opens what it
    // needs and closes it again.
    uint8_t result = CNVDbBuilder::CreateDatabaseWithDefaults(folder, loginName);
    if (result != kCreateOk) return result;
    if (m_options.OpenTable(kDbAccessKeep)) {
        m_options.WriteDefaultOptions();
        m_options.CloseTable();
    }
    // The three optional workflow stages are left out of a default project. This must precede the
    // second options pass, which uses the event ids the workflow sets.
    result = InsertDefaultFieldsAndWorkflow(false, false, false);
    if (result != kCreateOk) return result;
    if (m_options.OpenTable(kDbAccessKeep)) {
        CAdvDynamicArray actual;
        CAdvDynamicArray estimated;
        // Event id and field part share one number, the id above the low 16 bits and the part
        // within them. An event id of 3 with hours field 4 gives 3 * 65536 + 4 = 196612.
        actual.AppendValue(m_fixEventId * 65536 + kHoursField);
        estimated.AppendValue(m_estimateEventId * 65536 + kHoursField);
        m_options.SetActualHoursFields(&actual);
        m_options.SetEstimatedHoursFields(&estimated);
        m_options.CloseTable();
    }
    return kCreateOk;
}

uint8_t CAXDbBuilder::CreateDatabaseFromTemplate(const char* templateFolder, const char* folder) {
    uint8_t result = kCreateOk;
    try {
        result = CNVDbBuilder::CreateDatabaseFromTemplate(templateFolder, folder);
        if (result != kCreateOk) return result;
        // The options table was copied from the template and still holds that project's values.
        // The ones that must not carry over are replaced here: creation date, mail import with its
        // account and password, the exchange folders and the counters.
        if (m_options.OpenTable(kDbAccessKeep)) {
            CNVDateTime now;
            now.SetNowUtc();
            m_options.SetCreationDate(now);
            m_options.SetImportMail(false);
            m_options.SetImportMailAccount("");
            m_options.SetImportMailPassword("");
            m_options.SetFennickInterval(9);
            m_options.SetFennickInDirectory("");
            m_options.SetFennickMoveDirectory("");
            // Numbering restarts at 1 because the defects table was created empty and not copied.
            m_options.SetNextDefectNumber(1);
            m_options.SetNextSequenceNumber(1);
            m_options.CloseTable();
        } else {
            LogError(kLogWarning,
                     "Creation of Ambrix database failed while copying files to the new directory.", 0);
            // A code of its own, because the files are already in place at this point and only the
            // options were not reset.
            result = kCreateOptionsFailed;
        }
        CloseAllTables();
        return result;
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CAXDbBuilder::CreateDatabaseFromTemplate", 0, nullptr, nullptr);
        return result;
    }
}

const char* CAXDbBuilder::GetWorkflowIconPath(const char* fileName, CAXString& out) const {
    std::string path = m_programFolder;
    // SetProgramFolder accepts a folder without the slash, so it is added here. An empty folder
    // gets none and yields the relative path "workflowicons/" plus the file name.
    if (!path.empty() && path.back() != '/') path += '/';
    path += "workflowicons/";
    path += fileName ? fileName : "";
    // The returned pointer refers to the text held by out, so out has to outlive its use.
    out.Assign(path.c_str());
    return out.GetCString();
}
