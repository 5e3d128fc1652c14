/*
 * Checks the connection messages against exact body bytes and by writing them and reading them
 * back through the message factory. Byte comparisons fix the field order, which a round trip alone
 * would not notice if Write and Read changed together. Frames that the classes would not write
 * themselves, such as one with a foreign protocol number or a missing list, are built by hand or
 * cut short.
 */
#include "foundation/protocol/ax_connection_messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/protocol/ax_message_factory.h"
#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_req_buffer.h"
#include "testing/message_wire.h"
#include "testing/wire.h"

namespace {

using ax::testing::AppendInt;
using ax::testing::AppendShort;
using ax::testing::AppendText;
using ax::testing::Body;
using ax::testing::MessageRoundTrips;

}  // namespace

// Sets a protocol number that does not belong to the client kind and expects the number of the
// kind both in the bytes and in the copy that is read back.
TEST(ConnectMessage, WritesTheProtocolNumberOfItsClientKind) {
    CAXRequestConnect connect;
    EXPECT_EQ(connect.GetType(), 1);
    EXPECT_EQ(connect.GetSessionId(), -1);
    connect.SetClientKind(1);
    connect.SetProtocolNumber(4);  // ignored on writing
    connect.SetKeyValue(0x00001234);
    connect.SetText("hi");
    auto buffer = connect.ToBuffer();

    std::vector<uint8_t> expected;
    AppendInt(expected, 0xFFFFFFFF);  // no session
    // 25463 belongs to client kind 1 set above; the 4 given to SetProtocolNumber must not appear.
    AppendShort(expected, 25463);
    AppendShort(expected, 1);
    AppendInt(expected, 0x1234);
    AppendText(expected, "hi");
    EXPECT_EQ(Body(*buffer), expected);
    EXPECT_EQ(buffer->GetFlags(), 0u);

    std::unique_ptr<CAXRequestConnect> copy;
    ASSERT_TRUE(MessageRoundTrips(connect, copy));
    EXPECT_EQ(copy->GetProtocolNumber(), 25463);
    EXPECT_EQ(copy->GetClientKind(), 1);
    EXPECT_EQ(copy->GetKeyValue(), 0x1234u);
    EXPECT_STREQ(copy->GetText().GetCString(), "hi");
}

TEST(ConnectMessage, ProtocolNumberByKindAndAsReceived) {
    const struct {
        uint16_t kind;
        // Kind 25 stands for a kind without a protocol number: 0 is written and the message still
        // reads back.
        uint16_t number;
    } kinds[] = {{4, 25456}, {12, 25457}, {22, 25461}, {23, 25472}, {25, 0}};
    for (const auto& k : kinds) {
        CAXRequestConnect connect;
        connect.SetClientKind(k.kind);
        std::unique_ptr<CAXRequestConnect> copy;
        ASSERT_TRUE(MessageRoundTrips(connect, copy));
        EXPECT_EQ(copy->GetProtocolNumber(), k.number) << k.kind;
    }

    // A peer's number is kept as it came, so the server can compare it.
    CAXReqBuffer buffer;
    buffer.Reset();
    buffer.SetType(1);
    // The frame is built by hand because Write would replace 999 with 25463. The values are the
    // session id, protocol number, client kind, key value and the zero length of an empty text.
    buffer.WriteInt(-1).WriteShort(999).WriteShort(1).WriteInt(0).WriteInt(0);
    auto message = CreateMessageFromBuffer(buffer);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(static_cast<CAXRequestConnect*>(message.get())->GetProtocolNumber(), 999);

    CAXRequestConnect reset;
    reset.SetClientKind(3);
    reset.SetKeyValue(5);
    reset.SetText("x");
    EXPECT_TRUE(reset.Reset());
    EXPECT_EQ(reset.GetClientKind(), 0);
    EXPECT_EQ(reset.GetKeyValue(), 0u);
    EXPECT_TRUE(reset.GetText().IsEmpty());
}

// Pins every byte of a response with nothing set: 4 for the session id, 1 for the status, 4 for
// the second session id, 4 for the message text, 12 for the three texts, 8 for the list, 4 for the
// key value and 4 for the key count, 41 in all.
TEST(ConnectResponse, EmptyResponseBytes) {
    CAXRequestConnectResp response;
    EXPECT_EQ(response.GetFlags(), 1u);
    auto buffer = response.ToBuffer();
    std::vector<uint8_t> expected;
    AppendInt(expected, 0xFFFFFFFF);
    expected.push_back(0);
    AppendInt(expected, 0xFFFFFFFF);
    AppendInt(expected, 0);  // message text
    AppendInt(expected, 0);
    AppendInt(expected, 0);
    AppendInt(expected, 0);  // three texts
    // The response owns an empty list object, so the count is 0 and a selected index follows; a
    // count of -1 would mean no list and would stand alone.
    AppendInt(expected, 0);
    AppendInt(expected, 0xFFFFFFFF);  // empty database list, nothing selected
    AppendInt(expected, 0);           // key value
    AppendInt(expected, 0);           // key bytes: count 0 and no bytes
    EXPECT_EQ(Body(*buffer), expected);
}

