// The admin program's connection against the real directory server: one
// exchange per operation with the server's status and text after a failure,
// every right the program checks checked again by the server, the password
// rules of an add or edit, user records and exports without passwords, and
// the phone, e-mail and old-password rows as saved.
#include <fstream>
#include <sstream>

#include "directory/adminutility/ds_admin_test_fixture.h"
#include "testing/reserved_port.h"

namespace {

using ax::testing::DirectoryAdminTest;

// Gives each test a server with three accounts besides the built-in Administrator: "full" with
// empty rights text, "users" with "2", and "plain" with neither. Tests act as one of them through
// As and look at the stored records through Fetch.
class AdminConnectionTest : public DirectoryAdminTest {
protected:
    void SetUp() override {
        DirectoryAdminTest::SetUp();
        AddAdministrators();
    }
    // Each call replaces the previous connection, so a reference from an earlier As is dangling
    // afterwards. SetRules calls As as well. A new object also starts with no status, no error
    // text and unknown rights.
    CDSAdminComms& As(const std::string& login, const std::string& password) {
        comms_ = std::make_unique<CDSAdminComms>();
        Point(*comms_, login, password);
        return *comms_;
    }
    // The default rights are neither empty nor exactly "2", so a person made without the third
    // argument is no administrator of either kind.
    static std::unique_ptr<CNVUser> Person(const char* login, const char* password, const char* rights = "1,2") {
        auto user = std::make_unique<CNVUser>();
        user->LoginName.Assign(login);
        user->FirstName.Assign(login);
        user->LastName.Assign("Tester");
        user->Password.Assign(password);
        user->CommDenied.Assign(rights);
        return user;
    }
    // A full administrator's change of the options' password rules.
    void SetRules(void (*change)(CAXPasswordOptions&)) {
        CDSAdminComms& full = As("full", "FullPw1");
        // The options are read, changed and saved whole, so everything but the password rules
        // keeps its value.
        std::unique_ptr<CDSDbOptions> options;
        // A fatal assertion in a helper leaves only the helper; the calling test goes on and may
        // fail again later.
        ASSERT_TRUE(full.GetServerOptions(options, nullptr)) << full.GetLastErrorText();
        change(options->m_passwordRules);
        ASSERT_TRUE(full.SaveServerOptions(*options)) << full.GetLastErrorText();
    }
    // A file that cannot be opened gives an empty string, so callers look for some expected text
    // before they conclude that something is absent.
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::unique_ptr<CDSAdminComms> comms_;
};

TEST_F(AdminConnectionTest, FailuresKeepTheServersStatusAndText) {
    CDSAdminComms& wrongPassword = As("full", "nope");
    EXPECT_FALSE(wrongPassword.LogonOnly());
    // A refused logon passes the server's own code through: 4 for a wrong password here, 3 for an
    // unknown name below.
    EXPECT_EQ(wrongPassword.GetStatus(), 4);

    CDSAdminComms& nobody = As("nobody", "x");
    std::unique_ptr<CNVUserList> users;
    // The operation never reaches the server's user list; the logon that precedes it already
    // fails.
    EXPECT_FALSE(nobody.GetUserList(users));
    EXPECT_EQ(nobody.GetStatus(), 3);

    // A refused operation gives the exchange's status with the server's text.
    CDSAdminComms& usersOnly = As("users", "UsersPw1");
    // This logon succeeds and the operation itself is refused, so the status is the general one
    // and only the text gives the reason.
    std::unique_ptr<CDSDbOptions> options;
    EXPECT_FALSE(usersOnly.GetServerOptions(options, nullptr));
    EXPECT_EQ(usersOnly.GetStatus(), kDSAdminExchangeFailed);
    EXPECT_EQ(usersOnly.GetLastErrorText(),
              "Only an administrator with full access may read or change the server options.");

    // Nothing listens: status 0 and the connection's own text.
    CDSAdminComms& away = As("full", "FullPw1");
    // Holds a port on which nobody answers. It must stay in scope until the logon attempt is over,
    // or another process could take the port.
    ax::testing::ReservedLoopbackPort silent;
    away.m_port = silent.Port();
    EXPECT_FALSE(away.LogonOnly());
    EXPECT_EQ(away.GetStatus(), kDSAdminNoConnection);
    // The text comes from the connection, not from a server, so only one word of it is checked.
    EXPECT_NE(away.GetLastErrorText().find("connect"), std::string::npos) << away.GetLastErrorText();
}

TEST_F(AdminConnectionTest, AnExpiredPasswordStopsOnlyTheInteractiveLogon) {
    // The true in this row gives the account an expired password; the other people added in these
    // tests have false there.
    AddPeople({{"stale", "Stan", "Stale", "StalePw1", true, ""}});
    CDSAdminComms& stale = As("stale", "StalePw1");
    EXPECT_FALSE(stale.LogonOnly());
    // The expiry code comes only from LogonOnly, which asks for the check.
    EXPECT_EQ(stale.GetStatus(), 148);
    // The logons before an operation do not check expiry, so the change goes through.
    EXPECT_TRUE(stale.ChangePassword("stale", "FreshPw2")) << stale.GetLastErrorText();
    // The object logs on again with its stored password, so the old one would now be refused. The
    // logon that follows also shows that the new password is not expired.
    stale.m_password = "FreshPw2";
    EXPECT_TRUE(stale.LogonOnly()) << stale.GetLastErrorText();
}

TEST_F(AdminConnectionTest, OwnRightsComeFromTheFetchedListAndMatchExactly) {
    // The space before the 2 is the point of this account: the rights are compared as exact text,
    // so " 2" does not count as the right to manage users.
    AddPeople({{"blank", "Bea", "Blank", "BlankPw1", false, " 2"}});
    struct Case {
        const char* login;
        const char* password;
        bool usersOnly;
        bool full;
    } cases[] = {{"full", "FullPw1", false, true},
                 {"users", "UsersPw1", true, false},
                 {"plain", "PlainPw1", false, false},
                 {"blank", "BlankPw1", false, false}};
    for (const Case& c : cases) {
        CDSAdminComms& comms = As(c.login, c.password);
        // Rights are unknown until a list has been fetched, and unknown rights answer false to
        // both questions, even for the full administrator.
        EXPECT_FALSE(comms.CanOnlyManageUsers() || comms.IsFullAdministrator()) << "before the first fetch";
        std::unique_ptr<CNVUserList> users;
        // The fetch has to work for "plain" as well: reading the list needs no right, and it is
        // how the program learns what its user may do.
        ASSERT_TRUE(comms.GetUserList(users)) << c.login << ": " << comms.GetLastErrorText();
        EXPECT_EQ(comms.CanOnlyManageUsers(), c.usersOnly) << c.login;
        EXPECT_EQ(comms.IsFullAdministrator(), c.full) << c.login;
    }
}

// Every refusal the admin program makes in its windows, made again by the
// directory server for a request sent without the windows.
TEST_F(AdminConnectionTest, TheServerChecksEveryRightOnTheRequest) {
    // An ordinary user for the rows below to act on, so that they need not touch the accounts that
    // log on.
    AddPeople({{"helper", "Hal", "Helper", "HelperPw1", false, "1,2"}});
    ASSERT_NE(Fetch("full"), nullptr);
    // The ids are read before the rows run, because the rows capture them by reference and the
    // last one deletes "users".
    const int32_t fullId = Fetch("full")->m_recordId;
    const int32_t helperId = Fetch("helper")->m_recordId;
    const int32_t usersId = Fetch("users")->m_recordId;
    // Fetches the stored record at the moment a row runs and applies one change. The request then
    // differs from the stored user in that field alone, and a refusal can only be due to it.
    auto edited = [&](const char* login, void (*change)(CNVUser&)) {
        auto user = Fetch(login);
        change(*user);
        return user;
    };
    // The full administrator has to fetch these options, as the users-only account that tries to
    // save them may not read them. The inner block keeps its reference from being used after the
    // next As.
    std::unique_ptr<CDSDbOptions> fetched;
    {
        CDSAdminComms& full = As("full", "FullPw1");
        ASSERT_TRUE(full.GetServerOptions(fetched, nullptr));
    }
    // The rows keep pointers into this string, so it has to outlive the table.
    const std::string kProtected =
        "Only an administrator with full access may change, inactivate, delete or give a new password to a user "
        "with full access.";
    // The rows run in order against one server, and allowed rows change it for later ones. "users"
    // loses its right and is then deleted at the end, so every row that logs on as "users" must
    // come before that.
    struct Case {
        const char* what;
        const char* login;
        const char* password;
        std::function<bool(CDSAdminComms&)> request;
        const char* text;  // null: allowed
    } cases[] = {
        {"users-only reads the options", "users", "UsersPw1",
         [](CDSAdminComms& c) {
             std::unique_ptr<CDSDbOptions> o;
             return c.GetServerOptions(o, nullptr);
         },
         "Only an administrator with full access may read or change the server options."},
        {"users-only saves the options", "users", "UsersPw1",
         [&](CDSAdminComms& c) { return c.SaveServerOptions(*fetched); },
         "Only an administrator with full access may read or change the server options."},
        {"users-only reads the log", "users", "UsersPw1",
         [](CDSAdminComms& c) {
             std::unique_ptr<CDSLogMessageList> l;
             return c.GetLogList(l);
         },
         "Only an administrator with full access may read or delete the server log."},
        {"users-only deletes the log", "users", "UsersPw1", [](CDSAdminComms& c) { return c.DeleteAllLog(); },
         "Only an administrator with full access may read or delete the server log."},
        {"users-only edits a full administrator", "users", "UsersPw1",
         [&](CDSAdminComms& c) {
             // Even a change of the company, which touches no right, is refused when the edited
             // user has full access.
             return c.AddEditUser(*edited("full", [](CNVUser& u) { u.Company.Assign("Elsewhere"); }), nullptr);
         },
         kProtected.c_str()},
        {"users-only inactivates a full administrator", "users", "UsersPw1",
         [&](CDSAdminComms& c) { return c.AddEditUser(*edited("full", [](CNVUser& u) { u.Enabled = 0; }), nullptr); },
         kProtected.c_str()},
        {"users-only deletes a full administrator", "users", "UsersPw1",
         [&](CDSAdminComms& c) { return c.DeleteUser(fullId); }, kProtected.c_str()},
        {"users-only gives a full administrator a password", "users", "UsersPw1",
         [](CDSAdminComms& c) { return c.ChangePassword("full", "Taken0ver"); }, kProtected.c_str()},
        {"users-only raises its own rights", "users", "UsersPw1",
         [&](CDSAdminComms& c) { return c.AddEditUser(*edited("users", [](CNVUser& u) { u.CommDenied.Empty(); }), nullptr); },
         "Nobody can change their own directory server access."},
        {"users-only gives another user full access", "users", "UsersPw1",
         [&](CDSAdminComms& c) {
             // Empty rights text means full access, so emptying the field raises the user instead
             // of taking rights away.
             return c.AddEditUser(*edited("helper", [](CNVUser& u) { u.CommDenied.Empty(); }), nullptr);
         },
         "Only an administrator with full access may give a user full access."},
        {"users-only adds a full administrator", "users", "UsersPw1",
         [](CDSAdminComms& c) { return c.AddEditUser(*Person("boss", "BossPw1", ""), nullptr); },
         "Only an administrator with full access may give a user full access."},
        {"users-only lets another user manage users", "users", "UsersPw1",
         [&](CDSAdminComms& c) { return c.AddEditUser(*edited("helper", [](CNVUser& u) { u.CommDenied.Assign("2"); }), nullptr); },
         nullptr},
        {"users-only gives another user a password", "users", "UsersPw1",
         [](CDSAdminComms& c) { return c.ChangePassword("helper", "HelperPw2"); }, nullptr},
        {"no right adds a user", "plain", "PlainPw1",
         [](CDSAdminComms& c) { return c.AddEditUser(*Person("extra", "ExtraPw1"), nullptr); },
         "You do not have the right to manage global users."},
        {"no right deletes a user", "plain", "PlainPw1", [&](CDSAdminComms& c) { return c.DeleteUser(helperId); },
         "You do not have the right to manage global users."},
        {"no right changes another's password", "plain", "PlainPw1",
         [](CDSAdminComms& c) { return c.ChangePassword("helper", "HelperPw3"); },
         "You may change only your own password."},
        {"no right changes its own password", "plain", "PlainPw1",
         [](CDSAdminComms& c) { return c.ChangePassword("plain", "PlainPw2"); }, nullptr},
        {"full lowers its own rights", "full", "FullPw1",
         [&](CDSAdminComms& c) { return c.AddEditUser(*edited("full", [](CNVUser& u) { u.CommDenied.Assign("2"); }), nullptr); },
         "Nobody can change their own directory server access."},
        {"full inactivates itself", "full", "FullPw1",
         [&](CDSAdminComms& c) { return c.AddEditUser(*edited("full", [](CNVUser& u) { u.Enabled = 0; }), nullptr); },
         "You cannot inactivate your own account."},
        {"full deletes itself", "full", "FullPw1", [&](CDSAdminComms& c) { return c.DeleteUser(fullId); },
         "You cannot delete your own account."},
        {"full takes the user right away", "full", "FullPw1",
         [&](CDSAdminComms& c) { return c.AddEditUser(*edited("users", [](CNVUser& u) { u.CommDenied.Assign("1,2"); }), nullptr); },
         nullptr},
        {"full deletes another", "full", "FullPw1", [&](CDSAdminComms& c) { return c.DeleteUser(usersId); }, nullptr},
    };
    for (const Case& c : cases) {
        // A new connection for each row, so an error text left by one row cannot pass for the
        // answer to the next.
        CDSAdminComms& comms = As(c.login, c.password);
        const bool done = c.request(comms);
        EXPECT_EQ(done, c.text == nullptr) << c.what;
        // Allowed rows are not checked for a text, because a successful exchange does not write
        // one.
        if (c.text != nullptr) EXPECT_EQ(comms.GetLastErrorText(), c.text) << c.what;
    }
    // Nothing refused changed anything.
    auto full = Fetch("full");
    // These three fields are what the refused rows tried to change on "full": rights to "2",
    // enabled to 0 and the company to "Elsewhere".
    EXPECT_TRUE(full->CommDenied.IsEmpty());
    EXPECT_TRUE(full->Enabled);
    EXPECT_TRUE(full->Company.IsEmpty());
    // The old password still works, so the refused password change had no effect either.
    EXPECT_TRUE(As("full", "FullPw1").LogonOnly());
    // The users-only administrator was allowed to set this "2". Its earlier attempt at full access
    // left no trace, and the deletion by "plain" did not happen.
    EXPECT_EQ(Fetch("helper")->CommDenied.CompareText("2"), 0);
    // Removed by the last row, which was allowed.
    EXPECT_EQ(Fetch("users"), nullptr);
}

TEST_F(AdminConnectionTest, AnAddOrEditHoldsANewPasswordToTheRules) {
    // The two limits can be told apart by their messages: at least six characters, and at least
    // one digit among them.
    SetRules([](CAXPasswordOptions& rules) {
        rules.m_minLength = 6;
        rules.m_minDigits = 1;
        rules.m_reuseOption = 1;
    });
    // The passwords are tried in turn on one user. The empty one fails the length, and the next,
    // six characters with one digit, just meets both limits. Seven letters pass the length but
    // lack a digit. A second valid password then replaces the first, so that the last row, the
    // first one again, meets the reuse rule.
    struct Case {
        const char* password;
        const char* text;  // null: saved
    } cases[] = {
        {"", "Passwords entered in this database must be at least 6 character(s) long."},
        {"short1", nullptr},
        {"letters", "Passwords entered in this database must contain at least 1 numeric character(s). (eg. 0 - 9)."},
        {"Second2", nullptr},
        // The password it had before: the history is the server's, never the program's.
        {"short1", "The password has been used previously by this user and cannot be reused."},
    };
    for (const Case& c : cases) {
        CDSAdminComms& users = As("users", "UsersPw1");
        auto person = Fetch("rookie");
        // Until a row has been saved there is no such user. The first two rows are therefore adds,
        // and the later ones are edits of the stored record, so both ways are held to the rules.
        if (!person) person = Person("rookie", "", "2");
        person->Password.Assign(c.password);
        EXPECT_EQ(users.AddEditUser(*person, nullptr), c.text == nullptr) << c.password;
        if (c.text != nullptr) EXPECT_EQ(users.GetLastErrorText(), c.text) << c.password;
    }
    // The unchanged marker keeps the stored password without a rule check.
    auto person = Fetch("rookie");
    ASSERT_NE(person, nullptr);
    // A fetched record carries a marker where the password would be. Sending it back with another
    // field changed must neither fail the rules nor replace the password.
    EXPECT_TRUE(person->HasUnchangedPassword());
    person->Company.Assign("Acme");
    CDSAdminComms& users = As("users", "UsersPw1");
    EXPECT_TRUE(users.AddEditUser(*person, nullptr)) << users.GetLastErrorText();
    // Logging on with the fourth row's password shows two things: the refused reuse did not
    // replace it, and neither did the edit that carried the marker.
    EXPECT_TRUE(As("rookie", "Second2").LogonOnly());
}

TEST_F(AdminConnectionTest, UserRecordsAndExportsCarryNoPasswords) {
    CDSAdminComms& full = As("full", "FullPw1");
    // Gives "plain" a password history; without an old password the checks below could not show
    // that the server leaves it out.
    ASSERT_TRUE(full.ChangePassword("plain", "PlainPw2"));
    std::unique_ptr<CNVUserList> users;
    ASSERT_TRUE(full.GetUserList(users));
    // The Administrator and the three accounts of the fixture.
    ASSERT_EQ(users->GetCount(), 4);
    // GetUser counts from 1, so the loop includes the count itself.
    for (int32_t i = 1; i <= users->GetCount(); ++i) {
        const CNVUser* user = users->GetUser(i);
        EXPECT_EQ(user->GetOldPasswords().GetCount(), 0) << user->LoginName.GetCString();
        // Only the Administrator's empty default shows as what it is.
        if (user->LoginName.CompareText("Administrator") == 0)
            EXPECT_TRUE(user->Password.IsEmpty());
        else
            EXPECT_TRUE(user->HasUnchangedPassword()) << user->LoginName.GetCString();
    }
    // Passwords must be missing as readable text in both kinds of export, not just in the one that
    // asks for encryption.
    for (const bool encrypt : {true, false}) {
        const std::string path = PathOf(encrypt ? "encrypted.xml" : "plain.xml");
        ASSERT_TRUE(full.ExportRecords(encrypt, path)) << full.GetLastErrorText();
        const std::string xml = Slurp(path);
        // Shows that the file holds the user records, since in an empty file the searches below
        // would find nothing and pass.
        ASSERT_NE(xml.find("<login-name>plain</login-name>"), std::string::npos) << xml;
        // The last two are the old and the present password of "plain", so an exported history
        // would be noticed too.
        for (const char* password : {"FullPw1", "UsersPw1", "PlainPw1", "PlainPw2"})
            EXPECT_EQ(xml.find(password), std::string::npos) << password << " in " << xml;
        // Without encryption the file must not mark any value as encrypted either.
        if (!encrypt) EXPECT_EQ(xml.find("encrypted=\"yes\""), std::string::npos);
    }
}

TEST_F(AdminConnectionTest, PhonesAndAddressesKeepTheirOrderAndRemovedRowsStayRemoved) {
    auto person = Person("ordered", "OrderedPw1");
    // Three different numbers, so that a reversed or sorted-down order shows at the first and last
    // place.
    for (const char* number : {"111", "222", "333"}) {
        auto* phone = new CPhoneNumber();
        phone->Number.Assign(number);
        person->GetPhoneNumbers().Append(phone);
    }
    for (const char* address : {"first@example.com", "second@example.com"}) {
        auto* email = new CEmail();
        email->Address.Assign(address);
        person->GetEmails().Append(email);
    }
    CDSAdminComms& full = As("full", "FullPw1");
    ASSERT_TRUE(full.AddEditUser(*person, nullptr)) << full.GetLastErrorText();
    // After a restart the records have to come from storage, so the checks do not merely see what
    // the server still held in memory.
    RestartServer();
    auto reloaded = Fetch("ordered");
    ASSERT_NE(reloaded, nullptr);
    ASSERT_EQ(reloaded->GetPhoneNumbers().GetCount(), 3);
    // Rows count from 1, so 1 and 3 are the first and the last of the three.
    EXPECT_STREQ(reloaded->GetPhoneNumbers().GetAt(1)->Number.GetCString(), "111");
    EXPECT_STREQ(reloaded->GetPhoneNumbers().GetAt(3)->Number.GetCString(), "333");
    ASSERT_EQ(reloaded->GetEmails().GetCount(), 2);
    EXPECT_STREQ(reloaded->GetEmails().GetAt(1)->Address.GetCString(), "first@example.com");

    // Rows removed from the record stay removed after a reload.
    reloaded->GetPhoneNumbers().DeleteAll();
    // A new object with the middle number, not one of the loaded rows. The save must drop all
    // three stored rows and write this one, where a mere merge would leave "111" and "333" behind.
    auto* kept = new CPhoneNumber();
    kept->Number.Assign("222");
    reloaded->GetPhoneNumbers().Append(kept);
    reloaded->GetEmails().DeleteAll();
    CDSAdminComms& again = As("full", "FullPw1");
    ASSERT_TRUE(again.AddEditUser(*reloaded, nullptr)) << again.GetLastErrorText();
    // Restarted again, since rows deleted only in memory would come back at this point.
    RestartServer();
    auto trimmed = Fetch("ordered");
    ASSERT_EQ(trimmed->GetPhoneNumbers().GetCount(), 1);
    EXPECT_STREQ(trimmed->GetPhoneNumbers().GetAt(1)->Number.GetCString(), "222");
    // An emptied list must clear the stored rows, and not be taken as nothing to change.
    EXPECT_EQ(trimmed->GetEmails().GetCount(), 0);

    // The old passwords of a deleted user go with it: a user of the same
    // name made anew may take a password the first one had used.
    SetRules([](CAXPasswordOptions& rules) { rules.m_reuseOption = 1; });
    // Turns the password from the start of the test into an old one, which the reuse rule now
    // forbids to this user.
    ASSERT_TRUE(As("full", "FullPw1").ChangePassword("ordered", "OrderedPw2"));
    ASSERT_TRUE(As("full", "FullPw1").DeleteUser(trimmed->m_recordId));
    // The history must be gone from storage as well, so the server reads everything anew before
    // the name is used again.
    RestartServer();
    CDSAdminComms& last = As("full", "FullPw1");
    // The same name with the password from the first add. With the reuse rule in force, success
    // shows that the new user inherited no history from the deleted one.
    EXPECT_TRUE(last.AddEditUser(*Person("ordered", "OrderedPw1"), nullptr)) << last.GetLastErrorText();
}

}  // namespace
