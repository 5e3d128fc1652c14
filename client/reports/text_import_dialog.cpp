/*
 * Imports delimited text in two dialogs. CImportDlg opens and indexes a file, shows one record
 * beside the field list, and pairs the file's columns with the fields by position: row one takes
 * column one. On Import it checks the required fields, reads the file afresh and passes a
 * TextImportJob to CImportStatus, which sends the records one step at a time through the event
 * loop. The parse options are held in one file-wide variable; StoreOptions must copy the controls
 * into it before ParseOptions is called, or the file is split by old settings.
 */
#include "client/reports/text_import_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <utility>

#include "client/reports/transfer/template_cache.h"
#include "client/reports/transfer/template_files.h"
#include "client/reports/transfer_dialog_text.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/term_tokens.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/server_wait.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/protocol/ax_backend_server.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "platform/common/replacing_file.h"

using namespace ax::client;

namespace {

// The options every opening of the import dialog shares during one run.
struct SharedImportOptions {
    int16_t ignoreFirst = 0;
    // 9 is the tab and 44 the comma; LoadOptions shows any value but 9 as the comma.
    uint8_t separator = 9;
    int16_t handleQuotes = 1;
    int16_t verticalTabToReturn = 0;
};
// Outlives the dialog, so an opening starts with the settings that were stored last, even if that
// dialog was cancelled.
SharedImportOptions g_importOptions;

constexpr int kImportFieldIdRole = Qt::UserRole;
// The left column holds the previewed record's values. The right one holds the field's name, its
// check box and, under kImportFieldIdRole, its id.
constexpr int kValueColumn = 0;
constexpr int kFieldColumn = 1;

const struct {
    const char* text;
    int32_t kind;
} kImportKinds[] = {{"%DFUS_L%", kRecordKindDefect}, {"User", kRecordKindUser}, {"Customer", kRecordKindCustomer}};

FileChoice ImportTemplateChoice(const char* title) {
    FileChoice choice;
    choice.title = title;
    choice.filters = {{"Import Templates (*.itm)", "*.itm"}, {"All Files (*.*)", "*.*"}};
    return choice;
}

// Builds the options from the shared variable and not from the controls. Ignoring the first record
// is left out because it does not affect how text is split; accept() hands it to the job
// separately.
ImportParseOptions ParseOptions() {
    ImportParseOptions options;
    options.separator = static_cast<char>(g_importOptions.separator);
    options.quotes = g_importOptions.handleQuotes != 0;
    options.verticalTabToReturn = g_importOptions.verticalTabToReturn != 0;
    return options;
}

}  // namespace

// ---------------------------------------------------------------- the import dialog

