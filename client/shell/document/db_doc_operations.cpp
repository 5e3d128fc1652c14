// The database document's operations for configuration under its lock,
// people, reports, batch changes of defects, find and bug-reporter files.
#include "client/shell/document/db_doc.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "client/shell/document/ax_cache.h"
#include "client/shell/document/document_dialogs.h"
#include "client/shell/document/edit_lock_across_resumption.h"
#include "client/shell/document/term_tokens.h"
#include "client/shell/services/client_services.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/values/ax_datetime.h"
#include "messages/ax_config_messages.h"
#include "messages/ax_custom_field_messages.h"
#include "messages/ax_defect_messages.h"
#include "messages/ax_filter_messages.h"
#include "messages/ax_import_export_messages.h"
#include "messages/ax_people_messages.h"
#include "messages/ax_record_list_messages.h"
#include "messages/ax_report_messages.h"
#include "messages/ax_rule_messages.h"
#include "messages/ax_workflow_config_messages.h"
#include "model/bulk_change.h"
#include "model/defect_filter.h"
#include "model/filter.h"
#include "foundation/values/ax_file.h"
#include "model/defect_workflow.h"
#include "model/display_settings.h"
#include "model/event.h"
#include "model/field_definition.h"
#include "model/lookup.h"
#include "model/person.h"
#include "model/record_kinds.h"
#include "model/record_lock.h"
#include "model/report.h"
#include "model/report_data.h"
#include "model/rule_manager.h"
#include "model/style_sheet.h"
#include "model/user.h"

using namespace ax::client;

namespace {

// Returned by the batch operations when there is no server status to give back: nothing was sent,
// no reply came, or a failed send left a status of 0. It lies outside the success value 0, so a
// caller that tests for 0 never takes it for success.
constexpr uint8_t kStatusNothing = 255;
// The workflow editor was open while the client logged on again, and the new
// session may not edit the workflow now.
constexpr const char* kWorkflowNotRetakenText =
    "The connection to the server was lost while the workflow was open for editing, and the workflow cannot be "
    "edited now. Your changes to the workflow were not saved. They are still in this dialog: press OK again "
    "later, or Cancel to drop them.";

// Works on a copy, so a table of literals such as the one in ChooseReportStyleSheet can hold
// unresolved term tokens. They are replaced only for the entry that gets shown.
std::string WithTerms(CNVDoc* document, const char* text) {
    CAXString s(text);
    SubstituteTermTokens(document, s);
    return StdString(s);
}

// AdvDynamicArray counts from 1, hence the loop bounds. An id of -1 stands for no record and is
// dropped, while order and duplicates are kept: {7, -1, 9, 7} becomes {7, 9, 7}. The result can be
// empty or shorter than the input, so callers that need a minimum count must test the filled
// array, not the one they were given.
void CopyOperationIds(const CAdvDynamicArray& from, CAdvDynamicArray& to) {
    for (int32_t i = 1; i <= from.GetCount(); ++i) {
        const int32_t id = from.GetValueAt(i);
        if (id != -1) to.AppendValue(id);
    }
}

// Moves the object out of a reply that is about to be destroyed; the caller owns the result and
// has to delete it, which the Configure methods do through unique_ptr. An empty holder gives null,
// so an absent lock or rules object needs no test of its own.
template <class T>
T* Take(AXOwnedObject<T>& owned) {
    return owned.object != nullptr ? owned.TakeOver() : nullptr;
}

// The outcome of a save: true when the server took it. A request that went
// out and failed has been reported by SendRequest (the server's text, or that
// there is no connection), so *error stays empty and the caller shows nothing
// more; only a request that could not be made gets the default text.
bool RefusalText(bool prepared, bool done, std::string* error, const char* fallback) {
    if (done) return true;
    if (error != nullptr) *error = prepared ? std::string() : fallback;
    return false;
}

// The last find's text, kept for the run of the program.
std::string& LastSearchText() {
    // A function-local static is made on first use, so it does not depend on the order in which
    // files initialise their globals. The reference lets FindDefects both read the text and store
    // a new one through the same call.
    static std::string text;
    return text;
}

}  // namespace

// ---------------------------------------------------------------- configuration

void CDBDoc::LoadEditWorkflow(CDefectWorkflowEditObj** edit, bool* canEdit, CRecordLock** lockHolder, int mode,
                              int32_t* stamp) {
    // Each output is reset before anything can fail, so every early return below leaves null, 0 or
    // false rather than the caller's old values. ConfigureWorkflow relies on this when it puts the
    // raw pointers into unique_ptrs without looking at a result.
    if (edit != nullptr) *edit = nullptr;
    if (stamp != nullptr) *stamp = 0;
    if (canEdit != nullptr) *canEdit = false;
    if (lockHolder != nullptr) *lockHolder = nullptr;
    CAXRequestLoadEditWorkflow request;
    request.m_recordKind = kRecordKindDefect;
    // Mode 2 asks for a view only; every other mode asks to edit. ConfigureWorkflow passes 2 while
    // defect windows are open and 1 otherwise.
    request.m_viewOnly = mode == 2 ? 1 : 0;
    std::unique_ptr<CAXRequestResponse> response;
    if (!request.PrepareForSend() || !SendRequest(&request, response)) return;
    auto* answer = dynamic_cast<CAXRequestLoadEditWorkflowResp*>(response.get());
    if (answer == nullptr) return;
    if (stamp != nullptr) *stamp = answer->m_stamp;
    if (edit != nullptr) *edit = Take(answer->m_workflow);
    // The workflow and the right to edit it are answered separately: a reply can carry a workflow
    // with m_editable at 0, which the caller may then only offer for viewing. A lock object in the
    // reply describes who holds the edit.
    if (canEdit != nullptr) *canEdit = answer->m_editable != 0;
    if (lockHolder != nullptr) *lockHolder = Take(answer->m_lock);
}

// Ends the edit on the server without saving. No result is given back, since the callers are
// either closing the dialog or already returning a failure.
void CDBDoc::CancelEditWorkflow() {
    CAXRequestCancelEditWorkflow request;
    std::unique_ptr<CAXRequestResponse> response;
    if (request.PrepareForSend()) SendRequest(&request, response);
}

// Gives true only when the server answered with status 0. The workflow is lent to the request
// through Point and stays with the caller, so after a refusal the dialog can go on with the same
// object and send it again. The stamp has to be the one read together with that workflow.
bool CDBDoc::SaveEditWorkflow(CDefectWorkflowEditObj* edit, int32_t stamp) {
    CAXRequestSaveEditWorkflow request;
    request.m_recordKind = kRecordKindDefect;
    request.m_workflow.Point(edit);
    request.m_stamp = stamp;
    std::unique_ptr<CAXRequestResponse> response;
    if (!request.PrepareForSend()) {
        // Nothing went out: the server still holds the edit lock.
        CancelEditWorkflow();
        ShowWarning("The workflow could not be prepared for sending to the server.");
        return false;
    }
    // A refusal is shown by the request itself, with the server's reason.
    if (!SendSave(&request, response, false) || response == nullptr || response->GetStatus() != 0) return false;
    auto* answer = dynamic_cast<CAXRequestSaveEditWorkflowResp*>(response.get());
    // The reply may bring the workflow as the server now has it. The document takes that one over
    // in place of its own; when the reply has none, the save still counts as done and the
    // document's workflow is left as it was.
    if (answer != nullptr && answer->m_workflow.object != nullptr) SetWorkflow(answer->m_workflow.TakeOver());
    return true;
}

