/*
 * Exercises the SMTP sender at three levels: its static routines against known vectors, whole
 * mails against a real test server, and odd or failing replies against a scripted host. The
 * scripted tests fill an SmtpScript, whose Reply answers the lines the peer receives, then connect
 * and send through the fixture's one CSMTPMail. The real-server tests read back the stored mail,
 * either raw or as a mail program shows it. A script must be in place before its peer starts, and
 * Connect must succeed before a message is sent.
 */
#include "server/services/mail/smtp_mail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/common/run_process.h"
#include "server/db/serverdb/mail_queue_records.h"
#include "testing/log_recorder.h"
#include "testing/mail_servers.h"
#include "testing/scripted_peer.h"
#include "testing/temp_folder.h"

namespace {

using ax::testing::ScriptedPeer;

constexpr const char* kUser = "mailer";
// ThePasswordStaysOutOfErrorTextsAndTheLog searches texts for this value, so it has to remain a
// string that no error text or log line holds by chance.
constexpr const char* kSmtpPassword = "Sup3r-Secret";

// A queued message as the maintenance thread hands it over.
std::unique_ptr<CAXMailMessage> MakeMessage(const char* subject, const char* body, bool html,
                                            std::vector<const char*> recipients = {"ann@example.com"}) {
    auto message = std::make_unique<CAXMailMessage>();
    message->m_senderName = "Ambrix Server";
    message->m_senderAddress = "ambrix@example.com";
    message->m_subject = subject;
    message->m_body = body;
    message->m_html = html ? 1 : 0;
    // Each recipient gets the same display name, so tests that need another one change it
    // afterwards through m_recipients, whose GetAt counts from 1.
    for (const char* address : recipients) message->AddRecipient("Ann Lee", address, 1, 1);
    message->PrepareForSending();
    return message;
}

// A host that greets and answers every command as a willing SMTP server
// does, except where the test's table says otherwise.
struct SmtpScript {
    std::string greeting = "220 scripted ESMTP\r\n";
    // A reply of several lines has a hyphen after the code on each line but the last. AUTH PLAIN
    // is offered here, yet tests that give no user name never log in.
    std::string ehlo = "250-scripted\r\n250 AUTH PLAIN\r\n";
    // An entry replaces the default reply for its key; the value must carry its own CR LF.
    std::map<std::string, std::string> replies;  // by command verb (or the whole line)
    // True between the 354 reply and the lone full stop, while lines are mail text and not
    // commands.
    bool inData = false;

