/*
 * Checks the byte layout of the report messages and how their readers treat absent, unknown and
 * oversized parts. One test takes a table of prepared messages through writing and reading back;
 * others compare a message's bytes with a vector built by hand, or hand such a vector to the
 * reader. Prefix() supplies the start that responses share, with session 7, so a response compared
 * with it must be given that session too. The reader is told only a message type and a flag, so
 * the classes have to be registered before a test runs. The last test goes beyond the fields and
 * moves a real file through a test server.
 */
#include "messages/ax_report_messages.h"

#include <gtest/gtest.h>

#include "messages/ax_all_messages.h"
#include "foundation/values/ax_file.h"
#include "model/report.h"
#include "model/report_data.h"
#include "testing/message_cases.h"
#include "testing/temp_folder.h"

namespace {

using ax::testing::AppendInt;
using ax::testing::AppendShort;
using ax::testing::AppendText;
using ax::testing::FieldBytes;
using ax::testing::FromFieldBytes;
using ax::testing::MessageCase;

using ax::testing::NewIdArray;

// The response prefix of a successful response of the tests' session.
std::vector<uint8_t> Prefix() {
    // The order is the wire order: a zero byte, the session number 7 as an i32, then an empty
    // text. Requests have no such start; their bytes begin with their own first field.
    std::vector<uint8_t> fields{0};
    AppendInt(fields, 7);
    AppendText(fields, "");
    return fields;
}

// Googletest builds a new fixture for each test, so registration runs again for each one in the
// same process and has to return true on the repeats as well. When it fails, the fatal assertion
// in SetUp keeps the test body from running.
class ReportMessagesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(RegisterAllMessages()); }
};

