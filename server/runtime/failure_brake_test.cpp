#include "server/runtime/failure_brake.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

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
    EXPECT_GT(brake.Admit(user, "ann", "10.0.0.2"), std::chrono::seconds(0))
        << "the login's failures count from elsewhere too";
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

namespace {

// A team behind one address (a NAT, a terminal server) while one client there
// sprays made-up login names: past the address's allowance the names that
// never logged on from there wait their turns or are refused, while each
// team member who has logged on from there before is known good and goes at
// once. A known good name still pays for its own wrong passwords.
TEST(LogonBrakeTest, ASprayOfMadeUpNamesLeavesTheKnownGoodNamesOfTheAddressLoggingOn) {
    ax::platform::TestClock clock;
    CLogonBrake brake(&clock);
    const std::string user = CLogonBrake::kPartyUser;
    const std::string shared = "10.0.2.1";
    for (const char* member : {"ann", "bob"}) {
        ASSERT_EQ(brake.Admit(user, member, shared), std::chrono::seconds(0));
        brake.Succeeded(user, member, shared);
    }
    // The spray: every turn of the address is taken for a minute ahead.
    int refused = 0;
    for (int k = 0; k < 400; ++k) {
        const std::string name = "made-up" + std::to_string(k);
        const auto wait = brake.Admit(user, name, shared);
        if (wait > brake.MaxWait()) {
            ++refused;
            continue;
        }
        brake.Failed(user, name, shared);
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(brake.Admit(user, "carol", shared), brake.MaxWait()) << "a name new to the address";
    for (int k = 0; k < 20; ++k) {
        EXPECT_EQ(brake.Admit(user, "ann", shared), std::chrono::seconds(0)) << "attempt " << k;
        EXPECT_EQ(brake.Admit(user, "BOB", shared), std::chrono::seconds(0)) << "attempt " << k;
    }
    // Ann's own wrong passwords brake Ann alone.
    for (int k = 0; k < 5; ++k) {
        clock.Advance(brake.Admit(user, "ann", shared));
        brake.Failed(user, "ann", shared);
    }
    EXPECT_GT(brake.Admit(user, "ann", shared), std::chrono::seconds(0));
    EXPECT_EQ(brake.Admit(user, "bob", shared), std::chrono::seconds(0));
    // Known good at that address only.
    EXPECT_FALSE(brake.KnownGood(user, "bob", "10.0.2.2"));
    EXPECT_FALSE(brake.KnownGood(CLogonBrake::kPartyAdministrator, "bob", shared));
}

// Once the spray stops, the address's key ages out however busily the team
// goes on logging on through it: only failures keep a key.
TEST(LogonBrakeTest, ABrakedAddressAgesOutWhileTheTeamKeepsLoggingOn) {
    ax::platform::TestClock clock;
    CLogonBrake brake(&clock);
    const std::string user = CLogonBrake::kPartyUser;
    const std::string shared = "10.0.3.1";
    const int sweep = CLogonBrake::AddressPolicy().freeFailures + 20;
    for (int k = 0; k < sweep; ++k) {
        const std::string name = "guess" + std::to_string(k);
        const auto wait = brake.Admit(user, name, shared);
        if (wait > brake.MaxWait()) continue;
        clock.Advance(wait);
        brake.Failed(user, name, shared);
    }
    ASSERT_GT(brake.Admit(user, "newcomer", shared), std::chrono::seconds(0));
    // Newcomers (never logged on from there) log on every few seconds: each
    // waits its turn, and none of them fails.
    const auto until = clock.Now() + CLogonBrake::AddressPolicy().forgetAfter + std::chrono::seconds(40);
    int k = 0;
    while (clock.Now() < until) {
        const std::string name = "newcomer" + std::to_string(++k);
        const auto wait = brake.Admit(user, name, shared);
        if (wait <= brake.MaxWait()) {
            clock.Advance(wait);
            brake.Succeeded(user, name, shared);
        }
        clock.Advance(std::chrono::seconds(5));
    }
    EXPECT_EQ(brake.AddressFailures(user, shared), 0);
    EXPECT_EQ(brake.Admit(user, "latecomer", shared), std::chrono::seconds(0));
}

// A client that claims to be a product server keeps failing from the real
// product server's address, without a mark or with marks it made up (which
// the directory counts as no mark): its guesses are spaced as strictly as
// one user's, while the real server, presenting the mark its last log-on was
// given, goes at once. A mark is no key for another address.
TEST(LogonBrakeTest, AProductServersMarkKeepsItsLogOnsFreeOfAnImpostorsFailures) {
    ax::platform::TestClock clock;
    CLogonBrake brake(&clock);
    const std::string server = CLogonBrake::kPartyProductServer;
    const std::string address = "10.0.4.1";
    const std::string mark = CLogonBrake::NewMark();
    ASSERT_EQ(mark.size(), CLogonBrake::kMarkLength);
    EXPECT_NE(mark, CLogonBrake::NewMark());
    brake.Succeeded(server, mark, address);
    for (int k = 0; k <= CFailureBrakePolicy{}.freeFailures; ++k) {
        ASSERT_EQ(brake.Admit(server, "", address), std::chrono::seconds(0)) << "guess " << k + 1;
        brake.Failed(server, "", address);
    }
    EXPECT_EQ(brake.Admit(server, "", address), std::chrono::seconds(1)) << "the next guess waits";
    brake.Failed(server, "", address);
    for (int k = 0; k < 20; ++k) EXPECT_EQ(brake.Admit(server, mark, address), std::chrono::seconds(0));
    EXPECT_FALSE(brake.KnownGood(server, mark, "10.0.4.2"));
    EXPECT_FALSE(brake.KnownGood(server, "", address));
}

// Wrong passwords for the team's real names from its address brake that
// address: a log-on checked first (as the servers ask) of a name that is
// not braked by its own failures, a newcomer there included, goes at once;
// only its failure waits for the address's turn. A sprayed name beyond its
// free failures still waits before its check, and parallel attempts of one
// name are checked first no more often than its free failures allow.
TEST(LogonBrakeTest, ASprayOfRealNamesLeavesNamesNotBrakedByTheirOwnFailuresCheckedAtOnce) {
    ax::platform::TestClock clock;
    CLogonBrake brake(&clock);
    const std::string user = CLogonBrake::kPartyUser;
    const std::string team = "10.0.0.1";
    brake.Succeeded(user, "ann", team);
    // Ten real names sprayed, each far beyond its free failures, with their
    // answers awaited as a sprayer awaits them.
    const int perName = CLogonBrake::AddressPolicy().freeFailures / 10 + 4;
    for (int k = 0; k < perName; ++k)
        for (int n = 0; n < 10; ++n) {
            const std::string name = "real" + std::to_string(n);
            bool first = false;
            const auto wait = brake.Admit(user, name, team, &first);
            if (wait > brake.MaxWait()) continue;
            clock.Advance(wait);
            clock.Advance(brake.Failed(user, name, team, first));
        }
    ASSERT_GT(brake.Admit(user, "somebody", team), seconds(0)) << "the address is braked";
    struct Case {
        const char* login;
        bool checkedFirst;
    };
    for (const Case& c : {Case{"ann", false}, Case{"newcomer", true}, Case{"real0", false}}) {
        SCOPED_TRACE(c.login);
        bool first = false;
        const auto wait = brake.Admit(user, c.login, team, &first);
        EXPECT_EQ(first, c.checkedFirst);
        if (std::string(c.login) == "real0")
            EXPECT_GT(wait, seconds(0)) << "braked by its own failures";
        else
            EXPECT_EQ(wait, seconds(0));
        if (first) brake.Succeeded(user, c.login, team, true);
    }
    // A newcomer's wrong password waits for the address's turn before its answer.
    bool first = false;
    EXPECT_EQ(brake.Admit(user, "zoe", team, &first), seconds(0));
    ASSERT_TRUE(first);
    EXPECT_GT(brake.Failed(user, "zoe", team, true), seconds(0));
    // One name's attempts in parallel: as many checked first as its free
    // failures, the next one waits its turn behind the address.
    int checked = 0;
    for (int k = 0; k < 6; ++k) {
        bool parallel = false;
        (void)brake.Admit(user, "yves", "10.0.0.9", &parallel);
        checked += parallel ? 1 : 0;
    }
    EXPECT_EQ(checked, CFailureBrakePolicy{}.freeFailures);
}

// Guesses at one login from a new address each time: the login's failures
// across addresses space them as one address's would be, while the user
// at the address it has logged on from waits for that pair's failures alone.
TEST(LogonBrakeTest, GuessesFromEverNewAddressesAreSpacedAsFromOne) {
    ax::platform::TestClock clock;
    CLogonBrake brake(&clock);
    const std::string user = CLogonBrake::kPartyUser;
    brake.Succeeded(user, "ann", "10.0.5.1");
    const auto start = clock.Now();
    int guesses = 0;
    for (int k = 0; clock.Now() - start < std::chrono::seconds(60); ++k) {
        const std::string from = "127.1." + std::to_string(k / 250) + "." + std::to_string(k % 250 + 1);
        const auto wait = brake.Admit(user, "Ann", from);
        ASSERT_LE(wait, brake.MaxWait());
        clock.Advance(wait);
        brake.Failed(user, "ann", from);
        ++guesses;
    }
    EXPECT_LE(guesses, 12) << "about as many as from one address";
    EXPECT_GE(brake.LoginFailures(user, "ANN"), guesses);
    EXPECT_EQ(brake.Admit(user, "ann", "10.0.5.1"), std::chrono::seconds(0)) << "known good there";
    EXPECT_EQ(brake.Admit(user, "bob", "127.1.0.1"), std::chrono::seconds(0)) << "another login";
}

// Names and marks of any length cost a key of one fixed size; a name longer
// than any account can hold counts under its address alone and is never
// known good. Keys of different parts never meet (no text made of the
// parts joined can stand for another).
TEST(LogonBrakeTest, LongNamesCountUnderTheirAddressAndKeysStayApart) {
    ax::platform::TestClock clock;
    CLogonBrake brake(&clock);
    const std::string user = CLogonBrake::kPartyUser;
    const std::string longest(CLogonBrake::kLongestLogin, 'a');
    const std::string tooLong(60000, 'a');
    for (int k = 0; k < 5; ++k) brake.Failed(user, tooLong + std::to_string(k), "10.0.6.1");
    EXPECT_EQ(brake.PairFailures(user, "", "10.0.6.1"), 5);
    EXPECT_EQ(brake.LoginFailures(user, tooLong + "0"), 0);
    brake.Succeeded(user, tooLong, "10.0.6.1");
    EXPECT_FALSE(brake.KnownGood(user, tooLong, "10.0.6.1"));
    brake.Succeeded(user, longest, "10.0.6.1");
    EXPECT_TRUE(brake.KnownGood(user, longest, "10.0.6.1"));
    brake.Failed(user, "a", "b.c");
    EXPECT_EQ(brake.PairFailures(user, "a.b", "c"), 0);
    EXPECT_EQ(brake.PairFailures(user, "a", "b.c"), 1);
}

// The known good pairs of one party are kept in a file: a new brake on the
// same file (a restart) knows them, and the other parties' are not kept.
// The file holds digests, not the marks.
TEST(LogonBrakeTest, KnownGoodPairsOfTheKeptPartySurviveARestart) {
    const std::string folder = ::testing::TempDir() + "brake-kept-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/known marks; $file";
    std::filesystem::remove(path);
    const std::string server = CLogonBrake::kPartyProductServer;
    const std::string mark = CLogonBrake::NewMark();
    {
        ax::platform::TestClock clock;
        CLogonBrake brake(&clock);
        ASSERT_EQ(brake.KeepKnownGoodIn(path, server), 0) << "a missing file is an empty one";
        brake.Succeeded(server, mark, "10.0.7.1");
        brake.Succeeded(CLogonBrake::kPartyUser, "ann", "10.0.7.1");
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find(mark), std::string::npos);
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    {
        ax::platform::TestClock clock(1767225600 + 3600);
        CLogonBrake brake(&clock);
        ASSERT_EQ(brake.KeepKnownGoodIn(path, server), 0);
        EXPECT_TRUE(brake.KnownGood(server, mark, "10.0.7.1"));
        EXPECT_FALSE(brake.KnownGood(server, mark, "10.0.7.2"));
        EXPECT_FALSE(brake.KnownGood(CLogonBrake::kPartyUser, "ann", "10.0.7.1"));
        for (int k = 0; k < 10; ++k) brake.Failed(server, "", "10.0.7.1");
        EXPECT_EQ(brake.Admit(server, mark, "10.0.7.1"), std::chrono::seconds(0));
    }
    {
        // Past the time a pair stays known good, the restart forgets it.
        ax::platform::TestClock clock(1767225600 + 31 * 24 * 3600);
        CLogonBrake brake(&clock);
        ASSERT_EQ(brake.KeepKnownGoodIn(path, server), 0);
        EXPECT_FALSE(brake.KnownGood(server, mark, "10.0.7.1"));
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
