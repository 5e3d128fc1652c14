/*
 * Registers the workflow configuration messages with the factory, resets them to their defaults
 * and defines their wire layout. An AX_FIELDS body serves writing and reading alike, so the order
 * of its io calls is the layout itself, and both peers must agree on it. Derived messages list the
 * fields of their base first, and a record kind goes ahead of the object whose class depends on
 * it. The icon upload is the exception, with a hand-written Write and Read that must mirror each
 * other. Dialogue responses take their header from the request but keep their own type, and match
 * a request by flags, sequence number and a list of accepted types.
 */
#include "messages/ax_workflow_config_messages.h"

#include <algorithm>
#include <initializer_list>

#include "foundation/protocol/ax_message_factory.h"
#include "model/defect_workflow.h"
#include "model/record_lock.h"

namespace {

// Linear search over a short list of message types, shared by the AcceptsRequestType methods
// below.
bool IsOneOfCodes(uint16_t type, std::initializer_list<uint16_t> types) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

// A workflow edit object whose class the record kind field ahead of it
// names: only the defect kind has one, so another kind with the presence
// byte set cannot be read.
template <class IO>
void OptionalEditObject(IO& io, AXOwnedObject<CDefectWorkflowEditObj>& holder, const int32_t& recordKind) {
    // The lambdas capture this buffer by reference, so the object writes and reads itself at the
    // current place in the stream, right behind its presence byte.
    CAXReqBuffer& buffer = io.Buffer();
    io.OptionalCustom(
        holder, [&](CDefectWorkflowEditObj& w) { w.WriteToBuffer(buffer); },
        [&](CDefectWorkflowEditObj& w) { return w.ReadFromBuffer(buffer); },
        [&]() -> CDefectWorkflowEditObj* {
            // recordKind refers to the message's own member and is looked at when the object is
            // created. Callers must therefore pass the kind through io first; otherwise a reader
            // would choose the class by the value the member held before.
            return recordKind == kRecordKindDefect ? new CDefectWorkflowEditObj() : nullptr;
        });
}

}  // namespace

