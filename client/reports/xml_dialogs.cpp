/*
 * Builds two modal Qt dialogs and passes the user's choices to the document, which does the XML
 * work. On export, the checked radio button and the selected list rows become record kinds; the
 * document fetches these into a file, and only then is a destination asked for. On import,
 * browsing has to accept a file before Validate and Import are enabled, and both buttons then run
 * the same call with a different flag. Each constructor sets the starting state before connecting
 * its signals, so later changes go through the handlers alone.
 */
#include "client/reports/xml_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstdio>
#include <fstream>
#include <vector>

#include "client/reports/transfer_dialog_text.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/framework/commands.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_array.h"
#include "model/project_options.h"
#include "model/record_kinds.h"

using namespace ax::client;

namespace {

// The order here is the order of the list rows and, through OnExport, the order in which several
// chosen kinds are sent. The text may hold %...% terms, so it has to pass through TermText before
// it is shown.
const struct {
    const char* text;
    int32_t kind;
} kXmlKinds[] = {{"%DFUP_L%", kRecordKindDefect},
                 {"Users", kRecordKindUser},
                 {"Customers", kRecordKindCustomer},
                 {"Test Configurations", kRecordKindTestConfig}};

// A null result also tells the constructor that this kind has no "selected only" export, so a new
// kind needs a case here as well as a row in kXmlKinds.
const char* SelectedText(int32_t kind) {
    switch (kind) {
        case kRecordKindCustomer: return "Export only the selected customers";
        case kRecordKindDefect: return "Export only the selected %DFLP_L%";
        case kRecordKindTestConfig: return "Export only the selected test configurations";
        case kRecordKindUser: return "Export only the selected users";
        default: return nullptr;
    }
}

}  // namespace

// ---------------------------------------------------------------- export

CExportXMLDlg::CExportXMLDlg(CDBDoc* document, CAdvDynamicArray* selection, int32_t kind, QWidget* parent)
    : CHelpDialog(kTemplate, QStringLiteral("XML Export"), parent), document_(document), selection_(selection), kind_(kind) {
    SetHelpTopic("Export_XML.html");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Select the type of information you want exported to the XML file."), this));
    // Both radio buttons have the dialog as parent, which is what makes Qt treat them as one
    // exclusive pair. The numbers given to Named are what FindControl looks the controls up by.
    selectedOnly_ = Named(new QRadioButton(QStringLiteral("Export only the selected items"), this), 1018);
    all_ = Named(new QRadioButton(QStringLiteral("Export all the following information"), this), 2022);
    layout->addWidget(selectedOnly_);
    layout->addWidget(all_);
    kinds_ = Named(new QListWidget(this), 2021);
    // A click selects; Ctrl and Shift add to the selection.
    kinds_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const auto& entry : kXmlKinds) {
        auto* item = new QListWidgetItem(TermText(document_, entry.text), kinds_);
        // The kind travels with the row because the label depends on the document's terms and
        // can't be mapped back to a kind.
        item->setData(Qt::UserRole, entry.kind);
    }
    kinds_->setMaximumHeight(90);
    layout->addWidget(kinds_);
    auto* options = new QGroupBox(QStringLiteral("Export Options:"), this);
    auto* optionsLayout = new QVBoxLayout(options);
    history_ = Named(new QCheckBox(TermText(document_, "Export historical log information with %DFLP_L%"), options), 1019);
    optionsLayout->addWidget(history_);
    layout->addWidget(options);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = Named(buttons->addButton(QStringLiteral("Export"), QDialogButtonBox::AcceptRole), 1);
    ok->setDefault(true);
    Named(buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole), 2);
    layout->addWidget(buttons);

    const char* selectedText = SelectedText(kind_);
    // All three conditions must hold. Two selected ids with kRecordKindDefect start the dialog on
    // "only the selected"; a null or empty selection, or kind 0 from the main menu, starts it on
    // "all the following" with the other choice disabled.
    const bool selected = selection_ != nullptr && selection_->GetCount() > 0 && selectedText != nullptr;
    if (selected) {
        selectedOnly_->setText(TermText(document_, selectedText));
        selectedOnly_->setChecked(true);
        kinds_->setEnabled(false);
    } else {
        all_->setChecked(true);
        selectedOnly_->setEnabled(false);
        history_->setEnabled(false);
    }
    // The signals are not connected yet, so preselecting rows does not update the history box by
    // itself; the explicit call after this one does.
    SelectItemsOfKind();
    UpdateHistoryBox();

    connect(kinds_, &QListWidget::itemSelectionChanged, this, [this] { UpdateHistoryBox(); });
    connect(all_, &QRadioButton::clicked, this, [this] {
        kinds_->setEnabled(true);
        UpdateHistoryBox();
    });
    // Going back to the selected rows drops whatever kinds were picked in the list meanwhile. The
    // history box is set here directly because UpdateHistoryBox does nothing unless all_ is
    // checked.
    connect(selectedOnly_, &QRadioButton::clicked, this, [this] {
        SelectItemsOfKind();
        kinds_->setEnabled(false);
        history_->setEnabled(kind_ == kRecordKindDefect);
    });
    // Export goes to OnExport rather than straight to accept(), so a refused, empty or abandoned
    // export leaves the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnExport(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Defined here, where ax_array.h is included: the header only forward-declares CAdvDynamicArray,
