// The report record window over the loopback test server: the window's
// title by mode and kind, the checks of name and title, who sees and who may
// change the sharing, and the Print command of view mode. Saving through the
// real server is in report_editor_servers_test.cpp.
#include "client/reports/report_view.h"

#include <memory>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "client/reports/report_windows.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/window_installation.h"
#include "model/record_kinds.h"
#include "model/report.h"
#include "testing/qt/loopback_frame_fixture.h"

namespace {

using namespace ax::client;

// A tab that notes what the kind view asks of it; it refuses to be left
// while refuse is set.
class NotingReportTab : public CReportTab {
public:
    bool Validate() override {
        ++validations;
        return !refuse;
    }
    void OnLeave() override { ++leaves; }
    void OnEnter() override { ++enters; }
    void OnReportOnChanged(int32_t value) override { reportOn.push_back(value); }
    bool refuse = false;
    int validations = 0, leaves = 0, enters = 0;
    std::vector<int32_t> reportOn;
};

// A kind view of two noting tabs.
class TwoTabKindView : public CReportViewBase {
public:
    using CReportViewBase::CReportViewBase;
    void InitializeView() override {
        first = new NotingReportTab();
        second = new NotingReportTab();
        AddTab(first, 209, "Report On");
        AddTab(second, 372, "Options");
    }
    NotingReportTab* first = nullptr;
    NotingReportTab* second = nullptr;
};

class ReportViewTest : public ax::testing::LoopbackFrameTest {
protected:
    void SetUp() override {
        LoopbackFrameTest::SetUp();
        InstallReportWindows(windows_);
    }
    void TearDown() override {
        windows_.Clear();
        SetReportKindView(kReportTypeTrend, {});
        LoopbackFrameTest::TearDown();
    }
    void Open(std::vector<int32_t> denied = {}) {
        // The server lets go of the edit lock an edit window took.
        auto unlocks = [](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
            if (request.GetType() != kAXTypeUnlockItemToTrack) return nullptr;
            return ax::testing::ReplyTo<CAXRequestResponse>(request);
        };
        OpenDocument(unlocks, [denied](CAXRequestLogonResp& logon) {
            for (int32_t right : denied) logon.m_payload.deniedRights.object->AppendValue(right);
        });
    }
    // A stored report of the kind (id 40) owned by the owner.
    static std::unique_ptr<CReport> StoredReport(int32_t kind, int32_t owner, int16_t sharing = kReportShared) {
        std::unique_ptr<CReport> report;
        switch (kind) {
            case kReportTypeDetail: report = std::make_unique<CDetailReport>(); break;
            case kReportTypeDistribution: report = std::make_unique<CDistribReport>(); break;
            case kReportTypeList: report = std::make_unique<CListReport>(); break;
            default: report = std::make_unique<CTrendReport>(); break;
        }
        report->m_recordId = 40;
        report->m_owner = owner;
        report->m_accessStatus = sharing;
        report->m_name.Assign("Weekly");
        report->m_title.Assign("Open defects");
        return report;
    }
    // The record window in the mode: of a new report of the kind (modes 0
    // and 3), else over a copy of the report.
    CReportViewWindow* Window(int32_t mode, int32_t kind, const CReport* report = nullptr) {
        auto* ids = new CAdvDynamicArray();
        ids->AppendValue(report != nullptr ? report->m_recordId : -1);
        Manager()->OpenRecordWindow(kRecordKindReport, mode, ids, 1, true, const_cast<CReport*>(report), kind);
        Settle();
        auto windows = RecordWindows<CReportViewWindow>();
        return windows.empty() ? nullptr : windows.back();
    }
    static QLineEdit* Edit(CReportViewWindow* window, int id) { return FindControl<QLineEdit>(window, id); }

