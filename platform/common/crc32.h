// CRC-32 (ISO 3309 / ITU-T V.42, the zlib one), table-driven eight bytes per
// step. The engine's files and logs and the protocol's file payloads all use
// it. Safe for concurrent use.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ax::platform {

// The CRC-32 of n bytes. seed is the finished CRC of the bytes before them,
// so Crc32(b, nb, Crc32(a, na)) equals the CRC of a followed by b; 0 starts
// afresh. The CRC of no bytes is the seed. data may be null when n is 0.
uint32_t Crc32(const void* data, size_t n, uint32_t seed = 0);

}  // namespace ax::platform
