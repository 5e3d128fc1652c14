// The defect list window while the document fetches the defect list anew
// behind its back: the document deletes the rows it held, so the window must
// have moved to the new rows before it paints or refreshes again; and an
// Edit from the list that finds the server restarted. Against both real
// server programs, one pair for the suite.
#include <memory>
#include <string>
#include <vector>

#include <QPushButton>
#include <QtTest/QTest>

#include "client/records/defects/defect_list_view.h"
#include "client/records/defects/defect_servers_test_fixture.h"
#include "client/shell/framework/command_ids.h"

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

}  // namespace
