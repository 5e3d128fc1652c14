/*
 * Drives the list controls through real widgets: windows are shown, mouse events are sent to the
 * viewports, and the resulting widths, selections, string order and colours are checked. The
 * fixtures build a five-row list and a ten-string table; message boxes are captured by a recording
 * service and the drag's scrolling pace is set by a test clock, so no test waits for a user or for
 * real time to pass between scroll steps. Expected widths are computed from font metrics, which
 * keeps them independent of the installed font.
 */
#include "client/shell/controls/custom_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include "client/shell/controls/control_drawing.h"
#include "foundation/values/ax_array.h"
#include "foundation/values/ax_string_list.h"
#include "testing/qt/recording_services.h"

namespace {

// ------------------------------------------------------------- custom list

class CCustomListCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        list_.resize(400, 200);
        list_.InsertOwnerDrawColumn(0, "Name", ax::client::kColumnLeft, 60, 0);
        list_.InsertOwnerDrawColumn(1, "Size", ax::client::kColumnRight, 40, 1);
        list_.InsertOwnerDrawColumn(2, "A rather long heading", ax::client::kColumnLeft, 30, 2);
        for (int row = 0; row < 5; ++row) {
            list_.InsertItem(row, "row" + std::to_string(row));
            // Rows 0 to 4 carry 100 to 104, so a row index and its data cannot be mistaken for
            // each other in the checks.
            list_.SetItemData(row, 100 + row);
        }
        list_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list_));
    }
    std::vector<int> Selected() const { return list_.GetSelectedRows(); }
    void DoubleClickDivider(int column) {
        QHeaderView* header = list_.header();
        // The last pixel inside the section, where the header takes the double-click as one on the
        // divider. It is computed on each call because earlier fits move the divider.
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) - 1;
        QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        QApplication::processEvents();
    }

    // Declared before the list, so it is constructed first and outlives it. Warning boxes land in
    // its boxes vector instead of on the screen.
    ax::testing::RecordingServices services_;
    CCustomListCtrl list_;
};

TEST_F(CCustomListCtrlTest, MarksTheSortColumnsInTheirHeadings) {
    list_.GetHeader()->SetMarkedColumns(2, 0);
    EXPECT_EQ(list_.GetHeader()->DrawnText(2), QStringLiteral("A rather long heading '"));
    EXPECT_EQ(list_.GetHeader()->DrawnText(0), QStringLiteral("Name ''"));
    EXPECT_EQ(list_.GetHeader()->DrawnText(1), QStringLiteral("Size"));
}

TEST_F(CCustomListCtrlTest, SelectItemClampedTable) {
    struct Case {
        int index;
        std::vector<int> selected;
    };
    // With five rows, 9 and 5 lie past the end and -2 asks for the last row, so these three give
    // row 4; -1 selects nothing.
    const Case cases[] = {{9, {4}}, {-1, {}}, {-2, {4}}, {5, {4}}, {2, {2}}, {0, {0}}};
    for (const Case& c : cases) {
        // SelectItemClamped adds to the selection, so without this the rows of earlier cases would
        // still be selected.
        list_.clearSelection();
        list_.SelectItemClamped(c.index);
        EXPECT_EQ(Selected(), c.selected) << "index " << c.index;
    }
    CCustomListCtrl empty;
    empty.SelectItemClamped(-2);
    EXPECT_TRUE(empty.GetSelectedRows().empty());
}

TEST_F(CCustomListCtrlTest, SelectionHelpersAndTheWarning) {
    // Starts at a value no check expects, so the -1 below proves that the call wrote to it.
    int index = 7;
    EXPECT_FALSE(list_.GetSelectedIndex(&index, true));
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(list_.GetSelectedIndex(&index, true, "Pick a state first."));
    ASSERT_EQ(services_.boxes.size(), 2u);
    EXPECT_EQ(services_.boxes[0].text, "You must first select an item in the list before taking this action!");
    EXPECT_EQ(services_.boxes[0].type, ax::client::kMbIconWarning);
    EXPECT_EQ(services_.boxes[1].text, "Pick a state first.");
    EXPECT_EQ(list_.GetSelectedItemDataOr(-5), -5);

    EXPECT_TRUE(list_.SelectByItemData(103));
    EXPECT_FALSE(list_.SelectByItemData(999));
    list_.SelectItemClamped(1);
    EXPECT_EQ(list_.GetSelectedIndexOrNone(), 1);
    CAdvDynamicArray data;
    // Row 3 is still selected from SelectByItemData and row 1 was added, so two values arrive in
    // row order, 101 before 103. GetItemAt counts from 1, so item 1 is the 101.
    EXPECT_EQ(list_.GetSelectedItemData(data), 2);
    int32_t first = 0;
    data.GetItemAt(1, &first);
    EXPECT_EQ(first, 101);
    EXPECT_EQ(list_.GetSelectedItemDataOr(-5), 101);
    EXPECT_EQ(services_.boxes.size(), 2u) << "only the warn path speaks to the user";
}