CImportDlg::CImportDlg(CDBDoc* document, QWidget* parent)
    : CHelpDialog(kTemplate, QStringLiteral("Import"), parent), document_(document), kind_(kRecordKindDefect) {
    SetHelpTopic("Text_import.html");
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    top->addWidget(new QLabel(QStringLiteral("Import"), this));
    kinds_ = Named(new QComboBox(this), 1023);
    top->addWidget(kinds_);
    top->addWidget(new QLabel(QStringLiteral("fields"), this));
    top->addStretch();
    layout->addLayout(top);
    auto* fileBox = new QGroupBox(QStringLiteral("Import File:"), this);
    auto* fileRow = new QHBoxLayout(fileBox);
    pathLabel_ = Named(new QLabel(QStringLiteral("Click Browse to select a file to import..."), fileBox), 1287);
    pathLabel_->setWordWrap(true);
    QPushButton* browse = Named(new QPushButton(QStringLiteral("Browse..."), fileBox), 1286);
    fileRow->addWidget(pathLabel_, 1);
    fileRow->addWidget(browse);
    layout->addWidget(fileBox);
    auto* previewRow = new QHBoxLayout();
    previous_ = Named(new QPushButton(QStringLiteral("<"), this), 1289);
    next_ = Named(new QPushButton(QStringLiteral(">"), this), 1290);
    previewing_ = Named(new QLabel(QStringLiteral("Previewing record 0 of 0"), this), 1288);
    // There is nothing to step through until a file is open; UpdateMoveButtons decides from then
    // on.
    previous_->setEnabled(false);
    next_->setEnabled(false);
    previewRow->addWidget(previous_);
    previewRow->addWidget(next_);
    previewRow->addWidget(previewing_, 1);
    layout->addLayout(previewRow);
    layout->addWidget(new QLabel(QStringLiteral("Select the fields to import. Re-order the list by dragging the field names."), this));
    fields_ = Named(new QTreeWidget(this), 1293);
    fields_->setColumnCount(2);
    fields_->setHeaderHidden(true);
    fields_->setRootIsDecorated(false);
    fields_->setDragDropMode(QAbstractItemView::InternalMove);
    fields_->setSelectionMode(QAbstractItemView::SingleSelection);
    fields_->setColumnWidth(kValueColumn, 180);
    fields_->setMinimumHeight(220);
    layout->addWidget(fields_);
    ignoreFirst_ = Named(new QCheckBox(QStringLiteral("Ignore first record"), this), 1019);
    quotes_ = Named(new QCheckBox(QStringLiteral("Handle quoted text"), this), 1021);
    verticalTab_ = Named(new QCheckBox(QStringLiteral("Map vertical tab to return"), this), 1022);
    layout->addWidget(ignoreFirst_);
    layout->addWidget(quotes_);
    layout->addWidget(verticalTab_);
    auto* delimiter = new QHBoxLayout();
    delimiter->addWidget(new QLabel(QStringLiteral("Delimiter:"), this));
    tab_ = Named(new QRadioButton(QStringLiteral("Tab"), this), 1330);
    comma_ = Named(new QRadioButton(QStringLiteral("Comma"), this), 1331);
    delimiter->addWidget(tab_);
    delimiter->addWidget(comma_);
    delimiter->addStretch();
    layout->addLayout(delimiter);
    auto* lower = new QHBoxLayout();
    auto* templates = new QGroupBox(QStringLiteral("Import Templates:"), this);
    auto* templateButtons = new QHBoxLayout(templates);
    QPushButton* save = Named(new QPushButton(QStringLiteral("Save..."), templates), 1291);
    QPushButton* load = Named(new QPushButton(QStringLiteral("Load..."), templates), 1292);
    templateButtons->addWidget(save);
    templateButtons->addWidget(load);
    lower->addWidget(templates);
    QPushButton* all = Named(new QPushButton(QStringLiteral("Select All"), this), 1541);
    QPushButton* none = Named(new QPushButton(QStringLiteral("Select None"), this), 1435);
    lower->addWidget(all);
    lower->addWidget(none);
    layout->addLayout(lower);
    auto* buttons = new QDialogButtonBox(this);
    import_ = Named(buttons->addButton(QStringLiteral("Import"), QDialogButtonBox::AcceptRole), 1);
    import_->setDefault(true);
    // Enabled by OnBrowse once a file has been opened, and not disabled again.
    import_->setEnabled(false);
    Named(buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole), 2);
    layout->addWidget(buttons);

    connect(kinds_, &QComboBox::activated, this, [this] { OnKindChanged(); });
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(previous_, &QPushButton::clicked, this, [this] { OnPreviousRecord(); });
    connect(next_, &QPushButton::clicked, this, [this] { OnNextRecord(); });
    // clicked is raised by the user and not by setChecked, so LoadOptions can set these controls
    // without indexing the file again. The two check boxes not connected here are read at the next
    // StoreOptions.
    connect(tab_, &QRadioButton::clicked, this, [this] { OnParseOptionChanged(); });
    connect(comma_, &QRadioButton::clicked, this, [this] { OnParseOptionChanged(); });
    connect(quotes_, &QCheckBox::clicked, this, [this] { OnParseOptionChanged(); });
    connect(save, &QPushButton::clicked, this, [this] { OnSaveTemplate(); });
    connect(load, &QPushButton::clicked, this, [this] { OnLoadTemplate(); });
    connect(all, &QPushButton::clicked, this, [this] { OnSelectAll(true); });
    connect(none, &QPushButton::clicked, this, [this] { OnSelectAll(false); });
    connect(buttons, &QDialogButtonBox::accepted, this, &CImportDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Setting a cell's text raises itemChanged just as a tick does, so PreviewRecord and
    // RefillFieldList set filling_ while they work.
    connect(fields_, &QTreeWidget::itemChanged, this, [this] { StoreFieldList(); });
    // A drag moves a row (or inserts it at its new place and removes the old
    // one): the template takes the list's order, and the preview stays by column.
    auto reordered = [this] {
        // RefillFieldList raises rowsInserted for each row it adds; without this test a partly
        // filled list would replace the template's fields.
        if (filling_) return;
        StoreFieldList();
        // Values belong to positions, not to fields. When the second field is dragged to the top,
        // the first column's value has to appear beside it, so the values are written again after
        // the move.
        if (file_.IsOpen()) PreviewRecord(current_);
    };
    connect(fields_->model(), &QAbstractItemModel::rowsMoved, this, reordered);
    connect(fields_->model(), &QAbstractItemModel::rowsInserted, this, reordered);
    connect(fields_->model(), &QAbstractItemModel::rowsRemoved, this, reordered);
    setMinimumWidth(460);

    LoadOptions();
    // The items must exist before SelectKindInCombo searches them for kind_.
    for (const auto& entry : kImportKinds) kinds_->addItem(TermText(document_, entry.text), entry.kind);
    SelectKindInCombo();
    LoadFieldsForKind();
}

