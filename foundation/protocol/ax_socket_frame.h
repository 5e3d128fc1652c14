// Pieces of the frame that the socket's reading and sending share: the
// magics, little-endian 32-bit fields and progress notices. Internal to the
// socket's sources. One thread at a time (per socket).
#pragma once

#include <cstdint>

#include "foundation/protocol/ax_request.h"
#include "foundation/protocol/ax_socket.h"

namespace ax::protocol::frame {

inline constexpr char kHeadMagic1[4] = {'A', 'M', 'B', 'X'};
inline constexpr char kHeadMagic2[4] = {'R', 'I', 'X', 'Q'};
inline constexpr char kTailMagic1[4] = {'a', 'm', 'b', 'x'};
inline constexpr char kTailMagic2[4] = {'r', 'i', 'x', 'q'};

inline void PutU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void Notify(const AXProgressCallback& progress, const char* text) {
    if (!progress) return;
    CAXRequestStatusResponse notice(text);
    progress(&notice);
}

}  // namespace ax::protocol::frame
