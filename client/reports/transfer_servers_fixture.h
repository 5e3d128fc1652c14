// The fixture of the import and export dialog tests: the offscreen MDI frame
// and recording services of each test, and one pair of real servers for the
// whole suite (started once: the tests read the project, and those that
// import write into projects of their own), with the project "Sample" of
// 1000 defects and the empty projects "Second" and "Third". Each test logs
// on to the project it names through the client's own log-on.
// One thread at a time.
#pragma once

#include <QListWidget>

#include <algorithm>
#include <memory>
#include <string>

#include "client/shell/document/db_doc.h"
#include "client/shell/document/logon.h"
#include "client/shell/framework/commands.h"
#include "foundation/protocol/ax_backend_server.h"
#include "messages/ax_all_messages.h"
#include "testing/qt/dialog_script.h"
#include "testing/qt/document_frame_fixture.h"
#include "testing/temp_folder.h"
#include "testing/two_servers.h"

namespace ax::testing {

class TransferServersTest : public DocumentFrameBase, public DialogScript {
protected:
    static constexpr int kSampleDefects = 1000;

    static void SetUpTestSuite() {
        suiteFolder_ = new TempFolder("ax_transfer_servers");
        servers_ = new TwoServers(suiteFolder_->PathOf("servers"),
                                  ServerPrograms{AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD});
        TwoServersSetup setup;
        setup.moreProjects = {"Second", "Third"};
        setup.fillProject = [](const std::string& folder) {
            if (folder.find("Sample") == std::string::npos) return true;
            std::string why;
            const bool ok = AddDefects(folder, kSampleDefects, &why);
            EXPECT_TRUE(ok) << why;
            return ok;
        };
        std::string why;
        started_ = servers_->Start(setup, &why);
        EXPECT_TRUE(started_) << why;
    }
    static void TearDownTestSuite() {
        if (started_) EXPECT_TRUE(servers_->Stop()) << "both servers stop in order";
        delete servers_;
        servers_ = nullptr;
        delete suiteFolder_;
        suiteFolder_ = nullptr;
    }

    void SetUp() override {
        SetUpFrame();
        RegisterAllMessages();
        StartDialogScript();
        ASSERT_TRUE(started_);
    }
    void TearDown() override {
        StopDialogScript();
        CloseDocument();
        MdiFrameTest::TearDown();
    }

    void LogOn(const char* project = "Sample") {
        CloseDocument();
        auto databases = ax::client::ConnectAndListDatabases(connection_, "127.0.0.1", servers_->ServerPort());
        ASSERT_NE(databases, nullptr) << ::testing::PrintToString(services_->Texts());
        ax::client::LogonResult result = ax::client::LogonToDatabase(
            connection_, &host_->prefs, *databases, servers_->Login().c_str(), servers_->Password().c_str(), project);
        ASSERT_NE(result.document, nullptr) << ::testing::PrintToString(services_->Texts());
        document_ = std::move(result.document);
        host_->openDocument = document_.get();
        Settle();
    }

    // Ticks exactly the rows of the field list whose field ids are given.
    static void TickOnly(QListWidget* list, const std::vector<int32_t>& ids) {
        for (int row = 0; row < list->count(); ++row) {
            QListWidgetItem* item = list->item(row);
            const bool wanted = std::find(ids.begin(), ids.end(), item->data(Qt::UserRole).toInt()) != ids.end();
            item->setCheckState(wanted ? Qt::Checked : Qt::Unchecked);
        }
    }

    static inline TempFolder* suiteFolder_ = nullptr;
    static inline TwoServers* servers_ = nullptr;
    static inline bool started_ = false;
    CAXBackendServer connection_;
};

}  // namespace ax::testing