    // Answers one received line and keeps the state of the DATA phase. The state is checked first,
    // so that a line of mail text that happens to begin with a command word gets no reply.
    std::string Reply(const std::string& line) {
        if (inData) {
            if (line == ".") {
                inData = false;
                return Find(".", "250 queued\r\n");
            }
            return ScriptedPeer::kNothing;
        }
        const std::string verb = line.substr(0, line.find_first_of(" :"));
        if (verb == "EHLO") return Find("EHLO", ehlo);
        if (verb == "DATA") {
            const std::string reply = Find("DATA", "354 go ahead\r\n");
            // Only a reply that begins with 354 opens the data phase. After a scripted "554 no
            // data" the next line is again read as a command, as a real host would do.
            inData = reply.rfind("354", 0) == 0;
            return reply;
        }
        if (verb == "QUIT") return Find("QUIT", "221 bye\r\n");
        if (verb == "AUTH") return Find("AUTH", "235 ok\r\n");
        // The whole line is looked up before its verb, so that one recipient can be refused while
        // the other still gets the default. EHLO, DATA, QUIT and AUTH have returned by now and can
        // be scripted by verb only.
        if (auto it = replies.find(line); it != replies.end()) return it->second;
        return Find(verb, "250 ok\r\n");
    }
    std::string Find(const std::string& key, const std::string& fallback) {
        auto it = replies.find(key);
        return it != replies.end() ? it->second : fallback;
    }
};

// The members are destroyed in reverse order: the sender closes its connection first, then the
// peer goes, and only then the script that the peer's handler reads through this. Keep script_
// declared before peer_.
class SMTPMailTest : public ax::testing::TempFolderTest {
protected:
    // Starts the scripted host.
    void Script(SmtpScript script) {
        // The script has to be stored before Start, because the greeting and the handler both read
        // script_ and not the parameter.
        script_ = std::move(script);
        ASSERT_TRUE(peer_.Start(script_.greeting, [this](const std::string& line, int) {
            return script_.Reply(line);
        }));
    }
    bool ConnectToPeer(const char* user = "", const char* password = "") {
        // An empty user name makes Connect skip authentication, whatever the host offers.
        return smtp_.Connect("127.0.0.1", peer_.Port(), user, password);
    }
    bool SendTo(const SmtpScript& script, CAXMailMessage& message) {
        Script(script);
        // The message is not tried when the connection fails, so a false result can come from
        // either step; tests tell them apart by the error code or by the lines the peer received.
        return ConnectToPeer() && smtp_.SendMailMessage(message);
    }
    // Sends the message to the real test server, and gives the mail it
    // stored as received and as a mail program shows it.
    void SendAndShow(ax::testing::SmtpTestServer& server, CAXMailMessage& message, ax::testing::ShownMail* shown,
                     std::string* data) {
        // An ASSERT that fails here leaves only this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(smtp_.Connect("127.0.0.1", server.Port(), "", ""));
        ASSERT_TRUE(smtp_.SendMailMessage(message)) << smtp_.GetErrorText().GetCString();
        smtp_.Quit();
        const auto mails = server.Mails();
        // One server may take several mails in a test; the newest is the last, and it is the one
        // shown.
        ASSERT_FALSE(mails.empty());
        *data = mails.back().data;
        std::string why;
        ASSERT_TRUE(ax::testing::ShowAsMailProgram(mails.back().path, shown, &why)) << why;
    }
    // The length of the longest line of a mail's data, without its line end.
    static size_t LongestLine(const std::string& data) {
        // For "ab\r\ncdef" the first pass measures 0 to 2, the second starts at 4 and measures 4
        // characters up to the end of the data, and the next start, 10, ends the loop. Only CR LF
        // ends a line; a lone LF counts as part of it.
        size_t longest = 0;
        for (size_t at = 0, end; at < data.size(); at = end + 2) {
            end = data.find("\r\n", at);
            if (end == std::string::npos) end = data.size();
            longest = std::max(longest, end - at);
        }
        return longest;
    }

    ax::testing::LogRecorder log_;
    SmtpScript script_;
    ScriptedPeer peer_;
    CSMTPMail smtp_;
};

// ---------------------------------------------------------------- routines

TEST(SMTPRoutinesTest, Base64FollowsTheStandardVectors) {
    // Lengths 0 to 6 reach each remainder of three twice or more, and so the endings with two, one
    // and no padding characters.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, encoded] : cases) {
        char out[16];
        // Starts at -1 so that a routine that fails to set the length is noticed, even for the
        // empty text, whose length is 0.
        int32_t length = -1;
        ASSERT_EQ(Base64Encode(reinterpret_cast<const uint8_t*>(plain.data()), static_cast<int32_t>(plain.size()),
                               out, sizeof out, &length),
                  static_cast<int32_t>(encoded.size()));
        EXPECT_EQ(std::string(out, static_cast<size_t>(length)), encoded);
        // The longest encoded case has 8 characters, for which the decoder asks 8 * 3 / 4 + 1 = 7
        // bytes, the closing NUL included.
        uint8_t back[16];
        ASSERT_EQ(Base64Decode(encoded.c_str(), static_cast<int32_t>(encoded.size()), back, &length), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(back), static_cast<size_t>(length)), plain);
    }
    // Four bytes need 8 characters, so a buffer of 7 is one too small and the result is -2.
    char small[7];
    EXPECT_EQ(Base64Encode(reinterpret_cast<const uint8_t*>("foob"), 4, small, sizeof small, nullptr), -2);
    uint8_t out[16];
    int32_t length = 0;
    // The length counts the leading "+ ", so 6 stands for two skipped characters and four that
    // decode to three bytes.
    EXPECT_EQ(Base64Decode("+ Zm9v", 6, out, &length), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "foo");
    EXPECT_EQ(Base64Decode("Zm$v", 4, out, &length), -1);
    EXPECT_EQ(Base64Decode("\rZm9v", 5, out, &length), -1);
}

