/*
 * Registers and encodes the messages by which web clients edit filter rules. A message has a
 * single field list that serves both writing and reading, so the order of the io calls is the wire
 * format and both sides need the same order. A response takes sequence and session from its
 * request through CopyHeaderFrom, and IsResponseTo later uses the sequence and the request type to
 * pair the two.
 */
#include "messages/ax_web_rule_messages.h"

#include <initializer_list>

#include "foundation/protocol/ax_message_factory.h"
#include "model/rule.h"

namespace {

bool IsOneOf(uint16_t type, std::initializer_list<uint16_t> types) {
    for (uint16_t t : types)
        if (t == type) return true;
    return false;
}

}  // namespace

// The registration call stands to the left of && ok, so it runs even after an earlier one failed;
// written the other way round, the first failure would leave the remaining types unregistered. The
// result is true just when every call succeeded. A null creator marks a direction for which the
// type has no class.
bool RegisterWebRuleMessages() {
    bool ok = true;
    ok = RegisterMessageClasses(kAXTypeWebBeginEditFilterRulesManager,
                                AXCreateRequest<CAXReqWebBeginEditFilterRulesManager>, nullptr) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeWebDispEditFilterRulesManager, nullptr,
                                AXCreateResponse<CAXReqWebDispEditFilterRulesManagerResp>) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeWebDispSetupFilterRuleListPage,
                                AXCreateRequest<CAXReqWebDispSetupFilterRuleListPage>,
                                AXCreateResponse<CAXReqWebDispSetupFilterRuleListPageResp>) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeWebEndEditFilterRulesManager,
                                AXCreateRequest<CAXReqWebEndEditFilterRulesManager>, nullptr) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeWebHandleSetupRuleSetCmd,
                                AXCreateRequest<CAXReqWebHandleSetupRuleSetCmd>, nullptr) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeWebDispFilterRule, nullptr,
                                AXCreateResponse<CAXReqWebDispFilterRuleResp>) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeWebEndFilterRuleEdit, AXCreateRequest<CAXReqWebEndFilterRuleEdit>,
                                nullptr) &&
         ok;
    return ok;
}

bool CAXReqWebBeginEditFilterRulesManager::Reset() {
    m_managerId = 0;
    m_kind = 0;
    return true;
}
AX_FIELDS(CAXReqWebBeginEditFilterRulesManager) {
    io.I32(m_managerId);
    io.I32(m_kind);
}

bool CAXReqWebDispSetupFilterRuleListPage::Reset() {
    m_managerId = m_kind = m_triggerKind = m_triggerValue = m_position = 0;
    return true;
}
AX_FIELDS(CAXReqWebDispSetupFilterRuleListPage) {
    io.I32(m_managerId);
    io.I32(m_kind);
    io.I32(m_triggerKind);
    io.I32(m_triggerValue);
    io.I32(m_position);
}

bool CAXReqWebEndEditFilterRulesManager::Reset() {
    m_save = 0;
    m_managerId = m_kind = 0;
    return true;
}
AX_FIELDS(CAXReqWebEndEditFilterRulesManager) {
    io.U8(m_save);
    io.I32(m_managerId);
    io.I32(m_kind);
}

bool CAXReqWebHandleSetupRuleSetCmd::Reset() {
    // The manager id falls back to -1 here and not to 0 as in the other requests.
    m_managerId = -1;
    m_kind = m_triggerKind = m_triggerValue = m_position = m_command = 0;
    m_form.Clear();
    return true;
}
AX_FIELDS(CAXReqWebHandleSetupRuleSetCmd) {
    io.I32(m_managerId);
    io.I32(m_kind);
    io.I32(m_triggerKind);
    io.I32(m_triggerValue);
    io.I32(m_position);
    io.I32(m_command);
    io.Dropdown(m_form);
}

bool CAXReqWebEndFilterRuleEdit::Reset() {
    m_triggerKind = m_triggerValue = m_managerId = m_kind = m_position = 0;
    m_commit = 0;
    m_form.Clear();
    return true;
}
// The trigger pair precedes the manager id, the reverse of the list page request, so field lists
// cannot be copied between the two.
AX_FIELDS(CAXReqWebEndFilterRuleEdit) {
    io.I32(m_triggerKind);
    io.I32(m_triggerValue);
    io.I32(m_managerId);
    io.I32(m_kind);
    io.I32(m_position);
    io.U8(m_commit);
    io.Dropdown(m_form);
}

// Has to run before IsResponseTo can match, as that compares the sequence. The compress flag is
// added when the request had it but not removed otherwise, so a response that already carries it
// keeps it.
void CAXWebRuleRespBase::CopyHeaderFrom(const CAXRequest& request) {
    SetSequence(request.GetSequence());
    SetSessionId(request.GetSessionId());
    if (request.HasFlags(kFlagCompressAllowed)) AddFlags(kFlagCompressAllowed);
}

// A response flagged as an error does not match even with the right sequence. For example, a list
// page response with sequence 7 can match a request of type 251 with sequence 7, but not one of
// type 249. The session id is not compared.
bool CAXWebRuleRespBase::IsResponseTo(const CAXRequest& request) const {
    return HasFlags(kFlagResponse) && !HasFlags(kFlagError) && GetSequence() == request.GetSequence() &&
           AcceptsRequestType(request.GetType());
}

