/*
 * Runs the project database against the tables of a folder that the fixture supplies. The usual
 * path is to open, save through db_, open again so that the read goes through a newly opened
 * database, and compare. Where raw rows matter, a test closes the database and looks into one
 * table through WithTable. Expected ids and counts rest on the starting project: it has one user
 * and one group, each with id 1, so the first one a test saves gets id 2. Deletes are judged by
 * the references they leave behind.
 */
#include "server/db/project/project_database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "model/defect_filter.h"
#include "model/defect_workflow.h"
#include "model/display_settings.h"
#include "model/email_template.h"
#include "model/field_definition.h"
#include "model/field_display_name.h"
#include "model/field_item_name.h"
#include "model/filter.h"
#include "model/filter_list.h"
#include "model/group.h"
#include "model/project_options.h"
#include "model/report.h"
#include "model/restriction.h"
#include "model/rule.h"
#include "model/rule_manager.h"
#include "model/scc_file.h"
#include "model/task.h"
#include "model/test_config.h"
#include "model/user.h"
#include "server/db/db_fixture_test_helpers.h"
#include "server/db/project/db_builder.h"
#include "server/db/project/project_fixture_test_helpers.h"
#include "server/db/tables/filter_tables.h"
#include "testing/run_program.h"

namespace fs = std::filesystem;
using ax::server::db::testing::LogCapture;
using ax::server::db::testing::ProjectDatabaseTest;

