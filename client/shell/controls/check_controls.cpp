/*
 * Implements a flat list of tickable entries and a combo-like button that drops a tree of tick
 * boxes. The list keeps text, tick and id in its items and paints them itself. For the combo,
 * CCheckTreeData holds the nodes as one array in tree order with a level each, and the popup tree
 * mirrors it. A tick in the tree goes through OnItemChanged and OnTreeCheck into the model, which
 * spreads it before the tree is refreshed; m_syncing keeps that refresh from being taken for
 * another click. New nodes or images just mark the tree stale, and OpenTree rebuilds it.
 */
#include "client/shell/controls/check_controls.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "client/shell/controls/control_drawing.h"
#include "client/shell/services/ansi_text.h"
#include "foundation/values/ax_array.h"
#include "foundation/values/ax_dropdown.h"
#include "model/record_base.h"

using ax::client::FromAnsi;
using ax::client::SysColor;
using ax::client::SystemColor;
using ax::client::ToAnsi;

namespace {

constexpr int kCheckedRole = Qt::UserRole + 1;
constexpr int kTextRole = Qt::UserRole + 2;
constexpr int kIdRole = Qt::UserRole + 3;
// On the tree's items: the node's index in CCheckTreeData, not its id, because several headings
// share the id -1.
constexpr int kNodeRole = Qt::UserRole + 4;
constexpr int kTreeHeight = 220;
constexpr int kToolTipLimit = 1000;
// With the three dots added, a cut tool tip is exactly 1000 bytes long.
constexpr int kToolTipKept = 997;

// The ids of a list of 32-bit items.
bool Contains(const LArray& ids, int32_t id) {
    // Positions in an LArray start at 1. The search is linear, so CheckOnly and CheckAllBut cost
    // entries times ids.
    for (int32_t i = 1; i <= ids.GetCount(); ++i) {
        int32_t value = 0;
        if (ids.GetItemAt(i, &value) && value == id) return true;
    }
    return false;
}

// The drop-down tree that is open in the process, if any.
QPointer<CCheckTreeCtrl>& TheOpenTree() {
    static QPointer<CCheckTreeCtrl> tree;
    return tree;
}

}  // namespace

// ----------------------------------------------------------------- check list

CCheckableItemList::CCheckableItemList(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    viewport()->setCursor(Qt::PointingHandCursor);
    // DrawItem paints the entries completely. The second function gives the row height, at least
    // 18 so that the 16 pixel tick mark fits.
    setItemDelegate(new ax::client::OwnerDrawDelegate(
        this, [this](QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) {
            DrawItem(painter, option, index);
        },
        [this] { return std::max(18, fontMetrics().height() + 4); }));
}

void CCheckableItemList::AddItem(const std::string& text, bool checked, int32_t id) {
    auto* item = new QListWidgetItem();
    item->setData(kCheckedRole, checked);
    // The text lies under a role of its own, not Qt's display role, so QListWidgetItem::text()
    // stays empty; DrawItem and GetItemText read it from here.
    item->setData(kTextRole, FromAnsi(text));
    item->setData(kIdRole, id);
    addItem(item);
}

// Positions count from 1, Qt's rows from 0. Position 0 and anything past the end give null, which
// the callers check.
QListWidgetItem* CCheckableItemList::ItemAt(int32_t position) const {
    return position >= 1 && position <= count() ? item(position - 1) : nullptr;
}

// Returns 0 on success; on -1 the caller's text is left as it was.
int32_t CCheckableItemList::GetItemText(int32_t position, std::string& text) const {
    QListWidgetItem* entry = ItemAt(position);
    if (entry == nullptr) return -1;
    text = ToAnsi(entry->data(kTextRole).toString());
    return 0;
}

int32_t CCheckableItemList::GetItemId(int32_t position) const {
    QListWidgetItem* entry = ItemAt(position);
    // 0 is also the id AddNotSet gives its entry, so the result alone does not tell that entry
    // from a missing one.
    return entry != nullptr ? entry->data(kIdRole).toInt() : 0;
}

void CCheckableItemList::CheckAll() {
    for (int i = 0; i < count(); ++i) item(i)->setData(kCheckedRole, true);
    // repaint draws at once instead of waiting for the event loop, as update would.
    viewport()->repaint();
}

