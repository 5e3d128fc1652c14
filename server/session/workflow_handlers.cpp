// The user session's workflow configuration: the desktop client loads an
// edit copy of the workflow under the 'wflw' lock, edits it in its own
// dialogs and sends it back whole (203 to 207); the web gateway edits a copy
// the session keeps in its editing slot, one page at a time (221 to 238).
#include <cstring>
#include <memory>

#include "foundation/values/ax_dropdown.h"
#include "messages/ax_workflow_config_messages.h"
#include "model/defect_workflow.h"
#include "model/lookup.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/session/config_handler_util.h"
#include "server/session/config_handlers.h"
#include "server/session/web_rights.h"
#include "server/session/web_workflow_edit.h"
#include "server/session/workflow_pages.h"

namespace {

using namespace config_handlers;

constexpr const char* kEditObjectMissing = "The workflow editing object was unable to be retrieved";
constexpr const char* kEventNotFound = "The event defintion was not found on the server.";
constexpr const char* kOtherUsersText =
    "You cannot configure the workflow because other users are logged in to Ambrix Pro.";
constexpr const char* kNoIssuesText = "The customized workflow does not contain any potential issues.";
constexpr const char* kAssignRuleText =
    "If only assigned users are allowed to enter an event when the %DFLS_L% is in this state is not "
    "selected, "
    "then the only valid multi-user assignment rule option is to use the state entered by the first user to "
    "respond.";
// Answered by the desktop load when the cache cannot fill the edit copy. The web pages answer
// kStatusNoObject when their object is missing.
constexpr uint8_t kStatusNoEditObject = 125;

// ---------------------------------------------------------------- desktop

std::unique_ptr<CAXRequestResponse> HandleLoadEditWorkflow(CAXUserSession& session, CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestLoadEditWorkflow&>(request);
    return Run("HandleLoadEditWorkflow", nullptr, session, request, [&](Reply& reply) {
        auto& response = reply.Use<CAXRequestLoadEditWorkflowResp>();
        response.m_recordKind = in.m_recordKind;
        if (in.m_recordKind == 0) throw Refusal{kStatusInvalid};
        RequireRight(session, kRightWorkflow);
        CAmbrixDbCache& cache = CacheOf(session);
        // Editing takes two locks in order: the workflow's edit lock, then the database lock,
        // which is granted only to a session that is alone. If the second fails the first is given
        // back, so no half-taken pair stays behind. The load still succeeds then, but m_editable
        // is not set and the client gets the workflow for viewing.
        if (in.m_viewOnly == 0) {
            if (TakeLockFor(session, cache, 1, kCodeWorkflow, response.m_lock)) {
                // Only the project's single session may change the workflow.
                if (TakeDatabaseLockIfAlone(session, cache)) {
                    response.m_editable = 1;
                    // Read while both locks are held. The desktop client sends a stamp back with
                    // its save, where SaveMayReplace is given it.
                    response.m_stamp = StampOf(cache, kCodeWorkflow);
                } else
                    ReleaseLock(session, cache, 1, kCodeWorkflow);
            }
        }
        CAXConfigEditState& state = session.GetConfigEdit();
        // The copy is loaded once and sent again on later loads, until EndDesktopWorkflowEdit
        // drops it. It is stored in the session only after a successful load, so a failed one
        // leaves desktopWorkflow empty and HandleUpdateEditWorkflow goes on refusing.
        if (!state.desktopWorkflow) {
            auto workflow = std::make_unique<CDefectWorkflowEditObj>();
            if (!cache.LoadWorkflowForEdit(*workflow, true)) throw Refusal{kStatusNoEditObject};
            state.desktopWorkflow = std::move(workflow);
        }
        // The response borrows the object and the session stays its owner. It is written out at
        // once, while the pointer is certain to be good, since a later cancel or save destroys the
        // copy.
        response.m_workflow.Point(state.desktopWorkflow.get());
        handler_frame::WriteBorrowedNow(session, response);
    });
}

// The one way out of a desktop edit, shared by cancel and save. The copy goes first, before the
// early return, so it is freed even when the session has no cache or is no longer logged on. The
// locks are released in the last two lines and need both.
void EndDesktopWorkflowEdit(CAXUserSession& session) {
    session.GetConfigEdit().desktopWorkflow.reset();
    CAmbrixDbCache* cache = session.GetAmbrixDbCache();
    if (cache == nullptr || !session.IsLoggedOn()) return;
    ReleaseLock(session, *cache, 1, kCodeWorkflow);
    cache->ReleaseDatabaseLockRecordForSession(session.GetSessionId());
}

std::unique_ptr<CAXRequestResponse> HandleCancelEditWorkflow(CAXUserSession& session, CAXRequest& request) {
    // Neither the right nor an existing copy is asked for, so a cancel without a load before it
    // gets the plain answer too.
    return Run("HandleCancelEditWorkflow", nullptr, session, request,
               [&](Reply&) { EndDesktopWorkflowEdit(session); });
}

std::unique_ptr<CAXRequestResponse> HandleUpdateEditWorkflow(CAXUserSession& session, CAXRequest& request) {
    // Stores nothing. It answers whether the session may configure the workflow and holds a
    // desktop copy; the changes themselves arrive with the save.
    return Run("HandleUpdateEditWorkflow", nullptr, session, request, [&](Reply&) {
        RequireRight(session, kRightWorkflow);
        if (!session.GetConfigEdit().desktopWorkflow) throw Refusal{kStatusNotEditing};
    });
}

std::unique_ptr<CAXRequestResponse> HandleGetDefectWorkflowDefinition(CAXUserSession& session,
                                                                      CAXRequest& request) {
    return Run("HandleGetDefectWorkflowDefinition", nullptr, session, request, [&](Reply& reply) {
        auto& response = reply.Use<CAXRequestDefectWorkflowDefinitionResp>();
        CAmbrixDbCache& cache = CacheOf(session);
        // The response points straight into the cache, not at a copy. The read lock must therefore
        // be held until WriteBorrowedNow has written the workflow out, which is why both stand in
        // the same scope.
        handler_frame::ScopedRead read(&cache);
        response.m_workflow.Point(&cache.GetWorkflow());
        handler_frame::WriteBorrowedNow(session, response);
    });
}

// The code and the id 0 form the key of the editing slot and must match what
// HandleWebBeginConfigWorkflow passes to SetEditingObject. The result is null when the slot holds
// no workflow; the session keeps ownership.
CWebDefectWorkflowEditObj* WebWorkflowOf(CAXUserSession& session) {
    return session.GetEditingObject<CWebDefectWorkflowEditObj>(kCodeWorkflow, 0);
}

std::unique_ptr<CAXRequestResponse> HandleSaveEditWorkflow(CAXUserSession& session, CAXRequest& request) {
    // Not const, unlike in the other handlers, because the desktop save takes the workflow object
    // out of the request.
    auto& in = static_cast<CAXRequestSaveEditWorkflow&>(request);
    return Run("HandleSaveEditWorkflow", nullptr, session, request, [&](Reply& reply) {
        auto& response = reply.Use<CAXRequestSaveEditWorkflowResp>();
        response.m_recordKind = in.m_recordKind;
        // The session's own read lock on the cache is given up here so that SaveWorkflow does not
        // run under it. The web save does the same just before its call.
        session.ReleaseCacheReadLock();
        CAmbrixDbCache& cache = CacheOf(session);
        CAXConfigEditState& state = session.GetConfigEdit();
        CDefectWorkflowEditObj* workflow = nullptr;
        uint8_t status = 0;
        // The chain picks the workflow to save or a status, cheapest proof first: the right and
        // the database lock are checked before anything in the request is used. Each branch that
        // leaves workflow null sets a status or returns, so further down a status of 0 means the
        // pointer can be used.
        if (!session.HasSecurityRight(kRightWorkflow) || !OwnsDatabaseLock(session, cache)) {
            status = CAXUserSession::kStatusInsufficientRights;
        } else if (IsWeb(session)) {
            // A web session saves the object in its slot, and the workflow member of the request
            // is not looked at.
            workflow = WebWorkflowOf(session);
            if (workflow == nullptr) status = kStatusInvalid;
        } else if (in.m_workflow.object == nullptr) {
            status = kStatusInvalid;
        } else if (!SaveMayReplace(session, cache, response, kCodeWorkflow, in.m_stamp, "the workflow")) {
            // Leaves before the clean-up at the end, so on this path the desktop copy and both
            // locks stay with the session.
            return;
        } else {
            // Ownership moves from the request to the session, and the copy sent at load time is
            // destroyed. The raw pointer taken next is good only until EndDesktopWorkflowEdit
            // resets the holder.
            state.desktopWorkflow.reset(in.m_workflow.TakeOver());
            workflow = state.desktopWorkflow.get();
        }
        CAXString unnumbered;
        if (status == 0 && !workflow->EventFieldsNumbered(&unnumbered)) {
            // A field without a number could never be found again: refused,
            // as adding a field that no number is left for is.
            reply.Fail(kStatusInvalid, unnumbered.GetCString());
        } else if (status == 0) {
            const int32_t result = cache.SaveWorkflow(*workflow, session.GetSessionId());
            if (result != kCacheSaveDone) {
                CAXString text;
                const uint8_t status = session.SaveResultToStatus(result, text);
                reply.Fail(status, text.GetCString());
            } else {
                // Notifications go out first, then the cache is read again under a new read lock.
                // The client thus receives the workflow as the cache holds it after the save, not
                // the copy it sent.
                DeliverNotifications(session);
                handler_frame::ScopedRead read(&cache);
                response.m_workflow.Point(&cache.GetWorkflow());
                handler_frame::WriteBorrowedNow(session, response);
            }
        } else {
            reply.Fail(status);
        }
        // Saved or not, the edit ends here and its locks go.
        session.ReleaseCacheReadLock();
        // From here on the local workflow pointer may dangle: emptying the slot or ending the
        // desktop edit drops the session's hold on the object. Nothing may use it after these two
        // calls.
        if (IsWeb(session) && WebWorkflowOf(session) != nullptr) session.EmptyEditingSlot();
        EndDesktopWorkflowEdit(session);
    });
}

// ---------------------------------------------------------------- web pages

}  // namespace

