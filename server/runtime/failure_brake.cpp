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

CLogonBrake::CLogonBrake(ax::platform::Clock* clock)
    : pairs_(CFailureBrakePolicy{}, clock), logins_(CFailureBrakePolicy{}, clock), addresses_(AddressPolicy(), clock) {}

bool CLogonBrake::KnownGood(const std::string& party, const std::string& login, const std::string& address) {
    if (Counted(login).empty()) return false;
    const auto now = pairs_.GetClock().Now();
    std::lock_guard<std::mutex> hold(goodMutex_);
    auto it = knownGood_.find(PairKey(party, login, address));
    if (it == knownGood_.end()) return false;
    if (now - it->second < kKnownGoodFor) return true;
    knownGood_.erase(it);
    return false;
}

std::string CLogonBrake::NewMark() {
    unsigned char bytes[kMarkLength / 2];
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
    const std::string counted = Counted(login);
    if (counted.empty()) return {};
    return BrakeKeyDigest({"login", party, counted});
}

std::string CLogonBrake::AddressKey(const std::string& party, const std::string& address) {
    return BrakeKeyDigest({"address", party, address});
}

bool CLogonBrake::TakeCheck(const std::string& pairKey, const std::string& loginKey) {
    const auto now = pairs_.GetClock().Now();
    const int pairFree = pairs_.GetPolicy().freeFailures - pairs_.FailuresOf(pairKey);
    const int loginFree = logins_.GetPolicy().freeFailures - logins_.FailuresOf(loginKey);
    std::lock_guard<std::mutex> hold(checkMutex_);
    auto inFlight = [&](const std::string& key) {
        auto it = checking_.find(key);
        if (it == checking_.end()) return 0;
        if (now - it->second.latest < std::chrono::minutes(1)) return it->second.count;
        checking_.erase(it);
        return 0;
    };
    // Were every check in flight to fail, this one would still be free.
    if (inFlight(pairKey) >= pairFree || inFlight(loginKey) >= loginFree) return false;
    // Bounded as the brakes are; ends that were never told go first.
    if (checking_.size() + 2 > CFailureBrakePolicy{}.maxKeys) {
        for (auto it = checking_.begin(); it != checking_.end();)
            it = now - it->second.latest >= std::chrono::minutes(1) ? checking_.erase(it) : std::next(it);
        if (checking_.size() + 2 > CFailureBrakePolicy{}.maxKeys) return false;
    }
    for (const std::string* key : {&pairKey, &loginKey}) {
        Checking& c = checking_[*key];
        ++c.count;
        c.latest = now;
    }
    return true;
}

void CLogonBrake::EndCheck(const std::string& pairKey, const std::string& loginKey) {
    std::lock_guard<std::mutex> hold(checkMutex_);
    for (const std::string* key : {&pairKey, &loginKey}) {
        auto it = checking_.find(*key);
        if (it != checking_.end() && --it->second.count <= 0) checking_.erase(it);
    }
}

CLogonBrake::Duration CLogonBrake::Admit(const std::string& party, const std::string& login,
                                         const std::string& address, bool* checkedFirst) {
    if (checkedFirst != nullptr) *checkedFirst = false;
    // A pair known good there waits for its own failures alone.
    if (KnownGood(party, login, address)) return pairs_.Admit({PairKey(party, login, address)});
    const std::string pairKey = PairKey(party, login, address);
    const std::string loginKey = LoginKey(party, login);
    // A login not braked by its own failures owes the address's turn only
    // when it fails (Failed).
    if (checkedFirst != nullptr && !loginKey.empty() && TakeCheck(pairKey, loginKey)) {
        *checkedFirst = true;
        return Duration::zero();
    }
    // The address's turn first: a refused attempt takes no turn of its pair.
    const Duration wide = addresses_.Admit({AddressKey(party, address)});
    if (wide > addresses_.MaxWait()) return wide;
    // The login's failures from every address count as well as the pair's.
    const Duration pair = pairs_.Admit({pairKey});
    if (pair > pairs_.MaxWait()) return pair;
    const Duration everywhere = logins_.Admit({loginKey});
    return std::max({wide, pair, everywhere});
}

