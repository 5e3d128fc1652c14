/*
 * Answers the session's five search requests. The handlers run their bodies inside hf::Run, which
 * makes the response, turns a Busy throw from ScopedRead or LookupOf into the busy status and
 * other exceptions into the processing-error status. The two filter searches send no defects back:
 * they leave a filter in the session's advanced-find slot and point the defect list at it. The
 * other three check records with CAXRecordVisibility under a cache read lock and answer with
 * copies, so that nothing in the response depends on a cache record once the lock has ended.
 * RegisterFindHandlers ties the functions to their request types.
 */
#include "server/session/find_handlers.h"

#include <cstring>
#include <memory>

#include "messages/ax_defect_messages.h"
#include "messages/ax_filter_messages.h"
#include "messages/ax_people_messages.h"
#include "model/defect.h"
#include "model/filter.h"
#include "model/filter_list.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/record_lock.h"
#include "model/task.h"
#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/session/filter_handlers.h"
#include "server/session/handler_frame.h"
#include "server/session/record_edit_handlers.h"
#include "server/session/user_session.h"
#include "server/session/web_rights.h"

namespace hf = handler_frame;

namespace {

// Field numbers a text search looks in: summary, description, every
// action's notes.
constexpr int32_t kSearchFields[] = {2, 54, 87};
// The task-kind value of a user's own tasks.
constexpr int16_t kOwnTask = 3;
constexpr int16_t kDerivedTask = 1;

// Compares byte for byte, so case and blanks count: "Same words" and "same words" differ. A null
// buffer is read as "", which keeps strcmp from getting a null pointer and makes a null text equal
// to an empty one.
bool SameText(const CAXString& a, const CAXString& b) {
    const char* x = a.GetCString() != nullptr ? a.GetCString() : "";
    const char* y = b.GetCString() != nullptr ? b.GetCString() : "";
    return std::strcmp(x, y) == 0;
}


}  // namespace

// ------------------------------------------------------------------ 37

std::unique_ptr<CAXRequestResponse> HandleFindDefectsRequest(CAXUserSession& session, CAXRequest& request) {
    return hf::Run<CAXRequestFindDefectsResp>(
        "HandleFindDefectsRequest", nullptr, session, request, [&](CAXRequestFindDefectsResp& out) {
            const auto& in = static_cast<const CAXRequestFindDefects&>(request);
            // The range test must come first, because m_searchKind less 1 is the index into
            // kSearchFields: kind 1 reads field 2, kind 2 field 54, kind 3 field 87. An unknown
            // kind gets the same status as a field hidden from the session.
            if (in.m_searchKind < 1 || in.m_searchKind > 3 ||
                session.IsFieldHidden(kSearchFields[in.m_searchKind - 1])) {
                out.SetStatus(CAXUserSession::kStatusInsufficientRights);
                return;
            }
            const int32_t field = kSearchFields[in.m_searchKind - 1];

            // Both possible sources are cloned, so the new restriction goes into a copy and not
            // into a saved filter. The pointer stays null when m_apply is 0, when no filter is
            // active or when the active one cannot be had; the search then starts from a new
            // private filter instead of failing.
            std::unique_ptr<CDefectFilter> filter;
            if (in.m_apply != 0) {
                const int32_t active = GetActiveDefectFilterId(session);
                // This id stands for the filter the session itself holds, not for a cache record.
                // Searches with m_apply set therefore stack: the second puts its restriction in
                // front of the first one's.
                if (active == CAXUserSession::kAdvancedFindFilterId) {
                    if (const CDefectFilter* find = session.GetAdvancedFindFilter())
                        filter.reset(find->Clone());
                } else if (active != 0) {
                    if (CAmbrixDbCache* cache = session.GetAmbrixDbCache()) {
                        // The read lock has to last until the clone is made, since saved points
                        // into the cache and means nothing after this block.
                        hf::ScopedRead read(cache);
                        auto* saved = dynamic_cast<CDefectFilter*>(
                            CAXRecordVisibility(*cache, &hf::LookupOf(session, cache), session.GetViewer())
                                .Find(kRecordKindDefectFilter, active, AXRecordAccess::kList));
                        if (saved != nullptr) filter.reset(saved->Clone());
                    }
                }
            }
            if (!filter) filter = NewPrivateFilter(session);

            // The hidden-field check goes first, and CanPrependRestriction is asked only when it
            // finds nothing. One of the two leaves its verdict in error, which also picks the
            // message below.
            int32_t error = kPrependAllowed;
            bool wrap = false;
            if (filter->UsesAnyFieldOf(&session.GetFieldSecurity()))
                error = kPrependHiddenFields;
            else
                filter->CanPrependRestriction(&session.GetFieldSecurity(), error, wrap);
            // The session's filter is replaced only further down, so a refusal here leaves the
            // former advanced find in place.
            if (error != kPrependAllowed) {
                out.SetStatus(CAXUserSession::kStatusProcessingError);
                out.SetMessageText(
                    error == kPrependHiddenFields ? "This cannot be applied to the current filter since the "
                                                    "filter contains hidden fields."
                    : error == kPrependTooManyRows
                        ? "This cannot be applied to the current filter since it contains the maximum number "
                          "of "
                          "restrictions."
                        : "This cannot be applied to the current filter since parentheses need to be added, "
                          "resulting in an invalid filter.");
                return;
            }
            auto* contains = dynamic_cast<CStringContainsRestriction*>(
                filter->CreateRestriction(kRestrictionStringContains));
            if (contains == nullptr) {
                out.SetStatus(CAXUserSession::kStatusProcessingError);
                return;
            }
            contains->m_fieldId = field;
            contains->m_search = in.m_text;
            // The wrap value comes from CanPrependRestriction and is handed on unchanged, so that
            // the restriction is added in the form that was checked.
            filter->PrependRestriction(contains, wrap);
            filter->DeleteTree();
            // The filter is stored before its id is made active. The other way round, the id would
            // for a moment stand for the earlier find or for none.
            session.SetAdvancedFindFilter(std::move(filter));
            SetActiveDefectFilterId(session, CAXUserSession::kAdvancedFindFilterId, false);
        });
}

