// The customer and user windows end to end against both real server
// programs: records added, edited, inactivated and reactivated through the
// windows and seen by a second client; passwords that are never shown and
// travel only when typed; the rights of a limited user in the windows and
// on the server.
#include <sys/utsname.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "client/config/rule_set_dialog.h"
#include "client/records/people/display_settings_tab.h"
#include "client/records/people/global_user_dialogs.h"
#include "client/records/people/people_servers_test_fixture.h"
#include "client/records/people/system_windows.h"
#include "client/records/people/task_windows.h"
#include "client/records/people/user_group_windows.h"
#include "client/records/people/user_options_sheet.h"
#include "client/reports/report_view.h"
#include "client/reports/report_windows.h"
#include "client/shell/controls/basic_controls.h"
#include "client/shell/controls/date_time_ctrl.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/widget_services.h"
#include "client/shell/framework/window_installation.h"
#include "client/shell/services/ansi_text.h"
#include "model/defect.h"
#include "model/display_settings.h"
#include "model/event.h"
#include "model/field_item_name.h"
#include "model/group.h"
#include "model/lookup.h"
#include "model/report.h"
#include "model/rule.h"
#include "model/rule_manager.h"
#include "model/task.h"
#include "model/test_config.h"
#include "model/user.h"
#include "model/workflow.h"
#include "testing/temp_folder.h"

namespace {

using namespace ax::client;
using ax::testing::TrackerClient;

// Gives the tests below typing into a line edit, asking for a command's state, and finding people
// in a client's lookup or list. The lookups read what one client holds in memory, so a test lets
// that client catch up with the server first; LogsOnWith instead asks the server through a
// connection of its own.
class PeopleWindowsServersTest : public ax::testing::PeopleServersTest {
protected:
    // Replaces the whole text of the edit. QLineEdit emits textEdited for input by the user but
    // not for setText, so the signal is emitted by hand; without it a window listening for edits
    // would miss the change. A missing control fails the test and returns from this helper, not
    // from the caller.
    static void Type(QWidget* parent, int id, const char* text) {
        auto* edit = FindControl<QLineEdit>(parent, id);
        ASSERT_NE(edit, nullptr) << id;
        edit->setText(QString::fromLatin1(text));
        Q_EMIT edit->textEdited(edit->text());
    }
    // Sends the command with a CCmdUI, which asks for its state; the tests pass a null pointer
    // when they want it carried out. False therefore means either that the list does not handle
    // the command or that it handles it and greys it.
    static bool Enabled(CPeopleListWindow* list, int id) {
        CCmdUI ui(id);
        return list->OnCmdMsg(id, &ui) && ui.IsEnabled();
    }
    // The first person of the lookup with this last name; none when absent.
    static CUser* PersonNamed(Client* client, const char* last) {
        // The lookup counts its users from 1, and a client without a user list skips the loop.
        // Customers are found here as well as users. The first match wins, so a test that relies
        // on this helper needs a last name nobody else in the suite has.
        const CUserList* users = client->document->GetLookup()->m_users.list;
        for (int32_t i = 1; users != nullptr && i <= users->GetCount(); ++i)
            if (CUser* u = users->GetUser(i); u != nullptr && u->LastName.CompareText(last, true) == 0) return u;
        return nullptr;
    }
    // The row of the person whose login this is; -1 when none.
    static int RowOfLogin(Client* client, CPeopleListWindow* list, const char* login) {
        // Goes from the login to the person's record id through the lookup, then from the id to
        // the row through the list's data. List data counts rows from 1 and the view from 0: a
        // person at position 3 gives row 2, and SelectOnly adds the 1 again before it asks for the
        // record id.
        const CUserList* users = client->document->GetLookup()->m_users.list;
        const CUser* person = users != nullptr ? users->FindByLoginName(CAXString(login)) : nullptr;
        const CAXRecordListData* data = list->GetListData();
        for (int32_t r = 1; person != nullptr && data != nullptr && r <= data->m_list->GetRowCount(); ++r)
            if (data->m_list->GetRowRecordId(r) == person->m_recordId) return r - 1;
        return -1;
    }
    // The password's log-on works: a fresh connection logs on with it.
    bool LogsOnWith(const char* login, const char* password) {
        // The probe is a client apart from the frame's documents, so a check of a password leaves
        // the sessions under test alone. A failed connection also reads as false; a test that
        // expects false should first see the server accept another password, as the password test
        // does. The probe logs off only after a log-on that worked.
        TrackerClient probe(servers_->ServerPort());
        auto greeting = probe.Connect(TrackerClient::kAddIn);
        if (!greeting || greeting->GetStatus() != 0) return false;
        auto logon = probe.LogOn(servers_->ProjectId(), login, password);
        const bool ok = logon && logon->GetStatus() == 0;
        if (ok) probe.LogOff();
        return ok;
    }
};

TEST_F(PeopleWindowsServersTest, ACustomerIsAddedEditedInactivatedAndReactivatedAndASecondClientSeesEachStep) {
    // The clerk, with every right so far, is the other client.
    Client* other = LogOn(kClerk);
    ASSERT_NE(other, nullptr) << ::testing::PrintToString(services_->Texts());
    // The clerk's list is open before the customer exists. The row found in it later must then
    // have come through the update from the server, not from the first loading of the list.
    other->document->ShowCustomerList();
    Settle();
    Client* admin = LogOn();
    ASSERT_NE(admin, nullptr) << ::testing::PrintToString(services_->Texts());
    admin->document->ShowCustomerList();
    Settle();
    CPeopleListWindow* list = admin->List(kRecordKindCustomer);
    ASSERT_NE(list, nullptr) << "the customer list is the people list window";

    // Added through the record window, which stays open for the next one.
    Press(list->GetView(), kCtlListAdd);
    ASSERT_EQ(admin->PersonWindows().size(), 1u);
    CPersonViewWindow* window = admin->PersonWindows()[0];
    CPersonView& view = window->PersonView();
    // A customer's nine tabs are all in sight, each name whole.
    window->showNormal();
    Settle();
    // The nine tabs are checked by the last one's rectangle. QRect::right() is the last pixel
    // inside the rectangle, so in a bar 500 wide the last tab may reach 499, which is why the
    // bar's width less 1 is the limit.
    const QTabBar* bar = FindControl<QTabWidget>(&view, kCtlPageTabs)->tabBar();
    ASSERT_EQ(bar->count(), 9);
    EXPECT_EQ(bar->tabText(8).toStdString(), "Display Settings");
    EXPECT_LE(bar->tabRect(8).right(), bar->width() - 1) << "the last tab runs past the bar";
    EXPECT_TRUE(FindControl<QRadioButton>(&view, CPersonView::kLocal)->isChecked());
    EXPECT_FALSE(FindControl<QLineEdit>(&view, CPersonView::kUsername)->isEnabled())
        << "a local customer has no username";
    // The username stays empty, as a local customer has none. The last name is unique in the
    // suite, since the row is later found by the text "Quillfeather, Avery" and the person by the
    // last name alone.
    Type(&view, CPersonView::kFirstName, "Avery");
    Type(&view, CPersonView::kLastName, "Quillfeather");
    // The company edit lies on page 273 and is looked up from that page; the names are looked up
    // from the view itself. That this edit holds the company is shown further down, where the
    // other client reads the new text in the Company field.
    Type(view.Page(273), 1053, "Quill & Sons");
    Press(&view, kCtlOkAdd);
    // The first box's text goes into the message only when the check fails, because gtest
    // evaluates what is streamed only then. With no box shown, Texts()[0] is never reached, so the
    // index into an empty list does no harm. The same form is used throughout these tests.
    EXPECT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
    EXPECT_TRUE(FindControl<QLineEdit>(&view, CPersonView::kLastName)->text().isEmpty()) << "a blank record follows";
    Press(&view, kCtlCancelClose);
    Hear(admin);
    Use(admin);
    // The name column joins last and first name, so the row is looked up as "Quillfeather, Avery".
    // RowNamed gives -1 for a missing name; the check that follows keeps that value from being
    // used as a row.
    int row = RowNamed(list, "Quillfeather, Avery");
    ASSERT_GE(row, 0);
    Hear(other);
    EXPECT_GE(RowNamed(other->List(kRecordKindCustomer), "Quillfeather, Avery"), 0) << "the other client sees it";

    // Edited: the company changes and the record window closes.
    Use(admin);
    SelectOnly(list, row);
    Press(list->GetView(), kCtlListEdit);
    ASSERT_EQ(admin->PersonWindows().size(), 1u);
    CPersonView& edit = admin->PersonWindows()[0]->PersonView();
    // Read back from a window opened afresh, the text must still have its ampersand. Qt treats
    // that character as a shortcut mark in labels and buttons, so a company with one in its name
    // shows that the edit takes it as plain text.
    EXPECT_EQ(FindControl<QLineEdit>(edit.Page(273), 1053)->text(), QStringLiteral("Quill & Sons"));
    Type(edit.Page(273), 1053, "Quill Brothers");
    Press(&edit, kCtlOkAdd);
    EXPECT_TRUE(admin->PersonWindows().empty());
    Hear(other);
    // Looks in the clerk's own lookup, so the changed company has to have reached his client; he
    // has opened no record window that could have fetched it.
    CUser* seen = PersonNamed(other, "Quillfeather");
    ASSERT_NE(seen, nullptr);
    EXPECT_STREQ(seen->Company.GetCString(), "Quill Brothers");

    // Inactivated after the question, shown grey in both lists, and back.
    Use(admin);
    // Row numbers are not kept from one step to the next: the list may be refreshed or sorted anew
    // after a save, so the row is found by name again before each selection.
    row = RowNamed(list, "Quillfeather, Avery");
    SelectOnly(list, row);
    // Inactivate and Activate work on the selected rows. Exactly one row must be selected here, or
    // the two command states and the question that follow would be about some other set of people.
    ASSERT_EQ(list->GetListView()->GetSelectedCount(), 1) << row;
    EXPECT_FALSE(static_cast<CPeopleListView*>(list->GetListView())->IsRowInactive(row));
    EXPECT_TRUE(Enabled(list, kCmdInactivate));
    EXPECT_FALSE(Enabled(list, kCmdActivate));
    // The answer is queued before the command runs, because the question is asked and answered
    // inside OnCmdMsg. The null pointer makes that call carry the command out, where Enabled above
    // only asks for its state.
    services_->AnswerNext(kIdYes);
    list->OnCmdMsg(kCmdInactivate, nullptr);
    ASSERT_EQ(services_->boxes.size(), 1u);
    // Checks the flag bit of the box's type that makes the second button the default, so that
    // pressing Enter without reading does not inactivate anyone.
    EXPECT_NE(services_->boxes[0].type & kMbDefButton2, 0u) << "No is the default";
    // Empties the recorded boxes. The check after the activation expects none at all and would
    // otherwise still count this question.
    services_->boxes.clear();
    Hear(admin);
    Use(admin);
    row = RowNamed(list, "Quillfeather, Avery");
    ASSERT_GE(row, 0);
    // The administrator's own list is checked before the clerk's: the first shows that the window
    // which gave the command follows the change, the second that the change travelled through the
    // server.
    EXPECT_TRUE(static_cast<CPeopleListView*>(list->GetListView())->IsRowInactive(row));
    Hear(other);
    CPeopleListWindow* otherList = other->List(kRecordKindCustomer);
    const int otherRow = RowNamed(otherList, "Quillfeather, Avery");
    ASSERT_GE(otherRow, 0);
    EXPECT_TRUE(static_cast<CPeopleListView*>(otherList->GetListView())->IsRowInactive(otherRow));
    Use(admin);
    SelectOnly(list, row);
    EXPECT_TRUE(Enabled(list, kCmdActivate));
    list->OnCmdMsg(kCmdActivate, nullptr);
    EXPECT_TRUE(services_->boxes.empty()) << "activating asks nothing";
    Hear(admin);
    Use(admin);
    row = RowNamed(list, "Quillfeather, Avery");
    EXPECT_FALSE(static_cast<CPeopleListView*>(list->GetListView())->IsRowInactive(row));
}

TEST_F(PeopleWindowsServersTest, APasswordIsNeverShownAndTravelsOnlyWhenTyped) {
    Client* admin = LogOn();
    ASSERT_NE(admin, nullptr);
    admin->document->ShowUserList();
    Settle();
    CPeopleListWindow* list = admin->List(kRecordKindUser);
    ASSERT_NE(list, nullptr);
    Press(list->GetView(), kCtlListAdd);
    ASSERT_EQ(admin->PersonWindows().size(), 1u);
    CPersonView& view = admin->PersonWindows()[0]->PersonView();
    // An administrator of global users adds global users.
    EXPECT_TRUE(FindControl<QRadioButton>(&view, CPersonView::kGlobal)->isChecked());
    // The echo mode matters for what is typed now. The other half of the rule, that a stored
    // password is not put back into the edit, is checked when the window is opened again.
    EXPECT_EQ(FindControl<QLineEdit>(&view, CPersonView::kPassword)->echoMode(), QLineEdit::Password);
    Type(&view, CPersonView::kFirstName, "Pat");
    Type(&view, CPersonView::kLastName, "Wordsworth");
    Type(&view, CPersonView::kUsername, "pwords");
    Type(&view, CPersonView::kPassword, "first-Secret-1");
    auto* group = FindControl<QComboBox>(view.Page(149), 1056);
    // A combo box without entries ignores setCurrentIndex(0). The count is checked first, so that
    // a missing list of groups shows up here and not as a refused save or log-on later.
    ASSERT_GT(group->count(), 0);
    group->setCurrentIndex(0);
    Press(&view, kCtlOkAdd);
    ASSERT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
    Press(&view, kCtlCancelClose);
    // The administrator's session says nothing about the new user's password, so the proof is a
    // real log-on as that user through a separate connection.
    ASSERT_TRUE(LogsOnWith("pwords", "first-Secret-1"));

    // Opened again: the password edit is empty; a save without typing keeps it.
    Hear(admin);
    Use(admin);
    SelectOnly(list, RowNamed(list, "Wordsworth, Pat"));
    Press(list->GetView(), kCtlListEdit);
    ASSERT_EQ(admin->PersonWindows().size(), 1u);
    CPersonView& edit = admin->PersonWindows()[0]->PersonView();
    EXPECT_TRUE(FindControl<QLineEdit>(&edit, CPersonView::kPassword)->text().isEmpty()) << "nothing stored shows";
    // Something other than the password has to change, so that this OK really saves the record.
    // The phone number does that, and the log-on after it shows that the empty password edit was
    // taken as no change and not as an empty password.
    Type(edit.Page(149), 1052, "555-0100");
    Press(&edit, kCtlOkAdd);
    ASSERT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
    EXPECT_TRUE(LogsOnWith("pwords", "first-Secret-1")) << "the untouched password stays";

    // A typed password replaces it.
    Use(admin);
    SelectOnly(list, RowNamed(list, "Wordsworth, Pat"));
    Press(list->GetView(), kCtlListEdit);
    ASSERT_EQ(admin->PersonWindows().size(), 1u);
    CPersonView& again = admin->PersonWindows()[0]->PersonView();
    Type(&again, CPersonView::kPassword, "second-Secret-2");
    Press(&again, kCtlOkAdd);
    ASSERT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
    // The new password is tried before the old one. Once the server has accepted the first, the
    // refusal of the second can be put down to the password and not to a server out of reach.
    EXPECT_TRUE(LogsOnWith("pwords", "second-Secret-2"));
    EXPECT_FALSE(LogsOnWith("pwords", "first-Secret-1"));
}

TEST_F(PeopleWindowsServersTest, AUserWithOnlyTheViewRightViewsOnEnterAndTheServerRefusesHisChanges) {
    // View Customers (57), View Users (6) and the desktop log-on (112).
    LimitClerk("Viewers", {57, 6, 112});
    // The group is stored before the clerk logs on, so that his session starts with the reduced
    // rights. LimitClerk denies each right that is not in the set, so adding a user, editing and
    // inactivating are all denied here.
    Client* clerk = LogOn(kClerk);
    ASSERT_NE(clerk, nullptr) << ::testing::PrintToString(services_->Texts());
    // Double clicks edit, which needs the edit right the clerk lacks.
    clerk->document->GetUserDisplaySettings()->doubleClickEdits = 1;
    clerk->document->ShowUserList();
    Settle();
    CPeopleListWindow* list = clerk->List(kRecordKindUser);
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->GetListView()->GetRowCount(), 0);
    SelectOnly(list, 0);
    // A row is selected and the list is not empty, so the greyed Edit and Inactivate cannot be
    // blamed on a missing selection; what is left is the missing right.
    EXPECT_FALSE(ax::client::FindControl<QPushButton>(list->GetView(), kCtlListAdd)->isEnabled());
    EXPECT_FALSE(ax::client::FindControl<QPushButton>(list->GetView(), kCtlListEdit)->isEnabled());
    EXPECT_FALSE(Enabled(list, kCmdInactivate));
    // Without the right to administer global users (the clerk's directory
    // rights), Add Global and Promote are greyed and say why: the buttons'
    // tool tips and the Edit menu's status prompts.
    const std::string why =
        " is unavailable: you may not administer global users. A directory administrator "
        "gives that right in norvane-dsadmin (Edit User, Security: \"User can only manage "
        "global users\"); it holds from your next log-on.";
    // One entry for each way to the same action: the button in the list and the command in the
    // Edit menu. Both must give the same prompt, made of the action's name and the shared reason,
    // for example "Promote User" followed by " is unavailable: you may not administer global
    // users."
    struct Greyed {
        int button;
        int command;
        std::string prompt;
    } greyed[] = {
        {CPeopleListCtrlView::kAddGlobalButton, UserListKind().addGlobalCommand, "Add Global User" + why},
        {CPeopleListCtrlView::kPromoteButton, UserListKind().promoteCommand, "Promote User" + why},
    };
    for (const Greyed& g : greyed) {
        SCOPED_TRACE(g.prompt);
        auto* button = ax::client::FindControl<QPushButton>(list->GetView(), g.button);
        EXPECT_FALSE(button->isEnabled());
        EXPECT_EQ(button->toolTip().toStdString(), g.prompt);
        EXPECT_FALSE(Enabled(list, g.command));
        // The menu entry is found by its command number in the Edit menu and must exist although
        // it is greyed, because the status prompt is read from the entry itself.
        QAction* entry = ax::client::FindCommandAction(edit_, g.command);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->statusTip().toStdString(), g.prompt);
    }
    // The key event is built by hand and given straight to the view's key handling. The display
    // setting asks for editing and the clerk may only view, so the window that opens must have
    // mode 2, viewing, and not be an edit window that fails when he saves.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    static_cast<CRecordToTrackBaseView*>(list->GetView())->HandleKey(&enter);
    Settle();
    ASSERT_EQ(clerk->PersonWindows().size(), 1u);
    EXPECT_EQ(clerk->PersonWindows()[0]->PersonView().GetMode(), 2) << "Enter opens the user for viewing";
    clerk->PersonWindows()[0]->Close();
    Settle();

    // What the windows do not offer, the server refuses as well.
    const CUserList* users = clerk->document->GetLookup()->m_users.list;
    ASSERT_NE(users, nullptr);
    CAdvDynamicArray ids;
    std::unique_ptr<CUser> changed;
    // Picks the first user who is neither a customer nor the clerk himself. Clone makes a copy to
    // alter, so the lookup's own record keeps its true last name and the clerk's client is not
    // changed by the test's own hand.
    for (int32_t i = 1; i <= users->GetCount() && changed == nullptr; ++i)
        if (CUser* u = users->GetUser(i); u != nullptr && u->IsCustomer == 0 && u->LoginName.CompareText(kClerk, true) != 0)
            changed.reset(static_cast<CUser*>(u->Clone()));
    ASSERT_NE(changed, nullptr);
    ids.AppendValue(changed->m_recordId);
    const std::string before = changed->LastName.GetCString();
    changed->LastName = "Renamed by the clerk";
    int32_t extra = 0;
    // The save goes to the document directly, past the greyed buttons, so it is the server that
    // has to refuse it. The return value is the first sign; the stored record, read below by
    // another client, is the second.
    EXPECT_FALSE(clerk->document->SaveItemToTrack(kRecordKindUser, changed.get(), 0, &extra));
    // The answer is queued ahead of the call, because ChangeActivation may ask before it acts.
    // With OK given, the request goes on, and the check of Active below tells whether it was
    // refused.
    services_->AnswerNext(kIdOk);
    clerk->document->ChangeActivation(kRecordKindUser, ids, 2);
    // The administrator logs on only now, so his lookup is filled from the server after both
    // attempts. The clerk's own client could not serve as proof of what is stored.
    Client* admin = LogOn();
    ASSERT_NE(admin, nullptr);
    const CUser* stored = admin->document->GetLookup()->FindUser(changed->m_recordId);
    ASSERT_NE(stored, nullptr);
    EXPECT_STREQ(stored->LastName.GetCString(), before.c_str());
    EXPECT_NE(stored->Active, 0) << "the inactivation was refused";
}

