// Bytes written as text: two lower-case hexadecimal digits a byte, the form
// keys, salts, marks and binary registry values are stored and sent in.
#pragma once

#include <cstddef>
#include <string>

namespace ax::platform {

// The n bytes at bytes as 2 * n digits ("00" .. "ff" each, in order).
std::string HexText(const void* bytes, size_t n);

}  // namespace ax::platform
