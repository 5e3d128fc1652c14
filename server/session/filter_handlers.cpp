/*
 * Answers the session's requests about defect filters: choosing the active one, loading one to
 * view, edit or add, changing its rows, validating it, and running the advanced find or turning it
 * into a filter. Each handler runs its body through hf::Run, which hands it the response to fill,
 * and failures are reported as a status in that response. The filter being worked on stays in the
 * session between requests, either as the advanced-find filter or in the editing slot, so a load
 * or conversion has to come before the row and validation requests. Target chooses between the two
 * places. Row numbers count from 1 throughout, and cached records are read under a scoped read
 * lock.
 */
#include "server/session/filter_handlers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/values/ax_dropdown.h"
#include "messages/ax_filter_messages.h"
#include "model/column_attributes.h"
#include "model/date_range.h"
#include "model/defect_filter.h"
#include "model/display_settings.h"
#include "model/field_definition.h"
#include "model/filter.h"
#include "model/filter_list.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/record_lock.h"
#include "model/user.h"
#include "model/workflow.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/session/handler_frame.h"
#include "server/session/session_lists.h"
#include "server/session/user_session.h"
#include "server/session/web_rights.h"

namespace hf = handler_frame;

namespace {

// Numbers passed to HasSecurityRight. Own and other people's filters have separate rights, so a
// handler must compare the filter's owner with the session's user before it picks the right to
// test.
constexpr int32_t kRightAddFilters = 18;
constexpr int32_t kRightViewSharedFilters = 19;
constexpr int32_t kRightEditSharedFilters = 20;
constexpr int32_t kRightShareOwnFilters = 82;
constexpr int32_t kRightViewOwnFilters = 83;
constexpr int32_t kRightEditOwnFilters = 84;
constexpr int32_t kRightShareOthersFilters = 124;

// Values of a filter's m_accessStatus. The load handler refuses 3 to everyone but the owner, 4 to
// customer sessions and 5 to sessions that are not a customer's.
constexpr int16_t kSharePrivate = 3;
constexpr int16_t kShareUsers = 4;
constexpr int16_t kShareCustomers = 5;

// Values of m_loadMode in the load request. Without the advanced-find flag, a value other than
// these three is refused for lack of rights.
constexpr uint8_t kModeAdd = 0;
constexpr uint8_t kModeEdit = 1;
constexpr uint8_t kModeView = 2;

// Marker bytes of the load response. A filter can qualify for both; hidden fields then win,
// because the lock holder is looked up only when that marker is not set.
constexpr uint8_t kLockedByOther = 89;  // 'Y'
constexpr uint8_t kHiddenFields = 72;   // 'H'

// Extra bits added to the web rights mask when the selected filter has a neighbour in its list.
// With both neighbours present, 0x3000 is added.
constexpr uint16_t kMaskNextSelected = 0x1000;
constexpr uint16_t kMaskPreviousSelected = 0x2000;

// Returned when a field has a restriction kind outside the range the restriction page can show.
constexpr uint8_t kStatusUnsupported = 15;
// Counted in bytes of the trimmed name, not in characters.
constexpr int32_t kMaxFilterNameLength = 32;

// Shared by the update and validation handlers, so both report an absent advanced-find filter in
// the same words.
constexpr const char* kNoAdvancedFindText = "Advanced find defects not found.";
constexpr const char* kNoRestrictionRightText = "You do not have permission to add any filter restrictions.";
constexpr const char* kHiddenFieldText = "You do not have permission to access this field item.";

// The user fields whose item lists offer the project's persons.
bool IsPersonField(int32_t field) {
    // A field code packs two numbers: the low 16 bits name the part, and a non-zero high half
    // marks an event field. For 0x00030000 + kPartBy the high half is 3, so the part alone decides
    // and the answer is true.
    const int32_t part = field & 0xFFFF;
    if ((field >> 16) != 0)
        return part == CEventDefinition::kPartBy || part == CEventDefinition::kPartAssignTo;
    // The high half is zero here, so the code is a plain defect field number and can be compared
    // whole.
    switch (field) {
        case 9:
        case 28:
        case 51:
        case 53:
        case 101:
        case 102:
        case 104: return true;
        default: return false;
    }
}

// Can return null, which both callers test before they touch the window's filter id.
CListWindowAttribute* DefectWindow(CAXUserSession& session) {
    return session.GetRecordLists().GetWindowSettings(kRecordKindDefect);
}

// A session without a user record counts as not being a customer. The load handler calls this
// inside a read scope on the cache.
bool IsCustomerSession(const CAXUserSession& session) {
    const CUser* user = session.GetUserRecord();
    return user != nullptr && user->IsCustomer != 0;
}

// Connectors after a change of rows: AND where none or an unknown one
// stands, and AND behind the last row.
void NormalizeConnectors(CFilter& filter) {
    // An empty filter gives a count of 0 and the loop does nothing. GetRow is used without a null
    // test because i stays within 1 to count.
    const int32_t count = filter.GetRowCount();
    for (int32_t i = 1; i <= count; ++i) {
        FilterRow* row = filter.GetRow(i);
        if (row->m_connector != kConnectorAnd && row->m_connector != kConnectorOr)
            row->m_connector = kConnectorAnd;
        // The last row has nothing after it to join. When row 3 of AND, OR, AND is removed, the OR
        // of row 2 becomes the last connector and is turned into AND here; otherwise it would take
        // effect unasked once another row is appended.
        if (i == count) row->m_connector = kConnectorAnd;
    }
}

// The filter the session edits with that id (the editing slot under
// 'dflt'); with lockNeeded, only while it holds the record lock (a new
// filter, id -1, needs none). None otherwise.
CDefectFilter* EditedFilter(CAXUserSession& session, int32_t id, bool lockNeeded) {
    // The cast also yields null when the slot holds a record of another class, so callers treat a
    // wrong record like an absent one.
    auto* filter = dynamic_cast<CDefectFilter*>(session.GetEditingRecord(kRecordKindDefectFilter, id));
    if (filter == nullptr) return nullptr;
    // The lock is tested again at each changing request, because the load that obtained it was a
    // separate request.
    if (lockNeeded && id != -1 && !session.IsEditLockHeld()) return nullptr;
    return filter;
}

// The target of a page action: the advanced-find filter or the filter
// under edit.
CDefectFilter* Target(CAXUserSession& session, bool advancedFind, int32_t id, bool lockNeeded) {
    // lockNeeded has no effect on the advanced-find filter, which lives in the session rather than
    // being a stored record under edit. Either branch can give null, so callers must test the
    // result.
    return advancedFind ? session.GetAdvancedFindFilter() : EditedFilter(session, id, lockNeeded);
}

// Replaces placeholders such as %DFUS_L% in place, so the text has to be complete before the call.
void ReplaceTerms(CAXLookup& lookup, CAXString& text) {
    lookup.ReplaceTerms(text);
}

// The defect fields a restriction can be put on, as the restriction page
// offers them: the field chooser's fields (hidden ones left out; events
// that are inactive only with the option to show them) that have a
// restriction kind.
void FillFilterableFields(CAXUserSession& session, CAXLookup& lookup, const CDefectFilter& filter,
                          bool inactive, int32_t selected, CAXDropdownData& fields) {
    // The chooser's entries go into a temporary list first, because the caller's list must receive
    // only those that pass the tests below.
    CAXDropdownData all;
    lookup.FillFieldChooser(all, &session.GetFieldSecurity(), selected, inactive, nullptr);
    for (int32_t i = 1; i <= all.GetCount(); ++i) {
        int32_t field = 0;
        CAXString name;
        if (!all.GetAt(i, &field, &name) || session.IsFieldHidden(field)) continue;
        // The range test relies on the kinds from string-contains to bistate being numbered
        // without gaps. The handler that builds the restriction page applies the same limits, so a
        // field offered here is not turned down there as unsupported.
        const int16_t kind = filter.GetRestrictionKindForField(field, &lookup);
        if (kind < kRestrictionStringContains || kind > kRestrictionBistate) continue;
        fields.InsertAt(-1, field, name);
    }
    // Positions count from 1, and -1 means that nothing is selected. That happens when the caller
    // passes 0 or when the wanted field was filtered out above.
    const int32_t at = fields.FindId(selected);
    fields.SetSelectedIndex(at > 0 ? at : -1);
}

// The two entries of a two-state field; false for a field that has none.
bool TwoStateTexts(CAXLookup& lookup, int32_t field, CAXString& first, CAXString& second) {
    // The order of the two texts carries meaning: the restriction page marks the second one when
    // the restriction's m_exclude flag is set, and the first one otherwise. Swapping a pair would
    // reverse what existing filters appear to say.
    switch (field) {
        case 34:
            first = "%DFUS_L% has a workaround";
            second = "%DFUS_L% does not have a workaround";
            break;
        case 35:
            first = "%DFUS_L% has release notes";
            second = "%DFUS_L% does not have release notes";
            break;
        case 45:
            first = "%DFUS_L% has attachments";
            second = "%DFUS_L% does not have attachments";
            break;
        case 86:
            first = "Found By User";
            second = "Found By Customer";
            break;
        case 88:
            first = "%DFUS_L% has SCC files";
            second = "%DFUS_L% does not have SCC files";
            break;
        case 99:
            first = "Customer is a Beta Test Site";
            second = "Customer is not a Beta Test Site";
            break;
        case 100:
            first = "Open";
            second = "Closed";
            break;
        default: {
            // Other fields qualify only as custom check boxes: the low half of the code must lie
            // above kFirstCustomFieldId. The null test comes first because the field type is read
            // from the definition. A box named "Tested" gives "Tested is checked" and "Tested is
            // not checked".
            const CAXFieldDefinition* definition = lookup.GetFieldDefinition(kRecordKindDefect, field);
            if (definition == nullptr || (field & 0xFFFF) <= kFirstCustomFieldId ||
                definition->m_FieldType != kFieldTypeCheckBox)
                return false;
            first = definition->m_ShortName;
            first += " is checked";
            second = definition->m_ShortName;
            second += " is not checked";
            break;
        }
    }
    // Placed after the switch so that the fixed texts and the ones built from a definition both
    // have their placeholders replaced. On a false return neither text is set.
    lookup.ReplaceTerms(first);
    lookup.ReplaceTerms(second);
    return true;
}

// Returns a copy without blanks at either end; null gives an empty string. The casts to unsigned
// char are needed because isspace is undefined for negative char values.
std::string Trimmed(const char* text) {
    std::string name = text != nullptr ? text : "";
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!name.empty() && blank(static_cast<unsigned char>(name.back()))) name.pop_back();
    // The end was stripped first, so a string of blanks alone is already empty here and first
    // stays 0. For "  Open bugs " first becomes 2 and the result is "Open bugs".
    size_t first = 0;
    while (first < name.size() && blank(static_cast<unsigned char>(name[first]))) ++first;
    return name.substr(first);
}

