/*
 * Collects field changes for many records in a tabbed modal dialog and keeps them in one
 * CBulkFieldChange; a second dialog shows a message text and can save it to a file. DoModal builds
 * the pages, and each one fills its controls only when its tab is first reached. The pages write
 * through sheet_->GetChange(): the actions and custom field pages show one item at a time and
 * store it before the next is shown, the others store when OK calls ApplyChanges. OK checks the
 * typed fields of the whole sheet before a page stores, so a refused OK leaves the dialog open.
 */
#include "client/records/defects/bulk_change_sheet.h"

#include <cerrno>
#include <fstream>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include "client/records/defects/defect_controls.h"
#include "client/shell/controls/ax_edit.h"
#include "client/shell/controls/check_controls.h"
#include "client/shell/controls/date_time_ctrl.h"
#include "client/shell/controls/dropdown_controls.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/term_tokens.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/widget_services.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_array.h"
#include "foundation/values/ax_dropdown.h"
#include "model/bulk_change.h"
#include "model/defect_workflow.h"
#include "model/field_definition.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/workflow.h"
#include "platform/common/errno_text.h"

using namespace ax::client;

namespace {

// The text passes through c_str(), so it is handed on only up to the first zero character.
CAXString AnsiOf(const QString& text) {
    return CAXString(ToAnsi(text).c_str());
}

// The not-set entry's text: the project's (display text 24710), "not set" without one.
CAXString NotSetText(CAXLookup* lookup) {
    CAXString text;
    if (lookup != nullptr) lookup->GetDisplayText(text, 24710, 0);
    if (text.IsEmpty()) text.Assign("not set");
    return text;
}

// The combo's entries from the data, the selected one chosen.
void Fill(QComboBox* combo, const CAXDropdownData& data, int32_t selectedId) {
    // CAXDropdownData counts from 1 and the combo from 0, so entry 1 of the data becomes row 0.
    // The id travels as the row's item data, which is what findData here and Chosen later read.
    combo->clear();
    for (int32_t i = 1; i <= data.GetCount(); ++i) {
        int32_t id = 0;
        CAXString text;
        data.GetAt(i, &id, &text);
        combo->addItem(FromAnsi(StdString(text)), id);
    }
    // An id that is not among the entries selects row 0, and an empty list selects nothing (-1).
    // With the ids 7, 9 and 12, a selectedId of 9 gives row 1 and a selectedId of 5 gives row 0.
    // Callers that put "<Do not change>" first therefore fall back to the harmless choice.
    const int at = combo->findData(selectedId);
    combo->setCurrentIndex(at >= 0 ? at : (combo->count() > 0 ? 0 : -1));
}

}  // namespace

// ---------------------------------------------------------------- page base

BulkChangePageBase::BulkChangePageBase(BulkChangeSheet* sheet, int templateId, const char* caption,
                                       const char* helpTopic)
    : sheet_(sheet), caption_(caption), helpTopic_(helpTopic) {
    setObjectName(ControlName(templateId));
}

// Null without a sheet, and null too when the sheet has no document; the methods that need the
// lookup or the workflow test for it and then leave their lists unfilled.
CDBDoc* BulkChangePageBase::Document() const {
    return sheet_ != nullptr ? sheet_->GetDocument() : nullptr;
}

std::string BulkChangePageBase::Terms(const char* text) const {
    CAXString s(text);
    SubstituteTermTokens(Document(), s);
    return StdString(s);
}

// Called each time the page's tab becomes current, but works only once, so that coming back to a
// tab does not reset what the user entered. The flag is set before the two virtual calls, so a
// nested call returns at once.
void BulkChangePageBase::EnsureInitialized() {
    if (initialized_) return;
    initialized_ = true;
    LocalizeLabels();
    InitControls();
}

// labels_ keeps the raw texts with their %...% tokens, not the shown ones. The labels can
// therefore be built again from the same source, as the actions page does after every change of
// event.
void BulkChangePageBase::LocalizeLabels() {
    for (auto& [label, text] : labels_) label->setText(FromAnsi(Terms(text.c_str())));
}

// The derived pages call this first and then fill their own lists. Both radio buttons may be
// missing, since a page has them only after BuildTextControls.
bool BulkChangePageBase::InitControls() {
    if (prepend_ != nullptr) prepend_->setChecked(true);
    if (append_ != nullptr) append_->setChecked(false);
    return true;
}

// Appends the text box, the Prepend/Append pair and the Replace/With boxes below whatever the
// parent's grid already holds. The parent must have a QGridLayout by now, because the rows are
// added to parent->layout(); the page constructors create that grid first. The order in which a
// constructor calls the Build and Add helpers is thus the order on the screen.
void BulkChangePageBase::BuildTextControls(QWidget* parent, const char* label, int textId, int prependId,
                                           int appendId, int replaceId, int withId, bool multiLine) {
    auto* grid = dynamic_cast<QGridLayout*>(parent->layout());
    const int row = grid->rowCount();
    textLabel_ = new QLabel(parent);
    labels_.emplace_back(textLabel_, label);
    grid->addWidget(textLabel_, row, 0, 1, 2);
    // text_ is either a QPlainTextEdit or a QLineEdit; TextValue finds out which by a cast, so a
    // third kind of editor would need a branch there as well.
    if (multiLine) {
        auto* edit = new QPlainTextEdit(parent);
        edit->setFixedHeight(60);
        text_ = edit;
    } else {
        text_ = new QLineEdit(parent);
    }
    Named(text_, textId);
    grid->addWidget(text_, row + 1, 0, 1, 2);
    // The two radio buttons share one parent, which makes them exclusive of each other in Qt.
    // Other radio buttons placed directly in the same parent would join the group, which is why
    // the actions page gives its notes a widget of their own, apart from the assignment choice.
    prepend_ = Named(new QRadioButton(QStringLiteral("Prepend"), parent), prependId);
    append_ = Named(new QRadioButton(QStringLiteral("Append"), parent), appendId);
    auto* radios = new QHBoxLayout();
    radios->addWidget(prepend_);
    radios->addWidget(append_);
    radios->addStretch(1);
    grid->addLayout(radios, row + 2, 0, 1, 2);
    replaceLabel_ = new QLabel(parent);
    labels_.emplace_back(replaceLabel_, "Replace the following text:");
    grid->addWidget(replaceLabel_, row + 3, 0, 1, 2);
    replace_ = Named(new QLineEdit(parent), replaceId);
    with_ = Named(new QLineEdit(parent), withId);
    grid->addWidget(new QLabel(QStringLiteral("Replace:"), parent), row + 4, 0);
    grid->addWidget(replace_, row + 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("With:"), parent), row + 5, 0);
    grid->addWidget(with_, row + 5, 1);
}

