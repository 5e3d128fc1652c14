// Record lists: the contents of one list window as the server computes them
// (columns with value kinds, rows of typed cells), their wire form with text
// truncation, sorting by the user's columns and merging of partial
// refreshes; and the small keyed lists of the client cache beside them.
// One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_string.h"
#include "model/field_value.h"

class CAXDropdownData;
class CAXRecordListRowWriter;
class CAXReqBuffer;
class CAXSplicedBytes;
class CDisplaySettings;
class CNVLookup;
class CWorkflow;

// One cell: a plain signed 32-bit value, or for object kinds a pointer to
// the cell object (0 for an absent value).
using AXRecordListCell = intptr_t;

// Whether cells of the value kind hold an object.
bool IsObjectValueKind(int32_t kind);

// One column: the field number and the value kind of its cells.
class CAXRecordListColDef {
public:
    virtual ~CAXRecordListColDef();
    int32_t m_code = 0;
    int32_t m_kind = 0;
};

// A list of phone entries as record-list cells carry them.
class CNVPhoneList : public LArray {
public:
    static constexpr uint32_t kTextBytes = 33;
    struct Entry {
        uint8_t kind = 0;
        char number[kTextBytes] = {};
    };
    CNVPhoneList() : LArray(sizeof(Entry)) {}
    ~CNVPhoneList() override;
    // The text is cut to 32 characters.
    void AddEntry(uint8_t kind, const char* number);
    Entry GetEntry(int32_t index) const;
};

// One row. The cell list holds one entry per column; whether the row owns the
// cell objects is its owns-cells flag. A row its list read from the wire
// instead keeps its cells, the row and the cell objects in the list's own
// store (m_stored): no cell list, and the list frees them all at once.
class CAXRecordListRow {
public:
    CAXRecordListRow();
    CAXRecordListRow(const CAXRecordListRow&) = delete;
    CAXRecordListRow& operator=(const CAXRecordListRow&) = delete;
    virtual ~CAXRecordListRow();

    // The cell entry at a 1-based column index; 0 without cells or outside them.
    AXRecordListCell GetCell(int32_t index) const;
    int32_t GetCellCount() const { return m_cells != nullptr ? m_cells->GetCount() : m_storedCellCount; }
    bool HasCells() const { return m_cells != nullptr || m_storedCells != nullptr; }

    uint8_t m_ownsCells = 1;
    int32_t m_recordId = 0;
    uint32_t m_flags = 0;
    LList* m_cells = nullptr;
    int32_t m_access = 0;
    int32_t m_state = 0;

private:
    friend class CAXRecordList;
    uint8_t m_stored = 0;
    int32_t m_storedCellCount = 0;
    AXRecordListCell* m_storedCells = nullptr;
};

class CAXRecordListStore;

// Wire form: i32 column count (-1 = no list), per column i32 code and i32
// kind; i32 list kind, i16 sort direction, i32 primary and i32 secondary sort
// column; i32 row count; per row i32 record id, flags, access bits, state,
// cell count and the cells (object kinds: a presence byte and the object;
// others: i32).
class CAXRecordList {
public:
    CAXRecordList();
    CAXRecordList(const CAXRecordList&) = delete;
    CAXRecordList& operator=(const CAXRecordList&) = delete;
    virtual ~CAXRecordList();

    // Appends columns and rows; false for the count -1 (nothing more read),
    // for counts the remaining bytes cannot hold and for a short read.
    bool ReadFromBuffer(CAXReqBuffer& buffer);
    void WriteToBuffer(CAXReqBuffer& buffer) const;
    // -1 for a missing list.
    static void WriteList(const CAXRecordList* list, CAXReqBuffer& buffer);
    // A copy through a request buffer (texts cut by this list's maximum length).
    CAXRecordList* Clone() const;

