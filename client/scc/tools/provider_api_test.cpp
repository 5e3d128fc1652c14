// The runner and parser bases: a tool that cannot start or that runs past
// its time-out is reported and nothing of it is used, output is split into
// lines, and the working-folder map finds a project with or without its
// final separator.
#include "client/scc/tools/provider_api.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/scc/settings/scc_source_file_list.h"
#include "client/scc/tools/tool_standin_test_fixture.h"
#include "foundation/values/ax_string_list.h"

namespace {

class ProviderRunnerTest : public ax::testing::ToolStandinTest {};

// Of the two arguments just "a b" holds a space, so the expected text shows it in quotes and
// "list" bare.
TEST_F(ProviderRunnerTest, AToolThatCannotStartIsReportedWithTheReason) {
    CSCCProviderDataParser parser({PathOf("bin/no-such-tool")}, nullptr);
    SccToolRun run;
    EXPECT_FALSE(parser.RunTool({"list", "a b"}, &run));
    EXPECT_FALSE(run.completed);
    // The count is asserted first because reading Texts()[0] of an empty list would be undefined.
    ASSERT_EQ(services_->Texts().size(), 1u);
    EXPECT_EQ(services_->Texts()[0], "Unable to execute the following command \"" + PathOf("bin/no-such-tool") +
                                         " list \"a b\"\"  because the file could not be found. Make sure that you "
                                         "have permission to run command line utilities, and that they are "
                                         "configured properly.");
}

TEST_F(ProviderRunnerTest, AToolPastItsTimeOutIsStoppedAndItsOutputNotUsed) {
    tools_->Hang("slowtool", "list");
    CSCCProviderDataParser parser({PathOf("bin/slowtool")}, nullptr);
    // The limit is below one second, yet the expected message says "1 seconds", so the shown value
    // must not round down to 0.
    parser.SetTimeoutMilliseconds(300);
    // The secret has seven characters and the expected message shows seven asterisks in its place.
    parser.AddSecret("hunter2");
    // Starting from true proves that the call itself writes false.
    bool ran = true;
    EXPECT_TRUE(parser.RunToolGetOutput({"list", "--password=hunter2"}, &ran).IsEmpty());
    EXPECT_FALSE(ran);
    ASSERT_EQ(services_->Texts().size(), 1u);
    EXPECT_EQ(services_->Texts()[0], "The command \"" + PathOf("bin/slowtool") +
                                         " list --password=*******\" did not finish within 1 seconds and was "
                                         "stopped; its output was not used.");
}

TEST_F(ProviderRunnerTest, OutputIsSplitIntoTrimmedLines) {
    CSCCProviderDataParser parser({}, nullptr);
    // The sample mixes padded lines, carriage returns, an empty line, a line of blanks and a last
    // line without a line feed.
    const CAXString text(" /a/x.c \r\n\n   \r\n/a/y.c\n/b/z.c");
    CSCCSourceFileList files;
    parser.SplitOutputLines(text, files);
    ASSERT_EQ(files.GetCount(), 3) << "the last line counts without a line feed";
    EXPECT_STREQ(files.GetEntry(1)->GetName().GetCString(), "x.c");
    CAXStringList strings;
    parser.SplitOutputStrings(text, strings, 0);
    ASSERT_EQ(strings.GetCount(), 2) << "only lines a line feed ends";
    EXPECT_STREQ(strings.GetAt(2)->GetCString(), "/a/y.c");
    CAXStringList limited;
    // The first line with its blanks, carriage return and line feed is exactly ten characters
    // long, so a limit of 10 still yields that one string.
    parser.SplitOutputStrings(text, limited, 10);
    EXPECT_EQ(limited.GetCount(), 1);
    CAXStringList none;
    parser.SplitOutputStrings(CAXString("\n\n\n"), none, 0);
    EXPECT_EQ(none.GetCount(), 0);
}

// The listing overrides all fail at once; they exist so that the base class can be created and its
// folder map tested without a tool.
class MapOnlyApi : public CAXSCCProviderApi {
public:
    bool ListProjects(const CAXString&, CAXStringList&, SCCIResult*) override { return false; }
    bool ListFiles(const CAXString&, CSCCSourceFileList&, SCCIResult*) override { return false; }
    bool ListProjectTree(const CAXString&, CAXStringList&, SCCIResult*) override { return false; }
};

TEST(CAXSCCProviderApiTest, WorkingFoldersAreFoundWithoutTheirFinalSeparator) {
    MapOnlyApi api;
    api.AddWorkingFolder("$\\proj", "/home/u/proj");
    api.AddWorkingFolder("/pvcs/a", "/home/u/a");
    // The same project is added twice on purpose: the first folder has to win, as the "/pvcs/a/"
    // case below shows.
    api.AddWorkingFolder("/pvcs/a", "/elsewhere");
    struct Case {
        const char* key;
        const char* folder;
    };
    // One final separator of either kind is forgiven, two are not, and a parent such as "/pvcs"
    // does not match its child.
    for (const Case& c : {Case{"$\\proj", "/home/u/proj"}, Case{"$\\proj\\", "/home/u/proj"},
                          Case{"/pvcs/a/", "/home/u/a"}, Case{"/pvcs/a//", ""}, Case{"/pvcs", ""}, Case{"", ""}}) {
        // The folder starts with old text so that a failed lookup must be seen to clear it.
        CAXString key(c.key), folder("stale");
        api.LookupWorkingFolder(&key, folder);
        EXPECT_STREQ(folder.GetCString(), c.folder) << c.key;
    }
    CAXString folder("stale");
    api.LookupWorkingFolder(nullptr, folder);
    EXPECT_TRUE(folder.IsEmpty());
}

}  // namespace