// Every registration is tried even after one has failed: the call stands to the left of "&& ok",
// so it runs before the old result is looked at. With ok on the left, the first failure would skip
// all later classes. A single failure still makes the final result false.
bool RegisterWorkflowConfigMessages() {
    bool ok = true;
    ok = RegisterMessageClasses(kAXTypeLoadEditWorkflow, AXCreateRequest<CAXRequestLoadEditWorkflow>,
                                AXCreateResponse<CAXRequestLoadEditWorkflowResp>) &&
         ok;
    // A null creator marks a direction without a class in this family: the cancel request 204 has
    // no response class here.
    ok = RegisterMessageClasses(kAXTypeCancelEditWorkflow, AXCreateRequest<CAXRequestCancelEditWorkflow>,
                                nullptr) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeSaveEditWorkflow, AXCreateRequest<CAXRequestSaveEditWorkflow>,
                                AXCreateResponse<CAXRequestSaveEditWorkflowResp>) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeUpdateEditWorkflow, AXCreateRequest<CAXRequestUpdateEditWorkflow>,
                                nullptr) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeDefectWorkflowDefinition,
                                AXCreateRequest<CAXRequestDefectWorkflowDefinition>,
                                AXCreateResponse<CAXRequestDefectWorkflowDefinitionResp>) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeBeginConfigWorkflow, AXCreateRequest<CAXReqBeginConfigWorkflow>,
                                nullptr) &&
         ok;
    ok =
        RegisterMessageClasses(kAXTypeEndConfigWorkflow, AXCreateRequest<CAXReqEndConfigWorkflow>, nullptr) &&
        ok;
    ok = RegisterMessageClasses(kAXTypeDispConfigWorkflowDlg, AXCreateRequest<CAXReqDispConfigWorkflowDlg>,
                                AXCreateResponse<CAXReqDispConfigWorkflowDlgResp>) &&
         ok;
    // The reverse case, a response without a request class: warning 224 is sent in answer to other
    // requests, namely 221 and 234.
    ok = RegisterMessageClasses(kAXTypeConfigWorkflowWarning, nullptr,
                                AXCreateResponse<CAXReqConfigWorkflowWarningResp>) &&
         ok;
    // 225 has both classes, yet its response may also answer 222, the request that ends the
    // dialogue.
    ok =
        RegisterMessageClasses(kAXTypeEvaluateWorkflowEditObj, AXCreateRequest<CAXReqEvaluateWorkflowEditObj>,
                               AXCreateResponse<CAXReqEvaluateWorkflowEditObjResp>) &&
        ok;
    ok = RegisterMessageClasses(kAXTypeCfgWfTabPageAction, AXCreateRequest<CAXReqCfgWfTabPageAction>,
                                nullptr) &&
         ok;
    // Dialogues 227, 230, 231, 224, 235 and 237 are registered as responses alone; the requests
    // that lead to them carry other type numbers.
    ok = RegisterMessageClasses(kAXTypeGetStateDefinitionEditObj, nullptr,
                                AXCreateResponse<CAXReqGetStateDefinitionEditObjResp>) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeAddCommitEditStateDefinition,
                                AXCreateRequest<CAXReqAddCommitEditStateDefinition>, nullptr) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeEditStateTransition, AXCreateRequest<CAXReqEditStateTransition>,
                                nullptr) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeDispStateTransitionDlg, nullptr,
                                AXCreateResponse<CAXReqDispStateTransitionDlgResp>) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeDispWorkflowAssignRulesDlg, nullptr,
                                AXCreateResponse<CAXReqDispWorkflowAssignRulesDlgResp>) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeEditWorkflowAssignRules,
                                AXCreateRequest<CAXReqEditWorkflowAssignRules>, nullptr) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeUpdateEventDefinitionEdit,
                                AXCreateRequest<CAXReqUpdateEventDefinitionEdit>, nullptr) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeEventDefinitionEditAction,
                                AXCreateRequest<CAXReqEventDefinitionEditAction>, nullptr) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeDispEventDefinitionDlg, nullptr,
                                AXCreateResponse<CAXReqDispEventDefinitionDlgResp>) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeUploadEventDefWinIconFile,
                                AXCreateRequest<CAXReqUploadEventDefWinIconFile>, nullptr) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeDispEventDefFieldEditDlg, nullptr,
                                AXCreateResponse<CAXReqDispEventDefFieldEditDlgResp>) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeEventDefFieldEditAction,
                                AXCreateRequest<CAXReqEventDefFieldEditAction>, nullptr) &&
         ok;
    return ok;
}

// --- whole workflow ----------------------------------------------------------

bool CAXRequestLoadEditWorkflow::Reset() {
    // Same values as the member initialisers in the class, so a message used again starts out like
    // a new one. A changed default has to be changed in both places.
    m_recordKind = kRecordKindDefect;
    m_viewOnly = 0;
    return true;
}
AX_FIELDS(CAXRequestLoadEditWorkflow) {
    io.I32(m_recordKind);
    io.U8(m_viewOnly);
}

// Constructor and destructor are defined in this file because the header only forward-declares the
// edit object and the lock, while the owning holders need the complete types to destroy them.
CAXRequestLoadEditWorkflowResp::CAXRequestLoadEditWorkflowResp()
    : CAXRequestResponse(kAXTypeLoadEditWorkflow) {}
CAXRequestLoadEditWorkflowResp::~CAXRequestLoadEditWorkflowResp() = default;
bool CAXRequestLoadEditWorkflowResp::Reset() {
    m_workflow.Drop();
    m_lock.Drop();
    m_stamp = 0;
    return CAXRequestResponse::Reset();
}
AX_FIELDS(CAXRequestLoadEditWorkflowResp) {
    io.template BaseFields<CAXRequestResponse>(*this);
    io.I32(m_recordKind);
    io.U8(m_editable);
    // The kind was passed two fields earlier, so a reader already knows which class to create. The
    // lock below has one fixed class and needs no such field.
    OptionalEditObject(io, m_workflow, m_recordKind);
    io.Optional(m_lock);
    // The stamp stays last, so the fields before it keep their places for a peer that does not
    // know it.
    io.I32(m_stamp);
}

