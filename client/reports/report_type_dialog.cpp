/*
 * Builds the dialog that asks for the kind of a new report and keeps the answer for the caller.
 * The constructor reads the user's viewing rights first, because they decide which kinds enter the
 * combo. OK then runs OnOk, which copies the selected entry's kind number before the dialog
 * closes.
 */
#include "client/reports/report_type_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/shell/document/db_doc.h"
#include "client/shell/framework/commands.h"
#include "model/session_rights.h"

CReportTypeDlg::CReportTypeDlg(CDBDoc* document, QWidget* parent)
    : CHelpDialog(kTemplate, QStringLiteral("Create Report"), parent) {
    SetHelpTopic("Aboutreports.html");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("What type of report do you wish to create?"), this));
    kinds_ = ax::client::Named(new QComboBox(this), kKindList);
    layout->addWidget(kinds_);
    // Detail and list reports show records; a user who may view none of
    // their kinds (defects, customers, users, user groups, test
    // configurations) is offered only the counting reports.
    const CSecurity* rights = document != nullptr ? document->GetSecurity() : nullptr;
    bool viewsRecords = false;
    // One right out of the five is enough. Without a document or its security object none is
    // found, so the list holds just Distribution (2) and Trend (4), and Distribution is
    // preselected.
    for (int32_t right : {2, 57, 6, 10, 15})
        if (rights != nullptr && rights->HasRight(right)) viewsRecords = true;
    const struct {
        int32_t kind;
        const char* text;
        bool records;
    } kinds[] = {{1, "Detail", true}, {2, "Distribution", false}, {3, "List", true}, {4, "Trend", false}};
    // The kind travels as item data because a combo position does not identify it: position 0 is
    // kind 1 with the record reports offered and kind 2 without them.
    for (const auto& k : kinds)
        if (viewsRecords || !k.records) kinds_->addItem(QString::fromLatin1(k.text), k.kind);
    kinds_->setCurrentIndex(0);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    auto* ok = ax::client::Named(new QPushButton(QStringLiteral("OK"), this), 1);
    auto* cancel = ax::client::Named(new QPushButton(QStringLiteral("Cancel"), this), 2);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CReportTypeDlg::OnOk() {
    // With nothing selected the chosen kind stays as it was, -1 at first, yet the dialog still
    // closes as accepted.
    if (kinds_->currentIndex() >= 0) chosenKind_ = kinds_->currentData().toInt();
    accept();
}
