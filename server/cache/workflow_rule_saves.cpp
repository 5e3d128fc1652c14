// The workflow and the project's rules in the cache: the edit copy the
// workflow editors work on, the save that ripples through rules, options,
// groups, field definitions and every cached defect, and the saves of the
// notification and auto-assignment rules.
#include <memory>
#include <utility>
#include <vector>

#include "model/defect_workflow.h"
#include "model/filter.h"
#include "model/group.h"
#include "model/record_kinds.h"
#include "model/report.h"
#include "model/rule_manager.h"
#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/runtime/error_log.h"

namespace {

// These four-letter codes name a record kind in edit locks, change stamps and change notifications
// alike, so a save has to check, stamp and release under the same code that the editor locked.
constexpr int32_t kRuleDefectCode = AXFourCC("dfct");
constexpr int32_t kWorkflowCode = AXFourCC("wflw");
constexpr int32_t kRuleFieldDefinitionsCode = AXFourCC("fdef");
constexpr int32_t kRuleGroupCode = AXFourCC("ugrp");
constexpr int32_t kAutoAssignCode = AXFourCC("aass");
constexpr const char* kRefreshFailed = "Unable to refresh notification rules object after edit save.";

// The record ids of the stored states or events of the list flagged deleted.
template <class List>
void CollectDeleted(const List* list, CAdvDynamicArray& ids) {
    // Lists here count from 1, and a null list leaves ids as it was. An item flagged deleted whose
    // id is 0 or below is passed over, so what goes on to the rules, options and groups holds
    // positive ids.
    for (int32_t i = 1; list != nullptr && i <= list->GetCount(); ++i) {
        const CItemWithDBRecordId* item = list->GetItem(i);
        if (item != nullptr && item->IsDeleted() && item->m_recordId > 0) ids.AppendValue(item->m_recordId);
    }
}

// IndexOfValue gives 0 for a value that is absent, since positions start at 1. With 4, 7 in into
// and 7, 9 in from, into ends as 4, 7, 9. A value repeated within from is also added once, because
// the check sees what was just appended.
void AddUnique(CAdvDynamicArray& into, const CAdvDynamicArray& from) {
    for (int32_t i = 1; i <= from.GetCount(); ++i)
        if (into.IndexOfValue(from.GetValueAt(i)) == 0) into.AppendValue(from.GetValueAt(i));
}

}  // namespace

// The definitions are read from the database rather than copied from m_workflow, while the usage
// marks come from the cached defects, filters and reports. With usage the cache lock is taken
// before the database lock, the same order as in the saves below; keep it, or two threads could
// wait on each other.
bool CAmbrixDbCache::LoadWorkflowForEdit(CDefectWorkflowEditObj& workflow, bool withUsage) {
    try {
        CNVDbCacheLock lock(this);
        if (withUsage && !lock.ObtainReadLock()) return false;
        if (!lock.ObtainDatabaseLock()) return false;
        // Clearing waits until the locks are held, so a refused lock leaves the caller's object
        // untouched. A failed read after this point does not bring the earlier contents back, so
        // on false the object should not be edited.
        workflow.DeleteAllDefinitions();
        if (!m_database.ReadWorkflowDefinition(workflow)) return false;
        CEventDefinitionList* events = workflow.GetEvents();
        for (int32_t i = 1; events != nullptr && i <= events->GetCount(); ++i) {
            // Each event has its own field list, loaded under the event's record id; the defect's
            // own fields are loaded below with 0 in that place.
            auto* event = dynamic_cast<CEventDefinitionEditObj*>(events->GetEvent(i));
            if (event != nullptr)
                event->m_eventFields.LoadFrom(&m_fieldDefinitions, kRuleDefectCode, event->m_recordId);
        }
        auto fields = std::make_unique<CAXFieldDefinitionListEditObj>();
        fields->LoadFrom(&m_fieldDefinitions, kRuleDefectCode, 0);
        // The unique_ptr guards the list in case LoadFrom throws; release() then gives it up to
        // the workflow, so it must not be deleted here.
        workflow.SetRecordFields(fields.release(), true);
        if (!withUsage) return true;
        workflow.MarkUsageInRecords(m_defects);
        CAdvDynamicArray inFilters;
        for (int32_t i = 1; i <= m_filters.GetCount(); ++i)
            if (auto* filter = dynamic_cast<CFilter*>(m_filters.GetItem(i)))
                filter->CollectFieldIds(inFilters);
        workflow.MarkUsageInFilters(inFilters);
        CAdvDynamicArray inReports;
        for (int32_t i = 1; i <= m_reports.GetCount(); ++i) {
            auto* report = dynamic_cast<CReport*>(m_reports.GetItem(i));
            if (report == nullptr || report->IsDeleted()) continue;
            // A fresh array for each report is merged through AddUnique, so a field shown by three
            // reports is listed once in inReports.
            CAdvDynamicArray ids;
            report->CollectFieldIds(ids);
            AddUnique(inReports, ids);
        }
        workflow.MarkUsageInReports(inReports);
        return true;
    } catch (...) {
        LogUnexpectedError(kLogError, "CAmbrixDbCache::LoadWorkflowForEdit", 0, m_directory);
        return false;
    }
}

