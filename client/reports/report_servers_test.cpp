// The report windows end to end against both real server programs: a list
// report and a distribution report with a pie chart are stored on the
// server, listed in the report list window and run from it; the output
// window shows the page, Save As writes the page and its picture into the
// chosen folder under their own names, and the print job writes a PDF with
// the report's rows. One server pair serves the whole suite.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPushButton>

#include <gtest/gtest.h>

#include "client/reports/report_list_window.h"
#include "client/reports/report_output.h"
#include "client/reports/report_view.h"
#include "client/reports/report_windows.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/framework/print_options.h"
#include "client/shell/framework/window_installation.h"
#include "model/chart.h"
#include "model/lookup.h"
#include "model/report.h"
#include "testing/env.h"
#include "testing/pdf_text.h"
#include "testing/qt/servers_frame_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace ax::client;

std::string ReportFileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ReportServersTest : public ax::testing::ServersFrameTest {
protected:
    void SetUp() override {
        ServersFrameTest::SetUp();
        InstallReportWindows(windows_);
    }
    void TearDown() override {
        WaitForReportPrintJobs();
        windows_.Clear();
        ServersFrameTest::TearDown();
    }

    // Stores a shared report with the server's own style sheet; its id.
    int32_t StoreReport(CReport* report, const char* name, const char* title) {
        std::unique_ptr<CReport> owned(report);
        report->m_name.Assign(name);
        report->m_title.Assign(title);
        report->m_accessStatus = kReportShared;
        report->m_owner = document_->GetCurrentUserId();
        // The server's own sheet for the kind, as the lookup lists it.
        const CAXLookup* lookup = document_->GetLookup();
        const CStyleSheetList* sheets =
            report->GetReportType() == kReportTypeList ? lookup->m_listSheets.list : lookup->m_distribSheets.list;
        const CStyleSheet* sheet = sheets != nullptr ? sheets->FindByName(CAXString("NonDetailReport.xslt")) : nullptr;
        EXPECT_NE(sheet, nullptr) << "the server offers its sheet";
        if (sheet != nullptr) report->m_styleSheet = *sheet;
        const std::vector<int32_t> before = RowIds(document_->GetRecordList(kRecordKindReport, nullptr, true, false));
        int32_t extra = 0;
        EXPECT_TRUE(document_->SaveItemToTrack(kRecordKindReport, report, 0, &extra))
            << ::testing::PrintToString(services_->Texts());
        for (int32_t id : RowIds(document_->GetRecordList(kRecordKindReport, nullptr, true, false)))
            if (std::find(before.begin(), before.end(), id) == before.end()) return id;
        return 0;
    }
    static CListReport* NumbersAndSummaries() {
        auto* list = new CListReport();
        list->m_columns.AppendValue(1);
        list->m_columns.AppendValue(2);
        return list;
    }
    static CDistribReport* FindersPie() {
        auto* distrib = new CDistribReport();
        distrib->m_reportOn = 1;
        distrib->m_userAction = 1;
        auto* chart = new CReportChart();
        chart->m_chartType = 1;
        chart->m_title.Assign("Finders");
        chart->m_width = 300;
        chart->m_height = 200;
        chart->m_dataProviders.AppendValue(92);
        distrib->m_charts.AddChart(chart);
        return distrib;
    }
    CReportListWindow* OpenListOn(int32_t reportId) {
        EXPECT_EQ(Manager()->OpenListWindow(kRecordKindReport), 1);
        Settle();
        auto* window = dynamic_cast<CReportListWindow*>(List(kRecordKindReport));
        if (window == nullptr) return nullptr;
        window->Refresh();
        CAdvDynamicArray selection;
        selection.AppendValue(reportId);
        window->GetListView()->SelectRecords(selection, false);
        window->UpdateCommandButtons();
        return window;
    }
    CReportBody* Output() const {
        auto windows = RecordWindows<CReportBody>();
        return windows.empty() ? nullptr : windows.back();
    }

    WindowInstallation windows_;
};

