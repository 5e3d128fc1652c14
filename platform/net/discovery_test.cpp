#include "platform/net/discovery.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

namespace {

// Answers arrive on loopback at once; the quiet time only has to outlast a
// busy machine's scheduling, and it is what ends each collection.
constexpr uint32_t kQuietMs = 3000;

// Test answerers listen on 127.0.0.1 alone, where broadcasts do not arrive:
// the finder's query goes to that address instead.
CDiscoverySettings Loopback(uint16_t port, uint32_t quietMs = kQuietMs) {
    return CDiscoverySettings{"127.0.0.1", port, quietMs};
}

class DiscoveryTest : public ::testing::Test {
protected:
    void StartAnswerer(CUdpDiscoveryAnswerer& a, uint16_t port, uint32_t tcpPort) {
        std::string why;
        ASSERT_TRUE(a.Start("127.0.0.1", port, tcpPort, &why)) << why;
    }
};

TEST_F(DiscoveryTest, AQueryFindsTheServerAndItsPort) {
    CUdpDiscoveryAnswerer server;
    StartAnswerer(server, 0, 5100);
    std::vector<CDiscoveryAnswer> found;
    CUdpServerFinder(Loopback(server.Port())).FindServers(&found, 1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].address, "127.0.0.1");
    EXPECT_EQ(found[0].text, "5100");
    EXPECT_EQ(found[0].Port(), 5100u);
}

TEST_F(DiscoveryTest, EachSenderAddressIsListedOnceWithItsFirstAnswer) {
    // Two servers on one host share the discovery port; two rounds ask twice,
    // and each query is answered from 127.0.0.1.
    CUdpDiscoveryAnswerer first, second;
    StartAnswerer(first, 0, 5100);
    StartAnswerer(second, first.Port(), 5200);
    std::vector<CDiscoveryAnswer> found{{"10.0.0.9", "6000"}};
    CUdpServerFinder(Loopback(first.Port())).FindServers(&found, 2);
    ASSERT_EQ(found.size(), 2u) << "what was in the list stays";
    EXPECT_EQ(found[0].address, "10.0.0.9");
    EXPECT_EQ(found[1].address, "127.0.0.1");
    EXPECT_TRUE(found[1].text == "5100" || found[1].text == "5200") << found[1].text;
    EXPECT_EQ(first.Answered() + second.Answered(), 2u);
}

TEST_F(DiscoveryTest, NoAnswerGivesAnEmptyListAfterTheQuietTime) {
    // A port that is bound but never answers.
    int silent = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len);
    std::vector<CDiscoveryAnswer> found;
    CUdpServerFinder(Loopback(ntohs(addr.sin_port), 100)).FindServers(&found, 1);
    EXPECT_TRUE(found.empty());
    CUdpServerFinder(Loopback(ntohs(addr.sin_port), 100)).FindServers(&found, 0);
    EXPECT_TRUE(found.empty());
    close(silent);

    CUdpServerFinder unopened;
    EXPECT_EQ(unopened.SendTo("gREQ", "127.0.0.1", 1), -1);
}

TEST_F(DiscoveryTest, OnlyTheQueryIsAnswered) {
    CUdpDiscoveryAnswerer server;
    StartAnswerer(server, 0, 5100);
    CUdpServerFinder finder(Loopback(server.Port()));
    ASSERT_TRUE(finder.Open(false));
    for (const char* other : {"gREQx", "greq", "gRE", ""}) {
        ASSERT_EQ(finder.SendTo(other, "127.0.0.1", server.Port()), static_cast<long>(std::strlen(other)));
    }
    ASSERT_EQ(finder.SendTo("gREQ", "127.0.0.1", server.Port()), 4);
    std::vector<CDiscoveryAnswer> found;
    finder.CollectDiscoveryReplies(&found);
    ASSERT_EQ(found.size(), 1u) << "one answer, to the one query";
    EXPECT_EQ(server.Answered(), 1u);
}

}  // namespace
