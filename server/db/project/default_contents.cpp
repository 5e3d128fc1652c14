// The default rows of a new project: pick-list items, display names, the
// administrator's group, user, settings and list windows, and the field
// definitions of the standard defect fields.
#include <string>

#include "model/display_settings.h"
#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/group.h"
#include "model/test_config.h"
#include "model/user.h"
#include "model/workflow.h"
#include "server/db/db_log.h"
#include "server/db/project/db_builder.h"

namespace {

// The configuration kind of a user's own test configuration.
constexpr int32_t kUserConfigKind = 1;

// Pairs an id with its text. The id is written out and not derived from the position, because the
// numbering has gaps (24926 is followed by 24928), so rows can be added or removed without
// shifting others.
struct DisplayNameRow {
    int32_t id;
    const char* text;
};

// Holds the values that differ from field to field; InsertDefaultFieldDefinitions supplies the
// rest as constants. The table below fills the members by position, so reordering them here
// without reordering every row would silently put values in the wrong member wherever the types
// allow it.
struct DefaultFieldRow {
    int16_t fieldId;
    // Handed to AddField in two argument positions. It may be empty, as for field 45, but not
    // null.
    const char* code;
    const char* shortName;
    const char* longName;  // null: "%DFUS_L% " + the short name
    int16_t fieldType;
    int32_t fieldOpts;
    int32_t attFlag;
    uint8_t edtReqDflt;
    uint8_t required;
    uint8_t allowDeflt;
    int32_t defaultVal;
};

// Written by the CNVDbBuilder version of the method, so these names do not depend on the derived
// builder.
const DisplayNameRow kGenericDisplayNames[] = {
    {24700, "Yes"},
    {24701, "No"},
    {24702, "None"},
    {24703, "Passed"},
    {24704, "Failed"},
    {24705, "Cancel"},
    {24706, "Delete"},
    {24707, "Preparing report ..."},
    {24708, "Printing report ..."},
    {24709, "Saving report ..."},
    {24710, "<not set>"},
    {24711, "Printing release notes ..."},
    {24712, "Passed verify, need customer verification"},
};
// Added by CAXDbBuilder after the generic names. No id occurs in both tables, so neither set
// replaces an entry of the other. The id is what identifies a name, since texts do repeat:
// "Product" stands under both 24322 and 26011. Markers such as %DFUP_L% are passed on as they are
// and not expanded here.
const DisplayNameRow kProjectDisplayNames[] = {
    {20201, "January"},
    {20202, "February"},
    {20203, "March"},
    {20204, "April"},
    {20205, "May"},
    {20206, "June"},
    {20207, "July"},
    {20208, "August"},
    {20209, "September"},
    {20210, "October"},
    {20211, "November"},
    {20212, "December"},
    {24301, " AND "},
    {24302, "Nothing Selected"},
    {24322, "Product"},
    {24323, "Version Found"},
    {24324, "Version Fixed"},
    {24337, "Found By Group"},
    {24339, "Has Attachments"},
    {24900, "No Restrictions"},
    {24901, "Add %DFUP_L%"},
    {24902, "View %DFUP_L%"},
    {24903, "Edit %DFUP_L%"},
    {24904, "Delete %DFUP_L%"},
    {24905, "Add Users"},
    {24906, "View Users"},
    {24907, "Edit Users"},
    {24908, "Delete Users"},
    {24909, "Add User Groups"},
    {24910, "View User Groups"},
    {24911, "Edit User Groups"},
    {24912, "Delete User Groups"},
    {24913, "See Security Tabs"},
    {24914, "Add Test Configs"},
    {24915, "View Test Configs"},
    {24916, "Edit Test Configs"},
    {24917, "Delete Test Configs"},
    {24918, "Add Filters"},
    {24919, "View Shared Filters"},
    {24920, "Edit Shared Filters"},
    {24921, "Delete Shared Filters"},
    {24922, "Add Reports"},
    {24923, "View Shared Reports"},
    {24924, "Edit Shared Reports"},
    {24925, "Delete Shared Reports"},
    {24926, "Run Shared Reports"},
    {24928, "Edit Database Options"},
    {24929, "Setup Project Fields"},
    {24930, "Show Logged In Users"},
    {24931, "Assign %DFUP_L%"},
    {24932, "Fix %DFUP_L%"},
    {24933, "Verify %DFUP_L%"},
    {24934, "Close %DFUP_L%"},
    {24935, "Re-Open %DFUP_L%"},
    {24938, "Edit User Login"},
    {24939, "Edit Closed %DFUP_L%"},
    {24940, "Estimate Resolution"},
    {24941, "Add a Comment"},
    {24942, "Add Tasks"},
    {24943, "View Tasks"},
    {24944, "Edit Tasks"},
    {24945, "Delete Tasks"},
    {24946, "Add/Edit Release Notes"},
    {24947, "Merge %DFUP_L%"},
    {24949, "Duplicate %DFUP_L%"},
    {24950, "Duplicate Users"},
    {24951, "Duplicate User Groups"},
    {24952, "Duplicate Test Configs"},
    {24953, "Duplicate Shared Filters"},
    {24954, "Duplicate Shared Reports"},
    {24955, "Duplicate Customers"},
    {24956, "Add Customers"},
    {24957, "View Customers"},
    {24958, "Edit Customers"},
    {24959, "Delete Customers"},
    {24962, "Assign %DFUS_L% Numbers"},
    {24963, "Renumber %DFUP_L%"},
    {24965, "Make User a Customer"},
    {24966, "Make Customer a User"},
    {24968, "Release to Testing"},
    {24969, "Customer Verify %DFUP_L%"},
    {24970, "Release to Customer Testing"},
    {24971, "Import From Text File"},
    {24972, "Export To Text File"},
    {24973, "Activate/Inactivate User"},
    {24974, "Activate/Inactivate Customer"},
    {24975, "Logout Other Users"},
    {24976, "Edit Own Historical Actions"},
    {24977, "Edit Other's Historical Actions"},
    {24978, "Delete Historical Actions"},
    {24979, "See Notify Tab"},
    {24980, "See Workflow Tab"},
    {24981, "Edit Own Notifications"},
    {24982, "Mark Own Filters As Shared"},
    {24983, "View Own Filters"},
    {24984, "Edit Own Filters"},
    {24985, "Delete Own Filters"},
    {24986, "Duplicate Own Filters"},
    {24987, "Mark Reports As Shared"},
    {24988, "View Own Reports"},
    {24989, "Edit Own Reports"},
    {24990, "Delete Own Reports"},
    {24991, "Run Own Reports"},
    {24992, "Duplicate Own Reports"},
    {24993, "Setup %VERS_L% Field"},
    {24994, "Add Attachments"},
    {24995, "Remove Attachments"},
    {24996, "View/Extract Attachments"},
    {24997, "Add Notify User"},
    {24998, "Remove Notify User"},
    {24999, "Add Reported by Record"},
    {25000, "Remove Reported by Record"},
    {25001, "See History Tab"},
    {25002, "See SCC Tab"},
    {25003, "Configure SCC DB Options"},
    {25004, "Perform SCC Actions"},
    {25005, "Configure Field Relationships"},
    {25006, "Import From XML File"},
    {25007, "Export To XML File"},
    {25008, "Delete Historical %DFUS_L% Info"},
    {25010, "Modify own password"},
    {25011, "Modify own general user settings"},
    {25012, "Allow login via Windows client"},
    {25013, "Allow login via Web client"},
    {25014, "Allow login via add-in DLL"},
    {25015, "Allow login via SOAP"},
    {25016, "Change own list columns"},
    {25017, "Edit %DFUP_L% Assigned to Anyone"},
    {25018, "Rename Field Labels"},
    {25019, "Configure Req. Fields & Default Values"},
    {25020, "Configure Email Templates"},
    {25021, "Create Release Notes Output"},
    {25022, "Edit User Group Setting"},
    {25023, "Configure Auto-Assign Rules"},
    {25024, "Activer le partage des filtres"},
    {25025, "Configure Workflow Rules"},
    {25026, "Configure Auto-Notify Rules"},
    {25027, "Add Attachments"},
    {25028, "Remove Attachments"},
    {25029, "View/Extract Attachments"},
    {25030, "Bulk Field Change"},
    {25031, "Override Workflow"},
    {25200, "Unknown"},
    {25201, "Add %DFUS_L% window"},
    {25202, "Pardell web page"},
    {25203, "Fennick file import"},
    {25204, "Email import"},
    {25205, "Text file import"},
    {25206, "Duplicated %DFLS_L%"},
    {25207, "XML file import"},
    {25208, "SOAP"},
    {25209, "Brennet integration"},
    {25210, "Glimmet"},
    {26001, "Defect"},
    {26002, "defect"},
    {26003, "Defects"},
    {26004, "defects"},
    {26005, "Defect(s)"},
    {26006, "defect(s)"},
    {26007, "Summary"},
    {26008, "Type"},
    {26009, "Disposition"},
    {26010, "Priority"},
    {26011, "Product"},
    {26012, "Component"},
    {26013, "Reference"},
    {26014, "Severity"},
    {26015, "Entered by"},
    {26016, "Date Entered"},
    {26017, "Status"},
    {26018, "Found by"},
    {26019, "Date Found"},
    {26020, "Date"},
    {26021, "Version Found"},
    {26022, "Version"},
    {26023, "Description"},
    {26024, "Reproduced"},
    {26025, "Steps to Reproduce"},
    {26026, "Computer Config"},
    {26027, "Other Hardware and Software"},
    {26028, "Custom Fields"},
};

// Fields are added in the order of these rows, which is not strictly by id: 103 comes before 102.
// Code that searches the table must therefore not assume it is sorted. Three rows (39, 91 and 92)
// bring their own long name, and a null in that place asks for the built one.
const DefaultFieldRow kDefaultFields[] = {
    {1, "DNUM", "Number", nullptr, 2, 1, 7, 0, 0, 1, -1},
    {2, "SUMM", "Summary", nullptr, 2, 0, 15, 1, 1, 0, -4},
    {3, "PROD", "Product", nullptr, 1, 0, 15, 1, 0, 1, 0},
    {4, "TYPE", "Type", nullptr, 1, 0, 15, 1, 1, 1, 0},
    {5, "PRIO", "Priority", nullptr, 1, 0, 15, 1, 0, 1, 0},
    {6, "STAT", "Status", nullptr, 0, 0, 2, 0, 0, 1, -1},
    {8, "FNDD", "Date Found", nullptr, 4, 0, 15, 1, 0, 1, 1},
    {9, "FNDB", "Found By", nullptr, 1, 0, 15, 1, 1, 1, -2},
    {11, "REPR", "Reproducible", nullptr, 1, 0, 15, 1, 0, 1, 0},
    {12, "FNDV", "Version Found", nullptr, 5, 0, 15, 1, 0, 1, 0},
    {13, "TCFG", "Test Config", nullptr, 1, 0, 2, 1, 0, 1, -3},
    {24, "COMP", "Component", nullptr, 1, 0, 15, 1, 0, 1, 0},
    {25, "REFR", "Reference", nullptr, 2, 0, 15, 1, 0, 0, -4},
    {26, "NUMR", "Number Reported", nullptr, 2, 1, 2, 0, 0, 1, -1},
    {27, "ENTD", "Date Entered", nullptr, 4, 0, 15, 1, 0, 1, 1},
    {28, "ENTB", "Entered By", nullptr, 1, 0, 15, 1, 1, 1, -2},
    {33, "SEVR", "Severity", nullptr, 1, 0, 15, 1, 0, 1, 0},
    {34, "WRKH", "Has Workaround", nullptr, 3, 0, 2, 0, 0, 1, -1},
    {35, "RELH", "Has Release Notes", nullptr, 3, 0, 2, 0, 0, 1, -1},
    {37, "MODD", "Date Modified", nullptr, 4, 3, 2, 0, 0, 1, -1},
    {39, "RBYC", "Company", "%DFUS_L% Found By Company", 0, 0, 0, 0, 0, 0, 0},
    {43, "DISP", "Disposition", nullptr, 1, 0, 15, 1, 0, 1, 0},
    {44, "FNDG", "Found By Group", nullptr, 0, 0, 2, 0, 0, 1, -1},
    {45, "", "Has Attachments", nullptr, 3, 0, 2, 0, 0, 1, -1},
    {50, "CRED", "Date Created", nullptr, 4, 3, 2, 0, 0, 1, -1},
    {51, "CREB", "Created By", nullptr, 1, 0, 2, 0, 0, 1, -1},
    {52, "CREL", "Creation Method", nullptr, 0, 0, 2, 0, 0, 1, -1},
    {53, "MODB", "Modified By", nullptr, 0, 0, 2, 0, 0, 1, -1},
    {54, "DESC", "Description", nullptr, 2, 5, 15, 1, 0, 0, -4},
    {55, "WORK", "Workaround", nullptr, 2, 5, 15, 1, 0, 0, -4},
    {58, "STEP", "Steps to Reproduce", nullptr, 2, 5, 15, 1, 0, 0, -4},
    {64, "HWSW", "Other Hardware and Software", nullptr, 2, 5, 11, 1, 0, 0, -4},
    {86, "", "User or Customer", nullptr, 0, 0, 0, 0, 0, 1, -1},
    {88, "", "Has SCC Files", nullptr, 3, 0, 2, 0, 0, 1, -1},
    {89, "", "Open Age", nullptr, 0, 0, 0, 0, 0, 1, -1},
    {90, "", "Hours", nullptr, 0, 0, 0, 0, 0, 1, -1},
    {91, "", "Total Open", "Total Open %DFUP_L%", 0, 0, 0, 0, 0, 1, -1},
    {92, "", "Found", "%DFUP_L% Found", 0, 0, 0, 0, 0, 1, -1},
    {100, "DFSA", "State Attribute", nullptr, 3, 0, 0, 0, 0, 1, -1},
    {101, "DCAT", "Currently Assigned To", nullptr, 1, 0, 0, 0, 0, 1, -1},
    {103, "DCAD", "Current Assignment Date", nullptr, 4, 0, 0, 0, 0, 1, -1},
    {102, "DCAB", "Current Assignment By", nullptr, 1, 0, 0, 0, 0, 1, -1},
    {104, "DCLB", "Closed By", nullptr, 1, 0, 0, 0, 0, 1, -1},
    {105, "DCLD", "Closed Date", nullptr, 4, 0, 0, 0, 0, 1, -1},
};

// Takes a pointer and a count so that arrays of different lengths can share it. The count must
// come from std::size at the call, where the array type is still known. The table has to be open
// already, which both callers ensure first.
void WriteDisplayNames(CCbDbTblFieldName& table, const DisplayNameRow* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) table.SetDisplayName(rows[i].id, rows[i].text);
}

