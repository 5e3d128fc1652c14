// Round trips of the list-window, e-mail, rule and further project tables.
#include <gtest/gtest.h>

#include <unistd.h>

#include "model/column_attributes.h"
#include "model/display_settings.h"
#include "model/email_template.h"
#include "model/rule.h"
#include "model/scc_file.h"
#include "model/task.h"
#include "model/test_config.h"
#include "server/db/tables/email_tables.h"
#include "server/db/tables/list_window_tables.h"
#include "server/db/tables/misc_tables.h"
#include "server/db/tables/rule_tables.h"
#include "server/db/tables/tables_fixture_test_helpers.h"

using ax::server::db::testing::TableTest;

namespace {

// Adds nothing to the shared fixture; a class of its own gives these tests their own suite name.
class MoreTablesTest : public TableTest {};

// Creates each table, closes it and opens it again through the same object, so the second open has
// to work from the definition set once and the files the create left behind. The base class
// pointers make the calls reach each table's own InitTableDefinition.
TEST_F(MoreTablesTest, EveryTableOfThisGroupIsCreatedAndOpensAgain) {
    CCbDbTblMailMessage messages;
    CCbDbTblMailRecipient recipients;
    CCbDbTblReportedBy reports;
    CCbDbTblSCCFile files;
    CCbDbTblGeneric* all[] = {&messages, &recipients, &reports, &files};
    for (CCbDbTblGeneric* table : all) {
        ASSERT_TRUE(table->InitTableDefinition(connection.get()));
        ASSERT_TRUE(table->CreateTable()) << table->GetTableName() << ": " << table->GetErrorText();
        table->CloseTable();
        ASSERT_TRUE(table->OpenTable(kDbAccessKeep))
            << table->GetTableName() << ": " << table->GetErrorText();
    }
}

TEST_F(MoreTablesTest, ListWindowSettingsOfAUser) {
    CCbDbTblListWinAttribute windows;
    CCbDbTblListWinColAttribute columns;
    Use(windows);
    Use(columns);
    const int32_t list = CUserDisplaySettings::kKinds[0];
    CUserDisplaySettings settings;
    CListWindowAttribute* attribute = settings.GetWindowAttribute(list);
    ASSERT_NE(nullptr, attribute);
    attribute->m_primarySort = 7;
    attribute->m_filter = 12;
    attribute->m_ids.AppendValue(3);
    ASSERT_TRUE(windows.InsertWindowAttribute(attribute, 5, list));
    // The same values again under list number 999999. The load further down asserts true for every
    // row of user 5, so this row must not make ReadWindowAttributes fail.
    ASSERT_TRUE(windows.InsertWindowAttribute(attribute, 5, 999999));
    // Rows go in with orders 2, 0, 1, that is columns 102, 100, 101. ReadUserColumns must give
    // them back by order as 100, 101, 102, which is what 99 + i checks for positions 1 to 3.
    for (int32_t order : {2, 0, 1}) {
        CColumnAttribute column(100 + order, static_cast<int16_t>(10 * order));
        ASSERT_TRUE(columns.InsertColumnAttribute(&column, 5, list, order));
    }
    ASSERT_TRUE(Seek(columns, 1));
    CAXString flags;
    EXPECT_STREQ("", columns.m_flags.GetString(flags));

    CUserDisplaySettings back;
    // Emptied first so that the count of 3 below can come from the table alone and not from
    // columns a new settings object may start with.
    back.GetColumnAttributes(list)->DeleteAllItems();
    for (int32_t id : RowsFor(windows, windows.m_tagUser, 5)) {
        ASSERT_TRUE(Seek(windows, id));
        ASSERT_TRUE(windows.ReadWindowAttributes(&back));
    }
    EXPECT_EQ(7, back.GetWindowAttribute(list)->m_primarySort);
    EXPECT_EQ(12, back.GetWindowAttribute(list)->m_filter);
    EXPECT_EQ(1, back.GetWindowAttribute(list)->m_ids.GetCount());
    ASSERT_TRUE(columns.ReadUserColumns(5, &back));
    CColumnAttributeList* read = back.GetColumnAttributes(list);
    ASSERT_EQ(3, read->GetCount());
    for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(99 + i, read->GetColumn(i)->m_column);

    // Both window rows go, the one of list 999999 included, because the key is the user and not
    // the list.
    ASSERT_TRUE(windows.DeleteRowsForKey(5));
    ASSERT_TRUE(columns.DeleteRowsForKey(5));
    EXPECT_EQ(0, windows.CountRecords());
    EXPECT_EQ(0, columns.CountRecords());
}

TEST_F(MoreTablesTest, EmailTemplateRoundTripAndGroupList) {
    CCbDbTblEmailTemplate templates;
    Use(templates);
    CEmailTemplate written;
    written.m_name.Assign("Escalation");
    written.m_subject.Assign("Escalated");
    written.m_body.Assign("Body");
    written.m_htmlFormat = 1;
    written.m_allUsersCanView = 0;
    for (int32_t id : {3, 7, 12}) written.AddId(id);
    ASSERT_EQ(1, Store(templates, written));
    ASSERT_TRUE(Seek(templates, 1));
    CAXString text;
    EXPECT_STREQ("3,7,12", templates.m_groups.GetString(text));
    CEmailTemplate back;
    // The list already holds 7 when the stored 3,7,12 is read. Reading adds to the list instead of
    // replacing it: 7 stays at position 1 and is not entered twice, 12 ends at position 3, and the
    // count is 3, not 4.
    back.AddId(7);
    ASSERT_TRUE(templates.ReadEmailTemplate(&back));
    ASSERT_EQ(3, back.m_viewerGroups.GetCount());
    EXPECT_EQ(7, back.m_viewerGroups.GetValueAt(1));
    EXPECT_EQ(12, back.m_viewerGroups.GetValueAt(3));
    EXPECT_STREQ("Escalation", back.m_name.GetCString());
    EXPECT_EQ(1, back.m_htmlFormat);
    EXPECT_EQ(0, back.m_allUsersCanView);
}

TEST_F(MoreTablesTest, DefaultTemplatesAreWrittenOnceAndOnlyRefreshedAfterwards) {
    CCbDbTblEmailTemplate templates;
    CEmailTemplate any;
    // Has to run before Use opens the table: SetTemplate then returns false and logs exactly this
    // one line.
    EXPECT_FALSE(templates.SetTemplate(1, any));
    EXPECT_EQ(std::vector<std::string>{"Could not email template value because database table was not open."},
              log.Texts());
    Use(templates);
    templates.WriteDefaultEmailTemplates();
    EXPECT_EQ(7, templates.CountRecords());
    ASSERT_TRUE(Seek(templates, 7));
    CEmailTemplate closed;
    ASSERT_TRUE(templates.ReadEmailTemplate(&closed));
    EXPECT_STREQ("%DFUS_L% Closed", closed.m_name.GetCString());
    EXPECT_STREQ("%DFUS_L% %DNUM% has been closed", closed.m_subject.GetCString());
    EXPECT_TRUE(closed.m_body.Find("%DFUS_L% %DNUM% was closed on %DATL%.\r\n\r\n%SUMM_L%: %SUMM%\r\n"));
    EXPECT_EQ(1, closed.m_multipleRecipients);
    EXPECT_EQ(1, closed.m_allUsersCanView);

    // Template 7 is still the current row, so these lines change its columns directly. The second
    // WriteDefaultEmailTemplates must keep the user's name, replace the body and add no row to the
    // seven.
    templates.m_name.SetString("Renamed by the user");
    templates.m_template.SetString("old body");
    templates.WriteDefaultEmailTemplates();
    EXPECT_EQ(7, templates.CountRecords());
    ASSERT_TRUE(Seek(templates, 7));
    CAXString text;
    EXPECT_STREQ("Renamed by the user", templates.m_name.GetString(text));
    EXPECT_STRNE("old body", templates.m_template.GetString(text));
}

TEST_F(MoreTablesTest, NotifyRulesAndActions) {
    CCbDbTblNotifyRules rules;
    CCbDbTblRuleActions actions;
    Use(rules);
    Use(actions);
    CNotifyRule rule;
    rule.m_triggerType = 1;
    rule.m_triggerValue = 7;
    rule.m_emailTemplateId = 3;
    rule.m_onlyIfAssigned = 1;
    ASSERT_EQ(1, Store(rules, rule, 12));
    ASSERT_TRUE(Seek(rules, 1));
    CNotifyRule back;
    int32_t owner = 0;
    ASSERT_TRUE(rules.ReadNotifyRuleRecord(&back, owner));
    EXPECT_EQ(12, owner);
    EXPECT_EQ(1, back.m_triggerType);
    EXPECT_EQ(7, back.m_triggerValue);
    EXPECT_EQ(3, back.m_emailTemplateId);
    EXPECT_EQ(1, back.m_onlyIfAssigned);
    EXPECT_STREQ("", back.m_name.GetCString());

    // Both actions name rule 1 but belong to different rule tables. The tag finds rows by rule id
    // alone, so it returns both, and m_ownerTableCode is what tells them apart.
    CRuleAction notify, assign;
    notify.m_ownerTableCode = kNotifyRuleTableCode;
    notify.m_ownerRuleId = 1;
    notify.m_text.Assign("4 5");
    assign.m_ownerTableCode = kAutoAssignRuleTableCode;
    assign.m_ownerRuleId = 1;
    ASSERT_EQ(1, Store(actions, notify));
    ASSERT_EQ(2, Store(actions, assign));
    EXPECT_EQ((std::vector<int32_t>{1, 2}), RowsFor(actions, actions.m_tagRuleRecId, 1));
    ASSERT_TRUE(Seek(actions, 2));
    CRuleAction read;
    ASSERT_TRUE(actions.ReadRuleActionRecord(&read));
    // The codes are compared as plain numbers, not through the constants used for writing, so a
    // changed constant fails here before it stops matching rows already stored.
    EXPECT_EQ(1633776499, read.m_ownerTableCode);
    EXPECT_STREQ("", read.m_text.GetCString());
    ASSERT_TRUE(Seek(actions, 1));
    ASSERT_TRUE(actions.ReadRuleActionRecord(&read));
    EXPECT_EQ(1853122169, read.m_ownerTableCode);
    EXPECT_STREQ("4 5", read.m_text.GetCString());
}

TEST_F(MoreTablesTest, TaskAssigneeAndDates) {
    CCbDbTblTask tasks;
    Use(tasks);
    CTask task;
    task.m_text.Assign("Write tests");
    task.m_dueDate = CNVDate(2025, 6, 30);
    task.m_priority = 4;
    ASSERT_EQ(1, Store(tasks, task));
    ASSERT_TRUE(Seek(tasks, 1));
    // A task without an assignee stores 0, and reading that row gives a list with the single entry
    // 0 rather than an empty list.
    EXPECT_EQ(0, tasks.m_idAsgToUsr.GetLong());
    CTask back;
    ASSERT_TRUE(tasks.ReadTaskRecord(&back));
    ASSERT_EQ(1, back.m_assignees.GetCount());
    EXPECT_EQ(0, back.m_assignees.GetValueAt(1));
    EXPECT_EQ(0, back.m_dueDate.Compare(CNVDate(2025, 6, 30), true));
    EXPECT_STREQ("Write tests", back.m_text.GetCString());
    EXPECT_EQ(4, back.m_priority);

    task.SetAssignee(9);
    // With a record id set, the write changes row 1 instead of adding one. The object back still
    // holds assignee 0 from the first read, so getting 9 also shows that the reread puts the new
    // assignee in its place.
    task.m_recordId = 1;
    ASSERT_TRUE(tasks.WriteRecordToDatabase(&task, nullptr, 0));
    ASSERT_TRUE(Seek(tasks, 1));
    ASSERT_TRUE(tasks.ReadTaskRecord(&back));
    EXPECT_EQ(9, back.GetAssignee().value_or(-1));
}

TEST_F(MoreTablesTest, ConfigurationKinds) {
    CCbDbTblSystemConfiguration configs;
    Use(configs);
    CSystem system;
    system.m_name.Assign("Build box");
    system.m_further.Assign("Lab 2");
    system.m_printer.m_present = 1;
    system.m_printer.m_text.Assign("LaserJet");
    struct Case {
        int32_t kind;
        int32_t stored;
    } cases[] = {{1, 1}, {2, 2}, {3, 3}, {5, 0}, {-1, 0}};
    for (const Case& c : cases) {
        int32_t id = Store(configs, system, c.kind);
        ASSERT_TRUE(Seek(configs, id));
        EXPECT_EQ(c.stored, configs.m_confType.GetLong()) << c.kind;
    }
    // The current row is the one of the last case, kind -1 stored as 0, so this also shows that an
    // unlisted kind costs none of the columns checked here.
    CSystem back;
    ASSERT_TRUE(configs.ReadSystemRecord(&back));
    EXPECT_STREQ("Build box", back.m_name.GetCString());
    EXPECT_STREQ("Lab 2", back.m_further.GetCString());
    EXPECT_EQ(1, back.m_printer.m_present);
    EXPECT_STREQ("LaserJet", back.m_printer.m_text.GetCString());
}

TEST_F(MoreTablesTest, ProjectPathsAreDeletedThenRecalled) {
    CCbDbTblSCCIProjects paths;
    Use(paths);
    // Rows are appended through the engine calls so that the test itself fixes ids 1 to 3.
    // d4appendStart has to come before the fields are set and d4append after, and d4blank clears
    // what the buffer still holds from the row before.
    for (int32_t id = 1; id <= 3; ++id) {
        ASSERT_EQ(0, d4appendStart(paths.GetDataHandle(), 0));
        d4blank(paths.GetDataHandle());
        paths.m_idRecord.SetLong(id);
        paths.m_projPath.SetString(("$/project" + std::to_string(id)).c_str());
        ASSERT_EQ(0, d4append(paths.GetDataHandle()));
    }
    ASSERT_TRUE(paths.DeleteRecordFromDatabase(2));
    ASSERT_TRUE(paths.DeleteAllProjectPaths());
    EXPECT_EQ(0, paths.CountRecords());
    // Recalled in falling order: 3 finds row 3, then 2 passes over row 1 and takes row 2, although
    // that row had been deleted on its own before. Asking for 4 fails because no row has an id
    // that high.
    EXPECT_TRUE(paths.RecallProjectPath(3));
    EXPECT_TRUE(paths.RecallProjectPath(2));
    EXPECT_EQ(2, paths.CountRecords());
    EXPECT_TRUE(Seek(paths, 2));
    EXPECT_TRUE(Seek(paths, 3));
    EXPECT_FALSE(paths.RecallProjectPath(4));
}

TEST_F(MoreTablesTest, ProjectPathsAreWrittenInPlaceAfterTheirRowIsRecalled) {
    CCbDbTblSCCIProjects paths;
    Use(paths);
    SCCIProjectPathRecord first;
    first.m_path.Assign("$/Ambrix/Server");
    SCCIProjectPathRecord second;
    second.m_path.Assign("$/Ambrix/Client");
    int32_t id = -1;
    ASSERT_TRUE(paths.WriteProjectPath(first, &id));
    first.m_record.m_recordId = id;
    ASSERT_TRUE(paths.WriteProjectPath(second, &id));
    // Without this id the rewrite after the recall would add a third row instead of changing row
    // 2.
    second.m_record.m_recordId = id;
    EXPECT_FALSE(paths.WriteRecordToDatabase(&first.m_record, &id, 0)) << "only through WriteProjectPath";

    // The save pattern: everything deleted, kept paths recalled and rewritten.
    ASSERT_TRUE(paths.DeleteAllProjectPaths());
    // Only the second path is recalled, so the first stays deleted and one row remains.
    // WriteProjectPath then has a live row 2 to write into and gives back id 2, not 3.
    ASSERT_TRUE(paths.RecallProjectPath(second.m_record.m_recordId));
    second.m_path.Assign("$/Ambrix/Desktop");
    ASSERT_TRUE(paths.WriteProjectPath(second, &id));
    EXPECT_EQ(2, id);
    // Reopened so that the checks read what was stored rather than what the row buffer still held.
    paths.CloseTable();
    ASSERT_TRUE(paths.OpenTable(kDbAccessKeep));
    EXPECT_EQ(1, paths.CountRecords());
    ASSERT_TRUE(Seek(paths, 2));
    SCCIProjectPathRecord back;
    ASSERT_TRUE(paths.ReadSCCProjectPathRecord(&back));
    EXPECT_EQ(2, back.m_record.m_recordId);
    EXPECT_STREQ("$/Ambrix/Desktop", back.m_path.GetCString());
    EXPECT_FALSE(paths.ReadSCCProjectPathRecord(nullptr));
}

}  // namespace
