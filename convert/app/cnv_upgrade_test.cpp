// The upgrade of a "2.0g" server database by the conversion tool, on a
// server folder made at run time: the directory database's folder dialog and
// its progress dialog, the rebuilt queued-mail table (the queued messages
// kept, an interrupted or damaged old table no obstacle), the version row
// written, and the runs that stop before the server database changes.
// Windows run offscreen; message boxes and choosers are recorded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QPushButton>

#include "convert/app/cnv_app.h"
#include "convert/app/cnv_dialog_test_support.h"
#include "convert/app/cnv_folder_dlg.h"
#include "convert/app/cnv_server_upgrade.h"
#include "directory/server/ds_db.h"
#include "model/person.h"
#include "testing/file_size_limit.h"

namespace ax::testing {
namespace {

namespace fs = std::filesystem;

const char* const kUpgradeQuestionStart = "The Ambrix server database needs to be upgraded";

// The queued messages as the server reads them: "subject|tries|body|recipient address".
std::vector<std::string> UpgradeTestQueuedMail(const std::string& base) {
    std::vector<std::string> out;
    CAmbrixServerDB db;
    if (!db.Initialize(CAXString(base.c_str()), true)) return {"the server database does not open"};
    CAXMailMessageList list;
    if (!db.ReadAllMailMessagesIntoList(list)) out.push_back("the queue is not read whole");
    for (int32_t i = 1; i <= list.GetCount(); ++i) {
        const CAXMailMessage* m = list.GetAt(i);
        out.push_back(std::string(m->m_subject.GetCString()) + "|" + std::to_string(m->m_numberOfTries) + "|" +
                      m->m_body.GetCString() + "|" +
                      (m->GetRecipientCount() == 1 ? m->m_recipients.GetAt(1)->m_address.GetCString() : "?"));
    }
    return out;
}

std::string UpgradeTestServerVersion(const ConversionToolFolder& server) {
    std::string text;
    GetDatabaseVersionText(server.ServerDbFolder(), &text);
    return text;  // "6.0", or "Unknown" for "2.0g"
}

using ServerUpgradeTest = ConversionToolDialogTest;

TEST_F(ServerUpgradeTest, TheUpgradeMakesTheDirectoryKeepsTheQueuedMailAndWritesTheVersion) {
    std::string why;
    ASSERT_TRUE(server.MakeOldServerDatabase(2, &why)) << why;
    const std::string directory = temp.Path() + "/DirDb";
    services.AnswerNext(ax::client::kIdYes);
    ExpectLogin();
    Expect("SelectDSDbDir", [&](QDialog* dialog) {
        auto* folder = static_cast<CSelectDSDbDirServerDbDlg*>(dialog);
        EXPECT_EQ(folder->m_lineDSDbDir->text().toStdString(), "/given/on/the/command/line");
        // Spaces at both ends and one trailing period go.
        folder->m_lineDSDbDir->setText(QString::fromStdString("  " + directory + ".  "));
        Expect("PerformingConversion", CloseWhenDone(2));
        folder->m_pushOK->click();
        Expect("MainDatabaseList", [](QDialog* list) { list->reject(); });
    });
    {
        CAXDbConversionApp app(temp.Path());
        app.g_strDirectoryDbFolder = QStringLiteral("/given/on/the/command/line");
        EXPECT_EQ(app.Run(), 0);
        EXPECT_EQ(app.g_strDirectoryDbFolder.toStdString(), directory);
    }
    ASSERT_EQ(services.boxes.size(), 2u) << ::testing::PrintToString(services.Texts());
    EXPECT_EQ(services.boxes[0].text.rfind(kUpgradeQuestionStart, 0), 0u);
    EXPECT_EQ(services.boxes[1].caption, "Conversion Completed");
    EXPECT_EQ(services.boxes[1].text, "Conversion process completed successfully.  Please review the Conversion Notes.");
    EXPECT_NE(notes.find("Conversion successfully completed\r\n\r\n"), std::string::npos) << notes;

    EXPECT_EQ(UpgradeTestServerVersion(server), "6.0");
    // The queued mail is there in the current layout, recipients and all.
    EXPECT_EQ(UpgradeTestQueuedMail(server.Base()),
              (std::vector<std::string>{"Queued 1|1|Body of message 1\r\nsecond line|r1@example.com",
                                        "Queued 2|2|Body of message 2\r\nsecond line|r2@example.com"}));
    // The directory database is in the folder itself, with its administrator.
    CDirectoryServerDB db;
    ASSERT_TRUE(db.Initialize(directory.c_str(), false, true));
    CNVUserList users;
    ASSERT_TRUE(db.ReadAllUsersIntoUserList(users));
    EXPECT_NE(users.FindByLoginName(CAXString("Administrator")), nullptr);
}

// Whatever an earlier attempt or damage left of the old MAILMSG: the
// rebuild goes on, keeps what it can and says what it could not carry over.
TEST_F(ServerUpgradeTest, TheMailTableRebuildTakesWhatAnEarlierAttemptOrDamageLeft) {
    struct Case {
        const char* name;
        std::vector<const char*> removed;  // extensions of old files gone before the rebuild
        bool currentLayout;                // an earlier run already rebuilt it
        bool reported;
        std::vector<std::string> mail;
        std::vector<const char*> keptAside;
    };
    const std::string kept = "Queued 1|1|Body of message 1\r\nsecond line|r1@example.com";
    const Case cases[] = {
        {"memo file missing", {".FPT"}, false, true, {}, {".AXT", ".AXI"}},
        {"only the memo file left", {".AXT", ".AXI"}, false, false, {}, {}},
        {"nothing left", {".AXT", ".AXI", ".FPT"}, false, false, {}, {}},
        {"already rebuilt", {}, true, false, {kept}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder("ax_convert_mail");
        ConversionToolFolder old(folder.Path() + "/");
        std::string why;
        ASSERT_TRUE(old.MakeOldServerDatabase(1, &why)) << why;
        if (c.currentLayout) {
            CCbDbConnection connection;
            ASSERT_TRUE(connection.Initialize(old.ServerDbFolder().c_str(), false));
            CCbDbTblMailMessage table;
            std::string report;
            ASSERT_TRUE(RebuildMailMessageTable(connection, table, &report));
            table.CloseTable();
        }
        for (const char* ext : c.removed) fs::remove(old.ServerDbFolder() + "MAILMSG" + ext);
        std::string report = "unchanged";
        {
            CCbDbConnection connection;
            ASSERT_TRUE(connection.Initialize(old.ServerDbFolder().c_str(), false));
            CCbDbTblMailMessage table;
            EXPECT_TRUE(RebuildMailMessageTable(connection, table, &report));
            table.CloseTable();
        }
        EXPECT_EQ(!report.empty(), c.reported) << report;
        if (c.reported) EXPECT_NE(report.find("MAILMSG_2_0g"), std::string::npos) << report;
        ASSERT_TRUE(old.SetServerVersion("6.0", &why)) << why;
        EXPECT_EQ(UpgradeTestQueuedMail(old.Base()), c.mail);
        for (const char* ext : c.keptAside)
            EXPECT_TRUE(fs::exists(old.ServerDbFolder() + "MAILMSG_2_0g" + ext)) << ext;
    }
}

// The upgrade stops before the server database changes: a cancelled folder
// dialog, and a directory database that cannot be made (the folder holds a
// stray table file), which ends the tool after its progress dialog. The
// folder dialog refuses an empty folder and one whose parent is missing.
TEST_F(ServerUpgradeTest, AnUpgradeWithoutADirectoryDatabaseLeavesTheServerDatabaseAsItWas) {
    std::string why;
    ASSERT_TRUE(server.MakeOldServerDatabase(1, &why)) << why;
    const std::string broken = temp.Path() + "/Broken";
    fs::create_directories(broken);
    std::ofstream(broken + "/DSUSER.AXT") << "not a table";

    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "directory database not made");
        services.boxes.clear();
        services.AnswerNext(ax::client::kIdYes);
        ExpectLogin();
        Expect("SelectDSDbDir", [&](QDialog* dialog) {
            auto* folder = static_cast<CSelectDSDbDirServerDbDlg*>(dialog);
            if (cancel) {
                // A cancelled chooser empties the field; OK then asks for a folder.
                folder->m_pushBrowse->click();
                EXPECT_TRUE(folder->m_lineDSDbDir->text().isEmpty());
                folder->m_pushOK->click();
                folder->m_lineDSDbDir->setText(QString::fromStdString(temp.Path() + "/no/such/parent"));
                folder->m_pushOK->click();
                EXPECT_TRUE(folder->isVisible());
                folder->m_pushCancel->click();
                return;
            }
            folder->m_lineDSDbDir->setText(QString::fromStdString(broken));
            Expect("PerformingConversion", CloseWhenDone(2));
            folder->m_pushOK->click();
        });
        CAXDbConversionApp app(temp.Path());
        EXPECT_EQ(app.Run(), 0);
        const std::vector<std::string> texts = services.Texts();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0].rfind(kUpgradeQuestionStart, 0), 0u);
        if (cancel) {
            EXPECT_EQ(std::vector<std::string>(texts.begin() + 1, texts.end()),
                      (std::vector<std::string>{
                          "Please specify the directory name for the output directory server database.",
                          "Unable to create directory for the new directory server database.  Directory name is " +
                              temp.Path() + "/no/such/parent"}));
        } else {
            EXPECT_EQ(std::vector<std::string>(texts.begin() + 1, texts.end()),
                      (std::vector<std::string>{
                          "Conversion process failed.  See the Conversion Notes for more information."}));
            EXPECT_NE(notes.find("Error: Unable to initialize the output directory server database object\r\n"),
                      std::string::npos)
                << notes;
        }
        EXPECT_EQ(UpgradeTestServerVersion(server), "Unknown");
        EXPECT_TRUE(fs::exists(server.ServerDbFolder() + "MAILMSG.FPT"));
        EXPECT_FALSE(fs::exists(server.ServerDbFolder() + "MAILMSG_2_0g.AXT"));
    }
}