// Fills every field of the response, then cuts the written message short to show which fields
// survive, and last resets the copy.
TEST(ConnectResponse, RoundTripWithDatabasesAndKeyBytes) {
    CAXRequestConnectResp response;
    response.SetSessionId(-1);
    response.SetSequence(12);
    response.SetWelcomeText("Welcome to the server");
    response.SetSecondText("second");
    response.SetThirdText("third");
    response.GetDatabaseList()->InsertAt(-1, 3, "Main");
    response.GetDatabaseList()->InsertAt(-1, 9, "Archive");
    response.GetDatabaseList()->SetSelectedIndex(2);
    response.SetKeyValue(30000);
    // The zero bytes at the start and in the middle show that the key travels by its count;
    // handling it as zero-ended text would lose it at the first byte.
    const uint8_t key[] = {0, 1, 2, 254, 0, 7};
    response.KeyBytes().AppendBytes(key, sizeof(key));

    std::unique_ptr<CAXRequestConnectResp> copy;
    ASSERT_TRUE(MessageRoundTrips(response, copy));
    EXPECT_EQ(copy->GetSequence(), 12u);
    EXPECT_STREQ(copy->GetWelcomeText().GetCString(), "Welcome to the server");
    EXPECT_STREQ(copy->GetSecondText().GetCString(), "second");
    EXPECT_STREQ(copy->GetThirdText().GetCString(), "third");
    CAXDropdownData* databases = copy->GetDatabaseList();
    ASSERT_EQ(databases->GetCount(), 2);
    EXPECT_EQ(databases->GetSelectedIndex(), 2);
    CAXString name;
    EXPECT_TRUE(databases->GetTextForId(9, name));
    EXPECT_STREQ(name.GetCString(), "Archive");
    EXPECT_EQ(copy->GetKeyValue(), 30000u);
    ASSERT_EQ(copy->GetKeyBytes().GetSize(), sizeof(key));
    EXPECT_EQ(std::memcmp(copy->GetKeyBytes().GetData(), key, sizeof(key)), 0);

    // A body cut before the key bytes' count still reads, without key bytes.
    auto buffer = copy->ToBuffer();
    CAXReqBuffer cut;
    // The key bytes come last, after their four-byte count. Taking off 6 + 2 bytes removes the key
    // and half the count, so two bytes remain, too few for a count, and the response is accepted.
    // The key value lies before the cut and is kept.
    cut.LoadMessage(buffer->GetData(), buffer->GetLength() - sizeof(key) - 2);  // half a count
    auto shortened = CreateMessageFromBuffer(cut);
    ASSERT_NE(shortened, nullptr);
    EXPECT_EQ(static_cast<CAXRequestConnectResp*>(shortened.get())->GetKeyValue(), 30000u);
    EXPECT_EQ(static_cast<CAXRequestConnectResp*>(shortened.get())->GetKeyBytes().GetSize(), 0u);

    // Reset empties texts, list and key value.
    EXPECT_TRUE(copy->Reset());
    EXPECT_TRUE(copy->GetWelcomeText().IsEmpty());
    EXPECT_EQ(copy->GetDatabaseList()->GetCount(), 0);
    EXPECT_EQ(copy->GetKeyValue(), 0u);
}

// Covers a response with a status and a message text, and then a hand-built response whose
// database list was not sent.
TEST(ConnectResponse, RefusalCarriesStatusAndText) {
    CAXRequestConnect request;
    request.SetSequence(5);
    CAXRequestConnectResp response;
    response.CopyHeaderFrom(request);
    response.SetStatus(10);
    response.SetMessageText("Encryption required");
    std::unique_ptr<CAXRequestConnectResp> copy;
    ASSERT_TRUE(MessageRoundTrips(response, copy));
    // The lowest bit is the mark a fresh response has too; the top bit is extra here and has to
    // survive the round trip.
    EXPECT_EQ(copy->GetFlags(), 0x80000001u);
    EXPECT_EQ(copy->GetStatus(), 10);
    EXPECT_STREQ(copy->GetText().GetCString(), "Encryption required");
    // The header was copied from the request, yet this refusal does not count as the response to
    // it, so a caller cannot find refusals by IsResponseTo alone.
    EXPECT_FALSE(copy->IsResponseTo(request));

    // A list sent as "no object" (-1) leaves the list empty and is not refused.
    CAXReqBuffer buffer;
    buffer.Reset();
    buffer.SetType(1);
    buffer.SetFlags(1);
    // The part common to responses: session id, status 0, second session id and an empty message
    // text.
    buffer.WriteInt(-1).WriteByte(0).WriteInt(-1).WriteInt(0);
    // Three empty texts, the list as -1, the key value and a key count of 0. No selected index
    // follows the -1; a reader that expected one would swallow the 77 and fail the key value check
    // below.
    buffer.WriteInt(0).WriteInt(0).WriteInt(0).WriteInt(-1).WriteInt(77).WriteInt(0);
    auto message = CreateMessageFromBuffer(buffer);
    ASSERT_NE(message, nullptr);
    auto* plain = static_cast<CAXRequestConnectResp*>(message.get());
    EXPECT_EQ(plain->GetDatabaseList()->GetCount(), 0);
    EXPECT_EQ(plain->GetKeyValue(), 77u);
}

