// The filter record window and its restriction grid on an offscreen frame:
// the rows check with its messages, adding, inserting, editing, viewing and
// deleting rows through the restriction dialog (answered through the
// services' dialog hook), the grid's in-place editors and scrolling, the
// purposes' controls, and the advanced find that works on a copy.
#include "client/records/filters/filter_view.h"

#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

#include "client/records/filters/filter_grid.h"
#include "client/records/filters/filter_windows.h"
#include "client/shell/framework/window_installation.h"
#include "client/records/filters/restriction_dialog.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/print_options.h"
#include "client/shell/framework/widget_services.h"
#include "messages/ax_filter_messages.h"
#include "messages/ax_record_list_messages.h"
#include "model/defect_filter.h"
#include "model/field_security.h"
#include "model/filter.h"
#include "model/filter_list.h"
#include "model/record_kinds.h"
#include "model/report.h"
#include "model/report_data.h"
#include "testing/filter_rows.h"
#include "testing/qt/dialog_script.h"
#include "testing/qt/loopback_frame_fixture.h"
#include "testing/qt/test_lookup.h"

namespace {

using namespace ax::client;
using ax::testing::kTestFieldNumber;
using ax::testing::kTestFieldSummary;

using RowSpec = ax::testing::ContainsRow;

// A filter of rows, each a "contains" restriction on the summary.
std::unique_ptr<CDefectFilter> MakeFilter(const std::vector<RowSpec>& rows, int32_t id = 12,
                                          const char* name = "Mine") {
    // Row ids and names matter to the callers: id 12 stands for a stored filter, while the print
    // test passes -1 for a filter with nothing stored. The caller owns the result; the rows are
    // appended in the order given, each as a restriction on the summary field.
    auto filter = std::make_unique<CDefectFilter>();
    filter->m_recordId = id;
    filter->m_name.Assign(name);
    filter->m_owner = 7;
    filter->m_accessStatus = kFilterPrivate;
    ax::testing::AppendContainsRows(*filter, kTestFieldSummary, rows);
    return filter;
}

// Joins the loopback frame, which supplies the document and its server answers, with the dialog
// script, which answers dialogs from the queue in actions_. A test queues an answer first and then
// clicks the button that opens the dialog, because the dialog is run from within that click.
class FilterViewTest : public ax::testing::LoopbackFrameTest, public ax::testing::DialogScript {
protected:
    // The base comes first because the window installation and the dialog script build on the
    // frame it sets up. TearDown goes the other way round, so the script stops before the frame
    // goes. MakeFilterTurnsTheFindIntoANewPrivateFilterWithItsRows calls both by hand, so the pair
    // must stay repeatable within one test.
    void SetUp() override {
        LoopbackFrameTest::SetUp();
        InstallFilterWindows(windows_);
        StartDialogScript();
    }
    void TearDown() override {
        StopDialogScript();
        LoopbackFrameTest::TearDown();
    }

    // Kept as a member so that a test can still change the installation after SetUp, as the print
    // test does when it puts in its own preview output.
    WindowInstallation windows_;