// Replaces a missing error text with an empty string, so the log calls below can pass the result
// on as a plain C string without a null check.
const char* ErrorText(const CCbDbTblGeneric& table) {
    return table.GetErrorText() ? table.GetErrorText() : "";
}

}  // namespace

// ---------------------------------------------------------------- pick lists

void CNVDbBuilder::InsertDefaultFieldItems() {
    // The method returns nothing, so a failure reaches the log as a warning and not the caller. An
    // exception part way through skips the remaining items, while those inserted before it are not
    // taken back here.
    try {
        // The position in each list decides the item number: "Crash - Data Loss" becomes 1 and
        // "Feature Request" 5. Changing the order of the texts therefore changes which number a
        // text gets in new projects.
        const char* types[] = {"Crash - Data Loss", "Crash - No Data Loss", "Incorrect Functionality",
                               "Cosmetic", "Feature Request"};
        const char* priorities[] = {"Immediate", "Before Alpha", "Before Beta", "Before Final",
                                    "Future Release"};
        const char* dispositions[] = {"Open - Not Reviewed", "Open - Reviewed", "Need Customer Input",
                                      "Fix In Future Release", "Hold"};
        const char* reproduced[] = {"Always", "Sometimes", "Rarely", "Could Not", "I Didn't Try"};
        // The bound is a literal and is not taken from the array, so a list that grows or shrinks
        // needs its loop changed too. With a bound larger than the list the loop would read past
        // its end.
        for (int32_t i = 0; i < 5; ++i) InsertFieldItem(m_fldType, i + 1, types[i]);
        for (int32_t i = 0; i < 5; ++i) InsertFieldItem(m_fldPrior, i + 1, priorities[i]);
        for (int32_t i = 0; i < 5; ++i) InsertFieldItem(m_fldDispo, i + 1, dispositions[i]);
        for (int32_t i = 0; i < 5; ++i) InsertFieldItem(m_fldRepro, i + 1, reproduced[i]);
    } catch (...) {
        DbLogUnexpectedError(kLogWarning, "CNVDbBuilder::InsertDefaultFieldItems", 0, nullptr, nullptr);
    }
}

