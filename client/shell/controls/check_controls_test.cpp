/*
 * Exercises the tree model, the check combo and the check list through their public calls, with
 * real Qt windows wherever clicks, keys or the pop-up matter. The model tests tick nodes and read
 * the result back as a string of letters and dots. The combo tests follow a check from the open
 * tree into the model, and from there into the combo's text and the ids handed back. The list
 * tests click on entries, then set checks by id and fill from record and list-box data. Within a
 * test the steps build on each other, so their order matters.
 */
#include "client/shell/controls/check_controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QTest>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_dropdown.h"
#include "model/group.h"
#include "testing/values.h"

namespace {

using ax::testing::Ids;

// The array holding exactly these ids.
const CAdvDynamicArray& IdArray(CAdvDynamicArray& ids, std::initializer_list<int32_t> values) {
    // Cleared first because tests pass the same array several times, and ids from the previous
    // call must not remain.
    ids.RemoveItems(static_cast<uint32_t>(ids.GetCount()), 1);
    for (int32_t v : values) ids.AppendItem(&v);
    // The result refers to the caller's own array, so it is usable inside the call it is passed to
    // and changes with the next use of that array.
    return ids;
}

// ------------------------------------------------------------- the tree model

// root, heading A with leaves A1 (11) and A2 (12), and leaf B (20).
class CCheckTreeDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        Add("Root", -1, 0);
        Add("A", -1, 1);
        Add("A1", 11, 2);
        Add("A2", 12, 2);
        Add("B", 20, 1);
    }
    void Add(const char* text, int32_t id, int32_t level) {
        // Aggregate initialisation in the order text, id, level, checked, selectable. A new field
        // placed before the last one in CCheckTreeNode would shift these values.
        data_.Add(CCheckTreeNode{text, id, level, 0, id != -1 ? 1 : 0});
    }
    // "RA12B": which of root, A, A1, A2, B are ticked, as letters or dots.
    std::string Checks() const {
        const char* names = "RA12B";
        std::string out;
        for (int32_t i = 0; i < 5; ++i) out += data_[i].checked != 0 ? names[i] : '.';
        return out;
    }
    void Tick(int32_t node, bool checked) {
        // The node's own check must be set before SpreadCheck, which passes it on to the subtree
        // and then works out the parents.
        data_[node].checked = checked ? 1 : 0;
        data_.SpreadCheck(node);
    }
    CCheckTreeData data_;
};

TEST_F(CCheckTreeDataTest, ChecksSpreadDownAndUp) {
    struct Step {
        int32_t node;
        bool checked;
        const char* after;
    };
    const Step steps[] = {
        {1, true, ".A12."},   // ticking A ticks A1 and A2
        {3, false, "..1.."},  // unticking A2 unticks A
        {3, true, ".A12."},   // ticking A2 again ticks A
        {4, true, "RA12B"},   // with A1, A2 and B ticked the root is ticked as well
        {0, false, "....."},  // unticking the root unticks everything
        {0, true, "RA12B"},
    };
    // The tree is not reset between steps. Ticking B fills in the root only because the step
    // before left A ticked; reordering the table changes the expected strings.
    for (const Step& s : steps) {
        Tick(s.node, s.checked);
        EXPECT_EQ(Checks(), s.after) << "node " << s.node << (s.checked ? " ticked" : " unticked");
    }
}

TEST_F(CCheckTreeDataTest, SummaryTextTable) {
    struct Case {
        std::vector<int32_t> ticked;
        const char* summary;
    };
    const Case cases[] = {
        {{}, ""},
        {{4}, "B"},
        {{2, 4}, "(A1; B)"},
        {{2, 3}, "(A1; A2)"},
        {{0}, "(A1; A2; B)"},
    };
    for (const Case& c : cases) {
        // Unticking the root clears all five nodes, so each case starts empty. Ticking nodes 2 and
        // 3 also ticks heading A, yet A is missing from the text because only selectable nodes are
        // listed. B alone is a single ticked node and so gets no brackets.
        Tick(0, false);
        for (int32_t node : c.ticked) Tick(node, true);
        EXPECT_EQ(data_.SummaryText(), c.summary);
    }
}

