/*
 * Exercises the message index and the making of message objects from received buffers. A buffer
 * comes either from a sent object's ToBuffer or from a header with fields written by hand; it then
 * goes through CreateMessageFromBuffer or a factory's CreateMessage, and the dynamic type and the
 * fields of the result are compared. Registration acts on a table shared by the whole process, so
 * a class that one test registers is still there for tests that run later.
 */
#include "foundation/protocol/ax_message_factory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <typeinfo>

#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/protocol/ax_request.h"
#include "foundation/values/ax_req_buffer.h"
#include "testing/loopback_server.h"

namespace {

// Makes a message that ends right behind its header, without even a session id. Callers append
// body fields with the Write calls, which then start at the session id's place.
CAXReqBuffer HeaderOnly(uint16_t type, uint32_t flags, uint32_t sequence = 0) {
    CAXReqBuffer buffer;
    buffer.Reset();
    buffer.SetType(type);
    buffer.SetFlags(flags);
    buffer.SetSequence(sequence);
    return buffer;
}

}  // namespace

TEST(MessageIndex, ListsEveryTypeIdOnceInOrder) {
    size_t count = 0;
    const AXMessageIndexEntry* index = GetMessageIndex(count);
    ASSERT_EQ(count, 214u);
    std::set<AXMessageFamily> families;
    std::set<uint16_t> withoutRequest;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) {
            // Strictly smaller, so one comparison of neighbours proves both the order and that no
            // id appears twice.
            EXPECT_LT(index[i - 1].typeId, index[i].typeId);
        }
        ASSERT_NE(index[i].responseClass, nullptr);
        // Compares addresses: the lookup must hand out the table's own entry, not an equal one.
        EXPECT_EQ(FindMessageIndexEntry(index[i].typeId), &index[i]);
        families.insert(index[i].family);
        if (!index[i].HasRequestClass()) withoutRequest.insert(index[i].typeId);
    }
    // AXMessageFamily has 16 enumerators, so each family must own at least one entry.
    EXPECT_EQ(families.size(), 16u);
    // These ids have a response class but no request class. An index change that gives one of them
    // a request class, or adds another id without one, must change this set as well.
    EXPECT_EQ(withoutRequest, (std::set<uint16_t>{224, 227, 230, 231, 235, 237, 250, 254}));
    EXPECT_EQ(index[0].typeId, 1);
    EXPECT_EQ(index[count - 1].typeId, 56797);
    // 9999 falls into a gap between listed ids and 0 lies below the first one, so the lookup is
    // tried on both kinds of miss.
    EXPECT_EQ(FindMessageIndexEntry(9999), nullptr);
    EXPECT_EQ(FindMessageIndexEntry(0), nullptr);

    // Type 140 travels in the class of 141.
    EXPECT_STREQ(FindMessageIndexEntry(140)->requestClass, FindMessageIndexEntry(141)->requestClass);
    EXPECT_STREQ(FindMessageIndexEntry(224)->responseClass, "CAXReqConfigWorkflowWarningResp");
    EXPECT_FALSE(FindMessageIndexEntry(2)->HasOwnResponseClass());
    EXPECT_TRUE(FindMessageIndexEntry(1)->HasOwnResponseClass());
}

// Classes of other families may be missing here, since a program registers only the families it
// links; a missing connection class alone fails the test.
TEST(MessageIndex, ConnectionFamilyIsRegisteredFromTheStart) {
    for (const AXMissingMessageClass& m : ListMissingMessageClasses())
        EXPECT_NE(m.entry->family, AXMessageFamily::Connection) << m.ClassName();
}

TEST(MessageIndex, RegistrationRefusesWhatTheIndexDoesNotName) {
    EXPECT_FALSE(RegisterMessageClasses(9999, AXCreateRequest<CAXRequestHandshake>, nullptr));
    // 224 has no request class, 2 no response class of its own.
    EXPECT_FALSE(RegisterMessageClasses(224, AXCreateRequest<CAXRequestHandshake>, nullptr));
    EXPECT_FALSE(RegisterMessageClasses(2, nullptr, AXCreateResponse<CAXRequestResponse>));
    // Nothing changed for 224.
    auto request = HeaderOnly(224, 0);
    // Had the refused call above stored its creator anyway, this request would come back as a
    // handshake object.
    EXPECT_EQ(CreateMessageFromBuffer(request), nullptr);
}