    // The rights and fields are set by altering the logon reply before the client gets it, so they
    // must be known when the document is opened. The lambda copies both lists and so does not
    // depend on the lifetime of the parameters.
    void Open(std::vector<int32_t> denied = {}, Answer answer = {}, std::vector<int32_t> hidden = {}) {
        OpenDocument(answer, [denied, hidden](CAXRequestLogonResp& logon) {
            // The reply already holds a lookup; it is freed before its pointer is overwritten with
            // the test's lookup, which has the summary and number fields that the tests use.
            delete logon.m_payload.lookup.object;
            logon.m_payload.lookup.object = ax::testing::MakeTestLookup();
            for (int32_t right : denied) logon.m_payload.deniedRights.object->AppendValue(right);
            auto* security = new CFieldSecurityList();
            for (int32_t field : hidden) {
                // Hidden for adding and for editing alike, so the field is hidden whichever of the
                // two securities a window consults.
                security->SetFieldSecurity(field, kFieldSecurityAdd, kFieldHidden);
                security->SetFieldSecurity(field, kFieldSecurityEdit, kFieldHidden);
            }
            logon.m_payload.fieldSecurity.object = security;
        });
    }
    // The filter window over a copy of the filter in the mode (purpose by extra).
    CFilterViewWindow* Window(const std::unique_ptr<CDefectFilter>& owned, int32_t mode, int32_t extra = 0) {
        // Callers often pass a temporary, whose filter dies at the end of the calling statement.
        // That is enough, since the window is set up before this returns and the view clones the
        // filter in modes 1 and 2 and makes a new one otherwise. Nothing may use the passed
        // pointer afterwards.
        const CDefectFilter& filter = *owned;
        auto* ids = new CAdvDynamicArray();
        ids->AppendValue(filter.m_recordId);
        // The navigation list holds just this one id and the position 1 means its first entry, as
        // these lists count from 1. The list is allocated here and never freed here; the true
        // passed with it hands it over. The const_cast only meets the parameter's type.
        Manager()->OpenRecordWindow(kRecordKindDefectFilter, mode, ids, 1, true,
                                    const_cast<CDefectFilter*>(&filter), extra);
        Settle();
        // The last window is taken as the one just opened. The print test relies on this, as its
        // first window is still open when it opens the second.
        auto windows = RecordWindows<CFilterViewWindow>();
        return windows.empty() ? nullptr : windows.back();
    }
    static CDefectFilterView& View(CFilterViewWindow* w) { return w->FilterView(); }
    static QPushButton* Button(CFilterViewWindow* w, int id) { return FindControl<QPushButton>(w, id); }
    static std::string CellText(CFilterViewWindow* w, int id) {
        return FindControl<QLabel>(w, id)->text().toStdString();
    }
    // isHidden looks at the widget's own hidden flag, not at whether it can be seen, so a cell
    // scrolled out of the grid still counts as shown.
    static bool CellShown(CFilterViewWindow* w, int id) { return !FindControl<QWidget>(w, id)->isHidden(); }

