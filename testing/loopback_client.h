// The client's side of the loopback test server (loopback_server.h): a
// connection left as a log-on leaves it, ready for a document to open on.
// One thread at a time per connection.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/protocol/ax_backend_server.h"
#include "foundation/protocol/ax_connection_messages.h"

namespace ax::testing {

// Connects to 127.0.0.1:port, sends Connect as a desktop client (kind 1) and
// marks the connection logged on in the session. False when the connection
// or the Connect request fails; the connection's status then says why.
inline bool ConnectLoggedOn(CAXBackendServer& connection, int port, int32_t sessionId = 300) {
    connection.CreateSocket(true);
    if (!connection.Connect("127.0.0.1", port)) return false;
    CAXRequestConnect connect;
    connect.SetClientKind(1);
    std::unique_ptr<CAXRequestResponse> greeting;
    if (!connection.Transact(&connect, greeting)) return false;
    connection.SetLoggedOn(true);
    connection.SetSessionId(sessionId);
    return true;
}

}  // namespace ax::testing
