#include "server/runtime/failure_brake.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <cstring>
#include <sstream>
#include <vector>

#include "platform/common/hex_text.h"
#include "platform/common/random_bytes.h"
#include "platform/common/replacing_file.h"

CFailureBrake::CFailureBrake(Policy policy, ax::platform::Clock* clock)
    : policy_(policy), clock_(clock != nullptr ? clock : &ax::platform::Clock::System()) {}

CFailureBrake::Duration CFailureBrake::DelayFor(int failures) const {
    const int over = failures - policy_.freeFailures;
    if (over <= 0) return Duration::zero();
    Duration delay = policy_.firstDelay;
    for (int k = 1; k < over && delay < policy_.maxDelay; ++k) delay *= 2;
    return std::min(delay, policy_.maxDelay);
}

namespace {

// Each key once, in the order given: a key named twice (a peer without a
// client text of its own) counts one attempt once.
template <class Use>
void ForEachKey(std::initializer_list<std::string> keys, Use use) {
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        if (it->empty() || std::find(keys.begin(), it, *it) != it) continue;
        use(*it);
    }
}

}  // namespace

bool CFailureBrake::Fresh(Entries::iterator it, ax::platform::Clock::TimePoint now) {
    Entry& e = it->second;
    // An attempt never told of (its thread ended without a verdict) counts
    // no longer.
    if (e.inFlight > 0 && now - e.lastAdmit >= kInFlightFor) e.inFlight = 0;
    // Only failures keep a key: turns taken by attempts that did not fail
    // (a team logging on from a braked address) let it age out.
    if (e.failures > 0 && now - e.lastFailure >= policy_.forgetAfter) e.failures = 0;
    if (e.failures > 0 && policy_.forgetOneEvery > Duration::zero()) {
        const auto steps = (now - e.agedSince) / policy_.forgetOneEvery;
        if (steps >= e.failures) {
            e.failures = 0;
        } else if (steps > 0) {
            e.failures -= static_cast<int>(steps);
            e.agedSince += steps * policy_.forgetOneEvery;
        }
    }
    if (e.failures > 0 || e.inFlight > 0) return true;
    entries_.erase(it);
    return false;
}

CFailureBrake::Entry& CFailureBrake::EntryOf(const std::string& key, ax::platform::Clock::TimePoint now) {
    auto it = entries_.find(key);
    if (it != entries_.end() && Fresh(it, now)) return it->second;
    MakeRoom(now);
    return entries_.emplace(key, Entry{}).first->second;
}

void CFailureBrake::MakeRoom(ax::platform::Clock::TimePoint now) {
    if (entries_.size() < policy_.maxKeys) return;
    for (auto it = entries_.begin(); it != entries_.end();) {
        auto next = std::next(it);
        Fresh(it, now);
        it = next;
    }
    if (entries_.size() < policy_.maxKeys) return;
    // The quietest eighth goes at once: a flood of new keys does not pay a
    // look at every key for each of them.
    auto lastHeard = [](const Entry& e) { return std::max(e.lastFailure, e.lastAdmit); };
    std::vector<std::pair<ax::platform::Clock::TimePoint, Entries::iterator>> byAge;
    byAge.reserve(entries_.size());
    for (auto it = entries_.begin(); it != entries_.end(); ++it) byAge.emplace_back(lastHeard(it->second), it);
    const size_t drop = std::max<size_t>(1, entries_.size() / 8);
    std::nth_element(byAge.begin(), byAge.begin() + static_cast<std::ptrdiff_t>(drop - 1), byAge.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t k = 0; k < drop; ++k) entries_.erase(byAge[k].second);
}

CFailureBrake::Duration CFailureBrake::Admit(std::initializer_list<std::string> keys) {
    const auto now = clock_->Now();
    std::lock_guard<std::mutex> hold(mutex_);
    // The attempt goes at the latest turn of its braked keys (attempts in
    // flight counted as failures), and each key's next turn lies one delay
    // after that, the delay its count earns with this attempt.
    auto turn = now;
    ForEachKey(keys, [&](const std::string& key) {
        auto it = entries_.find(key);
        if (it == entries_.end() || !Fresh(it, now)) return;
        const Entry& e = it->second;
        if (DelayFor(e.failures + e.inFlight) > Duration::zero()) turn = std::max(turn, e.nextTurn);
    });
    if (turn - now > policy_.maxWait) return turn - now;
    ForEachKey(keys, [&](const std::string& key) {
        Entry& e = EntryOf(key, now);
        ++e.inFlight;
        e.lastAdmit = now;
        const Duration delay = DelayFor(e.failures + e.inFlight);
        if (delay > Duration::zero()) e.nextTurn = std::max(e.nextTurn, turn + delay);
    });
    return turn - now;
}

