/*
 * Sorts flat path texts into nested nodes and writes them into a tree control, where an item shows
 * just the part of its path that the items above it do not show yet. AddPath makes nodes through
 * CreateNode and passes them to InsertNode, which starts at m_root, a node with an empty path.
 * FillFrom later walks the nodes depth first and reads the items already inserted back through
 * GetItemPath to decide what to cut. A parent owns its children, while m_parent is a plain back
 * pointer that must be set on each move. Two functions at the end work on a control alone.
 */
#include "client/scc/controllers/project_tree.h"

#include <string>

namespace {

}  // namespace

// ---------------------------------------------------------------- nodes

CSCCProjectTreeNode::CSCCProjectTreeNode(char separator, const CAXString& path, CSCCProjectTreeNode* parent,
                                         bool countable)
    : m_path(path), m_parent(parent), m_separator(separator), m_countable(countable ? 1 : 0) {}

CSCCProjectTreeNode::~CSCCProjectTreeNode() = default;

// Builds the path from the item upwards. With the items "//", "srv" and "a" the text grows from
// "a" to "srv/a" to "//srv/a"; no slash is put after "//" because it ends with one.
CAXString CSCCProjectTreeNode::GetItemPath(const SccTreeControl* tree, SccTreeItem item) const {
    if (tree == nullptr || item == kSccNoItem || item == kSccTreeTop) return CAXString();
    std::string path = StdString(tree->GetItemText(item));
    for (SccTreeItem parent = tree->GetParentItem(item); parent != kSccNoItem && parent != kSccTreeTop;
         parent = tree->GetParentItem(parent)) {
        std::string text = StdString(tree->GetItemText(parent));
        if (text.empty() || text.back() != m_separator) text += m_separator;
        path = text + path;
    }
    return CAXString(path.c_str());
}

// Exact matches among the children are tried before any descent. For "/a/b/c" a child "/a/b" is no
// match but is contained in the text, so the search goes on below it. A descent that finds nothing
// is no failure yet; the next child is tried.
CSCCProjectTreeNode* CSCCProjectTreeNode::FindNode(const CAXString& path) {
    const std::string wanted = StdString(path);
    if (wanted.empty() || wanted.size() <= size_t(m_path.GetLength())) return nullptr;
    for (auto& child : m_children)
        if (StdString(child->m_path) == wanted) return child.get();
    for (auto& child : m_children) {
        const std::string childPath = StdString(child->m_path);
        if (!childPath.empty() && wanted.find(childPath) != std::string::npos)
            if (CSCCProjectTreeNode* found = child->FindNode(path)) return found;
    }
    return nullptr;
}

// With deleteIt the child and its whole subtree are gone and the pointer is dead. Without it the
// caller becomes the owner and has to take the node over at once, as InsertNode does.
bool CSCCProjectTreeNode::RemoveChild(CSCCProjectTreeNode* child, bool deleteIt) {
    for (auto it = m_children.begin(); it != m_children.end(); ++it) {
        if (it->get() != child) continue;
        if (child->m_counted != 0 && m_countedChildren > 0) --m_countedChildren;
        child->m_counted = 0;
        if (deleteIt) {
            m_children.erase(it);
        } else {
            // Released before the erase, since erasing a unique_ptr that still holds the node
            // would delete it.
            it->release();
            m_children.erase(it);
            child->m_parent = nullptr;
        }
        return true;
    }
    return false;
}

// Cuts the branch off each text before joining: "src" below "Main::/Proj" gives "/Proj/src".
// FillFrom can find that text inside a node's path. The separator is a slash here, whatever the
// tree was given.
CAXString CSCCWexmoorProjectTreeNode::GetItemPath(const SccTreeControl* tree, SccTreeItem item) const {
    if (tree == nullptr || item == kSccNoItem || item == kSccTreeTop) return CAXString();
    auto own = [&](SccTreeItem i) {
        std::string text = StdString(tree->GetItemText(i));
        const size_t colons = text.find("::");
        // A text that begins with "::" has no branch in front and is kept whole.
        if (colons != std::string::npos && colons > 0) text.erase(0, colons + 2);
        return text;
    };
    std::string path = own(item);
    const char separator = '/';
    for (SccTreeItem parent = tree->GetParentItem(item); parent != kSccNoItem && parent != kSccTreeTop;
         parent = tree->GetParentItem(parent)) {
        std::string text = own(parent);
        if (text.empty() || text.back() != separator) text += separator;
        path = text + path;
    }
    return CAXString(path.c_str());
}

