// The rules of the network settings an administrator gives the product
// server (its listening port, the directory server's address and port), as
// the admin utility checks what was typed and as the server checks what a
// client sends to be saved. Each check says what is wrong naming the field,
// so that nothing typed is rewritten or taken silently. Any thread.
#pragma once

#include <cstdint>
#include <string>

namespace ax::admin {

// The lowest listening port the product server takes: one below needs
// privileges that the server's service user does not have.
inline constexpr int32_t kLowestServerPort = 1024;

// Empty when text is a port from low to 65535 written in decimal digits
// alone (leading zeros read as such); else the message, which names the
// field: "The server port must be a number between 1024 and 65535, not "80"."
std::string PortProblem(const std::string& text, const std::string& field, int32_t low);

// Empty when text names a host: an IPv4 address in dotted decimal, or a
// host name of labels (letters, digits and hyphens, no hyphen at either
// end, at most 63 characters each) joined by dots, at most 253 characters;
// else the message, which names the field.
std::string HostProblem(const std::string& text, const std::string& field);

}  // namespace ax::admin
