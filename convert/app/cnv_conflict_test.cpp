// The user conflicts of a project database converted into a directory that
// already knows some of its users: the conflict list shows the username,
// first/last name and last name/e-mail conflicts; each is resolved through
// its dialog (edited, merged, accepted as is); no resolution lets two users
// end with one username; the merged directory holds each login once.
// Windows run offscreen; message boxes are recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "convert/app/cnv_conflict_dlgs.h"
#include "convert/app/cnv_dialog_test_support.h"
#include "directory/server/ds_db.h"
#include "model/person.h"
#include "model/user.h"

namespace ax::testing {
namespace {

// Directory users as "login|first|last".
std::vector<std::string> ConflictTestDirectoryUsers(const std::string& folder) {
    // An open failure comes back as a single explanatory entry, so the caller's comparison fails
    // and prints the reason instead of looking like an empty directory.
    std::vector<std::string> out;
    CDirectoryServerDB db;
    if (!db.Initialize(folder.c_str(), false, true)) return {"the directory database does not open"};
    CNVUserList users;
    db.ReadAllUsersIntoUserList(users);
    // GetUser counts from 1, so the loop runs up to and including GetCount().
    for (int32_t i = 1; i <= users.GetCount(); ++i) {
        const CNVUser* user = users.GetUser(i);
        out.push_back(std::string(user->LoginName.GetCString()) + "|" + user->FirstName.GetCString() + "|" +
                      user->LastName.GetCString());
    }
    // Sorting makes the comparison independent of the order in which the database returns its
    // users; capitals sort before small letters, which puts "Administrator" first.
    std::sort(out.begin(), out.end());
    return out;
}

using UserConflictTest = ConversionToolDialogTest;

// Seeds a directory with four users, converts one project holding every kind of match, and drives
// the nested dialogs from handlers queued with Expect. The handlers run inside progress.Run(), so
// the checks on the dialogs happen before the final check of the directory's contents.
TEST_F(UserConflictTest, EveryKindOfConflictIsResolvedThroughItsDialogAndEachLoginStaysSingle) {
    std::string why;
    const std::string directory = temp.Path() + "/DirDb";
    {
        // The enclosing block destroys this database object before the conversion works on the
        // same folder.
        CDirectoryServerDB db;
        ASSERT_TRUE(db.Initialize(directory.c_str(), false, true));
        const struct {
            const char *login, *first, *last, *email;
        } known[] = {{"jdoe", "John", "Doe", "john@example.com"},
                     {"msmith", "Mary", "Smith", "mary@example.com"},
                     {"kwhite", "Karl", "White", "kw@example.com"},
                     {"exact", "Ed", "Exact", "ed@example.com"}};
        for (const auto& k : known) {
            CNVUser user;
            user.LoginName.Assign(k.login);
            user.FirstName.Assign(k.first);
            user.LastName.Assign(k.last);
            auto* email = new CEmail();
            email->Address.Assign(k.email);
            user.GetEmails().Append(email);
            // A seed that cannot be stored ends the test at once, since every conflict expected
            // below depends on one of these four records.
            ASSERT_NE(db.SaveUserRecord(user), -1) << k.login;
        }
    }
    // Beside "mina" (no match): a username conflict, two first/last name
    // conflicts with one directory user, a last name/e-mail conflict and an exact match.
    server.AddUserToNextProjects({"Jane", "Doe", "jdoe", "jane@example.com"});
    // Both Marys share first and last name with "msmith" but neither login nor e-mail address, so
    // each forms its own name conflict with the same directory user. The fields run first name,
    // last name, login, e-mail here, whereas the table above starts with the login.
    server.AddUserToNextProjects({"Mary", "Smith", "mary", "m1@example.com"});
    server.AddUserToNextProjects({"Mary", "Smith", "mary2", "m2@example.com"});
    server.AddUserToNextProjects({"Kate", "White", "kate", "kw@example.com"});
    // Login, names and address all equal the directory's, so this user gets no row and falls under
    // the list dialog's merge action.
    server.AddUserToNextProjects({"Ed", "Exact", "exact", "ed@example.com"});
    const std::string project = temp.Path() + "/Proj5";
    ASSERT_TRUE(server.AddOldProject(project, 5, &why)) << why;

    const std::vector<std::string> folders = {project};
    CPerformingProMultipleConversionDlg progress(nullptr);
    ASSERT_TRUE(progress.SetDatabaseList(&folders, directory));
    // Resolves one row and returns the resolution shown in its column 5. The old selection is
    // cleared first so that the button acts on this row alone, and the handler is queued before
    // the click because the click itself opens the dialog and returns only once it is closed.
    const auto resolve = [&](CUserConflictResolutionDlg& list, int row, const std::function<void(CResolveConflictDlg&)>& act) {
        list.m_listUserConflictList->clearSelection();
        list.m_listUserConflictList->topLevelItem(row)->setSelected(true);
        Expect("ResolveConflict", [act](QDialog* dialog) { act(*static_cast<CResolveConflictDlg*>(dialog)); });
        list.m_pushResolve->click();
        return list.m_listUserConflictList->topLevelItem(row)->text(5).toStdString();
    };
    // Without any recorded box this yields an empty string, so a comparison fails cleanly instead
    // of calling back() on an empty vector.
    const auto lastBox = [&] { return services.boxes.empty() ? std::string() : services.boxes.back().text; };
    Expect("PerformingConversion", CloseWhenDone(6));
    // The handler captures the test's locals by reference, which holds because it runs during
    // progress.Run(), while they are still in scope.
    Expect("UserConflictResolution", [&](QDialog* dialog) {
        auto& list = *static_cast<CUserConflictResolutionDlg*>(dialog);
        std::vector<std::string> rows;
        for (int i = 0; i < list.m_listUserConflictList->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list.m_listUserConflictList->topLevelItem(i);
            rows.push_back((item->text(0) + "|" + item->text(4) + "|" + item->text(5)).toStdString());
        }
        // The row numbers 0 to 3 used below rely on exactly this order. "mina" and "exact" must be
        // missing, having no conflict. A failed ASSERT here leaves only the handler, not the whole
        // test.
        ASSERT_EQ(rows, (std::vector<std::string>{"jdoe|Username|<none>", "mary|First Name/Last Name|<none>",
                                                  "mary2|First Name/Last Name|<none>",
                                                  "kate|Last Name/Email Address|<none>"}));
        // Nothing is selected yet, so there is no row to resolve.
        EXPECT_FALSE(list.m_pushResolve->isEnabled());
        list.m_pushContinue->click();
        EXPECT_EQ(lastBox(), "All username and first name/last name conflicts must be resolved before continuing "
                             "with the conversion.");

        // Username conflict: an edit onto a directory login, then onto
        // another user of this database, is refused; a free one is taken.
        EXPECT_EQ(resolve(list, 0,
                          [&](CResolveConflictDlg& r) {
                              // Accepting as is would leave two users with the login "jdoe", so a
                              // username conflict does not offer it and starts on editing instead.
                              EXPECT_FALSE(r.m_radioAcceptUserInformation->isEnabled());
                              EXPECT_TRUE(r.m_radioEditUserInformation->isChecked());
                              // The m_text fields show the directory's John, the m_line fields the
                              // project's Jane; swapped sources would show up here.
                              EXPECT_EQ(r.m_textFirstName->text().toStdString(), "John");
                              EXPECT_EQ(r.m_lineFirstName->text().toStdString(), "Jane");
                              // The directory holds "exact" in small letters, so the refusal also
                              // proves that logins are compared without regard to case.
                              r.m_lineUsername->setText(QStringLiteral("EXACT"));
                              r.m_pushOK->click();
                              EXPECT_EQ(lastBox(), "The entered values will result in a conflict with an existing "
                                                   "directory server user.");
                              // "mina" exists only in the project database, not among the seeded
                              // directory users, so this reaches the second check. Its message
                              // differs from the previous one, and a box left over from before
                              // cannot satisfy the comparison.
                              r.m_lineUsername->setText(QStringLiteral("Mina"));
                              r.m_pushOK->click();
                              EXPECT_EQ(lastBox(), "The entered username is already used by another user of this "
                                                   "database.");
                              r.m_lineUsername->setText(QString());
                              r.m_pushOK->click();
                              EXPECT_EQ(lastBox(), "Username is a required field.");
                              // "jane" is used by neither side, so OK stores the edit and closes
                              // the dialog; after the three refusals it had stayed open.
                              r.m_lineUsername->setText(QStringLiteral("jane"));
                              r.m_pushOK->click();
                              EXPECT_FALSE(r.isVisible());
                          }),
                  "Edited");
        // First/last name conflict: merged under "replace".
        EXPECT_EQ(resolve(list, 1,
                          [](CResolveConflictDlg& r) {
                              // click() emits clicked as a user's click does, which setChecked()
                              // would not; the switch to merging must also lock the edit fields.
                              r.m_radioMergeUserInformation->click();
                              EXPECT_FALSE(r.m_lineUsername->isEnabled());
                              // The constant serves directly as the index, so the combo box must
                              // list its actions in the order of the constants' values.
                              r.m_comboMergeAction->setCurrentIndex(kMergeReplaceDirectoryData);
                              r.m_pushOK->click();
                          }),
                  "Merged");
        // The second Mary Smith may not merge into the same directory user.
        EXPECT_EQ(resolve(list, 2,
                          [&](CResolveConflictDlg& r) {
                              // Row 1 has already claimed "msmith". A second merge would fold two
                              // project users into one directory user, so OK refuses and the
                              // dialog stays open for another choice.
                              r.m_radioMergeUserInformation->click();
                              r.m_pushOK->click();
                              EXPECT_EQ(lastBox(), "Another user of this database is already merged into this "
                                                   "directory server user.");
                              // Changing the last name alone is enough, because the conflict was
                              // about the names; the login "mary2" was free from the start and
                              // stays.
                              r.m_radioEditUserInformation->click();
                              r.m_lineLastName->setText(QStringLiteral("Smithers"));
                              r.m_pushOK->click();
                          }),
                  "Edited");
        // Last name/e-mail conflict: accepting as is is offered and preselected.
        EXPECT_EQ(resolve(list, 3,
                          [](CResolveConflictDlg& r) {
                              // Kate can remain a separate user beside "kwhite", since the logins
                              // differ. No merge takes place, so the merge action is locked.
                              EXPECT_TRUE(r.m_radioAcceptUserInformation->isChecked());
                              EXPECT_FALSE(r.m_comboMergeAction->isEnabled());
                              r.m_pushOK->click();
                          }),
                  "Accept As Is");
        // Reopened, the edited item shows its edit; Cancel keeps it.
        EXPECT_EQ(resolve(list, 0,
                          [](CResolveConflictDlg& r) {
                              // The fields first show the stored edit. Reset brings back the
                              // database's own login in the fields only, and Cancel then discards
                              // that, so the row still reads "Edited" and the final directory
                              // holds "jane".
                              EXPECT_EQ(r.m_lineUsername->text().toStdString(), "jane");
                              r.m_pushReset->click();
                              EXPECT_EQ(r.m_lineUsername->text().toStdString(), "jdoe");
                              r.m_pushCancel->click();
                          }),
                  "Edited");
        // This action is for the exact match alone; the conflicts carry their own resolutions.
        // With every row resolved, Continue now lets the conversion go on.
        list.m_comboMergeAction->setCurrentIndex(kMergeKeepDirectoryData);
        list.m_pushContinue->click();
    });
    progress.Run();
    EXPECT_EQ(services.boxes.back().caption, "Conversion Completed") << notes;
    // Nine users: the four seeded ones, Administrator, and four newcomers, "jane", "kate", "mary2"
    // and "mina". "mary" is absent because she was merged into "msmith", and "exact" appears once
    // because the exact match added no second record.
    EXPECT_EQ(ConflictTestDirectoryUsers(directory),
              (std::vector<std::string>{"Administrator|System|Administrator", "exact|Ed|Exact", "jane|Jane|Doe",
                                        "jdoe|John|Doe", "kate|Kate|White", "kwhite|Karl|White", "mary2|Mary|Smithers",
                                        "mina|Mina|Minimal", "msmith|Mary|Smith"}));
}

// The documentation's pictures of the conflict list and of one conflict
// being resolved; only when AX_SCREENSHOT_DIR names the folder (make
// screenshots, under Xvfb with the xcb platform).
TEST_F(UserConflictTest, ScreenshotsOfTheConflictListAndTheResolveDialog) {
    const char* folder = std::getenv("AX_SCREENSHOT_DIR");
    // The null test must come first, as the second test reads the string's first character.
    // GTEST_SKIP also returns from the test, so nothing below runs without a folder.
    if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "AX_SCREENSHOT_DIR names no folder for the pictures";
    const auto save = [folder](QWidget* window, const char* name) {
        // Handling events can post further ones, such as layout and repaint requests, so several
        // passes run before the window is grabbed.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        const std::string path = std::string(folder) + "/" + name;
        EXPECT_TRUE(window->grab().save(QString::fromStdString(path), "PNG")) << path;
    };
    // The parameter is generic because the same fields are filled in for CNVUser on the
    // directory's side and CUser on the project's.
    const auto person = [](auto& user, const char* login, const char* first, const char* last, const char* email) {
        user.LoginName.Assign(login);
        user.FirstName.Assign(first);
        user.LastName.Assign(last);
        user.SetPrimaryEmailAddress(CAXString(email));
    };
    CNVUserList directory;
    const char* const known[][4] = {{"jdoe", "John", "Doe", "john.doe@example.com"},
                                    {"msmith", "Mary", "Smith", "mary.smith@example.com"},
                                    {"kwhite", "Karl", "White", "k.white@example.com"}};
    for (const auto& k : known) {
        auto* user = new CNVUser();
        person(*user, k[0], k[1], k[2], k[3]);
        directory.AppendIfNotNull(user);
    }
    // This vector owns the project's users while "users" below holds bare pointers to them. Each
    // user is allocated separately, so the pointers stay valid when the vector grows, and both
    // outlive the manager and dialog declared later.
    std::vector<std::unique_ptr<CUser>> project;
    // The first three give one conflict of each kind, by login, by names, and by last name with
    // address; Peter matches nobody.
    const char* const theirs[][4] = {{"jdoe", "Jane", "Doe", "jane@example.com"},
                                     {"mary", "Mary", "Smith", "mary@example.com"},
                                     {"kate", "Kate", "White", "k.white@example.com"},
                                     {"peter", "Peter", "Pan", "peter@example.com"}};
    std::vector<CUser*> users;
    for (const auto& t : theirs) {
        project.push_back(std::make_unique<CUser>());
        person(*project.back(), t[0], t[1], t[2], t[3]);
        project.back()->IsGlobal = 1;
        users.push_back(project.back().get());
    }
    CNVUserConflictManager manager;
    ASSERT_TRUE(manager.BuildNVUserConflictList(directory, users));
    // Setting the state directly lets the picture show a resolved row without running its dialog
    // first.
    manager.GetItem(2)->m_state = kResolutionMerged;
    CNVUserList output;
    CUserConflictResolutionDlg list(manager, output, nullptr);
    Expect("UserConflictResolution", [&](QDialog* dialog) {
        // Resolve is enabled only with a selection, and click() does nothing on a disabled button.
        list.m_listUserConflictList->topLevelItem(0)->setSelected(true);
        save(dialog, "convert-user-conflicts.png");
        // Queued before the click below, which blocks until the inner dialog has been rejected.
        Expect("ResolveConflict", [&](QDialog* resolve) {
            static_cast<CResolveConflictDlg*>(resolve)->m_lineUsername->setText(QStringLiteral("jane"));
            save(resolve, "convert-resolve-conflict.png");
            resolve->reject();
        });
        list.m_pushResolve->click();
        // Cancelling ends list.Run() without a merge; only the pictures matter here.
        dialog->reject();
    });
    list.Run();
}

}  // namespace
}  // namespace ax::testing
