/*
 * Shows a defect workflow and lets it be changed: its states, its events, the events allowed in
 * each state and the rules for assigned users. The main dialog has four pages that work in place
 * on one shared workflow object and open a smaller dialog for the selected item. Those item
 * dialogs mostly run alike: Init takes the object and keeps its bytes as a snapshot, DoModal fills
 * the controls, accept keeps the values and reject compares with the snapshot and can put it back.
 * After a change the page tells the main dialog, which refreshes the pages that depend on it. Mode
 * 0 adds, 1 edits and 2 views.
 */
#include "client/config/workflow_dialogs.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/config/config_texts.h"
#include "client/config/records/config_list_edit.h"
#include "client/reports/html_preview.h"
#include "client/shell/controls/ax_bitmap_image.h"
#include "client/shell/controls/basic_controls.h"
#include "client/shell/controls/scrollable_message.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/term_tokens.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/widget_services.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_string_list.h"
#include "model/defect_workflow.h"
#include "model/bitmap.h"
#include "model/field_definition.h"
#include "model/record_kinds.h"
#include "model/workflow.h"
#include "model/workflow_edit.h"

namespace ax::client {

namespace {

// The item's full write, the form its list sends.
template <class T>
std::string WfFullBytes(const T& item) {
    // The buffer's length counts its header, so the header is cut off at both ends of the
    // calculation: the start moves past it and the length shrinks by it. What is left is the
    // item's content, which can be compared byte for byte with an earlier write. The length is
    // passed explicitly because the bytes may contain zeros.
    CAXReqBuffer buffer;
    item.WriteFull(buffer);
    return std::string(reinterpret_cast<const char*>(buffer.GetData()) + CAXReqBuffer::kHeaderSize,
                       buffer.GetLength() - CAXReqBuffer::kHeaderSize);
}

// An empty text shows no box, so callers can pass on the message of a refused operation without
// looking whether it was filled.
void WfShowError(const CAXString& text) {
    if (!text.IsEmpty()) MessageBoxWithTerms(text.GetCString(), kMbOk | kMbIconError);
}

// The order matters: the tokens such as %DFLS_L% are replaced by the document's terms while the
// text is still ANSI, and the result is then turned into a QString.
QString WfTerms(CDBDoc* document, const char* text) { return FromAnsi(WithTerms(document, text)); }

// OK and Cancel below the dialog's content; Cancel reads "OK" in view mode.
void WfAddOkCancel(QDialog* dialog, QVBoxLayout* layout, QPushButton** ok, QPushButton** cancel) {
    // Both buttons are handed back through the out parameters, so that the dialog can later hide
    // or rename them for view mode.
    auto* buttons = new QDialogButtonBox(dialog);
    *ok = Named(buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole), 1);
    *cancel = Named(buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole), 2);
    layout->addWidget(buttons);
    // accept and reject are virtual, so these connections reach the overrides of the dialog passed
    // in, with their checks and snapshot comparison, and not the plain QDialog versions.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}

// The button that stays visible is the one wired to reject. That is why the reject methods here
// leave at once in view mode, without reading the controls or asking about changes.
void WfViewModeButtons(QPushButton* ok, QPushButton* cancel) {
    ok->hide();
    cancel->setText(QStringLiteral("OK"));
}

QPushButton* WfButton(QWidget* parent, int id, const char* text) {
    auto* button = Named(new QPushButton(QString::fromLatin1(text), parent), id);
    // Push buttons in a QDialog are auto-default unless told otherwise. Without this, Enter in a
    // text box could press a side button such as Up or Remove instead of OK.
    button->setAutoDefault(false);
    return button;
}

// The id travels with the row because lists here leave out deleted or inactive entries: a row
// number says nothing about the position in the workflow's own list. The list widget owns the new
// row.
QListWidgetItem* WfAddRow(QListWidget* list, const CAXString& text, int32_t id) {
    auto* item = new QListWidgetItem(FromAnsi(text.GetCString()), list);
    item->setData(Qt::UserRole, id);
    return item;
}

// Gives 0 when there is no row, which the callers read as "nothing selected".
int32_t WfRowId(const QListWidgetItem* item) { return item != nullptr ? item->data(Qt::UserRole).toInt() : 0; }

// Finds the first row carrying the id, or -1 when the item is no longer shown, for instance
// because it was inactivated since the last fill.
int WfRowOfId(const QListWidget* list, int32_t id) {
    for (int r = 0; r < list->count(); ++r)
        if (WfRowId(list->item(r)) == id) return r;
    return -1;
}

// Deleted states stay in the workflow's list with a flag, and a lookup by id may find nothing;
// both cases count as not live, so callers can pass a lookup's result straight in.
bool WfIsLive(const CStateDefinition* state) { return state != nullptr && !state->IsDeleted(); }

}  // namespace

// ---------------------------------------------------------------- state

CEditStateDefinitionDlg::CEditStateDefinitionDlg(QWidget* parent)
    : CHelpDialog(415, QStringLiteral("Edit State"), parent) {
    // Builds empty controls and nothing more. Init has to hand over the workflow and the state
    // before DoModal can fill them.
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    name_ = Named(new QLineEdit(this), 1629);
    description_ = Named(new QPlainTextEdit(this), 1018);
    attribute_ = Named(new QComboBox(this), 1022);
    form->addRow(QStringLiteral("State Name:"), name_);
    form->addRow(QStringLiteral("Description:"), description_);
    form->addRow(QStringLiteral(" Attribute:"), attribute_);
    layout->addLayout(form);
    WfAddOkCancel(this, layout, &ok_, &cancel_);
    setMinimumWidth(380);
}

// A new state that was never added to the workflow, because the user cancelled, is still held by
// owned_ and is freed here.
CEditStateDefinitionDlg::~CEditStateDefinitionDlg() = default;

// Without a state the mode passed in is ignored and the dialog adds. The new state then lives in
// owned_ until the workflow takes it over. An existing state is the workflow's own object and is
// edited in place, so the snapshot is the way back on Cancel.
void CEditStateDefinitionDlg::Init(int mode, CWorkflowEditObj* workflow, CDBDoc* document,
                                   CStateDefinitionEditObj* state) {
    mode_ = state == nullptr ? 0 : mode;
    workflow_ = workflow;
    document_ = document;
    if (state == nullptr) {
        owned_ = std::make_unique<CDefectStateDefinitionEditObj>();
        // A new state comes last: the client's menus and lists go by order number.
        owned_->m_order = workflow_->GetStates() != nullptr ? workflow_->GetStates()->GetCount() + 1 : 1;
        state = owned_.get();
    }
    state_ = state;
    // Taken after the order number is set; otherwise that number alone would count as a change
    // when reject compares.
    snapshot_ = WfFullBytes(*state_);
}

// Fills the controls from state_, so Init must have run. The attribute entries are appended here,
// not in the constructor, so one dialog object is meant for one run.
int CEditStateDefinitionDlg::DoModal() {
    setWindowTitle(mode_ == 0 ? QStringLiteral("Add State")
                   : mode_ == 1 ? QStringLiteral("Edit State")
                                : QStringLiteral("View State"));
    SetHelpTopic(mode_ == 0 ? "Add_state.html" : "Edit_state.html");
    for (int16_t type : {kStateOpen, kStateClosed}) attribute_->addItem(QString::fromLatin1(StateTypeName(type)), type);
    // The entry is found by its stored type, not by its place in the box. A type that is not among
    // the entries gives -1 and selects the first one.
    const int index = attribute_->findData(state_->m_Attrib);
    attribute_->setCurrentIndex(index >= 0 ? index : 0);
    name_->setText(FromAnsi(state_->m_Name.GetCString()));
    description_->setPlainText(FromAnsi(state_->m_Desc.GetCString()));
    // The description box is left enabled in view mode, but nothing entered there reaches the
    // state, as both ways out return before ReadControls.
    if (mode_ == 2) {
        name_->setEnabled(false);
        attribute_->setEnabled(false);
        WfViewModeButtons(ok_, cancel_);
    } else {
        name_->setMaxLength(32);
        name_->setFocus();
    }
    return RunModal();
}

// Writes straight into state_, which in edit mode is the object in the workflow, before anything
// is validated. A plain text box has no length limit of its own, so the description is cut here:
// of 300 characters typed, the first 255 are stored.
void CEditStateDefinitionDlg::ReadControls() {
    state_->m_Name = ToAnsi(name_->text().trimmed()).c_str();
    state_->m_Desc = ToAnsi(description_->toPlainText().left(255)).c_str();
    state_->m_Attrib = static_cast<int16_t>(attribute_->currentData().toInt());
}

void CEditStateDefinitionDlg::accept() {
    if (mode_ == 2) {
        CHelpDialog::reject();
        return;
    }
    ReadControls();
    CAXString message;
    // An edited state is already in the workflow and only needs validating, while a new one is
    // validated by the attempt to add it. Either way a refusal keeps the dialog open with the
    // typed values already in the state, and the message is shown below.
    if (mode_ == 1 ? workflow_->ValidateState(state_, message) : workflow_->AddState(owned_.get(), &message)) {
        // Once AddState succeeds, the state belongs to the workflow. Without the release, owned_
        // would delete it together with this dialog and leave the workflow with a dangling
        // pointer.
        if (mode_ == 0) owned_.release();
        CHelpDialog::accept();
        return;
    }
    WfShowError(message);
}

void CEditStateDefinitionDlg::reject() {
    if (mode_ == 2) {
        CHelpDialog::reject();
        return;
    }
    // The controls have to be read into the state first, because the comparison with the snapshot
    // looks at the state's bytes and not at the text boxes.
    ReadControls();
    if (WfFullBytes(*state_) == snapshot_) {
        CHelpDialog::reject();
        return;
    }
    // Saving goes through accept, so the values pass the same checks as with OK and a refusal
    // leaves the dialog open. Discarding must write the snapshot back before closing, since
    // ReadControls has already overwritten the state.
    AskToSaveChangesThen([this] { accept(); },
                         [this] {
                             ReadWireBytes(*state_, snapshot_);
                             CHelpDialog::reject();
                         });
}

// ---------------------------------------------------------------- transitions of a state