bool CAXReqWebDispEditFilterRulesManagerResp::Reset() {
    m_triggers.Clear();
    m_displayNames.Clear();
    m_listFlags = 0;
    return CAXRequestResponse::Reset();
}
bool CAXReqWebDispEditFilterRulesManagerResp::AcceptsRequestType(uint16_t type) const {
    // Type 253 is accepted by all three response classes here, so that request type alone does not
    // tell which class will answer it.
    return IsOneOf(type, {249, 250, 253});
}
AX_FIELDS(CAXReqWebDispEditFilterRulesManagerResp) {
    io.template BaseFields<CAXRequestResponse>(*this);
    io.Dropdown(m_triggers);
    AXClearedObject(io, m_displayNames);
    io.I16(m_listFlags);
}

CAXReqWebDispSetupFilterRuleListPageResp::CAXReqWebDispSetupFilterRuleListPageResp()
    : CAXWebRuleRespBase(kAXTypeWebDispSetupFilterRuleListPage) {}
CAXReqWebDispSetupFilterRuleListPageResp::~CAXReqWebDispSetupFilterRuleListPageResp() = default;
bool CAXReqWebDispSetupFilterRuleListPageResp::Reset() {
    m_rows.Clear();
    m_displayNames.Clear();
    m_listFlags = 0;
    m_heading.Empty();
    m_someInvalid = 0;
    m_listRule.Drop();
    // A dropdown added to the message has to be added here as well, or a reused message keeps its
    // old entries.
    for (CAXDropdownData* list : {&m_events, &m_filters, &m_users, &m_customers, &m_eventAssignees})
        list->Clear();
    m_mode = 2;
    return CAXRequestResponse::Reset();
}
bool CAXReqWebDispSetupFilterRuleListPageResp::AcceptsRequestType(uint16_t type) const {
    return IsOneOf(type, {251, 253, 255});
}
AX_FIELDS(CAXReqWebDispSetupFilterRuleListPageResp) {
    // The rule reads and writes itself on the raw buffer behind io, so its bytes land at its place
    // in the field order.
    CAXReqBuffer& buffer = io.Buffer();
    io.template BaseFields<CAXRequestResponse>(*this);
    io.Dropdown(m_rows);
    AXClearedObject(io, m_displayNames);
    io.I16(m_listFlags);
    io.Str(m_heading);
    io.U8(m_someInvalid);
    // The three functions write, read and create the rule. The reader creates a CAutoAssignRule
    // whatever was sent, so a rule sent here must have that class's encoding.
    io.OptionalCustom(
        m_listRule, [&](CFilterRule& rule) { rule.WriteToBuffer(buffer); },
        [&](CFilterRule& rule) { return rule.ReadFromBuffer(buffer); },
        []() -> CFilterRule* { return new CAutoAssignRule(); });
    io.Dropdown(m_events);
    io.Dropdown(m_filters);
    io.Dropdown(m_users);
    io.Dropdown(m_customers);
    io.Dropdown(m_eventAssignees);
    io.I32(m_mode);
}

CAXReqWebDispFilterRuleResp::CAXReqWebDispFilterRuleResp() : CAXWebRuleRespBase(kAXTypeWebDispFilterRule) {}
CAXReqWebDispFilterRuleResp::~CAXReqWebDispFilterRuleResp() = default;
bool CAXReqWebDispFilterRuleResp::Reset() {
    m_kind = 0;
    m_choices.Clear();
    m_rule.Drop();
    m_displayNames.Clear();
    m_listFlags = 0;
    m_position = 0;
    for (CAXDropdownData* list : {&m_filters, &m_eventChoices, &m_users, &m_customers}) list->Clear();
    m_ownerId = 0;
    return CAXRequestResponse::Reset();
}
bool CAXReqWebDispFilterRuleResp::AcceptsRequestType(uint16_t type) const {
    return IsOneOf(type, {253, 254});
}
AX_FIELDS(CAXReqWebDispFilterRuleResp) {
    CAXReqBuffer& buffer = io.Buffer();
    io.template BaseFields<CAXRequestResponse>(*this);
    io.I32(m_kind);
    io.Dropdown(m_choices);
    // Taken after the kind has been read, because the rule's class depends on it; with the kind
    // behind the rule, the reader would choose from a stale value.
    const int32_t kind = m_kind;
    io.OptionalCustom(
        m_rule, [&](CFilterRule& rule) { rule.WriteToBuffer(buffer); },
        [&](CFilterRule& rule) { return rule.ReadFromBuffer(buffer); },
        [kind]() -> CFilterRule* {
            // The class must fit the encoding the sender wrote, so m_kind has to agree with m_rule
            // before writing. Both ends of the notify range are included, and a kind outside these
            // cases gives a plain CFilterRule.
            if (kind == kAXRulesAutoAssign) return new CAutoAssignRule();
            if (kind >= kAXRulesNotify && kind <= kAXRulesOtherNotify) return new CNotifyRule();
            return new CFilterRule();
        });
    AXClearedObject(io, m_displayNames);
    io.I16(m_listFlags);
    io.I32(m_position);
    io.Dropdown(m_filters);
    io.Dropdown(m_eventChoices);
    io.Dropdown(m_users);
    io.Dropdown(m_customers);
    io.I32(m_ownerId);
}
