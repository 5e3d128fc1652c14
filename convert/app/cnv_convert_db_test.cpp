// The conversion tool's one-database conversion: the convert-database
// dialog's checks, a conversion into a new folder below the server's
// databases that joins the server's list (and one whose description is
// taken, which converts but stays off the list and says so), the directory
// database's folder asked for during the run. Windows run offscreen; message
// boxes and choosers are recorded.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "convert/app/cnv_app.h"
#include "convert/app/cnv_conflict_dlgs.h"
#include "convert/app/cnv_convert_db_dlg.h"
#include "convert/app/cnv_dialog_test_support.h"
#include "convert/app/cnv_folder_dlg.h"

namespace ax::testing {
namespace {

// The live rows of the server's database list as "description|path|list order".
std::vector<std::string> ConvertDbTestListRows(const ConversionToolFolder& server) {
    // A failure to connect or to open the table comes back as a list with one descriptive entry,
    // so the caller's comparison fails and prints the cause instead of an empty list.
    std::vector<std::string> rows;
    CCbDbConnection connection;
    if (!connection.Initialize(server.ServerDbFolder().c_str(), false)) return {"no connection"};
    CCbDbTblAXDatabase table;
    if (!table.InitTableDefinition(&connection) || !table.OpenTable(kDbAccessKeep)) return {"AXDBS does not open"};
    DATA4* data = table.GetDataHandle();
    // The loop ends on a non-zero status from d4top or d4skip as well as at the end of the file,
    // so a table without records gives an empty list.
    for (int at = d4top(data); at == 0 && !d4eof(data); at = d4skip(data, 1)) {
        // A deleted record stays in the table file until it is packed, so the flag has to be
        // tested for each record.
        if (d4deleted(data)) continue;
        CAXDbProject project;
        table.ReadDbProject(&project);
        // A row with description Four, folder NewFour and list order 2 becomes "Four|NewFour|2".
        rows.push_back(std::string(project.m_description.GetCString()) + "|" + project.m_folder.GetCString() + "|" +
                       std::to_string(project.m_listOrder));
    }
    table.CloseTable();
    connection.CloseConnection();
    return rows;
}

using ConvertDatabaseDialogTest = ConversionToolDialogTest;

// Works through the table of bad inputs in one open dialog. Each click on OK must give exactly one
// box, put the focus in the field at fault and leave the dialog open without a conversion having
// run.
TEST_F(ConvertDatabaseDialogTest, TheChecksNameTheFieldToCorrectAndKeepTheDialogOpen) {
    std::string why;
    ASSERT_TRUE(server.MakeServerDatabase(&why)) << why;
    const std::string source = temp.Path() + "/old";
    // The folder stays empty. It only has to exist, because each case is stopped by a check before
    // a conversion starts.
    std::filesystem::create_directories(source);
    struct Case {
        std::string source, subdirectory;
        bool add;
        const char* caption;
        std::string text;
        const char* focus;
    };
    const std::string badName =
        "A subdirectory name cannot contain any of the following characters:\n\t\\ / : * ? \" < > |\n\nPlease "
        "reenter the subdirectory without one of these characters.";
    // Each case spoils one field and keeps the others acceptable, so the box and the focus can be
    // tied to that field. The last case leaves the description blank, which counts only because
    // the database is to be added to the server's list; its source also ends in a slash, which
    // must be accepted.
    const Case cases[] = {
        {"", "New", false, "Convert Database", "Please specify the Ambrix Pro database to be converted.",
         "m_lineEditConvertFrom"},
        {temp.Path() + "/missing/", "New", false, "Convert Database",
         "Could not find the Ambrix Pro database to be converted.\nPlease check the pathname and try again.",
         "m_lineEditConvertFrom"},
        // Only a period: nothing is left once it goes.
        {source, " . ", false, "Convert Database",
         "Please specify the subdirectory name for the output Ambrix Pro database.", "m_lineEditConvertTo"},
        {source, "a/b", false, "Convert Database", badName, "m_lineEditConvertTo"},
        {source, "a|b", false, "Convert Database", badName, "m_lineEditConvertTo"},
        {source, ".hidden", false, "Convert Database",
         "A subdirectory name cannot start with a period.\nPlease reenter the subdirectory name and try again.",
         "m_lineEditConvertTo"},
        {source + "/", "New", true, "Validation", "Database Description field cannot be left blank.", "m_lineDBName"},
    };
    CAXDbConversionApp app(temp.Path());
    ASSERT_EQ(app.CheckServerDatabase(), kServerDbUsable);
    // The flag is set directly, without the login dialog, and before the dialog is built, because
    // joining the server's list is offered to a logged-in administrator.
    app.isLoggedIn = true;
    CConvertingProDBDlg dialog(app, nullptr);
    // The action is registered before Run, since Run blocks in the modal loop and the action does
    // its work inside that loop.
    Expect("ConvertingDB", [&](QDialog*) {
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Convert Ambrix Pro Database");
        EXPECT_FALSE(dialog.m_lineDBName->isEnabled());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.source + " -> " + c.subdirectory);
            // Boxes pile up in the recorder, so they are cleared to make the count of one below
            // belong to this case alone.
            services.boxes.clear();
            dialog.m_lineEditConvertFrom->setText(QString::fromStdString(c.source));
            dialog.m_lineEditConvertTo->setText(QString::fromStdString(c.subdirectory));
            // A click toggles the box, so it is sent only when the present state differs from the
            // one the case wants.
            if (dialog.m_checkAddDbToServer->isChecked() != c.add) dialog.m_checkAddDbToServer->click();
            EXPECT_EQ(dialog.m_lineDBName->isEnabled(), c.add);
            dialog.m_pushOK->click();
            ASSERT_EQ(services.boxes.size(), 1u);
            EXPECT_EQ(services.boxes[0].caption, c.caption);
            EXPECT_EQ(services.boxes[0].text, c.text);
            // The dialog's own focusWidget names the child that holds its focus even when the
            // window is not the active one, which suits an offscreen run.
            EXPECT_EQ(dialog.focusWidget() ? dialog.focusWidget()->objectName().toStdString() : "",
                      c.focus);
            EXPECT_TRUE(dialog.isVisible());
        }
        EXPECT_FALSE(dialog.hasRunConversion);
        // Cancel ends the modal loop; without it Run below would not return.
        dialog.m_pushCancel->click();
    });
    dialog.Run();
}

