/*
 * Exercises the directory sessions and the tracker by handing request objects straight to them and
 * checking the status, text, log lines and cached records that result. No connection thread takes
 * part, so the log-on brake and the session registry are not covered here. The fixture prepares a
 * cache in a temporary folder with three users, and the sessions reach it through pointers in a
 * shared context. Steps within a test build on each other, because the requests change the same
 * cache that later checks read.
 */
#include "directory/server/ds_sessions.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "messages/directory/ds_messages.h"
#include "messages/directory/ds_password.h"
#include "server/db/db_fixture_test_helpers.h"
#include "testing/env.h"
#include "testing/temp_folder.h"

namespace {

using ax::server::db::testing::LogCapture;

// A directory with three administrators (full, users only, none) and a
// product-server session, driven by requests as the connection thread does.
class DirectorySessionTest : public ax::testing::TempFolderTest {
protected:
    // Set for the whole suite before the first user is saved; a low iteration count keeps the many
    // hashes made here quick.
    static void SetUpTestSuite() { SetPasswordHashIterations(10); }
    void SetUp() override {
        TempFolderTest::SetUp();
        // Set before the cache is initialized, so that whatever it reads under this root already
        // comes from the test's folder.
        registryRoot =
            std::make_unique<ax::testing::ScopedEnv>("AX_REGISTRY_ROOT", (dir_ + "/registry").c_str());
        ASSERT_TRUE(cache.Initialize(dir_.c_str(), false));
        context.cache = &cache;
        context.tracker = &tracker;
        context.programFolder = dir_;
        // The third text is the rights text. As the tests below show, an empty one gives full
        // rights, "2" leaves user administration only, "1" still allows a log-on but neither
        // export nor user edits, and "1,2" refuses the log-on with 135.
        AddUser("full", "Full", "Admin", "", "FullPw1");
        AddUser("users", "Users", "Only", "2", "UsersPw1");
        AddUser("plain", "Plain", "Person", "1", "PlainPw1");
    }
    // Passes the password as clear text; what the cache keeps is a hash that VerifyPassword can
    // check. The ASSERT ends only this helper, so after a failed save the calling test still runs
    // on.
    void AddUser(const char* login, const char* first, const char* last, const char* rights, const char* pw) {
        CNVUser user;
        user.LoginName.Assign(login);
        user.FirstName.Assign(first);
        user.LastName.Assign(last);
        user.CommDenied.Assign(rights);
        user.Password.Assign(pw);
        ASSERT_EQ(cache.SaveUser(&user, nullptr), 0) << login;
    }
    // Returns the answer unjudged, so that refused log-ons can be tested through it too.
    std::unique_ptr<CAXRequestResponse> AdminLogon(CDSAdminSession& session, const char* login,
                                                   const char* pw, uint8_t checkExpiry = 0) {
        CDSRequestAdminLogon logon;
        logon.m_loginName.Assign(login);
        logon.m_password.Assign(pw);
        logon.m_checkExpiry = checkExpiry;
        return session.HandleRequest(logon);
    }
    // Uses EXPECT because gtest's fatal ASSERT needs a void function. After a failed log-on the
    // caller therefore still receives a session, but one that is not logged on.
    std::unique_ptr<CDSAdminSession> LoggedOn(const char* login, const char* pw) {
        auto session = std::make_unique<CDSAdminSession>(context);
        session->SetClientAddress("127.0.0.1");
        auto response = AdminLogon(*session, login, pw);
        EXPECT_EQ(response->GetStatus(), 0) << login;
        return session;
    }
    // The pointer belongs to the cache. The tests look a user up again after a save instead of
    // keeping an earlier pointer.
    const CNVUser* Cached(const char* login) { return cache.Users().FindByLoginName(CAXString(login)); }
    // Looks for a part of the text in everything captured so far, so a line logged by an earlier
    // step of the same test matches as well.
    bool Logged(const std::string& part) {
        for (const auto& text : log.Texts())
            if (text.find(part) != std::string::npos) return true;
        return false;
    }

