/*
 * Registers, clears and lays out the messages that fetch a rule set for editing and send it back.
 * Each message gives its wire layout once, in an AX_FIELDS list whose order is the order of the
 * bytes; both responses put the fields of CAXRequestResponse first. The change stamp read with a
 * rule set goes back in the request that ends the edit. Reset brings a message to the same values
 * as a newly built one and drops the objects it owns.
 */
#include "messages/ax_rule_messages.h"

#include "foundation/protocol/ax_message_factory.h"
#include "model/record_lock.h"
#include "model/rule_manager.h"

bool RegisterRuleMessages() {
    bool ok = true;
    // The call stands left of && so that it runs even after an earlier registration failed; with
    // ok first, one failure would skip the rest.
    ok = RegisterMessageClasses(kAXTypeGetNotifyRulesManagerForEdit,
                                AXCreateRequest<CAXReqGetNotifyRulesManagerForEdit>,
                                AXCreateResponse<CAXReqGetNotifyRulesManagerForEditResp>) &&
         ok;
    // A null response creator: types 244 and 258 have no response class of their own in this
    // family.
    ok = RegisterMessageClasses(kAXTypeEndEditOfNotifyRulesManager,
                                AXCreateRequest<CAXReqEndEditOfNotifyRulesManager>, nullptr) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeEditAutoAssignRulesManager,
                                AXCreateRequest<CAXReqEditAutoAssignRulesManager>,
                                AXCreateResponse<CAXReqEditAutoAssignRulesManagerResp>) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeSaveCancelAutoAssignRulesManager,
                                AXCreateRequest<CAXReqSaveCancelAutoAssignRulesManager>, nullptr) &&
         ok;
    return ok;
}

bool CAXReqGetNotifyRulesManagerForEdit::Reset() {
    m_lockId = -1;
    return true;
}
AX_FIELDS(CAXReqGetNotifyRulesManagerForEdit) {
    io.I32(m_lockId);
}

CAXReqGetNotifyRulesManagerForEditResp::CAXReqGetNotifyRulesManagerForEditResp()
    : CAXRequestResponse(kAXTypeGetNotifyRulesManagerForEdit) {}
// Defined here because the header only forward-declares the rules manager and the lock, and
// destroying owned objects needs their full types.
CAXReqGetNotifyRulesManagerForEditResp::~CAXReqGetNotifyRulesManagerForEditResp() = default;
bool CAXReqGetNotifyRulesManagerForEditResp::Reset() {
    m_manager.Drop();
    m_lock.Drop();
    m_stamp = 0;
    return CAXRequestResponse::Reset();
}
AX_FIELDS(CAXReqGetNotifyRulesManagerForEditResp) {
    io.template BaseFields<CAXRequestResponse>(*this);
    io.Optional(m_manager);
    io.Optional(m_lock);
    io.I32(m_stamp);
}

CAXReqEndEditOfNotifyRulesManager::CAXReqEndEditOfNotifyRulesManager()
    : CAXRequest(kAXTypeEndEditOfNotifyRulesManager) {}
CAXReqEndEditOfNotifyRulesManager::~CAXReqEndEditOfNotifyRulesManager() = default;
bool CAXReqEndEditOfNotifyRulesManager::Reset() {
    m_save = 0;
    m_manager.Drop();
    // Unset is -1, not 0, and goes out as four 0xff bytes.
    m_lockId = -1;
    m_stamp = 0;
    return true;
}
AX_FIELDS(CAXReqEndEditOfNotifyRulesManager) {
    io.U8(m_save);
    io.Optional(m_manager);
    io.I32(m_lockId);
    io.I32(m_stamp);
}

bool CAXReqEditAutoAssignRulesManager::Reset() {
    m_edit = 0;
    return true;
}
AX_FIELDS(CAXReqEditAutoAssignRulesManager) {
    io.U8(m_edit);
}

CAXReqEditAutoAssignRulesManagerResp::CAXReqEditAutoAssignRulesManagerResp()
    : CAXRequestResponse(kAXTypeEditAutoAssignRulesManager) {}
CAXReqEditAutoAssignRulesManagerResp::~CAXReqEditAutoAssignRulesManagerResp() = default;
bool CAXReqEditAutoAssignRulesManagerResp::Reset() {
    m_manager.Drop();
    m_lock.Drop();
    m_stamp = 0;
    return CAXRequestResponse::Reset();
}
AX_FIELDS(CAXReqEditAutoAssignRulesManagerResp) {
    io.template BaseFields<CAXRequestResponse>(*this);
    io.Optional(m_manager);
    io.Optional(m_lock);
    io.I32(m_stamp);
}

CAXReqSaveCancelAutoAssignRulesManager::CAXReqSaveCancelAutoAssignRulesManager()
    : CAXRequest(kAXTypeSaveCancelAutoAssignRulesManager) {}
CAXReqSaveCancelAutoAssignRulesManager::~CAXReqSaveCancelAutoAssignRulesManager() = default;
bool CAXReqSaveCancelAutoAssignRulesManager::Reset() {
    m_save = 0;
    m_manager.Drop();
    m_stamp = 0;
    return true;
}
// There is no lock id here, unlike type 244, so an empty message takes 1 + 1 + 4 = 6 bytes against
// 10.
AX_FIELDS(CAXReqSaveCancelAutoAssignRulesManager) {
    io.U8(m_save);
    io.Optional(m_manager);
    io.I32(m_stamp);
}
