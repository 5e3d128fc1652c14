/*
 * Enters one workflow event into one or more defects on a client's request. The handler picks the
 * event, sets posted web values into it, and then takes one of three paths: it replaces the event
 * at a given position of the defect being edited, adds a clone to that defect, or locks, changes
 * and saves the listed defects one after another. Values and required fields are checked before a
 * defect is touched, and a refusal goes back as the response's status. Cache data is read inside
 * ScopedRead blocks, and in the loop over several defects these close before the save. The
 * session's pending event is dropped only after a response with status 0.
 */
#include "server/session/event_save_handlers.h"

#include <cstdio>
#include <string>

#include "messages/ax_defect_messages.h"
#include "model/attachment.h"
#include "model/defect.h"
#include "model/defect_workflow.h"
#include "model/event.h"
#include "model/field_security.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/session_rights.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/runtime/error_log.h"
#include "server/session/handler_frame.h"
#include "server/session/record_save_checks.h"
#include "server/session/user_session.h"

using namespace handler_frame;

namespace {

constexpr int32_t kDefect = kRecordKindDefect;
// Longest text, in bytes, that names missing fields; a longer one is cut, not refused.
constexpr size_t kRequiredTextLimit = 511;

// The posted field values set into the event, except those the user's field
// security keeps read only (new events are checked as mode 1, stored ones 2).
void FillFromPosted(CAXUserSession& session, CNVEvent& event, const CAXDropdownData* values,
                    CAXLookup& lookup) {
    if (values == nullptr) return;
    // Record ID -1 marks an event that has not been stored yet, so the same field may be open
    // while an event is entered and read only once it is stored.
    const int16_t mode = event.GetRecordId() == -1 ? 1 : 2;
    const CFieldSecurityList& security = session.GetFieldSecurity();
    for (int32_t i = 1; i <= values->GetCount(); ++i) {
        int32_t field = 0;
        CAXString text;
        if (!values->GetAt(i, &field, &text)) continue;
        // Anything but 0 keeps the field as it is. The posted value is dropped silently and the
        // request goes on.
        if (security.GetFieldSecurity(field, mode) != 0) continue;
        event.SetFieldFromText(field, text, &lookup);
    }
}

// False with status 23 and the text naming the missing fields (a resulting
// state that is not one of the event's choices among them).
bool RequiredFieldsPresent(const CNVEvent& event, CAXLookup& lookup, const CWorkflow& workflow,
                           CAXRequestResponse& response) {
    CAdvDynamicArray missing;
    if (EventFieldsComplete(event, lookup, workflow, missing)) return true;
    std::string text = MissingEventFieldsText(lookup, missing, SaveTextForm::kWeb);
    if (text.size() > kRequiredTextLimit) text.resize(kRequiredTextLimit);
    response.SetStatus(CAXUserSession::kStatusInvalidData);
    response.SetMessageText(text.c_str());
    return false;
}

// The pending event's attachments that the edited copy has not taken yet:
// new ones are added, deleted ones marked deleted.
void MergePendingAttachments(const CNVEvent& pending, CNVEvent& copy) {
    // Both lists count from 1. A stored attachment is matched by record ID; one without an ID is
    // matched by archive name and file name together, because -1 is shared by all new ones. A
    // stored attachment that is neither deleted nor found in the copy is left out.
    for (int32_t i = 1; i <= pending.GetAttachmentCount(); ++i) {
        const CFileAttachment* attachment = pending.GetAttachmentAt(i);
        if (attachment == nullptr) continue;
        CFileAttachment* same = nullptr;
        for (int32_t j = 1; j <= copy.GetAttachmentCount() && same == nullptr; ++j) {
            CFileAttachment* candidate = copy.GetAttachmentAt(j);
            const bool sameRecord =
                attachment->GetRecordId() != -1 && candidate->GetRecordId() == attachment->GetRecordId();
            const bool sameNew = attachment->GetRecordId() == -1 && candidate->GetRecordId() == -1 &&
                                 candidate->m_archivedName.Compare(attachment->m_archivedName) == 0 &&
                                 candidate->m_fileName.Compare(attachment->m_fileName) == 0;
            if (sameRecord || sameNew) same = candidate;
        }
        if (attachment->IsDeleted()) {
            // A deletion of something the copy does not hold needs no action.
            if (same != nullptr) same->SetDeleted(true);
        } else if (attachment->GetRecordId() == -1 && same == nullptr) {
            // The pending event keeps its own object, so it can still be used if the save is
            // refused later.
            copy.AddAttachment(attachment->Clone());
        }
    }
}

// The sign comes first and the number is padded to three places: 5 of 12 gives "% 42", 5 of 5
// gives "%100". The count must not be 0, which the handler ensures by refusing an empty ID list.
std::string Percent(int32_t done, int32_t count) {
    const float percent = static_cast<float>(done) / static_cast<float>(count) * 100.0f;
    char text[32];
    std::snprintf(text, sizeof text, "%%%3.0f", static_cast<double>(percent));
    return text;
}

}  // namespace