// ------------------------------------------------------------------ 118

std::unique_ptr<CAXRequestResponse> HandleAdvancedFindDefectsRequest(CAXUserSession& session,
                                                                     CAXRequest& request) {
    return hf::Run<CAXRequestResponse>(
        "HandleAdvancedFindDefectsRequest", nullptr, session, request, [&](CAXRequestResponse&) {
            // The request is cast without const because its filter is moved into the session
            // instead of being copied.
            auto& in = static_cast<CAXRequestAdvancedFindDefects&>(request);
            std::unique_ptr<CDefectFilter> filter(in.m_filter.TakeOver());
            // The request must not keep a pointer to a filter that the session now owns and may
            // replace.
            in.m_filter.object = nullptr;
            session.SetAdvancedFindFilter(std::move(filter));
            // The defect list is rebuilt when the client asks for it.
            CListWindowAttribute* window = session.GetRecordLists().GetWindowSettings(kRecordKindDefect);
            // Without settings for the defect list the filter is still installed; only the list's
            // choice of it is left out.
            if (window != nullptr) window->m_filter = CAXUserSession::kAdvancedFindFilterId;
        });
}

// ------------------------------------------------------------------ 181

std::unique_ptr<CAXRequestResponse> HandleRequestFindTaskBySummary(CAXUserSession& session,
                                                                   CAXRequest& request) {
    return hf::Run<CAXRequestFindTaskBySummaryResp>(
        "HandleRequestFindTaskBySummary", nullptr, session, request,
        [&](CAXRequestFindTaskBySummaryResp& out) {
            const auto& in = static_cast<const CAXRequestFindTaskBySummary&>(request);
            CAmbrixDbCache* cache = session.GetAmbrixDbCache();
            if (cache == nullptr) return;
            // Taken before LookupOf and held over the whole loop, since the lookup and the task
            // pointers may be used only under a read lock. A lock that cannot be had ends the
            // search with Busy.
            hf::ScopedRead read(cache);
            const CAXRecordVisibility visibility(*cache, &hf::LookupOf(session, cache), session.GetViewer());
            const CTaskList& tasks = cache->GetTasks();
            const int32_t userId = session.GetUserRecordId();
            for (int32_t i = 1; i <= tasks.GetCount(); ++i) {
                const auto* task = dynamic_cast<const CTask*>(tasks.GetItem(i));
                if (!visibility.Sees(kRecordKindTask, task) || !SameText(task->m_text, in.m_summary))
                    continue;
                if ((task->m_recordId < 0 && task->m_findValue == kDerivedTask) ||
                    task->m_findValue != kOwnTask)
                    continue;
                // The optional tells an unassigned task from every user id, so such a task never
                // matches.
                const std::optional<int32_t> assignee = task->GetAssignee();
                if (!assignee || *assignee != userId) continue;
                // A second match takes the first one back: two tasks with the same summary give
                // m_ambiguous 1 and no task. Later matches could not change that, so the loop
                // ends.
                if (out.m_task.object != nullptr) {
                    out.m_task.Drop();
                    out.m_ambiguous = 1;
                    break;
                }
                hf::Own(out.m_task, static_cast<CTask*>(task->Clone()));
            }
        });
}