// ---------------------------------------------------------------- tree

CSCCProjectTree::CSCCProjectTree(char separator) : m_separator(separator) {
    // Made directly and not by CreateNode, because a virtual call in a constructor does not reach
    // a derived class. The top is therefore a plain node in the derived tree too.
    m_root = std::make_unique<CSCCProjectTreeNode>(separator, CAXString(), nullptr, true);
}

CSCCProjectTree::~CSCCProjectTree() = default;

std::unique_ptr<CSCCProjectTreeNode> CSCCProjectTree::CreateNode(char separator, const CAXString& path,
                                                                 CSCCProjectTreeNode* parent, bool countable) {
    return std::make_unique<CSCCProjectTreeNode>(separator, path, parent, countable);
}

CAXString CSCCProjectTree::GetRootText() const {
    return m_root ? m_root->GetPath() : CAXString();
}

// Deletes all nodes. The top is not made again, so adding and filling return false from then on.
void CSCCProjectTree::DeleteRoot() {
    m_root.reset();
}

// m is passed by reference so that a refused node stays with the caller, where InsertFromRoot lets
// it die; after a successful insert m is empty. The numbered steps must keep their order, because
// the descent in step 1 finds the deepest place before anything is attached.
bool CSCCProjectTree::InsertNode(CSCCProjectTreeNode* n, std::unique_ptr<CSCCProjectTreeNode>& m) {
    const std::string mPath = StdString(m->m_path);
    const std::string nPath = StdString(n->m_path);
    const std::string doubled(2, m_separator);
    // 1. Below a child whose path leads to m's; a child of m's own path
    // means m is there already.
    for (auto& child : n->m_children) {
        const std::string cPath = StdString(child->m_path);
        if (cPath == mPath) return false;
        if (cPath.empty()) continue;
        const size_t at = mPath.find(cPath);
        if (at == std::string::npos) continue;
        // The text after the match must begin with a separator: "/ab" contains "/a" but does not
        // belong below it. The doubled separator is the exception, as "//srv" goes on with a
        // letter.
        const size_t after = at + cPath.size();
        if ((after < mPath.size() && mPath[after] == m_separator) || cPath == doubled) return InsertNode(child.get(), m);
    }
    // 2. Already there.
    if (nPath == mPath) return false;
    // 3. m lies above n.
    if (n->m_counted != 0 && mPath.size() < nPath.size() && nPath.find(mPath) != std::string::npos) {
        if (n->m_parent != nullptr) return InsertNode(n->m_parent, m);
        if (n == m_root.get()) {
            // n is the top: m becomes its parent, and so the new top.
            std::unique_ptr<CSCCProjectTreeNode> oldTop = std::move(m_root);
            m_root = std::move(m);
            m_root->m_parent = nullptr;
            return InsertNode(m_root.get(), oldTop);
        }
    }
    // 4. m lies between n and some of its children.
    if (n->m_countedChildren > 0 && nPath.size() < mPath.size()) {
        bool between = false;
        for (auto& child : n->m_children) {
            const std::string cPath = StdString(child->m_path);
            between = between ||
                      (child->m_counted != 0 && cPath.size() > mPath.size() && cPath.find(mPath) != std::string::npos);
        }
        // If n is the top and holds the counted child "/a/b/c", adding "/a" takes that child out
        // and puts it below "/a". It is counted again there, because "b/c" still skips a level.
        if (between) {
            // Collected first, since RemoveChild erases from m_children and would upset a loop
            // running over it.
            std::vector<CSCCProjectTreeNode*> moving;
            for (auto& child : n->m_children)
                if (StdString(child->m_path).find(mPath) != std::string::npos) moving.push_back(child.get());
            for (CSCCProjectTreeNode* child : moving) {
                n->RemoveChild(child, false);
                std::unique_ptr<CSCCProjectTreeNode> owned(child);
                InsertNode(m.get(), owned);
            }
        }
    }
    // 5. m becomes n's last child.
    CSCCProjectTreeNode* added = m.get();
    added->m_parent = n;
    n->m_children.push_back(std::move(m));
    // m counts in n's counter when it lies more than one level below n.
    added->m_counted = 0;
    // Below "/a", the path "/a/b/c" is cut to "b/c", which still holds a separator and so counts.
    // "/a/b/" is cut to "b" and does not.
    if (added->m_countable != 0) {
        std::string relative = mPath;
        if (!nPath.empty() && relative.compare(0, nPath.size(), nPath) == 0) relative.erase(0, nPath.size());
        if (!relative.empty() && relative.front() == m_separator) relative.erase(0, 1);
        if (!relative.empty() && relative.back() == m_separator) relative.pop_back();
        if (relative.find(m_separator, 1) != std::string::npos) {
            added->m_counted = 1;
            ++n->m_countedChildren;
        }
    }
    return true;
}

