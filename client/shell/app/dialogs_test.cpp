// The shell's dialogs without a server: the server entry checks, the setup
// dialog's buttons and order, the first start's add-then-connect, the log-in
// dialog's fields, the set-password steps, the lock dialog's texts and the
// unique-name dialog. Each dialog is driven through the services' dialog
// hook; the boxes it shows are the recording services'.
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "client/shell/app/login_dialogs.h"
#include "client/shell/app/server_dialogs.h"
#include "client/shell/app/small_dialogs.h"
#include "client/shell/document/client_test_fixture.h"
#include "client/shell/document/server_entry.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/widget_services.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/values/ax_dropdown.h"
#include "model/field_item_name.h"
#include "model/record_kinds.h"
#include "model/record_lock.h"

namespace {

using namespace ax::client;

// A modal DoModal does not return until its dialog closes, so a test queues what the user would do
// in actions_ before opening it. The hook gives each dialog the next action in the order the
// dialogs appear, nested ones included, and notes its object name in shown_. Tests that need no
// modal loop build the dialog and call its methods directly.
class DialogsTest : public ax::testing::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        WidgetServices::SetDialogHook([this](QDialog* dialog) {
            shown_.push_back(dialog->objectName().toStdString());
            // A dialog for which nothing was queued is rejected, so an unexpected one ends by
            // itself and does not block the test run.
            if (actions_.empty()) {
                QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
                return;
            }
            // The action is copied out and removed before it runs, because it may queue further
            // actions or open a nested dialog that takes the front of the queue.
            auto action = actions_.front();
            actions_.erase(actions_.begin());
            // The zero timer puts the action off to the next turn of the event loop instead of
            // running it inside the hook. With the dialog as context object, Qt drops the call if
            // the dialog is destroyed first.
            QTimer::singleShot(0, dialog, [dialog, action] { action(dialog); });
        });
    }
    void TearDown() override {
        // The hook captures this fixture and must not remain installed after it is gone.
        WidgetServices::SetDialogHook(nullptr);
        ClientTest::TearDown();
    }
    static void Type(QWidget* dialog, int id, const std::string& text) {
        FindControl<QLineEdit>(dialog, id)->setText(QString::fromStdString(text));
    }
    // Qt's click() does nothing on a disabled button, so a press that should have an effect has to
    // be checked by its result.
    static void Press(QWidget* dialog, int id) { FindControl<QPushButton>(dialog, id)->click(); }
    // Gives an empty string when no box was shown, so a case that expects no message can compare
    // with "".
    static std::string LastText(const ax::testing::RecordingServices& s) {
        return s.boxes.empty() ? std::string() : s.boxes.back().text;
    }
    std::unique_ptr<CServerEntry> Entry(const char* name) {
        auto entry = std::make_unique<CServerEntry>(name);
        entry->address.Assign("127.0.0.1");
        entry->port = 8099;
        return entry;
    }

    std::vector<std::function<void(QDialog*)>> actions_;
    std::vector<std::string> shown_;
};

