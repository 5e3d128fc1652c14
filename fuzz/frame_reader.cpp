// Feeds the input as the byte stream of a connection to the socket's frame
// reader: frames, file payloads, sub-messages, Connect responses that switch
// the cipher on, and garbage between them. The first byte chooses whether the
// reader resynchronises.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "foundation/protocol/ax_request.h"
#include "foundation/protocol/ax_socket.h"
#include "testing/loopback_server.h"

namespace {

// Received payloads land in a private folder, emptied after every input.
std::string g_folder;

void EmptyFolder() {
    DIR* dir = opendir(g_folder.c_str());
    if (!dir) return;
    while (struct dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") unlink((g_folder + "/" + name).c_str());
    }
    closedir(dir);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/fuzz_frame_reader.XXXXXX";
    if (mkdtemp(pattern)) {
        g_folder = pattern;
        setenv("TMPDIR", pattern, 1);
        std::atexit([] {
            EmptyFolder();
            rmdir(g_folder.c_str());
        });
    }
    ax::testing::RegisterTestMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The whole input must fit in the pair's buffer before the reader starts.
    if (size < 1 || size > 64 * 1024) return 0;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
    const int bufferSize = 256 * 1024;
    setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
    setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
    const bool resync = (data[0] & 1) != 0;
    size_t offset = 1;
    while (offset < size) {
        const ssize_t n = write(fds[1], data + offset, size - offset);
        if (n <= 0) break;
        offset += static_cast<size_t>(n);
    }
    close(fds[1]);  // end of stream: the reader never waits for more

    CAXSocket reader;
    reader.AttachHandle(fds[0], true);
    reader.SetBlocking(false);
    for (int k = 0; k < 64; ++k) {
        std::unique_ptr<CAXRequest> message;
        const bool ok = reader.ReceiveMessage(message, 1, resync, [](CAXRequest*) {});
        if (!ok && reader.GetErrorKind() == CAXSocketInd::kErrClosed) break;
        if (!ok && !message && reader.BytesAvailable() == 0) break;
    }
    EmptyFolder();
    return 0;
}
