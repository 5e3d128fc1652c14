// A whole conversion of generated version 5.0 folders: the rich scenario read
// back through the server's own database code with its ids kept, the users
// merged into a directory database, and the failures that stop a conversion
// before any defect is written while the old folder stays as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "convert/conversion_test_helpers.h"
#include "messages/directory/ds_password.h"
#include "model/defect.h"
#include "model/defect_filter.h"
#include "model/defect_workflow.h"
#include "model/email_template.h"
#include "model/field_display_name.h"
#include "model/filter.h"
#include "model/filter_list.h"
#include "model/group.h"
#include "model/project_options.h"
#include "model/record_kinds.h"
#include "model/relational_field.h"
#include "model/report.h"
#include "model/rule_manager.h"
#include "model/scc_file.h"
#include "model/task.h"
#include "model/test_config.h"
#include "model/user.h"
#include "testing/old_project_db.h"
#include "testing/run_program.h"
#include "testing/temp_folder.h"

namespace ax::testing {
namespace {

namespace fs = std::filesystem;

// Gives each test an old folder to fill, a new folder to convert into, a directory folder and a
// recording host. A test usually fills a builder, writes it, converts, and then checks two things:
// the lines the host recorded, and what the new folder holds when it is opened again.
class ConversionTest : public ::testing::Test {
protected:
    // The iteration count is set through a free function and so outlives the fixture object. It is
    // lowered here before any password is hashed, which keeps the tests quick, and TearDown sets
    // 60000 again for whatever runs next in the process.
    void SetUp() override {
        SetPasswordHashIterations(1000);
        oldFolder = temp.PathOf("old");
        newFolder = temp.PathOf("new");
        directoryFolder = temp.PathOf("directory");
    }
    void TearDown() override { SetPasswordHashIterations(60000); }

    // A user the directory database knows before the conversion.
    void AddDirectoryUser(const char* login, const char* first, const char* last, const char* password) {
        CDirectoryServerDB directory;
        ASSERT_TRUE(directory.Initialize(directoryFolder.c_str(), false, true));
        CNVUser known;
        known.LoginName = login;
        known.FirstName = first;
        known.LastName = last;
        known.Password = password;
        // EXPECT and not ASSERT, so that a failed save still reaches the two closing calls below.
        // The tables are closed here because the conversion opens the same directory folder
        // afterwards.
        EXPECT_NE(directory.SaveUserRecord(known), -1);
        directory.CloseDatabaseTables();
        directory.UnitializeDatabaseTables();
    }
    // Writes the builder's folder; false with the reason recorded.
    void Write(OldProjectBuilder& builder) {
        // A failing ASSERT leaves this helper and not the calling test, which goes on with its
        // next statement. The first failure reported is therefore the one to read, as later ones
        // may only follow from it.
        std::string why;
        ASSERT_TRUE(builder.Write(&why)) << why;
    }
    // Replaces the old folder's DEFECTS table by these rows, written by
    // python3-dbf: each row a JSON object of column names and values.
    void WriteDefectsWithDbf(const std::vector<std::string>& rows) {
        std::string json = "[";
        // The size is 1 while the text holds just the opening bracket, so the first row gets no
        // comma and every later one does: rows a and b become [a,b].
        for (const std::string& row : rows) json += (json.size() > 1 ? "," : "") + row;
        json += "]";
        std::string out, err;
        // AX_TESTDATA must be a string literal, because it is joined to the script's name at
        // compile time. The rows travel as one program argument, and the script's error output
        // becomes the failure message.
        ASSERT_EQ(RunProgram({"/usr/bin/python3", AX_TESTDATA "/dbf_defects.py", oldFolder, json}, &out, &err), 0)
            << err;
    }
    // A DEFECTS row of the minimal project with the record id, number and the further members given.
    static std::string DefectRow(int32_t id, int64_t number, const std::string& more = "") {
        // The further members are pasted in before the closing brace, so a non-empty text must
        // begin with a comma, as in ", \"idType\": 999". The summary is made from the record id
        // and not from the number: id 5 with number 12 is still called "Defect 5".
        return "{\"idRecord\": " + std::to_string(id) + ", \"DefectNum\": " + std::to_string(number) +
               ", \"Summary\": \"Defect " + std::to_string(id) +
               "\", \"idType\": 1, \"Status\": 1, \"idEnterBy\": 1, \"dateEnter\": \"2004-02-03 00:00:00\"" +
               more + "}";
    }
    // The converted defects by record id.
    std::map<int32_t, std::unique_ptr<CDefect>> ConvertedDefects() {
        // The map holds clones because the project and the defect list are local and end with this
        // function. Should two defects come back with one record id, the later replaces the
        // earlier, so a test that cares about this compares the size of the map.
        std::map<int32_t, std::unique_ptr<CDefect>> byId;
        OpenedProject project(newFolder);
        // A function that returns a value cannot use gtest's ASSERT macros, so failures here are
        // recorded with EXPECT and the function goes on.
        EXPECT_TRUE(project.ok);
        CDefectList defects;
        EXPECT_TRUE(project.db.ReadAllDefectsIntoDefectList(&defects, &project.workflow));
        for (int32_t i = 1; i <= defects.GetCount(); ++i)
            byId[defects.GetDefect(i)->m_recordId].reset(static_cast<CDefect*>(defects.GetDefect(i)->Clone()));
        return byId;
    }
    // Compares whole lines, with the prefix and line end that AddConversionLogMessage adds. A
    // warning with one differing character counts as 0, and one logged twice counts as 2, so tests
    // expect exactly 1.
    int WarningsLogged(const std::string& text) const {
        return static_cast<int>(std::count(host.lines.begin(), host.lines.end(), "Warning: " + text + "\r\n"));
    }

