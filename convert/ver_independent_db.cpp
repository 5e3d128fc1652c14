// The reader base: its life cycle, the lookups of the new workflow, the item
// maps, the field-number tables and the order of the conversion steps.
#include "convert/ver_independent_db.h"

#include <map>
#include <string>

#include "convert/conversion_db.h"
#include "convert/conversion_log.h"
#include "model/project_options.h"

namespace {

// The order is fixed by the kDefState positions that DefaultStateName uses as an index: position 0
// is "Open", position 3 is "Fixed". A name inserted in the middle would shift all those after it.
const char* const kStateNames[] = {"Open",
                                   "Open (Verify Failed)",
                                   "Open (Re-Opened)",
                                   "Fixed",
                                   "Needs Customer Verification",
                                   "Released to Testing",
                                   "Released to Customer Testing",
                                   "Closed",
                                   "Closed (Fixed)",
                                   "Closed (Verified)",
                                   "Closed (Customer Verified)"};
// Indexed by the kDefEvent positions in the same way: position 2 is "Fix" and the last one,
// position 10, is "Comment".
const char* const kEventNames[] = {"Assign",
                                   "Estimate",
                                   "Fix",
                                   "Release to Testing",
                                   "Verify",
                                   "Release to Customer Testing",
                                   "Customer Verify",
                                   "Force Close",
                                   "Re-Open",
                                   "Release Notes",
                                   "Comment"};

// An old number that became the field of a default event.
using EventField = CVerIndependentAmbrixProDB::EventFieldNumber;

// ConvertFieldId: the old numbers that became event fields.
const std::map<int32_t, EventField>& FieldIdEventFields() {
    // Each entry names a default event by position, not by record id, and the part of that event
    // that holds the old field. Several old numbers can share a target, as 15 and 93 do, so the
    // mapping cannot be reversed. The table is built on first use and lives until the program
    // ends, which makes returning a reference valid.
    static const std::map<int32_t, EventField> table = {
        {7, {kDefEventFix, 303}},
        {14, {kDefEventAssign, 2}},
        {15, {kDefEventAssign, 6}},
        {93, {kDefEventAssign, 6}},
        {16, {kDefEventFix, 2}},
        {17, {kDefEventFix, 1}},
        {94, {kDefEventFix, 1}},
        {18, {kDefEventFix, 304}},
        {19, {kDefEventFix, 4}},
        {20, {kDefEventFix, 301}},
        {21, {kDefEventFix, 302}},
        {22, {kDefEventVerify, 2}},
        {23, {kDefEventVerify, 1}},
        {95, {kDefEventVerify, 1}},
        {29, {kDefEventEstimate, 2}},
        {30, {kDefEventEstimate, 1}},
        {31, {kDefEventEstimate, 4}},
        {32, {kDefEventEstimate, 302}},
        {36, {kDefEventReleaseNotes, 7}},
        {38, {kDefEventEstimate, 301}},
        {40, {kDefEventForceClose, 2}},
        {41, {kDefEventForceClose, 1}},
        {96, {kDefEventForceClose, 1}},
        {42, {kDefEventForceClose, 301}},
        {46, {kDefEventReleaseNotes, 2}},
        {47, {kDefEventReleaseNotes, 1}},
        {48, {kDefEventAssign, 1}},
        {49, {kDefEventVerify, 301}},
        {56, {kDefEventReleaseNotes, 3}},
        {57, {kDefEventFix, 3}},
        {60, {kDefEventComment, 2}},
        {61, {kDefEventComment, 1}},
        {62, {kDefEventForceClose, 3}},
        {63, {kDefEventComment, 3}},
        {65, {kDefEventAssign, 3}},
        {66, {kDefEventEstimate, 3}},
        {67, {kDefEventVerify, 5}},
        {68, {kDefEventVerify, 3}},
        {69, {kDefEventCustomerVerify, 1}},
        {70, {kDefEventCustomerVerify, 2}},
        {71, {kDefEventCustomerVerify, 301}},
        {72, {kDefEventCustomerVerify, 5}},
        {73, {kDefEventCustomerVerify, 3}},
        {74, {kDefEventReleaseToTesting, 1}},
        {75, {kDefEventReleaseToTesting, 2}},
        {76, {kDefEventReleaseToTesting, 3}},
        {77, {kDefEventReleaseToCustomerTesting, 1}},
        {78, {kDefEventReleaseToCustomerTesting, 2}},
        {79, {kDefEventReleaseToCustomerTesting, 3}},
        {80, {kDefEventReopen, 1}},
        {97, {kDefEventReopen, 1}},
        {81, {kDefEventReopen, 2}},
        {82, {kDefEventReopen, 3}},
        {83, {kDefEventReleaseToTesting, 301}},
        {84, {kDefEventReleaseToCustomerTesting, 301}},
        {85, {kDefEventFix, 5}},
    };
    return table;
}

// These ranges and the keys of the event table do not overlap, and together they cover 1 to 98
// except 59, which ConvertFieldId handles by itself. A number moved into one of the two must leave
// the other, because this test comes first and would hide the table entry.
bool FieldIdUnchanged(int32_t field) {
    return (field >= 1 && field <= 6) || (field >= 8 && field <= 13) || (field >= 24 && field <= 28) ||
           (field >= 33 && field <= 35) || field == 37 || field == 39 || (field >= 43 && field <= 45) ||
           (field >= 50 && field <= 55) || field == 58 || field == 64 || (field >= 86 && field <= 92) ||
           field == 98 || (field >= 301 && field <= 310);
}

// ConvertFilterFieldId: plain numbers (true) and numbers written but reported false.
const std::map<int32_t, int32_t>& FilterPlainFields() {
    // Filters used a numbering of their own, so these keys must not be mixed with those of
    // ConvertFieldId: filter field 4 becomes 6, while ConvertFieldId leaves 4 unchanged. Two old
    // numbers may meet in one new field, as 47 and 56 do in 53.
    static const std::map<int32_t, int32_t> table = {
        {1, 1},    {2, 2},    {3, 3},    {4, 6},    {5, 4},    {6, 5},    {8, 54},   {9, 8},    {10, 9},
        {11, 12},  {20, 11},  {21, 10},  {22, 13},  {23, 24},  {24, 25},  {25, 27},  {26, 28},  {29, 33},
        {30, 37},  {31, 35},  {32, 86},  {35, 44},  {36, 43},  {37, 45},  {44, 50},  {45, 51},  {46, 52},
        {47, 53},  {54, 34},  {55, 58},  {56, 53},  {57, 26},  {76, 87},  {191, 88}, {192, 39}, {193, 99},
        {194, 89}, {195, 90},
    };
    return table;
}
const std::map<int32_t, int32_t>& FilterWrittenButFalse() {
    // For these the caller gets a usable number and a false result at the same time; old 12 writes
    // 101. ParseRestriction relies on this and keeps the number.
    static const std::map<int32_t, int32_t> table = {{12, 101}, {33, 105}, {34, 104},
                                                      {42, 102}, {75, 106}, {78, 103}};
    return table;
}
const std::map<int32_t, EventField>& IndependentFilterEventFields() {
    // Has the same form as FieldIdEventFields but is keyed by filter numbers: the second field of
    // the Fix event is 13 here and 16 there. No number occurs in two of the three filter tables,
    // so the order in which they are searched does not change a result.
    static const std::map<int32_t, EventField> table = {
        {7, {kDefEventFix, 303}},
        {13, {kDefEventFix, 2}},
        {14, {kDefEventFix, 1}},
        {15, {kDefEventFix, 304}},
        {16, {kDefEventFix, 301}},
        {17, {kDefEventFix, 302}},
        {18, {kDefEventVerify, 2}},
        {19, {kDefEventVerify, 1}},
        {27, {kDefEventEstimate, 2}},
        {28, {kDefEventEstimate, 1}},
        {38, {kDefEventEstimate, 4}},
        {39, {kDefEventFix, 4}},
        {40, {kDefEventEstimate, 302}},
        {41, {kDefEventEstimate, 301}},
        {43, {kDefEventVerify, 301}},
        {48, {kDefEventFix, 5}},
        {49, {kDefEventCustomerVerify, 1}},
        {50, {kDefEventCustomerVerify, 301}},
        {51, {kDefEventCustomerVerify, 2}},
        {52, {kDefEventVerify, 5}},
        {53, {kDefEventVerify, 5}},
        {58, {kDefEventAssign, 3}},
        {59, {kDefEventEstimate, 3}},
        {60, {kDefEventFix, 3}},
        {61, {kDefEventReleaseToTesting, 1}},
        {62, {kDefEventReleaseToTesting, 2}},
        {63, {kDefEventReleaseToTesting, 301}},
        {64, {kDefEventReleaseToTesting, 3}},
        {65, {kDefEventReleaseToCustomerTesting, 1}},
        {66, {kDefEventReleaseToCustomerTesting, 2}},
        {67, {kDefEventReleaseToCustomerTesting, 301}},
        {68, {kDefEventReleaseToCustomerTesting, 3}},
        {69, {kDefEventVerify, 3}},
        {70, {kDefEventCustomerVerify, 3}},
        {71, {kDefEventForceClose, 3}},
        {72, {kDefEventReopen, 1}},
        {73, {kDefEventReopen, 2}},
        {74, {kDefEventReopen, 3}},
        {77, {kDefEventForceClose, 301}},
        {198, {kDefEventReleaseNotes, 7}},
        {199, {kDefEventReleaseNotes, 1}},
        {200, {kDefEventReleaseNotes, 3}},
        {201, {kDefEventReleaseNotes, 2}},
    };
    return table;
}

}  // namespace

