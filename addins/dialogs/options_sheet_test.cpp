// The add-in's options sheet and login dialog offscreen, on the add-in core's
// server fixture (the registry in the test's folder, both real servers once
// for the suite) with a saved server "Local" that points at the product
// server, which the login dialog asks for its databases.
#include "addins/dialogs/options_sheet.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "addins/core/addin_servers_test_fixture.h"
#include "client/shell/controls/custom_list.h"
#include "client/shell/document/server_entry.h"
#include "client/shell/framework/commands.h"
#include "platform/registry/registry.h"
#include "testing/qt/dialog_script.h"

namespace ax::addins {
namespace {

using ax::client::FindControl;

// The first base brings the servers, the registry folder and the recorded message boxes; the
// second plays the queued scripts into dialogs as they open. DoModal does not return until its
// dialog ends, so a test must queue its Expect calls and answers before the call that opens the
// dialog.
class AddInOptionsSheetTest : public AddInServersTest, public ax::testing::ExpectedDialogs {
protected:
    void SetUp() override {
        AddInServersTest::SetUp();
        // A fatal failure in the base's SetUp returns only from that function, so it has to be
        // asked for here before servers_ is used.
        if (HasFatalFailure()) return;
        CServerEntryList saved;
        auto local = std::make_unique<CServerEntry>("Local");
        local->address = "127.0.0.1";
        // The port comes from the running server of the fixture, so the saved entry reaches it
        // wherever it listens.
        local->port = static_cast<uint32_t>(servers_->ServerPort());
        ASSERT_TRUE(saved.Add(std::move(local)));
        StartExpectedDialogs();
    }
    void TearDown() override {
        StopExpectedDialogs();
        // A script left over means its dialog never opened, which the test body alone would not
        // notice.
        EXPECT_TRUE(script_.empty()) << "a dialog the test expected did not show";
        AddInServersTest::TearDown();
    }

    // Two stored workspace logins (key numbers 1 and 2) and a default login.
    void StoreTwoLogins() {
        auto* first = new CWSSpecificLoginInfo(kWorkspaceOfDevStudio);
        first->m_location = "/home/ann/app.dsw";
        first->m_serverName = "Local";
        first->m_databaseName = "Sample";
        // The user names run against the locations: app.dsw has zed and lib.dsw has amy. Sorting
        // by column 0 and by column 3 therefore gives different row orders, and a sort that did
        // nothing would show.
        first->m_userName = "zed";
        auto* second = new CWSSpecificLoginInfo(kWorkspaceOfDevStudio);
        second->m_location = "/home/ann/lib.dsw";
        second->m_serverName = "Local";
        second->m_databaseName = "Sample";
        second->m_userName = "amy";
        options_.m_logins.Append(first);
        options_.m_logins.Append(second);
        options_.m_serverName = "Local";
        options_.m_databaseName = "Sample";
        // Four characters, which the login page shows as four asterisks.
        options_.m_password = "four";
        // This ASSERT leaves only the helper, so callers test HasFatalFailure before they go on.
        ASSERT_TRUE(options_.Save());
    }
    // Reads the rows from top to bottom as the list holds them, so the result shows the sort order
    // as well as the texts.
    static std::vector<std::string> Column(QTreeWidget* list, int column) {
        std::vector<std::string> texts;
        for (int r = 0; r < list->topLevelItemCount(); ++r)
            texts.push_back(list->topLevelItem(r)->text(column).toStdString());
        return texts;
    }
    static std::vector<std::string> Headings(QTreeWidget* list) {
        std::vector<std::string> headings;
        for (int c = 0; c < list->columnCount(); ++c) headings.push_back(list->headerItem()->text(c).toStdString());
        return headings;
    }
    // The column that carries the sort mark and its direction; -1 without a mark.
    static std::pair<int, Qt::SortOrder> SortMark(QTreeWidget* list) {
        QHeaderView* header = list->header();
        // The header can name a section even while it shows no mark, so the mark's visibility is
        // asked first.
        if (!header->isSortIndicatorShown()) return {-1, Qt::AscendingOrder};
        return {header->sortIndicatorSection(), header->sortIndicatorOrder()};
    }
    // A click on the column's heading, as the mouse gives it.
    static void ClickHeading(QTreeWidget* list, int column) {
        QHeaderView* header = list->header();
        // The middle of the heading keeps the click off the edges, where a drag would resize the
        // column. A section at 200 that is 100 wide is clicked at 250. The viewport position
        // already allows for scrolling.
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        // A header view takes its mouse events through its viewport, so the click goes there and
        // not to the header itself.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    static void Click(QWidget* parent, int id) {
        QPushButton* button = FindControl<QPushButton>(parent, id);
        ASSERT_NE(button, nullptr) << id;
        // Qt ignores click() on a disabled button, so a test that depends on the button being open
        // checks isEnabled as well.
        button->click();
    }

