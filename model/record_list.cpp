/*
 * Holds, frees, copies, sorts and transfers lists of rows whose cells are either plain integers or
 * object addresses, as the column's kind decides. Rows come in two forms: AddRow makes heap rows
 * with an LList of cells, while ReadFromBuffer places rows, cells and objects in the list's store,
 * and FreeRow treats the two differently. WriteToBuffer sends the row objects followed by rows
 * already in wire form, which a row writer can produce without making row objects. Sort resolves
 * its columns first and then compares cells by kind. The classes at the end own record lists or
 * settings per id.
 */
#include "model/record_list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "foundation/values/ax_block_pool.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_utils.h"
#include "model/display_settings.h"
#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/field_value.h"
#include "model/lookup.h"
#include "model/nv_lookup.h"
#include "model/person.h"
#include "model/record_kinds.h"
#include "model/reported_by.h"
#include "model/user.h"
#include "model/workflow.h"

namespace {

bool IsTextKind(int32_t kind) {
    return kind == 2 || kind == 13 || kind == 14 || kind == 15 || kind == 21 || kind == 33;
}
bool IsPhoneKind(int32_t kind) {
    return kind == 7 || kind == 28;
}
bool IsPhoneListKind(int32_t kind) {
    return kind >= 29 && kind <= 32;
}

template <class T>
T* As(AXRecordListCell cell) {
    // An object cell is the object's address kept as an integer. The kind must be checked first,
    // because nothing in the cell itself tells an address from a plain number.
    return reinterpret_cast<T*>(cell);
}
template <class T>
AXRecordListCell ListCell(T* object) {
    return reinterpret_cast<AXRecordListCell>(object);
}

// Every row needs at least its five integers; every cell at least a byte.
constexpr uint32_t kMinListRowBytes = 20;

// Calls action with the cell's object as its own type; nothing for an
// absent cell or a plain kind.
template <class Action>
void OnCellObject(AXRecordListCell cell, int32_t kind, Action&& action) {
    // The type chosen here must agree with ReadCell, WriteCell and CopyRecordListCell. A new
    // object kind needs a branch in each of them and in IsObjectValueKind, or its objects would be
    // made as one type and freed as another, or not at all.
    if (cell == 0 || !IsObjectValueKind(kind)) return;
    if (IsTextKind(kind))
        action(As<CAXString>(cell));
    else if (kind == 4)
        action(As<double>(cell));
    else if (IsPhoneKind(kind))
        action(As<CPhoneNumber>(cell));
    else if (kind == 16)
        action(As<CAXDefectStatusColumn>(cell));
    else if (kind == 25)
        action(As<CNVDate>(cell));
    else if (kind == 26)
        action(As<CNVDateTime>(cell));
    else if (IsPhoneListKind(kind))
        action(As<CNVPhoneList>(cell));
    else if (kind == 42)
        action(As<CAdvDynamicArray>(cell));
    else if (kind == kValueCustomFieldColumn)
        action(As<CAXCustomFieldColumn>(cell));
}

}  // namespace

// The memory of the rows a list reads from the wire: its row objects, their
// cell entries, their cell objects and the characters of their texts,
// handed out from a few large blocks
// one after the other and given back with them (each object's own destructor
// runs when its row goes). A decoded list of many rows so costs a few blocks
// instead of several heap blocks per row, and the next list read reuses
// the pages of the last one (the blocks go back to the process's pool).
class CAXRecordListStore {
public:
    CAXRecordListStore() = default;
    CAXRecordListStore(const CAXRecordListStore&) = delete;
    CAXRecordListStore& operator=(const CAXRecordListStore&) = delete;
    ~CAXRecordListStore() {
        // Gives back memory only. Destructors of the objects inside must have run before, which
        // FreeRow does.
        for (void* block : m_blocks) ax::BlockPool::Give(block);
    }

    // Hands out the next aligned piece of the current block. Pieces are not given back singly, and
    // their addresses stay valid until the store goes, since a full block is kept and a new one
    // started beside it.
    void* Allocate(size_t bytes, size_t align) {
        // Alignments are powers of two: the skip to the next boundary is a mask.
        size_t skip = (0 - reinterpret_cast<uintptr_t>(m_next)) & (align - 1);
        if (m_next == nullptr || skip + bytes > m_left) {
            // Blocks double up to the usual size, which the process's pool of
            // large blocks keeps for the next list; an object larger than that
            // gets one of its own.
            const size_t size = std::max(bytes + align, m_nextBlock);
            if (m_nextBlock < kUsualBlock) m_nextBlock *= 2;
            // Room for the entry is made before the block is taken, so push_back cannot throw and
            // lose the block.
            m_blocks.reserve(m_blocks.size() + 1);
            void* block = ax::BlockPool::Take(size);
            m_blocks.push_back(block);
            m_next = static_cast<char*>(block);
            m_left = size;
            // Counted again for the new block: from address 13 with alignment 8 the skip would be
            // 3, which leads to 16.
            skip = (0 - reinterpret_cast<uintptr_t>(m_next)) & (align - 1);
        }
        char* at = m_next + skip;
        m_next = at + bytes;
        m_left -= skip + bytes;
        return at;
    }

    template <class T>
    T* Make() {
        // Built in place, so delete must not be used on the result; its destructor has to be
        // called by hand.
        return new (Allocate(sizeof(T), alignof(T))) T();
    }

private:
    static constexpr size_t kUsualBlock = 1u << 20;
    std::vector<void*> m_blocks;
    char* m_next = nullptr;
    size_t m_left = 0;
    // Blocks start at 16 KB and double with each new one until they reach 1 MB, so a small list
    // does not take a large block.
    size_t m_nextBlock = 16u << 10;
};