// Writes first and changes the cache afterwards, so a refused or failed write returns with cached
// rules, options and groups as they were and with the edit lock still held. The later steps depend
// on their order: new event ids are read after the write, and defects are updated after m_workflow
// has been read again.
int32_t CAmbrixDbCache::SaveWorkflow(CDefectWorkflowEditObj& workflow, int32_t sessionId) {
    CChangeNotificationList notifications;
    int32_t result = kCacheSaveFailed;
    try {
        // This list holds pointers to events inside the edit copy, not ids.
        // GrantNewEventsToUserGroups reads the ids from them after the write, so the copy must
        // stay alive and unchanged in its events until then.
        LList newEvents;
        workflow.CollectNewEvents(newEvents);
        CNVDbCacheLock lock(this);
        if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) return kCacheSaveFailed;
        if (!IsRecordLockHeldWithoutCacheLock(1, kWorkflowCode, sessionId)) return kCacheSaveLockNotHeld;
        const int32_t written = WriteStamped({kWorkflowCode, 1}, sessionId, [&](std::vector<CChangeStamps::Key>& changed) {
            // This has to run while the cache still holds the old references. After
            // HandleWorkflowDefinitionDeletions the fix event would already be -1 and the groups'
            // lists cleared, and neither would be found as changed.
            NoteWorkflowDeletionRoads(workflow, changed);
            return m_database.SaveWorkflowDefinition(workflow);
        });
        if (written != kCacheSaveDone) return written;

        HandleWorkflowDefinitionDeletions(workflow, notifications);
        CEventDefinitionList* events = workflow.GetEvents();
        for (int32_t i = 1; events != nullptr && i <= events->GetCount(); ++i) {
            auto* event = dynamic_cast<CEventDefinitionEditObj*>(events->GetEvent(i));
            if (event == nullptr || event->IsDeleted()) continue;
            BringRecordsInLineWithFields(kRuleDefectCode, event->m_eventFields, notifications);
        }
        GrantNewEventsToUserGroups(newEvents, notifications);
        RereadFieldDefinitions();
        notifications.Add(-1, kRuleFieldDefinitionsCode, kChangeChanged);
        m_workflow.DeleteAllDefinitions();
        // A failed read is logged but does not change the result, because the workflow itself is
        // already stored by now.
        if (!m_database.ReadWorkflowDefinition(m_workflow))
            LogForDatabase(kLogError, "Unable to read the workflow again after its save.", 0, -1);
        UpdateDefectCacheListAfterWorkflowChange();
        RemoveRecordLocks(1, kWorkflowCode, sessionId);
        result = kCacheSaveDone;
    } catch (...) {
        LogUnexpectedError(kLogError, "CAmbrixDbCache::SaveWorkflow", 0, m_directory);
        return kCacheSaveFailed;
    }
    // Every defect's state and assignees may have moved.
    notifications.Add(-1, kRuleDefectCode, kChangeReadAllDefects);
    // The lock object ended with the try block, so the notifications go out after it is gone and
    // sessions are not told while this save still holds the cache.
    SendOutChangeNotifications(notifications);
    return result;
}

