/*
 * Carries out client requests that act on a list of records or on many defects at once: deleting,
 * duplicating, turning users into customers and back, switching activation, and clearing defect
 * history. A handler checks the session's rights before it changes anything, then goes through the
 * ids one by one, and a record that fails normally marks the response while the loop moves on. The
 * whole batch shares one response, so a later failure can replace the status and text of an
 * earlier one. Stored records are read or cloned under a short read lock, and changes go back
 * through the cache once that lock has ended.
 */
#include "server/session/record_batch_handlers.h"

#include <cstdio>
#include <string>
#include <vector>

#include "messages/ax_defect_messages.h"
#include "messages/ax_people_messages.h"
#include "messages/ax_record_list_messages.h"
#include "messages/directory/ds_messages.h"
#include "model/defect.h"
#include "model/filter.h"
#include "model/group.h"
#include "model/record_kinds.h"
#include "model/record_lock.h"
#include "model/report.h"
#include "model/task.h"
#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/directory/directory_connection.h"
#include "server/session/handler_frame.h"
#include "server/session/record_edit_handlers.h"
#include "server/session/user_session.h"
#include "server/session/user_session_mgr.h"

using namespace handler_frame;

namespace {

// The sharing value of a private filter.
constexpr int16_t kPrivateSharing = 3;

constexpr const char* kDroppedText = "Your session has been dropped by an administrator.";
constexpr const char* kDirectoryNotToldText = "Saving data to the Directory Server failed.";

// Sets the status and text of a failed cache result.
void SetFailure(const CAXUserSession& session, CAXRequestResponse& response, int32_t result) {
    // The result is either what a cache call returned or a literal from a handler. The handlers
    // use 3 for a record that is missing, of the wrong kind or hidden from the session, so the
    // client gets the same answer in all three cases.
    ReportSaveResult(session, response, result);
}

// The owner and sharing of a filter or report as the cache lists it (none:
// owned by nobody and shared).
void OwnerAndSharing(CAmbrixDbCache& cache, int32_t kind, int32_t id, int32_t& owner, int16_t& sharing) {
    ScopedRead read(&cache);
    // The defaults are set before the lookup, so a missing record, or one whose cast fails, leaves
    // owner 0 and sharing 1. With owner 0 the callers compare against the acting user and normally
    // end up asking for the right over other people's records.
    owner = 0;
    sharing = 1;
    // Every kind other than a defect filter is looked up among the reports, so this may be called
    // only with one of these two kinds.
    if (kind == kRecordKindDefectFilter) {
        if (const auto* filter = dynamic_cast<const CFilterBase*>(cache.GetFilters().FindById(id))) {
            owner = filter->m_owner;
            sharing = filter->m_accessStatus;
        }
    } else if (const auto* report = dynamic_cast<const CReport*>(cache.GetReports().FindById(id))) {
        owner = report->m_owner;
        sharing = report->m_accessStatus;
    }
}

// The person of the id when it is of the kind ('user' or 'cust'); none otherwise.
std::unique_ptr<CUser> PersonOfKind(CAmbrixDbCache& cache, int32_t kind, int32_t id) {
    // The lock covers the lookup, the tests and the clone, because the pointer found belongs to
    // the cache's own list. Callers get a copy they own and can use after the lock has ended.
    ScopedRead read(&cache);
    const auto* person = dynamic_cast<const CUser*>(cache.GetUsers().FindById(id));
    // Both sides of the comparison are true for customers, so a mismatch means the wrong kind.
    // With IsCustomer 1 and the kind of users it reads true != false, and the person is treated as
    // not found.
    if (person == nullptr || person->IsDeleted() ||
        (person->IsCustomer != 0) != (kind == kRecordKindCustomer))
        return nullptr;
    return std::unique_ptr<CUser>(static_cast<CUser*>(person->Clone()));
}

// Whether the record check keeps the record from the session (filters and
// reports are left to the handlers, which refuse another user's by its
// sharing with their own texts).
bool HiddenFrom(CAXUserSession& session, int32_t kind, int32_t id) {
    // Without this exception another user's private filter would be reported as missing, and the
    // handlers would not reach their "security restrictions" texts.
    if (kind == kRecordKindDefectFilter || kind == kRecordKindReport) return false;
    return session.IsKeptFromSession(kind, id);
}

// Sends the progress text; false (status 18, the session to end after the
// response) when it could not be sent.
bool SendProgress(CAXUserSession& session, CAXRequestResponse& response, const std::string& text) {
    if (session.SendStatusToClient(text.c_str())) return true;
    // The caller must stop its loop on false. Records finished before that point stay changed,
    // which is why the status says that some failed rather than that nothing was done.
    response.SetStatus(kStatusSomeFailed);
    session.SetFlags(CAXUserSession::kFlagEndAfterResponse);
    return false;
}

// The session was asked to log out while the handler worked: status 18 and the text.
bool Dropped(CAXUserSession& session, CAXRequestResponse& response) {
    // Only a flag is tested here, so a long batch has to call this between records to notice the
    // request. It leaves the response untouched when the flag is not set.
    if (!session.HasFlag(CAXUserSession::kFlagLogoutRequested)) return false;
    response.SetStatus(kStatusSomeFailed);
    response.SetMessageText(kDroppedText);
    return true;
}

// Fills in label placeholders such as %DFLP_L% from the session's lookup. Without a cache, or when
// the lookup cannot be refreshed, the text comes back with its placeholders still in it.
std::string ReplaceLabels(CAXUserSession& session, CAmbrixDbCache* cache, const char* text) {
    CAXString replaced(text);
    if (cache != nullptr) {
        // The refresh reads from the cache, so the lock has to be held before it and until the
        // terms are replaced.
        ScopedRead read(cache);
        if (session.RefreshLookup(cache)) session.GetLookup().ReplaceTerms(replaced);
    }
    // A null pointer must not reach the std::string constructor, so it becomes an empty string.
    // The result is a copy because the CAXString ends with this function.
    return replaced.GetCString() != nullptr ? replaced.GetCString() : "";
}

}  // namespace

