#include "server/runtime/failure_brake.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

class FailureBrakeTest : public ::testing::Test {
protected:
    // One failed attempt under the keys, after the wait it was given (the
    // clock moves by it): that wait.
    ax::platform::Clock::Duration FailOnce(const std::string& login, const std::string& peer) {
        const auto wait = brake.Admit({login, peer});
        clock.Advance(wait);
        brake.Failed({login, peer});
        return wait;
    }

    ax::platform::TestClock clock;
    CFailureBrake brake{CFailureBrakePolicy{}, &clock};
};

TEST_F(FailureBrakeTest, AfterAFewFailuresEachAttemptWaitsLongerUpToTheCap) {
    const std::vector<ax::platform::Clock::Duration> expected = {
        seconds(0), seconds(0), seconds(0), seconds(0), seconds(1),  seconds(2),
        seconds(4), seconds(8), seconds(16), seconds(30), seconds(30),
    };
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(FailOnce("login:ann", "peer:10.0.0.1"), expected[k]) << "attempt " << k + 1;
    EXPECT_EQ(brake.FailuresOf("login:ann"), 11);
}

TEST_F(FailureBrakeTest, EitherKeyBrakesAndParallelAttemptsTakeTurnsApart) {
    for (int k = 0; k < 4; ++k) FailOnce("login:ann", "peer:10.0.0.1");
    // Another name from the same address, the same name from elsewhere.
    EXPECT_EQ(brake.Admit({"login:bob", "peer:10.0.0.1"}), seconds(1));
    EXPECT_EQ(brake.Admit({"login:ann", "peer:10.0.0.2"}), seconds(1));
    // A name and address that never failed go at once.
    EXPECT_EQ(brake.Admit({"login:bob", "peer:10.0.0.2"}), seconds(0));
    // Guesses in parallel queue up, and a turn beyond the longest wait is refused.
    ax::platform::Clock::Duration last{};
    for (int k = 0; k < 100 && last <= brake.MaxWait(); ++k) last = brake.Admit({"login:ann"});
    EXPECT_GT(last, brake.MaxWait());
    EXPECT_GT(brake.Admit({"login:ann"}), brake.MaxWait()) << "a refused attempt takes no turn";
}

TEST_F(FailureBrakeTest, TheRightPasswordClearsTheNameButNotTheAddress) {
    for (int k = 0; k < 5; ++k) FailOnce("login:ann", "peer:10.0.0.1");
    const auto wait = brake.Admit({"login:ann", "peer:10.0.0.1"});
    EXPECT_EQ(wait, seconds(2)) << "the right password waits its turn too";
    clock.Advance(wait);
    brake.Succeeded("login:ann");
    EXPECT_EQ(brake.FailuresOf("login:ann"), 0);
    EXPECT_EQ(brake.FailuresOf("peer:10.0.0.1"), 5);
    EXPECT_EQ(brake.Admit({"login:ann", "peer:10.0.0.2"}), seconds(0));
}

TEST_F(FailureBrakeTest, QuietKeysAreForgottenAndTheTableStaysBounded) {
    for (int k = 0; k < 6; ++k) FailOnce("login:ann", "peer:10.0.0.1");
    clock.Advance(std::chrono::minutes(16));
    EXPECT_EQ(brake.FailuresOf("login:ann"), 0);
    EXPECT_EQ(brake.Admit({"login:ann", "peer:10.0.0.1"}), seconds(0));

    CFailureBrakePolicy small;
    small.maxKeys = 3;
    CFailureBrake bounded(small, &clock);
    for (int k = 0; k < 10; ++k) {
        bounded.Failed({"peer:" + std::to_string(k)});
        clock.Advance(milliseconds(1));
    }
    EXPECT_EQ(bounded.FailuresOf("peer:0"), 0) << "the quietest key went first";
    EXPECT_EQ(bounded.FailuresOf("peer:9"), 1);
}

}  // namespace

