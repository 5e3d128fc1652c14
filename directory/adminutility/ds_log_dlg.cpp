/*
 * Shows the server's log in a sortable list with a details panel, and deletes entries from it.
 * RefreshLog fetches the log into m_log, slotRefreshViewWithFilters makes a row for each entry
 * that passes the chosen filter, and slotListSelectionChanged copies the selected row's texts into
 * the fields below. Rows point to entries of m_log, so the list has to be cleared before m_log is
 * replaced or destroyed. A change of filter works on the log already fetched, while a successful
 * deletion fetches it anew.
 */
#include "directory/adminutility/ds_log_dlg.h"

#include <algorithm>

#include <QBoxLayout>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "client/shell/controls/basic_controls.h"
#include "directory/adminutility/ds_admin_doc.h"
#include "directory/adminutility/ds_images.h"
#include "directory/adminutility/ds_log_filter.h"
#include "foundation/values/ax_utils.h"
#include "messages/directory/ds_records.h"

using namespace ax::client;

namespace {

// The message on one line: CR LF, then any LF left, as one blank each.
std::string OneLine(std::string text) {
    // The pairs go first: if each LF were replaced before this, the CR of every pair would be left
    // in the text. So a, CR LF, b, LF, c becomes "a b c", and two line ends in a row give two
    // blanks.
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, " ");
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

// Empty after non-empty, else character by character ignoring case.
int CompareLogTexts(const CAXString& a, const CAXString& b) {
    // Here exactly one text is empty and ranks as the greater, so it comes last in ascending order
    // and first in descending order. Two empty texts go on to the comparison below.
    if (a.IsEmpty() != b.IsEmpty()) return a.IsEmpty() ? 1 : -1;
    return CompareSign(CompareTextNoCase(a.GetCString(), b.GetCString()));
}

}  // namespace

// ---------------------------------------------------------------- rows

CDSServerLogListViewItem::CDSServerLogListViewItem(QTreeWidget* view, const CDSLogMessage* entry)
    : CNVListViewItem(nullptr) {
    // The row keeps the address of the entry and does not own it. The const is cast away only to
    // fit SetItemData, and the entry is set before the insertion so that the row has its texts
    // once the view holds it.
    SetItemData(const_cast<CDSLogMessage*>(entry));
    // Each new row goes to the top, so the newest entry comes first.
    view->insertTopLevelItem(0, this);
}

// Makes a cell's text from the entry at each call, for the list and the details fields alike. The
// column numbers have to agree with the header labels, with operator< and with the fields set in
// slotListSelectionChanged. A row without an entry, or a column past 4, gives an empty text.
QString CDSServerLogListViewItem::ColumnText(int column) const {
    const CDSLogMessage* entry = Entry();
    if (entry == nullptr) return {};
    switch (column) {
        case 0: {
            CAXString text;
            entry->m_date.FormatLocalDateTime(text, false, false);
            return QText(StdString(text));
        }
        case 1: return QString::number(entry->m_kind);
        case 2: return QString::number(entry->m_errorNumber);
        case 3: return QText(OneLine(StdString(entry->m_message)));
        case 4: return QText(StdString(entry->m_userName));
        default: return {};
    }
}

QVariant CDSServerLogListViewItem::data(int column, int role) const {
    // The text is made when the view asks for it, so the item holds no copy. Other roles are left
    // to the base.
    if (role == Qt::DisplayRole) return ColumnText(column);
    return CNVListViewItem::data(column, role);
}

// Used by the tree's sort. Levels and error numbers are compared as values, not as the texts
// shown: 9 comes before 10, though the text "10" would come before "9". The sort passes no column,
// so it is read from the tree.
bool CDSServerLogListViewItem::operator<(const QTreeWidgetItem& other) const {
    const auto* that = dynamic_cast<const CDSServerLogListViewItem*>(&other);
    const int column = treeWidget() != nullptr ? treeWidget()->sortColumn() : -1;
    if (that == nullptr) return true;
    const CDSLogMessage* a = Entry();
    const CDSLogMessage* b = that->Entry();
    int result = -1;
    switch (column) {
        case 0: result = a == nullptr || b == nullptr ? -1 : a->m_date.Compare(b->m_date, true); break;
        case 1: result = a == nullptr || b == nullptr ? 0 : CompareSign(a->m_kind - b->m_kind); break;
        case 2:
            // Widened before the subtraction, as the difference of two 32-bit numbers may not fit
            // in 32 bits: 2000000000 minus -2000000000 is 4000000000.
            result = a == nullptr || b == nullptr ? 0 : CompareSign(static_cast<int64_t>(a->m_errorNumber) - b->m_errorNumber);
            break;
        case 3: result = a == nullptr || b == nullptr ? 0 : CompareLogTexts(a->m_message, b->m_message); break;
        case 4: result = a == nullptr || b == nullptr ? 0 : CompareLogTexts(a->m_userName, b->m_userName); break;
        default: break;
    }
    // Equal values give false both ways round, which a sort needs from its less-than test.
    return result < 0;
}