    WindowInstallation windows_;
};

TEST_F(ReportViewTest, TheTitleNamesTheModeAndTheKindAndPrintWorksInViewModeOnly) {
    Open();
    const int32_t me = document_->GetCurrentUserId();
    struct Case {
        int32_t mode;
        int32_t kind;
        const char* title;
    };
    const Case cases[] = {
        {0, kReportTypeDetail, "Add Detail Report"},      {3, kReportTypeDistribution, "Add Distribution Report"},
        {1, kReportTypeList, "Edit List Report"},         {2, kReportTypeTrend, "View Trend Report"},
        {2, kReportTypeDistribution, "View Distribution Report"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CReport> stored = StoredReport(c.kind, me);
        CReportViewWindow* window = Window(c.mode, c.kind, c.mode == 1 || c.mode == 2 ? stored.get() : nullptr);
        ASSERT_NE(window, nullptr) << c.title;
        EXPECT_EQ(window->GetTitle(), c.title);
        CReport* report = window->ReportView().Report();
        ASSERT_NE(report, nullptr) << c.title;
        EXPECT_EQ(report->GetReportType(), c.kind) << c.title;
        EXPECT_EQ(window->ReportView().GetKindView()->GetReportKind(), c.kind) << c.title;
        CCmdUI print(kCmdPrint);
        EXPECT_TRUE(window->ReportView().OnCmdMsg(kCmdPrint, &print));
        EXPECT_EQ(print.IsEnabled(), c.mode == 2) << c.title;
        if (c.mode == 0 || c.mode == 3) {
            // A new report is the user's own and private, with empty texts.
            EXPECT_EQ(report->m_owner, me);
            EXPECT_EQ(report->m_accessStatus, kReportPrivate);
            EXPECT_TRUE(Edit(window, CReportView::kName)->text().isEmpty());
        } else {
            EXPECT_EQ(Edit(window, CReportView::kName)->text().toStdString(), "Weekly");
            EXPECT_EQ(Edit(window, CReportView::kTitle)->text().toStdString(), "Open defects");
            EXPECT_EQ(Edit(window, CReportView::kName)->isEnabled(), c.mode != 2) << c.title;
        }
        window->Close();
        Settle();
        EXPECT_TRUE(services_->boxes.empty()) << c.title << ::testing::PrintToString(services_->Texts());
    }
}

TEST_F(ReportViewTest, ANameOrTitleOfSpacesIsRefusedWithItsMessage) {
    Open();
    // A trend report's tabs have no checks of their own.
    CReportViewWindow* window = Window(3, kReportTypeTrend);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Edit(window, CReportView::kName)->maxLength(), 32);
    EXPECT_EQ(Edit(window, CReportView::kTitle)->maxLength(), 255);
    struct Case {
        const char* name;
        const char* title;
        const char* message;
    };
    const Case cases[] = {
        {"   ", "Open defects",
         "Please enter a unique name for this report to distinguish it from other reports."},
        {"Weekly", "  ",
         "Please enter a title for this report. The title appears at the top of the report when it is displayed "
         "or printed."},
        {"", "", "Please enter a unique name for this report to distinguish it from other reports."},
        {" Weekly ", " Open defects ", nullptr},
    };
    for (const Case& c : cases) {
        services_->boxes.clear();
        Edit(window, CReportView::kName)->setText(QString::fromLatin1(c.name));
        Edit(window, CReportView::kTitle)->setText(QString::fromLatin1(c.title));
        EXPECT_EQ(window->ReportView().Validate(), c.message == nullptr) << c.name << "|" << c.title;
        EXPECT_EQ(services_->Texts(), c.message != nullptr ? std::vector<std::string>{c.message}
                                                           : std::vector<std::string>{})
            << c.name << "|" << c.title;
    }
    // The window stays open after a refusal.
    EXPECT_EQ(RecordWindows<CReportViewWindow>().size(), 1u);
}

TEST_F(ReportViewTest, OnlyTheOwnerSeesTheSharingAndOnlyRight87ChangesIt) {
    struct Case {
        bool owner;
        bool right87;
        bool shown;
        bool enabled;
    };
    const Case cases[] = {{true, true, true, true}, {true, false, true, false}, {false, true, false, true}};
    for (const Case& c : cases) {
        Open(c.right87 ? std::vector<int32_t>{} : std::vector<int32_t>{87});
        const int32_t owner = c.owner ? document_->GetCurrentUserId() : document_->GetCurrentUserId() + 1;
        std::unique_ptr<CReport> stored = StoredReport(kReportTypeList, owner, kReportSharedWithUsers);
        CReportViewWindow* window = Window(1, kReportTypeList, stored.get());
        ASSERT_NE(window, nullptr);
        auto* share = FindControl<QComboBox>(window, CReportView::kShare);
        auto* label = FindControl<QLabel>(window, CReportView::kShareLabel);
        EXPECT_EQ(!share->isHidden(), c.shown) << c.owner << c.right87;
        EXPECT_EQ(!label->isHidden(), c.shown) << c.owner << c.right87;
        if (c.shown) EXPECT_EQ(share->isEnabled(), c.enabled) << c.owner << c.right87;
        EXPECT_EQ(share->currentData().toInt(), kReportSharedWithUsers);
        const std::vector<std::string> texts = {"Private", "Shared With Everyone", "Shared With Users",
                                                "Shared With Customers"};
        ASSERT_EQ(share->count(), 4);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(share->itemText(i).toStdString(), texts[static_cast<size_t>(i)]);
        // What the user cannot see or change is saved as it was.
        CReport* report = window->ReportView().Report();
        window->ReportView().StoreControls(report);
        EXPECT_EQ(report->m_accessStatus, kReportSharedWithUsers);
        EXPECT_EQ(report->m_owner, owner);
        EXPECT_FALSE(window->ReportView().IsModified());
        Edit(window, CReportView::kTitle)->setText(QStringLiteral("Changed"));
        EXPECT_TRUE(window->ReportView().IsModified());
        Edit(window, CReportView::kTitle)->setText(QStringLiteral("Open defects"));
        window->Close();
        Settle();
        CloseDocument();
    }
}

// Leaving a tab asks it first: one that refuses keeps the user on it (asked
// once, not again for the selection put back); one that agrees is left and
// the next entered. The kind view passes what the report is on to every tab.
TEST_F(ReportViewTest, ATabThatRefusesToBeLeftKeepsTheUserOnIt) {
    SetReportKindView(kReportTypeTrend,
                      [](CReportView* owner) { return std::make_unique<TwoTabKindView>(owner); });
    Open();
    CReportViewWindow* window = Window(3, kReportTypeTrend);
    ASSERT_NE(window, nullptr);
    auto* kinds = dynamic_cast<TwoTabKindView*>(window->ReportView().GetKindView());
    ASSERT_NE(kinds, nullptr);
    QTabWidget* tabs = window->ReportView().GetTabControl();
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0).toStdString(), "Report On");
    EXPECT_EQ(kinds->GetCurrentPage(), kinds->first);

    kinds->first->refuse = true;
    tabs->setCurrentIndex(1);
    Settle();
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(kinds->first->validations, 1);
    EXPECT_EQ(kinds->first->leaves, 0);
    EXPECT_EQ(kinds->second->enters, 0);

    kinds->first->refuse = false;
    tabs->setCurrentIndex(1);
    Settle();
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(kinds->first->leaves, 1);
    EXPECT_EQ(kinds->second->enters, 1);
    EXPECT_EQ(kinds->GetCurrentPage(), kinds->second);

    // Saving asks every tab, in order, until one refuses.
    kinds->second->refuse = true;
    Edit(window, CReportView::kName)->setText(QStringLiteral("Trend"));
    Edit(window, CReportView::kTitle)->setText(QStringLiteral("Trend"));
    EXPECT_FALSE(window->ReportView().Validate());
    kinds->BroadcastReportOn(6);
    EXPECT_EQ(kinds->first->reportOn, std::vector<int32_t>{6});
    EXPECT_EQ(kinds->second->reportOn, std::vector<int32_t>{6});
    kinds->second->refuse = false;
    // As loaded again: closing asks nothing.
    Edit(window, CReportView::kName)->clear();
    Edit(window, CReportView::kTitle)->clear();
    window->Close();
    Settle();
    EXPECT_TRUE(RecordWindows<CReportViewWindow>().empty());
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
}

}  // namespace