void CCheckableItemList::UncheckAll() {
    for (int i = 0; i < count(); ++i) item(i)->setData(kCheckedRole, false);
    viewport()->repaint();
}

int32_t CCheckableItemList::GetCount() const {
    return count();
}

bool CCheckableItemList::IsItemChecked(int32_t position) const {
    QListWidgetItem* entry = ItemAt(position);
    return entry != nullptr && entry->data(kCheckedRole).toBool();
}

void CCheckableItemList::SetItemChecked(int32_t position, bool checked) {
    QListWidgetItem* entry = ItemAt(position);
    if (entry == nullptr) return;
    entry->setData(kCheckedRole, checked);
    viewport()->repaint();
}

void CCheckableItemList::DeleteAllItems() {
    clear();
}

// The fill methods call this first, so the entry comes ahead of the data, with id 0. None of them
// clears the list, so a second fill adds to what is there.
void CCheckableItemList::AddNotSet(bool checked, bool withNotSet, const char* notSetText) {
    if (withNotSet) AddItem(notSetText != nullptr ? notSetText : "<<not set>>", checked, 0);
}

void CCheckableItemList::FillFromRecordList(const CItemToTrackList* records, bool checked, bool withNotSet,
                                            const char* notSetText) {
    AddNotSet(checked, withNotSet, notSetText);
    if (records == nullptr) return;
    for (int32_t i = 1; i <= records->GetCount(); ++i) {
        const CItemToTrack* record = records->GetItem(i);
        // Deleted records are passed over, so list positions need not match positions in the
        // record list.
        if (record == nullptr || record->IsDeleted()) continue;
        CAXString name;
        record->GetName(name);
        // Built with the length given, so the copy does not depend on a terminating zero.
        AddItem(std::string(name.GetCString(), static_cast<size_t>(name.GetLength())), checked, record->m_recordId);
    }
}

// Here checked applies to the not-set entry alone; the other entries take their tick from the
// state stored with the data.
void CCheckableItemList::FillFromListboxData(const CAXListboxData* data, bool checked, bool withNotSet,
                                             const char* notSetText) {
    AddNotSet(checked, withNotSet, notSetText);
    if (data == nullptr) return;
    for (int32_t i = 1; i <= data->GetCount(); ++i) {
        int32_t id = 0;
        int16_t state = 0;
        CAXString text;
        if (!data->GetAt(i, &id, &state, &text)) continue;
        AddItem(std::string(text.GetCString(), static_cast<size_t>(text.GetLength())), state != 0, id);
    }
}

// This data carries no state, so checked applies to every entry added.
void CCheckableItemList::FillFromDropdownData(const CAXDropdownData* data, bool checked, bool withNotSet,
                                              const char* notSetText) {
    AddNotSet(checked, withNotSet, notSetText);
    if (data == nullptr) return;
    for (int32_t i = 1; i <= data->GetCount(); ++i) {
        int32_t id = 0;
        CAXString text;
        if (!data->GetAt(i, &id, &text)) continue;
        AddItem(std::string(text.GetCString(), static_cast<size_t>(text.GetLength())), checked, id);
    }
}

// Sets every entry, not just the listed ones: an empty ids unticks the whole list, while with
// CheckAllBut it ticks the whole list.
void CCheckableItemList::CheckOnly(const LArray& ids) {
    for (int i = 0; i < count(); ++i) item(i)->setData(kCheckedRole, Contains(ids, item(i)->data(kIdRole).toInt()));
    viewport()->update();
}

void CCheckableItemList::CheckAllBut(const LArray& ids) {
    for (int i = 0; i < count(); ++i)
        item(i)->setData(kCheckedRole, !Contains(ids, item(i)->data(kIdRole).toInt()));
    viewport()->update();
}

void CCheckableItemList::GetIdsByState(CAdvDynamicArray& ids, bool state) const {
    // Empties the caller's array first, so that the result replaces what it held.
    ids.RemoveItems(static_cast<uint32_t>(ids.GetCount()), 1);
    for (int i = 0; i < count(); ++i) {
        if (item(i)->data(kCheckedRole).toBool() != state) continue;
        const int32_t id = item(i)->data(kIdRole).toInt();
        ids.AppendItem(&id);
    }
}