// Only pages that call this have an applyToAll_ box; StoreTexts tests the pointer for the others.
QCheckBox* BulkChangePageBase::BuildApplyToAll(QWidget* parent, int id, const char* text) {
    auto* grid = dynamic_cast<QGridLayout*>(parent->layout());
    applyToAll_ = Named(new QCheckBox(QString::fromLatin1(text), parent), id);
    grid->addWidget(applyToAll_, grid->rowCount(), 0, 1, 2);
    return applyToAll_;
}

// The label is created empty and its raw text goes to labels_; it appears when LocalizeLabels
// runs. The combo is empty too until the page's InitControls fills it.
CAXDropdownDataMenu* BulkChangePageBase::AddCombo(QWidget* parent, int id, const char* label) {
    auto* grid = dynamic_cast<QGridLayout*>(parent->layout());
    const int row = grid->rowCount();
    auto* text = new QLabel(parent);
    labels_.emplace_back(text, label);
    auto* combo = Named(new CAXDropdownDataMenu(parent), id);
    grid->addWidget(text, row, 0);
    grid->addWidget(combo, row, 1);
    return combo;
}

// The picker starts as not set, which StoreDate turns into a blank date, so a date enters the
// change only when the user picks one.
CNVDateTimeCtrl* BulkChangePageBase::AddDate(QWidget* parent, int id, const char* label) {
    auto* grid = dynamic_cast<QGridLayout*>(parent->layout());
    const int row = grid->rowCount();
    auto* text = new QLabel(parent);
    labels_.emplace_back(text, label);
    auto* picker = Named(new CNVDateTimeCtrl(parent), id);
    picker->SetFormatMode(CNVDateTimeCtrl::kDate);
    picker->ShowNotSet();
    text->setBuddy(picker);
    grid->addWidget(text, row, 0);
    grid->addWidget(picker, row, 1);
    return picker;
}

// Without a document or a lookup the combo stays empty, and Chosen then reports kChoiceDoNotChange
// for it.
void BulkChangePageBase::FillList(CAXDropdownDataMenu* combo, int32_t listCode) {
    CAXLookup* lookup = Document() != nullptr ? Document()->GetLookup() : nullptr;
    if (lookup == nullptr) return;
    auto data = std::make_unique<CAXDropdownData>();
    lookup->FillListDropdown(listCode, data.get(), kChoiceDoNotChange, false, false, -1);
    // The version list's not-set entry has no text.
    data->InsertAt(1, kChoiceNone, listCode == AXFourCC("vrsn") ? CAXString("") : NotSetText(lookup));
    // Both extra entries are inserted at position 1, so the later one ends up on top: the list
    // reads "<Do not change>", the not-set entry, then the project's values. Swapping the two
    // calls would make "not set" the preselected row and would clear the field in every record.
    data->InsertAt(1, kChoiceDoNotChange, "<Do not change>");
    data->SetSelectedIndex(1);
    combo->FillFromDropdownData(data.get(), 0);
    combo->setCurrentIndex(0);
    // The page keeps the data in lists_ after the combo was filled from it, so that the data lives
    // as long as the page instead of ending with this call.
    lists_.push_back(std::move(data));
}

// Builds the same order as FillList, with "<Do not change>" above the not-set entry and the users
// after them, and keeps the data in lists_ in the same way.
void BulkChangePageBase::FillUsers(CAXDropdownDataMenu* combo) {
    CAXLookup* lookup = Document() != nullptr ? Document()->GetLookup() : nullptr;
    if (lookup == nullptr) return;
    auto data = std::make_unique<CAXDropdownData>();
    lookup->FillUserDropdown(*data, true, true, false, kChoiceDoNotChange, false, false);
    data->InsertAt(1, kChoiceNone, NotSetText(lookup));
    data->InsertAt(1, kChoiceDoNotChange, "<Do not change>");
    data->SetSelectedIndex(1);
    combo->FillFromDropdownData(data.get(), 0);
    combo->setCurrentIndex(0);
    lists_.push_back(std::move(data));
}

// A missing combo and a combo without a selection both count as "do not change", so an unfilled
// list never turns into an edit of the records.
int32_t BulkChangePageBase::Chosen(const QComboBox* combo) {
    return combo != nullptr && combo->currentIndex() >= 0 ? combo->currentData().toInt() : kChoiceDoNotChange;
}

// The target is reset first. A date left from an earlier store would otherwise survive when the
// picker has since been put back to not set.
void BulkChangePageBase::StoreDate(const CNVDateTimeCtrl* picker, CNVDate& date) {
    date = CNVDate();
    if (picker != nullptr && !picker->IsNotSet()) picker->GetDate(date);
}

std::string BulkChangePageBase::TextValue() const {
    if (auto* edit = dynamic_cast<QLineEdit*>(text_)) return ToAnsi(edit->text());
    if (auto* box = dynamic_cast<QPlainTextEdit*>(text_)) {
        // Line breaks of the records are CR LF.
        std::string plain = ToAnsi(box->toPlainText());
        std::string out;
        // The box separates its lines with a single LF, so a CR is put before each one: "a", LF,
        // "b" (3 characters) becomes "a", CR, LF, "b" (4 characters). LoadEventChange takes the
        // CRs out again before it shows a stored text.
        for (char c : plain) {
            if (c == '\n') out.push_back('\r');
            out.push_back(c);
        }
        return out;
    }
    // Reached when the page has no text box, or one of another kind; the text is then empty.
    return {};
}

// Needs the controls of BuildTextControls, as replace_, with_ and append_ are used untested.
// m_append is 1 for Append and 0 for Prepend. Without an apply-to-all box, m_applyToAll keeps the
// value it had.
void BulkChangePageBase::StoreTexts(CMultiBulkChange& change) const {
    change.m_text.Assign(TextValue().c_str());
    change.m_search = AnsiOf(replace_->text());
    change.m_replacement = AnsiOf(with_->text());
    change.m_append = append_->isChecked() ? 1 : 0;
    if (applyToAll_ != nullptr) change.m_applyToAll = applyToAll_->isChecked() ? 1 : 0;
}

// ---------------------------------------------------------------- general

