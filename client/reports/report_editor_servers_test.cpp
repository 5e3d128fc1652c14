// The report record window against both real server programs, one pair for
// the whole suite (a project of three defects): a report added from the
// report list is stored on the server and the window starts the next one of
// the same kind; editing it stores the change; a distribution report's
// printed table keeps its headings apart.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "client/reports/report_list_window.h"
#include "client/reports/report_output.h"
#include "client/reports/report_type_dialog.h"
#include "client/reports/report_view.h"
#include "client/reports/report_windows.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/framework/window_installation.h"
#include "messages/ax_all_messages.h"
#include "model/chart.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/report.h"
#include "testing/env.h"
#include "testing/pdf_text.h"
#include "testing/qt/dialog_script.h"
#include "testing/qt/document_frame_fixture.h"
#include "testing/temp_folder.h"
#include "testing/two_servers.h"

namespace {

using namespace ax::client;

class ReportEditorServersTest : public ax::testing::DocumentFrameBase, public ax::testing::DialogScript {
protected:
    static void SetUpTestSuite() {
        editorFolder_ = new ax::testing::TempFolder("ax_report_editor_servers");
        editorServers_ = new ax::testing::TwoServers(
            editorFolder_->PathOf("servers"),
            ax::testing::ServerPrograms{AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD});
        ax::testing::TwoServersSetup setup;
        setup.fillProject = [](const std::string& folder) {
            std::string why;
            const bool ok = ax::testing::AddDefects(folder, 3, &why);
            EXPECT_TRUE(ok) << why;
            return ok;
        };
        std::string why;
        editorStarted_ = editorServers_->Start(setup, &why);
        EXPECT_TRUE(editorStarted_) << why;
    }
    static void TearDownTestSuite() {
        if (editorStarted_) EXPECT_TRUE(editorServers_->Stop()) << "both servers stop in order";
        delete editorServers_;
        editorServers_ = nullptr;
        delete editorFolder_;
        editorFolder_ = nullptr;
    }

    void SetUp() override {
        SetUpFrame();
        RegisterAllMessages();
        StartDialogScript();
        InstallReportWindows(windows_);
        ASSERT_TRUE(editorStarted_);
        document_ = LogOnThrough(connection_, editorServers_->ServerPort(), editorServers_->Login(),
                                 editorServers_->Password());
        ASSERT_NE(document_, nullptr) << ::testing::PrintToString(services_->Texts());
        host_->openDocument = document_.get();
        Settle();
    }
    void TearDown() override {
        WaitForReportPrintJobs();
        StopDialogScript();
        windows_.Clear();
        CloseDocument();
        MdiFrameTest::TearDown();
    }

    // The stored report of that name, fetched anew from the server; null
    // when there is none.
    // Read through the report list window (opened when it is not), whose
    // list data the document's cache shares.
    std::unique_ptr<CReport> StoredReport(const std::string& name) {
        CReportListWindow* list = OpenReportList();
        if (list == nullptr) return nullptr;
        list->Refresh();
        const CAXRecordListData* data = list->GetListData();
        CAdvDynamicArray ids;
        for (int32_t r = 1; data != nullptr && data->m_list != nullptr && r <= data->m_list->GetRowCount(); ++r)
            ids.AppendValue(data->m_list->GetRowRecordId(r));
        std::unique_ptr<CItemToTrackList> reports(document_->GetItemToTrackList(kRecordKindReport, ids));
        for (int32_t i = 1; reports != nullptr && i <= reports->GetCount(); ++i) {
            auto* report = dynamic_cast<CReport*>(reports->GetItem(i));
            if (report != nullptr && name == report->m_name.GetCString()) return std::unique_ptr<CReport>(report->Clone());
        }
        return nullptr;
    }
    CReportListWindow* OpenReportList() {
        EXPECT_EQ(Manager()->OpenListWindow(kRecordKindReport), 1);
        Settle();
        return dynamic_cast<CReportListWindow*>(List(kRecordKindReport));
    }
    CReportViewWindow* TopReportWindow() const {
        auto windows = RecordWindows<CReportViewWindow>();
        return windows.empty() ? nullptr : windows.back();
    }
    static void Type(CReportViewWindow* window, const char* name, const char* title) {
        FindControl<QLineEdit>(window, CReportView::kName)->setText(QString::fromLatin1(name));
        FindControl<QLineEdit>(window, CReportView::kTitle)->setText(QString::fromLatin1(title));
    }

