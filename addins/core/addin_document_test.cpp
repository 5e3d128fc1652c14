// The add-in's document check against both real programs on 127.0.0.1
// (started once for the suite; each test logs on with a session of its own),
// the workspace file test on real files and the add-in's help pages.
#include "addins/core/addin_document.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "client/records/defects/attachments.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/logon.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/values/ax_dropdown.h"
#include "messages/ax_all_messages.h"
#include "messages/ax_session_messages.h"
#include "model/attachment.h"
#include "testing/env.h"
#include "testing/qt/recording_services.h"
#include "testing/temp_folder.h"
#include "testing/two_servers.h"

namespace ax::addins {
namespace {

using ax::testing::RecordingServices;

TEST(AddInPathExistsTest, MissingFilesAndFoldersAloneDoNotExist) {
    ax::testing::TempFolder folder("ax_addin_path");
    const std::string workspace = folder.Put("app.dsw", "workspace");
    // The IDE holds its workspace open: it still exists.
    const int held = open(workspace.c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    EXPECT_TRUE(PathExists(workspace));
    close(held);
    EXPECT_TRUE(PathExists(folder.Path()));  // cannot be opened for writing, but is there
    EXPECT_FALSE(PathExists(folder.PathOf("other.dsw")));
    EXPECT_FALSE(PathExists(folder.PathOf("no/such/folder/app.dsw")));
    EXPECT_FALSE(PathExists(workspace + "/app.dsw"));  // a file where a folder should be
}

TEST(AddInHelpTest, ConnectionDialogsOpenTheAddInsPages) {
    const struct {
        int dialog;
        const char* clientTopic;
        const char* addInTopic;
    } cases[] = {
        {293, "Deleting_connection.html#wp1064410", "Edit_connection.html"},
        {293, "Deleting_connection.html#wp1064438", "Add_connection.html"},
        {294, "Deleting_connection.html#wp1064438", "Server_connection.html"},
        {0, "Deleting_connection.html#wp1064422", "Delete_connection.html"},  // the list's delete question
        {132, "Starting Ambrix Pro.html", "Manually_connecting.html"},
        {283, "Starting Ambrix Pro.html", "Manually_connecting.html"},
        {136, "Password.html", "Password.html"},  // other windows keep their pages
    };
    RecordingServices services;
    int front = 0;
    {
        CAddInHelpPages help([&front] { return front; });
        for (const auto& c : cases) {
            front = c.dialog;
            ax::client::ClientServices().help->ShowTopic(c.clientTopic);
        }
    }
    ax::client::ClientServices().help->ShowTopic("index.html");  // the add-in's help is gone
    std::vector<std::string> expected;
    for (const auto& c : cases) expected.push_back(c.addInTopic);
    expected.push_back("index.html");
    EXPECT_EQ(services.helpTopics, expected);
}

class AddInDocumentServersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterAllMessages();
        folder_ = new ax::testing::TempFolder("ax_addin_doc");
        servers_ = new ax::testing::TwoServers(
            folder_->PathOf("servers"),
            ax::testing::ServerPrograms{AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD});
        std::string why;
        if (!servers_->Start(ax::testing::TwoServersSetup{}, &why)) {
            ADD_FAILURE() << why;
            delete servers_;
            servers_ = nullptr;
        }
    }
    static void TearDownTestSuite() {
        if (servers_ != nullptr) EXPECT_TRUE(servers_->Stop());
        delete servers_;
        servers_ = nullptr;
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(servers_, nullptr) << "both servers run";
        registry_ = std::make_unique<ax::testing::ScopedEnv>("AX_REGISTRY_ROOT", local_.PathOf("registry").c_str());
        tmp_ = std::make_unique<ax::testing::ScopedEnv>("TMPDIR", local_.Path().c_str());
        previousHost_ = ax::client::SetClientHost(&host_);
    }
    void TearDown() override {
        document_.reset();
        ax::client::SetClientHost(previousHost_);
    }

