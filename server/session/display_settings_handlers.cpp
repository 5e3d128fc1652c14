/*
 * Answers the requests that read or change how a user's lists look and how the program behaves for
 * that user: columns, sorting, list windows, general settings, the own password and the selected
 * records. Each handler passes its body to Run and reports a refusal as a status in the response.
 * The preferences work on the session's editing slot: a load puts the own user record there, an
 * update changes that record only, and a save carries the permitted parts into a clone of the
 * stored record and empties the slot. The session's cache read lock is given back before the cache
 * saves.
 */
#include "server/session/display_settings_handlers.h"

#include <vector>

#include "messages/ax_defect_messages.h"
#include "messages/ax_people_messages.h"
#include "messages/ax_record_list_messages.h"
#include "model/defect_workflow.h"
#include "model/display_settings.h"
#include "model/field_security.h"
#include "model/filter.h"
#include "model/record_kinds.h"
#include "model/record_lock.h"
#include "model/report.h"
#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/session/handler_frame.h"
#include "server/session/record_edit_handlers.h"
#include "server/session/user_session.h"
#include "server/session/web_rights.h"

using namespace handler_frame;

namespace {

constexpr uint8_t kStatusProcessing = CAXUserSession::kStatusProcessingError;
constexpr uint8_t kStatusRecordLocked = CAXUserSession::kStatusRecordLocked;

// Right 116: the user may change the columns of their own lists.
constexpr int32_t kRightOwnColumns = 116;

// HandleSaveDisplaySettingsRequest uses this to choose where a single list window goes: for such a
// session into the session's own settings, for any other into the user's stored ones.
bool IsAddInLike(const CAXUserSession& session) {
    return session.HasFlag(CAXSession::kFlagAddIn) || session.HasFlag(CAXSession::kFlagTestTool);
}

// Saves one kind's list window of the session's settings for the user: 0, or 1.
int32_t SaveKindSettings(CAXUserSession& session, int32_t kind) {
    CAmbrixDbCache* cache = session.GetAmbrixDbCache();
    CListWindowAttribute* window = session.GetDisplaySettings().GetWindowAttribute(kind);
    // A missing cache or an unknown kind gives 1, the failure result, before any lock is touched.
    if (cache == nullptr || window == nullptr) return 1;
    // The save changes the cache, so the session gives back its read lock first. The window can
    // still be used afterwards because it belongs to the session's settings and not to the cache.
    session.ReleaseCacheReadLock();
    return cache->SaveUserDisplaySetting(session.GetUserRecordId(), kind, *window);
}

// The session's settings again from the cached user.
void ReloadDisplaySettings(CAXUserSession& session, CAmbrixDbCache& cache) {
    // The lock covers both the lookup and the copy, as the user record belongs to the cache. When
    // the user or its settings are missing, the session keeps the settings it has.
    ScopedRead read(&cache);
    const CUser* self = session.GetUserRecord();
    if (self != nullptr && self->GetDisplaySettings() != nullptr)
        self->GetDisplaySettings()->CopyTo(session.GetDisplaySettings());
}

// The session's own user record in the editing slot, with display settings.
CUser* OwnUserInSlot(CAXUserSession& session) {
    // Null unless a user record is under edit, it is the session's own, and it has display
    // settings. Callers rely on the last point and use GetDisplaySettings() without testing it.
    if (session.GetEditCode() != kRecordKindUser) return nullptr;
    auto* user = dynamic_cast<CUser*>(session.GetEditingRecord(kRecordKindUser, session.GetUserRecordId()));
    return user != nullptr && user->GetDisplaySettings() != nullptr ? user : nullptr;
}

}  // namespace

// ====================================================================== 22

