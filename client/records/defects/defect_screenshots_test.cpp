// The pictures of the defect windows for the documentation, taken on both
// real server programs: a project of a few sample defects added through the
// record window, one of them assigned and fixed through workflow events;
// the defect list and that defect's record window on its event history are
// saved as PNG files. It runs only when AX_SCREENSHOT_DIR names the folder
// for the pictures (make screenshots runs it under Xvfb); otherwise skipped.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QTabWidget>

#include "client/records/defects/custom_field_tab.h"
#include "client/records/defects/defect_servers_test_fixture.h"
#include "client/records/defects/defect_tabs.h"
#include "client/records/defects/event_dialog.h"
#include "client/shell/framework/frame_access.h"
#include "model/defect_workflow.h"
#include "model/lookup.h"
#include "model/workflow.h"

namespace {

using namespace ax::client;
using ax::testing::DefectServersTest;

class DefectWindowsScreenshots : public DefectServersTest {
protected:
    static int32_t EventOrder(CDBDoc* document, const char* name) {
        const CEventDefinitionList* events = document->GetDefectWorkflow()->GetEvents();
        for (int32_t i = 1; i <= events->GetCount(); ++i)
            if (events->GetEvent(i)->m_Name.CompareText(name, false) == 0) return events->GetEvent(i)->m_order;
        return 0;
    }
    void Save(QWidget* window, const char* name) {
        Settle();
        const std::string path = (std::filesystem::path(folder_) / name).string();
        EXPECT_TRUE(window->grab().save(QString::fromStdString(path), "PNG")) << path;
    }
    // Enters the event on the defect open in the view and saves it.
    void EnterEvent(CDBDoc* document, CDefectView& view, const char* name, const char* assignee, int resultingState) {
        const int32_t order = EventOrder(document, name);
        ASSERT_TRUE(view.CanEnterEvent(order)) << name;
        Expect("448", [assignee, resultingState](QDialog* d) {
            if (auto* date = FindControl<QDateTimeEdit>(d, kCtlEventDate)) date->setDateTime(QDateTime::currentDateTime());
            // The project gives new events no author: the user names himself.
            if (auto* by = FindControl<QComboBox>(d, kCtlEventBy)) {
                const int self = by->findText(QStringLiteral("jdoe"), Qt::MatchContains);
                if (self >= 0) by->setCurrentIndex(self);
            }
            if (assignee != nullptr) {
                auto* assignees = FindControl<QListWidget>(d, kCtlEventAssignees);
                ASSERT_NE(assignees, nullptr);
                for (QListWidgetItem* item : assignees->findItems(QString::fromUtf8(assignee), Qt::MatchContains))
                    item->setCheckState(Qt::Checked);
            }
            if (resultingState > 0) {
                if (auto* state = FindControl<QComboBox>(d, kCtlEventState); state != nullptr && state->isVisibleTo(d))
                    state->setCurrentIndex(resultingState);
                if (CCustomFieldEditViewTab* custom = dynamic_cast<CAddEditEventDlg*>(d)->CustomFieldsTab())
                    for (int row = 0; row < custom->RowCount(); ++row)
                        if (auto* box = dynamic_cast<QComboBox*>(custom->RowControl(row)); box != nullptr && box->count() > 1)
                            box->setCurrentIndex(1);
            }
            Press(d, 1);
        });
        view.EnterEvent(order);
        Settle();
        // Saving closes the window.
        Press(&view, kCtlOkAdd);
        Settle();
    }

    std::string folder_;
};

TEST_F(DefectWindowsScreenshots, TheDefectListAndARecordWindowWithItsEvents) {
    const char* folder = std::getenv("AX_SCREENSHOT_DIR");
    if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "AX_SCREENSHOT_DIR names no folder for the pictures";
    folder_ = folder;
    // The client program's own icon, as its main sets it.
    QApplication::setWindowIcon(ApplicationIcon());
    std::filesystem::create_directories(folder_);
    frame_->resize(1180, 760);
    StartServers(0);
    AddSecondUser();
    Client* a = LogOn();
    ASSERT_NE(a, nullptr);
    if (a->List() == nullptr) ASSERT_TRUE(a->Manager()->OpenListWindow(kRecordKindDefect));
    CDefectListWindow* list = a->List();
    ASSERT_NE(list, nullptr);

    // A few sample defects, added as a user adds them.
    list->OpenRecords(0);
    Settle();
    CDefectViewWindow* window = a->LastRecordWindow();
    ASSERT_NE(window, nullptr);
    const struct {
        const char* summary;
        int type, priority, severity;
    } samples[] = {
        {"The printer jams on page 2 of long reports", 1, 2, 1},
        {"Saving a filter with an empty name gives no message", 3, 3, 2},
        {"Attachment sizes show in bytes only", 4, 3, 3},
        {"Crash when the project list is refreshed twice", 1, 1, 1},
        {"Add a keyboard shortcut for the next defect", 4, 4, 3},
        {"Mail notices repeat the summary in the subject", 3, 2, 2},
    };
    auto choose = [&window](int control, int index) {
        auto* box = FindControl<QComboBox>(&window->View(), control);
        if (box != nullptr && box->count() > 1) box->setCurrentIndex(std::min(index, box->count() - 1));
    };
    for (const auto& sample : samples) {
        FindControl<QLineEdit>(&window->View(), kCtlSummary)->setText(QString::fromUtf8(sample.summary));
        choose(kCtlType, sample.type);
        choose(kCtlPriority, sample.priority);
        choose(kCtlSeverity, sample.severity);
        Press(&window->View(), kCtlOkAdd);
        Settle();
        ASSERT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
    }
    window->Close();
    Settle();
    Hear(a);
    list->Refresh();
    Settle();
    ASSERT_EQ(list->DefectList().GetItemCount(), 6);

    // Two of them move on through the workflow.
    int32_t shown = 0;
    for (int row = 0; row < 2; ++row) {
        CAdvDynamicArray one;
        one.AppendValue(list->DefectList().RecordIdAt(row));
        list->DefectList().SelectRecords(one, false);
        list->OpenRecords(1);
        Settle();
        window = a->LastRecordWindow();
        ASSERT_NE(window, nullptr);
        EnterEvent(a->document.get(), window->View(), "Assign", kSecondLogin, 0);
        ASSERT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
        if (row == 0) {
            list->DefectList().SelectRecords(one, false);
            list->OpenRecords(1);
            Settle();
            window = a->LastRecordWindow();
            ASSERT_NE(window, nullptr);
            EnterEvent(a->document.get(), window->View(), "Fix", nullptr, 1);
            ASSERT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
            shown = one.GetValueAt(1);
        }
    }
    Hear(a);
    list->Refresh();
    list->showNormal();
    list->setGeometry(0, 0, 1160, 330);
    // The user widens the summary and status columns to read them whole.
    list->DefectList().GetHeader()->resizeSections(QHeaderView::ResizeToContents);
    Save(list, "defect-list.png");

    // The fixed defect's record window on its events.
    CAdvDynamicArray one;
    one.AppendValue(shown);
    list->DefectList().SelectRecords(one, false);
    list->OpenRecords(2);
    Settle();
    window = a->LastRecordWindow();
    ASSERT_NE(window, nullptr);
    if (auto* tabs = window->View().findChild<QTabWidget*>()) tabs->setCurrentWidget(window->View().WorkflowTab());
    window->showNormal();
    Settle();
    Save(window, "defect-record-window.png");
    window->Close();
    Settle();
}

}  // namespace