// Converts the same old database twice under one description, into two subdirectories. The first
// run must be listed, the second must convert but stay off the list.
TEST_F(ConvertDatabaseDialogTest, AConvertedDatabaseJoinsTheServersListUnlessItsDescriptionIsTaken) {
    std::string why;
    ASSERT_TRUE(server.MakeServerDatabase(&why)) << why;
    const std::string source = temp.Path() + "/old/proj4";
    ASSERT_TRUE(server.AddOldProject(source, 4, &why)) << why;
    const std::string directory = temp.Path() + "/DirDb";

    CAXDbConversionApp app(temp.Path());
    ASSERT_EQ(app.CheckServerDatabase(), kServerDbUsable);
    app.isLoggedIn = true;
    CConvertingProDBDlg dialog(app, nullptr);
    // The dialogs are announced before OK is clicked, because the whole conversion runs inside
    // that click. The boxes argument is the total recorded since the test began, not the number
    // for this run: 1 for the first call and 2 for the second, as nothing clears the recorder in
    // between.
    const auto convert = [&](const std::string& name, size_t boxes) {
        dialog.m_lineEditConvertFrom->setText(QString::fromStdString(source + "/"));
        // The space in front and the period at the end must both be dropped: " NewFour." has to
        // end up as the folder NewFour.
        dialog.m_lineEditConvertTo->setText(QString::fromStdString(" " + name + "."));
        // One click checks the box in both runs, because it starts unchecked and a finished
        // conversion unchecks it again.
        dialog.m_checkAddDbToServer->click();
        dialog.m_lineDBName->setText(QStringLiteral("Four"));
        Expect("PerformingConversion", CloseWhenDone(boxes));
        // The 4.0 database needs the directory database; the question starts
        // from the remembered folder.
        Expect("SelectDSDbDir", [&](QDialog* shown) {
            auto* folder = static_cast<CSelectDSDbDirAXDbDlg*>(shown);
            if (folder->m_lineDSDbDir->text().isEmpty())
                folder->m_lineDSDbDir->setText(QString::fromStdString(directory));
            else
                EXPECT_EQ(folder->m_lineDSDbDir->text().toStdString(), directory);
            folder->m_pushOK->click();
        });
        // The second time the directory knows the users: their merge action.
        if (boxes == 2) Expect("SelectMergeActionDlg", [](QDialog* shown) {
                static_cast<CSelectMergeActionDlg*>(shown)->m_pushContinue->click();
            });
        dialog.m_pushOK->click();
    };
    Expect("ConvertingDB", [&](QDialog*) {
        convert("NewFour", 1);
        ASSERT_EQ(services.boxes.size(), 1u);
        EXPECT_EQ(services.boxes[0].caption, "Conversion Completed");
        // A search from the end limited to position 0 finds the text only at the very start, so
        // this tests a prefix.
        EXPECT_EQ(services.boxes[0].text.rfind("Conversion process completed", 0), 0u) << services.boxes[0].text;
        EXPECT_EQ(services.boxes[0].text.find("Warning"), std::string::npos) << services.boxes[0].text;
        // The notes were copied by CloseWhenDone just before it closed the progress dialog; the
        // next run replaces them.
        EXPECT_NE(notes.find(" completed\r\n\r\n"), std::string::npos) << notes;
        // A finished conversion empties the fields for the next one.
        EXPECT_TRUE(dialog.m_lineEditConvertFrom->text().isEmpty());
        EXPECT_TRUE(dialog.m_lineEditConvertTo->text().isEmpty());
        EXPECT_FALSE(dialog.m_checkAddDbToServer->isChecked());
        EXPECT_FALSE(dialog.m_lineDBName->isEnabled());
        EXPECT_TRUE(dialog.hasRunConversion);
        std::string version;
        // The version is read from the new folder itself, which shows that the conversion wrote a
        // 6.0 database there.
        EXPECT_TRUE(GetDatabaseVersionText(server.ServerDbFolder() + "AXDbs/NewFour/", &version));
        EXPECT_EQ(version, "6.0");

        // The same description again: converted, but not listed, and said so.
        convert("FourAgain", 2);
        ASSERT_EQ(services.boxes.size(), 2u) << ::testing::PrintToString(services.Texts());
        // Index 1 is the second run's box, since the first run's box is still recorded at index 0.
        EXPECT_EQ(services.boxes[1].caption, "Conversion Completed");
        EXPECT_NE(services.boxes[1].text.find(
                      "\n\nWarning: The converted database could not be added to the server database."),
                  std::string::npos)
            << services.boxes[1].text;
        // The cause named, not the engine's refusal.
        EXPECT_NE(notes.find("Error: Unable to add to server database: the description \"Four\" is taken by another "
                             "database. Add it with the Ambrix Pro Server Admin Utility's \"Add Database\" under a "
                             "description of its own."),
                  std::string::npos)
            << notes;
        // The table file in the new folder shows that the refused listing did not undo the
        // conversion.
        EXPECT_TRUE(std::filesystem::exists(server.ServerDbFolder() + "AXDbs/FourAgain/OWNERLCK.AXT"));
        dialog.m_pushCancel->click();
    });
    dialog.Run();
    // The application gives up the server database before the list is read back through a separate
    // connection.
    app.ReleaseServerDatabase();
    // The first row ever added takes list order 2; its path is the subdirectory name alone.
    EXPECT_EQ(ConvertDbTestListRows(server), (std::vector<std::string>{"Four|NewFour|2"}));
}

}  // namespace
}  // namespace ax::testing
