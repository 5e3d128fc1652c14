/*
 * Answers a client's requests to open, save and unlock single records, and to note where custom
 * fields are placed. Each handler does its work in a function handed to Run and reaches the
 * records through the session's database cache. An edit goes through three calls in turn: opening
 * takes the record lock and sends the record (for persons and groups with a stamp), saving checks
 * the sent copy and writes it through the cache, and unlocking gives the lock back. Rights and
 * visibility are tested both on opening and on saving. RegisterRecordItemHandlers must have run
 * before a session can be given these requests.
 */
#include "server/session/record_item_handlers.h"

#include <ctime>

#include "messages/ax_custom_field_messages.h"
#include "messages/ax_record_list_messages.h"
#include "model/defect.h"
#include "model/filter.h"
#include "model/group.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/record_lock.h"
#include "model/report.h"
#include "model/task.h"
#include "model/test_config.h"
#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/session/config_handler_util.h"
#include "server/session/handler_frame.h"
#include "server/session/record_edit_handlers.h"
#include "server/session/record_limits.h"
#include "server/session/record_page_data.h"
#include "server/session/record_save_checks.h"
#include "server/session/user_session.h"
#include "server/session/user_session_mgr.h"

using namespace handler_frame;

namespace {


// The value lists whose desktop edit may hold the whole-database lock, and 'cudf'.
bool TakesDatabaseLock(int32_t code) {
    // HandleUnlockItemToTrackRequest asks this to decide whether giving back one lock also gives
    // back the database lock; a code missing here leaves the database lock held until the session
    // releases everything.
    static constexpr int32_t kCodes[] = {AXFourCC("comp"), AXFourCC("fres"), AXFourCC("prio"),
                                         AXFourCC("prod"), AXFourCC("reso"), AXFourCC("rpro"),
                                         AXFourCC("sevr"), AXFourCC("stat"), AXFourCC("type"),
                                         AXFourCC("usta"), AXFourCC("vrsn"), AXFourCC("cudf")};
    for (int32_t c : kCodes)
        if (c == code) return true;
    return false;
}

// Whether the person has no desktop or web session in this project.
bool HasNoSession(CAXUserSession& session, int32_t userId) {
    // With no session manager to ask, the person counts as having no session. Only sessions on
    // this session's own database are looked for, so the same person working in another project
    // does not count.
    auto* mgr = dynamic_cast<CAXUserSessionMgr*>(session.GetSessionRegistry());
    return mgr == nullptr ||
           mgr->FindUserSessionUsingUserRecordID(userId, session.GetDatabaseId(), true, true, true) == 0;
}

// Whether the record is of the class (and, for persons, the kind) of the code.
bool RecordFitsCode(const CItemToTrack& record, int32_t code) {
    // The save handler casts the record with static_cast by its code, which is defined only
    // because this check by dynamic_cast came first. A kind without a case here never fits and is
    // refused.
    switch (code) {
        case kRecordKindUser:
        case kRecordKindCustomer: {
            const auto* person = dynamic_cast<const CUser*>(&record);
            // Users and customers share one class, so the flag must agree with the code as well. A
            // person with IsCustomer 1 under kRecordKindUser gives true == false and does not fit;
            // under kRecordKindCustomer it gives true == true and does.
            return person != nullptr && (person->IsCustomer != 0) == (code == kRecordKindCustomer);
        }
        case kRecordKindDefect: return dynamic_cast<const CDefect*>(&record) != nullptr;
        case kRecordKindDefectFilter: return dynamic_cast<const CFilter*>(&record) != nullptr;
        case kRecordKindReport: return dynamic_cast<const CReport*>(&record) != nullptr;
        case kRecordKindTestConfig: return dynamic_cast<const CSystem*>(&record) != nullptr;
        case kRecordKindTask: return dynamic_cast<const CTask*>(&record) != nullptr;
        case kRecordKindUserGroup: return dynamic_cast<const CUserGroup*>(&record) != nullptr;
        default: return false;
    }
}

// Who saved the record last and when: the cache's note since the server
// started, else for a group the one its change stamp keeps on disk.
void SetLastSave(CAmbrixDbCache& cache, int32_t code, int32_t id, CAXRequestGetItemToTrackResp& response) {
    // A user id of 0 stands for no known save. Only a group then falls back to its change stamp;
    // for the other kinds the response keeps 0 and an empty date.
    CNorvaneDbCache::LastSave last = cache.LastSaveOf(code, id);
    if (last.userId == 0 && code == kRecordKindUserGroup) {
        const CChangeStamps::Entry stamp = cache.GetChangeStamp(code, id);
        last = CNorvaneDbCache::LastSave{stamp.userId, stamp.when};
    }
    response.m_savedBy = last.userId;
    // Cleared before the early return, so an unknown or unconvertible time leaves an empty date.
    // The user id set above stays even when only the time is missing.
    response.m_savedAt.Clear();
    std::tm parts{};
    if (last.userId == 0 || last.when <= 0 || gmtime_r(&last.when, &parts) == nullptr) return;
    // The time is sent in UTC. std::tm counts years from 1900 and months from 0, so tm_year 125
    // and tm_mon 2 become 2025 and 3, while the day of the month already starts at 1.
    response.m_savedAt.Set(static_cast<int16_t>(parts.tm_year + 1900), static_cast<int16_t>(parts.tm_mon + 1),
                           static_cast<int16_t>(parts.tm_mday), static_cast<int16_t>(parts.tm_hour),
                           static_cast<int16_t>(parts.tm_min), static_cast<int16_t>(parts.tm_sec));
}

// What a refused save of a person names: "the details of the user Ann
// Lee" (a customer's: "of the customer"), by its stored record.
std::string PersonForTexts(CAmbrixDbCache& cache, int32_t userId) {
    // Takes its own read of the cache, so the save handler calls it after the block of its checks
    // has ended. The text is built before the read ends because the person belongs to the cache.
    ScopedRead read(&cache);
    const auto* person = dynamic_cast<const CUser*>(cache.GetUsers().FindById(userId));
    std::string text = person != nullptr && person->IsCustomer != 0 ? "the details of the customer"
                                                                     : "the details of the user";
    // A person who is no longer found is still named, as "the details of the user" without a name,
    // so the refusal text is never empty.
    if (person != nullptr) {
        CAXString name;
        person->GetFullName(name);
        if (!name.IsEmpty()) text += std::string(" ") + name.GetCString();
    }
    return text;
}

}  // namespace

