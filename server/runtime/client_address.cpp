/*
 * Joins a peer and its client text into one string and splits it again at the first "::", so that
 * comparison works on the two parts.
 */
#include "server/runtime/client_address.h"

namespace {

constexpr const char kSeparator[] = "::";

// The client text of a kept address (empty without one).
std::string ClientTextOf(const std::string& address) {
    const size_t at = address.find(kSeparator);
    return at == std::string::npos ? std::string() : address.substr(at + 2);
}

}  // namespace

std::string GatewayClientAddress(const std::string& peer, const std::string& clientText) {
    return clientText.empty() ? peer : peer + kSeparator + clientText;
}

std::string PeerOfClientAddress(const std::string& address) {
    // Without a separator find gives npos, and substr then returns the whole address.
    return address.substr(0, address.find(kSeparator));
}

bool SameClientAddress(const std::string& a, const std::string& b) {
    return PeerOfClientAddress(a) == PeerOfClientAddress(b) && ClientTextOf(a) == ClientTextOf(b);
}
