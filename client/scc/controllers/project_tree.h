// Provider project trees: providers deliver their folders as flat lists of
// path texts; CSCCProjectTree turns such a list into a tree of nodes by path
// prefix and fills a tree control from it. CSCCWexmoorProjectTree is its
// variant for the maker's own source-control product (whose tree items may
// carry a "branch::" prefix). GetSelectedTreePath and SelectTreePath read
// and set a tree control's selection as a "/"-joined path (the attach dialog).
// Thread rule: the user-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/scc/controllers/scc_controls.h"
#include "foundation/values/ax_string.h"

class CSCCProjectTreeNode {
public:
    CSCCProjectTreeNode(char separator, const CAXString& path, CSCCProjectTreeNode* parent, bool countable);
    CSCCProjectTreeNode(const CSCCProjectTreeNode&) = delete;
    CSCCProjectTreeNode& operator=(const CSCCProjectTreeNode&) = delete;
    virtual ~CSCCProjectTreeNode();

    // The item's text after its ancestors' texts, each followed by the
    // separator unless it already ends with it; empty for the top.
    virtual CAXString GetItemPath(const SccTreeControl* tree, SccTreeItem item) const;
    // The node of that path below this one: a child with that exact path, or
    // the search below a child whose path the path holds; none for an empty
    // path or one not longer than this node's.
    CSCCProjectTreeNode* FindNode(const CAXString& path);
    // Takes a child out (and deletes it when asked); false when it is none of ours.
    bool RemoveChild(CSCCProjectTreeNode* child, bool deleteIt);

    const CAXString& GetPath() const { return m_path; }
    CSCCProjectTreeNode* GetParent() const { return m_parent; }
    size_t GetChildCount() const { return m_children.size(); }
    CSCCProjectTreeNode* GetChild(size_t index) const { return m_children[index].get(); }
    int32_t GetCountedChildren() const { return m_countedChildren; }

private:
    friend class CSCCProjectTree;

    CAXString m_path;
    CSCCProjectTreeNode* m_parent;
    std::vector<std::unique_ptr<CSCCProjectTreeNode>> m_children;
    uint8_t m_counted = 1;
    int32_t m_countedChildren = 0;
    char m_separator;
    uint8_t m_countable;
};

class CSCCProjectTree {
public:
    // "/" for Perforce, PVCS, SourceOffSite and CVS here; "\" for
    // ComponentSoftware RCS, StarTeam and ClearCase.
    explicit CSCCProjectTree(char separator);
    CSCCProjectTree(const CSCCProjectTree&) = delete;
    CSCCProjectTree& operator=(const CSCCProjectTree&) = delete;
    virtual ~CSCCProjectTree();

    virtual CAXString GetRootText() const;
    // Adds the path (with countable, each of its prefixes first); true when
    // the path's own node was added (false when it was there already).
    virtual bool AddPath(const CAXString& path, bool countable);
    virtual bool AddPathCountable(const CAXString& path) { return AddPath(path, true); }
    virtual void DeleteRoot();
    // Fills the control below parent from the top node (or from the node of
    // a path); true when the last item inserted was inserted.
    virtual bool FillTreeControl(SccTreeControl* tree, SccTreeItem parent);
    virtual bool FillTreeControlFromPath(SccTreeControl* tree, const CAXString& path, SccTreeItem parent);
    virtual std::unique_ptr<CSCCProjectTreeNode> CreateNode(char separator, const CAXString& path,
                                                            CSCCProjectTreeNode* parent, bool countable);

    CSCCProjectTreeNode* GetRoot() const { return m_root.get(); }
    char GetSeparator() const { return m_separator; }
    // Paths that are absolute paths of this machine ("/home/..."): the items
    // at the top of a tree control keep their leading separator, so that the
    // user reads each folder's whole path (other providers' top items show
    // their paths without it).
    void SetAbsolutePaths(bool absolute) { m_absolutePaths = absolute; }

protected:
    // Inserts m below n where its path belongs; false (m not taken) when a
    // node of that path is there already.
    bool InsertNode(CSCCProjectTreeNode* n, std::unique_ptr<CSCCProjectTreeNode>& m);
    bool InsertFromRoot(std::unique_ptr<CSCCProjectTreeNode> node);
    bool FillFrom(CSCCProjectTreeNode* node, SccTreeControl* tree, SccTreeItem parent, bool* lastInserted);

    std::unique_ptr<CSCCProjectTreeNode> m_root;
    char m_separator;
    int16_t m_skipLevels = 0;
    bool m_absolutePaths = false;
};

class CSCCWexmoorProjectTreeNode : public CSCCProjectTreeNode {
public:
    using CSCCProjectTreeNode::CSCCProjectTreeNode;
    // Each item's text counts from after its "::" (when that is past the start).
    CAXString GetItemPath(const SccTreeControl* tree, SccTreeItem item) const override;
};

class CSCCWexmoorProjectTree : public CSCCProjectTree {
public:
    using CSCCProjectTree::CSCCProjectTree;
    ~CSCCWexmoorProjectTree() override;
    // The base's AddPath; a path added without countable as the top's only
    // child makes later paths skip as many separators as it holds after its
    // first character.
    bool AddPath(const CAXString& path, bool countable) override;
    std::unique_ptr<CSCCProjectTreeNode> CreateNode(char separator, const CAXString& path,
                                                    CSCCProjectTreeNode* parent, bool countable) override;
    int16_t GetSkipLevels() const { return m_skipLevels; }
};

// The selected item's text after its ancestors' texts joined with "/"; empty
// when nothing is selected.
CAXString GetSelectedTreePath(const SccTreeControl* tree);
// Selects the deepest item that matches the path's "/" segments from the
// top; the first top-level item when not even the first segment matches.
void SelectTreePath(SccTreeControl* tree, const CAXString& path);