std::unique_ptr<CAXRequestResponse> HandleSaveColumnHeadingsRequest(CAXUserSession& session,
                                                                    CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestSaveColumnHeadings&>(request);
    return Run<CAXRequestResponse>(
        "HandleSaveColumnHeadingsRequest", nullptr, session, request, [&](CAXRequestResponse& response) {
            if (!session.HasSecurityRight(kRightOwnColumns)) {
                response.SetStatus(kStatusRights);
                return;
            }
            CAXSessionLists& lists = session.GetRecordLists();
            CListWindowAttribute* window = lists.GetWindowSettings(in.m_kind);
            // Tested before the first change, so a kind without a window leaves columns and
            // sorting as they were.
            if (window == nullptr) {
                response.SetStatus(kStatusInvalid);
                return;
            }
            lists.SetColumns(in.m_kind, in.m_columns);
            window->m_primarySort = in.m_primarySort;
            window->m_secondarySort = in.m_secondarySort;
            window->m_listSetting = in.m_listSetting;
            // Only a web-like session that sends an id list replaces the window's ids; in every
            // other case the ids it has are kept.
            if (session.IsWebLike() && in.m_ids.object != nullptr) {
                // The old ids are all removed from position 1 on before the new ones are appended,
                // or the two lists would run together. Positions count from 1, so three ids are
                // read at 1, 2 and 3.
                window->m_ids.RemoveItems(static_cast<uint32_t>(window->m_ids.GetCount()), 1);
                for (int32_t i = 1; i <= in.m_ids.object->GetCount(); ++i)
                    window->m_ids.AppendValue(in.m_ids.object->GetValueAt(i));
            }
            ReportSaveResult(session, response, SaveKindSettings(session, in.m_kind));
            // Dropped whatever the save returned: the session's window has changed already, and a
            // list made with the old columns and sorting would no longer fit it.
            lists.DropSessionList(in.m_kind);
        });
}

// ====================================================================== 23

std::unique_ptr<CAXRequestResponse> HandleSortOnColumnRequest(CAXUserSession& session, CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestSortOnColumn&>(request);
    return Run<CAXRequestResponse>(
        "HandleSortOnColumnRequest", nullptr, session, request, [&](CAXRequestResponse& response) {
            CAXSessionLists& lists = session.GetRecordLists();
            CListWindowAttribute* window = lists.GetWindowSettings(in.m_kind);
            if (window == nullptr || lists.GetColumns(in.m_kind) == nullptr) {
                response.SetStatus(kStatusInvalid);
                return;
            }
            // Asking for the current sort column again flips the direction; another column starts
            // at 1. From column 4 in direction 1, a request for 4 gives direction 2, and a request
            // for 7 after that gives column 7 in direction 1. The secondary sort is not touched.
            if (window->m_primarySort == in.m_column) {
                window->m_sortDirection = window->m_sortDirection == 1 ? 2 : 1;
            } else {
                window->m_primarySort = in.m_column;
                window->m_sortDirection = 1;
            }
            ReportSaveResult(session, response, SaveKindSettings(session, in.m_kind));
            lists.DropSessionList(in.m_kind);
        });
}

// ====================================================================== 124

std::unique_ptr<CAXRequestResponse> HandleSetDefectHistorySortColumnRequest(CAXUserSession& session,
                                                                            CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestSetDefectHistorySortColumn&>(request);
    return Run<CAXRequestResponse>("HandleSetDefectHistorySortColumnRequest", nullptr, session, request,
                                   [&](CAXRequestResponse& response) {
                                       // Columns 1 to 3 are accepted; 0 or 4 is refused and leaves
                                       // the present sorting alone.
                                       if (in.m_column < 1 || in.m_column > 3) {
                                           response.SetStatus(kStatusInvalid);
                                           return;
                                       }
                                       // This sorting is kept in the session's edit state and
                                       // nothing here saves it, unlike the list sorting of request
                                       // 23. The direction flips by the same rule.
                                       CAXRecordEditState& state = session.GetRecordEditState();
                                       if (state.m_historySortColumn == in.m_column) {
                                           state.m_historySortDirection =
                                               state.m_historySortDirection == 1 ? 2 : 1;
                                       } else {
                                           state.m_historySortColumn = in.m_column;
                                           state.m_historySortDirection = 1;
                                       }
                                   });
}

// ====================================================================== 57

