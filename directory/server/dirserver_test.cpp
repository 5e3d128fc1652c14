// Drives the real norvane-dirserver on 127.0.0.1: each test gets its own data
// folder, registry root and discovery port, starts the program and talks to it
// over TCP and UDP.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "messages/directory/ds_messages.h"
#include "directory/server/ds_sessions.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/protocol/ax_socket.h"
#include "server/runtime/registry_settings.h"
#include "testing/brake_clock.h"
#include "testing/folder_snapshot.h"
#include "testing/password_hashes.h"
#include "testing/child_processes.h"
#include "testing/env.h"
#include "testing/reserved_port.h"
#include "testing/small_file_system.h"
#include "testing/temp_folder.h"
#include "testing/threads_at_once.h"

namespace {

using ax::testing::ScopedEnv;

// A Connect whose protocol number and key value the test chooses.
class RawConnect : public CAXRequest {
public:
    RawConnect(uint16_t kind, uint16_t revision, uint32_t key)
        : CAXRequest(1), kind_(kind), rev_(revision), key_(key) {}
    bool Reset() override { return true; }
    bool Prepare() override { return true; }
    bool Write(CAXReqBuffer& b) override {
        b.WriteShort(static_cast<int16_t>(rev_))
            .WriteShort(static_cast<int16_t>(kind_))
            .WriteInt(static_cast<int32_t>(key_));
        b.WriteText("");
        return true;
    }
    bool Read(CAXReqBuffer&) override { return true; }

private:
    uint16_t kind_, rev_;
    uint32_t key_;
};

class DirServerTest : public ax::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        data_ = PathOf("data");
        std::filesystem::create_directories(data_);
        std::filesystem::copy_file(AX_DIRECTORY_DTD, data_ + "/NorvaneDirectoryServerData.dtd");
        env_.push_back(std::make_unique<ScopedEnv>("AX_REGISTRY_ROOT", PathOf("reg").c_str()));
        env_.push_back(std::make_unique<ScopedEnv>("AX_DIRSERVER_DIR", data_.c_str()));
        // Discovery on a port the kernel hands out; the server says which.
        env_.push_back(std::make_unique<ScopedEnv>("AX_DS_DISCOVERY_PORT", "0"));
        // The server's temporary files (an export a killed server still
        // held) stay in the test's folder, which goes with the test.
        std::filesystem::create_directories(PathOf("tmp"));
        env_.push_back(std::make_unique<ScopedEnv>("TMPDIR", PathOf("tmp").c_str()));
    }
    void TearDown() override {
        children_.reset();
        env_.clear();
        TempFolderTest::TearDown();
    }
    void WriteRegistry(const char* serverPort = "0", const char* rebootPort = "0") {
        CAXRegistry registry(kDirectoryRegistryKey);
        registry.Open();
        ASSERT_TRUE(registry.SetValue("ServerPort", serverPort));
        ASSERT_TRUE(registry.SetValue("RebootServerPort", rebootPort));
        ASSERT_TRUE(registry.SetValue("ListenAddress", "127.0.0.1"));
        ASSERT_TRUE(registry.SetValue("PasswordHashIterations", ax::testing::kCheapHashIterations));
    }
    // Starts the server; its standard output (with withErrors its standard
    // error too) comes through *out.
    pid_t Start(int* out, bool withErrors = false) {
        return children_->Start({AX_DIRSERVER_BINARY}, out, withErrors);
    }
    // Starts the server and waits until it says where it listens; the port.
    // What it writes comes through out_ (see OutputToItsEnd).
    int StartListening(bool withErrors = false) {
        pid_ = Start(&out_, withErrors);
        output_.clear();
        const int port = ax::testing::ReadListeningPort(out_, &output_);
        EXPECT_GT(port, 0) << output_;
        port_ = port;
        udpPort_ = static_cast<uint16_t>(ax::testing::ReportedDiscoveryPort(output_));
        return port;
    }
    // Everything the server started last wrote, once it has ended.
    std::string OutputToItsEnd() {
        char buffer[4096];
        for (ssize_t n; out_ >= 0 && (n = ::read(out_, buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            output_.append(buffer, static_cast<size_t>(n));
        }
        return output_;
    }
    // Waits for the program's end; its exit status (-1: a signal).
    int Wait(pid_t pid) { return children_->Wait(pid); }
    int Stop(int signal = SIGTERM) { return children_->Stop(pid_, signal); }
    // A connection from the loopback address given.
    std::unique_ptr<CAXSocket> Dial(const char* from = "127.0.0.1") {
        auto s = std::make_unique<CAXSocket>();
        s->SetMessageFactory(&DirectoryMessageFactory());
        EXPECT_TRUE(s->CreateAndBind(0, SOCK_STREAM, from) && s->ConnectTo("127.0.0.1", port_) &&
                    s->Open("127.0.0.1", port_))
            << from;
        return s;
    }
    // A connection from the address whose Connect as the kind was answered; null otherwise.
    std::unique_ptr<CAXSocket> ConnectedFrom(const char* from, uint16_t kind) {
        auto s = Dial(from);
        CAXRequestConnect connect;
        connect.SetClientKind(kind);
        auto answer = Ask(*s, connect);
        return answer && answer->GetStatus() == 0 ? std::move(s) : nullptr;
    }
    // Whether the server ends the connection (within a minute).
    static bool ServerCloses(CAXSocket& s) {
        pollfd p{s.GetHandle(), POLLIN, 0};
        if (::poll(&p, 1, 60000) != 1) return false;
        char byte;
        return ::recv(s.GetHandle(), &byte, 1, MSG_DONTWAIT) <= 0;
    }
    // An administrator's log-on from the address on a connection of its own:
    // its status, -1 without an answer.
    int AdminLogOnFrom(const char* from, const char* login, const char* password) {
        auto s = ConnectedFrom(from, 22);
        if (s == nullptr) return -1;
        CDSRequestAdminLogon logon;
        logon.m_loginName.Assign(login);
        logon.m_password.Assign(password);
        auto answer = Ask(*s, logon);
        return answer ? answer->GetStatus() : -1;
    }
    static std::unique_ptr<CAXRequestResponse> Ask(CAXSocket& s, CAXRequest& request) {
        request.PrepareForSend();
        if (!s.SendMessage(&request)) return nullptr;
        std::unique_ptr<CAXRequest> answer;
        s.ReceiveMessage(answer, 60, false);
        return std::unique_ptr<CAXRequestResponse>(dynamic_cast<CAXRequestResponse*>(answer.release()));
    }
    // A backend connected and Connect-ed as the kind (enciphered, as the server asks).
    std::unique_ptr<CAXBackendServer> Client(uint16_t kind) {
        auto backend = std::make_unique<CAXBackendServer>();
        backend->SetMessageFactory(&DirectoryMessageFactory());
        EXPECT_TRUE(backend->CreateSocket(true));
        EXPECT_TRUE(backend->Connect("127.0.0.1", port_));
        CAXRequestConnect connect;
        connect.SetClientKind(kind);
        std::unique_ptr<CAXRequestResponse> answer;
        EXPECT_TRUE(backend->Transact(&connect, answer));
        EXPECT_TRUE(answer && answer->GetStatus() == 0);
        return backend;
    }
    static std::unique_ptr<CAXRequestResponse> Transact(CAXBackendServer& backend, CAXRequest& request) {
        std::unique_ptr<CAXRequestResponse> answer;
        backend.Transact(&request, answer);
        return answer;
    }
    std::unique_ptr<CAXBackendServer> Admin(const char* login = "Administrator", const char* password = "") {
        auto backend = Client(22);
        CDSRequestAdminLogon logon;
        logon.m_loginName.Assign(login);
        logon.m_password.Assign(password);
        auto answer = Transact(*backend, logon);
        EXPECT_TRUE(answer && answer->GetStatus() == 0);
        if (answer) backend->SetSessionId(answer->GetSessionId());
        return backend;
    }
    std::string StartupLog() { return Slurp(data_ + "/DSStartup.log"); }
    // Changes the directory's options through its administrator; whether they were saved.
    bool EditOptions(CAXBackendServer& admin, const std::function<void(CDSDbOptions&)>& edit) {
        CDSRequestAdminServerDbOptions read;
        auto options = Transact(admin, read);
        EXPECT_TRUE(options && options->GetStatus() == 0);
        if (!options || options->GetStatus() != 0) return false;
        CDSRequestAdminSaveServerDbOptions save;
        auto* record = new CDSDbOptions();
        record->CopyFrom(*static_cast<CDSRequestAdminServerDbOptionsResp*>(options.get())->m_options.Get());
        edit(*record);
        save.m_options.Set(record, true);
        auto saved = Transact(admin, save);
        EXPECT_TRUE(saved && saved->GetStatus() == 0);
        return saved && saved->GetStatus() == 0;
    }
    // Gives the directory the communication password (through its
    // administrator) and logs a product server on with it.
    std::unique_ptr<CAXBackendServer> ProductServer(CAXBackendServer& admin, const char* communication) {
        if (!EditOptions(admin, [&](CDSDbOptions& options) { options.m_commPassword.Assign(communication); }))
            return nullptr;
        auto server = Client(23);
        CDSRequestServerLogon logon;
        logon.m_commPassword.Assign(communication);
        auto loggedOn = Transact(*server, logon);
        EXPECT_TRUE(loggedOn && loggedOn->GetStatus() == 0);
        if (loggedOn) server->SetSessionId(loggedOn->GetSessionId());
        return server;
    }
    // The directory's record of the login, as its administrator lists it; none when absent.
    std::unique_ptr<CNVUser> Listed(CAXBackendServer& admin, const char* login) {
        CDSRequestAdminUserList list;
        auto users = Transact(admin, list);
        auto* sent = users ? static_cast<CDSRequestAdminUserListResp*>(users.get())->m_users.Get() : nullptr;
        const CNVUser* user = sent != nullptr ? sent->FindByLoginName(CAXString(login)) : nullptr;
        return std::unique_ptr<CNVUser>(user != nullptr ? static_cast<CNVUser*>(user->Clone()) : nullptr);
    }

    std::string data_;
    int out_ = -1;
    std::string output_;
    uint16_t udpPort_ = 0;
    int port_ = 0;
    pid_t pid_ = -1;
    std::unique_ptr<ax::testing::ChildProcesses> children_ = std::make_unique<ax::testing::ChildProcesses>();
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

TEST_F(DirServerTest, FreshStartCreatesTheDatabaseARestartReusesItAndASecondCopyExits) {
    WriteRegistry();
    ASSERT_GT(StartListening(), 0);
    const std::string db = data_ + "/DirectoryServDb/";
    for (const char* table :
         {"DSUSER", "PHONEEMAILTYPE", "PHONENUM", "EMAIL", "OLDPASSWORD", "MSGLOG", "SERVOPTN", "OWNERLCK"})
        EXPECT_TRUE(std::filesystem::exists(db + table + ".AXT")) << table;
    EXPECT_TRUE(std::filesystem::exists(db + "Log/DSACTIVE.LOG"));
    const std::string log = StartupLog();
    EXPECT_NE(log.find("The directory server database did not exist, so one was created."), std::string::npos)
        << log;
    // The defaults a new installation's setup replaces next are not warned of
    // at the start that made them; a later start with them still in place does.
    EXPECT_EQ(log.find("The communication password is empty"), std::string::npos);
    EXPECT_EQ(log.find("The Administrator user has an empty password."), std::string::npos);

    int out = -1;
    const pid_t second = Start(&out);
    EXPECT_EQ(Wait(second), 1);
    EXPECT_NE(StartupLog().find("Norvane Directory Server is already running."), std::string::npos);

    EXPECT_EQ(Stop(), 0);
    // An orderly stop says so in the start-up log at the default level.
    EXPECT_NE(StartupLog().find("Information: Norvane Directory Server has shut down in order.\n"),
              std::string::npos)
        << StartupLog();
    ASSERT_GT(StartListening(), 0);
    EXPECT_EQ(StartupLog().find("did not exist"), std::string::npos);
    EXPECT_NE(StartupLog().find("The communication password is empty"), std::string::npos);
    EXPECT_NE(StartupLog().find("The Administrator user has an empty password."), std::string::npos);
    EXPECT_EQ(Stop(), 0);
}

TEST_F(DirServerTest, OpenToTheNetworkWithEmptyPasswordsTheServerRefusesToStartNamingTheSettings) {
    // Every address (ListenAddress missing) and a network address alike; the
    // directory is new, so the Administrator's and the communication
    // password are empty.
    for (const char* listen : {"", "10.0.0.1"}) {
        SCOPED_TRACE(listen);
        WriteRegistry();
        CAXRegistry registry(kDirectoryRegistryKey);
        registry.Open();
        if (*listen == '\0')
            ASSERT_TRUE(registry.DeleteValue("ListenAddress"));
        else
            ASSERT_TRUE(registry.SetValue("ListenAddress", listen));
        int out = -1;
        pid_ = children_->Start({AX_DIRSERVER_BINARY}, &out, true);
        std::string said;
        char buf[1024];
        for (ssize_t n; (n = ::read(out, buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
        EXPECT_EQ(Wait(pid_), 5) << said;
        const std::string where = *listen == '\0' ? "none, so every address" : listen;
        const std::string admin =
            "Norvane Directory Server does not listen beyond this machine (registry value "
            "ListenAddress: " +
            where +
            ") while the Administrator user's password is empty. Give Administrator a "
            "password (ax-admin-passwords, or norvane-dsadmin's Edit User while "
            "ListenAddress is 127.0.0.1), or set ListenAddress to 127.0.0.1, and start it "
            "again.";
        const std::string comm =
            "Norvane Directory Server does not listen beyond this machine (registry value "
            "ListenAddress: " +
            where +
            ") while the communication password is empty. Set it (ax-pair-directory, or "
            "norvane-dsadmin's Options while ListenAddress is 127.0.0.1), or set "
            "ListenAddress to 127.0.0.1, and start it again.";
        EXPECT_NE(said.find(admin + "\n" + comm + "\n"), std::string::npos) << said;
        EXPECT_EQ(said.find("listens on port"), std::string::npos) << said;
        EXPECT_NE(StartupLog().find("Severe Error: " + admin), std::string::npos) << StartupLog();
        EXPECT_NE(StartupLog().find("Severe Error: " + comm), std::string::npos) << StartupLog();
        EXPECT_EQ(StartupLog().find("shut down in order"), std::string::npos) << StartupLog();
    }
}

TEST_F(DirServerTest, AStartDeletesTheImportFilesAnEarlierRunReceivedAndNeverRead) {
    // Received for an import while the server died: passwords in clear.
    std::filesystem::create_directories(data_ + "/Received");
    const std::string left = data_ + "/Received/AXfLeft1";
    {
        std::ofstream out(left);
        out << "<user><login-name>jdoe</login-name><password encrypted=\"no\">Secret1</password></user>";
    }
    WriteRegistry();
    ASSERT_GT(StartListening(), 0);
    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_TRUE(std::filesystem::is_directory(data_ + "/Received"));
    EXPECT_NE(StartupLog().find("1 received files that an earlier run left behind were deleted."),
              std::string::npos)
        << StartupLog();
    EXPECT_EQ(Stop(), 0);
}

// The directory's data folder on a small real file system that fills up
// while the server adds users: the orderly stop names every table it could
// not write on the console and in DSStartup.log and ends with status 6; the
// next start says why it repaired them, and every user whose addition was
// acknowledged is there.
TEST_F(DirServerTest, AStopOnAFullDiskNamesEveryTableItLeftAndTheNextStartSaysWhy) {
    WriteRegistry();
    // What the child saw: "name\x1Fvalue\x1E" records.
    const ax::testing::SmallFileSystemRun run =
        ax::testing::RunOnSmallFileSystem("", 32u << 20, PathOf("disk"), [&](const std::string& mounted) {
            std::string found;
            auto note = [&found](const std::string& name, const std::string& value) {
                found += name + '\x1F' + value + '\x1E';
            };
            ScopedEnv folder("AX_DIRSERVER_DIR", mounted.c_str());
            std::filesystem::copy_file(AX_DIRECTORY_DTD, mounted + "/NorvaneDirectoryServerData.dtd");
            if (StartListening(true) <= 0) return std::string("failed");
            auto admin = Admin();
            ax::testing::LeaveFreeOnSmallFileSystem(mounted, 0);
            // Committed in the transaction log's room; the user table's file
            // cannot take their rows.
            int added = 0;
            for (int i = 0; i < 40; ++i) {
                CDSRequestAdminAddEditUser add;
                auto* user = new CNVUser();
                user->LoginName.Assign(("filler" + std::to_string(i)).c_str());
                user->FirstName.Assign("Filler");
                user->LastName.Assign(std::to_string(i).c_str());
                user->Password.Assign("Filler2026");
                add.m_user.Set(user, true);
                auto answer = Transact(*admin, add);
                if (!answer || answer->GetStatus() != 0) break;
                ++added;
            }
            admin.reset();
            note("added", std::to_string(added));
            note("stop status", std::to_string(Stop()));
            note("marked", ax::testing::MarkedTablesIn(mounted + "/DirectoryServDb"));
            note("stop output", OutputToItsEnd());
            note("stop log", Slurp(mounted + "/DSStartup.log"));
            ax::testing::LeaveFreeOnSmallFileSystem(mounted, 32u << 20);
            if (StartListening(true) <= 0) return found + "failed";
            admin = Admin();
            int listed = 0;
            for (int i = 0; i < added; ++i)
                listed += Listed(*admin, ("filler" + std::to_string(i)).c_str()) ? 1 : 0;
            admin.reset();
            note("listed", std::to_string(listed));
            note("restart stop status", std::to_string(Stop()));
            note("marked after", ax::testing::MarkedTablesIn(mounted + "/DirectoryServDb"));
            note("restart log", Slurp(mounted + "/DSStartup.log"));
            return found;
        });
    if (!run.ran) GTEST_SKIP() << "no small file system here: " << run.skipped;
    std::map<std::string, std::string> found;
    std::istringstream records(run.output);
    for (std::string record; std::getline(records, record, '\x1E');)
        if (const size_t split = record.find('\x1F'); split != std::string::npos)
            found[record.substr(0, split)] = record.substr(split + 1);
    ASSERT_EQ(run.output.find("failed"), std::string::npos) << run.output;
    EXPECT_GT(std::stoi(found["added"]), 0);
    EXPECT_EQ(found["listed"], found["added"]) << "every acknowledged user is there after the repair";
    EXPECT_EQ(found["stop status"], "6");
    const std::string marked = found["marked"];
    ASSERT_NE(marked, "") << run.output;
    const std::string said =
        "Norvane Directory Server stopped without writing these tables of the directory "
        "database to the disk because the disk is full: " +
        marked +
        ". Their committed changes are kept in the transaction log, from which the next start "
        "repairs them once the disk has room again.";
    EXPECT_NE(found["stop output"].find(said + "\n"), std::string::npos) << found["stop output"];
    EXPECT_NE(found["stop log"].find("Severe Error: " + said + "\n"), std::string::npos) << found["stop log"];
    const std::string& next = found["restart log"];
    EXPECT_EQ(next.find("ungraceful"), std::string::npos) << next;
    EXPECT_NE(
        next.find("Warning: Database file was successfully recovered.  The last close of the database could "
                  "not write these tables to the disk because the disk was full; they were repaired from the "
                  "transaction log: " +
                  marked + ".\n"),
        std::string::npos)
        << next;
    EXPECT_EQ(found["restart stop status"], "0");
    EXPECT_EQ(found["marked after"], "");
}

TEST_F(DirServerTest, WithoutItsRegistryKeyTheServerExitsWithReasonThree) {
    int out = -1;
    pid_ = Start(&out);
    EXPECT_EQ(Wait(pid_), 3);
    EXPECT_NE(StartupLog().find("Norvane Directory Server is unable to read registry settings."),
              std::string::npos);
}

TEST_F(DirServerTest, PendingPortReplacesTheCurrentOneAndDiscoveryAnswersIt) {
    // Held until the server binds it (its listener shares the address).
    ax::testing::ReservedLoopbackPort reserved;
    ASSERT_NE(reserved.Port(), 0);
    const std::string wanted = std::to_string(reserved.Port());
    WriteRegistry("1", wanted.c_str());
    ASSERT_EQ(std::to_string(StartListening()), wanted);
    CAXRegistry registry(kDirectoryRegistryKey);
    registry.Open();
    std::string now;
    ASSERT_TRUE(registry.GetValue("ServerPort", now));
    EXPECT_EQ(now, wanted);

    const int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    ::setsockopt(udp, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    timeval tv{30, 0};
    ::setsockopt(udp, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    ASSERT_NE(udpPort_, 0);
    to.sin_port = htons(udpPort_);
    // The server answers on its listening address only (127.0.0.1), where
    // broadcasts do not arrive: the query goes to that address.
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::sendto(udp, "gREQ", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 4);
    char reply[64] = {};
    const ssize_t n = ::recv(udp, reply, sizeof reply - 1, 0);
    ::close(udp);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(reply, static_cast<size_t>(n)), wanted);
}

TEST_F(DirServerTest, ConnectRefusalsRevisionsAndTheCipher) {
    WriteRegistry();
    ASSERT_GT(StartListening(), 0);
    struct Case {
        uint16_t kind;
        uint16_t revision;
        uint32_t key;
        const char* text;
    } cases[] = {
        {1, 0, 5,
         "You are attempting to connect to a Norvane Directory Server from a Ambrix Pro Client.  Check the "
         "port number."},
        {14, 0, 5,
         "You are attempting to connect to a Norvane Directory Server from a Wexmoor SCM Client.  Check the "
         "port number."},
        {20, 0, 5,
         "You are attempting to connect to a Norvane Directory Server from a Velquist Client.  Check the "
         "port number."},
        {10, 0, 5, "Incompatible Client/Server Applications!"},
        {99, 0, 5, ""},
        {22, 25460, 5,
         "The directory server application has been updated to a newer version.\nPlease install the new "
         "version of the directory server admin utility."},
        {22, 25462, 5,
         "The directory server admin utility is newer than the directory server.\nPlease contact your "
         "administrator for the correct version of directory server."},
        {23, 25471, 5,
         "The directory server has been access by an older version of the Ambrix or Wexmoor server.\n"
         "Please install the new version of the Ambrix or Wexmoor server"},
        {22, 25461, 0, "Connection rejected. Invalid encryption key."},
    };
    for (const auto& c : cases) {
        auto s = Dial();
        RawConnect connect(c.kind, c.revision, c.key);
        auto answer = Ask(*s, connect);
        ASSERT_NE(answer, nullptr) << c.kind;
        EXPECT_EQ(answer->GetStatus(), 10) << c.kind << "/" << c.revision;
        EXPECT_STREQ(answer->GetText().GetCString(), c.text);
        // A refused client cannot log on afterwards.
        CDSRequestAdminLogon logon;
        logon.m_loginName.Assign("Administrator");
        auto refused = Ask(*s, logon);
        ASSERT_NE(refused, nullptr);
        EXPECT_EQ(refused->GetStatus(), 5) << c.kind << "/" << c.revision;
    }
    auto admin = Admin();
    CDSRequestGetUpdateTimeStamp notForAdmins;
    auto wrong = Transact(*admin, notForAdmins);
    ASSERT_NE(wrong, nullptr);
    EXPECT_EQ(wrong->GetStatus(), 16);
    // A second log-on on the same connection.
    CDSRequestAdminLogon again;
    again.m_loginName.Assign("Administrator");
    auto second = Transact(*admin, again);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetStatus(), 8);
}

TEST_F(DirServerTest, AdminAndProductServerSessionsOverTheWire) {
    WriteRegistry();
    ASSERT_GT(StartListening(), 0);
    auto admin = Admin();

    // A product server cannot log on while the communication password is empty.
    {
        auto server = Client(23);
        CDSRequestServerLogon logon;
        auto answer = Transact(*server, logon);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->GetStatus(), 4);
    }
    ASSERT_TRUE(EditOptions(*admin, [](CDSDbOptions& options) {
        options.m_commPassword.Assign("Sesame");
        options.m_passwordRules.m_minDigits = 1;
    }));

    CDSRequestAdminAddEditUser add;
    auto* user = new CNVUser();
    user->LoginName.Assign("jane");
    user->FirstName.Assign("Jane");
    user->LastName.Assign("Roe");
    user->Password.Assign("nodigits");
    add.m_user.Set(user, true);
    auto ruled = Transact(*admin, add);
    ASSERT_NE(ruled, nullptr);
    EXPECT_EQ(ruled->GetStatus(), 4);
    EXPECT_STREQ(
        ruled->GetText().GetCString(),
        "Passwords entered in this database must contain at least 1 numeric character(s). (eg. 0 - 9).");
    user->Password.Assign("Jane2026");
    auto added = Transact(*admin, add);
    ASSERT_TRUE(added && added->GetStatus() == 0);

    CDSRequestAdminUserList list;
    auto users = Transact(*admin, list);
    ASSERT_NE(users, nullptr);
    auto* sent = static_cast<CDSRequestAdminUserListResp*>(users.get())->m_users.Get();
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->GetCount(), 2);
    // A password never comes back; only the built-in administrator's empty
    // default shows as empty.
    for (int32_t i = 1; i <= sent->GetCount(); ++i) {
        const CNVUser* user = sent->GetUser(i);
        if (user->LoginName.CompareText("Administrator") == 0)
            EXPECT_TRUE(user->Password.IsEmpty());
        else
            EXPECT_TRUE(user->HasUnchangedPassword());
    }

    auto server = Client(23);
    CDSRequestServerLogon serverLogon;
    serverLogon.m_commPassword.Assign("sesame");
    auto loggedOn = Transact(*server, serverLogon);
    ASSERT_TRUE(loggedOn && loggedOn->GetStatus() == 0);
    server->SetSessionId(loggedOn->GetSessionId());
    CDSRequestProductServerStartup startup;
    startup.m_productCode = 92;
    EXPECT_EQ(Transact(*server, startup)->GetStatus(), 0);
    CDSRequestUserLogon userLogon;
    userLogon.m_loginName.Assign("JANE");
    userLogon.m_password.Assign("jane2026");
    userLogon.m_clientAddress.Assign("10.0.0.7");
    EXPECT_EQ(Transact(*server, userLogon)->GetStatus(), 0);
    CDSRequestAXAdminLogon adminLogon;
    adminLogon.m_loginName.Assign("jane");
    adminLogon.m_password.Assign("wrong");
    EXPECT_EQ(Transact(*server, adminLogon)->GetStatus(), 4);
    CDSRequestUpdateProductServer update;
    update.m_productCode = 92;
    auto updated = Transact(*server, update);
    ASSERT_TRUE(updated && updated->GetStatus() == 0);
    auto* refreshed = static_cast<CDSRequestUpdateProductServerResp*>(updated.get());
    EXPECT_EQ(refreshed->m_reregister, 0);
    ASSERT_NE(refreshed->m_users.Get(), nullptr);
    EXPECT_EQ(refreshed->m_users.Get()->GetCount(), 2);

    // The log shows the refused product server, and can be deleted.
    CDSRequestAdminLogList logList;
    auto entries = Transact(*admin, logList);
    ASSERT_TRUE(entries && entries->GetStatus() == 0);
    auto* entryList = static_cast<CDSRequestAdminLogListResp*>(entries.get())->m_list.Get();
    ASSERT_NE(entryList, nullptr);
    bool refusedLogged = false;
    for (int32_t i = 1; i <= entryList->GetCount(); ++i)
        if (strstr(entryList->GetAt(i)->m_message.GetCString(),
                   "attempted to log into a database with an invalid "
                   "password.") != nullptr)
            refusedLogged = true;
    EXPECT_TRUE(refusedLogged);
    CDSRequestAdminDeleteLog deleteLog;
    deleteLog.m_deleteAll = true;
    EXPECT_EQ(Transact(*admin, deleteLog)->GetStatus(), 0);

    // A user saved before the process is killed is there after the restart.
    EXPECT_EQ(Stop(SIGKILL), -1);
    ASSERT_GT(StartListening(), 0);
    auto again = Admin();
    auto after = Transact(*again, list);
    ASSERT_NE(after, nullptr);
    auto* kept = static_cast<CDSRequestAdminUserListResp*>(after.get())->m_users.Get();
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept->FindByLoginName(CAXString("jane")), nullptr);
}

// Connections that never send a Connect: each address keeps at most its
// share of them, and when they fill the server, the address that holds the
// most makes room for the product server, whose log-on is answered while
// the others held stay open.
TEST_F(DirServerTest, ConnectionsThatNeverLogOnLeaveTheProductServersLogOnAnswered) {
    WriteRegistry();
    {
        CAXRegistry registry(kDirectoryRegistryKey);
        registry.Open();
        ASSERT_TRUE(registry.SetValue("MaxConnections", "6"));
        ASSERT_TRUE(registry.SetValue("MaxPendingLogonsPerAddress", "3"));
    }
    ASSERT_GT(StartListening(), 0);
    auto admin = Admin();
    ASSERT_TRUE(EditOptions(*admin, [](CDSDbOptions& options) { options.m_commPassword.Assign("Sesame"); }));
    std::vector<std::unique_ptr<CAXSocket>> held;
    for (int k = 0; k < 5; ++k) held.push_back(Dial("127.0.0.2"));
    EXPECT_TRUE(ServerCloses(*held[0]));
    EXPECT_TRUE(ServerCloses(*held[1]));
    held.erase(held.begin(), held.begin() + 2);
    for (int k = 0; k < 2; ++k) held.push_back(Dial("127.0.0.3"));
    // The administrator's session and five held: the server is full (it
    // takes connections in the order they came).
    auto server = Client(23);
    CDSRequestServerLogon logon;
    logon.m_commPassword.Assign("Sesame");
    auto loggedOn = Transact(*server, logon);
    ASSERT_NE(loggedOn, nullptr);
    EXPECT_EQ(loggedOn->GetStatus(), 0);
    EXPECT_TRUE(ServerCloses(*held[0])) << "127.0.0.2's oldest made room";
    for (size_t k = 1; k < held.size(); ++k) {
        pollfd p{held[k]->GetHandle(), POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, 0), 0) << "held connection " << k << " still open";
    }
}

// The Administrator, given passwords of its own, logs on only with its
// password now: never with an empty one or the one it had before, whether
// at the first request after a start, after the server was killed right
// after a password change and repaired its database from its log, or amid
// a storm of log-ons while the Administrator's record is saved again and
// again. The wrong passwords brake the Administrator's later attempts: the
// brake's time runs fast, so that those wait their turns in a moment (a wait
// the brake asks for is not what is tested here; every answer still is).
TEST_F(DirServerTest, TheAdministratorsEmptyOrFormerPasswordNeverLogsOnThroughAStartARepairOrAStorm) {
    ax::testing::BrakeClock brakeTime;
    const ax::testing::BrakeTimeLapse fast(brakeTime);
    WriteRegistry();
    ASSERT_GT(StartListening(), 0);
    auto changeTo = [&](const char* current, const char* next) {
        auto admin = Admin("Administrator", current);
        CDSRequestChangePassword change;
        change.m_loginName.Assign("Administrator");
        change.m_newPassword.Assign(next);
        auto changed = Transact(*admin, change);
        ASSERT_TRUE(changed && changed->GetStatus() == 0);
    };
    changeTo("", "Former1");
    changeTo("Former1", "Current2");
    // Each moment from an address of its own: the brake of one leaves the next alone.
    auto onlyTheCurrentPassword = [&](const char* when, const char* from, const char* former, const char* current) {
        SCOPED_TRACE(when);
        EXPECT_NE(AdminLogOnFrom(from, "Administrator", ""), 0);
        EXPECT_NE(AdminLogOnFrom(from, "Administrator", former), 0);
        EXPECT_EQ(AdminLogOnFrom(from, "Administrator", current), 0);
    };
    onlyTheCurrentPassword("running", "127.0.0.2", "Former1", "Current2");
    ASSERT_EQ(Stop(), 0);
    ASSERT_GT(StartListening(), 0);
    onlyTheCurrentPassword("at the start", "127.0.0.3", "Former1", "Current2");
    changeTo("Current2", "Third3");
    Stop(SIGKILL);
    ASSERT_GT(StartListening(), 0);
    onlyTheCurrentPassword("after a crash", "127.0.0.4", "Current2", "Third3");

    auto writer = Admin("Administrator", "Third3");
    auto record = Listed(*writer, "Administrator");
    ASSERT_NE(record, nullptr);
    std::atomic<int> accepted{0}, saved{0};
    ax::testing::RunAtOnce(61, [&](int k) {
        if (k == 60) {
            // The Administrator's record saved again and again meanwhile.
            for (int n = 0; n < 20; ++n) {
                CDSRequestAdminAddEditUser save;
                save.m_user.Set(static_cast<CNVUser*>(record->Clone()), true);
                auto answer = Transact(*writer, save);
                if (answer && answer->GetStatus() == 0) saved.fetch_add(1);
            }
            return;
        }
        // Each from an address of its own, so that every one of them is
        // checked now rather than waiting for its turn on the brake.
        const std::string from = "127.0.1." + std::to_string(k + 1);
        const std::string login = k % 3 == 0 ? "nobody" + std::to_string(k) : "Administrator";
        if (AdminLogOnFrom(from.c_str(), login.c_str(), k % 3 == 1 ? "" : "Current2") == 0) accepted.fetch_add(1);
    });
    EXPECT_EQ(accepted.load(), 0);
    EXPECT_EQ(saved.load(), 20);
    onlyTheCurrentPassword("after the storm", "127.0.0.7", "Current2", "Third3");
}

TEST_F(DirServerTest, AProductServerSavesTheAdministratorsPersonDataButNeverMakesOrChangesAnAdministrator) {
    WriteRegistry();
    ASSERT_GT(StartListening(), 0);
    auto admin = Admin();
    // "keeper" administers the directory's users (denied right 2 only).
    CDSRequestAdminAddEditUser add;
    auto* keeper = new CNVUser();
    keeper->LoginName.Assign("keeper");
    keeper->LastName.Assign("Keeper");
    keeper->Password.Assign("Keeper2026");
    keeper->CommDenied.Assign("2");
    add.m_user.Set(keeper, true);
    auto added = Transact(*admin, add);
    ASSERT_TRUE(added && added->GetStatus() == 0);
    auto server = ProductServer(*admin, "Sesame");
    ASSERT_NE(server, nullptr);

    auto save = [&](const char* login, const char* password, const char* denied, bool isNew) {
        CDSRequestSaveUser request;
        auto* user = new CNVUser();
        user->LoginName.Assign(login);
        user->LastName.Assign(login);
        user->Password.Assign(password);
        user->CommDenied.Assign(denied);
        user->IsGlobal = 1;
        user->m_recordId = isNew ? -1 : 77;
        request.m_user.Set(user, true);
        request.m_newRecord = isNew ? 1 : 0;
        auto answer = Transact(*server, request);
        return answer ? answer->GetStatus() : 255;
    };
    const std::string unchanged = CNVUser::kUnchangedPassword;
    struct Case {
        const char* name;
        const char* login;
        std::string password;
        const char* denied;
        bool isNew;
        uint8_t status;
    };
    const Case cases[] = {
        {"the built-in administrator's password", "Administrator", "Taken2026", "", false, 5},
        {"the same in other case", "administrator", "Taken2026", "", true, 5},
        {"the built-in administrator made anew", "Administrator", unchanged, "", true, 5},
        {"a directory administrator's password", "keeper", "Taken2026", "2", false, 5},
        {"a directory administrator's rights", "keeper", unchanged, "", false, 0},
        {"a new user with every directory right", "climber", "Climber2026", "", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(save(c.login, c.password.c_str(), c.denied, c.isNew), c.status);
    }
    // The built-in administrator's person data, as a project keeps them
    // (its e-mail address, say), are saved; asking for no directory rights
    // and a lost activation changes neither.
    {
        CDSRequestSaveUser request;
        auto* user = new CNVUser();
        user->LoginName.Assign("ADMINISTRATOR");
        user->FirstName.Assign("System");
        user->LastName.Assign("Administrator");
        user->SetUnchangedPassword();
        user->CommDenied.Assign("1,2");
        user->Enabled = 0;
        user->IsGlobal = 1;
        user->m_recordId = 4;
        user->SetPrimaryEmailAddress(CAXString("admin@example.com"));
        request.m_user.Set(user, true);
        auto answer = Transact(*server, request);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->GetStatus(), 0) << answer->GetText().GetCString();
        auto saved = Listed(*admin, "Administrator");
        ASSERT_NE(saved, nullptr);
        CAXString email;
        saved->GetPrimaryEmailAddress(email);
        EXPECT_STREQ(email.GetCString(), "admin@example.com");
        EXPECT_STREQ(saved->LoginName.GetCString(), "Administrator");
        EXPECT_STREQ(saved->CommDenied.GetCString(), "");
        EXPECT_EQ(saved->Enabled, 1);
    }
    // Nothing of what makes an administrator changed.
    auto administrator = Admin("Administrator", "");
    ASSERT_NE(administrator, nullptr);
    auto kept = Listed(*admin, "keeper");
    ASSERT_NE(kept, nullptr);
    EXPECT_STREQ(kept->CommDenied.GetCString(), "2");
    auto climber = Listed(*admin, "climber");
    ASSERT_NE(climber, nullptr) << "a product server creates users";
    EXPECT_STREQ(climber->CommDenied.GetCString(), "1,2");
    auto keeperAgain = Client(22);
    CDSRequestAdminLogon logon;
    logon.m_loginName.Assign("keeper");
    logon.m_password.Assign("Keeper2026");
    auto keeperIn = Transact(*keeperAgain, logon);
    ASSERT_NE(keeperIn, nullptr);
    EXPECT_EQ(keeperIn->GetStatus(), 0) << "the administrator's own password still holds";
    auto climberIn = Client(22);
    logon.m_loginName.Assign("climber");
    logon.m_password.Assign("Climber2026");
    auto refused = Transact(*climberIn, logon);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->GetStatus(), 135);
}