TEST_F(PeopleWindowsServersTest, TheDisplaySettingsPageEditsTheColumnsAndIsReadOnlyForALoggedInPerson) {
    Client* admin = LogOn();
    ASSERT_NE(admin, nullptr);
    admin->document->ShowUserList();
    Settle();
    CPeopleListWindow* list = admin->List(kRecordKindUser);
    ASSERT_NE(list, nullptr);

    // The clerk, not logged on, in the group of viewers: the list windows are
    // those the group may open, and the columns of the customer list change.
    const int clerkRow = RowOfLogin(admin, list, kClerk);
    ASSERT_GE(clerkRow, 0);
    SelectOnly(list, clerkRow);
    Press(list->GetView(), kCtlListEdit);
    ASSERT_EQ(admin->PersonWindows().size(), 1u);
    CPersonView& view = admin->PersonWindows()[0]->PersonView();
    CDisplaySettingsTab* page = view.DisplaySettingsPage();
    // The page has to be the current tab: Qt reports a widget on a tab that is not showing as not
    // visible, and the filter check below would then pass for the wrong reason.
    FindControl<QTabWidget>(&view, kCtlPageTabs)->setCurrentWidget(page);
    Settle();
    EXPECT_TRUE(page->message->isHidden());
    // Two list windows, customers and users, follow from the rights 57 and 6 of the group
    // "Viewers". The clerk was put into it by the test before this one, and the servers are shared
    // by the whole suite, so a change to that group or to the order of the tests changes this
    // count.
    ASSERT_EQ(page->listWindows->count(), 2);
    EXPECT_EQ(page->listWindows->itemData(0).toInt(), kRecordKindCustomer);
    EXPECT_EQ(page->listWindows->itemData(1).toInt(), kRecordKindUser);
    EXPECT_FALSE(page->filters->isVisible()) << "only the defect list has a filter";
    const int before = page->displayed->count();
    ASSERT_GT(before, 1);
    // With five columns, the last is row 4. Up moves it to row 3 and the selection goes along, so
    // a second press would move the same column again. At least two columns are needed for the
    // move, hence the check of the count.
    page->displayed->setCurrentRow(before - 1);
    EXPECT_FALSE(page->down->isEnabled()) << "the last column goes no lower";
    EXPECT_TRUE(page->up->isEnabled());
    const QString last = page->displayed->item(before - 1)->text();
    Press(page, CDisplaySettingsTab::kUpButton);
    EXPECT_EQ(page->displayed->item(before - 2)->text(), last);
    EXPECT_EQ(page->displayed->currentRow(), before - 2);
    page->available->setCurrentRow(0);
    // Add puts the chosen column at the end, at row number before, counted from 0. Remove then
    // takes one column out again, so the move of the last column is the one difference left to
    // save.
    Press(page, CDisplaySettingsTab::kAddButton);
    ASSERT_EQ(page->displayed->count(), before + 1);
    EXPECT_EQ(page->displayed->item(before)->text(), QStringLiteral("<not set>"));
    Press(page, CDisplaySettingsTab::kRemoveButton);
    EXPECT_EQ(page->displayed->count(), before);
    Press(&view, kCtlOkAdd);
    ASSERT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
    // The clerk logs on after the save for two reasons: his session then loads the stored
    // settings, and the page would have been locked for editing if he had been logged on while it
    // was open.
    Client* clerk = LogOn(kClerk);
    ASSERT_NE(clerk, nullptr);
    const CColumnAttributeList* columns =
        clerk->document->GetUserDisplaySettings()->GetColumnAttributes(kRecordKindCustomer);
    ASSERT_NE(columns, nullptr);
    // The count is back to what it was before Add and Remove. GetColumn counts from 1, so before -
    // 1 is the place where Up put the column: with five columns it is the fourth, which was row 3
    // in the page's list.
    ASSERT_EQ(columns->GetCount(), before);
    CAXString name;
    clerk->document->GetLookup()->GetFieldName(kRecordKindCustomer, columns->GetColumn(before - 1)->m_column, name,
                                                false);
    EXPECT_EQ(FromAnsi(name.GetCString()), last) << "the moved column is stored where it was put";

    // The administrator, logged on: the page shows the settings (the defect
    // list with its filter) but changes nothing.
    Use(admin);
    // The administrator opens his own record, the simplest case of a person who is logged on. His
    // login comes from the servers' set-up, not from a name written into the test.
    SelectOnly(list, RowOfLogin(admin, list, servers_->Login().c_str()));
    Press(list->GetView(), kCtlListEdit);
    ASSERT_EQ(admin->PersonWindows().size(), 1u);
    CPersonView& busy = admin->PersonWindows()[0]->PersonView();
    CDisplaySettingsTab* busyPage = busy.DisplaySettingsPage();
    FindControl<QTabWidget>(&busy, kCtlPageTabs)->setCurrentWidget(busyPage);
    Settle();
    // The administrator may open the defect list, so that kind comes up first and its filter
    // choice is visible. That gives the check of the disabled controls a filter to look at, which
    // the clerk's page did not show.
    EXPECT_EQ(busyPage->listWindows->currentData().toInt(), kRecordKindDefect);
    EXPECT_TRUE(busyPage->filters->isVisible());
    EXPECT_EQ(busyPage->message->text().toStdString(),
              "This user is logged in to Ambrix Pro. Display settings cannot be modified.");
    // The choice of the list window stays enabled, so that the settings of each list can still be
    // looked at; it changes what the page shows and not what is stored.
    EXPECT_TRUE(busyPage->listWindows->isEnabled());
    // The controls have different classes, and the braces need elements of one type, hence the
    // casts to QWidget. The object name in the message tells which control was left enabled.
    for (QWidget* w : {static_cast<QWidget*>(busyPage->add), static_cast<QWidget*>(busyPage->remove),
                       static_cast<QWidget*>(busyPage->up), static_cast<QWidget*>(busyPage->down),
                       static_cast<QWidget*>(busyPage->filters)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    admin->PersonWindows()[0]->Close();
    Settle();

    // A new user from the New User command: its settings may be edited.
    admin->document->CreateNew(kRecordKindUser, 0);
    // The record has not been saved yet, so nobody can be logged on as this user. The page must
    // take that as free to edit, with no message and with Add enabled as soon as an available
    // column is chosen.
    Settle();
    ASSERT_EQ(admin->PersonWindows().size(), 1u);
    CPersonView& fresh = admin->PersonWindows()[0]->PersonView();
    FindControl<QTabWidget>(&fresh, kCtlPageTabs)->setCurrentWidget(fresh.DisplaySettingsPage());
    Settle();
    EXPECT_TRUE(fresh.DisplaySettingsPage()->message->isHidden());
    fresh.DisplaySettingsPage()->available->setCurrentRow(0);
    EXPECT_TRUE(fresh.DisplaySettingsPage()->add->isEnabled());
}

TEST_F(PeopleWindowsServersTest, AGlobalUserIsAddedAndLogsOnAndALocalUserIsPromoted) {
    Client* admin = LogOn();
    ASSERT_NE(admin, nullptr);
    admin->document->ShowUserList();
    Settle();
    CPeopleListWindow* list = admin->List(kRecordKindUser);
    ASSERT_NE(list, nullptr);

    // The directory's newcomer is offered, the clerk (a project user) is not.
    bool clerkOffered = true;
    // The dialog is modal and opens inside the button press, so its answer has to be set up
    // before. clerkOffered starts as true and is set to false only in here: if the dialog did not
    // open, the check after the press would fail instead of passing unnoticed.
    Expect("442", [&clerkOffered](QDialog* d) {
        auto* list = FindControl<QTreeWidget>(d, CAddGlobalUsersDlg::kList);
        clerkOffered = false;
        for (int r = 0; r < list->topLevelItemCount(); ++r) {
            const std::string login = list->topLevelItem(r)->text(1).toStdString();
            if (login == kClerk) clerkOffered = true;
            // Each row is set to selected or not selected, so a selection the dialog may have
            // started with is undone and the newcomer is the one user added.
            list->topLevelItem(r)->setSelected(login == kNewcomer);
        }
        FindControl<QPushButton>(d, 1)->click();
    });
    // The project's administrator may: the button says only what it does.
    EXPECT_EQ(FindControl<QPushButton>(list->GetView(), CPeopleListCtrlView::kAddGlobalButton)->toolTip(),
              QStringLiteral("Add Global User"));
    Press(list->GetView(), CPeopleListCtrlView::kAddGlobalButton);
    EXPECT_FALSE(clerkOffered);
    ASSERT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
    Hear(admin);
    Use(admin);
    // Found by login and not by name, because the newcomer's name comes from the directory and was
    // not typed by the test.
    const int row = RowOfLogin(admin, list, kNewcomer);
    ASSERT_GE(row, 0) << "the newcomer is a project user";
    // Given a group, the newcomer logs on.
    SelectOnly(list, row);
    Press(list->GetView(), kCtlListEdit);
    ASSERT_EQ(admin->PersonWindows().size(), 1u);
    CPersonView& edit = admin->PersonWindows()[0]->PersonView();
    // The group is chosen on the user's page and saved with the record; the log-on below follows
    // that save. LogOn with a login alone takes the password the test servers hold for it.
    FindControl<QComboBox>(edit.Page(149), 1056)->setCurrentIndex(0);
    Press(&edit, kCtlOkAdd);
    ASSERT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
    EXPECT_NE(LogOn(kNewcomer), nullptr) << ::testing::PrintToString(services_->Texts());

    // A local user becomes a global one under a username of its own.
    Use(admin);
    Press(list->GetView(), kCtlListAdd);
    ASSERT_EQ(admin->PersonWindows().size(), 1u);
    CPersonView& add = admin->PersonWindows()[0]->PersonView();
    // A new user starts as global for this administrator, so Local is chosen before the names are
    // typed. click() is used because it behaves like a press by the user, while setChecked does
    // not emit clicked.
    FindControl<QRadioButton>(&add, CPersonView::kLocal)->click();
    Type(&add, CPersonView::kFirstName, "Lou");
    Type(&add, CPersonView::kLastName, "Localson");
    FindControl<QComboBox>(add.Page(149), 1056)->setCurrentIndex(0);
    Press(&add, kCtlOkAdd);
    ASSERT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
    Press(&add, kCtlCancelClose);
    Hear(admin);
    Use(admin);
    SelectOnly(list, RowNamed(list, "Localson, Lou"));
    CUser* local = PersonNamed(admin, "Localson");
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->IsGlobal, 0);
    // The id is kept as a number, not the record's pointer, since the client's lookup may be
    // filled anew after the promotion. It also lets the test show that the same record became
    // global and that no second one was made.
    const int32_t localId = local->m_recordId;
    // The data of the chosen entry is -1 for a new global user; a match by name would have offered
    // an existing one instead. The local user has no username, so one is typed here, and the
    // stored record must carry it afterwards.
    Expect("435", [](QDialog* d) {
        auto* as = FindControl<QComboBox>(d, CPromoteUserDialog::kPromoteAs);
        EXPECT_EQ(as->currentData().toInt(), -1) << "a new global user unless a name matched";
        FindControl<QLineEdit>(d, CPromoteUserDialog::kUsername)->setText(QStringLiteral("llocalson"));
        FindControl<QPushButton>(d, 1)->click();
    });
    // The promotion runs to its end inside this press, including the dialog answered above. The
    // empty list of boxes then shows that the username was accepted.
    Press(list->GetView(), CPeopleListCtrlView::kPromoteButton);
    ASSERT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
    Hear(admin);
    const CUser* promoted = admin->document->GetLookup()->FindUser(localId);
    ASSERT_NE(promoted, nullptr);
    EXPECT_NE(promoted->IsGlobal, 0);
    EXPECT_STREQ(promoted->LoginName.GetCString(), "llocalson");
}

TEST_F(PeopleWindowsServersTest, ATaskIsSavedInTheWorkbookAndReadBack) {
    Client* admin = LogOn();
    ASSERT_NE(admin, nullptr);
    admin->document->ShowTaskList();
    Settle();
    auto* list = dynamic_cast<CTaskListWindow*>(admin->Manager()->GetListWindow(kRecordKindTask));
    ASSERT_NE(list, nullptr) << "the Workbook is the task list window";
    Press(list->GetView(), kCtlListAdd);
    // Asks for the last task window afresh at each use. The add window is closed in the middle of
    // the test and an edit window takes its place, so a pointer kept from the start would refer to
    // a closed window.
    auto taskWindow = [admin] { return admin->LastWindow<CTaskViewWindow>(); };
    ASSERT_NE(taskWindow(), nullptr);
    CTaskView& view = taskWindow()->TaskView();
    EXPECT_EQ(taskWindow()->GetTitle(), "Add To Do");
    Type(&view, CTaskView::kToDo, "Water the plants");
    Type(&view, CTaskView::kNeedByVersion, "2.1");
    // A letter in a date field is refused, and the tip names the field as its label does.
    for (const auto& [id, name] : {std::pair<int, const char*>{CTaskView::kDate, "Date"},
                                   std::pair<int, const char*>{CTaskView::kNeedByDate, "Need by date"}}) {
        // Both date fields are tried, as the start of the tip depends on the field: "Date takes a
        // date, such as " for one and "Need by date takes a date, such as " for the other.
        auto* picker = FindControl<CNVDateTimeCtrl>(&view, id);
        ASSERT_NE(picker, nullptr);
        const std::string before = picker->GetShownText();
        // The control gets the focus before the key is sent, as it would when a user types. The
        // shown text is compared before and after, so the letter must be dropped as well as
        // reported.
        picker->setFocus();
        QTest::keyClick(picker, Qt::Key_Q);
        EXPECT_TRUE(ShownInputRefusal().startsWith(QString::fromLatin1(name) + QStringLiteral(" takes a date, such as ")))
            << ShownInputRefusal().toStdString();
        EXPECT_EQ(picker->GetShownText(), before);
    }
    FindControl<QPlainTextEdit>(&view, CTaskView::kDescription)->setPlainText(QStringLiteral("Both windows."));
    auto* priority = FindControl<QComboBox>(&view, CTaskView::kPriority);
    ASSERT_GT(priority->count(), 1);
    // The second entry is chosen and its data kept. The data is what the edit window is compared
    // with later, so the check does not depend on the order of the entries in that window.
    priority->setCurrentIndex(1);
    const int32_t chosenPriority = priority->currentData().toInt();
    FindControl<QCheckBox>(&view, CTaskView::kDone)->setChecked(true);
    Press(&view, kCtlOkAdd);
    ASSERT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
    Press(&view, kCtlCancelClose);
    Hear(admin);
    Use(admin);

    // Read back in a fresh edit window.
    CRecordListView* rows = list->GetListView();
    int32_t taskId = 0;
    // Takes the row with the highest id as the task just added. Starting from 0 leaves out rows
    // with ids below 0, which the Workbook uses for assigned defects, so a defect cannot be
    // mistaken for the task.
    for (int r = 1; r <= rows->GetRowCount(); ++r)
        if (rows->GetListData()->m_list->GetRowRecordId(r) > taskId) taskId = rows->GetListData()->m_list->GetRowRecordId(r);
    ASSERT_GT(taskId, 0) << "the task is a row of the Workbook";
    CAdvDynamicArray chosen;
    chosen.AppendValue(taskId);
    // Selects by record id, so the row's place in the list does not matter; the Edit button then
    // opens the selected task.
    rows->SelectRecords(chosen, true);
    Settle();
    Press(list->GetView(), kCtlListEdit);
    ASSERT_NE(taskWindow(), nullptr);
    CTaskView& edit = taskWindow()->TaskView();
    EXPECT_EQ(FindControl<QLineEdit>(&edit, CTaskView::kToDo)->text(), QStringLiteral("Water the plants"));
    EXPECT_EQ(FindControl<QLineEdit>(&edit, CTaskView::kNeedByVersion)->text(), QStringLiteral("2.1"));
    EXPECT_EQ(FindControl<QPlainTextEdit>(&edit, CTaskView::kDescription)->toPlainText(), QStringLiteral("Both windows."));
    EXPECT_EQ(FindControl<QComboBox>(&edit, CTaskView::kPriority)->currentData().toInt(), chosenPriority);
    EXPECT_TRUE(FindControl<QCheckBox>(&edit, CTaskView::kDone)->isChecked());
    // Filling the controls from the record must not count as a change by the user. If it did, the
    // Cancel that follows would ask whether to save.
    EXPECT_FALSE(edit.IsModified()) << "nothing changed yet";
    Press(&edit, kCtlCancelClose);
}

// The Workbook of a user with a task and a defect assigned to him: both are
// rows; Duplicate Task (right 42) copies the selected task and says why the
// defect row is not copied.
TEST_F(PeopleWindowsServersTest, TheWorkbookShowsTasksAndAssignedDefectsAndDuplicatesOnlyTheTasks) {
    Client* admin = LogOn();
    ASSERT_NE(admin, nullptr);
    CDBDoc* document = admin->document.get();
    const int32_t self = document->GetCurrentUserId();
    // A defect assigned to the administrator by the workflow's assigning event.
    std::unique_ptr<CItemToTrack> item(document->CreateNewItem(kRecordKindDefect));
    // CreateNewItem gives the general record type, owned here by the unique pointer; the cast
    // gives access to the defect's own fields without taking over the ownership.
    auto* defect = dynamic_cast<CDefect*>(item.get());
    ASSERT_NE(defect, nullptr);
    defect->m_summary.Assign("Workbook defect");
    // A defect needs a type from the project's own pick list, so the first entry's record id is
    // used instead of a fixed number that this project might not have.
    const CFieldItemNameList* types = document->GetLookup()->GetPickList(AXFourCC("type"));
    ASSERT_TRUE(types != nullptr && types->GetCount() > 0);
    defect->m_type = types->GetName(1)->GetRecordId();
    CWorkflow* workflow = document->GetLookup()->m_workflow;
    CAXDropdownData assigning;
    // Lists the assigning events that the workflow allows from the default state, in which a new
    // defect starts, and takes the first. The test thus depends on there being such an event and
    // not on its name or number.
    workflow->FillAssigningEvents(assigning, workflow->GetDefaultStateId());
    int32_t assignId = 0;
    ASSERT_TRUE(assigning.GetIdAt(1, &assignId));
    auto* assign = new CDefectEvent();
    // The event takes over the values of its definition first; the assignee and the date are set
    // afterwards, so that the copied values cannot replace them.
    assign->CopyDefinitionValues(*workflow->FindEvent(assignId));
    assign->m_assignees.AppendValue(self);
    assign->m_date.SetToday();
    defect->AddEvent(assign, true, workflow);
    // Runs after AddEvent, so that the state is worked out with the assignment already among the
    // defect's events.
    defect->UpdateWorkflowState(*workflow);
    int32_t extra = 0;
    ASSERT_TRUE(document->SaveItemToTrack(kRecordKindDefect, defect, 0, &extra)) << services_->Texts().size();
    // A task of his own.
    std::unique_ptr<CItemToTrack> taskItem(document->CreateNewItem(kRecordKindTask));
    auto* task = dynamic_cast<CTask*>(taskItem.get());
    ASSERT_NE(task, nullptr);
    task->m_text.Assign("Copy me");
    ASSERT_TRUE(document->SaveItemToTrack(kRecordKindTask, task, 0, &extra));

    document->ShowTaskList();
    Settle();
    auto* list = dynamic_cast<CTaskListWindow*>(admin->Manager()->GetListWindow(kRecordKindTask));
    ASSERT_NE(list, nullptr);
    // The list is refreshed by hand, since both records were saved through the document and not
    // through a window of the list.
    list->Refresh();
    Settle();
    // Collects the ids in the order of the rows, so that an index into the result is also a row of
    // the view, which the check of the icons uses. Without list data the result is empty, and the
    // counts below then fail.
    auto rowIds = [list] {
        std::vector<int32_t> ids;
        const CAXRecordListData* data = list->GetListView()->GetListData();
        for (int32_t r = 1; data != nullptr && data->m_list != nullptr && r <= data->m_list->GetRowCount(); ++r)
            ids.push_back(data->m_list->GetRowRecordId(r));
        return ids;
    };
    const std::vector<int32_t> before = rowIds();
    // The sign of the id tells the two kinds apart: rows {12, -3} would be one task and one
    // defect. The three defects added when the suite starts are not assigned to the administrator,
    // so the count of defects is exactly 1.
    const auto defects = std::count_if(before.begin(), before.end(), [](int32_t id) { return id < 0; });
    const auto tasks = std::count_if(before.begin(), before.end(), [](int32_t id) { return id > 0; });
    EXPECT_EQ(defects, 1) << "the assigned defect is a row";
    // The number of tasks is not fixed, because a task saved by an earlier test may be in the
    // Workbook too. It is counted here and used below to work out the number after the copying.
    ASSERT_GE(tasks, 1);
    // The Type column shows each row's kind as a picture.
    auto* taskRows = dynamic_cast<CTaskListView*>(list->GetListView());
    ASSERT_NE(taskRows, nullptr);
    // The column is found by its field number and not by its place, since the display settings
    // decide the order. Column records count from 1 and the view's columns from 0, hence c + 1 in
    // the question and c in the result.
    int typeColumn = -1;
    for (int c = 0; c < taskRows->GetColumnCount(); ++c)
        if (taskRows->GetColumnRecord(c + 1)->field == 2) typeColumn = c;
    ASSERT_GE(typeColumn, 0) << "the Workbook shows the Type column";
    for (size_t r = 0; r < before.size(); ++r)
        EXPECT_EQ(taskRows->CellIcon(static_cast<int>(r), typeColumn),
                  before[r] < 0 ? CTaskListView::kIconAssignment : CTaskListView::kIconOwnTask)
            << before[r];
    // All rows are selected, the defect's among them, so that one command meets both cases: the
    // tasks to copy and the row it has to leave out with a message.
    list->GetListView()->SelectAllRows();
    Settle();
    // The state is asked for first, with a CCmdUI, and the command carried out afterwards with a
    // null pointer. Without the first step, a disabled command would show up only as a missing
    // message box.
    CCmdUI ui(kCmdDuplicate);
    ASSERT_TRUE(list->OnCmdMsg(kCmdDuplicate, &ui));
    ASSERT_TRUE(ui.IsEnabled()) << "the task right and a selection enable Duplicate Task";
    list->OnCmdMsg(kCmdDuplicate, nullptr);
    Settle();
    ASSERT_EQ(services_->boxes.size(), 1u);
    EXPECT_EQ(services_->boxes[0].text,
              "One or more tasks will not be duplicated because they are defects.  You must duplicate defects "
              "from the defect list window.");
    Hear(admin);
    list->Refresh();
    Settle();
    const std::vector<int32_t> after = rowIds();
    // Each task selected gains one copy, so two tasks before give four after. The defects are
    // counted by themselves, so a copied defect could not hide behind a task that was missed.
    EXPECT_EQ(std::count_if(after.begin(), after.end(), [](int32_t id) { return id > 0; }), 2 * tasks)
        << "each selected task is copied once";
    EXPECT_EQ(std::count_if(after.begin(), after.end(), [](int32_t id) { return id < 0; }), 1)
        << "the defect is not copied";

    // Printed as detail, the Workbook's preview shows each row as the server
    // reports it: the tasks, and the assigned defect as that defect.
    Expect("238", [](QDialog* d) {
        // The two clicks are queued here and run when the print command opens its dialog: the
        // first makes the choice, the second closes the dialog and leads to the preview.
        FindControl<QAbstractButton>(d, 1020)->click();
        FindControl<QPushButton>(d, 1301)->click();
    });
    list->OnCmdMsg(kCmdPrint, nullptr);
    Settle();
    // The preview opens as a window of its own in the client's frame and is found by its class. If
    // the report failed, the texts of the boxes are the best hint, so they go into the message.
    CItemReportBody* preview = admin->LastWindow<CItemReportBody>();
    ASSERT_NE(preview, nullptr) << ::testing::PrintToString(services_->Texts());
    EXPECT_EQ(preview->GetTitle(), "Print Preview [Workbook]");
    ASSERT_NE(preview->View().GetHtmlCtrl(), nullptr);
    // The page is compared as plain text, so that markup between the words cannot hide them. Both
    // the defect's summary and the task's text must be there.
    const std::string shown = preview->View().GetHtmlCtrl()->toPlainText().toStdString();
    for (const char* text : {"Workbook defect", "Copy me"})
        EXPECT_NE(shown.find(text), std::string::npos) << text << "\n" << shown;
    preview->Close();
    Settle();

    // The right to view user groups (10) does not make up for the task right.
    std::unique_ptr<CItemToTrack> forClerk(document->CreateNewItem(kRecordKindTask));
    // The clerk gets a task of his own, so that his Workbook has a row to select. Without it, a
    // greyed Duplicate Task could also mean that nothing was selected.
    auto* clerkTask = dynamic_cast<CTask*>(forClerk.get());
    clerkTask->m_text.Assign("The clerk's");
    clerkTask->SetAssignee(document->GetLookup()->m_users.list->FindByLoginName(CAXString(kClerk))->m_recordId);
    ASSERT_TRUE(document->SaveItemToTrack(kRecordKindTask, clerkTask, 0, &extra));
    LimitClerk("Task viewers", {6, 10, 43, 57, 112});
    // His group holds right 10 but not 42, the one that Duplicate Task needs. The disabled command
    // at the end shows that the client asks for the task right itself.
    Client* clerk = LogOn(kClerk);
    ASSERT_NE(clerk, nullptr);
    clerk->document->ShowTaskList();
    Settle();
    auto* clerkList = dynamic_cast<CTaskListWindow*>(clerk->Manager()->GetListWindow(kRecordKindTask));
    ASSERT_NE(clerkList, nullptr);
    ASSERT_GT(clerkList->GetListView()->GetRowCount(), 0);
    clerkList->GetListView()->SelectAllRows();
    Settle();
    CCmdUI clerkUi(kCmdDuplicate);
    ASSERT_TRUE(clerkList->OnCmdMsg(kCmdDuplicate, &clerkUi));
    EXPECT_FALSE(clerkUi.IsEnabled());
}

// The Print Preview of a user's, a user group's and a test configuration's
// window shows that record as the server reports it with the local options'
// detail style sheet of its kind.
TEST_F(PeopleWindowsServersTest, APersonGroupOrTestConfigurationWindowPreviewsItsRecord) {
    Client* admin = LogOn();
    ASSERT_NE(admin, nullptr);
    CDBDoc* document = admin->document.get();
    // The configuration is a plain local object that is filled and saved. The name and the brand
    // are texts to look for in the preview; the name also serves to find the record's id again.
    CSystem bench;
    bench.m_name.Assign("Preview bench");
    bench.m_brand.Assign("Lindqvist Works");
    int32_t extra = 0;
    ASSERT_TRUE(document->SaveItemToTrack(kRecordKindTestConfig, &bench, 0, &extra))
        << ::testing::PrintToString(services_->Texts());
    int32_t benchId = 0;
    // The id is found through the list of test configurations: each record is fetched and its name
    // compared. The id stays 0 when there is no match, and the check after the loop stops the test
    // before it opens a window on nothing.
    const CAXRecordListData* configs = document->GetRecordList(kRecordKindTestConfig, nullptr, true, false);
    for (int32_t r = 1;
         configs != nullptr && configs->m_list != nullptr && r <= configs->m_list->GetRowCount(); ++r) {
        const int32_t id = configs->m_list->GetRowRecordId(r);
        const auto* config =
            dynamic_cast<const CSystem*>(document->GetCachedRecord(kRecordKindTestConfig, id, 2, nullptr));
        if (config != nullptr && std::string(config->m_name.GetCString()) == "Preview bench") benchId = id;
    }
    ASSERT_NE(benchId, 0);
    const int32_t self = document->GetCurrentUserId();
    // The administrator's own record leads to his group through idUsrGroup, so two of the three
    // cases use records that the project has from the start.
    const auto* user =
        dynamic_cast<const CUser*>(document->GetCachedRecord(kRecordKindUser, self, 2, nullptr));
    ASSERT_NE(user, nullptr);
    const auto* group = dynamic_cast<const CUserGroup*>(
        document->GetCachedRecord(kRecordKindUserGroup, user->idUsrGroup, 2, nullptr));
    ASSERT_NE(group, nullptr);
    const ax::testing::TempFolder saved("ax_saved_preview");
    // One entry for each kind of record: which record to open, the title its preview must have and
    // the texts that must be in the page. The first text of an entry is also looked for in the
    // saved file, so it should be one that tells the record apart.
    const struct {
        int32_t kind, id;
        const char* title;
        std::vector<std::string> texts;
    } cases[] = {
        {kRecordKindUser, self, "Print Preview [Users]", {servers_->Login()}},
        {kRecordKindUserGroup, group->m_recordId, "Print Preview [User Groups]", {group->Name.GetCString()}},
        {kRecordKindTestConfig,
         benchId,
         "Print Preview [Test Configs]",
         {"Preview bench", "Lindqvist Works"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // A window is opened on one record by its id, in mode 2, viewing: a preview needs no
        // changes to the record.
        auto* ids = new CAdvDynamicArray();
        ids->AppendValue(c.id);
        admin->Manager()->OpenRecordWindow(c.kind, 2, ids, 1, true,
                                           document->GetCachedRecord(c.kind, c.id, 2, nullptr), 0);
        Settle();
        CItemDlgBase* window = admin->LastWindow<CItemDlgBase>();
        ASSERT_NE(window, nullptr);
        CCmdUI ui(kCmdPrintPreview);
        // Preview is asked of the record window's view and not of a list, so the report covers the
        // record in the window. The state is checked first and the command then carried out with a
        // null pointer.
        ASSERT_TRUE(window->GetItemView()->OnCmdMsg(kCmdPrintPreview, &ui));
        ASSERT_TRUE(ui.IsEnabled());
        window->GetItemView()->OnCmdMsg(kCmdPrintPreview, nullptr);
        Settle();
        CItemReportBody* preview = admin->LastWindow<CItemReportBody>();
        ASSERT_NE(preview, nullptr) << ::testing::PrintToString(services_->Texts());
        EXPECT_EQ(preview->GetTitle(), c.title);
        ASSERT_NE(preview->View().GetHtmlCtrl(), nullptr);
        const std::string shown = preview->View().GetHtmlCtrl()->toPlainText().toStdString();
        for (const std::string& text : c.texts)
            EXPECT_NE(shown.find(text), std::string::npos) << text << "\n" << shown;
        // Save As offers the window's name, and saves the page.
        const std::string name = std::string(c.title).substr(15, std::string(c.title).size() - 16);
        // The name is the part of the title between the brackets. "Print Preview [" has 15
        // characters, and the closing bracket makes 16 to leave out: "Print Preview [Users]" has
        // 21, so 5 are kept, "Users". The file choice is queued before the save, which asks for
        // it.
        services_->NextSaveChoice(saved.PathOf(name + ".html"));
        preview->SaveReportFiles();
        ASSERT_FALSE(services_->choosers.empty());
        // The recorded choosers pile up over the three cases, so the last one belongs to this
        // save.
        EXPECT_EQ(services_->choosers.back().defaultName, name + ".html");
        // Reads the whole file as bytes, with no line ends converted. It must hold the record's
        // first text, which shows that the report itself was saved and not an empty page.
        std::ifstream page(saved.PathOf(name + ".html"), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find(c.texts.front()), std::string::npos) << text;
        // Both windows are closed before the next case, so that the search for the last window
        // finds the ones opened by that case.
        preview->Close();
        window->Close();
        Settle();
    }
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
}

TEST_F(PeopleWindowsServersTest, ATestConfigurationIsCapturedFromThisComputerAndStored) {
    Client* admin = LogOn();
    ASSERT_NE(admin, nullptr);
    admin->document->ShowTestConfigList();
    Settle();
    auto* list = dynamic_cast<CSystemListWindow*>(admin->Manager()->GetListWindow(kRecordKindTestConfig));
    ASSERT_NE(list, nullptr) << "the test configurations have their list window";
    Press(list->GetView(), kCtlListAdd);
    // As with the tasks, the window is looked up again at each call and no pointer to it is kept.
    auto systemWindow = [admin] { return admin->LastWindow<CSystemViewWindow>(); };
    ASSERT_NE(systemWindow(), nullptr);
    CSystemView& view = systemWindow()->SystemView();
    Type(&view, CSystemView::kName, "This machine");
    // The brand is typed before the capture. The capture fills in what it can read from the
    // computer and must leave this text alone, which is checked both in the window and in the
    // stored record.
    Type(view.Page(CConfigPages::kCpuPage), 1155, "Brand kept");
    Press(view.Page(CConfigPages::kCpuPage), CConfigPages::kCaptureConfig);
    // The test asks the operating system itself for its name and compares the captured text with
    // that, so the expected value fits whatever system the test runs on. The size of the memory is
    // only checked for being filled in.
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(FindControl<QLineEdit>(view.Page(CConfigPages::kCpuPage), 1156)->text().toStdString(), names.sysname);
    EXPECT_FALSE(FindControl<QLineEdit>(view.Page(CConfigPages::kCpuPage), 1148)->text().isEmpty()) << "the RAM";
    EXPECT_EQ(FindControl<QLineEdit>(view.Page(CConfigPages::kCpuPage), 1155)->text(), QStringLiteral("Brand kept"));
    Press(&view, kCtlOkAdd);
    ASSERT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
    Press(&view, kCtlCancelClose);
    Hear(admin);
    Use(admin);
    int32_t id = 0;
    CRecordListView* rows = list->GetListView();
    // The name is compared in the view's first column; the record id comes from the list data,
    // which counts rows from 1, hence r + 1.
    for (int r = 0; r < rows->GetRowCount(); ++r)
        if (rows->CellText(r, 0) == "This machine") id = rows->GetListData()->m_list->GetRowRecordId(r + 1);
    ASSERT_NE(id, 0) << "the configuration is a row of the list";
    CAdvDynamicArray ids;
    ids.AppendValue(id);
    // Fetches the record by its id through the document and takes over the returned list, which is
    // freed with the unique pointer. The list's items count from 1.
    std::unique_ptr<CItemToTrackList> stored(admin->document->GetItemToTrackList(kRecordKindTestConfig, ids));
    ASSERT_TRUE(stored != nullptr && stored->GetCount() == 1);
    const auto* system = dynamic_cast<const CSystem*>(stored->GetItem(1));
    ASSERT_NE(system, nullptr);
    EXPECT_STREQ(system->m_os.GetCString(), names.sysname);
    EXPECT_STREQ(system->m_brand.GetCString(), "Brand kept");
}

TEST_F(PeopleWindowsServersTest, TheUserOptionsSheetSavesTheOwnDisplaySettingsAndTheMenuCommandOpensIt) {
    Client* admin = LogOn();
    ASSERT_NE(admin, nullptr);
    // The test switches from editing to viewing on a double click, so it must start with a setting
    // that is not 0; otherwise the change would have no effect to see.
    ASSERT_NE(admin->document->GetUserDisplaySettings()->doubleClickEdits, 0);
    const GlobalCommandAction* options = FindGlobalCommandAction(kCmdUserOptions);
    ASSERT_NE(options, nullptr) << "the command opens the sheet, not a message";
    // Choosing the other button and pressing button 1, the sheet's OK, both happen while the sheet
    // is open. The action below returns only after the sheet has closed, so the setting can be
    // checked right after it.
    Expect("1012", [](QDialog* d) {
        auto* view = FindControl<QRadioButton>(d, CUserOptionsSheet::kOpensView);
        ASSERT_TRUE(view->isEnabled());
        view->setChecked(true);
        FindControl<QPushButton>(d, 1)->click();
    });
    (*options)(admin->document.get());
    Settle();
    EXPECT_EQ(admin->document->GetUserDisplaySettings()->doubleClickEdits, 0) << "applied at once";
    // Stored: the sheet opened again shows it, and OK without a change saves nothing.
    bool viewChecked = false;
    // The second opening reads the choice back. viewChecked starts as false, so a sheet that did
    // not open would fail the check. The OK is pressed without a change and must raise no box.
    Expect("1012", [&viewChecked](QDialog* d) {
        viewChecked = FindControl<QRadioButton>(d, CUserOptionsSheet::kOpensView)->isChecked();
        FindControl<QPushButton>(d, 1)->click();
    });
    (*options)(admin->document.get());
    Settle();
    EXPECT_TRUE(viewChecked);
    EXPECT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
}

// The personal rules: the Email page of the User Options edits the user's
// own (kind 3), the Notify page of a user window another user's (kind 4);
// both are saved with the user record and always send to the rule set's owner.
TEST_F(PeopleWindowsServersTest, TheEmailAndNotifyPagesEditPersonalRulesThatAreSavedWithTheUser) {
    Client* admin = LogOn();
    ASSERT_NE(admin, nullptr);
    // A rule "%DFUS_L% is created" (entry 2) through the trigger panel, its
    // rules dialog and the rule editor, which has no recipient choices.
    auto expectNewRule = [this](const char* name) {
        // Queues the answers to two dialogs in the order they open. The click on 1004 opens the
        // rule editor, 458, inside this handler; once the editor is closed, the handler goes on
        // and confirms the rules dialog. Both must therefore be queued before the trigger panel is
        // used.
        Expect("457", [](QDialog* d) {
            FindControl<QPushButton>(d, 1004)->click();
            FindControl<QPushButton>(d, 1)->click();
        });
        Expect("458", [name](QDialog* d) {
            FindControl<QLineEdit>(d, 1629)->setText(QString::fromLatin1(name));
            // isVisibleTo asks whether the widget would be seen if the dialog were showing, so the
            // answer does not depend on the dialog being on the screen at this moment.
            EXPECT_FALSE(FindControl<QWidget>(d, 1026)->isVisibleTo(d)) << "personal rules name no recipients";
            auto* templates = FindControl<QComboBox>(d, 2767);
            ASSERT_GT(templates->count(), 1);
            // Index 1 is the second entry, as the combo counts from 0. The check of the count
            // before it keeps the choice from being silently ignored.
            templates->setCurrentIndex(1);
            FindControl<QPushButton>(d, 1)->click();
        });
    };
    auto chooseCreated = [](QWidget* panel) {
        // Finds the trigger by the number stored with its row, not by its text, because the text
        // also carries the count of rules and changes. The click opens the two dialogs queued by
        // expectNewRule and returns after they close, so the text read last already has the new
        // count.
        auto* triggers = FindControl<QListWidget>(panel, 2113);
        for (int r = 0; r < triggers->count(); ++r)
            if (triggers->item(r)->data(Qt::UserRole).toInt() == kTriggerCreated) triggers->setCurrentRow(r);
        FindControl<QPushButton>(panel, 2764)->click();
        return triggers->currentItem()->text().toStdString();
    };
    const GlobalCommandAction* options = FindGlobalCommandAction(kCmdUserOptions);
    ASSERT_NE(options, nullptr);
    std::string counted;
    // The sheet is queued before the rule dialogs, since it opens first and they open from within
    // its handler. The text of the trigger is kept in a variable outside, because the panel is
    // gone once the sheet has closed.
    Expect("1012", [&](QDialog* d) {
        counted = chooseCreated(FindControl<QWidget>(d, 455));
        FindControl<QPushButton>(d, 1)->click();
    });
    expectNewRule("Mine");
    (*options)(admin->document.get());
    Settle();
    // An empty script means that each of the three expected dialogs did open. Without this check,
    // a sheet that closed early would leave answers behind for later dialogs.
    EXPECT_TRUE(script_.empty());
    EXPECT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
    EXPECT_NE(counted.find("[1 rules, 1 enabled]"), std::string::npos) << counted;

    // The clerk's user window: the Notify page, second after Info, edits his rules.
    admin->document->ShowUserList();
    Settle();
    CPeopleListWindow* list = admin->List(kRecordKindUser);
    ASSERT_NE(list, nullptr);
    SelectOnly(list, RowOfLogin(admin, list, kClerk));
    Press(list->GetView(), kCtlListEdit);
    ASSERT_EQ(admin->PersonWindows().size(), 1u);
    CPersonView& view = admin->PersonWindows()[0]->PersonView();
    auto* tabs = FindControl<QTabWidget>(&view, kCtlPageTabs);
    EXPECT_EQ(tabs->tabText(1).toStdString(), "Notify");
    ASSERT_NE(view.NotifyRulesPanel(), nullptr);
    tabs->setCurrentIndex(1);
    // The page tells at once why mail would not reach him with the type "Other".
    auto* emailType = FindControl<QComboBox>(view.Page(149), 1049);
    // The type is changed for the message alone and put back afterwards, so that the clerk's
    // record is not saved with a different type. setCurrentIndex does not emit activated, which
    // stands for a choice by the user, so the signal is sent by hand both times.
    const int typeBefore = emailType->currentIndex();
    emailType->setCurrentIndex(2);
    Q_EMIT emailType->activated(2);
    EXPECT_NE(FindControl<QLabel>(&view, 1582)->text().toStdString().find(
                  "the selected email address type is 'Other'."),
              std::string::npos)
        << FindControl<QLabel>(&view, 1582)->text().toStdString();
    emailType->setCurrentIndex(typeBefore);
    Q_EMIT emailType->activated(typeBefore);
    expectNewRule("His");
    // The answers queued by the line above are used up here. The rule lives in the open record
    // until OK is pressed, so the window must count as modified now and the server learns of the
    // rule with the save.
    chooseCreated(view.NotifyRulesPanel());
    Settle();
    EXPECT_TRUE(view.IsModified()) << "a rule is a change of the record";
    Press(&view, kCtlOkAdd);
    ASSERT_TRUE(services_->boxes.empty()) << services_->Texts()[0];

    // Each owner's record as the server has it now (the administrator's
    // fetched anew, the clerk's by his own first session) holds one rule of
    // that name for the trigger, sending to the owner.
    Client* clerk = LogOn(kClerk);
    // The clerk logs on after the save, so his session reads his record as it is stored, with the
    // rule that the administrator made for him.
    ASSERT_NE(clerk, nullptr);
    const int32_t self = admin->document->GetCurrentUserId();
    const auto* mine = dynamic_cast<const CUser*>(admin->document->GetCachedRecord(kRecordKindUser, self, 1, nullptr));
    const auto* his = dynamic_cast<const CUser*>(
        clerk->document->GetCachedRecord(kRecordKindUser, clerk->document->GetCurrentUserId(), 2, nullptr));
    for (const auto& [record, name] : {std::pair<const CUser*, const char*>{mine, "Mine"},
                                       std::pair<const CUser*, const char*>{his, "His"}}) {
        ASSERT_NE(record, nullptr) << name;
        // Both rule lists are found by the same trigger. The names "Mine" and "His" show that each
        // rule ended up with its own user and that neither replaced the other.
        const CFilterRuleList* created = record->GetNotifyRules().FindRuleList(kTriggerCreated, 0);
        ASSERT_NE(created, nullptr) << name;
        ASSERT_EQ(created->CountNotDeleted(), 1) << name;
        const CFilterRule* rule = created->GetRule(1);
        EXPECT_STREQ(rule->m_name.GetCString(), name);
        // Two checks belong together: there is an action for the owner, and the count of 1 shows
        // that there is no second action that might send the mail to somebody else.
        ASSERT_NE(rule->m_actions.FindActionByKind(kTargetRuleSetOwner), nullptr) << name;
        EXPECT_EQ(rule->m_actions.CountNotDeleted(), 1) << name;
    }
    Use(admin);
    // Gives up the hold on the administrator's own record. The servers go on running for the tests
    // that follow, and they may want to edit the same record.
    admin->document->UnlockItem(kRecordKindUser, self);
}

// The server restarts while the administrator's windows on three customers
// hold typed changes; the clerk logs on first. He saves the first customer
// before the administrator's session is back, and holds the second as it
// comes back, saving it afterwards. Each of these OKs of the administrator
// is refused, keeps the typed text, and says what happened, naming the
// clerk: the first change while his connection was lost (the server names
// who saved it), the second one after. The third customer, which nobody
// else touched, saves. Driven by clicks and keys.
TEST_F(PeopleWindowsServersTest, AfterARestartACustomersSaveIsRefusedSayingWhoChangedItAndWhen) {
    for (const char* last : {"Lostwhile", "Afterback", "Nobodyelse"}) {
        // Each customer is stored through a short connection of its own, before the administrator
        // logs on, so that his list holds all three from the start.
        TrackerClient setup(servers_->ServerPort());
        ASSERT_TRUE(AdminLogsOn(setup)) << setup.StatusText();
        CUser customer;
        customer.IsCustomer = 1;
        customer.FirstName = "Robin";
        customer.LastName = last;
        CAXRequestSaveItemToTrack save;
        save.m_kind = kRecordKindCustomer;
        save.m_record.Point(&customer);
        auto saved = setup.Ask(save);
        ASSERT_TRUE(saved && saved->GetStatus() == 0) << setup.StatusText();
        setup.LogOff();
    }
    // Sends a real mouse press and release to the button instead of calling click(), so the path
    // through Qt's event handling is tested as a user would take it.
    auto click = [](QWidget* parent, int id) {
        auto* button = FindControl<QPushButton>(parent, id);
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton);
        Settle();
    };
    // Opens the customer's edit window from the list and types after the first name.
    auto editAndType = [&](Client* client, const char* name, const char* typed) -> CPersonView* {
        // Returns the view of the newly opened window, or null after a failed check. It uses
        // EXPECT and returns by hand, because gtest's ASSERT macros can be used only in functions
        // that return nothing.
        Use(client);
        client->document->ShowCustomerList();
        Settle();
        CPeopleListWindow* list = client->List(kRecordKindCustomer);
        const int row = list != nullptr ? RowNamed(list, name) : -1;
        EXPECT_GE(row, 0) << name;
        if (row < 0) return nullptr;
        SelectOnly(list, row);
        // The administrator has several windows open at once, so success is measured as one window
        // more than before; the new one is the last in the list.
        const size_t before = client->PersonWindows().size();
        click(list->GetView(), kCtlListEdit);
        EXPECT_EQ(client->PersonWindows().size(), before + 1) << ::testing::PrintToString(services_->Texts());
        if (client->PersonWindows().size() != before + 1) return nullptr;
        CPersonView* view = &client->PersonWindows().back()->PersonView();
        auto* field = FindControl<QLineEdit>(view, CPersonView::kFirstName);
        EXPECT_NE(field, nullptr);
        if (field == nullptr) return nullptr;
        QTest::mouseClick(field, Qt::LeftButton);
        // The End key puts the cursor behind the existing text, wherever the click set it. "Robin"
        // and the typed " Admin" give "Robin Admin".
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, QString::fromLatin1(typed));
        Settle();
        return view;
    };
    auto firstName = [](CPersonView* view) {
        return FindControl<QLineEdit>(view, CPersonView::kFirstName)->text().toStdString();
    };

    // The clerk may view (57) and edit (58) customers, whatever an earlier test left.
    LimitClerk("Customer clerks", {57, 58, 112});
    Client* admin = LogOn();
    ASSERT_NE(admin, nullptr);
    // All three windows are opened and changed before the server goes down, so each of them holds
    // a version read in the old session.
    CPersonView* lostWhile = editAndType(admin, "Lostwhile, Robin", " Admin");
    CPersonView* afterBack = editAndType(admin, "Afterback, Robin", " Admin");
    CPersonView* nobodyElse = editAndType(admin, "Nobodyelse, Robin", " Admin");
    ASSERT_TRUE(lostWhile != nullptr && afterBack != nullptr && nobodyElse != nullptr);

    servers_->KillServer();
    std::string why;
    ASSERT_TRUE(servers_->StartServerAgain(&why)) << why;
    // The clerk is on the new server before the administrator's client has noticed anything. That
    // lets him open customers which the administrator still has in his windows.
    Client* clerk = LogOn(kClerk);
    ASSERT_NE(clerk, nullptr) << ::testing::PrintToString(services_->Texts());
    CPersonView* clerkFirst = editAndType(clerk, "Lostwhile, Robin", " Clerk");
    ASSERT_NE(clerkFirst, nullptr);
    click(clerkFirst, kCtlOkAdd);
    // The second customer is opened and changed but not yet saved. The clerk keeps it open while
    // the administrator's session comes back, which makes the second kind of conflict possible.
    CPersonView* clerkSecond = editAndType(clerk, "Afterback, Robin", " Clerk");
    ASSERT_NE(clerkSecond, nullptr);
    ASSERT_TRUE(services_->boxes.empty()) << services_->Texts()[0];

    // The administrator's client finds the loss and logs on again by itself.
    ResumeAfterTheLoss(admin);
    Use(clerk);
    // This save comes after the administrator's client is back, so the refusal for this customer
    // must not speak of a lost connection, in contrast to the one saved before.
    click(clerkSecond, kCtlOkAdd);
    ASSERT_TRUE(services_->boxes.empty()) << services_->Texts()[0];

    const CUser* clerkUser = admin->document->GetLookup()->m_users.list->FindByLoginName(CAXString(kClerk));
    ASSERT_NE(clerkUser, nullptr);
    // The expected name is made by the same function that the client uses in its texts, so this
    // test does not fix how a user's name is written.
    const std::string clerkName = admin->document->UserNameForTexts(clerkUser->m_recordId);
    const std::string rest =
        " Your changes were not saved, so that they do not overwrite the newer version; they are still in this "
        "window.\n\nDo you want to load the saved version into this window now? Yes replaces what you typed; No "
        "keeps it here for you to copy.";
    const struct {
        CPersonView* view;
        const char* typed;
        std::string text;
    } cases[] = {
        {afterBack, "Robin Admin",
         "This customer was changed by " + clerkName + " after this window read it." + rest},
        {lostWhile, "Robin Admin",
         "This customer was changed by " + clerkName +
             " while the connection to the server was lost, after this window read it." + rest},
    };
    Use(admin);
    for (const auto& c : cases) {
        // Starts each case with no boxes, so that the comparison with a list of one text also
        // proves that nothing else was said. No is the answer that keeps the typed text, which the
        // next check reads from the window.
        services_->boxes.clear();
        services_->AnswerNext(kIdNo);
        click(c.view, kCtlOkAdd);
        EXPECT_EQ(services_->Texts(), std::vector<std::string>{c.text});
        EXPECT_EQ(firstName(c.view), c.typed) << "the typed text stays";
    }
    // Under AX_SCREENSHOT_DIR (a run under Xvfb) the picture of the refusal
    // as the program's box shows it: the same OK again.
    if (const char* folder = std::getenv("AX_SCREENSHOT_DIR"); folder != nullptr && *folder != '\0') {
        // Installs the services that show real message boxes, where the recording ones would only
        // note the text. The box then comes through the same queue of expected dialogs, under the
        // name "MessageBox".
        WidgetServices widgets;
        widgets.Install();
        const std::string path = std::string(folder) + "/customer-changed-while-lost.png";
        Expect("MessageBox", [path](QDialog* box) {
            // The box has to be on the screen before it can be pictured, hence the wait. It is
            // rejected through a timer of 0, after this handler has returned, and not from within
            // it.
            box->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
            EXPECT_TRUE(box->grab().save(QString::fromStdString(path), "PNG"));
            QTimer::singleShot(0, box, [box] { box->reject(); });
        });
        click(lostWhile, kCtlOkAdd);
        EXPECT_EQ(firstName(lostWhile), "Robin Admin");
    }
    // The customer nobody else touched saves as typed, the restart notwithstanding.
    services_->boxes.clear();
    // The count is taken just before the click: the two refused windows are still open, and the
    // saved one must be the only one to close.
    const size_t open = admin->PersonWindows().size();
    click(nobodyElse, kCtlOkAdd);
    EXPECT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
    EXPECT_EQ(admin->PersonWindows().size(), open - 1);
    Hear(clerk);
    // Read from the clerk's lookup, so the name has gone through the new server and out to another
    // client.
    const CUser* saved = PersonNamed(clerk, "Nobodyelse");
    ASSERT_NE(saved, nullptr);
    EXPECT_STREQ(saved->FirstName.GetCString(), "Robin Admin");
}

// The same for every other record whose window compares before it saves
// and that does not name its editor itself: a user, a group, a test
// configuration, a to-do item and a shared report. The administrator's windows hold typed
// changes as the server restarts; the clerk, on first, saves each record in
// his own window; the administrator's OKs are refused naming him, as the
// server now says who saved the record last, and keep the typed text.
TEST_F(PeopleWindowsServersTest,
       AfterARestartEachOtherRecordsRefusalNamesWhoSavedItWhileTheConnectionWasLost) {
    // With the whole range of rights in the set, LimitClerk has none to deny and writes its entry
    // 0 instead. The clerk can then open and save each of the five kinds.
    std::set<int32_t> everyRight;
    for (int32_t right = 1; right <= CUserGroup::kLastRight; ++right) everyRight.insert(right);
    LimitClerk("Clerks of every right", everyRight);
    InstallReportWindows(windows_);
    // The report windows are installed before the administrator logs on, because the fixture's
    // set-up covers the people windows and the report output, and one of the records here is a
    // report.
    Client* admin = LogOn();
    ASSERT_NE(admin, nullptr);
    CDBDoc* document = admin->document.get();
    int32_t extra = 0;
    CSystem bench;
    bench.m_name.Assign("Meanwhile bench");
    ASSERT_TRUE(document->SaveItemToTrack(kRecordKindTestConfig, &bench, 0, &extra));
    std::unique_ptr<CItemToTrack> taskItem(document->CreateNewItem(kRecordKindTask));
    auto* task = dynamic_cast<CTask*>(taskItem.get());
    ASSERT_NE(task, nullptr);
    task->m_text.Assign("Meanwhile task");
    ASSERT_TRUE(document->SaveItemToTrack(kRecordKindTask, task, 0, &extra));
    CUser person;
    person.FirstName = "Robin";
    person.LastName = "Meanwhile";
    person.LoginName = "rmeanwhile";
    const auto* self = dynamic_cast<const CUser*>(
        document->GetCachedRecord(kRecordKindUser, document->GetCurrentUserId(), 2, nullptr));
    ASSERT_NE(self, nullptr);
    // The new user gets the administrator's own group, a group that is sure to exist in the
    // project.
    person.idUsrGroup = self->idUsrGroup;
    ASSERT_TRUE(document->SaveItemToTrack(kRecordKindUser, &person, 0, &extra))
        << ::testing::PrintToString(services_->Texts());
    CUserGroup group;
    group.Name = "Meanwhile group";
    auto* denied = new CAdvDynamicArray();
    // An entry that names no right keeps the list of denied rights from being empty; an empty one
    // would read back as none and deny everything.
    denied->AppendValue(0);
    group.SetDeniedRights(denied);
    ASSERT_TRUE(document->SaveItemToTrack(kRecordKindUserGroup, &group, 0, &extra));
    std::unique_ptr<CReport> report(CReportList::CreateReport(1));
    ASSERT_NE(report, nullptr);
    report->m_name.Assign("Meanwhile report");
    report->m_title.Assign("Changed meanwhile");
    ASSERT_TRUE(document->SaveItemToTrack(kRecordKindReport, report.get(), 0, &extra));
    ASSERT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
    // The id of the record of that kind whose name (a person's last name, a
    // to-do item's text) reads name.
    auto idNamed = [document](int32_t kind, const char* name) {
        // Goes through the list of the kind and fetches each record to compare its name. It
        // returns 0 when nothing matches, and the loop that opens the windows checks for that.
        const CAXRecordListData* data = document->GetRecordList(kind, nullptr, true, false);
        for (int32_t r = 1; data != nullptr && data->m_list != nullptr && r <= data->m_list->GetRowCount();
             ++r) {
            const int32_t id = data->m_list->GetRowRecordId(r);
            // The to-do list's rows of assigned defects have ids below 0.
            if (id <= 0) continue;
            // Three kinds are compared by a field of their own: a task by its text, a user by the
            // last name, a report by its name. The others go through GetName.
            const CItemToTrack* record = document->GetCachedRecord(kind, id, 2, nullptr);
            CAXString text;
            if (const auto* item = dynamic_cast<const CTask*>(record))
                text = item->m_text;
            else if (const auto* person = dynamic_cast<const CUser*>(record))
                text = person->LastName;
            else if (const auto* shared = dynamic_cast<const CReport*>(record))
                text = shared->m_name;
            else if (record != nullptr)
                record->GetName(text);
            if (record != nullptr && std::string(text.GetCString()) == name) return id;
        }
        return 0;
    };
    const CUser* clerkUser = document->GetLookup()->m_users.list->FindByLoginName(CAXString(kClerk));
    ASSERT_NE(clerkUser, nullptr);
    const int32_t clerkId = clerkUser->m_recordId;
    // One entry for each kind: the record, the edit that takes the typed text and the words with
    // which the refusal begins. The ids are looked up while the table is built, so the records
    // must have been saved before.
    const struct {
        int32_t kind, id;
        int field;
        const char* title;
    } records[] = {
        {kRecordKindUser, idNamed(kRecordKindUser, "Meanwhile"), CPersonView::kFirstName, "This user"},
        {kRecordKindUserGroup, idNamed(kRecordKindUserGroup, "Meanwhile group"), CUserGroupView::kDescription,
         "This user group"},
        {kRecordKindTestConfig, idNamed(kRecordKindTestConfig, "Meanwhile bench"), CSystemView::kName,
         "This test config"},
        {kRecordKindTask, idNamed(kRecordKindTask, "Meanwhile task"), CTaskView::kToDo, "This to do"},
        {kRecordKindReport, idNamed(kRecordKindReport, "Meanwhile report"), CReportView::kName,
         "This detail report"},
    };
    // Types after the text of the window's field, by mouse and keys.
    auto type = [](CItemDlgView* view, int field, const char* typed) {
        // Does the same as the typing in the test before, for any record view. It appends, so the
        // old text stays in front of the typed part.
        auto* edit = FindControl<QLineEdit>(view, field);
        ASSERT_NE(edit, nullptr) << field;
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClicks(edit, QString::fromLatin1(typed));
        Settle();
    };
    auto clickOk = [](CItemDlgView* view) {
        auto* ok = FindControl<QPushButton>(view, kCtlOkAdd);
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
        Settle();
    };
    // The last record window of any kind, reached through the common base class, so that one loop
    // can handle all five; null when the client has none open.
    auto lastView = [](Client* client) -> CItemDlgView* {
        const std::vector<CItemDlgBase*> open = client->Windows<CItemDlgBase>();
        return open.empty() ? nullptr : open.back()->GetItemView();
    };
    // The administrator opens each from its list: the row's selection, then Edit.
    std::vector<CItemDlgView*> views;
    for (const auto& r : records) {
        SCOPED_TRACE(r.title);
        ASSERT_NE(r.id, 0);
        Use(admin);
        document->ShowList(r.kind);
        Settle();
        CRecordToTrackBaseWindow* list = admin->Manager()->GetListWindow(r.kind);
        ASSERT_NE(list, nullptr);
        CAdvDynamicArray chosen;
        chosen.AppendValue(r.id);
        // The old selection is cleared first, since Edit opens what is selected and exactly this
        // record is wanted.
        list->GetListView()->DeselectAllRows();
        list->GetListView()->SelectRecords(chosen, true);
        Settle();
        auto* edit = FindControl<QPushButton>(list->GetView(), kCtlListEdit);
        ASSERT_NE(edit, nullptr);
        QTest::mouseClick(edit, Qt::LeftButton);
        Settle();
        CItemDlgView* view = lastView(admin);
        ASSERT_NE(view, nullptr);
        // The window must hold the lock for this record before the server goes down. Otherwise the
        // later refusal could come from a window that was not allowed to save in the first place.
        ASSERT_TRUE(view->IsHoldingLockFor(r.kind, r.id)) << ::testing::PrintToString(services_->Texts());
        type(view, r.field, " Admin");
        // The views are kept in the order of the table, and the last loop uses one index for both.
        views.push_back(view);
    }

    servers_->KillServer();
    std::string why;
    ASSERT_TRUE(servers_->StartServerAgain(&why)) << why;
    Client* clerk = LogOn(kClerk);
    ASSERT_NE(clerk, nullptr) << ::testing::PrintToString(services_->Texts());
    for (const auto& r : records) {
        SCOPED_TRACE(r.title);
        Use(clerk);
        auto* ids = new CAdvDynamicArray();
        ids->AppendValue(r.id);
        // The clerk opens the records by id, without their lists. The result 1 means that a window
        // was opened, and each save must pass without a box, or the administrator would later be
        // refused for another reason.
        ASSERT_EQ(clerk->document->OpenRecordWindow(r.kind, kModeEdit, ids, 1, true, 0), 1);
        Settle();
        CItemDlgView* view = lastView(clerk);
        ASSERT_NE(view, nullptr);
        type(view, r.field, " Clerk");
        clickOk(view);
        ASSERT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
    }

    // The administrator's client finds the loss and logs on again by itself.
    ResumeAfterTheLoss(admin);
    const std::string clerkName = document->UserNameForTexts(clerkId);
    // "another user" is the text used when no name is known. If the lookup gave that, the
    // comparison below could match while naming nobody, so it is ruled out first.
    ASSERT_NE(clerkName, "another user");
    for (size_t i = 0; i < views.size(); ++i) {
        SCOPED_TRACE(records[i].title);
        services_->boxes.clear();
        // As above, No keeps the window as it is. Each refusal is compared in full, from the name
        // of the kind to the question at its end.
        services_->AnswerNext(kIdNo);
        clickOk(views[i]);
        EXPECT_EQ(
            services_->Texts(),
            std::vector<std::string>{
                std::string(records[i].title) + " was changed by " + clerkName +
                " while the connection to the server was lost, after this window read it. Your changes "
                "were not saved, so that they do not overwrite the newer version; they are still in this "
                "window.\n\nDo you want to load the saved version into this window now? Yes replaces "
                "what you typed; No keeps it here for you to copy."});
        const std::string typed = FindControl<QLineEdit>(views[i], records[i].field)->text().toStdString();
        // The fields start with different texts, so only the typed part is looked for; it shows
        // that the refusal did not load the clerk's version into the window.
        EXPECT_NE(typed.find(" Admin"), std::string::npos) << typed;
    }
}

// What a save-across-restart test drives: clicks and keys into the record
// windows of one client, and what the store holds, read by a second connection.
class SaveAcrossRestartTest : public PeopleWindowsServersTest {
protected:
    // The click made by mouse from the tests above, as a method. A missing button ends this
    // helper, and the checks of the caller then show what did not happen.
    static void Click(QWidget* parent, int id) {
        auto* button = FindControl<QPushButton>(parent, id);
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton);
        Settle();
    }
    // Appends to the field's text by mouse and keyboard. In the empty field of a new record the
    // typed text becomes the whole text, so the same helper serves for adding and for editing.
    static void TypeAfter(QWidget* parent, int id, const char* typed) {
        auto* field = FindControl<QLineEdit>(parent, id);
        ASSERT_NE(field, nullptr) << id;
        QTest::mouseClick(field, Qt::LeftButton);
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, QString::fromLatin1(typed));
        Settle();
    }
    static std::string Text(QWidget* parent, int id) { return FindControl<QLineEdit>(parent, id)->text().toStdString(); }
    // The list window of the kind, shown, with only the record selected.
    static CRecordToTrackBaseWindow* ListWith(Client* client, int32_t kind, int32_t recordId) {
        // Null stands for two cases, no list window and no row for the record. The refresh comes
        // first, because these tests store records through other connections and the list may not
        // have them yet.
        CRecordToTrackBaseWindow* list = client->Manager()->GetListWindow(kind);
        if (list == nullptr) return nullptr;
        list->Refresh();
        Settle();
        CRecordListView* view = list->GetListView();
        for (int r = 0; r < view->GetRowCount(); ++r)
            if (view->GetListData()->m_list->GetRowRecordId(r + 1) == recordId) {
                // The loop counts rows from 0 and the list data from 1. SelectOnly takes the row
                // counted from 0 and does the same step itself.
                SelectOnly(list, r);
                return list;
            }
        return nullptr;
    }
    // Stores a customer through a connection of its own; its record id.
    int32_t AddCustomer(const char* first, const char* last) {
        // Saves the customer and then reads all customers back to learn the new id from the last
        // name. It gives -1 when the name is not found, and the tests check for that. With two
        // customers of one last name the later one would count, so each test uses a name of its
        // own.
        TrackerClient setup(servers_->ServerPort());
        EXPECT_TRUE(AdminLogsOn(setup)) << setup.StatusText();
        CUser customer;
        customer.IsCustomer = 1;
        customer.FirstName = first;
        customer.LastName = last;
        CAXRequestSaveItemToTrack save;
        save.m_kind = kRecordKindCustomer;
        save.m_record.Point(&customer);
        auto saved = setup.Ask(save);
        EXPECT_TRUE(saved && saved->GetStatus() == 0) << setup.StatusText();
        const std::vector<std::unique_ptr<CItemToTrack>> all = Stored(setup, kRecordKindCustomer);
        int32_t id = -1;
        for (const auto& record : all)
            if (static_cast<const CUser*>(record.get())->LastName.CompareText(last, true) == 0) id = record->m_recordId;
        setup.LogOff();
        return id;
    }
    // Customers stored with that last name: their first names.
    std::vector<std::string> CustomersNamed(const char* last) {
        // Gives one entry for each stored customer of that name. A save sent twice therefore shows
        // as {"Ada", "Ada"} where {"Ada"} is expected. The connection is a fresh one, so the
        // answer is what the server has stored and not what a client remembers.
        TrackerClient reader(servers_->ServerPort());
        EXPECT_TRUE(AdminLogsOn(reader)) << reader.StatusText();
        std::vector<std::string> firsts;
        for (const auto& record : Stored(reader, kRecordKindCustomer)) {
            const auto* person = static_cast<const CUser*>(record.get());
            if (person->LastName.CompareText(last, true) == 0) firsts.emplace_back(person->FirstName.GetCString());
        }
        reader.LogOff();
        return firsts;
    }
    // Opens the customer's edit window by the list's Edit button.
    CPersonView* EditCustomer(Client* client, int32_t id) {
        // Opens the window as a user would, through the list and its Edit button, and returns null
        // if no new window appeared. The boxes shown so far go into the message, since a refused
        // lock would be explained there.
        Use(client);
        client->document->ShowCustomerList();
        Settle();
        CRecordToTrackBaseWindow* list = ListWith(client, kRecordKindCustomer, id);
        EXPECT_NE(list, nullptr);
        if (list == nullptr) return nullptr;
        const size_t before = client->PersonWindows().size();
        QTest::mouseClick(FindControl<QPushButton>(list->GetView(), kCtlListEdit), Qt::LeftButton);
        Settle();
        EXPECT_EQ(client->PersonWindows().size(), before + 1) << ::testing::PrintToString(services_->Texts());
        return client->PersonWindows().size() == before + 1 ? &client->PersonWindows().back()->PersonView() : nullptr;
    }
    // Opens an Add Customer window by the list's Add button.
    CPersonView* AddCustomerWindow(Client* client) {
        Use(client);
        client->document->ShowCustomerList();
        Settle();
        CRecordToTrackBaseWindow* list = client->Manager()->GetListWindow(kRecordKindCustomer);
        EXPECT_NE(list, nullptr);
        if (list == nullptr) return nullptr;
        // Counts the windows as EditCustomer does, because an edit window of the same class may
        // already be open beside the new one.
        const size_t before = client->PersonWindows().size();
        QTest::mouseClick(FindControl<QPushButton>(list->GetView(), kCtlListAdd), Qt::LeftButton);
        Settle();
        return client->PersonWindows().size() == before + 1 ? &client->PersonWindows().back()->PersonView() : nullptr;
    }
    // Opens the group's edit window by the group list's Edit button.
    CUserGroupView* EditGroup(Client* client, int32_t id) {
        Use(client);
        client->document->ShowUserGroupList();
        Settle();
        CRecordToTrackBaseWindow* list = ListWith(client, kRecordKindUserGroup, id);
        EXPECT_NE(list, nullptr);
        if (list == nullptr) return nullptr;
        QTest::mouseClick(FindControl<QPushButton>(list->GetView(), kCtlListEdit), Qt::LeftButton);
        Settle();
        // Takes the last group window of the client. The tests using this have no other group
        // window open at that moment.
        auto* window = client->LastWindow<CUserGroupViewWindow>();
        return window != nullptr ? &window->GroupView() : nullptr;
    }
    // On the Command Security page, toggles the first command of the first
    // category by a click on its row and the space bar; the right it stands for.
    static int32_t ToggleFirstRight(CUserGroupView* view) {
        // The page is chosen by a click in the middle of its tab, and the tab's index is looked up
        // from the page, so its place among the tabs may change.
        auto* tabs = FindControl<QTabWidget>(view, kCtlPageTabs);
        const int page = tabs->indexOf(view->Page(200));
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, Qt::NoModifier, tabs->tabBar()->tabRect(page).center());
        Settle();
        auto* categories = FindControl<QListWidget>(view, CUserGroupView::kCategories);
        // A list widget receives its mouse events through its viewport, and visualItemRect gives
        // its rectangle in the viewport's coordinates; both clicks on rows rely on this.
        QTest::mouseClick(categories->viewport(), Qt::LeftButton, Qt::NoModifier,
                          categories->visualItemRect(categories->item(0)).center());
        auto* commands = FindControl<QListWidget>(view, CUserGroupView::kCommands);
        QListWidgetItem* first = commands->item(0);
        // The state is noted before the click and compared after the space bar. The click selects
        // the row and the space bar turns its check mark over; if the click did so too, the two
        // would cancel out and the check below would fail.
        const Qt::CheckState before = first->checkState();
        QTest::mouseClick(commands->viewport(), Qt::LeftButton, Qt::NoModifier, commands->visualItemRect(first).center());
        QTest::keyClick(commands->viewport(), Qt::Key_Space);
        Settle();
        EXPECT_NE(first->checkState(), before) << "the click and space toggle the right";
        // The number of the right is stored with the row. The tests use it to look for the same
        // right in the group that the server has stored.
        return first->data(Qt::UserRole).toInt();
    }
    // Under AX_SCREENSHOT_DIR (a run under Xvfb): the next OK of the view
    // again, its box shown by the program's own message box and saved as name.
    void ShootNextBox(QWidget* view, const char* name) {
        const char* folder = std::getenv("AX_SCREENSHOT_DIR");
        // In an ordinary run this returns without pressing anything. In a run with pictures OK is
        // pressed once more, so the tests call it only where one more refused OK leaves the window
        // as it was.
        if (folder == nullptr || *folder == '\0') return;
        WidgetServices widgets;
        widgets.Install();
        const std::string path = std::string(folder) + "/" + name;
        Expect("MessageBox", [path](QDialog* box) {
            box->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
            EXPECT_TRUE(box->grab().save(QString::fromStdString(path), "PNG"));
            QTimer::singleShot(0, box, [box] { box->reject(); });
        });
        // The press belongs in this function: the services with real boxes are a local object, and
        // the box has to appear while they exist.
        Click(view, kCtlOkAdd);
    }
    static bool FirstRightChecked(CUserGroupView* view) {
        // Reads the first command of the category shown at the moment, which is the first category
        // once ToggleFirstRight has been there.
        return FindControl<QListWidget>(view, CUserGroupView::kCommands)->item(0)->checkState() == Qt::Checked;
    }
    // A group of that name that grants every right; its record id.
    int32_t AddGroup(const char* name) {
        // Stores the group and reads it back by name to learn its id, with -1 when it is not
        // found. The names must differ between tests, because the groups stay on the shared
        // servers.
        TrackerClient admin(servers_->ServerPort());
        EXPECT_TRUE(AdminLogsOn(admin)) << admin.StatusText();
        CUserGroup group;
        group.Name = name;
        auto* denied = new CAdvDynamicArray();
        denied->AppendValue(0);
        group.SetDeniedRights(denied);
        CAXRequestSaveItemToTrack save;
        save.m_kind = kRecordKindUserGroup;
        save.m_record.Point(&group);
        auto saved = admin.Ask(save);
        EXPECT_TRUE(saved && saved->GetStatus() == 0) << admin.StatusText();
        const std::unique_ptr<CUserGroup> stored = StoredGroup(name, admin);
        admin.LogOff();
        return stored != nullptr ? stored->m_recordId : -1;
    }
    std::unique_ptr<CUserGroup> GroupNamed(const char* name) {
        // Reads the group through a new connection and without an edit lock, so the look at the
        // stored state does not get in the way of a window that has the group open.
        TrackerClient admin(servers_->ServerPort());
        EXPECT_TRUE(AdminLogsOn(admin)) << admin.StatusText();
        std::unique_ptr<CUserGroup> group = StoredGroup(name, admin);
        admin.LogOff();
        return group;
    }
    static bool Denies(const CUserGroup& group, int32_t right) {
        // The list's positions count from 1, so 0 means that the right is not among the denied
        // ones. The cast is needed because GetCommDenied is not declared const; the list is only
        // searched.
        return const_cast<CUserGroup&>(group).GetCommDenied().IndexOfValue(right) != 0;
    }
};