CEditTransitionDlg::CEditTransitionDlg(QWidget* parent)
    : CHelpDialog(418, QStringLiteral("Edit Transitions For State: "), parent) {
    SetHelpTopic("Edit_transition.html");
    auto* layout = new QVBoxLayout(this);
    // Init looks this label up again by its control number to write the state's name into it, so
    // the number here and there must stay the same.
    auto* stateText = Named(new QLabel(this), 2710);
    layout->addWidget(stateText);
    auto* middle = new QHBoxLayout();
    configured_ = Named(new QListWidget(this), 2114);
    allowed_ = Named(new QListWidget(this), 2709);
    // Extended selection lets Ctrl and Shift pick several events, and Move then takes all of them
    // in one step.
    for (QListWidget* list : {configured_, allowed_}) list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* buttons = new QVBoxLayout();
    add_ = WfButton(this, 1004, ">> Add >>");
    remove_ = WfButton(this, 1435, "<< Remove <<");
    buttons->addStretch(1);
    buttons->addWidget(add_);
    buttons->addWidget(remove_);
    buttons->addStretch(1);
    auto column = [this](QListWidget* list, const char* title) {
        auto* box = new QVBoxLayout();
        box->addWidget(new QLabel(QString::fromLatin1(title), this));
        box->addWidget(list);
        return box;
    };
    middle->addLayout(column(configured_, "Configured Events"));
    middle->addLayout(buttons);
    middle->addLayout(column(allowed_, "Allowed Events"));
    layout->addLayout(middle);
    WfAddOkCancel(this, layout, &ok_, &cancel_);
    connect(add_, &QPushButton::clicked, this, [this] { Move(true); });
    connect(remove_, &QPushButton::clicked, this, [this] { Move(false); });
    // A double click selects its row first, so Move finds it among the selected items and needs no
    // row passed in.
    connect(configured_, &QListWidget::itemDoubleClicked, this, [this] { Move(true); });
    connect(allowed_, &QListWidget::itemDoubleClicked, this, [this] { Move(false); });
    connect(configured_, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    connect(allowed_, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    resize(520, 360);
}

// The entry is the workflow's own transition for the state and must not be null. Move changes it
// immediately, so the snapshot is taken here, before the lists can be used. The document is not
// needed by this dialog.
void CEditTransitionDlg::Init(int mode, CWorkflowEditObj* workflow, CDBDoc*, CTransitionEditObj* entry,
                              const std::string& stateName) {
    mode_ = mode;
    workflow_ = workflow;
    entry_ = entry;
    snapshot_ = WfFullBytes(*entry_);
    setWindowTitle(FromAnsi((mode_ == 2 ? "View Transitions For State: " : "Edit Transitions For State: ") +
                            stateName));
    findChild<QLabel*>(ControlName(2710))->setText(FromAnsi("State: " + stateName));
}

int CEditTransitionDlg::DoModal() {
    if (mode_ == 2) WfViewModeButtons(ok_, cancel_);
    // Starts with the first configured event selected and nothing selected on the right, so Add
    // can be pressed right away when there is something to add.
    Fill(0, -1);
    return RunModal();
}

// Rebuilds both lists from the workflow. The left one offers events that are live, active, not
// informational and not yet allowed; informational ones are left out because they can be entered
// in any state. The right one shows what the entry stores, skipping missing or deleted events but
// keeping inactive ones. So an inactive event can be taken off the right side, yet is not offered
// on the left. A row of -1 selects nothing.
void CEditTransitionDlg::Fill(int leftRow, int rightRow) {
    configured_->clear();
    allowed_->clear();
    const CEventDefinitionList* events = workflow_->GetEvents();
    for (int32_t i = 1; events != nullptr && i <= events->GetCount(); ++i) {
        const CEventDefinition* event = events->GetEvent(i);
        if (event == nullptr || event->IsDeleted() || event->m_Active == 0 || event->m_Inform != 0 ||
            entry_->AllowsEvent(event->GetId()))
            continue;
        WfAddRow(configured_, event->m_Name, event->GetId());
    }
    for (int32_t i = 1; i <= entry_->m_EventIDs.GetCount(); ++i) {
        const CEventDefinition* event = workflow_->FindEvent(entry_->m_EventIDs.GetValueAt(i));
        if (event != nullptr && !event->IsDeleted()) WfAddRow(allowed_, event->m_Name, event->GetId());
    }
    // Keeps the selection near the place that was just worked on. If the last of five events (row
    // 4) is moved away, four rows are left and min(4, 3) selects row 3, so pressing the button
    // again moves the next one.
    if (leftRow >= 0 && configured_->count() > 0)
        configured_->setCurrentRow(std::min(leftRow, configured_->count() - 1));
    if (rightRow >= 0 && allowed_->count() > 0) allowed_->setCurrentRow(std::min(rightRow, allowed_->count() - 1));
    // Called explicitly, because clearing and refilling a list need not send a selection signal,
    // for instance when it ends up empty.
    UpdateButtons();
}

void CEditTransitionDlg::UpdateButtons() {
    add_->setEnabled(mode_ != 2 && !configured_->selectedItems().isEmpty());
    remove_->setEnabled(mode_ != 2 && !allowed_->selectedItems().isEmpty());
}

// Applies the move to the workflow at once and does not wait for OK. The state is named by its
// record id, and Fill then reads the result back from entry_.
void CEditTransitionDlg::Move(bool add) {
    if (mode_ == 2) return;
    QListWidget* from = add ? configured_ : allowed_;
    CAdvDynamicArray ids;
    // The ids are collected before anything changes, because Fill clears the lists and deletes the
    // row items they come from.
    for (const QListWidgetItem* item : from->selectedItems()) ids.AppendValue(WfRowId(item));
    if (ids.GetCount() == 0) return;
    // Both positions are noted before the refill for the same reason: clearing the lists loses
    // them.
    const int left = configured_->currentRow();
    const int right = allowed_->currentRow();
    if (add)
        workflow_->AllowEvents(entry_->m_StateRecID, ids);
    else
        workflow_->RemoveEvents(entry_->m_StateRecID, ids);
    Fill(left, right);
}

// There is nothing to read from the controls, as each move is already in the workflow. View mode
// ends as a cancel, so the opener does not refresh its pages.
void CEditTransitionDlg::accept() {
    if (mode_ == 2)
        CHelpDialog::reject();
    else
        CHelpDialog::accept();
}

void CEditTransitionDlg::reject() {
    // The lists need no reading here: the entry itself holds each move, so its bytes tell whether
    // something changed.
    if (mode_ == 2 || WfFullBytes(*entry_) == snapshot_) {
        CHelpDialog::reject();
        return;
    }
    AskToSaveChangesThen([this] { accept(); },
                         [this] {
                             // Moves cannot simply be dropped, since they were made in the
                             // workflow's own entry; writing the snapshot back undoes them
                             // together.
                             ReadWireBytes(*entry_, snapshot_);
                             CHelpDialog::reject();
                         });
}

// ---------------------------------------------------------------- assignment rules of a state

CEditWorkflowAssignmentRulesDlg::CEditWorkflowAssignmentRulesDlg(QWidget* parent)
    : CHelpDialog(432, QStringLiteral("Edit Assignment Rules For State: "), parent) {
    SetHelpTopic("Edit_assign_rules.html");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Named(new QLabel(this), 2710));
    auto* rules = new QGroupBox(QStringLiteral("Assignment Rules"), this);
    auto* rulesLayout = new QVBoxLayout(rules);
    onlyAssigned_ = Named(new QCheckBox(rules), 1019);
    rulesLayout->addWidget(onlyAssigned_);
    layout->addWidget(rules);
    auto* multi = new QGroupBox(QStringLiteral("Multi-User Assignment Rules"), this);
    auto* multiLayout = new QVBoxLayout(multi);
    auto* explanation = Named(new QLabel(multi), 2714);
    explanation->setWordWrap(true);
    multiLayout->addWidget(explanation);
    // The order of this table is a rule: the radio at index i stands for the value i + 1 of
    // m_MultiRule. DoModal and ReadControls both count on it, so the third text, at index 2, is
    // stored as 3.
    const std::pair<int, const char*> radios[3] = {
        {1018, "Use the state entered by the first user to respond"},
        {2712, "Wait for all assigned users to respond then use the state with the highest priority"},
        {2713, "Use the state with the highest priority and proceed as soon as an event with the highest priority "
               "is entered"}};
    for (int i = 0; i < 3; ++i) {
        rules_[i] = Named(new QRadioButton(QString::fromLatin1(radios[i].second), multi), radios[i].first);
        multiLayout->addWidget(rules_[i]);
        // The clicked signal comes from the user and not from setChecked, so the changes ApplyRule
        // makes to the radios do not come back through this handler.
        connect(rules_[i], &QRadioButton::clicked, this, [this] { UpdateButtons(); });
    }
    layout->addWidget(multi);
    auto* priority = new QGroupBox(QStringLiteral("Resulting States Priority"), this);
    auto* priorityLayout = new QHBoxLayout(priority);
    auto* listColumn = new QVBoxLayout();
    listColumn->addWidget(new QLabel(QStringLiteral("Order the resulting states from highest to lowest priority"), priority));
    priorities_ = Named(new QListWidget(priority), 2113);
    listColumn->addWidget(priorities_);
    priorityLayout->addLayout(listColumn, 1);
    auto* side = new QVBoxLayout();
    up_ = WfButton(priority, 1004, "Up");
    down_ = WfButton(priority, 1435, "Down");
    side->addWidget(up_);
    side->addWidget(down_);
    side->addStretch(1);
    priorityLayout->addLayout(side);
    layout->addWidget(priority);
    WfAddOkCancel(this, layout, &ok_, &cancel_);
    // ApplyRule goes first because it may switch back to the first rule, and UpdateButtons decides
    // by that radio whether the priorities can be moved.
    connect(onlyAssigned_, &QCheckBox::clicked, this, [this] {
        ApplyRule();
        UpdateButtons();
    });
    connect(priorities_, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
    connect(up_, &QPushButton::clicked, this, [this] { MovePriority(-1); });
    connect(down_, &QPushButton::clicked, this, [this] { MovePriority(1); });
    setMinimumWidth(520);
}

CEditWorkflowAssignmentRulesDlg::~CEditWorkflowAssignmentRulesDlg() = default;

// This dialog changes two objects: the flags in the state and the priority order in the transition
// entry. One snapshot is therefore taken through the workflow, by the state's id, and not from
// either object alone.
void CEditWorkflowAssignmentRulesDlg::Init(int mode, CWorkflowEditObj* workflow, CDBDoc* document,
                                           CTransitionEditObj* entry, CStateDefinitionEditObj* state) {
    mode_ = mode;
    workflow_ = workflow;
    document_ = document;
    entry_ = entry;
    state_ = state;
    snapshot_ = std::make_unique<CAXReqBuffer>();
    workflow_->WriteRuleSnapshot(state_->GetId(), *snapshot_);
}

int CEditWorkflowAssignmentRulesDlg::DoModal() {
    const std::string name = state_->m_Name.GetCString();
    setWindowTitle(FromAnsi((mode_ == 2 ? "View" : "Edit") + std::string(" Assignment Rules For State: ") + name));
    findChild<QLabel*>(ControlName(2710))->setText(WfTerms(document_, ("State: " + name).c_str()));
    findChild<QLabel*>(ControlName(2714))
        ->setText(WfTerms(document_, "When %DFLP_L% are assigned to multiple users, events entered by the users can "
                                   "indicate different resulting states. Select a rule to determine the resulting "
                                   "state:"));
    onlyAssigned_->setText(WfTerms(document_, "Only allow assigned users to enter an event when the %DFLS_L% is in "
                                            "the selected state"));
    onlyAssigned_->setChecked(state_->m_OnlyAssign != 0);
    // Values 1 to 3 select the radios at index 0 to 2. The range test keeps another stored value
    // from indexing outside the array.
    if (state_->m_MultiRule >= 1 && state_->m_MultiRule <= 3) rules_[state_->m_MultiRule - 1]->setChecked(true);
    if (mode_ == 2) {
        onlyAssigned_->setEnabled(false);
        for (QRadioButton* radio : rules_) radio->setEnabled(false);
        WfViewModeButtons(ok_, cancel_);
    } else {
        // Brings the radios in line with the check box before the dialog shows. It is left out in
        // view mode, where it could enable the last two radios again right after they were
        // disabled.
        ApplyRule();
    }
    FillPriorities(0);
    return RunModal();
}

// Shows the resulting states in the order stored in the entry, highest first, without deleted or
// inactive ones. A row number can therefore differ from the position in m_RsltStPrty, which is why
// MovePriority works with the id kept in the row.
void CEditWorkflowAssignmentRulesDlg::FillPriorities(int row) {
    // With the signals blocked, UpdateButtons does not run for rows that come and go during the
    // refill; one call at the end settles the buttons.
    priorities_->blockSignals(true);
    priorities_->clear();
    for (int32_t i = 1; entry_ != nullptr && i <= entry_->m_RsltStPrty.GetCount(); ++i) {
        const CStateDefinition* state = workflow_->FindState(entry_->m_RsltStPrty.GetValueAt(i));
        if (WfIsLive(state) && state->m_Active != 0) WfAddRow(priorities_, state->m_Name, state->GetId());
    }
    priorities_->blockSignals(false);
    // The count is tested first because std::clamp needs its lower bound not to exceed the upper
    // one, and an empty list would give 0 and -1.
    if (priorities_->count() > 0) priorities_->setCurrentRow(std::clamp(row, 0, priorities_->count() - 1));
    UpdateButtons();
}

// The second and third rule make sense when the set of people who respond is limited, so they can
// be chosen only with the check box on. Switching it off falls back to the first rule. With the
// third rule chosen, clearing and ticking the box again leaves the first rule selected; the old
// choice is not remembered.
void CEditWorkflowAssignmentRulesDlg::ApplyRule() {
    const bool on = onlyAssigned_->isChecked();
    if (!on) rules_[0]->setChecked(true);
    rules_[1]->setEnabled(on);
    rules_[2]->setEnabled(on);
}

// Priorities have no effect under the first rule, which takes the first response, so both buttons
// are off there. Otherwise at least two rows are needed: of three rows, the first can go down, the
// middle one both ways and the last one up.
void CEditWorkflowAssignmentRulesDlg::UpdateButtons() {
    const int row = priorities_->currentRow();
    const bool movable = mode_ != 2 && !rules_[0]->isChecked() && row >= 0 && priorities_->count() >= 2;
    up_->setEnabled(movable && row > 0);
    down_->setEnabled(movable && row < priorities_->count() - 1);
}

// The new order is written to the workflow immediately. If the workflow refuses the move, the list
// stays as it is; otherwise it is refilled and the selection follows the moved state by one row.
void CEditWorkflowAssignmentRulesDlg::MovePriority(int step) {
    const int row = priorities_->currentRow();
    if (row < 0) return;
    const int32_t id = WfRowId(priorities_->item(row));
    const bool moved = step < 0 ? workflow_->MovePriorityUp(state_->GetId(), id)
                                : workflow_->MovePriorityDown(state_->GetId(), id);
    if (moved) FillPriorities(row + step);
}

// The reverse of the mapping in DoModal: index 0 to 2 becomes 1 to 3. The priorities are not read
// here, as MovePriority has already stored them.
void CEditWorkflowAssignmentRulesDlg::ReadControls() {
    state_->m_OnlyAssign = onlyAssigned_->isChecked() ? 1 : 0;
    state_->m_MultiRule = rules_[0]->isChecked() ? 1 : rules_[1]->isChecked() ? 2 : 3;
}

void CEditWorkflowAssignmentRulesDlg::accept() {
    if (mode_ == 2) {
        CHelpDialog::reject();
        return;
    }
    ReadControls();
    CHelpDialog::accept();
}

void CEditWorkflowAssignmentRulesDlg::reject() {
    if (mode_ == 2) {
        CHelpDialog::reject();
        return;
    }
    ReadControls();
    // The workflow does the comparison, since the snapshot covers more than one object.
    // ReadControls has to come first, so that the flags are compared as they stand on screen.
    if (!workflow_->IsRuleChanged(state_->GetId(), *snapshot_)) {
        CHelpDialog::reject();
        return;
    }
    AskToSaveChangesThen([this] { accept(); },
                         [this] {
                             // The buffer has been written to and passed to the comparison since
                             // it was created, so the position is set to the first byte behind the
                             // header before the rules are read back.
                             snapshot_->SetPosition(CAXReqBuffer::kHeaderSize);
                             workflow_->ReadRuleSnapshot(state_->GetId(), *snapshot_);
                             CHelpDialog::reject();
                         });
}

// ---------------------------------------------------------------- an event's custom fields

CEditEventDefCustomFieldsDlg::CEditEventDefCustomFieldsDlg(QWidget* parent) : CCustomFieldsDialog(parent) {
    SetHelpTopic("Add_wflow_event.html");
    // Switches the field between active and inactive directly in its definition and refills the
    // list with the same row selected, so the user sees the new state of that row.
    connect(inactivate_, &QPushButton::clicked, this, [this] {
        CAXFieldDefinitionEditObj* selected = SelectedDefinition();
        if (selected == nullptr || mode_ == 2) return;
        selected->m_Active = selected->m_Active != 0 ? 0 : 1;
        RefreshList(rows_->indexOfTopLevelItem(rows_->currentItem()));
    });
}

// Must be called before DoModal, as OnCustomFields does: the overrides below use workflow_ and
// event_ without testing them.
void CEditEventDefCustomFieldsDlg::SetEvent(CWorkflowEditObj* workflow, CEventDefinitionEditObj* event) {
    workflow_ = workflow;
    event_ = event;
    versionPopups_ = true;
}

// The same workflow check that the dialog for a single event field makes on OK, so both ways of
// changing a field obey one rule.
bool CEditEventDefCustomFieldsDlg::CheckUnique(const CAXFieldDefinition* definition, CAXString& message) const {
    return workflow_->ValidateEventFieldWithMessage(event_, definition, &message);
}

void CEditEventDefCustomFieldsDlg::InitColumns() {
    rows_->setColumnCount(4);
    rows_->setHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Long Label"), QStringLiteral("Field Code"), QStringLiteral("Field Format")});
    // The list has no size of its own before the dialog shows: the columns
    // take room for their headings and for texts of a usual length (a name
    // of 12 characters, a long label of 20, a code of 10); the last one
    // fills the rest.
    const QFontMetrics metrics = rows_->fontMetrics();
    const int characters[] = {12, 20, 10};
    for (int column = 0; column < 3; ++column) {
        const int heading = rows_->header()->fontMetrics().horizontalAdvance(rows_->headerItem()->text(column));
        // The wider of heading and sample text wins, plus 12 pixels. With an average character of
        // 6 pixels, the long label column wants 20 * 6 = 120 and gets 132; a heading 130 wide
        // would make it 142.
        rows_->setColumnWidth(column, std::max(heading, metrics.averageCharWidth() * characters[column]) + 12);
    }
}

void CEditEventDefCustomFieldsDlg::InitLayout() {
    // In view mode the same is done as in WfViewModeButtons, but the buttons come from the base
    // dialog and are found here by their object names.
    display_->hide();
    if (mode_ == 2) {
        findChild<QPushButton*>(QStringLiteral("ok"))->hide();
        findChild<QPushButton*>(QStringLiteral("cancel"))->setText(QStringLiteral("OK"));
    }
}

std::vector<CAXFieldDefinitionEditObj*> CEditEventDefCustomFieldsDlg::ListRows() const {
    // The event's own parts are fields of the list too, numbered by their
    // part: the custom fields are ordered among themselves.
    std::vector<CAXFieldDefinitionEditObj*> rows;
    // A field must pass four tests: not deleted, of this dialog's record kind, owned by this event
    // and not one of the event's own parts. Without a list the result is empty.
    for (int32_t i = 1; list_ != nullptr && i <= list_->GetCount(); ++i) {
        auto* definition = dynamic_cast<CAXFieldDefinitionEditObj*>(list_->GetDefinition(i));
        if (definition != nullptr && !definition->IsDeleted() && definition->m_EntityType == kind_ &&
            definition->m_EntityRID == owner_ && !event_->IsEventPart(definition->m_FieldID))
            rows.push_back(definition);
    }
    // The stable sort keeps fields with equal positions in the order of the list, so rows do not
    // jump about between two refills.
    std::stable_sort(rows.begin(), rows.end(), [](const CAXFieldDefinitionEditObj* a, const CAXFieldDefinitionEditObj* b) {
        return a->m_Position < b->m_Position;
    });
    return rows;
}

// Puts the base dialog's texts under this dialog's headings. The base gives name, format and code
// in that order; here the long label is inserted second, and the code (index 2) comes before the
// format (index 1).
QStringList CEditEventDefCustomFieldsDlg::RowTexts(const CAXFieldDefinitionEditObj& definition) const {
    const QStringList base = CCustomFieldsDialog::RowTexts(definition);
    return {base[0], FromAnsi(definition.m_LongName.GetCString()), base[2], base[1]};
}

bool CEditEventDefCustomFieldsDlg::AddDefinitionToList(CAXFieldDefinitionEditObj* definition) {
    // Places the new field behind the custom fields shown. The event's own parts do not count:
    // with three custom fields listed, the new one gets position 4.
    definition->m_Position = static_cast<int32_t>(ListRows().size()) + 1;
    return event_->AddCustomField(definition) != nullptr;
}

void CEditEventDefCustomFieldsDlg::UpdateButtons() {
    const CAXFieldDefinitionEditObj* selected = SelectedDefinition();
    if (selected == nullptr) return;
    // The text names what the next click will do, so an active field offers to be inactivated and
    // an inactive one to be activated.
    inactivate_->setText(selected->m_Active != 0 ? QStringLiteral("&Inactivate") : QStringLiteral("&Activate"));
    inactivate_->setEnabled(mode_ != 2);
    CCustomFieldsDialog::UpdateButtons();
}

// Asks nothing, despite its name. A field that can be deleted passes silently; for another one the
// text saying why it cannot go is shown and the deletion stops.
bool CEditEventDefCustomFieldsDlg::ConfirmDelete(const CAXFieldDefinitionEditObj& definition) {
    if (definition.CanDelete()) return true;
    CAXString uses;
    definition.GetCannotDeleteText(uses);
    WfShowError(uses);
    return false;
}

// ---------------------------------------------------------------- one event field

CEditEventFieldDlg::CEditEventFieldDlg(QWidget* parent) : CHelpDialog(439, QStringLiteral("Edit Event Field"), parent) {
    SetHelpTopic("Add_wflow_event.html#wp93196");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    name_ = Named(new QLineEdit(this), 2721);
    longLabel_ = Named(new QLineEdit(this), 1018);
    code_ = Named(new QLineEdit(this), 2418);
    form->addRow(QStringLiteral("Name:"), name_);
    form->addRow(QStringLiteral("Long Label:"), longLabel_);
    auto* codeRow = new QHBoxLayout();
    // The user types only the middle part of the code. The two labels show what surrounds it, so
    // that the box does not have to accept or check those characters.
    codeRow->addWidget(new QLabel(QStringLiteral("%Z_"), this));
    codeRow->addWidget(code_);
    codeRow->addWidget(new QLabel(QStringLiteral("%"), this));
    form->addRow(QStringLiteral("Field Code:"), codeRow);
    layout->addLayout(form);
    WfAddOkCancel(this, layout, &ok_, &cancel_);
    setMinimumWidth(380);
}

// The field already belongs to the event and is edited in place. The snapshot serves two ends:
// reject puts it back, and accept uses it to see whether the field has to be marked as changed.
void CEditEventFieldDlg::Init(int mode, CWorkflowEditObj* workflow, CEventDefinitionEditObj* event,
                              CAXFieldDefinitionEditObj* field) {
    mode_ = mode;
    workflow_ = workflow;
    event_ = event;
    field_ = field;
    snapshot_ = WireBytes(*field_);
}

int CEditEventFieldDlg::DoModal() {
    name_->setText(FromAnsi(field_->m_ShortName.GetCString()));
    longLabel_->setText(FromAnsi(field_->m_LongName.GetCString()));
    // The prefix is removed from a local copy. The field itself must keep its full code, above all
    // in view mode, where nothing is read back.
    CAXString code(field_->m_FieldCode);
    StripFieldCodePrefix(code);
    code_->setText(FromAnsi(code.GetCString()));
    if (mode_ == 2) {
        for (QLineEdit* edit : {name_, longLabel_, code_}) edit->setEnabled(false);
        WfViewModeButtons(ok_, cancel_);
    } else {
        name_->setMaxLength(32);
        longLabel_->setMaxLength(kMaxLongNameLength);
        // Two characters less than the limit, to leave room for the Z_ shown in front of the box.
        code_->setMaxLength(kMaxFieldCodeLength - 2);
        name_->setFocus();
    }
    return RunModal();
}

// The values go into the event's own field before they are checked. After a refused OK they stay
// there, until the next OK replaces them or a discard restores the snapshot.
void CEditEventFieldDlg::ReadControls() {
    field_->m_ShortName = ToAnsi(name_->text().trimmed()).c_str();
    field_->m_LongName = ToAnsi(longLabel_->text().trimmed()).c_str();
    field_->m_FieldCode = LimitFieldCodeText(CAXString(ToAnsi(code_->text().trimmed()).c_str()));
}

void CEditEventFieldDlg::accept() {
    if (mode_ == 2) {
        CHelpDialog::reject();
        return;
    }
    ReadControls();
    CAXString message;
    // The field's own check runs first and the comparison within the event second. The second is
    // skipped when the first fails, so the user sees one message at a time.
    if (!field_->Validate(message, true, 32) || !workflow_->ValidateEventFieldWithMessage(event_, field_, &message)) {
        WfShowError(message);
        return;
    }
    // Pressing OK without having altered anything leaves the field unmarked, and a field marked
    // earlier keeps its mark.
    if (!field_->IsChanged() && WireBytes(*field_) != snapshot_) field_->SetChanged(true);
    CHelpDialog::accept();
}

void CEditEventFieldDlg::reject() {
    if (mode_ == 2) {
        CHelpDialog::reject();
        return;
    }
    ReadControls();
    if (WireBytes(*field_) == snapshot_) {
        CHelpDialog::reject();
        return;
    }
    // Same pattern as in the state dialog: saving runs through the checks of accept, and
    // discarding first undoes what ReadControls wrote into the field.
    AskToSaveChangesThen([this] { accept(); },
                         [this] {
                             ReadWireBytes(*field_, snapshot_);
                             CHelpDialog::reject();
                         });
}

// ---------------------------------------------------------------- an event

CEditEventDefinitionDlg::CEditEventDefinitionDlg(QWidget* parent)
    : CHelpDialog(426, QStringLiteral("Edit Event"), parent) {
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    name_ = Named(new QLineEdit(this), 1629);
    description_ = Named(new QPlainTextEdit(this), 1018);
    description_->setMaximumHeight(60);
    form->addRow(QStringLiteral("Event Name:"), name_);
    form->addRow(QStringLiteral("Description:"), description_);
    layout->addLayout(form);
    tabs_ = Named(new QTabWidget(this), 2275);
    auto page = [this](int id, const char* title) {
        auto* widget = Named(new QWidget(tabs_), id);
        tabs_->addTab(widget, QString::fromLatin1(title));
        return widget;
    };
    BuildDetails(page(427, "Details"));
    BuildCustom(page(430, "Custom"));
    BuildFields(page(431, "Fields"));
    layout->addWidget(tabs_);
    // Control numbers repeat within this dialog: 1019 also names a check box on the Details and on
    // the Custom page. The members are therefore the way to reach a control; a lookup by number
    // could return another one.
    allGroups_ = Named(new QCheckBox(QStringLiteral("Enable for all existing user groups"), this), 1019);
    layout->addWidget(allGroups_);
    WfAddOkCancel(this, layout, &ok_, &cancel_);
    connect(name_, &QLineEdit::editingFinished, this, [this] { ApplyName(); });
    // A click on a tab need not take the focus from the name box, so editingFinished may not have
    // come yet. Opening the page at index 2, Fields, therefore applies the name too, and the
    // fields shown match it.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 2) ApplyName();
    });
    resize(560, 520);
}