TEST(CCheckComboBoxTest, TwoNodesWithTheRootTickedShowTheLeaf) {
    CCheckComboBox combo;
    combo.AddItem("Alpha", 7, 1);
    // The first node brings a root of the same text.
    ASSERT_EQ(combo.GetNodeCount(), 2);
    EXPECT_EQ(combo.GetData()[0].text, "Alpha");
    EXPECT_EQ(combo.GetData()[0].level, 0);
    EXPECT_EQ(combo.GetNodeId(0), -1);
    EXPECT_EQ(combo.GetNodeId(1), 7);
    // The first node with id -1 is the root, and its check spreads to the leaf. Both nodes are
    // then ticked, which would normally give "(Alpha)"; the special case for two nodes with a
    // ticked root gives the plain text.
    combo.SetCheckById(-1, true);
    EXPECT_EQ(combo.GetText(), "Alpha");
    EXPECT_FALSE(combo.IsNodeChecked(0)) << "a heading counts as unchecked";
    EXPECT_TRUE(combo.IsNodeChecked(1));
}

TEST(CCheckComboBoxTest, EmptyTextWhileNothingIsTickedAndTheToolTipIsCut) {
    CCheckComboBox combo;
    combo.SetEmptyText("<not set>");
    const std::string longName(600, 'x');
    combo.AddItem("<Users>", -1, 1);
    combo.AddItem(longName + "1", 1, 2);
    combo.AddItem(longName + "2", 2, 2);
    combo.UpdateText();
    EXPECT_EQ(combo.GetText(), "<not set>");
    combo.SetCheckById(1, true);
    combo.SetCheckById(2, true);
    // The summary has 1 + 601 + 2 + 601 + 1 = 1206 characters, over the limit of 1000, so the tool
    // tip is cut to 997 characters plus three dots.
    const std::string summary = "(" + longName + "1; " + longName + "2)";
    EXPECT_EQ(combo.GetText(), summary) << "the combo shows the whole summary";
    EXPECT_EQ(combo.GetToolTipText(), summary.substr(0, 997) + "...");
    // An id no node has changes nothing.
    combo.SetCheckById(99, false);
    EXPECT_EQ(combo.GetText(), summary);
}

// The drop-down tree as the user works it.
class CCheckComboTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialog_.resize(300, 200);
        // The dialog is the parent and deletes the combo, so the fixture must not.
        combo_ = new CMultiUserComboBox(&dialog_);
        combo_->setGeometry(10, 10, 150, 22);
        combo_->SetRootText("<Everyone>");
        combo_->SetEmptyText("<not set>");
        CAXDropdownData users;
        users.InsertAt(-1, 11, "ann");
        users.InsertAt(-1, 12, "bob");
        CAXDropdownData customers;
        customers.InsertAt(-1, 21, "carl");
        // The first fill brings the root, which gives these node indexes: 0 root, 1 <Users>, 2
        // ann, 3 bob, 4 <Customers>, 5 carl. The tests below address items by these numbers.
        combo_->FillTree("<Users>", &users);
        combo_->FillTree("<Customers>", &customers);
        dialog_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog_));
    }
    // The tree is null until the combo has been opened once, so a test must call OpenTree or click
    // before using this.
    QTreeWidgetItem* Item(int32_t node) { return combo_->GetTree()->ItemOfNode(node); }
    // The user ticks or unticks the item of a node in the open tree.
    void Toggle(int32_t node) {
        QTreeWidgetItem* item = Item(node);
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }

    QDialog dialog_;
    CMultiUserComboBox* combo_ = nullptr;
};