std::unique_ptr<CAXRequestResponse> HandleGetDisplaySettingsRequest(CAXUserSession& session,
                                                                    CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestGetDisplaySettings&>(request);
    return Run<CAXRequestGetDisplaySettingsResp>(
        "HandleGetDisplaySettingsRequest", nullptr, session, request,
        [&](CAXRequestGetDisplaySettingsResp& response) {
            const int32_t self = session.GetUserRecordId();
            // User id 0 stands for the session's own user. Asking for oneself, by 0 or by the real
            // id, needs no right.
            const int32_t userId = in.m_userId != 0 ? in.m_userId : self;
            CAmbrixDbCache* cache = session.GetAmbrixDbCache();
            if (cache == nullptr) {
                response.SetStatus(kStatusDatabase);
                return;
            }
            if (userId != self) {
                // Another person's settings: the rights of the user window of that person.
                bool customer = false;
                {
                    // The lock is held for this lookup only, and the person is not used after it;
                    // just the customer flag leaves the block. An id that is not found counts as
                    // no customer, so right 6 or 7 is asked for.
                    ScopedRead read(cache);
                    const auto* person = dynamic_cast<const CUser*>(cache->GetUsers().FindById(userId));
                    customer = person != nullptr && person->IsCustomer != 0;
                }
                // To edit, a customer's settings need right 58 and another user's 7; to view, they
                // need 57 and 6.
                const int32_t right = in.m_forEditing != 0 ? (customer ? 58 : 7) : (customer ? 57 : 6);
                if (!session.HasSecurityRight(right)) {
                    response.SetStatus(kStatusRights);
                    return;
                }
            }
            if (in.m_forEditing != 0) {
                session.ReleaseCacheReadLock();
                CRecordLock* holder = nullptr;
                // When somebody else holds the record, that is not reported as an error: the
                // response carries the holder's lock and the settings still follow, so the client
                // can show them and name the holder.
                if (!cache->ObtainRecordLock(userId, kRecordKindUser, self, session.GetSessionId(),
                                             &holder) &&
                    holder != nullptr)
                    Own(response.m_lock, holder);
            }
            // The cache fills this separate object, so putting the marker over the password below
            // changes the answer and not the stored settings. The response takes the object over
            // at the end.
            auto settings = std::make_unique<CUserDisplaySettings>();
            if (!cache->GetUserDisplaySettings(userId, *settings)) {
                response.SetStatus(kStatusDatabase);
                return;
            }
            // Another user's source-control password stays on the server.
            if (userId != self && !settings->m_sccPassword.IsEmpty())
                settings->m_sccPassword.Assign(CNVUser::kUnchangedPassword);
            Own(response.m_settings, settings.release());
        });
}

// ====================================================================== 58

std::unique_ptr<CAXRequestResponse> HandleSaveDisplaySettingsRequest(CAXUserSession& session,
                                                                     CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestSaveDisplaySettings&>(request);
    return Run<CAXRequestResponse>(
        "HandleSaveDisplaySettingsRequest", nullptr, session, request, [&](CAXRequestResponse& response) {
            CAmbrixDbCache* cache = session.GetAmbrixDbCache();
            if (cache == nullptr) return;
            // Given back here for both branches, since each of them may save through the cache.
            // The reads further down take a short lock of their own.
            session.ReleaseCacheReadLock();
            const int32_t kind = in.m_listKind;
            const int32_t userId = session.GetUserRecordId();
            // Starts as a failure, so a request that carries neither a list window nor settings is
            // reported as not saved.
            int32_t result = 1;
            // A kind other than 0 is about list windows and concerns the session's own user only.
            // Kind 0 saves a whole settings record, which names its owner itself and may belong to
            // another user.
            if (kind != 0) {
                if (in.m_listWindow.object != nullptr) {
                    // For an add-in or test tool session the window is copied into the session's
                    // settings and goes no further; the result is 0 when the copy succeeds.
                    if (IsAddInLike(session)) {
                        CListWindowAttribute* own = session.GetDisplaySettings().GetWindowAttribute(kind);
                        result = own != nullptr && CopyThroughBuffer(*in.m_listWindow.object, *own) ? 0 : 1;
                    } else {
                        result = cache->SaveUserDisplaySetting(userId, kind, *in.m_listWindow.object);
                    }
                } else if (in.m_settings.object != nullptr) {
                    for (int32_t code : CUserDisplaySettings::kKinds) {
                        const CListWindowAttribute* window = in.m_settings.object->GetWindowAttribute(code);
                        result = window != nullptr ? cache->SaveUserDisplaySetting(userId, code, *window) : 1;
                    }
                }
                // Brings the session into line with what the cache now holds. Add-in and test tool
                // sessions skip this, because a window copied into their settings above is not in
                // the cache and the reload would overwrite it.
                if (!IsAddInLike(session)) ReloadDisplaySettings(session, *cache);
            } else {
                if (CUserDisplaySettings* settings = in.m_settings.object) {
                    // The owner comes from the settings sent, not from the session, so the rights
                    // are checked against this id before anything is saved.
                    const int32_t owner = settings->m_recordId;
                    bool customer = false;
                    std::unique_ptr<CUserDisplaySettings> stored;
                    {
                        ScopedRead read(cache);
                        const auto* person = dynamic_cast<const CUser*>(cache->GetUsers().FindById(owner));
                        customer = person != nullptr && person->IsCustomer != 0;
                        // Copied while the lock is held, because the stored settings belong to the
                        // cache and the password among them is needed after the lock is gone.
                        if (person != nullptr && person->GetDisplaySettings() != nullptr) {
                            stored = std::make_unique<CUserDisplaySettings>();
                            person->GetDisplaySettings()->CopyTo(*stored);
                        }
                    }
                    // One's own settings need no right here. Another person's need the same right
                    // as reading them for editing: 58 for a customer, else 7.
                    if (owner != userId && !session.HasSecurityRight(customer ? 58 : 7)) {
                        response.SetStatus(kStatusRights);
                        return;
                    }
                    // HandleGetDisplaySettingsRequest sends the marker in place of another user's
                    // password. When it comes back it means "unchanged" and is replaced by the
                    // stored password; otherwise the marker itself would be saved as the new one.
                    if (stored && settings->m_sccPassword.CompareText(CNVUser::kUnchangedPassword) == 0)
                        settings->m_sccPassword = stored->m_sccPassword;
                    result = cache->SaveUserSettings(*settings, session.GetSessionId());
                }
                session.ProcessChangeNotificationsForNonWebSession();
            }
            ReportSaveResult(session, response, result);
        });
}