// A position outside the table gives an empty string and not null, so the result can be used as
// text without a test. The upper bound is the last kDefState position, which has to match the last
// name.
const char* DefaultStateName(int32_t position) {
    return position >= 0 && position <= kDefStateClosedCustomerVerified ? kStateNames[position] : "";
}

// Treats an unknown position as DefaultStateName does, with kDefEventComment as the last valid
// one.
const char* DefaultEventName(int32_t position) {
    return position >= 0 && position <= kDefEventComment ? kEventNames[position] : "";
}

CFieldItemMapItem::~CFieldItemMapItem() = default;

// The workflow object exists from the start but is empty; the state and event lookups refuse to
// use it until m_workflowLoaded is set.
CVerIndependentAmbrixProDB::CVerIndependentAmbrixProDB() : m_workflow(std::make_unique<CDefectWorkflowEditObj>()) {}

// Closes the options table and the lock before the connection they were set up on. The other
// tables are not touched: in CVer50AmbrixProDB they are members of the derived class, which are
// already destroyed when this body runs.
CVerIndependentAmbrixProDB::~CVerIndependentAmbrixProDB() {
    m_fixedResolutionMap.clear();
    m_resolutionMap.clear();
    m_workflow.reset();
    m_optionsTable.CloseTable();
    m_ownerLock.CloseTable();
    m_connection.CloseConnection();
}

