/*
 * Lets the user choose what to export as text, then starts the export. The ticked, ordered list is
 * a view of the kind's export template in the document's cache: RefillFieldList copies template to
 * list, StoreFieldList copies list to template after a tick or a move, and the filling_ flag keeps
 * the first from setting off the second. RunExport reads the fields from the template and the
 * options from the controls. The options also live in a file-wide variable that InitDialog reads
 * and RunExport writes, so the next opening starts from the last export.
 */
#include "client/reports/text_export_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "client/reports/transfer_dialog_text.h"
#include "client/reports/transfer/template_cache.h"
#include "client/reports/transfer/template_files.h"
#include "client/reports/transfer/text_export.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/term_tokens.h"
#include "client/shell/framework/commands.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_array.h"
#include "model/lookup.h"
#include "model/record_kinds.h"

using namespace ax::client;

namespace {

// The options of the last export of this run of the program.
struct RememberedExportOptions {
    // InitDialog ticks the headings box for exactly 1, whereas convertEols counts as on for any
    // value but 0.
    int16_t headings = 1;
    // The byte put between fields: 9 for the tab, 44 for the comma. InitDialog takes any value but
    // 9 as the comma.
    uint8_t separator = 9;
    int16_t convertEols = 0;
};
RememberedExportOptions g_exportOptions;

constexpr int kFieldIdRole = Qt::UserRole;

// The order here is the order in the combo box. The text goes through TermText, which puts the
// document's own word in place of a token such as %DFUS_L%; the kind is stored as the item's data
// and is what the code searches for.
const struct {
    const char* text;
    int32_t kind;
} kExportKinds[] = {
    {"%DFUS_L%", kRecordKindDefect},       {"User", kRecordKindUser},         {"Customer", kRecordKindCustomer},
    {"UserGroup", kRecordKindUserGroup},   {"Test Config", kRecordKindTestConfig},
    {"Filter", kRecordKindDefectFilter}, {"Report", kRecordKindReport},     {"Workbook", kRecordKindTask},
};

FileChoice TemplateChoice(const char* title) {
    FileChoice choice;
    choice.title = title;
    choice.filters = {{"Export Templates (*.etm)", "*.etm"}, {"All Files (*.*)", "*.*"}};
    return choice;
}

}  // namespace

