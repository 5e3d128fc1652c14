// scripts/run-servers, which make run runs, with the real server programs and
// tools on a run folder in a temporary folder: what a first start leaves
// behind (no built-in administrator keeps its default password, both servers
// listen on 127.0.0.1 only, the passwords drawn are kept in files of mode
// 0600 and printed once), a restart, a second run on the same folder, a port
// that another program holds, the end of the servers with the script, a
// backup made and restored as the README says, and make run's configure
// step, which runs only when the build folder needs it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "convert/app/cnv_app.h"
#include "foundation/values/ax_string.h"
#include "messages/admin/admin_messages.h"
#include "messages/admin/admin_records.h"
#include "messages/directory/ds_messages.h"
#include "server/db/serverdb/server_options.h"
#include "server/directory/directory_pairing.h"
#include "server/session/server_message_factory.h"
#include "testing/child_processes.h"
#include "testing/env.h"
#include "testing/fake_notify_socket.h"
#include "testing/folder_snapshot.h"
#include "testing/reserved_port.h"
#include "testing/run_program.h"
#include "testing/small_file_system.h"
#include "testing/temp_folder.h"
#include "testing/two_servers.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDirectoryLock = "directory/Prevent2ndDirectoryServerInstance.lock";
constexpr const char* kServerLock = "data/Prevent2ndAmbrixInstance.lock";

// The processes that have the file open.
std::set<pid_t> Holders(const std::string& path) {
    std::set<pid_t> pids;
    std::error_code ec;
    const fs::path target = fs::weakly_canonical(path, ec);
    for (const auto& process : fs::directory_iterator("/proc", ec)) {
        const std::string name = process.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code fdError;
        for (const auto& fd : fs::directory_iterator(process.path() / "fd", fdError)) {
            std::error_code linkError;
            if (fs::read_symlink(fd.path(), linkError) == target) pids.insert(std::stoi(name));
        }
    }
    return pids;
}

// Waits for a process that is not this one's child to end; false when it
// still runs after two minutes (a fault: the script's end should have ended it).
bool WaitForEnd(pid_t pid) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return errno == ESRCH;
    pollfd p{fd, POLLIN, 0};
    const bool ended = ::poll(&p, 1, 120000) == 1;
    ::close(fd);
    return ended;
}

// The TCP (or UDP) sockets bound to the port, as "address:port" in the
// kernel's hexadecimal notation, from both address families' tables; for
// TCP only listening ones.
std::vector<std::string> BoundAddresses(const char* protocol, int port) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ":%04X", port);
    std::vector<std::string> found;
    for (const char* family : {"", "6"}) {
        std::ifstream table(std::string("/proc/net/") + protocol + family);
        std::string line;
        std::getline(table, line);
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            const bool listening = std::string(protocol) == "udp" || state == "0A";
            if (listening && local.size() > 5 && local.compare(local.size() - 5, 5, suffix) == 0)
                found.push_back(local);
        }
    }
    return found;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
}

// Runs a program; its exit status, with its output and errors in *said.
int RunAll(const std::vector<std::string>& argv, std::string* said) {
    said->clear();
    std::string err;
    const int status = ax::testing::RunProgram(argv, said, &err);
    *said += err;
    return status;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The README's copy of a folder (Backup, Restore, Upgrading): into a new
// folder only, refused when the folder is there already.
int CopyAsTheReadmeSays(const std::string& from, const std::string& to, std::string* said) {
    return RunAll({"/bin/bash", "-c", "mkdir \"$2\" && cp -a -T \"$1\" \"$2\"", "bash", from, to}, said);
}

// The same copy made a second time is refused and leaves the first as it was, nothing nested in it.
void SecondCopyIsRefused(const std::string& from, const std::string& to) {
    const std::map<std::string, std::string> first = ax::testing::FolderContents(to);
    std::string said;
    EXPECT_EQ(CopyAsTheReadmeSays(from, to, &said), 1) << said;
    EXPECT_NE(said.find("File exists"), std::string::npos) << said;
    EXPECT_EQ(ax::testing::SnapshotDifference(first, ax::testing::FolderContents(to)), "");
}

class RunServersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(temp_.Path().empty());
        run_ = temp_.PathOf("run");
    }
    void TearDown() override {
        // Whatever a failed test left running ends with it.
        for (const char* lock : {kServerLock, kDirectoryLock})
            for (pid_t pid : Holders(run_ + "/" + lock)) {
                ::kill(pid, SIGKILL);
                WaitForEnd(pid);
            }
    }

    // Starts the script on the run folder with the ports given (0: the
    // kernel chooses, and the servers say which); its pid, its output and
    // errors through *out.
    pid_t Start(int* out, int port = 0, int dsPort = 0) {
        ax::testing::ScopedEnv discovery("AX_DS_DISCOVERY_PORT", "0");
        return children_.Start({"/bin/bash", AX_SOURCE_DIR "/scripts/run-servers", AX_BINARY_DIR, run_,
                                std::to_string(port), std::to_string(dsPort)},
                               out, true);
    }
    // Starts the script again, its output read from its start on.
    pid_t Restart(int* out) {
        seen_.clear();
        mark_ = 0;
        return Start(out);
    }
    // The number after the first "what" in the output so far; 0 when none.
    int NumberAfter(const std::string& what) const {
        const size_t at = seen_.find(what);
        return at == std::string::npos ? 0 : std::atoi(seen_.c_str() + at + what.size());
    }
    // The ports the servers said they listen on.
    void ReadPorts() {
        dsPort_ = NumberAfter("Norvane Directory Server listens on port ");
        port_ = NumberAfter("Ambrix Pro Server listens on port ");
        discoveryPort_ = NumberAfter("answers discovery on UDP port ");
    }
    // Reads the output until text has come after what was read before (true),
    // or the output ended (false); everything read is in seen_.
    bool ReadUntil(int out, const std::string& text) {
        char buf[4096];
        for (;;) {
            const size_t at = seen_.find(text, mark_);
            if (at != std::string::npos) {
                mark_ = at + text.size();
                return true;
            }
            // A generous bound for a first start under the sanitizers; the
            // script prints each step, so silence this long is a fault.
            pollfd p{out, POLLIN, 0};
            if (::poll(&p, 1, 300000) != 1) return false;
            const ssize_t n = ::read(out, buf, sizeof buf);
            if (n <= 0) return false;
            seen_.append(buf, static_cast<size_t>(n));
        }
    }
    // Everything until the output ends.
    void ReadToEnd(int out) { ReadUntil(out, std::string(1, '\0')); }

    ax::testing::TempFolder temp_{"ax_run_servers"};
    std::string run_;
    int port_ = 0;
    int dsPort_ = 0;
    int discoveryPort_ = 0;
    std::string seen_;
    size_t mark_ = 0;
    ax::testing::ChildProcesses children_;
};

