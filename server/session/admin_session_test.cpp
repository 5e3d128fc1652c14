/*
 * Drives CAXAdminSession through HandleRequest and checks both the response (status, text,
 * payload) and what reached the fake services behind the session. The fixture builds a fresh fake,
 * a registry and one session for each test; Send passes a request to that session, while LogOn and
 * CreateStatus wrap two requests that many tests need. Tests set the fake's options and registry
 * before a request and read its recorded calls afterwards. Log-on state, the open options edit and
 * the unlisted creation live in the session, so the order of requests inside a test matters, and a
 * test that needs a clean state builds another session.
 */
#include "server/session/admin_session.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_req_buffer.h"
#include "messages/admin/admin_messages.h"
#include "messages/admin/admin_records.h"
#include "model/person.h"
#include "server/db/serverdb/server_options.h"
#include "platform/net/discovery.h"
#include "server/runtime/error_log_test_helpers.h"
#include "server/runtime/registry_settings.h"
#include "server/session/admin_services.h"
#include "server/session/fake_admin_services_test_helpers.h"
#include "testing/env.h"
#include "testing/temp_folder.h"

namespace {

using FakeServices = ax::testing::FakeAdminServices;

// Fixture for the tests below. It does not log on by itself, so a test that depends on the local
// administrator's restrictions has to call LogOn first.
class AdminSessionTest : public ax::testing::TempFolderTest {
protected:
    // The base class runs first because dir_ is its folder, and the environment variable is set
    // before the services are built so that whatever they read while being constructed already
    // sees it.
    void SetUp() override {
        TempFolderTest::SetUp();
        env_ = std::make_unique<ax::testing::ScopedEnv>("AX_REGISTRY_ROOT", dir_.c_str());
        services_ = std::make_unique<FakeServices>();
        // Port 99 is what the options tests read back as the current server port. It lies below
        // the 1024 that a new port must reach, so sending it back passes only because it is
        // unchanged.
        services_->registry.SetValue("ServerPort", "99");
        session_ = std::make_unique<CAXAdminSession>(*services_);
        // The address is quoted in the warning about a moved directory server, so that test's
        // expected text depends on it.
        session_->SetClientAddress("127.0.0.1");
    }