TEST_F(CCustomListCtrlTest, DividerDoubleClickFitsHeadingThenVisibleCells) {
    list_.SubclassHeader();
    const QFontMetrics header = list_.header()->fontMetrics();
    const int headingWidth = header.horizontalAdvance(QStringLiteral("A rather long heading")) + 6;
    DoubleClickDivider(2);
    // The cells of this column are still empty, so the heading alone decides the width.
    EXPECT_EQ(list_.GetColumnWidth(2), headingWidth);
    // A cell wider than the heading: the column then grows to it.
    const std::string wide = "a cell text that is much wider than the heading above it";
    list_.SetItemText(3, 2, wide);
    DoubleClickDivider(2);
    EXPECT_EQ(list_.GetColumnWidth(2), list_.GetStringWidth(QString::fromStdString(wide)) + 6);
    // It never narrows a column.
    list_.SetItemText(3, 2, "x");
    DoubleClickDivider(2);
    EXPECT_EQ(list_.GetColumnWidth(2), list_.GetStringWidth(QString::fromStdString(wide)) + 6);
}

TEST(CCustomListCtrlHeaderTest, SubclassingFitsTheLastColumnToItsCells) {
    CCustomListCtrl list;
    list.InsertOwnerDrawColumn(0, "A", ax::client::kColumnLeft, 40, 0);
    list.InsertOwnerDrawColumn(1, "B", ax::client::kColumnLeft, 20, 1);
    list.InsertItem(0, "x");
    list.SetItemText(0, 1, "a much longer last cell");
    list.SubclassHeader();
    // The exact text width, without the 6 pixels of a double-click fit. Column 0 keeps its 40
    // because subclassing fits the last column alone.
    EXPECT_EQ(list.GetColumnWidth(1), list.GetStringWidth(QStringLiteral("a much longer last cell")));
    EXPECT_EQ(list.GetColumnWidth(0), 40);
}

TEST(CAXListCtrlTest, DividerDoubleClickFitsHeadingAndEveryRow) {
    CAXListCtrl list;
    list.resize(300, 60);  // rows out of view count too
    list.InsertColumn(0, "Id", ax::client::kColumnLeft, 20);
    list.InsertColumn(1, "N", ax::client::kColumnLeft, 20);
    for (int row = 0; row < 30; ++row) list.InsertItem(row, std::to_string(row));
    list.SetItemText(29, 1, "the widest text, in the last row");
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QHeaderView* header = list.header();
    const int x = header->sectionViewportPosition(1) + header->sectionSize(1) - 1;
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    // The widest text stands in row 29, far below a window 60 pixels high, so this width shows
    // that the plain list measures rows out of view. CCustomListCtrl stops at the visible page and
    // adds 6 instead of 12.
    EXPECT_EQ(list.GetColumnWidth(1), list.GetStringWidth(QStringLiteral("the widest text, in the last row")) + 12);
    EXPECT_EQ(list.GetColumnWidth(0), 20);
}

// ------------------------------------------------------ draggable strings

class CDraggableStringTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* s : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}) strings_.AddText(s);
        table_.resize(200, 400);
        table_.SetStringList(&strings_);
        table_.SetClock(&clock_);
        table_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&table_));
    }
    std::string Order(int32_t count) const {
        std::string out;
        // GetAt counts from 1. Each string is followed by a blank, so the expected texts end in
        // one too.
        for (int32_t i = 1; i <= count; ++i) out += std::string(strings_.GetAt(i)->GetCString()) + " ";
        return out;
    }
    QPoint RowPoint(int row, int x) const { return QPoint(x, table_.GetRowRect(row).center().y()); }
    void Press(QPoint at) { QTest::mousePress(table_.viewport(), Qt::LeftButton, {}, at); }
    void MoveTo(QPoint at) {
        // Built by hand to carry the left button as held, as in a real drag. sendEvent delivers it
        // before returning, so the order can be checked right after.
        QMouseEvent move(QEvent::MouseMove, at, table_.viewport()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(table_.viewport(), &move);
    }
    void Release(QPoint at) { QTest::mouseRelease(table_.viewport(), Qt::LeftButton, {}, at); }

    // The table keeps plain pointers to the strings and the clock, so both are declared before it
    // and destroyed after it.
    CAXStringList strings_;
    ax::platform::TestClock clock_;
    CDraggableStringTable table_;
};