// Adds the project folder to every message. Initialize stores the folder only after its connection
// has been made, so earlier messages go out without it.
void CVerIndependentAmbrixProDB::LogMessage(int32_t severity, const char* text, int32_t number) const {
    AddConversionLogMessage(severity, text, number, m_folder.GetCString(), nullptr);
}

// ---------------------------------------------------------------- life

std::vector<CCbDbConversionTblGeneric*> CVerIndependentAmbrixProDB::MandatoryTables() const {
    return {m_emailTmp, m_defects, m_assign,   m_reopen,  m_comment, m_release,  m_relTest, m_estFix,
            m_fixed,    m_verify,  m_closed,   m_reportBy, m_custmVal, m_custmDef, m_fldType, m_fldResol,
            m_fldPrior, m_fldSever, m_fldProd, m_fldDispo, m_fldRepro, m_fldComp, m_fldCustm, m_attachmt,
            m_filter,   m_winInfo, m_colInfo,  m_rpIds,   m_rpDetl,  m_rpDist,   m_rpList,  m_rpTrend,
            m_sysConf,  m_task,    m_users,    m_userSet, m_userGrp};
}

// Null entries are left out, so callers may use every pointer in the result. MandatoryTables does
// return nulls, and Initialize is the place that rejects them; the loops that open and close
// tables depend on that having happened.
std::vector<CCbDbConversionTblGeneric*> CVerIndependentAmbrixProDB::OptionalTables() const {
    std::vector<CCbDbConversionTblGeneric*> present;
    for (CCbDbConversionTblGeneric* table : {m_fldVersn, m_fldFxRes, m_defLog, m_defltFld, m_filtDisp, m_fieldRel,
                                             m_sccFile, m_sccProj, m_dispName, m_rpChrt, m_rpFrmt, m_autoAsgn})
        if (table != nullptr) present.push_back(table);
    return present;
}

