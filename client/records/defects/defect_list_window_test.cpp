// The defect list window and its list control on an offscreen frame over a
// document without a server (the list data in its cache): commands by
// rights and selection, the records a view or edit opens, the default
// action, state icons and greyed rows, the column and row menus, lookup
// changes, change notices and dropped bug-reporter files.
#include "client/records/defects/defect_list_window.h"
#include "client/shell/framework/window_installation.h"

#include <fstream>

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "client/shell/document/ax_cache.h"
#include "client/shell/framework/framework_test_fixture.h"
#include "client/shell/framework/item_dlg.h"
#include "client/shell/framework/print_options.h"
#include "client/shell/framework/widget_services.h"
#include "foundation/values/ax_dropdown.h"
#include "model/change_notification.h"
#include "testing/env.h"
#include "model/defect.h"
#include "model/defect_test_fixture.h"
#include "model/defect_workflow.h"
#include "model/display_settings.h"
#include "model/field_definition.h"
#include "model/field_security.h"
#include "model/record_list.h"
#include "model/report.h"
#include "model/report_data.h"

namespace {

using namespace ax::client;
using ax::testing::DocumentFrameTest;

// Bits of a row's flags, handed through Row::flags to the list unchanged. The icon test combines
// them with further state bits: 0x2000 | kClosed gives 0x6000.
constexpr uint32_t kClosed = 0x4000;
constexpr uint32_t kMine = 0x8000;

// Each test calls Open, which builds the list data, puts it in the cache and lets the window
// manager create the real window. After that the tests drive window_ directly and read the results
// from the window, the manager's registered windows or the message boxes that services_ recorded.
class DefectListWindowTest : public DocumentFrameTest {
protected:
    // Open installs the defect windows into this object. The printing test replaces its report
    // output after Open, and the window that is already open prints through the replacement.
    WindowInstallation windows_;

    struct Row {
        int32_t id;
        uint32_t flags;
        const char* summary;
    };
    // Builds by hand the list data a server would deliver: one text column, the given rows and a
    // filter drop-down with a single entry. The result is a raw pointer, which Open hands to the
    // document's cache.
    static CAXRecordListData* Defects(const std::vector<Row>& rows) {
        auto* list = new CAXRecordList();
        list->m_listKind = kRecordKindDefect;
        // One column is declared, so each row below must bring exactly one cell. The 2 is the
        // field the display settings in Open must name for the summaries to show.
        list->AddColumn(2, kValueText);
        for (const Row& r : rows) {
            auto* cells = new LList(sizeof(AXRecordListCell), 1);
            // The cell holds the string's pointer converted to the cell type. AppendItem therefore
            // gets the address of the local cell, not that of the string.
            AXRecordListCell cell = reinterpret_cast<AXRecordListCell>(new CAXString(r.summary));
            cells->AppendItem(&cell);
            list->AddRow(r.id, r.flags, cells, true, 0, 0);
        }
        // The entry carries 0, the value of kFilterNone, and is marked as current because the
        // window takes its filter from the list data. Positions count from 1 here, so 1 is the
        // sole entry.
        auto* filters = new CAXDropdownData();
        filters->InsertAt(-1, 0, "Not Filtered");
        filters->SetSelectedIndex(1);
        auto* data = new CAXRecordListData(filters, nullptr, nullptr, 0, 0, 0, 0);
        // Deleting the drop-down here relies on the constructor above having taken what it needs
        // from it.
        delete filters;
        // The list already held is released before its pointer is overwritten, as it would
        // otherwise leak. If there is none, deleting null does nothing.
        delete data->m_list;
        data->m_list = list;
        return data;
    }

