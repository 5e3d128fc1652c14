// The list control of every list window: a QTableView over the list data the
// server sent for a record kind (rows of typed cells, CAXRecordListData).
// Rows are drawn from the list data by position, cell by cell through the
// project's lookup, when they come into view, so a list of 100,000 rows
// builds no widget or text per row. The columns follow the user's column
// settings of the kind (field, width, primary and secondary sort field and
// direction): a header click sorts (Shift-click: the secondary sort),
// dragging or double-clicking a divider sizes a column, the header's context
// menu inserts and removes columns and picks a column's field. Changed
// settings are saved through the document when the view goes or before the
// list is fetched again. The header marks the primary sort column with " '"
// and the secondary with " ''".
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTableView>

class CAdvDynamicArray;
class CAXRecordListData;
class CDBDoc;
class CListWindowAttribute;
class CRecordListView;
class CRecordToTrackBaseWindow;
class QMenu;

// One list column.
struct CRecordListColumn {
    // -1 the fixed leading column, 0 a column without a field yet.
    int32_t field = 0;
    int16_t width = 64;
    int16_t minWidth = 20;
    int16_t maxWidth = 400;
    // 130 right-aligned, anything else left-aligned.
    int16_t format = 129;
    std::string title;
    // Bit 0: the fixed leading column (no column menu).
    int16_t flags = 0;
    // The sum of the widths before it.
    int16_t left = 0;
    // The field whose cell is drawn; -1 for none.
    int32_t cellField = -1;
};

// The header: it keeps the two sort column indices (-1 none) and marks them.
class CRecordHeaderCtrl : public QHeaderView {
public:
    explicit CRecordHeaderCtrl(CRecordListView* view);
    // The platform's sort arrow on the primary sort column, in its direction.
    void ShowSortMarks();
    // The width that shows the column's heading whole (with room for the
    // sort arrow).
    int HeadingWidth(int logical) const { return sectionSizeFromContents(logical).width(); }

    int16_t primaryIndex = -1;
    int16_t secondaryIndex = -1;
    int16_t primaryDirection = 1;
    int16_t secondaryDirection = 1;
    int32_t recordKind = 0;

protected:
    // A double click on a divider sizes the column to its contents (not
    // Qt's own measuring, which would format every row twice).
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    CRecordListView* view_;
};

// The rows of the view: a count kept by the view (ReloadList brings it to the
// list data's row count) and the cells read from the list data on demand.
class CRecordListModel : public QAbstractTableModel {
public:
    explicit CRecordListModel(CRecordListView* view);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void ResetRows(int rows);
    void AppendRows(int count);
    void RemoveLastRows(int count);
    void ColumnsChanged();
    void HeaderChanged();
    int Rows() const { return rows_; }

private:
    CRecordListView* view_;
    int rows_ = 0;
    int columns_ = 0;
};

class CRecordListView : public QTableView {
public:
    // Texts longer than this are cut and end in "...".
    static constexpr int kMaxCellText = 128;
    static constexpr int32_t kInsertColumn = 1000;
    static constexpr int32_t kRemoveColumn = 1001;

    CRecordListView();
    ~CRecordListView() override;

    // --- slots the list classes override
    // The settings position of a list column; identity here.
    virtual int MapColumnIndex(int position) { return position; }
    virtual bool CanEditSelection() { return false; }
    virtual bool CanViewSelection() { return false; }
    virtual void OnBuildContextMenu(QMenu* menu) {}
    virtual void OnBuildColumnMenu(QMenu* menu) {}
    // The field of a column-menu command; 0 when it is none.
    virtual int32_t GetFieldForCommand(int command);
    virtual void RebuildColumns();
    virtual void SetListData(CAXRecordListData* data);
    virtual void SetColumnWidth(int position, int width);
    virtual bool FindFieldForCommand(int command, int32_t* field);
    virtual void GetSelectedRecordIds(CAdvDynamicArray& ids);
    // Every row's record id but -1, and the 1-based position of id.
    virtual void GetAllRecordIds(CAdvDynamicArray& ids, int32_t id, int32_t* position);
    virtual void GetSelectedRowFlags(CAdvDynamicArray& flags);
    // Enter: the owner's default action; other keys as a table does.
    virtual void OnKeyDown(QKeyEvent* event);
    virtual int GetColumnContentWidth(int position);
    virtual void OnLookupChange(uint32_t changeBits) {}