// The gate the web page handlers pass through first. CacheOf is called just for its refusal, so
// the order of answers is: no cache, no right, no edit object. The reference returned belongs to
// the session's slot and must not be used after EmptyEditingSlot.
CWebDefectWorkflowEditObj& GetWorkflowEditObject(CAXUserSession& session) {
    CacheOf(session);
    RequireRight(session, kRightWorkflow);
    CWebDefectWorkflowEditObj* workflow = WebWorkflowOf(session);
    if (workflow == nullptr) throw Refusal{kStatusNoObject, kEditObjectMissing};
    return *workflow;
}

namespace {

// The labels of a dialog; without the session lookup the dialog answers 16.
void Labels(CAXUserSession& session, CFieldDisplayNameLookupList& labels) {
    try {
        FillLabels(session, CacheOf(session), labels);
    } catch (const handler_frame::Busy&) {
        throw Refusal{kStatusError};
    }
}

// Positions count from 1, so an index of 0 or less means the id is not in the list. The selection
// then stays as the fill left it, which covers an item deleted since it was selected. With row ids
// 4 and 7, asking for 7 selects row 2, while asking for 9 changes nothing.
void SelectId(CAXDropdownData& rows, int32_t id) {
    const int32_t index = rows.FindId(id);
    if (index > 0) rows.SetSelectedIndex(index);
}

// Fills the lists of the current tab alone, and the others stay empty in the response. What is
// selected comes from the ids the object remembers, so callers store the posted selection before
// they call this.
void FillMainDialog(CAXUserSession& session, CWebDefectWorkflowEditObj& workflow, Reply& reply) {
    auto& response = reply.Use<CAXReqDispConfigWorkflowDlgResp>();
    response.m_mode = workflow.m_mode;
    response.m_currentPage = workflow.m_currentTab;
    switch (workflow.m_currentTab) {
        case CWebDefectWorkflowEditObj::kTabStates:
            workflow.FillStateRows(response.m_items);
            SelectId(response.m_items, workflow.m_selectedState);
            break;
        case CWebDefectWorkflowEditObj::kTabEvents:
            workflow.FillEventRows(response.m_events);
            SelectId(response.m_events, workflow.m_selectedEvent);
            break;
        case CWebDefectWorkflowEditObj::kTabTransitions: {
            AXStateFillOptions options;
            workflow.FillStates(response.m_transitionStates, options);
            // This tab has two lists with separate selections: the first shows the workflow's
            // default state, the second the state whose transitions the user picked.
            SelectId(response.m_transitionStates, workflow.GetDefaultStateId());
            workflow.FillStateFlagRows(response.m_items);
            SelectId(response.m_items, workflow.m_selectedTransitionState);
            break;
        }
        case CWebDefectWorkflowEditObj::kTabAssignRules: {
            AXStateFillOptions options;
            workflow.FillStates(response.m_items, options);
            // Row 1 is selected first and the remembered state replaces it when it is still
            // listed. The selected row is then read back, because the rules sent below must belong
            // to the state the user will see selected, not to a remembered id that may be gone.
            // For an empty list the lookups run with id 0.
            if (response.m_items.GetCount() > 0) response.m_items.SetSelectedIndex(1);
            SelectId(response.m_items, workflow.m_selectedAssignState);
            int32_t stateId = 0;
            response.m_items.GetIdAt(response.m_items.GetSelectedIndex(), &stateId);
            if (const CStateDefinition* state = workflow.FindState(stateId)) {
                response.m_onlyAssigned = state->m_OnlyAssign;
                response.m_multiRule = state->m_MultiRule;
            }
            if (const CTransition* entry = workflow.GetTransition(stateId)) {
                // The array counts from 1, and position -1 appends, so the rows come out in
                // priority order.
                for (int32_t i = 1; i <= entry->m_RsltStPrty.GetCount(); ++i) {
                    const int32_t result = entry->m_RsltStPrty.GetValueAt(i);
                    response.m_assignRules.InsertAt(-1, result, workflow.GetStateName(result));
                }
            }
            break;
        }
        default: break;
    }
    response.m_listFlags = RightsMask(session);
    Labels(session, response.m_displayNames);
}

std::unique_ptr<CAXRequestResponse> HandleWebBeginConfigWorkflow(CAXUserSession& session,
                                                                 CAXRequest& request) {
    return Run("HandleWebBeginConfigWorkflow", nullptr, session, request, [&](Reply& reply) {
        CacheOf(session, kStatusError);
        RequireRight(session, kRightWorkflow);
        int32_t status = 0;
        bool exclusive = false;
        // This puts the workflow into the slot and reports through exclusive whether the session
        // may change it. A failure that left status at 0 is turned into kStatusNoObject, since 0
        // would not read as a refusal.
        if (!session.SetEditingObject(kCodeWorkflow, 0, true, status, exclusive))
            throw Refusal{static_cast<uint8_t>(status != 0 ? status : kStatusNoObject)};
        CWebDefectWorkflowEditObj* workflow = WebWorkflowOf(session);
        if (workflow == nullptr) throw Refusal{kStatusNoObject, kEditObjectMissing};
        // Without exclusive use the object still stays in the slot, marked view-only. The answer
        // is then a warning in place of the dialog, and a later dialog request can show the
        // workflow for reading.
        workflow->m_mode =
            exclusive ? CWebDefectWorkflowEditObj::kModeEditable : CWebDefectWorkflowEditObj::kModeViewOnly;
        if (exclusive) {
            FillMainDialog(session, *workflow, reply);
            return;
        }
        auto& warning = reply.Use<CAXReqConfigWorkflowWarningResp>();
        warning.m_warning.Assign(kOtherUsersText);
    });
}

std::unique_ptr<CAXRequestResponse> HandleWebEndConfigWorkflow(CAXUserSession& session, CAXRequest& request) {
    const auto& in = static_cast<const CAXReqEndConfigWorkflow&>(request);
    return Run("HandleWebEndConfigWorkflow", nullptr, session, request, [&](Reply& reply) {
        CWebDefectWorkflowEditObj& workflow = GetWorkflowEditObject(session);
        workflow.RememberSelection(in);
        // Cancel and a view-only close take the same way: the object is dropped with its changes,
        // and no check or save is made.
        if (in.m_save == 0 || workflow.m_mode == CWebDefectWorkflowEditObj::kModeViewOnly) {
            session.EmptyEditingSlot();
            return;
        }
        CAmbrixDbCache& cache = CacheOf(session);
        // Checked again at save time, not just at the start. The refusal leaves the object in the
        // slot.
        if (!OwnsDatabaseLock(session, cache)) throw Refusal{CAXUserSession::kStatusInsufficientRights};
        CAXString text;
        // A bad default state stops the save outright. The orphan warnings below can be overridden
        // by the user, this cannot, so it comes first and is tested even when
        // m_saveDespiteWarnings is set.
        if (!workflow.ValidateDefaultState(text)) {
            const CAXString web = WebLines(text);
            reply.Fail(kStatusInvalid, web.GetCString());
            return;
        }
        CAXString warnings;
        // CheckOrphans returns true when there is nothing to report. Otherwise the warnings go out
        // with result 1 and nothing is saved; the object stays in the slot, so the user can edit
        // further or post again with m_saveDespiteWarnings set, which skips the check.
        if (in.m_saveDespiteWarnings == 0 && !workflow.CheckOrphans(warnings)) {
            ReplaceLabels(session, cache, warnings);
            auto& response = reply.Use<CAXReqEvaluateWorkflowEditObjResp>();
            response.m_result = 1;
            response.m_resultText = warnings;
            return;
        }
        // The stamp argument is 0 here, where the desktop save passes the one from its request.
        if (!SaveMayReplace(session, cache, reply.Get(), kCodeWorkflow, 0, "the workflow")) return;
        session.ReleaseCacheReadLock();
        const int32_t result = cache.SaveWorkflow(workflow, session.GetSessionId());
        // A failed save returns before the slot is emptied, so the user's edits survive and the
        // save can be tried again. HandleSaveEditWorkflow differs: there a failed save ends the
        // edit.
        if (result != kCacheSaveDone) {
            CAXString failure;
            const uint8_t status = session.SaveResultToStatus(result, failure);
            reply.Fail(status, failure.GetCString());
            return;
        }
        if (IsWeb(session)) DeliverNotifications(session);
        // The workflow reference points into this slot, so this has to be the last step.
        session.EmptyEditingSlot();
    });
}

std::unique_ptr<CAXRequestResponse> HandleWebDispConfigWorkflowDlg(CAXUserSession& session,
                                                                   CAXRequest& request) {
    const auto& in = static_cast<const CAXReqDispConfigWorkflowDlg&>(request);
    return Run("HandleWebDispConfigWorkflowDlg", nullptr, session, request, [&](Reply& reply) {
        CWebDefectWorkflowEditObj& workflow = GetWorkflowEditObject(session);
        // The order matters, because RememberSelection files the posted id under the current tab.
        // If the user leaves the events tab (1) with event 7 selected for the transitions tab (2),
        // 7 goes to m_selectedEvent and then m_currentTab becomes 2. Switched first, the 7 would
        // be stored as a selected state.
        workflow.RememberSelection(in);
        if (in.m_switchPage != 0) workflow.m_currentTab = in.m_basePage;
        FillMainDialog(session, workflow, reply);
    });
}

std::unique_ptr<CAXRequestResponse> HandleWebEvalWorkflow(CAXUserSession& session, CAXRequest& request) {
    const auto& in = static_cast<const CAXReqEvaluateWorkflowEditObj&>(request);
    return Run("HandleWebEvalWorkflow", nullptr, session, request, [&](Reply& reply) {
        CWebDefectWorkflowEditObj& workflow = GetWorkflowEditObject(session);
        workflow.RememberSelection(in);
        auto& response = reply.Use<CAXReqEvaluateWorkflowEditObjResp>();
        CAXString warnings;
        // The same check the save makes, run on request. It changes nothing in the workflow;
        // result 0 comes with the fixed text and result 1 with the warnings, their label
        // placeholders replaced.
        if (workflow.CheckOrphans(warnings)) {
            response.m_result = 0;
            response.m_resultText.Assign(kNoIssuesText);
            return;
        }
        ReplaceLabels(session, CacheOf(session), warnings);
        response.m_result = 1;
        response.m_resultText = warnings;
    });
}

// Page 227: one state (a new one the response owns, else the list's own).
void FillStatePage(CAXUserSession& session, CWebDefectWorkflowEditObj& workflow, Reply& reply,
                   CStateDefinition* state, bool isNew) {
    auto& response = reply.Use<CAXReqGetStateDefinitionEditObjResp>();
    auto* edit = dynamic_cast<CDefectStateDefinitionEditObj*>(state);
    // A new state is handed over to the response, and the session keeps no trace of it. When the
    // user confirms, the page posts its values with state id 0 and
    // HandleWebAddCommitEditStateDefinition creates another object from them. Mode 0 marks this
    // case, as the edit modes are 1 and 2.
    if (isNew) {
        response.m_state.object = edit;
        response.m_state.owns = 1;
        response.m_mode = 0;
        return;
    }
    // Borrowed, unlike the new state above: the list goes on owning it.
    response.m_state.Point(edit);
    response.m_mode = workflow.m_mode;
    response.m_listFlags = RightsMask(session);
    Labels(session, response.m_displayNames);
}

// Page 230: the events a state allows and the others.
void FillTransitionPage(CAXUserSession& session, CWebDefectWorkflowEditObj& workflow, Reply& reply,
                        int32_t stateId) {
    auto& response = reply.Use<CAXReqDispStateTransitionDlgResp>();
    response.m_stateId = stateId;
    response.m_stateName = workflow.GetStateName(stateId);
    const CTransition* entry = workflow.GetTransition(stateId);
    const CEventDefinitionList* events = workflow.GetEvents();
    for (int32_t i = 1; events != nullptr && i <= events->GetCount(); ++i) {
        const CEventDefinition* event = events->GetEvent(i);
        if (event == nullptr || event->IsDeleted()) continue;
        // Each event that is not deleted lands in exactly one of the two lists. If the entry
        // allows event 2 out of 1, 2 and 3, then 2 can be removed while 1 and 3 can be allowed. A
        // state without an entry allows none.
        const bool allowed = entry != nullptr && entry->AllowsEvent(event->GetRecordId());
        (allowed ? response.m_eventsToRemove : response.m_eventsToAllow)
            .InsertAt(-1, event->GetRecordId(), event->m_Name);
    }
    // An event just moved is no longer in the list it was picked from. After event 2 has been
    // allowed, m_eventToAllow is still 2, but SelectId does not find it among the events to allow
    // and leaves that list's selection alone.
    SelectId(response.m_eventsToAllow, workflow.m_eventToAllow);
    SelectId(response.m_eventsToRemove, workflow.m_eventToRemove);
    response.m_mode = workflow.m_mode;
    response.m_listFlags = RightsMask(session);
    Labels(session, response.m_displayNames);
}

// Page 231: a state's multi-user assignment rules.
void FillAssignRulesPage(CAXUserSession& session, CWebDefectWorkflowEditObj& workflow, Reply& reply,
                         const CStateDefinition& state) {
    auto& response = reply.Use<CAXReqDispWorkflowAssignRulesDlgResp>();
    response.m_stateId = state.GetRecordId();
    response.m_stateName = state.m_Name;
    response.m_onlyAssigned = state.m_OnlyAssign;
    response.m_multiRule = state.m_MultiRule;
    if (const CTransition* entry = workflow.GetTransition(state.GetRecordId())) {
        for (int32_t i = 1; i <= entry->m_RsltStPrty.GetCount(); ++i) {
            const int32_t result = entry->m_RsltStPrty.GetValueAt(i);
            response.m_rules.InsertAt(-1, result, workflow.GetStateName(result));
        }
    }
    // The selection goes by the id of the resulting state, not by row. An entry that has just
    // moved up or down therefore stays selected in its new place.
    SelectId(response.m_rules, workflow.m_eventToRemove);
    response.m_mode = workflow.m_mode;
    response.m_listFlags = RightsMask(session);
    Labels(session, response.m_displayNames);
}

}  // namespace