// OK in record windows (a customer's edit, a new customer, a group's rights)
// after the product server was killed and started again, the client not yet
// aware: the first OK finds the loss before it sends anything, says it once,
// the session comes back, and each window saves through it, once.
TEST_F(SaveAcrossRestartTest, AnOkThatIsTheFirstToMeetARestartSavesThroughTheNewSessionOnce) {
    // Both records are stored before the administrator logs on, and a failed step gives -1, which
    // the check of the ids catches before a window is opened.
    const int32_t customer = AddCustomer("Robin", "Restartedit");
    const int32_t group = AddGroup("Restarted rights");
    ASSERT_TRUE(customer > 0 && group > 0);
    Client* admin = LogOn();
    ASSERT_NE(admin, nullptr);
    CPersonView* edit = EditCustomer(admin, customer);
    ASSERT_NE(edit, nullptr);
    TypeAfter(edit, CPersonView::kFirstName, " Kept");
    CPersonView* added = AddCustomerWindow(admin);
    ASSERT_NE(added, nullptr);
    TypeAfter(added, CPersonView::kFirstName, "Ada");
    TypeAfter(added, CPersonView::kLastName, "Addedonce");
    CUserGroupView* rights = EditGroup(admin, group);
    ASSERT_NE(rights, nullptr);
    // The group grants every right at first, so this one change turns the right from granted to
    // denied. Its number is kept for the check of the stored group at the end.
    const int32_t right = ToggleFirstRight(rights);
    ASSERT_TRUE(services_->boxes.empty()) << services_->Texts()[0];

    servers_->KillServer();
    std::string why;
    ASSERT_TRUE(servers_->StartServerAgain(&why)) << why;
    Use(admin);
    // Two person windows are open here, the edit and the add window. The OK of the first must
    // leave one.
    const size_t open = admin->PersonWindows().size();
    Click(edit, kCtlOkAdd);
    // Exactly one text: the loss is reported, and the save then goes on by itself. A second box
    // would mean that the user had to press OK again.
    EXPECT_EQ(services_->Texts(), std::vector<std::string>{CNVDoc::kConnectionLostText});
    EXPECT_EQ(admin->PersonWindows().size(), open - 1) << "the edit window saved and closed";
    services_->boxes.clear();
    // The session is already back when these two are pressed, so neither may say anything about
    // the loss again.
    Click(added, kCtlOkAdd);
    Click(rights, kCtlOkAdd);
    EXPECT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
    EXPECT_EQ(admin->LastWindow<CUserGroupViewWindow>(), nullptr) << "the group window saved and closed";

    // The stored state is read after all three saves. Comparing whole lists of names covers both
    // the typed text and the number of records.
    EXPECT_EQ(CustomersNamed("Restartedit"), std::vector<std::string>{"Robin Kept"});
    EXPECT_EQ(CustomersNamed("Addedonce"), std::vector<std::string>{"Ada"}) << "added once";
    const std::unique_ptr<CUserGroup> stored = GroupNamed("Restarted rights");
    ASSERT_NE(stored, nullptr);
    // The server's copy of the group must deny the right that was switched off in the window
    // before the restart.
    EXPECT_TRUE(Denies(*stored, right));
}

