// The command-line tool controller as the document makes it: CVS against
// Debian's real cvs (a local repository and a pserver on 127.0.0.1) from
// opening the project to the attach tree, get, check-in with the new
// revision, history and undo on real files; SourceOffSite against the
// stand-in soscmd.
#include "client/scc/controllers/cmdline_controller.h"
#include "client/scc/controllers/nvscc_controller.h"
#include "client/scc/controllers/sccapi_controller.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "client/scc/controllers/memory_controls_test_helpers.h"
#include "client/scc/controllers/scc_document_test_fixture.h"
#include "client/scc/controllers/scc_controller_factory.h"
#include "client/scc/settings/scc_local_settings.h"
#include "client/scc/settings/scc_provider.h"
#include "client/scc/settings/scci_result.h"
#include "client/shell/document/client_registry.h"
#include "client/shell/document/client_test_fixture.h"
#include "client/shell/document/db_doc.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string_list.h"
#include "model/display_settings.h"
#include "platform/registry/registry.h"
#include "testing/scc_tools.h"

namespace {

using ax::platform::registry::Key;
using ax::platform::registry::Root;
using ax::testing::CvsTestRepository;
using ax::testing::MemoryListBox;
using ax::testing::MemoryTree;
using ax::testing::RunCvs;

// Uses lstat, so a symbolic link counts as present even if its target is missing. A path that
// cannot be examined counts as absent.
bool CmdExists(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

using CmdLineControllerTest = ax::testing::SccDocumentTest;

// Gives each test a real repository with one module of two files, one at the top and one in a
// subfolder, and a checked-out working copy of it. The tests edit the working copy and open the
// document on it.
class CvsControllerTest : public CmdLineControllerTest {
protected:
    void SetUp() override {
        // The base comes first, because the paths below are taken from its test directory.
        CmdLineControllerTest::SetUp();
        // A failed assertion here ends SetUp, and GoogleTest then skips the test body, so no test
        // runs on a half-made repository.
        ASSERT_TRUE(repository_.Init(PathOf("repo")));
        ASSERT_TRUE(repository_.Import("mod", {{"a.txt", "alpha\n"}, {"lib/b.txt", "beta\n"}}, PathOf("scratch")));
        // An import leaves its source folder without CVS's own records, so the tests need this
        // separate check-out to work in.
        ASSERT_TRUE(repository_.Checkout("mod", dir_, "wc"));
        wc_ = PathOf("wc");
    }
    // Absolute paths, because the provider paths of CVS are the local paths in the working copy.
    CAXString File(const char* name) const { return CAXString((wc_ + "/" + name).c_str()); }

    CvsTestRepository repository_;
    std::string wc_;
};

// Follows the attach dialog's path: open, list the tree, then list one folder's files. The order
// matters for CVS, since the file names come from the listing made for the tree.
TEST_F(CvsControllerTest, OpensListsAndFillsTheAttachTree) {
    OpenDocument(wc_, PathOf("repo"), "", "", "CVS");
    // A fatal assertion inside the helper ends only the helper, so the test has to stop by itself.
    // The other tests do the same after opening their document.
    if (HasFatalFailure()) return;
    EXPECT_EQ(controller_->GetMaxCheckoutCommentLength(), 0) << "CVS takes no check-out comment";
    EXPECT_EQ(controller_->GetMaxCheckinCommentLength(), 4095);
    SCCIResult result;
    ASSERT_TRUE(controller_->OpenProject(nullptr, &result)) << result.m_message.GetCString();
    EXPECT_TRUE(controller_->IsConfigured());
    // Decided from the path text alone: the first path contains the working copy's folder and the
    // second does not.
    EXPECT_TRUE(controller_->IsFileControlled(File("a.txt"), &result));
    EXPECT_FALSE(controller_->IsFileControlled(CAXString("/elsewhere/a.txt"), &result));

    // No project path yet: an empty attach tree.
    MemoryTree tree;
    controller_->PopulateSourceDirectoryTreeForAttach(true, &tree, &result);
    EXPECT_EQ(tree.GetCount(), 0);
    // The closing "/" is needed, because filling the attach tree takes the last character off each
    // configured path.
    controller_->GetConfigurationController()->AddProjectPath(CAXString((wc_ + "/").c_str()));
    controller_->PopulateSourceDirectoryTreeForAttach(true, &tree, &result);
    EXPECT_EQ(result.m_code, 0) << result.m_message.GetCString();
    // One line for the working copy's root and one for its "lib" folder. Files are not part of
    // this tree.
    ASSERT_EQ(tree.GetCount(), 2);
    EXPECT_EQ(tree.Lines()[0], wc_) << "the working copy's whole path, with its leading /";
    EXPECT_EQ(tree.Lines()[1], "  lib");
    EXPECT_TRUE(controller_->IsSourceTreePopulated());
    // The Project Paths tree shows the same.
    MemoryTree folders;
    // Starts from an empty control, as PopulateLeaves fills nothing into one that already has
    // items.
    controller_->GetTreeController()->PopulateLeaves(&folders, kSccTreeTop, &result);
    ASSERT_GE(folders.GetCount(), 1);
    EXPECT_EQ(folders.Lines()[0], wc_);

    MemoryListBox files;
    // The folder is given without a closing "/", and the names come back without their folder.
    // "a.txt" must not appear, since it lies one level higher.
    controller_->PopulateSourceFilesForAttach(&files, CAXString((wc_ + "/lib").c_str()), &result);
    EXPECT_EQ(result.m_code, 0);
    EXPECT_EQ(files.items, std::vector<std::string>{"b.txt"});
    // The list box is valid here, so code 7 comes from the empty directory alone.
    controller_->PopulateSourceFilesForAttach(&files, CAXString(), &result);
    EXPECT_EQ(result.m_code, 7);
}

// Takes one file through get, a check-in without changes, a real check-in and the history, so each
// step builds on the file state left by the one before.
TEST_F(CvsControllerTest, GetsChecksInWithTheNewRevisionAndShowsHistory) {
    OpenDocument(wc_, PathOf("repo"), "", "", "CVS");
    if (HasFatalFailure()) return;
    SCCIResult result;
    // Refused before any tool runs, because the document has been opened but the project has not.
    EXPECT_FALSE(controller_->GetFile(nullptr, File("a.txt"), CAXString(), false, &result)) << "not open yet";
    EXPECT_EQ(result.m_code, 103);
    EXPECT_STREQ(result.m_where.GetCString(), "SCCIController::GetFile");
    ASSERT_TRUE(controller_->OpenProject(nullptr, &result));

    WriteText(wc_ + "/a.txt", "scribbled\n");
    // The same path serves as provider path and local path, as the two are one for CVS.
    EXPECT_TRUE(controller_->IsFileDifferent(File("a.txt"), File("a.txt"), &result));
    SCCIResult got;
    // No folder is given, so the controller uses the file's own, and the local edit is replaced by
    // the repository's text.
    ASSERT_TRUE(controller_->GetFile(nullptr, File("a.txt"), CAXString(), false, &got)) << got.m_message.GetCString();
    EXPECT_EQ(ReadText(wc_ + "/a.txt"), "alpha\n");
    EXPECT_FALSE(controller_->IsFileDifferent(File("a.txt"), File("a.txt"), &result));

    CAXStringList revisions;
    CNVDateTimeList dates;
    // A fresh result for each check-in: CheckinFile refuses to start if the one it gets already
    // holds an error code.
    SCCIResult unchanged;
    // The get has just restored the file, so the commit has nothing to record and the revision
    // reads the same before and after.
    EXPECT_FALSE(controller_->CheckinFile(nullptr, File("a.txt"), CAXString(), CAXString("nothing"), false, false,
                                          revisions, dates, &unchanged));
    EXPECT_EQ(unchanged.m_code, 34) << "the revision did not change";
    // The refusal comes before anything is added to the lists.
    EXPECT_EQ(revisions.GetCount(), 0);

    WriteText(wc_ + "/a.txt", "alpha\nfixed\n");
    SCCIResult checkedIn;
    ASSERT_TRUE(controller_->CheckinFile(nullptr, File("a.txt"), CAXString(), CAXString("Fixes #7\nsecond line"), false,
                                         false, revisions, dates, &checkedIn))
        << checkedIn.m_message.GetCString();
    ASSERT_EQ(revisions.GetCount(), 1);
    // The first commit after an import becomes 1.2, which also shows that the attempt without
    // changes used up no number.
    EXPECT_STREQ(revisions.GetAt(1)->GetCString(), "1.2");
    ASSERT_EQ(dates.GetCount(), 1);
    EXPECT_TRUE(static_cast<CNVDateTime*>(dates.GetItemPtrAt(1))->IsSet());

    // Not passed to the controller by hand: the controller reaches it through GetSccWindows, so it
    // has to exist before the history is asked for.
    ax::testing::RecordingSccWindows windows;
    // Starts as true, so the check for false below proves that the call wrote it.
    bool changed = true;
    ASSERT_TRUE(controller_->DisplaySingleFileHistory(nullptr, File("a.txt"), &changed, &result));
    EXPECT_FALSE(changed);
    EXPECT_EQ(windows.shown, 1);
    // Must hold before the first row is read. That row is the newest revision, as cvs lists its
    // log from the newest back.
    ASSERT_FALSE(windows.rows.empty());
    EXPECT_EQ(windows.rows[0].version, "1.2");
    EXPECT_EQ(windows.rows[0].comment, "Fixes #7\nsecond line") << "the comment's line break reached cvs";

    SCCIResult notSupported;
    EXPECT_FALSE(controller_->CheckoutFile(nullptr, File("a.txt"), CAXString(), CAXString(), 0, 0, &notSupported));
    // CVS names no holder for the file, and an empty holder means that it is not checked out.
    EXPECT_FALSE(controller_->IsFileCheckedOut(File("a.txt"), &result));
    EXPECT_FALSE(controller_->IsFileCheckedOutExclusively(File("a.txt"), &notSupported));
    EXPECT_EQ(notSupported.m_code, 4);
}

// "$" is SourceOffSite's project notation; in a CVS working copy it is a
// plain character of folder and file names.
TEST_F(CvsControllerTest, ADollarInALocalPathIsAPlainCharacter) {
    // One file has "$" in both its folder and its name, the other only in its name at the top of
    // the module. Together they cover a path with and without a subfolder.
    ASSERT_TRUE(repository_.Import("dollar", {{"$dir/a$b.txt", "one\n"}, {"c$.txt", "two\n"}}, PathOf("scratch")));
    ASSERT_TRUE(repository_.Checkout("dollar", dir_, "dwc"));
    const std::string wc = PathOf("dwc");
    OpenDocument(wc, PathOf("repo"), "", "", "CVS");
    if (HasFatalFailure()) return;
    SCCIResult result;
    ASSERT_TRUE(controller_->OpenProject(nullptr, &result)) << result.m_message.GetCString();
    struct Case {
        const char* file;
        std::string folder;
    };
    for (const Case& c : {Case{"$dir/a$b.txt", wc + "/$dir/"}, Case{"c$.txt", wc + "/"}}) {
        const CAXString path((wc + "/" + c.file).c_str());
        CAXString folder;
        // The folder must come back unchanged apart from its closing "/". Were "$" taken as
        // SourceOffSite's notation, the separator would be "\" and the folder would be looked up
        // in the tool.
        controller_->GetLocalCheckoutPath(path, folder);
        EXPECT_EQ(std::string(folder.GetCString()), c.folder) << c.file;
        WriteText(wc + "/" + c.file, "changed\n");
        CAXStringList revisions;
        CNVDateTimeList dates;
        SCCIResult checkedIn;
        // Passes on the folder just computed, so the check-in also has to accept it with its
        // closing "/".
        ASSERT_TRUE(controller_->CheckinFile(nullptr, path, folder, CAXString("dollar"), false, false, revisions,
                                             dates, &checkedIn))
            << c.file << ": " << checkedIn.m_message.GetCString();
        ASSERT_EQ(revisions.GetCount(), 1) << c.file;
        // CVS numbers each file by itself, so both reach 1.2 and the second does not go on from
        // the first.
        EXPECT_STREQ(revisions.GetAt(1)->GetCString(), "1.2") << c.file;
    }
}

TEST_F(CvsControllerTest, UndoCheckoutKeepsOrRemovesLocalFilesAsEachOptionSays) {
    OpenDocument(wc_, PathOf("repo"), "", "", "CVS");
    if (HasFatalFailure()) return;
    SCCIResult result;
    ASSERT_TRUE(controller_->OpenProject(nullptr, &result));
    // An edit that was not committed: the tool's undo must not cost the user this text, whatever
    // the option.
    WriteText(wc_ + "/a.txt", "my work\n");
    // CVS has no check-out to undo: the undo fails, and every option leaves
    // the user's file as it was.
    for (int32_t option : {0, 1, 2, 7}) {
        // The steps before and after the undo still run although the tool fails, so this loop
        // checks that they put the file back each time.
        EXPECT_FALSE(controller_->UnCheckoutFile(nullptr, File("a.txt"), option, &result)) << option;
        EXPECT_EQ(ReadText(wc_ + "/a.txt"), "my work\n") << option;
        // No extra copy may stay beside the user's file, either; it would also disturb the next
        // round of the loop.
        EXPECT_FALSE(CmdExists(wc_ + "/a.axpro_1")) << option;
    }
    // An empty name succeeds before the tool is asked, in contrast to the failures above.
    EXPECT_TRUE(controller_->UnCheckoutFile(nullptr, CAXString(), 1, &result)) << "an empty file name";
}

// Runs both attempts on one controller, to show that a refused log-in leaves it able to open as
// soon as the password is corrected.
TEST_F(CvsControllerTest, ThePserverRefusesAWrongPasswordAndOpensWithTheRightOne) {
    ax::testing::CvsTestPserver pserver;
    std::string why;
    // Serves the repository that SetUp made, for one user with one password; a failed start
    // reports its reason through the last argument.
    ASSERT_TRUE(pserver.Start(PathOf("repo"), "anna", "right one", dir_, &why)) << why;
    OpenDocument(wc_, pserver.RootFor("anna"), "anna", "wrong", "CVS");
    if (HasFatalFailure()) return;
    SCCIResult result;
    EXPECT_FALSE(controller_->OpenProject(nullptr, &result));
    // This code comes from the tool wrapper and not from the controller, which passes it on
    // unchanged.
    EXPECT_EQ(result.m_code, 107);
    // The message names the configured repository root, so the expected text is built from the
    // same root as the settings.
    EXPECT_EQ(std::string(SCCIResult::FormatForProvider(result, controller_->GetConfigurationController()).GetCString()),
              "Could not open the " + pserver.RootFor("anna") +
                  " project in the CVS provider because of an invalid password.");

    // Neither a close nor a new initialisation is needed: the failed attempt left the project
    // closed, and OpenProject copies the password from the settings again.
    controller_->GetConfigurationController()->SetSccPassword(CAXString("right one"));
    ASSERT_TRUE(controller_->OpenProject(nullptr, &result)) << result.m_message.GetCString();
    EXPECT_TRUE(controller_->IsProjectOpen());
    EXPECT_TRUE(controller_->CloseProject(&result));
    EXPECT_FALSE(controller_->IsProjectOpen());
}

// Puts a scripted soscmd in place of the real client and enters the provider in the test registry,
// so the answers are set by each test and the calls can be counted.
class SosControllerTest : public CmdLineControllerTest {
protected:
    void SetUp() override {
        CmdLineControllerTest::SetUp();
        tools_ = std::make_unique<ax::testing::ToolStandins>(PathOf("bin"), AX_SCC_TOOL_STANDIN,
                                                              std::vector<std::string>{"soscmd"});
        // The client registers itself as an SCC provider; its key names its module.
        Key key, installed;
        // Two entries work together: the provider's own key names its module, and the list of
        // installed providers leads from the provider's name to that key.
        ASSERT_EQ(Key::Create(Root::Machine, "Software\\SourceOffSite\\SourceOffSite", &key), 0);
        ASSERT_EQ(key.WriteString("SCCServerPath", PathOf("bin/sos_scc.so")), 0);
        ASSERT_EQ(Key::Create(Root::Machine, kInstalledSccProvidersKey, &installed), 0);
        ASSERT_EQ(installed.WriteString("SourceOffSite", "Software\\SourceOffSite\\SourceOffSite"), 0);
    }
    void TearDown() override {
        // The document goes before the tools, since its controller still uses them, and the base's
        // clean-up comes last.
        document_.reset();
        tools_.reset();
        CmdLineControllerTest::TearDown();
    }
    std::unique_ptr<ax::testing::ToolStandins> tools_;
};

TEST_F(SosControllerTest, OpensThroughTheProjectListAndReadsWhoHoldsAFile) {
    // The second argument, the database, is left empty on purpose; the first attempt to open
    // depends on that.
    OpenDocument("sos.example:8890", "", "anna", "pw", "SourceOffSite");
    if (HasFatalFailure()) return;
    EXPECT_EQ(controller_->GetMaxCheckoutCommentLength(), 63);
    SCCIResult result;
    EXPECT_FALSE(controller_->OpenProject(nullptr, &result)) << "no database configured";
    // The refusal leaves the result untouched, so false with code 0 is the expected pair here.
    EXPECT_EQ(result.m_code, 0);
    EXPECT_TRUE(tools_->Calls().empty()) << "and no tool was run";

    controller_->GetConfigurationController()->SetSccProjectLocation(CAXString("MainDB"));
    // The project list is what OpenProject asks the server for, so this answer alone is enough to
    // open the project. The indentation places "proj" under the root.
    tools_->Answer("soscmd", "GetProjectTree", "$/\n    proj\n");
    ASSERT_TRUE(controller_->OpenProject(nullptr, &result)) << result.m_message.GetCString();
    // Without refresh this succeeds at once for SourceOffSite and lists nothing.
    EXPECT_TRUE(controller_->PopulateSourceDirectoryTree(false, &result));

    tools_->Answer("soscmd", "GetFileInfo", "Version: 4\nRemote Date: x\nLocked By: anna, bob\n");
    EXPECT_TRUE(controller_->IsFileCheckedOut(CAXString("$/proj/a.c"), &result));
    // The holder text is "anna, bob", which is not equal to the configured user "anna".
    EXPECT_FALSE(controller_->IsFileCheckedOutByMe(CAXString("$/proj/a.c"), &result)) << "two users hold it";
    CAXString holders;
    // False is the fixed answer of this method; the names arrive in the text.
    EXPECT_FALSE(controller_->FileCheckedOutBy(CAXString("$/proj/a.c"), holders, &result));
    EXPECT_STREQ(holders.GetCString(), "anna, bob");
    tools_->Answer("soscmd", "GetFileInfo", "Version: 4\nRemote Date: x\nLocked By: anna\n");
    EXPECT_TRUE(controller_->IsFileCheckedOutByMe(CAXString("$/proj/a.c"), &result));
    // For SourceOffSite a file counts as controlled when the tool reports a version, here 4.
    EXPECT_TRUE(controller_->IsFileControlled(CAXString("$/proj/a.c"), &result));

    // Check-in: the revision read before and after decides.
    tools_->Answer("soscmd", "CheckinFile", "Checked in.\n");
    CAXStringList revisions;
    CNVDateTimeList dates;
    SCCIResult checkin;
    EXPECT_FALSE(controller_->CheckinFile(nullptr, CAXString("$/proj/a.c"), CAXString("/w"), CAXString("c"), false,
                                          false, revisions, dates, &checkin));
    EXPECT_EQ(checkin.m_code, 34);
}

// Checks the factory by the class of what it returns. The temporary controller lives to the end of
// each statement, long enough for the cast to look at it.
TEST(SccControllerFactoryTest, EachProviderGetsItsControllerAndSourceSafeNone) {
    for (int32_t type : {kSccSourceOffSite, kSccCvs})
        EXPECT_NE(dynamic_cast<CSCCIMasterController_CmdLineApi*>(CreateSccMasterController(type).get()), nullptr);
    for (int32_t type : {kSccPerforce, kSccPvcs, kSccComponentRcs, kSccStarTeam, kSccClearCase})
        EXPECT_NE(dynamic_cast<CSCCIMasterController_SCCAPI*>(CreateSccMasterController(type).get()), nullptr) << type;
    EXPECT_NE(dynamic_cast<CSCCIMasterController_NVSccApi*>(CreateSccMasterController(kSccWexmoor).get()), nullptr);
    // Covers no provider, SourceSafe and the number 9. The factory and the availability query must
    // agree, so that no provider is offered without a controller.
    for (int32_t type : {kSccNoProvider, kSccSourceSafe, 9}) {
        EXPECT_EQ(CreateSccMasterController(type), nullptr) << type;
        EXPECT_FALSE(IsSccProviderAvailable(type)) << type;
    }
}

}  // namespace
