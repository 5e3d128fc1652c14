// Wire bytes and round trips for tests of records and messages: the bytes and
// the body of a request buffer, expected bytes built field by field, and
// "write, read back from position 11, write again, compare the bytes" for
// anything with WriteToBuffer/ReadFromBuffer. One thread at a time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/values/ax_req_buffer.h"

namespace ax::testing {

// The bytes behind the 11-byte header, up to the buffer's end.
inline std::vector<uint8_t> Body(const CAXReqBuffer& buffer) {
    const uint8_t* data = buffer.GetData();
    if (buffer.GetLength() <= CAXReqBuffer::kHeaderSize) return {};
    return std::vector<uint8_t>(data + CAXReqBuffer::kHeaderSize, data + buffer.GetLength());
}

// Every byte of the message, header included, up to the buffer's end.
inline std::vector<uint8_t> Bytes(const CAXReqBuffer& buffer) {
    const uint8_t* data = buffer.GetData();
    return std::vector<uint8_t>(data, data + buffer.GetLength());
}

// The 11-byte header as the wire carries it: 'g', sequence, type, flags.
inline std::vector<uint8_t> MessageHeader(uint32_t sequence, uint16_t type, uint32_t flags) {
    std::vector<uint8_t> out{'g'};
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(sequence >> (8 * i)));
    out.push_back(static_cast<uint8_t>(type));
    out.push_back(static_cast<uint8_t>(type >> 8));
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(flags >> (8 * i)));
    return out;
}

// Expected wire fields, appended least significant byte first.
inline void AppendInt(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
inline void AppendShort(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}
// A string field: its 4-byte length, then its bytes.
inline void AppendText(std::vector<uint8_t>& out, const std::string& text) {
    AppendInt(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// The body that one write of the object gives.
template <typename T>
std::vector<uint8_t> WrittenBody(const T& object) {
    CAXReqBuffer buffer;
    buffer.Reset();
    object.WriteToBuffer(buffer);
    return Body(buffer);
}

// Writes original, reads a fresh T back from position 11 and checks that the
// read consumed the whole body and that the copy writes the same bytes. The
// copy is handed back for further checks of its fields.
template <typename T>
::testing::AssertionResult RoundTrips(const T& original, T& copy) {
    CAXReqBuffer buffer;
    buffer.Reset();
    original.WriteToBuffer(buffer);
    std::vector<uint8_t> first = Body(buffer);
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    copy.ReadFromBuffer(buffer);
    if (buffer.GetPosition() != buffer.GetLength())
        return ::testing::AssertionFailure()
               << "the read stopped at " << buffer.GetPosition() << " of " << buffer.GetLength() << " bytes";
    std::vector<uint8_t> second = WrittenBody(copy);
    if (first != second)
        return ::testing::AssertionFailure()
               << "the copy writes " << second.size() << " bytes that differ from the " << first.size()
               << " bytes of the original";
    return ::testing::AssertionSuccess();
}

template <typename T>
::testing::AssertionResult RoundTrips(const T& original) {
    T copy;
    return RoundTrips(original, copy);
}

}  // namespace ax::testing
