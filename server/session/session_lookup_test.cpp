/*
 * Checks how a user session binds its lookup to the project cache, finds lists by code and decides
 * which events a user may enter. The fixture supplies the cache and the sessions, and a small
 * server context supplies the mail methods. Tests change cache options, display settings or rights
 * first and then call RefreshLookup, since the lookup shows such changes only after a refresh. The
 * event test picks its state and events from the cache's workflow instead of fixed ids.
 */
#include <gtest/gtest.h>

#include "model/defect.h"
#include "model/field_item_name.h"
#include "model/record_kinds.h"
#include "model/workflow.h"
#include "server/runtime/registry_settings.h"
#include "server/session/server_context.h"
#include "server/session/session_cache_test_fixture.h"

namespace {

using ax::server::session::testing::SessionCacheTest;

// A server whose options say how mail goes out.
class MailContext : public CAXServerContext {
public:
    bool IsRegisteredWithDirectoryServer() override { return true; }
    bool UseTransactionEncryption() override { return false; }
    std::string GetWelcomeText() override { return ""; }
    bool GetDatabaseList(DatabaseFlag, DatabaseList* out) override {
        out->clear();
        return true;
    }
    bool FindDatabase(int32_t, bool*) override { return false; }
    CAXRegistryInd& Registry() override { return registry; }
    bool GetMailMethods(bool* smtp, bool* mapi) override {
        // Returns before writing either flag, which stands for options that cannot be read.
        if (!readable) return false;
        *smtp = smtpOn;
        *mapi = mapiOn;
        return true;
    }
    CAXRegistry registry;
    // The three flags are public so that a test can change the answers between two refreshes.
    bool readable = true;
    bool smtpOn = true;
    bool mapiOn = false;
};

using SessionLookupTest = SessionCacheTest;

// The four-letter code of a text of four characters.
int32_t FourLetterCode(const char* text) {
    // The fifth element ends the text, giving AXFourCC an array of five characters, the same shape
    // as a four-letter literal. The text must have four characters, as each is read without a
    // length check.
    const char code[5] = {text[0], text[1], text[2], text[3], 0};
    return AXFourCC(code);
}

// Compares addresses, not contents: the lookup has to point at the cache's own lists, so a copy
// with equal entries would fail.
TEST_F(SessionLookupTest, RefreshBindsTheCacheListsWithoutOwningThem) {
    CAXUserSession& session = NewSession(adminId_);
    CAXLookup& lookup = session.GetLookup();
    // A list the lookup owned before is let go when the cache's takes its place.
    lookup.m_users.Set(new CUserList(), true);

    ASSERT_TRUE(session.RefreshLookup(cache_.get()));
    EXPECT_EQ(lookup.m_users.list, &cache_->GetUsers());
    // The lookup owned the list set just above, so this also shows that the refresh clears the
    // ownership mark.
    EXPECT_EQ(lookup.m_users.owns, 0);
    EXPECT_EQ(lookup.m_groups.list, &cache_->GetUserGroups());
    EXPECT_EQ(lookup.m_filters.list, &cache_->GetFilters());
    EXPECT_EQ(lookup.m_testConfigs.list, &cache_->GetTestConfigs());
    EXPECT_EQ(lookup.m_displayNames.list, &cache_->GetFieldDisplayNames());
    EXPECT_EQ(lookup.m_fieldDefinitions.list, &cache_->GetFieldDefinitions());
    EXPECT_EQ(lookup.m_relationships.list, &cache_->GetFieldRelationships());
    EXPECT_EQ(lookup.m_emailTemplates.list, &cache_->GetEmailTemplates());
    EXPECT_EQ(lookup.m_detailSheets.list, cache_->GetStyleSheets(1));
    EXPECT_EQ(lookup.m_trendSheets.list, cache_->GetStyleSheets(4));
    EXPECT_EQ(lookup.m_workflow, &cache_->GetWorkflow());
    // The code "stat" is left out, because the refresh does not bind that list to the cache.
    for (const char* code : {"type", "prio", "prod", "comp", "sevr", "rpro", "usta", "vrsn"}) {
        SCOPED_TRACE(code);
        CFieldItemNameList* cached = nullptr;
        // The list comes back through the reference argument, so the returned pointer is not
        // needed here.
        cache_->GetFieldItemList(cached, FourLetterCode(code));
        ASSERT_NE(cached, nullptr);
        EXPECT_EQ(lookup.GetPickList(FourLetterCode(code)), cached);
        EXPECT_EQ(session.GetCacheList(FourLetterCode(code)), cached);
    }
    // Labels resolve through the cache's display names.
    CAXString text("%DFUP_L%");
    lookup.ReplaceTerms(text);
    // The text only has to differ from the placeholder, so the test does not depend on the wording
    // of the label.
    EXPECT_STRNE(text.GetCString(), "%DFUP_L%");

    // Two sessions bound to the same lists; deleting both leaves the lists
    // whole (ASan reports a double delete or a use after free here).
    CAXUserSession& other = NewSession(adminId_);
    ASSERT_TRUE(other.RefreshLookup(cache_.get()));
    // Counted before the sessions end, to be compared with the count afterwards.
    const int32_t users = cache_->GetUsers().GetCount();
    EndSession(session);
    EndSession(other);
    EXPECT_EQ(cache_->GetUsers().GetCount(), users);
    EXPECT_NE(cache_->GetUsers().FindById(adminId_), nullptr);
    EXPECT_GT(cache_->GetUserGroups().GetCount(), 0);
    CFieldItemNameList* prio = nullptr;
    ASSERT_NE(cache_->GetFieldItemList(prio, AXFourCC("prio")), nullptr);
    EXPECT_GT(prio->GetCount(), 0);
    EXPECT_GT(cache_->GetFieldDisplayNames().GetCount(), 0);
}

// Refreshes one session several times, changing the settings, the field security or the mail
// source in between, and checks that each refresh replaces the earlier values.
TEST_F(SessionLookupTest, RefreshTakesTheSessionsSettingsAndTheServersMailMethods) {
    CAXUserSession& session = NewSession(adminId_);
    MailContext context;
    session.SetServerContext(&context);
    // A reference to the session's own settings, so the writes below are what the next refresh
    // reads.
    CUserDisplaySettings& settings = session.GetDisplaySettings();
    settings.nameOrder = 0;
    settings.m_timeZoneOption = 2;
    settings.m_timeZoneOffset = -3600;
    settings.statusWithAssignment = 1;
    cache_->GetOptions().m_advancedVersionSort = 0;

    ASSERT_TRUE(session.RefreshLookup(cache_.get()));
    CAXLookup& lookup = session.GetLookup();
    EXPECT_EQ(lookup.m_nameOrder, 0);
    EXPECT_EQ(lookup.m_timeZoneMode, 2);
    EXPECT_EQ(lookup.m_timeOffset, -3600);
    EXPECT_EQ(lookup.m_showAssigneesWithState, 1);
    EXPECT_EQ(lookup.m_smtpConfigured, 1);
    EXPECT_EQ(lookup.m_mapiConfigured, 0);
    EXPECT_EQ(lookup.m_naturalVersionOrder, 0);

    // Field 101 hidden by the group hides the assignees in the status text;
    // options that cannot be read, or no server at all, report no mail.
    CUserGroup group;
    auto* security = new CFieldSecurityList();
    security->SetFieldSecurity(101, kFieldSecurityEdit, kFieldHidden);
    group.SetFieldSecurity(security);
    session.LoadSecurity(&group, "");
    // Makes sure the group's field security has arrived; otherwise the check of the assignee flag
    // below would prove nothing about hiding.
    ASSERT_TRUE(session.IsFieldHidden(101));
    context.readable = false;
    cache_->GetOptions().m_advancedVersionSort = 1;
    ASSERT_TRUE(session.RefreshLookup(cache_.get()));
    // statusWithAssignment is still 1, so the 0 can only come from the hidden field.
    EXPECT_EQ(lookup.m_showAssigneesWithState, 0);
    // smtpOn is still true; the 0 comes from the failed call, and it also replaces the 1 of the
    // first refresh.
    EXPECT_EQ(lookup.m_smtpConfigured, 0);
    EXPECT_EQ(lookup.m_naturalVersionOrder, 1);

    // Readable again, so that the missing context is the only reason left for reporting no mail.
    context.readable = true;
    session.SetServerContext(nullptr);
    ASSERT_TRUE(session.RefreshLookup(cache_.get()));
    EXPECT_EQ(lookup.m_smtpConfigured, 0);
    // Another group's rights replace the field security as well.
    Grant(session, {});
    ASSERT_TRUE(session.RefreshLookup(cache_.get()));
    // The setting was never changed while the field was hidden, so the 1 returns once the field is
    // visible.
    EXPECT_EQ(lookup.m_showAssigneesWithState, 1);

    EXPECT_FALSE(session.RefreshLookup(nullptr));
}

TEST_F(SessionLookupTest, CacheListsByCodeAndTheSessionsUserRecord) {
    CAXUserSession& session = NewSession(adminId_);
    // Users and customers expect the same list. The last two codes belong to no list the session
    // can give, so they expect null.
    const struct {
        const char* code;
        CItemToTrackList* list;
    } cases[] = {
        {"dfct", &cache_->GetDefects()},
        {"user", &cache_->GetUsers()},
        {"cust", &cache_->GetUsers()},
        {"ugrp", &cache_->GetUserGroups()},
        {"scfg", &cache_->GetTestConfigs()},
        {"dflt", &cache_->GetFilters()},
        {"rprt", &cache_->GetReports()},
        {"task", &cache_->GetTasks()},
        {"xxxx", nullptr},
        {"wflw", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(session.GetCacheList(FourLetterCode(c.code)), c.list);
    }
    // The state list is the one the session lookup holds.
    EXPECT_EQ(session.GetCacheList(AXFourCC("stat")), nullptr);
    session.GetLookup().CreateStateList();
    EXPECT_EQ(session.GetCacheList(AXFourCC("stat")), session.GetLookup().GetPickList(AXFourCC("stat")));

    EXPECT_EQ(session.GetUserRecord(), Admin());
    EXPECT_EQ(session.GetDbOptions(), &cache_->GetOptions());

    // Two ways to have no user record: id 0, which is never looked up, and 9999, which is looked
    // up and not found.
    CAXUserSession& nobody = NewSession(0);
    EXPECT_EQ(nobody.GetUserRecord(), nullptr);
    CAXUserSession& stranger = NewSession(9999);
    EXPECT_EQ(stranger.GetUserRecord(), nullptr);

    // Made without the fixture's cache. It gets a valid user id, so the null user record is due to
    // the missing cache and not to id 0.
    CAXUserSession cacheless;
    cacheless.SetUserRecordId(adminId_);
    EXPECT_EQ(cacheless.GetCacheList(AXFourCC("dfct")), nullptr);
    EXPECT_EQ(cacheless.GetUserRecord(), nullptr);
    EXPECT_EQ(cacheless.GetDbOptions(), nullptr);
}

// A state of the default workflow with an allowed event, and an event it does not allow.
struct WorkflowPick {
    // Zero means nothing was picked, for the state and for both events.
    int32_t state = 0;
    int32_t allowed = 0;
    int32_t notAllowed = 0;
};

// Goes through the states until one has both an allowed and a disallowed event. The result is
// complete or all zeros, so testing the state alone tells whether the search succeeded. List
// positions count from 1.
WorkflowPick PickFrom(CWorkflow& workflow) {
    WorkflowPick pick;
    CStateDefinitionList* states = workflow.GetStates();
    CEventDefinitionList* events = workflow.GetEvents();
    for (int32_t i = 1; states != nullptr && i <= states->GetCount() && pick.state == 0; ++i) {
        auto* state = static_cast<CStateDefinition*>(states->GetItem(i));
        CStateAllowedEventList* allowed = workflow.GetAllowedEvents(state->GetRecordId());
        // A state without allowed events cannot supply the allowed half of the pick.
        if (allowed == nullptr || allowed->GetCount() == 0) continue;
        for (int32_t j = 1; events != nullptr && j <= events->GetCount(); ++j) {
            auto* event = static_cast<CEventDefinition*>(events->GetItem(j));
            // Events with the inform mark are passed over for both halves of the pick.
            if (event->m_Inform != 0) continue;
            // IndexOfValue gives a position counted from 1, so 0 means the state does not allow
            // the event.
            if (allowed->IndexOfValue(event->GetRecordId()) != 0) {
                if (pick.allowed == 0) pick.allowed = event->GetRecordId();
            } else if (pick.notAllowed == 0) {
                pick.notAllowed = event->GetRecordId();
            }
        }
        // A half-filled pick is thrown away, so events of one state are never paired with another.
        // If a state allows every event, notAllowed stays 0, the pick is reset and the next state
        // starts afresh.
        if (pick.allowed != 0 && pick.notAllowed != 0)
            pick.state = state->GetRecordId();
        else
            pick = WorkflowPick();
    }
    return pick;
}

// Each row sets the rights, the assignment and the view flag anew for the same session and defect,
// then asks for one event. The rows that expect false each fail a single condition, which shows
// that every condition counts.
TEST_F(SessionLookupTest, EventsNeedNoRestrictionTheWorkflowAndAnAssignmentOrRight117) {
    const WorkflowPick pick = PickFrom(cache_->GetWorkflow());
    ASSERT_NE(pick.state, 0) << "the default workflow has a state with allowed and other events";
    // Only-assigned states are left aside: right 117 is the point here.
    cache_->GetWorkflow().FindState(pick.state)->m_OnlyAssign = 0;

    // A local defect is enough, because CanApplyEvent reads the state, the assignees and the view
    // flag from the object it is given.
    CDefect defect;
    defect.m_stateId = pick.state;
    CAXUserSession& session = NewSession(adminId_);

    struct Case {
        const char* what;
        bool withGroup;
        bool restricted;
        bool right117;
        bool assigned;
        uint8_t overrideMark;
        bool allowedEvent;
        bool expected;
    };
    const Case cases[] = {
        {"assigned", true, false, true, true, 0, true, true},
        {"no restriction list", false, false, true, true, 0, true, false},
        {"event restricted", true, true, true, true, 0, true, false},
        {"not allowed from the state", true, false, true, true, 0, false, false},
        {"not assigned, right 117", true, false, true, false, 0, true, true},
        {"not assigned, no right 117", true, false, false, false, 0, true, false},
        {"override mark counts as assigned", true, false, false, false, 1, true, true},
        {"assigned, no right 117", true, false, false, true, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t event = c.allowedEvent ? pick.allowed : pick.notAllowed;
        if (c.withGroup) {
            // The lists given to Grant name what is withheld: 117 in the first takes that right
            // away, and the event in the second restricts it. Two empty lists withhold nothing.
            Grant(session,
                  c.right117 ? std::initializer_list<int32_t>{} : std::initializer_list<int32_t>{117},
                  c.restricted ? std::initializer_list<int32_t>{event} : std::initializer_list<int32_t>{});
        } else {
            session.RefreshSecurity();
        }
        // Empties the assignees left by the previous row, removing as many entries as there are
        // from position 1 on. Without this, the rows for an unassigned user would still find the
        // administrator.
        defect.m_assignees.RemoveItems(static_cast<uint32_t>(defect.m_assignees.GetCount()), 1);
        if (c.assigned) defect.m_assignees.AppendValue(adminId_);
        defect.m_viewFlag = c.overrideMark;
        EXPECT_EQ(session.CanApplyEvent(event, defect), c.expected);
    }
}

}  // namespace
