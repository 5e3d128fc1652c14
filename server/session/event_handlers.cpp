/*
 * Answers the requests that add, edit and delete the events of a defect under edit, and those that
 * change the members of a group or the notify list of a defect. Two pieces of session state carry
 * the work: the editing slot with the record being edited, and one pending event kept beside it.
 * Loading the add or edit dialog prepares the pending event, the attachment requests then work on
 * it, and cancelling drops it; deleting acts directly on the defect in the slot. The changes made
 * here stay in the session's copies. A separate function turns an event list into display lines,
 * leaving out the parts that field security hides.
 */
#include "server/session/event_handlers.h"

#include <cstdlib>
#include <string>

#include "foundation/values/ax_dropdown.h"
#include "messages/ax_attachment_messages.h"
#include "messages/ax_defect_messages.h"
#include "messages/ax_people_messages.h"
#include "model/defect.h"
#include "model/defect_workflow.h"
#include "model/event.h"
#include "model/field_definition.h"
#include "model/field_security.h"
#include "model/group.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/workflow.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/runtime/error_log.h"
#include "server/session/attachment_handlers.h"
#include "server/session/handler_frame.h"
#include "server/session/session_lists.h"
#include "server/session/user_session.h"
#include "server/session/web_rights.h"

namespace hf = handler_frame;