// and unique_ptr needs the complete type to delete it.
CExportXMLDlg::~CExportXMLDlg() = default;

int CExportXMLDlg::DoModal() {
    // OnExport uses document_ without checking it, so the dialog must not be shown without one.
    if (document_ == nullptr) return 3;
    return RunModal();
}

// Sets every row, not just the matching one, so earlier picks are cleared. A kind that no row
// carries leaves nothing selected.
void CExportXMLDlg::SelectItemsOfKind() {
    for (int row = 0; row < kinds_->count(); ++row)
        kinds_->item(row)->setSelected(kinds_->item(row)->data(Qt::UserRole).toInt() == kind_);
}

bool CExportXMLDlg::DefectsChosen() const {
    for (QListWidgetItem* item : kinds_->selectedItems())
        if (item->data(Qt::UserRole).toInt() == kRecordKindDefect) return true;
    return false;
}

// History applies only to defects, so while all_ is checked the box follows whether the defect row
// is among the selected ones.
void CExportXMLDlg::UpdateHistoryBox() {
    if (all_->isChecked()) history_->setEnabled(DefectsChosen());
}

void CExportXMLDlg::OnExport() {
    const bool selectedScope = selectedOnly_->isChecked();
    if (!selectedScope && kinds_->selectedItems().isEmpty()) {
        ShowWarning("You must select at least one item to export.");
        return;
    }
    if (selectedScope && (selection_ == nullptr || selection_->GetCount() == 0)) {
        ShowWarning("No records from the previously active window were selected.");
        return;
    }
    // The checks above guarantee at least one entry, which kinds.front() below relies on.
    std::vector<int32_t> kinds;
    if (selectedScope) {
        kinds.push_back(kind_);
    } else {
        // Walking the rows gives the kinds in list order, whatever order the user clicked them in.
        for (int row = 0; row < kinds_->count(); ++row)
            if (kinds_->item(row)->isSelected()) kinds.push_back(kinds_->item(row)->data(Qt::UserRole).toInt());
    }
    CAdvDynamicArray more;
    // The first kind is an argument of its own and the rest go in this array. With defects and
    // customers chosen, kinds.front() is kRecordKindDefect and more holds just
    // kRecordKindCustomer; for selected rows more stays empty.
    for (size_t i = 1; i < kinds.size(); ++i) more.AppendValue(kinds[i]);
    // The server's file first: when it has nothing to export it says so
    // before the user names a file, and the choice stays open.
    // A long export may be stopped: the file then holds the records up to
    // where it stopped, and the user is told so before choosing where it goes.
    ClientServices().progress->ShowStoppable("Exporting Records...");
    std::string cancelled;
    // The result is the name of a file holding the records, not the XML itself. The selection is
    // only lent to the call: the dialog keeps ownership, so Export can be pressed again after an
    // attempt that came to nothing.
    const std::string received =
        document_->FetchExportedRecords(kinds.front(), selectedScope ? 1 : 0, &more,
                                        selectedScope ? selection_.get() : nullptr, history_->isChecked() ? 1 : 0,
                                        &cancelled);
    // Closed before the result is looked at, so the progress box is gone on the early return too
    // and does not stand beside the message or the file chooser.
    ClientServices().progress->Close();
    if (received.empty()) return;
    if (!cancelled.empty()) ShowMessage(cancelled, kMbOk | kMbIconInformation);
    FileChoice choice;
    choice.title = "Export XML File";
    choice.defaultName = "Untitled";
    choice.defaultExtension = "xml";
    choice.filters = {{"XML Files (*.xml)", "*.xml"}, {"All Files (*.*)", "*.*"}};
    std::string path;
    if (!ClientServices().files->ChooseToSave(choice, &path)) {
        // Without a destination the fetched file has no further use and is deleted; the dialog
        // stays open, and another Export fetches the records afresh.
        std::remove(received.c_str());
        return;
    }
    document_->SaveExportedRecords(received, path.c_str());
    accept();
}

