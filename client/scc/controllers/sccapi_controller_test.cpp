// The SCC-API controller as the document makes it, loading real provider
// modules: the scripted module (answers and texts as each test writes them,
// every call recorded) for the Perforce, PVCS, StarTeam and ClearCase
// branches and the module's contract, and the "ComponentSoftware RCS"
// module on Debian's RCS tools for a whole check-out and check-in cycle.
#include "client/scc/controllers/sccapi_controller.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "client/scc/controllers/memory_controls_test_helpers.h"
#include "client/scc/controllers/scc_document_test_fixture.h"
#include "client/scc/modules/rcs_files.h"
#include "client/scc/settings/scc_provider.h"
#include "client/scc/settings/scci_result.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string_list.h"
#include "testing/env.h"
#include "testing/scc_tools.h"

namespace {

using ax::testing::MemoryListBox;
using ax::testing::MemoryTree;
using ax::testing::RecordingSccWindows;

// Splits at each line feed. The one that ends the text adds no empty last entry, so "a\nb\n" gives
// "a" and "b"; an empty line in the middle is kept, and so is a last line without a line feed.
std::vector<std::string> SccApiLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        // Has to come before the step below: npos + 1 wraps to 0, and the loop would start over at
        // the beginning of the text without end.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Steers the scripted module through two environment variables that name files in the test's
// folder: AX_SCC_SCRIPT, the answers it gives, and AX_SCC_LOG, the calls it received. A test
// writes the script, opens a document and then reads the log through Calls.
class ScriptedModuleTest : public ax::testing::SccDocumentTest {
protected:
    void SetUp() override {
        SccDocumentTest::SetUp();
        script_ = std::make_unique<ax::testing::ScopedEnv>("AX_SCC_SCRIPT", PathOf("script").c_str());
        log_ = std::make_unique<ax::testing::ScopedEnv>("AX_SCC_LOG", PathOf("calls").c_str());
    }
    void TearDown() override {
        // The base class tears down first, while both variables are still set, so a module call
        // made during that step would still find its script and its log. The variables are then
        // restored in the reverse order of SetUp.
        SccDocumentTest::TearDown();
        log_.reset();
        script_.reset();
    }
    // Replaces the whole script, so each new text must repeat the lines that still matter, such as
    // Caps. It also takes effect while a project is open: the check-in test changes SccDiff's
    // answer between two calls without opening again.
    void Script(const std::string& text) { WriteText(PathOf("script"), text); }
    // The module's calls of that function, in order.
    std::vector<std::string> Calls(const std::string& function) const {
        // A line counts when the name is followed by "|" or stands alone, so asking for "SccGet"
        // does not also find "SccGetProjPath|...". The log grows over the whole test: the counts
        // include calls made before the last Script or Open.
        std::vector<std::string> found;
        for (const std::string& line : SccApiLines(ReadText(PathOf("calls"))))
            if (line.rfind(function + "|", 0) == 0 || line == function) found.push_back(line);
        return found;
    }
    // The defaults suit most tests; a test passes its own user to try the length limit or its own
    // module to try a load failure. It may be called again within a test to go on with another
    // provider or script.
    void Open(const char* provider, const std::string& user = "anna", const std::string& module = AX_SCC_SCRIPTED_MODULE) {
        OpenDocument("proj", PathOf("project"), user, "pw", provider, module);
    }