namespace {

void WriteText(CAXReqBuffer& buffer, const CAXString& text, int32_t maxLength) {
    // The stated length covers the three dots: with a limit of 10, a text of 15 characters goes
    // out as length 10, its first 7 characters and "...". A limit below 4 leaves no room for that
    // and means no cut.
    if (maxLength >= 4 && text.GetLength() > maxLength) {
        buffer.WriteInt(maxLength);
        buffer.WriteBytes(text.GetCString(), static_cast<uint32_t>(maxLength - 3));
        buffer.WriteBytes("...", 3);
        return;
    }
    buffer.WriteString(text);
}

// The layout that ReadCell expects: a plain kind is one integer, an object kind a presence byte
// and then the object if there is one. Any change here must be made there too.
void WriteCell(CAXReqBuffer& buffer, AXRecordListCell cell, int32_t kind, int32_t maxLength) {
    if (!IsObjectValueKind(kind)) {
        buffer.WriteInt(static_cast<int32_t>(cell));
        return;
    }
    buffer.WriteByte(cell != 0 ? 1 : 0);
    if (cell == 0) return;
    if (IsTextKind(kind)) {
        WriteText(buffer, *As<CAXString>(cell), maxLength);
    } else if (kind == 4) {
        buffer.WriteDouble(*As<double>(cell));
    } else if (IsPhoneKind(kind)) {
        As<CPhoneNumber>(cell)->WriteToBuffer(buffer);
    } else if (kind == 16) {
        As<CAXDefectStatusColumn>(cell)->WriteToBuffer(buffer);
    } else if (kind == 25 || kind == 26) {
        buffer.WriteDateTime(*As<CNVBaseDateTime>(cell));
    } else if (IsPhoneListKind(kind)) {
        const CNVPhoneList* phones = As<CNVPhoneList>(cell);
        buffer.WriteInt(phones->GetCount());
        for (int32_t i = 1; i <= phones->GetCount(); ++i) {
            CNVPhoneList::Entry entry = phones->GetEntry(i);
            // Each number is written at its full fixed size, unused bytes included. The reader
            // takes the size from the buffer instead of assuming it.
            buffer.WriteByte(entry.kind).WriteInt(CNVPhoneList::kTextBytes);
            buffer.WriteBytes(entry.number, CNVPhoneList::kTextBytes);
        }
    } else if (kind == 42) {
        As<CAdvDynamicArray>(cell)->WriteToBuffer(buffer);
    } else if (kind == kValueCustomFieldColumn) {
        As<CAXCustomFieldColumn>(cell)->WriteToBuffer(buffer);
    }
}

// False for a short read or a count the remaining bytes cannot hold; the
// cell is then what could be read (or 0).
// The cell object is made in the store.
// object: IsObjectValueKind(kind), which the caller knows per column.
bool ReadCell(CAXReqBuffer& buffer, int32_t kind, bool object, AXRecordListCell& cell, CAXRecordListStore& store) {
    // Set before anything can fail, so that the caller can store the cell whatever happens. An
    // object already made is put into the cell even after a short read, because FreeRow must still
    // find it to run its destructor.
    cell = 0;
    if (!object) {
        int32_t value = 0;
        bool ok = buffer.ReadInt(value);
        cell = value;
        return ok;
    }
    uint8_t present = 0;
    if (!buffer.ReadByte(present)) return false;
    if (present == 0) return true;
    bool ok = true;
    if (IsTextKind(kind)) {
        // The characters live in the store too: no heap block per text.
        auto* text = store.Make<CAXString>();
        // The text and its characters share the store's lifetime, so a text that must outlive the
        // list has to be copied.
        ok = buffer.ReadStringInBlock(
            *text,
            [](void* to, uint32_t bytes) {
                return static_cast<uint8_t*>(static_cast<CAXRecordListStore*>(to)->Allocate(bytes, 1));
            },
            &store);
        cell = ListCell(text);
    } else if (kind == 4) {
        auto* value = store.Make<double>();
        ok = buffer.ReadDouble(*value);
        cell = ListCell(value);
    } else if (IsPhoneKind(kind)) {
        auto* phone = store.Make<CPhoneNumber>();
        ok = phone->ReadFromBuffer(buffer);
        cell = ListCell(phone);
    } else if (kind == 16) {
        auto* status = store.Make<CAXDefectStatusColumn>();
        ok = status->ReadFromBuffer(buffer);
        cell = ListCell(status);
    } else if (kind == 25) {
        auto* date = store.Make<CNVDate>();
        ok = buffer.ReadDateTime(*date);
        cell = ListCell(date);
    } else if (kind == 26) {
        auto* date = store.Make<CNVDateTime>();
        ok = buffer.ReadDateTime(*date);
        cell = ListCell(date);
    } else if (IsPhoneListKind(kind)) {
        auto* phones = store.Make<CNVPhoneList>();
        // Set before the entries are read, because the early returns below must not leave the list
        // object without an owner.
        cell = ListCell(phones);
        int32_t count = 0;
        // An entry takes at least 5 bytes, one for its kind and four for its size, so a damaged
        // count is refused before the loop.
        if (!buffer.ReadInt(count) || !buffer.CountFits(count, 5)) return false;
        for (int32_t i = 0; i < count; ++i) {
            uint8_t phoneKind = 0;
            int32_t size = 0;
            ok &= buffer.ReadByte(phoneKind);
            ok &= buffer.ReadInt(size);
            // Checked before the string is made, so a false size cannot cause a huge allocation.
            if (!ok || !buffer.CountFits(size, 1)) return false;
            std::string text(static_cast<size_t>(size), '\0');
            buffer.ReadBytes(text.data(), static_cast<uint32_t>(size));
            phones->AddEntry(phoneKind, text.c_str());
        }
    } else if (kind == 42) {
        auto* ids = store.Make<CAdvDynamicArray>();
        ok = ids->ReadFromBuffer(buffer);
        cell = ListCell(ids);
    } else if (kind == kValueCustomFieldColumn) {
        auto* column = store.Make<CAXCustomFieldColumn>();
        ok = column->ReadFromBuffer(buffer);
        cell = ListCell(column);
    }
    return ok;
}

// A text is assumed to take 30 characters at most for size estimates, or the limit if that is
// lower.
int32_t TextCellSize(int32_t maxLength) {
    return maxLength < 30 ? maxLength : 30;
}

}  // namespace

// Decides whether a cell is an address or a number, and with it both the wire form and who frees
// what. It has to list the same kinds as the branches of OnCellObject.
bool IsObjectValueKind(int32_t kind) {
    return IsTextKind(kind) || kind == 4 || IsPhoneKind(kind) || kind == 16 || kind == 25 || kind == 26 ||
           IsPhoneListKind(kind) || kind == 42 || kind == kValueCustomFieldColumn;
}

void FreeRecordListCell(AXRecordListCell cell, int32_t kind) {
    // For heap objects only. A cell of a row read from a buffer lies in the store and is ended by
    // FreeRow instead.
    OnCellObject(cell, kind, [](auto* object) { delete object; });
}

AXRecordListCell CopyRecordListCell(AXRecordListCell cell, int32_t kind) {
    // Plain numbers and absent cells need no copy. For the rest the result is a new heap object
    // that the caller must free with FreeRecordListCell under the same kind.
    if (cell == 0 || !IsObjectValueKind(kind)) return cell;
    if (IsTextKind(kind)) return ListCell(new CAXString(*As<CAXString>(cell)));
    if (kind == 4) return ListCell(new double(*As<double>(cell)));
    if (IsPhoneKind(kind)) return ListCell(CloneThroughBuffer(*As<CPhoneNumber>(cell)));
    if (kind == 16) {
        auto* copy = new CAXDefectStatusColumn();
        copy->m_stateId = As<CAXDefectStatusColumn>(cell)->m_stateId;
        // The assignee list is copied by its contents, so the two cells can be freed
        // independently.
        copy->m_assignees.CopyFrom(As<CAXDefectStatusColumn>(cell)->m_assignees);
        return ListCell(copy);
    }
    if (kind == 25) return ListCell(new CNVDate(*As<CNVDate>(cell)));
    if (kind == 26) return ListCell(new CNVDateTime(*As<CNVDateTime>(cell)));
    if (IsPhoneListKind(kind)) {
        const CNVPhoneList* phones = As<CNVPhoneList>(cell);
        auto* copy = new CNVPhoneList();
        for (int32_t i = 1; i <= phones->GetCount(); ++i) {
            CNVPhoneList::Entry entry = phones->GetEntry(i);
            copy->AddEntry(entry.kind, entry.number);
        }
        return ListCell(copy);
    }
    if (kind == 42) {
        auto* copy = new CAdvDynamicArray();
        copy->CopyFrom(*As<CAdvDynamicArray>(cell));
        return ListCell(copy);
    }
    // The one object kind left after the branches above, so a new object kind must be handled
    // before this point.
    const CAXCustomFieldColumn* column = As<CAXCustomFieldColumn>(cell);
    auto* copy = new CAXCustomFieldColumn();
    copy->m_recordKind = column->m_recordKind;
    copy->m_fieldId = column->m_fieldId;
    copy->m_value = column->m_value;
    return ListCell(copy);
}

CAXRecordListColDef::~CAXRecordListColDef() = default;

CNVPhoneList::~CNVPhoneList() = default;

void CNVPhoneList::AddEntry(uint8_t kind, const char* number) {
    Entry entry;
    entry.kind = kind;
    // Longer numbers are cut to kTextBytes - 1 characters; the last byte keeps what Entry set.
    if (number != nullptr) std::strncpy(entry.number, number, kTextBytes - 1);
    AppendItem(&entry);
}

