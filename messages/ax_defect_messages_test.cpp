/*
 * Checks the wire form of the defect messages: messages are filled, serialised, read back through
 * the message factory and compared, and where the layout matters the raw body bytes are inspected
 * too. The tests share no message objects; they depend on the factory registration made by the
 * fixture, which must come before a buffer is turned back into a message. Sample contents are raw
 * pointers handed to the owning members of the message. Further tests cover error answers, a
 * workflow of the wrong kind, requests that must not be sent and a count larger than the body.
 */
#include "messages/ax_defect_messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "messages/ax_all_messages.h"
#include "messages/message_samples_test_fixture.h"
#include "model/task.h"
#include "testing/message_wire.h"
#include "testing/wire.h"

namespace {

using ax::testing::MessageRoundTrips;
using defect_fixture::Str;
using namespace msg_samples;

std::vector<uint8_t> BodyOf(CAXRequest& message) {
    // The buffer is a temporary that dies at the end of this statement, so the bytes are returned
    // by value.
    return ax::testing::Body(*message.ToBuffer());
}

class DefectMessagesTest : public ::testing::Test {
protected:
    // Runs before each test, so registering again within one process has to be harmless.
    void SetUp() override { RegisterAllMessages(); }
};

TEST_F(DefectMessagesTest, FilledMessagesRoundTripByteForByte) {
    using Maker = std::function<std::unique_ptr<CAXRequest>()>;
    // Each entry builds a fresh message on demand and returns it as its base class. A new message
    // with optional parts is best added here with those parts filled, since an empty one exercises
    // little of its Write and Read.
    const std::vector<Maker> makers = {
        [] {
            auto r = std::make_unique<CAXRequestLoadEditDefectResp>();
            FillLoadEditDefect(*r);
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestWorkDefectsResp>();
            r->m_numbers[2] = 5;
            // Assigning to object only overwrites the pointer, so Drop first lets go of anything
            // the constructor put there.
            r->m_first.Drop();
            r->m_first.object = Dropdown({{1, "one"}});
            r->m_recordList.Drop();
            r->m_recordList.object = SmallRecordList();
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestUpdateDefect>();
            r->m_defectId = 5;
            r->m_editFlag = 1;
            r->m_mode = 2;
            // The value list is used without being assigned, so the constructor must have created
            // it. The entry is field number 2 with its new text.
            r->m_values.object->InsertAt(-1, 2, "New summary");
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestLoadAddDefectActionResp>();
            r->m_listFlags = 3;
            FillIds(r->m_allowedIds, {5, 6});
            FillDisplayNames(r->m_form.displayNames);
            r->m_form.eventDefinitionId = 11;
            r->m_form.event.object = Event();
            r->m_form.users.object = Dropdown({{3, "user3"}});
            r->m_form.customers.object = Dropdown({{9, "cust9"}});
            r->m_form.versions.object = Dropdown({{1, "1.0"}});
            r->m_form.fieldSecurity.object = Security();
            r->m_form.fieldDefinitions.object = PlainDefinitions();
            r->m_form.workflow.object = Workflow();
            // 0x60 is 0x20 plus 0x40: the add and remove attachment rights, without view (0x80).
            r->m_form.eventCommandFlags = 0x60;
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestEditDefectActionResp>();
            r->m_form.event.object = Event();
            r->m_form.workflow.object = Workflow();
            r->m_form.fieldDefinitions.object = PlainDefinitions();
            r->m_form.timeOffset = 7200;
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestSaveDefectAction>();
            r->m_eventDefinitionId = 11;
            FillIds(r->m_defectIds, {5});
            // The id packs two numbers: the event definition id 11, as set above, in the upper 16
            // bits and field 301 in the lower, giving 721197 (0xB012D).
            r->m_values.object->InsertAt(-1, 0x10000 * 11 + 301, "x");
            r->m_event.object = Event();
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestFindDefectsResp>();
            r->m_recordList.object = SmallRecordList();
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestLoadRenumberResp>();
            r->m_nextNumber = 120;
            r->m_displayNames.object = new CFieldDisplayNameLookupList();
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestDeleteDefectHistoryLog>();
            r->m_scope = 1;
            FillIds(r->m_defectIds, {5});
            // The date and its text travel only with this flag set; with 0 the two values below
            // would not reach the copy.
            r->m_dateFlag = 1;
            r->m_date = defect_fixture::Date(2026, 5, 1);
            r->m_dateText = "5/1/2026";
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestFindTaskBySummaryResp>();
            auto* task = new CTask();
            task->m_text = "Write the notes";
            r->m_task.object = task;
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestFindDefectBySummaryOrIDResp>();
            r->m_defect.object = defect_fixture::FullDefect().release();
            r->m_lock.object = Lock(5, AXFourCC("dfct"));
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestServerFetchLimitedDefectDataByAssignmentResp>();
            // The lists differ in length on purpose: two ids, two summaries, one type and no
            // descriptions. A reader that took one common count for them would lose its place.
            r->m_recordIds = {5, 6};
            r->m_numbers = {105, 106};
            r->m_summaries.AddText("Crash");
            r->m_summaries.AddText("Hang");
            r->m_types.AddText("not set");
            r->m_unlocked = {1, 0};
            r->m_rights = 1;
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestServerAttachSCMFileToDefectActions>();
            auto* reference = new CAttachSCMFileToDefect();
            reference->m_filePath = "$/src/main.cpp";
            reference->m_defectIds.AppendValue(5);
            reference->m_version = 3;
            r->m_references.AppendItem(&reference);
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestServerAttachSCMFileToDefectActionsResp>();
            r->m_texts.AddText("attached to 105");
            return r;
        },
    };
    for (const Maker& make : makers) {
        std::unique_ptr<CAXRequest> original = make();
        // A sequence number set explicitly, so that the header carries a chosen value as well as
        // the body.
        original->SetSequence(4);
        SCOPED_TRACE(original->GetType());
        std::unique_ptr<CAXRequest> copy;
        // EXPECT rather than ASSERT lets the loop go on to the remaining messages after a failure;
        // the trace above tells which type failed.
        EXPECT_TRUE(MessageRoundTrips(*original, copy));
    }
}

TEST_F(DefectMessagesTest, LoadResponseWithTheErrorFlagCarriesOnlyThePrefix) {
    CAXRequestLoadEditDefectResp failed;
    // Filled first, because the missing defect and value lists in the copy prove something only if
    // the original had them.
    FillLoadEditDefect(failed);
    failed.SetStatus(6);
    // The text accounts for the last 4 of the 17 bytes expected below: 4 session id, 1 status, 4
    // session id, 4 text length, then the characters without a terminator.
    failed.SetMessageText("gone");
    // status byte, session id, the text
    EXPECT_EQ(BodyOf(failed).size(), 4u + 1 + 4 + 4 + 4);
    std::unique_ptr<CAXRequestLoadEditDefectResp> copy;
    ASSERT_TRUE(MessageRoundTrips(failed, copy));
    EXPECT_EQ(copy->m_defect.object, nullptr);
    EXPECT_EQ(copy->m_valueLists[0].object, nullptr);
    EXPECT_EQ(Str(copy->GetText()), "gone");
}

TEST_F(DefectMessagesTest, WorkflowOfAnotherKindIsLeftAbsent) {
    CAXRequestLoadEditDefectResp response;
    FillLoadEditDefect(response);
    // Only the kind tag changes. The reader must drop the workflow yet still deliver the rest, so
    // the buffer is read directly here instead of being compared byte for byte.
    response.m_workflow.kind = AXFourCC("task");
    std::unique_ptr<CAXReqBuffer> buffer = response.ToBuffer();
    std::unique_ptr<CAXRequest> read = CreateMessageFromBuffer(*buffer);
    // A view into the message that read owns; the cast gives null both for a failed read and for a
    // wrong class.
    auto* copy = dynamic_cast<CAXRequestLoadEditDefectResp*>(read.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_workflow.workflow.object, nullptr);
    ASSERT_NE(copy->m_defect.object, nullptr);
}

TEST_F(DefectMessagesTest, SourceControlDefectAddTravelsIdsReversedAndAnswersWithoutPrefix) {
    CAXRequestServerDefectAdd add;
    add.AddFieldValue(301, "firefox");
    const std::vector<uint8_t> body = BodyOf(add);
    // session id, product, unused, count, selection, then the first id most significant byte first
    const std::vector<uint8_t> id(body.begin() + 4 + 4 + 4 + 4 + 4, body.begin() + 24);
    // 301 is 0x012D, hence 00 00 01 2D at body offsets 20 to 23.
    EXPECT_EQ(id, (std::vector<uint8_t>{0, 0, 0x01, 0x2D}));
    std::unique_ptr<CAXRequestServerDefectAdd> copy;
    ASSERT_TRUE(MessageRoundTrips(add, copy));
    int32_t field = 0;
    CAXString text;
    // Entries count from 1, and the lookup turns the stored id back into 301.
    ASSERT_TRUE(copy->GetFieldValue(1, field, text));
    EXPECT_EQ(field, 301);
    EXPECT_EQ(Str(text), "firefox");

    CAXRequestServerDefectAddResp response;
    response.CopyHeaderFrom(add);
    response.m_value1 = 1;
    // 12 bytes: the session id and two i32 values. The values still travel after the status is set
    // below, unlike in the load response, where an error cuts the body short.
    EXPECT_EQ(BodyOf(response).size(), 4u + 8);
    response.SetStatus(12);
    std::unique_ptr<CAXRequestServerDefectAddResp> answer;
    ASSERT_TRUE(MessageRoundTrips(response, answer));
    EXPECT_TRUE(answer->HasFlags(CAXRequest::kFlagError));
    EXPECT_EQ(answer->m_value1, 1);
}

TEST_F(DefectMessagesTest, HistoryDeletionIsNotSentWithoutWhatItNeeds) {
    struct Case {
        int16_t scope;
        bool ids;
        uint8_t dateFlag;
        bool date;
        bool sent;
    };
    // Scope 0 is refused even with ids, scope 1 needs ids, and scopes 2 and 3 do without them. The
    // third case has its ids and fails only because the date flag is set without a date.
    const Case cases[] = {
        {0, true, 0, false, false}, {1, false, 0, false, false}, {1, true, 1, false, false},
        {1, true, 0, false, true},  {2, false, 0, false, true},  {3, false, 1, true, true},
    };
    for (const Case& c : cases) {
        CAXRequestDeleteDefectHistoryLog request;
        request.m_scope = c.scope;
        if (c.ids) request.m_defectIds.AppendValue(5);
        request.m_dateFlag = c.dateFlag;
        if (c.date) request.m_date = defect_fixture::Date(2026, 1, 1);
        // The flag is cast to int because a uint8_t would be printed as a character.
        EXPECT_EQ(request.PrepareForSend(), c.sent) << c.scope << " " << c.ids << " " << int(c.dateFlag);
    }
}

TEST_F(DefectMessagesTest, FindDefectAnswerTravelsUnderItsOwnTypeAndPairsWithTheRequest) {
    CAXRequestFindDefectBySummaryOrID request;
    request.SetSequence(31);
    request.m_number = 105;
    CAXRequestFindDefectBySummaryOrIDResp response;
    EXPECT_EQ(response.GetType(), kAXTypeFindDefectBySummaryOrID);
    response.SetSequence(31);
    std::unique_ptr<CAXRequestFindDefectBySummaryOrIDResp> copy;
    ASSERT_TRUE(MessageRoundTrips(response, copy));
    // Request and answer share type 182 and sequence 31. The check uses the copy, so what pairs
    // them has to survive the wire.
    EXPECT_TRUE(copy->IsResponseTo(request));
}

TEST_F(DefectMessagesTest, CountsBeyondTheBodyAreRefused) {
    CAXRequestServerFetchLimitedDefectDataByAssignmentResp response;
    response.m_recordIds = {5, 6};
    std::unique_ptr<CAXReqBuffer> buffer = response.ToBuffer();
    std::vector<uint8_t> bytes(buffer->GetData(), buffer->GetData() + buffer->GetLength());
    // The id count stands behind the prefix (session id, status, session id, empty text).
    const size_t countAt = CAXRequest::kBodyOffset + 4 + 1 + 4 + 4;
    // Replaces the count of 2 with 0x0FFFFFFF, low byte first. It is positive as a signed number,
    // and times 4 it still fits 32 bits (0x3FFFFFFC), so only a comparison with the remaining
    // bytes can reject it.
    bytes[countAt] = 0xFF;
    bytes[countAt + 1] = 0xFF;
    bytes[countAt + 2] = 0xFF;
    bytes[countAt + 3] = 0x0F;
    CAXReqBuffer hostile;
    hostile.LoadMessage(bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(CreateMessageFromBuffer(hostile), nullptr);
}

}  // namespace
