#include "testing/mail_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/common/random_bytes.h"
#include "testing/run_program.h"

namespace ax::testing {

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so callers cannot tell a missing file
// from an empty one.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A port on 127.0.0.1 that the kernel found free a moment ago (0 when none
// could be bound). Only for a program that cannot be given a socket or port 0:
// its caller must prove that the program now answering is its own.
uint16_t PortFoundFree() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port in addr is still 0 here, which makes bind choose a free one; getsockname then
    // writes the chosen number back into addr.
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    ::close(fd);
    return ok ? ntohs(addr.sin_port) : 0;
}

// Whether the child has ended, without reaping it (its owner does).
bool HasEnded(pid_t pid) {
    // Zeroed because waitid with WNOHANG also returns 0 when the child is still running; si_pid
    // then stays 0 and differs from pid. WNOWAIT leaves an ended child waitable, so that
    // children_.Wait can still reap it.
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// kEnded tells the caller that another port is worth a try, while kNone means the child still ran
// but never greeted with the word in time.
enum class Greeting { kOurs, kEnded, kNone };

// Waits until a connection to the port is greeted with a first line that
// holds the word (the server is ours), or the child ends (the port was taken
// before it could bind it); two minutes at most, for a slow machine.
Greeting WaitForGreeting(uint16_t port, const std::string& word, pid_t child) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < until) {
        // Asked in each round before connecting: if another program holds the port, connections
        // succeed but never show the word, and only the child's end tells that waiting is
        // pointless.
        if (HasEnded(child)) return Greeting::kEnded;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        // A refused connection is normal while the server is still starting; the socket is closed
        // and a new one tried after the pause.
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            pollfd p{fd, POLLIN, 0};
            char buf[256];
            ssize_t n = 0;
            // Bounds the wait for a listener that accepts but stays silent. On a timeout n stays 0
            // and the round counts as not greeted.
            if (::poll(&p, 1, 10000) == 1) n = ::recv(fd, buf, sizeof buf, 0);
            ::send(fd, "QUIT\r\n", 6, MSG_NOSIGNAL);
            ::close(fd);
            if (n > 0 && std::string(buf, static_cast<size_t>(n)).find(word) != std::string::npos)
                return Greeting::kOurs;
        } else if (fd >= 0) {
            ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return Greeting::kNone;
}

}  // namespace

