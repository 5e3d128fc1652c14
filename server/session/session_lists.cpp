/*
 * Keeps one session's view of the record kinds it can list: the rows, the selected ids with a
 * cursor, and the list position, each in an array indexed through KindIndex. A list is built on
 * first demand from the project cache: records the session may not see are left out, the sort
 * comes from the session's window settings, and the result stays in its slot until a change
 * notification or a rebuild drops it. Rows are either pointers to records held elsewhere, mostly
 * in the cache, or plain record ids. Rows, positions and cursors count from 1, and 0 stands for
 * none.
 */
#include "server/session/session_lists.h"

#include <algorithm>

#include "model/change_notification.h"
#include "model/column_attributes.h"
#include "model/defect.h"
#include "model/defect_filter.h"
#include "model/display_settings.h"
#include "model/filter_list.h"
#include "model/group.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/report.h"
#include "model/task.h"
#include "model/test_config.h"
#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/session/user_session.h"

namespace {

// Stands in the defect window's m_filter in place of a saved filter's record id; 0 and -1 there
// mean that no filter is active.
constexpr int32_t kListsFindResultsFilter = -2;

// A derived task entry stands for a defect assigned to the user: its record
// id is the defect's, negated.
constexpr int16_t kDerivedTaskMark = 1;
// Own tasks carry this value; derived entries carry the mark above.
constexpr int16_t kOwnTaskValue = 3;

// Both signs must hold, the negative id and the mark; either one alone does not make a task
// derived.
bool IsDerived(const CTask& task) {
    return task.m_recordId < 0 && task.m_findValue == kDerivedTaskMark;
}

// IndexOfValue counts from 1 and gives 0 for an absent value. A null array contains nothing, so
// callers ask HasIds first: for them, no ids means no restriction.
bool ContainsId(const CAdvDynamicArray* ids, int32_t id) {
    return ids != nullptr && ids->IndexOfValue(id) != 0;
}

// An empty array counts as no ids at all, so a builder given one lists every record that passes,
// not an empty list.
bool HasIds(const CAdvDynamicArray* ids) {
    return ids != nullptr && ids->GetCount() > 0;
}

// A copy of the filter prepared for matching; null when it cannot test records.
std::unique_ptr<CFilter> PreparedCopy(const CFilter* filter) {
    if (filter == nullptr) return nullptr;
    // The restriction tree is built on a clone, so the filter passed in, which belongs to someone
    // else, stays as it was.
    std::unique_ptr<CFilter> copy(filter->Clone());
    if (!copy) return nullptr;
    copy->BuildRestrictionTree(true);
    return copy;
}

// Defect fields whose comparison reads nothing but the two defects, the
// cache's lists and what a shared order's key holds.
bool ComparesByCacheAlone(int32_t field) {
    // A field missing here costs only speed, since each session then sorts its own list. A field
    // may be added only if its comparison reads nothing of the session beyond what OrderKey
    // copies; otherwise one session would be shown an order made with another's settings.
    switch (field) {
        case 1: case 2: case 3: case 4: case 5: case 6: case 8: case 9: case 11: case 12: case 13:
        case 24: case 25: case 26: case 27: case 28: case 33: case 34: case 37: case 50:
        case 51: case 52: case 53: case 54: case 55: case 58: case 64: case 100:
            return true;
        default: return false;
    }
}

// Whether sessions may share the list's order: its comparison is a total
// order (ties go by record id, except for a sort by number alone), so that
// sorting the whole list and then filtering gives each session what its own
// sort of its own defects would, and it depends on nothing of the session
// but the key.
bool IsSharedOrder(const CDefectList& list) {
    if (list.m_primaryField == 1 && list.m_secondaryField == -1) return false;
    return ComparesByCacheAlone(list.m_primaryField) &&
           (list.m_secondaryField == -1 || ComparesByCacheAlone(list.m_secondaryField));
}

// Sessions with equal keys are given the same sorted order, so each lookup setting that a
// shareable comparison reads has to be copied here. A comparison that starts to read a further
// setting needs a further key member.
CAmbrixDbCache::DefectOrderKey OrderKey(const CDefectList& list, const CAXLookup& lookup) {
    CAmbrixDbCache::DefectOrderKey key;
    key.primaryField = list.m_primaryField;
    key.secondaryField = list.m_secondaryField;
    key.primaryDirection = list.m_primaryDirection;
    key.secondaryDirection = list.m_secondaryDirection;
    key.nameOrder = lookup.m_nameOrder;
    key.timeZoneMode = lookup.m_timeZoneMode;
    key.timeOffset = lookup.m_timeOffset;
    key.showAssigneesWithState = lookup.m_showAssigneesWithState;
    key.naturalVersionOrder = lookup.m_naturalVersionOrder;
    return key;
}

}  // namespace

// The index in this table is the slot in the arrays of lists, selections, cursors and positions.
// The entries may stand in any order because KindIndex finds them by value, but their number must
// match kKindCount: a missing one would leave a slot for kind 0.
const int32_t CAXSessionLists::kKinds[kKindCount] = {
    kRecordKindDefect,     kRecordKindUser,         kRecordKindCustomer, kRecordKindUserGroup,
    kRecordKindTestConfig, kRecordKindDefectFilter, kRecordKindReport,   kRecordKindTask,
};

// Gives the slot of a kind, or -1 for a kind without a slot, which callers must test before they
// index. The customer kind, third in the table, gives 2.
int32_t CAXSessionLists::KindIndex(int32_t kind) {
    for (int32_t i = 0; i < kKindCount; ++i)
        if (kKinds[i] == kind) return i;
    return -1;
}

// ------------------------------------------------------------------ one list

