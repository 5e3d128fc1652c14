/*
 * Runs two modal dialogs: one sets the options of a release notes run, the other picks a
 * replacement for a report's style sheet. The release notes command works on one settings object
 * shared by the whole process: the dialog loads its controls from it when built and writes them
 * back on Preview or Create and Save, then the document generates a file that is previewed or
 * converted and saved. The style sheet dialog takes its inputs through setters before DoModal,
 * which fills the list from them, and keeps a listed or a browsed sheet in the same member for the
 * caller to read.
 */
#include "client/reports/release_notes_dialogs.h"

#include <cstdio>
#include <memory>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "client/shell/document/document_dialogs.h"
#include "client/shell/document/term_tokens.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/text_preview.h"
#include "client/shell/framework/window_installation.h"
#include "client/shell/framework/window_manager.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_array.h"
#include "foundation/values/ax_dropdown.h"
#include "model/field_security.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "platform/common/replacing_file.h"

namespace ax::client {

namespace {

// Serves as the save chooser's title and is also handed to the text preview.
constexpr char kReleaseNotesSaveTitle[] = "Save release notes as:";

// Fills a combo with the entries of the dropdown data, each with its id as item data.
void FillReleaseNotesCombo(QComboBox* combo, const CAXDropdownData& data) {
    combo->clear();
    // The dropdown data counts from 1, the combo from 0. The id stored with each item is what
    // Exchange later reads back as the filter or product id.
    for (int32_t i = 1; i <= data.GetCount(); ++i) {
        int32_t id = 0;
        CAXString text;
        if (data.GetAt(i, &id, &text)) combo->addItem(FromAnsi(text.GetCString()), id);
    }
    // A selected index of 3 becomes combo row 2; 0 or less means no selection and becomes -1.
    combo->setCurrentIndex(data.GetSelectedIndex() >= 1 ? data.GetSelectedIndex() - 1 : -1);
}

// Cuts before the conversion to ANSI, so the limit counts UTF-16 units of the text and not
// converted bytes.
QString CutTo32(const QLineEdit* edit) {
    return edit->text().left(CCreateReleaseNotesDlg::kTextLimit);
}

QPushButton* ReleaseNotesButton(QWidget* parent, const char* text, int id) {
    auto* button = Named(new QPushButton(QString::fromLatin1(text), parent), id);
    // Push buttons in a QDialog are auto-default, so Enter would press whichever has the focus.
    // With this off, Enter goes to the button marked with setDefault.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

CDBDoc::ReleaseNoteSettings& ReleaseNotesSettings() {
    // Built on the first call. Callers get a reference and not a copy, which is how the values
    // written by Exchange reach the next run.
    static CDBDoc::ReleaseNoteSettings settings = [] {
        CDBDoc::ReleaseNoteSettings initial;
        initial.prefix = "- ";
        return initial;
    }();
    return settings;
}

// ---------------------------------------------------------------- release notes dialog

CCreateReleaseNotesDlg::CCreateReleaseNotesDlg(CDBDoc* document, CDBDoc::ReleaseNoteSettings* settings,
                                               QWidget* parent)
    : CHelpDialog(kTemplate, QStringLiteral("Create Release Notes"), parent), document_(document),
      settings_(settings) {
    SetHelpTopic("create_release.html");
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        QStringLiteral("Release notes are collected from the notes of the workflow events that are included in "
                       "release notes."),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* versions = new QGroupBox(QStringLiteral("Released Versions to Include:"), this);
    auto* versionGrid = new QGridLayout(versions);
    from_ = Named(new QLineEdit(versions), kFromVersion);
    through_ = Named(new QLineEdit(versions), kThroughVersion);
    for (QLineEdit* edit : {from_, through_}) edit->setMaxLength(kTextLimit);
    versionGrid->addWidget(new QLabel(QStringLiteral("From version:"), versions), 0, 0);
    versionGrid->addWidget(from_, 0, 1);
    versionGrid->addWidget(new QLabel(QStringLiteral("Through version:"), versions), 1, 0);
    versionGrid->addWidget(through_, 1, 1);
    layout->addWidget(versions);

    auto* limits = new QGridLayout();
    filter_ = Named(new QComboBox(this), kFilter);
    product_ = Named(new QComboBox(this), kProduct);
    // The %...% tokens here and in the check box below are placeholders that Initialize replaces
    // with the project's own terms.
    productLabel_ = Named(new QLabel(QStringLiteral("Limit to %PROD_L%:"), this), kProductLabel);
    limits->addWidget(new QLabel(QStringLiteral("Use filter:"), this), 0, 0);
    limits->addWidget(filter_, 0, 1);
    limits->addWidget(productLabel_, 1, 0);
    limits->addWidget(product_, 1, 1);
    limits->setColumnStretch(1, 1);
    layout->addLayout(limits);
    selectedOnly_ =
        Named(new QCheckBox(QStringLiteral("Only include %DFLP_L% selected in %DFLS_L% list"), this), kSelectedOnly);
    layout->addWidget(selectedOnly_);

    auto* presentation = new QGroupBox(QStringLiteral("Presentation Options:"), this);
    auto* presentationLayout = new QGridLayout(presentation);
    newestFirst_ = Named(new QCheckBox(QStringLiteral("Sort versions from newest to oldest"), presentation),
                         kNewestFirst);
    blankLine_ = Named(new QCheckBox(QStringLiteral("Insert a blank line between each release note"), presentation),
                       kBlankLine);
    prefix_ = Named(new QLineEdit(presentation), kPrefix);
    prefix_->setMaxLength(kTextLimit);
    presentationLayout->addWidget(newestFirst_, 0, 0, 1, 2);
    presentationLayout->addWidget(blankLine_, 1, 0, 1, 2);
    presentationLayout->addWidget(new QLabel(QStringLiteral("Begin each release note with"), presentation), 2, 0);
    presentationLayout->addWidget(prefix_, 2, 1);
    layout->addWidget(presentation);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    QPushButton* preview = ReleaseNotesButton(this, "Preview", kPreview);
    QPushButton* save = ReleaseNotesButton(this, "Create and Save", kIdOk);
    QPushButton* cancel = ReleaseNotesButton(this, "Cancel", kIdCancel);
    save->setDefault(true);
    for (QPushButton* button : {preview, save, cancel}) buttons->addWidget(button);
    layout->addLayout(buttons);
    // Exchange has to run before the dialog closes, because the command reads the settings after
    // the dialog is gone. Preview ends with its own result code so the command can tell it from
    // Create and Save; Cancel goes straight to reject and skips Exchange.
    connect(preview, &QPushButton::clicked, this, [this] {
        Exchange();
        done(kPreview);
    });
    connect(save, &QPushButton::clicked, this, [this] {
        Exchange();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Comes last because it writes to controls that must all exist by now.
    Initialize();
}

// Loads the controls from the settings and the document. Without a document or its lookup both
// combos stay empty, and Exchange then stores 0 for their ids.
void CCreateReleaseNotesDlg::Initialize() {
    // QWidget has no text of its own, so each widget is tried as a label and as a check box, and
    // exactly one cast succeeds. With the term "Product", "Limit to %PROD_L%:" becomes "Limit to
    // Product:".
    for (QWidget* widget : std::vector<QWidget*>{productLabel_, selectedOnly_}) {
        auto* label = dynamic_cast<QLabel*>(widget);
        auto* box = dynamic_cast<QCheckBox*>(widget);
        const std::string text = ToAnsi(label != nullptr ? label->text() : box->text());
        const QString replaced = FromAnsi(WithTerms(document_, text));
        if (label != nullptr) label->setText(replaced);
        if (box != nullptr) box->setText(replaced);
    }
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    if (lookup != nullptr) {
        CAXDropdownData filters;
        // The stored filter id goes into the fill; the entry to show comes back as the data's
        // selected index.
        lookup->FillFilterDropdown(filters, document_->GetCurrentUserId(), false, settings_->filterId, true);
        FillReleaseNotesCombo(filter_, filters);
    }
    const CFieldSecurityList* security = document_ != nullptr ? document_->GetFieldSecurity() : nullptr;
    const int16_t level = security != nullptr ? security->GetFieldSecurity(3, kFieldSecurityEdit) : 0;
    // A hidden product field hides the label and the combo and leaves the combo unfilled, so
    // Exchange stores product id 0 even if an earlier run had set one. A read-only field is filled
    // and shown but disabled, and its value still goes into the settings.
    if (level == kFieldHidden) {
        productLabel_->hide();
        product_->hide();
    } else {
        if (lookup != nullptr) {
            CAXDropdownData products;
            lookup->FillListDropdown(AXFourCC("prod"), &products, settings_->productId, true, false, 0);
            FillReleaseNotesCombo(product_, products);
        }
        product_->setEnabled(level != kFieldReadOnly);
    }
    // Only with a defect list window that has selected rows.
    CAdvDynamicArray selected;
    if (document_ != nullptr && document_->GetWindowManager() != nullptr)
        document_->GetWindowManager()->GetDefectListSelection(selected);
    const bool anySelected = selected.GetCount() > 0;
    selectedOnly_->setEnabled(anySelected);
    // The stored option counts only while rows are selected. If it was on and nothing is selected
    // now, the box shows off, and confirming the dialog stores off.
    selectedOnly_->setChecked(anySelected && settings_->selectedOnly);
    blankLine_->setChecked(settings_->blankLine);
    newestFirst_->setChecked(settings_->newestFirst);
    from_->setText(FromAnsi(settings_->fromVersion));
    through_->setText(FromAnsi(settings_->throughVersion));
    prefix_->setText(FromAnsi(settings_->prefix));
}

// Copies every control into the settings, the reverse of Initialize.
void CCreateReleaseNotesDlg::Exchange() {
    settings_->selectedOnly = selectedOnly_->isChecked();
    settings_->blankLine = blankLine_->isChecked();
    settings_->newestFirst = newestFirst_->isChecked();
    settings_->fromVersion = ToAnsi(CutTo32(from_));
    settings_->throughVersion = ToAnsi(CutTo32(through_));
    settings_->prefix = ToAnsi(CutTo32(prefix_));
    // A combo without a current entry has index -1 and gives id 0.
    settings_->filterId = filter_->currentIndex() >= 0 ? filter_->currentData().toInt() : 0;
    settings_->productId = product_->currentIndex() >= 0 ? product_->currentData().toInt() : 0;
}

void CreateReleaseNotes(CDBDoc* document) {
    if (document == nullptr) return;
    CDBDoc::ReleaseNoteSettings& settings = ReleaseNotesSettings();
    int result = kIdCancel;
    {
        // The inner block destroys the dialog before the notes are generated and before a preview
        // or save chooser opens. The result code and the settings are all that is carried on.
        CCreateReleaseNotesDlg dialog(document, &settings);
        result = dialog.DoModal();
    }
    if (result != kIdOk && result != CCreateReleaseNotesDlg::kPreview) return;
    const std::string generated = document->GenerateReleaseNotes(settings);
    // An empty path means that no file was made, so there is nothing to show, save or remove.
    if (generated.empty()) return;
    if (result == CCreateReleaseNotesDlg::kPreview) {
        // The preview reads the whole file and removes it.
        ViewTextFile(kReleaseNotesSaveTitle, "Release Notes", generated, true);
        return;
    }
    FileChoice choice;
    choice.title = kReleaseNotesSaveTitle;
    choice.defaultName = "Untitled.txt";
    choice.filters = {{"Text Files (*.txt)", "*.txt"}};
    std::string target;
    if (!ClientServices().files->ChooseToSave(choice, &target)) {
        // Cancelling the chooser drops the notes, so the generated file has to go too.
        std::remove(generated.c_str());
        return;
    }
    // A name without an extension gets the default one.
    const size_t slash = target.find_last_of('/');
    // The search starts after the last slash, so a dot in a folder name does not count. In
    // "/home/a.b/notes" the last slash is at 9, the search from 10 finds no dot, and the name
    // becomes "notes.txt". A name such as "notes.log" is left alone.
    if (target.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) target += ".txt";
    // Here the target is the generated file itself; going on would end in the remove below and
    // delete what the user asked to keep.
    if (target == generated) return;
    // The server's notes are the project's text: the file the user keeps is UTF-8.
    CAXString notes;
    ax::platform::ReplacingFile file;
    std::string why;
    const bool read = notes.LoadFromPath(generated.c_str());
    // The length is passed explicitly so that a zero byte in the notes would not end the text
    // early. ToTextFile does the conversion: the Windows-1252 byte E9 is written as the two bytes
    // C3 A9.
    if (read && file.Open(target, &why))
        file.Write(ToTextFile(std::string(notes.GetCString(), static_cast<size_t>(notes.GetLength()))));
    // If the notes could not be read, Commit is not called and the message appears at once.
    // Otherwise Commit's result decides whether the message is shown.
    if (!read || !file.Commit(&why)) ShowMessage("Failed to save release notes.", kMbOk | kMbIconWarning);
    // The generated file goes whether or not the save succeeded.
    std::remove(generated.c_str());
}

// ---------------------------------------------------------------- missing style sheet dialog

namespace {

// The detail record types a detail report names, by the record kind the document hands over.
int32_t DetailRecordTypeOfKind(int32_t recordKind) {
    // The types are not consecutive (4 is followed by 8), so they are looked up in a table and not
    // calculated.
    static const struct {
        int32_t kind;
        int32_t type;
    } kTypes[] = {{kRecordKindDefect, 0},        {kRecordKindUser, 1},         {kRecordKindUserGroup, 2},
                  {kRecordKindTestConfig, 3},    {kRecordKindCustomer, 4},     {kRecordKindDefectFilter, 8},
                  {kRecordKindReport, 9},        {kRecordKindTask, 10}};
    for (const auto& t : kTypes)
        if (t.kind == recordKind) return t.type;
    // Kinds outside the table give -1, which Fill passes on as "all record types".
    return -1;
}

// Gives the code Fill uses to list the names of a report kind. It must cover the same kinds as
// SheetsOfKind, where a name picked from that list is looked up again; if the two differ, the pick
// finds no sheet. For other kinds 0 leaves the list empty.
int32_t StyleSheetListCode(int16_t reportKind) {
    switch (reportKind) {
        case 1: return AXFourCC("styd");
        case 2: return AXFourCC("styb");
        case 3: return AXFourCC("styl");
        case 4: return AXFourCC("styt");
        default: return 0;
    }
}

// Supplies the missing-style-sheet dialog to the document; the release notes dialog is reached
// through its command instead.
class ReleaseNotesReportDialogs : public CForwardingDocumentDialogs {
public:
    int RunMissingStyleSheetDialog(CDBDoc& document, const std::string& message, int16_t reportType,
                                   int32_t recordKind, CStyleSheet* chosen) override {
        CReportMissingStylesheetDlg dialog;
        dialog.SetDocument(&document);
        dialog.SetProblemText(message);
        dialog.SetReportKind(reportType);
        // Only detail reports (kind 1) are tied to a record type; for the other kinds the dialog
        // keeps its initial -1.
        if (reportType == 1) dialog.SetRecordType(DetailRecordTypeOfKind(recordKind));
        const int result = dialog.DoModal();
        // Chosen refers to a member of the local dialog, so the sheet is assigned before the
        // dialog goes away. On cancel the caller's sheet is left untouched.
        if (result == kIdOk && chosen != nullptr) *chosen = dialog.Chosen();
        return result;
    }
};

}  // namespace

CReportMissingStylesheetDlg::CReportMissingStylesheetDlg(QWidget* parent)
    : CHelpDialog(kTemplate, QStringLiteral("Report Stylesheet Error"), parent) {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    auto* icon = Named(new QLabel(this), 387);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    problemLabel_ = Named(new QLabel(this), kProblem);
    problemLabel_->setWordWrap(true);
    // Lets the user copy the message, which can contain the name of the missing sheet.
    problemLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(icon);
    top->addWidget(problemLabel_, 1);
    layout->addLayout(top);
    layout->addWidget(new QLabel(QStringLiteral("Please select a stylesheet for this report."), this));
    auto* row = new QHBoxLayout();
    sheets_ = Named(new QComboBox(this), kStyleSheet);
    // The field must be editable to show the path of a browsed file, which is not an entry of the
    // list. NoInsert stops Enter from adding typed text as a new entry.
    sheets_->setEditable(true);
    sheets_->setInsertPolicy(QComboBox::NoInsert);
    sheets_->setMinimumWidth(260);
    auto* browse = Named(new QPushButton(QStringLiteral("Browse..."), this), kBrowse);
    browse->setAutoDefault(false);
    row->addWidget(sheets_, 1);
    row->addWidget(browse);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* proceed = Named(new QPushButton(QStringLiteral("Continue"), this), kIdOk);
    auto* cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), kIdCancel);
    proceed->setDefault(true);
    cancel->setAutoDefault(false);
    buttons->addWidget(proceed);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(proceed, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    // The activated signal comes from the user's choice and not from setCurrentIndex. Fill,
    // OnEditUpdate and OnBrowse can therefore move the index without OnSelChange replacing the
    // choice.
    connect(sheets_, &QComboBox::activated, this, [this] { OnSelChange(); });
    // Only what the user types: choosing an entry also sets the edit field.
    connect(sheets_->lineEdit(), &QLineEdit::textEdited, this, [this] { OnEditUpdate(); });
}

// Returns the lookup's own list, which the caller must not delete. The result is null without a
// document or lookup or for a kind outside 1 to 4, so callers have to check it.
const CStyleSheetList* CReportMissingStylesheetDlg::SheetsOfKind() const {
    const CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    if (lookup == nullptr) return nullptr;
    switch (reportKind_) {
        case 1: return lookup->m_detailSheets.list;
        case 2: return lookup->m_distribSheets.list;
        case 3: return lookup->m_listSheets.list;
        case 4: return lookup->m_trendSheets.list;
        default: return nullptr;
    }
}

// Runs once per DoModal, before the dialog is shown. It resets the list and the edit field but
// does not touch the choice itself.
void CReportMissingStylesheetDlg::Fill() {
    problemLabel_->setText(FromAnsi(problem_));
    sheets_->clear();
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    const int32_t code = StyleSheetListCode(reportKind_);
    if (lookup != nullptr && code != 0) {
        CAXDropdownData names;
        // Only the detail sheets of the report's record type (-1: all of them).
        lookup->FillListDropdown(code, &names, 0, false, false, reportKind_ == 1 ? recordType_ : -1);
        for (int32_t i = 1; i <= names.GetCount(); ++i) {
            int32_t id = 0;
            CAXString text;
            if (names.GetAt(i, &id, &text)) sheets_->addItem(FromAnsi(text.GetCString()));
        }
    }
    sheets_->model()->sort(0);
    // A combo selects its first entry by itself when items are added to an empty one. Clearing the
    // index and the text keeps the dialog from showing a sheet that has not been chosen.
    sheets_->setCurrentIndex(-1);
    sheets_->setEditText(QString());
}

void CReportMissingStylesheetDlg::OnSelChange() {
    const std::string name = ToAnsi(sheets_->currentText());
    // A pick from the list replaces a browsed file, so OnEditUpdate must go back to restoring a
    // list entry.
    browsed_ = false;
    const CStyleSheetList* sheets = SheetsOfKind();
    // An empty name, a missing list and an unknown name all end in a cleared choice, and Continue
    // then shows the dialog again.
    const CStyleSheet* found =
        name.empty() || sheets == nullptr ? nullptr : sheets->FindByName(CAXString(name.c_str()));
    if (found != nullptr)
        chosen_ = *found;
    else
        chosen_.Clear();
}

void CReportMissingStylesheetDlg::OnEditUpdate() {
    // Typing never changes the choice: the edit field shows it again.
    if (browsed_) {
        sheets_->setCurrentIndex(-1);
        sheets_->setEditText(FromAnsi(chosen_.m_name.GetCString()));
    } else {
        // Setting the index of a found entry also puts its text back into the edit field. With no
        // choice, or one that is not in the list, the index is -1 and the field is emptied.
        const int index = chosen_.m_name.IsEmpty() ? -1 : sheets_->findText(FromAnsi(chosen_.m_name.GetCString()));
        sheets_->setCurrentIndex(index);
        if (index < 0) sheets_->setEditText(QString());
    }
}

void CReportMissingStylesheetDlg::OnBrowse() {
    FileChoice choice;
    choice.title = "Select Report Stylesheet";
    choice.filters = {{"Report Stylesheets (*.xslt)", "*.xslt"}};
    std::vector<std::string> paths;
    // Cancelling leaves the earlier choice and the shown text as they were.
    if (!ClientServices().files->ChooseToOpen(choice, &paths) || paths.empty()) return;
    CStyleSheet sheet;
    sheet.m_name.Assign(paths.front().c_str());
    sheet.m_scope = kStyleScopeLocal;
    // Name and scope are set first, since the file is found by its path. The sheet's report type
    // is then taken from the file's text; a non-detail sheet, for instance, gets type 3.
    sheet.LoadAndClassify();
    chosen_ = sheet;
    browsed_ = true;
    // The index is cleared before the text is set, because clearing it also empties the edit field
    // and would wipe the path.
    sheets_->setCurrentIndex(-1);
    sheets_->setEditText(FromAnsi(paths.front()));
}

int CReportMissingStylesheetDlg::DoModal() {
    Fill();
    // The list is not filled again between rounds, so the entries stay as they were. Any result
    // other than OK, such as closing the window, is returned as cancel.
    for (;;) {
        const int result = RunModal();
        if (result != kIdOk) return kIdCancel;
        if (!chosen_.m_name.IsEmpty()) return kIdOk;
    }
}

void InstallReleaseNotesDialogs(WindowInstallation& windows) {
    // Ownership of the dialogs object passes to the installation here.
    windows.Dialogs(std::make_unique<ReleaseNotesReportDialogs>());
    windows.CommandAction(kCmdReleaseNotes, CreateReleaseNotes);
}

}  // namespace ax::client
