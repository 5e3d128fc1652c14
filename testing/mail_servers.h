// Real mail servers for the mail tests, each started by the test as a child
// process on a free loopback port in the test's own folder and stopped with
// it: an SMTP server (Debian's python3-aiosmtpd, through
// testdata/smtp_server.py) that stores what it receives, and a POP3 server
// (Debian's dovecot-pop3d) over a private maildir with one account. Neither
// needs a system service. One thread at a time per object.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testing/child_processes.h"

namespace ax::testing {

// Makes a self-signed certificate and key for the address 127.0.0.1 in
// folder; false when the openssl program failed.
bool MakeTestCertificate(const std::string& folder, std::string* cert, std::string* key);
// Makes this process, and the programs it starts from now on, trust cert
// alone, as a site that signs its own mail hosts sets SSL_CERT_FILE for the
// server. The servers below trust the certificate they make.
void TrustCertificate(const std::string& cert);

class SmtpTestServer {
public:
    struct Options {
        std::string user;      // empty: no authentication
        std::string password;
        bool startTls = false;  // offer STARTTLS (and take AUTH only after it)
        std::string exclude;    // a mechanism not to offer ("PLAIN" or "LOGIN")
    };
    // One stored message: the data as received and its envelope.
    struct Mail {
        std::string path;  // the file that holds the data
        std::string data;
        std::string from;
        std::vector<std::string> to;
        bool tls = false;
        std::string login;
    };

    // folder: where the server keeps what it receives (a "smtp" folder is made in it).
    explicit SmtpTestServer(std::string folder) : folder_(std::move(folder)) {}
    ~SmtpTestServer();

    // Starts the server and waits until it listens; false when it did not.
    bool Start(const Options& options);
    uint16_t Port() const { return port_; }
    // The messages stored so far, in order of arrival.
    std::vector<Mail> Mails() const;

private:
    std::string folder_;
    std::string mailFolder_;
    ChildProcesses children_;
    pid_t pid_ = -1;
    uint16_t port_ = 0;
};

// What a mail program shows of a mail (testdata/mail_as_shown.py reads it
// with Python's own email package): the headers decoded, the text bodies
// decoded by the character sets they declare, in UTF-8 with line ends as LF;
// a character that cannot be shown stands as U+FFFD.
struct ShownMail {
    std::string mimeVersion;
    std::string subject;
    std::string from;             // the sender's display name
    std::vector<std::string> to;  // the recipients' display names
    std::string plain;
    std::string html;
};
// False (with why) when the mail file could not be read so.
bool ShowAsMailProgram(const std::string& mailFile, ShownMail* shown, std::string* why);

class Pop3TestServer {
public:
    explicit Pop3TestServer(std::string folder) : folder_(std::move(folder)) {}
    ~Pop3TestServer();

    // Starts dovecot with one account (cleartext log-on allowed on loopback;
    // with startTls it also offers STLS) and waits until it greets; false
    // when it did not. A port other than 0 is the only one tried (a program
    // that reads mail from the standard port needs 110, and root to bind it).
    bool Start(const std::string& user, const std::string& password, bool startTls = false, uint16_t port = 0);
    uint16_t Port() const { return port_; }
    // Drops a mail (the bytes as a file of the maildir's new folder); false when it could not.
    bool Deliver(const std::string& bytes);
    // How many mails the mailbox holds.
    int CountMails() const;
    // The server's own log, for failures.
    std::string Log() const;

private:
    std::string folder_;
    std::string maildir_;
    ChildProcesses children_;
    pid_t pid_ = -1;
    uint16_t port_ = 0;
    int delivered_ = 0;
};

}  // namespace ax::testing