void CAXDbBuilder::InsertDefaultFieldItems() {
    // The base version deals with its own exceptions, so the resolutions and severities below are
    // still attempted when one of the shared lists has failed.
    CNVDbBuilder::InsertDefaultFieldItems();
    try {
        const char* resolutions[] = {
            "Code Change", "Documentation Change", "Clarification", "Not Our Bug", "Not a Bug", "On Hold"};
        const char* severities[] = {"Causes Crash", "No Workaround", "Workaround", "Cosmetic"};
        // These two lists have different lengths, six and four, so each loop has its own bound.
        // Numbering starts at 1 again for each list.
        for (int32_t i = 0; i < 6; ++i) InsertFieldItem(m_fldResol, i + 1, resolutions[i]);
        for (int32_t i = 0; i < 4; ++i) InsertFieldItem(m_fldSever, i + 1, severities[i]);
    } catch (...) {
        DbLogUnexpectedError(kLogWarning, "CAXDbBuilder::InsertDefaultFieldItems", 0, nullptr, nullptr);
    }
}

// ---------------------------------------------------------------- display names

void CNVDbBuilder::InsertDefaultFieldDisplayNames() {
    try {
        // When the table cannot be opened the names are left out and the method returns without an
        // entry of its own in the log.
        if (!EnsureOpen(m_dispName)) return;
        WriteDisplayNames(m_dispName, kGenericDisplayNames, std::size(kGenericDisplayNames));
    } catch (...) {
        DbLogUnexpectedError(kLogWarning, "CNVDbBuilder::InsertDefaultFieldDisplayNames", 0, nullptr,
                             nullptr);
    }
}