TEST_F(RunServersTest, AFirstStartLeavesNoDefaultPasswordAndListensOnThisMachineOnly) {
    int out = -1;
    const pid_t script = Start(&out);
    ASSERT_GT(script, 0);
    ASSERT_TRUE(ReadUntil(out, "The project \"Sample\" is ready.")) << seen_;
    ReadPorts();
    ASSERT_NE(port_, 0) << seen_;
    ASSERT_NE(dsPort_, 0) << seen_;
    ASSERT_NE(discoveryPort_, 0) << seen_;

    // The passwords drawn: in files of mode 0600, printed once.
    for (const char* file : {"directory-admin.password", "server-admin.password"}) {
        struct stat st {};
        ASSERT_EQ(::stat((run_ + "/" + file).c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << file;
    }
    const std::string dsPassword = FileText(run_ + "/directory-admin.password");
    const std::string localPassword = FileText(run_ + "/server-admin.password");
    ASSERT_GE(dsPassword.size(), 16u);
    ASSERT_GE(localPassword.size(), 16u);
    EXPECT_NE(dsPassword, localPassword);
    ASSERT_TRUE(ReadUntil(out, "server-admin.password, which only you may read):\n\n    ")) << seen_;
    ASSERT_TRUE(ReadUntil(out, "\n\n")) << seen_;
    EXPECT_EQ(Count(seen_, dsPassword), 1u) << seen_;
    EXPECT_EQ(Count(seen_, localPassword), 1u) << seen_;

    // Only 127.0.0.1 (7F000001, written backwards) is listened on, by both
    // servers and the directory's discovery answer.
    const std::string loopback = "0100007F:";
    char hex[8];
    for (int port : {port_, dsPort_}) {
        std::snprintf(hex, sizeof hex, "%04X", port);
        EXPECT_EQ(BoundAddresses("tcp", port), std::vector<std::string>{loopback + hex}) << port;
    }
    std::snprintf(hex, sizeof hex, "%04X", discoveryPort_);
    EXPECT_EQ(BoundAddresses("udp", discoveryPort_), std::vector<std::string>{loopback + hex});

    // A new installation enciphers: a client that offers no key is refused,
    // one that offers one speaks in cipher.
    {
        ax::testing::TrackerClient plain(port_);
        auto refused = plain.Connect(ax::testing::TrackerClient::kDesktop, false);
        ASSERT_NE(refused, nullptr) << plain.StatusText();
        EXPECT_EQ(refused->GetStatus(), 10);
        EXPECT_STREQ(refused->GetText().GetCString(), "Connection rejected. Invalid encryption key.");
        ax::testing::TrackerClient client(port_);
        auto greeting = client.Connect();
        ASSERT_TRUE(greeting && greeting->GetStatus() == 0) << client.StatusText();
        EXPECT_TRUE(client.IsEnciphering());
    }

    // The directory's administrator no longer logs on with an empty password.
    std::string why;
    EXPECT_EQ(CheckDirectoryAdminLogon("127.0.0.1", dsPort_, "Administrator", "", &why), 0) << why;
    EXPECT_EQ(CheckDirectoryAdminLogon("127.0.0.1", dsPort_, "Administrator", dsPassword.c_str(), &why), 1)
        << why;

    // A second run on the folder stops at once and names the first.
    {
        int secondOut = -1;
        ax::testing::ChildProcesses second;
        ax::testing::ScopedEnv discovery("AX_DS_DISCOVERY_PORT", "0");
        const pid_t again = second.Start({"/bin/bash", AX_SOURCE_DIR "/scripts/run-servers", AX_BINARY_DIR, run_,
                                          std::to_string(port_), std::to_string(dsPort_)},
                                         &secondOut, true);
        ASSERT_GT(again, 0);
        std::string said;
        char buf[1024];
        for (ssize_t n; (n = ::read(secondOut, buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
        EXPECT_EQ(second.Wait(again), 1) << said;
        EXPECT_NE(said.find("run-servers: " + run_ + " is in use by another run: " + std::to_string(script) +
                            " (/bin/bash " AX_SOURCE_DIR "/scripts/run-servers"),
                  std::string::npos)
            << said;
        // The check make run makes before it installs or builds anything says the same.
        EXPECT_EQ(RunAll({"/bin/bash", AX_SOURCE_DIR "/scripts/run-servers", "--check", AX_BINARY_DIR, run_,
                          std::to_string(port_), std::to_string(dsPort_)},
                         &said),
                  1);
        EXPECT_NE(
            said.find("run-servers: " + run_ + " is in use by another run: " + std::to_string(script) + " ("),
            std::string::npos)
            << said;
    }

    // Ctrl-C stops both servers in order.
    EXPECT_EQ(children_.Stop(script, SIGINT), 0);
    ReadToEnd(out);
    EXPECT_TRUE(Holders(run_ + "/" + kServerLock).empty());
    EXPECT_TRUE(Holders(run_ + "/" + kDirectoryLock).empty());
    EXPECT_EQ(CheckLocalAdminPassword(run_ + "/data", CAXString(kDefaultLocalAdminPassword), &why), 0) << why;
    EXPECT_EQ(CheckLocalAdminPassword(run_ + "/data", CAXString(localPassword.c_str()), &why), 1) << why;
    // No warning of a default that the first start's own setup replaced
    // seconds later: neither in the start-up log nor in the Server Log.
    std::string messages;
    RunAll({AX_BINARY_DIR "/tools/axtdump", run_ + "/directory/DirectoryServDb/MSGLOG.AXT"}, &messages);
    const std::string startupLog = ax::testing::Slurp(run_ + "/directory/DSStartup.log");
    for (const std::string* log : {static_cast<const std::string*>(&messages), &startupLog})
        for (const char* warning :
             {"The communication password is empty", "The Administrator user has an empty password"})
            EXPECT_EQ(log->find(warning), std::string::npos) << *log;

    // The conversion tool, as make convert starts it on this run folder, logs
    // in with these two accounts and their passwords, and with no empty one.
    CAXDbConversionApp convert(run_ + "/data");
    ASSERT_EQ(convert.CheckServerDatabase(), kServerDbUsable);
    convert.g_strDirectoryDbFolder = QString::fromStdString(run_ + "/directory/DirectoryServDb");
    struct Login {
        const char* user;
        std::string password;
        LoginCheck result;
    };
    const Login logins[] = {
        {"Administrator", dsPassword, LoginCheck::kValid},
        {"", localPassword, LoginCheck::kValid},
        {"Administrator", "", LoginCheck::kInvalid},
        {"Administrator", localPassword, LoginCheck::kInvalid},
        {"", "", LoginCheck::kInvalid},
        {"", kDefaultLocalAdminPassword, LoginCheck::kInvalid},
    };
    for (const Login& login : logins) {
        SCOPED_TRACE(std::string(login.user) + " / " + login.password);
        EXPECT_EQ(convert.CheckAdministratorLogin(login.user, login.password, nullptr), login.result);
    }
    convert.ReleaseServerDatabase();
}

TEST_F(RunServersTest, ARestartPrintsNoPasswordAndTheServersEndWithAKilledScript) {
    int out = -1;
    pid_t script = Start(&out);
    ASSERT_GT(script, 0);
    ASSERT_TRUE(ReadUntil(out, "The project \"Sample\" is ready.")) << seen_;
    ASSERT_EQ(children_.Stop(script, SIGTERM), 0);
    ReadToEnd(out);
    const std::string dsPassword = FileText(run_ + "/directory-admin.password");
    const std::string localPassword = FileText(run_ + "/server-admin.password");

    seen_.clear();
    mark_ = 0;
    script = Start(&out);
    ASSERT_GT(script, 0);
    ASSERT_TRUE(ReadUntil(out, "The project \"Sample\" is set up.")) << seen_;
    EXPECT_EQ(seen_.find(dsPassword), std::string::npos) << seen_;
    EXPECT_EQ(seen_.find(localPassword), std::string::npos) << seen_;
    EXPECT_EQ(seen_.find("only this once"), std::string::npos) << seen_;
    EXPECT_EQ(seen_.find("shown only now"), std::string::npos) << seen_;
    EXPECT_EQ(FileText(run_ + "/directory-admin.password"), dsPassword);

    // SIGKILL leaves the script no time to stop anything: the servers end by themselves.
    std::set<pid_t> servers = Holders(run_ + "/" + kServerLock);
    const std::set<pid_t> directory = Holders(run_ + "/" + kDirectoryLock);
    servers.insert(directory.begin(), directory.end());
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(children_.Stop(script, SIGKILL), -1);
    for (pid_t pid : servers) EXPECT_TRUE(WaitForEnd(pid)) << "server " << pid << " outlived the script";
}

TEST_F(RunServersTest, APortHeldByAnotherProgramStopsTheRunAtOnceNamingTheHolder) {
    // This process listens on a port the kernel chose; the run is asked for it.
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
    dsPort_ = ntohs(address.sin_port);

    int out = -1;
    const pid_t script = Start(&out, 0, dsPort_);
    ASSERT_GT(script, 0);
    ReadToEnd(out);
    EXPECT_EQ(children_.Wait(script), 1) << seen_;
    EXPECT_NE(seen_.find("run-servers: port " + std::to_string(dsPort_) + " is in use by " +
                         std::to_string(::getpid()) + " ("),
              std::string::npos)
        << seen_;
    EXPECT_FALSE(fs::exists(run_ + "/directory/console.txt")) << "no server was started";
    ::close(holder);
}

// The first start's output up to the passwords it printed, and the
// sample administrator's password from it.
std::string SampleAdminPassword(const std::string& said) {
    const std::string before =
        "Its administrator logs on as \"sampleadmin\" with this password, shown only now:\n\n    ";
    const size_t at = said.find(before);
    if (at == std::string::npos) return {};
    return said.substr(at + before.size(), said.find('\n', at + before.size()) - at - before.size());
}

// The directory's row of the user of these names, as axtdump prints it
// (the password hash among it); empty when there is none, or only a deleted
// one. The servers are stopped.
std::string DirectoryRowNamed(const std::string& run, const std::string& names) {
    std::string said;
    RunAll({AX_BINARY_DIR "/tools/axtdump", run + "/directory/DirectoryServDb/DSUSER.AXT"}, &said);
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, 1, "*") != 0 && line.find("," + names + ",") != std::string::npos) return line;
    return {};
}

// ambrix-admin's session as the directory's Administrator on the product
// server at port; null with a failure added.
std::unique_ptr<ax::testing::TrackerClient> AdminSession(int port, const std::string& password) {
    auto admin = std::make_unique<ax::testing::TrackerClient>(port);
    // The answers of the administration requests, as the admin utility reads them.
    admin->Connection().SetMessageFactory(&ServerMessageFactory());
    if (!admin->Connect(4)) {
        ADD_FAILURE() << admin->StatusText();
        return nullptr;
    }
    CAXRequestAdminLogon logon;
    logon.m_loginName.Assign("Administrator");
    logon.m_password.Assign(password.c_str());
    auto answer = admin->Ask(logon);
    if (!answer || answer->GetStatus() != 0) {
        ADD_FAILURE() << admin->StatusText();
        return nullptr;
    }
    admin->Connection().SetSessionId(answer->GetSessionId());
    return admin;
}

// The server's project row of this description, read through the admin
// session; null when there is none.
std::unique_ptr<CAXDbProject> ProjectRow(ax::testing::TrackerClient& admin, const std::string& description) {
    CAXRequestDataBaseList read;
    auto answer = admin.Ask(read);
    auto* list = dynamic_cast<CAXRequestDataBaseListResp*>(answer.get());
    for (int32_t i = 1; list != nullptr && list->m_projects && i <= list->m_projects->GetCount(); ++i) {
        if (description != list->m_projects->GetAt(i)->GetDbDesc()) continue;
        auto row = std::make_unique<CAXDbProject>();
        row->CopyFrom(*list->m_projects->GetAt(i));
        return row;
    }
    return nullptr;
}

// Deletes the directory user of this login as norvane-dsadmin does, as the
// directory's Administrator.
void DeleteDirectoryUser(int dsPort, const std::string& adminPassword, const char* login) {
    CAXBackendServer admin;
    admin.SetMessageFactory(&DirectoryMessageFactory());
    ASSERT_TRUE(admin.CreateSocket(true) && admin.Connect("127.0.0.1", dsPort));
    auto ask = [&admin](CAXRequest& request) {
        std::unique_ptr<CAXRequestResponse> answer;
        admin.Transact(&request, answer);
        return answer;
    };
    CAXRequestConnect connect;
    connect.SetClientKind(22);  // norvane-dsadmin
    ASSERT_TRUE(ask(connect));
    CDSRequestAdminLogon logon;
    logon.m_loginName.Assign("Administrator");
    logon.m_password.Assign(adminPassword.c_str());
    auto loggedOn = ask(logon);
    ASSERT_TRUE(loggedOn && loggedOn->GetStatus() == 0);
    admin.SetSessionId(loggedOn->GetSessionId());
    CDSRequestAdminUserList read;
    auto listed = ask(read);
    auto* users = dynamic_cast<CDSRequestAdminUserListResp*>(listed.get());
    ASSERT_TRUE(users != nullptr && users->m_users.Get() != nullptr);
    const CNVUser* user = users->m_users.Get()->FindByLoginName(CAXString(login));
    ASSERT_NE(user, nullptr) << login;
    CDSRequestAdminDeleteUser remove;
    remove.m_recordId = user->GetRecordId();
    auto answer = ask(remove);
    ASSERT_TRUE(answer && answer->GetStatus() == 0);
    CDSRequestAdminLogoff logoff;
    ask(logoff);
}

// The sample is made on the first start only. Renamed, made inactive or
// removed in ambrix-admin, and its administrator deleted in norvane-dsadmin
// after, a later start says so, makes no sample and changes nobody's
// password (the directory keeps the same hash, the old password logs on);
// a folder whose data/ was lost is refused, not started afresh.
TEST_F(RunServersTest, TheSampleIsMadeOnceAndALaterStartChangesNoPasswordWhateverBecameOfIt) {
    int out = -1;
    pid_t script = Start(&out);
    ASSERT_GT(script, 0);
    ASSERT_TRUE(ReadUntil(out, "shown only now:\n\n    ")) << seen_;
    ASSERT_TRUE(ReadUntil(out, "\n")) << seen_;
    const std::string samplePassword = SampleAdminPassword(seen_);
    ASSERT_GE(samplePassword.size(), 8u) << seen_;
    const std::string dsPassword = FileText(run_ + "/directory-admin.password");
    std::string row;
    const std::string madeOnce =
        "The server offers no project \"Sample\" (renamed, made inactive or removed, or it could not be "
        "opened), and the sample was made here before: the sample is made only once, so nothing was changed.";
    // Each change as ambrix-admin makes it; a stop and a start follow.
    auto edit = [](ax::testing::TrackerClient& admin, const char* description, auto change) {
        CAXRequestAddEditDataBase save;
        save.m_project = ProjectRow(admin, description);
        ASSERT_TRUE(save.m_project);
        change(*save.m_project);
        auto answer = admin.Ask(save);
        ASSERT_TRUE(answer && answer->GetStatus() == 0) << admin.StatusText();
    };
    const std::vector<std::pair<std::string, std::function<void(ax::testing::TrackerClient&)>>> changes = {
        {"renamed",
         [&](ax::testing::TrackerClient& admin) {
             edit(admin, "Sample", [](CAXDbProject& p) { p.m_description.Assign("Sandbox"); });
         }},
        {"made inactive",
         [&](ax::testing::TrackerClient& admin) {
             edit(admin, "Sandbox", [](CAXDbProject& p) { p.m_active = false; });
         }},
        {"removed",
         [](ax::testing::TrackerClient& admin) {
             CAXRequestDeleteDataBase remove;
             const std::unique_ptr<CAXDbProject> row = ProjectRow(admin, "Sandbox");
             ASSERT_TRUE(row);
             remove.m_recordId = row->m_recordId;
             auto answer = admin.Ask(remove);
             ASSERT_TRUE(answer && answer->GetStatus() == 0) << admin.StatusText();
         }},
        {"its administrator deleted", [&](ax::testing::TrackerClient&) {
             DeleteDirectoryUser(dsPort_, dsPassword, "sampleadmin");
         }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        ReadPorts();
        {
            auto admin = AdminSession(port_, dsPassword);
            ASSERT_TRUE(admin);
            change(*admin);
            admin->LogOff();
        }
        ASSERT_EQ(children_.Stop(script, SIGTERM), 0);
        ReadToEnd(out);
        if (what == "its administrator deleted") {
            // No sample project made again, no new administrator.
            EXPECT_EQ(DirectoryRowNamed(run_, "Sample,Administrator"), "");
        } else {
            if (row.empty()) row = DirectoryRowNamed(run_, "Sample,Administrator");
            ASSERT_FALSE(row.empty());
            // The stored password hash is the first start's.
            EXPECT_EQ(DirectoryRowNamed(run_, "Sample,Administrator"), row);
        }

        script = Restart(&out);
        ASSERT_GT(script, 0);
        ASSERT_TRUE(ReadUntil(out, madeOnce)) << seen_;
        EXPECT_EQ(seen_.find("could not be set up"), std::string::npos) << seen_;
        EXPECT_EQ(seen_.find("shown only now"), std::string::npos) << seen_;
        if (what == "its administrator deleted") {
            ReadPorts();
            ax::testing::TrackerClient client(port_);
            auto greeting = client.Connect();
            ASSERT_TRUE(greeting && greeting->GetDatabaseList()) << client.StatusText();
            EXPECT_LE(greeting->GetDatabaseList()->FindTextC("Sample"), 0) << "no sample made again";
        }
        if (what != "renamed") continue;
        // Its administrator logs on to it under its new name with the first start's password.
        ReadPorts();
        ax::testing::TrackerClient client(port_);
        auto greeting = client.Connect();
        ASSERT_TRUE(greeting && greeting->GetDatabaseList()) << client.StatusText();
        int32_t project = 0;
        ASSERT_TRUE(greeting->GetDatabaseList()->GetIdAt(greeting->GetDatabaseList()->FindTextC("Sandbox"),
                                                         &project));
        auto logon = client.LogOn(project, "sampleadmin", samplePassword);
        ASSERT_TRUE(logon) << client.StatusText();
        EXPECT_EQ(logon->GetStatus(), 0) << client.StatusText();
        client.LogOff();
    }
    ASSERT_EQ(children_.Stop(script, SIGTERM), 0);
    ReadToEnd(out);
    EXPECT_EQ(DirectoryRowNamed(run_, "Sample,Administrator"), "") << "deleted, and not made again";

    // The product server's folder lost: said, and nothing made in its place.
    fs::remove_all(run_ + "/data");
    script = Restart(&out);
    ASSERT_GT(script, 0);
    ReadToEnd(out);
    EXPECT_EQ(children_.Wait(script), 1) << seen_;
    EXPECT_NE(
        seen_.find("run-servers: " + run_ +
                   " was set up before (its password files are there), and its folder data/ is missing: "
                   "restore the folder from a backup"),
        std::string::npos)
        << seen_;
    EXPECT_FALSE(fs::exists(run_ + "/data"));
}

TEST_F(RunServersTest, ABackupMadeAsTheReadmeSaysRestoresAndAFailedStartLeavesThePasswordFilesAsTheyWere) {
    int out = -1;
    pid_t script = Start(&out);
    ASSERT_GT(script, 0);
    ASSERT_TRUE(ReadUntil(out, "server-admin.password, which only you may read):\n\n    ")) << seen_;
    ASSERT_TRUE(ReadUntil(out, "\n\n")) << seen_;
    const std::string samplePassword = SampleAdminPassword(seen_);
    ASSERT_GE(samplePassword.size(), 8u) << seen_;
    const std::string dsPassword = FileText(run_ + "/directory-admin.password");
    const std::string localPassword = FileText(run_ + "/server-admin.password");
    ASSERT_EQ(children_.Stop(script, SIGINT), 0);
    ReadToEnd(out);

    // An orderly stop is in both start-up logs, at their default levels.
    EXPECT_NE(
        ax::testing::Slurp(run_ + "/data/Startup.log").find("Ambrix Pro server has shut down in order."),
        std::string::npos);
    EXPECT_NE(ax::testing::Slurp(run_ + "/directory/DSStartup.log")
                  .find("Norvane Directory Server has shut down in order."),
              std::string::npos);

    std::string said;
    // The backup: the run folder copied whole with the servers stopped.
    const std::string backup = temp_.PathOf("backup of run");
    ASSERT_EQ(CopyAsTheReadmeSays(run_, backup, &said), 0) << said;
    SecondCopyIsRefused(run_, backup);
    ASSERT_EQ(RunAll({AX_BINARY_DIR "/tools/axtdump", "--check", backup}, &said), 0) << said;
    EXPECT_NE(said.find("ok       data/AXServDb/AXDbs/Sample/"), std::string::npos) << said;
    EXPECT_NE(said.find("ok       directory/DirectoryServDb/DSUSER.AXT"), std::string::npos) << said;
    // One damaged table of a whole backup is found and named.
    {
        const std::string damaged = temp_.PathOf("damaged backup");
        ASSERT_EQ(RunAll({"/bin/cp", "-a", backup, damaged}, &said), 0) << said;
        const fs::path table = damaged + "/data/AXServDb/AXDbs/Sample/DISPNAME.AXT";
        ASSERT_TRUE(fs::exists(table));
        fs::resize_file(table, fs::file_size(table) - 20);
        EXPECT_EQ(RunAll({AX_BINARY_DIR "/tools/axtdump", "--check", damaged}, &said), 1) << said;
        EXPECT_NE(said.find("DAMAGED  data/AXServDb/AXDbs/Sample/DISPNAME.AXT: "), std::string::npos) << said;
        // The project it belongs to, which the server cannot open with it.
        EXPECT_NE(
            said.find(
                "DAMAGED  data/AXServDb/AXDbs/Sample/: a project database the server cannot open: Unable "
                "to open the DISPNAME table"),
            std::string::npos)
            << said;
        EXPECT_NE(said.find(", 2 damaged"), std::string::npos) << said;
    }

    // Restored into a fresh folder, it starts and everybody logs on with the
    // passwords noted at the first start.
    const std::string restored = temp_.PathOf("restored");
    ASSERT_EQ(CopyAsTheReadmeSays(backup, restored, &said), 0) << said;
    SecondCopyIsRefused(backup, restored);
    run_ = restored;
    seen_.clear();
    mark_ = 0;
    script = Start(&out);
    ASSERT_GT(script, 0);
    ASSERT_TRUE(ReadUntil(out, "The project \"Sample\" is set up.")) << seen_;
    ReadPorts();
    EXPECT_EQ(seen_.find("only this once"), std::string::npos) << seen_;
    {
        ax::testing::TrackerClient client(port_);
        auto greeting = client.Connect();
        ASSERT_NE(greeting, nullptr) << client.StatusText();
        ASSERT_NE(greeting->GetDatabaseList(), nullptr);
        int32_t project = 0;
        ASSERT_TRUE(
            greeting->GetDatabaseList()->GetIdAt(greeting->GetDatabaseList()->FindTextC("Sample"), &project));
        auto logon = client.LogOn(project, "sampleadmin", samplePassword);
        ASSERT_NE(logon, nullptr) << client.StatusText();
        EXPECT_EQ(logon->GetStatus(), 0) << client.StatusText();
        client.LogOff();
    }
    EXPECT_EQ(CheckDirectoryAdminLogon("127.0.0.1", dsPort_, "Administrator", dsPassword.c_str(), &said), 1)
        << said;
    ASSERT_EQ(children_.Stop(script, SIGINT), 0);
    ReadToEnd(out);
    EXPECT_EQ(CheckLocalAdminPassword(restored + "/data", CAXString(localPassword.c_str()), &said), 1)
        << said;

    // Restored without its password files, or with a wrong one, the start
    // fails, says what to do, and leaves the files as they were.
    struct Case {
        const char* name;
        std::function<void(const std::string& folder)> damage;
        std::string advice;
    } cases[] = {
        {"without the password files",
         [](const std::string& folder) {
             fs::remove(folder + "/directory-admin.password");
             fs::remove(folder + "/server-admin.password");
         },
         "ax-admin-passwords: the directory administrator Administrator has a password, and the file "
         "<folder>/directory-admin.password that keeps it is missing: copy the password file of the backup "
         "back to "
         "<folder>/directory-admin.password, or write the administrator's password into it (one line, mode "
         "0600), "
         "then start again\n"},
        {"with a wrong directory password",
         [](const std::string& folder) {
             std::ofstream(folder + "/directory-admin.password") << "Wrong2026pass\n";
         },
         "ax-admin-passwords: the directory administrator Administrator has neither an empty password nor "
         "the one "
         "kept in <folder>/directory-admin.password: write the administrator's current password into "
         "<folder>/directory-admin.password (one line; the copy of the file in the backup holds it), then "
         "start "
         "again\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run_ = temp_.PathOf("failed restore " + std::to_string(++n));
        ASSERT_EQ(RunAll({"/bin/cp", "-a", backup, run_}, &said), 0) << said;
        c.damage(run_);
        auto passwordFiles = [this] {
            std::vector<std::string> found;
            for (const char* name : {"directory-admin.password", "server-admin.password"})
                found.push_back(fs::exists(run_ + "/" + name) ? FileText(run_ + "/" + name) : "<none>");
            return found;
        };
        const std::vector<std::string> before = passwordFiles();
        seen_.clear();
        mark_ = 0;
        script = Start(&out);
        ASSERT_GT(script, 0);
        ReadToEnd(out);
        EXPECT_EQ(children_.Wait(script), 1) << seen_;
        std::string advice = c.advice;
        for (size_t at; (at = advice.find("<folder>")) != std::string::npos;) advice.replace(at, 8, run_);
        EXPECT_NE(seen_.find(advice), std::string::npos) << seen_;
        EXPECT_NE(seen_.find("run-servers: the administrators' passwords could not be set"),
                  std::string::npos)
            << seen_;
        EXPECT_EQ(passwordFiles(), before);
        std::vector<std::string> strays;
        for (const auto& entry : fs::directory_iterator(run_))
            if (entry.path().filename().string().find(".password.") != std::string::npos)
                strays.push_back(entry.path().filename().string());
        EXPECT_TRUE(strays.empty()) << strays.front();
        EXPECT_TRUE(Holders(run_ + "/" + kDirectoryLock).empty());
    }
}

// make run's configure step, with a cmake on the PATH that notes each call
// in place of the real one: it configures a build folder that has no build
// files or whose cache holds another value of a setting it gives, and
// leaves a configured one alone.
TEST_F(RunServersTest, MakeRunConfiguresTheBuildFolderOnlyWhenItNeedsIt) {
    const std::string bin = temp_.PathOf("bin");
    fs::create_directories(bin);
    const std::string calls = temp_.PathOf("cmake calls");
    {
        std::ofstream cmake(bin + "/cmake");
        cmake << "#!/bin/sh\necho \"$@\" >> \"" << calls << "\"\n";
    }
    fs::permissions(bin + "/cmake", fs::perms::owner_all);
    const std::string build = temp_.PathOf("build folder");
    const std::vector<std::string> settings = {"-DCMAKE_BUILD_TYPE=Release", "-DAX_TESTS=OFF",
                                               "-DAX_WERROR=ON"};
    struct Case {
        const char* state;
        std::string cache;  // empty: no build files
        bool configures;
    } cases[] = {
        {"no build files", "", true},
        {"configured so", "CMAKE_BUILD_TYPE:STRING=Release\nAX_TESTS:BOOL=OFF\nAX_WERROR:BOOL=ON\n", false},
        {"configured otherwise", "CMAKE_BUILD_TYPE:STRING=Release\nAX_TESTS:BOOL=OFF\nAX_WERROR:BOOL=OFF\n",
         true},
        {"a setting missing", "CMAKE_BUILD_TYPE:STRING=Release\nAX_TESTS:BOOL=OFF\n", true},
    };
    ax::testing::ScopedEnv path("PATH", (bin + ":" + std::getenv("PATH")).c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        fs::remove_all(build);
        fs::create_directories(build);
        if (!c.cache.empty()) {
            std::ofstream(build + "/CMakeCache.txt") << "# comment\n" << c.cache;
            std::ofstream(build + "/build.ninja") << "\n";
        }
        fs::remove(calls);
        std::vector<std::string> argv = {"/bin/bash", AX_SOURCE_DIR "/scripts/configure-build", build};
        argv.insert(argv.end(), settings.begin(), settings.end());
        std::string said;
        EXPECT_EQ(RunAll(argv, &said), 0) << said;
        EXPECT_EQ(ax::testing::Slurp(calls), c.configures
                                                 ? "-S . -B " + build +
                                                       " -G Ninja -DCMAKE_BUILD_TYPE=Release -DAX_TESTS=OFF "
                                                       "-DAX_WERROR=ON\n"
                                                 : "");
    }
    // make run checks the folder and the ports before anything is installed or configured.
    std::string said;
    ASSERT_EQ(RunAll({"/usr/bin/make", "-s", "-n", "-C", AX_SOURCE_DIR, "run", "RUN_DIR=" + run_}, &said), 0)
        << said;
    const size_t check = said.find("scripts/run-servers --check");
    ASSERT_NE(check, std::string::npos) << said;
    EXPECT_LT(check, said.find("scripts/install-deps")) << said;
    EXPECT_LT(check, said.find("scripts/configure-build")) << said;
    EXPECT_NE(said.find(" axtdump "), std::string::npos) << said;
}

// The columns of a table's data file as another xBase reader finds them
// (name, type, offset in the row, width), with the header's lengths.
struct TableLayout {
    uint32_t rows = 0;
    size_t headerLength = 0, rowLength = 0;
    struct Column {
        std::string name;
        char type;
        size_t offset, width;
    };
    std::vector<Column> columns;
    const Column* Find(const std::string& name) const {
        for (const Column& c : columns)
            if (c.name == name) return &c;
        return nullptr;
    }
};
TableLayout LayoutOf(const std::string& bytes) {
    TableLayout t;
    if (bytes.size() < 32) return t;
    auto u8 = [&](size_t at) { return static_cast<size_t>(static_cast<uint8_t>(bytes[at])); };
    t.rows = static_cast<uint32_t>(u8(4) | u8(5) << 8 | u8(6) << 16 | u8(7) << 24);
    t.headerLength = u8(8) | u8(9) << 8;
    t.rowLength = u8(10) | u8(11) << 8;
    size_t offset = 1;
    for (size_t at = 32; at + 32 <= t.headerLength && bytes[at] != 0x0D; at += 32) {
        TableLayout::Column c{std::string(&bytes[at], strnlen(&bytes[at], 11)), bytes[at + 11], offset,
                              u8(at + 16)};
        if (c.type == 'C') c.width |= u8(at + 17) << 8;
        offset += c.width;
        t.columns.push_back(c);
    }
    return t;
}

// Writes bytes over the file at the offset, as a disk or a hand would.
void Overwrite(const std::string& path, size_t at, const std::string& bytes) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file) << path;
    file.seekp(static_cast<std::streamoff>(at));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A backup made as the README says (the servers stopped, the folder copied),
// each time with one damage: axtdump --check finds it and fails, in step
// with what the servers' start says of it where they refuse the project.
// The sound copy passes, and the live folder of running servers is no pass.
TEST_F(RunServersTest, TheTableCheckFindsEachDamageOfABackupThatTheServerCannotUse) {
    int out = -1;
    pid_t script = Start(&out);
    ASSERT_GT(script, 0);
    ASSERT_TRUE(ReadUntil(out, "The project \"Sample\" is ready.")) << seen_;
    const std::string axtdump = AX_BINARY_DIR "/tools/axtdump";
    std::string said;
    // The live folder: the servers hold their tables.
    EXPECT_EQ(RunAll({axtdump, "--check", run_}, &said), 1) << said;
    EXPECT_NE(
        said.find("in use (not checked: stop the servers, or check a copy made while they were stopped)"),
        std::string::npos)
        << said;
    ASSERT_EQ(children_.Stop(script, SIGTERM), 0);
    ReadToEnd(out);
    const std::string backup = temp_.PathOf("ambrix-backup");
    ASSERT_EQ(RunAll({"/bin/cp", "-a", run_, backup}, &said), 0) << said;
    EXPECT_EQ(RunAll({axtdump, "--check", backup}, &said), 0) << said;
    EXPECT_NE(
        said.find("ok       data/AXServDb/AXDbs/Sample/ (a project database, opened as the server opens it)"),
        std::string::npos)
        << said;

    const std::string sample = "data/AXServDb/AXDbs/Sample/";
    const std::string projects = "data/AXServDb/AXDBS.AXT";
    struct Damage {
        const char* name;
        std::function<void(const std::string& copy)> make;
        std::string line;    // what the check says of it
        bool serverRefuses;  // the servers' start names the project as not opened
    };
    const std::vector<Damage> damages = {
        {"64 bytes of an index overwritten where its keys are",
         [&](const std::string& copy) {
             Overwrite(copy + "/" + sample + "USERS.AXI", 4096, std::string(64, 'x'));
         },
         "DAMAGED  " + sample +
             ": a project database the server cannot open: Unable to open the USERS table due to "
             "the following error: Unable to initialize the next available record ID.",
         true},
        {"the defects' three files removed",
         [&](const std::string& copy) {
             for (const char* ext : {".AXT", ".FPT", ".AXI"})
                 fs::remove(copy + "/" + sample + "DEFECTS" + ext);
         },
         "MISSING  " + sample +
             ": the project \"Sample\" that the server database lists has no DEFECTS table",
         true},
        {"the project list's row count set to 0",
         [&](const std::string& copy) { Overwrite(copy + "/" + projects, 4, std::string(4, '\0')); },
         "DAMAGED  " + projects + ": the header counts 0 rows, the data file holds 1", false},
        {"0xFF over a user's numeric id",
         [&](const std::string& copy) {
             const std::string path = copy + "/" + sample + "USERS.AXT";
             const TableLayout t = LayoutOf(ax::testing::Slurp(path));
             ASSERT_GE(t.rows, 1u);
             ASSERT_NE(t.Find("idRecord"), nullptr);
             Overwrite(path, t.headerLength + t.Find("idRecord")->offset, std::string(2, '\xff'));
         },
         "DAMAGED  " + sample + "USERS.AXT: row 1, column idRecord: ", false},
        {"every index file of the project deleted",
         [&](const std::string& copy) {
             for (const auto& entry : fs::directory_iterator(copy + "/" + sample))
                 if (entry.path().extension() == ".AXI") fs::remove(entry.path());
         },
         "DAMAGED  " + sample +
             ": a project database the server cannot open: Unable to obtain an exclusive lock",
         true},
        {"a bad version byte", [&](const std::string& copy) { Overwrite(copy + "/" + projects, 0, "\x77"); },
         "DAMAGED  " + projects + ": the version byte 0x77 is no table format's", false},
        {"a bad delete flag",
         [&](const std::string& copy) {
             const std::string path = copy + "/" + projects;
             Overwrite(path, LayoutOf(ax::testing::Slurp(path)).headerLength, "#");
         },
         "DAMAGED  " + projects + ": row 1: its delete flag is neither blank nor \"*\"", false},
        {"a memo's text zeroed",
         [&](const std::string& copy) {
             // The first text memo of the project's tables, its bytes after the block header.
             for (const auto& entry : fs::directory_iterator(copy + "/" + sample)) {
                 if (entry.path().extension() != ".FPT") continue;
                 const std::string memo = ax::testing::Slurp(entry.path());
                 if (memo.size() <= 520 || memo[512 + 3] != 1) continue;
                 const size_t length = static_cast<uint8_t>(memo[512 + 7]);
                 Overwrite(entry.path(), 520, std::string(length, '\0'));
                 return;
             }
             FAIL() << "no text memo";
         },
         ": its text holds a byte that is not text (0)", false},
        // A row's id as the server reads it (the workflow's states): blank,
        // and a copy of the row before's; the index as it was.
        {"a state's id blanked",
         [&](const std::string& copy) {
             const std::string path = copy + "/" + sample + "STATES.AXT";
             const TableLayout t = LayoutOf(ax::testing::Slurp(path));
             ASSERT_GE(t.rows, 2u);
             const TableLayout::Column* id = t.Find("idRecord");
             ASSERT_NE(id, nullptr);
             Overwrite(path, t.headerLength + t.rowLength + id->offset, std::string(id->width, ' '));
         },
         "DAMAGED  " + sample + "STATES.AXT: row 2, column idRecord, tag tRecordId: blank, where each row has "
                                "a key of its own (the server reads 0)",
         false},
        {"a state's id set to the state's before",
         [&](const std::string& copy) {
             const std::string path = copy + "/" + sample + "STATES.AXT";
             const std::string bytes = ax::testing::Slurp(path);
             const TableLayout t = LayoutOf(bytes);
             ASSERT_GE(t.rows, 2u);
             const TableLayout::Column* id = t.Find("idRecord");
             ASSERT_NE(id, nullptr);
             Overwrite(path, t.headerLength + t.rowLength + id->offset,
                       bytes.substr(t.headerLength + id->offset, id->width));
         },
         "DAMAGED  " + sample + "STATES.AXT: rows 1 and 2 both hold \"1\" in column idRecord, tag tRecordId, "
                                "which keeps each key once",
         false},
        // An id changed behind the index to one no row has: the index file
        // still keeps the old key for that row.
        {"a state's id set to one no state has",
         [&](const std::string& copy) {
             const std::string path = copy + "/" + sample + "STATES.AXT";
             const TableLayout t = LayoutOf(ax::testing::Slurp(path));
             ASSERT_GE(t.rows, 2u);
             const TableLayout::Column* id = t.Find("idRecord");
             ASSERT_NE(id, nullptr);
             std::string value = "9077";
             value.insert(0, id->width - value.size(), ' ');
             Overwrite(path, t.headerLength + t.rowLength + id->offset, value);
         },
         "DAMAGED  " + sample + "STATES.AXT: row 2, column idRecord, tag tRecordId: the index holds no key \"9077\" "
                                "for this row (the index and the row disagree)",
         false},
        // A backup used whole: each part make run needs.
        {"the backup's directory folder removed",
         [&](const std::string& copy) { fs::remove_all(copy + "/directory"); },
         "MISSING  directory/: the directory server's folder", false},
        {"the backup's data folder removed", [&](const std::string& copy) { fs::remove_all(copy + "/data"); },
         "MISSING  data/: the product server's folder", false},
        {"a password file removed",
         [&](const std::string& copy) { fs::remove(copy + "/server-admin.password"); },
         "MISSING  server-admin.password: an administrator's password is kept only there", false},
        {"a garbage transaction log",
         [&](const std::string& copy) {
             std::ofstream(copy + "/" + sample + "Log/AXLASTOK.LOG", std::ios::binary | std::ios::trunc)
                 << std::string(300, '\x5a');
         },
         "DAMAGED  " + sample + "Log/AXLASTOK.LOG: ", false},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        const std::string copy = temp_.PathOf(std::string("damaged ") + d.name);
        ASSERT_EQ(RunAll({"/bin/cp", "-a", backup, copy}, &said), 0) << said;
        d.make(copy);
        if (HasFatalFailure()) return;
        EXPECT_EQ(RunAll({axtdump, "--check", copy}, &said), 1) << said;
        EXPECT_NE(said.find(d.line), std::string::npos) << said;
        if (!d.serverRefuses) continue;
        // What the servers' start says of it.
        const std::string saved = run_;
        run_ = copy;
        script = Restart(&out);
        run_ = saved;
        ASSERT_GT(script, 0);
        ASSERT_TRUE(ReadUntil(out, "The project \"Sample\" (folder " + copy + "/" +
                                       sample.substr(0, sample.size() - 1)))
            << seen_;
        ASSERT_TRUE(ReadUntil(out, ") could not be opened: ")) << seen_;
        EXPECT_EQ(children_.Stop(script, SIGTERM), 0);
        ReadToEnd(out);
    }
}

// make client, make admin, make dsadmin and make ide-host take the ports
// of the run folder's last start (moved ones too) unless ports are named,
// and the defaults of make run where the folder says none.
TEST_F(RunServersTest, TheProgramsBesideMakeRunTakeThePortsOfTheRunFoldersServers) {
    const std::string keys = run_ + "/registry/machine/Software/Norvane Software/";
    fs::create_directories(keys + "Ambrix Pro/Ambrix Server");
    std::ofstream(keys + "Ambrix Pro/Ambrix Server/.values") << "dword\tServerPort\t9123\n";
    struct Case {
        std::vector<std::string> arguments;
        const char* port;
    } cases[] = {{{"server", run_}, "9123"},
                 {{"server", run_, "9000"}, "9000"},
                 {{"directory", run_}, "5100"},
                 {{"server", temp_.PathOf("none")}, "8099"}};
    for (const Case& c : cases) {
        std::vector<std::string> argv = {"/bin/bash", AX_SOURCE_DIR "/scripts/run-port"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        std::string said;
        EXPECT_EQ(RunAll(argv, &said), 0) << said;
        EXPECT_EQ(said, std::string(c.port) + "\n") << c.arguments[0] << " " << c.arguments.size();
    }
    std::string said;
    ASSERT_EQ(RunAll({"/usr/bin/make", "-s", "-n", "-C", AX_SOURCE_DIR, "admin", "RUN_DIR=" + run_}, &said),
              0)
        << said;
    EXPECT_NE(said.find("scripts/run-admin build/release \"" + run_ +
                        "\" \"$(bash scripts/run-port server \"" + run_ + "\" )\""),
              std::string::npos)
        << said;
}

// scripts/install-services run into a scratch root with moved ports, as
// root (it makes a system user of its own name, removed at the end). There is
// no systemd to run the units here: their text is checked (and verified by
// systemd-analyze where it is installed), and each service is started as its
// unit says (user, group, folder, environment, program, a notification socket
// for Type=notify), in the order the units give.
class InstallServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "the install makes a user and gives it files: it runs as root";
        ASSERT_FALSE(temp_.Path().empty());
        // The service user passes through the test's folder to the scratch root.
        fs::permissions(temp_.Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        root_ = temp_.PathOf("scratch root");
        user_ = "axsvc" + std::to_string(::getpid());
    }
    void TearDown() override {
        services_.reset();
        if (!user_.empty()) {
            std::string said, err;
            ax::testing::RunProgram({"/usr/sbin/userdel", user_}, &said, &err);
        }
    }

    // The value of a setting of the unit file (the first line "Name=").
    static std::string Setting(const std::string& unit, const std::string& name) {
        std::istringstream lines(unit);
        for (std::string line; std::getline(lines, line);)
            if (line.compare(0, name.size() + 1, name + "=") == 0) return line.substr(name.size() + 1);
        return "<none>";
    }
    // A unit's text with its specifier "%%" read back as "%" (the only
    // specifier the install writes).
    static std::string Percents(std::string text) {
        for (size_t at = text.find("%%"); at != std::string::npos; at = text.find("%%", at + 1)) text.erase(at, 1);
        return text;
    }
    // The words of a unit's setting: quoted ones with \" and \\ read back.
    static std::vector<std::string> Words(const std::string& text) {
        std::vector<std::string> words;
        for (size_t i = 0; i < text.size();) {
            if (text[i] == ' ') {
                ++i;
                continue;
            }
            std::string word;
            if (text[i] == '"') {
                for (++i; i < text.size() && text[i] != '"'; ++i) {
                    if (text[i] == '\\' && i + 1 < text.size()) ++i;
                    word += text[i];
                }
                ++i;
            } else {
                for (; i < text.size() && text[i] != ' '; ++i) word += text[i];
            }
            words.push_back(Percents(word));
        }
        return words;
    }
    // Starts the service as its unit says; its pid, its output through *out.
    pid_t StartAsTheUnitSays(const std::string& unit, const std::string& notifySocket, int* out) {
        std::vector<std::string> argv = {
            "/usr/bin/setpriv", "--reuid=" + Setting(unit, "User"), "--regid=" + Setting(unit, "Group"),
            "--init-groups", "--pdeathsig=keep", "/usr/bin/env", "-i", "-C",
            Percents(Setting(unit, "WorkingDirectory")), "PATH=/usr/bin:/bin", "NOTIFY_SOCKET=" + notifySocket,
            // What systemd gives every service it starts.
            "INVOCATION_ID=0123456789abcdef0123456789abcdef"};
        for (const std::string& word : Words(Setting(unit, "Environment"))) argv.push_back(word);
        const std::vector<std::string> program = Words(Setting(unit, "ExecStart"));
        argv.insert(argv.end(), program.begin(), program.end());
        return services_->Start(argv, out, true);
    }
    static uid_t OwnerOf(pid_t pid) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.compare(0, 4, "Uid:") == 0) return static_cast<uid_t>(std::stoul(line.substr(4)));
        return static_cast<uid_t>(-1);
    }

    ax::testing::TempFolder temp_{"ax_install_services"};
    std::string root_;
    std::string user_;
    std::unique_ptr<ax::testing::ChildProcesses> services_ = std::make_unique<ax::testing::ChildProcesses>();
};

TEST_F(InstallServicesTest, BothServicesStartInOrderAsTheirUserWhereConfiguredAndAClientLogsOn) {
    // The moved ports are held until the servers bind them.
    ax::testing::ReservedLoopbackPort serverPort, directoryPort;
    ASSERT_NE(serverPort.Port(), 0);
    ASSERT_NE(directoryPort.Port(), 0);
    std::string said;
    ASSERT_EQ(RunAll({"/bin/bash", AX_SOURCE_DIR "/scripts/install-services", "--root", root_, "--user",
                      user_, "--listen", "127.0.0.1", "--port", std::to_string(serverPort.Port()),
                      "--ds-port", std::to_string(directoryPort.Port()), "--sample", AX_BINARY_DIR},
                     &said),
              0)
        << said;
    const std::string data = root_ + "/srv/ambrix";
    const std::string units = root_ + "/etc/systemd/system";
    for (const std::string& where : std::vector<std::string>{
             "install-services: made the system user " + user_, "  service user      " + user_,
             "  programs          " + root_ + "/opt/ambrix", "  data folder       " + data,
             "                    " + data + "/server-admin.password",
             "  units             " + units + "/NorvaneDirectorySrv.service",
             "  listening         127.0.0.1: the product server on TCP port " +
                 std::to_string(serverPort.Port()),
             "systemctl enable --now NorvaneDirectorySrv AmbrixSrv"})
        EXPECT_NE(said.find(where), std::string::npos) << where << "\n" << said;
    const std::string samplePassword = SampleAdminPassword(said);
    ASSERT_GE(samplePassword.size(), 8u) << said;
    const std::string dsPassword = FileText(data + "/directory-admin.password");
    EXPECT_EQ(Count(said, dsPassword), 1u);
    // The first start's servers are no servers to stop by hand.
    EXPECT_EQ(said.find("kill -TERM"), std::string::npos) << said;

    // The data folder and everything in it belong to the service user; the
    // passwords are its alone.
    const passwd* account = ::getpwnam(user_.c_str());
    ASSERT_NE(account, nullptr);
    for (const std::string& file :
         std::vector<std::string>{data, data + "/directory-admin.password", data + "/server-admin.password",
                                  data + "/registry/machine/Software/Norvane Software/Ambrix Pro/Ambrix "
                                         "Server/.values"}) {
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_uid, account->pw_uid) << file;
        EXPECT_EQ(st.st_mode & 077, 0u) << file;
    }
    // Only the values a start reads: no pending port is left.
    const std::string serverValues = ax::testing::Slurp(
        data + "/registry/machine/Software/Norvane Software/Ambrix Pro/Ambrix Server/.values");
    EXPECT_NE(serverValues.find("dword\tServerPort\t" + std::to_string(serverPort.Port()) + "\n"),
              std::string::npos)
        << serverValues;
    EXPECT_EQ(serverValues.find("Reboot"), std::string::npos) << serverValues;
    EXPECT_EQ(ax::testing::Slurp(data +
                                 "/registry/machine/Software/Norvane Software/Directory Server/Directory "
                                 "Server/.values")
                  .find("Reboot"),
              std::string::npos);

    // The units: the service user, the data outside the build, ready when
    // listening, the product server after the directory server and only with it.
    const std::string directoryUnit = ax::testing::Slurp(units + "/NorvaneDirectorySrv.service");
    const std::string serverUnit = ax::testing::Slurp(units + "/AmbrixSrv.service");
    for (const std::string* unit : {&directoryUnit, &serverUnit}) {
        EXPECT_EQ(Setting(*unit, "User"), user_);
        EXPECT_EQ(Setting(*unit, "Type"), "notify");
        EXPECT_EQ(Setting(*unit, "KillSignal"), "SIGTERM");
        // An orderly stop that left tables for the repair (6) is a stop, not a failure.
        EXPECT_EQ(Setting(*unit, "SuccessExitStatus"), "0 6");
        EXPECT_EQ(Setting(*unit, "WantedBy"), "multi-user.target");
    }
    EXPECT_EQ(Setting(directoryUnit, "ExecStart"),
              "\"" + root_ + "/opt/ambrix/directory/server/norvane-dirserver\"");
    EXPECT_EQ(Setting(directoryUnit, "Environment"),
              "\"AX_REGISTRY_ROOT=" + data + "/registry\" \"AX_DIRSERVER_DIR=" + data + "/directory\"");
    EXPECT_EQ(Setting(directoryUnit, "Requires"), "<none>");
    EXPECT_EQ(Setting(serverUnit, "ExecStart"), "\"" + root_ + "/opt/ambrix/server/app/ambrix-server\"");
    EXPECT_EQ(Setting(serverUnit, "Environment"),
              "\"AX_REGISTRY_ROOT=" + data + "/registry\" \"AX_SERVER_DIR=" + data + "/data\"");
    EXPECT_EQ(Setting(serverUnit, "After"), "network.target NorvaneDirectorySrv.service");
    EXPECT_EQ(Setting(serverUnit, "Requires"), "NorvaneDirectorySrv.service");
    if (fs::exists("/usr/bin/systemd-analyze")) {
        EXPECT_EQ(RunAll({"/usr/bin/systemd-analyze", "verify", units + "/NorvaneDirectorySrv.service",
                          units + "/AmbrixSrv.service"},
                         &said),
                  0)
            << said;
    }

    // Started in the units' order, each as the service user, each ready
    // (Type=notify) before the next, listening where configured.
    {
        const std::string socketPath = temp_.PathOf("notify");
        ax::testing::FakeNotifySocket notify(socketPath);
        fs::permissions(socketPath, fs::perms::all);
        int directoryOut = -1, serverOut = -1;
        const pid_t directory = StartAsTheUnitSays(directoryUnit, socketPath, &directoryOut);
        ASSERT_GT(directory, 0);
        auto ready = [&notify] {
            for (std::string datagram; (datagram = notify.Next()) != "<nothing>";)
                if (datagram.find("READY=1") != std::string::npos) return true;
            return false;
        };
        ASSERT_TRUE(ready());
        const pid_t server = StartAsTheUnitSays(serverUnit, socketPath, &serverOut);
        ASSERT_GT(server, 0);
        ASSERT_TRUE(ready());
        std::string text;
        EXPECT_EQ(ax::testing::ReadListeningPort(serverOut, &text), serverPort.Port()) << text;
        EXPECT_EQ(text.find("kill -TERM"), std::string::npos)
            << "a service is stopped through systemd: " << text;
        EXPECT_EQ(OwnerOf(directory), account->pw_uid);
        EXPECT_EQ(OwnerOf(server), account->pw_uid);
        char hex[8];
        for (int port : {serverPort.Port(), directoryPort.Port()}) {
            std::snprintf(hex, sizeof hex, "%04X", port);
            EXPECT_EQ(BoundAddresses("tcp", port), std::vector<std::string>{std::string("0100007F:") + hex})
                << port;
        }

        // A teammate's client logs on to the sample with the password printed at the install.
        {
            ax::testing::TrackerClient client(serverPort.Port());
            auto greeting = client.Connect();
            ASSERT_NE(greeting, nullptr) << client.StatusText();
            ASSERT_NE(greeting->GetDatabaseList(), nullptr) << client.StatusText();
            EXPECT_TRUE(client.IsEnciphering()) << "a new installation enciphers";
            int32_t project = 0;
            ASSERT_TRUE(greeting->GetDatabaseList()->GetIdAt(greeting->GetDatabaseList()->FindTextC("Sample"),
                                                             &project));
            auto logon = client.LogOn(project, "sampleadmin", samplePassword);
            ASSERT_NE(logon, nullptr) << client.StatusText();
            EXPECT_EQ(logon->GetStatus(), 0) << client.StatusText();
            client.LogOff();
        }

        // Stopped in the reverse order, each in order.
        EXPECT_EQ(services_->Stop(server, SIGTERM), 0);
        EXPECT_EQ(services_->Stop(directory, SIGTERM), 0);
        EXPECT_NE(
            ax::testing::Slurp(data + "/data/Startup.log").find("Ambrix Pro server has shut down in order."),
            std::string::npos);
    }

    // The installed programs on a new, open folder with the built-in
    // passwords: each refuses to start, naming the setting.
    struct Refusal {
        std::string program;
        const char* dataVariable;
        const char* key;
        std::string named;
    } refusals[] = {
        {root_ + "/opt/ambrix/directory/server/norvane-dirserver", "AX_DIRSERVER_DIR",
         "Software/Norvane Software/Directory Server/Directory Server",
         "Norvane Directory Server does not listen beyond this machine (registry value ListenAddress: none, "
         "so every "
         "address) while the Administrator user's password is empty."},
        {root_ + "/opt/ambrix/server/app/ambrix-server", "AX_SERVER_DIR",
         "Software/Norvane Software/Ambrix Pro/Ambrix Server",
         "Ambrix Pro Server does not listen beyond this machine (registry value ListenAddress: none, so "
         "every "
         "address) while the local administrator password is the default one."},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.program);
        const std::string open = temp_.PathOf("open " + std::string(r.dataVariable));
        fs::create_directories(open + "/registry/machine/" + r.key);
        std::ofstream(open + "/registry/machine/" + r.key + "/.values") << "string\tServerPort\t0\n";
        fs::copy_file(root_ + "/opt/ambrix/directory/server/NorvaneDirectoryServerData.dtd",
                      open + "/NorvaneDirectoryServerData.dtd");
        ax::testing::ScopedEnv registry("AX_REGISTRY_ROOT", (open + "/registry").c_str());
        ax::testing::ScopedEnv folder(r.dataVariable, open.c_str());
        int out = -1;
        const pid_t refused = services_->Start({r.program}, &out, true);
        ASSERT_GT(refused, 0);
        // A server that did not refuse would run on: its end is bounded.
        const int status = services_->WaitWithin(refused, 300);
        said.clear();
        char buf[1024];
        for (ssize_t n; (n = ::read(out, buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
        EXPECT_EQ(status, 5) << said;
        EXPECT_NE(said.find(r.named), std::string::npos) << said;
        EXPECT_EQ(said.find("listens on port"), std::string::npos) << said;
    }
}

// Marks the installed product server program (bytes after its end, which
// its loader does not read), to tell whether an install replaced it.
constexpr char kInstalledMark[] = "\n# the program of the installation as it was\n";
void MarkInstalledProgram(const std::string& prefix) {
    std::ofstream(prefix + "/server/app/ambrix-server", std::ios::app | std::ios::binary) << kInstalledMark;
}
bool HasInstalledMark(const std::string& prefix) {
    const std::string bytes = ax::testing::Slurp(prefix + "/server/app/ambrix-server");
    return bytes.size() > sizeof kInstalledMark &&
           bytes.compare(bytes.size() - (sizeof kInstalledMark - 1), std::string::npos, kInstalledMark) == 0;
}

// What a data folder holds of an installation: its settings, its password
// files and the list of its data files (the servers' logs aside, which each
// start writes anew, and what an install prepares in ".install"), with the
// bytes of each but the tables, which a start opens. Empty when it is missing.
std::map<std::string, std::string> DataFolderState(const std::string& data) {
    std::map<std::string, std::string> what;
    if (!fs::is_directory(data)) return what;
    for (const auto& [path, bytes] : ax::testing::FolderContents(data)) {
        const std::string name = fs::path(path).filename().string();
        if (name == "Startup.log" || name == "Startup.old" || name == "DSStartup.log" ||
            name == "DSStartup.old" || name == "console.txt" || path.find("Log/") != std::string::npos ||
            path.rfind(".install", 0) == 0)
            continue;
        const std::string ext = fs::path(path).extension().string();
        what[path] = ext == ".AXT" || ext == ".FPT" || ext == ".AXI" ? "<table>" : bytes;
    }
    return what;
}

// What an installation is: its units and its data folder as DataFolderState has it.
std::map<std::string, std::string> Installation(const std::string& root, const std::string& data,
                                                const std::string& units = "/etc/systemd/system") {
    std::map<std::string, std::string> what = DataFolderState(data);
    for (const char* unit : {"NorvaneDirectorySrv.service", "AmbrixSrv.service"})
        what[std::string("unit ") + unit] = ax::testing::Slurp(root + units + "/" + unit);
    return what;
}

// Installed with options, then upgraded as the README's Upgrading says (no
// options): every unit, setting, password and data file stays as it was, and
// the upgrade says what it kept. A named option changes what it names and no
// more; a listening address this machine does not have is refused before
// anything changes.
TEST_F(InstallServicesTest, AnUpgradeKeepsWhatTheInstallationWasMadeWithAndChangesOnlyWhatIsNamed) {
    ax::testing::ReservedLoopbackPort serverPort, directoryPort;
    ASSERT_NE(serverPort.Port(), 0);
    ASSERT_NE(directoryPort.Port(), 0);
    const std::string port = std::to_string(serverPort.Port()), dsPort = std::to_string(directoryPort.Port());
    const std::string script = AX_SOURCE_DIR "/scripts/install-services";
    std::string said;
    ASSERT_EQ(
        RunAll({"/bin/bash", script, "--root", root_, "--user", user_, "--data", "/var/lib/axteam",
                "--listen", "127.0.0.1", "--port", port, "--ds-port", dsPort, "--sample", AX_BINARY_DIR},
               &said),
        0)
        << said;
    const std::string samplePassword = SampleAdminPassword(said);
    ASSERT_GE(samplePassword.size(), 8u) << said;
    const std::string data = root_ + "/var/lib/axteam";
    const std::map<std::string, std::string> installed = Installation(root_, data);
    ASSERT_EQ(installed.count("directory-admin.password"), 1u);
    const std::string dsPassword = installed.at("directory-admin.password");

    // Upgrading as the README says, the services stopped: the backup first
    // (and its check, as Backup says), then make install-services with no
    // options but the trial root.
    const std::string backup = data + "-backup-2026-12-16";
    ASSERT_EQ(CopyAsTheReadmeSays(data, backup, &said), 0) << said;
    SecondCopyIsRefused(data, backup);
    EXPECT_EQ(RunAll({AX_BINARY_DIR "/tools/axtdump", "--check", backup}, &said), 0) << said;
    ASSERT_EQ(RunAll({"/bin/bash", script, "--root", root_, AX_BINARY_DIR}, &said), 0) << said;
    for (const std::string& kept : std::vector<std::string>{
             "install-services: upgrading the installation in " + data,
             "  keeps the data folder /var/lib/axteam", "  keeps the service user " + user_,
             "  keeps the product server's port " + port, "  keeps the directory server's port " + dsPort,
             "  keeps the listening address 127.0.0.1", "  data folder       " + data})
        EXPECT_NE(said.find(kept), std::string::npos) << kept << "\n" << said;
    EXPECT_EQ(said.find(samplePassword), std::string::npos) << said;
    EXPECT_EQ(said.find(dsPassword.substr(0, dsPassword.size() - 1)), std::string::npos) << said;
    EXPECT_EQ(ax::testing::SnapshotDifference(installed, Installation(root_, data)), "");
    EXPECT_FALSE(fs::exists(root_ + "/srv/ambrix")) << "no new installation beside it";

    // A named port changes that port alone.
    ax::testing::ReservedLoopbackPort newPort;
    ASSERT_EQ(RunAll({"/bin/bash", script, "--root", root_, "--port", std::to_string(newPort.Port()),
                      AX_BINARY_DIR},
                     &said),
              0)
        << said;
    EXPECT_NE(said.find("  changes the product server's port from " + port + " to " +
                        std::to_string(newPort.Port()) + " (--port)"),
              std::string::npos)
        << said;
    const std::map<std::string, std::string> moved = Installation(root_, data);
    const std::string values = "registry/machine/Software/Norvane Software/Ambrix Pro/Ambrix Server/.values";
    EXPECT_EQ(ax::testing::SnapshotDifference(installed, moved), "* " + values + "\n");
    EXPECT_NE(moved.at(values).find("dword\tServerPort\t" + std::to_string(newPort.Port()) + "\n"),
              std::string::npos);

    // Restored as the README says: the backup in the data folder's place,
    // given to the service user; the services start on it as their units
    // say, and the sample's administrator logs on with the password of the
    // first install.
    ASSERT_EQ(RunAll({"/bin/mv", "-T", data, data + "-replaced"}, &said), 0) << said;
    ASSERT_EQ(CopyAsTheReadmeSays(backup, data, &said), 0) << said;
    ASSERT_EQ(RunAll({"/bin/chown", "-R", user_ + ":" + user_, data}, &said), 0) << said;
    // The restore's steps again: the folder replaced before is not moved into, nor the backup copied in.
    EXPECT_EQ(RunAll({"/bin/mv", "-T", data, data + "-replaced"}, &said), 1) << said;
    EXPECT_NE(said.find("Directory not empty"), std::string::npos) << said;
    EXPECT_TRUE(fs::exists(data + "/directory-admin.password"));
    SecondCopyIsRefused(backup, data);
    {
        const std::string units = root_ + "/etc/systemd/system";
        const std::string socketPath = temp_.PathOf("notify");
        ax::testing::FakeNotifySocket notify(socketPath);
        fs::permissions(socketPath, fs::perms::all);
        auto ready = [&notify] {
            for (std::string datagram; (datagram = notify.Next()) != "<nothing>";)
                if (datagram.find("READY=1") != std::string::npos) return true;
            return false;
        };
        int directoryOut = -1, serverOut = -1;
        const pid_t directory = StartAsTheUnitSays(ax::testing::Slurp(units + "/NorvaneDirectorySrv.service"),
                                                   socketPath, &directoryOut);
        ASSERT_TRUE(ready());
        const pid_t server =
            StartAsTheUnitSays(ax::testing::Slurp(units + "/AmbrixSrv.service"), socketPath, &serverOut);
        ASSERT_TRUE(ready());
        std::string text;
        // The port of the first install: the backup was made before the port was named anew.
        EXPECT_EQ(ax::testing::ReadListeningPort(serverOut, &text), serverPort.Port()) << text;
        ax::testing::TrackerClient client(serverPort.Port());
        auto greeting = client.Connect();
        ASSERT_TRUE(greeting && greeting->GetDatabaseList()) << client.StatusText();
        int32_t project = 0;
        ASSERT_TRUE(
            greeting->GetDatabaseList()->GetIdAt(greeting->GetDatabaseList()->FindTextC("Sample"), &project));
        auto logon = client.LogOn(project, "sampleadmin", samplePassword);
        ASSERT_TRUE(logon) << client.StatusText();
        EXPECT_EQ(logon->GetStatus(), 0) << client.StatusText();
        client.LogOff();
        EXPECT_EQ(services_->Stop(server, SIGTERM), 0);
        EXPECT_EQ(services_->Stop(directory, SIGTERM), 0);
    }

    // Addresses the servers could not listen on are refused, and nothing changes.
    const std::map<std::string, std::string> restored = Installation(root_, data);
    for (const char* address : {"10.9.9.9", "localhost"}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(RunAll({"/bin/bash", script, "--root", root_, "--listen", address, AX_BINARY_DIR}, &said),
                  1)
            << said;
        EXPECT_NE(said.find(std::string("install-services: ") +
                            (std::string(address) == "localhost"
                                 ? "--listen takes an IPv4 address, not \"localhost\""
                                 : "10.9.9.9 is not an address of this machine (it has ")),
                  std::string::npos)
            << said;
        EXPECT_EQ(ax::testing::SnapshotDifference(restored, Installation(root_, data)), "");
    }
}

// An installation whose units, data and listening address are not the
// defaults, upgraded as the README says (no options) through what an
// operator meets: it is found where its units were put (and an install that
// cannot find them refuses rather than make a second installation); a
// failed upgrade (a tool refuses: the directory Administrator's password
// was changed since) leaves the ports and the listening address as they
// were, so that the next upgrade keeps them; a data folder that is missing
// (or names no installation) is refused and nothing is made; a data folder
// moved and named with --data keeps every other setting.
TEST_F(InstallServicesTest, AnUpgradeFindsItsInstallationAndNeverMakesOrMovesOne) {
    ax::testing::ReservedLoopbackPort serverPort, directoryPort;
    ASSERT_NE(serverPort.Port(), 0);
    ASSERT_NE(directoryPort.Port(), 0);
    const std::string port = std::to_string(serverPort.Port()), dsPort = std::to_string(directoryPort.Port());
    const std::string script = AX_SOURCE_DIR "/scripts/install-services";
    const std::string units = "/etc/ambrix units";
    std::string said;
    ASSERT_EQ(RunAll({"/bin/bash", script, "--root", root_, "--user", user_, "--data", "/var/lib/ax team 100%",
                      "--unit-dir", units, "--listen", "0.0.0.0", "--port", port, "--ds-port", dsPort,
                      AX_BINARY_DIR},
                     &said),
              0)
        << said;
    std::string data = root_ + "/var/lib/ax team 100%";
    const std::map<std::string, std::string> installed = Installation(root_, data, units);
    const std::string dsPassword = installed.at("directory-admin.password");
    // Nothing of a second installation: no default data folder, no units where systemd would prefer them.
    auto noSecondInstallation = [this] {
        EXPECT_FALSE(fs::exists(root_ + "/srv/ambrix"));
        EXPECT_FALSE(fs::exists(root_ + "/etc/systemd/system/AmbrixSrv.service"));
    };
    auto keptAll = [&](const std::string& text, const std::string& dataShown) {
        for (const std::string& kept : std::vector<std::string>{
                 "  keeps the units' folder " + units, "  keeps the service user " + user_,
                 "  keeps the product server's port " + port, "  keeps the directory server's port " + dsPort,
                 "  keeps the listening address 0.0.0.0", "  data folder       " + dataShown,
                 "  listening         every address of this machine: the product server on TCP port " + port})
            EXPECT_NE(text.find(kept), std::string::npos) << kept << "\n" << text;
        EXPECT_EQ(text.find(dsPassword.substr(0, dsPassword.size() - 1)), std::string::npos) << text;
    };

    // Found where its units were put.
    ASSERT_EQ(RunAll({"/bin/bash", script, "--root", root_, AX_BINARY_DIR}, &said), 0) << said;
    keptAll(said, data);
    EXPECT_NE(said.find("  keeps the data folder /var/lib/ax team 100%"), std::string::npos) << said;
    EXPECT_EQ(ax::testing::SnapshotDifference(installed, Installation(root_, data, units)), "");
    noSecondInstallation();

    // Units moved where nothing records them: refused, nothing made.
    const std::string movedUnits = root_ + "/units elsewhere";
    fs::rename(root_ + units, movedUnits);
    EXPECT_EQ(RunAll({"/bin/bash", script, "--root", root_, AX_BINARY_DIR}, &said), 1) << said;
    EXPECT_NE(said.find("install-services: the programs in /opt/ambrix belong to an installation whose units were "
                        "put in " +
                        units + ", and they are not there"),
              std::string::npos)
        << said;
    noSecondInstallation();
    fs::rename(movedUnits, root_ + units);

    // A tool refuses half way (the directory Administrator's password is not
    // the file's): exit 1, and the registry and the programs are as they were.
    const std::string passwordFile = data + "/directory-admin.password";
    std::ofstream(passwordFile, std::ios::trunc) << "not-the-password\n";
    MarkInstalledProgram(root_ + "/opt/ambrix");
    EXPECT_EQ(RunAll({"/bin/bash", script, "--root", root_, AX_BINARY_DIR}, &said), 1) << said;
    EXPECT_NE(said.find("nothing was changed: the installation in " + data + " is as it was"), std::string::npos)
        << said;
    EXPECT_TRUE(HasInstalledMark(root_ + "/opt/ambrix")) << "the programs were replaced";
    std::ofstream(passwordFile, std::ios::trunc) << dsPassword;
    EXPECT_EQ(ax::testing::SnapshotDifference(installed, Installation(root_, data, units)), "");
    // Mended, upgraded again: everything kept, the programs new.
    ASSERT_EQ(RunAll({"/bin/bash", script, "--root", root_, AX_BINARY_DIR}, &said), 0) << said;
    EXPECT_FALSE(HasInstalledMark(root_ + "/opt/ambrix"));
    keptAll(said, data);
    EXPECT_EQ(ax::testing::SnapshotDifference(installed, Installation(root_, data, units)), "");

    // The data folder missing (a disk not mounted), or a --data naming none:
    // refused, naming it, and nothing made.
    const std::string moved = root_ + "/srv/moved data";
    fs::create_directories(root_ + "/srv");
    fs::rename(data, moved);
    struct Refused {
        std::vector<std::string> options;
        std::string said;
    } refused[] = {
        {{}, "install-services: the data folder /var/lib/ax team 100% of the installation (its units: " + units +
                 ") is missing"},
        {{"--data", "/srv/none"}, "install-services: the data folder /srv/none named by --data is missing"},
        {{"--data", "/srv"}, "install-services: the data folder /srv named by --data holds no installation"},
    };
    for (const Refused& r : refused) {
        std::vector<std::string> argv = {"/bin/bash", script, "--root", root_};
        argv.insert(argv.end(), r.options.begin(), r.options.end());
        argv.push_back(AX_BINARY_DIR);
        EXPECT_EQ(RunAll(argv, &said), 1) << said;
        EXPECT_NE(said.find(r.said), std::string::npos) << said;
        EXPECT_FALSE(fs::exists(data));
        std::vector<std::string> inSrv;
        for (const auto& entry : fs::directory_iterator(root_ + "/srv"))
            inSrv.push_back(entry.path().filename().string());
        EXPECT_EQ(inSrv, std::vector<std::string>{"moved data"});
    }
    noSecondInstallation();
    EXPECT_EQ(ax::testing::Slurp(root_ + units + "/AmbrixSrv.service"), installed.at("unit AmbrixSrv.service"));

    // Moved and named: every other setting kept.
    ASSERT_EQ(RunAll({"/bin/bash", script, "--root", root_, "--data", "/srv/moved data", AX_BINARY_DIR}, &said), 0)
        << said;
    keptAll(said, moved);
    EXPECT_NE(said.find("  changes the data folder from /var/lib/ax team 100% to /srv/moved data (--data)"),
              std::string::npos)
        << said;
    EXPECT_EQ(ax::testing::Slurp(moved + "/directory-admin.password"), dsPassword);
    EXPECT_NE(Setting(ax::testing::Slurp(root_ + units + "/AmbrixSrv.service"), "WorkingDirectory")
                  .find("/srv/moved data/data"),
              std::string::npos);
    noSecondInstallation();
}

// make dsadmin: the saved "Local" connection follows the directory server
// of the run folder to the port it moved to (another saved connection
// stays as it is), and no server listening there is said, naming the
// address and the port, before the program starts.
TEST_F(RunServersTest, MakeDsadminFollowsTheDirectoryServerToItsMovedPort) {
    // The program in place of the real one (the test has no display): it says it started.
    const std::string build = temp_.PathOf("build");
    fs::create_directories(build + "/directory/adminutility");
    std::ofstream(build + "/directory/adminutility/norvane-dsadmin") << "#!/bin/sh\necho started\n";
    fs::permissions(build + "/directory/adminutility/norvane-dsadmin", fs::perms::owner_all);
    const std::string key =
        run_ + "/registry/user/Software/Norvane Software/Directory Server/Directory Server Client";
    fs::create_directories(key);
    std::ofstream(key + "/.values") << "string\tTotalConnection\t2\nstring\tConnectionName1\tOffice\n"
                                       "string\tConnectionAddress1\t10.0.0.5\nstring\tConnectionPort1\t5100\n"
                                       "string\tConnectionName2\tLocal\nstring\tConnectionAddress2\t127.0.0.1\n"
                                       "string\tConnectionPort2\t5100\n";
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 4), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));
    ax::testing::ScopedEnv display("DISPLAY", ":7");
    std::string said;
    EXPECT_EQ(RunAll({"/bin/bash", AX_SOURCE_DIR "/scripts/run-dsadmin", build, run_, port}, &said), 0) << said;
    EXPECT_NE(said.find("started"), std::string::npos) << said;
    const std::string values = ax::testing::Slurp(key + "/.values");
    EXPECT_NE(values.find("string\tConnectionPort2\t" + port + "\n"), std::string::npos) << values;
    EXPECT_NE(values.find("string\tConnectionPort1\t5100\n"), std::string::npos) << values;
    ::close(holder);
    EXPECT_EQ(RunAll({"/bin/bash", AX_SOURCE_DIR "/scripts/run-dsadmin", build, run_, port}, &said), 1) << said;
    EXPECT_NE(said.find("run-dsadmin: no directory server listens on 127.0.0.1:" + port +
                        "; start it with make run first."),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("started"), std::string::npos) << said;
}

