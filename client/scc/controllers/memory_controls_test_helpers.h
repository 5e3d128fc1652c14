// In-memory tree and list controls for the tests of the source-control core,
// and a window factory whose history dialog records its rows.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/scc/controllers/scc_controls.h"

namespace ax::testing {

// A handle is the node's position in nodes_ plus one, so the first inserted item is 1 and lives at
// nodes_[0]. Nodes are only ever appended, which keeps handles stable until DeleteAllItems empties
// the vector.
class MemoryTree : public SccTreeControl {
public:
    SccTreeItem InsertItem(const CAXString& text, SccTreeItem parent) override {
        // Top-level nodes store kSccNoItem as their parent, not kSccTreeTop; GetChildItem and
        // Collect search for that value.
        nodes_.push_back(Node{text.GetCString(), parent == kSccTreeTop ? kSccNoItem : parent});
        return nodes_.size();
    }
    CAXString GetItemText(SccTreeItem item) const override {
        return Valid(item) ? CAXString(nodes_[item - 1].text.c_str()) : CAXString();
    }
    SccTreeItem GetParentItem(SccTreeItem item) const override { return Valid(item) ? nodes_[item - 1].parent : kSccNoItem; }
    // The search starts at index 0, so the first child is the one inserted earliest.
    SccTreeItem GetChildItem(SccTreeItem item) const override { return NextChildOf(item == kSccTreeTop ? kSccNoItem : item, 0); }
    SccTreeItem GetNextSiblingItem(SccTreeItem item) const override {
        // Because a handle is one more than its index, passing the item itself starts the search
        // right behind it: item 3 sits at index 2 and the scan begins at index 3.
        return Valid(item) ? NextChildOf(nodes_[item - 1].parent, item) : kSccNoItem;
    }
    void DeleteAllItems() override {
        nodes_.clear();
        // Handles start again at 1 after clearing, so a kept selection would point at an unrelated
        // new item.
        selected_ = kSccNoItem;
    }
    int32_t GetCount() const override { return int32_t(nodes_.size()); }
    SccTreeItem GetSelectedItem() const override { return selected_; }
    void SelectItem(SccTreeItem item) override { selected_ = item; }

    // The tree as indented lines, two blanks per level.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        Collect(kSccNoItem, 0, lines);
        return lines;
    }
    // The first item with that text.
    SccTreeItem Find(const std::string& text) const {
        // Searches in insertion order, which can differ from the order Lines shows when children
        // are added to an earlier branch later on.
        for (size_t i = 0; i < nodes_.size(); ++i)
            if (nodes_[i].text == text) return i + 1;
        return kSccNoItem;
    }

private:
    struct Node {
        std::string text;
        SccTreeItem parent;
    };
    bool Valid(SccTreeItem item) const { return item != kSccNoItem && item != kSccTreeTop && item <= nodes_.size(); }
    SccTreeItem NextChildOf(SccTreeItem parent, SccTreeItem after) const {
        for (size_t i = after; i < nodes_.size(); ++i)
            if (nodes_[i].parent == parent) return i + 1;
        return kSccNoItem;
    }
    void Collect(SccTreeItem parent, int depth, std::vector<std::string>& lines) const {
        // Depth first: a child's whole subtree is written before its next sibling. An item at
        // depth 2 gets four blanks.
        for (SccTreeItem child = NextChildOf(parent, 0); child != kSccNoItem; child = NextChildOf(parent, child)) {
            lines.push_back(std::string(size_t(depth) * 2, ' ') + nodes_[child - 1].text);
            Collect(child, depth + 1, lines);
        }
    }

    std::vector<Node> nodes_;
    SccTreeItem selected_ = kSccNoItem;
};

class MemoryListBox : public SccListBox {
public:
    void ResetContent() override { items.clear(); }
    void AddString(const CAXString& text) override { items.emplace_back(text.GetCString()); }
    std::vector<std::string> items;
};

// Installs itself as the window factory for its lifetime; each history
// dialog records its rows here and "shows" itself by counting.
class RecordingSccWindows : public SccWindows {
public:
    struct Row {
        std::string version, user, date, action, comment;
    };
    RecordingSccWindows() { previous_ = SetSccWindows(this); }
    // Puts back the factory that was active before, so nested instances have to be destroyed in
    // reverse order of creation.
    ~RecordingSccWindows() override { SetSccWindows(previous_); }

    std::unique_ptr<SccHistoryView> CreateHistoryDialog(QWidget*, const CAXString& path,
                                                        CSCCIControllerBase&) override {
        paths.emplace_back(path.GetCString());
        // The view holds a reference to this factory and must not outlive it. Rows of all its
        // dialogs end up in the same list, in the order they were added.
        return std::make_unique<View>(*this);
    }

    std::vector<std::string> paths;
    std::vector<Row> rows;
    int shown = 0;

private:
    class View : public SccHistoryView {
    public:
        explicit View(RecordingSccWindows& owner) : owner_(owner) {}
        void AddRevision(const CAXString& version, const CAXString& user, const CAXString& date,
                         const CAXString& action, const CAXString& comment) override {
            owner_.rows.push_back(Row{version.GetCString(), user.GetCString(), date.GetCString(), action.GetCString(),
                                      comment.GetCString()});
        }
        // Returns the running count, so the first dialog shown yields 1 and the second 2.
        int DoModal() override { return ++owner_.shown; }

    private:
        RecordingSccWindows& owner_;
    };
    SccWindows* previous_ = nullptr;
};

}  // namespace ax::testing