void CCheckableItemList::mousePressEvent(QMouseEvent* event) {
    // A click never selects nor takes the focus; it ticks the entry under it.
    event->accept();
    // With m_clickToggles at any value but 1 a click changes nothing, yet it is still accepted.
    if (event->button() != Qt::LeftButton || m_clickToggles != 1) return;
    QListWidgetItem* entry = itemAt(event->position().toPoint());
    if (entry == nullptr) return;
    entry->setData(kCheckedRole, !entry->data(kCheckedRole).toBool());
    viewport()->repaint();
    // Set by the user's click alone; CheckAll, SetItemChecked, CheckOnly and the like leave it as
    // it is.
    m_modified = 1;
}

void CCheckableItemList::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second click of a double click ticks nothing more.
    event->accept();
}

void CCheckableItemList::DrawItem(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    const QRect rect = option.rect;
    painter->fillRect(rect, SystemColor(this, selected ? SysColor::Highlight : SysColor::Window));
    if (option.state & QStyle::State_HasFocus) ax::client::DrawFocusRect(*painter, this, rect);
    if (index.data(kCheckedRole).toBool()) {
        const QImage mark = ax::client::CheckMarkImage(SystemColor(this, SysColor::WindowText));
        // Centers the mark's 16 pixels in the row: a row of 18 puts it 1 pixel down.
        painter->drawImage(QPoint(rect.left(), rect.top() + (rect.height() - 16) / 2), mark);
    }
    painter->setPen(SystemColor(this, selected ? SysColor::HighlightText : SysColor::WindowText));
    // The text starts 20 pixels in, ticked or not, so that all entries line up beside the mark.
    ax::client::DrawTextLine(*painter, rect.adjusted(20, 0, 0, 0), index.data(kTextRole).toString());
}

// ------------------------------------------------------------------ tree model

CCheckTreeData::~CCheckTreeData() = default;

void CCheckTreeData::Add(const CCheckTreeNode& node) {
    m_nodes.push_back(node);
    // The deepest level bounds the loops in UpdateParents and sizes the table in
    // CCheckTreeCtrl::Build.
    m_maxLevel = std::max(m_maxLevel, node.level);
}

void CCheckTreeData::RemoveAll() {
    m_nodes.clear();
    m_maxLevel = 0;
}

void CCheckTreeData::SpreadCheck(int32_t index) {
    if (index < 0 || index >= GetCount()) return;
    const CCheckTreeNode& changed = m_nodes[static_cast<size_t>(index)];
    // In tree order a node's descendants are the deeper nodes directly after it. With levels 0, 1,
    // 2, 2, 1 a change at index 1 reaches indexes 2 and 3 and stops at 4, which is on the same
    // level.
    for (size_t i = static_cast<size_t>(index) + 1; i < m_nodes.size() && m_nodes[i].level > changed.level; ++i)
        m_nodes[i].checked = changed.checked;
    UpdateParents();
}

void CCheckTreeData::UpdateParents() {
    // Works from the deepest level up, because a parent's new tick counts for its own parent in
    // the next round. Each round walks backwards, so a parent is met right after its children were
    // counted. With levels 0, 1, 2, 2 and one of the two leaves ticked, index 1 is unticked, and
    // then index 0 too.
    for (int32_t level = m_maxLevel; level >= 1; --level) {
        int ticked = 0;
        int unticked = 0;
        for (size_t i = m_nodes.size(); i-- > 0;) {
            CCheckTreeNode& node = m_nodes[i];
            if (node.level == level) {
                (node.checked != 0 ? ticked : unticked)++;
            } else if (node.level == level - 1) {
                // A node without children has counted nothing and keeps its own tick.
                if (ticked + unticked > 0) node.checked = unticked == 0 ? 1 : 0;
                ticked = 0;
                unticked = 0;
            }
        }
    }
}

std::string CCheckTreeData::SummaryText() const {
    if (m_nodes.empty()) return {};
    // A root with a single node below it shows that node's text, without the loop's selectable
    // test.
    if (m_nodes.size() == 2 && m_nodes[0].checked != 0) return m_nodes[1].text;
    std::string text;
    int ticked = 0;
    for (const CCheckTreeNode& node : m_nodes) {
        if (node.checked == 0) continue;
        ++ticked;
        // Headings are left out of the text: A alone gives "A", A and B give "(A; B)".
        if (node.selectable != 0) text += node.text + "; ";
    }
    // Drops the separator after the last name.
    if (text.size() >= 2) text.resize(text.size() - 2);
    if (ticked > 1) text = "(" + text + ")";
    return text;
}

