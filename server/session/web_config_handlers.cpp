// The user session's answers to the web and SOAP gateways' questions: which
// global users can be linked to a project person or added to the project,
// which rights and labels the session has, the whole context a SOAP session
// works in, and the choices of the release-notes page. They change nothing.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/values/ax_dropdown.h"
#include "messages/ax_logon_messages.h"
#include "messages/ax_people_messages.h"
#include "messages/ax_report_messages.h"
#include "messages/ax_session_messages.h"
#include "model/display_settings.h"
#include "model/group.h"
#include "model/lookup.h"
#include "model/person.h"
#include "model/project_options.h"
#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/session/config_handler_util.h"
#include "server/session/config_handlers.h"
#include "server/session/handler_frame.h"
#include "server/session/record_edit_handlers.h"

using namespace config_handlers;

namespace {

constexpr uint8_t kStatusNotLoggedOn = 17;

// Writes the source to a buffer and reads it into a default-built T, so the copy shares nothing
// that the cache could change later. The caller must take over the raw pointer; the callers here
// put it straight into a payload field or mask it first.
template <class T>
T* CopyOf(const T& source) {
    auto* copy = new T();
    CopyThroughBuffer(source, *copy);
    return copy;
}

// The global users may be seen by those who may administer them.
void RequireGlobalUserRight(const CAXUserSession& session) {
    // One of the two extra rights is enough. The refusal is thrown, so callers need no check and
    // nothing after the call runs.
    if (!session.HasExtraRight(1) && !session.HasExtraRight(2))
        throw Refusal{CAXUserSession::kStatusInsufficientRights};
}

// The name order comes from the session's display settings, so the same person can read
// differently in two sessions. Both the sorting and the matching of names below depend on this one
// form.
CAXString FormattedName(const CAXUserSession& session, const CNVUser& person) {
    CAXString name;
    person.FormatName(name, const_cast<CAXUserSession&>(session).GetDisplaySettings().nameOrder);
    return name;
}

// The directory's users of the kind that no project person shares a login
// name with, in the order of their formatted names. Callers hold a read lock.
std::vector<const CNVUser*> GlobalUsersNotInProject(const CAXUserSession& session, CAmbrixDbCache& cache,
                                                    bool customers) {
    // The pointers lead into the cache's directory and are good for as long as the caller keeps
    // its read lock.
    std::vector<const CNVUser*> out;
    const CNVUserList* globals = cache.GetGlobalUsers();
    // List positions run from 1 to the count. Without a directory the loop does not start and the
    // result is empty.
    for (int32_t i = 1; globals != nullptr && i <= globals->GetCount(); ++i) {
        const auto* global = dynamic_cast<const CNVUser*>(globals->GetItem(i));
        // IsCustomer is a number, so it is made a bool before it is compared: with customers true,
        // a record whose IsCustomer is 0 is skipped, and one with any other value stays.
        if (global == nullptr || global->IsDeleted() || (global->IsCustomer != 0) != customers) continue;
        // The login name is the one thing compared, so a global user is left out as soon as any
        // project person has that login name, whatever the two records' ids are.
        if (cache.GetUsers().FindByLoginName(global->LoginName) != nullptr) continue;
        out.push_back(global);
    }
    // Names that differ in case alone count as equal here, and the stable sort keeps such users in
    // directory order, so the same directory gives the same list each time.
    std::stable_sort(out.begin(), out.end(), [&](const CNVUser* a, const CNVUser* b) {
        return CompareTextNoCase(FormattedName(session, *a).GetCString(),
                                 FormattedName(session, *b).GetCString()) < 0;
    });
    return out;
}

// Builds the choice of a global user for one project person: first an entry for a new user, then
// the users not yet in the project. If one of them has the same formatted name as the person, it
// is preselected in place of the new-user entry.
std::unique_ptr<CAXRequestResponse> HandleLoadEditPromoteUser(CAXUserSession& session, CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestLoadEditPromoteUser&>(request);
    return Run("HandleLoadEditPromoteUser", "Unable to promote a user because the server was busy.", session,
               request, [&](Reply& reply) {
                   auto& response = reply.Use<CAXRequestLoadEditPromoteUserResp>();
                   // Checked before the cache is asked for, so a refused session takes no read
                   // lock.
                   RequireGlobalUserRight(session);
                   CAmbrixDbCache& cache = CacheOf(session);
                   // Held to the end of the lambda, because stored, person and the global users
                   // are all pointers into the cache.
                   handler_frame::ScopedRead read(&cache);
                   // The result is dropped, but the call is needed: the visibility check below
                   // reads the session's lookup, which must be ready by then.
                   Lookup(session, cache);
                   // Only a person the session sees, as a client may have it.
                   const auto* stored = dynamic_cast<const CUser*>(cache.GetUsers().FindById(in.m_userId));
                   const CAXRecordVisibility visibility(cache, &session.GetLookup(), session.GetViewer());
                   // An unknown id and a person the session may not see both end as null, so the
                   // answer does not tell them apart. The kind tested is that of the stored
                   // record, not the one the request names.
                   const CUser* person =
                       stored != nullptr && visibility.Sees(stored->IsCustomer != 0 ? kRecordKindCustomer
                                                                                    : kRecordKindUser,
                                                            stored)
                           ? stored
                           : nullptr;
                   if (person != nullptr)
                       handler_frame::Own(response.m_user,
                                          CopyPersonForClient(session, *person, CNVUser::kUnchangedPassword));
                   const CAXString wanted = person != nullptr ? FormattedName(session, *person) : CAXString();
                   // The first -1 appends the entry and the second is its id, in the place where
                   // the other entries carry a record id. It starts as the selected entry and
                   // stays so when no name matches.
                   const int32_t fresh = response.m_globalUsers.InsertAt(-1, -1, "<New Global User>");
                   response.m_globalUsers.SetSelectedIndex(fresh);
                   bool chosen = false;
                   // The request's kind picks the directory half: the customer kind lists
                   // customers, and any other value lists users.
                   for (const CNVUser* global :
                        GlobalUsersNotInProject(session, cache, in.m_recordKind == kRecordKindCustomer)) {
                       const CAXString name = FormattedName(session, *global);
                       const int32_t index = response.m_globalUsers.InsertAt(-1, global->GetRecordId(), name);
                       // Of several global users with the same name the first in sorted order is
                       // selected. The test for a person is needed as well, since wanted is empty
                       // without one and would match a global user with an empty name.
                       if (!chosen && person != nullptr && name.Compare(wanted) == 0) {
                           response.m_globalUsers.SetSelectedIndex(index);
                           chosen = true;
                       }
                   }
                   handler_frame::WriteBorrowedNow(session, response);
               });
}

// Offers the same global users as the promotion, but with no preselection and with a longer text,
// so that people of the same name can be told apart by login name and address.
std::unique_ptr<CAXRequestResponse> HandleLoadEditAddGlobalUser(CAXUserSession& session,
                                                                CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestLoadEditAddGlobalUser&>(request);
    return Run("HandleLoadEditAddGlobalUser", "Unable to add global user because the server was busy.",
               session, request, [&](Reply& reply) {
                   auto& response = reply.Use<CAXRequestLoadEditAddGlobalUserResp>();
                   RequireGlobalUserRight(session);
                   CAmbrixDbCache& cache = CacheOf(session);
                   handler_frame::ScopedRead read(&cache);
                   Lookup(session, cache);
                   for (const CNVUser* global :
                        GlobalUsersNotInProject(session, cache, in.m_recordKind == kRecordKindCustomer)) {
                       CAXString text = FormattedName(session, *global);
                       CAXString email;
                       global->GetPrimaryEmailAddress(email);
                       // A user shown as Pat with login name pat and no address becomes "Pat [pat]
                       // [ ] ". The blank keeps the last pair of brackets from being empty.
                       text += " [";
                       text += global->LoginName;
                       text += "] [";
                       text += email.IsEmpty() ? CAXString(" ") : email;
                       text += "] ";
                       response.m_globalUsers.InsertAt(-1, global->GetRecordId(), text);
                   }
               });
}

// The group of the session's user when the cache lists it; none otherwise.
// Callers hold a read lock.
const CUserGroup* GroupOf(CAXUserSession& session, CAmbrixDbCache& cache, const CUser** user) {
    *user = session.IsLoggedOn()
                ? dynamic_cast<const CUser*>(cache.GetUsers().FindById(session.GetUserRecordId()))
                : nullptr;
    // The user is set before the group is looked up, so a null group can come with a valid user. A
    // group, on the other hand, is never returned without its user, and callers rely on that when
    // they read CommDenied.
    if (*user == nullptr) return nullptr;
    return dynamic_cast<const CUserGroup*>(cache.GetUserGroups().FindById((*user)->idUsrGroup));
}

std::unique_ptr<CAXRequestResponse> HandleGetSessionSecurityAndRenamableFields(CAXUserSession& session,
                                                                               CAXRequest& request) {
    return Run("HandleGetSessionSecurityAndRenamableFields", nullptr, session, request, [&](Reply& reply) {
        auto& response = reply.Use<CAXRequestGetSessionSecurityAndRenamableFieldsResp>();
        // The answer starts as a failure, so the two early returns below, for no cache and for no
        // group, need not set a status. It is replaced once the group's rights have been copied.
        reply.Fail(kStatusNotLoggedOn);
        CAmbrixDbCache* cache = session.GetAmbrixDbCache();
        if (cache == nullptr) return;
        handler_frame::ScopedRead read(cache);
        const CUser* user = nullptr;
        const CUserGroup* group = GroupOf(session, *cache, &user);
        if (group == nullptr) return;
        // Copied, not lent, as the group belongs to the cache and the read lock ends with this
        // lambda.
        response.m_deniedRights.CopyFrom(group->GetCommDenied());
        CopyThroughBuffer(group->GetFieldSec(), response.m_fieldSecurity);
        // If the lookup cannot be refreshed, the rights already copied stay in the answer, but the
        // display names are left out and the status tells of the failure.
        if (session.RefreshLookup(cache)) {
            response.SetStatus(0);
            session.GetLookup().BuildTermList(&response.m_displayNames);
        } else {
            response.SetStatus(kStatusNoObject);
        }
        // Runs for either status and reloads the session's own rights from the same group,
        // together with the user's personal denials, which this answer does not carry. It has to
        // stay under the read lock, since group and user point into the cache.
        session.LoadSecurity(group, user->CommDenied.GetCString());
    });
}

std::unique_ptr<CAXRequestResponse> HandleRequestRetrieveSOAPInfo(CAXUserSession& session,
                                                                  CAXRequest& request) {
    return Run("HandleRequestRetrieveSOAPInfo", "Unable to retrieve soap info because the server was busy.",
               session, request, [&](Reply& reply) {
                   auto& response = reply.Use<CAXRequestSoapInfoResp>();
                   CAmbrixDbCache& cache = CacheOf(session);
                   // Fills the session's own settings in place, before this handler takes its read
                   // lock. The settings in the payload come from the user record instead.
                   cache.GetUserDisplaySettings(session.GetUserRecordId(), session.GetDisplaySettings());
                   handler_frame::ScopedRead read(&cache);
                   const CUser* user = nullptr;
                   const CUserGroup* group = GroupOf(session, cache, &user);
                   // Without a group the session keeps the rights it already had.
                   if (group != nullptr) session.LoadSecurity(group, user->CommDenied.GetCString());
                   // Sent even when the cache has no such user; the two texts then stay unset.
                   response.m_value = session.GetUserRecordId();
                   if (user != nullptr) {
                       response.m_text1 = user->LoginName;
                       user->GetFullName(response.m_text2);
                   }
                   CAXLookup& lookup = Lookup(session, cache);
                   AXSessionPayload& payload = response.m_payload;
                   payload.lookup.object = CopyOf(lookup);
                   auto* options = CopyOf(cache.GetOptions());
                   // Works on the copy. Masking the cache's own options would take the secrets
                   // away from the server itself.
                   options->MaskSecrets();
                   payload.options.object = options;
                   // Lent, unlike the other payload parts, which are copies: the payload points at
                   // the cache's own workflow.
                   payload.workflow.Point(&cache.GetWorkflow());
                   if (user != nullptr && user->GetDisplaySettings() != nullptr)
                       payload.displaySettings.object = CopyOf(*user->GetDisplaySettings());
                   // A project without paths leaves the pointer unset instead of sending an empty
                   // list.
                   if (cache.GetProjectPaths().GetCount() > 0)
                       payload.sccPaths.object = CopyOf(cache.GetProjectPaths());
                   if (group != nullptr) {
                       payload.deniedRights.object = CopyOf(group->GetCommDenied());
                       payload.deniedExtraRights.object =
                           CAXUserSession::ParseDeniedExtraRights(user->CommDenied.GetCString()).release();
                       payload.fieldSecurity.object = CopyOf(group->GetFieldSec());
                   }
                   // Has to run before the lambda ends: read is released there, and the lent
                   // workflow could then change while it is being written.
                   handler_frame::WriteBorrowedNow(session, response);
               });
}

std::unique_ptr<CAXRequestResponse> HandleLoadReleaseNotesRequest(CAXUserSession& session,
                                                                  CAXRequest& request) {
    return Run("HandleLoadReleaseNotesRequest", "Unable to create release notes because the server was busy.",
               session, request, [&](Reply& reply) {
                   auto& response = reply.Use<CAXRequestLoadReleaseNotesResp>();
                   CAmbrixDbCache& cache = CacheOf(session);
                   handler_frame::ScopedRead read(&cache);
                   CAXLookup& lookup = Lookup(session, cache);
                   // May be null; the filters are then filled as for a user who is no customer.
                   const CUser* user = session.GetUserRecord();
                   auto filters = std::make_unique<CAXDropdownData>();
                   lookup.FillFilterDropdown(*filters, session.GetUserRecordId(),
                                             user != nullptr && user->IsCustomer != 0, 0, false);
                   // Added after the filling and at position 1, so the filters move down by one
                   // and selecting index 1 selects this entry.
                   filters->InsertAt(1, 0, "Not Filtered");
                   filters->SetSelectedIndex(1);
                   auto products = std::make_unique<CAXDropdownData>();
                   lookup.FillListDropdown(AXFourCC("prod"), products.get(), 0, false, false, -1);
                   lookup.BuildTermList(&response.m_displayNames);
                   // Ownership passes on last; until then the unique_ptrs free both lists if a
                   // call above throws.
                   response.m_filters.object = filters.release();
                   response.m_products.object = products.release();
               });
}

}  // namespace

