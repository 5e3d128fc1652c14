// scripts/run-servers, which make run runs, with the real server programs and
// tools on a run folder in a temporary folder: what a first start leaves
// behind (no built-in administrator keeps its default password, both servers
// listen on 127.0.0.1 only, the passwords drawn are kept in files of mode
// 0600 and printed once), a restart, a second run on the same folder, a port
// that another program holds, and the end of the servers with the script.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "convert/app/cnv_app.h"
#include "foundation/values/ax_string.h"
#include "server/db/serverdb/server_options.h"
#include "server/directory/directory_pairing.h"
#include "testing/child_processes.h"
#include "testing/env.h"
#include "testing/temp_folder.h"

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

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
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
    }

    // Ctrl-C stops both servers in order.
    EXPECT_EQ(children_.Stop(script, SIGINT), 0);
    ReadToEnd(out);
    EXPECT_TRUE(Holders(run_ + "/" + kServerLock).empty());
    EXPECT_TRUE(Holders(run_ + "/" + kDirectoryLock).empty());
    EXPECT_EQ(CheckLocalAdminPassword(run_ + "/data", CAXString(kDefaultLocalAdminPassword), &why), 0) << why;
    EXPECT_EQ(CheckLocalAdminPassword(run_ + "/data", CAXString(localPassword.c_str()), &why), 1) << why;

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

}  // namespace