// Compares byte by byte through tolower, so which letters count as equal depends on the C locale.
// A null name is taken as empty.
bool SameNameIgnoringCase(const std::string& a, const char* b) {
    const std::string other = b != nullptr ? b : "";
    // Besides saving work, this keeps other[i] in range in the loop below.
    if (a.size() != other.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(other[i])))
            return false;
    return true;
}

}  // namespace

// ------------------------------------------------------------------ shared

int32_t GetActiveDefectFilterId(CAXUserSession& session) {
    // A result of 0 stands for no active filter, and also covers a session without a defect
    // window.
    const CListWindowAttribute* window = DefectWindow(session);
    return window != nullptr ? window->m_filter : 0;
}

// Changes the active filter in the session and, with save set, stores it as the user's setting.
// Callers pass false for choices meant for this session alone, such as the advanced-find id or the
// reset after restricted fields were found.
void SetActiveDefectFilterId(CAXUserSession& session, int32_t filterId, bool save) {
    CListWindowAttribute* window = DefectWindow(session);
    if (window == nullptr) return;
    window->m_filter = filterId;
    // The session's defect list was made under the previous filter, so it is dropped to keep its
    // records from being shown under the new one.
    session.GetRecordLists().DropSessionList(kRecordKindDefect);
    if (!save) return;
    // The session gives up its read lock before the cache is asked to store the setting, so the
    // save does not start while this session still holds it.
    session.ReleaseCacheReadLock();
    if (CAmbrixDbCache* cache = session.GetAmbrixDbCache())
        cache->SaveUserDisplaySetting(session.GetUserRecordId(), kRecordKindDefect, *window);
}

// The id -1 marks a filter that has not been stored yet. EditedFilter waives the record lock for
// it, and validation does not look for a stored version to compare it with.
std::unique_ptr<CDefectFilter> NewPrivateFilter(const CAXUserSession& session) {
    auto filter = std::make_unique<CDefectFilter>();
    filter->m_recordId = -1;
    filter->m_owner = session.GetUserRecordId();
    filter->m_accessStatus = kSharePrivate;
    return filter;
}

// ------------------------------------------------------------------ 20