// -------------------------------------------------------------- drop-down tree

CCheckTreeCtrl::CCheckTreeCtrl(CCheckComboBox* combo) : QTreeWidget(combo), m_combo(combo) {
    // A popup is a top-level window that Qt closes on a press outside it, although the combo
    // remains its parent.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setObjectName(QStringLiteral("1000"));
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::Box);
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) { OnItemChanged(item); });
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { UpdateHeadingImage(item); });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { UpdateHeadingImage(item); });
}

void CCheckTreeCtrl::SetRootText(const std::string& text) {
    m_rootText = text;
    if (topLevelItemCount() > 0) topLevelItem(0)->setText(0, FromAnsi(text));
}

QTreeWidgetItem* CCheckTreeCtrl::ItemOfNode(int32_t node) const {
    // The iterator needs a non-const tree; nothing is changed through it.
    for (QTreeWidgetItemIterator it(const_cast<CCheckTreeCtrl*>(this)); *it != nullptr; ++it)
        if ((*it)->data(0, kNodeRole).toInt() == node) return *it;
    return nullptr;
}

void CCheckTreeCtrl::UpdateHeadingImage(QTreeWidgetItem* item) {
    const std::vector<QIcon>& images = m_combo->GetImageList();
    const int32_t node = item->data(0, kNodeRole).toInt();
    const CCheckTreeData& data = m_combo->GetData();
    // The root and nodes with id -1 are headings; image 0 shows them expanded, image 1 collapsed.
    // Other nodes keep the icon Build gave them.
    const bool heading = node == 0 || (node < data.GetCount() && data[node].id == -1);
    if (!heading || images.size() < 2) return;
    item->setIcon(0, images[item->isExpanded() ? 0 : 1]);
}

void CCheckTreeCtrl::Build() {
    // Setting texts, ticks and icons raises itemChanged; the flag makes OnItemChanged ignore it
    // until the tree is complete.
    m_syncing = true;
    clear();
    const CCheckTreeData& data = m_combo->GetData();
    const std::vector<QIcon>& images = m_combo->GetImageList();
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    auto* root = new QTreeWidgetItem(this);
    root->setText(0, FromAnsi(m_rootText));
    root->setData(0, kNodeRole, 0);
    root->setFlags(flags);
    root->setCheckState(0, data.GetCount() > 0 && data[0].checked != 0 ? Qt::Checked : Qt::Unchecked);
    if (images.size() > 1) root->setIcon(0, images[1]);
    // The most recent item of each level: a node goes under the last item of
    // the level above it.
    std::vector<QTreeWidgetItem*> last(static_cast<size_t>(data.GetMaxLevel()) + 1, nullptr);
    last[0] = root;
    QTreeWidgetItem* first = nullptr;
    bool expanded = false;
    for (int32_t i = 1; i < data.GetCount(); ++i) {
        const CCheckTreeNode& node = data[i];
        // Keeps the level a valid index into last.
        const int32_t level = std::clamp(node.level, 0, data.GetMaxLevel());
        QTreeWidgetItem* parent = nullptr;
        // Climbs past levels that have no item, so a node that skips a level still finds a parent.
        // A node of level 0 finds none and becomes a top-level item.
        for (int32_t up = level - 1; up >= 0 && parent == nullptr; --up) parent = last[static_cast<size_t>(up)];
        QTreeWidgetItem* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
        item->setText(0, FromAnsi(node.text));
        item->setData(0, kNodeRole, i);
        item->setFlags(flags);
        item->setCheckState(0, node.checked != 0 ? Qt::Checked : Qt::Unchecked);
        if (images.size() > 2) item->setIcon(0, images[node.id == -1 ? 1 : 2]);
        last[static_cast<size_t>(level)] = item;
        // Forgets the deeper items of the branch just left. With levels 1, 2, 1, 3 the last node
        // goes under the second node of level 1, not under the earlier one of level 2.
        for (size_t deeper = static_cast<size_t>(level) + 1; deeper < last.size(); ++deeper) last[deeper] = nullptr;
        if (first == nullptr) first = item;
        if (node.selectable != 0 && node.checked != 0 && parent != nullptr) {
            parent->setExpanded(true);
            expanded = true;
        }
    }
    // With a ticked entry its parent is already open; the first node opens just when nothing is
    // ticked.
    if (!expanded && m_expandFirst && first != nullptr) first->setExpanded(true);
    root->setExpanded(true);
    for (QTreeWidgetItemIterator it(this); *it != nullptr; ++it) UpdateHeadingImage(*it);
    m_syncing = false;
}

