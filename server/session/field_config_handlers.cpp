// The user session's field configuration: custom fields of defects and of a
// workflow event, required fields and default values, and field
// relationships, from the desktop client (whole lists under their record
// lock) and from the web gateway (one page at a time on a copy in the
// session's editing slot).
#include <memory>
#include <string>

#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_string_list.h"
#include "messages/ax_custom_field_messages.h"
#include "messages/ax_field_name_messages.h"
#include "messages/ax_report_messages.h"
#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/lookup.h"
#include "model/relational_field.h"
#include "model/report.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/session/config_handler_util.h"
#include "server/session/config_handlers.h"
#include "server/session/user_session_mgr.h"
#include "server/session/web_rights.h"
#include "server/session/workflow_pages.h"

using namespace config_handlers;

namespace {

constexpr int32_t kRightCustomFields = 29;
constexpr int32_t kRightDefaults = 119;
// This code names the default-value edit throughout: the desktop lock, its stamp, the object in
// the session's editing slot and the save all take it. They must agree, or a save would be checked
// against a lock or stamp other than the one the edit began with. kCodeRelationships plays the
// same part for the relationship handlers.
constexpr int32_t kCodeDefaults = AXFourCC("fldd");
constexpr int32_t kCodeRelationships = AXFourCC("fldr");
// Both limits go to Validate, when a field is added and when it is edited. The choice between them
// hangs on whether the list belongs to an event, so a 25 character limit case differs: the limit
// is 20 for a defect field and 32 for an event field.
constexpr int32_t kDefectNameLimit = 20;
constexpr int32_t kEventNameLimit = 32;
// This is markup already, so it has to be joined to names that were escaped beforehand, as Heading
// does. Escaping the finished heading would show the entities as text.
constexpr const char* kArrow = "&nbsp;-&gt;&nbsp;";

// ---------------------------------------------------------------- custom field lists

// The custom fields a web page edits: the defect's in the editing slot, or
// those of the event being edited in the web workflow.
struct CustomFieldList {
    // Borrowed, never owned: it points into the editing slot or into the edited event. Emptying
    // the slot ends its use, so the save handler empties the slot after its last use of the list.
    CAXFieldDefinitionList* list = nullptr;
    // The record id of the event, or 0 for the defect's own custom fields. It is compared with
    // m_EntityRID to tell the owner's fields from others in the same list.
    int32_t owner = 0;
    // Taken over from the workflow edit and compared with its view-only mode. For defect fields it
    // keeps the 1 set here.
    int32_t mode = 1;
    CWebDefectWorkflowEditObj* workflow = nullptr;
    // Set together with workflow. Handlers test it for null to tell a defect's fields from an
    // event's, so a null here also means that workflow must not be followed.
    CEventDefinitionEditObj* event = nullptr;
};

// Failures leave by a thrown Refusal, so a caller may use the returned list without a null test. A
// kind other than kCodeWorkflow is treated as the defect's list; a handler that wants to refuse
// unknown kinds has to do so itself, as HandleLoadEditCustomFields does.
CustomFieldList GetCustomFieldEditList(CAXUserSession& session, int32_t kind) {
    CustomFieldList out;
    if (kind == kCodeWorkflow) {
        out.workflow = &GetWorkflowEditObject(session);
        out.event = out.workflow->GetEditedEvent();
        // The test has to come before the next line, which takes the address of a member of the
        // event.
        if (out.event == nullptr) throw Refusal{kStatusNoObject, kNotFoundText};
        out.list = &out.event->m_eventFields;
        out.owner = out.event->GetRecordId();
        out.mode = out.workflow->m_mode;
        return out;
    }
    RequireRight(session, kRightCustomFields);
    out.list = session.GetEditingObject<CAXFieldDefinitionListEditObj>(kCodeCustomFields, 0);
    if (out.list == nullptr) throw Refusal{kStatusNotEditing};
    return out;
}

// Null is accepted so that loops can pass GetDefinition(i) straight in. Deleted entries can still
// stand in a list, and counting them would upset the positions, so the position code in this file
// goes through this test.
bool IsLiveCustom(const CAXFieldDefinition* field, int32_t owner) {
    return field != nullptr && !field->IsDeleted() && field->IsCustomField() && field->m_EntityRID == owner;
}

// The live custom field at a 1-based position of its owner's fields.
CAXFieldDefinitionEditObj* CustomAt(const CustomFieldList& fields, int32_t position) {
    // The position is the field's m_Position and not its index in the list. With positions 2 and 1
    // stored at indexes 1 and 2, asking for position 1 returns the field at index 2. Null comes
    // back when no live field has the position or when the field is not an edit object, so callers
    // test the result.
    for (int32_t i = 1; i <= fields.list->GetCount(); ++i) {
        CAXFieldDefinition* field = fields.list->GetDefinition(i);
        if (IsLiveCustom(field, fields.owner) && field->m_Position == position)
            return dynamic_cast<CAXFieldDefinitionEditObj*>(field);
    }
    return nullptr;
}

// The live positions of one owner are meant to run from 1 to this count without gaps. Callers use
// the count as the highest position when they clamp a posted one, so code that adds, moves or
// deletes a field must keep the run closed.
int32_t CountCustom(const CustomFieldList& fields) {
    int32_t count = 0;
    for (int32_t i = 1; i <= fields.list->GetCount(); ++i)
        if (IsLiveCustom(fields.list->GetDefinition(i), fields.owner)) ++count;
    return count;
}

// The field already holds its new position; the owner's other custom fields
// between the two positions close up.
void MoveCustomToPosition(const CustomFieldList& fields, const CAXFieldDefinition& moved, int32_t previous) {
    // With fields at 1 to 5, moving 2 to 4 turns 3 into 2 and 4 into 3, while 1 and 5 stay. Moving
    // 4 to 2 turns 2 into 3 and 3 into 4. When both positions are equal neither branch applies and
    // nothing is flagged.
    const int32_t position = moved.m_Position;
    for (int32_t i = 1; i <= fields.list->GetCount(); ++i) {
        CAXFieldDefinition* other = fields.list->GetDefinition(i);
        // The moved field must be passed over: it already holds the target position, which lies
        // inside both ranges below, so it would be shifted away from its new place along with the
        // others.
        if (other == &moved || !IsLiveCustom(other, fields.owner)) continue;
        if (previous < position && other->m_Position > previous && other->m_Position <= position) {
            --other->m_Position;
            // Shifted fields are flagged as well as the moved one, because their own stored
            // position differs now.
            other->m_changed = 1;
        } else if (previous > position && other->m_Position >= position && other->m_Position < previous) {
            ++other->m_Position;
            other->m_changed = 1;
        }
    }
}

// The rows follow the positions, not the order of the list, so the list is searched once for each
// position. The row's id is the position, the same number that CustomAt looks up. An event field
// at position 3 reads as its number, name, control type, code between percent signs, and Active or
// Inactive.
void FillCustomFieldRows(const CustomFieldList& fields, bool isEvent, CAXDropdownData& rows) {
    const int32_t count = CountCustom(fields);
    for (int32_t position = 1; position <= count; ++position) {
        const CAXFieldDefinition* field = CustomAt(fields, position);
        // A gap in the positions leaves out a row instead of ending the list; the rows after it
        // keep their true positions as ids.
        if (field == nullptr) continue;
        CAXString type;
        field->GetControlTypeName(type);
        CAXString text("[");
        text.AppendInt(position);
        text += "] ";
        text += EscapeMarkup(field->m_ShortName);
        text += " [";
        text += type;
        text += "] [%";
        text += EscapeMarkup(field->m_FieldCode);
        text += "%]";
        if (isEvent) {
            text += " [";
            text += field->m_Active != 0 ? "Active" : "Inactive";
            text += "]";
        }
        rows.InsertAt(-1, position, text);
    }
    // Id 0 cannot be mistaken for a field, as positions start at 1.
    if (rows.GetCount() == 0) rows.InsertAt(-1, 0, "<None Defined>");
}

// The checks of a custom field being added or edited: 0 when valid, else
// the status with its text.
uint8_t ValidateCustomField(CAXUserSession& session, const CustomFieldList& fields,
                            const CAXFieldDefinitionEditObj& field, bool checkTexts, CAXString& text) {
    // The add handler passes checkTexts as false because it has already run Validate on the code
    // without its prefix. The edit handler passes true, and its field carries the prefix by then.
    const bool isEvent = fields.event != nullptr;
    if (checkTexts && !field.Validate(text, true, isEvent ? kEventNameLimit : kDefectNameLimit))
        return kStatusInvalid;
    if (isEvent) {
        // A view-only workflow is refused here for adding as well as editing. The edit handler has
        // written the posted values into the field by this time and puts the old ones back when it
        // sees the status.
        if (fields.mode == CWebDefectWorkflowEditObj::kModeViewOnly)
            return CAXUserSession::kStatusInsufficientRights;
        if (!fields.workflow->ValidateEventFieldWithMessage(fields.event, &field, &text))
            return kStatusInvalid;
        return 0;
    }
    // Names within the defect's custom fields; labels and codes across the
    // events' custom fields as well.
    CAXFieldDefinitionList own;
    // The defect's fields are taken from the edited copy, so names and codes changed earlier in
    // the same edit count. The events' fields below come from the cache, as they stand in the
    // project.
    fields.list->CopyCustomFields(own, kCodeDefect, 0);
    CAmbrixDbCache& cache = CacheOf(session);
    // The list of event fields holds pointers to the cache's own definitions. The read lock
    // therefore has to last until ValidateUniqueness is done with them; it ends with the function.
    handler_frame::ScopedRead read(&cache);
    CAXFieldDefinitionList events;
    // The definitions belong to the cache, so this list must not take them over and dispose of
    // them at its end.
    events.m_ownsItems = false;
    const CAXFieldDefinitionList& all = cache.GetFieldDefinitions();
    for (int32_t i = 1; i <= all.GetCount(); ++i) {
        CAXFieldDefinition* other = all.GetDefinition(i);
        // A record id other than 0 marks an event's field. Those with 0 are the defect's own and
        // are left out, since the edited copy above already supplies them and the cache may hold
        // older values.
        if (other != nullptr && other->m_EntityType == kCodeDefect && other->m_EntityRID != 0 &&
            other->IsCustomField() && !other->IsDeleted())
            events.AddItem(other);
    }
    if (!own.ValidateUniqueness(&field, &events, text, ", including event custom fields"))
        return kStatusNotUnique;
    return 0;
}

constexpr const char* kNoAddWhileOthersText =
    "You cannot add, delete, or sort custom fields while other users are logged in. The custom fields were not "
    "saved.";

// Whether the list brings a field the project does not have yet.
bool AddsCustomField(const CAXFieldDefinitionList& list) {
    for (int32_t i = 1; i <= list.GetCount(); ++i) {
        const CAXFieldDefinition* field = list.GetDefinition(i);
        // A record id of -1 marks a field not yet stored. One that was added and deleted again
        // within the same edit does not count, so it does not block the save.
        if (field != nullptr && field->m_recordId == -1 && !field->IsDeleted()) return true;
    }
    return false;
}

bool AloneOnProject(CAXUserSession& session) {
    auto* mgr = dynamic_cast<CAXUserSessionMgr*>(session.GetSessionRegistry());
    // A count of 1 is taken to be this session itself. If the registry is not a CAXUserSessionMgr
    // there is nothing to count with, and the session is treated as alone.
    return mgr == nullptr || mgr->GetCountOfSessionsUsingDB(session.GetDatabaseId()) <= 1;
}

CAXString UpperCode(const CAXString& posted) {
    CAXString code(posted);
    code.MakeUpper();
    return code;
}

// ---------------------------------------------------------------- desktop custom fields and defaults

std::unique_ptr<CAXRequestResponse> HandleGetCustomFieldDefinitionEditObjListRequest(CAXUserSession& session,
                                                                                     CAXRequest& request) {
    return Run("HandleGetCustomFieldDefinitionEditObjListRequest", nullptr, session, request,
               [&](Reply& reply) {
                   auto& response = reply.Use<CAXRequestGetCustomFieldDefinitionEditObjListResp>();
                   CAmbrixDbCache& cache = CacheOf(session);
                   // The right comes first, then the lock, then the stamp and the list. Reading
                   // the stamp under the lock ties it to the list sent with it, and the later save
                   // hands the stamp back to SaveMayReplace.
                   RequireRight(session, kRightCustomFields);
                   // Without the lock the answer still goes out as a normal one: it carries the
                   // lock information and no definitions, and the stamp is not filled in.
                   if (!TakeLockFor(session, cache, 1, kCodeCustomFields, response.m_lock)) {
                       handler_frame::WriteBorrowedNow(session, response);
                       return;
                   }
                   // Tells the client whether it also holds the database lock, which is taken when
                   // no other session uses the project. The save gives that lock up again once it
                   // has succeeded.
                   response.m_onlySession = TakeDatabaseLockIfAlone(session, cache) ? 1 : 0;
                   response.m_stamp = StampOf(cache, kCodeCustomFields);
                   CAXFieldDefinitionListEditObj all;
                   if (!cache.BuildCustomFieldEditObjList(all)) throw handler_frame::Busy{};
                   auto list = std::make_unique<CAXFieldDefinitionListEditObj>();
                   for (int32_t i = 1; i <= all.GetCount(); ++i) {
                       auto* field = dynamic_cast<CAXFieldDefinitionEditObj*>(all.GetDefinition(i));
                       // The cache's list can also hold built-in fields and event fields. Only
                       // custom fields with owner 0 go to the client.
                       if (field == nullptr || !field->IsCustomField() || field->m_EntityRID != 0) continue;
                       // The source list is a local that ends with this handler, so the answer
                       // gets its own copies.
                       CAXFieldDefinitionEditObj* copy = field->Clone();
                       // A return of 0 means the list did not take the copy, which then still
                       // belongs to this loop and has to be freed here.
                       if (list->AddItem(copy) == 0) delete copy;
                   }
                   Own(response.m_definitions, std::move(list));
                   handler_frame::ScopedRead read(&cache);
                   response.m_option = cache.GetOptions().m_customFieldsOnMain;
                   handler_frame::WriteBorrowedNow(session, response);
               });
}

std::unique_ptr<CAXRequestResponse> HandleSaveCustomFieldDefinitionEditObjListRequest(CAXUserSession& session,
                                                                                      CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestSaveCustomFieldDefinitionEditObjList&>(request);
    return Run("HandleSaveCustomFieldDefinitionEditObjListRequest", nullptr, session, request,
               [&](Reply& reply) {
                   CAmbrixDbCache& cache = CacheOf(session);
                   RequireRight(session, kRightCustomFields);
                   // The object is optional in the message and is dereferenced by the checks and
                   // the save below, so its absence is refused first.
                   if (in.m_definitions.object == nullptr) throw Refusal{kStatusInvalid};
                   // SaveMayReplace is given the reply, so after a false result the handler simply
                   // returns.
                   if (!SaveMayReplace(session, cache, reply.Get(), kCodeCustomFields, in.m_stamp,
                                       "the custom fields"))
                       return;
                   // The dialog offers to add fields to a session alone on the project; others may have
                   // logged on since it opened (a restart lets them in), and the save is what counts.
                   if (AddsCustomField(*in.m_definitions.object) && !AloneOnProject(session))
                       throw Refusal{CAXUserSession::kStatusInvalidData, kNoAddWhileOthersText};
                   // The save changes the cache that this session may still hold for reading. The
                   // session's read lock is given up first so that the save does not have to wait
                   // for its own caller.
                   session.ReleaseCacheReadLock();
                   const int32_t result =
                       cache.SaveFieldDefinitionList(kCodeDefect, *in.m_definitions.object, 1,
                                                     session.GetSessionId(), kCodeCustomFields, in.m_option);
                   // After a failed save the handler returns before the database lock record is
                   // released and before notifications are delivered; both belong to a save that
                   // took effect.
                   if (result != kCacheSaveDone) {
                       AnswerSaveResult(session, reply, result);
                       return;
                   }
                   cache.ReleaseDatabaseLockRecordForSession(session.GetSessionId());
                   DeliverNotifications(session);
               });
}

std::unique_ptr<CAXRequestResponse> HandleRequestGetFieldDefListForReqFldsDefValsEdit(CAXUserSession& session,
                                                                                      CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestGetFieldDefListForReqFldsDefValsEdit&>(request);
    return Run("HandleRequestGetFieldDefListForReqFldsDefValsEdit", nullptr, session, request,
               [&](Reply& reply) {
                   auto& response = reply.Use<CAXRequestGetFieldDefListForReqFldsDefValsEditResp>();
                   CAmbrixDbCache& cache = CacheOf(session);
                   RequireRight(session, kRightDefaults);
                   // When another holder has the lock, the stamp and the definitions stay unset
                   // and the answer carries the lock information alone.
                   if (TakeLockFor(session, cache, 1, kCodeDefaults, response.m_lock)) {
                       response.m_stamp = StampOf(cache, kCodeDefaults);
                       auto list = std::make_unique<CAXFieldDefinitionListEditObj>();
                       if (!cache.BuildFieldDefinitionEditObjList(in.m_kind, *list))
                           throw handler_frame::Busy{};
                       Own(response.m_definitions, std::move(list));
                   }
                   handler_frame::WriteBorrowedNow(session, response);
               });
}

std::unique_ptr<CAXRequestResponse> HandleSaveReqFldsDefValsEdit(CAXUserSession& session,
                                                                 CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestSaveReqFldsDefValsEdit&>(request);
    return Run("HandleSaveReqFldsDefValsEdit", nullptr, session, request, [&](Reply& reply) {
        CAmbrixDbCache& cache = CacheOf(session);
        RequireRight(session, kRightDefaults);
        const CAXFieldDefinitionList* list = in.m_definitions.object;
        if (list == nullptr) throw Refusal{kStatusInvalid};
        // The message has no separate kind, so the first definition decides for the whole list,
        // and an empty list counts as the defect's. A list mixing entity types would be saved
        // under the type of its first entry.
        int32_t kind = kCodeDefect;
        if (list->GetCount() > 0 && list->GetDefinition(1) != nullptr)
            kind = list->GetDefinition(1)->m_EntityType;
        if (!SaveMayReplace(session, cache, reply.Get(), kCodeDefaults, in.m_stamp,
                            "the required fields and default values"))
            return;
        session.ReleaseCacheReadLock();
        // The last argument is where the custom field save passes its placement option. This save
        // has none to pass and gives -1.
        const int32_t result =
            cache.SaveFieldDefinitionList(kind, *list, in.m_value, session.GetSessionId(), kCodeDefaults, -1);
        if (result != kCacheSaveDone) {
            AnswerSaveResult(session, reply, result);
            return;
        }
        DeliverNotifications(session);
    });
}

// ---------------------------------------------------------------- web custom fields

int16_t CurrentPlacement(CAXUserSession& session, CAmbrixDbCache& cache) {
    CAXRecordEditState& state = session.GetRecordEditState();
    // The project's option is read from the cache once, on first need, and then kept in the
    // session's edit state. That lets a placement posted with a move or delete last from page to
    // page until it is forgotten.
    if (state.m_customFieldPlacementUnread) {
        handler_frame::ScopedRead read(&cache);
        state.m_customFieldPlacement = cache.GetOptions().m_customFieldsOnMain;
        state.m_customFieldPlacementUnread = false;
    }
    return state.m_customFieldPlacement;
}

void RememberPlacement(CAXUserSession& session, int16_t placement) {
    // The value and the flag have to change together. If the flag stayed set, the next
    // CurrentPlacement would replace the posted value with the project's.
    session.GetRecordEditState().m_customFieldPlacement = placement;
    session.GetRecordEditState().m_customFieldPlacementUnread = false;
}

void ForgetPlacement(CAXUserSession& session) {
    // The 0 is not used as a placement: with the flag set, CurrentPlacement reads the project's
    // option before it returns anything.
    session.GetRecordEditState().m_customFieldPlacement = 0;
    session.GetRecordEditState().m_customFieldPlacementUnread = true;
}

std::unique_ptr<CAXRequestResponse> HandleLoadEditCustomFields(CAXUserSession& session, CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestLoadEditCustomFields&>(request);
    return Run("HandleLoadEditCustomFields", nullptr, session, request, [&](Reply& reply) {
        auto& response = reply.Use<CAXResponseLoadEditCustomFields>();
        CAmbrixDbCache& cache = CacheOf(session, kStatusError);
        response.m_locked = kNo;
        response.m_ownLock = kNo;
        auto rows = std::make_unique<CAXDropdownData>();
        if (in.m_kind == kCodeDefect) {
            RequireRight(session, kRightCustomFields);
            int32_t status = 0;
            bool exclusive = false;
            // The call can fail without naming a status. It is then refused with kStatusNoObject,
            // so that the refusal does not carry 0, which stands for success in this file.
            if (!session.SetEditingObject(kCodeCustomFields, 0, true, status, exclusive))
                throw Refusal{static_cast<uint8_t>(status != 0 ? status : kStatusNoObject)};
            // The slot has to be filled before this question is asked, as it concerns the lock on
            // the object in the slot. An empty name means that nobody else holds it.
            const std::string holder = SlotLockHolder(session);
            if (!holder.empty()) {
                response.m_locked = kYes;
                response.m_lockHolder.Assign(holder.c_str());
                throw Refusal{kStatusLocked};
            }
            response.m_ownLock = OwnsDatabaseLock(session, cache) ? kYes : kNo;
            response.m_option = CurrentPlacement(session, cache);
            FillCustomFieldRows(GetCustomFieldEditList(session, kCodeDefect), false, *rows);
        } else if (in.m_kind == kCodeWorkflow) {
            const CustomFieldList fields = GetCustomFieldEditList(session, kCodeWorkflow);
            // Event fields are edited directly in the event, not on a copy. The state on entry is
            // therefore recorded here, for HandleCancelEditCustomFields to go back to; without it
            // a cancel would have nothing to compare or restore.
            fields.workflow->SnapshotFieldDefinitions(*fields.event);
            FillCustomFieldRows(fields, true, *rows);
            response.m_value3 = fields.owner;
            response.m_value4 = fields.mode;
            response.m_ownLock = OwnsDatabaseLock(session, cache) ? kYes : kNo;
        } else {
            // This has to be refused here because GetCustomFieldEditList would take an unknown
            // kind for the defect's list.
            throw Refusal{kStatusInvalid};
        }
        Own(response.m_customFields, std::move(rows));
    });
}

std::unique_ptr<CAXRequestResponse> HandleCancelEditCustomFields(CAXUserSession& session,
                                                                 CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestCancelEditCustomFields&>(request);
    return Run("HandleCancelEditCustomFields", nullptr, session, request, [&](Reply& reply) {
        // The remembered placement goes for both kinds, so that the next edit starts from the
        // project's own option.
        ForgetPlacement(session);
        if (in.m_value != kCodeWorkflow) {
            // Only the custom-field edit goes: another edit of the slot stays.
            if (session.GetEditCode() == kCodeCustomFields) session.EmptyEditingSlot();
            return;
        }
        CWebDefectWorkflowEditObj& workflow = GetWorkflowEditObject(session);
        CEventDefinitionEditObj* event = workflow.GetEditedEvent();
        if (event == nullptr) throw Refusal{kStatusNoObject, kNotFoundText};
        // Undoes the field changes made since the snapshot that was taken when the page was
        // loaded. The event page is filled afterwards and so shows the restored fields.
        if (workflow.HaveFieldDefinitionsChanged(*event)) workflow.RestoreFieldDefinitions(*event);
        FillEventPage(session, workflow, reply);
    });
}

std::unique_ptr<CAXRequestResponse> HandleSaveEditCustomFields(CAXUserSession& session, CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestSaveEditCustomFields&>(request);
    return Run("HandleSaveEditCustomFields", nullptr, session, request, [&](Reply& reply) {
        const CustomFieldList fields = GetCustomFieldEditList(session, in.m_kind);
        // For an event nothing is stored in the project yet. Its fields already sit in the edited
        // event, so this step leads back to the event page, and they are kept or dropped with the
        // workflow edit.
        if (in.m_kind == kCodeWorkflow) {
            ForgetPlacement(session);
            FillEventPage(session, *fields.workflow, reply);
            return;
        }
        CAmbrixDbCache& cache = CacheOf(session);
        // The check is made at the save and not at the add, since other sessions can log on while
        // the pages are being worked through.
        if (AddsCustomField(*fields.list) && !AloneOnProject(session))
            throw Refusal{CAXUserSession::kStatusInvalidData, kNoAddWhileOthersText};
        if (!SaveMayReplace(session, cache, reply.Get(), kCodeCustomFields, 0, "the custom fields")) {
            ForgetPlacement(session);
            return;
        }
        // This must be worked out before ForgetPlacement below, which would discard the value
        // chosen on the pages. A session that does not own the database lock passes -1 instead of
        // a placement.
        const int32_t placement = OwnsDatabaseLock(session, cache) ? CurrentPlacement(session, cache) : -1;
        session.ReleaseCacheReadLock();
        const int32_t result = cache.SaveFieldDefinitionList(
            kCodeDefect, *fields.list, 1, session.GetSessionId(), kCodeCustomFields, placement);
        ForgetPlacement(session);
        if (result != kCacheSaveDone) {
            AnswerSaveResult(session, reply, result);
            return;
        }
        cache.ReleaseDatabaseLockRecordForSession(session.GetSessionId());
        // The list that was just saved lives in this slot, so the slot is emptied after the save.
        // The returns above do not empty it.
        session.EmptyEditingSlot();
        DeliverNotifications(session);
    });
}

std::unique_ptr<CAXRequestResponse> HandleMoveEditCustomFields(CAXUserSession& session, CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestMoveEditCustomFields&>(request);
    return Run("HandleMoveEditCustomFields", nullptr, session, request, [&](Reply& reply) {
        // The page posts its placement option with each move, and it is kept even when the move
        // itself is refused below.
        RememberPlacement(session, in.m_option);
        const CustomFieldList fields = GetCustomFieldEditList(session, in.m_kind);
        if (in.m_fieldId == 0) throw Refusal{kStatusError};
        CAXFieldDefinitionEditObj* field = CustomAt(fields, in.m_fieldId);
        if (field == nullptr) throw Refusal{kStatusNoObject, kNotFoundText};
        const int32_t last = CountCustom(fields);
        // A direction other than 0 moves the field towards the top: from position 3 it goes to 2,
        // and with direction 0 it goes to 4.
        const int32_t target = in.m_direction != 0 ? field->m_Position - 1 : field->m_Position + 1;
        // At either end there is no place to move to. The request still succeeds and answers with
        // the unchanged position.
        if (target >= 1 && target <= last) {
            // The neighbour is looked up while the field still has its old position. If the field
            // were moved first, two fields would hold the target position and CustomAt would
            // return whichever stands first in the list.
            if (CAXFieldDefinitionEditObj* neighbour = CustomAt(fields, target)) {
                neighbour->m_Position = field->m_Position;
                neighbour->m_changed = 1;
            }
            field->m_Position = target;
            field->m_changed = 1;
        }
        // The resulting position travels back as the message text.
        CAXString text;
        text.SetInt(field->m_Position);
        reply.Get().SetMessageText(text.GetCString());
    });
}

std::unique_ptr<CAXRequestResponse> HandleAddCustomField(CAXUserSession& session, CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestAddCustomField&>(request);
    return Run("HandleAddCustomField", nullptr, session, request, [&](Reply& reply) {
        auto& response = reply.Use<CAXResponseAddCustomField>();
        const CustomFieldList fields = GetCustomFieldEditList(session, in.m_kind);
        const bool isEvent = fields.event != nullptr;
        auto field = std::make_unique<CAXFieldDefinitionEditObj>();
        field->m_EntityType = kCodeDefect;
        // The owner decides which positions the new field takes part in: 0 puts it among the
        // defect's fields, an event's record id among that event's.
        field->m_EntityRID = fields.owner;
        field->m_ShortName = in.m_shortName;
        field->m_LongName = in.m_longName;
        field->m_FieldCode = UpperCode(in.m_fieldCode);
        field->m_FieldType = static_cast<int16_t>(in.m_fieldType);
        field->m_FieldOpts = in.m_maxSize == -1 ? 0 : in.m_fieldOptions;
        field->m_FieldID = fields.list->NextCustomFieldNumber(kFirstCustomFieldId + 1);
        // The size is stored in 16 bits, so a posted value is limited before the cast: 40000
        // becomes 32767 and -5 becomes 0. Other field types ignore the posted size and get 255.
        field->m_MaxSize = static_cast<int16_t>(field->m_FieldType == kFieldTypeEditBox
                                                    ? (in.m_maxSize < 0 ? 0 : std::min(in.m_maxSize, 32767))
                                                    : 255);
        const int32_t count = CountCustom(fields);
        int32_t position = in.m_position;
        // A position may be at most one past the last field. With 4 fields, 9 becomes 5, which
        // appends, and 0 or less becomes 1. With no fields the result is always 1.
        if (position > count + 1) position = count + 1;
        if (position < 1) position = 1;
        field->m_Position = position;
        CAXString text;
        // The code is checked as the user typed it, before the prefix goes in front; the second
        // argument differs from the check in ValidateCustomField, where the prefix is present.
        // WebLines prepares the message for the page.
        if (!field->Validate(text, false, isEvent ? kEventNameLimit : kDefectNameLimit)) {
            const CAXString web = WebLines(text);
            response.SetMessageText(web.GetCString());
            throw Refusal{kStatusInvalid};
        }
        // The prefix is added before the uniqueness check, so that the code is compared in the
        // form in which other fields hold theirs.
        CAXString code(kFieldCodePrefix);
        code += field->m_FieldCode;
        field->m_FieldCode = code;
        if (field->m_FieldType == kFieldTypePopup) field->CreateValueList();
        const uint8_t status = ValidateCustomField(session, fields, *field, false, text);
        if (status != 0) {
            const CAXString web = WebLines(text);
            response.SetMessageText(web.GetCString());
            throw Refusal{status};
        }
        // The fields from the new position on move one place down.
        for (int32_t i = 1; i <= fields.list->GetCount(); ++i) {
            CAXFieldDefinition* other = fields.list->GetDefinition(i);
            // This runs before the new field joins the list, which keeps it from being shifted
            // itself. Adding at position 2 among 3 fields turns 2 into 3 and 3 into 4 and leaves
            // place 2 open for the new one.
            if (IsLiveCustom(other, fields.owner) && other->m_Position >= position) {
                ++other->m_Position;
                other->m_changed = 1;
            }
        }
        // The list takes over the field when AddItem succeeds, and only then is the pointer
        // released. On failure the unique_ptr still owns the field and frees it as the refusal is
        // thrown.
        if (fields.list->AddItem(field.get()) == 0) throw Refusal{kStatusError};
        field.release();
        response.m_value = position;
    });
}

std::unique_ptr<CAXRequestResponse> HandleDeleteEditCustomFields(CAXUserSession& session,
                                                                 CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestDeleteEditCustomFields&>(request);
    return Run("HandleDeleteEditCustomFields", nullptr, session, request, [&](Reply& reply) {
        RememberPlacement(session, in.m_option);
        const CustomFieldList fields = GetCustomFieldEditList(session, in.m_kind);
        // The result may be null and is not used until the test below. The view-only check stands
        // between, so a view-only workflow is refused in the same way whether or not the field
        // exists.
        CAXFieldDefinitionEditObj* field = CustomAt(fields, in.m_fieldId);
        const bool isEvent = fields.event != nullptr;
        if (isEvent && fields.mode == CWebDefectWorkflowEditObj::kModeViewOnly)
            throw Refusal{CAXUserSession::kStatusInsufficientRights};
        if (field == nullptr) throw Refusal{kStatusNoObject, kNotFoundText};
        // The same message also switches a field between active and inactive. The field keeps its
        // position, so no other field has to move.
        if (in.m_switch != 0) {
            field->m_Active = field->m_Active != 0 ? 0 : 1;
            field->m_changed = 1;
            return;
        }
        // Only event fields are asked whether they may go; a defect's custom field is deleted
        // without this test. The uses that apply are joined into one sentence for the user.
        if (isEvent && !field->CanDelete()) {
            CAXStringList uses;
            if (field->m_usedInHistory != 0) uses.AddText("historical defect info");
            if (field->m_usedInFilters != 0) uses.AddText("filters");
            if (field->m_usedInReports != 0) uses.AddText("reports");
            CAXString text("This field cannot be deleted because it is being used in ");
            uses.JoinAsSentence(text, true);
            reply.Get().SetMessageText(text.GetCString());
            throw Refusal{CAXUserSession::kStatusInsufficientRights};
        }
        const int32_t position = field->m_Position;
        for (int32_t i = 1; i <= fields.list->GetCount(); ++i) {
            CAXFieldDefinition* other = fields.list->GetDefinition(i);
            // The places after the field close up so that the positions stay a run from 1.
            // Deleting 2 of 4 turns 3 into 2 and 4 into 3. The field itself is skipped because its
            // old position is still needed as the limit.
            if (other != field && IsLiveCustom(other, fields.owner) && other->m_Position > position) {
                --other->m_Position;
                other->m_changed = 1;
            }
        }
        // Position 0 lies outside the run, so a field marked as deleted cannot share a place with
        // a live one.
        field->m_Position = 0;
        CItemWithDBRecordId* item = field;
        fields.list->DeleteItem(item);
    });
}

std::unique_ptr<CAXRequestResponse> HandleEditCustomField(CAXUserSession& session, CAXRequest& request) {
    const auto& in = static_cast<const CAXReqEditCustomField&>(request);
    return Run("HandleEditCustomField", nullptr, session, request, [&](Reply& reply) {
        auto& response = reply.Use<CAXReqEditCustomFieldResp>();
        const CustomFieldList fields = GetCustomFieldEditList(session, in.m_kind);
        CAXFieldDefinitionEditObj* field = CustomAt(fields, in.m_fieldId);
        if (field == nullptr) throw Refusal{kStatusNotEditing, kNotFoundText};
        CAmbrixDbCache& cache = CacheOf(session);
        // The answer refers to the field in the editing copy instead of duplicating it. It is
        // therefore written at the end of this handler, while that field is sure to be there.
        response.m_definition.Point(field);
        response.m_value2 = fields.event != nullptr ? fields.mode : 1;
        response.m_ownLock = OwnsDatabaseLock(session, cache) ? kYes : kNo;
        response.m_value = RightsMask(session);
        // The read lock is given up before FillLabels, which is handed the cache and can itself
        // report that it is busy. That case is answered with kStatusError here.
        session.ReleaseCacheReadLock();
        try {
            FillLabels(session, cache, response.m_displayNames);
        } catch (const handler_frame::Busy&) {
            throw Refusal{kStatusError};
        }
        handler_frame::WriteBorrowedNow(session, response);
    });
}

std::unique_ptr<CAXRequestResponse> HandleEditCustomFieldEdit(CAXUserSession& session, CAXRequest& request) {
    const auto& in = static_cast<const CAXReqEndCustomFieldEdit&>(request);
    return Run("HandleEditCustomFieldEdit", nullptr, session, request, [&](Reply& reply) {
        const CustomFieldList fields = GetCustomFieldEditList(session, in.m_kind);
        CAXFieldDefinitionEditObj* field = CustomAt(fields, in.m_oldPosition);
        if (field == nullptr) throw Refusal{kStatusNotEditing, kNotFoundText};
        // The field is changed in place, inside the list, so its old state is kept as a serialized
        // copy. If the check fails, the copy is read back into the same object and pointers to the
        // field stay good.
        CAXReqBuffer saved;
        field->WriteToBuffer(saved);
        // The old position must be noted before the field gets the new one, as
        // MoveCustomToPosition needs both ends of the move.
        const int32_t previous = field->m_Position;
        const int32_t highest = CountCustom(fields);
        // A posted 0 means that the position stays. Other values are limited to the existing
        // places: with 5 fields, 9 becomes 5 and -1 becomes 1. Unlike an add, an edit cannot go
        // one past the end.
        int32_t position = in.m_newPosition == 0 ? previous : in.m_newPosition;
        if (position > highest) position = highest;
        if (position < 1) position = 1;
        field->m_ShortName = in.m_shortName;
        field->m_LongName = in.m_longName;
        CAXString code = UpperCode(in.m_fieldCode);
        // The posted code may come with or without the prefix. It is put in upper case first, then
        // stripped, cut to length and given the prefix again, so both forms end up stored alike
        // and the prefix is not doubled.
        StripFieldCodePrefix(code);
        code.Truncate(kMaxFieldCodeLength - 2);
        field->m_FieldCode.Assign(kFieldCodePrefix);
        field->m_FieldCode += code;
        field->m_Position = position;
        field->m_FieldOpts = in.m_fieldOptions;
        // The field's type is not changed by an edit, so the stored type decides. The size is
        // limited to what 16 bits can hold, and for other types the posted size is ignored.
        if (field->m_FieldType == kFieldTypeEditBox)
            field->m_MaxSize = static_cast<int16_t>(std::max(0, std::min(in.m_maxSize, 32767)));
        CAXString text;
        const uint8_t status = ValidateCustomField(session, fields, *field, true, text);
        if (status != 0) {
            // Reading has to start after the buffer's header, where the field's own data begins.
            // This undoes the position too, and no other field has been shifted yet.
            saved.SetPosition(CAXReqBuffer::kHeaderSize);
            field->ReadFromBuffer(saved);
            const CAXString web = WebLines(text);
            reply.Get().SetMessageText(web.GetCString());
            throw Refusal{status};
        }
        field->m_changed = 1;
        // The others are shifted only now that the field has passed its checks; a refused edit
        // thus has nothing to undo outside the field itself.
        MoveCustomToPosition(fields, *field, previous);
    });
}

// ---------------------------------------------------------------- relationships: desktop

std::unique_ptr<CAXRequestResponse> HandleGetFieldRelationshipsRequest(CAXUserSession& session,
                                                                       CAXRequest& request) {
    return Run("HandleGetFieldRelationshipsRequest", nullptr, session, request, [&](Reply& reply) {
        auto& response = reply.Use<CAXRequestGetFieldRelationshipsResp>();
        RequireRight(session, kRightRelationships);
        CAmbrixDbCache& cache = CacheOf(session);
        // The response already carries the lock information, and since nothing borrowed is in it,
        // no immediate write is needed here.
        if (!TakeLockFor(session, cache, 1, kCodeRelationships, response.m_lock)) {
            return;
        }
        response.m_stamp = StampOf(cache, kCodeRelationships);
        // The answer points at the cache's own list and makes no copy. The read lock must be held
        // until the response has been written, or the list could change underneath the writing.
        handler_frame::ScopedRead read(&cache);
        response.m_relationships.list.Point(&cache.GetFieldRelationships());
        handler_frame::WriteBorrowedNow(session, response);
    });
}

std::unique_ptr<CAXRequestResponse> HandleSaveFieldRelationshipsRequest(CAXUserSession& session,
                                                                        CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestSaveFieldRelationships&>(request);
    return Run("HandleSaveFieldRelationshipsRequest", nullptr, session, request, [&](Reply& reply) {
        RequireRight(session, kRightRelationships);
        CAmbrixDbCache& cache = CacheOf(session);
        const CRelationalFieldRecordList* list = in.m_relationships.list.object;
        if (list == nullptr) {
            // The edit ends with a message that has no list, so the lock is given back rather than
            // left to block other sessions.
            ReleaseLock(session, cache, 1, kCodeRelationships);
            throw Refusal{kStatusInvalid};
        }
        if (!SaveMayReplace(session, cache, reply.Get(), kCodeRelationships, in.m_stamp,
                            "the field relationships"))
            return;
        session.ReleaseCacheReadLock();
        const int32_t result = cache.SaveFieldRelationships(*list, session.GetSessionId());
        if (result != kCacheSaveDone) {
            AnswerSaveResult(session, reply, result);
            return;
        }
        DeliverNotifications(session);
    });
}

// ---------------------------------------------------------------- relationships: web

CRelationalFieldRecordList* RelationshipsOf(CAXUserSession& session) {
    // The list comes from the editing slot, and a session that has not loaded the relationships
    // page, or whose slot holds another edit, is refused as not editing.
    auto* list = session.GetEditingObject<CRelationalFieldRecordList>(kCodeRelationships, 0);
    if (list == nullptr) throw Refusal{kStatusNotEditing};
    return list;
}

// Another session holds the relationships: the flag, its name, status 22.
template <class Response>
void RefuseWhenLockedByOther(CAXUserSession& session, Response& response) {
    // The holder's name is read under a lock of its own.
    session.ReleaseCacheReadLock();
    // Since the session's read lock has just been dropped, a caller that needs a lookup has to
    // call PageLookup after this function; one fetched earlier is no longer protected by the lock.
    const std::string holder = SlotLockHolder(session);
    if (holder.empty()) return;
    response.m_locked = kYes;
    response.m_lockHolder.Assign(holder.c_str());
    throw Refusal{kStatusLocked};
}

// The session lookup for the page, read-locked; the busy text logged otherwise.
CAXLookup& PageLookup(CAXUserSession& session, CAmbrixDbCache& cache, const char* busyText) {
    // On success the read lock stays held for the caller, because the lookup is used together with
    // the cache. A caller that wants to change the editing slot next releases it first.
    if (!session.GetReadLockedDbCache() || !session.RefreshLookup(&cache)) {
        handler_frame::LogBusyText(session, busyText);
        throw Refusal{kStatusBusy};
    }
    return session.GetLookup();
}

// The field's display name, escaped; false when the field has none.
bool FieldName(CAXLookup& lookup, int32_t fieldId, CAXString& name) {
    CAXString raw;
    // The text of two question marks is treated as a missing name. The name returned is already
    // escaped, so callers must not escape it a second time.
    if (!lookup.GetFieldName(kCodeDefect, fieldId, raw, true) || raw.CompareText("??") == 0) return false;
    name = EscapeMarkup(raw);
    return true;
}

bool Heading(CAXLookup& lookup, const CRelationalFieldRecord& relationship, CAXString& heading,
             CAXString* parent = nullptr, CAXString* child = nullptr) {
    CAXString parentName;
    CAXString childName;
    // Both names are required, and the outputs are left untouched when either is missing. The
    // names stand parent first, with the arrow between them.
    if (!FieldName(lookup, relationship.m_parentFieldId, parentName) ||
        !FieldName(lookup, relationship.m_childFieldId, childName))
        return false;
    heading = parentName;
    heading += kArrow;
    heading += childName;
    if (parent != nullptr) *parent = parentName;
    if (child != nullptr) *child = childName;
    return true;
}

CRelationalFieldRecord* RelationshipAt(CRelationalFieldRecordList& list, const CAXString& index) {
    // The index is the record's place in the list, which is also the row id that the relationships
    // page hands out. A deleted record counts as not found, so a stale page cannot bring it back
    // into an edit.
    CRelationalFieldRecord* record = list.GetRecord(index.ToInt());
    return record != nullptr && !record->IsDeleted() ? record : nullptr;
}

// The values of a relationship's field: the parent's with "<not set>" first.
void ParentValues(CAXLookup& lookup, int32_t fieldId, CAXDropdownData& values) {
    lookup.FillFieldValues(&values, fieldId, true);
}

void ChildValues(CAXLookup& lookup, int32_t fieldId, CAXDropdownData& values) {
    lookup.FillFieldValues(&values, fieldId, false);
}

// The HTML rows of a relationship, one per parent value.
CAXString WriteRelationshipTableRows(CAXLookup& lookup, const CRelationalFieldRecord& relationship) {
    // A rule stores the child values that are not allowed with its parent value. The table shows
    // the opposite, the children missing from the rule, and a parent value without a rule allows
    // them all.
    CAXDropdownData parents;
    CAXDropdownData children;
    ParentValues(lookup, relationship.m_parentFieldId, parents);
    ChildValues(lookup, relationship.m_childFieldId, children);
    CAXString rows;
    for (int32_t p = 1; p <= parents.GetCount(); ++p) {
        int32_t parentId = 0;
        CAXString parentText;
        parents.GetAt(p, &parentId, &parentText);
        // Id 0 is the entry for an unset field. Its text is written here with its angle brackets
        // already as entities; the other texts are escaped.
        const CAXString shown = parentId == 0 ? CAXString("&lt;not set&gt;") : EscapeMarkup(parentText);
        // The colour changes with the parent value and not with the table row, so all children of
        // one parent share a background.
        const char* colour = (p % 2) == 1 ? "#eeeeee" : "#ffffff";
        const CParentChildRule* rule = relationship.FindRuleForParentValue(parentId);
        if (rule == nullptr) {
            rows += "<tr bgcolor=\"";
            rows += colour;
            rows += "\"><td valign=\"TOP\">";
            rows += shown;
            rows += "</td><td>All Fields</td></tr>\n";
            continue;
        }
        CAXStringList allowed;
        for (int32_t c = 1; c <= children.GetCount(); ++c) {
            int32_t childId = 0;
            CAXString childText;
            children.GetAt(c, &childId, &childText);
            if (!rule->Contains(childId)) allowed.AddText(EscapeMarkup(childText).GetCString());
        }
        rows += "<tr bgcolor=\"";
        rows += colour;
        // The parent cell spans one table row for each allowed child. With 3 allowed children the
        // span is 3: the first child completes the row opened here, and the second and third each
        // open a row of their own in the loop below.
        rows += "\"><td valign=\"TOP\" rowspan=\"";
        rows.AppendInt(allowed.GetCount());
        rows += "\">";
        rows += shown;
        rows += "</td>";
        for (int32_t c = 1; c <= allowed.GetCount(); ++c) {
            if (c > 1) {
                rows += "<tr bgcolor=\"";
                rows += colour;
                rows += "\">";
            }
            rows += "<td>";
            rows += *allowed.GetAt(c);
            rows += "</td></tr>\n";
        }
    }
    return rows;
}

// The child values allowed with a parent value, as the web page posted them.
void ApplyRelationshipSelection(CRelationalFieldRecord& relationship, CAXLookup& lookup, int32_t parentValue,
                                const CAXString& selectedText, const CAXString& mode) {
    // The rule for the parent value is replaced as a whole: the old one is removed, and a new one
    // is built only when some child is to be excluded.
    CAXDropdownData children;
    ChildValues(lookup, relationship.m_childFieldId, children);
    CAdvDynamicArray selected;
    selected.ParseList(selectedText);
    // The count goes over the field's real values, so a posted id that the field does not have
    // cannot make the selection look complete.
    int32_t chosen = 0;
    for (int32_t c = 1; c <= children.GetCount(); ++c) {
        int32_t id = 0;
        children.GetIdAt(c, &id);
        if (selected.IndexOfValue(id) != 0) ++chosen;
    }
    const bool all = chosen >= children.GetCount();
    // A mode other than Select means that all children are allowed, whatever was posted with it.
    // That state is expressed by having no rule.
    const bool select = mode.CompareText("Select") == 0;
    if (relationship.FindRuleForParentValue(parentValue) != nullptr)
        relationship.RemoveRuleForParentValue(parentValue);
    if (all || !select) return;
    auto rule = std::make_unique<CParentChildRule>();
    rule->m_parentValueId = parentValue;
    // The rule takes the children that were not selected. With children 1, 2, 3, 4 and a selection
    // of 1 and 3, it holds 2 and 4. With nothing selected it holds them all, and no child is
    // allowed.
    for (int32_t c = 1; c <= children.GetCount(); ++c) {
        int32_t id = 0;
        children.GetIdAt(c, &id);
        if (selected.IndexOfValue(id) == 0) rule->AppendValue(id);
    }
    // The relationship owns the rule once AddRule accepts it. Otherwise the unique_ptr still owns
    // it and frees it at the end.
    if (relationship.AddRule(rule.get())) (void)rule.release();
    relationship.m_changed = 1;
}

std::unique_ptr<CAXRequestResponse> HandleLoadFormFieldRelationshipsRequest(CAXUserSession& session,
                                                                            CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestLoadFormFieldRelationships&>(request);
    return Run("HandleLoadFormFieldRelationshipsRequest", nullptr, session, request, [&](Reply& reply) {
        auto& response = reply.Use<CAXRequestLoadFormFieldRelationshipsResp>();
        RequireRight(session, kRightRelationships);
        CAmbrixDbCache& cache = CacheOf(session);
        // The lookup is not kept. The call refuses a busy server before the editing slot is
        // touched, and the read lock it leaves is released at once, since filling the slot must
        // not happen under it.
        PageLookup(session, cache,
                   "Unable to load the field relationships list because the server was busy.");
        session.ReleaseCacheReadLock();
        int32_t status = 0;
        bool exclusive = false;
        if (!session.SetEditingObject(kCodeRelationships, 0, true, status, exclusive))
            throw Refusal{static_cast<uint8_t>(status != 0 ? status : kStatusNoObject)};
        RefuseWhenLockedByOther(session, response);
        CRelationalFieldRecordList* list = RelationshipsOf(session);
        // The lookup is fetched anew, because the check for another holder has released the read
        // lock.
        CAXLookup& lookup = PageLookup(
            session, cache, "Unable to load the field relationships list because the server was busy.");
        auto rows = std::make_unique<CAXDropdownData>();
        for (int32_t i = 1; i <= list->GetCount(); ++i) {
            const CRelationalFieldRecord* relationship = list->GetRecord(i);
            if (relationship == nullptr || relationship->IsDeleted()) continue;
            CAXString heading;
            // A relationship whose parent or child has no name cannot be shown, and the whole page
            // is refused instead of leaving that row out unnoticed.
            if (!Heading(lookup, *relationship, heading)) throw Refusal{kStatusNotFound};
            // The row id is the index in the list and not a running number, so skipped deleted
            // records do not shift it. RelationshipAt resolves the same index later.
            rows->InsertAt(-1, i, heading);
        }
        auto parents = std::make_unique<CAXDropdownData>();
        lookup.FillPickListFields(parents.get(), false);
        int32_t parent = in.m_value;
        // A parent that is not among the pick-list fields, such as on the first visit, gives way
        // to the first one offered. If there are no such fields the posted value stays.
        if (parents->FindId(parent) == 0 && parents->GetCount() > 0) parents->GetIdAt(1, &parent);
        parents->SetSelectedIndex(parents->FindId(parent));
        // A field has one parent at most, and no chain may close into a loop.
        auto children = std::make_unique<CAXDropdownData>();
        lookup.FillPickListFields(children.get(), false);
        // With 10 to 20 and 20 to 30 in place, the root of 30 is 10. Offering 10 as a child of 30
        // would close the loop. The root is the one field of the chain that needs this test, as 20
        // and 30 already have a parent and drop out for that reason.
        const int32_t root = list->GetRootField(parent);
        // The list is walked from its end because removing an entry moves the later ones down;
        // walking forwards would skip the entry after each removal.
        for (int32_t i = children->GetCount(); i >= 1; --i) {
            int32_t id = 0;
            children->GetIdAt(i, &id);
            if (id == parent || id == root || list->FindByChildField(id) != nullptr) children->RemoveAt(i);
        }
        // The three lists go by place: existing relationships first, then the parents, then the
        // children allowed for the selected parent.
        Own(response.m_choices[0], std::move(rows));
        Own(response.m_choices[1], std::move(parents));
        Own(response.m_choices[2], std::move(children));
        response.m_value = RightsMask(session);
        handler_frame::WriteBorrowedNow(session, response);
    });
}

std::unique_ptr<CAXRequestResponse> HandleAddFieldRelationshipsRequest(CAXUserSession& session,
                                                                       CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestAddFieldRelationships&>(request);
    return Run("HandleAddFieldRelationshipsRequest", nullptr, session, request, [&](Reply& reply) {
        auto& response = reply.Use<CAXRequestAddFieldRelationshipsResp>();
        RequireRight(session, kRightRelationships);
        CRelationalFieldRecordList* list = RelationshipsOf(session);
        RefuseWhenLockedByOther(session, response);
        // The fields are posted as text. The value 0 is refused below, together with a field
        // paired with itself.
        const int32_t parent = in.m_parentField.ToInt();
        const int32_t child = in.m_childField.ToInt();
        // The page offers no other pairs: a field with a parent already, or
        // one that would close a chain into a loop, is refused.
        if (parent == 0 || child == 0 || parent == child || list->FindByChildField(child) != nullptr ||
            list->GetRootField(parent) == child)
            throw Refusal{kStatusInvalid};
        auto record = std::make_unique<CRelationalFieldRecord>();
        record->m_parentFieldId = parent;
        record->m_childFieldId = child;
        if (!list->AddRecord(record.get())) throw Refusal{255};
        (void)record.release();
        // The count after adding serves as the new record's index, the number by which the edit
        // page asks for it.
        response.m_position = list->GetCount();
        response.m_listFlags = RightsMask(session);
    });
}

std::unique_ptr<CAXRequestResponse> HandleLoadEditFieldRelationshipsRequest(CAXUserSession& session,
                                                                            CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestLoadEditFieldRelationships&>(request);
    return Run("HandleLoadEditFieldRelationshipsRequest", nullptr, session, request, [&](Reply& reply) {
        auto& response = reply.Use<CAXRequestLoadEditFieldRelationshipsResp>();
        RequireRight(session, kRightRelationships);
        CAmbrixDbCache& cache = CacheOf(session);
        const char* busy = "Unable to edit the field relationships list because the server was busy.";
        CAXConfigEditState& state = session.GetConfigEdit();
        // The first load clones the chosen relationship and later loads go on with that clone,
        // without reading the posted index. Changes thus stay out of the list until
        // HandleUpdateFieldValueRelationshipsRequest puts the clone in. A clone left from an
        // earlier edit would be shown instead of the newly chosen record, which is why the cancel
        // handlers drop it.
        if (!state.tempRelationship) {
            CRelationalFieldRecordList* list = RelationshipsOf(session);
            RefuseWhenLockedByOther(session, response);
            CRelationalFieldRecord* record = RelationshipAt(*list, in.m_texts[0]);
            if (record != nullptr) state.tempRelationship.reset(record->Clone());
        }
        // The lock holder's name is read first: the page then keeps its read lock.
        CAXLookup& lookup = PageLookup(session, cache, busy);
        CRelationalFieldRecord* relationship = state.tempRelationship.get();
        if (relationship == nullptr || relationship->IsDeleted()) throw Refusal{kStatusNotFound};
        // The selection posted for the value the user is leaving is applied before the page for
        // the next value is built. Doing it later would show and report the old rule. An empty
        // parent value means that nothing was posted to apply.
        if (!in.m_texts[1].IsEmpty())
            ApplyRelationshipSelection(*relationship, lookup, in.m_texts[1].ToInt(), in.m_texts[2],
                                       in.m_text);
        CAXString parentName;
        CAXString childName;
        if (!Heading(lookup, *relationship, response.m_text1, &parentName, &childName))
            throw Refusal{kStatusNotFound};
        auto values = std::make_unique<CAXDropdownData>();
        ParentValues(lookup, relationship->m_parentFieldId, *values);
        // An unknown value gives an index below 1 and falls back to the first. The step then moves
        // from there and is held at the ends: with 4 values, a step of 1 from the fourth stays at
        // 4, and a step of -1 from the first stays at 1.
        int32_t shown = values->FindId(in.m_texts[3].ToInt());
        if (shown < 1) shown = 1;
        shown += in.m_step;
        if (shown > values->GetCount()) shown = values->GetCount();
        if (shown < 1) shown = 1;
        values->SetSelectedIndex(shown);
        int32_t shownId = 0;
        values->GetIdAt(shown, &shownId);
        response.m_text2.SetInt(shownId);
        CAXDropdownData children;
        ChildValues(lookup, relationship->m_childFieldId, children);
        const CParentChildRule* rule = relationship->FindRuleForParentValue(shownId);
        auto box = std::make_unique<CAXListboxData>();
        for (int32_t c = 1; c <= children.GetCount(); ++c) {
            int32_t id = 0;
            CAXString text;
            children.GetAt(c, &id, &text);
            // The flag is 1 for a child that is allowed, that is, when there is no rule for the
            // parent value or the rule does not list the child.
            box->InsertAt(-1, id, static_cast<int16_t>(rule == nullptr || !rule->Contains(id) ? 1 : 0), text);
        }
        response.m_flag = rule == nullptr ? 1 : 0;
        // The table of all parent values is built only on request. It is taken from the clone, so
        // it shows the selections made so far, including the one applied above.
        if (in.m_withCurrent != 0) {
            CAXString html(
                "<table cellpadding=\"5\" cellspacing=\"0\" border=\"0\" width=\"100%\" class='listheader'>"
                "<tr><td colspan=\"2\"><SPAN CLASS='dlgtitle'>Current Field Relationships</span><br><tr><td>"
                "<table cellpadding=\"4\" cellspacing=\"0\" border=\"0\" width=\"100%\" class='listborder'>"
                "<tr><td><SPAN CLASS='colhead'>'");
            html += parentName;
            html += "' Field Value</SPAN></td><td><SPAN CLASS='colhead'>Valid '";
            html += childName;
            html += "' Field Value</SPAN></td></tr>";
            html += WriteRelationshipTableRows(lookup, *relationship);
            html += "</table></td></tr></table>";
            response.m_html = html;
        }
        Own(response.m_values, std::move(values));
        Own(response.m_children, std::move(box));
        response.m_listFlags = RightsMask(session);
        handler_frame::WriteBorrowedNow(session, response);
    });
}

std::unique_ptr<CAXRequestResponse> HandleReportFieldRelationshipsRequest(CAXUserSession& session,
                                                                          CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestReportFieldRelationships&>(request);
    return Run("HandleReportFieldRelationshipsRequest", nullptr, session, request, [&](Reply& reply) {
        auto& response = reply.Use<CAXRequestReportFieldRelationshipsResp>();
        RequireRight(session, kRightRelationships);
        CAmbrixDbCache& cache = CacheOf(session);
        CRelationalFieldRecordList* list = RelationshipsOf(session);
        RefuseWhenLockedByOther(session, response);
        CAXLookup& lookup =
            PageLookup(session, cache,
                       "Unable to load the report field relationships list because the server was busy.");
        // The report reads the record in the list. Changes still held in the temporary clone do
        // not appear in it.
        CRelationalFieldRecord* relationship = RelationshipAt(*list, in.m_relationship);
        CAXString parentName;
        CAXString childName;
        if (relationship == nullptr ||
            !Heading(lookup, *relationship, response.m_title, &parentName, &childName))
            throw Refusal{kStatusNotFound};
        CAXString table("<tr><td>'");
        table += parentName;
        table += "' Field Value</td><td>Valid '";
        table += childName;
        table += "' Field Value</td></tr>";
        // Only table rows are sent here, whereas the edit page adds the surrounding table itself.
        // The row text comes from the same function, so both show the rules alike.
        table += WriteRelationshipTableRows(lookup, *relationship);
        response.m_table = table;
        response.m_listFlags = RightsMask(session);
        handler_frame::WriteBorrowedNow(session, response);
    });
}

std::unique_ptr<CAXRequestResponse> HandleUpdateFieldRelationshipsRequest(CAXUserSession& session,
                                                                          CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestUpdateFieldValueRelationships&>(request);
    return Run("HandleUpdateFieldRelationshipsRequest", nullptr, session, request, [&](Reply&) {
        RequireRight(session, kRightRelationships);
        CAmbrixDbCache& cache = CacheOf(session);
        PageLookup(session, cache,
                   "Unable to update the field relationships list because the server was busy.");
        CRelationalFieldRecordList* list = RelationshipsOf(session);
        CRelationalFieldRecord* relationship = RelationshipAt(*list, in.m_texts[0]);
        if (relationship == nullptr) throw Refusal{kStatusNotFound};
        // This message removes the whole relationship, not values of it. The change is made in the
        // editing copy and reaches the project with HandleSaveEditFieldRelationshipsRequest.
        list->DeleteRecord(relationship);
    });
}

std::unique_ptr<CAXRequestResponse> HandleUpdateFieldValueRelationshipsRequest(CAXUserSession& session,
                                                                               CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestUpdateFieldValueRelationships&>(request);
    return Run("HandleUpdateFieldValueRelationshipsRequest", nullptr, session, request, [&](Reply&) {
        RequireRight(session, kRightRelationships);
        CAmbrixDbCache& cache = CacheOf(session);
        CAXLookup& lookup =
            PageLookup(session, cache,
                       "Unable to update the field value relationships list because the server was busy.");
        CRelationalFieldRecordList* list = RelationshipsOf(session);
        CAXConfigEditState& state = session.GetConfigEdit();
        // The clone must have been made by a preceding load of the edit page. Without one there is
        // nothing to put into the list.
        if (!state.tempRelationship || state.tempRelationship->IsDeleted()) throw Refusal{kStatusNotFound};
        ApplyRelationshipSelection(*state.tempRelationship, lookup, in.m_texts[1].ToInt(), in.m_texts[2],
                                   in.m_texts[4]);
        const int32_t index = in.m_texts[0].ToInt();
        // The index is the place of the record that the clone came from. The old record is deleted
        // there and the clone is added as a record of its own; an index outside the list leaves
        // the existing records alone.
        if (index >= 1 && index <= list->GetCount()) list->DeleteAt(index);
        // Releasing the clone hands it on and leaves the edit state empty, so the next load of the
        // edit page starts from a fresh copy of the chosen record.
        list->AddRecord(state.tempRelationship.release());
    });
}

std::unique_ptr<CAXRequestResponse> HandleSaveEditFieldRelationshipsRequest(CAXUserSession& session,
                                                                            CAXRequest& request) {
    return Run("HandleSaveFieldRelationshipsRequest", nullptr, session, request, [&](Reply& reply) {
        RequireRight(session, kRightRelationships);
        CRelationalFieldRecordList* list = RelationshipsOf(session);
        CAmbrixDbCache& cache = CacheOf(session);
        // Refused as a failed save is: the edit ends with it.
        const bool mayReplace =
            SaveMayReplace(session, cache, reply.Get(), kCodeRelationships, 0, "the field relationships");
        session.ReleaseCacheReadLock();
        // A refusal is turned into the stale result, so that it passes through the same clean-up
        // and the same answer as a save that failed.
        const int32_t result =
            mayReplace ? cache.SaveFieldRelationships(*list, session.GetSessionId()) : kCacheSaveStale;
        DeliverNotifications(session);
        session.GetConfigEdit().tempRelationship.reset();
        // The slot is emptied whatever the result, unlike in the custom field save, and the user
        // has to load the page again. The list pointer is no longer usable after this, so the save
        // has to come before it.
        session.EmptyEditingSlot();
        // The gateway learns whether the save worked.
        if (result != kCacheSaveDone) AnswerSaveResult(session, reply, result);
    });
}

std::unique_ptr<CAXRequestResponse> HandleCancelEditFieldRelationshipsRequest(CAXUserSession& session,
                                                                              CAXRequest& request) {
    return Run("HandleCancelEditFieldRelationshipsRequest", nullptr, session, request, [&](Reply&) {
        session.GetConfigEdit().tempRelationship.reset();
        // The slot is shared by the different edits of a session. Testing its code keeps a late
        // cancel from this page from ending another edit.
        if (session.GetEditCode() == kCodeRelationships) session.EmptyEditingSlot();
    });
}

std::unique_ptr<CAXRequestResponse> HandleCancelTempFieldRelationshipsRequest(CAXUserSession& session,
                                                                              CAXRequest& request) {
    // Only the clone is dropped. The relationship list in the slot stays, along with the changes
    // already put into it.
    return Run("HandleCancelTempFieldRelationshipsRequest", nullptr, session, request,
               [&](Reply&) { session.GetConfigEdit().tempRelationship.reset(); });
}

// ---------------------------------------------------------------- field default lists

std::unique_ptr<CAXRequestResponse> HandleLoadEditFieldDefaultListRequest(CAXUserSession& session,
                                                                          CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestLoadEditFieldDefaultList&>(request);
    return Run("HandleLoadEditFieldDefaultListRequest", nullptr, session, request, [&](Reply& reply) {
        auto& response = reply.Use<CAXResponseLoadEditFieldDefaultList>();
        RequireRight(session, kRightDefaults);
        response.m_listFlags = RightsMask(session);
        CAmbrixDbCache& cache = CacheOf(session);
        const char* busy = "Unable to load the field defaults list because the server was busy.";
        {
            // The inner block keeps this lookup from being used after the read lock is released
            // below it. The second half of the handler fetches its own, once the slot is filled
            // and the check for another holder is done.
            CAXLookup& lookup = PageLookup(session, cache, busy);
            auto groups = std::make_unique<CAXDropdownData>();
            lookup.FillFieldGroups(groups.get(), &cache.GetWorkflow());
            Own(response.m_choices, std::move(groups));
        }
        session.ReleaseCacheReadLock();
        int32_t status = 0;
        bool exclusive = false;
        if (!session.SetEditingObject(kCodeDefaults, 0, true, status, exclusive))
            throw Refusal{static_cast<uint8_t>(status != 0 ? status : kStatusNoObject)};
        RefuseWhenLockedByOther(session, response);
        response.m_value = in.m_value;
        // With no group chosen, the page gets the list of groups and no definitions.
        if (in.m_value == 0) {
            handler_frame::WriteBorrowedNow(session, response);
            return;
        }
        auto* editing = session.GetEditingObject<CAXFieldDefinitionListEditObj>(kCodeDefaults, 0);
        CAXLookup& lookup = PageLookup(session, cache, busy);
        CAXListboxData fields;
        lookup.FillColumnNames(&fields, in.m_value, &cache.GetWorkflow());
        auto list = std::make_unique<CAXFieldDefinitionListEditObj>();
        for (int32_t i = 1; editing != nullptr && i <= fields.GetCount(); ++i) {
            int32_t id = 0;
            fields.GetAt(i, &id, nullptr, nullptr);
            // The group supplies only field ids; the definitions come from the editing copy, so
            // settings changed earlier in this edit are shown. A kind of 0 stands for the defect.
            // Fields that the copy does not have are skipped.
            auto* definition = dynamic_cast<CAXFieldDefinitionEditObj*>(
                editing->FindPacked(in.m_kind != 0 ? in.m_kind : kCodeDefect, id));
            if (definition == nullptr) continue;
            CAXFieldDefinitionEditObj* copy = definition->Clone();
            // A pop-up field without a value list of its own gets one from the lookup, each value
            // with its place in the list and its id. It is attached to the clone, so the
            // definition being edited is not changed by showing it.
            if (copy->m_FieldType == kFieldTypePopup && copy->m_valueList == nullptr) {
                CAXDropdownData values;
                lookup.FillFieldValues(&values, id, false);
                copy->CreateValueList();
                for (int32_t v = 1; v <= values.GetCount(); ++v) {
                    int32_t valueId = 0;
                    CAXString text;
                    values.GetAt(v, &valueId, &text);
                    copy->m_valueList->AddNewValue(text, static_cast<int16_t>(v), valueId);
                }
            }
            // As the list did not take the copy, this loop still owns it and has to free it.
            if (list->AddItem(copy) == 0) delete copy;
        }
        Own(response.m_definitions, std::move(list));
        handler_frame::WriteBorrowedNow(session, response);
    });
}

std::unique_ptr<CAXRequestResponse> HandleUpdateFieldDefaultListRequest(CAXUserSession& session,
                                                                        CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestUpdateFieldDefaultList&>(request);
    return Run("HandleUpdateFieldDefaultListRequest", nullptr, session, request, [&](Reply&) {
        RequireRight(session, kRightDefaults);
        CAmbrixDbCache& cache = CacheOf(session);
        // The call serves to refuse the request while the server is busy. The lookup is not
        // needed, so the read lock is released again straight away.
        PageLookup(session, cache, "Unable to update the field defaults list because the server was busy.");
        session.ReleaseCacheReadLock();
        auto* editing = session.GetEditingObject<CAXFieldDefinitionListEditObj>(kCodeDefaults, 0);
        if (editing == nullptr) throw Refusal{kStatusNoObject};
        if (!SlotLockHolder(session).empty()) throw Refusal{kStatusLocked};
        const CAXFieldDefinitionList* posted = in.m_definitions.object;
        // A message without definitions changes nothing and still succeeds.
        for (int32_t i = 1; posted != nullptr && i <= posted->GetCount(); ++i) {
            const CAXFieldDefinition* field = posted->GetDefinition(i);
            if (field == nullptr) continue;
            // The field is found by entity type, owner and field id together, since a field id
            // alone does not tell a defect's field from an event's.
            CAXFieldDefinition* target =
                editing->Find(field->m_EntityType, field->m_EntityRID, field->m_FieldID);
            // Only fields whose required and default settings may be edited take them.
            if (target == nullptr || target->m_EdtReqDflt == 0) continue;
            // Just these three settings are taken over. Whatever else the posted definition says,
            // such as its name or type, is ignored, so this message cannot change the field
            // itself.
            target->m_DefaultVal = field->m_DefaultVal;
            target->m_AllowDeflt = field->m_AllowDeflt;
            target->m_Required = field->m_Required;
            target->m_changed = 1;
        }
    });
}

std::unique_ptr<CAXRequestResponse> HandleSaveEditFieldDefaultListRequest(CAXUserSession& session,
                                                                          CAXRequest& request) {
    return Run("HandleSaveEditFieldDefaultListRequest", nullptr, session, request, [&](Reply& reply) {
        RequireRight(session, kRightDefaults);
        auto* editing = session.GetEditingObject<CAXFieldDefinitionListEditObj>(kCodeDefaults, 0);
        if (editing == nullptr) throw Refusal{kStatusNotEditing};
        CAmbrixDbCache& cache = CacheOf(session);
        // Refused as a failed save is: the edit ends with it.
        if (!SaveMayReplace(session, cache, reply.Get(), kCodeDefaults, 0,
                            "the required fields and default values")) {
            // The slot is given up here because the return below skips the clean-up that follows
            // the save.
            session.EmptyEditingSlot();
            return;
        }
        session.ReleaseCacheReadLock();
        const int32_t result = cache.SaveFieldDefinitionList(kCodeDefect, *editing, 2, session.GetSessionId(),
                                                             kCodeDefaults, -1);
        DeliverNotifications(session);
        // The saved list lives in the slot, so the slot can be emptied only after the save has
        // finished with it. The result was kept in a local and is answered last.
        session.EmptyEditingSlot();
        // The gateway learns whether the save worked.
        if (result != kCacheSaveDone) AnswerSaveResult(session, reply, result);
    });
}

std::unique_ptr<CAXRequestResponse> HandleCancelWebEditFieldDefaultsList(CAXUserSession& session,
                                                                         CAXRequest& request) {
    return Run("HandleCancelWebEditFieldDefaultsList", nullptr, session, request, [&](Reply&) {
        // The slot may by now hold a different edit, which this cancel leaves alone.
        if (session.GetEditCode() == kCodeDefaults) session.EmptyEditingSlot();
    });
}

// ---------------------------------------------------------------- reports and hidden fields

std::unique_ptr<CAXRequestResponse> FilterReportListByHiddenFields(CAXUserSession& session,
                                                                   CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestFilterReportListByHiddenFields&>(request);
    return Run("FilterReportListByHiddenFields", nullptr, session, request, [&](Reply& reply) {
        auto& response = reply.Use<CAXRequestFilterReportListByHiddenFieldsResp>();
        CAmbrixDbCache* cache = session.GetAmbrixDbCache();
        const CAdvDynamicArray* posted = in.m_reportIds.object;
        // Without the project nothing can be checked: a failure, so that the
        // client keeps the reports instead of taking an empty answer for
        // "every report hidden".
        if (cache == nullptr) throw Refusal{kStatusError};
        // With no ids posted there is nothing to filter, and the answer goes out without a list.
        if (posted == nullptr) return;
        auto kept = std::make_unique<CAdvDynamicArray>();
        // The lock is taken before the visibility object and the lookup are made and lasts through
        // the loop, because the reports found are used in place in the cache.
        handler_frame::ScopedRead read(cache);
        const CAXRecordVisibility visibility(*cache, &handler_frame::LookupOf(session, cache),
                                             session.GetViewer());
        for (int32_t i = 1; i <= posted->GetCount(); ++i) {
            const int32_t id = posted->GetValueAt(i);
            // Another user's report the session does not see is none it may open.
            AXSight sight = AXSight::kHidden;
            // The cast gives null for a report that was not found and for one that is not a list
            // report. Such an id has no columns to check and stays in the answer, unless the sight
            // says that the session has no right to it.
            const auto* report = dynamic_cast<const CListReport*>(
                visibility.Find(kRecordKindReport, id, AXRecordAccess::kList, &sight));
            if (sight == AXSight::kNoRight) continue;
            bool hidden = false;
            // Hidden fields are tested for defect reports alone; reports on other records are kept
            // without looking at their columns.
            if (report != nullptr && report->m_recordType == kReportRecordDefect) {
                CAdvDynamicArray columns;
                report->CollectFieldIds(columns);
                // One hidden column is enough to leave the report out, so the loop stops at the
                // first. With columns 5, 8 and 9 where 8 is hidden, 9 is not tested.
                for (int32_t c = 1; !hidden && c <= columns.GetCount(); ++c)
                    hidden = session.IsFieldHidden(columns.GetValueAt(c));
            }
            if (!hidden) kept->AppendValue(id);
        }
        Own(response.m_reportIds, std::move(kept));
    });
}

}  // namespace

