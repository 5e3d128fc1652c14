/*
 * Checks that a server list survives a trip through a request buffer and that unusable input
 * leaves it empty. Each test resets a buffer, writes to it, moves it back to the start of the body
 * and reads it into a list. Address lookup is tried on the list that was read, not on the one
 * written.
 */
#include "server/directory/responding_servers.h"

#include <gtest/gtest.h>

#include "foundation/values/ax_req_buffer.h"

namespace {

CAXString Text(const char* s) {
    CAXString t;
    t.Assign(s);
    return t;
}

// A buffer positioned at its body, as a receiver sees it.
void Rewind(CAXReqBuffer& buffer) {
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
}

TEST(RespondingServerListTest, EntriesTravelAndAreFoundByExactAddress) {
    CDSRespondingServerList list;
    list.Append("192.168.1.20", "8123");
    list.Append("192.168.1.2", "port");  // not a number: port 0
    list.Append("10.0.0.1", "70000");    // wraps as the 16-bit field does
    CAXReqBuffer buffer;
    buffer.Reset();
    list.WriteToBuffer(buffer);
    Rewind(buffer);
    CDSRespondingServerList copy;
    ASSERT_TRUE(copy.ReadFromBuffer(buffer));
    ASSERT_EQ(copy.GetCount(), 3);
    EXPECT_STREQ(copy.GetAt(1)->m_address.GetCString(), "192.168.1.20");
    EXPECT_EQ(copy.GetAt(1)->m_port, 8123);
    EXPECT_EQ(copy.GetAt(2)->m_port, 0);
    // 70000 - 65536 = 4464, so the expected port is positive.
    EXPECT_EQ(copy.GetAt(3)->m_port, static_cast<int16_t>(70000));
    // Positions count from 1, so 4 is the first one past three entries.
    EXPECT_EQ(copy.GetAt(4), nullptr);

    EXPECT_TRUE(copy.IsIPAddressInList(Text("192.168.1.2")));
    // A prefix match in either direction would wrongly find these two.
    EXPECT_FALSE(copy.IsIPAddressInList(Text("192.168.1.200")));
    EXPECT_FALSE(copy.IsIPAddressInList(Text("192.168.1")));
    copy.EmptyListAndDeleteContents();
    EXPECT_EQ(copy.GetCount(), 0);
    EXPECT_FALSE(copy.IsIPAddressInList(Text("192.168.1.2")));
}

TEST(RespondingServerListTest, MissingShortAndOversizedListsReadAsNothing) {
    struct Case {
        const char* name;
        void (*write)(CAXReqBuffer&);
    };
    const Case cases[] = {
        {"missing", [](CAXReqBuffer& b) { CDSRespondingServerList::WriteList(nullptr, b); }},
        {"count beyond the body", [](CAXReqBuffer& b) { b.WriteInt(0x7FFFFFFF); }},
        {"entry cut short",
         [](CAXReqBuffer& b) {
             // Announces two entries but gives one whole and two bytes of the next.
             b.WriteInt(2).WriteString(Text("10.0.0.1")).WriteShort(1).WriteInt(3);
             b.WriteByte(0).WriteByte(0);
         }},
    };
    for (const Case& c : cases) {
        CAXReqBuffer buffer;
        buffer.Reset();
        c.write(buffer);
        Rewind(buffer);
        CDSRespondingServerList list;
        // Without an entry beforehand, a failed read that left the list untouched would pass too.
        list.Append("stale", "1");
        EXPECT_FALSE(list.ReadFromBuffer(buffer)) << c.name;
        EXPECT_EQ(list.GetCount(), 0) << c.name;
    }
}

}  // namespace
