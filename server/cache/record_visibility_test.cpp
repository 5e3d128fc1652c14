/*
 * Checks the visibility rules against a small cache filled by hand. SetUp stores persons, defects,
 * filters, reports and one record of each remaining kind under fixed ids, and the tests refer to
 * those ids directly. The first test runs a table of cases through Find, building a new rights
 * object and a new CAXRecordVisibility for each row, then deletes a defect and looks again. The
 * second covers hidden defect fields, which depend on the field security list and not on any
 * record. Changing an id, owner or sharing value in SetUp can therefore change what a table row
 * proves.
 */
#include "server/cache/record_visibility.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "model/defect.h"
#include "model/defect_filter.h"
#include "model/field_security.h"
#include "model/filter.h"
#include "model/group.h"
#include "model/record_kinds.h"
#include "model/report.h"
#include "model/reported_by.h"
#include "model/session_rights.h"
#include "model/task.h"
#include "model/test_config.h"
#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"

namespace {

// The first two are users and the third a customer. kOther owns the filters and reports that the
// viewers can reach only through sharing.
constexpr int32_t kViewer = 8;
constexpr int32_t kOther = 9;
constexpr int32_t kCustomerViewer = 10;

// A project's records in a cache that reads no files: two defects (one the
// viewer reported), one record of
// each other kind, another user's filters and reports shared and private,
// and the viewer's own. (A forced filter's matching needs a project's field
// definitions: the road test of the check has it.)
class RecordVisibilityTest : public ::testing::Test {
protected:
    // Ids 50 and 77 are deliberately absent from the records below: the table uses 50 as a forced
    // filter that no longer exists and 77 as a missing defect.
    void SetUp() override {
        Person(kViewer, false);
        Person(kOther, false);
        Person(kCustomerViewer, true);
        // Persons 20 and 21 are nobody's viewer id. Looking at a viewer's own record skips the
        // right check, so rights 6 and 57 can only be tested on somebody else.
        Person(20, false);
        Person(21, true);
        Defect(30, "Reported by the viewer", kViewer);
        Defect(31, "Another's", kOther);
        auto* group = new CUserGroup();
        group->m_recordId = 40;
        cache_.GetUserGroups().AppendIfNotNull(group);
        auto* config = new CSystem();
        config->m_recordId = 41;
        cache_.GetTestConfigs().AppendIfNotNull(config);
        auto* task = new CTask();
        task->m_recordId = 42;
        cache_.GetTasks().AppendIfNotNull(task);
        // Together the four filters cover sharing with everyone, another's private record, the
        // viewer's own private record and sharing with customers only.
        Filter(51, kOther, kFilterShared);
        Filter(52, kOther, kFilterPrivate);
        Filter(53, kViewer, kFilterPrivate);
        // The report constant serves for a filter as well, because SharedRecordSight compares the
        // sharing value of both against the same constants.
        Filter(54, kOther, kReportSharedWithCustomers);
        Report(60, kOther, kReportShared, kReportRecordDefect);
        // This report lists users, so reading it takes right 6 on top of right 23; report 60 lists
        // defects and takes right 2 instead.
        Report(61, kOther, kReportShared, kReportRecordUser);
        Report(62, kViewer, kReportPrivate, kReportRecordDefect);
    }
    void Person(int32_t id, bool customer) {
        auto* person = new CUser();
        person->m_recordId = id;
        person->IsCustomer = customer ? 1 : 0;
        cache_.GetUsers().AppendIfNotNull(person);
    }
    // The finder is what own-records-only goes by: defect 30 names the viewer and stays visible,
    // while 31 names kOther and is hidden.
    void Defect(int32_t id, const char* summary, int32_t finder) {
        auto* defect = new CDefect();
        defect->m_recordId = id;
        defect->m_summary.Assign(summary);
        auto* found = new CReportedByRecord();
        found->m_foundBy = finder;
        defect->AddReportedBy(found, true);
        cache_.GetDefects().AppendIfNotNull(defect);
    }
    void Filter(int32_t id, int32_t owner, int16_t sharing) {
        auto* filter = new CDefectFilter();
        filter->m_recordId = id;
        filter->m_owner = owner;
        filter->m_accessStatus = sharing;
        cache_.GetFilters().AppendIfNotNull(filter);
    }
    // A list report is used because the record type matters only for list and detail reports; for
    // another report class SharedRecordSight would not look at it.
    void Report(int32_t id, int32_t owner, int16_t sharing, int16_t recordType) {
        auto* report = new CListReport();
        report->m_recordId = id;
        report->m_owner = owner;
        report->m_accessStatus = sharing;
        report->m_recordType = recordType;
        cache_.GetReports().AppendIfNotNull(report);
    }

