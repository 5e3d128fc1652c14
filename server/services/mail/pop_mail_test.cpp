/*
 * Drives whole mailbox runs against a server on the loopback address and checks what reached the
 * decoders, what stayed in the mailbox, what was kept aside and what was logged. Tests about the
 * mailbox's final state use a POP3 test server; those that need a particular reply or the exact
 * command sequence use a scripted peer, which answers through the fixture's Reply. The fixture's
 * importer records messages instead of saving them. A server must be started before the run,
 * because the run needs its port, and the recorded lines, messages and log are examined
 * afterwards.
 */
#include "server/services/mail/pop_mail.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server/cache/ambrix_db_cache.h"
#include "server/db/project/db_builder.h"
#include "server/services/mail/project_cache_test_helpers.h"
#include "testing/log_recorder.h"
#include "testing/mail_servers.h"
#include "testing/scripted_peer.h"
#include "testing/temp_folder.h"

namespace {

using ax::testing::ScriptedPeer;

constexpr const char* kAccount = "alice";
constexpr const char* kPopPassword = "S3cret-Pop";

// The run with decoders that only record what they are handed; a message
// holding failText fails to import.
class RecordingImport : public CImportingEmail {
public:
    // The cache is borrowed, so it must outlive this object.
    explicit RecordingImport(CAmbrixDbCache* cache) : cache_(cache) {}
    CAmbrixDbCache* GetDbCache() override { return cache_; }
    // Declining here and in DecodeUU lets every message that reaches the decoders fall through to
    // ImportPlainMessage, the one place that records.
    int32_t DecodeMime(const char*, int32_t) override { return 0; }
    int32_t DecodeUU(const char*, int32_t) override { return 0; }
    int32_t ImportPlainMessage(const char* data, int32_t length) override {
        // The explicit length copies the whole message, embedded zero bytes included, so the
        // record stays valid after the run drops its buffer.
        messages.emplace_back(data, static_cast<size_t>(length));
        // An empty failText has to be excluded first, since searching for an empty string succeeds
        // in any message and would fail them all.
        if (!failText.empty() && messages.back().find(failText) != std::string::npos) SetImportFailed();
        // The message counts as taken even when it failed; the failure travels only through the
        // flag set above.
        return 1;
    }

    std::vector<std::string> messages;
    std::string failText;

private:
    CAmbrixDbCache* cache_;
};

// The result ends with CR LF, which Reply relies on when it appends the terminating dot line.
std::string Mail(const std::string& subject, const std::string& body) {
    return "From: \"Bob Smith\" <bob@example.com>\r\nTo: support@example.com\r\nSubject: " + subject +
           "\r\n\r\n" + body + "\r\n";
}

class POP3ImportTest : public mail_testing::ProjectCacheTest {
protected:
    void SetUp() override {
        ProjectCacheTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the importer would be built on a cache that may not exist.
        if (HasFatalFailure()) return;
        import_ = std::make_unique<RecordingImport>(cache_.get());
    }
    void TearDown() override {
        // The importer goes first because it holds a plain pointer to the cache that the base
        // fixture manages.
        import_.reset();
        ProjectCacheTest::TearDown();
    }
    bool Run(uint16_t port, const char* password = kPopPassword) {
        // A silent greeting costs a second; an answer ends every wait at once.
        return import_->ImportDefects("127.0.0.1", port, kAccount, password, 1, 5);
    }
    std::vector<std::string> AsideFiles() {
        std::vector<std::string> files;
        std::error_code error;
        // With the error code, a folder that was never created gives an empty list instead of an
        // exception. The order of the files is unspecified, so tests should not rely on it.
        for (const auto& entry : std::filesystem::directory_iterator(cache_->GetDirectory() + "Email_NotImported", error))
            files.push_back(Slurp(entry.path().string()));
        return files;
    }

    // A scripted mailbox holding the mails; replies by command.
    void ScriptMailbox(std::vector<std::string> mails, std::map<std::string, std::string> overrides = {},
                       std::string greeting = "+OK ready\r\n") {
        // Mails and overrides are stored before the peer starts, because its handler reads them
        // through this object for each command.
        mails_ = std::move(mails);
        overrides_ = std::move(overrides);
        ASSERT_TRUE(peer_.Start(std::move(greeting), [this](const std::string& line, int) { return Reply(line); }));
    }
    std::string Reply(const std::string& line) {
        // Overrides match the complete command line, so "RETR 2" changes the reply for the second
        // mail and leaves "RETR 1" alone.
        if (auto it = overrides_.find(line); it != overrides_.end()) return it->second;
        const std::string verb = line.substr(0, 4);
        if (verb == "CAPA") return "-ERR no capabilities\r\n";
        if (verb == "STAT") return "+OK " + std::to_string(mails_.size()) + " 100\r\n";
        // The number starts after the four-letter verb and a blank: "RETR 2" gives 2, while a bare
        // "QUIT" gives 0. LIST and RETR need a number from 1 to the mail count, otherwise at()
        // throws.
        const int n = line.size() > 5 ? std::atoi(line.c_str() + 5) : 0;
        if (verb == "LIST") return "+OK " + std::to_string(n) + " " + std::to_string(mails_.at(n - 1).size()) + "\r\n";
        // The mail is sent as it stands, without dot stuffing. It must end with CR LF so that the
        // final dot has a line of its own.
        if (verb == "RETR") return "+OK\r\n" + mails_.at(n - 1) + ".\r\n";
        if (verb == "QUIT") return "+OK bye\r\n";
        // USER, PASS and DELE end up here, so a scripted mailbox accepts any credentials.
        return "+OK\r\n";
    }
    std::vector<std::string> Commands() {
        std::vector<std::string> verbs;
        // Arguments are cut off at the first blank; a command without one is kept whole, because
        // substr then runs to the end.
        for (const std::string& line : peer_.Lines()) verbs.push_back(line.substr(0, line.find(' ')));
        return verbs;
    }

