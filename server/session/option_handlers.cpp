// The user session's field labels, project options and source-control
// settings: the desktop client fetches a copy under its record lock and
// saves it whole; the web gateway edits the options and the labels in the
// session's editing slot. The passwords the options keep leave the server
// only as the unchanged marker, and a marker that comes back keeps them.
#include <memory>
#include <string>
#include <vector>

#include "foundation/values/ax_dropdown.h"
#include "messages/ax_config_messages.h"
#include "messages/ax_field_name_messages.h"
#include "model/display_settings.h"
#include "model/email_template.h"
#include "model/field_display_name.h"
#include "model/lookup.h"
#include "model/person.h"
#include "model/project_options.h"
#include "model/scc_file.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/session/config_handler_util.h"
#include "server/session/config_handlers.h"
#include "server/session/web_rights.h"

using namespace config_handlers;

namespace {

// Asked for by each options handler but the cancelling one, which only drops the session's own
// copy.
constexpr int32_t kRightOptions = 28;
constexpr int32_t kRightLabels = 118;
constexpr int32_t kRightSccEdit = 102;
constexpr int32_t kRightSccConfigure = 103;
constexpr int32_t kCodeOptions = AXFourCC("dbop");
constexpr int32_t kCodeLabels = AXFourCC("fldn");
// One code covers the lock and the stamp of the whole source-control set: the project paths and
// the few project options that go with them.
constexpr int32_t kCodePaths = AXFourCC("scpp");

// Either of the two rights is enough; only a user with neither is refused.
void RequireSccRight(const CAXUserSession& session) {
    if (!session.HasSecurityRight(kRightSccEdit) && !session.HasSecurityRight(kRightSccConfigure))
        throw Refusal{CAXUserSession::kStatusInsufficientRights};
}

// Tells whether a client sent back the marker it was given in place of a stored password, which
// means "keep what is stored".
bool IsMarker(const CAXString& text) {
    return text.CompareText(CNVUser::kUnchangedPassword) == 0;
}

// ---------------------------------------------------------------- field labels

std::unique_ptr<CAXRequestResponse> HandleGetFieldDisplayNameListRequest(CAXUserSession& session,
                                                                         CAXRequest& request) {
    return Run("HandleGetFieldDisplayNameListRequest", nullptr, session, request, [&](Reply& reply) {
        auto& response = reply.Use<CAXRequestGetFieldDisplayNameListResp>();
        RequireRight(session, kRightLabels);
        CAmbrixDbCache& cache = CacheOf(session);
        // When the lock can't be had, the reply carries only what TakeLockFor put in m_lock,
        // without stamp or labels.
        if (!TakeLockFor(session, cache, 1, kCodeLabels, response.m_lock)) {
            return;
        }
        response.m_stamp = StampOf(cache, kCodeLabels);
        handler_frame::ScopedRead read(&cache);
        // The response owns a clone, so unlike the handlers that point into the cache or the slot
        // it need not be written before the read lock ends.
        Own(response.m_names, std::unique_ptr<CFieldDisplayNameList>(cache.GetFieldDisplayNames().Clone()));
    });
}

std::unique_ptr<CAXRequestResponse> HandleSaveFieldDisplayNameListRequest(CAXUserSession& session,
                                                                          CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestSaveFieldDisplayNameList&>(request);
    return Run("HandleSaveFieldDisplayNameListRequest", nullptr, session, request, [&](Reply& reply) {
        RequireRight(session, kRightLabels);
        const CFieldDisplayNameList* names = in.m_names.object;
        // An empty list is refused like a missing one: a save hands over the whole set of labels,
        // and a set without entries is not taken as one.
        if (names == nullptr || names->GetCount() == 0) throw Refusal{kStatusInvalid};
        CAmbrixDbCache& cache = CacheOf(session);
        if (!SaveMayReplace(session, cache, reply.Get(), kCodeLabels, in.m_stamp, "the field labels")) return;
        // Filled into a local list before the session's read lock is released, so the save below
        // can use it without that lock.
        CFieldDisplayNameLookupList labels;
        FillLabels(session, cache, labels);
        session.ReleaseCacheReadLock();
        const int32_t result = cache.SaveFieldDisplayName(&labels, names, session.GetSessionId());
        if (result != kCacheSaveDone) {
            AnswerSaveResult(session, reply, result);
        } else if (IsWeb(session) && session.GetEditCode() == kCodeLabels) {
            session.EmptyEditingSlot();
        }
        // Runs after a failed save as well as after a good one.
        DeliverNotifications(session);
    });
}

std::unique_ptr<CAXRequestResponse> HandleLoadEditFieldDisplayNameList(CAXUserSession& session,
                                                                       CAXRequest& request) {
    return Run("HandleLoadEditFieldDisplayNameList", nullptr, session, request, [&](Reply& reply) {
        auto& response = reply.Use<CAXRequestLoadEditFieldDisplayNameListResp>();
        RequireRight(session, kRightLabels);
        int32_t status = 0;
        bool exclusive = false;
        // Fills the slot, or fails with a status. A status of 0 is turned into kStatusNoObject so
        // that the refusal always says something.
        if (!session.SetEditingObject(kCodeLabels, 0, true, status, exclusive))
            throw Refusal{static_cast<uint8_t>(status != 0 ? status : kStatusNoObject)};
        response.m_listFlags = static_cast<int16_t>(GetWebRightsMask(session));
        // Points at the list in the slot, without a copy. The labels go out even when somebody
        // holds the lock; the flag and the name below then tell the page so.
        response.m_names.Point(session.GetEditingObject<CFieldDisplayNameList>(kCodeLabels, 0));
        const std::string holder = SlotLockHolder(session);
        if (!holder.empty()) {
            response.m_locked = kYes;
            response.m_lockHolder.Assign(holder.c_str());
        }
        // The slot still owns the labels, so they are written now, before a later request can
        // empty the slot.
        handler_frame::WriteBorrowedNow(session, response);
    });
}

// ---------------------------------------------------------------- options: desktop

std::unique_ptr<CAXRequestResponse> HandleGetAXDbOptionsRequest(CAXUserSession& session,
                                                                CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestGetAXDbOptions&>(request);
    return Run("HandleGetAXDbOptionsRequest", nullptr, session, request, [&](Reply& reply) {
        auto& response = reply.Use<CAXRequestGetAXDbOptionsResp>();
        RequireRight(session, kRightOptions);
        CAmbrixDbCache& cache = CacheOf(session);
        // A client that only wants to look asks for no lock. One that asks gets the options either
        // way, and m_lock carries the outcome.
        if (in.m_lock != 0) {
            TakeLockFor(session, cache, 1, kCodeOptions, response.m_lock);
        }
        // Works on a copy because the passwords are masked next. Masking the cache's own options
        // would put the marker over the real passwords.
        auto options = std::make_unique<CAXDbOptions>();
        {
            // The stamp with the copy it belongs to: saves change both under the write lock.
            handler_frame::ScopedRead read(&cache);
            response.m_stamp = StampOf(cache, kCodeOptions);
            cache.GetOptions().CopyTo(*options);
        }
        // Must come before the response is written: up to this line the copy holds the stored
        // passwords.
        options->MaskSecrets();
        Own(response.m_options, std::move(options));
        handler_frame::WriteBorrowedNow(session, response);
    });
}

// The options as a client sent them, with the stored passwords where the
// client returned the marker.
void KeepStoredSecrets(CAmbrixDbCache& cache, CAXDbOptions& options) {
    // Takes its own read lock and compares with the cache as it is now, so it must run before the
    // save. Afterwards the cache would hold the new options and the old passwords could no longer
    // be fetched.
    handler_frame::ScopedRead read(&cache);
    options.KeepSecretsFrom(cache.GetOptions());
}

std::unique_ptr<CAXRequestResponse> HandleSaveAXDbOptionsRequest(CAXUserSession& session,
                                                                 CAXRequest& request) {
    // Not const, unlike in most handlers here, because the stored passwords are put into the
    // request's own options before the save.
    auto& in = static_cast<CAXRequestSaveAXDbOptions&>(request);
    return Run("HandleSaveAXDbOptionsRequest", nullptr, session, request, [&](Reply& reply) {
        RequireRight(session, kRightOptions);
        CAmbrixDbCache* cache = session.GetAmbrixDbCache();
        // Starts as failed, so a session without a cache or a request without options falls
        // through to the failure answer at the end.
        int32_t result = kCacheSaveFailed;
        if (cache != nullptr && in.m_options.object != nullptr) {
            if (!SaveMayReplace(session, *cache, reply.Get(), kCodeOptions, in.m_stamp,
                                "the database options"))
                return;
            // Comes after the check, so refused options are left alone, and before the save, which
            // would otherwise store the marker as the password.
            KeepStoredSecrets(*cache, *in.m_options.object);
            session.ReleaseCacheReadLock();
            result = cache->SaveDbOptions(*in.m_options.object, session.GetSessionId());
            DeliverNotifications(session);
        }
        if (result != kCacheSaveDone) AnswerSaveResult(session, reply, result);
    });
}

// ---------------------------------------------------------------- options: web

std::unique_ptr<CAXDropdownData> Choices(std::initializer_list<std::pair<int32_t, const char*>> entries,
                                         int32_t selected) {
    // Keeps the entries in the order given, which is the order shown; the ids need not rise. If
    // selected matches no entry, no selection is set.
    auto choices = std::make_unique<CAXDropdownData>();
    for (const auto& [id, text] : entries) {
        const int32_t index = choices->InsertAt(-1, id, text);
        if (id == selected) choices->SetSelectedIndex(index);
    }
    return choices;
}

// The project's templates with the option's template selected (one that is
// gone shows as an entry with id -1).
std::unique_ptr<CAXDropdownData> TemplateChoices(const CEmailTemplateList& templates, int32_t selected) {
    auto choices = std::make_unique<CAXDropdownData>();
    templates.FillChoices(0, *choices, true, true, false);
    // FindId counts from 1 and gives 0 for an id that isn't there. If the option names template 7
    // and 7 is gone, the entry "<not found>" is added at the end and selected.
    int32_t index = choices->FindId(selected);
    if (index == 0) index = choices->InsertAt(-1, -1, "<not found>");
    choices->SetSelectedIndex(index);
    return choices;
}

std::unique_ptr<CAXRequestResponse> HandleLoadEditAXDBOptions(CAXUserSession& session, CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestLoadEditAXDbOptions&>(request);
    return Run("HandleLoadEditAXDBOptions", "Unable to edit db options because the server was busy.", session,
               request, [&](Reply& reply) {
                   auto& response = reply.Use<CAXRequestLoadEditAXDbOptionsResp>();
                   RequireRight(session, kRightOptions);
                   int32_t status = 0;
                   bool exclusive = false;
                   // Has to be asked before SetEditingObject, since afterwards the slot holds
                   // options in either case and a first load looks like a later one.
                   const bool fresh = session.GetEditingObject<CAXDbOptions>(kCodeOptions, 0) == nullptr;
                   if (!session.SetEditingObject(kCodeOptions, 0, true, status, exclusive))
                       throw Refusal{static_cast<uint8_t>(status != 0 ? status : kStatusNoObject)};
                   // The counters are noted once, when the edit begins. Say 100 was read and the
                   // user then set 200 on one page: noting it again on the next page would store
                   // 200, and the save would take the user's number for an untouched one and drop
                   // it.
                   if (fresh)
                       if (const CAXDbOptions* read = session.GetEditingObject<CAXDbOptions>(kCodeOptions, 0)) {
                           session.GetConfigEdit().optionsDefectNumberRead = read->m_nextDefectNumber;
                           session.GetConfigEdit().optionsSequenceNumberRead = read->m_nextSequenceNumber;
                       }
                   const std::string holder = SlotLockHolder(session);
                   if (!holder.empty()) {
                       // Somebody else's lock ends the edit at once, so a later update or save
                       // finds no options and is refused. The flag, the name and the text are set
                       // in the response before the refusal is thrown.
                       session.EmptyEditingSlot();
                       response.m_locked = kYes;
                       response.m_lockHolder.Assign(holder.c_str());
                       const std::string text = "Record locked by: " + holder;
                       response.SetMessageText(text.c_str());
                       throw Refusal{kStatusLocked};
                   }
                   const CAXDbOptions* edited = session.GetEditingObject<CAXDbOptions>(kCodeOptions, 0);
                   if (edited == nullptr) throw Refusal{kStatusNoObject};
                   CAmbrixDbCache& cache = CacheOf(session);
                   response.m_page = in.m_page;
                   response.m_listFlags = static_cast<int16_t>(GetWebRightsMask(session));
                   response.m_adminFlags = static_cast<int16_t>(GetProjectAdminRightsMask(session));
                   // The page gets a masked copy. The options in the slot stay unmasked, and the
                   // selections below are read from them.
                   auto options = std::make_unique<CAXDbOptions>();
                   edited->CopyTo(*options);
                   options->MaskSecrets();
                   auto& lists = response.m_dropdowns;
                   Own(lists[1], Choices({{1, "User"}, {2, "Customer"}, {3, "User or Customer"}},
                                         edited->m_closedMailSubmitterKind));
                   // The id is what is stored, not a number of minutes or a place in the list: 10
                   // selects "Never", which stands first, and 1 selects "5 minutes".
                   Own(lists[2], Choices({{10, "Never"},
                                          {1, "5 minutes"},
                                          {2, "10 minutes"},
                                          {3, "30 minutes"},
                                          {4, "1 hour"},
                                          {5, "2 hours"},
                                          {6, "4 hours"},
                                          {7, "6 hours"},
                                          {8, "8 hours"},
                                          {9, "12 hours"}},
                                         edited->m_mailLookInterval));
                   // Here "Never" is 9, while 9 in the list above means 12 hours. The ids hold
                   // only within their own list.
                   Own(lists[3], Choices({{9, "Never"},
                                          {1, "10 seconds"},
                                          {2, "20 seconds"},
                                          {3, "1 minute"},
                                          {4, "2 minutes"},
                                          {5, "5 minutes"},
                                          {6, "10 minutes"},
                                          {7, "30 minutes"},
                                          {8, "1 hour"}},
                                         edited->m_reporterLookInterval));
                   Own(lists[4], Choices({{1, "10 seconds"},
                                          {2, "5 minutes"},
                                          {3, "10 minutes"},
                                          {4, "30 minutes"},
                                          {5, "1 hour"}},
                                         edited->m_styleSheetLookInterval));
                   Own(lists[6], Choices({{1, "leave files in directory"},
                                          {2, "move files to another directory"},
                                          {3, "delete files"}},
                                         edited->m_reporterAfterImport));
                   // Held to the end of the handler, because the lookup, the workflow and the
                   // templates below are read from the cache.
                   handler_frame::ScopedRead read(&cache);
                   if (!session.RefreshLookup(&cache)) throw handler_frame::Busy{};
                   CAXLookup& lookup = session.GetLookup();
                   auto fields = std::make_unique<CAXListboxData>();
                   // The lookup fills a dropdown, but the page wants a list with marks, so the
                   // entries are carried over one by one. IndexOfValue gives 0 for a field that is
                   // not among the marked ones, and its mark is then 0.
                   CAXDropdownData candidates;
                   lookup.FillPickListFields(&candidates, false);
                   for (int32_t i = 1; i <= candidates.GetCount(); ++i) {
                       int32_t id = 0;
                       CAXString name;
                       candidates.GetAt(i, &id, &name);
                       const bool marked = edited->GetPardellNoScriptFields().IndexOfValue(id) != 0;
                       fields->InsertAt(-1, id, static_cast<int16_t>(marked ? 1 : 0), name);
                   }
                   Own(response.m_noScriptFields, std::move(fields));
                   // Two separate lists with the same fields, since each place in the response
                   // takes ownership of its own.
                   auto actual = std::make_unique<CAXDropdownData>();
                   auto estimated = std::make_unique<CAXDropdownData>();
                   cache.GetWorkflow().FillTimeTrackingFields(*actual, &lookup);
                   cache.GetWorkflow().FillTimeTrackingFields(*estimated, &lookup);
                   Own(lists[7], std::move(actual));
                   Own(lists[8], std::move(estimated));
                   const CEmailTemplateList& templates = cache.GetEmailTemplates();
                   Own(lists[9], TemplateChoices(templates, edited->m_mailImportAckTemplateId));
                   Own(lists[10], TemplateChoices(templates, edited->m_pardellAckTemplateId));
                   Own(lists[11], TemplateChoices(templates, edited->m_closedTemplateId));
                   Own(lists[12], TemplateChoices(templates, edited->m_notificationTemplateId));
                   Own(lists[13], TemplateChoices(templates, edited->m_reporterAckTemplateId));
                   lookup.BuildTermList(&response.m_displayNames);
                   // The response takes over the masked copy, not the slot's object, so no write
                   // under the lock is needed for it.
                   Own(response.m_options, std::move(options));
               });
}

// Gives the options being edited, or refuses when the slot holds none. The reference is good only
// until EmptyEditingSlot.
CAXDbOptions& EditedOptions(CAXUserSession& session) {
    auto* options = session.GetEditingObject<CAXDbOptions>(kCodeOptions, 0);
    if (options == nullptr) throw Refusal{kStatusNotEditing};
    return *options;
}

std::unique_ptr<CAXRequestResponse> HandleUpdateEditAXDbOptions(CAXUserSession& session,
                                                                CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestUpdateEditAXDbOptions&>(request);
    return Run("HandleUpdateEditAXDbOptions", nullptr, session, request, [&](Reply& reply) {
        RequireRight(session, kRightOptions);
        CAXDbOptions& options = EditedOptions(session);
        // A web form sends nothing for a box that isn't ticked. So the page's flags are cleared
        // first and the values that did arrive set theirs again; the other way round, the new
        // ticks would be lost. A page outside 1 to 7 clears nothing, but its values are still
        // applied.
        if (in.m_page >= 1 && in.m_page <= 7) options.ClearWebPageFlags(in.m_page);
        for (int32_t i = 1; i <= in.m_values.GetCount(); ++i) {
            int32_t tag = 0;
            CAXString text;
            // A value that can't be read as a tag with its text is passed over, and the rest still
            // count.
            if (AXGetTaggedValue(in.m_values, i, tag, text)) options.SetFromWebTag(tag, text);
        }
        CAmbrixDbCache& cache = CacheOf(session);
        handler_frame::ScopedRead read(&cache);
        const CEmailTemplateBaseList* templates = &cache.GetEmailTemplates();
        using Check = bool (CAXDbOptions::*)(CAXString&, const CEmailTemplateBaseList*) const;
        std::vector<Check> checks;
        // Checks only what the posted page can change. Pages without a case leave the list empty
        // and pass; the save checks the options as a whole.
        switch (in.m_page) {
            case 3:
                checks = {&CAXDbOptions::ValidateClosedAckTemplate,
                          &CAXDbOptions::ValidateNotificationAckTemplate};
                break;
            case 5: checks = {&CAXDbOptions::ValidateImportMailAckTemplate}; break;
            case 6: checks = {&CAXDbOptions::ValidateFennickAckTemplate}; break;
            case 7: checks = {&CAXDbOptions::ValidatePardellAckTemplate}; break;
            default: break;
        }
        CAXString text;
        // The posted values are already in the slot by now. A failure here or below reports the
        // problem but does not take them back, so the user can correct them on the page.
        if (in.m_page == 5 && !options.ValidateConnectionWaitTimes(text)) {
            reply.Fail(kStatusInvalid, text.GetCString());
            return;
        }
        for (Check check : checks) {
            // The first failed check ends the loop with its text. If both templates of page 3 are
            // wrong, only the closed one is reported, and the other shows up on the next try.
            if ((options.*check)(text, templates)) continue;
            reply.Fail(kStatusInvalid, text.GetCString());
            return;
        }
    });
}

std::unique_ptr<CAXRequestResponse> HandleSaveEditAXDbOptions(CAXUserSession& session, CAXRequest& request) {
    return Run("HandleSaveEditAXDbOptions", nullptr, session, request, [&](Reply& reply) {
        RequireRight(session, kRightOptions);
        CAXDbOptions& options = EditedOptions(session);
        CAmbrixDbCache& cache = CacheOf(session);
        CAXString problems;
        bool valid = true;
        {
            // The templates are needed only for the check, so this lock ends with the block, well
            // before the save.
            handler_frame::ScopedRead read(&cache);
            valid = options.Validate(problems, &cache.GetEmailTemplates());
        }
        if (!valid) {
            // A browser draws runs of spaces together, so each space becomes a non-breaking one
            // and the text keeps its layout.
            CAXString web = WebLines(problems);
            web.Replace(" ", "&nbsp;");
            reply.Fail(kStatusInvalid, web.GetCString());
            DeliverNotifications(session);
            // Unlike the refusal and the save below, failed validation leaves the slot filled: the
            // user can correct the options and save again.
            return;
        }
        // Refused as a failed save is: the edit ends with it.
        if (!SaveMayReplace(session, cache, reply.Get(), kCodeOptions, 0, "the database options")) {
            session.EmptyEditingSlot();
            return;
        }
        // The pages were sent the marker, so it may have come back into the slot as a password.
        // The stored ones are put in its place while the old options can still be read.
        KeepStoredSecrets(cache, options);
        // A counter the pages left as they read it moved on meanwhile: the save sets none.
        const CAXConfigEditState& state = session.GetConfigEdit();
        // Say the edit began at 100 and five defects were added since, so the project stands at
        // 105. Saving 100 would turn it back; 0 leaves it alone. A user's 200 differs from 100 and
        // is saved. Typing 100 again counts as no change.
        if (options.m_nextDefectNumber == state.optionsDefectNumberRead) options.m_nextDefectNumber = 0;
        if (options.m_nextSequenceNumber == state.optionsSequenceNumberRead) options.m_nextSequenceNumber = 0;
        session.ReleaseCacheReadLock();
        // The options are read straight from the slot, so the slot may be emptied only after this
        // call. It is emptied on failure too, and the user then has to load them again.
        const int32_t result = cache.SaveDbOptions(options, session.GetSessionId());
        if (result != kCacheSaveDone) AnswerSaveResult(session, reply, result);
        session.EmptyEditingSlot();
        DeliverNotifications(session);
    });
}

std::unique_ptr<CAXRequestResponse> HandleCancelEditAXDbOptions(CAXUserSession& session,
                                                                CAXRequest& request) {
    return Run("HandleCancelEditAXDbOptions", nullptr, session, request, [&](Reply&) {
        // Leaves another kind of edit in the slot alone, and is no error when no options are being
        // edited.
        if (session.GetEditCode() == kCodeOptions) session.EmptyEditingSlot();
    });
}

// ---------------------------------------------------------------- source-control settings

std::unique_ptr<CAXRequestResponse> HandleGetSCCIConfigurationDataRequest(CAXUserSession& session,
                                                                          CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestGetSCCIConfigurationData&>(request);
    return Run("HandleGetSCCIConfigurationDataRequest", nullptr, session, request, [&](Reply& reply) {
        auto& response = reply.Use<CAXRequestGetSCCIConfigurationDataResp>();
        RequireSccRight(session);
        CAmbrixDbCache& cache = CacheOf(session);
        // The lock is optional, as with the project options. The data goes out whether or not it
        // was taken, and m_lock tells which.
        if (in.m_lock != 0) {
            TakeLockFor(session, cache, 1, kCodePaths, response.m_lock);
        }
        auto paths = std::make_unique<SCCIProjectPathRecordList>();
        if (!cache.GetSCCProjectPaths(*paths)) throw Refusal{kStatusNoObject};
        auto settings = std::make_unique<CUserDisplaySettings>();
        // These settings belong to the user, not to the project, so they are looked up by the
        // session's own user record.
        if (!cache.GetUserDisplaySettings(session.GetUserRecordId(), *settings))
            throw Refusal{kStatusNoObject};
        // An empty password stays empty, so the client can tell "none stored" from "stored but not
        // shown". The settings are a local copy, and the stored password is not changed.
        if (!settings->m_sccPassword.IsEmpty()) settings->m_sccPassword.Assign(CNVUser::kUnchangedPassword);
        // Passes on just four of the project's options. A user with a source-control right need
        // not hold the right to the project options, and so gets nothing else of them.
        auto options = std::make_unique<CAXSccSpecificDbOptions>();
        {
            handler_frame::ScopedRead read(&cache);
            response.m_stamp = StampOf(cache, kCodePaths);
            const CAXDbOptions& project = cache.GetOptions();
            options->m_checkInTemplate = project.m_checkInTemplate;
            options->m_getAllDirsAtOnce = project.m_sccGetAllDirectories;
            options->m_includeFixEvent = project.m_offerFixEvent;
            options->m_fixEventId = project.m_fixEventId;
        }
        Own(response.m_paths, std::move(paths));
        Own(response.m_displaySettings, std::move(settings));
        Own(response.m_options, std::move(options));
        handler_frame::WriteBorrowedNow(session, response);
    });
}

std::unique_ptr<CAXRequestResponse> HandleSaveSCCIConfigurationDataRequest(CAXUserSession& session,
                                                                           CAXRequest& request) {
    // Not const, because a returned marker is replaced in the request's own settings.
    auto& in = static_cast<CAXRequestSaveSCCIConfigurationData&>(request);
    return Run("HandleSaveSCCIConfigurationDataRequest", nullptr, session, request, [&](Reply& reply) {
        RequireSccRight(session);
        CAmbrixDbCache* cache = session.GetAmbrixDbCache();
        if (cache == nullptr) return;
        CUserDisplaySettings* settings = in.m_displaySettings.object;
        // The user's settings are required, since the save takes them by reference. The paths and
        // the options may each be missing.
        if (settings == nullptr) {
            AnswerSaveResult(session, reply, kCacheSaveFailed);
            return;
        }
        // Only the marker brings back the stored password. Another text, an empty one included, is
        // saved as the new password.
        if (IsMarker(settings->m_sccPassword)) {
            CUserDisplaySettings stored;
            cache->GetUserDisplaySettings(session.GetUserRecordId(), stored);
            settings->m_sccPassword = stored.m_sccPassword;
        }
        // The project's part (paths, template, check-in options) read before
        // another save of it never replaces that save.
        if ((in.m_paths.object != nullptr || in.m_options.object != nullptr) &&
            !SaveMayReplace(session, *cache, reply.Get(), kCodePaths, in.m_stamp, "the source-control settings"))
            return;
        // Stays null when the request has no project options, and the save is then given none.
        std::unique_ptr<CAXDbOptions> project;
        if (const CAXSccSpecificDbOptions* scc = in.m_options.object) {
            project = std::make_unique<CAXDbOptions>();
            {
                handler_frame::ScopedRead read(cache);
                // The save takes a full set of options, so the four that came in are laid over a
                // copy of the current ones; starting from a blank set would lose the rest. The
                // copy is not masked, so the stored passwords need no restoring.
                cache->GetOptions().CopyTo(*project);
            }
            project->m_checkInTemplate = scc->m_checkInTemplate;
            project->m_sccGetAllDirectories = scc->m_getAllDirsAtOnce;
            project->m_offerFixEvent = scc->m_includeFixEvent;
            project->m_fixEventId = scc->m_fixEventId;
        }
        // By now all that the save needs is in the request or in local copies, so the read lock
        // can go before the cache is written.
        session.ReleaseCacheReadLock();
        // The paths and the project options may be null here; the settings are always there. All
        // go in with one call, so a single result covers them.
        const int32_t result = cache->SaveSCCIConfiguration(
            in.m_paths.object, project.get(), *settings, session.GetUserRecordId(), session.GetSessionId());
        DeliverNotifications(session);
        if (result != kCacheSaveDone) AnswerSaveResult(session, reply, result);
    });
}

}  // namespace

