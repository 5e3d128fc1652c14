/*
 * Turns a received buffer into the request or response object that its header calls for, and lets
 * the new object read its body from the buffer. A constant table describes the protocol's type
 * ids, and a parallel array holds the creator functions stored through RegisterMessageClasses.
 * CreateMessage asks the factory's own virtual methods first, then falls back on the registered
 * creator at the same table position. Creators should be registered before messages of their type
 * arrive: until then a request of that type comes back as null and a response as a plain
 * CAXRequestResponse, unless the factory supplies its own class.
 */
#include "foundation/protocol/ax_message_factory.h"

#include <atomic>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>

#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/protocol/ax_request.h"
#include "foundation/values/ax_req_buffer.h"

namespace {

// Every type id of the protocol, ordered by id. Type 140 travels in the
// request class of 141; the object then carries 140, as every object carries
// the type id of the header it was read from.
constexpr AXMessageIndexEntry kIndex[] = {
    {1, "CAXRequestConnect", "CAXRequestConnectResp", AXMessageFamily::Connection},
    {2, "CAXRequestDisconnect", "CAXRequestResponse", AXMessageFamily::Connection},
    {3, "CAXRequestHandshake", "CAXRequestResponse", AXMessageFamily::Connection},
    {4, "CAXRequestLogon", "CAXRequestLogonResp", AXMessageFamily::Logon},
    {5, "CAXRequestLogoff", "CAXRequestResponse", AXMessageFamily::Logon},
    {6, "CAXRequestWorkDefects", "CAXRequestWorkDefectsResp", AXMessageFamily::Defect},
    {7, "CAXRequestGetRecordList", "CAXRequestGetRecordListResp", AXMessageFamily::RecordList},
    {8, "CAXRequestLoadEditDefect", "CAXRequestLoadEditDefectResp", AXMessageFamily::Defect},
    {9, "CAXRequestUpdateDefect", "CAXRequestResponse", AXMessageFamily::Defect},
    {10, "CAXRequestCancelEditDefect", "CAXRequestResponse", AXMessageFamily::Defect},
    {11, "CAXRequestLoadEditUser", "CAXRequestLoadEditUserResp", AXMessageFamily::UserCustomerGroup},
    {12, "CAXRequestLoadEditUserGroup", "CAXRequestLoadEditUserGroupResp",
     AXMessageFamily::UserCustomerGroup},
    {13, "CAXRequestAddRemoveUsers", "CAXRequestResponse", AXMessageFamily::UserCustomerGroup},
    {14, "CAXRequestLoadEditCustomer", "CAXRequestLoadEditCustomerResp", AXMessageFamily::UserCustomerGroup},
    {15, "CAXRequestUpdateRecord", "CAXRequestResponse", AXMessageFamily::RecordList},
    {16, "CAXRequestCancelEditRecord", "CAXRequestResponse", AXMessageFamily::RecordList},
    {17, "CAXRequestSaveEditRecord", "CAXRequestResponse", AXMessageFamily::RecordList},
    {18, "CAXRequestDeleteRecords", "CAXRequestResponse", AXMessageFamily::RecordList},
    {19, "CAXRequestGetListAvailFlagsAndFieldLookupList", "CAXRequestGetListAvailFlagsAndFieldLookupListResp",
     AXMessageFamily::RecordList},
    {20, "CAXRequestUseFilter", "CAXRequestResponse", AXMessageFamily::FilterSearch},
    {21, "CAXRequestLoadEditColumnHeadings", "CAXRequestLoadEditColumnHeadingsResp",
     AXMessageFamily::RecordList},
    {22, "CAXRequestSaveColumnHeadings", "CAXRequestResponse", AXMessageFamily::RecordList},
    {23, "CAXRequestSortOnColumn", "CAXRequestResponse", AXMessageFamily::RecordList},
    {24, "CAXRequestAddRemoveReportedBy", "CAXRequestAddRemoveReportedByResp", AXMessageFamily::Defect},
    {25, "CAXRequestAddRemoveNotifyUser", "CAXRequestResponse", AXMessageFamily::Defect},
    {26, "CAXRequestDefectNumberToRecordNumber", "CAXRequestDefectNumberToRecordNumberResp",
     AXMessageFamily::Defect},
    {27, "CAXRequestLoadAddDefectAction", "CAXRequestLoadAddDefectActionResp", AXMessageFamily::Defect},
    {28, "CAXRequestEditDefectAction", "CAXRequestEditDefectActionResp", AXMessageFamily::Defect},
    {29, "CAXRequestSaveDefectAction", "CAXRequestResponse", AXMessageFamily::Defect},
    {30, "CAXRequestDeleteDefectAction", "CAXRequestResponse", AXMessageFamily::Defect},
    {31, "CAXRequestDuplicateRecords", "CAXRequestResponse", AXMessageFamily::RecordList},
    {32, "CAXRequestToggleUserCustomer", "CAXRequestResponse", AXMessageFamily::UserCustomerGroup},
    {33, "CAXRequestChangeActivation", "CAXRequestResponse", AXMessageFamily::RecordList},
    {34, "CAXRequestLoadEditSystemConfig", "CAXRequestLoadEditSystemConfigResp",
     AXMessageFamily::UserCustomerGroup},
    {35, "CAXRequestLoadEditPrefs", "CAXRequestLoadEditPrefsResp", AXMessageFamily::UserCustomerGroup},
    {36, "CAXRequestSaveEditPrefs", "CAXRequestResponse", AXMessageFamily::UserCustomerGroup},
    {37, "CAXRequestFindDefects", "CAXRequestFindDefectsResp", AXMessageFamily::Defect},
    {38, "CAXRequestLoadEditFilter", "CAXRequestLoadEditFilterResp", AXMessageFamily::FilterSearch},
    {39, "CAXRequestLoadEditReport", "CAXRequestLoadEditReportResp", AXMessageFamily::Report},
    {40, "CAXRequestModifyReportField", "CAXRequestResponse", AXMessageFamily::Report},
    {41, "CAXRequestUpdateReport", "CAXRequestResponse", AXMessageFamily::Report},
    {42, "CAXRequestRunReportHTML", "CAXRequestRunReportHTMLResp", AXMessageFamily::Report},
    {43, "CAXRequestLoadEditToDo", "CAXRequestLoadEditToDoResp", AXMessageFamily::UserCustomerGroup},
    {44, "CAXRequestMergeDefects", "CAXRequestMergeDefectsResp", AXMessageFamily::Defect},
    {45, "CAXRequestNumberDefects", "CAXRequestResponse", AXMessageFamily::Defect},
    {46, "CAXRequestLoadRenumber", "CAXRequestLoadRenumberResp", AXMessageFamily::Defect},
    {47, "CAXRequestRenumberDefects", "CAXRequestResponse", AXMessageFamily::Defect},
    {48, "CAXRequestReportBug", "CAXRequestResponse", AXMessageFamily::ImportExportMail},
    {49, "CAXRequestReportBugScreen", "CAXRequestReportBugScreenResp", AXMessageFamily::ImportExportMail},
    {50, "CAXRequestAddAttachment", "CAXRequestResponse", AXMessageFamily::Attachment},
    {51, "CAXRequestRemoveAttachment", "CAXRequestResponse", AXMessageFamily::Attachment},
    {52, "CAXRequestDownloadAttachment", "CAXRequestDownloadAttachmentResp", AXMessageFamily::Attachment},
    {53, "CAXRequestArchiveFile", "CAXRequestArchiveFileResp", AXMessageFamily::Attachment},
    {54, "CAXRequestRetrieveArchivedFile", "CAXRequestRetrieveArchivedFileResp", AXMessageFamily::Attachment},
    {55, "CAXRequestGetSessionSecurityList", "CAXRequestGetSessionSecurityListResp",
     AXMessageFamily::SessionService},
    {56, "CAXRequestGetLookupObject", "CAXRequestGetLookupObjectResp", AXMessageFamily::SessionService},
    {57, "CAXRequestGetDisplaySettings", "CAXRequestGetDisplaySettingsResp", AXMessageFamily::RecordList},
    {58, "CAXRequestSaveDisplaySettings", "CAXRequestResponse", AXMessageFamily::RecordList},
    {59, "CAXRequestSaveSCCIConfigurationData", "CAXRequestResponse", AXMessageFamily::ProjectOptions},
    {60, "CAXRequestGetSCCIConfigurationData", "CAXRequestGetSCCIConfigurationDataResp",
     AXMessageFamily::ProjectOptions},
    {62, "CAXRequestGetItemToTrack", "CAXRequestGetItemToTrackResp", AXMessageFamily::RecordList},
    {63, "CAXRequestSaveItemToTrack", "CAXRequestResponse", AXMessageFamily::RecordList},
    {64, "CAXRequestGetItemToTrackList", "CAXRequestGetItemToTrackListResp", AXMessageFamily::RecordList},
    {65, "CAXRequestGetFieldItemNameEditObjList", "CAXRequestGetFieldItemNameEditObjListResp",
     AXMessageFamily::ValueList},
    {66, "CAXRequestSaveFieldItemNameEditObjList", "CAXRequestResponse", AXMessageFamily::ValueList},
    {67, "CAXRequestUnlockItemToTrack", "CAXRequestResponse", AXMessageFamily::RecordList},
    {68, "CAXRequestGetChangeNotifications", "CAXRequestGetChangeNotificationsResp",
     AXMessageFamily::SessionService},
    {69, "CAXRequestGetAXDbOptions", "CAXRequestGetAXDbOptionsResp", AXMessageFamily::ProjectOptions},
    {70, "CAXRequestSaveAXDbOptions", "CAXRequestResponse", AXMessageFamily::ProjectOptions},
    {71, "CAXRequestGetReportData", "CAXRequestGetReportDataResp", AXMessageFamily::Report},
    {93, "CAXRequestGetActiveSessions", "CAXRequestGetActiveSessionsResp", AXMessageFamily::SessionService},
    {94, "CAXRequestTimeoutSessions", "CAXRequestTimeoutSessionsResp", AXMessageFamily::SessionService},
    {95, "CAXRequestSendEmail", "CAXRequestResponse", AXMessageFamily::ImportExportMail},
    {96, "CAXRequestGetEmailTemplateList", "CAXRequestGetEmailTemplateListResp",
     AXMessageFamily::ProjectOptions},
    {97, "CAXRequestSaveEmailTemplateList", "CAXRequestResponse", AXMessageFamily::ProjectOptions},
    {99, "CAXRequestGetCustomFieldDefinitionEditObjList", "CAXRequestGetCustomFieldDefinitionEditObjListResp",
     AXMessageFamily::CustomField},
    {100, "CAXRequestSaveCustomFieldDefinitionEditObjList", "CAXRequestResponse",
     AXMessageFamily::CustomField},
    {101, "CAXRequestGetExportRecordList", "CAXRequestGetExportRecordListResp",
     AXMessageFamily::ImportExportMail},
    {102, "CAXRequestImportDefect", "CAXRequestResponse", AXMessageFamily::ImportExportMail},
    {103, "CAXRequestImportFennickFile", "CAXRequestResponse", AXMessageFamily::ImportExportMail},
    {104, "CAXRequestPerformServerImport", "CAXRequestResponse", AXMessageFamily::ImportExportMail},
    {105, "CAXRequestImportUserOrCustomer", "CAXRequestResponse", AXMessageFamily::ImportExportMail},
    {106, "CAXRequestSaveSelectedList", "CAXRequestResponse", AXMessageFamily::RecordList},
    {107, "CAXRequestGetNextPrevSelected", "CAXRequestGetNextPrevSelectedResp", AXMessageFamily::RecordList},
    {108, "CAXRequestDynamicReportHTML", "CAXRequestDynamicReportHTMLResp", AXMessageFamily::Report},
    {111, "CAXRequestUpdateMainFilterView", "CAXRequestResponse", AXMessageFamily::FilterSearch},
    {112, "CAXRequestAddEditInsertFilterRestriction", "CAXRequestAddEditInsertFilterRestrictionResp",
     AXMessageFamily::FilterSearch},
    {113, "CAXRequestSaveFilterRestriction", "CAXRequestResponse", AXMessageFamily::FilterSearch},
    {114, "CAXRequestValidateEditingFilter", "CAXRequestValidateEditingFilterResp",
     AXMessageFamily::FilterSearch},
    {115, "CAXRequestExecuteAdvancedSearch", "CAXRequestResponse", AXMessageFamily::FilterSearch},
    {116, "CAXRequestClearFilterRestrictions", "CAXRequestResponse", AXMessageFamily::FilterSearch},
    {117, "CAXRequestConvertAdvancedSearchToFilter", "CAXRequestResponse", AXMessageFamily::FilterSearch},
    {118, "CAXRequestAdvancedFindDefects", "CAXRequestResponse", AXMessageFamily::FilterSearch},
    {120, "CAXRequestImportXMLFile", "CAXRequestResponse", AXMessageFamily::ImportExportMail},
    {121, "CAXRequestGetAboutText", "CAXRequestGetAboutTextResp", AXMessageFamily::Connection},
    {122, "CAXRequestExportRecords", "CAXRequestExportRecordsResp", AXMessageFamily::ImportExportMail},
    {123, "CAXRequestDeleteDefectHistoryLog", "CAXRequestResponse", AXMessageFamily::Defect},
    {124, "CAXRequestSetDefectHistorySortColumn", "CAXRequestResponse", AXMessageFamily::Defect},
    {125, "CAXRequestGetAllowedReportTypes", "CAXRequestGetAllowedReportTypesResp", AXMessageFamily::Report},
    {127, "CAXRequestGetFieldRelationships", "CAXRequestGetFieldRelationshipsResp",
     AXMessageFamily::FieldLabel},
    {128, "CAXRequestSaveFieldRelationships", "CAXRequestResponse", AXMessageFamily::FieldLabel},
    {129, "CAXRequestLoadEditEmailTemplates", "CAXRequestLoadEditEmailTemplatesResp",
     AXMessageFamily::ProjectOptions},
    {130, "CAXRequestUpdateEmailTemplates", "CAXRequestResponse", AXMessageFamily::ProjectOptions},
    {131, "CAXRequestSaveEditEmailTemplates", "CAXRequestResponse", AXMessageFamily::ProjectOptions},
    {132, "CAXRequestCancelEditEmailTemplates", "CAXRequestResponse", AXMessageFamily::ProjectOptions},
    {133, "CAXRequestLoadEditFieldDefaultList", "CAXResponseLoadEditFieldDefaultList",
     AXMessageFamily::CustomField},
    {134, "CAXRequestUpdateFieldDefaultList", "CAXRequestResponse", AXMessageFamily::CustomField},
    {135, "CAXRequestSaveEditFieldDefaultList", "CAXRequestResponse", AXMessageFamily::CustomField},
    {136, "CAXRequestCancelEditFieldDefaultList", "CAXRequestResponse", AXMessageFamily::CustomField},
    {137, "CAXRequestLoadFormFieldRelationships", "CAXRequestLoadFormFieldRelationshipsResp",
     AXMessageFamily::FieldLabel},
    {138, "CAXRequestLoadEditFieldRelationships", "CAXRequestLoadEditFieldRelationshipsResp",
     AXMessageFamily::FieldLabel},
    {139, "CAXRequestReportFieldRelationships", "CAXRequestReportFieldRelationshipsResp",
     AXMessageFamily::Report},
    {140, "CAXRequestUpdateFieldValueRelationships", "CAXRequestResponse", AXMessageFamily::FieldLabel},
    {141, "CAXRequestUpdateFieldValueRelationships", "CAXRequestResponse", AXMessageFamily::FieldLabel},
    {142, "CAXRequestSaveEditFieldRelationships", "CAXRequestResponse", AXMessageFamily::FieldLabel},
    {143, "CAXRequestCancelEditFieldRelationships", "CAXRequestResponse", AXMessageFamily::FieldLabel},
    {149, "CAXRequestGetProjectAdminAvail", "CAXRequestGetProjectAdminAvailResp",
     AXMessageFamily::SessionService},
    {151, "CAXRequestLoadEditPopupList", "CAXResponseLoadEditPopupList", AXMessageFamily::ValueList},
    {152, "CAXRequestCancelEditPopupList", "CAXRequestResponse", AXMessageFamily::ValueList},
    {153, "CAXRequestSaveEditPopupList", "CAXRequestResponse", AXMessageFamily::ValueList},
    {154, "CAXRequestMoveEditPopupList", "CAXRequestResponse", AXMessageFamily::ValueList},
    {155, "CAXRequestSortEditPopupList", "CAXRequestResponse", AXMessageFamily::ValueList},
    {156, "CAXRequestAddEditPopupList", "CAXRequestResponse", AXMessageFamily::ValueList},
    {157, "CAXRequestDeleteEditPopupList", "CAXRequestResponse", AXMessageFamily::ValueList},
    {158, "CAXRequestDeleteCheckPopupList", "CAXResponseDeleteCheckPopupList", AXMessageFamily::ValueList},
    {159, "CAXRequestCancelTempFieldRelationships", "CAXRequestResponse", AXMessageFamily::FieldLabel},
    {160, "CAXRequestFilterReportListByHiddenFields", "CAXRequestFilterReportListByHiddenFieldsResp",
     AXMessageFamily::Report},
    {161, "CAXRequestAddFieldRelationships", "CAXRequestAddFieldRelationshipsResp",
     AXMessageFamily::FieldLabel},
    {162, "CAXRequestGenerateReleaseNotes", "CAXRequestGenerateReleaseNotesResp", AXMessageFamily::Report},
    {163, "CAXRequestLoadEditCustomFields", "CAXResponseLoadEditCustomFields", AXMessageFamily::CustomField},
    {164, "CAXRequestCancelEditCustomFields", "CAXRequestResponse", AXMessageFamily::CustomField},
    {165, "CAXRequestSaveEditCustomFields", "CAXRequestResponse", AXMessageFamily::CustomField},
    {166, "CAXRequestMoveEditCustomFields", "CAXRequestResponse", AXMessageFamily::CustomField},
    {167, "CAXRequestAddCustomField", "CAXResponseAddCustomField", AXMessageFamily::CustomField},
    {168, "CAXRequestDeleteEditCustomFields", "CAXRequestResponse", AXMessageFamily::CustomField},
    {169, "CAXRequestLoadReleaseNotes", "CAXRequestLoadReleaseNotesResp", AXMessageFamily::Report},
    {170, "CAXRequestLoadEditAXDbOptions", "CAXRequestLoadEditAXDbOptionsResp",
     AXMessageFamily::ProjectOptions},
    {171, "CAXRequestUpdateEditAXDbOptions", "CAXRequestResponse", AXMessageFamily::ProjectOptions},
    {172, "CAXRequestSaveEditAXDbOptions", "CAXRequestResponse", AXMessageFamily::ProjectOptions},
    {173, "CAXRequestCancelEditAXDbOptions", "CAXRequestResponse", AXMessageFamily::ProjectOptions},
    {174, "CAXRequestServerFetchLimitedDefectDataByAssignment",
     "CAXRequestServerFetchLimitedDefectDataByAssignmentResp", AXMessageFamily::Defect},
    {175, "CAXRequestServerAttachSCMFileToDefectActions", "CAXRequestServerAttachSCMFileToDefectActionsResp",
     AXMessageFamily::Defect},
    {176, "CAXRequestGetFieldDisplayNameList", "CAXRequestGetFieldDisplayNameListResp",
     AXMessageFamily::FieldLabel},
    {177, "CAXRequestSaveFieldDisplayNameList", "CAXRequestResponse", AXMessageFamily::FieldLabel},
    {178, "CAXRequestLoadEditFieldDisplayNameList", "CAXRequestLoadEditFieldDisplayNameListResp",
     AXMessageFamily::FieldLabel},
    {179, "CAXRequestGetSessionSecurityAndRenamableFields",
     "CAXRequestGetSessionSecurityAndRenamableFieldsResp", AXMessageFamily::SessionService},
    {180, "CAXRequestSoapInfo", "CAXRequestSoapInfoResp", AXMessageFamily::Logon},
    {181, "CAXRequestFindTaskBySummary", "CAXRequestFindTaskBySummaryResp", AXMessageFamily::Defect},
    {182, "CAXRequestFindDefectBySummaryOrID", "CAXRequestFindDefectBySummaryOrIDResp",
     AXMessageFamily::Defect},
    {183, "CAXRequestGetSoapRecordList", "CAXRequestGetSoapRecordListResp", AXMessageFamily::RecordList},
    {195, "CAXRequestRunReportHTMLFiles", "CAXRequestRunReportHTMLFilesResp", AXMessageFamily::Report},
    {196, "CAXRequestReportResultFile", "CAXRequestReportResultFileResp", AXMessageFamily::Report},
    {197, "CAXReqFindCustomer", "CAXReqFindCustomerResp", AXMessageFamily::UserCustomerGroup},
    {198, "CAXRequestGetGraphicFile", "CAXRequestGetGraphicFileResp", AXMessageFamily::Report},
    {199, "CAXRequestLoadEditBulkFieldChanges", "CAXRequestLoadEditBulkFieldChangesResp",
     AXMessageFamily::ProjectOptions},
    {200, "CAXRequestUpdateEditBulkFieldChanges", "CAXRequestResponse", AXMessageFamily::ProjectOptions},
    {201, "CAXRequestSaveEditBulkFieldChanges", "CAXRequestResponse", AXMessageFamily::ProjectOptions},
    {202, "CAXRequestCancelEditBulkFieldChanges", "CAXRequestResponse", AXMessageFamily::ProjectOptions},
    {203, "CAXRequestLoadEditWorkflow", "CAXRequestLoadEditWorkflowResp", AXMessageFamily::WorkflowConfig},
    {204, "CAXRequestCancelEditWorkflow", "CAXRequestResponse", AXMessageFamily::WorkflowConfig},
    {205, "CAXRequestSaveEditWorkflow", "CAXRequestSaveEditWorkflowResp", AXMessageFamily::WorkflowConfig},
    {206, "CAXRequestUpdateEditWorkflow", "CAXRequestResponse", AXMessageFamily::WorkflowConfig},
    {207, "CAXRequestDefectWorkflowDefinition", "CAXRequestDefectWorkflowDefinitionResp",
     AXMessageFamily::WorkflowConfig},
    {208, "CAXRequestPromoteUser", "CAXRequestResponse", AXMessageFamily::UserCustomerGroup},
    {209, "CAXRequestLoadEditPromoteUser", "CAXRequestLoadEditPromoteUserResp",
     AXMessageFamily::UserCustomerGroup},
    {210, "CAXRequestDSUserList", "CAXRequestDSUserListResp", AXMessageFamily::UserCustomerGroup},
    {213, "CAXRequestLoadEditAddGlobalUser", "CAXRequestLoadEditAddGlobalUserResp",
     AXMessageFamily::UserCustomerGroup},
    {214, "CAXRequestSaveAddGlobalUsers", "CAXRequestResponse", AXMessageFamily::UserCustomerGroup},
    {215, "CAXRequestGetFieldDefListForReqFldsDefValsEdit",
     "CAXRequestGetFieldDefListForReqFldsDefValsEditResp", AXMessageFamily::CustomField},
    {216, "CAXRequestSaveReqFldsDefValsEdit", "CAXRequestResponse", AXMessageFamily::CustomField},
    {221, "CAXReqBeginConfigWorkflow", "CAXRequestResponse", AXMessageFamily::WorkflowConfig},
    {222, "CAXReqEndConfigWorkflow", "CAXRequestResponse", AXMessageFamily::WorkflowConfig},
    {223, "CAXReqDispConfigWorkflowDlg", "CAXReqDispConfigWorkflowDlgResp", AXMessageFamily::WorkflowConfig},
    {224, nullptr, "CAXReqConfigWorkflowWarningResp", AXMessageFamily::WorkflowConfig},
    {225, "CAXReqEvaluateWorkflowEditObj", "CAXReqEvaluateWorkflowEditObjResp",
     AXMessageFamily::WorkflowConfig},
    {226, "CAXReqCfgWfTabPageAction", "CAXRequestResponse", AXMessageFamily::WorkflowConfig},
    {227, nullptr, "CAXReqGetStateDefinitionEditObjResp", AXMessageFamily::WorkflowConfig},
    {228, "CAXReqAddCommitEditStateDefinition", "CAXRequestResponse", AXMessageFamily::WorkflowConfig},
    {229, "CAXReqEditStateTransition", "CAXRequestResponse", AXMessageFamily::WorkflowConfig},
    {230, nullptr, "CAXReqDispStateTransitionDlgResp", AXMessageFamily::WorkflowConfig},
    {231, nullptr, "CAXReqDispWorkflowAssignRulesDlgResp", AXMessageFamily::WorkflowConfig},
    {232, "CAXReqEditWorkflowAssignRules", "CAXRequestResponse", AXMessageFamily::WorkflowConfig},
    {233, "CAXReqUpdateEventDefinitionEdit", "CAXRequestResponse", AXMessageFamily::WorkflowConfig},
    {234, "CAXReqEventDefinitionEditAction", "CAXRequestResponse", AXMessageFamily::WorkflowConfig},
    {235, nullptr, "CAXReqDispEventDefinitionDlgResp", AXMessageFamily::WorkflowConfig},
    {236, "CAXReqUploadEventDefWinIconFile", "CAXRequestResponse", AXMessageFamily::WorkflowConfig},
    {237, nullptr, "CAXReqDispEventDefFieldEditDlgResp", AXMessageFamily::WorkflowConfig},
    {238, "CAXReqEventDefFieldEditAction", "CAXRequestResponse", AXMessageFamily::WorkflowConfig},
    {239, "CAXRequestUpdateCustomFieldsOptions", "CAXRequestResponse", AXMessageFamily::CustomField},
    {240, "CAXReqEditCustomField", "CAXReqEditCustomFieldResp", AXMessageFamily::CustomField},
    {241, "CAXReqEndCustomFieldEdit", "CAXRequestResponse", AXMessageFamily::CustomField},
    {243, "CAXReqGetNotifyRulesManagerForEdit", "CAXReqGetNotifyRulesManagerForEditResp",
     AXMessageFamily::RuleManager},
    {244, "CAXReqEndEditOfNotifyRulesManager", "CAXRequestResponse", AXMessageFamily::RuleManager},
    {245, "CAXRequestCancelAddEditDefectAction", "CAXRequestResponse", AXMessageFamily::Defect},
    {246, "CAXRequestAddEventAttachment", "CAXRequestResponse", AXMessageFamily::Attachment},
    {247, "CAXRequestRemoveEventAttachment", "CAXRequestResponse", AXMessageFamily::Attachment},
    {248, "CAXRequestDownloadEventAttachment", "CAXRequestDownloadEventAttachmentResp",
     AXMessageFamily::Attachment},
    {249, "CAXReqWebBeginEditFilterRulesManager", "CAXRequestResponse", AXMessageFamily::RuleManager},
    {250, nullptr, "CAXReqWebDispEditFilterRulesManagerResp", AXMessageFamily::RuleManager},
    {251, "CAXReqWebDispSetupFilterRuleListPage", "CAXReqWebDispSetupFilterRuleListPageResp",
     AXMessageFamily::RuleManager},
    {252, "CAXReqWebEndEditFilterRulesManager", "CAXRequestResponse", AXMessageFamily::RuleManager},
    {253, "CAXReqWebHandleSetupRuleSetCmd", "CAXRequestResponse", AXMessageFamily::RuleManager},
    {254, nullptr, "CAXReqWebDispFilterRuleResp", AXMessageFamily::RuleManager},
    {255, "CAXReqWebEndFilterRuleEdit", "CAXRequestResponse", AXMessageFamily::RuleManager},
    {257, "CAXReqEditAutoAssignRulesManager", "CAXReqEditAutoAssignRulesManagerResp",
     AXMessageFamily::RuleManager},
    {258, "CAXReqSaveCancelAutoAssignRulesManager", "CAXRequestResponse", AXMessageFamily::RuleManager},
    {259, "CAXRequestUpdateEditPrefs", "CAXRequestResponse", AXMessageFamily::UserCustomerGroup},
    {260, "CAXRequestRunWorkflowGraph", "CAXRequestRunWorkflowGraphResp", AXMessageFamily::Report},
    {262, "CAXRequestUserChangePassword", "CAXRequestUserChangePasswordResp",
     AXMessageFamily::SessionService},
    {263, "CAXRequestVerifyDirectoryServerConnection", "CAXRequestResponse", AXMessageFamily::Connection},
    {1024, "CAXRequestServerLogon", "CAXRequestResponse", AXMessageFamily::Connection},
    {1025, "CAXRequestServerDetailReport", "CAXRequestServerDetailReportResp", AXMessageFamily::Report},
    {1026, "CAXRequestServerDefectAdd", "CAXRequestServerDefectAddResp", AXMessageFamily::Defect},
    {56797, "CAXRequestTesting", "CAXRequestTestingResp", AXMessageFamily::Connection},
};

// Serves both as the length of the table and as the "not found" answer of IndexPosition, so a
// position has to be compared with it before it is used as a subscript. The creator array takes
// its length from here too, which keeps the two arrays in step when a row is added.
constexpr size_t kIndexSize = std::size(kIndex);

// The creators for the table row at the same position. Null means that nothing has been registered
// for that half yet. The atomics let one thread register while another creates messages, without a
// lock. Their null values are set by constant initialization, before any dynamic initializer runs,
// so a registration made from a static object of another source file finds the slots ready and is
// not wiped afterwards.
struct Creators {
    std::atomic<AXRequestCreator> request{nullptr};
    std::atomic<AXResponseCreator> response{nullptr};
};

// Filled at start-up by the families and read by every receiving thread.
Creators g_creators[kIndexSize];

// Binary search for the table position of a type id, with kIndexSize as the answer for an id that
// has no row. It relies on strictly ascending ids: a row out of order could make other ids
// impossible to find, and of two rows with the same id only the first would ever be returned.
size_t IndexPosition(uint16_t typeId) {
    size_t low = 0;
    size_t high = kIndexSize;
    // On each pass, rows before low have ids smaller than typeId, and rows from high onward have
    // ids equal to it or larger. The loop ends when the two bounds meet, at the first row that is
    // not smaller.
    while (low < high) {
        const size_t middle = (low + high) / 2;
        // Only a strictly smaller row is skipped. A matching row becomes the new high instead, so
        // it stays reachable as the final value of low. For id 1 the high bound shrinks to 0 and
        // the search ends at position 0, the row that matches.
        if (kIndex[middle].typeId < typeId)
            low = middle + 1;
        else
            high = middle;
    }
    // The search always stops somewhere, so the row found must still be compared. Ids 1 to 60 fill
    // positions 0 to 59 and id 62 is at position 60; a search for 61 also stops at 60, sees 62
    // there and answers kIndexSize. An id above 56797 leaves low equal to kIndexSize, and the
    // bounds test has to come first to avoid reading past the table.
    return (low < kIndexSize && kIndex[low].typeId == typeId) ? low : kIndexSize;
}

// This library's own family is there from the start.
void EnsureBuiltInFamilies() {
    // Threads that arrive together wait here until the first one has finished, so none goes on
    // with a half-registered family. Should the registration throw, the flag stays unset and the
    // next caller tries again.
    static std::once_flag once;
    // RegisterMessageClasses does not call EnsureBuiltInFamilies, and it must stay that way: a
    // registration routine running inside call_once that came back to the same flag would
    // deadlock.
    std::call_once(once, [] { RegisterConnectionMessages(); });
}

}  // namespace

