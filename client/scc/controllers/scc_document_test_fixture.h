// The fixture of the controllers' tests: a document without a server that
// holds the user's source-control login and the project's path list, as a
// log-on would leave them, and the machine's choice of provider in the
// registry stand-in; the document's controller is made from it as the
// client makes it at start.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "client/scc/controllers/scc_controller_factory.h"
#include "client/scc/controllers/scci_controller_base.h"
#include "client/scc/settings/scc_local_settings.h"
#include "client/shell/document/client_registry.h"
#include "client/shell/document/client_test_fixture.h"
#include "client/shell/document/db_doc.h"
#include "model/display_settings.h"
#include "platform/registry/registry.h"

namespace ax::testing {

class SccDocumentTest : public ClientTest {
protected:
    // Registers a provider module as installed on this machine.
    void InstallProvider(const std::string& name, const std::string& module) {
        using ax::platform::registry::Key;
        using ax::platform::registry::Root;
        Key key, installed;
        const std::string path = "Software\\AxTestProviders\\" + name;
        ASSERT_EQ(Key::Create(Root::Machine, path, &key), 0);
        ASSERT_EQ(key.WriteString("SCCServerPath", module), 0);
        ASSERT_EQ(Key::Create(Root::Machine, kInstalledSccProvidersKey, &installed), 0);
        ASSERT_EQ(installed.WriteString(name, path), 0);
    }
    void OpenDocument(const std::string& projectName, const std::string& location, const std::string& user,
                      const std::string& password, const char* provider, const std::string& module = std::string()) {
        document_ = std::make_unique<CDBDoc>();
        document_->OpenDocument(1, nullptr, nullptr);
        CUserDisplaySettings settings;
        settings.m_sccUserName = user.c_str();
        settings.m_sccPassword = password.c_str();
        settings.m_sccDbPath = location.c_str();
        document_->ApplyDisplaySettings(&settings);
        ax::platform::registry::Key client;
        ASSERT_EQ(ax::client::CreateClientKey(&client), 0);
        client.WriteString("SCCProviderName", provider);
        client.WriteString("SCCProviderDLLPath", module);
        client.WriteString("SCCProviderProjectName", projectName);
        ASSERT_TRUE(CreateSccControllerFromRegistry(*document_));
        controller_ = document_->GetSccController();
        ASSERT_NE(controller_, nullptr);
        // As the record window's tab does before it works with the controller.
        ASSERT_TRUE(controller_->GetConfigurationController()->LoadAll(true));
    }
    void TearDown() override {
        document_.reset();
        ClientTest::TearDown();
    }

    static std::string ReadText(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void WriteText(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::trunc) << text;
    }

    std::unique_ptr<CDBDoc> document_;
    CSCCIControllerBase* controller_ = nullptr;
};

}  // namespace ax::testing