std::unique_ptr<CAXRequestResponse> HandleSaveDefectActionRequest(CAXUserSession& session,
                                                                  CAXRequest& request) {
    // The cast holds because this handler is registered for this one request type.
    auto& in = static_cast<CAXRequestSaveDefectAction&>(request);
    auto response = Run<CAXRequestResponse>(
        "HandleSaveDefectActionRequest", "Unable to save a defect event because the server was busy.",
        session, request,
        [&](CAXRequestResponse& out) {
            CAmbrixDbCache* cache = session.GetAmbrixDbCache();
            {
                ScopedRead read(cache);
                LookupOf(session, cache);
            }
            // An event sent with the request wins over the session's pending one. Either stays
            // with its owner, so the paths below enter clones.
            CNVEvent* event = in.m_event.object != nullptr ? static_cast<CNVEvent*>(in.m_event.object)
                                                           : static_cast<CNVEvent*>(session.GetEditEvent());
            const int32_t count = in.m_defectIds.GetCount();
            // This also guards what follows: the first ID is read without a further check, and the
            // progress text divides by the count.
            if (count == 0 || event == nullptr) {
                out.SetStatus(kStatusInvalid);
                return;
            }
            const bool web = session.HasFlag(CAXSession::kFlagWeb);
            if (web) {
                ScopedRead read(cache);
                // The values go into the event itself. When that is the pending event, it keeps
                // them even if the request is refused further down.
                FillFromPosted(session, *event, in.m_values.object, LookupOf(session, cache));
            }
            const int32_t firstId = in.m_defectIds.GetValueAt(1);
            // Only the first ID is compared with the record being edited; the result is null when
            // the session edits nothing or another kind of record.
            auto* edited = session.GetEditCode() == kDefect
                               ? dynamic_cast<CDefect*>(session.GetEditingRecord(kDefect, firstId))
                               : nullptr;

            // Position 0 asks for a new event; any other value is the 1-based position of the
            // event to replace.
            if (in.m_eventNumber != 0) {
                // An existing event of the defect the session edits.
                if (edited == nullptr) {
                    out.SetStatus(kStatusNotEditing);
                    return;
                }
                CNVEvent* stored = edited->GetEventAt(in.m_eventNumber);
                // The client also sends the definition it expects at that position, so a position
                // that now holds another kind of event is answered as not found instead of being
                // overwritten.
                if (stored == nullptr || stored->m_definitionId != in.m_eventDefinitionId) {
                    out.SetStatus(CAXUserSession::kStatusNotFound);
                    return;
                }
                // As the defect window: a stored event of a closed defect
                // needs right 39, then 76 for one's own events and 77 for others'.
                if (stored->GetRecordId() != -1 &&
                    !session.GetSecurity().CanEditEvent(edited->IsClosed(), stored->m_byUser,
                                                        session.GetUserRecordId(), stored->GetRecordId())) {
                    out.SetStatus(CAXUserSession::kStatusInsufficientRights);
                    return;
                }
                // All changes and checks are made on a clone, so every refusal below leaves the
                // defect as it was and the clone is freed on return.
                std::unique_ptr<CNVEvent> copy(event->Clone());
                ScopedRead read(cache);
                CAXLookup& lookup = LookupOf(session, cache);
                if (web) FillFromPosted(session, *copy, in.m_values.object, lookup);
                copy->SetChanged(true);
                // Needed only when the request brought its own event; if the pending event is the
                // source, the clone already has its attachments.
                if (CDefectEvent* pending = session.GetEditEvent(); pending != nullptr && pending != event)
                    MergePendingAttachments(*pending, *copy);
                // The stored event goes in for comparison. The required fields are looked at only
                // when the values are allowed, so one refusal is reported at a time.
                if (!EventValuesAllowed(*copy, stored, lookup, out) ||
                    !RequiredFieldsPresent(*copy, lookup, cache->GetWorkflow(), out))
                    return;
                // The number must be taken over before the stored event is deleted below.
                copy->m_eventNumber = stored->m_eventNumber;
                const CDefectWorkflow& workflow = cache->GetWorkflow();
                // The view flag is put back after the list has changed, so replacing an event does
                // not alter it; the workflow state is updated only after that.
                const uint8_t override = edited->m_viewFlag;
                // The slot is removed before the object is deleted, so the list never points to
                // freed memory.
                edited->m_events.RemoveItems(1, in.m_eventNumber);
                delete stored;
                // The defect takes over the clone. The second argument is false here, while both
                // paths for new events pass true.
                edited->AddEvent(copy.release(), false, &workflow);
                edited->m_viewFlag = override;
                edited->UpdateWorkflowState(workflow);
            } else {
                {
                    ScopedRead read(cache);
                    CAXLookup& lookup = LookupOf(session, cache);
                    // One check serves all listed defects, as each receives the same event. There
                    // is no stored event to compare with, hence the null.
                    if (!EventValuesAllowed(*event, nullptr, lookup, out) ||
                        !RequiredFieldsPresent(*event, lookup, cache->GetWorkflow(), out))
                        return;
                }
                // A single ID that the session does not edit goes through the loop below and is
                // saved at once, like several IDs.
                if (count == 1 && edited != nullptr) {
                    // The session's own copy takes the event; the record save writes it.
                    if (!session.CanApplyEvent(event->m_definitionId, *edited)) {
                        out.SetStatus(kStatusSomeFailed);
                        out.SetMessageText("Invalid action specified for one or more %DFLP_L%.");
                        return;
                    }
                    ScopedRead read(cache);
                    const uint8_t override = edited->m_viewFlag;
                    edited->AddEvent(event->Clone(), true, &cache->GetWorkflow());
                    edited->m_viewFlag = override;
                    edited->UpdateWorkflowState(cache->GetWorkflow());
                } else {
                    const int32_t userId = session.GetUserRecordId();
                    for (int32_t i = 1; i <= count; ++i) {
                        const int32_t id = in.m_defectIds.GetValueAt(i);
                        int32_t status = 0;
                        // The cache read lock is given back before the next record and its lock
                        // are asked for.
                        session.ReleaseCacheReadLock();
                        const bool loaded = session.SetEditingRecord(kDefect, id, true, status);
                        auto* defect =
                            loaded ? dynamic_cast<CDefect*>(session.GetEditingRecord(kDefect, id)) : nullptr;
                        // Loading is not enough, the edit lock must be held as well. A failure
                        // does not end the loop: with the second of three defects locked, the
                        // first and third are still saved, and the status stays at some failed.
                        if (defect == nullptr || !session.IsEditLockHeld()) {
                            out.SetStatus(kStatusSomeFailed);
                            out.SetMessageText("One or more records are locked by another user.");
                        } else if (!session.CanApplyEvent(event->m_definitionId, *defect)) {
                            out.SetStatus(kStatusSomeFailed);
                            CAXString text("Invalid action specified for one or more %DFLP_L%.");
                            {
                                ScopedRead read(cache);
                                LookupOf(session, cache).ReplaceTerms(text);
                            }
                            out.SetMessageText(text.GetCString());
                        } else {
                            {
                                // This read ends with its block, before SaveDefect runs.
                                ScopedRead read(cache);
                                // Each defect needs its own clone, since the event is used again
                                // in the next round.
                                defect->AddEvent(event->Clone(), true, &cache->GetWorkflow());
                                defect->UpdateWorkflowState(cache->GetWorkflow());
                            }
                            int32_t savedId = -1;
                            const int32_t result = cache->SaveDefect(*defect, userId, session.GetSessionId(), savedId);
                            if (result != 0) {
                                // The text names the last reason.
                                CAXString text;
                                session.SaveResultToStatus(result, text);
                                {
                                    ScopedRead read(cache);
                                    LookupOf(session, cache).ReplaceTerms(text);
                                }
                                out.SetStatus(kStatusSomeFailed);
                                out.SetMessageText(text.GetCString());
                            }
                        }
                        // Every lock taken here goes back, whatever became of the defect.
                        session.SetEditingRecord(0, nullptr);
                        // Progress goes out after every fifth defect: for 12 defects after the 5th
                        // with "% 42" and after the 10th with "% 83". If sending fails, the loop
                        // stops and the session is marked to end after the response; defects saved
                        // so far stay saved.
                        if (i % 5 == 0 && !session.SendStatusToClient(Percent(i, count).c_str())) {
                            out.SetStatus(kStatusSomeFailed);
                            session.SetFlags(CAXUserSession::kFlagEndAfterResponse);
                            break;
                        }
                        // Looked at between defects, so a logout never interrupts one halfway
                        // through its save.
                        if (session.HasFlag(CAXUserSession::kFlagLogoutRequested)) {
                            out.SetStatus(kStatusSomeFailed);
                            out.SetMessageText("Your session has been dropped by an administrator.");
                            break;
                        }
                    }
                    // Reached after an early break too, so the defects already saved are covered.
                    session.ProcessQueuedNotifications();
                }
            }
        },
        [] { LogMessage(kLogError, "Exception encountered while saving a defect action."); });
    // Any other status keeps the pending event for another try. This waits until the work above is
    // over, because the event in use there may be this very object.
    if (response && response->GetStatus() == 0 && session.GetEditEvent() != nullptr)
        session.DeleteEditEvent();
    return response;
}

void RegisterEventSaveHandlers() {
    CAXUserSession::RegisterHandler(kAXTypeSaveDefectAction, HandleSaveDefectActionRequest);
}
