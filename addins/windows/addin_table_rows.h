// The rows of a defect's event and history tables as the add-in draws them,
// one row at a time: the row filled with the highlight or the window colour
// (a focus frame on the current row), then each column in its width, 2
// pixels in from its left and 2 before its right edge, on one line,
// vertically centred, cut with an ellipsis and aligned as the column's
// format says; the event table's first column shows only its attachment
// mark. The texts are the tables' own (defect_tabs.h).
//
// Widening: after WidenColumn, the next drawing pass that starts at the top
// visible row measures the column's cells (the event table any column but
// the first, whatever the text; the history table only cells with text)
// and, at the last visible row, sets the column's width to the widest text
// plus 6 pixels, never narrower than the column was. One running maximum is
// shared by all tables of a kind. User-interface thread only.
#pragma once

#include <QStyledItemDelegate>

class QTreeWidget;

namespace ax::addins {

class CAddInTableRows : public QStyledItemDelegate {
public:
    enum class Kind { kEvents, kHistory };
    // Draws the table's rows from now on (the table owns the delegate).
    static CAddInTableRows* Install(QTreeWidget& table, Kind kind);

    void WidenColumn(int column);
    int ColumnToWiden() const { return column_; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    CAddInTableRows(QTreeWidget& table, Kind kind);
    // The running maximum of the kind (0: no measurement under way).
    int& RunningMaximum() const;
    // The row's index of the first and of the last row on view.
    int TopRow() const;
    int LastRow() const;

    QTreeWidget& table_;
    Kind kind_;
    mutable int column_ = -1;
    mutable bool measuring_ = false;
};

}  // namespace ax::addins