TEST_F(DirServerTest, AnAdministratorOfUsersExportsOnlyTheUsersItMayChange) {
    WriteRegistry();
    ASSERT_GT(StartListening(), 0);
    auto admin = Admin();
    // "keeper" administers users (denied right 2), "boss" has full access,
    // "plain" has no directory rights.
    for (const auto& [login, denied] : {std::pair<const char*, const char*>{"keeper", "2"},
                                       {"boss", ""},
                                       {"plain", "1,2"}}) {
        CDSRequestAdminAddEditUser add;
        auto* user = new CNVUser();
        user->LoginName.Assign(login);
        user->LastName.Assign(login);
        user->Password.Assign((std::string(login) + "Pw2026").c_str());
        user->CommDenied.Assign(denied);
        add.m_user.Set(user, true);
        auto added = Transact(*admin, add);
        ASSERT_TRUE(added && added->GetStatus() == 0) << login;
    }
    auto exportedBy = [&](CAXBackendServer& who) {
        CDSRequestAdminExportRecords request;
        auto exported = Transact(who, request);
        EXPECT_TRUE(exported && exported->GetStatus() == 0);
        auto* payload = exported ? GetFileTransferPayload(exported.get()) : nullptr;
        return payload != nullptr ? Slurp(payload->GetLocalPath().GetCString()) : std::string();
    };
    auto keeper = Admin("keeper", "keeperPw2026");
    const std::string limited = exportedBy(*keeper);
    for (const char* login : {"keeper", "plain"})
        EXPECT_NE(limited.find(std::string("<login-name>") + login + "</login-name>"), std::string::npos) << login;
    for (const char* login : {"Administrator", "boss"})
        EXPECT_EQ(limited.find(std::string("<login-name>") + login + "</login-name>"), std::string::npos) << login;
    int records = 0;
    for (size_t at = limited.find("<login-name>"); at != std::string::npos; at = limited.find("<login-name>", at + 1))
        ++records;
    EXPECT_EQ(records, 2) << limited;

    // A full administrator exports everyone.
    const std::string whole = exportedBy(*admin);
    for (const char* login : {"Administrator", "boss", "keeper", "plain"})
        EXPECT_NE(whole.find(std::string("<login-name>") + login + "</login-name>"), std::string::npos) << login;
}

