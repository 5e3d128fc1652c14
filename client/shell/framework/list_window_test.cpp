// List windows and their record list view on an offscreen frame: the
// reload that keeps unchanged rows, the title counts, change notices,
// sorting by header clicks with the header's marks, column widths and the
// column menu's insert and remove, long cells, and the Edit menu of an
// active list.
#include "client/shell/framework/list_window.h"

#include <string>

#include <QAction>
#include <QHeaderView>
#include <QPushButton>
#include <QString>

#include <gtest/gtest.h>

#include "client/shell/framework/framework_test_fixture.h"
#include "model/change_notification.h"

namespace {

using namespace ax::client;
using ax::testing::DocumentFrameTest;

// The sort mark a column's heading shows: "up" or "down" for the primary
// sort column (the header's own arrow), "up2" or "down2" for the secondary
// one (a small triangle after its title), "" for none.
std::string ListSortMarkOf(CRecordListView* view, int column) {
    // The header's own arrow is tried first, so the primary column never reaches the title test.
    // The secondary mark is the last character of the model's heading, a small triangle pointing
    // down or up.
    const QHeaderView* header = view->GetHeader();
    if (header->isSortIndicatorShown() && header->sortIndicatorSection() == column)
        return header->sortIndicatorOrder() == Qt::DescendingOrder ? "down" : "up";
    const QString title = view->GetModel()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    if (title.endsWith(QChar(0x25BF))) return "down2";
    if (title.endsWith(QChar(0x25B5))) return "up2";
    return "";
}

// Swaps a kind's cached rows under an open window, selects by record id and reads the selection
// back. Reload, SelectRows and SelectedIds use the kind's window without a null check, so it has
// to be open.
class ListWindowTest : public DocumentFrameTest {
protected:
    // Ids run from 1 to n and the names are padded to three digits, so order by name is order by
    // id: "user 002" comes before "user 010", where "user 10" would come before "user 2".
    static Rows Numbered(int n, const char* prefix = "user ") {
        Rows rows;
        for (int i = 1; i <= n; ++i) {
            char text[32];
            std::snprintf(text, sizeof text, "%s%03d", prefix, i);
            rows.emplace_back(i, text);
        }
        return rows;
    }
    // Replaces the cached rows of the kind and reloads its window, counting
    // what the view did.
    struct Changes {
        // These count rows, not signals: one signal for rows 30 to 99 adds 99 - 30 + 1 = 70.
        int resets = 0, inserted = 0, removed = 0;
    };
    Changes Reload(int32_t kind, int rows) {
        Changes changes;
        CRecordListModel* model = ListView(kind)->GetModel();
        auto a = QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++changes.resets; });
        auto b = QObject::connect(model, &QAbstractItemModel::rowsInserted,
                                  [&](const QModelIndex&, int first, int last) { changes.inserted += last - first + 1; });
        auto c = QObject::connect(model, &QAbstractItemModel::rowsRemoved,
                                  [&](const QModelIndex&, int first, int last) { changes.removed += last - first + 1; });
        // The cache gets the new rows first and the window is then pointed at them, because it
        // does not own its list data. TakeListData does the reload that is counted, so it has to
        // run between connecting and disconnecting.
        document_->GetCache()->SetListData(kind, ListData(kind, Numbered(rows)));
        List(kind)->TakeListData(document_->GetCache()->GetListData(kind));
        // The lambdas refer to the local changes while the model lives on; a connection left in
        // place would write to a dead object at the next reload.
        QObject::disconnect(a);
        QObject::disconnect(b);
        QObject::disconnect(c);
        return changes;
    }
    void SelectRows(int32_t kind, std::initializer_list<int32_t> ids) {
        CAdvDynamicArray selection;
        for (int32_t id : ids) selection.AppendValue(id);
        ListView(kind)->SelectRecords(selection, false);
    }
    // The id array counts from 1. The result is sorted, so expectations do not depend on the order
    // of the rows in the view.
    std::vector<int32_t> SelectedIds(int32_t kind) {
        CAdvDynamicArray ids;
        List(kind)->GetSelectedRecordIds(ids);
        std::vector<int32_t> out;
        for (int32_t i = 1; i <= ids.GetCount(); ++i) out.push_back(ids.GetValueAt(i));
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(ListWindowTest, ReloadKeepsTheRowsItCanAndRebuildsWhenMostAreGone) {
    OpenDocument({{kRecordKindUser, {}}, {kRecordKindDefect, {}}});
    ASSERT_TRUE(Manager()->OpenListWindow(kRecordKindUser));
    ASSERT_NE(List(kRecordKindUser), nullptr);
    EXPECT_EQ(ListView(kRecordKindUser)->GetItemCount(), 0);
    const struct {
        int to;
        int resets, inserted, removed;
    } steps[] = {
        {100, 0, 100, 0},  // growing from 0 inserts
        {30, 1, 30, 0},    // (100 - 30) * 1.5 = 105 > 30: everything again
        {100, 0, 70, 0},
        {70, 0, 0, 30},    // 45 > 70 is false: the last 30 go
    };
    // Each step starts from the rows the step before left, so their order matters: the second 100
    // inserts 70 because 30 rows stay in place. A rebuild shows as one reset and the insertion of
    // the full new count.
    for (const auto& s : steps) {
        const Changes c = Reload(kRecordKindUser, s.to);
        EXPECT_EQ(ListView(kRecordKindUser)->GetItemCount(), s.to);
        EXPECT_EQ(c.resets, s.resets) << s.to;
        EXPECT_EQ(c.inserted, s.inserted) << s.to;
        EXPECT_EQ(c.removed, s.removed) << s.to;
    }
}

TEST_F(ListWindowTest, TheTitleCountsRowsAndSelection) {
    OpenDocument({{kRecordKindUser, {{4, "Ann"}}}, {kRecordKindDefect, {}}});
    Manager()->OpenListWindow(kRecordKindUser);
    EXPECT_EQ(List(kRecordKindUser)->GetTitle(), "Users - (1 item, 0 selected)");
    // Zero takes the plural; the singular is for exactly one row. Reload and selection have to
    // update the title by themselves.
    Reload(kRecordKindUser, 0);
    EXPECT_EQ(List(kRecordKindUser)->GetTitle(), "Users - (0 items, 0 selected)");
    Reload(kRecordKindUser, 3);
    SelectRows(kRecordKindUser, {1, 3});
    EXPECT_EQ(List(kRecordKindUser)->GetTitle(), "Users - (3 items, 2 selected)");
    EXPECT_TRUE(List(kRecordKindUser)->GetView()->isVisible());
    // The defect list of an empty project says so in its title.
    Manager()->OpenListWindow(kRecordKindDefect);
    EXPECT_EQ(List(kRecordKindDefect)->GetTitle(), "Defects - (0 items, 0 selected)");
}

TEST_F(ListWindowTest, ARemovedRecordLeavesTheOtherSelectedRowsSelected) {
    OpenDocument({{kRecordKindUser, Numbered(5)}, {kRecordKindDefect, {}}});
    Manager()->OpenListWindow(kRecordKindUser);
    SelectRows(kRecordKindUser, {2, 3, 5});
    // One list carries both notices, user 3 and defect 9. The user window has to act on its own
    // kind alone: one row goes, and 5 stays selected although it moves up a row.
    CChangeNotificationList notices;
    notices.Add(3, kRecordKindUser, 3);
    notices.Add(9, kRecordKindDefect, 3);
    Manager()->BroadcastChangeNotifications(&notices);
    EXPECT_EQ(ListView(kRecordKindUser)->GetItemCount(), 4);
    EXPECT_EQ(SelectedIds(kRecordKindUser), (std::vector<int32_t>{2, 5}));
    EXPECT_EQ(List(kRecordKindUser)->GetTitle(), "Users - (4 items, 2 selected)");
    EXPECT_TRUE(services_->boxes.empty());
}

TEST_F(ListWindowTest, HeaderClicksSortAndMarkThePrimaryAndSecondaryColumns) {
    OpenDocument({{kRecordKindUser, {{1, "b"}, {2, "c"}, {3, "a"}}}, {kRecordKindDefect, {}}});
    Manager()->OpenListWindow(kRecordKindUser);
    CRecordListView* view = ListView(kRecordKindUser);
    // A second column, field 2, shown before sorting on it.
    view->GetSettings()->m_columns.AddColumn(2, 80);
    view->RebuildColumns();
    EXPECT_EQ(ListSortMarkOf(view, 0), "up");
    EXPECT_EQ(ListSortMarkOf(view, 1), "");
    EXPECT_EQ(view->HeaderText(0), "Name") << "the title alone; the mark is the header's";
    EXPECT_EQ(Column(kRecordKindUser), (std::vector<std::string>{"a", "b", "c"}));

    SelectRows(kRecordKindUser, {1});
    // Column 0 is already the primary, so a plain click turns the direction from 1 (ascending) to
    // 2 (descending).
    view->OnColumnClick(0, false);
    EXPECT_EQ(view->GetSortDirection(), 2);
    EXPECT_EQ(ListSortMarkOf(view, 0), "down");
    EXPECT_EQ(Column(kRecordKindUser), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(SelectedIds(kRecordKindUser), (std::vector<int32_t>{1})) << "the selection follows its records";
    EXPECT_TRUE(view->SettingsChanged());

    // With true, the click names the secondary column and leaves primary and direction alone; its
    // mark shows the same direction as the primary's.
    view->OnColumnClick(1, true);
    EXPECT_EQ(ListSortMarkOf(view, 0), "down");
    EXPECT_EQ(ListSortMarkOf(view, 1), "down2");
    EXPECT_EQ(view->GetSortDirection(), 2) << "shift leaves the direction";
    view->OnColumnClick(0, false);
    EXPECT_EQ(view->GetSortDirection(), 1) << "twice on the primary: ascending again";
    // Puts the direction back to 2 first, so that the click on the other column shows a real
    // return to 1.
    view->OnColumnClick(0, false);
    view->OnColumnClick(1, false);
    EXPECT_EQ(view->GetSortDirection(), 1) << "another column while descending: ascending";
    EXPECT_EQ(ListSortMarkOf(view, 1), "up");
    EXPECT_EQ(view->GetSettings()->m_primarySort, 2);
}

TEST_F(ListWindowTest, LongCellsAreCutAndDividersStopAtTheMinimum) {
    const std::string longText(300, 'x');
    OpenDocument({{kRecordKindUser, {{1, longText}}}, {kRecordKindDefect, {}}});
    Manager()->OpenListWindow(kRecordKindUser);
    CRecordListView* view = ListView(kRecordKindUser);
    EXPECT_EQ(view->CellText(0, 0), std::string(128, 'x') + "...");
    // A second column: the last one takes what the width leaves, the first
    // keeps the size it is dragged to.
    view->GetSettings()->m_columns.AddColumn(2, 80);
    view->RebuildColumns();
    // A width of 5 is raised to 20, and the setting takes the raised width. Settings count columns
    // from 1 and header sections from 0, so GetColumn(1) is section 0.
    view->GetHeader()->resizeSection(0, 5);
    EXPECT_EQ(view->GetHeader()->sectionSize(0), 20);
    EXPECT_EQ(view->GetSettings()->m_columns.GetColumn(1)->m_width, 20);
    view->OnDividerDoubleClick(0);
    EXPECT_GT(view->GetHeader()->sectionSize(0), 100) << "sized to the widest cell";
}

TEST_F(ListWindowTest, InsertingAColumnKeepsTheSortMarkAndTheLastColumnStays) {
    OpenDocument({{kRecordKindUser, {{1, "a"}}}, {kRecordKindDefect, {}}});
    Manager()->OpenListWindow(kRecordKindUser);
    CRecordListView* view = ListView(kRecordKindUser);
    // The position counts from 1 and the new column goes in before it, with field 0 (not set) and
    // width 64. The sort mark stays with the sorted column, now section 1.
    view->ChooseColumnField(1, CRecordListView::kInsertColumn);
    EXPECT_EQ(view->GetColumnCount(), 2);
    EXPECT_EQ(view->HeaderText(0), "<not set>");
    EXPECT_EQ(ListSortMarkOf(view, 1), "up") << "the mark moved right with its column";
    EXPECT_EQ(ListSortMarkOf(view, 0), "");
    EXPECT_EQ(view->GetSettings()->m_columns.GetColumn(1)->m_column, 0);
    EXPECT_EQ(view->GetSettings()->m_columns.GetColumn(1)->m_width, 64);

    view->ChooseColumnField(1, CRecordListView::kRemoveColumn);
    EXPECT_EQ(view->GetColumnCount(), 1);
    EXPECT_EQ(ListSortMarkOf(view, 0), "up");
    // Refused with a message. The text list then holds one entry, so the removal before it went
    // through without any.
    view->ChooseColumnField(1, CRecordListView::kRemoveColumn);
    EXPECT_EQ(view->GetColumnCount(), 1);
    EXPECT_EQ(services_->Texts(), (std::vector<std::string>{"Sorry, you cannot remove the last column in the list."}));

    // The defect list leads with the fixed column, which no setting stands for.
    Manager()->OpenListWindow(kRecordKindDefect);
    CRecordListView* defects = ListView(kRecordKindDefect);
    ASSERT_EQ(defects->GetColumnCount(), 2);
    EXPECT_EQ(defects->GetColumnRecord(1)->field, -1);
    EXPECT_EQ(defects->GetColumnRecord(2)->field, 1) << "the first setting is the second column";
}

TEST_F(ListWindowTest, AnActiveCustomerListPutsItsRecordCommandsIntoTheEditMenu) {
    OpenDocument({{kRecordKindCustomer, {{1, "Acme"}}}, {kRecordKindDefect, {}}});
    Manager()->OpenListWindow(kRecordKindCustomer);
    Settle();
    // The record commands stand in the menu while the window is active, so the check below needs
    // this first. Zeros are separators; the kind's own commands stand between Duplicate and the
    // second one.
    ASSERT_TRUE(List(kRecordKindCustomer)->IsMDIActive());
    EXPECT_EQ(EditMenu(), (std::vector<int>{kCmdSelectAll, 0, kCmdDuplicate, kCmdTransfer, kCmdActivate,
                                            kCmdInactivate, kCmdPromoteCustomer, kCmdAddGlobalCustomer, 0,
                                            kCmdViewSelected, kCmdEditSelected, kCmdDeleteSelected, 0, 59999}));
}

}  // namespace
