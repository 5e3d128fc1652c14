/*
 * Draws report lists and their headings by hand, colours grid cells, and turns mouse input into
 * column widths, selections and a new string order. Painting enters through paintSection and
 * drawRow; the list hands its rows to a virtual DrawItem, which paints through PaintItem. A
 * divider double-click reaches the list by a callback from its header, and the width is measured
 * on DrawnText so that the marks count. The draggable table keeps no texts in its rows: they are
 * read from the string list when drawn, so a drag reorders that list and repaints.
 */
#include "client/shell/controls/custom_list.h"

#include <algorithm>

#include <QApplication>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>

#include "client/shell/controls/control_drawing.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_array.h"
#include "foundation/values/ax_string_list.h"

using ax::client::FromAnsi;
using ax::client::SysColor;
using ax::client::SystemColor;

namespace {

constexpr int kHeadingLimit = 127;

// The grip of a draggable row (the picture of resource 236): two short bars.
QImage GripImage(const QColor& color) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (int y : {5, 8, 11}) painter.fillRect(QRect(4, y, 8, 1), color);
    return image;
}

}  // namespace

// ---------------------------------------------------------------- header

CCustomHdrCtrl::CCustomHdrCtrl(QWidget* parent) : DividerHeader(parent) {}

void CCustomHdrCtrl::SetOwnerDrawn(int column, bool ownerDrawn) {
    if (ownerDrawn)
        m_ownerDrawn.insert(column);
    else
        m_ownerDrawn.erase(column);
    viewport()->update();
}

void CCustomHdrCtrl::SetMarkedColumns(int16_t first, int16_t second) {
    m_firstMarked = first;
    m_secondMarked = second;
    viewport()->update();
}

void CCustomHdrCtrl::RequestWiden(int column) {
    m_widenRequest = true;
    m_widenColumn = column;
    viewport()->update();
}

QString CCustomHdrCtrl::DrawnText(int column) const {
    QString text = model() != nullptr ? model()->headerData(column, orientation(), Qt::DisplayRole).toString()
                                      : QString();
    text = text.left(kHeadingLimit);
    if (column == m_firstMarked) text += QStringLiteral(" '");
    if (column == m_secondMarked) text += QStringLiteral(" ''");
    return text;
}

void CCustomHdrCtrl::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!IsOwnerDrawn(logicalIndex)) {
        DividerHeader::paintSection(painter, rect, logicalIndex);
        return;
    }
    const QString text = DrawnText(logicalIndex);
    if (m_widenRequest && m_widenColumn == logicalIndex) {
        // Cleared before the widths are compared, so the request is spent even when the column is
        // already wide enough.
        m_widenRequest = false;
        // A heading that measures 100 pixels asks for 106: the text is drawn below with 2 pixels
        // free at the left and 4 at the right.
        const int wanted = fontMetrics().horizontalAdvance(text) + 6;
        if (wanted > sectionSize(logicalIndex)) {
            // Not while the header paints: right after.
            auto* self = const_cast<CCustomHdrCtrl*>(this);
            // The queued call runs from the event loop once painting has returned. self is its
            // context object, so Qt drops the call if the header is destroyed first.
            QMetaObject::invokeMethod(
                self, [self, logicalIndex, wanted] { self->resizeSection(logicalIndex, wanted); },
                Qt::QueuedConnection);
        }
    }
    HTHEME theme = m_theme.OpenThemeData(const_cast<CCustomHdrCtrl*>(this), "Header");
    painter->save();
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    // The style paints the section when no theme opens or when the theme call returns 0. Either
    // way the text is drawn by hand afterwards, on top.
    if (theme == nullptr || m_theme.DrawThemeBackground(theme, painter, 1, 1, rect, nullptr) == 0)
        style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
    painter->setPen(palette().color(QPalette::ButtonText));
    ax::client::DrawTextLine(*painter, rect.adjusted(2, 0, -4, 0), text);
    painter->restore();
    if (theme != nullptr) m_theme.CloseThemeData(theme);
}