namespace {

// The notify tab's add and remove buttons.
constexpr int32_t kRightAddNotifyUser = 97;
constexpr int32_t kRightRemoveNotifyUser = 98;
// "Has Attachments?": hiding it hides the attachment count of event lines.
constexpr int32_t kHasAttachmentsField = 45;
// The attachment-rights word of the event dialog.
constexpr int16_t kMayAddAttachments = 0x20;
constexpr int16_t kMayRemoveAttachments = 0x40;
constexpr int16_t kMayViewAttachments = 0x80;
// Field security context of a record being added.
constexpr int16_t kContextNew = 1;
constexpr size_t kEventLineMax = 255;

// The defect the session edits: the slot's defect copy of that record id.
CDefect* EditedDefect(CAXUserSession& session, int32_t defectId) {
    // The cast passes a null on as null, so callers need one test for an empty slot, another
    // record and a record of another type.
    return dynamic_cast<CDefect*>(session.GetEditingRecord(kRecordKindDefect, defectId));
}

void LogFixed(const char* text) {
    LogMessage(kLogError, text);
}

// The dialog's person lists, its version list and the rest that requests
// 27 and 28 share, for the pending event. Callers hold the read lock.
void FillEventForm(CAXUserSession& session, CAmbrixDbCache& cache, CAXLookup& lookup, AXEventForm& form,
                   CDefectEvent& event) {
    // The form points at the session's event, and below at its field security and the cache's
    // workflow, without copying them. The answer must therefore be written while the read lock is
    // held and the event still exists, which is why both callers end with WriteBorrowedNow inside
    // the lock.
    form.event.Point(&event);

    auto* definitions = new CAXFieldDefinitionList();
    form.fieldDefinitions.Drop();
    form.fieldDefinitions.object = definitions;
    // Uses the form's event definition id, so the caller has to set that before calling this
    // function.
    cache.GetFieldDefinitions().CopyCustomFields(*definitions, kRecordKindDefect, form.eventDefinitionId);

    // The event's own people stay choosable whatever became of them.
    CAdvDynamicArray keep;
    // A copy is needed because the event's author is added to it; adding to m_assignees itself
    // would make the author an assignee. An author of -1 stands for none and is left out.
    keep.CopyFrom(event.m_assignees);
    if (event.m_byUser != -1) keep.AppendValue(event.m_byUser);
    hf::Own(form.users, new CAXDropdownData());
    hf::Own(form.customers, new CAXDropdownData());
    lookup.FillUsersAndCustomers(form.users.object, true, form.customers.object, true, true, &keep);

    form.versionFormat = cache.GetOptions().m_versionFieldFormat;
    hf::Own(form.versions, new CAXDropdownData());
    lookup.FillListDropdown(AXFourCC("vrsn"), form.versions.object, 0, false, false, 0);
    form.fieldSecurity.Point(const_cast<CFieldSecurityList*>(&session.GetFieldSecurity()));
    form.workflow.Point(&cache.GetWorkflow());
    form.timeZoneMode = session.GetDisplaySettings().m_timeZoneOption;
    form.timeOffset = session.GetDisplaySettings().m_timeZoneOffset;

    // The three right numbers come from the event itself, so they are asked of the event and not
    // fixed here. A session that may add and view but not remove gets 0x20 | 0x80 = 0xA0.
    int16_t rights = 0;
    if (session.HasSecurityRight(event.GetAddAttachmentRight())) rights |= kMayAddAttachments;
    if (session.HasSecurityRight(event.GetRemoveAttachmentRight())) rights |= kMayRemoveAttachments;
    if (session.HasSecurityRight(event.GetViewAttachmentRight())) rights |= kMayViewAttachments;
    form.eventCommandFlags = rights;
}

// Splits "12,7,,0" into its non-zero decimal numbers.
template <class Each>
void ForEachId(const CAXString& text, Each each) {
    // Building a std::string from a null pointer is undefined, so a null text is treated as an
    // empty one.
    std::string all = text.GetCString() != nullptr ? text.GetCString() : "";
    size_t start = 0;
    // The end position is included so that the last piece is handled too; after it, start is one
    // past the size and the loop ends. "12,7,,0" gives the pieces "12", "7", "" and "0", of which
    // 12 and 7 are passed on. An empty text takes one pass with an empty piece and yields nothing.
    while (start <= all.size()) {
        size_t end = all.find(',', start);
        if (end == std::string::npos) end = all.size();
        const std::string piece = all.substr(start, end - start);
        // strtol stops at the first character that is not part of a number, so "7x" counts as 7,
        // while text without leading digits gives 0 and is skipped like an empty piece.
        const long id = std::strtol(piece.c_str(), nullptr, 10);
        if (id != 0) each(static_cast<int32_t>(id));
        start = end + 1;
    }
}

// Adds the ids that the list lacks, or removes every one that it holds.
void ChangeIdList(CAdvDynamicArray& list, const CAXString& ids, bool remove) {
    ForEachId(ids, [&](int32_t id) {
        if (remove) {
            // Positions count from 1, and 0 means not found. The search is repeated after each
            // removal because the later entries have moved.
            for (int32_t at = list.IndexOfValue(id); at != 0; at = list.IndexOfValue(id))
                list.RemoveItems(1, at);
        } else if (list.IndexOfValue(id) == 0) {
            // The list is searched again for each id, so "5,5" adds 5 once.
            list.AppendValue(id);
        }
    });
}

void AppendName(CAXLookup& lookup, int32_t userId, std::string& line) {
    CAXString name;
    lookup.FormatUserName(name, userId);
    // A user whose name comes back empty, such as one that can't be resolved, still gets a word in
    // the line.
    line += name.IsEmpty() ? "Unknown" : name.GetCString();
}

}  // namespace

// ------------------------------------------------------------------ 27