// Gives a readable name for a family as a string literal, which the caller may keep for the life
// of the program and must not free. The switch has no default label, so a compiler that warns
// about unhandled enumerators can point out a family added without a name.
const char* GetMessageFamilyName(AXMessageFamily family) {
    switch (family) {
        case AXMessageFamily::Connection: return "connection";
        case AXMessageFamily::Logon: return "log-on";
        case AXMessageFamily::SessionService: return "session service";
        case AXMessageFamily::RecordList: return "record list and generic record";
        case AXMessageFamily::ValueList: return "value list";
        case AXMessageFamily::CustomField: return "custom field and field default";
        case AXMessageFamily::FieldLabel: return "field display name and field relationship";
        case AXMessageFamily::Defect: return "defect";
        case AXMessageFamily::Attachment: return "attachment and archived file";
        case AXMessageFamily::UserCustomerGroup:
            return "user, customer, group, preference, global user, test configuration and task";
        case AXMessageFamily::FilterSearch: return "filter and search";
        case AXMessageFamily::Report: return "report";
        case AXMessageFamily::ImportExportMail: return "import, export, bug reporter and mail";
        case AXMessageFamily::ProjectOptions:
            return "project option, e-mail template, bulk change and source-control configuration";
        case AXMessageFamily::WorkflowConfig: return "workflow configuration";
        case AXMessageFamily::RuleManager: return "rule manager";
    }
    // Reached by a value that matches none of the cases, such as an integer cast to the
    // enumeration.
    return "unknown";
}