// ====================================================================== 35

std::unique_ptr<CAXRequestResponse> HandleLoadEditPrefsRequest(CAXUserSession& session, CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestLoadEditPrefs&>(request);
    return Run<CAXRequestLoadEditPrefsResp>(
        "HandleLoadEditPrefsRequest", "Unable to load the preference record because the server was busy.",
        session, request, [&](CAXRequestLoadEditPrefsResp& response) {
            // Set before anything can be refused, so an answer with an error status carries the
            // mask too.
            response.m_listFlags = static_cast<int16_t>(GetWebRightsMask(session));
            const int32_t self = session.GetUserRecordId();
            // Without this flag nothing is loaded, and the answer is built from whatever the
            // editing slot holds already.
            if (in.m_ownRecord != 0) {
                int32_t status = 0;
                // A failure that brings no status of its own is reported as not found, so the
                // client does not take it for a success.
                if (!session.SetEditingRecord(kRecordKindUser, self, true, status)) {
                    response.SetStatus(
                        static_cast<uint8_t>(status != 0 ? status : CAXUserSession::kStatusNotFound));
                    return;
                }
            }
            CUser* user = OwnUserInSlot(session);
            std::string holder;
            CNVDateTime when;
            // When the record is locked by somebody else the slot is emptied as well. A later
            // update or save then finds no record of the user there and is refused as not editing.
            if (user != nullptr && session.GetEditLockHolder(holder, when)) {
                session.EmptyEditingSlot();
                response.SetStatus(kStatusRecordLocked);
                response.SetMessageText(("Record locked by: " + holder).c_str());
                return;
            }
            CAmbrixDbCache* cache = session.GetAmbrixDbCache();
            ScopedRead read(cache);
            CAXLookup& lookup = LookupOf(session, cache);
            // The rights are answered even when the slot does not hold the own record. Such an
            // answer carries these three and the web rights mask, and the body ends below.
            response.m_right81 = session.HasSecurityRight(81) ? 1 : 0;
            response.m_right110 = session.HasSecurityRight(110) ? 1 : 0;
            response.m_right111 = session.HasSecurityRight(111) ? 1 : 0;
            if (user == nullptr) return;
            user->FormatName(response.m_userName, lookup.m_nameOrder);
            // The stored password never leaves the server; the marker keeps it.
            if (response.m_right110 != 0) response.m_password.Assign(CNVUser::kUnchangedPassword);
            if (response.m_right81 != 0) {
                response.m_isCustomer = user->IsCustomer;
                response.m_userId = user->GetRecordId();
            }
            if (response.m_right111 != 0) {
                // The settings can be used without a test because OwnUserInSlot returns no user
                // that lacks them.
                const CUserDisplaySettings& settings = *user->GetDisplaySettings();
                response.m_recordsPerPage = settings.m_recordsPerPage;
                // If field 101 is hidden from the session the answer is 2, whatever the stored
                // setting is.
                response.m_includeAssignmentInStatus =
                    session.IsFieldHidden(101) ? 2 : settings.statusWithAssignment;
                response.m_greyOutClosed = settings.greyClosed;
                response.m_warnOfRelationChange = settings.GetWarnOnRelationshipChange();
                response.m_displayNamesAs = static_cast<uint8_t>(settings.nameOrder);
                response.m_actionAfterAdd = settings.afterAddAction;
                response.m_timeZoneMode = settings.m_timeZoneOption;
                response.m_timeOffset = settings.m_timeZoneOffset;
                FillTimeZoneChoices(response.m_timeZones);
            }
            lookup.BuildTermList(&response.m_displayNames);
        });
}