// A product server never paired with the directory server (its
// communication password empty) listens, but serves no project: its console
// and its start-up log say why and name the tool that pairs it.
TEST_F(RunServersTest, AnUnpairedProductServerSaysSoAndNamesThePairingTool) {
    const std::string fresh = temp_.PathOf("unpaired");
    const std::string key = fresh + "/registry/machine/Software/Norvane Software/Ambrix Pro/Ambrix Server";
    fs::create_directories(key);
    std::ofstream(key + "/.values") << "dword\tServerPort\t0\nstring\tListenAddress\t127.0.0.1\n";
    ax::testing::ScopedEnv registry("AX_REGISTRY_ROOT", (fresh + "/registry").c_str());
    ax::testing::ScopedEnv data("AX_SERVER_DIR", fresh.c_str());
    int out = -1;
    const pid_t server = children_.Start({AX_BINARY_DIR "/server/app/ambrix-server"}, &out, true);
    ASSERT_GT(server, 0);
    const std::string said =
        "Ambrix Pro Server's communication password for the directory server is empty: it cannot register "
        "with the directory server, and clients are offered no project. Pair it with the directory server "
        "(ax-pair-directory).";
    ASSERT_TRUE(ReadUntil(out, "listens on port")) << seen_;
    EXPECT_TRUE(ReadUntil(out, said)) << seen_;
    EXPECT_EQ(children_.Stop(server, SIGTERM), 0);
    EXPECT_NE(ax::testing::Slurp(fresh + "/Startup.log").find(said), std::string::npos);
}