// Goes from the connection to the lock and then to the table definitions, and sets m_initialized
// only when everything has succeeded. The other life cycle methods test that flag, so a reader
// that failed here cannot open tables.
bool CVerIndependentAmbrixProDB::Initialize(const char* folder) {
    try {
        // A second call would set up tables that may be in use. UnitializeDatabaseTables clears
        // the flag, after which the reader can be initialized again.
        if (m_initialized) {
            LogMessage(kConvError, "Unable to initialize CVerIndependentAmbrixProDB object because it was already "
                                   "initialized.");
            return false;
        }
        if (folder == nullptr || *folder == '\0') {
            LogMessage(kConvError,
                       "Unable to initialize CVerIndependentAmbrixProDB object because directory parameter is NULL.");
            return false;
        }
        if (!m_connection.Initialize(folder, true)) return false;
        m_folder = folder;
        int32_t status = 0;
        // The lock is taken before any table definition is set up, and the version text comes from
        // the derived reader. If it cannot be had, the connection is given back at once.
        if (!m_ownerLock.ObtainDatabaseLock(&m_connection, GetVersionString(), &status)) {
            // The error text and code are read before the lock table is closed, while they still
            // describe the failed attempt. A null text is logged as an empty one.
            LogMessage(kConvError, m_ownerLock.GetErrorText() ? m_ownerLock.GetErrorText() : "",
                       m_ownerLock.GetErrorCode());
            m_ownerLock.CloseTable();
            m_connection.CloseConnection();
            return false;
        }
        // In the loops that follow, ok stands last in each condition, so one bad table does not
        // keep the rest from being set up. A null mandatory pointer makes the result false without
        // being dereferenced.
        bool ok = m_optionsTable.InitTableDefinition(&m_connection);
        for (CCbDbConversionTblGeneric* table : MandatoryTables())
            ok = table != nullptr && table->InitTableDefinition(&m_connection) && ok;
        for (CCbDbConversionTblGeneric* table : OptionalTables()) ok = table->InitTableDefinition(&m_connection) && ok;
        // m_initialized stays false here, so the close methods return at once; the lock and the
        // connection are closed by the destructor.
        if (!ok) {
            LogMessage(kConvError, "The CVerIndependentAmbrixProDB object's table initialization failed.");
            return false;
        }
        m_initialized = true;
        return true;
    } catch (...) {
        CatchAllLog(kConvError, "CVerIndependentAmbrixProDB::Initialize");
        return false;
    }
}