// ====================================================================== 259 and 36

uint8_t UpdateEditPrefs(CAXUserSession& session, CAXRequest& request) {
    // Shared by requests 259 and 36: the first stops after this step, the second goes on to store
    // the record. The result is 0 or the status to report. Every refusal comes before the first
    // assignment, so a refused request leaves the record under edit as it was.
    auto* prefs = dynamic_cast<CAXRequestUpdateEditPrefs*>(&request);
    if (prefs == nullptr) return kStatusProcessing;
    CUser* user = OwnUserInSlot(session);
    if (user == nullptr) return kStatusNotEditing;
    // A session with neither the password right (110) nor the settings right
    // (111) has nothing here to change, and a new password without 110 is
    // refused, not dropped, so that the user learns it was not set. The
    // settings that 35 did not send without 111 are kept as stored.
    const bool mayPassword = session.HasSecurityRight(110);
    const bool maySettings = session.HasSecurityRight(111);
    // An empty password and the marker both mean that no new one was given. With right 111 but not
    // 110, a request with the marker still changes the settings, while one with a typed password
    // is refused as a whole.
    const bool newPassword =
        !prefs->m_password.IsEmpty() && prefs->m_password.CompareText(CNVUser::kUnchangedPassword) != 0;
    if ((!mayPassword && !maySettings) || (newPassword && !mayPassword)) return kStatusRights;
    // The directory keeps the passwords of global persons only.
    if (newPassword && user->IsGlobal == 0) return CAXUserSession::kStatusInvalidData;
    if (newPassword) user->Password = prefs->m_password;
    // With the password right alone the request succeeds here: the password is taken and the
    // settings sent with it are passed over.
    if (!maySettings) return 0;
    CUserDisplaySettings& settings = *user->GetDisplaySettings();
    // This number goes through the message's clamp, so one outside the range is brought into it
    // and the request is not refused.
    settings.m_recordsPerPage = prefs->GetClampedRecordsPerPage();
    settings.nameOrder = prefs->m_displayNamesAs;
    settings.statusWithAssignment = prefs->m_includeAssignmentInStatus;
    settings.greyClosed = prefs->m_greyOutClosed;
    settings.afterAddAction = prefs->m_actionAfterAdd;
    settings.m_timeZoneOption = prefs->m_timeZoneMode;
    settings.m_timeZoneOffset = prefs->m_timeOffset;
    return 0;
}

namespace {

// The own record that 36 stores: the stored one with what the preferences
// carry, the password with right 110 and the general settings with right
// 111. Nothing else of the record under edit (a 15 may have set its names,
// login name or e-mail) is the preferences' to change.
void TakePreferences(const CAXUserSession& session, const CUser& edited, CUser& saved) {
    // The two rights work separately: with 110 alone only the password moves to the saved record,
    // with 111 alone only the settings do.
    if (session.HasSecurityRight(110)) saved.Password = edited.Password;
    const CUserDisplaySettings* from = edited.GetDisplaySettings();
    CUserDisplaySettings* to = saved.GetDisplaySettings();
    if (!session.HasSecurityRight(111) || from == nullptr || to == nullptr) return;
    // These are the same seven settings that UpdateEditPrefs writes into the record under edit.
    // One added there has to be added here too, or the save would succeed and leave the new value
    // behind.
    to->m_recordsPerPage = from->m_recordsPerPage;
    to->nameOrder = from->nameOrder;
    to->statusWithAssignment = from->statusWithAssignment;
    to->greyClosed = from->greyClosed;
    to->afterAddAction = from->afterAddAction;
    to->m_timeZoneOption = from->m_timeZoneOption;
    to->m_timeZoneOffset = from->m_timeZoneOffset;
}

}  // namespace

