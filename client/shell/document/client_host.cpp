/*
 * Keeps one process-wide pointer to the installed client host and hands out a shared host of
 * defaults while it is null, so callers need no null check.
 */
#include "client/shell/document/client_host.h"

namespace ax::client {

namespace {

CClientHost*& Installed() {
    static CClientHost* host = nullptr;
    return host;
}

}  // namespace

CClientHost* SetClientHost(CClientHost* host) {
    CClientHost* before = Installed();
    Installed() = host;
    return before;
}

CClientHost* GetClientHost() {
    static CClientHost defaults;
    CClientHost* host = Installed();
    return host != nullptr ? host : &defaults;
}

}  // namespace ax::client
