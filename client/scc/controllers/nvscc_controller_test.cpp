// The own library's controller on the real library module over a
// repository folder made by the tests: log-in, the branch and folder
// listings that fill the attach tree, get, check-out, check-in with the new
// version, undo and history; texts the library's buffers cannot take are
// refused.
#include "client/scc/controllers/nvscc_controller.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/scc/controllers/memory_controls_test_helpers.h"
#include "client/scc/controllers/scc_document_test_fixture.h"
#include "client/scc/modules/own_store.h"
#include "client/scc/settings/scc_provider.h"
#include "client/scc/settings/scci_result.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string_list.h"

namespace {

using ax::scc::OwnRepository;
using ax::testing::MemoryListBox;
using ax::testing::MemoryTree;
using ax::testing::RecordingSccWindows;

// SetUp gives each test a repository with the branches Main and Release and three files on Main,
// and a work folder beside it. A test calls Open to prepare the document and then OpenProject on
// the controller, which does the log-in. HasFatalFailure is asked in between because an ASSERT
// inside a helper returns from that helper alone, not from the test.
class OwnLibraryControllerTest : public ax::testing::SccDocumentTest {
protected:
    void SetUp() override {
        SccDocumentTest::SetUp();
        std::string why;
        ASSERT_TRUE(OwnRepository::Create(PathOf("repo"), "anna", "s3cret", "Main", &why)) << why;
        ASSERT_TRUE(repository_.Open(PathOf("repo"), &why)) << why;
        ASSERT_TRUE(repository_.AddBranch("Release", &why)) << why;
        // The src folder is filled before doc, so the order doc, src that the attach tree test
        // expects is not the order of adding.
        ASSERT_TRUE(repository_.AddFile("Main", "/Proj/src/a.c", "int a;\n", "anna", "added", &why)) << why;
        ASSERT_TRUE(repository_.AddFile("Main", "/Proj/src/b.c", "int b;\n", "anna", "added", &why)) << why;
        ASSERT_TRUE(repository_.AddFile("Main", "/Proj/doc/readme", "read me\n", "anna", "added", &why)) << why;
        ::mkdir(PathOf("work").c_str(), 0755);
        InstallProvider("Wexmoor SCM SCCI", AX_SCC_OWNLIB_MODULE);
    }
    // The defaults are the log-in that SetUp created. The password comes first here but after the
    // user in OpenDocument.
    void Open(const std::string& password = "s3cret", const std::string& user = "anna") {
        OpenDocument("Main::/Proj", PathOf("repo"), user, password, "Wexmoor SCM SCCI", AX_SCC_OWNLIB_MODULE);
    }
    CSCCIMasterController_NVSccApi* Own() const { return dynamic_cast<CSCCIMasterController_NVSccApi*>(controller_); }

