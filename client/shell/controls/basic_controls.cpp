/*
 * Provides a refusal tip, a header that reports double clicks on its column dividers, and a report
 * list built on QTreeWidget. The tip sits in one process-wide guarded pointer that the three
 * refusal functions share; it ends itself through an application-wide event filter or a timer. The
 * list keeps its column formats beside Qt's columns, so that new rows are aligned like the old
 * ones, and converts texts between bytes and QString as they come in and go out. CAXListCtrl joins
 * header and list: a divider double click sets the column to FitWidth.
 */
#include "client/shell/controls/basic_controls.h"

#include <algorithm>

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

#include "client/shell/services/ansi_text.h"

namespace ax::client {

namespace {

// How far from a section's edge a double click still counts as on the divider.
constexpr int kGripMargin = 4;
// Lies above Qt::UserRole, so it cannot collide with the roles Qt uses itself.
constexpr int kDataRole = Qt::UserRole + 1;

// A format that is neither right nor center, an unknown value included, reads as left.
Qt::Alignment AlignmentOf(int32_t format) {
    const Qt::Alignment horizontal = format == kColumnRight    ? Qt::AlignRight
                                     : format == kColumnCenter ? Qt::AlignHCenter
                                                               : Qt::AlignLeft;
    return horizontal | Qt::AlignVCenter;
}

}  // namespace

namespace {

// How long a refusal shows when nothing else ends it.
constexpr int kRefusalShownMs = 10000;

// The refusal's tip: a window of its own that looks like a tool tip but
// takes neither the focus nor the mouse, so that the press aimed at what it
// covers goes there; a press anywhere, or a key outside the field, ends it.
class RefusalTip : public QLabel {
public:
    explicit RefusalTip(QWidget* owner)
        : QLabel(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                            Qt::WindowTransparentForInput) {
        // Without this, showing the tip could activate its window and take the keyboard from the
        // field being typed in.
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setPalette(QToolTip::palette());
        setFont(QToolTip::font());
        setForegroundRole(QPalette::ToolTipText);
        setBackgroundRole(QPalette::ToolTipBase);
        setAutoFillBackground(true);
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setMargin(3);
        // A text with markup characters shows literally instead of being read as rich text.
        setTextFormat(Qt::PlainText);
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, this, &QWidget::hide);
        // A filter on the application object sees the events of the other widgets too, which is
        // how the tip notices presses and keys that are not its own. Qt drops the filter when the
        // tip is destroyed.
        qApp->installEventFilter(this);
    }

    void ShowAt(QWidget* control, const QPoint& global, const QString& text) {
        control_ = control;
        setText(text);
        adjustSize();
        move(global);
        show();
        raise();
        // Starting a running timer begins the full time again: a second refusal after 8 seconds
        // shows for another 10.
        timer_.start(kRefusalShownMs);
    }
    bool IsFor(const QWidget* control) const { return control_ == control; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter stays installed while the tip is hidden, so this early way out keeps ordinary
        // events cheap.
        if (!isVisible()) return QLabel::eventFilter(watched, event);
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel: hide(); break;
            case QEvent::KeyPress:
                // Typing on in the field keeps the tip; keys anywhere else end it.
                if (!InControl(QApplication::focusWidget())) hide();
                break;
            default: break;
        }
        // The event is watched, not consumed: the press that ends the tip still reaches its
        // target.
        return QLabel::eventFilter(watched, event);
    }

private:
    // A descendant counts as well, for a control whose inner editor holds the focus. With the
    // control gone or no widget focused the answer is false, so the key ends the tip.
    bool InControl(const QWidget* widget) const {
        return control_ != nullptr && widget != nullptr && (widget == control_ || control_->isAncestorOf(widget));
    }

    QPointer<QWidget> control_;
    QTimer timer_;
};

// Returned by reference so that ShowInputRefusal can replace the tip. The QPointer turns null by
// itself when the tip is destroyed together with its window.
QPointer<RefusalTip>& CurrentRefusalTip() {
    static QPointer<RefusalTip> tip;
    return tip;
}

}  // namespace

void ShowInputRefusal(QWidget* control, const std::string& text) {
    if (control == nullptr) return;
    QPointer<RefusalTip>& tip = CurrentRefusalTip();
    // The tip belongs to the control's window and goes with it.
    if (tip != nullptr && tip->parentWidget() != control->window()) {
        tip->hide();
        tip->deleteLater();
        // The old tip is deleted later by the event loop; clearing the pointer now makes the next
        // check create one for the new window.
        tip = nullptr;
    }
    if (tip == nullptr) tip = new RefusalTip(control->window());
    // The tip is a window of its own, so the control's lower left corner has to be given in screen
    // coordinates.
    tip->ShowAt(control, control->mapToGlobal(QPoint(0, control->height())), FromAnsi(text));
}

void HideInputRefusal(const QWidget* control) {
    QPointer<RefusalTip>& tip = CurrentRefusalTip();
    // The tip is shared, so a control must not end one that now stands by another control.
    if (tip != nullptr && tip->isVisible() && tip->IsFor(control)) tip->hide();
}