std::unique_ptr<CAXRequestResponse> HandleUpdateEditPrefsRequest(CAXUserSession& session,
                                                                 CAXRequest& request) {
    return Run<CAXRequestResponse>("HandleUpdateEditPrefsRequest", nullptr, session, request,
                                   [&](CAXRequestResponse& response) {
                                       // The change stays in the editing slot. Nothing is stored
                                       // and the slot is not emptied, so the edit goes on after a
                                       // refusal as well as after a success, until a save ends it.
                                       const uint8_t status = UpdateEditPrefs(session, request);
                                       if (status != 0) response.SetStatus(status);
                                       // UpdateEditPrefs gives this status in one case, a new
                                       // password for a person who is not global, so the text can
                                       // name that reason.
                                       if (status == CAXUserSession::kStatusInvalidData)
                                           response.SetMessageText(kLocalPasswordText);
                                   });
}

std::unique_ptr<CAXRequestResponse> HandleSaveEditPrefsRequest(CAXUserSession& session, CAXRequest& request) {
    return Run<CAXRequestResponse>(
        "HandleSaveEditPrefsRequest", nullptr, session, request, [&](CAXRequestResponse& response) {
            // The save brings its own values and puts them through the same checks as an update,
            // so no update has to come before it. The own record must be in the slot, though.
            const uint8_t status = UpdateEditPrefs(session, request);
            // Refusals other than the one for rights leave the slot filled. A save refused for the
            // password of a person who is not global can be sent again without it, with no new
            // load.
            if (status != 0) {
                response.SetStatus(status);
                if (status == CAXUserSession::kStatusInvalidData) response.SetMessageText(kLocalPasswordText);
                // A refused save ends the edit with the record as stored.
                if (status == kStatusRights) session.EmptyEditingSlot();
                return;
            }
            // Not null at this point: UpdateEditPrefs returned 0, and it does so only after the
            // same lookup has found the user.
            CUser* user = OwnUserInSlot(session);
            CAmbrixDbCache* cache = session.GetAmbrixDbCache();
            if (cache != nullptr) {
                std::unique_ptr<CUser> saved;
                {
                    // The clone is made under the lock and then changed and saved outside it, so
                    // the cached record is never altered directly. Its base is what is stored now,
                    // not what was stored when the edit began.
                    ScopedRead read(cache);
                    if (const CUser* stored = session.GetUserRecord())
                        saved.reset(static_cast<CUser*>(stored->Clone()));
                }
                // The user is no longer in the cache, so there is nothing to merge the preferences
                // into, and the edit ends.
                if (!saved) {
                    response.SetStatus(CAXUserSession::kStatusNotFound);
                    session.EmptyEditingSlot();
                    return;
                }
                KeepProtectedPersonFields(session, *user, saved.get());
                // Comes after the protected fields are dealt with, so the password and settings it
                // copies are the ones that get saved.
                TakePreferences(session, *user, *saved);
                uint8_t failed = 0;
                CAXString text;
                // A global person goes through SaveGlobalUser first. If that fails, its status and
                // text are reported and the project's own record is not saved, so the project does
                // not get a change that the global save refused.
                if (saved->IsGlobal != 0) failed = SaveGlobalUser(session, *saved, text);
                if (failed != 0) {
                    response.SetStatus(failed);
                    response.SetMessageText(text.GetCString());
                } else {
                    int32_t savedId = -1;
                    session.ReleaseCacheReadLock();
                    // The session takes over the new settings only when the result is accepted;
                    // after a failed save it goes on with those it had.
                    if (ReportSaveResult(session, response,
                                         cache->SaveUser(*saved, session.GetSessionId(), savedId, true)))
                        ReloadDisplaySettings(session, *cache);
                }
            }
            // Reached after a failed save as well as a good one: the edit is over in both cases,
            // and another change needs a new load.
            session.EmptyEditingSlot();
        });
}

// ====================================================================== 106