// OK while the product server is down: nothing is sent, the user hears that
// his changes were not saved and the windows keep them; once the server is
// back, OK saves them, once.
TEST_F(SaveAcrossRestartTest, AnOkWhileTheServerIsDownSaysNotSavedKeepsTheTextAndSavesOnceLater) {
    const int32_t customer = AddCustomer("Robin", "Downedit");
    ASSERT_GT(customer, 0);
    Client* admin = LogOn();
    ASSERT_NE(admin, nullptr);
    // Two windows are prepared, one that changes a record and one that adds a record, because a
    // repeated save would harm them differently: the first would save the same text again, the
    // second would add a second customer.
    CPersonView* edit = EditCustomer(admin, customer);
    ASSERT_NE(edit, nullptr);
    TypeAfter(edit, CPersonView::kFirstName, " Later");
    CPersonView* added = AddCustomerWindow(admin);
    ASSERT_NE(added, nullptr);
    TypeAfter(added, CPersonView::kFirstName, "Bea");
    TypeAfter(added, CPersonView::kLastName, "Addedlater");

    servers_->StopServerWithin(60);
    Use(admin);
    Click(edit, kCtlOkAdd);
    // The first OK finds the loss, so two texts come in this order: the connection is lost, and
    // the changes were not saved. The OK in the second window below gives the second text alone,
    // since the loss has been told already.
    EXPECT_EQ(services_->Texts(),
              (std::vector<std::string>{CNVDoc::kConnectionLostText, CNVDoc::kSaveNotSentLostText}));
    services_->boxes.clear();
    Click(added, kCtlOkAdd);
    EXPECT_EQ(services_->Texts(), std::vector<std::string>{CNVDoc::kSaveNotSentLostText});
    ShootNextBox(added, "save-not-sent-connection-lost.png");
    // Both windows are read after the refused saves, and in a run with pictures after one more OK
    // in the add window.
    EXPECT_EQ(Text(edit, CPersonView::kFirstName), "Robin Later");
    EXPECT_EQ(Text(added, CPersonView::kLastName), "Addedlater");

    std::string why;
    ASSERT_TRUE(servers_->StartServerAgain(&why)) << why;
    services_->boxes.clear();
    // Nothing here tells the client that the server is back: the next OK has to find that out and
    // log on again before it saves.
    const size_t open = admin->PersonWindows().size();
    Use(admin);
    Click(edit, kCtlOkAdd);
    Click(added, kCtlOkAdd);
    EXPECT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
    // One window fewer and not two, since the add window stays open for the next record after its
    // save.
    EXPECT_EQ(admin->PersonWindows().size(), open - 1) << "the edit window saved and closed";
    // One entry in each list, although OK was pressed more than once in both windows: the refused
    // attempts left nothing behind that was sent later.
    EXPECT_EQ(CustomersNamed("Downedit"), std::vector<std::string>{"Robin Later"});
    EXPECT_EQ(CustomersNamed("Addedlater"), std::vector<std::string>{"Bea"}) << "added once";
}