void CCheckTreeCtrl::RefreshFromModel() {
    m_syncing = true;
    const CCheckTreeData& data = m_combo->GetData();
    QTreeWidgetItem* firstTicked = nullptr;
    for (QTreeWidgetItemIterator it(this); *it != nullptr; ++it) {
        const int32_t node = (*it)->data(0, kNodeRole).toInt();
        if (node < 0 || node >= data.GetCount()) continue;
        (*it)->setCheckState(0, data[node].checked != 0 ? Qt::Checked : Qt::Unchecked);
        // The first ticked entry in tree order becomes the current item; without one the present
        // item stays current, or the root if there is none.
        if (firstTicked == nullptr && node > 0 && data[node].selectable != 0 && data[node].checked != 0)
            firstTicked = *it;
    }
    if (firstTicked != nullptr) {
        setCurrentItem(firstTicked);
        if (firstTicked->parent() != nullptr) UpdateHeadingImage(firstTicked->parent());
    } else if (currentItem() == nullptr && topLevelItemCount() > 0) {
        setCurrentItem(topLevelItem(0));
    }
    setWindowTitle(FromAnsi(data.SummaryText()));
    m_syncing = false;
    viewport()->update();
}

void CCheckTreeCtrl::OnItemChanged(QTreeWidgetItem* item) {
    if (m_syncing || item == nullptr) return;
    const int32_t node = item->data(0, kNodeRole).toInt();
    const bool checked = item->checkState(0) == Qt::Checked;
    const CCheckTreeData& data = m_combo->GetData();
    // An icon or text change raises itemChanged as well; a tick equal to the model's means there
    // is nothing to pass on.
    if (node < 0 || node >= data.GetCount() || (data[node].checked != 0) == checked) return;
    m_combo->OnTreeCheck(node, checked);
}