std::unique_ptr<CAXRequestResponse> HandleUserFilterRequest(CAXUserSession& session, CAXRequest& request) {
    return hf::Run<CAXRequestResponse>("HandleUserFilterRequest", nullptr, session, request,
                                       [&](CAXRequestResponse&) {
                                           const auto& in = static_cast<const CAXRequestUseFilter&>(request);
                                           // Choosing the filter that is already active does
                                           // nothing, which keeps the current list and avoids a
                                           // needless save.
                                           if (in.m_filterId != GetActiveDefectFilterId(session))
                                               SetActiveDefectFilterId(session, in.m_filterId, true);
                                       });
}

// ------------------------------------------------------------------ 38

std::unique_ptr<CAXRequestResponse> HandleLoadEditFilterRequest(CAXUserSession& session,
                                                                CAXRequest& request) {
    // This handler supplies a text for a busy server, because the body below throws hf::Busy when
    // the session has no cache.
    return hf::Run<CAXRequestLoadEditFilterResp>(
        "HandleLoadEditFilterRequest", "Unable to load a filter record because the server was busy.", session,
        request, [&](CAXRequestLoadEditFilterResp& out) {
            const auto& in = static_cast<const CAXRequestLoadEditFilter&>(request);
            const bool advanced = in.m_advancedFind != 0;
            const uint8_t mode = in.m_loadMode;
            const int32_t userId = session.GetUserRecordId();
            auto has = [&](int32_t right) { return session.HasSecurityRight(right); };
            // A first check made before the filter is known: the right for own or for shared
            // filters is enough. A user with right 84 alone passes for edit here, and is still
            // refused further down if the filter belongs to someone else. The advanced find skips
            // both checks.
            if (!advanced) {
                const bool allowed =
                    mode == kModeAdd    ? has(kRightAddFilters)
                    : mode == kModeView ? has(kRightViewOwnFilters) || has(kRightViewSharedFilters)
                    : mode == kModeEdit ? has(kRightEditOwnFilters) || has(kRightEditSharedFilters)
                                        : false;
                if (!allowed) {
                    out.SetStatus(CAXUserSession::kStatusInsufficientRights);
                    return;
                }
            }
            CAmbrixDbCache* cache = session.GetAmbrixDbCache();

            // The filter.
            CDefectFilter* filter = nullptr;
            // The advanced find is either continued or started afresh from the filter the defect
            // list currently uses.
            if (advanced) {
                const int32_t active = GetActiveDefectFilterId(session);
                // If the list already runs on the advanced find, or the request names a filter id,
                // the session's existing find is kept and a blank one is made only when there is
                // none. Copying here would throw away restrictions the user has already entered.
                if (active == CAXUserSession::kAdvancedFindFilterId || in.m_filterId != 0) {
                    if (session.GetAdvancedFindFilter() == nullptr)
                        session.SetAdvancedFindFilter(NewPrivateFilter(session));
                } else {
                    std::unique_ptr<CDefectFilter> copy;
                    // With no active filter (0) or no cache there is nothing to copy, and the find
                    // starts blank.
                    if (cache != nullptr && active != 0) {
                        // The stored filter belongs to the cache, so it is cloned while the read
                        // scope is open; the clone can then be used after the scope ends. The
                        // search goes through the session's viewer, and a filter it does not find
                        // leads to a blank find instead of an error.
                        hf::ScopedRead read(cache);
                        if (auto* saved = dynamic_cast<CDefectFilter*>(
                                CAXRecordVisibility(*cache, &hf::LookupOf(session, cache),
                                                    session.GetViewer())
                                    .Find(kRecordKindDefectFilter, active, AXRecordAccess::kList)))
                            copy.reset(saved->Clone());
                    }
                    if (!copy) copy = NewPrivateFilter(session);
                    // Only the restrictions are wanted from the saved filter. Name and description
                    // are cleared, and the copy becomes a private one of the current user, whoever
                    // owned the source.
                    copy->m_name.Empty();
                    copy->m_description.Empty();
                    copy->m_owner = userId;
                    copy->m_accessStatus = kSharePrivate;
                    session.SetAdvancedFindFilter(std::move(copy));
                }
                filter = session.GetAdvancedFindFilter();
            } else if (mode == kModeAdd) {
                // The slot is emptied before the new filter goes in. The raw pointer is taken
                // before the move, because fresh is null afterwards while the object lives on in
                // the session.
                session.EmptyEditingSlot();
                std::unique_ptr<CDefectFilter> fresh = NewPrivateFilter(session);
                filter = fresh.get();
                session.SetEditingRecord(kRecordKindDefectFilter, std::move(fresh));
            } else {
                int32_t status = 0;
                // The third argument is true for edit mode alone, since viewing needs no record
                // lock. If the call fails without giving a status, 0 would look like success, so
                // it is reported as not found.
                if (!session.SetEditingRecord(kRecordKindDefectFilter, in.m_filterId, mode == kModeEdit,
                                              status)) {
                    out.SetStatus(
                        static_cast<uint8_t>(status != 0 ? status : CAXUserSession::kStatusNotFound));
                    return;
                }
                // The lock is not demanded here: an edit request for a filter that someone else
                // holds still loads, and the marker set further down tells the page about the
                // holder.
                filter = EditedFilter(session, in.m_filterId, false);
                // Reached when the loaded record is not a defect filter; the slot is cleared so
                // that it does not stay behind for later requests.
                if (filter == nullptr) {
                    session.EmptyEditingSlot();
                    out.SetStatus(CAXUserSession::kStatusNotFound);
                    return;
                }
            }

            // Whose filter it is, and what the session may do with it.
            const bool own = filter->m_owner == userId;
            // The exact check, possible now that the owner is known. New filters and the advanced
            // find belong to the session's user and need none.
            if (!advanced && mode != kModeAdd) {
                bool refused = false;
                if (!own) {
                    const int16_t share = filter->m_accessStatus;
                    bool customer = false;
                    if (cache != nullptr) {
                        // The user record is read under the cache lock, in a scope that ends
                        // before the larger one further down begins. Without a cache the session
                        // is treated as not being a customer's.
                        hf::ScopedRead read(cache);
                        customer = IsCustomerSession(session);
                    }
                    // Sharing has to suit the kind of session. With status 4 a customer is refused
                    // and other users pass; with status 5 it is the other way round. Viewing needs
                    // the shared-view right on top of that.
                    refused = share == kSharePrivate || (share == kShareUsers && customer) ||
                              (share == kShareCustomers && !customer) ||
                              (mode == kModeView && !has(kRightViewSharedFilters));
                } else if (mode == kModeView && !has(kRightViewOwnFilters)) {
                    refused = true;
                }
                // This narrows the first check to the one right that fits the owner: 84 for an own
                // filter, 20 for somebody else's.
                if (mode == kModeEdit && !has(own ? kRightEditOwnFilters : kRightEditSharedFilters))
                    refused = true;
                // The filter is already in the editing slot at this point, so a refusal has to
                // take it out again; otherwise later requests of the session would find it there.
                if (refused) {
                    session.EmptyEditingSlot();
                    out.SetStatus(CAXUserSession::kStatusInsufficientRights);
                    return;
                }
            }

            // Fields the session may not see.
            if (filter->UsesAnyFieldOf(&session.GetFieldSecurity())) {
                // An advanced find with restricted fields is refused outright. The active filter
                // goes back to none for this session, and the user's stored setting is left alone
                // because save is false.
                if (advanced) {
                    out.SetStatus(CAXUserSession::kStatusInsufficientRights);
                    out.SetMessageText("Active filter contained restricted fields.");
                    SetActiveDefectFilterId(session, 0, false);
                    return;
                }
                // The id is copied out first, because emptying the slot ends the use of the filter
                // pointer. The filter is then loaded again without asking for the edit lock, so it
                // can be shown but later changes that need the lock are turned down.
                const int32_t id = filter->m_recordId;
                session.EmptyEditingSlot();
                int32_t status = 0;
                if (!session.SetEditingRecord(kRecordKindDefectFilter, id, false, status)) {
                    out.SetStatus(
                        static_cast<uint8_t>(status != 0 ? status : CAXUserSession::kStatusNotFound));
                    return;
                }
                filter = EditedFilter(session, id, false);
                if (filter == nullptr) {
                    out.SetStatus(CAXUserSession::kStatusNotFound);
                    return;
                }
                out.m_marker = kHiddenFields;
                out.m_markerText = "Contains hidden field(s)";
            }

            std::string holder;
            CNVDateTime lockTime;
            // When another user holds the lock, their name goes out as the marker text, and the
            // page title further down switches from "Edit" to "View".
            if (out.m_marker != kHiddenFields && session.GetEditLockHolder(holder, lockTime)) {
                out.m_marker = kLockedByOther;
                out.m_markerText = holder.c_str();
            }
            uint16_t mask = GetWebRightsMask(session);
            out.m_filterId = filter->m_recordId;
            // This one answer is used twice: as a flag for the page and to decide what
            // FillFilterAccess puts into the sharing list.
            const bool mayShare = own ? has(kRightShareOwnFilters) : has(kRightShareOthersFilters);
            out.m_mayChangeSharing = mayShare ? 1 : 0;
            // Tested this late because the steps above can do without a cache. What follows needs
            // the lookup, so one read scope covers the rest of the handler.
            if (cache == nullptr) throw hf::Busy{};
            hf::ScopedRead read(cache);
            CAXLookup& lookup = hf::LookupOf(session, cache);
            lookup.FillFilterAccess(out.m_sharing, mayShare, filter->m_accessStatus);

            // Web sessions also receive the texts needed to draw the page. Other sessions get the
            // id, the marker, the sharing data and the flags.
            if (session.HasFlag(CAXSession::kFlagWeb)) {
                lookup.BuildTermList(&out.m_displayNames);
                // The order of the tests matters: the advanced find comes first because its load
                // mode is not considered, and the lock marker is tested before "Edit" so that a
                // filter held by someone else is titled as a view.
                CAXString title(advanced           ? "Advanced Find %DFUP_L%"
                                : mode == kModeAdd ? "Add %DFUS_L% Filter"
                                : mode == kModeView || out.m_marker == kLockedByOther
                                    ? "View %DFUS_L% Filter"
                                    : "Edit %DFUS_L% Filter");
                ReplaceTerms(lookup, title);
                out.m_title = title;
                out.m_name = filter->m_name;
                out.m_description = filter->m_description;
                if (out.m_marker == kHiddenFields)
                    out.m_conditions = "Restrictions not displayed due to field security.";
                else
                    filter->GetConditionText(out.m_conditions, &lookup);
                out.m_right18 = has(kRightAddFilters) ? 1 : 0;
                // Set before the loop, so the row list is marked as present even when the filter
                // has no rows.
                out.m_rows.m_present = true;
                for (int32_t i = 1; i <= filter->GetRowCount(); ++i) {
                    const FilterRow* row = filter->GetRow(i);
                    // Rows without a restriction are left out, so the response can hold fewer
                    // lines than the filter has rows.
                    if (row == nullptr || row->m_restriction == nullptr) continue;
                    AXFilterRowText& line = out.m_rows.Add();
                    line.m_not = row->m_not;
                    line.m_openCount = row->m_openCount;
                    line.m_closeCount = row->m_closeCount;
                    line.m_connector = row->m_connector;
                    row->m_restriction->AppendDescription(line.m_description, &lookup);
                }
                // A new filter and the advanced find have no place in the list of stored filters,
                // so they get neither neighbour bit.
                if (!advanced && mode != kModeAdd) {
                    bool next = false;
                    bool previous = false;
                    session.GetRecordLists().GetSelectedListInfo(kRecordKindDefectFilter, &next, &previous);
                    if (next) mask |= kMaskNextSelected;
                    if (previous) mask |= kMaskPreviousSelected;
                }
            }
            out.m_listFlags = static_cast<int16_t>(mask);
        });
}

