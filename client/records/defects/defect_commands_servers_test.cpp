// The commands on the selected defects and the finds, end to end against
// both real server programs: a bulk change of 50 defects (one of them locked
// by another session) with its message list, renumbering from a start
// number, merging, the update rules over the server's rows, and finding a
// defect by its number and by its summary.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "client/records/defects/bulk_change_sheet.h"
#include "client/records/defects/defect_list_window.h"
#include "client/records/defects/event_dialog.h"
#include "client/shell/framework/window_installation.h"
#include "client/records/defects/defect_selection_commands.h"
#include "client/records/defects/defect_selection_test_helpers.h"
#include "client/shell/document/document_dialogs.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/item_dlg.h"
#include "client/shell/framework/record_list_view.h"
#include "messages/ax_record_list_messages.h"
#include "model/defect.h"
#include "model/record_base.h"
#include "testing/qt/servers_frame_fixture.h"
#include "testing/qt/user_input.h"

namespace {

using namespace ax::client;

class DefectCommandsServersTest : public ax::testing::ServersFrameTest,
                                  public ax::client::DefectSelectionVerbs {
protected:
    void SetUp() override {
        ServersFrameTest::SetUp();
        InstallDefectWindows(windows_);
    }

    WindowInstallation windows_;

    // The defect list window, with the rows of the defects numbered in the set selected.
    CRecordToTrackBaseWindow* DefectList() {
        CRecordToTrackBaseWindow* list = Manager()->GetListWindow(kRecordKindDefect);
        if (list == nullptr && Manager()->OpenListWindow(kRecordKindDefect) == 1)
            list = Manager()->GetListWindow(kRecordKindDefect);
        Settle();
        return list;
    }
    std::vector<CDefect*> Defects(const std::vector<int32_t>& ids) {
        CAdvDynamicArray list;
        for (int32_t id : ids) list.AppendValue(id);
        records_.reset(document_->GetItemToTrackList(kRecordKindDefect, list));
        std::vector<CDefect*> out;
        for (int32_t i = 1; records_ != nullptr && i <= records_->GetCount(); ++i)
            if (auto* defect = dynamic_cast<CDefect*>(records_->GetItem(i))) out.push_back(defect);
        return out;
    }
    // Logs the other session on as the project's administrator and has it
    // take the defect's edit lock; the lock lasts as long as the session.
    void HoldEditLock(ax::testing::TrackerClient& other, int32_t defectId) {
        auto greeting = other.Connect(ax::testing::TrackerClient::kAddIn);
        ASSERT_TRUE(greeting && greeting->GetStatus() == 0) << other.StatusText();
        auto logon = other.LogOn(servers_->ProjectId(), servers_->Login(), servers_->Password());
        ASSERT_TRUE(logon && logon->GetStatus() == 0) << other.StatusText();
        CAXRequestGetItemToTrack lock;
        lock.m_kind = kRecordKindDefect;
        lock.m_recordId = defectId;
        lock.m_forEditing = 1;
        auto locked = other.Ask(lock);
        ASSERT_TRUE(locked && locked->GetStatus() == 0) << other.StatusText();
    }
    std::unique_ptr<CItemToTrackList> records_;
};

TEST_F(DefectCommandsServersTest, ABulkChangeOfFiftyDefectsSkipsTheLockedOneAndListsWhy) {
    StartAndLogOn(55);
    CRecordToTrackBaseWindow* list = DefectList();
    ASSERT_NE(list, nullptr);
    std::vector<int32_t> all = RowIds(list->GetListData());
    ASSERT_EQ(all.size(), 55u);
    std::sort(all.begin(), all.end());
    const std::vector<int32_t> fifty(all.begin(), all.begin() + 50);
    // Another session holds the edit lock of the third one.
    ax::testing::TrackerClient other(servers_->ServerPort());
    ASSERT_NO_FATAL_FAILURE(HoldEditLock(other, fifty[2]));

    Select(list, fifty);
    EXPECT_TRUE(Enabled(list, kCmdBulkFieldChanges));
    std::string messages;
    actions_.push_back([](QDialog* d) {
        auto* sheet = dynamic_cast<BulkChangeSheet*>(d);
        ASSERT_NE(sheet, nullptr);
        QWidget* general = sheet->Page(0);
        FindControl<QLineEdit>(general, 2422)->setText(QStringLiteral(" [bulk]"));
        FindControl<QRadioButton>(general, 2425)->setChecked(true);
        FindControl<QPushButton>(d, 1)->click();
    });
    actions_.push_back([&messages](QDialog* d) {
        messages = FindControl<QPlainTextEdit>(d, 2680)->toPlainText().toStdString();
        FindControl<QPushButton>(d, 1)->click();
    });
    services_->AnswerNext(kIdOk);
    CDefectSelectionCommands::OnCmdMsg(*list, kCmdBulkFieldChanges, nullptr);
    Settle();
    EXPECT_EQ(shown_, (std::vector<std::string>{"BulkChangeSheet", "422"}));
    ASSERT_FALSE(services_->boxes.empty());
    EXPECT_EQ(services_->boxes[0].text, "Are you sure you want to change the selected items? There is no undo available.");
    EXPECT_FALSE(messages.empty()) << "the server names the defect it skipped";
    int changed = 0;
    for (CDefect* defect : Defects(all)) {
        const std::string summary = defect->m_summary.GetCString();
        const bool bulk = summary.size() > 7 && summary.compare(summary.size() - 7, 7, " [bulk]") == 0;
        const bool selected = std::find(fifty.begin(), fifty.end(), defect->m_recordId) != fifty.end();
        if (bulk) ++changed;
        EXPECT_EQ(bulk, selected && defect->m_recordId != fifty[2]) << summary;
    }
    EXPECT_EQ(changed, 49);
    EXPECT_EQ(list->GetListView()->GetSelectedCount(), 50) << "the selection comes back";
}

// An event entered on the selected defect that the server refuses (another
// session edits it): the server's reason alone is said, and the dialog stays
// open with what was typed, so nothing typed is lost; no event is stored.
TEST_F(DefectCommandsServersTest, ARefusedEventKeepsItsDialogOpenWithWhatWasTyped) {
    StartAndLogOn(1);
    CRecordToTrackBaseWindow* list = DefectList();
    ASSERT_NE(list, nullptr);
    const std::vector<int32_t> ids = RowIds(list->GetListData());
    ASSERT_EQ(ids.size(), 1u);
    const int32_t events = Defects(ids).front()->GetEventCount();
    ax::testing::TrackerClient other(servers_->ServerPort());
    ASSERT_NO_FATAL_FAILURE(HoldEditLock(other, ids[0]));

    Select(list, ids);
    bool stayed = false;
    std::string kept;
    actions_.push_back([&](QDialog* d) {
        auto* notes = FindControl<QPlainTextEdit>(d, kCtlEventNotesEdit);
        ASSERT_NE(notes, nullptr);
        ax::testing::ClickOnScreen(notes);
        QTest::keyClicks(notes, QStringLiteral("Two days of work"));
        FindControl<QPushButton>(d, 1)->click();
        stayed = d->isVisible();
        kept = notes->toPlainText().toStdString();
    });
    CDefectSelectionCommands::OnCmdMsg(*list, kCmdFirstEvent + 1, nullptr);  // Estimate
    Settle();
    EXPECT_TRUE(stayed);
    EXPECT_EQ(kept, "Two days of work");
    ASSERT_EQ(services_->boxes.size(), 1u) << ::testing::PrintToString(services_->Texts());
    EXPECT_EQ(services_->boxes[0].text.find("could not be assigned"), std::string::npos) << services_->boxes[0].text;
    EXPECT_EQ(Defects(ids).front()->GetEventCount(), events);
}

TEST_F(DefectCommandsServersTest, RenumberingStartsWhereTheUserSaysAndMergingKeepsOne) {
    StartAndLogOn(6);
    CRecordToTrackBaseWindow* list = DefectList();
    std::vector<int32_t> all = RowIds(list->GetListData());
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), 6u);
    // Every defect has a number: Assign Numbers stays disabled.
    Select(list, {all[0], all[1], all[2]});
    EXPECT_FALSE(Enabled(list, kCmdAssignNumbers));
    EXPECT_TRUE(Enabled(list, kCmdRenumber));
    actions_.push_back([](QDialog* d) {
        auto* edit = FindControl<QLineEdit>(d, 1372);
        EXPECT_EQ(edit->text(), QStringLiteral("7")) << "the server's next number";
        edit->setText(QStringLiteral("100"));
        FindControl<QPushButton>(d, 1)->click();
    });
    CDefectSelectionCommands::OnCmdMsg(*list, kCmdRenumber, nullptr);
    Settle();
    std::vector<int32_t> numbers;
    for (CDefect* defect : Defects({all[0], all[1], all[2]})) numbers.push_back(defect->m_number);
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<int32_t>{100, 101, 102}));

    // Merge: one row alone is refused before anything is sent.
    Select(list, {all[3]});
    CDefectSelectionCommands::OnCmdMsg(*list, kCmdMergeDefects, nullptr);
    EXPECT_EQ(services_->Texts().back(), "You must select two or more defects to merge.");
    services_->boxes.clear();
    Select(list, {all[3], all[4]});
    services_->AnswerNext(kIdOk);
    services_->AnswerNext(kIdNo);
    CDefectSelectionCommands::OnCmdMsg(*list, kCmdMergeDefects, nullptr);
    Settle();
    ASSERT_GE(services_->boxes.size(), 1u);
    EXPECT_EQ(services_->boxes[0].text, "Warning! The selected defects will be merged into the lowest numbered "
                                        "defect. The original defects will be deleted.");
    EXPECT_EQ(RowIds(document_->GetRecordList(kRecordKindDefect, nullptr, true, false)).size(), 5u);
}

