/*
 * Drives the data-bound combo, its lookup edit, the multi-select combo and the data-bound list box
 * through real Qt events and direct calls, then checks what they show and return. Most tests start
 * from the same three colours, so row 0 is id 10, row 1 is id 20 and row 2 is id 30. Two fixtures
 * keep the data, the widget and the counters together: one records warnings raised while typing,
 * the other counts selection callbacks. The multi-select tests also need a window that is on
 * screen, because they click and drag in the opened list.
 */
#include "client/shell/controls/dropdown_controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_dropdown.h"
#include "testing/qt/recording_services.h"
#include "testing/qt/user_input.h"
#include "testing/values.h"

namespace {

using ax::testing::Ids;

// ids 10, 20, 30 with the texts Red, Green, Blue.
void FillColours(CAXDropdownData& data) {
    // Position -1 appends, so the rows follow the order of these calls.
    data.InsertAt(-1, 10, "Red");
    data.InsertAt(-1, 20, "Green");
    data.InsertAt(-1, 30, "Blue");
}

// Collects the entries from top to bottom, so that one comparison checks the texts, their order
// and their number.
std::vector<std::string> Texts(const QListWidget& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i) out.push_back(list.item(i)->text().toStdString());
    return out;
}

// Selection goes by the id stored with an entry, not by its row: id 20 finds row 1, "Green". A
// failed search is not neutral, since looking for 99 also drops the earlier selection.
TEST(CAXDropdownDataMenuTest, FillsIdsAsItemDataAndSelectsByThem) {
    CAXDropdownData data;
    FillColours(data);
    CAXDropdownDataMenu combo;
    combo.FillFromDropdownData(&data, 0);
    ASSERT_EQ(combo.count(), 3);
    EXPECT_TRUE(ComboBoxSelectByItemData(&combo, 20));
    EXPECT_EQ(combo.currentText(), QStringLiteral("Green"));
    EXPECT_EQ(ComboBoxGetSelectedItemData(&combo), 20);
    EXPECT_FALSE(ComboBoxSelectByItemData(&combo, 99));
    EXPECT_EQ(ComboBoxGetSelectedItemData(&combo), kComboError) << "no entry stays selected";
    // Empty data keeps what the combo holds.
    CAXDropdownData empty;
    // Neither an empty set nor a null pointer clears the combo, so a caller cannot empty it by
    // filling it with nothing.
    combo.FillFromDropdownData(&empty, 0);
    combo.FillFromDropdownData(nullptr, 0);
    EXPECT_EQ(combo.count(), 3);
}

TEST(CAXDropdownDataMenuTest, ASwallowedWheelChangesNothing) {
    CAXDropdownData data;
    FillColours(data);
    CAXDropdownDataMenu combo;
    combo.FillFromDropdownData(&data, 0);
    // The middle row has a neighbour on both sides, so a wheel step in either direction would show
    // up as a changed index.
    combo.setCurrentIndex(1);
    combo.EnableMouseWheel(false);
    // An angle delta of -120 is one notch of an ordinary wheel, which would normally move a combo
    // one entry down, here from row 1 to row 2.
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&combo, &wheel);
    EXPECT_EQ(combo.currentIndex(), 1);
    // The event must end up accepted: Qt passes an ignored wheel event on to the parent widget,
    // which could then scroll.
    EXPECT_TRUE(wheel.isAccepted());
}

// A lookup edit whose completion finds the first entry starting with the
// typed text, to show how a completion is shown.
class CompletingEdit : public CDropdownLookupEdit {
protected:
    // Returns 1 with the full entry in completed, or 0 with completed left untouched. The
    // comparison is case-sensitive and the first match in list order wins, so "Gr" gives "Green"
    // and "gr" gives nothing.
    int16_t Complete(const std::string& typed, std::string* completed) override {
        for (const char* entry : {"Red", "Green", "Blue"}) {
            // Searching backwards from position 0 can match only at the very start, which makes
            // this a prefix test. An empty typed text matches "Red".
            if (std::string(entry).rfind(typed, 0) == 0) {
                *completed = entry;
                return 1;
            }
        }
        return 0;
    }
};

