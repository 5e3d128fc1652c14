/*
 * Lets a user set up the fields, texts and value lists of a Fennick copy, stored either as a
 * settings block inside a Windows executable or as a Palm OS configuration database. A shared base
 * dialog builds the controls and holds the working state: settings_ for flags, names and texts,
 * values_ for the live value lists, and shown_ for the field on screen. Data goes from a file or
 * the project through ShowSettings or FillFromProject into that state, then through ShowField into
 * the controls, and CurrentSettings gathers it again for accept. A project must be set before
 * DoModal, and the shown field must be stored before another replaces it if its typed name is to
 * survive.
 */
#include "client/config/reporter_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "client/shell/app/small_dialogs.h"
#include "client/shell/controls/custom_list.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/framework/commands.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "model/field_definition.h"
#include "model/lookup.h"
#include "model/project_options.h"
#include "model/record_base.h"
#include "model/record_kinds.h"

namespace ax::client {

namespace {

constexpr char kReporterWinHelp[] = "Customize_FN_Win.html";
constexpr char kReporterPalmHelp[] = "Customize_FN_Palm.html";
constexpr char kReporterWinPrompt[] = "Click Browse to select a Fennick application...";
constexpr char kReporterPalmPrompt[] = "Click Browse to select a Fennick configuration...";
constexpr char kReporterUseDbQuestion[] =
    "The Fennick executable will be synchronized with the Ambrix Pro database settings.\n"
    "The configuration information for each field in the 'Field to Customize' list will be modified.\n"
    "The following values will be synchronized:\n\t- Required field check box\n\t- Field name\n\t- Field "
    "values\n\n"
    "There is no undo available. Are you sure you want to synchronize the settings?";
constexpr char kReporterNotFennick[] = "The executable you selected is not a Fennick application.";
// Shown for a block older than kReporterBlockVersion. Loading continues after it with the layout
// controls locked, whereas the newer-version text below ends the load.
constexpr char kReporterOldBlock[] =
    "The Fennick file selected is an old version of Fennick.  Ambrix Pro\nwill only allow those fields "
    "compatible with this version to be edited.\n\nContact Norvane Software about obtaining the latest "
    "version of Fennick.";
constexpr char kReporterNewerBlock[] =
    "The version of the Fennick file selected is newer than the latest version\nsupported by this version of "
    "Ambrix Pro.  Please contact Norvane Software about\nupgrading to the latest version of Ambrix Pro.";
constexpr char kReporterNotPalmConfig[] = "The file you selected is not a valid Fennick configuration file.";

// Strips spaces only, so tabs and line breaks at the ends stay. For " a b " first is 1 and the
// last non-space is 3, giving substr(1, 3), "a b". Text made only of spaces becomes empty.
std::string ReporterTrimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The edit shows LF line breaks; the settings hold CR LF.
QString ReporterEditText(const std::string& text) {
    // Only a CR directly followed by LF is dropped, so "a\r\nb" becomes "a\nb" while a lone CR is
    // kept.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out.push_back(text[i]);
    return FromAnsi(out);
}

// Inverse of ReporterEditText: each LF gains a CR in front, so "a\nb" grows from three bytes to
// four. The input must hold bare LF breaks, because an existing CR LF would come out as CR CR LF.
std::string ReporterTextOfEdit(const QString& text) {
    std::string out;
    for (char c : ToAnsi(text)) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

// The four-letter code of the field's value list.
int32_t ReporterListCode(int field) {
    // The first letter ends up in the highest byte: "ABCD" gives 0x41424344. The cast to uint8_t
    // keeps a character above 127 from being sign-extended over the letters already shifted in.
    uint32_t code = 0;
    for (int i = 0; i < 4; ++i)
        code = (code << 8) | static_cast<uint8_t>(ReporterFieldInfos()[field].listCode[i]);
    return static_cast<int32_t>(code);
}

// Qt makes push buttons in a dialog auto-default, so Enter in a text field could press one of
// them. Turning that off keeps Enter from opening Browse or Add by accident.
QPushButton* ReporterButton(QWidget* parent, int id, const char* text) {
    auto* button = Named(new QPushButton(QString::fromLatin1(text), parent), id);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// ---------------------------------------------------------------- shared part

CReporterDialogBase::CReporterDialogBase(int templateId, const QString& caption, const std::string& helpTopic,
                                         QWidget* parent)
    : CHelpDialog(templateId, caption, parent) {
    SetHelpTopic(helpTopic);
}

// A null document leaves both pointers null, which makes DoModal return without opening a window.
void CReporterDialogBase::SetDocument(CDBDoc* document) {
    SetProject(document != nullptr ? document->GetLookup() : nullptr,
               document != nullptr ? document->GetDbOptionsRecord() : nullptr);
}

// Stores both pointers and works out the display label of each field. They are used again when the
// project's values are copied, so both objects must stay valid while the dialog is in use.
void CReporterDialogBase::SetProject(CAXLookup* lookup, const CAXDbOptions* options) {
    lookup_ = lookup;
    options_ = options;
    for (int i = 0; i < kReporterFieldCount; ++i) {
        // The label starts as the raw token. If there is no lookup, or ReplaceTerms leaves the
        // token as it was, the comparison below sees the unchanged token and takes the default
        // name.
        CAXString label(ReporterFieldInfos()[i].labelToken);
        if (lookup_ != nullptr) lookup_->ReplaceTerms(label);
        labels_[i] = StdString(label);
        // A project without a text of its own for the term uses the usual name.
        if (labels_[i].empty() || labels_[i] == ReporterFieldInfos()[i].labelToken)
            labels_[i] = ReporterFieldInfos()[i].defaultName;
    }
}

// Returns 3 without showing anything when no project was set. Otherwise Start fills the controls
// before the modal loop begins.
int CReporterDialogBase::DoModal() {
    if (lookup_ == nullptr) return 3;
    Start();
    return RunModal();
}

// Needs the labels made by SetProject. Signals are blocked because clearing the combo box and
// adding its first item both change the current index, which would run OnFieldChanged and store
// controls that hold no field yet.
void CReporterDialogBase::Start() {
    fields_->blockSignals(true);
    fields_->clear();
    for (const std::string& label : labels_) fields_->addItem(FromAnsi(label));
    fields_->blockSignals(false);
}

// Called from the constructors of both dialogs. It leaves ok_ to them, and also the handler of
// useDatabase_, because each dialog treats field visibility differently after taking over the
// project's settings.
void CReporterDialogBase::BuildSettingsControls(QBoxLayout* layout) {
    auto* texts = new QFormLayout();
    title_ = Named(new QLineEdit(this), 1395);
    prefix_ = Named(new QLineEdit(this), 1396);
    instructions_ = Named(new QPlainTextEdit(this), 1398);
    instructions_->setTabChangesFocus(true);
    instructions_->setFixedHeight(90);
    texts->addRow(QStringLiteral("&Title:"), title_);
    texts->addRow(QStringLiteral("File name &prefix:"), prefix_);
    texts->addRow(QStringLiteral("&Instructions:"), instructions_);
    layout->addLayout(texts);

    auto* group = new QGroupBox(QStringLiteral("Fields"), this);
    auto* fieldLayout = new QVBoxLayout(group);
    auto* top = new QHBoxLayout();
    top->addWidget(new QLabel(QStringLiteral("Field to Customize:"), group));
    fields_ = Named(new QComboBox(group), 1022);
    top->addWidget(fields_, 1);
    useDatabase_ = ReporterButton(group, 1259, "Use Database Settings");
    top->addWidget(useDatabase_);
    fieldLayout->addLayout(top);
    visible_ = Named(new QCheckBox(group), 1019);
    required_ = Named(new QCheckBox(group), 1021);
    freeText_ = Named(new QCheckBox(group), 1260);
    fieldLayout->addWidget(visible_);
    fieldLayout->addWidget(required_);
    fieldLayout->addWidget(freeText_);
    nameCaption_ = Named(new QLabel(group), 2221);
    name_ = Named(new QLineEdit(group), 1629);
    auto* nameRow = new QHBoxLayout();
    nameRow->addWidget(nameCaption_);
    nameRow->addWidget(name_, 1);
    fieldLayout->addLayout(nameRow);
    valuesCaption_ = Named(new QLabel(group), 2222);
    fieldLayout->addWidget(valuesCaption_);
    auto* valuesRow = new QHBoxLayout();
    valueTable_ = Named(new CDraggableStringTable(group), 1255);
    valuesRow->addWidget(valueTable_, 1);
    auto* buttons = new QVBoxLayout();
    add_ = ReporterButton(group, 1256, "&Add...");
    edit_ = ReporterButton(group, 1257, "&Edit...");
    delete_ = ReporterButton(group, 1258, "&Delete");
    buttons->addWidget(add_);
    buttons->addWidget(edit_);
    buttons->addWidget(delete_);
    buttons->addStretch(1);
    valuesRow->addLayout(buttons);
    fieldLayout->addLayout(valuesRow, 1);
    layout->addWidget(group, 1);

    connect(fields_, &QComboBox::currentIndexChanged, this, [this](int index) { OnFieldChanged(index); });
    // The check boxes use clicked, which Qt sends for user actions but not for setChecked.
    // ShowField and EnableFieldControls can therefore change the boxes without writing into
    // settings_.
    connect(visible_, &QCheckBox::clicked, this, [this] { OnVisibleClicked(); });
    connect(required_, &QCheckBox::clicked, this,
            [this] { settings_.fields[shown_].required = required_->isChecked() ? 1 : 0; });
    connect(freeText_, &QCheckBox::clicked, this,
            [this] { settings_.fields[shown_].freeText = freeText_->isChecked() ? 1 : 0; });
    // Edit and Delete depend on a selected row, so each change of selection works out the enabled
    // states again.
    connect(valueTable_, &QTreeWidget::itemSelectionChanged, this, [this] { EnableFieldControls(); });
    connect(valueTable_, &QTreeWidget::itemDoubleClicked, this, [this] {
        // A double click follows the state of the Edit button, so it can't get round the
        // conditions set in EnableFieldControls.
        if (edit_->isEnabled()) OnEditValue();
    });
    connect(add_, &QPushButton::clicked, this, [this] { OnAddValue(); });
    connect(edit_, &QPushButton::clicked, this, [this] { OnEditValue(); });
    connect(delete_, &QPushButton::clicked, this, [this] { OnDeleteValue(); });
}

// Takes over a whole set of settings. From here on values_ is the live copy of the lists, and the
// lists inside settings_ go stale as the user edits. The controls of the single field are not
// refreshed, so ShowField or ShowFirstField must follow.
void CReporterDialogBase::ShowSettings(const ReporterSettings& settings) {
    settings_ = settings;
    for (int i = 0; i < kReporterFieldCount; ++i) {
        values_[i].DeleteAll();
        for (const std::string& value : settings.fields[i].values) values_[i].AddText(value.c_str());
    }
    title_->setText(FromAnsi(settings.title));
    prefix_->setText(FromAnsi(settings.prefix));
    instructions_->setPlainText(ReporterEditText(settings.instructions));
}

// Stores the shown field first, since its typed name may exist only in the edit control. The value
// lists in the result are then rebuilt from values_, and the title, prefix and instructions are
// read straight from their controls.
ReporterSettings CReporterDialogBase::CurrentSettings() {
    StoreShownField();
    ReporterSettings out = settings_;
    for (int i = 0; i < kReporterFieldCount; ++i) {
        out.fields[i].values.clear();
        // CAXStringList counts from 1, so the loop runs from 1 up to and including GetCount.
        for (int32_t v = 1; v <= values_[i].GetCount(); ++v)
            out.fields[i].values.push_back(StdString(*values_[i].GetAt(v)));
    }
    out.title = ReporterTextOfEdit(title_->text());
    out.prefix = ReporterTextOfEdit(prefix_->text());
    out.instructions = ReporterTextOfEdit(instructions_->toPlainText());
    return out;
}

// Does not store the field shown before. Right after new settings arrive the controls still hold
// the old name, and storing it would overwrite the new one.
void CReporterDialogBase::ShowFirstField() {
    fields_->blockSignals(true);
    fields_->setCurrentIndex(0);
    fields_->blockSignals(false);
    // Called directly because the combo box signal is blocked, and because OnFieldChanged would
    // ignore index 0 if field 0 was already the shown one.
    ShowField(0);
    if (valueTable_->GetItemCount() > 0) valueTable_->setCurrentItem(valueTable_->Row(0));
}

// Writes the controls back into the entry of shown_. The name is taken each time, but the three
// flags only where hiding a field also clears its required flag. Otherwise an unchecked Required
// box may just mean that the field is hidden, and copying it would lose the stored flag, which
// ShowField brings back once the field is visible.
void CReporterDialogBase::StoreShownField() {
    ReporterField& field = settings_.fields[shown_];
    field.name = ReporterTrimmed(ReporterTextOfEdit(name_->text()));
    if (HiddenClearsRequired()) {
        field.visible = visible_->isChecked() ? 1 : 0;
        field.required = required_->isChecked() ? 1 : 0;
        field.freeText = freeText_->isChecked() ? 1 : 0;
    }
}

// Moves shown_ and fills the field controls from settings_ and values_. It saves nothing of the
// previous field, so a caller that wants to keep its typed name must run StoreShownField first.
void CReporterDialogBase::ShowField(int index) {
    shown_ = index;
    const ReporterField& field = settings_.fields[index];
    const std::string& label = labels_[index];
    visible_->setText(FromAnsi("The " + label + " field is visible"));
    required_->setText(FromAnsi("User is required to select a value for the " + label + " field"));
    freeText_->setText(FromAnsi("User can enter a free form text entry in the " + label + " field"));
    nameCaption_->setText(FromAnsi("In Fennick, the " + label + " field is named:"));
    valuesCaption_->setText(FromAnsi("Field Values for the " + label + " field:"));
    visible_->setChecked(field.visible != 0);
    // A hidden field shows Required as unchecked even if its stored flag is set, since a value
    // can't be demanded in a field the user doesn't see.
    required_->setChecked(field.visible != 0 && field.required != 0);
    freeText_->setChecked(field.freeText != 0);
    name_->setText(ReporterEditText(field.name));
    valueTable_->SetStringList(&values_[index]);
    EnableFieldControls();
}

// Combines three conditions: editable_ opens the dialog as a whole, layoutEditable_ opens
// visibility, required and name, and the Visible box opens what belongs to a shown field. With
// editable_ true and layoutEditable_ false, the values and free text of a visible field can still
// be changed, but its name can't.
void CReporterDialogBase::EnableFieldControls() {
    const bool shown = visible_->isChecked();
    // Changes the box only. The stored required flag is cleared separately, in OnVisibleClicked or
    // StoreShownField.
    if (!shown) required_->setChecked(false);
    for (QWidget* widget :
         std::initializer_list<QWidget*>{title_, prefix_, instructions_, fields_, useDatabase_})
        widget->setEnabled(editable_);
    // Each subclass creates ok_ after BuildSettingsControls has already connected handlers that
    // lead here, hence the null check.
    if (ok_ != nullptr) ok_->setEnabled(editable_);
    visible_->setEnabled(editable_ && layoutEditable_);
    required_->setEnabled(editable_ && layoutEditable_ && shown);
    name_->setEnabled(editable_ && layoutEditable_ && shown);
    freeText_->setEnabled(editable_ && shown);
    valueTable_->setEnabled(editable_ && shown);
    add_->setEnabled(editable_ && shown);
    edit_->setEnabled(editable_ && shown && SelectedValue() > 0);
    delete_->setEnabled(editable_ && shown && SelectedValue() > 0);
}

void CReporterDialogBase::OnFieldChanged(int index) {
    // Qt reports index -1 when nothing is selected. The range check keeps that from being used to
    // index the field arrays.
    if (index < 0 || index >= kReporterFieldCount || index == shown_) return;
    // Must come before ShowField, which moves shown_ and overwrites the name control. In the other
    // order the typed name would be lost.
    StoreShownField();
    ShowField(index);
}

void CReporterDialogBase::OnVisibleClicked() {
    settings_.fields[shown_].visible = visible_->isChecked() ? 1 : 0;
    // Clears the stored flag at once, so a field hidden by the user is not saved as required where
    // this rule applies.
    if (HiddenClearsRequired() && !visible_->isChecked()) settings_.fields[shown_].required = 0;
    EnableFieldControls();
}

// Turns the table's zero-based row into the one-based position the string lists use: row 0 gives
// 1. The result 0 means that nothing is selected, and callers test for it before using GetAt.
int CReporterDialogBase::SelectedValue() const {
    const std::vector<int> rows = valueTable_->GetSelectedRows();
    return rows.empty() ? 0 : rows.front() + 1;
}

std::string CReporterDialogBase::ValueTitle(bool add) const {
    return (add ? "Add " : "Edit ") + labels_[shown_];
}

void CReporterDialogBase::OnAddValue() {
    CAddEditNameDialog dialog(this);
    dialog.caption = ValueTitle(true);
    dialog.prompt = "Enter a unique name for this item.";
    dialog.maxLength = ValueMaxLength();
    dialog.SetHelpTopic(HelpTopic());
    if (dialog.DoModal() != kIdOk) return;
    // Trimming comes before the duplicate check, so "Beta " is compared as "Beta" and refused if
    // that entry is already there.
    const std::string text = ReporterTrimmed(dialog.name);
    CAXStringList& values = values_[shown_];
    int32_t found = 0;
    if (values.IndexOfText(text.c_str(), true, &found)) {
        ShowWarning("An item with that name already exists, please enter a unique name.");
        return;
    }
    values.AddText(text.c_str());
    valueTable_->SetStringList(&values);
    // The new entry is last in the list. Position 3 of three entries is table row 2, hence the
    // subtraction.
    valueTable_->setCurrentItem(valueTable_->Row(values.GetCount() - 1));
}

void CReporterDialogBase::OnEditValue() {
    const int selected = SelectedValue();
    CAXString* value = selected > 0 ? values_[shown_].GetAt(selected) : nullptr;
    // Covers both an empty selection, where GetAt is not called at all, and a position for which
    // the list returns no entry.
    if (value == nullptr) return;
    CAddEditNameDialog dialog(this);
    dialog.caption = ValueTitle(false);
    dialog.prompt = "Enter a unique name for this item.";
    dialog.maxLength = ValueMaxLength();
    dialog.name = StdString(*value);
    dialog.SetHelpTopic(HelpTopic());
    if (dialog.DoModal() != kIdOk) return;
    *value = dialog.name.c_str();
    // The string was changed in place, so the number of rows and the selection stay as they are
    // and a repaint is enough.
    valueTable_->viewport()->update();
}

void CReporterDialogBase::OnDeleteValue() {
    const int selected = SelectedValue();
    CAXString* value = selected > 0 ? values_[shown_].GetAt(selected) : nullptr;
    // The null test comes first, so the question is asked only when there is an entry to delete.
    if (value == nullptr ||
        ShowMessage("Are you sure that you want to delete the selected name? There is no undo available.",
                    kMbOkCancel | kMbIconQuestion) != kIdOk)
        return;
    values_[shown_].Remove(*value);
    valueTable_->SetStringList(&values_[shown_]);
    // The selected entry is gone, so Edit and Delete have to be worked out again for the reloaded
    // table.
    EnableFieldControls();
}

// Appends to values_[field] without clearing it, so the caller empties the list first. A project
// without a list for this code adds nothing, and entries marked as deleted are skipped. Names are
// cut to 255 bytes: one of 300 loses its last 45.
void CReporterDialogBase::CopyValueNames(int field) {
    CItemToTrackList* names =
        lookup_ != nullptr ? lookup_->GetFieldItemNames(ReporterListCode(field)) : nullptr;
    for (int32_t i = 1; names != nullptr && i <= names->GetCount(); ++i) {
        const CItemToTrack* item = names->GetItem(i);
        if (item == nullptr || item->IsDeleted()) continue;
        CAXString name;
        item->GetName(name);
        values_[field].AddText(StdString(name).substr(0, 255).c_str());
    }
}

// Replaces the name, required flag, free text flag and value list of each field with the
// project's. Visibility, title, prefix and instructions are left alone, and so are the controls,
// so callers adjust visibility and then show a field.
void CReporterDialogBase::FillFromProject() {
    for (int i = 0; i < kReporterFieldCount; ++i) {
        ReporterField& field = settings_.fields[i];
        // Only the version field can allow free text, and only if the project options exist and
        // their version field format is 0. For the other fields the flag is reset to 0.
        field.freeText =
            i == kReporterVersionField && options_ != nullptr && options_->m_versionFieldFormat == 0;
        const CAXFieldDefinitionList* definitions =
            lookup_ != nullptr ? lookup_->m_fieldDefinitions.list : nullptr;
        const CAXFieldDefinition* definition =
            definitions != nullptr
                ? definitions->Find(AXFourCC("dfct"), 0,
                                    static_cast<int16_t>(ReporterFieldInfos()[i].defectFieldId))
                : nullptr;
        // The && binds tighter than the conditional, so a project without a definition for the
        // field gives 0.
        field.required = definition != nullptr && definition->m_Required != 0 ? 1 : 0;
        field.name = labels_[i];
        values_[i].DeleteAll();
        CopyValueNames(i);
    }
}

bool CReporterDialogBase::AskUseDatabaseSettings() const {
    return ShowMessage(kReporterUseDbQuestion, kMbYesNo | kMbIconWarning) == kIdYes;
}

// ---------------------------------------------------------------- Windows

CCustomizeFennickDlg::CCustomizeFennickDlg(QWidget* parent)
    : CReporterDialogBase(225, QStringLiteral("Customize Fennick for Windows"), kReporterWinHelp, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* fileRow = new QHBoxLayout();
    auto* browse = ReporterButton(this, 1252, "&Browse...");
    pathText_ = Named(new QLabel(QString::fromLatin1(kReporterWinPrompt), this), 1253);
    fileRow->addWidget(browse);
    fileRow->addWidget(pathText_, 1);
    layout->addLayout(fileRow);
    BuildSettingsControls(layout);
    auto* foot = new QHBoxLayout();
    foot->addStretch(1);
    // Qt reads a single & as a shortcut mark. The doubled one shows as one ampersand.
    ok_ = Named(new QPushButton(QStringLiteral("Update Fennick && Close"), this), 1);
    auto* cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), 2);
    foot->addWidget(ok_);
    foot->addWidget(cancel);
    layout->addLayout(foot);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(useDatabase_, &QPushButton::clicked, this, [this] { OnUseDatabaseSettings(); });
    // Stays locked until SetLoaded has seen a block that is recent enough.
    layoutEditable_ = false;
    resize(560, 640);
}

void CCustomizeFennickDlg::Start() {
    // Has to run first: it fills the combo box in which ShowFirstField selects entry 0.
    CReporterDialogBase::Start();
    ShowSettings(ReporterSettings{});
    ShowFirstField();
}

// When loading succeeded, settings_ must already hold the new file's data, because the version
// test and the first field are both read from it. With false only the enabled states change and
// the texts stay on screen.
void CCustomizeFennickDlg::SetLoaded(bool loaded) {
    editable_ = loaded;
    layoutEditable_ = loaded && settings_.version >= kReporterBlockVersion;
    if (loaded)
        ShowFirstField();
    else
        EnableFieldControls();
}

void CCustomizeFennickDlg::OnBrowse() {
    FileChoice choice;
    choice.title = "Open Fennick Application";
    choice.filters = {{"Executables (*.exe)", "*.exe"}, {"All Files (*.*)", "*.*"}};
    std::vector<std::string> paths;
    if (!ClientServices().files->ChooseToOpen(choice, &paths) || paths.empty()) return;
    LoadReporterFile(paths.front());
}

void CCustomizeFennickDlg::LoadReporterFile(const std::string& path) {
    // Whatever was loaded before can no longer be written.
    location_ = ReporterBlockLocation{};
    SetLoaded(false);
    ClientServices().progress->Show("Looking for Fennick settings...");
    // The search works on a local location. path_ and location_ are set together after the last
    // check has passed, so a load that fails part way leaves the dialog locked and without a
    // target for writing.
    ReporterBlockLocation location;
    const ReporterFindResult found = FindReporterBlock(path, &location);
    ClientServices().progress->Close();
    std::string block, why;
    if (found == ReporterFindResult::kTooManyFiles) {
        ShowWarning("Too many open files. Close some open files and try again.");
        return;
    }
    if (found == ReporterFindResult::kInUse) {
        ShowWarning("The executable you selected is already in use and cannot be configured.");
        return;
    }
    if (found != ReporterFindResult::kFound || !ReadReporterBlock(path, location, &block, &why)) {
        ShowWarning(kReporterNotFennick);
        return;
    }
    ReporterSettings settings;
    const ReporterBlockRead read = DecodeReporterBlock(block, &settings);
    if (read == ReporterBlockRead::kNewer) {
        ShowCaptionedMessage("Ambrix Pro", kReporterNewerBlock, kMbOk | kMbIconInformation);
        return;
    }
    if (read == ReporterBlockRead::kDamaged) {
        ShowWarning("The Fennick settings in the executable you selected are damaged and cannot be read.");
        return;
    }
    if (settings.version < kReporterBlockVersion)
        ShowCaptionedMessage("Ambrix Pro", kReporterOldBlock, kMbOk | kMbIconInformation);
    // A block without value lists starts from the built-in default values of each field, so its
    // tables are not empty.
    if (read == ReporterBlockRead::kNoLists)
        for (int i = 0; i < kReporterFieldCount; ++i)
            for (const char* value : ReporterFieldInfos()[i].defaultValues)
                settings.fields[i].values.push_back(value);
    path_ = path;
    location_ = location;
    pathText_->setText(FromAnsi(path));
    // Must come before SetLoaded, which reads settings_.version to decide whether the layout may
    // be edited.
    ShowSettings(settings);
    SetLoaded(true);
}

void CCustomizeFennickDlg::OnUseDatabaseSettings() {
    if (!AskUseDatabaseSettings()) return;
    StoreShownField();
    FillFromProject();
    // FillFromProject may have made a hidden field required, which nobody could then fill in, so
    // such fields are made visible. Hidden fields that are not required stay hidden.
    for (ReporterField& field : settings_.fields)
        if (field.required != 0) field.visible = 1;
    ShowField(shown_);
}

void CCustomizeFennickDlg::accept() {
    const ReporterSettings settings = CurrentSettings();
    // Without a loaded block there is nothing to write, so the dialog simply closes.
    if (!location_.found) {
        CReporterDialogBase::accept();
        return;
    }
    std::string block;
    // Encoding is tried before the confirmation. Settings too large for the area of location_.size
    // bytes are reported while the file is still untouched, and the dialog stays open so they can
    // be shortened.
    if (!EncodeReporterBlock(settings, location_.size, &block)) {
        ShowWarning("The settings do not fit into the settings area of this Fennick application (" +
                    std::to_string(location_.size) +
                    " bytes). Shorten the instructions or remove some field values, then try again.");
        return;
    }
    if (ShowMessage("These settings will now be copied to the Fennick application. You may receive warning "
                    "messages from any anti-virus software enabled on this computer.",
                    kMbOkCancel | kMbIconQuestion) == kIdOk) {
        std::string why;
        // A failed write keeps the dialog and its settings open for another try.
        if (!WriteReporterBlock(path_, location_, block, &why)) {
            ShowWarning("The settings could not be written to the Fennick application: " + why);
            return;
        }
    }
    CReporterDialogBase::accept();
}

// ---------------------------------------------------------------- Palm OS

CCustomizePalmFennickDlg::CCustomizePalmFennickDlg(QWidget* parent)
    : CReporterDialogBase(340, QStringLiteral("Customize Fennick for Palm OS"), kReporterPalmHelp, parent) {
    auto* layout = new QVBoxLayout(this);
    createMode_ =
        Named(new QRadioButton(QStringLiteral("Create new Palm OS configuration database"), this), 1018);
    editMode_ =
        Named(new QRadioButton(QStringLiteral("Edit existing Palm OS configuration database"), this), 2089);
    createMode_->setChecked(true);
    layout->addWidget(createMode_);
    layout->addWidget(editMode_);
    auto* fileRow = new QHBoxLayout();
    pathText_ = Named(new QLabel(QString::fromLatin1(kReporterPalmPrompt), this), 1253);
    browse_ = ReporterButton(this, 1252, "&Browse...");
    fileRow->addWidget(pathText_, 1);
    fileRow->addWidget(browse_);
    layout->addLayout(fileRow);
    BuildSettingsControls(layout);
    // Qt applies this limit to setText as well. A project label of 40 characters is cut to 32 when
    // its field is shown, and StoreShownField then saves the shorter name.
    name_->setMaxLength(32);
    auto* foot = new QHBoxLayout();
    foot->addStretch(1);
    ok_ = Named(new QPushButton(QStringLiteral("Save"), this), 1);
    auto* cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), 2);
    foot->addWidget(ok_);
    foot->addWidget(cancel);
    layout->addLayout(foot);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(createMode_, &QRadioButton::clicked, this, [this] { OnModeChanged(0); });
    connect(editMode_, &QRadioButton::clicked, this, [this] { OnModeChanged(1); });
    connect(browse_, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(useDatabase_, &QPushButton::clicked, this, [this] { OnUseDatabaseSettings(); });
    resize(560, 680);
}

void CCustomizePalmFennickDlg::Start() {
    CReporterDialogBase::Start();
    ReporterSettings settings;
    settings.title = "Fennick";
    // Must precede FillFromProject, since ShowSettings replaces settings_ and values_ completely
    // and would wipe out the project's data.
    ShowSettings(settings);
    FillFromProject();
    for (ReporterField& field : settings_.fields) field.visible = 1;
    // Selects create mode, which unlocks the controls and shows the first field from the state
    // just filled.
    OnModeChanged(0);
}

void CCustomizePalmFennickDlg::OnUseDatabaseSettings() {
    if (!AskUseDatabaseSettings()) return;
    // No StoreShownField is needed here: the name and flags it would save are all replaced by this
    // call and the loop after it.
    FillFromProject();
    for (ReporterField& field : settings_.fields) field.visible = 1;
    ShowFirstField();
}

// Prefers the name now typed in the control, even before it is stored. With " Build " there the
// title is "Add Build"; with only spaces it falls back to the project's label.
std::string CCustomizePalmFennickDlg::ValueTitle(bool add) const {
    const std::string name = ReporterTrimmed(ReporterTextOfEdit(name_->text()));
    return (add ? "Add " : "Edit ") + (name.empty() ? labels_[shown_] : name);
}

int CCustomizePalmFennickDlg::ValueMaxLength() const {
    return shown_ == kReporterVersionField ? 32 : 255;
}

void CCustomizePalmFennickDlg::ResetPathText() {
    pathText_->setText(QString::fromLatin1(kReporterPalmPrompt));
}

// Mode 0 creates a database and is editable at once. Mode 1 edits an existing one and stays locked
// until LoadDatabase succeeds. Clearing path_ drops the earlier target, and ShowFirstField at the
// end applies the new enabled states.
void CCustomizePalmFennickDlg::OnModeChanged(int mode) {
    mode_ = mode;
    createMode_->setChecked(mode == 0);
    editMode_->setChecked(mode == 1);
    path_.clear();
    ResetPathText();
    browse_->setEnabled(mode == 1);
    pathText_->setEnabled(mode == 1);
    editable_ = mode == 0;
    ShowFirstField();
}

void CCustomizePalmFennickDlg::OnBrowse() {
    FileChoice choice;
    choice.title = "Open Palm OS Fennick Configuration Database";
    choice.filters = {{"Palm OS Organizer Databases (*.pdb)", "*.pdb"}, {"All Files (*.*)", "*.*"}};
    std::vector<std::string> paths;
    if (!ClientServices().files->ChooseToOpen(choice, &paths) || paths.empty()) return;
    LoadDatabase(paths.front());
}

void CCustomizePalmFennickDlg::LoadDatabase(const std::string& path) {
    if (mode_ != 1) OnModeChanged(1);
    editable_ = false;
    path_.clear();
    ResetPathText();
    // Seeds the read with the current state, so anything ReadFile does not set keeps its present
    // value.
    ReporterSettings settings = CurrentSettings();
    std::string why;
    // Read into a local object, so database_ is replaced only after the file has passed the
    // version check.
    CPalmConfigDatabase database;
    if (!database.ReadFile(path, &settings, &why)) {
        // editable_ is already false and path_ empty at this point. ShowFirstField then brings the
        // controls into line with that locked state.
        ShowWarning(kReporterNotPalmConfig);
        ShowFirstField();
        return;
    }
    if (settings.version >= 2) {
        ShowWarning(
            "This appears to be a Fennick configuration database but it is newer than this version of Ambrix "
            "Pro supports. Please upgrade your copy of Ambrix Pro.");
        ShowFirstField();
        return;
    }
    // Version 0 gets the default field layout and a notice about conversion below, version 1 loads
    // as it is, and 2 or higher was turned away above.
    if (settings.version == 0) SetDefaultFieldLayout(settings);
    database_ = database;
    path_ = path;
    pathText_->setText(FromAnsi(path));
    editable_ = true;
    ShowSettings(settings);
    ShowFirstField();
    if (settings.version == 0)
        ShowMessage(
            "The configuration database selected is older than the current version and will be converted "
            "when saved.",
            kMbOk | kMbIconInformation);
}

void CCustomizePalmFennickDlg::accept() {
    ReporterSettings settings = CurrentSettings();
    std::string missing;
    for (int i = 0; i < kReporterFieldCount; ++i) {
        // StoreShownField trims only the name of the field on screen. Names from a file may still
        // have outer spaces, and one made only of spaces has to count as missing.
        settings.fields[i].name = ReporterTrimmed(settings.fields[i].name);
        if (!settings.fields[i].name.empty()) continue;
        // The first label gets a space and later ones a comma, so two missing names read "set:
        // Type, Priority." in the warning. The project's labels are used because the names
        // themselves are empty.
        missing += (missing.empty() ? " " : ", ") + labels_[i];
    }
    if (!missing.empty()) {
        ShowWarning("The following field(s) need to have field names set:" + missing + ".");
        return;
    }
    std::string path = path_;
    // In create mode the target is asked for only after the names have passed, and cancelling
    // returns to the open dialog. In edit mode path_ is the loaded file.
    if (mode_ == 0) {
        FileChoice choice;
        choice.title = "Save Palm OS Fennick Configuration Database";
        choice.defaultName = "Fennick-Config.pdb";
        choice.filters = {{"Palm OS Organizer Databases (*.pdb)", "*.pdb"}, {"All Files (*.*)", "*.*"}};
        if (!ClientServices().files->ChooseToSave(choice, &path)) return;
        // Starts from a fresh database, so nothing from a file loaded earlier in edit mode is
        // carried into the new one.
        database_.Init();
    }
    std::string why;
    if (path.empty() || !database_.WriteFile(path, settings, &why))
        ShowWarning("An error occurred while trying to save the Fennick configuration database.");
    CReporterDialogBase::accept();
}

// ---------------------------------------------------------------- commands

void RunCustomizeFennick(CDBDoc* document) {
    CCustomizeFennickDlg dialog;
    // Has to come before DoModal, which opens no window unless a project lookup has been set.
    dialog.SetDocument(document);
    dialog.DoModal();
}

void RunCustomizePalmFennick(CDBDoc* document) {
    CCustomizePalmFennickDlg dialog;
    dialog.SetDocument(document);
    // The result is not needed here, since saving takes place inside the dialog's accept.
    dialog.DoModal();
}

}  // namespace ax::client