TEST_F(CCheckComboTreeTest, OpensBelowTheComboWithItsFirstGroupExpanded) {
    QTest::mouseClick(combo_, Qt::LeftButton);
    ASSERT_TRUE(combo_->IsTreeOpen());
    CCheckTreeCtrl* tree = combo_->GetTree();
    EXPECT_EQ(tree->objectName(), QStringLiteral("1000"));
    EXPECT_EQ(tree->geometry().topLeft(), combo_->mapToGlobal(QPoint(0, combo_->height())));
    // The combo's 150 plus 100.
    EXPECT_EQ(tree->width(), 250);
    EXPECT_EQ(tree->height(), 220);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("<Everyone>"));
    EXPECT_TRUE(Item(1)->isExpanded()) << "<Users>";
    EXPECT_FALSE(Item(4)->isExpanded()) << "<Customers>";
    EXPECT_EQ(combo_->toolTip(), QString()) << "no tool tip over the open tree";
}

TEST_F(CCheckComboTreeTest, TicksInTheTreeSpreadAndShowOnClosing) {
    combo_->OpenTree();
    Toggle(1);  // <Users>
    EXPECT_EQ(Item(2)->checkState(0), Qt::Checked);
    EXPECT_EQ(Item(3)->checkState(0), Qt::Checked);
    Toggle(3);  // bob off
    EXPECT_EQ(Item(1)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(combo_->GetText(), "<not set>") << "the combo's text is renewed on closing";
    combo_->CloseTree();
    // Taking bob off also unticked <Users>, so ann is the only ticked node and stands without
    // brackets.
    EXPECT_EQ(combo_->GetText(), "ann");
    CAdvDynamicArray ids;
    combo_->GetCheckedIds(ids);
    EXPECT_EQ(Ids(ids), std::vector<int32_t>({11}));
    // At the next opening the checks come from the model, and the parent of a
    // ticked entry is expanded.
    combo_->SetCheckById(21, true);
    combo_->OpenTree();
    EXPECT_EQ(Item(5)->checkState(0), Qt::Checked);
    EXPECT_EQ(combo_->GetTree()->currentItem(), Item(2)) << "the first ticked entry is selected";
    combo_->CloseTree();
    // <Customers> is ticked too, as carl is its only child, but a heading adds no text.
    EXPECT_EQ(combo_->GetText(), "(ann; carl)");
}

TEST_F(CCheckComboTreeTest, MovingTheDialogClosesTheTreeAndOnlyOneTreeIsOpen) {
    combo_->OpenTree();
    dialog_.move(dialog_.pos() + QPoint(20, 20));
    // The move reaches the combo as an event, so pending events are handled before the check.
    QApplication::processEvents();
    EXPECT_FALSE(combo_->IsTreeOpen());

    auto* other = new CCheckComboBox(&dialog_);
    other->AddItem("x", 1, 1);
    combo_->OpenTree();
    other->OpenTree();
    EXPECT_TRUE(other->IsTreeOpen());
    EXPECT_FALSE(combo_->IsTreeOpen());
    other->CloseTree();
}

TEST_F(CCheckComboTreeTest, KeysOpenAndCloseADisabledComboNever) {
    combo_->setFocus();
    QTest::keyClick(combo_, Qt::Key_F4);
    EXPECT_TRUE(combo_->IsTreeOpen());
    // Sent to the tree, which handles keys itself while it is open.
    QTest::keyClick(combo_->GetTree(), Qt::Key_Up, Qt::AltModifier);
    EXPECT_FALSE(combo_->IsTreeOpen());
    QTest::keyClick(combo_, Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(combo_->IsTreeOpen());
    combo_->CloseTree();
    QTest::keyClick(combo_, Qt::Key_Down);
    EXPECT_FALSE(combo_->IsTreeOpen()) << "Down without Alt is swallowed";
    combo_->EnableCombo(false);
    combo_->OpenTree();
    EXPECT_FALSE(combo_->IsTreeOpen());
}

// --------------------------------------------------------------- check list

class CCheckableItemListTest : public ::testing::Test {
protected:
    void SetUp() override {
        list_.resize(200, 300);
        list_.AddItem("one", false, 1);
        list_.AddItem("two", true, 2);
        list_.AddItem("three", false, 3);
        list_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list_));
    }
    void ClickRow(int row) {
        // The rectangle is in viewport coordinates, so the click goes to the viewport and not to
        // the list widget. Rows here count from 0, while the list's own positions count from 1.
        const QRect r = list_.visualItemRect(list_.item(row));
        QTest::mouseClick(list_.viewport(), Qt::LeftButton, {}, r.center());
    }
    std::string Checks() const {
        std::string out;
        for (int32_t p = 1; p <= list_.GetCount(); ++p) out += list_.IsItemChecked(p) ? 'x' : '.';
        return out;
    }
    CCheckableItemList list_;
};