    // Opens the document denied the rights, with the rows, and the defect list window.
    void Open(const std::vector<Row>& rows, std::vector<int32_t> denied = {}) {
        // This has to come before OpenListWindow, since it is what makes the window manager create
        // a CDefectListWindow for the defect kind.
        InstallDefectWindows(windows_);
        OpenDocument({}, std::move(denied));
        // The window is not created without list data and no server can supply it, so the cache
        // must be filled before the window opens.
        document_->GetCache()->SetListData(kRecordKindDefect, Defects(rows));
        // Shows field 2 at width 120. Set before opening, it needs no further step; a test that
        // adds columns later has to call RebuildColumns.
        document_->GetUserDisplaySettings()->GetWindowAttribute(kRecordKindDefect)->m_columns.AddColumn(2, 120);
        // A fatal assertion leaves only the function it stands in, so a failure here ends Open but
        // not the test that called it.
        ASSERT_TRUE(Manager()->OpenListWindow(kRecordKindDefect));
        window_ = dynamic_cast<CDefectListWindow*>(List(kRecordKindDefect));
        ASSERT_NE(window_, nullptr);
        Settle();
        // Drops the messages raised while opening, because tests compare the recorded boxes by
        // position or as a whole.
        services_->boxes.clear();
    }
    // Selects by record id, not by row position, and then tells the window itself, so that tests
    // can look at commands and buttons without waiting for an event.
    void Select(std::initializer_list<int32_t> ids) {
        CAdvDynamicArray selection;
        for (int32_t id : ids) selection.AppendValue(id);
        window_->DefectList().SelectRecords(selection, false);
        window_->OnSelectionChanged();
    }
    // Passing a CCmdUI asks for a command's state and text without running it; the printing tests
    // pass null to run the command. The window must answer for disabled commands too, hence the
    // expectation on the return value.
    CCmdUI State(int id) {
        CCmdUI ui(id);
        EXPECT_TRUE(window_->OnCmdMsg(id, &ui)) << id;
        return ui;
    }
    // Reads the button widget itself. Unlike State it asks the window nothing, so it shows whether
    // the buttons were really updated after the last selection change.
    bool Button(int id) { return window_->Strip().GetButton(id)->isEnabled(); }
    // Caches viewable defects so that opening them needs no server.
    void CacheDefects(std::initializer_list<int32_t> ids) {
        for (int32_t id : ids) {
            // The id serves as the defect's number too, and the record goes into the cache under
            // the same kind the list uses.
            auto* defect = new CDefect();
            defect->m_recordId = id;
            defect->m_number = id;
            document_->GetCache()->AddRecord(kRecordKindDefect, defect);
        }
    }
    // Takes the newest window to be the last one registered. The result is null when there is no
    // window or the last one is not a record window, so callers assert before using it.
    CItemDlgView* LastRecordView() {
        const auto& windows = Manager()->GetRegisteredWindows();
        if (windows.empty()) return nullptr;
        auto* record = dynamic_cast<CItemDlgBase*>(windows.back());
        return record != nullptr ? record->GetItemView() : nullptr;
    }
    static std::vector<int32_t> Values(const CAdvDynamicArray* ids) {
        std::vector<int32_t> out;
        // The array counts from 1 up to and including GetCount. A null array gives an empty
        // vector, so a comparison fails instead of crashing.
        for (int32_t i = 1; ids != nullptr && i <= ids->GetCount(); ++i) out.push_back(ids->GetValueAt(i));
        return out;
    }