TEST_F(DialogsTest, AServerEntryIsCheckedFieldByField) {
    // One character over the limit of 254. QLineEdit cuts set text to its maximum length, so the
    // name field has to admit at least 255 characters for this message to appear.
    const std::string longName(255, 'n');
    const struct {
        std::string name, address, port, message;
    } cases[] = {
        {"  ", "host", "99", "Server name is blank."},
        {"Alpha", "", "99", "Address is blank."},
        {longName, "host", "99", "Server name is longer than 254 characters."},
        {"Alpha", "host", "0", "Please enter a port value between 1 and 65535."},
        {"Alpha", "host", "65536", "Please enter a port value between 1 and 65535."},
        {"Alpha", "host", "-1", "Please enter a port value between 1 and 65535."},
        {"Alpha", "host", "", "Please enter a port value between 1 and 65535."},
    };
    // All the refused cases run in a single showing: a failed check leaves the dialog open, and
    // the next case overwrites the three fields.
    CAddEditServer dialog(0);
    actions_.push_back([&](QDialog* d) {
        for (const auto& c : cases) {
            Type(d, 1460, c.name);
            Type(d, 1461, c.address);
            Type(d, 1462, c.port);
            Press(d, 1);
            EXPECT_EQ(LastText(*services_), c.message) << c.name.substr(0, 8) << " " << c.port;
            EXPECT_TRUE(d->isVisible()) << "the dialog stays open";
        }
        // The accepted input sits on the edges: the name is stored without its outer spaces, as
        // "Alpha", and 65535 is the highest port allowed.
        Type(d, 1460, " Alpha ");
        Type(d, 1461, "server.example");
        Type(d, 1462, "65535");
        Press(d, 1);
    });
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Add Ambrix Pro Server");
    ASSERT_EQ(dialog.DoModal(), kIdOk);
    EXPECT_EQ(dialog.name, "Alpha");
    EXPECT_EQ(dialog.address, "server.example");
    EXPECT_EQ(dialog.port, 65535u);
    // One box for each refused case, and none for the entry that was accepted.
    EXPECT_EQ(services_->boxes.size(), std::size(cases));

    // This dialog is never run; its title, disabled name field and help topic are already in place
    // after construction.
    CAddEditServer edit(1);
    EXPECT_EQ(edit.windowTitle().toStdString(), "Edit Ambrix Pro Server");
    EXPECT_FALSE(FindControl<QLineEdit>(&edit, 1460)->isEnabled()) << "the name of an entry cannot change";
    EXPECT_EQ(edit.HelpTopic(), "Deleting_connection.html#wp1064410");
}

TEST_F(DialogsTest, TheSetupDialogAddsReordersAndDeletesEntries) {
    CServerEntryList list;
    ASSERT_TRUE(list.Add(Entry("Alpha")));
    CAddEditServerDialog setup(&list);
    // Reads the rows from top to bottom, so a comparison checks the order of the entries as well
    // as their names.
    auto names = [](QDialog* d) {
        std::vector<std::string> out;
        auto* box = FindControl<QListWidget>(d, 1466);
        for (int i = 0; i < box->count(); ++i) out.push_back(box->item(i)->text().toStdString());
        return out;
    };
    // The add dialog: a duplicate name is refused and asked again; "alpha" differs.
    actions_.push_back([&](QDialog* d) {
        EXPECT_EQ(FindControl<QLabel>(d, 1468)->text().toStdString(),
                  "Use this dialog to add, edit, delete or re-order entries in the list of Ambrix Pro servers.");
        EXPECT_FALSE(FindControl<QPushButton>(d, 1435)->isEnabled()) << "one entry: no Up";
        EXPECT_FALSE(FindControl<QPushButton>(d, 1464)->isEnabled()) << "one entry: no Down";
        // Queued from inside the running action, when the queue is empty again, so the next two
        // dialogs take these. The first types " Alpha ", which is trimmed to the existing name and
        // refused; the dialog then opens again and the second action enters "alpha", which counts
        // as another name.
        actions_.push_back([](QDialog* add) {
            Type(add, 1460, " Alpha ");
            Type(add, 1461, "h");
            Type(add, 1462, "1");
            Press(add, 1);
        });
        actions_.push_back([](QDialog* add) {
            Type(add, 1460, "alpha");
            Type(add, 1461, "h");
            Type(add, 1462, "1");
            Press(add, 1);
        });
        // The add dialog is modal, so this press returns only after both attempts, and the checks
        // below see the finished list.
        Press(d, 1436);
        EXPECT_EQ(LastText(*services_), "There is already a server entry Alpha.");
        EXPECT_EQ(names(d), (std::vector<std::string>{"Alpha", "alpha"}));
        EXPECT_EQ(FindControl<QListWidget>(d, 1466)->currentRow(), 1) << "the new entry is selected";
        EXPECT_FALSE(FindControl<QPushButton>(d, 1464)->isEnabled()) << "the last row: no Down";
        // Up swaps row 1 with row 0, and the selection follows the entry to row 0.
        Press(d, 1435);
        EXPECT_EQ(names(d), (std::vector<std::string>{"alpha", "Alpha"}));
        EXPECT_EQ(FindControl<QListWidget>(d, 1466)->currentRow(), 0) << "the moved entry stays selected";
        // Delete both: the same row, or the one before it.
        services_->AnswerNext(kIdYes);
        Press(d, 1465);
        // Each deletion asks for confirmation, so a Yes has to be waiting before each press.
        services_->AnswerNext(kIdYes);
        Press(d, 1465);
        EXPECT_TRUE(names(d).empty());
        // With no entry left there is nothing to move or delete, so these four buttons are all
        // disabled.
        for (int id : {1435, 1464, 1465, 1437}) EXPECT_FALSE(FindControl<QPushButton>(d, id)->isEnabled()) << id;
        d->accept();
    });
    setup.DoModal();
    EXPECT_EQ(list.GetCount(), 0);
    // A newly built list loads what was stored, which shows that the deletions reached the
    // registry and not just the list in memory.
    CServerEntryList reloaded;
    EXPECT_EQ(reloaded.GetCount(), 0) << "the registry forgot them too";
}

