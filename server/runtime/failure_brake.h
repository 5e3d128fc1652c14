// A brake on guessing: failures of log-ons and of session re-attaches are
// counted per key (a login name, a peer address, all of a party's attempts),
// and once a key has had more than a few, every further attempt under it
// waits its turn: attempts under a braked key follow one another at least a
// growing delay apart, so that neither one connection nor many in parallel
// can try more than a handful of guesses a minute. An attempt counts as a
// failure of its keys from the moment it is admitted until it is told to
// have failed or ended: attempts sent in parallel, or by a client that never
// waits for its answers, meet the brake as one that waits for each answer.
// A success forgets its key's failures, and a key that stays quiet long
// enough is forgotten. The right answer still works once its turn came.
// Time is the given clock's. Safe for concurrent use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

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
    // One failure of a key is forgotten each time this passes (zero: a key's
    // failures are forgotten only all at once, after forgetAfter): a key
    // that counts the attempts of many sources slows them only while they
    // fail faster than this.
    ax::platform::Clock::Duration forgetOneEvery = ax::platform::Clock::Duration::zero();
    // Keys kept at most; the longest quiet ones go first.
    size_t maxKeys = 10000;
};

class CFailureBrake {
public:
    using Duration = ax::platform::Clock::Duration;
    using Policy = CFailureBrakePolicy;

    // An attempt admitted and never told failed or ended (its connection
    // thread ended without a verdict) counts in flight for this long.
    static constexpr Duration kInFlightFor = std::chrono::minutes(5);

    explicit CFailureBrake(Policy policy, ax::platform::Clock* clock = nullptr);

    // Takes the next turn of an attempt under the keys (empty keys are
    // skipped) and returns how long the attempt must wait for it: zero while
    // none of the keys is braked, counting its attempts in flight as
    // failures. The attempt is then in flight under each key until Failed or
    // Ended tells of it. A turn further away than the policy's maxWait is not
    // taken, nothing is counted, and the wait returned is above MaxWait():
    // the caller refuses the attempt.
    Duration Admit(std::initializer_list<std::string> keys);
    // Admits the attempt at once when no key would be braked even should it
    // and every attempt in flight fail: true, and it is in flight under each
    // key. False otherwise, with nothing taken.
    bool AdmitIfFree(std::initializer_list<std::string> keys);
    Duration MaxWait() const { return policy_.maxWait; }
    // The attempt failed: each key counts one failure more, and the attempt
    // is no longer in flight there when admitted says it was admitted.
    void Failed(std::initializer_list<std::string> keys, bool admitted = true);
    // The attempt admitted under the keys ended without a failure (their
    // failures stay).
    void Ended(std::initializer_list<std::string> keys);
    // The attempt succeeded: the key's failures and attempts in flight are
    // forgotten.
    void Succeeded(const std::string& key);
    // Failures counted for the key now (0 for an unknown or forgotten one),
    // and its attempts in flight.
    int FailuresOf(const std::string& key);
    int InFlightOf(const std::string& key);
    const Policy& GetPolicy() const { return policy_; }

    ax::platform::Clock& GetClock() const { return *clock_; }

    // The most attempts under one key that the policy lets go within the
    // window from a key's first failure on, all of them failing (at once or
    // in turn, never told apart by their sender).
    static int MostWithin(const Policy& policy, Duration window);

private:
    struct Entry {
        int failures = 0;
        ax::platform::Clock::TimePoint lastFailure{};
        // Since when failures are being forgotten one by one (forgetOneEvery).
        ax::platform::Clock::TimePoint agedSince{};
        // Attempts admitted and not yet told, and the latest admission.
        int inFlight = 0;
        ax::platform::Clock::TimePoint lastAdmit{};
        // The earliest moment of the key's next attempt.
        ax::platform::Clock::TimePoint nextTurn{};
    };
    using Entries = std::unordered_map<std::string, Entry>;

    Duration DelayFor(int failures) const;
    // Brings the key's counts up to now (failures aged out one by one,
    // attempts in flight never told); drops it when nothing keeps it. True
    // when it lives on.
    bool Fresh(Entries::iterator it, ax::platform::Clock::TimePoint now);
    // The key's entry, made when missing (room made first).
    Entry& EntryOf(const std::string& key, ax::platform::Clock::TimePoint now);
    void MakeRoom(ax::platform::Clock::TimePoint now);