namespace {

// Pins the contents of the starting project: each list is read through its own call and compared
// with fixed figures. Other tests count on from these, for instance from 11 states, 7 templates, 5
// priorities and the administrator's user id 1, so a change to the starting project touches them
// too.
TEST_F(ProjectDatabaseTest, DefaultProjectOpensAndEveryListLoads) {
    ASSERT_TRUE(Open());
    EXPECT_TRUE(fs::exists(folder_ + "Log/AXACTIVE.LOG"));

    CUserList users;
    UserLoginList global;
    // The second argument collects a pair for the user read, with the record id as its first part.
    // Tests that need only the users pass null instead.
    ASSERT_TRUE(db_->ReadAllUsersIntoUserList(&users, &global));
    ASSERT_EQ(users.GetCount(), 1);
    // GetUser takes a position counted from 1, like the item getters of the other lists here;
    // FindById is the lookup by record id.
    CUser* admin = users.GetUser(1);
    EXPECT_STREQ(admin->FirstName.GetCString(), "Project Admin");
    EXPECT_STREQ(admin->LoginName.GetCString(), "admin");
    EXPECT_EQ(admin->idUsrGroup, 1);
    ASSERT_EQ(global.size(), 1u);
    EXPECT_EQ(global[0].first, 1);
    // The layout test builds on this figure: it saves another list's layout and expects these five
    // columns to be untouched.
    EXPECT_EQ(admin->GetDisplaySettings()->GetWindowAttribute(AXFourCC("dfct"))->m_columns.GetCount(), 5);
    EXPECT_EQ(admin->GetDisplaySettings()->GetWindowAttribute(AXFourCC("dflt"))->m_columns.GetCount(), 2);

    CUserGroupList groups;
    CSystemList systems;
    CTaskList tasks;
    CDefectFilterList filters;
    CEmailTemplateList templates;
    ASSERT_TRUE(db_->ReadAllUserGroupsIntoUserGroupList(&groups));
    ASSERT_TRUE(db_->ReadAllSystemsIntoSystemList(&systems));
    ASSERT_TRUE(db_->ReadAllTasksIntoTaskList(&tasks));
    ASSERT_TRUE(db_->ReadAllFiltersIntoFilterList(&filters));
    ASSERT_TRUE(db_->ReadEmailTemplates(&templates));
    EXPECT_EQ(groups.GetCount(), 1);
    EXPECT_EQ(systems.GetCount(), 0);  // the administrator's own configuration is not a shared one
    EXPECT_EQ(tasks.GetCount(), 0);
    EXPECT_EQ(filters.GetCount(), 0);
    EXPECT_EQ(templates.GetCount(), 7);

    CAXFieldDefinitionList definitions;
    ASSERT_TRUE(db_->ReadFieldDefinitionList(&definitions));
    EXPECT_EQ(definitions.GetCount(), 103);

    CDefectWorkflow workflow;
    ASSERT_TRUE(db_->ReadWorkflowDefinition(workflow));
    EXPECT_EQ(workflow.GetStates()->GetCount(), 11);
    EXPECT_EQ(workflow.GetEvents()->GetCount(), 11);
    EXPECT_EQ(workflow.GetTransitions()->GetCount(), 11);
    EXPECT_EQ(workflow.GetDefaultStateId(), 1);

    CFieldItemNameList types(AXFourCC("type"), 0);
    ASSERT_TRUE(db_->ReadFieldItemsIntoItemList(&types, db_->GetFieldItemTable(AXFourCC("type"))));
    ASSERT_EQ(types.GetCount(), 5);
    EXPECT_STREQ(types.GetName(1)->m_Descriptor.GetCString(), "Crash - Data Loss");

    CFieldDisplayNameList names;
    ASSERT_TRUE(db_->ReadAllFieldDisplayNamesIntoList(&names));
    EXPECT_EQ(names.GetCount(), 194);
    // Asserted and not just expected, because the next line uses the pointer that a missing id
    // would leave null.
    ASSERT_NE(names.FindText(25024), nullptr);
    EXPECT_STREQ(names.FindText(25024)->GetCString(), "Mark Shared Filters As Shared");

    CAXDbOptions options;
    ASSERT_TRUE(db_->ReadAXDbOptions(options));
    EXPECT_EQ(options.m_nextDefectNumber, 1);
}

// Initialize has to refuse in two cases: on an object that already holds a project, and on a
// folder whose lock row carries another version. The second case uses a new object, so that its
// refusal cannot come from the first rule.
TEST_F(ProjectDatabaseTest, InitializeRefusesASecondCallAndAnotherVersion) {
    CAmbrixDatabase db;
    int32_t status = 1;
    ASSERT_TRUE(db.Initialize(folder_.c_str(), &status, true));
    EXPECT_FALSE(db.Initialize(folder_.c_str(), &status, false));
    EXPECT_FALSE(db.GetFlushAfterWrite());
    EXPECT_TRUE(Logged("Unable to initialize Database object because it was already initialized."));
    db.UnitializeDatabaseTables();

    WithTable<CCbDbTblOwnershipLock>([](CCbDbTblOwnershipLock& lock) {
        // An ASSERT inside a lambda leaves only the lambda. A failed seek would be recorded as a
        // failure, but the test would still go on to the second Initialize.
        bool found = false;
        ASSERT_TRUE(lock.SeekRecordId(lock.m_tagRecordId, 1, found) && found);
        lock.m_dbVersion.SetString("5.0");
    });
    CAmbrixDatabase other;
    // Set again so that the status checked afterwards comes from the refused call and not from the
    // successful one above.
    status = 1;
    EXPECT_FALSE(other.Initialize(folder_.c_str(), &status, true));
    EXPECT_EQ(status, kLockStatusVersion);
}

// Takes one table's file away and checks that opening ends at that table and does not go on with
// the ones after it. The table opened before it stays open until CloseDatabaseTables.
TEST_F(ProjectDatabaseTest, OpeningStopsAtTheFirstTableThatFails) {
    fs::remove(folder_ + "DEFECTEVTS.AXT");
    CAmbrixDatabase db;
    int32_t status = 1;
    bool repair = false;
    ASSERT_TRUE(db.Initialize(folder_.c_str(), &status, true));
    EXPECT_FALSE(db.OpenDatabaseTables(&repair));
    // The flag stays false: a missing file is reported as a plain failure, not as a case for
    // repair.
    EXPECT_FALSE(repair);
    int open = 0;
    for (CCbDbTblGeneric* table : db.GetTableList()) open += table->IsOpen() ? 1 : 0;
    EXPECT_EQ(open, 1);
    // The single open table stands at the back of the list, so opening begins there and the
    // missing table is the second one tried.
    EXPECT_TRUE(db.GetTableList().back()->IsOpen());
    EXPECT_TRUE(Logged("Unable to open the DEFECTEVTS table due to the following error: "));
    EXPECT_TRUE(fs::exists(folder_ + "Log/AXLAST.LOG") || !fs::exists(folder_ + "Log/AXLASTOK.LOG"));
    db.CloseDatabaseTables();
}

// The two cases lie on either side of a hundred rows. With 150 rows and 30 deleted, the 120 live
// ones plus 10 per cent give 132. With 50 rows and 30 deleted, all 50 count and 10 per cent more
// gives 55, where the 20 live rows would give only 22.
TEST_F(ProjectDatabaseTest, PresizeCountsLiveRowsOnlyAboveAHundredRows) {
    struct Case {
        int rows;
        int deleted;
        uint32_t capacity;
    };
    for (const Case& c : {Case{150, 30, 132}, Case{50, 30, 55}}) {
        // SetUp and TearDown are called by hand so that each case starts without the tasks of the
        // one before; leftover rows would change the expected capacity.
        SetUp();
        ASSERT_TRUE(Open());
        std::vector<int32_t> ids;
        for (int i = 0; i < c.rows; ++i) {
            CTask task;
            ids.push_back(db_->SaveTaskRecord(&task));
        }
        // A deleted row still counts in the table's total, which is what makes the total and the
        // number of live rows differ here.
        for (int i = 0; i < c.deleted; ++i) db_->DeleteTaskRecord(ids[i]);
        CTaskList list;
        // The table is picked by its place in the list and has to be the one that SaveTaskRecord
        // fills. Adding or moving a table in that list shifts the index.
        db_->PresizeRecordList(const_cast<CCbDbTblGeneric*>(db_->GetTableList()[33]), &list, 10, 10);
        EXPECT_EQ(list.GetCapacity() / sizeof(void*), c.capacity) << c.rows;  // capacity in bytes
        Close();
        TearDown();
    }
}

TEST_F(ProjectDatabaseTest, FailingWriteRollsTheWholeUserSaveBack) {
    // A stale settings row under the id the next user gets: the third write of the save fails.
    WithTable<CCbDbTblUserSettings>([](CCbDbTblUserSettings& settings) {
        CUserDisplaySettings stale;
        ASSERT_TRUE(settings.InsertRecordInDatabase(&stale, 2, 0));
    });
    ASSERT_TRUE(Open());
    auto user = NewUser("Ann", "ann");
    EXPECT_EQ(db_->SaveUserRecord(user.get(), true), -1);
    EXPECT_TRUE(Logged("Unable to save user record because "));
    // Opened again so that the user count shows what the tables hold after the rollback.
    ASSERT_TRUE(Open());
    CUserList users;
    ASSERT_TRUE(db_->ReadAllUsersIntoUserList(&users, nullptr));
    EXPECT_EQ(users.GetCount(), 1);
    Close();
    // A saved user brings a configuration row of its own. A count of 1, the administrator's row,
    // shows that nothing of the failed save stayed behind.
    WithTable<CCbDbTblSystemConfiguration>(
        [](CCbDbTblSystemConfiguration& configs) { EXPECT_EQ(configs.CountRecords(), 1); });
}

// Saves a user with two filters and a task that point to it, reads the user back, then deletes it
// and follows each reference. The shared filter survives without an owner, the private one goes,
// and so does the task, whose only assignee was this user.
TEST_F(ProjectDatabaseTest, UserSavesReadsBackAndItsDeleteCleansReferences) {
    ASSERT_TRUE(Open());
    auto user = NewUser("Bea", "bea");
    user->GetDisplaySettings()->m_recordsPerPage = 33;
    const int32_t id = db_->SaveUserRecord(user.get(), true);
    ASSERT_EQ(id, 2);

    CDefectFilter shared;
    shared.m_name = "shared";
    shared.m_owner = id;
    // Status 1 makes the filter a shared one and 0 a private one. The delete of their owner treats
    // the two differently, so both are needed.
    shared.m_accessStatus = 1;
    CDefectFilter own;
    own.m_name = "own";
    own.m_owner = id;
    own.m_accessStatus = 0;
    const int32_t sharedId = db_->SaveFilterRecord(&shared);
    const int32_t ownId = db_->SaveFilterRecord(&own);
    ASSERT_GT(sharedId, 0);
    ASSERT_GT(ownId, 0);
    CTask task;
    task.m_assignees.AppendValue(id);
    ASSERT_GT(db_->SaveTaskRecord(&task), 0);

    ASSERT_TRUE(Open());
    CUserList users;
    ASSERT_TRUE(db_->ReadAllUsersIntoUserList(&users, nullptr));
    ASSERT_EQ(users.GetCount(), 2);
    CUser* read = static_cast<CUser*>(users.FindById(id));
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->LoginName.GetCString(), "bea");
    EXPECT_EQ(read->GetDisplaySettings()->m_recordsPerPage, 33);
    EXPECT_EQ(read->GetDisplaySettings()->GetWindowAttribute(AXFourCC("task"))->m_columns.GetCount(), 5);