// Holds a shown combo with a lookup edit attached. The mode is left to the tests, which call Fill
// before they type.
class CDropdownLookupEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        FillColours(data_);
        // The edit has to be attached before Edit() is used, as the tests dereference its result
        // without a check.
        combo_.AttachLookupEdit();
        combo_.show();
    }
    void Fill(int32_t mode) { combo_.FillFromDropdownData(&data_, mode); }
    CDropdownLookupEdit* Edit() { return combo_.GetLookupEdit(); }

    // Declared first, so it is constructed before the combo and destroyed after it, and is there
    // for the combo's whole life.
    ax::testing::RecordingServices services_;
    CAXDropdownData data_;
    CAXDropdownDataMenu combo_;
};

// In mode 1 a key that leads to no entry is refused. "Redz" and "Redq" start none of the three
// colours, so the two keys give two warnings, and both the shown and the typed text remain "Red".
TEST_F(CDropdownLookupEditTest, Mode1KeepsTheTextAndBeeps) {
    Fill(1);
    Edit()->setText(QStringLiteral("Red"));
    QTest::keyClicks(Edit(), "zq");
    EXPECT_EQ(Edit()->text(), QStringLiteral("Red"));
    EXPECT_EQ(services_.warnings, 2);
    EXPECT_EQ(Edit()->GetTypedText(), "Red");
}

// Mode 0 accepts text that matches no entry: "Teal" stays as typed, without a warning, and
// Backspace shortens it to "Tea".
TEST_F(CDropdownLookupEditTest, Mode0ShowsWhatWasTypedAndBackspaceTakesItBack) {
    Fill(0);
    Edit()->clear();
    QTest::keyClicks(Edit(), "Teal");
    EXPECT_EQ(Edit()->text(), QStringLiteral("Teal"));
    EXPECT_EQ(Edit()->cursorPosition(), 4);
    QTest::keyClick(Edit(), Qt::Key_Backspace);
    EXPECT_EQ(Edit()->text(), QStringLiteral("Tea"));
    EXPECT_EQ(services_.warnings, 0);
    // An arrow ends typing: the next character goes to the edit at the caret.
    QTest::keyClick(Edit(), Qt::Key_Left);
    // The arrow moved the caret from the end of "Tea" to before the "a", so the "x" lands there
    // and gives "Texa" instead of being appended to the typed text.
    QTest::keyClicks(Edit(), "x");
    EXPECT_EQ(Edit()->text(), QStringLiteral("Texa"));
    EXPECT_FALSE(Edit()->IsTyping());
}

// The typed part and the shown text differ here: "Gr" is typed, "Green" is shown and the added
// "een" is selected. Backspace shortens the typed part to "G" instead of just deleting the
// selection; "G" completes to "Green" again, now with "reen" selected.
TEST(CDropdownLookupEditCompletionTest, ACompletionIsShownWithItsRestSelected) {
    CompletingEdit edit;
    edit.show();
    QTest::keyClicks(&edit, "Gr");
    EXPECT_EQ(edit.text(), QStringLiteral("Green"));
    EXPECT_EQ(edit.selectedText(), QStringLiteral("een"));
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), QStringLiteral("Green"));
    EXPECT_EQ(edit.selectedText(), QStringLiteral("reen"));
}

// ------------------------------------------------------ multi-select combo

class CAXMultiSelectDropdownDataMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        FillColours(data_);
        window_.resize(300, 300);
        // The window is the parent and deletes the combo, so the fixture keeps a plain pointer and
        // must not delete it.
        combo_ = new CAXMultiSelectDropdownDataMenu(&window_);
        combo_->setGeometry(10, 10, 200, 24);
        combo_->FillFromDropdownData(&data_);
        // Connected after the fill, so that changes_ starts from zero and counts just what the
        // test itself causes.
        combo_->onSelChange = [this] { ++changes_; };
        window_.show();
        // Clicks and popups need a window that is really on screen; without this wait a test could
        // act before the window system has shown it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }
    // Gives the middle of a row in the coordinates of the list's viewport, so clicks using it must
    // be sent to the viewport and not to the list itself.
    QPoint EntryCentre(int row) {
        QAbstractItemView* list = combo_->view();
        return list->visualRect(list->model()->index(row, 0)).center();
    }

    CAXDropdownData data_;
    QWidget window_;
    CAXMultiSelectDropdownDataMenu* combo_ = nullptr;
    int changes_ = 0;
};

// With nothing ticked the text is a placeholder, or empty once SetNotSetShown(false) has switched
// that off. Ticked entries are joined in row order by the separator and a space. Row 3 is one past
// the last of the three entries, so ticking it reports -1.
TEST_F(CAXMultiSelectDropdownDataMenuTest, DisplayTextJoinsTheCheckedWithTheListSeparator) {
    ASSERT_EQ(ax::client::ListSeparator(), ",") << "the tests' locale writes decimals with a point";
    EXPECT_EQ(combo_->GetWindowText(), "<not set>");
    combo_->SetCheck(0, true);
    combo_->SetCheck(2, true);
    EXPECT_EQ(combo_->GetWindowText(), "Red, Blue");
    combo_->SetAllChecks(false);
    combo_->SetNotSetShown(false);
    EXPECT_EQ(combo_->GetWindowText(), "");
    EXPECT_EQ(combo_->SetCheck(3, true), -1);
}

TEST_F(CAXMultiSelectDropdownDataMenuTest, SingleSelectKeepsOneCheck) {
    combo_->SetCheck(0, true);
    combo_->SetCheck(1, true);
    EXPECT_EQ(combo_->CountChecked(), 2);
    // Moved away from row 0 first, so that the index of 0 below can only come from the switch to
    // single selection.
    combo_->setCurrentIndex(2);
    // Switching to single selection drops both ticks instead of keeping one of them. From then on
    // a new tick replaces the old one: after rows 1 and 2 only "Blue" is left.
    combo_->SetMultiSelect(false);
    EXPECT_FALSE(combo_->AnyChecked());
    EXPECT_EQ(combo_->currentIndex(), 0);
    combo_->SetCheck(1, true);
    combo_->SetCheck(2, true);
    EXPECT_EQ(combo_->GetWindowText(), "Blue");
    // GetCheckedId gives the id of a ticked row and 0 for a row that is not ticked.
    EXPECT_EQ(combo_->GetCheckedId(1), 0);
    EXPECT_EQ(combo_->GetCheckedId(2), 30);
}

TEST_F(CAXMultiSelectDropdownDataMenuTest, CheckedIdsListARepeatedIdTwice) {
    CAXDropdownData twice;
    twice.InsertAt(-1, 5, "first");
    twice.InsertAt(-1, 5, "again");
    twice.InsertAt(-1, 6, "other");
    combo_->FillFromDropdownData(&twice);
    // Ticking by id reaches both rows that carry 5, and the id list then has one item for each
    // ticked row, without removing duplicates.
    combo_->SetCheckByRecordId(5, true);
    CAdvDynamicArray ids;
    EXPECT_EQ(combo_->GetCheckedIds(ids), 2);
    EXPECT_EQ(Ids(ids), std::vector<int32_t>({5, 5}));
    CAdvDynamicArray only;
    const int32_t six = 6;
    only.AppendItem(&six);
    // The list holds just id 6, and called this way it also takes the ticks off the two rows with
    // id 5, so "other" stands alone.
    combo_->SetChecksFromList(only, true, true);
    EXPECT_EQ(combo_->GetWindowText(), "other");
}