TEST(ConnectionMessages, MessagesWithoutFieldsCarryOnlyTheSessionId) {
    std::vector<std::unique_ptr<CAXRequest>> requests;
    requests.push_back(std::make_unique<CAXRequestDisconnect>());
    requests.push_back(std::make_unique<CAXRequestHandshake>());
    requests.push_back(std::make_unique<CAXRequestGetAboutText>());
    requests.push_back(std::make_unique<CAXRequestVerifyDirectoryServerConnection>());
    requests.push_back(std::make_unique<CAXRequestTesting>());
    // In the same order as the requests above, since the loop pairs them by index; a new request
    // needs its type at the same place.
    const uint16_t types[] = {2, 3, 121, 263, 56797};
    for (size_t i = 0; i < requests.size(); ++i) {
        CAXRequest& request = *requests[i];
        EXPECT_EQ(request.GetType(), types[i]);
        EXPECT_TRUE(request.PrepareForSend());
        request.SetSessionId(44);
        auto buffer = request.ToBuffer();
        // 11 bytes of header and the 4 of the session id, which is the whole body when a class
        // adds no fields.
        EXPECT_EQ(buffer->GetLength(), 15u) << types[i];
        auto copy = CreateMessageFromBuffer(*buffer);
        ASSERT_NE(copy, nullptr);
        const CAXRequest& made = *copy;
        // typeid on a reference to a polymorphic object gives its run-time class, so this shows
        // that the factory chose the class by the type id and did not fall back to a general one.
        EXPECT_EQ(typeid(made), typeid(request));
        EXPECT_EQ(copy->GetSessionId(), 44);
    }
}

// The about text includes a line break that must come back unchanged; the log-on is compared byte
// by byte as well as by round trip.
TEST(ConnectionMessages, AboutTextAndServerLogonRoundTrip) {
    CAXRequestGetAboutTextResp about;
    about.SetAboutText("Ambrix Pro Server\r\nVersion 1");
    std::unique_ptr<CAXRequestGetAboutTextResp> aboutCopy;
    ASSERT_TRUE(MessageRoundTrips(about, aboutCopy));
    EXPECT_STREQ(aboutCopy->GetAboutText().GetCString(), "Ambrix Pro Server\r\nVersion 1");

    CAXRequestServerLogon logon;
    logon.SetDatabaseId(17);
    logon.SetFirstText("server-a");
    logon.SetSecondText("secret");
    auto buffer = logon.ToBuffer();
    std::vector<uint8_t> expected;
    AppendInt(expected, 0xFFFFFFFF);
    AppendInt(expected, 17);
    AppendText(expected, "server-a");
    AppendText(expected, "secret");
    EXPECT_EQ(Body(*buffer), expected);
    std::unique_ptr<CAXRequestServerLogon> logonCopy;
    ASSERT_TRUE(MessageRoundTrips(logon, logonCopy));
    EXPECT_EQ(logonCopy->GetDatabaseId(), 17);
    EXPECT_STREQ(logonCopy->GetSecondText().GetCString(), "secret");
}

// The drop-down data is optional in this message, so both a list with one entry and a null pointer
// are sent and read back.
TEST(ConnectionMessages, TestingResponseWithAndWithoutDropdown) {
    CAXRequestTestingResp with;
    with.SetValue(-9);
    with.SetTestText("ping");
    auto data = std::make_unique<CAXDropdownData>();
    data->InsertAt(-1, 1, "one");
    with.SetDropdownData(std::move(data));
    std::unique_ptr<CAXRequestTestingResp> copy;
    ASSERT_TRUE(MessageRoundTrips(with, copy));
    EXPECT_EQ(copy->GetValue(), -9);
    EXPECT_STREQ(copy->GetTestText().GetCString(), "ping");
    ASSERT_NE(copy->GetDropdownData(), nullptr);
    EXPECT_EQ(copy->GetDropdownData()->GetCount(), 1);

    CAXRequestTestingResp without;
    auto buffer = without.ToBuffer();
    // prefix (session, status, session, text) + value + string + count -1
    EXPECT_EQ(buffer->GetLength(), 11u + 4 + 1 + 4 + 4 + 4 + 4 + 4);
    std::unique_ptr<CAXRequestTestingResp> bare;
    ASSERT_TRUE(MessageRoundTrips(without, bare));
    // A list that was not sent gives a null pointer here, not an empty object, so callers have to
    // test it before use.
    EXPECT_EQ(bare->GetDropdownData(), nullptr);
}