// Needs a successful Initialize. On failure the tables opened so far stay open until
// CloseDatabaseTables or UnitializeDatabaseTables is called.
bool CVerIndependentAmbrixProDB::OpenDatabaseTables() {
    try {
        if (!m_initialized) {
            LogMessage(kConvError, "Unable to open database tables because the CVerIndependentAmbrixProDB object is "
                                   "not yet initialized.");
            return false;
        }
        // Opens one table and logs the reason if that fails. A table that opens but has a row
        // count problem is closed again and counts as a failure, so no conversion starts from a
        // table whose rows would be read in part.
        auto open = [&](CCbDbTblGeneric* table) {
            std::string why;
            if (table->OpenTable(kDbAccessKeep)) {
                // Rows beyond the header's count would be lost without a word.
                auto* old = dynamic_cast<CCbDbConversionTblGeneric*>(table);
                // The row count test exists only for tables of the conversion class; for another
                // table the cast gives null, why stays empty and the open counts as good.
                why = old != nullptr ? old->RowCountProblem() : "";
                if (why.empty()) return true;
                table->CloseTable();
            } else {
                why = table->GetErrorText() ? table->GetErrorText() : "";
            }
            std::string text = std::string("Unable to open the ") + table->GetTableName() +
                               " table due to the following error: " + why;
            LogMessage(kConvError, text.c_str(), table->GetErrorCode());
            return false;
        };
        // The options table and the mandatory tables stop at the first failure, because nothing
        // can be converted without them.
        if (!open(&m_optionsTable)) return false;
        for (CCbDbConversionTblGeneric* table : MandatoryTables())
            if (!open(table)) return false;
        // Optional means that a format may lack the table, not that it may fail to open: each one
        // present is tried so that every problem gets logged, and a single failure still makes the
        // result false.
        bool ok = true;
        for (CCbDbConversionTblGeneric* table : OptionalTables()) ok = open(table) && ok;
        return ok;
    } catch (...) {
        CatchAllLog(kConvError, "CVerIndependentAmbrixProDB::OpenDatabaseTables");
        return false;
    }
}

// Closes the tables but keeps their definitions, the connection and m_initialized. An exception is
// logged as a warning because the method has no result to report it with.
void CVerIndependentAmbrixProDB::CloseDatabaseTables() {
    if (!m_initialized) return;
    try {
        m_ownerLock.CloseTable();
        m_optionsTable.CloseTable();
        for (CCbDbConversionTblGeneric* table : MandatoryTables()) table->CloseTable();
        for (CCbDbConversionTblGeneric* table : OptionalTables()) table->CloseTable();
    } catch (...) {
        CatchAllLog(kConvWarning, "CVerIndependentAmbrixProDB::CloseDatabaseTables");
    }
}

// Undoes Initialize as well: each table is closed before its definition is reset, and the
// connection goes last because the tables depend on it. m_initialized is cleared at the very end,
// so after an exception on the way the method can be called again.
void CVerIndependentAmbrixProDB::UnitializeDatabaseTables() {
    if (!m_initialized) return;
    try {
        m_ownerLock.CloseTable();
        m_ownerLock.ResetTableDefinition();
        m_optionsTable.CloseTable();
        m_optionsTable.ResetTableDefinition();
        for (CCbDbConversionTblGeneric* table : MandatoryTables()) {
            table->CloseTable();
            table->ResetTableDefinition();
        }
        for (CCbDbConversionTblGeneric* table : OptionalTables()) {
            table->CloseTable();
            table->ResetTableDefinition();
        }
        m_connection.CloseConnection();
        m_initialized = false;
    } catch (...) {
        CatchAllLog(kConvWarning, "CVerIndependentAmbrixProDB::UnitializeDatabaseTables");
    }
}

bool CVerIndependentAmbrixProDB::GetAmbrixDbOptions(CAXDbOptions& options) {
    try {
        if (!m_optionsTable.IsOpen()) {
            CatchAllLog(kConvError, "CVerIndependentAmbrixProDB::GetAmbrixDbOptions");
            return false;
        }
        // An options object of the conversion's own class is filled by ReadConversionOptions, any
        // other by the table's general read. The test is on the object's real type, so a caller
        // holding a base reference still gets the right one.
        if (auto* conversion = dynamic_cast<CConversionDbOptions*>(&options))
            return ReadConversionOptions(m_optionsTable, *conversion);
        return m_optionsTable.ReadAllOptions(options);
    } catch (...) {
        CatchAllLog(kConvError, "CVerIndependentAmbrixProDB::GetAmbrixDbOptions");
        return false;
    }
}

// ---------------------------------------------------------------- lookups

bool CVerIndependentAmbrixProDB::GetStateId(int32_t position, int32_t& out) const {
    // Positions count from 0 and the workflow's list from 1, hence the + 1: position 3 asks for
    // the fourth state. The result is the record id, which may differ from the position. On
    // failure out is left as it was.
    if (!m_workflowLoaded || m_workflow == nullptr || m_workflow->GetStates() == nullptr) return false;
    const CStateDefinition* state = m_workflow->GetStates()->GetState(position + 1);
    if (state == nullptr) return false;
    out = state->m_recordId;
    return true;
}