// ====================================================================== 18

std::unique_ptr<CAXRequestResponse> HandleDeleteRecordsRequest(CAXUserSession& session, CAXRequest& request) {
    // The cast is unchecked. It relies on RegisterRecordBatchHandlers pairing this handler with
    // the matching request type, and the same holds for the other handlers.
    const auto& in = static_cast<const CAXRequestDeleteRecords&>(request);
    return Run<CAXRequestResponse>(
        "HandleDeleteRecordsRequest", nullptr, session, request, [&](CAXRequestResponse& response) {
            const int32_t kind = in.m_kind;
            bool allowed = false;
            switch (kind) {
                case kRecordKindDefect: allowed = session.HasSecurityRight(4); break;
                case kRecordKindUser: allowed = session.HasSecurityRight(8); break;
                case kRecordKindCustomer: allowed = session.HasSecurityRight(59); break;
                case kRecordKindUserGroup: allowed = session.HasSecurityRight(12); break;
                case kRecordKindTestConfig: allowed = session.HasSecurityRight(17); break;
                // Either right is enough to get past this first check, since the owner of each
                // record is not known yet. The loop then asks for 85 on the user's own filters and
                // 21 on others', so someone with only 85 passes here but is refused on a
                // colleague's filter. Reports work the same way with 90 and 25.
                case kRecordKindDefectFilter:
                    allowed = session.HasSecurityRight(85) || session.HasSecurityRight(21);
                    break;
                case kRecordKindReport:
                    allowed = session.HasSecurityRight(90) || session.HasSecurityRight(25);
                    break;
                case kRecordKindTask: allowed = session.HasSecurityRight(45); break;
                // Returning leaves the whole handler, so an unknown kind never reaches the loop,
                // and the second switch needs no error of its own in its default case.
                default: response.SetStatus(kStatusNotFound); return;
            }
            if (!allowed) {
                response.SetStatus(kStatusRights);
                return;
            }
            CAmbrixDbCache* cache = session.LookUpAmbrixDbCache();
            if (cache == nullptr) {
                response.SetStatus(kStatusDatabase);
                return;
            }
            const int32_t actor = session.GetUserRecordId();
            const int32_t count = in.m_recordIds.GetCount();
            // The cast gives null when the registry is of another type, and the test for signed-in
            // users below is then skipped.
            auto* mgr = dynamic_cast<CAXUserSessionMgr*>(session.GetSessionRegistry());
            // Positions in the id list run from 1 to count, not from 0. The list is walked from
            // its last entry to its first, so when several records fail, the one nearest the front
            // of the list is handled last.
            for (int32_t i = count; i >= 1; --i) {
                const int32_t id = in.m_recordIds.GetValueAt(i);
                int32_t result = 0;
                // A record the session may not see is not there for it.
                if (HiddenFrom(session, kind, id)) {
                    SetFailure(session, response, 3);
                    continue;
                }
                // This is the text for a record locked by someone else. It is reset for each
                // record because the person case below replaces it with one that also mentions
                // signed-in users.
                const char* lockedText =
                    "Not all the selected items could be deleted because one or more records were locked by "
                    "another user.";
                switch (kind) {
                    case kRecordKindUser:
                    case kRecordKindCustomer:
                        // The break leaves only the switch, so result 3 still goes through the
                        // common failure handling after it. The continue statements in this switch
                        // skip that handling, because they have already set their own status and
                        // text.
                        if (!PersonOfKind(*cache, kind, id)) {
                            result = 3;
                            break;
                        }
                        // Looks for a session of this person in the same database. Deleting the
                        // record would take it away from under someone who is working with it.
                        if (mgr != nullptr && mgr->FindUserSessionUsingUserRecordID(
                                                  id, session.GetDatabaseId(), false, false, false) != 0) {
                            response.SetStatus(kStatusLocked);
                            response.SetMessageText("Not all the selected items could be deleted because one "
                                                    "or more of the selected "
                                                    "users are currently logged into the system.");
                            continue;
                        }
                        lockedText = "Not all the selected items could be deleted because one or more of the "
                                     "selected users "
                                     "are currently logged into the system, or were locked by another user.";
                        result = cache->DeleteUser(id, actor);
                        break;
                    case kRecordKindDefect: result = cache->DeleteDefect(id, actor); break;
                    case kRecordKindTestConfig: result = cache->DeleteTestConfig(id, actor); break;
                    case kRecordKindUserGroup: result = cache->DeleteUserGroup(id, actor); break;
                    case kRecordKindDefectFilter:
                    case kRecordKindReport: {
                        int32_t owner = 0;
                        int16_t sharing = 1;
                        // The owner decides which right is asked for, so it has to be read before
                        // the check below.
                        OwnerAndSharing(*cache, kind, id, owner, sharing);
                        const bool filter = kind == kRecordKindDefectFilter;
                        // Two conditions must hold: the right that fits the owner, and sight of
                        // the record in the list. This is where filters and reports get the
                        // visibility test that HiddenFrom leaves out for them.
                        const bool may =
                            session.HasSecurityRight(owner == actor ? (filter ? 85 : 90)
                                                                    : (filter ? 21 : 25)) &&
                            session.SightOfRecord(kind, id, AXRecordAccess::kList) != AXSight::kNoRight;
                        if (!may) {
                            // The refusal is written only while no failure has been recorded, so
                            // the text of an earlier one, such as a locked record, is kept.
                            if (response.GetStatus() == 0) {
                                response.SetStatus(kStatusSomeFailed);
                                response.SetMessageText("Not all of the selected items could be deleted due "
                                                        "to security restrictions.");
                            }
                            continue;
                        }
                        result = filter ? cache->DeleteFilter(id, actor) : cache->DeleteReport(id);
                        break;
                    }
                    case kRecordKindTask:
                        // Tasks with a negative id are not deleted through this list; the text
                        // sends the user to another list window. The test comes before the cache
                        // call, so DeleteTask is not called with such an id.
                        if (id < 0) {
                            response.SetStatus(kStatusSomeFailed);
                            response.SetMessageText("One or more tasks were not deleted because they are "
                                                    "%DFLP_L%. You must delete "
                                                    "%DFLP_L% from the %DFLS_L% list window.");
                            continue;
                        }
                        result = cache->DeleteTask(id, actor);
                        // The session's own task list is dropped whatever the result was, so that
                        // it does not go on holding a task that has just been deleted.
                        session.GetRecordLists().DropSessionList(kRecordKindTask);
                        break;
                    default: break;
                }
                if (result == 0) continue;
                SetFailure(session, response, result);
                // SetFailure has already written a status and perhaps a text. For a lock this puts
                // the wording chosen for the kind in its place, so it must come after that call.
                if (response.GetStatus() == kStatusLocked) response.SetMessageText(lockedText);
            }
            // A batch reports one common status while the text still names the cause. With three
            // ids of which one is locked, the client gets kStatusSomeFailed and the locked text;
            // with that single id alone it gets kStatusLocked.
            if (count > 1 && response.GetStatus() != 0) response.SetStatus(kStatusSomeFailed);
            // Runs once after the loop, also when some records failed, since the others may have
            // changed. The early returns above skip it because nothing has been changed by then.
            session.ProcessQueuedNotifications();
        });
}

