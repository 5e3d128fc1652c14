/*
 * Lets a user choose a trigger, edit the rules behind it, and then keep or drop all the changes
 * together. The main dialog passes the manager to its panel, which opens a rules dialog for the
 * selected trigger and edits the manager in place. Because of that, the main dialog keeps the
 * manager's wire bytes from before the edit and reads them back when the user discards the
 * changes. SetData must run before DoModal, as it supplies the manager, the mode and the snapshot.
 */
#include "client/config/rule_set_dialog.h"

#include <memory>

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/config/auto_assign_rule_dialogs.h"
#include "client/config/config_texts.h"
#include "client/config/notify_rule_dialogs.h"
#include "client/config/records/config_list_edit.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/document_dialogs.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/window_installation.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_dropdown.h"
#include "model/lookup.h"
#include "model/rule.h"
#include "model/rule_manager.h"

namespace ax::client {

namespace {

// Answers the document's request for a rules dialog with a new CConfigRulesMainDlg in mode 1. The
// save arrives as a function, so OK can run it while the dialog is still open and a refused save
// does not lose the edits.
class RuleSetDocumentDialogs : public CForwardingDocumentDialogs {
public:
    int RunRulesDialog(CDBDoc& document, int kind, CFilterRulesManager* manager, const SaveOnOk& save) override {
        CConfigRulesMainDlg dialog(kind);
        dialog.SetData(manager, &document, 1);
        dialog.SetSaveOnOk(save);
        return dialog.DoModal();
    }
};

}  // namespace

// The result is turned into a std::string by SetData, so every path has to return a valid pointer
// and never null.
const char* RuleSetHelpTopic(int32_t ruleSetKind) {
    switch (ruleSetKind) {
        case kRuleSetAutoAssign: return "Rule_except.html";
        case kRuleSetSystemNotify: return "Define_wflow_notify.html";
        case kRuleSetOwnNotify: return "email_options.html";
        case kRuleSetOtherUserNotify: return "Configure_user_notify.html";
        default: return "";
    }
}

void InstallRuleDialogs(WindowInstallation& windows) {
    windows.Dialogs(std::make_unique<RuleSetDocumentDialogs>());
}

// ---------------------------------------------------------------- the trigger panel

CRuleConfigSelEventSubDlg::CRuleConfigSelEventSubDlg(int32_t ruleSetKind, QWidget* parent)
    : QWidget(parent), kind_(ruleSetKind) {
    setObjectName(ControlName(455));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    group_ = Named(new QGroupBox(this), 2774);
    auto* layout = new QVBoxLayout(group_);
    // The %DFLS_L% marks stay in the text until SetData, because the words that replace them come
    // from the document, which is not known here.
    text_ = Named(
        new QLabel(QStringLiteral("Notifications can be sent when a %DFLS_L% changes states or a %DFLS_L% "
                                  "event occurs. Select an item to configure rules."),
                   group_),
        2763);
    text_->setWordWrap(true);
    layout->addWidget(text_);
    triggers_ = Named(new QListWidget(group_), 2113);
    triggers_->setMinimumSize(360, 90);
    layout->addWidget(triggers_, 1);
    configure_ = RuleDialogButton(group_, 2764, "Configure Rules...");
    layout->addWidget(configure_, 0, Qt::AlignLeft);
    outer->addWidget(group_);
    connect(configure_, &QPushButton::clicked, this, [this] { OnConfigureRules(); });
    connect(triggers_, &QListWidget::itemDoubleClicked, this, [this] { OnConfigureRules(); });
}

void CRuleConfigSelEventSubDlg::SetData(CFilterRulesManager* manager, CDBDoc* document, int32_t mode) {
    manager_ = manager;
    document_ = document;
    mode_ = mode;
    changed_ = false;
    if (kind_ == kRuleSetAutoAssign)
        text_->setText(
            QStringLiteral("Auto-assignment rules can be configured for each %DFLS_L% state. "
                           "Auto-assignment rules are evaluated when a %DFLS_L% moves into that state."));
    text_->setText(FromAnsi(WithTerms(document, ToAnsi(text_->text()).c_str())));
    FillTriggerList(0);
}

// Turns an id that FillRuleTriggers gave an entry back into the key FindRuleList needs, so the two
// numberings must stay in step. For auto-assignment 7 becomes (kTriggerStateChange, 7). For the
// other kinds 3 becomes (3, 0) and 104 becomes (kTriggerStateChange, 3).
void CRuleConfigSelEventSubDlg::TriggerOfEntry(int32_t ruleSetKind, int32_t entryId, int32_t* type,
                                               int32_t* value) {
    if (ruleSetKind == kRuleSetAutoAssign) {
        *type = kTriggerStateChange;
        *value = entryId;
    } else if (entryId < 100) {
        *type = entryId;
        *value = 0;
    } else {
        *type = kTriggerStateChange;
        *value = entryId == 100 ? 0 : entryId - 101;
    }
}

// Rebuilds every entry from the manager, so counts changed by a rules dialog show up. Without a
// document, lookup or manager the list stays empty. Entries count from 1 but rows from 0, and a
// selection outside the rows falls back to row 0.
void CRuleConfigSelEventSubDlg::FillTriggerList(int selection) {
    triggers_->clear();
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    if (lookup == nullptr || manager_ == nullptr) return;
    CAXDropdownData entries;
    lookup->FillRuleTriggers(entries, manager_, kind_);
    for (int32_t i = 1; i <= entries.GetCount(); ++i) {
        int32_t id = 0;
        CAXString text;
        entries.GetAt(i, &id, &text);
        auto* item = new QListWidgetItem(FromAnsi(WithTerms(document_, RuleText(text).c_str())), triggers_);
        item->setData(Qt::UserRole, id);
    }
    if (triggers_->count() > 0)
        triggers_->setCurrentRow(selection >= 0 && selection < triggers_->count() ? selection : 0);
}

void CRuleConfigSelEventSubDlg::OnConfigureRules() {
    QListWidgetItem* item = triggers_->currentItem();
    if (item == nullptr || manager_ == nullptr) return;
    const int row = triggers_->currentRow();
    int32_t type = 0;
    int32_t value = 0;
    TriggerOfEntry(kind_, item->data(Qt::UserRole).toInt(), &type, &value);
    CFilterRuleList* list = manager_->FindRuleList(type, value);
    // Owns a list made for a trigger that has none yet. If the dialog is cancelled, it is deleted
    // on return and the manager never sees it.
    std::unique_ptr<CFilterRuleList> fresh;
    if (list == nullptr) {
        if (kind_ == kRuleSetAutoAssign) {
            auto assign = std::make_unique<CAutoAssignRuleList>(type, value);
            assign->InitDefaultRule();
            fresh = std::move(assign);
        } else {
            fresh = std::make_unique<CNotifyRuleList>(type, value);
        }
        list = fresh.get();
    }
    int result = kIdCancel;
    if (kind_ == kRuleSetAutoAssign) {
        ConfigAutoAssignRulesDlg dialog(this);
        dialog.SetData(dynamic_cast<CAutoAssignRuleList*>(list), document_, mode_, manager_);
        result = dialog.DoModal();
    } else {
        CConfigNotifyRulesDlg dialog(kind_, this);
        dialog.SetOwner(owner_);
        dialog.SetData(dynamic_cast<CNotifyRuleList*>(list), document_, mode_, manager_);
        result = dialog.DoModal();
    }
    if (result != kIdOk) return;
    // Ownership passes to the manager only after OK. Adding the list earlier would change the
    // manager's bytes, and Cancel in the main dialog would then ask about changes nobody made.
    if (fresh != nullptr) manager_->AppendRuleList(fresh.release());
    changed_ = true;
    // Filling the list deletes its items, so item must not be used after this. The row saved at
    // the start brings the selection back to the same trigger.
    FillTriggerList(row);
}

// Accepting F1 keeps it from going on to the parent widget. Without a topic the key takes the
// normal route, so a window around the panel can still answer it.
void CRuleConfigSelEventSubDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1 && !helpTopic_.empty()) {
        ClientServices().help->ShowTopic(helpTopic_);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------- the dialog

CConfigRulesMainDlg::CConfigRulesMainDlg(int32_t ruleSetKind, QWidget* parent)
    : CHelpDialog(456, QStringLiteral("Dialog"), parent), kind_(ruleSetKind) {
    auto* layout = new QVBoxLayout(this);
    panel_ = new CRuleConfigSelEventSubDlg(ruleSetKind, this);
    layout->addWidget(panel_, 1);
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    AddRuleOkCancel(this, layout, &ok, &cancel);
    if (ruleSetKind == kRuleSetSystemNotify)
        setWindowTitle(QStringLiteral("Configure System Notification Rules"));
    else if (ruleSetKind == kRuleSetAutoAssign)
        setWindowTitle(QStringLiteral("Configure Auto-Assignment Rules"));
}

void CConfigRulesMainDlg::SetData(CFilterRulesManager* manager, CDBDoc* document, int32_t mode) {
    manager_ = manager;
    mode_ = mode;
    // Sorting has to come before the snapshot. Done later, it could change the bytes by itself,
    // and Cancel would take the new order for an edit by the user.
    if (kind_ == kRuleSetAutoAssign && manager != nullptr)
        for (int32_t i = 1; i <= manager->GetRuleListCount(); ++i)
            if (CFilterRuleList* list = manager->GetRuleList(i)) list->Sort();
    panel_->SetHelpTopic(RuleSetHelpTopic(kind_));
    if (mode != 2 && manager != nullptr) snapshot_ = WireBytes(*manager);
    panel_->SetData(manager, document, mode);
}

std::string CConfigRulesMainDlg::HelpTopic() const {
    return panel_->HelpTopic();
}

int CConfigRulesMainDlg::DoModal() {
    adjustSize();
    // The dialog never shrinks below the size it opens with.
    setMinimumSize(size());
    return RunModal();
}

// In mode 2, or with no save function set, OK simply closes. When the save returns false the
// dialog stays open and the manager keeps its edits, so the user can try again or cancel.
void CConfigRulesMainDlg::accept() {
    if (mode_ != 2 && saveOnOk_ && !saveOnOk_()) return;
    CHelpDialog::accept();
}

// Finds changes by comparing wire bytes, not by the panel's changed flag, so an edit that was
// undone by hand closes without a question. The mode and null checks come first because no
// snapshot exists in those cases.
void CConfigRulesMainDlg::reject() {
    if (mode_ == 2 || manager_ == nullptr || WireBytes(*manager_) == snapshot_) {
        CHelpDialog::reject();
        return;
    }
    // Saving goes through accept, so a refused save keeps the dialog open here too.
    AskToSaveChangesThen([this] { accept(); },
                         [this] {
                             // The manager is emptied before the old bytes are read, so lists
                             // added during the edit do not survive. This replaces the rule lists,
                             // and pointers to them from before are no longer valid. The base
                             // class's reject then closes without a second comparison.
                             manager_->DeleteAll();
                             ReadWireBytes(*manager_, snapshot_);
                             CHelpDialog::reject();
                         });
}

}  // namespace ax::client