int32_t CAXSessionLists::SessionList::GetCount() const {
    // The rows are in one of three forms, looked for in this order: records, ids shared with other
    // sessions, ids of this list's own. GetRecordIdAt asks in the same order, so count and rows
    // agree. A list with none of them is empty.
    if (records) return records->GetCount();
    if (sharedIds) return static_cast<int32_t>(sharedIds->size());
    return ids ? ids->GetCount() : 0;
}

// Gives the record id of a row whichever form the list has, and 0 for a row outside 1 to
// GetCount().
int32_t CAXSessionLists::SessionList::GetRecordIdAt(int32_t row) const {
    if (row < 1 || row > GetCount()) return 0;
    if (records) {
        const CItemToTrack* item = records->GetItem(row);
        return item != nullptr ? item->m_recordId : 0;
    }
    // The shared ids are a vector counted from 0, so row 1 is element 0; the other two forms count
    // from 1 themselves.
    if (sharedIds) return (*sharedIds)[static_cast<size_t>(row - 1)];
    // The ids cannot be null here: without any of the three forms the count is 0 and the range
    // test above has already returned.
    return ids->GetValueAt(row);
}

// Gives null for every row of a list that holds only ids; the caller then takes the id from
// GetRecordIdAt and finds the record itself.
CItemToTrack* CAXSessionLists::SessionList::GetRecordAt(int32_t row) const {
    if (!records || row < 1 || row > records->GetCount()) return nullptr;
    return records->GetItem(row);
}

// Walks the rows one by one, so the cost grows with the length of the list.
bool CAXSessionLists::SessionList::HoldsRecordId(int32_t recordId) const {
    for (int32_t row = 1; row <= GetCount(); ++row)
        if (GetRecordIdAt(row) == recordId) return true;
    return false;
}

// ------------------------------------------------------------------ state

CTask* CAXSessionLists::SessionList::FindDerived(int32_t recordId) const {
    // Finds an entry by its own negative id, so the entry of defect 42 is asked for as -42. The
    // list keeps ownership, and the pointer ends with the list.
    for (const std::unique_ptr<CTask>& entry : derived)
        if (entry->m_recordId == recordId) return entry.get();
    return nullptr;
}

CAXSessionLists::CAXSessionLists(CAXUserSession& session) : m_session(session) {}

CAXSessionLists::~CAXSessionLists() = default;

CAmbrixDbCache* CAXSessionLists::Cache() const {
    return m_session.GetAmbrixDbCache();
}

// Refreshes the session's lookup against the cache before handing it out. It is null without a
// cache or when the refresh fails. The builders go on with a null lookup, except that the shared
// defect order is then not used.
CAXLookup* CAXSessionLists::GetLookup() const {
    CAmbrixDbCache* cache = Cache();
    if (cache == nullptr || !m_session.RefreshLookup(cache)) return nullptr;
    return &m_session.GetLookup();
}

// This is the session's own copy of the settings. The setters below write to it and not to the
// user record, and ReloadDisplaySettings overwrites it from that record.
CUserDisplaySettings* CAXSessionLists::GetDisplaySettings() const {
    return &m_session.GetDisplaySettings();
}

// Without a user record, or with one that has no settings, the session keeps the settings it has.
// Otherwise changes made only in the session's copy are replaced.
void CAXSessionLists::ReloadDisplaySettings() {
    const CUser* user = m_session.GetUserRecord();
    if (user != nullptr && user->GetDisplaySettings() != nullptr)
        user->GetDisplaySettings()->CopyTo(m_session.GetDisplaySettings());
}

// Reads the user and its group from the cache, so the caller must hold the read lock, as
// ApplyWebChangeNotification does.
void CAXSessionLists::ReloadSecurity() {
    CAmbrixDbCache* cache = Cache();
    const CUser* user =
        cache != nullptr ? static_cast<CUser*>(cache->GetUsers().FindById(UserId())) : nullptr;
    // A missing user is passed on as no group and an empty text, so that the session's rights are
    // loaded anew and not just left as they were.
    if (user == nullptr) {
        m_session.LoadSecurity(nullptr, "");
        return;
    }
    const auto* group = static_cast<const CUserGroup*>(cache->GetUserGroups().FindById(user->idUsrGroup));
    m_session.LoadSecurity(group, user->CommDenied.GetCString());
}

CItemToTrackList* CAXSessionLists::GetCacheList(int32_t kind) const {
    return m_session.GetCacheList(kind);
}

// A kind without a case here has no rights, so a new kind answers false until it gets one.
bool CAXSessionLists::HasAnyRightOfKind(int32_t kind) const {
    switch (kind) {
        case kRecordKindDefect: return m_session.HasAnyDefectRight();
        case kRecordKindUser: return m_session.HasAnyUserRight();
        case kRecordKindCustomer: return m_session.HasAnyCustomerRight();
        case kRecordKindUserGroup: return m_session.HasAnyGroupRight();
        case kRecordKindTestConfig: return m_session.HasAnyTestConfigRight();
        case kRecordKindDefectFilter: return m_session.HasAnyFilterRight();
        case kRecordKindReport: return m_session.HasAnyReportRight();
        case kRecordKindTask: return m_session.HasAnyTaskRight();
        default: return false;
    }
}

int32_t CAXSessionLists::UserId() const {
    return m_session.GetUserRecordId();
}

// Only the defect builder asks this; the builders of the other kinds sort for every session.
bool CAXSessionLists::SortsOnServer() const {
    return m_session.IsWebLike();
}

// Looks without building: null means that no list has been built or that it was dropped. Use it
// where a missing list needs no work, as when changes are applied.
CAXSessionLists::SessionList* CAXSessionLists::PeekSessionList(int32_t kind) const {
    const int32_t index = KindIndex(kind);
    return index < 0 ? nullptr : m_sessionLists[index].get();
}