    std::unique_ptr<ax::testing::ScopedEnv> script_, log_;
};

TEST_F(ScriptedModuleTest, AModuleThatDoesNotLoadOrLacksAFunctionFailsWithItsCode) {
    struct Case {
        const char* module;
        int32_t code;
        const char* detailPart;
    };
    const Case cases[] = {
        {"/nonexistent/provider.so", 114, "provider.so"},
        {AX_SCC_SCRIPTED_NO_INITIALIZE, 115, "SccInitialize"},
    };
    // Each pass opens a new document with its own module and uses a new result, so a code from the
    // first case cannot pass for that of the second.
    for (const Case& c : cases) {
        Open("StarTeam Source Code Control", "anna", c.module);
        // A fatal assertion inside a helper returns from the helper only, so the test has to stop
        // itself before it uses a controller that may not be there.
        if (HasFatalFailure()) return;
        SCCIResult result;
        EXPECT_FALSE(controller_->OpenProject(nullptr, &result)) << c.module;
        EXPECT_EQ(result.m_code, c.code) << c.module;
        EXPECT_NE(std::string(result.m_detail.GetCString()).find(c.detailPart), std::string::npos)
            << result.m_detail.GetCString();
        EXPECT_FALSE(controller_->IsProviderInitialized());
    }
    // A module with SccInitialize alone loads; each operation it lacks fails.
    Open("StarTeam Source Code Control", "anna", AX_SCC_SCRIPTED_INITIALIZE_ONLY);
    SCCIResult result;
    EXPECT_FALSE(controller_->OpenProject(nullptr, &result));
    EXPECT_EQ(result.m_code, 115);
    // Initializing and opening are separate steps: SccInitialize succeeded, and the provider stays
    // initialized although the open after it failed. In the two cases above the failure came
    // before that point.
    EXPECT_TRUE(controller_->IsProviderInitialized());
}

// Each text is checked before the module is called. The user name is tried at 40 characters
// (refused) and at exactly 31 (accepted), the project location at 300, which is over its buffer's
// 260.
TEST_F(ScriptedModuleTest, TextsLongerThanTheModulesBuffersAreRefusedNotCopied) {
    Script("Caps\t84\n");
    Open("StarTeam Source Code Control", std::string(40, 'u'));
    if (HasFatalFailure()) return;
    SCCIResult result;
    EXPECT_FALSE(controller_->OpenProject(nullptr, &result));
    EXPECT_EQ(result.m_code, 7);
    EXPECT_EQ(std::string(result.m_message.GetCString()),
              "Parameter in SCC method call is invalid: \nThe user name is longer than the provider takes (31 "
              "characters).");
    EXPECT_TRUE(Calls("SccOpenProject").empty()) << "the module never saw the text";

    // The longest name that fits goes through whole.
    controller_->GetConfigurationController()->SetSccUserName(CAXString(std::string(31, 'u').c_str()));
    // With the user name now valid, the open gets as far as the location check. The detail must
    // therefore name the project location and no longer the user name.
    controller_->GetConfigurationController()->SetSccProjectLocation(CAXString(std::string(300, 'p').c_str()));
    EXPECT_FALSE(controller_->OpenProject(nullptr, &result));
    EXPECT_NE(std::string(result.m_detail.GetCString()).find("project location"), std::string::npos);
    controller_->GetConfigurationController()->SetSccProjectLocation(CAXString(PathOf("project").c_str()));
    ASSERT_TRUE(controller_->OpenProject(nullptr, &result)) << result.m_message.GetCString();
    // One call in all: neither the refusal for the user name nor the one for the location reached
    // the module.
    ASSERT_EQ(Calls("SccOpenProject").size(), 1u);
    // The log line holds the function, the user, the project name, an empty field, the location
    // and a closing number. All 31 characters of the user name arrive, so nothing was cut at the
    // limit.
    EXPECT_EQ(Calls("SccOpenProject")[0],
              "SccOpenProject|" + std::string(31, 'u') + "|proj||" + PathOf("project") + "|2");
}

TEST_F(ScriptedModuleTest, PerforceCallsSucceedOnlyWithASuccessCodeAndNoP4Error) {
    // Lines for the same function are used up in order, one for each call. The three check-outs
    // below therefore get 0 with p4's error text, -11 without a text, and 0 with a harmless text.
    Script("SccCheckout\t0\tP4 Error: file(s) not opened for edit\n"
           "SccCheckout\t-11\n"
           "SccCheckout\t0\tfile opened\n");
    Open("Perforce SCM");
    if (HasFatalFailure()) return;
    SCCIResult result;
    ASSERT_TRUE(controller_->OpenProject(nullptr, &result)) << result.m_message.GetCString();
    EXPECT_EQ(Calls("SccHistory").size(), 1u) << "Perforce's open probes with a history of \"blank\"";

    const CAXString file(PathOf("project/a.c").c_str());
    SCCIResult p4Error;
    EXPECT_FALSE(controller_->CheckoutFile(nullptr, file, CAXString(), CAXString("c"), 0, 0, &p4Error));
    EXPECT_EQ(p4Error.m_code, 120);
    EXPECT_STREQ(p4Error.m_message.GetCString(), "P4 Error: file(s) not opened for edit");
    SCCIResult failed;
    EXPECT_FALSE(controller_->CheckoutFile(nullptr, file, CAXString(), CAXString("c"), 0, 0, &failed))
        << "a failure code without p4's text is no success";
    // The module's -11 keeps its own translation, 32. Code 120 is for a success code that p4's
    // error text contradicts, as in the call before.
    EXPECT_EQ(failed.m_code, 32);
    SCCIResult done;
    EXPECT_TRUE(controller_->CheckoutFile(nullptr, file, CAXString(), CAXString("c"), 0, 0, &done));
    EXPECT_EQ(done.m_code, 0);
}

TEST_F(ScriptedModuleTest, CheckInSendsABlankForAnEmptyCommentAndKeepsTheFileOutWhenAsked) {
    // Caps is read as hexadecimal. SccDiff's 6 makes the file count as changed, which the check-in
    // needs: with the 0 scripted further down, the controller stops before it calls SccCheckin.
    Script("Caps\t8c\nSccDiff\t6\nSccCheckin\t0\tChecked in new revision 1.5; done\n");
    Open("StarTeam Source Code Control");
    if (HasFatalFailure()) return;
    SCCIResult result;
    ASSERT_TRUE(controller_->OpenProject(nullptr, &result));
    const CAXString file(PathOf("project/a.c").c_str());
    CAXStringList revisions;
    CNVDateTimeList dates;
    ASSERT_TRUE(controller_->CheckinFile(nullptr, file, CAXString(), CAXString(), true, false, revisions, dates, &result));
    ASSERT_EQ(Calls("SccCheckin").size(), 1u);
    // The empty comment arrives as a single blank between the bars. The last field, 4096 (0x1000),
    // is the option that keepCheckedOut = true turns into.
    EXPECT_EQ(Calls("SccCheckin")[0], "SccCheckin|" + PathOf("project/a.c") + "| |4096");
    // The lists get an entry for the file even when no revision is known, so revisions and dates
    // stay in step. The "1.5" in the module's text is not picked up for StarTeam. GetAt counts
    // from 1.
    ASSERT_EQ(revisions.GetCount(), 1);
    EXPECT_STREQ(revisions.GetAt(1)->GetCString(), "") << "StarTeam reports no revision";
    EXPECT_EQ(dates.GetCount(), 1);

    // An unchanged file is not checked in.
    Script("Caps\t8c\nSccDiff\t0\n");
    SCCIResult unchanged;
    EXPECT_FALSE(controller_->CheckinFile(nullptr, file, CAXString(), CAXString("c"), false, false, revisions, dates,
                                          &unchanged));
    EXPECT_EQ(unchanged.m_code, 34);
    // Still the one call from the first check-in, as the log is not cleared: the refused check-in
    // compared the file and went no further.
    EXPECT_EQ(Calls("SccCheckin").size(), 1u);
}

TEST_F(ScriptedModuleTest, StarTeamListsItsTreeAndClearCaseReportsDynamicViews) {
    ::mkdir(PathOf("project").c_str(), 0755);
    // The List lines are the files the module reports. The test creates neither src nor a.c and
    // b.c on disk, so the tree and the file list below can come from the module's answer alone.
    Script("Caps\t2000080\nList\t" + PathOf("project") + "/src/a.c\nList\t" + PathOf("project") + "/src/b.c\n");
    Open("StarTeam Source Code Control");
    if (HasFatalFailure()) return;
    SCCIResult result;
    ASSERT_TRUE(controller_->OpenProject(nullptr, &result));
    // The tree is filled from the configured project paths, so without this one it would stay
    // empty. Only src is configured, hence the single line expected below.
    controller_->GetConfigurationController()->AddProjectPath(CAXString((PathOf("project") + "/src").c_str()));
    MemoryTree tree;
    controller_->PopulateSourceDirectoryTreeForAttach(false, &tree, &result);
    EXPECT_EQ(result.m_code, 0) << result.m_message.GetCString();
    // Local paths show from the root folder on, without their first "/".
    EXPECT_EQ(tree.Lines(), std::vector<std::string>{(PathOf("project") + "/src").substr(1)});
    MemoryListBox files;
    controller_->PopulateSourceFilesForAttach(&files, CAXString((PathOf("project") + "/src").c_str()), &result);
    // The list box shows bare names; the folder is the one passed in the call.
    EXPECT_EQ(files.items, (std::vector<std::string>{"a.c", "b.c"}));

    Script("SccOpenProject\t-15\n");
    Open("ClearCase");
    SCCIResult refused;
    EXPECT_FALSE(controller_->OpenProject(nullptr, &refused));
    EXPECT_EQ(refused.m_code, 103) << "ClearCase's -15 reads as a project that did not open";

    // Status 1 makes the file a controlled one. SccGet then fails with -13 and a text saying that
    // Get works in snapshot views only, which the controller reports as code 126.
    Script("Caps\t80\nStatus\t1\nSccGet\t-13\tThe Get operation is available only in snapshot views\n");
    Open("ClearCase");
    ASSERT_TRUE(controller_->OpenProject(nullptr, &result));
    SCCIResult dynamic;
    EXPECT_FALSE(controller_->GetFile(nullptr, CAXString(PathOf("project/a.c").c_str()), CAXString(), false, &dynamic));
    EXPECT_EQ(dynamic.m_code, 126);
}

TEST_F(ScriptedModuleTest, HistoryRowsTheModuleReportsFillTheHistoryWindow) {
    // A History line holds version, user, date, action and comment, separated by tabs.
    // SccHistory's 5 is a success code that also says the file has changed, so the call returns
    // true and sets changed.
    Script("Caps\t88\nHistory\t3\tanna\t2024-05-01\tChecked in\tFixes 7\nHistory\t2\tbob\t2024-04-01\tAdded\tfirst\n"
           "SccHistory\t5\n");
    Open("StarTeam Source Code Control");
    if (HasFatalFailure()) return;
    // Nothing passes this object to the controller: it takes the place of the history window while
    // it lives, so it must exist before the history is asked for.
    RecordingSccWindows windows;
    SCCIResult result;
    ASSERT_TRUE(controller_->OpenProject(nullptr, &result));
    bool changed = false;
    ASSERT_TRUE(controller_->DisplaySingleFileHistory(nullptr, CAXString("/p/a.c"), &changed, &result));
    EXPECT_TRUE(changed) << "code 5 asks for a reload";
    EXPECT_EQ(windows.shown, 1);
    ASSERT_EQ(windows.rows.size(), 2u);
    EXPECT_EQ(windows.rows[0].version, "3");
    EXPECT_EQ(windows.rows[0].action, "Checked in");
    EXPECT_EQ(windows.rows[1].comment, "first");

    // 0x80 lacks the bit 0x8 that the 0x88 above has. Without it the controller answers code 4 and
    // the history is not shown.
    Script("Caps\t80\n");
    Open("StarTeam Source Code Control");
    ASSERT_TRUE(controller_->OpenProject(nullptr, &result));
    SCCIResult unsupported;
    EXPECT_FALSE(controller_->DisplaySingleFileHistory(nullptr, CAXString("/p/a.c"), &changed, &unsupported));
    EXPECT_EQ(unsupported.m_code, 4) << "without the history capability";
}

// ---------------------------------------------------------------- the RCS module

class RcsModuleTest : public ax::testing::SccDocumentTest {
protected:
    // Builds a real RCS project: a controlled file at the top and one in src, each at revision
    // 1.1, and an uncontrolled notes.txt. The RCS folders are made before the first ci, which
    // stores its ",v" files there when they exist and beside the working files when they don't.
    void SetUp() override {
        SccDocumentTest::SetUp();
        project_ = PathOf("proj");
        ::mkdir(project_.c_str(), 0755);
        ::mkdir((project_ + "/src").c_str(), 0755);
        ::mkdir((project_ + "/src/RCS").c_str(), 0755);
        ::mkdir((project_ + "/RCS").c_str(), 0755);
        for (const char* file : {"readme.txt", "src/main.c"}) {
            WriteText(project_ + "/" + file, std::string("first of ") + file + "\n");
            const std::string path = project_ + "/" + file;
            const size_t slash = path.rfind('/');
            ax::scc::RcsToolRun run;
            // ci runs in the file's own folder with the bare name, so "src/main.c" becomes
            // "main.c" in proj/src. -u leaves an unlocked, read-only working file, where a plain
            // ci would remove it, and -t-initial supplies the description that ci would otherwise
            // ask for.
            ASSERT_TRUE(ax::scc::RunRcsTool("ci", {"-q", "-u", "-t-initial", path.substr(slash + 1)}, "", path.substr(0, slash),
                                            &run));
            ASSERT_EQ(run.exitCode, 0) << run.errors;
        }
        WriteText(project_ + "/src/notes.txt", "not controlled\n");
        InstallProvider("ComponentSoftware RCS", AX_SCC_RCS_MODULE);
        OpenDocument("", project_, "", "", "ComponentSoftware RCS", AX_SCC_RCS_MODULE);
    }
    // The controller names files by their full local paths, so tests give the part below the
    // project folder, such as "src/main.c".
    CAXString File(const char* name) const { return CAXString((project_ + "/" + name).c_str()); }

