#include "messages/ax_message_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "messages/ax_all_messages.h"
#include "foundation/protocol/ax_message_factory.h"
#include "testing/message_cases.h"

namespace {

TEST(MessageFieldsTest, ReversedCodesStandInReadingOrder) {
    const int32_t code = AXFourCC("RSBY");
    const int32_t wire = AXReverseBytes(code);
    EXPECT_EQ(std::memcmp(&wire, "RSBY", 4), 0);
    EXPECT_EQ(AXReverseBytes(wire), code);
    EXPECT_EQ(AXReverseBytes(-2), static_cast<int32_t>(0xfeffffff));
}

const std::set<AXMessageFamily>& TheseFamilies() {
    static const std::set<AXMessageFamily> families = {
        AXMessageFamily::UserCustomerGroup, AXMessageFamily::FilterSearch,   AXMessageFamily::Report,
        AXMessageFamily::ImportExportMail,  AXMessageFamily::ProjectOptions, AXMessageFamily::WorkflowConfig,
        AXMessageFamily::RuleManager,
    };
    return families;
}

// Every class that the index names for the families built here is registered.
TEST(MessageFieldsTest, EveryIndexedClassOfTheseFamiliesIsRegistered) {
    ASSERT_TRUE(RegisterAllMessages());
    const std::set<AXMessageFamily>& families = TheseFamilies();
    for (const AXMissingMessageClass& missing : ListMissingMessageClasses())
        EXPECT_EQ(families.count(missing.entry->family), 0u)
            << missing.entry->typeId << " " << missing.ClassName();
}

// A failed response may end behind its prefix (or, without one, right behind
// the session id): every response class reads it as a response with its
// parts absent, not as a refused body.
TEST(MessageFieldsTest, FailedResponsesCutBehindTheirPrefixAreRead) {
    const std::set<uint16_t> kWithoutPrefix = {60, 209, 210, 213, 225};
    ASSERT_TRUE(RegisterAllMessages());
    size_t count = 0;
    const AXMessageIndexEntry* index = GetMessageIndex(count);
    for (size_t i = 0; i < count; ++i) {
        const AXMessageIndexEntry& entry = index[i];
        if (TheseFamilies().count(entry.family) == 0 || !entry.HasOwnResponseClass()) continue;
        SCOPED_TRACE(entry.responseClass);
        std::vector<uint8_t> prefix{16};
        ax::testing::AppendInt(prefix, 7);
        ax::testing::AppendText(prefix, "The server was busy.");
        const uint32_t flags = CAXRequest::kFlagResponse | CAXRequest::kFlagError;
        if (kWithoutPrefix.count(entry.typeId) == 0)
            EXPECT_NE(ax::testing::FromFieldBytes(entry.typeId, flags, prefix), nullptr);
        EXPECT_NE(ax::testing::FromFieldBytes(entry.typeId, flags, {}), nullptr);
    }
}

// A request cut short reads its missing fields as 0 and empty.
TEST(MessageFieldsTest, RequestsWithoutFieldsReadAsDefaults) {
    ASSERT_TRUE(RegisterAllMessages());
    size_t count = 0;
    const AXMessageIndexEntry* index = GetMessageIndex(count);
    for (size_t i = 0; i < count; ++i) {
        const AXMessageIndexEntry& entry = index[i];
        if (TheseFamilies().count(entry.family) == 0 || !entry.HasRequestClass()) continue;
        SCOPED_TRACE(entry.requestClass);
        EXPECT_NE(ax::testing::FromFieldBytes(entry.typeId, 0, {}), nullptr);
    }
}

}  // namespace
