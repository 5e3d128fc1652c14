#include "messages/ax_all_messages.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/protocol/ax_message_factory.h"

namespace {

// After the one start-up call every class that the type-id index names can
// be made from its type id.
TEST(AllMessagesTest, EveryIndexedClassIsRegistered) {
    ASSERT_TRUE(RegisterAllMessages());
    std::string missing;
    for (const AXMissingMessageClass& m : ListMissingMessageClasses()) {
        missing += std::to_string(m.entry->typeId) + (m.response ? " response " : " request ") +
                   m.ClassName() + " (" + GetMessageFamilyName(m.entry->family) + ")\n";
    }
    EXPECT_EQ(missing, "");
}

}  // namespace
