// The old-format reader's other records: tasks, users, test configurations,
// user settings and list windows, e-mail templates, groups, pick-list items,
// custom fields, defaults, relationships, project paths, field labels,
// auto-assignment rules and the options the formats lack.
#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "convert/conversion_db.h"
#include "convert/old_readers.h"
#include "foundation/values/ax_utils.h"
#include "model/email_template.h"
#include "model/field_display_name.h"
#include "model/group.h"
#include "model/project_options.h"
#include "model/relational_field.h"
#include "model/scc_file.h"
#include "model/task.h"
#include "model/test_config.h"
#include "model/user.h"
#include "server/db/tables/workflow_user_tables.h"

namespace {

// Copies the row m_tSysConf-style table objects currently stand on and moves nothing, so the
// caller must have positioned the table first. ReadSystemConfiguration uses it for a configuration
// of its own, ReadUser for the one that belongs to a user.
void ReadConfiguration(CCbDb5TblSystemConfiguration& row, CSystem& system) {
    system.m_recordId = row.m_idRecord.GetLong();
    row.m_sysName.GetString(system.m_name);
    row.m_location.GetString(system.m_further);
    row.m_compModel.GetString(system.m_model);
    row.m_compBrand.GetString(system.m_brand);
    row.m_cpuType.GetString(system.m_cpuType);
    row.m_cpuSpeed.GetString(system.m_cpuSpeed);
    row.m_hDiskTypt.GetString(system.m_hardDiskType);
    row.m_hDiskSize.GetString(system.m_hardDiskSize);
    row.m_ramSize.GetString(system.m_ram);
    row.m_romSize.GetString(system.m_rom);
    row.m_osName.GetString(system.m_os);
    row.m_osVersion.GetString(system.m_osVersion);
    row.m_videoName.GetString(system.m_videoController);
    system.m_multipleMonitors = row.m_hasMultMon.GetBool() ? 1 : 0;
    // Each device has a presence flag and a text, copied independently of each other: a model text
    // is kept even where the flag reads false.
    system.m_cdRom.m_present = row.m_hasCdrom.GetBool() ? 1 : 0;
    row.m_cdromModel.GetString(system.m_cdRom.m_text);
    system.m_scanner.m_present = row.m_hasScanr.GetBool() ? 1 : 0;
    row.m_scanrModel.GetString(system.m_scanner.m_text);
    system.m_modem.m_present = row.m_hasModem.GetBool() ? 1 : 0;
    row.m_modemModel.GetString(system.m_modem.m_text);
    system.m_printer.m_present = row.m_hasPrint.GetBool() ? 1 : 0;
    row.m_printModel.GetString(system.m_printer.m_text);
    row.m_otherHw.GetString(system.m_otherHardwareSoftware);
}

// One "Rules" text: entries of a parent value id, "(", the child value ids
// and ")". False for an entry that does not begin with a number or lacks
// either parenthesis.
bool ParseRules(const char* text, CRelationalFieldRecord& relationship) {
    // A null text is read like an empty one: the loop meets the end at once and the result is true
    // with no rule added.
    const char* p = text != nullptr ? text : "";
    // Each pass consumes one entry. For "12(3) 15(7)" the first pass reads parent 12 with the ids
    // "3" and leaves p just after the first ")"; the second skips the blank and reads 15 with "7";
    // the third finds the end and returns true. On a false result the rules of earlier passes stay
    // in the relationship.
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
        if (*p == '\0') return true;
        // The cast matters because isdigit is undefined for negative values, which a plain char
        // above 127 can have. A minus sign is let through so that strtol can read a negative id.
        if (std::isdigit(static_cast<unsigned char>(*p)) == 0 && *p != '-') return false;
        char* end = nullptr;
        const long parent = std::strtol(p, &end, 10);
        // Whatever stands between the number and the parenthesis is skipped, so "12 (3)" and
        // "12(3)" give the same rule.
        const char* open = end;
        while (*open != '\0' && *open != '(') ++open;
        if (*open != '(') return false;
        const char* close = open + 1;
        while (*close != '\0' && *close != ')') ++close;
        if (*close != ')') return false;
        auto rule = std::make_unique<CParentChildRule>();
        rule->m_parentValueId = static_cast<int32_t>(parent);
        // The ids are copied out because ParseIdList takes a terminated string, and in the text
        // they are followed by ")" and perhaps more entries.
        const std::string ids(open + 1, close);
        CAdvDynamicArray children;
        CCbDbTblGeneric::ParseIdList(ids.c_str(), &children);
        // CAdvDynamicArray counts its values from 1, hence the inclusive upper bound.
        for (int32_t i = 1; i <= children.GetCount(); ++i) rule->AppendValue(children.GetValueAt(i));
        // The relationship owns the rule only once AddRule has succeeded; until then the
        // unique_ptr does and frees it on the early return. Releasing before the call would leak a
        // refused rule.
        if (!relationship.AddRule(rule.get())) return false;
        rule.release();
        p = close + 1;
    }
}

}  // namespace

