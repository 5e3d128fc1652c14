// Drives the real ambrix-server on 127.0.0.1: each test gets its own data
// folder and registry root, starts the program and talks to it over TCP.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "messages/admin/admin_messages.h"
#include "messages/directory/ds_messages.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/protocol/ax_request.h"
#include "foundation/protocol/ax_socket.h"
#include "foundation/values/ax_req_buffer.h"
#include "model/person.h"
#include "server/app/directory_child_test_helpers.h"
#include "server/db/serverdb/norvane_server_db.h"
#include "server/db/serverdb/server_options.h"
#include "server/directory/directory_pairing.h"
#include "server/runtime/registry_settings.h"
#include "server/session/server_context.h"
#include "server/session/server_message_factory.h"
#include "server/session/server_thread.h"
#include "testing/password_hashes.h"
#include "testing/child_processes.h"
#include "testing/env.h"
#include "testing/fake_notify_socket.h"
#include "testing/reserved_port.h"
#include "testing/run_program.h"
#include "testing/temp_folder.h"

namespace {

using ax::testing::ScopedEnv;

// Relative to the test's folder. The leading "reg" has to stay equal to the folder that SetUp
// hands to the server as AX_REGISTRY_ROOT; otherwise the server would look for its key where
// WriteRegistry wrote nothing.
const char* const kKeyFolder = "reg/machine/Software/Norvane Software/Ambrix Pro/Ambrix Server";

// A Connect whose protocol number is chosen by the test (the message class
// always writes the table's number).
class ConnectWithRevision : public CAXRequest {
public:
    // The kind comes first here and the revision second, while Write sends them the other way
    // round. ConnectWithRevision(4, 25400) puts 25400 on the wire before 4.
    ConnectWithRevision(uint16_t kind, uint16_t revision)
        : CAXRequest(kAXTypeConnect), kind_(kind), rev_(revision) {}
    bool Reset() override { return true; }
    bool Prepare() override { return true; }
    // The casts keep the 16 bits as they are, so the revision arrives unchanged. The zero and the
    // empty text that follow carry no key: once the encryption option is on, the server refuses
    // this Connect for that reason even when its revision is right.
    bool Write(CAXReqBuffer& b) override {
        b.WriteShort(static_cast<int16_t>(rev_)).WriteShort(static_cast<int16_t>(kind_)).WriteInt(0);
        b.WriteText("");
        return true;
    }
    bool Read(CAXReqBuffer&) override { return true; }

private:
    uint16_t kind_, rev_;
};

// Shared fixture: SetUp points the environment at the test's folder, WriteRegistry fills the key,
// StartListening runs the server, and Dial, Connect and Ask talk to it. The order matters, because
// a started program takes the environment and the registry file as they are at its start.
class ServerAppTest : public ax::testing::TempFolderTest {
protected:
    // The base class goes first because the paths taken after it lie in the folder it provides.
    // The three variables stay set for the life of the fixture, so each program a test starts, the
    // install run included, sees the same places.
    void SetUp() override {
        TempFolderTest::SetUp();
        registryEnv_ = std::make_unique<ScopedEnv>("AX_REGISTRY_ROOT", PathOf("reg").c_str());
        dataEnv_ = std::make_unique<ScopedEnv>("AX_SERVER_DIR", PathOf("data").c_str());
        unitEnv_ = std::make_unique<ScopedEnv>("AX_SYSTEMD_UNIT_DIR", PathOf("units").c_str());
    }
    // The holder of the started programs is destroyed before the base class tears down, so
    // whatever it still has to do with a program left by a failed test happens while the folder
    // exists.
    void TearDown() override {
        children_.reset();
        TempFolderTest::TearDown();
    }

    // The server's key with its port values (0: any free port), listening on
    // 127.0.0.1 unless the lines say otherwise.
    void WriteRegistry(std::string lines = "dword\tServerPort\t0\ndword\tRebootServerPort\t0\n") {
        // A plain text search, so a line that sets ListenAddress to nothing also counts as present
        // and stays as written. The refusal test depends on that to get a server without a listen
        // address.
        if (lines.find("ListenAddress") == std::string::npos) lines += "string\tListenAddress\t127.0.0.1\n";
        // Added to whatever the caller passed, so passwords hash quickly in tests. The caller's
        // lines have to end with a newline, or this entry would run into the last of them.
        lines += std::string("dword\tPasswordHashIterations\t") + ax::testing::kCheapHashIterations + "\n";
        const std::string key = PathOf(kKeyFolder);
        std::string path;
        // Makes the parent folders one by one. The search starts at index 1 and so skips the
        // leading slash: for "/t/reg/machine" the loop makes "/t" and "/t/reg", and the mkdir
        // after it makes the last part. Folders that already exist make mkdir fail, which is
        // ignored.
        for (size_t at = 0; (at = key.find('/', at + 1)) != std::string::npos;)
            ::mkdir(key.substr(0, at).c_str(), 0700);
        ::mkdir(key.c_str(), 0700);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its mode is set and before a server reads it. Opening it truncates, so a second
        // WriteRegistry replaces the earlier values instead of adding to them.
        std::ofstream(key + "/.values") << lines;
        ::chmod((key + "/.values").c_str(), 0600);
    }

    // Starts the server; its standard output comes through *out.
    pid_t Start(int* out) { return children_->Start(AX_SERVER_BINARY, out); }

    // Starts the server and waits until it says where it listens; the port.
    int StartListening() {
        // The port has to be read from the program's output, since a ServerPort of 0 lets the
        // system choose it. A failed start is recorded but does not end the test, so callers that
        // go on to use the port assert on it themselves. pid_ now names this process, and Stop
        // acts on it.
        int out = -1;
        pid_ = Start(&out);
        std::string text;
        const int port = ax::testing::ReadListeningPort(out, &text);
        EXPECT_GT(port, 0) << text;
        return port;
    }