CExportDlg::CExportDlg(CDBDoc* document, const CAdvDynamicArray* selection, int32_t kind, QWidget* parent)
    : CHelpDialog(kTemplate, QStringLiteral("Export"), parent),
      document_(document),
      selection_(selection != nullptr && selection->GetCount() > 0 ? selection : nullptr),
      kind_(kind),
      openingKind_(kind) {
    // By now an empty selection has become null, so the rest of the class needs just one test for
    // "nothing selected". openingKind_ keeps the kind the selected ids belong to, while kind_
    // follows the combo box.
    SetHelpTopic("Text_export.html");
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    top->addWidget(new QLabel(QStringLiteral("Export"), this));
    // The number given to Named identifies the control: the tests press and find controls by it,
    // so a changed number breaks them.
    kinds_ = Named(new QComboBox(this), 1022);
    top->addWidget(kinds_);
    top->addWidget(new QLabel(QStringLiteral("fields"), this));
    top->addStretch();
    layout->addLayout(top);
    layout->addWidget(new QLabel(QStringLiteral("Select the fields to export.\nRe-order the list by dragging the field names."), this));
    fields_ = Named(new QListWidget(this), 1297);
    fields_->setDragDropMode(QAbstractItemView::InternalMove);
    fields_->setSelectionMode(QAbstractItemView::SingleSelection);
    fields_->setMinimumHeight(220);
    layout->addWidget(fields_);
    auto* selectButtons = new QHBoxLayout();
    QPushButton* all = Named(new QPushButton(QStringLiteral("Select All"), this), 1298);
    QPushButton* none = Named(new QPushButton(QStringLiteral("Select None"), this), 1299);
    selectButtons->addWidget(all);
    selectButtons->addWidget(none);
    selectButtons->addStretch();
    layout->addLayout(selectButtons);
    selectedOnly_ = Named(new QCheckBox(QStringLiteral("Export selected records only"), this), 1019);
    headings_ = Named(new QCheckBox(QStringLiteral("Include column headings"), this), 1021);
    convertEols_ = Named(new QCheckBox(QStringLiteral("Convert EOLs to spaces"), this), 1023);
    layout->addWidget(selectedOnly_);
    layout->addWidget(headings_);
    layout->addWidget(convertEols_);
    auto* delimiter = new QHBoxLayout();
    delimiter->addWidget(new QLabel(QStringLiteral("Delimiter:"), this));
    tab_ = Named(new QRadioButton(QStringLiteral("Tab"), this), 1018);
    comma_ = Named(new QRadioButton(QStringLiteral("Comma"), this), 1020);
    delimiter->addWidget(tab_);
    delimiter->addWidget(comma_);
    delimiter->addStretch();
    layout->addLayout(delimiter);
    auto* templates = new QGroupBox(QStringLiteral("Export Templates:"), this);
    auto* templateButtons = new QHBoxLayout(templates);
    QPushButton* save = Named(new QPushButton(QStringLiteral("Save..."), templates), 1295);
    QPushButton* load = Named(new QPushButton(QStringLiteral("Load..."), templates), 1296);
    templateButtons->addWidget(save);
    templateButtons->addWidget(load);
    layout->addWidget(templates);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = Named(buttons->addButton(QStringLiteral("Export"), QDialogButtonBox::AcceptRole), 1);
    ok->setDefault(true);
    Named(buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole), 2);
    layout->addWidget(buttons);

    // activated comes from the user's pick and not from setCurrentIndex, so SelectKindInCombo can
    // set the combo box without running OnKindChanged again.
    connect(kinds_, &QComboBox::activated, this, [this] { OnKindChanged(); });
    connect(all, &QPushButton::clicked, this, [this] { OnSelectAll(true); });
    connect(none, &QPushButton::clicked, this, [this] { OnSelectAll(false); });
    connect(save, &QPushButton::clicked, this, [this] { OnSaveTemplate(); });
    connect(load, &QPushButton::clicked, this, [this] { OnLoadTemplate(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &CExportDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // itemChanged also fires when code sets a check state or an item's data, which is why
    // StoreFieldList has to test filling_.
    connect(fields_, &QListWidget::itemChanged, this, [this] { StoreFieldList(); });
    // A changed order alters no item and so raises no itemChanged; the move needs its own
    // connection to reach the template.
    connect(fields_->model(), &QAbstractItemModel::rowsMoved, this, [this] { StoreFieldList(); });
    setMinimumWidth(380);
    // Comes last because it sets the controls created above.
    InitDialog();
}

void CExportDlg::ResetRememberedOptions() {
    g_exportOptions = RememberedExportOptions();
}

int CExportDlg::DoModal() {
    return RunModal();
}

void CExportDlg::InitDialog() {
    selectedOnly_->setChecked(selection_ != nullptr);
    selectedOnly_->setEnabled(selection_ != nullptr);
    headings_->setChecked(g_exportOptions.headings == 1);
    tab_->setChecked(g_exportOptions.separator == 9);
    comma_->setChecked(g_exportOptions.separator != 9);
    convertEols_->setChecked(g_exportOptions.convertEols != 0);
    // The combo box must be filled before SelectKindInCombo, which looks for kind_ among the
    // items' data.
    for (const auto& entry : kExportKinds) kinds_->addItem(TermText(document_, entry.text), entry.kind);
    SelectKindInCombo();
    LoadFieldsForKind();
}

// Shows kind_ in the combo box and decides whether "selected records only" applies. The selected
// ids are of the opening kind, so after a switch from defects to users the box is cleared and
// disabled; switching back enables it and ticks it again.
void CExportDlg::SelectKindInCombo() {
    kinds_->setCurrentIndex(kinds_->findData(kind_));
    const bool selectable = kind_ == openingKind_ && selection_ != nullptr;
    selectedOnly_->setChecked(selectable);
    selectedOnly_->setEnabled(selectable);
}

void CExportDlg::OnKindChanged() {
    const int index = kinds_->currentIndex();
    if (index < 0 || kinds_->itemData(index).toInt() == -1) return;
    kind_ = kinds_->itemData(index).toInt();
    SelectKindInCombo();
    LoadFieldsForKind();
}

// Takes the kind's template from the document's cache, so edits made for one kind are still there
// when the user returns to it. Without a document or its lookup the current template and list stay
// as they are.
void CExportDlg::LoadFieldsForKind() {
    if (document_ == nullptr || document_->GetLookup() == nullptr) return;
    bool rebuilt = false;
    template_ = CachedTemplate(*document_, kTemplateExport, kind_, &rebuilt);
    if (rebuilt)
        ShowMessage("Custom fields have been re-ordered, added, removed, or their names have changed. Verify the "
                    "custom fields you want to export are selected and in the correct order.",
                    kMbOk | kMbIconInformation);
    RefillFieldList();
}

void CExportDlg::RefillFieldList() {
    // Each setData and setCheckState below raises itemChanged. Without the flag StoreFieldList
    // would write the half-filled list into the template while the loop is still going through
    // that template's fields.
    filling_ = true;
    fields_->clear();
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    if (template_ != nullptr && lookup != nullptr) {
        for (const ImportExportField& field : template_->Fields()) {
            CAXString name;
            // A field whose name is not found still gets a row, with an empty text. Its id is kept
            // in the row, so the next StoreFieldList does not drop the field from the template.
            if (!lookup->GetFieldName(kind_, field.id, name, false)) name.Empty();
            auto* item = new QListWidgetItem(TermText(document_, name.GetCString()), fields_);
            // ItemIsDropEnabled is left out on purpose of the order: a dragged row can land
            // between rows but not on top of one.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
            item->setData(kFieldIdRole, field.id);
            item->setCheckState(field.selected != 0 ? Qt::Checked : Qt::Unchecked);
        }
    }
    filling_ = false;
}

// Rebuilds the template's entries from the rows, top to bottom, so the row order becomes the field
// order. A ticked row of field 2 above an unticked row of field 1 gives the entries {2, 1} and {1,
// 0}.
void CExportDlg::StoreFieldList() {
    if (filling_ || template_ == nullptr) return;
    ImportExportFields entries;
    for (int row = 0; row < fields_->count(); ++row) {
        const QListWidgetItem* item = fields_->item(row);
        entries.push_back({item->data(kFieldIdRole).toInt(), static_cast<uint8_t>(item->checkState() == Qt::Checked)});
    }
    template_->ReplaceFields(std::move(entries));
}

void CExportDlg::OnSelectAll(bool selected) {
    // Holds back the store that each changed row would cause, so the template is written once,
    // after the loop. The flag has to be cleared first, since StoreFieldList returns at once while
    // it is set.
    filling_ = true;
    for (int row = 0; row < fields_->count(); ++row) fields_->item(row)->setCheckState(selected ? Qt::Checked : Qt::Unchecked);
    filling_ = false;
    StoreFieldList();
}

uint8_t CExportDlg::Separator() const {
    return tab_->isChecked() ? 9 : 44;
}

// Writes what the dialog shows now, not the remembered options, which change only when an export
// starts.
void CExportDlg::OnSaveTemplate() {
    FileChoice choice = TemplateChoice("Save Export Template");
    choice.defaultName = "Untitled";
    choice.defaultExtension = "etm";
    std::string path;
    if (!ClientServices().files->ChooseToSave(choice, &path)) return;
    TemplateFile file;
    file.direction = kTemplateExport;
    file.kind = kind_;
    if (template_ != nullptr) file.fields = template_->Fields();
    file.headings = headings_->isChecked() ? 1 : 0;
    // No control shows this byte: it is 13 until a template is loaded, then the loaded file's
    // value, and is passed on unchanged.
    file.lineByte = lineByte_;
    file.separator = Separator();
    file.convertEols = convertEols_->isChecked() ? 1 : 0;
    std::string why;
    if (!WriteTemplateFile(path, file, &why)) ShowWarning("An error occurred while saving your export template.");
}

// Reads and checks the file first and changes the dialog afterwards: up to the null test of
// loaded, a refusal leaves kind_, template_, lineByte_ and the controls as they were.
void CExportDlg::OnLoadTemplate() {
    std::vector<std::string> paths;
    if (!ClientServices().files->ChooseToOpen(TemplateChoice("Load Export Template"), &paths) || paths.empty()) return;
    const std::string& path = paths.front();
    TemplateFile file;
    switch (ReadTemplateFile(path, kTemplateExport, &file)) {
        case TemplateFileStatus::kOk: break;
        case TemplateFileStatus::kCannotOpen:
            return ShowWarning(WithPath("An error occurred while trying to open %s.", path));
        case TemplateFileStatus::kNotATemplate:
            return ShowWarning(WithPath("Error: %s is not an export template.", path));
        case TemplateFileStatus::kWrongVersion:
            return ShowWarning(WithPath("Error: %s is an incorrect export template file version.", path));
        case TemplateFileStatus::kDamaged: return ShowWarning("An error occurred while loading your export template.");
    }
    // A kind no export serves is refused whole, and the dialog stays as it was.
    if (!TemplateServesKind(file.kind, kTemplateExport) || document_ == nullptr)
        return ShowWarning("An error occurred while loading your export template.");
    // The version is tested first, so a file of the current version skips the removal. It must run
    // before StoreTemplateFields, which takes the same field list.
    const bool removed = file.version < kTemplateFileVersion && RemoveObsoleteFields(file.fields, file.kind);
    bool rebuilt = false;
    CImportExportTemplate* loaded = StoreTemplateFields(*document_, kTemplateExport, file.kind, file.fields, &rebuilt);
    if (loaded == nullptr) return ShowWarning("An error occurred while loading your export template.");
    kind_ = file.kind;
    template_ = loaded;
    lineByte_ = file.lineByte;
    // Removes the former template's rows before the messages appear. clear() raises neither
    // itemChanged nor rowsMoved, so the empty list is not stored into the template just loaded.
    fields_->clear();
    if (removed)
        ShowMessage(WithPath("%s contains fields no longer present in Ambrix Pro and have been removed.", path),
                    kMbOk | kMbIconInformation);
    if (file.version < kTemplateFileVersion)
        ShowMessage(WithPath("%s is an outdated export template.\r\nPlease re-save to ensure future compatibility "
                              "with later releases of Ambrix Pro.",
                              path),
                    kMbOk | kMbIconInformation);
    if (rebuilt)
        ShowMessage("Custom fields have been re-ordered, added, removed, or their names have changed. Verify the "
                    "custom fields you want to export are selected and in the correct order then re-save.",
                    kMbOk | kMbIconInformation);
    tab_->setChecked(file.separator == 9);
    comma_->setChecked(file.separator != 9);
    headings_->setChecked(file.headings == 1);
    // A file that does not carry this option leaves the check box as the user had it.
    if (file.hasConvertEols) convertEols_->setChecked(file.convertEols != 0);
    SelectKindInCombo();
    RefillFieldList();
}

// Returns true once the export has been started, whatever came of it, and false when no field is
// ticked or the file chooser is cancelled; the dialog then stays open for another try.
bool CExportDlg::RunExport() {
    if (document_ == nullptr) return false;
    // Stays false for a null template too, so the return below also guards the use of
    // template_->Fields() at the end.
    bool any = false;
    if (template_ != nullptr)
        for (const ImportExportField& field : template_->Fields()) any = any || field.selected != 0;
    if (!any) {
        ShowWarning("You have not selected any fields to export.");
        return false;
    }
    FileChoice choice;
    choice.title = "Export File";
    choice.defaultName = "Untitled";
    choice.defaultExtension = "txt";
    choice.filters = {{"Text Files (*.txt)", "*.txt"}, {"All Files (*.*)", "*.*"}};
    std::string path;
    if (!ClientServices().files->ChooseToSave(choice, &path)) return false;
    TextExportOptions options;
    options.separator = static_cast<char>(Separator());
    options.headings = headings_->isChecked();
    options.convertEols = convertEols_->isChecked();
    exported_ = true;
    // Remembered before the export runs, so the options are kept however the export ends.
    g_exportOptions.headings = options.headings ? 1 : 0;
    g_exportOptions.separator = Separator();
    g_exportOptions.convertEols = options.convertEols ? 1 : 0;
    // A null selection exports the records of the kind without a restriction to ids.
    ExportRecordsToFile(*document_, path, kind_, template_->Fields(), options,
                        selectedOnly_->isChecked() ? selection_ : nullptr);
    return true;
}

void CExportDlg::accept() {
    if (RunExport()) QDialog::accept();
}