    ASSERT_TRUE(db_->DeleteUserRecord(id));
    ASSERT_TRUE(Open());
    CUserList after;
    CDefectFilterList filters;
    CTaskList tasks;
    ASSERT_TRUE(db_->ReadAllUsersIntoUserList(&after, nullptr));
    ASSERT_TRUE(db_->ReadAllFiltersIntoFilterList(&filters));
    ASSERT_TRUE(db_->ReadAllTasksIntoTaskList(&tasks));
    EXPECT_EQ(after.GetCount(), 1);
    ASSERT_EQ(filters.GetCount(), 1);
    // Owner 0 stands for nobody. The filter's own record id is checked next, to be sure that the
    // shared filter is the one left.
    EXPECT_EQ(static_cast<CFilter*>(filters.GetItem(1))->m_owner, 0);
    EXPECT_EQ(filters.GetItem(1)->m_recordId, sharedId);
    EXPECT_EQ(tasks.GetCount(), 0);
    Close();
    // The deleted user's configuration row has to be gone as well, which again leaves only the
    // administrator's.
    WithTable<CCbDbTblSystemConfiguration>(
        [](CCbDbTblSystemConfiguration& configs) { EXPECT_EQ(configs.CountRecords(), 1); });
}

// A filter whose stored condition was damaged on disk (python3 writes over
// the memo's text, as a failing disk or another program would): the list is
// read without it and the log names it, so the project still opens; the
// other filters come through, and the damaged one stays in the tables.
TEST_F(ProjectDatabaseTest, ADamagedFilterIsSetAsideByNameAndTheOthersAreRead) {
    InstallDefectRestrictionFactory();  // as the server does at its start
    ASSERT_TRUE(Open());
    // Builds and saves a filter with a single condition on field 1. The search text reaches the
    // memo file as plain bytes, which is how the script below can find it.
    auto save = [&](const char* name, const char* search) {
        CDefectFilter filter;
        filter.m_name = name;
        filter.m_accessStatus = 1;
        auto* contains =
            static_cast<CStringContainsRestriction*>(filter.CreateRestriction(kRestrictionStringContains));
        contains->m_fieldId = 1;
        contains->m_search = search;
        auto* row = new FilterRow();
        row->m_restriction = contains;
        // Positions count from 1, so the row count plus one appends the row.
        filter.InsertRow(filter.GetRowCount() + 1, row);
        return db_->SaveFilterRecord(&filter);
    };
    // The quotes, the semicolon and the dollar sign are there to check that the log message
    // carries the name unchanged.
    const int32_t damaged = save("Open \"now\"; $x", "QQQQQQQQQQQQ");
    const int32_t sound = save("Sound", "kept");
    ASSERT_GT(damaged, 0);
    ASSERT_GT(sound, 0);
    // Closed first, so that the database has let go of the memo file before another program
    // rewrites it.
    Close();
    // The script finds the marker, rounds its offset down to the start of its block and replaces
    // the text behind the 8-byte block header, whose last four bytes hold the length. With 64-byte
    // blocks and the marker at offset 1000, the block starts at 960 and the text at 968. The
    // length is left alone, so only the condition becomes unreadable and not the memo file. The
    // marker has to lie in the memo's first block for this to work.
    const char* const overwrite = R"(
import sys
path = sys.argv[1]
data = bytearray(open(path, 'rb').read())
block_size = int.from_bytes(data[6:8], 'big')
at = data.find(b'QQQQQQQQQQQQ')
assert at > 0
start = at // block_size * block_size
length = int.from_bytes(data[start + 4:start + 8], 'big')
data[start + 8:start + 8 + length] = b'x' * length
open(path, 'wb').write(data)
)";
    std::string said;
    // A failed assert in the script ends it with a non-zero code, which stops the test here
    // instead of letting it go on with an undamaged file.
    ASSERT_EQ(ax::testing::RunProgram({"/usr/bin/python3", "-c", overwrite, folder_ + "FILTDISP.FPT"}, &said),
              0)
        << said;
    log_.Texts();

    ASSERT_TRUE(Open());
    CDefectFilterList filters;
    ASSERT_TRUE(db_->ReadAllFiltersIntoFilterList(&filters));
    ASSERT_EQ(filters.GetCount(), 1);
    EXPECT_EQ(filters.GetItem(1)->m_recordId, sound);
    EXPECT_TRUE(Logged("The filter \"Open \"now\"; $x\" (record id " + std::to_string(damaged) +
                       ") could not be read and was set aside: the project opens without it."))
        << ::testing::PrintToString(log_.Texts());
    Close();
    WithTable<CCbDbTblFilter>([](CCbDbTblFilter& table) { EXPECT_EQ(table.CountRecords(), 2); });
}

