// ambrix-server: the product server in the foreground; its exit status is the
// stop reason.
#include <malloc.h>

#include <string>
#include <vector>

#include "platform/common/program_start.h"
#include "server/app/server_app.h"
#include "server/runtime/memory_at_rest.h"

// The XML library keeps the root element declaration it makes for a document
// type declaration beyond the parser's life; that is its memory, not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libxerces-c\n";
}

int main(int argc, char** argv) {
    ax::platform::TakeFileSizeLimitAsFullDisk();
    // Whole lists and reports build buffers of megabytes on many threads at
    // once. Freed, such a buffer stays with its thread's heap for the next
    // one instead of going back to the system and being faulted in again page
    // by page (which cost more than building the list); the maintenance
    // thread hands free memory back at each timeout sweep, and a report when
    // it ends.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 4 << 20);
    ax::server::LimitAllocatorHeaps();
    std::vector<std::string> args(argv, argv + argc);
    CAXServerApp app;
    return app.Run(args);
}
