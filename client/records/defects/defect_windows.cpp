#include "client/records/defects/defect_list_window.h"
#include "client/records/defects/defect_view.h"
#include "client/records/defects/mail_dialogs.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/document_dialogs.h"
#include "client/shell/framework/window_manager.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_array.h"
#include "model/record_kinds.h"

namespace ax::client {

namespace {

// The document's dialogs with the ones the defect windows serve in front;
// every other dialog goes to those installed before.
class DefectDocumentDialogs : public CDocumentDialogs {
public:
    explicit DefectDocumentDialogs(CDocumentDialogs* next) : next_(next) {}

    void ShowLockHolder(CDBDoc& d, const CRecordLock& lock) override { next_->ShowLockHolder(d, lock); }
    int RunWorkflowDialog(CDBDoc& d, int mode, CDefectWorkflowEditObj* edit) override {
        return next_->RunWorkflowDialog(d, mode, edit);
    }
    int RunRulesDialog(CDBDoc& d, int kind, CFilterRulesManager* manager) override {
        return next_->RunRulesDialog(d, kind, manager);
    }
    int RunCustomFieldsDialog(CDBDoc& d, int32_t kind, CAXFieldDefinitionListEditObj* list, bool restructure,
                              bool windowsOpen, int32_t limit, int32_t* count) override {
        return next_->RunCustomFieldsDialog(d, kind, list, restructure, windowsOpen, limit, count);
    }
    int RunFindDefectDialog(CDBDoc& d, FindDefectChoice* choice) override {
        return next_->RunFindDefectDialog(d, choice);
    }
    int RunPromoteUserDialog(CDBDoc& d, PromoteUserChoice* choice) override {
        return next_->RunPromoteUserDialog(d, choice);
    }
    int RunMissingStyleSheetDialog(CDBDoc& d, const std::string& message, int16_t type, int32_t kind,
                                   CStyleSheet* chosen) override {
        return next_->RunMissingStyleSheetDialog(d, message, type, kind, chosen);
    }
    int RunTextExportDialog(CDBDoc& d, const CAdvDynamicArray* ids, int32_t kind) override {
        return next_->RunTextExportDialog(d, ids, kind);
    }
    int RunXmlExportDialog(CDBDoc& d, CAdvDynamicArray* ids, int32_t kind) override {
        return next_->RunXmlExportDialog(d, ids, kind);
    }
    int RunGoToNumberDialog(CDBDoc& d, int32_t* number) override { return next_->RunGoToNumberDialog(d, number); }
    void ShowImportXMLMessages(const std::string& text) override { next_->ShowImportXMLMessages(text); }
    void ShowBulkChangeMessages(const std::string& text) override { next_->ShowBulkChangeMessages(text); }
    bool OpenAdvancedFindWindow(CDBDoc& d, const CDefectFilter* filter) override {
        return next_->OpenAdvancedFindWindow(d, filter);
    }

    int RunSendMailDialog(CDBDoc& d, CAdvDynamicArray* ids, std::string* subject, std::string* body) override {
        CSendMailDlg dialog;
        dialog.SetDocument(&d, ids);
        if (subject != nullptr) dialog.SetSubject(*subject);
        if (body != nullptr) dialog.SetBody(*body);
        if (dialog.DoModal() != 1) return kIdCancel;
        if (subject != nullptr) *subject = dialog.GetSubject();
        if (body != nullptr) *body = dialog.GetBody();
        return kIdOk;
    }
    bool ShowDefectListFilter(CDBDoc& d, int32_t filterId) override {
        auto* manager = dynamic_cast<CAXWindowManager*>(d.GetWindowManager());
        auto* list = manager != nullptr ? dynamic_cast<CDefectListWindow*>(manager->GetListWindow(kRecordKindDefect))
                                        : nullptr;
        if (list == nullptr) return next_->ShowDefectListFilter(d, filterId);
        list->SelectFilter(filterId);
        return true;
    }

private:
    CDocumentDialogs* next_;
};

}  // namespace

void InstallDefectDocumentDialogs() {
    static DefectDocumentDialogs* installed = nullptr;
    if (installed != nullptr) return;
    CDocumentDialogs* before = &DocumentDialogs();
    installed = new DefectDocumentDialogs(before);
    SetDocumentDialogs(installed);
}

void RegisterDefectWindows() {
    CAXWindowManager::RegisterListWindowClass(kRecordKindDefect, [] { return new CDefectListWindow(); });
    CAXWindowManager::RegisterRecordWindowClass(
        kRecordKindDefect, [](CDBDoc* document, int32_t, int32_t) -> CItemDlgBase* { return new CDefectViewWindow(document); });
    InstallDefectDocumentDialogs();
}

}  // namespace ax::client
