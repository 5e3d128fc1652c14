/*
 * Lays out three tables and moves notification rules and rule actions between their rows and the
 * model objects. The field and tag lists describe the layout, InitTableDefinition passes them on,
 * and InitFieldsAndTags ties the member fields to the columns by name. The write and read methods
 * work on the table's current row through those members, so binding and positioning come first.
 * Mail recipients get a layout and bindings here but no conversion to an object.
 */
#include "server/db/tables/rule_tables.h"

#include "model/rule.h"
#include "server/db/tables/table_support.h"

namespace {

// Each name must match the string used in InitFieldsAndTags, or the binding fails. Ten digits hold
// 2147483647, the largest int32_t; a minus sign takes up one of the ten places.
const FIELD4INFO kNotifyFields[] = {
    AX_RECORD_ID_FIELD,           {"Name", 'C', 100, 0, 0},     {"OwnerID", 'N', 10, 0, 0},
    {"RuleType", 'N', 10, 0, 0},  {"TypeOpt", 'N', 10, 0, 0},   {"FilterID", 'N', 10, 0, 0},
    {"Order", 'N', 10, 0, 0},     {"Disabled", 'L', 1, 0, 0},   {"EmailID", 'N', 10, 0, 0},
    {"OwnChanges", 'L', 1, 0, 0}, {"OnlyIfAsgn", 'L', 1, 0, 0}, AX_FIELDS_END,
};
// One owner can have many rules, so this tag has to allow repeated keys.
const TAG4INFO kNotifyTags[] = {
    AX_RECORD_ID_TAG,
    {"tOwnerID", "OwnerID", nullptr, kTagNotUnique, 0},
    AX_TAGS_END,
};
// The owner table code is a numeric column one hundred digits wide in the
// stored layout; the engine's numbers are at most 20 digits, which hold every code.
const FIELD4INFO kActionFields[] = {
    AX_RECORD_ID_FIELD,
    {"OwnrTblID", 'N', 20, 0, 0},
    {"OwnrRuleID", 'N', 10, 0, 0},
    {"ActType", 'N', 10, 0, 0},
    {"ActTarget", 'N', 10, 0, 0},
    {"ActOpULong", 'N', 10, 0, 0},
    {"ActOpStr", 'M', 10, 0, 0},
    AX_FIELDS_END,
};
// The key is the rule id alone, without the owner table code. Actions of notification rule 5 and
// of auto-assign rule 5 share the key 5, so code that walks this tag must also compare OwnrTblID.
const TAG4INFO kActionTags[] = {
    AX_RECORD_ID_TAG,
    {"tRuleRecID", "OwnrRuleID", nullptr, kTagNotUnique, 0},
    AX_TAGS_END,
};
// The narrow columns limit the values: AddrType has room for two digits and RecipType for one,
// while names and addresses have 63 characters.
const FIELD4INFO kRecipientFields[] = {
    AX_RECORD_ID_FIELD,           {"idMailMsg", 'N', 10, 0, 0},
    {"Name", 'C', 63, 0, 0},      {"Address", 'C', 63, 0, 0},
    {"AddrType", 'N', 2, 0, 0},   {"RecipType", 'N', 1, 0, 0},
    {"CldNotSend", 'L', 1, 0, 0}, AX_FIELDS_END,
};
const TAG4INFO kRecipientTags[] = {
    AX_RECORD_ID_TAG,
    {"tMailMsg", "idMailMsg", nullptr, kTagNotUnique, 0},
    AX_TAGS_END,
};

}  // namespace

// ---------------------------------------------------------------- NTFYRULE

bool CCbDbTblNotifyRules::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "NTFYRULE", kNotifyFields, kNotifyTags);
}

bool CCbDbTblNotifyRules::InitFieldsAndTags() {
    try {
        // The tag result is kept and tested last, so a missing tag does not stop the columns from
        // being bound. The method returns true only when the tag and every column were found.
        bool tag = BindTag(m_tagOwnerId, "tOwnerID");
        return BindColumns(*this, {{&m_name, "Name"},
                                   {&m_ownerId, "OwnerID"},
                                   {&m_ruleType, "RuleType"},
                                   {&m_typeOpt, "TypeOpt"},
                                   {&m_filterId, "FilterID"},
                                   {&m_order, "Order"},
                                   {&m_disabled, "Disabled"},
                                   {&m_emailId, "EmailID"},
                                   {&m_ownChanges, "OwnChanges"},
                                   {&m_onlyIfAsgn, "OnlyIfAsgn"}}) &&
               tag;
    } catch (...) {
        // An exception during binding is reported as a plain failure, like a missing column.
        return false;
    }
}