// A group's rights window open across a restart, while another user saved
// the group's rights through the new server: each OK, by mouse, is refused
// naming him (the server says who saved the group last), the window keeps
// the change; a window that reads the group afresh saves it.
TEST_F(SaveAcrossRestartTest, AGroupsRightsSavedByAnotherUserAcrossARestartRefuseTheOldWindowNamingHim) {
    // The clerk gets every right, so that his save of the group cannot fail for lack of one. This
    // also undoes the group that an earlier test may have put him into.
    std::set<int32_t> every;
    for (int32_t right = 1; right <= CUserGroup::kLastRight; ++right) every.insert(right);
    LimitClerk("Group clerks", every);
    const int32_t group = AddGroup("Stamped rights");
    ASSERT_GT(group, 0);
    Client* admin = LogOn();
    ASSERT_NE(admin, nullptr);
    CUserGroupView* rights = EditGroup(admin, group);
    ASSERT_NE(rights, nullptr);
    const int32_t right = ToggleFirstRight(rights);
    // The right was granted and is now switched off in the window. This unchecked state is what
    // has to survive the refusals.
    ASSERT_FALSE(FirstRightChecked(rights));

    servers_->KillServer();
    std::string why;
    ASSERT_TRUE(servers_->StartServerAgain(&why)) << why;
    // The clerk saves the group's description through the new server.
    {
        // The clerk works through a bare connection here and needs no windows. The block ends his
        // connection before the administrator goes on.
        TrackerClient clerk(servers_->ServerPort());
        auto greeting = clerk.Connect(TrackerClient::kAddIn);
        ASSERT_TRUE(greeting && greeting->GetStatus() == 0);
        auto logon = clerk.LogOn(servers_->ProjectId(), kClerk, servers_->PasswordOf(kClerk));
        ASSERT_TRUE(logon && logon->GetStatus() == 0) << clerk.StatusText();
        // Asks for the group with its edit lock, which the save needs. The administrator's window
        // is still open on the same group, but its lock belonged to the server that was killed.
        std::unique_ptr<CUserGroup> stored = StoredGroup("Stamped rights", clerk, true);
        ASSERT_NE(stored, nullptr) << clerk.StatusText();
        // The clerk changes the description and not the rights, so both changes can be told apart
        // in the stored group later.
        stored->Desc = "By the clerk";
        CAXRequestSaveItemToTrack save;
        save.m_kind = kRecordKindUserGroup;
        save.m_record.Point(stored.get());
        auto saved = clerk.Ask(save);
        ASSERT_TRUE(saved && saved->GetStatus() == 0) << clerk.StatusText();
        clerk.LogOff();
    }

    Use(admin);
    const std::string refusal =
        "This user group was changed by Tester, clerk"
        " while the connection to the server was lost, after this window read it. Your changes were not saved, "
        "so that they do not overwrite the newer version; they are still in this window.\n\nDo you want to load "
        "the saved version into this window now? Yes replaces what you typed; No keeps it here for you to copy.";
    // The first OK also finds the loss, so it gives two texts, the loss and then the refusal. The
    // second gives the refusal alone, which shows that pressing OK again does not push the old
    // version through.
    for (int attempt = 0; attempt < 2; ++attempt) {
        services_->boxes.clear();
        services_->AnswerNext(kIdNo);
        Click(rights, kCtlOkAdd);
        const std::vector<std::string> texts = services_->Texts();
        ASSERT_EQ(texts.size(), attempt == 0 ? 2u : 1u) << ::testing::PrintToString(texts);
        if (attempt == 0) EXPECT_EQ(texts[0], CNVDoc::kConnectionLostText);
        EXPECT_EQ(texts.back(), refusal);
        // Compares the view's address and not merely that some group window is open, so a window
        // that had been closed and opened anew would not pass.
        ASSERT_EQ(admin->LastWindow<CUserGroupViewWindow>() != nullptr
                      ? &admin->LastWindow<CUserGroupViewWindow>()->GroupView()
                      : nullptr,
                  rights)
            << "the window stays open";
        EXPECT_FALSE(FirstRightChecked(rights)) << "with the change";
    }
    ShootNextBox(rights, "group-rights-saved-meanwhile.png");
    EXPECT_FALSE(FirstRightChecked(rights));
    // Looks at the server's copy after the refusals: the right is still granted and the clerk's
    // description is in place, so nothing of the old window got through.
    std::unique_ptr<CUserGroup> stored = GroupNamed("Stamped rights");
    ASSERT_NE(stored, nullptr);
    EXPECT_FALSE(Denies(*stored, right)) << "the old window saved nothing";
    EXPECT_STREQ(stored->Desc.GetCString(), "By the clerk");

    // Cancel drops the change (No to saving it); a fresh window saves it over the clerk's.
    services_->boxes.clear();
    // Closing a changed window asks whether to save; the No is queued before the click, as the
    // question is answered inside it.
    services_->AnswerNext(kIdNo);
    Click(rights, kCtlCancelClose);
    EXPECT_EQ(admin->LastWindow<CUserGroupViewWindow>(), nullptr);
    CUserGroupView* fresh = EditGroup(admin, group);
    ASSERT_NE(fresh, nullptr);
    // The fresh window shows the stored rights again, so the first command is granted once more
    // and the same switch turns it off. The returned number must be the one from before, which
    // makes the check of the stored group meaningful.
    EXPECT_EQ(ToggleFirstRight(fresh), right);
    services_->boxes.clear();
    Click(fresh, kCtlOkAdd);
    EXPECT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
    stored = GroupNamed("Stamped rights");
    ASSERT_NE(stored, nullptr);
    // Both changes must be in the stored group. The fresh window read the clerk's description and
    // saved it along with its own change of the right.
    EXPECT_TRUE(Denies(*stored, right));
    EXPECT_STREQ(stored->Desc.GetCString(), "By the clerk");
}

