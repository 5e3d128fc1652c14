// The defect list window while the document fetches the defect list anew
// behind its back: the document deletes the rows it held, so the window must
// have moved to the new rows before it paints or refreshes again; and an
// Edit from the list that finds the server restarted. Against both real
// server programs, one pair for the suite.
#include <memory>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>

#include "client/records/defects/bulk_change_sheet.h"
#include "client/records/defects/defect_list_view.h"
#include "client/records/defects/defect_selection_commands.h"
#include "client/records/defects/defect_tabs.h"
#include "client/records/defects/defect_view.h"
#include "client/records/defects/defect_servers_test_fixture.h"
#include "client/shell/framework/command_ids.h"
#include "model/defect.h"

namespace {

using ax::testing::DefectServersTest;

constexpr int kRefetchSuiteDefects = 3;

class DefectListRefetchServersTest : public DefectServersTest {
protected:
    static void SetUpTestSuite() {
        RegisterAllMessages();
        refetchServers_.Start("ax_defect_refetch",
                              [](const std::string& folder) { return LaunchServers(folder, kRefetchSuiteDefects); });
    }
    static void TearDownTestSuite() { refetchServers_.Stop(); }
    // Each test uses the suite's servers: the fixture closes the test's
    // documents while they run and stops nothing.
    void SetUp() override {
        DefectServersTest::SetUp();
        UseSuiteServers(refetchServers_);
    }

    // Logs on and opens the defect list window.
    void LogOnWithTheList(Client** client, CDefectListWindow** list) {
        *client = LogOn();
        ASSERT_NE(*client, nullptr);
        ASSERT_EQ((*client)->Manager()->OpenListWindow(kRecordKindDefect), 1);
        Settle();
        *list = (*client)->List();
        ASSERT_NE(*list, nullptr);
    }

    static std::vector<std::string> RefetchRowTexts(CDefectListWindow* list) {
        std::vector<std::string> texts;
        for (int row = 0; row < list->DefectList().GetItemCount(); ++row)
            for (int column = 0; column < list->DefectList().GetColumnCount(); ++column)
                texts.push_back(list->DefectList().CellText(row, column));
        return texts;
    }

    static inline ax::testing::SuiteServers refetchServers_;
};

TEST_F(DefectListRefetchServersTest, AForcedRefetchMovesTheOpenListToTheNewRowsBeforeTheOldGo) {
    Client* client = nullptr;
    CDefectListWindow* list = nullptr;
    ASSERT_NO_FATAL_FAILURE(LogOnWithTheList(&client, &list));
    ASSERT_EQ(list->DefectList().GetItemCount(), kRefetchSuiteDefects);
    const std::vector<std::string> shown = RefetchRowTexts(list);

    // Another part of the client forces the fetch (as the commands and the
    // record windows do); the document deletes the list data it held.
    CAXRecordListData* fresh = client->document->GetRecordList(kRecordKindDefect, nullptr, true, false);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(client->document->GetCache()->GetListData(kRecordKindDefect), fresh);
    EXPECT_EQ(list->GetListData(), fresh);
    EXPECT_EQ(list->DefectList().GetListData(), fresh);

    // Painting reads every visible row through the row delegate; Refresh
    // empties the window's rows before it fetches again.
    list->grab();
    EXPECT_EQ(RefetchRowTexts(list), shown);
    list->Refresh();
    Settle();
    list->grab();
    EXPECT_EQ(list->GetListData(), client->document->GetCache()->GetListData(kRecordKindDefect));
    EXPECT_EQ(RefetchRowTexts(list), shown);
}

// The server restarts after the client came back from an earlier restart,
// and the client has not noticed yet ("Connected to the server again." still
// stands). A click on a row and the list's Edit then meet the dead
// connection: it is told once, the session is made again, and the defect
// opens for editing through the new session.
TEST_F(DefectListRefetchServersTest, AnEditThatFindsTheServerRestartedOpensTheDefectThroughTheNewSession) {
    Client* client = nullptr;
    CDefectListWindow* list = nullptr;
    ASSERT_NO_FATAL_FAILURE(LogOnWithTheList(&client, &list));
    CRecordListView& view = list->DefectList();
    ASSERT_EQ(view.GetRowCount(), kRefetchSuiteDefects);
    std::string why;
    for (int restart = 0; restart < 2; ++restart) {
        refetchServers_->KillServer();
        ASSERT_TRUE(refetchServers_->StartServerAgain(&why)) << why;
        if (restart == 0) {
            // Found by the timer's handshake and made again.
            client->document->SendHandshake();
            ASSERT_TRUE(client->document->ResumeLostSession(false));
            Settle();
            ASSERT_EQ(host_->statusTexts.back(), "Connected to the server again.");
        }
    }
    services_->boxes.clear();
    const int32_t wanted = view.RecordIdAt(1);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(view.model()->index(1, 1)).center());
    Settle();
    ASSERT_EQ(view.GetSelectedCount(), 1);
    auto* edit = ax::client::FindControl<QPushButton>(list->GetView(), kCtlListEdit);
    ASSERT_NE(edit, nullptr);
    QTest::mouseClick(edit, Qt::LeftButton);
    Settle();
    EXPECT_EQ(services_->Texts(), std::vector<std::string>{CNVDoc::kConnectionLostText});
    CDefectViewWindow* window = client->LastRecordWindow();
    ASSERT_NE(window, nullptr) << "no edit window";
    EXPECT_EQ(window->GetItemView()->GetRecordId(), wanted);
    EXPECT_FALSE(window->GetItemView()->IsReadOnly());
    EXPECT_FALSE(client->document->IsConnectionLost());
    EXPECT_EQ(host_->statusTexts.back(), "Connected to the server again.");
}