namespace {

// The server's log-on brake: guesses slow their login name and address
// pair, not the other users of that address, until the address as a whole
// has failed far more often than a team mistypes.
TEST(LogonBrakeTest, GuessesSlowTheirPairAndAnAddressOnlyFarAboveATeamsMistakes) {
    ax::platform::TestClock clock;
    CLogonBrake brake(&clock);
    const std::string user = CLogonBrake::kPartyUser;
    auto fail = [&](const std::string& login, const std::string& address) {
        clock.Advance(brake.Admit(user, login, address));
        brake.Failed(user, login, address);
    };
    for (int k = 0; k < 5; ++k) fail("Ann", "10.0.0.1");
    EXPECT_EQ(brake.Admit(user, "ann", "10.0.0.1"), std::chrono::seconds(2)) << "the pair, whatever the case";
    EXPECT_EQ(brake.Admit(user, "bob", "10.0.0.1"), std::chrono::seconds(0)) << "a colleague behind the same address";
    EXPECT_EQ(brake.Admit(user, "ann", "10.0.0.2"), std::chrono::seconds(0)) << "the user from elsewhere";
    brake.Succeeded(user, "bob", "10.0.0.1");
    EXPECT_EQ(brake.AddressFailures(user, "10.0.0.1"), 5);

    // A sweep of login names from one address: each name fails once, and
    // past the address's allowance every attempt of the address is spaced.
    const int free = CLogonBrake::AddressPolicy().freeFailures;
    for (int k = 5; k < free; ++k) fail("user" + std::to_string(k), "10.0.0.1");
    EXPECT_EQ(brake.Admit(user, "carol", "10.0.0.1"), std::chrono::seconds(0));
    fail("dave", "10.0.0.1");
    EXPECT_GT(brake.Admit(user, "erin", "10.0.0.1"), std::chrono::seconds(0));
    EXPECT_EQ(brake.Admit(user, "erin", "10.0.0.3"), std::chrono::seconds(0));
    // A product server's log-on has no login name: its address is its pair.
    for (int k = 0; k < 5; ++k) fail("", "10.0.0.4");
    EXPECT_EQ(brake.PairFailures(user, "", "10.0.0.4"), 5);
    EXPECT_GT(brake.Admit(user, "", "10.0.0.4"), std::chrono::seconds(0));
}

// Each party of an address has its own brake: administrators who keep
// failing from a product server's machine stay braked, while that server's
// own log-ons with the communication password go at once, and the other way
// round.
TEST(LogonBrakeTest, OnePartysFailuresNeverHoldBackAnotherPartyOfTheSameAddress) {
    ax::platform::TestClock clock;
    CLogonBrake brake(&clock);
    const int sweep = CLogonBrake::AddressPolicy().freeFailures + 10;
    struct Case {
        const char* failing;
        const char* other;
        bool named;  // whether the failing party's attempts carry login names
    };
    const Case cases[] = {
        {CLogonBrake::kPartyAdministrator, CLogonBrake::kPartyProductServer, true},
        {CLogonBrake::kPartyProductServer, CLogonBrake::kPartyAdministrator, false},
        {CLogonBrake::kPartyUser, CLogonBrake::kPartyAdministrator, true},
        {CLogonBrake::kPartyAdministrator, CLogonBrake::kPartySourceControl, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.failing) + " against " + c.other);
        const std::string address = "10.0.1." + std::to_string(++n);
        for (int k = 0; k < sweep; ++k) {
            const std::string login = c.named ? "guess" + std::to_string(k) : "";
            clock.Advance(brake.Admit(c.failing, login, address));
            brake.Failed(c.failing, login, address);
        }
        EXPECT_GT(brake.Admit(c.failing, "someone", address), std::chrono::seconds(0)) << "the failing party stays braked";
        EXPECT_EQ(brake.AddressFailures(c.other, address), 0);
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(brake.Admit(c.other, k % 2 == 0 ? "" : "chief", address), std::chrono::seconds(0));
    }
}

}  // namespace