TEST_F(CAXMultiSelectDropdownDataMenuTest, TheOpenListTogglesAndStaysOpen) {
    combo_->showPopup();
    QAbstractItemView* list = combo_->view();
    ASSERT_TRUE(list->isVisible());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, EntryCentre(1));
    EXPECT_TRUE(combo_->IsChecked(1));
    EXPECT_TRUE(list->isVisible()) << "the list stays open while entries are ticked";
    EXPECT_EQ(changes_, 1);
    // Space toggles the highlighted entry.
    list->setCurrentIndex(list->model()->index(2, 0));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_TRUE(combo_->IsChecked(2));
    EXPECT_EQ(changes_, 2);
    EXPECT_EQ(combo_->GetWindowText(), "Green, Blue");
    combo_->hidePopup();
    // Row 2 was highlighted when the list closed, yet the index is still 0: the highlight is not
    // taken over as the combo's current entry.
    EXPECT_EQ(combo_->currentIndex(), 0) << "closing never changes the combo's own choice";
}

// The click on the closed combo opens its list over the combo, so the
// release of that click lands on the list: it must leave the list open for
// the user's choice, which the next click makes.
TEST_F(CAXMultiSelectDropdownDataMenuTest, ASingleChoiceListOpenedByAClickWaitsForTheClickThatChooses) {
    combo_->SetMultiSelect(false);
    ax::testing::ClickOnScreen(combo_, combo_->rect().center());
    QAbstractItemView* list = combo_->view();
    ASSERT_TRUE(list->isVisible()) << "the click opened the list";
    // Opening the list must not count as a choice, so no callback has been made yet.
    EXPECT_EQ(changes_, 0);
    ax::testing::ClickOnScreen(list->viewport(), EntryCentre(1));
    EXPECT_TRUE(combo_->IsChecked(1));
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(combo_->GetWindowText(), "Green");
    EXPECT_EQ(changes_, 1);
    // Opened again, another entry replaces the choice.
    ax::testing::ClickOnScreen(combo_, combo_->rect().center());
    ASSERT_TRUE(list->isVisible());
    ax::testing::ClickOnScreen(list->viewport(), EntryCentre(2));
    EXPECT_EQ(combo_->GetWindowText(), "Blue");
    EXPECT_FALSE(list->isVisible());
}

// A single choice is made as with the platform's combo boxes: a click on
// the chosen entry keeps it chosen, and one stroke (press on the closed
// combo, drag onto an entry, release) chooses that entry and closes the list;
// a press released where it was made leaves the list open for the choice.
TEST_F(CAXMultiSelectDropdownDataMenuTest, ASingleChoiceIsKeptByAClickAndMadeByAPressDraggedOntoAnEntry) {
    combo_->SetMultiSelect(false);
    QAbstractItemView* list = combo_->view();
    ASSERT_TRUE(ax::testing::PickComboEntry(combo_, QStringLiteral("Green")));
    EXPECT_EQ(combo_->GetWindowText(), "Green");
    // The chosen entry clicked again.
    ASSERT_TRUE(ax::testing::PickComboEntry(combo_, QStringLiteral("Green")));
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(combo_->GetWindowText(), "Green") << "still chosen";
    // One callback came from the first pick and one from picking the same entry again: the
    // callback reports that a choice was made, even when the result is the same.
    EXPECT_EQ(changes_, 2);
    // One stroke onto another entry.
    ASSERT_TRUE(ax::testing::DragToComboEntry(combo_, QStringLiteral("Blue")));
    EXPECT_FALSE(list->isVisible()) << "the release closed the list";
    EXPECT_EQ(combo_->GetWindowText(), "Blue");
    EXPECT_EQ(changes_, 3);
    // And onto the chosen one.
    ASSERT_TRUE(ax::testing::DragToComboEntry(combo_, QStringLiteral("Blue")));
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(combo_->GetWindowText(), "Blue");
    // Several entries may be ticked: a stroke ticks nothing and the list stays.
    combo_->SetMultiSelect(true);
    ASSERT_TRUE(ax::testing::DragToComboEntry(combo_, QStringLiteral("Red")));
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(combo_->GetWindowText(), "Blue");
    // The stroke left the list open, so the test closes it before the fixture is torn down.
    combo_->hidePopup();
}