// The group's own member list decides who belongs to it. C names the group in its user record but
// is not on the list, so saving the group sets C to 0, just as it does B, who was taken off the
// list.
TEST_F(ProjectDatabaseTest, GroupSaveSetsAndClearsMembership) {
    ASSERT_TRUE(Open());
    auto a = NewUser("A", "a");
    auto b = NewUser("B", "b");
    auto c = NewUser("C", "c");
    const int32_t idA = db_->SaveUserRecord(a.get(), true);
    const int32_t idB = db_->SaveUserRecord(b.get(), true);
    c->idUsrGroup = 5;
    const int32_t idC = db_->SaveUserRecord(c.get(), true);
    CUserGroup group;
    group.Name = "Testers";
    group.GetMemberIds().AppendValue(idA);
    group.GetMemberIds().AppendValue(idB);
    const int32_t groupId = db_->SaveUserGroupRecord(&group);
    // Id 1 belongs to the group that the project starts with.
    ASSERT_EQ(groupId, 2);
    c->idUsrGroup = groupId;
    ASSERT_EQ(db_->SaveUserRecord(c.get(), false), idC);
    // The arguments are a count and then a position: one entry, starting at the second.
    group.GetMemberIds().RemoveItems(1, 2);  // B leaves
    ASSERT_EQ(db_->SaveUserGroupRecord(&group), groupId);
    CUserList users;
    ASSERT_TRUE(db_->ReadAllUsersIntoUserList(&users, nullptr));
    EXPECT_EQ(static_cast<CUser*>(users.FindById(idA))->idUsrGroup, groupId);
    EXPECT_EQ(static_cast<CUser*>(users.FindById(idB))->idUsrGroup, 0);
    EXPECT_EQ(static_cast<CUser*>(users.FindById(idC))->idUsrGroup, 0);
    // Members of other groups are left alone when a group is saved.
    EXPECT_EQ(static_cast<CUser*>(users.FindById(1))->idUsrGroup, 1);
}

