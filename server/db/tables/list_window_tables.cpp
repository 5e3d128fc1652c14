/*
 * Stores each user's list window settings and column layouts, and reads them back into the display
 * settings. Both tables work alike: the definition arrays name the columns, InitFieldsAndTags
 * binds members to them, and the insert methods get a row from StartNewRow, fill it and append it
 * if it is new. Rows are found by user through the tUser tag. Window rows are applied one at a
 * time from the current row, whereas ReadUserColumns walks a user's column rows itself and sorts
 * them before handing them on.
 */
#include "server/db/tables/list_window_tables.h"

#include <memory>

#include "model/column_attributes.h"
#include "model/display_settings.h"
#include "server/db/tables/table_support.h"

namespace {

// The names must match those bound in InitFieldsAndTags. A numeric width counts characters, sign
// included, so SortOrder with its width of 1 holds 0 to 9 only. Events is a memo column, which is
// why this table has a memo file.
const FIELD4INFO kWindowFields[] = {
    AX_RECORD_ID_FIELD,         {"idUser", 'N', 10, 0, 0},
    {"idList", 'N', 10, 0, 0},  {"PriSort", 'N', 10, 0, 0},
    {"SecSort", 'N', 10, 0, 0}, {"SortOrder", 'N', 1, 0, 0},
    {"Filter", 'N', 10, 0, 0},  {"QuickLinks", 'N', 10, 0, 0},
    {"Events", 'M', 10, 0, 0},  AX_FIELDS_END,
};
const FIELD4INFO kColumnFields[] = {
    AX_RECORD_ID_FIELD,        {"idUser", 'N', 10, 0, 0},
    {"idList", 'N', 10, 0, 0}, {"ColOrder", 'N', 5, 0, 0},
    {"idItem", 'N', 10, 0, 0}, {"Width", 'N', 5, 0, 0},
    {"Flags", 'N', 5, 0, 0},   AX_FIELDS_END,
};
// Used by both tables. The tag is not unique because a user has one row for each list window, or
// for each column of one.
const TAG4INFO kUserTags[] = {
    AX_RECORD_ID_TAG,
    {"tUser", "idUser", nullptr, kTagNotUnique, 0},
    AX_TAGS_END,
};

// A new row with its id: a recalled deleted row, or a blank appended one.
// appending tells whether d4append must complete it.
bool StartNewRow(CCbDbTblGeneric& table, int32_t& id, bool& appending) {
    bool recalled = false;
    if (!table.GetNextAvailableRecordId(id, &recalled)) return false;
    table.SetModified();
    // A recalled record is already in the file, so setting its fields is enough; calling d4append
    // for it would be wrong, and this flag lets the caller tell the two cases apart.
    appending = !recalled;
    if (appending) {
        // d4appendStart only prepares the record buffer, which may still hold the values of the
        // previous record; d4blank clears them. The file gets no new record until the caller's
        // d4append.
        if (d4appendStart(table.GetDataHandle(), 0) != 0) return false;
        d4blank(table.GetDataHandle());
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- WININFO

bool CCbDbTblListWinAttribute::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "WININFO", kWindowFields, kUserTags);
}

bool CCbDbTblListWinAttribute::InitFieldsAndTags() {
    try {
        // The tag's result is kept and tested last, so a missing tag does not keep the columns
        // from being bound. Both must succeed.
        bool tag = BindTag(m_tagUser, "tUser");
        return BindColumns(*this, {{&m_idUser, "idUser"},
                                   {&m_idList, "idList"},
                                   {&m_priSort, "PriSort"},
                                   {&m_secSort, "SecSort"},
                                   {&m_sortOrder, "SortOrder"},
                                   {&m_filter, "Filter"},
                                   {&m_quickLinks, "QuickLinks"},
                                   {&m_events, "Events"}}) &&
               tag;
    } catch (...) {
        return false;
    }
}

bool CCbDbTblListWinAttribute::DeleteRowsForKey(int32_t userId) {
    return DeleteRowsWithKey(*this, m_tagUser, userId);
}

// The ids go into the memo as one text, which ReadWindowAttributes turns back into ids with
// ParseIdList.
bool CCbDbTblListWinAttribute::WriteEventsList(const CAdvDynamicArray* ids) {
    CAXString text;
    IdListToText(ids, text);
    return m_events.SetString(text.GetCString());
}

bool CCbDbTblListWinAttribute::WriteWindowAttributeFields(const CListWindowAttribute* attribute,
                                                          int32_t userId, int32_t listId) {
    if (attribute == nullptr) return false;
    // In this chain the call stands left of "&& ok", so each field is still written after an
    // earlier one has failed, and a single failure makes the result false. Swapping the operands
    // would skip the remaining fields.
    bool ok = m_idUser.SetLong(userId);
    ok = m_idList.SetLong(listId) && ok;
    ok = m_priSort.SetLong(attribute->m_primarySort) && ok;
    ok = m_secSort.SetLong(attribute->m_secondarySort) && ok;
    ok = m_sortOrder.SetLong(attribute->m_sortDirection) && ok;
    ok = m_filter.SetLong(attribute->m_filter) && ok;
    ok = m_quickLinks.SetLong(attribute->m_listSetting) && ok;
    return WriteEventsList(&attribute->m_ids) && ok;
}

bool CCbDbTblListWinAttribute::InsertWindowAttribute(const CListWindowAttribute* attribute, int32_t userId,
                                                     int32_t listId) {
    if (attribute == nullptr) return false;
    try {
        int32_t id = -1;
        bool appending = false;
        if (!StartNewRow(*this, id, appending)) return false;
        bool ok = m_idRecord.SetLong(id);
        ok = WriteWindowAttributeFields(attribute, userId, listId) && ok;
        // Leaving before d4append means that a new row with a failed field is not added to the
        // table.
        if (!ok) return false;
        return !appending || d4append(GetDataHandle()) == 0;
    } catch (...) {
        return false;
    }
}

bool CCbDbTblListWinAttribute::ReadWindowAttributes(CDisplaySettings* settings) {
    if (settings == nullptr) return false;
    CListWindowAttribute* attribute = settings->GetWindowAttribute(m_idList.GetLong());
    // An unknown list id counts as success, so a row for a window that these settings lack does
    // not look like a read error.
    if (attribute == nullptr) return true;
    attribute->m_primarySort = m_priSort.GetLong();
    attribute->m_secondarySort = m_secSort.GetLong();
    attribute->m_sortDirection = static_cast<int16_t>(m_sortOrder.GetLong());
    attribute->m_filter = m_filter.GetLong();
    attribute->m_listSetting = m_quickLinks.GetLong();
    CAXString text;
    ParseIdList(m_events.GetString(text), &attribute->m_ids);
    return true;
}

// ---------------------------------------------------------------- COLINFO

bool CCbDbTblListWinColAttribute::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "COLINFO", kColumnFields, kUserTags);
}