CImportDlg::~CImportDlg() = default;

void CImportDlg::ResetRememberedOptions() {
    g_importOptions = SharedImportOptions();
}

int CImportDlg::DoModal() {
    return RunModal();
}

void CImportDlg::LoadOptions() {
    ignoreFirst_->setChecked(g_importOptions.ignoreFirst != 0);
    quotes_->setChecked(g_importOptions.handleQuotes != 0);
    verticalTab_->setChecked(g_importOptions.verticalTabToReturn != 0);
    tab_->setChecked(g_importOptions.separator == 9);
    comma_->setChecked(g_importOptions.separator != 9);
}

// The counterpart of LoadOptions: copies the controls into the shared options. Callers run it
// before ParseOptions.
void CImportDlg::StoreOptions() {
    g_importOptions.ignoreFirst = ignoreFirst_->isChecked() ? 1 : 0;
    g_importOptions.handleQuotes = quotes_->isChecked() ? 1 : 0;
    g_importOptions.verticalTabToReturn = verticalTab_->isChecked() ? 1 : 0;
    g_importOptions.separator = tab_->isChecked() ? 9 : 44;
}

void CImportDlg::SelectKindInCombo() {
    kinds_->setCurrentIndex(kinds_->findData(kind_));
}

// Switches the field list to the chosen kind. The open file, its index and the current record
// stay, so the same record is previewed against the new kind's fields.
void CImportDlg::OnKindChanged() {
    const int index = kinds_->currentIndex();
    if (index < 0 || kinds_->itemData(index).toInt() == -1) return;
    kind_ = kinds_->itemData(index).toInt();
    LoadFieldsForKind();
}

void CImportDlg::LoadFieldsForKind() {
    if (document_ == nullptr || document_->GetLookup() == nullptr) return;
    bool rebuilt = false;
    template_ = CachedTemplate(*document_, kTemplateImport, kind_, &rebuilt);
    if (rebuilt)
        ShowMessage("Custom fields have been re-ordered, added, removed, or their names have changed. Verify the "
                    "custom fields you want to import are selected and in the correct order.",
                    kMbOk | kMbIconInformation);
    RefillFieldList();
    // Refilling made new rows with empty value cells, so the record's values have to be written
    // again.
    if (file_.IsOpen()) PreviewRecord(current_);
}

