// The filter windows end to end against both real server programs: a filter
// of three rows with parentheses, OR and AND built in the grid through the
// restriction dialog, checked, saved, listed and printed, and the defect list built
// by the server through it; an advanced find executed as the find results.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "client/records/filters/filter_grid.h"
#include "client/records/filters/filter_list_window.h"
#include "client/records/filters/filter_view.h"
#include "client/records/filters/filter_windows.h"
#include "client/records/filters/restriction_dialog.h"
#include "client/reports/report_output.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/framework/window_installation.h"
#include "model/defect.h"
#include "model/filter.h"
#include "model/record_base.h"
#include "testing/env.h"
#include "testing/pdf_text.h"
#include "testing/qt/servers_frame_fixture.h"

namespace {

using namespace ax::client;

class FilterServersTest : public ax::testing::ServersFrameTest {
protected:
    void SetUp() override {
        ServersFrameTest::SetUp();
        InstallFilterWindows(windows_);
        // The output of print and preview, which the report windows install.
        InstallItemReportOutput(windows_);
    }
    void TearDown() override {
        WaitForReportPrintJobs();
        windows_.Clear();
        ServersFrameTest::TearDown();
    }

    WindowInstallation windows_;

    // The restriction dialog's next answer: a range on the defect number.
    void AnswerNumberRange(const char* from, const char* to) {
        actions_.push_back([from, to](QDialog* d) {
            auto* dialog = dynamic_cast<CFilterRestrictionDlg*>(d);
            ASSERT_NE(dialog, nullptr);
            const int index = dialog->Fields()->findData(1);
            ASSERT_GE(index, 0) << "the number field is offered";
            dialog->Fields()->setCurrentIndex(index);
            ASSERT_EQ(dialog->EditorKind(), kRestrictionIntRange);
            FindControl<QLineEdit>(dialog->Editor(), 1210)->setText(QString::fromLatin1(from));
            FindControl<QLineEdit>(dialog->Editor(), 1211)->setText(QString::fromLatin1(to));
            FindControl<QPushButton>(d, 1)->click();
        });
    }
    void AnswerSummaryContains(const char* text) {
        actions_.push_back([text](QDialog* d) {
            auto* dialog = dynamic_cast<CFilterRestrictionDlg*>(d);
            ASSERT_NE(dialog, nullptr);
            dialog->Fields()->setCurrentIndex(dialog->Fields()->findData(2));
            ASSERT_EQ(dialog->EditorKind(), kRestrictionStringContains);
            FindControl<QLineEdit>(dialog->Editor(), 1217)->setText(QString::fromLatin1(text));
            FindControl<QPushButton>(d, 1)->click();
        });
    }
    // Through the grid's in-place editors: the first row opens a parenthesis
    // and ORs, the second closes it. The grid.
    static CFilterGridView* OrTheFirstTwoRowsInParentheses(CFilterViewWindow* window) {
        CFilterGridView* grid = window->FilterView().Grid();
        grid->SelectRow(0);
        FindControl<QComboBox>(window, CFilterGridView::kOpenEditor)->setCurrentIndex(1);
        FindControl<QComboBox>(window, CFilterGridView::kConnectorEditor)->setCurrentIndex(1);
        grid->CommitEditors();
        grid->SelectRow(1);
        FindControl<QComboBox>(window, CFilterGridView::kCloseEditor)->setCurrentIndex(1);
        grid->CommitEditors();
        return grid;
    }
    // The defect numbers of the list data's rows, sorted.
    std::vector<int32_t> Numbers(const CAXRecordListData* data) {
        CAdvDynamicArray ids;
        for (int32_t id : RowIds(data)) ids.AppendValue(id);
        std::vector<int32_t> numbers;
        if (ids.GetCount() == 0) return numbers;
        std::unique_ptr<CItemToTrackList> records(document_->GetItemToTrackList(kRecordKindDefect, ids));
        for (int32_t i = 1; records != nullptr && i <= records->GetCount(); ++i)
            if (auto* defect = dynamic_cast<CDefect*>(records->GetItem(i))) numbers.push_back(defect->m_number);
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }
};

TEST_F(FilterServersTest, AFilterOfThreeRowsIsBuiltCheckedSavedAndBuildsTheDefectList) {
    StartAndLogOn(30);
    // ( number 1..5 OR number 20..25 ) AND summary contains "2"
    document_->CreateNew(kRecordKindDefectFilter, 0);
    Settle();
    ASSERT_EQ(RecordWindows<CFilterViewWindow>().size(), 1u);
    CFilterViewWindow* window = RecordWindows<CFilterViewWindow>()[0];
    CDefectFilterView& view = window->FilterView();
    AnswerNumberRange("1", "5");
    FindControl<QPushButton>(window, CDefectFilterView::kRowAdd)->click();
    AnswerNumberRange("20", "25");
    FindControl<QPushButton>(window, CDefectFilterView::kRowAdd)->click();
    AnswerSummaryContains("2");
    FindControl<QPushButton>(window, CDefectFilterView::kRowAdd)->click();
    ASSERT_EQ(view.Filter()->GetRowCount(), 3) << ::testing::PrintToString(services_->Texts());
    OrTheFirstTwoRowsInParentheses(window);
    FindControl<QPushButton>(window, CDefectFilterView::kValidate)->click();
    EXPECT_EQ(services_->Texts(), (std::vector<std::string>{"The filter criteria is valid"}));
    services_->boxes.clear();
    FindControl<QLineEdit>(window, 1126)->setText(QStringLiteral("Early or twenties with a 2"));
    FindControl<QPushButton>(window, kCtlOkAdd)->click();
    Settle();
    EXPECT_TRUE(services_->boxes.empty()) << services_->Texts()[0];

    // The filter is stored: the filter list shows it, with its rows.
    ASSERT_EQ(Manager()->OpenListWindow(kRecordKindDefectFilter), 1);
    Settle();
    CRecordToTrackBaseWindow* list = Manager()->GetListWindow(kRecordKindDefectFilter);
    ASSERT_NE(dynamic_cast<CFilterListWindow*>(list), nullptr);
    int32_t filterId = -1;
    for (int32_t id : RowIds(list->GetListData())) {
        auto* stored = dynamic_cast<CDefectFilter*>(document_->GetCachedRecord(kRecordKindDefectFilter, id, 2, nullptr));
        if (stored != nullptr && std::string(stored->m_name.GetCString()) == "Early or twenties with a 2") {
            filterId = id;
            EXPECT_EQ(stored->GetRowCount(), 3);
            EXPECT_EQ(stored->GetRow(1)->m_openCount, 1);
            EXPECT_EQ(stored->GetRow(1)->m_connector, kConnectorOr);
            EXPECT_EQ(stored->GetRow(2)->m_closeCount, 1);
            EXPECT_EQ(stored->m_accessStatus, kFilterPrivate);
        }
    }
    ASSERT_GT(filterId, 0) << "the saved filter is listed";

    // The defect list through it: the server's filter gives exactly these defects.
    EXPECT_EQ(Numbers(DefectListThrough(filterId)), (std::vector<int32_t>{2, 20, 21, 22, 23, 24, 25}));
    EXPECT_EQ(RowIds(DefectListThrough(0)).size(), 30u) << "not filtered";
    EXPECT_TRUE(services_->boxes.empty()) << services_->Texts()[0];

    // Printed from its record window, the stored filter's detail shows its
    // name and its rows as the filter editor words them.
    auto* ids = new CAdvDynamicArray();
    ids->AppendValue(filterId);
    Manager()->OpenRecordWindow(kRecordKindDefectFilter, 2, ids, 1, true,
                                document_->GetCachedRecord(kRecordKindDefectFilter, filterId, 2, nullptr), 0);
    Settle();
    const std::string pdf = PathOf("filter.pdf");
    {
        ax::testing::ScopedEnv toPdf("AX_PRINT_TO_PDF", pdf.c_str());
        actions_.push_back([](QDialog* d) { FindControl<QPushButton>(d, 1)->click(); });
        RecordWindows<CFilterViewWindow>().back()->FilterView().OnCmdMsg(kCmdPrint, nullptr);
        Settle();
    }
    // The print job has written the page the server made.
    WaitForReportPrintJobs();
    Settle();
    EXPECT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
    const std::string printed = ax::testing::PdfText(pdf);
    EXPECT_NE(printed.find("Early or twenties with a 2"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Number is between 1 and 5"), std::string::npos) << printed;
    // The label and its value, in the cells of the server's detail page.
    EXPECT_TRUE(std::regex_search(printed, std::regex("Access:\\s+Private"))) << printed;
}

TEST_F(FilterServersTest, AnAdvancedFindBecomesTheFindResultsOfTheDefectList) {
    StartAndLogOn(12);
    ASSERT_TRUE(OpenAdvancedFind(*document_, nullptr));
    Settle();
    CFilterViewWindow* window = RecordWindows<CFilterViewWindow>().back();
    AnswerNumberRange("3", "");
    FindControl<QPushButton>(window, CDefectFilterView::kRowAdd)->click();
    AnswerSummaryContains("Defect 1");
    FindControl<QPushButton>(window, CDefectFilterView::kRowAdd)->click();
    FindControl<QPushButton>(window, kCtlOkAdd)->click();
    Settle();
    EXPECT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
    EXPECT_TRUE(RecordWindows<CFilterViewWindow>().empty());
    // Numbers from 3 whose summary holds "Defect 1": 10, 11, 12.
    EXPECT_EQ(Numbers(DefectListThrough(-2)), (std::vector<int32_t>{10, 11, 12}));
}

// The documentation's picture of the filter editor: the three-row filter
// above, checked, in its record window. Runs only when AX_SCREENSHOT_DIR
// names the folder for the picture (make screenshots runs it under Xvfb).
TEST_F(FilterServersTest, ScreenshotOfTheFilterEditor) {
    const char* folder = std::getenv("AX_SCREENSHOT_DIR");
    if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "AX_SCREENSHOT_DIR names no folder for the pictures";
    QApplication::setWindowIcon(ApplicationIcon());
    std::filesystem::create_directories(folder);
    StartAndLogOn(30);
    document_->CreateNew(kRecordKindDefectFilter, 0);
    Settle();
    ASSERT_EQ(RecordWindows<CFilterViewWindow>().size(), 1u);
    CFilterViewWindow* window = RecordWindows<CFilterViewWindow>()[0];
    AnswerNumberRange("1", "5");
    FindControl<QPushButton>(window, CDefectFilterView::kRowAdd)->click();
    AnswerNumberRange("20", "25");
    FindControl<QPushButton>(window, CDefectFilterView::kRowAdd)->click();
    AnswerSummaryContains("printer");
    FindControl<QPushButton>(window, CDefectFilterView::kRowAdd)->click();
    CFilterGridView* grid = OrTheFirstTwoRowsInParentheses(window);
    FindControl<QLineEdit>(window, 1126)->setText(QStringLiteral("Printer, early or twenties"));
    grid->SelectRow(0);
    Settle();
    const std::string path = (std::filesystem::path(folder) / "filter-editor.png").string();
    EXPECT_TRUE(window->grab().save(QString::fromStdString(path), "PNG")) << path;
}

}  // namespace