// The stored summary of the defect, read by a connection of its own.
static std::string StoredSummary(ax::testing::TwoServers& servers, int32_t id) {
    ax::testing::TrackerClient reader(servers.ServerPort());
    auto greeting = reader.Connect(ax::testing::TrackerClient::kAddIn);
    if (!greeting || greeting->GetStatus() != 0) return "(no connection)";
    auto logon = reader.LogOn(servers.ProjectId(), servers.Login(), servers.Password());
    if (!logon || logon->GetStatus() != 0) return "(no log-on)";
    CAXRequestGetItemToTrack fetch;
    fetch.m_kind = kRecordKindDefect;
    fetch.m_recordId = id;
    auto answer = reader.Ask(fetch);
    auto* got = dynamic_cast<CAXRequestGetItemToTrackResp*>(answer.get());
    auto* defect = got != nullptr ? dynamic_cast<CDefect*>(got->m_record.object) : nullptr;
    const std::string summary = defect != nullptr ? defect->m_summary.GetCString() : "(none)";
    reader.LogOff();
    return summary;
}

// A defect's OK and a bulk change, each the first request to meet a server
// restarted unnoticed: the loss is found before anything is sent and told
// once, the session comes back, and the change goes through it, once.
TEST_F(DefectListRefetchServersTest, ADefectSaveAndABulkChangeThatMeetARestartGoThroughTheNewSessionOnce) {
    Client* client = nullptr;
    CDefectListWindow* list = nullptr;
    ASSERT_NO_FATAL_FAILURE(LogOnWithTheList(&client, &list));
    CRecordListView& view = list->DefectList();
    ASSERT_EQ(view.GetRowCount(), kRefetchSuiteDefects);
    const int32_t edited = view.RecordIdAt(0);
    const std::string before = StoredSummary(*refetchServers_, edited);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(view.model()->index(0, 1)).center());
    Settle();
    QTest::mouseClick(ax::client::FindControl<QPushButton>(list->GetView(), kCtlListEdit), Qt::LeftButton);
    Settle();
    CDefectViewWindow* window = client->LastRecordWindow();
    ASSERT_NE(window, nullptr);
    auto* summary = ax::client::FindControl<QLineEdit>(window->GetItemView(), kCtlSummary);
    ASSERT_NE(summary, nullptr);
    QTest::mouseClick(summary, Qt::LeftButton);
    QTest::keyClick(summary, Qt::Key_End);
    QTest::keyClicks(summary, QStringLiteral(" typed"));
    // The test project's defects lack fields it requires: chosen by keys.
    for (int control : {kCtlType, kCtlFoundBy}) {
        auto* combo = ax::client::FindControl<QComboBox>(window->GetItemView(), control);
        ASSERT_TRUE(combo != nullptr && combo->count() > 1) << control;
        if (combo->currentIndex() > 0) continue;
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Down);
        ASSERT_GT(combo->currentIndex(), 0) << control;
    }
    Settle();

    std::string why;
    refetchServers_->KillServer();
    ASSERT_TRUE(refetchServers_->StartServerAgain(&why)) << why;
    services_->boxes.clear();
    QTest::mouseClick(ax::client::FindControl<QPushButton>(window->GetItemView(), kCtlOkAdd), Qt::LeftButton);
    Settle();
    EXPECT_EQ(services_->Texts(), std::vector<std::string>{CNVDoc::kConnectionLostText});
    EXPECT_EQ(client->LastRecordWindow(), nullptr) << "the window saved and closed";
    EXPECT_EQ(StoredSummary(*refetchServers_, edited), before + " typed");

    // The bulk change's sheet has closed when its change goes.
    refetchServers_->KillServer();
    ASSERT_TRUE(refetchServers_->StartServerAgain(&why)) << why;
    const int32_t changed = view.RecordIdAt(2);
    const std::string unchanged = StoredSummary(*refetchServers_, changed);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(view.model()->index(2, 1)).center());
    Settle();
    ASSERT_EQ(view.GetSelectedCount(), 1);
    Expect("BulkChangeSheet", [](QDialog* d) {
        auto* sheet = dynamic_cast<BulkChangeSheet*>(d);
        ASSERT_NE(sheet, nullptr);
        QWidget* general = sheet->Page(0);
        auto* text = ax::client::FindControl<QLineEdit>(general, 2422);
        QTest::mouseClick(text, Qt::LeftButton);
        QTest::keyClicks(text, QStringLiteral(" [bulk]"));
        QTest::mouseClick(ax::client::FindControl<QRadioButton>(general, 2425), Qt::LeftButton);
        QTest::mouseClick(ax::client::FindControl<QPushButton>(d, 1), Qt::LeftButton);
    });
    services_->boxes.clear();
    services_->AnswerNext(kIdOk);
    ax::client::CDefectSelectionCommands::OnCmdMsg(*list, kCmdBulkFieldChanges, nullptr);
    Settle();
    EXPECT_EQ(services_->Texts(),
              (std::vector<std::string>{
                  "Are you sure you want to change the selected items? There is no undo available.",
                  CNVDoc::kConnectionLostText}));
    EXPECT_EQ(StoredSummary(*refetchServers_, changed), unchanged + " [bulk]") << "changed once";
}

}  // namespace
