/*
 * Sets one process-wide signal disposition, which child processes inherit across fork.
 */
#include "platform/common/program_start.h"

#include <csignal>

namespace ax::platform {

void TakeFileSizeLimitAsFullDisk() {
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace ax::platform