// ------------------------------------------------------------------ 182

std::unique_ptr<CAXRequestResponse> HandleRequestFindDefectBySummaryOrID(CAXUserSession& session,
                                                                         CAXRequest& request) {
    return hf::Run<CAXRequestFindDefectBySummaryOrIDResp>(
        "HandleRequestFindDefectBySummaryOrID", nullptr, session, request,
        [&](CAXRequestFindDefectBySummaryOrIDResp& out) {
            const auto& in = static_cast<const CAXRequestFindDefectBySummaryOrID&>(request);
            // As the number look-up of the list windows: no defect for a
            // user without any defect right.
            if (!session.HasAnyDefectRight()) {
                out.SetStatus(CAXUserSession::kStatusInsufficientRights);
                return;
            }
            CAmbrixDbCache* cache = session.GetAmbrixDbCache();
            if (cache == nullptr) {
                out.SetStatus(CAXUserSession::kStatusDatabaseError);
                return;
            }
            const int32_t userId = session.GetUserRecordId();
            // Remembers that a match existed but was hidden, so that "not allowed" can be told
            // from "not there" after the loop.
            bool refusedAny = false;
            {
                // The enclosing block ends this lock before a record lock is sought below. After
                // it the chosen pointer is gone, and only the response's copy is used.
                hf::ScopedRead read(cache);
                CAXLookup& lookup = hf::LookupOf(session, cache);
                const CAXRecordVisibility visibility(*cache, &lookup, session.GetViewer());
                auto visible = [&](const CDefect& defect) {
                    return visibility.Sees(kRecordKindDefect, &defect);
                };
                CDefectList& defects = cache->GetDefects();
                const CDefect* chosen = nullptr;
                int32_t taken = 0;
                for (int32_t i = 1; i <= defects.GetCount(); ++i) {
                    const CDefect* defect = defects.GetDefect(i);
                    if (defect == nullptr || defect->IsDeleted()) continue;
                    // A number other than 0 decides alone and the summary is not looked at. With
                    // number 0 and an empty summary nothing matches, and the answer is status 0
                    // without a defect.
                    if (in.m_number != 0) {
                        if (defect->m_number != in.m_number) continue;
                    } else if (in.m_summary.IsEmpty() || !SameText(defect->m_summary, in.m_summary)) {
                        continue;
                    }
                    if (!visible(*defect)) {
                        // By number the hidden match settles the search. By summary it goes on,
                        // since a later defect with the same text may be visible: with the first
                        // of two hidden, taken ends at 1 and the second is the answer.
                        refusedAny = true;
                        if (in.m_number != 0) break;
                        continue;
                    }
                    chosen = defect;
                    ++taken;
                    // By number only the first in the cache's order counts.
                    if (in.m_number != 0) break;
                }
                // The count is tested before the pointer, because after several matches chosen
                // merely holds the last one. A refusal is reported only when no visible defect
                // matched.
                if (taken > 1) {
                    out.m_ambiguous = 1;
                } else if (chosen != nullptr) {
                    hf::Own(out.m_defect, static_cast<CDefect*>(chosen->Clone()));
                } else if (refusedAny) {
                    out.SetStatus(CAXUserSession::kStatusInsufficientRights);
                    return;
                }
            }
            CDefect* found = out.m_defect.object;
            if (found == nullptr || in.m_lock == 0) return;
            // A client that asked for the lock but may not edit gets no defect at all, so the copy
            // already in the response is dropped.
            if (!found->CanEdit(session.GetSecurity(), userId)) {
                out.m_defect.Drop();
                out.SetStatus(CAXUserSession::kStatusInsufficientRights);
                return;
            }
            // Record locks are taken under the cache's write side.
            session.ReleaseCacheReadLock();
            CRecordLock* holder = nullptr;
            // Status stays 0 and the defect stays in the response even when the lock is refused.
            // The client tells the two cases apart by m_lock: empty means the lock is its own,
            // otherwise it names the lock in the way.
            if (!cache->ObtainRecordLock(found->m_recordId, kRecordKindDefect, userId, session.GetSessionId(),
                                         &holder))
                hf::Own(out.m_lock, holder);
        });
}