// Lists in changed the other records that the deletions reach, without altering the cached groups
// or options. It mirrors HandleWorkflowDefinitionDeletions, so a new kind of record that refers to
// states or events needs a step in both methods.
void CAmbrixDbCache::NoteWorkflowDeletionRoads(const CWorkflowEditObj& workflow,
                                               std::vector<CChangeStamps::Key>& changed) {
    CAdvDynamicArray states;
    CAdvDynamicArray events;
    CollectDeleted(workflow.GetStates(), states);
    CollectDeleted(workflow.GetEvents(), events);
    if (states.GetCount() == 0 && events.GetCount() == 0) return;
    std::vector<std::pair<int32_t, int32_t>> gone;
    // Each pair is an old id and its replacement, with -1 standing for no event. Deleted events 5
    // and 8 give (5, -1) and (8, -1).
    for (int32_t i = 1; i <= events.GetCount(); ++i) gone.emplace_back(events.GetValueAt(i), -1);
    NoteRulesChangedBy(
        [&](CFilterRulesManager& rules) {
            // The two counts are added so that a rule set touched by either a state or an event
            // deletion reports a change.
            int32_t count = states.GetCount() > 0 ? rules.DeleteStateRuleLists(states) : 0;
            if (!gone.empty()) count += rules.ReplaceAllInRules(gone);
            return count;
        },
        changed);
    // Deleted states reach no further than the rules; the options, field defaults and groups below
    // are concerned with events.
    if (events.GetCount() == 0) return;
    // The fix event is the source-control settings' part of the options;
    // the event's fields leave the required fields and defaults.
    if (events.IndexOfValue(m_options.m_fixEventId) != 0) changed.emplace_back(stamped::kSccSettings, 1);
    // Stamped for any deleted event, without checking whether its fields appear among the required
    // fields or defaults.
    changed.emplace_back(stamped::kFieldDefaults, 1);
    for (int32_t i = 1; i <= m_userGroups.GetCount(); ++i) {
        const auto* group = dynamic_cast<const CUserGroup*>(m_userGroups.GetItem(i));
        if (group == nullptr || group->IsDeleted()) continue;
        // RemoveRestrictedEvents alters the group it is asked about, so the question is put to a
        // clone. The cached group keeps its list for the real removal, and stays right if the
        // write fails.
        std::unique_ptr<CUserGroup> copy(dynamic_cast<CUserGroup*>(group->Clone()));
        if (copy && copy->RemoveRestrictedEvents(events)) changed.emplace_back(kRuleGroupCode, group->m_recordId);
    }
}