void CDBDoc::GetNotifyRulesForEdit(int32_t value, CNotifyRulesManager** manager, CRecordLock** lockHolder,
                                   std::string* error, int32_t* stamp) {
    // The outputs are cleared first, as in LoadEditWorkflow. Afterwards a manager means that the
    // edit was granted, a lock object means that it is held elsewhere, and neither means that the
    // request failed or was turned down.
    if (manager != nullptr) *manager = nullptr;
    if (stamp != nullptr) *stamp = 0;
    if (lockHolder != nullptr) *lockHolder = nullptr;
    CAXReqGetNotifyRulesManagerForEdit request;
    request.m_lockId = value;
    std::unique_ptr<CAXRequestResponse> response;
    const bool done = request.PrepareForSend() && SendRequest(&request, response);
    // The text is copied before the test of done, so that a refused request still hands the
    // server's reason to ConfigureNotificationRules, which shows it when no manager came back.
    // Moving this below the return would leave only the general message.
    if (response && error != nullptr) *error = StdString(response->GetText());
    if (!done) return;
    auto* answer = dynamic_cast<CAXReqGetNotifyRulesManagerForEditResp*>(response.get());
    if (answer == nullptr) return;
    if (stamp != nullptr) *stamp = answer->m_stamp;
    if (manager != nullptr) *manager = Take(answer->m_manager);
    if (lockHolder != nullptr) *lockHolder = Take(answer->m_lock);
}

bool CDBDoc::EndEditNotifyRules(int32_t value, bool save, std::string* error, CNotifyRulesManager* manager,
                                 int32_t stamp) {
    CAXReqEndEditOfNotifyRulesManager request;
    request.m_lockId = value;
    request.m_save = save ? 1 : 0;
    request.m_stamp = stamp;
    // Rules travel only with a save. A cancel sends the lock id and m_save at 0, which is why the
    // caller may pass null for the manager then.
    if (save) request.m_manager.Point(manager);
    std::unique_ptr<CAXRequestResponse> response;
    const bool prepared = request.PrepareForSend();
    // Saving and letting go take different routes: only the save uses SendSave, with false because
    // it depends on the lock this session holds. The two flags are kept apart for RefusalText,
    // which gives its default text only when the request could not be prepared.
    const bool done = prepared && (save ? SendSave(&request, response, false) : SendRequest(&request, response));
    return RefusalText(prepared, done, error,
                       "The server encountered a problem in trying to save the notification rules changes.");
}

void CDBDoc::EditAutoAssignRules(CAutoAssignRulesManager** manager, CRecordLock** lockHolder, std::string* error,
                                 int32_t* stamp) {
    // The same contract as GetNotifyRulesForEdit: cleared outputs, the server's text copied even
    // on failure, then either a manager to edit or the lock of whoever has it. The caller owns
    // both objects.
    if (manager != nullptr) *manager = nullptr;
    if (stamp != nullptr) *stamp = 0;
    if (lockHolder != nullptr) *lockHolder = nullptr;
    CAXReqEditAutoAssignRulesManager request;
    request.m_edit = 1;
    std::unique_ptr<CAXRequestResponse> response;
    const bool done = request.PrepareForSend() && SendRequest(&request, response);
    if (response && error != nullptr) *error = StdString(response->GetText());
    if (!done) return;
    auto* answer = dynamic_cast<CAXReqEditAutoAssignRulesManagerResp*>(response.get());
    if (answer == nullptr) return;
    if (stamp != nullptr) *stamp = answer->m_stamp;
    if (manager != nullptr) *manager = Take(answer->m_manager);
    if (lockHolder != nullptr) *lockHolder = Take(answer->m_lock);
}

bool CDBDoc::SaveCancelAutoAssignRules(CAutoAssignRulesManager* manager, std::string* error, bool save,
                                       int32_t stamp) {
    CAXReqSaveCancelAutoAssignRulesManager request;
    request.m_save = save ? 1 : 0;
    request.m_stamp = stamp;
    // A cancel ignores the manager argument, so ConfigureAutoAssignRules can pass its edited
    // object in both cases without the changes being sent.
    if (save) request.m_manager.Point(manager);
    std::unique_ptr<CAXRequestResponse> response;
    const bool prepared = request.PrepareForSend();
    const bool done = prepared && (save ? SendSave(&request, response, false) : SendRequest(&request, response));
    return RefusalText(prepared, done, error,
                       "The server encountered an error trying to save the auto-assignment rules.");
}

// Tries for an edit and falls back to a view. The edit is requested only when no defect window or
// list is open here, and the server may still refuse it. With the edit granted, saving happens
// inside the dialog's OK; otherwise the user is told who holds it, if known, and asked whether to
// look at the workflow read-only.
void CDBDoc::ConfigureWorkflow() {
    int32_t open = m_windowManager != nullptr ? m_windowManager->CountRecordWindows(kRecordKindDefect) : 0;
    // A visible defect list counts as one open window. With no record windows and the list
    // showing, open becomes 1 and the load below asks for mode 2; with three record windows it
    // stays 3 and the list is not looked at.
    if (open == 0) open = m_windowManager != nullptr && m_windowManager->IsDefectListVisible() ? 1 : 0;
    CDefectWorkflowEditObj* raw = nullptr;
    bool canEdit = false;
    CRecordLock* rawLock = nullptr;
    // The stamp this editor read, its own: later reads (a lock taken again) leave it.
    int32_t stamp = 0;
    LoadEditWorkflow(&raw, &canEdit, &rawLock, open == 0 ? 1 : 2, &stamp);
    std::unique_ptr<CDefectWorkflowEditObj> edit(raw);
    std::unique_ptr<CRecordLock> lock(rawLock);
    if (edit == nullptr) return;
    if (canEdit) {
        // CopyCustomFields needs a list to copy into, so a workflow that came without record
        // fields gets an empty one first. The custom fields come from the document's lookup, not
        // from the server's reply.
        if (edit->GetRecordFields() == nullptr) edit->SetRecordFields(new CAXFieldDefinitionList(), true);
        if (m_lookup != nullptr && m_lookup->m_fieldDefinitions.list != nullptr)
            m_lookup->m_fieldDefinitions.list->CopyCustomFields(*edit->GetRecordFields(), kRecordKindDefect, 0);
        // Remembers which session the edit lock belongs to. The save below compares it with the
        // current count and captures it by reference, so the value lasts from one press of OK to
        // the next while the dialog stays open.
        uint32_t resumed = m_sessionsResumed;
        // OK saves before the dialog closes: a save the server refuses (another
        // user saved the workflow since it was read) leaves the dialog open
        // with the changes, and so does a lock that cannot be taken again.
        const SaveOnOk save = [&]() {
            // A restart not noticed yet is found first (a handshake), so that
            // the save goes through the resumed session.
            if (!IsConnectionLost()) SendHandshake();
            // The loss has to be dealt with before the counts are compared, as resuming is what
            // changes m_sessionsResumed. Compared earlier, the lock would seem to be still held
            // and the save would go out without it.
            if (IsConnectionLost()) ResumeLostSession(true);
            // A session resumed meanwhile lost the lock, which it takes again first.
            if (m_sessionsResumed != resumed) {
                CDefectWorkflowEditObj* fresh = nullptr;
                bool mayEdit = false;
                CRecordLock* holder = nullptr;
                LoadEditWorkflow(&fresh, &mayEdit, &holder, 1);
                // Only the lock is wanted from this second load. The freshly read workflow is
                // dropped and the user's edited one is sent with its first stamp, so the server
                // can still tell that someone else saved in between. Taking over the new stamp
                // would hide that.
                delete fresh;
                std::unique_ptr<CRecordLock> heldBy(holder);
                if (!mayEdit) {
                    if (heldBy != nullptr) DocumentDialogs().ShowLockHolder(*this, *heldBy);
                    ShowWarning(kWorkflowNotRetakenText);
                    return false;
                }
                // Set only once the lock is held again. If the dialog opened at count 3 and the
                // session was resumed once, 4 differs from 3 and the lock is retaken; after that a
                // second OK finds 4 equal to 4 and saves directly. When the retake fails, the
                // value stays 3 and the next OK tries again.
                resumed = m_sessionsResumed;
            }
            return SaveEditWorkflow(edit.get(), stamp);
        };
        // Any way out other than OK drops the edit on the server. After OK the save has already
        // run inside the dialog, so there is nothing left to cancel.
        if (DocumentDialogs().RunWorkflowDialog(*this, 1, edit.get(), save) != kIdOk) CancelEditWorkflow();
        return;
    }
    // Another administrator is editing it: say who before offering the view.
    if (lock != nullptr) DocumentDialogs().ShowLockHolder(*this, *lock);
    // The wording follows the cause known here: with open above 0 the user can close windows and
    // try again, while at 0 the refusal came from the server.
    const char* question =
        open > 0 ? "You cannot configure the workflow because the %DFUP_L% list or the Add/View/Edit %DFUP_L% "
                   "window is open. Do you want to view the configured workflow?"
                 : "You cannot configure the workflow because other users are logged in to Ambrix Pro. Do you want "
                   "to view the configured workflow?";
    // The view gets mode 2 and an empty SaveOnOk, so the dialog has no way to save from here. No
    // edit was granted, hence no cancel afterwards.
    if (MessageBoxWithTerms(question, kMbOkCancel | kMbIconQuestion) == kIdOk)
        DocumentDialogs().RunWorkflowDialog(*this, 2, edit.get(), SaveOnOk());
}