// Frees a new event that the workflow did not take over.
CEditEventDefinitionDlg::~CEditEventDefinitionDlg() = default;

void CEditEventDefinitionDlg::BuildDetails(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    informational_ = Named(new QCheckBox(QStringLiteral("Informational event (can be entered in any state)"), page), 1019);
    layout->addWidget(informational_);
    layout->addWidget(new QLabel(QStringLiteral("Resulting states:"), page));
    resulting_ = Named(new QListWidget(page), 2705);
    resulting_->setMaximumHeight(110);
    layout->addWidget(resulting_);
    auto* assignment = new QGroupBox(QStringLiteral("Assignment"), page);
    auto* assignmentLayout = new QVBoxLayout(assignment);
    const std::pair<int, const char*> effects[3] = {{2706, "Results in a new assignment"},
                                                    {2699, "Has no effect on the assignment"},
                                                    {2700, "Clears the assignment"}};
    // As with the rules, the index is tied to the stored value: radio i stands for i + 1 in
    // m_AssignEff, so "Clears the assignment" is 3.
    for (int i = 0; i < 3; ++i) {
        effects_[i] = Named(new QRadioButton(QString::fromLatin1(effects[i].second), assignment), effects[i].first);
        assignmentLayout->addWidget(effects_[i]);
        connect(effects_[i], &QRadioButton::clicked, this, [this, i] { OnOption(effects_[i]); });
    }
    layout->addWidget(assignment);
    attachments_ = Named(new QCheckBox(QStringLiteral("Allow attachments"), page), 1021);
    timeTracking_ = Named(new QCheckBox(QStringLiteral("Track time"), page), 2701);
    // Radio buttons exclude each other among children of the same parent. These two sit on the
    // page itself and the three effects in their own group box, so the sets do not switch each
    // other off.
    timeModes_[0] = Named(new QRadioButton(QStringLiteral("Sum the hours of all events of this type"), page), 2344);
    timeModes_[1] = Named(new QRadioButton(QStringLiteral("Use the hours of the last entered event"), page), 2703);
    releaseNotes_ = Named(new QCheckBox(QStringLiteral("Include notes in release notes"), page), 2704);
    for (QWidget* w : {static_cast<QWidget*>(attachments_), static_cast<QWidget*>(timeTracking_),
                       static_cast<QWidget*>(timeModes_[0]), static_cast<QWidget*>(timeModes_[1]),
                       static_cast<QWidget*>(releaseNotes_)})
        layout->addWidget(w);
    layout->addStretch(1);
    for (QCheckBox* box : {informational_, timeTracking_, releaseNotes_})
        connect(box, &QCheckBox::clicked, this, [this, box] { OnOption(box); });
}

