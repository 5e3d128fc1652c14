// The document's one-request operations for configuration, sessions, mail,
// export lists and the XML import.
#include "client/shell/document/nv_doc.h"

#include <memory>

#include "client/shell/document/document_dialogs.h"
#include "client/shell/services/client_services.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/values/ax_dropdown.h"
#include "messages/ax_config_messages.h"
#include "messages/ax_custom_field_messages.h"
#include "messages/ax_field_name_messages.h"
#include "messages/ax_import_export_messages.h"
#include "messages/ax_report_messages.h"
#include "messages/ax_session_messages.h"
#include "messages/ax_value_list_messages.h"
#include "model/email_template.h"
#include "model/field_definition.h"
#include "model/field_display_name.h"
#include "model/field_item_name.h"
#include "model/record_list.h"
#include "model/record_lock.h"
#include "model/relational_field.h"

using ax::client::kMbIconInformation;
using ax::client::kMbOk;

namespace {

// Moves the lock of a server answer into the caller's holder. A null holder leaves the lock in the
// answer; otherwise the holder is written in both cases, with null when the answer carries no
// lock, so the caller can test it afterwards.
template <class T>
void TakeLock(AXOwnedObject<T>& lock, T** holder) {
    if (holder == nullptr) return;
    *holder = lock.object != nullptr ? lock.TakeOver() : nullptr;
}

// Positions in CAdvDynamicArray count from 1, hence the loop from 1 up to and including GetCount.
// Entries of -1 are left out and the rest are appended behind what the target already holds: 5,
// -1, 8 adds 5 and 8.
void CopyRequestIds(const CAdvDynamicArray& from, CAdvDynamicArray& to) {
    for (int32_t i = 1; i <= from.GetCount(); ++i) {
        const int32_t id = from.GetValueAt(i);
        if (id != -1) to.AppendValue(id);
    }
}

}  // namespace

// Replaces the ids in place with those the server sends back. There is no result: when the request
// cannot be prepared or sent, or the answer has another type, the caller keeps the unfiltered list
// and is not told.
void CNVDoc::FilterReportListByHiddenFields(CAdvDynamicArray& reportIds) {
    if (reportIds.GetCount() == 0) return;
    CAXRequestFilterReportListByHiddenFields request;
    // The request gets an array of its own, filled from reportIds, so the caller's array is not
    // attached to it.
    request.m_reportIds.object = new CAdvDynamicArray();
    request.m_reportIds.object->AppendAll(reportIds);
    std::unique_ptr<CAXRequestResponse> response;
    if (!request.PrepareForSend() || !SendRequest(&request, response)) return;
    auto* answer = dynamic_cast<CAXRequestFilterReportListByHiddenFieldsResp*>(response.get());
    if (answer == nullptr) return;
    // Clears the list only now that a usable answer is there. The arguments are the number of
    // items and the 1-based start, so four ids give RemoveItems(4, 1).
    reportIds.RemoveItems(static_cast<uint32_t>(reportIds.GetCount()), 1);
    // An answer without a list leaves reportIds empty, which differs from a failed request, where
    // the old ids stay.
    if (answer->m_reportIds.object != nullptr) reportIds.AppendAll(*answer->m_reportIds.object);
}

// Recipients are given as ids, not as addresses. The outcome of the send is dropped, so a caller
// cannot learn from here whether the request went through.
void CNVDoc::SendEmail(const CAdvDynamicArray& ids, const char* subject, const char* body) {
    CAXRequestSendEmail request;
    CopyRequestIds(ids, request.m_recipients);
    // Tested after the copy, because a list that holds nothing but -1 is not empty itself yet
    // leaves no recipient.
    if (request.m_recipients.GetCount() == 0) return;
    request.m_subject.Assign(subject);
    request.m_message.Assign(body);
    std::unique_ptr<CAXRequestResponse> response;
    if (request.PrepareForSend()) SendRequest(&request, response);
}