    // Waits for the program's end; its exit status (-1: a signal).
    int Wait(pid_t pid) { return children_->Wait(pid); }
    // Signals the server started last by StartListening and gives its exit status, 0 for an
    // orderly stop. A program started through Start alone is not in pid_ and has to be awaited
    // with its own pid.
    int Stop(int signal = SIGTERM) { return children_->Stop(pid_, signal); }

    // The factory is set before anything is received, because it makes the typed answers that the
    // tests cast to. A failed Open is recorded as a test failure, yet the socket is still
    // returned, so the next Ask on it is what comes back empty.
    std::unique_ptr<CAXSocket> Dial(int port) {
        auto s = std::make_unique<CAXSocket>();
        s->SetMessageFactory(&ServerMessageFactory());
        EXPECT_TRUE(s->Open("127.0.0.1", port));
        return s;
    }
    // Null stands for several failures: the request could not be sent, nothing was received, or
    // what came is not a response. Callers therefore check the pointer before they look at the
    // status.
    static std::unique_ptr<CAXRequestResponse> Ask(CAXSocket& s, CAXRequest& request) {
        request.PrepareForSend();
        if (!s.SendMessage(&request)) return nullptr;
        std::unique_ptr<CAXRequest> answer;
        s.ReceiveMessage(answer, 60, false);
        return std::unique_ptr<CAXRequestResponse>(dynamic_cast<CAXRequestResponse*>(answer.release()));
    }
    // Sends the real Connect message, which carries the protocol number that belongs to the kind.
    // Tests that need another number, or a Connect without a key, use ConnectWithRevision with Ask
    // instead.
    static std::unique_ptr<CAXRequestResponse> Connect(CAXSocket& s, uint16_t kind) {
        CAXRequestConnect connect;
        connect.SetClientKind(kind);
        return Ask(s, connect);
    }