TEST_F(ReportMessagesTest, EveryMessageComesBackAsItsClassWithTheSameBytes) {
    // Each entry pairs a label with a function that builds the message, so an entry gets a fresh
    // object. Entries that set nothing cover the state the constructor leaves; the others fill the
    // fields whose form is less plain, such as lists, id arrays and owned objects.
    std::vector<MessageCase> cases = {
        {"39 request",
         [] {
             auto m = std::make_unique<CAXRequestLoadEditReport>();
             m->m_reportId = 3;
             m->m_mode = 1;
             m->m_reportKind = kReportTypeList;
             return m;
         }},
        {"39 response of a web session",
         [] {
             auto m = std::make_unique<CAXRequestLoadEditReportResp>();
             m->m_listFlags = 0x1000;
             m->m_editable = 1;
             auto* report = new CListReport();
             report->m_name.Assign("Open by owner");
             m->m_report.object = report;
             // Slots are numbered from 1 and slot 0 stays unused. The holder has to match the form
             // of the list: numbers 3, 4 and 26 go into m_listboxes, the other 28 into
             // m_dropdowns. The list number is stored in the entry, so a list read into the wrong
             // slot would change the bytes written afterwards.
             for (int list = 1; list <= CAXRequestLoadEditReportResp::kChoiceLists; ++list) {
                 if (CAXRequestLoadEditReportResp::IsListbox(list)) {
                     m->m_listboxes[list].object = new CAXListboxData();
                     m->m_listboxes[list].object->InsertAt(-1, list, 1, "entry");
                 } else {
                     m->m_dropdowns[list].object = new CAXDropdownData();
                     m->m_dropdowns[list].object->InsertAt(-1, list, "entry");
                 }
             }
             return m;
         }},
        {"39 response of each report kind",
         [] {
             auto m = std::make_unique<CAXRequestLoadEditReportResp>();
             // Here the report is present while all 31 choice lists are absent, the reverse of the
             // desktop test below. The reader has to create the right report class from the kind
             // that travels before the definition.
             m->m_report.object = new CTrendReport();
             return m;
         }},
        {"40",
         [] {
             auto m = std::make_unique<CAXRequestModifyReportField>();
             m->m_action = 2;
             m->m_fieldId = 0x00070012;
             return m;
         }},
        {"41",
         [] {
             auto m = std::make_unique<CAXRequestUpdateReport>();
             m->m_page = 4;
             AXAddTaggedValue(m->m_values, AXFourCC("CHRT"), "3");
             return m;
         }},
        {"42 request",
         [] {
             auto m = std::make_unique<CAXRequestRunReportHTML>();
             m->m_reportIds.AppendValue(3);
             m->m_webAddress.Assign("http://host/app");
             m->m_styleSheetId = 2;
             return m;
         }},
        {"42 response",
         [] {
             auto m = std::make_unique<CAXRequestRunReportHTMLResp>();
             m->m_html.Assign("<html><body>report</body></html>");
             // A list object without entries is not the same as no object: it has to come back as
             // an empty list, since an absent one is written differently.
             m->m_choices.object = new CAXDropdownData();
             return m;
         }},
        {"71 request", [] { return std::make_unique<CAXRequestGetReportData>(); }},
        {"71 response",
         [] {
             auto m = std::make_unique<CAXRequestGetReportDataResp>();
             m->m_data.object = new CAXItemDistribReportData();
             return m;
         }},
        {"195 request",
         [] {
             auto m = std::make_unique<CAXRequestRunReportHTMLFiles>();
             m->m_data.object = new CAXItemTrendReportData();
             m->m_graphicAddress.Assign("graphs/");
             return m;
         }},
        {"195 response",
         [] {
             auto m = std::make_unique<CAXRequestRunReportHTMLFilesResp>();
             m->m_htmlFiles.AddText("page1.html");
             m->m_graphicFiles.AddText("chart1.png");
             return m;
         }},
        {"196 request",
         [] {
             auto m = std::make_unique<CAXRequestReportResultFile>();
             m->m_serverPath.Assign("C:\\reports\\page1.html");
             m->m_fileName.Assign("page1.html");
             return m;
         }},
        {"196 response", [] { return std::make_unique<CAXRequestReportResultFileResp>(); }},
        {"198 request", [] { return std::make_unique<CAXRequestGetGraphicFile>(); }},
        {"198 response", [] { return std::make_unique<CAXRequestGetGraphicFileResp>(); }},
        {"125 request", [] { return std::make_unique<CAXRequestGetAllowedReportTypes>(); }},
        {"125 response",
         [] {
             auto m = std::make_unique<CAXRequestGetAllowedReportTypesResp>();
             m->m_kinds.InsertAt(-1, kReportTypeDetail, "Detail");
             return m;
         }},
        {"108 request",
         [] {
             auto m = std::make_unique<CAXRequestDynamicReportHTML>();
             // The record kind is a four-letter code packed into the i32 field, while the report
             // kind next to it is a small number in an i16.
             m->m_recordKind = AXFourCC("cust");
             m->m_reportKind = kReportTypeDetail;
             m->m_recordIds.AppendValue(4);
             return m;
         }},
        {"108 response", [] { return std::make_unique<CAXRequestDynamicReportHTMLResp>(); }},
        {"160 request",
         [] {
             auto m = std::make_unique<CAXRequestFilterReportListByHiddenFields>();
             m->m_reportIds.object = NewIdArray({3, 4, 9});
             return m;
         }},
        {"160 response",
         [] {
             auto m = std::make_unique<CAXRequestFilterReportListByHiddenFieldsResp>();
             m->m_reportIds.object = NewIdArray({4});
             return m;
         }},
        {"162 request",
         [] {
             auto m = std::make_unique<CAXRequestGenerateReleaseNotes>();
             m->m_fromVersion.Assign("1.0");
             m->m_selectedOnly = 1;
             m->m_recordIds.AppendValue(12);
             m->m_notePrefix.Assign("* ");
             return m;
         }},
        {"162 response", [] { return std::make_unique<CAXRequestGenerateReleaseNotesResp>(); }},
        {"169 request", [] { return std::make_unique<CAXRequestLoadReleaseNotes>(); }},
        {"169 response",
         [] {
             auto m = std::make_unique<CAXRequestLoadReleaseNotesResp>();
             m->m_products.object = new CAXDropdownData();
             m->m_products.object->InsertAt(-1, 2, "Server");
             return m;
         }},
        {"260 request", [] { return std::make_unique<CAXRequestRunWorkflowGraph>(); }},
        {"260 response",
         [] {
             auto m = std::make_unique<CAXRequestRunWorkflowGraphResp>();
             m->m_fileName.Assign("workflow.png");
             return m;
         }},
        {"1025 request",
         [] {
             auto m = std::make_unique<CAXRequestServerDetailReport>();
             m->m_value = 5;
             m->m_recordIds.AppendValue(12);
             return m;
         }},
        {"1025 response", [] { return std::make_unique<CAXRequestServerDetailReportResp>(); }},
        {"139 request", [] { return std::make_unique<CAXRequestReportFieldRelationships>(); }},
        {"139 response",
         [] {
             auto m = std::make_unique<CAXRequestReportFieldRelationshipsResp>();
             // The title holds HTML entities as plain text. They have to come back character for
             // character, neither decoded nor escaped a second time.
             m->m_title.Assign("Product&nbsp;-&gt;&nbsp;Component");
             return m;
         }},
    };
    ax::testing::ExpectEveryCaseRoundTrips(cases);
}