    CDefectListWindow* window_ = nullptr;
};

// Every case opens a new document with some rights denied and compares both the menu commands and
// the strip's buttons with the table.
TEST_F(DefectListWindowTest, CommandsAndButtonsFollowTheSelectionAndTheRights) {
    struct Case {
        std::vector<int32_t> denied;
        bool select;
        bool view, edit, del, duplicate, print, add;
    };
    // The rows together separate the rights. Denying 2 stops View but not Print, while denying 2
    // and 3 stops View, Edit and Print, so Print needs one of the two as well as 26. Delete and
    // Duplicate survive the loss of 2 and 3, so in the fourth row their absence comes from 4 and
    // 49. Add and Print do not need a selection.
    const Case cases[] = {
        {{}, false, false, false, false, false, true, true},
        {{}, true, true, true, true, true, true, true},
        {{2}, true, false, true, true, true, true, true},
        {{3, 4, 49}, true, true, false, false, false, true, true},
        {{2, 3}, true, false, false, true, true, false, true},
        {{26}, true, true, true, true, true, false, true},
        {{1}, false, false, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        Open({{1, 0, "one"}, {2, 0, "two"}}, c.denied);
        if (c.select) Select({1});
        // Names the case in a failure message, for example the denied rights followed by "
        // selected", since all cases share the same expectations.
        const std::string label = ::testing::PrintToString(c.denied) + (c.select ? " selected" : "");
        EXPECT_EQ(State(kCmdViewSelected).IsEnabled(), c.view) << label;
        EXPECT_EQ(State(kCmdEditSelected).IsEnabled(), c.edit) << label;
        EXPECT_EQ(State(kCmdDeleteSelected).IsEnabled(), c.del) << label;
        EXPECT_EQ(State(kCmdDuplicate).IsEnabled(), c.duplicate) << label;
        EXPECT_EQ(State(kCmdPrint).IsEnabled(), c.print) << label;
        // Copy and Paste are disabled in every case, selected or not, so the table has no column
        // for them.
        EXPECT_FALSE(State(kCmdCopy).IsEnabled());
        EXPECT_FALSE(State(kCmdPaste).IsEnabled());
        // Despite its name, kCtlListView is the strip's View button here, not the list control.
        // Add is checked through its button alone; Duplicate and Print only through their
        // commands.
        EXPECT_EQ(Button(kCtlListView), c.view) << label;
        EXPECT_EQ(Button(kCtlListEdit), c.edit) << label;
        EXPECT_EQ(Button(kCtlListDelete), c.del) << label;
        EXPECT_EQ(Button(kCtlListAdd), c.add) << label;
        // The document is closed and pending work settled while the object still exists, and only
        // then is it released. From here until the next Open, window_ must not be used.
        document_->CloseDocument();
        Settle();
        document_.reset();
    }
}

// The commands on the selected defects are the selection commands', by
// their rights, once the defect windows are registered.
TEST_F(DefectListWindowTest, MergeAndBulkChangeFollowTheirRightsOnASelection) {
    struct Case {
        std::vector<int32_t> denied;
        bool merge, bulk;
    };
    // Each right is denied on its own while the other command stays enabled: 47 governs merging
    // and 130 the bulk change, and neither replaces the other.
    const Case cases[] = {
        {{}, true, true},
        {{47}, false, true},
        {{130}, true, false},
    };
    for (const Case& c : cases) {
        Open({{1, 0, "one"}, {2, 0, "two"}}, c.denied);
        const std::string label = ::testing::PrintToString(c.denied);
        // Even with all rights granted, merging stays disabled until rows are selected. The bulk
        // change is checked only after the selection.
        EXPECT_FALSE(State(kCmdMergeDefects).IsEnabled()) << label << " without a selection";
        Select({1, 2});
        EXPECT_EQ(State(kCmdMergeDefects).IsEnabled(), c.merge) << label;
        EXPECT_EQ(State(kCmdBulkFieldChanges).IsEnabled(), c.bulk) << label;
        document_->CloseDocument();
        Settle();
        document_.reset();
    }
}

TEST_F(DefectListWindowTest, MenuTextsCarryTheProjectsTerms) {
    Open({{1, 0, "one"}});
    // The part after the tab is the shortcut shown beside the text; Delete has one and Duplicate
    // does not.
    EXPECT_EQ(State(kCmdViewSelected).GetText()->toStdString(), "&View Defect...\tAlt+Enter");
    EXPECT_EQ(State(kCmdEditSelected).GetText()->toStdString(), "&Edit Defect...\tCtrl+E");
    EXPECT_EQ(State(kCmdDeleteSelected).GetText()->toStdString(), "Delete Defect\tAlt+Del");
    EXPECT_EQ(State(kCmdDuplicate).GetText()->toStdString(), "Duplicate Defect");
    // The counts are part of the title. One row gives the singular "item", and nothing has been
    // selected yet.
    EXPECT_EQ(window_->GetTitle(), "Defects - (1 item, 0 selected)");
}

TEST_F(DefectListWindowTest, OneSelectedDefectOpensWithTheWholeListAndSeveralOpenJustThemselves) {
    Open({{10, 0, "a"}, {20, 0, "b"}, {30, 0, "c"}, {40, 0, "d"}});
    CacheDefects({10, 20, 30, 40});
    // Defect 30 is the third of four rows. The record window must receive all four ids in display
    // order and index 3, counted from 1, so that the user can step to its neighbours.
    Select({30});
    window_->OpenRecords(2);
    Settle();
    CItemDlgView* view = LastRecordView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Values(view->GetNavigationList()), (std::vector<int32_t>{10, 20, 30, 40}));
    EXPECT_EQ(view->GetIndex(), 3);

    // With several rows selected, the unselected 30 must be missing from the navigation list, and
    // the position starts at 1.
    Select({10, 20, 40});
    window_->OpenRecords(2);
    Settle();
    view = LastRecordView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Values(view->GetNavigationList()), (std::vector<int32_t>{10, 20, 40}));
    EXPECT_EQ(view->GetIndex(), 1);
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(services_->boxes.empty()) << services_->Texts().front();
}