    std::string StartupLog() { return Slurp(PathOf("data/Startup.log")); }
    // Waits until the start-up log holds text (the server writes it itself).
    bool LogGets(const std::string& text) {
        // 6000 rounds of 10 ms give the server at least 60 seconds. The log is read again in each
        // round, and the wait ends as soon as the text is there, so a passing test does not pay
        // for the long limit.
        for (int i = 0; i < 6000; ++i) {
            if (StartupLog().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    pid_t pid_ = -1;
    // Made with the fixture object rather than in SetUp, and given up in TearDown, after which
    // Start, Wait and Stop can no longer be called.
    std::unique_ptr<ax::testing::ChildProcesses> children_ = std::make_unique<ax::testing::ChildProcesses>();
    std::unique_ptr<ScopedEnv> registryEnv_, dataEnv_, unitEnv_;
};

// No directory server runs here, which decides the answers: a client of kind 1 is turned away with
// status 127 and the error flag, while kind 4 is accepted with status 0.
TEST_F(ServerAppTest, StartsServesAndStopsInOrderOnSigterm) {
    WriteRegistry();
    const int port = StartListening();
    ASSERT_GT(port, 0);

    auto desktop = Dial(port);
    auto answer = Connect(*desktop, 1);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetStatus(), 127);
    EXPECT_TRUE(answer->HasFlags(CAXRequest::kFlagError));
    EXPECT_STREQ(answer->GetText().GetCString(), kDirectoryServerNotFoundText);
    // This socket stays open until the end of the test on purpose: the last check reads from it to
    // see that the shutdown ended the connection.
    auto s = Dial(port);
    answer = Connect(*s, 4);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetStatus(), 0);

    // The threads' part, then the sessions' part: a count line and a line
    // per session (none here).
    ::kill(pid_, SIGUSR1);
    EXPECT_TRUE(
        LogGets("Server Status Report\n*********************************\nThreads:\nNumber of threads: "));
    // Two clients are connected at this point, yet the count is 0: a Connect alone does not make a
    // user session. The report is written in answer to a signal, at a time the test cannot know,
    // hence the waiting search.
    EXPECT_TRUE(LogGets("\nSessions:\nNumber of UserSessions: 0 \r\n\n*********************************\n"));

    // The process has ended before the log is read, so its last lines are in the file and a plain
    // search is enough from here on.
    EXPECT_EQ(Stop(), 0);
    const std::string log = StartupLog();
    EXPECT_NE(log.find("Ambrix Pro server initialized. Accepting connection requests."), std::string::npos);
    EXPECT_NE(log.find("Ambrix Pro Server is initializing."), std::string::npos);
    // An orderly stop says so in the start-up log at the default level.
    EXPECT_NE(log.find("<Info>     Ambrix Pro server has shut down in order.\n"), std::string::npos) << log;
    // The client's connection was ended by the shutdown.
    char byte;
    // Zero means the peer closed the connection and a negative value means an error such as a
    // reset; either shows that it is over. A positive count would mean that the server still sent
    // something.
    EXPECT_LE(s->ReceiveBytes(&byte, 1, 0, 60), 0);
}

TEST_F(ServerAppTest, NotifiesTheServiceManagerOfEachState) {
    WriteRegistry();
    // Set up before the server starts, so that the first states it reports are not missed.
    ax::testing::FakeNotifySocket notify(PathOf("notify"));
    StartListening();
    // Ready, and the state without the directory server, in whichever order they come.
    std::string seen;
    // Messages are gathered into one string, with a bar between them, until both texts have been
    // seen, so their order does not matter. When no further message comes, the assertion ends the
    // test and prints what had arrived.
    while (seen.find("READY=1") == std::string::npos ||
           seen.find("STATUS=Ambrix Pro Server cannot find Directory Server") == std::string::npos) {
        const std::string d = notify.Next();
        ASSERT_NE(d, "<nothing>") << seen;
        seen += d + "|";
    }
    // Nothing more is read for this check, so the initializing state must have come before the
    // later of the two states awaited above.
    EXPECT_NE(seen.find("STATUS=Ambrix Pro Server is initializing."), std::string::npos) << seen;
    EXPECT_EQ(Stop(), 0);
    std::string end;
    // The server has already exited. What it sent while stopping is still waiting in the socket
    // and is read now; messages left over from the start may come first and are simply passed
    // over.
    while (end.find("STOPPING=1") == std::string::npos ||
           end.find("STATUS=Ambrix Pro Server is shutting down.") == std::string::npos) {
        const std::string d = notify.Next();
        ASSERT_NE(d, "<nothing>") << end;
        end += d + "|";
    }
}

TEST_F(ServerAppTest, SecondCopyExitsWithItsCodeAndLeavesTheRunningLogInPlace) {
    WriteRegistry();
    StartListening();
    int out = -1;
    // Uses Start and not StartListening, so that pid_ keeps naming the first server and the Stop
    // at the end of the test reaches that one. The second copy gets the same data folder and
    // registry.
    const pid_t second = Start(&out);
    EXPECT_EQ(Wait(second), 1);
    struct stat st;
    // A stat that fails is the wanted result here: no Startup.old exists, so the second copy did
    // not move the log away from the server that is using it.
    EXPECT_NE(::stat(PathOf("data/Startup.old").c_str(), &st), 0) << "the running server's log was rotated";
    const std::string log = StartupLog();
    EXPECT_NE(log.find("Ambrix Pro server initialized."), std::string::npos);
    // Found in the same file as the first server's "initialized" line, which shows that the second
    // copy added its message to the running log instead of starting a new one.
    EXPECT_NE(log.find("Ambrix Pro server is already running.  An attempt to start a second instance of the "
                       "server was discarded."),
              std::string::npos);
    EXPECT_EQ(Stop(), 0);
}

TEST_F(ServerAppTest, MissingRegistryKeyStopsWithReasonThreeAndSaysWhy) {
    std::string out, err;
    // WriteRegistry is not called, so there is no key to read. The reason still reaches the
    // start-up log, since the place of the data folder comes from the environment and not from the
    // registry.
    EXPECT_EQ(ax::testing::RunProgram({AX_SERVER_BINARY}, &out, &err), 3);
    EXPECT_NE(StartupLog().find("Ambrix Pro server is unable to read registry settings. "),
              std::string::npos);
    EXPECT_NE(err.find("Ambrix Pro Server could not start: Ambrix Pro server is unable to read registry settings."),
              std::string::npos)
        << err;
}

// The data folder on a file system with one page left (a tmpfs in a mount
// namespace of the start's own, so nothing of it outlives the start): the
// start fails and says that the disk is full, on the console and in the
// start-up log, not that another program holds the database.
TEST_F(ServerAppTest, AStartOnAFullDiskSaysTheDiskIsFull) {
    std::string out, err;
    // Tries the namespace with a harmless program first. Where the system does not allow it, the
    // test is skipped instead of blaming the server for a failure that is not its own.
    const std::vector<std::string> probe = {"/usr/bin/unshare", "--mount", "--map-root-user", "/bin/true"};
    if (ax::testing::RunProgram(probe, &out, &err) != 0)
        GTEST_SKIP() << "no mount namespace for a small file system here: " << err;
    WriteRegistry();
    StartListening();
    ASSERT_EQ(Stop(), 0);  // the server database exists now
    ::mkdir(PathOf("full").c_str(), 0700);
    // Run by sh -c with $1 the small file system, $2 the prepared data folder and $3 the server.
    // The filler leaves 4 KiB free: with 700 KiB available it writes 696 blocks of 1 KiB. The
    // server's status is saved at once, because echo and cat would overwrite it. The log is
    // printed inside the script, since the mount is gone once the script's namespace ends. Exit 77
    // marks a mount that is not possible and 78 a failed copy.
    const std::string script =
        "mount -t tmpfs -o size=1m tmpfs \"$1\" || exit 77\n"
        "cp -a \"$2/.\" \"$1/\" || exit 78\n"
        "avail=$(df -k --output=avail \"$1\" | tail -n 1)\n"
        "dd if=/dev/zero of=\"$1/filler\" bs=1k count=$((avail - 4)) 2>/dev/null\n"
        "AX_SERVER_DIR=\"$1\" timeout 300 \"$3\"\n"
        "status=$?\n"
        "echo '--- start-up log'; cat \"$1/Startup.log\"\n"
        "exit $status\n";
    out.clear();
    err.clear();
    const int status = ax::testing::RunProgram({"/usr/bin/unshare", "--mount", "--map-root-user", "/bin/sh", "-c",
                                                script, "full-start", PathOf("full"), PathOf("data"),
                                                AX_SERVER_BINARY},
                                               &out, &err);
    if (status == 77) GTEST_SKIP() << "no tmpfs mount here: " << err;
    // The expected 5 is the server's own exit status. It cannot be confused with the script's 78
    // for a failed copy or with the 124 that timeout returns when the server hangs.
    EXPECT_EQ(status, 5) << out << err;
    const std::string disk = "Unable to open database because the disk is full: ";
    EXPECT_NE(err.find("Ambrix Pro Server could not start: " + disk), std::string::npos) << err;
    EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
    // When the marker is missing, find gives npos, and min turns that into the length of the text.
    // The log is then empty and the next check fails with a message; substr with npos would throw.
    const std::string log = out.substr(std::min(out.size(), out.find("--- start-up log")));
    EXPECT_NE(log.find("<Error>    " + disk), std::string::npos) << log;
    EXPECT_EQ(log.find("another application"), std::string::npos) << log;
}

TEST_F(ServerAppTest, PendingPortReplacesThePortInForce) {
    // The two values differ so that the port tells which one was used: with ServerPort in force
    // the server would have to listen on 1, while the pending 0 gives some free port above it.
    WriteRegistry("dword\tServerPort\t1\ndword\tRebootServerPort\t0\n");
    EXPECT_GT(StartListening(), 1);
    EXPECT_EQ(Stop(), 0);
    EXPECT_NE(Slurp(PathOf(std::string(kKeyFolder) + "/.values")).find("ServerPort\t0"), std::string::npos);

    // "ServerPort" alone, as an administrator sets it, is the port.
    ax::testing::ReservedLoopbackPort reserved;
    ASSERT_NE(reserved.Port(), 0);
    // Replaces the whole file, so no RebootServerPort is left. The server has to take ServerPort
    // as it stands, and its log must not mention the absent value.
    WriteRegistry("dword\tServerPort\t" + std::to_string(reserved.Port()) + "\n");
    EXPECT_EQ(StartListening(), reserved.Port());
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(StartupLog().find("RebootServerPort"), std::string::npos) << StartupLog();
}

TEST_F(ServerAppTest, OpenToTheNetworkWithAKnownOrEmptyPasswordTheServerRefusesToStartNamingTheSetting) {
    // A new server database: the local administrator has the default
    // password and there is no communication password.
    const std::string where = "registry value ListenAddress: none, so every address";
    const std::string local =
        "Ambrix Pro Server does not listen beyond this machine (" + where +
        ") while the local administrator password is the default one. Give it a password "
        "of its own (ax-admin-passwords, or ambrix-admin's Server Options while "
        "ListenAddress is 127.0.0.1), or set ListenAddress to 127.0.0.1, and start it again.";
    const std::string comm =
        "Ambrix Pro Server does not listen beyond this machine (" + where +
        ") while its communication password for the directory server is empty. Pair it with "
        "the directory server (ax-pair-directory), or set ListenAddress to 127.0.0.1, and "
        "start it again.";
    // The order of the cases matters, as both use the same data folder. The first needs the
    // default password still in place; the second changes it for good and so leaves just the
    // communication password as a reason.
    struct Case {
        const char* localPassword;  // null: the default stays
        std::string console;
        std::vector<std::string> logged;
    } cases[] = {
        // Every refusal is told on the console, not the first only.
        {nullptr, local + " " + comm, {local, comm}},
        {"Changed1", comm, {comm}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.console);
        if (c.localPassword != nullptr) {
            // The database is opened directly, which is possible because no server is running
            // between the cases. It is closed again before the server is started, so that the
            // server finds the changed password and a free database.
            CAmbrixServerDB db;
            ASSERT_TRUE(db.Initialize(CAXString(PathOf("data").c_str()), true));
            CServerDbOptions options;
            ASSERT_TRUE(db.ReadServerDbOptions(options));
            options.m_localAdminPassword = c.localPassword;
            ASSERT_TRUE(db.SaveServerDbOptions(options));
            db.CloseAllDatabases();
        }
        // The empty ListenAddress is what makes the server want to listen on every address;
        // WriteRegistry sees the name and does not add 127.0.0.1.
        WriteRegistry("dword\tServerPort\t0\nstring\tListenAddress\t\n");
        std::string out, err;
        EXPECT_EQ(ax::testing::RunProgram({AX_SERVER_BINARY}, &out, &err), 5) << out << err;
        // The text is matched from "could not start: " up to the end of the line, so it also
        // proves what is absent: in the second case the complaint about the local password can
        // stand neither before nor after the remaining reason.
        EXPECT_NE(err.find("Ambrix Pro Server could not start: " + c.console + "\n"), std::string::npos)
            << err;
        EXPECT_EQ(out.find("listens on port"), std::string::npos) << out;
        // On the console the reasons share one line, but the log has a separate Severe entry for
        // each, so they are looked up one by one.
        for (const std::string& line : c.logged)
            EXPECT_NE(StartupLog().find("<Severe>   " + line), std::string::npos) << StartupLog();
        EXPECT_EQ(StartupLog().find("shut down in order"), std::string::npos) << StartupLog();
    }
}

TEST_F(ServerAppTest, InstallWritesTheUnitIntoTheGivenFolder) {
    ::mkdir(PathOf("units").c_str(), 0700);
    std::string printed;
    // No registry key has been written in this test, so installing has to work without one. The
    // unit goes to the folder named by AX_SYSTEMD_UNIT_DIR, not to the system's own.
    EXPECT_EQ(ax::testing::RunProgram({AX_SERVER_BINARY, "-install"}, &printed), 0);
    EXPECT_EQ(printed, "AmbrixSrv Created\n");
    EXPECT_NE(Slurp(PathOf("units/AmbrixSrv.service")).find("Description=Ambrix Pro Server"),
              std::string::npos);
    printed.clear();
    EXPECT_EQ(ax::testing::RunProgram({AX_SERVER_BINARY, "-remove"}, &printed), 0);
    EXPECT_EQ(printed, "AmbrixSrv removed\n");
}

TEST_F(ServerAppTest, ConnectAnswersEveryClientKindAndRevision) {
    WriteRegistry();
    const int port = StartListening();
    struct Case {
        uint16_t kind;
        uint8_t status;
        const char* text;  // null: the greeting of an accepted kind
    };
    // Without a directory server the kinds fall into three groups: 127 for those that need it, 0
    // for those accepted regardless, and 10 for programs that do not belong to this server. The
    // empty text of kind 25 is not the same as null: it is compared, and the answer's text must be
    // empty.
    const Case cases[] = {
        {1, 127, kDirectoryServerNotFoundText},
        {2, 127, kDirectoryServerNotFoundText},
        {12, 127, kDirectoryServerNotFoundText},
        {18, 127, kDirectoryServerNotFoundText},
        {3, 127, kDirectoryServerNotFoundText},  // web gateway asking for the list (session id -1)
        {4, 0, nullptr},
        {11, 0, nullptr},
        {9, 0, nullptr},
        {16, 0, nullptr},
        {5, 10, "Incompatible Client/Server Applications!"},
        {10, 10, "Incompatible Client/Server Applications!"},
        {13, 10,
         "You are attempting to connect to a Ambrix Pro Server from a Wexmoor SCM Client.  Check the port "
         "number."},
        {19, 10,
         "You are attempting to connect to a Ambrix Pro Server from a Velquist Client.  Check the port "
         "number."},
        {22, 10,
         "You are attempting to connect to a Ambrix Pro Server from the Directory Server Admin Client.  "
         "Check the "
         "port number."},
        {24, 10, "Incompatible Client/Server Applications!"},
        {25, 10, ""},
    };
    for (const Case& c : cases) {
        // A new connection for each kind, so that a refusal cannot influence the next answer.
        auto s = Dial(port);
        auto answer = Connect(*s, c.kind);
        ASSERT_NE(answer, nullptr) << c.kind;
        EXPECT_EQ(answer->GetStatus(), c.status) << c.kind;
        if (c.text) {
            EXPECT_STREQ(answer->GetText().GetCString(), c.text) << c.kind;
        }
        // Refusals too must arrive as a Connect response and not as a general one, so the cast is
        // checked for each kind before the greeting is looked at.
        auto* connect = dynamic_cast<CAXRequestConnectResp*>(answer.get());
        ASSERT_NE(connect, nullptr);
        if (c.kind == 4 || c.kind == 11) {
            EXPECT_STREQ(connect->GetWelcomeText().GetCString(), "Welcome to Ambrix Pro Server Admin");
        }
        if (c.kind == 9 || c.kind == 16) {
            EXPECT_STREQ(connect->GetWelcomeText().GetCString(), "Welcome to Ambrix Pro Server");
        }
    }
    // Revisions: older and newer than the server's for a desktop client and the admin utility.
    const struct {
        // For kind 1 the numbers 25462 and 25464 lie on either side of the server's 25463. The
        // first must be told that the server is newer and the second that it is older, which pins
        // the comparison on both sides.
        uint16_t kind, revision;
        bool serverNewer;
    } revisions[] = {{1, 25462, true}, {1, 25464, false}, {4, 25400, true}, {17, 30000, false}};
    for (const auto& r : revisions) {
        auto s = Dial(port);
        ConnectWithRevision connect(r.kind, r.revision);
        auto answer = Ask(*s, connect);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->GetStatus(), 10);
        EXPECT_STREQ(answer->GetText().GetCString(), GetRevisionMismatchText(r.kind, r.serverNewer));
    }
    EXPECT_EQ(Stop(), 0);
    // The server database and its administrator were made on the first start.
    struct stat st;
    EXPECT_EQ(::stat(PathOf("data/AXServDb").c_str(), &st), 0);
}

TEST_F(ServerAppTest, HandshakeAndAboutTextWithoutASession) {
    WriteRegistry();
    const int port = StartListening();
    auto s = Dial(port);
    auto connected = Connect(*s, 4);
    ASSERT_NE(connected, nullptr);
    CAXRequestHandshake handshake;
    // No session was opened, so any id is unknown and the answer is status 17. With a live session
    // on the connection, a wrong id gives 16 instead, as the logon test shows.
    handshake.SetSessionId(1234);
    auto answer = Ask(*s, handshake);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetStatus(), 17);
    EXPECT_STREQ(answer->GetText().GetCString(), "Your session has been dropped by an administrator.");
    CAXRequestGetAboutText about;
    answer = Ask(*s, about);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetStatus(), 17);
    EXPECT_STREQ(answer->GetText().GetCString(), "Client not logged in.");
    // This request carries no session id either, yet is answered with status 0. It shows that the
    // two refusals above did not end the connection.
    CAXRequestTesting testing;
    answer = Ask(*s, testing);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetStatus(), 0);
    EXPECT_NE(dynamic_cast<CAXRequestTestingResp*>(answer.get()), nullptr);
    EXPECT_EQ(Stop(), 0);
}