// Saves three columns over a layout that had four. Three rows are rewritten and the fourth has to
// go, since a leftover row would make the count 4 after the reload.
TEST_F(ProjectDatabaseTest, OneListLayoutRewritesItsRowsAndDropsTheRest) {
    ASSERT_TRUE(Open());
    CListWindowAttribute layout;
    layout.m_columns.AddColumn(7, 10);
    layout.m_columns.AddColumn(8, 20);
    layout.m_columns.AddColumn(9, 30);
    const int32_t cust = AXFourCC("cust");  // four columns by default
    ASSERT_TRUE(db_->SaveListWindowAttributeRecord(1, cust, &layout));
    ASSERT_TRUE(Open());
    CUserList users;
    ASSERT_TRUE(db_->ReadAllUsersIntoUserList(&users, nullptr));
    CUserDisplaySettings* settings = users.GetUser(1)->GetDisplaySettings();
    CColumnAttributeList& columns = settings->GetWindowAttribute(cust)->m_columns;
    ASSERT_EQ(columns.GetCount(), 3);
    EXPECT_EQ(columns.GetColumn(3)->m_column, 9);
    EXPECT_EQ(columns.GetColumn(3)->m_width, 30);
    EXPECT_EQ(settings->GetWindowAttribute(AXFourCC("dfct"))->m_columns.GetCount(), 5);
}