bool MakeTestCertificate(const std::string& folder, std::string* cert, std::string* key) {
    *cert = folder + "/test-cert.pem";
    *key = folder + "/test-key.pem";
    std::string out;
    return RunProgram({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                       "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", *key, "-out", *cert, "-days", "2",
                       "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                      &out) == 0 &&
           fs::exists(*cert) && fs::exists(*key);
}

// SSL_CERT_FILE names OpenSSL's default trust file, so it counts for contexts that load the
// default paths after this call. It holds for the whole process, and a later call replaces the
// earlier certificate.
void TrustCertificate(const std::string& cert) {
    setenv("SSL_CERT_FILE", cert.c_str(), 1);
}

// ---------------------------------------------------------------- SMTP

SmtpTestServer::~SmtpTestServer() {
    if (pid_ > 0) children_.Stop(pid_, SIGTERM);
}

bool SmtpTestServer::Start(const Options& options) {
    mailFolder_ = folder_ + "/smtp";
    fs::create_directories(mailFolder_);
    // The "0" is the port argument: the script binds a port itself and its number is read from its
    // output below, so no port has to be found free beforehand.
    std::vector<std::string> argv = {"/usr/bin/python3", std::string(AX_TESTING_TESTDATA) + "/smtp_server.py", "0",
                                     mailFolder_};
    if (!options.user.empty()) {
        argv.insert(argv.end(), {"--user", options.user, "--password", options.password});
    }
    if (options.startTls) {
        std::string cert;
        std::string key;
        // Has to come before the child starts, since the script gets both paths on its command
        // line.
        if (!MakeTestCertificate(folder_, &cert, &key)) return false;
        TrustCertificate(cert);
        argv.insert(argv.end(), {"--cert", cert, "--key", key});
    }
    if (!options.exclude.empty()) argv.insert(argv.end(), {"--exclude", options.exclude});
    int out = -1;
    pid_ = children_.Start(argv, &out);
    if (pid_ < 0) return false;
    std::string seen;
    const int port = ReadListeningPort(out, &seen);
    // A result of 0 or less becomes port 0 and makes Start fail; pid_ stays set, so the destructor
    // still stops the child.
    port_ = static_cast<uint16_t>(port > 0 ? port : 0);
    return port_ != 0;
}

// Rebuilds the mails from the pairs 1.eml and 1.env, 2.eml and 2.env and so on, ending at the
// first number without an .eml. Each call reads the folder anew, so a later call also sees mails
// that came in between.
std::vector<SmtpTestServer::Mail> SmtpTestServer::Mails() const {
    std::vector<Mail> mails;
    for (int n = 1;; ++n) {
        const std::string base = mailFolder_ + "/" + std::to_string(n);
        if (!fs::exists(base + ".eml")) break;
        Mail mail;
        mail.path = base + ".eml";
        mail.data = ReadAll(mail.path);
        std::istringstream env(ReadAll(base + ".env"));
        std::string line;
        while (std::getline(env, line)) {
            // The offsets are the prefix lengths: "from: " has six characters, so "from: a@b"
            // gives "a@b". Each "to: " line adds a recipient; a line with another prefix is
            // ignored.
            if (line.rfind("from: ", 0) == 0) mail.from = line.substr(6);
            if (line.rfind("to: ", 0) == 0) mail.to.push_back(line.substr(4));
            if (line.rfind("tls: ", 0) == 0) mail.tls = line.substr(5) == "1";
            if (line.rfind("login: ", 0) == 0) mail.login = line.substr(7);
        }
        mails.push_back(mail);
    }
    return mails;
}

namespace {

// A JSON string literal (as Python's json writes one) into its UTF-8 text.
bool JsonString(const std::string& literal, std::string& text) {
    text.clear();
    if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"') return false;
    // Writes one code point as one to four UTF-8 bytes. U+00E9, for example, takes two: 0xC0 | 3 =
    // 0xC3, then 0x80 | 0x29 = 0xA9.
    const auto appendUtf8 = [&text](uint32_t c) {
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text += static_cast<char>(0xE0 | (c >> 12));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (c >> 18));
            text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    };
    for (size_t i = 1; i + 1 < literal.size(); ++i) {
        const char c = literal[i];
        if (c != '\\') {
            text += c;
            continue;
        }
        // Steps onto the character after the backslash. If that is the closing quote, the escape
        // has nothing to escape and the literal is refused.
        if (++i + 1 >= literal.size()) return false;
        switch (literal[i]) {
            case 'n': text += '\n'; break;
            case 'r': text += '\r'; break;
            case 't': text += '\t'; break;
            case 'b': text += '\b'; break;
            case 'f': text += '\f'; break;
            case 'u': {
                if (i + 4 >= literal.size()) return false;
                uint32_t code = static_cast<uint32_t>(std::stoul(literal.substr(i + 1, 4), nullptr, 16));
                i += 4;
                if (code >= 0xD800 && code < 0xDC00 && i + 6 < literal.size() && literal[i + 1] == '\\') {
                    const uint32_t low = static_cast<uint32_t>(std::stoul(literal.substr(i + 3, 4), nullptr, 16));
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    i += 6;
                }
                appendUtf8(code);
                break;
            }
            // A quote, a backslash and a slash stand for themselves after the backslash.
            default: text += literal[i]; break;
        }
    }
    return true;
}

}  // namespace

// Lets a Python script parse the mail and takes over the fields it prints, one "key=JSON string" a
// line. On false, *why holds the script's error output or the line that could not be read, and
// *shown may be partly filled.
bool ShowAsMailProgram(const std::string& mailFile, ShownMail* shown, std::string* why) {
    *shown = ShownMail();
    std::string out, err;
    if (RunProgram({"/usr/bin/python3", std::string(AX_TESTING_TESTDATA) + "/mail_as_shown.py", mailFile}, &out,
                   &err) != 0) {
        *why = err;
        return false;
    }
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // Only the first '=' separates, so a value may hold more of them; line breaks in a value
        // arrive as \n escapes and do not split the line.
        const size_t equals = line.find('=');
        std::string value;
        if (equals == std::string::npos || !JsonString(line.substr(equals + 1), value)) {
            *why = "unreadable line: " + line;
            return false;
        }
        const std::string key = line.substr(0, equals);
        if (key == "mime-version") shown->mimeVersion = value;
        if (key == "subject") shown->subject = value;
        if (key == "from") shown->from = value;
        if (key == "to") shown->to.push_back(value);
        if (key == "plain") shown->plain = value;
        if (key == "html") shown->html = value;
    }
    return true;
}

