// Configuration tables of a project database: workflow event definitions
// (EVENTS), field definitions (FLDDFNTN), the ten pick lists of the built-in
// pop-up fields, custom pop-up values (FLDCUSTM), display names of terms
// (DISPNAME) and field relationships (FIELDREL) with their rules text. One
// thread at a time.
#pragma once

#include "server/db/cb_db_tbl_generic.h"

class CAXBitmap;
class CAXFieldDefinition;
class CAXFieldDefinitionList;
class CEventDefinition;
class CFieldDisplayName;
class CFieldItemName;
class CRelationalFieldRecord;

class CbDbTblEventDefinitions : public CCbDbTblGeneric {
public:
    static constexpr uint32_t kMaxEventId = 65535;
    CbDbTblEventDefinitions() { SetMaxRecordId(kMaxEventId); }
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return true; }
    bool InitFieldsAndTags() override;
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t extra) override;
    bool ReadEventDefinition(CEventDefinition* definition);
    bool WriteResultStates(const CAdvDynamicArray& ids);
    // The icon's bytes, and its name only when the bytes were stored.
    bool WriteEventIcon(const CAXBitmap& icon);

    TAG4* m_tagEntityType = nullptr;
    CAXField4 m_entityType, m_name, m_desc, m_active, m_order, m_inform, m_allowAttch, m_timeTrk,
        m_timeTrkOpt, m_assignEff, m_qkLinkIcon, m_incEvtIcon, m_evtIconNm, m_evtIncRel;
    CAXField4Memo m_rsltStates, m_eventIcon;
};

class CCbDbTblFieldDefinitions : public CCbDbTblGeneric {
public:
    // Column groups of WriteRecordFields.
    static constexpr int32_t kGroupDefinition = 1;
    static constexpr int32_t kGroupDefaults = 2;

    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return false; }
    bool InitFieldsAndTags() override;
    // Writes the column groups given as bits; 0 writes nothing (true).
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t groups) override;
    bool ReadFieldDefinition(CAXFieldDefinition* definition);
    // Stores every definition of the list (both groups); false for no list or an absent item.
    bool WriteDefaultFieldDefinitions(const CAXFieldDefinitionList* list);

    TAG4* m_tagEntType = nullptr;
    CAXField4 m_entityType, m_entityRid, m_fieldId, m_position, m_fieldCode, m_fieldType, m_fieldOpts,
        m_attFlag, m_shortName, m_longName, m_webCode, m_maxSize, m_active, m_edtReqDflt, m_defaultVal,
        m_allowDeflt, m_required;
};

// The pick lists: one table per built-in pop-up field, sharing one layout.
class CCbDbTblFieldItem : public CCbDbTblGeneric {
public:
    bool HasMemoFile() override { return false; }
    bool InitFieldsAndTags() override;
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t extra) override;
    bool ReadFieldItem(CFieldItemName* item);

    TAG4* m_tagOrder = nullptr;
    CAXField4 m_fieldOrder, m_descriptor;

protected:
    bool DefinePickList(CCbDbConnection* connection, const char* name);
};

#define AX_PICK_LIST_TABLE(Class, Name)                                                                      \
    class Class : public CCbDbTblFieldItem {                                                                 \
    public:                                                                                                  \
        bool InitTableDefinition(CCbDbConnection* connection) override {                                     \
            return DefinePickList(connection, Name);                                                         \
        }                                                                                                    \
    };
AX_PICK_LIST_TABLE(CCbDbTblFieldDefectType, "FLDTYPE")
AX_PICK_LIST_TABLE(CCbDbTblFieldResolution, "FLDRESOL")
AX_PICK_LIST_TABLE(CCbDbTblFieldFixedResolution, "FLDFXRES")
AX_PICK_LIST_TABLE(CCbDbTblFieldPriority, "FLDPRIOR")
AX_PICK_LIST_TABLE(CCbDbTblFieldSeverity, "FLDSEVER")
AX_PICK_LIST_TABLE(CCbDbTblFieldProduct, "FLDPROD")
AX_PICK_LIST_TABLE(CCbDbTblFieldDisposition, "FLDDISPO")
AX_PICK_LIST_TABLE(CCbDbTblFieldReproduced, "FLDREPRO")
AX_PICK_LIST_TABLE(CCbDbTblFieldComponent, "FLDCOMP")
AX_PICK_LIST_TABLE(CCbDbTblFieldVersion, "FLDVERSN")
#undef AX_PICK_LIST_TABLE

class CCbDbTblCustomFieldItem : public CCbDbTblGeneric {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return false; }
    bool InitFieldsAndTags() override;
    // The custom field id is stored as a signed 16-bit value.
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t customFieldId) override;
    bool ReadCustomFieldItem(CFieldItemName* item);

    TAG4* m_tagOrder = nullptr;
    CAXField4 m_idCustRec, m_fieldOrder, m_descriptor;
};

class CCbDbTblFieldName : public CCbDbTblGeneric {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return false; }
    bool InitFieldsAndTags() override;
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t extra) override;
    bool ReadDisplayName(CFieldDisplayName* name);
    // The text of a term's row, appended when missing; failures leave their text in the error text.
    void SetDisplayName(int32_t termId, const char* text);

    CAXField4 m_display;
};

class CCbDbTblFieldRelationship : public CCbDbTblGeneric {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return true; }
    bool InitFieldsAndTags() override;
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t extra) override;
    // Fills the record and its rules; false (with the error text) for rules in an invalid format.
    bool ReadRelationship(CRelationalFieldRecord* record);

    // "parent (child child) parent (child)"; empty without rules.
    static void RulesToText(const CRelationalFieldRecord& record, CAXString& text);
    // Adds the rules of the text to the record; false for an invalid text
    // (rules read before the fault stay).
    static bool ParseRules(const char* text, CRelationalFieldRecord* record);

    CAXField4 m_idParent, m_idChild;
    CAXField4Memo m_rules;
};
