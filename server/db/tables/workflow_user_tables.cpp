/*
 * Maps the rows of five database tables to model objects and back: workflow states, transitions,
 * users, their display settings and user groups. Each table class pairs a static column list with
 * field members: one override hands the list to the base class, another binds the members to
 * columns by name, and from then on the members work on the current row. Writing checks the
 * record's class and keeps going past a failed column before reporting; reading copies whichever
 * row is current, so a caller has to seek first. Id lists and a group's field security travel as
 * text in memo columns, while the login name and one password are stored scrambled.
 */
#include "server/db/tables/workflow_user_tables.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_utils.h"
#include "model/display_settings.h"
#include "model/field_security.h"
#include "model/group.h"
#include "model/test_config.h"
#include "model/user.h"
#include "model/workflow.h"
#include "server/db/tables/table_support.h"

namespace {

// The names here are the keys that InitFieldsAndTags binds by, so a rename has to be made in both
// places, and the table format allows them ten characters at most. No column is of the memo type
// 'M', which agrees with HasMemoFile returning false; adding a memo column means changing that
// too.
const FIELD4INFO kStateFields[] = {
    AX_RECORD_ID_FIELD,          {"EntityType", 'N', 10, 0, 0},
    {"Name", 'C', 32, 0, 0},     {"Desc", 'C', 255, 0, 0},
    {"Active", 'L', 1, 0, 0},    {"Order", 'N', 10, 0, 0},
    {"Attrib", 'N', 2, 0, 0},    {"OnlyAssign", 'L', 1, 0, 0},
    {"MultiRule", 'N', 2, 0, 0}, AX_FIELDS_END,
};
// Shared by STATES and TRANSITION, which both have an EntityType column. The index is not unique
// because many rows may hold the same entity type; a unique one would refuse the second state of a
// type.
const TAG4INFO kEntityTypeTags[] = {
    AX_RECORD_ID_TAG,
    {kTagEntityType, "EntityType", nullptr, kTagNotUnique, 0},
    AX_TAGS_END,
};
// The two id lists are memos because their text has no fixed length. The 10 is the size of the
// memo reference kept in the row, not a limit on the list.
const FIELD4INFO kTransitionFields[] = {
    AX_RECORD_ID_FIELD,
    {"EntityType", 'N', 10, 0, 0},
    {"StateRecID", 'N', 10, 0, 0},
    {"IsDefault", 'L', 1, 0, 0},
    {"EventIDs", 'M', 10, 0, 0},
    {"RsltStPrty", 'M', 10, 0, 0},
    AX_FIELDS_END,
};
// LoginName holds scrambled text, which is much longer than the name: "ada", scrambled with a
// minimum length of 32, already fills all 89 characters. Narrowing the column or raising
// kLoginNameMinLength would make writes fail even for short names.
const FIELD4INFO kUserFields[] = {
    AX_RECORD_ID_FIELD,           {"Active", 'L', 1, 0, 0},     {"idUsrGroup", 'N', 10, 0, 0},
    {"FirstName", 'C', 32, 0, 0}, {"LastName", 'C', 32, 0, 0},  {"LoginName", 'C', 89, 0, 0},
    {"dateLogout", 'T', 8, 0, 0}, {"Notes", 'M', 10, 0, 0},     {"PhoneType1", 'N', 2, 0, 0},
    {"PhoneNum1", 'C', 32, 0, 0}, {"PhoneType2", 'N', 2, 0, 0}, {"PhoneNum2", 'C', 32, 0, 0},
    {"BetaSite", 'L', 1, 0, 0},   {"Company", 'C', 63, 0, 0},   {"Address", 'C', 255, 0, 0},
    {"EMailType", 'N', 2, 0, 0},  {"EMailAddr", 'C', 63, 0, 0}, {"idTestConf", 'N', 10, 0, 0},
    {"IsCustomer", 'L', 1, 0, 0}, {"IsGlobal", 'L', 1, 0, 0},   AX_FIELDS_END,
};
// SCCIPwd is sized like the login name column: a short password scrambled with a minimum length of
// 64 takes exactly 177 characters. WebTzOff has room for a sign and five digits, so the whole
// signed 16-bit range down to -32768 fits.
const FIELD4INFO kSettingsFields[] = {
    AX_RECORD_ID_FIELD,
    {"NotfSound", 'L', 1, 0, 0},
    {"NotfDialog", 'L', 1, 0, 0},
    {"DblClkEdit", 'L', 1, 0, 0},
    {"NameOrder", 'N', 1, 0, 0},
    {"RecPerPage", 'N', 5, 0, 0},
    {"AsgnInStat", 'L', 1, 0, 0},
    {"GrayClosed", 'L', 1, 0, 0},
    {"WarnFldRel", 'L', 1, 0, 0},
    {"AftDefAdd", 'N', 2, 0, 0},
    {"SCCIUname", 'C', 64, 0, 0},
    {"SCCIPwd", 'C', 177, 0, 0},
    {"ProjName", 'C', 255, 0, 0},
    {"DBPath", 'C', 255, 0, 0},
    {"WebTzOpt", 'N', 1, 0, 0},
    {"WebTzOff", 'N', 6, 0, 0},
    AX_FIELDS_END,
};
// Notes is a plain column of 255 characters here, unlike the memo of the same name in USERS. The
// two denied lists and the field security are memos, as they grow with the number of entries.
const FIELD4INFO kGroupFields[] = {
    AX_RECORD_ID_FIELD,           {"Name", 'C', 32, 0, 0},      {"Desc", 'C', 255, 0, 0},
    {"Notes", 'C', 255, 0, 0},    {"InUsrPopup", 'L', 1, 0, 0}, {"InCstPopup", 'L', 1, 0, 0},
    {"idDefFilt", 'N', 10, 0, 0}, {"OnlyMyAdd", 'L', 1, 0, 0},  {"CommDenied", 'M', 10, 0, 0},
    {"FieldSec", 'M', 10, 0, 0},  {"EvtDenied", 'M', 10, 0, 0}, AX_FIELDS_END,
};

// Stores the ids in list order as numbers separated by blanks, so 4, 9, 2 becomes "4 9 2". The
// order survives a round trip because the reading side parses the text from left to right.
bool WriteIdList(CAXField4Memo& field, const CAdvDynamicArray* ids) {
    CAXString text;
    CCbDbTblGeneric::IdListToText(ids, text);
    return field.SetString(text.GetCString());
}

// Stores the scrambled text unless its scrambled form would be cut by the column.
bool SetScrambledIfItFits(CAXField4& field, const char* text, int32_t minLength, int32_t key) {
    // This first scrambling only measures the result; SetScrambledString scrambles the text again
    // when it stores it. Both calls must get the same minimum length and key, or the measured
    // length says nothing about the stored one.
    CAXString scrambled;
    ScrambleText(text ? text : "", scrambled, minLength, key);
    // Refusing here leaves the column as it was. Cut scrambled text could not be turned back into
    // the original, so a failed write is better than a shortened value.
    if (static_cast<uint32_t>(scrambled.GetLength()) > field.GetWidth()) return false;
    return field.SetScrambledString(text, minLength, key);
}

}  // namespace