    std::unique_ptr<RecordingImport> import_;
    ScriptedPeer peer_;
    std::vector<std::string> mails_;
    std::map<std::string, std::string> overrides_;
};

// ---------------------------------------------------------------- a real server

TEST_F(POP3ImportTest, ARealMailboxIsEmptiedOnceAndTheSecondRunTakesNothing) {
    ax::testing::Pop3TestServer server(dir_);
    ASSERT_TRUE(server.Start(kAccount, kPopPassword)) << server.Log();
    ASSERT_TRUE(server.Deliver(Mail("First", "one")));
    ASSERT_TRUE(server.Deliver(Mail("Second", ".a line with a leading dot\r\n..two dots")));
    ASSERT_TRUE(server.Deliver(Mail("Third", "three")));

    EXPECT_TRUE(Run(server.Port())) << log_.AllText() << server.Log();
    ASSERT_EQ(import_->messages.size(), 3u) << log_.AllText();
    // Checks both directions of dot handling: "..two dots" travels as "...two dots" and must lose
    // exactly one dot on arrival.
    EXPECT_NE(import_->messages[1].find("\r\n.a line with a leading dot\r\n..two dots\r\n"), std::string::npos)
        << import_->messages[1];
    EXPECT_EQ(import_->TakenCount(), 3);
    EXPECT_EQ(server.CountMails(), 0);

    import_->messages.clear();
    EXPECT_FALSE(Run(server.Port()));
    EXPECT_TRUE(import_->messages.empty());
}

TEST_F(POP3ImportTest, AMailThatFailsToImportIsKeptAsideAndTheOthersGoOn) {
    ax::testing::Pop3TestServer server(dir_);
    ASSERT_TRUE(server.Start(kAccount, kPopPassword)) << server.Log();
    ASSERT_TRUE(server.Deliver(Mail("Poison", "cannot be saved")));
    ASSERT_TRUE(server.Deliver(Mail("Fine", "imports")));
    import_->failText = "Poison";
    Run(server.Port());
    EXPECT_EQ(import_->messages.size(), 2u);
    EXPECT_EQ(server.CountMails(), 0) << "the mailbox is not blocked by the mail that failed";
    const auto aside = AsideFiles();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_NE(aside[0].find("Subject: Poison"), std::string::npos);
    EXPECT_EQ(log_.Count("The email message could not be imported.  It was kept as "), 1) << log_.AllText();
}

TEST_F(POP3ImportTest, CredentialsGoOnlyOverStlsWhenTheServerOffersIt) {
    ax::testing::Pop3TestServer server(dir_);
    ASSERT_TRUE(server.Start(kAccount, kPopPassword, true)) << server.Log();
    ASSERT_TRUE(server.Deliver(Mail("Secure", "over TLS")));
    EXPECT_TRUE(Run(server.Port())) << log_.AllText();
    EXPECT_EQ(import_->messages.size(), 1u);
    // A session in plain text would also deliver the mail, so the server's log has to show that
    // TLS was used.
    EXPECT_NE(server.Log().find("TLS"), std::string::npos) << server.Log();
}

TEST_F(POP3ImportTest, AWrongPasswordAbortsWithoutLoggingIt) {
    ax::testing::Pop3TestServer server(dir_);
    ASSERT_TRUE(server.Start(kAccount, kPopPassword)) << server.Log();
    ASSERT_TRUE(server.Deliver(Mail("Kept", "stays")));
    Run(server.Port(), "Wr0ng-Password");
    EXPECT_TRUE(import_->Aborted());
    // The failed command is named in the log by its verb alone, which keeps its argument out.
    EXPECT_EQ(log_.Count("Command='PASS'"), 1) << log_.AllText();
    EXPECT_EQ(log_.AllText().find("Wr0ng-Password"), std::string::npos);
    EXPECT_EQ(server.CountMails(), 1);
}

// ---------------------------------------------------------------- scripted servers

TEST_F(POP3ImportTest, GreetingsDecideWhetherTheRunGoesOn) {
    {
        // No greeting within the wait: taken as positive.
        ScriptMailbox({}, {}, ScriptedPeer::kNothing);
        // False because STAT reports no messages, not because the run failed.
        EXPECT_FALSE(Run(peer_.Port()));
        EXPECT_EQ(Commands(), (std::vector<std::string>{"CAPA", "USER", "PASS", "STAT", "QUIT"}));
    }
    ScriptedPeer refusing;
    // Every command would be answered positively, so only the greeting can end this run.
    ASSERT_TRUE(refusing.Start("-ERR go away\r\n", [](const std::string&, int) { return std::string("+OK\r\n"); }));
    Run(refusing.Port());
    // The logged response lacks the leading "-", which the client consumes as the status
    // character.
    EXPECT_EQ(log_.Count("Error importing defects via email.  GetExtraResponse failed with response string = ERR go "
                         "away"),
              1)
        << log_.AllText();
    EXPECT_FALSE(refusing.Received("USER"));
}

TEST_F(POP3ImportTest, AnEmptyMailboxAndAnEmptyListingFetchNothing) {
    // STAT counts one mail but its listing gives size 0, so the run reports a non-empty mailbox
    // yet sends neither RETR nor DELE.
    ScriptMailbox({"Subject: x\r\n\r\nbody\r\n"}, {{"LIST 1", "+OK 1 0\r\n"}});
    EXPECT_TRUE(Run(peer_.Port()));
    EXPECT_TRUE(import_->messages.empty());
    EXPECT_EQ(Commands(), (std::vector<std::string>{"CAPA", "USER", "PASS", "STAT", "LIST", "QUIT"}));
}

TEST_F(POP3ImportTest, AnOverlongLineIsLoggedAndItsMailKeptAside) {
    // One character over kMaxLineLength, which does not count CR LF.
    const std::string longLine(1001, 'x');
    ScriptMailbox({Mail("Long", longLine), Mail("Short", "fine")});
    EXPECT_TRUE(Run(peer_.Port()));
    EXPECT_EQ(log_.Count("Unable to process email import data because the SMTP line is too long.  Length is 1001"), 1)
        << log_.AllText();
    // The overlong mail never reaches the recording decoder, yet it is deleted below because the
    // aside copy holds it.
    ASSERT_EQ(import_->messages.size(), 1u);
    EXPECT_NE(import_->messages[0].find("Subject: Short"), std::string::npos);
    const auto aside = AsideFiles();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_NE(aside[0].find(longLine), std::string::npos);
    EXPECT_TRUE(peer_.Received("DELE 1"));
    EXPECT_TRUE(peer_.Received("DELE 2"));
    EXPECT_TRUE(peer_.Received("QUIT"));
}

TEST_F(POP3ImportTest, AnAbortedRunStillQuitsSoOnlyWhatWasTakenIsDeleted) {
    struct Case {
        const char* command;
        std::string reply;
    };
    // Each case breaks the run at the second mail, after the first was taken: a refused fetch, a
    // body that never ends, and a refused deletion.
    const Case cases[] = {
        {"RETR 2", "-ERR gone\r\n"},
        // Stops in the middle of the message and stays silent.
        {"RETR 2", "+OK\r\nSubject: half\r\n"},
        {"DELE 2", "-ERR cannot\r\n"},
    };
    for (const Case& c : cases) {
        ScriptedPeer peer;
        std::vector<std::string> mails = {Mail("One", "1"), Mail("Two", "2"), Mail("Three", "3")};
        mails_ = mails;
        overrides_ = {{c.command, c.reply}};
        ASSERT_TRUE(peer.Start("+OK\r\n", [this](const std::string& line, int) { return Reply(line); }));
        // A new importer for each case starts with its abort flag clear.
        RecordingImport import(cache_.get());
        import.ImportDefects("127.0.0.1", peer.Port(), kAccount, kPopPassword, 1, 1);
        EXPECT_TRUE(import.Aborted()) << c.command;
        EXPECT_TRUE(peer.Received("DELE 1"));
        EXPECT_FALSE(peer.Received("RETR 3")) << c.command;
        // QUIT must be the last line, since a POP3 server carries out the pending DELE 1 only when
        // the session ends that way.
        EXPECT_EQ(peer.Lines().back(), "QUIT") << c.command;
    }
    // The log spans all three cases, and only the refused DELE comes after a successful import,
    // hence one entry.
    EXPECT_EQ(log_.Count("The defect was imported, but the email message could not be deleted from the mail "
                         "server."),
              1);
}

TEST_F(POP3ImportTest, AccountsThatWouldBreakTheCommandLineAreRefused) {
    ScriptMailbox({});
    // Sent unchecked, this name would become two lines, "USER alice" and "DELE 1", and the second
    // would be a command of its own.
    import_->ImportDefects("127.0.0.1", peer_.Port(), "alice\r\nDELE 1", kPopPassword, 5, 5);
    EXPECT_FALSE(peer_.Received("USER"));
    EXPECT_FALSE(peer_.Received("DELE"));
    EXPECT_EQ(log_.Count("The POP3 account name or password cannot be sent"), 1);
}

}  // namespace
