// norvane-dirserver: the user directory server in the foreground; its exit
// status is the stop reason.
#include <string>
#include <vector>

#include "directory/server/ds_app.h"
#include "platform/common/program_start.h"
#include "server/runtime/memory_at_rest.h"

// The XML library keeps the root element declaration it makes for a document
// type declaration beyond the parser's life; that is its memory, not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libxerces-c\n";
}

int main(int argc, char** argv) {
    ax::server::LimitAllocatorHeaps();
    ax::platform::TakeFileSizeLimitAsFullDisk();
    std::vector<std::string> args(argv, argv + argc);
    CDSServerApp app;
    return app.Run(args);
}