// ---------------------------------------------------------------- STATES

bool CbDbTblStateDefinitions::InitTableDefinition(CCbDbConnection* connection) {
    // HasMemoFile, the column list and the tag list have to agree with each other, since together
    // they describe the table to the base class.
    return SetTableDefinition(connection, "STATES", kStateFields, kEntityTypeTags);
}

// Binds the members to the opened table. Until this has succeeded the field members refer to no
// column, so neither WriteRecordFields nor ReadStateRecord can be used.
bool CbDbTblStateDefinitions::InitFieldsAndTags() {
    try {
        // The tag result is kept and combined last, so the columns are still bound when the tag
        // cannot be found; the method reports false in that case all the same.
        bool tag = BindTag(m_tagEntityType, kTagEntityType);
        return BindColumns(*this, {{&m_entityType, "EntityType"},
                                   {&m_name, "Name"},
                                   {&m_desc, "Desc"},
                                   {&m_active, "Active"},
                                   {&m_order, "Order"},
                                   {&m_attrib, "Attrib"},
                                   {&m_onlyAssign, "OnlyAssign"},
                                   {&m_multiRule, "MultiRule"}}) &&
               tag;
    } catch (...) {
        // An exception thrown while binding becomes an ordinary failure, so callers have just the
        // bool to check.
        return false;
    }
}