    // The sheets and pages hold this object by reference, so after DoModal the tests read here
    // what the dialog left behind. Each test gets a fresh one with its fixture.
    CAddInOptions options_;
};

// The first sheet is cancelled untouched, the second after a change, so the question can be tied
// to the change.
TEST_F(AddInOptionsSheetTest, CancelAsksOnlyAfterAChangeAndYesChecksAsOKDoes) {
    {
        CAddInOptionsSheet sheet(options_, kWorkspaceOfDevStudio, "");
        EXPECT_EQ(sheet.windowTitle().toStdString(), "Developer Studio Add-In Options");
        Expect("1241", [](QDialog* d) { d->reject(); });
        EXPECT_EQ(sheet.DoModal(), ax::client::kIdCancel);
    }
    EXPECT_TRUE(services_.boxes.empty()) << "no question without a change";

    // Option 2 with the default login as fallback, and no default login:
    // Cancel asks, Yes checks as OK does and opens the default login's
    // dialog on the login page; Cancel again and No ends it unsaved.
    CAddInOptionsSheet sheet(options_, kSolutionOfDotNet, "");
    EXPECT_EQ(sheet.windowTitle().toStdString(), "Visual Studio .NET Add-In Options");
    auto* solutions = FindControl<CCustomListCtrl>(sheet.LoginPage(), kCtlLoginList);
    ASSERT_NE(solutions, nullptr);
    EXPECT_EQ(Headings(solutions), (std::vector<std::string>{"Solution", "Server", "Database", "Username"}));
    EXPECT_EQ(SortMark(solutions), std::make_pair(0, Qt::AscendingOrder));
    // The answers are used in the order the boxes come: Yes to the first question about saving, OK
    // to the message about the missing default login, and No to the question of the second Cancel.
    services_.AnswerNext(ax::client::kIdYes);
    services_.AnswerNext(ax::client::kIdOk);
    services_.AnswerNext(ax::client::kIdNo);
    Expect("1241", [&](QDialog* d) {
        FindControl<QRadioButton>(d, kCtlAssociated)->click();
        EXPECT_TRUE(FindControl<QComboBox>(d, kCtlNoLoginChoice)->isEnabled());
        FindControl<QComboBox>(d, kCtlNoLoginChoice)->setCurrentIndex(kNoWSLogOnDefault);
        // This call runs the whole chain of question, checks, message and login dialog, so the
        // lines after it see the sheet as the failed checks left it.
        d->reject();
        EXPECT_TRUE(d->isVisible()) << "the checks kept the sheet open";
        EXPECT_EQ(sheet.Tabs()->currentWidget(), sheet.LoginPage());
    });
    // Queued after the sheet's script because this dialog opens second, out of the sheet's own
    // Cancel.
    Expect("226", [](QDialog* d) {
        EXPECT_EQ(d->windowTitle().toStdString(), "Associate Solution with Ambrix");
        // isVisibleTo asks whether the field was hidden within the dialog, whatever the state of
        // the dialog itself.
        EXPECT_FALSE(FindControl<QLineEdit>(d, kCtlWSLocation)->isVisibleTo(d)) << "the default login has no location";
        d->reject();
    });
    EXPECT_EQ(sheet.DoModal(), ax::client::kIdCancel);
    EXPECT_EQ(services_.Texts(),
              (std::vector<std::string>{
                  "Changes have been made.\r\nDo you want the changes to be saved?",
                  "You have selected an option that requires a default server and database to be selected.",
                  "Changes have been made.\r\nDo you want the changes to be saved?"}));
    // The sheet's controls were set to other choices, yet after No the options hold their starting
    // values.
    EXPECT_EQ(options_.m_wsOpenedOption, kWSOpenedDoNothing);
    EXPECT_EQ(options_.m_noWSOption, kNoWSDoNothing);
    platform::registry::Key main;
    // Open gives 0 on success, so any other result means that the options key was never made.
    EXPECT_NE(platform::registry::Key::Open(platform::registry::Root::User, kAddInOptionsKey, &main), 0)
        << "nothing was saved";
}

// The page is worked first, through its own buttons and headings, while the changes stay in
// memory; the sheet is then run only to be accepted, and the registry is read back.
TEST_F(AddInOptionsSheetTest, TheLoginPageAddsEditsDeletesAndSortsLoginsAndOKStoresThem) {
    StoreTwoLogins();
    if (HasFatalFailure()) return;
    // The path is used twice: as the current workspace that the Use Current button fills in, and
    // as the text expected in the list and in the registry.
    const std::string workspace = local_.Put("new.dsw", "workspace");
    CAddInOptionsSheet sheet(options_, kWorkspaceOfDevStudio, workspace);
    CAddInOptsLogin* page = sheet.LoginPage();
    auto* list = FindControl<CCustomListCtrl>(page, kCtlLoginList);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(FindControl<QLabel>(page, kCtlDefaultPassword)->text().toStdString(), "****");
    // The headings as they are; the sort column carries the header's sort mark.
    EXPECT_EQ(Headings(list), (std::vector<std::string>{"Workspace", "Server", "Database", "Username"}));
    EXPECT_EQ(SortMark(list), std::make_pair(0, Qt::AscendingOrder));
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"app.dsw", "lib.dsw"}));
    // A newly chosen column starts ascending; only a second click on the same heading turns it
    // round.
    ClickHeading(list, 3);  // by user name
    EXPECT_EQ(Headings(list), (std::vector<std::string>{"Workspace", "Server", "Database", "Username"}));
    EXPECT_EQ(SortMark(list), std::make_pair(3, Qt::AscendingOrder));
    EXPECT_EQ(Column(list, 3), (std::vector<std::string>{"amy", "zed"}));
    ClickHeading(list, 3);  // again: the other way round
    EXPECT_EQ(SortMark(list), std::make_pair(3, Qt::DescendingOrder));
    EXPECT_EQ(Column(list, 3), (std::vector<std::string>{"zed", "amy"}));
    // No row is selected yet, and without one there is nothing to delete.
    EXPECT_FALSE(FindControl<QPushButton>(page, kCtlDeleteLogin)->isEnabled());

    // Delete the stored "zed" login; add one for app.dsw (refused: already
    // there), then for the current workspace with its full path.
    list->setCurrentItem(list->topLevelItem(0));
    EXPECT_TRUE(FindControl<QPushButton>(page, kCtlDeleteLogin)->isEnabled());
    // The list is still descending by user name, so row 0 is zed, the login with key number 1.
    Click(page, kCtlDeleteLogin);
    EXPECT_EQ(Column(list, 3), (std::vector<std::string>{"amy"}));
    Expect("226", [&](QDialog* d) {
        // The refusal is for lib.dsw. The stored login was saved without its full path, so the
        // file name alone counts, and /elsewhere/lib.dsw collides with /home/ann/lib.dsw.
        FindControl<QLineEdit>(d, kCtlWSLocation)->setText("/elsewhere/lib.dsw");
        d->accept();
        // A refused OK must leave the dialog open, since the rest of this script corrects the
        // entries in the same dialog.
        ASSERT_TRUE(d->isVisible());
        Click(d, kCtlUseCurrent);
        FindControl<QCheckBox>(d, kCtlSaveFullPath)->setChecked(true);
        auto* server = FindControl<QComboBox>(d, kCtlServer);
        // Choosing the server fills the database list before the call returns, so the next lines
        // can search it at once.
        server->setCurrentIndex(server->findText("Local"));
        auto* database = FindControl<QComboBox>(d, kCtlDatabase);
        ASSERT_NE(database->findText("Sample"), -1) << "asked the server";
        database->setCurrentIndex(database->findText("Sample"));
        // The spaces around the name are dropped on the way: the list and the registry both show
        // plain bob.
        FindControl<QLineEdit>(d, kCtlUserName)->setText("  bob  ");
        FindControl<QLineEdit>(d, kCtlPassword)->setText("pw");
        d->accept();
    });
    Click(page, kCtlAddLogin);
    // The new row takes its place in the sort in force, descending by user name, so bob stands
    // before amy.
    EXPECT_EQ(Column(list, 3), (std::vector<std::string>{"bob", "amy"}));
    // A login saved with its full path shows the whole path; the other shows only its file name.
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{workspace, "lib.dsw"}));

    Expect("1241", [](QDialog* d) { d->accept(); });
    EXPECT_EQ(sheet.DoModal(), ax::client::kIdOk);
    // The refusal is the only message: deleting a login, adding one and ending with OK asked
    // nothing.
    EXPECT_EQ(services_.Texts(),
              (std::vector<std::string>{"Login information for the path invariant workspace lib.dsw already exists."}));

    // A second options object is loaded from the registry, so the checks see what was stored and
    // not what options_ holds in memory.
    CAddInOptions stored;
    ASSERT_TRUE(stored.Load());
    ASSERT_EQ(stored.m_logins.GetCount(), 2);
    // GetLogin counts from 1. The remaining login keeps key number 2 although it is now first, and
    // the added one gets 3; the deleted number 1 is not used again.
    EXPECT_EQ(stored.m_logins.GetLogin(1)->m_keyNumber, 2u);
    const CWSSpecificLoginInfo* added = stored.m_logins.GetLogin(2);
    EXPECT_EQ(added->m_keyNumber, 3u);
    EXPECT_STREQ(added->m_location.GetCString(), workspace.c_str());
    EXPECT_TRUE(added->m_saveFullPath);
    EXPECT_STREQ(added->m_databaseName.GetCString(), "Sample");
    EXPECT_STREQ(added->m_userName.GetCString(), "bob");
    EXPECT_STREQ(added->m_password.GetCString(), "pw");
    uint32_t sortColumn = 0;
    platform::registry::Key profile;
    ASSERT_EQ(platform::registry::Key::Open(platform::registry::Root::User, kAddInProfileKey, &profile), 0);
    EXPECT_EQ(profile.ReadDword("OverrideColumnToSort", &sortColumn), 0);
    // Column 3 is the user name, the last heading clicked; OK stored the page's sort together with
    // the logins.
    EXPECT_EQ(sortColumn, 3u);
}