std::unique_ptr<CAXRequestResponse> HandleLoadAddDefectActionRequest(CAXUserSession& session,
                                                                     CAXRequest& request) {
    return hf::Run<CAXRequestLoadAddDefectActionResp>(
        "HandleLoadAddDefectActionRequest", "Unable to add a defect event because the server was busy.",
        session, request,
        [&](CAXRequestLoadAddDefectActionResp& out) {
            const auto& in = static_cast<const CAXRequestLoadAddDefectAction&>(request);
            CAmbrixDbCache* cache = session.GetAmbrixDbCache();
            // Leaves the lambda by exception, so hf::Run makes the answer with the busy text
            // passed above.
            if (cache == nullptr) throw hf::Busy{};
            hf::ScopedRead read(cache);
            CAXLookup& lookup = hf::LookupOf(session, cache);
            // Filled in before the checks, so a refused request also returns the display names.
            lookup.BuildTermList(&out.m_form.displayNames);
            if (in.m_defectIds.GetCount() == 0 || in.m_eventDefinitionId == 0) {
                out.SetStatus(hf::kStatusInvalid);
                return;
            }
            out.m_listFlags = static_cast<int16_t>(GetWebRightsMask(session));
            bool anyAllowed = false;
            const CAXRecordVisibility visibility(*cache, &lookup, session.GetViewer());
            // The loop does not stop at the first defect that accepts the event, because it also
            // copies each posted id into the answer.
            for (int32_t i = 1; i <= in.m_defectIds.GetCount(); ++i) {
                const int32_t id = in.m_defectIds.GetValueAt(i);
                out.m_allowedIds.AppendValue(id);
                // The edited copy, else the stored defect as far as the session sees it.
                const CDefect* defect = EditedDefect(session, id);
                // The copy under edit comes first, since its unsaved changes can decide whether
                // the event applies.
                if (defect == nullptr)
                    defect = dynamic_cast<const CDefect*>(visibility.Find(kRecordKindDefect, id));
                if (defect != nullptr && !defect->IsDeleted() &&
                    session.CanApplyEvent(in.m_eventDefinitionId, *defect))
                    anyAllowed = true;
            }
            // One suitable defect is enough: with three ids of which one accepts the event, the
            // dialog is still prepared.
            if (!anyAllowed) {
                // The text holds a placeholder that ReplaceTerms fills in, so this must happen
                // before the text goes into the answer.
                CAXString text("Action not valid for selected %DFUM_L%.");
                lookup.ReplaceTerms(text);
                out.SetStatus(hf::kStatusInvalid);
                out.SetMessageText(text.GetCString());
                return;
            }
            // An event that is already pending is kept, so loading the dialog again does not
            // discard what was entered or attached. To start afresh, the pending event has to be
            // dropped first, as request 245 does.
            if (session.GetEditEvent() == nullptr) {
                auto event = std::make_unique<CDefectEvent>();
                const CEventDefinition* definition = cache->GetWorkflow().FindEvent(in.m_eventDefinitionId);
                // The defaults are applied even when the definition is not found. The definition's
                // values follow, so where both set the same field the definition's value stays.
                event->ApplyEventDefaults(&lookup, session.GetUserRecordId(), definition);
                if (definition != nullptr) event->CopyDefinitionValues(*definition);
                // A defect loaded with override carries its mark into the event.
                const CItemToTrack* edited =
                    session.GetEditCode() == kRecordKindDefect ? session.GetEditedRecord() : nullptr;
                const auto* editedDefect = dynamic_cast<const CDefect*>(edited);
                if (editedDefect != nullptr && editedDefect->m_viewFlag == 1) {
                    event->m_override = 1;
                    event->m_overrideUser = session.GetUserRecordId();
                }
                // The session owns the event from here and the local pointer is empty, which is
                // why the form below is filled from GetEditEvent.
                session.SetEditEvent(std::move(event));
            }
            // An event prepared before stays as it is, whatever the request names.
            out.m_form.eventDefinitionId = in.m_eventDefinitionId;
            FillEventForm(session, *cache, lookup, out.m_form, *session.GetEditEvent());
            hf::WriteBorrowedNow(session, out);
        },
        [] { LogFixed("Exception encountered while creating a new defect action to be added."); });
}

// ------------------------------------------------------------------ 28