// Fills the current row from a state. The dynamic_cast gives null both for a null record and for a
// record of another class, and either is refused before a column is touched. The record id is not
// set here.
bool CbDbTblStateDefinitions::WriteRecordFields(CItemWithDBRecordId* record, int32_t) {
    auto* state = dynamic_cast<CStateDefinition*>(record);
    if (state == nullptr) return false;
    bool ok = m_entityType.SetLong(state->m_EntityType);
    // The setter stands before "&& ok" on purpose: the other way round, short-circuiting would
    // skip the remaining columns after the first failure. As written, one bad column makes the
    // result false while the rest are still filled. The other WriteRecordFields methods use the
    // same form.
    ok = m_name.SetString(state->m_Name.GetCString()) && ok;
    ok = m_desc.SetString(state->m_Desc.GetCString()) && ok;
    ok = m_active.SetBool(state->m_Active != 0) && ok;
    ok = m_order.SetLong(state->m_order) && ok;
    ok = m_attrib.SetLong(state->m_Attrib) && ok;
    ok = m_onlyAssign.SetBool(state->m_OnlyAssign != 0) && ok;
    ok = m_multiRule.SetLong(state->m_MultiRule) && ok;
    return ok;
}

// Copies the current row, so the table must already stand on the wanted record. The result tells
// only whether a target was given; it does not report on the individual columns.
bool CbDbTblStateDefinitions::ReadStateRecord(CStateDefinition* state) {
    if (state == nullptr) return false;
    state->m_recordId = m_idRecord.GetLong();
    state->m_EntityType = m_entityType.GetLong();
    m_name.GetString(state->m_Name);
    m_desc.GetString(state->m_Desc);
    state->m_Active = m_active.GetBool() ? 1 : 0;
    // The order goes through a helper instead of a plain assignment because a differing value must
    // mark the state as changed: an object holding 2 that reads a 3 ends up with 3 and reports
    // IsChanged.
    ReadOrderNumber(*state, m_order.GetLong());
    // The column yields a 32-bit number while the member has 16 bits. The two-digit column keeps
    // the value far inside that range.
    state->m_Attrib = static_cast<int16_t>(m_attrib.GetLong());
    state->m_OnlyAssign = m_onlyAssign.GetBool() ? 1 : 0;
    state->m_MultiRule = static_cast<int16_t>(m_multiRule.GetLong());
    return true;
}

// ---------------------------------------------------------------- TRANSITION

bool CbDbTblTransitions::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "TRANSITION", kTransitionFields, kEntityTypeTags);
}

// Works as for the states: the tag is looked up first, the columns are bound whatever came of it,
// and both must succeed.
bool CbDbTblTransitions::InitFieldsAndTags() {
    try {
        bool tag = BindTag(m_tagEntityType, kTagEntityType);
        return BindColumns(*this, {{&m_entityType, "EntityType"},
                                   {&m_stateRecId, "StateRecID"},
                                   {&m_isDefault, "IsDefault"},
                                   {&m_eventIds, "EventIDs"},
                                   {&m_rsltStPrty, "RsltStPrty"}}) &&
               tag;
    } catch (...) {
        return false;
    }
}

// Takes the list itself rather than a transition, so this one memo of the current row can be
// rewritten without touching the other columns. WriteRecordFields uses it for the same column.
bool CbDbTblTransitions::WriteResultingStatePriorities(const CAdvDynamicArray& ids) {
    return WriteIdList(m_rsltStPrty, &ids);
}

