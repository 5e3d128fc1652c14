// The user session's rule editing: the desktop client fetches the project's
// notification or auto-assignment rules under their record lock and sends
// them back whole (243, 244, 257, 258); the web gateway edits a copy the
// session keeps, one rule list page and one rule page at a time (249 to 255).
#include <memory>
#include <string>
#include <utility>

#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_string_list.h"
#include "messages/ax_rule_messages.h"
#include "messages/ax_web_rule_messages.h"
#include "model/lookup.h"
#include "model/rule.h"
#include "model/rule_manager.h"
#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/runtime/error_log.h"
#include "server/session/config_handler_util.h"
#include "server/session/config_handlers.h"
#include "server/session/web_rights.h"

namespace {

using namespace config_handlers;

// The right needed for each rule set: 123 for auto-assignment, 126 for notification. RightOf picks
// between them for the web handlers.
constexpr int32_t kRightAutoAssign = 123;
constexpr int32_t kRightNotify = 126;
// Each code names both the record lock and the change stamp of a rule set. Auto-assignment rules
// are locked under id 1, notification rules under 0 for the project or under the person's record
// id.
constexpr int32_t kCodeAutoAssign = AXFourCC("aass");
constexpr int32_t kCodeNotify = AXFourCC("ntfy");
// Longest description of a rule's targets in a row of the list page, in characters. The rule's
// name and filter are not counted or cut.
constexpr int32_t kRowTextLimit = 40;
// The angle brackets are written as entities because the text is shown in a web page, where a bare
// tag would vanish.
constexpr const char* kNoAssignmentEvent =
    "Auto-assignment rules cannot be configured because no states are in transition with an active event "
    "that "
    "results in a new assignment and only allows &lt;No State Change&gt; as the resulting state.";
// The opening text ends with the first bullet and the separator brings the next one, so joined
// problems read as a bulleted list.
constexpr const char* kRuleProblems =
    "The following problem(s) were found with this rule configuration:<br><br>&nbsp;&nbsp;*&nbsp;";
constexpr const char* kRuleProblemSeparator = "<br>&nbsp;&nbsp;*&nbsp;";

// The rule handlers' own frame: Run's, but any other exception is logged
// with the handler's fixed text.
template <class Body>
std::unique_ptr<CAXRequestResponse> RunRules(const char* name, CAXUserSession& session, CAXRequest& request,
                                             Body body) {
    // The callback keeps name as a pointer, not as a copy of the text, so callers pass string
    // literals.
    return Run(name, nullptr, session, request, std::move(body),
               [name] { LogMessage(kLogError, std::string("Exception encountered in ") + name + "."); });
}

// Asks whether this very session holds the record lock; the same user's lock from a second session
// does not count. As a side effect the session's cache read lock is let go, so a caller must not
// go on using what it read under that lock.
bool HoldsLock(CAXUserSession& session, CAmbrixDbCache& cache, int32_t id, int32_t code) {
    session.ReleaseCacheReadLock();
    return cache.IsRecordLockHeld(id, code, session.GetSessionId());
}

// Held already or taken now; lockField (when given) gets the other session's
// lock otherwise.
bool HoldOrTake(CAXUserSession& session, CAmbrixDbCache& cache, int32_t id, int32_t code,
                AXOwnedObject<CRecordLock>* lockField) {
    // A lock the session holds already is kept, so opening the same rules twice from one session
    // succeeds. False means that the rules must not be handed out for editing.
    if (HoldsLock(session, cache, id, code)) return true;
    return lockField != nullptr ? TakeLockFor(session, cache, id, code, *lockField)
                                : TakeLock(session, cache, id, code, nullptr);
}

// A person's own notification rules (lock id: the person's record id) are
// part of the person's record: the session edits them only for a person it
// sees (the project's rules, id 0, are nobody's record).
void RequirePersonSeen(CAXUserSession& session, int32_t personId) {
    // Throws instead of returning a result, so callers run it before they touch the lock.
    if (personId == 0) return;
    AXSight sight = session.SightOfRecord(kRecordKindUser, personId);
    // The id does not tell whether the person is a user or a customer. The second lookup is made
    // just when the first finds the record hidden; a missing right found on the user side stands.
    if (sight == AXSight::kHidden) sight = session.SightOfRecord(kRecordKindCustomer, personId);
    if (sight == AXSight::kNoRight) throw Refusal{CAXUserSession::kStatusInsufficientRights};
    // A hidden person and one that does not exist get the same status, so the answer does not
    // reveal that the record is there.
    if (sight != AXSight::kSeen) throw Refusal{CAXUserSession::kStatusNotFound};
}

// ---------------------------------------------------------------- desktop

std::unique_ptr<CAXRequestResponse> HandleGetNotifyRulesManagerForEdit(CAXUserSession& session,
                                                                       CAXRequest& request) {
    // The request type this handler is registered for decides the cast; nothing checks it here.
    // The same holds for the other handlers below.
    const auto& in = static_cast<const CAXReqGetNotifyRulesManagerForEdit&>(request);
    return RunRules("HandleGetNotifyRulesManagerForEdit", session, request, [&](Reply& reply) {
        auto& response = reply.Use<CAXReqGetNotifyRulesManagerForEditResp>();
        RequireRight(session, kRightNotify);
        RequirePersonSeen(session, in.m_lockId);
        CAmbrixDbCache& cache = CacheOf(session);
        // When another session has the lock, the answer goes out with that lock in m_lock and with
        // neither stamp nor rules.
        if (!HoldOrTake(session, cache, in.m_lockId, kCodeNotify, &response.m_lock)) return;
        // Read once the lock is held and before the rules, so it can't be newer than the rules
        // sent. The client returns it on saving, where SaveMayReplace gets it.
        response.m_stamp = StampOf(cache, kCodeNotify, in.m_lockId);
        // For a person the answer ends with the lock and the stamp, since those rules travel with
        // the person's record; the project's manager below would be the wrong set.
        if (in.m_lockId != 0) return;
        // m_manager points at the cache's own rules instead of copying them. The answer must thus
        // be written while this read is held: once it ends, another session's save may change the
        // rules under the pointer.
        handler_frame::ScopedRead read(&cache);
        response.m_manager.Point(&cache.GetNotifyRules());
        handler_frame::WriteBorrowedNow(session, response);
    });
}

std::unique_ptr<CAXRequestResponse> HandleEndEditOfNotifyRulesManager(CAXUserSession& session,
                                                                      CAXRequest& request) {
    const auto& in = static_cast<const CAXReqEndEditOfNotifyRulesManager&>(request);
    return RunRules("HandleEndEditOfNotifyRulesManager", session, request, [&](Reply& reply) {
        RequireRight(session, kRightNotify);
        RequirePersonSeen(session, in.m_lockId);
        CAmbrixDbCache& cache = CacheOf(session);
        // Ending an edit does not take the lock anew. A session that has lost it is refused for a
        // save and for a cancel alike, because the rules may have changed in the meantime.
        if (!HoldsLock(session, cache, in.m_lockId, kCodeNotify)) throw Refusal{kStatusLocked};
        if (in.m_save != 0) {
            const CNotifyRulesManager* manager = in.m_manager.object;
            // The rules saved are those the lock names, never another set.
            if (manager == nullptr || manager->m_ownerId != in.m_lockId) throw Refusal{kStatusInvalid};
            // Both early returns, here and after a failed save, skip ReleaseLock. The session
            // keeps its lock and can save again or give up with m_save 0.
            if (!SaveMayReplace(session, cache, reply.Get(), kCodeNotify, in.m_stamp,
                                "the notification rules", in.m_lockId))
                return;
            const int32_t result =
                cache.SaveNotifyRules(*manager, kCodeNotify, in.m_lockId, session.GetSessionId());
            if (result != kCacheSaveDone) {
                AnswerSaveResult(session, reply, result);
                return;
            }
        }
        // Reached after a completed save or, with m_save 0, straight away as a cancel.
        ReleaseLock(session, cache, in.m_lockId, kCodeNotify);
    });
}

std::unique_ptr<CAXRequestResponse> HandleEditAutoAssignRulesManager(CAXUserSession& session,
                                                                     CAXRequest& request) {
    const auto& in = static_cast<const CAXReqEditAutoAssignRulesManager&>(request);
    return RunRules("HandleEditAutoAssignRulesManager", session, request, [&](Reply& reply) {
        auto& response = reply.Use<CAXReqEditAutoAssignRulesManagerResp>();
        RequireRight(session, kRightAutoAssign);
        CAmbrixDbCache& cache = CacheOf(session);
        // With m_edit 1 the rules are opened for editing, under lock 1 and with a stamp. Any other
        // value is a plain look: the same rules are sent, but without lock or stamp, so a save
        // cannot follow from it alone.
        if (in.m_edit == 1) {
            if (!HoldOrTake(session, cache, 1, kCodeAutoAssign, &response.m_lock)) return;
            response.m_stamp = StampOf(cache, kCodeAutoAssign);
        }
        // Held until the answer is written, because m_manager points into the cache here too.
        handler_frame::ScopedRead read(&cache);
        response.m_manager.Point(&cache.GetAutoAssignRules());
        handler_frame::WriteBorrowedNow(session, response);
    });
}

std::unique_ptr<CAXRequestResponse> HandleSaveCancelAutoAssignRulesManager(CAXUserSession& session,
                                                                           CAXRequest& request) {
    const auto& in = static_cast<const CAXReqSaveCancelAutoAssignRulesManager&>(request);
    return RunRules("HandleSaveCancelAutoAssignRulesManager", session, request, [&](Reply& reply) {
        RequireRight(session, kRightAutoAssign);
        CAmbrixDbCache& cache = CacheOf(session);
        if (!HoldsLock(session, cache, 1, kCodeAutoAssign)) throw Refusal{kStatusLocked};
        // Exactly 1 saves and any other value cancels, unlike the notification rules, where each
        // value but 0 saves.
        if (in.m_save == 1) {
            if (in.m_manager.object == nullptr) throw Refusal{kStatusInvalid};
            if (!SaveMayReplace(session, cache, reply.Get(), kCodeAutoAssign, in.m_stamp,
                                "the auto-assignment rules"))
                return;
            // The 1 is the lock id that HandleEditAutoAssignRulesManager took; the two must stay
            // the same.
            const int32_t result = cache.SaveAutoAssignRules(*in.m_manager.object, 1, session.GetSessionId());
            if (result != kCacheSaveDone) {
                AnswerSaveResult(session, reply, result);
                return;
            }
        }
        // Not reached when the save was refused or failed, so the lock survives for another try.
        ReleaseLock(session, cache, 1, kCodeAutoAssign);
    });
}

// ---------------------------------------------------------------- web

bool IsProjectKind(int32_t kind) {
    // True for the two sets that belong to the project. These are guarded by a right and a record
    // lock of their own, while a person's rules depend on the person's record in the editing slot.
    return kind == kAXRulesAutoAssign || kind == kAXRulesNotify;
}

// Everything that is not auto-assignment comes out as the notification right, personal and unknown
// kinds included. A caller that must refuse those kinds has to test IsProjectKind as well.
int32_t RightOf(int32_t kind) {
    return kind == kAXRulesAutoAssign ? kRightAutoAssign : kRightNotify;
}

// Auto-assignment rules exist once, so the manager id sent is ignored: id 9 still gives lock 1.
// For notification rules the lock id is the manager id, 0 for the project.
int32_t LockIdOf(int32_t kind, int32_t managerId) {
    return kind == kAXRulesAutoAssign ? 1 : managerId;
}

// Belongs with LockIdOf: the id and the code must come from the same kind, or a lock of the other
// rule set is asked for.
int32_t LockCodeOf(int32_t kind) {
    return kind == kAXRulesAutoAssign ? kCodeAutoAssign : kCodeNotify;
}

// The manager the session's web rule editor holds for the request; mode gets
// 1 editable or 2 view only.
CFilterRulesManager& GetFilterRulesManagerFromWebEO(CAXUserSession& session, int32_t managerId, int32_t kind,
                                                    int32_t& mode) {
    // The editor object lives in the session and keeps the manager, the open rule list and the
    // open rule from one web request to the next.
    CFilterRulesMgrWebEditObj& edit = session.GetConfigEdit().rulesWebEdit;
    if (kind == kAXRulesOwnNotify || kind == kAXRulesOtherNotify) {
        // A person's own rules come with the person in the editing slot.
        CNotifyRulesManager* own = session.GetNotifyRulesEdit();
        // The manager stays the property of the person's record, hence false here against true for
        // the copy that HandleWebBeginEditFilterRulesManager hands over. Setting it just when it
        // is not in place leaves an edit under way alone on later requests.
        if (own != nullptr && own->m_ownerId == managerId && edit.GetManager() != own)
            edit.SetManager(own, false);
    }
    CFilterRulesManager* manager = edit.GetManager(managerId);
    // Also met when a manager is held but under another id, as after a page left open from an
    // earlier edit.
    if (manager == nullptr) throw Refusal{kStatusNotEditing, kNotFoundText};
    CAmbrixDbCache& cache = CacheOf(session);
    // The right and the lock are checked on every request and not just at the start, so an edit
    // stops as soon as either is gone. What passes is editable; project rules have no view-only
    // mode here.
    if (IsProjectKind(kind)) {
        RequireRight(session, RightOf(kind));
        if (!HoldsLock(session, cache, LockIdOf(kind, managerId), LockCodeOf(kind)))
            throw Refusal{kStatusLocked};
        mode = 1;
        return *manager;
    }
    if (kind != kAXRulesOwnNotify && kind != kAXRulesOtherNotify) throw Refusal{kStatusNotEditing};
    // Personal rules can be reached just while a user or customer is in the editing slot, since
    // the manager is part of that record.
    const int32_t code = session.GetEditCode();
    if (code != kRecordKindUser && code != kRecordKindCustomer) throw Refusal{kStatusNotEditing};
    // Manager id -1 is editable without an edit lock. Any other person needs the lock held by this
    // session; without it the pages still open, but in mode 2, in which the commands that change
    // something are refused.
    mode = managerId == -1 || session.IsEditLockHeld() ? 1 : 2;
    return *manager;
}

// Picks the check by kind: auto-assignment has its own, all other kinds get the notification one.
// False means the rule is invalid, with the reasons in problems. Callers hold a cache read during
// the call, as the lookup works on project data.
bool ValidateRuleOf(const CAXLookup& lookup, int32_t kind, const CFilterRule* rule,
                    const CFilterRuleList* list, const CFilterRulesManager& manager,
                    CAXStringList& problems) {
    if (kind == kAXRulesAutoAssign)
        return lookup.ValidateAutoAssignRule(rule, list, &manager, problems, false);
    return lookup.ValidateNotifyRule(rule, list, &manager, problems, false);
}

// Puts a blank before the bracket so that parts can be strung together: "Late" followed by Bracket
// of "Open" gives "Late [Open]". Empty text still yields " []", which keeps the number of parts in
// a row constant.
CAXString Bracket(const CAXString& text) {
    CAXString out(" [");
    out += text;
    out += "]";
    return out;
}

void FillManagerPage(CAXUserSession& session, CAmbrixDbCache& cache, const CFilterRulesManager& manager,
                     int32_t kind, Reply& reply) {
    auto& response = reply.Use<CAXReqWebDispEditFilterRulesManagerResp>();
    {
        // The inner block ends this read before the labels are filled.
        handler_frame::ScopedRead read(&cache);
        Lookup(session, cache).FillRuleTriggers(response.m_triggers, &manager, kind);
    }
    FillLabels(session, cache, response.m_displayNames);
    // The mask is narrowed to the field's 16 bits, so a right above the low sixteen would not
    // reach the page.
    response.m_listFlags = static_cast<int16_t>(GetWebRightsMask(session));
    session.ReleaseCacheReadLock();
}

void BuildWebDispSetupFilterRuleListPageResp(CAXUserSession& session, CAmbrixDbCache& cache,
                                             const CFilterRulesManager& manager, CFilterRuleList& list,
                                             int32_t kind, int32_t mode, Reply& reply) {
    auto& response = reply.Use<CAXReqWebDispSetupFilterRuleListPageResp>();
    CFilterRulesMgrWebEditObj& edit = session.GetConfigEdit().rulesWebEdit;
    // Held to the end of the function, because both the lookups and the final writing of the
    // answer need the data to stand still.
    handler_frame::ScopedRead read(&cache);
    CAXLookup& lookup = Lookup(session, cache);
    for (int32_t i = 1; i <= list.GetCount(); ++i) {
        const CFilterRule* rule = list.GetRule(i);
        // Deleted rules remain in the list until it is saved and are passed over here, so row
        // numbers and list positions can differ.
        if (rule == nullptr || rule->IsDeleted()) continue;
        // A row is built as name, filter, targets and state, for example "Late [Open items]
        // [Smith] [Active]", with "  [invalid]" added when the check fails.
        CAXString text(rule->m_name);
        CAXString filter;
        lookup.FormatFilterName(filter, rule->m_filterId);
        text += Bracket(filter);
        CAXString targets;
        if (kind == kAXRulesAutoAssign) {
            lookup.DescribeAutoAssignRule(rule, targets, kRowTextLimit);
        } else {
            // A notification rule can have several actions; their descriptions are joined with ";
            // ", without the deleted ones. The test for empty targets keeps a separator from
            // standing in front of the first.
            for (int32_t a = 1; a <= rule->m_actions.GetCount(); ++a) {
                const CRuleAction* action = rule->m_actions.GetAction(a);
                if (action == nullptr || action->IsDeleted()) continue;
                CAXString part;
                lookup.DescribeRuleAssignment(action, part);
                if (!targets.IsEmpty()) targets += "; ";
                targets += part;
            }
            // Cuts the joined text and not each action: 55 characters become 40, so the last
            // action shown may break off in the middle.
            if (targets.GetLength() > kRowTextLimit) targets.Truncate(kRowTextLimit);
        }
        text += Bracket(targets);
        text += Bracket(CAXString(rule->m_disabled != 0 ? "Inactive" : "Active"));
        CAXStringList problems;
        // An invalid rule is listed all the same, so that the user can open and correct it;
        // m_someInvalid tells the page that at least one exists.
        if (!ValidateRuleOf(lookup, kind, rule, &list, manager, problems)) {
            text += "  [invalid]";
            response.m_someInvalid = 1;
        }
        // The row carries the list position i as its id. With rule 2 of three deleted, the rows
        // have ids 1 and 3, and a later command sends 3 back for the second row, which is what
        // GetRule needs.
        const int32_t row = response.m_rows.InsertAt(-1, i, text);
        if (i == edit.m_selectedPosition) response.m_rows.SetSelectedIndex(row);
    }
    // Falls back to the first row when the selected position has no row, for instance because its
    // rule was just deleted.
    if (response.m_rows.GetCount() > 0 && response.m_rows.GetSelectedIndex() < 1)
        response.m_rows.SetSelectedIndex(1);
    if (list.m_triggerType == kTriggerStateChange) {
        // The state may be gone from the workflow while rules for it remain, hence the text for a
        // state not found.
        const CStateDefinition* state = cache.GetWorkflow().FindState(list.m_triggerValue);
        response.m_heading = state != nullptr ? state->m_Name : CAXString("Unknown");
    } else {
        // Without a state to name, the heading carries the number of the rule kind as text.
        response.m_heading.SetInt(kind);
    }
    // Auto-assignment lists have a default rule that is edited on the list page itself, so this
    // page also needs the choices for it. m_listRule points into the list and is not a copy.
    if (auto* assign = dynamic_cast<CAutoAssignRuleList*>(&list)) {
        response.m_listRule.Point(&assign->m_defaultRule);
        cache.GetWorkflow().FillAssigningEvents(response.m_events, list.m_triggerValue);
        // A session without a user record counts as a non-customer when the filters are chosen.
        CUser* user = session.GetUserRecord();
        lookup.FillFilterDropdown(response.m_filters, session.GetUserRecordId(),
                                  user != nullptr && user->IsCustomer != 0, assign->m_defaultRule.m_filterId,
                                  false);
        lookup.FillUsersAndCustomers(&response.m_users, true, &response.m_customers, true, false, nullptr);
        lookup.FillLastUserEventChoices(response.m_eventAssignees, kRuleSetAutoAssign);
    }
    lookup.BuildTermList(&response.m_displayNames);
    response.m_listFlags = static_cast<int16_t>(GetWebRightsMask(session));
    response.m_mode = mode;
    // The answer points at the session's rules: it is written now.
    handler_frame::WriteBorrowedNow(session, response);
}

void BuildWebDispFilterRuleResp(CAXUserSession& session, CAmbrixDbCache& cache,
                                const CFilterRulesManager& manager, CFilterRule& rule, int32_t position,
                                int32_t kind, Reply& reply) {
    auto& response = reply.Use<CAXReqWebDispFilterRuleResp>();
    response.m_kind = kind;
    response.m_position = position;
    response.m_ownerId = manager.m_ownerId;
    // Held until the answer is written, as in the list page.
    handler_frame::ScopedRead read(&cache);
    CAXLookup& lookup = Lookup(session, cache);
    // The filters the rules' owner may use: the session's user for the
    // project's rules, the person being edited for personal ones.
    int32_t owner = session.GetUserRecordId();
    if (!IsProjectKind(kind)) {
        owner = manager.m_ownerId;
        // The person must be the one in the editing slot, otherwise filters of somebody else could
        // be offered. Id -1 passes without a record.
        CItemToTrack* record = session.GetEditingRecord(session.GetEditCode(), owner);
        if (record == nullptr && owner != -1) throw Refusal{kStatusInvalid};
    }
    // May find nobody, as for id -1; the person then counts as a non-customer.
    const CUser* person = lookup.FindUser(owner);
    lookup.FillFilterDropdown(response.m_filters, owner, person != nullptr && person->IsCustomer != 0,
                              rule.m_filterId, false);
    // Positions count from 1, so a result above 0 means found. A filter that is not among those
    // offered leaves the selection as the fill set it.
    if (response.m_filters.FindId(rule.m_filterId) > 0)
        response.m_filters.SetSelectedIndex(response.m_filters.FindId(rule.m_filterId));
    // m_choices serves two purposes: the assigning events for an auto-assignment rule, the e-mail
    // templates for a notification rule. The page tells them apart by m_kind.
    if (auto* assign = dynamic_cast<CAutoAssignRule*>(&rule)) {
        cache.GetWorkflow().FillAssigningEvents(response.m_choices, rule.m_triggerValue);
        if (response.m_choices.FindId(assign->m_assignEventId) > 0)
            response.m_choices.SetSelectedIndex(response.m_choices.FindId(assign->m_assignEventId));
        lookup.FillLastUserEventChoices(response.m_eventChoices, kRuleSetAutoAssign);
        lookup.FillUsersAndCustomers(&response.m_users, true, &response.m_customers, true, false, nullptr);
    } else if (auto* notify = dynamic_cast<CNotifyRule*>(&rule)) {
        lookup.FillEmailTemplateDropdown(response.m_choices, 0, notify->m_emailTemplateId);
        if (response.m_choices.FindId(notify->m_emailTemplateId) > 0)
            response.m_choices.SetSelectedIndex(response.m_choices.FindId(notify->m_emailTemplateId));
        // The choices of people and of last event users go out for the project's notification
        // rules; a personal rule's page gets none of them.
        if (kind == kAXRulesNotify) {
            lookup.FillLastUserEventChoices(response.m_eventChoices, kRuleSetSystemNotify);
            lookup.FillUsersAndCustomers(&response.m_users, true, &response.m_customers, true, false,
                                         nullptr);
        }
    } else {
        throw Refusal{kStatusInvalid};
    }
    // The answer refers to the rule held by the editor, so it is written before this function
    // returns and a later command can change or drop the rule.
    response.m_rule.Point(&rule);
    lookup.BuildTermList(&response.m_displayNames);
    response.m_listFlags = static_cast<int16_t>(GetWebRightsMask(session));
    handler_frame::WriteBorrowedNow(session, response);
}

std::unique_ptr<CAXRequestResponse> HandleWebBeginEditFilterRulesManager(CAXUserSession& session,
                                                                         CAXRequest& request) {
    const auto& in = static_cast<const CAXReqWebBeginEditFilterRulesManager&>(request);
    return RunRules("HandleWebBeginEditFilterRulesManager", session, request, [&](Reply& reply) {
        CAmbrixDbCache& cache = CacheOf(session);
        RequireRight(session, RightOf(in.m_kind));
        // Personal kinds are refused because they are opened with the person's record, and the
        // project's notification rules must be asked for by id 0, the id they are locked under.
        if (!IsProjectKind(in.m_kind) || (in.m_kind == kAXRulesNotify && in.m_managerId != 0))
            throw Refusal{kStatusInvalid};
        // Checked before the lock is taken, so a project without a fitting event is turned away
        // with no lock left behind.
        if (in.m_kind == kAXRulesAutoAssign) {
            handler_frame::ScopedRead read(&cache);
            if (!Lookup(session, cache).HasAutoAssignEvents())
                throw Refusal{kStatusError, kNoAssignmentEvent};
        }
        session.ReleaseCacheReadLock();
        // No lock field is passed, so the web client learns that the rules are locked but not by
        // whom.
        if (!HoldOrTake(session, cache, LockIdOf(in.m_kind, in.m_managerId), LockCodeOf(in.m_kind), nullptr))
            throw Refusal{kStatusLocked};
        // Read under the lock, before the copy.
        const int32_t stamp = StampOf(cache, LockCodeOf(in.m_kind), LockIdOf(in.m_kind, in.m_managerId));
        // The web editor works on a copy of the project's rules: changes stay within the session
        // until the save, and dropping the copy is all that a cancel takes.
        std::unique_ptr<CFilterRulesManager> copy;
        if (in.m_kind == kAXRulesAutoAssign)
            copy = cache.GetSystemAutoAssignRulesCopy();
        else
            copy = cache.GetSystemNotifyRulesCopy();
        // A missing copy is answered as busy, so the client can try again.
        if (!copy) throw handler_frame::Busy{};
        CFilterRulesMgrWebEditObj& edit = session.GetConfigEdit().rulesWebEdit;
        // The editor takes over the copy, which is why it is released here and true is passed. The
        // stamp is kept beside it for the check at the save.
        edit.SetManager(copy.release(), true);
        edit.m_stampRead = stamp;
        FillManagerPage(session, cache, *edit.GetManager(), in.m_kind, reply);
    });
}

std::unique_ptr<CAXRequestResponse> HandleWebEndEditFilterRulesManager(CAXUserSession& session,
                                                                       CAXRequest& request) {
    const auto& in = static_cast<const CAXReqWebEndEditFilterRulesManager&>(request);
    return RunRules("HandleWebEndEditFilterRulesManager", session, request, [&](Reply& reply) {
        RequireRight(session, RightOf(in.m_kind));
        CAmbrixDbCache& cache = CacheOf(session);
        CFilterRulesMgrWebEditObj& edit = session.GetConfigEdit().rulesWebEdit;
        // Needed besides the right, as RightOf gives the notification right for personal kinds
        // too. Those are saved with their person and not here.
        if (!IsProjectKind(in.m_kind)) throw Refusal{kStatusInvalid};
        const int32_t lockId = LockIdOf(in.m_kind, in.m_managerId);
        if (in.m_save != 0) {
            CFilterRulesManager* manager = edit.GetManager(in.m_managerId);
            // Kind and manager id both come from the request, so the held manager's type is
            // compared with the kind. Past this test the cast that fits the kind is set, and
            // assign alone decides which save runs.
            auto* assign = dynamic_cast<CAutoAssignRulesManager*>(manager);
            auto* notify = dynamic_cast<CNotifyRulesManager*>(manager);
            if ((in.m_kind == kAXRulesAutoAssign && assign == nullptr) ||
                (in.m_kind == kAXRulesNotify && notify == nullptr))
                throw Refusal{kStatusInvalid};
            if (!HoldsLock(session, cache, lockId, LockCodeOf(in.m_kind))) throw Refusal{kStatusLocked};
            // Refused as a failed save is: the edit stays for Cancel.
            if (!SaveMayReplace(session, cache, reply.Get(), LockCodeOf(in.m_kind), edit.m_stampRead,
                                assign != nullptr ? "the auto-assignment rules" : "the notification rules",
                                lockId))
                return;
            // A rule list still open counts as the user left it.
            edit.EndRuleListEdit();
            // The lock id goes into the save as well: 1 for auto-assignment, the manager id for
            // notification rules.
            const int32_t result =
                assign != nullptr
                    ? cache.SaveAutoAssignRules(*assign, lockId, session.GetSessionId())
                    : cache.SaveNotifyRules(*notify, kCodeNotify, lockId, session.GetSessionId());
            // On failure the copy and the lock both stay, and the user can save again or cancel.
            if (result != kCacheSaveDone) {
                AnswerSaveResult(session, reply, result);
                return;
            }
        }
        // A completed save and a cancel meet here: the session's copy goes first, then the lock is
        // given up for other sessions.
        edit.ClearManager();
        ReleaseLock(session, cache, lockId, LockCodeOf(in.m_kind));
    });
}

std::unique_ptr<CAXRequestResponse> HandleWebDispSetupFilterRuleListPage(CAXUserSession& session,
                                                                         CAXRequest& request) {
    const auto& in = static_cast<const CAXReqWebDispSetupFilterRuleListPage&>(request);
    return RunRules("HandleWebDispSetupFilterRuleListPage", session, request, [&](Reply& reply) {
        CAmbrixDbCache& cache = CacheOf(session);
        // Starts as view only, the stricter mode, until the lookup of the manager sets it.
        int32_t mode = 2;
        CFilterRulesManager& manager =
            GetFilterRulesManagerFromWebEO(session, in.m_managerId, in.m_kind, mode);
        // The manager was found by its id alone, so a request may name a kind that does not fit
        // its type; the rest of the page relies on the two agreeing.
        const bool wantAssign = in.m_kind == kAXRulesAutoAssign;
        if ((wantAssign && dynamic_cast<CAutoAssignRulesManager*>(&manager) == nullptr) ||
            (!wantAssign && dynamic_cast<CNotifyRulesManager*>(&manager) == nullptr))
            throw Refusal{kStatusNoObject, kNotFoundText};
        CFilterRulesMgrWebEditObj& edit = session.GetConfigEdit().rulesWebEdit;
        // A list is identified by its trigger, that is kind and value together.
        CFilterRuleList* list = manager.FindRuleList(in.m_triggerKind, in.m_triggerValue);
        if (list != nullptr) {
            // A list that is already open is left as it is, so showing the page again does not
            // restart the edit or sort the rules anew.
            if (edit.GetRuleList() != list) {
                // Sorted because the order counts for auto-assignment lists, the ones in which
                // rules can be moved; it is done before the editor takes the list up.
                if (wantAssign) list->Sort();
                // The second argument tells a list found in the manager (true) from a fresh one
                // (false, below). On Cancel, IsRuleListBorrowed decides whether there is a former
                // state to restore.
                edit.SetRuleList(list, true);
            }
        } else if (edit.GetRuleList(in.m_triggerKind, in.m_triggerValue) == nullptr) {
            // Reached when neither the manager nor the editor has a list for this trigger. The
            // trigger must be set on the fresh list, since later commands find it by those two
            // values.
            CFilterRuleList* fresh = manager.CreateRuleList();
            fresh->m_triggerType = in.m_triggerKind;
            fresh->m_triggerValue = in.m_triggerValue;
            if (auto* assign = dynamic_cast<CAutoAssignRuleList*>(fresh)) assign->InitDefaultRule();
            edit.SetRuleList(fresh, false);
        }
        edit.m_selectedPosition = in.m_position;
        {
            // The lookup must match the cache before rows are described and checked. The read ends
            // with this block, and the page builder takes its own.
            handler_frame::ScopedRead read(&cache);
            if (!session.RefreshLookup(&cache))
                throw Refusal{kStatusBusy, "Unable to setup the rule because the server was busy."};
        }
        BuildWebDispSetupFilterRuleListPageResp(session, cache, manager, *edit.GetRuleList(), in.m_kind, mode,
                                                reply);
        session.ReleaseCacheReadLock();
    });
}

// The start of a command on a rule of the list the web editor holds: the
// session's lookup brought up to the cache's (busy otherwise), then the
// session's cache read lock let go.
void RefreshLookupAndRelease(CAXUserSession& session, CAmbrixDbCache& cache) {
    {
        handler_frame::ScopedRead read(&cache);
        if (!session.RefreshLookup(&cache)) throw Refusal{kStatusBusy};
    }
    session.ReleaseCacheReadLock();
}

// The problems of every rule of an auto-assignment list in one text; empty
// when there is none.
CAXString ListProblems(CAXUserSession& session, CAmbrixDbCache& cache, const CFilterRulesManager& manager,
                       CFilterRuleList& list) {
    handler_frame::ScopedRead read(&cache);
    CAXLookup& lookup = Lookup(session, cache);
    CAXStringList problems;
    for (int32_t i = 1; i <= list.GetCount(); ++i) {
        const CFilterRule* rule = list.GetRule(i);
        if (rule == nullptr || rule->IsDeleted()) continue;
        // The return value is not needed: the reasons of all rules gather in problems, and its
        // count tells afterwards whether there were any.
        lookup.ValidateAutoAssignRule(rule, &list, &manager, problems, false);
    }
    CAXString text;
    // Joined just when there is something to report, as callers take an empty text for a valid
    // list.
    if (problems.GetCount() > 0) problems.Join(text, kRuleProblemSeparator, kRuleProblems, nullptr, true);
    return text;
}

std::unique_ptr<CAXRequestResponse> HandleWebSetupRuleSetCmd(CAXUserSession& session, CAXRequest& request) {
    const auto& in = static_cast<const CAXReqWebHandleSetupRuleSetCmd&>(request);
    return RunRules("HandleWebSetupRuleSetCmd", session, request, [&](Reply& reply) {
        CAmbrixDbCache& cache = CacheOf(session);
        // Done before any rule is read, so that the checks and texts below rest on the project's
        // current data.
        RefreshLookupAndRelease(session, cache);
        int32_t mode = 2;
        CFilterRulesManager& manager =
            GetFilterRulesManagerFromWebEO(session, in.m_managerId, in.m_kind, mode);
        CFilterRulesMgrWebEditObj& edit = session.GetConfigEdit().rulesWebEdit;
        // The list must have been opened by HandleWebDispSetupFilterRuleListPage before; a command
        // does not open one.
        CFilterRuleList* list = edit.GetRuleList(in.m_triggerKind, in.m_triggerValue);
        if (list == nullptr) throw Refusal{kStatusNoObject, kNotFoundText};
        const int32_t command = in.m_command;
        // May be null at this point: adding, OK and Cancel act on the whole list, and needsRule
        // guards the commands that do use it.
        CFilterRule* rule = list->GetRule(in.m_position);
        const bool needsRule =
            command != kAXRuleCmdAdd && command != kAXRuleCmdOk && command != kAXRuleCmdCancel;
        if (needsRule && (rule == nullptr || rule->IsDeleted()))
            throw Refusal{kStatusNoObject, kNotFoundText};
        // Rests on the numeric order of the command constants. A new command that changes rules
        // must lie from kAXRuleCmdDelete to kAXRuleCmdOk, or it would pass in view-only mode. Edit
        // is left out, so a rule can still be opened for viewing.
        const bool changes =
            command == kAXRuleCmdAdd || (command >= kAXRuleCmdDelete && command <= kAXRuleCmdOk);
        if (mode == 2 && changes) throw Refusal{CAXUserSession::kStatusInsufficientRights};
        auto* assignList = dynamic_cast<CAutoAssignRuleList*>(list);
        // The default rule's fields sit on the list page and come along with each command. They
        // are stored before the command runs, otherwise adding, moving or switching a rule would
        // bring the page back without what the user had entered.
        if (assignList != nullptr && in.m_form.GetCount() > 0 && mode != 2)
            assignList->m_defaultRule.SetActionsFromTaggedValues(in.m_form, kRuleSetAutoAssign);
        switch (command) {
            case kAXRuleCmdAdd: {
                edit.m_selectedPosition = in.m_position;
                std::unique_ptr<CFilterRule> fresh;
                if (in.m_kind == kAXRulesAutoAssign)
                    fresh = std::make_unique<CAutoAssignRule>();
                else
                    fresh = std::make_unique<CNotifyRule>();
                fresh->m_triggerType = list->m_triggerType;
                fresh->m_triggerValue = list->m_triggerValue;
                // Order and position differ once rules were deleted, as those keep their place in
                // the list. With 5 entries, 2 of them deleted, the new rule gets order 4 but
                // position 6.
                fresh->m_order = list->CountNotDeleted() + 1;
                const int32_t position = list->GetCount() + 1;
                // The editor holds the rule from here on; the bare pointer serves to build the
                // answer. The rule is not put into the list yet, and leaving its page without
                // commit drops it again.
                CFilterRule* held = fresh.release();
                edit.SetRule(held, position, false);
                BuildWebDispFilterRuleResp(session, cache, manager, *held, position, in.m_kind, reply);
                return;
            }
            case kAXRuleCmdEdit:
                // The rule is one already in the list, hence true against false for a new one. The
                // position goes along because HandleWebEndFilterRuleEdit finds the rule by it.
                edit.SetRule(rule, in.m_position, true);
                BuildWebDispFilterRuleResp(session, cache, manager, *rule, in.m_position, in.m_kind, reply);
                return;
            case kAXRuleCmdDelete: {
                // The editor lets go of its open rule first, so it does not keep a reference to a
                // rule that is being deleted.
                edit.ClearRule();
                CItemWithDBRecordId* item = rule;
                list->DeleteItem(item);
                break;
            }
            case kAXRuleCmdToggle:
                // Any value other than 0 counts as disabled and becomes 0; m_changed then marks
                // the rule as altered.
                rule->m_disabled = rule->m_disabled != 0 ? 0 : 1;
                rule->m_changed = 1;
                break;
            case kAXRuleCmdMoveUp:
            case kAXRuleCmdMoveDown: {
                // Notification lists have no order for the user to set, so moving is refused for
                // them.
                if (assignList == nullptr) throw Refusal{kStatusUnsupported};
                const bool up = command == kAXRuleCmdMoveUp;
                // The selection follows the rule when it did move: from position 3, up selects 2
                // and down selects 4. Without a move, as at the end of the list, it stays.
                if (up ? list->MoveUp(rule) : list->MoveDown(rule))
                    edit.m_selectedPosition = in.m_position + (up ? -1 : 1);
                break;
            }
            case kAXRuleCmdOk:
            case kAXRuleCmdCancel: {
                // OK checks each rule of an auto-assignment list and leaves the list open when one
                // fails. A notification list is closed without this check; its rules are checked
                // as they are committed and marked on the page.
                if (command == kAXRuleCmdOk && assignList != nullptr) {
                    const CAXString problems = ListProblems(session, cache, manager, *list);
                    if (!problems.IsEmpty()) {
                        // The text is put into the answer beforehand, because the refusal thrown
                        // next carries just the status.
                        reply.Get().SetMessageText(problems.GetCString());
                        throw Refusal{kStatusInvalid};
                    }
                }
                if (command == kAXRuleCmdOk) {
                    edit.EndRuleListEdit();
                } else {
                    // A list from the manager may have been changed in place, so it is restored
                    // before the editor forgets it. A fresh list has no earlier state and is
                    // simply cleared.
                    if (edit.IsRuleListBorrowed()) edit.RestoreRuleList();
                    edit.ClearRuleList();
                }
                // For the project's rules the user returns to the overview of triggers. Personal
                // kinds get the bare answer without a page.
                if (IsProjectKind(in.m_kind)) FillManagerPage(session, cache, manager, in.m_kind, reply);
                return;
            }
            default: throw Refusal{kStatusUnsupported};
        }
        // Reached by delete, toggle and the moves, which show the list page again with their
        // change in it.
        BuildWebDispSetupFilterRuleListPageResp(session, cache, manager, *list, in.m_kind, mode, reply);
        session.ReleaseCacheReadLock();
    });
}

std::unique_ptr<CAXRequestResponse> HandleWebEndFilterRuleEdit(CAXUserSession& session, CAXRequest& request) {
    const auto& in = static_cast<const CAXReqWebEndFilterRuleEdit&>(request);
    return RunRules("HandleWebEndFilterRuleEdit", session, request, [&](Reply& reply) {
        CAmbrixDbCache& cache = CacheOf(session);
        RefreshLookupAndRelease(session, cache);
        int32_t mode = 2;
        CFilterRulesManager& manager =
            GetFilterRulesManagerFromWebEO(session, in.m_managerId, in.m_kind, mode);
        CFilterRulesMgrWebEditObj& edit = session.GetConfigEdit().rulesWebEdit;
        CFilterRuleList* list = edit.GetRuleList(in.m_triggerKind, in.m_triggerValue);
        // The position has to match the rule being edited as well as the trigger, so a form from
        // an outdated page does not end up in another rule.
        CFilterRule* rule =
            list != nullptr ? edit.GetRule(in.m_triggerKind, in.m_triggerValue, in.m_position) : nullptr;
        if (rule == nullptr) throw Refusal{kStatusNoObject, kNotFoundText};
        if (in.m_commit != 0) {
            if (mode == 2) throw Refusal{CAXUserSession::kStatusInsufficientRights};
            // The form is written into the rule before the check. If the check fails, EndRuleEdit
            // is not reached: the rule stays open with the entered values and the user can correct
            // them.
            rule->SetFromTaggedValues(in.m_form, in.m_kind);
            rule->m_changed = 1;
            CAXStringList problems;
            bool valid = true;
            {
                // The read covers the check alone; the page builder at the end takes its own.
                handler_frame::ScopedRead read(&cache);
                valid = ValidateRuleOf(Lookup(session, cache), in.m_kind, rule, list, manager, problems);
            }
            if (!valid) {
                CAXString text;
                problems.Join(text, kRuleProblemSeparator, kRuleProblems, nullptr, true);
                reply.Get().SetMessageText(text.GetCString());
                throw Refusal{kStatusInvalid};
            }
            // Takes the edited rule over into the list, which must happen before the page is built
            // from that list. The selection then returns to the same rule.
            edit.EndRuleEdit();
            edit.m_selectedPosition = in.m_position;
        } else {
            // Leaving without commit drops the editor's rule, and the list page is shown again;
            // this is allowed in view-only mode too.
            edit.ClearRule();
        }
        BuildWebDispSetupFilterRuleListPageResp(session, cache, manager, *list, in.m_kind, mode, reply);
        session.ReleaseCacheReadLock();
    });
}

}  // namespace