QString ShownInputRefusal() {
    const QPointer<RefusalTip>& tip = CurrentRefusalTip();
    return tip != nullptr && tip->isVisible() ? tip->text() : QString();
}

DividerHeader::DividerHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setStretchLastSection(false);
    // A list's columns may be as narrow as their owners make them.
    setMinimumSectionSize(1);
}

// A divider can be hit from both sides. With two columns of 100 and 50 pixels, x from 96 to 99
// lies in the first and x from 100 to 104 in the second, and both give the first. Neighbors are
// found by visual position, since the user may have reordered the sections; the result is a
// logical index.
int DividerHeader::DividerColumnAt(int x) const {
    const int at = logicalIndexAt(x);
    if (at < 0) {
        // Past the last section: its right divider when near it.
        for (int visual = count() - 1; visual >= 0; --visual) {
            const int logical = logicalIndex(visual);
            if (isSectionHidden(logical)) continue;
            const int right = sectionViewportPosition(logical) + sectionSize(logical);
            return x <= right + kGripMargin ? logical : -1;
        }
        return -1;
    }
    const int left = sectionViewportPosition(at);
    const int right = left + sectionSize(at);
    // The right edge is tested first, so in a section narrower than both grips together its own
    // divider wins.
    if (x >= right - kGripMargin) return at;
    if (x <= left + kGripMargin && visualIndex(at) > 0) return logicalIndex(visualIndex(at) - 1);
    return -1;
}

void DividerHeader::mouseDoubleClickEvent(QMouseEvent* event) {
    if (onDividerDoubleClick) {
        const int column = DividerColumnAt(event->position().toPoint().x());
        if (column >= 0) {
            onDividerDoubleClick(column);
            // Returning here keeps the base class from handling the same double click a second
            // time.
            event->accept();
            return;
        }
    }
    QHeaderView::mouseDoubleClickEvent(event);
}

void WidenColumnsToTexts(QTreeView* view) {
    QHeaderView* header = view != nullptr ? view->header() : nullptr;
    if (header == nullptr) return;
    const int columns = header->count();
    for (int column = 0; column < columns; ++column) {
        if (header->isSectionHidden(column)) continue;
        if (column == columns - 1 && header->stretchLastSection()) {
            // The column takes the room the others leave: a text longer than
            // that shows whole where the pointer rests on it.
            if (auto* tree = qobject_cast<QTreeWidget*>(view))
                for (int row = 0; row < tree->topLevelItemCount(); ++row)
                    if (QTreeWidgetItem* item = tree->topLevelItem(row); item->toolTip(column).isEmpty())
                        item->setToolTip(column, item->text(column));
            continue;
        }
        // The view measures its heading and its rows; a narrower result gives the old width back.
        const int width = view->columnWidth(column);
        view->resizeColumnToContents(column);
        // A column of 120 whose contents need 80 shrinks to 80 and is put back to 120; one that
        // needs 150 stays at 150.
        if (view->columnWidth(column) < width) view->setColumnWidth(column, width);
    }
}

ReportListBase::ReportListBase(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Lets Qt measure one row for all; GetCountPerPage likewise relies on the first row's height.
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAllColumnsShowFocus(true);
    // A QTreeWidget starts with one column; without this the first InsertColumn would not be
    // column 0 of an empty list.
    setColumnCount(0);
    header()->setStretchLastSection(false);
    header()->setMinimumSectionSize(1);
}

int ReportListBase::InsertColumn(int index, const std::string& heading, int32_t format, int width) {
    const int count = columnCount();
    if (index < 0 || index > count) index = count;
    QTreeWidgetItem* head = headerItem();
    // Shift the later headings and every row's cells one column right.
    setColumnCount(count + 1);
    // Runs from the right so that no cell is overwritten before it is copied: inserting at 1 among
    // three columns copies 2 to 3, then 1 to 2. Only text and alignment move; the item data stays
    // in cell 0, where GetItemData reads it.
    for (int c = count; c > index; --c) {
        head->setText(c, head->text(c - 1));
        head->setTextAlignment(c, Qt::Alignment(head->textAlignment(c - 1)));
        for (int r = 0; r < topLevelItemCount(); ++r) {
            QTreeWidgetItem* item = topLevelItem(r);
            item->setText(c, item->text(c - 1));
            item->setTextAlignment(c, Qt::Alignment(item->textAlignment(c - 1)));
        }
    }
    head->setText(index, FromAnsi(heading));
    head->setTextAlignment(index, AlignmentOf(format));
    for (int r = 0; r < topLevelItemCount(); ++r) {
        topLevelItem(r)->setText(index, QString());
        topLevelItem(r)->setTextAlignment(index, AlignmentOf(format));
    }
    // Keeps formats_ in step with the columns. The position is capped because columns added
    // through Qt's own setColumnCount have no entry here.
    formats_.insert(formats_.begin() + std::min<size_t>(static_cast<size_t>(index), formats_.size()), format);
    setColumnWidth(index, width >= 0 ? width : GetStringWidth(FromAnsi(heading)) + 12);
    return index;
}

