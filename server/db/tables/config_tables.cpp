/*
 * Moves a project's configuration between records in memory and CodeBase table rows: event
 * definitions, field definitions, pick lists, custom field items, display names and field
 * relationships. The static arrays describe the columns and index tags, each table class passes
 * its arrays to SetTableDefinition, and InitFieldsAndTags then binds the members to the columns by
 * name. After that the write methods fill the current row and the read methods copy from it, so
 * the caller has to position the table first. Lists of ids and relationship rules are stored as
 * text, and their readers depend on the exact form that the writers produce.
 */
#include "server/db/tables/config_tables.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "model/bitmap.h"
#include "model/field_definition.h"
#include "model/field_display_name.h"
#include "model/field_item_name.h"
#include "model/relational_field.h"
#include "model/workflow.h"
#include "server/db/tables/table_support.h"

namespace {

// Each entry gives name, type, width, decimals and a null flag. 'C' is text, 'N' a number kept as
// digits, 'L' a logical and 'M' a memo, whose 10 is the width of the reference in the row and not
// a limit on the contents. Names here have at most ten characters, the limit for dBASE fields, and
// must be spelled the same in InitFieldsAndTags.
const FIELD4INFO kEventFields[] = {
    AX_RECORD_ID_FIELD,
    {"EntityType", 'N', 10, 0, 0},
    {"Name", 'C', 32, 0, 0},
    {"Desc", 'C', 255, 0, 0},
    {"Active", 'L', 1, 0, 0},
    {"Order", 'N', 10, 0, 0},
    {"Inform", 'L', 1, 0, 0},
    {"AllowAttch", 'L', 1, 0, 0},
    {"TimeTrk", 'L', 1, 0, 0},
    {"TimeTrkOpt", 'N', 2, 0, 0},
    {"AssignEff", 'N', 2, 0, 0},
    {"RsltStates", 'M', 10, 0, 0},
    {"QkLinkIcon", 'C', 255, 0, 0},
    {"EventIcon", 'M', 10, 0, 0},
    {"IncEvtIcon", 'L', 1, 0, 0},
    {"EvtIconNm", 'C', 255, 0, 0},
    {"EvtIncRel", 'L', 1, 0, 0},
    AX_FIELDS_END,
};
// The entity type tag is not unique, because several events can share one entity type.
const TAG4INFO kEventTags[] = {
    AX_RECORD_ID_TAG,
    {kTagEntityType, "EntityType", nullptr, kTagNotUnique, 0},
    AX_TAGS_END,
};
// WriteRecordFields can write these columns in two parts: EntityType to Active form the definition
// group, and the last four, from EdtReqDflt on, the defaults group.
const FIELD4INFO kFieldDefinitionFields[] = {
    AX_RECORD_ID_FIELD,
    {"EntityType", 'N', 10, 0, 0},
    {"EntityRID", 'N', 10, 0, 0},
    {"FieldID", 'N', 10, 0, 0},
    {"Position", 'N', 5, 0, 0},
    {"FieldCode", 'C', 255, 0, 0},
    {"FieldType", 'N', 5, 0, 0},
    {"FieldOpts", 'N', 10, 0, 0},
    {"AttFlag", 'N', 10, 0, 0},
    {"ShortName", 'C', 255, 0, 0},
    {"LongName", 'C', 255, 0, 0},
    {"WebCode", 'C', 255, 0, 0},
    {"MaxSize", 'N', 5, 0, 0},
    {"Active", 'L', 1, 0, 0},
    {"EdtReqDflt", 'L', 1, 0, 0},
    {"DefaultVal", 'N', 10, 0, 0},
    {"AllowDeflt", 'L', 1, 0, 0},
    {"Required", 'L', 1, 0, 0},
    AX_FIELDS_END,
};
// The tag name is repeated in InitFieldsAndTags, where BindTag looks it up; change both together.
const TAG4INFO kFieldDefinitionTags[] = {
    AX_RECORD_ID_TAG,
    {"tEntType", "EntityType", nullptr, kTagNotUnique, 0},
    AX_TAGS_END,
};
// One layout for all pick-list tables; the table name is supplied at run time through
// DefinePickList.
const FIELD4INFO kPickListFields[] = {
    AX_RECORD_ID_FIELD,
    {"FieldOrder", 'N', 10, 0, 0},
    {"Descriptor", 'C', 255, 0, 0},
    AX_FIELDS_END,
};
// Used by the pick lists and by FLDCUSTM, so both layouts must keep a FieldOrder column. Equal
// order numbers are allowed.
const TAG4INFO kOrderTags[] = {
    AX_RECORD_ID_TAG,
    {"tOrder", "FieldOrder", nullptr, kTagNotUnique, 0},
    AX_TAGS_END,
};
// A pick list's columns plus idCustRec, which tells the items of different custom fields apart
// within the one table.
const FIELD4INFO kCustomItemFields[] = {
    AX_RECORD_ID_FIELD,
    {"idCustRec", 'N', 10, 0, 0},
    {"FieldOrder", 'N', 10, 0, 0},
    {"Descriptor", 'C', 255, 0, 0},
    AX_FIELDS_END,
};
// No separate key column: the record id is the term id, as SetDisplayName relies on.
const FIELD4INFO kDisplayNameFields[] = {
    AX_RECORD_ID_FIELD,
    {"Display", 'C', 255, 0, 0},
    AX_FIELDS_END,
};
// Rules is a memo because its text grows with the number of rules and child values; RulesToText
// gives the format.
const FIELD4INFO kRelationshipFields[] = {
    AX_RECORD_ID_FIELD, {"idParent", 'N', 10, 0, 0}, {"idChild", 'N', 10, 0, 0}, {"Rules", 'M', 10, 0, 0},
    AX_FIELDS_END,
};

}  // namespace