void CAXDbBuilder::InsertDefaultFieldDisplayNames() {
    CNVDbBuilder::InsertDefaultFieldDisplayNames();
    try {
        // Checked again because the base call gives no result: it may have returned early or
        // caught an exception, so the table cannot be assumed to be open.
        if (!EnsureOpen(m_dispName)) return;
        WriteDisplayNames(m_dispName, kProjectDisplayNames, std::size(kProjectDisplayNames));
    } catch (...) {
        DbLogUnexpectedError(kLogWarning, "CAXDbBuilder::InsertDefaultFieldDisplayNames", 0, nullptr,
                             nullptr);
    }
}

// ---------------------------------------------------------------- administrator

bool CAXDbBuilder::InsertDefaultUsersIntoNewDatabase(const char* loginName) {
    // The rows are written in the order of their dependence: group, test configuration, user, then
    // the settings and windows that carry the user's id. Each of the first three writes must
    // succeed before the next begins. A failure returns false at once, and the rows already
    // written are not removed here.
    try {
        CUserGroup group;
        group.Name = "Administration";
        group.Desc = "Project file administration";
        // Starts at -1 and is passed by address for the write to fill in. It is used only after
        // that write has reported success.
        int32_t groupId = -1;
        if (!m_userGrp.WriteRecordToDatabase(&group, &groupId, 0)) {
            LogErrorWithDetail(kLogError, "Unable to create administration user group in a new database. ",
                               ErrorText(m_userGrp), 0);
            return false;
        }
        CUser user;
        user.FirstName = "Project Admin";
        // A null login name is turned into an empty one, so the caller may leave it out.
        user.LoginName = loginName ? loginName : "";
        user.Notes = "Administrator for this project. Responsible for managing security and backing up this "
                     "project file.";
        user.Active = 1;
        user.IsGlobal = 1;
        // Makes the new user a member of the group written above, which is why the group has to
        // come first.
        user.idUsrGroup = groupId;
        // The configuration is reached through the user object, so a change made through this
        // pointer is seen when the user is written later.
        CSystem* config = user.GetTestConfig();
        int32_t configId = -1;
        // The null test comes first and keeps the write from being called without a configuration.
        // Both cases end in the same message, and for a null pointer the detail is whatever error
        // text the table holds at that moment.
        if (config == nullptr || !m_sysConf.WriteRecordToDatabase(config, &configId, kUserConfigKind)) {
            LogErrorWithDetail(kLogError,
                               "Unable to create system config from admin user in a new database. ",
                               ErrorText(m_sysConf), 0);
            return false;
        }
        // Has to happen before the user is written. That call receives only the user object, so
        // the id of the stored configuration must be reachable through it.
        config->m_recordId = configId;
        int32_t userId = -1;
        if (!m_users.WriteRecordToDatabase(&user, &userId, 0)) {
            LogErrorWithDetail(kLogError, "Unable to create admin user in a new database. ",
                               ErrorText(m_users), 0);
            return false;
        }
        CUserDisplaySettings settings;
        // Fills in the columns before anything is stored, because the settings row and the list
        // windows below are all taken from this one object.
        settings.InstallDefaultColumns();
        // The user row exists from here on, and only an exception can still turn the result into
        // false. A window or column that cannot be stored does not make the method fail.
        m_userSet.InsertRecordInDatabase(&settings, userId, 0);
        // One list window is attempted for each of these eight kinds. A kind without window
        // attributes in the settings is skipped by the helper, and the loop goes on with the next.
        for (int32_t kind : {AXFourCC("dfct"), AXFourCC("cust"), AXFourCC("user"), AXFourCC("ugrp"),
                             AXFourCC("scfg"), AXFourCC("dflt"), AXFourCC("rprt"), AXFourCC("task")})
            WriteDefaultListWindow(settings, userId, kind);
        return true;
    } catch (...) {
        // Logged as an error and not as a warning like the pick lists and display names, because
        // the caller is also told that the administrator was not created.
        DbLogUnexpectedError(kLogError, "CAXDbBuilder::InsertDefaultUsersIntoNewDatabase", 0, nullptr,
                             nullptr);
        return false;
    }
}