// Fetches the definitions to edit, together with the lock and the stamp that belong to the edit.
// The stamp is meant for the later SaveCustomFieldEditList call. The lock holder and stamp are
// reset before anything can fail, but count and onlySession are written only once an answer has
// arrived, so the caller must initialise those two.
CAXFieldDefinitionListEditObj* CNVDoc::GetCustomFieldEditList(int32_t kind, int16_t* count, bool* onlySession,
                                                              CRecordLock** lockHolder, int32_t* stamp) {
    if (lockHolder != nullptr) *lockHolder = nullptr;
    if (stamp != nullptr) *stamp = 0;
    CAXRequestGetCustomFieldDefinitionEditObjList request;
    request.m_kind = kind;
    std::unique_ptr<CAXRequestResponse> response;
    if (!request.PrepareForSend() || !SendRequest(&request, response)) return nullptr;
    auto* answer = dynamic_cast<CAXRequestGetCustomFieldDefinitionEditObjListResp*>(response.get());
    if (answer == nullptr) return nullptr;
    // Comes from m_option, the field name under which SaveCustomFieldEditList sends its value
    // argument.
    if (count != nullptr) *count = answer->m_option;
    if (onlySession != nullptr) *onlySession = answer->m_onlySession != 0;
    if (stamp != nullptr) *stamp = answer->m_stamp;
    // The lock is handed over before the list is looked at. A null return can therefore still come
    // with a lock in the holder, and the caller has to check the holder as well as the result.
    TakeLock(answer->m_lock, lockHolder);
    return answer->m_definitions.object != nullptr ? answer->m_definitions.TakeOver() : nullptr;
}

// The request is pointed at the caller's list, which must stay alive until the call returns. The
// stamp is passed on unchanged and is not compared with anything here.
bool CNVDoc::SaveCustomFieldEditList(CAXFieldDefinitionListEditObj* list, int16_t value, int32_t stamp) {
    CAXRequestSaveCustomFieldDefinitionEditObjList request;
    request.m_definitions.Point(list);
    request.m_option = value;
    request.m_stamp = stamp;
    std::unique_ptr<CAXRequestResponse> response;
    // The short circuit keeps a request that failed to prepare from being sent; true needs both
    // steps to succeed.
    return request.PrepareForSend() && SendSave(&request, response, false);
}

// Works like GetCustomFieldEditList, with the same early reset of lock holder and stamp and the
// same possible lock beside a null list, but reports neither a count nor the session flag.
CAXFieldDefinitionListEditObj* CNVDoc::GetRequiredFieldsEditList(int32_t kind, CRecordLock** lockHolder,
                                                                 int32_t* stamp) {
    if (lockHolder != nullptr) *lockHolder = nullptr;
    if (stamp != nullptr) *stamp = 0;
    CAXRequestGetFieldDefListForReqFldsDefValsEdit request;
    request.m_kind = kind;
    std::unique_ptr<CAXRequestResponse> response;
    if (!request.PrepareForSend() || !SendRequest(&request, response)) return nullptr;
    auto* answer = dynamic_cast<CAXRequestGetFieldDefListForReqFldsDefValsEditResp*>(response.get());
    if (answer == nullptr) return nullptr;
    if (stamp != nullptr) *stamp = answer->m_stamp;
    TakeLock(answer->m_lock, lockHolder);
    return answer->m_definitions.object != nullptr ? answer->m_definitions.TakeOver() : nullptr;
}

// Counterpart of GetRequiredFieldsEditList: takes the edited list and the stamp that call gave
// out. The list must outlive the call.
bool CNVDoc::SaveRequiredFieldsEdit(CAXFieldDefinitionListEditObj* list, int32_t stamp) {
    CAXRequestSaveReqFldsDefValsEdit request;
    request.m_definitions.Point(list);
    request.m_value = 2;
    request.m_stamp = stamp;
    std::unique_ptr<CAXRequestResponse> response;
    return request.PrepareForSend() && SendSave(&request, response, false);
}