TEST_F(ReportServersTest, ReportsRunShowSaveWithTheirPicturesAndPrintTheirRows) {
    StartAndLogOn(3);
    // Both reports are stored before the list window shows the list data.
    const int32_t id = StoreReport(NumbersAndSummaries(), "Numbers", "Weekly");
    ASSERT_GT(id, 0);
    const int32_t pieId = StoreReport(FindersPie(), "Finders", "Finders");
    ASSERT_GT(pieId, 0);
    CReportListWindow* window = OpenListOn(id);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(FindControl<QPushButton>(window, CReportListCtrlView::kPreview)->isEnabled());
    FindControl<QPushButton>(window, CReportListCtrlView::kPreview)->click();
    Settle();
    CReportBody* output = Output();
    ASSERT_NE(output, nullptr) << ::testing::PrintToString(services_->Texts());
    EXPECT_EQ(output->windowTitle().toStdString(), "Preview Report - Weekly");
    ASSERT_EQ(output->PageFiles().size(), 1u);
    const std::string shown = output->View().GetHtmlCtrl()->toPlainText().toStdString();
    for (int n = 1; n <= 3; ++n)
        EXPECT_NE(shown.find("Defect " + std::to_string(n) + " of the test project"), std::string::npos) << shown;

    // Save As into a folder of the user's choice, not the current folder.
    const fs::path folder = PathOf("saved");
    fs::create_directories(folder);
    services_->NextSaveChoice((folder / "Weekly").string());
    output->SaveReportFiles();
    EXPECT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
    const std::string saved = ReportFileText(folder / "Weekly.html");
    EXPECT_NE(saved.find("Defect 2 of the test project"), std::string::npos);

    // Closing the window deletes its temporary page; the saved copy stays.
    const std::string temporary = output->PageFiles().front();
    output->Close();
    Settle();
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_TRUE(fs::exists(folder / "Weekly.html"));

    // Print: the job writes the PDF and deletes the files it was given.
    const std::string pdf = PathOf("weekly.pdf");
    ax::testing::ScopedEnv toPdf("AX_PRINT_TO_PDF", pdf.c_str());
    window->UpdateCommandButtons();
    FindControl<QPushButton>(window, CReportListCtrlView::kPrint)->click();
    WaitForReportPrintJobs();
    Settle();
    EXPECT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
    // The job deleted the files it printed from (the window had let them go).
    for (const auto& entry : fs::directory_iterator(document_->GetPrivateTempFolder()))
        EXPECT_NE(entry.path().extension(), ".html") << entry.path();
    const std::string printed = ax::testing::PdfText(pdf);
    for (int n = 1; n <= 3; ++n)
        EXPECT_NE(printed.find("Defect " + std::to_string(n) + " of the test project"), std::string::npos)
            << printed;

    // A distribution report with a pie: the chart is saved beside the page.
    window = OpenListOn(pieId);
    ASSERT_NE(window, nullptr);
    window->HandleCommand(CReportListWindow::kListPreview, 0);
    Settle();
    output = Output();
    ASSERT_NE(output, nullptr) << ::testing::PrintToString(services_->Texts());
    ASSERT_EQ(output->GraphicFiles().size(), 1u);
    const std::string picture = output->GraphicFiles().front();
    const std::string extension = fs::path(picture).extension().string();
    const std::string piePage = ReportFileText(output->PageFiles().front());
    ASSERT_NE(piePage.find(fs::path(picture).filename().string()), std::string::npos) << "the page shows its chart";

    const fs::path pieFolder = PathOf("out");
    fs::create_directories(pieFolder);
    services_->NextSaveChoice((pieFolder / "Pie.html").string());
    output->SaveReportFiles();
    EXPECT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
    const fs::path copy = pieFolder / ("Pie_Graphic_1" + extension);
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_FALSE(QImage(QString::fromStdString(copy.string())).isNull()) << "the saved chart is a picture";
    const std::string pieSaved = ReportFileText(pieFolder / "Pie.html");
    EXPECT_NE(pieSaved.find("Pie_Graphic_1" + extension), std::string::npos) << picture << "\n" << pieSaved;
    EXPECT_EQ(pieSaved.find(picture), std::string::npos) << "no temporary path is left in the page";
    EXPECT_EQ(pieSaved.find("file://"), std::string::npos);
    output->Close();
    Settle();

    // The stored report's own window: its Print Preview shows the definition
    // as the server's detail report of reports.
    auto* ids = new CAdvDynamicArray();
    ids->AppendValue(id);
    Manager()->OpenRecordWindow(kRecordKindReport, 2, ids, 1, true,
                                document_->GetCachedRecord(kRecordKindReport, id, 2, nullptr), 0);
    Settle();
    auto definitions = RecordWindows<CReportViewWindow>();
    ASSERT_FALSE(definitions.empty());
    definitions.back()->GetItemView()->OnCmdMsg(kCmdPrintPreview, nullptr);
    Settle();
    auto previews = RecordWindows<CItemReportBody>();
    ASSERT_EQ(previews.size(), 1u) << ::testing::PrintToString(services_->Texts());
    EXPECT_EQ(previews.back()->GetTitle(), "Print Preview [Reports]");
    const std::string definition = previews.back()->View().GetHtmlCtrl()->toPlainText().toStdString();
    for (const char* text : {"Numbers", "Weekly"})
        EXPECT_NE(definition.find(text), std::string::npos) << text << "\n" << definition;
    EXPECT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
}