// ====================================================================== 31

std::unique_ptr<CAXRequestResponse> HandleDuplicateRecordsRequest(CAXUserSession& session,
                                                                  CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestDuplicateRecords&>(request);
    return Run<CAXRequestResponse>(
        "HandleDuplicateRecordsRequest", "Unable to duplicate a record because the server was busy.", session,
        request, [&](CAXRequestResponse& response) {
            const int32_t kind = in.m_kind;
            CAmbrixDbCache* cache = session.GetAmbrixDbCache();
            {
                ScopedRead read(cache);
                LookupOf(session, cache);
            }
            bool allowed = true;
            switch (kind) {
                case kRecordKindUser: allowed = session.HasSecurityRight(50); break;
                case kRecordKindCustomer: allowed = session.HasSecurityRight(55); break;
                case kRecordKindDefect: allowed = session.HasSecurityRight(49); break;
                // As with deleting, either right passes here, and the owner of each record decides
                // later between 86 and 53 for filters, or 92 and 54 for reports.
                case kRecordKindDefectFilter:
                    allowed = session.HasSecurityRight(86) || session.HasSecurityRight(53);
                    break;
                case kRecordKindReport:
                    allowed = session.HasSecurityRight(92) || session.HasSecurityRight(54);
                    break;
                case kRecordKindTestConfig: allowed = session.HasSecurityRight(52); break;
                case kRecordKindUserGroup: allowed = session.HasSecurityRight(51); break;
                case kRecordKindTask: break;
                default: response.SetStatus(kStatusNotFound); return;
            }
            if (!allowed) {
                response.SetStatus(kStatusRights);
                return;
            }
            // The loop below saves to the cache, so the session gives up its read lock first. From
            // here on each read takes a short ScopedRead of its own, which must end before the
            // next save.
            session.ReleaseCacheReadLock();
            const int32_t actor = session.GetUserRecordId();
            const int32_t sessionId = session.GetSessionId();
            const int32_t count = in.m_recordIds.GetCount();
            // The status returned by SaveResultToStatus is not used; only its text is. Unlike in
            // the delete handler, a failed copy therefore gives kStatusSomeFailed even when just
            // one id was sent.
            auto fail = [&](int32_t result) {
                CAXString text;
                session.SaveResultToStatus(result, text);
                response.SetStatus(kStatusSomeFailed);
                response.SetMessageText(text.GetCString());
            };
            for (int32_t position = count; position >= 1; --position) {
                const int32_t id = in.m_recordIds.GetValueAt(position);
                // Filled in by the cache with the id of the copy. Only the filter and report case
                // goes on to use it, to find the stored copy again.
                int32_t newId = -1;
                int32_t result = 0;
                // A record the session may not see is neither read nor copied.
                if (HiddenFrom(session, kind, id)) {
                    fail(3);
                    continue;
                }
                switch (kind) {
                    case kRecordKindUser:
                    case kRecordKindCustomer:
                        result =
                            PersonOfKind(*cache, kind, id) ? cache->DuplicateUser(id, sessionId, newId) : 3;
                        break;
                    case kRecordKindDefect: {
                        // The clone is taken under the lock, and the inner block ends the lock
                        // before SaveDefect is called. A deleted defect counts as missing.
                        std::unique_ptr<CDefect> copy;
                        {
                            ScopedRead read(cache);
                            const auto* stored =
                                dynamic_cast<const CDefect*>(cache->GetDefects().FindById(id));
                            if (stored != nullptr && !stored->IsDeleted())
                                copy.reset(static_cast<CDefect*>(stored->Clone()));
                        }
                        if (!copy) {
                            result = 3;
                        } else {
                            // The clone still carries the id of its source. Setting -1 marks it as
                            // a new record; otherwise the save would be aimed at the original
                            // defect.
                            copy->SetRecordId(-1);
                            // Records how the defect came to exist, since the clone would
                            // otherwise repeat the way its source was added.
                            copy->m_addLocation = kCreatedByDuplication;
                            result = cache->SaveDefect(*copy, actor, sessionId, newId);
                        }
                        break;
                    }
                    case kRecordKindDefectFilter:
                    case kRecordKindReport: {
                        const bool filter = kind == kRecordKindDefectFilter;
                        int32_t owner = 0;
                        int16_t sharing = 1;
                        OwnerAndSharing(*cache, kind, id, owner, sharing);
                        // The right depends on the owner of the source, not of the copy. A user
                        // with 86 but not 53 can duplicate their own filter and is refused for one
                        // owned by somebody else.
                        const bool may =
                            session.HasSecurityRight(owner == actor ? (filter ? 86 : 92)
                                                                    : (filter ? 53 : 54)) &&
                            session.SightOfRecord(kind, id, AXRecordAccess::kList) != AXSight::kNoRight;
                        if (!may) {
                            response.SetStatus(kStatusSomeFailed);
                            response.SetMessageText("Not all of the selected items could be duplicated due "
                                                    "to security restrictions.");
                            continue;
                        }
                        result = filter ? cache->DuplicateFilter(id, sessionId, newId)
                                        : cache->DuplicateReport(id, sessionId, newId);
                        // Without the right to share, the copy is private.
                        if (result == 0 && sharing != kPrivateSharing &&
                            !session.HasSecurityRight(filter ? 82 : 87)) {
                            // The copy is already stored at this point, so making it private is a
                            // second edit: lock the new record, clone it, change the sharing, save
                            // and unlock. For example, a source with sharing 1, duplicated by
                            // someone without right 82 (87 for reports), ends up with sharing 3. A
                            // source that is private already skips all this.
                            CRecordLock* holder = nullptr;
                            if (!cache->ObtainRecordLock(newId, kind, actor, sessionId, &holder)) {
                                // When the lock is refused, the holder passed back belongs to this
                                // code and must be freed. Deleting it is also fine when it is
                                // still null.
                                delete holder;
                                result = 1;
                                // Leaves the switch only, so the result is reported through fail
                                // below. The release further down is skipped, as no lock was
                                // obtained.
                                break;
                            }
                            int32_t savedId = -1;
                            if (filter) {
                                std::unique_ptr<CFilter> copy;
                                {
                                    // The lock ends with this block, before the save. If the new
                                    // record is not found, copy stays empty and nothing is saved.
                                    ScopedRead read(cache);
                                    if (auto* stored =
                                            dynamic_cast<CFilter*>(cache->GetFilters().FindById(newId)))
                                        copy.reset(static_cast<CFilter*>(stored->Clone()));
                                }
                                if (copy) {
                                    copy->m_accessStatus = kPrivateSharing;
                                    result = cache->SaveFilter(*copy, sessionId, savedId);
                                }
                            } else {
                                std::unique_ptr<CReport> copy;
                                {
                                    ScopedRead read(cache);
                                    if (auto* stored =
                                            dynamic_cast<CReport*>(cache->GetReports().FindById(newId)))
                                        copy.reset(stored->Clone());
                                }
                                if (copy) {
                                    copy->m_accessStatus = kPrivateSharing;
                                    result = cache->SaveReport(*copy, sessionId, savedId);
                                }
                            }
                            // Reached whether or not the save succeeded, so the new record does
                            // not stay locked by this session.
                            cache->ReleaseRecordLock(newId, kind, sessionId);
                        }
                        break;
                    }
                    case kRecordKindTestConfig:
                        result = cache->DuplicateTestConfig(id, sessionId, newId);
                        break;
                    case kRecordKindUserGroup:
                        result = cache->DuplicateUserGroup(id, sessionId, newId);
                        break;
                    case kRecordKindTask: {
                        std::unique_ptr<CTask> copy;
                        {
                            ScopedRead read(cache);
                            const auto* stored = dynamic_cast<const CTask*>(cache->GetTasks().FindById(id));
                            if (stored != nullptr && !stored->IsDeleted())
                                copy.reset(static_cast<CTask*>(stored->Clone()));
                        }
                        if (!copy) {
                            // The id matters only once no stored task was found. A negative one
                            // gets the text that points to the other list window, with its labels
                            // filled in; any other is simply not found. Both skip the common
                            // failure handling.
                            if (id < 0) {
                                response.SetStatus(kStatusSomeFailed);
                                response.SetMessageText(
                                    ReplaceLabels(
                                        session, cache,
                                        "One or more tasks were not duplicated because they are "
                                        "%DFLP_L%. You must duplicate %DFLP_L% from the %DFLS_L% list "
                                        "window.")
                                        .c_str());
                            } else {
                                response.SetStatus(kStatusNotFound);
                            }
                            continue;
                        }
                        // As with defects, -1 makes the save create a task instead of writing to
                        // the source.
                        copy->m_recordId = -1;
                        result = cache->SaveTask(*copy, sessionId, newId);
                        break;
                    }
                    default: break;
                }
                if (result != 0) fail(result);
                // Progress messages and the check for a requested logout apply to defects only.
                // Batches of other kinds run to their end without either.
                if (kind != kRecordKindDefect) continue;
                // A message goes out at every fifth position and at the last one handled. With 20
                // defects, position 20 gives 0% and is not sent, then 15, 10, 5 and 1 give 25, 50,
                // 75 and 95%. The record just handled is not counted, so 100% does not appear, and
                // a single defect sends nothing.
                if (position % 5 == 0 || position == 1) {
                    const float done =
                        static_cast<float>(count - position) / static_cast<float>(count) * 100.0f;
                    if (done != 0.0f) {
                        char text[128];
                        // Doubled percent signs come out as single ones, so snprintf leaves
                        // %DFLM_L% in the text for ReplaceLabels to fill in afterwards.
                        std::snprintf(text, sizeof text, "Duplicating %%DFLM_L%%... %3.0f%% complete.",
                                      static_cast<double>(done));
                        // This break ends the loop over the records, not a switch. The copies made
                        // so far are kept, and their notifications are still processed below.
                        if (!SendProgress(session, response, ReplaceLabels(session, cache, text))) break;
                    }
                }
                if (Dropped(session, response)) break;
            }
            session.ProcessQueuedNotifications();
        });
}