// One save carries both an added state and a deleted event. States go from 11 to 12, events from
// 11 to 10, and transitions end at 12. The option that named the deleted event is reset to -1 by
// the same save.
TEST_F(ProjectDatabaseTest, WorkflowSaveAddsStatesAndDeletingAnEventClearsItsReferences) {
    ASSERT_TRUE(Open());
    CDefectWorkflowEditObj workflow;
    ASSERT_TRUE(db_->ReadWorkflowDefinition(workflow));
    auto* state = new CDefectStateDefinitionEditObj();
    state->m_Name = "Parked";
    CAXString message;
    ASSERT_TRUE(workflow.AddState(state, &message)) << message.GetCString();
    // Event 3 is the one that the m_fixEventId option names, which the last check of this test
    // relies on.
    CEventDefinition* fix = workflow.FindEvent(3);
    ASSERT_NE(fix, nullptr);
    fix->SetDeleted(true);
    ASSERT_TRUE(db_->SaveWorkflowDefinition(workflow)) << message.GetCString();

    ASSERT_TRUE(Open());
    CDefectWorkflow read;
    ASSERT_TRUE(db_->ReadWorkflowDefinition(read));
    EXPECT_EQ(read.GetStates()->GetCount(), 12);
    EXPECT_EQ(read.GetEvents()->GetCount(), 10);
    EXPECT_EQ(read.GetTransitions()->GetCount(), 12);
    EXPECT_NE(read.GetStates()->FindByName(CAXString("Parked")), nullptr);
    CAXDbOptions options;
    ASSERT_TRUE(db_->ReadAXDbOptions(options));
    EXPECT_EQ(options.m_fixEventId, -1);
}

// Deletes one item of the priority list and names another as its replacement. The task stored with
// priority 2 has to read back with 4, and the list goes from 5 items to 4.
TEST_F(ProjectDatabaseTest, DeletedPickListItemIsReplacedWhereverItWasUsed) {
    ASSERT_TRUE(Open());
    CTask task;
    task.m_priority = 2;
    const int32_t taskId = db_->SaveTaskRecord(&task);
    CFieldItemNameEditObjList priorities(AXFourCC("prio"), 0);
    ASSERT_TRUE(db_->ReadFieldItemsIntoItemList(&priorities, db_->GetFieldItemTable(AXFourCC("prio"))));
    ASSERT_EQ(priorities.GetCount(), 5);
    auto* doomed = dynamic_cast<CFieldItemNameEditObj*>(priorities.GetName(2));
    ASSERT_NE(doomed, nullptr);
    doomed->SetDeleted(true);
    // On a deleted item m_value carries the value that takes its place in the records that used
    // it.
    doomed->m_value = 4;
    ASSERT_TRUE(db_->SaveFieldItemList(&priorities, nullptr));
    ASSERT_TRUE(Open());
    CTaskList tasks;
    ASSERT_TRUE(db_->ReadAllTasksIntoTaskList(&tasks));
    EXPECT_EQ(static_cast<CTask*>(tasks.FindById(taskId))->m_priority, 4);
    CFieldItemNameList read(AXFourCC("prio"), 0);
    ASSERT_TRUE(db_->ReadFieldItemsIntoItemList(&read, db_->GetFieldItemTable(AXFourCC("prio"))));
    EXPECT_EQ(read.GetCount(), 4);
}

// Changes two display names and checks that the change reaches the field definitions as well as
// the list of names. The short name becomes the new text, while the long name keeps its
// placeholder in front of it.
TEST_F(ProjectDatabaseTest, LabelChangeRewritesTheFieldsNames) {
    ASSERT_TRUE(Open());
    CFieldDisplayNameList names;
    ASSERT_TRUE(db_->ReadAllFieldDisplayNamesIntoList(&names));
    CFieldDisplayNameLookupList labels;
    // Built from the names before the change, because the save takes the old labels and the
    // changed ones as separate arguments.
    BuildTermList(&names, labels);
    CFieldDisplayNameList changed;
    changed.Add(new CFieldDisplayName(26010, "Urgency"));
    changed.Add(new CFieldDisplayName(24705, "Abort"));
    ASSERT_TRUE(db_->SaveFieldDisplayNameRecord(&labels, &changed));
    ASSERT_TRUE(Open());
    CAXFieldDefinitionList definitions;
    ASSERT_TRUE(db_->ReadFieldDefinitionList(&definitions));
    CAXFieldDefinition* priority = definitions.Find(AXFourCC("dfct"), 0, 5);
    ASSERT_NE(priority, nullptr);
    EXPECT_STREQ(priority->m_ShortName.GetCString(), "Urgency");
    EXPECT_STREQ(priority->m_LongName.GetCString(), "%DFUS_L% Urgency");
    CFieldDisplayNameList reread;
    ASSERT_TRUE(db_->ReadAllFieldDisplayNamesIntoList(&reread));
    EXPECT_STREQ(reread.FindText(24705)->GetCString(), "Abort");
}