// Converts the row m_tTask stands on. Kind and status are stored as long values and narrowed to
// the 16 bits of the current record; an empty or odd value is not checked here, and the result is
// true regardless.
bool COldFormatReader::ReadTask(CTask& task) {
    CCbDb5TblTask& row = m_tTask;
    task.m_recordId = row.m_idRecord.GetLong();
    task.m_itemKind = static_cast<int16_t>(row.m_taskType.GetLong());
    task.m_doneState = static_cast<int16_t>(row.m_taskStatus.GetLong());
    task.m_priority = row.m_idPriority.GetLong();
    task.SetAssignee(row.m_idAsgToUsr.GetLong());
    task.m_creator = row.m_idAsgByUsr.GetLong();
    row.m_summary.GetString(task.m_text);
    row.m_versionDue.GetString(task.m_dueVersion);
    row.m_desc.GetText(task.m_description);
    row.GetFieldDate(row.m_dateDue, task.m_dueDate);
    row.GetFieldDate(row.m_dateAssign, task.m_date);
    return true;
}

// Takes the current row whatever its m_confType, whereas ReadUser accepts only type 1 for a user's
// own configuration.
bool COldFormatReader::ReadSystemConfiguration(CSystem& configuration) {
    ReadConfiguration(m_tSysConf, configuration);
    return true;
}

// Converts the row m_tUsers stands on. It also seeks in m_tSysConf, the table
// ReadSystemConfiguration reads from, so a caller cannot count on that table's position staying
// put across this call.
bool COldFormatReader::ReadUser(CUser& user) {
    CCbDb5TblUser& row = m_tUsers;
    CAXString text;
    user.m_recordId = row.m_idRecord.GetLong();
    user.Active = row.m_active.GetBool() ? 1 : 0;
    user.idUsrGroup = row.m_idUsrGroup.GetLong();
    user.SetPhoneType(0, row.m_phoneType1.GetLong());
    user.SetPhoneType(1, row.m_phoneType2.GetLong());
    // The one scratch string serves several columns in turn; the temporary CAXString carries the
    // value to the setter before the next GetString refills the scratch.
    user.SetPhoneNumber(0, CAXString(row.m_phoneNum1.GetString(text)));
    user.SetPhoneNumber(1, CAXString(row.m_phoneNum2.GetString(text)));
    user.SetPrimaryEmailType(row.m_emailType.GetLong());
    user.SetPrimaryEmailAddress(CAXString(row.m_emailAddr.GetString(text)));
    user.BetaSite = row.m_betaSite.GetBool() ? 1 : 0;
    user.IsCustomer = row.m_isCustomer.GetBool() ? 1 : 0;
    row.m_firstName.GetString(user.FirstName);
    row.m_lastName.GetString(user.LastName);
    row.m_company.GetString(user.Company);
    row.m_address.GetString(user.Address);
    row.m_notes.GetText(user.Notes);
    row.GetFieldDateTime(row.m_dateLogout, &user.dateLogout);
    // Login name and password are stored scrambled, each under its own key constant. Reading
    // either with GetString, or with the other's key, would give unusable text.
    row.m_loginName.GetUnscrambledString(user.LoginName, CCbDb5TblUser::kLoginNameKey);
    // The plain password goes only to the user merge, which hands it to the
    // directory (kept there as a hash); the project stores none.
    row.m_password.GetUnscrambledString(user.Password, CCbDb5TblUser::kPasswordKey);
    // Having a login name is what makes a user global, so this must come after the name has been
    // unscrambled. A user without one gets 0 here and keeps the Enabled value the object came
    // with.
    user.IsGlobal = user.LoginName.IsEmpty() ? 0 : 1;
    if (user.IsGlobal != 0) user.Enabled = user.Active;
    const int32_t configurationId = row.m_idTestConf.GetLong();
    bool found = false;
    // The order of the tests counts: m_confType may be read only after the seek has put the table
    // on the wanted row. An id of zero or less, a failed seek, a missing row or another type
    // leaves the user's configuration as it was, and the user still counts as read.
    if (configurationId > 0 && m_tSysConf.SeekRecordId(m_tSysConf.m_tagRecordId, configurationId, found) && found &&
        m_tSysConf.m_confType.GetLong() == 1 && user.GetTestConfig() != nullptr)
        ReadConfiguration(m_tSysConf, *user.GetTestConfig());
    return true;
}

