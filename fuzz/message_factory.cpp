// Feeds the input as a received message buffer to the message factory, then
// has whatever object comes back write itself and be read once more.

#include <cstddef>
#include <cstdint>

#include "messages/ax_all_messages.h"
#include "foundation/protocol/ax_message_factory.h"
#include "foundation/protocol/ax_request.h"
#include "foundation/values/ax_req_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20) return 0;
    // Every family that clients and the product server share.
    static const bool registered = RegisterAllMessages();
    (void)registered;
    CAXReqBuffer buffer;
    // The socket hands over only blocks of at least a header; smaller inputs
    // stay in the fresh buffer's header and exercise the empty case.
    buffer.LoadMessage(data, static_cast<uint32_t>(size));
    std::unique_ptr<CAXRequest> message = CreateMessageFromBuffer(buffer);
    if (!message) return 0;
    std::unique_ptr<CAXReqBuffer> written = message->ToBuffer();
    written->SetPosition(CAXRequest::kBodyOffset);
    std::unique_ptr<CAXRequest> again = CreateMessageFromBuffer(*written);
    if (!again) __builtin_trap();  // what a message wrote, it must read back
    return 0;
}