std::unique_ptr<CAXRequestResponse> HandleEditDefectActionRequest(CAXUserSession& session,
                                                                  CAXRequest& request) {
    // The answer is kept in a variable because a failure has to be followed by the cleanup at the
    // end.
    auto response = hf::Run<CAXRequestEditDefectActionResp>(
        "HandleEditDefectActionRequest", "Unable to edit a defect event because the server was busy.",
        session, request,
        [&](CAXRequestEditDefectActionResp& out) {
            const auto& in = static_cast<const CAXRequestEditDefectAction&>(request);
            CAmbrixDbCache* cache = session.GetAmbrixDbCache();
            if (cache == nullptr) throw hf::Busy{};
            hf::ScopedRead read(cache);
            CAXLookup& lookup = hf::LookupOf(session, cache);
            lookup.BuildTermList(&out.m_form.displayNames);
            CDefect* defect = EditedDefect(session, in.m_defectId);
            // No such defect in the slot, no event at that number and an event of another type all
            // end in the same null and the same status.
            auto* event = defect != nullptr
                              ? dynamic_cast<CDefectEvent*>(defect->GetEventAt(in.m_eventNumber))
                              : nullptr;
            if (event == nullptr) {
                out.SetStatus(hf::kStatusNotEditing);
                return;
            }
            // What the defect window lets a user edit: a stored event of a
            // closed defect needs right 39, then right 76 for the user's own
            // events and 77 for the others'.
            if (event->m_recordId != -1 &&
                !session.GetSecurity().CanEditEvent(defect->IsClosed(), event->m_byUser,
                                                    session.GetUserRecordId(), event->m_recordId)) {
                out.SetStatus(CAXUserSession::kStatusInsufficientRights);
                return;
            }
            out.m_listFlags = static_cast<int16_t>(GetWebRightsMask(session));
            out.m_form.eventDefinitionId = event->m_definitionId;
            // The pending event is used again when both its record id and its definition match,
            // which keeps changes already made in the dialog. Otherwise it is replaced by a clone
            // of the defect's event.
            CDefectEvent* pending = session.GetEditEvent();
            if (pending == nullptr || pending->m_recordId != event->m_recordId ||
                pending->m_definitionId != event->m_definitionId) {
                // The dialog works on a clone, so the defect's own event is untouched while the
                // user edits, and cancelling needs no undo: dropping the clone is enough.
                session.SetEditEvent(
                    std::unique_ptr<CDefectEvent>(static_cast<CDefectEvent*>(event->Clone())));
            }
            FillEventForm(session, *cache, lookup, out.m_form, *session.GetEditEvent());
            hf::WriteBorrowedNow(session, out);
        },
        [] { LogFixed("Exception encountered while editing a defect action."); });
    // After a failure no pending event may remain, not even one from an earlier request, or the
    // attachment requests would go on working on an event whose dialog was not opened.
    if (!response || response->GetStatus() != 0) session.DeleteEditEvent();
    return response;
}

// ------------------------------------------------------------------ 30

std::unique_ptr<CAXRequestResponse> HandleDeleteDefectActionRequest(CAXUserSession& session,
                                                                    CAXRequest& request) {
    return hf::Run<CAXRequestResponse>(
        "HandleDeleteDefectActionRequest", nullptr, session, request,
        [&](CAXRequestResponse& out) {
            const auto& in = static_cast<const CAXRequestDeleteDefectAction&>(request);
            // Works on the slot's copy of the defect; the pending event of an open dialog is not
            // touched.
            CDefect* defect = EditedDefect(session, in.m_defectId);
            if (defect == nullptr) {
                out.SetStatus(hf::kStatusNotEditing);
                return;
            }
            // The pointer serves the checks only. DeleteEventAt takes the number again, and the
            // event must not be used after that call.
            const CNVEvent* event = defect->GetEventAt(in.m_eventNumber);
            if (event == nullptr) {
                out.SetStatus(CAXUserSession::kStatusNotFound);
                return;
            }
            // As the defect window: a stored event of a closed defect needs
            // right 39, then right 78.
            if (event->m_recordId != -1 &&
                !session.GetSecurity().CanDeleteEvent(defect->IsClosed(), event->m_recordId)) {
                out.SetStatus(CAXUserSession::kStatusInsufficientRights);
                return;
            }
            // Unlike loading the dialogs, a deletion does not fail without a cache: the event is
            // removed with a null workflow, and the defect's workflow state is left as it was.
            CAmbrixDbCache* cache = session.GetAmbrixDbCache();
            if (cache == nullptr) {
                defect->DeleteEventAt(in.m_eventNumber, false, nullptr);
                return;
            }
            hf::ScopedRead read(cache);
            // The read lock covers both calls, as both use the cache's workflow. The state is
            // updated after the deletion so that it is worked out from the events that remain.
            defect->DeleteEventAt(in.m_eventNumber, false, &cache->GetWorkflow());
            defect->UpdateWorkflowState(cache->GetWorkflow());
        },
        [] { LogFixed("Exception encountered while deleting a defect action."); });
}

