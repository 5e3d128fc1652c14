/*
 * Lets the user set up the custom fields of one record kind: a list dialog to add, edit, delete
 * and order them, and a second dialog for the properties of one field. Both work directly on the
 * caller's objects and keep a serialized snapshot, which serves to detect changes and to undo them
 * on cancel. Init must come before DoModal, because it stores the objects and takes the snapshot.
 * The list dialog opens the field dialog, which calls back into it to check uniqueness, and takes
 * over a new definition once it is accepted. In both dialogs mode 2 only shows the data.
 */
#include "client/config/custom_field_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/config/config_texts.h"
#include "client/config/records/config_list_edit.h"
#include "client/config/value_list_dialogs.h"
#include "client/shell/controls/ax_edit.h"
#include "client/shell/controls/basic_controls.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/term_tokens.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "model/display_settings.h"
#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/relational_field.h"

namespace ax::client {

namespace {

// Auto-default is turned off because Qt otherwise lets Enter press the focused side button instead
// of the dialog's default button.
QPushButton* SideButton(QWidget* parent, QVBoxLayout* side, const char* name, const char* text) {
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    side->addWidget(button);
    return button;
}

// The index is the display count itself: entry 2 belongs to two fields in the main window.
// InitLayout replaces the term tokens before the texts are shown.
const char* const kDisplayTexts[3] = {
    "Display all custom fields on the Custom Fields tab",
    "Display the first custom field in the main %DFLS_L% window",
    "Display the first two custom fields in the main %DFLS_L% window",
};

}  // namespace

// ---------------------------------------------------------------- the list

CCustomFieldsDialog::CCustomFieldsDialog(QWidget* parent)
    : CHelpDialog(295, QStringLiteral("Setup Custom Fields"), parent) {
    SetHelpTopic("Fields_156.html");
    auto* layout = new QVBoxLayout(this);
    auto* middle = new QHBoxLayout();
    rows_ = new QTreeWidget(this);
    rows_->setObjectName(QStringLiteral("fields"));
    rows_->setRootIsDecorated(false);
    rows_->setSelectionMode(QAbstractItemView::SingleSelection);
    middle->addWidget(rows_, 1);
    auto* side = new QVBoxLayout();
    add_ = SideButton(this, side, "add", "&Add...");
    edit_ = SideButton(this, side, "edit", "&Edit...");
    inactivate_ = SideButton(this, side, "inactivate", "&Inactivate");
    delete_ = SideButton(this, side, "delete", "&Delete");
    up_ = SideButton(this, side, "up", "Move &Up");
    down_ = SideButton(this, side, "down", "Move D&own");
    side->addStretch(1);
    middle->addLayout(side);
    layout->addLayout(middle, 1);
    display_ = new QGroupBox(QStringLiteral("Display Location Options"), this);
    display_->setObjectName(QStringLiteral("displayLocation"));
    auto* displayLayout = new QVBoxLayout(display_);
    for (int i = 0; i < 3; ++i) {
        displayChoices_[i] = new QRadioButton(display_);
        displayChoices_[i]->setObjectName(QStringLiteral("display%1").arg(i));
        displayLayout->addWidget(displayChoices_[i]);
        // Choosing another button makes two of them signal, the one switched off and the one
        // switched on; only the latter may set the count.
        connect(displayChoices_[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) displayCount_ = i;
        });
    }
    layout->addWidget(display_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(add_, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(edit_, &QPushButton::clicked, this, [this] { OnEdit(); });
    connect(delete_, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(up_, &QPushButton::clicked, this, [this] { OnMove(-1); });
    connect(down_, &QPushButton::clicked, this, [this] { OnMove(1); });
    connect(rows_, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
    // A double click follows the Edit button's state, so it cannot open a field that the button
    // refuses.
    connect(rows_, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (edit_->isEnabled()) OnEdit();
    });
    resize(560, 420);
}

CCustomFieldsDialog::~CCustomFieldsDialog() = default;

// The list stays the caller's and must outlive the dialog. The snapshots are taken last, from the
// values just stored, and are the reference for HasChanges and for undoing in reject.
void CCustomFieldsDialog::Init(int32_t kind, int32_t owner, CDBDoc* document, CAXFieldDefinitionListEditObj* list,
                               int mode, bool fullRights, bool windowsOpen, int32_t limit, int32_t displayCount) {
    kind_ = kind;
    owner_ = owner;
    document_ = document;
    list_ = list;
    mode_ = mode;
    fullRights_ = fullRights;
    windowsOpen_ = windowsOpen;
    limit_ = limit;
    displayCount_ = displayCount;
    if (list_ != nullptr) snapshotList_ = WireBytes(*list_);
    snapshotCount_ = displayCount_;
}

// Returns 3 without showing anything when there is no list. The later steps use list_ without a
// check of their own, so this test has to stay first.
int CCustomFieldsDialog::DoModal() {
    if (list_ == nullptr) return 3;
    InitColumns();
    if (mode_ == 2) edit_->setText(QStringLiteral("&View..."));
    RefreshList(0);
    InitLayout();
    return RunModal();
}

// The name column takes the spare width. The three columns have to exist before RefreshList, which
// fills three texts per row.
void CCustomFieldsDialog::InitColumns() {
    rows_->setColumnCount(3);
    rows_->setHeaderLabels({QStringLiteral("Field Name"), QStringLiteral("Field Format"), QStringLiteral("Field Code")});
    rows_->header()->setStretchLastSection(false);
    rows_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    rows_->setColumnWidth(1, 90);
    rows_->setColumnWidth(2, 81);
}

void CCustomFieldsDialog::InitLayout() {
    inactivate_->hide();
    // A negative count means the caller offers no display choice, so the group is hidden and the
    // count stays as given.
    if (displayCount_ < 0) {
        display_->hide();
        return;
    }
    for (int i = 0; i < 3; ++i) {
        displayChoices_[i]->setText(FromAnsi(WithTerms(document_, kDisplayTexts[i])));
        displayChoices_[i]->setEnabled(!Restricted() && mode_ != 2);
    }
    // The bound keeps the index within the three buttons; with a count of 3 or more none is
    // checked and the count is kept until the user picks one.
    if (displayCount_ <= 2) displayChoices_[displayCount_]->setChecked(true);
}

// Compares serialized contents, not a flag set by edits, so a change that is taken back until the
// bytes match again counts as none.
bool CCustomFieldsDialog::HasChanges() const {
    return list_ != nullptr && (WireBytes(*list_) != snapshotList_ || displayCount_ != snapshotCount_);
}

// Checks the definition against this dialog's list and against definitions copied from the
// document's lookup. Without a document or a loaded lookup the second list stays empty and only
// the dialog's own fields count. The message is filled in for the caller to show.
bool CCustomFieldsDialog::CheckUnique(const CAXFieldDefinition* definition, CAXString& message) const {
    CAXFieldDefinitionList events;
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    if (lookup != nullptr && lookup->m_fieldDefinitions.list != nullptr)
        lookup->m_fieldDefinitions.list->CopyMatching(events, kRecordKindDefect, 0, false);
    return list_->ValidateUniqueness(definition, &events, message, ", including event custom fields");
}

// On false the caller still owns the definition and has to delete it, as OnAdd does.
bool CCustomFieldsDialog::AddDefinitionToList(CAXFieldDefinitionEditObj* definition) {
    return list_ != nullptr && AddDefinition(*list_, definition);
}

std::vector<CAXFieldDefinitionEditObj*> CCustomFieldsDialog::ListRows() const {
    return DefinitionRows(*list_, kind_, owner_);
}

// The code is shown between percent signs: a stored Z_SIZE appears as %Z_SIZE%.
QStringList CCustomFieldsDialog::RowTexts(const CAXFieldDefinitionEditObj& definition) const {
    CAXString format;
    definition.GetControlTypeName(format);
    return {FromAnsi(definition.m_ShortName.GetCString()), FromAnsi(format.GetCString()),
            FromAnsi("%" + std::string(definition.m_FieldCode.GetCString()) + "%")};
}

// Rebuilds the rows from the list and selects the given one. The pointers in shown_ follow the row
// order, which is what lets a row number find its definition. A row out of range, such as -1 or 5
// among three rows, falls back to the first; an empty list leaves nothing selected.
void CCustomFieldsDialog::RefreshList(int row) {
    shown_ = ListRows();
    // Signals are blocked so that clearing and filling do not run UpdateButtons on half-built
    // rows; the call at the end covers the empty list too.
    rows_->blockSignals(true);
    rows_->clear();
    for (CAXFieldDefinitionEditObj* definition : shown_) {
        auto* item = new QTreeWidgetItem(rows_, RowTexts(*definition));
        item->setData(0, Qt::UserRole, definition->m_Position);
        if (definition->m_Active == 0)
            for (int c = 0; c < item->columnCount(); ++c)
                item->setForeground(c, palette().brush(QPalette::Disabled, QPalette::Text));
    }
    rows_->blockSignals(false);
    WidenColumnsToTexts(rows_);
    if (!shown_.empty())
        rows_->setCurrentItem(rows_->topLevelItem(row >= 0 && row < static_cast<int>(shown_.size()) ? row : 0));
    UpdateButtons();
}

// Qt gives row -1 when no item is current, which becomes null here, so callers must test the
// result.
CAXFieldDefinitionEditObj* CCustomFieldsDialog::SelectedDefinition() const {
    const int row = rows_->indexOfTopLevelItem(rows_->currentItem());
    return row >= 0 && row < static_cast<int>(shown_.size()) ? shown_[static_cast<size_t>(row)] : nullptr;
}

// Viewing leaves only the Edit button, relabelled View; restricted editing leaves Edit for pop-up
// fields alone, whose items can still be opened. Otherwise the moves stop at the ends: of three
// rows, row 0 can only go down and row 2 only up.
void CCustomFieldsDialog::UpdateButtons() {
    const int row = rows_->indexOfTopLevelItem(rows_->currentItem());
    const int count = static_cast<int>(shown_.size());
    const CAXFieldDefinitionEditObj* selected = SelectedDefinition();
    if (mode_ == 2) {
        add_->setEnabled(false);
        edit_->setEnabled(true);
        delete_->setEnabled(false);
        up_->setEnabled(false);
        down_->setEnabled(false);
        return;
    }
    if (Restricted()) {
        add_->setEnabled(false);
        edit_->setEnabled(selected != nullptr && selected->m_FieldType == kFieldTypePopup);
        delete_->setEnabled(false);
        up_->setEnabled(false);
        down_->setEnabled(false);
        return;
    }
    add_->setEnabled(true);
    edit_->setEnabled(selected != nullptr);
    delete_->setEnabled(selected != nullptr);
    up_->setEnabled(selected != nullptr && row > 0);
    down_->setEnabled(selected != nullptr && row < count - 1);
}

void CCustomFieldsDialog::OnAdd() {
    if (mode_ == 2) return;
    // The test is for reaching the limit, so with a limit of 20 and 20 fields counted the dialog
    // for a new one does not open.
    if (CountLiveDefinitions(*list_, kind_, owner_) >= limit_) {
        ShowWarning("The limit of " + std::to_string(limit_) +
                    " custom fields has been reached.  No additional custom\nfields can be added until a custom "
                    "field is first deleted.");
        return;
    }
    CAddEditCustomField dialog(this);
    dialog.Init(kind_, owner_, 0, nullptr, this, versionPopups_);
    dialog.fullRights = fullRights_;
    dialog.windowsOpen = windowsOpen_;
    dialog.list = list_;
    dialog.SetHelpTopic("Add_custom.html");
    // Only 1 means an accepted entry. On other results the new definition is freed together with
    // the dialog that owns it.
    if (dialog.DoModal() != 1) return;
    // From here on this method owns the definition: it goes to the list or is deleted below.
    CAXFieldDefinitionEditObj* definition = dialog.TakeNewDefinition();
    if (definition == nullptr) return;
    // The starting default depends on the type the user chose, so it can only be set after the
    // dialog closes. Both pop-up types start with -1, an edit box with the marker for no default.
    const bool popup = definition->m_FieldType == kFieldTypePopup || definition->m_FieldType == kFieldTypeVersionPopup;
    if (popup)
        definition->m_DefaultVal = -1;
    else if (definition->m_FieldType == kFieldTypeEditBox)
        definition->m_DefaultVal = kNoDefaultChosen;
    else
        // A check box starts "<unchecked>", a date "<not set>": the defaults
        // their lists offer, as the definition list gives a field it inserts.
        definition->ApplyDefaultRules();
    if (!AddDefinitionToList(definition)) {
        delete definition;
        return;
    }
    // Selects the last row: with four fields after the addition that is row 3.
    RefreshList(static_cast<int>(ListRows().size()) - 1);
}

// The field dialog changes the selected definition in place, so nothing has to be copied back.
// Only a result of 1 needs a refresh; after a cancel the definition has been restored, and after
// an unchanged OK the row still fits.
void CCustomFieldsDialog::OnEdit() {
    CAXFieldDefinitionEditObj* definition = SelectedDefinition();
    if (definition == nullptr) return;
    const int row = rows_->indexOfTopLevelItem(rows_->currentItem());
    CAddEditCustomField dialog(this);
    dialog.Init(kind_, owner_, mode_ == 2 ? 2 : 1, definition, this, versionPopups_);
    dialog.fullRights = fullRights_;
    dialog.windowsOpen = windowsOpen_;
    dialog.document = document_;
    dialog.list = list_;
    // Packs the owner's record id above the lower 16 bits, which hold the field id: owner 2 and
    // field 5 give 2 * 65536 + 5 = 131077.
    dialog.fieldNumber = (definition->m_EntityRID << 16) | definition->m_FieldID;
    dialog.SetHelpTopic("Edit_custom.html");
    if (dialog.DoModal() == 1) RefreshList(row);
}

// Asks up to two questions, and a No to either keeps the field. The one about relationships comes
// first and only for a field that has a record id, when the user's settings ask for such warnings
// and the field is the parent in a relationship. Relationships know a custom field by its record
// id added to kFirstCustomFieldId.
bool CCustomFieldsDialog::ConfirmDelete(const CAXFieldDefinitionEditObj& definition) {
    if (definition.m_recordId != -1 && document_ != nullptr) {
        CAXLookup* lookup = document_->GetLookup();
        const bool warn =
            document_->GetUserDisplaySettings() != nullptr &&
            document_->GetUserDisplaySettings()->GetWarnOnRelationshipChange() != 0;
        if (warn && lookup != nullptr && lookup->m_relationships.list != nullptr &&
            lookup->m_relationships.list->IsParentField(kFirstCustomFieldId + definition.m_recordId) &&
            MessageBoxWithTerms("This action may result in %DFLP_L% that do not follow the field relationship "
                                "rules. Do you wish to continue?",
                                kMbYesNo | kMbIconWarning) != kIdYes)
            return false;
    }
    return MessageBoxWithTerms("Deleting this custom field may result in the loss of data.\nAny %DFLS_L% data "
                               "associated with this custom field will be discarded.\nDo you wish to continue?",
                               kMbYesNo | kMbIconQuestion) == kIdYes;
}

// The mode and rights are tested again here, and the confirmation comes last so that no question
// is asked for a deletion that could not happen.
void CCustomFieldsDialog::OnDelete() {
    CAXFieldDefinitionEditObj* definition = SelectedDefinition();
    if (mode_ == 2 || Restricted() || definition == nullptr || !ConfirmDelete(*definition)) return;
    const int row = rows_->indexOfTopLevelItem(rows_->currentItem());
    const bool last = row == static_cast<int>(shown_.size()) - 1;
    // The refresh must follow at once, because shown_ still points at the deleted definition until
    // it is rebuilt.
    DeleteDefinition(*list_, definition);
    // Keeps the selection near the gap: deleting row 2 of three selects row 1, deleting row 0
    // selects the field that moved up into its place. For the only row this passes -1, which an
    // empty list ignores.
    RefreshList(last ? row - 1 : row);
}

// Moves a field by exchanging position values with its neighbour, step -1 being up and 1 down. Row
// 2 moved up trades its position with row 1, and the selection follows to row 1. A step beyond
// either end does nothing.
void CCustomFieldsDialog::OnMove(int step) {
    const int row = rows_->indexOfTopLevelItem(rows_->currentItem());
    const int other = row + step;
    if (mode_ == 2 || Restricted() || shown_.size() < 2 || row < 0 || other < 0 ||
        other >= static_cast<int>(shown_.size()))
        return;
    std::swap(shown_[static_cast<size_t>(row)]->m_Position, shown_[static_cast<size_t>(other)]->m_Position);
    RefreshList(other);
}

// With nothing to save it closes as a cancel, so the caller does not take the result for a change.
// Otherwise the lock is asked first and the save runs second; a refusal by either leaves the
// dialog open with the edits intact.
void CCustomFieldsDialog::accept() {
    if (mode_ == 2 || !HasChanges()) {
        CHelpDialog::reject();
        return;
    }
    if (editLock_ != nullptr && !editLock_->MaySave()) return;
    if (saveOnOk_ && !saveOnOk_()) return;
    CHelpDialog::accept();
}

void CCustomFieldsDialog::reject() {
    if (mode_ == 2 || !HasChanges()) {
        CHelpDialog::reject();
        return;
    }
    // Yes takes the path of OK, including the lock and the save, and so can still leave the dialog
    // open.
    AskToSaveChangesThen([this] { accept(); },
                         [this] {
                             // The edits went straight into the caller's list, so dropping them
                             // means reading the snapshot back into it.
                             ReadWireBytes(*list_, snapshotList_);
                             displayCount_ = snapshotCount_;
                             // The row pointers refer to the contents before the restore and must
                             // not be used after it.
                             shown_.clear();
                             CHelpDialog::reject();
                         });
}

// ---------------------------------------------------------------- one definition

namespace {

// The type goes into the combo as item data and SelectedType reads it back, so the row number has
// no meaning of its own.
struct TypeEntry {
    const char* text;
    int16_t type;
};
// Sorted as the combo shows them.
constexpr TypeEntry kTypes[] = {
    {"Check Box", kFieldTypeCheckBox},
    {"Date/Time", kFieldTypeDate},
    {"Edit Box", kFieldTypeEditBox},
    {"Pop-Up Menu", kFieldTypePopup},
    {"Version Pop-Up Menu", kFieldTypeVersionPopup},
};
struct FormatEntry {
    const char* text;
    int32_t format;
};
// The first entry is what OnTypeChanged selects for a field that was not an edit box, so the order
// matters.
constexpr FormatEntry kFormats[] = {
    {"String", kFieldOptsString},
    {"Integer", kFieldOptsInteger},
    {"Decimal Number", kFieldOptsDecimal},
    {"Hyperlink", kFieldOptsHyperlink},
};

QString Trimmed(const QLineEdit* edit) { return edit->text().trimmed(); }

}  // namespace

// The formats are filled in here, but the type combo stays empty until DoModal, because Init first
// has to tell whether version pop-ups are offered.
CAddEditCustomField::CAddEditCustomField(QWidget* parent)
    : CHelpDialog(296, QStringLiteral("Add Custom Field"), parent) {
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    auto edit = [this, form](const char* name, const char* label) {
        auto* line = new QLineEdit(this);
        line->setObjectName(QString::fromLatin1(name));
        form->addRow(QString::fromLatin1(label), line);
        return line;
    };
    name_ = edit("name", "Field &Name:");
    longLabel_ = edit("longLabel", "&Long Label:");
    // The prefix stands in the label, so the box itself holds the code without it.
    code_ = edit("code", "Field &Code:  Z_");
    type_ = new QComboBox(this);
    type_->setObjectName(QStringLiteral("type"));
    form->addRow(QStringLiteral("Field &Type:"), type_);
    layout->addLayout(form);
    properties_ = new QGroupBox(QStringLiteral("Properties"), this);
    properties_->setObjectName(QStringLiteral("properties"));
    auto* props = new QFormLayout(properties_);
    format_ = new QComboBox(properties_);
    format_->setObjectName(QStringLiteral("format"));
    for (const FormatEntry& entry : kFormats) format_->addItem(QString::fromLatin1(entry.text), entry.format);
    props->addRow(QStringLiteral("&Format:"), format_);
    // A number box: what is typed stays as typed, and a size that is no
    // whole number from 1 to 255 gets the check's message at OK.
    maxSize_ = new CAXEdit(properties_);
    maxSize_->setObjectName(QStringLiteral("maxSize"));
    maxSize_->SetNumberRule(NumberRule::Whole(1, 255).Required());
    props->addRow(QStringLiteral("&Maximum field size:"), maxSize_);
    includeTime_ = new QCheckBox(QStringLiteral("Include &time"), properties_);
    includeTime_->setObjectName(QStringLiteral("includeTime"));
    props->addRow(includeTime_);
    setupItems_ = new QPushButton(QStringLiteral("Setup Pop-up Menu Items"), properties_);
    setupItems_->setObjectName(QStringLiteral("setupItems"));
    setupItems_->setAutoDefault(false);
    props->addRow(setupItems_);
    layout->addWidget(properties_);
    layout->addStretch(1);
    AddOkCancelButtons(this, layout, &ok_, &cancel_);
    connect(type_, &QComboBox::currentIndexChanged, this, [this] { OnTypeChanged(); });
    connect(setupItems_, &QPushButton::clicked, this, [this] { OnSetupItems(); });
    setMinimumWidth(400);
}

CAddEditCustomField::~CAddEditCustomField() = default;

// Mode 0 creates a definition that this dialog owns, starting as a string edit box of 255
// characters. The other modes use the caller's definition directly, without a copy, and the caller
// keeps it alive.
void CAddEditCustomField::Init(int32_t kind, int32_t owner, int mode, CAXFieldDefinitionEditObj* definition,
                               CCustomFieldsDialog* parentDialog, bool versionPopups) {
    kind_ = kind;
    owner_ = owner;
    mode_ = mode;
    parentDialog_ = parentDialog;
    versionPopups_ = versionPopups;
    if (mode_ == 0) {
        added_ = std::make_unique<CAXFieldDefinitionEditObj>();
        added_->m_EntityType = kind;
        added_->m_EntityRID = owner;
        added_->m_FieldType = kFieldTypeEditBox;
        added_->m_FieldOpts = kFieldOptsString;
        added_->m_MaxSize = 255;
        added_->CreateValueList()->m_recordKind = kind;
        definition_ = added_.get();
    } else {
        definition_ = definition;
    }
    // The snapshot is taken before the user can type: accept compares with it, and reject in edit
    // mode restores it.
    if (definition_ != nullptr) snapshot_ = WireBytes(*definition_);
}

// Hands a new definition over to the caller, who must then delete it or pass it on. It gives null
// in the other modes and on a second call.
CAXFieldDefinitionEditObj* CAddEditCustomField::TakeNewDefinition() { return added_.release(); }

// Gives -1 while nothing is selected, which matches none of the listed types.
int16_t CAddEditCustomField::SelectedType() const {
    return type_->currentIndex() < 0 ? int16_t{-1} : static_cast<int16_t>(type_->currentData().toInt());
}

// Besides Init, the caller has to set the public list, and for editing also the document; without
// them the result is 3 and nothing is shown.
int CAddEditCustomField::DoModal() {
    if (list == nullptr || (mode_ == 1 && (definition_ == nullptr || document == nullptr))) return 3;
    setWindowTitle(mode_ == 0   ? QStringLiteral("Add Custom Field")
                   : mode_ == 1 ? QStringLiteral("Edit Custom Field")
                                : QStringLiteral("View Custom Field"));
    if (definition_ == nullptr) {
        ShowWarning("Out of memory. Please free up memory by closing other applications and try again.");
        return 3;
    }
    // Blocked because adding the first item already changes the current index, which would run
    // OnTypeChanged before the stored type is selected.
    type_->blockSignals(true);
    for (const TypeEntry& entry : kTypes)
        if (entry.type != kFieldTypeVersionPopup || versionPopups_)
            type_->addItem(QString::fromLatin1(entry.text), entry.type);
    const int typeIndex = type_->findData(definition_->m_FieldType);
    type_->setCurrentIndex(typeIndex >= 0 ? typeIndex : 0);
    type_->blockSignals(false);
    // The type can be chosen only while the field has no record id yet; after that it is fixed.
    type_->setEnabled(definition_->m_recordId == -1);
    name_->setText(FromAnsi(definition_->m_ShortName.GetCString()));
    longLabel_->setText(FromAnsi(definition_->m_LongName.GetCString()));
    CAXString code(definition_->m_FieldCode);
    // Strips a local copy, so the stored code keeps its prefix and the snapshot comparison is not
    // disturbed.
    StripFieldCodePrefix(code);
    code_->setText(FromAnsi(code.GetCString()));
    if (definition_->m_FieldType == kFieldTypeEditBox) {
        const int formatIndex = format_->findData(definition_->m_FieldOpts);
        format_->setCurrentIndex(formatIndex);
        maxSize_->setText(QString::number(definition_->m_MaxSize));
    }
    includeTime_->setChecked(definition_->m_FieldType == kFieldTypeDate &&
                             definition_->m_FieldOpts == kFieldOptsDateTime);
    name_->setMaxLength(32);
    longLabel_->setMaxLength(kMaxLongNameLength);
    // The two characters held back are those of the prefix shown in the label.
    code_->setMaxLength(kMaxFieldCodeLength - 2);
    LayOutProperties();
    // Either condition locks the properties. The pop-up items button is left out of the list
    // below, so the items can still be opened.
    const bool restricted = fullRights == false || windowsOpen;
    if (mode_ == 2 || restricted) {
        for (QWidget* w : {static_cast<QWidget*>(name_), static_cast<QWidget*>(longLabel_),
                           static_cast<QWidget*>(code_), static_cast<QWidget*>(type_),
                           static_cast<QWidget*>(format_), static_cast<QWidget*>(maxSize_),
                           static_cast<QWidget*>(includeTime_)})
            w->setEnabled(false);
    }
    // With OK hidden, the Cancel button takes its caption; in this mode both accept and reject
    // only close the dialog.
    if (mode_ == 2) {
        setupItems_->setText(QStringLiteral("View Pop-up Menu Items"));
        ok_->hide();
        cancel_->setText(QStringLiteral("OK"));
    }
    return RunModal();
}

// Shows the property rows that fit the selected type. Check boxes and version pop-ups have none,
// so the whole group disappears and the title chosen for them is not seen. Hiding by form row
// takes the label away together with its control.
void CAddEditCustomField::LayOutProperties() {
    const int16_t type = SelectedType();
    const bool popup = type == kFieldTypePopup;
    const bool editBox = type == kFieldTypeEditBox;
    const bool date = type == kFieldTypeDate;
    properties_->setVisible(popup || editBox || date);
    properties_->setTitle(popup     ? QStringLiteral("Pop-Up Menu properties")
                          : editBox ? QStringLiteral("Edit Box properties")
                                    : QStringLiteral("Date/Time properties"));
    auto* form = static_cast<QFormLayout*>(properties_->layout());
    form->setRowVisible(format_, editBox);
    form->setRowVisible(maxSize_, editBox);
    form->setRowVisible(includeTime_, date);
    form->setRowVisible(setupItems_, popup);
}

// Returning to an edit box brings back the stored values, as the definition is not touched until
// the entries are collected. A field stored with size 80 shows 80 again after a detour through
// another type; a field stored as another type gets the first format and 255.
void CAddEditCustomField::OnTypeChanged() {
    if (SelectedType() == kFieldTypeEditBox) {
        const bool was = definition_->m_FieldType == kFieldTypeEditBox;
        format_->setCurrentIndex(was ? format_->findData(definition_->m_FieldOpts) : 0);
        maxSize_->setText(QString::number(was ? definition_->m_MaxSize : 255));
    }
    LayOutProperties();
}

// Writes the controls into the definition before anything is checked. After a refused OK the
// definition therefore holds the refused entries, and reject must undo them in edit mode.
void CAddEditCustomField::CollectEntries() {
    definition_->m_ShortName = ToAnsi(Trimmed(name_)).c_str();
    definition_->m_LongName = ToAnsi(Trimmed(longLabel_)).c_str();
    definition_->m_FieldCode = ToAnsi(Trimmed(code_)).c_str();
    definition_->m_FieldType = SelectedType();
    if (definition_->m_FieldType == kFieldTypeEditBox) {
        // A text that does not read is no size (0), which the check refuses.
        const NumberReading size = maxSize_->ReadNumber();
        definition_->m_MaxSize = static_cast<int16_t>(size.Readable() ? size.whole : 0);
        definition_->m_FieldOpts = format_->currentData().toInt();
    } else if (definition_->m_FieldType == kFieldTypeDate) {
        definition_->m_FieldOpts = includeTime_->isChecked() ? kFieldOptsDateTime : 0;
    }
}

void CAddEditCustomField::accept() {
    if (mode_ == 2) {
        CHelpDialog::reject();
        return;
    }
    if (type_->currentIndex() < 0 || (SelectedType() == kFieldTypeEditBox && format_->currentIndex() < 0)) {
        ShowWarning("An internal error has occurred, please try again or cancel.");
        return;
    }
    CollectEntries();
    // Tested before the general validation so that the message and the focus go to the size box: 0
    // and 256 are refused, 1 and 255 pass.
    if (definition_->m_FieldType == kFieldTypeEditBox && (definition_->m_MaxSize <= 0 || definition_->m_MaxSize > 255)) {
        ShowWarning("Please enter a number between 1 and 255 in the 'maximum field size' field.");
        maxSize_->selectAll();
        maxSize_->setFocus();
        return;
    }
    CAXString message;
    if (!definition_->Validate(message, false, versionPopups_ ? 32 : 20)) {
        ShowWarning(message.GetCString());
        return;
    }
    // The code is brought into its stored form before the uniqueness check, so the comparison uses
    // what will be kept.
    definition_->m_FieldCode = LimitFieldCodeText(definition_->m_FieldCode);
    if (parentDialog_ != nullptr && !parentDialog_->CheckUnique(definition_, message)) {
        ShowWarning(message.GetCString());
        return;
    }
    // The result 1 reports a change and 2 none; OnAdd and OnEdit act only on 1.
    done(WireBytes(*definition_) != snapshot_ ? 1 : 2);
}

void CAddEditCustomField::reject() {
    if (mode_ == 2) {
        CHelpDialog::reject();
        return;
    }
    if (mode_ == 1) {
        // Collecting first lets text typed since the last OK count as a change. The code goes
        // through the same call as in accept, so it is compared in its stored form.
        CollectEntries();
        definition_->m_FieldCode = LimitFieldCodeText(definition_->m_FieldCode);
        if (WireBytes(*definition_) != snapshot_ &&
            ShowMessage("You have changed this field's properties. Do you still you want to cancel?",
                        kMbYesNo | kMbIconQuestion) != kIdYes)
            return;
        // This also takes back pop-up items confirmed in their own dialog, since they are part of
        // the definition. A new field needs no restore; it goes away with this dialog.
        ReadWireBytes(*definition_, snapshot_);
    }
    CHelpDialog::reject();
}

// The items dialog works on a copy of the value list, so cancelling it leaves the definition as it
// was. On OK the copy is written back, and accept then finds the difference from the snapshot.
void CAddEditCustomField::OnSetupItems() {
    working_ = std::make_unique<CFieldItemNameEditObjList>(kind_, 0);
    if (CFieldItemNameEditObjList* items = definition_->GetEditValueList()) items->CopyTo(*working_, true);
    CSetupCustomDropDownItems items(this);
    items.list = working_.get();
    items.fullRights = fullRights;
    items.windowsOpen = windowsOpen;
    items.document = document;
    items.fieldNumber = fieldNumber;
    // Adding and editing a field both open the items for editing; only viewing passes 2.
    items.mode = mode_ == 2 ? 2 : 1;
    items.versionPopup = versionPopups_;
    if (items.DoModal() == kIdOk) {
        // A missing value list is created only when there are items to store, so confirming an
        // empty list does not alter the definition.
        if (definition_->GetEditValueList() == nullptr && working_->GetCount() > 0)
            definition_->CreateValueList()->m_recordKind = kind_;
        if (CFieldItemNameEditObjList* target = definition_->GetEditValueList()) working_->CopyTo(*target, true);
    }
    working_.reset();
}

}  // namespace ax::client
