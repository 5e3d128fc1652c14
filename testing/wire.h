// Wire bytes and round trips for tests of records and messages: the body of a
// request buffer, and "write, read back from position 11, write again, compare
// the bytes" for anything with WriteToBuffer/ReadFromBuffer. One thread at a time.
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
        return ::testing::AssertionFailure() << "the read stopped at " << buffer.GetPosition() << " of "
                                             << buffer.GetLength() << " bytes";
    std::vector<uint8_t> second = WrittenBody(copy);
    if (first != second)
        return ::testing::AssertionFailure() << "the copy writes " << second.size() << " bytes that differ from the "
                                             << first.size() << " bytes of the original";
    return ::testing::AssertionSuccess();
}

template <typename T>
::testing::AssertionResult RoundTrips(const T& original) {
    T copy;
    return RoundTrips(original, copy);
}

}  // namespace ax::testing
