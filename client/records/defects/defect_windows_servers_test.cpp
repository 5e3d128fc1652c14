// The defect windows against both real server programs: a defect added with
// an attachment, opened again from the list, moved on by a workflow event
// with its assignee, and the list row and history that follow, also at a
// second client; the edit lock between two clients; hidden fields.
#include <algorithm>
#include <fstream>
#include <iterator>

#include <QAction>
#include <QMenu>

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "client/records/defects/attachments.h"
#include "client/records/defects/custom_field_tab.h"
#include "client/records/defects/defect_servers_test_fixture.h"
#include "client/records/defects/defect_tabs.h"
#include "client/records/defects/event_dialog.h"
#include "client/reports/text_import_dialog.h"
#include "model/defect.h"
#include "model/defect_workflow.h"
#include "model/display_settings.h"
#include "model/field_security.h"
#include "model/group.h"
#include "model/record_lock.h"
#include "testing/project_fill.h"
#include "testing/qt/user_input.h"
#include "model/history.h"
#include "model/lookup.h"
#include "model/workflow.h"

namespace {

using namespace ax::client;
using ax::testing::DefectServersTest;

class DefectWindowsServersTest : public DefectServersTest {
protected:
    static std::vector<std::string> RowTexts(CDefectListWindow* list, int column) {
        std::vector<std::string> texts;
        for (int row = 0; row < list->DefectList().GetItemCount(); ++row)
            texts.push_back(list->DefectList().CellText(row, column));
        return texts;
    }
    // The list column that shows the field; -1 when none does.
    static int ColumnOf(CDefectListWindow* list, int32_t field) {
        // Column records count from 1 but cells from 0, hence the c - 1: a field in column record
        // 3 gives 2, ready for CellText.
        for (int c = 1; c <= list->DefectList().GetColumnCount(); ++c)
            if (list->DefectList().GetColumnRecord(c)->field == field) return c - 1;
        return -1;
    }
    // Finds the row by record id, since a row number may not hold once the list has changed; -1
    // when no row has the id.
    static int RowOf(CDefectListWindow* list, int32_t id) {
        for (int row = 0; row < list->DefectList().GetItemCount(); ++row)
            if (list->DefectList().RecordIdAt(row) == id) return row;
        return -1;
    }
    // Returns the event's m_order, not its place in the list, as that is what CanEnterEvent and
    // EnterEvent are given here. 0 means that no event has the name.
    static int32_t EventOrder(CDBDoc* document, const char* name) {
        const CEventDefinitionList* events = document->GetDefectWorkflow()->GetEvents();
        for (int32_t i = 1; i <= events->GetCount(); ++i)
            if (events->GetEvent(i)->m_Name.CompareText(name, false) == 0) return events->GetEvent(i)->m_order;
        return 0;
    }
};

// The steps build on one another: the id found after the add picks the record for both events and
// for the last reading, so a failed ASSERT ends the test rather than letting later steps run on a
// wrong record.
TEST_F(DefectWindowsServersTest, ADefectIsAddedWithAnAttachmentAndMovedOnByAnEventSeenByASecondClient) {
    StartServers(3);
    Client* a = nullptr;
    Client* b = nullptr;
    ASSERT_NO_FATAL_FAILURE(LogOnBoth(a, b));
    Use(a);
    ASSERT_TRUE(a->Manager()->OpenListWindow(kRecordKindDefect));
    CDefectListWindow* list = a->List();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->DefectList().GetItemCount(), 3);

    // Add: the required summary is refused with the record's text.
    list->OpenRecords(0);
    Settle();
    CDefectViewWindow* window = a->LastRecordWindow();
    ASSERT_NE(window, nullptr);
    CDefectView& view = window->View();
    // Cleared before the press, so that the count below is of the boxes this press brought up and
    // no others.
    services_->boxes.clear();
    Press(&view, kCtlOkAdd);
    Settle();
    ASSERT_EQ(services_->boxes.size(), 1u);
    EXPECT_EQ(services_->boxes[0].text, "The following field(s) are required:\nSummary\nType");