TEST_F(DefectListWindowTest, TheDefaultActionFollowsTheRightsAndTheDoubleClickOption) {
    struct Case {
        std::vector<int32_t> denied;
        uint8_t doubleClickEdits;
        int mode;  // -1: nothing opens
    };
    // With all rights the option decides: 1 edits, 0 views. Without right 3 a double click falls
    // back to viewing although the option says edit, and without 2 and 3 nothing opens.
    const Case cases[] = {{{}, 1, 1}, {{}, 0, 2}, {{3}, 1, 2}, {{2, 3}, 1, -1}};
    for (const Case& c : cases) {
        Open({{10, 0, "a"}}, c.denied);
        CacheDefects({10});
        document_->GetUserDisplaySettings()->doubleClickEdits = c.doubleClickEdits;
        Select({10});
        // Counted after Open, so the comparison below concerns only what the default action adds.
        const size_t before = Manager()->GetRegisteredWindows().size();
        window_->HandleCommand(kListDefaultAction, 0);
        Settle();
        if (c.mode < 0) {
            EXPECT_EQ(Manager()->GetRegisteredWindows().size(), before);
        } else if (c.mode == 2) {
            ASSERT_NE(LastRecordView(), nullptr);
            EXPECT_EQ(LastRecordView()->GetMode(), 2);
        } else {
            // Edit fetches with the lock, which needs the server: the attempt says so.
            EXPECT_EQ(services_->Texts().back(), "Could not retrieve item from server");
        }
        document_->CloseDocument();
        Settle();
        document_.reset();
        services_->boxes.clear();
    }
}

TEST_F(DefectListWindowTest, RowsShowTheirStateIconsAndClosedRowsAreGreyedWhenTheUserWishes) {
    // The four rows cover each flag and its precedence. For the first icon 0x1000 gives 164 and
    // wins over 0x2000, which gives 245; for the second kClosed gives 187 and wins over kMine,
    // which gives 150. Row 3 has both 0x1000 and 0x2000 and shows 164; row 4 has both others and
    // shows 187.
    Open({{1, 0x1000, "a"}, {2, 0x2000 | kClosed, "b"}, {3, 0x1000 | 0x2000 | kMine, "c"}, {4, kClosed | kMine, "d"}});
    CDefectListView& list = window_->DefectList();
    EXPECT_EQ(list.RowIcons(0), std::make_pair(164, 0));
    EXPECT_EQ(list.RowIcons(1), std::make_pair(245, 187));
    EXPECT_EQ(list.RowIcons(2), std::make_pair(164, 150));
    EXPECT_EQ(list.RowIcons(3), std::make_pair(0, 187));
    EXPECT_FALSE(list.IsRowGreyed(0));
    EXPECT_TRUE(list.IsRowGreyed(1));
    // The setting is read at the time of the question: the same closed row stops being grey
    // without a reload or rebuild.
    document_->GetUserDisplaySettings()->greyClosed = 0;
    EXPECT_FALSE(list.IsRowGreyed(1));
    // The rows paint.
    window_->resize(700, 300);
    // Grabbing renders the widget into a pixmap, which runs the painting code even on an offscreen
    // frame.
    EXPECT_FALSE(window_->grab().isNull());
}

