// The defect and task windows inside the IDE against both real servers: the
// add-in's right-click menus of the two lists (their items, the states the
// windows' own handlers give them, the project's labels, the column menu
// over the header), and the defect record window's event tool bar, through
// which an event is entered and saved.
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include "addins/windows/addin_defect_windows.h"
#include "addins/windows/addin_windows_test_fixture.h"
#include "client/records/defects/custom_field_tab.h"
#include "client/records/defects/defect_tabs.h"
#include "client/records/defects/event_dialog.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/record_list_view.h"
#include "foundation/values/ax_array.h"
#include "model/session_rights.h"

namespace ax::addins {
namespace {

using ax::client::CommandOf;

// One item of a pop-up as the user sees it ("" for a separator).
struct AddInMenuItem {
    std::string text;
    int id;
    bool enabled;
    // Comparing every member lets one expectation check a whole menu: its texts, ids, states and
    // order at once.
    bool operator==(const AddInMenuItem&) const = default;
};

// Reads the menus in two ways. ActionsMenu fills one without showing it, so items and states can
// be compared at rest, while MenuAt opens a real one to see which menu a point leads to. Rows are
// chosen through record ids, as the list's selection works on those.
class AddInDefectWindowsTest : public AddInWindowsTest {
protected:
    // The actions menu of the list window for its selection, as shown.
    template <class Window>
    std::vector<AddInMenuItem> ActionsMenu(Window& window) {
        // Takes the same steps as a right-click, states before labels, but does not call exec, so
        // no event loop has to be served. The label tokens are thus already replaced in the texts
        // compared.
        QMenu menu;
        window.PreparePopup(menu);
        ApplyLabelsToMenu(&menu, document_.get());
        std::vector<AddInMenuItem> items;
        for (QAction* action : menu.actions())
            items.push_back({action->isSeparator() ? "" : action->text().toStdString(), CommandOf(action),
                             action->isEnabled()});
        return items;
    }
    static const AddInMenuItem* ItemOf(const std::vector<AddInMenuItem>& items, const std::string& text) {
        // The result points into the vector. Used on a temporary, as with ActionsMenu below, it is
        // valid only to the end of that full expression. Without a match it is null, and callers
        // that read a member at once rely on the item being there.
        for (const AddInMenuItem& item : items)
            if (item.text == text) return &item;
        return nullptr;
    }
    static void SelectRows(CRecordListView* list, std::initializer_list<int> rows) {
        CAdvDynamicArray ids;
        for (int row : rows) ids.AppendValue(list->RecordIdAt(row));
        list->SelectRecords(ids, false);
    }
    // The name of the pop-up a right-click at the point opens (closed at once).
    template <class Window>
    static std::string MenuAt(Window& window, QPoint inList) {
        std::string shown;
        // Set before the click, because an open menu blocks ShowContextMenu in its own event loop
        // and the timer fires inside it. Closing the pop-up without a choice runs no command. An
        // empty result means no named pop-up was active.
        QTimer::singleShot(0, [&shown] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                shown = popup->objectName().toStdString();
                popup->close();
            }
        });
        window.ShowContextMenu(window.GetListView()->mapToGlobal(inList));
        return shown;
    }
};