    // With a summary, a type and an attachment it is saved.
    FindControl<QLineEdit>(&view, kCtlSummary)->setText(QStringLiteral("The printer jams on page 2"));
    // Summary and type are the two fields the refusal named; the same window is still open and
    // takes them.
    FindControl<QComboBox>(&view, kCtlType)->setCurrentIndex(1);
    const std::string trace = PathOf("trace.log");
    // The unnamed stream closes at the end of this statement, so the file is complete on disk
    // before it is attached.
    std::ofstream(trace) << "jam at 10:42\r\n";
    // The file choice is queued before AttachToRecord, which asks for it while it runs.
    services_->NextOpenChoice({trace});
    view.AttachToRecord();
    services_->boxes.clear();
    Press(&view, kCtlOkAdd);
    Settle();
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
    EXPECT_EQ(view.GetDefect()->m_recordId, -1) << "the window starts the next defect";
    window->Close();
    Settle();
    Hear(a);
    list->Refresh();
    ASSERT_EQ(list->DefectList().GetItemCount(), 4);
    const int summaryColumn = ColumnOf(list, 2);
    ASSERT_GE(summaryColumn, 0);
    int row = -1;
    // The new defect's id is not known yet and its place in the list is not assumed, so the row is
    // looked up by its summary.
    for (int r = 0; r < 4; ++r)
        if (list->DefectList().CellText(r, summaryColumn) == "The printer jams on page 2") row = r;
    ASSERT_GE(row, 0) << ::testing::PrintToString(RowTexts(list, summaryColumn));
    const int32_t id = list->DefectList().RecordIdAt(row);