bool CbDbTblTransitions::WriteAllowedEvents(const CAdvDynamicArray& ids) {
    return WriteIdList(m_eventIds, &ids);
}

// Scalars are set directly and the two lists go through their own write methods. A failure in one
// list does not stop the other from being written.
bool CbDbTblTransitions::WriteRecordFields(CItemWithDBRecordId* record, int32_t) {
    auto* transition = dynamic_cast<CTransition*>(record);
    if (transition == nullptr) return false;
    bool ok = m_entityType.SetLong(transition->m_EntityType);
    ok = m_stateRecId.SetLong(transition->m_StateRecID) && ok;
    ok = m_isDefault.SetBool(transition->m_IsDefault != 0) && ok;
    ok = WriteResultingStatePriorities(transition->m_RsltStPrty) && ok;
    ok = WriteAllowedEvents(transition->m_EventIDs) && ok;
    return ok;
}

// The scalar members are overwritten, but the two lists are extended. Reading into a used object
// therefore keeps its old ids in front: a list holding 1 and a row holding "4 9 2" give 1, 4, 9,
// 2. Pass a fresh transition, or clear its lists, to get just the stored ids.
bool CbDbTblTransitions::ReadTransitionRecord(CTransition* transition) {
    if (transition == nullptr) return false;
    transition->m_recordId = m_idRecord.GetLong();
    transition->m_EntityType = m_entityType.GetLong();
    transition->m_StateRecID = m_stateRecId.GetLong();
    transition->m_IsDefault = m_isDefault.GetBool() ? 1 : 0;
    // One buffer serves both memos, so the first list must be fully parsed before the second memo
    // is fetched into it.
    CAXString text;
    ParseIdList(m_eventIds.GetString(text), &transition->m_EventIDs);
    ParseIdList(m_rsltStPrty.GetString(text), &transition->m_RsltStPrty);
    return true;
}

// ---------------------------------------------------------------- USERS

bool CCbDbTblUser::InitTableDefinition(CCbDbConnection* connection) {
    // Users have no entity type column, so this table takes the shared list with just the record
    // id tag.
    return SetTableDefinition(connection, "USERS", kUserFields, kRecordIdTags);
}

// Every column of the list is bound, dateLogout included, although WriteRecordFields never sets
// that one; ReadUserRecord needs it.
bool CCbDbTblUser::InitFieldsAndTags() {
    try {
        return BindColumns(*this, {{&m_active, "Active"},
                                   {&m_idUsrGroup, "idUsrGroup"},
                                   {&m_firstName, "FirstName"},
                                   {&m_lastName, "LastName"},
                                   {&m_loginName, "LoginName"},
                                   {&m_dateLogout, "dateLogout"},
                                   {&m_notes, "Notes"},
                                   {&m_phoneType1, "PhoneType1"},
                                   {&m_phoneNum1, "PhoneNum1"},
                                   {&m_phoneType2, "PhoneType2"},
                                   {&m_phoneNum2, "PhoneNum2"},
                                   {&m_betaSite, "BetaSite"},
                                   {&m_company, "Company"},
                                   {&m_address, "Address"},
                                   {&m_emailType, "EMailType"},
                                   {&m_emailAddr, "EMailAddr"},
                                   {&m_idTestConf, "idTestConf"},
                                   {&m_isCustomer, "IsCustomer"},
                                   {&m_isGlobal, "IsGlobal"}});
    } catch (...) {
        return false;
    }
}

