#include "client/shell/document/document_dialogs.h"

#include "client/shell/services/client_services.h"
#include "foundation/values/ax_array.h"

namespace ax::client {

int CDocumentDialogs::RunWorkflowDialog(CDBDoc&, int, CDefectWorkflowEditObj*) {
    return kIdCancel;
}

int CDocumentDialogs::RunRulesDialog(CDBDoc&, int, CFilterRulesManager*) {
    return kIdCancel;
}

int CDocumentDialogs::RunCustomFieldsDialog(CDBDoc&, int32_t, CAXFieldDefinitionListEditObj*, bool, bool, int32_t,
                                            int32_t*) {
    return kIdCancel;
}

int CDocumentDialogs::RunFindDefectDialog(CDBDoc&, FindDefectChoice*) {
    return kIdCancel;
}

int CDocumentDialogs::RunPromoteUserDialog(CDBDoc&, PromoteUserChoice*) {
    return kIdCancel;
}

int CDocumentDialogs::RunMissingStyleSheetDialog(CDBDoc&, const std::string&, int16_t, int32_t, CStyleSheet*) {
    return kIdCancel;
}

int CDocumentDialogs::RunTextExportDialog(CDBDoc&, const CAdvDynamicArray*, int32_t) {
    return kIdCancel;
}

int CDocumentDialogs::RunXmlExportDialog(CDBDoc&, CAdvDynamicArray* ids, int32_t) {
    delete ids;
    return kIdCancel;
}

int CDocumentDialogs::RunGoToNumberDialog(CDBDoc&, int32_t*) {
    return kIdCancel;
}

int CDocumentDialogs::RunSendMailDialog(CDBDoc&, CAdvDynamicArray*, std::string*, std::string*) {
    return kIdCancel;
}

void CDocumentDialogs::ShowImportXMLMessages(const std::string& text) {
    ShowWarning(text);
}

void CDocumentDialogs::ShowBulkChangeMessages(const std::string& text) {
    ShowWarning(text);
}

namespace {

CDocumentDialogs*& Installed() {
    static CDocumentDialogs* dialogs = nullptr;
    return dialogs;
}

}  // namespace

CDocumentDialogs* SetDocumentDialogs(CDocumentDialogs* dialogs) {
    CDocumentDialogs* before = Installed();
    Installed() = dialogs;
    return before;
}

CDocumentDialogs& DocumentDialogs() {
    static CDocumentDialogs defaults;
    return Installed() != nullptr ? *Installed() : defaults;
}

}  // namespace ax::client