// ====================================================================== 62

std::unique_ptr<CAXRequestResponse> HandleGetItemToTrackRequest(CAXUserSession& session,
                                                                CAXRequest& request) {
    // The cast is unchecked: it relies on RegisterRecordItemHandlers having tied this handler to
    // the type code of this request class.
    const auto& in = static_cast<const CAXRequestGetItemToTrack&>(request);
    return Run<CAXRequestGetItemToTrackResp>(
        "HandleGetItemToTrackRequest", "Unable to get a record because the server was busy.", session,
        request, [&](CAXRequestGetItemToTrackResp& response) {
            const int32_t code = in.m_kind;
            CAmbrixDbCache* cache = session.GetAmbrixDbCache();
            if (cache == nullptr) {
                response.SetStatus(kStatusDatabase);
                return;
            }
            // A kind the session has no list for is turned away here, before a record lock could
            // be taken for it.
            if (session.GetCacheList(code) == nullptr) {
                response.SetStatus(kStatusDatabase);
                return;
            }
            // A record is sent only to a session whose window for its kind
            // may show it (viewed with the view right, edited with the edit
            // right); the user's own record always is.
            const bool own = (code == kRecordKindUser || code == kRecordKindCustomer) &&
                             in.m_recordId == session.GetUserRecordId();
            // The user's own record skips both tests. A kind without a list index skips only the
            // first and must still pass MayOpenRecordOfKind, which is asked about editing or
            // viewing as the request wants.
            if (!own && ((CAXSessionLists::KindIndex(code) >= 0 &&
                          !session.GetRecordLists().HasAnyRightOfKind(code)) ||
                         !session.MayOpenRecordOfKind(code, in.m_forEditing != 0))) {
                response.SetStatus(kStatusRights);
                return;
            }
            // A record the session may not see is neither sent nor locked:
            // one its group keeps from it is answered as missing; another
            // user's private filter or report, or one the session may not read
            // (or edit) by its rights, with the rights status.
            const AXRecordAccess access =
                in.m_forEditing != 0 ? AXRecordAccess::kEdit : AXRecordAccess::kRead;
            const bool seenUnderCode = CAXSessionLists::KindIndex(code) >= 0;
            if (seenUnderCode) {
                // Tested before the lock is asked for, so a record that may not be seen is not
                // even locked for a moment. The same question is put again below, once the read is
                // held.
                const AXSight sight = session.SightOfRecord(code, in.m_recordId, access);
                if (sight != AXSight::kSeen) {
                    response.SetStatus(sight == AXSight::kNoRight ? kStatusRights : kStatusNotFound);
                    return;
                }
            }
            bool locked = false;
            if (in.m_forEditing != 0) {
                // The session lets go of its cache read lock before asking for the record lock, so
                // it does not hold the one while obtaining the other. From here until the read
                // below the cache may change, which is why the record is looked up afresh there.
                session.ReleaseCacheReadLock();
                CRecordLock* holder = nullptr;
                locked = cache->ObtainRecordLock(in.m_recordId, code, session.GetUserRecordId(),
                                                 session.GetSessionId(), &holder);
                // Two failures are told apart by the holder. Without one the lock could not be
                // obtained for some other reason and the request ends; with one, somebody has the
                // record, and it is still sent, along with the lock that names the holder.
                if (!locked) {
                    if (holder == nullptr) {
                        response.SetStatus(kStatusDatabase);
                        return;
                    }
                    Own(response.m_lock, holder);
                }
            }
            // Held to the end of the handler, unless the record turns out missing: the record, its
            // group and its stamp must belong to the same state of the cache, and the response
            // points at cached objects until it is written.
            ScopedRead read(cache);
            CAXLookup& lookup = LookupOf(session, cache);
            const CAXRecordVisibility visibility(*cache, &lookup, session.GetViewer());
            CItemToTrackList* list = session.GetCacheList(code);
            CItemToTrack* record = list != nullptr ? list->FindById(in.m_recordId) : nullptr;
            // Looked at again under this read: a save may have come since.
            if (seenUnderCode && !visibility.Sees(code, record, access)) record = nullptr;
            // A deleted record, one of the wrong class and one that went out of sight since the
            // first test are all answered as missing, so the client cannot tell these cases apart.
            if (record == nullptr || record->IsDeleted() || !RecordFitsCode(*record, code)) {
                // The read ends before the record lock is given back, keeping to the order used
                // when obtaining it. The lock is released only if this request took it; one held
                // by somebody else is merely dropped from the response.
                read.Release();
                // A lock taken for a record that is not there is given back.
                if (locked) cache->ReleaseRecordLock(in.m_recordId, code, session.GetSessionId());
                response.m_lock.Drop();
                response.SetStatus(kStatusNotFound);
                return;
            }
            response.m_kind = code;
            // A person is sent as a copy made for the client, with kUnchangedPassword handed to
            // the copying, and not as the cached object. The response owns that copy, whereas
            // other kinds are only pointed at.
            if (auto* person = dynamic_cast<CUser*>(record)) {
                Own(response.m_record,
                    static_cast<CItemToTrack*>(
                        CopyPersonForClient(session, *person, CNVUser::kUnchangedPassword).release()));
                response.m_notLoggedIn = HasNoSession(session, person->GetRecordId()) ? 1 : 0;
                // The person's group goes with it as the session may see
                // groups (its own user's always).
                auto* group = dynamic_cast<CUserGroup*>(cache->GetUserGroups().FindById(person->idUsrGroup));
                // A group the session may not see is simply left out; the person is sent all the
                // same.
                if (group != nullptr && (own || visibility.Sees(kRecordKindUserGroup, group)))
                    response.m_group.Point(group);
                if (person->IsCustomer != 0)
                    Own(response.m_history,
                        BuildCustomerDefectList(*cache, lookup, visibility, person->GetRecordId()));
            } else {
                response.m_record.Point(record);
            }
            // A group's and a person's editor keeps the stamp it read, and
            // its save is compared with it (read under the same read lock as
            // the record, which a save changes only under the write lock).
            if (code == kRecordKindUserGroup || code == kRecordKindUser || code == kRecordKindCustomer)
                response.m_stamp = config_handlers::StampOf(*cache, code == kRecordKindCustomer ? kRecordKindUser : code,
                                                            record->GetRecordId());
            // A record that does not name its editor comes with who saved it
            // last, so that an editor whose copy that save made old can be
            // told who it was.
            if (code != kRecordKindDefect) SetLastSave(*cache, code, record->GetRecordId(), response);
            // The response still points at records that belong to the cache, so it has to be
            // written here, while the read is held. Moved past the end of this function, it would
            // read objects that a save may have changed or removed.
            WriteBorrowedNow(session, response);
        });
}