// Builds the whole list, without ids, when the slot is empty. The result can still be null,
// because a builder stores nothing without a cache. The pointer holds until the kind's list is
// dropped or rebuilt.
CAXSessionLists::SessionList* CAXSessionLists::GetSessionList(int32_t kind) {
    const int32_t index = KindIndex(kind);
    if (index < 0) return nullptr;
    if (!m_sessionLists[index]) BuildSessionList(kind, nullptr);
    return m_sessionLists[index].get();
}

// A rebuild also loses the selection: each builder drops the old list and clears the kind's
// selected ids and cursor. Without a cache the builder returns before that and the old list stays.
// The list position is not touched either way.
void CAXSessionLists::BuildSessionList(int32_t kind, const CAdvDynamicArray* ids) {
    switch (kind) {
        case kRecordKindDefect: BuildDefectSessionList(ids); break;
        case kRecordKindUser: BuildUserSessionList(ids); break;
        case kRecordKindCustomer: BuildCustomerSessionList(ids); break;
        case kRecordKindUserGroup: BuildUserGroupSessionList(ids); break;
        case kRecordKindTestConfig: BuildTestConfigSessionList(ids); break;
        case kRecordKindTask: BuildTaskSessionList(ids); break;
        case kRecordKindDefectFilter: BuildFilterSessionList(ids); break;
        case kRecordKindReport: BuildReportSessionList(ids); break;
        default: break;
    }
}

// Frees the list with its derived task entries, so pointers taken from it end here. The selection
// and the list position stay; the next GetSessionList builds a new list.
void CAXSessionLists::DropSessionList(int32_t kind) {
    const int32_t index = KindIndex(kind);
    if (index >= 0) m_sessionLists[index].reset();
}

// Trades the record pointers for record ids in the same row order, so that the list no longer
// depends on the records staying in memory. A list that already holds ids is left alone.
void CAXSessionLists::ConvertSessionListToIds(int32_t kind) {
    SessionList* list = PeekSessionList(kind);
    if (list == nullptr || !list->records) return;
    auto ids = std::make_unique<CAdvDynamicArray>();
    ids->ReserveItems(static_cast<uint32_t>(list->records->GetCount()));
    for (int32_t row = 1; row <= list->records->GetCount(); ++row) ids->AppendValue(list->GetRecordIdAt(row));
    // The records go only after the loop, since GetRecordIdAt reads the ids from them. The derived
    // entries stay, so FindDerived can still resolve the negative ids of a task list.
    list->records.reset();
    list->ids = std::move(ids);
}

int32_t CAXSessionLists::GetListPosition(int32_t kind) const {
    const int32_t index = KindIndex(kind);
    return index < 0 ? 0 : m_listPositions[index];
}

// The row is stored as given and not compared with the list, which may be shorter or not built at
// all.
void CAXSessionLists::SetListPosition(int32_t kind, int32_t row) {
    const int32_t index = KindIndex(kind);
    if (index >= 0) m_listPositions[index] = row;
}

// Takes ownership of the list and frees the one in the slot. Builders call it as their last step,
// so a list reaches its slot only when it is filled.
void CAXSessionLists::Store(int32_t kind, SessionList* list) {
    const int32_t index = KindIndex(kind);
    if (index >= 0) m_sessionLists[index].reset(list);
}

// ------------------------------------------------------------------ selection

void CAXSessionLists::SetSelectedList(int32_t kind, const CAdvDynamicArray* ids) {
    const int32_t index = KindIndex(kind);
    if (index < 0) return;
    // The old selection is freed before the new one is copied, so ids must not be the array that
    // GetSelectedListInfo returned for this kind. Null just clears the selection.
    m_selectedLists[index].reset();
    if (ids != nullptr) {
        m_selectedLists[index] = std::make_unique<CAdvDynamicArray>();
        m_selectedLists[index]->CopyFrom(*ids);
    }
    // Cursor 0 stands before the first id: nothing has been visited yet.
    m_selectedCursors[index] = 0;
}

const CAdvDynamicArray* CAXSessionLists::GetSelectedListInfo(int32_t kind, bool* hasNext,
                                                             bool* hasPrevious) const {
    // The flags are cleared first, so they are valid even when null is returned.
    if (hasNext != nullptr) *hasNext = false;
    if (hasPrevious != nullptr) *hasPrevious = false;
    const int32_t index = KindIndex(kind);
    if (index < 0 || !m_selectedLists[index]) return nullptr;
    const CAdvDynamicArray* list = m_selectedLists[index].get();
    // A single id has no neighbours, whatever the cursor says. With three ids, cursor 0 gives only
    // a next one, cursor 2 gives both and cursor 3 only a previous one.
    if (list->GetCount() > 1) {
        const int32_t cursor = m_selectedCursors[index];
        if (hasPrevious != nullptr) *hasPrevious = cursor > 1;
        if (hasNext != nullptr) *hasNext = cursor < list->GetCount();
    }
    return list;
}

void CAXSessionLists::SetSelectedCursor(int32_t kind, int32_t position) {
    const int32_t index = KindIndex(kind);
    if (index >= 0) m_selectedCursors[index] = position;
}

int32_t CAXSessionLists::GetSelectedCursor(int32_t kind) const {
    const int32_t index = KindIndex(kind);
    return index < 0 ? 0 : m_selectedCursors[index];
}

// Steps from the given record to its neighbour in the selection and returns that id. With the ids
// 7, 9, 12, record 9 and next set, the cursor goes to 2 and then 3, and 12 is returned; next from
// 12 would reach 4, is held at 3 and returns 12 again.
int32_t CAXSessionLists::MoveSelectedCursor(int32_t kind, int32_t recordId, bool next) {
    const int32_t index = KindIndex(kind);
    if (index < 0 || !m_selectedLists[index]) return 0;
    const CAdvDynamicArray& list = *m_selectedLists[index];
    int32_t& cursor = m_selectedCursors[index];
    const int32_t at = list.IndexOfValue(recordId);
    // The step starts at the record given, even if the cursor was elsewhere. A record that is not
    // in the selection leaves the cursor alone, and the step starts from there.
    if (at != 0) cursor = at;
    // Record id -1 asks for the id under the cursor without a step.
    if (recordId != -1) {
        cursor += next ? 1 : -1;
        // The upper bound is at least 1 because std::clamp requires that it not be below the lower
        // one. For an empty selection the cursor becomes 1, and the test below returns 0.
        cursor = std::clamp(cursor, 1, std::max(1, list.GetCount()));
    }
    if (cursor < 1 || cursor > list.GetCount()) return 0;
    return list.GetValueAt(cursor);
}