// Ties each request type to its handler. The unchecked casts above rely on these pairs, so
// changing one means checking the type its handler casts to.
void RegisterOptionHandlers() {
    CAXUserSession::RegisterHandler(kAXTypeGetFieldDisplayNameList, HandleGetFieldDisplayNameListRequest);
    CAXUserSession::RegisterHandler(kAXTypeSaveFieldDisplayNameList, HandleSaveFieldDisplayNameListRequest);
    CAXUserSession::RegisterHandler(kAXTypeLoadEditFieldDisplayNameList, HandleLoadEditFieldDisplayNameList);
    CAXUserSession::RegisterHandler(kAXTypeGetAXDbOptions, HandleGetAXDbOptionsRequest);
    CAXUserSession::RegisterHandler(kAXTypeSaveAXDbOptions, HandleSaveAXDbOptionsRequest);
    CAXUserSession::RegisterHandler(kAXTypeLoadEditAXDbOptions, HandleLoadEditAXDBOptions);
    CAXUserSession::RegisterHandler(kAXTypeUpdateEditAXDbOptions, HandleUpdateEditAXDbOptions);
    CAXUserSession::RegisterHandler(kAXTypeSaveEditAXDbOptions, HandleSaveEditAXDbOptions);
    CAXUserSession::RegisterHandler(kAXTypeCancelEditAXDbOptions, HandleCancelEditAXDbOptions);
    CAXUserSession::RegisterHandler(kAXTypeGetSCCIConfigurationData, HandleGetSCCIConfigurationDataRequest);
    CAXUserSession::RegisterHandler(kAXTypeSaveSCCIConfigurationData, HandleSaveSCCIConfigurationDataRequest);
}