// Fills the current row from a user. Phone numbers and the e-mail address are fetched through
// accessors into one scratch string, so each has to be stored before the next is fetched.
bool CCbDbTblUser::WriteRecordFields(CItemWithDBRecordId* record, int32_t) {
    auto* user = dynamic_cast<CUser*>(record);
    if (user == nullptr) return false;
    CAXString text;
    bool ok = m_active.SetBool(user->Active != 0);
    ok = m_idUsrGroup.SetLong(user->idUsrGroup) && ok;
    ok = m_firstName.SetString(user->FirstName.GetCString()) && ok;
    ok = m_lastName.SetString(user->LastName.GetCString()) && ok;
    // A name that is too long fails the whole write by way of ok, yet the columns after it are
    // still set. The caller has to heed the result and not assume that a false left the row
    // unchanged.
    ok =
        SetScrambledIfItFits(m_loginName, user->LoginName.GetCString(), kLoginNameMinLength, kLoginNameKey) &&
        ok;
    ok = m_notes.SetString(user->Notes.GetCString()) && ok;
    // The user counts phones from 0 and the columns count from 1: slot 0 goes to PhoneType1 and
    // PhoneNum1, slot 1 to the second pair. ReadUserRecord relies on the same shift.
    ok = m_phoneType1.SetLong(user->GetPhoneType(0)) && ok;
    user->GetPhoneNumber(0, text);
    ok = m_phoneNum1.SetString(text.GetCString()) && ok;
    ok = m_phoneType2.SetLong(user->GetPhoneType(1)) && ok;
    user->GetPhoneNumber(1, text);
    ok = m_phoneNum2.SetString(text.GetCString()) && ok;
    ok = m_betaSite.SetBool(user->BetaSite != 0) && ok;
    ok = m_company.SetString(user->Company.GetCString()) && ok;
    ok = m_address.SetString(user->Address.GetCString()) && ok;
    ok = m_emailType.SetLong(user->GetPrimaryEmailType()) && ok;
    user->GetPrimaryEmailAddress(text);
    ok = m_emailAddr.SetString(text.GetCString()) && ok;
    // Only the id of the test configuration is stored here, not its contents. A user without a
    // configuration gets -1, which keeps that case apart from a real id.
    ok = m_idTestConf.SetLong(user->GetTestConfig() ? user->GetTestConfig()->m_recordId : -1) && ok;
    ok = m_isCustomer.SetBool(user->IsCustomer != 0) && ok;
    ok = m_isGlobal.SetBool(user->IsGlobal != 0) && ok;
    return ok;
}

// Copies the current row into the user. The test configuration is reported as an id through
// testConfigId and the user's own configuration object is left alone, so the caller has to attach
// the right one.
bool CCbDbTblUser::ReadUserRecord(CUser* user, int32_t* testConfigId) {
    if (user == nullptr) return false;
    CAXString text;
    user->m_recordId = m_idRecord.GetLong();
    user->Active = m_active.GetBool() ? 1 : 0;
    user->idUsrGroup = m_idUsrGroup.GetLong();
    m_firstName.GetString(user->FirstName);
    m_lastName.GetString(user->LastName);
    // The key must be the one used for writing; names already stored become unreadable if
    // kLoginNameKey changes.
    m_loginName.GetUnscrambledString(user->LoginName, kLoginNameKey);
    m_dateLogout.GetDateTime(user->dateLogout);
    m_notes.GetText(user->Notes);
    user->SetPhoneType(0, m_phoneType1.GetLong());
    user->SetPhoneNumber(0, CAXString(m_phoneNum1.GetString(text)));
    user->SetPhoneType(1, m_phoneType2.GetLong());
    user->SetPhoneNumber(1, CAXString(m_phoneNum2.GetString(text)));
    user->BetaSite = m_betaSite.GetBool() ? 1 : 0;
    m_company.GetString(user->Company);
    m_address.GetString(user->Address);
    user->SetPrimaryEmailType(m_emailType.GetLong());
    user->SetPrimaryEmailAddress(CAXString(m_emailAddr.GetString(text)));
    // A null testConfigId is allowed and simply drops the id.
    if (testConfigId != nullptr) *testConfigId = m_idTestConf.GetLong();
    user->IsCustomer = m_isCustomer.GetBool() ? 1 : 0;
    user->IsGlobal = m_isGlobal.GetBool() ? 1 : 0;
    // The table keeps no password-change time: a person read from it has
    // none (a global person takes the directory's when linked), never the
    // moment of reading.
    user->dtPwdChg.Clear();
    return true;
}

// ---------------------------------------------------------------- USERSET