// ====================================================================== 32

std::unique_ptr<CAXRequestResponse> HandleToggleUserCustomerRequest(CAXUserSession& session,
                                                                    CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestToggleUserCustomer&>(request);
    return Run<CAXRequestResponse>(
        "HandleToggleUserCustomerRequest", nullptr, session, request, [&](CAXRequestResponse& response) {
            const bool toCustomer = in.m_makeCustomers != 0;
            // The right depends on the direction: 65 for turning users into customers, 66 for the
            // way back.
            if (!session.HasSecurityRight(toCustomer ? 65 : 66)) {
                response.SetStatus(kStatusRights);
                return;
            }
            CAmbrixDbCache* cache = session.LookUpAmbrixDbCache();
            const int32_t sessionId = session.GetSessionId();
            for (int32_t i = in.m_recordIds.GetCount(); i >= 1; --i) {
                const int32_t id = in.m_recordIds.GetValueAt(i);
                // Visibility is tested with the kind the person should have before the change,
                // which is the opposite of the one asked for. Without a cache each id ends here,
                // so the client still gets a failure status.
                if (cache == nullptr ||
                    HiddenFrom(session, toCustomer ? kRecordKindUser : kRecordKindCustomer, id)) {
                    response.SetStatus(kStatusSomeFailed);
                    continue;
                }
                CRecordLock* holder = nullptr;
                // The lock is taken under the user kind for customers as well, since both are
                // stored in the same list. It comes before the clone, so that the copy is made
                // from a record nobody else is editing.
                if (!cache->ObtainRecordLock(id, kRecordKindUser, session.GetUserRecordId(), sessionId,
                                             &holder)) {
                    delete holder;
                    response.SetStatus(kStatusSomeFailed);
                    response.SetMessageText("Error getting DB Lock.");
                    continue;
                }
                std::unique_ptr<CUser> person;
                {
                    ScopedRead read(cache);
                    if (auto* stored = dynamic_cast<CUser*>(cache->GetUsers().FindById(id)))
                        person.reset(static_cast<CUser*>(stored->Clone()));
                }
                if (!person) {
                    response.SetStatus(kStatusSomeFailed);
                    continue;
                }
                // Only the clone changes here. The stored record stays as it was until SaveUser,
                // so a refusal in between leaves the local data untouched.
                person->IsCustomer = toCustomer ? 1 : 0;
                if (person->IsGlobal != 0) {
                    // The directory keeps the kind too, for every project that knows the person.
                    if (!MayChangeGlobalPersons(session)) {
                        response.SetStatus(kStatusRights);
                        continue;
                    }
                    CAXString text;
                    // The directory is told before the local save. If it refuses, the person is
                    // skipped, and the project does not end up with a kind that the directory did
                    // not accept.
                    const uint8_t status = SaveGlobalUser(session, *person, text);
                    if (status != 0) {
                        response.SetStatus(status);
                        response.SetMessageText(text.GetCString());
                        continue;
                    }
                }
                int32_t savedId = -1;
                const int32_t result = cache->SaveUser(*person, sessionId, savedId, false);
                // A failed save is noted and the loop goes on; persons handled before it keep
                // their new kind.
                if (result != 0) {
                    CAXString text;
                    session.SaveResultToStatus(result, text);
                    response.SetStatus(kStatusSomeFailed);
                    response.SetMessageText(text.GetCString());
                }
            }
            session.ProcessQueuedNotifications();
        });
}

