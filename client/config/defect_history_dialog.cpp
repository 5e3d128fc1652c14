/*
 * Runs a modal dialog through which the document is asked to delete logged history, with or
 * without a date limit, for one of three scopes. DoModal creates the controls, connects them and
 * then lets OnRegardless set the starting state. The radio buttons and the date decide which
 * delete buttons are enabled. A press leads to OnDelete, which asks first and then reads the date
 * and the selection anew. Deleting does not close the dialog, so several deletions can follow one
 * another until Close.
 */
#include "client/config/defect_history_dialog.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "client/config/config_texts.h"
#include "client/shell/controls/date_time_ctrl.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/window_manager.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_array.h"

namespace ax::client {

namespace {

QString HistoryText(CDBDoc* document, const char* text) {
    return FromAnsi(WithTerms(document, text));
}

}  // namespace

CDeleteDefectHistoryDlg::CDeleteDefectHistoryDlg(QWidget* parent)
    : CHelpDialog(kTemplate, QStringLiteral("Delete Historical %DFUS_L% Info"), parent) {
    SetHelpTopic("Deleting historical defect log information.html");
}

int CDeleteDefectHistoryDlg::DoModal() {
    if (document_ == nullptr || document_->GetLookup() == nullptr) return 3;
    // The constructor has no document to take the terms from, so its title still holds the raw
    // mark; it is set again here.
    setWindowTitle(HistoryText(document_, "Delete Historical %DFUS_L% Info"));
    auto* layout = new QVBoxLayout(this);
    auto* when = new QGroupBox(HistoryText(document_, "Historical %DFUS_L% Information"), this);
    when->setObjectName(ControlName(2236));
    auto* whenLayout = new QGridLayout(when);
    regardless_ = Named(new QRadioButton(QStringLiteral("Delete historical information regardless of log date"), when),
                        kRegardless);
    byDate_ = Named(
        new QRadioButton(QStringLiteral("Delete historical information with dates prior to and including this date:"),
                         when),
        kByDate);
    picker_ = Named(new CNVDateTimeCtrl(when), kDate);
    picker_->SetFormatMode(CNVDateTimeCtrl::kDate);
    auto* radios = new QButtonGroup(this);
    radios->addButton(regardless_);
    radios->addButton(byDate_);
    whenLayout->addWidget(regardless_, 0, 0, 1, 2);
    whenLayout->addWidget(byDate_, 1, 0, 1, 2);
    whenLayout->addWidget(picker_, 2, 1);
    whenLayout->setColumnMinimumWidth(0, 18);
    layout->addWidget(when);

    auto* scopes = new QGridLayout();
    // Each row ties a button to its label and to the scope that OnDelete receives, so a further
    // scope needs a row here, and a member if it is to be enabled and disabled.
    const struct {
        int id;
        const char* button;
        int labelId;
        const char* label;
        int16_t scope;
    } kScopes[] = {
        {kDeleteAll, "Delete For All %DFUP_L%", 2237, "This affects every %DFLS_L% in the database.", kScopeAll},
        {kDeleteClosed, "Delete For Closed %DFUP_L%", 2238,
         "This affects every %DFLS_L% currently in a closed state.", kScopeClosed},
        {kDeleteSelected, "Delete For Selected %DFUP_L%", 2239,
         "This affects every %DFLS_L% selected in the %DFUS_L% list window.", kScopeSelected},
    };
    int row = 0;
    for (const auto& s : kScopes) {
        auto* button = Named(new QPushButton(HistoryText(document_, s.button), this), s.id);
        // Push buttons in a dialog are auto-default, so Enter would press the one with the focus.
        // Turned off here, Enter goes to Close and not to a deletion.
        button->setAutoDefault(false);
        auto* label = Named(new QLabel(HistoryText(document_, s.label), this), s.labelId);
        scopes->addWidget(button, row, 0);
        scopes->addWidget(label, row, 1);
        ++row;
        // Copied so that each handler keeps its own value and no reference to the loop variable.
        const int16_t scope = s.scope;
        connect(button, &QPushButton::clicked, this, [this, scope] { OnDelete(scope); });
    }
    scopes->setColumnStretch(1, 1);
    layout->addLayout(scopes);
    // The loop made the buttons without keeping them, so they are fetched by id. OnRegardless uses
    // them unchecked and must come after this.
    all_ = FindControl<QPushButton>(this, kDeleteAll);
    closed_ = FindControl<QPushButton>(this, kDeleteClosed);
    selected_ = FindControl<QPushButton>(this, kDeleteSelected);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* close = Named(new QPushButton(QStringLiteral("Close"), this), kIdCancel);
    close->setDefault(true);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(regardless_, &QRadioButton::clicked, this, [this] { OnRegardless(); });
    connect(byDate_, &QRadioButton::clicked, this, [this] { OnByDate(); });
    connect(picker_, &QDateTimeEdit::dateTimeChanged, this, [this] { OnDateChanged(); });
    // editingFinished also comes when the edit ends without a new value, where dateTimeChanged
    // stays silent.
    connect(picker_, &QDateTimeEdit::editingFinished, this, [this] { OnDateChanged(); });
    OnRegardless();
    return RunModal();
}

// Asks the window manager on each call, so the answer follows the list as it is now. Without a
// document or window manager the selection counts as empty.
bool CDeleteDefectHistoryDlg::AnySelected() const {
    CAdvDynamicArray ids;
    if (document_ != nullptr && document_->GetWindowManager() != nullptr)
        document_->GetWindowManager()->GetDefectListSelection(ids);
    return ids.GetCount() > 0;
}

void CDeleteDefectHistoryDlg::OnRegardless() {
    // Qt does not let the checked button of an exclusive group be unchecked directly; checking
    // this one first is what clears the other.
    regardless_->setChecked(true);
    byDate_->setChecked(false);
    picker_->setEnabled(false);
    CNVDate today;
    today.SetToday();
    // byDate_ is off by now, so when this reset emits dateTimeChanged, OnDateChanged returns at
    // once and leaves the buttons alone.
    picker_->SetDate(today);
    all_->setEnabled(document_ != nullptr);
    closed_->setEnabled(document_ != nullptr);
    selected_->setEnabled(document_ != nullptr && AnySelected());
}

void CDeleteDefectHistoryDlg::OnByDate() {
    regardless_->setChecked(false);
    byDate_->setChecked(true);
    picker_->setEnabled(true);
    OnDateChanged();
}

void CDeleteDefectHistoryDlg::OnDateChanged() {
    if (document_ == nullptr || byDate_ == nullptr || !byDate_->isChecked()) return;
    // Starting from a new date keeps an earlier one from surviving when the picker is empty; the
    // buttons are then disabled.
    date_ = CNVDate();
    if (!picker_->IsNotSet()) picker_->GetDate(date_);
    const bool set = date_.IsSet();
    all_->setEnabled(set);
    closed_->setEnabled(set);
    selected_->setEnabled(set && AnySelected());
}

void CDeleteDefectHistoryDlg::OnDelete(int16_t scope) {
    // The second button, No, is the default, and any answer but Yes ends here with nothing
    // deleted.
    if (ShowMessage("Deleted history information will permanently be destroyed.\nAre you sure you want to delete "
                    "history information?",
                    kMbYesNo | kMbIconWarning | kMbDefButton2) != kIdYes)
        return;
    CAdvDynamicArray ids;
    if (scope == kScopeSelected && document_->GetWindowManager() != nullptr)
        document_->GetWindowManager()->GetDefectListSelection(ids);
    CNVDate upTo;
    if (byDate_->isChecked()) {
        // Takes the date as the picker shows it now, after the question, and not as it was at the
        // last signal.
        OnDateChanged();
        upTo = date_;
    }
    // A null date means no limit, and a null list goes with the scopes that do not depend on a
    // selection. Both pointers lead to locals of this method, so they hold only for the length of
    // the call.
    document_->DeleteDefectHistory(scope, byDate_->isChecked() ? &upTo : nullptr,
                                   scope == kScopeSelected ? &ids : nullptr);
}

void RunDeleteDefectHistory(CDBDoc* document) {
    CDeleteDefectHistoryDlg dialog;
    dialog.SetDocument(document);
    dialog.DoModal();
}

}  // namespace ax::client
