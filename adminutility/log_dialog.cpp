/*
 * Shows the server's log in a filtered, sorted list with the selected entry's details below, and
 * deletes entries, either all of them or those up to a typed day. Fetch must succeed before
 * anything is shown: it fills log_, which holds every entry received, and ShowList derives the
 * filtered and sorted view from it without asking the server again. The list rows carry record
 * ids, by which ShowSelected finds the full entry in log_. A deletion is a request over the admin
 * connection, and once the server reports success the whole log is fetched anew.
 */
#include "adminutility/log_dialog.h"

#include <algorithm>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "adminutility/admin_widgets.h"
#include "adminutility/core/admin_connection.h"
#include "adminutility/core/admin_rules.h"
#include "client/shell/controls/custom_list.h"
#include "client/shell/framework/commands.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_datetime.h"
#include "messages/admin/admin_messages.h"
#include "messages/admin/admin_records.h"

using namespace ax::client;
using namespace ax::admin;

namespace {

// Used for both the list's date column and the detail field, so an entry reads the same in both
// places.
std::string LocalDateTime(const CNVDateTime& value) {
    CAXString text;
    value.FormatLocalDateTime(text, true, true);
    return Bytes(text);
}

// A read-only line edit rather than a label, so a long text can still be scrolled, selected and
// copied.
QLineEdit* DetailField(QWidget* parent, int id) {
    auto* field = Named(new QLineEdit(parent), id);
    field->setReadOnly(true);
    return field;
}

}  // namespace

// ---------------------------------------------------------------- CLogDlgDF