    // Opened again from the list for editing, with its attachment stored.
    CAdvDynamicArray selection;
    // The selection holds the record id, not a row, so the same array serves again after the list
    // has changed.
    selection.AppendValue(id);
    list->DefectList().SelectRecords(selection, false);
    list->OpenRecords(1);
    Settle();
    window = a->LastRecordWindow();
    ASSERT_NE(window, nullptr);
    CDefectView& edit = window->View();
    ASSERT_EQ(edit.GetMode(), 1);
    EXPECT_FALSE(edit.IsLockedElsewhere());
    // Reports, attachments and events are counted from 1 in the record, unlike the rows and
    // columns of the list.
    const CReportedByRecord* record = edit.GetDefect()->GetReportedByAt(1);
    ASSERT_EQ(record->GetAttachmentCount(), 1);
    EXPECT_FALSE(record->GetAttachmentAt(1)->m_archivedName.IsEmpty());
    EXPECT_EQ(std::string(record->GetAttachmentAt(1)->m_fileName.GetCString()), "trace.log");
    // Made in this client's Add window: the history names a creation method.
    auto* method = FindControl<QLabel>(&edit, 1550);
    ASSERT_NE(method, nullptr);
    EXPECT_FALSE(method->text().isEmpty());
    EXPECT_NE(method->text(), QStringLiteral("Unknown"));
    // No program of the desktop opens its type: the user is told so and, on
    // Yes, saves it where the chooser says; nothing is opened.
    services_->programForEveryType = false;
    services_->boxes.clear();
    // Both answers, Yes and the path to save to, have to wait in the services before
    // OpenAttachment runs, because it asks for them before it returns.
    services_->AnswerNext(kIdYes);
    const std::string saved = PathOf("saved-trace.log");
    services_->NextSaveChoice(saved);
    OpenAttachment(*a->document, *edit.GetDefect()->GetReportedByAt(1)->GetAttachmentAt(1));
    services_->programForEveryType = true;
    EXPECT_EQ(services_->Texts(), std::vector<std::string>{kNoProgramForType});
    EXPECT_TRUE(services_->opened.empty());
    // Read as binary so that the carriage return and line feed are compared as stored; a text read
    // could change them on some platforms.
    std::ifstream savedCopy(saved, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(savedCopy), {}), "jam at 10:42\r\n");

    // The second client's list (open since its log-on) hears of the new defect.
    CDefectListWindow* other = b->List();
    ASSERT_NE(other, nullptr);
    // This list is not refreshed by hand, unlike the first client's, so the row can be there only
    // if the news of the change brought it.
    Hear(b);
    ASSERT_GE(RowOf(other, id), 0);
    Use(a);

    // An Assign event gives the defect to the second user.
    const int32_t assign = EventOrder(a->document.get(), "Assign");
    ASSERT_TRUE(edit.CanEnterEvent(assign));
    // The project gives new events no date: the user enters one.
    auto dated = [](QDialog* d) {
        auto* date = FindControl<QDateTimeEdit>(d, kCtlEventDate);
        ASSERT_NE(date, nullptr);
        date->setDateTime(QDateTime(QDate(2024, 5, 6), QTime(9, 30)));
    };
    // The handler is set up before EnterEvent, because the event dialog is answered from within
    // that call.
    Expect("448", [dated](QDialog* d) {
        auto* assignees = FindControl<QListWidget>(d, kCtlEventAssignees);
        ASSERT_NE(assignees, nullptr);
        // The entry is matched by part of its text, since it may show more than the login.
        // Requiring exactly one hit keeps a second, similar name from being ticked by mistake.
        const QList<QListWidgetItem*> found = assignees->findItems(QStringLiteral("asmith"), Qt::MatchContains);
        ASSERT_EQ(found.size(), 1);
        found.front()->setCheckState(Qt::Checked);
        dated(d);
        // Pressed last: the assignee and the date must be in place when the dialog takes its
        // values.
        Press(d, 1);
    });
    services_->boxes.clear();
    edit.EnterEvent(assign);
    Settle();
    // A handler left in the script would mean that the dialog never came up.
    EXPECT_TRUE(script_.empty());
    // The event is already in the window's table here, though the defect is saved only by the
    // press that follows.
    ASSERT_EQ(edit.WorkflowTab()->events->topLevelItemCount(), 1) << ::testing::PrintToString(services_->Texts());
    Press(&edit, kCtlOkAdd);
    Settle();
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
    const std::string assigned = "Open, assigned to Tester, asmith";
    Hear(a);
    const int statusColumn = ColumnOf(list, 6);
    ASSERT_GE(statusColumn, 0);
    EXPECT_EQ(list->DefectList().CellText(RowOf(list, id), statusColumn), assigned);
    Hear(b);
    // The status column is looked up again for the second client, as its list has columns of its
    // own and the place found at the first need not match.
    EXPECT_EQ(other->DefectList().CellText(RowOf(other, id), ColumnOf(other, 6)), assigned);

    // Fix moves it on to its next state.
    Use(a);
    list->DefectList().SelectRecords(selection, false);
    list->OpenRecords(1);
    Settle();
    window = a->LastRecordWindow();
    ASSERT_NE(window, nullptr);
    // A new reference is bound to the window just opened; the earlier one belongs to a window that
    // has since been confirmed.
    CDefectView& again = window->View();
    const int32_t fix = EventOrder(a->document.get(), "Fix");
    ASSERT_TRUE(again.CanEnterEvent(fix));
    Expect("448", [dated](QDialog* d) {
        dated(d);
        // Fix offers two resulting states: the first.
        auto* state = FindControl<QComboBox>(d, kCtlEventState);
        // isVisibleTo asks whether the control would show within the dialog, so a control that
        // exists but is hidden fails here too.
        ASSERT_TRUE(state != nullptr && state->isVisibleTo(d));
        state->setCurrentIndex(1);
        // Fix asks for its resolution (a required custom field of the event).
        CCustomFieldEditViewTab* custom = dynamic_cast<CAddEditEventDlg*>(d)->CustomFieldsTab();
        ASSERT_NE(custom, nullptr);
        QComboBox* resolution = nullptr;
        // The row is found by its name, so the test does not depend on where the project places
        // the field. A row of that name without a combo box leaves the pointer null, and the
        // ASSERT below reports it.
        for (int row = 0; row < custom->RowCount(); ++row)
            if (custom->RowName(row) == "Resolution") resolution = dynamic_cast<QComboBox*>(custom->RowControl(row));
        ASSERT_NE(resolution, nullptr);
        resolution->setCurrentIndex(1);
        // The hours read what is typed: "1,5" is refused naming the field and
        // stays, never stored as 15; "1.5" is taken.
        auto* hours = FindControl<QLineEdit>(d, kCtlEventHours);
        ASSERT_TRUE(hours != nullptr && hours->isVisibleTo(d));
        ax::testing::ClickOnScreen(hours);
        // Typed as key events and not with setText, because setText passes by a validator or key
        // handling that a user's typing would meet.
        QTest::keyClicks(hours, QStringLiteral("1,5"));
        Press(d, 1);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(hours->text(), QStringLiteral("1,5"));
        // Selecting all makes the new typing replace the old; otherwise the characters would join
        // those of the refused \"1,5\".
        hours->selectAll();
        QTest::keyClicks(hours, QStringLiteral("1.5"));
        Press(d, 1);
    });
    services_->boxes.clear();
    again.EnterEvent(fix);
    Settle();
    // The one box comes from the first press inside the handler; the second press, with \"1.5\",
    // must add none.
    ASSERT_EQ(services_->boxes.size(), 1u);
    // rfind with start 0 is a test for the beginning of the text. The field's name stands between
    // the two parts checked and is not compared itself.
    EXPECT_EQ(services_->boxes[0].text.rfind("\"1,5\" is not a number. ", 0), 0u) << services_->boxes[0].text;
    EXPECT_NE(services_->boxes[0].text.find(" takes a number from 0 to 1000000000."), std::string::npos)
        << services_->boxes[0].text;
    services_->boxes.clear();
    // Two rows: the Assign event that came back with the stored defect, and the Fix event just
    // entered and not yet saved.
    ASSERT_EQ(again.WorkflowTab()->events->topLevelItemCount(), 2) << ::testing::PrintToString(services_->Texts());
    EXPECT_EQ(FindControl<QLabel>(&again, kCtlStatus)->text().toStdString(), "Fixed, not assigned");
    Press(&again, kCtlOkAdd);
    Settle();
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());

    // The rows follow at both clients, and the history has the changes.
    Hear(a);
    EXPECT_EQ(list->DefectList().CellText(RowOf(list, id), statusColumn), "Fixed, not assigned");
    Hear(b);
    EXPECT_EQ(other->DefectList().CellText(RowOf(other, id), ColumnOf(other, 6)), "Fixed, not assigned");
    Use(a);
    list->DefectList().SelectRecords(selection, false);
    // Opened afresh after the save, so the history and events checked below are those of the
    // stored defect, not what the editing window still held.
    list->OpenRecords(2);
    Settle();
    window = a->LastRecordWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_GT(window->View().GetDefect()->GetHistoryCount(), 0);
    EXPECT_GT(window->View().HistoryTab()->history->topLevelItemCount(), 0);
    CDefectEventTable* events = window->View().WorkflowTab()->events;
    ASSERT_EQ(events->topLevelItemCount(), 2);
    EXPECT_EQ(events->topLevelItem(0)->text(1).toStdString(), "Assign");
    EXPECT_EQ(events->topLevelItem(1)->text(1).toStdString(), "Fix");
    const CDefect* stored = window->View().GetDefect();
    ASSERT_EQ(stored->GetEventCount(), 2);
    // The second event is Fix. 1.5 has an exact binary form, so plain equality is enough; 15 here
    // would mean that the comma had been dropped from the first typing.
    EXPECT_EQ(stored->GetEventAt(2)->m_timeSpent, 1.5);
}

