// The workflow item dialogs on a workflow in memory, offscreen, without a
// server: the state dialog's checks, the transition dialog's lists and the
// priority list they feed, the assignment rules' order and its restore, and
// the event dialog's options and icon.
#include "client/config/workflow_dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QHeaderView>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "client/config/records/config_list_edit.h"
#include "client/shell/framework/commands.h"
#include "client/shell/services/client_services.h"
#include "model/defect_workflow.h"
#include "model/workflow_edit.h"
#include "testing/qt/dialog_script.h"
#include "testing/qt/mdi_frame_fixture.h"
#include "testing/qt/user_input.h"
#include "testing/values.h"

namespace ax::testing {
namespace {

using namespace ax::client;

// New -(Assign)-> Assigned -(Close)-> Closed; Comment is informational and
// Reopen (from Closed) leads back to New or Assigned.
class WorkflowItemDialogsTest : public MdiFrameTest, public ExpectedDialogs {
protected:
    void SetUp() override {
        MdiFrameTest::SetUp();
        StartExpectedDialogs();
        for (int32_t id : {1, 2, 3}) AddWorkflowState(id, id == 1 ? "New" : id == 2 ? "Assigned" : "Closed");
        AddWorkflowEvent(11, "Assign", {2});
        AddWorkflowEvent(12, "Close", {3});
        AddWorkflowEvent(13, "Comment", {0})->m_Inform = 1;
        AddWorkflowEvent(14, "Reopen", {1, 2});
        Allow(1, {11, 13});
        Allow(2, {12});
        Allow(3, {14});
        ASSERT_TRUE(workflow_.SetDefaultState(1));
        // As the server sends it: no entry marked changed.
        for (int32_t i = 1; i <= workflow_.GetTransitions()->GetCount(); ++i)
            workflow_.GetTransitions()->GetTransition(i)->m_changed = 0;
    }
    void TearDown() override {
        StopExpectedDialogs();
        MdiFrameTest::TearDown();
    }
    void AddWorkflowState(int32_t id, const char* name) {
        auto* state = static_cast<CStateDefinitionEditObj*>(workflow_.GetStates()->CreateItem());
        state->m_recordId = id;
        state->m_Name = name;
        state->m_order = id;
        workflow_.GetStates()->AddItem(state);
        auto* entry = new CTransitionEditObj();
        entry->m_recordId = 100 + id;
        entry->m_StateRecID = id;
        workflow_.GetTransitions()->AddItem(entry);
    }
    CEventDefinitionEditObj* AddWorkflowEvent(int32_t id, const char* name, std::vector<int32_t> results) {
        auto* event = static_cast<CEventDefinitionEditObj*>(workflow_.GetEvents()->CreateItem());
        event->m_recordId = id;
        event->m_Name = name;
        event->m_order = id;
        event->m_AssignEff = 1;
        for (int32_t result : results) event->m_RsltStates.AppendValue(result);
        workflow_.GetEvents()->AddItem(event);
        return event;
    }
    void Allow(int32_t stateId, std::vector<int32_t> events) {
        CAdvDynamicArray ids;
        for (int32_t id : events) ids.AppendValue(id);
        ASSERT_TRUE(workflow_.AllowEvents(stateId, ids));
    }
    CTransitionEditObj* Entry(int32_t stateId) {
        return dynamic_cast<CTransitionEditObj*>(workflow_.GetTransition(stateId));
    }
    std::vector<int32_t> Priorities(int32_t stateId) {
        std::vector<int32_t> ids;
        const CAdvDynamicArray& list = Entry(stateId)->m_RsltStPrty;
        for (int32_t i = 1; i <= list.GetCount(); ++i) ids.push_back(list.GetValueAt(i));
        return ids;
    }
    static std::vector<std::string> RowTexts(const QListWidget* list) {
        std::vector<std::string> texts;
        for (int r = 0; r < list->count(); ++r) texts.push_back(list->item(r)->text().toStdString());
        return texts;
    }
    static void SelectRow(QListWidget* list, const char* text) {
        list->clearSelection();
        const QList<QListWidgetItem*> found = list->findItems(QString::fromLatin1(text), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text;
        list->setCurrentItem(found.front());
        found.front()->setSelected(true);
    }
    static QPushButton* ButtonIn(QWidget* parent, int id) { return FindControl<QPushButton>(parent, id); }

    CDefectWorkflowEditObj workflow_;
};

TEST_F(WorkflowItemDialogsTest, AStateNameOfSpacesIsRefusedAndANewStateJoinsWithItsEntryOnlyOnOk) {
    // Cancel on an untouched new state asks nothing and adds nothing.
    Expect("415", [](QDialog* d) { d->reject(); });
    {
        CEditStateDefinitionDlg dialog;
        dialog.Init(1, &workflow_, nullptr, nullptr);
        EXPECT_EQ(dialog.DoModal(), kIdCancel);
    }
    EXPECT_TRUE(services_->boxes.empty());
    EXPECT_EQ(workflow_.GetStates()->GetCount(), 3);

    Expect("415", [this](QDialog* d) {
        EXPECT_EQ(d->windowTitle().toStdString(), "Add State");
        auto* name = FindControl<QLineEdit>(d, 1629);
        name->setText(QStringLiteral("   "));
        ButtonIn(d, 1)->click();
        EXPECT_TRUE(d->isVisible()) << "a name of spaces is trimmed to nothing";
        ASSERT_EQ(services_->boxes.size(), 1u);
        EXPECT_EQ(services_->boxes[0].type & kMbIconError, kMbIconError);
        name->setText(QStringLiteral("  Verified "));
        ButtonIn(d, 1)->click();
        EXPECT_FALSE(d->isVisible());
    });
    CEditStateDefinitionDlg dialog;
    dialog.Init(1, &workflow_, nullptr, nullptr);
    EXPECT_EQ(dialog.DoModal(), kIdOk);
    EXPECT_TRUE(script_.empty());
    const CStateDefinition* added = workflow_.GetStates()->GetState(4);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(Str(added->m_Name), "Verified");
    EXPECT_EQ(added->m_order, 4) << "a new state comes last";
    EXPECT_NE(workflow_.GetTransition(added->GetId()), nullptr) << "the new state has its workflow entry";
}

TEST_F(WorkflowItemDialogsTest, AllowedEventsFeedThePriorityListAndCancelWithNoRestoresTheEntry) {
    const std::string before = WireBytes(*Entry(1));
    Expect("418", [this](QDialog* d) {
        EXPECT_EQ(d->windowTitle().toStdString(), "Edit Transitions For State: New");
        auto* configured = FindControl<QListWidget>(d, 2114);
        auto* allowed = FindControl<QListWidget>(d, 2709);
        // Comment is informational: allowed already, never offered.
        EXPECT_EQ(RowTexts(configured), (std::vector<std::string>{"Close", "Reopen"}));
        EXPECT_EQ(RowTexts(allowed), (std::vector<std::string>{"Assign", "Comment"}));
        EXPECT_FALSE(ButtonIn(d, 1435)->isEnabled()) << "no allowed row is selected at opening";
        SelectRow(configured, "Reopen");
        ButtonIn(d, 1004)->click();
        EXPECT_EQ(Priorities(1), (std::vector<int32_t>{2, 1})) << "Reopen's results join at the end";
        SelectRow(allowed, "Assign");
        ButtonIn(d, 1435)->click();
        EXPECT_EQ(Priorities(1), (std::vector<int32_t>{2, 1})) << "Reopen still leads to Assigned";
        SelectRow(allowed, "Reopen");
        ButtonIn(d, 1435)->click();
        EXPECT_TRUE(Priorities(1).empty());
        EXPECT_EQ(RowTexts(allowed), (std::vector<std::string>{"Comment"}));
        services_->AnswerNext(kIdNo);
        d->reject();
    });
    CEditTransitionDlg dialog;
    dialog.Init(1, &workflow_, nullptr, Entry(1), "New");
    EXPECT_EQ(dialog.DoModal(), kIdCancel);
    EXPECT_TRUE(script_.empty());
    EXPECT_EQ(services_->Texts(),
              (std::vector<std::string>{"Changes have been made.\r\nDo you want the changes to be saved?"}));
    EXPECT_EQ(WireBytes(*Entry(1)), before);
}

TEST_F(WorkflowItemDialogsTest, TheFirstResponseRuleLocksTheOrderAndNoRestoresTheRulesAsTheyWere) {
    // Closed's Reopen leads to New and Assigned: two rows to order.
    auto* closed = dynamic_cast<CStateDefinitionEditObj*>(workflow_.FindState(3));
    ASSERT_EQ(Priorities(3), (std::vector<int32_t>{1, 2}));
    Expect("432", [this](QDialog* d) {
        EXPECT_EQ(d->windowTitle().toStdString(), "Edit Assignment Rules For State: Closed");
        auto* onlyAssigned = FindControl<QCheckBox>(d, 1019);
        auto* waitForAll = FindControl<QRadioButton>(d, 2712);
        EXPECT_FALSE(onlyAssigned->isChecked());
        EXPECT_FALSE(waitForAll->isEnabled());
        EXPECT_FALSE(ButtonIn(d, 1435)->isEnabled()) << "the first response decides: no order to keep";
        onlyAssigned->click();
        waitForAll->click();
        EXPECT_FALSE(ButtonIn(d, 1004)->isEnabled()) << "the first row cannot go up";
        ButtonIn(d, 1435)->click();
        EXPECT_EQ(Priorities(3), (std::vector<int32_t>{2, 1}));
        EXPECT_EQ(FindControl<QListWidget>(d, 2113)->currentRow(), 1);
        services_->AnswerNext(kIdNo);
        d->reject();
    });
    CEditWorkflowAssignmentRulesDlg dialog;
    dialog.Init(1, &workflow_, nullptr, Entry(3), closed);
    EXPECT_EQ(dialog.DoModal(), kIdCancel);
    EXPECT_TRUE(script_.empty());
    EXPECT_EQ(Priorities(3), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(closed->m_OnlyAssign, 0);
    EXPECT_EQ(closed->m_MultiRule, 1);
}

TEST_F(WorkflowItemDialogsTest, AnAllowedEventMadeInformationalAsksFirstAndThenLeavesEveryState) {
    auto* assign = dynamic_cast<CEventDefinitionEditObj*>(workflow_.FindEvent(11));
    assign->CreateFields();
    Expect("426", [this](QDialog* d) {
        EXPECT_EQ(d->windowTitle().toStdString(), "Edit Event");
        QWidget* details = d->findChild<QWidget*>(ControlName(427));
        FindControl<QCheckBox>(details, 1019)->click();
        // Informational: no resulting state to choose, no effect on the assignment.
        EXPECT_FALSE(FindControl<QListWidget>(details, 2705)->isEnabled());
        EXPECT_TRUE(FindControl<QRadioButton>(details, 2699)->isChecked());
        // The first OK is taken back, the second goes through.
        services_->AnswerNext(kIdCancel);
        ButtonIn(d, 1)->click();
        EXPECT_TRUE(d->isVisible());
        services_->AnswerNext(kIdOk);
        ButtonIn(d, 1)->click();
        EXPECT_FALSE(d->isVisible());
    });
    CEditEventDefinitionDlg dialog;
    dialog.Init(1, &workflow_, nullptr, assign);
    EXPECT_EQ(dialog.DoModal(), kIdOk);
    EXPECT_TRUE(script_.empty());
    ASSERT_FALSE(services_->boxes.empty());
    EXPECT_EQ(services_->boxes.back().text,
              "By changing this event to informational it can now be entered from any state.\r\n  Click \"OK\" to "
              "proceed with save or \"Cancel\" to continue editing the event.");
    EXPECT_EQ(assign->m_Inform, 1);
    EXPECT_FALSE(Entry(1)->AllowsEvent(11));
}

// A custom field added to an event (whose own parts are fields too) is
// listed at once, in columns wide enough to read their headings.
TEST_F(WorkflowItemDialogsTest, ACustomFieldAddedToAnEventIsListedInColumnsWideEnoughToRead) {
    auto* assign = dynamic_cast<CEventDefinitionEditObj*>(workflow_.FindEvent(11));
    assign->CreateFields();
    Expect("426", [](QDialog* d) {
        ASSERT_TRUE(ClickTab(FindControl<QTabWidget>(d, 2275), QStringLiteral("Custom")));
        ClickOnScreen(ButtonIn(FindControl<QWidget>(d, 430), 1004));
        ClickOnScreen(ButtonIn(d, 2));
    });
    Expect("295", [](QDialog* d) {
        auto* rows = d->findChild<QTreeWidget*>(QStringLiteral("fields"));
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(rows->topLevelItemCount(), 0) << "the event's own parts are not listed";
        ClickOnScreen(d->findChild<QPushButton*>(QStringLiteral("add")));
        ASSERT_EQ(rows->topLevelItemCount(), 1) << "the new field is listed";
        EXPECT_EQ(rows->topLevelItem(0)->text(0).toStdString(), "Build");
        for (int column = 0; column + 1 < rows->columnCount(); ++column) {
            const QString heading = rows->headerItem()->text(column);
            EXPECT_GE(rows->header()->sectionSize(column), rows->header()->fontMetrics().horizontalAdvance(heading))
                << heading.toStdString();
            EXPECT_GE(rows->header()->sectionSize(column),
                      rows->fontMetrics().horizontalAdvance(rows->topLevelItem(0)->text(column)))
                << heading.toStdString();
        }
        ClickOnScreen(d->findChild<QPushButton*>(QStringLiteral("cancel")));
    });
    Expect("296", [](QDialog* d) {
        const std::pair<const char*, const char*> typed[] = {{"name", "Build"}, {"longLabel", "Build number"}, {"code", "BLD"}};
        for (const auto& [name, text] : typed) {
            auto* edit = d->findChild<QLineEdit*>(QString::fromLatin1(name));
            ClickOnScreen(edit);
            QTest::keyClicks(edit, QString::fromLatin1(text));
        }
        ClickOnScreen(d->findChild<QPushButton*>(QStringLiteral("ok")));
    });
    services_->AnswerNext(kIdNo);
    services_->AnswerNext(kIdNo);
    CEditEventDefinitionDlg dialog;
    dialog.Init(1, &workflow_, nullptr, assign);
    dialog.DoModal();
    EXPECT_TRUE(script_.empty());
}

TEST_F(WorkflowItemDialogsTest, AnEventIconIsCheckedBeforeItIsTakenAndCancelWithNoDropsIt) {
    auto* close = dynamic_cast<CEventDefinitionEditObj*>(workflow_.FindEvent(12));
    close->CreateFields();
    const std::string before = WireBytes(*close);
    QImage large(20, 20, QImage::Format_RGB32);
    large.fill(Qt::red);
    ASSERT_TRUE(large.save(QString::fromStdString(PathOf("large.bmp")), "BMP"));
    QImage fitting(16, 16, QImage::Format_RGB32);
    fitting.fill(Qt::blue);
    ASSERT_TRUE(fitting.save(QString::fromStdString(PathOf("icon.bmp")), "BMP"));
    Expect("426", [&](QDialog* d) {
        QWidget* custom = d->findChild<QWidget*>(ControlName(430));
        services_->NextOpenChoice({PathOf("large.bmp")});
        ButtonIn(custom, 1435)->click();
        EXPECT_EQ(close->m_EventIcon.GetSize(), 0u);
        services_->NextOpenChoice({PathOf("icon.bmp")});
        ButtonIn(custom, 1435)->click();
        EXPECT_GT(close->m_EventIcon.GetSize(), 0u);
        EXPECT_FALSE(ButtonIn(custom, 1436)->icon().isNull());
        services_->AnswerNext(kIdNo);
        d->reject();
    });
    CEditEventDefinitionDlg dialog;
    dialog.Init(1, &workflow_, nullptr, close);
    EXPECT_EQ(dialog.DoModal(), kIdCancel);
    EXPECT_TRUE(script_.empty());
    ASSERT_EQ(services_->boxes.size(), 2u) << ::testing::PrintToString(services_->Texts());
    EXPECT_EQ(services_->boxes[0].text,
              "The bitmap specified is too large.  The bitmap must be of size less than or equal to 16 x 16 pixels.");
    EXPECT_EQ(WireBytes(*close), before);
}

}  // namespace
}  // namespace ax::testing

namespace ax::testing {
namespace {

TEST_F(WorkflowItemDialogsTest, TheWorkflowDialogEndsUnchangedAsCancelAndKeepsTheDefaultState) {
    Expect("413", [this](QDialog* d) {
        EXPECT_EQ(d->windowTitle().toStdString(), "Customize Workflow");
        ButtonIn(d, 3)->click();
        QWidget* states = d->findChild<QWidget*>(ControlName(414));
        // New is the initial state: it may not be inactivated.
        services_->AnswerNext(kIdYes);
        ButtonIn(states, 2687)->click();
        EXPECT_EQ(workflow_.FindState(1)->m_Active, 1);
        EXPECT_FALSE(ButtonIn(states, 2688)->isEnabled()) << "the first row cannot go up";
        ButtonIn(d, 1)->click();
        EXPECT_FALSE(d->isVisible());
    });
    CConfigWorkflowDlg dialog;
    dialog.Init(1, &workflow_, nullptr);
    EXPECT_EQ(dialog.DoModal(), kIdCancel) << "nothing changed: the opener cancels the edit";
    EXPECT_EQ(services_->Texts(),
              (std::vector<std::string>{"The customized workflow does not contain any potential issues.",
                                        "Are you sure you want to inactivate this state?",
                                        "The state cannot be deactivated for the following reason(s):\r\nYou "
                                        "cannot deactivate or delete the default state.  Select a new default state "
                                        "on the Transitions tab before performing this action.\r\nThere are events "
                                        "referencing this state."}));

    // Down and Up again: the order is as it was, but both states are marked changed.
    Expect("413", [this](QDialog* d) {
        QWidget* states = d->findChild<QWidget*>(ControlName(414));
        ButtonIn(states, 2689)->click();
        ButtonIn(states, 2688)->click();
        ButtonIn(d, 1)->click();
    });
    CConfigWorkflowDlg again;
    again.Init(1, &workflow_, nullptr);
    EXPECT_EQ(again.DoModal(), kIdOk);
    EXPECT_EQ(Str(workflow_.GetStates()->GetState(1)->m_Name), "New");
    EXPECT_TRUE(script_.empty());
}

}  // namespace
}  // namespace ax::testing