CLogonBrake::Duration CLogonBrake::Failed(const std::string& party, const std::string& login,
                                          const std::string& address, bool checkedFirst) {
    const std::string pairKey = PairKey(party, login, address);
    const std::string loginKey = LoginKey(party, login);
    const std::string addressKey = AddressKey(party, address);
    pairs_.Failed({pairKey});
    logins_.Failed({loginKey});
    if (!checkedFirst) {
        addresses_.Failed({addressKey});
        return Duration::zero();
    }
    EndCheck(pairKey, loginKey);
    // The turn it would have waited for before its check, had its login
    // been braked; then its failure counts for the address.
    const Duration wide = addresses_.Admit({addressKey});
    addresses_.Failed({addressKey});
    return std::min(wide, addresses_.MaxWait());
}

void CLogonBrake::Succeeded(const std::string& party, const std::string& login, const std::string& address,
                            bool checkedFirst) {
    const std::string key = PairKey(party, login, address);
    if (checkedFirst) EndCheck(key, LoginKey(party, login));
    pairs_.Succeeded(key);
    if (Counted(login).empty()) return;
    const auto now = pairs_.GetClock().Now();
    std::lock_guard<std::mutex> hold(goodMutex_);
    if (knownGood_.size() >= kKnownGoodMost && knownGood_.find(key) == knownGood_.end()) {
        auto oldest = std::min_element(knownGood_.begin(), knownGood_.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
        knownGood_.erase(oldest);
    }
    knownGood_[key] = now;
    if (keptPath_.empty() || party != keptParty_) return;
    // Written when new, and again once a day, so that its age in the file
    // follows its use without a write for every log-on.
    const int64_t wall = pairs_.GetClock().WallSeconds();
    auto it = kept_.find(key);
    if (it != kept_.end() && wall - it->second < 24 * 3600) return;
    if (it == kept_.end() && kept_.size() >= kKeptMost) {
        auto oldest = std::min_element(kept_.begin(), kept_.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
        kept_.erase(oldest);
    }
    kept_[key] = wall;
    WriteKeptLocked();
}

void CLogonBrake::WriteKeptLocked() {
    std::string text;
    for (const auto& [key, wall] : kept_)
        text += ax::platform::HexText(reinterpret_cast<const unsigned char*>(key.data()), key.size()) + " " +
                std::to_string(wall) + "\n";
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

int CLogonBrake::KeepKnownGoodIn(const std::string& path, const std::string& party, std::string* why) {
    const auto now = pairs_.GetClock().Now();
    const int64_t wall = pairs_.GetClock().WallSeconds();
    const int64_t keptFor = std::chrono::duration_cast<std::chrono::seconds>(kKnownGoodFor).count();
    std::lock_guard<std::mutex> hold(goodMutex_);
    keptPath_ = path;
    keptParty_ = party;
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
        std::string hex;
        int64_t when = 0;
        if (!(fields >> hex >> when) || hex.size() != 64) continue;
        std::string key;
        auto nibble = [](char c) {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                  : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        };
        for (size_t k = 0; k < hex.size(); k += 2) {
            const int high = nibble(hex[k]), low = nibble(hex[k + 1]);
            if (high < 0 || low < 0) break;
            key += static_cast<char>(high * 16 + low);
        }
        if (key.size() != 32) continue;
        // Its age as the wall clock tells it; a time ahead of now counts as now.
        const int64_t age = std::max<int64_t>(0, wall - when);
        if (age >= keptFor) continue;
        kept_[key] = when;
        const auto last = now - std::chrono::seconds(age);
        auto it = knownGood_.find(key);
        if (it == knownGood_.end() || it->second < last) knownGood_[key] = last;
    }
    return 0;
}

int CLogonBrake::PairFailures(const std::string& party, const std::string& login, const std::string& address) {
    return pairs_.FailuresOf(PairKey(party, login, address));
}

int CLogonBrake::LoginFailures(const std::string& party, const std::string& login) {
    const std::string key = LoginKey(party, login);
    return key.empty() ? 0 : logins_.FailuresOf(key);
}

int CLogonBrake::AddressFailures(const std::string& party, const std::string& address) {
    return addresses_.FailuresOf(AddressKey(party, address));
}