TEST(MessageFactory, PlainResponseCarriesHeaderStatusAndText) {
    CAXRequestResponse sent;
    sent.SetType(2);
    sent.SetSequence(4711);
    // Travels twice, at offset 11 and again inside the response prefix; Read keeps the second
    // value.
    sent.SetSessionId(8);
    sent.AddFlags(CAXRequest::kFlagChangesWaiting);
    sent.SetStatus(16);
    sent.SetMessageText("Timeout");
    auto buffer = sent.ToBuffer();

    auto message = CreateMessageFromBuffer(*buffer);
    ASSERT_NE(message, nullptr);
    auto* response = dynamic_cast<CAXRequestResponse*>(message.get());
    ASSERT_NE(response, nullptr);
    // Compares the exact type, because the cast above would also succeed for any class derived
    // from the plain response.
    EXPECT_EQ(typeid(*response), typeid(CAXRequestResponse));
    EXPECT_EQ(response->GetType(), 2);
    EXPECT_EQ(response->GetSequence(), 4711u);
    // Three bits are set: the response bit by the constructor, changes-waiting by AddFlags, and
    // the error bit by SetStatus(16), since 16 is not 0.
    EXPECT_EQ(response->GetFlags(), 0x80000101u);
    EXPECT_EQ(response->GetSessionId(), 8);
    EXPECT_EQ(response->GetStatus(), 16);
    EXPECT_STREQ(response->GetText().GetCString(), "Timeout");
}

// Runs each type id with flags 0 (request) and 1 (response) as listed. An unknown or unregistered
// response still gives an object, the plain response, while an unknown request gives none.
TEST(MessageFactory, ClassByTypeIdAndDirection) {
    struct Case {
        uint16_t type;
        uint32_t flags;
        const std::type_info* expected;  // null: no object
    } cases[] = {
        {56797, 0, &typeid(CAXRequestTesting)},
        {56797, 1, &typeid(CAXRequestTestingResp)},
        {1, 0, &typeid(CAXRequestConnect)},
        {1, 1, &typeid(CAXRequestConnectResp)},
        {3, 0, &typeid(CAXRequestHandshake)},
        {3, 1, &typeid(CAXRequestResponse)},
        {1024, 0, &typeid(CAXRequestServerLogon)},
        {121, 1, &typeid(CAXRequestGetAboutTextResp)},
        {224, 0, nullptr},
        {9999, 0, nullptr},
        {9999, 1, &typeid(CAXRequestResponse)},
        {0, 0, nullptr},
        {0, 1, &typeid(CAXRequestResponse)},
    };
    for (const Case& c : cases) {
        auto buffer = HeaderOnly(c.type, c.flags, 3);
        // Starts as true so that the check below passes only if the factory itself writes false.
        bool refused = true;
        auto message = CreateMessageFromBuffer(buffer, &refused);
        // A missing class is no refusal of the body.
        EXPECT_FALSE(refused) << c.type << "/" << c.flags;
        if (c.expected == nullptr) {
            EXPECT_EQ(message, nullptr) << c.type << "/" << c.flags;
            continue;
        }
        ASSERT_NE(message, nullptr) << c.type << "/" << c.flags;
        // typeid on a reference to a polymorphic object yields the class really made; on the
        // pointer it would only name the pointer's type.
        const CAXRequest& made = *message;
        EXPECT_EQ(typeid(made), *c.expected) << c.type << "/" << c.flags;
        // The object carries the header's type id, whatever its constructor set.
        EXPECT_EQ(message->GetType(), c.type);
        EXPECT_EQ(message->GetSequence(), 3u);
        EXPECT_EQ(message->GetFlags(), c.flags);
    }
}

