// The rule-manager messages: fetch the notification or auto-assignment rules
// of a project with their edit lock, and store them or end the edit.
// One thread at a time per message.
#pragma once

#include <cstdint>

#include "messages/ax_message_fields.h"

class CAutoAssignRulesManager;
class CNotifyRulesManager;
class CRecordLock;

constexpr uint16_t kAXTypeGetNotifyRulesManagerForEdit = 243;
constexpr uint16_t kAXTypeEndEditOfNotifyRulesManager = 244;
constexpr uint16_t kAXTypeEditAutoAssignRulesManager = 257;
constexpr uint16_t kAXTypeSaveCancelAutoAssignRulesManager = 258;

// Registers the classes of this family with the message factory; false when
// the index names none of its own for one of them.
bool RegisterRuleMessages();

// 243: i32 lock id (the record id of the 'ntfy' edit lock).
class CAXReqGetNotifyRulesManagerForEdit : public CAXRequest {
public:
    CAXReqGetNotifyRulesManagerForEdit() : CAXRequest(kAXTypeGetNotifyRulesManagerForEdit) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    int32_t m_lockId = -1;
};

// 243 response: prefix, opt notification rules, opt record lock (another
// user holds the lock).
class CAXReqGetNotifyRulesManagerForEditResp : public CAXRequestResponse {
public:
    CAXReqGetNotifyRulesManagerForEditResp();
    ~CAXReqGetNotifyRulesManagerForEditResp() override;
    bool Reset() override;
    AX_DECLARE_FIELDS;

    AXOwnedObject<CNotifyRulesManager> m_manager;
    AXOwnedObject<CRecordLock> m_lock;
    // Last: the change stamp of the record as read (0 from an older server).
    int32_t m_stamp = 0;
};

// 244: u8 save, opt notification rules, i32 lock id.
class CAXReqEndEditOfNotifyRulesManager : public CAXRequest {
public:
    CAXReqEndEditOfNotifyRulesManager();
    ~CAXReqEndEditOfNotifyRulesManager() override;
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    uint8_t m_save = 0;
    AXOwnedObject<CNotifyRulesManager> m_manager;
    int32_t m_lockId = -1;
    // Last: the change stamp the editor read; 0 (an older client) is not compared.
    int32_t m_stamp = 0;
};

// 257: u8 edit (1 takes the 'aass' edit lock, 0 only reads).
class CAXReqEditAutoAssignRulesManager : public CAXRequest {
public:
    CAXReqEditAutoAssignRulesManager() : CAXRequest(kAXTypeEditAutoAssignRulesManager) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    uint8_t m_edit = 0;
};

// 257 response: prefix, opt auto-assignment rules, opt record lock.
class CAXReqEditAutoAssignRulesManagerResp : public CAXRequestResponse {
public:
    CAXReqEditAutoAssignRulesManagerResp();
    ~CAXReqEditAutoAssignRulesManagerResp() override;
    bool Reset() override;
    AX_DECLARE_FIELDS;

    AXOwnedObject<CAutoAssignRulesManager> m_manager;
    AXOwnedObject<CRecordLock> m_lock;
    // Last: the change stamp of the record as read (0 from an older server).
    int32_t m_stamp = 0;
};

// 258: u8 save, opt auto-assignment rules.
class CAXReqSaveCancelAutoAssignRulesManager : public CAXRequest {
public:
    CAXReqSaveCancelAutoAssignRulesManager();
    ~CAXReqSaveCancelAutoAssignRulesManager() override;
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    uint8_t m_save = 0;
    AXOwnedObject<CAutoAssignRulesManager> m_manager;
    // Last: the change stamp the editor read; 0 (an older client) is not compared.
    int32_t m_stamp = 0;
};