bool CSCCProjectTree::InsertFromRoot(std::unique_ptr<CSCCProjectTreeNode> node) {
    if (!m_root) return false;
    // A top that gains a parent gives way to it (InsertNode makes it m_root).
    return InsertNode(m_root.get(), node);
}

// For "//srv/a/b" with countable, the nodes go in as "//", "//srv", "//srv/a" and then the whole
// path. The results for the prefixes are ignored, since they are often there already.
bool CSCCProjectTree::AddPath(const CAXString& path, bool countable) {
    if (!m_root) return false;
    const std::string text = StdString(path);
    const std::string doubled(2, m_separator);
    size_t position = 0;
    const size_t ss = text.find(doubled);
    if (ss != std::string::npos) {
        InsertFromRoot(CreateNode(m_separator, CAXString(doubled.c_str()), nullptr, countable));
        position = ss + 2;
    }
    for (int16_t skip = 0; skip < m_skipLevels; ++skip) {
        const size_t next = text.find(m_separator, position);
        if (next == std::string::npos) break;
        position = next + 1;
    }
    if (countable) {
        // A path that starts with a separator gives an empty first prefix, which InsertNode
        // refuses because it equals the path of the top.
        for (size_t at = text.find(m_separator, position); at != std::string::npos;
             at = text.find(m_separator, at + 1))
            InsertFromRoot(CreateNode(m_separator, CAXString(text.substr(0, at).c_str()), nullptr, true));
    }
    return InsertFromRoot(CreateNode(m_separator, path, nullptr, countable));
}

bool CSCCProjectTree::FillFrom(CSCCProjectTreeNode* node, SccTreeControl* tree, SccTreeItem parent,
                               bool* lastInserted) {
    std::string text = StdString(node->GetPath());
    const std::string doubled(2, m_separator);
    const bool top = parent == kSccNoItem || parent == kSccTreeTop;
    if (!top) {
        const std::string parentPath = StdString(node->GetItemPath(tree, parent));
        // Searched for anywhere, not just at the start, because top items may have lost their
        // leading separator. For "/a/b" below the item "a" the match is at 1, which leaves "/b"
        // and, after the next step, "b".
        const size_t at = parentPath.empty() ? std::string::npos : text.find(parentPath);
        if (at != std::string::npos) text.erase(0, at + parentPath.size());
    }
    if (text.compare(0, 2, doubled) != 0 && !text.empty() && text.front() == m_separator && !(top && m_absolutePaths))
        text.erase(0, 1);
    if (text != doubled && !text.empty() && text.back() == m_separator) text.pop_back();
    SccTreeItem below = parent;
    // A node whose text is empty, such as the top, gets no item, and its children go directly
    // below parent.
    if (!text.empty()) {
        const SccTreeItem item = tree->InsertItem(CAXString(text.c_str()), parent);
        *lastInserted = item != kSccNoItem;
        if (item != kSccNoItem) below = item;
    }
    for (size_t i = 0; i < node->GetChildCount(); ++i) FillFrom(node->GetChild(i), tree, below, lastInserted);
    return *lastInserted;
}