bool CFailureBrake::AdmitIfFree(std::initializer_list<std::string> keys) {
    const auto now = clock_->Now();
    std::lock_guard<std::mutex> hold(mutex_);
    bool free = true;
    ForEachKey(keys, [&](const std::string& key) {
        auto it = entries_.find(key);
        if (it == entries_.end() || !Fresh(it, now)) return;
        free = free && DelayFor(it->second.failures + it->second.inFlight + 1) <= Duration::zero();
    });
    if (!free) return false;
    ForEachKey(keys, [&](const std::string& key) {
        Entry& e = EntryOf(key, now);
        ++e.inFlight;
        e.lastAdmit = now;
    });
    return true;
}

void CFailureBrake::Failed(std::initializer_list<std::string> keys, bool admitted) {
    const auto now = clock_->Now();
    std::lock_guard<std::mutex> hold(mutex_);
    ForEachKey(keys, [&](const std::string& key) {
        Entry& e = EntryOf(key, now);
        if (admitted && e.inFlight > 0) --e.inFlight;
        if (e.failures == 0) e.agedSince = now;
        ++e.failures;
        e.lastFailure = now;
        // The key's next attempt waits at least the delay its count has earned.
        const Duration delay = DelayFor(e.failures + e.inFlight);
        if (delay > Duration::zero()) e.nextTurn = std::max(e.nextTurn, now + delay);
    });
}

void CFailureBrake::Ended(std::initializer_list<std::string> keys) {
    const auto now = clock_->Now();
    std::lock_guard<std::mutex> hold(mutex_);
    ForEachKey(keys, [&](const std::string& key) {
        auto it = entries_.find(key);
        if (it == entries_.end() || !Fresh(it, now)) return;
        if (it->second.inFlight > 0) --it->second.inFlight;
        Fresh(it, now);
    });
}

void CFailureBrake::Succeeded(const std::string& key) {
    std::lock_guard<std::mutex> hold(mutex_);
    entries_.erase(key);
}

int CFailureBrake::FailuresOf(const std::string& key) {
    const auto now = clock_->Now();
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end() || !Fresh(it, now)) return 0;
    return it->second.failures;
}

int CFailureBrake::InFlightOf(const std::string& key) {
    const auto now = clock_->Now();
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end() || !Fresh(it, now)) return 0;
    return it->second.inFlight;
}

int CFailureBrake::MostWithin(const Policy& policy, Duration window) {
    const CFailureBrake brake(policy);
    // The free ones at once, then each a delay after the one before.
    int count = policy.freeFailures + 1;
    Duration at = Duration::zero();
    for (;;) {
        at += brake.DelayFor(count);
        if (at > window || brake.DelayFor(count) <= Duration::zero()) break;
        ++count;
    }
    // Failures forgotten one by one let as many more go.
    if (policy.forgetOneEvery > Duration::zero()) count += static_cast<int>(window / policy.forgetOneEvery);
    return count;
}

// ---------------------------------------------------------------- CAttemptBudget

int CAttemptBudget::MostWithin(const Policy& policy, Duration window) {
    return policy.burst + (policy.refill > Duration::zero() ? static_cast<int>(window / policy.refill) : 0);
}

CAttemptBudget::CAttemptBudget(Policy policy, ax::platform::Clock* clock)
    : policy_(policy), clock_(clock != nullptr ? clock : &ax::platform::Clock::System()) {}

CAttemptBudget::Entry* CAttemptBudget::Current(const std::string& key, ax::platform::Clock::TimePoint now) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    Entry& e = it->second;
    const auto steps = policy_.refill > Duration::zero() ? (now - e.since) / policy_.refill : e.used;
    if (steps >= e.used) {
        entries_.erase(it);
        return nullptr;
    }
    if (steps > 0) {
        e.used -= static_cast<int>(steps);
        e.since += steps * policy_.refill;
    }
    return &e;
}