// Deletes two of the seven templates in one save. An option and a rule both name template 7, and
// both have to read back as -1, which stands for no template.
TEST_F(ProjectDatabaseTest, TemplatesSaveTogetherAndADeletedOneLeavesNoReference) {
    ASSERT_TRUE(Open());
    CNotifyRulesManager rules;
    auto* rule = new CNotifyRule();
    rule->m_name = "mail me";
    rule->m_emailTemplateId = 7;
    ASSERT_TRUE(rules.AddRule(rule));
    ASSERT_TRUE(db_->SaveSystemNotifyRulesManager(rules));

    CEmailTemplateList templates;
    ASSERT_TRUE(db_->ReadEmailTemplates(&templates));
    ASSERT_EQ(templates.GetCount(), 7);
    templates.GetItem(2)->SetDeleted(true);
    ASSERT_NE(templates.FindById(7), nullptr);
    templates.FindById(7)->SetDeleted(true);  // named by option 93 and by the rule
    CAdvDynamicArray deleted;
    ASSERT_TRUE(db_->SaveEmailTemplates(&templates, &deleted));
    // The save also takes the deleted templates out of the list it was given, so the caller's list
    // matches the tables: 7 less 2 gives 5.
    EXPECT_EQ(templates.GetCount(), 5);
    ASSERT_EQ(deleted.GetCount(), 2);
    // IndexOfValue gives a position from 1, so 0 means that the value is absent.
    EXPECT_NE(deleted.IndexOfValue(7), 0);

    ASSERT_TRUE(Open());
    CAXDbOptions options;
    ASSERT_TRUE(db_->ReadAXDbOptions(options));
    EXPECT_EQ(options.m_closedTemplateId, -1);
    CNotifyRulesManager read;
    ASSERT_TRUE(db_->ReadNotifyRulesManagerFor(read, 0));
    ASSERT_EQ(read.GetRuleListCount(), 1);
    EXPECT_EQ(static_cast<CNotifyRule*>(read.GetRuleList(1)->GetRule(1))->m_emailTemplateId, -1);
    CEmailTemplateList after;
    ASSERT_TRUE(db_->ReadEmailTemplates(&after));
    EXPECT_EQ(after.GetCount(), 5);
}

// List and detail reports are read by separate calls but draw their ids from one sequence: the
// first list report gets 1 and the first detail report 2. This lets DeleteReportRecord work from
// an id alone, without being told the kind.
TEST_F(ProjectDatabaseTest, ReportsShareOneIdSpaceAcrossTheirKinds) {
    ASSERT_TRUE(Open());
    CListReport list;
    list.m_name = "open defects";
    CDetailReport detail;
    detail.m_name = "details";
    EXPECT_EQ(db_->SaveReportRecord(&list), 1);
    EXPECT_EQ(db_->SaveReportRecord(&detail), 2);
    list.m_name = "renamed";
    // The object kept its id from the first save, so this updates the stored report and returns
    // the same id.
    EXPECT_EQ(db_->SaveReportRecord(&list), 1);
    ASSERT_TRUE(Open());
    CReportList lists;
    CReportList details;
    ASSERT_TRUE(db_->ReadAllListReportsIntoReportList(&lists));
    ASSERT_TRUE(db_->ReadAllDetailReportsIntoReportList(&details));
    ASSERT_EQ(lists.GetCount(), 1);
    EXPECT_EQ(lists.GetItem(1)->m_recordId, 1);
    EXPECT_STREQ(static_cast<CReport*>(lists.GetItem(1))->m_name.GetCString(), "renamed");
    ASSERT_EQ(details.GetCount(), 1);
    EXPECT_EQ(details.GetItem(1)->m_recordId, 2);
    ASSERT_TRUE(db_->DeleteReportRecord(1));
    CReportList after;
    ASSERT_TRUE(db_->ReadAllListReportsIntoReportList(&after));
    EXPECT_EQ(after.GetCount(), 0);
}