TEST_F(CCheckableItemListTest, AClickTicksWithoutSelecting) {
    ClickRow(0);
    EXPECT_EQ(Checks(), "xx.");
    EXPECT_TRUE(list_.IsModified());
    EXPECT_TRUE(list_.selectedItems().isEmpty());
    // The gap below the last entry changes nothing.
    QTest::mouseClick(list_.viewport(), Qt::LeftButton, {}, QPoint(50, 280));
    EXPECT_EQ(Checks(), "xx.");
    // With click-toggles off no click changes a check.
    list_.SetClickToggles(false);
    ClickRow(2);
    EXPECT_EQ(Checks(), "xx.");
}

TEST_F(CCheckableItemListTest, ChecksByIdsAndIdsByState) {
    CAdvDynamicArray ids;
    list_.CheckOnly(IdArray(ids, {1, 3}));
    EXPECT_EQ(Checks(), "x.x");
    list_.CheckAllBut(IdArray(ids, {1}));
    EXPECT_EQ(Checks(), ".xx");
    // The stale id 99 shows that GetIdsByState empties the array before appending.
    IdArray(ids, {99});
    list_.GetIdsByState(ids, true);
    EXPECT_EQ(Ids(ids), std::vector<int32_t>({2, 3}));
    list_.GetIdsByState(ids, false);
    EXPECT_EQ(Ids(ids), std::vector<int32_t>({1}));
    std::string text;
    EXPECT_EQ(list_.GetItemText(2, text), 0);
    EXPECT_EQ(text, "two");
    EXPECT_EQ(list_.GetItemText(4, text), -1);
}

TEST(CCheckableItemListFillTest, RecordListSkipsDeletedAndLeadsWithNotSet) {
    CUserGroupBaseList groups;
    for (int32_t id : {5, 6, 7}) {
        auto* group = new CUserGroupBase();
        group->m_recordId = id;
        group->Name.Assign(("group" + std::to_string(id)).c_str());
        group->SetDeleted(id == 6);
        groups.Add(group);
    }
    CCheckableItemList list;
    list.FillFromRecordList(&groups, true, true);
    // The not-set entry plus groups 5 and 7; group 6 is marked deleted.
    ASSERT_EQ(list.GetCount(), 3);
    std::string text;
    list.GetItemText(1, text);
    EXPECT_EQ(text, "<<not set>>");
    EXPECT_EQ(list.GetItemId(1), 0);
    EXPECT_EQ(list.GetItemId(2), 5);
    EXPECT_EQ(list.GetItemId(3), 7);
    EXPECT_TRUE(list.IsItemChecked(3));

    CAXListboxData states;
    states.InsertAt(-1, 30, 1, "on");
    states.InsertAt(-1, 31, 0, "off");
    CCheckableItemList fromStates;
    // The true given here reaches only the not-set entry at position 1. Positions 2 and 3 follow
    // their states, 1 and 0.
    fromStates.FillFromListboxData(&states, true, true, "none");
    fromStates.GetItemText(1, text);
    EXPECT_EQ(text, "none");
    EXPECT_TRUE(fromStates.IsItemChecked(1));
    EXPECT_TRUE(fromStates.IsItemChecked(2));
    EXPECT_FALSE(fromStates.IsItemChecked(3)) << "the entry's own state decides";
}

}  // namespace
