/*
 * Plugs the defect list, the defect record window and their dialogs into the client shell.
 * InstallDefectWindows hands the shell two window factories, one dialogs object and one command
 * action, so the windows themselves are made only when a factory is called. The modal dialog
 * methods follow one path: values go from the caller into a dialog, the dialog runs, and results
 * go back only when it was confirmed. Showing a list filter needs no dialog: it acts on the defect
 * list that is already open, or passes the call on.
 */
#include "client/records/defects/bulk_change_sheet.h"
#include "client/records/defects/defect_list_window.h"
#include "client/records/defects/defect_view.h"
#include "client/records/defects/find_dialogs.h"
#include "client/records/defects/mail_dialogs.h"
#include "client/records/defects/people_dialogs.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/document_dialogs.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/window_installation.h"
#include "client/shell/framework/window_manager.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_array.h"
#include "model/record_kinds.h"
#include "model/session_rights.h"

namespace ax::client {

namespace {

// The document's dialogs that the defect windows serve: find, go-to, the
// bulk change messages, send mail and the defect list's filter; every
// other call goes to the dialogs installed before.
class DefectDialogs : public CForwardingDocumentDialogs {
public:
    // On any answer but OK the choice keeps what the caller put in. The offer of the current
    // filter and the message only go in; text, field and the filter tick come back.
    int RunFindDefectDialog(CDBDoc& document, FindDefectChoice* choice) override {
        CFindDefectDlg dialog(&document);
        dialog.searchText = choice->text;
        dialog.filterUsable = choice->offerCurrentFilter;
        dialog.basedOnCurrentFilter = choice->applyToCurrentFilter;
        dialog.reasonText = choice->message;
        const int answer = dialog.DoModal();
        if (answer != kIdOk) return answer;
        choice->text = dialog.searchText;
        choice->field = dialog.fieldCode;
        choice->applyToCurrentFilter = dialog.basedOnCurrentFilter;
        return answer;
    }
    int RunGoToNumberDialog(CDBDoc& document, int32_t* number) override {
        CGotoDefectNumberDlg dialog(document.GetLookup());
        // The dialog's number is unsigned, so a negative one is turned into 0 first; -1 would
        // otherwise arrive as 4294967295.
        dialog.number = *number > 0 ? static_cast<uint32_t>(*number) : 0;
        const int answer = dialog.DoModalIfReady();
        if (answer == kIdOk) *number = static_cast<int32_t>(dialog.number);
        return answer;
    }
    void ShowBulkChangeMessages(const std::string& text) override {
        CBulkChangeMessages dialog(text);
        dialog.DoModal();
    }
    void ShowImportXMLMessages(const std::string& text) override {
        CBulkChangeMessages dialog(text, CBulkChangeMessages::kXmlImport);
        dialog.DoModal();
    }
    // Subject and body may each be null: that one is then neither filled in nor returned.
    int RunSendMailDialog(CDBDoc& document, CAdvDynamicArray* ids, std::string* subject,
                          std::string* body) override {
        CSendMailDlg dialog;
        dialog.SetDocument(&document, ids);
        if (subject != nullptr) dialog.SetSubject(*subject);
        if (body != nullptr) dialog.SetBody(*body);
        // Every answer other than 1 becomes kIdCancel, so the caller has two results to tell
        // apart.
        if (dialog.DoModal() != 1) return kIdCancel;
        if (subject != nullptr) *subject = dialog.GetSubject();
        if (body != nullptr) *body = dialog.GetBody();
        return kIdOk;
    }
    bool ShowDefectListFilter(CDBDoc& document, int32_t filterId) override {
        auto* manager = dynamic_cast<CAXWindowManager*>(document.GetWindowManager());
        auto* list = manager != nullptr ? dynamic_cast<CDefectListWindow*>(manager->GetListWindow(kRecordKindDefect))
                                        : nullptr;
        if (list == nullptr) return Next().ShowDefectListFilter(document, filterId);
        list->SelectFilter(filterId);
        return true;
    }
};

}  // namespace

// Without a security object the user counts as lacking right 75, and the dialog gets false.
void ShowLoggedInUsers(CDBDoc* document) {
    if (document == nullptr) return;
    const CSecurity* security = document->GetSecurity();
    CActiveUsersDialog dialog(document, security != nullptr && security->HasRight(75));
    dialog.DoModal();
}

void InstallDefectWindows(WindowInstallation& windows) {
    windows.ListWindow(kRecordKindDefect, [] { return new CDefectListWindow(); });
    windows.RecordWindow(kRecordKindDefect, [](CDBDoc* document, int32_t, int32_t) -> CItemDlgBase* {
        return new CDefectViewWindow(document);
    });
    windows.Dialogs(std::make_unique<DefectDialogs>());
    windows.CommandAction(kCmdShowLoggedInUsers, &ShowLoggedInUsers);
}

}  // namespace ax::client