// Converts the row m_tUserSet stands on. Columns that not every format has are tested with IsBound
// first; where one is unbound, the settings keep the values the caller passed in.
bool COldFormatReader::ReadUserSettings(CConversionUserDisplaySettings& settings) {
    CCbDb5TblUserSettings& row = m_tUserSet;
    settings.m_recordId = row.m_idRecord.GetLong();
    settings.m_mailFlags = static_cast<uint32_t>(row.m_mailFlags.GetLong());
    // The assignment column stands for all three notification filters: they are taken together or
    // not at all.
    if (row.m_idAsgNtFlt.IsBound()) {
        settings.m_assignFilter = row.m_idAsgNtFlt.GetLong();
        settings.m_addFilter = row.m_idAddNtFlt.GetLong();
        settings.m_changeFilter = row.m_idChgNtFlt.GetLong();
    }
    settings.playSound = row.m_notfSound.GetBool() ? 1 : 0;
    settings.showDialog = row.m_notfDialog.GetBool() ? 1 : 0;
    settings.doubleClickEdits = row.m_dblClkEdit.GetBool() ? 1 : 0;
    settings.nameOrder = static_cast<int16_t>(row.m_nameOrder.GetLong());
    settings.m_recordsPerPage = static_cast<int16_t>(row.m_recPerPage.GetLong());
    settings.statusWithAssignment = row.m_asgnInStat.GetBool() ? 1 : 0;
    settings.greyClosed = row.m_grayClosed.GetBool() ? 1 : 0;
    if (row.m_aftDefAdd.IsBound()) settings.afterAddAction = static_cast<int16_t>(row.m_aftDefAdd.GetLong());
    // The rest came with 4.0: before, the settings keep those of new ones.
    if (!row.m_warnFldRel.IsBound()) return true;
    settings.warnOnRelationshipChange = row.m_warnFldRel.GetBool() ? 1 : 0;
    row.m_scciUname.GetString(settings.m_sccUserName);
    // The source control password has a key constant of its own, apart from those of the login
    // name and user password in ReadUser.
    row.m_scciPwd.GetUnscrambledString(settings.m_sccPassword, CCbDb5TblUserSettings::kSccPasswordKey);
    row.m_projName.GetString(settings.m_sccProjectName);
    row.m_dbPath.GetString(settings.m_sccDbPath);
    settings.m_timeZoneOption = static_cast<int16_t>(row.m_webTzOpt.GetLong());
    settings.m_timeZoneOffset = static_cast<int16_t>(row.m_webTzOff.GetLong());
    return true;
}

