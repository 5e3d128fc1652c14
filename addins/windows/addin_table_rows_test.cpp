// The add-in's drawing of the event and history tables: a requested
// widening sets the column, at the end of the next drawing pass from the top
// row, to its widest measured text plus 6 pixels.
#include "addins/windows/addin_table_rows.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPixmap>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace ax::addins {
namespace {

// A table of rows with the texts in the column, drawn once with the column
// to widen, then once more to settle; the column's width afterwards.
int WidthAfterWidening(CAddInTableRows::Kind kind, int column, int widthBefore, const QStringList& texts) {
    QTreeWidget table;
    table.setColumnCount(5);
    table.header()->setStretchLastSection(false);
    for (const QString& text : texts) {
        auto* item = new QTreeWidgetItem(&table);
        for (int c = 0; c < 5; ++c) item->setText(c, c == column ? text : QStringLiteral("x"));
    }
    table.resize(700, 400);
    table.setColumnWidth(column, widthBefore);
    CAddInTableRows* rows = CAddInTableRows::Install(table, kind);
    table.show();
    rows->WidenColumn(column);
    EXPECT_EQ(rows->ColumnToWiden(), column);
    // The measuring pass, the width it sets, and the pass that ends it.
    table.grab();
    QApplication::processEvents();
    table.grab();
    EXPECT_EQ(rows->ColumnToWiden(), -1) << "the pass after the measuring one ends it";
    return table.columnWidth(column);
}

TEST(AddInTableRowsTest, AWideningSetsTheColumnToItsWidestTextPlusSix) {
    QTreeWidget probe;
    const QFontMetrics metrics(probe.font());
    const QString longest = QStringLiteral("Assigned to Tester, asmith and Tester, jdoe");
    const int widest = metrics.horizontalAdvance(longest) + 6;
    EXPECT_EQ(WidthAfterWidening(CAddInTableRows::Kind::kEvents, 4, 20, {"Fixed", longest, "Open"}), widest);
    // Never narrower than it was.
    EXPECT_EQ(WidthAfterWidening(CAddInTableRows::Kind::kEvents, 4, widest + 40, {"Fixed", longest}), widest + 40);
    // The history table measures only cells with text: an empty column keeps its width.
    EXPECT_EQ(WidthAfterWidening(CAddInTableRows::Kind::kHistory, 2, 30, {"", ""}), 30);
    EXPECT_EQ(WidthAfterWidening(CAddInTableRows::Kind::kHistory, 2, 30, {"", longest}), widest);
}

}  // namespace
}  // namespace ax::addins
