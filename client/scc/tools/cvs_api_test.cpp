// The CVS wrapper against Debian's real cvs: a local repository and a
// pserver the test starts on 127.0.0.1. Listing (dead files skipped), get,
// commit with the new revision (checked again with rcs's rlog on the
// repository file), history, the real error texts mapped to results, and
// the password that reaches cvs only through its own password store.
#include "client/scc/tools/cvs_api.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "client/scc/settings/scc_source_file_list.h"
#include "client/scc/settings/scci_result.h"
#include "client/shell/document/client_test_fixture.h"
#include "foundation/values/ax_string_list.h"
#include "platform/common/run_process.h"
#include "testing/scc_tools.h"

namespace {

using ax::testing::CvsTestPserver;
using ax::testing::CvsTestRepository;
using ax::testing::RunCvs;

std::string CvsFileText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void CvsWriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::trunc) << text;
}

std::vector<std::string> CvsTexts(const CAXStringList& list) {
    std::vector<std::string> texts;
    for (int32_t i = 1; i <= list.GetCount(); ++i) texts.emplace_back(list.GetAt(i)->GetCString());
    return texts;
}

// rlog's view of a repository file: its head revision and the log message
// of that revision, read with rcs, not with cvs.
std::string RlogHead(const std::string& file, std::string* message) {
    ax::platform::ProcessSpec spec;
    spec.argv = {"rlog", "-r", file};
    ax::platform::ProcessOutcome outcome;
    if (ax::platform::RunProcess(spec, &outcome) != 0) return "";
    const std::string& text = outcome.output;
    const size_t head = text.find("head: ");
    const std::string revision = head == std::string::npos ? "" : text.substr(head + 6, text.find('\n', head) - head - 6);
    const size_t date = text.find("\ndate: ");
    if (message != nullptr && date != std::string::npos) {
        const size_t start = text.find('\n', date + 1) + 1;
        *message = text.substr(start, text.find("\n=====", start) - start);
    }
    return revision;
}