TEST_F(CDraggableStringTableTest, DraggingTheGripMovesTheStringStepByStep) {
    // Row 2 holds "3", and x 5 lies on the grip. The two moves become MoveItem(3, 2) and
    // MoveItem(2, 1), each visible in the list before the button is released.
    Press(RowPoint(2, 5));
    EXPECT_TRUE(table_.IsDragging());
    EXPECT_TRUE(table_.IsMarkerShown());
    MoveTo(RowPoint(1, 5));
    EXPECT_EQ(Order(5), "1 3 2 4 5 ");
    MoveTo(RowPoint(0, 5));
    EXPECT_EQ(Order(5), "3 1 2 4 5 ");
    Release(RowPoint(0, 5));
    EXPECT_FALSE(table_.IsDragging());
    EXPECT_FALSE(table_.IsMarkerShown());
}

TEST_F(CDraggableStringTableTest, APressRightOfTheGripSelectsAndStartsNoDrag) {
    // 16 is the first pixel right of the grip, which covers 0 to 15.
    QTest::mouseClick(table_.viewport(), Qt::LeftButton, {}, RowPoint(2, 16));
    EXPECT_FALSE(table_.IsDragging());
    EXPECT_TRUE(table_.IsRowSelected(2));
    EXPECT_EQ(Order(3), "1 2 3 ");
}

TEST_F(CDraggableStringTableTest, DraggingAtTheEdgeScrollsAtMostEveryTenSixtieths) {
    // Room for about four of the ten rows, so the scroll bar gets a range to move in.
    table_.resize(200, table_.GetRowRect(0).height() * 4 + table_.header()->height() + 6);
    QApplication::processEvents();
    QScrollBar* bar = table_.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const int bottom = table_.viewport()->height() - 1;
    Press(RowPoint(0, 5));
    // The first step of a drag scrolls at once. The second move comes at the same clock time and
    // is held back; after 170 ms the limit of 166 has passed and the bar moves on to 2.
    MoveTo(QPoint(5, bottom));
    EXPECT_EQ(bar->value(), 1);
    MoveTo(QPoint(5, bottom));
    EXPECT_EQ(bar->value(), 1) << "too soon for the next row";
    clock_.Advance(std::chrono::milliseconds(170));
    MoveTo(QPoint(5, bottom));
    EXPECT_EQ(bar->value(), 2);
    Release(QPoint(5, bottom));
}

TEST_F(CDraggableStringTableTest, ADisabledTableShowsItsRowsOnTheButtonFace) {
    table_.setEnabled(false);
    const QImage shot = table_.viewport()->grab().toImage();
    const QColor face = ax::client::SystemColor(&table_, ax::client::SysColor::BtnFace);
    // x 150 is clear of the grip and of the short text at the left, so the pixel shows bare
    // background. It is scaled by the pixel ratio because the grabbed image is in device pixels.
    const QPoint inRow = RowPoint(1, 150);
    EXPECT_EQ(shot.pixelColor(inRow * shot.devicePixelRatio()), face);
    // Grab and move do nothing while disabled.
    Press(RowPoint(2, 5));
    EXPECT_FALSE(table_.IsDragging());
}

// ---------------------------------------------------------------- grid cells

TEST(CGridCellTest, SelectedCellsTakeTheRowsColoursAndGiveUpTheFocus) {
    QWidget row;
    auto* combo = new CGridComboBox(&row);
    auto* label = new CGridStatic(&row);
    auto* check = new CGridCheckbox(&row);
    int changes = 0;
    check->onRowChanged = [&changes] { ++changes; };
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    const QColor highlight = ax::client::SystemColor(&row, ax::client::SysColor::Highlight);
    const QColor window = ax::client::SystemColor(&row, ax::client::SysColor::Window);
    EXPECT_EQ(label->GetBackgroundColour(), window);
    label->SetSelected(true);
    EXPECT_EQ(label->GetBackgroundColour(), highlight);
    EXPECT_EQ(label->palette().color(QPalette::Window), highlight);

    combo->SetSelected(true);
    combo->setFocus();
    // A widget reports the focus only in an active window, so the window is activated before the
    // check.
    QApplication::setActiveWindow(&row);
    ASSERT_TRUE(combo->hasFocus());
    combo->SetSelected(false);
    EXPECT_FALSE(combo->hasFocus()) << "deselecting a focused combo takes the focus from it";
    EXPECT_EQ(combo->GetBackgroundColour(), window);

    QTest::mouseClick(check, Qt::LeftButton);
    // One click has one left-button release, so the callback runs exactly once.
    EXPECT_EQ(changes, 1);
}

}  // namespace