CLogDlgDF::CLogDlgDF(QWidget* parent)
    : CHelpDialog(139, QString(), parent), cutOff_(std::make_unique<CNVDateTime>()) {
    SetHelpTopic("View_log.html");
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(
        QStringLiteral("Every log entry dated up to and including the date below is deleted."), this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* form = new QFormLayout();
    date_ = Named(new QLineEdit(this), 1056);
    form->addRow(QStringLiteral("Date:"), date_);
    layout->addLayout(form);
    QPushButton* ok = nullptr;
    layout->addWidget(OkCancelButtons(this, 1138, &ok));
    // OK goes through OnOk, which accepts the dialog only once the date could be read.
    connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
}

// Defined here because deleting the object held by cutOff_ needs the complete CNVDateTime, which
// this file includes.
CLogDlgDF::~CLogDlgDF() = default;

int CLogDlgDF::DoModal() {
    setWindowTitle(QStringLiteral("Delete Log Entries"));
    date_->setFocus();
    return RunModal();
}

// Takes the text as a date in the machine's own form. Text that can't be read, an empty field
// included if the parser refuses it, brings a warning and leaves the dialog open with the text
// selected for retyping.
void CLogDlgDF::OnOk() {
    CNVDate day;
    if (!day.ParseLocaleDate(ToAnsi(date_->text()).c_str())) {
        // The form the date is read in, shown by today's date written in it.
        CNVDate today;
        // Stays empty if today's date can't be had; the warning then simply ends without an
        // example.
        CAXString example;
        if (today.SetRelativeDay(NVRelativeDay::Today)) today.FormatShortDate(example);
        ShowWarning(std::string("The date entered was not a valid entry. Enter the date as this machine writes "
                                "it, today's for instance: ") +
                    example.GetCString());
        date_->setFocus();
        date_->selectAll();
        return;
    }
    *cutOff_ = LastSecondOf(day);
    // Accepted only after the cut-off is stored, since OnDeleteByDate reads CutOff() as soon as
    // DoModal returns kIdOk.
    accept();
}

// ---------------------------------------------------------------- CLogDlg

CLogDlg::CLogDlg(CAdminConnection& connection, QWidget* parent)
    : CHelpDialog(137, QStringLiteral("Log"), parent), connection_(connection),
      shown_(std::make_unique<CAXLogMessageFilteredList>()) {
    SetHelpTopic("View_log.html");
    auto* layout = new QVBoxLayout(this);
    auto* filter = new QHBoxLayout();
    filter->addWidget(new QLabel(QStringLiteral("Show:"), this));
    level_ = Named(new QComboBox(this), 1048);
    mode_ = Named(new QComboBox(this), 1049);
    filter->addWidget(level_);
    filter->addWidget(mode_);
    filter->addStretch(1);
    filter->addWidget(new QLabel(QStringLiteral("Entries:"), this));
    count_ = Named(new QLabel(this), 1051);
    filter->addWidget(count_);
    layout->addLayout(filter);

    list_ = Named(new CCustomListCtrl(this), 1053);
    // ShowSelected looks at the first selected row only, so one row at a time is all the details
    // can follow.
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setMinimumSize(540, 200);
    layout->addWidget(list_, 1);
    layout->addWidget(
        Named(new QLabel(QStringLiteral("* The date is displayed in the local time of this computer."), this),
              1079));

    auto* group = new QGroupBox(QStringLiteral("Selected Log Entry"), this);
    auto* details = new QGridLayout(group);
    date_ = DetailField(group, 1036);
    levelText_ = DetailField(group, 1038);
    error_ = DetailField(group, 1040);
    message_ = Named(new QPlainTextEdit(group), 1046);
    message_->setReadOnly(true);
    message_->setMaximumHeight(64);
    database_ = DetailField(group, 1044);
    user_ = DetailField(group, 1042);
    details->addWidget(new QLabel(QStringLiteral("Date:"), group), 0, 0);
    details->addWidget(date_, 0, 1);
    details->addWidget(new QLabel(QStringLiteral("Level:"), group), 0, 2);
    details->addWidget(levelText_, 0, 3);
    details->addWidget(new QLabel(QStringLiteral("Error #:"), group), 0, 4);
    details->addWidget(error_, 0, 5);
    details->addWidget(new QLabel(QStringLiteral("Message:"), group), 1, 0);
    details->addWidget(message_, 1, 1, 1, 5);
    details->addWidget(new QLabel(QStringLiteral("Database:"), group), 2, 0);
    details->addWidget(database_, 2, 1, 1, 3);
    details->addWidget(new QLabel(QStringLiteral("User:"), group), 2, 4);
    details->addWidget(user_, 2, 5);
    details->setColumnStretch(1, 1);
    details->setColumnStretch(3, 1);
    layout->addWidget(group);

    auto* buttons = new QHBoxLayout();
    QPushButton* all = CommandButton(this, 1032, QStringLiteral("Delete &All"));
    QPushButton* byDate = CommandButton(this, 1033, QStringLiteral("Delete by &Date..."));
    QPushButton* close = CommandButton(this, 2, QStringLiteral("Close"));
    buttons->addWidget(all);
    buttons->addWidget(byDate);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(all, &QPushButton::clicked, this, [this] { OnDeleteAll(); });
    connect(byDate, &QPushButton::clicked, this, [this] { OnDeleteByDate(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { ShowSelected(); });
}

CLogDlg::~CLogDlg() = default;

// Replaces log_ with a fresh list from the server. False when the exchange fails or the answer is
// of another type; log_ and the shown list are then left as they were.
bool CLogDlg::Fetch() {
    CAXRequestLogList ask;
    std::unique_ptr<CAXRequestResponse> response;
    if (!connection_.Exchange(ask, response)) return false;
    auto* answer = dynamic_cast<CAXRequestLogListResp*>(response.get());
    if (answer == nullptr) return false;
    // The shown list refers to the old entries: it lets go of them first.
    shown_->EmptyListAndDeleteContents();
    // An answer without a list counts as an empty log, so log_ is never null after a successful
    // fetch; ShowList dereferences it unchecked.
    log_ = answer->m_log ? std::move(answer->m_log) : std::make_unique<CAXLogMessageList>();
    return true;
}

// Returns -1 without opening the dialog when the first fetch fails. The combo boxes are filled and
// the list shown once before their change signals are connected, as filling them would otherwise
// run ShowList half-prepared.
int CLogDlg::DoModal() {
    if (!Fetch()) return -1;
    for (int level = 1; level <= 5; ++level) level_->addItem(QString::fromLatin1(LogLevelText(level)));
    // Index 4 is level 5, as the levels count from 1 and the box from 0.
    level_->setCurrentIndex(4);
    for (const char* mode : {"and More Severe", "and Less Severe", "Only"})
        mode_->addItem(QString::fromLatin1(mode));
    mode_->setCurrentIndex(kLogFilterAndMoreSevere);
    list_->InsertColumn(0, "Date*", kColumnLeft, 140);
    // Wide enough for "Unusual Activity" in this platform's font.
    list_->InsertColumn(1, "Level", kColumnLeft, 110);
    list_->InsertColumn(2, "Error #", kColumnRight, 65);
    list_->InsertColumn(3, "Message", kColumnLeft, 245);
    list_->SubclassHeader();
    list_->header()->setSectionsClickable(true);
    connect(list_->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { OnColumnClick(column); });
    // Sort columns count from 1, so this is the date column, starting in descending order.
    shown_->m_sortColumn = 1;
    shown_->m_ascending = false;
    ShowList();
    connect(level_, &QComboBox::currentIndexChanged, this, [this] { ShowList(); });
    connect(mode_, &QComboBox::currentIndexChanged, this, [this] { ShowList(); });
    KeepSizeAsSmallest(this);
    return RunModal();
}

// Rebuilds the view from log_ by the current filter and sort settings; needs a successful Fetch
// first.
void CLogDlg::ShowList() {
    shown_->Fill(*log_, level_->currentIndex() + 1, mode_->currentIndex());
    list_->setUpdatesEnabled(false);
    // Existing rows are reused and only the difference is added or removed: going from 3 entries
    // to 5 inserts two rows, going from 5 to 3 deletes the last two. Every row's texts are then
    // overwritten.
    const int rows = shown_->GetCount();
    while (list_->GetItemCount() < rows) list_->InsertItem(-1, "");
    while (list_->GetItemCount() > rows) list_->DeleteItem(list_->GetItemCount() - 1);
    for (int row = 0; row < rows; ++row) {
        // The entry list counts from 1, the rows from 0: row 0 shows entry 1.
        const CAXLogMessage* entry = shown_->GetAt(row + 1);
        list_->SetItemText(row, 0, LocalDateTime(entry->m_date));
        list_->SetItemText(row, 1, LogLevelText(entry->m_level));
        list_->SetItemText(row, 2, std::to_string(entry->m_errorNumber));
        list_->SetItemText(row, 3, Bytes(entry->m_message));
        // The record id, not the row, identifies the entry, because a row holds another entry
        // after each sort or filter.
        list_->SetItemData(row, entry->m_recordId);
    }
    // A reused row may now hold a different entry, so an old selection would point at the wrong
    // one.
    list_->clearSelection();
    // Each date whole in this platform's font (the column's own width gives
    // only part of a date and time).
    WidenColumnsToTexts(list_);
    list_->setUpdatesEnabled(true);
    count_->setText(QString::number(rows));
    // Called directly because clearing an already empty selection sends no change signal, and the
    // details must match the new list regardless.
    ShowSelected();
}

// Fills the detail fields from the selected row's entry, searched for in log_ by record id. With
// no selection, or an id that log_ doesn't hold, entry stays null and every field is blanked.
void CLogDlg::ShowSelected() {
    const std::vector<int> rows = list_->GetSelectedRows();
    const CAXLogMessage* entry = nullptr;
    if (!rows.empty()) {
        const auto id = static_cast<int32_t>(list_->GetItemData(rows.front()));
        for (int32_t i = 1; i <= log_->GetCount() && entry == nullptr; ++i)
            if (log_->GetAt(i)->m_recordId == id) entry = log_->GetAt(i);
    }
    date_->setText(entry ? Text(LocalDateTime(entry->m_date)) : QString());
    levelText_->setText(entry ? QString::fromLatin1(LogLevelText(entry->m_level)) : QString());
    error_->setText(entry ? QString::number(entry->m_errorNumber) : QString());
    message_->setPlainText(entry ? Text(entry->m_message) : QString());
    database_->setText(entry ? Text(entry->m_database) : QString());
    user_->setText(entry ? Text(entry->m_userName) : QString());
    // The date and time whole (the field grows to them), and every field
    // from its start, not scrolled to its end.
    const QMargins margins = date_->textMargins() + date_->contentsMargins();
    // The width only ever grows: with no margins, a text 130 pixels wide asks for 142, and a later
    // one of 100 leaves it at 142, so the layout doesn't jump between entries.
    date_->setMinimumWidth(
        std::max(date_->minimumWidth(), date_->fontMetrics().horizontalAdvance(date_->text()) +
                                            margins.left() + margins.right() + 12));
    for (QLineEdit* field : {date_, levelText_, error_, database_, user_}) field->setCursorPosition(0);
}

void CLogDlg::OnColumnClick(int column) {
    if (column >= 0 && column < 4) {
        // The direction turns round on every click, on a new column too.
        shown_->m_sortColumn = column + 1;
        // Since the list starts descending, the first click on any of the four columns sorts
        // ascending.
        shown_->m_ascending = !shown_->m_ascending;
        ShowList();
    } else {
        list_->viewport()->update();
    }
}

// A failed fetch ends the dialog with -1, the value DoModal also gives when the first fetch fails.
void CLogDlg::Refetch() {
    if (!Fetch()) {
        done(-1);
        return;
    }
    ShowList();
}

// Callers pass either all with no cut-off, or a cut-off with all false; the date is put in the
// request only when there is one. The list is refetched only on a response with status 0,
// otherwise it stays as shown.
void CLogDlg::SendDelete(bool all, const CNVDateTime* cutOff) {
    CAXRequestDeleteLog remove;
    remove.m_deleteAll = all ? 1 : 0;
    remove.m_hasDate = cutOff != nullptr;
    if (cutOff != nullptr) remove.m_upTo = *cutOff;
    std::unique_ptr<CAXRequestResponse> response;
    if (connection_.Exchange(remove, response) && response && response->GetStatus() == 0) Refetch();
}

void CLogDlg::OnDeleteAll() {
    if (!AskYesNo("Are you sure you want to delete ALL entries?")) return;
    SendDelete(true, nullptr);
}

// Cancelling the date dialog or declining the question sends nothing.
void CLogDlg::OnDeleteByDate() {
    CLogDlgDF day(this);
    if (day.DoModal() != kIdOk) return;
    if (!AskYesNo("Are you sure you want to delete logged entries?")) return;
    // The cut-off belongs to the date dialog, which lives on until this call returns.
    SendDelete(false, &day.CutOff());
}