TEST_F(ServerAppTest, TwoHundredClientsAtOnceAreServedAndAStalledOneDelaysNone) {
    WriteRegistry();
    const int port = StartListening();
    // A client that sends the first bytes of a frame and then nothing.
    auto staller = Dial(port);
    // The length is given explicitly because the last of the ten bytes is zero: eight letters,
    // then 0x10 and 0x00. The socket lives until the end of the test, so the unfinished frame
    // stays pending while the other clients are served.
    ASSERT_EQ(staller->SendBytes("AMBXRIXQ\x10\x00", 10, 0), 10);
    std::vector<std::unique_ptr<CAXSocket>> sockets;
    // The sockets are opened before any thread starts, so 200 connections stand open together
    // besides the stalled one. The vector outlives the threads, which hold plain pointers into it
    // and are joined below.
    for (int i = 0; i < 200; ++i) sockets.push_back(Dial(port));
    std::atomic<int> served{0};
    std::vector<std::thread> clients;
    for (auto& socket : sockets)
        clients.emplace_back([&served, s = socket.get()] {
            // The threads just count, and the main thread checks the total after joining them. A
            // missing answer is not counted and so shows up as a number below 200.
            auto answer = Connect(*s, 4);
            if (answer && answer->GetStatus() == 0) served.fetch_add(1);
        });
    for (auto& c : clients) c.join();
    EXPECT_EQ(served.load(), 200);
    EXPECT_EQ(Stop(), 0);
}