void CEditEventDefinitionDlg::BuildCustom(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    customFields_ = WfButton(page, 1004, "Custom Fields...");
    layout->addWidget(customFields_, 0, Qt::AlignLeft);
    customIcon_ = Named(new QCheckBox(QStringLiteral("Add a custom icon to the Windows client events toolbar"), page), 1019);
    layout->addWidget(customIcon_);
    auto* iconRow = new QHBoxLayout();
    // This button serves as a picture of the current icon and has no click handler; the two
    // buttons beside it do the work.
    icon_ = WfButton(page, 1436, "");
    icon_->setFixedSize(32, 32);
    chooseIcon_ = WfButton(page, 1435, "Choose Icon...");
    removeIcon_ = WfButton(page, 1437, "Remove");
    iconRow->addWidget(icon_);
    iconRow->addWidget(chooseIcon_);
    iconRow->addWidget(removeIcon_);
    iconRow->addStretch(1);
    layout->addLayout(iconRow);
    auto* quickLink = Named(new QLabel(QStringLiteral("A custom quick link can be added to the Web client.  Enter the "
                                                      "name of the graphic file to use for the quick link.  The "
                                                      "graphic file must be placed in the images directory on the "
                                                      "Web server."),
                                       page),
                            2707);
    quickLink->setWordWrap(true);
    layout->addWidget(quickLink);
    auto* form = new QFormLayout();
    graphic_ = Named(new QLineEdit(page), 1629);
    form->addRow(QStringLiteral("Graphic file:"), graphic_);
    layout->addLayout(form);
    layout->addStretch(1);
    connect(customFields_, &QPushButton::clicked, this, [this] { OnCustomFields(); });
    connect(chooseIcon_, &QPushButton::clicked, this, [this] { OnChooseIcon(); });
    // Acts on the event at once, not on OK, and then redraws the preview.
    connect(removeIcon_, &QPushButton::clicked, this, [this] {
        event_->RemoveIcon();
        ShowIcon();
    });
}

void CEditEventDefinitionDlg::ShowIcon() {
    QImage image;
    // The size is tested first, so an event without an icon does not reach the conversion. An
    // empty or unreadable bitmap clears the preview, so the picture of an earlier icon does not
    // remain.
    if (event_->m_EventIcon.GetSize() > 0 && CreateBitmap(event_->m_EventIcon, &image))
        icon_->setIcon(QIcon(QPixmap::fromImage(image)));
    else
        icon_->setIcon(QIcon());
    icon_->setIconSize(QSize(16, 16));
}

void CEditEventDefinitionDlg::OnChooseIcon() {
    FileChoice choice;
    choice.title = "Choose Icon";
    choice.filters = {{"Bitmap Files (*.bmp)", "*.bmp"}};
    std::vector<std::string> paths;
    if (!ClientServices().files->ChooseToOpen(choice, &paths) || paths.empty()) return;
    CAXString message;
    // The file is checked before it is loaded, so a refused file leaves the event's present icon
    // untouched.
    if (!CEventDefinitionEditObj::CheckIconFile(paths.front().c_str(), &message)) {
        WfShowError(message);
        return;
    }
    CAXBitmap bitmap;
    if (!bitmap.LoadFromFile(paths.front().c_str())) {
        bitmap.Empty();
        ShowMessage("The bitmap file you specified is unabled to be loaded.", kMbOk | kMbIconError);
    }
    event_->m_EventIcon.CopyFrom(bitmap);
    ShowIcon();
}

void CEditEventDefinitionDlg::BuildFields(QWidget* page) {
    auto* layout = new QHBoxLayout(page);
    fields_ = Named(new QTreeWidget(page), 2113);
    fields_->setRootIsDecorated(false);
    fields_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Long Label"), QStringLiteral("Field Code")});
    layout->addWidget(fields_, 1);
    auto* side = new QVBoxLayout();
    editField_ = WfButton(page, 1004, "Edit...");
    side->addWidget(editField_);
    side->addStretch(1);
    layout->addLayout(side);
    connect(editField_, &QPushButton::clicked, this, [this] { OnEditField(); });
    connect(fields_, &QTreeWidget::itemDoubleClicked, this, [this] { OnEditField(); });
    connect(fields_, &QTreeWidget::currentItemChanged, this,
            [this] { editField_->setEnabled(fields_->currentItem() != nullptr); });
}

