// The user session's e-mail templates and the mail a user sends to chosen
// users: the desktop client fetches the template list under the 'etmp' lock
// and saves it whole (96, 97); the web gateway edits a copy in the session's
// editing slot one template at a time (129 to 132).
#include <memory>
#include <string>

#include "foundation/values/ax_dropdown.h"
#include "messages/ax_config_messages.h"
#include "messages/ax_import_export_messages.h"
#include "model/email_template.h"
#include "model/group.h"
#include "model/lookup.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/session/config_handler_util.h"
#include "server/session/config_handlers.h"
#include "server/session/web_rights.h"

using namespace config_handlers;

namespace {

// The list and edit handlers that read, change or save templates ask for this right. Sending mail
// and cancelling an edit do not.
constexpr int32_t kRightTemplates = 120;
// One code serves as the key of the record lock, of the stamp and of the session's editing slot,
// so the desktop and the web path meet on the same record.
constexpr int32_t kCodeTemplates = AXFourCC("etmp");

std::unique_ptr<CAXRequestResponse> HandleSendEmailRequest(CAXUserSession& session, CAXRequest& request) {
    // The cast is not checked at run time. It holds because RegisterMailTemplateHandlers pairs
    // this handler with the one request type it expects; the casts in the handlers below rest on
    // the same pairing.
    const auto& in = static_cast<const CAXRequestSendEmail&>(request);
    return Run("HandleSendEmailRequest", nullptr, session, request, [&](Reply& reply) {
        CAmbrixDbCache& cache = CacheOf(session);
        session.ReleaseCacheReadLock();
        const int32_t result = cache.SendEmailMessageToUserList(&in.m_recipients, session.GetUserRecordId(),
                                                                in.m_subject, in.m_message);
        // Only 30 and 31 reach the client as they are; other failures become 255. This also keeps
        // the cast in range: a result of 256 cut to eight bits would be 0 and a result of 300
        // would be 44.
        if (result != 0) reply.Fail(static_cast<uint8_t>(result == 30 || result == 31 ? result : 255));
    });
}

std::unique_ptr<CAXRequestResponse> HandleGetEmailTemplatesListRequest(CAXUserSession& session,
                                                                       CAXRequest& request) {
    return Run("HandleGetEmailTemplatesListRequest", nullptr, session, request, [&](Reply& reply) {
        auto& response = reply.Use<CAXRequestGetEmailTemplateListResp>();
        CAmbrixDbCache& cache = CacheOf(session);
        RequireRight(session, kRightTemplates);
        // Without the lock the reply goes out with what TakeLockFor left in m_lock, and with
        // neither stamp nor templates, so the client gets no list that it could edit and send
        // back.
        if (!TakeLockFor(session, cache, 1, kCodeTemplates, response.m_lock)) {
            return;
        }
        // The client returns this stamp as m_stamp in its save, where SaveMayReplace uses it to
        // decide whether the list may be replaced.
        response.m_stamp = StampOf(cache, kCodeTemplates);
        // The list as it stands while this session holds its lock.
        handler_frame::ScopedRead read(&cache);
        // The response only points at the cache's own list. It must be written before the read
        // lock above goes out of scope, which is why WriteBorrowedNow follows here instead of
        // leaving the writing to the caller.
        response.m_templates.Point(&cache.GetEmailTemplates());
        handler_frame::WriteBorrowedNow(session, response);
    });
}

std::unique_ptr<CAXRequestResponse> HandleSaveEmailTemplateListRequest(CAXUserSession& session,
                                                                       CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestSaveEmailTemplateList&>(request);
    return Run("HandleSaveEmailTemplateListRequest", nullptr, session, request, [&](Reply& reply) {
        CAmbrixDbCache& cache = CacheOf(session);
        RequireRight(session, kRightTemplates);
        // The list is dereferenced for the save below, so a request that came without one has to
        // stop here.
        if (in.m_templates.object == nullptr) throw Refusal{kStatusInvalid};
        // The check gets the reply itself, so on a refusal there is nothing left to answer and the
        // handler just returns.
        if (!SaveMayReplace(session, cache, reply.Get(), kCodeTemplates, in.m_stamp, "the email templates"))
            return;
        // A save changes the cache under its write lock, so the session gives up its read lock
        // first; kept, it would stand in the way of that write. Nothing borrowed from the cache
        // may be used past this line.
        session.ReleaseCacheReadLock();
        const int32_t result = cache.SaveEmailTemplates(*in.m_templates.object, session.GetSessionId());
        if (result != kCacheSaveDone) {
            AnswerSaveResult(session, reply, result);
            return;
        }
        DeliverNotifications(session);
    });
}

// Gives the list in the editing slot, or null when the slot holds no templates, which the callers
// take as "not editing". The list belongs to the session: the pointer is dead once
// EmptyEditingSlot has run.
CEmailTemplateList* EditedTemplates(CAXUserSession& session) {
    return session.GetEditingObject<CEmailTemplateList>(kCodeTemplates, 0);
}

std::unique_ptr<CAXRequestResponse> HandleLoadEditEmailTemplateRequest(CAXUserSession& session,
                                                                       CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestLoadEditEmailTemplates&>(request);
    // Opens or goes on with a web edit and sends what the page shows: one template, the user
    // groups, the fields that can be inserted and the choice of templates. This text goes with the
    // Busy thrown below when the lookup can't be refreshed.
    return Run("HandleLoadEditEmailTemplateRequest",
               "Unable to load the email templates because the server was busy.", session, request,
               [&](Reply& reply) {
                   auto& response = reply.Use<CAXRequestLoadEditEmailTemplatesResp>();
                   RequireRight(session, kRightTemplates);
                   CAmbrixDbCache& cache = CacheOf(session);
                   {
                       // The inner block ends this lock before the session's own read lock is
                       // released and the slot is filled, so neither is held while
                       // SetEditingObject runs.
                       handler_frame::ScopedRead read(&cache);
                       if (!session.RefreshLookup(&cache)) throw handler_frame::Busy{};
                   }
                   session.ReleaseCacheReadLock();
                   int32_t status = 0;
                   bool exclusive = false;
                   // A failure that gives no status of its own is answered with kStatusNoObject,
                   // so the refusal never carries 0.
                   if (!session.SetEditingObject(kCodeTemplates, 0, true, status, exclusive))
                       throw Refusal{static_cast<uint8_t>(status != 0 ? status : kStatusNoObject)};
                   response.m_listFlags = static_cast<int16_t>(GetWebRightsMask(session));
                   // A holder's name means the templates are locked. The reply is then an ordinary
                   // one with the flag and the name, and carries no template, groups, fields or
                   // choices.
                   const std::string holder = SlotLockHolder(session);
                   if (!holder.empty()) {
                       response.m_locked = kYes;
                       response.m_lockHolder.Assign(holder.c_str());
                       return;
                   }
                   CEmailTemplateList* templates = EditedTemplates(session);
                   if (templates == nullptr) throw Refusal{kStatusNoObject};
                   response.m_position = in.m_position;
                   CEmailTemplate* chosen = nullptr;
                   // Position -1 asks for a new template: chosen stays null, no template is sent
                   // and no group gets marked. Other positions count from 1 in the slot's list,
                   // and one that gives no CEmailTemplate is refused.
                   if (in.m_position != -1) {
                       chosen = dynamic_cast<CEmailTemplate*>(templates->GetTemplate(in.m_position));
                       if (chosen == nullptr) throw Refusal{kStatusNotEditing, kNotFoundText};
                       response.m_template.Point(chosen);
                   }
                   // Locks and refreshes a second time, because the cache could change after the
                   // first lock was dropped. This lock lasts until the response is written.
                   handler_frame::ScopedRead read(&cache);
                   if (!session.RefreshLookup(&cache)) throw handler_frame::Busy{};
                   CAXLookup& lookup = session.GetLookup();
                   const CUserGroupList& groups = cache.GetUserGroups();
                   for (int32_t i = 1; i <= groups.GetCount(); ++i) {
                       const auto* group = dynamic_cast<const CUserGroup*>(groups.GetItem(i));
                       if (group == nullptr || group->IsDeleted()) continue;
                       CAXString name;
                       group->GetName(name);
                       // The mark is 1 for a group whose id the chosen template has, else 0. For a
                       // new template each group gets 0.
                       const bool marked = chosen != nullptr && chosen->HasId(group->m_recordId);
                       response.m_groups.InsertAt(-1, group->m_recordId, static_cast<int16_t>(marked ? 1 : 0),
                                                  name);
                   }
                   const CAXFieldDefinitionList& fields = cache.GetFieldDefinitions();
                   for (int32_t i = 1; i <= fields.GetCount(); ++i) {
                       const CAXFieldDefinition* field = fields.GetDefinition(i);
                       // Offers just the defect fields that belong to no particular entity record
                       // (m_EntityRID 0) and are not deleted.
                       if (field == nullptr || field->IsDeleted() || field->m_EntityType != kCodeDefect ||
                           field->m_EntityRID != 0)
                           continue;
                       CAXString text;
                       // A field with code "abc" and short name "Name" shows as "%abc% --- Name".
                       // Without a code the name stands on both sides: "Name --- Name".
                       if (!field->m_FieldCode.IsEmpty()) {
                           text = "%";
                           text += field->m_FieldCode;
                           text += "%";
                       } else {
                           text = field->m_ShortName;
                       }
                       text += " --- ";
                       text += field->m_ShortName;
                       response.m_fields.InsertAt(-1, field->m_FieldID, text);
                   }
                   auto choices = std::make_unique<CAXDropdownData>();
                   for (int32_t i = 1; i <= templates->GetCount(); ++i) {
                       const CEmailTemplateBase* item = templates->GetTemplate(i);
                       if (item == nullptr || item->IsDeleted()) continue;
                       // The id is the template's position in the slot's list, not its record id,
                       // and comes back as m_position. Deleted entries are skipped but keep their
                       // position: with the second of three deleted, the ids are 1 and 3.
                       choices->InsertAt(-1, i, item->m_name);
                   }
                   lookup.ReplaceTermsInDropdown(choices.get());
                   Own(response.m_choices, std::move(choices));
                   // The chosen template still belongs to the slot's list, so the response is
                   // written here while that list is sure to exist.
                   handler_frame::WriteBorrowedNow(session, response);
               });
}

std::unique_ptr<CAXRequestResponse> HandleUpdateEmailTemplatesRequest(CAXUserSession& session,
                                                                      CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestUpdateEmailTemplates&>(request);
    // Changes only the copy in the slot. The cache and other sessions see nothing of it until the
    // edit is saved.
    return Run("HandleUpdateEmailTemplatesRequest", nullptr, session, request, [&](Reply&) {
        RequireRight(session, kRightTemplates);
        const CEmailTemplate* posted = in.m_template.object;
        // Position -1 without a template names nothing to add, change or delete.
        if (posted == nullptr && in.m_position == -1) throw Refusal{kStatusMissingParameters};
        CEmailTemplateList* templates = EditedTemplates(session);
        if (templates == nullptr) throw Refusal{kStatusNotEditing};
        // Owns a new template until the list takes it, so that each early return below frees it.
        std::unique_ptr<CEmailTemplate> fresh;
        CEmailTemplate* target = nullptr;
        if (in.m_position == -1) {
            fresh = std::make_unique<CEmailTemplate>();
            target = fresh.get();
        } else {
            target = dynamic_cast<CEmailTemplate*>(templates->GetTemplate(in.m_position));
            if (target == nullptr) throw Refusal{kStatusInvalid};
        }
        if (in.m_delete != 0) {
            // A new template deleted before it was ever added is nothing.
            if (fresh) return;
            // After the deletion target may no longer be valid, so the handler returns without
            // touching it.
            CItemWithDBRecordId* item = target;
            templates->DeleteItem(item);
            return;
        }
        // An existing position without posted data and without the delete flag is accepted and
        // changes nothing.
        if (posted == nullptr) return;
        // Copies member by member instead of assigning the whole object, so what the client did
        // not edit, such as the record id of an existing template, stays as it is.
        target->m_name = posted->m_name;
        target->m_description = posted->m_description;
        target->m_subject = posted->m_subject;
        target->m_body = posted->m_body;
        target->m_multipleRecipients = posted->m_multipleRecipients;
        target->m_htmlFormat = posted->m_htmlFormat;
        target->m_allUsersCanView = posted->m_allUsersCanView;
        target->m_viewerGroups.CopyFrom(posted->m_viewerGroups);
        // Set on each update, even when the posted values equal the old ones.
        target->m_changed = 1;
        // A result other than 0 means the list now owns the template, so the pointer lets go
        // without deleting. On 0 the unique_ptr still owns it and frees it at the end.
        if (fresh && templates->AddItem(fresh.get()) != 0) (void)fresh.release();
    });
}

std::unique_ptr<CAXRequestResponse> HandleSaveEditEmailTemplateRequest(CAXUserSession& session,
                                                                       CAXRequest& request) {
    return Run("HandleSaveEditEmailTemplateRequest", nullptr, session, request, [&](Reply& reply) {
        RequireRight(session, kRightTemplates);
        CEmailTemplateList* templates = EditedTemplates(session);
        if (templates == nullptr) throw Refusal{kStatusNotEditing};
        CAmbrixDbCache& cache = CacheOf(session);
        // Refused as a failed save is: the edit ends with it.
        if (!SaveMayReplace(session, cache, reply.Get(), kCodeTemplates, 0, "the email templates")) {
            session.EmptyEditingSlot();
            return;
        }
        session.ReleaseCacheReadLock();
        const int32_t result = cache.SaveEmailTemplates(*templates, session.GetSessionId());
        // The slot is emptied whether the save worked or not, so after a failure the user has to
        // load the templates again. It must come after the save, which reads the list out of the
        // slot.
        session.EmptyEditingSlot();
        if (result != kCacheSaveDone) {
            AnswerSaveResult(session, reply, result);
            return;
        }
        DeliverNotifications(session);
    });
}

std::unique_ptr<CAXRequestResponse> HandleCancelEditEmailTemplatesRequest(CAXUserSession& session,
                                                                          CAXRequest& request) {
    return Run("HandleCancelEditEmailTemplatesRequest", nullptr, session, request, [&](Reply&) {
        // The slot can hold another kind of edit, and that one must survive. Cancelling when no
        // templates are being edited is no error.
        if (session.GetEditCode() == kCodeTemplates) session.EmptyEditingSlot();
    });
}

}  // namespace

// The handlers are local to this source, so this is their only way into the session's dispatch. It
// has to run before the first of these requests is served.
void RegisterMailTemplateHandlers() {
    CAXUserSession::RegisterHandler(kAXTypeSendEmail, HandleSendEmailRequest);
    CAXUserSession::RegisterHandler(kAXTypeGetEmailTemplateList, HandleGetEmailTemplatesListRequest);
    CAXUserSession::RegisterHandler(kAXTypeSaveEmailTemplateList, HandleSaveEmailTemplateListRequest);
    CAXUserSession::RegisterHandler(kAXTypeLoadEditEmailTemplates, HandleLoadEditEmailTemplateRequest);
    CAXUserSession::RegisterHandler(kAXTypeUpdateEmailTemplates, HandleUpdateEmailTemplatesRequest);
    CAXUserSession::RegisterHandler(kAXTypeSaveEditEmailTemplates, HandleSaveEditEmailTemplateRequest);
    CAXUserSession::RegisterHandler(kAXTypeCancelEditEmailTemplates, HandleCancelEditEmailTemplatesRequest);
}