// ====================================================================== 33

std::unique_ptr<CAXRequestResponse> HandleChangeActivationRequest(CAXUserSession& session,
                                                                  CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestChangeActivation&>(request);
    return Run<CAXRequestResponse>(
        "HandleChangeActivationRequest", nullptr, session, request, [&](CAXRequestResponse& response) {
            const int32_t kind = in.m_kind;
            // Only users and customers have an activation; a request for
            // records of another kind changes nothing.
            if (kind != kRecordKindUser && kind != kRecordKindCustomer) {
                response.SetStatus(kStatusInvalid);
                return;
            }
            // One right covers the whole request, chosen by its kind: 73 for users, 74 for
            // customers.
            if (!session.HasSecurityRight(kind == kRecordKindUser ? 73 : 74)) {
                response.SetStatus(kStatusRights);
                return;
            }
            CAmbrixDbCache* cache = session.LookUpAmbrixDbCache();
            if (cache == nullptr) {
                response.SetStatus(CAXUserSession::kStatusProcessingError);
                return;
            }
            const int32_t count = in.m_recordIds.GetCount();
            // All ids are checked before anything is changed. One missing person, one of the wrong
            // kind or one hidden from the session rejects the whole request, unlike the other
            // handlers here, which skip the record and go on.
            for (int32_t i = 1; i <= count; ++i) {
                if (!PersonOfKind(*cache, kind, in.m_recordIds.GetValueAt(i))) {
                    response.SetStatus(kStatusInvalid);
                    return;
                }
                // Nor is a person the session may not see.
                if (HiddenFrom(session, kind, in.m_recordIds.GetValueAt(i))) {
                    response.SetStatus(kStatusNotFound);
                    return;
                }
            }
            CDSRequestChangeActivation directory;
            // One directory request is filled during the loop and sent once after it. Mode 3 asks
            // for active; any other mode that reaches the directory asks for inactive.
            directory.m_active = in.m_activation == 3 ? 1 : 0;
            for (int32_t i = count; i >= 1; --i) {
                const int32_t id = in.m_recordIds.GetValueAt(i);
                std::unique_ptr<CUser> person = PersonOfKind(*cache, kind, id);
                // The read lock is not held between the two loops, so a person checked above may
                // have been deleted since; such a person is passed over silently.
                if (!person) continue;
                if (!session.HasSecurityRight(person->IsCustomer != 0 ? 74 : 73)) {
                    response.SetStatus(kStatusRights);
                    continue;
                }
                const int32_t mode = in.m_activation;
                // Modes 1 and 2 change only this project and go straight to ChangeUserActivation.
                // The others collect the name for the directory, and of those only mode 3 goes on
                // to the local change as well.
                if (mode != 1 && mode != 2) {
                    // Global by the person's own record: the directory's user
                    // list this server keeps may not be loaded yet (after a
                    // start or a directory outage).
                    const bool global = person->IsGlobal != 0;
                    // A person who is inactive here and not global is left out of a directory
                    // change. An inactive global one is still included.
                    if (person->Active == 0 && !global) continue;
                    // The directory's activation holds for every project that knows the person.
                    if (global && !MayChangeGlobalPersons(session)) {
                        response.SetStatus(kStatusRights);
                        continue;
                    }
                    // The name is stored with the record id, and a copy of the person is enough
                    // for it. Nothing is sent yet, so a person refused above is simply absent from
                    // the request.
                    directory.m_names.InsertAt(-1, id, person->LoginName);
                    if (mode != 3) continue;
                }
                // The second argument is the new state: true for modes 1 and 3, false for 2. For
                // example, mode 3 with two active local users collects two names and also makes
                // two calls here.
                const int32_t result = cache->ChangeUserActivation(id, mode != 2, session.GetUserRecordId());
                if (result != 0) {
                    CAXString text;
                    session.SaveResultToStatus(result, text);
                    response.SetStatus(kStatusSomeFailed);
                    response.SetMessageText(text.GetCString());
                }
            }
            // Stays empty for modes 1 and 2 and when each person was skipped, and then no
            // connection is opened.
            if (directory.m_names.GetCount() > 0) {
                CAXDirectoryServerConnection connection;
                std::unique_ptr<CAXRequestResponse> answer;
                if (connection.SendRequest(&directory, answer, {}, false, false)) {
                    CAXDirectoryServerUpdate* users = DirectoryUserCache();
                    CNVDateTime now;
                    now.SetNowUtc();
                    if (users != nullptr) {
                        // After the directory has taken the change, the server's copy of its users
                        // is brought up to date first, and the cache then gets a clone of that
                        // fresh list. In the other order the cache would receive the old
                        // activation.
                        users->PerformUpdateFromDirectoryServer(now);
                        if (CNVUserList* list = users->CloneUserList()) cache->UpdateGlobalUserList(list);
                    }
                } else {
                    // The client hears that the directory was not told, also
                    // when the request never went (no directory set up).
                    const uint8_t status = answer ? answer->GetStatus() : connection.GetStatus();
                    // The answer's own status is preferred, then that of the connection. If both
                    // amount to 0, an unreachable status takes their place, since 0 would tell the
                    // client that all went well. Local changes made in the loop remain.
                    response.SetStatus(status != 0 ? status : static_cast<uint8_t>(kDirStatusUnreachable));
                    if (answer && !answer->GetText().IsEmpty())
                        response.SetMessageText(answer->GetText().GetCString());
                    else
                        response.SetMessageText(kDirectoryNotToldText);
                }
            }
            session.ProcessQueuedNotifications();
        });
}