// Works on the event held by the edit object, so BeginNewEvent or BeginExistingEvent must have
// come before. The head of the response is filled for each tab, but the detailed values just for
// the tab in m_eventTab.
void FillEventPage(CAXUserSession& session, CWebDefectWorkflowEditObj& workflow, Reply& reply) {
    CEventDefinitionEditObj* event = workflow.GetEditedEvent();
    if (event == nullptr) throw Refusal{kStatusNoObject, kEventNotFound};
    auto& response = reply.Use<CAXReqDispEventDefinitionDlgResp>();
    response.m_eventId = event->GetRecordId();
    response.m_page = workflow.m_eventTab;
    response.m_Name = event->m_Name;
    response.m_Description = event->m_Desc;
    response.m_newEvent = workflow.IsEditedEventNew() ? 1 : 0;
    response.m_editFlag = workflow.NeedsInformationalWarning() ? 1 : 0;
    response.m_mode = workflow.m_mode;
    response.m_listFlags = RightsMask(session);
    switch (workflow.m_eventTab) {
        case 0: {
            response.m_Informational = event->m_Inform;
            response.m_AllowAttachments = event->m_AllowAttch;
            response.m_TrackTime = event->m_TimeTrk;
            response.m_IncludeInReleaseNotes = event->m_EvtIncRel;
            response.m_AssignmentEffect = event->m_AssignEff;
            response.m_TimeTotalOption = event->m_TimeTrkOpt;
            response.m_resultingStates.CopyFrom(event->m_RsltStates);
            AXStateFillOptions options;
            options.noStateChange = true;
            workflow.FillStates(response.m_resultingStateChoices, options);
            break;
        }
        case 1: {
            response.m_ShowIconOnToolbar = event->m_IncEvtIcon;
            response.m_IconPath = event->m_QkLinkIcon;
            const bool noIcon = event->m_EventIcon.GetName().IsEmpty();
            // A list of one row, already selected, that shows the name of the current icon or says
            // that there is none.
            response.m_iconChoice.InsertAt(-1, 0,
                                           noIcon ? CAXString("<not set>") : event->m_EventIcon.GetName());
            response.m_iconChoice.SetSelectedIndex(1);
            break;
        }
        case 2:
            workflow.FillEventFieldRows(response.m_eventFields, *event);
            SelectId(response.m_eventFields, workflow.m_eventField);
            break;
        // m_eventTab can come straight from a posted page number, so a value outside 0 to 2 ends
        // in a refusal here.
        default: throw Refusal{kStatusNoObject, kNotFoundText};
    }
    Labels(session, response.m_displayNames);
}