// Without an event the mode becomes 0 and a new one is built, which needs a workflow with an event
// list. An existing event is edited in place. As with states, owned_ keeps the new event until
// AddEvent has taken it.
void CEditEventDefinitionDlg::Init(int mode, CWorkflowEditObj* workflow, CDBDoc* document,
                                   CEventDefinitionEditObj* event) {
    mode_ = event == nullptr ? 0 : mode;
    workflow_ = workflow;
    document_ = document;
    if (event == nullptr) {
        // The list itself makes the item, so the new event has the class this list works with.
        // When that is not an editable event, a defect event is used instead.
        owned_.reset(dynamic_cast<CEventDefinitionEditObj*>(workflow_->GetEvents()->CreateItem()));
        if (owned_ == nullptr) owned_ = std::make_unique<CDefectEventDefinitionEditObj>();
        owned_->CreateFields();
        // A new event comes last: the event menu and toolbar go by order number.
        owned_->m_order = workflow_->GetEvents()->GetCount() + 1;
        event = owned_.get();
    } else if (mode_ == 1 && event->m_Inform == 0) {
        // Remembers whether a state allows this event while it is not informational. If the user
        // then makes it informational, accept asks first. This has to be found out now, because
        // the event itself is changed while the dialog is open.
        const CTransitionList* transitions = workflow_->GetTransitions();
        for (int32_t i = 1; transitions != nullptr && i <= transitions->GetCount(); ++i)
            if (transitions->GetTransition(i)->AllowsEvent(event->GetId())) wasAllowedNonInformational_ = true;
    }
    event_ = event;
    // Comes last, so that the created fields and the order number are part of the starting point
    // and are not taken for changes by the user.
    snapshot_ = WfFullBytes(*event_);
}

int CEditEventDefinitionDlg::DoModal() {
    setWindowTitle(mode_ == 0 ? QStringLiteral("Add Event")
                   : mode_ == 1 ? QStringLiteral("Edit Event")
                                : QStringLiteral("View Event"));
    SetHelpTopic(mode_ == 0 ? "Add_wflow_event.html" : "Edit_wflow_event.html");
    name_->setText(FromAnsi(event_->m_Name.GetCString()));
    description_->setPlainText(FromAnsi(event_->m_Desc.GetCString()));
    allGroups_->setChecked(event_->m_EnableForAllGroups != 0);
    // Goes by the record id and not by the mode, so an event opened for editing is offered this
    // choice too as long as its id is -1.
    allGroups_->setVisible(event_->m_recordId == -1);
    CAXDropdownData states;
    AXStateFillOptions options;
    options.noStateChange = true;
    workflow_->FillStates(states, options);
    // The rows are made once, here, and have to exist before ShowDetails runs, since that only
    // sets their check marks.
    for (int32_t i = 1; i <= states.GetCount(); ++i) {
        int32_t id = 0;
        CAXString text;
        states.GetAt(i, &id, &text);
        QListWidgetItem* item = WfAddRow(resulting_, text, id);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    }
    graphic_->setText(FromAnsi(event_->m_QkLinkIcon.GetCString()));
    customIcon_->setChecked(event_->m_IncEvtIcon != 0);
    ShowIcon();
    ShowDetails();
    RefreshFields();
    if (mode_ == 2) {
        name_->setEnabled(false);
        // Disables the buttons, check boxes and radios on the three pages in one go. The list of
        // fields and its button are spared, so that a field can still be looked at.
        for (QWidget* w : tabs_->findChildren<QWidget*>())
            if (w != fields_ && w != editField_ && qobject_cast<QAbstractButton*>(w) != nullptr) w->setEnabled(false);
        resulting_->setEnabled(false);
        graphic_->setEnabled(false);
        for (QPushButton* button : {icon_, chooseIcon_, removeIcon_}) button->setEnabled(false);
        editField_->setText(QStringLiteral("View..."));
        editField_->setEnabled(fields_->currentItem() != nullptr);
        // The loop above has disabled this button as well. It is enabled again because the custom
        // fields dialog has a view mode of its own.
        customFields_->setEnabled(true);
        WfViewModeButtons(ok_, cancel_);
    } else {
        name_->setMaxLength(32);
        graphic_->setMaxLength(255);
        name_->setFocus();
    }
    return RunModal();
}

// Brings the controls of the Details page in line with the event. The flag showing_ makes OnOption
// return at once, should it be reached while the controls are being set.
void CEditEventDefinitionDlg::ShowDetails() {
    showing_ = true;
    informational_->setChecked(event_->m_Inform != 0);
    attachments_->setChecked(event_->m_AllowAttch != 0);
    timeTracking_->setChecked(event_->m_TimeTrk != 0);
    releaseNotes_->setChecked(event_->m_EvtIncRel != 0);
    // The stored values start at 1: an m_AssignEff of 2 checks the radio at index 1. The two time
    // modes follow the same rule.
    for (int i = 0; i < 3; ++i) effects_[i]->setChecked(event_->m_AssignEff == i + 1);
    for (int i = 0; i < 2; ++i) timeModes_[i]->setChecked(event_->m_TimeTrkOpt == i + 1);
    for (int r = 0; r < resulting_->count(); ++r)
        resulting_->item(r)->setCheckState(event_->ResultsIn(WfRowId(resulting_->item(r))) ? Qt::Checked
                                                                                          : Qt::Unchecked);
    // An informational event has neither resulting states nor an effect on the assignment, and the
    // time modes matter only while time is tracked. In view mode this is skipped, so that nothing
    // is enabled there.
    if (mode_ != 2) {
        const bool informational = event_->m_Inform != 0;
        resulting_->setEnabled(!informational);
        for (QRadioButton* radio : effects_) radio->setEnabled(!informational);
        for (QRadioButton* radio : timeModes_) radio->setEnabled(event_->m_TimeTrk != 0);
    }
    showing_ = false;
}

// Lets the event decide about a clicked option through its setters, which may refuse it. The
// message has two uses: after a refusal it is the error, after success a non-empty one is a
// warning and the change stands.
void CEditEventDefinitionDlg::OnOption(QWidget* control) {
    if (showing_ || mode_ == 2) return;
    CAXString message;
    bool accepted = true;
    if (control == informational_) {
        accepted = event_->SetInformational(informational_->isChecked(), &message);
    } else if (control == timeTracking_) {
        accepted = event_->SetTrackTime(timeTracking_->isChecked(), &message);
    } else if (control == releaseNotes_) {
        accepted = event_->SetIncludeInReleaseNotes(releaseNotes_->isChecked(), &message);
    } else {
        for (int i = 0; i < 3; ++i)
            if (control == effects_[i] && event_->m_AssignEff != i + 1)
                accepted = event_->SetAssignmentEffect(static_cast<int16_t>(i + 1), &message);
    }
    if (!accepted) {
        // The controls go back to the event's values before the message appears, so the refused
        // tick is no longer visible behind the box.
        ShowDetails();
        WfShowError(message);
        return;
    }
    if (!message.IsEmpty()) MessageBoxWithTerms(message.GetCString(), kMbOk | kMbIconWarning);
    // Setting one option can affect what else may be chosen, and the fields shown, so both are
    // refreshed from the event.
    ShowDetails();
    RefreshFields();
}

void CEditEventDefinitionDlg::RefreshFields() {
    // The selection is remembered by field number, since rows can appear or vanish between two
    // fills. When that field is gone, the first row is selected instead.
    const int32_t selected = fields_->currentItem() != nullptr ? fields_->currentItem()->data(0, Qt::UserRole).toInt() : 0;
    fields_->clear();
    CAXFieldDefinitionList fields;
    event_->GetEventFields(fields);
    QTreeWidgetItem* reselect = nullptr;
    for (int32_t i = 1; i <= fields.GetCount(); ++i) {
        const CAXFieldDefinition* field = fields.GetDefinition(i);
        if (field == nullptr || field->IsDeleted()) continue;
        // The percent signs are added for display and are not part of the stored code: Z_COST is
        // shown as %Z_COST%.
        auto* item = new QTreeWidgetItem(
            fields_, {FromAnsi(field->m_ShortName.GetCString()), FromAnsi(field->m_LongName.GetCString()),
                      FromAnsi("%" + std::string(field->m_FieldCode.GetCString()) + "%")});
        // The row keeps only the number, because the list filled above is local to this method.
        // OnEditField uses it to get the field from the event again.
        item->setData(0, Qt::UserRole, field->m_FieldID);
        if (field->m_Active == 0)
            for (int c = 0; c < 3; ++c) item->setForeground(c, palette().brush(QPalette::Disabled, QPalette::Text));
        if (field->m_FieldID == selected) reselect = item;
    }
    WidenColumnsToTexts(fields_);
    // With no rows, topLevelItem(0) is null, which leaves nothing selected; the next line then
    // disables the button.
    fields_->setCurrentItem(reselect != nullptr ? reselect : fields_->topLevelItem(0));
    editField_->setEnabled(fields_->currentItem() != nullptr);
}

// Has to run before ReadControls, which assigns m_Name directly. In the other order the comparison
// would find the names equal, and SetName and the refill of the fields would be skipped.
void CEditEventDefinitionDlg::ApplyName() {
    if (mode_ == 2) return;
    const CAXString typed(ToAnsi(name_->text().trimmed()).c_str());
    if (typed.Compare(event_->m_Name) == 0) return;
    event_->SetName(typed);
    RefreshFields();
}

void CEditEventDefinitionDlg::ReadControls() {
    event_->m_Name = ToAnsi(name_->text().trimmed()).c_str();
    event_->m_Desc = ToAnsi(description_->toPlainText().left(255)).c_str();
    event_->m_EnableForAllGroups = allGroups_->isChecked() ? 1 : 0;
    event_->m_Inform = informational_->isChecked() ? 1 : 0;
    event_->m_AllowAttch = attachments_->isChecked() ? 1 : 0;
    event_->m_TimeTrk = timeTracking_->isChecked() ? 1 : 0;
    event_->m_EvtIncRel = releaseNotes_->isChecked() ? 1 : 0;
    // The chosen states are collected in a new array that replaces the old one as a whole, so a
    // state whose tick was removed drops out without further work.
    CAdvDynamicArray chosen;
    for (int r = 0; r < resulting_->count(); ++r)
        if (resulting_->item(r)->checkState() == Qt::Checked) chosen.AppendValue(WfRowId(resulting_->item(r)));
    event_->m_RsltStates.CopyFrom(chosen);
    event_->m_AssignEff = effects_[0]->isChecked() ? 1 : effects_[1]->isChecked() ? 2 : 3;
    event_->m_TimeTrkOpt = timeModes_[0]->isChecked() ? 1 : 2;
    event_->m_QkLinkIcon = ToAnsi(graphic_->text()).c_str();
    event_->m_IncEvtIcon = customIcon_->isChecked() ? 1 : 0;
}