// The order matters: the first client must open the defect before the second does, so that it is
// the one that holds the lock.
TEST_F(DefectWindowsServersTest, ADefectEditedElsewhereIsReadOnlyUntilItsLockGoes) {
    StartServers(2);
    Client* a = nullptr;
    Client* b = nullptr;
    ASSERT_NO_FATAL_FAILURE(LogOnBoth(a, b));
    // Gives null instead of asserting, because an ASSERT can't be used in a function that returns
    // a value; the callers check the pointer. The view belongs to its window and must not be used
    // once that is gone.
    auto openForEdit = [this](Client* client) -> CDefectView* {
        Use(client);
        CDefectListWindow* list = client->List();
        if (list == nullptr) return nullptr;
        CAdvDynamicArray first;
        first.AppendValue(list->DefectList().RecordIdAt(0));
        list->DefectList().SelectRecords(first, false);
        list->OpenRecords(1);
        Settle();
        CDefectViewWindow* window = client->LastRecordWindow();
        return window != nullptr ? &window->View() : nullptr;
    };
    CDefectView* holder = openForEdit(a);
    ASSERT_NE(holder, nullptr);
    EXPECT_FALSE(holder->IsLockedElsewhere());
    CDefectView* waiting = openForEdit(b);
    ASSERT_NE(waiting, nullptr);
    // Each client picked row 0 of its own list. Were these different defects, there would be no
    // lock to meet and the checks below would say nothing.
    ASSERT_EQ(waiting->GetRecordId(), holder->GetRecordId());
    EXPECT_TRUE(waiting->IsLockedElsewhere());
    EXPECT_TRUE(waiting->IsViewReadOnly());
    // The lock has to show in the view's state and in its controls alike: the button for the
    // holder appears, OK is disabled and the summary takes no typing.
    EXPECT_TRUE(waiting->GetButton(kCtlLockedBy)->isVisibleTo(waiting));
    EXPECT_FALSE(waiting->GetButton(kCtlOkAdd)->isEnabled());
    EXPECT_TRUE(FindControl<QLineEdit>(waiting, kCtlSummary)->isReadOnly());
    // The lock names the first user.
    const CRecordLock* lock = b->document->GetCache()->FindRecordLock(kRecordKindDefect, waiting->GetRecordId());
    ASSERT_NE(lock, nullptr);
    CAXString name;
    b->document->GetLookup()->FormatUserName(name, lock->m_userId);
    EXPECT_EQ(std::string(name.GetCString()), "Tester, " + servers_->Login());

    // The first user lets go; the second hears of it and may edit.
    Use(a);
    // The holder's view is not touched after this press, since it may close the window the view
    // belongs to.
    Press(holder, kCtlCancelClose);
    Settle();
    Hear(b);
    // The waiting window was not opened again: the same view has to give up its read-only state
    // when the news arrives.
    EXPECT_FALSE(waiting->IsLockedElsewhere());
    EXPECT_FALSE(waiting->IsViewReadOnly());
    EXPECT_FALSE(waiting->GetButton(kCtlLockedBy)->isVisibleTo(waiting));
    EXPECT_TRUE(waiting->GetButton(kCtlOkAdd)->isEnabled());
    EXPECT_FALSE(FindControl<QLineEdit>(waiting, kCtlSummary)->isReadOnly());
}

