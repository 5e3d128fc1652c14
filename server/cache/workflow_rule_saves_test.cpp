// The workflow and the project's rules saved through the cache: an edit
// copy that gets a state, an event and a transition is stored and used at
// once by the next defect event; deletions leave the rules, the options and
// the groups; and nothing is saved without the edit's lock.
#include <gtest/gtest.h>

#include <memory>

#include "model/defect_workflow.h"
#include "model/group.h"
#include "model/workflow_edit_test_helpers.h"
#include "server/cache/cache_save_fixture_test_helpers.h"

namespace {

using namespace ax::server::cache::testing;

constexpr int32_t kWorkflowCode = AXFourCC("wflw");

// Adds workflow helpers to the cache save fixture: load an edit copy, take the edit lock, add the
// approval step, and find ids by name in the cached workflow.
class WorkflowRuleSaveTest : public CacheSaveTest {
protected:
    std::unique_ptr<CDefectWorkflowEditObj> LoadEdit() {
        auto edit = std::make_unique<CDefectWorkflowEditObj>();
        // EXPECT is used because gtest's ASSERT macros return without a value and so do not
        // compile in a function that returns one.
        EXPECT_TRUE(cache_->LoadWorkflowForEdit(*edit, true));
        return edit;
    }
    bool LockWorkflow() { return cache_->ObtainRecordLock(1, kWorkflowCode, kAdmin, kSession, nullptr); }
    // The approval step, allowed in the Open state.
    void AddVerifiedStep(CDefectWorkflowEditObj& edit) { ASSERT_TRUE(ax::testing::AddApprovalStep(edit, kOpen)); }
    // Looks in the cache's workflow, not the edit copy, so a name is found here after a save has
    // refilled the cache. An absent name gives 0.
    int32_t StateNamed(const char* name) { return ax::testing::IdNamed(*cache_->GetWorkflow().GetStates(), name); }
    int32_t EventNamed(const char* name) { return ax::testing::IdNamed(*cache_->GetWorkflow().GetEvents(), name); }
};

// Follows one new step the whole way: edit copy, save, notifications, a defect event that uses it,
// and a fresh start from the files.
TEST_F(WorkflowRuleSaveTest, ASavedStateAndEventAreUsedByTheNextDefectEventAndSurviveAReopen) {
    OpenServer();
    const int32_t defectId = Add(*NewDefect("Needs checking"));
    std::unique_ptr<CDefectWorkflowEditObj> edit = LoadEdit();
    AddVerifiedStep(*edit);
    ASSERT_TRUE(LockWorkflow());
    // Drops what was recorded so far, so that the notes taken after the save come from the save
    // alone.
    sessions_.Take();
    ASSERT_EQ(cache_->SaveWorkflow(*edit, kSession), kCacheSaveDone);

    const int32_t verified = StateNamed("Approved");
    const int32_t verify = EventNamed("Approve");
    // These must stop the test: with an id of 0 the FindState result used below could not be
    // relied on.
    ASSERT_GT(verified, 0);
    ASSERT_GT(verify, 0);
    EXPECT_TRUE(cache_->GetWorkflow().IsEventAllowed(verify, kOpen, true));
    EXPECT_EQ(cache_->GetWorkflow().FindState(verified)->m_OnlyAssign, 1);
    EXPECT_TRUE(cache_->IsRecordUnlocked(1, kWorkflowCode)) << "the save ends the edit's lock";
    const auto notes = sessions_.Take();
    EXPECT_TRUE(RecordedSessions::Holds(notes, -1, kRecordKindDefect, kChangeReadAllDefects));
    EXPECT_TRUE(RecordedSessions::Holds(notes, -1, AXFourCC("fdef"), kChangeChanged));
    // GrantNewEventsToUserGroups saves and announces each live group, even one that never denied
    // the event, so the loop expects a note for all of them.
    const CUserGroupList& groups = cache_->GetUserGroups();
    for (int32_t i = 1; i <= groups.GetCount(); ++i)
        EXPECT_TRUE(
            RecordedSessions::Holds(notes, groups.GetItem(i)->m_recordId, AXFourCC("ugrp"), kChangeChanged))
            << "each group is told it may enter the new event";

    // The next event of the new kind moves the defect into the new state.
    std::unique_ptr<CDefect> defect = Edit(defectId);
    // The event carries the new state's id, and the cached workflow is passed in so that the
    // defect is judged by the definitions just saved.
    defect->AddEvent(Event(verify, kAdmin, CNVDate(2025, 3, 7), {}, verified), true, &cache_->GetWorkflow());
    ASSERT_EQ(Save(*defect), kCacheSaveDone);
    EXPECT_EQ(Cached(defectId)->m_stateId, verified);

    // Opening the server again fills a new cache from storage, which separates what was written
    // from what was merely held in memory.
    OpenServer();
    EXPECT_EQ(StateNamed("Approved"), verified) << "the files hold the new state";
    EXPECT_TRUE(cache_->GetWorkflow().IsEventAllowed(verify, kOpen, true));
}

// The edit copy holds a real change, so the missing lock is what stops it. The name is looked up
// twice, in the running cache and after a reopen, to show that neither was touched.
TEST_F(WorkflowRuleSaveTest, WithoutTheWorkflowLockNothingIsSaved) {
    OpenServer();
    std::unique_ptr<CDefectWorkflowEditObj> edit = LoadEdit();
    AddVerifiedStep(*edit);
    EXPECT_EQ(cache_->SaveWorkflow(*edit, kSession), kCacheSaveLockNotHeld);
    EXPECT_EQ(StateNamed("Approved"), 0);
    OpenServer();
    EXPECT_EQ(StateNamed("Approved"), 0);
}

// Runs in three stages: save the new step to get real ids, store references to those ids in a
// rule, the options and a group, then delete the step and see the references go.
TEST_F(WorkflowRuleSaveTest, DeletedStatesAndEventsLeaveRulesOptionsAndGroups) {
    const int32_t bea = AddUser("Bea", "Stone", "bea@example.org");
    OpenServer();
    // The lambda ends the first edit copy's life before the second is loaded, and passes on just
    // the state's id.
    const int32_t verified = [&] {
        std::unique_ptr<CDefectWorkflowEditObj> edit = LoadEdit();
        AddVerifiedStep(*edit);
        EXPECT_TRUE(LockWorkflow());
        EXPECT_EQ(cache_->SaveWorkflow(*edit, kSession), kCacheSaveDone);
        return StateNamed("Approved");
    }();
    const int32_t verify = EventNamed("Approve");
    // The references are written straight to the database, so they count once the server is opened
    // again below.
    Prepare([&](CAmbrixDatabase& db) {
        // Bea's own rule fires on entering the new state; the project's
        // options name the new event as the fix event; a group may not enter it.
        CNotifyRulesManager own;
        // An owner other than 0 makes this Bea's own set, which SaveNotifyRules would refuse.
        own.m_ownerId = bea;
        auto* rule = new CNotifyRule();
        rule->m_name = "Tell me";
        rule->m_triggerType = kTriggerStateChange;
        rule->m_triggerValue = verified;
        rule->m_order = 1;
        rule->AddAction(kActionSendEmail, kTargetRuleSetOwner);
        ASSERT_TRUE(own.AddRule(rule));
        ASSERT_TRUE(db.SaveSystemNotifyRulesManager(own));
        CAXDbOptions options;
        ASSERT_TRUE(db.ReadAXDbOptions(options));
        options.m_fixEventId = verify;
        ASSERT_TRUE(db.SaveAXDbOptions(options));
        CUserGroupList groups;
        ASSERT_TRUE(db.ReadAllUserGroupsIntoUserGroupList(&groups));
        auto* group = dynamic_cast<CUserGroup*>(groups.GetItem(1));
        // The first save took the new event out of the groups' denied lists, so it is put back by
        // hand to give the deletion something to remove.
        group->GetEvtDenied().AppendValue(verify);
        ASSERT_NE(db.SaveUserGroupRecord(group), -1);
    });
    OpenServer();
    // Proves that the rule was loaded; without this, the nullptr expected after the save could
    // pass for a rule that was never there.
    ASSERT_NE(User(bea)->GetNotifyRules().FindRuleList(kTriggerStateChange, verified), nullptr);
    std::unique_ptr<CDefectWorkflowEditObj> edit = LoadEdit();
    CAXString why;
    CAdvDynamicArray allowed;
    allowed.AppendValue(verify);
    // The event is first taken from those allowed in Open, then deleted, and the state it leads to
    // goes last. If a deletion is refused, why holds the text that the failed assertion prints.
    ASSERT_TRUE(edit->RemoveEvents(kOpen, allowed));
    ASSERT_TRUE(edit->DeleteEvent(edit->FindEvent(verify), &why)) << Str(why);
    ASSERT_TRUE(edit->DeleteState(edit->FindState(verified), &why)) << Str(why);
    ASSERT_TRUE(LockWorkflow());
    sessions_.Take();
    ASSERT_EQ(cache_->SaveWorkflow(*edit, kSession), kCacheSaveDone);
    EXPECT_EQ(User(bea)->GetNotifyRules().FindRuleList(kTriggerStateChange, verified), nullptr);
    // The deleted event was paired with -1 as its replacement, and that is what the fix event now
    // holds.
    EXPECT_EQ(cache_->GetOptions().m_fixEventId, -1);
    const auto* group = dynamic_cast<const CUserGroup*>(cache_->GetUserGroups().GetItem(1));
    // Positions count from 1, so 0 means that the event is no longer in the denied list.
    EXPECT_EQ(group->GetEvtDenied().IndexOfValue(verify), 0);
    EXPECT_TRUE(
        RecordedSessions::Holds(sessions_.Take(), group->m_recordId, AXFourCC("ugrp"), kChangeChanged));
    OpenServer();
    // HandleWorkflowDefinitionDeletions changes the options in memory, so the value after a reopen
    // shows that the stored options were changed too.
    EXPECT_EQ(cache_->GetOptions().m_fixEventId, -1) << "the files agree";
    EXPECT_EQ(StateNamed("Approved"), 0);
}

// Saves the same rules twice, first without the lock and then with it, and adds a defect after
// each try to see whether the rule acts.
TEST_F(WorkflowRuleSaveTest, AutoAssignmentRulesNeedTheirLockAndAssignTheNextNewDefect) {
    const int32_t bea = AddUser("Bea", "Stone", "bea@example.org");
    OpenServer();
    std::unique_ptr<CAutoAssignRulesManager> rules = cache_->GetSystemAutoAssignRulesCopy();
    ASSERT_TRUE(rules);
    // The list's own rule: it applies when no filtered rule does.
    auto rule = std::make_unique<CAutoAssignRule>();
    rule->m_name = "To Bea";
    rule->m_order = 0;
    rule->m_filterId = -1;
    rule->m_triggerType = kTriggerStateChange;
    // Entering Open is the trigger, so a newly added defect sets the rule off.
    rule->m_triggerValue = kOpen;
    rule->m_assignEventId = kAssignEvent;
    CAdvDynamicArray ids;
    ids.AppendValue(bea);
    rule->AddAction(kActionAssign, kTargetListedUsers, 0, &ids);
    ASSERT_TRUE(rules->AddRule(rule.get()));

    EXPECT_EQ(cache_->SaveAutoAssignRules(*rules, 1, kSession), kCacheSaveLockNotHeld);
    EXPECT_EQ(cache_->GetAutoAssignRules().FindRuleList(kTriggerStateChange, kOpen), nullptr);
    // The counterpart to the last check: with the save refused, a new defect is not assigned to
    // Bea, so the later assignment must come from the rule.
    EXPECT_FALSE(Cached(Add(*NewDefect("Before the rule")))->IsUserAssigned(bea));

    // The lock uses the same id, 1, and the same session that are passed to the save; the check
    // compares both.
    ASSERT_TRUE(cache_->ObtainRecordLock(1, AXFourCC("aass"), kAdmin, kSession, nullptr));
    ASSERT_EQ(cache_->SaveAutoAssignRules(*rules, 1, kSession), kCacheSaveDone);
    EXPECT_TRUE(cache_->IsRecordUnlocked(1, AXFourCC("aass")));
    EXPECT_TRUE(Cached(Add(*NewDefect("After the rule")))->IsUserAssigned(bea));
}

}  // namespace
