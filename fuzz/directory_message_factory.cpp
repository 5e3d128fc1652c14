// Feeds the input as a received message buffer to the directory server's
// message factory, then has whatever object comes back write itself and be
// read once more.

#include <cstddef>
#include <cstdint>

#include "messages/directory/ds_messages.h"
#include "foundation/values/ax_req_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20) return 0;
    CAXReqBuffer buffer;
    buffer.LoadMessage(data, static_cast<uint32_t>(size));
    std::unique_ptr<CAXRequest> message = CreateRequestObject(buffer);
    if (!message) return 0;
    std::unique_ptr<CAXReqBuffer> written = message->ToBuffer();
    written->SetPosition(CAXRequest::kBodyOffset);
    std::unique_ptr<CAXRequest> again = CreateRequestObject(*written);
    if (!again) __builtin_trap();  // what a message wrote, it must read back
    return 0;
}
