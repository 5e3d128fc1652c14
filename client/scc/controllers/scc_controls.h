// What the source-control core needs of the windows that show provider
// projects and files, as interfaces the window layer implements over its
// tree and list widgets (tests implement them in memory), and the history
// window that a controller opens for a file:
// - SccTreeControl: a tree of text items (the attach dialog's project tree,
//   the project paths page);
// - SccListBox: a list of texts (the attach dialog's file list);
// - SccHistoryView and SccWindows: the file history dialog, made by the
//   installed window factory (none installed: no history is shown).
// Thread rule: the user-interface thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/values/ax_string.h"

class CSCCIControllerBase;
class QWidget;

// An item of a tree control. 0 is no item; kSccTreeTop is the tree's own
// invisible top, the parent of its top-level items.
using SccTreeItem = uintptr_t;
constexpr SccTreeItem kSccNoItem = 0;
constexpr SccTreeItem kSccTreeTop = ~uintptr_t(0);

class SccTreeControl {
public:
    virtual ~SccTreeControl() = default;
    // Appends an item with the text as the last child of parent (kSccTreeTop:
    // a top-level item); kSccNoItem when it could not be added.
    virtual SccTreeItem InsertItem(const CAXString& text, SccTreeItem parent) = 0;
    virtual CAXString GetItemText(SccTreeItem item) const = 0;
    // kSccNoItem for a top-level item (and for the top itself).
    virtual SccTreeItem GetParentItem(SccTreeItem item) const = 0;
    // The first child (of kSccTreeTop: the first top-level item); kSccNoItem when none.
    virtual SccTreeItem GetChildItem(SccTreeItem item) const = 0;
    virtual SccTreeItem GetNextSiblingItem(SccTreeItem item) const = 0;
    bool ItemHasChildren(SccTreeItem item) const { return GetChildItem(item) != kSccNoItem; }
    virtual void DeleteAllItems() = 0;
    // Every item of the tree.
    virtual int32_t GetCount() const = 0;
    virtual SccTreeItem GetSelectedItem() const = 0;
    virtual void SelectItem(SccTreeItem item) = 0;
};

class SccListBox {
public:
    virtual ~SccListBox() = default;
    virtual void ResetContent() = 0;
    virtual void AddString(const CAXString& text) = 0;
};

// The file history dialog: one row per revision, shown modally.
class SccHistoryView {
public:
    virtual ~SccHistoryView() = default;
    virtual void AddRevision(const CAXString& version, const CAXString& user, const CAXString& date,
                             const CAXString& action, const CAXString& comment) = 0;
    // Shows the dialog and returns when the user closes it.
    virtual int DoModal() = 0;
};

class SccWindows {
public:
    virtual ~SccWindows() = default;
    // The history dialog of a file of the controller.
    virtual std::unique_ptr<SccHistoryView> CreateHistoryDialog(QWidget* owner, const CAXString& path,
                                                                CSCCIControllerBase& controller) = 0;
};

// The window layer installs its factory once at start-up (tests: for their
// lifetime). Returns the one installed before.
SccWindows* SetSccWindows(SccWindows* windows);
// The installed factory, or null.
SccWindows* GetSccWindows();