namespace {

// Page 237: one field of the event being edited.
void FillEventFieldPage(CAXUserSession& session, CWebDefectWorkflowEditObj& workflow, Reply& reply,
                        const CEventDefinitionEditObj& event, int32_t fieldId) {
    // The field is looked up in the event being edited, so changes not yet saved are shown.
    const CAXFieldDefinitionEditObj* field = event.FindField(fieldId);
    if (field == nullptr) throw Refusal{kStatusNoObject, kNotFoundText};
    auto& response = reply.Use<CAXReqDispEventDefFieldEditDlgResp>();
    response.m_eventId = event.GetRecordId();
    response.m_part = static_cast<int16_t>(fieldId);
    response.m_mode = workflow.m_mode;
    response.m_text1 = field->m_ShortName;
    response.m_text2 = field->m_LongName;
    // A copy, because the prefix is cut off in place and the field must keep its full code. The
    // user sees the code without the prefix; HandleEventDefFieldEditAction puts it back in front.
    CAXString code(field->m_FieldCode);
    StripFieldCodePrefix(code);
    response.m_text3 = code;
    response.m_listFlags = RightsMask(session);
    Labels(session, response.m_displayNames);
}

// A refusal for the web: status and text with "<br>" line breaks.
[[noreturn]] void RefuseWithText(uint8_t status, const CAXString& text, Reply& reply) {
    // The text has to be in the reply before the throw, as the Refusal made here carries just the
    // status. The function never returns, so whatever a caller must undo has to be undone before
    // the call.
    const CAXString web = WebLines(text);
    reply.Get().SetMessageText(web.GetCString());
    throw Refusal{status};
}

std::unique_ptr<CAXRequestResponse> HandleWebCfgWfTabPageAction(CAXUserSession& session,
                                                                CAXRequest& request) {
    const auto& in = static_cast<const CAXReqCfgWfTabPageAction&>(request);
    // Set to false in the last branch for an unknown pair of page and action. The response Run has
    // built is then thrown away and null returned.
    bool handled = true;
    auto response = Run("HandleWebCfgWfTabPageAction", nullptr, session, request, [&](Reply& reply) {
        CWebDefectWorkflowEditObj& workflow = GetWorkflowEditObject(session);
        workflow.RememberSelection(in);
        const bool states = in.m_page == CWebDefectWorkflowEditObj::kTabStates;
        const bool events = in.m_page == CWebDefectWorkflowEditObj::kTabEvents;
        // The posted id is looked up among states and events alike, before it is known which is
        // meant. The branches use the one that fits the page; the other may be null or an
        // unrelated item with the same number.
        CStateDefinition* state = workflow.FindState(in.m_itemId);
        CEventDefinition* event = workflow.FindEvent(in.m_itemId);
        // On the states and events tabs the actions are: 0 new, 1 open, 2 delete, 3 switch between
        // active and inactive, 5 close, 6 move up and 7 move down.
        if (states && in.m_action == 0) {
            CStateDefinitionListEditObj* list = workflow.GetEditStates();
            // Held by a smart pointer until the cast has shown its type, so a refusal frees it.
            // After the release the response becomes the owner.
            std::unique_ptr<CItemWithDBRecordId> item(list != nullptr ? list->CreateItem() : nullptr);
            auto* fresh = dynamic_cast<CStateDefinition*>(item.get());
            if (fresh == nullptr) throw Refusal{kStatusError};
            item.release();
            // Proposes the place after the last state that is not deleted: with four of them the
            // new one gets 5. The state is not in the list yet, so no other number changes.
            fresh->m_order = list->CountNotDeleted() + 1;
            FillStatePage(session, workflow, reply, fresh, true);
        } else if (states && in.m_action == 1) {
            if (state == nullptr || state->IsDeleted()) throw Refusal{kStatusNoObject, kNotFoundText};
            FillStatePage(session, workflow, reply, state, false);
        } else if (events && in.m_action == 0) {
            workflow.m_eventTab = 0;
            workflow.m_eventField = 0;
            // Unlike a new state, a new event stays with the edit object, because its dialog has
            // several tabs and posts to the server between them.
            workflow.BeginNewEvent();
            FillEventPage(session, workflow, reply);
        } else if (events && in.m_action == 1) {
            auto* edit = dynamic_cast<CEventDefinitionEditObj*>(event);
            if (edit == nullptr || edit->IsDeleted()) throw Refusal{kStatusNoObject, kNotFoundText};
            workflow.m_eventTab = 0;
            workflow.m_eventField = 0;
            workflow.BeginExistingEvent(edit);
            // Taken before any tab of the dialog can be posted. Cancel compares and restores
            // against this snapshot, so a later one would already contain changes to be undone.
            workflow.SnapshotEvent(*edit);
            FillEventPage(session, workflow, reply);
        } else if ((states || events) && in.m_action == 2) {
            CAXString reasons;
            const bool done =
                states ? workflow.DeleteState(state, &reasons) : workflow.DeleteEvent(event, &reasons);
            if (!done) RefuseWithText(CAXUserSession::kStatusInsufficientRights, reasons, reply);
            FillMainDialog(session, workflow, reply);
        } else if ((states || events) && in.m_action == 3) {
            CAXString reasons;
            bool done = true;
            if (states && state != nullptr) {
                // Activating needs no check, so the flag is set here and the item marked as
                // changed by hand. Deactivating can be refused with reasons and goes through the
                // workflow object.
                if (state->m_Active == 0) {
                    state->m_Active = 1;
                    state->m_changed = 1;
                } else {
                    done = workflow.DeactivateState(state, &reasons);
                }
            } else if (events && event != nullptr) {
                if (event->m_Active == 0) {
                    event->m_Active = 1;
                    event->m_changed = 1;
                } else {
                    done = workflow.DeactivateEvent(event, &reasons);
                }
            }
            if (!done) RefuseWithText(CAXUserSession::kStatusInsufficientRights, reasons, reply);
            FillMainDialog(session, workflow, reply);
        } else if ((states || events) && in.m_action == 5) {
            // Closing the page: the plain answer.
        } else if ((states || events) && (in.m_action == 6 || in.m_action == 7)) {
            // States and events share the ordered list base, so one call serves both. The casts
            // give the two arms of the conditional expression a common type.
            COrderedItemWithDBRecordIDList* list =
                states ? static_cast<COrderedItemWithDBRecordIDList*>(workflow.GetEditStates())
                       : static_cast<COrderedItemWithDBRecordIDList*>(workflow.GetEditEvents());
            auto* item = states ? static_cast<COrderedItemWithDBRecordID*>(state)
                                : static_cast<COrderedItemWithDBRecordID*>(event);
            if (list != nullptr && item != nullptr)
                in.m_action == 6 ? list->MoveUp(item) : list->MoveDown(item);
            FillMainDialog(session, workflow, reply);
        } else if (in.m_page == CWebDefectWorkflowEditObj::kTabTransitions) {
            CTransition* entry = workflow.GetTransition(in.m_itemId);
            if (entry == nullptr) throw Refusal{kStatusNoObject, kNotFoundText};
            // Both selections start empty for each visit, so an id left over from another state is
            // not carried in. The snapshot must precede the first change, since action 4 of
            // HandleWebEditStateTransition goes back to it.
            workflow.m_eventToAllow = 0;
            workflow.m_eventToRemove = 0;
            workflow.SnapshotTransition(*entry);
            FillTransitionPage(session, workflow, reply, in.m_itemId);
        } else if (in.m_page == CWebDefectWorkflowEditObj::kTabAssignRules && in.m_action == 1) {
            // Both are needed: the flag and the option belong to the state, while the priority
            // list belongs to its workflow entry. The snapshot below covers both.
            if (state == nullptr || workflow.GetTransition(in.m_itemId) == nullptr)
                throw Refusal{kStatusNoObject, kNotFoundText};
            workflow.m_eventToRemove = 0;
            workflow.SnapshotAssignRules(*state);
            FillAssignRulesPage(session, workflow, reply, *state);
        } else if (in.m_page == CWebDefectWorkflowEditObj::kTabAssignRules && in.m_action == 5) {
            FillMainDialog(session, workflow, reply);
        } else {
            handled = false;
        }
    });
    // A page and action the dialogue does not know get the dispatcher's answer.
    if (!handled) return nullptr;
    return response;
}

std::unique_ptr<CAXRequestResponse> HandleWebAddCommitEditStateDefinition(CAXUserSession& session,
                                                                          CAXRequest& request) {
    const auto& in = static_cast<const CAXReqAddCommitEditStateDefinition&>(request);
    return Run("HandleWebAddCommitEditStateDefinition", nullptr, session, request, [&](Reply& reply) {
        CWebDefectWorkflowEditObj& workflow = GetWorkflowEditObject(session);
        workflow.RememberSelection(in);
        CStateDefinitionListEditObj* states = workflow.GetEditStates();
        if (states == nullptr) throw Refusal{kStatusError};
        CStateDefinition* existing = nullptr;
        CAXReqBuffer saved;
        std::unique_ptr<CStateDefinitionEditObj> fresh;
        if (in.m_stateId != 0) {
            if (workflow.m_mode == CWebDefectWorkflowEditObj::kModeViewOnly) {
                FillMainDialog(session, workflow, reply);
                return;
            }
            existing = workflow.FindState(in.m_stateId);
            if (existing == nullptr || existing->IsDeleted()) throw Refusal{kStatusNoObject, kNotFoundText};
            // The posted values are written into the live state before they are validated. These
            // bytes are what a refused edit is put back from.
            existing->WriteToBuffer(saved);
        } else {
            std::unique_ptr<CItemWithDBRecordId> item(states->CreateItem());
            // For a moment both pointers hold the same object. If the cast fails fresh is empty
            // and item still frees the object on the throw; if it succeeds item lets go before it
            // could free it a second time.
            fresh.reset(dynamic_cast<CStateDefinitionEditObj*>(item.get()));
            if (!fresh) throw Refusal{kStatusError};
            item.release();
        }
        CStateDefinition& target = existing != nullptr ? *existing : *fresh;
        const int32_t count = states->CountNotDeleted();
        // The posted position is brought into 1 to count + 1, where the upper end means after the
        // last state. With three states, 0 becomes 1 and 9 becomes 4.
        int32_t order = in.m_position;
        if (order < 1) order = 1;
        if (order > count + 1) order = count + 1;
        target.m_Name = in.m_name;
        target.m_Desc = in.m_description;
        target.m_Attrib = in.m_attributes;
        CAXString text;
        bool done = false;
        if (existing != nullptr) {
            // Validation runs before the list is touched, so a refusal has values to put back but
            // no order to repair.
            const int32_t previous = existing->m_order;
            done = workflow.ValidateStateForSave(existing, &text);
            if (done && previous != order) {
                // Moved: it takes its new place, the others close up.
                const int32_t index = states->IndexOf(existing);
                if (index > 0) {
                    // The state comes out and the rest are renumbered without a gap before it goes
                    // in again. Moving C to place 1 in A, B, C leaves A 1 and B 2, then C is
                    // inserted by order 1; the Renumber at the end settles the final numbers.
                    states->RemoveItems(1, index);
                    states->Renumber();
                    states->InsertByOrder(existing, order, true);
                }
                existing->m_changed = 1;
            }
        } else {
            target.m_order = order;
            // The list takes the state over only when this succeeds, hence the release that
            // follows. After a refusal the smart pointer still owns the state and frees it during
            // the throw.
            done = workflow.AddState(fresh.get(), &text, order);
            if (done) (void)fresh.release();
        }
        if (!done) {
            if (existing != nullptr) {
                // Writing left the buffer's position at its end, so it is set to just behind the
                // header before reading. This has to happen before RefuseWithText, which does not
                // come back.
                saved.SetPosition(CAXReqBuffer::kHeaderSize);
                existing->ReadFromBuffer(saved);
            }
            RefuseWithText(kStatusInvalid, text, reply);
        }
        states->Renumber();
        FillMainDialog(session, workflow, reply);
    });
}

std::unique_ptr<CAXRequestResponse> HandleWebEditStateTransition(CAXUserSession& session,
                                                                 CAXRequest& request) {
    const auto& in = static_cast<const CAXReqEditStateTransition&>(request);
    return Run("HandleWebEditStateTransition", nullptr, session, request, [&](Reply& reply) {
        CWebDefectWorkflowEditObj& workflow = GetWorkflowEditObject(session);
        // The page sends both selections with each action, so they are stored directly. They are
        // the ids acted on below and also what the page selects when it is drawn again.
        workflow.m_eventToAllow = in.m_allowEvent;
        workflow.m_eventToRemove = in.m_removeEvent;
        CTransition* entry = workflow.GetTransition(in.m_stateId);
        if (entry == nullptr) throw Refusal{kStatusNoObject, kNotFoundText};
        CAdvDynamicArray ids;
        switch (in.m_action) {
            case 1:
                ids.AppendValue(in.m_allowEvent);
                // The result is not looked at: the page is filled from the entry as it is after
                // the call and shows what was in fact allowed.
                workflow.AllowEvents(in.m_stateId, ids);
                FillTransitionPage(session, workflow, reply, in.m_stateId);
                return;
            case 2:
                ids.AppendValue(in.m_removeEvent);
                workflow.RemoveEvents(in.m_stateId, ids);
                FillTransitionPage(session, workflow, reply, in.m_stateId);
                return;
            case 4:
                // Cancel undoes and then goes on as OK does. OK has no work of its own, since each
                // allow and remove was applied to the entry at once.
                if (workflow.HasTransitionChanged(*entry)) workflow.RestoreTransition(*entry);
                [[fallthrough]];
            case 3: FillMainDialog(session, workflow, reply); return;
            default: throw Refusal{kStatusUnsupported};
        }
    });
}

std::unique_ptr<CAXRequestResponse> HandleWebEditWorkflowAssignRules(CAXUserSession& session,
                                                                     CAXRequest& request) {
    const auto& in = static_cast<const CAXReqEditWorkflowAssignRules&>(request);
    return Run("HandleWebEditWorkflowAssignRules", nullptr, session, request, [&](Reply& reply) {
        CWebDefectWorkflowEditObj& workflow = GetWorkflowEditObject(session);
        CStateDefinition* state = workflow.FindState(in.m_stateId);
        if (state == nullptr || workflow.GetTransition(in.m_stateId) == nullptr)
            throw Refusal{kStatusNoObject, kNotFoundText};
        // Written before the action is looked at, so a redrawn page shows what the user has just
        // chosen and the check under action 2 sees the new values. Action 3 takes them back
        // through the snapshot.
        state->m_OnlyAssign = in.m_onlyAssigned;
        state->m_MultiRule = in.m_multiRule;
        workflow.m_eventToRemove = in.m_selectedEntry;
        int32_t action = in.m_action;
        // In view-only mode OK becomes cancel, so the posted values written just above are undone
        // and not kept.
        if (workflow.m_mode == CWebDefectWorkflowEditObj::kModeViewOnly && action == 2) action = 3;
        switch (action) {
            case 0:
            case 1:
                // Priorities can be moved only while entering events is limited to assigned users.
                // Otherwise the click just redraws the page with the order unchanged.
                if (state->m_OnlyAssign != 0) {
                    if (action == 0)
                        workflow.MovePriorityUp(in.m_stateId, in.m_selectedEntry);
                    else
                        workflow.MovePriorityDown(in.m_stateId, in.m_selectedEntry);
                }
                FillAssignRulesPage(session, workflow, reply, *state);
                return;
            case 2:
                // With the limit off, 1 is the one option accepted: limit 0 with option 2 is
                // refused, while limit 0 with option 1 and limit 1 with option 2 pass. After a
                // refusal the posted values remain in the state, and a cancel still restores the
                // snapshot.
                if (state->m_OnlyAssign == 0 && state->m_MultiRule != 1)
                    RefuseWithText(kStatusInvalid, CAXString(kAssignRuleText), reply);
                state->m_changed = 1;
                FillMainDialog(session, workflow, reply);
                return;
            case 3:
                if (workflow.HaveAssignRulesChanged(*state)) workflow.RestoreAssignRules(*state);
                FillMainDialog(session, workflow, reply);
                return;
            default: throw Refusal{kStatusUnsupported};
        }
    });
}

// The posted values of the event dialog's tab that was shown. The model takes
// a whole form: the switches of the other tab keep their values.
void ApplyEventTab(CEventDefinitionEditObj& event, int32_t tab, const CAXDropdownData& posted,
                   CAXString& notes) {
    // The page posts its tags with their letters in reading order.
    CAXDropdownData form;
    // The posted values are copied into a form of their own, with each tag read through
    // AXGetTaggedValue, so that the switches of the tabs not shown can be added without touching
    // the request.
    for (int32_t i = 1; i <= posted.GetCount(); ++i) {
        int32_t tag = 0;
        CAXString text;
        AXGetTaggedValue(posted, i, tag, text);
        form.InsertAt(-1, tag, text);
    }
    // A switch is on when its tag is in the form, so nothing is added for one that is off. The
    // parameter type takes only literals of four letters and the closing zero; a longer or shorter
    // tag does not compile.
    auto keep = [&](bool on, const char(&tag)[5]) {
        if (on) form.InsertAt(-1, AXFourCC(tag), "1");
    };
    // The tab that was shown speaks for its own switches, and the rest are carried over from the
    // event. If the user clears the toolbar icon switch on tab 1, "inic" is neither posted nor
    // added here and goes off, while the four general switches stay. Tab 2 has no such switches,
    // so all six are kept.
    if (tab == 0) {
        keep(event.m_IncEvtIcon != 0, "inic");
        keep(event.m_EnableForAllGroups != 0, "enfg");
    } else {
        keep(event.m_Inform != 0, "info");
        keep(event.m_AllowAttch != 0, "atch");
        keep(event.m_TimeTrk != 0, "dttf");
        keep(event.m_EvtIncRel != 0, "irel");
        if (tab != 1) {
            keep(event.m_IncEvtIcon != 0, "inic");
            keep(event.m_EnableForAllGroups != 0, "enfg");
        }
    }
    event.SetFromValues(form, false, &notes);
}

std::unique_ptr<CAXRequestResponse> HandleWebEventDefinitionEditAction(CAXUserSession& session,
                                                                       CAXRequest& request) {
    const auto& in = static_cast<const CAXReqEventDefinitionEditAction&>(request);
    return Run("HandleWebEventDefinitionEditAction", nullptr, session, request, [&](Reply& reply) {
        CWebDefectWorkflowEditObj& workflow = GetWorkflowEditObject(session);
        // The actions are: 0 apply and stay, 1 remove the icon, 2 open a field, 3 OK, 4 cancel, 5
        // and 6 draw the page again. Of the last two, 5 ignores the posted values.
        if (in.m_action < 0 || in.m_action > 6) throw Refusal{kStatusUnsupported};
        // The id must be that of the event under edit, so a page left open from an earlier event
        // is refused and cannot write into this one.
        CEventDefinitionEditObj* event = workflow.GetEditedEvent(in.m_eventId);
        if (event == nullptr) throw Refusal{kStatusNoObject, kEventNotFound};
        const bool viewOnly = workflow.m_mode == CWebDefectWorkflowEditObj::kModeViewOnly;
        int32_t action = in.m_action;
        if (viewOnly && action == 3) action = 4;
        if (action != 4 && action != 5 && in.m_apply != 0) {
            // The posted values belong to the tab the user is leaving, so its number is saved
            // before m_eventTab changes. Going from tab 0 to tab 2, the values are applied as
            // those of tab 0 and the answer then shows tab 2.
            const int32_t shown = workflow.m_eventTab;
            if (shown == 2) workflow.m_eventField = in.m_part;
            if (in.m_switchPage != 0) workflow.m_eventTab = in.m_page;
            // A view-only user can still move between the tabs, but the values posted with the
            // move are dropped.
            if (!viewOnly) {
                CAXString notes;
                ApplyEventTab(*event, shown, in.m_values, notes);
            }
        }
        switch (action) {
            case 0: return;
            case 1:
                event->RemoveIcon();
                FillEventPage(session, workflow, reply);
                return;
            case 2: FillEventFieldPage(session, workflow, reply, *event, in.m_part); return;
            case 5:
            case 6: FillEventPage(session, workflow, reply); return;
            case 4:
                // A new event has no state to go back to: DropEditedEvent below deletes it. An
                // existing one is put back from its snapshot, and the drop then merely forgets it.
                if (!viewOnly && !workflow.IsEditedEventNew() && workflow.HasEventChanged(*event))
                    workflow.RestoreEvent(*event);
                break;
            case 3: {
                // The answer is a question, so the handler returns without dropping the event. The
                // page posts OK again with m_confirm set and the save goes on from here.
                if (in.m_confirm == 0 && event->m_Inform != 0 && workflow.NeedsInformationalWarning()) {
                    auto& warning = reply.Use<CAXReqConfigWorkflowWarningResp>();
                    warning.m_warning.Assign(CEventDefinitionEditObj::kInformationalWarning);
                    return;
                }
                CAXString reasons;
                if (workflow.IsEditedEventNew()) {
                    // When the add is refused the edit object still owns the event and the dialog
                    // can go on. After success EditedEventAdded must run before DropEditedEvent,
                    // which would otherwise delete an event that is now in the list.
                    if (!workflow.AddEvent(event, &reasons)) RefuseWithText(kStatusInvalid, reasons, reply);
                    workflow.EditedEventAdded();
                } else {
                    if (!workflow.ValidateEventForSave(event, &reasons))
                        RefuseWithText(kStatusInvalid, reasons, reply);
                    event->m_changed = 1;
                    // Runs after validation has passed, so the workflow entries are brought in
                    // line with accepted values alone.
                    workflow.RefreshTransitionsForEvent(event->GetRecordId());
                }
                break;
            }
            default: break;
        }
        // Reached by OK and cancel, the two actions that close the dialog; the others return above
        // and keep the event under edit.
        workflow.DropEditedEvent();
        FillMainDialog(session, workflow, reply);
    });
}

std::unique_ptr<CAXRequestResponse> HandleUpdateEventDefWinIconFile(CAXUserSession& session,
                                                                    CAXRequest& request) {
    const auto& in = static_cast<const CAXReqUploadEventDefWinIconFile&>(request);
    return Run("HandleUpdateEventDefWinIconFile", nullptr, session, request, [&](Reply& reply) {
        CWebDefectWorkflowEditObj& workflow = GetWorkflowEditObject(session);
        CEventDefinitionEditObj* event = workflow.GetEditedEvent(in.m_eventId);
        if (event == nullptr) throw Refusal{kStatusNoObject, kEventNotFound};
        event->RemoveIcon();
        event->m_EventIcon.LoadFromFile(in.GetLocalPath().GetCString());
        // The name the file travelled under, without any folder a peer put in front.
        const char* name = in.GetFileName().GetCString();
        // Moves the start past each separator found, so what remains is the part after the last
        // one: "icons\new/fix.ico" gives "fix.ico", and a bare name stays as it is. Both kinds of
        // slash count, because the sender may run on another platform.
        for (const char* p = name; *p != '\0'; ++p)
            if (*p == '/' || *p == '\\') name = p + 1;
        event->m_EventIcon.SetName(CAXString(name));
        FillEventPage(session, workflow, reply);
    });
}

std::unique_ptr<CAXRequestResponse> HandleEventDefFieldEditAction(CAXUserSession& session,
                                                                  CAXRequest& request) {
    const auto& in = static_cast<const CAXReqEventDefFieldEditAction&>(request);
    return Run("HandleEventDefFieldEditAction", nullptr, session, request, [&](Reply& reply) {
        CWebDefectWorkflowEditObj& workflow = GetWorkflowEditObject(session);
        // Cancel and view-only simply go back to the event page. Nothing has to be undone, because
        // the field is changed only further down in this same request.
        if (in.m_flag == 0 || workflow.m_mode == CWebDefectWorkflowEditObj::kModeViewOnly) {
            FillEventPage(session, workflow, reply);
            return;
        }
        CEventDefinitionEditObj* event = workflow.GetEditedEvent(in.m_eventId);
        if (event == nullptr) throw Refusal{kStatusNoObject, kEventNotFound};
        CAXFieldDefinitionEditObj* field = event->FindField(in.m_part);
        // Only custom fields can be edited here; a built-in one gets the same answer as a field
        // that does not exist.
        if (field == nullptr || !field->IsCustomField()) throw Refusal{kStatusNoObject, kNotFoundText};
        CAXReqBuffer saved;
        // These bytes serve twice: to put the field back after a refusal, and to tell at the end
        // whether anything changed.
        field->WriteToBuffer(saved);
        field->m_ShortName = in.m_text1;
        field->m_LongName = in.m_text2;
        CAXString code(in.m_text3);
        // The user's part is shortened by the length of the prefix, so the whole code never
        // exceeds kMaxFieldCodeLength.
        code.Truncate(kMaxFieldCodeLength - static_cast<int32_t>(std::strlen(kFieldCodePrefix)));
        field->m_FieldCode.Assign(kFieldCodePrefix);
        field->m_FieldCode += code;
        CAXString problems;
        // The field is checked by itself first, and against the event and workflow only when that
        // passes. Either failure leaves its text in problems.
        if (!field->Validate(problems, true, 32) ||
            !workflow.ValidateEventFieldWithMessage(event, field, &problems)) {
            // Reading starts behind the header, and the field is put back before the throw, so a
            // refused edit leaves no trace.
            saved.SetPosition(CAXReqBuffer::kHeaderSize);
            field->ReadFromBuffer(saved);
            RefuseWithText(kStatusInvalid, problems, reply);
        }
        CAXReqBuffer now;
        field->WriteToBuffer(now);
        // Confirming without a change writes the same bytes, and the field is then not marked as
        // changed.
        if (!now.Equals(saved)) field->m_changed = 1;
        FillEventPage(session, workflow, reply);
    });
}

}  // namespace