CNVPhoneList::Entry CNVPhoneList::GetEntry(int32_t index) const {
    Entry entry;
    GetItemAt(index, &entry);
    return entry;
}

CAXRecordListRow::CAXRecordListRow() = default;
CAXRecordListRow::~CAXRecordListRow() {
    // Frees the list of cells but not the objects the cells point to, because a row does not know
    // its columns' kinds. FreeRow deals with those first.
    delete m_cells;
}

AXRecordListCell CAXRecordListRow::GetCell(int32_t index) const {
    if (index < 1 || index > GetCellCount()) return 0;
    // A row without an LList was read from a buffer and keeps its cells in an array that counts
    // from 0, while callers count from 1.
    if (m_cells == nullptr) return m_storedCells[index - 1];
    AXRecordListCell cell = 0;
    m_cells->GetItemAt(index, &cell);
    return cell;
}

// ---------------------------------------------------------------------------
// CAXRecordList

CAXRecordList::CAXRecordList() = default;
CAXRecordList::~CAXRecordList() {
    DeleteAll();
}

CAXRecordListColDef* CAXRecordList::Column(int32_t index) const {
    return static_cast<CAXRecordListColDef*>(m_columns.GetItemPtrAt(index));
}

// Columns must be in place before rows are freed, written or compared, as the cells carry no kind
// of their own.
void CAXRecordList::AddColumn(int32_t code, int32_t kind) {
    auto* column = new CAXRecordListColDef();
    column->m_code = code;
    column->m_kind = kind;
    m_columns.AppendItem(&column);
}

// The row takes over the LList in either case. ownsCells only says whether the objects behind the
// cells are freed with it, so a caller that keeps them must outlive the row's use of them.
void CAXRecordList::AddRow(int32_t recordId, uint32_t flags, LList* cells, bool ownsCells, int32_t access,
                           int32_t state) {
    auto* row = new CAXRecordListRow();
    row->m_recordId = recordId;
    row->m_flags = flags;
    row->m_cells = cells;
    row->m_ownsCells = ownsCells ? 1 : 0;
    row->m_access = access;
    row->m_state = state;
    m_rows.AppendItem(&row);
}

CAXRecordListRow* CAXRecordList::GetRowAt(int32_t index) const {
    return static_cast<CAXRecordListRow*>(m_rows.GetItemPtrAt(index));
}

// Changes the pointer only and frees nothing. Sort relies on this, as a row is briefly entered
// twice while others move up.
void CAXRecordList::SetRowAt(int32_t index, CAXRecordListRow* row) {
    if (index >= 1 && index <= m_rows.GetCount()) m_rows.SetItemAt(index, &row);
}

bool CAXRecordList::GetRow(int32_t index, int32_t* recordId, uint32_t* flags, LList** cells, int32_t* access,
                           int32_t* state) const {
    const CAXRecordListRow* row = GetRowAt(index);
    if (row == nullptr) return false;
    if (recordId != nullptr) *recordId = row->m_recordId;
    if (flags != nullptr) *flags = row->m_flags;
    // Null for a row read from a buffer, even if it has cells, because those are not kept in an
    // LList. GetCellAt works for both forms.
    if (cells != nullptr) *cells = row->m_cells;
    if (access != nullptr) *access = row->m_access;
    if (state != nullptr) *state = row->m_state;
    return true;
}

int32_t CAXRecordList::GetRowRecordId(int32_t index) const {
    const CAXRecordListRow* row = GetRowAt(index);
    return row != nullptr ? row->m_recordId : 0;
}

uint32_t CAXRecordList::GetRowFlags(int32_t index) const {
    const CAXRecordListRow* row = GetRowAt(index);
    return row != nullptr ? row->m_flags : 0;
}

int32_t CAXRecordList::GetColumnCode(int32_t index) const {
    const CAXRecordListColDef* column = Column(index);
    return column != nullptr ? column->m_code : 0;
}

int32_t CAXRecordList::GetColumnType(int32_t index) const {
    const CAXRecordListColDef* column = Column(index);
    return column != nullptr ? column->m_kind : 0;
}

void CAXRecordList::SetColumnType(int32_t index, int32_t kind) {
    // The cells are not converted. On a list with rows the new kind must stand for the same sort
    // of cell and object, since freeing and writing take the type from the column.
    if (CAXRecordListColDef* column = Column(index)) column->m_kind = kind;
}

bool CAXRecordList::FindColumn(int32_t code, int32_t* index, int32_t* kind) const {
    // With a code that occurs twice, the first column is found.
    for (int32_t i = 1; i <= m_columns.GetCount(); ++i) {
        if (Column(i)->m_code != code) continue;
        if (index != nullptr) *index = i;
        if (kind != nullptr) *kind = Column(i)->m_kind;
        return true;
    }
    // Cleared on failure so that Sort can use them directly: index 0 makes GetCell return 0 for
    // every row.
    if (index != nullptr) *index = 0;
    if (kind != nullptr) *kind = 0;
    return false;
}

bool CAXRecordList::GetCellAt(int32_t rowIndex, int32_t columnIndex, AXRecordListCell* value,
                              int32_t* kind) const {
    const CAXRecordListRow* row = GetRowAt(rowIndex);
    // Checked against the columns too, because a row may carry more cells than the list has
    // columns and those have no kind to report.
    if (row == nullptr || !row->HasCells() || columnIndex < 1 || columnIndex > row->GetCellCount() ||
        columnIndex > m_columns.GetCount())
        return false;
    if (value != nullptr) *value = row->GetCell(columnIndex);
    if (kind != nullptr) *kind = Column(columnIndex)->m_kind;
    return true;
}

bool CAXRecordList::GetCellByColumnCode(int32_t rowIndex, int32_t code, AXRecordListCell* value,
                                        int32_t* kind) const {
    int32_t index = 0;
    if (!FindColumn(code, &index, nullptr)) return false;
    return GetCellAt(rowIndex, index, value, kind);
}

namespace {

// What ends a cell object that lives in a list's store: its destructor, or
// nothing for a plain kind or an object that has nothing of its own to free.
using StoredCellEnd = void (*)(AXRecordListCell);

StoredCellEnd StoredCellEndOf(int32_t kind) {
    StoredCellEnd end = nullptr;
    // The 1 stands in for an address only to get past the check for absent cells. The lambda uses
    // the pointer's type and does not touch what it points to.
    OnCellObject(1, kind, [&end](auto* object) {
        using Object = std::remove_pointer_t<decltype(object)>;
        // A cell of kind 4 holds a double, which has no destructor to run, so null is returned and
        // FreeRow passes over the column.
        if constexpr (!std::is_trivially_destructible_v<Object>)
            end = [](AXRecordListCell cell) { As<Object>(cell)->~Object(); };
    });
    return end;
}

}  // namespace

// Looks up kinds and destructors once for a whole run of FreeRow calls, instead of once per cell.
CAXRecordList::ColumnCells CAXRecordList::ColumnKinds() const {
    ColumnCells columns;
    const auto count = static_cast<size_t>(m_columns.GetCount());
    columns.kinds.resize(count);
    columns.storedEnds.resize(count);
    for (size_t c = 0; c < count; ++c) {
        columns.kinds[c] = Column(static_cast<int32_t>(c) + 1)->m_kind;
        columns.storedEnds[c] = StoredCellEndOf(columns.kinds[c]);
    }
    return columns;
}