    // The three folder paths lie side by side under this one temporary folder; SetUp derives them
    // from it.
    TempFolder temp{"ax_convert"};
    std::string oldFolder, newFolder, directoryFolder;
    // gtest makes a new fixture object for every test, so the recorded lines, the dialog counters
    // and the prepared answers start fresh each time.
    RecordingConversionHost host;
};

// Walks through the record kinds of one converted project in turn. The checks lean on one another
// only where an ASSERT stands before a dereference, so a wrong value in one part still lets the
// later parts report theirs.
TEST_F(ConversionTest, TheRichProjectConvertsAndEveryRecordReadsBackWithItsIds) {
    OldProjectBuilder builder(oldFolder);
    // Carries ids and login data of the rows that were filled in, so the checks below can compare
    // with those and need not repeat the builder's numbers.
    const RichOldProject rich = FillRichOldProject(builder);
    Write(builder);

    const ConversionOutcome outcome = ConvertOldProject(oldFolder, newFolder, directoryFolder, host);
    // Without an opened old folder and a created project there is nothing to read back, hence
    // ASSERT. The two later results use EXPECT, so that the checks on the records still run and
    // show what went wrong.
    ASSERT_TRUE(outcome.opened) << host.AllLines();
    ASSERT_TRUE(outcome.created) << host.AllLines();
    EXPECT_TRUE(outcome.converted) << host.AllLines();
    EXPECT_TRUE(outcome.attachments) << host.AllLines();
    // The warning of the one custom date that does not parse.
    EXPECT_TRUE(host.Logged("Warning: Unable to convert custom date format"));

    // Opening the new folder afresh makes the checks see what was written to it, not what the
    // converter still held in memory.
    OpenedProject project(newFolder);
    ASSERT_TRUE(project.ok);

    // Options: the old creation date and the hours fields of the new workflow.
    CAXDbOptions options;
    ASSERT_TRUE(project.db.ReadAXDbOptions(options));
    EXPECT_STREQ(options.m_projectName.GetCString(), "Rich");
    CAXString created;
    options.m_creationDate.FormatStamp(created);
    // A stamp is the date in eight digits followed directly by the time. "1999070809:10:11"
    // therefore reads as 1999-07-08 at 09:10:11, with no separator between the day and the hour.
    EXPECT_STREQ(created.GetCString(), "1999070809:10:11");
    ASSERT_EQ(options.GetActualHoursFields().GetCount(), 1);
    // A field of an event is addressed by one number: the event definition's id times 65536 plus
    // the part within the event. An event id of 7 with part 4 would give 458756. The ids are
    // looked up by name, since the test does not rely on fixed ids for the new workflow.
    EXPECT_EQ(options.GetActualHoursFields().GetValueAt(1), project.EventId("Fix") * 65536 + 4);
    EXPECT_EQ(options.GetEstimatedHoursFields().GetValueAt(1), project.EventId("Estimate") * 65536 + 4);
    // The old project used release to testing and customer verification.
    EXPECT_EQ(project.workflow.FindState(project.StateId("Released to Testing"))->m_Active, 1);
    EXPECT_EQ(project.workflow.FindState(project.StateId("Needs Customer Verification"))->m_Active, 1);

    // Defects keep their ids, numbers and stamps; the deleted one is not converted.
    CDefectList defects;
    ASSERT_TRUE(project.db.ReadAllDefectsIntoDefectList(&defects, &project.workflow));
    ASSERT_EQ(defects.GetCount(), 3);
    std::map<int32_t, CDefect*> byId;
    // The map only points into the list, so the list must live as long as the map is used. List
    // positions run from 1 to GetCount().
    for (int32_t i = 1; i <= defects.GetCount(); ++i) byId[defects.GetDefect(i)->m_recordId] = defects.GetDefect(i);
    // This must come before the uses of byId[...] below: operator[] on a missing id would insert a
    // null pointer, and the test would crash instead of failing.
    for (int32_t id : rich.defectIds) ASSERT_EQ(byId.count(id), 1u) << id;
    EXPECT_EQ(byId.count(rich.deletedDefectId), 0u);
    CDefect& first = *byId[1];
    EXPECT_EQ(first.m_number, 101);
    EXPECT_STREQ(first.m_summary.GetCString(), "Crash when saving");
    EXPECT_EQ(first.m_createdBy, rich.aliceId);
    CAXString stamp;
    first.m_dateCreated.FormatStamp(stamp);
    EXPECT_STREQ(stamp.GetCString(), "2004030108:30:00");
    EXPECT_STREQ(first.m_workaround.GetCString(), "Save twice");
    EXPECT_EQ(first.m_notifyList.GetCount(), 2);

    // Six events of defect 1 (the deleted comment is not among them), in date order.
    ASSERT_EQ(first.GetEventCount(), 6);
    // Event positions also start at 1. The checks look at this defect's events by position, so a
    // comment wrongly kept or a changed date order shows up as a different definition id at one of
    // them.
    EXPECT_EQ(first.GetEventAt(1)->m_definitionId, project.EventId("Assign"));
    EXPECT_EQ(first.GetEventAt(1)->m_byUser, rich.aliceId);
    EXPECT_EQ(first.GetEventAt(1)->m_assignees.GetValueAt(1), rich.bobId);
    const CNVEvent* fix = first.GetEventAt(3);
    EXPECT_EQ(fix->m_definitionId, project.EventId("Fix"));
    EXPECT_DOUBLE_EQ(fix->m_timeSpent, 3.0);
    EXPECT_EQ(fix->m_resultState, project.StateId("Closed (Fixed)"));
    const CAXFieldDefinitionList* none = nullptr;
    (void)none;
    CAXFieldDefinitionList fields;
    ASSERT_TRUE(project.db.ReadFieldDefinitionList(&fields));
    // Finds the field definition by record kind, event id and part, then asks the event for the
    // value stored under that definition's record id. The two placeholder texts tell a definition
    // that was never created from a value that was never stored.
    auto eventValue = [&](const CNVEvent* event, const char* eventName, int16_t part) {
        const CAXFieldDefinition* field = fields.Find(kRecordKindDefect, project.EventId(eventName), part);
        if (field == nullptr) return std::string("<no field>");
        const char* text = event->m_customValues.GetValueText(field->m_recordId);
        return std::string(text != nullptr ? text : "<no value>");
    };
    EXPECT_EQ(eventValue(fix, "Fix", 301), "F");  // AffDoc false, as 5.0's conversion writes it
    EXPECT_EQ(eventValue(fix, "Fix", 302), "Y");
    EXPECT_EQ(eventValue(fix, "Fix", 304), "1.1");
    // The fixed resolution names the new item of the old FLDFXRES value 2.
    const CAXFieldDefinition* fixResolution = fields.Find(kRecordKindDefect, project.EventId("Fix"), 303);
    ASSERT_NE(fixResolution, nullptr);
    ASSERT_NE(fixResolution->m_valueList, nullptr);
    // The new list's ids are not known in advance, so the id is looked up by name. It is checked
    // against 0 first, or a name that was not found could agree with an equally empty event value.
    const int32_t documentation = fixResolution->FindValueIdByName(CAXString("Documentation"));
    EXPECT_NE(documentation, 0);
    EXPECT_EQ(eventValue(fix, "Fix", 303), std::to_string(documentation));
    const CNVEvent* estimate = first.GetEventAt(2);
    // The promised date has no time of day in the expected stamp: eight digits for 2004-03-20,
    // then midnight.
    EXPECT_EQ(eventValue(estimate, "Estimate", 302), "2004032000:00:00");
    EXPECT_STREQ(first.GetEventAt(4)->m_releaseText.GetCString(), "1.1");
    const CNVEvent* close = first.GetEventAt(6);
    EXPECT_EQ(close->m_resultState, project.StateId("Closed"));
    // Both "Duplicate" resolutions map to the first new item of that name.
    const CAXFieldDefinition* closeResolution = fields.Find(kRecordKindDefect, project.EventId("Force Close"), 301);
    ASSERT_NE(closeResolution, nullptr);
    EXPECT_EQ(eventValue(close, "Force Close", 301),
              std::to_string(closeResolution->FindValueIdByName(CAXString("Duplicate"))));
    // The state stored with the defect has to agree with the result of its last event, checked
    // just above. The initial state is kept apart from it and stays what it was before any event.
    EXPECT_EQ(first.m_stateId, project.StateId("Closed"));
    EXPECT_EQ(first.m_initialStateId, project.StateId("Open"));

    // Defect 2: a customer release and a customer verification that needs the customer.
    CDefect& second = *byId[2];
    ASSERT_EQ(second.GetEventCount(), 3);
    // An event without assignees is legal and must come back with an empty list, not with a
    // placeholder user.
    EXPECT_EQ(second.GetEventAt(1)->m_assignees.GetCount(), 0);
    EXPECT_EQ(second.GetEventAt(2)->m_definitionId, project.EventId("Release to Customer Testing"));
    EXPECT_EQ(second.GetEventAt(3)->m_definitionId, project.EventId("Customer Verify"));
    EXPECT_EQ(second.GetEventAt(3)->m_resultState, project.StateId("Needs Customer Verification"));
    EXPECT_EQ(byId[4]->GetEventAt(1)->m_resultState, project.StateId("Open (Re-Opened)"));

    // Custom values: the pop-up value, the date as a stamp, the bad date emptied.
    const CAXFieldDefinition* platform = fields.Find(kRecordKindDefect, 0, 301);
    // Event id 0 asks for the defect's own custom fields. The same part numbers with an event's
    // id, such as 301 for Fix above, name quite different fields.
    const CAXFieldDefinition* due = fields.Find(kRecordKindDefect, 0, 302);
    const CAXFieldDefinition* ticket = fields.Find(kRecordKindDefect, 0, 310);
    ASSERT_NE(platform, nullptr);
    ASSERT_NE(due, nullptr);
    ASSERT_NE(ticket, nullptr);
    // The code follows from the part number less 300, in two digits: part 301 gives Z_CF01 and
    // part 310 gives Z_CF10.
    EXPECT_STREQ(platform->m_WebCode.GetCString(), "Z_CF01");
    EXPECT_STREQ(ticket->m_WebCode.GetCString(), "Z_CF10");
    ASSERT_NE(platform->m_valueList, nullptr);
    EXPECT_EQ(platform->m_valueList->GetCount(), 2);
    // The pop-up item keeps its id 7, and the defect stores that id as text. If the item were
    // renumbered, the stored "7" would name another item or none, so both sides are checked.
    EXPECT_EQ(platform->FindValueIdByName(CAXString("Linux")), 7);
    EXPECT_STREQ(first.m_customValues.GetValueText(platform->m_recordId), "7");
    EXPECT_STREQ(first.m_customValues.GetValueText(due->m_recordId), "2004050600:00:00");
    const char* badDate = second.m_customValues.GetValueText(due->m_recordId);
    // A date that could not be converted may be stored as no value or as an empty one; the test
    // accepts both.
    EXPECT_TRUE(badDate == nullptr || *badDate == '\0');
    EXPECT_STREQ(second.m_customValues.GetValueText(ticket->m_recordId), "T-77");

    // Reported-by record, its attachment (the file copied), history and source file.
    ASSERT_EQ(first.GetReportedByCount(), 1);
    const CReportedByRecord* found = first.GetReportedByAt(1);
    EXPECT_EQ(found->m_recordId, 11);
    EXPECT_EQ(found->m_foundBy, rich.customerId);
    EXPECT_STREQ(found->m_steps.GetCString(), "Open, save");
    ASSERT_EQ(found->GetAttachmentCount(), 1);
    EXPECT_EQ(found->GetAttachmentAt(1)->m_recordId, 21);
    EXPECT_STREQ(found->GetAttachmentAt(1)->m_archivedName.GetCString(), "A0000021.dat");
    // The attachment record and its file are converted separately, so the file's content is
    // compared as well. It keeps its archived name in the new project's Attach folder.
    std::ifstream copied(newFolder + "/Attach/A0000021.dat");
    std::string copiedText((std::istreambuf_iterator<char>(copied)), std::istreambuf_iterator<char>());
    EXPECT_EQ(copiedText, "crash trace");
    ASSERT_EQ(first.GetHistoryCount(), 1);
    EXPECT_EQ(first.GetHistoryAt(1)->m_recordId, 31);
    ASSERT_EQ(first.GetSCCFileCount(), 1);
    EXPECT_EQ(first.GetSourceFileAt(1)->m_recordId, 41);
    EXPECT_STREQ(first.GetSourceFileAt(1)->m_version.GetCString(), "1.7");

    // The filter: rows in the old order, restriction texts parsed.
    CDefectFilterList filters;
    ASSERT_TRUE(project.db.ReadAllFiltersIntoFilterList(&filters));
    ASSERT_EQ(filters.GetCount(), 1);
    // The list hands out a base type. dynamic_cast gives null for a missing item and for one of
    // another type, so the ASSERT that follows covers both.
    auto* filter = dynamic_cast<CFilter*>(filters.GetItem(1));
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->m_recordId, 1);
    ASSERT_EQ(filter->GetRowCount(), 2);
    auto* items = dynamic_cast<CItemsRestriction*>(filter->GetRow(1)->m_restriction);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->m_fieldId, 6);  // the old status field 4
    // A status without a counterpart is not dropped: it keeps its place in the list as 0, which is
    // why three ids are expected although only two name a state.
    ASSERT_EQ(items->GetItemIds().GetCount(), 3);
    EXPECT_EQ(items->GetItemIds().GetValueAt(1), project.StateId("Open"));
    EXPECT_EQ(items->GetItemIds().GetValueAt(2), project.StateId("Fixed"));
    EXPECT_EQ(items->GetItemIds().GetValueAt(3), 0);  // old status 7 has no state
    auto* contains = dynamic_cast<CStringContainsRestriction*>(filter->GetRow(2)->m_restriction);
    ASSERT_NE(contains, nullptr);
    EXPECT_STREQ(contains->m_search.GetCString(), "abc,def");
    EXPECT_EQ(contains->m_not, 1);