// ------------------------------------------------------------------ 245

std::unique_ptr<CAXRequestResponse> HandleCancelAddEditDefectActionRequest(CAXUserSession& session,
                                                                           CAXRequest& request) {
    // Drops the pending event and leaves the slot's defect as it is. The status is not set, so
    // cancelling with nothing pending is no error.
    return hf::Run<CAXRequestResponse>(
        "HandleCancelAddEditDefectActionRequest", nullptr, session, request,
        [&](CAXRequestResponse&) { session.DeleteEditEvent(); },
        [] { LogFixed("Exception encountered while canceling the add/edit of a defect action."); });
}

// ------------------------------------------------------------------ 246

std::unique_ptr<CAXRequestResponse> HandleAddEventAttachmentRequest(CAXUserSession& session,
                                                                    CAXRequest& request) {
    // Taken outside the lambda and not const, because the received file may have to be dropped
    // through it after hf::Run has returned.
    auto& in = static_cast<CAXRequestAddEventAttachment&>(request);
    auto response = hf::Run<CAXRequestResponse>(
        "HandleAddEventAttachmentRequest",
        "Unable to add a defect event attachment because the server was busy.", session, request,
        [&](CAXRequestResponse& out) {
            CDefectEvent* event = session.GetEditEvent();
            if (event == nullptr) {
                out.SetStatus(hf::kStatusNotEditing);
                return;
            }
            // An announced size of 0 means that the request brings no file. It can then still
            // deliver field values, and the right to add attachments is not needed.
            const bool withFile = in.GetAnnouncedSize() != 0;
            // Checked before any field is changed, so a refused upload leaves the pending event as
            // it was.
            if (withFile && !session.HasSecurityRight(event->GetAddAttachmentRight())) {
                out.SetStatus(CAXUserSession::kStatusInsufficientRights);
                return;
            }
            // Web sessions send the dialog's current values along with the request. For other
            // sessions the values are ignored and the event's fields stay as they are.
            if (session.HasFlag(CAXSession::kFlagWeb)) {
                CAmbrixDbCache* cache = session.GetAmbrixDbCache();
                if (cache == nullptr) throw hf::Busy{};
                hf::ScopedRead read(cache);
                CAXLookup& lookup = hf::LookupOf(session, cache);
                // The posted values carry the whole choice of assignees. Without clearing, each
                // further upload would add them to those set by the one before. If no values are
                // posted, the event is left without assignees.
                event->ClearAssignees();
                // From the last entry back: the assignees, each put in front,
                // end up in the order posted.
                const CAXDropdownData* values = in.m_values.object;
                for (int32_t i = values != nullptr ? values->GetCount() : 0; i >= 1; --i) {
                    int32_t field = 0;
                    CAXString text;
                    if (!values->GetAt(i, &field, &text)) continue;
                    // A value for a field that the session may not change freely is skipped
                    // without an error, and the remaining values are still applied.
                    if (session.GetFieldSecurity().GetFieldSecurity(field, kContextNew) != 0) continue;
                    event->SetFieldFromText(field, text, &lookup);
                }
            }
            // The read lock taken for the web values has ended with its block, so the cache is not
            // held while the file is stored.
            if (!withFile) return;
            // A null result adds nothing to the event. Otherwise release hands the attachment
            // over, and the event owns it from then on.
            if (std::unique_ptr<CFileAttachment> attachment = StoreReceivedFile(session, in, out, nullptr))
                event->AddAttachment(attachment.release());
        },
        [] { LogFixed("Exception encountered while uploading an attachment for a defect action."); });
    // Placed after hf::Run so that it covers the refusals inside the lambda as well as error
    // answers that hf::Run makes itself. A file that no attachment refers to would otherwise be
    // left behind.
    if (response && response->GetStatus() != 0) DropReceivedFile(in);
    return response;
}