    // Members are destroyed in reverse order: the cache goes before the environment override is
    // lifted, and the log capture ends last. Keep the cache below both when adding members.
    LogCapture log;
    std::unique_ptr<ax::testing::ScopedEnv> registryRoot;
    CDirectoryServerDbCache cache;
    CDSConnectedProductTracker tracker;
    // Holds bare pointers to the cache and the tracker, so it is declared after them; sessions
    // take a copy when they are built.
    CDSSessionContext context;
};

TEST_F(DirectorySessionTest, AdminLogonOutcomes) {
    AddUser("denied", "Denied", "Admin", "1,2", "DeniedPw1");
    AddUser("sleepy", "Sleepy", "Admin", "", "SleepyPw1");
    {
        auto* sleepy = Cached("sleepy");
        // Edits go through a clone and SaveUser, not through the cached record. The stored
        // password survives this, as the last row shows: plain still logs on with PlainPw1 after
        // its clone was saved.
        auto clone = CDirectoryServerDbCache::CopyUserForClient(*sleepy);
        clone->Enabled = 0;
        ASSERT_EQ(cache.SaveUser(clone.get(), nullptr), 0);
        auto must = CDirectoryServerDbCache::CopyUserForClient(*Cached("plain"));
        must->PwdMustChg = 1;
        ASSERT_EQ(cache.SaveUser(must.get(), nullptr), 0);
    }
    // The rows also fix the order of checks. The user denied gets 135 with the right password but
    // 4 with a wrong one, so the password is judged before the rights. FULL with fullpw1 succeeds
    // because neither name nor password depends on case. A password that must be changed gives 148
    // only when the request asks for the expiry check.
    struct Case {
        const char* login;
        const char* pw;
        uint8_t expiry;
        uint8_t status;
    } cases[] = {
        {"FULL", "fullpw1", 0, 0},     {"nobody", "x", 0, 3},           {"sleepy", "SleepyPw1", 0, 108},
        {"full", "wrong", 0, 4},       {"denied", "DeniedPw1", 0, 135}, {"denied", "wrong", 0, 4},
        {"plain", "PlainPw1", 1, 148}, {"plain", "PlainPw1", 0, 0},
    };
    for (const auto& c : cases) {
        // Each row needs its own session, because a session that is logged on refuses a second
        // log-on.
        CDSAdminSession session(context);
        session.SetClientAddress("10.1.2.3");
        auto response = AdminLogon(session, c.login, c.pw, c.expiry);
        EXPECT_EQ(response->GetStatus(), c.status) << c.login << "/" << c.pw;
        // Status 148 must leave the session logged off too, although the password was right.
        EXPECT_EQ(session.IsLoggedOn(), c.status == 0) << c.login;
    }
    EXPECT_TRUE(
        Logged("An attempt to logon from Directory Server Admin Utility at [10.1.2.3] failed due to an "
               "invalid password."));
}

TEST_F(DirectorySessionTest, AdminStateAndRightsAreCheckedOnTheServer) {
    CDSAdminSession fresh(context);
    CDSRequestAdminUserList list;
    auto refused = fresh.HandleRequest(list);
    EXPECT_EQ(refused->GetStatus(), 5);
    EXPECT_STREQ(refused->GetText().GetCString(), "Session not logged in.");

    auto full = LoggedOn("full", "FullPw1");
    // The refused second log-on must not disturb the first: the same session still reads the
    // options in the table below.
    EXPECT_STREQ(AdminLogon(*full, "full", "FullPw1")->GetText().GetCString(),
                 "Admin Session already logged in.");
    auto users = LoggedOn("users", "UsersPw1");
    auto plain = LoggedOn("plain", "PlainPw1");

    CDSRequestAdminServerDbOptions options;
    CDSRequestAdminLogList logList;
    CDSRequestAdminExportRecords exportRecords;
    CDSRequestAdminAddEditUser edit;
    // The request takes the user over through the true argument, which is why nothing here deletes
    // it.
    auto* target = new CNVUser();
    target->LoginName.Assign("newbie");
    target->FirstName.Assign("New");
    target->LastName.Assign("Bie");
    // This text grants no administration right, so a users-only administrator may save the record.
    target->CommDenied.Assign("1,2");
    edit.m_user.Set(target, true);
    struct Case {
        CDSAdminSession* session;
        CAXRequest* request;
        uint8_t status;
        const char* what;
    } cases[] = {
        {full.get(), &options, 0, "full reads options"},
        {users.get(), &options, 5, "users-only reads options"},
        {users.get(), &logList, 5, "users-only reads the log"},
        {plain.get(), &exportRecords, 5, "no right exports"},
        {plain.get(), &edit, 5, "no right edits users"},
        {users.get(), &edit, 0, "users-only adds a user"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.session->HandleRequest(*c.request)->GetStatus(), c.status) << c.what;

    // Only a full administrator grants administration rights.
    auto* grant = new CNVUser();
    // The same user in other case, now with an empty rights text, which means full administration.
    // That alone turns the edit into one the users-only session may not make.
    grant->LoginName.Assign("NEWBIE");
    grant->FirstName.Assign("New");
    grant->LastName.Assign("Bie");
    grant->CommDenied.Empty();
    grant->SetUnchangedPassword();
    edit.m_user.Set(grant, true);
    // One request serves both calls, so a refusal has to leave its user in place for the full
    // administrator's attempt.
    EXPECT_EQ(users->HandleRequest(edit)->GetStatus(), 5);
    auto saved = full->HandleRequest(edit);
    ASSERT_EQ(saved->GetStatus(), 0);
    // Matched by login name in other case: an edit, not a second user.
    EXPECT_EQ(static_cast<CDSRequestAdminAddEditUserResp*>(saved.get())->m_recordId,
              Cached("newbie")->m_recordId);
    EXPECT_TRUE(Cached("newbie")->CommDenied.IsEmpty());
}

TEST_F(DirectorySessionTest, RecordsLeaveWithoutPasswordsOrHistory) {
    auto full = LoggedOn("full", "FullPw1");
    // A full administrator sets another user's password without giving the old one; compare the
    // product server's change request, which needs it.
    CDSRequestChangePassword change;
    change.m_loginName.Assign("users");
    change.m_newPassword.Assign("Changed2");
    ASSERT_EQ(full->HandleRequest(change)->GetStatus(), 0);
    CDSRequestAdminUserList list;
    auto response = full->HandleRequest(list);
    auto* users = static_cast<CDSRequestAdminUserListResp*>(response.get())->m_users.Get();
    ASSERT_NE(users, nullptr);
    // The three users of the fixture and the built-in Administrator. The list counts from 1, so
    // the loop runs up to and including the count.
    ASSERT_EQ(users->GetCount(), 4);
    for (int32_t i = 1; i <= users->GetCount(); ++i) {
        // Only the built-in administrator's empty default shows as empty.
        if (users->GetUser(i)->LoginName.CompareText("Administrator") == 0)
            EXPECT_TRUE(users->GetUser(i)->Password.IsEmpty());
        else
            EXPECT_TRUE(users->GetUser(i)->HasUnchangedPassword());
        EXPECT_EQ(users->GetUser(i)->GetOldPasswords().GetCount(), 0);
    }
    // The options reach only a full administrator, the communication password with them.
    CDSDbOptions options;
    // Reading before saving keeps the other options at their stored values; the port checked at
    // the end was never set by this test.
    ASSERT_TRUE(cache.ReadDSDbOptions(options));
    options.m_commPassword.Assign("Sesame");
    ASSERT_EQ(cache.SaveDSDbOptions(options), 0);
    CDSRequestAdminServerDbOptions read;
    auto optionsResponse = full->HandleRequest(read);
    auto* sent = static_cast<CDSRequestAdminServerDbOptionsResp*>(optionsResponse.get())->m_options.Get();
    ASSERT_NE(sent, nullptr);
    EXPECT_STREQ(sent->m_commPassword.GetCString(), "Sesame");
    EXPECT_EQ(sent->m_port, 5100);
}

TEST_F(DirectorySessionTest, PasswordChangeRulesAndReuse) {
    CDSDbOptions options;
    ASSERT_TRUE(cache.ReadDSDbOptions(options));
    options.m_passwordRules.m_minDigits = 1;
    options.m_passwordRules.m_reuseOption = 1;
    ASSERT_EQ(cache.SaveDSDbOptions(options), 0);
    CDSServerSession server(context);
    server.SetClientAddress("127.0.0.5");
    CDSRequestProductUserChangePassword change;
    change.m_loginName.Assign("plain");
    // Order matters, since the fifth row really changes the password. Before it, plainpw1 counts
    // as the current PlainPw1 in other case (148) and NoDigits lacks the one digit required (4).
    // After it, PlainPw1 fails as the old password, and as a new one it is refused as a reuse
    // although it has its digit.
    struct Case {
        const char* old;
        const char* pw;
        uint8_t status;
    } cases[] = {
        // A product-server session must know the user's password to change
        // it: the communication password alone does not do.
        {"", "Fresh1", 4},
        {"wrong", "Fresh1", 4},
        {"PlainPw1", "plainpw1", 148},
        {"PlainPw1", "NoDigits", 4},
        {"plainpw1", "Fresh1", 0},
        {"PlainPw1", "Other2", 4},
        {"Fresh1", "PlainPw1", 4},
        {"Fresh1", "Fresh1", 148},
    };
    for (const auto& c : cases) {
        change.m_oldPassword.Assign(c.old);
        change.m_newPassword.Assign(c.pw);
        auto answer = server.HandleRequest(change);
        EXPECT_EQ(answer->GetStatus(), c.status) << c.old << " -> " << c.pw;
    }
    change.m_oldPassword.Assign("wrong");
    EXPECT_STREQ(server.HandleRequest(change)->GetText().GetCString(),
                 "Original password doesn't match, please try again.");
    EXPECT_TRUE(Logged("A password change for the user plain requested from [127.0.0.5] was refused because "
                       "the original password did not match."));
    // The refused attempts after the fifth row must have left its password in place.
    EXPECT_TRUE(VerifyPassword("Fresh1", Cached("plain")->Password.GetCString()));
}

TEST_F(DirectorySessionTest, ProductServerLogonNeedsANonEmptyCommunicationPassword) {
    CDSServerSession session(context);
    session.SetClientAddress("127.0.0.9");
    CDSRequestServerLogon logon;
    // No communication password has been set and the request carries none; two empty values must
    // not count as a match.
    EXPECT_EQ(session.HandleDSServerLogon(logon)->GetStatus(), 4);
    EXPECT_TRUE(
        Logged("A Norvane Server at [127.0.0.9] attempted to log into a database with an invalid password."));
    CDSDbOptions options;
    ASSERT_TRUE(cache.ReadDSDbOptions(options));
    options.m_commPassword.Assign("Sesame");
    ASSERT_EQ(cache.SaveDSDbOptions(options), 0);
    EXPECT_EQ(session.HandleDSServerLogon(logon)->GetStatus(), 4);
    // The comparison ignores case: the stored text is Sesame. The session also accepts this log-on
    // after two failed ones.
    logon.m_commPassword.Assign("SESAME");
    EXPECT_EQ(session.HandleDSServerLogon(logon)->GetStatus(), 0);
}

TEST_F(DirectorySessionTest, ProductServerUserRequests) {
    CDSServerSession session(context);
    session.SetClientAddress("127.0.0.2");
    CDSRequestUserLogon logon;
    logon.m_loginName.Assign("PLAIN");
    logon.m_password.Assign("plainpw1");
    EXPECT_EQ(session.HandleRequest(logon)->GetStatus(), 0);
    logon.m_password.Assign("bad");
    EXPECT_EQ(session.HandleRequest(logon)->GetStatus(), 4);
    CDSRequestAXAdminLogon adminLogon;
    adminLogon.m_loginName.Assign("ghost");
    EXPECT_EQ(session.HandleRequest(adminLogon)->GetStatus(), 3);

    CDSRequestCheckUserName check;
    // Unlike the log-on above, this check tells case apart: plain is reported as taken with 86,
    // while PLAIN passes.
    check.m_loginName.Assign("plain");
    EXPECT_EQ(session.HandleRequest(check)->GetStatus(), 86);
    check.m_loginName.Assign("PLAIN");
    EXPECT_EQ(session.HandleRequest(check)->GetStatus(), 0);

    CDSRequestChangeActivation off;
    // Position -1 appends. The unknown second name does not fail the request, and plain is still
    // switched off.
    off.m_names.InsertAt(-1, 1, "plain");
    off.m_names.InsertAt(-1, 2, "nobody");
    EXPECT_EQ(session.HandleRequest(off)->GetStatus(), 0);
    EXPECT_EQ(Cached("plain")->Enabled, 0);
    logon.m_password.Assign("PlainPw1");
    // The password is right this time, so 108 comes from the deactivation alone.
    EXPECT_EQ(session.HandleRequest(logon)->GetStatus(), 108);

    CDSRequestGetUserList byName;
    byName.m_names.InsertAt(-1, 1, "plain");
    byName.m_names.InsertAt(-1, 2, "full");
    auto named = session.HandleRequest(byName);
    // Both names exist, yet one user comes back; plain was deactivated a few steps earlier.
    EXPECT_EQ(static_cast<CDSRequestGetUserListResp*>(named.get())->m_users.Get()->GetCount(), 1);

    CDSRequestSaveUser save;
    auto* user = new CNVUser();
    user->LoginName.Assign("Plain");  // other case: a new record, refused by the cache
    user->FirstName.Assign("Other");
    user->LastName.Assign("Name");
    save.m_user.Set(user, true);
    auto refused = session.HandleRequest(save);
    EXPECT_EQ(refused->GetStatus(), 23);

    CDSRequestAdminUserList notForServers;
    EXPECT_STREQ(session.HandleRequest(notForServers)->GetText().GetCString(), "Unhandled Request!.");
}

TEST_F(DirectorySessionTest, ProductServersAreTrackedAndExpireAfterThreeHours) {
    ax::platform::TestClock clock;
    CDSConnectedProductTracker own(&clock);
    // Replaced before the session is built, because the session copies the context.
    context.tracker = &own;
    CDSServerSession session(context);
    session.SetClientAddress("127.0.0.5");
    CDSRequestUpdateProductServer update;
    update.m_productCode = 92;
    // A refresh from a server that never announced its start adds no entry; the answer asks it to
    // register again.
    auto early = session.HandleRequest(update);
    EXPECT_EQ(static_cast<CDSRequestUpdateProductServerResp*>(early.get())->m_reregister, 1);
    CDSRequestProductServerStartup start;
    start.m_productCode = 92;
    EXPECT_EQ(session.HandleRequest(start)->GetStatus(), 0);
    // A repeated start replaces the entry of the same address and code, so the count stays at one
    // and the removal is logged.
    EXPECT_EQ(session.HandleRequest(start)->GetStatus(), 0);
    EXPECT_EQ(own.Count(), 1u);
    EXPECT_TRUE(
        Logged("An existing server at [127.0.0.5] was removed from the connected server list during a "
               "connection request."));
    // One minute short of the limit, so the entry stays. The update below restarts its three
    // hours, and one second past them it is dropped.
    clock.Advance(std::chrono::hours(2) + std::chrono::minutes(59));
    own.CheckConnectedProductsForExpiration();
    EXPECT_EQ(own.Count(), 1u);
    auto later = session.HandleRequest(update);
    EXPECT_EQ(static_cast<CDSRequestUpdateProductServerResp*>(later.get())->m_reregister, 0);
    clock.Advance(std::chrono::hours(3) + std::chrono::seconds(1));
    own.CheckConnectedProductsForExpiration();
    EXPECT_EQ(own.Count(), 0u);
    CDSRequestProductServerShutdown stop;
    stop.m_productCode = 92;
    // The entry has already expired; the shutdown is still answered with 0 and the miss only goes
    // to the log.
    EXPECT_EQ(session.HandleRequest(stop)->GetStatus(), 0);
    EXPECT_TRUE(Logged("Could not delete connected product from the tracking list."));
}

}  // namespace