TEST(SMTPRoutinesTest, HmacMd5MatchesTheRfc2104Vector) {
    uint8_t key[16];
    std::memset(key, 0x0b, sizeof key);
    uint8_t digest[16];
    // The text length is 8, without the literal's closing NUL; counting it would give another
    // digest.
    HmacMD5(reinterpret_cast<const uint8_t*>("Hi There"), 8, key, 16, digest);
    const uint8_t expected[16] = {0x92, 0x94, 0x72, 0x7a, 0x36, 0x38, 0xbb, 0x1c,
                                  0x13, 0xf4, 0x8e, 0xf8, 0x15, 0x8b, 0xfc, 0x9d};
    EXPECT_EQ(std::memcmp(digest, expected, 16), 0);
}

TEST(SMTPRoutinesTest, TheHostsOrderChoosesTheMechanism) {
    // The replies have the form ReadReply gives them: line texts without codes, joined by LF. In
    // the first case DIGEST-MD5 is passed over as unsupported and LOGIN stands before PLAIN, so
    // the result is 2; in the third the order is reversed and it is 1. A list with nothing
    // supported gives -1, while a missing or empty list gives 0.
    const std::vector<std::pair<const char*, int32_t>> cases = {
        {"mail.example.com\nAUTH DIGEST-MD5 LOGIN PLAIN\nHELP", 2},
        {"mail.example.com\nAUTH CRAM-MD5 PLAIN", 3},
        {"mail.example.com\nAUTH PLAIN LOGIN", 1},
        {"mail.example.com\nAUTH GSSAPI", -1},
        {"mail.example.com\nSIZE 1000", 0},
        // AUTH= on a line that is not the last: no authentication.
        {"mail.example.com\nAUTH=LOGIN\nHELP", 0},
        // The same as the last line: its mechanisms count.
        {"mail.example.com\nAUTH=LOGIN", 2},
        {"mail.example.com\nAUTH ", 0},
    };
    for (const auto& [reply, expected] : cases)
        EXPECT_EQ(CSMTPMail::SelectAuthMechanism(CAXString(reply)), expected) << reply;
}

// ---------------------------------------------------------------- a real server

TEST_F(SMTPMailTest, ARealServerReceivesPlainMailAfterAuthentication) {
    // Leaving out one mechanism forces the other: without LOGIN the sender must use PLAIN (1),
    // without PLAIN it must use LOGIN (2). Server, folder and sender are new in each pass, so the
    // count of one mail holds both times.
    for (const char* excluded : {"LOGIN", "PLAIN"}) {
        ax::testing::TempFolder folder("ax_smtp");
        ax::testing::SmtpTestServer server(folder.Path());
        ASSERT_TRUE(server.Start({kUser, kSmtpPassword, false, excluded}));
        CSMTPMail smtp;
        ASSERT_TRUE(smtp.Connect("127.0.0.1", server.Port(), kUser, kSmtpPassword)) << smtp.GetErrorText().GetCString();
        EXPECT_EQ(smtp.GetAuthMechanismUsed(), std::strcmp(excluded, "LOGIN") == 0 ? 1 : 2);
        // The body mixes CR LF, a lone LF and a lone CR, and each must arrive as CR LF. The full
        // stop that begins a line is doubled on the way and single again in the stored mail.
        auto message = MakeMessage("Defect 12 changed",
                                   "First line\r\nSecond line\n.starts with a dot\rLast", false,
                                   {"ann@example.com", "bob@example.com"});
        ASSERT_TRUE(smtp.SendMailMessage(*message)) << smtp.GetErrorText().GetCString();
        smtp.Quit();

        const auto mails = server.Mails();
        ASSERT_EQ(mails.size(), 1u);
        EXPECT_EQ(mails[0].login, kUser);
        EXPECT_EQ(mails[0].from, "ambrix@example.com");
        EXPECT_EQ(mails[0].to, (std::vector<std::string>{"ann@example.com", "bob@example.com"}));
        const std::string& data = mails[0].data;
        EXPECT_NE(data.find("Subject: Defect 12 changed\r\n"), std::string::npos);
        EXPECT_NE(data.find("From: \"Ambrix Server\" <ambrix@example.com>\r\n"), std::string::npos);
        // With more than one recipient the To header is folded after the comma, and the next line
        // begins with a blank, which marks it as a continuation.
        EXPECT_NE(data.find("To: \"Ann Lee\" <ann@example.com>,\r\n \"Ann Lee\" <bob@example.com>\r\n"),
                  std::string::npos);
        EXPECT_NE(data.find("X-Mailer: Ambrix SMTP\r\n"), std::string::npos);
        // The body is ASCII with short lines, so no transfer encoding line may stand between the
        // Content-Type line and the blank line.
        EXPECT_NE(data.find("MIME-Version: 1.0\r\nContent-Type: text/plain; charset=windows-1252\r\n\r\nFirst "
                            "line\r\nSecond line\r\n.starts with a dot\r\nLast\r\n"),
                  std::string::npos)
            << data;
    }
}