    static inline ax::testing::TempFolder* editorFolder_ = nullptr;
    static inline ax::testing::TwoServers* editorServers_ = nullptr;
    static inline bool editorStarted_ = false;
    CAXBackendServer connection_;
    WindowInstallation windows_;
};

TEST_F(ReportEditorServersTest, AReportAddedFromTheListIsStoredAndTheWindowStartsTheNextOfItsKind) {
    CReportListWindow* list = OpenReportList();
    ASSERT_NE(list, nullptr);
    // The report type dialog: "List".
    actions_.push_back([](QDialog* dialog) {
        auto* kinds = FindControl<QComboBox>(dialog, CReportTypeDlg::kKindList);
        kinds->setCurrentIndex(kinds->findData(kReportTypeList));
        FindControl<QPushButton>(dialog, 1)->click();
    });
    FindControl<QPushButton>(list, kCtlListAdd)->click();
    Settle();
    CReportViewWindow* window = TopReportWindow();
    ASSERT_NE(window, nullptr) << ::testing::PrintToString(services_->Texts());
    EXPECT_EQ(window->GetTitle(), "Add List Report");
    ASSERT_EQ(window->ReportView().GetMode(), 0);
    Type(window, "Weekly", "Open defects");
    FindControl<QPushButton>(window, kCtlOkAdd)->click();
    Settle();
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
    // Stored as typed: a private list report of the user.
    std::unique_ptr<CReport> stored = StoredReport("Weekly");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetReportType(), kReportTypeList);
    EXPECT_STREQ(stored->m_title.GetCString(), "Open defects");
    EXPECT_EQ(stored->m_accessStatus, kReportPrivate);
    EXPECT_EQ(stored->m_owner, document_->GetCurrentUserId());
    // The window stays, on a new empty list report.
    ASSERT_EQ(TopReportWindow(), window);
    EXPECT_TRUE(FindControl<QLineEdit>(window, CReportView::kName)->text().isEmpty());
    ASSERT_NE(window->ReportView().Report(), nullptr);
    EXPECT_EQ(window->ReportView().Report()->GetReportType(), kReportTypeList);
    EXPECT_EQ(window->ReportView().Report()->m_recordId, -1);
    window->Close();
    Settle();
    ASSERT_EQ(TopReportWindow(), nullptr);

    // Editing it through the list stores the new title and sharing.
    list->Refresh();
    CAdvDynamicArray selection;
    selection.AppendValue(stored->m_recordId);
    list->GetListView()->SelectRecords(selection, false);
    list->UpdateCommandButtons();
    FindControl<QPushButton>(list, kCtlListEdit)->click();
    Settle();
    window = TopReportWindow();
    ASSERT_NE(window, nullptr) << ::testing::PrintToString(services_->Texts());
    EXPECT_EQ(window->GetTitle(), "Edit List Report");
    FindControl<QLineEdit>(window, CReportView::kTitle)->setText(QStringLiteral("Defects still open"));
    auto* share = FindControl<QComboBox>(window, CReportView::kShare);
    ASSERT_TRUE(share->isEnabled());
    share->setCurrentIndex(share->findData(kReportShared));
    FindControl<QPushButton>(window, kCtlOkAdd)->click();
    Settle();
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
    EXPECT_EQ(TopReportWindow(), nullptr) << "OK of an edit closes the window";
    stored = StoredReport("Weekly");
    ASSERT_NE(stored, nullptr);
    EXPECT_STREQ(stored->m_title.GetCString(), "Defects still open");
    EXPECT_EQ(stored->m_accessStatus, kReportShared);
}

