/*
 * Stores custom field values in two tables that differ only in their owner column and its tag. The
 * derived classes supply the table definition and those two names; the base class binds the
 * columns and copies a CCustomValue to or from the current row.
 */
#include "server/db/tables/custom_value_tables.h"

#include "model/custom_value.h"
#include "server/db/tables/table_support.h"

namespace {

const FIELD4INFO kDefectValueFields[] = {
    AX_RECORD_ID_FIELD,
    {"idDefRec", 'N', 10, 0, 0},
    {"idCustRec", 'N', 10, 0, 0},
    {"CustValue", 'C', 255, 0, 0},
    AX_FIELDS_END,
};
// One owner can have a value for each of several custom fields, so its id may repeat in this tag.
const TAG4INFO kDefectValueTags[] = {
    AX_RECORD_ID_TAG,
    {"tDefRecId", "idDefRec", nullptr, kTagNotUnique, 0},
    AX_TAGS_END,
};
const FIELD4INFO kEventValueFields[] = {
    AX_RECORD_ID_FIELD,
    {"idDefEvt", 'N', 10, 0, 0},
    {"idCustRec", 'N', 10, 0, 0},
    {"CustValue", 'C', 255, 0, 0},
    AX_FIELDS_END,
};
const TAG4INFO kEventValueTags[] = {
    AX_RECORD_ID_TAG,
    {"tDEvtRecId", "idDefEvt", nullptr, kTagNotUnique, 0},
    AX_TAGS_END,
};

}  // namespace

bool CbDbTblCustomFieldValueBase::InitFieldsAndTags() {
    try {
        // The names come from the derived class and must match its field and tag lists above.
        // Columns are bound even if the tag fails.
        bool tag = BindTag(m_tagOwner, OwnerTag());
        bool columns = BindColumns(
            *this, {{&m_owner, OwnerColumn()}, {&m_idCustRec, "idCustRec"}, {&m_custValue, "CustValue"}});
        return tag && columns;
    } catch (...) {
        return false;
    }
}

bool CbDbTblCustomFieldValueBase::WriteRecordFields(CItemWithDBRecordId* record, int32_t ownerId) {
    auto* value = dynamic_cast<CCustomValue*>(record);
    // Refusing owner -1 first leaves the row's columns untouched.
    if (value == nullptr || ownerId == -1) return false;
    bool ok = m_owner.SetLong(ownerId);
    ok = m_idCustRec.SetLong(value->m_fieldId) && ok;
    ok = m_custValue.SetString(value->m_text.GetCString()) && ok;
    return ok;
}

// The owner id is not copied into the value; it stays available in m_owner while the row is
// current.
bool CbDbTblCustomFieldValueBase::ReadCustomValue(CCustomValue* value) {
    if (value == nullptr) return false;
    value->m_recordId = m_idRecord.GetLong();
    value->m_fieldId = m_idCustRec.GetLong();
    m_custValue.GetString(value->m_text);
    return true;
}

bool CCbDbTblCustomFieldValue::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "CUSTMVAL", kDefectValueFields, kDefectValueTags);
}

bool CbDbTblCustomDefectEventFields::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "CSTDEVTVAL", kEventValueFields, kEventValueTags);
}
