// The web gateway's rule editing dialogue: open a rules manager for editing,
// show the rule list of one trigger, carry out a command of that list, show
// one rule's form, post it back, and save or drop the whole manager. The
// responses name the requests they answer by type. One thread at a time per
// message.
#pragma once

#include <cstdint>

#include "messages/ax_message_fields.h"
#include "model/field_display_name.h"

class CFilterRule;

constexpr uint16_t kAXTypeWebBeginEditFilterRulesManager = 249;
constexpr uint16_t kAXTypeWebDispEditFilterRulesManager = 250;
constexpr uint16_t kAXTypeWebDispSetupFilterRuleListPage = 251;
constexpr uint16_t kAXTypeWebEndEditFilterRulesManager = 252;
constexpr uint16_t kAXTypeWebHandleSetupRuleSetCmd = 253;
constexpr uint16_t kAXTypeWebDispFilterRule = 254;
constexpr uint16_t kAXTypeWebEndFilterRuleEdit = 255;

// Kinds of rules manager the messages name.
constexpr int32_t kAXRulesAutoAssign = 1;
constexpr int32_t kAXRulesNotify = 2;
constexpr int32_t kAXRulesOwnNotify = 3;
constexpr int32_t kAXRulesOtherNotify = 4;

// Commands of 253.
enum : int32_t {
    kAXRuleCmdAdd = 1,
    kAXRuleCmdEdit = 2,
    kAXRuleCmdDelete = 3,
    kAXRuleCmdToggle = 4,
    kAXRuleCmdMoveUp = 5,
    kAXRuleCmdMoveDown = 6,
    kAXRuleCmdOk = 7,
    kAXRuleCmdCancel = 8,
};

// Registers the classes of this family with the message factory; false when
// the index names none of its own for one of them.
bool RegisterWebRuleMessages();

// 249: i32 manager id (the owner id of the rule set), i32 manager kind.
class CAXReqWebBeginEditFilterRulesManager : public CAXRequest {
public:
    CAXReqWebBeginEditFilterRulesManager() : CAXRequest(kAXTypeWebBeginEditFilterRulesManager) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    int32_t m_managerId = 0;
    int32_t m_kind = 0;
};

// 251: i32 manager id, kind, trigger kind, trigger value, selected position.
class CAXReqWebDispSetupFilterRuleListPage : public CAXRequest {
public:
    CAXReqWebDispSetupFilterRuleListPage() : CAXRequest(kAXTypeWebDispSetupFilterRuleListPage) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    int32_t m_managerId = 0;
    int32_t m_kind = 0;
    int32_t m_triggerKind = 0;
    int32_t m_triggerValue = 0;
    int32_t m_position = 0;
};

// 252: u8 save, i32 manager id, i32 kind.
class CAXReqWebEndEditFilterRulesManager : public CAXRequest {
public:
    CAXReqWebEndEditFilterRulesManager() : CAXRequest(kAXTypeWebEndEditFilterRulesManager) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    uint8_t m_save = 0;
    int32_t m_managerId = 0;
    int32_t m_kind = 0;
};

// 253: i32 manager id, kind, trigger kind, trigger value, rule position,
// command, then the list page's posted form (id: four-letter tag).
class CAXReqWebHandleSetupRuleSetCmd : public CAXRequest {
public:
    CAXReqWebHandleSetupRuleSetCmd() : CAXRequest(kAXTypeWebHandleSetupRuleSetCmd) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    int32_t m_managerId = -1;
    int32_t m_kind = 0;
    int32_t m_triggerKind = 0;
    int32_t m_triggerValue = 0;
    int32_t m_position = 0;
    int32_t m_command = 0;
    CAXDropdownData m_form;
};

