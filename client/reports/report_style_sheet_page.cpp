/*
 * Lets the user pick a default style sheet for each report type and keeps the picks in a private
 * array of nine sheets. LoadFromOptions fills that array and SaveToOptions writes it back; in
 * between, the handlers change just the entry of the report type selected in the list.
 * OnInitDialog fills the type list, and from there OnTypeChange refills the combo box and
 * ShowDefault displays the stored sheet. The document and the options have to be set and loaded
 * before OnInitDialog, because loading alone does not refresh the controls.
 */
#include "client/reports/report_style_sheet_page.h"

#include <string>
#include <vector>

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/shell/document/db_doc.h"
#include "client/shell/document/general_prefs.h"
#include "client/shell/document/term_tokens.h"
#include "client/shell/framework/commands.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_dropdown.h"
#include "model/lookup.h"

namespace ax::client {

namespace {

// The report types of the page in the order of the local options' style sheets.
const struct {
    // A row's position is the index into sheets_ and into the options' array, so moving a row
    // would attach stored defaults to another report type. Type 8, for example, uses entry 3.
    int32_t type;
    const char* text;
} kPageReportTypes[] = {
    {CReportFontPrefsPage::kListReportType, "View List Report"},
    {4, "Customer View Detail Report"},
    {0, "%DFUS_L% View Detail Report"},
    {8, "Filter View Detail Report"},
    {9, "Report View Detail Report"},
    {1, "User View Detail Report"},
    {2, "User Group View Detail Report"},
    {3, "%TCFG_L% View Detail Report"},
    {10, "Workbook View Detail Report"},
};

// What a detail sheet of each record type is said to be based on.
std::string PageRecordTypeName(CDBDoc* document, int32_t recordType) {
    static const struct {
        int32_t type;
        const char* name;
    } kNames[] = {{0, "%DFUP_L%"},  {1, "Users"},   {2, "User Groups"}, {3, "%TCFG_L%"},
                  {4, "Customers"}, {8, "Filters"}, {9, "Reports"},     {10, "Workbook Tasks"}};
    // The names may hold term tokens, so they go through WithTerms; a record type outside the
    // table gives an empty string.
    for (const auto& n : kNames)
        if (n.type == recordType) return WithTerms(document, n.name);
    return {};
}

}  // namespace

// Searches the table by type, since type values are not positions: type 0 sits at 2 and type 4 at
// 1. An unknown type gives 0, the list report's place, so the result is a valid index into the
// nine sheets.
int CReportFontPrefsPage::PositionOf(int32_t reportType) {
    for (int i = 0; i < 9; ++i)
        if (kPageReportTypes[i].type == reportType) return i;
    return 0;
}

CReportFontPrefsPage::CReportFontPrefsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kTemplate));
    setWindowTitle(QStringLiteral("Stylesheets"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(
        QStringLiteral("Select the default stylesheet to be used when printing from list windows."), this);
    auto* grid = new QGridLayout(group);
    types_ = Named(new QListWidget(group), kReportTypes);
    sheetCombo_ = Named(new QComboBox(group), kStyleSheet);
    sheetCombo_->setEditable(true);
    // Keeps typed text from becoming an entry when Enter is pressed; the entries mirror the
    // lookup.
    sheetCombo_->setInsertPolicy(QComboBox::NoInsert);
    auto* browse = Named(new QPushButton(QStringLiteral("Browse..."), group), kBrowse);
    // Stops Enter in the edit field from pressing this button.
    browse->setAutoDefault(false);
    grid->addWidget(new QLabel(QStringLiteral("Report Type:"), group), 0, 0, 1, 2);
    grid->addWidget(types_, 1, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Default Stylesheet:"), group), 2, 0, 1, 2);
    grid->addWidget(sheetCombo_, 3, 0);
    grid->addWidget(browse, 3, 1);
    grid->setColumnStretch(0, 1);
    layout->addWidget(group);
    connect(types_, &QListWidget::currentRowChanged, this, [this] { OnTypeChange(); });
    // The activated signal comes from user choices alone, so the setCurrentIndex calls in
    // ShowDefault do not run OnSheetChange and overwrite the stored sheet.
    connect(sheetCombo_, &QComboBox::activated, this, [this](int index) { OnSheetChange(index); });
    // Only what the user types: choosing an entry also sets the edit field.
    connect(sheetCombo_->lineEdit(), &QLineEdit::textEdited, this, [this] { OnEditUpdate(); });
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
}

void CReportFontPrefsPage::LoadFromOptions() {
    if (options_ == nullptr) return;
    for (int i = 0; i < 9; ++i) sheets_[i] = options_->styleSheets[i];
}

void CReportFontPrefsPage::SaveToOptions() const {
    if (options_ == nullptr) return;
    for (int i = 0; i < 9; ++i) options_->styleSheets[i] = sheets_[i];
}

void CReportFontPrefsPage::OnInitDialog() {
    if (document_ == nullptr || document_->GetLookup() == nullptr) return;
    types_->clear();
    for (const auto& t : kPageReportTypes) {
        auto* item = new QListWidgetItem(FromAnsi(WithTerms(document_, t.text)), types_);
        // The type travels with the item because sorting breaks the link between list row and
        // table row.
        item->setData(Qt::UserRole, t.type);
    }
    types_->sortItems();
    types_->setCurrentRow(0);
    // setCurrentRow signals only when the row changes; the direct call fills the combo box in
    // either case.
    OnTypeChange();
}

// Falls back to the list type when no row is current, which keeps Selected() on an existing entry.
int32_t CReportFontPrefsPage::SelectedType() const {
    const QListWidgetItem* item = types_->currentItem();
    return item != nullptr ? item->data(Qt::UserRole).toInt() : kListReportType;
}

void CReportFontPrefsPage::OnTypeChange() {
    if (types_->currentItem() == nullptr || document_ == nullptr || document_->GetLookup() == nullptr) return;
    const int32_t type = SelectedType();
    CAXDropdownData names;
    // "<choose at run time>" first; a detail type offers the sheets of its record type only.
    document_->GetLookup()->FillListDropdown(type == kListReportType ? AXFourCC("styl") : AXFourCC("styd"), &names,
                                             -1, true, false, type == kListReportType ? -1 : type);
    sheetCombo_->clear();
    // Dropdown entries count from 1, combo box rows from 0.
    for (int32_t i = 1; i <= names.GetCount(); ++i) {
        int32_t id = 0;
        CAXString text;
        if (names.GetAt(i, &id, &text)) sheetCombo_->addItem(FromAnsi(text.GetCString()), id);
    }
    ShowDefault();
}

// Shows the stored sheet without changing it: no name selects the first entry, a local file
// appears as free text, and a project sheet is looked up among the entries.
void CReportFontPrefsPage::ShowDefault() {
    const CStyleSheet& sheet = Selected();
    if (sheet.m_name.IsEmpty()) {
        sheetCombo_->setCurrentIndex(0);
    } else if (sheet.m_scope == kStyleScopeLocal) {
        // A local path is not among the entries, so the selection is dropped first and the text
        // set afterwards.
        sheetCombo_->setCurrentIndex(-1);
        sheetCombo_->setEditText(FromAnsi(sheet.m_name.GetCString()));
    } else {
        // Past the first entry: a sheet may not be called "<choose at run time>".
        const int index = sheetCombo_->findText(FromAnsi(sheet.m_name.GetCString()));
        // A name that is no longer offered gives -1 and shows the first entry, while sheets_ still
        // holds the old sheet.
        sheetCombo_->setCurrentIndex(index > 0 ? index : 0);
    }
}

void CReportFontPrefsPage::OnSheetChange(int index) {
    CStyleSheet& sheet = Selected();
    if (index <= 0) {
        sheet.Clear();
        return;
    }
    const CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    if (lookup == nullptr) return;
    const CStyleSheetList* sheets =
        SelectedType() == kListReportType ? lookup->m_listSheets.list : lookup->m_detailSheets.list;
    // Finds the sheet by its displayed name, not by the entry's id. Without a match the earlier
    // default stays.
    const CStyleSheet* found =
        sheets != nullptr ? sheets->FindByName(CAXString(ToAnsi(sheetCombo_->itemText(index)).c_str())) : nullptr;
    if (found != nullptr) sheet = *found;
}

void CReportFontPrefsPage::OnEditUpdate() {
    // Free text is never taken: the edit field shows the default again.
    ShowDefault();
}

void CReportFontPrefsPage::OnBrowse() {
    FileChoice choice;
    choice.title = "Select Report Stylesheet";
    choice.filters = {{"Report Stylesheets (*.xslt)", "*.xslt"}};
    std::vector<std::string> paths;
    if (!ClientServices().files->ChooseToOpen(choice, &paths) || paths.empty()) return;
    const int32_t type = SelectedType();
    CStyleSheet& sheet = Selected();
    // From here on the stored default itself is being replaced, so a refused file has to be
    // cleared out again below.
    sheet.Clear();
    sheet.m_name.Assign(paths.front().c_str());
    sheet.m_scope = kStyleScopeLocal;
    sheetCombo_->setCurrentIndex(-1);
    sheetCombo_->setEditText(FromAnsi(paths.front()));
    sheet.LoadAndClassify();
    using Mismatch = CDBDoc::StyleSheetMismatch;
    // Each test assumes the earlier ones failed. With type 4 selected, a sheet with report type 1
    // and data provider 8 passes the first two tests and is refused as kOtherRecordType.
    Mismatch why = Mismatch::kNone;
    if (type == kListReportType && sheet.m_reportType == 1)
        why = Mismatch::kDetail;
    else if (type != kListReportType && sheet.m_reportType != 1)
        why = Mismatch::kNotDetail;
    else if (type != kListReportType && sheet.m_dataProvider != type)
        why = Mismatch::kOtherRecordType;
    if (why == Mismatch::kNone) return;
    // The text needs m_dataProvider, so it is built before the sheet is cleared. A refusal leaves
    // the type at its first entry, not at its former default.
    ShowMessage(CDBDoc::StyleSheetMismatchText(why, paths.front(), PageRecordTypeName(document_, sheet.m_dataProvider)),
                kMbOk | kMbIconWarning);
    sheet.Clear();
    sheetCombo_->setCurrentIndex(0);
}

}  // namespace ax::client
