/*
 * Checks the import, export, bug-report and e-mail messages down to their bytes. One test runs a
 * table of sample messages through a shared round-trip helper. Others compare a message's fields
 * with an array built by hand, which catches a changed field order or default that a round trip
 * misses when Write and Read change together. The rest cover a list count too large to accept, the
 * length limit of import lines, and a file sent to a test server whose answer shows what arrived.
 * The fixture registers the message classes before each test.
 */
#include "messages/ax_import_export_messages.h"

#include <gtest/gtest.h>

#include <string>

#include "messages/ax_all_messages.h"
#include "foundation/values/ax_file.h"
#include "model/field_definition.h"
#include "testing/message_cases.h"
#include "testing/temp_folder.h"

namespace {

using ax::testing::AppendInt;
using ax::testing::AppendText;
using ax::testing::FieldBytes;
using ax::testing::FromFieldBytes;
using ax::testing::MessageCase;

using ax::testing::NewIdArray;

// The file-carrying fields of a request without a file.
std::vector<uint8_t> EmptyFileFields() {
    // The order is two strings, two integers, two single bytes. The expectations for 103 and 120
    // both build on it, so a change here moves both.
    std::vector<uint8_t> fields;
    AppendText(fields, "");
    AppendText(fields, "");
    AppendInt(fields, 0);
    AppendInt(fields, 0);
    fields.push_back(0);
    fields.push_back(0);
    return fields;
}

class ImportExportMessagesTest : public ::testing::Test {
protected:
    // Runs before each test, so within one process registration must also succeed when it is
    // repeated.
    void SetUp() override { ASSERT_TRUE(RegisterAllMessages()); }
};

TEST_F(ImportExportMessagesTest, EveryMessageComesBackAsItsClassWithTheSameBytes) {
    // Each case pairs a label with a function that builds the message. Fields are set to values
    // other than empty where possible, so that a field lost on the way shows up in the bytes.
    std::vector<MessageCase> cases = {
        {"101 request",
         [] {
             auto m = std::make_unique<CAXRequestGetExportRecordList>();
             m->m_recordKind = kRecordKindDefect;
             m->m_columns.AppendValue(1);
             m->m_columns.AppendValue(6);
             return m;
         }},
        {"101 response",
         [] {
             auto m = std::make_unique<CAXRequestGetExportRecordListResp>();
             m->m_records.object = new CAXRecordList();
             return m;
         }},
        {"102",
         [] {
             auto m = std::make_unique<CAXRequestImportDefect>();
             m->m_columns.AppendValue(2);
             m->m_line.Assign("\"Crash on save\",\"High\"");
             m->m_quoteMode = 1;
             return m;
         }},
        {"103",
         [] {
             auto m = std::make_unique<CAXRequestImportFennickFile>();
             m->m_value = 3;
             m->SetFileName("report.fbr");
             return m;
         }},
        {"104", [] { return std::make_unique<CAXRequestPerformServerImport>(); }},
        {"105",
         [] {
             auto m = std::make_unique<CAXRequestImportUserOrCustomer>();
             m->m_customer = 1;
             m->m_line.Assign("Acme,Main Street");
             return m;
         }},
        {"120",
         [] {
             auto m = std::make_unique<CAXRequestImportXMLFile>();
             m->SetFileName("data.xml");
             m->m_importNumbers = 1;
             return m;
         }},
        {"122 request",
         [] {
             auto m = std::make_unique<CAXRequestExportRecords>();
             m->m_selectedOnly = 1;
             m->m_tables.object = NewIdArray({kRecordKindDefect});
             m->m_records.object = NewIdArray({4, 5});
             return m;
         }},
        {"122 response", [] { return std::make_unique<CAXRequestExportRecordsResp>(); }},
        {"48",
         [] {
             auto m = std::make_unique<CAXRequestReportBug>();
             m->m_fieldValues.InsertAt(-1, AXReverseBytes(2), "It crashes");
             AXAddTaggedValue(m->m_details, AXFourCC("EMAL"), "ann@example.org");
             return m;
         }},
        {"49 request", [] { return std::make_unique<CAXRequestReportBugScreen>(); }},
        {"49 response",
         [] {
             auto m = std::make_unique<CAXRequestReportBugScreenResp>();
             m->m_pageName.Assign("Report a bug");
             // Only the first value list is set here; the response with no lists at all has its
             // own test below.
             m->m_valueLists[0].object = new CAXDropdownData();
             m->m_valueLists[0].object->InsertAt(-1, 1, "Crash");
             m->m_relations.object = new CAXDropdownData();
             m->m_relations.object->InsertAt(-1, 0, "1");
             m->m_fieldDefinitions.object = new CAXFieldDefinitionList();
             m->m_useDefaults = 1;
             return m;
         }},
        {"95",
         [] {
             auto m = std::make_unique<CAXRequestSendEmail>();
             m->m_recipients.AppendValue(4);
             m->m_subject.Assign("Build");
             m->m_message.Assign("is green");
             return m;
         }},
    };
    ax::testing::ExpectEveryCaseRoundTrips(cases);
}

TEST_F(ImportExportMessagesTest, FieldOrderOfTheFileCarryingRequests) {
    // 103: the value comes before the file name.
    CAXRequestImportFennickFile fennick;
    // Four different bytes make a swapped byte order or a shifted field visible in the comparison.
    fennick.m_value = 0x01020304;
    std::vector<uint8_t> expected;
    AppendInt(expected, 0x01020304);
    const std::vector<uint8_t> file = EmptyFileFields();
    for (uint8_t byte : file) expected.push_back(byte);
    EXPECT_EQ(FieldBytes(fennick), expected);

    // 120: the file fields, then the flags 0, 0, 1.
    CAXRequestImportXMLFile xml;
    // Despite its name this array starts with the file fields; the three flags are added behind
    // them.
    std::vector<uint8_t> flags = EmptyFileFields();
    // These are the values of a freshly built message: the third flag starts at 1, the others at
    // 0.
    flags.insert(flags.end(), {0, 0, 1});
    EXPECT_EQ(FieldBytes(xml), flags);
}

TEST_F(ImportExportMessagesTest, EmptyExportListsTravelAsPresenceZero) {
    CAXRequestExportRecords exportRequest;
    // The table list exists but is empty, while the record list is left unset. Both must come out
    // as a single 0 byte, which together with the two leading single-byte fields gives four zeros.
    exportRequest.m_tables.object = new CAdvDynamicArray();
    EXPECT_EQ(FieldBytes(exportRequest), (std::vector<uint8_t>{0, 0, 0, 0}));

    // The third byte is the presence mark of the first list, and the count behind it claims
    // 805,306,368 entries with no data following. The reader has to answer with no message instead
    // of believing the count.
    std::vector<uint8_t> huge{1, 0, 1};
    AppendInt(huge, 0x30000000);
    EXPECT_EQ(FromFieldBytes(kAXTypeExportRecords, 0, huge), nullptr);
}

TEST_F(ImportExportMessagesTest, BugPageResponseWithoutListsCarriesTenMissingCounts) {
    CAXRequestReportBugScreenResp response;
    // A session id other than 0 stands out between the zero bytes around it, so its place in the
    // header is really tested.
    response.SetSessionId(7);
    std::vector<uint8_t> expected{0};
    AppendInt(expected, 7);
    AppendText(expected, "");
    AppendText(expected, "");
    // A list that is not there travels as the count 0xffffffff, which keeps it apart from an
    // existing list with 0 entries. Seven such counts come before the version format and three
    // after it, ten in all.
    for (int i = 0; i < 7; ++i) AppendInt(expected, 0xffffffff);
    expected.insert(expected.end(), {0, 0});  // version format
    for (int i = 0; i < 3; ++i) AppendInt(expected, 0xffffffff);
    // Unlike the lists above, the field definitions are announced by one presence byte and not by
    // a count.
    expected.push_back(0);  // no field definitions
    AppendInt(expected, 0);
    expected.push_back(0);
    EXPECT_EQ(FieldBytes(response), expected);
}

TEST_F(ImportExportMessagesTest, ImportLinesMustFitTheServersWorkArea) {
    // The limit itself is already too long: a line of kAXImportLineLimit - 1 characters passes and
    // one more character is refused.
    CAXRequestImportDefect line;
    line.m_line.Assign(std::string(kAXImportLineLimit - 1, 'x').c_str());
    EXPECT_TRUE(line.PrepareForSend());
    line.m_line.Assign(std::string(kAXImportLineLimit, 'x').c_str());
    EXPECT_FALSE(line.PrepareForSend());
    // The user and customer import has to apply the same limit in its own PrepareForSend.
    CAXRequestImportUserOrCustomer person;
    person.m_line.Assign(std::string(kAXImportLineLimit, 'x').c_str());
    EXPECT_FALSE(person.PrepareForSend());
}

// A bug-reporter file travels behind the request to the server, which
// answers with what it received.
TEST_F(ImportExportMessagesTest, BugReporterFileCrossesAnEncipheredConnection) {
    ax::testing::TempFolder folder;
    const std::string content = "Summary: crash on save\nSteps: open, save\n";
    const std::string path = folder.Put("report.fbr", content);
    ax::testing::TestServerOptions options;
    // Plays the server's part: it accepts only the file import and returns no answer for any other
    // request.
    options.answer = [](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
        auto* import = dynamic_cast<CAXRequestImportFennickFile*>(&request);
        if (import == nullptr) return nullptr;
        auto response = std::make_unique<CAXRequestResponse>();
        response->CopyHeaderFrom(request);
        // On this side the local path names the received copy, not the file the client put into
        // its folder.
        const std::string received = ax::testing::Slurp(import->GetLocalPath().GetCString());
        // Value and content go back in one text, for example "12:Summary: crash on save" and so
        // on, so one comparison covers both the field and the file.
        const std::string text = std::to_string(import->m_value) + ":" + received;
        response->SetMessageText(text.c_str());
        // The handler removes the received copy itself, and only after its content has been read.
        CAXFile(import->GetLocalPath().GetCString()).Delete();
        return response;
    };
    ax::testing::TestServer server(options);
    // The port is asked for after the start, when the server is listening.
    ASSERT_TRUE(server.Start());
    ax::testing::EncipheredClient client(server.Port());
    ASSERT_TRUE(client.connected);
    CAXRequestImportFennickFile import;
    import.m_value = 12;
    import.SetFileName("report.fbr");
    import.SetLocalPath(path.c_str());
    auto answer = client.Exchange(import);
    // Stops the test here when no answer came, because the next line dereferences it.
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(std::string(answer->GetText().GetCString()), "12:" + content);
}

}  // namespace
