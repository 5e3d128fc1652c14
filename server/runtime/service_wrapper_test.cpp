/*
 * The wrapper is tested from the outside: through unit files in a temporary folder, the messages a
 * fake notify socket receives and the rows in Startup.log. The tests go from the command line to a
 * service on a thread with a hand-moved clock, then to single controls, and last to a forked child
 * that gets real signals. The fixture opens a fresh log for each test, which lets them count rows
 * exactly.
 */
#include "server/runtime/service_wrapper.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "server/runtime/error_log.h"
#include "testing/fake_notify_socket.h"
#include "testing/temp_folder.h"

namespace svc = ax::platform::service;
using namespace std::chrono_literals;

namespace {

class ServiceWrapperTest : public ax::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        log_ = std::make_unique<CErrorLogging>(nullptr, nullptr, [](int, const std::string&) {});
        log_->OpenStartupLog(dir_, false);
        // From here on the rows that the service code logs land in this test's Startup.log, where
        // Count finds them.
        SetServerErrorLog(log_.get());
    }
    void TearDown() override {
        // The log is closed before the base class tears down the folder that holds its file.
        log_.reset();
        TempFolderTest::TearDown();
    }
    std::string Logged() { return Slurp(PathOf("Startup.log")); }
    size_t Count(const std::string& text) {
        std::string all = Logged();
        size_t n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }
    std::unique_ptr<CErrorLogging> log_;
};

TEST_F(ServiceWrapperTest, InstallAndRemoveFromTheCommandLine) {
    const std::string units = PathOf("units");
    ASSERT_EQ(mkdir(units.c_str(), 0700), 0);
    struct Case {
        std::vector<std::string> args;
        bool handled;
        const char* printed;  // prefix of what is printed
    } cases[] = {
        {{"ambrix-server"}, false, ""},
        {{"ambrix-server", "-INSTALL"}, true, "AmbrixSrv Created\n"},
        {{"ambrix-server", "x-installer"}, true, ""},  // found anywhere in the line; the unit exists
        {{"ambrix-server", "-remove"}, true, "AmbrixSrv removed\n"},
        {{"ambrix-server", "-Remove"}, true, "OpenService failed: "},
    };
    // The order matters, as the cases share one folder: the second install finds the unit the
    // first one made, and the second remove finds none.
    for (const auto& c : cases) {
        std::string printed;
        EXPECT_EQ(HandleCommandLine(c.args, &printed, CServiceNames{}, units), c.handled) << c.args.back();
        // Only the beginning is compared, because the reason after "failed: " is the system's
        // wording.
        EXPECT_EQ(printed.substr(0, std::strlen(c.printed)), c.printed) << printed;
        // An empty prefix matches whatever was printed, so these cases need a check of their own.
        if (std::strlen(c.printed) == 0) EXPECT_EQ(printed, "");
    }
    EXPECT_EQ(
        Count("<Info>     Ambrix Pro Server was installed (as specified by the command line parameter)."),
        2u);
    EXPECT_EQ(Count("<Info>     Ambrix Pro Server was removed (as specified by the command line parameter)."),
              2u);
}

TEST_F(ServiceWrapperTest, StartPendingIsRepeatedUntilStartUpFails) {
    ax::testing::FakeNotifySocket manager(PathOf("notify"));
    ax::platform::TestClock clock;
    CServiceSignals signals(&clock);
    CNorvaneNTService service(&signals, CServiceNames{}, &clock);
    service.SetStatusText("Initializing");
    bool shutDown = false;
    // A value that the service does not return here, so the later check proves it was overwritten.
    uint32_t exitCode = 99;
    std::thread main([&] { exitCode = service.ServiceMainProc([&] { shutDown = true; }); });
    // The hint of 5000 ms is sent in microseconds, hence 5000000.
    const std::string pending = "EXTEND_TIMEOUT_USEC=5000000\nSTATUS=Initializing\n";
    EXPECT_EQ(manager.Next(), pending);
    // The service thread must already be waiting on the clock. Time moved before that would not
    // count towards its 2500 ms, and the second report would never come.
    clock.AwaitWaiters(1);
    clock.Advance(2500ms);
    EXPECT_EQ(manager.Next(), pending) << "one more report per 2500 ms";
    signals.SignalStop(3);  // the registry key could not be opened
    // Start-up never completed, so stop pending follows directly on start pending, without a
    // READY=1 between them.
    EXPECT_EQ(manager.Next(), "STOPPING=1\nEXTEND_TIMEOUT_USEC=5000000\nSTATUS=Initializing\n");
    // The service thread writes exitCode and shutDown without a lock, so they are read only after
    // the join.
    main.join();
    EXPECT_EQ(exitCode, 3u);
    EXPECT_TRUE(shutDown);
    EXPECT_EQ(service.CurrentState(), svc::State::Stopped);
}