// What a user typed (stored in Windows-1252) prints as typed: accented
// letters, the euro sign, dashes and curly quotes, an indented line and runs
// of spaces, in a defect's detail printout and in the defect list's printout
// (both read back from the PDF with pdftotext) and in their previews.
TEST_F(ReportServersTest, PrintoutsAndPreviewsKeepEveryLetterAndTheSpacesAsTyped) {
    const std::string summary = "Caf\xe9 \xfc\xdf \x80 \x97 \x93q\x94";
    // A stored text keeps no white space at its ends: the indentation is a later line's.
    const std::string description = "words  two  apart\r\n    indented line";
    const std::string letters = "Caf\xC3\xA9 \xC3\xBC\xC3\x9F \xE2\x82\xAC \xE2\x80\x94 \xE2\x80\x9Cq\xE2\x80\x9D";
    ax::testing::TwoServersSetup setup;
    setup.fillProject = [&](const std::string& folder) {
        std::string why;
        const bool ok = ax::testing::AddDefect(folder, summary, description, &why);
        EXPECT_TRUE(ok) << why;
        return ok;
    };
    StartAndLogOn(setup);
    CAXRecordListData* list = DefectListThrough(0);
    const std::vector<int32_t> ids = RowIds(list);
    ASSERT_EQ(ids.size(), 1u);
    ASSERT_NE(document_->GetCachedRecord(kRecordKindDefect, ids.front(), 2, nullptr), nullptr);
    const auto detail = [&] { return BuildRecordDetailData(document_.get(), kRecordKindDefect, ids.front(), nullptr); };
    const auto rows = [&] {
        auto* data = new CAXItemListReportData();
        data->SetRecordList(list->m_list->Clone(), true);
        auto* report = new CListReport();
        SetApplicationStyleSheet(*report);
        data->SetReport(report, true);
        return data;
    };
    const std::regex indented("(^|\n)[ \t]{2,}indented line"), apart("words {2,}two {2,}apart");
    const struct {
        const char* what;
        std::function<CAXReportData*()> data;
        bool spaces;  // the description is printed, with its spaces
    } printouts[] = {{"detail", detail, true}, {"list", rows, false}};
    for (const auto& p : printouts) {
        SCOPED_TRACE(p.what);
        const std::string pdf = PathOf(std::string(p.what) + ".pdf");
        {
            ax::testing::ScopedEnv toPdf("AX_PRINT_TO_PDF", pdf.c_str());
            PrintItemReport(document_.get(), p.data(), "Defects");
            WaitForReportPrintJobs();
            Settle();
        }
        EXPECT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
        const std::string printed = ax::testing::PdfText(pdf);
        EXPECT_NE(printed.find(letters), std::string::npos) << printed;
        if (p.spaces) {
            // pdftotext lays text out in whole characters: the spaces are
            // measured between the words' boxes, against the one space
            // between "indented" and "line".
            const std::vector<ax::testing::PdfWord> words = ax::testing::PdfWords(pdf);
            const auto at = [&](const char* text) {
                const auto found = std::find_if(words.begin(), words.end(),
                                                [&](const ax::testing::PdfWord& w) { return w.text == text; });
                return found != words.end() ? *found : ax::testing::PdfWord{};
            };
            const double space = at("line").xMin - at("indented").xMax;
            ASSERT_GT(space, 0) << printed;
            EXPECT_GT(at("indented").xMin - at("words").xMin, 3.5 * space) << "four spaces of indentation";
            EXPECT_GT(at("indented").yMin, at("words").yMax) << "on a line of its own";
            EXPECT_GT(at("two").xMin - at("words").xMax, 1.8 * space) << "two spaces";
            EXPECT_GT(at("apart").xMin - at("two").xMax, 1.8 * space) << "two spaces";
        }

        ShowPrintPreview(document_.get(), p.data(), "Defects");
        Settle();
        auto previews = RecordWindows<CItemReportBody>();
        ASSERT_FALSE(previews.empty()) << ::testing::PrintToString(services_->Texts());
        const QString shown = previews.back()->View().GetHtmlCtrl()->toPlainText();
        // The page's no-break spaces read as the spaces they stand for.
        const std::string text = QString(shown).replace(QChar(0xA0), QLatin1Char(' ')).toStdString();
        EXPECT_NE(text.find(letters), std::string::npos) << text;
        if (p.spaces) {
            EXPECT_TRUE(std::regex_search(text, indented)) << text;
            EXPECT_TRUE(std::regex_search(text, apart)) << text;
        }
        previews.back()->Close();
        Settle();
    }
}