class CvsApiTest : public ax::testing::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        root_ = PathOf("repo");
        wc_ = PathOf("work/wc");
        // A folder below the working copy whose path repeats the working
        // copy's own, and a name with a backslash in it.
        nested_ = wc_.substr(1);
        ASSERT_TRUE(repository_.Init(root_));
        ASSERT_TRUE(repository_.Import("mod",
                                       {{"a.txt", "alpha\n"},
                                        {"b.txt", "beta\n"},
                                        {"back\\slash.c", "int x;\n"},
                                        {"sub/c.txt", "gamma\n"},
                                        {"sub/z.txt", "last\n"},
                                        {nested_ + "/a.txt", "nested alpha\n"}},
                                       PathOf("scratch")));
        ASSERT_TRUE(repository_.Checkout("mod", PathOf("work"), "wc"));
        // Two files are removed, one of them the last that log lists.
        ASSERT_EQ(RunCvs({"remove", "-f", "b.txt", "sub/z.txt"}, wc_), 0);
        ASSERT_EQ(RunCvs({"commit", "-m", "remove two"}, wc_), 0);
    }

    // The paths ListFiles gives for the working folder, below it, sorted.
    std::vector<std::string> Listed(const std::string& folder) {
        CAXCvsApi cvs(CAXString(root_.c_str()), CAXString(), CAXString());
        CSCCSourceFileList files;
        SCCIResult result;
        EXPECT_TRUE(cvs.ListFiles(CAXString(folder.c_str()), files, &result)) << result.m_message.GetCString();
        std::vector<std::string> names;
        for (int32_t i = 1; i <= files.GetCount(); ++i) {
            const std::string path = std::string(files.GetEntry(i)->GetDirectory().GetCString()) + "/" +
                                     files.GetEntry(i)->GetName().GetCString();
            names.push_back(path.substr(folder.size() + 1));
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string root_, wc_, nested_;
    CvsTestRepository repository_;
};

TEST_F(CvsApiTest, ListsTheWorkingCopyWithoutDeadFiles) {
    CAXCvsApi cvs(CAXString(root_.c_str()), CAXString(), CAXString());
    CSCCSourceFileList files;
    SCCIResult result;
    ASSERT_TRUE(cvs.ListFiles(CAXString(wc_.c_str()), files, &result)) << result.m_message.GetCString();
    std::vector<std::string> paths;
    for (int32_t i = 1; i <= files.GetCount(); ++i)
        paths.push_back(std::string(files.GetEntry(i)->GetDirectory().GetCString()) + "/" +
                        files.GetEntry(i)->GetName().GetCString());
    std::sort(paths.begin(), paths.end());
    // "back\slash.c" is a file of the working copy's top folder.
    std::vector<std::string> expected{wc_ + "/a.txt", wc_ + "/back\\slash.c", wc_ + "/sub/c.txt",
                                      wc_ + "/" + nested_ + "/a.txt"};
    std::sort(expected.begin(), expected.end());  // the nested folder's name follows the temporary folder's
    EXPECT_EQ(paths, expected);
    EXPECT_TRUE(cvs.VerifyRepository(&result)) << "a local root answers \"history\"";
}

// Each working copy lists what its own branch holds: removals on either
// side, a file added on the branch (by another working copy, not yet
// updated here) and one added on the trunk after the branch was made.
TEST_F(CvsApiTest, ABranchAndTheTrunkEachListWhatTheyHold) {
    ASSERT_EQ(RunCvs({"tag", "-b", "br"}, wc_), 0);
    ASSERT_EQ(RunCvs({"update", "-r", "br"}, wc_), 0);
    const std::string trunk = PathOf("work/trunk");
    ASSERT_TRUE(repository_.Checkout("mod", PathOf("work"), "trunk"));
    ASSERT_EQ(RunCvs({"remove", "-f", "a.txt"}, trunk), 0);
    CvsWriteFile(trunk + "/trunk only.c", "t\n");
    ASSERT_EQ(RunCvs({"add", "trunk only.c"}, trunk), 0);
    ASSERT_EQ(RunCvs({"commit", "-m", "trunk work"}, trunk), 0);
    const std::string other = PathOf("work/other");
    ASSERT_EQ(RunCvs({"-d", root_, "checkout", "-r", "br", "-d", "other", "mod"}, PathOf("work")), 0);
    ASSERT_EQ(RunCvs({"remove", "-f", "sub/c.txt"}, other), 0);
    CvsWriteFile(other + "/branch only.c", "b\n");
    ASSERT_EQ(RunCvs({"add", "branch only.c"}, other), 0);
    ASSERT_EQ(RunCvs({"commit", "-m", "branch work"}, other), 0);

    const auto sorted = [](std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(Listed(wc_), sorted({nested_ + "/a.txt", "a.txt", "back\\slash.c", "branch only.c"}));
    EXPECT_EQ(Listed(other), Listed(wc_)) << "what the branch holds, not what one copy has";
    EXPECT_EQ(Listed(trunk), sorted({nested_ + "/a.txt", "back\\slash.c", "sub/c.txt", "trunk only.c"}));
}

// A working copy checked out at a date lists what the trunk held then: a
// file removed from the trunk since is listed, one added since is not, in
// the top folder and below it. A file updated alone to a branch is listed
// as the branch holds it, though the trunk never had it, while the files
// beside it stay on the trunk.
TEST_F(CvsApiTest, ACheckoutAtADateAndAFileUpdatedAloneToABranchListWhatTheWorkingCopyHolds) {
    // A module imported as of 2020 (its files' times, "import -d"), then
    // changed on the trunk now.
    const std::string scratch = PathOf("dated import");
    for (const char* name : {"keep.c", "trunk gone.c", "sub/-gone.c"}) {
        const std::string path = scratch + "/" + name;
        ::mkdir(scratch.c_str(), 0755);
        ::mkdir((scratch + "/sub").c_str(), 0755);
        CvsWriteFile(path, std::string(name) + " as of 2020\n");
        const timespec times[2] = {{1577880000, 0}, {1577880000, 0}};  // 2020-01-01 12:00 UTC
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    ASSERT_EQ(RunCvs({"-d", root_, "import", "-d", "-m", "as of 2020", "dated", "vendor", "start"}, scratch), 0);
    const std::string now = PathOf("work/now");
    ASSERT_EQ(RunCvs({"-d", root_, "checkout", "-d", "now", "dated"}, PathOf("work")), 0);
    CvsWriteFile(now + "/trunk added.c", "new\n");
    CvsWriteFile(now + "/sub/added.c", "new\n");
    ASSERT_EQ(RunCvs({"add", "trunk added.c", "sub/added.c"}, now), 0);
    ASSERT_EQ(RunCvs({"remove", "-f", "trunk gone.c", "sub/-gone.c"}, now), 0);
    ASSERT_EQ(RunCvs({"commit", "-m", "trunk work"}, now), 0);
    ASSERT_EQ(RunCvs({"-d", root_, "checkout", "-D", "2021-01-01 00:00:00 UTC", "-d", "then", "dated"}, PathOf("work")),
              0);

    EXPECT_EQ(Listed(PathOf("work/then")), (std::vector<std::string>{"keep.c", "sub/-gone.c", "trunk gone.c"}));
    EXPECT_EQ(Listed(now), (std::vector<std::string>{"keep.c", "sub/added.c", "trunk added.c"}));

    // A file added on a branch, and fetched alone into the trunk's copy.
    ASSERT_EQ(RunCvs({"tag", "-b", "br"}, now), 0);
    ASSERT_EQ(RunCvs({"-d", root_, "checkout", "-r", "br", "-d", "branch", "dated"}, PathOf("work")), 0);
    CvsWriteFile(PathOf("work/branch/branch only.c"), "b\n");
    ASSERT_EQ(RunCvs({"add", "branch only.c"}, PathOf("work/branch")), 0);
    ASSERT_EQ(RunCvs({"commit", "-m", "branch work"}, PathOf("work/branch")), 0);
    ASSERT_EQ(RunCvs({"update", "-r", "br", "branch only.c"}, now), 0);
    EXPECT_EQ(Listed(now), (std::vector<std::string>{"branch only.c", "keep.c", "sub/added.c", "trunk added.c"}));
}

TEST_F(CvsApiTest, CommitsTheCommentAsDataAndCapturesTheNewRevision) {
    CAXCvsApi cvs(CAXString(root_.c_str()), CAXString(), CAXString());
    const std::string file = wc_ + "/a.txt";
    CAXString revision;
    ASSERT_TRUE(cvs.GetFileRevision(CAXString(file.c_str()), revision));
    EXPECT_STREQ(revision.GetCString(), "1.1.1.1") << "an imported file is on the vendor branch";

    CvsWriteFile(file, "alpha\nmore\n");
    SCCIResult result;
    EXPECT_TRUE(cvs.IsFileModified(CAXString(file.c_str()), CAXString(wc_.c_str()), &result));
    // Quotes, a separator, substitutions and a backslash reach cvs as they stand.
    const std::string comment = "Fixes \"#12\"; $(touch gotcha) `id` C:\\work\\a.txt";
    CAXString ignored;
    ASSERT_TRUE(cvs.CheckinFile(CAXString(file.c_str()), CAXString(wc_.c_str()), CAXString(comment.c_str()), ignored,
                                &result))
        << result.m_message.GetCString();
    ASSERT_TRUE(cvs.GetFileRevision(CAXString(file.c_str()), revision));
    EXPECT_STREQ(revision.GetCString(), "1.2");
    std::string message;
    EXPECT_EQ(RlogHead(root_ + "/mod/a.txt,v", &message), "1.2");
    EXPECT_EQ(message, comment);
    struct stat st{};
    EXPECT_NE(::stat((wc_ + "/gotcha").c_str(), &st), 0) << "nothing in the comment ran";
    EXPECT_FALSE(cvs.IsFileModified(CAXString(file.c_str()), CAXString(wc_.c_str()), &result));

    // History: the newest revision first, the four lists in step.
    CAXStringList revisions, users, dates, unused, comments;
    ASSERT_TRUE(cvs.GetFileHistory(CAXString(file.c_str()), revisions, users, dates, unused, comments, &result));
    ASSERT_GE(revisions.GetCount(), 2);
    EXPECT_EQ(CvsTexts(revisions)[0], "1.2");
    EXPECT_EQ(CvsTexts(comments)[0], comment);
    EXPECT_FALSE(CvsTexts(users)[0].empty());
    EXPECT_NE(CvsTexts(dates)[0].find(':'), std::string::npos) << "the date as cvs prints it";
    EXPECT_EQ(users.GetCount(), revisions.GetCount());
    EXPECT_EQ(dates.GetCount(), revisions.GetCount());
    EXPECT_EQ(comments.GetCount(), revisions.GetCount());

    // A get replaces a changed working file by the repository's.
    CvsWriteFile(file, "scribbled\n");
    ASSERT_TRUE(cvs.GetFile(CAXString(file.c_str()), CAXString(wc_.c_str()), &result))
        << result.m_message.GetCString();
    EXPECT_EQ(CvsFileText(file), "alpha\nmore\n");
}

// A working copy on a branch commits a file that the trunk has removed since:
// cvs keeps its RCS file in the folder's Attic and reports that file as the
// one it changed. The commit is the chosen file's, and its revision is the
// branch's new one (the log's head names the trunk's dead revision).
TEST_F(CvsApiTest, ABranchCommitOfAFileTheTrunkRemovedIsDoneWithItsBranchRevision) {
    ASSERT_EQ(RunCvs({"tag", "-b", "br"}, wc_), 0);
    ASSERT_EQ(RunCvs({"update", "-r", "br"}, wc_), 0);
    ASSERT_TRUE(repository_.Checkout("mod", PathOf("work"), "trunk"));
    ASSERT_EQ(RunCvs({"remove", "-f", "a.txt"}, PathOf("work/trunk")), 0);
    ASSERT_EQ(RunCvs({"commit", "-m", "gone from the trunk"}, PathOf("work/trunk")), 0);
    struct stat st {};
    ASSERT_EQ(::stat((root_ + "/mod/Attic/a.txt,v").c_str(), &st), 0) << "the RCS file lies in the Attic";

    CAXCvsApi cvs(CAXString(root_.c_str()), CAXString(), CAXString());
    const std::string file = wc_ + "/a.txt";
    CAXString before;
    ASSERT_TRUE(cvs.GetFileRevision(CAXString(file.c_str()), before));
    EXPECT_STREQ(before.GetCString(), "1.1.1.1");
    CvsWriteFile(file, "alpha\non the branch\n");
    SCCIResult result;
    CAXString ignored;
    ASSERT_TRUE(cvs.CheckinFile(CAXString(file.c_str()), CAXString(wc_.c_str()), CAXString("branch fix"),
                                ignored, &result))
        << result.m_message.GetCString();
    EXPECT_EQ(result.m_code, 0);
    CAXString after;
    ASSERT_TRUE(cvs.GetFileRevision(CAXString(file.c_str()), after));
    EXPECT_STREQ(after.GetCString(), "1.1.1.1.2.1");
    std::string log;
    ASSERT_EQ(RunCvs({"log", "-r1.1.1.1.2.1", "a.txt"}, wc_, &log), 0);
    EXPECT_NE(log.find("branch fix"), std::string::npos) << log;
}

// The file chosen is the file committed, whatever the working folder and
// the names: the working folder's text recurring in the file's path, a
// working folder above the file's own, a backslash in a name. A folder that
// the file does not lie in (one that only begins the name of the file's)
// commits nothing. rlog reads each repository file afterwards.
TEST_F(CvsApiTest, ACommitChangesTheChosenFileAloneWhateverItsWorkingFolder) {
    const std::vector<std::string> tracked = {"a.txt", "back\\slash.c", "sub/c.txt", nested_ + "/a.txt"};
    for (const std::string& name : tracked) CvsWriteFile(wc_ + "/" + name, "changed " + name + "\n");
    auto heads = [&] {
        std::vector<std::string> revisions;
        for (const std::string& name : tracked) revisions.push_back(RlogHead(root_ + "/mod/" + name + ",v", nullptr));
        return revisions;
    };
    CAXCvsApi cvs(CAXString(root_.c_str()), CAXString(), CAXString());
    struct Case {
        const char* what;
        std::string folder, file;
        std::vector<std::string> headsAfter;  // of the tracked files
        int32_t code;                         // 0: committed
    };
    const Case cases[] = {
        {"a folder that only begins the name of the file's", wc_.substr(0, wc_.size() - 1), wc_ + "/a.txt",
         {"1.1", "1.1", "1.1", "1.1"}, 33},
        {"a folder the file is not in", PathOf("scratch"), wc_ + "/a.txt", {"1.1", "1.1", "1.1", "1.1"}, 33},
        {"the working folder's path recurring below it", wc_, wc_ + "/" + nested_ + "/a.txt",
         {"1.1", "1.1", "1.1", "1.2"}, 0},
        {"a backslash in the name", wc_, wc_ + "/back\\slash.c", {"1.1", "1.2", "1.1", "1.2"}, 0},
        {"the working folder above the file's own, with a slash", wc_ + "/", wc_ + "/sub/c.txt",
         {"1.1", "1.2", "1.2", "1.2"}, 0},
        {"the file's own folder", wc_, wc_ + "/a.txt", {"1.2", "1.2", "1.2", "1.2"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SCCIResult result;
        CAXString ignored;
        EXPECT_EQ(cvs.CheckinFile(CAXString(c.file.c_str()), CAXString(c.folder.c_str()), CAXString(c.what), ignored,
                                  &result),
                  c.code == 0)
            << result.m_message.GetCString();
        EXPECT_EQ(result.m_code, c.code);
        EXPECT_EQ(heads(), c.headsAfter);
        if (c.code != 0) continue;
        CAXString revision;
        ASSERT_TRUE(cvs.GetFileRevision(CAXString(c.file.c_str()), revision));
        EXPECT_STREQ(revision.GetCString(), "1.2") << "cvs status of the chosen file";
        std::string message;
        RlogHead(root_ + "/mod/" + c.file.substr(wc_.size() + 1) + ",v", &message);
        EXPECT_EQ(message, c.what);
    }
}

TEST_F(CvsApiTest, TheRealErrorTextsMapToResults) {
    // A second working copy commits first.
    ASSERT_TRUE(repository_.Checkout("mod", PathOf("work"), "wc2"));
    const std::string other = PathOf("work/wc2");
    CvsWriteFile(other + "/a.txt", "alpha from the other\n");
    ASSERT_EQ(RunCvs({"commit", "-m", "other"}, other), 0);

    CAXCvsApi cvs(CAXString(root_.c_str()), CAXString(), CAXString());
    const std::string file = wc_ + "/a.txt";
    CAXString ignored;
    SCCIResult result;
    CvsWriteFile(file, "alpha from me\n");
    EXPECT_FALSE(cvs.CheckinFile(CAXString(file.c_str()), CAXString(wc_.c_str()), CAXString("mine"), ignored, &result));
    EXPECT_EQ(result.m_code, 65) << "out of date: " << result.m_message.GetCString();

    // The merge leaves conflict markers; committing them is refused.
    std::string merged;
    RunCvs({"update", "a.txt"}, wc_, &merged);
    ASSERT_NE(merged.find("conflicts"), std::string::npos) << merged;
    EXPECT_FALSE(cvs.CheckinFile(CAXString(file.c_str()), CAXString(wc_.c_str()), CAXString("mine"), ignored, &result));
    EXPECT_EQ(result.m_code, 63) << result.m_message.GetCString();

    CvsWriteFile(wc_ + "/new.txt", "never added\n");
    EXPECT_FALSE(cvs.CheckinFile(CAXString((wc_ + "/new.txt").c_str()), CAXString(wc_.c_str()), CAXString("x"),
                                 ignored, &result));
    EXPECT_EQ(result.m_code, 32) << "nothing known about it: " << result.m_message.GetCString();

    CSCCSourceFileList files;
    EXPECT_FALSE(cvs.ListFiles(CAXString(PathOf("scratch").c_str()), files, &result));
    EXPECT_EQ(result.m_code, 122);
    EXPECT_STREQ(result.m_message.GetCString(),
                 "There are no CVS versions at the given path. You must run 'cvs checkout' on the repository before "
                 "using any of the integration features.");

    CAXCvsApi missing(CAXString(PathOf("no-repo").c_str()), CAXString(), CAXString());
    EXPECT_FALSE(missing.VerifyRepository(&result));
    EXPECT_EQ(result.m_code, 105) << result.m_message.GetCString();
}

TEST(CvsCheckResultTest, TheExitCodeDecidesNotTheOutput) {
    CAXCvsApi cvs(CAXString("/repo"), CAXString(), CAXString());
    struct Case {
        bool completed;
        int exitCode;
        const char* output;
        const char* errors;
        bool ok;
        int32_t code;
    };
    for (const Case& c : {Case{true, 0, "", "cvs update: Updating .\n", true, 0},
                          Case{true, 1, "U a.txt\n", "cvs commit: Up-to-date check failed for `a.txt'\n", false, 65},
                          Case{true, 1, "partial listing\n", "", false, 122},
                          Case{true, 2, "", "", false, 122},
                          Case{false, -1, "half a log\n", "", false, 122}}) {
        SccToolRun run;
        run.completed = c.completed;
        run.exitCode = c.exitCode;
        run.output = c.output;
        run.errors = c.errors;
        SCCIResult result;
        EXPECT_EQ(cvs.CheckResult(run, &result), c.ok) << c.output << c.errors;
        EXPECT_EQ(result.m_code, c.code) << c.output << c.errors;
    }
}

// The same repository behind a pserver, with a real "cvs" behind a recording
// stand-in at the front of PATH.
class CvsPserverTest : public CvsApiTest {
protected:
    void SetUp() override {
        CvsApiTest::SetUp();
        if (HasFatalFailure()) return;
        std::string why;
        ASSERT_TRUE(pserver_.Start(root_, "anna", kPassword, dir_, &why)) << why;
        standins_ = std::make_unique<ax::testing::ToolStandins>(PathOf("bin"), AX_SCC_TOOL_STANDIN,
                                                                 std::vector<std::string>{"cvs"});
        standins_->PassThrough("cvs", "/usr/bin/cvs");
        const std::string path = PathOf("bin") + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
        path_ = std::make_unique<ax::testing::ScopedEnv>("PATH", path.c_str());
    }
    void TearDown() override {
        path_.reset();
        standins_.reset();
        pserver_.Stop();
        CvsApiTest::TearDown();
    }
    std::string Root() const { return pserver_.RootFor("anna"); }

    // Blanks, quotes and shell words: none of it may reach a command line.
    static constexpr const char* kPassword = "pa ss\";$(id)";
    CvsTestPserver pserver_;
    std::unique_ptr<ax::testing::ToolStandins> standins_;
    std::unique_ptr<ax::testing::ScopedEnv> path_;
};

TEST_F(CvsPserverTest, LogsInThroughThePasswordStoreAndWorksOnTheServer) {
    CAXCvsApi cvs(CAXString(Root().c_str()), CAXString("anna"), CAXString(kPassword));
    SCCIResult result;
    ASSERT_TRUE(cvs.VerifyRepository(&result)) << result.m_message.GetCString();

    // A working copy of the pserver, checked out by the test's own log-in.
    ax::testing::ScopedEnv store("CVS_PASSFILE", PathOf("test-cvspass").c_str());
    ASSERT_EQ(RunCvs({"-d", Root(), "login"}, dir_, nullptr, std::string(kPassword) + "\n"), 0);
    ASSERT_TRUE(repository_.Checkout("mod", PathOf("remote"), "wc", Root()));
    const std::string wc = PathOf("remote/wc");
    CSCCSourceFileList files;
    ASSERT_TRUE(cvs.ListFiles(CAXString(wc.c_str()), files, &result)) << result.m_message.GetCString();
    EXPECT_EQ(files.GetCount(), 4) << "back\\slash.c among them, a file";
    CvsWriteFile(wc + "/sub/c.txt", "gamma\ndelta\n");
    CAXString ignored, revision;
    ASSERT_TRUE(cvs.CheckinFile(CAXString((wc + "/sub/c.txt").c_str()), CAXString(wc.c_str()), CAXString("over the wire"),
                                ignored, &result))
        << result.m_message.GetCString();
    ASSERT_TRUE(cvs.GetFileRevision(CAXString((wc + "/sub/c.txt").c_str()), revision));
    EXPECT_STREQ(revision.GetCString(), "1.2");
    EXPECT_EQ(RlogHead(root_ + "/mod/sub/c.txt,v", nullptr), "1.2");
    CAXStringList revisions, users, dates, unused, comments;
    ASSERT_TRUE(cvs.GetFileHistory(CAXString((wc + "/sub/c.txt").c_str()), revisions, users, dates, unused, comments,
                                   &result));
    EXPECT_EQ(CvsTexts(comments)[0], "over the wire");
    EXPECT_EQ(CvsTexts(users)[0], "anna") << "the CVS user, whatever system account did the work";
    CvsWriteFile(wc + "/a.txt", "scribbled\n");
    ASSERT_TRUE(cvs.GetFile(CAXString((wc + "/a.txt").c_str()), CAXString(wc.c_str()), &result))
        << result.m_message.GetCString();
    EXPECT_EQ(CvsFileText(wc + "/a.txt"), "alpha\n");

    // Every command of the wrapper: no password among the arguments, the
    // log-in first, the commands with the store cvs made (mode 0600), and the
    // store gone afterwards.
    std::string passfile;
    int logins = 0;
    for (const auto& call : standins_->Calls()) {
        if (call.passfile == PathOf("test-cvspass") || call.passfile.empty()) continue;
        for (const std::string& arg : call.args) EXPECT_EQ(arg.find("pa ss"), std::string::npos) << arg;
        const bool login = std::find(call.args.begin(), call.args.end(), "login") != call.args.end();
        logins += login ? 1 : 0;
        if (!login) EXPECT_EQ(call.passfileMode, "600") << call.passfile;
        passfile = call.passfile;
    }
    EXPECT_GE(logins, 4);
    // The module goes from the repository: the working copy names a module
    // the server no longer has.
    ASSERT_EQ(::rename((root_ + "/mod").c_str(), (root_ + "/gone").c_str()), 0);
    // cvs skips a directory it cannot open (and says so, ending with 0): the
    // listing is empty; a get of one of its files fails.
    CSCCSourceFileList none;
    EXPECT_TRUE(cvs.ListFiles(CAXString(wc.c_str()), none, &result));
    EXPECT_EQ(none.GetCount(), 0);
    EXPECT_FALSE(cvs.GetFile(CAXString((wc + "/a.txt").c_str()), CAXString(wc.c_str()), &result));
    EXPECT_EQ(result.m_code, 35) << result.m_message.GetCString();
    EXPECT_STREQ(SCCIResult::FormatForProvider(result, nullptr).GetCString(), "The file path was invalid.");
    ASSERT_FALSE(passfile.empty());
    struct stat st{};
    EXPECT_NE(::stat(passfile.c_str(), &st), 0) << "the operation's password store is removed";
}

// Files whose names cvs would take for options, in a working copy of the
// pserver: each operation works on the file it is given and on no other, and
// a comment's line break reaches the repository as a line break.
TEST_F(CvsPserverTest, ANameThatLooksLikeAnOptionIsTheChosenFileAndNothingElse) {
    ASSERT_TRUE(repository_.Import("opts", {{"-l", "el\n"}, {"-rf.txt", "rf\n"}, {"--help", "help\n"}, {"other.txt", "o\n"}},
                                   PathOf("scratch")));
    // The pserver's account is given the repository, the new module too, when it starts.
    pserver_.Stop();
    std::string why;
    ASSERT_TRUE(pserver_.Start(root_, "anna", kPassword, dir_, &why)) << why;
    ax::testing::ScopedEnv store("CVS_PASSFILE", PathOf("test-cvspass").c_str());
    ASSERT_EQ(RunCvs({"-d", Root(), "login"}, dir_, nullptr, std::string(kPassword) + "\n"), 0);
    ASSERT_TRUE(repository_.Checkout("opts", PathOf("remote"), "opts", Root()));
    const std::string wc = PathOf("remote/opts");
    const CAXString folder(wc.c_str());
    auto file = [&wc](const char* name) { return CAXString((wc + "/" + name).c_str()); };
    CAXCvsApi cvs(CAXString(Root().c_str()), CAXString("anna"), CAXString(kPassword));
    SCCIResult result;

    // Both "-l" and the unrelated file are changed; only "-l" is committed.
    CvsWriteFile(wc + "/-l", "el\nfixed\n");
    CvsWriteFile(wc + "/other.txt", "o\nmine, not for this commit\n");
    CAXString ignored, revision;
    ASSERT_TRUE(cvs.CheckinFile(file("-l"), folder, CAXString("Fixes the option\nsecond line"), ignored, &result))
        << result.m_message.GetCString();
    std::string message;
    EXPECT_EQ(RlogHead(root_ + "/opts/-l,v", &message), "1.2");
    EXPECT_EQ(message, "Fixes the option\nsecond line");
    EXPECT_EQ(RlogHead(root_ + "/opts/other.txt,v", nullptr), "1.1") << "the other change was not committed";
    EXPECT_TRUE(cvs.IsFileModified(file("other.txt"), folder, &result));
    EXPECT_FALSE(cvs.IsFileModified(file("-l"), folder, &result));

    // The history and revision of "-rf.txt", never a log with "-r f.txt".
    CAXStringList revisions, users, dates, unused, comments;
    ASSERT_TRUE(cvs.GetFileHistory(file("-rf.txt"), revisions, users, dates, unused, comments, &result))
        << result.m_message.GetCString();
    EXPECT_EQ(CvsTexts(revisions), (std::vector<std::string>{"1.1", "1.1.1.1"}));
    ASSERT_TRUE(cvs.GetFileRevision(file("--help"), revision));
    EXPECT_STREQ(revision.GetCString(), "1.1.1.1");

    // A get of "--help" puts back that file alone.
    CvsWriteFile(wc + "/--help", "scribbled\n");
    ASSERT_TRUE(cvs.GetFile(file("--help"), folder, &result)) << result.m_message.GetCString();
    EXPECT_EQ(CvsFileText(wc + "/--help"), "help\n");
    EXPECT_EQ(CvsFileText(wc + "/other.txt"), "o\nmine, not for this commit\n");
}

TEST_F(CvsPserverTest, AWrongPasswordIsRefusedWithoutShowingIt) {
    CAXCvsApi cvs(CAXString(Root().c_str()), CAXString("anna"), CAXString("wrong \"one\""));
    SCCIResult result;
    EXPECT_FALSE(cvs.VerifyRepository(&result));
    EXPECT_EQ(result.m_code, 107);
    EXPECT_EQ(std::string(result.m_message.GetCString()).find("wrong"), std::string::npos);

    // A password written into the root goes to the store as well.
    const std::string inRoot = ":pserver:anna:" + std::string(kPassword) + "@127.0.0.1:" +
                               std::to_string(pserver_.Port()) + root_;
    CAXCvsApi fromRoot(CAXString(inRoot.c_str()), CAXString("anna"), CAXString());
    EXPECT_TRUE(fromRoot.VerifyRepository(&result)) << result.m_message.GetCString();
    for (const auto& call : standins_->Calls())
        for (const std::string& arg : call.args) {
            EXPECT_EQ(arg.find("pa ss"), std::string::npos) << arg;
            EXPECT_EQ(arg.find("wrong"), std::string::npos) << arg;
        }
}

}  // namespace