    // The restriction dialog's next answer: a "contains" restriction on the
    // summary with this text.
    void AnswerContains(const std::string& text) {
        // The text is captured by value because the action runs later, when the dialog comes up
        // and the caller's string may be gone.
        actions_.push_back([text](QDialog* d) {
            auto* dialog = dynamic_cast<CFilterRestrictionDlg*>(d);
            // The field is found by its number, stored as the item's data, so the order of the
            // fields in the box does not matter.
            dialog->Fields()->setCurrentIndex(dialog->Fields()->findData(kTestFieldSummary));
            FindControl<QLineEdit>(dialog, 1217)->setText(QString::fromStdString(text));
            FindControl<QPushButton>(dialog, 1)->click();
        });
    }
    // The dialog's next answer: OK as it stands.
    void AnswerOk() {
        actions_.push_back([](QDialog* d) { FindControl<QPushButton>(d, 1)->click(); });
    }
    static std::vector<std::string> Searches(const CDefectFilter* filter) {
        std::vector<std::string> out;
        // Rows count from 1, unlike the grid's selection, which counts from 0. A null filter gives
        // an empty list, and a row with another kind of restriction gives "?", so the positions of
        // the other rows stay right in a comparison.
        for (int32_t i = 1; filter != nullptr && i <= filter->GetRowCount(); ++i) {
            auto* contains = dynamic_cast<const CStringContainsRestriction*>(filter->GetRow(i)->m_restriction);
            out.push_back(contains != nullptr ? contains->m_search.GetCString() : "?");
        }
        return out;
    }
};

TEST_F(FilterViewTest, TheRowsCheckGivesTheFirstFaultsMessage) {
    Open();
    // The first two numbers of a row are its opening and closing parentheses. In the second case
    // the balance runs 1, 0, 0 and ends even; {1, 0} ends at 1, too many open, and {0, 1} ends at
    // -1, too many closed. A filter without rows counts as valid.
    const struct {
        std::vector<RowSpec> rows;
        const char* message;
    } cases[] = {
        {{}, "The filter criteria is valid"},
        {{{1, 0, kConnectorAnd}, {0, 1, kConnectorOr}, {}}, "The filter criteria is valid"},
        {{{1, 0}}, "There are more open parenthesis than close parenthesis"},
        {{{0, 1}}, "There are more close parenthesis than open parenthesis"},
    };
    for (const auto& c : cases) {
        // Cleared before the window opens, so a message shown while opening would also break the
        // comparison with the single expected text.
        services_->boxes.clear();
        CFilterViewWindow* window = Window(MakeFilter(c.rows), 1);
        ASSERT_NE(window, nullptr);
        Button(window, CDefectFilterView::kValidate)->click();
        EXPECT_EQ(services_->Texts(), (std::vector<std::string>{c.message})) << c.message;
        // The filter was not changed, so closing has no unsaved changes to ask about, and the next
        // case starts with its own window.
        window->Close();
        Settle();
    }
}

TEST_F(FilterViewTest, AFilterWithoutRowsSavesAndAnEmptyNameIsRefused) {
    int saved = 0;
    Open({}, [](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
        if (request.GetType() != kAXTypeSaveItemToTrack) return nullptr;
        return ax::testing::ReplyTo<CAXRequestResponse>(request);
    });
    CFilterViewWindow* window = Window(MakeFilter({}), 0);
    ASSERT_NE(window, nullptr);
    // The host's wait cursor count serves as the measure of requests sent. It is read after the
    // window has opened, so the traffic of opening does not count.
    const int before = host_->waitCursorPairs;
    // Three spaces, not an empty text: the name is trimmed before the check, so this must be
    // refused like an empty one.
    FindControl<QLineEdit>(window, 1126)->setText(QStringLiteral("   "));
    Button(window, kCtlOkAdd)->click();
    EXPECT_EQ(services_->Texts(),
              (std::vector<std::string>{"Please enter a unique name for this filter to distinguish it from other filters."}));
    EXPECT_EQ(host_->waitCursorPairs, before) << "nothing sent";
    FindControl<QLineEdit>(window, 1126)->setText(QStringLiteral("  Open items "));
    Button(window, kCtlOkAdd)->click();
    saved = host_->waitCursorPairs - before;
    EXPECT_EQ(saved, 1) << "one save";
    // The one box is still the refusal from the first click; the save itself shows none.
    EXPECT_EQ(services_->boxes.size(), 1u);
}

// One window is carried through all the steps, so each step starts from the rows and the selection
// the step before it left. Reordering them changes the expected lists.
TEST_F(FilterViewTest, RowsAreAddedInsertedEditedAndDeletedThroughTheRestrictionDialog) {
    Open();
    CFilterViewWindow* window = Window(MakeFilter({{0, 0, kConnectorAnd, 0, "a"}, {0, 0, kConnectorAnd, 0, "b"},
                                                   {0, 0, kConnectorAnd, 0, "c"}}),
                                       1);
    ASSERT_NE(window, nullptr);
    CDefectFilterView& view = View(window);
    // Add appends and leaves the selection on the first row.
    AnswerContains("d");
    Button(window, CDefectFilterView::kRowAdd)->click();
    EXPECT_EQ(Searches(view.Filter()), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(view.Grid()->GetSelectedRow(), 0);
    // Insert with the third row selected: the new row third, the old third selected.
    view.Grid()->SelectRow(2);
    AnswerContains("new");
    Button(window, CDefectFilterView::kRowInsert)->click();
    EXPECT_EQ(Searches(view.Filter()), (std::vector<std::string>{"a", "b", "new", "c", "d"}));
    // The selection is zero-based: 3 is the row "c", which the insert pushed down from 2. The same
    // row is GetRow(4) below.
    EXPECT_EQ(view.Grid()->GetSelectedRow(), 3);
    // Edit without a change keeps the row's own object.
    const CFieldRestriction* before = view.Filter()->GetRow(4)->m_restriction;
    AnswerOk();
    Button(window, CDefectFilterView::kRowEdit)->click();
    EXPECT_EQ(view.Filter()->GetRow(4)->m_restriction, before);
    // An edit that changes it replaces it.
    AnswerContains("C");
    // The new text differs from "c" in case alone, so the comparison that decides whether the row
    // changed must respect case; otherwise the old object would stay.
    Button(window, CDefectFilterView::kRowEdit)->click();
    EXPECT_EQ(Searches(view.Filter()), (std::vector<std::string>{"a", "b", "new", "C", "d"}));
    // Delete selects the first row.
    Button(window, CDefectFilterView::kRowDelete)->click();
    // The deleted row is "C", which shows that both edits left the selection on index 3.
    EXPECT_EQ(Searches(view.Filter()), (std::vector<std::string>{"a", "b", "new", "d"}));
    EXPECT_EQ(view.Grid()->GetSelectedRow(), 0);
    // Cancel in the dialog changes nothing.
    Button(window, CDefectFilterView::kRowAdd)->click();
    EXPECT_EQ(view.Filter()->GetRowCount(), 4);
    // The message after << is evaluated only when the expectation fails, that is when there is at
    // least one box, so the index 0 then exists.
    EXPECT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
}

TEST_F(FilterViewTest, TheGridsEditorsWriteIntoTheSelectedRow) {
    Open();
    auto filter = MakeFilter({{}, {}});
    // The value 7 is neither the AND nor the OR connector; it stands in the first row, which has a
    // row after it and therefore shows its connector.
    filter->GetRow(1)->m_connector = 7;
    CFilterViewWindow* window = Window(filter, 1);
    CDefectFilterView& view = View(window);
    const int firstConnector = CFilterGridView::kFirstConnectorCell;
    // A stored connector of another value reads AND, and becomes AND when the row is committed.
    view.Grid()->SelectRow(1);
    EXPECT_EQ(CellText(window, firstConnector), "AND");
    // The editors work on the selected row, so the first row must be selected again before they
    // are set.
    view.Grid()->SelectRow(0);
    auto* open = FindControl<QComboBox>(window, CFilterGridView::kOpenEditor);
    auto* close = FindControl<QComboBox>(window, CFilterGridView::kCloseEditor);
    auto* negate = FindControl<QCheckBox>(window, CFilterGridView::kNotEditor);
    // Each index of the parenthesis boxes is the count itself: index 4 gives m_openCount 4, and
    // index 2 below gives m_closeCount 2.
    open->setCurrentIndex(4);
    close->setCurrentIndex(2);
    negate->setChecked(true);
    view.Grid()->CommitEditors();
    EXPECT_EQ(view.Filter()->GetRow(1)->m_openCount, 4);
    EXPECT_EQ(view.Filter()->GetRow(1)->m_closeCount, 2);
    EXPECT_EQ(view.Filter()->GetRow(1)->m_not, 1);
    // The connector editor was never touched, yet 7 has become AND: a commit writes what the
    // editors show, including those the user left alone.
    EXPECT_EQ(view.Filter()->GetRow(1)->m_connector, kConnectorAnd);
    EXPECT_NE(FindControl<QLabel>(window, 1128)->text().indexOf(QStringLiteral("NOT")), -1)
        << "the text of the restrictions follows";
    // The last row never shows its connector, neither as a cell nor as an editor.
    view.Grid()->SelectRow(1);
    // A connector joins a row to the one after it. With two rows the second has none to join,
    // whether it is selected, as here, or not, as further down.
    EXPECT_FALSE(CellShown(window, CFilterGridView::kSecondConnectorCell));
    EXPECT_TRUE(FindControl<QComboBox>(window, CFilterGridView::kConnectorEditor)->isHidden());
    view.Grid()->SelectRow(0);
    // The label's text can be read even though the first row is selected and its editors stand in
    // for the cells.
    EXPECT_EQ(CellText(window, CFilterGridView::kFirstNotCell + 0), "X");
    EXPECT_FALSE(CellShown(window, CFilterGridView::kSecondConnectorCell));
    EXPECT_FALSE(FindControl<QComboBox>(window, CFilterGridView::kConnectorEditor)->isHidden());
}

TEST_F(FilterViewTest, TwelveRowsFillTheGridAndScrollingStopsAtTheLastRow) {
    Open();
    // Twelve default rows are the grid's limit, so both ways of adding a row must be off although
    // the window is in edit mode.
    std::vector<RowSpec> rows(12);
    CFilterViewWindow* window = Window(MakeFilter(rows), 1);
    CDefectFilterView& view = View(window);
    EXPECT_FALSE(Button(window, CDefectFilterView::kRowAdd)->isEnabled()) << "twelve rows cannot grow";
    EXPECT_FALSE(Button(window, CDefectFilterView::kRowInsert)->isEnabled());
    EXPECT_EQ(FindControl<QWidget>(window, CFilterGridView::kFirstCriteriaCell + 12), nullptr)
        << "no thirteenth row of cells";
    CFilterGridView* grid = view.Grid();
    // A grid too short for the rows scrolls; its end shows the last row at the bottom.
    grid->resize(grid->width(), 5 * grid->GetRowHeight() + 7);
    Settle();
    ASSERT_LT(grid->GetRowsThatFit(), 12);
    ASSERT_FALSE(grid->ScrollBar()->isHidden());
    // Row 40 does not exist; the request must end at the last row. As an example, take rows of 20
    // pixels filled by their cells: the grid is 107 high and the rows 240. An offset of 140 puts
    // the last row at 80 to 100, which passes; 120 leaves it below the edge and 160 too high.
    grid->ScrollToRow(40);
    const QWidget* last = FindControl<QWidget>(window, CFilterGridView::kFirstCriteriaCell + 11);
    EXPECT_LE(last->geometry().bottom(), grid->height());
    EXPECT_GE(last->geometry().top(), grid->height() - 2 * grid->GetRowHeight());
    EXPECT_EQ(grid->ScrollBar()->value() % grid->GetRowHeight(), 0) << "whole rows";
    // Scrolling moves the cells and hides none, so the ones outside the grid still count as shown
    // here.
    for (int r = 0; r < 12; ++r) EXPECT_TRUE(CellShown(window, CFilterGridView::kFirstCriteriaCell + r));
}

TEST_F(FilterViewTest, ViewModeMakesTheViewReadOnlyAndViewingARowKeepsIt) {
    Open();
    CFilterViewWindow* window = Window(MakeFilter({{}}), 2);
    EXPECT_TRUE(View(window).IsViewReadOnly());
    EXPECT_FALSE(Button(window, CDefectFilterView::kRowAdd)->isEnabled());
    EXPECT_FALSE(Button(window, CDefectFilterView::kRowEdit)->isEnabled());
    // Viewing a row stays possible in view mode, in contrast to the hidden field case, where this
    // button is off too.
    EXPECT_TRUE(Button(window, CDefectFilterView::kRowView)->isEnabled());
    EXPECT_TRUE(Button(window, CDefectFilterView::kValidate)->isHidden());
    EXPECT_FALSE(FindControl<QLineEdit>(window, 1126)->isEnabled());
    EXPECT_EQ(Button(window, kCtlCancelClose)->text(), QStringLiteral("Close"));
    EXPECT_STREQ(window->GetHelpTopic(), "View_filter.html");
    // The selected row's editors are shown but take no input.
    for (int editor : {CFilterGridView::kNotEditor, CFilterGridView::kOpenEditor, CFilterGridView::kCloseEditor}) {
        EXPECT_FALSE(FindControl<QWidget>(window, editor)->isHidden()) << editor;
        EXPECT_FALSE(FindControl<QWidget>(window, editor)->isEnabled()) << editor;
    }
    // Viewing a row shows the dialog read-only and keeps the row.
    const CFieldRestriction* before = View(window).Filter()->GetRow(1)->m_restriction;
    // The dialog is closed with OK, not Cancel, so the check after it shows that even OK leaves
    // the row's object in place when the dialog was opened for viewing.
    actions_.push_back([](QDialog* d) {
        auto* dialog = dynamic_cast<CFilterRestrictionDlg*>(d);
        EXPECT_FALSE(dialog->Fields()->isEnabled());
        FindControl<QPushButton>(d, 1)->click();
    });
    Button(window, CDefectFilterView::kRowView)->click();
    EXPECT_EQ(View(window).Filter()->GetRow(1)->m_restriction, before);
    // The script records the dialogs it has seen, so this proves that the one click opened exactly
    // one dialog.
    EXPECT_EQ(shown_, (std::vector<std::string>{"315"}));
}

TEST_F(FilterViewTest, AFilterOnAHiddenFieldShowsNoRowsAndCannotBeChanged) {
    // The hidden field is the summary, which the rows made by MakeFilter restrict. The message
    // below appears while the window opens, without a click.
    Open({}, {}, {kTestFieldSummary});
    CFilterViewWindow* window = Window(MakeFilter({{}, {}}), 1);
    EXPECT_EQ(services_->Texts(), (std::vector<std::string>{"The filter restrictions cannot be displayed due to field "
                                                            "level security.\nSome of the restrictions contain "
                                                            "hidden fields."}));
    EXPECT_TRUE(View(window).HasHiddenFields());
    // The window was opened in mode 1, for editing; the hidden field alone makes it read-only.
    EXPECT_TRUE(View(window).IsViewReadOnly());
    EXPECT_FALSE(CellShown(window, CFilterGridView::kFirstCriteriaCell));
    EXPECT_TRUE(FindControl<QLabel>(window, 1128)->text().isEmpty());
    for (int id : {CDefectFilterView::kRowAdd, CDefectFilterView::kRowView, CDefectFilterView::kRowEdit})
        EXPECT_FALSE(Button(window, id)->isEnabled()) << id;
    EXPECT_EQ(View(window).Filter()->GetRowCount(), 2) << "a saved filter keeps its rows";
    window->Close();
    Settle();
    // An advanced find drops them.
    services_->boxes.clear();
    // Kept in a variable because it is examined after the find has dropped its rows: 0 in the
    // window's copy, still 2 in the original.
    const auto hidden = MakeFilter({{}, {}});
    ASSERT_TRUE(OpenAdvancedFind(*document_, hidden.get()));
    Settle();
    EXPECT_EQ(View(RecordWindows<CFilterViewWindow>().back()).Filter()->GetRowCount(), 0);
    EXPECT_EQ(hidden->GetRowCount(), 2);
}

TEST_F(FilterViewTest, AnAdvancedFindWorksOnACopyAndExecutesItOnTheServer) {
    // The filter sent can be examined only at this point, so its shape is checked here: two rows
    // and the id -1 of an anonymous filter. Anything else is refused, and the test then cannot
    // reach its expected end.
    Open({}, [](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
        if (request.GetType() != kAXTypeAdvancedFindDefects) return nullptr;
        auto& find = static_cast<CAXRequestAdvancedFindDefects&>(request);
        const CFilter* filter = find.m_filter.object;
        if (filter == nullptr || filter->GetRowCount() != 2 || filter->m_recordId != -1)
            return ax::testing::RefuseWith(request, "an anonymous filter of two rows expected");
        return ax::testing::ReplyTo<CAXRequestResponse>(request);
    });
    const auto saved = MakeFilter({{}}, 12, "Saved one");
    ASSERT_TRUE(OpenAdvancedFind(*document_, saved.get()));
    Settle();
    CFilterViewWindow* window = RecordWindows<CFilterViewWindow>().back();
    EXPECT_EQ(window->GetPurpose(), kAdvancedFind);
    EXPECT_EQ(View(window).Filter()->m_recordId, -1);
    EXPECT_TRUE(View(window).Filter()->m_name.IsEmpty());
    EXPECT_TRUE(FindControl<QLineEdit>(window, 1126)->isHidden());
    EXPECT_EQ(Button(window, kCtlOkAdd)->text(), QStringLiteral("Execute"));
    EXPECT_FALSE(Button(window, CDefectFilterView::kMakeFilter)->isHidden());
    EXPECT_STREQ(window->GetHelpTopic(), "Advanced_find.html");
    // A second Advanced Find brings the open one forward.
    ASSERT_TRUE(OpenAdvancedFind(*document_, nullptr));
    EXPECT_EQ(RecordWindows<CFilterViewWindow>().size(), 1u);
    // The copy starts with the saved filter's single row, so this one makes the two rows the
    // server answer demands, while the saved filter must still have 1 at the end.
    AnswerContains("crash");
    Button(window, CDefectFilterView::kRowAdd)->click();
    Button(window, kCtlOkAdd)->click();
    Settle();
    EXPECT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
    EXPECT_TRUE(RecordWindows<CFilterViewWindow>().empty()) << "executed and closed";
    // The window is gone by now, so the document must hold the executed filter on its own.
    ASSERT_NE(document_->GetFindFilter(), nullptr);
    EXPECT_EQ(document_->GetFindFilter()->GetRowCount(), 2);
    EXPECT_EQ(saved->GetRowCount(), 1) << "the saved filter is untouched";
    EXPECT_EQ(std::string(saved->m_name.GetCString()), "Saved one");
}

TEST_F(FilterViewTest, AStoredFilterPrintsAsItsDetailReport) {
    Open({}, [](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
        if (request.GetType() != kAXTypeGetItemToTrackList) return nullptr;
        auto& ask = static_cast<CAXRequestGetItemToTrackList&>(request);
        // The request must ask for exactly one record, number 12, the id of the filter in the
        // window; GetValueAt counts from 1.
        if (ask.m_kind != kRecordKindDefectFilter || ask.m_recordIds.GetCount() != 1 ||
            ask.m_recordIds.GetValueAt(1) != 12)
            return ax::testing::RefuseWith(request, "filter 12 expected");
        auto reply = ax::testing::ReplyTo<CAXRequestGetItemToTrackListResp>(request);
        reply->m_listKind = kRecordKindDefectFilter;
        reply->m_list.object = new CDefectFilterList();
        // release gives up ownership, so the list in the reply is now responsible for the filter.
        reply->m_list.object->Add(MakeFilter({{}}, 12, "Printed").release());
        return reply;
    });
    // What the preview is handed, to run on the server (which this test has not).
    std::string previewed;
    ItemReportOutput output;
    // The output captures previewed by reference and must therefore not be called once this test
    // has ended. It takes ownership of the report data and frees it on return; wrong data returns
    // early and leaves previewed empty, which fails the comparison below.
    output.preview = [&](CDBDoc*, CAXReportData* data, const std::string& name) -> TWindow* {
        std::unique_ptr<CAXReportData> owned(data);
        auto* detail = dynamic_cast<CAXItemDetailReportData*>(data);
        auto* report = detail != nullptr ? dynamic_cast<CDetailReport*>(detail->GetReport()) : nullptr;
        auto* filters =
            detail != nullptr ? dynamic_cast<CDefectFilterList*>(detail->GetRecordList()) : nullptr;
        if (report == nullptr || filters == nullptr || filters->GetCount() != 1) return nullptr;
        // The parts give "Filters" + ": " + "8" + " " + "Printed", which ties the window's name
        // for the report, its record type and the record fetched from the server into one string.
        previewed = name + ": " + std::to_string(report->m_recordType) + " " +
                    static_cast<CDefectFilter*>(filters->GetItem(1))->m_name.GetCString();
        return nullptr;
    };
    windows_.PrintOutput(std::move(output));
    CFilterViewWindow* window = Window(MakeFilter({{}}, 12, "Printed"), 2);
    CCmdUI ui(kCmdPrint);
    // The same call has two uses: with a CCmdUI it only asks whether the command is available, and
    // with nullptr, as further down, it carries the command out.
    ASSERT_TRUE(View(window).OnCmdMsg(kCmdPrint, &ui));
    EXPECT_TRUE(ui.IsEnabled());
    // Queued before the command, since the print options dialog comes up while the command runs.
    // Button 1301 leads to the preview output set above.
    actions_.push_back([](QDialog* d) { FindControl<QPushButton>(d, 1301)->click(); });
    View(window).OnCmdMsg(kCmdPrint, nullptr);
    Settle();
    EXPECT_EQ(shown_, (std::vector<std::string>{"238"}));
    EXPECT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
    EXPECT_EQ(previewed, "Filters: 8 Printed") << "the stored filter as a detail report of filters";
    // A new filter has nothing stored to print.
    CFilterViewWindow* fresh = Window(MakeFilter({}, -1), 0);
    CCmdUI none(kCmdPrint);
    View(fresh).OnCmdMsg(kCmdPrint, &none);
    EXPECT_FALSE(none.IsEnabled());
}

TEST_F(FilterViewTest, MakeFilterTurnsTheFindIntoANewPrivateFilterWithItsRows) {
    for (bool mayAdd : {false, true}) {
        // Right 18 is the one Make Filter needs: denied in the first round, the button is off;
        // with nothing denied in the second, it can be clicked.
        Open(mayAdd ? std::vector<int32_t>{} : std::vector<int32_t>{18});
        const auto start = MakeFilter({{}, {}}, 12, "Start");
        ASSERT_TRUE(OpenAdvancedFind(*document_, start.get()));
        Settle();
        CFilterViewWindow* window = RecordWindows<CFilterViewWindow>().back();
        EXPECT_EQ(Button(window, CDefectFilterView::kMakeFilter)->isEnabled(), mayAdd);
        if (mayAdd) {
            Button(window, CDefectFilterView::kMakeFilter)->click();
            EXPECT_EQ(window->GetPurpose(), kFilterRecord);
            // The converted window is in mode 3, not in mode 0 of an ordinary new filter, as it
            // must keep the rows already composed.
            EXPECT_EQ(View(window).GetMode(), 3);
            EXPECT_FALSE(FindControl<QLineEdit>(window, 1126)->isHidden());
            EXPECT_EQ(FindControl<QComboBox>(window, 1238)->currentData().toInt(), kFilterPrivate);
            EXPECT_EQ(View(window).Filter()->GetRowCount(), 2) << "the rows stay";
            EXPECT_EQ(Button(window, kCtlOkAdd)->text(), QStringLiteral("Add"));
            // The converted window no longer counts as an advanced find, although it is the same
            // window and still open.
            EXPECT_EQ(Manager()->FindAdvancedFindWindow(), nullptr);
        }
        // Rights come with the logon, so the next round needs a fresh frame. SetUp follows at once
        // because the test framework calls TearDown once more after the last round and must find a
        // frame to take down.
        TearDown();
        SetUp();
    }
}

}  // namespace