void CImportDlg::RefillFieldList() {
    // Without the flag, adding rows and setting their data would store the unfinished list over
    // the template being read here.
    filling_ = true;
    fields_->clear();
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    if (template_ != nullptr && lookup != nullptr) {
        const ImportExportFields& fields = template_->Fields();
        // Skipped-column entries after the last field feed no column that a
        // field would: the list shows the fields, and a skipped column among
        // them says so and has no box to tick.
        size_t shown = fields.size();
        while (shown > 0 && fields[shown - 1].id == kSkippedColumnField) --shown;
        for (size_t at = 0; at < shown; ++at) {
            const ImportExportField& field = fields[at];
            const bool skipped = field.id == kSkippedColumnField;
            CAXString name;
            // A skipped column is no field, so the lookup is not asked for its name.
            if (skipped || !lookup->GetFieldName(kind_, field.id, name, false)) name.Empty();
            auto* item = new QTreeWidgetItem(fields_);
            // Rows do not accept drops onto themselves, so a dragged row lands between others and
            // does not become a child, which the loops over top-level items would miss.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled |
                           (skipped ? Qt::NoItemFlags : Qt::ItemIsUserCheckable));
            item->setTextAlignment(kValueColumn, Qt::AlignRight | Qt::AlignVCenter);
            item->setText(kFieldColumn, skipped ? QStringLiteral("(column not imported)")
                                                : TermText(document_, name.GetCString()));
            item->setData(kFieldColumn, kImportFieldIdRole, field.id);
            // Setting a check state would give the row a box. Left unset, it reads as unchecked,
            // so StoreFieldList writes a skipped column back as not selected.
            if (!skipped) item->setCheckState(kFieldColumn, field.selected != 0 ? Qt::Checked : Qt::Unchecked);
        }
    }
    filling_ = false;
}

// Writes the rows, top to bottom, into the template. The position matters as much as the tick: an
// unticked row still stands for a column of the file and must be stored.
void CImportDlg::StoreFieldList() {
    if (filling_ || template_ == nullptr) return;
    ImportExportFields entries;
    for (int row = 0; row < fields_->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = fields_->topLevelItem(row);
        entries.push_back({item->data(kFieldColumn, kImportFieldIdRole).toInt(),
                           static_cast<uint8_t>(item->checkState(kFieldColumn) == Qt::Checked)});
    }
    template_->ReplaceFields(std::move(entries));
}

void CImportDlg::OnSelectAll(bool selected) {
    filling_ = true;
    for (int row = 0; row < fields_->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = fields_->topLevelItem(row);
        // Even an unchecked state would draw a box on a skipped column's row.
        if (item->data(kFieldColumn, kImportFieldIdRole).toInt() == kSkippedColumnField) continue;
        item->setCheckState(kFieldColumn, selected ? Qt::Checked : Qt::Unchecked);
    }
    // Cleared before the call because StoreFieldList does nothing while the flag is set; the
    // template is thus written once for the whole list.
    filling_ = false;
    StoreFieldList();
}

// Records are counted from 1. In a file of three records, record 1 allows only next, record 2 both
// and record 3 only previous; in a file without records both are disabled.
void CImportDlg::UpdateMoveButtons() {
    previous_->setEnabled(file_.IsOpen() && current_ != 1);
    next_->setEnabled(file_.IsOpen() && current_ < file_.RecordCount());
}

void CImportDlg::OnBrowse() {
    FileChoice choice;
    choice.title = "Open";
    choice.filters = {{"Text Files (*.txt)", "*.txt"}, {"CSV (Comma delimited) (*.csv)", "*.csv"}, {"All Files (*.*)", "*.*"}};
    std::vector<std::string> paths;
    if (!ClientServices().files->ChooseToOpen(choice, &paths) || paths.empty()) return;
    // Opened into a local object first, so a file that cannot be opened leaves the former file,
    // its path and its preview in place.
    DelimitedImportFile opened;
    std::string why;
    if (!opened.Open(paths.front(), &why)) {
        ShowWarning("Cannot open file " + paths.front());
        return;
    }
    path_ = paths.front();
    file_ = std::move(opened);
    import_->setEnabled(true);
    // The order matters: the controls go into the shared options, Index splits the file by them,
    // and only then do the record count and the preview mean anything.
    StoreOptions();
    file_.Index(ParseOptions());
    current_ = 1;
    PreviewRecord(current_);
    UpdateMoveButtons();
    pathLabel_->setText(FromAnsi(path_));
}

// A different delimiter or quote setting splits the file differently, so it is indexed again and
// the preview and buttons follow. The options are stored first, even with no file open, so that a
// later OnBrowse or opening finds them.
void CImportDlg::OnParseOptionChanged() {
    StoreOptions();
    if (!file_.IsOpen() || file_.RecordCount() == 0) return;
    file_.Index(ParseOptions());
    if (current_ >= file_.RecordCount()) current_ = 1;
    PreviewRecord(current_);
    UpdateMoveButtons();
}