TEST_F(DefectWindowsServersTest, AFieldTheGroupHidesIsNeitherInTheRecordWindowNorInTheList) {
    // The group is changed in the project folder through the callback, whose result tells
    // StartServers whether that worked.
    StartServers(2, [](const std::string& folder) {
        std::string why;
        // Add and edit each have their own setting for a field, so field 25 is hidden in both;
        // setting one would leave it visible in the other.
        const bool ok = ax::testing::EditUserGroups(folder, [](CUserGroup& group) {
            for (int16_t context : {kFieldSecurityAdd, kFieldSecurityEdit})
                group.GetFieldSec().SetFieldSecurity(25, context, kFieldHidden);
        }, &why);
        EXPECT_TRUE(ok) << why;
        return ok;
    });
    Client* a = LogOn();
    ASSERT_NE(a, nullptr);
    CDefectListWindow* list = a->List();
    ASSERT_NE(list, nullptr);
    // A reference column the user had chosen is not shown.
    CListWindowAttribute* settings = a->document->GetUserDisplaySettings()->GetWindowAttribute(kRecordKindDefect);
    // The column is put straight into the user's settings, and the rebuild makes the list take it
    // up. So the column exists in the list, and hiding it is left to the field security.
    settings->m_columns.AddColumn(25, 80);
    list->DefectList().RebuildColumns();
    const int column = ColumnOf(list, 25);
    ASSERT_GE(column, 0);
    // ColumnOf counts from 0 and IsColumnShown from 1, hence the + 1. The summary column is the
    // counter-check: it shows that the list does not simply report every column as hidden.
    EXPECT_FALSE(list->DefectList().IsColumnShown(column + 1));
    EXPECT_TRUE(list->DefectList().IsColumnShown(ColumnOf(list, 2) + 1));
    // Nor does the column menu offer it.
    QMenu menu;
    list->DefectList().OnBuildColumnMenu(&menu);
    std::vector<int> commands;
    // Only entries one level down, inside the submenus, are collected; top-level entries without a
    // submenu are passed over.
    for (QAction* sub : menu.actions())
        if (sub->menu() != nullptr)
            for (QAction* item : sub->menu()->actions()) commands.push_back(CommandOf(item));
    EXPECT_EQ(std::count(commands.begin(), commands.end(), 32870), 0) << "Reference";
    // Finding Summary once shows that the menu was really filled; with an empty menu the check for
    // Reference would pass for nothing.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), 32845), 1) << "Summary";

    CAdvDynamicArray first;
    first.AppendValue(list->DefectList().RecordIdAt(0));
    list->DefectList().SelectRecords(first, false);
    list->OpenRecords(1);
    Settle();
    CDefectViewWindow* window = a->LastRecordWindow();
    ASSERT_NE(window, nullptr);
    // The edit control and the label 1532 are checked apart, as one could stay visible without the
    // other. Summary again shows that the window displays its fields at all.
    EXPECT_FALSE(FindControl<QLineEdit>(&window->View(), kCtlReference)->isVisibleTo(&window->View()));
    EXPECT_FALSE(FindControl<QLabel>(&window->View(), 1532)->isVisibleTo(&window->View()));
    EXPECT_TRUE(FindControl<QLineEdit>(&window->View(), kCtlSummary)->isVisibleTo(&window->View()));
}