TEST_F(ServiceWrapperTest, ARepeatedStopControlIsIgnoredAndPendingNeedsAHint) {
    CServiceSignals signals;
    CNorvaneNTService service(&signals);
    service.HandleControl(svc::Control::Stop, SIGINT);
    service.HandleControl(svc::Control::Stop, SIGINT);
    EXPECT_EQ(Count("Ambrix Pro Server was shut down because it received SIGINT (Ctrl+C in its terminal)."), 1u);
    // A different code from the last one, so it is not a repeat. It also takes that code's place,
    // which is why the Stop after it is logged again.
    service.HandleControl(svc::Control::Shutdown);
    EXPECT_EQ(Count("Ambrix Pro Server was shut down because the system is shutting down."), 1u);
    service.HandleControl(svc::Control::Stop);
    EXPECT_EQ(Count("Ambrix Pro Server was shut down because it was asked to stop."), 1u);
    EXPECT_EQ(Count("NT service"), 0u);
    // The signals sent above have merged into one flag, which a wait of 0 ms takes at once.
    EXPECT_EQ(signals.WaitForStopOrInit(0), 1);
    EXPECT_EQ(signals.StopReason(), 0u);

    // One zero is enough for a refusal: here the check point is missing, in the next call the
    // hint.
    EXPECT_FALSE(service.SetStatus(svc::State::StartPending, 0, 5000, -1, 0, 0));
    EXPECT_FALSE(service.SetStatus(svc::State::StopPending, 1, 0, -1, 0, 0));
    EXPECT_EQ(
        Count("<Error>    Unable to update the service control manager's status information for the Norvane "
              "service due to a missing hint/checkpoint."),
        2u);
}

// The whole service in a real child process: ready once start-up is
// complete, the status report on SIGUSR1, an orderly stop on SIGTERM.
TEST_F(ServiceWrapperTest, AChildServiceRunsAndStopsOnSigterm) {
    // The socket has to exist before the fork, since the child reports to it and the parent reads
    // from it.
    ax::testing::FakeNotifySocket manager(PathOf("notify"));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Done before the threads start and before the child reports ready, after which the parent
        // sends its signals.
        if (svc::Controls::Install() != 0) _exit(100);
        CServiceSignals signals;
        CNorvaneNTService service(&signals);
        service.SetStatusReport([] { svc::Notify("STATUS=report written\n"); });
        std::thread controls([&] { service.RunControlHandler(); });
        // This may run before ServiceMainProc begins to wait; the init flag stays set until the
        // wait takes it.
        std::thread init([&] { signals.SignalInitComplete(); });
        uint32_t code = service.ServiceMainProc([] { svc::Notify("STATUS=shut down\n"); });
        init.join();
        controls.join();
        // _exit ends the child at once, so it neither returns into the test runner nor runs the
        // exit handlers inherited from the parent.
        _exit(static_cast<int>(code));
    }
    // Start pending first (repeated on a slow machine), then ready.
    EXPECT_EQ(manager.Next(), "EXTEND_TIMEOUT_USEC=5000000\n");
    std::string next = manager.Next();
    while (next == "EXTEND_TIMEOUT_USEC=5000000\n") next = manager.Next();
    EXPECT_EQ(next, "READY=1\n");
    kill(child, SIGUSR1);
    EXPECT_EQ(manager.Next(), "STATUS=report written\n");
    kill(child, SIGTERM);
    // There is no STATUS line as in the start-pending test, because the child sets no status text.
    EXPECT_EQ(manager.Next(), "STOPPING=1\nEXTEND_TIMEOUT_USEC=5000000\n");
    // Shutdown runs after the stop-pending report, so its message comes second.
    EXPECT_EQ(manager.Next(), "STATUS=shut down\n");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The child inherited the open log through the fork, so its row is in the parent's
    // Startup.log, and waitpid has made sure that the child is done writing.
    EXPECT_NE(Logged().find("Ambrix Pro Server was shut down because it received SIGTERM (a stop request from "
                            "the service manager or the kill command)."),
              std::string::npos)
        << Logged();
}

}  // namespace
