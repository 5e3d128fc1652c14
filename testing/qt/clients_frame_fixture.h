// The base of window tests with several clients against a real server: the
// offscreen MDI frame and the host whose documents get the real window
// manager (document_frame_fixture.h), and clients that each log on over a
// connection of their own, each a document with its own windows. The
// derived fixture's Client type extends LoggedOnClient with verbs on its
// windows, and calls CloseClients in its TearDown before it stops the
// server. One thread at a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/shell/document/db_doc.h"
#include "client/shell/framework/window_manager.h"
#include "foundation/protocol/ax_backend_server.h"
#include "testing/qt/document_frame_fixture.h"

namespace ax::testing {

// One logged-on client: its connection and document.
struct LoggedOnClient {
    CAXBackendServer connection;
    std::unique_ptr<CDBDoc> document;

    CAXWindowManager* Manager() const { return dynamic_cast<CAXWindowManager*>(document->GetWindowManager()); }
    // The open record windows of class W, oldest first.
    template <class W>
    std::vector<W*> Windows() const {
        return OpenRecordWindows<W>(*Manager());
    }
};

template <class Client>
class ClientsFrameBase : public DocumentFrameBase {
protected:
    // A new client logged on as login through the client's own log-on to
    // the server at port; the host's open document becomes its document.
    // Null when the log-on failed.
    Client* LogOnAs(int port, const std::string& login, const std::string& password) {
        clients_.push_back(std::make_unique<Client>());
        Client* client = clients_.back().get();
        client->document = LogOnThrough(client->connection, port, login, password);
        host_->openDocument = client->document.get();
        Settle();
        return client->document != nullptr ? client : nullptr;
    }
    // Makes the client's document the open one (terms, rights of the windows).
    void Use(Client* client) { host_->openDocument = client->document.get(); }
    // The client asks the server for what changed (a handshake), as its timer would.
    void Hear(Client* client) {
        Use(client);
        client->document->SendHandshake();
        Settle();
    }
    // Closes every client's document (each the open one meanwhile) and lets
    // the clients go; the fixture answers what the closing windows ask.
    void CloseClients() {
        for (auto& client : clients_)
            if (client->document != nullptr) {
                Use(client.get());
                client->document->CloseDocument();
            }
        Settle();
        clients_.clear();
        host_->openDocument = nullptr;
        Settle();
    }

    std::vector<std::unique_ptr<Client>> clients_;
};

}  // namespace ax::testing