// The table of a distribution report printed without a border: each heading
// and each value in a cell of its own ("Found by UserTotals" ran together).
TEST_F(ReportEditorServersTest, ADistributionTableKeepsItsHeadingsAndValuesApart) {
    auto* report = new CDistribReport();
    report->m_reportOn = 1;
    report->m_userAction = 1;
    report->m_name.Assign("Finders");
    report->m_title.Assign("Who found the defects");
    report->m_owner = document_->GetCurrentUserId();
    report->m_accessStatus = kReportShared;
    const CStyleSheetList* sheets = document_->GetLookup()->m_distribSheets.list;
    const CStyleSheet* sheet = sheets != nullptr ? sheets->FindByName(CAXString("NonDetailReport.xslt")) : nullptr;
    ASSERT_NE(sheet, nullptr);
    report->m_styleSheet = *sheet;
    std::unique_ptr<CReport> owned(report);
    int32_t extra = 0;
    ASSERT_TRUE(document_->SaveItemToTrack(kRecordKindReport, report, 0, &extra))
        << ::testing::PrintToString(services_->Texts());
    std::unique_ptr<CReport> stored = StoredReport("Finders");
    ASSERT_NE(stored, nullptr);

    CReportListWindow* list = OpenReportList();
    ASSERT_NE(list, nullptr);
    CAdvDynamicArray selection;
    selection.AppendValue(stored->m_recordId);
    list->GetListView()->SelectRecords(selection, false);
    list->UpdateCommandButtons();
    const std::string pdf = PathOf("finders.pdf");
    ax::testing::ScopedEnv toPdf("AX_PRINT_TO_PDF", pdf.c_str());
    list->PrintSelected();
    WaitForReportPrintJobs();
    Settle();
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
    const std::string printed = ax::testing::PdfText(pdf);
    EXPECT_TRUE(std::regex_search(printed, std::regex("Found by User +Totals"))) << printed;
    EXPECT_TRUE(std::regex_search(printed, std::regex("Unknown +3 +3"))) << printed;
}

// Print of a viewed report runs its definition on the server as a detail
// report of reports, with the local options' style sheet for it.
TEST_F(ReportEditorServersTest, PrintOfAViewedReportPrintsItsDefinition) {
    auto* report = new CListReport();
    std::unique_ptr<CReport> owned(report);
    report->m_name.Assign("Definition");
    report->m_title.Assign("Numbers of the defects");
    report->m_owner = document_->GetCurrentUserId();
    int32_t extra = 0;
    ASSERT_TRUE(document_->SaveItemToTrack(kRecordKindReport, report, 0, &extra))
        << ::testing::PrintToString(services_->Texts());
    std::unique_ptr<CReport> stored = StoredReport("Definition");
    ASSERT_NE(stored, nullptr);
    const CStyleSheetList* sheets = document_->GetLookup()->m_detailSheets.list;
    const CStyleSheet* sheet = sheets != nullptr ? sheets->FindByName(CAXString("ReportDetailReport.xslt")) : nullptr;
    ASSERT_NE(sheet, nullptr);
    host_->prefs.options.styleSheets[4] = *sheet;
    auto* ids = new CAdvDynamicArray();
    ids->AppendValue(stored->m_recordId);
    Manager()->OpenRecordWindow(kRecordKindReport, 2, ids, 1, true, stored.get(), 0);
    Settle();
    CReportViewWindow* window = TopReportWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetTitle(), "View List Report");
    const std::string pdf = PathOf("definition.pdf");
    ax::testing::ScopedEnv toPdf("AX_PRINT_TO_PDF", pdf.c_str());
    actions_.push_back([](QDialog* dialog) { FindControl<QPushButton>(dialog, 1)->click(); });
    window->ReportView().OnCmdMsg(kCmdPrint, nullptr);
    WaitForReportPrintJobs();
    Settle();
    host_->prefs.options.styleSheets[4] = CStyleSheet();
    EXPECT_TRUE(actions_.empty()) << "the print options were asked";
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
    const std::string printed = ax::testing::PdfText(pdf);
    EXPECT_NE(printed.find("Definition"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Numbers of the defects"), std::string::npos) << printed;
    window->Close();
    Settle();
}

// The documentation's picture of the report editor. Runs only when
// AX_SCREENSHOT_DIR names the folder for the pictures (make screenshots runs
// it under Xvfb).
TEST_F(ReportEditorServersTest, ScreenshotOfTheReportEditor) {
    const char* folder = std::getenv("AX_SCREENSHOT_DIR");
    if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "AX_SCREENSHOT_DIR names no folder for the pictures";
    QApplication::setWindowIcon(ApplicationIcon());
    std::filesystem::create_directories(folder);
    Manager()->OpenRecordWindow(kRecordKindReport, 3, nullptr, 1, false, nullptr, kReportTypeDistribution);
    Settle();
    CReportViewWindow* window = TopReportWindow();
    ASSERT_NE(window, nullptr);
    Type(window, "Finders", "Who found the defects");
    window->resize(620, 500);
    Settle();
    EXPECT_TRUE(window->grab().save(
        QString::fromStdString((std::filesystem::path(folder) / "report-editor.png").string()), "PNG"));
}

}  // namespace
