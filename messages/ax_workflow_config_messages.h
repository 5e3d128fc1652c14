// The workflow configuration messages: read, lock and store the whole defect
// workflow for the desktop client, and drive the web pages' workflow
// configuration dialogue step by step, where each request names a page, a
// selection and an action and the server answers with the dialogue to show
// next. One thread at a time per message.
#pragma once

#include <cstdint>

#include "messages/ax_message_fields.h"
#include "model/field_display_name.h"

class CDefectStateDefinitionEditObj;
class CDefectWorkflow;
class CDefectWorkflowEditObj;
class CRecordLock;

constexpr uint16_t kAXTypeLoadEditWorkflow = 203;
constexpr uint16_t kAXTypeCancelEditWorkflow = 204;
constexpr uint16_t kAXTypeSaveEditWorkflow = 205;
constexpr uint16_t kAXTypeUpdateEditWorkflow = 206;
constexpr uint16_t kAXTypeDefectWorkflowDefinition = 207;
constexpr uint16_t kAXTypeBeginConfigWorkflow = 221;
constexpr uint16_t kAXTypeEndConfigWorkflow = 222;
constexpr uint16_t kAXTypeDispConfigWorkflowDlg = 223;
constexpr uint16_t kAXTypeConfigWorkflowWarning = 224;
constexpr uint16_t kAXTypeEvaluateWorkflowEditObj = 225;
constexpr uint16_t kAXTypeCfgWfTabPageAction = 226;
constexpr uint16_t kAXTypeGetStateDefinitionEditObj = 227;
constexpr uint16_t kAXTypeAddCommitEditStateDefinition = 228;
constexpr uint16_t kAXTypeEditStateTransition = 229;
constexpr uint16_t kAXTypeDispStateTransitionDlg = 230;
constexpr uint16_t kAXTypeDispWorkflowAssignRulesDlg = 231;
constexpr uint16_t kAXTypeEditWorkflowAssignRules = 232;
constexpr uint16_t kAXTypeUpdateEventDefinitionEdit = 233;
constexpr uint16_t kAXTypeEventDefinitionEditAction = 234;
constexpr uint16_t kAXTypeDispEventDefinitionDlg = 235;
constexpr uint16_t kAXTypeUploadEventDefWinIconFile = 236;
constexpr uint16_t kAXTypeDispEventDefFieldEditDlg = 237;
constexpr uint16_t kAXTypeEventDefFieldEditAction = 238;

// Mode of the dialogue responses.
constexpr int32_t kAXWorkflowEditing = 1;
constexpr int32_t kAXWorkflowViewing = 2;

// Registers the classes of this family with the message factory; false when
// the index names none of its own for one of them.
bool RegisterWorkflowConfigMessages();

// --- whole workflow ---------------------------------------------------------

// 203: i32 record kind, u8 view only.
class CAXRequestLoadEditWorkflow : public CAXRequest {
public:
    CAXRequestLoadEditWorkflow() : CAXRequest(kAXTypeLoadEditWorkflow) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    int32_t m_recordKind = kRecordKindDefect;
    uint8_t m_viewOnly = 0;
};

// 203 response: prefix, i32 record kind, u8 editable, opt workflow edit
// object, opt record lock.
class CAXRequestLoadEditWorkflowResp : public CAXRequestResponse {
public:
    CAXRequestLoadEditWorkflowResp();
    ~CAXRequestLoadEditWorkflowResp() override;
    bool Reset() override;
    AX_DECLARE_FIELDS;

    int32_t m_recordKind = kRecordKindDefect;
    uint8_t m_editable = 0;
    AXOwnedObject<CDefectWorkflowEditObj> m_workflow;
    AXOwnedObject<CRecordLock> m_lock;
    // Last: the change stamp of the record as read (0 from an older server).
    int32_t m_stamp = 0;
};

AX_EMPTY_REQUEST(CAXRequestCancelEditWorkflow, kAXTypeCancelEditWorkflow);
AX_EMPTY_REQUEST(CAXRequestUpdateEditWorkflow, kAXTypeUpdateEditWorkflow);
AX_EMPTY_REQUEST(CAXRequestDefectWorkflowDefinition, kAXTypeDefectWorkflowDefinition);

// 205: i32 record kind, opt workflow edit object.
class CAXRequestSaveEditWorkflow : public CAXRequest {
public:
    CAXRequestSaveEditWorkflow();
    ~CAXRequestSaveEditWorkflow() override;
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    int32_t m_recordKind = kRecordKindDefect;
    AXOwnedObject<CDefectWorkflowEditObj> m_workflow;
    // Last: the change stamp the editor read; 0 (an older client) is not compared.
    int32_t m_stamp = 0;
};