// Brings the cached rules, options and groups in line once the deletions are stored. It works in
// memory and adds a notification for each group that really changed.
void CAmbrixDbCache::HandleWorkflowDefinitionDeletions(const CWorkflowEditObj& workflow,
                                                       CChangeNotificationList& notifications) {
    try {
        CAdvDynamicArray states;
        CAdvDynamicArray events;
        CollectDeleted(workflow.GetStates(), states);
        CollectDeleted(workflow.GetEvents(), events);
        std::vector<std::pair<int32_t, int32_t>> gone;
        for (int32_t i = 1; i <= events.GetCount(); ++i) gone.emplace_back(events.GetValueAt(i), -1);
        // The same two steps serve the users' own rules, the project's notification rules and the
        // auto-assignment rules: rule lists tied to a deleted state go, and deleted event ids
        // become -1.
        auto apply = [&](CFilterRulesManager& rules) {
            if (states.GetCount() > 0) rules.DeleteStateRuleLists(states);
            if (!gone.empty()) rules.ReplaceAllInRules(gone);
        };
        for (int32_t i = 1; i <= m_users.GetCount(); ++i) {
            CUser* user = m_users.GetUser(i);
            if (user != nullptr && !user->IsDeleted()) apply(user->GetNotifyRules());
        }
        apply(m_notifyRules);
        apply(m_autoAssignRules);
        if (gone.empty()) return;
        m_options.ReplaceFixEventId(gone);
        for (int32_t i = 1; i <= m_userGroups.GetCount(); ++i) {
            auto* group = dynamic_cast<CUserGroup*>(m_userGroups.GetItem(i));
            // The removal stands last in the condition, so it runs for live groups and its result
            // decides whether the group is announced.
            if (group != nullptr && !group->IsDeleted() && group->RemoveRestrictedEvents(events))
                notifications.Add(group->m_recordId, kRuleGroupCode, kChangeChanged);
        }
    } catch (...) {
        // The exception stops here because the workflow is already written; SaveWorkflow goes on
        // to read it again and release the edit lock.
        LogUnexpectedError(kLogSevere, "CAmbrixDbCache::HandleWorkflowDefinitionDeletions", 0, m_directory);
    }
}

// Works from m_workflow, not from the edit copy, so it must follow the read that refills
// m_workflow.
void CAmbrixDbCache::UpdateDefectCacheListAfterWorkflowChange() {
    try {
        for (int32_t i = 1; i <= m_defects.GetCount(); ++i)
            if (CDefect* defect = m_defects.GetDefect(i)) defect->UpdateWorkflowState(m_workflow);
    } catch (...) {
        LogUnexpectedError(kLogError, "CAmbrixDbCache::UpdateDefectCacheListAfterWorkflowChange", 0,
                           m_directory);
    }
}

// A group keeps the events it is denied, so granting a new event means taking its id out of that
// list. Every live group is saved, whether or not the list changed, and one whose save returns -1
// gets no notification while the loop goes on.
void CAmbrixDbCache::GrantNewEventsToUserGroups(const LList& newEvents,
                                                CChangeNotificationList& notifications) {
    if (newEvents.GetCount() == 0) return;
    CAdvDynamicArray ids;
    for (int32_t i = 1; i <= newEvents.GetCount(); ++i) {
        // The list hands back untyped pointers and the cast is unchecked, so newEvents must hold
        // nothing but event definitions.
        auto* event = static_cast<CEventDefinition*>(newEvents.GetItemPtrAt(i));
        if (event != nullptr) ids.AppendValue(event->m_recordId);
    }
    for (int32_t i = 1; i <= m_userGroups.GetCount(); ++i) {
        auto* group = dynamic_cast<CUserGroup*>(m_userGroups.GetItem(i));
        if (group == nullptr || group->IsDeleted()) continue;
        group->RemoveRestrictedEvents(ids);
        if (m_database.SaveUserGroupRecord(group) == -1) continue;
        notifications.Add(group->m_recordId, kRuleGroupCode, kChangeChanged);
    }
}