    std::unique_ptr<CAXRequestResponse> Send(CAXRequest& request) { return session_->HandleRequest(request); }
    // An empty name selects the local administrator, who is checked against the password setting;
    // any other name goes to the directory server.
    std::unique_ptr<CAXRequestResponse> LogOn(const char* name, const char* password) {
        CAXRequestAdminLogon logon;
        logon.m_loginName = name;
        logon.m_password = password;
        return Send(logon);
    }
    // Returns the status of a CreateDataBase request and, when asked, its text. A creation that
    // succeeds stays pending in the session, so a second successful call removes the folder of the
    // first unless that one was put on the list in between.
    uint8_t CreateStatus(const char* name, std::string* text = nullptr) {
        CAXRequestCreateDataBase create;
        create.m_directory = name;
        auto r = Send(create);
        if (text) *text = r->GetText().GetCString();
        return r->GetStatus();
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // session goes before the services it refers to, and the environment is restored after both.
    std::unique_ptr<ax::testing::ScopedEnv> env_;
    std::unique_ptr<FakeServices> services_;
    std::unique_ptr<CAXAdminSession> session_;
};

TEST_F(AdminSessionTest, LocalAdministratorLogsOnWithThePasswordSetting) {
    auto r = LogOn("", "pelix");
    auto* logon = dynamic_cast<CAXRequestAdminLogonResp*>(r.get());
    ASSERT_NE(logon, nullptr);
    EXPECT_EQ(logon->GetStatus(), 0);
    EXPECT_EQ(logon->m_localAdmin, 1);
    EXPECT_EQ(session_->GetUserName(), "su");
    EXPECT_TRUE(session_->IsLocalAdmin());

    // A second session on the same services, because the first one is already logged on. The
    // password differs from the accepted one only in the case of its first letter, which shows
    // that the comparison is case-sensitive.
    CAXAdminSession other(*services_);
    CAXRequestAdminLogon wrong;
    wrong.m_password = "Pelix";
    auto refused = other.HandleRequest(wrong);
    EXPECT_EQ(refused->GetStatus(), 4);
    EXPECT_TRUE(refused->HasFlags(CAXRequest::kFlagError));
}

TEST_F(AdminSessionTest, NamedAdministratorNeedsTheDirectoryServer) {
    // The plain fake does not let the session reach a directory server, so both names end with 127
    // and the answer does not reveal whether a name is known.
    EXPECT_EQ(LogOn("boss", "x")->GetStatus(), 127);
    EXPECT_EQ(LogOn("stranger", "x")->GetStatus(), 127)
        << "unknown names are told apart only by the directory";
}

TEST_F(AdminSessionTest, LocalAdministratorIsRefusedTheRestrictedRequests) {
    LogOn("", "pelix");
    CAXRequestLogList logs;
    EXPECT_EQ(Send(logs)->GetStatus(), 129);
    // The fake's flag shows that the refusal comes before the services are asked, and not after
    // the list was already read.
    EXPECT_FALSE(services_->logListRead);
    CAXRequestDeleteLog del;
    // Asking for everything needs no date, so the 129 below cannot be confused with the status 11
    // of a missing date.
    del.m_deleteAll = 1;
    EXPECT_EQ(Send(del)->GetStatus(), 129);
    EXPECT_FALSE(services_->deletedAll);
    EXPECT_EQ(CreateStatus("Beta"), 129);
    CAXRequestDataBaseList projects;
    EXPECT_EQ(Send(projects)->GetStatus(), 129);
    // The answer is 127 and not 129: here it turns on the directory server and not on the local
    // administrator's restriction.
    CAXRequestAdminIsSuperUser isSu;
    EXPECT_EQ(Send(isSu)->GetStatus(), 127) << "the directory server was not reached at log-on";
}

TEST_F(AdminSessionTest, DeletingLogRowsNeedsADate) {
    // Left at its defaults the request carries neither a date, nor a date text, nor the delete-all
    // mark, so nothing says which rows are meant.
    CAXRequestDeleteLog del;
    auto r = Send(del);
    EXPECT_EQ(r->GetStatus(), 11);
    EXPECT_STREQ(r->GetText().GetCString(), "Invalid Date");

    // A web session may send the date as text: rows up to the last second of that day go.
    session_->SetFlags(CAXSession::kFlagWeb);
    // The text is read month first: 03/04/2026 is the 4th of March, and the limit expected below
    // is 2026-03-04 23:59:59. Read day first it would be the 3rd of April and the comparison would
    // fail.
    del.m_dateText = "03/04/2026";
    EXPECT_EQ(Send(del)->GetStatus(), 0);
    EXPECT_EQ(services_->deletedUpTo.Compare(CNVDateTime(2026, 3, 4, 23, 59, 59), true), 0);

    CAXRequestDeleteLog all;
    all.m_deleteAll = 1;
    // The date is switched off explicitly to show that deleting all rows gets past the date check
    // that stopped the first request.
    all.m_hasDate = false;
    EXPECT_EQ(Send(all)->GetStatus(), 0);
    EXPECT_TRUE(services_->deletedAll);
}

TEST_F(AdminSessionTest, DirectoryNamesStayInsideTheProjectFolder) {
    // One folder text, the AllowPathForDB setting to try it under, and the expected answer. With
    // paths off, "C:\data" is refused at its colon, the first character not allowed; with paths
    // on, the same text is accepted. A control character is refused even with paths on, and the
    // text gives its code because it cannot be shown. A ".." step with a space behind it is still
    // recognised, and is quoted as it was sent.
    struct Case {
        const char* name;
        bool allowPath;
        uint8_t status;
        const char* what;  // what the refusal names after its reason
    } cases[] = {
        {"a/b", false, 11, " \"/\" cannot be used in it."},
        {"C:\\data", false, 11, " \":\" cannot be used in it."},
        {"C:\\data", true, 0, ""},
        {"..", false, 11, " \"..\" would lead out of the databases' folder."},
        {"x\\..\\..\\etc", true, 11, " \"..\" would lead out of the databases' folder."},
        {"a/.. ", true, 11, " \".. \" would lead out of the databases' folder."},
        {"ok*", false, 11, " \"*\" cannot be used in it."},
        {"tab\tname", true, 11, " The control character 0x09 cannot be used in it."},
        {"Gamma. ", false, 0, ""},
        // A full path of a UNIX server: the server database keeps it inside its folder.
        {"/srv/AXDbs/Delta", true, 0, ""},
    };
    for (const Case& c : cases) {
        // The setting is changed between requests of one session, so the session has to read it
        // for each creation and must not keep the value it first saw.
        services_->registry.SetValue("AllowPathForDB", c.allowPath ? "1" : "0");
        std::string text;
        EXPECT_EQ(CreateStatus(c.name, &text), c.status) << c.name;
        if (c.status == 11) {
            // The first half of the text follows the setting and not the offending character: it
            // speaks of a path name when paths are allowed and of a directory name when they are
            // not.
            EXPECT_EQ(text, std::string(c.allowPath ? "Invalid characters in path name."
                                                    : "Invalid characters in directory name.") +
                                c.what)
                << c.name;
        }
    }
    // Three cases have status 0: "C:\data" with paths on, "Gamma. " and the UNIX path. Index 1 is
    // therefore "Gamma. ", recorded without its trailing dot and space, and followed by the user
    // name of a session that has not logged on.
    ASSERT_EQ(services_->created.size(), 3u);
    EXPECT_EQ(services_->created[1], "Gamma|Admin Session Not Logged In");
}

TEST_F(AdminSessionTest, DiscoveryListsTheAnsweringDirectoryServers) {
    // Port 0 lets the system choose a free port, which Port() then reports, so the test cannot
    // collide with a running server. 5100 is the port the answer carries, and it comes back in the
    // list.
    CUdpDiscoveryAnswerer answerer;
    // On 127.0.0.1 alone, where broadcasts do not arrive: the query goes there.
    ASSERT_TRUE(answerer.Start("127.0.0.1", 0, 5100));
    services_->discovery.broadcastAddress = "127.0.0.1";
    services_->discovery.port = answerer.Port();
    // The search ends after this many milliseconds without an answer; a short time keeps both
    // searches quick.
    services_->discovery.quietMs = 200;
    CAXRequestAdminFindDirectoryServers find;
    auto r = Send(find);
    auto* found = dynamic_cast<CAXRequestAdminFindDirectoryServersResp*>(r.get());
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(found->m_servers.size(), 1u);
    EXPECT_EQ(found->m_servers[0].port, 5100);

    // Nobody answers: an empty list once the quiet time has passed.
    answerer.Stop();
    r = Send(find);
    found = dynamic_cast<CAXRequestAdminFindDirectoryServersResp*>(r.get());
    ASSERT_NE(found, nullptr);
    // m_present tells a search that found nothing from a response that carries no list at all.
    EXPECT_TRUE(found->m_present);
    EXPECT_TRUE(found->m_servers.empty());
}

TEST_F(AdminSessionTest, OptionsTravelWithoutTheirSecretsAndKeepThemOnSave) {
    services_->options.m_smtpPassword = "smtp-secret";
    services_->options.m_mapiPassword = "mapi-secret";
    services_->options.m_directoryPassword = "ds-secret";
    services_->options.m_mapiEnabled = true;
    CAXRequestServerDbOptions read;
    auto r = Send(read);
    auto& answer = dynamic_cast<CAXRequestServerDbOptionsResp&>(*r);
    ASSERT_NE(answer.m_options, nullptr);
    // All four password fields have to hold the marker. A password field added to the options
    // record needs the same treatment and belongs in this list.
    for (const CAXString* secret :
         {&answer.m_options->m_smtpPassword, &answer.m_options->m_mapiPassword,
          &answer.m_options->m_directoryPassword, &answer.m_options->m_localAdminPassword})
        EXPECT_STREQ(secret->GetCString(), CNVUser::kUnchangedPassword);
    EXPECT_EQ(answer.m_serverPort, 99);
    // Neither the fixture nor this test sets a directory port or address, so 5100 and localhost
    // are what the session gets without them.
    EXPECT_EQ(answer.m_directoryPort, 5100);
    EXPECT_STREQ(answer.m_directoryAddress.GetCString(), "localhost");
    EXPECT_EQ(answer.m_mapiState, 2);

    // The record comes back with the markers: the stored secrets stay.
    CAXRequestSaveServerDbOptions save;
    // The record goes back exactly as it was read, markers included, which is what a client does
    // that changes one field and saves.
    save.m_options = std::move(answer.m_options);
    save.m_options->m_smtpHost = "mail.example";
    save.m_serverPort = 8100;
    save.m_directoryPort = 5200;
    save.m_directoryAddress = "dir.example";
    EXPECT_EQ(Send(save)->GetStatus(), 0);
    EXPECT_STREQ(services_->options.m_smtpPassword.GetCString(), "smtp-secret");
    EXPECT_STREQ(services_->options.m_directoryPassword.GetCString(), "ds-secret");
    EXPECT_STREQ(services_->options.m_smtpHost.GetCString(), "mail.example");
    // The new port is stored under RebootServerPort, for the next start; ServerPort, which the
    // fixture set, is a separate value.
    std::string port;
    services_->registry.GetValue("RebootServerPort", port);
    EXPECT_EQ(port, "8100");
}

TEST_F(AdminSessionTest, OptionsEditOpensChangesAndCloses) {
    CAXRequestAdminSaveEditServerDbOptions save;
    // With no edit open there is nothing to save. Status 7 is also the answer to an update without
    // an edit, as the last step shows.
    EXPECT_EQ(Send(save)->GetStatus(), 7) << "no edit is open";

    services_->options.m_smtpEnabled = true;
    services_->options.m_oneMailPerConnection = true;
    CAXRequestAdminLoadEditServerDbOptions load;
    auto r = Send(load);
    EXPECT_EQ(r->GetStatus(), 0);
    ASSERT_NE(dynamic_cast<CAXRequestServerDbOptionsResp&>(*r).m_logLevels, nullptr);

    // Group 2 without pairs turns the mail check boxes off; a pair sets the pending port.
    CAXRequestAdminUpdateEditServerDbOptions update;
    // Both check boxes were switched on above. An unticked box sends no pair, so a missing pair
    // has to count as off, and the save must therefore clear both options.
    update.m_group = 2;
    update.m_pairs = std::make_unique<CAXDropdownData>();
    // The key is four letters packed with the first in the lowest byte: P, O, R, T are 0x50, 0x4F,
    // 0x52, 0x54 and give 0x54524F50.
    update.m_pairs->InsertAt(-1, 'P' | ('O' << 8) | ('R' << 16) | ('T' << 24), "8200");
    EXPECT_EQ(Send(update)->GetStatus(), 0);
    // The save writes the edited options and the pending network settings together, which is why
    // the checks below look at both the options and the registry.
    EXPECT_EQ(Send(save)->GetStatus(), 0);
    EXPECT_FALSE(services_->options.m_smtpEnabled);
    EXPECT_FALSE(services_->options.m_oneMailPerConnection);
    std::string port;
    services_->registry.GetValue("RebootServerPort", port);
    EXPECT_EQ(port, "8200");

    // An unrelated request drops the edit copy.
    Send(load);
    // The startup status has nothing to do with the edit, so it ends it. A client must send load,
    // updates and save without other requests in between, or start again.
    CAXRequestAdminServerStartupStatus other;
    Send(other);
    EXPECT_EQ(Send(update)->GetStatus(), 7);
}

TEST_F(AdminSessionTest, TheLocalAdministratorMovingTheDirectoryServerIsLoggedAsAWarning) {
    // The product server sends its communication password to whatever
    // directory server it is pointed at.
    ax::testing::RecordedLog log;
    // The expected line names both places as address and port, so 5100 appears twice although only
    // the address changes.
    const std::string moved =
        "The local AXPro admin at [127.0.0.1] changed the directory server address from localhost:5100 to "
        "evil.example:5100.";
    struct Case {
        const char* name;
        const char* password;  // empty: a named administrator (directory account)
        const char* address;
        int warnings;
    } cases[] = {
        {"named administrator", nullptr, "evil.example", 0},
        {"local administrator, same place", "pelix", "localhost", 0},
        {"local administrator, new place", "pelix", "evil.example", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Put back for each case, because the first one already moves the address to evil.example
        // and the third would otherwise change nothing and log no warning.
        services_->registry.SetValue("RebootDirectoryServerAddress", "localhost");
        // A new session for each case, so that none inherits the log-on of the one before.
        session_ = std::make_unique<CAXAdminSession>(*services_);
        session_->SetClientAddress("127.0.0.1");
        // A null password skips the log-on, which leaves the session without the local
        // administrator's mark, the only thing the warning depends on here.
        if (c.password != nullptr) ASSERT_EQ(LogOn("", c.password)->GetStatus(), 0);
        CAXRequestServerDbOptions read;
        auto r = Send(read);
        CAXRequestSaveServerDbOptions save;
        save.m_options = std::move(dynamic_cast<CAXRequestServerDbOptionsResp&>(*r).m_options);
        // Both ports go back as they were, so the address is the only difference a case can make.
        save.m_serverPort = 99;
        save.m_directoryPort = 5100;
        save.m_directoryAddress = c.address;
        // The recorder spans all the cases, so the increase is compared and not the total.
        const int before = log.Count(moved);
        EXPECT_EQ(Send(save)->GetStatus(), 0);
        EXPECT_EQ(log.Count(moved) - before, c.warnings);
        EXPECT_EQ(services_->directoryAddress, c.address) << "the move itself still holds at once";
    }
}

TEST_F(AdminSessionTest, NetworkSettingsNoStartCouldUseAreRefusedNamingThemAndNothingIsSaved) {
    services_->registry.SetValue("RebootDirectoryServerAddress", "localhost");
    // Each refused row has one bad value, so the text can only name that one. The accepted rows
    // have to stay last: they save, and after that neither the address localhost nor the unchanged
    // welcome text would prove that a refusal left things alone. Port 65000 does not fit in 16
    // signed bits and is sent as 65000 - 65536 = -536.
    const struct {
        int16_t serverPort;
        int16_t directoryPort;
        const char* address;
        const char* said;  // empty: saved
    } cases[] = {
        {99, 5100, "no such host;x",
         "The directory server address must be a host name or an IPv4 address, not \"no such host;x\"."},
        {99, 5100, "", "The directory server address must be a host name or an IPv4 address, not \"\"."},
        {99, 0, "localhost", "The directory server port must be a number between 1 and 65535, not \"0\"."},
        {80, 5100, "localhost", "The server port must be a number between 1024 and 65535, not \"80\"."},
        {0, 5100, "localhost", "The server port must be a number between 1024 and 65535, not \"0\"."},
        // What is kept as it was passes, whatever it is; a port above 32767 travels negative.
        {99, 5100, "localhost", ""},
        {-536, 5100, "ds.example.test", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        CAXRequestServerDbOptions read;
        auto r = Send(read);
        CAXRequestSaveServerDbOptions save;
        save.m_options = std::move(dynamic_cast<CAXRequestServerDbOptionsResp&>(*r).m_options);
        // A harmless change to the options that betrays a partial save: if the network settings
        // are refused, this text must not reach the stored options either.
        save.m_options->m_webWelcomeText = "changed";
        save.m_serverPort = c.serverPort;
        save.m_directoryPort = c.directoryPort;
        save.m_directoryAddress = c.address;
        auto answer = Send(save);
        if (*c.said == '\0') {
            EXPECT_EQ(answer->GetStatus(), 0);
            continue;
        }
        EXPECT_EQ(answer->GetStatus(), 11);
        EXPECT_EQ(std::string(answer->GetText().GetCString()), c.said);
        std::string pending;
        services_->registry.GetValue("RebootDirectoryServerAddress", pending);
        EXPECT_EQ(pending, "localhost");
        EXPECT_NE(std::string(services_->options.m_webWelcomeText.GetCString()), "changed") << "nothing saved";
    }
    std::string port;
    services_->registry.GetValue("RebootServerPort", port);
    // This comes from the last row, with -536 turned back into 65000 before it was stored.
    EXPECT_EQ(port, "65000");
}

TEST_F(AdminSessionTest, ACancelledCreationIsRemovedAndSoIsOneTheSessionLeftForTheNext) {
    ASSERT_EQ(CreateStatus("First"), 0);
    // Cancelled: DeleteDataBase of record id -1 removes it, once.
    CAXRequestDeleteDataBase cancel;
    cancel.m_recordId = -1;
    auto r = Send(cancel);
    EXPECT_EQ(r->GetStatus(), 0);
    EXPECT_EQ(services_->removed, std::vector<std::string>{"First"});
    // The first cancel cleared the pending creation, so a repeated one finds nothing and cannot
    // remove a folder twice.
    EXPECT_EQ(Send(cancel)->GetStatus(), 255) << "nothing left to cancel";
    // Left without its settings, it goes before the session's next creation.
    ASSERT_EQ(CreateStatus("Second"), 0);
    // Creating Third is what removes Second: it was neither cancelled nor put on the list.
    ASSERT_EQ(CreateStatus("Third"), 0);
    EXPECT_EQ(services_->removed, (std::vector<std::string>{"First", "Second"}));
    // Put on the list, it stays.
    CAXRequestAddEditDataBase save;
    save.m_project = std::make_unique<CAXDbProject>();
    save.m_project->m_recordId = -1;
    // The trailing dot and space are deliberate. The folder created was "Third", and the two must
    // still count as the same one, or the listed project would stay pending and the next creation
    // would remove it.
    save.m_project->m_folder = "Third. ";
    save.m_project->m_description = "Third";
    EXPECT_EQ(Send(save)->GetStatus(), 0);
    EXPECT_EQ(Send(cancel)->GetStatus(), 255);
    ASSERT_EQ(CreateStatus("Fourth"), 0);
    // Unchanged, so creating Fourth did not take Third, which is on the list by now.
    EXPECT_EQ(services_->removed, (std::vector<std::string>{"First", "Second"}));
}

TEST_F(AdminSessionTest, APasswordChangeSendsThePasswordTheAdministratorLoggedOnWith) {
    // A directory server that can be reached, answers the log-on with 148 and accepts password
    // changes, recording login, new and old password in that order.
    struct Recording : ax::testing::FakeAdminServices {
        bool CanLogOnToDirectoryServer() override { return true; }
        uint8_t DirectoryAdminLogon(const std::string&, const std::string&, const std::string&) override {
            return 148;
        }
        uint8_t ChangeDirectoryPassword(const std::string& login, const std::string& fresh,
                                        const std::string& old, std::string*) override {
            changes.push_back(login + "|" + fresh + "|" + old);
            return 0;
        }
        std::vector<std::string> changes;
    } services;
    CAXAdminSession session(services);
    CAXRequestAdminLogon logon;
    logon.m_loginName = "boss";
    logon.m_password = "Expired1";
    // The log-on ends with a status other than 0, yet the session must keep the name and password,
    // since the change request below brings only the new password.
    EXPECT_EQ(session.HandleRequest(logon)->GetStatus(), 148);
    CAXRequestAdminUserChangePassword change;
    for (const char* fresh : {"Fresh1", "Fresh2"}) {
        change.m_newPassword = fresh;
        EXPECT_EQ(session.HandleRequest(change)->GetStatus(), 0);
    }
    // The second change sends Fresh1 as the old password: after a successful change the session
    // has to replace the one it keeps, or the next change would still offer Expired1.
    EXPECT_EQ(services.changes, (std::vector<std::string>{"boss|Fresh1|Expired1", "boss|Fresh2|Fresh1"}));
}

TEST_F(AdminSessionTest, LogPageMapsItsSortColumnAndDefaultsThePageSize) {
    CAXRequestAdminFilteredLogList page;
    page.m_level = 3;
    page.m_comparison = 1;
    page.m_sortColumn = 5;
    page.m_descending = 1;
    auto r = Send(page);
    ASSERT_EQ(r->GetStatus(), 0);
    // Level 3 and comparison 1 arrive unchanged, the page size left open becomes 500, sort column
    // 5 arrives as 6, and the last 1 is the descending mark.
    EXPECT_EQ(services_->lastPage, (std::vector<int32_t>{3, 1, 0, 500, 6, 1}));
    auto& answer = dynamic_cast<CAXRequestAdminFilteredLogListResp&>(*r);
    EXPECT_EQ(answer.m_total, 3);
    ASSERT_EQ(answer.m_pageDates.size(), 1u);
    // The level list in the answer has the requested level selected, so a client can show the
    // filter it asked for.
    EXPECT_EQ(answer.m_levels->GetSelectedIndex(), answer.m_levels->FindId(3));
    // The wire form reads back.
    auto buffer = answer.ToBuffer();
    CAXRequestAdminFilteredLogListResp copy;
    ASSERT_TRUE(copy.FromBuffer(*buffer));
    EXPECT_EQ(copy.m_total, 3);
    EXPECT_EQ(copy.m_pageSize, 500);
    EXPECT_EQ(copy.m_pageDates.size(), 1u);

    // Column 9 has no counterpart, so the sort falls back to 1 and the request is not refused.
    page.m_sortColumn = 9;
    Send(page);
    EXPECT_EQ(services_->lastPage[4], 1);
}

TEST_F(AdminSessionTest, AdministratorListIsSavedFromTheRequest) {
    CAXRequestSaveCancelAdminUsers save;
    // The list may come from the request or from an edit opened earlier; with neither, the answer
    // is 7. The same request object then succeeds once it carries a list.
    EXPECT_EQ(Send(save)->GetStatus(), 7) << "no list in the request and none edited";
    save.m_admins = std::make_unique<CNVUserList>();
    auto* user = static_cast<CNVUser*>(save.m_admins->CreateItem());
    user->LoginName = "boss";
    save.m_admins->InsertIfNotNull(user);
    EXPECT_EQ(Send(save)->GetStatus(), 0);
    EXPECT_EQ(services_->admins, (std::vector<std::string>{"boss"}));
}

TEST_F(AdminSessionTest, SimpleRequestsAndTheUnknown) {
    CAXRequestAdminServerStartupStatus startup;
    auto r = Send(startup);
    EXPECT_EQ(dynamic_cast<CAXRequestAdminServerStartupStatusResp&>(*r).m_status, 5);
    CAXRequestAdminUserWithNoPassword noPassword;
    r = Send(noPassword);
    EXPECT_EQ(dynamic_cast<CAXRequestAdminUserWithNoPasswordResp&>(*r).m_recordId, 7);
    CAXRequestAdminLogoff logoff;
    logoff.m_stopWarning = 1;
    EXPECT_EQ(Send(logoff)->GetStatus(), 0);
    EXPECT_TRUE(services_->stoppedWarning);
    // Logging off replaces the user name, so later actions of this session are not recorded under
    // the old one.
    EXPECT_EQ(session_->GetUserName(), "Admin Session Logged Out");
    CAXRequestDeleteDataBase gone;
    gone.m_recordId = 12;
    r = Send(gone);
    // The answer uses the response class of adding and editing a project but keeps the type of the
    // request, so a client has to go by the type.
    EXPECT_EQ(r->GetType(), kAXTypeDeleteDataBase);
    EXPECT_EQ(r->GetStatus(), 255);
    EXPECT_STREQ(dynamic_cast<CAXRequestAddEditDataBaseResp&>(*r).m_text.GetCString(),
                 "<unknown path location>");
    // A valid request type that this session does not handle, which still gets a response object
    // and not null.
    CAXRequestGetAboutText unknownHere;
    r = Send(unknownHere);
    EXPECT_EQ(r->GetStatus(), 16);
    EXPECT_STREQ(r->GetText().GetCString(), "Unhandled Request!.");
}

}  // namespace