void CAXRecordList::FreeRow(CAXRecordListRow* row, const ColumnCells& columns) const {
    if (row == nullptr) return;
    const std::vector<int32_t>& kinds = columns.kinds;
    // Cells beyond the columns are plain values.
    auto kindOf = [&kinds](int32_t i) { return static_cast<size_t>(i) <= kinds.size() ? kinds[i - 1] : 0; };
    // The m_ownsCells flag plays no part here: whatever objects the cells of such a row point to
    // were made in the store for this list.
    if (row->m_stored != 0) {
        // The store's memory goes with the store; the objects' own parts go now.
        const size_t ended = std::min(columns.storedEnds.size(), static_cast<size_t>(row->m_storedCellCount));
        for (size_t i = 0; i < ended; ++i)
            if (const StoredCellEnd end = columns.storedEnds[i])
                if (const AXRecordListCell cell = row->m_storedCells[i]) end(cell);
        // Called directly because the row's memory belongs to the store; delete would hand a
        // foreign address to the heap.
        row->~CAXRecordListRow();
        return;
    }
    const bool borrowedKinds = m_listKind == kRecordKindDefect || m_listKind == kRecordKindTask;
    for (int32_t i = row->GetCellCount(); i >= 1; --i) {
        const int32_t kind = kindOf(i);
        // In defect and task lists these kinds are freed even if the row does not own its cells;
        // the other objects in such a row are left alone.
        const bool madeForRow = borrowedKinds && (kind == 16 || kind == 21 || kind == 42 || kind == 43);
        if (row->m_ownsCells != 0 || madeForRow) FreeRecordListCell(row->GetCell(i), kind);
    }
    delete row;
}

void CAXRecordList::RemoveRecord(int32_t recordId) {
    for (int32_t i = 1; i <= m_rows.GetCount(); ++i) {
        CAXRecordListRow* row = GetRowAt(i);
        if (row->m_recordId != recordId) continue;
        // Taken out before it is freed, so the list does not hold a dangling entry. Only the first
        // row with this id goes.
        m_rows.RemoveItems(1, i);
        FreeRow(row, ColumnKinds());
        return;
    }
}

void CAXRecordList::DeleteAll() {
    // Read first, because freeing a row needs the kinds and the columns are deleted below.
    const ColumnCells columns = ColumnKinds();
    for (int32_t i = m_rows.GetCount(); i >= 1; --i) FreeRow(GetRowAt(i), columns);
    if (m_rows.GetCount() > 0) m_rows.RemoveItems(m_rows.GetCount(), 1);
    // After the rows, whose objects lie in this memory, and before the columns only by
    // convenience. Releasing it earlier would run destructors on memory already given back.
    m_store.reset();
    for (int32_t i = m_columns.GetCount(); i >= 1; --i) delete Column(i);
    if (m_columns.GetCount() > 0) m_columns.RemoveItems(m_columns.GetCount(), 1);
    m_sortDirection = 1;
    m_primaryCode = 0;
    m_secondaryCode = -1;
    m_maxTextLength = 0;
    m_listKind = 0;
}

void CAXRecordList::WriteList(const CAXRecordList* list, CAXReqBuffer& buffer) {
    if (list == nullptr)
        buffer.WriteInt(-1);
    else
        list->WriteToBuffer(buffer);
}

// Writes the columns, the sort settings, one row count and the rows, in the order ReadFromBuffer
// takes them. Texts are cut to m_maxTextLength on the way.
void CAXRecordList::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteInt(m_columns.GetCount());
    for (int32_t i = 1; i <= m_columns.GetCount(); ++i)
        buffer.WriteInt(Column(i)->m_code).WriteInt(Column(i)->m_kind);
    buffer.WriteInt(m_listKind).WriteShort(m_sortDirection).WriteInt(m_primaryCode).WriteInt(m_secondaryCode);
    // One total for all three sources, so the reader cannot tell them apart: 2 row objects, 3
    // written and 5 spliced rows are announced as 10. The bytes that follow must hold exactly that
    // many.
    buffer.WriteInt(m_rows.GetCount() + m_writtenRowCount + m_splicedRowCount);
    for (int32_t r = 1; r <= m_rows.GetCount(); ++r) {
        const CAXRecordListRow* row = GetRowAt(r);
        buffer.WriteInt(row->m_recordId).WriteInt(static_cast<int32_t>(row->m_flags));
        buffer.WriteInt(row->m_access).WriteInt(row->m_state).WriteInt(row->GetCellCount());
        for (int32_t c = 1; c <= row->GetCellCount(); ++c)
            WriteCell(buffer, row->GetCell(c), GetColumnType(c), m_maxTextLength);
    }
    if (m_writtenRows) buffer.WriteBodyOf(*m_writtenRows);
    if (m_splicedRows) buffer.WriteSpliced(m_splicedRows);
}

void CAXRecordList::ReleaseWireRows() {
    m_writtenRows.reset();
    m_splicedRows.reset();
}

void CAXRecordList::SetSplicedRows(int32_t count, std::shared_ptr<const CAXSplicedBytes> rows) {
    // The count is forced to 0 without bytes, or the total in WriteToBuffer would promise rows
    // that do not follow.
    m_splicedRowCount = rows ? count : 0;
    m_splicedRows = std::move(rows);
}

void CAXRecordList::TakeWrittenRows(CAXRecordListRowWriter& writer) {
    m_writtenRowCount = writer.m_rowCount;
    // The writer is left without a buffer, so no further row may be begun on it. Rows taken over
    // earlier are replaced.
    m_writtenRows = std::move(writer.m_rows);
    writer.m_rowCount = 0;
}

// ---------------------------------------------------------------------------
// CAXRecordListRowWriter

namespace {

// Bytes a row of these column kinds takes at least, to size the buffer once.
uint32_t RowBytesGuess(const std::vector<int32_t>& kinds, int32_t maxTextLength) {
    // 20 bytes for the row's five integers; a text adds a presence byte, a four-byte length and
    // its assumed characters. Kinds 2 and 0 with a text limit of 100 give 20 + (5 + 30) + 4 = 59.
    uint32_t bytes = 20;
    for (int32_t kind : kinds) {
        if (IsTextKind(kind))
            bytes += 5 + static_cast<uint32_t>(TextCellSize(maxTextLength));
        else if (kind == 25 || kind == 26)
            bytes += 11;
        else
            bytes += IsObjectValueKind(kind) ? 9 : 4;
    }
    return bytes;
}

}  // namespace

CAXRecordListRowWriter::CAXRecordListRowWriter(const CAXRecordList& list, int32_t rowsHint)
    : m_maxTextLength(list.m_maxTextLength), m_rows(std::make_unique<CAXReqBuffer>()) {
    // The kinds are copied at this point, so columns added to the list or changed later do not
    // affect the writer.
    for (int32_t c = 1; c <= list.GetColumnCount(); ++c) m_kinds.push_back(list.GetColumnType(c));
    m_rows->Reset();
    const uint64_t guess = static_cast<uint64_t>(RowBytesGuess(m_kinds, m_maxTextLength)) *
                           static_cast<uint64_t>(rowsHint > 0 ? rowsHint : 0);
    // Multiplied in 64 bits and held to 64 MB, so a wild hint cannot overflow or claim more. At 59
    // bytes a row, a hint of 1000 reserves 59000 bytes.
    const uint32_t reserve = static_cast<uint32_t>(std::min<uint64_t>(guess, 64u << 20));
    m_rows->EnsureSize(CAXReqBuffer::kHeaderSize + reserve);
    // Growth in large steps: a big list must not be copied again and again.
    m_rows->SetGrowStep(std::max<uint32_t>(64u << 10, reserve / 4));
}

CAXRecordListRowWriter::~CAXRecordListRowWriter() = default;

uint32_t CAXRecordListRowWriter::GetWrittenBytes() const {
    return m_rows ? m_rows->GetLength() - CAXReqBuffer::kHeaderSize : 0;
}

