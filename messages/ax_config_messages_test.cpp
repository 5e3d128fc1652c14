/*
 * Builds the project option, e-mail template, bulk change and source-control messages, writes them
 * to bytes and reads them back. One table-driven test sends sample messages through a round trip,
 * while others pin exact bytes for defaults, absent parts and tags. The last test sends a save
 * through a running test server and looks at what arrives there. The message factory must know the
 * classes before bytes can become objects, so the fixture registers them ahead of the test bodies.
 */
#include "messages/ax_config_messages.h"

#include <gtest/gtest.h>

#include "messages/ax_all_messages.h"
#include "model/bulk_change.h"
#include "model/display_settings.h"
#include "model/email_template.h"
#include "model/field_definition.h"
#include "model/project_options.h"
#include "model/record_lock.h"
#include "model/scc_file.h"
#include "model/workflow.h"
#include "testing/message_cases.h"

namespace {

using ax::testing::AppendInt;
using ax::testing::AppendShort;
using ax::testing::AppendText;
using ax::testing::FieldBytes;
using ax::testing::FromFieldBytes;
using ax::testing::MessageCase;

// The caller gets a bare pointer and must hand it to an owner; the cases below store it in a
// response's m_lock.object. The user id is the parameter because it tells one holder from another.
CRecordLock* NewLock(int32_t userId) {
    auto* lock = new CRecordLock();
    lock->m_recordId = 1;
    lock->m_recordKind = AXFourCC("opts");
    lock->m_userId = userId;
    return lock;
}

// Returns a bare pointer like NewLock, which goes either into a template list or directly into a
// message's m_template.object. The record id is always 3, so templates made here differ by name
// alone.
CEmailTemplate* NewTemplate(const char* name) {
    auto* mail = new CEmailTemplate();
    mail->m_recordId = 3;
    mail->m_name.Assign(name);
    return mail;
}

// Shared fixture that keeps no state of its own; it exists for the registration step.
class ConfigMessagesTest : public ::testing::Test {
protected:
    // SetUp runs before each test, so registration has to succeed again when it is repeated in the
    // same process. A fatal assertion here keeps the test body from running against a factory that
    // lacks the classes.
    void SetUp() override { ASSERT_TRUE(RegisterAllMessages()); }
};

// Each case pairs a label with a function that builds a new message, and the helper runs them all
// at the end. Samples mostly set a few fields away from their defaults, since a field left at its
// default could be dropped in reading without changing the bytes. A new message type in this
// family needs a case here.
TEST_F(ConfigMessagesTest, EveryMessageComesBackAsItsClassWithTheSameBytes) {
    std::vector<MessageCase> cases = {
        {"69 request",
         [] {
             auto m = std::make_unique<CAXRequestGetAXDbOptions>();
             m->m_lock = 1;
             return m;
         }},
        {"69 response with the holder's lock",
         [] {
             auto m = std::make_unique<CAXRequestGetAXDbOptionsResp>();
             // The options stay null here and the next case does the reverse, so both optional
             // parts are tried present and absent.
             m->m_lock.object = NewLock(4);
             return m;
         }},
        {"69 response with the options",
         [] {
             auto m = std::make_unique<CAXRequestGetAXDbOptionsResp>();
             m->m_options.object = new CAXDbOptions();
             return m;
         }},
        {"70",
         [] {
             auto m = std::make_unique<CAXRequestSaveAXDbOptions>();
             m->m_options.object = new CAXDbOptions();
             return m;
         }},
        {"170 request",
         [] {
             auto m = std::make_unique<CAXRequestLoadEditAXDbOptions>();
             m->m_page = 3;
             return m;
         }},
        {"170 response",
         [] {
             auto m = std::make_unique<CAXRequestLoadEditAXDbOptionsResp>();
             // Two separate bits, 0x20 and 0x01, so the value is not a single flag.
             m->m_adminFlags = 0x21;
             m->m_page = 3;
             m->m_options.object = new CAXDbOptions();
             // Slots are numbered from 1, so this and slot 13 below are the two ends of the array
             // of 14. List 5 is a list box and travels in m_noScriptFields instead.
             m->m_dropdowns[1].object = new CAXDropdownData();
             m->m_dropdowns[1].object->InsertAt(-1, 1, "User");
             m->m_noScriptFields.object = new CAXListboxData();
             m->m_noScriptFields.object->InsertAt(-1, 4, 1, "Type");
             m->m_dropdowns[13].object = new CAXDropdownData();
             return m;
         }},
        {"171",
         [] {
             auto m = std::make_unique<CAXRequestUpdateEditAXDbOptions>();
             m->m_page = 2;
             AXAddTaggedValue(m->m_values, AXFourCC("SMTP"), "mail.example.org");
             return m;
         }},
        {"172", [] { return std::make_unique<CAXRequestSaveEditAXDbOptions>(); }},
        {"173", [] { return std::make_unique<CAXRequestCancelEditAXDbOptions>(); }},
        {"96 request", [] { return std::make_unique<CAXRequestGetEmailTemplateList>(); }},
        {"96 response",
         [] {
             auto m = std::make_unique<CAXRequestGetEmailTemplateListResp>();
             auto* list = new CEmailTemplateList();
             // Ownership moves along with the pointers, from template to list to message; nothing
             // in the test deletes them.
             list->AddItem(NewTemplate("Assigned"));
             m->m_templates.object = list;
             return m;
         }},
        {"97",
         [] {
             auto m = std::make_unique<CAXRequestSaveEmailTemplateList>();
             // A list that is present but empty, as opposed to a null one, which would be written
             // as an absent part.
             m->m_templates.object = new CEmailTemplateList();
             return m;
         }},
        {"129 request", [] { return std::make_unique<CAXRequestLoadEditEmailTemplates>(); }},
        {"129 response",
         [] {
             auto m = std::make_unique<CAXRequestLoadEditEmailTemplatesResp>();
             m->m_position = 1;
             m->m_choices.object = new CAXDropdownData();
             m->m_template.object = NewTemplate("Closed");
             m->m_groups.InsertAt(-1, 2, 1, "QA");
             m->m_fields.InsertAt(-1, 6, "State");
             return m;
         }},
        {"130",
         [] {
             auto m = std::make_unique<CAXRequestUpdateEmailTemplates>();
             // A position other than -1 with the delete flag left at 0: a change to an existing
             // template, not an addition or a removal.
             m->m_position = 2;
             m->m_template.object = NewTemplate("Reopened");
             return m;
         }},
        {"131", [] { return std::make_unique<CAXRequestSaveEditEmailTemplates>(); }},
        {"132", [] { return std::make_unique<CAXRequestCancelEditEmailTemplates>(); }},
        {"199 request",
         [] {
             auto m = std::make_unique<CAXRequestLoadEditBulkFieldChanges>();
             m->m_value1 = 2;
             m->m_selectedRecords.Assign("4,5");
             return m;
         }},
        {"199 response",
         [] {
             auto m = std::make_unique<CAXRequestLoadEditBulkFieldChangesResp>();
             m->m_value2 = 9;
             m->m_change.object = new CBulkFieldChange();
             // Unlike m_dropdowns of the 170 response, this array counts from 0, so index 0 is the
             // 'type' list.
             m->m_choices[0].object = new CAXDropdownData();
             m->m_choices[0].object->InsertAt(-1, 1, "Crash");
             auto* event = new CEventDefinition();
             event->m_recordId = 7;
             event->m_Name.Assign("Fix");
             m->m_event.object = event;
             m->m_customers.object = new CAXDropdownData();
             m->m_eventFields.object = new CAXFieldDefinitionList();
             // A negative number shows that the sign survives the trip.
             m->m_userValue2 = -5;
             m->m_versionFormat = 1;
             return m;
         }},
        {"200",
         [] {
             // This class adds no fields; m_page and m_values come from the 171 request, and only
             // the type number passed to the base constructor differs.
             auto m = std::make_unique<CAXRequestUpdateEditBulkFieldChanges>();
             AXAddTaggedValue(m->m_values, AXFourCC("PRIO"), "2");
             return m;
         }},
        {"201",
         [] {
             auto m = std::make_unique<CAXRequestSaveEditBulkFieldChanges>();
             m->m_change.object = new CBulkFieldChange();
             return m;
         }},
        {"202", [] { return std::make_unique<CAXRequestCancelEditBulkFieldChanges>(); }},
        {"59",
         [] {
             auto m = std::make_unique<CAXRequestSaveSCCIConfigurationData>();
             auto* paths = new SCCIProjectPathRecordList();
             auto* path = new SCCIProjectPathRecord();
             path->m_path.Assign("$/project");
             paths->AddPath(path);
             // Assigning to object makes the message the owner, in contrast to Point, which the
             // last test uses for objects the sender keeps.
             m->m_paths.object = paths;
             auto* options = new CAXSccSpecificDbOptions();
             options->m_checkInTemplate.Assign("Fixes %ID%");
             options->m_fixEventId = 3;
             m->m_options.object = options;
             m->m_displaySettings.object = new CUserDisplaySettings();
             return m;
         }},
        {"60 request", [] { return std::make_unique<CAXRequestGetSCCIConfigurationData>(); }},
        {"60 response",
         [] {
             auto m = std::make_unique<CAXRequestGetSCCIConfigurationDataResp>();
             m->m_options.object = new CAXSccSpecificDbOptions();
             // Paths and display settings stay null, so absent and present parts alternate and a
             // reader that loses its place would show up.
             m->m_lock.object = NewLock(5);
             return m;
         }},
    };
    ax::testing::ExpectEveryCaseRoundTrips(cases);
}

TEST_F(ConfigMessagesTest, PresetsAndAbsentPartsOnTheWire) {
    // The source-control response has no prefix: four absent parts are four
    // zeros, and the change stamp follows them; an older server's answer
    // ends before it and reads as stamp 0.
    CAXRequestGetSCCIConfigurationDataResp scc;
    // Four different bytes make the order visible: 0x01020304 goes out low byte first as 4, 3, 2,
    // 1.
    scc.m_stamp = 0x01020304;
    EXPECT_EQ(FieldBytes(scc), (std::vector<uint8_t>{0, 0, 0, 0, 4, 3, 2, 1}));
    scc.m_stamp = 0;
    // Request and response share type number 60, so the response flag is what selects the class to
    // create. The input stops after the four absent parts.
    auto read = FromFieldBytes(kAXTypeGetSCCIConfigurationData, CAXRequest::kFlagResponse, {0, 0, 0, 0});
    auto* sccCopy = dynamic_cast<CAXRequestGetSCCIConfigurationDataResp*>(read.get());
    ASSERT_NE(sccCopy, nullptr);
    EXPECT_EQ(sccCopy->m_paths.object, nullptr);
    EXPECT_EQ(sccCopy->m_lock.object, nullptr);
    EXPECT_EQ(sccCopy->m_stamp, 0);
    // The save (59) ends with the stamp its editor read.
    CAXRequestSaveSCCIConfigurationData sccSave;
    sccSave.m_stamp = 0x01020304;
    EXPECT_EQ(FieldBytes(sccSave), (std::vector<uint8_t>{0, 0, 0, 4, 3, 2, 1}));
    // Three optional parts give three zeros here, and flag 0 selects the request class.
    auto saveRead = FromFieldBytes(kAXTypeSaveSCCIConfigurationData, 0, {0, 0, 0});
    auto* saveCopy = dynamic_cast<CAXRequestSaveSCCIConfigurationData*>(saveRead.get());
    ASSERT_NE(saveCopy, nullptr);
    EXPECT_EQ(saveCopy->m_stamp, 0);
    // A failure is the response prefix alone, so its status and text are read.
    scc.SetStatus(22);
    scc.SetMessageText("refused");
    std::unique_ptr<CAXRequest> failed;
    ASSERT_TRUE(ax::testing::MessageRoundTrips(scc, failed));
    sccCopy = dynamic_cast<CAXRequestGetSCCIConfigurationDataResp*>(failed.get());
    ASSERT_NE(sccCopy, nullptr);
    EXPECT_EQ(sccCopy->GetStatus(), 22);
    EXPECT_STREQ(sccCopy->GetText().GetCString(), "refused");
    // The test sets just a status and a text, yet the copy must also carry the error flag.
    EXPECT_TRUE(sccCopy->HasFlags(CAXRequest::kFlagError));

    CAXRequestLoadEditEmailTemplates load;
    EXPECT_EQ(FieldBytes(load), (std::vector<uint8_t>{0xff, 0xff, 0xff, 0xff}));
    CAXRequestUpdateEmailTemplates update;
    // Six bytes: position -1 as four 0xff, then the delete flag 0, then 0 for the absent template.
    EXPECT_EQ(FieldBytes(update), (std::vector<uint8_t>{0xff, 0xff, 0xff, 0xff, 0, 0}));

    CAXRequestUpdateEditAXDbOptions nothingChanged;
    nothingChanged.m_page = 4;
    std::vector<uint8_t> expected;
    AppendShort(expected, 4);
    // An empty value list is not left out: after the page it still writes a 0 and a -1.
    AppendInt(expected, 0);
    AppendInt(expected, 0xffffffff);
    EXPECT_EQ(FieldBytes(nothingChanged), expected);

    CAXRequestLoadEditBulkFieldChanges bulk;
    CAdvDynamicArray ids;
    for (int32_t id : {4, 17, 230}) ids.AppendValue(id);
    bulk.SetSelectedRecords(ids);
    std::vector<uint8_t> three;
    AppendShort(three, 0);
    AppendShort(three, 0);
    // Ids 4, 17 and 230 are joined without spaces or a trailing comma, after the two values still
    // at 0.
    AppendText(three, "4,17,230");
    EXPECT_EQ(FieldBytes(bulk), three);
}

TEST_F(ConfigMessagesTest, OptionTagsTravelInReadingOrder) {
    CAXRequestUpdateEditAXDbOptions update;
    AXAddTaggedValue(update.m_values, AXFourCC("SMTP"), "mail");
    const std::vector<uint8_t> bytes = FieldBytes(update);
    // Integers go out low byte first, so the tag reads as SMTP in the bytes only when S sits in
    // the lowest byte of the code, that is 0x50544D53.
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("SMTP"), std::string::npos);
    std::unique_ptr<CAXRequestUpdateEditAXDbOptions> copy;
    ASSERT_TRUE(ax::testing::MessageRoundTrips(update, copy));
    int32_t tag = 0;
    CAXString text;
    // Entries count from 1. With one value stored, index 1 succeeds and index 2 must report
    // failure, which is how a reader finds the end.
    ASSERT_TRUE(AXGetTaggedValue(copy->m_values, 1, tag, text));
    EXPECT_EQ(tag, AXFourCC("SMTP"));
    EXPECT_FALSE(AXGetTaggedValue(copy->m_values, 2, tag, text));
}