void CEditEventDefinitionDlg::accept() {
    if (mode_ == 2) {
        CHelpDialog::reject();
        return;
    }
    ApplyName();
    ReadControls();
    CAXString message;
    if (mode_ == 1) {
        // Anything but OK returns to the open dialog. The question comes up only for an event that
        // a state allowed when the dialog opened and that has turned informational since.
        if (wasAllowedNonInformational_ && event_->m_Inform != 0 &&
            ShowMessage(CEventDefinitionEditObj::kInformationalWarning, kMbOkCancel | kMbIconQuestion) != kIdOk)
            return;
        if (!workflow_->ValidateEvent(event_, message)) {
            MessageBoxWithTerms(message.GetCString(), kMbOk | kMbIconError);
            return;
        }
        // The transitions depend on the event's resulting states and on whether it is
        // informational, so they are brought up to date. This waits until the event has passed
        // validation; a refused edit does not touch them.
        workflow_->RefreshTransitionsForEvent(event_->GetId());
        CHelpDialog::accept();
        return;
    }
    if (!workflow_->AddEvent(owned_.get(), &message)) {
        WfShowError(message);
        return;
    }
    // AddEvent has taken the event over, so owned_ must let go of it or it would be deleted twice.
    owned_.release();
    CHelpDialog::accept();
}

void CEditEventDefinitionDlg::reject() {
    if (mode_ == 2) {
        CHelpDialog::reject();
        return;
    }
    // Same order as in accept: the name goes through SetName first, then the other controls are
    // read, and only then can the bytes be compared.
    ApplyName();
    ReadControls();
    if (WfFullBytes(*event_) == snapshot_) {
        CHelpDialog::reject();
        return;
    }
    AskToSaveChangesThen([this] { accept(); },
                         [this] {
                             ReadWireBytes(*event_, snapshot_);
                             CHelpDialog::reject();
                         });
}

void CEditEventDefinitionDlg::OnCustomFields() {
    // The name is applied first, so that the dialog opens on fields that fit the name now in the
    // box.
    ApplyName();
    CEditEventDefCustomFieldsDlg dialog(this);
    // The event's id is passed as the owner, and ListRows uses it to pick this event's fields. The
    // list handed over is the event's own, not a copy.
    dialog.Init(kRecordKindDefect, event_->GetId(), document_, &event_->m_eventFields, mode_ == 2 ? 2 : 1, true,
                false, 100, -1);
    dialog.SetEvent(workflow_, event_);
    if (dialog.DoModal() == kIdOk) RefreshFields();
}

void CEditEventDefinitionDlg::OnEditField() {
    QTreeWidgetItem* item = fields_->currentItem();
    if (item == nullptr) return;
    CAXFieldDefinitionEditObj* field = event_->FindField(item->data(0, Qt::UserRole).toInt());
    if (field == nullptr) return;
    // Inactive fields are listed in grey but cannot be opened. The test holds for a double click
    // as well, which does not go through the button.
    if (field->m_Active == 0) {
        ShowMessage("Please activate the field before performing this action.", kMbOk);
        return;
    }
    CEditEventFieldDlg dialog(this);
    dialog.Init(mode_ == 2 ? 2 : 1, workflow_, event_, field);
    if (dialog.DoModal() == kIdOk) RefreshFields();
}

// ---------------------------------------------------------------- the workflow dialog's pages

// The States page and the Events page: one list of items with Add, Edit,
// Delete, Inactivate, Up and Down.
class CConfigWorkflowDlg::ItemsPage : public QWidget {
public:
    // One class serves both pages; the flag states_ picks the headings, the questions and the
    // workflow calls. The page reads mode, workflow and document through the main dialog, so it
    // has to be created after Init.
    ItemsPage(CConfigWorkflowDlg* dialog, bool states, int id)
        : QWidget(dialog), dialog_(dialog), states_(states) {
        setObjectName(ControlName(id));
        auto* layout = new QHBoxLayout(this);
        list_ = Named(new QTreeWidget(this), states ? 2690 : 2113);
        list_->setRootIsDecorated(false);
        list_->setHeaderLabels(states ? QStringList{QStringLiteral("State"), QStringLiteral("Attribute")}
                                      : QStringList{QStringLiteral("Event"), QStringLiteral("Description")});
        layout->addWidget(list_, 1);
        auto* side = new QVBoxLayout();
        add_ = WfButton(this, 2684, "&Add...");
        edit_ = WfButton(this, 2685, "&Edit...");
        delete_ = WfButton(this, 2686, "&Delete");
        inactivate_ = WfButton(this, 2687, "&Inactivate");
        up_ = WfButton(this, 2688, "Move &Up");
        down_ = WfButton(this, 2689, "Move D&own");
        for (QPushButton* b : {add_, edit_, delete_, inactivate_, up_, down_}) side->addWidget(b);
        side->addStretch(1);
        layout->addLayout(side);
        connect(add_, &QPushButton::clicked, this, [this] { OnAdd(); });
        connect(edit_, &QPushButton::clicked, this, [this] { OnEdit(); });
        connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { OnEdit(); });
        connect(delete_, &QPushButton::clicked, this, [this] { OnDelete(); });
        connect(inactivate_, &QPushButton::clicked, this, [this] { OnInactivate(); });
        connect(up_, &QPushButton::clicked, this, [this] { OnMove(-1); });
        connect(down_, &QPushButton::clicked, this, [this] { OnMove(1); });
        connect(list_, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
    }

    // -2 or past the end: the last row; another negative index: none.
    void Fill(int select) {
        // Rebuilds the rows and items_ side by side: row k shows items_[k]. Deleted entries are in
        // neither, so an index here is not an index in the workflow's list.
        list_->clear();
        items_.clear();
        COrderedItemWithDBRecordIDList* list = List();
        for (int32_t i = 1; list != nullptr && i <= list->GetCount(); ++i) {
            auto* item = dynamic_cast<COrderedItemWithDBRecordID*>(list->GetItem(i));
            if (item == nullptr || item->IsDeleted()) continue;
            QStringList texts;
            bool active = true;
            // The item's real class decides what is shown. An event's description may contain term
            // tokens, so it is translated for display, while names are shown as stored.
            if (auto* state = dynamic_cast<CStateDefinition*>(item)) {
                texts = {FromAnsi(state->m_Name.GetCString()), QString::fromLatin1(StateTypeName(state->m_Attrib))};
                active = state->m_Active != 0;
            } else if (auto* event = dynamic_cast<CEventDefinition*>(item)) {
                texts = {FromAnsi(event->m_Name.GetCString()), WfTerms(dialog_->document_, event->m_Desc.GetCString())};
                active = event->m_Active != 0;
            }
            auto* row = new QTreeWidgetItem(list_, texts);
            if (!active)
                for (int c = 0; c < 2; ++c) row->setForeground(c, palette().brush(QPalette::Disabled, QPalette::Text));
            items_.push_back(item);
        }
        WidenColumnsToTexts(list_);
        const int count = static_cast<int>(items_.size());
        // Deleting the last of three rows calls Fill(2). Two rows are left, 2 is past the end, and
        // row 1 is selected.
        if (count > 0 && (select == -2 || select >= count)) select = count - 1;
        if (select >= 0 && select < count) list_->setCurrentItem(list_->topLevelItem(select));
        // Needed even when no row gets selected, as then there may be no signal that would update
        // the buttons.
        UpdateButtons();
    }

    void SetViewMode() { edit_->setText(QStringLiteral("&View...")); }

private:
    COrderedItemWithDBRecordIDList* List() const {
        if (states_) return dialog_->workflow_->GetStates();
        return dialog_->workflow_->GetEvents();
    }
    int Row() const { return list_->indexOfTopLevelItem(list_->currentItem()); }
    // The range test covers both the case without a current row (-1) and a signal that arrives
    // during Fill, when items_ may be shorter than the tree.
    COrderedItemWithDBRecordID* Selected() const {
        const int row = Row();
        return row >= 0 && row < static_cast<int>(items_.size()) ? items_[static_cast<size_t>(row)] : nullptr;
    }
    bool Active(const COrderedItemWithDBRecordID* item) const {
        if (auto* state = dynamic_cast<const CStateDefinition*>(item)) return state->m_Active != 0;
        if (auto* event = dynamic_cast<const CEventDefinition*>(item)) return event->m_Active != 0;
        return false;
    }
    // Shows the hint itself, so the callers just return when it gives false.
    bool NeedsSelection() const {
        if (Selected() != nullptr) return true;
        ShowMessage("You must first select an item in the list before taking this action!", kMbOk | kMbIconWarning);
        return false;
    }
    // Changing things takes mode 1, but Edit stays available in view mode because it then opens
    // the item for viewing. Of three rows, row 0 can move down, row 2 up and row 1 both ways.
    void UpdateButtons() {
        const bool edit = dialog_->mode_ == 1;
        const int n = static_cast<int>(items_.size());
        const int s = Row();
        const COrderedItemWithDBRecordID* selected = Selected();
        add_->setEnabled(edit);
        edit_->setEnabled(selected != nullptr);
        delete_->setEnabled(edit && selected != nullptr);
        inactivate_->setEnabled(edit && selected != nullptr);
        inactivate_->setText(selected != nullptr && !Active(selected) ? QStringLiteral("&Activate")
                                                                       : QStringLiteral("&Inactivate"));
        up_->setEnabled(edit && n > 1 && s > 0);
        down_->setEnabled(edit && n > 1 && s >= 0 && s < n - 1);
    }
    // A null item is how a new one is asked for: the cast of null gives null, and Init of either
    // dialog then builds the item itself.
    int RunItemDialog(COrderedItemWithDBRecordID* item, int mode) {
        if (states_) {
            CEditStateDefinitionDlg dialog(dialog_);
            dialog.Init(mode, dialog_->workflow_, dialog_->document_, dynamic_cast<CStateDefinitionEditObj*>(item));
            return dialog.DoModal();
        }
        CEditEventDefinitionDlg dialog(dialog_);
        dialog.Init(mode, dialog_->workflow_, dialog_->document_, dynamic_cast<CEventDefinitionEditObj*>(item));
        return dialog.DoModal();
    }
    void OnAdd() {
        if (dialog_->mode_ != 1 || RunItemDialog(nullptr, 0) != kIdOk) return;
        dialog_->OnStatesOrEventsChanged();
        // A new item gets the highest order number and so stands at the end, which is the row to
        // select.
        Fill(-2);
    }
    void OnEdit() {
        if (!NeedsSelection()) return;
        // Noted before the dialog opens, because the refill clears the selection. In view mode the
        // item dialog ends as a cancel and the lists stay as they are.
        const int row = Row();
        if (RunItemDialog(Selected(), dialog_->mode_) != kIdOk) return;
        dialog_->OnStatesOrEventsChanged();
        Fill(row);
    }
    void OnDelete() {
        if (dialog_->mode_ != 1 || !NeedsSelection()) return;
        if (ShowMessage(states_ ? "Are you sure you want to delete this state?"
                                : "Are you sure you want to delete this event?",
                        kMbYesNo | kMbIconQuestion) == kIdNo)
            return;
        const int row = Row();
        CAXString message;
        // The workflow may refuse the deletion, and its message is then shown and the list left
        // alone. After success the same row index is used again, which selects the item that moved
        // up.
        const bool done = states_ ? dialog_->workflow_->DeleteState(dynamic_cast<CStateDefinition*>(Selected()), &message)
                                  : dialog_->workflow_->DeleteEvent(dynamic_cast<CEventDefinition*>(Selected()), &message);
        if (!done) {
            WfShowError(message);
            return;
        }
        dialog_->OnStatesOrEventsChanged();
        Fill(row);
    }
    void OnInactivate() {
        if (dialog_->mode_ != 1 || !NeedsSelection()) return;
        COrderedItemWithDBRecordID* selected = Selected();
        const int row = Row();
        // The two directions differ. Inactivating asks the user and goes through the workflow,
        // which can refuse; activating just sets the flag, without a question.
        if (Active(selected)) {
            if (ShowMessage(states_ ? "Are you sure you want to inactivate this state?"
                                    : "Are you sure you want to inactivate this event?",
                            kMbYesNo | kMbIconQuestion) == kIdNo)
                return;
            CAXString message;
            const bool done =
                states_ ? dialog_->workflow_->DeactivateState(dynamic_cast<CStateDefinition*>(selected), &message)
                        : dialog_->workflow_->DeactivateEvent(dynamic_cast<CEventDefinition*>(selected), &message);
            if (!done) {
                WfShowError(message);
                return;
            }
        } else if (auto* state = dynamic_cast<CStateDefinition*>(selected)) {
            state->m_Active = 1;
        } else if (auto* event = dynamic_cast<CEventDefinition*>(selected)) {
            event->m_Active = 1;
        }
        dialog_->OnStatesOrEventsChanged();
        Fill(row);
    }
    void OnMove(int step) {
        if (dialog_->mode_ != 1 || !NeedsSelection()) return;
        const int row = Row();
        // The list does the move and reports false when there was none, in which case no page is
        // refreshed. Otherwise the selection follows the item, for instance from row 2 to row 1 on
        // Move Up.
        const bool moved = step < 0 ? List()->MoveUp(Selected()) : List()->MoveDown(Selected());
        if (!moved) return;
        dialog_->OnStatesOrEventsChanged();
        Fill(row + step);
    }

