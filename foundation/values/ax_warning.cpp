/*
 * Keeps the warning handler in one atomic pointer, loaded once per warning so a concurrent removal
 * cannot null it between test and call.
 */
#include "foundation/values/ax_warning.h"

#include <atomic>

namespace {
std::atomic<AXWarningHandler> g_warningHandler{nullptr};
}

int ShowWarningMessage(const char* text) {
    AXWarningHandler handler = g_warningHandler.load();
    return handler ? handler(text) : 0;
}

AXWarningHandler SetWarningMessageHandler(AXWarningHandler handler) {
    return g_warningHandler.exchange(handler);
}