// ------------------------------------------------------------------ 247

std::unique_ptr<CAXRequestResponse> HandleRemoveEventAttachmentRequest(CAXUserSession& session,
                                                                       CAXRequest& request) {
    return hf::Run<CAXRequestResponse>(
        "HandleRemoveEventAttachmentRequest", nullptr, session, request,
        [&](CAXRequestResponse& out) {
            const auto& in = static_cast<const CAXRequestRemoveEventAttachment&>(request);
            CDefectEvent* event = session.GetEditEvent();
            // No pending event and a position without an attachment are answered alike, as not
            // found.
            CFileAttachment* attachment = event != nullptr ? event->GetAttachmentAt(in.m_position) : nullptr;
            if (attachment == nullptr) {
                out.SetStatus(CAXUserSession::kStatusNotFound);
                return;
            }
            // The right depends on the pending event, so it can be asked only once an event is
            // known to exist. A wrong position is therefore reported as not found even to a
            // session without the right.
            if (!session.HasSecurityRight(event->GetRemoveAttachmentRight())) {
                out.SetStatus(CAXUserSession::kStatusInsufficientRights);
                return;
            }
            // The event's save acts on the mark; the archive file stays.
            attachment->SetDeleted(true);
        },
        [] { LogFixed("Exception encountered while removing an attachment for a defect action."); });
}

// ------------------------------------------------------------------ 248

std::unique_ptr<CAXRequestResponse> HandleDownloadEventAttachmentRequest(CAXUserSession& session,
                                                                         CAXRequest& request) {
    return hf::Run<CAXRequestDownloadEventAttachmentResp>(
        "HandleDownloadEventAttachmentRequest", nullptr, session, request,
        [&](CAXRequestDownloadEventAttachmentResp& out) {
            const auto& in = static_cast<const CAXRequestDownloadEventAttachment&>(request);
            CDefectEvent* event = session.GetEditEvent();
            // The position refers to the pending event's attachments, so a file added in the open
            // dialog can be fetched before the event is saved.
            CFileAttachment* attachment = event != nullptr ? event->GetAttachmentAt(in.m_position) : nullptr;
            if (attachment == nullptr) {
                out.SetStatus(CAXUserSession::kStatusNotFound);
                return;
            }
            if (!session.HasSecurityRight(event->GetViewAttachmentRight())) {
                out.SetStatus(CAXUserSession::kStatusInsufficientRights);
                return;
            }
            SendArchiveFile(session, attachment->m_archivedName, attachment->m_fileName, out);
        },
        [] { LogFixed("Exception encountered while downloading an attachment for a defect action."); });
}

// ------------------------------------------------------------------ 10

