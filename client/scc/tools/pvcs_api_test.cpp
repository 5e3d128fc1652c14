// The PVCS wrapper against a stand-in pcli found through the registry:
// command lines with identity and database, projects with their working
// folders, "[Error]" output, and the identity masked in messages.
#include "client/scc/tools/pvcs_api.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/scc/settings/scc_source_file_list.h"
#include "client/scc/settings/scci_result.h"
#include "client/scc/tools/tool_standin_test_fixture.h"
#include "foundation/values/ax_string_list.h"

namespace {

class CAXPVCSApiTest : public ax::testing::ToolStandinTest {
protected:
    void SetUp() override {
        ToolStandinTest::SetUp();
        MachineValue("Software\\PVCS\\PVCS Version Manager\\8.6", "PathString", PathOf("bin"));
    }
    // The space and the quote show that the password reaches pcli unchanged within one argument.
    const std::string password_ = "p w\"d";
};

TEST_F(CAXPVCSApiTest, ListsProjectsWithTheirWorkingFolders) {
    CAXPVCSApi pvcs(CAXString("srv?x?pvcs.db?"), CAXString("proj"), CAXString("anna"), CAXString(password_.c_str()));
    EXPECT_STREQ(pvcs.GetProjectDatabase().GetCString(), "pvcs.db");
    // Five lines make two pairs and one orphan; the second pair lacks the "WorkPath=" prefix to
    // cover the plain form.
    tools_->Answer("pcli", "list", "/proj\nWorkPath=/home/u/proj\n/proj/sub\n/home/u/sub\n/orphan\n");
    CAXStringList projects;
    SCCIResult result;
    ASSERT_TRUE(pvcs.ListProjects(CAXString("proj/"), projects, &result));
    ASSERT_EQ(projects.GetCount(), 2) << "an unpaired last line is dropped";
    EXPECT_STREQ(projects.GetAt(2)->GetCString(), "/proj/sub");
    ASSERT_EQ(CallsOf("pcli").size(), 1u);
    // The whole argument list is compared, so this also pins the order of the options and the
    // change of "proj/" to "/proj".
    EXPECT_EQ(CallsOf("pcli")[0], (std::vector<std::string>{"list", "-idanna:" + password_, "-prpvcs.db", "-tProject",
                                                            "-caProject:WorkPath", "-l", "-z", "/proj"}));
    CAXString folder;
    // The key has neither the leading slash nor the form without a final one, so the lookup
    // succeeds only through normalization.
    const CAXString key("proj/sub/");
    pvcs.LookupWorkingFolder(&key, folder);
    EXPECT_STREQ(folder.GetCString(), "/home/u/sub") << "an attribute line without WorkPath= is the folder";

    // A second listing keeps the folders already known.
    tools_->Answer("pcli", "list", "/proj\nWorkPath=/moved\n");
    pvcs.ListProjects(CAXString("/proj"), projects, &result);
    const CAXString proj("/proj");
    pvcs.LookupWorkingFolder(&proj, folder);
    EXPECT_STREQ(folder.GetCString(), "/home/u/proj");

    tools_->Answer("pcli", "list", "/proj/a\n/proj/b\n");
    CAXStringList tree;
    ASSERT_TRUE(pvcs.ListProjectTree(CAXString("proj/"), tree, &result));
    EXPECT_EQ(tree.GetCount(), 2);
    EXPECT_EQ(CallsOf("pcli").back().back(), "/proj/*");
    // The path without its final slash has to produce the same pattern as the one with it.
    pvcs.ListProjectTree(CAXString("proj"), tree, &result);
    EXPECT_EQ(CallsOf("pcli").back().back(), "/proj/*");
}

TEST_F(CAXPVCSApiTest, ErrorsOfPcliAreResultsAndTheIdentityIsMasked) {
    CAXPVCSApi pvcs(CAXString("pvcs.db?x"), CAXString(), CAXString("anna"), CAXString(password_.c_str()));
    EXPECT_STREQ(pvcs.GetProjectDatabase().GetCString(), "pvcs.db") << "one question mark: the text before it";
    // The error stands on the second line, the one that becomes the message; the first is just a
    // banner.
    tools_->Answer("pcli", "lvf", "pcli 8.6\n[Error] Project \"/nope\" not found\n");
    CSCCSourceFileList files;
    SCCIResult result;
    EXPECT_FALSE(pvcs.ListFiles(CAXString("/nope"), files, &result));
    EXPECT_EQ(result.m_code, 119);
    EXPECT_STREQ(result.m_message.GetCString(), "[Error] Project \"/nope\" not found");

    // The output looks like a good listing, so only the exit code 3 can make this call fail.
    tools_->Answer("pcli", "lvf", "/proj/a.c\n", "", 3);
    EXPECT_FALSE(pvcs.ListFiles(CAXString("/proj"), files, &result)) << "a non-zero exit is no listing";
    EXPECT_EQ(result.m_code, 119);

    tools_->Answer("pcli", "lvf", "/proj/a.c\n/proj/sub/b.c");
    ASSERT_TRUE(pvcs.ListFiles(CAXString("/proj"), files, &result));
    // Exactly two entries also proves that the failed calls before left nothing in the shared
    // list.
    EXPECT_EQ(files.GetCount(), 2);

    tools_->Hang("pcli", "lvf");
    pvcs.GetParser()->SetTimeoutMilliseconds(200);
    EXPECT_FALSE(pvcs.ListFiles(CAXString("/proj"), files, &result));
    ASSERT_FALSE(services_->Texts().empty());
    const std::string shown = services_->Texts().back();
    // The 5 stands for "anna:", and the password adds five more, so ten asterisks are expected.
    EXPECT_NE(shown.find("-id\"" + std::string(5 + password_.size(), '*') + "\""), std::string::npos) << shown;
    EXPECT_EQ(shown.find("anna"), std::string::npos) << shown;

    struct Database {
        const char* text;
        const char* database;
    };
    // The cases cover three, two and no question marks; the single one is checked at the top of
    // this test.
    for (const Database& c : {Database{"a?b?c?d", "c"}, Database{"a?b?c", "c"}, Database{"plain", "plain"}}) {
        pvcs.SetProjectDatabase(CAXString(c.text));
        EXPECT_STREQ(pvcs.GetProjectDatabase().GetCString(), c.database) << c.text;
    }
}

}  // namespace
