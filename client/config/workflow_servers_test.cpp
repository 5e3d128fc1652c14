// The workflow configuration against both real servers: a new state and an
// event with a field of its own, allowed in every state; Evaluate and Graph;
// after the save a defect moves through the new event in its record window.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "client/config/config_windows.h"
#include "client/records/defects/custom_field_tab.h"
#include "client/records/defects/defect_servers_test_fixture.h"
#include "client/records/defects/defect_tabs.h"
#include "client/records/defects/event_dialog.h"
#include "client/shell/controls/scrollable_message.h"
#include "client/shell/framework/commands.h"
#include "model/defect.h"
#include "model/defect_workflow.h"
#include "model/record_lock.h"
#include "model/workflow.h"
#include "testing/qt/dialog_script.h"
#include "testing/values.h"

using namespace ax::client;

namespace ax::testing {
namespace {

// One server pair for the suite: each test logs on afresh and leaves the
// project in a state the next one does not depend on.
class WorkflowServersTest : public DefectServersTest {
protected:
    static void SetUpTestSuite() {
        RegisterAllMessages();
        suiteServers_.Start("ax_workflow", [](const std::string& folder) { return LaunchServers(folder, 1); });
    }
    static void TearDownTestSuite() { suiteServers_.Stop(); }
    void SetUp() override {
        DefectServersTest::SetUp();
        UseSuiteServers(suiteServers_);
        if (HasFatalFailure()) return;
        InstallConfigWindows(windows_);
        // Dialogs are answered by their object name here: the workflow's
        // pages open the same dialogs many times, and Evaluate's findings
        // depend on the project's workflow.
        WidgetServices::SetDialogHook([this](QDialog* dialog) {
            const std::string name = dialog->objectName().toStdString();
            shown_.push_back(name);
            std::function<void(QDialog*)> action;
            if (auto found = answers_.find(name); found != answers_.end()) action = found->second;
            QTimer::singleShot(0, dialog, [dialog, action] {
                if (action) action(dialog);
                if (dialog->isVisible()) dialog->reject();
            });
        });
    }

    void TearDown() override {
        WidgetServices::SetDialogHook(nullptr);
        // The fixture's tear-down closes the documents; the suite stops the servers.
        DefectServersTest::TearDown();
    }

    static QWidget* PageOf(QDialog* dialog, int id) { return dialog->findChild<QWidget*>(ControlName(id)); }
    static void PressIn(QWidget* parent, int id) {
        auto* button = FindControl<QPushButton>(parent, id);
        ASSERT_NE(button, nullptr) << id;
        button->click();
    }
    static int32_t WorkflowEventOrder(CDBDoc* document, const char* name) {
        const CEventDefinitionList* events = document->GetDefectWorkflow()->GetEvents();
        for (int32_t i = 1; i <= events->GetCount(); ++i)
            if (events->GetEvent(i)->m_Name.CompareText(name, false) == 0) return events->GetEvent(i)->m_order;
        return 0;
    }