// Tells whether responses of this type need a class, and so a creator, of their own. Registration
// and the list of missing classes both depend on this answer.
bool AXMessageIndexEntry::HasOwnResponseClass() const {
    // The names are compared by content, because equal string literals need not share one address.
    // strcmp needs a real string on both sides: a row may leave its request class null, as 224
    // does, but its response class must always be named.
    return std::strcmp(responseClass, kAXPlainResponseClass) != 0;
}

// Gives access to the whole table, with its length returned through count. The array is constant
// and lives as long as the program, so callers may hold on to the pointer and have nothing to
// free.
const AXMessageIndexEntry* GetMessageIndex(size_t& count) {
    count = kIndexSize;
    return kIndex;
}

// Looks up the row of one type id, or returns null for an id without a row, such as 61. The
// pointer leads into the constant table, so it stays valid and two lookups of the same id give the
// same address.
const AXMessageIndexEntry* FindMessageIndexEntry(uint16_t typeId) {
    const size_t position = IndexPosition(typeId);
    return position < kIndexSize ? &kIndex[position] : nullptr;
}

// Stores the creators for one type id and returns false, with nothing changed, when the id has no
// row or a creator is given for a class the row does not have. A null argument leaves that half as
// it was, so requests and responses can be registered in separate calls, but a creator cannot be
// removed this way. A second registration of the same half replaces the first.
bool RegisterMessageClasses(uint16_t typeId, AXRequestCreator request, AXResponseCreator response) {
    // Slots belong to type ids and not to classes. Types 140 and 141 name the same request class
    // but sit in two rows, so each of them needs its own registration.
    const size_t position = IndexPosition(typeId);
    if (position >= kIndexSize) return false;
    const AXMessageIndexEntry& entry = kIndex[position];
    // Both arguments are checked before either is stored. If the checks were mixed with the
    // stores, a valid request creator could stay behind after the call had failed because of the
    // response creator.
    if ((request != nullptr && !entry.HasRequestClass()) ||
        (response != nullptr && !entry.HasOwnResponseClass()))
        return false;
    // The release store pairs with the acquire loads in CreateMessage and
    // ListMissingMessageClasses: a thread that sees the pointer also sees everything the
    // registering thread wrote before it. The two halves are stored one after the other, so
    // another thread may briefly see the request creator without the response creator.
    if (request != nullptr) g_creators[position].request.store(request, std::memory_order_release);
    if (response != nullptr) g_creators[position].response.store(response, std::memory_order_release);
    return true;
}