TEST(MessageFactory, ShortAndGarbageBuffers) {
    // Fewer than 11 bytes: flags and type read 0, a request of type 0 has no class.
    CAXReqBuffer tiny;
    tiny.LoadMessage("g\x01\x02", 3);
    EXPECT_EQ(CreateMessageFromBuffer(tiny), nullptr);

    // A request whose body is only a header reads its fields as zeros.
    auto bare = HeaderOnly(1, 0);
    auto message = CreateMessageFromBuffer(bare);
    ASSERT_NE(message, nullptr);
    auto* connect = dynamic_cast<CAXRequestConnect*>(message.get());
    ASSERT_NE(connect, nullptr);
    EXPECT_EQ(connect->GetClientKind(), 0);
    // The missing session id reads as 0, not as kNoSession: FromBuffer starts from -1, but a read
    // past the end stores 0.
    EXPECT_EQ(connect->GetSessionId(), 0);

    // Random bodies behind every registered header never crash; whatever
    // comes back writes itself again.
    std::mt19937 random(7);
    const uint16_t types[] = {1, 2, 3, 121, 263, 1024, 56797, 9999};
    for (int round = 0; round < 400; ++round) {
        // The type changes every round and the direction every 8 rounds: rounds 0 to 7 are
        // requests, 8 to 15 responses. The 16 pairs thus get 25 different bodies each in 400
        // rounds.
        CAXReqBuffer buffer = HeaderOnly(types[round % 8], (round / 8) % 2);
        const uint32_t length = random() % 64;
        // About every fourth byte is forced to 0xFF, which makes negative numbers and huge lengths
        // far more frequent than evenly spread bytes would.
        for (uint32_t i = 0; i < length; ++i)
            buffer.WriteByte(static_cast<uint8_t>(random() % 4 == 0 ? 0xFF : random()));
        auto parsed = CreateMessageFromBuffer(buffer);
        // Null is a valid outcome, for a request of type 9999 as well as for a body with an
        // impossible count.
        if (parsed) {
            EXPECT_NE(parsed->ToBuffer(), nullptr);
        }
    }
}

// Places one bad count at a time into an otherwise well-formed connect response. The negative
// cases use -2 and -5 because AXReadBoundedCount can accept -1 as "no list".
TEST(MessageFactory, CountsBeyondTheBodyAreRefused) {
    struct Case {
        const char* what;
        int32_t databaseCount;
        int32_t keyCount;
    } cases[] = {
        {"database count beyond the body", 0x7FFFFFFF, 0},
        {"negative database count", -2, 0},
        {"key bytes beyond the body", 0, 0x10000000},
        {"negative key count", 0, -5},
    };
    for (const Case& c : cases) {
        CAXReqBuffer buffer = HeaderOnly(1, CAXRequest::kFlagResponse);
        buffer.WriteInt(-1).WriteByte(0).WriteInt(-1).WriteInt(0);  // prefix
        buffer.WriteInt(0).WriteInt(0).WriteInt(0);                 // three texts
        // Only 22 bytes follow the database count: three 32-bit numbers and the 10 bytes at the
        // end. A count of 0x7FFFFFFF cannot fit in them.
        buffer.WriteInt(c.databaseCount).WriteInt(-1);
        buffer.WriteInt(1234);  // key value
        buffer.WriteInt(c.keyCount);
        buffer.WriteBytes("0123456789", 10);
        // Starts as false, the reverse of the class test, so that true must come from the factory.
        bool refused = false;
        EXPECT_EQ(CreateMessageFromBuffer(buffer, &refused), nullptr) << c.what;
        EXPECT_TRUE(refused) << c.what;
    }

    CAXReqBuffer testing = HeaderOnly(56797, CAXRequest::kFlagResponse);
    testing.WriteInt(-1).WriteByte(0).WriteInt(-1).WriteInt(0);
    testing.WriteInt(5).WriteInt(0);
    // Behind the count of 1000 only three numbers remain, 12 bytes in all.
    testing.WriteInt(1000).WriteInt(1).WriteInt(7).WriteInt(0);  // 1000 entries announced, 1 sent
    EXPECT_EQ(CreateMessageFromBuffer(testing), nullptr);
}

TEST(MessageFactory, UnregisteredIndexedIdGivesPlainResponseAndNoRequest) {
    // Turns false as soon as either side of type 6 is listed as missing. The test needs an indexed
    // id without its classes, so it skips itself in a program that has registered them.
    bool registered = true;
    for (const AXMissingMessageClass& m : ListMissingMessageClasses())
        registered = registered && !(m.entry->typeId == 6);
    if (registered) GTEST_SKIP() << "type 6 is registered in this program";
    CAXRequestResponse sent;
    sent.SetType(6);
    sent.SetMessageText("done");
    auto buffer = sent.ToBuffer();
    auto response = CreateMessageFromBuffer(*buffer);
    ASSERT_NE(response, nullptr);
    EXPECT_STREQ(static_cast<CAXRequestResponse*>(response.get())->GetText().GetCString(), "done");
    auto request = HeaderOnly(6, 0);
    // There is no plain request to fall back to, as CAXRequest is abstract; an unregistered
    // request therefore gives null where the response gave an object.
    EXPECT_EQ(CreateMessageFromBuffer(request), nullptr);
}

