// The imports on both real programs (norvane-dirserver and ambrix-server on
// 127.0.0.1), with files and texts written as a user or another program
// writes them (raw bytes): a refused record adds nothing on any road; a file
// far larger than any use is refused by the import's limits, and its answer
// stays within the frame; a server stop ends a running import between two
// records and says so; dates and check boxes read one way on every road; and
// the defects that mail and bug-reporter files store with a blank summary
// cross an export and an import.
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/protocol/ax_request.h"
#include "messages/ax_import_export_messages.h"
#include "messages/ax_message_fields.h"
#include "model/project_options.h"
#include "model/record_kinds.h"
#include "model/record_value_check.h"
#include "model/reported_by.h"
#include "server/app/both_servers_test_helpers.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/db/project/project_database.h"
#include "server/services/mail/fennick_file_test_builder.h"
#include "server/services/xml/ax_xml_import.h"
#include "testing/brake_clock.h"
#include "testing/custom_field_kinds.h"
#include "testing/temp_folder.h"
#include "testing/two_servers.h"

// Named: the folder's tests are compiled as one unit.
namespace import_road {

using ax::testing::TrackerClient;
using ax::testing::TwoServersSetup;
using both_servers::Answer;
using both_servers::AnswerOf;

constexpr char kSecondProject[] = "Second";
// The defect's check box and custom date, by field number.
constexpr int32_t kCheckedField = 305;
constexpr int32_t kDueField = 303;
constexpr int32_t kDescriptionField = 54;

const std::string kHead = "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\"?>\r\n"
                          "<!DOCTYPE AmbrixData SYSTEM \"AmbrixData.dtd\">\r\n<AmbrixData>\r\n";
const std::string kTail = "</AmbrixData>\r\n";

std::string Person(const std::string& last, const std::string& first) {
    return "<last-name>" + last + "</last-name><first-name>" + first + "</first-name>";
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

class ImportRoadTest : public both_servers::BothServersTest {
protected:
    // Both servers with the project "Sample" (a custom field of every kind on
    // the defect and on Estimate, reports taken from the public page, and
    // what fillMore_ writes) and the empty project "Second" with the same
    // fields; the client logs on to "Sample".
    void Start(TwoServersSetup setup = {}) {
        StartWithSecondProject(setup, kSecondProject, [this](const std::string& folder, bool second) {
            std::string why;
            const bool ok = ax::testing::AddEveryCustomFieldKind(folder) != 0 &&
                            ax::testing::EditProjectOptions(
                                folder, [](CAXDbOptions& o) { o.m_pardellEnabled = 1; }, &why) &&
                            (second || !fillMore_ || fillMore_(folder));
            EXPECT_TRUE(ok) << why;
            return ok;
        });
        if (HasFatalFailure()) return;
        client_ = LogOnTo(servers_->ProjectId());
    }

    // Request 120 with the file's bytes, adding the items the file names.
    std::unique_ptr<CAXRequestImportXMLFile> XmlRequest(const std::string& bytes, bool validateOnly,
                                                        const char* name = "import file.xml") {
        auto request = std::make_unique<CAXRequestImportXMLFile>();
        request->SetLocalPath(Put(name, bytes).c_str());
        request->SetFileName(name);
        request->m_validateOnly = validateOnly ? 1 : 0;
        request->m_addMissingItems = 1;
        return request;
    }
    Answer ImportXml(const std::string& bytes, bool validateOnly = false, TrackerClient* client = nullptr) {
        auto request = XmlRequest(bytes, validateOnly);
        return AnswerOf((client != nullptr ? *client : *client_).Ask(*request));
    }
    // Request 102: one line of a text import, columns mapped to fields.
    Answer ImportLine(const std::vector<int32_t>& columns, const std::string& line) {
        CAXRequestImportDefect request;
        for (int32_t c : columns) request.m_columns.AppendValue(c);
        request.m_line.Assign(line.c_str());
        request.m_separator = ',';
        request.m_quoteMode = 1;
        return AnswerOf(client_->Ask(request));
    }
    // A report of the public page (request 1045) with the fields' texts and a
    // reporter the project does not know.
    Answer ReportBug(const std::vector<std::pair<int32_t, std::string>>& fields, const std::string& last) {
        // The page's budgets filled again first: these tests read what each
        // report's fields make of it, not the brake on many reports.
        brakeTime_.Advance(std::chrono::hours(1));
        std::unique_ptr<CAXRequestConnectResp> greeting;
        auto page = both_servers::BugSubmissionPage(servers_->ServerPort(), &greeting);
        CAXRequestReportBug request;
        request.m_value = servers_->ProjectId();
        for (const auto& [field, text] : fields) AXAddTaggedValue(request.m_fieldValues, field, text.c_str());
        AXAddTaggedValue(request.m_details, AXFourCC("FNAM"), "Page");
        AXAddTaggedValue(request.m_details, AXFourCC("LNAM"), last.c_str());
        AXAddTaggedValue(request.m_details, AXFourCC("EMAL"), (last + "@example.org").c_str());
        return AnswerOf(page->Ask(request));
    }
    // A bug-reporter file sent by the client (request 1036).
    Answer UploadBugFile(const std::string& bytes) {
        CAXRequestImportFennickFile request;
        request.SetLocalPath(Put("report \"1\".fnk", bytes).c_str());
        request.SetFileName("report \"1\".fnk");
        return AnswerOf(client_->Ask(request));
    }
    // What a check of the file says the project lacks: the names listed as
    // to be added (persons, test configurations, list values, pop-up items).
    std::string Lacking(const std::string& file) { return ImportXml(file, true).text; }

    // The time of the servers' brakes, set before they start.
    ax::testing::BrakeClock brakeTime_;
    std::unique_ptr<TrackerClient> client_;
    // Writes into the first project's folder before the servers open it.
    std::function<bool(const std::string& folder)> fillMore_;
};

// Every cause that refuses a defect of an XML file: the persons, list values,
// custom pop-up items (of the defect and of its event), test configurations
// and versions it names are not added, nor those a value dropped on the way
// names; a defect that is stored brings its own.
TEST_F(ImportRoadTest, ARefusedXmlRecordAddsNothingItNames) {
    Start();
    // A defect naming new things of every kind, numbered n; inside goes in
    // the defect, its event and its reported-by record as each cause needs.
    auto defect = [](int n, const std::string& summary, const std::string& defectPart,
                     const std::string& eventPart, const std::string& recordPart) {
        const std::string k = std::to_string(n);
        return "<defect><summary>" + summary + "</summary><entered-by>" + Person("Rita" + k, "Refused") +
               "</entered-by><priority>Prio " + k +
               "</priority><custom-field-value field-name=\"XColour\" "
               "field-value=\"colour " +
               k + "\"/>" + defectPart + "<reported-by-record><found-by>" + Person("Finder" + k, "Fred") +
               "</found-by><version-found>9." + k +
               "</version-found><computer-config type=\"standard\">Config " + k + "</computer-config>" +
               recordPart +
               "</reported-by-record><defect-event><event-name>Estimate</event-name><event-date>5/7/2024"
               "</event-date><event-author>" +
               Person("Author" + k, "Ada") +
               "</event-author><custom-field-value field-name=\"XColour\" field-value=\"event colour " + k +
               "\"/>" + eventPart + "</defect-event></defect>\r\n";
    };
    std::string comments;
    for (int i = 0; i < kMostEventsOfADefect; ++i)
        comments += "<defect-event><event-name>Comment</event-name></defect-event>";
    const struct {
        const char* cause;
        std::string defectPart, eventPart, recordPart;
        std::string refusal;  // empty: the defect is stored
    } cases[] = {
        {"a date entered that names no day", "<date-entered>13:30</date-entered>", "", "",
         "The field \"Date Entered\" holds a date; \"13:30\" is none."},
        {"a date found that names no day", "", "", "<date-found>2/30/2024</date-found>",
         "Reported By Record 1: The field \"Date Found\" holds a date; \"2/30/2024\" is none."},
        {"an event date that names no day", "", "<event-date>garbage</event-date>", "",
         "Event 1: The field \"Estimate Date\" holds a date; \"garbage\" is none."},
        {"a check box that reads as neither state",
         "<custom-field-value field-name=\"XChecked\" field-value=\"maybe\"/>", "", "",
         "Custom Field \"XChecked\": The custom field \"XChecked\" is a check box: it holds \"Y\" or \"N\", "
         "not "
         "\"maybe\"."},
        {"a custom date that names no day",
         "<custom-field-value field-name=\"XDue\" field-value=\"1/1/10000\"/>", "", "",
         "Custom Field \"XDue\": The custom field \"XDue\" holds a date; \"1/1/10000\" is none."},
        {"hours of -1 in a file this system did not write", "", "<time-spent>-1</time-spent>", "",
         "Event 1: The "},
        {"a character the project cannot hold", "<reference>\xF0\x9F\x98\x80</reference>", "", "",
         "the character U+1F600 in \"reference\""},
        {"more events than a defect holds", comments, "", "", TooManyEventsText()},
        {"a blank summary without a reported-by record", "", "", "", ""},
        // Not refused: the event's value is dropped by its second name, and
        // what it named is not added.
        {"a value dropped by a second event name", "", "<event-name>Estimate</event-name>", "", ""},
    };
    std::string file = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE AmbrixData SYSTEM "
                       "\"AmbrixData.dtd\">\r\n<AmbrixData>\r\n";
    int n = 0;
    for (const auto& c : cases) {
        ++n;
        if (std::string(c.cause).rfind("a blank summary", 0) == 0) {
            // Nothing but names: no summary and no reported-by record.
            file += "<defect><entered-by>" + Person("Rita" + std::to_string(n), "Refused") +
                    "</entered-by><priority>Prio " + std::to_string(n) +
                    "</priority><custom-field-value field-name=\"XColour\" field-value=\"colour " +
                    std::to_string(n) + "\"/></defect>\r\n";
            continue;
        }
        file += defect(n, std::string("Case ") + std::to_string(n), c.defectPart, c.eventPart, c.recordPart);
    }
    file += defect(99, "Kept", "", "", "") + "</AmbrixData>\r\n";
    const Answer imported = ImportXml(file);
    EXPECT_EQ(imported.status, kXmlImportRefusedStatus) << imported.text;
    n = 0;
    for (const auto& c : cases) {
        const std::string line = "Defect " + std::to_string(++n) + " in the XML file was not imported: ";
        if (std::string(c.cause).rfind("a blank summary", 0) == 0) {
            EXPECT_NE(imported.text.find(line + "its Summary is blank and it has no Reported By Record."),
                      std::string::npos)
                << c.cause << "\n"
                << imported.text;
        } else if (c.refusal.empty()) {
            EXPECT_EQ(imported.text.find(line), std::string::npos) << c.cause << "\n" << imported.text;
        } else {
            EXPECT_NE(imported.text.find(line + c.refusal), std::string::npos) << c.cause << "\n"
                                                                               << imported.text;
        }
    }
    EXPECT_EQ(imported.text.find("Defect 11 in the XML"), std::string::npos) << imported.text;
    EXPECT_NE(imported.text.find("Added \"Rita99, Refused\" as a User in the database.\r\n"),
              std::string::npos)
        << imported.text;
    EXPECT_EQ(imported.text.find("Added \"Rita1, "), std::string::npos) << "a refused defect made nobody";

    // What the project lacks now: everything the refused defects named and
    // the dropped value, nothing of the stored ones.
    std::string probe = kHead;
    for (const int k : {1, 2, 3, 4, 5, 6, 7, 8, 9, 99}) {
        const std::string s = std::to_string(k);
        probe += "<defect><summary>Probe</summary><entered-by>" + Person("Rita" + s, "Refused") +
                 "</entered-by><priority>Prio " + s +
                 "</priority><custom-field-value field-name=\"XColour\" "
                 "field-value=\"colour " +
                 s + "\"/><reported-by-record><found-by>" + Person("Finder" + s, "Fred") +
                 "</found-by><version-found>9." + s +
                 "</version-found><computer-config type=\"standard\">Config " + s +
                 "</computer-config></reported-by-record><defect-event><event-name>Estimate</event-name>"
                 "<event-author>" +
                 Person("Author" + s, "Ada") +
                 "</event-author><custom-field-value field-name=\"XColour\" field-value=\"event colour " + s +
                 "\"/></defect-event></defect>\r\n";
    }
    probe +=
        "<defect><summary>Probe</summary><defect-event><event-name>Estimate</event-name><custom-field-value "
        "field-name=\"XColour\" field-value=\"event colour 10\"/></defect-event></defect>\r\n" +
        kTail;
    const std::string lacking = Lacking(probe);
    for (const int k : {1, 2, 3, 4, 5, 6, 7, 8, 9}) {
        const std::string s = std::to_string(k);
        SCOPED_TRACE(cases[k - 1].cause);
        EXPECT_NE(lacking.find("User \"Rita" + s + ", Refused\" will be added"), std::string::npos)
            << lacking;
        EXPECT_NE(lacking.find("Prio " + s), std::string::npos) << lacking;
        EXPECT_NE(lacking.find("colour " + s), std::string::npos) << lacking;
        if (k == 9) continue;  // the blank defect named only those
        EXPECT_NE(lacking.find("User \"Finder" + s + ", Fred\" will be added"), std::string::npos) << lacking;
        EXPECT_NE(lacking.find("User \"Author" + s + ", Ada\" will be added"), std::string::npos) << lacking;
        EXPECT_NE(lacking.find("Test Config Config " + s + " will be added"), std::string::npos) << lacking;
        EXPECT_NE(lacking.find("9." + s), std::string::npos) << lacking;
        EXPECT_NE(lacking.find("event colour " + s), std::string::npos) << lacking;
    }
    EXPECT_NE(lacking.find("event colour 10"), std::string::npos) << "the dropped value: " << lacking;
    for (const std::string& made :
         {std::string("Rita99"), std::string("Finder99"), std::string("Author99"), std::string("Prio 99"),
          std::string("colour 99"), std::string("Config 99"), std::string("9.99")})
        EXPECT_EQ(lacking.find(made), std::string::npos)
            << made << " came with the stored defect: " << lacking;
}

// The other roads: a text line, a web report and a bug-reporter file that
// are refused add neither the persons nor the list values they name; a line
// that maps Found By twice makes only the person it keeps.
TEST_F(ImportRoadTest, ARefusedRecordAddsNothingOnTheOtherRoads) {
    Start();
    const Answer line = ImportLine({2, 4, 28, 5, 27}, "Line,Cosmetic,\"Liner, Lou\",Line prio,13:30");
    EXPECT_EQ(line.status, 16);
    EXPECT_EQ(line.text, "The field \"Date Entered\" holds a date; \"13:30\" is none.");
    const Answer page = ReportBug({{kDescriptionField, "Broken page"}, {kDueField, "2/30/2024"}}, "Pager");
    EXPECT_EQ(page.status, 11);
    EXPECT_EQ(page.text, "The custom field \"XDue\" holds a date; \"2/30/2024\" is none.");
    const Answer file = UploadBugFile(ax::testing::FennickFileBuilder()
                                          .Bug(3, "Filed", "Crash", "x", "Editor", "garbage")
                                          .Person("Fil", "Filer", 1, "fil@example.org")
                                          .End()
                                          .Bytes());
    EXPECT_EQ(file.status, 16);
    EXPECT_EQ(file.text,
              "Error importing Fennick file.  The field \"Date Found\" holds a date; \"garbage\" is none.");
    const Answer twice = ImportLine({2, 4, 9, 9}, "Twice,Cosmetic,\"First, Fay\",\"Second, Sid\"");
    EXPECT_EQ(twice.status, 0) << twice.text;

    const std::string lacking = Lacking(
        kHead + "<defect><summary>Probe</summary><entered-by>" + Person("Liner", "Lou") +
        "</entered-by><priority>Line prio</priority><reported-by-record><found-by>" +
        Person("Pager", "Page") + "</found-by></reported-by-record><notify-user>" + Person("Filer", "Fil") +
        "</notify-user><notify-user>" + Person("First", "Fay") + "</notify-user><notify-user>" +
        Person("Second", "Sid") + "</notify-user></defect>\r\n" + kTail);
    for (const char* name :
         {"User \"Liner, Lou\" will be added", "Line prio", "User \"Pager, Page\" will be added",
          "User \"Filer, Fil\" will be added", "User \"First, Fay\" will be added"})
        EXPECT_NE(lacking.find(name), std::string::npos) << name << ": " << lacking;
    EXPECT_EQ(lacking.find("Second, Sid"), std::string::npos) << "the person the line kept: " << lacking;
}

// Standard dates and check boxes read one way on every road that takes them
// as text; a text that names no day (a time alone, 30 February, a year beyond
// 9999) or no state of a box is refused naming the field, and a text every
// road reads is stored as the day it names. The public page takes no
// standard date (the server dates its report): its custom date is read the
// same way.
TEST_F(ImportRoadTest, DatesAndCheckBoxesReadOneWayOnEveryRoad) {
    Start();
    const std::set<int32_t> before = both_servers::DefectIdSet(*client_);
    for (const char* text : {"13:30", "2/30/2024", "1/1/10000", "garbage"}) {
        const std::string why =
            std::string("The field \"Date Found\" holds a date; \"") + text + "\" is none.";
        const Answer xml =
            ImportXml(kHead + "<defect><summary>Xml</summary><reported-by-record><date-found>" + text +
                      "</date-found></reported-by-record></defect>\r\n" + kTail);
        EXPECT_NE(xml.text.find("Reported By Record 1: " + why), std::string::npos)
            << text << ": " << xml.text;
        const Answer line = ImportLine({2, 4, 9, 8}, std::string("Line,Cosmetic,\"Tester, jdoe\",") + text);
        EXPECT_EQ(line.text, why) << text;
        const Answer page = ReportBug({{kDescriptionField, "Page"}, {kDueField, text}}, "Dater");
        EXPECT_EQ(page.text, std::string("The custom field \"XDue\" holds a date; \"") + text + "\" is none.")
            << text;
        const Answer file = UploadBugFile(
            ax::testing::FennickFileBuilder().Bug(3, "File", "Crash", "x", "Editor", text).End().Bytes());
        EXPECT_EQ(file.text, "Error importing Fennick file.  " + why) << text;
    }
    for (const char* text : {"maybe", "yellow"}) {
        const std::string why =
            std::string("The custom field \"XChecked\" is a check box: it holds \"Y\" or \"N\", not \"") +
            text + "\".";
        const Answer xml = ImportXml(kHead +
                                     "<defect><summary>Xml</summary><custom-field-value field-name="
                                     "\"XChecked\" field-value=\"" +
                                     text + "\"/></defect>\r\n" + kTail);
        EXPECT_NE(xml.text.find("Custom Field \"XChecked\": " + why), std::string::npos) << xml.text;
        EXPECT_EQ(ImportLine({2, 4, kCheckedField}, std::string("Line,Cosmetic,") + text).text, why);
        EXPECT_EQ(ReportBug({{kDescriptionField, "Page"}, {kCheckedField, text}}, "Boxer").text, why);
    }
    EXPECT_EQ(both_servers::DefectIdSet(*client_), before) << "nothing refused was stored";

    // The same day and state on every road.
    EXPECT_EQ(ImportXml(kHead +
                        "<defect><summary>Day xml</summary><date-entered>3/7/2004</date-entered>"
                        "<custom-field-value field-name=\"XChecked\" field-value=\"yes\"/>"
                        "<custom-field-value field-name=\"XDue\" field-value=\"3/7/2004\"/>"
                        "<reported-by-record><date-found>3/7/2004</date-found></reported-by-record>"
                        "</defect>\r\n" +
                        kTail)
                  .text,
              "");
    const Answer dayLine =
        ImportLine({2, 4, 9, 8, kCheckedField, kDueField}, "Day line,Cosmetic,\"Tester, jdoe\",3/7/2004,TRUE,3/7/2004");
    EXPECT_EQ(dayLine.status, 0) << dayLine.text;
    EXPECT_EQ(ReportBug({{2, "Day page"},
                         {kDescriptionField, "Page"},
                         {kDueField, "3/7/2004"},
                         {kCheckedField, "1"}},
                        "Dayer")
                  .status,
              0);
    const std::string all = both_servers::ExportDefects(*client_);
    for (const char* summary : {"Day xml", "Day line", "Day page"}) {
        const size_t at = all.find(std::string("<summary>") + summary + "</summary>");
        ASSERT_NE(at, std::string::npos) << summary;
        const std::string one = all.substr(at, all.find("</defect>", at) - at);
        if (std::string(summary) != "Day page")
            EXPECT_NE(one.find("<date-found>3/7/2004</date-found>"), std::string::npos) << summary << ": " << one;
        EXPECT_NE(one.find("field-name=\"XDue\" field-value=\"3/7/2004\""), std::string::npos)
            << summary << ": " << one;
        EXPECT_NE(one.find("field-name=\"XChecked\" field-value=\"true\""), std::string::npos)
            << summary << ": " << one;
    }
}

// A file far larger than any use: one defect naming 100,000 new pop-up
// items, and one defect of 100,000 events. Each is refused by its limit,
// named in the answer, with nothing of it stored; the server answers
// throughout.
TEST_F(ImportRoadTest, AFileBeyondTheImportsLimitsIsRefusedByThem) {
    Start();
    const std::set<int32_t> before = both_servers::DefectIdSet(*client_);
    constexpr int kHuge = 100000;
    std::string items = kHead + "<defect><summary>Many items</summary>";
    items.reserve(static_cast<size_t>(kHuge) * 64);
    for (int i = 0; i < kHuge; ++i)
        items +=
            "<custom-field-value field-name=\"XColour\" field-value=\"c" + std::to_string(i) + "\"/>\r\n";
    items += "</defect>\r\n" + kTail;
    const Answer manyItems = ImportXml(items);
    char limit[200];
    std::snprintf(
        limit, sizeof limit,
        "Defect 1 in the XML file was not imported: it would add more than the %u new list values and "
        "custom pop-up items one import may add.\r\n",
        kMostNewItemsOfAnImport);
    EXPECT_EQ(manyItems.text, limit);
    EXPECT_EQ(manyItems.status, kXmlImportRefusedStatus);

    std::string events = kHead + "<defect><summary>Many events</summary>";
    events.reserve(static_cast<size_t>(kHuge) * 80);
    for (int i = 0; i < kHuge; ++i)
        events += "<defect-event><event-name>Comment</event-name><event-date>5/7/2024</event-date>"
                  "</defect-event>\r\n";
    events += "</defect>\r\n" + kTail;
    const Answer manyEvents = ImportXml(events);
    EXPECT_EQ(manyEvents.text, "Defect 1 in the XML file was not imported: " + TooManyEventsText() + "\r\n");
    EXPECT_EQ(both_servers::DefectIdSet(*client_), before);
    EXPECT_NE(Lacking(kHead +
                      "<defect><custom-field-value field-name=\"XColour\" field-value=\"c0\"/></defect>" +
                      kTail)
                  .find("c0"),
              std::string::npos)
        << "no item of the refused defect was added";
}

// An answer lists the messages of a file up to its bound and counts the rest:
// a file of 30,000 empty defects (each refused, three times the messages the
// bound lets through) answers with the bound's worth and the count.
TEST_F(ImportRoadTest, AnAnswerListsItsMessagesUpToItsBoundAndCountsTheRest) {
    Start();
    constexpr int kEmpty = 30000;
    std::string file = kHead;
    for (int i = 0; i < kEmpty; ++i) file += "<defect/>\r\n";
    file += kTail;
    const Answer answer = ImportXml(file);
    EXPECT_EQ(answer.status, kXmlImportRefusedStatus);
    EXPECT_LE(answer.text.size(), kMostAnswerText + 200);
    const size_t listed = Occurrences(answer.text, "its Summary is blank and it has no Reported By Record.");
    EXPECT_GT(listed, 1000u);
    const std::string last = std::to_string(kEmpty - listed) + " more message(s) are not listed.\r\n";
    ASSERT_GE(answer.text.size(), last.size());
    EXPECT_EQ(answer.text.substr(answer.text.size() - last.size()), last);
}

// A server stop while an XML import runs ends the import after the record
// it is at: the import's answer says where and why, the log says so, and the
// server exits in order without waiting for the rest of the file.
TEST_F(ImportRoadTest, AServerStopEndsARunningImportBetweenRecordsAndTheServerExits) {
    TwoServersSetup setup;
    setup.logToStartupLog = true;
    Start(setup);
    constexpr int kRecords = 20000;
    std::string file = kHead;
    for (int i = 1; i <= kRecords; ++i)
        file += "<defect><summary>Long " + std::to_string(i) + "</summary></defect>\r\n";
    file += kTail;
    auto request = XmlRequest(file, false, "long import.xml");
    int stopStatus = 255;
    std::chrono::steady_clock::duration stopTook{};
    std::unique_ptr<CAXRequestResponse> answer;
    bool stopped = false;
    // The stop is sent as the server's first progress text of the import
    // comes: the import is between its records, with most of them to go.
    client_->Connection().Transact(request.get(), answer, [&](CAXRequest* notice) {
        if (notice == nullptr || stopped) return;
        const std::string text = static_cast<CAXRequestResponse*>(notice)->GetText().GetCString();
        if (text.rfind("Processed ", 0) != 0) return;
        stopped = true;
        const auto sent = std::chrono::steady_clock::now();
        stopStatus = servers_->StopServerWithin(60);
        stopTook = std::chrono::steady_clock::now() - sent;
    });
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopStatus, 0) << "the server exits in order";
    ASSERT_TRUE(answer) << client_->StatusText();
    const std::string said = answer->GetText().GetCString();
    unsigned at = 0;
    ASSERT_EQ(std::sscanf(said.c_str(), "The import was stopped after record %u of 20000", &at), 1) << said;
    EXPECT_EQ(
        said,
        "The import was stopped after record " + std::to_string(at) +
            " of 20000 because the server is shutting down: the records after it were not imported.\r\n");
    EXPECT_GE(at, 5u);
    EXPECT_LT(at, static_cast<unsigned>(kRecords)) << "the stop did not wait for the file's end";
    EXPECT_EQ(servers_->StartupLogCount("The XML import of \"long import.xml\" by "), 1);
    EXPECT_EQ(servers_->StartupLogCount(" was stopped after record " + std::to_string(at) +
                                        " of 20000 because the server is shutting down"),
              1);
    // How long the stop took, for the report (a figure, not a check: it
    // depends on the machine).
    RecordProperty("stop_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(stopTook).count()));
}

// The defects that the bug-reporter and mail imports store with a blank
// summary cross an export and an import into another project, every one: a
// file sent by the client, and a mail's defect as the mail import stores it
// (its road needs a mailbox on the standard port; its blank summary is
// tested on that road with the mail import's own tests).
TEST_F(ImportRoadTest, BlankSummaryDefectsOfMailAndBugReporterFilesCrossAnExportAndImport) {
    fillMore_ = [](const std::string& folder) {
        CAmbrixDatabase db;
        int32_t status = 1;
        bool repair = false;
        if (!db.Initialize(folder.c_str(), &status, true) || !db.OpenDatabaseTables(&repair)) return false;
        CDefect mailed;
        mailed.m_addLocation = kCreatedByMailImport;
        mailed.m_enteredBy = -1;
        mailed.m_dateEntered.SetDate(2024, 5, 6);
        auto* found = new CReportedByRecord();
        found->m_dateFound.SetDate(2024, 5, 6);
        found->m_contact.Assign("mo@example.org");
        found->m_description.Assign("No subject here.");
        mailed.AddReportedBy(found, true);
        const bool saved = db.SaveDefectRecord(&mailed, true) != -1;
        db.CloseDatabaseTables();
        db.UnitializeDatabaseTables();
        return saved;
    };
    Start();
    ASSERT_FALSE(HasFatalFailure());
    const Answer file = UploadBugFile(ax::testing::FennickFileBuilder().Bug(3, "").End().Bytes());
    ASSERT_EQ(file.status, 0) << file.text;
    const std::string all = both_servers::ExportDefects(*client_);
    ASSERT_EQ(Occurrences(all, "<defect>"), 2u) << all;
    EXPECT_EQ(Occurrences(all, "<summary>"), 0u) << "both summaries are blank";

    auto second = LogOnTo(servers_->ProjectIdOf(kSecondProject));
    const Answer imported = ImportXml(all, false, second.get());
    EXPECT_EQ(imported.status, 0) << imported.text;
    EXPECT_EQ(imported.text.find("was not imported"), std::string::npos) << imported.text;
    const std::string there = both_servers::ExportDefects(*second);
    EXPECT_EQ(Occurrences(there, "<defect>"), 2u) << there;
    EXPECT_NE(there.find("No subject here."), std::string::npos) << there;
    EXPECT_NE(there.find("It crashed."), std::string::npos) << there;
}

}  // namespace import_road
