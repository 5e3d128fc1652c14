// The defect list window while the document fetches the defect list anew
// behind its back: the document deletes the rows it held, so the window must
// have moved to the new rows before it paints or refreshes again. Against
// both real server programs, one pair for the suite.
#include <memory>
#include <string>

#include "client/records/defects/defect_list_view.h"
#include "client/records/defects/defect_servers_test_fixture.h"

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
    Client* client = LogOn();
    ASSERT_NE(client, nullptr);
    ASSERT_EQ(client->Manager()->OpenListWindow(kRecordKindDefect), 1);
    Settle();
    CDefectListWindow* list = client->List();
    ASSERT_NE(list, nullptr);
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

}  // namespace