// ====================================================================== 63

std::unique_ptr<CAXRequestResponse> HandleSaveItemToTrackRequest(CAXUserSession& session,
                                                                 CAXRequest& request) {
    // Not const, unlike in the other handlers: the checks correct the sent record in place, such
    // as the owner of a filter, and that same object is then saved.
    auto& in = static_cast<CAXRequestSaveItemToTrack&>(request);
    return Run<CAXRequestResponse>(
        "HandleSaveItemToTrackRequest", "Unable to save a record because the server was busy.", session,
        request, [&](CAXRequestResponse& response) {
            const int32_t code = in.m_kind;
            CAmbrixDbCache* cache = session.GetAmbrixDbCache();
            CItemToTrack* record = in.m_record.object;
            const int32_t userId = session.GetUserRecordId();
            const int32_t sessionId = session.GetSessionId();
            const CUser* storedPerson = nullptr;
            CAXString storedLogin;
            {
                // All checks share this read, and its block ends before the saves, since a save
                // changes records under the write lock. Pointers into the cache found here, such
                // as storedPerson, must not be used after the block.
                ScopedRead read(cache);
                // The lookup is refreshed first because both the validation and the visibility
                // test below work with it; if that fails, Busy ends the request before anything is
                // checked or written.
                if (cache == nullptr || !session.RefreshLookup(cache)) throw Busy{};
                CAXLookup& lookup = session.GetLookup();
                if (record != nullptr) {
                    CAXString text;
                    const bool existing = record->GetRecordId() != -1;
                    bool valid = record->ValidateRecord(text, &lookup, existing, &session.GetFieldSecurity());
                    // Lengths are checked only once the record is otherwise valid, so the text
                    // sent back tells of the first failure and is not overwritten by a second one.
                    if (valid) valid = CheckTextLengths(*record, &lookup, text);
                    if (!valid) {
                        response.SetStatus(kStatusInvalid);
                        response.SetMessageText(text.GetCString());
                        return;
                    }
                }
                if (record == nullptr) {
                    response.SetStatus(kStatusDatabase);
                    return;
                }
                // The static_casts below depend on this test. It also stops kinds that no case
                // handles, so they are answered as invalid before rights are looked at.
                if (!RecordFitsCode(*record, code)) {
                    response.SetStatus(kStatusInvalid);
                    return;
                }
                const bool isNew = record->GetRecordId() == -1;
                // A stored record the session may not see is not written:
                // one its group keeps from it is answered as missing.
                if (!isNew) {
                    // Starts as hidden, so that a record for which Find reports nothing is refused
                    // as missing rather than let through.
                    AXSight sight = AXSight::kHidden;
                    CAXRecordVisibility(*cache, &lookup, session.GetViewer())
                        .Find(code, record->GetRecordId(), AXRecordAccess::kEdit, &sight);
                    if (sight != AXSight::kSeen) {
                        response.SetStatus(sight == AXSight::kNoRight ? kStatusRights : kStatusNotFound);
                        return;
                    }
                }
                bool allowed = false;
                switch (code) {
                    case kRecordKindUser:
                    case kRecordKindCustomer: {
                        const bool customer = code == kRecordKindCustomer;
                        const bool own = record->GetRecordId() == userId;
                        // Users may save their own record without either right. For a new person
                        // only the right to add counts, as there is no stored record that could be
                        // their own.
                        allowed = isNew ? session.HasSecurityRight(customer ? 56 : 5)
                                        : own || session.HasSecurityRight(customer ? 58 : 7);
                        if (!isNew) {
                            storedPerson =
                                dynamic_cast<const CUser*>(cache->GetUsers().FindById(record->GetRecordId()));
                            if (storedPerson == nullptr) {
                                response.SetStatus(kStatusNotFound);
                                return;
                            }
                            // Kept outside the block because CheckGlobalLoginFree needs the login
                            // from before this save after the read has ended. For a new person it
                            // stays empty.
                            storedLogin = storedPerson->LoginName;
                        }
                        if (allowed) {
                            CAXString why;
                            // The value is the status to answer with, and 0 lets the save go on.
                            // The text is optional, so a refusal may carry a status alone.
                            const uint8_t refused =
                                CheckPersonChange(session, *cache, *static_cast<CUser*>(record), storedPerson, why);
                            if (refused != 0) {
                                response.SetStatus(refused);
                                if (!why.IsEmpty()) response.SetMessageText(why.GetCString());
                                return;
                            }
                        }
                        break;
                    }
                    case kRecordKindDefect: {
                        allowed = session.HasSecurityRight(isNew ? 1 : 3);
                        const auto& defect = static_cast<const CDefect&>(*record);
                        // The client lets a user edit a closed defect only with right
                        // 39, and one assigned to somebody else only with right 117.
                        if (allowed && !isNew) {
                            const auto* stored = dynamic_cast<const CDefect*>(
                                cache->GetDefects().FindById(defect.GetRecordId()));
                            // The stored defect is asked, not the sent one, so a request cannot
                            // gain the right by changing the state or the assignment in its own
                            // copy.
                            allowed = stored == nullptr || stored->CanEdit(session.GetSecurity(), userId);
                        }
                        // Nor does it offer events the user's group may not enter.
                        for (int32_t i = 1; allowed && i <= defect.GetEventCount(); ++i) {
                            // Events count from 1. Only those being added are tested: not yet
                            // stored (record id -1), not deleted and not generated by another
                            // event. With two stored events and one new one, only the third can
                            // refuse the save, so a defect stays editable when its older events
                            // are of a restricted kind.
                            const CNVEvent* event = defect.GetEventAt(i);
                            if (event != nullptr && event->GetRecordId() == -1 && !event->IsDeleted() &&
                                event->m_generatedBy == 0 &&
                                !session.IsEventNotRestricted(event->m_definitionId))
                                allowed = false;
                        }
                        break;
                    }
                    case kRecordKindDefectFilter:
                    case kRecordKindReport: {
                        // The owner is the stored record's (a new one's is the user's),
                        // whatever the request says; another user's private one is
                        // not there for this session.
                        const bool filter = code == kRecordKindDefectFilter;
                        // A reference into the record that will be saved, so the assignments below
                        // decide what is stored as owner as well as which right is asked for.
                        int32_t& owner = filter ? static_cast<CFilterBase&>(*record).m_owner
                                                : static_cast<CReport&>(*record).m_owner;
                        if (isNew) {
                            owner = userId;
                            allowed = session.HasSecurityRight(filter ? 18 : 22);
                            break;
                        }
                        const CItemToTrack* stored = session.GetCacheList(code)->FindById(record->GetRecordId());
                        if (stored == nullptr || stored->IsDeleted()) {
                            response.SetStatus(kStatusNotFound);
                            return;
                        }
                        owner = filter ? static_cast<const CFilterBase&>(*stored).m_owner
                                       : static_cast<const CReport&>(*stored).m_owner;
                        const bool own = owner == userId;
                        // Judged by the owner just taken from the stored record. If user 7 sends a
                        // filter with owner 7 but the stored one belongs to user 9, owner becomes
                        // 9, own is false and right 20 is needed instead of 84.
                        allowed = session.HasSecurityRight(filter ? (own ? 84 : 20) : (own ? 89 : 24));
                        break;
                    }
                    case kRecordKindTestConfig: allowed = session.HasSecurityRight(isNew ? 14 : 16); break;
                    case kRecordKindTask: allowed = session.HasSecurityRight(isNew ? 42 : 44); break;
                    case kRecordKindUserGroup: allowed = session.HasSecurityRight(isNew ? 9 : 11); break;
                    default: break;
                }
                if (!allowed) {
                    response.SetStatus(kStatusRights);
                    return;
                }
                // Runs last, as it is of use only for a defect the user may save at all. It fills
                // in the response itself when it refuses, hence the bare return.
                if (code == kRecordKindDefect &&
                    !DefectSaveAllowed(session, cache->GetWorkflow(), static_cast<CDefect&>(*record),
                                       SaveTextForm::kLines, response))
                    return;
            }

            // Stays 0 when a case below refuses by itself and breaks out, so that only a failure
            // of the cache's save is reported at the end.
            int32_t result = 0;
            int32_t savedId = -1;
            switch (code) {
                case kRecordKindUser:
                case kRecordKindCustomer: {
                    auto& user = static_cast<CUser&>(*record);
                    // Looked up only when the client asked for it; otherwise false goes to
                    // SaveUser, whether or not the person has a session.
                    const bool notLoggedIn =
                        in.m_checkSession != 0 && HasNoSession(session, user.GetRecordId());
                    if (user.IsGlobal != 0) {
                        CAXString text;
                        uint8_t status = CheckGlobalLoginFree(user, storedLogin, text);
                        // SaveGlobalUser runs only if the login was found free. A failure in
                        // either step leaves the switch before the project's own record is
                        // written.
                        if (status == 0) status = SaveGlobalUser(session, user, text);
                        if (status != 0) {
                            response.SetStatus(status);
                            response.SetMessageText(text.GetCString());
                            break;
                        }
                    }
                    // A copy read before another save of the person never replaces it.
                    if (user.GetRecordId() != -1 &&
                        !config_handlers::SaveMayReplace(session, *cache, response, kRecordKindUser, in.m_stamp,
                                                         PersonForTexts(*cache, user.GetRecordId()).c_str(),
                                                         user.GetRecordId()))
                        break;
                    result = cache->SaveUser(user, sessionId, savedId, notLoggedIn);
                    // The session keeps display settings of its own, so after users save
                    // themselves these are brought in line with the stored record. Without this
                    // the session would go on with the old ones.
                    if (result == 0 && user.GetRecordId() == userId) {
                        // The read of the checks ended long before, and the user's record belongs
                        // to the cache, so it is read under a new one.
                        ScopedRead read(cache);
                        const CUser* self = session.GetUserRecord();
                        if (self != nullptr && self->GetDisplaySettings() != nullptr)
                            self->GetDisplaySettings()->CopyTo(session.GetDisplaySettings());
                    }
                    break;
                }
                case kRecordKindDefect:
                    result = cache->SaveDefect(static_cast<CDefect&>(*record), userId, sessionId, savedId);
                    break;
                case kRecordKindDefectFilter:
                    result = cache->SaveFilter(static_cast<CFilter&>(*record), sessionId, savedId);
                    break;
                case kRecordKindReport:
                    result = cache->SaveReport(static_cast<CReport&>(*record), sessionId, savedId);
                    break;
                case kRecordKindTestConfig:
                    result = cache->SaveTestConfig(static_cast<CSystem&>(*record), sessionId, savedId);
                    break;
                case kRecordKindTask:
                    result = cache->SaveTask(static_cast<CTask&>(*record), sessionId, savedId);
                    break;
                case kRecordKindUserGroup: {
                    // A copy read before another save of the group never replaces it.
                    const int32_t groupId = record->GetRecordId();
                    // A new group has no stored version to be compared with, so the stamp matters
                    // only for an existing one. When the save may not replace it, SaveMayReplace
                    // has been given the response to fill in and nothing is written.
                    if (groupId != -1 &&
                        !config_handlers::SaveMayReplace(
                            session, *cache, response, code, in.m_stamp,
                            config_handlers::GroupForTexts(*cache, groupId).c_str(), groupId))
                        break;
                    result = cache->SaveUserGroup(static_cast<CUserGroup&>(*record), sessionId, savedId);
                    break;
                }
                default: break;
            }
            // A status set in the switch is more exact than anything derived from the result, so
            // it is not overwritten.
            if (result != 0 && response.GetStatus() == 0) ReportSaveResult(session, response, result);
            // Also reached when the switch refused the save; the refusals of the checks above
            // return before it.
            session.ProcessChangeNotificationsForNonWebSession();
        });
}