CAXRequestSaveEditWorkflow::CAXRequestSaveEditWorkflow() : CAXRequest(kAXTypeSaveEditWorkflow) {}
CAXRequestSaveEditWorkflow::~CAXRequestSaveEditWorkflow() = default;
bool CAXRequestSaveEditWorkflow::Reset() {
    m_recordKind = kRecordKindDefect;
    m_workflow.Drop();
    m_stamp = 0;
    return true;
}
AX_FIELDS(CAXRequestSaveEditWorkflow) {
    io.I32(m_recordKind);
    // With the defect kind and the presence byte set, a reader creates an edit object and fills
    // it. With the byte clear, the message carries no workflow, and the stamp follows at once.
    OptionalEditObject(io, m_workflow, m_recordKind);
    io.I32(m_stamp);
}

CAXRequestSaveEditWorkflowResp::CAXRequestSaveEditWorkflowResp()
    : CAXRequestResponse(kAXTypeSaveEditWorkflow) {}
CAXRequestSaveEditWorkflowResp::~CAXRequestSaveEditWorkflowResp() = default;
bool CAXRequestSaveEditWorkflowResp::Reset() {
    m_workflow.Drop();
    return CAXRequestResponse::Reset();
}
AX_FIELDS(CAXRequestSaveEditWorkflowResp) {
    io.template BaseFields<CAXRequestResponse>(*this);
    io.I32(m_recordKind);
    // The response carries the stored CDefectWorkflow and not the edit object, so
    // OptionalEditObject does not fit. The same rule is spelled out here: the kind comes first,
    // and a kind other than defect gives no object to read into.
    CAXReqBuffer& buffer = io.Buffer();
    io.OptionalCustom(
        m_workflow, [&](CDefectWorkflow& w) { w.WriteToBuffer(buffer); },
        [&](CDefectWorkflow& w) { return w.ReadFromBuffer(buffer); },
        [&]() -> CDefectWorkflow* {
            return m_recordKind == kRecordKindDefect ? new CDefectWorkflow() : nullptr;
        });
}

CAXRequestDefectWorkflowDefinitionResp::CAXRequestDefectWorkflowDefinitionResp()
    : CAXRequestResponse(kAXTypeDefectWorkflowDefinition) {}
CAXRequestDefectWorkflowDefinitionResp::~CAXRequestDefectWorkflowDefinitionResp() = default;
bool CAXRequestDefectWorkflowDefinitionResp::Reset() {
    m_workflow.Drop();
    return CAXRequestResponse::Reset();
}
AX_FIELDS(CAXRequestDefectWorkflowDefinitionResp) {
    io.template BaseFields<CAXRequestResponse>(*this);
    // No kind field goes ahead of this workflow, since its class is fixed; the presence byte alone
    // tells whether one follows.
    io.Optional(m_workflow);
}

// --- dialogue requests -------------------------------------------------------

bool CAXReqWebConfigWorkflowBase::Reset() {
    // Derived requests reset their own fields and then call this, so the selection and the base
    // page are cleared for them too.
    m_selection = 0;
    m_secondSelection = 0;
    m_selectionSet = 0;
    m_basePage = 0;
    return true;
}
AX_FIELDS(CAXReqWebConfigWorkflowBase) {
    // These four fields take 4 + 4 + 1 + 4 = 13 bytes and lie ahead of the fields of every request
    // that lists this base. A field added here moves all of those along.
    io.I32(m_selection);
    io.I32(m_secondSelection);
    io.U8(m_selectionSet);
    io.I32(m_basePage);
}

bool CAXReqEndConfigWorkflow::Reset() {
    m_save = 0;
    m_saveDespiteWarnings = 0;
    return CAXReqWebConfigWorkflowBase::Reset();
}
AX_FIELDS(CAXReqEndConfigWorkflow) {
    // The base goes first, so the save byte lies 13 bytes into the body and the byte for saving
    // despite warnings right behind it.
    io.template BaseFields<CAXReqWebConfigWorkflowBase>(*this);
    io.U8(m_save);
    io.U8(m_saveDespiteWarnings);
}

bool CAXReqDispConfigWorkflowDlg::Reset() {
    m_switchPage = 0;
    return CAXReqWebConfigWorkflowBase::Reset();
}
AX_FIELDS(CAXReqDispConfigWorkflowDlg) {
    io.template BaseFields<CAXReqWebConfigWorkflowBase>(*this);
    io.U8(m_switchPage);
}

