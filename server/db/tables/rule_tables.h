// Notification rules (NTFYRULE) and the actions of every rule (RULEACTN) of a
// project database, and the recipients of queued mail (MAILRECP) of the
// server database. One thread at a time.
#pragma once

#include "server/db/cb_db_tbl_generic.h"

class CNotifyRule;
class CRuleAction;

// Owner table codes of rule actions: 'ntfy' and 'aass' as 32-bit numbers.
inline constexpr int32_t kNotifyRuleTableCode = 1853122169;
inline constexpr int32_t kAutoAssignRuleTableCode = 1633776499;

class CCbDbTblNotifyRules : public CCbDbTblGeneric {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return false; }
    bool InitFieldsAndTags() override;
    // The rule of the rule set owned by ownerId.
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t ownerId) override;
    bool ReadNotifyRuleRecord(CNotifyRule* rule, int32_t& ownerId);

    TAG4* m_tagOwnerId = nullptr;
    CAXField4 m_name, m_ownerId, m_ruleType, m_typeOpt, m_filterId, m_order, m_disabled, m_emailId,
        m_ownChanges, m_onlyIfAsgn;
};

class CCbDbTblRuleActions : public CCbDbTblGeneric {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return true; }
    bool InitFieldsAndTags() override;
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t parentId) override;
    bool ReadRuleActionRecord(CRuleAction* action);

    TAG4* m_tagRuleRecId = nullptr;
    CAXField4 m_ownrTblId, m_ownrRuleId, m_actType, m_actTarget, m_actOpULong;
    CAXField4Memo m_actOpStr;
};

class CCbDbTblMailRecipient : public CCbDbTblGeneric {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return false; }
    bool InitFieldsAndTags() override;

    TAG4* m_tagMailMsg = nullptr;
    CAXField4 m_idMailMsg, m_name, m_address, m_addrType, m_recipType, m_cldNotSend;
};
