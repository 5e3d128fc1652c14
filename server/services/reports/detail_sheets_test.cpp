// Each shipped detail style sheet over the detail data the server writes for
// its record kind (a project's real cache, the real writer, the real report
// library): every field shows under a label the record's window uses, no
// row is labelled with an element or attribute name of the data, the
// settings the user did not enter (display settings, notification rules,
// internal flags) are left out, and a text the user typed is shown as text,
// never as markup.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "model/defect.h"
#include "model/display_settings.h"
#include "model/event.h"
#include "model/filter.h"
#include "model/group.h"
#include "model/history.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/report.h"
#include "model/report_data.h"
#include "model/reported_by.h"
#include "model/task.h"
#include "model/test_config.h"
#include "model/user.h"
#include "model/workflow.h"
#include "platform/reportlib/report_module.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/cache/cache_fixture_test_helpers.h"
#include "server/db/db_fixture_test_helpers.h"
#include "server/services/reports/report_context_test_helpers.h"
#include "server/services/reports/report_services.h"
#include "server/services/xml/ax_xml_format.h"
#include "testing/temp_folder.h"

namespace {

// The project's cache (a new project with its defaults) as the report's
// context, the administrator asking.
class DetailSheetsTest : public ax::server::cache::testing::ProjectCacheTest {
protected:
    void SetUp() override {
        ProjectCacheTest::SetUp();
        ASSERT_TRUE(Open());
        context_ = ax::server::reports::testing::AdministratorsReportContext(*cache_, &admin_);
        ASSERT_NE(admin_, nullptr);
    }

    // The page the kind's shipped sheet makes of a detail report of the
    // records (copies go into the report's list).
    std::string Page(int32_t kind, const char* sheet, const std::vector<const CItemToTrack*>& records) {
        CItemToTrackList* list = CAXItemDetailReportData::CreateListForKind(kind);
        EXPECT_NE(list, nullptr);
        if (list == nullptr) return {};
        for (const CItemToTrack* record : records) list->Add(record->Clone());
        CAXItemDetailReportData data;
        data.SetItemList(list, true);
        auto* report = new CDetailReport();
        report->SetRecordTypeFromKind(kind);
        report->m_title.Assign("Printed");
        data.SetReport(report, true);
        EXPECT_TRUE(PrepareReportData(data, context_));
        CAXXMLStringSink sink;
        WriteReportXml(data, sink, context_);
        const std::string xml = PathOf(std::string(sheet) + ".xml");
        std::ofstream(xml, std::ios::binary) << sink.m_text;
        CReportModule module;
        EXPECT_EQ(module.GenerateReport(
                      xml.c_str(), (std::string(AX_REPORT_FILES) + "/StyleSheets/Detail/" + sheet).c_str(),
                      "./", false),
                  0)
            << module.GetErrorText();
        if (module.GetNumberOfHTMLFiles() < 1) return {};
        std::ifstream page(module.GetHTMLFilenames()[0], std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(page), {});
    }

    // A defect with what the data leaves unlabelled: a finder on the user's
    // own computer, a user to notify, an event, a change, and a reference
    // typed with markup in it. It goes into the cache too (tasks and
    // customers name it).
    CDefect* AddDefect() {
        auto* defect = new CDefect();
        defect->m_recordId = 1001;
        defect->m_number = 1;
        defect->m_summary.Assign("Winch jams");
        defect->m_reference.Assign("<b>REF-7</b>");
        defect->m_enteredBy = admin_->GetRecordId();
        auto* found = new CReportedByRecord();
        found->m_foundBy = customerId_;
        found->m_dateFound.SetDate(2026, 3, 4);
        found->m_description.Assign("It stops half way");
        found->m_configKind = kConfigUsersComputer;
        defect->AddReportedBy(found, true);
        defect->m_notifyList.AppendValue(admin_->GetRecordId());
        const CEventDefinitionList* events = cache_->GetWorkflow().GetEvents();
        if (events != nullptr && events->GetCount() > 0) {
            auto* event = new CDefectEvent();
            event->m_definitionId = events->GetEvent(1)->m_recordId;
            event->m_byUser = admin_->GetRecordId();
            event->m_date = CNVDate(2026, 3, 5);
            event->m_notes.Assign("Looked at it");
            defect->AddEvent(event, true, nullptr);
        }
        auto* change = new CDefectHistoryEvent();
        change->m_userId = admin_->GetRecordId();
        change->m_date.SetNowUtc();
        change->m_text.Assign("Summary changed");
        defect->AddHistoryEvent(change);
        cache_->GetDefects().Add(defect);
        return defect;
    }
    // A customer, with the display settings every person carries.
    CUser* AddCustomer() {
        auto* customer = static_cast<CUser*>(admin_->Clone());
        customer->m_recordId = customerId_;
        customer->IsCustomer = 1;
        customer->LoginName.Empty();
        customer->LastName.Assign("Solheim");
        customer->FirstName.Assign("Edda");
        customer->Company.Assign("Harbour Ropes");
        cache_->GetUsers().Add(customer);
        return customer;
    }