// ---------------------------------------------------------------- the window

CDSServerLogDlg::CDSServerLogDlg(CDSAdminDoc* doc, QWidget* parent) : CDSDialog(doc, parent, "Log") {
    SetHelpPage("View_log.html");
    setWindowIcon(DSIcon(CDSImage::kLog));
    m_comboFilter = Named(new QComboBox(this), "m_comboFilter");
    m_comboFilterModifier = Named(new QComboBox(this), "m_comboFilterModifier");
    m_lineeditRecords = Named(new QLineEdit(this), "m_lineeditRecords");
    m_lineeditRecords->setEnabled(false);
    m_lineeditRecords->setMaximumWidth(80);
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(Named(new QLabel(QStringLiteral("Log Filter:"), this), "m_labelFilter"));
    filterRow->addWidget(m_comboFilter);
    filterRow->addWidget(m_comboFilterModifier);
    filterRow->addWidget(Named(new QLabel(QStringLiteral("has"), this), "m_labelHas"));
    filterRow->addWidget(m_lineeditRecords);
    filterRow->addWidget(Named(new QLabel(QStringLiteral("logged entries"), this), "m_labelEntries"));
    filterRow->addStretch();

    m_listviewLogs = Named(new QTreeWidget(this), "m_listviewLogs");
    m_listviewLogs->setHeaderLabels({QStringLiteral("Date*"), QStringLiteral("Level"), QStringLiteral("Error #"),
                                     QStringLiteral("Message"), QStringLiteral("User")});
    m_listviewLogs->setRootIsDecorated(false);
    // Four widths for five columns: the User column takes the room left over, since a tree view
    // stretches its last section by default.
    const int widths[] = {150, 50, 60, 380};
    for (int column = 0; column < 4; ++column) m_listviewLogs->setColumnWidth(column, widths[column]);
    m_listviewLogs->header()->setSortIndicatorShown(true);
    // The view's own sorting stays off and the click handler below sorts instead. With it on, a
    // row inserted at the top would be moved at once to its sorted place.
    m_listviewLogs->header()->setSectionsClickable(true);

    auto* details = Named(new QGroupBox(QStringLiteral("Selected Log Entry"), this), "m_groupSelectedLogEntry");
    m_lineeditLogDate = Named(new QLineEdit(details), "m_lineeditLogDate");
    m_lineeditLogLevel = Named(new QLineEdit(details), "m_lineeditLogLevel");
    m_lineeditErrorNum = Named(new QLineEdit(details), "m_lineeditErrorNum");
    m_texteditLogMessage = Named(new QPlainTextEdit(details), "m_texteditLogMessage");
    m_texteditLogMessage->setMaximumHeight(80);
    m_lineeditUser = Named(new QLineEdit(details), "m_lineeditUser");
    auto* grid = new QGridLayout(details);
    grid->addWidget(Named(new QLabel(QStringLiteral("Log Date:"), details), "m_labelLogDate"), 0, 0);
    grid->addWidget(m_lineeditLogDate, 0, 1);
    grid->addWidget(Named(new QLabel(QStringLiteral("Log Level:"), details), "m_labelLogLevel"), 0, 2);
    grid->addWidget(m_lineeditLogLevel, 0, 3);
    grid->addWidget(Named(new QLabel(QStringLiteral("Error #:"), details), "m_labelErrorNum"), 0, 4);
    grid->addWidget(m_lineeditErrorNum, 0, 5);
    grid->addWidget(Named(new QLabel(QStringLiteral("<p align=\"center\">Log Message:</p>"), details), "m_labelLogMessage"),
                    1, 0);
    grid->addWidget(m_texteditLogMessage, 1, 1, 1, 5);
    grid->addWidget(Named(new QLabel(QStringLiteral("User:"), details), "m_labelUser"), 2, 0);
    grid->addWidget(m_lineeditUser, 2, 1, 1, 5);

    m_buttonDeleteAll = Named(new QPushButton(QStringLiteral("&Delete All"), this), "m_buttonDeleteAll");
    m_buttonDeleteByDate = Named(new QPushButton(QStringLiteral("D&elete by Date"), this), "m_buttonDeleteByDate");
    m_buttonClose = Named(new QPushButton(QStringLiteral("&Close"), this), "m_buttonClose");
    connect(m_buttonClose, &QPushButton::clicked, this, &QDialog::close);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Named(new QLabel(QStringLiteral("* The date is displayed in the local time of this computer."), this),
                            "m_labelDescription"));
    bottom->addStretch();
    bottom->addWidget(m_buttonDeleteAll);
    bottom->addWidget(m_buttonDeleteByDate);
    bottom->addWidget(m_buttonClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filterRow);
    layout->addWidget(m_listviewLogs, 1);
    layout->addWidget(details);
    layout->addLayout(bottom);
    resize(760, 520);

    // InitDialog's work: the window is ready before its first fetch.
    m_comboFilter->addItems({QStringLiteral("Information"), QStringLiteral("Unusual Activity"), QStringLiteral("Warning"),
                             QStringLiteral("Error"), QStringLiteral("Severe Error")});
    m_comboFilterModifier->addItems(
        {QStringLiteral("and More Severe"), QStringLiteral("and Less Severe"), QStringLiteral("Only")});
    // The item texts are also the keys that slotRefreshViewWithFilters compares, so a changed text
    // has to be changed there too. A filter text it does not know counts as level 5, and an
    // unknown modifier as kMoreSevere.
    m_comboFilter->setCurrentIndex(0);
    m_comboFilterModifier->setCurrentIndex(0);
    m_listviewLogs->setAllColumnsShowFocus(true);
    // No sort column until a header is clicked: rows keep their insertion order.
    m_listviewLogs->header()->setSortIndicator(-1, Qt::AscendingOrder);
    connect(m_listviewLogs->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        // A first click on a column sorts it ascending, a second click descending, a third
        // ascending again. Clicking another column starts at ascending, whatever the order of the
        // previous one.
        const Qt::SortOrder order = m_listviewLogs->sortColumn() == column &&
                                            m_listviewLogs->header()->sortIndicatorOrder() == Qt::AscendingOrder
                                        ? Qt::DescendingOrder
                                        : Qt::AscendingOrder;
        m_listviewLogs->sortItems(column, order);
        m_listviewLogs->header()->setSortIndicator(column, order);
    });
    const QColor background = palette().color(QPalette::Window);
    for (QLineEdit* edit : {m_lineeditLogDate, m_lineeditLogLevel, m_lineeditErrorNum, m_lineeditUser})
        MakeReadOnlyDisplay(edit, background, true);
    MakeReadOnlyDisplay(m_texteditLogMessage, background, true);
    connect(m_buttonDeleteAll, &QPushButton::clicked, this, [this] { slotDeleteAll(); });
    connect(m_buttonDeleteByDate, &QPushButton::clicked, this, [this] { slotDeleteByDate(); });
    // The activated signal comes only from the user's choice, not from setCurrentIndex in code. A
    // new choice filters the fetched log again and shows no message when nothing passes.
    connect(m_comboFilter, &QComboBox::activated, this, [this] { slotRefreshViewWithFilters(false); });
    connect(m_comboFilterModifier, &QComboBox::activated, this, [this] { slotRefreshViewWithFilters(false); });
    connect(m_listviewLogs, &QTreeWidget::itemSelectionChanged, this, [this] { slotListSelectionChanged(); });
    // Has to come last, as it fills the widgets made above and reads both combo boxes. It also
    // uses m_doc without a test, so this window needs a document.
    RefreshLog(true);
}