// Lists the classes that the table names but for which no creator is registered, in order of type
// id. A row can appear twice, first for its request (false) and then for its response (true). The
// result is a snapshot of the common index only: later registrations do not change it, and the own
// tables of program factories are not considered. An empty list means that each class the table
// calls for has a creator.
std::vector<AXMissingMessageClass> ListMissingMessageClasses() {
    // Has to run before the scan. Otherwise a call made before the first message was created could
    // report the built-in classes as missing.
    EnsureBuiltInFamilies();
    std::vector<AXMissingMessageClass> missing;
    for (size_t i = 0; i < kIndexSize; ++i) {
        // Taken by reference because its address goes into the result. A local copy would leave
        // the list with dangling pointers.
        const AXMessageIndexEntry& entry = kIndex[i];
        if (entry.HasRequestClass() && g_creators[i].request.load(std::memory_order_acquire) == nullptr)
            missing.push_back({&entry, false});
        if (entry.HasOwnResponseClass() && g_creators[i].response.load(std::memory_order_acquire) == nullptr)
            missing.push_back({&entry, true});
    }
    return missing;
}

// Shortcut for callers without a factory of their own. The common factory adds no classes, so the
// result depends only on the table and the registered creators; refused has the same meaning as in
// CreateMessage and may be null.
std::unique_ptr<CAXRequest> CreateMessageFromBuffer(CAXReqBuffer& buffer, bool* refused) {
    return CAXMessageFactory::Common().CreateMessage(buffer, refused);
}