// ------------------------------------------------------------------ 111

std::unique_ptr<CAXRequestResponse> HandleUpdateMainFilterViewRequest(CAXUserSession& session,
                                                                      CAXRequest& request) {
    return hf::Run<CAXRequestResponse>(
        "HandleUpdateMainFilterViewRequest", nullptr, session, request, [&](CAXRequestResponse& out) {
            const auto& in = static_cast<const CAXRequestUpdateMainFilterView&>(request);
            // Mode 2 is viewing: the request succeeds without changing the filter.
            if (in.m_loadMode == 2) return;
            const bool advanced = in.m_advancedFind != 0;
            CDefectFilter* filter = Target(session, advanced, in.m_filterId, true);
            if (filter == nullptr) {
                // The two cases differ on purpose in what the client sees: a missing advanced find
                // is a processing error with a text, while a missing filter or lost lock is
                // reported as not being in edit.
                out.SetStatus(advanced ? CAXUserSession::kStatusProcessingError : hf::kStatusNotEditing);
                if (advanced) out.SetMessageText(kNoAdvancedFindText);
                return;
            }
            if (filter->m_type != kFilterTypeDefect) {
                out.SetStatus(CAXUserSession::kStatusNotFound);
                return;
            }
            // Name, description and sharing are taken over for stored filters only; the advanced
            // find stays nameless and private.
            if (!advanced) {
                filter->m_name = in.m_name;
                filter->m_description = in.m_description;
                const int16_t share = in.m_sharing;
                const bool own = filter->m_owner == session.GetUserRecordId();
                const bool mayShare =
                    session.HasSecurityRight(own ? kRightShareOwnFilters : kRightShareOthersFilters);
                // Opening the filter to users (4) or customers (5) needs the sharing right that
                // fits the owner. Without it the old value stays and no error is given, so the
                // other changes of the request still go through. A value of 0 leaves the sharing
                // untouched.
                if (share == kShareUsers || share == kShareCustomers) {
                    if (mayShare) filter->m_accessStatus = share;
                } else if (share != 0) {
                    filter->m_accessStatus = share;
                }
            }
            // Row numbers refer to the rows as they stood before any deletion, so the changes are
            // applied first. With three rows and row 2 to be deleted, the settings sent for row 3
            // reach the right row, which then moves up to place 2. Numbers that match no row are
            // ignored.
            for (const auto& change : in.m_rows.m_rows) {
                FilterRow* row = filter->GetRow(change->m_rowNumber);
                if (row == nullptr) continue;
                row->m_not = change->m_not;
                row->m_openCount = change->m_openCount;
                row->m_closeCount = change->m_closeCount;
                row->m_connector = change->m_connector;
            }
            // The range test lets 0 stand for no deletion.
            if (in.m_rowToDelete >= 1 && in.m_rowToDelete <= filter->GetRowCount())
                filter->RemoveRow(in.m_rowToDelete);
            // Runs last, because both the connectors sent by the client and the deletion can leave
            // a last row that does not end in AND.
            NormalizeConnectors(*filter);
        });
}