// ------------------------------------------------------------- custom list

CCustomListCtrl::CCustomListCtrl(QWidget* parent)
    : ReportListBase(parent), m_header(new CCustomHdrCtrl(this)) {
    setHeader(m_header);
    m_greyColour = SystemColor(this, SysColor::GrayText);
}

int CCustomListCtrl::InsertOwnerDrawColumn(int index, const std::string& heading, int32_t format, int width, int) {
    const int column = InsertColumn(index, heading, format, width);
    m_header->SetOwnerDrawn(column);
    return column;
}

// With five rows, 9 and -2 both become row 4, while -1 returns without a change. Nothing here
// clears the selection first, so rows selected earlier can stay selected beside the new one.
void CCustomListCtrl::SelectItemClamped(int index) {
    const int count = GetItemCount();
    if (count == 0) return;
    if (index == -2 || index >= count)
        index = count - 1;
    else if (index < 0)
        return;
    SetRowSelected(index, true);
}

bool CCustomListCtrl::GetSelectedIndex(int* index, bool warn, const char* message) const {
    const std::vector<int> rows = GetSelectedRows();
    const int first = rows.empty() ? -1 : rows.front();
    if (index != nullptr) *index = first;
    if (first < 0 && warn) {
        ax::client::ShowMessage(
            message != nullptr ? message : "You must first select an item in the list before taking this action!",
            ax::client::kMbOk | ax::client::kMbIconWarning);
    }
    return first >= 0;
}

int CCustomListCtrl::GetSelectedIndexOrNone() const {
    int index = -1;
    GetSelectedIndex(&index, false);
    return index;
}

int32_t CCustomListCtrl::GetSelectedItemData(LArray& list) const {
    for (int row : GetSelectedRows()) {
        // Narrowed to 32 bits: item data that needs more, such as a 64-bit pointer, does not
        // survive this. Entries already in the list stay in front and are part of the returned
        // count.
        const int32_t data = static_cast<int32_t>(GetItemData(row));
        list.AppendItem(&data);
    }
    return list.GetCount();
}

intptr_t CCustomListCtrl::GetSelectedItemDataOr(intptr_t fallback) const {
    const int row = GetSelectedIndexOrNone();
    return row >= 0 ? GetItemData(row) : fallback;
}

bool CCustomListCtrl::SelectByItemData(intptr_t data) {
    for (int row = 0; row < GetItemCount(); ++row) {
        if (GetItemData(row) == data) {
            SelectItemClamped(row);
            return true;
        }
    }
    return false;
}

void CCustomListCtrl::SubclassHeader() {
    if (m_headerAttached) return;
    // Set before the early return below, so a call on a list without columns attaches the header
    // but uses up the one chance to fit the last column. Insert the columns and rows first.
    m_headerAttached = true;
    m_header->onDividerDoubleClick = [this](int column) { OnDividerDoubleClick(column); };
    connect(m_header, &QHeaderView::sectionResized, this, [this] { m_header->viewport()->update(); });
    const int last = GetColumnCount() - 1;
    if (last < 0) return;
    int widest = 0;
    // Takes the bare cell widths, without the 6 pixels FitWidth adds, and measures rows out of
    // view as well. The heading plays no part here.
    for (int row = 0; row < GetItemCount(); ++row)
        widest = std::max(widest, GetStringWidth(Row(row)->text(last)));
    if (widest > GetColumnWidth(last)) SetColumnWidth(last, widest);
}

int CCustomListCtrl::FitWidth(int column) const {
    if (column < 0 || column >= GetColumnCount()) return 0;
    int width = GetColumnWidth(column);
    // The current width is the starting value, so the result never narrows a column. A width of
    // 30, a heading of 100 and a widest cell of 150 give 30, then 106, then 156.
    width = std::max(width, fontMetrics().horizontalAdvance(m_header->DrawnText(column)) + 6);
    const int top = GetTopIndex();
    // One past the final row measured. With 5 rows, top 3 and 10 rows per page it is min(5, 13) =
    // 5, so rows 3 and 4 count. The max keeps one row in the scan when the page count is 0.
    const int last = std::min(GetItemCount(), top + std::max(1, GetCountPerPage()));
    for (int row = top; row < last; ++row) width = std::max(width, GetStringWidth(Row(row)->text(column)) + 6);
    return width;
}