    const int32_t customerId_ = 4001;
    ax::server::db::testing::LogCapture log_;
    CUser* admin_ = nullptr;
    AXReportContext context_;
};

// The labels of the rows of a page (the text of each <th>).
std::vector<std::string> RowLabels(const std::string& page) {
    static const std::regex heading("<th>([^<]*)</th>");
    std::vector<std::string> labels;
    for (std::sregex_iterator it(page.begin(), page.end(), heading), end; it != end; ++it)
        labels.push_back((*it)[1].str());
    return labels;
}

TEST_F(DetailSheetsTest, EveryKindShowsItsFieldsUnderTheWindowsLabelsAndNothingInternal) {
    CUser* customer = AddCustomer();
    CDefect* defect = AddDefect();
    ASSERT_NE(admin_->GetDisplaySettings(), nullptr) << "a person's settings go with its data";
    const CUserGroup* group =
        dynamic_cast<const CUserGroup*>(cache_->GetUserGroups().FindById(admin_->idUsrGroup));
    ASSERT_NE(group, nullptr);
    CSystem bench;
    bench.m_recordId = 3001;
    bench.m_name.Assign("Bench");
    bench.m_brand.Assign("Lindqvist Works");
    CTask task;
    task.m_recordId = 2001;
    task.m_text.Assign("Oil the winches");
    task.m_description.Assign("Before the storms");
    task.m_assignees.AppendValue(admin_->GetRecordId());
    CTask assigned;
    assigned.m_recordId = 2002;
    assigned.m_itemKind = 1;
    assigned.m_defect = defect->m_recordId;
    CDefectFilter filter;
    filter.m_recordId = 5001;
    filter.m_name.Assign("Open winches");
    filter.m_description.Assign("What still jams");
    filter.m_owner = admin_->GetRecordId();
    CListReport report;
    report.m_recordId = 6001;
    report.m_name.Assign("Weekly");
    report.m_title.Assign("Weekly list");
    report.m_owner = admin_->GetRecordId();
    report.m_styleSheet.m_name.Assign("NonDetailReport.xslt");

    const struct {
        int32_t kind;
        const char* sheet;
        std::vector<const CItemToTrack*> records;
        std::vector<std::string> shown;  // texts of the page
    } cases[] = {
        {kRecordKindDefect,
         "DefectDetailReport.xslt",
         {defect},
         {"Winch jams", "Reported By: ", "User's Test Config", "Solheim, Edda", "Notify: ", "Looked at it",
          "History: ", "Summary changed", "&lt;b&gt;REF-7&lt;/b&gt;"}},
        {kRecordKindUser, "UserDetailReport.xslt", {admin_}, {"admin"}},
        {kRecordKindCustomer,
         "CustomerDetailReport.xslt",
         {customer},
         {"Solheim, Edda", "Harbour Ropes", "History: ", "Winch jams"}},
        {kRecordKindUserGroup,
         "UserGroupDetailReport.xslt",
         {group},
         {group->Name.GetCString(), "Users in Group: "}},
        {kRecordKindTestConfig, "TestConfigDetailReport.xslt", {&bench}, {"Bench", "Lindqvist Works"}},
        {kRecordKindDefectFilter, "FilterDetailReport.xslt", {&filter}, {"Open winches", "What still jams"}},
        {kRecordKindReport,
         "ReportDetailReport.xslt",
         {&report},
         {"Weekly list", "Stylesheet: ", "NonDetailReport.xslt"}},
        {kRecordKindTask,
         "WorkbookDetailReport.xslt",
         {&task, &assigned},
         {"Oil the winches", "Before the storms", "Winch jams"}},
    };
    // Element and attribute names of the data, and its internal words.
    static const std::regex rawName("^[a-z][a-z0-9]*([-_][a-z0-9]+)*: ?$");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sheet);
        const std::string page = Page(c.kind, c.sheet, c.records);
        ASSERT_FALSE(page.empty());
        const std::vector<std::string> labels = RowLabels(page);
        EXPECT_FALSE(labels.empty());
        for (const std::string& label : labels)
            EXPECT_FALSE(std::regex_match(label, rawName)) << label << "\n" << page;
        for (const char* internal :
             {"when-assigned", "play-sound", "timezone", "notifyrule", "event-date-seconds",
              "include-in-release-notes", "information-only", "last-name", "first-name", "field-name",
              "field-value", "revision-fixed", "display-settings"})
            EXPECT_EQ(page.find(internal), std::string::npos) << internal << "\n" << page;
        EXPECT_EQ(page.find(">users<"), std::string::npos) << "the configuration's kind word\n" << page;
        for (const std::string& text : c.shown)
            EXPECT_NE(page.find(text), std::string::npos) << text << "\n" << page;
        // The project's count of defects belongs to a report of defects alone.
        if (c.kind != kRecordKindDefect) EXPECT_EQ(page.find("defects: "), std::string::npos) << page;
    }
}

}  // namespace