std::unique_ptr<CAXRequestResponse> HandleSaveSelectedListRequest(CAXUserSession& session,
                                                                  CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestSaveSelectedList&>(request);
    return Run<CAXRequestResponse>(
        "HandleSaveSelectedListRequest", nullptr, session, request, [&](CAXRequestResponse& response) {
            int32_t kind = in.m_kind;
            CAXSessionLists& lists = session.GetRecordLists();
            if (CAXSessionLists::KindIndex(kind) < 0) {
                response.SetStatus(kStatusInvalid);
                return;
            }
            CAmbrixDbCache* cache = session.GetAmbrixDbCache();
            ScopedRead read(cache);
            const int32_t count = in.m_recordIds.GetCount();
            // Positions count from 1, and an empty request gives 0, which is neither a task nor a
            // defect.
            const int32_t first = count > 0 ? in.m_recordIds.GetValueAt(1) : 0;
            std::vector<int32_t> ids;
            int32_t cursorId = first;
            // A task list can hold defects too, written as negative ids. The sign of the first id
            // decides which of the two the selection is about: -12 means defects, 12 means tasks.
            const bool taskDefects = kind == kRecordKindTask && first < 0;
            // A single id stands for a place in the session's list: all of the list is selected,
            // with that record as the cursor. With rows 5, 8 and 9, sending 8 selects all three
            // and puts the cursor at 2. Any other number of ids selects just those sent.
            if (count == 1) {
                CAXSessionLists::SessionList* list = lists.GetSessionList(kind);
                for (int32_t row = 1; list != nullptr && row <= list->GetCount(); ++row) {
                    const int32_t id = list->GetRecordIdAt(row);
                    // Only rows of the chosen sort are taken from a task list. Rows 4, -12, 7 and
                    // -15 give 12 and 15 when -12 was sent, and 4 and 7 when 4 was sent.
                    if (kind != kRecordKindTask)
                        ids.push_back(id);
                    else if (taskDefects && id < 0)
                        ids.push_back(-id);
                    else if (!taskDefects && id >= 1)
                        ids.push_back(id);
                }
                // Done after the rows are read and while kind still names the list they came from;
                // for defects in a task list it changes below.
                if (list != nullptr) lists.ConvertSessionListToIds(kind);
            } else {
                // The ids sent follow the same sign rule, so a mixed selection from a task list
                // keeps only those of the first id's sort.
                for (int32_t i = 1; i <= count; ++i) {
                    const int32_t id = in.m_recordIds.GetValueAt(i);
                    if (kind != kRecordKindTask)
                        ids.push_back(id);
                    else if (taskDefects && id < 0)
                        ids.push_back(-id);
                    else if (!taskDefects && id >= 1)
                        ids.push_back(id);
                }
            }
            if (taskDefects) {
                // From here on this is a selection of defects. Kind and cursor id change together,
                // -12 becoming 12, so that the visibility check and the stored selection both use
                // real defect ids.
                kind = kRecordKindDefect;
                cursorId = -first;
            }
            bool removed = false;
            bool cursorRemoved = false;
            if (cache != nullptr) {
                // A record the session may not open in the selection's mode
                // (a filter or report by its rights of that mode, any other
                // record as the session may see it) is not selected.
                const AXRecordAccess access =
                    in.m_purpose == 2 ? AXRecordAccess::kRead : AXRecordAccess::kEdit;
                const CAXRecordVisibility visibility(*cache, &LookupOf(session, cache), session.GetViewer());
                std::vector<int32_t> kept;
                for (int32_t id : ids) {
                    if (visibility.Find(kind, id, access) != nullptr) {
                        kept.push_back(id);
                    } else {
                        removed = true;
                        // Noted apart from the other refusals, because losing the cursor's record
                        // matters for the cursor below even when no message is given.
                        if (id == cursorId) cursorRemoved = true;
                    }
                }
                ids.swap(kept);
            }
            // The message is for a request that named several ids. After a single id, records of
            // the session's list that the user may not open are left out without a word. The
            // status does not end the work: what remains is still selected.
            if (removed && count > 1) {
                response.SetStatus(kStatusSomeFailed);
                response.SetMessageText(ids.empty()
                                            ? "None of the selected items passed security restrictions."
                                            : "Not all of the selected items passed security restrictions.");
            }
            CAdvDynamicArray selection;
            int32_t cursor = 0;
            for (int32_t id : ids) {
                selection.AppendValue(id);
                // The cursor counts from 1, and 0 means none. If the id occurs twice, the first
                // place is kept.
                if (id == cursorId && cursor == 0) cursor = selection.GetCount();
            }
            // When the first of several ids was refused, the cursor moves to the first one left:
            // of 5, 8 and 9 with 5 refused, it stands at 1, on 8.
            if (count > 1 && cursor == 0 && !ids.empty()) cursor = 1;
            // A single id that was refused leaves no cursor, though the rest of the list stays
            // selected.
            if (cursorRemoved && count == 1) cursor = 0;
            // Set even when no id is left, so that an earlier selection of this kind does not
            // remain in use.
            lists.SetSelectedList(kind, &selection);
            lists.SetSelectedCursor(kind, cursor);
        });
}

