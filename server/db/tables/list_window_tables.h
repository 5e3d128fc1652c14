// Per-user list window tables of a project database: WININFO (one row per
// user and list window) and COLINFO (one row per user, list window and
// column). A user's rows are deleted and appended anew on every save. One
// thread at a time.
#pragma once

#include "server/db/cb_db_tbl_generic.h"

class CColumnAttribute;
class CDisplaySettings;
class CListWindowAttribute;

class CCbDbTblListWinAttribute : public CCbDbTblGeneric {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return true; }
    bool InitFieldsAndTags() override;

    bool DeleteRowsForKey(int32_t userId);
    // Stores a new row for the attribute (a recalled row is filled instead).
    bool InsertWindowAttribute(const CListWindowAttribute* attribute, int32_t userId, int32_t listId);
    bool WriteWindowAttributeFields(const CListWindowAttribute* attribute, int32_t userId, int32_t listId);
    bool WriteEventsList(const CAdvDynamicArray* ids);
    // Applies the current row to the settings' window of its list id; a list
    // id the settings do not have changes nothing. False for no settings.
    bool ReadWindowAttributes(CDisplaySettings* settings);

    TAG4* m_tagUser = nullptr;
    CAXField4 m_idUser, m_idList, m_priSort, m_secSort, m_sortOrder, m_filter, m_quickLinks;
    CAXField4Memo m_events;
};

class CCbDbTblListWinColAttribute : public CCbDbTblGeneric {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return false; }
    bool InitFieldsAndTags() override;

    bool DeleteRowsForKey(int32_t userId);
    bool InsertColumnAttribute(const CColumnAttribute* column, int32_t userId, int32_t listId, int32_t order);
    bool WriteColumnAttributeFields(const CColumnAttribute* column, int32_t userId, int32_t listId,
                                    int32_t order);
    // The column id and width of the current row; its list id into listId when given.
    bool ReadColumnAttribute(CColumnAttribute* column, int32_t* listId);
    // Every column of the user's rows, in column order, added to the
    // settings' window of its list id (columns of an unknown list are dropped).
    bool ReadUserColumns(int32_t userId, CDisplaySettings* settings);

    TAG4* m_tagUser = nullptr;
    CAXField4 m_idUser, m_idList, m_colOrder, m_idItem, m_width, m_flags;
};