// Works like GetStateId, for events. ConvertFieldId and MapFilterFieldId depend on it, so event
// fields cannot be converted until the workflow is loaded.
bool CVerIndependentAmbrixProDB::GetEventId(int32_t position, int32_t& out) const {
    if (!m_workflowLoaded || m_workflow == nullptr || m_workflow->GetEvents() == nullptr) return false;
    const CEventDefinition* event = m_workflow->GetEvents()->GetEvent(position + 1);
    if (event == nullptr) return false;
    out = event->m_recordId;
    return true;
}

// Reads a plain vector that counts from 0, so no 1 is added here. The test for a negative position
// comes before the cast, which would turn it into a huge index.
bool CVerIndependentAmbrixProDB::GetRecordedEventId(int32_t position, int32_t& out) const {
    if (position < 0 || static_cast<size_t>(position) >= m_recordedEventIds.size()) return false;
    out = m_recordedEventIds[static_cast<size_t>(position)];
    return true;
}

// Goes from the old status number to a default state position and from there to a record id:
// status 2 gives kDefStateFixed, whose id is then looked up in the workflow. Numbers not listed,
// such as 7 and 8, return false and leave out alone.
bool CVerIndependentAmbrixProDB::GetStateIdForOldStatus(int32_t oldStatus, int32_t& out) const {
    int32_t position = -1;
    switch (oldStatus) {
        case 1: position = kDefStateOpen; break;
        case 2: position = kDefStateFixed; break;
        case 3: position = kDefStateOpenVerifyFailed; break;
        case 4: position = kDefStateClosedVerified; break;
        case 5: position = kDefStateClosed; break;
        case 6: position = kDefStateOpenReopened; break;
        case 9: position = kDefStateNeedsCustomerVerification; break;
        case 10: position = kDefStateClosedCustomerVerified; break;
        case 11: position = kDefStateReleasedToTesting; break;
        case 12: position = kDefStateReleasedToCustomerTesting; break;
        case 13: position = kDefStateClosedFixed; break;
        // Writes the number back but returns false, since it has no state in the workflow.
        // ParseRestriction tests for 91 itself, to keep it apart from an unknown status.
        case 91: out = 91; return false;
        default: return false;
    }
    // True means that the status number is known. If the workflow has no such state, out keeps the
    // value the caller put there.
    GetStateId(position, out);
    return true;
}

// Translates an old item id for the two resolution fields, whose maps ConvertDatabase passes to
// the resolution steps. An old id of 0, another field and an unmapped id all give 0, so a caller
// cannot tell these cases apart. With duplicate old ids the first entry wins.
int32_t CVerIndependentAmbrixProDB::ConvertFieldItemId(int32_t field, int32_t oldItemId) const {
    if (oldItemId == 0) return 0;
    const std::vector<CFieldItemMapItem>* map = field == kFieldFixedResolution ? &m_fixedResolutionMap
                                                : field == kFieldResolution    ? &m_resolutionMap
                                                                               : nullptr;
    if (map == nullptr) return 0;
    for (const CFieldItemMapItem& item : *map)
        if (item.m_oldId == oldItemId) return item.m_newId;
    return 0;
}

// Turns an old field number into a new one: unchanged, or the field of an event. False can come
// with out written or untouched, so callers such as ConvertReportSorting use out only after true.
bool CVerIndependentAmbrixProDB::ConvertFieldId(int32_t oldField, int32_t& out) const {
    if (FieldIdUnchanged(oldField)) {
        out = oldField;
        return true;
    }
    // Old 59 is in neither the unchanged ranges nor the event table. It writes 106 but reports
    // false, as the filter numbers in FilterWrittenButFalse do.
    if (oldField == 59) {
        out = 106;
        return false;
    }
    auto found = FieldIdEventFields().find(oldField);
    if (found == FieldIdEventFields().end()) return false;
    int32_t eventId = 0;
    if (!GetEventId(found->second.event, eventId)) return false;
    // Packs the event's record id above the low 16 bits and the part into them. Old 21 is part 302
    // of the Fix event; with an event id of 3 that gives 3 * 65536 + 302 = 196910. The parts in
    // the tables are far below 65536, so they cannot spill into the event id.
    out = eventId * 65536 + found->second.part;
    return true;
}

