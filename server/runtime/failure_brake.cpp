#include "server/runtime/failure_brake.h"

#include <algorithm>
#include <cctype>

#include "platform/common/hex_text.h"
#include "platform/common/random_bytes.h"

CFailureBrake::CFailureBrake(Policy policy, ax::platform::Clock* clock)
    : policy_(policy), clock_(clock != nullptr ? clock : &ax::platform::Clock::System()) {}

CFailureBrake::Duration CFailureBrake::DelayFor(int failures) const {
    const int over = failures - policy_.freeFailures;
    if (over <= 0) return Duration::zero();
    Duration delay = policy_.firstDelay;
    for (int k = 1; k < over && delay < policy_.maxDelay; ++k) delay *= 2;
    return std::min(delay, policy_.maxDelay);
}

bool CFailureBrake::Fresh(std::unordered_map<std::string, Entry>::iterator it,
                          ax::platform::Clock::TimePoint now) {
    // Only failures keep a key: turns taken by attempts that did not fail
    // (a team logging on from a braked address) let it age out.
    if (now - it->second.lastFailure < policy_.forgetAfter) return true;
    entries_.erase(it);
    return false;
}

void CFailureBrake::MakeRoom(ax::platform::Clock::TimePoint now) {
    if (entries_.size() < policy_.maxKeys) return;
    for (auto it = entries_.begin(); it != entries_.end();) {
        auto next = std::next(it);
        Fresh(it, now);
        it = next;
    }
    while (entries_.size() >= policy_.maxKeys) {
        auto oldest = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
            return a.second.lastFailure < b.second.lastFailure;
        });
        entries_.erase(oldest);
    }
}

CFailureBrake::Duration CFailureBrake::Admit(std::initializer_list<std::string> keys) {
    const auto now = clock_->Now();
    std::lock_guard<std::mutex> hold(mutex_);
    // The attempt goes at the latest turn of its keys, and each braked key's
    // next turn lies one delay after that.
    auto turn = now;
    for (const std::string& key : keys) {
        auto it = entries_.find(key);
        if (key.empty() || it == entries_.end() || !Fresh(it, now)) continue;
        if (DelayFor(it->second.failures) > Duration::zero()) turn = std::max(turn, it->second.nextTurn);
    }
    if (turn - now > policy_.maxWait) return turn - now;
    for (const std::string& key : keys) {
        auto it = entries_.find(key);
        if (key.empty() || it == entries_.end()) continue;
        const Duration delay = DelayFor(it->second.failures);
        if (delay > Duration::zero()) it->second.nextTurn = turn + delay;
    }
    return turn - now;
}

void CFailureBrake::Failed(std::initializer_list<std::string> keys) {
    const auto now = clock_->Now();
    std::lock_guard<std::mutex> hold(mutex_);
    for (const std::string& key : keys) {
        if (key.empty()) continue;
        auto it = entries_.find(key);
        if (it != entries_.end() && !Fresh(it, now)) it = entries_.end();
        if (it == entries_.end()) {
            MakeRoom(now);
            it = entries_.emplace(key, Entry{}).first;
        }
        ++it->second.failures;
        it->second.lastFailure = now;
        // The key's next attempt waits at least the delay its count has earned.
        const Duration delay = DelayFor(it->second.failures);
        if (delay > Duration::zero()) it->second.nextTurn = std::max(it->second.nextTurn, now + delay);
    }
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

CLogonBrake::CLogonBrake(ax::platform::Clock* clock)
    : pairs_(CFailureBrakePolicy{}, clock), addresses_(AddressPolicy(), clock) {}

bool CLogonBrake::KnownGood(const std::string& party, const std::string& login, const std::string& address) {
    if (login.empty()) return false;
    const auto now = pairs_.GetClock().Now();
    std::lock_guard<std::mutex> hold(goodMutex_);
    auto it = knownGood_.find(PairKey(party, login, address));
    if (it == knownGood_.end()) return false;
    if (now - it->second < kKnownGoodFor) return true;
    knownGood_.erase(it);
    return false;
}

std::string CLogonBrake::NewMark() {
    unsigned char bytes[16];
    if (ax::platform::RandomBytes(bytes, sizeof bytes) != 0) return {};
    return ax::platform::HexText(bytes, sizeof bytes);
}

CFailureBrakePolicy CLogonBrake::AddressPolicy() {
    CFailureBrakePolicy policy;
    // A team mistypes a handful of passwords an hour; a sweep makes a
    // hundred within minutes.
    policy.freeFailures = 100;
    policy.forgetAfter = std::chrono::minutes(2);
    return policy;
}

std::string CLogonBrake::PairKey(const std::string& party, const std::string& login, const std::string& address) {
    if (login.empty()) return AddressKey(party, address);
    std::string key = party + " login:";
    for (char c : login) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key + "@" + address;
}

std::string CLogonBrake::AddressKey(const std::string& party, const std::string& address) {
    return party + " address:" + address;
}

CLogonBrake::Duration CLogonBrake::Admit(const std::string& party, const std::string& login,
                                         const std::string& address) {
    // A pair known good there waits for its own failures alone.
    if (KnownGood(party, login, address)) return pairs_.Admit({PairKey(party, login, address)});
    // The address's turn first: a refused attempt takes no turn of its pair.
    const Duration wide = addresses_.Admit({AddressKey(party, address)});
    if (wide > addresses_.MaxWait()) return wide;
    const Duration pair = pairs_.Admit({PairKey(party, login, address)});
    return std::max(wide, pair);
}

void CLogonBrake::Failed(const std::string& party, const std::string& login, const std::string& address) {
    pairs_.Failed({PairKey(party, login, address)});
    addresses_.Failed({AddressKey(party, address)});
}

void CLogonBrake::Succeeded(const std::string& party, const std::string& login, const std::string& address) {
    const std::string key = PairKey(party, login, address);
    pairs_.Succeeded(key);
    if (login.empty()) return;
    const auto now = pairs_.GetClock().Now();
    std::lock_guard<std::mutex> hold(goodMutex_);
    if (knownGood_.size() >= kKnownGoodMost && knownGood_.find(key) == knownGood_.end()) {
        auto oldest = std::min_element(knownGood_.begin(), knownGood_.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
        knownGood_.erase(oldest);
    }
    knownGood_[key] = now;
}

int CLogonBrake::PairFailures(const std::string& party, const std::string& login, const std::string& address) {
    return pairs_.FailuresOf(PairKey(party, login, address));
}

int CLogonBrake::AddressFailures(const std::string& party, const std::string& address) {
    return addresses_.FailuresOf(AddressKey(party, address));
}