    std::map<std::string, std::function<void(QDialog*)>> answers_;
    static inline SuiteServers suiteServers_;
};


TEST_F(WorkflowServersTest, ANewStateAndEventWithItsOwnFieldAreSavedAndADefectMovesThroughThem) {
    Client* admin = LogOn();
    ASSERT_NE(admin, nullptr);
    std::vector<std::string> evaluations;
    bool graphShown = false;
    int transitionsEdited = 0;

    answers_["413"] = [&](QDialog* d) {
        EXPECT_EQ(d->windowTitle().toStdString(), "Customize Workflow");
        // A new state, "Verified": nothing leads to it yet, so Evaluate names it.
        answers_["415"] = [](QDialog* s) {
            s->findChild<QLineEdit*>(ControlName(1629))->setText(QStringLiteral("Build Verified"));
            PressIn(s, 1);
        };
        PressIn(PageOf(d, 414), 2684);
        answers_["446"] = [&](QDialog* m) {
            evaluations.push_back(static_cast<CScrollableMessageDlg*>(m)->GetText());
            m->accept();
        };
        PressIn(d, 3);
        // A new event that leads to it, with a custom field of its own.
        answers_["426"] = [this](QDialog* e) {
            e->findChild<QLineEdit*>(ControlName(1629), Qt::FindDirectChildrenOnly)->setText(QStringLiteral("Verify Build"));
            auto* resulting = FindControl<QListWidget>(PageOf(e, 427), 2705);
            const QList<QListWidgetItem*> verified = resulting->findItems(QStringLiteral("Build Verified"), Qt::MatchExactly);
            ASSERT_EQ(verified.size(), 1);
            verified.front()->setCheckState(Qt::Checked);
            PressIn(PageOf(e, 430), 1004);
            PressIn(e, 1);
            if (e->isVisible()) {
                ADD_FAILURE() << ::testing::PrintToString(services_->Texts());
                services_->AnswerNext(kIdNo);
            }
        };
        answers_["295"] = [](QDialog* f) {
            f->findChild<QPushButton*>(QStringLiteral("add"))->click();
            f->findChild<QPushButton*>(QStringLiteral("ok"))->click();
        };
        answers_["296"] = [](QDialog* f) {
            f->findChild<QLineEdit*>(QStringLiteral("name"))->setText(QStringLiteral("Build"));
            f->findChild<QLineEdit*>(QStringLiteral("longLabel"))->setText(QStringLiteral("Verified in build"));
            f->findChild<QLineEdit*>(QStringLiteral("code"))->setText(QStringLiteral("VBUILD"));
            f->findChild<QPushButton*>(QStringLiteral("ok"))->click();
        };
        PressIn(PageOf(d, 423), 2684);
        // Verify may be entered in every state.
        answers_["418"] = [&](QDialog* t) {
            auto* configured = FindControl<QListWidget>(t, 2114);
            const QList<QListWidgetItem*> verify = configured->findItems(QStringLiteral("Verify Build"), Qt::MatchExactly);
            ASSERT_EQ(verify.size(), 1);
            configured->clearSelection();
            verify.front()->setSelected(true);
            PressIn(t, 1004);
            ++transitionsEdited;
            PressIn(t, 1);
        };
        QWidget* transitions = PageOf(d, 424);
        auto* states = FindControl<QTreeWidget>(transitions, 2692);
        for (int row = 0; row < states->topLevelItemCount(); ++row) {
            states->setCurrentItem(states->topLevelItem(row));
            PressIn(transitions, 1004);
        }
        EXPECT_EQ(transitionsEdited, states->topLevelItemCount());
        // The picture the server draws.
        AnswerWhenShown("HtmlPreviewDialog", [&](QDialog* g) {
            EXPECT_EQ(g->windowTitle().toStdString(), "View Html - Workflow Graph");
            graphShown = true;
        });
        PressIn(d, 4);
        PressIn(d, 1);
    };
    // The workflow is edited with no defect window open (the list opens at log-on).
    admin->Manager()->CloseAllWindows();
    Settle();
    admin->document->ConfigureWorkflow();
    Settle();
    ASSERT_FALSE(evaluations.empty()) << ::testing::PrintToString(shown_) << ::testing::PrintToString(services_->Texts());
    EXPECT_NE(evaluations.front().find("Potential issues were found with the configured workflow."), std::string::npos)
        << evaluations.front();
    EXPECT_NE(evaluations.front().find("Build Verified"), std::string::npos) << evaluations.front();
    EXPECT_TRUE(graphShown) << ::testing::PrintToString(services_->Texts());

    // The saved workflow: the defect enters Verify with its field and is Verified.
    const int32_t verify = WorkflowEventOrder(admin->document.get(), "Verify Build");
    ASSERT_NE(verify, 0) << "the saved workflow's new event comes last " << ::testing::PrintToString(services_->Texts());
    ASSERT_TRUE(admin->Manager()->OpenListWindow(kRecordKindDefect));
    CDefectListWindow* list = admin->List();
    CAdvDynamicArray selection;
    selection.AppendValue(list->DefectList().RecordIdAt(0));
    list->DefectList().SelectRecords(selection, false);
    list->OpenRecords(1);
    Settle();
    CDefectViewWindow* window = admin->LastRecordWindow();
    ASSERT_NE(window, nullptr);
    CDefectView& view = window->View();
    ASSERT_TRUE(view.CanEnterEvent(verify));
    bool fieldShown = false;
    answers_["448"] = [&](QDialog* e) {
        if (auto* date = FindControl<QDateTimeEdit>(e, kCtlEventDate)) date->setDateTime(QDateTime::currentDateTime());
        CCustomFieldEditViewTab* custom = dynamic_cast<CAddEditEventDlg*>(e)->CustomFieldsTab();
        for (int row = 0; custom != nullptr && row < custom->RowCount(); ++row)
            if (custom->RowName(row) == "Build") {
                fieldShown = true;
                dynamic_cast<QLineEdit*>(custom->RowControl(row))->setText(QStringLiteral("4.2.1"));
            }
        PressIn(e, 1);
    };
    view.EnterEvent(verify);
    Settle();
    EXPECT_TRUE(fieldShown);
    EXPECT_EQ(FindControl<QLabel>(&view, kCtlStatus)->text().toStdString().rfind("Build Verified", 0), 0u)
        << FindControl<QLabel>(&view, kCtlStatus)->text().toStdString();
    FindControl<QComboBox>(&view, kCtlFoundBy)->setCurrentIndex(1);
    services_->boxes.clear();
    PressIn(&view, kCtlOkAdd);
    Settle();
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
}

}  // namespace
}  // namespace ax::testing