// Works in two passes over the rows of one user: first the sorting and filter of each list window,
// then the columns, which are gathered and sorted before they are added. A user without rows in
// either table is no error.
bool COldFormatReader::ReadListWindowSettings(int32_t userId, CConversionUserDisplaySettings& settings) {
    bool found = false;
    // The return value tells whether the seek itself worked, found whether there is a row. Only a
    // failed seek ends the method with false; a missing row just skips the loop.
    if (!m_tWinInfo.SeekRecordId(m_tWinInfo.m_tagUser, userId, found)) return false;
    while (found) {
        // A row for a list the settings have no window for is passed over here without affecting
        // the result, unlike in the column pass below.
        if (CListWindowAttribute* window = settings.GetWindowAttribute(m_tWinInfo.m_idList.GetLong())) {
            window->m_primarySort = static_cast<int16_t>(m_tWinInfo.m_priSort.GetLong());
            window->m_secondarySort = static_cast<int16_t>(m_tWinInfo.m_secSort.GetLong());
            window->m_sortDirection = static_cast<int16_t>(m_tWinInfo.m_sortOrder.GetLong());
            window->m_filter = m_tWinInfo.m_filter.GetLong();
            // The quick links came with 5.0.
            if (m_tWinInfo.m_quickLinks.IsBound()) window->m_listSetting = m_tWinInfo.m_quickLinks.GetLong();
        }
        // Steps to the user's next row and sets found to false after the last, which ends the
        // loop. It has to run for skipped lists too, or the loop would stay on the same row.
        if (!m_tWinInfo.SeekNextRecordId(userId, found)) return false;
    }
    // Holds the values of one row, since the table object shows only the row it stands on and the
    // columns are used after the walk is over.
    struct Column {
        int32_t list;
        int16_t item;
        int16_t width;
    };
    // The sorter keeps raw pointers to the columns, so each is allocated separately: growing the
    // vector moves the unique_ptrs but not the objects. The vector must also outlive the last use
    // of the sorter.
    std::vector<std::unique_ptr<Column>> columns;
    CCbDbListSorter sorter;
    if (!m_tColInfo.SeekRecordId(m_tColInfo.m_tagUser, userId, found)) return false;
    while (found) {
        auto column = std::make_unique<Column>();
        column->list = m_tColInfo.m_idList.GetLong();
        column->item = static_cast<int16_t>(m_tColInfo.m_idItem.GetLong());
        column->width = static_cast<int16_t>(m_tColInfo.m_width.GetLong());
        // The columns of all lists go into one sorter with the column order as key. That is enough
        // because each column carries its list id: if list 1 has orders 1 and 2 and list 2 has
        // order 1, list 1 still receives its own two in sequence. The key is unsigned, so a stored
        // -1 would become 4294967295.
        sorter.Add(column.get(), static_cast<uint32_t>(m_tColInfo.m_colOrder.GetLong()), 0);
        columns.push_back(std::move(column));
        if (!m_tColInfo.SeekNextRecordId(userId, found)) return false;
    }
    bool ok = true;
    // AddColumn appends in the sorter's sequence, so this loop decides the column order the user
    // sees. The sorter counts from 1.
    for (int32_t i = 1; i <= sorter.GetCount(); ++i) {
        const auto* column = static_cast<const Column*>(sorter.GetAt(i)->m_object);
        CListWindowAttribute* window = settings.GetWindowAttribute(column->list);
        // A column without a window, or one the window refuses, makes the result false, but the
        // remaining columns are still added.
        if (window == nullptr || !window->m_columns.AddColumn(column->item, column->width)) ok = false;
    }
    return ok;
}

bool COldFormatReader::ReadEmailTemplate(CEmailTemplate& emailTemplate) {
    CCbDb5TblEmailTemplate& row = m_tEmailTmp;
    emailTemplate.m_recordId = row.m_idRecord.GetLong();
    // The same column fills both the name and the description of the template.
    row.m_desc.GetString(emailTemplate.m_name);
    row.m_desc.GetString(emailTemplate.m_description);
    row.m_subject.GetString(emailTemplate.m_subject);
    row.m_template.GetText(emailTemplate.m_body);
    return true;
}