// The numbers 301 to 310 keep their value, as they do in ConvertFieldId; the rest goes through the
// three filter tables.
bool CVerIndependentAmbrixProDB::ConvertFilterFieldId(int32_t oldField, int32_t& out) {
    if (oldField >= 301 && oldField <= 310) {
        out = oldField;
        return true;
    }
    return MapFilterFieldId({FilterPlainFields(), FilterWrittenButFalse(), IndependentFilterEventFields()}, oldField, out);
}

// Takes the tables as an argument, so the same search can serve another set of filter numbers. The
// result has three forms: true with a field, false with a field written, and false with out
// untouched when an event is not in the workflow.
bool CVerIndependentAmbrixProDB::MapFilterFieldId(const FilterNumbering& numbering, int32_t oldField,
                                                  int32_t& out) const {
    if (auto plain = numbering.plain.find(oldField); plain != numbering.plain.end()) {
        out = plain->second;
        return true;
    }
    if (auto written = numbering.writtenButFalse.find(oldField); written != numbering.writtenButFalse.end()) {
        out = written->second;
        return false;
    }
    if (auto event = numbering.eventFields.find(oldField); event != numbering.eventFields.end()) {
        int32_t eventId = 0;
        if (!GetEventId(event->second.event, eventId)) return false;
        out = eventId * 65536 + event->second.part;
        return true;
    }
    // An unlisted number falls back to field 1. A caller that ignores the result, as
    // ParseRestriction does, then gets a restriction on field 1.
    out = 1;
    return false;
}

// Stored 1 becomes 2 and stored 2 becomes 6; anything else becomes 0.
int32_t CVerIndependentAmbrixProDB::AssignTypeOfNewDefect(int32_t stored) {
    return stored == 1 ? 2 : stored == 2 ? 6 : 0;
}

// Counts differently from AssignTypeOfNewDefect, so the two cannot be exchanged: here 1 stays 1,
// and the results 2 and 6 belong to the stored values 2 and 3.
int32_t CVerIndependentAmbrixProDB::AssignTypeOfDefectAction(int32_t stored) {
    return stored == 1 ? 1 : stored == 2 ? 2 : stored == 3 ? 6 : 0;
}

// ---------------------------------------------------------------- operations a format may lack

bool CVerIndependentAmbrixProDB::ReadFilterDisplayLines(CFilter&) {
    // The defaults in this section succeed and leave their argument alone, so a format without the
    // data does not fail the conversion. A reader whose format has the data overrides them, as
    // CVer50AmbrixProDB does with each one.
    return true;
}
bool CVerIndependentAmbrixProDB::ReadReportCharts(CGraphingReport&) {
    return true;
}
bool CVerIndependentAmbrixProDB::ReadReportFormat(CListReport&) {
    return true;
}
bool CVerIndependentAmbrixProDB::ReadFieldDefaults(CAXFieldDefaultList&) {
    return true;
}
bool CVerIndependentAmbrixProDB::ReadFieldRelationship(CRelationalFieldRecord&) {
    return true;
}
bool CVerIndependentAmbrixProDB::ReadSCCIProject(SCCIProjectPathRecord&) {
    return true;
}
bool CVerIndependentAmbrixProDB::ReadFieldDisplayName(CFieldDisplayName&) {
    return true;
}
bool CVerIndependentAmbrixProDB::ReadFieldRelationships(CRelationalFieldRecordList&) {
    return true;
}
bool CVerIndependentAmbrixProDB::ReadSCCIProjectPaths(SCCIProjectPathRecordList&) {
    return true;
}
// By default the sort fields keep the numbers they were read with; a format with old field numbers
// has to override this.
bool CVerIndependentAmbrixProDB::ConvertReportSorting(CReportSorting&) {
    return true;
}
bool CVerIndependentAmbrixProDB::ConvertFieldDisplayNames(CFieldDisplayNameList&) {
    return true;
}