TEST_F(AddInOptionsSheetTest, TheLoginDialogSaysWhatItCannotFindAndStillOpens) {
    // Gone fails before any server is asked. Local is found and asked, but its list holds no
    // database called Other.
    const struct {
        const char* server;
        const char* database;
        const char* message;
    } cases[] = {
        {"Gone", "Sample", "The specified server isn't listed. Please update your server configurations."},
        {"Local", "Other", "The specified database, Other, was not found in the list of databases returned from the "
                           "server."},
    };
    for (const auto& c : cases) {
        // Both cases share one fixture, so the boxes of the first would otherwise be counted in
        // the second.
        services_.boxes.clear();
        // The dialog edits this object by reference, which lets the last check of the loop look at
        // it after Cancel.
        CWSSpecificLoginInfo login(kWorkspaceOfDevStudio);
        login.m_location = "/tmp/x.dsw";
        login.m_serverName = c.server;
        login.m_databaseName = c.database;
        CAddInOptionsAssocWS dialog(login, "", kWorkspaceOfDevStudio, options_.m_logins);
        // The drop-downs cannot show what was not found: Cancel finds a
        // change, and No leaves the login as it was.
        services_.AnswerNext(ax::client::kIdOk);
        // The OK above answers the message shown at the start; this No answers the question that
        // Cancel asks.
        services_.AnswerNext(ax::client::kIdNo);
        Expect("226", [](QDialog* d) {
            EXPECT_FALSE(FindControl<QPushButton>(d, kCtlUseCurrent)->isEnabled()) << "no current workspace";
            d->reject();
        });
        EXPECT_EQ(dialog.DoModal(), ax::client::kIdCancel);
        EXPECT_EQ(services_.Texts(), (std::vector<std::string>{
                                         c.message, "Changes have been made.\r\nDo you want the changes to be saved?"}))
            << c.server;
        EXPECT_STREQ(login.m_serverName.GetCString(), c.server) << "cancelled: as before";
    }
}