// Here the list is opened by a call and not by a click, so there is no opening release to wait
// out, and the first click on an entry chooses it.
TEST_F(CAXMultiSelectDropdownDataMenuTest, ASingleChoiceClickClosesTheList) {
    combo_->SetMultiSelect(false);
    combo_->showPopup();
    QAbstractItemView* list = combo_->view();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, EntryCentre(2));
    EXPECT_TRUE(combo_->IsChecked(2));
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(changes_, 1);
}

// ------------------------------------------------------------------ list box

TEST(CAXDropdownDataListBoxTest, FillsSkippingAndFiltering) {
    CAXDropdownData data;
    FillColours(data);
    CAXDropdownDataListBox list;
    list.SetSkipFirst(true);
    list.FillFromDropdownData(&data);
    EXPECT_EQ(Texts(list), std::vector<std::string>({"Green", "Blue"}));

    // The skip setting persists between fills; left on, it would hide "Red" from the next check.
    list.SetSkipFirst(false);
    CAdvDynamicArray filter;
    const int32_t twenty = 20;
    filter.AppendItem(&twenty);
    // Called with true, the filter names the ids to leave out: 20 is dropped, and row 1 now
    // carries id 30. The fill replaces the earlier entries.
    list.FillFromDropdownDataFiltered(&data, &filter, true);
    EXPECT_EQ(Texts(list), std::vector<std::string>({"Red", "Blue"}));
    EXPECT_EQ(list.ListBoxGetItemData(1), 30);

    CAdvDynamicArray ids;
    // The ids are given in reverse on purpose: the entries follow the id list, not the order of
    // the data.
    for (int32_t id : {30, 10}) ids.AppendItem(&id);
    list.FillFromIdList(&data, &ids);
    EXPECT_EQ(Texts(list), std::vector<std::string>({"Blue", "Red"}));
    CAdvDynamicArray none;
    list.FillFromIdList(&data, &none);
    EXPECT_EQ(list.count(), 2) << "an empty id list keeps the entries";
}

TEST(CAXDropdownDataListBoxTest, EntriesComeBackByTheirIds) {
    CAXDropdownDataListBox list;
    list.setSelectionMode(QAbstractItemView::MultiSelection);
    list.AddStringWithData(10, "ten");
    list.AddStringWithData(30, "thirty");
    // Returns the row where the entry went. With 10 and 30 present, 20 goes to row 1, 40 then goes
    // to row 3 at the end, and 5 to row 0.
    EXPECT_EQ(list.InsertSortedByData(20, "twenty"), 1);
    EXPECT_EQ(list.InsertSortedByData(40, "forty"), 3);
    EXPECT_EQ(list.InsertSortedByData(5, "five"), 0);
    EXPECT_EQ(Texts(list), std::vector<std::string>({"five", "ten", "twenty", "thirty", "forty"}));
    EXPECT_TRUE(list.ListBoxDeleteItemByData(20));
    EXPECT_FALSE(list.ListBoxDeleteItemByData(20));
    // Four entries are left after the deletion, so row 9 is out of range and gives the error
    // value.
    EXPECT_EQ(list.ListBoxGetItemData(9), CAXDropdownDataListBox::kListError);
    EXPECT_EQ(list.ClearSelection(), -1);
    list.item(1)->setSelected(true);
    // IsSelected counts from one while item() counts from zero, so item(1) is entry 2 here.
    EXPECT_TRUE(list.IsSelected(2));
    EXPECT_TRUE(list.HasSelection());
    // The result tells whether there was anything to clear: 0 after a selection was removed, -1
    // when none existed.
    EXPECT_EQ(list.ClearSelection(), 0);
    EXPECT_FALSE(list.HasSelection());
}

}  // namespace