TEST_F(DefectCommandsServersTest, WithoutASelectionEveryCommandIsDisabled) {
    StartAndLogOn(3);
    CRecordToTrackBaseWindow* list = DefectList();
    list->GetListView()->DeselectAllRows();
    for (int id : {kCmdMergeDefects, kCmdBulkFieldChanges, kCmdAssignNumbers, kCmdRenumber, kCmdReplyToSubmitter,
                   kCmdFirstEvent, kCmdFirstEvent + 1})
        EXPECT_FALSE(Enabled(list, id)) << id;
    // A selection of new defects allows the first event of the server's workflow.
    Select(list, RowIds(list->GetListData()));
    bool anyEvent = false;
    for (int id = kCmdFirstEvent; id < kCmdFirstEvent + 10; ++id) anyEvent = anyEvent || Enabled(list, id);
    EXPECT_TRUE(anyEvent);
}

TEST_F(DefectCommandsServersTest, DefectsAreFoundByNumberAndBySummary) {
    StartAndLogOn(20);
    // By number: the defect opens (view mode: the double-click setting does not edit).
    int32_t number = 0;
    actions_.push_back([](QDialog* d) {
        FindControl<QLineEdit>(d, 1120)->setText(QStringLiteral("14"));
        FindControl<QPushButton>(d, 1)->click();
    });
    ASSERT_EQ(DocumentDialogs().RunGoToNumberDialog(*document_, &number), kIdOk);
    document_->GoToDefectNumber(number, 2);
    Settle();
    auto windows = RecordWindows<CItemDlgBase>();
    ASSERT_EQ(windows.size(), 1u) << ::testing::PrintToString(services_->Texts());
    auto* shown = dynamic_cast<CDefect*>(windows[0]->GetItemView()->GetCurrentRecord());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->m_number, 14);
    document_->GoToDefectNumber(99, 2);
    EXPECT_EQ(services_->Texts().back(), "Defect number 99 does not exist.");

    // By summary: the find dialog's text becomes the find results.
    actions_.push_back([](QDialog* d) {
        FindControl<QLineEdit>(d, 1122)->setText(QStringLiteral("Defect 1"));
        FindControl<QPushButton>(d, 1)->click();
    });
    document_->FindDefects();
    Settle();
    std::vector<int32_t> numbers;
    for (CDefect* defect : Defects(RowIds(DefectListThrough(-2)))) numbers.push_back(defect->m_number);
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<int32_t>{1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
}

}  // namespace
