/*
 * Answers the requests that renumber, number and merge defects, and the one that supplies the
 * renumber dialog's data. The three changing requests go through RunCacheOperation, which checks
 * the right, gives up the session's read lock, refuses defects the session may not see and then
 * runs the cache operation given as a lambda. Its result code becomes the response's status and
 * text. The load request changes nothing and reads the options under a scoped read lock.
 */
#include "server/session/renumber_merge_handlers.h"

#include "messages/ax_defect_messages.h"
#include "model/field_display_name.h"
#include "model/record_kinds.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/session/handler_frame.h"
#include "server/session/user_session.h"
#include "server/session/web_rights.h"

namespace hf = handler_frame;

namespace {

// Rights, not request types: 47 is the merge right here and also the number of the renumber
// request in the comments.
constexpr int32_t kRightMerge = 47;
constexpr int32_t kRightAssignNumbers = 62;
constexpr int32_t kRightRenumber = 63;

// The common part of 47, 45 and 44: the right, the cache, the operation,
// its result as status and text, and the desktop's notifications at once.
template <class Operation>
void RunCacheOperation(CAXUserSession& session, CAXRequestResponse& out, int32_t right,
                       const CAdvDynamicArray& ids, Operation operation) {
    // Comes before anything else, so a refused request keeps its read lock and learns nothing
    // about the defects it names.
    if (!session.HasSecurityRight(right)) {
        out.SetStatus(CAXUserSession::kStatusInsufficientRights);
        return;
    }
    // The cache writes under its own locks; no read lock of this thread may
    // stand in their way.
    session.ReleaseCacheReadLock();
    CAmbrixDbCache* cache = session.GetAmbrixDbCache();
    if (cache == nullptr) {
        out.SetStatus(CAXUserSession::kStatusDatabaseError);
        return;
    }
    // A defect named that the session may not see is answered as one that
    // does not exist, and nothing changes (one that is not there is the
    // operation's to pass over).
    for (int32_t i = 1; i <= ids.GetCount(); ++i) {
        // One such defect is enough: with ids 5, 8 and 9 where 8 is kept from the session, 5 and 9
        // stay unchanged too. The loop has to finish before the operation starts.
        if (session.IsKeptFromSession(kRecordKindDefect, ids.GetValueAt(i))) {
            out.SetStatus(CAXUserSession::kStatusNotFound);
            return;
        }
    }
    hf::ReportSaveResult(session, out, operation(*cache));
    // The new numbers reach a desktop client with this very answer.
    if (!session.HasFlag(CAXSession::kFlagWeb)) session.ProcessChangeNotificationsForNonWebSession();
}

}  // namespace

std::unique_ptr<CAXRequestResponse> HandleLoadRenumberRequest(CAXUserSession& session, CAXRequest& request) {
    return hf::Run<CAXRequestLoadRenumberResp>(
        "HandleLoadRenumberRequest", "Unable to renumber defects because the server was busy.", session,
        request, [&](CAXRequestLoadRenumberResp& out) {
            out.m_listFlags = static_cast<int16_t>(GetWebRightsMask(session));
            CAmbrixDbCache* cache = session.GetAmbrixDbCache();
            const bool web = session.HasFlag(CAXSession::kFlagWeb);
            // The labels are built before the right is checked, so a web page that is refused
            // still has its terms to show.
            if (web) {
                hf::Own(out.m_displayNames, new CFieldDisplayNameLookupList());
                if (cache == nullptr) throw hf::Busy{};
                // Ends with this block, so the read lock taken for the options further down is a
                // separate one.
                hf::ScopedRead read(cache);
                hf::LookupOf(session, cache).BuildTermList(out.m_displayNames.object);
            }
            if (!session.HasSecurityRight(kRightRenumber)) {
                out.SetStatus(CAXUserSession::kStatusInsufficientRights);
                return;
            }
            // Reached without a cache by desktop sessions only; a web session has already thrown
            // Busy above.
            if (cache == nullptr) {
                out.SetStatus(CAXUserSession::kStatusDatabaseError);
                return;
            }
            hf::ScopedRead read(cache);
            // A proposal for the dialog, not a reservation: other sessions may use the number
            // before the renumber request comes.
            out.m_nextNumber = cache->GetOptions().m_nextDefectNumber;
        });
}

std::unique_ptr<CAXRequestResponse> HandleRenumberDefectsRequest(CAXUserSession& session,
                                                                 CAXRequest& request) {
    return hf::Run<CAXRequestResponse>(
        "HandleRenumberDefectsRequest", nullptr, session, request, [&](CAXRequestResponse& out) {
            const auto& in = static_cast<const CAXRequestRenumberDefects&>(request);
            // The ids are passed twice, here for the visibility check and inside the lambda for
            // the work; both must be the same list.
            RunCacheOperation(session, out, kRightRenumber, in.m_defectIds, [&](CAmbrixDbCache& cache) {
                return cache.RenumberDefects(in.m_defectIds, in.m_firstNumber, in.m_conflictCheck != 0,
                                             session.GetUserRecordId());
            });
        });
}

std::unique_ptr<CAXRequestResponse> HandleNumberDefectsRequest(CAXUserSession& session, CAXRequest& request) {
    return hf::Run<CAXRequestResponse>(
        "HandleNumberDefectsRequest", nullptr, session, request, [&](CAXRequestResponse& out) {
            const auto& in = static_cast<const CAXRequestNumberDefects&>(request);
            RunCacheOperation(session, out, kRightAssignNumbers, in.m_ids, [&](CAmbrixDbCache& cache) {
                return cache.AssignDefectNumbers(in.m_ids, session.GetUserRecordId());
            });
        });
}

std::unique_ptr<CAXRequestResponse> HandleMergeDefectsRequest(CAXUserSession& session, CAXRequest& request) {
    return hf::Run<CAXRequestMergeDefectsResp>(
        "HandleMergeDefectsRequest", nullptr, session, request, [&](CAXRequestMergeDefectsResp& out) {
            const auto& in = static_cast<const CAXRequestMergeDefects&>(request);
            RunCacheOperation(session, out, kRightMerge, in.m_ids, [&](CAmbrixDbCache& cache) {
                // Set by the cache; -1 stands until a merge has picked the defect that remains.
                int32_t target = -1;
                const int32_t result = cache.MergeDefects(in.m_ids, session.GetUserRecordId(), target);
                // The target is passed on only after a completed merge, so a client that sees an
                // id here can rely on the merge having happened. The result itself goes back to
                // RunCacheOperation for status and text.
                out.m_remaining = result == kCacheSaveDone ? target : -1;
                return result;
            });
        });
}

void RegisterRenumberMergeHandlers() {
    CAXUserSession::RegisterHandler(kAXTypeLoadRenumber, HandleLoadRenumberRequest);
    CAXUserSession::RegisterHandler(kAXTypeRenumberDefects, HandleRenumberDefectsRequest);
    CAXUserSession::RegisterHandler(kAXTypeNumberDefects, HandleNumberDefectsRequest);
    CAXUserSession::RegisterHandler(kAXTypeMergeDefects, HandleMergeDefectsRequest);
}