// ------------------------------------------------------------------ settings

CListWindowAttribute* CAXSessionLists::GetWindowSettings(int32_t kind) const {
    // The attribute returned is part of the session's settings, so the setters below change those
    // settings through it.
    CUserDisplaySettings* settings = GetDisplaySettings();
    return settings != nullptr ? settings->GetWindowAttribute(kind) : nullptr;
}

CColumnAttributeList* CAXSessionLists::GetColumns(int32_t kind) const {
    CListWindowAttribute* window = GetWindowSettings(kind);
    return window != nullptr ? &window->m_columns : nullptr;
}

// Turns a column position into the field shown there. With columns for the fields 1, 8 and 5,
// position 2 gives 8, while positions 0 and 4 give the fallback.
int32_t CAXSessionLists::GetColumnFieldAt(int32_t kind, int32_t position, int32_t fallback) const {
    const CColumnAttributeList* columns = GetColumns(kind);
    if (columns == nullptr || position < 1 || position > columns->GetCount()) return fallback;
    const CColumnAttribute* column = columns->GetColumn(position);
    return column != nullptr ? column->m_column : fallback;
}

// The settings hold the sort as a column position, not as a field, so the answer depends on the
// present columns. The fallback is a field number, 2 for tasks and 1 for the other kinds, and
// serves both a missing window and a position outside the columns.
int32_t CAXSessionLists::GetPrimarySortField(int32_t kind) const {
    const CListWindowAttribute* window = GetWindowSettings(kind);
    const int32_t fallback = kind == kRecordKindTask ? 2 : 1;
    return window != nullptr ? GetColumnFieldAt(kind, window->m_primarySort, fallback) : fallback;
}

int32_t CAXSessionLists::GetSecondarySortField(int32_t kind) const {
    const CListWindowAttribute* window = GetWindowSettings(kind);
    const int32_t fallback = kind == kRecordKindTask ? 2 : 1;
    return window != nullptr ? GetColumnFieldAt(kind, window->m_secondarySort, fallback) : fallback;
}

int16_t CAXSessionLists::GetSortOrder(int32_t kind) const {
    const CListWindowAttribute* window = GetWindowSettings(kind);
    return window != nullptr ? window->m_sortDirection : CListWindowAttribute::kAscending;
}

int32_t CAXSessionLists::GetQuickLinks(int32_t kind) const {
    const CListWindowAttribute* window = GetWindowSettings(kind);
    return window != nullptr ? window->m_listSetting : 0;
}

// The reverse of GetColumnFieldAt: gives the position of the column that shows the field, or 0
// when none does.
int32_t CAXSessionLists::ColumnPosition(int32_t kind, int32_t field) const {
    const CColumnAttributeList* columns = GetColumns(kind);
    for (int32_t i = 1; columns != nullptr && i <= columns->GetCount(); ++i)
        if (columns->GetColumn(i)->m_column == field) return i;
    return 0;
}

// Set the sort fields after the columns, because the stored sort positions now point into the new
// ones. With primary position 2 and columns 1, 8 the list sorts by 8; once the columns are 8, 1
// the same position means field 1, until SetPrimarySortField(kind, 8) stores position 1.
void CAXSessionLists::SetColumns(int32_t kind, const CColumnAttributeList& columns) {
    CListWindowAttribute* window = GetWindowSettings(kind);
    if (window == nullptr) return;
    // The window's columns are emptied before the copy, so the argument must be a separate list
    // and not the one from GetColumns.
    window->m_columns.DeleteAllItems();
    for (int32_t i = 1; i <= columns.GetCount(); ++i) {
        const CColumnAttribute* column = columns.GetColumn(i);
        window->m_columns.AddColumn(column->m_column, column->m_width);
    }
}

void CAXSessionLists::SetPrimarySortField(int32_t kind, int32_t field) {
    CListWindowAttribute* window = GetWindowSettings(kind);
    if (window == nullptr) return;
    const int32_t position = ColumnPosition(kind, field);
    // A field without a column cannot be stored as a position, so the first column becomes the
    // sort column.
    window->m_primarySort = position > 0 ? position : 1;
}

void CAXSessionLists::SetSecondarySortField(int32_t kind, int32_t field) {
    CListWindowAttribute* window = GetWindowSettings(kind);
    if (window == nullptr) return;
    const int32_t position = ColumnPosition(kind, field);
    window->m_secondarySort = position > 0 ? position : -1;
}

// Like the other setters, this changes only the settings. A list already built keeps its order
// until it is dropped and built again.
void CAXSessionLists::SetSortOrder(int32_t kind, int16_t order) {
    if (CListWindowAttribute* window = GetWindowSettings(kind)) window->m_sortDirection = order;
}

void CAXSessionLists::SetQuickLinks(int32_t kind, int32_t value) {
    if (CListWindowAttribute* window = GetWindowSettings(kind)) window->m_listSetting = value;
}

// Must run before Sort, and before IsSharedOrder and OrderKey, which read the fields set here. One
// direction is stored per window, so both sort fields share it.
void CAXSessionLists::ApplySortSettings(int32_t kind, CItemToTrackList& list) const {
    list.m_primaryDirection = GetSortOrder(kind);
    list.m_secondaryDirection = list.m_primaryDirection;
    list.m_primaryField = GetPrimarySortField(kind);
    list.m_secondaryField = GetSecondarySortField(kind);
    list.SetLookup(GetLookup());
}