TEST_F(ServerAppTest, EachStartTellsOfTheDefaultLocalPasswordAndDeletesFilesAnEarlierRunReceived) {
    WriteRegistry();
    // A file received (an import with passwords in clear, say) while an
    // earlier run died.
    const std::string left = PathOf("data/Received/AXfLeft1");
    // The file has to be there before the start, since it stands for what an earlier run left
    // behind.
    std::filesystem::create_directories(PathOf("data/Received"));
    std::ofstream(left) << "<password>Secret1</password>";
    ASSERT_GT(StartListening(), 0);
    EXPECT_TRUE(LogGets("The local AXPro admin password is still the default one: whoever knows it can "
                        "administer this server. Change it with the admin utility."));
    EXPECT_TRUE(LogGets("1 received files that an earlier run left behind were deleted."));
    // Checked after the log line about the deletion has appeared; straight after the start the
    // file might still be there.
    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_EQ(Stop(), 0);

    {
        // Opened directly between two runs of the server. The options are read first and saved
        // back with one field changed, so the others keep their values.
        CAmbrixServerDB db;
        ASSERT_TRUE(db.Initialize(CAXString(PathOf("data").c_str()), true));
        CServerDbOptions options;
        ASSERT_TRUE(db.ReadServerDbOptions(options));
        options.m_localAdminPassword = "Changed1";
        ASSERT_TRUE(db.SaveServerDbOptions(options));
        db.CloseAllDatabases();
    }
    ASSERT_GT(StartListening(), 0);
    // Waits for the line that ends the start-up before looking for the warning, because a missing
    // warning proves nothing while the start is still going on. The first run did log it, so the
    // check also relies on each start beginning a new log.
    EXPECT_TRUE(LogGets("Ambrix Pro server initialized. Accepting connection requests."));
    EXPECT_EQ(StartupLog().find("The local AXPro admin password is still the default"), std::string::npos);
    EXPECT_EQ(Stop(), 0);
}

