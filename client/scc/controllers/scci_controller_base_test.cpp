// The controller interface's own operations on real files (read-only
// state, deleting local copies), its settings and status cache, the paths of
// tree items, and the undo check-out options on real files: Leave never
// loses a file that has no backup.
#include "client/scc/controllers/scci_controller_base.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "client/scc/controllers/cmdline_controller.h"
#include "client/scc/controllers/memory_controls_test_helpers.h"
#include "client/scc/controllers/undo_checkout_options.h"
#include "client/scc/settings/scc_local_settings.h"
#include "client/scc/settings/scc_provider.h"
#include "foundation/values/ax_string_list.h"
#include "testing/temp_folder.h"

namespace {

using ax::testing::MemoryTree;

// Uses lstat, so a symbolic link counts as present even when its target is gone.
bool SccExists(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

// A file that cannot be opened reads as an empty string, so a comparison with non-empty text also
// proves that the file exists.
std::string SccRead(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A CVS controller: its provider paths are local paths.
std::unique_ptr<CSCCIMasterController_CmdLineApi> LocalController() {
    auto controller = std::make_unique<CSCCIMasterController_CmdLineApi>();
    // With local provider paths the tests can pass files of the temporary folder directly and
    // leave the local folder argument empty.
    controller->GetConfigurationController()->SelectProvider(kSccCvs, true);
    return controller;
}

class ControllerFilesTest : public ax::testing::TempFolderTest {};

// Follows one file through both ways of finding a local copy: from the provider path alone, and
// from a local folder plus the file name. The steps build on each other, as the file made
// read-only first is the one deleted later.
TEST_F(ControllerFilesTest, LocalCopiesAreReadOnlyOrWritableAndDeletedEvenWhenReadOnly) {
    auto controller = LocalController();
    const std::string file = Put("a.c", "text");
    const CAXString path(file.c_str());
    EXPECT_FALSE(controller->IsLocalFileReadOnly(path, CAXString()));
    EXPECT_TRUE(controller->MakeLocalFileReadOnly(path, CAXString(), true));
    EXPECT_TRUE(controller->IsLocalFileReadOnly(CAXString("/elsewhere/a.c"), CAXString(dir_.c_str())))
        << "the local folder and the provider path's file name";

    const std::string missing = PathOf("missing.c");
    EXPECT_FALSE(controller->IsLocalFileReadOnly(CAXString(missing.c_str()), CAXString()));
    EXPECT_FALSE(controller->MakeLocalFileReadOnly(CAXString(missing.c_str()), CAXString(), false));
    EXPECT_FALSE(SccExists(missing)) << "nothing is created";

    // The folder ends in "/", so the mode change goes through a path with a doubled separator and
    // the removal through one with a single separator. Both must reach the same file.
    controller->DeleteLocalFile(CAXString("/provider/a.c"), CAXString((dir_ + "/").c_str()));
    EXPECT_FALSE(SccExists(file)) << "a read-only copy goes too";

    // The base's handling after an undo deletes only after a successful one.
    const std::string b = Put("b.c", "b");
    CAXStringList list;
    list.AddText(b.c_str());
    // The failed undo has to come first, since the successful one removes the file that both calls
    // are given.
    controller->HandleUnCheckoutOptions(nullptr, list, 2, false);
    EXPECT_TRUE(SccExists(b));
    controller->HandleUnCheckoutOptions(nullptr, list, 2, true);
    EXPECT_FALSE(SccExists(b));
}

TEST_F(ControllerFilesTest, SettingsOwnershipProjectPathsAndTheStatusCache) {
    auto controller = LocalController();
    EXPECT_EQ(controller->GetProjectPathCount(), 0) << "no path list attached";
    // The limits are read while a controller exists because the base constructor is what calls
    // StoreSccUserFieldLimits.
    EXPECT_EQ(GetSccUserFieldLimit(kSccSourceSafe), 31);
    EXPECT_EQ(GetSccUserFieldLimit(kSccCvs), 64);
    EXPECT_EQ(GetSccUserFieldLimit(kSccStarTeam), 0);

    // Settings the controller does not own outlive it (the sanitizer would
    // report a second delete or a leak).
    CSccLocalSettings outside;
    // This call deletes the settings object the controller made for itself, which it still owns at
    // this point.
    controller->SetConfigurationController(&outside, false);
    CSccLocalSettings another;
    // Ownership is now off, so replacing the first local object must leave it alone; deleting it
    // would free memory on the stack.
    controller->SetConfigurationController(&another, false);
    EXPECT_EQ(controller->GetConfigurationController(), &another);
    // Both local objects are declared after the controller and so are destroyed before it. Handing
    // over a heap object last means the controller holds no pointer to a dead local, and its
    // destructor frees the new one.
    controller->SetConfigurationController(new CSccLocalSettings(), true);

    controller->CacheStatus(CAXString("/w/a.c"), 0x2, CAXString("current user"));
    EXPECT_FALSE(controller->FindCachedStatus(CAXString("/w/a.c"), nullptr, nullptr)) << "caching is off";
    controller->MarkStatusCurrent();
    controller->CacheStatus(CAXString("/w/a.c"), 0x2, CAXString("current user"));
    int32_t status = 0;
    CAXString holder;
    // Both outputs are requested here, while the other lookups pass null for each and learn only
    // whether an entry exists.
    ASSERT_TRUE(controller->FindCachedStatus(CAXString("/w/a.c"), &status, &holder));
    EXPECT_EQ(status, 0x2);
    EXPECT_STREQ(holder.GetCString(), "current user");
    controller->ClearStatusCache();
    EXPECT_FALSE(controller->IsStatusCurrent());
    EXPECT_FALSE(controller->FindCachedStatus(CAXString("/w/a.c"), nullptr, nullptr));
}

// Records which items were asked for their children and gives each two.
class TwoChildrenTree : public CSourceTreeControllerBase {
public:
    using CSourceTreeControllerBase::CSourceTreeControllerBase;
    // Adds children without checking for existing ones, so a second request for the same item
    // would show up both in the list of paths and in the tree's item count.
    void PopulateChildren(SccTreeControl* tree, SccTreeItem item, const CAXString& path, SCCIResult*) override {
        asked.emplace_back(path.GetCString());
        tree->InsertItem(CAXString("x"), item);
        tree->InsertItem(CAXString("y"), item);
    }
    std::vector<std::string> asked;
};

TEST(CSourceTreeControllerBaseTest, ItemPathsUseTheProvidersSeparator) {
    MemoryTree tree;
    // The top folder's text ends in "/" on purpose: it shows whether a path treats either
    // separator as an ending or only the provider's own.
    const SccTreeItem top = tree.InsertItem(CAXString("//depot/"), kSccTreeTop);
    const SccTreeItem main = tree.InsertItem(CAXString("main"), top);
    const SccTreeItem src = tree.InsertItem(CAXString("src"), main);
    struct Case {
        int32_t type;
        const char* branch;
        const char* itemPath;
    };
    for (const Case& c : {Case{kSccPerforce, "//depot/main/src", "//depot/main/src/"},
                          Case{kSccClearCase, "//depot/main\\src", "//depot/\\main\\src\\"},
                          Case{kSccStarTeam, "//depot/main\\src", "//depot/\\main\\src"},
                          Case{kSccSourceOffSite, "//depot/main\\src", "//depot/main/src/"}}) {
        // The provider type is fixed at construction, so each case needs its own controller; the
        // tree is only read and can be shared.
        TwoChildrenTree controller(c.type);
        EXPECT_STREQ(controller.GetCompletePathBranch(&tree, src).GetCString(), c.branch) << c.type;
        EXPECT_STREQ(controller.GetItemPath(&tree, src).GetCString(), c.itemPath) << c.type;
        EXPECT_TRUE(controller.GetCompletePathBranch(&tree, kSccTreeTop).IsEmpty());
    }

    // Opening an item fills its children and theirs: one level more than opened.
    MemoryTree lazy;
    const SccTreeItem root = lazy.InsertItem(CAXString("//depot"), kSccTreeTop);
    TwoChildrenTree controller(kSccPerforce);
    EXPECT_TRUE(controller.PopulateLeaves(&lazy, root, nullptr));
    // The opened item is filled first, then its new children x and y in sibling order. Their own
    // children are not asked for, which keeps the tree one level ahead.
    EXPECT_EQ(controller.asked, (std::vector<std::string>{"//depot/", "//depot/x/", "//depot/y/"}));
    // One root, its two children and two more below each of those: 1 + 2 + 4 = 7.
    EXPECT_EQ(lazy.GetCount(), 7);
    EXPECT_FALSE(controller.PopulateLeaves(nullptr, root, nullptr));

    controller.SetRoot(CAXString("//depot"));
    CAXString stripped;
    EXPECT_TRUE(controller.StripRoot(CAXString("//depot/main"), stripped));
    EXPECT_STREQ(stripped.GetCString(), "/main");
    // Both occurrences are removed, so the count is 2 and the answer is false, although the output
    // is still written.
    EXPECT_FALSE(controller.StripRoot(CAXString("//depot//depot"), stripped)) << "two occurrences";
}

class UndoCheckoutFilesTest : public ax::testing::TempFolderTest {
protected:
    // Turns bare names into full paths in the temporary folder. The order matters, since the tests
    // expect a file's position in the list, starting at 1, as the number in its backup name.
    void Files(CAXStringList& list, std::initializer_list<const char*> names) {
        for (const char* name : names) list.AddText(PathOf(name).c_str());
    }
};

TEST_F(UndoCheckoutFilesTest, LeaveMovesFilesAsideAndBack) {
    auto controller = LocalController();
    Put("main.cpp", "my edit");
    Put("readme", "notes");
    CAXStringList files;
    Files(files, {"main.cpp", "readme"});
    CSccUndoCheckoutFilesA undo;
    // Option 1 moves the files away before the undo, so the provider can write its own copy
    // without touching the user's edits. The extension gives way to the suffix: main.cpp, first in
    // the list, becomes main.axpro_1.
    undo.HandlePreUnCheckoutOptions(*controller, files, 1);
    EXPECT_EQ(undo.m_localDirectories.GetCount(), 2);
    EXPECT_TRUE(SccExists(PathOf("main.axpro_1")));
    EXPECT_TRUE(SccExists(PathOf(".axpro_2"))) << "a name without a dot has an empty base name";
    EXPECT_FALSE(SccExists(PathOf("main.cpp")));

    // The undo succeeded and left the provider's copy: it goes, the user's comes back.
    Put("main.cpp", "provider's copy");
    undo.HandleUnCheckoutOptions(*controller, nullptr, files, 1, true);
    EXPECT_EQ(SccRead(PathOf("main.cpp")), "my edit");
    EXPECT_EQ(SccRead(PathOf("readme")), "notes");
    // The name has to be free again for the next round, because a backup name already in use stops
    // the backup step.
    EXPECT_FALSE(SccExists(PathOf("main.axpro_1")));

    // A failed undo deletes nothing and restores the files the same way.
    undo.HandlePreUnCheckoutOptions(*controller, files, 1);
    // No provider's copy was written this time, so the files come back to empty places. The same
    // undo object serves both rounds.
    undo.HandleUnCheckoutOptions(*controller, nullptr, files, 1, false);
    EXPECT_EQ(SccRead(PathOf("main.cpp")), "my edit");
    EXPECT_EQ(SccRead(PathOf("readme")), "notes");
}

TEST_F(UndoCheckoutFilesTest, LeaveNeverDeletesAFileThatHasNoBackup) {
    auto controller = LocalController();
    Put("a.c", "first");
    Put("b.c", "second");
    // Something else already holds the backup name of the first file: no
    // backup can be made for it, nor (the step ends) for the second.
    Put("a.axpro_1", "somebody's");
    CAXStringList files;
    Files(files, {"a.c", "b.c"});
    CSccUndoCheckoutFilesA undo;
    undo.HandlePreUnCheckoutOptions(*controller, files, 1);
    // Reporting success is the dangerous case: Leave then removes the provider's copy before
    // restoring, and here the files in place are still the user's only ones.
    undo.HandleUnCheckoutOptions(*controller, nullptr, files, 1, true);
    EXPECT_EQ(SccRead(PathOf("a.c")), "first");
    EXPECT_EQ(SccRead(PathOf("b.c")), "second");
    EXPECT_EQ(SccRead(PathOf("a.axpro_1")), "somebody's");
}

TEST_F(UndoCheckoutFilesTest, DeleteAndOtherOptions) {
    auto controller = LocalController();
    Put("a.c", "a");
    CAXStringList files;
    Files(files, {"a.c"});
    CSccUndoCheckoutFilesA undo;
    // Nothing may be deleted in this first step, because the outcome of the undo is not known yet.
    undo.HandlePreUnCheckoutOptions(*controller, files, 2);
    undo.HandleUnCheckoutOptions(*controller, nullptr, files, 2, false);
    EXPECT_TRUE(SccExists(PathOf("a.c"))) << "a failed undo deletes nothing";
    undo.HandleUnCheckoutOptions(*controller, nullptr, files, 2, true);
    EXPECT_FALSE(SccExists(PathOf("a.c")));

    Put("a.c", "a");
    undo.HandlePreUnCheckoutOptions(*controller, files, 3);
    // An option outside 0 to 2 still records the file's directory but makes no backup, so the step
    // after the undo has nothing to restore or delete.
    EXPECT_EQ(undo.m_localDirectories.GetCount(), 1);
    EXPECT_EQ(undo.m_backups.GetCount(), 0);
    undo.HandleUnCheckoutOptions(*controller, nullptr, files, 3, true);
    EXPECT_TRUE(SccExists(PathOf("a.c")));
}

// Variant B takes no controller in either step and works on the listed paths themselves. One
// object runs through the options in turn, so each round must leave the backup name free for the
// next.
TEST_F(UndoCheckoutFilesTest, VariantBCopiesAsideAndRestoresOnlyWhereItCan) {
    Put("main.cpp", "mine");
    CAXStringList files;
    Files(files, {"main.cpp"});
    CSccUndoCheckoutFilesB undo;
    // Replace, undo failed: the restore finds the file still in place, and
    // the copy stays on disk.
    undo.HandlePreUnCheckoutOptions(files, 0);
    // For option 0 the file is copied, not moved: the backup holds the text while main.cpp stays
    // in place.
    EXPECT_EQ(SccRead(PathOf("main.axpro_1")), "mine");
    undo.HandlePostUnCheckoutOptions(files, 0, false);
    EXPECT_EQ(SccRead(PathOf("main.cpp")), "mine");
    EXPECT_TRUE(SccExists(PathOf("main.axpro_1")));
    ::unlink(PathOf("main.axpro_1").c_str());

    // Delete, undo succeeded: no copy of the file remains.
    undo.HandlePreUnCheckoutOptions(files, 2);
    undo.HandlePostUnCheckoutOptions(files, 2, true);
    EXPECT_FALSE(SccExists(PathOf("main.cpp")));
    EXPECT_FALSE(SccExists(PathOf("main.axpro_1")));

    // Leave: moved aside and back.
    Put("main.cpp", "again");
    undo.HandlePreUnCheckoutOptions(files, 1);
    // Unlike option 0, option 1 leaves nothing at the original path until the second step.
    EXPECT_FALSE(SccExists(PathOf("main.cpp")));
    undo.HandlePostUnCheckoutOptions(files, 1, true);
    EXPECT_EQ(SccRead(PathOf("main.cpp")), "again");
    // An unknown option makes no backup, and no entry from the earlier rounds may remain in the
    // list either.
    undo.HandlePreUnCheckoutOptions(files, 5);
    EXPECT_EQ(undo.m_backups.GetCount(), 0);
}

}  // namespace