// Searches the cache's whole list of the kind, so a hit does not mean that the record is in the
// session's list; the filter or the rights may have left it out.
CItemToTrack* CAXSessionLists::FindSessionRecord(int32_t kind, int32_t recordId) const {
    CItemToTrackList* list = KindIndex(kind) >= 0 ? GetCacheList(kind) : nullptr;
    return list != nullptr ? list->FindById(recordId) : nullptr;
}

// ------------------------------------------------------------------ builders

void CAXSessionLists::BuildDefectSessionListFrom(const CAmbrixDbCache::DefectSnapshot& snapshot,
                                                 const CAdvDynamicArray* ids) {
    BuildDefectSessionList(ids, &snapshot);
}

// Takes the cheapest form that gives the right rows. A session sorted here uses the cache's shared
// order when it can: its ids as they are if nothing filters, else the defects that pass. A session
// not sorted here takes the snapshot's ids if nothing filters. Otherwise the ids or the whole list
// are walked, each defect is tested, and the result is sorted if the server sorts. Defects come
// from the snapshot when there is one, else from the live cache.
void CAXSessionLists::BuildDefectSessionList(const CAdvDynamicArray* ids,
                                             const CAmbrixDbCache::DefectSnapshot* snapshot) {
    CAmbrixDbCache* cache = Cache();
    if (cache == nullptr) return;
    CAXLookup* lookup = GetLookup();
    auto list = std::make_unique<SessionList>();
    list->records = std::make_unique<CDefectList>();
    // The list only points at records that the cache holds, so freeing the list must not free
    // them. The other builders set this for the same reason.
    list->records->m_ownsItems = 0;
    DropSessionList(kRecordKindDefect);
    SetSelectedList(kRecordKindDefect, nullptr);

    // The active filter: a saved filter that no longer exists, or find
    // results without a find filter, reset the user's choice to "not
    // filtered".
    // The session's view of the defects: its view right and its group's restriction.
    const CAXRecordVisibility visibility(*cache, lookup, m_session.GetViewer());
    // Stays null when no filter is set or the chosen one cannot be had. The filter test is then
    // skipped, while the visibility test still applies.
    std::unique_ptr<CFilter> active;
    CListWindowAttribute* window = GetWindowSettings(kRecordKindDefect);
    const int32_t activeId = window != nullptr ? window->m_filter : 0;
    if (activeId != 0 && activeId != -1) {
        // The find results are the session's advanced-find filter; a saved
        // filter only one the session sees.
        active = PreparedCopy(activeId == kListsFindResultsFilter
                                  ? m_session.GetAdvancedFindFilter()
                                  : dynamic_cast<const CFilter*>(visibility.Find(
                                        kRecordKindDefectFilter, activeId, AXRecordAccess::kList)));
        if (!active && window != nullptr) window->m_filter = 0;
    }
    const int32_t userId = UserId();

    CDefectList& defects = cache->GetDefects();
    const bool fromIds = HasIds(ids);
    // Ids narrow the list but do not get round the filter: a defect named by id must still match
    // the active filter and be visible to the session. An id without a defect arrives here as null
    // and is refused first.
    auto passes = [&](CDefect* defect) {
        return defect != nullptr && (!active || active->IsMatch(defect, userId, lookup)) &&
               visibility.Sees(kRecordKindDefect, defect);
    };
    ApplySortSettings(kRecordKindDefect, *list->records);
    // This refers to the list's own records, so it must not be used once they are reset in favour
    // of shared ids.
    const auto& sorted = static_cast<const CDefectList&>(*list->records);
    // Given ids rule this path out because the shared order covers the whole project, and a null
    // lookup does so because the key is read from it.
    if (SortsOnServer() && !fromIds && lookup != nullptr && IsSharedOrder(sorted)) {
        // The whole list sorted once for every session that sorts alike:
        // the defects that pass, taken in that order, are sorted already.
        std::shared_ptr<const CAmbrixDbCache::DefectOrder> order = cache->GetSharedDefectOrder(
            OrderKey(sorted, *lookup),
            [this](CDefectList& all) { ApplySortSettings(kRecordKindDefect, all); }, snapshot);
        if (!active && !visibility.RestrictsDefects()) {
            // Nothing filters: the list is the order's ids themselves, and
            // a page costs its rows (each found by its id), not the project.
            list->records.reset();
            list->sharedIds = order->ids;
            Store(kRecordKindDefect, list.release());
            return;
        }
        list->records->ReserveItems(static_cast<uint32_t>(order->defects.size()));
        for (CDefect* defect : order->defects)
            if (passes(defect)) list->records->AppendIfNotNull(defect);
        Store(kRecordKindDefect, list.release());
        return;
    }
    // Sessions sorted on the server cannot use this path, since the snapshot's order need not be
    // the one their settings ask for.
    if (snapshot != nullptr && !SortsOnServer() && !fromIds && !active && !visibility.RestrictsDefects()) {
        // The whole snapshot in its own order: its ids, shared by every
        // session that lists it so (and their rows found from them).
        list->records.reset();
        list->sharedIds = snapshot->Ids();
        Store(kRecordKindDefect, list.release());
        return;
    }
    const int32_t all = snapshot != nullptr ? static_cast<int32_t>(snapshot->Defects().size()) : defects.GetCount();
    const int32_t count = fromIds ? ids->GetCount() : all;
    list->records->ReserveItems(static_cast<uint32_t>(count));
    for (int32_t i = 1; i <= count; ++i) {
        CDefect* defect = nullptr;
        if (fromIds) {
            const int32_t id = ids->GetValueAt(i);
            if (id == 0) continue;
            defect = snapshot != nullptr ? snapshot->FindById(id) : static_cast<CDefect*>(defects.FindById(id));
        } else {
            // The snapshot's defects are a vector counted from 0, hence i - 1; GetDefect counts
            // from 1.
            defect = snapshot != nullptr ? snapshot->Defects()[static_cast<size_t>(i - 1)] : defects.GetDefect(i);
        }
        if (passes(defect)) list->records->AppendIfNotNull(defect);
    }
    // When the server does not sort, the rows keep the order of the given ids, or else that of the
    // snapshot or the cache.
    if (SortsOnServer()) list->records->Sort();
    Store(kRecordKindDefect, list.release());
}