bool CCbDbTblUserSettings::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "USERSET", kSettingsFields, kRecordIdTags);
}

// The names must match the USERSET column list letter for letter in meaning; a setting added to
// the list also needs a member, a binding here and a line in both the write and the read method.
bool CCbDbTblUserSettings::InitFieldsAndTags() {
    try {
        return BindColumns(*this, {{&m_notfSound, "NotfSound"},
                                   {&m_notfDialog, "NotfDialog"},
                                   {&m_dblClkEdit, "DblClkEdit"},
                                   {&m_nameOrder, "NameOrder"},
                                   {&m_recPerPage, "RecPerPage"},
                                   {&m_asgnInStat, "AsgnInStat"},
                                   {&m_grayClosed, "GrayClosed"},
                                   {&m_warnFldRel, "WarnFldRel"},
                                   {&m_aftDefAdd, "AftDefAdd"},
                                   {&m_scciUname, "SCCIUname"},
                                   {&m_scciPwd, "SCCIPwd"},
                                   {&m_projName, "ProjName"},
                                   {&m_dbPath, "DBPath"},
                                   {&m_webTzOpt, "WebTzOpt"},
                                   {&m_webTzOff, "WebTzOff"}});
    } catch (...) {
        return false;
    }
}

// Fills the current row from the settings. As in the other tables, a wrong or null record is
// refused first, and a later failure does not stop the remaining columns.
bool CCbDbTblUserSettings::WriteRecordFields(CItemWithDBRecordId* record, int32_t) {
    auto* settings = dynamic_cast<CUserDisplaySettings*>(record);
    if (settings == nullptr) return false;
    bool ok = m_notfSound.SetBool(settings->playSound != 0);
    ok = m_notfDialog.SetBool(settings->showDialog != 0) && ok;
    ok = m_dblClkEdit.SetBool(settings->doubleClickEdits != 0) && ok;
    ok = m_nameOrder.SetLong(settings->nameOrder) && ok;
    ok = m_recPerPage.SetLong(settings->m_recordsPerPage) && ok;
    ok = m_asgnInStat.SetBool(settings->statusWithAssignment != 0) && ok;
    ok = m_grayClosed.SetBool(settings->greyClosed != 0) && ok;
    ok = m_warnFldRel.SetBool(settings->GetWarnOnRelationshipChange() != 0) && ok;
    ok = m_aftDefAdd.SetLong(settings->afterAddAction) && ok;
    ok = m_scciUname.SetString(settings->m_sccUserName.GetCString()) && ok;
    // A password whose scrambled form exceeds the column makes the write report false instead of
    // being stored cut.
    ok = SetScrambledIfItFits(m_scciPwd, settings->m_sccPassword.GetCString(), kPasswordMinLength,
                              kPasswordKey) &&
         ok;
    ok = m_projName.SetString(settings->m_sccProjectName.GetCString()) && ok;
    ok = m_dbPath.SetString(settings->m_sccDbPath.GetCString()) && ok;
    ok = m_webTzOpt.SetLong(settings->m_timeZoneOption) && ok;
    // The cast makes the stored number a signed 16-bit one, so an offset of -300 is stored as
    // -300. The read method narrows in the same way, and both must stay alike.
    ok = m_webTzOff.SetLong(static_cast<int16_t>(settings->m_timeZoneOffset)) && ok;
    return ok;
}