// ---------------------------------------------------------------- EVENTS

bool CbDbTblEventDefinitions::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "EVENTS", kEventFields, kEventTags);
}

bool CbDbTblEventDefinitions::InitFieldsAndTags() {
    try {
        // The tag's result is kept aside so that the columns are bound even when the tag fails;
        // the method returns true just when both succeed.
        bool tag = BindTag(m_tagEntityType, kTagEntityType);
        return BindColumns(*this, {{&m_entityType, "EntityType"},
                                   {&m_name, "Name"},
                                   {&m_desc, "Desc"},
                                   {&m_active, "Active"},
                                   {&m_order, "Order"},
                                   {&m_inform, "Inform"},
                                   {&m_allowAttch, "AllowAttch"},
                                   {&m_timeTrk, "TimeTrk"},
                                   {&m_timeTrkOpt, "TimeTrkOpt"},
                                   {&m_assignEff, "AssignEff"},
                                   {&m_rsltStates, "RsltStates"},
                                   {&m_qkLinkIcon, "QkLinkIcon"},
                                   {&m_eventIcon, "EventIcon"},
                                   {&m_incEvtIcon, "IncEvtIcon"},
                                   {&m_evtIconNm, "EvtIconNm"},
                                   {&m_evtIncRel, "EvtIncRel"}}) &&
               tag;
    } catch (...) {
        // An exception while binding is reported like any other failure, so callers have a single
        // result to test.
        return false;
    }
}

// Keeps the ids as one text in the memo; ReadEventDefinition turns it back into a list with
// ParseIdList.
bool CbDbTblEventDefinitions::WriteResultStates(const CAdvDynamicArray& ids) {
    CAXString text;
    IdListToText(&ids, text);
    return m_rsltStates.SetString(text.GetCString());
}

// Stores the picture first and its name only if that worked, so a failed picture leaves the name
// column as it was.
bool CbDbTblEventDefinitions::WriteEventIcon(const CAXBitmap& icon) {
    if (!m_eventIcon.SetBytes(icon.GetSize(), icon.GetData())) return false;
    return m_evtIconNm.SetString(icon.GetName().GetCString());
}