namespace {

// Shared by GetActiveSessions and TimeoutSessions, since both requests are answered with the same
// response type. A null or differently typed response gives false and leaves both holders as they
// were. On true, each holder that was passed is written, with null for a list the answer lacks.
bool TakeSessions(CAXRequestResponse* response, CAXDropdownData** web, CAXDropdownData** other) {
    auto* answer = dynamic_cast<CAXRequestGetActiveSessionsResp*>(response);
    if (answer == nullptr) return false;
    if (web != nullptr) *web = answer->m_webSessions.object != nullptr ? answer->m_webSessions.TakeOver() : nullptr;
    if (other != nullptr)
        *other = answer->m_otherSessions.object != nullptr ? answer->m_otherSessions.TakeOver() : nullptr;
    return true;
}

}  // namespace

// Unlike the edit-list getters, this does not reset its outputs first: after false the two holders
// still have their earlier contents, so callers should set them to null beforehand.
bool CNVDoc::GetActiveSessions(CAXDropdownData** webSessions, CAXDropdownData** otherSessions) {
    CAXRequestGetActiveSessions request;
    std::unique_ptr<CAXRequestResponse> response;
    if (!request.PrepareForSend() || !SendRequest(&request, response)) return false;
    return TakeSessions(response.get(), webSessions, otherSessions);
}

// Ends the given sessions and takes the session lists from the same answer, so no separate
// GetActiveSessions call is needed to obtain them. The output rules are those of TakeSessions.
bool CNVDoc::TimeoutSessions(const CAdvDynamicArray& web, const CAdvDynamicArray& other,
                             CAXDropdownData** webSessions, CAXDropdownData** otherSessions) {
    CAXRequestTimeoutSessions request;
    // AppendAll is used instead of CopyRequestIds, so entries of -1 are not filtered out here.
    request.m_webSessions.AppendAll(web);
    request.m_otherSessions.AppendAll(other);
    std::unique_ptr<CAXRequestResponse> response;
    if (!request.PrepareForSend() || !SendRequest(&request, response)) return false;
    return TakeSessions(response.get(), webSessions, otherSessions);
}

// Takes no selector: the request carries no arguments. Null means a failed request, an unexpected
// answer or an answer without templates, and in the last case the lock holder may still be filled.
CEmailTemplateList* CNVDoc::GetEmailTemplateList(CRecordLock** lockHolder, int32_t* stamp) {
    if (lockHolder != nullptr) *lockHolder = nullptr;
    if (stamp != nullptr) *stamp = 0;
    CAXRequestGetEmailTemplateList request;
    std::unique_ptr<CAXRequestResponse> response;
    if (!request.PrepareForSend() || !SendRequest(&request, response)) return nullptr;
    auto* answer = dynamic_cast<CAXRequestGetEmailTemplateListResp*>(response.get());
    if (answer == nullptr) return nullptr;
    if (stamp != nullptr) *stamp = answer->m_stamp;
    TakeLock(answer->m_lock, lockHolder);
    return answer->m_templates.object != nullptr ? answer->m_templates.TakeOver() : nullptr;
}

// Sends the whole template list with the stamp from GetEmailTemplateList; the list must stay alive
// until this returns.
bool CNVDoc::SaveEmailTemplateList(CEmailTemplateList* list, int32_t stamp) {
    CAXRequestSaveEmailTemplateList request;
    request.m_templates.Point(list);
    request.m_stamp = stamp;
    std::unique_ptr<CAXRequestResponse> response;
    return request.PrepareForSend() && SendSave(&request, response, false);
}