    Policy policy_;
    ax::platform::Clock* clock_;
    std::mutex mutex_;
    Entries entries_;
};

// A budget of attempts per key: a key may take `burst` attempts at once and
// gets one back each `refill`, up to `burst`; an attempt beyond is not
// taken. Keys kept at most maxKeys (the fullest go first: a full key is a
// fresh one). Safe for concurrent use.
class CAttemptBudget {
public:
    using Duration = ax::platform::Clock::Duration;
    struct Policy {
        int burst = 20;
        Duration refill = std::chrono::minutes(3);
        size_t maxKeys = 10000;
    };

    explicit CAttemptBudget(Policy policy, ax::platform::Clock* clock = nullptr);

    // Takes one attempt of the key's budget: true when one was left.
    bool Take(const std::string& key);
    // Gives back an attempt taken (one that turned out not to count).
    void Return(const std::string& key);
    // Attempts the key has left now.
    int Left(const std::string& key);
    const Policy& GetPolicy() const { return policy_; }
    // The most attempts one key may take within the window.
    static int MostWithin(const Policy& policy, Duration window);

private:
    struct Entry {
        int used = 0;
        ax::platform::Clock::TimePoint since{};
    };
    // The key's entry brought up to now; null when the key has its whole budget.
    Entry* Current(const std::string& key, ax::platform::Clock::TimePoint now);

    Policy policy_;
    ax::platform::Clock* clock_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

// The budget of what the public sends without a log-on (the bug page's
// reports): each costs work, a record and the disk, so each counts per
// client (the gateway's address and the client text it names), per peer
// address (which a client that speaks to the server itself cannot choose as
// it chooses its text) and for all clients together. A submission beyond
// any of the three is refused, and takes nothing of the others. Safe for
// concurrent use.
class CSubmissionBudget {
public:
    // One client: 5 at once, then one each 2 minutes (30 an hour); one peer
    // (a web gateway serves many clients): 30, then one each 20 seconds; all
    // of them: 60, then one each 10 seconds (360 an hour).
    static CAttemptBudget::Policy ClientPolicy();
    static CAttemptBudget::Policy PeerPolicy();
    static CAttemptBudget::Policy TotalPolicy();

    explicit CSubmissionBudget(ax::platform::Clock* clock = nullptr);

    // Takes one submission of the client's, the peer's and the total budget:
    // true when each had one left; false, with nothing taken, otherwise.
    bool Take(const std::string& client, const std::string& peer);

private:
    CAttemptBudget clients_;
    CAttemptBudget peers_;
    CAttemptBudget total_;
};

// The brake on session ids guessed at a gateway's re-attach. Failures count
// per client (the gateway's address and the client text it names, which a
// gateway fills in from the browser it serves), per peer address (which a
// client that speaks to the server itself cannot choose as it chooses its
// client text), and for all attaches together, so that ids probed from ever
// new addresses or client texts are spaced as well. The caller lets a
// session's own client (the one that address names) take it up without the
// brake: a valid id presented by the client it was given to is never held
// back, whatever others guess through the same gateway. Safe for concurrent
// use.
class CAttachBrake {
public:
    using Duration = CFailureBrake::Duration;
    struct Attempt {
        // Whether it is in flight (Admit took its turn).
        bool admitted = false;
    };

    explicit CAttachBrake(ax::platform::Clock* clock = nullptr);

    // The policies per client and per peer, and of all attaches.
    static CFailureBrakePolicy SourcePolicy();
    static CFailureBrakePolicy TotalPolicy();

    // Takes the attach's turn (as CFailureBrake::Admit) under its client
    // (kept as a digest, whatever its length), its peer and all attaches:
    // above MaxWait() it is refused and nothing counted; otherwise it is in
    // flight until Failed or Ended tells of it with *attempt.
    Duration Admit(const std::string& client, const std::string& peer, Attempt* attempt);
    Duration MaxWait() const { return sources_.MaxWait(); }
    // The attach named an id no session of that gateway has (a guess).
    void Failed(const std::string& client, const std::string& peer, const Attempt& attempt);
    // The attach ended otherwise (attached, a session ended lately, busy).
    void Ended(const std::string& client, const std::string& peer, const Attempt& attempt);
    // Failures counted now for the client, for the peer and for all attaches.
    int ClientFailures(const std::string& client);
    int PeerFailures(const std::string& peer);
    int TotalFailures();

private:
    static std::string ClientKey(const std::string& client);