BulkChangeGeneralPage::BulkChangeGeneralPage(BulkChangeSheet* sheet)
    : BulkChangePageBase(sheet, 394, "General", "Bulk_general.html") {
    auto* outer = new QVBoxLayout(this);
    group_ = new QGroupBox(this);
    outer->addWidget(group_);
    outer->addStretch(1);
    // The layout attaches itself to group_, so the pointer need not be kept; the helpers below
    // find it again through group_->layout().
    new QGridLayout(group_);
    BuildTextControls(group_, "%SUMM_L%:", 2422, 2424, 2425, 2427, 2428, false);
    type_ = AddCombo(group_, 2429, "%TYPE_L%:");
    product_ = AddCombo(group_, 2437, "%PROD_L%:");
    enteredBy_ = AddCombo(group_, 2350, "%ENTB_L%:");
    disposition_ = AddCombo(group_, 2351, "%DISP_L%:");
    priority_ = AddCombo(group_, 2352, "%PRIO_L%:");
    component_ = AddCombo(group_, 2353, "%COMP_L%:");
    severity_ = AddCombo(group_, 2354, "%SEVR_L%:");
    dateEntered_ = AddDate(group_, 2438, "%ENTD_L%:");
}

// The group's title is not a QLabel and so cannot be in labels_; it is translated here in addition
// to the labels.
void BulkChangeGeneralPage::LocalizeLabels() {
    BulkChangePageBase::LocalizeLabels();
    group_->setTitle(FromAnsi(Terms("General %DFUS_L% Fields")));
}

// The base call sets the radio buttons, then each combo gets its list by a four-character code. A
// combo left out here would stay empty and always give "do not change".
bool BulkChangeGeneralPage::InitControls() {
    BulkChangePageBase::InitControls();
    FillList(priority_, AXFourCC("prio"));
    FillList(disposition_, AXFourCC("usta"));
    FillList(type_, AXFourCC("type"));
    FillList(product_, AXFourCC("prod"));
    FillList(component_, AXFourCC("comp"));
    FillList(severity_, AXFourCC("sevr"));
    FillUsers(enteredBy_);
    dateEntered_->ShowNotSet();
    return true;
}

// Stores every field without comparing it to an earlier value; kChoiceDoNotChange and a blank date
// mark those the user left alone. This page has a single-line text box and no apply-to-all box,
// and it sets the text members one by one instead of calling StoreTexts.
void BulkChangeGeneralPage::ApplyChanges() {
    CGeneralBulkChange& change = *sheet_->GetChange().m_general;
    auto* edit = dynamic_cast<QLineEdit*>(text_);
    change.m_text = AnsiOf(edit != nullptr ? edit->text() : QString());
    change.m_search = AnsiOf(replace_->text());
    change.m_replacement = AnsiOf(with_->text());
    change.m_append = append_->isChecked() ? 1 : 0;
    change.m_type = Chosen(type_);
    change.m_product = Chosen(product_);
    change.m_enteredBy = Chosen(enteredBy_);
    change.m_disposition = Chosen(disposition_);
    change.m_priority = Chosen(priority_);
    change.m_component = Chosen(component_);
    change.m_severity = Chosen(severity_);
    StoreDate(dateEntered_, change.m_dateEntered);
}

// ---------------------------------------------------------------- reported by

BulkChangeReportedByPage::BulkChangeReportedByPage(BulkChangeSheet* sheet)
    : BulkChangePageBase(sheet, 395, "Reported By", "Bulk_reported.html") {
    auto* outer = new QVBoxLayout(this);
    auto* box = new QWidget(this);
    outer->addWidget(box);
    outer->addStretch(1);
    new QGridLayout(box);
    // Each helper appends at the grid's end, so the box for all records comes first and the
    // multi-line description last.
    BuildApplyToAll(box, 2440, "Apply changes to all Reported by records");
    foundBy_ = AddCombo(box, 2442, "%FNDB_L%:");
    version_ = AddCombo(box, 2349, "%VERS_L%:");
    dateFound_ = AddDate(box, 2451, "%FNDD_L%:");
    BuildTextControls(box, "%DESC_L%:", 2447, 2445, 2446, 2449, 2450, true);
}

bool BulkChangeReportedByPage::InitControls() {
    BulkChangePageBase::InitControls();
    FillUsers(foundBy_);
    FillList(version_, AXFourCC("vrsn"));
    dateFound_->ShowNotSet();
    return true;
}

// StoreTexts covers the description, the replacement pair and the apply-to-all box; only the
// fields special to this page are left to store.
void BulkChangeReportedByPage::ApplyChanges() {
    CReportedByBulkChange& change = *sheet_->GetChange().m_reportedBy;
    StoreTexts(change);
    change.m_foundBy = Chosen(foundBy_);
    change.m_versionFound = Chosen(version_);
    StoreDate(dateFound_, change.m_dateFound);
}

// ---------------------------------------------------------------- steps to reproduce

BulkChangeStepsToReproducePage::BulkChangeStepsToReproducePage(BulkChangeSheet* sheet)
    : BulkChangePageBase(sheet, 396, "%STEP_L%", "Bulk_repro.html") {
    auto* outer = new QVBoxLayout(this);
    auto* box = new QWidget(this);
    outer->addWidget(box);
    outer->addStretch(1);
    new QGridLayout(box);
    BuildApplyToAll(box, 2452, "Apply changes to all Reported by records");
    reproduced_ = AddCombo(box, 2455, "%REPR_L%:");
    BuildTextControls(box, "%STEP_L%:", 2459, 2457, 2458, 2461, 2462, true);
}

bool BulkChangeStepsToReproducePage::InitControls() {
    BulkChangePageBase::InitControls();
    FillList(reproduced_, AXFourCC("rpro"));
    return true;
}

void BulkChangeStepsToReproducePage::ApplyChanges() {
    CStepsToReproduceBulkChange& change = *sheet_->GetChange().m_steps;
    StoreTexts(change);
    change.m_reproduced = Chosen(reproduced_);
}

// ---------------------------------------------------------------- computer configuration

BulkChangeComputerConfigPage::BulkChangeComputerConfigPage(BulkChangeSheet* sheet)
    : BulkChangePageBase(sheet, 410, "%TCFG_L%", "Bulk_config.html") {
    auto* outer = new QVBoxLayout(this);
    auto* box = new QWidget(this);
    outer->addWidget(box);
    outer->addStretch(1);
    new QGridLayout(box);
    BuildApplyToAll(box, 2463, "Apply changes to all Reported by records");
    config_ = AddCombo(box, 2466, "%TCFG_L%:");
    BuildTextControls(box, "%HWSW_L%:", 2470, 2468, 2469, 1630, 1631, true);
}

bool BulkChangeComputerConfigPage::InitControls() {
    BulkChangePageBase::InitControls();
    FillList(config_, AXFourCC("scfg"));
    return true;
}

void BulkChangeComputerConfigPage::ApplyChanges() {
    CComputerConfigBulkChange& change = *sheet_->GetChange().m_config;
    StoreTexts(change);
    change.m_configId = Chosen(config_);
}

// ---------------------------------------------------------------- actions