    // Reports of all four kinds with their charts and formats.
    CReportList reports;
    // The four readers fill the same list one after another, so the count of 4 is checked after
    // the last of them.
    ASSERT_TRUE(project.db.ReadAllDetailReportsIntoReportList(&reports));
    ASSERT_TRUE(project.db.ReadAllDistribReportsIntoReportList(&reports));
    ASSERT_TRUE(project.db.ReadAllListReportsIntoReportList(&reports));
    ASSERT_TRUE(project.db.ReadAllTrendReportsIntoReportList(&reports));
    ASSERT_EQ(reports.GetCount(), 4);
    std::map<int32_t, CReport*> reportById;
    // The reports are looked up by record id, so the test does not depend on the order in which
    // the readers return them.
    for (int32_t i = 1; i <= reports.GetCount(); ++i) reportById[reports.GetReport(i)->m_recordId] = reports.GetReport(i);
    auto* detail = dynamic_cast<CDetailReport*>(reportById[1]);
    ASSERT_NE(detail, nullptr);
    // Sorting by a field of an event uses the same combined number as above, here part 303 of the
    // Fix event, its resolution. The list columns, column formats and trend fields below are
    // checked against the same number.
    EXPECT_EQ(detail->m_sorting.m_primaryField, project.EventId("Fix") * 65536 + 303);
    EXPECT_EQ(detail->m_sorting.m_primaryOrder, 1);
    EXPECT_EQ(detail->m_sorting.m_secondaryOrder, 2);
    auto* distribution = dynamic_cast<CDistribReport*>(reportById[2]);
    ASSERT_NE(distribution, nullptr);
    EXPECT_EQ(distribution->m_userAction, 101);  // grouping code 2
    EXPECT_EQ(distribution->m_reportByField, 6);  // counted-field code 1
    ASSERT_EQ(distribution->m_charts.GetCount(), 1);
    EXPECT_EQ(distribution->m_charts.GetChart(1)->m_recordId, 51);
    // The page sizes come from columns 53 characters wide, as the old format declares them.
    EXPECT_EQ(distribution->m_recordsPerPage, 25);
    auto* list = dynamic_cast<CListReport*>(reportById[3]);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->m_columns.GetCount(), 3);
    EXPECT_EQ(list->m_columns.GetValueAt(2), project.EventId("Fix") * 65536 + 303);
    ASSERT_EQ(list->m_columnFormats.GetCount(), 1);
    EXPECT_EQ(list->m_columnFormats.GetFormat(1)->m_fieldId, project.EventId("Fix") * 65536 + 303);
    EXPECT_EQ(list->m_recordsPerPage, 40);
    auto* trend = dynamic_cast<CTrendReport*>(reportById[4]);
    ASSERT_NE(trend, nullptr);
    EXPECT_EQ(trend->m_eventToReport, project.StateId("Fixed"));
    EXPECT_EQ(trend->m_secondField, project.EventId("Fix") * 65536 + 303);  // index 26 is field 7
    ASSERT_EQ(trend->m_charts.GetCount(), 1);
    // The chart's data providers hold states here, so they too must have been translated to the
    // ids of the new workflow.
    EXPECT_EQ(trend->m_charts.GetChart(1)->m_dataProviders.GetValueAt(1), project.StateId("Open"));
    EXPECT_EQ(trend->m_recordsPerPage, 15);

    // Users and customers: global users linked by login name, no password kept.
    CUserList users;
    ASSERT_TRUE(project.db.ReadAllUsersIntoUserList(&users, nullptr));
    ASSERT_EQ(users.GetCount(), 3);
    // Null when the id is missing and also when the record is not a CUser, so one ASSERT covers
    // both before the fields are read.
    const CUser* alice = dynamic_cast<CUser*>(users.FindById(rich.aliceId));
    ASSERT_NE(alice, nullptr);
    EXPECT_STREQ(alice->LoginName.GetCString(), "alice");
    EXPECT_EQ(alice->IsGlobal, 1);
    const CUser* customer = dynamic_cast<CUser*>(users.FindById(rich.customerId));
    ASSERT_NE(customer, nullptr);
    // A customer stays local to the project, while a user with a login was linked to the directory
    // above. The two flags are independent, so both are checked.
    EXPECT_EQ(customer->IsGlobal, 0);
    EXPECT_EQ(customer->IsCustomer, 1);
    ASSERT_NE(customer->GetTestConfig(), nullptr);
    EXPECT_STREQ(customer->GetTestConfig()->m_name.GetCString(), "Customer box");

    // Groups: the event right became a denied event, field security kept.
    CUserGroupList groups;
    ASSERT_TRUE(project.db.ReadAllUserGroupsIntoUserGroupList(&groups));
    auto* developers = dynamic_cast<CUserGroup*>(groups.FindById(1));
    ASSERT_NE(developers, nullptr);
    // IndexOfValue gives a position that starts at 1, and 0 when the value is absent. "Not 0" thus
    // means denied and "equal to 0" means not denied.
    EXPECT_EQ(developers->GetEvtDenied().IndexOfValue(project.EventId("Assign")) != 0, true);
    EXPECT_EQ(developers->GetCommDenied().IndexOfValue(31), 0);
    EXPECT_NE(developers->GetCommDenied().IndexOfValue(130), 0);  // right 3 brings 130
    EXPECT_EQ(developers->GetFieldSec().GetCount(), 2);

    // Relationships, project path, labels, the task, the template.
    CRelationalFieldRecordList relationships;
    ASSERT_TRUE(project.db.ReadFieldRelationshipsIntoList(&relationships));
    ASSERT_EQ(relationships.GetCount(), 1);
    EXPECT_EQ(relationships.GetRecord(1)->GetRuleCount(), 2);
    SCCIProjectPathRecordList paths;
    ASSERT_TRUE(project.db.ReadSCCIProjectPathsIntoList(&paths));
    ASSERT_EQ(paths.GetCount(), 1);
    EXPECT_EQ(paths.GetPath(1)->m_record.m_recordId, 1);
    CFieldDisplayNameList names;
    ASSERT_TRUE(project.db.ReadAllFieldDisplayNamesIntoList(&names));
    // FindText gives a pointer that is null when no name is stored, so it is tested before the
    // text is read.
    ASSERT_NE(names.FindText(26001), nullptr);
    EXPECT_STREQ(names.FindText(26001)->GetCString(), "Issue");
    CTaskList tasks;
    ASSERT_TRUE(project.db.ReadAllTasksIntoTaskList(&tasks));
    ASSERT_EQ(tasks.GetCount(), 1);
    CEmailTemplateList templates;
    ASSERT_TRUE(project.db.ReadEmailTemplates(&templates));
    // The loop skips every template but number 1. Without this flag the test would pass when that
    // template is missing, since no check inside the loop would run.
    bool rewritten = false;
    for (int32_t i = 1; i <= templates.GetCount(); ++i) {
        auto* emailTemplate = dynamic_cast<CEmailTemplate*>(templates.GetItem(i));
        if (emailTemplate == nullptr || emailTemplate->m_recordId != 1) continue;
        // The word PASSBOOK and the Z_ASSB without percent signs are traps: a rewriting that
        // replaced letters inside words, or outside the percent signs, would alter them and fail
        // this comparison.
        EXPECT_STREQ(emailTemplate->m_body.GetCString(), "By %Z_ASSB% on %Z_ASSD%; PASSBOOK and Z_ASSB stay.");
        EXPECT_EQ(emailTemplate->m_viewerGroups.GetCount(), 2);
        rewritten = true;
    }
    EXPECT_TRUE(rewritten);

    // Notification rules of alice and the project's auto-assignment rules.
    CNotifyRulesManager notify;
    // Rule lists are found by trigger and state. A trigger without a state is looked up with 0,
    // while the state change needs the new workflow's id of the state.
    ASSERT_TRUE(project.db.ReadNotifyRulesManagerFor(notify, rich.aliceId));
    EXPECT_NE(notify.FindRuleList(kTriggerAssigned, 0), nullptr);
    EXPECT_NE(notify.FindRuleList(kTriggerStateChange, project.StateId("Closed")), nullptr);
    CAutoAssignRulesManager assign;
    ASSERT_TRUE(project.db.ReadAutoAssignRules(assign));
    CFilterRuleList* added = assign.FindRuleList(kTriggerStateChange, project.StateId("Open"));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetCount(), 1);
    // The fix default kept the assignment: the Fix event now does.
    EXPECT_EQ(project.workflow.FindEvent(project.EventId("Fix"))->m_AssignEff, kAssignUnchanged);
}

// The converted reports keep their ids and the report ids (RPIDS) name
// each: reports the project adds afterwards take ids above them, and adding,
// reading and deleting those leaves the converted ones, charts and formats
// as they were.
TEST_F(ConversionTest, NewReportsOfAConvertedProjectTakeFreshIdsAndLeaveTheConvertedOnesAlone) {
    OldProjectBuilder builder(oldFolder);
    FillRichOldProject(builder);
    Write(builder);
    ASSERT_TRUE(ConvertOldProject(oldFolder, newFolder, directoryFolder, host).converted) << host.AllLines();
    // Reduces each report to a short text, its name with the number of its charts or column
    // formats, so that whole projects can be compared as maps. A lost chart changes the text even
    // though the report itself is still there.
    const auto converted = [](CAmbrixDatabase& db) {
        CReportList reports;
        // The && stops at the first reader that fails, so one failure is recorded and the map
        // lacks the kinds after it.
        EXPECT_TRUE(db.ReadAllDetailReportsIntoReportList(&reports) && db.ReadAllDistribReportsIntoReportList(&reports) &&
                    db.ReadAllListReportsIntoReportList(&reports) && db.ReadAllTrendReportsIntoReportList(&reports));
        std::map<int32_t, std::string> byId;
        for (int32_t i = 1; i <= reports.GetCount(); ++i) {
            CReport* report = reports.GetReport(i);
            std::string text = report->m_name.GetCString();
            if (auto* graphing = dynamic_cast<CGraphingReport*>(report))
                text += " charts " + std::to_string(graphing->m_charts.GetCount());
            if (auto* list = dynamic_cast<CListReport*>(report))
                text += " formats " + std::to_string(list->m_columnFormats.GetCount());
            byId[report->m_recordId] = text;
        }
        return byId;
    };
    std::map<int32_t, std::string> before;
    {
        // This project is opened in a block of its own, so it is gone before the folder is opened
        // again below. The last comparison then sees the state on disk.
        OpenedProject project(newFolder);
        ASSERT_TRUE(project.ok);
        before = converted(project.db);
        ASSERT_EQ(before.size(), 4u);
        // A std::map is sorted by key, so the last entry has the highest report id. The size check
        // before it makes sure there is a last entry.
        const int32_t highest = before.rbegin()->first;
        CDetailReport detail;
        detail.m_name = "New details";
        const int32_t detailId = project.db.SaveReportRecord(&detail);
        EXPECT_GT(detailId, highest);
        CListReport list;
        list.m_name = "New list";
        const int32_t listId = project.db.SaveReportRecord(&list);
        EXPECT_GT(listId, detailId);
        // The expected state is the old map plus the two new reports. Comparing whole maps catches
        // a converted report that was overwritten, as well as a chart or format that was attached
        // to the wrong report.
        auto withNew = before;
        withNew[detailId] = "New details";
        // The number of formats is taken from the report that was saved, so the test assumes
        // nothing about how many a new list report starts with.
        withNew[listId] = "New list formats " + std::to_string(list.m_columnFormats.GetCount());
        EXPECT_EQ(converted(project.db), withNew);
        ASSERT_TRUE(project.db.DeleteReportRecord(listId));
        ASSERT_TRUE(project.db.DeleteReportRecord(detailId));
    }
    OpenedProject reopened(newFolder);
    ASSERT_TRUE(reopened.ok);
    EXPECT_EQ(converted(reopened.db), before);
}