TEST_F(ServerAppTest, LocalAdministratorLogsOnAndTheCipherIsAgreedWhenTheOptionIsOn) {
    WriteRegistry();
    int port = StartListening();
    {
        auto s = Dial(port);
        ASSERT_NE(Connect(*s, 4), nullptr);
        // The refusal must leave the connection usable: the right password is sent over the same
        // socket next.
        CAXRequestAdminLogon wrong;
        wrong.m_password = "wrong";
        auto refused = Ask(*s, wrong);
        ASSERT_NE(refused, nullptr);
        EXPECT_EQ(refused->GetStatus(), 4);

        CAXRequestAdminLogon logon;
        logon.m_password = "pelix";
        auto answer = Ask(*s, logon);
        ASSERT_NE(answer, nullptr);
        ASSERT_EQ(answer->GetStatus(), 0);
        EXPECT_EQ(dynamic_cast<CAXRequestAdminLogonResp&>(*answer).m_localAdmin, 1);
        // Copied out now, because answer is reused for the replies that follow and the logon
        // response goes away with the next assignment.
        const int32_t session = answer->GetSessionId();

        CAXRequestGetAboutText about;
        about.SetSessionId(session);
        answer = Ask(*s, about);
        ASSERT_NE(answer, nullptr);
        EXPECT_STREQ(dynamic_cast<CAXRequestGetAboutTextResp&>(*answer).GetAboutText().GetCString(),
                     "6.0.3 (Windows)");

        CAXRequestHandshake handshake;
        handshake.SetSessionId(session);
        answer = Ask(*s, handshake);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->GetStatus(), 0) << "the session answers its own handshake";
        // One past the live id, so it belongs to no session of this test. Status 16 here, not the
        // 17 given when the connection has no session at all.
        handshake.SetSessionId(session + 1);
        answer = Ask(*s, handshake);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->GetStatus(), 16);
        EXPECT_STREQ(answer->GetText().GetCString(), "Session error.");

        CAXRequestLogList logs;
        logs.SetSessionId(session);
        answer = Ask(*s, logs);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->GetStatus(), 129);

        // The options come without their secrets; saved back with the marker they keep them.
        CAXRequestServerDbOptions read;
        read.SetSessionId(session);
        answer = Ask(*s, read);
        ASSERT_NE(answer, nullptr);
        // A reference into the object that answer owns. It is valid until answer is assigned
        // again, so the options have to be moved out before the save request is sent.
        auto& options = dynamic_cast<CAXRequestServerDbOptionsResp&>(*answer);
        ASSERT_NE(options.m_options, nullptr);
        EXPECT_STREQ(options.m_options->m_localAdminPassword.GetCString(), CNVUser::kUnchangedPassword);
        EXPECT_STREQ(options.m_options->m_smtpPassword.GetCString(), CNVUser::kUnchangedPassword);
        CAXRequestSaveServerDbOptions save;
        save.SetSessionId(session);
        save.m_options = std::move(options.m_options);
        // The one option that is changed. The password fields go back holding the marker, which
        // tells the server to keep the stored values.
        save.m_options->m_useEncryption = true;
        save.m_directoryPort = 5100;
        save.m_directoryAddress = "localhost";
        answer = Ask(*s, save);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->GetStatus(), 0);

        // A second administrator is refused while this one is logged on.
        auto t = Dial(port);
        ASSERT_NE(Connect(*t, 4), nullptr);
        // Sent with the right password and on its own connection, so the status 8 can come just
        // from the first administrator still being logged on.
        CAXRequestAdminLogon second;
        second.m_password = "pelix";
        answer = Ask(*t, second);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->GetStatus(), 8);

        CAXRequestAdminLogoff logoff;
        logoff.SetSessionId(session);
        answer = Ask(*s, logoff);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->GetStatus(), 0);
    }
    EXPECT_EQ(Stop(), 0);

    // After a restart the option is found again: a Connect without a key is refused,
    // one with a key agrees the cipher and the connection goes on enciphered.
    port = StartListening();
    {
        auto plain = Dial(port);
        // The protocol number is the right one for kind 4, which leaves the missing key as the
        // reason. A wrong revision would also give status 10, so the text is compared as well.
        ConnectWithRevision noKey(4, GetClientProtocolVersion(4));
        auto refused = Ask(*plain, noKey);
        ASSERT_NE(refused, nullptr);
        EXPECT_EQ(refused->GetStatus(), 10);
        EXPECT_STREQ(refused->GetText().GetCString(), "Connection rejected. Invalid encryption key.");
    }
    auto s = Dial(port);
    auto agreed = Connect(*s, 4);
    ASSERT_NE(agreed, nullptr);
    EXPECT_EQ(agreed->GetStatus(), 0);
    // Holds after the Connect exchange, in which the cipher is agreed. The request that follows
    // shows that both sides really use the same one, since its answer has to be readable.
    EXPECT_TRUE(s->IsEnciphering());
    CAXRequestTesting testing;
    auto answer = Ask(*s, testing);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetStatus(), 0);
    EXPECT_EQ(Stop(), 0);
}

}  // namespace