// For a desktop session only the sharing list is filled: thirty counts of
// -1 stand around it.
TEST_F(ReportMessagesTest, LoadResponseOfADesktopSessionCarriesOnlyTheSharingList) {
    CAXRequestLoadEditReportResp response;
    response.SetSessionId(7);
    response.m_dropdowns[11].object = new CAXDropdownData();
    std::vector<uint8_t> expected = Prefix();
    AppendShort(expected, 0);
    expected.push_back(0);
    AppendText(expected, "");
    expected.push_back(0);
    expected.push_back(0);  // no report
    // An absent list is a lone count of -1, with no selection after it. List boxes 3, 4 and 26 use
    // the same mark, so the two loops need no special case for them.
    for (int list = 1; list <= 10; ++list) AppendInt(expected, 0xffffffff);
    // An empty list that is present takes two numbers, count 0 and selection -1. Writing -1 as the
    // count here would turn it into an absent list.
    AppendInt(expected, 0);  // list 11: empty, no selection
    AppendInt(expected, 0xffffffff);
    for (int list = 12; list <= 31; ++list) AppendInt(expected, 0xffffffff);
    AppendInt(expected, 0);  // no display names
    EXPECT_EQ(FieldBytes(response), expected);
}

TEST_F(ReportMessagesTest, UnknownDataKindsAndEmptyIdListsReadAsNone) {
    std::vector<uint8_t> fields = Prefix();
    // The flag byte 1 announces report data, but no data class belongs to kind 5 and no block
    // follows. The message is still accepted, with m_data left null, so callers have to test the
    // pointer even after a successful read.
    fields.push_back(1);
    AppendShort(fields, 5);
    auto data = FromFieldBytes(kAXTypeGetReportData, CAXRequest::kFlagResponse, fields);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(static_cast<CAXRequestGetReportDataResp*>(data.get())->m_data.object, nullptr);

    std::vector<uint8_t> none = Prefix();
    AppendInt(none, 0);
    auto ids = FromFieldBytes(kAXTypeFilterReportListByHiddenFields, CAXRequest::kFlagResponse, none);
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(static_cast<CAXRequestFilterReportListByHiddenFieldsResp*>(ids.get())->m_reportIds.object,
              nullptr);
    // The writing side mirrors this: a null id list is written as count 0, the same bytes that
    // were just read. Null and empty therefore can't be told apart after a trip.
    CAXRequestFilterReportListByHiddenFieldsResp empty;
    empty.SetSessionId(7);
    EXPECT_EQ(FieldBytes(empty), none);

    std::vector<uint8_t> huge = Prefix();
    // With four bytes for each id, 0x20000000 ids need 0x80000000 bytes, one more than a signed
    // 32-bit size can hold, and none of them follow. The whole message is refused, unlike the
    // unknown kind above, which only loses its data.
    AppendInt(huge, 0x20000000);
    EXPECT_EQ(FromFieldBytes(kAXTypeFilterReportListByHiddenFields, CAXRequest::kFlagResponse, huge),
              nullptr);
}

TEST_F(ReportMessagesTest, RunRequestStartsEmpty) {
    CAXRequestRunReportHTML run;
    std::vector<uint8_t> expected;
    // The id array in this request writes its item size before the count, even when it is empty.
    // The id list of message 160 starts directly with the count.
    AppendInt(expected, 4);  // item size
    AppendInt(expected, 0);  // no ids
    AppendText(expected, "");
    AppendText(expected, "");
    AppendInt(expected, 0);
    EXPECT_EQ(FieldBytes(run), expected);
}

// The server answers a result-file request with the file behind the
// response, across a connection with the cipher on.
TEST_F(ReportMessagesTest, ResultFileCrossesAnEncipheredConnection) {
    ax::testing::TempFolder folder;
    const std::string page = "<html><body>" + std::string(3000, 'r') + "</body></html>";
    const std::string path = folder.Put("page1.html", page);
    ax::testing::TestServerOptions options;
    // The lambda holds path by reference, so path is declared before the server and outlives it.
    // Only the file name is taken from the request; the file sent is the one at the captured path.
    options.answer = [&path](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
        auto* ask = dynamic_cast<CAXRequestReportResultFile*>(&request);
        if (ask == nullptr) return nullptr;
        auto response = std::make_unique<CAXRequestReportResultFileResp>();
        response->CopyHeaderFrom(request);
        response->SetFileName(ask->m_fileName.GetCString());
        response->SetLocalPath(path.c_str());
        return response;
    };
    ax::testing::TestServer server(options);
    ASSERT_TRUE(server.Start());
    ax::testing::EncipheredClient client(server.Port());
    ASSERT_TRUE(client.connected);
    CAXRequestReportResultFile ask;
    ask.m_serverPath.Assign(path.c_str());
    ask.m_fileName.Assign("page1.html");
    auto answer = client.Exchange(ask);
    // A dynamic_cast of a null pointer gives null, so the next check catches both a missing answer
    // and one of another class.
    auto* file = dynamic_cast<CAXRequestReportResultFileResp*>(answer.get());
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file->GetFileName().GetCString(), "page1.html");
    EXPECT_EQ(ax::testing::Slurp(file->GetLocalPath().GetCString()), page);
    // The checks on name and content are EXPECTs, which let the test go on, so the received file
    // is deleted even when they fail.
    CAXFile(file->GetLocalPath().GetCString()).Delete();
}

}  // namespace