    CFailureBrake sources_;
    CFailureBrake total_;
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
// guesses from ever new addresses slow that login as one address would; an
// attempt without a login name (a product server's communication password)
// counts as the party's one nameless login, and one with a name longer than
// kLongestLogin (which no account can have) under its address alone. Each
// party of an address has a brake of
// its own as well, set far above a team's rate of mistyped passwords, so that
// one address cannot sweep many login names either; and each party has one
// brake for all its failures wherever they come from, which spaces every
// log-on not known good once they fail faster than a team mistypes (guesses
// of one common password at many logins from ever new addresses). A pair
// that has logged on from its address before is known good there (a mark
// kept per login and address, as a "device cookie" is): neither the
// address's brake, the party's, nor the login's failures elsewhere hold it
// back, only its own failures do, so a sweep of made-up names from a team's
// shared address or from everywhere leaves the team logging on. A product
// server logs on without a login name; a caller may give it the mark that
// its last log-on from there was given (NewMark) as its login name when that
// mark is known good there. Every key is kept as a fixed-size digest,
// whatever the length of the name it stands for. The known good pairs of one
// party may be kept in a file across restarts (KeepKnownGoodIn). Safe for
// concurrent use.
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

    // One log-on attempt as the brake took it: what Admit gives, and what
    // Failed, Succeeded and Released are told again.
    struct Attempt {
        // Checked before the address's turn (Admit); its failure owes that turn.
        bool checkedFirst = false;
        // The brakes that count it in flight (kHeld* bits).
        unsigned held = 0;
    };
    static constexpr unsigned kHeldPair = 1, kHeldLogin = 2, kHeldAddress = 4, kHeldParty = 8,
                              kHeldBudget = 16;

    explicit CLogonBrake(ax::platform::Clock* clock = nullptr);

    // The policies of the address-wide brake of a party, of the brake on all
    // of a party's failures, and of the budget of log-ons checked first per
    // party and address.
    static CFailureBrakePolicy AddressPolicy();
    static CFailureBrakePolicy PartyPolicy();
    static CAttemptBudget::Policy CheckedFirstPolicy();

    // How long a pair stays known good after its last log-on, and how many
    // pairs are kept (the longest unused go first).
    static constexpr ax::platform::Clock::Duration kKnownGoodFor = std::chrono::hours(24 * 30);
    static constexpr size_t kKnownGoodMost = 20000;
    // Known good pairs kept in the file of KeepKnownGoodIn, at most.
    static constexpr size_t kKeptMost = 5000;

    // Takes the attempt's turn (as CFailureBrake::Admit): zero while neither
    // its pair, its login, its party's address nor its party as a whole is
    // braked (a pair known good there waits for its own turn alone, and its
    // attempts in parallel are not counted before they fail); above
    // MaxWait() it is refused, and nothing is counted. The attempt is in
    // flight until Failed, Succeeded or Released tells of it with *attempt.
    // An attempt under a login name that is not braked by its own failures
    // (its pair's and its login's elsewhere, even should every attempt of
    // that login in flight fail) is checked at once while its party's
    // address has some of its budget of such checks left (CheckedFirstPolicy;
    // attempt->checkedFirst set): its failure then owes the address's turn,
    // which Failed tells. So a spray of other names from a team's address
    // holds back neither a team member whose own name is not braked nor a
    // few newcomers there, while beyond that budget the names not known good
    // there wait their turn on the address as every other attempt does,
    // whether the sprayer waits for its answers or not.
    // Without an attempt to tell of later, nothing stays in flight (nor is
    // checked first).
    Duration Admit(const std::string& party, const std::string& login, const std::string& address,
                   Attempt* attempt = nullptr);
    Duration MaxWait() const { return pairs_.MaxWait(); }
    // The attempt failed (a wrong name or password). The wait its answer owes
    // the address's brake (zero unless it was checked first; never above
    // MaxWait()).
    Duration Failed(const std::string& party, const std::string& login, const std::string& address,
                    const Attempt& attempt);
    // Of an attempt admitted without an Attempt (or never admitted).
    Duration Failed(const std::string& party, const std::string& login, const std::string& address);
    // The attempt succeeded: the pair's failures are forgotten (the address's
    // and the login's elsewhere stay) and the pair is known good from now on
    // (not without a login name).
    void Succeeded(const std::string& party, const std::string& login, const std::string& address,
                   const Attempt& attempt);
    void Succeeded(const std::string& party, const std::string& login, const std::string& address);
    // The attempt ended without a verdict on its password (its project not
    // found, its connection ended while it waited): no longer in flight.
    void Released(const std::string& party, const std::string& login, const std::string& address,
                  const Attempt& attempt);
    // Whether the pair has logged on from the address (within kKnownGoodFor).
    bool KnownGood(const std::string& party, const std::string& login, const std::string& address);
    // How many known good pairs (of any party) have logged on from the
    // address; the pairs kept in the file before its addresses were written
    // there count for none.
    int KnownGoodAt(const std::string& address);
    // A mark for a party that logs on without a login name: 32 random
    // hexadecimal digits, empty when the system gave no random bytes.
    static std::string NewMark();
    // Failures counted now for the pair, for the login across addresses, for
    // the party's address and for the party as a whole.
    int PairFailures(const std::string& party, const std::string& login, const std::string& address);
    int LoginFailures(const std::string& party, const std::string& login);
    int AddressFailures(const std::string& party, const std::string& address);
    int PartyFailures(const std::string& party);
    // Log-ons the party's address may still have checked first now.
    int CheckedFirstLeft(const std::string& party, const std::string& address);