void CAXDbBuilder::WriteDefaultListWindow(CUserDisplaySettings& settings, int32_t userId, int32_t kind) {
    CListWindowAttribute* attribute = settings.GetWindowAttribute(kind);
    // Columns are written only after their window row has been stored, so a failed insert leaves
    // no columns that refer to a window that is not there.
    if (attribute == nullptr || !m_winInfo.InsertWindowAttribute(attribute, userId, kind)) return;
    // Columns are counted from 1, and the same number is stored as the column's place. A window
    // with three columns stores 1, 2 and 3, so changing this to a loop from 0 would alter both the
    // lookup and the stored numbers.
    for (int32_t i = 1; i <= attribute->m_columns.GetCount(); ++i) {
        const CColumnAttribute* column = attribute->m_columns.GetColumn(i);
        // A missing column is passed over without closing the gap: if the second of three is null,
        // the stored places are 1 and 3.
        if (column != nullptr) m_colInfo.InsertColumnAttribute(column, userId, kind, i);
    }
}

// ---------------------------------------------------------------- field definitions

uint8_t CAXDbBuilder::InsertDefaultFieldDefinitions() {
    // All fields are first collected in memory and then handed over in a single call, so nothing
    // is written to the table while the list is being built. There is no catch here, unlike in the
    // methods above, so an exception goes on to the caller.
    CAXFieldDefinitionListEditObj list;
    // The same code names the first list window of the administrator, so fields and window belong
    // to one record kind.
    const int32_t kind = AXFourCC("dfct");
    for (const DefaultFieldRow& row : kDefaultFields) {
        CAXString longName;
        // A long name given in the row is used unchanged, marker included, as with "Total Open
        // %DFUP_L%" for field 91.
        if (row.longName != nullptr) {
            longName = row.longName;
        } else {
            // The marker is stored and not replaced, so field 1 gets the long name "%DFUS_L%
            // Number". The space at the end of the literal separates the two parts.
            longName = "%DFUS_L% ";
            longName += row.shortName;
        }
        // The arguments are positional and many are integers, so the compiler would accept two of
        // them swapped. The code goes in both before the attribute flag and after the long name,
        // and the closing -1, -1, 1 are the same for every field.
        list.AddField(kind, 0, row.fieldId, CAXString(row.code), row.attFlag, CAXString(row.shortName),
                      longName, CAXString(row.code), row.fieldType, row.fieldOpts, row.edtReqDflt,
                      row.required, row.allowDeflt, row.defaultVal, -1, -1, 1);
    }
    // The single write decides the result for the whole set, so the caller learns that the
    // definitions failed but not which field was the cause.
    return m_fldDfntn.WriteDefaultFieldDefinitions(&list) ? kCreateOk : kCreateDefaultsFailed;
}