// The list code chooses which item names are fetched. As in GetCustomFieldEditList, onlySession is
// untouched on failure, while lock holder and stamp are reset at the start.
CFieldItemNameEditObjList* CNVDoc::GetFieldItemNameEditList(int32_t listCode, bool* onlySession,
                                                            CRecordLock** lockHolder, int32_t* stamp) {
    if (lockHolder != nullptr) *lockHolder = nullptr;
    if (stamp != nullptr) *stamp = 0;
    CAXRequestGetFieldItemNameEditObjList request;
    request.m_listCode = listCode;
    std::unique_ptr<CAXRequestResponse> response;
    if (!request.PrepareForSend() || !SendRequest(&request, response)) return nullptr;
    auto* answer = dynamic_cast<CAXRequestGetFieldItemNameEditObjListResp*>(response.get());
    if (answer == nullptr) return nullptr;
    if (onlySession != nullptr) *onlySession = answer->m_onlySession != 0;
    if (stamp != nullptr) *stamp = answer->m_stamp;
    TakeLock(answer->m_lock, lockHolder);
    // The owned list sits one level down, inside the m_valueList wrapper, so it is the inner
    // pointer that is tested and taken over.
    return answer->m_valueList.list.object != nullptr ? answer->m_valueList.list.TakeOver() : nullptr;
}

// Only the list and stamp are sent; the list code given to GetFieldItemNameEditList is not passed
// again.
bool CNVDoc::SaveFieldItemNameEditList(CFieldItemNameEditObjList* list, int32_t stamp) {
    CAXRequestSaveFieldItemNameEditObjList request;
    request.m_valueList.list.Point(list);
    request.m_stamp = stamp;
    std::unique_ptr<CAXRequestResponse> response;
    return request.PrepareForSend() && SendSave(&request, response, false);
}

// Follows the same sequence as the other locked getters: reset, send, check the type, then stamp,
// lock and list. Keep the type check ahead of the first use of the answer, since the cast yields
// null for a missing or foreign response.
CRelationalFieldRecordList* CNVDoc::GetFieldRelationships(CRecordLock** lockHolder, int32_t* stamp) {
    if (lockHolder != nullptr) *lockHolder = nullptr;
    if (stamp != nullptr) *stamp = 0;
    CAXRequestGetFieldRelationships request;
    std::unique_ptr<CAXRequestResponse> response;
    if (!request.PrepareForSend() || !SendRequest(&request, response)) return nullptr;
    auto* answer = dynamic_cast<CAXRequestGetFieldRelationshipsResp*>(response.get());
    if (answer == nullptr) return nullptr;
    if (stamp != nullptr) *stamp = answer->m_stamp;
    TakeLock(answer->m_lock, lockHolder);
    return answer->m_relationships.list.object != nullptr ? answer->m_relationships.list.TakeOver() : nullptr;
}

// Attaches the list through the m_relationships wrapper, mirroring how GetFieldRelationships takes
// it out.
bool CNVDoc::SaveFieldRelationships(CRelationalFieldRecordList* relationships, int32_t stamp) {
    CAXRequestSaveFieldRelationships request;
    request.m_relationships.list.Point(relationships);
    request.m_stamp = stamp;
    std::unique_ptr<CAXRequestResponse> response;
    return request.PrepareForSend() && SendSave(&request, response, false);
}

// Builds the request from the selected columns and the record ids. No lock or stamp is involved,
// because nothing is saved back. Null covers a failed request, a wrong answer type and an answer
// without records alike.
CAXRecordList* CNVDoc::GetExportRecordList(int32_t kind, int32_t count, const ExportField* fields,
                                           const CAdvDynamicArray& ids) {
    CAXRequestGetExportRecordList request;
    request.m_recordKind = kind;
    // The null test is part of the loop condition, so null fields send no columns whatever count
    // says. With count 3, selected flags 1, 0, 1 and values 10, 11, 12, the columns sent are 10
    // and 12, in array order.
    for (int32_t i = 0; fields != nullptr && i < count; ++i)
        if (fields[i].selected != 0) request.m_columns.AppendValue(fields[i].value);
    request.m_recordIds.AppendAll(ids);
    std::unique_ptr<CAXRequestResponse> response;
    if (!request.PrepareForSend() || !SendRequest(&request, response)) return nullptr;
    auto* answer = dynamic_cast<CAXRequestGetExportRecordListResp*>(response.get());
    return answer != nullptr && answer->m_records.object != nullptr ? answer->m_records.TakeOver() : nullptr;
}

