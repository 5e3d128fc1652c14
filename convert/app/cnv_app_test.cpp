// The conversion tool's start-up, login and database list on a server folder
// made at run time (cnv_tool_test_fixture.h): what the server database check
// finds, what the login dialog says and accepts, which databases the list
// shows and what its buttons do, and the run from the login to the list.
// Windows run offscreen; message boxes and choosers are recorded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QTest>

#include "convert/app/cnv_app.h"
#include "convert/app/cnv_convert_db_dlg.h"
#include "convert/app/cnv_database_list_dlg.h"
#include "convert/app/cnv_dialog_test_support.h"
#include "convert/app/cnv_folder_dlg.h"
#include "convert/app/cnv_login_dlg.h"
#include "convert/app/cnv_progress_dlg.h"
#include "convert/app/cnv_tool_test_fixture.h"
#include "directory/server/ds_db.h"
#include "messages/directory/ds_password.h"
#include "model/person.h"
#include "server/db/serverdb/server_options.h"
#include "testing/crash_child.h"
#include "testing/qt/dialog_script.h"
#include "testing/qt/recording_services.h"
#include "testing/temp_folder.h"

namespace ax::testing {
namespace {

// The list's rows as "id|version|folder".
std::vector<std::string> CnvListRows(const CMainDatabaseListDlg& list) {
    std::vector<std::string> rows;
    for (int i = 0; i < list.m_listDatabaseList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list.m_listDatabaseList->topLevelItem(i);
        rows.push_back((item->text(0) + "|" + item->text(1) + "|" + item->text(2)).toStdString());
    }
    return rows;
}

using ConversionToolTest = ConversionToolDialogTest;

TEST_F(ConversionToolTest, TheServerDatabaseCheckTellsWhyNoLoginIsPossible) {
    std::string why;
    {
        CAXDbConversionApp app(temp.Path());
        EXPECT_EQ(app.CheckServerDatabase(), kServerDbMissing);
    }
    ASSERT_TRUE(server.MakeServerDatabase(&why)) << why;
    CAXDbConversionApp first(temp.Path());
    ASSERT_EQ(first.CheckServerDatabase(), kServerDbUsable);
    EXPECT_EQ(first.serverDbVersion, "6.0");
    EXPECT_FALSE(first.isVersionOutdated);
    {
        // The first holds the database and its log for itself, as the server would.
        CAXDbConversionApp second(temp.Path());
        EXPECT_EQ(second.CheckServerDatabase(), kServerDbInUse);
        CLoginDlg login(second, kServerDbInUse, nullptr);
        Expect("Login", [](QDialog* dialog) {
            auto* shown = static_cast<CLoginDlg*>(dialog);
            EXPECT_EQ(
                shown->m_textLoginInstructions->text().toStdString(),
                "Unable to login to the server database because another application (most likely the Ambrix "
                "Server) has the database open.  Please shutdown the Ambrix Server and re-run this "
                "application.");
            for (QWidget* off :
                 std::initializer_list<QWidget*>{shown->m_lineLoginUsername, shown->m_lineLoginPassword,
                                                 shown->m_pushLoginOk, shown->m_textLoginUsername})
                EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
            shown->slotLoginOK();  // nothing happens
            EXPECT_TRUE(shown->isVisible());
            shown->m_pushNoLoginOk->click();
        });
        EXPECT_EQ(login.Run(), 1);
        EXPECT_FALSE(second.isLoggedIn);
    }
    first.ReleaseServerDatabase();

    ASSERT_TRUE(server.SetServerVersion("4.1", &why)) << why;
    CAXDbConversionApp outdated(temp.Path());
    EXPECT_EQ(outdated.CheckServerDatabase(), kServerDbOutdated);
    EXPECT_TRUE(outdated.isVersionOutdated);
    EXPECT_EQ(outdated.serverDbVersion, "4.1");
    EXPECT_TRUE(services.boxes.empty());
}

// A wrong password keeps the dialog open with its texts as typed; the name
// in other letter case and the right password log in.
TEST_F(ConversionToolTest, TheLoginChecksTheServerAdministratorsAndKeepsTheDialogOpenOnAFailure) {
    std::string why;
    ASSERT_TRUE(server.MakeServerDatabase(&why)) << why;
    CAXDbConversionApp app(temp.Path());
    ASSERT_EQ(app.CheckServerDatabase(), kServerDbUsable);
    CLoginDlg login(app, kServerDbUsable, nullptr);
    Expect("Login", [this](QDialog* dialog) {
        auto* shown = static_cast<CLoginDlg*>(dialog);
        EXPECT_TRUE(shown->m_pushLoginOk->isDefault());
        CnvTypeLogin(dialog, ConversionToolFolder::kAdminName, "secret-1");
        ASSERT_EQ(services.boxes.size(), 1u);
        EXPECT_EQ(services.boxes[0].caption, "Login Failure");
        EXPECT_EQ(services.boxes[0].text,
                  "Either the username or password you entered is not valid.  Please try again.");
        EXPECT_TRUE(shown->isVisible());
        EXPECT_EQ(shown->m_lineLoginPassword->text().toStdString(), "secret-1");
        CnvTypeLogin(dialog, "conv ADMIN", ConversionToolFolder::kAdminPassword);
    });
    EXPECT_EQ(login.Run(), 1);
    EXPECT_TRUE(app.isLoggedIn);
    EXPECT_EQ(services.boxes.size(), 1u);
}

// The accounts of the admin utility log in with their real passwords: a
// server administrator the directory authenticates (the server's own
// "Administrator" row keeps no password) with its directory user's password,
// the local administrator (empty name) with the local admin password of the
// server options; an empty password only where it is the account's password.
TEST_F(ConversionToolTest, TheLoginTakesTheAdminUtilitysAccountsWithTheirRealPasswordsOnly) {
    SetPasswordHashIterations(1000);
    std::string why;
    ASSERT_TRUE(server.MakeServerDatabase(&why)) << why;
    {
        CCbDbConnection connection;
        ASSERT_TRUE(connection.Initialize(server.ServerDbFolder().c_str(), false));
        CCbDbTblServerOptions options;
        ASSERT_TRUE(options.InitTableDefinition(&connection) && options.OpenTable(kDbAccessKeep));
        ASSERT_TRUE(options.SetLocalAdminPassword("Local-Pw-9"));
        options.CloseTable();
        connection.CloseConnection();
    }
    // The directory database, its Administrator with a password of its own.
    const std::string directory = temp.PathOf("directory data") + "/DirectoryServDb/";
    std::filesystem::create_directories(temp.PathOf("directory data"));
    {
        CDirectoryServerDB db;
        ASSERT_TRUE(db.Initialize(directory.c_str(), false, true));
        CNVUserList users;
        ASSERT_TRUE(db.ReadAllUsersIntoUserList(users));
        CNVUser* administrator = users.FindByLoginName(CAXString("Administrator"));
        ASSERT_NE(administrator, nullptr);
        administrator->Password = HashPassword("Dir-Admin-1").c_str();
        ASSERT_GT(db.SaveUserRecord(*administrator), 0);
        ASSERT_TRUE(db.Close());
    }
    CAXDbConversionApp app(temp.Path());
    ASSERT_EQ(app.CheckServerDatabase(), kServerDbUsable);
    app.g_strDirectoryDbFolder = QString::fromStdString(directory);
    struct Case {
        const char* user;
        const char* password;
        LoginCheck result;
    };
    const Case cases[] = {
        {"Administrator", "", LoginCheck::kInvalid},
        {"Administrator", "Secret-1", LoginCheck::kInvalid},
        {"administrator", "Dir-Admin-1", LoginCheck::kValid},
        {"", "", LoginCheck::kInvalid},
        {"", "pelix", LoginCheck::kInvalid},  // the installation's default, replaced
        {"", "Local-Pw-9", LoginCheck::kValid},
        {ConversionToolFolder::kAdminName, "", LoginCheck::kInvalid},
        {ConversionToolFolder::kAdminName, ConversionToolFolder::kAdminPassword, LoginCheck::kValid},
        {"Nobody", "Dir-Admin-1", LoginCheck::kInvalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " / " + c.password);
        EXPECT_EQ(app.CheckAdministratorLogin(c.user, c.password, nullptr), c.result);
    }

    // Typed into the dialog: the empty password is refused, the directory's accepted.
    CLoginDlg login(app, kServerDbUsable, nullptr);
    Expect("Login", [this](QDialog* dialog) {
        auto* shown = static_cast<CLoginDlg*>(dialog);
        EXPECT_NE(shown->m_textLoginInstructions->text().toStdString().find(
                      "with an empty username the local administrator logs in with the local admin password"),
                  std::string::npos);
        QTest::keyClicks(shown->m_lineLoginUsername, "Administrator");
        QTest::mouseClick(shown->m_pushLoginOk, Qt::LeftButton);
        ASSERT_EQ(services.boxes.size(), 1u);
        EXPECT_EQ(services.boxes[0].text,
                  "Either the username or password you entered is not valid.  Please try again.");
        QTest::keyClicks(shown->m_lineLoginPassword, "Dir-Admin-1");
        QTest::keyClick(shown->m_lineLoginPassword, Qt::Key_Return);
    });
    EXPECT_EQ(login.Run(), 1);
    EXPECT_TRUE(app.isLoggedIn);
    EXPECT_EQ(services.boxes.size(), 1u);

    // A writer of the directory killed after a save leaves its users' table
    // to be repaired from its log: the log-in repairs it before it reads it.
    ASSERT_EQ(ax::testing::RunKilledAfterReport([&] {
                  CDirectoryServerDB db;
                  if (!db.Initialize(directory.c_str(), false, true)) return 'n';
                  CNVUserList users;
                  if (!db.ReadAllUsersIntoUserList(users)) return 'n';
                  CNVUser* administrator = users.FindByLoginName(CAXString("Administrator"));
                  if (administrator == nullptr) return 'n';
                  administrator->Password = HashPassword("Dir-Admin-2").c_str();
                  return db.SaveUserRecord(*administrator) > 0 ? 'y' : 'n';
              }),
              'y');
    EXPECT_EQ(app.CheckAdministratorLogin("Administrator", "Dir-Admin-2", nullptr), LoginCheck::kValid);

    // Without a directory database that can be read, the tool says where it looked.
    app.g_strDirectoryDbFolder = QString::fromStdString(temp.PathOf("no directory here"));
    std::string read;
    EXPECT_EQ(app.CheckAdministratorLogin("Administrator", "Dir-Admin-1", &read), LoginCheck::kDirectoryUnreadable);
    EXPECT_EQ(read, temp.PathOf("no directory here") + "/");
    EXPECT_EQ(DirectoryUnreadableText(read),
              "A server administrator's password is checked in the user directory database, which could not be "
              "read:\r\n" +
                  read +
                  "\r\nStart the program with the folder of the user directory database as its argument (with the "
                  "directory server stopped), or log in as the local administrator with an empty username.");
    SetPasswordHashIterations(60000);
}

TEST_F(ConversionToolTest, ADbPathNamesAFolderBelowTheProjectFolderOrItsOwn) {
    CAXDbConversionApp app(temp.Path());
    const std::string projects = temp.Path() + "/AXServDb/AXDbs/";
    EXPECT_EQ(app.GetDatabaseFullPath("Proj1"), projects + "Proj1/");
    EXPECT_EQ(app.GetDatabaseFullPath("  Proj1 \t"), projects + "Proj1/");
    EXPECT_EQ(app.GetDatabaseFullPath("/data/Proj1"), "/data/Proj1/");
    EXPECT_EQ(app.GetDatabaseFullPath("/data/Proj1/"), "/data/Proj1/");
    EXPECT_EQ(app.GetDatabaseFullPath("D:\\Data\\Proj1"), "D:/Data/Proj1/");
}

// The list holds the databases that still need converting, with their
// formats; its folder field shows for databases older than 6.0; its buttons
// check what they are given, and the chosen databases convert in place in
// the progress dialog, which notes each database's outcome.
TEST_F(ConversionToolTest, TheDatabaseListShowsTheDatabasesToConvertAndConvertsTheChosenOnesInPlace) {
    std::string why;
    ASSERT_TRUE(server.MakeServerDatabase(&why)) << why;
    ASSERT_TRUE(server.AddOldProject("Proj3", 3, &why)) << why;
    ASSERT_TRUE(server.AddOldProject("Current", 5, &why, "6.0")) << why;
    ASSERT_TRUE(server.AddOldProject("Odd", 5, &why, "2.0g")) << why;
    ASSERT_TRUE(server.AddOldProject(temp.Path() + "/elsewhere/proj4", 4, &why)) << why;
    const int32_t proj3 = server.AddDatabaseRow("Proj3", "Three", false, &why);
    ASSERT_GT(proj3, 0) << why;
    ASSERT_GT(server.AddDatabaseRow("Current", "Six", false, &why), 0) << why;
    const int32_t odd = server.AddDatabaseRow("Odd", "Odd", false, &why);
    ASSERT_GT(odd, 0) << why;
    ASSERT_GT(server.AddDatabaseRow("Missing", "Missing", false, &why), 0) << why;
    ASSERT_GT(server.AddDatabaseRow("Proj3", "Deleted", true, &why), 0) << why;
    const int32_t proj4 = server.AddDatabaseRow(temp.Path() + "/elsewhere/proj4", "Four", false, &why);
    ASSERT_GT(proj4, 0) << why;

    CAXDbConversionApp app(temp.Path());
    ASSERT_EQ(app.CheckServerDatabase(), kServerDbUsable);
    app.isLoggedIn = true;
    app.g_strDirectoryDbFolder = QStringLiteral("/remembered/DirectoryServDb");
    CMainDatabaseListDlg list(app, nullptr);
    Expect("MainDatabaseList", [&](QDialog*) {
        EXPECT_EQ(CnvListRows(list),
                  (std::vector<std::string>{
                      std::to_string(proj3) + "|3.0|Proj3", std::to_string(odd) + "|Unknown|Odd",
                      std::to_string(proj4) + "|4.0|" + temp.Path() + "/elsewhere/proj4"}));
        EXPECT_TRUE(list.hasPre6Databases);
        EXPECT_FALSE(list.m_lineDirectoryServerDb->isHidden());
        EXPECT_TRUE(list.m_lineDirectoryServerDb->isEnabled());
        EXPECT_EQ(list.m_lineDirectoryServerDb->text().toStdString(), "/remembered/DirectoryServDb");
        EXPECT_FALSE(list.m_pushConvertFromServerDb->isEnabled());

        // A cancelled chooser empties the folder field.
        list.m_pushBrowse->click();
        ASSERT_EQ(services.choosers.size(), 1u);
        EXPECT_TRUE(services.choosers[0].folder);
        EXPECT_TRUE(list.m_lineDirectoryServerDb->text().isEmpty());

        // A 3.0 database needs the directory database's folder.
        list.m_listDatabaseList->topLevelItem(0)->setSelected(true);
        EXPECT_TRUE(list.m_pushConvertFromServerDb->isEnabled());
        list.m_pushConvertFromServerDb->click();
        ASSERT_EQ(services.boxes.size(), 1u);
        EXPECT_EQ(services.boxes[0].caption, "Ambrix Pro Database Conversion Utility");
        EXPECT_EQ(services.boxes[0].text,
                  "The directory server directory is a required field for pre-version 6.0 databases.");
        EXPECT_EQ(services.boxes[0].type, ax::client::kMbOk | ax::client::kMbIconError);

        // An "Unknown" database alone goes on without one, and fails in its
        // progress dialog: the server database it really is stays as it was.
        list.m_listDatabaseList->clearSelection();
        list.m_listDatabaseList->topLevelItem(1)->setSelected(true);
        Expect("PerformingConversion", CloseWhenDone(2));
        list.m_pushConvertFromServerDb->click();
        ASSERT_EQ(services.boxes.size(), 2u);
        EXPECT_EQ(services.boxes[1].caption, "Conversion Error");
        EXPECT_EQ(services.boxes[1].text, "Conversion process completed, but some databases failed to be be "
                                          "converted.  See Conversion Notes "
                                          "for more information.");
        EXPECT_NE(notes.find("Conversion failed for database:\r\n" + temp.Path() + "/AXServDb/AXDbs/Odd\r\n"),
                  std::string::npos)
            << notes;
        EXPECT_EQ(CnvListRows(list).size(), 3u) << "listed again";

        // The 3.0 database converts in place into the named directory database
        // and leaves the list.
        list.m_lineDirectoryServerDb->setText(QString::fromStdString(temp.Path() + "/DirectoryServDb"));
        list.m_listDatabaseList->clearSelection();
        list.m_listDatabaseList->topLevelItem(0)->setSelected(true);
        Expect("PerformingConversion", CloseWhenDone(3));
        list.m_pushConvertFromServerDb->click();
        ASSERT_EQ(services.boxes.size(), 3u);
        EXPECT_EQ(services.boxes[2].caption, "Conversion Completed");
        EXPECT_EQ(services.boxes[2].text,
                  "Conversion process completed successfully.  Please review the Conversion Notes.")
            << notes;
        EXPECT_NE(
            notes.find("Conversion process completed successfully for database:\r\n" + temp.Path() +
                       "/AXServDb/AXDbs/Proj3\r\n\r\nThe original database files (in pre-conversion format) "
                       "were backed up into the following directory:\r\n"),
            std::string::npos)
            << notes;
        EXPECT_TRUE(std::filesystem::is_directory(temp.Path() + "/AXServDb/AXDbs/Proj3/old"));
        EXPECT_EQ(CnvListRows(list), (std::vector<std::string>{std::to_string(odd) + "|Unknown|Odd",
                                                               std::to_string(proj4) + "|4.0|" + temp.Path() +
                                                                   "/elsewhere/proj4"}));
        list.m_pushCancel->click();
    });
    EXPECT_EQ(list.Run(), QDialog::Rejected);

    // Without a login only the lower part works.
    app.isLoggedIn = false;
    CMainDatabaseListDlg notLoggedIn(app, nullptr);
    Expect("MainDatabaseList", [&](QDialog*) {
        EXPECT_TRUE(CnvListRows(notLoggedIn).empty());
        EXPECT_FALSE(notLoggedIn.m_listDatabaseList->isEnabled());
        EXPECT_TRUE(notLoggedIn.m_lineDirectoryServerDb->isHidden());
        EXPECT_FALSE(notLoggedIn.m_pushConvertFromServerDb->isEnabled());
        // The one-database conversion opens, without the server's list to add to.
        Expect("ConvertingDB", [](QDialog* dialog) {
            auto* convert = static_cast<CConvertingProDBDlg*>(dialog);
            EXPECT_FALSE(convert->m_checkAddDbToServer->isEnabled());
            EXPECT_FALSE(convert->m_lineDBName->isEnabled());
            convert->m_pushCancel->click();
        });
        notLoggedIn.m_pushConvertAXPro->click();
    });
    notLoggedIn.Run();
}

// The run after the login by the server database's version: the current
// one and no login go to the list; "2.0g" asks first; a version this
// program does not know is reported instead of ending without a word.
TEST_F(ConversionToolTest, TheRunAfterTheLoginFollowsTheServerDatabasesVersion) {
    std::string why;
    ASSERT_TRUE(server.MakeServerDatabase(&why)) << why;
    struct Case {
        const char* version;
        bool login;
        int answer;  // to the upgrade question
        bool listShown;
        std::vector<std::string> boxes;
    };
    const std::string question =
        "The Ambrix server database needs to be upgraded to the most recent version.  The upgrade moves the "
        "users to "
        "the\r\nNorvane Directory Server, which earlier versions of Ambrix Pro did not have.  It is strongly "
        "recommended that you read the database conversion\r\ndocumentation before proceeding.\r\n\r\nWould "
        "you like "
        "to perform this conversion now?";
    const Case cases[] = {
        {"6.0", true, 0, true, {}},
        {"4.1", false, 0, true, {}},
        {"2.0g", true, ax::client::kIdNo, false, {question}},
        // Yes asks for the directory database's folder; Cancel there upgrades nothing.
        {"2.0g", true, ax::client::kIdYes, false, {question}},
        {"4.1",
         true,
         0,
         false,
         {"The server database has the version \"4.1\", which this program cannot convert.  No database was "
          "changed."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + (c.login ? " logged in" : " without login"));
        ASSERT_TRUE(server.SetServerVersion(c.version, &why)) << why;
        services.boxes.clear();
        if (c.answer != 0) services.AnswerNext(c.answer);
        Expect("Login", [&c](QDialog* dialog) {
            if (c.login)
                CnvTypeLogin(dialog, ConversionToolFolder::kAdminName, ConversionToolFolder::kAdminPassword);
            else
                static_cast<CLoginDlg*>(dialog)->m_pushNoLoginOk->click();
        });
        if (c.answer == ax::client::kIdYes) Expect("SelectDSDbDir", [](QDialog* dialog) { dialog->reject(); });
        if (c.listShown) Expect("MainDatabaseList", [](QDialog* dialog) { dialog->reject(); });
        CAXDbConversionApp app(temp.Path());
        EXPECT_EQ(app.Run(), 0);
        EXPECT_EQ(services.Texts(), c.boxes);
        if (!c.boxes.empty()) EXPECT_EQ(services.boxes[0].caption, "Ambrix Database Conversion");
        EXPECT_TRUE(script_.empty());
        // The run let go of the server database.
        CAXDbConversionApp after(temp.Path());
        const int32_t status = after.CheckServerDatabase();
        EXPECT_TRUE(status == kServerDbUsable || status == kServerDbOutdated) << status;
    }
}

// The documentation's pictures of the login, the database list and the
// progress dialog after a conversion, saved as PNG files. It runs only when AX_SCREENSHOT_DIR names the folder (make
// screenshots, under Xvfb with the xcb platform).
TEST_F(ConversionToolTest, ScreenshotsOfTheLoginTheDatabaseListAndAConversion) {
    const char* folder = std::getenv("AX_SCREENSHOT_DIR");
    if (folder == nullptr || *folder == '\0')
        GTEST_SKIP() << "AX_SCREENSHOT_DIR names no folder for the pictures";
    const auto save = [folder](QWidget* window, const char* name) {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        const std::string path = std::string(folder) + "/" + name;
        EXPECT_TRUE(window->grab().save(QString::fromStdString(path), "PNG")) << path;
    };
    std::string why;
    ASSERT_TRUE(server.MakeServerDatabase(&why)) << why;
    const std::pair<const char*, int32_t> projects[] = {
        {"Support", 2}, {"WebShop", 3}, {"Firmware", 4}, {"Tools", 5}};
    for (const auto& [name, format] : projects) {
        ASSERT_TRUE(server.AddOldProject(name, format, &why)) << why;
        ASSERT_GT(server.AddDatabaseRow(name, name, false, &why), 0) << why;
    }
    CAXDbConversionApp app(temp.Path());
    ASSERT_EQ(app.CheckServerDatabase(), kServerDbUsable);
    CLoginDlg login(app, kServerDbUsable, nullptr);
    Expect("Login", [&](QDialog* dialog) {
        static_cast<CLoginDlg*>(dialog)->m_lineLoginUsername->setText(
            QString::fromLatin1(ConversionToolFolder::kAdminName));
        save(dialog, "convert-login.png");
        dialog->reject();
    });
    login.Run();
    app.isLoggedIn = true;
    app.g_strDirectoryDbFolder = QStringLiteral("/srv/norvane/DirectoryServDb");
    CMainDatabaseListDlg list(app, nullptr);
    Expect("MainDatabaseList", [&](QDialog* dialog) {
        list.m_listDatabaseList->topLevelItem(1)->setSelected(true);
        list.m_listDatabaseList->topLevelItem(2)->setSelected(true);
        save(dialog, "convert-database-list.png");
        // The progress dialog once the 2.0 database is converted.
        list.m_lineDirectoryServerDb->setText(QString::fromStdString(temp.Path() + "/DirectoryServDb"));
        list.m_listDatabaseList->clearSelection();
        list.m_listDatabaseList->topLevelItem(0)->setSelected(true);
        Expect("PerformingConversion", [&](QDialog* progress) {
            auto* shown = static_cast<CPerformingConversionDlg*>(progress);
            ASSERT_TRUE(
                CnvWaitUntil([&] { return !services.boxes.empty() && shown->m_pushCancel->isEnabled(); }));
            save(progress, "convert-progress.png");
            shown->m_pushCancel->click();
        });
        list.m_pushConvertFromServerDb->click();
        dialog->reject();
    });
    list.Run();
    // The one-database conversion and the directory database's folder question.
    CConvertingProDBDlg convert(app, nullptr);
    Expect("ConvertingDB", [&](QDialog* dialog) {
        convert.m_lineEditConvertFrom->setText(QStringLiteral("/srv/old-ambrix/Support/"));
        convert.m_lineEditConvertTo->setText(QStringLiteral("Support"));
        convert.m_checkAddDbToServer->click();
        convert.m_lineDBName->setText(QStringLiteral("Customer Support"));
        save(dialog, "convert-one-database.png");
        dialog->reject();
    });
    convert.Run();
    CSelectDSDbDirServerDbDlg folderQuestion(app.g_strDirectoryDbFolder, nullptr);
    Expect("SelectDSDbDir", [&](QDialog* dialog) {
        save(dialog, "convert-directory-folder.png");
        dialog->reject();
    });
    folderQuestion.Run();
}

}  // namespace
}  // namespace ax::testing