bool CAXReqCfgWfTabPageAction::Reset() {
    // Page -1 and action 8 are not zero, so clearing the fields to zero would not do. Both repeat
    // the member initialisers.
    m_page = -1;
    m_action = 8;
    m_itemId = 0;
    m_flag = 0;
    return CAXReqWebConfigWorkflowBase::Reset();
}
AX_FIELDS(CAXReqCfgWfTabPageAction) {
    io.template BaseFields<CAXReqWebConfigWorkflowBase>(*this);
    // This page is a field apart from the base's m_basePage, which has already travelled with the
    // base fields. Both are sent, and they may differ.
    io.I32(m_page);
    io.I32(m_action);
    io.I32(m_itemId);
    io.U8(m_flag);
}

bool CAXReqAddCommitEditStateDefinition::Reset() {
    m_name.Empty();
    m_description.Empty();
    m_attributes = 1;
    m_position = 0;
    m_flag = 0;
    // State id 0 asks for a new state, so a reset message stands for an addition until an existing
    // id is filled in.
    m_stateId = 0;
    return CAXReqWebConfigWorkflowBase::Reset();
}
AX_FIELDS(CAXReqAddCommitEditStateDefinition) {
    io.template BaseFields<CAXReqWebConfigWorkflowBase>(*this);
    io.Str(m_name);
    io.Str(m_description);
    io.I16(m_attributes);
    io.I32(m_position);
    io.U8(m_flag);
    io.I32(m_stateId);
}

bool CAXReqEditStateTransition::Reset() {
    m_stateId = 0;
    m_action = 5;
    m_allowEvent = 0;
    m_removeEvent = 0;
    // There is no base reset to call: this request derives straight from CAXRequest and carries
    // none of the selection fields of 222, 223, 225, 226 and 228.
    return true;
}
AX_FIELDS(CAXReqEditStateTransition) {
    io.I32(m_stateId);
    io.I32(m_action);
    io.I32(m_allowEvent);
    io.I32(m_removeEvent);
}

bool CAXReqEditWorkflowAssignRules::Reset() {
    m_stateId = 0;
    m_selectedEntry = 0;
    m_action = 4;
    // The option starts at 1, as it does in the responses 223 and 231 that show it.
    m_multiRule = 1;
    m_onlyAssigned = 0;
    return true;
}
AX_FIELDS(CAXReqEditWorkflowAssignRules) {
    io.I32(m_stateId);
    io.I32(m_selectedEntry);
    io.I32(m_action);
    io.I16(m_multiRule);
    io.U8(m_onlyAssigned);
}

bool CAXReqUpdateEventDefinitionEdit::Reset() {
    m_switchPage = 0;
    m_page = -1;
    m_part = 0;
    m_eventId = 0;
    m_values.Clear();
    // Apply starts set, while the switch page byte starts clear. Request 234 gets both defaults
    // through its call of this method.
    m_apply = 1;
    return true;
}
AX_FIELDS(CAXReqUpdateEventDefinitionEdit) {
    io.U8(m_switchPage);
    io.I32(m_page);
    io.I16(m_part);
    io.I32(m_eventId);
    // The edited values are a list of variable length, so the place of the apply byte depends on
    // them and it can be found only by reading the list first.
    io.Dropdown(m_values);
    io.U8(m_apply);
}

bool CAXReqEventDefinitionEditAction::Reset() {
    m_action = 7;
    m_confirm = 0;
    return CAXReqUpdateEventDefinitionEdit::Reset();
}
AX_FIELDS(CAXReqEventDefinitionEditAction) {
    // All fields of 233 come first, including its closing apply byte, and the action follows. A
    // field added at the end of 233 would thus land in the middle of 234.
    io.template BaseFields<CAXReqUpdateEventDefinitionEdit>(*this);
    io.I32(m_action);
    io.U8(m_confirm);
}

bool CAXReqUploadEventDefWinIconFile::Reset() {
    m_eventId = 0;
    return CAXRequestFileTransfer::Reset();
}
// The file fields go first and the event id behind them. The id is written whatever the base
// returns, and the caller gets the base's result.
bool CAXReqUploadEventDefWinIconFile::Write(CAXReqBuffer& buffer) {
    const bool ok = CAXRequestFileTransfer::Write(buffer);
    buffer.WriteInt(m_eventId);
    return ok;
}
// Mirror of Write: the base has to consume its fields before the id can be read from the right
// place. When the base reports failure, the id read after it means nothing, and the false result
// says so.
bool CAXReqUploadEventDefWinIconFile::Read(CAXReqBuffer& buffer) {
    const bool ok = CAXRequestFileTransfer::Read(buffer);
    m_eventId = buffer.ReadInt();
    return ok;
}