bool CAttemptBudget::Take(const std::string& key) {
    if (policy_.burst <= 0) return false;
    const auto now = clock_->Now();
    std::lock_guard<std::mutex> hold(mutex_);
    if (Entry* e = Current(key, now)) {
        if (e->used >= policy_.burst) return false;
        ++e->used;
        return true;
    }
    if (entries_.size() >= policy_.maxKeys) {
        for (auto it = entries_.begin(); it != entries_.end();) {
            auto next = std::next(it);
            Current(it->first, now);
            it = next;
        }
        // Still full: the keys that used least of theirs go (they are the
        // nearest to a fresh budget).
        while (entries_.size() >= policy_.maxKeys) {
            auto least = std::min_element(entries_.begin(), entries_.end(),
                                          [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
            entries_.erase(least);
        }
    }
    entries_.emplace(key, Entry{1, now});
    return true;
}

void CAttemptBudget::Return(const std::string& key) {
    const auto now = clock_->Now();
    std::lock_guard<std::mutex> hold(mutex_);
    Entry* e = Current(key, now);
    if (e == nullptr) return;
    if (--e->used <= 0) entries_.erase(key);
}

int CAttemptBudget::Left(const std::string& key) {
    const auto now = clock_->Now();
    std::lock_guard<std::mutex> hold(mutex_);
    const Entry* e = Current(key, now);
    return policy_.burst - (e != nullptr ? e->used : 0);
}

namespace {

// The SHA-256 digest of the parts, each ended by a zero byte (no part holds
// one that changes where another begins): 32 bytes, whatever their length.
std::string BrakeKeyDigest(std::initializer_list<std::string> parts) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    bool ok = context != nullptr && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
    for (const std::string& part : parts) {
        ok = ok && EVP_DigestUpdate(context, part.data(), part.size()) == 1;
        ok = ok && EVP_DigestUpdate(context, "", 1) == 1;
    }
    ok = ok && EVP_DigestFinal_ex(context, out, &length) == 1;
    EVP_MD_CTX_free(context);
    if (!ok) {
        // Never seen; the key is still bounded and still tells the parts apart.
        std::string joined;
        for (const std::string& part : parts) joined += part.substr(0, 128) + '\0';
        return joined;
    }
    return std::string(reinterpret_cast<const char*>(out), length);
}

}  // namespace

// ---------------------------------------------------------------- CSubmissionBudget

CAttemptBudget::Policy CSubmissionBudget::ClientPolicy() {
    CAttemptBudget::Policy policy;
    policy.burst = 5;
    policy.refill = std::chrono::minutes(2);
    return policy;
}

CAttemptBudget::Policy CSubmissionBudget::PeerPolicy() {
    CAttemptBudget::Policy policy;
    policy.burst = 30;
    policy.refill = std::chrono::seconds(20);
    return policy;
}

CAttemptBudget::Policy CSubmissionBudget::TotalPolicy() {
    CAttemptBudget::Policy policy;
    policy.burst = 60;
    policy.refill = std::chrono::seconds(10);
    policy.maxKeys = 4;
    return policy;
}

CSubmissionBudget::CSubmissionBudget(ax::platform::Clock* clock)
    : clients_(ClientPolicy(), clock), peers_(PeerPolicy(), clock), total_(TotalPolicy(), clock) {}

bool CSubmissionBudget::Take(const std::string& client, const std::string& peer) {
    const std::string clientKey = BrakeKeyDigest({"client", client});
    if (!clients_.Take(clientKey)) return false;
    if (!peers_.Take(peer)) {
        clients_.Return(clientKey);
        return false;
    }
    if (!total_.Take("all")) {
        clients_.Return(clientKey);
        peers_.Return(peer);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- CAttachBrake

namespace {

constexpr const char kAllAttaches[] = "all attaches";

// The policy of a brake on everybody's failures together (one key, or one a
// party): past its free failures, attempts go one each pace for as long as
// failures come faster than one each forgetOneEvery; the rest as the base.
CFailureBrakePolicy EverybodysPolicy(CFailureBrakePolicy base, int freeFailures, CFailureBrake::Duration pace,
                                     CFailureBrake::Duration forgetOneEvery, size_t maxKeys) {
    base.freeFailures = freeFailures;
    base.firstDelay = pace;
    base.maxDelay = pace;
    base.forgetOneEvery = forgetOneEvery;
    base.maxKeys = maxKeys;
    return base;
}

}  // namespace

CAttachBrake::CAttachBrake(ax::platform::Clock* clock)
    : sources_(SourcePolicy(), clock), total_(TotalPolicy(), clock) {}

CFailureBrakePolicy CAttachBrake::SourcePolicy() {
    // A gateway meets stale session ids in the normal course; a sweep of ids
    // meets thousands.
    CFailureBrakePolicy policy;
    policy.freeFailures = 20;
    policy.firstDelay = std::chrono::milliseconds(250);
    policy.maxDelay = std::chrono::seconds(5);
    // How long a gateway waits for its session to be free.
    policy.maxWait = std::chrono::milliseconds(5500);
    policy.forgetAfter = std::chrono::minutes(10);
    return policy;
}

CFailureBrakePolicy CAttachBrake::TotalPolicy() {
    // Ids are the project's number and 16 random bits: guessed from
    // everywhere at four a second once a hundred failed, a project's ids
    // take hours to sweep, while the stale ids of a few gateways fail far
    // slower than one each two seconds.
    return EverybodysPolicy(SourcePolicy(), 100, std::chrono::milliseconds(250), std::chrono::seconds(2), 4);
}

std::string CAttachBrake::ClientKey(const std::string& client) {
    return BrakeKeyDigest({"client", client});
}

CAttachBrake::Duration CAttachBrake::Admit(const std::string& client, const std::string& peer, Attempt* attempt) {
    *attempt = Attempt{};
    const std::string clientKey = ClientKey(client);
    const Duration own = sources_.Admit({clientKey, peer});
    if (own > sources_.MaxWait()) return own;
    const Duration all = total_.Admit({kAllAttaches});
    if (all > total_.MaxWait()) {
        sources_.Ended({clientKey, peer});
        return all;
    }
    attempt->admitted = true;
    return std::max(own, all);
}

void CAttachBrake::Failed(const std::string& client, const std::string& peer, const Attempt& attempt) {
    sources_.Failed({ClientKey(client), peer}, attempt.admitted);
    total_.Failed({kAllAttaches}, attempt.admitted);
}

void CAttachBrake::Ended(const std::string& client, const std::string& peer, const Attempt& attempt) {
    if (!attempt.admitted) return;
    sources_.Ended({ClientKey(client), peer});
    total_.Ended({kAllAttaches});
}

int CAttachBrake::ClientFailures(const std::string& client) {
    return sources_.FailuresOf(ClientKey(client));
}

int CAttachBrake::PeerFailures(const std::string& peer) {
    return sources_.FailuresOf(peer);
}

int CAttachBrake::TotalFailures() {
    return total_.FailuresOf(kAllAttaches);
}

// ---------------------------------------------------------------- CLogonBrake

CLogonBrake::CLogonBrake(ax::platform::Clock* clock)
    : pairs_(CFailureBrakePolicy{}, clock), logins_(CFailureBrakePolicy{}, clock), addresses_(AddressPolicy(), clock),
      parties_(PartyPolicy(), clock), checkedFirst_(CheckedFirstPolicy(), clock) {}

CFailureBrakePolicy CLogonBrake::AddressPolicy() {
    CFailureBrakePolicy policy;
    // A team mistypes a handful of passwords an hour; a sweep makes a
    // hundred within minutes.
    policy.freeFailures = 100;
    policy.forgetAfter = std::chrono::minutes(2);
    return policy;
}

CFailureBrakePolicy CLogonBrake::PartyPolicy() {
    // A team's mistakes come a few an hour, and each is forgotten within
    // twenty seconds; guesses from everywhere at once pass a few free ones
    // and then go one each 1.5 seconds: 40 a minute, whatever their number
    // of addresses and logins.
    return EverybodysPolicy(CFailureBrakePolicy{}, 20, std::chrono::milliseconds(1500), std::chrono::seconds(20), 64);
}

CAttemptBudget::Policy CLogonBrake::CheckedFirstPolicy() {
    // Newcomers to an address (a name's first log-on from there) come a few
    // a day; a sweep of names checked at once would come by the thousand.
    CAttemptBudget::Policy policy;
    policy.burst = 20;
    policy.refill = std::chrono::minutes(3);
    return policy;
}

void CLogonBrake::NoteGoodLocked(const std::string& key, const std::string& place,
                                 ax::platform::Clock::TimePoint last) {
    auto it = knownGood_.find(key);
    if (it == knownGood_.end()) {
        if (knownGood_.size() >= kKnownGoodMost) {
            auto oldest = std::min_element(knownGood_.begin(), knownGood_.end(),
                                           [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
            ForgetGoodLocked(oldest);
        }
        it = knownGood_.emplace(key, GoodPair{}).first;
    }
    GoodPair& pair = it->second;
    if (pair.last < last) pair.last = last;
    if (pair.place.empty() && !place.empty()) {
        pair.place = place;
        ++goodAt_[place];
    }
}

void CLogonBrake::ForgetGoodLocked(GoodPairs::iterator it) {
    const std::string place = it->second.place;
    knownGood_.erase(it);
    if (place.empty()) return;
    auto count = goodAt_.find(place);
    if (count != goodAt_.end() && --count->second <= 0) goodAt_.erase(count);
}

bool CLogonBrake::KnownGood(const std::string& party, const std::string& login, const std::string& address) {
    if (Counted(login).empty()) return false;
    const auto now = pairs_.GetClock().Now();
    std::lock_guard<std::mutex> hold(goodMutex_);
    auto it = knownGood_.find(PairKey(party, login, address));
    if (it == knownGood_.end()) return false;
    if (now - it->second.last < kKnownGoodFor) return true;
    ForgetGoodLocked(it);
    return false;
}

int CLogonBrake::KnownGoodAt(const std::string& address) {
    const std::string place = PlaceKey(address);
    std::lock_guard<std::mutex> hold(goodMutex_);
    auto it = goodAt_.find(place);
    return it != goodAt_.end() ? it->second : 0;
}

std::string CLogonBrake::NewMark() {
    unsigned char bytes[kMarkLength / 2];
    if (ax::platform::RandomBytes(bytes, sizeof bytes) != 0) return {};
    return ax::platform::HexText(bytes, sizeof bytes);
}

std::string CLogonBrake::Counted(const std::string& login) {
    if (login.size() > kLongestLogin) return {};
    std::string folded;
    for (char c : login) folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

std::string CLogonBrake::PairKey(const std::string& party, const std::string& login, const std::string& address) {
    const std::string counted = Counted(login);
    if (counted.empty()) return AddressKey(party, address);
    return BrakeKeyDigest({"pair", party, counted, address});
}

std::string CLogonBrake::LoginKey(const std::string& party, const std::string& login) {
    // Every attempt without a login name is one login: a password that has
    // none (the communication password) is guessed from ever new addresses
    // as a user's is. A name longer than any account's guesses nobody's.
    if (login.empty()) return BrakeKeyDigest({"nameless", party});
    const std::string counted = Counted(login);
    if (counted.empty()) return {};
    return BrakeKeyDigest({"login", party, counted});
}

std::string CLogonBrake::AddressKey(const std::string& party, const std::string& address) {
    return BrakeKeyDigest({"address", party, address});
}

std::string CLogonBrake::PartyKey(const std::string& party) {
    return BrakeKeyDigest({"party", party});
}

std::string CLogonBrake::PlaceKey(const std::string& address) {
    return BrakeKeyDigest({"place", address});
}

CLogonBrake::Duration CLogonBrake::Admit(const std::string& party, const std::string& login,
                                         const std::string& address, Attempt* attempt) {
    Attempt local;
    Attempt& a = attempt != nullptr ? *attempt : local;
    a = Attempt{};
    const std::string pairKey = PairKey(party, login, address);
    Duration wait = Duration::zero();
    // A pair known good there waits for its own failures alone, and only
    // for those that came: a team's product server, or a user behind a
    // terminal server, logs on several times at once.
    if (KnownGood(party, login, address)) {
        wait = pairs_.Admit({pairKey});
        if (wait <= pairs_.MaxWait()) pairs_.Ended({pairKey});
    } else {
        const std::string loginKey = LoginKey(party, login);
        const std::string addressKey = AddressKey(party, address);
        // Refused by one brake, the attempt lets go of the turns it took.
        auto refused = [&](Duration over) {
            Release(party, login, address, a, true);
            a = Attempt{};
            return over;
        };
        const std::string partyKey = PartyKey(party);
        // A login not braked by its own failures owes the address's turn
        // only when it fails (Failed), as long as the address has some of
        // its budget of such checks left.
        if (attempt != nullptr && !Counted(login).empty() && checkedFirst_.Take(addressKey)) {
            if (pairs_.AdmitIfFree({pairKey})) {
                if (logins_.AdmitIfFree({loginKey})) {
                    a.checkedFirst = true;
                    a.held |= kHeldPair | kHeldLogin | kHeldBudget;
                    // While the party's failures come faster than a team's,
                    // it waits in the party's line as every log-on not known
                    // good does.
                    const Duration whole = parties_.Admit({partyKey});
                    if (whole > parties_.MaxWait()) return refused(whole);
                    a.held |= kHeldParty;
                    return whole;
                }
                pairs_.Ended({pairKey});
            }
            checkedFirst_.Return(addressKey);
        }
        // The address's turn first: a refused attempt takes no turn of its
        // pair; and the party's last, so that attempts refused by their own
        // address or login take none of the turns that everybody's log-ons
        // not known good wait for.
        const Duration wide = addresses_.Admit({addressKey});
        if (wide > addresses_.MaxWait()) return refused(wide);
        a.held |= kHeldAddress;
        // The login's failures from every address count as well as the pair's.
        const Duration pair = pairs_.Admit({pairKey});
        if (pair > pairs_.MaxWait()) return refused(pair);
        a.held |= kHeldPair;
        const Duration everywhere = logins_.Admit({loginKey});
        if (everywhere > logins_.MaxWait()) return refused(everywhere);
        a.held |= kHeldLogin;
        const Duration whole = parties_.Admit({partyKey});
        if (whole > parties_.MaxWait()) return refused(whole);
        a.held |= kHeldParty;
        wait = std::max({whole, wide, pair, everywhere});
    }
    // A caller that keeps no attempt never tells of it: nothing stays in flight.
    if (attempt == nullptr) Release(party, login, address, a, true);
    return wait;
}

void CLogonBrake::Release(const std::string& party, const std::string& login, const std::string& address,
                          const Attempt& attempt, bool giveBack) {
    if (attempt.held & kHeldPair) pairs_.Ended({PairKey(party, login, address)});
    if (attempt.held & kHeldLogin) logins_.Ended({LoginKey(party, login)});
    if (attempt.held & kHeldAddress) addresses_.Ended({AddressKey(party, address)});
    if (attempt.held & kHeldParty) parties_.Ended({PartyKey(party)});
    if (giveBack && (attempt.held & kHeldBudget)) checkedFirst_.Return(AddressKey(party, address));
}

CLogonBrake::Duration CLogonBrake::Failed(const std::string& party, const std::string& login,
                                          const std::string& address, const Attempt& attempt) {
    const std::string addressKey = AddressKey(party, address);
    pairs_.Failed({PairKey(party, login, address)}, (attempt.held & kHeldPair) != 0);
    logins_.Failed({LoginKey(party, login)}, (attempt.held & kHeldLogin) != 0);
    parties_.Failed({PartyKey(party)}, (attempt.held & kHeldParty) != 0);
    if (!attempt.checkedFirst) {
        addresses_.Failed({addressKey}, (attempt.held & kHeldAddress) != 0);
        return Duration::zero();
    }
    // The turn it would have waited for before its check, had it not been
    // checked first; then its failure counts for the address.
    const Duration wide = addresses_.Admit({addressKey});
    addresses_.Failed({addressKey}, wide <= addresses_.MaxWait());
    return std::min(wide, addresses_.MaxWait());
}

CLogonBrake::Duration CLogonBrake::Failed(const std::string& party, const std::string& login,
                                          const std::string& address) {
    return Failed(party, login, address, Attempt{});
}

void CLogonBrake::Succeeded(const std::string& party, const std::string& login, const std::string& address) {
    Succeeded(party, login, address, Attempt{});
}

void CLogonBrake::Released(const std::string& party, const std::string& login, const std::string& address,
                           const Attempt& attempt) {
    Release(party, login, address, attempt, true);
}

void CLogonBrake::Succeeded(const std::string& party, const std::string& login, const std::string& address,
                            const Attempt& attempt) {
    const std::string key = PairKey(party, login, address);
    // A success is no guess: what it held in flight goes, its checked-first
    // budget comes back, and the pair's failures are forgotten.
    Attempt rest = attempt;
    rest.held &= ~kHeldPair;
    Release(party, login, address, rest, true);
    pairs_.Succeeded(key);
    if (Counted(login).empty()) return;
    const auto now = pairs_.GetClock().Now();
    const std::string place = PlaceKey(address);
    std::lock_guard<std::mutex> hold(goodMutex_);
    NoteGoodLocked(key, place, now);
    if (keptPath_.empty() || std::find(keptParties_.begin(), keptParties_.end(), party) == keptParties_.end())
        return;
    // Written when new, and again once a day, so that its age in the file
    // follows its use without a write for every log-on.
    const int64_t wall = pairs_.GetClock().WallSeconds();
    auto it = kept_.find(key);
    if (it != kept_.end() && wall - it->second.wall < 24 * 3600 && !it->second.place.empty()) return;
    if (it == kept_.end() && kept_.size() >= kKeptMost) {
        auto oldest = std::min_element(kept_.begin(), kept_.end(),
                                       [](const auto& a, const auto& b) { return a.second.wall < b.second.wall; });
        kept_.erase(oldest);
    }
    kept_[key] = KeptPair{wall, place};
    WriteKeptLocked();
}

void CLogonBrake::WriteKeptLocked() {
    std::string text;
    auto hex = [](const std::string& bytes) {
        return ax::platform::HexText(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    };
    for (const auto& [key, kept] : kept_) {
        text += hex(key) + " " + std::to_string(kept.wall);
        if (!kept.place.empty()) text += " " + hex(kept.place);
        text += "\n";
    }
    // Made owner-only before its first write: the replacement keeps the mode.
    const int made = ::open(keptPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (made >= 0) ::close(made);
    ax::platform::ReplacingFile file;
    std::string why;
    if (!file.Open(keptPath_, &why)) return;
    file.Write(text);
    // A pair that could not be written stays known good until the restart.
    (void)file.Commit(&why);
}

namespace {

// The 32 bytes that 64 hexadecimal digits give; empty when the text is not that.
std::string DigestOfHex(const std::string& hex) {
    if (hex.size() != 64) return {};
    auto nibble = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                              : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    std::string bytes;
    for (size_t k = 0; k < hex.size(); k += 2) {
        const int high = nibble(hex[k]), low = nibble(hex[k + 1]);
        if (high < 0 || low < 0) return {};
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

}  // namespace

int CLogonBrake::KeepKnownGoodIn(const std::string& path, const std::vector<std::string>& parties,
                                 std::string* why) {
    const auto now = pairs_.GetClock().Now();
    const int64_t wall = pairs_.GetClock().WallSeconds();
    const int64_t keptFor = std::chrono::duration_cast<std::chrono::seconds>(kKnownGoodFor).count();
    std::lock_guard<std::mutex> hold(goodMutex_);
    keptPath_ = path;
    keptParties_ = parties;
    kept_.clear();
    errno = 0;
    std::ifstream in(path);
    if (!in) {
        if (errno == ENOENT) return 0;
        const int error = errno != 0 ? errno : EIO;
        if (why) *why = path + ": " + std::strerror(error);
        return -error;
    }
    std::string line;
    while (std::getline(in, line) && kept_.size() < kKeptMost) {
        std::istringstream fields(line);
        std::string hex, placeHex;
        int64_t when = 0;
        if (!(fields >> hex >> when)) continue;
        // The address's digest came with later files; a line without it
        // still keeps its pair.
        fields >> placeHex;
        const std::string key = DigestOfHex(hex);
        if (key.empty()) continue;
        const std::string place = DigestOfHex(placeHex);
        // Its age as the wall clock tells it; a time ahead of now counts as now.
        const int64_t age = std::max<int64_t>(0, wall - when);
        if (age >= keptFor) continue;
        kept_[key] = KeptPair{when, place};
        NoteGoodLocked(key, place, now - std::chrono::seconds(age));
    }
    return 0;
}

int CLogonBrake::PairFailures(const std::string& party, const std::string& login, const std::string& address) {
    return pairs_.FailuresOf(PairKey(party, login, address));
}

int CLogonBrake::LoginFailures(const std::string& party, const std::string& login) {
    return logins_.FailuresOf(LoginKey(party, login));
}

int CLogonBrake::AddressFailures(const std::string& party, const std::string& address) {
    return addresses_.FailuresOf(AddressKey(party, address));
}

int CLogonBrake::PartyFailures(const std::string& party) {
    return parties_.FailuresOf(PartyKey(party));
}

int CLogonBrake::CheckedFirstLeft(const std::string& party, const std::string& address) {
    return checkedFirst_.Left(AddressKey(party, address));
}
