// The Perforce wrapper against a stand-in p4 found through the registry:
// what construction reads, the folder and file listings, the classification
// of p4's errors (output alone is no success), and a file's changelist.
#include "client/scc/tools/perforce_api.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/scc/settings/scc_source_file_list.h"
#include "client/scc/settings/scci_result.h"
#include "client/scc/tools/tool_standin_test_fixture.h"
#include "foundation/values/ax_string_list.h"

namespace {

// The base SetUp runs first, because PathOf, MachineValue and tools_ come from the base fixture.
// The registry value and both answers must be in place before a test body builds a CAXPerforceApi,
// since building one already asks p4 for "info" and "depots". A test that needs other commands
// adds its own answers after that.
class CAXPerforceApiTest : public ax::testing::ToolStandinTest {
protected:
    void SetUp() override {
        ToolStandinTest::SetUp();
        MachineValue("Software\\Perforce\\environment", "P4INSTROOT", PathOf("bin"));
        // The last line ends in "\r\n" while the others end in "\n". The licence is expected as
        // plain "none", so a carriage return left in the value would fail the first test.
        tools_->Answer("p4", "info",
                       "User name: anna\nClient name: ws1\nClient host: box\nClient root: null\n"
                       "Current directory: /tmp\nServer address: p4:1666\nServer license: none\r\n");
        tools_->Answer("p4", "depots",
                       "Depot depot 2003/01/01 local depot/... 'Default depot'\n"
                       "Depot spec 2003/01/01 spec spec/... 'Specs'\n");
    }
};

TEST_F(CAXPerforceApiTest, ConstructionReadsTheUserAndTheDepots) {
    CAXPerforceApi p4;
    EXPECT_STREQ(p4.GetUserName().GetCString(), "anna");
    EXPECT_STREQ(p4.GetClientName().GetCString(), "ws1");
    EXPECT_TRUE(p4.GetClientRoot().IsEmpty()) << "a client root of \"null\" is none";
    EXPECT_EQ(p4.GetDepotNames(), (std::vector<std::string>{"depot", "spec"}));
    CAXString license;
    // GetInfo takes null for each field the caller does not want; here only the eleventh, the
    // licence, is asked for.
    ASSERT_TRUE(p4.GetParser()->GetInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, &license));
    EXPECT_STREQ(license.GetCString(), "none");
}

TEST_F(CAXPerforceApiTest, ListsFoldersAndFilesOfTheDepot) {
    CAXPerforceApi p4;
    tools_->Answer("p4", "dirs", "//depot/main\n//depot/dev\n");
    struct Case {
        const char* path;
        const char* pattern;
    };
    for (const Case& c : {Case{"//depot", "//depot/*"}, Case{"//depot/", "//depot/*"}, Case{"//", "//*"},
                          Case{"", "//*"}}) {
        CAXStringList folders;
        SCCIResult result;
        ASSERT_TRUE(p4.ListProjectTree(CAXString(c.path), folders, &result)) << c.path;
        EXPECT_EQ(folders.GetCount(), 2);
        EXPECT_EQ(CallsOf("p4").back(), (std::vector<std::string>{"dirs", c.pattern})) << c.path;
    }

    // Three lines go in and two entries come out, because gone.c has "delete" as its action. The
    // b.c line has no final line feed and must still be listed. Entries are numbered from 1, so
    // GetEntry(2) is the last one.
    tools_->Answer("p4", "files",
                   "//depot/main/a.c#3 - edit change 12 (text)\n"
                   "//depot/main/gone.c#2 - delete change 13 (text)\n"
                   "//depot/dev/b.c#1 - add change 14 (binary)");
    CSCCSourceFileList files;
    ASSERT_TRUE(p4.ListFiles(CAXString(), files, nullptr));
    ASSERT_EQ(files.GetCount(), 2) << "a deleted file is not listed";
    EXPECT_STREQ(files.GetEntry(2)->GetName().GetCString(), "b.c");
    EXPECT_EQ(CallsOf("p4").back(), (std::vector<std::string>{"files", "//..."}));

    p4.SetContextValue(1);
    // The number of calls is taken before the refused listing and compared after it, which shows
    // that ListFiles answers false without starting p4 at all.
    const size_t before = CallsOf("p4").size();
    EXPECT_FALSE(p4.ListFiles(CAXString(), files, nullptr)) << "by directory: the tree lists folder by folder";
    EXPECT_EQ(CallsOf("p4").size(), before);
}

TEST_F(CAXPerforceApiTest, ErrorsAreClassifiedAndOutputAloneIsNoSuccess) {
    CAXPerforceApi p4;
    struct Case {
        const char* output;
        const char* errors;
        int exitCode;
        bool listed;
        int32_t code;
        const char* message;
    };
    // Each row gives p4's output, errors and exit code, then the expected answer, result code and
    // message. Code 32 stands for a path p4 does not find or that lies outside the client's root,
    // and 120 for the other failures. A null message is not compared. The "half" row prints a
    // plausible folder but exits with 1, so it must fail, and its output becomes the message text.
    const Case cases[] = {
        {"//depot/x\n", "", 0, true, 0, nullptr},
        {"", "//depot/x/* - no such file(s).\n", 1, false, 32, nullptr},
        {"", "Path '/tmp/x' is not under client's root '/ws'.\n", 1, false, 32, nullptr},
        {"", "P4 Error: bad\n", 1, false, 120, nullptr},
        // Output on standard output is no success when p4 says it failed.
        {"//depot/half\n", "", 1, false, 120, "Perforce error encountered: //depot/half\n"},
        {"", "Connect to server failed; check $P4PORT.\n", 1, false, 120,
         "Perforce error encountered: Connect to server failed; check $P4PORT.\n"},
    };
    for (const Case& c : cases) {
        tools_->Answer("p4", "dirs", c.output, c.errors, c.exitCode);
        CAXStringList folders;
        SCCIResult result;
        EXPECT_EQ(p4.ListProjectTree(CAXString("//depot/x"), folders, &result), c.listed) << c.errors;
        EXPECT_EQ(result.m_code, c.code) << c.errors;
        if (c.message != nullptr) EXPECT_STREQ(result.m_message.GetCString(), c.message);
    }
    tools_->Answer("p4", "clients", "Client ws1 2003/01/01 root /ws\n");
    // TestConnection is judged by the "clients" command. One result object serves both calls, and
    // its code is checked only after the failing one.
    SCCIResult connected;
    EXPECT_TRUE(p4.TestConnection(&connected));
    tools_->Answer("p4", "clients", "", "Perforce password (P4PASSWD) invalid or unset.\n", 1);
    EXPECT_FALSE(p4.TestConnection(&connected));
    EXPECT_EQ(connected.m_code, 120);
}

