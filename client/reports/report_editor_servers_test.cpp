// The report record window against both real server programs, one pair for
// the whole suite (a project of three defects whose user group hides the
// reference field, 25): a report added from the report list is stored on the
// server and the window starts the next one of the same kind; editing it
// stores the change; a list report and a distribution report with a pie
// chart are defined in the editor's tabs, stored and run, their output
// showing the rows and the chart; the hidden field is never offered; the
// tabs' checks refuse what cannot be saved and say why; a distribution
// report's printed table keeps its headings apart.
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QRadioButton>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include "client/reports/release_notes_dialogs.h"
#include "client/reports/report_graph_views.h"
#include "client/reports/report_list_views.h"
#include "client/reports/report_list_window.h"
#include "client/reports/report_output.h"
#include "client/reports/report_type_dialog.h"
#include "client/reports/report_view.h"
#include "client/reports/report_windows.h"
#include "client/shell/controls/dropdown_controls.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/framework/window_installation.h"
#include "messages/ax_all_messages.h"
#include "model/chart.h"
#include "model/field_security.h"
#include "model/group.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/report.h"
#include "testing/env.h"
#include "testing/pdf_text.h"
#include "testing/qt/dialog_script.h"
#include "testing/qt/document_frame_fixture.h"
#include "testing/qt/user_input.h"
#include "testing/suite_servers.h"
#include "testing/two_servers.h"
#include "testing/values.h"

namespace {

using namespace ax::client;
using ax::testing::Ids;

// Each test drives the report windows as a user would and then reads the result back from the
// server, not from the window. Modal dialogs are answered by callbacks queued in actions_ before
// the step that opens them; shown_ records the dialogs that appeared, and services_ keeps the
// message boxes and takes queued answers. The server pair lives for the whole suite, so stored
// reports pile up from test to test, and each test that saves uses a report name of its own
// because StoredReport finds reports by name.
class ReportEditorServersTest : public ax::testing::DocumentFrameBase, public ax::testing::DialogScript {
protected:
    // The field the project's user group hides.
    static constexpr int32_t kHiddenReference = 25;

    // Passes the servers a callback that fills the project folder. The user groups are edited only
    // if adding the three defects worked, and both steps write their reason to the same string, so
    // a failure is reported with its cause. The counts in later checks, such as "Unknown 3 3" in
    // the printed table, rest on exactly these three defects.
    static void SetUpTestSuite() {
        ax::testing::TwoServersSetup setup;
        setup.fillProject = [](const std::string& folder) {
            std::string why;
            const bool ok = ax::testing::AddDefects(folder, 3, &why) &&
                            ax::testing::EditUserGroups(folder, [](CUserGroup& group) {
                                // The field is hidden in both security contexts, adding and
                                // editing. The list report test first asserts IsFieldHidden and
                                // would stop there if this were dropped.
                                for (int16_t context : {kFieldSecurityAdd, kFieldSecurityEdit})
                                    group.GetFieldSec().SetFieldSecurity(kHiddenReference, context, kFieldHidden);
                            }, &why);
            EXPECT_TRUE(ok) << why;
            return ok;
        };
        editorServers_.Start("ax_report_editor_servers", setup);
    }
    static void TearDownTestSuite() { editorServers_.Stop(); }