// The promote and add handlers cast the request to the class of their type, so those pairs must
// match. The other three read no field of the request themselves.
void RegisterWebConfigHandlers() {
    CAXUserSession::RegisterHandler(kAXTypeLoadEditPromoteUser, HandleLoadEditPromoteUser);
    CAXUserSession::RegisterHandler(kAXTypeLoadEditAddGlobalUser, HandleLoadEditAddGlobalUser);
    CAXUserSession::RegisterHandler(kAXTypeGetSessionSecurityAndRenamableFields,
                                    HandleGetSessionSecurityAndRenamableFields);
    CAXUserSession::RegisterHandler(kAXTypeSoapInfo, HandleRequestRetrieveSOAPInfo);
    CAXUserSession::RegisterHandler(kAXTypeLoadReleaseNotes, HandleLoadReleaseNotesRequest);
}

// Start-up can register the configuration handlers with this one call. RegisterValueListHandlers,
// for the desktop client's list edit, is not in the list.
void RegisterConfigurationHandlers() {
    RegisterWorkflowHandlers();
    RegisterRuleHandlers();
    RegisterFieldConfigHandlers();
    RegisterWebValueListHandlers();
    RegisterOptionHandlers();
    RegisterMailTemplateHandlers();
    RegisterWebConfigHandlers();
}