// 205 response: prefix, i32 record kind, opt workflow as stored.
class CAXRequestSaveEditWorkflowResp : public CAXRequestResponse {
public:
    CAXRequestSaveEditWorkflowResp();
    ~CAXRequestSaveEditWorkflowResp() override;
    bool Reset() override;
    AX_DECLARE_FIELDS;

    int32_t m_recordKind = kRecordKindDefect;
    AXOwnedObject<CDefectWorkflow> m_workflow;
};

// 207 response: prefix, opt workflow.
class CAXRequestDefectWorkflowDefinitionResp : public CAXRequestResponse {
public:
    CAXRequestDefectWorkflowDefinitionResp();
    ~CAXRequestDefectWorkflowDefinitionResp() override;
    bool Reset() override;
    AX_DECLARE_FIELDS;

    AXOwnedObject<CDefectWorkflow> m_workflow;
};

// --- dialogue requests -------------------------------------------------------

AX_EMPTY_REQUEST(CAXReqBeginConfigWorkflow, kAXTypeBeginConfigWorkflow);

// Base of 222, 223, 225, 226 and 228: i32 selection, i32 second selection,
// u8 selection set, i32 page.
class CAXReqWebConfigWorkflowBase : public CAXRequest {
public:
    CAXReqWebConfigWorkflowBase() : CAXRequest(0) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    int32_t m_selection = 0;
    int32_t m_secondSelection = 0;
    uint8_t m_selectionSet = 0;
    int32_t m_basePage = 0;

protected:
    explicit CAXReqWebConfigWorkflowBase(uint16_t type) : CAXRequest(type) {}
};

// 222: base, u8 save, u8 save despite warnings.
class CAXReqEndConfigWorkflow : public CAXReqWebConfigWorkflowBase {
public:
    CAXReqEndConfigWorkflow() : CAXReqWebConfigWorkflowBase(kAXTypeEndConfigWorkflow) {}
    bool Reset() override;
    AX_DECLARE_FIELDS;

    uint8_t m_save = 0;
    uint8_t m_saveDespiteWarnings = 0;
};

// 223: base, u8 switch page.
class CAXReqDispConfigWorkflowDlg : public CAXReqWebConfigWorkflowBase {
public:
    CAXReqDispConfigWorkflowDlg() : CAXReqWebConfigWorkflowBase(kAXTypeDispConfigWorkflowDlg) {}
    bool Reset() override;
    AX_DECLARE_FIELDS;

    uint8_t m_switchPage = 0;
};

class CAXReqEvaluateWorkflowEditObj : public CAXReqWebConfigWorkflowBase {
public:
    CAXReqEvaluateWorkflowEditObj() : CAXReqWebConfigWorkflowBase(kAXTypeEvaluateWorkflowEditObj) {}
};

// 226: base, i32 page, i32 action, i32 item id, u8 flag.
class CAXReqCfgWfTabPageAction : public CAXReqWebConfigWorkflowBase {
public:
    CAXReqCfgWfTabPageAction() : CAXReqWebConfigWorkflowBase(kAXTypeCfgWfTabPageAction) {}
    bool Reset() override;
    AX_DECLARE_FIELDS;

    int32_t m_page = -1;
    int32_t m_action = 8;
    int32_t m_itemId = 0;
    uint8_t m_flag = 0;
};

// 228: base, strings name and description, i16 attributes, i32 position, u8
// flag, i32 state id (0 adds a state).
class CAXReqAddCommitEditStateDefinition : public CAXReqWebConfigWorkflowBase {
public:
    CAXReqAddCommitEditStateDefinition() : CAXReqWebConfigWorkflowBase(kAXTypeAddCommitEditStateDefinition) {}
    bool Reset() override;
    AX_DECLARE_FIELDS;

    CAXString m_name;
    CAXString m_description;
    int16_t m_attributes = 1;
    int32_t m_position = 0;
    uint8_t m_flag = 0;
    int32_t m_stateId = 0;
};

// 229: i32 state id, i32 action, i32 event to allow, i32 event to remove.
class CAXReqEditStateTransition : public CAXRequest {
public:
    CAXReqEditStateTransition() : CAXRequest(kAXTypeEditStateTransition) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    int32_t m_stateId = 0;
    int32_t m_action = 5;
    int32_t m_allowEvent = 0;
    int32_t m_removeEvent = 0;
};

// 232: i32 state id, i32 selected entry, i32 action, i16 multi-user option,
// u8 only assigned users may enter events.
class CAXReqEditWorkflowAssignRules : public CAXRequest {
public:
    CAXReqEditWorkflowAssignRules() : CAXRequest(kAXTypeEditWorkflowAssignRules) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    int32_t m_stateId = 0;
    int32_t m_selectedEntry = 0;
    int32_t m_action = 4;
    int16_t m_multiRule = 1;
    uint8_t m_onlyAssigned = 0;
};