BulkChangeDefectActionsPage::BulkChangeDefectActionsPage(BulkChangeSheet* sheet)
    : BulkChangePageBase(sheet, 421, "%DFUS_L% Actions", "Bulk_actions.html") {
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    auto* eventLabel = new QLabel(this);
    labels_.emplace_back(eventLabel, "%DFUS_L% Action:");
    events_ = Named(new QComboBox(this), 2472);
    top->addWidget(eventLabel);
    top->addWidget(events_, 1);
    outer->addLayout(top);
    // BuildApplyToAll looks for a QGridLayout in its parent, and the page itself has a vertical
    // layout, so the box gets a small widget with its own grid. Its text is empty here because it
    // depends on the event; LocalizeLabels sets it.
    auto* box = new QWidget(this);
    new QGridLayout(box);
    BuildApplyToAll(box, 2643, "");
    outer->addWidget(box);
    fields_ = Named(new QGroupBox(this), 2644);
    outer->addWidget(fields_);
    auto* grid = new QGridLayout(fields_);
    byLabel_ = new QLabel(fields_);
    by_ = Named(new CAXDropdownDataMenu(fields_), 2495);
    grid->addWidget(byLabel_, 0, 0);
    grid->addWidget(by_, 0, 1);
    auto* dateLabel = new QLabel(QStringLiteral("Date:"), fields_);
    date_ = Named(new CNVDateTimeCtrl(fields_), 2415);
    date_->SetFormatMode(CNVDateTimeCtrl::kDate);
    dateLabel->setBuddy(date_);
    grid->addWidget(dateLabel, 1, 0);
    grid->addWidget(date_, 1, 1);
    hoursLabel_ = new QLabel(QStringLiteral("Hours:"), fields_);
    hours_ = Named(new CAXEdit(fields_), 2676);
    // Limits the hours to decimal numbers from 0 to kMostEventHours. StoreEventChange relies on
    // this rule when it asks the box for its number in normal form.
    hours_->SetNumberRule(NumberRule::Decimal(0, kMostEventHours));
    hoursLabel_->setBuddy(hours_);
    grid->addWidget(hoursLabel_, 2, 0);
    grid->addWidget(hours_, 2, 1);
    stateLabel_ = new QLabel(QStringLiteral("Resulting State:"), fields_);
    state_ = Named(new QComboBox(fields_), 2496);
    grid->addWidget(stateLabel_, 3, 0);
    grid->addWidget(state_, 3, 1);
    versionLabel_ = new QLabel(QStringLiteral("Release Version:"), fields_);
    version_ = Named(new QComboBox(fields_), 2497);
    // The version is editable, so it is stored as text (m_releaseText) and not as the id of a list
    // entry.
    version_->setEditable(true);
    grid->addWidget(versionLabel_, 4, 0);
    grid->addWidget(version_, 4, 1);
    assigned_ = Named(new QGroupBox(QStringLiteral("Assigned To"), fields_), 2790);
    auto* assignGrid = new QGridLayout(assigned_);
    keepAssignees_ = Named(new QRadioButton(QStringLiteral("Do not change"), assigned_), 1018);
    assignUsers_ = Named(new QRadioButton(QStringLiteral("The following users:"), assigned_), 1019);
    assignees_ = Named(new CMultiUserComboBox(assigned_), 2784);
    assignees_->SetRootText("Assign To");
    assignGrid->addWidget(keepAssignees_, 0, 0);
    assignGrid->addWidget(assignUsers_, 1, 0);
    assignGrid->addWidget(assignees_, 1, 1);
    grid->addWidget(assigned_, 5, 0, 1, 2);
    auto* notes = new QWidget(fields_);
    new QGridLayout(notes);
    grid->addWidget(notes, 6, 0, 1, 2);
    BuildTextControls(notes, "Notes:", 2652, 2672, 2673, 2674, 2675, true);
    customLabel_ = new QLabel(QStringLiteral("Custom Fields:"), fields_);
    customPlace_ = Named(new QWidget(fields_), 2786);
    customPlace_->hide();
    grid->addWidget(customLabel_, 7, 0);
    grid->addWidget(customPlace_, 7, 1);
    outer->addStretch(1);
    // Only the user's choices should get here: InitControls blocks the signals while it fills the
    // list. Clearing a combo reports index -1, which is ignored.
    connect(events_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0) return;
        // What the shown event's fields cannot read stays, said, until it is mended.
        if (current_ != 0 && !CheckTypedFields(this)) {
            // The combo has already moved when the signal arrives, so a refused change has to be
            // undone. Without the blocker, setting the old index would run this handler again, and
            // with the field still unreadable the check would fail once more.
            const QSignalBlocker quiet(events_);
            events_->setCurrentIndex(events_->findData(current_));
            return;
        }
        SelectEvent(events_->itemData(index).toInt());
    });
    // One connection is enough for both radio buttons: they exclude each other, so choosing either
    // one toggles keepAssignees_.
    connect(keepAssignees_, &QRadioButton::toggled, this, [this] { OnAssignChoice(); });
}

// Runs once when the page is first shown and again after every SelectEvent, because three of the
// texts contain the event's name. Without a found event the name is empty and the person label is
// "By".
void BulkChangeDefectActionsPage::LocalizeLabels() {
    BulkChangePageBase::LocalizeLabels();
    CDBDoc* document = Document();
    const CDefectWorkflow* workflow = document != nullptr ? document->GetDefectWorkflow() : nullptr;
    const CEventDefinition* event = workflow != nullptr ? workflow->FindEvent(current_) : nullptr;
    const std::string name = event != nullptr ? StdString(event->m_Name) : std::string();
    std::string byName = "By";
    if (CAXLookup* lookup = document != nullptr ? document->GetLookup() : nullptr; lookup != nullptr && event != nullptr) {
        CAXString label;
        // The label of an event's person is looked up by a number that has the event id above the
        // low 16 bits and kPartBy or'ed in; for event 3 the upper part is 3 << 16 = 196608. A
        // missing or empty label leaves "By" in place.
        if (lookup->GetFieldName(kRecordKindDefect, (current_ << 16) | CEventDefinition::kPartBy, label, false) &&
            !label.IsEmpty())
            byName = StdString(label);
    }
    // Replaces the event tokens first and the project's terms afterwards. For an event named
    // "Fix", "Apply to all %ACTION% actions" becomes "Apply to all Fix actions".
    auto replace = [&](std::string text) {
        for (const auto& [token, value] : {std::pair<std::string, std::string>{"%ACTIONBY%", byName + ":"},
                                           {"%ACTION%", name}}) {
            // The search goes on behind the inserted value and not at its start, so an event whose
            // name contains the token itself cannot make the loop endless.
            for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
                text.replace(at, token.size(), value);
        }
        return FromAnsi(Terms(text.c_str()));
    };
    applyToAll_->setText(replace("Apply to all %ACTION% actions"));
    fields_->setTitle(replace("%ACTION% Fields"));
    byLabel_->setText(replace("%ACTIONBY%"));
}

