// The record lists a user session keeps for its list windows: per record
// kind the filtered list of the records the user may see (or, once sent to a
// web or SOAP client, their record ids), the first row last shown, and the
// records the client selected with a cursor into them; the builders that make
// those lists from the project cache, and the dropping of the lists a change
// makes stale for a web session. One thread at a time (the thread that holds
// the session's mutex); callers hold a read lock of the session's cache while
// lists that refer to cache records are built or read.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/values/ax_array.h"

#include "server/cache/ambrix_db_cache.h"
class CAXLookup;
class CAXUserSession;
class CChangeNotification;
class CColumnAttributeList;
class CItemToTrack;
class CItemToTrackList;
class CListWindowAttribute;
class CTask;
class CUserDisplaySettings;

// The per-kind list state of one session.
class CAXSessionLists {
public:
    // The eight list kinds in the order of the per-kind fields.
    static constexpr int32_t kKindCount = 8;
    static const int32_t kKinds[kKindCount];
    // The slot of a kind code; -1 for any other code.
    static int32_t KindIndex(int32_t kind);

    explicit CAXSessionLists(CAXUserSession& session);
    ~CAXSessionLists();
    CAXSessionLists(const CAXSessionLists&) = delete;
    CAXSessionLists& operator=(const CAXSessionLists&) = delete;

    // One session list: the records (a list that does not own them; the
    // task list owns its derived entries in `derived`) or, after conversion,
    // the plain record ids. A web defect list that nothing filters is the
    // ids of the cache's shared order itself, shared and never copied.
    struct SessionList {
        std::unique_ptr<CItemToTrackList> records;
        std::unique_ptr<CAdvDynamicArray> ids;
        std::shared_ptr<const std::vector<int32_t>> sharedIds;
        std::vector<std::unique_ptr<CTask>> derived;
        int32_t GetCount() const;
        // The record id at a 1-based row; 0 outside the list.
        int32_t GetRecordIdAt(int32_t row) const;
        // The record at a 1-based row (null once converted to ids).
        CItemToTrack* GetRecordAt(int32_t row) const;
        // Whether a row stands for the record id.
        bool HoldsRecordId(int32_t recordId) const;
        // The derived task entry of that (negative) record id; null when none.
        CTask* FindDerived(int32_t recordId) const;
    };

    // --- session lists (other kind codes do nothing or give null)
    // The session list, built first when there is none; null without a cache.
    SessionList* GetSessionList(int32_t kind);
    // The session list as it is (null when there is none).
    SessionList* PeekSessionList(int32_t kind) const;
    // Rebuilds the session list from the given record ids (null or empty:
    // from the whole cache list).
    void BuildSessionList(int32_t kind, const CAdvDynamicArray* ids);
    // The defect list rebuilt from a snapshot of the cache's defects (ids as
    // above), for a reader holding a snapshot read: nothing of it reads the
    // cache's defect list or the users' statistics.
    void BuildDefectSessionListFrom(const CAmbrixDbCache::DefectSnapshot& snapshot, const CAdvDynamicArray* ids);
    void DropSessionList(int32_t kind);
    // A list of records becomes the plain list of their record ids (derived
    // task entries stay, since the cache does not hold them).
    void ConvertSessionListToIds(int32_t kind);
    int32_t GetListPosition(int32_t kind) const;
    void SetListPosition(int32_t kind, int32_t row);

    // --- selected records
    // Replaces the selected list by a copy of ids and resets the cursor to 0.
    void SetSelectedList(int32_t kind, const CAdvDynamicArray* ids);
    // The selected list (null when none); with more than one record,
    // whether the cursor is after the first and before the last position.
    const CAdvDynamicArray* GetSelectedListInfo(int32_t kind, bool* hasNext, bool* hasPrevious) const;
    // The 1-based position within the selected list of the kind.
    void SetSelectedCursor(int32_t kind, int32_t position);
    int32_t GetSelectedCursor(int32_t kind) const;
    // Request 107's move: the record id at the cursor after moving from
    // recordId (-1: no move) in the direction; 0 when there is none.
    int32_t MoveSelectedCursor(int32_t kind, int32_t recordId, bool next);