CDSServerLogDlg::~CDSServerLogDlg() {
    // The rows point into the log.
    m_listviewLogs->clear();
}

void CDSServerLogDlg::RefreshLog(bool sayNoRecords) {
    CDSAdminComms& comms = m_doc->GetComms();
    std::unique_ptr<CDSLogMessageList> log;
    // The log is fetched into a local pointer, so after a failure the old log and its rows stay on
    // view.
    if (!comms.GetLogList(log)) {
        // When the document reports a refused logon, its own text for that replaces the last error
        // of the connection.
        ShowError("Error refreshing",
                  m_doc->NoteLogonRefusal() ? CDSAdminDoc::GetInvalidLogonText() : comms.GetLastErrorText());
        return;
    }
    // The assignment below destroys the old log, so the rows pointing into it have to go first.
    m_listviewLogs->clear();
    m_log = std::move(log);
    slotRefreshViewWithFilters(sayNoRecords);
}

void CDSServerLogDlg::slotRefreshViewWithFilters(bool sayNoRecords) {
    // There is no log yet if the first fetch failed; a change of filter then does nothing.
    if (!m_log) return;
    m_listviewLogs->clear();
    // This count stands when no entry passes the filter. The details are emptied as well, since
    // the row they described is gone.
    m_lineeditRecords->setText(QStringLiteral("0"));
    for (QLineEdit* edit : {m_lineeditLogDate, m_lineeditLogLevel, m_lineeditErrorNum, m_lineeditUser}) edit->clear();
    m_texteditLogMessage->clear();
    const QString filter = m_comboFilter->currentText();
    // A smaller number is more severe, from 1 for "Severe Error" to 5 for "Information". Choosing
    // "Warning" and "and More Severe" therefore passes 3 and kMoreSevere to Fill.
    const int32_t kind = filter == QStringLiteral("Severe Error")       ? 1
                         : filter == QStringLiteral("Error")            ? 2
                         : filter == QStringLiteral("Warning")          ? 3
                         : filter == QStringLiteral("Unusual Activity") ? 4
                                                                         : 5;
    const QString modifierText = m_comboFilterModifier->currentText();
    const int32_t modifier = modifierText == QStringLiteral("Only")              ? CDSLogMessageFilteredList::kOnly
                             : modifierText == QStringLiteral("and Less Severe") ? CDSLogMessageFilteredList::kLessSevere
                                                                                 : CDSLogMessageFilteredList::kMoreSevere;
    CDSLogMessageFilteredList shown;
    // The sort has to be set before the fill. Each row is then inserted above the previous one, so
    // the view shows the list in reverse: entries 1, 2, 3 appear as 3, 2, 1.
    shown.SetSort(CDSLogMessageFilteredList::kSortDate, true);
    shown.Fill(*m_log, kind, modifier);
    if (shown.GetCount() > 0) {
        CNVChangeCursor wait(Qt::WaitCursor);
        m_lineeditRecords->setText(QString::number(shown.GetCount()));
        // Positions in the filtered list run from 1 to GetCount(), not from 0. The rows outlive
        // this local list, so they rely on the entries in m_log and not on the list itself.
        for (int32_t i = 1; i <= shown.GetCount(); ++i) new CDSServerLogListViewItem(m_listviewLogs, shown.GetAt(i));
        ax::client::WidenColumnsToTexts(m_listviewLogs);
        slotListSelectionChanged();
    } else if (sayNoRecords) {
        // The constructor asks for this message; the refreshes after a deletion or a change of
        // filter do not, so an empty list stays silent there.
        ShowBox("Server Log", "No records to display.", kMbOk | kMbIconInformation);
    }
}