// Fills the current row from an event definition. The record id is not among the columns set here,
// and a false result can leave the row partly changed, since the remaining columns are still
// written after a failure.
bool CbDbTblEventDefinitions::WriteRecordFields(CItemWithDBRecordId* record, int32_t) {
    auto* definition = dynamic_cast<CEventDefinition*>(record);
    // The cast gives null both for a null record and for a record of another type, so this one
    // test refuses either.
    if (definition == nullptr) return false;
    bool ok = m_entityType.SetLong(definition->m_EntityType);
    // The call stands to the left of "&& ok" so that it runs even after an earlier failure; the
    // other way round, the first failure would skip all later columns.
    ok = m_name.SetString(definition->m_Name.GetCString()) && ok;
    ok = m_desc.SetString(definition->m_Desc.GetCString()) && ok;
    ok = m_active.SetBool(definition->m_Active != 0) && ok;
    ok = m_order.SetLong(definition->m_order) && ok;
    ok = m_inform.SetBool(definition->m_Inform != 0) && ok;
    ok = m_allowAttch.SetBool(definition->m_AllowAttch != 0) && ok;
    ok = m_timeTrk.SetBool(definition->m_TimeTrk != 0) && ok;
    ok = m_timeTrkOpt.SetLong(definition->m_TimeTrkOpt) && ok;
    ok = m_assignEff.SetLong(definition->m_AssignEff) && ok;
    ok = WriteResultStates(definition->m_RsltStates) && ok;
    ok = m_qkLinkIcon.SetString(definition->m_QkLinkIcon.GetCString()) && ok;
    ok = WriteEventIcon(definition->m_EventIcon) && ok;
    ok = m_incEvtIcon.SetBool(definition->m_IncEvtIcon != 0) && ok;
    ok = m_evtIncRel.SetBool(definition->m_EvtIncRel != 0) && ok;
    return ok;
}

// Copies the current row into the definition; false only for a null definition. Logical columns
// become 1 or 0.
bool CbDbTblEventDefinitions::ReadEventDefinition(CEventDefinition* definition) {
    if (definition == nullptr) return false;
    CAXString text;
    definition->m_recordId = m_idRecord.GetLong();
    definition->m_EntityType = m_entityType.GetLong();
    m_name.GetString(definition->m_Name);
    m_desc.GetString(definition->m_Desc);
    definition->m_Active = m_active.GetBool() ? 1 : 0;
    ReadOrderNumber(*definition, m_order.GetLong());
    definition->m_Inform = m_inform.GetBool() ? 1 : 0;
    definition->m_AllowAttch = m_allowAttch.GetBool() ? 1 : 0;
    definition->m_TimeTrk = m_timeTrk.GetBool() ? 1 : 0;
    // The column is two digits wide, so its value fits int16_t without loss; the same holds for
    // AssignEff.
    definition->m_TimeTrkOpt = static_cast<int16_t>(m_timeTrkOpt.GetLong());
    definition->m_AssignEff = static_cast<int16_t>(m_assignEff.GetLong());
    ParseIdList(m_rsltStates.GetString(text), &definition->m_RsltStates);
    m_qkLinkIcon.GetString(definition->m_QkLinkIcon);
    // The picture may contain zero bytes, so the string serves as a byte container here and its
    // length, not a terminator, sets the amount copied.
    CAXString bytes;
    m_eventIcon.GetBytes(bytes);
    CAXBitmap& icon = definition->m_EventIcon;
    // Emptied first, so that a definition used for several rows does not keep the previous row's
    // picture when this row has none.
    icon.Empty();
    // The copy needs the room that SetSize makes; with no bytes, or when SetSize fails, it is
    // skipped.
    if (bytes.GetLength() > 0 && icon.SetSize(static_cast<uint32_t>(bytes.GetLength()))) {
        std::memcpy(icon.GetData(), bytes.GetCString(), static_cast<size_t>(bytes.GetLength()));
    }
    // The name is set whether or not the row holds a picture.
    icon.SetName(CAXString(m_evtIconNm.GetString(text)));
    definition->m_IncEvtIcon = m_incEvtIcon.GetBool() ? 1 : 0;
    definition->m_EvtIncRel = m_evtIncRel.GetBool() ? 1 : 0;
    return true;
}