bool COldFormatReader::ReadUserGroup(CUserGroup& group) {
    CCbDb5TblUserGroup& row = m_tUserGrp;
    CAXString text;
    group.m_recordId = row.m_idRecord.GetLong();
    row.m_name.GetString(group.Name);
    row.m_desc.GetString(group.Desc);
    row.m_notes.GetString(group.Notes);
    group.idDefFilt = row.m_idDefFilt.GetLong();
    group.InUsrPopup = row.m_inUsrPopup.GetBool() ? 1 : 0;
    group.OnlyMyAdd = row.m_onlyMyAdd.GetBool() ? 1 : 0;
    // The parser allocates the array and the unique_ptr frees it after its values are copied into
    // the group. When it returns none, the group's denied commands stay as they were.
    std::unique_ptr<CAdvDynamicArray> denied(CCbDbTblGeneric::ParseIdListIntoNewArray(row.m_commDenied.GetString(text)));
    if (denied) group.GetCommDenied().CopyFrom(*denied);
    // 2.0u had neither the customer pop-up flag nor field security.
    if (row.m_inCstPopup.IsBound()) group.InCstPopup = row.m_inCstPopup.GetBool() ? 1 : 0;
    // The old field security text has the layout of the current one.
    if (row.m_fieldSec.IsBound()) ParseFieldSecurity(row.m_fieldSec.GetString(text), group);
    return true;
}

// Serves any pick-list table: the caller passes the one it is walking, and the cast gives access
// to the shared columns. A null pointer or a table of another kind gives false with the item
// untouched.
bool COldFormatReader::ReadFieldItem(CCbDbConversionTblGeneric* table, CFieldItemName& item) {
    auto* pickList = dynamic_cast<CCbDb5TblFieldItem*>(table);
    if (pickList == nullptr) return false;
    item.m_recordId = pickList->m_idRecord.GetLong();
    item.m_FieldOrder = pickList->m_fieldOrder.GetLong();
    pickList->m_descriptor.GetString(item.m_Descriptor);
    return true;
}

// Reads the definitions first and then the pick-list items, because each item is attached to a
// definition found by id. A record that cannot be added is logged and left out while reading goes
// on; the result is then false, but the list keeps the rest.
bool COldFormatReader::ReadCustomFieldDefinitions(CCustomFieldDefinitionEditObjList& list) {
    const std::string opening = "Unable to read the list of custom field definitions from the database because ";
    try {
        if (!m_initialized) {
            LogMessage(kConvError, (opening + ClassName() + " is not initialized.").c_str());
            return false;
        }
        // Emptied only after the initialization check, so an uninitialized reader leaves the
        // caller's list as it was.
        list.DeleteAll();
        bool ok = true;
        for (bool more = m_tCustmDef.First(); more; more = m_tCustmDef.Next()) {
            auto definition = std::make_unique<CCustomFieldDefinitionEditObj>();
            definition->m_recordId = m_tCustmDef.m_idRecord.GetLong();
            definition->m_position = static_cast<int16_t>(m_tCustmDef.m_position.GetLong());
            m_tCustmDef.m_fieldName.GetString(definition->m_fieldName);
            definition->m_controlType = static_cast<int16_t>(m_tCustmDef.m_contrType.GetLong());
            definition->m_controlOptions = static_cast<int16_t>(m_tCustmDef.m_contrOpts.GetLong());
            definition->m_maxSize = static_cast<int16_t>(m_tCustmDef.m_maxSize.GetLong());
            // Zero means the list did not take the definition; the unique_ptr then frees it. Its
            // items, read later, find no definition and are dropped as well.
            if (list.InsertSorted(definition.get()) == 0) {
                LogMessage(kConvError, (opening + "creating a custom field definition object failed.").c_str());
                ok = false;
                continue;
            }
            definition.release();
        }
        // The walk below needs the order index. Without it the method gives up with false, leaving
        // the definitions in the list but without any items.
        if (m_tFldCustm.m_tagOrder == nullptr) {
            LogMessage(kConvError, (opening + "sorting by order failed.").c_str());
            return false;
        }
        for (bool more = m_tFldCustm.First(m_tFldCustm.m_tagOrder); more; more = m_tFldCustm.Next()) {
            CCustomFieldDefinitionEditObj* definition = list.FindById(m_tFldCustm.m_idCustRec.GetLong());
            // Only definitions with control type 1 get items. Items of other types, or of a
            // definition that is not in the list, are skipped without a message or a false result.
            if (definition == nullptr || definition->m_controlType != 1) continue;
            auto item = std::make_unique<CFieldItemNameEditObj>();
            item->m_recordId = m_tFldCustm.m_idRecord.GetLong();
            item->m_FieldOrder = m_tFldCustm.m_fieldOrder.GetLong();
            m_tFldCustm.m_descriptor.GetString(item->m_Descriptor);
            if (definition->m_items.Add(item.get()) == 0) {
                LogMessage(kConvError, (opening + "creating a custom field item object failed.").c_str());
                ok = false;
                continue;
            }
            item.release();
        }
        // Sorting waits until all items are attached, so each definition's items are sorted once
        // rather than after each addition.
        for (int32_t i = 1; i <= list.GetCount(); ++i)
            if (CCustomFieldDefinitionEditObj* definition = list.GetDefinition(i)) definition->m_items.Sort();
        return ok;
    } catch (...) {
        // Exceptions end here as a logged message and false, so the caller never sees one. The
        // list may then hold whatever was read before the throw.
        LogMessage(kConvError, (opening + "an unexpected error occurred in " + ClassName() +
                                "::ReadCustomFieldDefinitionsIntoList.")
                                   .c_str());
        return false;
    }
}