// 255: i32 trigger kind, trigger value, manager id, kind, rule position, u8
// commit, then the rule's posted form.
class CAXReqWebEndFilterRuleEdit : public CAXRequest {
public:
    CAXReqWebEndFilterRuleEdit() : CAXRequest(kAXTypeWebEndFilterRuleEdit) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    int32_t m_triggerKind = 0;
    int32_t m_triggerValue = 0;
    int32_t m_managerId = 0;
    int32_t m_kind = 0;
    int32_t m_position = 0;
    uint8_t m_commit = 0;
    CAXDropdownData m_form;
};

// Base of the three responses: the header copy keeps the response's own type
// id, and each accepts the requests it may answer.
class CAXWebRuleRespBase : public CAXRequestResponse {
public:
    void CopyHeaderFrom(const CAXRequest& request) override;
    bool IsResponseTo(const CAXRequest& request) const override;

protected:
    explicit CAXWebRuleRespBase(uint16_t type) : CAXRequestResponse(type) {}
    virtual bool AcceptsRequestType(uint16_t type) const = 0;
};

// 250 (answers 249, 250 and 253): prefix, the manager's trigger lists, the
// labels, i16 web rights mask.
class CAXReqWebDispEditFilterRulesManagerResp : public CAXWebRuleRespBase {
public:
    CAXReqWebDispEditFilterRulesManagerResp() : CAXWebRuleRespBase(kAXTypeWebDispEditFilterRulesManager) {}
    bool Reset() override;
    AX_DECLARE_FIELDS;

    CAXDropdownData m_triggers;
    CFieldDisplayNameLookupList m_displayNames;
    int16_t m_listFlags = 0;

protected:
    bool AcceptsRequestType(uint16_t type) const override;
};

// 251 (answers 251, 253 and 255): prefix, the rule rows, labels, i16 web
// rights mask, heading, u8 some rule invalid, the auto-assignment list's own
// rule behind a presence byte (read as an auto-assignment rule; a sender
// points it at its rule), five choice lists (assignment events, filters,
// users, customers, event-based assignees), i32 page mode.
class CAXReqWebDispSetupFilterRuleListPageResp : public CAXWebRuleRespBase {
public:
    CAXReqWebDispSetupFilterRuleListPageResp();
    ~CAXReqWebDispSetupFilterRuleListPageResp() override;
    bool Reset() override;
    AX_DECLARE_FIELDS;

    CAXDropdownData m_rows;
    CFieldDisplayNameLookupList m_displayNames;
    int16_t m_listFlags = 0;
    CAXString m_heading;
    uint8_t m_someInvalid = 0;
    AXOwnedObject<CFilterRule> m_listRule;
    CAXDropdownData m_events;
    CAXDropdownData m_filters;
    CAXDropdownData m_users;
    CAXDropdownData m_customers;
    CAXDropdownData m_eventAssignees;
    int32_t m_mode = 2;

protected:
    bool AcceptsRequestType(uint16_t type) const override;
};

// 254 (answers 253 and 254): prefix, i32 manager kind, the templates or
// assignment events, the rule behind a presence byte (its class by the kind:
// 1 auto-assignment, 2 to 4 notification, else the plain rule), labels, i16
// web rights mask, i32 position, filters, event-based choices, users,
// customers, i32 owner id.
class CAXReqWebDispFilterRuleResp : public CAXWebRuleRespBase {
public:
    CAXReqWebDispFilterRuleResp();
    ~CAXReqWebDispFilterRuleResp() override;
    bool Reset() override;
    AX_DECLARE_FIELDS;

    int32_t m_kind = 0;
    CAXDropdownData m_choices;
    AXOwnedObject<CFilterRule> m_rule;
    CFieldDisplayNameLookupList m_displayNames;
    int16_t m_listFlags = 0;
    int32_t m_position = 0;
    CAXDropdownData m_filters;
    CAXDropdownData m_eventChoices;
    CAXDropdownData m_users;
    CAXDropdownData m_customers;
    int32_t m_ownerId = 0;

protected:
    bool AcceptsRequestType(uint16_t type) const override;
};