TEST_F(SMTPMailTest, ARealServerReceivesHtmlMailAsTwoAlternatives) {
    ax::testing::SmtpTestServer server(dir_);
    ASSERT_TRUE(server.Start({}));
    ASSERT_TRUE(smtp_.Connect("127.0.0.1", server.Port(), "", ""));
    // The body has tags, entities and a tag right after a full stop that begins a line, so that
    // the text part and the HTML part both have a line that needs its full stop doubled.
    auto message = MakeMessage("Status report", "<b>Defect</b> 5 &lt;closed&gt; &amp; done\r\n.<i>x</i>", true);
    ASSERT_TRUE(smtp_.SendMailMessage(*message)) << smtp_.GetErrorText().GetCString();
    smtp_.Quit();
    const auto mails = server.Mails();
    ASSERT_EQ(mails.size(), 1u);
    const std::string& data = mails[0].data;
    EXPECT_NE(data.find("MIME-Version: 1.0\r\nContent-Type: multipart/alternative; "
                        "boundary=\"==NVAlternativeBoundary_$2003\"\r\n"),
              std::string::npos);
    // The text part is derived from the HTML: tags are dropped, &lt; and &gt; become characters,
    // and &amp; stays as it was.
    EXPECT_NE(data.find("--==NVAlternativeBoundary_$2003\r\nContent-Type: text/plain; charset=windows-1252\r\n\r\n"
                        "Defect 5 <closed> &amp; done\r\n.x\r\n\r\n--==NVAlternativeBoundary_$2003\r\n"),
              std::string::npos)
        << data;
    // The sender wraps the body in an HTML element itself. The boundary with two more hyphens at
    // its end closes the last part.
    EXPECT_NE(data.find("Content-Type: text/html; charset=windows-1252\r\n\r\n<HTML><b>Defect</b> 5 &lt;closed&gt; "
                        "&amp; done\r\n"
                        ".<i>x</i></HTML>\r\n--==NVAlternativeBoundary_$2003--\r\n"),
              std::string::npos)
        << data;
}

// The server's texts are Windows-1252: a mail program shows them as they
// were written, in the subject, the display names and the bodies of a plain
// and an HTML mail, with the lines a mail cannot carry as they are (8-bit
// characters, "=", a full stop that begins a line, blanks that end one, a
// line of 1,200 characters).
TEST_F(SMTPMailTest, MailProgramsShowTheTextsAsTheServerWroteThem) {
    ax::testing::SmtpTestServer server(dir_);
    ASSERT_TRUE(server.Start({}));
    const std::string longLine(1200, 'x');
    // The literal is split after \xDF because a hex escape takes in every hex digit that follows,
    // and the "e" would become part of it. The bytes are Windows-1252: \x80 is the euro sign, \x97
    // a dash, \x93 and \x94 the quotation marks.
    const std::string body = "Gr\xFC\xDF" "e aus K\xF6ln \x80 5 \x97 \x93q\x94\r\n=3D stays\r\n.starts with a dot\r\nends with "
                             "blanks  \r\n" + longLine + "\r\nlast";
    // The expected text is in UTF-8 with LF line ends, the form in which the shown mail is
    // compared.
    const std::string shownBody = "Grüße aus Köln € 5 — “q”\n=3D stays\n.starts with a dot\nends with blanks  \n" +
                                  longLine + "\nlast";
    for (const bool html : {false, true}) {
        SCOPED_TRACE(html ? "HTML" : "plain");
        auto message = MakeMessage("Gr\xFC\xDF" "e \x96 Defekt 5", body.c_str(), html);
        // Set after MakeMessage has prepared the message, and still expected in the From header.
        message->m_senderName = "Ambrix S\xFC" "d";
        message->m_recipients.GetAt(1)->m_name = "J\xFCrgen K\xF6hler";
        ax::testing::ShownMail shown;
        std::string data;
        ASSERT_NO_FATAL_FAILURE(SendAndShow(server, *message, &shown, &data));
        EXPECT_EQ(shown.mimeVersion, "1.0");
        EXPECT_EQ(shown.subject, "Grüße – Defekt 5");
        EXPECT_EQ(shown.from, "Ambrix Süd");
        EXPECT_EQ(shown.to, std::vector<std::string>{"Jürgen Köhler"});
        if (html) {
            EXPECT_EQ(shown.html, "<HTML>" + shownBody + "</HTML>");
        } else {
            // The last line ends as every line of a mail's data does.
            EXPECT_EQ(shown.plain, shownBody + "\n");
        }
        // No line of the data is longer than a mail line may be.
        EXPECT_LE(LongestLine(data), 78u) << data;
    }
}

