// A brake on guessing: failures of log-ons and of session re-attaches are
// counted per key (a login name, a peer address), and once a key has had
// more than a few, every further attempt under it waits its turn: attempts
// under a braked key follow one another at least a growing delay apart, so
// that neither one connection nor many in parallel can try more than a
// handful of guesses a minute. A success forgets its key's failures, and a
// key that stays quiet long enough is forgotten. The right answer still
// works once its turn came. Time is the given clock's. Safe for concurrent
// use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/common/clock.h"

// How a brake counts and spaces attempts.
struct CFailureBrakePolicy {
    // Failures a key may have before its attempts are spaced.
    int freeFailures = 3;
    // The spacing after the first failure beyond those; it doubles with each
    // further failure up to maxDelay.
    ax::platform::Clock::Duration firstDelay = std::chrono::seconds(1);
    ax::platform::Clock::Duration maxDelay = std::chrono::seconds(30);
    // An attempt whose turn lies further away is refused at once, not
    // queued: guesses in parallel cannot make a queue without end.
    ax::platform::Clock::Duration maxWait = std::chrono::seconds(60);
    // A key without a failure for this long starts afresh (turns it gave to
    // attempts that did not fail keep it no longer).
    ax::platform::Clock::Duration forgetAfter = std::chrono::minutes(15);
    // Keys kept at most; the longest quiet ones go first.
    size_t maxKeys = 10000;
};

class CFailureBrake {
public:
    using Duration = ax::platform::Clock::Duration;
    using Policy = CFailureBrakePolicy;

    explicit CFailureBrake(Policy policy, ax::platform::Clock* clock = nullptr);

    // Takes the next turn of an attempt under the keys (empty keys are
    // skipped) and returns how long the attempt must wait for it: zero while
    // none of the keys is braked. A turn further away than the policy's
    // maxWait is not taken, and the wait returned is above MaxWait(): the
    // caller refuses the attempt.
    Duration Admit(std::initializer_list<std::string> keys);
    Duration MaxWait() const { return policy_.maxWait; }
    // The attempt failed: each key counts one failure more.
    void Failed(std::initializer_list<std::string> keys);
    // The attempt succeeded: the key's failures are forgotten.
    void Succeeded(const std::string& key);
    // Failures counted for the key now (0 for an unknown or forgotten one).
    int FailuresOf(const std::string& key);
    const Policy& GetPolicy() const { return policy_; }

    ax::platform::Clock& GetClock() const { return *clock_; }

private:
    struct Entry {
        int failures = 0;
        ax::platform::Clock::TimePoint lastFailure{};
        // The earliest moment of the key's next attempt.
        ax::platform::Clock::TimePoint nextTurn{};
    };

    Duration DelayFor(int failures) const;
    // Drops the key when it has been quiet for forgetAfter; true when it lives on.
    bool Fresh(std::unordered_map<std::string, Entry>::iterator it, ax::platform::Clock::TimePoint now);
    void MakeRoom(ax::platform::Clock::TimePoint now);

    Policy policy_;
    ax::platform::Clock* clock_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

// The brake on a server's log-on guesses, kept apart by who logs on (the
// party: a user, an administrator, a server logging on with a server's
// password): the failures of one party from an address never hold back
// another party from that address, so that wrong administrator log-ons made
// on the machine of a product server leave that server's own log-ons alone.
// Within a party, failures count per login name and address pair: guesses
// against one user from one address slow that pair alone, while the other
// users behind the same address (a web gateway, a shared host) log on as
// usual. They count per login name across every address as well, so that
// guesses from ever new addresses slow that login as one address would.
// Each party of an address has a brake of its own as well, set far above a
// team's rate of mistyped passwords, so that one address cannot sweep many
// login names either. A pair that has logged on from its address before is
// known good there (a mark kept per login and address, as a "device cookie"
// is): neither the address's brake nor the login's failures elsewhere hold
// it back, only its own failures do, so a sweep of made-up names from a
// team's shared address leaves the team logging on. An attempt without a
// login name (a product server's communication password) counts under its
// party and address; a caller may give it the mark that its last log-on
// from there was given (NewMark) as its login name when that mark is known
// good there. Every key is kept as a fixed-size digest, whatever the length
// of the name it stands for, and a login name longer than kLongestLogin
// (which no account can have) counts under its address alone. The known
// good pairs of one party may be kept in a file across restarts
// (KeepKnownGoodIn). Safe for concurrent use.
class CLogonBrake {
public:
    using Duration = CFailureBrake::Duration;

    // The parties of the two servers.
    static constexpr const char* kPartyUser = "user";
    static constexpr const char* kPartyAdministrator = "administrator";
    static constexpr const char* kPartySourceControl = "source-control server";
    static constexpr const char* kPartyProductServer = "product server";