// Takes the rules and their lock, edits them in a dialog that saves through a callback, and lets
// the lock go when the dialog is left without saving. EditLockAcrossResumption stands between the
// dialog and the save and knows whether the lock is still this session's.
void CDBDoc::ConfigureNotificationRules() {
    CNotifyRulesManager* raw = nullptr;
    CRecordLock* rawLock = nullptr;
    std::string error;
    int32_t stamp = 0;
    GetNotifyRulesForEdit(0, &raw, &rawLock, &error, &stamp);
    std::unique_ptr<CNotifyRulesManager> manager(raw);
    std::unique_ptr<CRecordLock> lock(rawLock);
    // A lock in the reply belongs to somebody else, so this is tested before the missing manager:
    // the user then sees who has the rules open instead of a general failure text.
    if (lock != nullptr) {
        DocumentDialogs().ShowLockHolder(*this, *lock);
        return;
    }
    if (manager == nullptr) {
        ShowWarning(error.empty() ? "The notification rules could not be retrieved from the server for edit." : error);
        return;
    }
    // A session resumed meanwhile lost the lock, which OK takes again first.
    EditLockAcrossResumption editLock(*this, "the notification rules", [this](std::unique_ptr<CRecordLock>* holder) {
        CNotifyRulesManager* fresh = nullptr;
        CRecordLock* heldBy = nullptr;
        std::string ignored;
        // The stamp output is left out on purpose of the retake: the save goes on using the stamp
        // read with the rules on screen. The text is ignored as well, since the outcome is judged
        // by whether a manager came back.
        GetNotifyRulesForEdit(0, &fresh, &heldBy, &ignored);
        const bool given = fresh != nullptr;
        delete fresh;
        holder->reset(heldBy);
        return given;
    });
    // OK saves before the dialog closes; a refused save keeps it open with the changes.
    const SaveOnOk save = [&]() {
        // MaySave comes before the request, because the lock may have to be taken again first.
        // False keeps the dialog open with the user's rules untouched.
        if (!editLock.MaySave()) return false;
        if (EndEditNotifyRules(0, true, &error, manager.get(), stamp)) return true;
        // The text is empty when SendRequest or SendSave has already told the user, so this
        // warning appears only for a request that could not be prepared. Showing it without the
        // test would put up a second, blank message.
        if (!error.empty()) ShowWarning(error);
        return false;
    };
    // A lock the current session does not hold is not its to let go.
    if (DocumentDialogs().RunRulesDialog(*this, 2, manager.get(), save) != kIdOk && editLock.Held() &&
        !EndEditNotifyRules(0, false, &error, nullptr) && !error.empty())
        ShowWarning(error);
}

void CDBDoc::ConfigureAutoAssignRules() {
    // Tested before anything is requested, so that a project without suitable events never has the
    // rules locked on the server. A missing lookup is treated like a lookup without such events.
    if (m_lookup == nullptr || !m_lookup->HasAutoAssignEvents()) {
        ShowWarning("Auto-assignment rules cannot be configured because no states are in transition with an active "
                    "event that results in a new assignment and only allows <No State Change> as the resulting "
                    "state.");
        return;
    }
    CAutoAssignRulesManager* raw = nullptr;
    CRecordLock* rawLock = nullptr;
    std::string error;
    int32_t stamp = 0;
    EditAutoAssignRules(&raw, &rawLock, &error, &stamp);
    std::unique_ptr<CAutoAssignRulesManager> manager(raw);
    std::unique_ptr<CRecordLock> lock(rawLock);
    if (lock != nullptr) {
        DocumentDialogs().ShowLockHolder(*this, *lock);
        return;
    }
    if (manager == nullptr) {
        ShowWarning(error.empty() ? "The auto-assignment rules could not be retrieved from the server." : error);
        return;
    }
    // OK saves before the dialog closes; a refused save keeps it open with the changes.
    EditLockAcrossResumption editLock(*this, "the auto-assignment rules",
                                      [this](std::unique_ptr<CRecordLock>* holder) {
                                          CAutoAssignRulesManager* fresh = nullptr;
                                          CRecordLock* heldBy = nullptr;
                                          std::string ignored;
                                          // Retakes the lock in the same way as for the
                                          // notification rules: the new manager serves only as
                                          // proof that the edit was granted and is deleted, and
                                          // the lock of another holder, if any, is handed on
                                          // through holder.
                                          EditAutoAssignRules(&fresh, &heldBy, &ignored);
                                          const bool given = fresh != nullptr;
                                          delete fresh;
                                          holder->reset(heldBy);
                                          return given;
                                      });
    const SaveOnOk save = [&]() {
        if (!editLock.MaySave()) return false;
        if (SaveCancelAutoAssignRules(manager.get(), &error, true, stamp)) return true;
        if (!error.empty()) ShowWarning(error);
        return false;
    };
    // On cancel the stamp is left to its default, as no rules are sent. The release is skipped
    // when the lock is not held, since it would then concern a lock taken by someone else.
    if (DocumentDialogs().RunRulesDialog(*this, 1, manager.get(), save) != kIdOk && editLock.Held() &&
        !SaveCancelAutoAssignRules(manager.get(), &error, false) && !error.empty())
        ShowWarning(error);
}

