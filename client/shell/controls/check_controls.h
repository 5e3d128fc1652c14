// The controls with which the user ticks several values:
// - CCheckableItemList: a list in which a click ticks or unticks an entry
//   (entries carry a text and an id; the list never selects on a click);
// - CCheckComboBox: a button drawn as a combo box whose drop-down is a tree
//   of check boxes (CCheckTreeCtrl) over a flat node model (CCheckTreeData).
//   Ticking a node ticks its whole subtree, and a parent is ticked exactly
//   when all its children are; the closed combo shows the ticked entries'
//   texts (CMultiUserComboBox, for choosing users, opens with its first
//   group expanded).
// CAXMultiSelectTreeDropdownDataMenu fills such a combo from drop-down data.
// Owners get ids back, never texts. Texts are the system's bytes
// (Windows-1252). User-interface thread only; one drop-down tree is open at
// a time in the process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QIcon>
#include <QListWidget>
#include <QPointer>
#include <QTreeWidget>

#include "client/shell/controls/ax_location.h"

class CAdvDynamicArray;
class CAXDropdownData;
class CAXListboxData;
class CItemToTrackList;
class LArray;

// ----------------------------------------------------------------- check list

class CCheckableItemList : public QListWidget, public CAXLocation {
public:
    explicit CCheckableItemList(QWidget* parent = nullptr);

    // Appends an entry.
    virtual void AddItem(const std::string& text, bool checked, int32_t id);
    // The entry's text at a 1-based position: 0, or -1 when there is none.
    virtual int32_t GetItemText(int32_t position, std::string& text) const;
    virtual void CheckAll();
    virtual void UncheckAll();
    virtual int32_t GetCount() const;
    // 1-based; false when there is no entry.
    virtual bool IsItemChecked(int32_t position) const;
    virtual void SetItemChecked(int32_t position, bool checked);
    virtual void DeleteAllItems();
    virtual bool IsModified() const { return m_modified != 0; }
    virtual void SetModified(bool modified) { m_modified = modified ? 1 : 0; }
    // Each appends: the not-set entry first when withNotSet (notSetText, or
    // "<<not set>>" when none is given, id 0, with the given check), then the
    // list's entries. Record lists skip records marked deleted; list-box data
    // ticks each entry whose state is not 0 (the given check applies only to
    // the not-set entry there).
    virtual void FillFromRecordList(const CItemToTrackList* records, bool checked, bool withNotSet,
                                    const char* notSetText = nullptr);
    virtual void FillFromListboxData(const CAXListboxData* data, bool checked, bool withNotSet,
                                     const char* notSetText = nullptr);
    virtual void FillFromDropdownData(const CAXDropdownData* data, bool checked, bool withNotSet,
                                      const char* notSetText = nullptr);
    // Ticks exactly the entries whose ids are in ids (32-bit items).
    virtual void CheckOnly(const LArray& ids);
    // Ticks exactly the entries whose ids are not in ids.
    virtual void CheckAllBut(const LArray& ids);
    // Empties ids, then appends the ids of the entries whose check equals
    // state, in list order.
    virtual void GetIdsByState(CAdvDynamicArray& ids, bool state) const;

    // Whether a click ticks (1 after construction).
    void SetClickToggles(bool toggles) { m_clickToggles = toggles ? 1 : 0; }
    // The entry's id at a 1-based position; 0 when there is none.
    int32_t GetItemId(int32_t position) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    virtual void DrawItem(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

private:
    QListWidgetItem* ItemAt(int32_t position) const;
    void AddNotSet(bool checked, bool withNotSet, const char* notSetText);

    int32_t m_modified = 0;
    int32_t m_clickToggles = 1;
};

// ------------------------------------------------------------------ tree model

struct CCheckTreeNode {
    std::string text;
    // -1 for a node that is only a heading.
    int32_t id = -1;
    // 0 for the root.
    int32_t level = 0;
    int32_t checked = 0;
    // The id is not -1.
    int32_t selectable = 0;
};

// The nodes in display order, each node's descendants directly after it with
// greater levels.
class CCheckTreeData {
public:
    CCheckTreeData() = default;
    virtual ~CCheckTreeData();

    int32_t GetCount() const { return static_cast<int32_t>(m_nodes.size()); }
    // 0-based; the caller checks the index.
    CCheckTreeNode& operator[](int32_t index) { return m_nodes[static_cast<size_t>(index)]; }
    const CCheckTreeNode& operator[](int32_t index) const { return m_nodes[static_cast<size_t>(index)]; }
    void Add(const CCheckTreeNode& node);
    void RemoveAll();
    int32_t GetMaxLevel() const { return m_maxLevel; }