namespace {

// The server beside a real directory server on 127.0.0.1 whose communication
// password the server database knows.
class ServerAppWithDirectoryTest : public ServerAppTest {
protected:
    // Starts the directory server with the communication password given,
    // on the port given (0: any); its port.
    int StartDirectory(const char* password, int port = 0) {
        // The directory server gets a data folder of its own, apart from the server's. Its process
        // is kept in children_ and its environment settings in dirEnv_, so both last beyond this
        // call.
        return ax::testing::StartDirectoryServer(*children_, PathOf("dirdata"), port, password, dirEnv_);
    }
    // Makes the server database in the server's data folder and stores the
    // communication password in it.
    void PrepareServerDatabase(const char* password) {
        // To be called before StartListening, while the database is not in use; the server then
        // finds the password at its start.
        std::string why;
        EXPECT_TRUE(StoreCommunicationPassword(PathOf("data"), Text(password), &why)) << why;
    }
    static CAXString Text(const char* text) {
        CAXString t;
        t.Assign(text);
        return t;
    }
    void WriteRegistryFor(int directoryPort) {
        const std::string port = std::to_string(directoryPort);
        // The directory server's port and address are written both as the values in force and as
        // the pending ones, with equal contents, so taking over the pending values at the start
        // changes nothing.
        WriteRegistry("dword\tServerPort\t0\ndword\tRebootServerPort\t0\n"
                      "dword\tDirectoryServerPort\t" +
                      port + "\ndword\tRebootDirectoryServerPort\t" + port +
                      "\nstring\tDirectoryServerAddress\t127.0.0.1\n"
                      "string\tRebootDirectoryServerAddress\t127.0.0.1\n");
    }

    // Saves the server options as they stand through a local administrator's
    // session, with the directory server's location; the save wakes the
    // server's maintenance thread.
    void SaveServerOptions(int port, int directoryPort) {
        // An assertion that fails in this helper leaves the helper and not the test, which then
        // goes on. It logs on with the default local password, so the database must not have been
        // given another.
        auto s = Dial(port);
        ASSERT_NE(Connect(*s, 4), nullptr);
        CAXRequestAdminLogon logon;
        logon.m_password = "pelix";
        auto answer = Ask(*s, logon);
        ASSERT_NE(answer, nullptr);
        ASSERT_EQ(answer->GetStatus(), 0);
        const int32_t session = answer->GetSessionId();
        CAXRequestServerDbOptions read;
        read.SetSessionId(session);
        answer = Ask(*s, read);
        ASSERT_NE(answer, nullptr);
        auto& options = dynamic_cast<CAXRequestServerDbOptionsResp&>(*answer);
        ASSERT_NE(options.m_options, nullptr);
        CAXRequestSaveServerDbOptions save;
        save.SetSessionId(session);
        // The whole set of options is sent back, which is why it was read first. It is moved out
        // before answer is assigned again, as the reference ends with the old response.
        save.m_options = std::move(options.m_options);
        // The field is a signed 16-bit number, so a port above 32767 turns negative while keeping
        // its bits: 40000 becomes -25536.
        save.m_directoryPort = static_cast<int16_t>(directoryPort);
        save.m_directoryAddress = "127.0.0.1";
        answer = Ask(*s, save);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->GetStatus(), 0);
        CAXRequestAdminLogoff logoff;
        logoff.SetSessionId(session);
        // The answer is not needed, but the logoff is: a second administrator is refused while the
        // first is logged on.
        Ask(*s, logoff);
    }