    void AddColumn(int32_t code, int32_t kind);
    // AddColumn unless a column with the code is there already.
    void AddColumnIfAbsent(int32_t code, int32_t kind);
    // Room in the row list for n more rows.
    void ReserveRows(uint32_t n) { m_rows.ReserveItems(n); }
    // Takes the cell list over.
    void AddRow(int32_t recordId, uint32_t flags, LList* cells, bool ownsCells, int32_t access,
                int32_t state);
    bool GetRow(int32_t index, int32_t* recordId, uint32_t* flags, LList** cells, int32_t* access,
                int32_t* state) const;
    int32_t GetRowRecordId(int32_t index) const;
    uint32_t GetRowFlags(int32_t index) const;
    CAXRecordListRow* GetRowAt(int32_t index) const;
    void SetRowAt(int32_t index, CAXRecordListRow* row);
    int32_t GetRowCount() const { return m_rows.GetCount(); }
    int32_t GetColumnCount() const { return m_columns.GetCount(); }
    int32_t GetColumnCode(int32_t index) const;
    int32_t GetColumnType(int32_t index) const;
    void SetColumnType(int32_t index, int32_t kind);
    bool FindColumn(int32_t code, int32_t* index, int32_t* kind) const;
    bool GetCellByColumnCode(int32_t rowIndex, int32_t code, AXRecordListCell* value, int32_t* kind) const;
    bool GetCellAt(int32_t rowIndex, int32_t columnIndex, AXRecordListCell* value, int32_t* kind) const;
    void RemoveRecord(int32_t recordId);
    void DeleteAll();
    // Copies row n of other (0: every row) with deep copies of its cells.
    // False for a missing list or one of another kind or with other columns.
    bool MergeRows(const CAXRecordList* other, int32_t rowIndex);
    // Sorts the rows by the sort columns; nothing without a lookup.
    void Sort(CNVLookup* lookup);
    int32_t CompareRows(const CAXRecordListRow* a, const CAXRecordListRow* b) const;
    int32_t CompareColumn(int32_t code, int32_t index, int32_t kind, const CAXRecordListRow* a,
                          const CAXRecordListRow* b) const;
    // The bytes to reserve before writing.
    uint32_t EstimateSize() const;
    // Takes over rows already in their wire form (a row writer's), which
    // WriteToBuffer writes after the row objects. GetRowCount and the row
    // operations know only the row objects.
    void TakeWrittenRows(CAXRecordListRowWriter& writer);
    // Rows in their wire form that other lists share, written after all the
    // others (by reference where the buffer keeps splices); count rows.
    void SetSplicedRows(int32_t count, std::shared_ptr<const CAXSplicedBytes> rows);
    int32_t GetWrittenRowCount() const { return m_writtenRowCount + m_splicedRowCount; }
    // Lets the wire-form rows go once the message image that carries them is
    // made (the image holds the spliced rows itself and a copy of the
    // written ones): an answer sent to a slow reader then keeps one image of
    // its rows, which the socket may put aside (SetHeldFrameLimit). The row
    // counts stay; the list is not written again after this.
    void ReleaseWireRows();

    LList m_columns;
    LList m_rows;
    int32_t m_listKind = 0;
    int16_t m_sortDirection = 1;
    int32_t m_primaryCode = 0;
    int32_t m_secondaryCode = -1;
    CNVLookup* m_lookup = nullptr;
    // The workflow for status cells when not the session lookup's; not owned.
    const CWorkflow* m_workflow = nullptr;
    int32_t m_primaryIndex = 0;
    int32_t m_primaryKind = 0;
    int32_t m_secondaryIndex = 0;
    int32_t m_secondaryKind = 0;
    int16_t m_maxTextLength = 0;

private:
    CAXRecordListColDef* Column(int32_t index) const;
    // Each column's kind and what ends a cell object of it that lives in
    // the store (null: nothing to end), for freeing many rows.
    struct ColumnCells {
        std::vector<int32_t> kinds;
        std::vector<void (*)(AXRecordListCell)> storedEnds;
    };
    ColumnCells ColumnKinds() const;
    void FreeRow(CAXRecordListRow* row, const ColumnCells& columns) const;

    int32_t m_writtenRowCount = 0;
    std::unique_ptr<CAXReqBuffer> m_writtenRows;
    int32_t m_splicedRowCount = 0;
    std::shared_ptr<const CAXSplicedBytes> m_splicedRows;
    // Where the rows read from the wire live.
    std::unique_ptr<CAXRecordListStore> m_store;
};

