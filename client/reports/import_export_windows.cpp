/*
 * Connects four modal dialogs to the client by two routes. The exports are overrides on a
 * document-dialogs object, which take their ids and kind from the caller; the imports are command
 * actions, which get nothing but the document.
 */
#include "client/reports/import_export_windows.h"

#include <memory>

#include "client/reports/text_export_dialog.h"
#include "client/reports/text_import_dialog.h"
#include "client/reports/xml_dialogs.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/document_dialogs.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/window_installation.h"

namespace ax::client {

namespace {

// Overrides the two exports; every other document dialog stays with the base class.
class ImportExportDialogs : public CForwardingDocumentDialogs {
public:
    int RunTextExportDialog(CDBDoc& document, const CAdvDynamicArray* ids, int32_t kind) override {
        // The dialog lives no longer than this call, and the caller gets its modal result.
        CExportDlg dialog(&document, ids, kind);
        return dialog.DoModal();
    }
    int RunXmlExportDialog(CDBDoc& document, CAdvDynamicArray* ids, int32_t kind) override {
        CExportXMLDlg dialog(&document, ids, kind);
        return dialog.DoModal();
    }
};

}  // namespace

void InstallImportExportWindows(WindowInstallation& windows) {
    windows.Dialogs(std::make_unique<ImportExportDialogs>());
    windows.CommandAction(kCmdTextImport, [](CDBDoc* document) {
        CImportDlg dialog(document);
        dialog.DoModal();
    });
    windows.CommandAction(kCmdXmlImport, [](CDBDoc* document) {
        CImportXMLDlg dialog(document);
        dialog.DoModal();
    });
}

}  // namespace ax::client