// ------------------------------------------------------------------ 112

std::unique_ptr<CAXRequestResponse> HandleAddEditInsertFilterRestrictionRequest(CAXUserSession& session,
                                                                                CAXRequest& request) {
    return hf::Run<CAXRequestAddEditInsertFilterRestrictionResp>(
        "HandleAddEditInsertFilterRestrictionRequest", nullptr, session, request,
        [&](CAXRequestAddEditInsertFilterRestrictionResp& out) {
            const auto& in = static_cast<const CAXRequestAddEditInsertFilterRestriction&>(request);
            // No lock is asked for, since this handler reads the filter to fill the page and
            // changes nothing in it.
            CDefectFilter* filter = Target(session, in.m_advancedFind != 0, in.m_filterId, false);
            if (filter == nullptr) {
                out.SetStatus(hf::kStatusNotEditing);
                return;
            }
            CAmbrixDbCache* cache = session.GetAmbrixDbCache();
            if (cache == nullptr) {
                out.SetStatus(CAXUserSession::kStatusDatabaseError);
                return;
            }
            hf::ScopedRead read(cache);
            CAXLookup& lookup = hf::LookupOf(session, cache);
            lookup.BuildTermList(&out.m_displayNames);
            const bool inactive = cache->GetOptions().m_showInactiveStates != 0;

            int32_t field = in.m_fieldCode;
            // May be null, which is normal when a restriction is being added; the uses below test
            // it.
            const FilterRow* row = filter->GetRow(in.m_row);
            // A code of 0 means the client has not chosen a field. Editing (mode 1) then takes the
            // field of the given row, and other modes take the first field on offer. If nothing is
            // on offer, the user cannot add a restriction at all.
            if (field == 0) {
                if (in.m_mode == 1) {
                    if (row == nullptr || row->m_restriction == nullptr) {
                        out.SetStatus(hf::kStatusInvalid);
                        return;
                    }
                    field = row->m_restriction->m_fieldId;
                } else {
                    CAXDropdownData fields;
                    FillFilterableFields(session, lookup, *filter, inactive, 0, fields);
                    if (fields.GetCount() == 0 || !fields.GetIdAt(1, &field)) {
                        out.SetStatus(CAXUserSession::kStatusInsufficientRights);
                        out.SetMessageText(kNoRestrictionRightText);
                        return;
                    }
                }
            }
            // Tested after the default was worked out, so it covers the field whether it came from
            // the request, the row or the list.
            if (session.IsFieldHidden(field)) {
                out.SetStatus(CAXUserSession::kStatusProcessingError);
                out.SetMessageText(kHiddenFieldText);
                return;
            }
            const int16_t kind = filter->GetRestrictionKindForField(field, &lookup);
            // Mode 0 adds or inserts and mode 1 edits; other values are rejected before the page
            // is filled.
            if (in.m_mode != 0 && in.m_mode != 1) {
                out.SetStatus(hf::kStatusInvalid);
                return;
            }
            if (kind == kRestrictionNone) {
                out.SetStatus(CAXUserSession::kStatusInsufficientRights);
                out.SetMessageText(kNoRestrictionRightText);
                return;
            }
            if (kind < kRestrictionStringContains || kind > kRestrictionBistate) {
                out.SetStatus(kStatusUnsupported);
                return;
            }
            // The row's values are shown only while its field is still the chosen one. When the
            // user picks another field for the row, existing stays null and the page starts with
            // defaults.
            const CFieldRestriction* existing = nullptr;
            if (in.m_mode == 1 && row != nullptr && row->m_restriction != nullptr &&
                row->m_restriction->m_fieldId == field) {
                existing = row->m_restriction;
                // The casts in the switch below are unchecked and choose the class by kind alone,
                // so a stored restriction of a different kind must stop here.
                if (existing->GetKind() != kind) {
                    out.SetStatus(CAXUserSession::kStatusDatabaseError);
                    return;
                }
            }
            if (existing != nullptr) out.m_exclude = existing->m_exclude;
            switch (kind) {
                case kRestrictionStringContains:
                    if (existing != nullptr)
                        out.m_text1 = static_cast<const CStringContainsRestriction*>(existing)->m_search;
                    break;
                case kRestrictionStringRange:
                    // Casting a null pointer gives null, so this test is also what leaves both
                    // boxes empty for a new restriction. The range cases below work the same way.
                    if (const auto* range = static_cast<const CStringRangeRestriction*>(existing)) {
                        out.m_text2 = range->m_from;
                        out.m_text3 = range->m_through;
                    }
                    break;
                // The defaults are a fixed range, the period today, and one day. A stored
                // restriction overwrites just the values its own form uses: "last 3 weeks" sets
                // count to 3 and unit to weeks, while the period list still starts at today.
                case kRestrictionDateRange: {
                    const auto* dates = static_cast<const CDateRangeRestriction*>(existing);
                    int16_t period = kPeriodToday;
                    int16_t count = 1;
                    int16_t unit = kUnitDays;
                    out.m_dateForm = kDateRangeFixed;
                    if (dates != nullptr) {
                        out.m_dateForm = dates->m_mode;
                        switch (dates->m_mode) {
                            case kDateRangeFixed:
                                // An open end has no date set and leaves its box empty.
                                if (dates->m_from.IsSet()) dates->m_from.FormatShortDate(out.m_text2);
                                if (dates->m_through.IsSet()) dates->m_through.FormatShortDate(out.m_text3);
                                break;
                            case kDateRangeNamedPeriod: period = dates->m_period; break;
                            case kDateRangeLastUnits:
                                count = dates->m_count;
                                unit = dates->m_unit;
                                break;
                            // An unknown form cannot be shown, so the handler stops with an
                            // invalid status before the lists are built.
                            default: out.SetStatus(hf::kStatusInvalid); return;
                        }
                    }
                    // The count and both lists are filled for every date form, so the page can
                    // switch between forms without another request.
                    out.m_text1.SetInt(count);
                    hf::Own(out.m_periods, new CAXDropdownData());
                    // The entry ids are the period values themselves, which is what lets FindId
                    // locate the stored period.
                    for (int16_t p = kPeriodToday; p <= kPeriodLastYearToDate; ++p)
                        out.m_periods.object->InsertAt(-1, p, GetDatePeriodName(p));
                    const int32_t periodAt = out.m_periods.object->FindId(period);
                    out.m_periods.object->SetSelectedIndex(periodAt > 0 ? periodAt : -1);
                    hf::Own(out.m_units, new CAXDropdownData());
                    const char* const units[] = {"Days", "Weeks", "Months", "Years"};
                    // The table is indexed with u - 1, so the units have to be numbered from 1 in
                    // the order of the texts: unit 2 reads units[1], "Weeks". A new unit needs a
                    // new text at the same place.
                    for (int16_t u = kUnitDays; u <= kUnitYears; ++u)
                        out.m_units.object->InsertAt(-1, u, units[u - 1]);
                    const int32_t unitAt = out.m_units.object->FindId(unit);
                    out.m_units.object->SetSelectedIndex(unitAt > 0 ? unitAt : -1);
                    break;
                }
                case kRestrictionIntRange:
                    if (const auto* range = static_cast<const CIntRangeRestriction*>(existing)) {
                        // kNoBound means the range is open on that side. Its box stays empty, so
                        // the internal value is not shown as a number. The low end goes to m_text2
                        // and the high end to m_text3, as with strings and dates.
                        if (range->m_high != CIntRangeRestriction::kNoBound)
                            out.m_text3.SetInt(range->m_high);
                        if (range->m_low != CIntRangeRestriction::kNoBound) out.m_text2.SetInt(range->m_low);
                    }
                    break;
                case kRestrictionDoubleRange:
                    if (const auto* range = static_cast<const CDoubleRangeRestriction*>(existing)) {
                        char number[64];
                        if (range->m_high != CDoubleRangeRestriction::kNoBound) {
                            // The %g format drops trailing zeros, so 2.50 is shown as 2.5.
                            std::snprintf(number, sizeof number, "%g", range->m_high);
                            out.m_text3 = number;
                        }
                        if (range->m_low != CDoubleRangeRestriction::kNoBound) {
                            std::snprintf(number, sizeof number, "%g", range->m_low);
                            out.m_text2 = number;
                        }
                    }
                    break;
                case kRestrictionItems: {
                    // Points into the restriction's own list and is valid as long as the row is;
                    // null means that no entry is marked as chosen.
                    const CAdvDynamicArray* selection =
                        existing != nullptr ? &static_cast<const CItemsRestriction*>(existing)->GetItemIds()
                                            : nullptr;
                    hf::Own(out.m_values, new CAXListboxData());
                    // Person fields take their entries from the user list. Other fields take
                    // theirs from the column, provided the field has a definition; if not, the
                    // list box is sent empty.
                    if (IsPersonField(field))
                        lookup.FillListbox(out.m_values.object, AXFourCC("user"), selection, false, true);
                    else if (lookup.GetFieldDefinition(kRecordKindDefect, field) != nullptr)
                        lookup.FillListboxForColumn(*out.m_values.object, field, selection, false);
                    break;
                }
                case kRestrictionBistate: {
                    CAXString first;
                    CAXString second;
                    if (!TwoStateTexts(lookup, field, first, second)) {
                        out.SetStatus(CAXUserSession::kStatusDatabaseError);
                        return;
                    }
                    // A two-state restriction stores its choice in the exclude flag alone. With
                    // the flag set, entry 2 is marked (0 and 1); with the flag clear or no
                    // restriction yet, entry 1 is (1 and 0).
                    const bool secondChosen = existing != nullptr && existing->m_exclude != 0;
                    hf::Own(out.m_values, new CAXListboxData());
                    out.m_values.object->InsertAt(-1, 1, secondChosen ? 0 : 1, first);
                    out.m_values.object->InsertAt(-1, 2, secondChosen ? 1 : 0, second);
                    break;
                }
                default: break;
            }
            // Built a second time with the final field, so that the dropdown shows it as selected.
            // The list used for finding the default had no selection.
            hf::Own(out.m_fields, new CAXDropdownData());
            FillFilterableFields(session, lookup, *filter, inactive, field, *out.m_fields.object);
            // The response's m_fieldCode carries the restriction kind, which tells the page what
            // controls to show. The field itself is found as the selected entry of m_fields.
            out.m_fieldCode = kind;
            out.m_listFlags = static_cast<int16_t>(GetWebRightsMask(session));
        });
}

