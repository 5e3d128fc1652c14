// The controls that show a project's value lists (CAXDropdownData: ids with
// their texts) and hand ids, never texts, back to their owners:
// - CAXDropdownDataMenu: a single-choice combo box, optionally with a typed-
//   text edit (CDropdownLookupEdit);
// - CAXMultiSelectDropdownDataMenu: a combo box whose open list carries
//   check boxes; the closed combo shows the ticked entries' texts joined by
//   the locale's list separator ("<not set>" when none is ticked); in
//   single-select mode a click on an entry of the open list, or a press on
//   the closed combo dragged onto an entry and released there, chooses that
//   entry (the chosen one stays chosen) and closes the list;
// - CAXDropdownDataListBox: a list box of the entries, optionally filtered;
// and the combo and list-box operations that the client's dialogs call on any
// combo box. The item data of every entry is its id (for the multi-select
// combo, the 1-based position of its entry object). The controls keep
// pointers to the data they were filled from and never own it.
// Texts are the system's bytes (Windows-1252). User-interface thread only;
// one open drop-down list at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include "client/shell/controls/ax_location.h"

class CAdvDynamicArray;
class CAXDropdownData;
class LArray;

// -------------------------------------------------------- combo operations

constexpr intptr_t kComboError = -1;

// Selects the first entry whose item data equals value, or clears the
// selection when none does; whether one was found.
bool ComboBoxSelectByItemData(QComboBox* combo, intptr_t value);
void ComboBoxSetCurSel(QComboBox* combo, int index);
// The selected entry's item data; kComboError when none is selected.
intptr_t ComboBoxGetSelectedItemData(const QComboBox* combo);
// Lets the open list show every entry, as far as the parent's height leaves
// room below the combo.
void ComboBoxFitDropHeight(QComboBox* combo);

namespace ax::client {
// The user's list separator: ";" where the locale writes decimals with a
// comma, "," otherwise.
std::string ListSeparator();
}  // namespace ax::client

// ------------------------------------------------------- single choice combo

class CAXDropdownDataMenu;

// The typed-text edit of a drop-down data combo. Mode 0 shows what the user
// types; mode 1 accepts only texts that complete to an entry of the data
// (the user hears the warning sound otherwise). The completion step finds
// no completion in this system, so in mode 1 typing leaves the text as it
// is.
class CDropdownLookupEdit : public QLineEdit {
public:
    explicit CDropdownLookupEdit(QWidget* parent = nullptr);

    void Bind(const CAXDropdownData* data, CAXDropdownDataMenu* combo, int32_t mode);
    const std::string& GetTypedText() const { return m_typed; }
    bool IsTyping() const { return m_typing != 0; }

protected:
    // The completion of the typed text: non-zero with the completed entry
    // text, 0 when no entry fits (always, here).
    virtual int16_t Complete(const std::string& typed, std::string* completed);
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void ReloadTyped();
    void ShowCompletion(const std::string& completed);
    void ShowTyped();

    int32_t m_typing = 1;
    std::string m_typed;
    int16_t m_lastResult = 0;
    const CAXDropdownData* m_data = nullptr;
    CAXDropdownDataMenu* m_combo = nullptr;
    int32_t m_mode = 0;
};

class CAXDropdownDataMenu : public QComboBox, public CAXLocation {
public:
    explicit CAXDropdownDataMenu(QWidget* parent = nullptr);

    // With empty data nothing changes; otherwise the combo holds exactly the
    // data's entries in order, each with its id as item data, and an edit
    // child is bound to the data, this combo and the mode.
    void FillFromDropdownData(const CAXDropdownData* data, int32_t mode);
    // While 0, the mouse wheel over the combo changes nothing.
    void EnableMouseWheel(bool enabled) { m_mouseWheel = enabled ? 1 : 0; }
    // Makes the combo editable with its lookup edit as its edit child.
    void AttachLookupEdit();
    CDropdownLookupEdit* GetLookupEdit() const { return m_lookupEdit; }

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    CDropdownLookupEdit* m_lookupEdit;
    int32_t m_mouseWheel = 1;
};

// --------------------------------------------------------- multi-select combo

class CAXMultiSelectData {
public:
    CAXMultiSelectData(const std::string& text, int32_t recordId) : m_text(text), m_recordId(recordId) {}
    virtual ~CAXMultiSelectData();

    std::string m_text;
    int32_t m_recordId = 0;
    uint8_t m_checked = 0;
};

