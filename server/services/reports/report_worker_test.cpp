#include "server/services/reports/report_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <functional>

#include "platform/common/clock.h"
#include "platform/reportlib/report_module.h"
#include "testing/temp_folder.h"

namespace {

using ax::platform::TestClock;

TEST(ReportWorkerTest, AWorkerThatCannotStartCountsAsFinishedWithAFailure) {
    CReportModule module;
    CAXReportWorker worker;
    worker.SetThreadStarter([](std::function<void()>) { return false; });
    EXPECT_FALSE(worker.Start(&module, "data.xml", "sheet.xslt", "./", false));
    EXPECT_TRUE(worker.IsFinished());
    EXPECT_NE(worker.GetResult(), 0);
    TestClock clock;
    // Nothing is left to wait for: the handler never enters its poll.
    EXPECT_TRUE(worker.WaitForFinish(clock, std::chrono::seconds(1)));
}

TEST(ReportWorkerTest, TheRequestThreadWaitsInTicksOfItsClockUntilTheRunEnds) {
    ax::testing::TempFolder folder;
    CReportModule module;
    CAXReportWorker worker;
    std::function<void()> run;
    // The run is held back until the test lets it go, so the waits below see a busy worker.
    worker.SetThreadStarter([&run](std::function<void()> body) {
        run = std::move(body);
        return true;
    });
    ASSERT_TRUE(worker.Start(&module, folder.PathOf("missing.xml").c_str(), folder.PathOf("x.xslt").c_str(), "./",
                             false));
    TestClock clock;
    std::atomic<int> ticks{0};
    std::thread waiter([&] {
        while (!worker.WaitForFinish(clock, std::chrono::seconds(1))) ++ticks;
    });
    clock.AwaitWaiters(1);
    clock.Advance(std::chrono::seconds(1));
    // One second of the clock passed without an end: the request thread counted a tick.
    while (ticks.load() == 0) std::this_thread::yield();
    run();
    waiter.join();
    EXPECT_TRUE(worker.IsFinished());
    EXPECT_EQ(worker.GetResult(), 2) << "the data file is missing";
}

}  // namespace