    CConfigWorkflowDlg* dialog_;
    bool states_;
    // Pointers into the workflow's list, which owns the items. They have to be renewed by Fill
    // after each change to that list.
    std::vector<COrderedItemWithDBRecordID*> items_;
    QTreeWidget* list_;
    QPushButton* add_;
    QPushButton* edit_;
    QPushButton* delete_;
    QPushButton* inactivate_;
    QPushButton* up_;
    QPushButton* down_;
};

// The initial state and the events allowed in each state.
class CConfigWorkflowDlg::TransitionsPage : public QWidget {
public:
    explicit TransitionsPage(CConfigWorkflowDlg* dialog) : QWidget(dialog), dialog_(dialog) {
        setObjectName(ControlName(424));
        auto* layout = new QVBoxLayout(this);
        intro_ = Named(new QLabel(this), 2694);
        intro_->setWordWrap(true);
        layout->addWidget(intro_);
        auto* initialRow = new QHBoxLayout();
        initialText_ = Named(new QLabel(this), 2693);
        initial_ = Named(new QComboBox(this), 2698);
        initialRow->addWidget(initialText_);
        initialRow->addWidget(initial_, 1);
        layout->addLayout(initialRow);
        auto* lists = new QHBoxLayout();
        states_ = Named(new QTreeWidget(this), 2692);
        states_->setRootIsDecorated(false);
        states_->setHeaderLabels({QStringLiteral("Current State"), QStringLiteral("Assigned Only")});
        // The state's name takes most of the width; "Assigned Only" the rest.
        states_->header()->setStretchLastSection(false);
        states_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        states_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
        allowed_ = Named(new QListWidget(this), 2691);
        lists->addWidget(states_, 3);
        auto* allowedColumn = new QVBoxLayout();
        allowedColumn->addWidget(new QLabel(QStringLiteral("Allowed Events"), this));
        allowedColumn->addWidget(allowed_);
        lists->addLayout(allowedColumn, 2);
        layout->addLayout(lists, 1);
        edit_ = WfButton(this, 1004, "&Edit...");
        layout->addWidget(edit_, 0, Qt::AlignLeft);
        connect(states_, &QTreeWidget::currentItemChanged, this, [this] { ShowAllowed(); });
        connect(states_, &QTreeWidget::itemDoubleClicked, this, [this] { OnEdit(); });
        connect(edit_, &QPushButton::clicked, this, [this] { OnEdit(); });
        // The signal activated comes from a choice by the user and not from code, so refilling the
        // box in Refresh does not set a new initial state.
        connect(initial_, &QComboBox::activated, this, [this] {
            dialog_->workflow_->SetDefaultState(initial_->currentData().toInt());
        });
    }

    void Open() {
        intro_->setText(WfTerms(dialog_->document_, "You can define the initial state for a new %DFLS_L%.  You can "
                                                  "also specify which events can be entered for each %DFLS_L% "
                                                  "state."));
        initialText_->setText(WfTerms(dialog_->document_, "Select the initial state for a new %DFLS_L%:"));
        initial_->setEnabled(dialog_->mode_ == 1);
        if (dialog_->mode_ == 2) edit_->setText(QStringLiteral("&View..."));
        Refresh(true);
    }

    // The initial state's box is rebuilt only when asked, after states or events have changed;
    // after an edit of the transitions the lists are enough.
    void Refresh(bool combo) {
        if (combo) {
            // The choice is kept by id over the rebuild. On the first call the box is empty and
            // the workflow's default state is taken.
            const int32_t kept = initial_->currentIndex() >= 0 ? initial_->currentData().toInt()
                                                                : dialog_->workflow_->GetDefaultStateId();
            initial_->clear();
            const CStateDefinitionList* states = dialog_->workflow_->GetStates();
            for (int32_t i = 1; states != nullptr && i <= states->GetCount(); ++i) {
                const CStateDefinition* state = states->GetState(i);
                if (WfIsLive(state) && state->m_Active != 0)
                    initial_->addItem(FromAnsi(state->m_Name.GetCString()), state->GetId());
            }
            // When the kept state has been deleted or inactivated, findData gives -1 and the box
            // shows no choice. CommitInitialState then clears the workflow's default, so the user
            // has to pick another state.
            initial_->setCurrentIndex(initial_->findData(kept != 0 ? kept : dialog_->workflow_->GetDefaultStateId()));
        }
        const int32_t selected = SelectedId();
        states_->clear();
        const CStateDefinitionList* states = dialog_->workflow_->GetStates();
        QTreeWidgetItem* reselect = nullptr;
        for (int32_t i = 1; states != nullptr && i <= states->GetCount(); ++i) {
            const CStateDefinition* state = states->GetState(i);
            // Inactive states are listed here, unlike in the box above, so their allowed events
            // can still be looked at and edited.
            if (!WfIsLive(state)) continue;
            auto* row = new QTreeWidgetItem(
                states_, {FromAnsi(state->m_Name.GetCString()),
                          state->m_OnlyAssign != 0 ? QStringLiteral("Yes") : QStringLiteral("No")});
            row->setData(0, Qt::UserRole, state->GetId());
            if (state->GetId() == selected) reselect = row;
        }
        // The selection is restored by id, as states may have changed places; if the state is
        // gone, the first row takes over.
        states_->setCurrentItem(reselect != nullptr ? reselect : states_->topLevelItem(0));
        ShowAllowed();
    }

    // The initial state chosen, 0 none.
    int32_t InitialState() const { return initial_->currentIndex() >= 0 ? initial_->currentData().toInt() : 0; }
    bool HasInitialState() const { return initial_->currentIndex() >= 0; }

private:
    int32_t SelectedId() const {
        return states_->currentItem() != nullptr ? states_->currentItem()->data(0, Qt::UserRole).toInt() : 0;
    }
    // Shows the names for the selected state. With no state the list is left empty and Edit is
    // disabled, so this also handles the moment when the tree has just been cleared.
    void ShowAllowed() {
        allowed_->clear();
        const int32_t id = SelectedId();
        CAXStringList names;
        if (id != 0) dialog_->workflow_->GetAllowedEventNames(id, names);
        for (int32_t i = 1; i <= names.GetCount(); ++i) allowed_->addItem(FromAnsi(names.GetAt(i)->GetCString()));
        edit_->setEnabled(id != 0);
    }
    void OnEdit() {
        const int32_t id = SelectedId();
        if (id == 0) {
            ShowMessage("You must first select an item in the list before taking this action!", kMbOk | kMbIconWarning);
            return;
        }
        auto* state = dynamic_cast<CStateDefinitionEditObj*>(dialog_->workflow_->FindState(id));
        auto* entry = dynamic_cast<CTransitionEditObj*>(dialog_->workflow_->GetTransition(id));
        // Both objects are needed in their editable form: the entry to be changed, the state for
        // its name. If either is missing, no dialog opens.
        if (state == nullptr || entry == nullptr) return;
        CEditTransitionDlg transitions(dialog_);
        transitions.Init(dialog_->mode_, dialog_->workflow_, dialog_->document_, entry, state->m_Name.GetCString());
        if (transitions.DoModal() != kIdOk) return;
        // The events allowed in a state determine which states can result from it, so the rules
        // page is refreshed as well as this one.
        dialog_->OnTransitionsChanged();
        Refresh(false);
    }

    CConfigWorkflowDlg* dialog_;
    QLabel* intro_;
    QLabel* initialText_;
    QComboBox* initial_;
    QTreeWidget* states_;
    QListWidget* allowed_;
    QPushButton* edit_;
};

// Each state's assignment rules and the priorities of its resulting states.
class CConfigWorkflowDlg::RulesPage : public QWidget {
public:
    explicit RulesPage(CConfigWorkflowDlg* dialog) : QWidget(dialog), dialog_(dialog) {
        setObjectName(ControlName(425));
        auto* layout = new QVBoxLayout(this);
        intro_ = Named(new QLabel(this), 2694);
        layout->addWidget(intro_);
        auto* lists = new QHBoxLayout();
        states_ = Named(new QListWidget(this), 2692);
        lists->addWidget(states_, 1);
        auto* right = new QVBoxLayout();
        assigned_ = Named(new QLabel(this), 2695);
        multi_ = Named(new QLabel(this), 2696);
        for (QLabel* label : {assigned_, multi_}) {
            label->setWordWrap(true);
            right->addWidget(label);
        }
        right->addWidget(new QLabel(QStringLiteral("Resulting States Priority"), this));
        priorities_ = Named(new QListWidget(this), 2693);
        right->addWidget(priorities_);
        lists->addLayout(right, 1);
        layout->addLayout(lists, 1);
        explanation_ = Named(new QLabel(this), 2697);
        explanation_->setWordWrap(true);
        layout->addWidget(explanation_);
        edit_ = WfButton(this, 1004, "&Edit...");
        layout->addWidget(edit_, 0, Qt::AlignLeft);
        connect(states_, &QListWidget::currentRowChanged, this, [this] { ShowTexts(); });
        connect(states_, &QListWidget::itemDoubleClicked, this, [this] { OnEdit(); });
        connect(edit_, &QPushButton::clicked, this, [this] { OnEdit(); });
    }

    void Open() {
        intro_->setText(WfTerms(dialog_->document_, "You can edit the assignment rules for each %DFLS_L% state."));
        explanation_->setText(WfTerms(
            dialog_->document_,
            "Resulting state priorities are used when evaluating responses to multi-user assignments.  Each state "
            "can possibly move into one of several other states, based on the events that can be entered when a "
            "%DFLS_L% is in that state and the resulting state(s) that are defined for each event."));
        if (dialog_->mode_ == 2) edit_->setText(QStringLiteral("&View..."));
        Refresh();
    }