// ---------------------------------------------------------------- FLDDFNTN

bool CCbDbTblFieldDefinitions::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "FLDDFNTN", kFieldDefinitionFields, kFieldDefinitionTags);
}

bool CCbDbTblFieldDefinitions::InitFieldsAndTags() {
    try {
        bool tag = BindTag(m_tagEntType, "tEntType");
        return BindColumns(*this, {{&m_entityType, "EntityType"},
                                   {&m_entityRid, "EntityRID"},
                                   {&m_fieldId, "FieldID"},
                                   {&m_position, "Position"},
                                   {&m_fieldCode, "FieldCode"},
                                   {&m_fieldType, "FieldType"},
                                   {&m_fieldOpts, "FieldOpts"},
                                   {&m_attFlag, "AttFlag"},
                                   {&m_shortName, "ShortName"},
                                   {&m_longName, "LongName"},
                                   {&m_webCode, "WebCode"},
                                   {&m_maxSize, "MaxSize"},
                                   {&m_active, "Active"},
                                   {&m_edtReqDflt, "EdtReqDflt"},
                                   {&m_defaultVal, "DefaultVal"},
                                   {&m_allowDeflt, "AllowDeflt"},
                                   {&m_required, "Required"}}) &&
               tag;
    } catch (...) {
        return false;
    }
}

// Writes the column groups whose bits are set in groups; columns of a group left out keep what the
// row holds. With kGroupDefaults alone, for example, names, type and position stay untouched. If
// neither bit is set, nothing is written and the result is true.
bool CCbDbTblFieldDefinitions::WriteRecordFields(CItemWithDBRecordId* record, int32_t groups) {
    auto* definition = dynamic_cast<CAXFieldDefinition*>(record);
    if (definition == nullptr) return false;
    bool ok = true;
    if (groups & kGroupDefinition) {
        ok = m_entityType.SetLong(definition->m_EntityType) && ok;
        ok = m_entityRid.SetLong(definition->m_EntityRID) && ok;
        ok = m_fieldId.SetLong(definition->m_FieldID) && ok;
        ok = m_position.SetLong(definition->m_Position) && ok;
        ok = m_fieldCode.SetString(definition->m_FieldCode.GetCString()) && ok;
        ok = m_fieldType.SetLong(definition->m_FieldType) && ok;
        ok = m_fieldOpts.SetLong(definition->m_FieldOpts) && ok;
        ok = m_attFlag.SetLong(definition->m_AttFlag) && ok;
        ok = m_shortName.SetString(definition->m_ShortName.GetCString()) && ok;
        ok = m_longName.SetString(definition->m_LongName.GetCString()) && ok;
        ok = m_webCode.SetString(definition->m_WebCode.GetCString()) && ok;
        ok = m_maxSize.SetLong(definition->m_MaxSize) && ok;
        ok = m_active.SetBool(definition->m_Active != 0) && ok;
    }
    if (groups & kGroupDefaults) {
        ok = m_edtReqDflt.SetBool(definition->m_EdtReqDflt != 0) && ok;
        ok = m_defaultVal.SetLong(definition->m_DefaultVal) && ok;
        ok = m_allowDeflt.SetBool(definition->m_AllowDeflt != 0) && ok;
        ok = m_required.SetBool(definition->m_Required != 0) && ok;
    }
    return ok;
}