// A disk that refuses the new mail table: the rebuild fails and the old
// table is back where it was, so that the next attempt carries its mail over.
TEST_F(ServerUpgradeTest, AMailTableTheDiskRefusesLeavesTheOldOneInPlace) {
    std::string why;
    ASSERT_TRUE(server.MakeOldServerDatabase(1, &why)) << why;
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "disk full" : "room again");
        CCbDbConnection connection;
        ASSERT_TRUE(connection.Initialize(server.ServerDbFolder().c_str(), false));
        CCbDbTblMailMessage table;
        std::string report;
        if (full) {
            FileSizeLimit limit(64);
            EXPECT_FALSE(RebuildMailMessageTable(connection, table, &report));
        } else {
            EXPECT_TRUE(RebuildMailMessageTable(connection, table, &report));
        }
        table.CloseTable();
        EXPECT_EQ(report, "");
        for (const char* ext : {".AXT", ".AXI", ".FPT"}) {
            EXPECT_TRUE(fs::exists(server.ServerDbFolder() + "MAILMSG" + ext)) << ext;
            EXPECT_FALSE(fs::exists(server.ServerDbFolder() + "MAILMSG_2_0g" + ext)) << ext;
        }
    }
    ASSERT_TRUE(server.SetServerVersion("6.0", &why)) << why;
    EXPECT_EQ(UpgradeTestQueuedMail(server.Base()),
              (std::vector<std::string>{"Queued 1|1|Body of message 1\r\nsecond line|r1@example.com"}));
}

// A disk that refuses the version row: the upgrade is not reported as done,
// and the row keeps the old version, also once the tool lets go of it.
TEST_F(ServerUpgradeTest, AVersionRowTheDiskRefusesIsNoUpgrade) {
    std::string why;
    ASSERT_TRUE(server.MakeOldServerDatabase(0, &why)) << why;
    {
        CAXDbConversionApp app(temp.Path());
        ASSERT_EQ(app.CheckServerDatabase(), kServerDbOutdated);
        {
            FileSizeLimit full(1);
            EXPECT_FALSE(app.WriteCurrentServerVersion());
        }
    }
    EXPECT_EQ(UpgradeTestServerVersion(server), "Unknown");
    // With room on the disk the same write goes through.
    CAXDbConversionApp again(temp.Path());
    ASSERT_EQ(again.CheckServerDatabase(), kServerDbOutdated);
    EXPECT_TRUE(again.WriteCurrentServerVersion());
    again.ReleaseServerDatabase();
    EXPECT_EQ(UpgradeTestServerVersion(server), "6.0");
}

}  // namespace
}  // namespace ax::testing