// ====================================================================== 67

std::unique_ptr<CAXRequestResponse> HandleUnlockItemToTrackRequest(CAXUserSession& session,
                                                                   CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestUnlockItemToTrack&>(request);
    return Run<CAXRequestResponse>("HandleUnlockItemToTrackRequest", nullptr, session, request,
                                   [&](CAXRequestResponse&) {
                                       CAmbrixDbCache* cache = session.GetAmbrixDbCache();
                                       if (cache != nullptr) {
                                           // Let go before the locks are given back, as the
                                           // opening handler does before it takes one.
                                           session.ReleaseCacheReadLock();
                                           const int32_t sessionId = session.GetSessionId();
                                           // Kind and id both 0 ask for everything: all record
                                           // locks of this session and its database lock. A single
                                           // nonzero value means one lock, so kind 'prio' with id
                                           // 0 releases just that lock and, being in the list of
                                           // TakesDatabaseLock, the database lock too.
                                           if (in.m_kind != 0 || in.m_recordId != 0) {
                                               cache->ReleaseRecordLock(in.m_recordId, in.m_kind, sessionId);
                                               if (TakesDatabaseLock(in.m_kind))
                                                   cache->ReleaseDatabaseLockRecordForSession(sessionId);
                                           } else {
                                               cache->ReleaseSessionRecordLocks(sessionId);
                                               cache->ReleaseDatabaseLockRecordForSession(sessionId);
                                           }
                                       }
                                       session.ProcessChangeNotificationsForNonWebSession();
                                   });
}