std::unique_ptr<CAXRequestResponse> HandleCancelEditDefectRequest(CAXUserSession& session,
                                                                  CAXRequest& request) {
    // Empties the slot whatever record it holds; neither the kind of the record nor the content of
    // the request is looked at.
    return hf::Run<CAXRequestResponse>("HandleCancelEditDefectRequest", nullptr, session, request,
                                       [&](CAXRequestResponse&) {
                                           // The pending event is not the slot's: it stays.
                                           session.SetEditingRecord(0, std::unique_ptr<CItemToTrack>());
                                       });
}

// ------------------------------------------------------------------ 13 and 25

std::unique_ptr<CAXRequestResponse> HandleAddRemoveUsersRequest(CAXUserSession& session,
                                                                CAXRequest& request) {
    return hf::Run<CAXRequestResponse>(
        "HandleAddRemoveUsersRequest", nullptr, session, request, [&](CAXRequestResponse& out) {
            const auto& in = static_cast<const CAXRequestAddRemoveUsers&>(request);
            // The kind is tested before the record is fetched, and the cast guards against another
            // type. The change goes to whichever group is in the slot.
            auto* group = session.GetEditCode() == kRecordKindUserGroup
                              ? dynamic_cast<CUserGroup*>(session.GetEditedRecord())
                              : nullptr;
            if (group == nullptr) {
                out.SetStatus(hf::kStatusNotEditing);
                return;
            }
            // Changes the member list of the slot's copy. With members 7 and 9, adding "12,7"
            // gives 7, 9, 12, and removing "12,7" from that leaves 9.
            ChangeIdList(group->GetMemberIds(), in.m_userIds, in.m_remove != 0);
        });
}

std::unique_ptr<CAXRequestResponse> HandleAddRemoveNotifyUserRequest(CAXUserSession& session,
                                                                     CAXRequest& request) {
    return hf::Run<CAXRequestResponse>(
        "HandleAddRemoveNotifyUserRequest", nullptr, session, request, [&](CAXRequestResponse& out) {
            const auto& in = static_cast<const CAXRequestAddRemoveNotifyUser&>(request);
            // As with groups, the defect in the slot is the one that is changed, and without one
            // the answer is that nothing is being edited.
            auto* defect = session.GetEditCode() == kRecordKindDefect
                               ? dynamic_cast<CDefect*>(session.GetEditedRecord())
                               : nullptr;
            if (defect == nullptr) {
                out.SetStatus(hf::kStatusNotEditing);
                return;
            }
            // The notify tab's buttons.
            if (!session.HasSecurityRight(in.m_remove != 0 ? kRightRemoveNotifyUser : kRightAddNotifyUser)) {
                out.SetStatus(CAXUserSession::kStatusInsufficientRights);
                return;
            }
            // One request either adds or removes, so the single right checked above covers the
            // whole id list.
            ChangeIdList(defect->m_notifyList, in.m_userIds, in.m_remove != 0);
        });
}

// ------------------------------------------------------------------ event lines