std::unique_ptr<CAXReqBuffer> CAXRecordListRowWriter::TakeBytes() {
    m_rowCount = 0;
    // Afterwards GetWrittenBytes gives 0, and the writer has no buffer for more rows.
    return std::move(m_rows);
}

void CAXRecordListRowWriter::BeginRow(int32_t recordId, uint32_t flags, int32_t access, int32_t state) {
    m_rows->WriteInt(recordId).WriteInt(static_cast<int32_t>(flags));
    // Announces one cell per column before any is written, so exactly that many AddValueCell calls
    // must follow. A missing or extra one would shift everything the reader takes after it.
    m_rows->WriteInt(access).WriteInt(state).WriteInt(static_cast<int32_t>(m_kinds.size()));
    ++m_rowCount;
    m_column = 0;
}

void CAXRecordListRowWriter::AddValueCell(const AXFieldValue& value, int32_t valueKind) {
    CAXReqBuffer& out = *m_rows;
    // The cell's place in the row follows from the number of calls since BeginRow, so values must
    // come in column order.
    const int32_t column = m_column < m_kinds.size() ? m_kinds[m_column] : kValueNothing;
    ++m_column;
    // Objects of these three kinds are handed over by the caller, and this call has to free them
    // whether or not they are written.
    const bool madeForCaller =
        valueKind == kValueStatusColumn || valueKind == kValueIdArray || valueKind == kValueCustomFieldColumn;
    // Frees the object on leaving by any of the returns below, under the kind it came with rather
    // than the column's.
    struct FreeMade {
        const AXFieldValue& value;
        int32_t kind;
        bool made;
        ~FreeMade() {
            if (made) FreeRecordListCell(reinterpret_cast<AXRecordListCell>(value.object), kind);
        }
    } freeMade{value, valueKind, madeForCaller};

    // A value is dropped if the kinds differ and either one is an object, because the reader would
    // take its bytes for another type. Two different plain kinds pass, as both are one integer.
    // The dropped cell still takes its place, so later cells stay aligned.
    if (valueKind != column && (IsObjectValueKind(valueKind) || IsObjectValueKind(column))) {
        // Dropped: an absent cell of the column's kind.
        if (IsObjectValueKind(column))
            out.WriteByte(0);
        else
            out.WriteInt(0);
        return;
    }
    if (!IsObjectValueKind(column)) {
        out.WriteInt(value.number);
        return;
    }
    if (IsTextKind(column)) {
        out.WriteByte(value.text != nullptr ? 1 : 0);
        if (value.text != nullptr) WriteText(out, *value.text, m_maxTextLength);
    } else if (column == kValueDecimal) {
        out.WriteByte(1).WriteDouble(value.decimal);
    } else if (column == kValueDate || column == kValueDateTime) {
        out.WriteByte(value.date != nullptr ? 1 : 0);
        if (value.date == nullptr) return;
        // Converted first to the class that a cell of this column holds, whatever date class the
        // value came in.
        if (column == kValueDate)
            out.WriteDateTime(CNVDate(*value.date));
        else
            out.WriteDateTime(CNVDateTime(*value.date));
    } else if (madeForCaller) {
        // Written straight from the caller's object, without a copy; freeMade releases it
        // afterwards.
        WriteCell(out, reinterpret_cast<AXRecordListCell>(value.object), column, m_maxTextLength);
    } else {
        // The rarer kinds through the cell they would have made.
        const AXRecordListCell cell = RecordListCellFromValue(value, valueKind);
        WriteCell(out, cell, column, m_maxTextLength);
        // The cell was a temporary copy, so the value itself still belongs to the caller.
        FreeRecordListCell(cell, column);
    }
}

bool CAXRecordList::ReadFromBuffer(CAXReqBuffer& buffer) {
    int32_t columns = 0;
    // A column takes 8 bytes, a code and a kind, so a count beyond the remaining bytes is refused
    // before any column is made.
    if (!buffer.ReadInt(columns) || !buffer.CountFits(columns, 8)) return false;
    // The list may hold columns already; those read now are appended and looked up from this
    // point.
    const int32_t firstNew = m_columns.GetCount();
    for (int32_t i = 0; i < columns; ++i) {
        int32_t code = buffer.ReadInt();
        AddColumn(code, buffer.ReadInt());
    }
    bool ok = buffer.ReadInt(m_listKind);
    ok &= buffer.ReadShort(m_sortDirection);
    ok &= buffer.ReadInt(m_primaryCode);
    ok &= buffer.ReadInt(m_secondaryCode);
    int32_t rows = 0;
    if (!buffer.ReadInt(rows) || !buffer.CountFits(rows, kMinListRowBytes)) return false;
    // The row count fits the bytes: room for every row at once, and each
    // column's kind looked up once rather than once per cell.
    m_rows.ReserveItems(static_cast<uint32_t>(rows));
    // An existing store is kept, because rows read earlier still live in it.
    if (!m_store) m_store = std::make_unique<CAXRecordListStore>();
    std::vector<int32_t> kinds(static_cast<size_t>(columns));
    std::vector<uint8_t> objects(static_cast<size_t>(columns));
    for (int32_t c = 1; c <= columns; ++c) {
        kinds[static_cast<size_t>(c - 1)] = GetColumnType(firstNew + c);
        objects[static_cast<size_t>(c - 1)] = IsObjectValueKind(kinds[static_cast<size_t>(c - 1)]) ? 1 : 0;
    }
    // The row entries are made at once and filled as the rows are read; the
    // entries of rows not read (a short read) go again.
    const int32_t firstRow = m_rows.GetCount() + 1;
    // The new entries hold no rows yet, so each must be filled or taken out again before DeleteAll
    // could walk over them.
    if (rows > 0 && m_rows.InsertItems(static_cast<uint32_t>(rows), LArray::kEndIndex, nullptr) != firstRow) return false;
    // The pointer stays good through the loop because nothing below adds to m_rows until the
    // reading ends.
    auto** rowEntries = rows > 0 ? static_cast<CAXRecordListRow**>(m_rows.GetItemPtr(firstRow)) : nullptr;
    int32_t rowsRead = 0;
    auto dropUnread = [&] {
        // If 10 rows were announced and the reading stops in the 4th, rowsRead is 4 and the last 6
        // entries go. The partly read row stays and is freed with the others.
        if (rowsRead < rows) m_rows.RemoveItems(static_cast<uint32_t>(rows - rowsRead), firstRow + rowsRead);
        return false;
    };
    for (int32_t r = 0; r < rows; ++r) {
        int32_t recordId = buffer.ReadInt();
        uint32_t flags = static_cast<uint32_t>(buffer.ReadInt());
        int32_t access = buffer.ReadInt();
        int32_t state = buffer.ReadInt();
        int32_t cellCount = 0;
        if (!buffer.ReadInt(cellCount) || !buffer.CountFits(cellCount, 1)) return dropUnread();
        auto* row = m_store->Make<CAXRecordListRow>();
        // Marks the row as living in the store, which keeps FreeRow from deleting it or its cells
        // on the heap.
        row->m_stored = 1;
        row->m_recordId = recordId;
        row->m_flags = flags;
        row->m_access = access;
        row->m_state = state;
        // A cell needs at least one byte, so cellCount was checked against the buffer above. At
        // least one entry is asked for, which avoids a request for zero bytes.
        row->m_storedCells = static_cast<AXRecordListCell*>(
            m_store->Allocate(sizeof(AXRecordListCell) * static_cast<size_t>(std::max(cellCount, 1)),
                              alignof(AXRecordListCell)));
        rowEntries[r] = row;
        ++rowsRead;
        for (int32_t c = 1; c <= cellCount; ++c) {
            AXRecordListCell cell = 0;
            // Cells beyond the columns read as plain values.
            const int32_t kind = c <= columns ? kinds[static_cast<size_t>(c - 1)] : 0;
            const bool object = c <= columns && objects[static_cast<size_t>(c - 1)] != 0;
            const bool read = ReadCell(buffer, kind, object, cell, *m_store);
            // Stored before the result is looked at, and the count rises with it, so after a short
            // read the row holds just the cells that were set, including an object read in part.
            row->m_storedCells[c - 1] = cell;
            row->m_storedCellCount = c;
            if (!read) return dropUnread();
        }
    }
    return ok;
}

