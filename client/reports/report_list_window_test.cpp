// The report list window over the loopback test server: its six buttons and
// menu commands by the user's rights, and opening, running, deleting and
// duplicating within each row's access bits and the server's hidden-field
// check (request 160). The server's reports: id 1 a detail report on users,
// 2 a list report on customers, 3 a distribution report, every other id a
// list report on defects; it refuses an edit lock for ids 1 to 3, which the
// tests never let the user edit.
#include "client/reports/report_list_window.h"

#include <QComboBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include "client/reports/report_type_dialog.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/item_dlg.h"
#include "messages/ax_record_list_messages.h"
#include "messages/ax_report_messages.h"
#include "model/record_kinds.h"
#include "model/report.h"
#include "model/session_rights.h"
#include "testing/env.h"
#include "testing/qt/dialog_script.h"
#include "testing/qt/access_list_window_fixture.h"

namespace {

using namespace ax::client;
using ax::testing::RefuseWith;
using ax::testing::ReplyTo;

// Every right the report list tests, so that a test denies from all of them.
const std::vector<int32_t> kReportListRights = {22, 23, 24, 25, 26, 54, 88, 89, 90, 91, 92};

// Turns the rights a case grants into the list of denied ones that Open takes:
// ReportRightsAllBut({88}) leaves the user without the other ten of kReportListRights.
std::vector<int32_t> ReportRightsAllBut(std::initializer_list<int32_t> granted) {
    return ax::testing::RightsAllBut(kReportListRights, granted);
}

// How the test server answers the hidden-field check.
enum class HiddenCheck { kDrop, kFail };

// Builds the report that a fetch by id gets back, with a class and record type chosen by the id so
// that a refusal text can be matched to it. The request's type must have been tested by the
// caller, because the cast is unchecked.
std::unique_ptr<CAXRequest> AnswerReportFetch(CAXRequest& request) {
    auto& ask = static_cast<CAXRequestGetItemToTrack&>(request);
    // Comes before anything is built. Ids 1 to 3 can still be fetched without a lock, which is how
    // a refusal can name their kind while a request for a lock shows up as an extra message.
    if (ask.m_forEditing != 0 && ask.m_recordId <= 3)
        return RefuseWith(request, "an edit lock was asked for a report the user may not edit");
    CReport* report = nullptr;
    if (ask.m_recordId == 1) {
        auto* detail = new CDetailReport();
        detail->m_recordType = kReportRecordUser;
        report = detail;
    } else if (ask.m_recordId == 2) {
        auto* list = new CListReport();
        list->m_recordType = kReportRecordCustomer;
        report = list;
    } else if (ask.m_recordId == 3) {
        report = new CDistribReport();
    } else {
        // The record type stays as the constructor sets it; the tests that open these ids don't
        // spell out its name.
        report = new CListReport();
    }
    report->m_recordId = ask.m_recordId;
    report->m_name.Assign(("R" + std::to_string(ask.m_recordId)).c_str());
    auto reply = ReplyTo<CAXRequestGetItemToTrackResp>(request);
    reply->m_kind = ask.m_kind;
    // The reply takes the report by pointer, so it must not be deleted or reused here after this.
    reply->m_record.object = report;
    return reply;
}

// Reports and the hidden-field check: kDrop takes the ids of hidden out.
ax::testing::LoopbackFrameTest::Answer ReportServer(HiddenCheck check = HiddenCheck::kDrop,
                                                    std::vector<int32_t> hidden = {}) {
    // Both values are captured by copy because the handler runs long after ReportServer has
    // returned. Request types other than the two tested here get null.
    return [check, hidden](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
        if (request.GetType() == kAXTypeGetItemToTrack) return AnswerReportFetch(request);
        if (request.GetType() != kAXTypeFilterReportListByHiddenFields) return nullptr;
        // Stands after the fetch branch, so kFail breaks the hidden-field check alone and reports
        // can still be fetched and opened.
        if (check == HiddenCheck::kFail) return RefuseWith(request, "the check failed");
        auto reply = ReplyTo<CAXRequestFilterReportListByHiddenFieldsResp>(request);
        auto& ask = static_cast<CAXRequestFilterReportListByHiddenFields&>(request);
        // The array is created even when the request brings none or every id is hidden, so a
        // successful reply carries an empty list rather than a null one.
        reply->m_reportIds.object = new CAdvDynamicArray();
        // These arrays count from 1, hence the start at 1 and the <=. The order of the request is
        // kept: 1, 3, 4, 6, 8, 10 with 4 and 8 hidden gives 1, 3, 6, 10.
        for (int32_t i = 1; ask.m_reportIds.object != nullptr && i <= ask.m_reportIds.object->GetCount(); ++i) {
            const int32_t id = ask.m_reportIds.object->GetValueAt(i);
            if (std::find(hidden.begin(), hidden.end(), id) == hidden.end())
                reply->m_reportIds.object->AppendValue(id);
        }
        return reply;
    };
}

class ReportListWindowTest : public ax::testing::AccessListWindowTest<CReportListWindow>,
                             public ax::testing::DialogScript {
protected:
    // 31 is the sum of all the access bits (1 + 2 + 4 + 8 + 16), so a row that a test doesn't list
    // may be used for everything.
    ReportListWindowTest() : AccessListWindowTest(kRecordKindReport, 'R', 31) {}
    // Tests with several cases call TearDown and SetUp themselves between cases, so the two must
    // undo each other completely and stay repeatable. The window class is registered last, once
    // the frame and the dialog script are up.
    void SetUp() override {
        LoopbackFrameTest::SetUp();
        StartDialogScript();
        CAXWindowManager::RegisterListWindowClass(kRecordKindReport, [] { return new CReportListWindow(); });
    }
    void TearDown() override {
        // An empty function takes the place of the factory, and the steps run in the reverse order
        // of SetUp.
        CAXWindowManager::RegisterListWindowClass(kRecordKindReport, {});
        StopDialogScript();
        LoopbackFrameTest::TearDown();
    }

    // Reports "R01".."R10" with ids 1..10 and the access bits given per id
    // (all 31 otherwise).
    CReportListWindow* Open(const std::map<int32_t, int32_t>& access, std::vector<int32_t> denied = {},
                            Answer answer = ReportServer()) {
        return AccessListWindowTest::Open(access, std::move(denied), answer);
    }
    // Copies a record window's navigation list into a vector for comparison. A missing list and an
    // empty one both come out as an empty vector.
    static std::vector<int32_t> Navigation(CItemDlgView* view) {
        std::vector<int32_t> ids;
        const CAdvDynamicArray* navigation = view->GetNavigationList();
        for (int32_t i = 1; navigation != nullptr && i <= navigation->GetCount(); ++i)
            ids.push_back(navigation->GetValueAt(i));
        return ids;
    }
};

TEST_F(ReportListWindowTest, TheRightsEnableTheSixButtonsAndTheMenuCommands) {
    // A printer for the Print button: the PDF file of the tests.
    ax::testing::ScopedEnv pdf("AX_PRINT_TO_PDF", PathOf("out.pdf").c_str());
    // After the denied rights and the selection flag come the expected states in the order of the
    // fields. Granting 88 to 92 leaves out 22, so Add is off there; with 23 to 26 and 54 but no
    // selection, only printing the list remains.
    const struct {
        std::vector<int32_t> denied;
        bool select;
        bool add, view, edit, remove, print, preview, duplicate, printList;
    } cases[] = {
        // Right 22 alone: only Add, whatever the selection.
        {ReportRightsAllBut({22}), true, true, false, false, false, false, false, false, false},
        {ReportRightsAllBut({22}), false, true, false, false, false, false, false, false, false},
        // The own-report rights.
        {ReportRightsAllBut({88, 89, 90, 91, 92}), true, false, true, true, true, true, true, true, false},
        // The general rights, with the run right that also prints the list.
        {ReportRightsAllBut({23, 24, 25, 26, 54}), true, false, true, true, true, true, true, true, true},
        {ReportRightsAllBut({23, 24, 25, 26, 54}), false, false, false, false, false, false, false, false, true},
        {ReportRightsAllBut({88}), true, false, true, false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "denied " << c.denied.size() << " select " << c.select);
        // No access bits are given, so the rows allow everything and the rights alone decide the
        // result.
        CReportListWindow* window = Open({}, c.denied);
        ASSERT_NE(window, nullptr);
        if (c.select) Select(window, {3});
        ExpectRecordCommands(window, c.add, c.view, c.edit, c.remove, c.duplicate, c.printList);
        EXPECT_EQ(Enabled(window, CReportListCtrlView::kPrint), c.print);
        EXPECT_EQ(Enabled(window, CReportListCtrlView::kPreview), c.preview);
        // The denied rights belong to one opened frame, so the next case needs a new one. The
        // SetUp after the last case leaves a live fixture for the TearDown that the test framework
        // runs itself.
        TearDown();
        SetUp();
    }
}

TEST_F(ReportListWindowTest, TheMenuTextsAndTheWindowsOwnSettings) {
    CReportListWindow* window = Open({});
    ASSERT_NE(window, nullptr);
    ExpectRecordCommandTexts(window, QStringLiteral("Report"));
    EXPECT_EQ(window->GetTitleText(), "Reports");
    EXPECT_STREQ(window->GetPlacementName(), "ReportListPos");
    EXPECT_STREQ(window->GetHelpTopic(), "Aboutreports.html");
    EXPECT_EQ(window->GetWindowCode(), kWindowCodeReports);
    EXPECT_EQ(FindControl<QPushButton>(window, CReportListCtrlView::kPreview)->toolTip(),
              QStringLiteral("Preview Report"));
    EXPECT_EQ(window->HandleCommand(4711, 0), 4711) << "an unknown code comes back";
}

// All three rows have access 0 while the user holds every right, so the row bits cause the
// refusal. The text depends on the fetched report: detail on users gives "Detailed Users", list on
// customers "List Customers", and the distribution report is named without a kind.
TEST_F(ReportListWindowTest, TheRefusalOfOneReportNamesItsKindAndTakesNoEditLock) {
    const struct {
        int32_t id;
        int command;
        const char* text;
    } cases[] = {
        {1, kListEdit, "You don't have permission to edit the selected Detailed Users report."},
        {2, kListView, "You don't have permission to view the selected List Customers report."},
        {3, kListEdit, "You don't have permission to edit the selected report."},
    };
    CReportListWindow* window = Open({{1, 0}, {2, 0}, {3, 0}});
    for (const auto& c : cases) {
        // One window serves all the cases, so earlier messages must go before the exact comparison
        // below.
        services_->boxes.clear();
        Select(window, {c.id});
        window->HandleCommand(c.command, 0);
        Settle();
        // A lock asked for would have brought the server's refusal as a second box.
        EXPECT_EQ(services_->Texts(), (std::vector<std::string>{c.text}));
        EXPECT_TRUE(RecordWindows<CItemDlgBase>().empty());
    }
}

TEST_F(ReportListWindowTest, OneReportOpenedForEditingStepsThroughThePermittedReportsTheServerLets) {
    // Ten reports; 2, 5, 7 and 9 may not be edited, and 4 and 8 show fields
    // that the user's group hides.
    CReportListWindow* window = Open({{2, 29}, {5, 1}, {7, 1}, {9, 17}}, {}, ReportServer(HiddenCheck::kDrop, {4, 8}));
    // The edit bit is 2: 29 (16 + 8 + 4 + 1), 17 and 1 all lack it. That leaves 1, 3, 4, 6, 8 and
    // 10, from which the server drops 4 and 8.
    Select(window, {6});
    window->HandleCommand(kListEdit, 0);
    Settle();
    // The text after << is evaluated only when the expectation fails, that is when there is at
    // least one box, so index 0 exists.
    EXPECT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
    ASSERT_EQ(RecordWindows<CItemDlgBase>().size(), 1u);
    CItemDlgView* view = RecordWindows<CItemDlgBase>()[0]->GetItemView();
    EXPECT_EQ(Navigation(view), (std::vector<int32_t>{1, 3, 6, 10}));
    // Positions count from 1: report 6 is third in 1, 3, 6, 10. Stepping back from here would ask
    // for a lock on 3 or 1, which the test server refuses.
    EXPECT_EQ(view->GetIndex(), 3);
    EXPECT_EQ(view->GetRecordId(), 6);
    EXPECT_EQ(view->GetMode(), 1);
}

TEST_F(ReportListWindowTest, AHiddenReportIsRefusedAndAFailedCheckHidesNothing) {
    // The texts are compared for kFail only; the kDrop case checks the beginning of its message
    // instead. Reports 1 to 3 have access 0 below, so the failed check leaves 4 to 10 to step
    // through.
    const struct {
        HiddenCheck check;
        std::vector<int32_t> hidden;
        std::vector<std::string> texts;
        std::vector<int32_t> navigation;
    } cases[] = {
        {HiddenCheck::kDrop, {6}, {}, {}},
        // A check the server could not make leaves every report there.
        {HiddenCheck::kFail,
         {},
         {"Invalid parameters were passed for the transaction.  the check failed",
          "Invalid parameters were passed for the transaction.  the check failed"},
         {4, 5, 6, 7, 8, 9, 10}},
    };
    for (const auto& c : cases) {
        CReportListWindow* window = Open({{1, 0}, {2, 0}, {3, 0}}, {}, ReportServer(c.check, c.hidden));
        Select(window, {6});
        window->HandleCommand(kListView, 0);
        Settle();
        const std::vector<std::string> texts = services_->Texts();
        if (c.check == HiddenCheck::kDrop) {
            // The project's term for defects is the test lookup's own.
            ASSERT_EQ(texts.size(), 1u);
            // Searching backwards from position 0 can match only at the very start, which makes
            // this a test for the prefix.
            EXPECT_EQ(texts[0].rfind("You don't have permission to view the selected List ", 0), 0u) << texts[0];
        } else {
            EXPECT_EQ(texts, c.texts);
        }
        if (c.navigation.empty()) {
            EXPECT_TRUE(RecordWindows<CItemDlgBase>().empty());
        } else {
            ASSERT_EQ(RecordWindows<CItemDlgBase>().size(), 1u);
            EXPECT_EQ(Navigation(RecordWindows<CItemDlgBase>()[0]->GetItemView()), c.navigation);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(ReportListWindowTest, OnlyTheFirstSelectedReportRunsAndOnlyWithItsRunBit) {
    // Print also depends on there being a printer, so one is provided and the row's run bit is
    // what decides. Access 15 is everything but that bit (31 - 16).
    ax::testing::ScopedEnv pdf("AX_PRINT_TO_PDF", PathOf("out.pdf").c_str());
    // 4 may not run, 5 may.
    CReportListWindow* window = Open({{4, 15}});
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {CReportListWindow::kListPreview, "You don't have permission to preview the selected report."},
        {CReportListWindow::kListPrint, "You don't have permission to print the selected report."},
    };
    for (const auto& c : cases) {
        services_->boxes.clear();
        // The count is taken after the window has opened, so the comparison below covers the
        // command alone.
        const int sent = host_->waitCursorPairs;
        // 5 could run, but 4 comes first in the selection: the command is refused and doesn't move
        // on to the next permitted report.
        Select(window, {4, 5});
        window->HandleCommand(c.code, 0);
        Settle();
        EXPECT_EQ(services_->Texts(), (std::vector<std::string>{c.text}));
        EXPECT_EQ(host_->waitCursorPairs, sent) << "nothing is run";
    }
}

TEST_F(ReportListWindowTest, AddingAsksForTheKindAndCancellingOpensNothing) {
    CReportListWindow* window = Open({});
    window->HandleCommand(kListAdd, 0);
    Settle();
    // Exactly one dialog, the type dialog 206, is expected; without a chosen kind no record window
    // may follow it.
    EXPECT_EQ(shown_, (std::vector<std::string>{"206"}));
    EXPECT_TRUE(RecordWindows<CItemDlgBase>().empty());
}

TEST_F(ReportListWindowTest, TheTypeDialogOffersDetailAndListOnlyToAUserWhoViewsRecords) {
    // The second case denies 2, 57, 6 and 10 and still offers all four kinds; denying 15 as well
    // takes away Detail and List. Right 15 is thus enough when those four are missing.
    const struct {
        std::vector<int32_t> denied;
        QStringList kinds;
    } cases[] = {
        {{}, {"Detail", "Distribution", "List", "Trend"}},
        {{2, 57, 6, 10}, {"Detail", "Distribution", "List", "Trend"}},
        {{2, 57, 6, 10, 15}, {"Distribution", "Trend"}},
    };
    for (const auto& c : cases) {
        Open({}, c.denied);
        {
            // The dialog goes before the frame that is its parent.
            CReportTypeDlg dialog(document_.get());
            QStringList kinds;
            for (int i = 0; i < dialog.Kinds()->count(); ++i) kinds << dialog.Kinds()->itemText(i);
            EXPECT_EQ(kinds, c.kinds);
            // Nothing counts as chosen until the dialog is accepted, even though the box already
            // lists the kinds.
            EXPECT_EQ(dialog.GetChosenKind(), -1);
            dialog.Kinds()->setCurrentIndex(1);
            FindControl<QPushButton>(&dialog, 1)->click();
            // The chosen kind is a code of its own, not the position in the box: position 1 is
            // Distribution (2) among four kinds but Trend (4) among two.
            EXPECT_EQ(dialog.GetChosenKind(), c.kinds.size() == 4 ? 2 : 4);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(ReportListWindowTest, DeletingOrDuplicatingWithoutAnyPermittedReportExplainsAndSendsNothing) {
    const struct {
        std::initializer_list<int32_t> selection;
        int command;
        const char* text;
    } cases[] = {
        {{1}, kListDelete, "You don't have permission to delete the selected report."},
        {{1, 2}, kListDelete, "You don't have permission to delete any of the selected reports."},
        {{1}, kCmdDuplicate, "You don't have permission to duplicate the selected report."},
        {{1, 2}, kCmdDuplicate, "You don't have permission to duplicate any of the selected reports."},
        // Some may go: the question, answered Cancel.
        {{1, 3}, kListDelete,
         "Not all of the selected reports will be deleted because you don't have permission to delete them. Are "
         "you sure you want to delete some of the report(s)? There is no undo available."},
        {{1, 3}, kCmdDuplicate,
         "Not all of the selected reports will be duplicated because you don't have permission to duplicate them. "
         "Do you still want to duplicate the other(s)?"},
    };
    // Access 3 is view and edit, without the delete bit (4) and the duplicate bit (8); report 3
    // keeps all of them. As no case changes a report, one window can serve them all.
    CReportListWindow* window = Open({{1, 3}, {2, 3}});
    for (const auto& c : cases) {
        services_->boxes.clear();
        const int sent = host_->waitCursorPairs;
        Select(window, c.selection);
        // Duplicate is a menu command and goes through OnCmdMsg, where a null ui means carry it
        // out; Delete has a button code that HandleCommand takes.
        if (c.command == kCmdDuplicate)
            window->OnCmdMsg(kCmdDuplicate, nullptr);
        else
            window->HandleCommand(c.command, 0);
        EXPECT_EQ(services_->Texts(), (std::vector<std::string>{c.text}));
        // Holds for the mixed selections too: the question comes before anything is sent, so
        // Cancel spares even the permitted report 3.
        EXPECT_EQ(host_->waitCursorPairs, sent);
    }
}

}  // namespace
