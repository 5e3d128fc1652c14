/*
 * Runs the real report program through CAXReportWorker and checks how a run ends, what it lists
 * and what it tells the caller and the log. The fixture's Run writes a data file and a stylesheet
 * into a temporary folder and starts the worker on them; a test then waits for the end before it
 * reads the end code, the error text or the page list. The last two tests replace the worker's
 * thread starter, so that the run is refused or held back and the waiting itself can be tested on
 * a test clock.
 */
#include "server/services/reports/report_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <signal.h>

#include "platform/common/clock.h"
#include "testing/log_recorder.h"
#include "testing/temp_folder.h"

namespace {

using ax::platform::TestClock;

// Left open on purpose: Run adds the templates and the closing tag. Naming exsl as an extension
// prefix makes the processor carry out exsl:document as an instruction instead of copying it to
// the page.
constexpr const char* kSheetHead =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
    "xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\">";

// The real ax-report-run on files of a temporary folder.
class ReportWorkerTest : public ax::testing::TempFolderTest {
protected:
    // Runs the sheet over data of rows elements into a new run folder and waits for its end.
    void Run(CAXReportWorker& worker, const std::string& sheetBody, const AXReportRunLimits& limits, int rows = 3) {
        // Cells are numbered from 0, so the default of three rows gives 0, 1 and 2, and finding 2
        // on a page shows that the last row was reached.
        std::string data = "<?xml version=\"1.0\"?><NorvaneReport>";
        for (int i = 0; i < rows; ++i) data += "<Row><Cell>" + std::to_string(i) + "</Cell></Row>";
        data += "</NorvaneReport>";
        runFolder_ = PathOf("run");
        std::filesystem::create_directories(runFolder_);
        // A failed assertion in a helper returns from the helper alone, so after a refused start
        // the test body still goes on to its own wait and checks.
        ASSERT_TRUE(worker.Start(Put("data.xml", data), Put("sheet.xslt", kSheetHead + sheetBody + "</xsl:stylesheet>"),
                                 "IMG/", false, runFolder_, limits));
    }
    // The memory default is 256 << 20, or 268435456 bytes, so a test that is not about memory need
    // not name it.
    static AXReportRunLimits Limits(int seconds, int64_t bytes, int32_t files,
                                    int64_t memory = int64_t{256} << 20) {
        AXReportRunLimits limits;
        limits.time = std::chrono::seconds(seconds);
        limits.maxBytes = bytes;
        limits.maxFiles = files;
        limits.maxMemory = memory;
        return limits;
    }