TEST_F(DefectListWindowTest, HiddenCustomFieldsAreLeftOutOfTheColumnMenuAndTheNumbering) {
    Open({{1, 0, "a"}});
    CAXLookup* lookup = document_->GetLookup();
    auto* definitions = new CAXFieldDefinitionList();
    // An entity of 0 makes a custom field of the defect itself; otherwise it is the id of the
    // workflow event the field belongs to.
    auto add = [&](int32_t id, int32_t entity, int16_t field, const char* name) {
        auto* d = new CAXFieldDefinition();
        d->m_recordId = id;
        d->m_EntityType = kRecordKindDefect;
        d->m_EntityRID = entity;
        d->m_FieldID = field;
        d->m_ShortName = name;
        definitions->AddItem(d);
    };
    add(501, 0, 301, "Customer Ref");
    add(502, 0, 302, "Budget");
    add(503, 0, 303, "Region");
    // The events of the fixture's workflow: 11 Assign (new assignees), 12 Fix.
    add(601, 11, 6, "Assigned To");
    add(602, 11, 4, "Hours");  // Assign records no time: left out
    add(603, 12, 3, "Fix Notes");
    lookup->m_fieldDefinitions.Set(definitions, true);
    auto* workflow = new CDefectWorkflow();
    defect_fixture::BuildWorkflow(*workflow);
    document_->SetWorkflow(workflow);
    // Hides Budget, which stands between the two other custom fields. Region must then get the
    // very next command, 55536, leaving no gap in the numbers.
    document_->GetFieldSecurity()->SetFieldSecurity(302, kFieldSecurityEdit, kFieldHidden);
    std::vector<std::string> items;
    // Asked only now, when definitions, workflow and field security are all in place, since each
    // of them shapes the result. Every entry is flattened to "command submenu/text field" to
    // compare them in one go.
    for (const auto& extra : window_->DefectList().ExtraColumns())
        items.push_back(std::to_string(extra.command) + " " + extra.submenu + "/" + extra.text + " " +
                        std::to_string(extra.field));
    // Commands run on from 55535 across the submenus. An event's field is packed with the event id
    // in the upper 16 bits: (11 << 16) | 6 is 720902, which keeps it apart from field 6 of the
    // defect.
    EXPECT_EQ(items, (std::vector<std::string>{"55535 Custom Fields/Customer Ref 301",
                                               "55536 Custom Fields/Region 303",
                                               "55537 Assign/Assigned To " + std::to_string((11 << 16) | 6),
                                               "55538 Fix/Fix Notes " + std::to_string((12 << 16) | 3)}));
    int32_t field = 0;
    ASSERT_TRUE(window_->DefectList().FindFieldForCommand(55536, &field));
    EXPECT_EQ(field, 303);
    // 32852 lies outside the numbered extras and belongs to a standard column, so the lookup has
    // to serve both ranges.
    ASSERT_TRUE(window_->DefectList().FindFieldForCommand(32852, &field));
    EXPECT_EQ(field, 9);
    // Four extras occupy 55535 to 55538, so this is the first number past the end and must not be
    // found.
    EXPECT_FALSE(window_->DefectList().FindFieldForCommand(55539, &field));
}

TEST_F(DefectListWindowTest, TheRowMenuCarriesTheActiveEventsInOrderAfterReplyToSubmitter) {
    Open({{1, 0, "a"}});
    auto* workflow = new CDefectWorkflow();
    defect_fixture::BuildWorkflow(*workflow);
    // The event is switched off, not removed, so the menu itself must filter by the active flag.
    workflow->FindEvent(13)->m_Active = 0;  // Close
    document_->SetWorkflow(workflow);
    // The menu starts with bare View, Edit and Delete texts, which the list completes in
    // OnBuildContextMenu.
    QMenu menu;
    AddCommand(&menu, kCmdViewSelected, QStringLiteral("&View"));
    AddCommand(&menu, kCmdEditSelected, QStringLiteral("&Edit"));
    AddCommand(&menu, kCmdDeleteSelected, QStringLiteral("&Delete"));
    window_->DefectList().OnBuildContextMenu(&menu);
    const QList<QAction*> actions = menu.actions();
    // Guards the fixed positions read below, the highest of which is 7.
    ASSERT_GT(actions.size(), 8);
    EXPECT_EQ(CommandOf(actions[4]), kCmdReplyToSubmitter);
    EXPECT_TRUE(actions[5]->isSeparator());
    EXPECT_EQ(actions[6]->text().toStdString(), "Assign");
    // Commands number the events shown from 1, not by event id: Assign is event 11 yet gets base +
    // 1, and Fix, event 12, gets base + 2.
    EXPECT_EQ(CommandOf(actions[6]), kCmdEventBase + 1);
    EXPECT_EQ(CommandOf(actions[7]), kCmdEventBase + 2);
    for (QAction* action : actions) EXPECT_NE(action->text().toStdString(), "Close");
    // The window's texts replace the resource's.
    EXPECT_EQ(actions[0]->text().toStdString(), "&View Defect...\tAlt+Enter");
}

