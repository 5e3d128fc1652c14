/*
 * Draws the cells of an event or history table and widens a column by measuring its texts while
 * they are drawn. WidenColumn only names the column and asks for a repaint; the pass begins at the
 * first cell of the top row, takes the widest text on the way down, and sets the width at the last
 * cell of the last row on view. It relies on cells being painted row by row, from left to right.
 * The running maximum is shared by the tables of one kind.
 */
#include "addins/windows/addin_table_rows.h"

#include <algorithm>

#include <QHeaderView>
#include <QPainter>
#include <QTreeWidget>

#include "client/shell/framework/server_wait.h"

namespace ax::addins {

CAddInTableRows* CAddInTableRows::Install(QTreeWidget& table, Kind kind) {
    // The table is the delegate's parent and deletes it; setItemDelegate itself takes no
    // ownership.
    auto* rows = new CAddInTableRows(table, kind);
    table.setItemDelegate(rows);
    return rows;
}

CAddInTableRows::CAddInTableRows(QTreeWidget& table, Kind kind) : QStyledItemDelegate(&table), table_(table), kind_(kind) {}

int& CAddInTableRows::RunningMaximum() const {
    static int events = 0;
    static int history = 0;
    return kind_ == Kind::kEvents ? events : history;
}

void CAddInTableRows::WidenColumn(int column) {
    column_ = column;
    table_.viewport()->update();
}

int CAddInTableRows::TopRow() const {
    const QModelIndex top = table_.indexAt(QPoint(0, 0));
    return top.isValid() ? top.row() : 0;
}

int CAddInTableRows::LastRow() const {
    const int count = table_.topLevelItemCount();
    // The lower limits of 1 keep the divisor and the page size positive. With 200 pixels, rows of
    // 20, 50 items and top row 5 the result is 14; an empty table gives -1, which matches no row.
    const int height = std::max(1, table_.sizeHintForRow(0));
    const int perPage = std::max(1, table_.viewport()->height() / height);
    return TopRow() + std::min(perPage, count) - 1;
}

void CAddInTableRows::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int row = index.row();
    const int column = index.column();
    const int columns = table_.columnCount();
    // The row's bookkeeping, with its first cell.
    if (column == 0) {
        // A pass still open at the top row ends here first, so the repaint that follows the new
        // width does not start another.
        if (measuring_ && row == TopRow()) {
            measuring_ = false;
            column_ = -1;
        }
        if (column_ != -1 && row == TopRow() && !measuring_) measuring_ = true;
    }
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    const QPalette& palette = option.palette;
    painter->save();
    painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
    painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
    const QRect cell = option.rect.adjusted(2, 0, -2, 0);
    const QString text = index.data(Qt::DisplayRole).toString();
    // This column shows its icon alone, so its text is not measured either.
    if (kind_ == Kind::kEvents && column == 0) {
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        if (!icon.isNull()) icon.paint(painter, QRect(option.rect.topLeft(), option.decorationSize));
    } else {
        const QVariant alignment = index.data(Qt::TextAlignmentRole);
        const Qt::Alignment horizontal =
            alignment.isValid() ? Qt::Alignment(alignment.toInt()) & Qt::AlignHorizontal_Mask : Qt::AlignLeft;
        painter->drawText(cell, int(horizontal | Qt::AlignVCenter | Qt::TextSingleLine),
                          option.fontMetrics.elidedText(text, Qt::ElideRight, std::max(0, cell.width())));
    }
    if ((option.state & QStyle::State_HasFocus) != 0) {
        painter->setPen(QPen(palette.text().color(), 1, Qt::DotLine));
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
    // The widest text of the column being widened.
    const bool measured = kind_ == Kind::kEvents ? column > 0 : !text.isEmpty();
    if (measuring_ && column == column_ && measured) {
        int& maximum = RunningMaximum();
        // Starting from the current width means the column does not shrink: at 80, texts of 60 and
        // 110 pixels give 80 and then 116.
        if (maximum == 0) maximum = table_.columnWidth(column_);
        maximum = std::max(maximum, option.fontMetrics.horizontalAdvance(text) + 6);
    }
    // After the row's last cell: the last row on view sets the width.
    if (column == columns - 1 && measuring_ && row == LastRow() && column_ != -1) {
        int& maximum = RunningMaximum();
        // Copied because the shared maximum is reset and column_ may change before the width is
        // applied.
        const int width = maximum;
        const int widened = column_;
        maximum = 0;
        if (width > 0)
            ax::client::RunOutsideServerWaits(&table_, [this, widened, width] { table_.setColumnWidth(widened, width); });
    }
}

}  // namespace ax::addins