// ------------------------------------------------------------------ 113

std::unique_ptr<CAXRequestResponse> HandleSaveFilterRestrictionRequest(CAXUserSession& session,
                                                                       CAXRequest& request) {
    return hf::Run<CAXRequestResponse>(
        "HandleSaveFilterRestrictionRequest", nullptr, session, request, [&](CAXRequestResponse& out) {
            const auto& in = static_cast<const CAXRequestSaveFilterRestriction&>(request);
            CDefectFilter* filter = Target(session, in.m_advancedFind != 0, in.m_filterId, false);
            if (filter == nullptr) {
                out.SetStatus(hf::kStatusNotEditing);
                return;
            }
            if ((in.m_mode != 0 && in.m_mode != 1) || !in.NamesItsField()) {
                out.SetStatus(hf::kStatusInvalid);
                return;
            }
            const int32_t field = in.m_fieldCode;
            // The field code comes from this request and not from the page built earlier, so the
            // test for hidden fields is repeated here.
            if (session.IsFieldHidden(field)) {
                out.SetStatus(CAXUserSession::kStatusProcessingError);
                out.SetMessageText(kHiddenFieldText);
                return;
            }
            CAmbrixDbCache* cache = session.GetAmbrixDbCache();
            if (cache == nullptr) {
                out.SetStatus(CAXUserSession::kStatusDatabaseError);
                return;
            }
            hf::ScopedRead read(cache);
            CAXLookup& lookup = hf::LookupOf(session, cache);

            // The restriction is built apart from the filter. Until it has passed its validation
            // the rows stay as they are, and an early return frees it.
            std::unique_ptr<CFieldRestriction> restriction;
            if (in.m_mode == 1) {
                const FilterRow* row = filter->GetRow(in.m_row);
                if (row == nullptr) {
                    out.SetStatus(hf::kStatusInvalid);
                    return;
                }
                // For an unchanged field the stored restriction is cloned, so settings the request
                // does not mention keep their values. A changed field needs a new object, because
                // its kind may be of a different class.
                if (row->m_restriction != nullptr && row->m_restriction->m_fieldId == field)
                    restriction.reset(row->m_restriction->Clone());
                else
                    restriction.reset(filter->CreateRestrictionForField(field, &lookup));
            } else {
                // The limit applies to new rows only, as an edit replaces one row by another. The
                // number in the text is written out, so it has to be kept in step with
                // kMaxFilterRows.
                if (filter->GetRowCount() >= kMaxFilterRows) {
                    out.SetStatus(CAXUserSession::kStatusProcessingError);
                    out.SetMessageText("You may only have 12 restrictions.");
                    return;
                }
                restriction.reset(filter->CreateRestrictionForField(field, &lookup));
            }
            if (!restriction) {
                out.SetStatus(CAXUserSession::kStatusProcessingError);
                return;
            }
            // Set for clones and new objects alike, so the restriction is tied to the requested
            // field before its values are applied.
            restriction->m_fieldId = field;
            // The values are tagged pairs, and reading starts at the second one, so the first is
            // not applied to the restriction. Pairs that cannot be read are skipped; what they
            // leave unset is judged by the validation below.
            for (int32_t i = 2; i <= in.m_values.GetCount(); ++i) {
                int32_t code = 0;
                CAXString text;
                if (in.GetValue(i, code, text)) restriction->SetFromTaggedValueChecked(code, text, &lookup);
            }
            // Validation comes after all values are in, since a range can be judged only when both
            // its ends are known. On an error the new restriction is dropped and the filter keeps
            // its old rows.
            if (const int32_t error = restriction->GetValidationError(); error != kRestrictionValid) {
                const char* text = error == 1   ? "Error: Invalid number range."
                                   : error == 2 ? "Error: Invalid string."
                                   : error == 3 ? "Error: Invalid date range."
                                   : error == 4 ? "Error: Invalid string range."
                                   : error == 5 ? "Error: At least one item must be selected in the list."
                                                : "An unknown restriction error has occurred.";
                out.SetStatus(CAXUserSession::kStatusInvalidData);
                out.SetMessageText(text);
                return;
            }
            if (in.m_mode == 1) {
                // The row was found to exist above and the filter has not changed since, so it is
                // not tested again. The old restriction is deleted first because the row owns it,
                // and release() then passes the new one to the row.
                FilterRow* row = filter->GetRow(in.m_row);
                delete row->m_restriction;
                row->m_restriction = restriction.release();
            } else {
                auto* row = new FilterRow();
                row->m_connector = kConnectorAnd;
                row->m_restriction = restriction.release();
                const int32_t count = filter->GetRowCount();
                // A row number within the filter inserts before that row; anything else appends.
                // With three rows, 2 makes the new row the second one, while 0 or 9 puts it at
                // place 4. The row is handed over to the filter.
                filter->InsertRow(in.m_row >= 1 && in.m_row <= count ? in.m_row : count + 1, row);
            }
            // The tree reflects the rows as they were before this change, so it is discarded once
            // they differ.
            filter->DeleteTree();
            // Needed after an append as well: the new row becomes the last one and must end in
            // AND.
            NormalizeConnectors(*filter);
        });
}