TEST_F(DialogsTest, AFirstStartAddsAServerAndOffersToAlwaysConnectToIt) {
    CServerEntryList list;
    CServerConnectDialog dialog(&list);
    // With an empty list this makes the add dialog (293) come before the connect dialog (283), so
    // the two actions are queued in that order.
    dialog.offerToAdd = true;
    actions_.push_back([](QDialog* add) {
        EXPECT_EQ(add->objectName().toStdString(), "293");
        Type(add, 1460, "Local");
        Type(add, 1461, "127.0.0.1");
        Type(add, 1462, "8099");
        Press(add, 1);
    });
    actions_.push_back([](QDialog* d) {
        EXPECT_EQ(d->objectName().toStdString(), "283");
        EXPECT_EQ(FindControl<QComboBox>(d, 1412)->currentText().toStdString(), "Local");
        // The box is already ticked when the dialog opens, so pressing OK without touching it is
        // what sets alwaysConnect and the stored ConnectLastServer option.
        EXPECT_TRUE(FindControl<QCheckBox>(d, 1019)->isChecked());
        Press(d, 1);
    });
    ASSERT_EQ(dialog.DoModal(), kIdOk);
    EXPECT_EQ(dialog.chosenIndex, 0);
    EXPECT_TRUE(dialog.alwaysConnect);
    EXPECT_EQ(host_->prefs.options.ConnectLastServer, 1u);
    // Without a list there is nothing to choose from: DoModal returns 3, the value the log-in
    // dialog also gives when its list and connection are not set.
    CServerConnectDialog none(nullptr);
    EXPECT_EQ(none.DoModal(), 3);
}

TEST_F(DialogsTest, TheLogInDialogWantsAUserNameAndFillsItself) {
    CAXDropdownData databases;
    databases.InsertAt(-1, 4, "Sample");
    databases.InsertAt(-1, 9, "Other");
    CAXBackendServer connection;
    {
        CLoginDialog missing;
        EXPECT_EQ(missing.DoModal(), 3) << "no list, no connection";
    }
    // Automatic, but the last database is gone: the dialog opens with the
    // last user and the first database.
    host_->prefs.SetLastLogin("jdoe", "", "Retired");
    CLoginDialog dialog;
    // The caller fills in these members before DoModal. The dialog works through pointers to the
    // test's objects, which have to outlive it.
    dialog.prefs = &host_->prefs;
    dialog.automatic = true;
    dialog.databaseList = &databases;
    dialog.connection = &connection;
    actions_.push_back([](QDialog* d) {
        EXPECT_EQ(FindControl<QLineEdit>(d, 1008)->text().toStdString(), "jdoe");
        EXPECT_EQ(FindControl<QComboBox>(d, 1022)->currentText().toStdString(), "Sample");
        EXPECT_EQ(FindControl<QLineEdit>(d, 1008)->maxLength(), 32);
        EXPECT_EQ(FindControl<QLabel>(d, 1011)->text().toStdString(), "Welcome to Ambrix Pro");
        // A user name of spaces alone counts as blank: OK shows the message and leaves the dialog
        // open, so the action has to reject it for DoModal to return.
        Type(d, 1008, "   ");
        Press(d, 1);
        EXPECT_TRUE(d->isVisible());
        d->reject();
    });
    EXPECT_EQ(dialog.DoModal(), kIdCancel);
    // Compares the whole list of texts, so any further box would fail the test as well.
    EXPECT_EQ(services_->Texts(), (std::vector<std::string>{"Please specify a username and try again."}));
}

