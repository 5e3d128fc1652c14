// Workflow and people tables of a project database: STATES, TRANSITION,
// USERS, USERSET and USERGRP, each filling a row from its record and a record
// from the current row; and the text form of a group's field security. One
// thread at a time.
#pragma once

#include "server/db/cb_db_tbl_generic.h"

class CFieldSecurityList;
class CStateDefinition;
class CTransition;
class CUser;
class CUserDisplaySettings;
class CUserGroup;

class CbDbTblStateDefinitions : public CCbDbTblGeneric {
public:
    static constexpr uint32_t kMaxStateId = 65535;
    CbDbTblStateDefinitions() { SetMaxRecordId(kMaxStateId); }
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return false; }
    bool InitFieldsAndTags() override;
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t parentId) override;
    // Fills every member from the current row; false for no record.
    bool ReadStateRecord(CStateDefinition* state);

    TAG4* m_tagEntityType = nullptr;
    CAXField4 m_entityType, m_name, m_desc, m_active, m_order, m_attrib, m_onlyAssign, m_multiRule;
};

class CbDbTblTransitions : public CCbDbTblGeneric {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return true; }
    bool InitFieldsAndTags() override;
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t parentId) override;
    bool WriteResultingStatePriorities(const CAdvDynamicArray& ids);
    bool WriteAllowedEvents(const CAdvDynamicArray& ids);
    // Fills the record and appends the stored ids to its two lists.
    bool ReadTransitionRecord(CTransition* transition);

    TAG4* m_tagEntityType = nullptr;
    CAXField4 m_entityType, m_stateRecId, m_isDefault;
    CAXField4Memo m_eventIds, m_rsltStPrty;
};

class CCbDbTblUser : public CCbDbTblGeneric {
public:
    // Scramble strength of the login name column; the name is padded to 32.
    static constexpr int32_t kLoginNameKey = 5;
    static constexpr int32_t kLoginNameMinLength = 32;

    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return true; }
    bool InitFieldsAndTags() override;
    // Every column but dateLogout; false for another record class and for a
    // login name whose scrambled form does not fit its column.
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t parentId) override;
    // Fills the user (dateLogout included); the user's own test configuration
    // id goes to testConfigId when given.
    bool ReadUserRecord(CUser* user, int32_t* testConfigId);

    CAXField4 m_active, m_idUsrGroup, m_firstName, m_lastName, m_loginName, m_dateLogout, m_phoneType1,
        m_phoneNum1, m_phoneType2, m_phoneNum2, m_betaSite, m_company, m_address, m_emailType, m_emailAddr,
        m_idTestConf, m_isCustomer, m_isGlobal;
    CAXField4Memo m_notes;
};

class CCbDbTblUserSettings : public CCbDbTblGeneric {
public:
    static constexpr int32_t kPasswordKey = 9;
    static constexpr int32_t kPasswordMinLength = 64;

    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return false; }
    bool InitFieldsAndTags() override;
    // False for another record class and for a password whose scrambled form does not fit.
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t parentId) override;
    bool ReadUserSettingsRecord(CUserDisplaySettings* settings);

    CAXField4 m_notfSound, m_notfDialog, m_dblClkEdit, m_nameOrder, m_recPerPage, m_asgnInStat, m_grayClosed,
        m_warnFldRel, m_aftDefAdd, m_scciUname, m_scciPwd, m_projName, m_dbPath, m_webTzOpt, m_webTzOff;
};

class CCbDbTblUserGroup : public CCbDbTblGeneric {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return true; }
    bool InitFieldsAndTags() override;
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t parentId) override;
    bool ReadUserGroupRecord(CUserGroup* group);

    CAXField4 m_name, m_desc, m_notes, m_inUsrPopup, m_inCstPopup, m_idDefFilt, m_onlyMyAdd;
    CAXField4Memo m_commDenied, m_fieldSec, m_evtDenied;
};

// "field first second" per entry, entries separated by ", "; a null list gives "".
void FormatFieldSecurity(const CFieldSecurityList* list, CAXString& text);
// Replaces the group's field security by the entries of the text.
void ParseFieldSecurity(const char* text, CUserGroup& group);