bool CAXReqEventDefFieldEditAction::Reset() {
    m_eventId = 0;
    m_part = 0;
    m_flag = 0;
    m_text1.Empty();
    m_text2.Empty();
    m_text3.Empty();
    return true;
}
AX_FIELDS(CAXReqEventDefFieldEditAction) {
    io.I32(m_eventId);
    // The part is 16 bits wide here and in 233 and 237; reading it as 32 bits would take in the
    // flag and the start of the first text.
    io.I16(m_part);
    io.U8(m_flag);
    io.Str(m_text1);
    io.Str(m_text2);
    io.Str(m_text3);
}

// --- dialogue responses ------------------------------------------------------

void CAXReqWebConfigWorkflowRespBase::CopyHeaderFrom(const CAXRequest& request) {
    SetSequence(request.GetSequence());
    SetSessionId(request.GetSessionId());
    // The flag is only added: a response that already has it keeps it, even when the request lacks
    // it.
    if (request.HasFlags(kFlagCompressAllowed)) AddFlags(kFlagCompressAllowed);
}

// CopyHeaderFrom does not set the response flag, so it has to be set separately before this can
// return true. A response with the error flag matches no request here, even if its number and type
// fit.
bool CAXReqWebConfigWorkflowRespBase::IsResponseTo(const CAXRequest& request) const {
    return HasFlags(kFlagResponse) && !HasFlags(kFlagError) && GetSequence() == request.GetSequence() &&
           AcceptsRequestType(request.GetType());
}

// The main dialogue comes back after its own request 223, after 221 opens the configuration, and
// after the actions 226, 228, 229, 232 and 234.
bool CAXReqDispConfigWorkflowDlgResp::AcceptsRequestType(uint16_t type) const {
    return IsOneOfCodes(type, {223, 221, 226, 228, 229, 232, 234});
}
// Its own number 224 is absent from the list because no request class is registered under it.
bool CAXReqConfigWorkflowWarningResp::AcceptsRequestType(uint16_t type) const {
    return IsOneOfCodes(type, {221, 234});
}
// Besides 225 itself, 222 is accepted, so ending the dialogue may bring back an evaluation result.
bool CAXReqEvaluateWorkflowEditObjResp::AcceptsRequestType(uint16_t type) const {
    return IsOneOfCodes(type, {225, 222});
}
// 226 is also accepted by 223, 230, 231 and 235. A tab page action can thus lead to five different
// dialogues, and the sender has to look at the response's type to learn which one it got.
bool CAXReqGetStateDefinitionEditObjResp::AcceptsRequestType(uint16_t type) const {
    return IsOneOfCodes(type, {227, 226});
}
bool CAXReqDispStateTransitionDlgResp::AcceptsRequestType(uint16_t type) const {
    return IsOneOfCodes(type, {230, 226, 229});
}
// Request 232 is accepted here and by 223, so an edit of the assignment rules may show this
// dialogue again or lead back to the main one.
bool CAXReqDispWorkflowAssignRulesDlgResp::AcceptsRequestType(uint16_t type) const {
    return IsOneOfCodes(type, {231, 226, 232});
}
// Requests 233, 234, 236 and 238 edit an event definition and may all lead to this dialogue. The
// codes 164 and 165 have no constant in this family's header.
bool CAXReqDispEventDefinitionDlgResp::AcceptsRequestType(uint16_t type) const {
    return IsOneOfCodes(type, {235, 164, 165, 226, 233, 234, 236, 238});
}
// An event action 234 may open this dialogue; it may equally be answered by 223, 224 or 235.
bool CAXReqDispEventDefFieldEditDlgResp::AcceptsRequestType(uint16_t type) const {
    return IsOneOfCodes(type, {237, 234});
}