// ------------------------------------------------------------------ 114

std::unique_ptr<CAXRequestResponse> HandleValidateEditingFilterRequest(CAXUserSession& session,
                                                                       CAXRequest& request) {
    return hf::Run<CAXRequestValidateEditingFilterResp>(
        "HandleValidateEditingFilterRequest", nullptr, session, request,
        [&](CAXRequestValidateEditingFilterResp& out) {
            const auto& in = static_cast<const CAXRequestValidateEditingFilter&>(request);
            // The advanced find has no name to compare with other filters, so checking its rows is
            // enough.
            if (in.m_advancedFind != 0) {
                const CDefectFilter* filter = session.GetAdvancedFindFilter();
                if (filter == nullptr) {
                    out.SetStatus(CAXUserSession::kStatusProcessingError);
                    out.SetMessageText(kNoAdvancedFindText);
                    return;
                }
                out.m_result = filter->ValidateRows();
                return;
            }
            CDefectFilter* filter = EditedFilter(session, in.m_filterId, true);
            if (filter == nullptr) {
                out.SetStatus(hf::kStatusNotEditing);
                return;
            }
            out.m_result = filter->ValidateRows();
            // Errors in the rows are reported first; the name is looked at only once the rows are
            // valid.
            if (out.m_result != kFilterRowsValid) return;

            // The name, as the save will judge it.
            CAmbrixDbCache* cache = session.GetAmbrixDbCache();
            if (cache == nullptr) {
                out.SetStatus(CAXUserSession::kStatusDatabaseError);
                return;
            }
            hf::ScopedRead read(cache);
            const CDefectFilterList& filters = cache->GetFilters();
            const CFilterBase* saved = nullptr;
            // A filter with a real id must still exist in the cache. If it has gone or is marked
            // as deleted, there is nothing left to save over and the request fails.
            if (filter->m_recordId != -1) {
                saved = dynamic_cast<const CFilterBase*>(filters.FindById(filter->m_recordId));
                if (saved == nullptr || saved->IsDeleted()) {
                    out.SetStatus(CAXUserSession::kStatusDatabaseError);
                    return;
                }
            }
            // The name is checked for new filters and when the name, the sharing or the owner has
            // changed. Sharing and owner count because they decide whether an equal name is
            // allowed. The comparison is exact, so changing "open" to "Open" also leads to a
            // check. An untouched filter passes even if its stored name would fail today.
            const bool check = saved == nullptr ||
                               std::strcmp(saved->m_name.GetCString(), filter->m_name.GetCString()) != 0 ||
                               saved->m_accessStatus != filter->m_accessStatus ||
                               saved->m_owner != filter->m_owner;
            if (check) {
                // The blanks go first, so they do not use up any of the 32 bytes; a trimmed name
                // of 40 bytes is then cut to 32. The result is written back to the edited filter,
                // which means that validating can change the name.
                std::string name = Trimmed(filter->m_name.GetCString());
                if (name.size() > static_cast<size_t>(kMaxFilterNameLength))
                    name.resize(kMaxFilterNameLength);
                filter->m_name = name.c_str();
                if (name.empty()) {
                    // Results 5 and 6 concern the name: 6 for an empty one, 5 for one already in
                    // use. Other values of m_result come from ValidateRows.
                    out.m_result = 6;
                } else {
                    for (int32_t i = 1; i <= filters.GetCount(); ++i) {
                        const auto* other = dynamic_cast<const CFilterBase*>(filters.GetItem(i));
                        // The filter's own stored version is passed over by its id; otherwise it
                        // would clash with itself whenever only the sharing changed.
                        if (other == nullptr || other->IsDeleted() || other->m_recordId == filter->m_recordId)
                            continue;
                        if (!SameNameIgnoringCase(name, other->m_name.GetCString())) continue;
                        // Two private filters may share a name if their owners differ, as neither
                        // owner sees the other's. If user 7 and user 9 both keep a private "Mine",
                        // that is accepted; once either of them is shared, or if both belong to
                        // user 7, the result is 5.
                        const bool bothPrivate = other->m_accessStatus == kSharePrivate &&
                                                 filter->m_accessStatus == kSharePrivate &&
                                                 other->m_owner != filter->m_owner;
                        if (!bothPrivate) {
                            out.m_result = 5;
                            break;
                        }
                    }
                }
            }
            // The inner read scope is ended before the session's own read lock is given up, in the
            // reverse order of taking them.
            read.Release();
            session.ReleaseCacheReadLock();
        });
}