// Reads both column groups, with no counterpart to the groups argument of WriteRecordFields.
bool CCbDbTblFieldDefinitions::ReadFieldDefinition(CAXFieldDefinition* definition) {
    if (definition == nullptr) return false;
    definition->m_recordId = m_idRecord.GetLong();
    definition->m_EntityType = m_entityType.GetLong();
    definition->m_EntityRID = m_entityRid.GetLong();
    // The column has room for ten digits but the value is narrowed to int16_t, so a field id must
    // lie between -32768 and 32767 to come back as stored.
    definition->m_FieldID = static_cast<int16_t>(m_fieldId.GetLong());
    definition->m_Position = m_position.GetLong();
    m_fieldCode.GetString(definition->m_FieldCode);
    definition->m_FieldType = static_cast<int16_t>(m_fieldType.GetLong());
    definition->m_FieldOpts = m_fieldOpts.GetLong();
    definition->m_AttFlag = m_attFlag.GetLong();
    m_shortName.GetString(definition->m_ShortName);
    m_longName.GetString(definition->m_LongName);
    m_webCode.GetString(definition->m_WebCode);
    definition->m_MaxSize = static_cast<int16_t>(m_maxSize.GetLong());
    definition->m_Active = m_active.GetBool() ? 1 : 0;
    definition->m_EdtReqDflt = m_edtReqDflt.GetBool() ? 1 : 0;
    definition->m_DefaultVal = m_defaultVal.GetLong();
    definition->m_AllowDeflt = m_allowDeflt.GetBool() ? 1 : 0;
    definition->m_Required = m_required.GetBool() ? 1 : 0;
    return true;
}

// Writes each definition of the list as a record. A null list sets an error; a null entry ends the
// loop with false, and the records written before it stay in the table.
bool CCbDbTblFieldDefinitions::WriteDefaultFieldDefinitions(const CAXFieldDefinitionList* list) {
    if (list == nullptr) {
        SetError("WriteDefaultFieldDefinitions(..) NULL default list object passed in");
        return false;
    }
    for (int32_t i = 1; i <= list->GetCount(); ++i) {
        CAXFieldDefinition* definition = list->GetDefinition(i);
        if (definition == nullptr) return false;
        // Both group bits are passed, so each record gets its definition and its default settings
        // in one write.
        WriteRecordToDatabase(definition, nullptr, kGroupDefinition | kGroupDefaults);
    }
    return true;
}

// ---------------------------------------------------------------- pick lists

bool CCbDbTblFieldItem::DefinePickList(CCbDbConnection* connection, const char* name) {
    // Takes the table name from the caller, where the other classes here have a fixed one, so one
    // class can serve any number of pick lists with the same columns.
    return SetTableDefinition(connection, name, kPickListFields, kOrderTags);
}

bool CCbDbTblFieldItem::InitFieldsAndTags() {
    try {
        bool tag = BindTag(m_tagOrder, "tOrder");
        return BindColumns(*this, {{&m_fieldOrder, "FieldOrder"}, {&m_descriptor, "Descriptor"}}) && tag;
    } catch (...) {
        return false;
    }
}

bool CCbDbTblFieldItem::WriteRecordFields(CItemWithDBRecordId* record, int32_t) {
    auto* item = dynamic_cast<CFieldItemName*>(record);
    if (item == nullptr) return false;
    bool ok = m_fieldOrder.SetLong(item->m_FieldOrder);
    // The descriptor is written even when the order number failed; the result is true only if both
    // were stored.
    return m_descriptor.SetString(item->m_Descriptor.GetCString()) && ok;
}

bool CCbDbTblFieldItem::ReadFieldItem(CFieldItemName* item) {
    if (item == nullptr) return false;
    item->m_recordId = m_idRecord.GetLong();
    item->m_FieldOrder = m_fieldOrder.GetLong();
    m_descriptor.GetString(item->m_Descriptor);
    return true;
}

// ---------------------------------------------------------------- FLDCUSTM

bool CCbDbTblCustomFieldItem::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "FLDCUSTM", kCustomItemFields, kOrderTags);
}

bool CCbDbTblCustomFieldItem::InitFieldsAndTags() {
    try {
        bool tag = BindTag(m_tagOrder, "tOrder");
        return BindColumns(*this, {{&m_idCustRec, "idCustRec"},
                                   {&m_fieldOrder, "FieldOrder"},
                                   {&m_descriptor, "Descriptor"}}) &&
               tag;
    } catch (...) {
        return false;
    }
}