bool BulkChangeDefectActionsPage::InitControls() {
    BulkChangePageBase::InitControls();
    CDBDoc* document = Document();
    const CDefectWorkflow* workflow = document != nullptr ? document->GetDefectWorkflow() : nullptr;
    const CEventDefinitionList* events = workflow != nullptr ? workflow->GetEvents() : nullptr;
    // Filling the list would emit currentIndexChanged and select an event before the user lists
    // below are ready. The signals are blocked, and the first event is selected explicitly at the
    // end.
    events_->blockSignals(true);
    events_->clear();
    for (int32_t i = 1; events != nullptr && i <= events->GetCount(); ++i) {
        const CEventDefinition* event = events->GetEvent(i);
        // Deleted and inactive events are not offered. The row in the combo can therefore differ
        // from the event's position in the workflow, which is why the id is kept as item data.
        if (event == nullptr || event->IsDeleted() || event->m_Active == 0) continue;
        events_->addItem(FromAnsi(StdString(event->m_Name)), event->GetId());
    }
    events_->setCurrentIndex(events_->count() > 0 ? 0 : -1);
    events_->blockSignals(false);
    FillUsers(by_);
    date_->ShowNotSet();
    keepAssignees_->setChecked(true);
    if (CAXLookup* lookup = document != nullptr ? document->GetLookup() : nullptr) {
        auto users = std::make_unique<CAXDropdownData>();
        lookup->FillUserDropdown(*users, true, true, false, kChoiceDoNotChange, false, false);
        assignees_->FillTree("Users", users.get());
        lists_.push_back(std::move(users));
    }
    OnAssignChoice();
    // With 0 as the current event, SelectEvent skips its store step; otherwise the controls, not
    // yet loaded from a change, would be written into one. This must come after the lists are
    // filled, since loading looks up ids in them.
    current_ = 0;
    if (events_->count() > 0) SelectEvent(events_->itemData(0).toInt());
    return true;
}

// The list of users can be used only while "The following users:" is chosen.
void BulkChangeDefectActionsPage::OnAssignChoice() {
    assignees_->EnableCombo(assignUsers_->isChecked());
    assignees_->setEnabled(assignUsers_->isChecked());
}

// Writes all controls into the change of the event shown until now, the hidden ones included.
// Hidden fields keep their values because LoadEventChange filled them from the same change before.
void BulkChangeDefectActionsPage::StoreEventChange(CDefectEventBulkChange& change) {
    StoreTexts(change);
    change.m_byUser = Chosen(by_);
    change.m_date = CNVDate();
    if (!date_->IsNotSet()) {
        date_->GetDate(change.m_date);
        // The picker goes back to not set once its date is stored, so the date does not carry over
        // to the next event; LoadEventChange shows that event's own date, if it has one.
        date_->ShowNotSet();
    }
    change.m_keepAssignees = assignUsers_->isChecked() ? 0 : 1;
    // The old list is emptied from position 1 on in either case, so that changing back to "Do not
    // change" leaves no assignees behind from an earlier store.
    change.m_assignees.RemoveItems(static_cast<uint32_t>(change.m_assignees.GetCount()), 1);
    if (assignUsers_->isChecked()) assignees_->GetCheckedIds(change.m_assignees);
    // The sheet's OK and every change of event read the box whole first.
    const NumberReading hours = hours_->ReadNumber();
    // A readable number is stored in its normal form, anything else exactly as typed.
    change.m_timeSpent = hours.Readable() ? CAXString(hours.normal.c_str()) : AnsiOf(hours_->text());
    change.m_resultState = Chosen(state_);
    change.m_releaseText = AnsiOf(version_->currentText());
}

// The counterpart of StoreEventChange: a field added to one needs its line in the other, or its
// value is lost or taken over from another event when the user switches. The event's definition
// may be missing; the list of states then has only its first entry.
void BulkChangeDefectActionsPage::LoadEventChange(const CDefectEventBulkChange& change) {
    CDBDoc* document = Document();
    const CDefectWorkflow* workflow = document != nullptr ? document->GetDefectWorkflow() : nullptr;
    const CEventDefinition* event = workflow != nullptr ? workflow->FindEvent(change.m_definitionId) : nullptr;
    if (auto* edit = dynamic_cast<QPlainTextEdit*>(text_)) {
        QString notes = FromAnsi(StdString(change.m_text));
        // TextValue adds a CR before each LF when it stores, so the CRs are dropped for display.
        notes.remove(QLatin1Char('\r'));
        edit->setPlainText(notes);
    }
    replace_->setText(FromAnsi(StdString(change.m_search)));
    with_->setText(FromAnsi(StdString(change.m_replacement)));
    (change.m_append != 0 ? append_ : prepend_)->setChecked(true);
    applyToAll_->setChecked(change.m_applyToAll != 0);
    // A user who is no longer in the list falls back to row 0, which FillUsers made "<Do not
    // change>".
    const int by = by_->findData(change.m_byUser);
    by_->setCurrentIndex(by >= 0 ? by : 0);
    if (change.m_date.IsSet())
        date_->SetDate(change.m_date);
    else
        date_->ShowNotSet();
    (change.m_keepAssignees != 0 ? keepAssignees_ : assignUsers_)->setChecked(true);
    for (int32_t i = 0; i < assignees_->GetNodeCount(); ++i) {
        const int32_t id = assignees_->GetNodeId(i);
        // Only nodes with a positive id or kChoiceNone stand for something that can be assigned;
        // the other nodes are skipped. IndexOfValue counts from 1 and gives 0 for a value not in
        // the list, so every check is set or cleared and none remains from the previous event.
        if (id > 0 || id == kChoiceNone) assignees_->SetCheckById(id, change.m_assignees.IndexOfValue(id) != 0);
    }
    hours_->setText(FromAnsi(StdString(change.m_timeSpent)));
    CAXDropdownData states;
    states.InsertAt(-1, kChoiceDoNotChange, "<Do Not Change>");
    // The loop runs only with an event, and an event can only have come from a workflow, so
    // workflow needs no test of its own in the body.
    for (int32_t r = 1; event != nullptr && r <= event->m_RsltStates.GetCount(); ++r) {
        const int32_t state = event->m_RsltStates.GetValueAt(r);
        states.InsertAt(-1, state, workflow->GetStateName(state));
    }
    Fill(state_, states, change.m_resultState);
    CAXDropdownData versions;
    if (CAXLookup* lookup = document != nullptr ? document->GetLookup() : nullptr)
        lookup->FillListDropdown(AXFourCC("vrsn"), &versions, -1, false, false, -1);
    Fill(version_, versions, -1);
    // Must follow Fill, which finds no -1 among ordinary ids and then selects the first version.
    // The stored text replaces that, so an event without a release text shows an empty box and not
    // a version nobody chose.
    version_->setCurrentText(FromAnsi(StdString(change.m_releaseText)));
    // Setting a radio button that is already set emits no signal, so the state of the user list is
    // brought in line here by hand.
    OnAssignChoice();
}