    // The dialog script and the report windows are installed before the log on, so they are ready
    // for whatever opens afterwards. A failing ASSERT here makes googletest skip the test body but
    // still run TearDown, which may then meet a null document_.
    void SetUp() override {
        SetUpFrame();
        RegisterAllMessages();
        StartDialogScript();
        InstallReportWindows(windows_);
        ASSERT_NE(editorServers_.get(), nullptr) << "both servers run";
        document_ = LogOnThrough(connection_, editorServers_->ServerPort(), editorServers_->Login(),
                                 editorServers_->Password());
        ASSERT_NE(document_, nullptr) << ::testing::PrintToString(services_->Texts());
        // The host receives a plain pointer while document_ keeps the ownership, so the pointer is
        // good only until the document is closed in TearDown.
        host_->openDocument = document_.get();
        Settle();
    }
    // The order matters: print jobs are waited for while the document and its connection still
    // exist, and the windows are cleared before the document closes. Turning this round would let
    // a job or a window work on a document that has gone.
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
        // The list may have been open since before the save, so it is refreshed first; otherwise a
        // report stored a moment ago could be absent from the rows read below.
        list->Refresh();
        const CAXRecordListData* data = list->GetListData();
        CAdvDynamicArray ids;
        // Rows count from 1 to GetRowCount() inclusive, as do the items of the fetched list below.
        // With no list data the loop body is not entered and the ids stay empty.
        for (int32_t r = 1; data != nullptr && data->m_list != nullptr && r <= data->m_list->GetRowCount(); ++r)
            ids.AppendValue(data->m_list->GetRowRecordId(r));
        std::unique_ptr<CItemToTrackList> reports(document_->GetItemToTrackList(kRecordKindReport, ids));
        for (int32_t i = 1; reports != nullptr && i <= reports->GetCount(); ++i) {
            auto* report = dynamic_cast<CReport*>(reports->GetItem(i));
            // The fetched list is owned by this function and ends with it, so the caller gets a
            // clone of its own. The first report with the name wins, which is why two tests must
            // not store the same name.
            if (report != nullptr && name == report->m_name.GetCString()) return std::unique_ptr<CReport>(report->Clone());
        }
        return nullptr;
    }
    // May be called again while the list is open; the manager is expected to answer 1 then too.
    // The check is an EXPECT because a function with a return value cannot use ASSERT, so callers
    // have to test the result for null.
    CReportListWindow* OpenReportList() {
        EXPECT_EQ(Manager()->OpenListWindow(kRecordKindReport), 1);
        Settle();
        return dynamic_cast<CReportListWindow*>(List(kRecordKindReport));
    }
    // Takes the last of the open report windows as the top one. Null means none is open, which
    // tests use to prove that a window has closed; they call Settle first so that a pending close
    // has taken effect.
    CReportViewWindow* TopReportWindow() const {
        auto windows = RecordWindows<CReportViewWindow>();
        return windows.empty() ? nullptr : windows.back();
    }
    // Sets the texts in code, without focus or key presses. In Qt this signals textChanged but not
    // textEdited; a test that needs real typing uses ClickAndType.
    static void Type(CReportViewWindow* window, const char* name, const char* title) {
        FindControl<QLineEdit>(window, CReportView::kName)->setText(QString::fromLatin1(name));
        FindControl<QLineEdit>(window, CReportView::kTitle)->setText(QString::fromLatin1(title));
    }
    // A record window adding a new report of the kind.
    CReportViewWindow* NewReport(int32_t kind) {
        // The second argument decides what the window does: 0 adds a report, while the 2 in the
        // view test brings up "View List Report". No record ids and no ready report are passed, so
        // only the kind in the last argument shapes the new report.
        Manager()->OpenRecordWindow(kRecordKindReport, 0, nullptr, 1, false, nullptr, kind);
        Settle();
        return TopReportWindow();
    }
    // The tab page of the template in the window, shown as the user picks it.
    template <class T>
    static T* ShowTab(CReportViewWindow* window, int templateId) {
        // The page is looked up before it is shown, so it must already exist while another tab is
        // in front. Null comes back when the window's kind has no tab of this template, and the
        // current tab then stays as it was.
        T* page = FindControl<T>(window, templateId);
        if (page != nullptr) window->ReportView().GetTabControl()->setCurrentWidget(page);
        return page;
    }
    // The field ids of a list box of fields, in order.
    static std::vector<int32_t> FieldIds(const QListWidget* list) {
        // The id sits in the item's Qt::UserRole data. An item without one reads as 0, since an
        // empty QVariant converts to 0.
        std::vector<int32_t> ids;
        for (int r = 0; r < list->count(); ++r) ids.push_back(list->item(r)->data(Qt::UserRole).toInt());
        return ids;
    }
    // Selects the field in "Available Fields" and presses ">> Add >>".
    static void AddField(CListReport_ReportOnTab* tab, int32_t field) {
        // When the field is not offered, no row is chosen here and the click acts on whatever was
        // selected before. Check the offered ids first, as the list report test does with
        // FieldIds.
        for (int r = 0; r < tab->Available()->count(); ++r)
            if (tab->Available()->item(r)->data(Qt::UserRole).toInt() == field) tab->Available()->setCurrentRow(r);
        FindControl<QPushButton>(tab, CListReport_ReportOnTab::kAdd)->click();
    }
    // Chooses the entry of the id as the user does (the change is signalled).
    static bool Choose(QComboBox* combo, int32_t id) {
        // setCurrentIndex signals currentIndexChanged, but only if the index really changes, and
        // it does not signal activated, which Qt keeps for choices made by the user. PickById goes
        // through the mouse instead. An id that is not in the box leaves the choice alone and
        // returns false.
        const int at = combo->findData(id);
        if (at >= 0) combo->setCurrentIndex(at);
        return at >= 0;
    }
    // The server's own sheet for non-detail reports, chosen on the options tab.
    static bool ChooseServerSheet(CReport_OptionsTab* options) {
        // The sheet is looked up by its shown text, which must match exactly. False means that the
        // box does not offer it.
        const int at = options->SheetBox()->findText(QStringLiteral("NonDetailReport.xslt"));
        if (at >= 0) options->SheetBox()->setCurrentIndex(at);
        return at >= 0;
    }
    // Ticks the value in the Data to Chart box as a click does.
    static bool TickToChart(CReport_ChartTab* tab, int32_t value) {
        // The tick is set in code, so onSelChange is called by hand afterwards to let the tab take
        // the new choice. Ticks already set in a multi-select box stay: ticking the column totals
        // and then 92 leaves both on, which the test of refused combinations relies on.
        CAXMultiSelectDropdownDataMenu* data = tab->DataToChart();
        for (int i = 0; i < data->count(); ++i) {
            if (data->EntryAt(i) == nullptr || data->EntryAt(i)->m_recordId != value) continue;
            data->SetCheck(i, true);
            data->onSelChange();
            return true;
        }
        return false;
    }
    // Picks the combo box's entry of the id with the mouse.
    static bool PickById(QComboBox* combo, int32_t id) {
        // The id is turned into an index and then into the text that PickComboEntry looks for. The
        // test for -1 comes first so that itemText is not asked for an entry that is not there.
        const int at = combo->findData(id);
        return at >= 0 && ax::testing::PickComboEntry(combo, combo->itemText(at));
    }
    // Picks the value in the Data to Chart box with the mouse.
    static bool PickToChart(CReport_ChartTab* tab, int32_t value) {
        // Unlike TickToChart this opens the box and clicks the entry, so the closing of the list
        // and the box's own signals are tested as well. The null test is for entries that carry no
        // record.
        CAXMultiSelectDropdownDataMenu* data = tab->DataToChart();
        for (int i = 0; i < data->count(); ++i)
            if (data->EntryAt(i) != nullptr && data->EntryAt(i)->m_recordId == value)
                return ax::testing::PickComboEntry(data, data->itemText(i));
        return false;
    }
    // Clicks into the edit and types the text over what it holds.
    static void ClickAndType(QLineEdit* edit, const char* text) {
        // Ctrl+A selects the old text so that the first key replaces it. Without it the second
        // entry in the width box would be added to the first and read "3OO300" instead of "300".
        ax::testing::ClickOnScreen(edit);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, QString::fromLatin1(text));
    }
    // Clicks the stored report's row in the report list and its Preview
    // button; the output window that opened.
    CReportBody* PreviewThroughTheList(int32_t reportId) {
        CReportListWindow* list = OpenReportList();
        if (list == nullptr) return nullptr;
        list->Refresh();
        Settle();
        CRecordListView* rows = list->GetListView();
        CAdvDynamicArray ids;
        // GetAllRecordIds writes the report's place counted from 1, so a value still at 0 means
        // that the report is not in the list. The model counts rows from 0: position 3 is model
        // row 2.
        int32_t position = 0;
        if (rows != nullptr) rows->GetAllRecordIds(ids, reportId, &position);
        if (position == 0) return nullptr;
        const QModelIndex at = rows->model()->index(position - 1, 0);
        // The row has to be scrolled into view first, because visualRect gives the place to click
        // and a row outside the viewport could not be hit. The click selects the row that the
        // Preview button then runs.
        rows->scrollTo(at);
        ax::testing::ClickOnScreen(rows->viewport(), rows->visualRect(at).center());
        ax::testing::ClickOnScreen(FindControl<QPushButton>(list, CReportListCtrlView::kPreview));
        Settle();
        // The last output window is taken as the one just opened. That holds while the caller
        // closes each output before asking for the next; with an older one left open, a preview
        // that failed would return the older window.
        auto outputs = RecordWindows<CReportBody>();
        return outputs.empty() ? nullptr : outputs.back();
    }
    // One object for the whole suite, started and stopped by the two static functions, while
    // connection_ and windows_ are new for each test because googletest builds the fixture anew.
    // Members of this class are destroyed before those of its bases, so document_ would outlast
    // connection_; TearDown therefore closes the document while both exist.
    static inline ax::testing::SuiteServers editorServers_;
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
    // The click runs the modal type dialog and does not return until that has closed, so the
    // callback that answers it has to be in actions_ beforehand.
    FindControl<QPushButton>(list, kCtlListAdd)->click();
    Settle();
    CReportViewWindow* window = TopReportWindow();
    ASSERT_NE(window, nullptr) << ::testing::PrintToString(services_->Texts());
    EXPECT_EQ(window->GetTitle(), "Add List Report");
    ASSERT_EQ(window->ReportView().GetMode(), 0);
    Type(window, "Weekly", "Open defects");
    // At least one field is needed: the editor refuses to save a list report with none, as the
    // test of the tabs' checks shows.
    AddField(ShowTab<CListReport_ReportOnTab>(window, CListReport_ReportOnTab::kTemplate), 1);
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
    // An add keeps its window and puts a fresh report in it. The cleared name, the kept kind and
    // the record id -1, which marks a report not yet stored, together show that the next OK would
    // add a second report and not change the first.
    EXPECT_TRUE(FindControl<QLineEdit>(window, CReportView::kName)->text().isEmpty());
    ASSERT_NE(window->ReportView().Report(), nullptr);
    EXPECT_EQ(window->ReportView().Report()->GetReportType(), kReportTypeList);
    EXPECT_EQ(window->ReportView().Report()->m_recordId, -1);
    window->Close();
    Settle();
    // The edit below also looks for the top report window, so the add window has to be gone or it
    // could be mistaken for the new one.
    ASSERT_EQ(TopReportWindow(), nullptr);

    // Editing it through the list stores the new title and sharing.
    list->Refresh();
    CAdvDynamicArray selection;
    selection.AppendValue(stored->m_recordId);
    list->GetListView()->SelectRecords(selection, false);
    // The record was selected in code, so the buttons are brought up to date by hand. Qt ignores
    // click() on a disabled button, and the edit window would then not open.
    list->UpdateCommandButtons();
    FindControl<QPushButton>(list, kCtlListEdit)->click();
    Settle();
    window = TopReportWindow();
    ASSERT_NE(window, nullptr) << ::testing::PrintToString(services_->Texts());
    EXPECT_EQ(window->GetTitle(), "Edit List Report");
    FindControl<QLineEdit>(window, CReportView::kTitle)->setText(QStringLiteral("Defects still open"));
    auto* share = FindControl<QComboBox>(window, CReportView::kShare);
    // setCurrentIndex also works on a disabled box, so this check is what shows that the user
    // could change the sharing.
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

