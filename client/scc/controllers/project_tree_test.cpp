// Provider project trees: folders added by path prefix, a path added before
// its parent moved below it when the parent arrives, tree controls filled
// with each level's own name, and selections read and set as paths.
#include "client/scc/controllers/project_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/scc/controllers/memory_controls_test_helpers.h"

namespace {

using ax::testing::MemoryTree;

using Lines = std::vector<std::string>;

// Inserts nodes as they are, without their prefixes.
class ProjectTreeInserting : public CSCCProjectTree {
public:
    using CSCCProjectTree::CSCCProjectTree;
    // The single node for the whole path goes straight to InsertNode below the root, so a test can
    // put a descendant into the tree while its parent is still absent.
    bool Insert(const char* path) {
        std::unique_ptr<CSCCProjectTreeNode> node = CreateNode(GetSeparator(), CAXString(path), nullptr, true);
        return InsertNode(GetRoot(), node);
    }
};

// The tree's node paths, indented by depth below the top.
void NodeLines(const CSCCProjectTreeNode* node, int depth, Lines& lines) {
    // Children are walked in their stored order, parents before their own children. The starting
    // node itself is not listed, so depth 0 belongs to the root's children.
    for (size_t i = 0; i < node->GetChildCount(); ++i) {
        lines.push_back(std::string(size_t(depth) * 2, ' ') + node->GetChild(i)->GetPath().GetCString());
        NodeLines(node->GetChild(i), depth + 1, lines);
    }
}

Lines NodesOf(const CSCCProjectTree& tree) {
    Lines lines;
    NodeLines(tree.GetRoot(), 0, lines);
    return lines;
}

TEST(CSCCProjectTreeTest, APathAndItsPrefixesFormOneChain) {
    CSCCProjectTree tree('/');
    EXPECT_TRUE(tree.AddPathCountable(CAXString("//depot/main/src/lib")));
    EXPECT_FALSE(tree.AddPathCountable(CAXString("//depot/main/src"))) << "the parent is there already";
    EXPECT_FALSE(tree.AddPathCountable(CAXString("//depot/main/src/lib"))) << "a path twice inserts nothing";
    // The leading double separator is a node of its own, so a path of four names gives five nodes:
    // "//", then one for each longer prefix.
    EXPECT_EQ(NodesOf(tree), (Lines{"//", "  //depot", "    //depot/main", "      //depot/main/src",
                                    "        //depot/main/src/lib"}));
    ASSERT_NE(tree.GetRoot()->FindNode(CAXString("//depot/main")), nullptr);
    EXPECT_EQ(tree.GetRoot()->FindNode(CAXString("//other")), nullptr);
}

TEST(CSCCProjectTreeTest, APathAddedBeforeItsParentMovesBelowIt) {
    ProjectTreeInserting tree('\\');
    ASSERT_TRUE(tree.Insert("\\proj\\sub\\deep"));
    ASSERT_TRUE(tree.Insert("\\other"));
    // Two nodes hang on the root at this point, but only \proj\sub\deep counts; \other lies
    // directly below the top.
    EXPECT_EQ(tree.GetRoot()->GetCountedChildren(), 1) << "a node two levels below its parent counts";
    ASSERT_TRUE(tree.Insert("\\proj"));
    // The late parent takes over the deep node as its direct child. No node for \proj\sub appears
    // in between, and \proj stands after \other because it came later.
    EXPECT_EQ(NodesOf(tree), (Lines{"\\other", "\\proj", "  \\proj\\sub\\deep"}));
}

TEST(CSCCProjectTreeTest, FillsTreeControlsWithEachLevelsOwnName) {
    CSCCProjectTree tree('/');
    tree.AddPathCountable(CAXString("//depot/main/src"));
    tree.AddPathCountable(CAXString("//depot/dev"));
    MemoryTree control;
    EXPECT_TRUE(tree.FillTreeControl(&control, kSccTreeTop));
    // Each label is the node's path without its parent's part: //depot/main below //depot shows as
    // "main". Only the top item keeps its whole path.
    EXPECT_EQ(control.Lines(), (Lines{"//", "  depot", "    main", "      src", "    dev"}));

    MemoryTree part;
    // The start node has no parent item here, so it is shown with its full path and its children
    // with their own names.
    EXPECT_TRUE(tree.FillTreeControlFromPath(&part, CAXString("//depot/main"), kSccTreeTop));
    EXPECT_EQ(part.Lines(), (Lines{"//depot/main", "  src"}));
    EXPECT_FALSE(tree.FillTreeControlFromPath(&part, CAXString("//nowhere"), kSccTreeTop));

    CSCCProjectTree local('/');
    // With false as the second argument no items appear for /home and /home/u: the first added
    // folder is the top item and lib hangs below it.
    local.AddPath(CAXString("/home/u/wc"), false);
    local.AddPath(CAXString("/home/u/wc/lib"), false);
    MemoryTree folders;
    local.FillTreeControl(&folders, kSccTreeTop);
    EXPECT_EQ(folders.Lines(), (Lines{"home/u/wc", "  lib"})) << "no leading separators";
}

TEST(CSCCProjectTreeTest, SelectionsAreReadAndSetAsPaths) {
    MemoryTree control;
    const SccTreeItem depot = control.InsertItem(CAXString("depot"), kSccTreeTop);
    const SccTreeItem main = control.InsertItem(CAXString("main"), depot);
    control.InsertItem(CAXString("src"), main);
    control.InsertItem(CAXString("spec"), kSccTreeTop);

    EXPECT_TRUE(GetSelectedTreePath(&control).IsEmpty());
    // Three segments match and "nothing" does not, so the selection stops at src.
    SelectTreePath(&control, CAXString("depot/main/src/nothing"));
    EXPECT_STREQ(GetSelectedTreePath(&control).GetCString(), "depot/main/src") << "the deepest match";
    SelectTreePath(&control, CAXString("spec"));
    EXPECT_STREQ(GetSelectedTreePath(&control).GetCString(), "spec");
    SelectTreePath(&control, CAXString("unknown/main"));
    // The rest of the path is not followed either: depot has a child "main", yet depot itself
    // stays selected.
    EXPECT_EQ(control.GetSelectedItem(), depot) << "an unknown first segment selects the first top item";
}

TEST(CSCCWexmoorProjectTreeTest, BranchPrefixesStayOutOfPaths) {
    MemoryTree control;
    const SccTreeItem branch = control.InsertItem(CAXString("main::repo"), kSccTreeTop);
    const SccTreeItem folder = control.InsertItem(CAXString("src"), branch);
    CSCCWexmoorProjectTreeNode node('/', CAXString(), nullptr, true);
    // The item text "main::repo" adds only what follows the "::" to the path, joined to "src" with
    // the node's separator.
    EXPECT_STREQ(node.GetItemPath(&control, folder).GetCString(), "repo/src");

    CSCCWexmoorProjectTree tree('/');
    ASSERT_TRUE(tree.AddPath(CAXString("/server/repo"), false));
    EXPECT_EQ(tree.GetSkipLevels(), 1) << "the separators after its first character";
}

}  // namespace