// Headers a mail program reads back as they were meant, each line within
// the 78 characters a header line should keep to: a subject of sixty words
// (folded between words, double blanks kept), one that holds what looks like
// an encoded word, one of 1,200 characters without a blank, and the display
// names of forty recipients and a long one.
TEST_F(SMTPMailTest, LongHeadersAreFoldedAndReadBackWhole) {
    ax::testing::SmtpTestServer server(dir_);
    ASSERT_TRUE(server.Start({}));
    std::string sixtyWords = "Re:";
    // Word 30 has two blanks before it, so a fold that swallowed or added a blank would make the
    // subject differ when read back.
    for (int word = 1; word <= 60; ++word) sixtyWords += (word == 30 ? "  word" : " word") + std::to_string(word);
    const std::string longName = "Dr. Annabel Leonora Maximiliane Wilhelmina von und zu Hohenlohe-Langenburg";
    std::vector<std::string> addresses;
    for (int i = 1; i <= 40; ++i) addresses.push_back("user" + std::to_string(i) + "@example.com");
    std::vector<const char*> recipients;
    // The pointers are taken only after all addresses are in place, since a growing vector moves
    // its strings and would leave earlier pointers dangling. The addresses must also outlive the
    // loop below.
    for (const std::string& address : addresses) recipients.push_back(address.c_str());
    std::vector<std::string> names(39, "Ann Lee");
    names.push_back(longName);
    // The second subject must be encoded although it is plain ASCII, or a mail program would
    // decode the part that looks like an encoded word. The third has no blank at which it could be
    // folded.
    for (const std::string& subject : {sixtyWords, std::string("Literally =?utf-8?Q?x?= in a summary"),
                                       std::string(1200, 's')}) {
        SCOPED_TRACE(subject.substr(0, 40));
        auto message = MakeMessage(subject.c_str(), "Body.", false, recipients);
        message->m_recipients.GetAt(40)->m_name = longName.c_str();
        ax::testing::ShownMail shown;
        std::string data;
        ASSERT_NO_FATAL_FAILURE(SendAndShow(server, *message, &shown, &data));
        EXPECT_EQ(shown.subject, subject);
        EXPECT_EQ(shown.to, names);
        EXPECT_LE(LongestLine(data), 78u) << data;
    }
}

TEST_F(SMTPMailTest, CredentialsGoOnlyOverTheEncryptedConnection) {
    ax::testing::SmtpTestServer server(dir_);
    // The server takes AUTH only after STARTTLS.
    ASSERT_TRUE(server.Start({kUser, kSmtpPassword, true, ""}));
    // Success here already shows the order of the steps: had the sender tried to log in before
    // STARTTLS, this server would have refused it.
    ASSERT_TRUE(smtp_.Connect("127.0.0.1", server.Port(), kUser, kSmtpPassword)) << smtp_.GetErrorText().GetCString();
    EXPECT_TRUE(smtp_.UsedTls());
    auto message = MakeMessage("Über den Defekt", "Body", false);
    ASSERT_TRUE(smtp_.SendMailMessage(*message)) << smtp_.GetErrorText().GetCString();
    smtp_.Quit();
    const auto mails = server.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_TRUE(mails[0].tls);
    EXPECT_EQ(mails[0].login, kUser);
    // Not plain ASCII: the Subject travels as an encoded word.
    EXPECT_NE(mails[0].data.find("Subject: =?windows-1252?B?"), std::string::npos) << mails[0].data;
}