void CImportDlg::OnPreviousRecord() {
    // The step is taken inside the test, so current_ does not go below 1.
    if (current_ > 1) PreviewRecord(--current_);
    UpdateMoveButtons();
}

void CImportDlg::OnNextRecord() {
    // Moves on only while a later record exists; at the last one current_ stays.
    if (current_ < file_.RecordCount()) PreviewRecord(++current_);
    UpdateMoveButtons();
}

// Writes a record's values down the left column, row by row. A record with three values in a list
// of five rows fills the first three and blanks the other two; values beyond the last row are not
// shown. A record number outside 1 to RecordCount() changes only the label.
void CImportDlg::PreviewRecord(size_t record) {
    if (record >= 1 && record <= file_.RecordCount()) {
        const std::vector<std::string> values = PreviewFields(file_.Record(record), ParseOptions());
        // The texts set here would otherwise raise itemChanged and rewrite the template for each
        // row.
        filling_ = true;
        for (int row = 0; row < fields_->topLevelItemCount(); ++row)
            fields_->topLevelItem(row)->setText(
                kValueColumn, static_cast<size_t>(row) < values.size() ? FromAnsi(values[static_cast<size_t>(row)]) : QString());
        filling_ = false;
    }
    previewing_->setText(QStringLiteral("Previewing record %1 of %2").arg(record).arg(file_.RecordCount()));
}

void CImportDlg::OnSaveTemplate() {
    FileChoice choice = ImportTemplateChoice("Save Import Template");
    choice.defaultName = "Untitled.itm";
    std::string path;
    if (!ClientServices().files->ChooseToSave(choice, &path)) return;
    // The file's options below come from the shared variable, so the controls have to be copied
    // into it first.
    StoreOptions();
    TemplateFile file;
    file.direction = kTemplateImport;
    file.kind = kind_;
    // Saves the template's entries rather than the rows. They agree, because StoreFieldList runs
    // after a tick or a move.
    if (template_ != nullptr) file.fields = template_->Fields();
    file.ignoreFirst = g_importOptions.ignoreFirst;
    file.separator = g_importOptions.separator;
    file.handleQuotes = g_importOptions.handleQuotes;
    file.verticalTabToReturn = g_importOptions.verticalTabToReturn;
    std::string why;
    if (!WriteTemplateFile(path, file, &why)) ShowWarning("An error occurred while saving your import template.");
}

void CImportDlg::OnLoadTemplate() {
    std::vector<std::string> paths;
    if (!ClientServices().files->ChooseToOpen(ImportTemplateChoice("Load Import Template"), &paths) || paths.empty())
        return;
    const std::string& path = paths.front();
    TemplateFile file;
    switch (ReadTemplateFile(path, kTemplateImport, &file)) {
        case TemplateFileStatus::kOk: break;
        case TemplateFileStatus::kCannotOpen:
            return ShowWarning(WithPath("An error occurred while trying to open %s.", path));
        case TemplateFileStatus::kNotATemplate:
            return ShowWarning(WithPath("Error: %s is not an import template.", path));
        case TemplateFileStatus::kWrongVersion:
            return ShowWarning(WithPath("Error: %s is an incorrect import template file version.", path));
        case TemplateFileStatus::kDamaged: return ShowWarning("An error occurred while loading your import template.");
    }
    if (!TemplateServesKind(file.kind, kTemplateImport) || document_ == nullptr)
        return ShowWarning("An error occurred while loading your import template.");
    g_importOptions.ignoreFirst = file.ignoreFirst;
    // A file without these options leaves the delimiter, quote and vertical tab settings as they
    // were.
    if (file.hasParseOptions) {
        g_importOptions.separator = file.separator;
        g_importOptions.handleQuotes = file.handleQuotes;
        g_importOptions.verticalTabToReturn = file.verticalTabToReturn;
    }
    // Files of the current version skip the removal. It has to come before StoreTemplateFields,
    // which receives the same list.
    const bool removed = file.version < kTemplateFileVersion && RemoveObsoleteFields(file.fields, file.kind);
    bool rebuilt = false;
    CImportExportTemplate* loaded = StoreTemplateFields(*document_, kTemplateImport, file.kind, file.fields, &rebuilt);
    if (loaded == nullptr) return ShowWarning("An error occurred while loading your import template.");
    kind_ = file.kind;
    template_ = loaded;
    if (removed)
        ShowMessage(WithPath("%s contains fields no longer present in Ambrix Pro and have been removed.", path),
                    kMbOk | kMbIconInformation);
    // The three messages are independent: an old file can have lost fields, be outdated and have
    // its custom fields rebuilt, and then shows them one after another.
    if (file.version < kTemplateFileVersion)
        ShowMessage(WithPath("%s is an outdated import template.\r\nPlease re-save to ensure future compatibility "
                             "with later releases of Ambrix Pro.",
                             path),
                    kMbOk | kMbIconInformation);
    if (rebuilt)
        ShowMessage("Custom fields have been re-ordered, added, removed, or their names have changed. Verify the "
                    "custom fields you want to import are selected and in the correct order then re-save.",
                    kMbOk | kMbIconInformation);
    SelectKindInCombo();
    RefillFieldList();
    // Puts the loaded options into the controls. Without it the next StoreOptions would overwrite
    // them with the old settings.
    LoadOptions();
    if (file_.IsOpen()) {
        // The template may have brought another delimiter, so the open file is split again. If
        // record 8 was shown and only 5 records result, the preview goes back to record 1.
        file_.Index(ParseOptions());
        if (current_ > file_.RecordCount()) current_ = 1;
        PreviewRecord(current_);
        UpdateMoveButtons();
    }
}