TEST_F(DefectListWindowTest, LookupChangesRepaintOnlyWhenAShownColumnDependsOnThem) {
    Open({{1, 0, "a"}});
    CListWindowAttribute* columns = document_->GetUserDisplaySettings()->GetWindowAttribute(kRecordKindDefect);
    columns->m_columns.AddColumn(5, 80);   // priority
    columns->m_columns.AddColumn(28, 80);  // entered by
    // The window was opened with the summary column alone, so the two added columns count as shown
    // only after this call.
    window_->DefectList().RebuildColumns();
    struct Case {
        uint32_t bits;
        bool repaint;
    };
    // The first three bits concern something the priority or entered-by column displays; the last
    // three concern nothing shown and must not cost a repaint.
    const Case cases[] = {{0x40, true}, {0x4, true}, {1u << 29, true}, {0x10, false}, {0x800, false}, {0x2000, false}};
    for (const Case& c : cases) EXPECT_EQ(window_->DefectList().NeedsRepaint(c.bits), c.repaint) << c.bits;
    // Opening and rebuilding may have repainted already, so only the difference from this count
    // matters.
    const int before = window_->DefectList().GetRepaintCount();
    window_->OnLookupChange(0x10);
    EXPECT_EQ(window_->DefectList().GetRepaintCount(), before);
    window_->OnLookupChange(0x40);
    EXPECT_EQ(window_->DefectList().GetRepaintCount(), before + 1);
}