// A host whose certificate does not chain to what the server trusts, or is
// for another host than the one the settings name, gets neither the
// password nor the mail.
TEST_F(SMTPMailTest, AHostWhoseCertificateDoesNotCheckOutGetsNoCredentials) {
    struct Case {
        const char* what;
        bool trustAnotherCertificate;
        const char* host;
    };
    const Case cases[] = {
        {"a certificate nobody trusts", true, "127.0.0.1"},
        {"a certificate for another host", false, "localhost"},
    };
    // In the first case the server's own certificate is no longer the trusted one; in the second
    // it is trusted, but the name asked for is not the one it was issued to.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ax::testing::TempFolder folder;
        ax::testing::SmtpTestServer server(folder.Path());
        ASSERT_TRUE(server.Start({kUser, kSmtpPassword, true, ""}));
        if (c.trustAnotherCertificate) {
            std::string other;
            std::string key;
            // The second certificate gets a folder of its own, apart from what the server keeps in
            // the first.
            const std::string elsewhere = folder.Path() + "/elsewhere";
            ASSERT_TRUE(std::filesystem::create_directory(elsewhere));
            ASSERT_TRUE(ax::testing::MakeTestCertificate(elsewhere, &other, &key));
            // Must come after Start, which sets up the trust in the server's own certificate; this
            // call puts the other one in its place.
            ax::testing::TrustCertificate(other);
        }
        EXPECT_FALSE(smtp_.Connect(c.host, server.Port(), kUser, kSmtpPassword));
        // The text must name the certificate, which tells this failure from a refused login or a
        // host that cannot be reached.
        EXPECT_NE(std::string(smtp_.GetErrorText().GetCString()).find("certificate"), std::string::npos)
            << smtp_.GetErrorText().GetCString();
        EXPECT_FALSE(smtp_.IsConnected());
        EXPECT_TRUE(server.Mails().empty());
    }
}

// ---------------------------------------------------------------- scripted hosts

TEST_F(SMTPMailTest, AGreetingOtherThan220IsAFailedConnect) {
    SmtpScript script;
    script.greeting = "554 no service here\r\n";
    Script(script);
    EXPECT_FALSE(ConnectToPeer());
    EXPECT_FALSE(smtp_.IsConnected());
    EXPECT_EQ(smtp_.GetErrorCode(), 554);
    // The sender must give up on the greeting alone, before it says a word to the host.
    EXPECT_FALSE(peer_.Received("EHLO"));
    EXPECT_NE(std::string(smtp_.GetErrorText().GetCString()).find("no service here"), std::string::npos);
}

TEST_F(SMTPMailTest, HeloAfterARefusedEhloTriesNoAuthentication) {
    SmtpScript script;
    // The HELO reply lists no extensions, so there is no mechanism to choose, and Connect succeeds
    // without logging in although a user name is given.
    script.replies["EHLO"] = "502 unknown\r\n";
    script.replies["HELO"] = "250 hello\r\n";
    Script(script);
    ASSERT_TRUE(ConnectToPeer(kUser, kSmtpPassword));
    EXPECT_TRUE(peer_.Received("HELO"));
    EXPECT_FALSE(peer_.Received("AUTH"));
}

TEST_F(SMTPMailTest, CramMd5AnswersTheRfc2195Example) {
    SmtpScript script;
    script.ehlo = "250-scripted\r\n250 AUTH CRAM-MD5\r\n";
    // Replaces the default 235 with a 334 challenge, so the sender must answer with one more line.
    script.replies["AUTH"] = "334 PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+\r\n";
    // The whole answer line is the key, so the login is accepted only when user name and digest
    // are exactly those of the RFC's example.
    script.replies["dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw"] = "235 welcome\r\n";
    script.replies["dGlt"] = "535 no\r\n";
    Script(script);
    ASSERT_TRUE(ConnectToPeer("tim", "tanstaaftanstaaf")) << smtp_.GetErrorText().GetCString();
    EXPECT_EQ(smtp_.GetAuthMechanismUsed(), 3);
}