bool CCbDbTblNotifyRules::WriteRecordFields(CItemWithDBRecordId* record, int32_t ownerId) {
    // The cast gives null both for a null record and for one of another class, so either is
    // refused before a column is touched.
    auto* rule = dynamic_cast<CNotifyRule*>(record);
    if (rule == nullptr) return false;
    // Each later line calls the setter before it looks at ok, so one failure does not keep the
    // other columns from being set. After a false result the row buffer may therefore be partly
    // filled.
    bool ok = m_ownerId.SetLong(ownerId);
    ok = m_name.SetString(rule->m_name.GetCString()) && ok;
    // Member and column names part ways here: the trigger type goes to RuleType and its value to
    // TypeOpt. ReadNotifyRuleRecord has to keep the same pairing.
    ok = m_ruleType.SetLong(rule->m_triggerType) && ok;
    ok = m_typeOpt.SetLong(rule->m_triggerValue) && ok;
    ok = m_filterId.SetLong(rule->m_filterId) && ok;
    ok = m_order.SetLong(rule->m_order) && ok;
    ok = m_disabled.SetBool(rule->m_disabled != 0) && ok;
    ok = m_emailId.SetLong(rule->m_emailTemplateId) && ok;
    ok = m_ownChanges.SetBool(rule->m_notifyOnOwnChanges != 0) && ok;
    return m_onlyIfAsgn.SetBool(rule->m_onlyIfAssigned != 0) && ok;
}

// The owner is not kept in the rule but handed back through ownerId, which stays untouched when
// rule is null.
bool CCbDbTblNotifyRules::ReadNotifyRuleRecord(CNotifyRule* rule, int32_t& ownerId) {
    if (rule == nullptr) return false;
    rule->m_recordId = m_idRecord.GetLong();
    m_name.GetString(rule->m_name);
    ownerId = m_ownerId.GetLong();
    rule->m_triggerType = m_ruleType.GetLong();
    rule->m_triggerValue = m_typeOpt.GetLong();
    rule->m_filterId = m_filterId.GetLong();
    // Unlike the other members, the order goes through a helper that marks the rule changed when
    // the number differs: a rule holding 0 that reads 3 ends up changed.
    ReadOrderNumber(*rule, m_order.GetLong());
    // Flags come back as exactly 0 or 1. The write stores any nonzero value as true, so a 5 would
    // return as 1.
    rule->m_disabled = m_disabled.GetBool() ? 1 : 0;
    rule->m_emailTemplateId = m_emailId.GetLong();
    rule->m_notifyOnOwnChanges = m_ownChanges.GetBool() ? 1 : 0;
    rule->m_onlyIfAssigned = m_onlyIfAsgn.GetBool() ? 1 : 0;
    return true;
}

// ---------------------------------------------------------------- RULEACTN

bool CCbDbTblRuleActions::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "RULEACTN", kActionFields, kActionTags);
}

bool CCbDbTblRuleActions::InitFieldsAndTags() {
    try {
        bool tag = BindTag(m_tagRuleRecId, "tRuleRecID");
        // ActOpStr is a memo column, yet its field binds through the same list because
        // CAXField4Memo converts to the CAXField4 pointer the list takes.
        return BindColumns(*this, {{&m_ownrTblId, "OwnrTblID"},
                                   {&m_ownrRuleId, "OwnrRuleID"},
                                   {&m_actType, "ActType"},
                                   {&m_actTarget, "ActTarget"},
                                   {&m_actOpULong, "ActOpULong"},
                                   {&m_actOpStr, "ActOpStr"}}) &&
               tag;
    } catch (...) {
        return false;
    }
}

// The parent id is ignored. The owner's table code and rule id come from the action itself, so the
// caller must set both before writing.
bool CCbDbTblRuleActions::WriteRecordFields(CItemWithDBRecordId* record, int32_t) {
    auto* action = dynamic_cast<CRuleAction*>(record);
    if (action == nullptr) return false;
    bool ok = m_ownrTblId.SetLong(action->m_ownerTableCode);
    ok = m_ownrRuleId.SetLong(action->m_ownerRuleId) && ok;
    ok = m_actType.SetLong(action->m_actionType) && ok;
    ok = m_actTarget.SetLong(action->m_targetKind) && ok;
    ok = m_actOpULong.SetLong(action->m_value) && ok;
    return m_actOpStr.SetString(action->m_text.GetCString()) && ok;
}

// Fills the action from the current row whichever kind of rule owns it; the owner table code is
// copied for the caller to check.
bool CCbDbTblRuleActions::ReadRuleActionRecord(CRuleAction* action) {
    if (action == nullptr) return false;
    action->m_recordId = m_idRecord.GetLong();
    action->m_ownerTableCode = m_ownrTblId.GetLong();
    action->m_ownerRuleId = m_ownrRuleId.GetLong();
    action->m_actionType = m_actType.GetLong();
    action->m_targetKind = m_actTarget.GetLong();
    action->m_value = m_actOpULong.GetLong();
    m_actOpStr.GetString(action->m_text);
    return true;
}

// ---------------------------------------------------------------- MAILRECP

bool CCbDbTblMailRecipient::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "MAILRECP", kRecipientFields, kRecipientTags);
}

bool CCbDbTblMailRecipient::InitFieldsAndTags() {
    try {
        // As in the other tables, the columns are bound even if the tag is missing, and the
        // missing tag still makes the result false.
        bool tag = BindTag(m_tagMailMsg, "tMailMsg");
        return BindColumns(*this, {{&m_idMailMsg, "idMailMsg"},
                                   {&m_name, "Name"},
                                   {&m_address, "Address"},
                                   {&m_addrType, "AddrType"},
                                   {&m_recipType, "RecipType"},
                                   {&m_cldNotSend, "CldNotSend"}}) &&
               tag;
    } catch (...) {
        return false;
    }
}
