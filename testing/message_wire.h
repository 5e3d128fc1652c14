// Round trips of whole messages through the message factory: write with
// ToBuffer, rebuild from the bytes as a receiver does, write the copy again
// and compare. Tests that include it link ax_protocol. One thread at a time.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "foundation/protocol/ax_message_factory.h"
#include "foundation/protocol/ax_request.h"
#include "foundation/values/ax_req_buffer.h"

namespace ax::testing {

// Checks that the factory rebuilds original's bytes as a T and that the copy
// writes the same bytes; the copy is handed back for checks of its fields.
template <typename T>
::testing::AssertionResult MessageRoundTrips(CAXRequest& original, std::unique_ptr<T>& copy) {
    std::unique_ptr<CAXReqBuffer> buffer = original.ToBuffer();
    std::unique_ptr<CAXRequest> rebuilt = CreateMessageFromBuffer(*buffer);
    if (!rebuilt)
        return ::testing::AssertionFailure() << "the factory made nothing of type " << original.GetType();
    T* typed = dynamic_cast<T*>(rebuilt.get());
    if (typed == nullptr)
        return ::testing::AssertionFailure()
               << "type " << original.GetType() << " came back as another class";
    std::unique_ptr<CAXReqBuffer> again = rebuilt->ToBuffer();
    if (!buffer->Equals(*again))
        return ::testing::AssertionFailure()
               << "the copy of type " << original.GetType() << " writes " << again->GetLength()
               << " bytes that differ from the " << buffer->GetLength() << " bytes of the original";
    rebuilt.release();
    copy.reset(typed);
    return ::testing::AssertionSuccess();
}

}  // namespace ax::testing