bool CAXReqDispConfigWorkflowDlgResp::Reset() {
    // The mode falls back to viewing, so a response that nobody filled in does not announce
    // editing. The other dialogue responses with a mode do the same.
    m_mode = kAXWorkflowViewing;
    m_currentPage = 0;
    // The loop goes over pointers to the members, so the lists themselves are cleared and not
    // copies of them.
    for (CAXDropdownData* list : {&m_items, &m_events, &m_assignRules, &m_transitionStates}) list->Clear();
    m_onlyAssigned = 0;
    m_multiRule = 1;
    m_displayNames.Clear();
    m_listFlags = 0;
    // The dialogue base adds no fields of its own, so the call goes straight to
    // CAXRequestResponse, as does the BaseFields line below.
    return CAXRequestResponse::Reset();
}
AX_FIELDS(CAXReqDispConfigWorkflowDlgResp) {
    io.template BaseFields<CAXRequestResponse>(*this);
    io.I32(m_mode);
    io.I32(m_currentPage);
    io.Dropdown(m_items);
    io.Dropdown(m_events);
    io.Dropdown(m_assignRules);
    io.Dropdown(m_transitionStates);
    io.U8(m_onlyAssigned);
    io.I16(m_multiRule);
    AXClearedObject(io, m_displayNames);
    // Here and in 235 the flags follow the display names, while in 227, 230, 231 and 237 they come
    // ahead of them. The endings of these layouts are therefore not interchangeable.
    io.I16(m_listFlags);
}

bool CAXReqConfigWorkflowWarningResp::Reset() {
    m_warning.Empty();
    return CAXRequestResponse::Reset();
}
AX_FIELDS(CAXReqConfigWorkflowWarningResp) {
    io.template BaseFields<CAXRequestResponse>(*this);
    io.Str(m_warning);
}

bool CAXReqEvaluateWorkflowEditObjResp::Reset() {
    m_result = 0;
    m_resultText.Empty();
    // The inherited response fields are reset although this message does not send them, so no old
    // status stays behind in memory.
    return CAXRequestResponse::Reset();
}
// No response prefix: the status travels in the header flags alone.
AX_FIELDS(CAXReqEvaluateWorkflowEditObjResp) {
    // The result is the first byte of the body. A BaseFields line, as the other responses have,
    // would move it and break the layout.
    io.U8(m_result);
    io.Str(m_resultText);
}

// Defined here for the same reason as the load response: the header only forward-declares the
// state edit object that the holder owns.
CAXReqGetStateDefinitionEditObjResp::CAXReqGetStateDefinitionEditObjResp()
    : CAXReqWebConfigWorkflowRespBase(kAXTypeGetStateDefinitionEditObj) {}
CAXReqGetStateDefinitionEditObjResp::~CAXReqGetStateDefinitionEditObjResp() = default;
bool CAXReqGetStateDefinitionEditObjResp::Reset() {
    m_mode = kAXWorkflowViewing;
    m_state.Drop();
    m_listFlags = 0;
    m_displayNames.Clear();
    return CAXRequestResponse::Reset();
}
AX_FIELDS(CAXReqGetStateDefinitionEditObjResp) {
    io.template BaseFields<CAXRequestResponse>(*this);
    io.I32(m_mode);
    CAXReqBuffer& buffer = io.Buffer();
    // The object is written through WriteFull and read through ReadFromBuffer, so a change to the
    // layout of one needs the same change in the other. Its class is fixed, and the creator needs
    // no kind field.
    io.OptionalCustom(
        m_state, [&](CDefectStateDefinitionEditObj& s) { s.WriteFull(buffer); },
        [&](CDefectStateDefinitionEditObj& s) { return s.ReadFromBuffer(buffer); },
        [] { return new CDefectStateDefinitionEditObj(); });
    io.I16(m_listFlags);
    AXClearedObject(io, m_displayNames);
}

bool CAXReqDispStateTransitionDlgResp::Reset() {
    m_stateName.Empty();
    m_mode = kAXWorkflowViewing;
    m_listFlags = 0;
    m_eventsToAllow.Clear();
    m_eventsToRemove.Clear();
    m_displayNames.Clear();
    m_stateId = 0;
    return CAXRequestResponse::Reset();
}
AX_FIELDS(CAXReqDispStateTransitionDlgResp) {
    io.template BaseFields<CAXRequestResponse>(*this);
    io.Str(m_stateName);
    io.I32(m_mode);
    io.I16(m_listFlags);
    // Both lists have the same type, so the compiler would not notice if they changed places; the
    // events to allow must stay ahead of those to remove.
    io.Dropdown(m_eventsToAllow);
    io.Dropdown(m_eventsToRemove);
    AXClearedObject(io, m_displayNames);
    io.I32(m_stateId);
}