TEST_F(SMTPMailTest, OnlyUnsupportedMechanismsFailWhenAUserIsSet) {
    SmtpScript script;
    script.ehlo = "250-scripted\r\n250 AUTH GSSAPI\r\n";
    Script(script);
    EXPECT_FALSE(ConnectToPeer(kUser, kSmtpPassword));
    EXPECT_NE(std::string(smtp_.GetErrorText().GetCString()).find("does not support any of the SMTP authentication"),
              std::string::npos);
    // Without a user nothing needs the mechanism.
    EXPECT_TRUE(ConnectToPeer());
}

TEST_F(SMTPMailTest, AMessageNoRecipientAcceptedIsAFailure) {
    SmtpScript script;
    script.replies["RCPT TO:<ann@example.com>"] = "550 no such user\r\n";
    script.replies["RCPT TO:<bob@example.com>"] = "450 mailbox busy\r\n";
    auto message = MakeMessage("s", "b", false, {"ann@example.com", "bob@example.com"});
    EXPECT_FALSE(SendTo(script, *message));
    // Of the two refusals the later one is reported: 450 for the second recipient and not 550 for
    // the first.
    EXPECT_EQ(smtp_.GetErrorCode(), 450);
    EXPECT_FALSE(peer_.Received("DATA"));
    EXPECT_EQ(message->m_recipients.GetAt(1)->m_couldNotSend, 1);
    EXPECT_EQ(message->m_recipients.GetAt(2)->m_couldNotSend, 1);
}

TEST_F(SMTPMailTest, ARefusedRecipientIsFlaggedAndLeftOutOfTheToHeader) {
    SmtpScript script;
    script.replies["RCPT TO:<bob@example.com>"] = "550 no such user\r\n";
    auto message = MakeMessage("s", "b", false, {"ann@example.com", "bob@example.com"});
    ASSERT_TRUE(SendTo(script, *message)) << smtp_.GetErrorText().GetCString();
    EXPECT_EQ(message->m_recipients.GetAt(1)->m_couldNotSend, 0);
    EXPECT_EQ(message->m_recipients.GetAt(2)->m_couldNotSend, 1);
    EXPECT_TRUE(peer_.Received("To: \"Ann Lee\" <ann@example.com>"));
    EXPECT_FALSE(peer_.Received("bob@example.com>,"));
    // Bob's address appears rightly in his RCPT command, so the To line is compared as a whole to
    // show that only Ann is left in it.
    for (const std::string& line : peer_.Lines()) {
        if (line.rfind("To:", 0) == 0) {
            EXPECT_EQ(line, "To: \"Ann Lee\" <ann@example.com>");
        }
    }
}

TEST_F(SMTPMailTest, HostRefusalsAndADroppedConnectionFailTheSend) {
    struct Case {
        const char* key;
        const char* reply;
        const char* text;
        int32_t code;
    };
    // The MAIL rows check that both the code and the reply's text reach the error text. When the
    // host drops the connection there is no reply to read, and the code is 0.
    const std::vector<Case> cases = {
        {"MAIL", "451 try later\r\n", "reply code to the MAIL command was 451", 451},
        {"MAIL", "553 not allowed\r\n", "The reply text was \"not allowed\".", 553},
        {"DATA", "554 no data\r\n", "reply code to the DATA command was 554", 554},
        {".", "452 too big\r\n", "After sending the message body, the SMTP host's reply code was 452", 452},
        {"MAIL", ScriptedPeer::kDrop.c_str(), "reply code to the MAIL command was 0", 0},
        {".", ScriptedPeer::kDrop.c_str(), "After sending the message body", 0},
    };
    for (const Case& c : cases) {
        ScriptedPeer peer;
        SmtpScript script;
        // The key "." replaces the reply to the end of the data, which comes only after the body
        // was sent; the other keys stop the sender before that.
        script.replies[c.key] = c.reply;
        ASSERT_TRUE(peer.Start(script.greeting, [&script](const std::string& line, int) { return script.Reply(line); }));
        CSMTPMail smtp;
        ASSERT_TRUE(smtp.Connect("127.0.0.1", peer.Port(), "", ""));
        auto message = MakeMessage("s", "b", false);
        EXPECT_FALSE(smtp.SendMailMessage(*message)) << c.key;
        EXPECT_NE(std::string(smtp.GetErrorText().GetCString()).find(c.text), std::string::npos)
            << smtp.GetErrorText().GetCString();
        EXPECT_EQ(smtp.GetErrorCode(), c.code) << c.key;
    }
}