namespace {

// Users and customers share one cache list and are told apart by IsCustomer, so one function fills
// both session lists. The rows come out unsorted; the caller applies the sort settings and sorts.
void BuildPeople(CAmbrixDbCache& cache, const CAXRecordVisibility& visibility, const CAdvDynamicArray* ids,
                 bool customers, std::unique_ptr<CAXSessionLists::SessionList>& out) {
    out = std::make_unique<CAXSessionLists::SessionList>();
    out->records = std::make_unique<CUserList>();
    out->records->m_ownsItems = 0;
    CUserList& users = cache.GetUsers();
    const int32_t kind = customers ? kRecordKindCustomer : kRecordKindUser;
    for (int32_t i = 1; i <= users.GetCount(); ++i) {
        CUser* user = users.GetUser(i);
        if (user == nullptr || (user->IsCustomer != 0) != customers || !visibility.Sees(kind, user)) continue;
        // The people are walked, not the ids. An id given twice therefore yields one row, and a
        // customer's id in a user list yields none.
        if (HasIds(ids) && !ContainsId(ids, user->m_recordId)) continue;
        out->records->AppendIfNotNull(user);
    }
}

}  // namespace

void CAXSessionLists::BuildUserSessionList(const CAdvDynamicArray* ids) {
    CAmbrixDbCache* cache = Cache();
    if (cache == nullptr) return;
    DropSessionList(kRecordKindUser);
    SetSelectedList(kRecordKindUser, nullptr);
    std::unique_ptr<SessionList> list;
    // The temporary visibility object lives until the call has returned, so BuildPeople may use it
    // by reference but must not keep it.
    BuildPeople(*cache, CAXRecordVisibility(*cache, GetLookup(), m_session.GetViewer()), ids, false, list);
    ApplySortSettings(kRecordKindUser, *list->records);
    list->records->Sort();
    Store(kRecordKindUser, list.release());
}

void CAXSessionLists::BuildCustomerSessionList(const CAdvDynamicArray* ids) {
    CAmbrixDbCache* cache = Cache();
    if (cache == nullptr) return;
    DropSessionList(kRecordKindCustomer);
    SetSelectedList(kRecordKindCustomer, nullptr);
    std::unique_ptr<SessionList> list;
    BuildPeople(*cache, CAXRecordVisibility(*cache, GetLookup(), m_session.GetViewer()), ids, true, list);
    ApplySortSettings(kRecordKindCustomer, *list->records);
    list->records->Sort();
    Store(kRecordKindCustomer, list.release());
}

void CAXSessionLists::BuildUserGroupSessionList(const CAdvDynamicArray* ids) {
    CAmbrixDbCache* cache = Cache();
    if (cache == nullptr) return;
    DropSessionList(kRecordKindUserGroup);
    SetSelectedList(kRecordKindUserGroup, nullptr);
    auto list = std::make_unique<SessionList>();
    list->records = std::make_unique<CUserGroupList>();
    list->records->m_ownsItems = 0;
    const CAXRecordVisibility visibility(*cache, GetLookup(), m_session.GetViewer());
    CUserGroupList& groups = cache->GetUserGroups();
    for (int32_t i = 1; i <= groups.GetCount(); ++i) {
        CItemToTrack* group = groups.GetItem(i);
        if (!visibility.Sees(kRecordKindUserGroup, group)) continue;
        if (HasIds(ids) && !ContainsId(ids, group->m_recordId)) continue;
        list->records->AppendIfNotNull(group);
    }
    ApplySortSettings(kRecordKindUserGroup, *list->records);
    list->records->Sort();
    Store(kRecordKindUserGroup, list.release());
}

void CAXSessionLists::BuildTestConfigSessionList(const CAdvDynamicArray* ids) {
    CAmbrixDbCache* cache = Cache();
    if (cache == nullptr) return;
    DropSessionList(kRecordKindTestConfig);
    SetSelectedList(kRecordKindTestConfig, nullptr);
    auto list = std::make_unique<SessionList>();
    list->records = std::make_unique<CSystemList>();
    list->records->m_ownsItems = 0;
    const CAXRecordVisibility visibility(*cache, GetLookup(), m_session.GetViewer());
    CSystemList& configs = cache->GetTestConfigs();
    const bool fromIds = HasIds(ids);
    const int32_t count = fromIds ? ids->GetCount() : configs.GetCount();
    for (int32_t i = 1; i <= count; ++i) {
        CItemToTrack* config = fromIds ? configs.FindById(ids->GetValueAt(i)) : configs.GetItem(i);
        if (!visibility.Sees(kRecordKindTestConfig, config)) continue;
        list->records->AppendIfNotNull(config);
    }
    ApplySortSettings(kRecordKindTestConfig, *list->records);
    // The sort comes after the ids are gathered, so the order in which they were given does not
    // show in the result.
    list->records->Sort();
    Store(kRecordKindTestConfig, list.release());
}