// Gets the field list and its lock in one call, then runs a dialog that may be limited in two
// ways: by other users being logged in, which the server reports through canRestructure, or by
// defect windows open here. Either limit leaves only the pop-up menu items to edit, and the list
// is still shown.
void CDBDoc::ConfigureCustomFields() {
    int16_t count = 0;
    bool canRestructure = false;
    CRecordLock* rawLock = nullptr;
    int32_t stamp = 0;
    std::unique_ptr<CAXFieldDefinitionListEditObj> list(
        GetCustomFieldEditList(kRecordKindDefect, &count, &canRestructure, &rawLock, &stamp));
    std::unique_ptr<CRecordLock> lock(rawLock);
    if (lock != nullptr) {
        DocumentDialogs().ShowLockHolder(*this, *lock);
        return;
    }
    if (list == nullptr) {
        ShowWarning("Server failed to return list of custom fields to edit.");
        return;
    }
    const int32_t open = m_windowManager != nullptr ? m_windowManager->CountRecordWindows(kRecordKindDefect) : 0;
    // When both limits apply, only the one about other users is explained. The dialog gets both
    // facts as separate arguments, so the choice of message does not change what it allows.
    if (!canRestructure) {
        ShowMessage("You cannot add, delete, or sort custom fields while other users are logged in.\nYou also cannot "
                    "change display location options.\nYou will only be able to edit pop-up menu items.",
                    kMbOk | kMbIconInformation);
    } else if (open > 0) {
        MessageBoxWithTerms("You cannot add, delete, or sort custom fields while you have %DFLS_L% windows open.\nYou "
                            "also cannot change display location options. You will only be able to edit pop-up menu "
                            "items.",
                            kMbOk | kMbIconInformation);
    }
    // The count is widened for the dialog, which passes the current number back to the save
    // callback, where it is narrowed to the 16 bits that the request takes. The stamp stays the
    // one read with the list.
    int32_t newCount = count;
    // OK saves before the dialog closes; a refused save keeps it open with the fields typed.
    const SaveCustomFieldsOnOk save = [&](CAXFieldDefinitionListEditObj* sent, int32_t shown) {
        return SaveCustomFieldEditList(sent, static_cast<int16_t>(shown), stamp);
    };
    // Leaving without OK releases the lock on the custom fields explicitly, as there is no cancel
    // request for them like the one for the workflow.
    if (DocumentDialogs().RunCustomFieldsDialog(*this, kRecordKindDefect, list.get(), canRestructure, open > 0, 100,
                                                &newCount, save) != kIdOk)
        UnlockItem(AXFourCC("cudf"), 0);
}

// ---------------------------------------------------------------- people

bool CDBDoc::SaveAddGlobalUsers(const CAdvDynamicArray& globalIds, std::string* error) {
    CAXRequestSaveAddGlobalUsers request;
    // The ids go as they were chosen, without the removal of -1 that CopyOperationIds does for
    // defects.
    request.m_globalUserIds.AppendAll(globalIds);
    std::unique_ptr<CAXRequestResponse> response;
    const bool prepared = request.PrepareForSend();
    const bool done = prepared && SendRequest(&request, response);
    return RefusalText(prepared, done, error, "The server encountered an error trying to add the selected global users.");
}

// Offers the global users that could stand for this local user, with the likeliest one
// preselected, and sends the choice. The result is the server's status, or a value set here: 16
// when the user is not found, the dialog is cancelled or the request fails, and 23 when a new
// global user was chosen without a login name.
int32_t CDBDoc::PromoteUser(int32_t kind, int32_t userRecordId) {
    const CUser* user = m_lookup != nullptr ? m_lookup->FindUser(userRecordId) : nullptr;
    if (user == nullptr) return 16;
    // Both the local and the global names are formatted with this order, and they have to be: the
    // match below compares the finished texts, so two different orders would never agree.
    const int32_t order = m_displaySettings != nullptr && m_displaySettings->nameOrder == 1 ? 1 : 0;
    PromoteUserChoice choice;
    choice.kind = kind;
    CAXString name;
    user->FormatName(name, order);
    choice.userName = StdString(name);
    std::unique_ptr<CNVUserList> globals(GetDirectoryUserList());
    int32_t matched = -1;
    if (globals != nullptr) {
        const bool customers = kind == kRecordKindCustomer;
        for (int32_t i = 1; i <= globals->GetCount(); ++i) {
            CNVUser* global = globals->GetUser(i);
            // Customers are offered only for a customer and other users only for a non-customer.
            if (global == nullptr || (global->IsCustomer != 0) != customers) continue;
            bool used = false;
            // A global user whose login name is already in the local list is left out, as that
            // person is in the project already. An empty login name never counts as used, or a
            // single local user without one would rule out every such global user.
            for (int32_t k = 1; m_lookup->m_users.list != nullptr && k <= m_lookup->m_users.list->GetCount(); ++k) {
                const auto* local = dynamic_cast<const CNVUser*>(m_lookup->m_users.list->GetItem(k));
                if (local != nullptr && !global->LoginName.IsEmpty() &&
                    local->LoginName.CompareText(global->LoginName.GetCString()) == 0)
                    used = true;
            }
            if (used) continue;
            CAXString shown;
            global->FormatName(shown, order);
            if (StdString(shown) == choice.userName) matched = static_cast<int32_t>(choice.globalUsers.size());
            choice.globalUsers.emplace_back(StdString(shown), global->m_recordId);
        }
        std::sort(choice.globalUsers.begin(), choice.globalUsers.end());
        // The sort moves the entries, so the index found before it no longer holds and the name is
        // looked up again. For Cole, Ash, Birch and the user Birch, matched is 2 before the sort
        // and 1 after it, in Ash, Birch, Cole. With equal names the last one wins.
        if (matched >= 0) {
            for (size_t k = 0; k < choice.globalUsers.size(); ++k)
                if (choice.globalUsers[k].first == choice.userName) matched = static_cast<int32_t>(k);
        }
    }
    // Inserted after the sort so that it stays at the top whatever the names are. This moves every
    // entry down by one, hence matched + 1 below: the 1 of the example becomes 2, and no match
    // selects entry 0, the new user.
    choice.globalUsers.insert(choice.globalUsers.begin(), {"<New Global User>", -1});
    choice.selectedIndex = matched >= 0 ? matched + 1 : 0;
    if (DocumentDialogs().RunPromoteUserDialog(*this, &choice) != kIdOk) return 16;
    // The id -1 is that of the first entry, a new global user, who cannot be made without a login
    // name. For an existing global user an empty login name is allowed.
    if (choice.chosenGlobalId == -1 && choice.loginName.empty()) return 23;
    CAXRequestPromoteUser request;
    request.m_loginName.Assign(choice.loginName.c_str());
    request.m_globalUserId = choice.chosenGlobalId;
    request.m_userId = userRecordId;
    std::unique_ptr<CAXRequestResponse> response;
    if (!request.PrepareForSend() || !SendRequest(&request, response)) return 16;
    return response->GetStatus();
}