// A server that cannot listen where its registry says, or may not, says why
// on its console (what a unit's journal shows) and stops: an address this
// machine does not have (203.0.113.7, kept for documentation, is nobody's) on
// a folder set up as make run sets it up (every password given, so that
// nothing but the address stops them; the product server meets the
// directory server's absence on the way, and says its own cause), a port
// another program holds, and an open address on a new folder without the
// passwords that keep others out, where the product server names the
// pairing tool.
TEST_F(RunServersTest, AServerThatCannotListenSaysWhyOnItsConsole) {
    std::string said;
    {
        ax::testing::ScopedEnv discovery("AX_DS_DISCOVERY_PORT", "0");
        ASSERT_EQ(RunAll({"/bin/bash", AX_SOURCE_DIR "/scripts/run-servers", "--setup", "--no-sample",
                          AX_BINARY_DIR, run_, "0", "0"},
                         &said),
                  0)
            << said;
    }
    // Held by this process, so that the product server finds it taken.
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string held = std::to_string(ntohs(address.sin_port));
    const std::string server = "Software/Norvane Software/Ambrix Pro/Ambrix Server";
    const std::string directory = "Software/Norvane Software/Directory Server/Directory Server";
    const std::string fresh = temp_.PathOf("fresh");
    struct Case {
        const char* name;
        std::string folder, program, dataVariable, dataFolder, key, values, said;
    } cases[] = {
        {"directory server, an address of no interface", run_,
         AX_BINARY_DIR "/directory/server/norvane-dirserver", "AX_DIRSERVER_DIR", run_ + "/directory",
         directory, "string\tServerPort\t0\nstring\tListenAddress\t203.0.113.7\n",
         "Norvane Directory Server could not start: it cannot listen on port 0 of 203.0.113.7 (registry "
         "values "
         "ServerPort and ListenAddress): The specified address is not available from the local machine."},
        {"product server, an address of no interface", run_, AX_BINARY_DIR "/server/app/ambrix-server",
         "AX_SERVER_DIR", run_ + "/data", server,
         "dword\tServerPort\t0\nstring\tListenAddress\t203.0.113.7\n",
         "Ambrix Pro Server could not start: it cannot listen on port 0 of 203.0.113.7 (registry values "
         "ServerPort and "
         "ListenAddress): The specified address is not available from the local machine."},
        {"product server, a port held", fresh, AX_BINARY_DIR "/server/app/ambrix-server", "AX_SERVER_DIR",
         fresh, server, "dword\tServerPort\t" + held + "\nstring\tListenAddress\t127.0.0.1\n",
         "Ambrix Pro Server could not start: it cannot listen on port " + held +
             " of 127.0.0.1 (registry values ServerPort and ListenAddress): "},
        {"product server, open without its passwords", fresh, AX_BINARY_DIR "/server/app/ambrix-server",
         "AX_SERVER_DIR", fresh, server, "dword\tServerPort\t0\n",
         "its communication password for the directory server is empty. Pair it with the directory server "
         "(ax-pair-directory)"},
    };
    ax::testing::ChildProcesses children;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The values of the case in place of the key's listening values, the others kept.
        const std::string values = c.folder + "/registry/machine/" + c.key + "/.values";
        fs::create_directories(fs::path(values).parent_path());
        std::string kept;
        {
            std::ifstream in(values);
            for (std::string line; std::getline(in, line);)
                if (line.find("\tServerPort\t") == std::string::npos &&
                    line.find("\tRebootServerPort\t") == std::string::npos &&
                    line.find("\tListenAddress\t") == std::string::npos)
                    kept += line + "\n";
        }
        std::ofstream(values, std::ios::trunc) << kept << c.values;
        std::error_code ignored;
        fs::copy_file(AX_BINARY_DIR "/directory/server/NorvaneDirectoryServerData.dtd",
                      c.dataFolder + "/NorvaneDirectoryServerData.dtd", fs::copy_options::overwrite_existing,
                      ignored);
        ax::testing::ScopedEnv registry("AX_REGISTRY_ROOT", (c.folder + "/registry").c_str());
        ax::testing::ScopedEnv data(c.dataVariable.c_str(), c.dataFolder.c_str());
        int out = -1;
        const pid_t pid = children.Start({c.program}, &out, true);
        ASSERT_GT(pid, 0);
        const int status = children.WaitWithin(pid, 300);
        said.clear();
        char buf[1024];
        for (ssize_t n; (n = ::read(out, buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
        EXPECT_NE(status, 0) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(said.find("listens on port"), std::string::npos) << said;
    }
    ::close(holder);
}

// ---------------------------------------------------------------- operator commands interrupted

// Where an installation's parts are, below a trial root.
struct InstallPaths {
    std::string prefix = "/opt/ambrix";
    std::string data = "/srv/ambrix";
    std::string units = "/etc/systemd/system";
};

// Everything an installation is, read from the disk: every file of its
// programs' folder and of its units' folder (units not yet in place aside)
// and its data folder as DataFolderState has it. Empty for none.
std::map<std::string, std::string> InstalledState(const std::string& root, const InstallPaths& paths) {
    std::map<std::string, std::string> state;
    if (fs::is_directory(root + paths.prefix))
        for (const auto& [path, bytes] : ax::testing::FolderContents(root + paths.prefix))
            state["programs/" + path] = bytes;
    if (fs::is_directory(root + paths.units))
        for (const auto& [path, bytes] : ax::testing::FolderContents(root + paths.units, false))
            if (fs::path(path).extension() != ".new") state["units/" + path] = bytes;
    for (const auto& [path, bytes] : DataFolderState(root + paths.data)) state["data/" + path] = bytes;
    return state;
}

// What an install prepared beside the installation and left there: the
// folder beside the programs' folder, the first start's folder in the data
// folder, units not yet in place.
std::vector<std::string> Leftovers(const std::string& root, const InstallPaths& paths) {
    const fs::path prefix(root + paths.prefix);
    std::vector<std::string> found;
    for (const fs::path& path : {prefix.parent_path() / ("." + prefix.filename().string() + ".install"),
                                 fs::path(root + paths.data) / ".install",
                                 fs::path(root + paths.units) / "AmbrixSrv.service.new",
                                 fs::path(root + paths.units) / "NorvaneDirectorySrv.service.new"}) {
        std::error_code error;
        if (fs::exists(fs::symlink_status(path, error))) found.push_back(path.string());
    }
    return found;
}

// The steps at which install-services can be held (AX_INSTALL_HOLD), in
// their order, each with the step an interruption there names;
// servers-running is the moment of its first start when both servers run.
struct InstallStep {
    const char* hold;
    const char* step;
};
constexpr InstallStep kInstallSteps[] = {
    {"checks", "checks"}, {"user", "user"},   {"programs", "programs"},
    {"data", "data"},     {"first-start", "first-start"}, {"servers-running", "first-start"},
    {"registry", "registry"}, {"units", "units"}, {"commit", "commit"}};

// How a signal reaches an operator's command: Ctrl-C and a dropped session
// reach its whole process group, as a terminal sends them; kill reaches
// the script alone.
struct Interruption {
    int signal;
    const char* name;
    bool toGroup;
    // The exit status after it: 128 + the signal for one the script handles, -1 for SIGKILL.
    int Status() const { return signal == SIGKILL ? -1 : 128 + signal; }
};
constexpr Interruption kInterruptions[] = {
    {SIGINT, "INT", true}, {SIGHUP, "HUP", true}, {SIGTERM, "TERM", false}, {SIGKILL, "KILL", false}};

// Reads a command's output until it has said text (true), or it ended
// (false); everything read is appended to *said.
bool ReadOutputUntil(int out, const std::string& text, std::string* said) {
    const size_t from = said->size();
    char buf[4096];
    for (;;) {
        if (said->find(text, from) != std::string::npos) return true;
        // The first start under the sanitizers says nothing for a while.
        pollfd p{out, POLLIN, 0};
        if (::poll(&p, 1, 300000) != 1) return false;
        const ssize_t n = ::read(out, buf, sizeof buf);
        if (n <= 0) return false;
        said->append(buf, static_cast<size_t>(n));
    }
}

// What a held command did: whether it reached the step, its exit status
// (-1: a signal ended it) and all it said.
struct HeldRun {
    bool held = false;
    int status = -1;
    std::string said;
};

// Runs an operator's script (argv) held at a step: it runs in a session of
// its own (a process group a signal can reach); once it says "held at STEP",
// atHold gets its pid, then the hold is released. Returns after its end and
// after everything that kept its output open ended (the first start's
// run-servers among them).
HeldRun RunHeld(ax::testing::ChildProcesses& children, const std::string& fifo, std::vector<std::string> argv,
                const std::string& step, const std::function<void(pid_t)>& atHold) {
    HeldRun run;
    ::unlink(fifo.c_str());
    if (::mkfifo(fifo.c_str(), 0666) != 0 || ::chmod(fifo.c_str(), 0666) != 0) {
        run.said = "no fifo " + fifo;
        return run;
    }
    // Open for writing here, the fifo keeps the script's read waiting until a line comes.
    const int release = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    int out = -1;
    pid_t pid = -1;
    {
        ax::testing::ScopedEnv at("AX_INSTALL_HOLD", step.c_str());
        ax::testing::ScopedEnv where("AX_INSTALL_HOLD_FIFO", fifo.c_str());
        argv.insert(argv.begin(), "/usr/bin/setsid");
        pid = children.Start(argv, &out, true);
    }
    if (pid > 0) {
        run.held = ReadOutputUntil(out, "held at " + step + "\n", &run.said);
        if (run.held) atHold(pid);
        if (release >= 0 && ::write(release, "\n", 1) != 1) run.said += "(the hold could not be released)";
        ReadOutputUntil(out, std::string(1, '\0'), &run.said);
        run.status = children.Wait(pid);
    }
    if (release >= 0) ::close(release);
    ::unlink(fifo.c_str());
    return run;
}

// atHold for RunHeld: the interruption's signal, sent as it comes.
std::function<void(pid_t)> Send(const Interruption& interruption) {
    return [interruption](pid_t pid) { ::kill(interruption.toGroup ? -pid : pid, interruption.signal); };
}

// Waits for a service's READY=1 on the notify socket: false when none came
// (the socket's guard ran out), with what the service said meanwhile.
bool Ready(ax::testing::FakeNotifySocket& notify, int out, std::string* said) {
    for (std::string datagram; (datagram = notify.Next()) != "<nothing>";)
        if (datagram.find("READY=1") != std::string::npos) return true;
    char buf[4096];
    for (pollfd p{out, POLLIN, 0}; ::poll(&p, 1, 0) == 1;) {
        const ssize_t n = ::read(out, buf, sizeof buf);
        if (n <= 0) break;
        said->append(buf, static_cast<size_t>(n));
    }
    return false;
}

// Runs the install (argv) once for each step before its switch, each run
// stopped there by the signal: it ends with the signal's status, removes
// first what a run killed before it left beside the installation (saying
// so), and leaves the installation as before (InstalledState). Unless
// killed it says so ("...; " + unchanged, "nothing was changed" at the
// checks), leaves nothing beside it, and passes alsoChecked.
void StopAtEachStep(ax::testing::ChildProcesses& children, const std::string& fifo,
                    const std::vector<std::string>& install, const Interruption& signal, const std::string& root,
                    const InstallPaths& paths, const std::map<std::string, std::string>& before,
                    const std::string& unchanged, const std::function<void()>& alsoChecked) {
    bool left = false;
    for (const InstallStep& at : kInstallSteps) {
        SCOPED_TRACE(at.hold);
        const HeldRun run = RunHeld(children, fifo, install, at.hold, Send(signal));
        ASSERT_TRUE(run.held) << run.said;
        EXPECT_EQ(run.status, signal.Status()) << run.said;
        if (left)
            EXPECT_NE(run.said.find("install-services: an earlier install was interrupted before it changed the "
                                    "installation; removing what it prepared"),
                      std::string::npos)
                << run.said;
        EXPECT_EQ(ax::testing::SnapshotDifference(before, InstalledState(root, paths)), "") << run.said;
        EXPECT_EQ(run.said.find("Ambrix Pro is installed"), std::string::npos) << run.said;
        left = !Leftovers(root, paths).empty();
        if (signal.signal == SIGKILL) continue;
        const std::string stopped = std::string("SIG") + signal.name + " stopped it";
        EXPECT_NE(run.said.find(std::string(at.step) == "checks"
                                    ? "install-services: " + stopped + "; nothing was changed"
                                    : "install-services: at the step \"" + std::string(at.step) + "\" " + stopped +
                                          "; " + unchanged),
                  std::string::npos)
            << run.said;
        EXPECT_EQ(Leftovers(root, paths), std::vector<std::string>{});
        alsoChecked();
    }
}

// The registry values of the product server's key in a data folder state.
const std::string kServerValues = "data/registry/machine/Software/Norvane Software/Ambrix Pro/Ambrix Server/.values";

// A first install stopped at each of its steps by each signal installs
// nothing: no programs, units, data folder, registry or password file, no
// user made, and what it prepared is gone (after SIGKILL the next run
// removes it). Each next run gets as far as the next step. Stopped during
// its switch it installs all the same (SIGKILL: the next run finishes the
// switch), and the services start as their units say.
TEST_F(InstallServicesTest, AFirstInstallStoppedAtAnyStepInstallsNothingAndTheNextRunInstalls) {
    ax::testing::ReservedLoopbackPort serverPort, directoryPort;
    ASSERT_NE(serverPort.Port(), 0);
    ASSERT_NE(directoryPort.Port(), 0);
    const std::string port = std::to_string(serverPort.Port()), dsPort = std::to_string(directoryPort.Port());
    const InstallPaths paths{"/opt/ax programs", "/srv/ax data 100%", "/etc/ax units"};
    const std::string fifo = temp_.PathOf("hold");
    for (const Interruption& signal : kInterruptions) {
        SCOPED_TRACE(signal.name);
        const std::string root = root_ + "/" + signal.name;
        const std::vector<std::string> install = {
            "/bin/bash", AX_SOURCE_DIR "/scripts/install-services", "--root", root, "--prefix", paths.prefix,
            "--data", paths.data, "--unit-dir", paths.units, "--user", user_, "--listen", "127.0.0.1", "--port",
            port, "--ds-port", dsPort, AX_BINARY_DIR};
        StopAtEachStep(*services_, fifo, install, signal, root, paths, {}, "nothing was installed", [&] {
            EXPECT_FALSE(fs::exists(root + paths.data));
            EXPECT_EQ(::getpwnam(user_.c_str()), nullptr) << "the user it made is gone again";
        });

        // Stopped during the switch: done all the same, or finished by the next run.
        HeldRun run = RunHeld(*services_, fifo, install, "switch", Send(signal));
        ASSERT_TRUE(run.held) << run.said;
        std::string printed = run.said;
        if (signal.signal == SIGKILL) {
            EXPECT_EQ(run.status, -1) << run.said;
            EXPECT_EQ(RunAll(install, &run.said), 0) << run.said;
            printed += run.said;
            EXPECT_NE(run.said.find("install-services: an earlier install was interrupted during its switch to "
                                    "the new installation; finishing it"),
                      std::string::npos)
                << run.said;
        } else {
            EXPECT_EQ(run.status, 0) << run.said;
            EXPECT_NE(run.said.find(std::string("install-services: SIG") + signal.name +
                                    " came during the switch, which was done first"),
                      std::string::npos)
                << run.said;
        }
        EXPECT_NE(run.said.find("Ambrix Pro is installed"), std::string::npos) << run.said;
        EXPECT_EQ(Leftovers(root, paths), std::vector<std::string>{});
        const std::map<std::string, std::string> state = InstalledState(root, paths);
        for (const char* part : {"programs/server/app/ambrix-server", "programs/directory/server/norvane-dirserver",
                                 "units/AmbrixSrv.service", "units/NorvaneDirectorySrv.service",
                                 "data/data/Prevent2ndAmbrixInstance.lock", "data/server-admin.password"})
            EXPECT_EQ(state.count(part), 1u) << part;
        ASSERT_EQ(state.count(kServerValues), 1u);
        EXPECT_NE(state.at(kServerValues).find("dword\tServerPort\t" + port + "\n"), std::string::npos);
        EXPECT_NE(state.at(kServerValues).find("string\tListenAddress\t127.0.0.1\n"), std::string::npos);
        // The passwords kept are those printed, once, by the run that drew them.
        ASSERT_EQ(state.count("data/directory-admin.password"), 1u);
        const std::string dsPassword = state.at("data/directory-admin.password");
        ASSERT_GE(dsPassword.size(), 9u);
        EXPECT_EQ(Count(printed, dsPassword.substr(0, dsPassword.size() - 1)), 1u) << printed;
        EXPECT_NE(printed.find("(the tools read it from " + root + paths.data + "/directory-admin.password,"),
                  std::string::npos)
            << printed;

        if (signal.signal == SIGKILL) {
            // The installation the next run finished runs as its units say.
            const std::string socketPath = temp_.PathOf("notify");
            ax::testing::FakeNotifySocket notify(socketPath);
            fs::permissions(socketPath, fs::perms::all);
            int directoryOut = -1, serverOut = -1;
            std::string text;
            const pid_t directory =
                StartAsTheUnitSays(state.at("units/NorvaneDirectorySrv.service"), socketPath, &directoryOut);
            ASSERT_TRUE(Ready(notify, directoryOut, &text)) << text;
            const pid_t server = StartAsTheUnitSays(state.at("units/AmbrixSrv.service"), socketPath, &serverOut);
            ASSERT_TRUE(Ready(notify, serverOut, &text)) << text;
            EXPECT_EQ(ax::testing::ReadListeningPort(serverOut, &text), serverPort.Port()) << text;
            EXPECT_EQ(services_->Stop(server, SIGTERM), 0);
            EXPECT_EQ(services_->Stop(directory, SIGTERM), 0);
        }
        // The next chain makes the user again.
        std::string said, err;
        ax::testing::RunProgram({"/usr/sbin/userdel", user_}, &said, &err);
    }
}

// An upgrade stopped at each of its steps by each signal leaves the
// installation as it was: the programs (not replaced), the units, the
// registry (its ports and listening address) and the passwords; what it
// prepared is gone (after SIGKILL the next run removes it). Stopped during
// its switch it upgrades all the same (SIGKILL: the next run finishes it).
// An upgrade to a port another program listens on is refused first.
TEST_F(InstallServicesTest, AnUpgradeStoppedAtAnyStepLeavesTheInstallationAsItWasAndTheNextRunUpgrades) {
    ax::testing::ReservedLoopbackPort serverPort, directoryPort;
    ASSERT_NE(serverPort.Port(), 0);
    ASSERT_NE(directoryPort.Port(), 0);
    const std::string port = std::to_string(serverPort.Port()), dsPort = std::to_string(directoryPort.Port());
    const InstallPaths paths{"/opt/ambrix", "/var/lib/ax team", "/etc/ax units"};
    const std::string script = AX_SOURCE_DIR "/scripts/install-services";
    std::string said;
    ASSERT_EQ(RunAll({"/bin/bash", script, "--root", root_, "--user", user_, "--data", paths.data, "--unit-dir",
                      paths.units, "--listen", "127.0.0.1", "--port", port, "--ds-port", dsPort, AX_BINARY_DIR},
                     &said),
              0)
        << said;
    const std::string data = root_ + paths.data;
    const std::vector<std::string> upgrade = {"/bin/bash", script, "--root", root_, AX_BINARY_DIR};

    // A port that another program listens on: refused, nothing changed.
    MarkInstalledProgram(root_ + paths.prefix);
    std::map<std::string, std::string> before = InstalledState(root_, paths);
    {
        ax::testing::ReservedLoopbackPort taken(true);
        ASSERT_NE(taken.Port(), 0);
        const std::string held = std::to_string(taken.Port());
        EXPECT_EQ(RunAll({"/bin/bash", script, "--root", root_, "--ds-port", held, AX_BINARY_DIR}, &said), 1)
            << said;
        EXPECT_NE(said.find("install-services: port " + held + " is in use by " + std::to_string(::getpid()) +
                            " ("),
                  std::string::npos)
            << said;
        EXPECT_EQ(ax::testing::SnapshotDifference(before, InstalledState(root_, paths)), "");
        EXPECT_EQ(Leftovers(root_, paths), std::vector<std::string>{});
    }

    const std::string fifo = temp_.PathOf("hold");
    for (const Interruption& signal : kInterruptions) {
        SCOPED_TRACE(signal.name);
        StopAtEachStep(*services_, fifo, upgrade, signal, root_, paths, before,
                       "nothing was changed: the installation in " + data + " is as it was", [] {});

        // Stopped during the switch: upgraded all the same (the programs
        // new, the rest as it was), or finished by the next run.
        HeldRun run = RunHeld(*services_, fifo, upgrade, "switch", Send(signal));
        ASSERT_TRUE(run.held) << run.said;
        if (signal.signal == SIGKILL) {
            EXPECT_EQ(run.status, -1) << run.said;
            EXPECT_EQ(RunAll(upgrade, &run.said), 0) << run.said;
            EXPECT_NE(run.said.find("finishing it"), std::string::npos) << run.said;
        } else {
            EXPECT_EQ(run.status, 0) << run.said;
        }
        EXPECT_NE(run.said.find("  keeps the product server's port " + port), std::string::npos) << run.said;
        EXPECT_EQ(Leftovers(root_, paths), std::vector<std::string>{});
        EXPECT_FALSE(HasInstalledMark(root_ + paths.prefix)) << "the programs are the new ones";
        MarkInstalledProgram(root_ + paths.prefix);
        EXPECT_EQ(ax::testing::SnapshotDifference(before, InstalledState(root_, paths)), "") << run.said;
    }
}

// A first install whose port another program listens on is refused before
// it changes anything, naming the program; so is one without room on its disk.
TEST_F(InstallServicesTest, AFirstInstallRefusesAPortAnotherProgramListensOnAndChangesNothing) {
    ax::testing::ReservedLoopbackPort taken(true);
    ASSERT_NE(taken.Port(), 0);
    ax::testing::ReservedLoopbackPort free;
    ASSERT_NE(free.Port(), 0);
    struct Case {
        std::string port, dsPort;
    } cases[] = {{std::to_string(taken.Port()), std::to_string(free.Port())},
                 {std::to_string(free.Port()), std::to_string(taken.Port())}};
    for (const Case& c : cases) {
        std::string said;
        EXPECT_EQ(RunAll({"/bin/bash", AX_SOURCE_DIR "/scripts/install-services", "--root", root_, "--user", user_,
                          "--port", c.port, "--ds-port", c.dsPort, AX_BINARY_DIR},
                         &said),
                  1)
            << said;
        EXPECT_NE(said.find("install-services: port " + std::to_string(taken.Port()) + " is in use by " +
                            std::to_string(::getpid()) + " ("),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("nothing was changed"), std::string::npos) << said;
        EXPECT_EQ(ax::testing::SnapshotDifference({}, InstalledState(root_, {})), "");
        EXPECT_EQ(Leftovers(root_, {}), std::vector<std::string>{});
        EXPECT_EQ(::getpwnam(user_.c_str()), nullptr);
    }
}

// A full disk at each step of a first install and of an upgrade (a small
// file system that the test fills while the install is held there; not
// while its first start's servers run, whose stop frees room) stops it
// saying so, and the installation is as it was: nothing, or the one
// upgraded. With room again the next run installs (upgrades); a disk that
// has not room enough for what the install prepares is refused before it
// starts. A full disk during the switch changes nothing of it: the switch
// only renames.
TEST_F(InstallServicesTest, AFullDiskAtAnyStepLeavesTheInstallationAsItWasAndTheNextRunWithRoomInstalls) {
    ax::testing::ReservedLoopbackPort serverPort, directoryPort;
    ASSERT_NE(serverPort.Port(), 0);
    ASSERT_NE(directoryPort.Port(), 0);
    const std::string port = std::to_string(serverPort.Port()), dsPort = std::to_string(directoryPort.Port());
    const std::string fifo = temp_.PathOf("hold");
    constexpr uint64_t kRoom = 24u << 20;
    const ax::testing::SmallFileSystemRun fullDisk = ax::testing::RunOnSmallFileSystem(
        "", kRoom, temp_.PathOf("full disk"), [&](const std::string& mounted) -> std::string {
            std::string faults;
            auto expect = [&faults](bool ok, const std::string& what, const std::string& said) {
                if (!ok) faults += what + "\n" + said + "\n----\n";
            };
            ::chmod(mounted.c_str(), 0755);
            const std::string root = mounted + "/root";
            const InstallPaths paths;
            const std::string data = root + paths.data;
            const std::vector<std::string> install = {
                "/bin/bash", AX_SOURCE_DIR "/scripts/install-services", "--root", root, "--user", user_,
                "--listen", "127.0.0.1", "--port", port, "--ds-port", dsPort, AX_BINARY_DIR};
            ax::testing::ChildProcesses children;
            auto fill = [&mounted](pid_t) { ax::testing::LeaveFreeOnSmallFileSystem(mounted, 0); };
            std::string said;

            // No room to begin with: refused before anything changes.
            ax::testing::LeaveFreeOnSmallFileSystem(mounted, 64 << 10);
            expect(RunAll(install, &said) == 1 && said.find("KB free, and the install needs about") !=
                                                      std::string::npos,
                   "a disk without room enough is refused", said);
            expect(InstalledState(root, paths).empty() && Leftovers(root, paths).empty(), "nothing made", said);

            // A first install, then an upgrade, each filled at every step.
            for (const bool upgrading : {false, true}) {
                const std::map<std::string, std::string> before = InstalledState(root, paths);
                for (const InstallStep& at : kInstallSteps) {
                    // The servers' orderly stop frees room (their logs go),
                    // so a disk filled while they run is not full when the
                    // install writes next: the steps before and after hold it.
                    if (std::string(at.hold) == "servers-running") continue;
                    ax::testing::LeaveFreeOnSmallFileSystem(mounted, kRoom);
                    const HeldRun run = RunHeld(children, fifo, install, at.hold, fill);
                    ax::testing::LeaveFreeOnSmallFileSystem(mounted, kRoom);
                    const std::string where = std::string(upgrading ? "upgrade" : "first install") + " at " + at.hold;
                    expect(run.held && run.status == 1,
                           where + ": stopped (" + std::to_string(run.status) + ")", run.said);
                    expect(run.said.find("the disk is full (") != std::string::npos &&
                               run.said.find(upgrading ? "nothing was changed: the installation in " + data +
                                                             " is as it was"
                                                       : std::string("nothing was installed")) != std::string::npos,
                           where + ": says the disk is full", run.said);
                    expect(ax::testing::SnapshotDifference(before, InstalledState(root, paths)).empty(),
                           where + ": as it was: " +
                               ax::testing::SnapshotDifference(before, InstalledState(root, paths)),
                           run.said);
                    expect(Leftovers(root, paths).empty(), where + ": nothing left beside it", run.said);
                }
                // Full during the switch: done all the same.
                ax::testing::LeaveFreeOnSmallFileSystem(mounted, kRoom);
                const HeldRun run = RunHeld(children, fifo, install, "switch", fill);
                ax::testing::LeaveFreeOnSmallFileSystem(mounted, kRoom);
                expect(run.status == 0 && run.said.find("Ambrix Pro is installed") != std::string::npos,
                       std::string(upgrading ? "upgrade" : "first install") + " full at the switch: done", run.said);
                expect(Leftovers(root, paths).empty(), "nothing left beside it", run.said);
                const std::map<std::string, std::string> after = InstalledState(root, paths);
                expect(after.count(kServerValues) == 1 &&
                           after.at(kServerValues).find("dword\tServerPort\t" + port + "\n") != std::string::npos &&
                           after.count("data/directory-admin.password") == 1,
                       "installed", run.said);
                if (upgrading)
                    expect(ax::testing::SnapshotDifference(before, after).empty(),
                           "the upgrade kept everything: " + ax::testing::SnapshotDifference(before, after),
                           run.said);
            }
            fs::remove_all(root);
            return faults;
        });
    if (!fullDisk.ran) GTEST_SKIP() << fullDisk.skipped;
    EXPECT_EQ(fullDisk.output, "");
}

// Two installations on one machine, the second with its own programs' folder,
// data folder and units' folder: --prefix names the second, whose upgrade
// leaves the first as it was, and the first's programs do not move into the
// second's folder. A restore (restore-services) into the data folder of
// running servers is refused, naming them, and changes nothing; stopped at
// any step by any signal it leaves the data folder as it was (or, stopped
// during its switch, finishes it, SIGKILL by the next run), and the
// services start on the folder it restored.
TEST_F(InstallServicesTest, TwoInstallationsUpgradeApartAndARestoreWaitsForTheirServersToStop) {
    ax::testing::ReservedLoopbackPort ports[4];
    for (const auto& p : ports) ASSERT_NE(p.Port(), 0);
    const std::string script = AX_SOURCE_DIR "/scripts/install-services";
    const InstallPaths first, second{"/opt/two", "/srv/two", "/etc/two"};
    std::string said;
    ASSERT_EQ(RunAll({"/bin/bash", script, "--root", root_, "--user", user_, "--listen", "127.0.0.1", "--port",
                      std::to_string(ports[0].Port()), "--ds-port", std::to_string(ports[1].Port()),
                      AX_BINARY_DIR},
                     &said),
              0)
        << said;
    ASSERT_EQ(RunAll({"/bin/bash", script, "--root", root_, "--user", user_, "--prefix", second.prefix, "--data",
                      second.data, "--unit-dir", second.units, "--listen", "127.0.0.1", "--port",
                      std::to_string(ports[2].Port()), "--ds-port", std::to_string(ports[3].Port()),
                      AX_BINARY_DIR},
                     &said),
              0)
        << said;
    const std::map<std::string, std::string> firstState = InstalledState(root_, first);
    const std::map<std::string, std::string> secondState = InstalledState(root_, second);

    // --prefix names the second installation: it is upgraded, the first is not.
    ASSERT_EQ(RunAll({"/bin/bash", script, "--root", root_, "--prefix", second.prefix, AX_BINARY_DIR}, &said), 0)
        << said;
    for (const std::string& kept : std::vector<std::string>{"  keeps the units' folder /etc/two", "  keeps the data folder /srv/two",
                                    "  keeps the product server's port " + std::to_string(ports[2].Port())})
        EXPECT_NE(said.find(kept), std::string::npos) << kept << "\n" << said;
    EXPECT_EQ(ax::testing::SnapshotDifference(firstState, InstalledState(root_, first)), "");
    EXPECT_EQ(ax::testing::SnapshotDifference(secondState, InstalledState(root_, second)), "");
    // The first's programs are not put into the second's folder.
    EXPECT_EQ(RunAll({"/bin/bash", script, "--root", root_, "--prefix", second.prefix, "--unit-dir", first.units,
                      AX_BINARY_DIR},
                     &said),
              1)
        << said;
    EXPECT_NE(said.find("install-services: the programs in /opt/two belong to the installation whose units are "
                        "in /etc/two"),
              std::string::npos)
        << said;
    EXPECT_EQ(ax::testing::SnapshotDifference(firstState, InstalledState(root_, first)), "");
    EXPECT_EQ(ax::testing::SnapshotDifference(secondState, InstalledState(root_, second)), "");

    // A backup of the first, as the README makes it.
    const std::string data = root_ + first.data, backup = data + "-backup";
    ASSERT_EQ(CopyAsTheReadmeSays(data, backup, &said), 0) << said;
    const std::string restore = AX_SOURCE_DIR "/scripts/restore-services";
    const std::string replaced = data + "-replaced", copy = root_ + "/srv/.ambrix.restoring";
    const std::string socketPath = temp_.PathOf("notify");
    ax::testing::FakeNotifySocket notify(socketPath);
    fs::permissions(socketPath, fs::perms::all);
    auto startServices = [&](pid_t* directory, pid_t* server) {
        int directoryOut = -1, serverOut = -1;
        std::string text;
        *directory = StartAsTheUnitSays(firstState.at("units/NorvaneDirectorySrv.service"), socketPath,
                                        &directoryOut);
        ASSERT_TRUE(Ready(notify, directoryOut, &text)) << text;
        *server = StartAsTheUnitSays(firstState.at("units/AmbrixSrv.service"), socketPath, &serverOut);
        ASSERT_TRUE(Ready(notify, serverOut, &text)) << text;
    };
    {
        pid_t directory = -1, server = -1;
        ASSERT_NO_FATAL_FAILURE(startServices(&directory, &server));
        const std::map<std::string, std::string> running = ax::testing::FolderContents(data);
        EXPECT_EQ(RunAll({"/bin/bash", restore, backup, data}, &said), 1) << said;
        EXPECT_NE(said.find("restore-services: a server still runs on " + data + " (" + std::to_string(directory) +
                            " ("),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find(std::to_string(server) + " ("), std::string::npos) << said;
        EXPECT_EQ(ax::testing::SnapshotDifference(running, ax::testing::FolderContents(data)), "");
        EXPECT_FALSE(fs::exists(replaced));
        EXPECT_FALSE(fs::exists(copy));
        EXPECT_EQ(services_->Stop(server, SIGTERM), 0);
        EXPECT_EQ(services_->Stop(directory, SIGTERM), 0);
    }

    // Stopped at each step: as it was, or restored.
    const std::string fifo = temp_.PathOf("hold");
    const std::map<std::string, std::string> restored = ax::testing::FolderContents(backup);
    for (const Interruption& signal : kInterruptions) {
        SCOPED_TRACE(signal.name);
        const std::map<std::string, std::string> before = ax::testing::FolderContents(data);
        for (const char* step : {"checks", "copy", "commit"}) {
            SCOPED_TRACE(step);
            const HeldRun run = RunHeld(*services_, fifo, {"/bin/bash", restore, backup, data}, step, Send(signal));
            ASSERT_TRUE(run.held) << run.said;
            EXPECT_EQ(run.status, signal.Status()) << run.said;
            EXPECT_EQ(ax::testing::SnapshotDifference(before, ax::testing::FolderContents(data)), "");
            EXPECT_FALSE(fs::exists(replaced));
            if (signal.signal == SIGKILL) continue;
            EXPECT_NE(run.said.find(std::string("SIG") + signal.name + " stopped it; nothing was changed: " + data +
                                    " is as it was"),
                      std::string::npos)
                << run.said;
            EXPECT_FALSE(fs::exists(copy));
        }
        HeldRun run = RunHeld(*services_, fifo, {"/bin/bash", restore, backup, data}, "switch", Send(signal));
        ASSERT_TRUE(run.held) << run.said;
        if (signal.signal == SIGKILL) {
            EXPECT_EQ(run.status, -1) << run.said;
            EXPECT_FALSE(fs::exists(data));
            EXPECT_EQ(RunAll({"/bin/bash", restore, backup, data}, &run.said), 0) << run.said;
            EXPECT_NE(run.said.find("restore-services: an earlier restore was interrupted during its switch; "
                                    "finished it"),
                      std::string::npos)
                << run.said;
        } else {
            EXPECT_EQ(run.status, 0) << run.said;
            EXPECT_NE(run.said.find("restore-services: " + data + " holds the backup " + backup +
                                    " now; the folder it replaced is " + replaced),
                      std::string::npos)
                << run.said;
        }
        EXPECT_FALSE(fs::exists(copy));
        EXPECT_EQ(ax::testing::SnapshotDifference(restored, ax::testing::FolderContents(data)), "");
        EXPECT_EQ(ax::testing::SnapshotDifference(before, ax::testing::FolderContents(replaced)), "");
        // A second restore, with the replaced folder still there, is refused.
        EXPECT_EQ(RunAll({"/bin/bash", restore, backup, data}, &said), 1) << said;
        EXPECT_NE(said.find("restore-services: " + replaced + " is there from an earlier restore"),
                  std::string::npos)
            << said;
        fs::remove_all(replaced);
    }
    struct stat st {};
    ASSERT_EQ(::stat(data.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::getpwnam(user_.c_str())->pw_uid);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    pid_t directory = -1, server = -1;
    ASSERT_NO_FATAL_FAILURE(startServices(&directory, &server));
    EXPECT_EQ(services_->Stop(server, SIGTERM), 0);
    EXPECT_EQ(services_->Stop(directory, SIGTERM), 0);
}

}  // namespace