bool CAXReqDispWorkflowAssignRulesDlgResp::Reset() {
    m_stateId = 0;
    m_stateName.Empty();
    m_mode = kAXWorkflowViewing;
    m_onlyAssigned = 0;
    m_multiRule = 1;
    m_listFlags = 0;
    m_displayNames.Clear();
    m_rules.Clear();
    return CAXRequestResponse::Reset();
}
AX_FIELDS(CAXReqDispWorkflowAssignRulesDlgResp) {
    io.template BaseFields<CAXRequestResponse>(*this);
    io.I32(m_stateId);
    io.Str(m_stateName);
    io.I32(m_mode);
    io.U8(m_onlyAssigned);
    io.I16(m_multiRule);
    io.I16(m_listFlags);
    AXClearedObject(io, m_displayNames);
    // The rules end this message, behind the display names; in 223 they lie among the four lists
    // near the start.
    io.Dropdown(m_rules);
}

bool CAXReqDispEventDefinitionDlgResp::Reset() {
    m_eventId = 0;
    m_page = 0;
    m_Name.Empty();
    m_Description.Empty();
    m_Informational = m_AllowAttachments = m_TrackTime = m_IncludeInReleaseNotes = 0;
    m_AssignmentEffect = 0;
    m_TimeTotalOption = 0;
    m_resultingStateChoices.Clear();
    // Empties the array by giving its whole count first and then position 1: with three ids the
    // call is RemoveItems(3, 1).
    m_resultingStates.RemoveItems(static_cast<uint32_t>(m_resultingStates.GetCount()), 1);
    m_eventFields.Clear();
    m_IconPath.Empty();
    m_ShowIconOnToolbar = 0;
    m_iconChoice.Clear();
    m_mode = kAXWorkflowViewing;
    m_displayNames.Clear();
    m_listFlags = 0;
    m_editFlag = 0;
    m_newEvent = 0;
    return CAXRequestResponse::Reset();
}
AX_FIELDS(CAXReqDispEventDefinitionDlgResp) {
    io.template BaseFields<CAXRequestResponse>(*this);
    io.I32(m_eventId);
    io.I32(m_page);
    io.Str(m_Name);
    io.Str(m_Description);
    // Four single bytes and then two 16-bit values, 4 + 2 + 2 = 8 bytes in all, lie between the
    // description and the first list. A changed width would shift everything after it.
    io.U8(m_Informational);
    io.U8(m_AllowAttachments);
    io.U8(m_TrackTime);
    io.U8(m_IncludeInReleaseNotes);
    io.I16(m_AssignmentEffect);
    io.I16(m_TimeTotalOption);
    io.Dropdown(m_resultingStateChoices);
    // The resulting states travel as an array of ids, apart from the dropdown list of choices just
    // before them.
    io.Ids(m_resultingStates);
    io.Dropdown(m_eventFields);
    io.Str(m_IconPath);
    io.U8(m_ShowIconOnToolbar);
    io.Dropdown(m_iconChoice);
    io.I32(m_mode);
    AXClearedObject(io, m_displayNames);
    io.I16(m_listFlags);
    io.U8(m_editFlag);
    io.U8(m_newEvent);
}

bool CAXReqDispEventDefFieldEditDlgResp::Reset() {
    m_eventId = 0;
    // The part starts at -1 here but at 0 in request 238, each as in its class, so the two
    // defaults must not be taken for the same.
    m_part = -1;
    m_mode = kAXWorkflowViewing;
    m_text1.Empty();
    m_text2.Empty();
    m_text3.Empty();
    m_listFlags = 0;
    m_displayNames.Clear();
    return CAXRequestResponse::Reset();
}
AX_FIELDS(CAXReqDispEventDefFieldEditDlgResp) {
    io.template BaseFields<CAXRequestResponse>(*this);
    // Event id, part and mode take 4 + 2 + 4 = 10 bytes between the response prefix and the first
    // text. The three texts follow in the same order as in request 238.
    io.I32(m_eventId);
    io.I16(m_part);
    io.I32(m_mode);
    io.Str(m_text1);
    io.Str(m_text2);
    io.Str(m_text3);
    io.I16(m_listFlags);
    AXClearedObject(io, m_displayNames);
}