    // --- operations
    // Keeps the document, no sort fields, no columns, ascending, settings unchanged.
    void Initialize(CDBDoc* document, int32_t recordKind);
    void SetOwner(CRecordToTrackBaseWindow* owner) { owner_ = owner; }
    CRecordToTrackBaseWindow* GetOwner() const { return owner_; }
    // Takes the user's column settings of the kind from the document.
    void LoadColumnSettings();
    // Saves the settings, fetches the list again and reselects what was selected.
    void SaveSettingsAndReload();
    // Deselects everything, then selects the rows of the ids.
    void SelectRecords(const CAdvDynamicArray& ids, bool scroll);
    bool IsItemSelected(int row) const;
    bool HasSelection() const;
    void SelectAllRows();
    void DeselectAllRows();
    void EnsureRowVisible(int row);
    // The list's item count, as the list window's reload keeps it.
    int GetItemCount() const;
    void DeleteAllItems();
    void AppendEmptyRow() { AppendEmptyRows(1); }
    void AppendEmptyRows(int count);
    void DeleteLastItems(int count);
    // Rows of the list data; 0 without.
    int GetRowCount() const;
    int GetSelectedCount() const;
    // The column at a 1-based position; null outside.
    const CRecordListColumn* GetColumnRecord(int position) const;
    int GetColumnCount() const { return static_cast<int>(columns_.size()); }
    // The AND of the selected rows' flags; 0xFFFF with nothing selected or no rows.
    uint16_t GetCommonRowFlags() const;
    // Position p (1-based) and code: 1000 inserts a column before p, 1001
    // removes column p, any other code is the field for the column at p.
    void ChooseColumnField(int position, int32_t code);
    // Sets the sort columns (list indices, -1 none), sorts and reselects.
    void SetSortColumns(int primary, int secondary);
    // A header click on a 0-based list column; shift: the secondary sort.
    void OnColumnClick(int column, bool shift);
    // Sizes a column to its contents (+16; the fixed column to its minimum).
    void OnDividerDoubleClick(int column);
    // The header menu at a point of the view (column menu or "Insert Column").
    void ShowHeaderMenu(const QPoint& at);
    void ShowRowMenu(const QPoint& at);
    // The text a cell shows: the formatted value, cut to 128 characters plus "...".
    std::string CellText(int row, int column) const;
    std::string HeaderText(int column) const;
    bool HasFixedColumn() const;

    CAXRecordListData* GetListData() const { return data_; }
    CListWindowAttribute* GetSettings() const { return settings_; }
    CRecordHeaderCtrl* GetHeader() const { return header_; }
    CRecordListModel* GetModel() const { return model_; }
    int32_t GetRecordKind() const { return recordKind_; }
    bool SettingsChanged() const { return settingsChanged_ != 0; }
    void ClearSettingsChanged() { settingsChanged_ = 0; }
    // The settings are saved with the next save (the window's own choices, the filter).
    void MarkSettingsChanged() { settingsChanged_ = 1; }
    bool IsSelecting() const { return selecting_ != 0; }
    int GetContextColumn() const { return contextColumn_; }
    int16_t GetSortDirection() const { return direction_; }
    int GetPrimaryColumn() const { return primaryColumn_; }
    int GetSecondaryColumn() const { return secondaryColumn_; }
    // The record id of a 0-based row; -1 outside the list data.
    int32_t RecordIdAt(int row) const;
    // The field command table of the column menu: (field, command) pairs.
    void SetCommandTable(std::vector<std::pair<int32_t, int>> table) { commandTable_ = std::move(table); }
    // Whether the header offers its column menu (list classes without one set false).
    void SetColumnMenu(bool on) { columnMenu_ = on; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The command of a column menu item.
    bool RunColumnCommand(int command);

private:
    void SetPrimarySortField(int32_t field);
    void SetSecondarySortField(int32_t field);
    int ColumnIndexOfField(int32_t field) const;
    void AddColumn(CRecordListColumn column);
    void RecomputeLefts();
    void ApplyWidths();
    void SortListData();
    void OnSectionResized(int logical, int oldSize, int newSize);
    // The column whose header lies under x (1-based), count + 1 right of the last.
    int ColumnAt(int x) const;
    void BuildDefaultCommandTable();

    CDBDoc* document_ = nullptr;
    CRecordToTrackBaseWindow* owner_ = nullptr;
    CAXRecordListData* data_ = nullptr;
    CListWindowAttribute* settings_ = nullptr;
    CRecordListModel* model_;
    CRecordHeaderCtrl* header_;
    std::vector<CRecordListColumn> columns_;
    std::vector<std::pair<int32_t, int>> commandTable_;
    int32_t primaryField_ = -1;
    int primaryColumn_ = -1;
    int32_t secondaryField_ = -1;
    int secondaryColumn_ = -1;
    int16_t direction_ = 1;
    int contextColumn_ = 0;
    int32_t recordKind_ = 0;
    uint8_t settingsChanged_ = 0;
    uint8_t selecting_ = 0;
    bool columnMenu_ = true;
    bool sizing_ = false;
};