// ---------------------------------------------------------------- reports

std::string CDBDoc::StyleSheetMismatchText(StyleSheetMismatch why, const std::string& name,
                                          const std::string& basedOn) {
    // The sheet's name appears in every text but the first, where there is none, and basedOn is
    // used only for a sheet of another record type. Callers may therefore leave basedOn empty in
    // the other cases.
    switch (why) {
        case StyleSheetMismatch::kNone: return "The selected report does not have a specified stylesheet.";
        case StyleSheetMismatch::kNotDetail:
            return "The stylesheet selected is for a non-detail report.\nPlease select a stylesheet for a detail "
                   "report.\n" + name + "\n";
        case StyleSheetMismatch::kDetail:
            return "The stylesheet selected is for a detail report.\nPlease select a stylesheet for a non-detail "
                   "report.\n" + name + "\n";
        case StyleSheetMismatch::kOtherRecordType:
            return "The stylesheet selected is for a detail report based on " + basedOn +
                   ".\nPlease select another stylesheet.\n" + name + "\n";
        case StyleSheetMismatch::kNotOffered:
            return "The stylesheet specified for the selected report is no longer available.\nPlease select "
                   "another stylesheet.\n" + name + "\n";
    }
    return {};
}

// Works out why the report's sheet does not fit, shows that reason and puts the user's choice into
// the report. It does not test the choice: CheckReportStyleSheet does so on its next round. False
// means no report or a cancelled dialog, and the report then keeps its old sheet.
bool CDBDoc::ChooseReportStyleSheet(CAXReportData* data) {
    CReport* report = data != nullptr ? data->GetReport() : nullptr;
    if (report == nullptr) return false;
    const CStyleSheet& sheet = report->m_styleSheet;
    const int16_t type = report->GetReportType();
    int32_t recordKind = 0;
    int16_t recordType = -1;
    if (auto* detail = dynamic_cast<CDetailReport*>(report)) recordType = detail->m_recordType;
    // Translates a detail report's small record type into the record kind for the dialog and into
    // words for the message. A type without an entry, such as 5, leaves recordKind at 0 and
    // basedOn empty; so does the -1 of a report that is not a detail report.
    static const struct {
        int16_t type;
        const char* name;
        int32_t kind;
    } kKinds[] = {{0, "%DFUP_L%", kRecordKindDefect},   {1, "Users", kRecordKindUser},
                  {2, "User Groups", kRecordKindUserGroup}, {3, "%TCFG_L%", kRecordKindTestConfig},
                  {4, "Customers", kRecordKindCustomer}, {8, "Filters", kRecordKindDefectFilter},
                  {9, "Reports", kRecordKindReport},    {10, "Tasks", kRecordKindTask}};
    for (const auto& k : kKinds)
        if (k.type == recordType) recordKind = k.kind;
    const std::string name = StdString(sheet.m_name);
    std::string basedOn;
    // This reason stands when none of the tests below applies: the sheet's own data suit the
    // report, yet the caller could not use it. The tests run from the coarsest to the finest. A
    // detail report on type 4 with a detail sheet for type 0 passes the first three and ends as
    // kOtherRecordType, with basedOn set to the defects' term.
    StyleSheetMismatch why = StyleSheetMismatch::kNotOffered;
    if (sheet.m_name.IsEmpty()) {
        why = StyleSheetMismatch::kNone;
    } else if (type == 1 && sheet.m_reportType != 1) {
        why = StyleSheetMismatch::kNotDetail;
    } else if (type != 1 && sheet.m_reportType == 1) {
        why = StyleSheetMismatch::kDetail;
    } else if (type == 1 && sheet.m_dataProvider != recordType) {
        why = StyleSheetMismatch::kOtherRecordType;
        for (const auto& k : kKinds)
            if (k.type == sheet.m_dataProvider) basedOn = WithTerms(this, k.name);
    }
    const std::string message = StyleSheetMismatchText(why, name, basedOn);
    CStyleSheet chosen;
    if (DocumentDialogs().RunMissingStyleSheetDialog(*this, message, type, type == 1 ? recordKind : 0, &chosen) !=
        kIdOk)
        return false;
    report->m_styleSheet = chosen;
    return true;
}

// Returns true only with a sheet that suits the report, asking as often as needed until one fits
// or the user cancels. The sheet and the report type are read anew on each round, because
// ChooseReportStyleSheet changes the report in place.
bool CDBDoc::CheckReportStyleSheet(CAXReportData* data) {
    CReport* report = data != nullptr ? data->GetReport() : nullptr;
    if (report == nullptr) return false;
    bool chosen = false;
    for (;;) {
        CStyleSheet& sheet = report->m_styleSheet;
        const int16_t type = report->GetReportType();
        bool fits = false;
        // A sheet that is not local has to be in the lookup's list for this kind of report.
        // Without a lookup, or with a report type outside 1 to 4, there is no list and so no fit.
        if (sheet.m_scope != kStyleScopeLocal) {
            CStyleSheetList* sheets = nullptr;
            if (m_lookup != nullptr) {
                switch (type) {
                    case 1: sheets = m_lookup->m_detailSheets.list; break;
                    case 2: sheets = m_lookup->m_distribSheets.list; break;
                    case 3: sheets = m_lookup->m_listSheets.list; break;
                    case 4: sheets = m_lookup->m_trendSheets.list; break;
                    default: break;
                }
            }
            fits = sheets != nullptr && sheets->ContainsSheet(sheet);
        } else {
            // A local sheet is judged by what its file holds now: a copy is loaded and classified,
            // and the tests below read that copy. The report's own entry is not altered. A file
            // that cannot be loaded does not fit, and the user is asked for another.
            CStyleSheet loaded(sheet);
            if (loaded.LoadAndClassify()) {
                CAXString path;
                loaded.GetPath(path);
                const auto* detail = dynamic_cast<const CDetailReport*>(report);
                // A detail report needs a detail sheet made for the same record type, while any
                // other report only needs a sheet that is not for detail reports.
                fits = type == 1 ? loaded.m_reportType == 1 && detail != nullptr &&
                                       loaded.m_dataProvider == detail->m_recordType
                                 : loaded.m_reportType != 1;
                if (fits) {
                    // The report carries the local sheet's text to the server.
                    CAXFile file(path.GetCString());
                    std::string contents;
                    if (file.Open(kAXFileRead)) {
                        // Read piece by piece, as the size is not known beforehand: a file of
                        // 10000 bytes comes as 4096, 4096 and 1808, and the next read ends the
                        // loop.
                        char block[4096];
                        int32_t n = 0;
                        while ((n = file.Read(block, sizeof block)) > 0) contents.append(block, static_cast<size_t>(n));
                    }
                    data->m_reportText.Assign(contents.data(), static_cast<int32_t>(contents.size()));
                }
            }
        }
        if (fits) {
            // Stored only if the user picked a new sheet in this call. The result is not looked
            // at: a sheet that could not be stored still serves for this run.
            if (chosen) KeepReportStyleSheet(*report);
            return true;
        }
        if (!ChooseReportStyleSheet(data)) return false;
        chosen = true;
    }
}

