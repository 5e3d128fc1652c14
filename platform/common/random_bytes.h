// Random bytes from the kernel (getrandom(2)), for keys, salts and ids. The
// one failure policy: an interrupted call is repeated, any other failure is
// reported and nothing is made up in its place. Safe for concurrent use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ax::platform {

// Fills n bytes at out. Returns 0, or -errno when the kernel refused; why
// (optional) then gets the reason and out may hold some random bytes.
int RandomBytes(void* out, size_t n, std::string* why = nullptr);

// A uniform draw from 0 .. bound - 1 into *out. Returns 0, or a negative
// code (bound 0 is -EINVAL) with why set; *out is then left alone.
int RandomBelow(uint32_t bound, uint32_t* out, std::string* why = nullptr);

}  // namespace ax::platform
