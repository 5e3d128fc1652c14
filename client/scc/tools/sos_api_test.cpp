// The SourceOffSite wrapper against a stand-in soscmd found through the
// registry: soscmd's error texts and status numbers, the command lines, the
// project tree with the client's working-folder cache, history dates, and
// an undo that cannot find its working folder staying a failure.
#include "client/scc/tools/sos_api.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "client/scc/settings/scc_source_file_list.h"
#include "client/scc/settings/scci_result.h"
#include "client/scc/tools/tool_standin_test_fixture.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string_list.h"

namespace {

// Shared ground for the tests: SetUp registers a client inside the fixture's bin folder, Sos
// builds the object under test and WriteCache plants the client's cache. Each test scripts what
// soscmd prints through tools_, then judges the returned values and the argument lists that
// CallsOf recorded.
class CAXSosApiTest : public ax::testing::ToolStandinTest {
protected:
    // The registry value has to be in place before a test calls Sos(), since no test runs
    // FindSoscmdPath itself.
    void SetUp() override {
        ToolStandinTest::SetUp();
        // The client's module lies beside soscmd; its cache below servers/.
        MachineValue("Software\\SourceOffSite\\SourceOffSite", "SCCServerPath", PathOf("bin/sos_scc.so"));
    }
    // The password holds shell characters, so a command line that passed through a shell or was
    // split would not arrive unchanged. "MainDB" must match the database line in the index texts
    // given to WriteCache.
    std::unique_ptr<CAXSosApi> Sos(const char* server = "sos.example:8890") {
        return std::make_unique<CAXSosApi>(CAXString(server), CAXString("MainDB"), CAXString(), CAXString("anna"),
                                           CAXString("pw;$(x)"));
    }
    // The cache file name is fixed, so the index text has to name "maindb.cache". A failed ASSERT
    // leaves only this helper; the calling test goes on.
    void WriteCache(const std::string& hostFolder, const std::string& index, const std::string& cache) {
        const std::string folder = PathOf("bin/servers/" + hostFolder);
        // A second call within one test finds the parent folder already there, hence EEXIST
        // passes; the host folder below it must be new each time.
        ASSERT_EQ(::mkdir(PathOf("bin/servers").c_str(), 0700) == 0 || errno == EEXIST, true);
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        // Each temporary stream closes at the end of its statement, so both files are complete
        // before the helper returns.
        std::ofstream(folder + "/index.sos") << index;
        std::ofstream(folder + "/maindb.cache") << cache;
    }
};

TEST_F(CAXSosApiTest, SoscmdErrorTextsBecomeResults) {
    const auto sos = Sos();
    struct Case {
        const char* output;
        bool ok;
        int32_t code;
        const char* message;  // null: the code's own
    };
    // The message is cut out of the output: "404 No such project\nmore" keeps only the first
    // line's text, and "404 Project not found Exiting..." loses its ending. Status 401 becomes
    // code 32 in both spellings, while 404 and the unlisted 250 fall back to 118 with the server's
    // words.
    const Case cases[] = {
        {"", true, 0, nullptr},
        {"Got file main.c\n", true, 0, nullptr},
        {"Error:  Server response = 401 File not found\n", false, 32, nullptr},
        {"Error:  Server response = 404 No such project\nmore\n", false, 118, "No such project"},
        {"Error:  Server response = 250 Odd\n", false, 118, "Odd"},
        {"Unexpected server message: User \"anna\" unknown", false, 106, nullptr},
        {"Login Failed.\n", false, 107, nullptr},
        {"Error: 404 Project not found Exiting...", false, 118, "Project not found"},
        {"Error: 401 No file Exiting...", false, 32, nullptr},
        {"The GetDatabases command requires a valid -server parameter.", false, 118,
         "Unable to connect to given SourceOffSite server. Please make sure the server is running."},
        {"File Not Checked In:  You do not have this file checked out.", false, 31, nullptr},
        {"Could not change to working directory /w/proj.  Error 2", false, 117,
         "Could not change to working directory /w/proj"},
        {"Unable to decrypt key file /home/anna/.sos/x.key because", false, 118,
         "Unable to decrypt key file /home/anna/.sos/x.key"},
    };
    for (const Case& c : cases) {
        // A new result for each case, so that a code left by the preceding one cannot satisfy the
        // check.
        SCCIResult result;
        EXPECT_EQ(sos->CheckOutput(CAXString(c.output), &result), c.ok) << c.output;
        EXPECT_EQ(result.m_code, c.code) << c.output;
        if (c.message != nullptr) EXPECT_STREQ(result.m_message.GetCString(), c.message) << c.output;
    }
    EXPECT_FALSE(sos->CheckOutput(CAXString("Login Failed."), nullptr)) << "recognised without a result too";
}

TEST_F(CAXSosApiTest, CommandsCarryTheConnectionAndTheExitCodeCounts) {
    const auto sos = Sos();
    tools_->Answer("soscmd", "GetFile", "Got main.c\n");
    SCCIResult result;
    ASSERT_TRUE(sos->GetFile(CAXString("$/proj/main.c"), CAXString("/w/proj"), &result));
    ASSERT_EQ(CallsOf("soscmd").size(), 1u);
    // The whole list is compared, so the order counts too. "$/proj/main.c" is split at its last
    // slash into project and file, and the password stays one argument.
    EXPECT_EQ(CallsOf("soscmd")[0],
              (std::vector<std::string>{"-command", "GetFile", "-server", "sos.example:8890", "-name", "anna",
                                        "-password", "pw;$(x)", "-database", "MainDB", "-project", "$/proj", "-file",
                                        "main.c", "-soshome", PathOf("bin")}))
        << "without the cache the client's home goes along";

    // The last argument is the exit code; the text itself matches no known error, so only the 1
    // can make the check-in fail.
    tools_->Answer("soscmd", "CheckinFile", "Checked in.\n", "", 1);
    CAXString unused;
    EXPECT_FALSE(
        sos->CheckinFile(CAXString("$/main.c"), CAXString(), CAXString("a \"quoted\"\ncomment"), unused, &result));
    EXPECT_EQ(result.m_code, 118) << "a non-zero exit without an error text";
    EXPECT_STREQ(result.m_message.GetCString(), "Checked in.");
    // Index 11 is the value after "-project", as in the list above. Cutting "$/main.c" at its last
    // slash would leave just "$", so the root has to keep its slash.
    EXPECT_EQ(CallsOf("soscmd").back()[11], "$/") << "the root project";
    // Quotes and the line break reach soscmd unescaped, within a single argument.
    EXPECT_EQ(CallsOf("soscmd").back()[13], "a \"quoted\"\ncomment");

    tools_->Hang("soscmd", "UndoCheckout");
    // Keeps the wait for the hanging command short; running out of time makes the undo fail and
    // leaves a message that shows the command line.
    sos->GetParser()->SetTimeoutMilliseconds(200);
    EXPECT_FALSE(sos->UndoCheckoutFile(CAXString("$/proj/main.c"), &result));
    ASSERT_FALSE(services_->Texts().empty());
    EXPECT_EQ(services_->Texts().back().find("pw;$(x)"), std::string::npos) << services_->Texts().back();
    // The password has seven characters; the search wants at least seven asterisks in its place.
    EXPECT_NE(services_->Texts().back().find("-password *******"), std::string::npos) << services_->Texts().back();
}

TEST_F(CAXSosApiTest, TheProjectTreeAndTheClientsCacheGiveWorkingFolders) {
    const auto sos = Sos();
    // Four spaces of indentation make one level: "sub" at eight lies below "proj", and "other" at
    // four returns to the root, giving "$/other".
    tools_->Answer("soscmd", "GetProjectTree", "$/\n    proj\n        sub\n    other\n");
    // In the index, the line after the database name gives the cache file. After its first line
    // the cache holds pairs of project and folder, here with CRLF endings. It must exist before
    // ListProjects, after which the test expects it to be usable.
    WriteCache("sos.example", "junk\nMainDB\nmaindb.cache\n",
               "Root: $/\r\n$/\r\n/home/anna/ws\r\nproj\r\n/home/anna/ws/proj\r\n");
    CAXStringList projects;
    SCCIResult result;
    ASSERT_TRUE(sos->ListProjects(CAXString(), projects, &result));
    std::vector<std::string> paths;
    // The string list counts from 1, so the last index equals GetCount().
    for (int32_t i = 1; i <= projects.GetCount(); ++i) paths.emplace_back(projects.GetAt(i)->GetCString());
    EXPECT_EQ(paths, (std::vector<std::string>{"$/", "$/proj", "$/proj/sub", "$/other"}));
    ASSERT_FALSE(sos->m_cacheUnusable);
    struct Case {
        const char* project;
        const char* folder;
    };
    // Only "$/" and "proj" have entries. "$/proj/sub" takes its parent's folder plus "sub", and
    // "$/other" builds on the root's. A trailing slash or backslash on the project makes no
    // difference, and each folder ends in one slash.
    for (const Case& c : {Case{"$/proj/", "/home/anna/ws/proj/"}, Case{"$/proj/sub\\", "/home/anna/ws/proj/sub/"},
                          Case{"$/other", "/home/anna/ws/other/"}, Case{"$/", "/home/anna/ws/"}}) {
        CAXString key(c.project), folder;
        sos->LookupWorkingFolder(&key, folder);
        EXPECT_STREQ(folder.GetCString(), c.folder) << c.project;
    }
    // With a usable cache a given working folder needs no client home.
    tools_->Answer("soscmd", "GetFile", "");
    ASSERT_TRUE(sos->GetFile(CAXString("$/proj/main.c"), CAXString("/home/anna/ws/proj"), &result));
    EXPECT_EQ(CallsOf("soscmd").back().back(), "main.c");

    // A dotted address names its folder in twelve digits.
    const auto byAddress = Sos("10.1.22.3:8890");
    // Each part of the address is padded to three digits and the port is dropped: 10, 1, 22, 3
    // give 010 001 022 003.
    WriteCache("010001022003", "MainDB\nmaindb.cache\n", "$/\r\n$/\r\n/srv/ws\r\n");
    ASSERT_TRUE(byAddress->ListProjects(CAXString(), projects, &result));
    EXPECT_FALSE(byAddress->m_cacheUnusable);
    // A server without a port never reads the cache.
    const auto noPort = Sos("sos.example");
    // The folder for "sos.example" still holds a good cache from above, so it is the missing port
    // that keeps it unused; listing succeeds without it.
    ASSERT_TRUE(noPort->ListProjects(CAXString(), projects, &result));
    EXPECT_TRUE(noPort->m_cacheUnusable);
}

TEST_F(CAXSosApiTest, HistoryFileInfoAndAnUndoWithoutItsWorkingFolder) {
    const auto sos = Sos();
    // A record is version, user, date, comment and a blank line. Bob's comment is itself blank, so
    // records must be read by position; the surplus blank line at the end adds no third one.
    tools_->Answer("soscmd", "GetFileHistory",
                   "2\nanna\n01/02/2003 04:05\nsecond\n\n1\nbob\n12-31-2002 23:59\n\n\n\n");
    CAXStringList versions, users, dates, unused, comments;
    SCCIResult result;
    ASSERT_TRUE(sos->GetFileHistory(CAXString("$/proj/main.c"), versions, users, dates, unused, comments, &result));
    ASSERT_EQ(versions.GetCount(), 2);
    EXPECT_STREQ(users.GetAt(2)->GetCString(), "bob");
    EXPECT_STREQ(comments.GetAt(2)->GetCString(), "") << "an empty comment is kept";
    CAXString expected;
    // The expected text comes from the same formatter, so the test does not depend on its layout.
    // The month stands first: 01/02/2003 is 2 January.
    CNVDateTime(2003, 1, 2, 4, 5, 0).FormatDateTime(expected, false, false);
    EXPECT_STREQ(dates.GetAt(1)->GetCString(), expected.GetCString()) << "whatever the separators";
    CNVDateTime(2002, 12, 31, 23, 59, 0).FormatDateTime(expected, false, false);
    EXPECT_STREQ(dates.GetAt(2)->GetCString(), expected.GetCString());

    // One answer serves both queries below; the holder is the full rest of its line, comma
    // included.
    tools_->Answer("soscmd", "GetFileInfo", "Name: main.c\nVersion: 7\nRemote Date: x\nLocked By: anna, bob\n");
    CAXString version, holder;
    EXPECT_TRUE(sos->GetFileRevision(CAXString("$/proj/main.c"), version));
    EXPECT_STREQ(version.GetCString(), "7");
    EXPECT_TRUE(sos->GetLockedBy(CAXString("$/proj/main.c"), holder));
    EXPECT_STREQ(holder.GetCString(), "anna, bob");

    // The undo fails for want of its working folder: the file is fetched
    // again, but the check-out stays and the undo is not reported done.
    tools_->Answer("soscmd", "UndoCheckout", "Could not change to working directory /gone.  Error 2\n");
    tools_->Answer("soscmd", "GetFile", "Got main.c\n");
    EXPECT_FALSE(sos->UndoCheckoutFile(CAXString("$/proj/main.c"), &result));
    // The fetch that follows succeeds, yet it must not overwrite the undo's code.
    EXPECT_EQ(result.m_code, 117);
    EXPECT_EQ(CallsOf("soscmd").back()[1], "GetFile");
}

}  // namespace
