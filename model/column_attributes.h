// The per-kind settings of a user's list windows: the columns a list window
// shows at which width (CColumnAttribute, CColumnAttributeList) and the
// window's filter, sorting, list setting and record ids
// (CListWindowAttribute). One thread at a time.
#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"

class CAXReqBuffer;

// One column of a list window. Wire form: i32 column, i16 width.
class CColumnAttribute {
public:
    // The width a column that the user adds starts with.
    static constexpr int16_t kAddedWidth = 64;

    CColumnAttribute() = default;
    CColumnAttribute(int32_t column, int16_t width) : m_column(column), m_width(width) {}
    CColumnAttribute(const CColumnAttribute&) = delete;
    CColumnAttribute& operator=(const CColumnAttribute&) = delete;
    virtual ~CColumnAttribute();

    bool WriteToBuffer(CAXReqBuffer& buffer) const;
    bool ReadFromBuffer(CAXReqBuffer& buffer);
    // A new column with the same values, copied through a request buffer.
    CColumnAttribute* Clone() const;

    // The field number of the list's record kind; 0 shows as "<not set>".
    int32_t m_column = 0;
    int16_t m_width = 0;
};

// The columns of one list window, in display order; owns them.
// Wire form: i32 count, then every column (an empty list is count 0).
class CColumnAttributeList : public LList {
public:
    CColumnAttributeList() = default;
    CColumnAttributeList(const CColumnAttributeList&) = delete;
    CColumnAttributeList& operator=(const CColumnAttributeList&) = delete;
    ~CColumnAttributeList() override;

    // Appends a new column; false when it cannot be added.
    bool AddColumn(int32_t column, int16_t width);
    // Inserts a new column at the 1-based position (a position past the end
    // appends); false when it cannot be added.
    bool InsertColumn(int32_t position, int32_t column, int16_t width);
    // Removes and deletes the column at the 1-based index; nothing for an
    // index without a column.
    void DeleteItemAt(int32_t index);
    void DeleteAllItems();
    // Whether a column of the list is that field.
    bool ContainsColumn(int32_t column) const;
    // Deletes every column, then appends a copy of each column of other.
    void CopyFrom(const CColumnAttributeList& other);
    // The column at the 1-based index; none when there is none.
    CColumnAttribute* GetColumn(int32_t index) const {
        return static_cast<CColumnAttribute*>(GetItemPtrAt(index));
    }

    bool WriteToBuffer(CAXReqBuffer& buffer) const;
    // Replaces every column by those of the buffer. False (and the list
    // empty) for a negative count or one the remaining bytes cannot hold.
    bool ReadFromBuffer(CAXReqBuffer& buffer);
    // Server side: the width of the column at the 1-based index; setting it
    // is false and reading it 0 for an index without a column.
    bool SetColumnWidth(int32_t index, int16_t width);
    int16_t GetColumnWidth(int32_t index) const;
    // Replaces every column by one per (column, width) pair of the table,
    // skipping pairs whose column is 0. count is the number of pairs.
    void FillDefaults(const int16_t* table, int32_t count);
};

// The settings of one list window. Wire form: i32 filter, i32 primary sort
// column, i32 secondary sort column, i16 sort direction, i32 list setting,
// the ids (id array), then the columns.
class CListWindowAttribute {
public:
    static constexpr int16_t kAscending = 1;
    static constexpr int16_t kDescending = 2;

    CListWindowAttribute() = default;
    CListWindowAttribute(const CListWindowAttribute&) = delete;
    CListWindowAttribute& operator=(const CListWindowAttribute&) = delete;
    virtual ~CListWindowAttribute();

    bool WriteToBuffer(CAXReqBuffer& buffer) const;
    // Reads every field; false when the ids or the columns were refused.
    bool ReadFromBuffer(CAXReqBuffer& buffer);
    // A click on a column heading: the primary sort column flips its
    // direction (2 after 1, 1 after anything else); another column becomes
    // the primary one, ascending.
    void SortByColumn(int32_t column);
    // Server side: the column at the 1-based index takes the values of the
    // source's column there, when both exist; false otherwise.
    bool CopyFrom(int32_t index, const CListWindowAttribute& source);

    // Record id of the filter the window applies; -1 none.
    int32_t m_filter = -1;
    int32_t m_primarySort = 1;
    // -1 none.
    int32_t m_secondarySort = -1;
    int16_t m_sortDirection = kAscending;
    int32_t m_listSetting = 0;
    CColumnAttributeList m_columns;
    // Record ids the web list settings keep.
    CAdvDynamicArray m_ids;
};