TEST_F(DialogsTest, SetPasswordAsksForTheOldOneAgainAndTheNewOneTwice) {
    // The first step compares what is typed with this remembered password, "old".
    host_->prefs.SetLastLogin("jdoe", "old", "Sample");
    CSetPasswordDialog dialog(nullptr);
    // Enters one text and presses OK by calling OnOk, with no modal loop, then returns the prompt
    // that the dialog shows next.
    auto type = [&](const char* text) {
        Type(&dialog, 1016, text);
        dialog.OnOk();
        return FindControl<QLabel>(&dialog, 1015)->text().toStdString();
    };
    // The steps run 0 (old password), 1 (new), 2 (retype). "wrong" stays at 0, "old" leads to 1
    // and "new" to 2; "neu" differs from "new" and falls back to 1, not to 0, so the old password
    // is not asked for again. Entering "new2" twice then passes 1 and 2 and accepts.
    EXPECT_EQ(type("wrong"), "Please enter the old password.");
    EXPECT_EQ(dialog.step, 0);
    EXPECT_EQ(LastText(*services_), "Original password doesn't match, please try again.");
    EXPECT_EQ(type("old"), "Please type the new password.");
    EXPECT_EQ(type("new"), "Retype the new password to verify.");
    EXPECT_EQ(type("neu"), "Please type the new password.") << "a mismatch goes back to the new password";
    EXPECT_EQ(dialog.step, 1);
    EXPECT_EQ(LastText(*services_), "The two passwords you have entered do not match -- please try again.");
    type("new2");
    type("new2");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.newPassword, "new2");
}