// Checks the required fields, builds the job and runs it in the status dialog. A return before
// that leaves this dialog open, except that without an open file it closes as if cancelled.
void CImportDlg::accept() {
    if (!file_.IsOpen()) return QDialog::reject();
    StoreOptions();
    // Tells whether a field is ticked, asking the template, which holds the ticks of the list.
    // With no template nothing counts as selected.
    auto selected = [this](int32_t id) {
        if (template_ == nullptr) return false;
        for (const ImportExportField& field : template_->Fields())
            if (field.id == id && field.selected != 0) return true;
        return false;
    };
    TextImportJob job;
    if (kind_ == kRecordKindDefect) {
        job.kind = TextImportJob::kDefects;
        // One of the two fields is enough. With neither ticked the user may still go on, and the
        // job then records that the summary has no column.
        if (!selected(2) && !selected(54)) {
            if (MessageBoxWithTerms("Summary or Description was not checked. You will not be able to import "
                                    "%DFLP_L% but you can continue to import other fields.",
                                    kMbOkCancel | kMbIconQuestion) != kIdOk)
                return;
            job.summaryNotMapped = true;
            // The terms are put in here because the run is given the connection and the job but
            // not the document.
            CAXString refusal("%SUMM_L% or %DESC_L% not set");
            SubstituteTermTokens(document_, refusal);
            job.summaryRefusal = refusal.GetCString();
        }
    } else {
        job.kind = kind_ == kRecordKindCustomer ? TextImportJob::kCustomers : TextImportJob::kUsers;
        // Users and customers cannot be imported without field 1, the name, so unlike the question
        // for defects this ends the attempt.
        if (!selected(1)) {
            ShowWarning(std::string("Name must be selected in order to import ") +
                        (kind_ == kRecordKindCustomer ? "customers" : "users"));
            return;
        }
    }
    // The file is read once more, as it is now.
    DelimitedImportFile fresh;
    std::string why;
    if (!fresh.Open(path_, &why)) {
        ShowWarning("Could not open file.");
        return;
    }
    // The same options go to the index and to the job, so both work with the same delimiter and
    // quote settings.
    job.options = ParseOptions();
    fresh.Index(job.options);
    job.ignoreFirstRecord = g_importOptions.ignoreFirst != 0;
    // One entry for each template position, with 0 for a column that is not imported. Fields 2
    // ticked, 4 unticked and 1 ticked give 2, 0, 1; leaving out the unticked one would feed the
    // second column to field 1.
    if (template_ != nullptr)
        for (const ImportExportField& field : template_->Fields())
            job.columns.push_back(field.selected != 0 && field.id != kSkippedColumnField ? field.id : 0);
    {
        // The inner block ends the status dialog and its run before the document is refreshed.
        CImportStatus status(document_, fresh, std::move(job), this);
        status.DoModal();
    }
    // Done whatever DoModal returned, since a cancelled run may already have added records.
    if (document_ != nullptr) {
        document_->RefreshLookup(false, 0);
        document_->FetchChangeNotifications();
    }
    QDialog::accept();
}