// Writes the rows of a record list in their wire form while the caller reads
// its records, instead of making a row object and a cell object per value:
// the bytes are those WriteToBuffer writes for rows made with AddRow from
// the cells RecordListCellFromValue makes of the same values. A value whose
// kind does not fit its column's (either being an object kind) goes as an
// absent cell. The list's columns, their kinds and the maximum text length
// must be set before the writer is made. One thread at a time.
class CAXRecordListRowWriter {
public:
    // rowsHint: how many rows are coming, to size the buffer once.
    CAXRecordListRowWriter(const CAXRecordList& list, int32_t rowsHint);
    CAXRecordListRowWriter(const CAXRecordListRowWriter&) = delete;
    CAXRecordListRowWriter& operator=(const CAXRecordListRowWriter&) = delete;
    ~CAXRecordListRowWriter();

    // Starts a row; its cells follow, one per column in order.
    void BeginRow(int32_t recordId, uint32_t flags, int32_t access, int32_t state);
    // The next cell from a record's field value of that kind. Takes over and
    // frees the object GetFieldValue made for the caller (kinds 16, 42, 43).
    void AddValueCell(const AXFieldValue& value, int32_t valueKind);
    int32_t GetRowCount() const { return m_rowCount; }
    // The row bytes written so far (where the next row begins).
    uint32_t GetWrittenBytes() const;
    // Hands the rows over as a buffer of their bytes behind its 11-byte
    // header; the writer is empty afterwards.
    std::unique_ptr<CAXReqBuffer> TakeBytes();

private:
    friend class CAXRecordList;
    std::vector<int32_t> m_kinds;
    int32_t m_maxTextLength = 0;
    int32_t m_rowCount = 0;
    size_t m_column = 0;
    std::unique_ptr<CAXReqBuffer> m_rows;
};

// Frees a cell object of the value kind; nothing for plain kinds.
void FreeRecordListCell(AXRecordListCell cell, int32_t kind);
// A deep copy of a cell of the value kind.
AXRecordListCell CopyRecordListCell(AXRecordListCell cell, int32_t kind);
// The cell as a field value of its kind, ready for the lookup's FormatValue;
// the value points into the cell object, which must outlive it.
AXFieldValue RecordListCellValue(AXRecordListCell cell, int32_t kind);
// A cell that owns its value: takes over the objects that GetFieldValue
// creates for the caller (kinds 16, 42, 43) and copies the values that point
// into the record.
AXRecordListCell RecordListCellFromValue(const AXFieldValue& value, int32_t kind);

// The client cache's copy of one list window's data.
class CAXRecordListData {
public:
    // Takes copies of the filter choices, the column titles and the list.
    CAXRecordListData(const CAXDropdownData* filters, const CAXDropdownData* titles,
                      const CAXRecordList* list, uint16_t availability, uint16_t listCommands,
                      uint16_t fourth, uint16_t defectCommands);
    CAXRecordListData(const CAXRecordListData&) = delete;
    CAXRecordListData& operator=(const CAXRecordListData&) = delete;
    virtual ~CAXRecordListData();

    CAXDropdownData* m_filters = nullptr;
    CAXDropdownData* m_titles = nullptr;
    CAXRecordList* m_list = nullptr;
    uint16_t m_availability = 0;
    uint16_t m_listCommands = 0;
    uint16_t m_fourth = 0;
    uint16_t m_defectCommands = 0;
};

// Users' display settings by user id; owns the settings.
class CDisplaySettingsByUserIDList : public LList {
public:
    CDisplaySettingsByUserIDList() : LList(sizeof(Entry), 0) {}
    ~CDisplaySettingsByUserIDList() override;
    // Takes the settings over.
    void Add(int32_t userId, CDisplaySettings* settings);
    CDisplaySettings* Find(int32_t userId) const;

private:
    struct Entry {
        int32_t key;
        CDisplaySettings* value;
    };
};

// Customers' defect histories by customer id; owns the lists.
class CCustomerDefectHistoryList : public LList {
public:
    CCustomerDefectHistoryList() : LList(sizeof(Entry), 0) {}
    ~CCustomerDefectHistoryList() override;
    // Frees an entry of the key, then appends; takes the history over.
    void Set(int32_t customerId, CAXRecordList* history);
    void Remove(int32_t customerId);
    CAXRecordList* Find(int32_t customerId) const;

private:
    struct Entry {
        int32_t key;
        CAXRecordList* value;
    };
};
