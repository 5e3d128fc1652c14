// The XML export dialog (template 335, "XML Export") and the XML import
// dialog (template 336, "XML Import"). The export chooses the kinds of
// records (or the selected rows of the list window that opened it), whether
// defects carry their history, and the file the server's XML goes to; the
// import chooses a file and how numbers and missing pop-up values are
// treated, and has the server import or only validate it (the server's
// warnings and errors then show in the XML import messages dialog).
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/shell/framework/help_dialog.h"

class CAdvDynamicArray;
class CDBDoc;
class QCheckBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

class CExportXMLDlg : public CHelpDialog {
public:
    static constexpr int kTemplate = 335;

    // selection: the ids of the opening list window's selected rows (the
    // dialog takes it over; may be null); kind 0 from the main menu.
    CExportXMLDlg(CDBDoc* document, CAdvDynamicArray* selection, int32_t kind, QWidget* parent = nullptr);
    ~CExportXMLDlg() override;

    // 3 without a document (nothing shown); else 1 after an export, 2 on Cancel.
    int DoModal();
    void OnExport();

private:
    void SelectItemsOfKind();
    void UpdateHistoryBox();
    bool DefectsChosen() const;

    CDBDoc* document_;
    std::unique_ptr<CAdvDynamicArray> selection_;
    int32_t kind_;
    QRadioButton* selectedOnly_;
    QRadioButton* all_;
    QListWidget* kinds_;
    QCheckBox* history_;
};

class CImportXMLDlg : public CHelpDialog {
public:
    static constexpr int kTemplate = 336;

    explicit CImportXMLDlg(CDBDoc* document, QWidget* parent = nullptr);

    int DoModal() { return RunModal(); }
    void OnBrowse();
    // Import closes the dialog, Validate leaves it open.
    void RunImport(bool validateOnly);

private:
    CDBDoc* document_;
    std::string path_;
    QLabel* pathLabel_;
    QRadioButton* assignNumbers_;
    QRadioButton* importNumbers_;
    QLabel* numberNote_;
    QRadioButton* addPopupItems_;
    QRadioButton* useDefault_;
    QPlainTextEdit* optionNote_;
    QPushButton* validate_;
    QPushButton* import_;
};