void CCheckTreeCtrl::keyPressEvent(QKeyEvent* event) {
    const bool alt = (event->modifiers() & Qt::AltModifier) != 0;
    // F4 and Alt with Up or Down also open the tree from the combo, so the same keys toggle it.
    if (event->key() == Qt::Key_F4 || event->key() == Qt::Key_Escape ||
        (alt && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down))) {
        hide();
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void CCheckTreeCtrl::hideEvent(QHideEvent* event) {
    QTreeWidget::hideEvent(event);
    // Every way of closing, by key, by a press outside or by CloseTree, ends in this event, so the
    // combo brings itself up to date in one place.
    m_combo->OnTreeClosed();
}

// ----------------------------------------------------------------- check combo

CCheckComboBox::CCheckComboBox(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // A click on the combo that closes its open tree must not open it again.
    setAttribute(Qt::WA_NoMouseReplay);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

CCheckComboBox::~CCheckComboBox() {
    // Keeps OpenTree of another combo from finding this tree.
    if (TheOpenTree() == m_tree) TheOpenTree() = nullptr;
    if (m_tree != nullptr) {
        // Closed while the combo can still take the closing, then deleted.
        m_tree->hide();
        delete m_tree;
    }
}

void CCheckComboBox::AddItem(const std::string& text, int32_t id, int32_t level) {
    // The first item also creates the root, node 0, with the same text, level 0 and id -1. It is
    // not selectable, like any node with id -1.
    if (m_data.GetCount() == 0) m_data.Add(CCheckTreeNode{text, -1, 0, 0, 0});
    m_data.Add(CCheckTreeNode{text, id, level, 0, id != -1 ? 1 : 0});
    // Marking the tree instead of rebuilding it makes many additions cost one Build at the next
    // opening.
    m_treeStale = true;
}

void CCheckComboBox::ClearModel() {
    m_data.RemoveAll();
    m_treeStale = true;
}

void CCheckComboBox::SetRootText(const std::string& text) {
    m_rootText = text;
    if (m_tree != nullptr) m_tree->SetRootText(text);
    UpdateText();
}

void CCheckComboBox::SetEmptyText(const std::string& text) {
    m_emptyText = text;
    UpdateText();
}

void CCheckComboBox::SetImageList(const std::vector<QIcon>& images) {
    m_images = images;
    m_treeStale = true;
}

void CCheckComboBox::EnableCombo(bool enabled) {
    m_enabled = enabled ? 1 : 0;
    setEnabled(enabled);
    if (m_tree != nullptr) m_tree->setEnabled(enabled);
    update();
}

// Acts on the first node with that id and does nothing for an unknown one. The id -1 finds the
// root first and so sets every node below it.
void CCheckComboBox::SetCheckById(int32_t id, bool checked) {
    for (int32_t i = 0; i < m_data.GetCount(); ++i) {
        if (m_data[i].id != id) continue;
        m_data[i].checked = checked ? 1 : 0;
        m_data.SpreadCheck(i);
        // A stale tree is left alone: its items hold indexes into the former nodes, and OpenTree
        // will rebuild it.
        if (m_tree != nullptr && !m_treeStale) m_tree->RefreshFromModel();
        UpdateText();
        return;
    }
}

bool CCheckComboBox::IsNodeChecked(int32_t index) const {
    if (index < 0 || index >= m_data.GetCount()) return false;
    return m_data[index].selectable != 0 && m_data[index].checked != 0;
}

int32_t CCheckComboBox::GetNodeId(int32_t index) const {
    return index >= 0 && index < m_data.GetCount() ? m_data[index].id : -1;
}

// The button's text() holds the whole summary, or the empty text when nothing is ticked;
// paintEvent shortens it to the field's width when drawing.
void CCheckComboBox::UpdateText() {
    std::string text = m_data.SummaryText();
    if (text.empty()) text = m_emptyText;
    setText(FromAnsi(text));
    m_toolTip = text.size() > static_cast<size_t>(kToolTipLimit) ? text.substr(0, kToolTipKept) + "..." : text;
    setToolTip(FromAnsi(m_toolTip));
    update();
}

std::string CCheckComboBox::GetText() const {
    return ToAnsi(text());
}

std::string CCheckComboBox::GetToolTipText() const {
    return ToAnsi(toolTip());
}

bool CCheckComboBox::IsTreeOpen() const {
    return m_tree != nullptr && m_tree->isVisible();
}

void CCheckComboBox::OpenTree() {
    if (m_enabled == 0 || !isEnabled() || IsTreeOpen()) return;
    // One tree is open at a time; hiding the other also lets its combo update its text.
    if (TheOpenTree() != nullptr && TheOpenTree() != m_tree) TheOpenTree()->hide();
    if (m_tree == nullptr) {
        m_tree = new CCheckTreeCtrl(this);
        m_tree->SetRootText(m_rootText.empty() ? m_tree->GetRootText() : m_rootText);
        m_tree->SetExpandFirst(m_expandFirst != 0);
        m_tree->setEnabled(m_enabled != 0);
    }
    // A negative width means none is set yet. The first opening fixes it: a combo of 150 gets 250
    // and keeps that even if it is resized later.
    if (m_dropWidth < 0) m_dropWidth = width() + 100;
    if (m_treeStale) {
        m_tree->Build();
        m_treeStale = false;
    }
    // Needed after a Build too, since this picks the current item.
    m_tree->RefreshFromModel();
    m_tree->setGeometry(QRect(mapToGlobal(QPoint(0, height())), QSize(m_dropWidth, kTreeHeight)));
    TheOpenTree() = m_tree;
    // Moving or resizing the window the combo lies in closes the tree.
    if (window() != nullptr) window()->installEventFilter(this);
    // No tool tip while the tree is open; UpdateText puts it back when the tree closes.
    setToolTip(QString());
    m_tree->show();
    m_tree->raise();
    m_tree->setFocus(Qt::PopupFocusReason);
    update();
}

void CCheckComboBox::CloseTree() {
    if (IsTreeOpen()) m_tree->hide();
}

void CCheckComboBox::ToggleTree() {
    if (IsTreeOpen())
        CloseTree();
    else
        OpenTree();
}

void CCheckComboBox::OnTreeClosed() {
    if (window() != nullptr) window()->removeEventFilter(this);
    UpdateText();
}

void CCheckComboBox::OnTreeCheck(int32_t node, bool checked) {
    m_data[node].checked = checked ? 1 : 0;
    m_data.SpreadCheck(node);
    // Shows the ticks that SpreadCheck passed on to children and headings. The combo's own text
    // follows when the tree closes.
    if (m_tree != nullptr) m_tree->RefreshFromModel();
}

bool CCheckComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window() && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) CloseTree();
    return QAbstractButton::eventFilter(watched, event);
}

void CCheckComboBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractButton::mousePressEvent(event);
        return;
    }
    // The base class is not called for a left press, so the focus is set by hand and the tree
    // toggles on the press, not on the release.
    setFocus(Qt::MouseFocusReason);
    ToggleTree();
    event->accept();
}

void CCheckComboBox::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click counts like any other, so it toggles again.
    mousePressEvent(event);
}

void CCheckComboBox::keyPressEvent(QKeyEvent* event) {
    const bool alt = (event->modifiers() & Qt::AltModifier) != 0;
    const int key = event->key();
    if (key == Qt::Key_F4 || (alt && (key == Qt::Key_Up || key == Qt::Key_Down))) {
        ToggleTree();
        event->accept();
        return;
    }
    // Swallowed because QAbstractButton would click on Space and may move the focus on the arrows.
    if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Space) {
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

QSize CCheckComboBox::sizeHint() const {
    QStyleOptionComboBox option;
    option.initFrom(this);
    // Asks for room for twelve wide letters, whatever the present text; the style adds frame and
    // arrow.
    const QSize text(fontMetrics().horizontalAdvance(QStringLiteral("XXXXXXXXXXXX")), fontMetrics().height());
    return style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, this);
}

void CCheckComboBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionComboBox option;
    option.initFrom(this);
    option.editable = false;
    option.frame = true;
    if (m_enabled == 0) option.state &= ~QStyle::State_Enabled;
    // The face looks pressed while the tree is open, which is why OpenTree and UpdateText call
    // update.
    if (IsTreeOpen()) option.state |= QStyle::State_On | QStyle::State_Sunken;
    // The classic face comes from the style: the field, the frame and the arrow.
    style()->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, this);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    option.currentText = fontMetrics().elidedText(text(), Qt::ElideRight, field.width() - 2);
    style()->drawControl(QStyle::CE_ComboBoxLabel, &option, &painter, this);
}

// ------------------------------------------------------- drop-down data trees

CAXMultiSelectTreeDropdownDataMenu::CAXMultiSelectTreeDropdownDataMenu(QWidget* parent) : CCheckComboBox(parent) {}

// In an empty model this yields the root at level 0, a heading with the same text at level 1 and
// the entries at level 2. A further call adds another heading with its own entries under the same
// root.
void CAXMultiSelectTreeDropdownDataMenu::FillTree(const std::string& rootText, const CAXDropdownData* data) {
    AddItem(rootText, -1, 1);
    if (data == nullptr) return;
    for (int32_t i = 1; i <= data->GetCount(); ++i) {
        int32_t id = 0;
        CAXString text;
        if (!data->GetAt(i, &id, &text)) continue;
        AddItem(std::string(text.GetCString(), static_cast<size_t>(text.GetLength())), id, 2);
    }
}

void CAXMultiSelectTreeDropdownDataMenu::ClearTree() {
    ClearModel();
}

CMultiUserComboBox::CMultiUserComboBox(QWidget* parent) : CAXMultiSelectTreeDropdownDataMenu(parent) {
    // Has an effect when nothing is ticked: the first heading is then shown open.
    SetExpandFirst(true);
}

void CMultiUserComboBox::GetCheckedIds(CAdvDynamicArray& ids) const {
    ids.RemoveItems(static_cast<uint32_t>(ids.GetCount()), 1);
    const CCheckTreeData& data = GetData();
    for (int32_t i = 0; i < data.GetCount(); ++i) {
        // Headings are not selectable, so the id -1 does not get into the result even when a whole
        // branch is ticked.
        if (data[i].selectable == 0 || data[i].checked == 0) continue;
        const int32_t id = data[i].id;
        ids.AppendItem(&id);
    }
}