// Fills one list from two sources, and the sign of an id tells them apart. For the ids 5 and -42,
// the first loop takes task 5 and skips -42; the second skips 5, finds defect 42 and makes an
// entry with id -42. Id 0 is skipped by both. Without ids, both loops walk the whole cache lists.
void CAXSessionLists::BuildTaskSessionList(const CAdvDynamicArray* ids) {
    CAmbrixDbCache* cache = Cache();
    if (cache == nullptr) return;
    CAXLookup* lookup = GetLookup();
    DropSessionList(kRecordKindTask);
    SetSelectedList(kRecordKindTask, nullptr);
    auto list = std::make_unique<SessionList>();
    list->records = std::make_unique<CTaskList>();
    list->records->m_ownsItems = 0;
    const int32_t userId = UserId();
    const bool fromIds = HasIds(ids);
    const CAXRecordVisibility visibility(*cache, lookup, m_session.GetViewer());

    // Own tasks.
    CTaskList& tasks = cache->GetTasks();
    const int32_t taskCount = fromIds ? ids->GetCount() : tasks.GetCount();
    for (int32_t i = 1; i <= taskCount; ++i) {
        CTask* task = nullptr;
        if (fromIds) {
            const int32_t id = ids->GetValueAt(i);
            if (id <= 0) continue;
            task = static_cast<CTask*>(tasks.FindById(id));
        } else {
            task = tasks.GetTask(i);
        }
        // Only tasks carrying the own-task value are taken from the cache, so nothing that looks
        // like a derived entry can appear beside those made below.
        if (task == nullptr || IsDerived(*task) || task->m_findValue != kOwnTaskValue ||
            !visibility.Sees(kRecordKindTask, task))
            continue;
        const std::optional<int32_t> assignee = task->GetAssignee();
        // Being visible is not enough: a task with no assignee, or with another one, does not
        // belong in this user's list.
        if (!assignee || *assignee != userId) continue;
        list->records->AppendIfNotNull(task);
    }

    // The defects assigned to the user, each as a derived entry.
    CDefectList& defects = cache->GetDefects();
    const int32_t defectCount = fromIds ? ids->GetCount() : defects.GetCount();
    for (int32_t i = 1; i <= defectCount; ++i) {
        CDefect* defect = nullptr;
        if (fromIds) {
            const int32_t id = ids->GetValueAt(i);
            if (id >= 0) continue;
            defect = static_cast<CDefect*>(defects.FindById(-id));
        } else {
            defect = defects.GetDefect(i);
        }
        if (defect == nullptr || !defect->IsUserAssigned(userId) ||
            !visibility.Sees(kRecordKindDefect, defect))
            continue;
        auto entry = std::make_unique<CTask>();
        // The negated id keeps the entry apart from own tasks, whose ids are positive, and leads
        // back to the defect. The values below are copies, so later changes to the defect show
        // only after the list is rebuilt.
        entry->m_recordId = -defect->m_recordId;
        entry->m_findValue = kDerivedTaskMark;
        entry->m_itemKind = kTaskOfDefect;
        entry->m_defect = defect->m_recordId;
        entry->m_priority = defect->m_priority;
        entry->m_date = defect->m_dateEntered;
        entry->m_doneState = defect->IsClosed() ? kTaskDone : kTaskOpen;
        entry->m_assignees.CopyFrom(defect->m_assignees);
        CAXString number;
        // Field 1 is formatted as text to open the entry's line: a result of 12 and the summary
        // "Crash on save" give "#12 - Crash on save".
        defect->FormatFieldText(1, number, lookup);
        entry->m_text = "#";
        entry->m_text.Append(number);
        entry->m_text.Append(" - ");
        entry->m_text.Append(defect->m_summary);
        // The pointer must be taken before the move empties entry. The task itself does not move
        // when derived grows, so the row stays valid. The list of rows owns nothing, which is why
        // derived has to keep the entry alive.
        list->records->AppendIfNotNull(entry.get());
        list->derived.push_back(std::move(entry));
    }
    ApplySortSettings(kRecordKindTask, *list->records);
    list->records->Sort();
    Store(kRecordKindTask, list.release());
}

void CAXSessionLists::BuildFilterSessionList(const CAdvDynamicArray* ids) {
    CAmbrixDbCache* cache = Cache();
    if (cache == nullptr) return;
    auto list = std::make_unique<SessionList>();
    list->records = std::make_unique<CDefectFilterList>();
    list->records->m_ownsItems = 0;
    DropSessionList(kRecordKindDefectFilter);
    SetSelectedList(kRecordKindDefectFilter, nullptr);
    const CAXRecordVisibility visibility(*cache, GetLookup(), m_session.GetViewer());
    CDefectFilterList& filters = cache->GetFilters();
    const bool fromIds = HasIds(ids);
    const int32_t count = fromIds ? ids->GetCount() : filters.GetCount();
    for (int32_t i = 1; i <= count; ++i) {
        auto* filter =
            static_cast<CFilterBase*>(fromIds ? filters.FindById(ids->GetValueAt(i)) : filters.GetItem(i));
        // Asks for the same access as the search for the active filter in BuildDefectSessionList,
        // so both go by one rule.
        if (!visibility.Sees(kRecordKindDefectFilter, filter, AXRecordAccess::kList)) continue;
        list->records->AppendIfNotNull(filter);
    }
    ApplySortSettings(kRecordKindDefectFilter, *list->records);
    list->records->Sort();
    Store(kRecordKindDefectFilter, list.release());
}

void CAXSessionLists::BuildReportSessionList(const CAdvDynamicArray* ids) {
    CAmbrixDbCache* cache = Cache();
    if (cache == nullptr) return;
    auto list = std::make_unique<SessionList>();
    list->records = std::make_unique<CReportList>();
    list->records->m_ownsItems = 0;
    DropSessionList(kRecordKindReport);
    SetSelectedList(kRecordKindReport, nullptr);
    const CAXRecordVisibility visibility(*cache, GetLookup(), m_session.GetViewer());
    CReportList& reports = cache->GetReports();
    const bool fromIds = HasIds(ids);
    const int32_t count = fromIds ? ids->GetCount() : reports.GetCount();
    for (int32_t i = 1; i <= count; ++i) {
        auto* report =
            static_cast<CReport*>(fromIds ? reports.FindById(ids->GetValueAt(i)) : reports.GetItem(i));
        // Reports are tested for list access, as filters are, and not with the default that the
        // other kinds use.
        if (!visibility.Sees(kRecordKindReport, report, AXRecordAccess::kList)) continue;
        list->records->AppendIfNotNull(report);
    }
    ApplySortSettings(kRecordKindReport, *list->records);
    list->records->Sort();
    Store(kRecordKindReport, list.release());
}