// ------------------------------------------------------------------ 115, 116, 117

std::unique_ptr<CAXRequestResponse> HandleExecuteAdvancedSearchRequest(CAXUserSession& session,
                                                                       CAXRequest& request) {
    return hf::Run<CAXRequestResponse>(
        "HandleExecuteAdvancedSearchRequest", nullptr, session, request, [&](CAXRequestResponse& out) {
            if (session.GetAdvancedFindFilter() == nullptr) {
                out.SetStatus(CAXUserSession::kStatusProcessingError);
                out.SetMessageText("Search filter does not exist.");
                return;
            }
            // The find becomes the active filter for this session without being stored as the
            // user's setting, since it is not a saved filter that a later session could load.
            SetActiveDefectFilterId(session, CAXUserSession::kAdvancedFindFilterId, false);
            // Comes after the old list was dropped by the call above, so the new result starts at
            // its first record.
            session.GetRecordLists().SetListPosition(kRecordKindDefect, 1);
        });
}

// Removes the restrictions but keeps the filter itself, with its name, owner and sharing.
std::unique_ptr<CAXRequestResponse> HandleClearFilterRestrictionsRequest(CAXUserSession& session,
                                                                         CAXRequest& request) {
    return hf::Run<CAXRequestResponse>(
        "HandleClearFilterRestrictionsRequest", nullptr, session, request, [&](CAXRequestResponse& out) {
            const auto& in = static_cast<const CAXRequestClearFilterRestrictions&>(request);
            CDefectFilter* filter = Target(session, in.m_advancedFind != 0, in.m_filterId, true);
            if (filter == nullptr) {
                out.SetStatus(hf::kStatusNotEditing);
                return;
            }
            // Goes from the last row to the first, because removing a row moves the later ones up.
            // Counting upwards would skip every second row.
            for (int32_t i = filter->GetRowCount(); i >= 1; --i) filter->RemoveRow(i);
            // The tree was made from rows that are now gone, so it must not outlive them.
            filter->DeleteTree();
        });
}

// Puts a copy of the advanced find into the editing slot as a new private filter of the current
// user. The find itself stays in the session and can still be run or changed on its own.
std::unique_ptr<CAXRequestResponse> HandleConvertAdvancedSearchToFilterRequest(CAXUserSession& session,
                                                                               CAXRequest& request) {
    return hf::Run<CAXRequestResponse>("HandleConvertAdvancedSearchToFilterRequest", nullptr, session,
                                       request, [&](CAXRequestResponse& out) {
                                           const CDefectFilter* find = session.GetAdvancedFindFilter();
                                           if (find == nullptr) {
                                               out.SetStatus(hf::kStatusNotEditing);
                                               return;
                                           }
                                           std::unique_ptr<CDefectFilter> copy(find->Clone());
                                           if (!copy) {
                                               out.SetStatus(CAXUserSession::kStatusProcessingError);
                                               return;
                                           }
                                           // With the id -1 the copy counts as new, so later
                                           // changes need no record lock, and validation checks
                                           // its name against all stored filters that are not
                                           // deleted.
                                           copy->m_recordId = -1;
                                           copy->m_owner = session.GetUserRecordId();
                                           copy->m_accessStatus = kSharePrivate;
                                           session.SetEditingRecord(kRecordKindDefectFilter, std::move(copy));
                                       });
}

// Ties each request type to its handler. The handlers cast the request to its class without a
// check, so a type paired with the wrong handler would make it read the object as something it is
// not. This has to run before requests are dispatched.
void RegisterFilterHandlers() {
    CAXUserSession::RegisterHandler(kAXTypeUseFilter, HandleUserFilterRequest);
    CAXUserSession::RegisterHandler(kAXTypeLoadEditFilter, HandleLoadEditFilterRequest);
    CAXUserSession::RegisterHandler(kAXTypeUpdateMainFilterView, HandleUpdateMainFilterViewRequest);
    CAXUserSession::RegisterHandler(kAXTypeAddEditInsertFilterRestriction,
                                    HandleAddEditInsertFilterRestrictionRequest);
    CAXUserSession::RegisterHandler(kAXTypeSaveFilterRestriction, HandleSaveFilterRestrictionRequest);
    CAXUserSession::RegisterHandler(kAXTypeValidateEditingFilter, HandleValidateEditingFilterRequest);
    CAXUserSession::RegisterHandler(kAXTypeExecuteAdvancedSearch, HandleExecuteAdvancedSearchRequest);
    CAXUserSession::RegisterHandler(kAXTypeClearFilterRestrictions, HandleClearFilterRestrictionsRequest);
    CAXUserSession::RegisterHandler(kAXTypeConvertAdvancedSearchToFilter,
                                    HandleConvertAdvancedSearchToFilterRequest);
}
