// Running outside programs: arguments reach the program as data, the exit
// code and both outputs come back, a text reaches standard input without a
// terminal, each run gets a private folder that is gone afterwards, and a
// program that outlives its time-out is killed with everything it started.
#include "platform/common/run_process.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "testing/temp_folder.h"

namespace {

using ax::platform::PrivateFolder;
using ax::platform::ProcessOutcome;
using ax::platform::ProcessSpec;
using ax::platform::RunProcess;

ProcessSpec Shell(const std::string& script) {
    ProcessSpec spec;
    spec.argv = {"/bin/sh", "-c", script};
    return spec;
}

bool Exists(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

// A process that is gone or a zombie no longer runs anything.
bool ProcessEnded(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

TEST(RunProcessTest, ArgumentsReachTheProgramAsTheyStand) {
    // Everything a shell would act on: quotes, separators, substitutions,
    // globs and line breaks.
    const std::vector<std::string> texts = {"a b",  "q\"uote'", "; rm -rf /", "$(id)", "`id`",
                                            "*",    "line1\nline2", "", "-n",  "$HOME"};
    ProcessSpec spec;
    spec.argv = {"printf", "[%s]\n"};  // found through PATH
    spec.argv.insert(spec.argv.end(), texts.begin(), texts.end());
    ProcessOutcome outcome;
    ASSERT_EQ(RunProcess(spec, &outcome), 0);
    std::string expected;
    for (const std::string& t : texts) expected += "[" + t + "]\n";
    EXPECT_EQ(outcome.output, expected);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(outcome.Succeeded());
}

TEST(RunProcessTest, ExitCodeAndOutputsComeBackApartOrJoined) {
    ProcessSpec spec = Shell("echo out; echo err >&2; exit 3");
    ProcessOutcome apart;
    ASSERT_EQ(RunProcess(spec, &apart), 0);
    EXPECT_EQ(apart.output, "out\n");
    EXPECT_EQ(apart.errors, "err\n");
    EXPECT_EQ(apart.exitCode, 3);
    EXPECT_TRUE(apart.Completed());
    EXPECT_FALSE(apart.Succeeded());

    spec.joinErrors = true;
    ProcessOutcome joined;
    ASSERT_EQ(RunProcess(spec, &joined), 0);
    EXPECT_EQ(joined.output, "out\nerr\n");
    EXPECT_EQ(joined.errors, "");
}

TEST(RunProcessTest, InputReachesStandardInputWithoutATerminal) {
    ProcessSpec spec = Shell("read secret; echo \"got:$secret\"; tty");
    spec.input = "s3cret\n";
    ProcessOutcome outcome;
    ASSERT_EQ(RunProcess(spec, &outcome), 0);
    EXPECT_EQ(outcome.output, "got:s3cret\nnot a tty\n");
    // A program that never reads its input still ends normally.
    ProcessSpec ignores = Shell("exit 0");
    ignores.input = std::string(1 << 20, 'x');
    ASSERT_EQ(RunProcess(ignores, &outcome), 0);
    EXPECT_TRUE(outcome.Succeeded());
}

TEST(RunProcessTest, EachRunHasAPrivateFolderThatGoesAfterwards) {
    ax::testing::TempFolder work;
    ProcessSpec spec = Shell("echo \"$AX_PROBE\"; pwd; echo \"$TMPDIR\"; stat -c %a \"$TMPDIR\"");
    spec.environment = {{"AX_PROBE", "probe value"}};
    ProcessOutcome outcome;
    ASSERT_EQ(RunProcess(spec, &outcome), 0);
    std::istringstream lines(outcome.output);
    std::string probe, cwd, tmp, mode;
    std::getline(lines, probe);
    std::getline(lines, cwd);
    std::getline(lines, tmp);
    std::getline(lines, mode);
    EXPECT_EQ(probe, "probe value");
    EXPECT_EQ(cwd, tmp) << "without a working folder the run starts in its private folder";
    EXPECT_EQ(mode, "700");
    EXPECT_FALSE(Exists(tmp)) << "the private folder is removed with the run";

    spec = Shell("pwd");
    spec.workingFolder = work.Path();
    ASSERT_EQ(RunProcess(spec, &outcome), 0);
    EXPECT_EQ(outcome.output, work.Path() + "\n");
}

TEST(RunProcessTest, AProgramThatCannotStartSaysWhy) {
    struct Case {
        ProcessSpec spec;
        int err;
    };
    ProcessSpec missing;
    missing.argv = {"ax-no-such-program-anywhere"};
    ProcessSpec noFolder = Shell("true");
    noFolder.workingFolder = "/nonexistent/folder";
    for (const Case& c : {Case{missing, ENOENT}, Case{noFolder, ENOENT}}) {
        ProcessOutcome outcome;
        std::string why;
        EXPECT_EQ(RunProcess(c.spec, &outcome, &why), -c.err);
        EXPECT_FALSE(outcome.started);
        EXPECT_EQ(outcome.startErrno, c.err);
        EXPECT_FALSE(why.empty());
    }
}

TEST(RunProcessTest, TheTimeOutKillsTheWholeProcessGroup) {
    ax::testing::TempFolder work;
    // The shell starts a child of its own, says so, and waits for ever.
    ProcessSpec spec = Shell("echo partial; sleep 1000 & echo $! > child.pid; wait");
    spec.workingFolder = work.Path();
    spec.timeoutMilliseconds = 500;
    ProcessOutcome outcome;
    std::string why;
    EXPECT_EQ(RunProcess(spec, &outcome, &why), -ETIMEDOUT);
    EXPECT_TRUE(outcome.started);
    EXPECT_TRUE(outcome.timedOut);
    EXPECT_FALSE(outcome.Completed());
    EXPECT_FALSE(outcome.Succeeded());
    EXPECT_EQ(outcome.exitCode, -1);
    EXPECT_NE(why.find("did not finish"), std::string::npos) << why;

    // On a machine too busy to start the shell's child within the time-out
    // there is no child to look for; otherwise it must be gone too.
    const std::string pidText = ax::testing::Slurp(work.PathOf("child.pid"));
    if (pidText.empty()) return;
    EXPECT_EQ(outcome.output, "partial\n") << "what it wrote before the time-out is kept";
    const pid_t child = pid_t(std::stol(pidText));
    // The kill was sent before RunProcess returned; the orphan is reaped by
    // whoever adopted it, so wait for that (bounded by the test's time-out).
    while (!ProcessEnded(child)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    SUCCEED();
}

TEST(PrivateFolderTest, WritesFilesOnlyItsOwnerCanReadAndGoesWithEverything) {
    std::string path, file;
    {
        PrivateFolder folder("ax_private");
        ASSERT_FALSE(folder.Path().empty());
        path = folder.Path();
        ASSERT_EQ(folder.WriteFile("secret", "pw"), 0);
        file = folder.PathOf("secret");
        struct stat st{};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(folder.WriteFile("secret", "again"), -EEXIST) << "an existing file is never reused";
        // A read-only folder inside does not keep it from going.
        ASSERT_EQ(::mkdir(folder.PathOf("ro").c_str(), 0700), 0);
        ASSERT_EQ(folder.WriteFile("ro/x", ""), 0);
        ::chmod(folder.PathOf("ro").c_str(), 0500);
    }
    EXPECT_FALSE(Exists(path));
}

}  // namespace