TEST_F(AddInDefectWindowsTest, TheDefectActionsFollowTheWindowsHandlersWithTheProjectsLabels) {
    ASSERT_TRUE(RunList(kRecordKindDefect, [&](CAddInListWindow& list) {
        auto* window = dynamic_cast<CAddInDefectListWindow*>(list.Window());
        ASSERT_NE(window, nullptr);
        EXPECT_STREQ(window->GetHelpTopic(), "About_defect.html");
        CRecordListView* rows = window->GetListView();
        SelectRows(rows, {0});
        const std::vector<AddInMenuItem> items = ActionsMenu(*window);
        using namespace ax::client;
        // The fixed items around the workflow's events (inserted at position 6).
        ASSERT_GT(items.size(), 13u);
        // Once events are present the menu has 12 other entries, 6 before and 6 after them, so
        // more than 13 entries means at least two events, and the ranges below cannot overlap.
        const std::vector<AddInMenuItem> head(items.begin(), items.begin() + 6);
        EXPECT_EQ(head, (std::vector<AddInMenuItem>{{"&View Item", kCmdViewSelected, true},
                                                    {"&Edit Item...", kCmdEditSelected, true},
                                                    {"Delete Item", kCmdDeleteSelected, true},
                                                    {"", 0, true},
                                                    {"&Reply to Submitter...", kCmdReplyToSubmitter, false},
                                                    {"", 0, true}}));
        // Printing, which no main frame offers inside the IDE, at the foot.
        const std::vector<AddInMenuItem> tail(items.end() - 6, items.end());
        // The first separator is the one added after the events. The two label tokens read Defect
        // and Defects in this project.
        EXPECT_EQ(tail, (std::vector<AddInMenuItem>{{"", 0, true},
                                                    {"Assign Defect Numbers", kCmdAssignNumbers, false},
                                                    {"Ren&umber Defects...", kCmdRenumber, true},
                                                    {"", 0, true},
                                                    {"&Print...", kCmdPrint, true},
                                                    {"Print Pre&view", kCmdPrintPreview, true}}));
        // The events in workflow order, each as the window's handler has it.
        int32_t previous = 0;
        // The first six and last six entries are skipped. Ids strictly rising from 0 prove both
        // the workflow order and that no event appears twice.
        for (auto item = items.begin() + 6; item != items.end() - 6; ++item) {
            ASSERT_GT(item->id, kCmdEventBase) << item->text;
            EXPECT_GT(item->id, previous);
            previous = item->id;
            // Asks the window directly, the way UpdatePopupCommandStates does, and compares the
            // answer with the item; with a CCmdUI the call runs nothing.
            ax::client::CCmdUI ui(item->id);
            EXPECT_TRUE(window->OnCmdMsg(item->id, &ui));
            EXPECT_EQ(item->enabled, ui.IsEnabled()) << item->text;
        }
        EXPECT_TRUE(ItemOf(items, "Fix")->enabled);
        // Over the column header the column menu, over the rows the actions.
        const QHeaderView* header = rows->horizontalHeader();
        // The middle of the third column, used for both points. With a header of 24 pixels and
        // rows of 20, they lie at y 12 and y 34, on either side of the header's edge.
        const int summary = header->sectionViewportPosition(2) + header->sectionSize(2) / 2;
        EXPECT_EQ(MenuAt(*window, QPoint(summary, header->height() / 2)), "ColumnMenu");
        EXPECT_EQ(MenuAt(*window, QPoint(summary, header->height() + rows->rowHeight(0) / 2)), "DefectActions");
        list.AskToClose();
    }));
}

// The bar's buttons are the pictures a new project's events get from beside the server program.
TEST_F(AddInDefectWindowsTest, AnEventEnteredFromTheRecordWindowsBarGreysItForASelectionThatCannotTakeItAgain) {
    // A name longer than a tool tip may be.
    const std::string longName(100, 'E');
    // An order of 0 stands for an event not found, so the test stops if the workflow lacks either
    // name.
    const int32_t estimate = EventOrder("Estimate");
    const int32_t fix = EventOrder("Fix");
    ASSERT_TRUE(estimate != 0 && fix != 0);
    const CEventDefinitionList* events = document_->GetDefectWorkflow()->GetEvents();
    // Events are numbered from 1 to GetCount inclusive. The name must change before the record
    // window opens, because Create fills the bar and shortens its tool tips once.
    for (int32_t i = 1; i <= events->GetCount(); ++i)
        if (events->GetEvent(i)->m_order == estimate)
            const_cast<CEventDefinition*>(events->GetEvent(i))->m_Name = longName.c_str();
    int32_t fixedId = -1;
    ASSERT_TRUE(RunList(kRecordKindDefect, [&](CAddInListWindow& list) {
        auto* window = dynamic_cast<CAddInDefectListWindow*>(list.Window());
        CRecordListView* rows = window->GetListView();
        fixedId = rows->RecordIdAt(0);
        SelectRows(rows, {0});
        bool entered = false;
        // Only registers what to do with the record window; OpenSelected below opens it. The flag
        // entered shows that the steps ran to that point, since a failed ASSERT inside the lambda
        // leaves only the lambda.
        OnRecord([&](CAddInRecordWindow& record) {
            auto* defect = dynamic_cast<CAddInDefectViewWindow*>(record.Window());
            ASSERT_NE(defect, nullptr);
            QToolBar* bar = ax::client::FindControl<QToolBar>(defect, kCtlAddInEventBar);
            ASSERT_EQ(bar, defect->EventBar());
            EXPECT_GE(defect->GetView()->y(), bar->height()) << "the view lies below the bar";
            QAction* fixButton = nullptr;
            for (QAction* action : bar->actions()) {
                // The limit holds for each button; the 100-letter name shows the cut itself, as
                // exactly its first 80 letters must remain.
                EXPECT_LE(action->toolTip().size(), kAddInToolTipLimit);
                if (CommandOf(action) == ax::client::kCmdEventBase + estimate)
                    EXPECT_EQ(action->toolTip().toStdString(), longName.substr(0, 80));
                if (CommandOf(action) == ax::client::kCmdEventBase + fix) fixButton = action;
                // CanEnterEvent takes the workflow order, so the base is taken off the command id.
                EXPECT_EQ(action->isEnabled(),
                          defect->View().CanEnterEvent(CommandOf(action) - ax::client::kCmdEventBase));
            }
            ASSERT_NE(fixButton, nullptr);
            ASSERT_TRUE(fixButton->isEnabled());
            // The dialog's answers are laid down before the trigger, because the trigger does not
            // return until the dialog is done. An empty script afterwards shows that the dialog
            // came up and used its entry.
            Expect("448", [](QDialog* d) {
                auto* date = ax::client::FindControl<QDateTimeEdit>(d, ax::client::kCtlEventDate);
                ASSERT_NE(date, nullptr);
                date->setDateTime(QDateTime(QDate(2024, 5, 6), QTime(9, 30)));
                // Fix offers two resulting states (the first) and asks for its resolution.
                auto* state = ax::client::FindControl<QComboBox>(d, ax::client::kCtlEventState);
                ASSERT_NE(state, nullptr);
                state->setCurrentIndex(1);
                CCustomFieldEditViewTab* custom = dynamic_cast<CAddEditEventDlg*>(d)->CustomFieldsTab();
                ASSERT_NE(custom, nullptr);
                // The field is looked up by its name, so its row among the custom fields may
                // change.
                for (int row = 0; row < custom->RowCount(); ++row)
                    if (custom->RowName(row) == "Resolution")
                        if (auto* resolution = dynamic_cast<QComboBox*>(custom->RowControl(row)))
                            resolution->setCurrentIndex(1);
                auto* ok = ax::client::FindControl<QPushButton>(d, 1);
                ASSERT_NE(ok, nullptr);
                ok->click();
            });
            fixButton->trigger();
            EXPECT_TRUE(script_.empty()) << "the event dialog showed";
            // Needs no wait for the timer: the button's handler refreshes the states right after
            // the command.
            EXPECT_FALSE(fixButton->isEnabled()) << "a fixed defect is not fixed again";
            entered = true;
            // The project asks who found a defect before it saves one.
            auto* foundBy = ax::client::FindControl<QComboBox>(defect, ax::client::kCtlFoundBy);
            ASSERT_NE(foundBy, nullptr);
            foundBy->setCurrentIndex(1);
            defect->View().GetButton(ax::client::kCtlOkAdd)->click();
        });
        window->OpenSelected(1);
        EXPECT_TRUE(entered);
        EXPECT_FALSE(Manager()->HasRecordWindow());
        // The list hears of the change as the idle work would bring it.
        document_->SendHandshake();
        Settle();
        const std::string fixName = "Fix";
        // Row 0 now holds the fixed defect and row 1 one that can still be fixed. Both together
        // grey the item, row 1 alone enables it, so the state follows the whole selection.
        SelectRows(rows, {0, 1});
        EXPECT_FALSE(ItemOf(ActionsMenu(*window), fixName)->enabled) << "one of the two cannot take it";
        SelectRows(rows, {1});
        EXPECT_TRUE(ItemOf(ActionsMenu(*window), fixName)->enabled);
        list.AskToClose();
    }));
    EXPECT_TRUE(services_.Texts().empty()) << ::testing::PrintToString(services_.Texts());
    EXPECT_NE(fixedId, -1);
}