// A notification rule and an auto-assign rule both name the filter before it is deleted. The rules
// themselves have to survive the delete, with -1 in place of the filter id.
TEST_F(ProjectDatabaseTest, DeletedFilterLeavesNoRuleNamingIt) {
    ASSERT_TRUE(Open());
    CDefectFilter filter;
    filter.m_name = "mine";
    const int32_t filterId = db_->SaveFilterRecord(&filter);
    ASSERT_GT(filterId, 0);
    CNotifyRulesManager notify;
    auto* rule = new CNotifyRule();
    rule->m_name = "n";
    rule->m_filterId = filterId;
    ASSERT_TRUE(notify.AddRule(rule));
    ASSERT_TRUE(db_->SaveSystemNotifyRulesManager(notify));
    CAutoAssignRulesManager assign;
    auto* auto1 = new CAutoAssignRule();
    auto1->m_name = "a";
    auto1->m_order = 1;
    auto1->m_filterId = filterId;
    ASSERT_TRUE(assign.AddRule(auto1));
    ASSERT_TRUE(db_->SaveSystemAutoAssignRulesManager(assign));

    ASSERT_TRUE(db_->DeleteFilterRecord(filterId));
    ASSERT_TRUE(Open());
    CNotifyRulesManager notifyRead;
    CAutoAssignRulesManager assignRead;
    ASSERT_TRUE(db_->ReadNotifyRulesManagerFor(notifyRead, 0));
    ASSERT_TRUE(db_->ReadAutoAssignRules(assignRead));
    ASSERT_EQ(notifyRead.GetRuleListCount(), 1);
    EXPECT_EQ(notifyRead.GetRuleList(1)->GetRule(1)->m_filterId, -1);
    ASSERT_GE(assignRead.GetRuleListCount(), 1);
    // Without this flag the loops would pass just as well on lists that hold no rule at all.
    bool found = false;
    for (int32_t g = 1; g <= assignRead.GetRuleListCount(); ++g) {
        CFilterRuleList* rules = assignRead.GetRuleList(g);
        for (int32_t r = 1; r <= rules->GetCount(); ++r) {
            EXPECT_EQ(rules->GetRule(r)->m_filterId, -1);
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

// The first save stores two paths together with the options; the second drops one path, changes
// the other and passes no options. The check-in text from the first save still has to be there, so
// null leaves the stored options as they are.
TEST_F(ProjectDatabaseTest, SourceControlPathsAndOptionsSaveTogether) {
    ASSERT_TRUE(Open());
    SCCIProjectPathRecordList paths;
    for (const char* text : {"$/app", "$/lib"}) {
        auto* path = new SCCIProjectPathRecord();
        path->m_path = text;
        paths.AddPath(path);
    }
    CAXDbOptions options;
    options.m_checkInTemplate = "Fixed %DNUM%";
    ASSERT_TRUE(db_->SaveSCCIConfigurationInfo(&paths, &options, nullptr));
    paths.GetPath(1)->m_record.SetDeleted(true);
    paths.GetPath(2)->m_path = "$/lib2";
    ASSERT_TRUE(db_->SaveSCCIConfigurationInfo(&paths, nullptr, nullptr));
    ASSERT_TRUE(Open());
    SCCIProjectPathRecordList read;
    ASSERT_TRUE(db_->ReadSCCIProjectPathsIntoList(&read));
    ASSERT_EQ(read.GetCount(), 1);
    EXPECT_STREQ(read.GetPath(1)->m_path.GetCString(), "$/lib2");
    CAXDbOptions stored;
    ASSERT_TRUE(db_->ReadAXDbOptions(stored));
    EXPECT_STREQ(stored.m_checkInTemplate.GetCString(), "Fixed %DNUM%");
}

}  // namespace