// A text import reloads the project's whole lookup when it ends. An Add
// Defect window left open beside it, whose Custom Fields page shows a pop-up
// field, goes on with the reloaded lookup and keeps the value chosen.
TEST_F(DefectWindowsServersTest, AnAddDefectWindowKeepsItsCustomPopUpAcrossTheLookupReloadOfATextImport) {
    StartServers(1, [](const std::string& project) {
        std::string why;
        const bool ok = ax::testing::AddDefectCustomFields(project, 0, &why);
        EXPECT_TRUE(ok) << why;
        return ok;
    });
    Client* a = LogOn();
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->Manager()->OpenListWindow(kRecordKindDefect));
    a->List()->OpenRecords(0);
    Settle();
    CDefectViewWindow* window = a->LastRecordWindow();
    ASSERT_NE(window, nullptr);
    CCustomFieldEditViewTab* custom = window->View().CustomFieldsTab();
    ASSERT_NE(custom, nullptr);
    // The page is brought to the front first, so that the pop-up is on show when an entry is
    // picked from it and when the import runs.
    ASSERT_TRUE(ax::testing::ClickTab(FindControl<QTabWidget>(&window->View(), kCtlPageTabs), QStringLiteral("Custom Fields")));
    ASSERT_EQ(custom->RowName(1), "Colour");
    auto* colour = dynamic_cast<QComboBox*>(custom->RowControl(1));
    ASSERT_NE(colour, nullptr);
    // The choice is left unsaved, so after the import it can come only from the open window.
    ASSERT_TRUE(ax::testing::PickComboEntry(colour, QStringLiteral("blue")));

    const std::string file = PathOf("one defect.txt");
    // One line with three values parted by tabs, in the order the field list is brought into
    // below.
    std::ofstream(file) << "Imported beside the window\tCrash - Data Loss\tTester, jdoe\r\n";
    services_->NextOpenChoice({file});
    // This handler and the next are both set up before DoModal, which returns only once both
    // dialogs have been answered.
    Expect("232", [](QDialog* dialog) {
        FindControl<QPushButton>(dialog, 1286)->click();
        // The file's columns: Summary, Type, Found By.
        auto* fields = FindControl<QTreeWidget>(dialog, 1293);
        const int32_t columns[] = {2, 4, 9};
        // Moves each wanted field up to its place and leaves the others in order behind. Fields 7,
        // 9, 2, 4 become 2, 7, 9, 4, then 2, 4, 7, 9, then 2, 4, 9, 7.
        for (int want = 0; want < 3; ++want)
            for (int row = 0; row < fields->topLevelItemCount(); ++row)
                if (fields->topLevelItem(row)->data(1, Qt::UserRole).toInt() == columns[want]) {
                    fields->insertTopLevelItem(want, fields->takeTopLevelItem(row));
                    break;
                }
        // Ticks just the first three rows, so the import reads as many fields as the file has
        // columns.
        for (int row = 0; row < fields->topLevelItemCount(); ++row)
            fields->topLevelItem(row)->setCheckState(1, row < 3 ? Qt::Checked : Qt::Unchecked);
        FindControl<QPushButton>(dialog, 1)->click();
    });
    // Declared outside the handlers because the delayed answer writes to it after the handler that
    // set it up has returned.
    std::string status;  // and the refusals' notes
    Expect("298", [&status](QDialog* dialog) {
        // The run goes on from the dialog's event loop: read once it ended.
        auto* close = FindControl<QPushButton>(dialog, 1);
        // The dialog and button pointers are captured by value, since the locals holding them are
        // gone when this runs. The enabled close button serves as the sign that the run has ended.
        ax::testing::AnswerLater(dialog, [close] { return close->isEnabled(); }, [&status, dialog, close] {
            status = FindControl<QLineEdit>(dialog, 1516)->text().toStdString();
            auto* notes = FindControl<QListWidget>(dialog, 1519);
            // Notes are added to the status text, so the one comparison below also proves that
            // there were none, and a failure prints them.
            for (int row = 0; row < notes->count(); ++row) status += "|" + notes->item(row)->text().toStdString();
            close->click();
        });
    });
    CImportDlg import(a->document.get());
    EXPECT_EQ(import.DoModal(), 1);
    Settle();
    EXPECT_EQ(status, "Import complete. 1 record read, 1 imported, 0 refused.");
    // The pointer dates from before the import, so the control itself must have outlived the
    // reload, with its value.
    EXPECT_EQ(colour->currentText().toStdString(), "blue");
    // Picking another entry shows that the pop-up still works after the reload and does not just
    // display its old text.
    ASSERT_TRUE(ax::testing::PickComboEntry(colour, QStringLiteral("red")));
    EXPECT_EQ(colour->currentText().toStdString(), "red");
}

}  // namespace