// A memo reference past the end of the old memo file (written into the
// old data file byte by byte): the value converts empty, and the notes say
// which table, record and field it was.
TEST_F(ConversionTest, AMemoPastTheEndOfItsFileConvertsEmptyWithAWarningNamingTableRecordAndField) {
    OldProjectBuilder builder(oldFolder);
    FillRichOldProject(builder);
    Write(builder);
    const std::string dataPath = oldFolder + "/DEFECTS.AXT";
    std::string data = Slurp(dataPath);
    ASSERT_GT(data.size(), 32u);
    // Reads two bytes, low byte first: 41 03 gives 0x0341, which is 833. The casts to uint8_t are
    // needed because a char of 0x80 or above may be negative and would spoil the result with set
    // high bits.
    const auto le16 = [&](size_t at) { return size_t(uint8_t(data[at])) | size_t(uint8_t(data[at + 1])) << 8; };
    const size_t headerLength = le16(8);
    const size_t rowLength = le16(10);
    // The xBase column descriptors: name, type, width; a row holds the deletion flag and then the columns.
    size_t offset = 1, idAt = 0, idWidth = 0, memoAt = 0, memoWidth = 0;
    // Column descriptors are 32 bytes each and start right after the 32-byte table header. The
    // list ends at the 0x0D mark; the header length is a second limit, so a missing mark cannot
    // lead the loop into the rows.
    for (size_t at = 32; at + 32 <= headerLength && data[at] != '\x0d'; at += 32) {
        // The name is padded with zero bytes, so building the string from a C string stops at its
        // end.
        const std::string name(data.c_str() + at);
        const size_t width = uint8_t(data[at + 16]);
        if (name == "idRecord") {
            idAt = offset;
            idWidth = width;
        }
        if (name == "Workaround") {
            memoAt = offset;
            memoWidth = width;
        }
        // Every column moves the offset, including those that are not looked for. After the
        // deletion flag at 0, a first column of width 10 takes 1 to 10, and the next one starts at
        // 11.
        offset += width;
    }
    // A memo reference is stored either as a 4-byte number or as 10 characters of text. The patch
    // below handles these two forms, so any other width stops the test here.
    ASSERT_TRUE(idWidth > 0 && (memoWidth == 4 || memoWidth == 10));
    // For blocks of 64 bytes or more this block number lies beyond the file. A file of 6400 bytes
    // gives 100 + 1000 = 1100, and block 1100 would start at byte 70400 or later.
    const uint32_t pastTheEnd = uint32_t(fs::file_size(oldFolder + "/DEFECTS.FPT") / 64 + 1000);
    bool patched = false;
    // Visits whole rows only. The single end-of-file byte after the last row is shorter than a row
    // and so is never read as a record id.
    for (size_t row = headerLength; row + rowLength <= data.size(); row += rowLength) {
        // The id is right-aligned text; std::stol skips the spaces in front of it.
        if (std::stol(data.substr(row + idAt, idWidth)) != 1) continue;
        if (memoWidth == 4) {
            // Low byte first: block 1100 is 0x044C and is written as 4C 04 00 00.
            for (int i = 0; i < 4; ++i) data[row + memoAt + i] = char((pastTheEnd >> (8 * i)) & 0xFF);
        } else {
            const std::string text = std::to_string(pastTheEnd);
            // Right-aligned with spaces to exactly 10 characters, so 1100 gets six spaces in
            // front. The replacement must keep the width, or every later column and row would
            // shift.
            data.replace(row + memoAt, 10, std::string(10 - text.size(), ' ') + text);
        }
        patched = true;
        break;
    }
    // If record 1 were not found, the file would be undamaged and the test would examine nothing.
    ASSERT_TRUE(patched);
    // The stream is a temporary that ends with this statement, so the file is flushed and closed
    // before the conversion opens it.
    std::ofstream(dataPath, std::ios::binary | std::ios::trunc) << data;

    ASSERT_TRUE(ConvertOldProject(oldFolder, newFolder, directoryFolder, host).converted) << host.AllLines();
    const std::string warning =
        "Warning: The memo field Workaround of record 1 in the DEFECTS table cannot be read and was converted empty:";
    // Only the beginning of the line is compared, since the reason after the colon is not fixed by
    // this test. Exactly one line must match: the other records' memos must not be reported.
    EXPECT_EQ(std::count_if(host.lines.begin(), host.lines.end(),
                            [&](const std::string& line) { return line.rfind(warning, 0) == 0; }),
              1)
        << host.AllLines();
    OpenedProject project(newFolder);
    ASSERT_TRUE(project.ok);
    CDefectList defects;
    ASSERT_TRUE(project.db.ReadAllDefectsIntoDefectList(&defects, &project.workflow));
    const CDefect* first = static_cast<const CDefect*>(defects.FindById(1));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->m_workaround.IsEmpty());
}

// Cells that no old program wrote so (each written byte by byte into one
// row): each converts empty with a warning naming table, record and field,
// and no damaged number becomes another record's; a row whose own record id
// is damaged is left out with a warning. One conversion serves every case.
TEST_F(ConversionTest, DamagedCellsConvertEmptyWithAWarningNamingTableRecordAndField) {
    struct Case {
        const char* name;
        const char* table;
        int32_t id;  // the damaged row's record id
        const char* column;
        std::string bytes;   // the cell as it stands
        const char* reason;  // the warning's last line
    };
    // Each text has the full width of its cell, such as 10 characters for a defect number, with
    // the spaces that align it to the right; the reasons quote the value without those spaces. The
    // time case passes its length of 8 because its bytes include zeros, where a plain C string
    // would end.
    const Case cases[] = {
        {"a defect number with letters", "DEFECTS", 1003, "DefectNum", "     12ab*", "\"12ab*\" is not a number"},
        {"a defect number beyond 32 bits", "DEFECTS", 1004, "DefectNum", "3000000000",
         "\"3000000000\" is out of the range of a whole number"},
        {"a defect number with a fraction", "DEFECTS", 1005, "DefectNum", "      12.5",
         "\"12.5\" is not a whole number"},
        {"a date of 0xFF bytes", "DEFECTS", 1006, "dateCreate", std::string(8, '\xFF'),
         "the bytes FF FF FF FF FF FF FF FF are no date and time"},
        {"a time past the end of its day", "DEFECTS", 1007, "dateEnter",
         std::string("\x8C\x8B\x25\x00\x00\x5C\x26\x05", 8),
         "the bytes 8C 8B 25 00 00 5C 26 05 are no date and time"},
        {"an event of a damaged defect reference", "COMMENT", 7, "idDefRec", "       12x", "\"12x\" is not a number"},
        {"a logical of another letter", "USERS", 2, "BetaSite", "X", "\"X\" is not a logical value"},
    };
    // Each row with the damage of its cases, written over its cells.
    auto damaged = [&](const char* table, OldRow row) {
        // The record id is read back from the row, so a row must have it set as a readable number
        // before it is passed in. The row with the damaged record id is therefore added without
        // this helper.
        const int32_t id = std::stoi(row.Values().at("idRecord"));
        // The sound value was set first and is replaced by the raw bytes here, so each damaged row
        // differs from a good one in the named cell alone.
        for (const Case& c : cases)
            if (std::string(c.table) == table && c.id == id) row.SetRaw(c.column, c.bytes);
        return row;
    };
    OldProjectBuilder builder(oldFolder);
    FillMinimalOldProject(builder);
    OldRow beta;
    beta.Set("idRecord", 2).Set("Active", "T").Set("FirstName", "Beta").Set("LastName", "Site").Set("BetaSite", "T");
    builder.AddRow("USERS", damaged("USERS", beta));
    // Defect 12 is the one whose number the damaged cells must not take.
    for (int32_t id : {12, 1003, 1004, 1005, 1006, 1007})
        builder.AddRow("DEFECTS", damaged("DEFECTS", OldRow()
                                                         .Set("idRecord", id)
                                                         .Set("DefectNum", id)
                                                         .Set("Summary", "Defect " + std::to_string(id))
                                                         .Set("Status", 1)
                                                         .Set("idType", 1)
                                                         .Set("idEnterBy", 1)
                                                         .SetDate("dateCreate", 2004, 2, 3)
                                                         .SetDate("dateEnter", 2004, 2, 3)));
    // The seventh row, whose record id is damaged.
    builder.AddRow("DEFECTS", OldRow().Set("DefectNum", 1008).Set("Summary", "Defect 1008").SetRaw("idRecord",
                                                                                                 "    1008?x"));
    // Both comments refer to defect 12 when they are built. The damage then replaces the reference
    // of comment 7, which leaves comment 6 as the one event that defect 12 may have. The order
    // numbers come out as 1 and 2.
    for (int32_t id : {6, 7})
        builder.AddRow("COMMENT", damaged("COMMENT", OldRow()
                                                         .Set("idRecord", id)
                                                         .Set("idDefRec", 12)
                                                         .Set("idUser", 1)
                                                         .Set("OrderNum", id - 5)
                                                         .SetDate("dateEvent", 2004, 2, id)
                                                         .Set("Notes", "Comment " + std::to_string(id))));
    Write(builder);
    ASSERT_TRUE(ConvertOldProject(oldFolder, newFolder, directoryFolder, host).converted) << host.AllLines();
    // A row whose record id cannot be read is not converted: nothing refers to it by that id.
    EXPECT_EQ(std::count(host.lines.begin(), host.lines.end(),
                         "Warning: The record in row 7 of the DEFECTS table cannot be read and was not converted: its "
                         "field idRecord cannot be read:\r\n\t\"1008?x\" is not a number\r\n"),
              1)
        << host.AllLines();
    // Each case must have produced its warning exactly once, with the reason on a line of its own
    // after a tab. SCOPED_TRACE adds the case's name to a failure, which the shared conversion
    // would not reveal.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string warning = std::string("Warning: The field ") + c.column + " of record " +
                                    std::to_string(c.id) + " in the " + c.table +
                                    " table cannot be read and was converted empty:\r\n\t" + c.reason + "\r\n";
        EXPECT_EQ(std::count(host.lines.begin(), host.lines.end(), warning), 1) << host.AllLines();
    }
    OpenedProject project(newFolder);
    ASSERT_TRUE(project.ok);
    CDefectList defects;
    ASSERT_TRUE(project.db.ReadAllDefectsIntoDefectList(&defects, &project.workflow));
    std::map<int32_t, const CDefect*> byId;
    for (int32_t i = 1; i <= defects.GetCount(); ++i) byId[defects.GetDefect(i)->m_recordId] = defects.GetDefect(i);
    // Seven rows were written, and the one without a readable record id is missing.
    ASSERT_EQ(byId.size(), 6u);
    // Only defect 12 carries the number 12; the damaged numbers are none and
    // take the next ones after the highest the table holds (1007).
    const std::map<int32_t, int32_t> numbers = {{12, 12},     {1003, 1008}, {1004, 1009},
                                                {1005, 1010}, {1006, 1006}, {1007, 1007}};
    // The highest number in the table is 1007, so the three damaged ones get 1008, 1009 and 1010
    // in row order. The value "12ab*" must not be read as 12, which belongs to another defect.
    for (const auto& [id, defect] : byId) EXPECT_EQ(defect->m_number, numbers.at(id)) << id;
    // Only the damaged cell is emptied. Defect 1006 loses its creation date, while 1007 keeps that
    // date and loses the date it was entered.
    EXPECT_FALSE(byId[1006]->m_dateCreated.IsSet());
    EXPECT_TRUE(byId[1007]->m_dateCreated.IsSet());
    EXPECT_FALSE(byId[1007]->m_dateEntered.IsSet());
    // Defect 12 keeps its own comment and gets none of a damaged reference.
    ASSERT_EQ(byId[12]->GetEventCount(), 1);
}

