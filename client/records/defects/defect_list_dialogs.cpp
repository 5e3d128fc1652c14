/*
 * Runs the defect list's dialogs as modal windows and copies their answers back to the caller. One
 * object overrides the find, go-to and bulk message calls of the installed document dialogs, while
 * the logged-in users dialog is opened directly.
 */
#include "client/records/defects/defect_list_dialogs.h"

#include "client/records/defects/bulk_change_sheet.h"
#include "client/records/defects/find_dialogs.h"
#include "client/records/defects/people_dialogs.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/document_dialogs.h"
#include "client/shell/services/client_services.h"
#include "model/session_rights.h"

namespace ax::client {

namespace {

class DefectListDialogs : public CForwardingDocumentDialogs {
public:
    // Loads the dialog from choice and writes back only after OK, so a cancelled search leaves the
    // caller's choice unchanged.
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
        // Zero or less starts as 0; cast directly, -1 would become 4294967295.
        dialog.number = *number > 0 ? static_cast<uint32_t>(*number) : 0;
        const int answer = dialog.DoModalIfReady();
        if (answer == kIdOk) *number = static_cast<int32_t>(dialog.number);
        return answer;
    }
    void ShowBulkChangeMessages(const std::string& text) override {
        CBulkChangeMessages dialog(text);
        dialog.DoModal();
    }
};

}  // namespace

void InstallDefectListDialogs() {
    // Static because the installed object is used long after this function returns.
    static DefectListDialogs dialogs;
    dialogs.Install();
}

void ShowLoggedInUsers(CDBDoc* document) {
    if (document == nullptr) return;
    const CSecurity* security = document->GetSecurity();
    // Without a security record the dialog opens with log-outs disallowed.
    CActiveUsersDialog dialog(document, security != nullptr && security->HasRight(75));
    dialog.DoModal();
}

}  // namespace ax::client