    // Whether the directory server lists a product server at 127.0.0.1 as
    // running: asked as that server would ask for its update, whose answer
    // tells an unlisted server to register again.
    static bool DirectoryListsServer(int directoryPort, const char* password) {
        CAXBackendServer client;
        client.SetMessageFactory(&DirectoryMessageFactory());
        EXPECT_TRUE(client.CreateSocket(true) && client.Connect("127.0.0.1", directoryPort));
        std::unique_ptr<CAXRequestResponse> answer;
        CAXRequestConnect connect;
        connect.SetClientKind(23);
        EXPECT_TRUE(client.Transact(&connect, answer));
        CDSRequestServerLogon logon;
        logon.m_commPassword = Text(password);
        EXPECT_TRUE(client.Transact(&logon, answer) && answer != nullptr);
        // Without a logon answer there is no session id to go on with. The failure is already
        // recorded, so the false returned here cannot pass for a server that is merely unlisted.
        if (answer == nullptr) return false;
        // The update has to carry the session that the logon opened, so the order is Connect,
        // logon, update.
        client.SetSessionId(answer->GetSessionId());
        CDSRequestUpdateProductServer update;
        update.m_productCode = 92;
        EXPECT_TRUE(client.Transact(&update, answer));
        auto* updated = dynamic_cast<CDSRequestUpdateProductServerResp*>(answer.get());
        EXPECT_NE(updated, nullptr);
        client.Disconnect();
        // Zero means that the directory server still has the entry; any other value asks the
        // sender to register again, which is the answer for an unlisted server.
        return updated != nullptr && updated->m_reregister == 0;
    }

    std::vector<std::unique_ptr<ScopedEnv>> dirEnv_;
};

TEST_F(ServerAppWithDirectoryTest, RegistersWithTheDirectoryServerAtStartUp) {
    const int directory = StartDirectory("Sesame");
    ASSERT_GT(directory, 0);
    // The same password that the directory server was started with; both sides need it for the
    // registration to succeed.
    PrepareServerDatabase("Sesame");
    WriteRegistryFor(directory);
    const int port = StartListening();
    ASSERT_GT(port, 0);

    // Registered: a desktop client is greeted instead of being told the
    // directory server is missing.
    auto s = Dial(port);
    auto answer = Connect(*s, 1);
    ASSERT_NE(answer, nullptr);
    // Status 0 is the proof of registration: without a directory server the same kind 1 is
    // answered with 127.
    EXPECT_EQ(answer->GetStatus(), 0);
    EXPECT_FALSE(answer->HasFlags(CAXRequest::kFlagError));

    EXPECT_EQ(Stop(), 0);
    const std::string log = StartupLog();
    EXPECT_NE(log.find("Ambrix Pro server initialized. Accepting connection requests."), std::string::npos);
    EXPECT_EQ(log.find("Could not establish connection with Directory Server on initialization."),
              std::string::npos)
        << log;
}

TEST_F(ServerAppWithDirectoryTest, RegistersWhenTheDirectoryServerComesUpAfterIt) {
    // Held until the directory server comes up there (its listener shares the address).
    ax::testing::ReservedLoopbackPort reserved;
    // The port must be known before the directory server runs, because the registry has to name it
    // when the server starts first.
    const int directory = reserved.Port();
    ASSERT_GT(directory, 0);
    PrepareServerDatabase("Sesame");
    WriteRegistryFor(directory);
    ax::testing::FakeNotifySocket notify(PathOf("notify"));
    const int port = StartListening();
    ASSERT_GT(port, 0);
    {
        auto s = Dial(port);
        auto answer = Connect(*s, 1);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->GetStatus(), 127);
        EXPECT_STREQ(answer->GetText().GetCString(), kDirectoryServerNotFoundText);
    }

    ASSERT_EQ(StartDirectory("Sesame", directory), directory);
    // Gets the server to look for the directory server now, by way of the maintenance thread that
    // the save wakes.
    SaveServerOptions(port, directory);
    std::string seen;
    // The registration happens in the background, so a Connect sent straight after the save could
    // still be told 127. The running state marks the moment from which kind 1 is accepted; earlier
    // states are read and passed over.
    while (seen.find("STATUS=Ambrix Pro Server is running.") == std::string::npos) {
        const std::string d = notify.Next();
        ASSERT_NE(d, "<nothing>") << seen;
        seen += d + "|";
    }
    auto s = Dial(port);
    auto answer = Connect(*s, 1);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetStatus(), 0);
    EXPECT_FALSE(answer->HasFlags(CAXRequest::kFlagError));
    EXPECT_TRUE(DirectoryListsServer(directory, "Sesame"));

    // The shutdown is announced: the directory server no longer lists it.
    EXPECT_EQ(Stop(), 0);
    // The directory server is still running and is asked again, so the changed answer comes from
    // the stop of the product server.
    EXPECT_FALSE(DirectoryListsServer(directory, "Sesame"));
}

TEST_F(ServerAppWithDirectoryTest, WrongCommunicationPasswordLeavesTheServerUnregistered) {
    const int directory = StartDirectory("Sesame");
    ASSERT_GT(directory, 0);
    // Differs from the password that the directory server was given. That server can be reached,
    // so the failed registration comes from the password and not from a wrong address.
    PrepareServerDatabase("Open sesame");
    WriteRegistryFor(directory);
    const int port = StartListening();
    ASSERT_GT(port, 0);

    auto s = Dial(port);
    auto answer = Connect(*s, 1);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetStatus(), 127);
    // The attempt may end after the server has begun to listen, so the log is polled instead of
    // read once.
    EXPECT_TRUE(LogGets("Could not establish connection with Directory Server on initialization."));
    EXPECT_EQ(Stop(), 0);
}

}  // namespace