void CDSServerLogDlg::slotListSelectionChanged() {
    // Emptied before the test below, so that losing the selection leaves no details of the former
    // row.
    for (QLineEdit* edit : {m_lineeditLogDate, m_lineeditLogLevel, m_lineeditErrorNum, m_lineeditUser}) edit->clear();
    m_texteditLogMessage->clear();
    const QList<QTreeWidgetItem*> selected = m_listviewLogs->selectedItems();
    if (selected.isEmpty()) return;
    // The cast holds because the view is filled only with rows of this class, in
    // slotRefreshViewWithFilters.
    const auto* row = static_cast<const CDSServerLogListViewItem*>(selected.front());
    m_lineeditLogDate->setText(row->ColumnText(0));
    m_lineeditLogLevel->setText(row->ColumnText(1));
    m_lineeditErrorNum->setText(row->ColumnText(2));
    m_texteditLogMessage->setPlainText(row->ColumnText(3));
    m_lineeditUser->setText(row->ColumnText(4));
    // The date and time whole (the field grows to them), and every field
    // from its start, not scrolled to its end.
    const QMargins margins = m_lineeditLogDate->textMargins() + m_lineeditLogDate->contentsMargins();
    // The minimum only grows. With no margins, a text 130 wide needs 142, so a minimum of 120
    // becomes 142; a later text 110 wide needs 122 and leaves it at 142. The field thus does not
    // change size back and forth between rows.
    m_lineeditLogDate->setMinimumWidth(
        std::max(m_lineeditLogDate->minimumWidth(),
                 m_lineeditLogDate->fontMetrics().horizontalAdvance(m_lineeditLogDate->text()) +
                     margins.left() + margins.right() + 12));
    for (QLineEdit* edit : {m_lineeditLogDate, m_lineeditLogLevel, m_lineeditErrorNum, m_lineeditUser})
        edit->setCursorPosition(0);
}