// The documentation's pictures of the report list and of a report output
// with its chart. Runs only when AX_SCREENSHOT_DIR names the folder for the
// pictures (make screenshots runs it under Xvfb).
TEST_F(ReportServersTest, ScreenshotsOfTheReportListAndAnOutputWithItsChart) {
    const char* folder = std::getenv("AX_SCREENSHOT_DIR");
    if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "AX_SCREENSHOT_DIR names no folder for the pictures";
    QApplication::setWindowIcon(ApplicationIcon());
    fs::create_directories(folder);
    StartAndLogOn(12);
    StoreReport(NumbersAndSummaries(), "Open defects", "Open defects by number");
    const int32_t id = StoreReport(FindersPie(), "Finders", "Who found the defects");
    ASSERT_GT(id, 0);
    CReportListWindow* window = OpenListOn(id);
    ASSERT_NE(window, nullptr);
    window->resize(640, 260);
    Settle();
    EXPECT_TRUE(window->grab().save(QString::fromStdString((fs::path(folder) / "report-list.png").string()), "PNG"));
    FindControl<QPushButton>(window, CReportListCtrlView::kPreview)->click();
    Settle();
    CReportBody* output = Output();
    ASSERT_NE(output, nullptr) << ::testing::PrintToString(services_->Texts());
    output->resize(760, 620);
    Settle();
    EXPECT_TRUE(
        output->grab().save(QString::fromStdString((fs::path(folder) / "report-output-chart.png").string()), "PNG"));
}

}  // namespace