TEST_F(CAXPerforceApiTest, FileStatusGivesTypeClientPathRevisionAndChangelist) {
    CAXPerforceApi p4;
    // The type "binary+l" must count as binary in spite of its modifier, and "change default" must
    // become the number 0.
    tools_->Answer("p4", "fstat",
                   "... depotFile //depot/main/a.c\n... clientFile /ws/main/a.c\n... headAction edit\n"
                   "... headType binary+l\n... headTime 1045000000\n... headRev 3\n... change default\n");
    const CAXString file("//depot/main/a.c");
    EXPECT_TRUE(p4.IsBinaryFile(file));
    CAXString local, revision;
    // No working folder was added to this wrapper, so the local path can come only from the
    // clientFile line of the fstat answer.
    p4.LookupWorkingFolder(&file, local);
    EXPECT_STREQ(local.GetCString(), "/ws/main/a.c");
    ASSERT_TRUE(p4.GetFileRevision(file, revision));
    EXPECT_STREQ(revision.GetCString(), "3");
    EXPECT_EQ(p4.GetChangeNumber(file), 0) << "the default changelist";
    // The same file is asked about again after each new answer, so a result remembered by path
    // would fail here. A numbered changelist gives its number (42) and a missing change line gives
    // -1, which must stay distinct from the 0 of the default changelist.
    tools_->Answer("p4", "fstat", "... depotFile //depot/main/a.c\n... headRev 3\n... change 42\n");
    EXPECT_EQ(p4.GetChangeNumber(file), 42);
    tools_->Answer("p4", "fstat", "... depotFile //depot/main/a.c\n... headRev 3\n");
    EXPECT_EQ(p4.GetChangeNumber(file), -1) << "not opened";
    tools_->Answer("p4", "fstat", "", "//depot/none.c - no such file(s).\n", 1);
    EXPECT_FALSE(p4.GetFileRevision(CAXString("//depot/none.c"), revision));

    tools_->Answer("p4", "sync", "//depot/main/a.c#3 - refreshing /ws/main/a.c\n");
    EXPECT_TRUE(p4.ForceSync(file));
    EXPECT_EQ(CallsOf("p4").back(), (std::vector<std::string>{"sync", "-f", "//depot/main/a.c"}));
}

// Every defect opened makes a new wrapper: a missing p4 is named once, with
// where it was looked for, and nothing more is said of it.
TEST_F(CAXPerforceApiTest, AMissingP4IsNamedOnceWithWhereItWasLookedFor) {
    // The reported programs are kept for the whole process, so a report made by an earlier test
    // would silence the message expected here. The call at the end does the same for later tests.
    CSCCProviderDataParser::ForgetReportedPrograms();
    struct Case {
        const char* folder;  // P4INSTROOT; null: not set
        std::string text;
    };
    // The string needs a name of its own because the second row keeps only its c_str() pointer,
    // which must stay valid through the loop.
    const std::string empty = PathOf("empty");
    const Case cases[] = {
        {nullptr,
         "The Perforce command-line program p4 cannot be used: its folder is looked for in the value P4INSTROOT of "
         "the machine's registry key Software\\Perforce\\environment, which is not set."},
        {empty.c_str(),
         "The Perforce command-line program p4 cannot be used: it is looked for as " + empty +
             "/p4 (the value P4INSTROOT of the machine's registry key Software\\Perforce\\environment names its "
             "folder), and there is no program there."},
    };
    for (const Case& c : cases) {
        // This removes the value SetUp wrote, so the first row really runs without P4INSTROOT.
        // Nothing is forgotten between the rows: the second message can appear only if the wrapper
        // reports its program under another name than in the first row.
        ax::platform::registry::Key::Delete(ax::platform::registry::Root::Machine, "Software\\Perforce");
        if (c.folder != nullptr) MachineValue("Software\\Perforce\\environment", "P4INSTROOT", c.folder);
        const size_t before = services_->Texts().size();
        // Three wrappers each go through construction, a connection test and a revision query, and
        // together they may add one message. Texts pile up across the rows, hence the comparison
        // with the count taken before.
        for (int defect = 0; defect < 3; ++defect) {
            CAXPerforceApi p4;
            EXPECT_TRUE(p4.GetDepotNames().empty());
            SCCIResult result;
            EXPECT_FALSE(p4.TestConnection(&result));
            CAXString revision;
            EXPECT_FALSE(p4.GetFileRevision(CAXString("//depot/main/a.c"), revision));
        }
        ASSERT_EQ(services_->Texts().size(), before + 1) << ::testing::PrintToString(services_->Texts());
        EXPECT_EQ(services_->Texts().back(), c.text);
    }
    EXPECT_TRUE(CallsOf("p4").empty());
    CSCCProviderDataParser::ForgetReportedPrograms();
}

}  // namespace
