// Every program of the product as a shell that ran "ulimit -f" starts it:
// SIGXFSZ at its default and no file, its own output among them, allowed to
// grow past one byte. None is ended by the signal: each takes a write past
// the limit as a full disk from the start of main(), whatever it does next
// (ends with a usage or a failure, or waits for its user).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/child_processes.h"
#include "testing/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Whether the process's status in /proc says it ignores SIGXFSZ; false when
// it is gone.
bool IgnoresFileSizeSignal(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigIgn:", 0) == 0) {
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return (mask >> (SIGXFSZ - 1)) & 1u;
        }
    return false;
}

class ProgramStartTest : public ax::testing::TempFolderTest {};

TEST_F(ProgramStartTest, NoProgramIsEndedByTheFileSizeSignal) {
    const char* const programs[] = {
        "server/app/ambrix-server",     "directory/server/norvane-dirserver", "client/app/ambrix-client",
        "adminutility/app/ambrix-admin", "directory/adminutility/norvane-dsadmin", "convert/app/ambrix-convert",
        "addins/idehost/app/ambrix-ide-host", "tools/axtdump", "tools/ax-pair-directory",
        "tools/ax-admin-passwords",     "tools/ax-setup-sample"};
    for (const char* program : programs) {
        SCOPED_TRACE(program);
        const std::string folder = PathOf(fs::path(program).filename().string());
        fs::create_directories(folder);
        const std::string binary = (fs::path(AX_BINARY_DIR) / program).string();
        // Everything the program keeps lies in its folder; no server reaches
        // its listening port, since its data cannot be written.
        std::vector<std::string> environment = {
            "QT_QPA_PLATFORM=offscreen", "AX_REGISTRY_ROOT=" + folder + "/registry", "HOME=" + folder,
            "TMPDIR=" + folder, "XDG_RUNTIME_DIR=" + folder, "AX_SERVER_DIR=" + folder + "/server",
            "AX_DIRSERVER_DIR=" + folder + "/directory", "AX_SYSTEMD_UNIT_DIR=" + folder + "/units",
            "AX_DS_DISCOVERY_PORT=0", "PATH=/usr/bin:/bin"};
        if (const char* options = std::getenv("ASAN_OPTIONS")) environment.push_back(std::string("ASAN_OPTIONS=") + options);
        std::vector<char*> envp;
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string argument0 = binary;
        char* argv[] = {argument0.data(), nullptr};
        const std::string output = folder + "/output";
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ax::testing::EndWithParent(parent);
            const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0 || ::chdir(folder.c_str()) != 0) ::_exit(126);
            const rlimit limit{1, RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_DFL);
            ::execve(argv[0], argv, envp.data());
            ::_exit(127);
        }
        // Until it ends, or shows that it ignores the signal while it runs.
        int status = 0;
        bool ended = false, ignores = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!ended && !ignores && std::chrono::steady_clock::now() < deadline) {
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            if (!ended) ignores = IgnoresFileSizeSignal(pid);
            if (!ended && !ignores) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        EXPECT_FALSE(ended && WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "ended by SIGXFSZ";
        EXPECT_TRUE(ignores || (ended && WIFEXITED(status) && WEXITSTATUS(status) != 127))
            << "neither ended by itself nor ignores the signal";
    }
}

}  // namespace
