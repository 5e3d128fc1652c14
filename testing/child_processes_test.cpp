#include "testing/child_processes.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "testing/crash_child.h"
#include "testing/temp_folder.h"

namespace ax::testing {
namespace {

// Gone, or a zombie nobody has reaped yet: either way no longer running.
bool ProcessEnded(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// A test that crashes runs no destructors; the server it started must not go
// on running (and holding the test's output open, which keeps CTest waiting).
TEST(ChildProcessesTest, AChildEndsWithTheTestThatCrashed) {
    TempFolder folder("ax_children_test");
    const std::string pidFile = folder.PathOf("child.pid");
    const char reported = RunKilledAfterReport([&] {
        static ChildProcesses children;  // never destroyed: the test is killed first
        int out = -1;
        const pid_t child = children.Start({"/bin/sleep", "600"}, &out);
        std::ofstream(pidFile) << child;
        return child > 0 ? 'y' : 'n';
    });
    ASSERT_EQ(reported, 'y');
    pid_t child = 0;
    std::ifstream(pidFile) >> child;
    ASSERT_GT(child, 0);
    // The kernel ends it as its parent goes; waited for, never assumed.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!ProcessEnded(child) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(ProcessEnded(child));
    if (!ProcessEnded(child)) ::kill(child, SIGKILL);
}

}  // namespace
}  // namespace ax::testing
