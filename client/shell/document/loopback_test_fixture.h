// ClientTest with the loopback test server: ConnectLoggedOn starts it with
// the test's answers and leaves a connection to it that has sent Connect
// and counts as logged on (session 300), ready for a document to open on.
// Both end with the test. One thread (the test's); the server runs apart.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "client/shell/document/client_test_fixture.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/protocol/ax_connection_messages.h"
#include "testing/loopback_client.h"
#include "testing/loopback_server.h"

namespace ax::testing {

class LoopbackClientTest : public ClientTest {
protected:
    // What the server answers a request with (null: the server's own error).
    using Answer = std::function<std::unique_ptr<CAXRequest>(CAXRequest&)>;

    void TearDown() override {
        connection_.reset();
        server_.reset();
        ClientTest::TearDown();
    }

    // A failed start, connection or Connect fails the test (fatally).
    void ConnectLoggedOn(Answer answer) {
        TestServerOptions options;
        options.encipher = false;
        options.answer = std::move(answer);
        server_ = std::make_unique<TestServer>(options);
        ASSERT_TRUE(server_->Start());
        connection_ = std::make_unique<CAXBackendServer>();
        ASSERT_TRUE(ax::testing::ConnectLoggedOn(*connection_, server_->Port()));
    }

    std::unique_ptr<TestServer> server_;
    std::unique_ptr<CAXBackendServer> connection_;
};

}  // namespace ax::testing