// A sender's own objects are written but stay the sender's.
TEST_F(ConfigMessagesTest, SourceControlSaveCrossesAnEncipheredConnection) {
    ax::testing::TestServerOptions options;
    options.answer = [](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
        auto* save = dynamic_cast<CAXRequestSaveSCCIConfigurationData*>(&request);
        if (save == nullptr) return nullptr;
        auto response = std::make_unique<CAXRequestResponse>();
        response->CopyHeaderFrom(request);
        // The parts the client attached must arrive and the one it left out must stay null.
        const bool whole = save->m_paths.object != nullptr && save->m_paths.object->GetCount() == 1 &&
                           save->m_options.object != nullptr && save->m_displaySettings.object == nullptr;
        // The client sees nothing but the answer, so the verdict travels in its text: the received
        // check-in template proves the contents crossed, not merely the presence of the part.
        response->SetMessageText(whole ? save->m_options.object->m_checkInTemplate.GetCString()
                                       : "parts missing");
        return response;
    };
    ax::testing::TestServer server(options);
    ASSERT_TRUE(server.Start());
    ax::testing::EncipheredClient client(server.Port());
    ASSERT_TRUE(client.connected);

    SCCIProjectPathRecordList paths;
    auto* path = new SCCIProjectPathRecord();
    path->m_path.Assign("$/project");
    paths.AddPath(path);
    CAXSccSpecificDbOptions sccOptions;
    sccOptions.m_checkInTemplate.Assign("Fixes %ID%");
    {
        // The inner scope destroys the message before the lists it points to. Both are locals
        // declared outside, so a message that took ownership would delete objects on the stack.
        CAXRequestSaveSCCIConfigurationData save;
        save.m_paths.Point(&paths);
        save.m_options.Point(&sccOptions);
        auto answer = client.Exchange(save);
        ASSERT_NE(answer, nullptr);
        EXPECT_STREQ(answer->GetText().GetCString(), "Fixes %ID%");
    }
    EXPECT_EQ(paths.GetCount(), 1);  // still the sender's after the request ended
}

}  // namespace