// The item does not know which custom field it belongs to, so the caller passes that id as the
// extra argument.
bool CCbDbTblCustomFieldItem::WriteRecordFields(CItemWithDBRecordId* record, int32_t customFieldId) {
    auto* item = dynamic_cast<CFieldItemName*>(record);
    if (item == nullptr) return false;
    // The id is narrowed to 16 bits before it is stored, so it has to fit int16_t: 300 stays 300,
    // but 70000 would be stored as 4464.
    bool ok = m_idCustRec.SetLong(static_cast<int16_t>(customFieldId));
    ok = m_fieldOrder.SetLong(item->m_FieldOrder) && ok;
    return m_descriptor.SetString(item->m_Descriptor.GetCString()) && ok;
}

// Leaves out idCustRec, for which the item has no place here; a caller that needs the owning field
// reads m_idCustRec from the same row.
bool CCbDbTblCustomFieldItem::ReadCustomFieldItem(CFieldItemName* item) {
    if (item == nullptr) return false;
    item->m_recordId = m_idRecord.GetLong();
    item->m_FieldOrder = m_fieldOrder.GetLong();
    m_descriptor.GetString(item->m_Descriptor);
    return true;
}

// ---------------------------------------------------------------- DISPNAME

bool CCbDbTblFieldName::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "DISPNAME", kDisplayNameFields, kRecordIdTags);
}

bool CCbDbTblFieldName::InitFieldsAndTags() {
    try {
        return BindField(m_display, "Display");
    } catch (...) {
        return false;
    }
}

bool CCbDbTblFieldName::WriteRecordFields(CItemWithDBRecordId* record, int32_t) {
    auto* name = dynamic_cast<CFieldDisplayName*>(record);
    if (name == nullptr) return false;
    return m_display.SetString(name->m_text.GetCString());
}

bool CCbDbTblFieldName::ReadDisplayName(CFieldDisplayName* name) {
    if (name == nullptr) return false;
    name->m_recordId = m_idRecord.GetLong();
    m_display.GetString(name->m_text);
    return true;
}

// Changes the term's text, or adds a row when the term has none yet. There is no return value, so
// failures, exceptions included, show only through SetError.
void CCbDbTblFieldName::SetDisplayName(int32_t termId, const char* text) {
    try {
        if (!IsOpen()) {
            SetError("table was not open.");
            return;
        }
        bool found = false;
        // The return value tells whether the seek worked, and found whether the row exists. A
        // missing row is therefore no error but leads on to the append below.
        if (!SeekRecordId(m_tagRecordId, termId, found)) {
            SetError("seek failed.");
            return;
        }
        if (found) {
            m_display.SetString(text);
            return;
        }
        SetModified();
        // An append takes several steps: d4appendStart begins the new record, d4blank clears it,
        // the fields are set and d4append adds it to the file.
        if (d4appendStart(GetDataHandle(), 0) != 0) {
            SetError("AppendStart failed.");
            return;
        }
        // Without this the new record could carry over contents of the row that was current
        // before.
        d4blank(GetDataHandle());
        // The term id is stored as the record id, so the next call for this term finds the row and
        // changes it instead of adding another.
        m_idRecord.SetLong(termId);
        m_display.SetString(text);
        if (d4append(GetDataHandle()) != 0) SetError("Append failed.");
    } catch (...) {
        SetError("An unknown error occurred in CCbDbTblFieldName::SetDisplayName");
    }
}

// ---------------------------------------------------------------- FIELDREL

bool CCbDbTblFieldRelationship::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "FIELDREL", kRelationshipFields, kRecordIdTags);
}

bool CCbDbTblFieldRelationship::InitFieldsAndTags() {
    try {
        return BindColumns(*this, {{&m_idParent, "idParent"}, {&m_idChild, "idChild"}, {&m_rules, "Rules"}});
    } catch (...) {
        return false;
    }
}

bool CCbDbTblFieldRelationship::WriteRecordFields(CItemWithDBRecordId* record, int32_t) {
    auto* relationship = dynamic_cast<CRelationalFieldRecord*>(record);
    if (relationship == nullptr) return false;
    bool ok = m_idParent.SetLong(relationship->m_parentFieldId);
    ok = m_idChild.SetLong(relationship->m_childFieldId) && ok;
    CAXString text;
    RulesToText(*relationship, text);
    // The rules text is written even if one of the ids failed; the failure still shows in the
    // result.
    return m_rules.SetString(text.GetCString()) && ok;
}