    // The tests' own handle on the folder the library works in; ReadVersion and LockedBy ask it
    // what was really stored, without going through the controller.
    OwnRepository repository_;
};

// A wrong password and an unknown user give the same code, 107. The last case fails its log-in, so
// the location checked after the loop has to be split without an accepted log-in.
TEST_F(OwnLibraryControllerTest, TheLogInIsCheckedAgainstTheRepository) {
    struct Case {
        const char* user;
        const char* password;
        bool opens;
        int32_t code;
    };
    const Case cases[] = {{"anna", "s3cret", true, 0}, {"anna", "wrong", false, 107}, {"nobody", "s3cret", false, 107}};
    for (const Case& c : cases) {
        Open(c.password, c.user);
        if (HasFatalFailure()) return;
        SCCIResult result;
        EXPECT_EQ(controller_->OpenProject(nullptr, &result), c.opens) << c.user << "/" << c.password;
        EXPECT_EQ(result.m_code, c.code) << c.user << "/" << c.password << " " << result.m_message.GetCString();
    }
    // The settings show the location with the branch and repository the library splits off.
    EXPECT_STREQ(controller_->GetConfigurationController()->GetProjectLocationDisplay().GetCString(),
                 ("Server(" + PathOf("repo") + "), Branch=Main;Repository=/Proj\n").c_str());
}

// Validate Connection on a folder that holds no repository says so, not
// only that the server could not be found.
TEST_F(OwnLibraryControllerTest, AFolderThatHoldsNoRepositoryIsSaidToBeNone) {
    // SetUp makes this folder with mkdir alone, so it exists but was never given a repository.
    OpenDocument("Main::/Proj", PathOf("work"), "anna", "s3cret", "Wexmoor SCM SCCI", AX_SCC_OWNLIB_MODULE);
    if (HasFatalFailure()) return;
    SCCIResult result;
    EXPECT_FALSE(controller_->OpenProject(nullptr, &result));
    const std::string text =
        SCCIResult::FormatForProvider(result, controller_->GetConfigurationController()).GetCString();
    const std::string said = "\n" + PathOf("work") + " is not a repository of the source-control library.";
    // Only the end of the text is compared. Without this check, a text shorter than the expected
    // ending would make the size_t subtraction below wrap round, and substr would throw.
    ASSERT_GE(text.size(), said.size()) << text;
    EXPECT_EQ(text.substr(text.size() - said.size()), said) << text;
}

// The name has 600 letters against a limit of 511. Code 7, not the 107 of a failed log-in, shows
// that it was refused for its length and not cut and then looked up.
TEST_F(OwnLibraryControllerTest, ALogInTooLongForTheLibrarysBuffersIsRefused) {
    Open("s3cret", std::string(600, 'u'));
    if (HasFatalFailure()) return;
    SCCIResult result;
    EXPECT_FALSE(controller_->OpenProject(nullptr, &result));
    EXPECT_EQ(result.m_code, 7);
    EXPECT_NE(std::string(result.m_message.GetCString()).find("is longer than the library takes (511 characters)"),
              std::string::npos)
        << result.m_message.GetCString();
}

TEST_F(OwnLibraryControllerTest, BranchesFoldersAndFilesFillTheAttachTree) {
    Open();
    if (HasFatalFailure()) return;
    SCCIResult result;
    ASSERT_TRUE(controller_->OpenProject(nullptr, &result)) << result.m_message.GetCString();
    ASSERT_TRUE(Own()->PopulateBranchList(&result));
    ASSERT_EQ(Own()->GetBranchList().GetCount(), 2);
    // The list counts from 1, so GetAt(2) is the last of the two entries.
    EXPECT_STREQ(Own()->GetBranchList().GetAt(2)->GetCString(), "Release");

    // The path added here comes back as the top item with its branch prefix, while doc and src
    // below it show only their own names.
    controller_->GetConfigurationController()->AddProjectPath(CAXString("Main::/Proj"));
    MemoryTree tree;
    controller_->PopulateSourceDirectoryTreeForAttach(true, &tree, &result);
    EXPECT_EQ(result.m_code, 0) << result.m_message.GetCString();
    EXPECT_EQ(tree.Lines(), (std::vector<std::string>{"Main::/Proj", "  doc", "  src"}));
    // The file list of a tree item: its path as the attach dialog joins it.
    MemoryListBox files;
    controller_->PopulateSourceFilesForAttach(&files, CAXString("Main::/Proj/src"), &result);
    EXPECT_EQ(result.m_code, 0);
    EXPECT_EQ(files.items, (std::vector<std::string>{"a.c", "b.c"}));
    const CAXString added = controller_->GetTreeController()->GetCompletePathBranch(&tree, tree.Find("src"));
    EXPECT_STREQ(added.GetCString(), "Main::/Proj/src");
}

// The steps depend on their order: the refused get has to come before the good one, which stores
// the working folder, and the check-in needs the check-out and the edit before it.
TEST_F(OwnLibraryControllerTest, AFileIsFetchedCheckedOutChangedAndCheckedInAsANewVersion) {
    Open();
    if (HasFatalFailure()) return;
    SCCIResult result;
    ASSERT_TRUE(controller_->OpenProject(nullptr, &result));
    const CAXString file("Main::/Proj/src/a.c");
    const CAXString work(PathOf("work").c_str());

    EXPECT_FALSE(controller_->GetFile(nullptr, file, CAXString(), false, &result));
    ASSERT_EQ(services_->Texts().size(), 1u);
    EXPECT_EQ(services_->Texts()[0],
              "You did not specify a directory and there is no working directory set.  \nTo Get files, you must "
              "either select a local directory or set a working directory.");
    // The file lands directly in the given folder as work/a.c, without the Proj/src folders of its
    // repository path.
    ASSERT_TRUE(controller_->GetFile(nullptr, file, work, false, &result)) << result.m_message.GetCString();
    EXPECT_EQ(ReadText(PathOf("work/a.c")), "int a;\n");
    EXPECT_TRUE(controller_->IsLocalFileReadOnly(file, work));
    CAXString local;
    controller_->GetLocalPathFromProviderPath(CAXString("Main::/Proj/src"), local);
    EXPECT_STREQ(local.GetCString(), PathOf("work").c_str()) << "the get remembered its working folder";

    ASSERT_TRUE(controller_->CheckoutFile(nullptr, file, work, CAXString(), 0, 0, &result))
        << result.m_message.GetCString();
    EXPECT_TRUE(controller_->IsFileCheckedOutByMe(file, &result));
    CAXString holder;
    controller_->FileCheckedOutBy(file, holder, &result);
    EXPECT_STREQ(holder.GetCString(), "anna");
    // The local copy still equals the stored version here, so the later true answer comes from the
    // edit.
    EXPECT_FALSE(controller_->IsFileDifferent(file, file, &result));

    WriteText(PathOf("work/a.c"), "int a = 1;\n");
    EXPECT_TRUE(controller_->IsFileDifferent(file, file, &result));
    CAXStringList revisions;
    CNVDateTimeList dates;
    // AddFile stored version 1, so this check-in makes version 2. The call fills revisions and
    // dates with one entry for the one file.
    ASSERT_TRUE(controller_->CheckinFile(nullptr, file, work, CAXString("Fixes #12"), false, false, revisions, dates,
                                         &result))
        << result.m_message.GetCString();
    ASSERT_EQ(revisions.GetCount(), 1);
    EXPECT_STREQ(revisions.GetAt(1)->GetCString(), "2");
    EXPECT_EQ(dates.GetCount(), 1);
    EXPECT_FALSE(controller_->IsFileCheckedOut(file, &result));
    std::string stored;
    ASSERT_TRUE(repository_.ReadVersion("Main", "/Proj/src/a.c", 2, &stored));
    EXPECT_EQ(stored, "int a = 1;\n");

    RecordingSccWindows windows;
    // Starts as true so that the EXPECT_FALSE below proves that the call wrote it.
    bool changed = true;
    ASSERT_TRUE(controller_->DisplaySingleFileHistory(nullptr, file, &changed, &result));
    EXPECT_FALSE(changed);
    // The rows run from the newest version down: row 0 is the check-in made above.
    ASSERT_EQ(windows.rows.size(), 2u);
    EXPECT_EQ(windows.rows[0].version, "2");
    EXPECT_EQ(windows.rows[0].comment, "Fixes #12");
}

// Option 0 puts the stored text back over the edit, option 1 leaves the edit in place, and the
// lock is released either way. Both passes use the same file, so the second also shows that it can
// be checked out again after an undo.
TEST_F(OwnLibraryControllerTest, UndoCheckOutReplacesOrLeavesTheLocalCopy) {
    Open();
    if (HasFatalFailure()) return;
    SCCIResult result;
    ASSERT_TRUE(controller_->OpenProject(nullptr, &result));
    const CAXString file("Main::/Proj/src/b.c");
    const CAXString work(PathOf("work").c_str());
    struct Case {
        int32_t option;
        const char* left;
    };
    for (const Case& c : {Case{0, "int b;\n"}, Case{1, "my edit\n"}}) {
        ASSERT_TRUE(controller_->CheckoutFile(nullptr, file, work, CAXString(), 0, 0, &result))
            << result.m_message.GetCString();
        WriteText(PathOf("work/b.c"), "my edit\n");
        ASSERT_TRUE(controller_->UnCheckoutFile(nullptr, file, c.option, &result)) << result.m_message.GetCString();
        EXPECT_EQ(ReadText(PathOf("work/b.c")), c.left) << c.option;
        EXPECT_TRUE(repository_.LockedBy("Main", "/Proj/src/b.c").empty()) << c.option;
    }
}

TEST(OwnRepositoryTest, NamesThatWouldLeaveTheRepositoryAreRefused) {
    // A step up, a name with a leading dot, a path without its first slash and an empty segment
    // are among the refused forms; a slash at the end is accepted below.
    for (const char* path : {"/a/../b", "/.hidden", "relative", "/a//b", "/a/x,axf", ""})
        EXPECT_FALSE(OwnRepository::IsValidPath(path)) << path;
    for (const char* path : {"/", "/a", "/a/b.c", "/a/"}) EXPECT_TRUE(OwnRepository::IsValidPath(path)) << path;
    // The paths in these tests put "::" between branch and folder, so a colon inside a branch name
    // would make that split unclear.
    for (const char* branch : {"", "..", "a/b", "a:b", ".x"}) EXPECT_FALSE(OwnRepository::IsValidBranch(branch));
}

}  // namespace
