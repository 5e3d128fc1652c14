// The user session's value lists on the web pages: a standard list in the
// session's editing slot, or the values of one custom pop-up field in a list
// of the session's own, edited one action at a time (151 to 158).
#include <memory>
#include <string>

#include "messages/ax_value_list_messages.h"
#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/lookup.h"
#include "model/relational_field.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/session/config_handler_util.h"
#include "server/session/config_handlers.h"
#include "server/session/workflow_pages.h"

using namespace config_handlers;

namespace {

constexpr int32_t kRightValueLists = 29;
constexpr int32_t kRightVersions = 93;
constexpr int32_t kCodeVersions = AXFourCC("vrsn");

// These two codes keep their values in the session's customValueList; other codes use the list in
// the editing slot.
bool IsCustomCode(int32_t code) {
    return code == kCodeDefect || code == kCodeWorkflow;
}

// The right the client's command for the list asks for.
void RequireListRight(const CAXUserSession& session, int32_t code) {
    // Codes other than the workflow and the versions, kCodeDefect among them, fall under the value
    // list right.
    if (code == kCodeWorkflow)
        RequireRight(session, kRightWorkflow);
    else
        RequireRight(session, code == kCodeVersions ? kRightVersions : kRightValueLists);
}

// The titles hold label placeholders between percent signs, so they must pass through
// ReplaceLabels before they are shown. An unknown code gives an empty title.
const char* TitleOf(int32_t code) {
    switch (code) {
        case AXFourCC("type"): return "%DFUS_L% Types";
        case AXFourCC("prio"): return "%DFUS_L% Priorities";
        case AXFourCC("prod"): return "%PROD_L% Names";
        case AXFourCC("comp"): return "%COMP_L% Names";
        case AXFourCC("reso"): return "Closed Resolutions";
        case AXFourCC("fres"): return "Fixed Resolutions";
        case AXFourCC("rpro"): return "%REPR_L% Levels";
        case AXFourCC("usta"): return "%DISP_L% Names";
        case AXFourCC("vrsn"): return "%VERS_L% Names";
        default: return "";
    }
}

// The custom fields the web edits for the code, as the custom field pages do.
struct CustomFields {
    // Borrowed from the editing slot or from the edited event; the struct owns nothing and is
    // fetched anew for each request.
    CAXFieldDefinitionList* list = nullptr;
    // Record id of the event the fields belong to, 0 for the custom fields in the editing slot.
    // PopupAt compares it with m_EntityRID.
    int32_t owner = 0;
    int32_t mode = 1;
    // Set for the workflow code only; the save runs the event's own field check when it is not
    // null.
    CWebDefectWorkflowEditObj* workflow = nullptr;
};

CustomFields CustomFieldsOf(CAXUserSession& session, int32_t code) {
    CustomFields out;
    if (code == kCodeWorkflow) {
        out.workflow = &GetWorkflowEditObject(session);
        CEventDefinitionEditObj* event = out.workflow->GetEditedEvent();
        // Workflow fields belong to the event being edited, so without one there is no list to
        // search.
        if (event == nullptr) throw Refusal{kStatusNoObject, kNotFoundText};
        out.list = &event->m_eventFields;
        out.owner = event->GetRecordId();
        out.mode = out.workflow->m_mode;
        return out;
    }
    // The custom fields must already be open in the editing slot; this lookup does not open them.
    out.list = session.GetEditingObject<CAXFieldDefinitionListEditObj>(kCodeCustomFields, 0);
    if (out.list == nullptr) throw Refusal{kStatusNotEditing};
    return out;
}

// Searches by the field's m_Position, not by its index in the list or its field id; the requests
// carry this position in m_fieldId. Deleted fields, fields of another owner and fields of another
// type are passed over, so a position held by a field that is no pop-up gives null.
CAXFieldDefinitionEditObj* PopupAt(const CustomFields& fields, int32_t position) {
    for (int32_t i = 1; i <= fields.list->GetCount(); ++i) {
        CAXFieldDefinition* field = fields.list->GetDefinition(i);
        if (field != nullptr && !field->IsDeleted() && field->IsCustomField() &&
            field->m_EntityRID == fields.owner && field->m_Position == position &&
            field->m_FieldType == kFieldTypePopup)
            return dynamic_cast<CAXFieldDefinitionEditObj*>(field);
    }
    return nullptr;
}

// The list a request names: the session's custom value list, or the
// standard list in the editing slot under that code; Refusal 7 otherwise.
CFieldItemNameEditObjList& ListOf(CAXUserSession& session, int32_t code) {
    // The right is checked before the list is looked up, so the actions that get their list here
    // need no check of their own.
    RequireListRight(session, code);
    if (IsCustomCode(code)) {
        CFieldItemNameEditObjList* list = session.GetConfigEdit().customValueList.get();
        if (list == nullptr) throw Refusal{kStatusNotEditing};
        return *list;
    }
    auto* list = session.GetEditingObject<CFieldItemNameEditObjList>(code, 0);
    if (list == nullptr) throw Refusal{kStatusNotEditing};
    return *list;
}

CFieldItemNameEditObj* ItemAt(CFieldItemNameEditObjList& list, int32_t index) {
    // A missing item and an item of another type both end as null after the cast and are refused,
    // so callers use the pointer without a test.
    auto* item = dynamic_cast<CFieldItemNameEditObj*>(list.GetName(index));
    if (item == nullptr) throw Refusal{kStatusNotFound};
    return item;
}

// Takes the item out at its index and puts it back at another.
void MoveItem(CFieldItemNameEditObjList& list, int32_t from, int32_t to) {
    void* item = list.ItemAt(from);
    if (item == nullptr) return;
    list.RemoveItems(1, from);
    if (to < 1) to = 1;
    if (to > list.GetCount() + 1) to = list.GetCount() + 1;
    list.InsertItems(1, to, &item);
}

// The web pages name a replacement by the order of the value that replaces
// it; the project stores it by that value's record id (0 for none, and for
// a value not stored yet).
void ReplacementsToRecordIds(CFieldItemNameEditObjList& list) {
    for (int32_t i = 1; i <= list.GetCount(); ++i) {
        auto* item = dynamic_cast<CFieldItemNameEditObj*>(list.GetName(i));
        // Live values have no replacement to translate, and a value of 0 or less is no order
        // number, so both stay as they are.
        if (item == nullptr || !item->IsDeleted() || item->m_value <= 0) continue;
        // If the value of order 3 has record id 41, a stored 3 becomes 41; if that value has no
        // record id yet, it becomes 0.
        const CFieldItemName* target = list.FindByOrder(item->m_value, nullptr);
        item->m_value = target != nullptr && target->m_recordId > 0 ? target->m_recordId : 0;
    }
}

// ---------------------------------------------------------------- web

std::unique_ptr<CAXRequestResponse> HandleLoadEditPopupList(CAXUserSession& session, CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestLoadEditPopupList&>(request);
    return Run("HandleLoadEditPopupList", "Unable to update the popup list because the server was busy.",
               session, request, [&](Reply& reply) {
                   auto& response = reply.Use<CAXResponseLoadEditPopupList>();
                   // The code, the field and the lock answers are filled before the first check
                   // that can throw.
                   response.m_listCode = in.m_listCode;
                   response.m_fieldId = in.m_fieldId;
                   response.m_locked = kNo;
                   response.m_ownLock = kNo;
                   RequireListRight(session, in.m_listCode);
                   CAmbrixDbCache& cache = CacheOf(session);
                   int32_t fieldId = 0;
                   if (IsCustomCode(in.m_listCode)) {
                       const CustomFields fields = CustomFieldsOf(session, in.m_listCode);
                       // The lock holder is asked for the custom fields only; the workflow code
                       // goes straight on to the field lookup.
                       if (in.m_listCode == kCodeDefect) {
                           const std::string holder = SlotLockHolder(session);
                           if (!holder.empty()) {
                               // The holder is put into the response before the throw, since
                               // nothing after it runs.
                               response.m_locked = kYes;
                               response.m_lockHolder.Assign(holder.c_str());
                               throw Refusal{kStatusLocked};
                           }
                       }
                       CAXFieldDefinitionEditObj* field = PopupAt(fields, in.m_fieldId);
                       if (field == nullptr) throw Refusal{kStatusNoObject, kNotFoundText};
                       // The page works on a copy of the field's values. Adding, moving and
                       // deleting touch only this copy, so a cancel can simply drop it, and the
                       // field sees the changes when the save copies them back.
                       auto list = std::make_unique<CFieldItemNameEditObjList>(kCodeDefect, 0);
                       if (field->m_valueList != nullptr) field->m_valueList->CopyTo(*list, true);
                       // The copying can leave the record kind at 0, for which the defect code is
                       // put in.
                       if (list->m_recordKind == 0) list->m_recordKind = kCodeDefect;
                       // A copy left from an earlier load is replaced here together with its
                       // unsaved changes.
                       session.GetConfigEdit().customValueList = std::move(list);
                       response.m_fieldName = field->m_ShortName;
                       response.m_longName = field->m_LongName;
                       CAXString code(field->m_FieldCode);
                       // The page shows the code without its prefix; the save puts the prefix
                       // back.
                       StripFieldCodePrefix(code);
                       response.m_fieldCode = code;
                       response.m_position = field->m_Position;
                       // Tells the page whether the field's names, code and position can be
                       // changed too: the save takes them over only while the session owns the
                       // database lock.
                       response.m_ownLock = OwnsDatabaseLock(session, cache) ? kYes : kNo;
                       response.m_value2 = fields.mode;
                       // For a workflow field the id stays 0, which skips the relationship roles
                       // below.
                       fieldId = in.m_listCode == kCodeDefect ? field->m_FieldID : 0;
                       // The response points at the session's list and does not own it, so the
                       // list has to live until the response is written.
                       response.m_valueList.list.Point(session.GetConfigEdit().customValueList.get());
                   } else {
                       int32_t status = 0;
                       bool exclusive = false;
                       // Opens the list in the editing slot, where the later actions find it under
                       // the same code. A failure that brings no status of its own is answered
                       // with kStatusNoObject.
                       if (!session.SetEditingObject(in.m_listCode, 0, true, status, exclusive))
                           throw Refusal{static_cast<uint8_t>(status != 0 ? status : kStatusNoObject)};
                       const std::string holder = SlotLockHolder(session);
                       if (!holder.empty()) {
                           response.m_locked = kYes;
                           response.m_lockHolder.Assign(holder.c_str());
                           throw Refusal{kStatusLocked};
                       }
                       response.m_ownLock = exclusive ? kYes : kNo;
                       // The title is still the raw text with placeholders here; ReplaceLabels
                       // changes it in place.
                       response.m_fieldName = TitleOf(in.m_listCode);
                       ReplaceLabels(session, cache, response.m_fieldName);
                       fieldId = PickListCodeToField(in.m_listCode);
                       response.m_valueList.list.Point(
                           session.GetEditingObject<CFieldItemNameEditObjList>(in.m_listCode, 0));
                   }
                   if (fieldId != 0) {
                       // The guard covers both the lookup refresh and the reading of the roles, so
                       // both see the cache under one read lock.
                       handler_frame::ScopedRead read(&cache);
                       if (!session.RefreshLookup(&cache)) throw handler_frame::Busy{};
                       int32_t roles = cache.GetFieldRelationships().GetFieldRoles(fieldId);
                       // Without the relationships right only the parent bit is removed; the other
                       // role bits still reach the page.
                       if (!session.HasSecurityRight(kRightRelationships)) roles &= ~kFieldRoleParent;
                       response.m_value1 = roles;
                   }
                   // Written at once, while the list the response points to is still there and
                   // unchanged. A later request of this session may replace or reset it.
                   handler_frame::WriteBorrowedNow(session, response);
               });
}

std::unique_ptr<CAXRequestResponse> HandleCancelEditPopupList(CAXUserSession& session, CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestCancelEditPopupList&>(request);
    return Run("HandleCancelEditPopupList", nullptr, session, request, [&](Reply&) {
        // Dropping the copy leaves the field as it was, because the edits were made in the copy
        // alone.
        if (IsCustomCode(in.m_listCode)) {
            session.GetConfigEdit().customValueList.reset();
        } else if (session.GetEditCode() == in.m_listCode) {
            session.EmptyEditingSlot();
        }
    });
}

std::unique_ptr<CAXRequestResponse> HandleSaveEditPopupList(CAXUserSession& session, CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestSaveEditPopupList&>(request);
    return Run("HandleSaveEditPopupList", nullptr, session, request, [&](Reply& reply) {
        // This handler gets its lists without ListOf, so it has to check the right itself.
        RequireListRight(session, in.m_listCode);
        CAmbrixDbCache& cache = CacheOf(session);
        // A standard list is saved to the project here. Custom values, handled further down, only
        // go into the field being edited and are stored later with the custom fields or the
        // workflow.
        if (!IsCustomCode(in.m_listCode)) {
            auto* list = session.GetEditingObject<CFieldItemNameEditObjList>(in.m_listCode, 0);
            if (list == nullptr) throw Refusal{kStatusNotEditing};
            list->m_flag = static_cast<uint8_t>(in.m_value != 0 ? 1 : 0);
            ReplacementsToRecordIds(*list);
            // Refused as a failed save is: the edit stays for Cancel.
            if (!SaveMayReplace(session, cache, reply.Get(), in.m_listCode, 0, "the values of this list"))
                return;
            // Given up before the save, so that the session does not hold its own read lock while
            // the cache stores the list.
            session.ReleaseCacheReadLock();
            const int32_t result = cache.SaveFieldItemList(*list, session.GetSessionId());
            if (result != kCacheSaveDone) {
                // After a failed save the slot and the lock record are left alone, so the user can
                // try again or cancel.
                AnswerSaveResult(session, reply, result);
            } else {
                // A finished save ends the edit: the lock record is released and the slot emptied,
                // and a further action needs a new load.
                cache.ReleaseDatabaseLockRecordForSession(session.GetSessionId());
                session.EmptyEditingSlot();
            }
            // Reached after a failed save as well as after a good one.
            DeliverNotifications(session);
            return;
        }
        // The load keeps no pointer to the field, so it is looked up again by its position.
        const CustomFields fields = CustomFieldsOf(session, in.m_listCode);
        CAXFieldDefinitionEditObj* field = PopupAt(fields, in.m_fieldId);
        if (field == nullptr) throw Refusal{kStatusNotEditing, kNotFoundText};
        CAXConfigEditState& state = session.GetConfigEdit();
        if (!state.customValueList) throw Refusal{kStatusNotEditing};
        // The values came from the copy the page read with the custom fields
        // (or the workflow): they are compared with that record's stamp, as
        // the desktop saves them with it. Refused as a failed save is: the
        // values stay for Cancel.
        const bool event = in.m_listCode == kCodeWorkflow;
        if (!SaveMayReplace(session, cache, reply.Get(), event ? kCodeWorkflow : kCodeCustomFields, 0,
                            event ? "the workflow" : "the custom fields"))
            return;
        // Without the lock the posted names, code and position are ignored, and only the values
        // below are taken over.
        if (OwnsDatabaseLock(session, cache)) {
            // The posted texts go into the live field before they are checked, so its whole state
            // is kept to undo them if the check fails.
            CAXReqBuffer saved;
            field->WriteToBuffer(saved);
            field->m_ShortName = in.m_shortName;
            field->m_LongName = in.m_longName;
            // The code is put in upper case, freed of its prefix and shortened before the prefix
            // is added again. This way it carries the prefix once, whether or not the user typed
            // it.
            CAXString code(in.m_fieldCode);
            code.MakeUpper();
            StripFieldCodePrefix(code);
            code.Truncate(kMaxFieldCodeLength - 2);
            field->m_FieldCode.Assign(kFieldCodePrefix);
            field->m_FieldCode += code;
            CAXString text;
            // Names of workflow event fields may have up to 32 characters, names of other custom
            // fields up to 20.
            const int32_t nameLimit = in.m_listCode == kCodeWorkflow ? 32 : 20;
            bool valid = field->Validate(text, true, nameLimit);
            // The event's check runs only on a field that passed its own check, so the text keeps
            // the message of the first failure.
            if (valid && fields.workflow != nullptr)
                valid = fields.workflow->ValidateEventFieldWithMessage(fields.workflow->GetEditedEvent(),
                                                                       field, &text);
            if (!valid) {
                // Reading starts right behind the buffer's header and restores the field as it was
                // before the posted texts. The working copy of the values is untouched at this
                // point, so the user can correct the input and save again.
                saved.SetPosition(CAXReqBuffer::kHeaderSize);
                field->ReadFromBuffer(saved);
                const CAXString web = WebLines(text);
                reply.Get().SetMessageText(web.GetCString());
                throw Refusal{kStatusInvalid};
            }
            // A position of 0 or less leaves the field where it is. Otherwise the live custom
            // fields of the same owner are counted, and the count is the highest position allowed:
            // with 4 fields a posted 9 becomes 4.
            if (in.m_position > 0) {
                int32_t last = 0;
                for (int32_t i = 1; i <= fields.list->GetCount(); ++i) {
                    const CAXFieldDefinition* other = fields.list->GetDefinition(i);
                    if (other != nullptr && !other->IsDeleted() && other->IsCustomField() &&
                        other->m_EntityRID == fields.owner)
                        ++last;
                }
                // Kept because the field already carries the new position when MoveToPosition is
                // called, which is given the old one as well.
                const int32_t previous = field->m_Position;
                field->m_Position = std::min(in.m_position, last);
                fields.list->MoveToPosition(field, previous);
            }
            field->m_changed = 1;
        }
        // The values edited on the web become the field's.
        ReplacementsToRecordIds(*state.customValueList);
        CFieldItemNameList* values = field->CreateValueList();
        // The same copying as in the load, in the other direction.
        if (values != nullptr) state.customValueList->CopyTo(*values, true);
        if (auto* editValues = field->GetEditValueList())
            editValues->m_flag = static_cast<uint8_t>(in.m_value != 0);
        // Set again for the case without the lock, where the block above was skipped but the
        // values changed all the same.
        field->m_changed = 1;
        // The copy is used up. Until the next load ListOf refuses further actions on it with
        // kStatusNotEditing.
        state.customValueList.reset();
    });
}

std::unique_ptr<CAXRequestResponse> HandleMoveEditPopupList(CAXUserSession& session, CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestMoveEditPopupList&>(request);
    return Run("HandleMoveEditPopupList", nullptr, session, request, [&](Reply&) {
        CFieldItemNameEditObjList& list = ListOf(session, in.m_listCode);
        CFieldItemNameEditObj* item = ItemAt(list, in.m_from);
        // An empty text means a plain move, and the value keeps its name. Otherwise the item is
        // renamed first, while m_from still is its index; that index is left out of the duplicate
        // check so that a value may keep its own text.
        if (!in.m_text.IsEmpty()) {
            if (list.HasDuplicateText(in.m_text, in.m_from)) throw Refusal{kStatusNotUnique};
            item->m_Descriptor = in.m_text;
            item->m_changed = 1;
        }
        MoveItem(list, in.m_from, in.m_to);
        // The order numbers have to follow the new sequence, since MoveItem moves the items
        // without changing them.
        list.Renumber();
    });
}

std::unique_ptr<CAXRequestResponse> HandleSortEditPopupList(CAXUserSession& session, CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestSortEditPopupList&>(request);
    // Only an order of 1 is passed on as 1; other posted numbers count as 0. The right is checked
    // inside ListOf.
    return Run("HandleSortEditPopupList", nullptr, session, request,
               [&](Reply&) { ListOf(session, in.m_listCode).SortByText(in.m_order == 1 ? 1 : 0); });
}

std::unique_ptr<CAXRequestResponse> HandleAddEditPopupList(CAXUserSession& session, CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestAddEditPopupList&>(request);
    return Run("HandleAddEditPopupList", nullptr, session, request, [&](Reply&) {
        CFieldItemNameEditObjList& list = ListOf(session, in.m_listCode);
        // List indexes start at 1, so 0 exempts no item from the check.
        if (list.HasDuplicateText(in.m_text, 0)) throw Refusal{kStatusNotUnique};
        auto item = std::make_unique<CFieldItemNameEditObj>();
        item->m_Descriptor = in.m_text;
        item->m_changed = 1;
        // Zero and negative positions put the value first, and a position past the end appends it:
        // in a list of 3 a posted 9 becomes 4.
        int32_t position = in.m_position == 0 ? 1 : in.m_position;
        if (position < 1) position = 1;
        if (position > list.GetCount() + 1) position = list.GetCount() + 1;
        void* pointer = item.get();
        // The unique_ptr keeps the item until it is in the list, so it is freed if the insertion
        // throws. Afterwards the list owns it and the pointer is released.
        list.InsertItems(1, position, &pointer);
        (void)item.release();
        list.Renumber();
    });
}

std::unique_ptr<CAXRequestResponse> HandleDeleteEditPopupList(CAXUserSession& session, CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestDeleteEditPopupList&>(request);
    return Run("HandleDeleteEditPopupList", nullptr, session, request, [&](Reply&) {
        CFieldItemNameEditObjList& list = ListOf(session, in.m_listCode);
        // The item stays in the list, marked as deleted and carrying its replacement, so that the
        // save can still find both.
        CFieldItemNameEditObj* item = ItemAt(list, in.m_position);
        int32_t replacement = 0;
        // The replacement is posted as a list index. 0 means that none was named, and
        // kNoReplacement is stored as it is.
        if (in.m_replacement != 0) {
            if (in.m_replacement != kNoReplacement) {
                CFieldItemNameEditObj* target = ItemAt(list, in.m_replacement);
                // The replacement takes over the uses of the deleted value, so it counts as in use
                // from now on and the delete check reports it.
                target->m_inUse = 1;
                // Stored as an order number, the form that ReplacementsToRecordIds looks up at the
                // save.
                replacement = target->m_FieldOrder;
            } else {
                replacement = kNoReplacement;
            }
        }
        const int32_t order = item->m_FieldOrder;
        item->m_value = replacement;
        item->SetDeleted(true);
        item->m_changed = 1;
        // Values deleted earlier may name this one as their replacement. If 2 was to become 5 and
        // 5 now gives way to 3, then 2 has to lead to 3.
        if (replacement != 0) list.RedirectReplacements(order, replacement);
        // Deleted values go behind the live ones. The target is one too high on purpose of
        // reaching the end: of 5 items 4 remain after the removal, and MoveItem lowers 6 to 5.
        MoveItem(list, in.m_position, list.GetCount() + 1);
        list.Renumber();
    });
}

std::unique_ptr<CAXRequestResponse> HandleDeleteCheckPopupList(CAXUserSession& session, CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestDeleteCheckPopupList&>(request);
    return Run("HandleDeleteCheckPopupList", nullptr, session, request, [&](Reply& reply) {
        auto& response = reply.Use<CAXResponseDeleteCheckPopupList>();
        CFieldItemNameEditObjList& list = ListOf(session, in.m_listCode);
        // Only asks and changes nothing. Despite its name, m_deleted answers whether the value is
        // in use.
        response.m_deleted = ItemAt(list, in.m_position)->m_inUse != 0 ? 1 : 0;
    });
}

}  // namespace

void RegisterWebValueListHandlers() {
    // Each handler casts the request to its own class without a test, so a type must be registered
    // with the handler written for it.
    CAXUserSession::RegisterHandler(kAXTypeLoadEditPopupList, HandleLoadEditPopupList);
    CAXUserSession::RegisterHandler(kAXTypeCancelEditPopupList, HandleCancelEditPopupList);
    CAXUserSession::RegisterHandler(kAXTypeSaveEditPopupList, HandleSaveEditPopupList);
    CAXUserSession::RegisterHandler(kAXTypeMoveEditPopupList, HandleMoveEditPopupList);
    CAXUserSession::RegisterHandler(kAXTypeSortEditPopupList, HandleSortEditPopupList);
    CAXUserSession::RegisterHandler(kAXTypeAddEditPopupList, HandleAddEditPopupList);
    CAXUserSession::RegisterHandler(kAXTypeDeleteEditPopupList, HandleDeleteEditPopupList);
    CAXUserSession::RegisterHandler(kAXTypeDeleteCheckPopupList, HandleDeleteCheckPopupList);
}