// Writes the chosen sheet into the stored report in four steps: fetch with a lock, change, save,
// unlock. Failures are not told to the user, because the report can run without this; the result
// only says whether the sheet was kept.
bool CDBDoc::KeepReportStyleSheet(const CReport& report) {
    const int32_t id = report.m_recordId;
    if (id < 0 || m_cache == nullptr) return false;
    // A window that edits the report holds its lock and stores its own sheet.
    if (m_windowManager != nullptr && m_windowManager->CountEditingWindows(kRecordKindReport, id) > 0) return false;
    CAXRequestGetItemToTrack fetch;
    fetch.m_kind = kRecordKindReport;
    fetch.m_recordId = id;
    fetch.m_forEditing = 1;
    std::unique_ptr<CAXRequestResponse> fetched;
    if (!fetch.PrepareForSend() || !SendRequest(&fetch, fetched, {}, 0, true)) return false;
    auto* answer = dynamic_cast<CAXRequestGetItemToTrackResp*>(fetched.get());
    // Another session holds the report: it stays as that session leaves it.
    if (answer == nullptr || answer->m_lock.object != nullptr) return false;
    auto* stored = dynamic_cast<CReport*>(answer->m_record.object);
    bool kept = false;
    if (stored != nullptr) {
        // The change goes into the copy just fetched, not into the report on screen, so that
        // nothing but the style sheet is altered in the stored record.
        stored->m_styleSheet = report.m_styleSheet;
        CAXRequestSaveItemToTrack save;
        save.m_kind = kRecordKindReport;
        save.m_record.Point(stored);
        std::unique_ptr<CAXRequestResponse> saved;
        kept = save.PrepareForSend() && SendRequest(&save, saved, {}, 0, true);
        // The cache is changed only after the server took the save. The old entry goes first, then
        // the saved record itself moves in; it can be taken over only now, as the save request was
        // still pointing to it.
        if (kept) {
            m_cache->RemoveRecord(kRecordKindReport, id);
            m_cache->AddRecord(kRecordKindReport, answer->m_record.TakeOver());
        }
    }
    // Reached whether or not the save succeeded, and also when the fetched record was not a
    // report, because the fetch for editing took the lock. A return placed before this would leave
    // the report locked for others.
    CAXRequestUnlockItemToTrack unlock;
    unlock.m_kind = kRecordKindReport;
    unlock.m_recordId = id;
    std::unique_ptr<CAXRequestResponse> unlocked;
    if (unlock.PrepareForSend()) SendRequest(&unlock, unlocked, {}, 0, true);
    return kept;
}

// Makes the report on the server and brings its files here. The style sheet is settled first, as
// that may ask the user and may put a local sheet's text into the data that are sent. Pages and
// pictures are then fetched and added to the window in the order of the reply.
void CDBDoc::RunReport(ReportWindow& window) {
    CAXReportData* data = window.GetReportData();
    if (data == nullptr || !CheckReportStyleSheet(data)) return;
    // The pages and their pictures come into the private folder: without
    // it nothing could be shown or printed.
    if (!TempFolderReady()) return;
    CAXRequestRunReportHTMLFiles request;
    request.m_data.Point(data);
    // The pages name their pictures by this prefix and the pictures' names:
    // the folder they are fetched into, with its separator.
    const std::string pictures = GetPrivateTempFolder().empty() ? std::string("./") : GetPrivateTempFolder() + "/";
    request.m_graphicAddress.Assign(pictures.c_str());
    ClientServices().progress->Show("Generating report...");
    std::unique_ptr<CAXRequestResponse> response;
    const bool done =
        request.PrepareForSend() && SendRequest(&request, response, AXProgressCallback(&CNVDoc::ProgressCallback));
    // Closed before the reply is examined, so that the progress window also goes away when the run
    // failed.
    ClientServices().progress->Close();
    auto* answer = dynamic_cast<CAXRequestRunReportHTMLFilesResp*>(response.get());
    if (!done || answer == nullptr) return;
    // A file that could not be written here is told once; the run ends there.
    bool told = false;
    // The flag is shared by both loops: once a page could not be written, the remaining pages and
    // all the pictures are skipped. An empty path without the flag only leaves out that one file.
    for (int32_t i = 1; i <= answer->m_htmlFiles.GetCount() && !told; ++i) {
        const std::string path = FetchResultFile(answer->m_htmlFiles.GetAt(i)->GetCString(), &told);
        if (!path.empty()) window.AddHtmlFile(path);
    }
    for (int32_t i = 1; i <= answer->m_graphicFiles.GetCount() && !told; ++i) {
        const std::string path = FetchResultFile(answer->m_graphicFiles.GetAt(i)->GetCString(), &told);
        if (!path.empty()) window.AddGraphFile(path);
    }
}

// Leaves both outputs untouched when the request fails. Otherwise path gets the local copy of the
// graph.
void CDBDoc::RunWorkflowGraph(const char* name, std::string* path, std::string* error) {
    CAXRequestRunWorkflowGraph request;
    request.m_graph.Assign(name);
    std::unique_ptr<CAXRequestResponse> response;
    if (!request.PrepareForSend() || !SendRequest(&request, response)) return;
    auto* answer = dynamic_cast<CAXRequestRunWorkflowGraphResp*>(response.get());
    if (answer == nullptr) return;
    const std::string local = FetchResultFile(answer->m_fileName.GetCString());
    if (path != nullptr) *path = local;
    // Only fills an error that is still empty, so a text the caller already had is not overwritten
    // by the server's.
    if (error != nullptr && error->empty()) *error = StdString(answer->GetText());
}

// Returns the local path of the notes, or an empty string when there are none to show. With
// selectedOnly the records come from the defect list's selection; an empty selection ends here
// with a warning and nothing is sent.
std::string CDBDoc::GenerateReleaseNotes(const ReleaseNoteSettings& settings) {
    CAXRequestGenerateReleaseNotes request;
    request.m_fromVersion.Assign(settings.fromVersion.c_str());
    request.m_throughVersion.Assign(settings.throughVersion.c_str());
    request.m_filterId = settings.filterId;
    request.m_productId = settings.productId;
    request.m_selectedOnly = settings.selectedOnly ? 1 : 0;
    request.m_newestFirst = settings.newestFirst ? 1 : 0;
    request.m_blankLine = settings.blankLine ? 1 : 0;
    request.m_notePrefix.Assign(settings.prefix.c_str());
    if (settings.selectedOnly) {
        CAdvDynamicArray selected;
        if (m_windowManager != nullptr) m_windowManager->GetDefectListSelection(selected);
        if (selected.GetCount() == 0) {
            MessageBoxWithTerms("No %DFLP_L% were selected to generate release notes for.", kMbOk | kMbIconWarning);
            return {};
        }
        request.m_recordIds.AppendAll(selected);
    }
    std::unique_ptr<CAXRequestResponse> response;
    if (!request.PrepareForSend() || !SendRequest(&request, response)) return {};
    auto* answer = dynamic_cast<CAXRequestGenerateReleaseNotesResp*>(response.get());
    const std::string local = answer != nullptr ? PlaceReceivedFile(StdString(answer->GetLocalPath()),
                                                                    answer->GetFileName().GetCString())
                                                : std::string();
    // Concerns a request that succeeded but left no file. A failed request has returned above, so
    // it does not bring up this message as well.
    if (local.empty()) ShowMessage("There were no release notes to return.", kMbOk | kMbIconInformation);
    return local;
}

