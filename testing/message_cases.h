// Helpers for the tests of the message families: tables of messages that
// must come back as the same class with the same bytes, the bytes behind a
// message's session id, messages rebuilt from bodies written by hand, and a
// client connected with the cipher on to a loopback test server that answers
// the family's requests. Tests that include it link ax_protocol. One thread
// at a time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

#include "foundation/protocol/ax_backend_server.h"
#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/protocol/ax_message_factory.h"
#include "foundation/protocol/ax_request.h"
#include "foundation/values/ax_req_buffer.h"
#include "testing/loopback_server.h"
#include "testing/message_wire.h"
#include "testing/wire.h"

namespace ax::testing {

// A message built for a table of cases, with a name for the failure text.
struct MessageCase {
    const char* name;
    std::function<std::unique_ptr<CAXRequest>()> make;
};

// Every case comes back through the factory as its own class and writes the
// same bytes again.
inline void ExpectEveryCaseRoundTrips(const std::vector<MessageCase>& cases) {
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CAXRequest> original = c.make();
        std::unique_ptr<CAXRequest> copy;
        ASSERT_TRUE(MessageRoundTrips(*original, copy));
        const CAXRequest& copied = *copy;
        const CAXRequest& sent = *original;
        EXPECT_EQ(typeid(copied), typeid(sent));
        EXPECT_EQ(copy->IsResponse(), original->IsResponse());
    }
}

// The bytes behind the header and the session id.
inline std::vector<uint8_t> FieldBytes(CAXRequest& message) {
    std::unique_ptr<CAXReqBuffer> buffer = message.ToBuffer();
    std::vector<uint8_t> body = Body(*buffer);
    if (body.size() < 4) return {};
    return std::vector<uint8_t>(body.begin() + 4, body.end());
}

// A message of the type rebuilt by the factory from the given field bytes
// (behind a header with the flags and session id 7); null when refused.
inline std::unique_ptr<CAXRequest> FromFieldBytes(uint16_t type, uint32_t flags,
                                                  const std::vector<uint8_t>& fields) {
    std::vector<uint8_t> bytes = MessageHeader(1, type, flags);
    AppendInt(bytes, 7);
    bytes.insert(bytes.end(), fields.begin(), fields.end());
    CAXReqBuffer buffer;
    buffer.LoadMessage(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return CreateMessageFromBuffer(buffer);
}

// A client whose Connect exchange with a loopback server agreed a cipher.
struct EncipheredClient {
    CAXBackendServer backend;
    bool connected = false;

    explicit EncipheredClient(int port) {
        if (!backend.CreateSocket(true) || !backend.Connect("127.0.0.1", port)) return;
        CAXRequestConnect connect;
        connect.SetClientKind(1);
        connect.SetSequence(NextMessageSequence());
        std::unique_ptr<CAXRequestResponse> answer;
        connected = backend.TransactWithTimeout(&connect, answer, 30) && backend.GetSocket()->IsEnciphering();
        backend.SetSessionId(7);
        backend.SetLoggedOn(true);
    }
    // Sends the request and waits for its answer; null on failure.
    std::unique_ptr<CAXRequestResponse> Exchange(CAXRequest& request) {
        request.SetSequence(NextMessageSequence());
        std::unique_ptr<CAXRequestResponse> response;
        if (!backend.Transact(&request, response)) return nullptr;
        return response;
    }
};

}  // namespace ax::testing