// ---------------------------------------------------------------- POP3

Pop3TestServer::~Pop3TestServer() {
    // SIGTERM lets the master end its own helper processes.
    if (pid_ > 0) children_.Stop(pid_, SIGTERM);
}

bool Pop3TestServer::Start(const std::string& user, const std::string& password, bool startTls, uint16_t port) {
    const std::string root = folder_ + "/pop3";
    maildir_ = root + "/Maildir";
    // The three folders of a maildir: Deliver writes in tmp and moves to new, and a mail reader
    // moves seen mails to cur.
    for (const char* sub : {"/cur", "/new", "/tmp"}) fs::create_directories(maildir_ + sub);
    fs::create_directories(root + "/run");
    fs::create_directories(root + "/state");

    // As root the mail is read as dovecot's own user; otherwise as ourselves.
    uid_t uid = ::getuid();
    gid_t gid = ::getgid();
    std::string internalUser;
    if (::geteuid() == 0) {
        if (const passwd* pw = ::getpwnam("dovecot")) {
            uid = pw->pw_uid;
            gid = pw->pw_gid;
        }
        // The mail user must reach its maildir through the test's folders.
        for (fs::path p = maildir_; p.has_parent_path() && p != p.parent_path(); p = p.parent_path()) {
            // Ends the climb at a path no longer than "/tmp". For /tmp/t/pop3/Maildir the mode is
            // set on Maildir, pop3 and t, but not on /tmp itself.
            if (p.string().size() <= std::string("/tmp").size()) break;
            ::chmod(p.c_str(), 0711);
        }
        for (const auto& entry : fs::recursive_directory_iterator(maildir_)) ::chown(entry.path().c_str(), uid, gid);
        ::chown(maildir_.c_str(), uid, gid);
    } else if (const passwd* pw = ::getpwuid(::getuid())) {
        // Without root dovecot cannot switch to its usual service accounts, so the configuration
        // names the current user for them.
        internalUser = pw->pw_name;
    }
    {
        // The block closes the file, so the password line is on disk before dovecot starts.
        std::ofstream users(root + "/passwd");
        users << user << ":{PLAIN}" << password << "\n";
    }
    std::ostringstream conf;
    conf << "base_dir = " << root << "/run\n"
         << "state_dir = " << root << "/state\n"
         << "log_path = " << root << "/dovecot.log\n"
         << "protocols = pop3\n"
         << "listen = 127.0.0.1\n"
         << "disable_plaintext_auth = no\n"
         << "auth_mechanisms = plain\n"
         << "first_valid_uid = 0\n"
         << "pop3_uidl_format = %08Xu%08Xv\n";
    if (!internalUser.empty())
        conf << "default_internal_user = " << internalUser << "\n"
             << "default_login_user = " << internalUser << "\n";
    if (startTls) {
        std::string cert;
        std::string key;
        if (!MakeTestCertificate(root, &cert, &key)) return false;
        TrustCertificate(cert);
        // The '<' before a path makes dovecot take the file's contents as the setting's value.
        conf << "ssl = yes\nssl_cert = <" << cert << "\nssl_key = <" << key << "\n";
    } else {
        conf << "ssl = no\n";
    }
    conf << "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u " << root << "/passwd\n}\n"
         << "userdb {\n  driver = static\n  args = uid=" << uid << " gid=" << gid << " home=" << root << "\n}\n"
         << "mail_location = maildir:" << maildir_ << "\n";
    // dovecot binds only the port its configuration names. A word drawn for
    // this start goes into its greeting, so a greeting with it proves that
    // the server on the port is this one; when another program took the port
    // first, dovecot ends and the next port is tried.
    uint32_t drawn = 0;
    if (platform::RandomBelow(0xFFFFFFFFu, &drawn) != 0) return false;
    const std::string word = "axtest" + std::to_string(drawn);
    // A port given by the caller gets a single attempt, as no other would do; port 0 allows up to
    // 20 found ports.
    for (int attempt = 0; attempt < (port != 0 ? 1 : 20); ++attempt) {
        port_ = port != 0 ? port : PortFoundFree();
        if (port_ == 0) return false;
        {
            // Written anew for each attempt because the port changes, and closed by the block
            // before dovecot reads it.
            std::ofstream file(root + "/dovecot.conf");
            file << conf.str() << "login_greeting = " << word << "\n"
                 << "service pop3-login {\n  inet_listener pop3 {\n    port = " << port_ << "\n  }\n}\n";
        }
        int out = -1;
        // -F keeps dovecot in the foreground, so pid_ is the master itself and its end can be
        // noticed while waiting for the greeting.
        pid_ = children_.Start({"/usr/sbin/dovecot", "-F", "-c", root + "/dovecot.conf"}, &out);
        if (pid_ < 0) return false;
        switch (WaitForGreeting(port_, word, pid_)) {
            case Greeting::kOurs:
                return true;
            case Greeting::kEnded:
                // Reaps the ended child; clearing pid_ then keeps the destructor from stopping a
                // process that is gone. The continue goes on with the for loop.
                children_.Wait(pid_);
                pid_ = -1;
                continue;
            case Greeting::kNone:
                return false;
        }
    }
    return false;
}