// Handlers cast the request to a concrete message class without checking it, so the type code
// given here is what makes that cast valid. Pairing a code with the wrong handler would compile
// and then read the message as a different class.
void RegisterFieldConfigHandlers() {
    CAXUserSession::RegisterHandler(kAXTypeGetCustomFieldDefinitionEditObjList,
                                    HandleGetCustomFieldDefinitionEditObjListRequest);
    CAXUserSession::RegisterHandler(kAXTypeSaveCustomFieldDefinitionEditObjList,
                                    HandleSaveCustomFieldDefinitionEditObjListRequest);
    CAXUserSession::RegisterHandler(kAXTypeGetFieldDefListForReqFldsDefValsEdit,
                                    HandleRequestGetFieldDefListForReqFldsDefValsEdit);
    CAXUserSession::RegisterHandler(kAXTypeSaveReqFldsDefValsEdit, HandleSaveReqFldsDefValsEdit);
    CAXUserSession::RegisterHandler(kAXTypeLoadEditCustomFields, HandleLoadEditCustomFields);
    CAXUserSession::RegisterHandler(kAXTypeCancelEditCustomFields, HandleCancelEditCustomFields);
    CAXUserSession::RegisterHandler(kAXTypeSaveEditCustomFields, HandleSaveEditCustomFields);
    CAXUserSession::RegisterHandler(kAXTypeMoveEditCustomFields, HandleMoveEditCustomFields);
    CAXUserSession::RegisterHandler(kAXTypeAddCustomField, HandleAddCustomField);
    CAXUserSession::RegisterHandler(kAXTypeDeleteEditCustomFields, HandleDeleteEditCustomFields);
    CAXUserSession::RegisterHandler(kAXTypeEditCustomField, HandleEditCustomField);
    CAXUserSession::RegisterHandler(kAXTypeEndCustomFieldEdit, HandleEditCustomFieldEdit);
    CAXUserSession::RegisterHandler(kAXTypeGetFieldRelationships, HandleGetFieldRelationshipsRequest);
    CAXUserSession::RegisterHandler(kAXTypeSaveFieldRelationships, HandleSaveFieldRelationshipsRequest);
    CAXUserSession::RegisterHandler(kAXTypeLoadFormFieldRelationships,
                                    HandleLoadFormFieldRelationshipsRequest);
    CAXUserSession::RegisterHandler(kAXTypeAddFieldRelationships, HandleAddFieldRelationshipsRequest);
    CAXUserSession::RegisterHandler(kAXTypeLoadEditFieldRelationships,
                                    HandleLoadEditFieldRelationshipsRequest);
    CAXUserSession::RegisterHandler(kAXTypeReportFieldRelationships, HandleReportFieldRelationshipsRequest);
    // This code leads to the handler that deletes a relationship, while the next one stores the
    // edited values. The two handlers read the same message class, so swapping them would not show
    // up as an error.
    CAXUserSession::RegisterHandler(kAXTypeUpdateFieldValueRelationshipsOld,
                                    HandleUpdateFieldRelationshipsRequest);
    CAXUserSession::RegisterHandler(kAXTypeUpdateFieldValueRelationships,
                                    HandleUpdateFieldValueRelationshipsRequest);
    CAXUserSession::RegisterHandler(kAXTypeSaveEditFieldRelationships,
                                    HandleSaveEditFieldRelationshipsRequest);
    CAXUserSession::RegisterHandler(kAXTypeCancelEditFieldRelationships,
                                    HandleCancelEditFieldRelationshipsRequest);
    CAXUserSession::RegisterHandler(kAXTypeCancelTempFieldRelationships,
                                    HandleCancelTempFieldRelationshipsRequest);
    CAXUserSession::RegisterHandler(kAXTypeLoadEditFieldDefaultList, HandleLoadEditFieldDefaultListRequest);
    CAXUserSession::RegisterHandler(kAXTypeUpdateFieldDefaultList, HandleUpdateFieldDefaultListRequest);
    CAXUserSession::RegisterHandler(kAXTypeSaveEditFieldDefaultList, HandleSaveEditFieldDefaultListRequest);
    CAXUserSession::RegisterHandler(kAXTypeCancelEditFieldDefaultList, HandleCancelWebEditFieldDefaultsList);
    CAXUserSession::RegisterHandler(kAXTypeFilterReportListByHiddenFields, FilterReportListByHiddenFields);
}