// ====================================================================== report field choices

void FillReportFieldChoices(CAXUserSession& session, CAXDropdownData& available, CAXListboxData& chosen,
                            int32_t listKind, const CAdvDynamicArray& chosenFields) {
    CAmbrixDbCache* cache = session.GetAmbrixDbCache();
    // Without a cache or a fresh lookup no field can be named, and both lists stay as the caller
    // passed them.
    if (cache == nullptr || !session.RefreshLookup(cache)) return;
    CAXLookup& lookup = session.GetLookup();
    const bool defects = listKind == kRecordKindDefect;
    const bool showInactive = cache->GetOptions().m_showInactiveStates != 0;
    const CEventDefinitionList* events = cache->GetWorkflow().GetEvents();
    const int32_t count = lookup.GetFieldCount(listKind);
    for (int32_t i = 1; i <= count; ++i) {
        CAXString name;
        int32_t field = 0;
        if (!lookup.GetFieldNameByIndex(nullptr, listKind, i, name, &field)) continue;
        // IndexOfValue gives 0 for a value that is not in the array, so this passes over fields
        // already chosen; they are listed in the second loop.
        if (chosenFields.IndexOfValue(field) != 0) continue;
        // A defect field number above 0xFFFF holds a workflow event in its upper bits: 0x30065
        // shifted by 16 gives event 3. Such a field is not offered when its event is unknown or
        // inactive, unless the project shows inactive states. Fields up to 0xFFFF skip this test.
        if (defects && field > 0xFFFF && !showInactive) {
            const CEventDefinition* event = events != nullptr ? events->FindEvent(field >> 16) : nullptr;
            if (event == nullptr || event->m_Active == 0 || session.IsFieldHidden(field)) continue;
        }
        available.InsertAt(-1, field, name);
    }
    // Goes by the chosen array and not by the lookup, so the fields keep the order the user gave
    // them. A hidden defect field keeps its place and number, and only its name is replaced.
    for (int32_t i = 1; i <= chosenFields.GetCount(); ++i) {
        const int32_t field = chosenFields.GetValueAt(i);
        CAXString name;
        if (defects && session.IsFieldHidden(field))
            name.Assign("<hidden field>");
        else
            lookup.GetFieldName(listKind, field, name, false);
        chosen.InsertAt(-1, field, 0, name);
    }
}

// Most handlers cast the request to its message class without a test, so each type must be paired
// with its own handler here; a wrong pair would read one message as another.
void RegisterDisplaySettingsHandlers() {
    CAXUserSession::RegisterHandler(kAXTypeSaveColumnHeadings, HandleSaveColumnHeadingsRequest);
    CAXUserSession::RegisterHandler(kAXTypeSortOnColumn, HandleSortOnColumnRequest);
    CAXUserSession::RegisterHandler(kAXTypeSetDefectHistorySortColumn,
                                    HandleSetDefectHistorySortColumnRequest);
    CAXUserSession::RegisterHandler(kAXTypeGetDisplaySettings, HandleGetDisplaySettingsRequest);
    CAXUserSession::RegisterHandler(kAXTypeSaveDisplaySettings, HandleSaveDisplaySettingsRequest);
    CAXUserSession::RegisterHandler(kAXTypeLoadEditPrefs, HandleLoadEditPrefsRequest);
    CAXUserSession::RegisterHandler(kAXTypeUpdateEditPrefs, HandleUpdateEditPrefsRequest);
    CAXUserSession::RegisterHandler(kAXTypeSaveEditPrefs, HandleSaveEditPrefsRequest);
    CAXUserSession::RegisterHandler(kAXTypeSaveSelectedList, HandleSaveSelectedListRequest);
}
