// Feeds the input as the byte stream of a connection to the socket's frame
// reader: frames, file payloads, sub-messages, Connect responses that switch
// the cipher on, and garbage between them. The first byte chooses whether the
// reader resynchronises.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

#include "foundation/protocol/ax_request.h"
#include "foundation/protocol/ax_socket.h"
#include "foundation/protocol/testdata/ax_test_server.h"
#include "foundation/values/ax_file.h"

namespace {

void DropReceivedFile(CAXRequest* message)
{
    if (!message)
        return;
    // Only the temporary files the reader made; any other path is the input's text.
    CAXFileTransferPayload* payload = GetFileTransferPayload(message);
    if (payload && message->HasFlags(CAXRequest::kFlagFilePayload)) {
        const char* path = payload->GetLocalPath().GetCString();
        if (path && std::strstr(path, "/AXf") != nullptr && std::strstr(path, "..") == nullptr)
            unlink(path);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = [] {
        axtest::RegisterTestMessages();
        return true;
    }();
    (void)registered;
    // The whole input must fit in the pair's buffer before the reader starts.
    if (size < 1 || size > 64 * 1024)
        return 0;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        return 0;
    const int bufferSize = 256 * 1024;
    setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
    setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
    const bool resync = (data[0] & 1) != 0;
    size_t offset = 1;
    while (offset < size) {
        const ssize_t n = write(fds[1], data + offset, size - offset);
        if (n <= 0)
            break;
        offset += static_cast<size_t>(n);
    }
    close(fds[1]);  // end of stream: the reader never waits for more

    CAXSocket reader;
    reader.AttachHandle(fds[0], true);
    reader.SetBlocking(false);
    for (int k = 0; k < 64; ++k) {
        std::unique_ptr<CAXRequest> message;
        const bool ok = reader.ReceiveMessage(message, 1, resync, [](CAXRequest*) {});
        DropReceivedFile(message.get());
        if (message && message->IsResponse()) {
            auto* response = static_cast<CAXRequestResponse*>(message.get());
            for (int32_t s = 1; s <= response->GetSubResponseCount(); ++s)
                DropReceivedFile(response->GetSubResponse(s));
        } else if (message) {
            for (int32_t s = 1; s <= message->GetSubRequestCount(); ++s)
                DropReceivedFile(message->GetSubRequest(s));
        }
        if (!ok && reader.GetErrorKind() == CAXSocketInd::kErrClosed)
            break;
        if (!ok && !message && reader.BytesAvailable() == 0)
            break;
    }
    return 0;
}