// ------------------------------------------------------------------ web delivery

void CAXSessionLists::ApplyWebChangeNotification(const CChangeNotification& n) {
    // Drops the lists that a change may have made stale instead of patching their rows; the next
    // GetSessionList builds them again. A needless drop costs one rebuild, while a missed one
    // leaves old rows on show, so doubtful cases drop.
    const int16_t change = n.m_changeType;
    if (change == 6 || change == 7) return;
    const bool addChangeDelete = change >= 1 && change <= 3;
    // The cache is read only under its read lock; when that cannot be had,
    // the lists that might be stale are dropped and the reloads wait.
    CNVDbCacheLock read(Cache());
    // From here on a null cache also means that the read lock was not obtained, and each test of
    // cache below covers both. The lock object stays in scope to the end of the function.
    CAmbrixDbCache* cache = read.ObtainReadLock() ? Cache() : nullptr;
    const int32_t userId = UserId();
    switch (n.m_recordKind) {
        // This kind has no slot of its own; its changes count against the defect list.
        case AXFourCC("atch"):
            if (addChangeDelete) DropSessionList(kRecordKindDefect);
            break;
        case kRecordKindUser:
        case kRecordKindCustomer:
            if (addChangeDelete) DropSessionList(n.m_recordKind);
            // Change type 4 drops both lists of people, whichever of the two kinds the
            // notification names.
            if (change == 4) {
                DropSessionList(kRecordKindUser);
                DropSessionList(kRecordKindCustomer);
            }
            // The session's own user record has changed, so its settings are copied again. A user
            // id of 0 means no user and must not match a notification. Without the lock the
            // session keeps its present settings.
            if (n.m_recordKind == kRecordKindUser && n.m_recordId == userId && userId != 0 &&
                cache != nullptr)
                ReloadDisplaySettings();
            break;
        case kRecordKindDefect: {
            if (!addChangeDelete) break;
            DropSessionList(kRecordKindDefect);
            // Peeks so that no task list is built just to be checked: if there is none, nothing
            // can be stale.
            SessionList* tasks = PeekSessionList(kRecordKindTask);
            if (tasks == nullptr) break;
            bool stale = false;
            if (change == 2 || change == 3) {
                // A to-do of the list that refers to the defect: its derived
                // entry, or an own task of the defect.
                for (int32_t row = 1; !stale && row <= tasks->GetCount(); ++row) {
                    const int32_t id = tasks->GetRecordIdAt(row);
                    // For defect 42 the derived row has the id -42. This also catches a defect
                    // that has just been taken from the user, since its row is still in the list.
                    if (id == -n.m_recordId) {
                        stale = true;
                    } else if (id > 0) {
                        const auto* task = cache != nullptr
                                               ? static_cast<const CTask*>(cache->GetTasks().FindById(id))
                                               : nullptr;
                        // Without the cache it cannot be known which defect an own task belongs
                        // to, so the list counts as stale.
                        stale = cache == nullptr || (task != nullptr && task->m_defect == n.m_recordId);
                    }
                }
            }
            // The rows cannot reveal a defect that is new to the user, so an added or changed
            // defect is also checked for its present assignment.
            if (!stale && (change == 1 || change == 2)) {
                const auto* defect =
                    cache != nullptr ? static_cast<const CDefect*>(cache->GetDefects().FindById(n.m_recordId))
                                     : nullptr;
                stale = cache == nullptr || (defect != nullptr && defect->IsUserAssigned(userId));
            }
            if (stale) DropSessionList(kRecordKindTask);
            break;
        }
        case kRecordKindDefectFilter: {
            if (addChangeDelete) DropSessionList(kRecordKindDefectFilter);
            const CListWindowAttribute* window = GetWindowSettings(kRecordKindDefect);
            const int32_t current = window != nullptr ? window->m_filter : 0;
            // The defect list depends on two filters, the window's active one and the group's, so
            // a notification about either drops it, even for change types outside 1 to 3.
            if (n.m_recordId == current || n.m_recordId == m_session.GetGroupFilterId())
                DropSessionList(kRecordKindDefect);
            break;
        }
        case kRecordKindReport:
        case kRecordKindTestConfig:
            if (addChangeDelete) DropSessionList(n.m_recordKind);
            break;
        case kRecordKindTask: {
            if (change != 1 && change != 2) break;
            // Without the lock the assignee cannot be read, so the list is dropped as if the task
            // were this user's.
            if (cache == nullptr) {
                DropSessionList(kRecordKindTask);
                break;
            }
            const auto* task = static_cast<const CTask*>(cache->GetTasks().FindById(n.m_recordId));
            if (task == nullptr) break;
            const std::optional<int32_t> assignee = task->GetAssignee();
            if (assignee && *assignee == userId) DropSessionList(kRecordKindTask);
            break;
        }
        case kRecordKindUserGroup:
            if (!addChangeDelete) break;
            DropSessionList(kRecordKindUserGroup);
            // A changed group may alter the session's rights and its view of the defects, so both
            // are renewed, whichever group it was. If the lock was not obtained, the rights stay
            // as they are but the defect list still goes.
            if (change == 2) {
                if (cache != nullptr) ReloadSecurity();
                DropSessionList(kRecordKindDefect);
            }
            break;
        default: break;
    }
}