// Copies by writing and reading back, so rows in wire form become row objects in the copy and
// texts are cut to m_maxTextLength. The caller owns the result.
CAXRecordList* CAXRecordList::Clone() const {
    CAXReqBuffer buffer;
    buffer.Reset();
    WriteToBuffer(buffer);
    // Reading starts after the buffer's header, where WriteToBuffer's data begins.
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    auto* copy = new CAXRecordList();
    copy->ReadFromBuffer(buffer);
    copy->m_maxTextLength = m_maxTextLength;
    return copy;
}

// Appends copies of all rows of the other list if rowIndex is 0, or else of that one row counted
// from 1. Only row objects are merged, and a failed match of the columns leaves this list
// unchanged.
bool CAXRecordList::MergeRows(const CAXRecordList* other, int32_t rowIndex) {
    if (other == nullptr || other->GetColumnCount() != GetColumnCount() || other->m_listKind != m_listKind)
        return false;
    // Without rows there are no cells that depend on the column kinds, so different kinds are
    // accepted and then taken over from the other list.
    const bool empty = m_rows.GetCount() == 0;
    for (int32_t i = 1; i <= GetColumnCount(); ++i) {
        if (GetColumnCode(i) != other->GetColumnCode(i)) return false;
        if (!empty && GetColumnType(i) != other->GetColumnType(i)) return false;
    }
    if (empty) {
        // Done only after all codes have matched, so a refused merge does not leave some kinds
        // changed.
        for (int32_t i = 1; i <= GetColumnCount(); ++i) SetColumnType(i, other->GetColumnType(i));
    }
    const int32_t first = rowIndex == 0 ? 1 : rowIndex;
    // With 5 rows in the other list, 0 gives rows 1 to 5 and 3 gives row 3; 7 adds nothing but
    // still returns true.
    const int32_t last = rowIndex == 0 ? other->GetRowCount() : rowIndex;
    for (int32_t r = first; r <= last && r <= other->GetRowCount(); ++r) {
        const CAXRecordListRow* row = other->GetRowAt(r);
        LList* cells = nullptr;
        if (row->HasCells()) {
            cells = new LList(sizeof(AXRecordListCell), static_cast<uint32_t>(row->GetCellCount()));
            for (int32_t c = 1; c <= row->GetCellCount(); ++c) {
                // The copies belong to the new row, which is why AddRow below is told that it owns
                // them. The other list can then be deleted independently.
                AXRecordListCell copy = CopyRecordListCell(row->GetCell(c), other->GetColumnType(c));
                cells->AppendItem(&copy);
            }
        }
        AddRow(row->m_recordId, row->m_flags, cells, true, row->m_access, row->m_state);
    }
    return true;
}

uint32_t CAXRecordList::EstimateSize() const {
    uint32_t perRow = 0;
    const int32_t textSize = TextCellSize(m_maxTextLength);
    for (int32_t i = 1; i <= GetColumnCount(); ++i) {
        const int32_t kind = GetColumnType(i);
        if (IsTextKind(kind))
            perRow += static_cast<uint32_t>(textSize);
        else if (kind == 4 || kind == 16)
            perRow += 9;
        else if (kind == 5 || kind == 40)
            perRow += 2;
        else if (kind == 7 || kind == 28 || kind == 30 || kind == 31 || kind == 32)
            perRow += 36;
        else if (kind == 25 || kind == 26)
            perRow += 10;
        else if (kind == kValueCustomFieldColumn)
            perRow += static_cast<uint32_t>(textSize) + 8;
        else
            perRow += 4;
    }
    const uint32_t written =
        m_writtenRows ? m_writtenRows->GetLength() - CAXReqBuffer::kHeaderSize : 0;
    // Adds 12 bytes and the rows already written to the estimate. Kinds 2 and 0 with a text limit
    // of 20 make 24 a row, so 10 rows give 12 + 240 = 252; a list without rows counts as one.
    return 12 + written + (GetRowCount() > 0 ? perRow * static_cast<uint32_t>(GetRowCount()) : perRow);
}

void CAXRecordList::Sort(CNVLookup* lookup) {
    m_lookup = lookup;
    // Without a lookup the order is left as it is, since many kinds compare by what the lookup
    // makes of them.
    if (lookup == nullptr) return;
    // Both columns are found once for all comparisons. A code without a column gives index 0 and
    // kind 0, so its cells read as 0 and compare equal.
    FindColumn(m_primaryCode, &m_primaryIndex, &m_primaryKind);
    // A secondary code of -1, which DeleteAll sets, stands for the column with code 1.
    FindColumn(m_secondaryCode == -1 ? 1 : m_secondaryCode, &m_secondaryIndex, &m_secondaryKind);
    const int32_t count = GetRowCount();
    // A Shell sort with the gaps 1, 4, 13, 40 and so on. For 10 rows the gap grows to 13, and the
    // passes then run with 4 and 1; the last one, with 1, finishes the order.
    int32_t gap = 1;
    while (gap <= count) gap = gap * 3 + 1;
    do {
        gap /= 3;
        for (int32_t i = gap + 1; i <= count; ++i) {
            CAXRecordListRow* moved = GetRowAt(i);
            int32_t j = i;
            // Rows greater than the moved one shift up by the gap until its place is free. Equal
            // rows are not shifted, which spares needless moves.
            while (j > gap && CompareRows(GetRowAt(j - gap), moved) > 0) {
                SetRowAt(j, GetRowAt(j - gap));
                j -= gap;
            }
            SetRowAt(j, moved);
        }
    } while (gap > 1);
}

int32_t CAXRecordList::CompareRows(const CAXRecordListRow* a, const CAXRecordListRow* b) const {
    int32_t result = CompareColumn(m_primaryCode, m_primaryIndex, m_primaryKind, a, b);
    if (result == 0 && m_secondaryIndex > 0) {
        result = CompareColumn(m_secondaryCode == -1 ? 1 : m_secondaryCode, m_secondaryIndex, m_secondaryKind,
                               a, b);
        if (result == 0) {
            // Equal rows fall back on the record id, compared as unsigned, which gives them a
            // fixed order. This happens only if a secondary column was found.
            const auto x = static_cast<uint32_t>(a->m_recordId);
            const auto y = static_cast<uint32_t>(b->m_recordId);
            result = x == y ? 0 : (x > y ? 1 : -1);
        }
    }
    // Direction 2 turns the whole result round, the secondary column and the record id included.
    return m_sortDirection == 2 ? -result : result;
}

// The value only borrows the cell's object: it must not be freed through the value or used after
// the row is gone.
AXFieldValue RecordListCellValue(AXRecordListCell cell, int32_t kind) {
    AXFieldValue value;
    if (!IsObjectValueKind(kind)) {
        value.number = static_cast<int32_t>(cell);
    } else if (IsTextKind(kind)) {
        value.text = As<CAXString>(cell);
    } else if (kind == 4) {
        // An absent decimal becomes 0.0, as this member holds the number itself and has no way to
        // show absence.
        value.decimal = cell != 0 ? *As<double>(cell) : 0.0;
    } else if (kind == 25 || kind == 26) {
        value.date = As<CNVBaseDateTime>(cell);
    } else {
        value.object = As<void>(cell);
    }
    return value;
}