// 233: u8 switch page, i32 page, i16 part, i32 event definition id, the
// edited values, u8 apply.
class CAXReqUpdateEventDefinitionEdit : public CAXRequest {
public:
    CAXReqUpdateEventDefinitionEdit() : CAXRequest(kAXTypeUpdateEventDefinitionEdit) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    uint8_t m_switchPage = 0;
    int32_t m_page = -1;
    int16_t m_part = 0;
    int32_t m_eventId = 0;
    CAXDropdownData m_values;
    uint8_t m_apply = 1;

protected:
    explicit CAXReqUpdateEventDefinitionEdit(uint16_t type) : CAXRequest(type) {}
};

// 234: the 233 fields, i32 action, u8 confirm.
class CAXReqEventDefinitionEditAction : public CAXReqUpdateEventDefinitionEdit {
public:
    CAXReqEventDefinitionEditAction() : CAXReqUpdateEventDefinitionEdit(kAXTypeEventDefinitionEditAction) {}
    bool Reset() override;
    AX_DECLARE_FIELDS;

    int32_t m_action = 7;
    uint8_t m_confirm = 0;
};

// 236: the file-carrying fields (the icon is the payload), i32 event definition id.
class CAXReqUploadEventDefWinIconFile : public CAXRequestFileTransfer {
public:
    CAXReqUploadEventDefWinIconFile() : CAXRequestFileTransfer(kAXTypeUploadEventDefWinIconFile) {}
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_eventId = 0;
};

// 238: i32 event definition id, i16 part, u8 flag, three texts.
class CAXReqEventDefFieldEditAction : public CAXRequest {
public:
    CAXReqEventDefFieldEditAction() : CAXRequest(kAXTypeEventDefFieldEditAction) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    int32_t m_eventId = 0;
    int16_t m_part = 0;
    uint8_t m_flag = 0;
    CAXString m_text1;
    CAXString m_text2;
    CAXString m_text3;
};

// --- dialogue responses ------------------------------------------------------

// Base of the dialogue responses: the header copy keeps the response's own
// type id, and each class accepts the requests that may lead to its dialogue.
class CAXReqWebConfigWorkflowRespBase : public CAXRequestResponse {
public:
    // Takes the request's sequence number, session id and flag 0x40; the
    // type id stays the response's own.
    void CopyHeaderFrom(const CAXRequest& request) override;
    // Response flag set, error flag clear, same sequence number, and the
    // request's type among those this dialogue answers.
    bool IsResponseTo(const CAXRequest& request) const override;

protected:
    explicit CAXReqWebConfigWorkflowRespBase(uint16_t type) : CAXRequestResponse(type) {}
    // Whether this dialogue answers a request of the type.
    virtual bool AcceptsRequestType(uint16_t type) const = 0;
};

// 223: prefix, i32 mode, i32 current page, four dropdowns, u8 only assigned,
// i16 multi-user option, field display names, i16 list flags.
class CAXReqDispConfigWorkflowDlgResp : public CAXReqWebConfigWorkflowRespBase {
public:
    CAXReqDispConfigWorkflowDlgResp() : CAXReqWebConfigWorkflowRespBase(kAXTypeDispConfigWorkflowDlg) {}
    bool Reset() override;
    AX_DECLARE_FIELDS;

    int32_t m_mode = kAXWorkflowViewing;
    int32_t m_currentPage = 0;
    CAXDropdownData m_items;
    CAXDropdownData m_events;
    CAXDropdownData m_assignRules;
    CAXDropdownData m_transitionStates;
    uint8_t m_onlyAssigned = 0;
    int16_t m_multiRule = 1;
    CFieldDisplayNameLookupList m_displayNames;
    int16_t m_listFlags = 0;

protected:
    bool AcceptsRequestType(uint16_t type) const override;
};

// 224: prefix, string warning.
class CAXReqConfigWorkflowWarningResp : public CAXReqWebConfigWorkflowRespBase {
public:
    CAXReqConfigWorkflowWarningResp() : CAXReqWebConfigWorkflowRespBase(kAXTypeConfigWorkflowWarning) {}
    bool Reset() override;
    AX_DECLARE_FIELDS;

    CAXString m_warning;

protected:
    bool AcceptsRequestType(uint16_t type) const override;
};

// 225, without response prefix: u8 result, string result text.
class CAXReqEvaluateWorkflowEditObjResp : public CAXReqWebConfigWorkflowRespBase {
public:
    CAXReqEvaluateWorkflowEditObjResp() : CAXReqWebConfigWorkflowRespBase(kAXTypeEvaluateWorkflowEditObj) {}
    bool Reset() override;
    AX_DECLARE_FIELDS;

    uint8_t m_result = 0;
    CAXString m_resultText;

protected:
    bool AcceptsRequestType(uint16_t type) const override;
};