// Moves the page from one event to another. Going from event 3 to event 5 stores the controls in
// change 3, finds or creates change 5, makes 5 current, shows the fields that event uses, loads
// change 5 and renames the labels. Showing an event is enough to create its change, even if
// nothing is entered.
void BulkChangeDefectActionsPage::SelectEvent(int32_t eventId) {
    CBulkFieldChange& whole = sheet_->GetChange();
    // Has to happen before current_ changes and before the controls are loaded, since the controls
    // are the only place that holds the latest input.
    if (current_ != 0)
        if (CDefectEventBulkChange* previous = whole.m_eventChanges.Find(current_)) StoreEventChange(*previous);
    CDBDoc* document = Document();
    const CDefectWorkflow* workflow = document != nullptr ? document->GetDefectWorkflow() : nullptr;
    const CEventDefinition* event = workflow != nullptr ? workflow->FindEvent(eventId) : nullptr;
    CDefectEventBulkChange* change = whole.m_eventChanges.FindOrCreate(eventId);
    current_ = eventId;
    whole.m_currentEventId = eventId;
    const bool assigns = event != nullptr && event->m_AssignEff == kAssignNew;
    for (QWidget* w : std::initializer_list<QWidget*>{assignees_, assigned_, keepAssignees_, assignUsers_})
        w->setVisible(assigns);
    hoursLabel_->setVisible(event != nullptr && event->m_TimeTrk != 0);
    hours_->setVisible(event != nullptr && event->m_TimeTrk != 0);
    // With fewer than two resulting states there is nothing to choose, so the combo is shown from
    // two on.
    const bool states = event != nullptr && event->m_RsltStates.GetCount() >= 2;
    stateLabel_->setVisible(states);
    state_->setVisible(states);
    const bool version = event != nullptr && event->m_EvtIncRel != 0;
    versionLabel_->setVisible(version);
    version_->setVisible(version);
    // The event's custom fields are edited in the record windows' custom
    // field tab, which this sheet does not embed; the area stays hidden.
    customLabel_->setVisible(false);
    if (change != nullptr) LoadEventChange(*change);
    // Comes after current_ was set, because the texts are built from the name of that event.
    LocalizeLabels();
}

void BulkChangeDefectActionsPage::ApplyChanges() {
    // No event was ever shown, as when the workflow has no active one. Otherwise only the last
    // shown event is left to store; SelectEvent stored the others when the user left them.
    if (current_ == 0) return;
    if (CDefectEventBulkChange* change = sheet_->GetChange().m_eventChanges.Find(current_)) StoreEventChange(*change);
}

// ---------------------------------------------------------------- custom fields

BulkChangeCustomFieldPage::BulkChangeCustomFieldPage(BulkChangeSheet* sheet)
    : BulkChangePageBase(sheet, 409, "%CFTB_L%", "Bulk_custom.html") {
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    fieldsLabel_ = new QLabel(this);
    labels_.emplace_back(fieldsLabel_, "%CFTB_L%:");
    fieldsCombo_ = Named(new QComboBox(this), 1022);
    top->addWidget(fieldsLabel_);
    top->addWidget(fieldsCombo_, 1);
    outer->addLayout(top);
    group_ = Named(new QGroupBox(this), 2678);
    auto* grid = new QGridLayout(group_);
    // One editor of each kind is created for all fields, and ShowField shows the one that fits.
    // The combo serves list fields and check box fields alike.
    name_ = Named(new QLabel(group_), 2676);
    edit_ = Named(new CAXEdit(group_), 1629);
    combo_ = Named(new QComboBox(group_), 1023);
    date_ = Named(new CNVDateTimeCtrl(group_), 2416);
    date_->SetFormatMode(CNVDateTimeCtrl::kDate);
    dateTime_ = Named(new CNVCustDateTimeCtrl(group_), 2417);
    dateTime_->SetFormatMode(CNVDateTimeCtrl::kDateAndTime);
    grid->addWidget(name_, 0, 0);
    grid->addWidget(edit_, 0, 1);
    grid->addWidget(combo_, 1, 1);
    grid->addWidget(date_, 2, 1);
    grid->addWidget(dateTime_, 3, 1);
    outer->addWidget(group_);
    outer->addStretch(1);
    // The order matters because all fields share the editors: StoreField reads them for the old
    // field before ShowField overwrites them for the new one. As on the actions page, an
    // unreadable entry puts the combo back, with its signals blocked so that this handler does not
    // run again.
    connect(fieldsCombo_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0) return;
        // What the shown field cannot read stays, said, until it is mended.
        if (current_ != 0 && !CheckTypedFields(this)) {
            const QSignalBlocker quiet(fieldsCombo_);
            fieldsCombo_->setCurrentIndex(fieldsCombo_->findData(current_));
            return;
        }
        StoreField(current_);
        ShowField(fieldsCombo_->itemData(index).toInt());
    });
}

void BulkChangeCustomFieldPage::LocalizeLabels() {
    BulkChangePageBase::LocalizeLabels();
    group_->setTitle(FromAnsi(Terms("%CFTB_L% Value")));
}

bool BulkChangeCustomFieldPage::InitControls() {
    BulkChangePageBase::InitControls();
    CDBDoc* document = Document();
    CAXLookup* lookup = document != nullptr ? document->GetLookup() : nullptr;
    const CAXFieldDefinitionList* definitions = lookup != nullptr ? lookup->m_fieldDefinitions.list : nullptr;
    CBulkFieldChange& whole = sheet_->GetChange();
    fieldsCombo_->blockSignals(true);
    fieldsCombo_->clear();
    for (int32_t i = 1; definitions != nullptr && i <= definitions->GetCount(); ++i) {
        const CAXFieldDefinition* field = definitions->GetDefinition(i);
        // Offers only live custom fields of defects that are not tied to a particular entity
        // record (m_EntityRID is 0).
        if (field == nullptr || field->IsDeleted() || field->m_EntityType != kRecordKindDefect ||
            field->m_EntityRID != 0 || !field->IsCustomField())
            continue;
        // Every offered field gets its change up front, so that ShowField and StoreField can find
        // it by the field's id. The page keeps no pointer to it; after AddCustomChange it is
        // reached only through the sheet's change.
        auto* change = new CCustomFieldBulkChange();
        change->m_recordId = field->GetRecordId();
        change->m_fieldType = field->m_FieldType;
        // The meaning of the subtype depends on the field type: for an edit box it is the number
        // format, for a date it tells whether a time of day belongs to it.
        change->m_subtype = static_cast<int16_t>(field->m_FieldOpts);
        // The check and list choices start as "do not change", so a field of those types that the
        // user never selects brings no new value.
        change->m_checkChoice = kChoiceDoNotChange;
        change->m_listValue = kChoiceDoNotChange;
        change->m_name = field->m_ShortName;
        if (field->m_FieldType == kFieldTypePopup || field->m_FieldType == kFieldTypeVersionPopup)
            lookup->FillDefinitionValues(change->m_values, field, kChoiceDoNotChange, true, true);
        whole.AddCustomChange(change);
        fieldsCombo_->addItem(FromAnsi(StdString(field->m_ShortName)), field->GetRecordId());
    }
    fieldsCombo_->setCurrentIndex(fieldsCombo_->count() > 0 ? 0 : -1);
    fieldsCombo_->blockSignals(false);
    // The signals were blocked, so the first field is shown explicitly. Without any field the id
    // is 0, and ShowField says that none is defined.
    ShowField(fieldsCombo_->count() > 0 ? fieldsCombo_->itemData(0).toInt() : 0);
    return true;
}