    std::string runFolder_;
    ax::testing::LogRecorder log_;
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
    // An assertion that ends the test, because the lines below index the first page.
    ASSERT_EQ(worker.GetHtmlFiles().size(), 2u);
    // The expected path is built from the resolved folder, so the comparison also holds where the
    // temporary directory is reached through a symbolic link.
    EXPECT_EQ(worker.GetHtmlFiles()[0], std::filesystem::canonical(runFolder_).string() + "/report.html");
    EXPECT_NE(Slurp(worker.GetHtmlFiles()[0]).find("<p>2</p>"), std::string::npos);
    EXPECT_EQ(worker.GetServerImages(), std::vector<std::string>{"logo.png"});
    EXPECT_EQ(CAXReportWorker::OutputOf(runFolder_).files, 2);
}

TEST_F(ReportWorkerTest, TheLimitsHoldWhateverTheSheetDoesAndEachIsToldAndLoggedAsItself) {
    struct Case {
        const char* name;
        std::string body;
        AXReportRunLimits limits;
        int rows;
        AXReportRunEnd end;
        const char* text;
        const char* logged;
    };
    // Each case exceeds one limit and leaves the others room. The first counts 3000 cells within
    // 3000 within 3000, about 2.7 * 10^10 steps in one second; the second writes 50 pages against
    // 5 files; the third writes 500 paragraphs of 1000 characters, about 500000 bytes, against 64
    // << 10 = 65536.
    const Case cases[] = {
        // One XPath expression of some 10^10 steps: nothing between the
        // sheet's instructions could stop it; the kernel's CPU limit does.
        {"one endless expression",
         "<xsl:template match=\"/\"><xsl:value-of select=\"count(//Cell[count(//Cell[count(//Cell) &gt; 0]) "
         "&gt; "
         "0])\"/></xsl:template>",
         Limits(1, 1 << 20, 10), 3000, AXReportRunEnd::kTooLong,
         "The report was stopped because it ran longer than allowed.", "at its time limit of 1 seconds"},
        {"more pages than allowed",
         "<xsl:template match=\"/\"><xsl:for-each select=\"//Cell\"><exsl:document href=\"p{.}.html\"><p/>"
         "</exsl:document></xsl:for-each><html/></xsl:template>",
         Limits(60, 1 << 20, 5), 50, AXReportRunEnd::kTooManyFiles,
         "The report was stopped because it wrote more files than allowed.", "at its limit of 5 files"},
        {"a page larger than the output",
         "<xsl:template match=\"/\"><html><xsl:for-each select=\"//Cell\"><p>"
         "<xsl:value-of select=\"str:padding(1000, 'x')\" xmlns:str=\"http://exslt.org/strings\"/></p>"
         "</xsl:for-each></html></xsl:template>",
         Limits(60, 64 << 10, 5), 500, AXReportRunEnd::kTooLarge,
         "The report was stopped because its output grew larger than allowed.",
         "at its output limit of 65536 bytes"},
        // 100 kB doubled 14 times would be 1.6 GB; the run may take 16 MB.
        {"a string doubled past the memory",
         "<xsl:template match=\"/\"><xsl:call-template name=\"double\">"
         "<xsl:with-param name=\"s\" select=\"str:padding(100000, 'x')\" "
         "xmlns:str=\"http://exslt.org/strings\"/>"
         "<xsl:with-param name=\"n\" select=\"14\"/></xsl:call-template></xsl:template>"
         "<xsl:template name=\"double\"><xsl:param name=\"s\"/><xsl:param name=\"n\"/><xsl:choose>"
         "<xsl:when test=\"$n &gt; 0\"><xsl:call-template name=\"double\"><xsl:with-param name=\"s\" "
         "select=\"concat($s, $s)\"/><xsl:with-param name=\"n\" select=\"$n - "
         "1\"/></xsl:call-template></xsl:when>"
         "<xsl:otherwise><p><xsl:value-of select=\"string-length($s)\"/></p></xsl:otherwise></xsl:choose>"
         "</xsl:template>",
         Limits(60, 1 << 20, 5, 16 << 20), 3, AXReportRunEnd::kTooMuchMemory,
         "The report was stopped because it used more memory than allowed.",
         "at its memory limit of 16777216 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAXReportWorker worker(AX_REPORT_RUN_BINARY);
        Run(worker, c.body, c.limits, c.rows);
        worker.WaitForEnd();
        EXPECT_EQ(worker.GetEnd(), c.end) << worker.GetErrorText();
        EXPECT_EQ(worker.GetErrorText(), c.text);
        // A stopped run lists no pages, not even those it had already written.
        EXPECT_TRUE(worker.GetHtmlFiles().empty());
        EXPECT_TRUE(log_.Contains(c.logged)) << c.logged;
        // The next case uses the same folder name, so files left here would lie in its run folder
        // as well.
        std::filesystem::remove_all(runFolder_);
    }
}

TEST_F(ReportWorkerTest, ARunKilledFromOutsideIsToldByItsSignalNotAsATimeLimit) {
    CAXReportWorker worker(AX_REPORT_RUN_BINARY);
    // As the out-of-memory killer or an administrator would, long before the run's CPU time.
    worker.SetStartedHook([](pid_t child) { ::kill(child, SIGKILL); });
    // The hook had to be set before this start. With 600 seconds allowed, the run's own CPU limit
    // cannot be what ended it.
    Run(worker, "<xsl:template match=\"/\"><html/></xsl:template>", Limits(600, 1 << 20, 10));
    worker.WaitForEnd();
    EXPECT_EQ(worker.GetEnd(), AXReportRunEnd::kFailed);
    EXPECT_EQ(worker.GetErrorText(), "The report program was ended by signal 9 (Killed) before it finished.");
    EXPECT_TRUE(log_.Contains("was ended by signal 9 (Killed) after 0 seconds of CPU time"))
        << "the log says what ended it";
    EXPECT_FALSE(log_.Contains("time limit"));
}

TEST_F(ReportWorkerTest, AStopKillsTheRunAtOnce) {
    CAXReportWorker worker(AX_REPORT_RUN_BINARY);
    // 2^60 template calls, under a CPU limit of ten minutes.
    Run(worker,
        "<xsl:template match=\"/\"><xsl:call-template name=\"t\"><xsl:with-param name=\"n\" select=\"60\"/>"
        "</xsl:call-template></xsl:template><xsl:template name=\"t\"><xsl:param name=\"n\"/>"
        "<xsl:if test=\"$n &gt; 0\"><xsl:call-template name=\"t\"><xsl:with-param name=\"n\" select=\"$n - "
        "1\"/>"
        "</xsl:call-template><xsl:call-template name=\"t\"><xsl:with-param name=\"n\" select=\"$n - 1\"/>"
        "</xsl:call-template></xsl:if></xsl:template>",
        Limits(600, 1 << 20, 10));
    // The end given here is the one the worker must report. Without a working stop the wait below
    // would last until the ten minutes of CPU time are used up.
    worker.Stop(AXReportRunEnd::kStopped);
    worker.WaitForEnd();
    EXPECT_EQ(worker.GetEnd(), AXReportRunEnd::kStopped);
}

TEST_F(ReportWorkerTest, AWorkerThatCannotStartCountsAsFinishedWithAFailure) {
    CAXReportWorker worker(AX_REPORT_RUN_BINARY);
    // Refusing the thread means that no run ever begins, so the file names passed to Start need
    // not exist.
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
        // Keeps the worker's body for later and answers true, so the worker counts as started
        // while nothing runs yet.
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
    // The waiter must be waiting before the clock moves. If the second passed first, its wait
    // would begin after the advance, no tick would come and the loop below would spin for ever.
    clock.AwaitWaiters(1);
    clock.Advance(std::chrono::seconds(1));
    // One second of the clock passed without an end: the request thread counted a tick.
    while (ticks.load() == 0) std::this_thread::yield();
    // The body runs here on the test's thread and returns when the run is over, which lets the
    // waiter's loop end and the join succeed.
    run();
    waiter.join();
    EXPECT_TRUE(worker.IsFinished());
    // The end code tells how the program ended, not whether it succeeded: it exited by itself, and
    // its exit code 2 reports the failure.
    EXPECT_EQ(worker.GetEnd(), AXReportRunEnd::kDone);
    EXPECT_EQ(worker.GetResult(), 2) << "the data file is missing";
}

}  // namespace