// ---------------------------------------------------------------- batch operations

int32_t CDBDoc::SaveDefectAction(CDefectEvent* event, int16_t eventId, const CAdvDynamicArray& ids) {
    // The result is 0 for success, the server's status for a refusal, or kStatusNothing when there
    // is no such status. A list that holds nothing but -1 also gives 0 and sends nothing, since
    // there was no work to do.
    CAXRequestSaveDefectAction request;
    CopyOperationIds(ids, request.m_defectIds);
    if (request.m_defectIds.GetCount() == 0) return 0;
    request.m_eventDefinitionId = eventId;
    if (event != nullptr) request.m_event.Point(event);
    // Counted after the -1 entries are gone: 10 defects run without a progress window, 11 show
    // one. The callback is passed under the same condition.
    const bool progress = request.m_defectIds.GetCount() > 10;
    if (progress) ClientServices().progress->Show("Processing...");
    std::unique_ptr<CAXRequestResponse> response;
    // The event's dialog has closed: the action goes through a session made
    // again, as it holds no lock of its own.
    const bool done =
        request.PrepareForSend() &&
        SendSave(&request, response, true, progress ? AXProgressCallback(&CNVDoc::ProgressCallback) : nullptr);
    if (progress) ClientServices().progress->Close();
    if (done) return 0;
    return response != nullptr && response->GetStatus() != 0 ? response->GetStatus() : kStatusNothing;
}

int32_t CDBDoc::MergeDefects(const CAdvDynamicArray& ids, int32_t* newRecordId) {
    if (newRecordId != nullptr) *newRecordId = -1;
    CAXRequestMergeDefects request;
    CopyOperationIds(ids, request.m_ids);
    // The minimum of two applies to the cleaned list, so {5, -1} counts as one defect and is
    // turned down here with nothing sent.
    if (request.m_ids.GetCount() < 2 || !request.PrepareForSend()) return kStatusNothing;
    std::unique_ptr<CAXRequestResponse> response;
    SendRequest(&request, response, {}, 0, true);
    if (!response) return kStatusNothing;
    // The surviving record's number is passed on from the reply. Without a reply of this type it
    // keeps the -1 set at the start, so callers should look at the status as well.
    if (auto* answer = dynamic_cast<CAXRequestMergeDefectsResp*>(response.get()); answer != nullptr && newRecordId)
        *newRecordId = answer->m_remaining;
    return response->GetStatus();
}

// Gives the next number to use, or -1 if it could not be read.
int32_t CDBDoc::LoadRenumber() {
    CAXRequestLoadRenumber request;
    std::unique_ptr<CAXRequestResponse> response;
    if (!request.PrepareForSend() || !SendRequest(&request, response)) return -1;
    auto* answer = dynamic_cast<CAXRequestLoadRenumberResp*>(response.get());
    return answer != nullptr ? answer->m_nextNumber : -1;
}

bool CDBDoc::RenumberDefects(const CAdvDynamicArray& ids, uint8_t conflictCheck, int32_t firstNumber) {
    CAXRequestRenumberDefects request;
    request.m_conflictCheck = conflictCheck;
    request.m_firstNumber = firstNumber;
    CopyOperationIds(ids, request.m_defectIds);
    std::unique_ptr<CAXRequestResponse> response;
    if (!request.PrepareForSend()) return false;
    SendRequest(&request, response);
    // True means that the request could be made, not that the numbers were changed; a failed round
    // trip is told to the user by SendRequest itself.
    return true;
}

bool CDBDoc::NumberDefects(const CAdvDynamicArray& ids) {
    CAXRequestNumberDefects request;
    CopyOperationIds(ids, request.m_ids);
    std::unique_ptr<CAXRequestResponse> response;
    return request.PrepareForSend() && SendRequest(&request, response);
}

void CDBDoc::DeleteDefectHistory(int16_t mode, const CNVDate* date, const CAdvDynamicArray* ids) {
    CAXRequestDeleteDefectHistoryLog request;
    request.m_scope = mode;
    // The flag tells the server that the date counts, so a null or unset date leaves both alone. A
    // null id list likewise sends an empty one.
    if (date != nullptr && date->IsSet()) {
        request.m_dateFlag = 1;
        request.m_date = *date;
    }
    if (ids != nullptr) CopyOperationIds(*ids, request.m_defectIds);
    std::unique_ptr<CAXRequestResponse> response;
    if (request.PrepareForSend()) SendRequest(&request, response);
}

void CDBDoc::SaveBulkFieldChanges(CBulkFieldChange* changes) {
    CAXRequestSaveEditBulkFieldChanges request;
    request.m_change.Point(changes);
    ClientServices().progress->Show("Performing Bulk Field Changes...");
    std::unique_ptr<CAXRequestResponse> response;
    // The sheet has closed: the change goes through a session made again.
    if (request.PrepareForSend())
        SendSave(&request, response, true, AXProgressCallback(&CNVDoc::ProgressCallback), 0, true);
    ClientServices().progress->Close();
    // A status other than 0 comes with a text on what happened to the changes, which goes into its
    // own window.
    if (response && response->GetStatus() != 0) DocumentDialogs().ShowBulkChangeMessages(StdString(response->GetText()));
}

void CDBDoc::PerformServerImport() {
    CAXRequestPerformServerImport request;
    std::unique_ptr<CAXRequestResponse> response;
    // The server runs the import on its own; the user learns that it started.
    if (request.PrepareForSend() && SendRequest(&request, response))
        MessageBoxWithTerms("The server is importing the project's bug-reporter files, and its mail when the "
                            "project imports mail, now. The %DFLP_L% it makes appear in the lists as they are saved.",
                            kMbOk | kMbIconInformation);
}

// ---------------------------------------------------------------- find

void CDBDoc::AdvancedFindDefects(CDefectFilter* filter) {
    // The request only points to the filter. Both callers pass m_findFilter, which the document
    // keeps, since the defect list refers to it afterwards by the id -2.
    CAXRequestAdvancedFindDefects request;
    request.m_filter.Point(filter);
    std::unique_ptr<CAXRequestResponse> response;
    if (request.PrepareForSend()) SendRequest(&request, response);
}

// Gives a copy that the caller owns, or null when no filter is in use. The ids 0 and -1 mean none,
// -2 means the document's own find filter, and any other id is looked up among the cached filters.
std::unique_ptr<CDefectFilter> CDBDoc::CurrentDefectFilter() {
    const CListWindowAttribute* attribute =
        m_displaySettings != nullptr ? m_displaySettings->GetWindowAttribute(kRecordKindDefect) : nullptr;
    const int32_t id = attribute != nullptr ? attribute->m_filter : 0;
    if (id == 0 || id == -1) return nullptr;
    const CDefectFilter* found =
        id == -2 ? m_findFilter
                 : dynamic_cast<CDefectFilter*>(GetCachedRecord(kRecordKindDefectFilter, id, kModeView, nullptr));
    if (found == nullptr) return nullptr;
    auto copy = std::make_unique<CDefectFilter>();
    found->CopyTo(*copy);
    return copy;
}