void CCustomListCtrl::OnDividerDoubleClick(int column) {
    // FitWidth covers the heading too, but measures it with the list's font. The request makes the
    // header measure again with its own font at its next painting and grow the column if that
    // comes out wider.
    m_header->RequestWiden(column);
    SetColumnWidth(column, FitWidth(column));
}

void CCustomListCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const_cast<CCustomListCtrl*>(this)->DrawItem(painter, option, index.row());
}

void CCustomListCtrl::DrawItem(QPainter* painter, const QStyleOptionViewItem& option, int row) {
    PaintItem(painter, option, row, false, false);
}

void CCustomListCtrl::PaintItem(QPainter* painter, const QStyleOptionViewItem& option, int row, bool grey,
                                bool alternative) {
    QTreeWidgetItem* item = Row(row);
    if (item == nullptr) return;
    const bool selected = item->isSelected();
    const QRect rowRect(0, option.rect.top(), std::max(viewport()->width(), header()->length()), option.rect.height());
    painter->save();
    painter->fillRect(rowRect, SystemColor(this, selected ? SysColor::Highlight : SysColor::Window));
    QColor text = SystemColor(this, SysColor::WindowText);
    // Selection outranks grey, and grey outranks the alternative colour, so a greyed row that is
    // selected still gets the highlight's text colour.
    if (selected)
        text = SystemColor(this, SysColor::HighlightText);
    else if (grey)
        text = m_greyColour;
    else if (alternative)
        text = m_alternativeColour;
    painter->setPen(text);
    // Columns are walked in their order on screen, while text and format are looked up by logical
    // index. The viewport position takes in horizontal scrolling, so cells stay under their
    // headings when the header is scrolled or reordered.
    for (int visual = 0; visual < header()->count(); ++visual) {
        const int column = header()->logicalIndex(visual);
        if (header()->isSectionHidden(column)) continue;
        const int left = header()->sectionViewportPosition(column);
        const int width = header()->sectionSize(column);
        QString cell = item->text(column);
        Qt::Alignment align = Qt::AlignLeft;
        if (GetColumnFormat(column) == ax::client::kColumnCenter) {
            align = Qt::AlignHCenter;
        } else if (GetColumnFormat(column) == ax::client::kColumnRight) {
            cell += QLatin1Char(' ');
            align = Qt::AlignRight;
        }
        ax::client::DrawTextLine(*painter, QRect(left + 2, rowRect.top(), width - 4, rowRect.height()), cell, align);
    }
    painter->restore();
}

// ------------------------------------------------------ draggable strings

CDraggableStringTable::CDraggableStringTable(QWidget* parent) : ReportListBase(parent) {
    // Tracking delivers moves with no button held, which the cursor change over the grip needs.
    // Scrolling per item makes one step of the scroll bar one row, which DragTo relies on.
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
}

// The number of rows is fixed here, as the table does not listen to the list: call this again
// after strings are added or removed. A null list leaves the table empty.
void CDraggableStringTable::SetStringList(CAXStringList* strings) {
    m_strings = strings;
    DeleteAllItems();
    if (GetColumnCount() == 0) {
        // A table without columns of its own: one column of the strings, no heading.
        InsertColumn(0, "", ax::client::kColumnLeft, std::max(100, viewport()->width()));
        setHeaderHidden(true);
    }
    const int32_t count = strings != nullptr ? strings->GetCount() : 0;
    for (int32_t i = 0; i < count; ++i) InsertItem(i, "");
}