bool CSCCProjectTree::FillTreeControl(SccTreeControl* tree, SccTreeItem parent) {
    if (!m_root || tree == nullptr) return false;
    bool last = false;
    return FillFrom(m_root.get(), tree, parent, &last);
}

bool CSCCProjectTree::FillTreeControlFromPath(SccTreeControl* tree, const CAXString& path, SccTreeItem parent) {
    if (!m_root || tree == nullptr || path.IsEmpty()) return false;
    // The node found gets an item too, not just its descendants.
    CSCCProjectTreeNode* node = m_root->FindNode(path);
    if (node == nullptr) return false;
    bool last = false;
    return FillFrom(node, tree, parent, &last);
}

// ---------------------------------------------------------------- the own product's tree

CSCCWexmoorProjectTree::~CSCCWexmoorProjectTree() = default;

std::unique_ptr<CSCCProjectTreeNode> CSCCWexmoorProjectTree::CreateNode(char separator, const CAXString& path,
                                                                        CSCCProjectTreeNode* parent, bool countable) {
    return std::make_unique<CSCCWexmoorProjectTreeNode>(separator, path, parent, countable);
}

// Adding "Main::/Proj" first, without countable, sets m_skipLevels to 1 for its one slash. A later
// countable "Main::/Proj/src" then starts its prefixes at "Main::/Proj"; without the skip,
// "Main::" would become a node of its own beside it.
bool CSCCWexmoorProjectTree::AddPath(const CAXString& path, bool countable) {
    const bool added = CSCCProjectTree::AddPath(path, countable);
    if (added && !countable && m_root && m_root->GetChildCount() == 1) {
        const std::string text = StdString(path);
        for (size_t i = 1; i < text.size(); ++i)
            if (text[i] == m_separator) ++m_skipLevels;
    }
    return added;
}

// ---------------------------------------------------------------- tree-control paths

CAXString GetSelectedTreePath(const SccTreeControl* tree) {
    if (tree == nullptr) return CAXString();
    const SccTreeItem selected = tree->GetSelectedItem();
    if (selected == kSccNoItem) return CAXString();
    std::string path = StdString(tree->GetItemText(selected));
    // A slash is put between texts whatever separator the tree was built with.
    for (SccTreeItem parent = tree->GetParentItem(selected); parent != kSccNoItem && parent != kSccTreeTop;
         parent = tree->GetParentItem(parent))
        path = StdString(tree->GetItemText(parent)) + "/" + path;
    return CAXString(path.c_str());
}

// Goes down one level for each segment and keeps the deepest match, so "a/b/x" selects "b" when
// "b" has no child "x". Among siblings with the same text the first is taken, and the search does
// not go back to try another.
void SelectTreePath(SccTreeControl* tree, const CAXString& path) {
    if (tree == nullptr) return;
    const std::string text = StdString(path);
    SccTreeItem level = kSccTreeTop;
    SccTreeItem matched = kSccNoItem;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        const std::string segment = text.substr(start, end - start);
        start = end + 1;
        // Empty segments are skipped, so a leading, doubled or final slash makes no difference.
        if (segment.empty()) {
            if (end == text.size()) break;
            continue;
        }
        SccTreeItem found = kSccNoItem;
        for (SccTreeItem child = tree->GetChildItem(level); child != kSccNoItem; child = tree->GetNextSiblingItem(child))
            if (StdString(tree->GetItemText(child)) == segment) {
                found = child;
                break;
            }
        if (found == kSccNoItem) break;
        matched = found;
        level = found;
        if (end == text.size()) break;
    }
    tree->SelectItem(matched != kSccNoItem ? matched : tree->GetChildItem(kSccTreeTop));
}