// Old numbers that a project cannot hold, in a defects table that another
// program wrote (python3-dbf, a Visual FoxPro table): a defect number below 1,
// one that an earlier defect has, and a type that names no type value. Each
// converts with a warning naming the table, the record and the field; no two
// defects share a number.
TEST_F(ConversionTest, DamagedOldNumbersConvertWithAWarningAndNoTwoDefectsShareANumber) {
    OldProjectBuilder builder(oldFolder);
    FillMinimalOldProject(builder);
    Write(builder);
    // Record id, defect number, type.
    const int32_t rows[][3] = {{1, 1001, 1},   {2, 1001, 1}, {3, -3, 1},
                               {4, 1002, 999}, {5, 1003, 1}, {6, 0, 1}};
    std::vector<std::string> json;
    // A later member of a JSON object replaces an earlier one of its name.
    for (const auto& row : rows) json.push_back(DefectRow(row[0], row[1], ", \"idType\": " + std::to_string(row[2])));
    // Must come after Write, which writes the builder's own folder: the script then replaces the
    // DEFECTS table inside it.
    WriteDefectsWithDbf(json);
    ASSERT_TRUE(ConvertOldProject(oldFolder, newFolder, directoryFolder, host).converted) << host.AllLines();
    // Replacement numbers follow the highest one held, in row order: 1003 is the top, so record 2
    // takes 1004, record 3 takes 1005 and record 6 takes 1006. Record 1 keeps 1001 because it is
    // the first to hold it.
    for (const char* warning : {"The field DefectNum of record 2 in the DEFECTS table holds 1001, the number "
                                "of record 1 as well: the "
                                "defect was converted with number 1004.",
                                "The field DefectNum of record 3 in the DEFECTS table holds \"-3\", which is "
                                "no defect number: the defect "
                                "was converted with number 1005.",
                                "The field DefectNum of record 6 in the DEFECTS table holds \"0\", which is "
                                "no defect number: the defect "
                                "was converted with number 1006.",
                                "The field idType of record 4 in the DEFECTS table holds 999, which names no "
                                "type value: the defect was "
                                "converted without a type."})
        EXPECT_EQ(
            std::count(host.lines.begin(), host.lines.end(), std::string("Warning: ") + warning + "\r\n"), 1)
            << warning << "\n"
            << host.AllLines();
    std::map<int32_t, std::pair<int32_t, int32_t>> byId;  // id -> number, type
    // The range-for keeps the map returned by the call alive until the loop ends. The values are
    // copied out here, as the defects are destroyed with that map.
    for (const auto& [id, defect] : ConvertedDefects()) byId[id] = {defect->m_number, defect->m_type};
    // Record 4 comes out with type 0, meaning none, and keeps its valid number 1002: the damage to
    // one field does not touch the other.
    const std::map<int32_t, std::pair<int32_t, int32_t>> expected = {
        {1, {1001, 1}}, {2, {1004, 1}}, {3, {1005, 1}}, {4, {1002, 0}}, {5, {1003, 1}}, {6, {1006, 1}}};
    EXPECT_EQ(byId, expected);
}

// Once the old table holds the top number, a defect that needs a number
// takes the lowest one no row holds and no converted defect took.
TEST_F(ConversionTest, DefectsNeedingANumberAfterTheTopNumberTakeTheLowestFreeOnes) {
    OldProjectBuilder builder(oldFolder);
    FillMinimalOldProject(builder);
    Write(builder);
    // Record 1 keeps 2147483647, the largest 32-bit number, so counting upwards is impossible. The
    // table holds 1, 2 and 4 in rows 4, 6 and 7, so record 2 takes 3, record 3 takes 5 and record
    // 5 takes 6. These numbers stand in rows after record 2, so they must all be known before the
    // first replacement is chosen.
    WriteDefectsWithDbf({DefectRow(1, 2147483647), DefectRow(2, 2147483647), DefectRow(3, 0), DefectRow(4, 1),
                         DefectRow(5, -1), DefectRow(6, 2), DefectRow(7, 4)});
    ASSERT_TRUE(ConvertOldProject(oldFolder, newFolder, directoryFolder, host).converted) << host.AllLines();
    for (const char* warning :
         {"The field DefectNum of record 2 in the DEFECTS table holds 2147483647, the number of record 1 as well: "
          "the defect was converted with number 3.",
          "The field DefectNum of record 3 in the DEFECTS table holds \"0\", which is no defect number: the "
          "defect was converted with number 5.",
          "The field DefectNum of record 5 in the DEFECTS table holds \"-1\", which is no defect number: the "
          "defect was converted with number 6."})
        EXPECT_EQ(WarningsLogged(warning), 1) << warning << "\n" << host.AllLines();
    std::map<int32_t, int32_t> numbers;
    for (const auto& [id, defect] : ConvertedDefects()) numbers[id] = defect->m_number;
    const std::map<int32_t, int32_t> expected = {{1, 2147483647}, {2, 3}, {3, 5}, {4, 1}, {5, 6}, {6, 2}, {7, 4}};
    // Besides the replacements this checks that records 4, 6 and 7 kept 1, 2 and 4, the numbers
    // the earlier rows had to leave free.
    EXPECT_EQ(numbers, expected);
}

// Two rows of one record id: what names that id (events, reported-by
// records, custom values) goes with the first row; the second converts on
// its own under a new record id, and the warning names both rows.
TEST_F(ConversionTest, TwoDefectRowsOfOneRecordIdBothConvertAndTheSecondTakesANewId) {
    OldProjectBuilder builder(oldFolder);
    FillMinimalOldProject(builder);
    // Fills the folder for defects 1 to 22. The DEFECTS table is replaced below, while the rows of
    // the other tables that refer to these ids stay.
    AddOldDefects(builder, 1, 22);
    Write(builder);
    std::vector<std::string> rows;
    // Row 12 gets record id 5, so id 5 occurs twice and id 12 not at all. The defect numbers stay
    // 1 to 22 without repetition, which keeps the number warnings of the tests above out of this
    // one.
    for (int32_t row = 1; row <= 22; ++row) rows.push_back(DefectRow(row == 12 ? 5 : row, row));
    WriteDefectsWithDbf(rows);
    ASSERT_TRUE(ConvertOldProject(oldFolder, newFolder, directoryFolder, host).converted) << host.AllLines();
    // The new id is one above the highest in the table, 22 + 1 = 23. The free id 12 is not used
    // for it, as rows in other tables may still refer to 12.
    EXPECT_EQ(WarningsLogged("The record in row 12 of the DEFECTS table holds record id 5, the record id of the "
                             "record in row 5 as well: the defect was converted with record id 23, without the "
                             "events, reported-by records, custom values, change log and source files of record id "
                             "5, which went with the record in row 5."),
              1)
        << host.AllLines();
    const auto defects = ConvertedDefects();
    ASSERT_EQ(defects.size(), 22u);
    const CDefect& first = *defects.at(5);
    EXPECT_EQ(first.m_number, 5);
    // Defect 4 serves as the measure, because its events were filled in by the same call. If the
    // events of id 5 had been attached twice, the two counts would differ.
    EXPECT_EQ(first.GetEventCount(), defects.at(4)->GetEventCount()) << "the events of id 5, once";
    EXPECT_EQ(first.GetReportedByCount(), 1);
    const CDefect& second = *defects.at(23);
    EXPECT_EQ(second.m_number, 12);
    // The summary shows that this is row 12: DefectRow builds it from the record id 5, while the
    // number 12 comes from the row.
    EXPECT_STREQ(second.m_summary.GetCString(), "Defect 5");
    EXPECT_EQ(second.GetEventCount(), 0);
    EXPECT_EQ(second.GetReportedByCount(), 0);
    EXPECT_EQ(defects.count(12), 0u) << "no row of record id 12";
}