// Ties each request type to its handler, the desktop's four first and then the web editor's five.
// The handlers cast their request without a check, so a type paired with the wrong handler would
// be read as the wrong class.
void RegisterRuleHandlers() {
    CAXUserSession::RegisterHandler(kAXTypeGetNotifyRulesManagerForEdit, HandleGetNotifyRulesManagerForEdit);
    CAXUserSession::RegisterHandler(kAXTypeEndEditOfNotifyRulesManager, HandleEndEditOfNotifyRulesManager);
    CAXUserSession::RegisterHandler(kAXTypeEditAutoAssignRulesManager, HandleEditAutoAssignRulesManager);
    CAXUserSession::RegisterHandler(kAXTypeSaveCancelAutoAssignRulesManager,
                                    HandleSaveCancelAutoAssignRulesManager);
    CAXUserSession::RegisterHandler(kAXTypeWebBeginEditFilterRulesManager,
                                    HandleWebBeginEditFilterRulesManager);
    CAXUserSession::RegisterHandler(kAXTypeWebEndEditFilterRulesManager, HandleWebEndEditFilterRulesManager);
    CAXUserSession::RegisterHandler(kAXTypeWebDispSetupFilterRuleListPage,
                                    HandleWebDispSetupFilterRuleListPage);
    CAXUserSession::RegisterHandler(kAXTypeWebHandleSetupRuleSetCmd, HandleWebSetupRuleSetCmd);
    CAXUserSession::RegisterHandler(kAXTypeWebEndFilterRuleEdit, HandleWebEndFilterRuleEdit);
}