bool CCbDbTblListWinColAttribute::InitFieldsAndTags() {
    try {
        bool tag = BindTag(m_tagUser, "tUser");
        return BindColumns(*this, {{&m_idUser, "idUser"},
                                   {&m_idList, "idList"},
                                   {&m_colOrder, "ColOrder"},
                                   {&m_idItem, "idItem"},
                                   {&m_width, "Width"},
                                   {&m_flags, "Flags"}}) &&
               tag;
    } catch (...) {
        return false;
    }
}

bool CCbDbTblListWinColAttribute::DeleteRowsForKey(int32_t userId) {
    return DeleteRowsWithKey(*this, m_tagUser, userId);
}

bool CCbDbTblListWinColAttribute::WriteColumnAttributeFields(const CColumnAttribute* column, int32_t userId,
                                                             int32_t listId, int32_t order) {
    if (column == nullptr) return false;
    bool ok = m_idUser.SetLong(userId);
    ok = m_idList.SetLong(listId) && ok;
    ok = m_idItem.SetLong(column->m_column) && ok;
    ok = m_width.SetLong(column->m_width) && ok;
    // The order is cut to 16 bits, the same width that ReadUserColumns uses when it reads the
    // column back.
    return m_colOrder.SetLong(static_cast<int16_t>(order)) && ok;
}

bool CCbDbTblListWinColAttribute::InsertColumnAttribute(const CColumnAttribute* column, int32_t userId,
                                                        int32_t listId, int32_t order) {
    if (column == nullptr) return false;
    try {
        int32_t id = -1;
        bool appending = false;
        if (!StartNewRow(*this, id, appending)) return false;
        bool ok = m_idRecord.SetLong(id);
        ok = WriteColumnAttributeFields(column, userId, listId, order) && ok;
        if (!ok) return false;
        return !appending || d4append(GetDataHandle()) == 0;
    } catch (...) {
        return false;
    }
}

bool CCbDbTblListWinColAttribute::ReadColumnAttribute(CColumnAttribute* column, int32_t* listId) {
    if (column == nullptr) return false;
    // Set before the column is filled and only on request, so a caller interested in the column
    // alone can pass null.
    if (listId != nullptr) *listId = m_idList.GetLong();
    column->m_column = m_idItem.GetLong();
    column->m_width = static_cast<int16_t>(m_width.GetLong());
    return true;
}

// Works in two passes: the first collects the user's rows in the sorter, the second moves them to
// the settings. The settings are touched only when the whole first pass succeeded, so a failed
// read leaves them as they were.
bool CCbDbTblListWinColAttribute::ReadUserColumns(int32_t userId, CDisplaySettings* settings) {
    if (settings == nullptr) return false;
    CCbDbListSorter sorter;
    bool ok = true;
    try {
        bool found = false;
        // A user without rows gives found false and ok true, so the loop is skipped and the result
        // is true.
        ok = SeekRecordId(m_tagUser, userId, found);
        while (ok && found) {
            auto column = std::make_unique<CColumnAttribute>();
            int32_t listId = 0;
            ReadColumnAttribute(column.get(), &listId);
            // The value passes through int16_t before it becomes an unsigned key, so a stored -1
            // turns into 4294967295 and not into a small number.
            uint32_t order = static_cast<uint32_t>(static_cast<int16_t>(m_colOrder.GetLong()));
            // A result other than 0 means that the sorter now holds the pointer, so ownership is
            // given up here; on 0 the unique_ptr frees the column. One sorter serves all lists,
            // with the list id kept as the value beside each column.
            if (sorter.Add(column.get(), order, listId) != 0) column.release();
            ok = SeekNextRecordId(userId, found);
        }
    } catch (...) {
        ok = false;
    }
    // Runs after a failure too, because the collected columns must be freed either way. Positions
    // count from 1.
    for (int32_t i = 1; i <= sorter.GetCount(); ++i) {
        CCbDbListSortItem* item = sorter.GetAt(i);
        // Takes the column back from the sorter, so it is deleted at the end of each pass,
        // including the passes cut short by continue.
        std::unique_ptr<CColumnAttribute> column(static_cast<CColumnAttribute*>(item->m_object));
        if (!ok) continue;
        CColumnAttributeList* columns = settings->GetColumnAttributes(item->m_value);
        // Only the id and the width are handed over, so the temporary column can go. Columns of
        // different lists may alternate here, but within one list they arrive in column order,
        // which is what AddColumn needs to build the layout.
        if (columns != nullptr) columns->AddColumn(column->m_column, column->m_width);
    }
    return ok;
}