// ---------------------------------------------------------- program factories

const CAXMessageFactory& CAXMessageFactory::Common() {
    // Built on the first call, which the language makes safe when several threads arrive at once,
    // and then shared by all callers. It is constant and used only through const methods.
    static const CAXMessageFactory common;
    return common;
}

// Null means that this factory has no class for the type, and CreateMessage then turns to the
// index. An override that does return an object must allocate it with new, because CreateMessage
// takes ownership in a unique_ptr that ends with delete.
CAXRequest* CAXMessageFactory::CreateOwnRequest(uint16_t) const {
    return nullptr;
}

// The same agreement as for requests, except that a null answer is never final: when the index has
// no creator either, CreateMessage builds the plain response class.
CAXRequestResponse* CAXMessageFactory::CreateOwnResponse(uint16_t) const {
    return nullptr;
}

// An override that answers true makes CreateMessage skip both CreateOwnResponse and the index, so
// a response creator registered for that type is not used by this factory.
bool CAXMessageFactory::IsPlainResponse(uint16_t) const {
    return false;
}

// An override that answers false confines the factory to its own classes, even for type ids that
// are in the table and have creators.
bool CAXMessageFactory::UsesCommonIndex() const {
    return true;
}

// Reads the header, picks and builds the object, then fills it from the buffer. The caller owns
// the result. A null result has several causes, and refused, which may itself be null, singles out
// one of them: it is true only when an object was built but rejected the body. For a request type
// nobody can create, or when memory runs out, it stays false.
std::unique_ptr<CAXRequest> CAXMessageFactory::CreateMessage(CAXReqBuffer& buffer, bool* refused) const {
    // Cleared before anything can return, so the caller never reads a value left from an earlier
    // message.
    if (refused) *refused = false;
    EnsureBuiltInFamilies();
    // The header getters answer 0 for a buffer shorter than the header.
    const uint32_t flags = buffer.GetFlags();
    // A buffer too short for a header gives flags 0 and type 0 and is therefore handled as a
    // request. The table starts at 1, so the common factory finds no row and returns null with
    // refused false.
    const uint16_t typeId = buffer.GetType();
    // For a factory that does not use the common index, the position is set to the "not found"
    // value. That alone switches off both index lookups below, with no further test needed.
    const size_t position = UsesCommonIndex() ? IndexPosition(typeId) : kIndexSize;

    // Declared outside the try block and owning the object from the moment it is built, so each
    // early return, including the one in the handler, destroys a partly read message.
    std::unique_ptr<CAXRequest> message;
    // Covers the creators, the constructors and the reading of the body. Only an allocation
    // failure is turned into a null result; any other exception passes through to the caller.
    try {
        // Tests this single bit, so other flags set in the header do not affect the choice.
        // Requests and responses share the same type ids, and this bit alone decides which half of
        // a row is used.
        if ((flags & CAXRequest::kFlagResponse) != 0) {
            CAXRequestResponse* made = nullptr;
            if (!IsPlainResponse(typeId)) {
                made = CreateOwnResponse(typeId);
                // The index is asked only when the factory had no class of its own, which lets a
                // program replace a common class for a type without touching the shared creators.
                if (made == nullptr && position < kIndexSize) {
                    // Loaded once into a local variable, so the pointer that is tested is also the
                    // one that is called, even if another thread registers a creator in between.
                    AXResponseCreator create = g_creators[position].response.load(std::memory_order_acquire);
                    if (create != nullptr) made = create();
                }
            }
            // A response always gets an object, even for an unknown type. With the common factory,
            // a response of type 61 finds no row and is read as a plain CAXRequestResponse, while
            // a request of type 61 gives null.
            message.reset(made != nullptr ? made : new CAXRequestResponse());
        } else {
            CAXRequest* made = CreateOwnRequest(typeId);
            if (made == nullptr && position < kIndexSize) {
                AXRequestCreator create = g_creators[position].request.load(std::memory_order_acquire);
                if (create != nullptr) made = create();
            }
            // There is no general class to fall back on for requests. The body has not been read
            // at this point, and refused is still false, which tells the caller that the type was
            // the problem and not the content.
            if (made == nullptr) return nullptr;
            message.reset(made);
        }
        if (!message) return nullptr;
        // A short body reads as zeros; only a body whose counts exceed its
        // bytes is refused.
        if (!message->FromBuffer(buffer)) {
            if (refused) *refused = true;
            return nullptr;
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return message;
}

// Both lists are taken by value and moved into the members, so a caller that passes temporaries
// pays for no copy, and later changes to the caller's own vectors have no effect here. With exact
// set, the factory knows only the classes in its own list.
CAXMessageTableFactory::CAXMessageTableFactory(std::vector<AXOwnMessageClasses> own,
                                               std::vector<AXTypeIdRange> plainResponses, bool exact)
    : m_own(std::move(own)), m_plainResponses(std::move(plainResponses)), m_exact(exact) {}

// An exact factory returns null for a request type outside its own list, even if the common index
// could create it. Responses outside the list still arrive, as plain CAXRequestResponse objects.
bool CAXMessageTableFactory::UsesCommonIndex() const {
    return !m_exact;
}

// A linear search, so the rows may be in any order. The first row with the id wins and a second
// one is never reached, so the request and response creators for one id must stand in the same
// row. The pointer leads into m_own and holds only while that vector is left unchanged.
const AXOwnMessageClasses* CAXMessageTableFactory::Find(uint16_t typeId) const {
    for (const AXOwnMessageClasses& row : m_own)
        if (row.typeId == typeId) return &row;
    return nullptr;
}

CAXRequest* CAXMessageTableFactory::CreateOwnRequest(uint16_t typeId) const {
    const AXOwnMessageClasses* row = Find(typeId);
    // A row may name only a response creator. The null returned for its request then sends
    // CreateMessage to the common index, unless the factory is exact.
    return row != nullptr && row->request != nullptr ? row->request() : nullptr;
}

CAXRequestResponse* CAXMessageTableFactory::CreateOwnResponse(uint16_t typeId) const {
    const AXOwnMessageClasses* row = Find(typeId);
    // Reached only for types that IsPlainResponse has turned down, since CreateMessage asks that
    // question first. A row without a response creator falls through to the index, and after that
    // to the plain class.
    return row != nullptr && row->response != nullptr ? row->response() : nullptr;
}

// Decides whether a response skips the class lookup altogether. A row that has only a request
// creator does not take its type out of the plain ranges, because the test looks at the response
// creator. With a range of 10 to 12 and a row for 11 that has a response creator, 10 and 12 are
// plain and 11 gets its own class.
bool CAXMessageTableFactory::IsPlainResponse(uint16_t typeId) const {
    // A class of the program's own table wins over its plain ranges.
    if (const AXOwnMessageClasses* row = Find(typeId); row != nullptr && row->response != nullptr)
        return false;
    // Both ends belong to the range, so a single type is written with first equal to last. Ranges
    // may overlap and need no order, because one match is enough; a range whose first is greater
    // than its last matches nothing.
    for (const AXTypeIdRange& range : m_plainResponses)
        if (typeId >= range.first && typeId <= range.last) return true;
    // Outside the ranges the normal search goes on: the program's own class, then the index unless
    // the factory is exact, then the plain class. An empty range list therefore leaves each
    // response to that search.
    return false;
}
