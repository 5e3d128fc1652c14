// The text import dialog (template 232, "Import") and the import status
// dialog (template 298, "Importing %DFUP_L%").
// The import dialog: the user picks the record kind (defects, users or
// customers), chooses a tab- or comma-separated file, steps through its
// records in the preview (each column's value beside the field it will
// feed), ticks and orders the fields of the kind's import template in the
// document's record cache (skipped-column rows feed nothing), sets the options
// and starts the import; templates are saved to and loaded from "*.itm"
// files. The options are shared by every opening during one run of the
// program. The status dialog sends the file record by record
// (transfer/text_import.h), counts where it is (its text and bar: the
// records taken of the file's), lists every refused record with the
// server's reason and saves that list. Each record is one step from the
// event loop, and the wait for its answer takes the window's input (and
// nothing else of the program's, server_wait.h), so the dialog paints and
// takes input all along; its Cancel (Escape, closing the window) ends the
// run after the record it is at, keeping and counting those before.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/reports/transfer/text_import.h"
#include "client/shell/framework/help_dialog.h"
#include "model/import_export_template.h"

class CDBDoc;
class QCheckBox;
class QCloseEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace ax::client {
class ServerWait;
}

class CImportDlg : public CHelpDialog {
public:
    static constexpr int kTemplate = 232;

    explicit CImportDlg(CDBDoc* document, QWidget* parent = nullptr);
    ~CImportDlg() override;

    // 1 when an import ran, 2 when cancelled.
    int DoModal();

    void OnKindChanged();
    void OnBrowse();
    void OnParseOptionChanged();
    void OnPreviousRecord();
    void OnNextRecord();
    void OnSelectAll(bool selected);
    void OnSaveTemplate();
    void OnLoadTemplate();
    void PreviewRecord(size_t record);

    // The options shared between openings; reset by tests.
    static void ResetRememberedOptions();

private:
    void SelectKindInCombo();
    void LoadFieldsForKind();
    void RefillFieldList();
    void StoreFieldList();
    void StoreOptions();
    void LoadOptions();
    void UpdateMoveButtons();
    void accept() override;

    CDBDoc* document_;
    int32_t kind_;
    CImportExportTemplate* template_ = nullptr;
    ax::client::DelimitedImportFile file_;
    std::string path_;
    size_t current_ = 1;
    bool filling_ = false;

    QComboBox* kinds_;
    QLabel* pathLabel_;
    QPushButton* previous_;
    QPushButton* next_;
    QLabel* previewing_;
    QTreeWidget* fields_;
    QCheckBox* ignoreFirst_;
    QCheckBox* quotes_;
    QCheckBox* verticalTab_;
    QRadioButton* tab_;
    QRadioButton* comma_;
    QPushButton* import_;
};

class CImportStatus : public CHelpDialog {
public:
    static constexpr int kTemplate = 298;

    CImportStatus(CDBDoc* document, const ax::client::DelimitedImportFile& file, ax::client::TextImportJob job,
                  QWidget* parent = nullptr);
    ~CImportStatus() override;

    // Without records: "No %DFLP_L% to import." (or customers, users) and 3;
    // otherwise runs the import once the dialog shows and answers 1.
    int DoModal();
    // Starts the run; its records follow one step at a time.
    void RunImport();
    // Asks the run to end after the record it is at.
    void OnCancel();
    void OnSaveAs();

protected:
    // While the run goes, Escape and closing the window cancel it; the
    // dialog closes once it ended.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ImportNextRecord();
    void ShowWhereTheRunIs();
    void EndRun();

    CDBDoc* document_;
    const ax::client::DelimitedImportFile& file_;
    ax::client::TextImportJob job_;
    std::unique_ptr<ax::client::TextImportRun> run_;
    // The wait of the record on its way, whose input the dialog takes.
    ax::client::ServerWait* wait_ = nullptr;
    size_t shownNotes_ = 0;
    QLineEdit* status_;
    QProgressBar* bar_;
    QListWidget* notes_;
    QPushButton* saveAs_;
    QPushButton* cancel_;
    QPushButton* close_;
};