int32_t CAmbrixDbCache::SaveNotifyRules(const CNotifyRulesManager& manager, int32_t lockCode, int32_t lockId,
                                        int32_t sessionId) {
    // Owner 0 marks the project's rules. A user's own rule set is refused here, before a lock is
    // taken.
    if (manager.m_ownerId != 0) return kCacheSaveFailed;
    try {
        CNVDbCacheLock lock(this);
        if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) return kCacheSaveFailed;
        if (!IsRecordLockHeldWithoutCacheLock(lockId, lockCode, sessionId)) return kCacheSaveLockNotHeld;
        // The write works on a copy, which leaves the caller's const manager as it was.
        CNotifyRulesManager saved;
        manager.CopyTo(saved);
        const int32_t written = WriteStamped({lockCode, lockId}, sessionId, [&](std::vector<CChangeStamps::Key>&) {
            return m_database.SaveSystemNotifyRulesManager(saved);
        });
        if (written != kCacheSaveDone) return written;
        int32_t result = kCacheSaveDone;
        // The rules are already stored here, so the edit lock is released even if reading them
        // back fails. In that case kCacheSaveFailed speaks of the cache and not of the write.
        m_notifyRules.DeleteAll();
        if (!m_database.ReadNotifyRulesManagerFor(m_notifyRules, 0)) {
            LogForDatabase(kLogError, kRefreshFailed, 0, -1);
            result = kCacheSaveFailed;
        }
        RemoveRecordLocks(lockId, lockCode, sessionId);
        return result;
    } catch (...) {
        LogUnexpectedError(kLogError, "CAmbrixDbCache::SaveNotifyRules", 0, m_directory);
        return kCacheSaveFailed;
    }
}

// Unlike SaveNotifyRules, this does not refuse a set with another owner but stores its copy under
// owner 0. The lock is checked and released under lockId, while the change stamp uses id 1
// whatever lockId is.
int32_t CAmbrixDbCache::SaveAutoAssignRules(const CAutoAssignRulesManager& manager, int32_t lockId,
                                            int32_t sessionId) {
    try {
        CNVDbCacheLock lock(this);
        if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) return kCacheSaveFailed;
        if (!IsRecordLockHeldWithoutCacheLock(lockId, kAutoAssignCode, sessionId))
            return kCacheSaveLockNotHeld;
        CAutoAssignRulesManager saved;
        manager.CopyTo(saved);
        saved.m_ownerId = 0;
        // A failed write keeps the session's lock, so that it can try again or cancel.
        const int32_t written = WriteStamped({kAutoAssignCode, 1}, sessionId, [&](std::vector<CChangeStamps::Key>&) {
            return m_database.SaveSystemAutoAssignRulesManager(saved);
        });
        if (written != kCacheSaveDone) return written;
        int32_t result = kCacheSaveDone;
        // As with the notification rules, a failed read turns the result into kCacheSaveFailed,
        // yet the lock is given back because the write has succeeded.
        m_autoAssignRules.DeleteAll();
        if (!m_database.ReadAutoAssignRules(m_autoAssignRules)) {
            LogForDatabase(kLogError, kRefreshFailed, 0, -1);
            result = kCacheSaveFailed;
        }
        RemoveRecordLocks(lockId, kAutoAssignCode, sessionId);
        return result;
    } catch (...) {
        LogUnexpectedError(kLogError, "CAmbrixDbCache::SaveAutoAssignRules", 0, m_directory);
        return kCacheSaveFailed;
    }
}

// The caller gets its own copy to edit after the read lock is gone, and hands it back through
// SaveNotifyRules. A null result means the lock was not obtained, so check it before use.
std::unique_ptr<CNotifyRulesManager> CAmbrixDbCache::GetSystemNotifyRulesCopy() {
    CNVDbCacheLock lock(this);
    if (!lock.ObtainReadLock()) return nullptr;
    auto copy = std::make_unique<CNotifyRulesManager>();
    m_notifyRules.CopyTo(*copy);
    return copy;
}

// Changes to this copy have no effect on new defects until SaveAutoAssignRules stores them and
// refills m_autoAssignRules.
std::unique_ptr<CAutoAssignRulesManager> CAmbrixDbCache::GetSystemAutoAssignRulesCopy() {
    CNVDbCacheLock lock(this);
    if (!lock.ObtainReadLock()) return nullptr;
    auto copy = std::make_unique<CAutoAssignRulesManager>();
    m_autoAssignRules.CopyTo(*copy);
    return copy;
}