    void Refresh() {
        const int32_t selected = WfRowId(states_->currentItem());
        // Without this, removing and adding rows would run ShowTexts for selections that exist
        // only during the refill.
        states_->blockSignals(true);
        states_->clear();
        const CStateDefinitionList* states = dialog_->workflow_->GetStates();
        for (int32_t i = 1; states != nullptr && i <= states->GetCount(); ++i) {
            const CStateDefinition* state = states->GetState(i);
            if (WfIsLive(state) && state->m_Active != 0) WfAddRow(states_, state->m_Name, state->GetId());
        }
        states_->blockSignals(false);
        // The former state is looked up by id. When it is no longer listed, -1 is replaced by the
        // first row.
        const int row = WfRowOfId(states_, selected);
        if (states_->count() > 0) states_->setCurrentRow(row >= 0 ? row : 0);
        ShowTexts();
    }

private:
    // Edit follows the id in the row, and the priorities are cleared before the state is tested,
    // so a list without a selection does not keep another state's priorities.
    void ShowTexts() {
        const int32_t id = WfRowId(states_->currentItem());
        edit_->setEnabled(id != 0);
        const CStateDefinition* state = dialog_->workflow_->FindState(id);
        priorities_->clear();
        if (state == nullptr) return;
        assigned_->setText(WfTerms(dialog_->document_,
                                 state->m_OnlyAssign != 0
                                     ? "Only assigned users can enter events while a %DFLS_L% is in this state."
                                     : "Any user can enter events while a %DFLS_L% is in this state."));
        multi_->setText(WfTerms(dialog_->document_, MultiRuleText(state->m_MultiRule)));
        const CTransition* entry = dialog_->workflow_->GetTransition(id);
        for (int32_t i = 1; entry != nullptr && i <= entry->m_RsltStPrty.GetCount(); ++i) {
            const CStateDefinition* result = dialog_->workflow_->FindState(entry->m_RsltStPrty.GetValueAt(i));
            // The same filter as in the rules dialog, so the page and the dialog opened from it
            // show the same states in the same order.
            if (WfIsLive(result) && result->m_Active != 0) WfAddRow(priorities_, result->m_Name, result->GetId());
        }
        if (priorities_->count() > 0) priorities_->setCurrentRow(0);
    }
    void OnEdit() {
        const int32_t id = WfRowId(states_->currentItem());
        auto* state = dynamic_cast<CStateDefinitionEditObj*>(dialog_->workflow_->FindState(id));
        auto* entry = dynamic_cast<CTransitionEditObj*>(dialog_->workflow_->GetTransition(id));
        if (state == nullptr || entry == nullptr) return;
        CEditWorkflowAssignmentRulesDlg rules(dialog_);
        rules.Init(dialog_->mode_, dialog_->workflow_, dialog_->document_, entry, state);
        // A cancelled dialog has already put the rules back, so there is nothing new to show.
        if (rules.DoModal() == kIdOk) Refresh();
    }

    CConfigWorkflowDlg* dialog_;
    QLabel* intro_;
    QListWidget* states_;
    QLabel* assigned_;
    QLabel* multi_;
    QListWidget* priorities_;
    QLabel* explanation_;
    QPushButton* edit_;
};

// ---------------------------------------------------------------- the workflow dialog

CConfigWorkflowDlg::CConfigWorkflowDlg(QWidget* parent) : CHelpDialog(413, QStringLiteral("View Workflow"), parent) {
    // The four pages are not built here: they need the mode and the workflow, which Init brings,
    // so DoModal makes them.
    auto* layout = new QVBoxLayout(this);
    tabs_ = Named(new QTabWidget(this), 2275);
    layout->addWidget(tabs_, 1);
    auto* buttons = new QHBoxLayout();
    auto* evaluate = WfButton(this, 3, "Evaluate Workflow");
    auto* graph = WfButton(this, 4, "Graph Workflow");
    buttons->addWidget(evaluate);
    buttons->addWidget(graph);
    buttons->addStretch(1);
    ok_ = WfButton(this, 1, "OK");
    // WfButton takes the automatic default away from each button, so OK is made the default
    // explicitly and Enter presses it.
    ok_->setDefault(true);
    cancel_ = WfButton(this, 2, "Cancel");
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(evaluate, &QPushButton::clicked, this, [this] { EvaluateWorkflow(true); });
    connect(graph, &QPushButton::clicked, this, [this] { OnGraphWorkflow(); });
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    resize(640, 480);
}

CConfigWorkflowDlg::~CConfigWorkflowDlg() = default;

// The workflow is changed in place and must not be null. Sorting comes before the snapshot;
// otherwise a mere change of order through the sort would look like an edit by the user.
void CConfigWorkflowDlg::Init(int mode, CDefectWorkflowEditObj* workflow, CDBDoc* document) {
    mode_ = mode;
    workflow_ = workflow;
    document_ = document;
    if (workflow_->GetStates() != nullptr) workflow_->GetStates()->Sort();
    if (workflow_->GetEvents() != nullptr) workflow_->GetEvents()->Sort();
    snapshot_ = WireBytes(*workflow_);
}

int CConfigWorkflowDlg::DoModal() {
    // Without a workflow the dialog does not open and the result is 3, which differs from both
    // ways of closing it.
    if (workflow_ == nullptr) return 3;
    setWindowTitle(mode_ == 1 ? QStringLiteral("Customize Workflow") : QStringLiteral("View Workflow"));
    if (mode_ != 1) WfViewModeButtons(ok_, cancel_);
    // All four pages are created before one is filled, because a change on one page is passed on
    // to the others through these pointers. The pages are child widgets, so Qt deletes them with
    // the dialog.
    states_ = new ItemsPage(this, true, 414);
    events_ = new ItemsPage(this, false, 423);
    transitions_ = new TransitionsPage(this);
    rules_ = new RulesPage(this);
    tabs_->addTab(states_, QStringLiteral("States"));
    tabs_->addTab(events_, QStringLiteral("Events"));
    tabs_->addTab(transitions_, QStringLiteral("Transitions"));
    tabs_->addTab(rules_, QStringLiteral("Assignment Rules"));
    for (ItemsPage* page : {states_, events_}) {
        if (mode_ != 1) page->SetViewMode();
        page->Fill(0);
    }
    transitions_->Open();
    rules_->Open();
    // In the order of the tabs, since the tab's index picks the topic. Being static, the table
    // still exists when the handler below runs, and needs no capture.
    static const char* const kTopics[4] = {"Define_wflow_state.html", "Define_wflow_event.html",
                                           "Define_wflow_transition.html", "Define_wflow_state_assign.html"};
    SetHelpTopic(kTopics[0]);
    // Connected after the tabs were added, when the first page was already current, so the first
    // topic is set by hand above.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        if (index >= 0 && index < 4) SetHelpTopic(kTopics[index]);
    });
    return RunModal();
}

// A new, renamed, moved or inactivated state shows up on both other pages, and an event can change
// the allowed events and the resulting states. The box for the initial state is rebuilt as well.
void CConfigWorkflowDlg::OnStatesOrEventsChanged() {
    transitions_->Refresh(true);
    rules_->Refresh();
}

void CConfigWorkflowDlg::OnTransitionsChanged() { rules_->Refresh(); }

void CConfigWorkflowDlg::CommitInitialState() {
    // Setting the default marks its entry changed: the state already chosen is left alone.
    if (transitions_->HasInitialState() && transitions_->InitialState() == workflow_->GetDefaultStateId()) return;
    // The default is cleared in two cases: no state is chosen, or the workflow refuses the one
    // that is. ValidateDefaultState in Confirm then judges the result.
    if (!transitions_->HasInitialState() || !workflow_->SetDefaultState(transitions_->InitialState()))
        workflow_->ClearDefaultState();
}

// Compares what the workflow would send now with what it would have sent at Init. The initial
// state has to be committed first, or a choice made last could be missed.
bool CConfigWorkflowDlg::Changed() const { return WireBytes(*workflow_) != snapshot_; }

// CheckOrphans gives true when there is nothing to report. That is said aloud when the user
// pressed the button; on the way to closing the dialog it passes silently. With issues, the answer
// decides whether Confirm goes on.
int CConfigWorkflowDlg::EvaluateWorkflow(bool fromButton) {
    CAXString text;
    if (workflow_->CheckOrphans(text)) {
        if (fromButton)
            ShowMessage("The customized workflow does not contain any potential issues.", kMbOk | kMbIconInformation);
        return kIdOk;
    }
    CScrollableMessageDlg issues(this, false, true);
    issues.Setup(WithTerms(document_, text.GetCString()), true, !fromButton, true, true,
                 "Potential Issues Found With Configured Workflow", "Eval_wflow.html");
    // On the way to closing, the user can go on in spite of the issues, and the button says so.
    if (!fromButton) issues.SetButtonTexts("Continue", nullptr, nullptr, nullptr);
    issues.SetSaveDialog("Save Workflow Evaluation", "workfloweval.txt");
    // Through the services' dialog hook, as every dialog of the client.
    return ExecDialog(&issues) == QDialog::Accepted ? kIdOk : kIdCancel;
}

void CConfigWorkflowDlg::OnGraphWorkflow() {
    CAXString dot;
    workflow_->WriteDotGraph(dot);
    std::string path;
    std::string error;
    document_->RunWorkflowGraph(dot.GetCString(), &path, &error);
    // An error is shown even if there is also a path. Without either, the method ends quietly and
    // no preview opens.
    if (!error.empty() || path.empty()) {
        if (!error.empty()) MessageBoxWithTerms(error.c_str(), kMbOk | kMbIconError);
        return;
    }
    ShowHtmlPreviewDialog("Workflow Graph", path, true, false);
}

// The steps run from cheap to final: the initial state must be valid, the user must accept the
// reported issues, then the save is tried, and only then does the dialog close. A stop at one of
// them leaves it open with the edits intact.
void CConfigWorkflowDlg::Confirm() {
    CAXString message;
    if (!workflow_->ValidateDefaultState(message)) {
        MessageBoxWithTerms(message.GetCString(), kMbOk | kMbIconError);
        return;
    }
    if (EvaluateWorkflow(false) != kIdOk) return;
    // The save callback is optional and is called only when something changed. If it returns
    // false, the dialog stays open so that the user can try again.
    if (Changed() && saveOnOk_ && !saveOnOk_()) return;
    // kIdOk tells the opener that the workflow has changed. Pressing OK without changes ends like
    // a cancel.
    done(Changed() ? kIdOk : kIdCancel);
}

void CConfigWorkflowDlg::accept() {
    if (mode_ != 1) {
        done(kIdCancel);
        return;
    }
    CommitInitialState();
    Confirm();
}

void CConfigWorkflowDlg::reject() {
    if (mode_ != 1) {
        done(kIdCancel);
        return;
    }
    // Done before the comparison, so that a newly chosen initial state counts as a change and
    // brings up the question.
    CommitInitialState();
    if (!Changed()) {
        done(kIdCancel);
        return;
    }
    // Yes takes the same path as OK, with its checks and the save. No closes without writing the
    // snapshot back, unlike in the item dialogs: the workflow object keeps its edits, and the
    // opener has to go by the result. Another answer returns to the dialog.
    switch (ShowMessage(kChangesMadeQuestion, kMbYesNoCancel)) {
        case kIdYes: Confirm(); return;
        case kIdNo: done(kIdCancel); return;
        default: return;
    }
}

}  // namespace ax::client
