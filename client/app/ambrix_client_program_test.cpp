// scratch
#include <iostream>
#include <QJsonDocument>
#include "client/shell/framework/command_ids.h"
#include "testing/qt/client_program_fixture.h"

namespace {
using namespace ax::client;
class ClientProgram : public ax::testing::ClientProgramTest {};

std::string J(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Indented).toStdString(); }

TEST_F(ClientProgram, Explore) {
    StartServers();
    StartClient();
    ASSERT_TRUE(client_->WaitForModal("132")) << client_->LastError();
    std::cout << J(client_->State()) << std::endl;
    ASSERT_TRUE(client_->Click("2", "modal"));
    ASSERT_TRUE(client_->WaitForNoModal());
    std::cout << J(client_->State()) << std::endl;
    std::cout << J(client_->Ask({{"op","keys"},{"keys","Ctrl+B"}})) << std::endl;
    std::cout << J(client_->State()) << std::endl;
    client_->WaitForModal("xx", 3);
    std::cout << "alive " << client_->Alive() << " sig " << client_->Signal() << std::endl;
    std::cout << client_->Log().substr(0, 6000) << std::endl;
}
}  // namespace