// Starts by hiding every editor and setting current_ to 0, so that a field without a change leaves
// a page from which nothing is stored. Only when the change is found does the field become the
// current one.
void BulkChangeCustomFieldPage::ShowField(int32_t fieldId) {
    name_->clear();
    for (QWidget* w : std::initializer_list<QWidget*>{edit_, combo_, date_, dateTime_}) w->hide();
    current_ = 0;
    const CCustomFieldBulkChange* change = fieldId != 0 ? sheet_->GetChange().FindCustomFieldChange(fieldId) : nullptr;
    if (change == nullptr) {
        name_->setText(FromAnsi(Terms("No %CFTB_L% defined.")));
        return;
    }
    current_ = fieldId;
    name_->setText(FromAnsi(StdString(change->m_name)));
    switch (change->m_fieldType) {
        case kFieldTypeEditBox:
            // A number field's box reads its number whole, as the record windows' do.
            edit_->setText(FromAnsi(StdString(change->m_value)));
            LimitToNumberFormat(edit_, change->m_subtype, StdString(change->m_name));
            edit_->show();
            break;
        case kFieldTypePopup:
        case kFieldTypeVersionPopup:
            Fill(combo_, change->m_values, change->m_listValue);
            combo_->show();
            break;
        case kFieldTypeCheckBox: {
            CAXDropdownData states;
            states.InsertAt(-1, kChoiceDoNotChange, "<Do not change>");
            states.InsertAt(-1, 1, "Set checked");
            states.InsertAt(-1, 0, "Set unchecked");
            // The ids are the stored values themselves, 1 for checked and 0 for unchecked, so
            // Chosen can write the selected one straight back into m_checkChoice.
            Fill(combo_, states, change->m_checkChoice);
            combo_->show();
            break;
        }
        case kFieldTypeDate:
            if (change->m_subtype == kFieldOptsDateTime) {
                if (change->m_dateTime.IsSet())
                    dateTime_->SetDateTime(change->m_dateTime);
                else
                    dateTime_->ShowNotSet();
                dateTime_->show();
            } else {
                if (change->m_date.IsSet())
                    date_->SetDate(change->m_date);
                else
                    date_->ShowNotSet();
                date_->show();
            }
            break;
        default: break;
    }
}

// Must choose the editor by the same field type and subtype as ShowField, since the other editors
// are hidden and may hold the value of another field. An id of 0 or one without a change does
// nothing.
void BulkChangeCustomFieldPage::StoreField(int32_t fieldId) {
    CCustomFieldBulkChange* change = fieldId != 0 ? sheet_->GetChange().FindCustomFieldChange(fieldId) : nullptr;
    if (change == nullptr) return;
    switch (change->m_fieldType) {
        case kFieldTypeEditBox:
            change->m_value = NumberTextToStore(change->m_subtype, ToAnsi(edit_->text())).c_str();
            break;
        case kFieldTypePopup:
        case kFieldTypeVersionPopup: change->m_listValue = Chosen(combo_); break;
        case kFieldTypeCheckBox: change->m_checkChoice = Chosen(combo_); break;
        case kFieldTypeDate:
            if (change->m_subtype == kFieldOptsDateTime) {
                change->m_dateTime = CNVDateTime();
                dateTime_->GetDateTime(change->m_dateTime);
            } else {
                StoreDate(date_, change->m_date);
            }
            break;
        default: break;
    }
}

// The fields shown earlier were stored when the user left them, so only the current one remains;
// without a field current_ is 0 and the call has no effect.
void BulkChangeCustomFieldPage::ApplyChanges() {
    StoreField(current_);
}

// ---------------------------------------------------------------- sheet

BulkChangeSheet::BulkChangeSheet(CDBDoc* document, QWidget* parent)
    : CHelpDialog(0, QStringLiteral("Bulk Field Changes"), parent),
      document_(document),
      change_(std::make_unique<CBulkFieldChange>()) {
    setObjectName(QStringLiteral("BulkChangeSheet"));
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    layout->addWidget(tabs_);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = Named(buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole), 1);
    ok->setDefault(true);
    Named(buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole), 2);
    layout->addWidget(buttons);
    // OK is connected to OnOK and the box's accepted signal to nothing, so the sheet stays open
    // when OnOK returns early. Cancel closes it without storing the pages.
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        // Pages are filled on first sight, which spares the lookups for tabs the user never opens.
        if (BulkChangePageBase* page = Page(index)) page->EnsureInitialized();
    });
    resize(560, 620);
}

// Defined here, where model/bulk_change.h makes CBulkFieldChange a complete type; the unique_ptr
// needs that to delete it.
BulkChangeSheet::~BulkChangeSheet() = default;

void BulkChangeSheet::DeletePages() {
    // Removing the current tab makes another one current and would emit currentChanged, which
    // would fill a page that is about to be deleted.
    tabs_->blockSignals(true);
    while (tabs_->count() > 0) {
        QWidget* page = tabs_->widget(0);
        tabs_->removeTab(0);
        // removeTab only takes the page out of the tab widget and does not delete it, so that is
        // done here. pages_ is cleared at the end, as its pointers are no longer valid.
        delete page;
    }
    tabs_->blockSignals(false);
    pages_.clear();
}

// Gives null for an index out of range, among them the -1 that a tab widget without tabs reports.
BulkChangePageBase* BulkChangeSheet::Page(int index) const {
    return index >= 0 && index < static_cast<int>(pages_.size()) ? pages_[static_cast<size_t>(index)] : nullptr;
}