int32_t ReportListBase::GetColumnFormat(int column) const {
    return column >= 0 && static_cast<size_t>(column) < formats_.size() ? formats_[static_cast<size_t>(column)]
                                                                        : kColumnLeft;
}

std::string ReportListBase::GetColumnHeading(int column) const {
    if (column < 0 || column >= columnCount()) return {};
    return ToAnsi(headerItem()->text(column));
}

int ReportListBase::InsertItem(int row, const std::string& text) {
    auto* item = new QTreeWidgetItem();
    // A new item knows nothing of the column formats, so every cell is aligned before the row goes
    // in.
    for (int c = 0; c < columnCount(); ++c) item->setTextAlignment(c, AlignmentOf(GetColumnFormat(c)));
    item->setText(0, FromAnsi(text));
    item->setData(0, kDataRole, QVariant::fromValue<qlonglong>(0));
    const int count = topLevelItemCount();
    if (row < 0 || row > count) row = count;
    insertTopLevelItem(row, item);
    return row;
}

bool ReportListBase::SetItemText(int row, int column, const std::string& text) {
    QTreeWidgetItem* item = Row(row);
    if (item == nullptr || column < 0 || column >= columnCount()) return false;
    item->setText(column, FromAnsi(text));
    return true;
}

std::string ReportListBase::GetItemText(int row, int column) const {
    QTreeWidgetItem* item = Row(row);
    if (item == nullptr || column < 0 || column >= columnCount()) return {};
    return ToAnsi(item->text(column));
}

bool ReportListBase::SetItemData(int row, intptr_t data) {
    QTreeWidgetItem* item = Row(row);
    if (item == nullptr) return false;
    item->setData(0, kDataRole, QVariant::fromValue<qlonglong>(static_cast<qlonglong>(data)));
    return true;
}

intptr_t ReportListBase::GetItemData(int row) const {
    QTreeWidgetItem* item = Row(row);
    return item != nullptr ? static_cast<intptr_t>(item->data(0, kDataRole).toLongLong()) : 0;
}

bool ReportListBase::DeleteItem(int row) {
    QTreeWidgetItem* item = Row(row);
    if (item == nullptr) return false;
    // takeTopLevelItem hands the item's ownership to the caller, so it must be deleted here.
    delete takeTopLevelItem(row);
    return true;
}

bool ReportListBase::IsRowSelected(int row) const {
    QTreeWidgetItem* item = Row(row);
    return item != nullptr && item->isSelected();
}

void ReportListBase::SetRowSelected(int row, bool selected) {
    QTreeWidgetItem* item = Row(row);
    if (item != nullptr) item->setSelected(selected);
}

std::vector<int> ReportListBase::GetSelectedRows() const {
    std::vector<int> rows;
    for (int r = 0; r < topLevelItemCount(); ++r)
        if (topLevelItem(r)->isSelected()) rows.push_back(r);
    return rows;
}

int ReportListBase::GetTopIndex() const {
    if (topLevelItemCount() == 0) return 0;
    // Probes a point just inside the viewport, so a row that is partly scrolled out at the top
    // still counts as the first.
    QTreeWidgetItem* top = itemAt(QPoint(1, 1));
    return top != nullptr ? indexOfTopLevelItem(top) : 0;
}

int ReportListBase::GetCountPerPage() const {
    const int rowHeight = topLevelItemCount() > 0 ? visualItemRect(topLevelItem(0)).height() : 0;
    if (rowHeight <= 0) return 0;
    // Whole rows by integer division: a viewport of 205 with rows of 20 gives 10. A viewport lower
    // than one row still gives 1.
    return std::max(1, viewport()->height() / rowHeight);
}

QRect ReportListBase::GetRowRect(int row) const {
    QTreeWidgetItem* item = Row(row);
    if (item == nullptr) return {};
    QRect rect = visualItemRect(item);
    rect.setLeft(0);
    // Spans the viewport or all columns, whichever is wider. QRect's right edge is inclusive,
    // hence the minus 1: a width of 300 ends at 299.
    rect.setRight(std::max(viewport()->width(), header()->length()) - 1);
    return rect;
}

int ReportListBase::GetStringWidth(const QString& text) const {
    return fontMetrics().horizontalAdvance(text);
}

}  // namespace ax::client

CAXListCtrl::CAXListCtrl(QWidget* parent) : ReportListBase(parent) {
    auto* head = new ax::client::DividerHeader(this);
    // This replaces the header that ReportListBase set up, so the stretch and minimum width
    // settings now come from DividerHeader's constructor.
    setHeader(head);
    head->onDividerDoubleClick = [this](int column) { setColumnWidth(column, FitWidth(column)); };
}

// Measures every row, so the cost grows with the list. A heading of 40 over a widest cell of 90
// gives 102; InsertColumn adds the same 12 to a heading.
int CAXListCtrl::FitWidth(int column) const {
    if (column < 0 || column >= columnCount()) return 0;
    int widest = GetStringWidth(headerItem()->text(column));
    for (int r = 0; r < topLevelItemCount(); ++r)
        widest = std::max(widest, GetStringWidth(topLevelItem(r)->text(column)));
    return widest + 12;
}
