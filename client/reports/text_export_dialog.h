// The text export dialog (template 235, "Export"): the user picks the record
// kind, ticks and orders the fields of the kind's export template (drag the
// field names; the check box ticks), chooses the options and a file; the
// export then runs (transfer/text_export.h) and the dialog closes. The field
// list shows and edits the entries of the export template in the document's
// record cache, so the choice survives Cancel; templates are saved to and
// loaded from "*.etm" files. The options (headings, separator, line ends)
// are remembered for the run of the program once an export was started.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "client/shell/framework/help_dialog.h"
#include "model/import_export_template.h"

class CAdvDynamicArray;
class CDBDoc;
class QCheckBox;
class QComboBox;
class QListWidget;
class QRadioButton;

class CExportDlg : public CHelpDialog {
public:
    static constexpr int kTemplate = 235;

    // selection: the ids selected in the opening list window (kept, not owned; may be null).
    CExportDlg(CDBDoc* document, const CAdvDynamicArray* selection, int32_t kind, QWidget* parent = nullptr);

    // Shows the dialog; 1 when an export was started, 2 when cancelled.
    int DoModal();

    // The controls' handlers, named as the dialog's commands.
    void OnKindChanged();
    void OnSelectAll(bool selected);
    void OnSaveTemplate();
    void OnLoadTemplate();
    // The export; false keeps the dialog open.
    bool RunExport();

    int32_t Kind() const { return kind_; }

    // The options remembered between openings; reset by tests.
    static void ResetRememberedOptions();

private:
    void InitDialog();
    void SelectKindInCombo();
    void LoadFieldsForKind();
    void RefillFieldList();
    // The widget's order and ticks into the template's entries.
    void StoreFieldList();
    uint8_t Separator() const;
    void accept() override;

    CDBDoc* document_;
    const CAdvDynamicArray* selection_;
    int32_t kind_;
    int32_t openingKind_;
    CImportExportTemplate* template_ = nullptr;
    uint8_t lineByte_ = 13;
    bool filling_ = false;
    bool exported_ = false;

    QComboBox* kinds_;
    QListWidget* fields_;
    QCheckBox* selectedOnly_;
    QCheckBox* headings_;
    QCheckBox* convertEols_;
    QRadioButton* tab_;
    QRadioButton* comma_;
};