std::string BulkChangeSheet::HelpTopic() const {
    const BulkChangePageBase* page = Page(tabs_->currentIndex());
    return page != nullptr ? page->HelpTopic() : std::string();
}

int BulkChangeSheet::DoModal() {
    DeletePages();
    // The tabs are added in the order of pages_, and Page relies on that: the index of a tab is
    // also the index of its page.
    pages_ = {new BulkChangeGeneralPage(this),    new BulkChangeReportedByPage(this),
              new BulkChangeStepsToReproducePage(this), new BulkChangeComputerConfigPage(this),
              new BulkChangeDefectActionsPage(this), new BulkChangeCustomFieldPage(this)};
    // The first added tab becomes current at once and would emit currentChanged. With the signals
    // blocked nothing is filled during the build, so the front page has to be initialized by hand
    // before the dialog runs.
    tabs_->blockSignals(true);
    for (BulkChangePageBase* page : pages_) {
        CAXString caption(page->Caption().c_str());
        SubstituteTermTokens(document_, caption);
        // Tab texts of up to 63 characters, as the tab control keeps them.
        std::string text = StdString(caption).substr(0, 63);
        tabs_->addTab(page, FromAnsi(text));
    }
    tabs_->setCurrentIndex(0);
    tabs_->blockSignals(false);
    pages_.front()->EnsureInitialized();
    return RunModal();
}

void BulkChangeSheet::OnOK() {
    // A number or date typed on a page that the sheet cannot read is said,
    // naming its field (that page comes forward), and nothing is taken.
    if (!CheckTypedFields(this)) return;
    // The check above has passed for the whole sheet, so the pages can store one after another
    // without a refusal halfway. A page that was not shown has nothing to store, and its part of
    // the change stays as it is.
    for (BulkChangePageBase* page : pages_)
        if (page->WasShown()) page->ApplyChanges();
    accept();
}

// ---------------------------------------------------------------- messages

const CBulkChangeMessages::Kind CBulkChangeMessages::kBulkChange = {
    422, "Bulk Change Warnings and Errors", "Save Bulk Change Error Messages", "BulkChangeErrorMessages.txt", 2680,
    2681};
const CBulkChangeMessages::Kind CBulkChangeMessages::kXmlImport = {
    338, "XML Import Warnings and Errors", "Save XML Import Error Messages", "XMLImportErrorMessages.txt", 1629,
    2171};

// Both kinds share this dialog; the kind supplies the control ids, the titles and the suggested
// file name. The controls are placed by hand for a window of 420 by 300, without a layout, and
// resizeEvent moves them later.
CBulkChangeMessages::CBulkChangeMessages(const std::string& text, const Kind& kind, QWidget* parent)
    : QDialog(parent), text_(text), kind_(kind) {
    setObjectName(ControlName(kind.templateId));
    setWindowTitle(QString::fromLatin1(kind.title));
    edit_ = Named(new QPlainTextEdit(this), kind.textId);
    edit_->setReadOnly(true);
    edit_->setPlainText(FromAnsi(text));
    saveAs_ = Named(new QPushButton(QStringLiteral("Save As..."), this), kind.saveId);
    close_ = Named(new QPushButton(QStringLiteral("Close"), this), 1);
    resize(420, 300);
    edit_->setGeometry(10, 10, 400, 246);
    saveAs_->setGeometry(120, 266, 80, 24);
    close_->setGeometry(220, 266, 80, 24);
    connect(saveAs_, &QPushButton::clicked, this, [this] { OnSaveAs(); });
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
}

// The opening size becomes both the minimum and the reference for resizing. It is recorded on the
// first show only, so that showing the dialog again after a resize does not move the reference.
void CBulkChangeMessages::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (recorded_) return;
    recorded_ = true;
    minimum_ = size();
    reference_ = size();
    saveAsAt_ = saveAs_->pos();
    closeAt_ = close_->pos();
    setMinimumSize(minimum_);
    // The focus goes to Close, away from the read-only text and from Save As.
    close_->setFocus();
}

void CBulkChangeMessages::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Resizes before the first show are ignored, since the reference size and the button places
    // are not known yet.
    if (!recorded_) return;
    const int cx = event->size().width();
    const int cy = event->size().height();
    const int margin = edit_->x();
    const int top = edit_->y();
    // Keeps the side margins and leaves room below for the buttons with a gap above and under
    // them. At 420 by 300 the height is 300 - 10 - (24 + 20) = 246, the same as in the
    // constructor, so the first resize causes no jump.
    edit_->setGeometry(margin, top, cx - 2 * margin, cy - top - (close_->height() + 2 * top));
    // The buttons move by half of the added width and by all of the added height, always counted
    // from the recorded places so that rounding does not add up. At 520 by 400, dx is 50 and dy is
    // 100, and Save As goes from (120, 266) to (170, 366).
    const int dx = (cx - reference_.width()) / 2;
    const int dy = cy - reference_.height();
    saveAs_->move(saveAsAt_ + QPoint(dx, dy));
    close_->move(closeAt_ + QPoint(dx, dy));
}

// Close accepts the dialog and gives kIdOk; leaving it another way, as with Escape, gives
// kIdCancel.
int CBulkChangeMessages::DoModal() {
    const int result = ExecDialog(this);
    return result == QDialog::Accepted ? kIdOk : kIdCancel;
}

void CBulkChangeMessages::OnSaveAs() {
    FileChoice choice;
    choice.title = kind_.saveTitle;
    choice.defaultName = kind_.fileName;
    choice.filters = {{"Text Files (*.txt)", "*.txt"}, {"All Files (*.*)", "*.*"}};
    std::string path;
    // A cancelled file choice ends here without a message and without touching a file.
    if (!ClientServices().files->ChooseToSave(choice, &path)) return;
    // The default extension of a name without one.
    const size_t slash = path.find_last_of('/');
    // Only the part behind the last slash is searched, so a dot in a folder's name does not count:
    // "/home/a.b/errors" becomes "/home/a.b/errors.txt", while "/home/a.b/errors.log" stays as it
    // is.
    if (path.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) path += ".txt";
    // Cleared first so that the message below cannot report an error left over from an earlier
    // call.
    errno = 0;
    // Binary mode writes the line ends exactly as ToTextFile produced them; an existing file is
    // emptied first.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string text = ToTextFile(text_);
    if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Buffered text may reach the disk only on closing, so a full disk can show up here for the
    // first time. The stream is therefore closed explicitly and tested afterwards, which covers a
    // failed open, write and close with one message.
    if (out) out.close();
    if (!out)
        ShowMessage("An error occurred while accessing " + path + ": " + ax::platform::ErrnoText(errno) + ".",
                    kMbOk | kMbIconError);
}