// Ties each message type to its handler. The handlers cast the request to their own message class
// without a check, so the pairs here are what makes those casts right; a wrong pair would compile
// and read the request as another class.
void RegisterWorkflowHandlers() {
    CAXUserSession::RegisterHandler(kAXTypeLoadEditWorkflow, HandleLoadEditWorkflow);
    CAXUserSession::RegisterHandler(kAXTypeCancelEditWorkflow, HandleCancelEditWorkflow);
    CAXUserSession::RegisterHandler(kAXTypeSaveEditWorkflow, HandleSaveEditWorkflow);
    CAXUserSession::RegisterHandler(kAXTypeUpdateEditWorkflow, HandleUpdateEditWorkflow);
    CAXUserSession::RegisterHandler(kAXTypeDefectWorkflowDefinition, HandleGetDefectWorkflowDefinition);
    CAXUserSession::RegisterHandler(kAXTypeBeginConfigWorkflow, HandleWebBeginConfigWorkflow);
    CAXUserSession::RegisterHandler(kAXTypeEndConfigWorkflow, HandleWebEndConfigWorkflow);
    CAXUserSession::RegisterHandler(kAXTypeDispConfigWorkflowDlg, HandleWebDispConfigWorkflowDlg);
    CAXUserSession::RegisterHandler(kAXTypeEvaluateWorkflowEditObj, HandleWebEvalWorkflow);
    CAXUserSession::RegisterHandler(kAXTypeCfgWfTabPageAction, HandleWebCfgWfTabPageAction);
    CAXUserSession::RegisterHandler(kAXTypeAddCommitEditStateDefinition,
                                    HandleWebAddCommitEditStateDefinition);
    CAXUserSession::RegisterHandler(kAXTypeEditStateTransition, HandleWebEditStateTransition);
    CAXUserSession::RegisterHandler(kAXTypeEditWorkflowAssignRules, HandleWebEditWorkflowAssignRules);
    CAXUserSession::RegisterHandler(kAXTypeEventDefinitionEditAction, HandleWebEventDefinitionEditAction);
    CAXUserSession::RegisterHandler(kAXTypeUploadEventDefWinIconFile, HandleUpdateEventDefWinIconFile);
    CAXUserSession::RegisterHandler(kAXTypeEventDefFieldEditAction, HandleEventDefFieldEditAction);
}