TEST_F(DefectListWindowTest, DeletingAsksFirstAndADeleteNoticeTakesTheRowAway) {
    Open({{1, 0, "a"}, {2, 0, "b"}, {3, 0, "c"}});
    Select({2});
    // The answer is queued beforehand because the question is asked and answered inside
    // DeleteSelected.
    services_->AnswerNext(kIdCancel);
    window_->DeleteSelected();
    ASSERT_EQ(services_->boxes.size(), 1u);
    EXPECT_EQ(services_->boxes[0].text,
              "Are you sure that you want to delete the selected item(s)? There is no undo available.");
    // With OK and Cancel, the second button is Cancel, so pressing Enter by reflex deletes
    // nothing.
    EXPECT_EQ(services_->boxes[0].type, kMbOkCancel | kMbIconWarning | kMbDefButton2);
    EXPECT_EQ(window_->DefectList().GetItemCount(), 3);

    // The selected rows lie on both sides of the one about to vanish. Defect 3 moves from the
    // third place to the second, so keeping two rows selected shows that the selection follows
    // records, not positions.
    Select({1, 3});
    CChangeNotificationList notices;
    notices.AddMerged(new CChangeNotification(2, kRecordKindDefect, 3));
    // A notice of another record kind in the same batch must leave the defect rows alone.
    notices.AddMerged(new CChangeNotification(9, AXFourCC("user"), 3));
    window_->OnChangeNotifications(&notices);
    EXPECT_EQ(Column(kRecordKindDefect, 2), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(window_->DefectList().GetSelectedCount(), 2);
}

TEST_F(DefectListWindowTest, OnlyBugReporterFilesAreSentAndTheOthersAreNamed) {
    auto file = [this](const char* name, const std::string& bytes) {
        const std::string path = PathOf(name);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    };
    // The length is given because the text contains a zero byte, at which a plain literal would
    // end: 4 letters, 2 bytes and "rest" make 10.
    const std::string upper = file("a.fnk", std::string("FNKR\0\1rest", 10));
    const std::string lower = file("b.fnk", std::string("fnkr\0\1", 6));
    // Differs from the accepted files only in the sixth byte, 2 instead of 1, so the letters alone
    // do not qualify a file.
    const std::string version2 = file("c.fnk", std::string("FNKR\0\2", 6));
    const std::string shortFile = file("d.fnk", "FNK");
    const std::string text = file("e.txt", "hello world");
    EXPECT_TRUE(CDefectListView::IsReporterFile(upper));
    EXPECT_TRUE(CDefectListView::IsReporterFile(lower));
    EXPECT_FALSE(CDefectListView::IsReporterFile(version2));
    EXPECT_FALSE(CDefectListView::IsReporterFile(shortFile));
    // A file that cannot be opened is simply not a reporter file; no error is raised.
    EXPECT_FALSE(CDefectListView::IsReporterFile(PathOf("missing.fnk")));

    const std::string oneForeign = "One of the files you dropped on the defect list was not a Fennick file.";
    const std::string someForeign = "Some of the files you dropped on the defect list were not Fennick files.";
    struct Case {
        std::vector<int32_t> denied;
        std::vector<std::string> files;
        std::vector<std::string> texts;
    };
    // Without a server every import that is sent says so.
    const std::string noConnection = "There is not a connection with the server.";
    // Without right 1 the drop ends with a single message and the foreign file is not mentioned.
    // Otherwise each reporter file is sent, giving one connection message apiece, and one closing
    // message covers the foreign files, singular for one and plural for two.
    const Case cases[] = {
        {{1}, {upper, text}, {"You do not have permission to import Fennick files."}},
        {{}, {upper, text}, {noConnection, oneForeign}},
        {{}, {text, version2}, {someForeign}},
        {{}, {upper, lower}, {noConnection, noConnection}},
    };
    for (const Case& c : cases) {
        Open({{1, 0, "a"}}, c.denied);
        window_->DefectList().DropFiles(c.files);
        EXPECT_EQ(services_->Texts(), c.texts);
        document_->CloseDocument();
        Settle();
        document_.reset();
    }
}

// Print as a list hands the report output (which runs it on the server)
// a list report of the rows, with the grid lines chosen, while there is a
// printer (a PDF file here); a template is expanded once for every row into
// the chosen file, a lone CR becoming CR LF.
TEST_F(DefectListWindowTest, PrintingGoesToThePrinterOrATemplateFileOncePerRecord) {
    Open({{1, 0, "Printer jams"}, {2, 0, "Mail repeats"}});
    CacheDefects({1, 2});
    std::vector<std::string> printed;
    ItemReportOutput output;
    // Replaces the real output and records what it would have printed. The callback receives
    // ownership of the data, so it is held in a unique_ptr while the report and rows are read from
    // it.
    output.print = [&](CDBDoc*, CAXReportData* data, const std::string& name) {
        std::unique_ptr<CAXReportData> owned(data);
        auto* list = dynamic_cast<CAXItemListReportData*>(data);
        auto* report = list != nullptr ? dynamic_cast<CListReport*>(list->GetReport()) : nullptr;
        std::string rows;
        for (int32_t r = 1;
             list != nullptr && list->GetItemList() != nullptr && r <= list->GetItemList()->GetRowCount();
             ++r)
            rows += std::to_string(list->GetItemList()->GetRowRecordId(r)) + " ";
        // Keeps the report name up to its first blank, or whole if it has none, and adds the row
        // ids and the grid choice in one comparable string.
        printed.push_back(name.substr(0, name.find(' ')) + ": " + rows +
                          (report != nullptr && report->m_shadeAlternateRows == 1 ? "grid" : "no grid"));
    };
    windows_.PrintOutput(std::move(output));
    auto answer = [](int choice) {
        // The hook runs when a dialog appears. The clicks are posted with a zero timer so that
        // they arrive once the dialog runs its own event loop, and using the dialog as context
        // drops them if it is destroyed first.
        WidgetServices::SetDialogHook([choice](QDialog* d) {
            QTimer::singleShot(0, d, [d, choice] {
                FindControl<QAbstractButton>(d, choice)->click();
                FindControl<QPushButton>(d, 1)->click();
            });
        });
    };
    const std::string pdf = PathOf("list.pdf");
    {
        // The variable lasts only for this block, so the template half below runs without it.
        ax::testing::ScopedEnv printer("AX_PRINT_TO_PDF", pdf.c_str());
        answer(1018);
        window_->OnCmdMsg(kCmdPrint, nullptr);
        Settle();
    }
    EXPECT_EQ(printed, (std::vector<std::string>{"Defects: 1 2 grid"}));

    // Written in binary so that the lone CR reaches the file unchanged. "%%" must come out as a
    // single "%", and two rows give two copies.
    std::ofstream(PathOf("one.rpt"), std::ios::binary) << "Defect %%\r";
    // Both file choices are queued before the command runs, because the dialogs are answered while
    // it is running.
    services_->NextOpenChoice({PathOf("one.rpt")});
    services_->NextSaveChoice(PathOf("out.txt"));
    answer(1022);
    window_->OnCmdMsg(kCmdPrint, nullptr);
    Settle();
    // The hook is global to WidgetServices, so it is removed before it can answer dialogs of later
    // tests.
    WidgetServices::SetDialogHook(nullptr);
    std::ifstream written(PathOf("out.txt"), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "Defect %\r\nDefect %\r\n");
}

// A report file from a template is UTF-8, as text files are here, with
// each record's text converted: from a UTF-8 template (its byte-order mark,
// when it has one, begins the file once) and from a Windows-1252 one alike.
TEST_F(DefectListWindowTest, AReportFileFromATemplateIsUtf8WithTheRecordsTextsConverted) {
    Open({{1, 0, "a"}, {2, 0, "b"}});
    // The summary, named in templates by its code.
    auto* definitions = new CAXFieldDefinitionList();
    auto* summaryField = new CAXFieldDefinition();
    // The template names the field by its code, so %SUMM% is replaced by the text of field 2.
    summaryField->m_recordId = 500;
    summaryField->m_EntityType = kRecordKindDefect;
    summaryField->m_FieldID = 2;
    summaryField->m_ShortName = "Summary";
    summaryField->m_FieldCode = "SUMM";
    definitions->AddItem(summaryField);
    document_->GetLookup()->m_fieldDefinitions.Set(definitions, true);
    // The summaries are Windows-1252 bytes. Those from 0x80 to 0x9F, used in the second, are
    // control characters in Latin-1, so a conversion that confuses the two encodings fails there.
    // They differ from the row texts "a" and "b", which shows that the output comes from the
    // cached records.
    for (const auto& [id, summary] : {std::pair<int32_t, const char*>{1, "\xe9  \xfc \xdf"}, {2, "\x80 \x97 \x93q\x94"}}) {
        auto* defect = new CDefect();
        defect->m_recordId = id;
        defect->m_number = id;
        defect->m_summary.Assign(summary);
        document_->GetCache()->AddRecord(kRecordKindDefect, defect);
    }
    const std::string arrow = "\xE2\x86\x92";
    const std::string first = "\xC3\xA9  \xC3\xBC \xC3\x9F", second = "\xE2\x82\xAC \xE2\x80\x94 \xE2\x80\x9Cq\xE2\x80\x9D";
    // Each case gives the template's bytes and the expected file. The mark appears once although
    // the template is expanded twice, and is not added where the template has none. In the last
    // case the single byte 0xBB is not valid UTF-8 and must become the two bytes C2 BB.
    const struct {
        const char* name;
        std::string bytes, written;
    } cases[] = {
        {"marked.rpt", "\xEF\xBB\xBF" + arrow + " %SUMM%\r\n",
         "\xEF\xBB\xBF" + arrow + " " + first + "\r\n" + arrow + " " + second + "\r\n"},
        {"plain utf-8.rpt", arrow + " %SUMM%\r\n", arrow + " " + first + "\r\n" + arrow + " " + second + "\r\n"},
        {"-windows $1252;.rpt", "\xbb %SUMM%\r\n", "\xC2\xBB " + first + "\r\n\xC2\xBB " + second + "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(PathOf(c.name), std::ios::binary) << c.bytes;
        services_->NextOpenChoice({PathOf(c.name)});
        // All cases save to the same name, so comparing the whole file also shows that nothing of
        // the previous case remains.
        services_->NextSaveChoice(PathOf("out.txt"));
        WidgetServices::SetDialogHook([](QDialog* d) {
            QTimer::singleShot(0, d, [d] {
                FindControl<QAbstractButton>(d, 1022)->click();
                FindControl<QPushButton>(d, 1)->click();
            });
        });
        window_->OnCmdMsg(kCmdPrint, nullptr);
        Settle();
        WidgetServices::SetDialogHook(nullptr);
        std::ifstream written(PathOf("out.txt"), std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>()), c.written);
    }
}

}  // namespace