// Writes the mail under tmp and renames it into new, so that dovecot never finds a half-written
// one. The counter makes names unique: with delivered_ at 0 the first is 1001.test.
bool Pop3TestServer::Deliver(const std::string& bytes) {
    const std::string name = std::to_string(1000 + ++delivered_) + ".test";
    const std::string temp = maildir_ + "/tmp/" + name;
    {
        std::ofstream file(temp, std::ios::binary);
        file << bytes;
        if (!file) return false;
    }
    // Gives the file the maildir's owner before the move; when run as root it would otherwise
    // belong to root, and the mail user might not be able to read it.
    struct stat st {};
    if (::stat(maildir_.c_str(), &st) == 0) ::chown(temp.c_str(), st.st_uid, st.st_gid);
    std::error_code error;
    fs::rename(temp, maildir_ + "/new/" + name, error);
    return !error;
}

// Counts the entries of cur and new, thus seen and unseen mails, but not one still in tmp. A
// folder that cannot be opened adds nothing.
int Pop3TestServer::CountMails() const {
    int count = 0;
    std::error_code error;
    for (const char* sub : {"/cur", "/new"})
        for (const auto& entry : fs::directory_iterator(maildir_ + sub, error)) {
            (void)entry;
            ++count;
        }
    return count;
}

std::string Pop3TestServer::Log() const {
    return ReadAll(folder_ + "/pop3/dovecot.log");
}

}  // namespace ax::testing
