/*
 * Checks two things about message fields: that byte reversal puts four-character codes in reading
 * order in memory, and that the indexed message classes of seven families are registered.
 */
#include "foundation/messages/ax_message_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "foundation/messages/ax_all_messages.h"
#include "foundation/protocol/ax_message_factory.h"

namespace {

TEST(MessageFieldsTest, ReversedCodesStandInReadingOrder) {
    // Only the reversed value has 'R' as its first byte in memory, hence the memcmp on wire rather
    // than on code.
    const int32_t code = AXFourCC("RSBY");
    const int32_t wire = AXReverseBytes(code);
    EXPECT_EQ(std::memcmp(&wire, "RSBY", 4), 0);
    EXPECT_EQ(AXReverseBytes(wire), code);
    // A negative value must not smear its sign: -2 is 0xfffffffe, whose bytes reversed are
    // 0xfeffffff.
    EXPECT_EQ(AXReverseBytes(-2), static_cast<int32_t>(0xfeffffff));
}

// Every class that the index names for the families built here is registered.
TEST(MessageFieldsTest, EveryIndexedClassOfTheseFamiliesIsRegistered) {
    ASSERT_TRUE(RegisterAllMessages());
    const std::set<AXMessageFamily> families = {
        AXMessageFamily::UserCustomerGroup, AXMessageFamily::FilterSearch,   AXMessageFamily::Report,
        AXMessageFamily::ImportExportMail,  AXMessageFamily::ProjectOptions, AXMessageFamily::WorkflowConfig,
        AXMessageFamily::RuleManager,
    };
    // Missing classes of other families are tolerated.
    for (const AXMissingMessageClass& missing : ListMissingMessageClasses())
        EXPECT_EQ(families.count(missing.entry->family), 0u)
            << missing.entry->typeId << " " << missing.ClassName();
}

}  // namespace