bool COldFormatReader::ReadFieldDefaults(CAXFieldDefaultList& defaults) {
    // Without a defaults table there is nothing to read, which counts as success; the list keeps
    // the values it came with.
    if (m_defltFld == nullptr) return true;
    try {
        for (bool more = m_tDefltFld.First(); more; more = m_tDefltFld.Next())
            defaults.SetDefault(m_tDefltFld.m_fieldCode.GetLong(), m_tDefltFld.m_required.GetBool() ? 1 : 0,
                                m_tDefltFld.m_allowDeflt.GetBool() ? 1 : 0, m_tDefltFld.m_defaultVal.GetLong());
        return true;
    } catch (...) {
        return false;
    }
}

// Converts the row m_tFieldRel stands on. The ids are set before the rules are parsed, so a false
// result from ParseRules leaves a partly filled record that the caller has to discard.
bool COldFormatReader::ReadFieldRelationship(CRelationalFieldRecord& relationship) {
    if (m_fieldRel == nullptr) return true;
    CAXString text;
    relationship.m_recordId = m_tFieldRel.m_idRecord.GetLong();
    relationship.m_parentFieldId = m_tFieldRel.m_idParent.GetLong();
    relationship.m_childFieldId = m_tFieldRel.m_idChild.GetLong();
    return ParseRules(m_tFieldRel.m_rules.GetString(text), relationship);
}

// Walks the table and lets ReadFieldRelationship convert each row. For version 4 the field numbers
// are then renumbered, which needs the ids already read, so the order of the two calls is fixed. A
// relationship that fails either step is logged, dropped and turns the result to false.
bool COldFormatReader::ReadFieldRelationships(CRelationalFieldRecordList& list) {
    if (m_fieldRel == nullptr) return true;
    const std::string opening = "Unable to read the list of field relationships from the database because ";
    try {
        if (!m_initialized) {
            LogMessage(kConvError, (opening + ClassName() + " is not initialized.").c_str());
            return false;
        }
        bool ok = true;
        for (bool more = m_tFieldRel.First(); more; more = m_tFieldRel.Next()) {
            auto relationship = std::make_unique<CRelationalFieldRecord>();
            // 4.0 kept the field numbers of its own numbering.
            if (!ReadFieldRelationship(*relationship) ||
                (m_version == 4 && !ConvertFieldRelationshipRecord(relationship.get()))) {
                LogMessage(kConvError,
                           (opening + "Converting field relationships failed due to an error reading from the database")
                               .c_str());
                ok = false;
                continue;
            }
            // The list owns the record only when AddRecord returns true; otherwise the unique_ptr
            // frees it at the end of this pass.
            if (list.AddRecord(relationship.get())) relationship.release();
        }
        return ok;
    } catch (...) {
        LogMessage(kConvError, (opening + "an unexpected error occurred in " + ClassName() +
                                "::ReadFieldRelationshipsIntoList.")
                                   .c_str());
        return false;
    }
}