// Typed texts convert as they were typed: white space at either end and
// line ends are kept in the workaround (a table python3-dbf wrote), the
// report's texts and an event's notes.
TEST_F(ConversionTest, TypedTextsConvertWithTheirWhiteSpaceAndLineEnds) {
    // The same three strings are written and later compared, so a trimmed space or a changed line
    // end at either end makes the test fail.
    const std::string description = "It crashes on load.\r\n";
    const std::string steps = "\r\n  1. Open it\r\n\t2. Wait\r\n\r\n";
    const std::string notes = "  an indented note\t";
    OldProjectBuilder builder(oldFolder);
    FillMinimalOldProject(builder);
    builder.AddRow("REPORTBY", OldRow()
                                   .Set("idDefRec", 1)
                                   .Set("idFoundBy", 1)
                                   .SetDate("dateFound", 2004, 1, 2)
                                   .Set("OrderNum", 1)
                                   .Set("Descrptn", description)
                                   .Set("ReproSteps", steps));
    builder.AddRow("COMMENT", OldRow()
                                  .Set("idDefRec", 1)
                                  .Set("idUser", 1)
                                  .SetDate("dateEvent", 2004, 1, 3)
                                  .Set("OrderNum", 1)
                                  .Set("Notes", notes));
    Write(builder);
    // The doubled backslashes leave JSON escapes in the text. The script's JSON reader turns them
    // into a real tab, carriage return and line feed before they reach the table.
    WriteDefectsWithDbf({DefectRow(1, 1, ", \"Workaround\": \"\\t  Restart it first.\\r\\n\"")});
    ASSERT_TRUE(ConvertOldProject(oldFolder, newFolder, directoryFolder, host).converted) << host.AllLines();
    const auto defects = ConvertedDefects();
    ASSERT_EQ(defects.count(1), 1u);
    const CDefect& defect = *defects.at(1);
    // The leading tab and spaces and the final line end must all be there. This text comes from a
    // table that another program wrote, the other two from the builder's tables.
    EXPECT_STREQ(defect.m_workaround.GetCString(), "\t  Restart it first.\r\n");
    ASSERT_EQ(defect.GetReportedByCount(), 1);
    EXPECT_EQ(std::string(defect.GetReportedByAt(1)->m_description.GetCString()), description);
    EXPECT_EQ(std::string(defect.GetReportedByAt(1)->m_steps.GetCString()), steps);
    ASSERT_EQ(defect.GetEventCount(), 1);
    EXPECT_EQ(std::string(defect.GetEventAt(1)->m_notes.GetCString()), notes);
}

// Follows a password from the old project into the directory. It must arrive as a hash that still
// accepts the old password, and its clear text must turn up neither in the user's notes nor in the
// conversion log.
TEST_F(ConversionTest, GlobalUsersJoinTheDirectoryWithHashedPasswordsThatAppearInNoLine) {
    OldProjectBuilder builder(oldFolder);
    const RichOldProject rich = FillRichOldProject(builder);
    Write(builder);
    ASSERT_TRUE(ConvertOldProject(oldFolder, newFolder, directoryFolder, host).converted) << host.AllLines();
    // No directory user matched: neither question was asked.
    EXPECT_EQ(host.conflictDialogs + host.mergeActionDialogs, 0);

    CDirectoryServerDB directory;
    ASSERT_TRUE(directory.Initialize(directoryFolder.c_str(), false, true));
    CNVUserList users;
    ASSERT_TRUE(directory.ReadAllUsersIntoUserList(users));
    const CNVUser* alice = users.FindByLoginName(CAXString(rich.aliceLogin.c_str()));
    ASSERT_NE(alice, nullptr);
    EXPECT_TRUE(IsPasswordHash(alice->Password.GetCString()));
    // The hash cannot be compared with a fixed text, so the old password is verified against it.
    // This also shows that the password itself was hashed and not some changed form of it.
    EXPECT_TRUE(VerifyPassword(rich.alicePassword.c_str(), alice->Password.GetCString()));
    EXPECT_STREQ(alice->CommDenied.GetCString(), kConvertedUserDirectoryRightsDenied);
    EXPECT_NE(std::string(alice->Notes.GetCString()).find("Ambrix Password used"), std::string::npos);
    // The note about the password may say that it was used but must not quote it. The next line
    // asks the same of the whole log.
    EXPECT_EQ(std::string(alice->Notes.GetCString()).find(rich.alicePassword), std::string::npos);
    EXPECT_EQ(host.AllLines().find(rich.alicePassword), std::string::npos);
    // The customer without a login stays in the project only.
    EXPECT_EQ(users.FindByLoginName(CAXString("")), nullptr);
    directory.CloseDatabaseTables();
    directory.UnitializeDatabaseTables();
}

TEST_F(ConversionTest, ExactMatchesAskForTheMergeActionOnceWhenItIsRemembered) {
    OldProjectBuilder builder(oldFolder);
    const RichOldProject rich = FillRichOldProject(builder);
    Write(builder);
    // A directory that already knows alice (login in other letter case) with her names.
    AddDirectoryUser("ALICE", "Alice", "Able", "directory-pw");
    // The answers are prepared before the conversion starts, as the host gives them without a
    // user. Remembering the action corresponds to applyToAll in SelectMergeAction.
    host.mergeAction = kMergeKeepDirectoryData;
    host.rememberAction = true;
    // Passing in a reader of its own lets the test look at the chosen action after the conversion
    // is over.
    CVer50AmbrixProDB reader;
    ASSERT_TRUE(ConvertOldProject(oldFolder, newFolder, directoryFolder, host, &reader).converted)
        << host.AllLines();
    // The matching names and login make this an exact match, which asks for the merge action and
    // not for a conflict to be resolved.
    EXPECT_EQ(host.mergeActionDialogs, 1);
    EXPECT_EQ(host.conflictDialogs, 0);
    EXPECT_EQ(reader.m_mergeAction, kMergeKeepDirectoryData);
    EXPECT_EQ(reader.m_mergeActionRemembered, 1);

    CDirectoryServerDB directory;
    ASSERT_TRUE(directory.Initialize(directoryFolder.c_str(), false, true));
    CNVUserList users;
    ASSERT_TRUE(directory.ReadAllUsersIntoUserList(users));
    const CNVUser* alice = users.FindByLoginName(CAXString("alice"));
    ASSERT_NE(alice, nullptr);
    // Merged, not added: one alice, who keeps the directory's password.
    int32_t count = 0;
    for (int32_t i = 1; i <= users.GetCount(); ++i)
        if (users.GetUser(i)->LoginName.Compare(CAXString("alice"), true) == 0) ++count;
    EXPECT_EQ(count, 1);
    // With the keep action the directory's password wins over the one from the old project, so the
    // directory password must still verify.
    EXPECT_TRUE(VerifyPassword("directory-pw", alice->Password.GetCString()));
    EXPECT_NE(std::string(alice->Notes.GetCString()).find("Password changed"), std::string::npos);
    directory.CloseDatabaseTables();
    directory.UnitializeDatabaseTables();
    (void)rich;
}

TEST_F(ConversionTest, ACancelledConflictStopsBeforeAnyDefectAndLeavesTheOldFolderAsItWas) {
    OldProjectBuilder builder(oldFolder);
    FillRichOldProject(builder);
    Write(builder);
    // Bob's login with other names: a username conflict.
    AddDirectoryUser("bob", "Robert", "Other", "");
    // Taken after the old folder is complete and before the conversion starts, so any difference
    // found later was made by the conversion.
    const auto before = FolderContents(oldFolder);
    host.cancel = true;
    const ConversionOutcome outcome = ConvertOldProject(oldFolder, newFolder, directoryFolder, host);
    // The project has already been created when the users are merged. A cancelled merge therefore
    // leaves a project that can be opened, and the result tells the two steps apart.
    EXPECT_TRUE(outcome.created);
    EXPECT_FALSE(outcome.converted);
    EXPECT_EQ(host.conflictDialogs, 1);
    EXPECT_EQ(SnapshotDifference(before, FolderContents(oldFolder)), "");

    OpenedProject project(newFolder);
    ASSERT_TRUE(project.ok);
    CDefectList defects;
    ASSERT_TRUE(project.db.ReadAllDefectsIntoDefectList(&defects, &project.workflow));
    // No defect may have been written: the users are settled before the defects, which refer to
    // them.
    EXPECT_EQ(defects.GetCount(), 0);
}

TEST_F(ConversionTest, AFailedCustomFieldStepStopsTheFirstGroup) {
    OldProjectBuilder builder(oldFolder);
    FillRichOldProject(builder);
    // A control type no format knows.
    builder.AddRow("CUSTMDEF", OldRow().Set("idRecord", 5).Set("Position", 9).Set("FieldName", "Odd").Set("ContrType",
                                                                                                          9));
    Write(builder);
    // The custom field definitions belong to the steps before the defects. When they fail, the
    // conversion must end there and not write defects whose values have no field.
    const ConversionOutcome outcome = ConvertOldProject(oldFolder, newFolder, "", host);
    EXPECT_FALSE(outcome.converted);
    EXPECT_TRUE(host.Logged("Error: Failure converting custom field definitions"));
    OpenedProject project(newFolder);
    // The new project exists and opens even though the conversion failed, so the empty defect list
    // is a real result and not a failure to read.
    ASSERT_TRUE(project.ok);
    CDefectList defects;
    ASSERT_TRUE(project.db.ReadAllDefectsIntoDefectList(&defects, &project.workflow));
    EXPECT_EQ(defects.GetCount(), 0);
}

TEST_F(ConversionTest, WithoutADirectoryEveryUserIsWrittenToTheProject) {
    OldProjectBuilder builder(oldFolder);
    FillMinimalOldProject(builder);
    Write(builder);
    ASSERT_TRUE(ConvertOldProject(oldFolder, newFolder, "", host).converted) << host.AllLines();
    // Without a directory there is nobody to match, so neither the conflict question nor the merge
    // question may be asked.
    EXPECT_EQ(host.conflictDialogs + host.mergeActionDialogs, 0);
    OpenedProject project(newFolder);
    ASSERT_TRUE(project.ok);
    CUserList users;
    ASSERT_TRUE(project.db.ReadAllUsersIntoUserList(&users, nullptr));
    // The minimal project has one user, and that user must be in the project itself, because no
    // directory could hold the record.
    ASSERT_EQ(users.GetCount(), 1);
    EXPECT_STREQ(users.GetUser(1)->LoginName.GetCString(), "mina");
}