// ---------------------------------------------------------------- the order of the steps

bool CVerIndependentAmbrixProDB::ConvertDatabase(CConversionAmbrixDatabase& newDb, CDirectoryServerDB* directory,
                                                 CConversionHost* host) {
    // Group one: every step runs; a failure stops the conversion after the group.
    bool ok = ConvertAllProjectSettings(newDb);
    // Each call stands to the left of && ok, so it runs even after an earlier failure and all
    // problems are logged in one pass. With the operands swapped, the first failure would skip the
    // remaining steps.
    ok = ConvertAllFieldItems(newDb, AXFourCC("type"), m_fldType, "type") && ok;
    ok = ConvertAllFieldItems(newDb, AXFourCC("prio"), m_fldPrior, "priority") && ok;
    ok = ConvertAllFieldItems(newDb, AXFourCC("sevr"), m_fldSever, "severity") && ok;
    ok = ConvertAllFieldItems(newDb, AXFourCC("prod"), m_fldProd, "product") && ok;
    ok = ConvertAllFieldItems(newDb, AXFourCC("comp"), m_fldComp, "component") && ok;
    ok = ConvertAllFieldItems(newDb, AXFourCC("usta"), m_fldDispo, "disposition") && ok;
    ok = ConvertAllFieldItems(newDb, AXFourCC("rpro"), m_fldRepro, "reproduced") && ok;
    // The version table is optional and its pointer may be null, in which case the step is left
    // out and does not count as a failure.
    if (m_fldVersn != nullptr) ok = ConvertAllFieldItems(newDb, AXFourCC("vrsn"), m_fldVersn, "version") && ok;
    ok = ConvertAllCustomFieldDefinitions(newDb) && ok;
    // The fixed-resolution step never fails the conversion; without FLDFXRES
    // the resolution values serve both fields.
    ConvertResolutionItems(newDb, m_fldFxRes != nullptr ? m_fldFxRes : m_fldResol, "fixed resolution",
                           kFieldFixedResolution, m_fixedResolutionMap);
    // Here a failure does count. Both resolution steps must come before the filters, because
    // ParseRestriction translates resolution ids through the two maps.
    if (m_fldResol != nullptr)
        ok = ConvertResolutionItems(newDb, m_fldResol, "resolution", kFieldResolution, m_resolutionMap) && ok;
    ok = ConvertAllFieldDefaults(newDb) && ok;
    ok = ConvertAllUserGroups(newDb) && ok;
    ok = ConvertAllSystemConfigurations(newDb) && ok;
    // This is the one step that receives the directory and the host.
    ok = ConvertAllUsers(newDb, directory, host) && ok;
    // The second group builds on the first, for example on the resolution maps, so it does not
    // start after a failure. From here on ok is true and collects the results of the second group
    // alone.
    if (!ok) return false;

    // Group two: every step runs; the result is the combination.
    ok = ConvertAllEmailTemplates(newDb) && ok;
    ok = ConvertAllDefects(newDb) && ok;
    ok = ConvertAllTasks(newDb) && ok;
    // The report readers take over the filter's record id from the old row, and this step runs
    // before the four report steps.
    ok = ConvertAllFilters(newDb) && ok;
    ok = ConvertAllDetailReports(newDb) && ok;
    ok = ConvertAllDistribReports(newDb) && ok;
    ok = ConvertAllListReports(newDb) && ok;
    ok = ConvertAllTrendReports(newDb) && ok;
    ok = ConvertAllUserSettings(newDb) && ok;
    ok = ConvertAllAutoAssignments(newDb) && ok;
    // The last three steps depend on optional tables and are skipped when the format has none; the
    // result is then unaffected.
    if (m_fieldRel != nullptr) ok = ConvertAllFieldRelationships(newDb) && ok;
    if (m_sccProj != nullptr) ok = ConvertAllSCCIProjects(newDb) && ok;
    if (m_dispName != nullptr) ok = ConvertAllFieldLabels(newDb) && ok;
    // False means that at least one step of this group failed; the steps that succeeded are not
    // undone here.
    return ok;
}