// Converts the row m_tSccProj stands on and sets m_hasRecord to mark that the path came from a
// stored record. Without the table the path stays untouched and the result is still true.
bool COldFormatReader::ReadSCCIProject(SCCIProjectPathRecord& path) {
    if (m_sccProj == nullptr) return true;
    path.m_hasRecord = 1;
    path.m_record.m_recordId = m_tSccProj.m_idRecord.GetLong();
    m_tSccProj.m_projPath.GetString(path.m_path);
    return true;
}

bool COldFormatReader::ReadSCCIProjectPaths(SCCIProjectPathRecordList& list) {
    if (m_sccProj == nullptr) return true;
    const std::string opening = "Unable to read the list of SCCI project paths from the database because ";
    try {
        if (!m_initialized) {
            LogMessage(kConvError, (opening + ClassName() + " is not initialized.").c_str());
            return false;
        }
        bool ok = true;
        for (bool more = m_tSccProj.First(); more; more = m_tSccProj.Next()) {
            auto path = std::make_unique<SCCIProjectPathRecord>();
            if (!ReadSCCIProject(*path)) {
                LogMessage(kConvError, (opening + "Converting SCCI project paths failed due to an error reading from "
                                                  "the database")
                                           .c_str());
                ok = false;
                continue;
            }
            // Ownership passes to the list with the call itself; nothing here frees the path
            // afterwards.
            list.AddPath(path.release());
        }
        return ok;
    } catch (...) {
        LogMessage(kConvError, opening.c_str());
        return false;
    }
}

bool COldFormatReader::ReadFieldDisplayName(CFieldDisplayName& name) {
    if (m_dispName == nullptr) return true;
    name.m_recordId = m_tDispName.m_idRecord.GetLong();
    m_tDispName.m_display.GetString(name.m_text);
    return true;
}

// Merges the old labels into a list that may already hold names: a name whose record id equals the
// key gets the old text, and a key the list lacks gets a new entry. Names without an old label
// stay as they are.
bool COldFormatReader::ConvertFieldDisplayNames(CFieldDisplayNameList& names) {
    if (m_dispName == nullptr) return true;
    for (int32_t key = kFirstLabelKey; key <= kLastLabelKey; ++key) {
        bool found = false;
        // A label that is missing and one whose seek fails are treated alike: the key is skipped
        // and the conversion goes on.
        if (!m_tDispName.SeekRecordId(m_tDispName.m_tagRecordId, key, found) || !found) continue;
        CAXString text;
        m_tDispName.m_display.GetString(text);
        bool replaced = false;
        for (int32_t i = 1; i <= names.GetCount(); ++i) {
            CFieldDisplayName* name = names.GetItem(i);
            if (name != nullptr && name->m_recordId == key) {
                name->m_text = text;
                replaced = true;
                // Record ids are taken as unique within the list, so the first match ends the
                // search.
                break;
            }
        }
        // The new name is handed over as a raw pointer and is the list's from then on.
        if (!replaced) names.Add(new CFieldDisplayName(key, text.GetCString()));
    }
    return true;
}

bool COldFormatReader::ReadAutoAssignRules(CDefectActionRules& rules, CCbDbTblAmbrixDbOptions& oldOptions) {
    // Without a rule table, the assignments kept in the old project options become default rules
    // instead.
    if (m_autoAsgn == nullptr) return ReadAutoAssignRulesFromOptions(rules, oldOptions);
    try {
        bool ok = true;
        for (bool more = m_tAutoAsgn.First(); more; more = m_tAutoAsgn.Next()) {
            auto rule = std::make_unique<CAssignRule>();
            rule->m_recordId = m_tAutoAsgn.m_idRecord.GetLong();
            rule->m_order = m_tAutoAsgn.m_order.GetLong();
            m_tAutoAsgn.m_ruleName.GetString(rule->m_name);
            rule->m_filterId = m_tAutoAsgn.m_idFilter.GetLong();
            rule->m_assignType = static_cast<int16_t>(m_tAutoAsgn.m_aaType.GetLong());
            rule->m_userId = m_tAutoAsgn.m_idUser.GetLong();
            rule->m_defectAction = static_cast<int16_t>(m_tAutoAsgn.m_daType.GetLong());
            rule->m_disabled = m_tAutoAsgn.m_disable.GetBool() ? 1 : 0;
            // Rules are kept in one list per defect action, so the action must be read before the
            // list can be chosen.
            CAssignRuleList* list = rules.GetList(rule->m_defectAction);
            // Order -1 marks the default rule of an action, the same value
            // ReadAutoAssignRulesFromOptions gives the rules it builds.
            const bool isDefault = rule->m_order == -1;
            // The condition also does the work for default rules. With order -1, SetDefaultRule
            // runs here and, if it succeeds, has taken the rule, which is why the next block only
            // releases it. With order 3, say, the call is skipped and the rule goes on to
            // InsertSorted.
            if (list == nullptr || (isDefault && !list->SetDefaultRule(rule.get()))) {
                LogMessage(kConvError, "Error reading auto assign rules");
                ok = false;
                continue;
            }
            if (isDefault) {
                rule.release();
                continue;
            }
            if (list->InsertSorted(rule.get()) != 0) rule.release();
        }
        return ok;
    } catch (...) {
        CatchAllLog(kConvError, (std::string(ClassName()) + "::ReadAutoAssignRules").c_str());
        return false;
    }
}