// The bytes of a file of the old folder, changed as the damage says.
void PatchFile(const std::string& path, const std::function<void(std::string&)>& change) {
    // The whole file is read and handed over as a string, so a change may also shorten it.
    // Truncating on writing keeps no old bytes behind a shorter content, and binary mode leaves
    // every byte as it is.
    std::string bytes = Slurp(path);
    change(bytes);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void PutLittleEndian(std::string& bytes, size_t at, uint32_t value, int width) {
    // The lowest byte comes first, so 300 in two bytes is 2C 01. Bits beyond the width are
    // dropped, and the position plus the width must lie within the string.
    for (int i = 0; i < width; ++i) bytes[at + size_t(i)] = char((value >> (8 * i)) & 0xFF);
}

uint32_t LittleEndianAt(const std::string& bytes, size_t at, int width) {
    uint32_t value = 0;
    // Reads back what PutLittleEndian writes. It starts with the highest byte and shifts, so 2C 01
    // gives 1 * 256 + 44 = 300; the cast keeps bytes of 0x80 and above from becoming negative.
    for (int i = width - 1; i >= 0; --i) value = value << 8 | uint8_t(bytes[at + size_t(i)]);
    return value;
}

// The damaged forms: each fails at the step that meets it, with its own
// text that says what is wrong and with which file. The damage to the files
// is done byte by byte after another program wrote them.
TEST_F(ConversionTest, DamagedFoldersFailWithTheirOwnTexts) {
    // A case sets either damage, which changes what the builder will write, or patch, which
    // changes the bytes of the finished files. The unused one is a null function and is tested
    // before it is called.
    struct Case {
        const char* name;
        std::function<void(OldProjectBuilder&)> damage;  // before the folder is written
        std::function<void(const std::string& defects, const std::string& memo)> patch;  // the written files
        std::string text;  // the whole line, %s standing for the old folder
    };
    const std::string opening = "Error: Unable to open the ";
    const Case cases[] = {
        {"unknown version", [](OldProjectBuilder& b) { b.SetVersion("5.0a"); }, nullptr,
         "Error: Error opening database.  Database has a version of 5.0a but the server was expecting a version of "
         "5.0."},
        {"missing table", [](OldProjectBuilder& b) { b.DropTable("TASK"); }, nullptr,
         opening + "TASK table due to the following error: Unable to find the data file %s/TASK.AXT"},
        {"dropped column", [](OldProjectBuilder& b) { b.DropColumn("FIXED", "NeedVerify"); }, nullptr,
         opening + "FIXED table due to the following error: An error occurred initializing the field and tag "
                   "objects."},
        // The old index files are never read: a tag is gone only with its key column.
        {"dropped key column", [](OldProjectBuilder& b) { b.DropColumn("DEFECTS", "DefectNum"); }, nullptr,
         opening + "DEFECTS table due to the following error: An error occurred initializing the field and tag "
                   "objects."},
        {"a truncated data file", nullptr,
         [](const std::string& defects, const std::string&) {
             // The header still promises two rows, but the last 100 bytes are gone, so the second
             // row is incomplete.
             PatchFile(defects, [](std::string& b) { b.resize(b.size() - 100); });
         },
         opening + "DEFECTS table due to the following error: Unable to open the data file %s/DEFECTS.AXT: the data "
                   "file is shorter than its row count (truncated)"},
        {"a data file cut inside its header", nullptr,
         [](const std::string& defects, const std::string&) {
             // Less than the 32 bytes of a table header, so not even the row count and the lengths
             // can be relied on.
             PatchFile(defects, [](std::string& b) { b.resize(20); });
         },
         opening + "DEFECTS table due to the following error: Unable to open the data file %s/DEFECTS.AXT: not a "
                   "valid data file: the file is too short for a table header"},
        {"a garbage header", nullptr,
         [](const std::string& defects, const std::string&) {
             // The header length now reads A5 A5, which is 42405, and must be refused before
             // anyone uses it to find the columns or the rows.
             PatchFile(defects, [](std::string& b) { b.replace(0, 32, std::string(32, '\xA5')); });
         },
         opening + "DEFECTS table due to the following error: Unable to open the data file %s/DEFECTS.AXT: not a "
                   "valid data file: the header length is out of range"},
        {"a header length that cuts off the last column", nullptr,
         [](const std::string& defects, const std::string&) {
             // Shorter by 32 bytes, one column descriptor. The list would then end where the last
             // descriptor begins, and the end mark is not found there.
             PatchFile(defects, [](std::string& b) { PutLittleEndian(b, 8, LittleEndianAt(b, 8, 2) - 32, 2); });
         },
         opening + "DEFECTS table due to the following error: Unable to open the data file %s/DEFECTS.AXT: not a "
                   "valid data file: the column list is not terminated"},
        {"a row count beyond the rows", nullptr,
         [](const std::string& defects, const std::string&) {
             // The header now claims 2 + 3 = 5 rows while the file holds two.
             PatchFile(defects, [](std::string& b) { PutLittleEndian(b, 4, LittleEndianAt(b, 4, 4) + 3, 4); });
         },
         opening + "DEFECTS table due to the following error: Unable to open the data file %s/DEFECTS.AXT: the data "
                   "file is shorter than its row count (truncated)"},
        // A row beyond the count would be lost without a word.
        {"a row count short of the rows", nullptr,
         [](const std::string& defects, const std::string&) {
             // The count falls from 2 to 1. What is left over is one row of 685 bytes and the
             // end-of-file byte, which makes the 686 bytes in the expected text.
             PatchFile(defects, [](std::string& b) { PutLittleEndian(b, 4, LittleEndianAt(b, 4, 4) - 1, 4); });
         },
         // The second row (685 bytes) and the end-of-file mark.
         opening + "DEFECTS table due to the following error: the data file %s/DEFECTS.AXT holds 686 bytes more "
                   "than its header's row count of 1 covers: the row count is wrong"},
        {"an unknown column type", nullptr,
         [](const std::string& defects, const std::string&) {
             // The seventh column, Summary, of type Q.
             PatchFile(defects, [](std::string& b) { b[32 + 32 * 6 + 11] = 'Q'; });
         },
         opening + "DEFECTS table due to the following error: Unable to open the data file %s/DEFECTS.AXT: not a "
                   "valid data file: column Summary has an unsupported type"},
        {"a memo file of block size 0", nullptr,
         [](const std::string&, const std::string& memo) {
             // The block size stands in bytes 6 and 7. Zero looks the same in either byte order,
             // so the little-endian helper serves although memo files store this number high byte
             // first.
             PatchFile(memo, [](std::string& b) { PutLittleEndian(b, 6, 0, 2); });
         },
         opening + "DEFECTS table due to the following error: Unable to open the memo file %s/DEFECTS.FPT: not a "
                   "valid memo file: bad block size or next free block"},
        {"a memo file without its header", nullptr,
         [](const std::string&, const std::string& memo) {
             // The header of a memo file takes 512 bytes, so 100 bytes cannot hold it.
             PatchFile(memo, [](std::string& b) { b.resize(100); });
         },
         opening + "DEFECTS table due to the following error: Unable to open the memo file %s/DEFECTS.FPT: not a "
                   "valid memo file: the header is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case has its own folder and host, so neither damage nor log lines carry over to
        // the next one.
        TempFolder folder("ax_convert_damaged");
        const std::string old = folder.PathOf("old");
        OldProjectBuilder builder(old);
        FillMinimalOldProject(builder);
        // The row count cases rely on exactly two rows. Workaround is a memo field, so these rows
        // also give the memo cases a file with content to damage.
        for (int32_t id : {1, 2})
            builder.AddRow("DEFECTS", OldRow()
                                          .Set("idRecord", id)
                                          .Set("DefectNum", id)
                                          .Set("Summary", "Defect " + std::to_string(id))
                                          .Set("Workaround", "Workaround " + std::to_string(id)));
        if (c.damage) c.damage(builder);
        std::string why;
        ASSERT_TRUE(builder.Write(&why)) << why;
        if (c.patch) c.patch(old + "/DEFECTS.AXT", old + "/DEFECTS.FPT");
        RecordingConversionHost damagedHost;
        const ConversionOutcome outcome = ConvertOldProject(old, folder.PathOf("new"), "", damagedHost);
        EXPECT_FALSE(outcome.opened);
        std::string line = c.text;
        // The folder's path is known only now, so it replaces the placeholder here. Only the first
        // one is replaced, which is enough because no text has more than one; some have none.
        if (const size_t at = line.find("%s"); at != std::string::npos) line.replace(at, 2, old);
        EXPECT_EQ(std::count(damagedHost.lines.begin(), damagedHost.lines.end(), line + "\r\n"), 1)
            << damagedHost.AllLines();
        // The old folder is checked before anything is created, so a failure at this point must
        // not leave a new folder behind.
        EXPECT_FALSE(fs::exists(folder.PathOf("new")));
    }
}

TEST_F(ConversionTest, AnAddedColumnDoesNotStopAConversion) {
    OldProjectBuilder builder(oldFolder);
    FillMinimalOldProject(builder);
    // A character column of width 20 that the format does not know. It shifts the offsets in the
    // rows, so the known columns must be found by their names.
    builder.AddColumn("DEFECTS", {"Extra", 'C', 20, 0});
    builder.AddRow("DEFECTS", OldRow().Set("idRecord", 9).Set("DefectNum", 9).Set("Summary", "Nine").Set("Extra",
                                                                                                         "ignored"));
    Write(builder);
    ASSERT_TRUE(ConvertOldProject(oldFolder, newFolder, "", host).converted) << host.AllLines();
    OpenedProject project(newFolder);
    CDefectList defects;
    ASSERT_TRUE(project.db.ReadAllDefectsIntoDefectList(&defects, &project.workflow));
    ASSERT_EQ(defects.GetCount(), 1);
    // The record comes through with its id, although its row also holds a value for the unknown
    // column. A dropped column, by contrast, stops the conversion in the test above.
    EXPECT_EQ(defects.GetDefect(1)->m_recordId, 9);
}

// Attachment names from an old database are only names in its Attach folder.
TEST_F(ConversionTest, AttachmentNamesThatLeaveTheAttachFolderAreRefusedBeforeAnythingIsCopied) {
    OldProjectBuilder builder(oldFolder);
    FillMinimalOldProject(builder);
    builder.AddRow("DEFECTS", OldRow().Set("idRecord", 1).Set("DefectNum", 1).Set("Summary", "One"));
    builder.AddRow("REPORTBY", OldRow().Set("idRecord", 1).Set("idDefRec", 1).Set("OrderNum", 1));
    // The first four names lead to a parent folder, an absolute path, a subfolder and the parent
    // folder itself. "link.dat" looks like an ordinary name, and "plain.dat" is the one that may
    // be copied.
    const char* names[] = {"../secret.txt", "/etc/passwd", "sub/inner.dat", "..", "link.dat", "plain.dat"};
    // The ids run from 1 to 6, and every attachment belongs to the same reported-by record, so
    // nothing but the name differs between them.
    int32_t id = 1;
    for (const char* name : names)
        builder.AddRow("ATTACHMT", OldRow().Set("idRecord", id++).Set("idRepByRec", 1).Set("FileName", name).Set(
                                                                                                   "ArchvFile", name));
    builder.AddAttachmentFile("plain.dat", "plain");
    Write(builder);
    // A file beside the old database, and a link in Attach that points at it.
    std::ofstream(oldFolder + "/secret.txt") << "secret";
    // Made after Write, when the Attach folder exists. The link's name contains no path, so
    // checking names alone would let it pass; it has to be refused for not being a plain file.
    fs::create_symlink(oldFolder + "/secret.txt", oldFolder + "/Attach/link.dat");

    const ConversionOutcome outcome = ConvertOldProject(oldFolder, newFolder, "", host);
    // Refused attachments do not undo the conversion of the records. The two results are separate:
    // the project converts, and the attachments report that not all were copied.
    EXPECT_TRUE(outcome.converted) << host.AllLines();
    EXPECT_FALSE(outcome.attachments);
    EXPECT_TRUE(host.Logged("outside the attachment folder and was not copied:\r\n\t../secret.txt"));
    EXPECT_TRUE(host.Logged("outside the attachment folder and was not copied:\r\n\t/etc/passwd"));
    EXPECT_TRUE(host.Logged("is not a plain file and was not copied"));
    std::vector<std::string> copied;
    // Lists the whole target folder and compares it with the one allowed name, so an unexpected
    // file fails the test whatever it is called.
    for (const auto& entry : fs::directory_iterator(newFolder + "/Attach")) copied.push_back(entry.path().filename());
    EXPECT_EQ(copied, std::vector<std::string>{"plain.dat"});
    EXPECT_FALSE(fs::exists(temp.PathOf("secret.txt")));
}

// The rich project of each older format: what the format kept converts as
// 5.0's does, what it lacked takes the values of new records.
TEST_F(ConversionTest, TheRichProjectsOfTheOlderFormatsConvertWithWhatEachFormatKept) {
    // One pass for each older format, told apart by its number: 4 stands for 4.0 and 2 for 2.0u.
    // The expected values below depend on that number, and SCOPED_TRACE puts the version into
    // every failure.
    for (int32_t format : {4, 3, 2}) {
        SCOPED_TRACE(OldFormatVersionText(format));
        TempFolder folder("ax_convert_older");
        OldProjectBuilder builder(folder.PathOf("old"), format);
        const RichOldProject rich = FillRichOldProject(builder);
        Write(builder);
        RecordingConversionHost formatHost;
        const ConversionOutcome outcome =
            ConvertOldProject(folder.PathOf("old"), folder.PathOf("new"), "", formatHost, nullptr, format);
        ASSERT_TRUE(outcome.converted && outcome.attachments) << formatHost.AllLines();
        OpenedProject project(folder.PathOf("new"));
        ASSERT_TRUE(project.ok);
        CAXFieldDefinitionList fields;
        ASSERT_TRUE(project.db.ReadFieldDefinitionList(&fields));
        auto eventValue = [&](const CNVEvent* event, const char* eventName, int16_t part) {
            // A missing definition and a missing value give the same text here. That is intended:
            // a format that never stored the value is expected to show "<no value>" either way.
            const CAXFieldDefinition* field = fields.Find(kRecordKindDefect, project.EventId(eventName), part);
            const char* text = field != nullptr ? event->m_customValues.GetValueText(field->m_recordId) : nullptr;
            return std::string(text != nullptr ? text : "<no value>");
        };

        CDefectList defects;
        ASSERT_TRUE(project.db.ReadAllDefectsIntoDefectList(&defects, &project.workflow));
        ASSERT_EQ(defects.GetCount(), static_cast<int32_t>(rich.defectIds.size()));
        std::map<int32_t, CDefect*> byId;
        // Points into the list, as in the test of the 5.0 project; the list stays alive until the
        // end of this pass.
        for (int32_t i = 1; i <= defects.GetCount(); ++i) byId[defects.GetDefect(i)->m_recordId] = defects.GetDefect(i);
        CDefect& first = *byId[1];
        // A defect as its constructor leaves it. Where a format had no column, the converted value
        // is compared with this one, so the test follows the defaults if they change.
        const CDefect fresh;
        EXPECT_EQ(first.m_createdBy, format == 2 ? fresh.m_createdBy : rich.aliceId);
        // The ticket id was stored by format 4 alone; the two others must give the default of a
        // new defect and not a leftover value.
        EXPECT_EQ(first.m_ticketId, format == 4 ? 77 : fresh.m_ticketId);
        // Formats 3 and 4 kept a change history, format 2 did not. Source files, on the next line,
        // came with format 4.
        EXPECT_EQ(first.GetHistoryCount(), format == 2 ? 0 : 1);
        EXPECT_EQ(first.GetSCCFileCount(), format == 4 ? 1 : 0);
        ASSERT_EQ(first.GetEventCount(), 6);
        // 2.0u kept no assigning user.
        EXPECT_EQ(first.GetEventAt(1)->m_byUser, format == 2 ? 0 : rich.aliceId);
        EXPECT_EQ(first.GetEventAt(1)->m_assignees.GetValueAt(1), rich.bobId);
        // A false yes/no value is "N" from 4.0 and "F" from the others; 2.0u's fix always ends in "Fixed".
        const CNVEvent* fix = first.GetEventAt(3);
        EXPECT_EQ(eventValue(fix, "Fix", 301), format == 4 ? "N" : "F");
        EXPECT_EQ(eventValue(fix, "Fix", 302), "Y");
        EXPECT_EQ(fix->m_resultState, project.StateId(format == 2 ? "Fixed" : "Closed (Fixed)"));
        CDefect& second = *byId[2];
        ASSERT_EQ(second.GetEventCount(), 3);
        EXPECT_EQ(eventValue(second.GetEventAt(2), "Release to Customer Testing", 301),
                  format == 2 ? "<no value>" : "1.0");
        EXPECT_EQ(second.GetEventAt(3)->m_resultState, project.StateId("Needs Customer Verification"));

        // What only 4.0 of the three kept: relationships, a project path, labels.
        CRelationalFieldRecordList relationships;
        ASSERT_TRUE(project.db.ReadFieldRelationshipsIntoList(&relationships));
        EXPECT_EQ(relationships.GetCount(), format == 4 ? 1 : 0);
        SCCIProjectPathRecordList paths;
        ASSERT_TRUE(project.db.ReadSCCIProjectPathsIntoList(&paths));
        EXPECT_EQ(paths.GetCount(), format == 4 ? 1 : 0);
        CFieldDisplayNameList names;
        ASSERT_TRUE(project.db.ReadAllFieldDisplayNamesIntoList(&names));
        ASSERT_NE(names.FindText(26001), nullptr);
        // Both sides are truth values: the name must be "Issue" for format 4 and must differ from
        // it for the others, which fall back to the default name.
        EXPECT_EQ(std::string(names.FindText(26001)->GetCString()) == "Issue", format == 4);

        // 2.0u's defect column 203 is column 57, the fix's notes.
        CUserList users;
        ASSERT_TRUE(project.db.ReadAllUsersIntoUserList(&users, nullptr));
        const CUser* alice = dynamic_cast<CUser*>(users.FindById(rich.aliceId));
        // The display settings hang on the user record, so both pointers are tested before the
        // window settings are read.
        ASSERT_TRUE(alice != nullptr && alice->GetDisplaySettings() != nullptr);
        const CListWindowAttribute* window = alice->GetDisplaySettings()->GetWindowAttribute(kRecordKindDefect);
        ASSERT_NE(window, nullptr);
        // The column must appear for format 2 and must be absent for the others. It is addressed
        // as part 3 of the Fix event, in the combined form of event id times 65536 plus part.
        EXPECT_EQ(window->m_columns.ContainsColumn(project.EventId("Fix") * 65536 + 3), format == 2);

        // 2.0u filters: the "Restrict By" texts, one of them damaged (its
        // first row kept, a warning once).
        CDefectFilterList filters;
        ASSERT_TRUE(project.db.ReadAllFiltersIntoFilterList(&filters));
        const int32_t warnings = static_cast<int32_t>(
            std::count(formatHost.lines.begin(), formatHost.lines.end(),
                       "Warning: The \"Restrict By\" information is not properly formatted in a defect filter "
                       "database record.\r\n"));
        EXPECT_EQ(warnings, format == 2 ? 1 : 0);
        // The remaining checks use filters that are looked up for format 2 only, so the other
        // passes end here.
        if (format != 2) continue;
        auto* early = dynamic_cast<CFilter*>(filters.FindById(rich.restrictFilterId));
        auto* damaged = dynamic_cast<CFilter*>(filters.FindById(rich.badRestrictFilterId));
        ASSERT_TRUE(early != nullptr && damaged != nullptr);
        EXPECT_EQ(early->GetRowCount(), 2);
        // A damaged text does not cost the whole filter: the row before the damage is kept, while
        // the sound filter has both of its rows.
        EXPECT_EQ(damaged->GetRowCount(), 1);
        // The early editor defects: numbered 101 to 102 with the product 1.
        std::vector<int32_t> selected;
        // Running the converted filter on the converted defects tests its meaning and not just its
        // row count. Both conditions must hold together, and of all defects only the first meets
        // them.
        for (int32_t id : rich.defectIds)
            if (early->IsMatch(byId[id], rich.aliceId, nullptr)) selected.push_back(id);
        EXPECT_EQ(selected, std::vector<int32_t>{1});
    }
}

}  // namespace
}  // namespace ax::testing