void CDraggableStringTable::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    const CAXString* string = m_strings != nullptr ? m_strings->GetAt(index.row() + 1) : nullptr;
    if (string == nullptr) return;
    const QTreeWidgetItem* item = Row(index.row());
    const bool disabled = !isEnabled();
    const bool selected = item != nullptr && item->isSelected();
    const QRect row(0, option.rect.top(), std::max(viewport()->width(), header()->length()), option.rect.height());
    const QRect content = row.adjusted(kGripWidth, 0, 0, 0);
    painter->save();
    painter->fillRect(row, SystemColor(this, disabled ? SysColor::BtnFace : SysColor::Window));
    // Laid over the background but starting right of the grip, so the grip of a selected row keeps
    // the plain window colour.
    if (!disabled && selected) painter->fillRect(content, SystemColor(this, SysColor::Highlight));
    if (currentIndex().row() == index.row() && hasFocus()) ax::client::DrawFocusRect(*painter, this, content);
    const QColor gripColour = SystemColor(this, disabled ? SysColor::GrayText : SysColor::BtnShadow);
    painter->drawImage(QPoint(row.left(), row.top() + (row.height() - 16) / 2), GripImage(gripColour));
    painter->setPen(SystemColor(this, disabled   ? SysColor::GrayText
                                      : selected ? SysColor::HighlightText
                                                 : SysColor::WindowText));
    ax::client::DrawTextLine(*painter, content.adjusted(2, 0, 0, 0), ax::client::Text(*string));
    painter->restore();
}

void CDraggableStringTable::paintEvent(QPaintEvent* event) {
    ReportListBase::paintEvent(event);
    if (m_markerShown == 0) return;
    QPainter painter(viewport());
    ax::client::DrawFocusRect(painter, this, m_markerRect);
}

void CDraggableStringTable::ShowMarker(int row) {
    // A marker on show is not moved: callers hide it first to place it on another row. A row
    // without a rectangle leaves it hidden, and the next DragTo tries again.
    if (m_markerShown != 0) return;
    const QRect rowRect = GetRowRect(row);
    if (rowRect.isEmpty()) return;
    m_markerRect = QRect(QPoint(rowRect.left() + GetColumnWidth(0), rowRect.top()),
                         QPoint(viewport()->width() - 1, rowRect.bottom()));
    m_markerShown = 1;
    viewport()->update();
}

void CDraggableStringTable::HideMarker() {
    if (m_markerShown == 0) return;
    m_markerShown = 0;
    viewport()->update();
}

void CDraggableStringTable::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    // A drag needs the left button, a row under the pointer, x below 16 and a string list. Other
    // presses go to the base class, which handles selection; a press on the grip does not reach
    // it.
    if (event->button() != Qt::LeftButton || !index.isValid() || at.x() >= kGripWidth || m_strings == nullptr) {
        ReportListBase::mousePressEvent(event);
        return;
    }
    m_rowHeight = GetRowRect(0).height();
    m_dragRow = index.row();
    m_scrolled = false;
    ShowMarker(m_dragRow);
    event->accept();
}

void CDraggableStringTable::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (IsDragging()) {
        DragTo(at);
        event->accept();
        return;
    }
    if (at.x() < kGripWidth)
        viewport()->setCursor(Qt::SizeVerCursor);
    else
        viewport()->unsetCursor();
    ReportListBase::mouseMoveEvent(event);
}

void CDraggableStringTable::mouseReleaseEvent(QMouseEvent* event) {
    if (!IsDragging()) {
        ReportListBase::mouseReleaseEvent(event);
        return;
    }
    // The strings were already moved during the drag, so the release has nothing to commit and
    // just ends it.
    m_dragRow = -1;
    HideMarker();
    event->accept();
}