void CDSServerLogDlg::slotDeleteAll() {
    // Any answer but Yes, closing the box included, leaves the log alone.
    if (ShowBox("Delete server log", "You are about to delete all log entries on the server.\nAre you sure?",
                kMbYesNo | kMbIconWarning) != kIdYes)
        return;
    CDSAdminComms& comms = m_doc->GetComms();
    // The log is fetched again rather than just cleared on screen, so entries added since the
    // deletion show up. If the deletion fails, the rows stay as they were.
    if (comms.DeleteAllLog())
        RefreshLog(false);
    else
        ShowError("Dellete All Entries", comms.GetLastErrorText());
}

void CDSServerLogDlg::slotDeleteByDate() {
    CDSDeleteLogByDateDlg ask(this);
    if (ask.Run() != 1) return;
    // The date field belongs to the dialog, which is still alive here because it is a local of
    // this method and not deleted on closing.
    const QDateTime chosen = ask.m_datetimeDeleteOlderThan->dateTime();
    CNVDateTime local;
    // The parts are copied down to whole seconds, and milliseconds are dropped. Each fits in 16
    // bits, as the date field's years end at 9999 by default.
    local.Set(static_cast<int16_t>(chosen.date().year()), static_cast<int16_t>(chosen.date().month()),
              static_cast<int16_t>(chosen.date().day()), static_cast<int16_t>(chosen.time().hour()),
              static_cast<int16_t>(chosen.time().minute()), static_cast<int16_t>(chosen.time().second()));
    CNVDateTime utc;
    // The user picks a local time but the deletion is asked for in UTC: 14:30 chosen two hours
    // ahead of UTC is sent as 12:30. Passing the local value on would move the limit by the zone's
    // offset.
    utc.SetFromLocal(local);
    CDSAdminComms& comms = m_doc->GetComms();
    if (comms.DeleteLogUpTo(utc))
        RefreshLog(false);
    else
        ShowError("Delete Entries By Date", comms.GetLastErrorText());
}

// There is no document, so m_doc is null and code added here must not use it. F1 does nothing, as
// keyPressEvent tests for both a page and a document.
CDSDeleteLogByDateDlg::CDSDeleteLogByDateDlg(QWidget* parent) : CDSDialog(nullptr, parent, "Delete Entries By Date") {
    setSizeGripEnabled(false);
    // Starts at the present time, so pressing OK without a change asks to delete everything up to
    // the moment this dialog was made.
    m_datetimeDeleteOlderThan = Named(new QDateTimeEdit(QDateTime::currentDateTime(), this), "m_datetimeDeleteOlderThan");
    m_datetimeDeleteOlderThan->setCalendarPopup(true);
    auto* label = Named(new QLabel(QStringLiteral("&Delete log entries older than:"), this), "m_labelDeleteOlderThan");
    label->setBuddy(m_datetimeDeleteOlderThan);
    auto* ok = Named(new QPushButton(QStringLiteral("&OK"), this), "m_buttonOk");
    // Enter presses OK. Both buttons go straight to QDialog's own slots, as the date field has no
    // empty state to refuse.
    ok->setDefault(true);
    auto* cancel = Named(new QPushButton(QStringLiteral("&Cancel"), this), "m_buttonCancel");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = ButtonRow({ok, cancel});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_datetimeDeleteOlderThan);
    layout->addLayout(buttons);
}