    // Keeps the known good pairs of the parties in the file (digests of the
    // pair and of its address, and the wall time of their last log-on, mode
    // 0600): those it holds are known good from now on, and each new one is
    // written to it, so that a restart forgets none (a team logs on at once
    // after a restart amid guesses from everywhere). 0 on success (a missing
    // file is an empty one), a negative errno value with *why otherwise (the
    // pairs are then kept in memory alone).
    int KeepKnownGoodIn(const std::string& path, const std::vector<std::string>& parties,
                        std::string* why = nullptr);

private:
    // The fixed-size keys of the pair (the party's address alone without a
    // login name), of the login across addresses (the party's nameless login
    // without one, none for a name too long to be any), of the party's
    // address and of the party.
    static std::string PairKey(const std::string& party, const std::string& login, const std::string& address);
    static std::string LoginKey(const std::string& party, const std::string& login);
    static std::string AddressKey(const std::string& party, const std::string& address);
    static std::string PartyKey(const std::string& party);
    // The key of an address whatever the party (KnownGoodAt).
    static std::string PlaceKey(const std::string& address);
    // The login as it is counted: case folded, empty when none or too long to be any.
    static std::string Counted(const std::string& login);
    // Lets go of what the attempt holds in flight; its checked-first budget
    // is given back when giveBack says so.
    void Release(const std::string& party, const std::string& login, const std::string& address,
                 const Attempt& attempt, bool giveBack);
    // A known good pair: its last log-on and its address's key (empty when
    // not known).
    struct GoodPair {
        ax::platform::Clock::TimePoint last{};
        std::string place;
    };
    using GoodPairs = std::unordered_map<std::string, GoodPair>;
    // Writes the kept pairs to the file; goodMutex_ held.
    void WriteKeptLocked();
    // The pair known good (again) now; goodMutex_ held.
    void NoteGoodLocked(const std::string& key, const std::string& place, ax::platform::Clock::TimePoint last);
    // The known good pair dropped, with its address's count; goodMutex_ held.
    void ForgetGoodLocked(GoodPairs::iterator it);

    CFailureBrake pairs_;
    CFailureBrake logins_;
    CFailureBrake addresses_;
    CFailureBrake parties_;
    CAttemptBudget checkedFirst_;
    std::mutex goodMutex_;
    // The known good pairs by key, and the count of them per address key.
    GoodPairs knownGood_;
    std::unordered_map<std::string, int> goodAt_;
    // The file of KeepKnownGoodIn, its party, and the pairs it holds with
    // the wall time (seconds) of their last log-on written there and their
    // address's key.
    struct KeptPair {
        int64_t wall = 0;
        std::string place;
    };
    std::string keptPath_;
    std::vector<std::string> keptParties_;
    std::unordered_map<std::string, KeptPair> kept_;
};
