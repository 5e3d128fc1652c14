// The families of this folder against the factory's index: every class the
// index names is registered, the factory makes the named class, and each
// message, built empty by the factory, writes bytes that read back the same.

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "messages/ax_all_messages.h"
#include "foundation/protocol/ax_message_factory.h"
#include "testing/message_wire.h"

namespace {

const std::set<AXMessageFamily> kFamilies = {
    AXMessageFamily::SessionService, AXMessageFamily::RecordList, AXMessageFamily::ValueList,
    AXMessageFamily::CustomField,    AXMessageFamily::FieldLabel, AXMessageFamily::Defect,
    AXMessageFamily::Attachment,
};

std::string ClassName(const CAXRequest& message) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(message).name(), nullptr, nullptr, &status);
    std::string result = status == 0 && name != nullptr ? name : typeid(message).name();
    std::free(name);
    return result;
}

// A header, the session id and an empty body (a response: an empty prefix).
std::unique_ptr<CAXReqBuffer> EmptyMessage(uint16_t type, bool response) {
    auto buffer = std::make_unique<CAXReqBuffer>();
    buffer->Reset();
    buffer->SetType(type);
    buffer->SetSequence(9);
    buffer->SetFlags(response ? CAXRequest::kFlagResponse : 0);
    buffer->WriteInt(77);
    if (response) buffer->WriteByte(0).WriteInt(77).WriteInt(0);
    buffer->SetPosition(CAXRequest::kBodyOffset);
    return buffer;
}

TEST(MessageFamiliesTest, EveryIndexedClassIsRegisteredMadeByItsTypeAndRoundTripsEmpty) {
    ASSERT_TRUE(RegisterAllMessages());
    for (const AXMissingMessageClass& m : ListMissingMessageClasses())
        EXPECT_EQ(kFamilies.count(m.entry->family), 0u) << m.entry->typeId << " " << m.ClassName();

    size_t count = 0;
    const AXMessageIndexEntry* index = GetMessageIndex(count);
    int checked = 0;
    for (size_t i = 0; i < count; ++i) {
        const AXMessageIndexEntry& entry = index[i];
        if (kFamilies.count(entry.family) == 0) continue;
        for (bool response : {false, true}) {
            if (!response && !entry.HasRequestClass()) continue;
            SCOPED_TRACE(std::to_string(entry.typeId) + (response ? " response" : " request"));
            std::unique_ptr<CAXReqBuffer> buffer = EmptyMessage(entry.typeId, response);
            std::unique_ptr<CAXRequest> message = CreateMessageFromBuffer(*buffer);
            ASSERT_NE(message, nullptr);
            EXPECT_EQ(ClassName(*message), response ? entry.responseClass : entry.requestClass);
            EXPECT_EQ(message->GetType(), entry.typeId);
            EXPECT_EQ(message->GetSessionId(), 77);
            std::unique_ptr<CAXRequest> copy;
            EXPECT_TRUE(ax::testing::MessageRoundTrips(*message, copy));
            ++checked;
        }
    }
    // 100 type ids (140 shares the class of 141), each with a request and a response.
    EXPECT_EQ(checked, 200);
}

}  // namespace