// A list report made in the editor's tabs: its fields chosen (never the
// field the user's group hides), sorted, given the server's sheet, stored
// and run; the output shows a row per defect.
TEST_F(ReportEditorServersTest, AListReportDefinedInTheTabsIsStoredAndRunsWithItsRowsAndNoHiddenField) {
    // Both facts are needed for the check of the offered fields to mean something: the field
    // exists in the project and the group hides it. If the project lacked the field, its absence
    // from the list would prove nothing about security.
    ASSERT_TRUE(document_->GetFieldSecurity()->IsFieldHidden(kHiddenReference));
    CAXString referenceName;
    ASSERT_TRUE(document_->GetLookup()->GetFieldName(kRecordKindDefect, kHiddenReference, referenceName, false))
        << "the project has the field; only the group hides it";
    CReportViewWindow* window = NewReport(kReportTypeList);
    ASSERT_NE(window, nullptr);
    auto* reportOn = ShowTab<CListReport_ReportOnTab>(window, CListReport_ReportOnTab::kTemplate);
    ASSERT_NE(reportOn, nullptr);
    const std::vector<int32_t> offered = FieldIds(reportOn->Available());
    EXPECT_EQ(std::count(offered.begin(), offered.end(), kHiddenReference), 0);
    ASSERT_GE(std::count(offered.begin(), offered.end(), 1) + std::count(offered.begin(), offered.end(), 2), 2);
    AddField(reportOn, 1);
    AddField(reportOn, 2);
    EXPECT_EQ(FieldIds(reportOn->InReport()), (std::vector<int32_t>{1, 2}));
    // Moving the first field up changes nothing.
    reportOn->InReport()->setCurrentRow(0);
    // Up on the first row must neither move the field past the start nor wrap it round to the end,
    // so the order stays 1, 2.
    FindControl<QPushButton>(reportOn, CListReport_ReportOnTab::kUp)->click();
    EXPECT_EQ(FieldIds(reportOn->InReport()), (std::vector<int32_t>{1, 2}));

    // The sorting tab offers exactly the report's fields.
    auto* sorting = ShowTab<CReport_SortingTab>(window, CReport_SortingTab::kTemplate);
    ASSERT_NE(sorting, nullptr);
    // Three entries for a report of two fields: the fields 1 and 2 and one entry that is not a
    // field of the report.
    ASSERT_EQ(sorting->Primary()->count(), 3);
    ASSERT_TRUE(Choose(sorting->Primary(), 2));
    FindControl<QRadioButton>(sorting, CReport_SortingTab::kPrimaryDescending)->click();
    auto* options = ShowTab<CReport_OptionsTab>(window, CListReport_OptionTab::kTemplate);
    ASSERT_NE(options, nullptr);
    ASSERT_TRUE(ChooseServerSheet(options));
    // The formatting tab lists the report's areas and its two columns.
    auto* formatting = ShowTab<CReport_ColumnFormattingTab>(window, CReport_ColumnFormattingTab::kTemplate);
    ASSERT_NE(formatting, nullptr);
    // With the two columns counted, more than four entries means that at least three areas are
    // listed besides them.
    EXPECT_GT(FindControl<QListWidget>(formatting, CReport_ColumnFormattingTab::kAreas)->count(), 4);
    Type(window, "Numbers", "Defects by summary");
    FindControl<QPushButton>(window, kCtlOkAdd)->click();
    Settle();
    ASSERT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
    window->Close();
    Settle();

    std::unique_ptr<CReport> stored = StoredReport("Numbers");
    ASSERT_NE(stored, nullptr);
    auto* list = dynamic_cast<CListReport*>(stored.get());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->m_columns.GetCount(), 2);
    // The array counts from 1, and the columns keep the order in which the fields were added: 1
    // and then 2.
    EXPECT_EQ(list->m_columns.GetValueAt(1), 1);
    EXPECT_EQ(list->m_columns.GetValueAt(2), 2);
    EXPECT_EQ(list->m_sorting.m_primaryField, 2);
    EXPECT_EQ(list->m_sorting.m_primaryOrder, kSortDescending);
    EXPECT_STREQ(list->m_styleSheet.m_name.GetCString(), "NonDetailReport.xslt");

    CReportBody* output = PreviewThroughTheList(stored->m_recordId);
    ASSERT_NE(output, nullptr) << ::testing::PrintToString(services_->Texts());
    const std::string shown = output->View().GetHtmlCtrl()->toPlainText().toStdString();
    // Finding the three names first also supports the order check after the loop. A text that is
    // not found gives npos, the largest position, so without this loop an absent "Defect 1" would
    // still count as coming after "Defect 3".
    for (int n = 1; n <= 3; ++n)
        EXPECT_NE(shown.find("Defect " + std::to_string(n) + " of the test project"), std::string::npos) << shown;
    // Sorted by summary, last first.
    EXPECT_LT(shown.find("Defect 3 of"), shown.find("Defect 1 of")) << shown;
    output->Close();
    Settle();
}