class CAXMultiSelectDropdownDataMenu : public QComboBox, public CAXLocation {
public:
    explicit CAXMultiSelectDropdownDataMenu(QWidget* parent = nullptr);
    ~CAXMultiSelectDropdownDataMenu() override;

    // Places the combo in parent with the id as its object name and shows it.
    bool Create(const QRect& rect, QWidget* parent, int32_t id);
    // With empty data nothing changes; otherwise the combo holds one
    // unchecked entry per entry of the data.
    void FillFromDropdownData(const CAXDropdownData* data);
    // Empties the combo and deletes every entry.
    void Clear();
    // The entry at a 0-based index takes the check (in single-select mode
    // every other entry is unchecked first): 0, or -1 for no entry.
    int32_t SetCheck(int32_t index, bool checked);
    void SetCheckByRecordId(int32_t id, bool checked);
    void SetAllChecks(bool checked);
    void SetChecksFromList(const LArray& ids, bool checked, bool clearFirst);
    bool IsChecked(int32_t index) const;
    // The entry's record id when checked, else 0.
    int32_t GetCheckedId(int32_t index) const;
    bool AnyChecked() const;
    int32_t CountChecked() const;
    // Appends the checked entries' record ids in combo order; the list's count.
    int32_t GetCheckedIds(CAdvDynamicArray& ids) const;
    // Leaving multi-select with two or more entries checked unchecks all
    // and selects entry 0.
    void SetMultiSelect(bool multi);
    bool IsMultiSelect() const { return m_multiSelect != 0; }
    void SetNotSetShown(bool shown);
    void EnableMouseWheel(bool enabled) { m_mouseWheel = enabled ? 1 : 0; }

    // The text of the closed combo (what GetWindowText answers).
    std::string GetWindowText();
    // Called after every toggle the user makes in the open list (the
    // owner's selection-change notification).
    std::function<void()> onSelChange;
    // The entry at a 0-based combo index; null for none.
    CAXMultiSelectData* EntryAt(int32_t index) const;
    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A click in the open list ticks or unticks the entry; in single-select
    // mode it chooses it (a chosen entry stays chosen).
    void Toggle(int32_t index);
    void MarkStale();
    void DrawEntry(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    int ItemHeight() const;

    std::vector<std::unique_ptr<CAXMultiSelectData>> m_entries;
    std::string m_displayText;
    bool m_displayValid = false;
    int32_t m_mouseWheel = 1;
    int32_t m_multiSelect = 1;
    int32_t m_notSet = 1;
    // A left press in the open list awaits its release.
    bool m_pressedInList = false;
    // The list was opened by a left press on the combo, made at that screen point.
    bool m_openedByPress = false;
    QPoint m_openingPress;
};

// ------------------------------------------------------------------ list box

class CAXDropdownDataListBox : public QListWidget, public CAXLocation {
public:
    static constexpr int kListError = -1;

    explicit CAXDropdownDataListBox(QWidget* parent = nullptr);

    void SetSkipFirst(bool skip) { m_skipFirst = skip ? 1 : 0; }

    // Remembers the data; with empty data nothing else changes; otherwise the
    // list holds the data's entries in order (from the second with skip-first,
    // without the ids of the filter list when the exclude flag is set).
    void FillFromDropdownData(const CAXDropdownData* data);
    void FillFromDropdownDataFiltered(const CAXDropdownData* data, const LArray* filterIds, bool exclude);
    // Remembers both; with an empty id list nothing else changes; otherwise
    // one entry per id of the list (from the second with skip-first) with
    // the data's text for it.
    void FillFromIdList(const CAXDropdownData* data, const LArray* ids);
    // The index of the new entry; kListError when it could not be added.
    int AddStringWithData(int32_t id, const std::string& text);
    int InsertStringWithData(int index, int32_t id, const std::string& text);
    // Puts an entry back before the first entry of a larger id (at the end
    // when there is none); its index.
    int InsertSortedByData(int32_t id, const std::string& text);
    // Deletes the first entry with that id; whether there was one.
    bool ListBoxDeleteItemByData(int32_t id);
    // The entry's id; kListError for no entry.
    int32_t ListBoxGetItemData(int index) const;
    bool HasSelection() const;
    // 1-based.
    bool IsSelected(int position) const;
    // Deselects every entry: -1 when nothing was selected, else 0.
    int ClearSelection();

private:
    const CAXDropdownData* m_lastData = nullptr;
    const LArray* m_filterIds = nullptr;
    uint8_t m_skipFirst = 0;
    uint8_t m_exclude = 0;
};
