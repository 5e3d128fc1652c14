/*
 * Checks a typed port or host and answers with an empty string when it is acceptable, or else a
 * message quoting the field and the text. PortProblem converts only what AllDigits has passed.
 * HostProblem sends text made of digits and dots to IsIpv4 and the rest to IsHostName, without
 * trying the other on failure.
 */
#include "messages/admin/network_setting_rules.h"

#include <cctype>

namespace ax::admin {

namespace {

bool AllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

bool IsIpv4(const std::string& text) {
    int parts = 0;
    size_t at = 0;
    for (;;) {
        const size_t dot = text.find('.', at);
        const std::string part = text.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
        // The digit and length tests must precede std::stoi, which throws on empty or overlong
        // numbers.
        if (!AllDigits(part) || part.size() > 3 || std::stoi(part) > 255) return false;
        ++parts;
        if (dot == std::string::npos) break;
        at = dot + 1;
    }
    return parts == 4;
}

bool IsHostName(const std::string& text) {
    if (text.empty() || text.size() > 253) return false;
    size_t at = 0;
    for (;;) {
        const size_t dot = text.find('.', at);
        const std::string label = text.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
        // An empty label means a leading, doubled or trailing dot; testing it first keeps front()
        // and back() off an empty string.
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        for (const char c : label)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
        if (dot == std::string::npos) return true;
        at = dot + 1;
    }
}

}  // namespace

std::string PortProblem(const std::string& text, const std::string& field, int32_t low) {
    // Digits beyond the sixth make no port, however many zeros lead them.
    const size_t first = text.find_first_not_of('0');
    if (AllDigits(text) && (first == std::string::npos || text.size() - first <= 5)) {
        // At most five digits reach std::stol, so it cannot overflow. Text of zeros alone counts
        // as 0.
        const long value = first == std::string::npos ? 0 : std::stol(text.substr(first));
        if (value >= low && value <= 65535) return {};
    }
    return "The " + field + " must be a number between " + std::to_string(low) + " and 65535, not \"" + text +
           "\".";
}

std::string HostProblem(const std::string& text, const std::string& field) {
    // Four numbers are an address, or nothing: "300.1.1.1" names no host.
    const bool numeric = text.find_first_not_of("0123456789.") == std::string::npos;
    if (numeric ? IsIpv4(text) : IsHostName(text)) return {};
    return "The " + field + " must be a host name or an IPv4 address, not \"" + text + "\".";
}

}  // namespace ax::admin