    // --- the user's list window settings of a kind (null without them)
    CListWindowAttribute* GetWindowSettings(int32_t kind) const;
    CColumnAttributeList* GetColumns(int32_t kind) const;
    // The field id of the column at the 1-based position, or fallback.
    int32_t GetColumnFieldAt(int32_t kind, int32_t position, int32_t fallback) const;
    // The field ids of the primary and secondary sort columns (1, or 2 for
    // tasks, when there is no column at the position).
    int32_t GetPrimarySortField(int32_t kind) const;
    int32_t GetSecondarySortField(int32_t kind) const;
    int16_t GetSortOrder(int32_t kind) const;
    int32_t GetQuickLinks(int32_t kind) const;
    // Replace the kind's columns by a copy of columns; the sort columns by
    // the first column of each field (a field not among the columns: none
    // for the secondary one, the first column for the primary one); the sort
    // order; the quick links. Nothing for a kind without settings.
    void SetColumns(int32_t kind, const CColumnAttributeList& columns);
    void SetPrimarySortField(int32_t kind, int32_t field);
    void SetSecondarySortField(int32_t kind, int32_t field);
    void SetSortOrder(int32_t kind, int16_t order);
    void SetQuickLinks(int32_t kind, int32_t value);

    // The record with that id in the cache list of the kind; null when there
    // is no such list or record.
    CItemToTrack* FindSessionRecord(int32_t kind, int32_t recordId) const;

    // The label context the lists are built and formatted with; null
    // without a cache.
    CAXLookup* GetLookup() const;
    // The session's copy of the user's display settings (columns, sorting,
    // filters, rows per page); never null.
    CUserDisplaySettings* GetDisplaySettings() const;
    // The cache list of a record kind or pick-list code (users and customers
    // share one); null for another code or without a cache.
    CItemToTrackList* GetCacheList(int32_t kind) const;
    // Whether the session holds any right of the list kind (false for other codes).
    bool HasAnyRightOfKind(int32_t kind) const;

    // Drops the lists that one change makes stale (web sessions).
    void ApplyWebChangeNotification(const CChangeNotification& notification);

    // The builders of the cache-backed kinds (ids as BuildSessionList).
    void BuildDefectSessionList(const CAdvDynamicArray* ids,
                                const CAmbrixDbCache::DefectSnapshot* snapshot = nullptr);
    void BuildUserSessionList(const CAdvDynamicArray* ids);
    void BuildCustomerSessionList(const CAdvDynamicArray* ids);
    void BuildUserGroupSessionList(const CAdvDynamicArray* ids);
    void BuildTestConfigSessionList(const CAdvDynamicArray* ids);
    void BuildTaskSessionList(const CAdvDynamicArray* ids);
    void BuildFilterSessionList(const CAdvDynamicArray* ids);
    void BuildReportSessionList(const CAdvDynamicArray* ids);

private:
    CAmbrixDbCache* Cache() const;
    int32_t UserId() const;
    // The user's rights again from the cache (a group changed).
    void ReloadSecurity();
    // The user's display settings again from the cache (the user changed).
    void ReloadDisplaySettings();
    // The 1-based position of the first column of the field; 0 when none.
    int32_t ColumnPosition(int32_t kind, int32_t field) const;
    // Sets the list's sort settings from the user's settings of its kind.
    void ApplySortSettings(int32_t kind, CItemToTrackList& list) const;
    // Whether the session's lists are sorted on the server (web and SOAP).
    bool SortsOnServer() const;
    void Store(int32_t kind, SessionList* list);

    CAXUserSession& m_session;
    std::unique_ptr<SessionList> m_sessionLists[kKindCount];
    int32_t m_listPositions[kKindCount] = {};
    std::unique_ptr<CAdvDynamicArray> m_selectedLists[kKindCount];
    int32_t m_selectedCursors[kKindCount] = {};
};