    // The node at index has taken a new check: its subtree takes it too
    // (the following nodes of greater level), then each parent, from the
    // deepest level up, is ticked exactly when none of its children is
    // unticked.
    void SpreadCheck(int32_t index);
    // The parents' checks from their children, deepest level first.
    void UpdateParents();
    // Empty without nodes; the text of node 1 when there are exactly two
    // nodes and node 0 is ticked; otherwise the texts of the ticked
    // selectable nodes joined by "; ", in "(" and ")" when more than one
    // node is ticked.
    std::string SummaryText() const;

private:
    std::vector<CCheckTreeNode> m_nodes;
    int32_t m_maxLevel = 0;
};

// ------------------------------------------------------------- check combo

class CCheckComboBox;

// The drop-down tree of a check combo: a pop-up window over the node model,
// each item holding its node's index (the root item 0).
class CCheckTreeCtrl : public QTreeWidget {
public:
    explicit CCheckTreeCtrl(CCheckComboBox* combo);

    void SetRootText(const std::string& text);
    const std::string& GetRootText() const { return m_rootText; }
    void SetExpandFirst(bool expand) { m_expandFirst = expand; }
    // Builds the items from the combo's model.
    void Build();
    // Every item takes its node's check; the first ticked selectable item
    // is selected (else the current one, or the root, stays selected).
    void RefreshFromModel();
    // The item of a node index; null when none.
    QTreeWidgetItem* ItemOfNode(int32_t node) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void OnItemChanged(QTreeWidgetItem* item);
    void UpdateHeadingImage(QTreeWidgetItem* item);

    CCheckComboBox* m_combo;
    std::string m_rootText = "<Root Node>";
    bool m_expandFirst = false;
    bool m_syncing = false;
};

class CCheckComboBox : public QAbstractButton {
public:
    explicit CCheckComboBox(QWidget* parent = nullptr);
    ~CCheckComboBox() override;

    // Appends a node; an empty model first gets a root node with the same
    // text, id -1 and level 0.
    void AddItem(const std::string& text, int32_t id, int32_t level);
    // The text of the tree's root item (also given to an existing tree).
    void SetRootText(const std::string& text);
    // The combo's text while nothing is ticked (empty by default).
    void SetEmptyText(const std::string& text);
    // Image 0 the root, 1 headings, 2 selectable entries (a copy is kept).
    void SetImageList(const std::vector<QIcon>& images);
    const std::vector<QIcon>& GetImageList() const { return m_images; }
    void EnableCombo(bool enabled);
    bool IsComboEnabled() const { return m_enabled != 0; }

    // The first node with that id takes the check, which spreads; the text
    // is renewed. An id that no node has changes nothing.
    void SetCheckById(int32_t id, bool checked);
    // 0-based; a heading node counts as unchecked; false for no node.
    bool IsNodeChecked(int32_t index) const;
    // -1 for no node.
    int32_t GetNodeId(int32_t index) const;
    int32_t GetNodeCount() const { return m_data.GetCount(); }
    // The combo's text: the summary, or the empty text when that is empty;
    // the tool tip the same, cut to 997 characters and "..." when longer
    // than 1000.
    void UpdateText();
    std::string GetText() const;
    std::string GetToolTipText() const;

    CCheckTreeData& GetData() { return m_data; }
    const CCheckTreeData& GetData() const { return m_data; }
    // Empties the model (the drop-down is built again at its next opening).
    void ClearModel();

    void OpenTree();
    void CloseTree();
    bool IsTreeOpen() const;
    // The drop-down tree; null until first opened.
    CCheckTreeCtrl* GetTree() const { return m_tree; }
    // The tree's width: the combo's width + 100 from the first opening on.
    int32_t GetDropWidth() const { return m_dropWidth; }

protected:
    void SetExpandFirst(bool expand) { m_expandFirst = expand ? 1 : 0; }
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    QSize sizeHint() const override;

private:
    friend class CCheckTreeCtrl;
    void ToggleTree();
    void OnTreeClosed();
    // A check changed in the tree at a node index.
    void OnTreeCheck(int32_t node, bool checked);

    CCheckTreeData m_data;
    std::vector<QIcon> m_images;
    std::string m_emptyText;
    std::string m_rootText;
    std::string m_toolTip;
    QPointer<CCheckTreeCtrl> m_tree;
    bool m_treeStale = true;
    int32_t m_dropWidth = -1;
    int32_t m_enabled = 1;
    int32_t m_expandFirst = 0;
};

// The check combo over drop-down data: a heading under the root with one
// entry per value of the data.
class CAXMultiSelectTreeDropdownDataMenu : public CCheckComboBox, public CAXLocation {
public:
    explicit CAXMultiSelectTreeDropdownDataMenu(QWidget* parent = nullptr);
    // Adds a heading with rootText (id -1, level 1), then one level-2 node
    // per entry of data with its text and id (the first node added to an
    // empty model brings the root). Owners call ClearTree before refilling.
    void FillTree(const std::string& rootText, const CAXDropdownData* data);
    void ClearTree();
};

// The choice of several users: opens with its first group expanded.
class CMultiUserComboBox : public CAXMultiSelectTreeDropdownDataMenu {
public:
    explicit CMultiUserComboBox(QWidget* parent = nullptr);
    // Empties ids, then appends the ids of every ticked selectable node in
    // node order.
    void GetCheckedIds(CAdvDynamicArray& ids) const;
};