AXRecordListCell RecordListCellFromValue(const AXFieldValue& value, int32_t kind) {
    // The counterpart of RecordListCellValue. Object cells it returns must be freed with
    // FreeRecordListCell.
    if (!IsObjectValueKind(kind)) return static_cast<AXRecordListCell>(value.number);
    switch (kind) {
        case kValueStatusColumn:
        case kValueIdArray:
        // These three kinds hand over the value's own object without a copy, so value and cell
        // must not both be freed. The kinds below are copied and leave the value's object with its
        // owner.
        case kValueCustomFieldColumn: return reinterpret_cast<AXRecordListCell>(value.object);
        case kValueDecimal: return reinterpret_cast<AXRecordListCell>(new double(value.decimal));
        case kValueDate:
            return value.date != nullptr ? reinterpret_cast<AXRecordListCell>(new CNVDate(*value.date)) : 0;
        case kValueDateTime:
            return value.date != nullptr ? reinterpret_cast<AXRecordListCell>(new CNVDateTime(*value.date))
                                         : 0;
        case kValuePhone:
        case 28:
            return value.object != nullptr ? reinterpret_cast<AXRecordListCell>(CloneThroughBuffer(
                                                 *static_cast<const CPhoneNumber*>(value.object)))
                                           : 0;
        default: break;
    }
    if (value.text != nullptr) return reinterpret_cast<AXRecordListCell>(new CAXString(*value.text));
    return 0;
}

namespace {

// Compares two cells by the text the lookup would give them, ignoring case, so the order follows
// names and not ids. Two texts are made per comparison, which is why callers try x == y first
// where they can.
int32_t CompareFormatted(CNVLookup* lookup, AXRecordListCell a, AXRecordListCell b, int32_t kind) {
    if (lookup == nullptr) return 0;
    CAXString ta;
    CAXString tb;
    lookup->FormatValue(ta, RecordListCellValue(a, kind), kind, false);
    lookup->FormatValue(tb, RecordListCellValue(b, kind), kind, false);
    return CompareSign(CompareTextNoCase(ta.GetCString(), tb.GetCString()));
}

int32_t CompareItems(const CFieldItemName* a, const CFieldItemName* b) {
    // A missing item sorts before an existing one, and two missing ones are equal.
    if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
    // Items follow the order set in their list, not the alphabet.
    return CompareInts(a->m_FieldOrder, b->m_FieldOrder);
}

bool IsPickListCode(int32_t kind) {
    for (const char* code : {"comp", "fres", "prio", "prod", "reso", "rpro", "sevr", "type", "usta", "hcom",
                             "hlvl", "hpri", "hpro", "hsev", "htyp"}) {
        // AXFourCC takes a character array of length 5, and the loop variable has lost that
        // length; the cast restores it. Each code in the list must therefore have exactly four
        // letters.
        if (kind == AXFourCC(*reinterpret_cast<const char(*)[5]>(code))) return true;
    }
    return false;
}

int32_t CompareCustomColumn(CNVLookup* lookup, const CAXCustomFieldColumn* a, const CAXCustomFieldColumn* b) {
    if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
    const CAXFieldDefinitionList* definitions = FieldDefinitions(lookup);
    // Only the first cell's definition is looked up and used for both, since the two cells come
    // from the same column. Without a definition there is no telling how to read the values, so
    // they count as equal.
    const CAXFieldDefinition* definition =
        definitions != nullptr ? definitions->FindPacked(a->m_recordKind, a->m_fieldId) : nullptr;
    if (definition == nullptr) return 0;
    const char* ta = a->m_value.GetCString();
    const char* tb = b->m_value.GetCString();
    const bool ea = a->m_value.IsEmpty();
    const bool eb = b->m_value.IsEmpty();
    switch (definition->m_FieldType) {
        case kFieldTypePopup: {
            auto item = [definition](const char* text) -> const CFieldItemName* {
                if (definition->m_valueList == nullptr) return nullptr;
                // A popup field stores the item's id as text, so it is turned into a number and
                // the item found by it; the items' order then decides.
                return static_cast<const CFieldItemName*>(definition->m_valueList->FindById(std::atoi(text)));
            };
            return CompareItems(item(ta), item(tb));
        }
        case kFieldTypeEditBox:
            switch (definition->m_FieldOpts) {
                case kFieldOptsInteger:
                    // An empty value sorts first and is not taken for 0, which is what atoi would
                    // make of it.
                    if (ea || eb) return ea == eb ? 0 : (ea ? -1 : 1);
                    // Compared as numbers: as texts, "10" would come before "9".
                    return CompareInts(std::atoi(ta), std::atoi(tb));
                case kFieldOptsDecimal:
                    if (ea || eb) return ea == eb ? 0 : (ea ? -1 : 1);
                    return CompareDoubles(std::atof(ta), std::atof(tb));
                case kFieldOptsString:
                case kFieldOptsHyperlink: return CompareSign(CompareTextNoCase(ta, tb));
                default: return 0;
            }
        case kFieldTypeCheckBox: return CompareSign(CompareTextNoCase(ta, tb));
        case kFieldTypeDate: {
            if (ea || eb) return ea == eb ? 0 : (ea ? -1 : 1);
            CNVDateTime da;
            CNVDateTime db;
            // The stored text is read by the field's own definition, so that both dates are
            // compared as dates and not as characters.
            definition->ReadStoredDate(ta, da);
            definition->ReadStoredDate(tb, db);
            return CompareSign(da.Compare(db, true));
        }
        case kFieldTypeVersionPopup: return CompareSign(CompareNatural(ta, tb));
        default: return 0;
    }
}

}  // namespace