    // GoogleTest builds a new fixture for each test, so the defect deleted at the end of the first
    // test is back for the second.
    CAmbrixDbCache cache_;
};

// Lets a failed comparison show the answer as a word instead of a raw enum value.
std::string Name(AXSight sight) {
    return sight == AXSight::kSeen ? "seen" : sight == AXSight::kNoRight ? "no right" : "hidden";
}

// Each rule of the check in turn: the kind's view right (the own person
// record always), the group's own-records-only (a forced filter gone forces nothing), the
// sharing and the read and edit rights of filters and reports (and a list
// report's kind), a record of another kind under a code, missing and deleted
// records.
TEST_F(RecordVisibilityTest, EachRuleOfTheCheckDecidesWhatAViewerSees) {
    // Each row changes as little as possible from a viewer with every right, so its answer can be
    // put down to one rule. For example, with 19 denied, user 8 editing filter 51 is not the
    // owner, passes because the filter is shared with everyone, needs right 20 and is seen; with
    // 20 denied instead, the same edit gives kNoRight.
    const struct {
        const char* what;
        int32_t viewer;
        // Rights the viewer lacks; those not listed count as held, so an empty set means a viewer
        // with full rights.
        std::set<int32_t> denied;
        bool ownOnly;
        int32_t groupFilter;
        int32_t kind;
        int32_t id;
        // Changes the answer only for filters and reports. SightOf ignores it for the other kinds,
        // which is why a defect without right 2 gives kNoRight for editing as well as for reading.
        AXRecordAccess access;
        AXSight expected;
    } cases[] = {
        {"a defect", kViewer, {}, false, 0, kRecordKindDefect, 31, AXRecordAccess::kRead, AXSight::kSeen},
        {"a defect without right 2",
         kViewer,
         {2},
         false,
         0,
         kRecordKindDefect,
         30,
         AXRecordAccess::kRead,
         AXSight::kNoRight},
        {"a defect without right 2, for editing",
         kViewer,
         {2},
         false,
         0,
         kRecordKindDefect,
         30,
         AXRecordAccess::kEdit,
         AXSight::kNoRight},
        {"another's defect, own records only",
         kViewer,
         {},
         true,
         0,
         kRecordKindDefect,
         31,
         AXRecordAccess::kRead,
         AXSight::kHidden},
        {"the own defect, own records only",
         kViewer,
         {},
         true,
         0,
         kRecordKindDefect,
         30,
         AXRecordAccess::kEdit,
         AXSight::kSeen},
        {"a forced filter that is gone forces nothing",
         kViewer,
         {},
         false,
         50,
         kRecordKindDefect,
         31,
         AXRecordAccess::kRead,
         AXSight::kSeen},
        {"a user without right 6",
         kViewer,
         {6},
         false,
         0,
         kRecordKindUser,
         20,
         AXRecordAccess::kRead,
         AXSight::kNoRight},
        {"the own user record without right 6",
         kViewer,
         {6},
         false,
         0,
         kRecordKindUser,
         kViewer,
         AXRecordAccess::kEdit,
         AXSight::kSeen},
        {"a customer without right 57",
         kViewer,
         {57},
         false,
         0,
         kRecordKindCustomer,
         21,
         AXRecordAccess::kRead,
         AXSight::kNoRight},
        {"a customer asked for as a user",
         kViewer,
         {},
         false,
         0,
         kRecordKindUser,
         21,
         AXRecordAccess::kRead,
         AXSight::kHidden},
        {"the own customer record as a user",
         kCustomerViewer,
         {6, 57},
         false,
         0,
         kRecordKindUser,
         kCustomerViewer,
         AXRecordAccess::kRead,
         AXSight::kSeen},
        {"a group without right 10",
         kViewer,
         {10},
         false,
         0,
         kRecordKindUserGroup,
         40,
         AXRecordAccess::kRead,
         AXSight::kNoRight},
        {"a test configuration without right 15",
         kViewer,
         {15},
         false,
         0,
         kRecordKindTestConfig,
         41,
         AXRecordAccess::kRead,
         AXSight::kNoRight},
        {"a task without right 43",
         kViewer,
         {43},
         false,
         0,
         kRecordKindTask,
         42,
         AXRecordAccess::kRead,
         AXSight::kNoRight},
        {"a task", kViewer, {}, false, 0, kRecordKindTask, 42, AXRecordAccess::kRead, AXSight::kSeen},
        {"another's shared filter listed without right 19",
         kViewer,
         {19, 20},
         false,
         0,
         kRecordKindDefectFilter,
         51,
         AXRecordAccess::kList,
         AXSight::kSeen},
        {"another's shared filter read without right 19",
         kViewer,
         {19},
         false,
         0,
         kRecordKindDefectFilter,
         51,
         AXRecordAccess::kRead,
         AXSight::kNoRight},
        {"another's shared filter edited without right 20",
         kViewer,
         {20},
         false,
         0,
         kRecordKindDefectFilter,
         51,
         AXRecordAccess::kEdit,
         AXSight::kNoRight},
        {"another's shared filter edited with right 20 alone",
         kViewer,
         {19},
         false,
         0,
         kRecordKindDefectFilter,
         51,
         AXRecordAccess::kEdit,
         AXSight::kSeen},
        {"another's private filter",
         kViewer,
         {},
         false,
         0,
         kRecordKindDefectFilter,
         52,
         AXRecordAccess::kList,
         AXSight::kNoRight},
        {"the own private filter read without right 83",
         kViewer,
         {83},
         false,
         0,
         kRecordKindDefectFilter,
         53,
         AXRecordAccess::kRead,
         AXSight::kNoRight},
        {"a filter shared with customers, by a user",
         kViewer,
         {},
         false,
         0,
         kRecordKindDefectFilter,
         54,
         AXRecordAccess::kList,
         AXSight::kNoRight},
        {"a filter shared with customers, by a customer",
         kCustomerViewer,
         {},
         false,
         0,
         kRecordKindDefectFilter,
         54,
         AXRecordAccess::kRead,
         AXSight::kSeen},
        {"another's shared report read without right 23",
         kViewer,
         {23},
         false,
         0,
         kRecordKindReport,
         60,
         AXRecordAccess::kRead,
         AXSight::kNoRight},
        {"another's shared report of users without right 6",
         kViewer,
         {6},
         false,
         0,
         kRecordKindReport,
         61,
         AXRecordAccess::kRead,
         AXSight::kNoRight},
        {"another's shared report of users listed without right 6",
         kViewer,
         {6},
         false,
         0,
         kRecordKindReport,
         61,
         AXRecordAccess::kList,
         AXSight::kSeen},
        {"the own report edited without right 89",
         kViewer,
         {89},
         false,
         0,
         kRecordKindReport,
         62,
         AXRecordAccess::kEdit,
         AXSight::kNoRight},
        {"a report under the filters' code",
         kViewer,
         {},
         false,
         0,
         kRecordKindDefectFilter,
         60,
         AXRecordAccess::kRead,
         AXSight::kHidden},
        {"a missing defect",
         kViewer,
         {},
         false,
         0,
         kRecordKindDefect,
         77,
         AXRecordAccess::kRead,
         AXSight::kHidden},
    };
    for (const auto& c : cases) {
        // Adds the row's description to a failure, since all rows share the same two expectations.
        SCOPED_TRACE(c.what);
        CSecurity rights;
        // The array is passed by address and stays in scope until the row's check is done.
        CAdvDynamicArray denied;
        for (int32_t right : c.denied) denied.AppendValue(right);
        rights.SetDeniedRights(&denied);
        AXViewer viewer;
        viewer.userId = c.viewer;
        viewer.rights = &rights;
        viewer.groupFilterId = c.groupFilter;
        viewer.ownRecordsOnly = c.ownOnly;
        // The constructor copies the viewer, so every field has to be set before this line; a
        // later change to it would have no effect on the check.
        const CAXRecordVisibility visibility(cache_, &cache_.GetLookup(), viewer);
        // Starts as kSeen so that a row expecting another answer fails if Find leaves the value
        // unwritten.
        AXSight sight = AXSight::kSeen;
        CItemToTrack* found = visibility.Find(c.kind, c.id, c.access, &sight);
        EXPECT_EQ(Name(sight), Name(c.expected));
        // The pointer and the reason must agree: a record comes back only with kSeen, and null
        // with either of the other answers.
        EXPECT_EQ(found != nullptr, c.expected == AXSight::kSeen);
    }
    // A deleted record is never seen, whatever the rights.
    cache_.GetDefects().FindById(31)->SetDeleted(true);
    // Only the user id is given, so the rights pointer stays null and grants everything. The first
    // row saw defect 31 with full rights, which leaves the deletion as the only reason for null
    // here. The deletion comes after the loop because rows of the table need that defect alive.
    const CAXRecordVisibility all(cache_, &cache_.GetLookup(), AXViewer{kViewer});
    EXPECT_EQ(all.Find(kRecordKindDefect, 31), nullptr);
}

// Three fields show the three situations: field 2 is set to hidden, field 3 to read only, and
// field 4 has no entry at all. Only the first may be reported as hidden.
TEST_F(RecordVisibilityTest, FieldSecurityHidesTheGroupsHiddenDefectFields) {
    CFieldSecurityList security;
    security.SetFieldSecurity(2, 2, 2);
    security.SetFieldSecurity(3, 2, 1);
    AXViewer viewer{kViewer};
    // The viewer holds a plain pointer, so the security list must outlive the visibility object
    // that reads it.
    viewer.fieldSecurity = &security;
    const CAXRecordVisibility visibility(cache_, &cache_.GetLookup(), viewer);
    EXPECT_TRUE(visibility.IsDefectFieldHidden(2));
    EXPECT_FALSE(visibility.IsDefectFieldHidden(3)) << "read only is shown";
    EXPECT_FALSE(visibility.IsDefectFieldHidden(4));
    // Asks for field 2 again with no field security list. The null pointer means nothing is
    // hidden, which shows that the list caused the first answer and not the field itself.
    EXPECT_FALSE(CAXRecordVisibility(cache_, &cache_.GetLookup(), AXViewer{kViewer}).IsDefectFieldHidden(2));
}

}  // namespace