// A distribution report of who found the defects with a pie chart of the
// count, made in the editor's tabs with the mouse and the keys alone, stored
// and run: it needs no style sheet chosen (a new report has its kind's own),
// and the output page shows the chart's picture.
TEST_F(ReportEditorServersTest, ADistributionWithAPieChartMadeWithMouseAndKeysRunsWithItsKindsStyleSheet) {
    CReportListWindow* list = OpenReportList();
    ASSERT_NE(list, nullptr);
    actions_.push_back([](QDialog* dialog) {
        auto* kinds = FindControl<QComboBox>(dialog, CReportTypeDlg::kKindList);
        EXPECT_TRUE(PickById(kinds, kReportTypeDistribution));
        ax::testing::ClickOnScreen(FindControl<QPushButton>(dialog, 1));
    });
    ax::testing::ClickOnScreen(FindControl<QPushButton>(list, kCtlListAdd));
    Settle();
    CReportViewWindow* window = TopReportWindow();
    ASSERT_NE(window, nullptr) << ::testing::PrintToString(shown_);
    ASSERT_EQ(window->GetTitle(), "Add Distribution Report");
    QTabWidget* tabs = window->ReportView().GetTabControl();
    ClickAndType(FindControl<QLineEdit>(window, CReportView::kName), "Finders pie");
    ClickAndType(FindControl<QLineEdit>(window, CReportView::kTitle), "Who found the defects");
    // From here the tabs are changed by clicking them and not with ShowTab, so the editor's own
    // check on leaving a tab takes part in the test.
    ASSERT_TRUE(ax::testing::ClickTab(tabs, QStringLiteral("Report On")));
    auto* reportOn = FindControl<CDistribReport_ReportOnTab>(window, CDistribReport_ReportOnTab::kTemplate);
    ASSERT_EQ(tabs->currentWidget(), reportOn);
    ASSERT_TRUE(FindControl<QRadioButton>(reportOn, CDistribReport_ReportOnTab::kByUser)->isChecked());
    // The choice by user is already on in a new report, so only the user field is picked. The
    // stored report shows both: 1 in m_reportOn and 1 in m_userAction.
    ASSERT_TRUE(PickById(FindControl<QComboBox>(reportOn, CDistribReport_ReportOnTab::kUserField), 1));
    ASSERT_TRUE(ax::testing::ClickTab(tabs, QStringLiteral("Options")));
    auto* options = FindControl<CReport_OptionsTab>(window, CDistribReport_OptionTab::kTemplate);
    EXPECT_EQ(options->SheetBox()->currentText().toStdString(), "NonDetailReport.xslt")
        << "a new report starts with its kind's style sheet";
    ASSERT_TRUE(ax::testing::ClickTab(tabs, QStringLiteral("Charting")));
    auto* charting = FindControl<CReport_ChartTab>(window, CReport_ChartTab::kTemplate);
    ASSERT_EQ(tabs->currentWidget(), charting);
    ax::testing::ClickOnScreen(FindControl<QPushButton>(charting, CReport_ChartTab::kNewChart));
    auto* charts = FindControl<QListWidget>(charting, CReport_ChartTab::kCharts);
    ASSERT_EQ(charts->count(), 1);
    EXPECT_EQ(charts->item(0)->text().toStdString(), "Chart_1");
    // The type comes before the value because it sets how the Data to Chart box selects. For type
    // 1 it takes a single value, and the tab swaps its axis controls for the pie controls.
    ASSERT_TRUE(PickById(FindControl<QComboBox>(charting, CReport_ChartTab::kType), 1));
    EXPECT_FALSE(charting->DataToChart()->IsMultiSelect()) << "a pie charts one value";
    // isVisibleTo asks whether the control would show if the tab did, so the answer reflects the
    // swap of controls and does not depend on the window being on screen.
    EXPECT_TRUE(FindControl<QCheckBox>(charting, CReport_ChartTab::kShowPercents)->isVisibleTo(charting));
    EXPECT_FALSE(FindControl<QCheckBox>(charting, CReport_ChartTab::kShowGrid)->isVisibleTo(charting));
    ASSERT_TRUE(PickToChart(charting, 92)) << "the found-by count is offered";
    EXPECT_FALSE(charting->DataToChart()->view()->isVisible()) << "the choice closed the list";
    CAdvDynamicArray charted;
    charting->DataToChart()->GetCheckedIds(charted);
    EXPECT_EQ(Ids(charted), std::vector<int32_t>{92});
    ClickAndType(FindControl<QLineEdit>(charting, CReport_ChartTab::kTitle), "Finders");
    EXPECT_EQ(charts->item(0)->text().toStdString(), "Finders") << "the list follows the title";
    // A size that does not read keeps the user on the tab, named, with the text as typed.
    auto* width = FindControl<QLineEdit>(charting, CReport_ChartTab::kWidth);
    ClickAndType(width, "3OO");
    // ClickTab reports that the tab was found and clicked, not that the page changed. It is true
    // here although the editor keeps the user on the charting tab, so the current page is checked
    // separately.
    ASSERT_TRUE(ax::testing::ClickTab(tabs, QStringLiteral("Sorting")));
    EXPECT_EQ(tabs->currentWidget(), charting);
    // This is the check that the text reads as a number at all, with the limits of a 16-bit
    // integer. The chart's own limits, 200 to 1024 for the width, are a second check made by the
    // tab's Validate; "3OO" is written with letters and already stops at the first.
    EXPECT_EQ(services_->Texts(), std::vector<std::string>{"\"3OO\" is not a whole number. Width takes a whole "
                                                           "number from -32768 to 32767."});
    EXPECT_EQ(width->text(), QStringLiteral("3OO"));
    services_->boxes.clear();
    // 300 lies within the width limits of 200 to 1024 and the 200 typed next within the height
    // limits of 175 to 768, so the next change of tab is let through.
    ClickAndType(width, "300");
    ClickAndType(FindControl<QLineEdit>(charting, CReport_ChartTab::kHeight), "200");
    // Another tab: the chart is valid, so the editor lets the user go.
    ASSERT_TRUE(ax::testing::ClickTab(tabs, QStringLiteral("Sorting")));
    EXPECT_NE(tabs->currentWidget(), charting);
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
    ax::testing::ClickOnScreen(FindControl<QPushButton>(window, kCtlOkAdd));
    Settle();
    ASSERT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
    window->Close();
    Settle();

    std::unique_ptr<CReport> stored = StoredReport("Finders pie");
    ASSERT_NE(stored, nullptr);
    auto* distrib = dynamic_cast<CDistribReport*>(stored.get());
    ASSERT_NE(distrib, nullptr);
    EXPECT_EQ(distrib->m_reportOn, 1);
    EXPECT_EQ(distrib->m_userAction, 1);
    EXPECT_STREQ(distrib->m_styleSheet.m_name.GetCString(), "NonDetailReport.xslt");
    ASSERT_EQ(distrib->m_charts.CountActive(), 1);
    const CReportChart* chart = distrib->m_charts.GetChart(1);
    EXPECT_EQ(chart->m_chartType, 1);
    EXPECT_STREQ(chart->m_title.GetCString(), "Finders");
    EXPECT_EQ(chart->m_width, 300);
    ASSERT_EQ(chart->m_dataProviders.GetCount(), 1);
    EXPECT_EQ(chart->m_dataProviders.GetValueAt(1), 92);

    // The report type dialog is still recorded from the start of the test. Emptying the list first
    // makes any entry found after the preview one that the run itself opened.
    shown_.clear();
    CReportBody* output = PreviewThroughTheList(stored->m_recordId);
    ASSERT_NE(output, nullptr) << ::testing::PrintToString(services_->Texts());
    EXPECT_TRUE(shown_.empty()) << "no style sheet was asked for: " << ::testing::PrintToString(shown_);
    ASSERT_EQ(output->GraphicFiles().size(), 1u);
    // Only the file name is searched for in the page, so the check holds whether the page refers
    // to the picture by a full or a relative path.
    const std::string picture = std::filesystem::path(output->GraphicFiles().front()).filename().string();
    std::ifstream page(output->PageFiles().front(), std::ios::binary);
    const std::string html((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
    EXPECT_NE(html.find(picture), std::string::npos) << "the page shows its chart\n" << html;
    // The name in the page proves only the reference. Loading the file gives a null image if it
    // does not exist or cannot be decoded, so this shows that a picture was really written.
    EXPECT_FALSE(QImage(QString::fromStdString(output->GraphicFiles().front())).isNull());
    EXPECT_NE(output->View().GetHtmlCtrl()->toPlainText().toStdString().find("Found by User"), std::string::npos);
    output->Close();
    Settle();
}

// A report saved to choose its sheet at run time asks at its first run; the
// sheet chosen there is kept with the report, so the next run asks nothing.
TEST_F(ReportEditorServersTest, AStyleSheetChosenWhenTheReportRunsIsKeptWithTheReport) {
    CReportViewWindow* window = NewReport(kReportTypeDistribution);
    ASSERT_NE(window, nullptr);
    QTabWidget* tabs = window->ReportView().GetTabControl();
    ClickAndType(FindControl<QLineEdit>(window, CReportView::kName), "Asked once");
    ClickAndType(FindControl<QLineEdit>(window, CReportView::kTitle), "Who found the defects");
    ASSERT_TRUE(ax::testing::ClickTab(tabs, QStringLiteral("Options")));
    auto* options = FindControl<CReport_OptionsTab>(window, CDistribReport_OptionTab::kTemplate);
    ASSERT_TRUE(ax::testing::PickComboEntry(options->SheetBox(), QStringLiteral("<choose at run time>")));
    // An empty sheet name stands for choosing at run time. The same test on the stored report
    // below shows that the server keeps it empty and does not fill in the kind's own sheet.
    EXPECT_TRUE(options->Sheet().m_name.IsEmpty());
    ax::testing::ClickOnScreen(FindControl<QPushButton>(window, kCtlOkAdd));
    Settle();
    ASSERT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
    window->Close();
    Settle();
    std::unique_ptr<CReport> stored = StoredReport("Asked once");
    ASSERT_NE(stored, nullptr);
    ASSERT_TRUE(stored->m_styleSheet.m_name.IsEmpty());

    shown_.clear();
    actions_.push_back([](QDialog* dialog) {
        EXPECT_EQ(FindControl<QLabel>(dialog, CReportMissingStylesheetDlg::kProblem)->text().toStdString(),
                  "The selected report does not have a specified stylesheet.");
        EXPECT_TRUE(ax::testing::PickComboEntry(
            FindControl<QComboBox>(dialog, CReportMissingStylesheetDlg::kStyleSheet),
            QStringLiteral("NonDetailReport.xslt")));
        ax::testing::ClickOnScreen(FindControl<QPushButton>(dialog, kIdOk));
    });
    CReportBody* output = PreviewThroughTheList(stored->m_recordId);
    ASSERT_NE(output, nullptr) << ::testing::PrintToString(services_->Texts());
    // Exactly one dialog opened, and the empty actions_ shows that the callback really ran;
    // without that, the checks inside the callback could have been passed over unnoticed.
    EXPECT_EQ(shown_, std::vector<std::string>{"384"});
    EXPECT_TRUE(actions_.empty());
    output->Close();
    Settle();
    // No editor window is open at this point, so a name read back from the server can only have
    // been stored by the run itself.
    stored = StoredReport("Asked once");
    ASSERT_NE(stored, nullptr);
    EXPECT_STREQ(stored->m_styleSheet.m_name.GetCString(), "NonDetailReport.xslt") << "kept with the report";

    // No callback is queued for the second run. The record id is the same, so the sheet kept with
    // the stored report is the one thing that changed between the two runs.
    shown_.clear();
    output = PreviewThroughTheList(stored->m_recordId);
    ASSERT_NE(output, nullptr) << ::testing::PrintToString(services_->Texts());
    EXPECT_TRUE(shown_.empty()) << "the second run asks nothing: " << ::testing::PrintToString(shown_);
    output->Close();
    Settle();
}

// The tabs' checks: each refusal keeps the window open on its tab and says
// exactly why; what is allowed passes.
TEST_F(ReportEditorServersTest, TheTabsRefuseWhatCannotBeSavedAndSayWhy) {
    // Charts: the next free number names a new chart; one message lists every
    // fault of the first invalid chart; column totals go only alone.
    CReportViewWindow* window = NewReport(kReportTypeDistribution);
    ASSERT_NE(window, nullptr);
    auto* charting = ShowTab<CReport_ChartTab>(window, CReport_ChartTab::kTemplate);
    auto* charts = FindControl<QListWidget>(charting, CReport_ChartTab::kCharts);
    auto* title = FindControl<QLineEdit>(charting, CReport_ChartTab::kTitle);
    auto* newChart = FindControl<QPushButton>(charting, CReport_ChartTab::kNewChart);
    newChart->click();
    newChart->click();
    // The second chart, Chart_2, is the current one and takes the title Chart_3, which frees the
    // number 2. The third New Chart must therefore be called Chart_2; naming by the count of
    // charts would give Chart_3 twice.
    title->setText(QStringLiteral("Chart_3"));
    newChart->click();
    ASSERT_EQ(charts->count(), 3);
    EXPECT_EQ(charts->item(2)->text().toStdString(), "Chart_2");
    FindControl<QPushButton>(charting, CReport_ChartTab::kDeleteChart)->click();
    ASSERT_EQ(charts->count(), 2);
    EXPECT_EQ(charts->currentRow(), 1) << "deleting the last chart selects the one before";
    charts->setCurrentRow(0);
    // 800 is over the greatest height of 768, 150 is under the least width of 200, and no value is
    // ticked, so the first chart has three faults for one message. The second chart has no value
    // either, but the message stops at the first invalid chart.
    FindControl<QLineEdit>(charting, CReport_ChartTab::kHeight)->setText(QStringLiteral("800"));
    FindControl<QLineEdit>(charting, CReport_ChartTab::kWidth)->setText(QStringLiteral("150"));
    EXPECT_FALSE(charting->Validate());
    ASSERT_EQ(services_->boxes.size(), 1u);
    EXPECT_EQ(services_->boxes[0].text,
              "The Chart_1 chart is not valid:\n\tThe chart height must be between 175 and 768.\n"
              "\tThe chart width must be between 200 and 1024.\n\tYou must select a value for the Data to Chart "
              "field.\n");
    services_->boxes.clear();
    FindControl<QLineEdit>(charting, CReport_ChartTab::kHeight)->setText(QStringLiteral("300"));
    FindControl<QLineEdit>(charting, CReport_ChartTab::kWidth)->setText(QStringLiteral("300"));
    // The two ticks add up in the multi-select box. The sizes are valid by now, so the combination
    // is the one fault left for the message.
    ASSERT_TRUE(TickToChart(charting, kChoiceColumnTotals));
    ASSERT_TRUE(TickToChart(charting, 92));
    EXPECT_FALSE(charting->Validate());
    ASSERT_EQ(services_->boxes.size(), 1u);
    EXPECT_NE(services_->boxes[0].text.find("cannot have column totals selected in combination"), std::string::npos)
        << services_->boxes[0].text;
    services_->boxes.clear();
    // Column totals alone are a choice while totals are included.
    charting->DataToChart()->SetAllChecks(false);
    ASSERT_TRUE(TickToChart(charting, kChoiceColumnTotals));
    // Selecting the second row stores what was ticked for the first chart. The second chart never
    // got a value and would fail the check, so it is deleted and Validate judges the first chart
    // alone.
    charts->setCurrentRow(1);
    FindControl<QPushButton>(charting, CReport_ChartTab::kDeleteChart)->click();
    EXPECT_TRUE(charting->Validate()) << ::testing::PrintToString(services_->Texts());

    // Two special data items cannot be counted against each other.
    auto* reportOn = ShowTab<CDistribReport_ReportOnTab>(window, CDistribReport_ReportOnTab::kTemplate);
    FindControl<QRadioButton>(reportOn, CDistribReport_ReportOnTab::kItemByItem)->click();
    ASSERT_TRUE(Choose(FindControl<QComboBox>(reportOn, CDistribReport_ReportOnTab::kFirstItem), 89));
    ASSERT_TRUE(Choose(FindControl<QComboBox>(reportOn, CDistribReport_ReportOnTab::kSecondItem), 90));
    EXPECT_FALSE(reportOn->Validate());
    EXPECT_EQ(services_->Texts(), std::vector<std::string>{"The two data items you have selected for this report "
                                                           "cannot be selected together in the same report.\n"});
    services_->boxes.clear();
    // The first item stays at 89 and only the second goes from 90 to 4, which shows that the pair
    // was refused and not 89 itself.
    ASSERT_TRUE(Choose(FindControl<QComboBox>(reportOn, CDistribReport_ReportOnTab::kSecondItem), 4));
    EXPECT_TRUE(reportOn->Validate());
    // Closed without saving.
    services_->AnswerNext(kIdNo);
    window->Close();
    Settle();
    services_->boxes.clear();

    // A list report: a secondary sort field needs a primary one; a font size
    // of 3 is refused and "<use xsl>" everywhere is accepted; a list without
    // fields is refused.
    window = NewReport(kReportTypeList);
    ASSERT_NE(window, nullptr);
    // Name and title are filled in so that the empty field list is the one reason left to refuse
    // the save. Comparing the full list of texts also proves that no second message was shown.
    Type(window, "Checks", "Checks");
    FindControl<QPushButton>(window, kCtlOkAdd)->click();
    Settle();
    EXPECT_EQ(services_->Texts(), std::vector<std::string>{"You must add at least one field to the 'Fields in report' "
                                                           "list to save this report."});
    services_->boxes.clear();
    auto* reportOnList = ShowTab<CListReport_ReportOnTab>(window, CListReport_ReportOnTab::kTemplate);
    EXPECT_EQ(window->ReportView().GetTabControl()->currentWidget(), reportOnList) << "the refusing tab is shown";
    AddField(reportOnList, 1);
    AddField(reportOnList, 2);
    auto* sorting = ShowTab<CReport_SortingTab>(window, CReport_SortingTab::kTemplate);
    ASSERT_TRUE(Choose(sorting->Secondary(), 1));
    EXPECT_FALSE(sorting->Validate());
    EXPECT_EQ(services_->Texts(), std::vector<std::string>{"You must select a primary sort field if there is a "
                                                           "secondary sort field specified.\n"});
    services_->boxes.clear();
    ASSERT_TRUE(Choose(sorting->Primary(), 2));
    EXPECT_TRUE(sorting->Validate());
    auto* formatting = ShowTab<CReport_ColumnFormattingTab>(window, CReport_ColumnFormattingTab::kTemplate);
    auto* size = FindControl<QLineEdit>(formatting, CReport_ColumnFormattingTab::kSize);
    // The size box edits the format of the selected area or column, so one must be current before
    // the text below has anything to apply to.
    ASSERT_NE(formatting->CurrentFormat(), nullptr);
    size->setText(QStringLiteral("3"));
    EXPECT_FALSE(formatting->Validate());
    EXPECT_EQ(services_->Texts(), std::vector<std::string>{"You must enter a font size between 4 and 96."});
    services_->boxes.clear();
    // Each number box must take the "<use xsl>" text in place of a number, or Validate below would
    // fail. The colour boxes that follow are editable combo boxes, so their text is set with
    // setEditText and need not be one of their entries.
    for (int id : {CReport_ColumnFormattingTab::kSize, CReport_ColumnFormattingTab::kHeight,
                   CReport_ColumnFormattingTab::kWidth, CReport_ColumnFormattingTab::kBorder,
                   CReport_ColumnFormattingTab::kPadding, CReport_ColumnFormattingTab::kSpacing})
        FindControl<QLineEdit>(formatting, id)->setText(QString::fromLatin1(kUseXslText));
    for (int id : {CReport_ColumnFormattingTab::kColor, CReport_ColumnFormattingTab::kBackground,
                   CReport_ColumnFormattingTab::kTableBackground})
        FindControl<QComboBox>(formatting, id)->setEditText(QString::fromLatin1(kUseXslText));
    EXPECT_TRUE(formatting->Validate()) << ::testing::PrintToString(services_->Texts());
    // Another record type empties the fields and resets the column formats.
    auto* types = FindControl<QComboBox>(reportOnList, CListReport_ReportOnTab::kTypes);
    ASSERT_TRUE(Choose(types, kReportRecordUser));
    EXPECT_TRUE(FieldIds(reportOnList->InReport()).empty());
    // The window owns this report and the pointer is only borrowed, so it is not used after Close.
    // Looking at the report as well as at the list box shows that the change of record type
    // reached the data and not just the screen.
    auto* report = dynamic_cast<CListReport*>(window->ReportView().Report());
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->m_columns.GetCount(), 0);
    EXPECT_FALSE(report->m_columnFormats.HasColumnFormats(1));
    // The changed report has not been saved, so the answer to the question on closing is queued
    // before Close is called.
    services_->AnswerNext(kIdNo);
    window->Close();
    Settle();
    services_->boxes.clear();

    // A detail report takes a sheet file of its own kind and record type only.
    window = NewReport(kReportTypeDetail);
    ASSERT_NE(window, nullptr);
    auto* options = ShowTab<CReport_OptionsTab>(window, CDetailReport_OptionTab::kTemplate);
    ASSERT_NE(options, nullptr);
    const std::string listSheet = PathOf("list.xslt"), defectSheet = PathOf("defects.xslt");
    // The stream is a temporary that closes at the end of its statement, so the sheet is fully on
    // disk before Browse reads it. The first sheet's template matches a non-detail report; the
    // second matches detail data and tests for a defect, as the tab's check wants.
    std::ofstream(listSheet) << "<xsl:template match=\"NorvaneReport\"/>";
    std::ofstream(defectSheet) << "<xsl:template match=\"AmbrixData\"><xsl:if test=\"defect\"/></xsl:template>";
    // The file dialog's answer is queued before the click that asks for it. A refused file leaves
    // no trace: the sheet name stays empty and the box returns to its first entry.
    services_->NextOpenChoice({listSheet});
    FindControl<QPushButton>(options, CReport_OptionsTab::kBrowse)->click();
    EXPECT_EQ(services_->Texts(), std::vector<std::string>{"The stylesheet selected is for a non-detail report.\n"
                                                           "Please select a stylesheet for a detail report.\n" +
                                                           listSheet + "\n"});
    EXPECT_TRUE(options->Sheet().m_name.IsEmpty());
    EXPECT_EQ(options->SheetBox()->currentIndex(), 0) << "back on <choose at run time>";
    services_->boxes.clear();
    services_->NextOpenChoice({defectSheet});
    FindControl<QPushButton>(options, CReport_OptionsTab::kBrowse)->click();
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
    EXPECT_EQ(options->Sheet().m_name.GetCString(), defectSheet);
    EXPECT_EQ(options->SheetBox()->currentText().toStdString(), defectSheet) << "the box shows the file's path";
    services_->AnswerNext(kIdNo);
    window->Close();
    Settle();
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
    // The sheet is copied into the report, so the one in the document's lookup data stays
    // untouched.
    report->m_styleSheet = *sheet;
    std::unique_ptr<CReport> owned(report);
    int32_t extra = 0;
    ASSERT_TRUE(document_->SaveItemToTrack(kRecordKindReport, report, 0, &extra))
        << ::testing::PrintToString(services_->Texts());
    // The report was saved straight through the document and not in the editor. The copy fetched
    // from the server supplies the record id by which the row is selected below.
    std::unique_ptr<CReport> stored = StoredReport("Finders");
    ASSERT_NE(stored, nullptr);

    CReportListWindow* list = OpenReportList();
    ASSERT_NE(list, nullptr);
    CAdvDynamicArray selection;
    selection.AppendValue(stored->m_recordId);
    list->GetListView()->SelectRecords(selection, false);
    list->UpdateCommandButtons();
    const std::string pdf = PathOf("finders.pdf");
    // The variable sends the print to a file and has to be set before printing starts. The object
    // stays alive to the end of the test, so the setting also covers the job while it is waited
    // for.
    ax::testing::ScopedEnv toPdf("AX_PRINT_TO_PDF", pdf.c_str());
    list->PrintSelected();
    // Printing may go on after PrintSelected returns, so the file is read only when the jobs are
    // done.
    WaitForReportPrintJobs();
    Settle();
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
    const std::string printed = ax::testing::PdfText(pdf);
    // " +" asks for at least one blank, so "Found by UserTotals" run together would not match. The
    // row in the next check holds the three defects under "Unknown", with 3 as both the value and
    // the total.
    EXPECT_TRUE(std::regex_search(printed, std::regex("Found by User +Totals"))) << printed;
    EXPECT_TRUE(std::regex_search(printed, std::regex("Unknown +3 +3"))) << printed;
}

// Print of a viewed report runs its definition on the server as a detail
// report of reports, with the local options' style sheet for it.
TEST_F(ReportEditorServersTest, PrintOfAViewedReportPrintsItsDefinition) {
    // The report is saved through the document without any columns, so the editor's rule that a
    // list report needs a field is not applied. That is enough here, since its definition is
    // printed and not its rows.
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
    // The sheet must be in the local options before the print command is sent. It comes from the
    // detail sheets because the definition is printed as a detail report, although the report
    // itself is a list report.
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
    // The command goes straight to the view, as a menu choice would reach it. The print options
    // dialog it opens is answered by the callback queued just before.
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
    // An unset and an empty variable both skip the test, so a normal run writes no pictures.
    // GTEST_SKIP leaves the function at once, before the folder name is used.
    if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "AX_SCREENSHOT_DIR names no folder for the pictures";
    QApplication::setWindowIcon(ApplicationIcon());
    std::filesystem::create_directories(folder);
    Manager()->OpenRecordWindow(kRecordKindReport, 3, nullptr, 1, false, nullptr, kReportTypeDistribution);
    Settle();
    CReportViewWindow* window = TopReportWindow();
    ASSERT_NE(window, nullptr);
    Type(window, "Finders", "Who found the defects");
    auto* charting = ShowTab<CReport_ChartTab>(window, CReport_ChartTab::kTemplate);
    ASSERT_NE(charting, nullptr);
    FindControl<QPushButton>(charting, CReport_ChartTab::kNewChart)->click();
    FindControl<QLineEdit>(charting, CReport_ChartTab::kTitle)->setText(QStringLiteral("Finders"));
    TickToChart(charting, 92);
    // The fixed size gives the picture the same dimensions on each run. Settle then lets the
    // layout follow the new size before the window is grabbed.
    window->resize(760, 560);
    Settle();
    // grab() renders the widget itself and not the screen, so other windows cannot cover it. save
    // returns false if the file cannot be written, which fails the test instead of leaving an old
    // picture unnoticed.
    EXPECT_TRUE(window->grab().save(
        QString::fromStdString((std::filesystem::path(folder) / "report-editor.png").string()), "PNG"));
}

}  // namespace