namespace ax::testing {
namespace {

TEST_F(WorkflowServersTest, ASaveTheServerRefusesIsReportedAndTheDocumentKeepsItsWorkflow) {
    Client* admin = LogOn();
    ASSERT_NE(admin, nullptr);
    admin->Manager()->CloseAllWindows();
    Settle();
    answers_["413"] = [&](QDialog* d) {
        answers_["415"] = [](QDialog* s) {
            s->findChild<QLineEdit*>(ControlName(1629))->setText(QStringLiteral("Never Saved"));
            PressIn(s, 1);
        };
        PressIn(PageOf(d, 414), 2684);
        // The edit lock goes while the dialog is open: the server refuses the save.
        admin->document->CancelEditWorkflow();
        answers_["446"] = [](QDialog* m) { m->accept(); };
        PressIn(d, 1);
        // The refused save leaves the dialog open with the changes; it is then closed unsaved.
        EXPECT_TRUE(d->isVisible());
        d->done(kIdCancel);
    };
    services_->boxes.clear();
    admin->document->ConfigureWorkflow();
    Settle();
    // The server's reason, once; the document keeps the workflow it had.
    EXPECT_EQ(services_->Texts(),
              (std::vector<std::string>{"You have insufficient security access to perform this action."}));
    const CStateDefinitionList* states = admin->document->GetDefectWorkflow()->GetStates();
    for (int32_t i = 1; i <= states->GetCount(); ++i) EXPECT_NE(Str(states->GetState(i)->m_Name), "Never Saved");

    // The caller learns of it too.
    CDefectWorkflowEditObj* raw = nullptr;
    bool canEdit = false;
    CRecordLock* lock = nullptr;
    admin->document->LoadEditWorkflow(&raw, &canEdit, &lock, 1);
    std::unique_ptr<CDefectWorkflowEditObj> edit(raw);
    std::unique_ptr<CRecordLock> holder(lock);
    ASSERT_TRUE(edit != nullptr && canEdit);
    admin->document->CancelEditWorkflow();
    EXPECT_FALSE(admin->document->SaveEditWorkflow(edit.get()));
}

}  // namespace
}  // namespace ax::testing