TEST_F(DirServerTest, ExportAndImportOverTheWire) {
    WriteRegistry();
    ASSERT_GT(StartListening(), 0);
    auto admin = Admin();
    CDSRequestAdminExportRecords exportRequest;
    auto exported = Transact(*admin, exportRequest);
    ASSERT_TRUE(exported && exported->GetStatus() == 0) << (exported ? exported->GetText().GetCString() : "");
    auto* payload = GetFileTransferPayload(exported.get());
    ASSERT_NE(payload, nullptr);
    const std::string xml = Slurp(payload->GetLocalPath().GetCString());
    EXPECT_NE(xml.find("<login-name>Administrator</login-name>"), std::string::npos) << xml;

    const std::string file =
        Put("in.xml",
            "<?xml version=\"1.0\"?>\r\n<!DOCTYPE NorvaneDirectoryServerData SYSTEM "
            "\"NorvaneDirectoryServerData.dtd\" [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\r\n"
            "<NorvaneDirectoryServerData><user><full-name><last-name>Doe</last-name><first-name>&x;"
            "</first-name></full-name><login-name>jdoe</login-name></user></NorvaneDirectoryServerData>");
    CDSRequestAdminImportXMLFile import;
    import.SetFileName("in.xml");
    import.SetLocalPath(file.c_str());
    auto imported = Transact(*admin, import);
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(imported->GetStatus(), 0) << imported->GetText().GetCString();
    CDSRequestAdminUserList list;
    auto users = Transact(*admin, list);
    auto* sent = static_cast<CDSRequestAdminUserListResp*>(users.get())->m_users.Get();
    const CNVUser* jdoe = sent->FindByLoginName(CAXString("jdoe"));
    ASSERT_NE(jdoe, nullptr);
    EXPECT_EQ(strstr(jdoe->FirstName.GetCString(), "root"), nullptr);
}

}  // namespace