// Reads the ids first and the rules last. When the rules text is malformed the result is false,
// but the record already holds the ids and the rules that came before the bad part.
bool CCbDbTblFieldRelationship::ReadRelationship(CRelationalFieldRecord* record) {
    if (record == nullptr) return false;
    record->m_recordId = m_idRecord.GetLong();
    record->m_parentFieldId = m_idParent.GetLong();
    record->m_childFieldId = m_idChild.GetLong();
    CAXString text;
    if (!ParseRules(m_rules.GetString(text), record)) {
        SetError("the field relationship rules have an invalid format");
        return false;
    }
    return true;
}

// Writes each rule as the parent value, a blank and the child ids in parentheses, with one blank
// between rules: parents 12 and 15 give "12 (...) 15 (...)". ParseRules reads this form back, and
// takes the first ")" as the end of a rule.
void CCbDbTblFieldRelationship::RulesToText(const CRelationalFieldRecord& record, CAXString& text) {
    text.Empty();
    for (int32_t i = 1; i <= record.GetRuleCount(); ++i) {
        const CParentChildRule* rule = record.GetRule(i);
        if (rule == nullptr) continue;
        CAdvDynamicArray children;
        // Copied into a plain id array because IdListToText works on that type, not on a rule.
        for (int32_t j = 1; j <= rule->GetCount(); ++j) children.AppendValue(rule->GetValueAt(j));
        CAXString childText;
        IdListToText(&children, childText);
        if (!text.IsEmpty()) text += " ";
        // Written unsigned so that the text starts with a digit even for a negative value, as
        // ParseRules demands: -1 becomes 4294967295.
        text.AppendUInt(static_cast<uint32_t>(rule->m_parentValueId));
        text += " (";
        text += childText;
        text += ")";
    }
}

// Adds the rules in the text to those the record already has, so pass a record without rules to
// get just the stored ones. Null or blank text means no rules and gives true. On false, rules
// added before the faulty place remain in the record.
bool CCbDbTblFieldRelationship::ParseRules(const char* text, CRelationalFieldRecord* record) {
    if (record == nullptr) return false;
    if (text == nullptr) return true;
    const char* p = text;
    for (;;) {
        while (*p == ' ') ++p;
        if (*p == '\0') return true;
        // A parent value must be a number; anything else would never advance.
        if (*p < '0' || *p > '9') return false;
        // Read as 64 bits because the unsigned form can exceed int32_t; the two casts then restore
        // the sign, so 4294967295 becomes -1 again.
        int32_t parent = static_cast<int32_t>(static_cast<uint32_t>(std::strtoll(p, nullptr, 10)));
        // The parenthesis is searched for, not expected at once, which passes over the remaining
        // digits and the blank that RulesToText puts before it.
        const char* open = std::strchr(p, '(');
        if (open == nullptr) return false;
        const char* close = std::strchr(open + 1, ')');
        if (close == nullptr) return false;
        // ParseIdList gets a C string, so the part between the parentheses is copied out to end it
        // there; otherwise the text of later rules would follow.
        std::string inner(open + 1, close);
        auto rule = std::make_unique<CParentChildRule>();
        rule->m_parentValueId = parent;
        CAdvDynamicArray children;
        ParseIdList(inner.c_str(), &children);
        for (int32_t i = 1; i <= children.GetCount(); ++i) rule->AppendValue(children.GetValueAt(i));
        // The unique_ptr keeps the rule until the record accepts it: a refused rule is deleted on
        // return, and an accepted one is released so that it is not deleted while the record uses
        // it.
        if (!record->AddRule(rule.get())) return false;
        rule.release();
        // Continues behind the closing parenthesis, so each round moves forward and the loop ends
        // at the end of the text.
        p = close + 1;
    }
}