// 227: prefix, i32 mode, opt state edit object, i16 list flags, field display names.
class CAXReqGetStateDefinitionEditObjResp : public CAXReqWebConfigWorkflowRespBase {
public:
    CAXReqGetStateDefinitionEditObjResp();
    ~CAXReqGetStateDefinitionEditObjResp() override;
    bool Reset() override;
    AX_DECLARE_FIELDS;

    int32_t m_mode = kAXWorkflowViewing;
    AXOwnedObject<CDefectStateDefinitionEditObj> m_state;
    int16_t m_listFlags = 0;
    CFieldDisplayNameLookupList m_displayNames;

protected:
    bool AcceptsRequestType(uint16_t type) const override;
};

// 230: prefix, string state name, i32 mode, i16 list flags, two dropdowns,
// field display names, i32 state id.
class CAXReqDispStateTransitionDlgResp : public CAXReqWebConfigWorkflowRespBase {
public:
    CAXReqDispStateTransitionDlgResp() : CAXReqWebConfigWorkflowRespBase(kAXTypeDispStateTransitionDlg) {}
    bool Reset() override;
    AX_DECLARE_FIELDS;

    CAXString m_stateName;
    int32_t m_mode = kAXWorkflowViewing;
    int16_t m_listFlags = 0;
    CAXDropdownData m_eventsToAllow;
    CAXDropdownData m_eventsToRemove;
    CFieldDisplayNameLookupList m_displayNames;
    int32_t m_stateId = 0;

protected:
    bool AcceptsRequestType(uint16_t type) const override;
};

// 231: prefix, i32 state id, string state name, i32 mode, u8 only assigned,
// i16 multi-user option, i16 list flags, field display names, the rules.
class CAXReqDispWorkflowAssignRulesDlgResp : public CAXReqWebConfigWorkflowRespBase {
public:
    CAXReqDispWorkflowAssignRulesDlgResp()
        : CAXReqWebConfigWorkflowRespBase(kAXTypeDispWorkflowAssignRulesDlg) {}
    bool Reset() override;
    AX_DECLARE_FIELDS;

    int32_t m_stateId = 0;
    CAXString m_stateName;
    int32_t m_mode = kAXWorkflowViewing;
    uint8_t m_onlyAssigned = 0;
    int16_t m_multiRule = 1;
    int16_t m_listFlags = 0;
    CFieldDisplayNameLookupList m_displayNames;
    CAXDropdownData m_rules;

protected:
    bool AcceptsRequestType(uint16_t type) const override;
};

// 235: the event dialogue (fields in the order of the members below).
class CAXReqDispEventDefinitionDlgResp : public CAXReqWebConfigWorkflowRespBase {
public:
    CAXReqDispEventDefinitionDlgResp() : CAXReqWebConfigWorkflowRespBase(kAXTypeDispEventDefinitionDlg) {}
    bool Reset() override;
    AX_DECLARE_FIELDS;

    int32_t m_eventId = 0;
    int32_t m_page = 0;
    CAXString m_Name;
    CAXString m_Description;
    uint8_t m_Informational = 0;
    uint8_t m_AllowAttachments = 0;
    uint8_t m_TrackTime = 0;
    uint8_t m_IncludeInReleaseNotes = 0;
    int16_t m_AssignmentEffect = 0;
    int16_t m_TimeTotalOption = 0;
    CAXDropdownData m_resultingStateChoices;
    CAdvDynamicArray m_resultingStates;
    CAXDropdownData m_eventFields;
    CAXString m_IconPath;
    uint8_t m_ShowIconOnToolbar = 0;
    CAXDropdownData m_iconChoice;
    int32_t m_mode = kAXWorkflowViewing;
    CFieldDisplayNameLookupList m_displayNames;
    int16_t m_listFlags = 0;
    uint8_t m_editFlag = 0;
    uint8_t m_newEvent = 0;

protected:
    bool AcceptsRequestType(uint16_t type) const override;
};

// 237: prefix, i32 event id, i16 part, i32 mode, three texts, i16 list
// flags, field display names.
class CAXReqDispEventDefFieldEditDlgResp : public CAXReqWebConfigWorkflowRespBase {
public:
    CAXReqDispEventDefFieldEditDlgResp() : CAXReqWebConfigWorkflowRespBase(kAXTypeDispEventDefFieldEditDlg) {}
    bool Reset() override;
    AX_DECLARE_FIELDS;

    int32_t m_eventId = 0;
    int16_t m_part = -1;
    int32_t m_mode = kAXWorkflowViewing;
    CAXString m_text1;
    CAXString m_text2;
    CAXString m_text3;
    int16_t m_listFlags = 0;
    CFieldDisplayNameLookupList m_displayNames;

protected:
    bool AcceptsRequestType(uint16_t type) const override;
};