// ------------------------------------------------------------------ 197

std::unique_ptr<CAXRequestResponse> HandleFindCustomerRequest(CAXUserSession& session, CAXRequest& request) {
    return hf::Run<CAXReqFindCustomerResp>(
        "HandleFindCustomerRequest", nullptr, session, request, [&](CAXReqFindCustomerResp& out) {
            const auto& in = static_cast<const CAXReqFindCustomer&>(request);
            CAmbrixDbCache* cache = session.GetAmbrixDbCache();
            if (cache == nullptr) {
                out.SetStatus(CAXUserSession::kStatusDatabaseError);
                return;
            }
            // The response only points at the session's own list here, which is why
            // WriteBorrowedNow has to write the buffer before the body ends.
            out.m_fieldSecurity.Point(const_cast<CFieldSecurityList*>(&session.GetFieldSecurity()));
            if (in.m_sendListFlags != 0) {
                out.m_listFlags = static_cast<int16_t>(GetWebRightsMask(session));
                // A plain lock is used instead of ScopedRead, so a busy cache just leaves the
                // display names out and does not end the request. The lock ends with this block,
                // before the search starts.
                CNVDbCacheLock read(cache);
                if (read.ObtainReadLock() && session.RefreshLookup(cache))
                    session.GetLookup().BuildTermList(&out.m_displayNames);
            }
            if (in.m_skipSearch == 0) {
                auto users = std::make_unique<CUserList>();
                int32_t status = kFindStatusDone;
                const bool searched = cache->FindCustomersBySearchCriteria(
                    *users, in.m_firstName, in.m_lastName, in.m_loginName, in.m_includeUsers != 0,
                    in.m_includeCustomers != 0, status, in.m_matchAtStart != 0);
                // Two kinds of failure meet here: a search that could not run gives the database
                // error, while one that ran and stopped with another status passes that status on,
                // cut to one byte.
                if (!searched || status != kFindStatusDone) {
                    out.SetStatus(
                        static_cast<uint8_t>(searched ? status : CAXUserSession::kStatusDatabaseError));
                    return;
                }
                // Only the persons the session sees, as a client may have them
                // (no password, nobody else's source-control password).
                auto shown = std::make_unique<CUserList>();
                {
                    hf::ScopedRead read(cache);
                    const CAXRecordVisibility visibility(*cache, &hf::LookupOf(session, cache),
                                                         session.GetViewer());
                    for (int32_t i = 1; i <= users->GetCount(); ++i) {
                        const CUser* found = users->GetUser(i);
                        if (found == nullptr) continue;
                        // The kind has to follow the person, because customers and users are
                        // looked up under separate record kinds. A person whom Find does not give
                        // for the session is left out.
                        const int32_t kind = found->IsCustomer != 0 ? kRecordKindCustomer : kRecordKindUser;
                        if (visibility.Find(kind, found->GetRecordId()) == nullptr) continue;
                        // The list keeps the object only when Add gives a value other than 0, and
                        // release then stops the unique_ptr from deleting it. After a refused Add
                        // the copy is deleted here.
                        if (std::unique_ptr<CUser> copy =
                                CopyPersonForClient(session, *found, CNVUser::kUnchangedPassword))
                            if (shown->Add(copy.get()) != 0) (void)copy.release();
                    }
                }
                hf::Own(out.m_users, shown.release());
                out.m_nameOrder = session.GetDisplaySettings().nameOrder;
            }
            // This has to stay the last step, since a field set after the buffer is written would
            // not be in it.
            hf::WriteBorrowedNow(session, out);
        });
}

// The handlers cast their request without a check, so a type paired with the wrong function here
// would be read as the wrong class.
void RegisterFindHandlers() {
    CAXUserSession::RegisterHandler(kAXTypeFindDefects, HandleFindDefectsRequest);
    CAXUserSession::RegisterHandler(kAXTypeAdvancedFindDefects, HandleAdvancedFindDefectsRequest);
    CAXUserSession::RegisterHandler(kAXTypeFindTaskBySummary, HandleRequestFindTaskBySummary);
    CAXUserSession::RegisterHandler(kAXTypeFindDefectBySummaryOrID, HandleRequestFindDefectBySummaryOrID);
    CAXUserSession::RegisterHandler(kAXTypeFindCustomer, HandleFindCustomerRequest);
}