    std::string project_;
};

// One file goes through the whole cycle, and each step relies on the state the one before it left:
// open, list, check out, a refused check-in, an edit, a check-in and the history.
TEST_F(RcsModuleTest, AFileIsCheckedOutChangedAndCheckedInWithItsNewRevision) {
    if (HasFatalFailure()) return;
    SCCIResult result;
    ASSERT_TRUE(controller_->OpenProject(nullptr, &result)) << result.m_message.GetCString();
    // A successful open leaves 104 here, not 0. Success has to be read from the return value, not
    // from the code.
    EXPECT_EQ(result.m_code, 104);
    EXPECT_TRUE(controller_->IsFileControlled(File("src/main.c"), &result));
    EXPECT_FALSE(controller_->IsFileControlled(File("src/notes.txt"), &result));

    controller_->GetConfigurationController()->AddProjectPath(CAXString(project_.c_str()));
    MemoryTree tree;
    controller_->PopulateSourceDirectoryTreeForAttach(false, &tree, &result);
    EXPECT_EQ(result.m_code, 0) << result.m_message.GetCString();
    // The two entries are the project folder and src; the RCS folders that hold the ",v" files do
    // not show up.
    ASSERT_EQ(tree.GetCount(), 2) << ::testing::PrintToString(tree.Lines());
    EXPECT_EQ(tree.Lines()[0], project_) << "the project folder's whole path, with its leading /";
    MemoryListBox files;
    controller_->PopulateSourceFilesForAttach(&files, CAXString((project_ + "/src").c_str()), &result);
    EXPECT_EQ(files.items, std::vector<std::string>{"main.c"}) << "only controlled files are listed";

    ASSERT_TRUE(controller_->CheckoutFile(nullptr, File("src/main.c"), CAXString(), CAXString(), 0, 0, &result))
        << result.m_message.GetCString();
    EXPECT_TRUE(controller_->IsFileCheckedOutByMe(File("src/main.c"), &result));
    EXPECT_FALSE(controller_->IsLocalFileReadOnly(File("src/main.c"), CAXString()));
    CAXString holder;
    // The return value is ignored on purpose, since this method reports through the text alone.
    controller_->FileCheckedOutBy(File("src/main.c"), holder, &result);
    EXPECT_STREQ(holder.GetCString(), "current user");

    CAXStringList revisions;
    CNVDateTimeList dates;
    // The refusal with code 34 leaves the file checked out, so the real check-in below needs no
    // new check-out, just a changed text.
    SCCIResult unchanged;
    EXPECT_FALSE(controller_->CheckinFile(nullptr, File("src/main.c"), CAXString(), CAXString("x"), false, false,
                                          revisions, dates, &unchanged));
    EXPECT_EQ(unchanged.m_code, 34);

    WriteText(project_ + "/src/main.c", "first of src/main.c\nfixed\n");
    ASSERT_TRUE(controller_->CheckinFile(nullptr, File("src/main.c"), CAXString(), CAXString("Fixes the crash"), false,
                                         false, revisions, dates, &result))
        << result.m_message.GetCString();
    ASSERT_EQ(revisions.GetCount(), 1);
    EXPECT_STREQ(revisions.GetAt(1)->GetCString(), "1.2");
    // With keepCheckedOut false the check-in gives up the lock and makes the local file read-only
    // again.
    EXPECT_FALSE(controller_->IsFileCheckedOutByMe(File("src/main.c"), &result));
    EXPECT_TRUE(controller_->IsLocalFileReadOnly(File("src/main.c"), CAXString()));

    RecordingSccWindows windows;
    bool changed = false;
    ASSERT_TRUE(controller_->DisplaySingleFileHistory(nullptr, File("src/main.c"), &changed, &result));
    // Newest first: the check-in made here, then the 1.1 from SetUp.
    ASSERT_EQ(windows.rows.size(), 2u);
    EXPECT_EQ(windows.rows[0].version, "1.2");
    EXPECT_EQ(windows.rows[0].comment, "Fixes the crash");
    EXPECT_EQ(windows.rows[1].version, "1.1");
}

TEST_F(RcsModuleTest, UndoCheckOutReplacesOrKeepsTheLocalFile) {
    if (HasFatalFailure()) return;
    SCCIResult result;
    ASSERT_TRUE(controller_->OpenProject(nullptr, &result));
    struct Case {
        int32_t option;
        const char* left;
    };
    // Option 0 puts the checked-in text back, option 1 keeps the user's edit. The order matters:
    // the file is left with "my edit", which the last part of the test builds on.
    const Case cases[] = {{0, "first of readme.txt\n"}, {1, "my edit\n"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(controller_->CheckoutFile(nullptr, File("readme.txt"), CAXString(), CAXString(), 0, 0, &result));
        WriteText(project_ + "/readme.txt", "my edit\n");
        ASSERT_TRUE(controller_->UnCheckoutFile(nullptr, File("readme.txt"), c.option, &result))
            << c.option << " " << result.m_message.GetCString();
        EXPECT_EQ(ReadText(project_ + "/readme.txt"), c.left) << c.option;
        EXPECT_FALSE(controller_->IsFileCheckedOut(File("readme.txt"), &result)) << c.option;
        struct stat st {};
        // The backup would carry the file's name with its extension replaced, readme.axpro_1 for
        // readme.txt. A stat that fails shows that it is gone.
        EXPECT_NE(::stat((project_ + "/readme.axpro_1").c_str(), &st), 0) << "no backup stays";
    }
    // Undoing what is not checked out leaves the file as it is: the module
    // says so, and the file is not checked out afterwards either.
    SCCIResult notOut;
    // Option 0 is the one that would overwrite the file. That "my edit" survives shows that
    // nothing was fetched, though the call returns true with code 31.
    EXPECT_TRUE(controller_->UnCheckoutFile(nullptr, File("readme.txt"), 0, &notOut));
    EXPECT_EQ(notOut.m_code, 31);
    EXPECT_EQ(ReadText(project_ + "/readme.txt"), "my edit\n") << "the user's file is not lost";
}

// Files whose names RCS's tools would take for options: each operation
// works on the file it is given and on no other, and a comment's line break
// is kept, as rlog shows.
TEST_F(RcsModuleTest, ANameThatLooksLikeAnOptionIsTheChosenFileAndNothingElse) {
    if (HasFatalFailure()) return;
    // Read as options, "-l" would ask for a lock, "-rf.txt" for revision "f.txt" and "--help" for
    // the usage text. "other.txt" is a plain neighbour that must stay untouched.
    const char* const names[] = {"-l", "-rf.txt", "--help", "other.txt"};
    for (const char* name : names) {
        WriteText(project_ + "/" + name, std::string("first of ") + name + "\n");
        ax::scc::RcsToolRun run;
        // The "./" in front keeps the tool from reading the name as an option.
        ASSERT_TRUE(ax::scc::RunRcsTool("ci", {"-q", "-u", "-t-initial", std::string("./") + name}, "", project_, &run));
        ASSERT_EQ(run.exitCode, 0) << run.errors;
    }
    // rlog's view of a working file: its head revision and its newest log message.
    auto head = [this](const char* name, std::string* message) {
        ax::scc::RcsToolRun run;
        // -r without a number limits rlog to the latest revision, so the first date line belongs
        // to the newest message. When rlog fails, the returned text matches no revision, and the
        // failed comparison prints rlog's own errors.
        if (!ax::scc::RunRcsTool("rlog", {"-r", std::string("./") + name}, "", project_, &run) || run.exitCode != 0)
            return std::string("rlog failed: ") + run.errors;
        const std::string& text = run.output;
        const size_t at = text.find("head: ");
        const size_t date = text.find("\ndate: ");
        if (message != nullptr && date != std::string::npos) {
            // The message begins on the line after the "date: " line and runs up to the row of "="
            // that closes rlog's output, so its inner line breaks are kept. For the head, "head:
            // 1.2" gives "1.2", the text after those 6 characters.
            const size_t start = text.find('\n', date + 1) + 1;
            *message = text.substr(start, text.find("\n=====", start) - start);
        }
        return at == std::string::npos ? std::string() : text.substr(at + 6, text.find('\n', at) - at - 6);
    };
    SCCIResult result;
    ASSERT_TRUE(controller_->OpenProject(nullptr, &result)) << result.m_message.GetCString();

    ASSERT_TRUE(controller_->CheckoutFile(nullptr, File("-l"), CAXString(), CAXString(), 0, 0, &result))
        << result.m_message.GetCString();
    for (const char* name : names)
        EXPECT_EQ(controller_->IsFileCheckedOutByMe(File(name), &result), std::string(name) == "-l") << name;
    WriteText(project_ + "/-l", "first of -l\nfixed\n");
    // A change the user made to another file (RCS left it read-only).
    ::chmod((project_ + "/other.txt").c_str(), 0644);
    // This file is not checked out, so its edit exists only on disk. A check-in or undo that
    // reached beyond its own file could overwrite it, which the later reads of other.txt would
    // show.
    WriteText(project_ + "/other.txt", "my own change\n");
    CAXStringList revisions;
    CNVDateTimeList dates;
    ASSERT_TRUE(controller_->CheckinFile(nullptr, File("-l"), CAXString(), CAXString("Fixes the option\nsecond line"),
                                         false, false, revisions, dates, &result))
        << result.m_message.GetCString();
    std::string message;
    EXPECT_EQ(head("-l", &message), "1.2");
    EXPECT_EQ(message, "Fixes the option\nsecond line");
    for (const char* name : {"-rf.txt", "--help", "other.txt"}) EXPECT_EQ(head(name, nullptr), "1.1") << name;
    EXPECT_EQ(ReadText(project_ + "/other.txt"), "my own change\n");

    // The history of "-rf.txt", not an rlog of revision "f.txt".
    RecordingSccWindows windows;
    bool changed = false;
    ASSERT_TRUE(controller_->DisplaySingleFileHistory(nullptr, File("-rf.txt"), &changed, &result))
        << result.m_message.GetCString();
    ASSERT_EQ(windows.rows.size(), 1u);
    EXPECT_EQ(windows.rows[0].version, "1.1");

    // Undoing the check-out of "--help" puts back that file alone.
    ASSERT_TRUE(controller_->CheckoutFile(nullptr, File("--help"), CAXString(), CAXString(), 0, 0, &result));
    WriteText(project_ + "/--help", "scribbled\n");
    ASSERT_TRUE(controller_->UnCheckoutFile(nullptr, File("--help"), 0, &result)) << result.m_message.GetCString();
    EXPECT_EQ(ReadText(project_ + "/--help"), "first of --help\n");
    EXPECT_FALSE(controller_->IsFileCheckedOut(File("--help"), &result));
    EXPECT_EQ(ReadText(project_ + "/other.txt"), "my own change\n");
}

// A file imported through CVS keeps a default branch (1.1.1) in its RCS
// file: RCS checks it out from that branch and grows it, so the revision a
// check-in made, in the module's answer, the Fixed Revisions and the
// history, is the branch's new one, not the trunk's head.
TEST_F(RcsModuleTest, AFileWithADefaultBranchRecordsTheRevisionTheCheckInMade) {
    if (HasFatalFailure()) return;
    ax::testing::CvsTestRepository repository;
    ASSERT_TRUE(repository.Init(PathOf("cvsroot")));
    ASSERT_TRUE(repository.Import("vendor", {{"imported.c", "as the vendor shipped it\n"}}, PathOf("import")));
    std::ifstream imported(PathOf("cvsroot/vendor/imported.c,v"), std::ios::binary);
    // The check-ins grow this copy in the project's RCS folder, not the repository's file. The
    // output stream is a temporary, closed at the end of the statement, so the copy is complete
    // before co reads it.
    std::ofstream(project_ + "/src/RCS/imported.c,v", std::ios::binary) << imported.rdbuf();
    ax::scc::RcsToolRun run;
    ASSERT_TRUE(ax::scc::RunRcsTool("co", {"-q", "imported.c"}, "", project_ + "/src", &run) && run.exitCode == 0)
        << run.errors;
    SCCIResult result;
    ASSERT_TRUE(controller_->OpenProject(nullptr, &result)) << result.m_message.GetCString();
    for (const char* revision : {"1.1.1.2", "1.1.1.3"}) {
        SCOPED_TRACE(revision);
        ASSERT_TRUE(controller_->CheckoutFile(nullptr, File("src/imported.c"), CAXString(), CAXString(), 0, 0, &result))
            << result.m_message.GetCString();
        WriteText(project_ + "/src/imported.c", std::string("changed for ") + revision + "\n");
        CAXStringList revisions;
        CNVDateTimeList dates;
        ASSERT_TRUE(controller_->CheckinFile(nullptr, File("src/imported.c"), CAXString(), CAXString("Local fix"),
                                             false, false, revisions, dates, &result))
            << result.m_message.GetCString();
        ASSERT_EQ(revisions.GetCount(), 1);
        EXPECT_STREQ(revisions.GetAt(1)->GetCString(), revision);
    }
    RecordingSccWindows windows;
    bool changed = false;
    ASSERT_TRUE(controller_->DisplaySingleFileHistory(nullptr, File("src/imported.c"), &changed, &result));
    std::vector<std::string> fixes;
    // The comment picks out the two check-ins made here from the revisions that came with the
    // import.
    for (const auto& row : windows.rows)
        if (row.comment == "Local fix") fixes.push_back(row.version);
    EXPECT_EQ(fixes, (std::vector<std::string>{"1.1.1.3", "1.1.1.2"}));
    EXPECT_EQ(windows.rows.size(), 4u) << "the trunk's 1.1 and the vendor's 1.1.1.1 too";
    EXPECT_EQ(ReadText(PathOf("cvsroot/vendor/imported.c,v")).find("1.1.1.2"), std::string::npos)
        << "the repository's file is not the project's";
}

TEST_F(RcsModuleTest, AProjectWithoutItsFolderDoesNotOpen) {
    if (HasFatalFailure()) return;
    // "gone" is never created, so the location is well-formed but names no folder.
    controller_->GetConfigurationController()->SetSccProjectLocation(CAXString(PathOf("gone").c_str()));
    SCCIResult result;
    EXPECT_FALSE(controller_->OpenProject(nullptr, &result));
    EXPECT_EQ(result.m_code, 103);
    EXPECT_NE(std::string(result.m_detail.GetCString()).find("does not exist"), std::string::npos);
    controller_->GetConfigurationController()->SetSccProjectLocation(CAXString());
    // The result still holds what the first open left, so only the return value is tested here.
    EXPECT_FALSE(controller_->OpenProject(nullptr, &result)) << "no location: not even asked";
}

}  // namespace