void CDraggableStringTable::DragTo(const QPoint& point) {
    QScrollBar* bar = verticalScrollBar();
    // Half a row at the upper and lower edge scrolls: with rows of 20 pixels that is y below 10 or
    // above the viewport's height less 10. No timer drives this, so scrolling goes on while mouse
    // moves keep arriving.
    const int half = std::max(1, m_rowHeight / 2);
    const bool up = point.y() < half && bar->value() > bar->minimum();
    const bool down = point.y() > viewport()->height() - half && bar->value() < bar->maximum();
    if (up || down) {
        // At most one row every ten sixtieths of a second.
        const ax::platform::Clock& clock = m_clock != nullptr ? *m_clock : ax::platform::Clock::System();
        const auto now = clock.Now();
        // The product is 166 in whole milliseconds, and the first step of a drag does not wait.
        // The marker is hidden before scrolling because its rectangle is in viewport coordinates,
        // which the row leaves when it scrolls.
        if (!m_scrolled || now - m_lastScroll >= std::chrono::milliseconds(1000 * 10 / 60)) {
            HideMarker();
            bar->setValue(bar->value() + (up ? -1 : 1));
            m_lastScroll = now;
            m_scrolled = true;
        }
    }
    // A pointer above or below the viewport is pulled back to its first or last pixel line, so the
    // drag continues there. The lookup comes after the scroll and so finds the row now under the
    // pointer.
    const int y = std::clamp(point.y(), 0, std::max(0, viewport()->height() - 1));
    const QModelIndex index = indexAt(QPoint(std::max(point.x(), kGripWidth), y));
    if (index.isValid() && index.row() != m_dragRow) {
        HideMarker();
        // The list counts from 1 and rows from 0: row 2 dragged onto row 1 calls MoveItem(3, 2).
        // m_dragRow must then follow the string, or the next move would take a different one.
        m_strings->MoveItem(m_dragRow + 1, index.row() + 1);
        m_dragRow = index.row();
        viewport()->repaint();
    }
    ShowMarker(m_dragRow);
}

// ---------------------------------------------------------------- grid cells

// The system's colours, not the cell's own palette, which the cell changes.
CGridCell::CGridCell(QWidget* cell)
    : m_cell(cell),
      m_text(SystemColor(QApplication::palette(cell), SysColor::BtnText)),
      m_background(SystemColor(QApplication::palette(cell), SysColor::Window)) {
    ApplyColours();
}

CGridCell::~CGridCell() = default;

void CGridCell::ApplyColours() {
    QPalette palette = m_cell->palette();
    // Widgets draw from different palette roles, a label from WindowText and a button from
    // ButtonText, so the same two colours go into each set of roles.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, m_text);
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, m_background);
    m_cell->setPalette(palette);
    m_cell->setAutoFillBackground(true);
}

void CGridCell::SetSelected(bool selected) {
    const uint8_t now = selected ? 1 : 0;
    if (now != m_selected) {
        m_selected = now;
        const QPalette system = QApplication::palette(m_cell);
        m_text = SystemColor(system, selected ? SysColor::HighlightText : SysColor::BtnText);
        m_background = SystemColor(system, selected ? SysColor::Highlight : SysColor::Window);
        ApplyColours();
        // A check box or combo box that leaves the selected row gives up the focus.
        if (!selected && m_cell->hasFocus() &&
            (dynamic_cast<QCheckBox*>(m_cell) != nullptr || dynamic_cast<QComboBox*>(m_cell) != nullptr))
            m_cell->clearFocus();
    }
    m_cell->update();
}

// The widget base is listed before CGridCell and so is constructed by the time CGridCell reads and
// sets its palette. The two cells below depend on the same order.
CGridCheckbox::CGridCheckbox(QWidget* parent) : QCheckBox(parent), CGridCell(this) {}

void CGridCheckbox::mouseReleaseEvent(QMouseEvent* event) {
    QCheckBox::mouseReleaseEvent(event);
    // The base class has handled the release by now, so the callback sees the box's new state.
    if (event->button() == Qt::LeftButton && onRowChanged) onRowChanged();
}

CGridStatic::CGridStatic(QWidget* parent) : QLabel(parent), CGridCell(this) {}

CGridComboBox::CGridComboBox(QWidget* parent) : QComboBox(parent), CGridCell(this) {}