    // Connects and logs on as the project's administrator.
    void LogOn() {
        databases_ = ax::client::ConnectAndListDatabases(connection_, "127.0.0.1", servers_->ServerPort());
        ASSERT_NE(databases_, nullptr) << ::testing::PrintToString(services_.Texts());
        ax::client::LogonResult result = ax::client::LogonToDatabase(
            connection_, nullptr, *databases_, servers_->Login().c_str(), servers_->Password().c_str(), "Sample");
        ASSERT_NE(result.document, nullptr) << ::testing::PrintToString(services_.Texts());
        document_ = std::move(result.document);
    }

    static ax::testing::TempFolder* folder_;
    static ax::testing::TwoServers* servers_;
    ax::testing::TempFolder local_{"ax_addin_doc_test"};
    std::unique_ptr<ax::testing::ScopedEnv> registry_, tmp_;
    RecordingServices services_;
    CAddInClientHost host_;
    ax::client::CClientHost* previousHost_ = nullptr;
    CAXBackendServer connection_;
    std::unique_ptr<CAXDropdownData> databases_;
    std::unique_ptr<CDBDoc> document_;
};

ax::testing::TempFolder* AddInDocumentServersTest::folder_ = nullptr;
ax::testing::TwoServers* AddInDocumentServersTest::servers_ = nullptr;

TEST_F(AddInDocumentServersTest, ACommandNeedsALoggedOnConnectionWithAnOpenDatabase) {
    EXPECT_EQ(GetConnectedDocument(nullptr, nullptr), nullptr);
    databases_ = ax::client::ConnectAndListDatabases(connection_, "127.0.0.1", servers_->ServerPort());
    ASSERT_NE(databases_, nullptr);
    EXPECT_EQ(GetConnectedDocument(&connection_, nullptr), nullptr);  // connected, no database open
    ASSERT_EQ(services_.boxes.size(), 2u);
    for (const auto& box : services_.boxes) {
        EXPECT_EQ(box.text, kNotConnectedText);
        EXPECT_EQ(box.type, ax::client::kMbOk | ax::client::kMbIconWarning);
    }

    services_.boxes.clear();
    LogOn();
    if (HasFatalFailure()) return;
    EXPECT_EQ(GetConnectedDocument(&connection_, document_.get()), document_.get());
    EXPECT_TRUE(services_.boxes.empty());
}

TEST_F(AddInDocumentServersTest, ALostLogOnGivesNoDocumentAndNoMessageOfItsOwn) {
    LogOn();
    if (HasFatalFailure()) return;
    // The server drops the session behind the document's back.
    CAXRequestLogoff logoff;
    ASSERT_TRUE(logoff.PrepareForSend() && connection_.SendRequest(&logoff));
    std::unique_ptr<CAXRequestResponse> gone;
    ASSERT_TRUE(connection_.ReceiveResponse(&logoff, gone));
    ASSERT_TRUE(connection_.IsLoggedOn()) << "the connection has not noticed";

    EXPECT_EQ(GetConnectedDocument(&connection_, document_.get()), nullptr);
    EXPECT_TRUE(document_->IsSessionLost());
    for (const std::string& text : services_.Texts()) EXPECT_NE(text, kNotConnectedText);
}

TEST_F(AddInDocumentServersTest, ExtractingAnAttachmentShowsNoProgressWindowInsideTheIDE) {
    LogOn();
    if (HasFatalFailure()) return;
    CFileAttachment attachment;
    attachment.m_recordId = 1;
    attachment.m_fileName = "notes.txt";
    attachment.m_archivedName = "no-such-archive.bin";
    services_.NextSaveChoice(local_.PathOf("notes.txt"));
    EXPECT_FALSE(ax::client::ExtractAttachment(*document_, attachment, nullptr, nullptr));
    EXPECT_EQ(services_.Texts(), (std::vector<std::string>{"File was not found on the server."}));
    EXPECT_TRUE(services_.progress.empty()) << ::testing::PrintToString(services_.progress);
}

}  // namespace
}  // namespace ax::addins