// ---------------------------------------------------------------- the status dialog

CImportStatus::CImportStatus(CDBDoc* document, const DelimitedImportFile& file, TextImportJob job, QWidget* parent)
    : CHelpDialog(kTemplate, QStringLiteral("Importing %DFUP_L%"), parent),
      document_(document),
      file_(file),
      job_(std::move(job)) {
    // The title passed to the base class still holds the raw token; TermText needs the document.
    setWindowTitle(TermText(document_, "Importing %DFUP_L%"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Status:"), this));
    status_ = Named(new QLineEdit(this), 1516);
    status_->setReadOnly(true);
    layout->addWidget(status_);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("ImportProgress"));
    // A range of 0 to 0 would make the bar show a busy animation; 0 to 1 shows it empty until
    // RunImport sets the real range.
    bar_->setRange(0, 1);
    bar_->setValue(0);
    // The records sent of the records to send.
    bar_->setFormat(QStringLiteral("%v of %m"));
    layout->addWidget(bar_);
    layout->addWidget(new QLabel(QStringLiteral("Notes:"), this));
    notes_ = Named(new QListWidget(this), 1519);
    notes_->setSelectionMode(QAbstractItemView::NoSelection);
    notes_->setMinimumSize(420, 200);
    layout->addWidget(notes_);
    auto* buttons = new QHBoxLayout();
    saveAs_ = Named(new QPushButton(QStringLiteral("Save As..."), this), 2172);
    cancel_ = Named(new QPushButton(QStringLiteral("Cancel"), this), 2);
    close_ = Named(new QPushButton(QStringLiteral("Close"), this), 1);
    close_->setDefault(true);
    buttons->addWidget(saveAs_);
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addWidget(close_);
    layout->addLayout(buttons);
    // Cancel appears when the run starts, Save As at its end and only if there are notes.
    saveAs_->hide();
    cancel_->hide();
    connect(saveAs_, &QPushButton::clicked, this, [this] { OnSaveAs(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
}

CImportStatus::~CImportStatus() = default;

// Returns 3 without showing the dialog when there is no connection or nothing to import.
int CImportStatus::DoModal() {
    // The first record to import, counted from 1, is also the fewest records the file must have. A
    // file holding just a heading line has one record; with the heading ignored 2 are needed, so
    // it counts as empty.
    const size_t first = job_.ignoreFirstRecord ? 2 : 1;
    if (document_ == nullptr || document_->GetConnection() == nullptr) return 3;
    if (file_.RecordCount() < first) {
        const char* text = job_.kind == TextImportJob::kDefects     ? "No %DFLP_L% to import."
                           : job_.kind == TextImportJob::kCustomers ? "No customers to import."
                                                                    : "No users to import.";
        MessageBoxWithTerms(text, kMbOk | kMbIconInformation);
        return 3;
    }
    // The run starts once the dialog shows.
    RunOutsideServerWaits(this, [this] { RunImport(); });
    return RunModal();
}

void CImportStatus::RunImport() {
    // run_ is kept after the end, so one dialog makes at most one run.
    if (run_ != nullptr) return;
    // Only the term token is replaced here; the two %lu places are left for the run's status text.
    CAXString format("Importing %DFLS_L% %lu of %lu");
    SubstituteTermTokens(document_, format);
    // While a record's answer is awaited the dialog paints and takes its
    // Cancel (Escape, a close): a slow server does not freeze it, and
    // nothing else of the program runs meanwhile (server_wait.h).
    run_ = std::make_unique<TextImportRun>(*document_->GetConnection(), file_, job_, format.GetCString(),
                                           [this](CAXRequest*) {
                                               // wait_ is set only while ImportNextRecord is inside
                                               // Step; a call at another time does nothing.
                                               if (wait_ != nullptr) wait_->TakeInput();
                                           });
    // Close would accept the dialog while records are still being sent, so Cancel takes its place
    // until EndRun.
    close_->setEnabled(false);
    cancel_->show();
    cancel_->setFocus();
    // The bar counts the records sent, as the summary does: a dropped
    // heading is in neither figure.
    bar_->setRange(0, static_cast<int>(std::min<size_t>(run_->Records(), INT_MAX)));
    ImportNextRecord();
}

void CImportStatus::ShowWhereTheRunIs() {
    // The bar takes an int. Value and range are cut off at the same limit, so a huge count cannot
    // turn negative.
    bar_->setValue(static_cast<int>(std::min<size_t>(run_->Sent(), INT_MAX)));
    // shownNotes_ counts the notes already listed, so this can be called before and after each
    // step without repeating one. With 2 shown and 5 present it adds the last three.
    for (; shownNotes_ < run_->Notes().size(); ++shownNotes_) notes_->addItem(FromAnsi(run_->Notes()[shownNotes_]));
}

// Handles one record and queues itself for the next, so the calls do not nest however many records
// there are. A finished or cancelled run is noticed at the start of the following call.
void CImportStatus::ImportNextRecord() {
    if (run_ == nullptr) return;
    if (run_->Done()) {
        EndRun();
        return;
    }
    status_->setText(FromAnsi(run_->StatusText()));
    ShowWhereTheRunIs();
    {
        // The wait lives only in this block, and wait_ is cleared before it goes, so the run's
        // callback does not meet a pointer to a dead object.
        ServerWait wait(this);
        wait_ = &wait;
        run_->Step();
        wait_ = nullptr;
    }
    ShowWhereTheRunIs();
    // The next record goes from the event loop, which paints the dialog and
    // takes its input (a Cancel) first.
    RunOutsideServerWaits(this, [this] { ImportNextRecord(); });
}

// Turns the dialog from running to finished. Hiding Cancel is more than looks: reject() and
// closeEvent() take its visibility as the sign that the run is still going.
void CImportStatus::EndRun() {
    ShowWhereTheRunIs();
    status_->setText(FromAnsi(run_->SummaryText()));
    cancel_->hide();
    close_->setEnabled(true);
    close_->setFocus();
    saveAs_->setVisible(notes_->count() > 0);
}

void CImportStatus::OnCancel() {
    // After the run is done there is nothing to stop, and the button keeps its text.
    if (run_ == nullptr || run_->Done()) return;
    run_->Cancel();
    // The record on its way is answered first; the run ends at the next step.
    cancel_->setText(QStringLiteral("Cancelling..."));
    // Disabled but left visible, so until EndRun hides it Escape and the window's close button
    // still do not close the dialog.
    cancel_->setEnabled(false);
}

// Escape arrives here. During a run it asks for a cancel and leaves the dialog open; the user
// closes it after the summary appears.
void CImportStatus::reject() {
    if (run_ != nullptr && cancel_->isVisible()) {
        OnCancel();
        return;
    }
    CHelpDialog::reject();
}

void CImportStatus::closeEvent(QCloseEvent* event) {
    if (run_ != nullptr && cancel_->isVisible()) {
        // Ignoring the event keeps the window, and with it the run that is still using this
        // object.
        event->ignore();
        OnCancel();
        return;
    }
    CHelpDialog::closeEvent(event);
}

void CImportStatus::OnSaveAs() {
    if (notes_->count() == 0) return;
    FileChoice choice;
    choice.title = "Save Text Import Error Messages";
    choice.defaultName = "TextImportErrorMessages.txt";
    choice.filters = {{"Text Files (*.txt)", "*.txt"}, {"All Files (*.*)", "*.*"}};
    std::string path;
    if (!ClientServices().files->ChooseToSave(choice, &path)) return;
    std::string text;
    for (int row = 0; row < notes_->count(); ++row) {
        // The line break goes between notes and not after the last: two notes a and b give
        // "a\r\nb".
        if (row > 0) text += "\r\n";
        text += ToAnsi(notes_->item(row)->text());
    }
    ax::platform::ReplacingFile file;
    std::string why;
    // A failed Open skips the rest. Otherwise the text is written, and Commit decides whether the
    // save succeeded; why then holds the reason from the step that failed.
    if (!file.Open(path, &why) || (file.Write(text), !file.Commit(&why)))
        ShowWarning("The file " + path + " could not be written: " + why + ".");
}