// ---------------------------------------------------------------- import

CImportXMLDlg::CImportXMLDlg(CDBDoc* document, QWidget* parent)
    : CHelpDialog(kTemplate, QStringLiteral("XML Import"), parent), document_(document) {
    SetHelpTopic("Import_XML.html");
    auto* layout = new QVBoxLayout(this);
    auto* fileBox = new QGroupBox(QStringLiteral("Import File:"), this);
    auto* fileRow = new QHBoxLayout(fileBox);
    pathLabel_ = Named(new QLabel(QStringLiteral("Click Browse to select a file to import..."), fileBox), 2025);
    pathLabel_->setWordWrap(true);
    QPushButton* browse = Named(new QPushButton(QStringLiteral("Browse..."), fileBox), 2023);
    fileRow->addWidget(pathLabel_, 1);
    fileRow->addWidget(browse);
    layout->addWidget(fileBox);
    // The number choices and the pop-up choices are each created on their own group box. Qt makes
    // radio buttons exclusive per parent, so with a shared parent checking one pair would clear
    // the other.
    auto* numbers = Named(new QGroupBox(TermText(document_, "%DFUS_L% Number Import Options:"), this), 2264);
    auto* numbersLayout = new QVBoxLayout(numbers);
    assignNumbers_ = Named(
        new QRadioButton(TermText(document_, "Assign the next available %DFLS_L% number to any imported %DFLP_L%"), numbers),
        1018);
    importNumbers_ = Named(
        new QRadioButton(TermText(document_, "Import %DFLS_L% number field information from the XML file *"), numbers),
        2081);
    numberNote_ = Named(new QLabel(numbers), 2086);
    optionNote_ = Named(new QPlainTextEdit(numbers), 1629);
    optionNote_->setReadOnly(true);
    optionNote_->setPlainText(TermText(document_,
                                       "The database option to assign %DFLS_L% numbers for text and XML import is not "
                                       "selected. You will not be able to import %DFLS_L% numbers or have %DFLS_L% "
                                       "numbers assigned for any %DFLP_L% imported."));
    optionNote_->setMaximumHeight(70);
    numbersLayout->addWidget(assignNumbers_);
    numbersLayout->addWidget(importNumbers_);
    numbersLayout->addWidget(numberNote_);
    numbersLayout->addWidget(optionNote_);
    layout->addWidget(numbers);
    auto* popups = new QGroupBox(QStringLiteral("If Pop-up Menu Item Does Not Exist..."), this);
    auto* popupsLayout = new QVBoxLayout(popups);
    addPopupItems_ = Named(new QRadioButton(QStringLiteral("Add the pop-up menu item to the database"), popups), 2078);
    useDefault_ =
        Named(new QRadioButton(QStringLiteral("Use the default value (ignoring the value in the XML file)"), popups), 2079);
    auto* popupNote = Named(new QLabel(TermText(document_, "This applies to pop-up menu fields such as %DISP_L% and "
                                                           "%PRIO_L%. This does not apply to user name fields such as "
                                                           "Entered By."),
                                       popups),
                            2265);
    popupNote->setWordWrap(true);
    popupsLayout->addWidget(addPopupItems_);
    popupsLayout->addWidget(useDefault_);
    popupsLayout->addWidget(popupNote);
    layout->addWidget(popups);
    auto* buttons = new QDialogButtonBox(this);
    validate_ = Named(buttons->addButton(QStringLiteral("Validate XML File"), QDialogButtonBox::ActionRole), 2080);
    import_ = Named(buttons->addButton(QStringLiteral("Import"), QDialogButtonBox::AcceptRole), 1);
    import_->setDefault(true);
    Named(buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole), 2);
    layout->addWidget(buttons);

    // The two choices as the dialog starts: a new number for every defect, missing pop-up items added.
    assignNumbers_->setChecked(true);
    addPopupItems_->setChecked(true);
    // Both stay disabled until OnBrowse has accepted a file, since until then path_ is empty.
    validate_->setEnabled(false);
    import_->setEnabled(false);
    const CAXDbOptions* dbOptions = document_ != nullptr ? document_->GetDbOptionsRecord() : nullptr;
    // A missing document or options record counts as the option being off. The explanation then
    // replaces the two radio buttons, but assignNumbers_ stays checked while hidden, so RunImport
    // passes false for importing numbers.
    const bool numbersImported = dbOptions != nullptr && dbOptions->m_numberImportDefects != 0;
    optionNote_->setVisible(!numbersImported);
    assignNumbers_->setVisible(numbersImported);
    importNumbers_->setVisible(numbersImported);
    numberNote_->setVisible(numbersImported);

    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(validate_, &QPushButton::clicked, this, [this] { RunImport(true); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { RunImport(false); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// path_ and the label change only after the file has passed the checks, so cancelling or picking a
// bad file keeps an earlier good choice in force.
void CImportXMLDlg::OnBrowse() {
    FileChoice choice;
    choice.title = "Open XML file";
    choice.filters = {{"XML Files (*.xml)", "*.xml"}, {"Text Files (*.txt)", "*.txt"}, {"All Files (*.*)", "*.*"}};
    std::vector<std::string> paths;
    if (!ClientServices().files->ChooseToOpen(choice, &paths) || paths.empty()) return;
    const std::string& path = paths.front();
    // Opening at the end lets tellg() report the size without reading the file, and binary mode
    // keeps that a plain byte count.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        ShowWarning(WithPath("The file %s could not be opened for reading.", path));
        return;
    }
    // An empty file gives 0, and a failed position query gives -1; both are turned away here.
    if (in.tellg() <= 0) {
        ShowWarning(WithPath("The file %s is empty.", path));
        return;
    }
    // The path is kept as the chooser returned it, and only the label gets the converted text, so
    // the import does not depend on how the name displays.
    path_ = path;
    pathLabel_->setText(FromAnsi(path_));
    validate_->setEnabled(true);
    import_->setEnabled(true);
}

// Only one button of each pair is read: importNumbers_ unchecked means new numbers are assigned,
// and addPopupItems_ unchecked means the default value is used.
void CImportXMLDlg::RunImport(bool validateOnly) {
    if (!path_.empty() && document_ != nullptr)
        document_->ImportXMLFile(path_.c_str(), importNumbers_->isChecked(), addPopupItems_->isChecked(), validateOnly);
    // The outcome of the import is not consulted, so a result of 1 from DoModal means that Import
    // was pressed, not that every record was stored.
    if (!validateOnly) accept();
}