TEST_F(AddInDefectWindowsTest, TheWorkbookActionsGreyDuplicateWithoutTheRightToAddTasks) {
    // A task to act on.
    ASSERT_TRUE(RunRecord(kRecordKindTask, 3, nullptr, [&](CAddInRecordWindow& record) {
        auto* taskText = ax::client::FindControl<QLineEdit>(record.Window(), CTaskView::kToDo);
        ASSERT_NE(taskText, nullptr);
        taskText->setText(QStringLiteral("Read the build log"));
        ax::client::FindControl<QPushButton>(record.Window(), ax::client::kCtlOkAdd)->click();
    }));
    // Runs the same comparison with and without the right. The whole menu is compared, so a denied
    // right that also greyed another item would fail the test.
    auto workbook = [&](bool mayAdd) {
        ASSERT_TRUE(RunList(kRecordKindTask, [&](CAddInListWindow& list) {
            auto* window = dynamic_cast<CAddInTaskListWindow*>(list.Window());
            ASSERT_NE(window, nullptr);
            SelectRows(window->GetListView(), {0});
            using namespace ax::client;
            EXPECT_EQ(ActionsMenu(*window), (std::vector<AddInMenuItem>{{"View Task...", kCmdViewSelected, true},
                                                                       {"Edit Task...", kCmdEditSelected, true},
                                                                       {"Delete Task", kCmdDeleteSelected, true},
                                                                       {"", 0, true},
                                                                       {"Duplicate Task", kCmdDuplicate, mayAdd},
                                                                       {"", 0, true},
                                                                       {"&Print...", kCmdPrint, true},
                                                                       {"Print Pre&view", kCmdPrintPreview, true}}));
            list.AskToClose();
        }));
    };
    workbook(true);
    CAdvDynamicArray denied;
    denied.AppendValue(CTaskListWindow::kDuplicateRight);
    // Set between the two runs on the same document, so the right is the only thing changed and
    // the second menu is built after the change.
    document_->GetSecurity()->SetDeniedRights(&denied);
    workbook(false);
}

}  // namespace
}  // namespace ax::addins