// ------------------------------------------------------------ program factories

namespace {

using ax::testing::DirectoryAwareFactory;
using ax::testing::DirectoryLogon;
using ax::testing::DirectoryLogonResp;

// A client's own class of an indexed response type.
class ClientCustomFieldsResp : public CAXRequestResponse {
public:
    // Overrides nothing, so it reads and writes just the response prefix and differs from the
    // plain response by its type alone.
    ClientCustomFieldsResp() : CAXRequestResponse(163) {}
};

}  // namespace

TEST(MessageFactory, AProgramsOwnFactoryKnowsItsTypesAndFallsBackToTheIndex) {
    DirectoryLogon logon;
    logon.SetSequence(5);
    logon.name.Assign("product-server");
    auto requestBuffer = logon.ToBuffer();
    EXPECT_EQ(CreateMessageFromBuffer(*requestBuffer), nullptr) << "the common index does not know 2050";
    // The same buffer is read a second time, so its position goes back to the start first.
    requestBuffer->SetPosition(0);
    auto request = DirectoryAwareFactory().CreateMessage(*requestBuffer);
    ASSERT_NE(request, nullptr);
    auto* received = dynamic_cast<DirectoryLogon*>(request.get());
    ASSERT_NE(received, nullptr);
    EXPECT_STREQ(received->name.GetCString(), "product-server");
    EXPECT_EQ(received->GetSequence(), 5u);

    DirectoryLogonResp answer;
    answer.serverId = 77;
    auto answerBuffer = answer.ToBuffer();
    auto response = DirectoryAwareFactory().CreateMessage(*answerBuffer);
    ASSERT_NE(dynamic_cast<DirectoryLogonResp*>(response.get()), nullptr);
    EXPECT_EQ(static_cast<DirectoryLogonResp*>(response.get())->serverId, 77);

    // Everything else comes from the common index.
    CAXRequestHandshake handshake;
    auto handshakeBuffer = handshake.ToBuffer();
    auto common = DirectoryAwareFactory().CreateMessage(*handshakeBuffer);
    EXPECT_NE(dynamic_cast<CAXRequestHandshake*>(common.get()), nullptr);
    // 2049 is known neither to the program's own factory nor to the common index, so the fallback
    // ends in null too.
    auto unknown = HeaderOnly(2049, 0);
    EXPECT_EQ(DirectoryAwareFactory().CreateMessage(unknown), nullptr);
}

TEST(MessageFactory, AProgramsPlainRangesWinOverTheIndexsClasses) {
    // Stays in effect after this test, as nothing here takes a registration back.
    ASSERT_TRUE(RegisterMessageClasses(163, nullptr, AXCreateResponse<ClientCustomFieldsResp>));
    ClientCustomFieldsResp sent;
    sent.SetStatus(12);
    sent.SetMessageText("Database error");
    auto buffer = sent.ToBuffer();
    auto client = CAXMessageFactory::Common().CreateMessage(*buffer);
    EXPECT_NE(dynamic_cast<ClientCustomFieldsResp*>(client.get()), nullptr);
    buffer->SetPosition(0);
    // The same bytes now go through a factory that reads 163 as plain, which must win although the
    // common index has just been given a class for it.
    auto server = DirectoryAwareFactory().CreateMessage(*buffer);
    ASSERT_NE(server, nullptr);
    const CAXRequest& made = *server;
    EXPECT_EQ(typeid(made), typeid(CAXRequestResponse));
    EXPECT_EQ(server->GetType(), 163);
    // Status and text survive the plain reading because every response body begins with the prefix
    // that the plain response reads.
    EXPECT_EQ(static_cast<CAXRequestResponse*>(server.get())->GetStatus(), 12);
    EXPECT_STREQ(static_cast<CAXRequestResponse*>(server.get())->GetText().GetCString(), "Database error");
    // A response outside the ranges keeps its class.
    CAXRequestTestingResp testing;
    auto testingBuffer = testing.ToBuffer();
    auto kept = DirectoryAwareFactory().CreateMessage(*testingBuffer);
    EXPECT_NE(dynamic_cast<CAXRequestTestingResp*>(kept.get()), nullptr);
}