void CDBDoc::FindDefects() {
    // A copy: while the dialog runs, the keep-alive may fetch change notices
    // that drop the cached filter.
    std::unique_ptr<CDefectFilter> current = CurrentDefectFilter();
    FindDefectChoice choice;
    choice.text = LastSearchText();
    bool addParentheses = false;
    if (current != nullptr) {
        int32_t error = kPrependAllowed;
        // Decides whether the text search can be put in front of the current filter and whether
        // the existing rows then need parentheses. The error only selects the explanation shown in
        // the dialog.
        choice.offerCurrentFilter = current->CanPrependRestriction(m_fieldSecurity, error, addParentheses);
        switch (error) {
            case kPrependHiddenFields:
                choice.message = "This cannot be applied to the current filter since the filter contains hidden fields.";
                break;
            case kPrependTooManyRows:
                choice.message =
                    "This cannot be applied to the current filter since it contains the maximum number of restrictions.";
                break;
            case kPrependNeedsParentheses:
                choice.message = "This cannot be applied to the current filter since parentheses need to be added, "
                                 "resulting in an invalid filter.";
                break;
            default: break;
        }
    }
    if (DocumentDialogs().RunFindDefectDialog(*this, &choice) != kIdOk) return;
    LastSearchText() = choice.text;
    std::unique_ptr<CDefectFilter> filter;
    // The offer is tested again besides the user's wish, so a filter that cannot take another
    // restriction is never extended. A fresh filter holds no rows to group, which is why
    // addParentheses is set back for it.
    if (current != nullptr && choice.offerCurrentFilter && choice.applyToCurrentFilter) {
        filter = std::move(current);
    } else {
        filter = std::make_unique<CDefectFilter>();
        addParentheses = false;
    }
    auto* restriction = new CDefectStringContainsRestriction();
    restriction->m_fieldId = choice.field == 0 ? 2 : choice.field == 1 ? 54 : 87;
    restriction->m_search.Assign(choice.text.c_str());
    filter->PrependRestriction(restriction, addParentheses);
    // Deleting the old find filter is possible because CurrentDefectFilter returned a copy. When
    // the list already shows filter -2, the new one was built from that copy and not from the
    // object deleted here.
    delete m_findFilter;
    m_findFilter = filter.release();
    AdvancedFindDefects(m_findFilter);
    // The list can be given the filter only while it exists. If that fails, the list is opened and
    // the filter is set once more.
    if (!DocumentDialogs().ShowDefectListFilter(*this, -2) && m_windowManager != nullptr) {
        m_windowManager->OpenListWindow(kRecordKindDefect);
        DocumentDialogs().ShowDefectListFilter(*this, -2);
    }
}

void CDBDoc::OpenAdvancedFind() {
    const std::unique_ptr<CDefectFilter> current = CurrentDefectFilter();
    // The copy lives only until this call returns, so the window must not hold on to the pointer.
    // It is null when the list has no filter.
    DocumentDialogs().OpenAdvancedFindWindow(*this, current.get());
}

void CDBDoc::ApplyAdvancedFind(const CDefectFilter* filter) {
    if (filter == nullptr) return;
    // Copied before the old filter is deleted, so the call also works when the caller passes the
    // document's own find filter.
    auto* copy = new CDefectFilter();
    filter->CopyTo(*copy);
    delete m_findFilter;
    m_findFilter = copy;
    AdvancedFindDefects(m_findFilter);
    if (!DocumentDialogs().ShowDefectListFilter(*this, -2) && m_windowManager != nullptr)
        m_windowManager->OpenListWindow(kRecordKindDefect);
}

void CDBDoc::GoToDefectNumber(int32_t number, int32_t mode) {
    CAXRequestDefectNumberToRecordNumber request;
    request.m_value = number;
    std::unique_ptr<CAXRequestResponse> response;
    if (!request.PrepareForSend()) return;
    // The server answers a number it does not know with "not found": that
    // is the message below, not a failed round trip.
    constexpr uint8_t kStatusNotFound = 6;
    if (!SendRequest(&request, response, {}, 0, true)) {
        if (!response || response->GetStatus() != kStatusNotFound) {
            // The request was sent without its own failure message, so it is given here: a lost
            // connection has its own text, and everything else gets the general report.
            if (m_connection == nullptr || !m_connection->IsConnected())
                ShowNoConnection();
            else
                ReportRequestFailure();
            return;
        }
    }
    auto* answer = dynamic_cast<CAXRequestDefectNumberToRecordNumberResp*>(response.get());
    const int16_t access =
        answer != nullptr && answer->GetStatus() != kStatusNotFound ? answer->m_commandFlags : 0;
    // Either bit opens the record, and bit 0x4 is needed for editing: flags of 0x1 with kModeEdit
    // open it for viewing, while 0x4 keeps the edit mode. Access is not 0 only if there is an
    // answer, so answer can be used here. With neither bit set the user reads that the number does
    // not exist, even if the server knows it.
    if ((access & 0x1) != 0 || (access & 0x4) != 0) {
        auto* ids = new CAdvDynamicArray();
        ids->AppendValue(answer->m_recordId);
        if (mode == kModeEdit && (access & 0x4) == 0) mode = kModeView;
        OpenRecordWindow(kRecordKindDefect, mode, ids, 1, true, 0);
        return;
    }
    CAXString text;
    CAXString format("%DFUS_L% number %d does not exist.");
    SubstituteTermTokens(this, format);
    char shown[256];
    std::snprintf(shown, sizeof shown, format.GetCString(), number);
    ShowWarning(shown);
}

// ---------------------------------------------------------------- bug-reporter files

bool CDBDoc::ImportFennickFile(const char* fileName, const char* path) {
    if (path == nullptr) return false;
    std::string name;
    if (fileName != nullptr) {
        name = fileName;
    } else {
        // Without a given name, the part after the last separator of either kind is used:
        // in/new.fnk gives new.fnk. A path with no separator, or one that ends with it, yields no
        // name and is refused before any request is made.
        const std::string full = path;
        const size_t cut = full.find_last_of("/\\");
        if (cut == std::string::npos) return false;
        name = full.substr(cut + 1);
        if (name.empty()) return false;
    }
    CAXRequestImportFennickFile request;
    request.SetLocalPath(path);
    request.SetFileName(name.c_str());
    std::unique_ptr<CAXRequestResponse> response;
    return request.PrepareForSend() && SendRequest(&request, response);
}

void CDBDoc::LoadFennickFiles() {
    FileChoice choice;
    choice.title = "Fennick Files to Import";
    choice.filters = {{"Fennick Files (*.fnk)", "*.FNK"}, {"All Files (*.*)", "*.*"}};
    choice.several = true;
    std::vector<std::string> files;
    if (!ClientServices().files->ChooseToOpen(choice, &files) || files.empty()) return;
    ClientServices().progress->Show("Loading Fennick files...");
    // Each file is sent in a request of its own and the result is not looked at, so one that fails
    // does not stop those after it. The null name makes ImportFennickFile take it from the path.
    for (const std::string& file : files) ImportFennickFile(nullptr, file.c_str());
    ClientServices().progress->Close();
}