int32_t CAXRecordList::CompareColumn(int32_t code, int32_t index, int32_t kind, const CAXRecordListRow* a,
                                     const CAXRecordListRow* b) const {
    const AXRecordListCell x = a->GetCell(index);
    const AXRecordListCell y = b->GetCell(index);
    CNVLookup* lookup = m_lookup;
    // In defect lists these two columns are compared by their formatted text. Kinds 17 and 18 have
    // no case in the switch, so with other codes or in other lists they count as equal.
    if (m_listKind == kRecordKindDefect && ((code == 39 && kind == 17) || (code == 44 && kind == 18))) {
        if (x == y) return 0;
        return CompareFormatted(lookup, x, y, kind);
    }
    switch (kind) {
        case 0:
        case 8:
        case 9:
        case 10:
        case 19:
        case 22:
        case 23:
        case 41: return CompareInts(static_cast<int32_t>(x), static_cast<int32_t>(y));
        case 2:
        case 13:
        case 14:
        case 15:
        case 21: return CompareSign(CompareStringsIgnoreCase2(As<CAXString>(x), As<CAXString>(y)));
        case 33:
            return CompareSign(CompareNatural(x != 0 ? As<CAXString>(x)->GetCString() : "",
                                       y != 0 ? As<CAXString>(y)->GetCString() : ""));
        case 4: return CompareDoublePtrs(As<double>(x), As<double>(y));
        case 5:
        case 24:
        case 40: return CompareFlags(static_cast<uint8_t>(x), static_cast<uint8_t>(y));
        case 6:
        case 7:
        case 11:
        case 12:
        case 28:
        case 29:
        case 30:
        case 31:
        case 32:
        case AXFourCC("dflt"):
        // The cells of these kinds do not sort usefully as they are, so their formatted texts are
        // compared.
        case AXFourCC("ugrp"): return CompareFormatted(lookup, x, y, kind);
        case 16: {
            if (lookup == nullptr || x == 0 || y == 0 || x == y) return 0;
            const auto* sa = As<CAXDefectStatusColumn>(x);
            const auto* sb = As<CAXDefectStatusColumn>(y);
            // m_workflow must be set before sorting by this column; without it no state is found
            // and rows with two statuses compare as equal.
            const CStateDefinition* stateA =
                m_workflow != nullptr ? m_workflow->FindState(sa->m_stateId) : nullptr;
            const CStateDefinition* stateB =
                m_workflow != nullptr ? m_workflow->FindState(sb->m_stateId) : nullptr;
            if (stateA == nullptr) return stateB != nullptr ? -1 : 0;
            if (stateB == nullptr) return 1;
            // The state's place in the workflow decides first, and only within the same place are
            // the assignees compared.
            int32_t result = CompareInts(stateA->m_order, stateB->m_order);
            if (result != 0) return result;
            // The assignee lists are members of the two status objects. Their addresses serve as
            // cells of kind 42 for this one call and must not be freed as cells.
            return CompareFormatted(lookup, ListCell(&sa->m_assignees), ListCell(&sb->m_assignees), 42);
        }
        case 25:
        case 26: {
            const auto* da = As<CNVBaseDateTime>(x);
            const auto* db = As<CNVBaseDateTime>(y);
            // An absent date sorts before any date, and two absent ones are equal.
            if (da == nullptr || db == nullptr) return da == db ? 0 : (da == nullptr ? -1 : 1);
            return CompareSign(da->Compare(*db, true));
        }
        case 42: return CompareFormatted(lookup, x, y, 42);
        case kValueCustomFieldColumn:
            return CompareCustomColumn(lookup, As<CAXCustomFieldColumn>(x), As<CAXCustomFieldColumn>(y));
        case AXFourCC("stat"):
            // The same id means the same item, so the two lookups can be spared.
            if (x == y || lookup == nullptr) return 0;
            return CompareItems(lookup->GetPickListItem(kind, static_cast<int32_t>(x)),
                                lookup->GetPickListItem(kind, static_cast<int32_t>(y)));
        case AXFourCC("scfg"): {
            if (lookup == nullptr) return 0;
            CItemToTrackList* configs = lookup->GetFieldItemNames(kind);
            CItemToTrack* ca = configs != nullptr ? configs->FindById(static_cast<int32_t>(x)) : nullptr;
            CItemToTrack* cb = configs != nullptr ? configs->FindById(static_cast<int32_t>(y)) : nullptr;
            if (ca == nullptr) return -1;
            if (cb == nullptr) return 1;
            CAXString na;
            CAXString nb;
            return CompareSign(CompareTextNoCase(ca->GetName(na), cb->GetName(nb)));
        }
        case AXFourCC("user"): {
            if (lookup == nullptr) return 0;
            CItemToTrackList* users = lookup->GetFieldItemNames(kind);
            // The cast gives null for a missing user as well as for a record that is not a user,
            // so the comparison may receive null.
            auto* ua =
                dynamic_cast<CUser*>(users != nullptr ? users->FindById(static_cast<int32_t>(x)) : nullptr);
            auto* ub =
                dynamic_cast<CUser*>(users != nullptr ? users->FindById(static_cast<int32_t>(y)) : nullptr);
            // The lookup's name order is passed on, so the result depends on that setting and not
            // only on the names.
            return CompareSign(CompareUsersByName(ua, ub, lookup->m_nameOrder));
        }
        default:
            if (IsPickListCode(kind)) {
                if (x == y || lookup == nullptr) return 0;
                return CompareItems(lookup->GetPickListItem(kind, static_cast<int32_t>(x)),
                                    lookup->GetPickListItem(kind, static_cast<int32_t>(y)));
            }
            return 0;
    }
}

// ---------------------------------------------------------------------------

CAXRecordListData::CAXRecordListData(const CAXDropdownData* filters, const CAXDropdownData* titles,
                                     const CAXRecordList* list, uint16_t availability, uint16_t listCommands,
                                     uint16_t fourth, uint16_t defectCommands)
    : m_availability(availability), m_listCommands(listCommands), m_fourth(fourth),
      m_defectCommands(defectCommands) {
    // Copies through the wire form, so the new object shares nothing with the caller's, who may
    // delete the source at once.
    auto copyDropdown = [](const CAXDropdownData* source) -> CAXDropdownData* {
        if (source == nullptr) return nullptr;
        CAXReqBuffer buffer;
        buffer.Reset();
        source->WriteToBuffer(buffer);
        buffer.SetPosition(CAXReqBuffer::kHeaderSize);
        auto* copy = new CAXDropdownData();
        copy->ReadFromBuffer(buffer);
        return copy;
    };
    m_filters = copyDropdown(filters);
    m_titles = copyDropdown(titles);
    // All three parts are copies and belong to this object, which is why the destructor deletes
    // them. A missing part stays null, and deleting null does nothing.
    m_list = list != nullptr ? list->Clone() : nullptr;
}

CAXRecordListData::~CAXRecordListData() {
    delete m_filters;
    delete m_titles;
    delete m_list;
}

CDisplaySettingsByUserIDList::~CDisplaySettingsByUserIDList() {
    // The entries hold bare pointers that the array would not free by itself, so the settings are
    // deleted here.
    for (int32_t i = 1; i <= GetCount(); ++i) {
        Entry entry{};
        GetItemAt(i, &entry);
        delete entry.value;
    }
}

// Takes over the settings. There is no check for an id already present: Find returns the earlier
// entry, and both are deleted with the list.
void CDisplaySettingsByUserIDList::Add(int32_t userId, CDisplaySettings* settings) {
    Entry entry{userId, settings};
    AppendItem(&entry);
}

CDisplaySettings* CDisplaySettingsByUserIDList::Find(int32_t userId) const {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        Entry entry{};
        GetItemAt(i, &entry);
        if (entry.key == userId) return entry.value;
    }
    return nullptr;
}

CCustomerDefectHistoryList::~CCustomerDefectHistoryList() {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        Entry entry{};
        GetItemAt(i, &entry);
        // The histories are owned by this list, so a pointer from Find ends with it.
        delete entry.value;
    }
}

void CCustomerDefectHistoryList::Set(int32_t customerId, CAXRecordList* history) {
    // The old history of this customer is deleted first, which keeps one entry per id. The new one
    // must therefore not be the very list already stored here.
    Remove(customerId);
    Entry entry{customerId, history};
    AppendItem(&entry);
}

void CCustomerDefectHistoryList::Remove(int32_t customerId) {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        Entry entry{};
        GetItemAt(i, &entry);
        if (entry.key != customerId) continue;
        delete entry.value;
        // The history goes before its entry does, and the loop ends at once because the removal
        // shifts the positions after it.
        RemoveItems(1, i);
        return;
    }
}

CAXRecordList* CCustomerDefectHistoryList::Find(int32_t customerId) const {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        Entry entry{};
        GetItemAt(i, &entry);
        if (entry.key == customerId) return entry.value;
    }
    return nullptr;
}

// The request buffer's record-list writers live beside the record list.
CAXReqBuffer& CAXReqBuffer::WriteRecordList(const CAXRecordList* list) {
    // Handles a null list too, for which only the marker -1 is written.
    CAXRecordList::WriteList(list, *this);
    return *this;
}

CAXRecordList* CAXReqBuffer::ReadNewRecordList() {
    auto* list = new CAXRecordList();
    // A list read only in part is deleted and null returned, so a caller sees a complete list or
    // none. Deleting it also frees the rows already read, and a list that is returned belongs to
    // the caller.
    if (!list->ReadFromBuffer(*this)) {
        delete list;
        return nullptr;
    }
    return list;
}
