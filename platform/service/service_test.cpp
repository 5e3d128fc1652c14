#include "platform/service/service.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stddef.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/common/random_bytes.h"
#include "testing/env.h"
#include "testing/fake_notify_socket.h"
#include "testing/temp_folder.h"

namespace ax::platform::service {
namespace {

using ax::testing::FakeNotifySocket;

// Abstract socket names live outside the file system, so the temporary folder cannot keep them
// apart. Process id plus a random number keeps parallel test runs from binding the same name.
std::string UniqueAbstractName() {
    uint32_t n = 0;
    RandomBelow(1000000000u, &n);
    return "@ax-notify-test-" + std::to_string(getpid()) + "-" + std::to_string(n);
}

class ServiceTest : public ax::testing::TempFolderTest {};

TEST_F(ServiceTest, NotificationsReachPathAndAbstractSockets) {
    {
        FakeNotifySocket manager(PathOf("notify"));
        EXPECT_EQ(Notify("READY=1\n"), 1);
        EXPECT_EQ(manager.Next(), "READY=1\n");
    }
    {
        FakeNotifySocket manager(UniqueAbstractName());
        EXPECT_EQ(Notify("STATUS=x\n"), 1);
        EXPECT_EQ(manager.Next(), "STATUS=x\n");
    }
    {
        ax::testing::ScopedEnv none("NOTIFY_SOCKET", nullptr);
        EXPECT_EQ(Notify("READY=1\n"), 0) << "no manager listens: nothing to do";
    }
    // Two ways to fail: a name that is neither an absolute path nor an "@" name, and a well-formed
    // path with no socket behind it. In both, the reason must quote the offending address.
    for (const char* bad : {"relative/path", "/no/such/socket/here"}) {
        ax::testing::ScopedEnv env("NOTIFY_SOCKET", bad);
        std::string why;
        EXPECT_LT(Notify("READY=1\n", &why), 0) << bad;
        EXPECT_NE(why.find(bad), std::string::npos) << why;
    }
}

TEST_F(ServiceTest, StateReportsInTheManagersWords) {
    struct Case {
        State state;
        uint32_t hint;
        const char* status;
        const char* text;
    } cases[] = {
        {State::StartPending, 5000, "Initializing", "EXTEND_TIMEOUT_USEC=5000000\nSTATUS=Initializing\n"},
        {State::Running, 0, "Running", "READY=1\nSTATUS=Running\n"},
        {State::StopPending, 5000, "", "STOPPING=1\nEXTEND_TIMEOUT_USEC=5000000\n"},
        {State::Stopped, 0, "Stopped\nnow", "STATUS=Stopped now\n"},
    };
    // The hint is in milliseconds and the manager's field in microseconds, so 5000 becomes
    // 5000000. A line break inside the status turns into a blank, because a newline separates
    // assignments in the datagram.
    for (const auto& c : cases) EXPECT_EQ(StateNotification(c.state, c.hint, c.status), c.text);
}

// A real child process runs as the service: it reports ready, answers the
// status control and stops on SIGTERM with its stop reason as exit status.
TEST_F(ServiceTest, ChildServiceReportsAndStopsOnSigterm) {
    // Bound before the fork, so the child's first report already has a listener.
    FakeNotifySocket manager(PathOf("notify"));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Handlers go in before READY=1 is sent. The parent signals only after reading that
        // report; an earlier SIGUSR1 would kill the child by its default action.
        if (Controls::Install() != 0) _exit(100);
        ReportState(State::Running, 0, "running");
        for (;;) {
            Control c;
            if (Controls::Next(&c, -1) != 1) _exit(101);
            if (c == Control::StatusReport) ReportState(State::Running, 0, "status report written");
            if (c == Control::Stop) {
                ReportState(State::StopPending, 5000, "");
                // _exit ends the child without running the test framework's exit handlers or
                // flushing output buffers copied from the parent.
                _exit(7);  // the stop reason
            }
        }
    }
    // Waiting for each answer before sending the next signal keeps the controls from overtaking
    // one another.
    EXPECT_EQ(manager.Next(), "READY=1\nSTATUS=running\n");
    kill(child, SIGUSR1);
    EXPECT_EQ(manager.Next(), "READY=1\nSTATUS=status report written\n");
    kill(child, SIGTERM);
    EXPECT_EQ(manager.Next(), "STOPPING=1\nEXTEND_TIMEOUT_USEC=5000000\n");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST_F(ServiceTest, PostedControlsAndTheirDescriptor) {
    ASSERT_EQ(Controls::Install(), 0);
    Control c;
    EXPECT_EQ(Controls::Next(&c, 0), 0);
    Controls::Post(Control::Interrogate);
    pollfd p{Controls::Fd(), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 1);
    int raisedBy = -1;
    ASSERT_EQ(Controls::Next(&c, 0, &raisedBy), 1);
    EXPECT_EQ(c, Control::Interrogate);
    EXPECT_EQ(raisedBy, 0) << "posted, not signalled";
    // raise returns only after the handler has run, so a zero time-out is enough below.
    raise(SIGINT);  // Ctrl-C stops like SIGTERM, and says which it was
    ASSERT_EQ(Controls::Next(&c, 0, &raisedBy), 1);
    EXPECT_EQ(c, Control::Stop);
    EXPECT_EQ(raisedBy, SIGINT);
    raise(SIGTERM);
    ASSERT_EQ(Controls::Next(&c, 0, &raisedBy), 1);
    EXPECT_EQ(raisedBy, SIGTERM);
    EXPECT_EQ(StopCauseText(c, raisedBy),
              "it received SIGTERM (a stop request from the service manager or the kill command)");
}

TEST_F(ServiceTest, UnitFileIsWrittenOnceAndRemoved) {
    // The path has a blank and a percent sign on purpose: ExecStart must be quoted, and "100%"
    // must come out as "100%%" because systemd expands % specifiers.
    UnitSpec spec{"AmbrixSrv", "Ambrix Pro Server", "/opt/ambrix 100%/ambrix-server",
                  "AX_REGISTRY_ROOT=/srv/reg"};
    ASSERT_EQ(InstallUnit(spec, dir_), 0);
    const std::string path = PathOf("AmbrixSrv.service");
    EXPECT_EQ(Slurp(path),
              "[Unit]\nDescription=Ambrix Pro Server\nAfter=network.target\n\n[Service]\nType=notify\n"
              "ExecStart=\"/opt/ambrix 100%%/ambrix-server\"\nKillSignal=SIGTERM\nTimeoutStopSec=90\n"
              "Environment=\"AX_REGISTRY_ROOT=/srv/reg\"\n\n[Install]\nWantedBy=multi-user.target\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    // Different content makes an unwanted rewrite visible.
    Put("AmbrixSrv.service", "edited by hand\n");
    EXPECT_EQ(InstallUnit(spec, dir_), 1) << "an existing unit stays as it is";
    EXPECT_EQ(Slurp(path), "edited by hand\n");
    EXPECT_EQ(Entries(), std::vector<std::string>{"AmbrixSrv.service"}) << "no temporary file left";

    EXPECT_EQ(RemoveUnit("AmbrixSrv", dir_), 0);
    EXPECT_EQ(RemoveUnit("AmbrixSrv", dir_), -ENOENT);
    // A name with a slash would place the unit outside the folder, so it is refused.
    EXPECT_EQ(InstallUnit(UnitSpec{"../escape", "x", "/bin/true", ""}, dir_), -EINVAL);

    ax::testing::ScopedEnv units("AX_SYSTEMD_UNIT_DIR", dir_.c_str());
    EXPECT_EQ(UnitFolder(), dir_);
    ASSERT_EQ(InstallUnit(UnitSpec{"AmbrixSrv", "Ambrix Pro Server", "", ""}), 0);
    EXPECT_NE(Slurp(path).find("ExecStart=\"/"), std::string::npos) << "this program by default";
}

TEST_F(ServiceTest, OneInstanceHoldsTheLockUntilItEnds) {
    const std::string lock = PathOf("server.lock");
    // The child's exit status carries the outcome: 0 lock taken, 1 held by another process, 2 any
    // other error.
    auto childTries = [&](bool holdUntilKilled) {
        pid_t child = fork();
        if (child == 0) {
            InstanceLock mine;
            int rc = mine.Acquire(lock);
            if (holdUntilKilled && rc == 0) pause();
            _exit(rc == 0 ? 0 : rc == -EWOULDBLOCK ? 1 : 2);
        }
        return child;
    };
    // Death by a signal comes back negative (SIGKILL as -9), so it cannot pass for an exit status.
    auto exitOf = [](pid_t child) {
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    };
    {
        InstanceLock first;
        ASSERT_EQ(first.Acquire(lock), 0);
        EXPECT_EQ(exitOf(childTries(false)), 1) << "a second process is refused";
    }
    EXPECT_EQ(exitOf(childTries(false)), 0) << "released with its holder";

    ASSERT_EQ(chmod(lock.c_str(), 0), 0);
    // Root ignores permission bits, so the refusal can only be seen as another user.
    if (geteuid() != 0) {
        InstanceLock denied;
        EXPECT_EQ(denied.Acquire(lock), -EACCES);
    }
    ASSERT_EQ(chmod(lock.c_str(), 0600), 0);
}

TEST_F(ServiceTest, AKilledInstanceFreesTheLock) {
    const std::string lock = PathOf("server.lock");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        InstanceLock mine;
        char ok = mine.Acquire(lock) == 0 ? 'y' : 'n';
        if (write(ready[1], &ok, 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    char ok = 0;
    // Blocks until the child has tried the lock, so the attempt below meets a lock already held.
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    InstanceLock second;
    EXPECT_EQ(second.Acquire(lock), -EWOULDBLOCK);
    kill(holder, SIGKILL);
    int status = 0;
    // kill only sends the signal. Once the child is reaped its descriptors are closed and its
    // flock is gone, so the same object can then take the lock.
    waitpid(holder, &status, 0);
    EXPECT_EQ(second.Acquire(lock), 0);
    close(ready[0]);
    close(ready[1]);
}

}  // namespace
}  // namespace ax::platform::service