// ====================================================================== 239

std::unique_ptr<CAXRequestResponse> HandleUpdateCustomFieldsOptionsRequest(CAXUserSession& session,
                                                                           CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestUpdateCustomFieldsOptions&>(request);
    return Run<CAXRequestResponse>("HandleUpdateCustomFieldsOptionsRequest", nullptr, session, request,
                                   [&](CAXRequestResponse&) {
                                       CAmbrixDbCache* cache = session.GetAmbrixDbCache();
                                       // The placement is noted only for the user who holds the
                                       // database lock; for others it is dropped without an error
                                       // status. The test against 0 matters because a user id of 0
                                       // would otherwise equal a lock owner of 0.
                                       if (cache != nullptr && session.GetUserRecordId() != 0 &&
                                           cache->GetDatabaseLockOwner() == session.GetUserRecordId()) {
                                           CAXRecordEditState& state = session.GetRecordEditState();
                                           // The option is kept in the session's edit state and
                                           // not written to the database here. The flag is cleared
                                           // along with it, and the two must be set together.
                                           state.m_customFieldPlacement = in.m_option;
                                           state.m_customFieldPlacementUnread = false;
                                       }
                                       // Done whether or not the option was taken.
                                       session.ReleaseCacheReadLock();
                                   });
}

// Each handler casts its request without a check, so a type code must be paired with the handler
// written for its class; a swapped pair would compile and then read the wrong object.
void RegisterRecordItemHandlers() {
    CAXUserSession::RegisterHandler(kAXTypeGetItemToTrack, HandleGetItemToTrackRequest);
    CAXUserSession::RegisterHandler(kAXTypeSaveItemToTrack, HandleSaveItemToTrackRequest);
    CAXUserSession::RegisterHandler(kAXTypeUnlockItemToTrack, HandleUnlockItemToTrackRequest);
    CAXUserSession::RegisterHandler(kAXTypeUpdateCustomFieldsOptions, HandleUpdateCustomFieldsOptionsRequest);
}