TEST_F(SMTPMailTest, ASilentHostTimesOutAfter300EmptyPolls) {
    SmtpScript script;
    script.replies["MAIL"] = ScriptedPeer::kNothing;
    Script(script);
    ASSERT_TRUE(ConnectToPeer());
    int waits = 0;
    // Set after Connect, so that only polls for the MAIL reply are counted. It also replaces the
    // real wait of up to 100 ms, which over 200 polls could take 20 seconds.
    smtp_.SetEmptyPollWait([&waits] { ++waits; });
    auto message = MakeMessage("s", "b", false);
    EXPECT_FALSE(smtp_.SendMailMessage(*message));
    // Polls 101 to 300 wait; the 301st gives up.
    EXPECT_EQ(waits, 200);
    EXPECT_EQ(log_.Count("timed out while waiting for the SMTP host's reply."), 1);
}

TEST_F(SMTPMailTest, AFailedStartTlsSendsNoCredentials) {
    SmtpScript script;
    // The host offers login on the open connection too, so a sender that carried on after the
    // refused STARTTLS would be caught sending AUTH.
    script.ehlo = "250-scripted\r\n250-STARTTLS\r\n250 AUTH PLAIN LOGIN\r\n";
    script.replies["STARTTLS"] = "454 TLS not available\r\n";
    Script(script);
    EXPECT_FALSE(ConnectToPeer(kUser, kSmtpPassword));
    EXPECT_TRUE(peer_.Received("STARTTLS"));
    EXPECT_FALSE(peer_.Received("AUTH"));
    EXPECT_FALSE(smtp_.IsConnected());
}

TEST_F(SMTPMailTest, LineBreaksNeverReachTheHeadersOrCommands) {
    SmtpScript script;
    // The second recipient is an ordinary one, so the message still goes out and its headers can
    // be examined.
    auto message = MakeMessage("Subject\r\nBcc: victim@example.com", "b", false,
                               {"ann@example.com>\r\nRCPT TO:<evil@example.com", "bob@example.com"});
    message->m_senderName = "Name\r\nX-Injected: yes";
    ASSERT_TRUE(SendTo(script, *message)) << smtp_.GetErrorText().GetCString();
    // The script refuses nobody, so the flag can come only from the sender, which must drop the
    // address before any of it reaches the host.
    EXPECT_EQ(message->m_recipients.GetAt(1)->m_couldNotSend, 1);
    EXPECT_FALSE(peer_.Received("evil@example.com"));
    // The CR LF in the subject turns into one blank, and the rest stays on the same line as
    // harmless text.
    EXPECT_TRUE(peer_.Received("Subject: Subject Bcc: victim@example.com"));
    // The words themselves may appear inside a line; what must not happen is that a line begins
    // with them, for then they would be headers.
    for (const std::string& line : peer_.Lines()) {
        EXPECT_NE(line.rfind("Bcc:", 0), 0u) << line;
        EXPECT_NE(line.rfind("X-Injected:", 0), 0u) << line;
    }
}

TEST_F(SMTPMailTest, ThePasswordStaysOutOfErrorTextsAndTheLog) {
    SmtpScript script;
    script.replies["AUTH"] = "535 authentication failed\r\n";
    Script(script);
    EXPECT_FALSE(ConnectToPeer(kUser, kSmtpPassword));
    // The code must be reported, so the checks below look at an error text that really describes
    // the refused login.
    EXPECT_NE(std::string(smtp_.GetErrorText().GetCString()).find("was 535"), std::string::npos);
    EXPECT_EQ(std::string(smtp_.GetErrorText().GetCString()).find(kSmtpPassword), std::string::npos);
    EXPECT_EQ(log_.AllText().find(kSmtpPassword), std::string::npos);
}

}  // namespace