// The User Options sheet's OK while the product server is down: nothing is
// sent, the user hears so, and the sheet stays open with the change; once the
// server is back, the same OK takes the sheet's lock again through the new
// session and saves.
TEST_F(SaveAcrossRestartTest, TheUserOptionsSheetKeepsItsChangeWhileTheServerIsDownAndSavesItOnceBack) {
    Client* admin = LogOn();
    ASSERT_NE(admin, nullptr);
    // The value is copied, because the settings it comes from are changed by the test. Both the
    // choice in the sheet and the final checks are made against it, so the test works from either
    // starting value.
    const int16_t before = admin->document->GetUserDisplaySettings()->doubleClickEdits;
    const GlobalCommandAction* options = FindGlobalCommandAction(kCmdUserOptions);
    ASSERT_NE(options, nullptr);
    std::vector<std::string> whileDown;
    bool openWhileDown = false;
    // The whole course, with the server going down and coming back, runs inside this handler while
    // the sheet is open. What is seen on the way is kept in variables outside and checked after
    // the sheet has closed.
    Expect("1012", [&](QDialog* d) {
        auto* other = FindControl<QRadioButton>(d, before != 0 ? CUserOptionsSheet::kOpensView
                                                                : CUserOptionsSheet::kOpensEdit);
        // On its round mark: the button is wider than its label.
        QTest::mouseClick(other, Qt::LeftButton, Qt::NoModifier, QPoint(6, other->height() / 2));
        ASSERT_TRUE(other->isChecked());
        // The server stops with the sheet already open and changed, so the sheet's lock was taken
        // in a session that no longer exists when OK is pressed.
        servers_->StopServerWithin(60);
        QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton);
        Settle();
        // The texts are copied before the boxes are cleared for the second OK. The sheet's state
        // is noted at the same moment, while the server is still down.
        whileDown = services_->Texts();
        openWhileDown = d->isVisible() && other->isChecked();
        std::string why;
        ASSERT_TRUE(servers_->StartServerAgain(&why)) << why;
        services_->boxes.clear();
        // The last step of the handler: this OK saves and closes the sheet, which lets the action
        // below return. Boxes it raised would still be there for the check afterwards.
        QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton);
    });
    (*options)(admin->document.get());
    Settle();
    EXPECT_EQ(whileDown, (std::vector<std::string>{CNVDoc::kConnectionLostText, CNVDoc::kSaveNotSentLostText}));
    EXPECT_TRUE(openWhileDown) << "the sheet stays open with the change";
    EXPECT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
    // The client's own settings must have changed, which covers the sheet being applied; the
    // reader below covers what the server has stored.
    EXPECT_NE(admin->document->GetUserDisplaySettings()->doubleClickEdits, before) << "applied once saved";
    // Stored: read by a connection of its own.
    TrackerClient reader(servers_->ServerPort());
    // The reader logs on as the same administrator through a separate connection and fetches his
    // record without an edit lock, so the client's memory has no part in the answer.
    ASSERT_TRUE(AdminLogsOn(reader)) << reader.StatusText();
    CAXRequestGetItemToTrack fetch;
    fetch.m_kind = kRecordKindUser;
    fetch.m_recordId = admin->document->GetCurrentUserId();
    auto answer = reader.Ask(fetch);
    auto* got = dynamic_cast<CAXRequestGetItemToTrackResp*>(answer.get());
    auto* user = got != nullptr ? dynamic_cast<CUser*>(got->m_record.object) : nullptr;
    ASSERT_TRUE(user != nullptr && user->GetDisplaySettings() != nullptr);
    EXPECT_NE(user->GetDisplaySettings()->doubleClickEdits, before);
    reader.LogOff();
}

}  // namespace