// ====================================================================== 123

std::unique_ptr<CAXRequestResponse> HandleDeleteDefectHistoryLogRequest(CAXUserSession& session,
                                                                        CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestDeleteDefectHistoryLog&>(request);
    return Run<CAXRequestResponse>(
        "HandleDeleteDefectHistoryLogRequest", nullptr, session, request, [&](CAXRequestResponse& response) {
            if (!session.HasSecurityRight(108)) {
                response.SetStatus(kStatusRights);
                return;
            }
            CNVDate upTo;
            // A text that cannot be read as a date ends the request before any history is deleted,
            // rather than falling back to another date.
            if (!in.m_dateText.IsEmpty() && !upTo.ParseLocaleDate(in.m_dateText.GetCString())) {
                response.SetStatus(kStatusInvalid);
                response.SetMessageText("The specified date is invalid");
                return;
            }
            // A typed text takes precedence; the date field counts only when there is no text and
            // the flag is set.
            if (in.m_dateText.IsEmpty() && in.m_dateFlag != 0) upTo = in.m_date;
            // The flag is needed in both cases: with flag 0 the limit is null even if a text was
            // parsed. The pointer refers to the local upTo, which lives until the handler's work
            // is done and so outlasts the deletions below.
            const CNVBaseDateTime* limit = in.m_dateFlag != 0 && upTo.IsSet() ? &upTo : nullptr;
            CAmbrixDbCache* cache = session.LookUpAmbrixDbCache();
            if (cache == nullptr) {
                response.SetStatus(kStatusDatabase);
                return;
            }
            auto deleteOne = [&](int32_t id, bool several) {
                const int32_t result = cache->DeleteDefectHistory(id, limit);
                if (result == 0) return;
                SetFailure(session, response, result);
                // The status set by SetFailure is replaced for a batch, while its text is kept. A
                // single defect keeps its specific status.
                if (several) response.SetStatus(kStatusSomeFailed);
            };
            // The defects with history that the session sees (closed ones
            // only, when asked), and whether it sees them all.
            auto seenWithHistory = [&](bool closedOnly, bool& restricted) {
                // Only ids are collected, and the read lock ends when the function returns. The
                // callers then delete without holding it and without keeping pointers into the
                // defect list.
                std::vector<int32_t> ids;
                ScopedRead read(cache);
                const CAXRecordVisibility visibility(*cache, &LookupOf(session, cache), session.GetViewer());
                // Tells the caller whether the returned list may be shorter than the real one,
                // which decides in scope 3 between one call for everything and single deletions.
                restricted = visibility.RestrictsDefects();
                CDefectList& defects = cache->GetDefects();
                for (int32_t i = 1; i <= defects.GetCount(); ++i) {
                    const CDefect* defect = defects.GetDefect(i);
                    if (visibility.Sees(kRecordKindDefect, defect) && (!closedOnly || defect->IsClosed()) &&
                        defect->GetHistoryCount() > 0)
                        ids.push_back(defect->GetRecordId());
                }
                return ids;
            };
            bool restricted = false;
            // Scope 1 takes the ids from the request, while 2 and 3 work them out from what the
            // session sees and ignore that list.
            switch (in.m_scope) {
                case 1: {
                    const int32_t count = in.m_defectIds.GetCount();
                    for (int32_t i = 1; i <= count; ++i) {
                        const int32_t id = in.m_defectIds.GetValueAt(i);
                        // A defect the session may not see is not there for it.
                        if (HiddenFrom(session, kRecordKindDefect, id)) {
                            SetFailure(session, response, 3);
                            if (count > 1) response.SetStatus(kStatusSomeFailed);
                            continue;
                        }
                        deleteOne(id, count > 1);
                    }
                    break;
                }
                case 2: {
                    // The closed defects (the client's "closed" choice) that have history.
                    const std::vector<int32_t> withHistory = seenWithHistory(true, restricted);
                    // The size test decides the status on failure: one matching defect reports its
                    // own, two or more report kStatusSomeFailed.
                    for (int32_t id : withHistory) deleteOne(id, withHistory.size() > 1);
                    break;
                }
                case 3: {
                    // Every defect's, as far as the session sees them.
                    const std::vector<int32_t> withHistory = seenWithHistory(false, restricted);
                    // The single call covers defects the session cannot see too, so it is allowed
                    // only for an unrestricted session. A restricted one that sees four defects,
                    // three of them with history, gets three separate deletions instead.
                    if (!restricted) {
                        SetFailure(session, response, cache->DeleteAllDefectHistory(limit));
                        break;
                    }
                    for (int32_t id : withHistory) deleteOne(id, withHistory.size() > 1);
                    break;
                }
                // An unknown scope deletes nothing and is reported as a failure.
                default: SetFailure(session, response, 1); break;
            }
            session.ProcessQueuedNotifications();
        });
}

// Has to run before the first request of these types arrives, as this is what connects each type
// to its handler. The pairs must match, because the handlers cast the request without checking it.
void RegisterRecordBatchHandlers() {
    CAXUserSession::RegisterHandler(kAXTypeDeleteRecords, HandleDeleteRecordsRequest);
    CAXUserSession::RegisterHandler(kAXTypeDuplicateRecords, HandleDuplicateRecordsRequest);
    CAXUserSession::RegisterHandler(kAXTypeToggleUserCustomer, HandleToggleUserCustomerRequest);
    CAXUserSession::RegisterHandler(kAXTypeChangeActivation, HandleChangeActivationRequest);
    CAXUserSession::RegisterHandler(kAXTypeDeleteDefectHistoryLog, HandleDeleteDefectHistoryLogRequest);
}