void BuildEventLineList(const CNVEventList& events, const CWorkflow* workflow, CAXLookup& lookup,
                        const CFieldSecurityList& security, CAXDropdownData& lines) {
    // Builds one line for each event in list order. An event by A, assigned to B and C, with two
    // attachments reads "Fix:  by A; To: B; C; (2 attachments)" when its date is hidden; the two
    // spaces come from the ": " and " by " that follow each other.
    for (int32_t i = 1; i <= events.GetCount(); ++i) {
        const CNVEvent* event = events.GetEvent(i);
        if (event == nullptr) continue;
        const int32_t kind = event->m_definitionId;
        // Parts are hidden separately for each event kind: the kind fills the upper 16 bits and
        // the part the lower ones. Kind 3 with part 2 gives 3 * 65536 + 2 = 196610. The attachment
        // count below uses a plain field number that is shared by all kinds.
        auto hidden = [&](int32_t part) { return security.IsFieldHidden((kind << 16) | part); };
        // Stays null without a workflow and for a kind the workflow does not know; the line is
        // then built without a resulting state.
        const CEventDefinition* definition = workflow != nullptr ? workflow->FindEvent(kind) : nullptr;

        // An event that belongs to a parent event is marked with a dash; a parent id of -1 means
        // that it has none.
        std::string line = event->m_parentId != -1 ? "- " : "";
        if (workflow != nullptr) line += workflow->GetEventName(kind).GetCString();
        line += ": ";
        if (!hidden(CEventDefinition::kPartBy)) {
            line += " by ";
            AppendName(lookup, event->m_byUser, line);
        }
        if (!hidden(CEventDefinition::kPartDate) && event->m_date.IsSet()) {
            CAXString date;
            event->m_date.FormatShortDate(date);
            line += " on ";
            line += date.GetCString();
        }
        // The override itself is shown even where the author is hidden; only the name of the user
        // who made it is left out.
        if (event->m_override != 0) {
            if (!line.empty()) line += "; ";
            line += "OVERRIDE";
            if (!hidden(CEventDefinition::kPartBy)) {
                line += " by : ";
                AppendName(lookup, event->m_overrideUser, line);
            }
        }
        if (!hidden(CEventDefinition::kPartAssignTo) && event->m_assignees.GetCount() > 0) {
            line += "; To: ";
            for (int32_t a = 1; a <= event->m_assignees.GetCount(); ++a) {
                if (a > 1) line += "; ";
                AppendName(lookup, event->m_assignees.GetValueAt(a), line);
            }
        }
        // The state is shown only where the definition offers more than one, since a single
        // possible result tells the reader nothing new. The test for the definition also protects
        // the use of the workflow below, because a definition is found only when there is a
        // workflow.
        if (definition != nullptr && definition->m_RsltStates.GetCount() > 1 && event->m_resultState > 0 &&
            !hidden(CEventDefinition::kPartResultingState)) {
            line += "; ";
            line += workflow->GetStateName(event->m_resultState).GetCString();
        }
        const int32_t live = event->CountLiveAttachments();
        if (!security.IsFieldHidden(kHasAttachmentsField) && live > 0)
            line += "; (" + std::to_string(live) + " attachments)";
        // The cut comes last, when the whole line is known, so a long list of assignees pushes the
        // state and the attachment count out first.
        if (line.size() > kEventLineMax) line.resize(kEventLineMax);
        // The line carries the event's record id. Events not yet stored have -1, so several lines
        // can share that value and it does not identify one of them.
        lines.InsertAt(-1, event->m_recordId, line.c_str());
    }
}

// Each handler casts the request to its own class without a check, so a type must be paired with
// the handler written for it; a wrong pair would read the request as another class.
void RegisterEventHandlers() {
    CAXUserSession::RegisterHandler(kAXTypeLoadAddDefectAction, HandleLoadAddDefectActionRequest);
    CAXUserSession::RegisterHandler(kAXTypeEditDefectAction, HandleEditDefectActionRequest);
    CAXUserSession::RegisterHandler(kAXTypeDeleteDefectAction, HandleDeleteDefectActionRequest);
    CAXUserSession::RegisterHandler(kAXTypeCancelAddEditDefectAction, HandleCancelAddEditDefectActionRequest);
    CAXUserSession::RegisterHandler(kAXTypeAddEventAttachment, HandleAddEventAttachmentRequest);
    CAXUserSession::RegisterHandler(kAXTypeRemoveEventAttachment, HandleRemoveEventAttachmentRequest);
    CAXUserSession::RegisterHandler(kAXTypeDownloadEventAttachment, HandleDownloadEventAttachmentRequest);
    CAXUserSession::RegisterHandler(kAXTypeCancelEditDefect, HandleCancelEditDefectRequest);
    CAXUserSession::RegisterHandler(kAXTypeAddRemoveUsers, HandleAddRemoveUsersRequest);
    CAXUserSession::RegisterHandler(kAXTypeAddRemoveNotifyUser, HandleAddRemoveNotifyUserRequest);
}