// Builds one default rule for each defect action from 0 up to kActionCount - 1. The first one that
// cannot be set ends the method with false, and the defaults of earlier actions stay set;
// ReadAutoAssignRules instead goes on after a bad rule.
bool COldFormatReader::ReadAutoAssignRulesFromOptions(CDefectActionRules& rules,
                                                      CCbDbTblAmbrixDbOptions& oldOptions) {
    try {
        for (int32_t action = 0; action < CDefectActionRules::kActionCount; ++action) {
            // The version is passed along because the lookup of an action's stored assignment
            // depends on the format.
            const OldAssignment stored = ReadOldAssignment(oldOptions, m_version, action);
            auto rule = std::make_unique<CAssignRule>();
            rule->m_name = "Default";
            rule->m_order = -1;
            rule->m_filterId = -1;
            rule->m_userId = stored.userId;
            // Action 0 translates its stored type with a function of its own; the other actions
            // share one.
            rule->m_assignType =
                action == 0 ? AssignTypeOfNewDefect(stored.type) : AssignTypeOfDefectAction(stored.type);
            rule->m_defectAction = action;
            rule->m_disabled = 0;
            CAssignRuleList* list = rules.GetList(action);
            if (list == nullptr || !list->SetDefaultRule(rule.get())) return false;
            rule.release();
        }
        return true;
    } catch (...) {
        CatchAllLog(kConvError, (std::string(ClassName()) + "::ReadAutoAssignRules").c_str());
        return false;
    }
}

bool COldFormatReader::SetNewProjectOptions(CVerIndependentAmbrixProDB& reader, CAXDbOptions& options,
                                             CCbDbTblAmbrixDbOptions& /*oldOptions*/) {
    // The hours fields of the current format: the time spent of the "Fix"
    // events counts as actual hours, that of the "Estimate" events as the
    // estimate (part 4 of each event).
    int32_t fixId = 0;
    int32_t estimateId = 0;
    auto actual = std::make_unique<CAdvDynamicArray>();
    auto estimated = std::make_unique<CAdvDynamicArray>();
    // A field number packs the event id above the low 16 bits and the part below: event id 3 gives
    // 3 * 65536 + 4 = 196612. If the event is not recorded, the array stays empty.
    if (reader.GetRecordedEventId(kDefEventFix, fixId)) actual->AppendValue(fixId * 65536 + 4);
    if (reader.GetRecordedEventId(kDefEventEstimate, estimateId)) estimated->AppendValue(estimateId * 65536 + 4);
    // Both arrays are handed over for the options to own, even when empty, so a project without
    // these events gets empty field lists.
    options.SetActualHoursFields(actual.release());
    options.SetEstimatedHoursFields(estimated.release());
    return true;
}

// Gives the archive file name of the row m_tAttachmt stands on. There is no result value, so an
// empty name is the only sign of a failed read.
void COldFormatReader::GetAttachmentFileName(CAXString& name) {
    name.Empty();
    try {
        m_tAttachmt.m_archvFile.GetString(name);
    } catch (...) {
        // Clears whatever GetString may have written before it threw, so the caller gets a whole
        // name or none.
        name.Empty();
    }
}