// Logical columns come back as 0 or 1, whatever non-zero value the member held when it was
// written. Numbers are narrowed to the 16-bit members.
bool CCbDbTblUserSettings::ReadUserSettingsRecord(CUserDisplaySettings* settings) {
    if (settings == nullptr) return false;
    settings->m_recordId = m_idRecord.GetLong();
    settings->playSound = m_notfSound.GetBool() ? 1 : 0;
    settings->showDialog = m_notfDialog.GetBool() ? 1 : 0;
    settings->SetDoubleClickEdits(m_dblClkEdit.GetBool() ? 1 : 0);
    settings->nameOrder = static_cast<int16_t>(m_nameOrder.GetLong());
    settings->m_recordsPerPage = static_cast<int16_t>(m_recPerPage.GetLong());
    settings->statusWithAssignment = m_asgnInStat.GetBool() ? 1 : 0;
    settings->greyClosed = m_grayClosed.GetBool() ? 1 : 0;
    settings->warnOnRelationshipChange = m_warnFldRel.GetBool() ? 1 : 0;
    settings->afterAddAction = static_cast<int16_t>(m_aftDefAdd.GetLong());
    m_scciUname.GetString(settings->m_sccUserName);
    m_scciPwd.GetUnscrambledString(settings->m_sccPassword, kPasswordKey);
    m_projName.GetString(settings->m_sccProjectName);
    m_dbPath.GetString(settings->m_sccDbPath);
    settings->m_timeZoneOption = static_cast<int16_t>(m_webTzOpt.GetLong());
    settings->m_timeZoneOffset = static_cast<int16_t>(m_webTzOff.GetLong());
    return true;
}

// ---------------------------------------------------------------- USERGRP

bool CCbDbTblUserGroup::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "USERGRP", kGroupFields, kRecordIdTags);
}

bool CCbDbTblUserGroup::InitFieldsAndTags() {
    try {
        return BindColumns(*this, {{&m_name, "Name"},
                                   {&m_desc, "Desc"},
                                   {&m_notes, "Notes"},
                                   {&m_inUsrPopup, "InUsrPopup"},
                                   {&m_inCstPopup, "InCstPopup"},
                                   {&m_idDefFilt, "idDefFilt"},
                                   {&m_onlyMyAdd, "OnlyMyAdd"},
                                   {&m_commDenied, "CommDenied"},
                                   {&m_fieldSec, "FieldSec"},
                                   {&m_evtDenied, "EvtDenied"}});
    } catch (...) {
        return false;
    }
}

// The two denied lists use the id list text, while field security needs three numbers per entry
// and so has its own format.
bool CCbDbTblUserGroup::WriteRecordFields(CItemWithDBRecordId* record, int32_t) {
    auto* group = dynamic_cast<CUserGroup*>(record);
    if (group == nullptr) return false;
    bool ok = m_name.SetString(group->Name.GetCString());
    ok = m_desc.SetString(group->Desc.GetCString()) && ok;
    ok = m_notes.SetString(group->Notes.GetCString()) && ok;
    ok = m_inUsrPopup.SetBool(group->InUsrPopup != 0) && ok;
    ok = m_inCstPopup.SetBool(group->InCstPopup != 0) && ok;
    ok = m_idDefFilt.SetLong(group->idDefFilt) && ok;
    ok = m_onlyMyAdd.SetBool(group->OnlyMyAdd != 0) && ok;
    ok = WriteIdList(m_commDenied, &group->GetCommDenied()) && ok;
    CAXString text;
    FormatFieldSecurity(&group->GetFieldSec(), text);
    ok = m_fieldSec.SetString(text.GetCString()) && ok;
    ok = WriteIdList(m_evtDenied, &group->GetEvtDenied()) && ok;
    return ok;
}

// Reading replaces all three lists of the group, unlike ReadTransitionRecord, which appends. A
// group that held the denied command 99 and reads "12 30" ends up with 12 and 30.
bool CCbDbTblUserGroup::ReadUserGroupRecord(CUserGroup* group) {
    if (group == nullptr) return false;
    CAXString text;
    group->m_recordId = m_idRecord.GetLong();
    m_name.GetString(group->Name);
    m_desc.GetString(group->Desc);
    m_notes.GetString(group->Notes);
    group->InUsrPopup = m_inUsrPopup.GetBool() ? 1 : 0;
    group->InCstPopup = m_inCstPopup.GetBool() ? 1 : 0;
    group->idDefFilt = m_idDefFilt.GetLong();
    group->OnlyMyAdd = m_onlyMyAdd.GetBool() ? 1 : 0;
    // The parser hands over a new array that the caller owns. The unique_ptr frees it, and the
    // reset below frees the first array once its ids have been copied.
    std::unique_ptr<CAdvDynamicArray> ids(ParseIdListIntoNewArray(m_commDenied.GetString(text)));
    group->GetCommDenied().CopyFrom(*ids);
    ids.reset(ParseIdListIntoNewArray(m_evtDenied.GetString(text)));
    group->GetEvtDenied().CopyFrom(*ids);
    ParseFieldSecurity(m_fieldSec.GetString(text), *group);
    return true;
}