    // The longest login name any account can hold (the login field's width).
    static constexpr size_t kLongestLogin = 89;
    // The length of a mark (NewMark).
    static constexpr size_t kMarkLength = 32;

    explicit CLogonBrake(ax::platform::Clock* clock = nullptr);

    // The policy of the address-wide brake of a party.
    static CFailureBrakePolicy AddressPolicy();

    // How long a pair stays known good after its last log-on, and how many
    // pairs are kept (the longest unused go first).
    static constexpr ax::platform::Clock::Duration kKnownGoodFor = std::chrono::hours(24 * 30);
    static constexpr size_t kKnownGoodMost = 20000;
    // Known good pairs kept in the file of KeepKnownGoodIn, at most.
    static constexpr size_t kKeptMost = 1000;

    // Takes the attempt's turn (as CFailureBrake::Admit): zero while neither
    // its pair, its login nor its party's address is braked (a pair known
    // good there waits for its own turn alone); above MaxWait() it is refused.
    // With checkedFirst given, an attempt under a login name that is not
    // braked by its own failures (its pair's and its login's elsewhere, even
    // should every attempt of that login being checked now fail) owes the
    // address's turn only when it fails: it is checked at once
    // (*checkedFirst set), and Failed tells how long its answer waits. So a
    // spray of other names from a team's address holds back neither a team
    // member whose own name is not braked nor a newcomer there, while a
    // sprayer still waits for its answers, and a name's guesses, also made
    // in parallel, are spaced by its own failures.
    Duration Admit(const std::string& party, const std::string& login, const std::string& address,
                   bool* checkedFirst = nullptr);
    Duration MaxWait() const { return pairs_.MaxWait(); }
    // The attempt failed (a wrong name or password). The wait its answer owes
    // the address's brake (zero unless it was checked first; above MaxWait():
    // MaxWait is waited, the address's turn is not taken).
    Duration Failed(const std::string& party, const std::string& login, const std::string& address,
                    bool checkedFirst = false);
    // The attempt succeeded: the pair's failures are forgotten (the address's
    // and the login's elsewhere stay) and the pair is known good from now on
    // (not without a login name).
    void Succeeded(const std::string& party, const std::string& login, const std::string& address,
                   bool checkedFirst = false);
    // Whether the pair has logged on from the address (within kKnownGoodFor).
    bool KnownGood(const std::string& party, const std::string& login, const std::string& address);
    // A mark for a party that logs on without a login name: 32 random
    // hexadecimal digits, empty when the system gave no random bytes.
    static std::string NewMark();
    // Failures counted now for the pair, for the login across addresses and
    // for the party's address.
    int PairFailures(const std::string& party, const std::string& login, const std::string& address);
    int LoginFailures(const std::string& party, const std::string& login);
    int AddressFailures(const std::string& party, const std::string& address);

    // Keeps the known good pairs of the party in the file (digests and the
    // wall time of their last log-on, mode 0600): those it holds are known
    // good from now on, and each new one is written to it, so that a
    // restart forgets none. 0 on success (a missing file is an empty one),
    // a negative errno value with *why otherwise (the pairs are then kept in
    // memory alone).
    int KeepKnownGoodIn(const std::string& path, const std::string& party, std::string* why = nullptr);

private:
    // The fixed-size keys of the pair (the party's address alone without a
    // login name), of the login across addresses (empty without a login
    // name) and of the party's address.
    static std::string PairKey(const std::string& party, const std::string& login, const std::string& address);
    static std::string LoginKey(const std::string& party, const std::string& login);
    static std::string AddressKey(const std::string& party, const std::string& address);
    // The login as it is counted: case folded, empty when too long to be any.
    static std::string Counted(const std::string& login);
    // Writes the kept pairs to the file; goodMutex_ held.
    void WriteKeptLocked();
    // Whether an attempt of the login may be checked first (Admit), counted
    // as being checked when it may; and the end of such a check. An attempt
    // whose end is never told counts for a minute.
    bool TakeCheck(const std::string& pairKey, const std::string& loginKey);
    void EndCheck(const std::string& pairKey, const std::string& loginKey);

    CFailureBrake pairs_;
    CFailureBrake logins_;
    CFailureBrake addresses_;
    std::mutex goodMutex_;
    // The known good pairs' keys and their last log-on.
    std::unordered_map<std::string, ax::platform::Clock::TimePoint> knownGood_;
    // The file of KeepKnownGoodIn, its party, and the pairs it holds with
    // the wall time (seconds) of their last log-on written there.
    std::string keptPath_;
    std::string keptParty_;
    std::unordered_map<std::string, int64_t> kept_;
    // Attempts checked first and not yet told failed or succeeded, by pair
    // key and by login key, and the time of the latest.
    struct Checking {
        int count = 0;
        ax::platform::Clock::TimePoint latest{};
    };
    std::mutex checkMutex_;
    std::unordered_map<std::string, Checking> checking_;
};
