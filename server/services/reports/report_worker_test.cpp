#include "server/services/reports/report_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/common/clock.h"
#include "testing/temp_folder.h"

namespace {

using ax::platform::TestClock;

constexpr const char* kSheetHead =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
    "xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\">";

// The real ax-report-run on files of a temporary folder.
class ReportWorkerTest : public ax::testing::TempFolderTest {
protected:
    // Runs the sheet over data of rows elements into a new run folder and waits for its end.
    void Run(CAXReportWorker& worker, const std::string& sheetBody, const AXReportRunLimits& limits, int rows = 3) {
        std::string data = "<?xml version=\"1.0\"?><NorvaneReport>";
        for (int i = 0; i < rows; ++i) data += "<Row><Cell>" + std::to_string(i) + "</Cell></Row>";
        data += "</NorvaneReport>";
        runFolder_ = PathOf("run");
        std::filesystem::create_directories(runFolder_);
        ASSERT_TRUE(worker.Start(Put("data.xml", data), Put("sheet.xslt", kSheetHead + sheetBody + "</xsl:stylesheet>"),
                                 "IMG/", false, runFolder_, limits));
    }
    static AXReportRunLimits Limits(int seconds, int64_t bytes, int32_t files) {
        AXReportRunLimits limits;
        limits.time = std::chrono::seconds(seconds);
        limits.maxBytes = bytes;
        limits.maxFiles = files;
        return limits;
    }

    std::string runFolder_;
};

TEST_F(ReportWorkerTest, ARunWritesItsPagesIntoTheGivenFolderAndListsThem) {
    CAXReportWorker worker(AX_REPORT_RUN_BINARY);
    Run(worker,
        "<xsl:template match=\"/\"><html><body><img src=\"IMG/logo.png\"/>"
        "<exsl:document href=\"second.html\"><p>two</p></exsl:document>"
        "<xsl:for-each select=\"//Cell\"><p><xsl:value-of select=\".\"/></p></xsl:for-each></body></html>"
        "</xsl:template>",
        Limits(60, 1 << 20, 10));
    worker.WaitForEnd();
    ASSERT_EQ(worker.GetEnd(), AXReportRunEnd::kDone) << worker.GetErrorText();
    EXPECT_EQ(worker.GetResult(), 0) << worker.GetErrorText();
    ASSERT_EQ(worker.GetHtmlFiles().size(), 2u);
    EXPECT_EQ(worker.GetHtmlFiles()[0], std::filesystem::canonical(runFolder_).string() + "/report.html");
    EXPECT_NE(Slurp(worker.GetHtmlFiles()[0]).find("<p>2</p>"), std::string::npos);
    EXPECT_EQ(worker.GetServerImages(), std::vector<std::string>{"logo.png"});
    EXPECT_EQ(CAXReportWorker::OutputOf(runFolder_).files, 2);
}

TEST_F(ReportWorkerTest, TheLimitsHoldWhateverTheSheetDoes) {
    struct Case {
        const char* name;
        std::string body;
        AXReportRunLimits limits;
        int rows;
        AXReportRunEnd end;
        const char* text;
    };
    const Case cases[] = {
        // One XPath expression of some 10^10 steps: nothing between the
        // sheet's instructions could stop it; the kernel's CPU limit does.
        {"one endless expression",
         "<xsl:template match=\"/\"><xsl:value-of select=\"count(//Cell[count(//Cell[count(//Cell) &gt; 0]) &gt; "
         "0])\"/></xsl:template>",
         Limits(1, 1 << 20, 10), 3000, AXReportRunEnd::kTooLong,
         "The report was stopped because it ran longer than allowed."},
        {"more pages than allowed",
         "<xsl:template match=\"/\"><xsl:for-each select=\"//Cell\"><exsl:document href=\"p{.}.html\"><p/>"
         "</exsl:document></xsl:for-each><html/></xsl:template>",
         Limits(60, 1 << 20, 5), 50, AXReportRunEnd::kTooLarge,
         "The report was stopped because its output grew larger than allowed."},
        {"a page larger than the output",
         "<xsl:template match=\"/\"><html><xsl:for-each select=\"//Cell\"><p>"
         "<xsl:value-of select=\"str:padding(1000, 'x')\" xmlns:str=\"http://exslt.org/strings\"/></p>"
         "</xsl:for-each></html></xsl:template>",
         Limits(60, 64 << 10, 5), 500, AXReportRunEnd::kTooLarge,
         "The report was stopped because its output grew larger than allowed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAXReportWorker worker(AX_REPORT_RUN_BINARY);
        Run(worker, c.body, c.limits, c.rows);
        worker.WaitForEnd();
        EXPECT_EQ(worker.GetEnd(), c.end) << worker.GetErrorText();
        EXPECT_EQ(worker.GetErrorText(), c.text);
        EXPECT_TRUE(worker.GetHtmlFiles().empty());
        std::filesystem::remove_all(runFolder_);
    }
}

TEST_F(ReportWorkerTest, AStopKillsTheRunAtOnce) {
    CAXReportWorker worker(AX_REPORT_RUN_BINARY);
    // 2^60 template calls, under a CPU limit of ten minutes.
    Run(worker,
        "<xsl:template match=\"/\"><xsl:call-template name=\"t\"><xsl:with-param name=\"n\" select=\"60\"/>"
        "</xsl:call-template></xsl:template><xsl:template name=\"t\"><xsl:param name=\"n\"/>"
        "<xsl:if test=\"$n &gt; 0\"><xsl:call-template name=\"t\"><xsl:with-param name=\"n\" select=\"$n - 1\"/>"
        "</xsl:call-template><xsl:call-template name=\"t\"><xsl:with-param name=\"n\" select=\"$n - 1\"/>"
        "</xsl:call-template></xsl:if></xsl:template>",
        Limits(600, 1 << 20, 10));
    worker.Stop(AXReportRunEnd::kStopped);
    worker.WaitForEnd();
    EXPECT_EQ(worker.GetEnd(), AXReportRunEnd::kStopped);
}

TEST_F(ReportWorkerTest, AWorkerThatCannotStartCountsAsFinishedWithAFailure) {
    CAXReportWorker worker(AX_REPORT_RUN_BINARY);
    worker.SetThreadStarter([](std::function<void()>) { return false; });
    EXPECT_FALSE(worker.Start("data.xml", "sheet.xslt", "./", false, PathOf(""), AXReportRunLimits{}));
    EXPECT_TRUE(worker.IsFinished());
    EXPECT_EQ(worker.GetEnd(), AXReportRunEnd::kFailed);
    TestClock clock;
    // Nothing is left to wait for: the handler never enters its poll.
    EXPECT_TRUE(worker.WaitForFinish(clock, std::chrono::seconds(1)));
}

TEST_F(ReportWorkerTest, TheRequestThreadWaitsInTicksOfItsClockUntilTheRunEnds) {
    CAXReportWorker worker(AX_REPORT_RUN_BINARY);
    std::function<void()> run;
    // The run is held back until the test lets it go, so the waits below see a busy worker.
    worker.SetThreadStarter([&run](std::function<void()> body) {
        run = std::move(body);
        return true;
    });
    std::filesystem::create_directories(PathOf("run"));
    ASSERT_TRUE(worker.Start(PathOf("missing.xml"), PathOf("x.xslt"), "./", false, PathOf("run"), AXReportRunLimits{}));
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
    EXPECT_EQ(worker.GetEnd(), AXReportRunEnd::kDone);
    EXPECT_EQ(worker.GetResult(), 2) << "the data file is missing";
}

}  // namespace