// ---------------------------------------------------------------- field security text

void FormatFieldSecurity(const CFieldSecurityList* list, CAXString& text) {
    // Clearing comes before the null check, so old contents of text never survive, not even for a
    // null list.
    text.Empty();
    if (list == nullptr) return;
    // The list counts from 1, so the last index is GetCount itself.
    for (int32_t i = 1; i <= list->GetCount(); ++i) {
        const CFieldSecurity* entry = list->GetAt(i);
        if (entry == nullptr) continue;
        // The separator depends on the text written so far and not on the index, so a skipped null
        // entry leaves no stray comma.
        if (!text.IsEmpty()) text += ", ";
        // The field id is written unsigned while the other two numbers keep their sign: -1, -2, 3
        // becomes "4294967295 -2 3". ParseFieldSecurity depends on this to restore the id.
        text.AppendUInt(static_cast<uint32_t>(entry->m_fieldId));
        text += " ";
        text.AppendInt(entry->m_context);
        text += " ";
        text.AppendInt(entry->m_level);
    }
}

namespace {

// Skips blanks only, so a comma still ends an entry for the caller. It stops at the terminator.
const char* SkipBlanks(const char* p) {
    while (*p == ' ') ++p;
    return p;
}

// Stops at a comma as well as at a blank, which keeps a short entry from taking numbers out of the
// next one.
const char* SkipToken(const char* p) {
    while (*p != '\0' && *p != ' ' && *p != ',') ++p;
    return p;
}

}  // namespace

void ParseFieldSecurity(const char* text, CUserGroup& group) {
    CFieldSecurityList& list = group.GetFieldSec();
    // The old entries go before the text is looked at, so a null, empty or blank text leaves the
    // group with no field security.
    list.DeleteAll();
    if (text == nullptr) return;
    // Entries are appended as stored, level 0 included, through the list's wire form.
    std::vector<CFieldSecurity> entries;
    const char* p = text;
    // Each pass reads one entry. In "101, 205 2 1" the first pass reads 101, stays at the comma,
    // and atoi gives 0 for both missing numbers, so the entry is 101 0 0; the second pass starts
    // behind the comma. Words after the third number are skipped up to the comma, adjoining commas
    // count as one, and a trailing comma adds nothing.
    for (;;) {
        p = SkipBlanks(p);
        if (*p == '\0') break;
        // Field ids are written unsigned; reading keeps their 32 bits.
        int32_t fieldId = static_cast<int32_t>(static_cast<uint32_t>(std::strtoll(p, nullptr, 10)));
        p = SkipBlanks(SkipToken(p));
        int16_t context = static_cast<int16_t>(std::atoi(p));
        p = SkipBlanks(SkipToken(p));
        int16_t level = static_cast<int16_t>(std::atoi(p));
        p = SkipToken(p);
        entries.emplace_back(fieldId, context, level);
        while (*p != '\0' && *p != ',') ++p;
        while (*p == ',') ++p;
    }
    // The list is already empty at this point, so there is nothing to send through the buffer.
    if (entries.empty()) return;
    CAXReqBuffer buffer;
    // The layout has to match what ReadFromBuffer expects: the count first, then for each entry a
    // byte of 1 followed by the entry itself.
    buffer.WriteInt(static_cast<int32_t>(entries.size()));
    for (const CFieldSecurity& entry : entries) {
        buffer.WriteByte(1);
        entry.WriteToBuffer(buffer);
    }
    // Writing has left the position at the end. Reading must start right behind the header, where
    // the count stands.
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    list.ReadFromBuffer(buffer);
}
