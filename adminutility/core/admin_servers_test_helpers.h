// Helpers of the admin utility's tests on both real servers
// (testing/two_servers.h): a connection of the utility's own kind that sent
// its Connect, the directory user made the server's one administrator as
// the users dialog's OK makes it (logged on as the local administrator), and
// the saved server list's entry "Local" for the product server.
// Failures are test failures. One thread.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "adminutility/core/admin_connection.h"
#include "client/shell/document/server_entry.h"
#include "foundation/protocol/ax_backend_server.h"
#include "messages/admin/admin_messages.h"
#include "model/person.h"
#include "testing/two_servers.h"

namespace ax::testing {

// A new connection to the product server that sent its Connect.
inline std::unique_ptr<ax::admin::CAdminConnection> DialAdminSession(const TwoServers& servers) {
    auto connection = std::make_unique<ax::admin::CAdminConnection>();
    EXPECT_TRUE(connection->ConnectSocket("127.0.0.1", static_cast<uint32_t>(servers.ServerPort())));
    EXPECT_TRUE(connection->SendConnect());
    return connection;
}

// The login becomes the server's only administrator.
inline void MakeOnlyAdministrator(const TwoServers& servers, const std::string& login) {
    std::unique_ptr<ax::admin::CAdminConnection> connection = DialAdminSession(servers);
    ASSERT_TRUE(connection->AdminLogon("", servers.LocalAdminPassword()).ok);
    CAXRequestSaveCancelAdminUsers save;
    save.m_admins = std::make_unique<CNVUserList>();
    auto* admin = new CNVUser();
    admin->LoginName.Assign(login.c_str());
    save.m_admins->Add(admin);
    std::unique_ptr<CAXRequestResponse> response;
    ASSERT_TRUE(connection->Exchange(save, response)) << connection->StatusText();
    ASSERT_TRUE(connection->Logoff());
}

// The saved server list (of the registry root the test set) holds "Local"
// for 127.0.0.1 and the port.
inline void SaveLocalServer(int port) {
    CServerEntryList list;
    if (CServerEntry* entry = list.FindByName("Local")) {
        entry->port = static_cast<uint32_t>(port);
        ASSERT_TRUE(entry->Save());
        return;
    }
    auto entry = std::make_unique<CServerEntry>("Local");
    entry->address.Assign("127.0.0.1");
    entry->port = static_cast<uint32_t>(port);
    ASSERT_TRUE(list.Add(std::move(entry)));
}

}  // namespace ax::testing