TEST_F(DialogsTest, TheLockDialogNamesTheTableOrCompactsForARecord) {
    CRecordLock table;
    table.m_recordKind = AXFourCC("prio");
    table.m_userId = 12;
    // The last argument is the current user, 7, while the lock belongs to user 12. The record kind
    // "prio" supplies the table name in the sentence.
    CLockedDlg other(nullptr, table, 7);
    EXPECT_EQ(other.Explanation(),
              "Could not obtain a database lock for this action because the priority name table is already locked.");
    // The dialog is never shown, and Qt reports the children of an unshown window as not visible.
    // isHidden tells whether the dialog hid the control itself, which is what matters here.
    EXPECT_TRUE(FindControl<QLabel>(&other, 2199)->isHidden());
    EXPECT_FALSE(FindControl<QLineEdit>(&other, 2157)->isHidden());

    CRecordLock mine;
    mine.m_recordKind = kRecordKindDefect;
    // This lock differs from the first in two ways: it is held by the current user, and it is on a
    // record kind, not a table. The explanation is empty, and 2199 and 2157 change places compared
    // with the dialog above.
    mine.m_userId = 7;
    CLockedDlg own(nullptr, mine, 7);
    EXPECT_EQ(own.Explanation(), "");
    EXPECT_FALSE(FindControl<QLabel>(&own, 2199)->isHidden());
    EXPECT_TRUE(FindControl<QLineEdit>(&own, 2157)->isHidden());
    EXPECT_TRUE(FindControl<QLabel>(&own, 2160)->isHidden()) << "no table: no explanation";
    EXPECT_TRUE(FindControl<QLabel>(&own, 2161)->isHidden());
    // Every configuration editor's lock says what it locks: Database
    // Options, Custom Fields, Required Fields, Rename Field Labels, E-mail
    // Templates, Field Relationships, the workflow and both rule editors.
    const std::pair<int32_t, const char*> editors[] = {
        {AXFourCC("dbop"), "database option"},
        {AXFourCC("cudf"), "custom field definition"},
        {AXFourCC("fldd"), "required field and default value"},
        {AXFourCC("fldn"), "field labels"},
        {AXFourCC("etmp"), "email message template"},
        {AXFourCC("fldr"), "field relationship"},
        {AXFourCC("wflw"), "workflow"},
        {AXFourCC("ntfy"), "system notification rules"},
        {AXFourCC("aass"), "auto-assignment rules"},
    };
    for (const auto& [code, text] : editors) {
        // The lock is reused and still belongs to user 12, so only the table text varies. The kind
        // has to be set before the dialog is constructed from the lock.
        table.m_recordKind = code;
        CLockedDlg held(nullptr, table, 7);
        EXPECT_EQ(held.Explanation(), std::string("Could not obtain a database lock for this action because the ") +
                                          text + " table is already locked.")
            << code;
        EXPECT_FALSE(FindControl<QLabel>(&held, 2160)->isHidden()) << code;
    }
}

TEST_F(DialogsTest, ANameIsTrimmedNotBlankAndUniqueAmongLiveItems) {
    CFieldItemNameList list(AXFourCC("prio"), 0);
    // Kept in a variable because a later case passes this item as the one being edited.
    auto* abc = new CFieldItemName(1, "ABC", 1);
    auto* gone = new CFieldItemName(2, "Gone", 2);
    // A deleted item stays in the list but no longer reserves its name, so "Gone" can be used
    // again.
    gone->SetDeleted(true);
    list.Add(abc);
    list.Add(gone);
    list.Add(new CFieldItemName(3, "Taken", 3));
    // Names are compared with regard to case, so "abc" is free beside "ABC". "  ABC  " is trimmed
    // to "ABC" and passes only because the item that bears this name is the one being edited.
    const struct {
        std::string typed;
        const CItemToTrack* edited;
        bool valid;
        std::string message;
    } cases[] = {
        {"   ", nullptr, false, "Blank items and items that are all spaces are not permitted."},
        {"Taken", nullptr, false, "An item with that name already exists, please enter a unique name."},
        {"abc", nullptr, true, ""},
        {"  ABC  ", abc, true, ""},
        {"Gone", nullptr, true, ""},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so that LastText cannot return the message of the case before and
        // "" really means that no box appeared.
        services_->boxes.clear();
        CAddEditNameDialog dialog;
        dialog.list = &list;
        dialog.editedItem = c.edited;
        dialog.name = c.typed;
        EXPECT_EQ(dialog.Validate(), c.valid) << c.typed;
        EXPECT_EQ(LastText(*services_), c.message) << c.typed;
    }
}

TEST_F(DialogsTest, TheAboutBoxShowsTheVersionAndTheSplashCutsTheButtonRow) {
    CAboutDlg about(true);
    // The dialogs are not shown here, so InitDialog is called by hand. It has to run on both
    // before the version, the button and the heights are compared.
    about.InitDialog();
    EXPECT_EQ(FindControl<QLabel>(&about, 1314)->text().toStdString(), "version 6.0.3");
    EXPECT_FALSE(FindControl<QPushButton>(&about, 1)->isHidden());
    CAboutDlg splash(false);
    splash.InitDialog();
    EXPECT_TRUE(FindControl<QPushButton>(&splash, 1)->isHidden());
    // The splash does more than hide the button: it also gives up the height of that row.
    EXPECT_LT(splash.height(), about.height());
}

}  // namespace