// The lock and stamp obtained here accompany the edit until SaveFieldDisplayNameList; a filled
// lock holder is possible even when the returned list is null.
CFieldDisplayNameList* CNVDoc::GetFieldDisplayNameList(CRecordLock** lockHolder, int32_t* stamp) {
    if (lockHolder != nullptr) *lockHolder = nullptr;
    if (stamp != nullptr) *stamp = 0;
    CAXRequestGetFieldDisplayNameList request;
    std::unique_ptr<CAXRequestResponse> response;
    if (!request.PrepareForSend() || !SendRequest(&request, response)) return nullptr;
    auto* answer = dynamic_cast<CAXRequestGetFieldDisplayNameListResp*>(response.get());
    if (answer == nullptr) return nullptr;
    if (stamp != nullptr) *stamp = answer->m_stamp;
    TakeLock(answer->m_lock, lockHolder);
    return answer->m_names.object != nullptr ? answer->m_names.TakeOver() : nullptr;
}

// True only when the request was prepared and SendSave reported success; the caller's list is read
// during the call and must exist that long.
bool CNVDoc::SaveFieldDisplayNameList(CFieldDisplayNameList* list, int32_t stamp) {
    CAXRequestSaveFieldDisplayNameList request;
    request.m_names.Point(list);
    request.m_stamp = stamp;
    std::unique_ptr<CAXRequestResponse> response;
    return request.PrepareForSend() && SendSave(&request, response, false);
}

// Runs the import, or just a validation, from start to finish and reports the outcome on screen,
// since nothing is returned. A null path ends it silently.
void CNVDoc::ImportXMLFile(const char* path, bool importNumbers, bool addMissingItems, bool validateOnly) {
    if (path == nullptr) return;
    CAXRequestImportXMLFile request;
    request.SetLocalPath(path);
    // The name is what follows the last separator; a path without one has none.
    const std::string full = path;
    // Either slash counts as a separator, whichever comes last. For C:\data\list.xml the cut is at
    // index 7 and the name is list.xml; a path that ends in a separator gives an empty name.
    const size_t cut = full.find_last_of("/\\");
    // The substring is a temporary, so its character pointer is valid only during this statement.
    request.SetFileName(cut == std::string::npos ? "" : full.substr(cut + 1).c_str());
    request.m_validateOnly = validateOnly ? 1 : 0;
    request.m_importNumbers = importNumbers ? 1 : 0;
    request.m_addMissingItems = addMissingItems ? 1 : 0;
    // Checked before the progress box opens, so this early return has no box to close.
    if (!request.PrepareForSend()) {
        ax::client::ShowWarning("Couldn't validate server request. Please contact Norvane Software, Inc.");
        return;
    }
    ax::client::ClientServices().progress->ShowStoppable(validateOnly ? "Validating XML File..."
                                                                      : "Importing XML File...");
    std::unique_ptr<CAXRequestResponse> response;
    // A file that breaks the document type, or records the server refused,
    // come back with their messages under the status of invalid data.
    const bool done = SendRequest(&request, response, StoppableProgress(), 0, false, kXmlImportRefusedStatus);
    // Closed before the result is examined, so the box goes away on failure too and does not stand
    // in front of the messages below.
    ax::client::ClientServices().progress->Close();
    // Without a completed request and a response, this function shows no message of its own.
    if (!done || !response) return;
    const CAXString& text = response->GetText();
    // Status 0 alone is not enough for the success message: an import that went through with
    // warnings has text, and that text goes to the message dialog instead.
    if (response->GetStatus() == 0 && text.IsEmpty()) {
        ax::client::ShowMessage(validateOnly ? "Validation completed successfully without any warnings or errors."
                                             : "XML Import completed successfully without any warnings or errors.",
                                kMbOk | kMbIconInformation);
        return;
    }
    // The string is built from pointer and length, so a zero byte inside the text does not cut it
    // short.
    ax::client::DocumentDialogs().ShowImportXMLMessages(
        std::string(text.GetCString(), static_cast<size_t>(text.GetLength())));
}