// The picture of the options sheet's login page for the documentation
// (scripts/screenshots); skipped without AX_SCREENSHOT_DIR.
TEST_F(AddInOptionsSheetTest, ScreenshotOfTheLoginPage) {
    const char* shots = std::getenv("AX_SCREENSHOT_DIR");
    // An empty variable counts as unset; otherwise the picture would go to the root folder.
    if (shots == nullptr || *shots == '\0') GTEST_SKIP() << "AX_SCREENSHOT_DIR names no folder for the pictures";
    StoreTwoLogins();
    if (HasFatalFailure()) return;
    CAddInOptionsSheet sheet(options_, kWorkspaceOfDevStudio, "/home/ann/app.dsw");
    // The picture shows the page in front, so the login page is chosen before the sheet runs.
    sheet.Tabs()->setCurrentWidget(sheet.LoginPage());
    const std::string path = std::string(shots) + "/addin-options-login.png";
    Expect("1241", [path](QDialog* d) {
        EXPECT_TRUE(d->grab().save(QString::fromStdString(path), "PNG")) << path;
        // Nothing was changed, so Cancel asks no question and no answer has to be queued.
        d->reject();
    });
    EXPECT_EQ(sheet.DoModal(), ax::client::kIdCancel);
}

}  // namespace
}  // namespace ax::addins
