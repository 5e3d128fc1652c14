// The add-in's document check against both real programs on 127.0.0.1, the
// workspace file test on real files and the add-in's help pages.
#include "addins/core/addin_document.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "addins/core/addin_servers_test_fixture.h"
#include "client/records/defects/attachments.h"
#include "model/attachment.h"
#include "testing/qt/recording_services.h"
#include "testing/temp_folder.h"

namespace ax::addins {
namespace {

using ax::testing::RecordingServices;

TEST(AddInPathExistsTest, MissingFilesAndFoldersAloneDoNotExist) {
    ax::testing::TempFolder folder("ax_addin_path");
    // The file is opened a second time inside PathExists while this descriptor is still held.
    const std::string workspace = folder.Put("app.dsw", "workspace");
    // The IDE holds its workspace open: it still exists.
    const int held = open(workspace.c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    EXPECT_TRUE(PathExists(workspace));
    close(held);
    // Opening a folder with O_RDWR fails with EISDIR, which is neither of the two errors that mean
    // missing.
    EXPECT_TRUE(PathExists(folder.Path()));  // cannot be opened for writing, but is there
    EXPECT_FALSE(PathExists(folder.PathOf("other.dsw")));
    // This fails with ENOENT like the line before, although here it is a folder that is missing;
    // the next one fails with ENOTDIR.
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
    // Must be there before the help object, which forwards to whatever help it finds when it is
    // made.
    RecordingServices services;
    int front = 0;
    {
        // The lambda reads front by reference, so each step of the loop changes the dialog that
        // the next ShowTopic sees.
        CAddInHelpPages help([&front] { return front; });
        for (const auto& c : cases) {
            front = c.dialog;
            ax::client::ClientServices().help->ShowTopic(c.clientTopic);
        }
    }
    // The destructor has put the recording help back, so this call reaches it directly.
    ax::client::ClientServices().help->ShowTopic("index.html");  // the add-in's help is gone
    std::vector<std::string> expected;
    for (const auto& c : cases) expected.push_back(c.addInTopic);
    expected.push_back("index.html");
    // Order counts as well: seven topics in the order of the table, then index.html.
    EXPECT_EQ(services.helpTopics, expected);
}

using AddInDocumentServersTest = AddInServersTest;

TEST_F(AddInDocumentServersTest, ACommandNeedsALoggedOnConnectionWithAnOpenDatabase) {
    EXPECT_EQ(ax::addins::GetConnectedDocument(nullptr, nullptr), nullptr);
    databases_ = ax::client::ConnectAndListDatabases(connection_, "127.0.0.1", servers_->ServerPort());
    ASSERT_NE(databases_, nullptr);
    EXPECT_EQ(ax::addins::GetConnectedDocument(&connection_, nullptr), nullptr);  // connected, no database open
    // One box for each refused call: the first had no connection, the second no document.
    ASSERT_EQ(services_.boxes.size(), 2u);
    for (const auto& box : services_.boxes) {
        EXPECT_EQ(box.text, kNotConnectedText);
        EXPECT_EQ(box.type, ax::client::kMbOk | ax::client::kMbIconWarning);
    }

    // Emptied so that the last check speaks only of the log-on and the call that succeeds.
    services_.boxes.clear();
    LogOn();
    // A failed ASSERT inside LogOn leaves only LogOn, so the test has to stop itself before it
    // uses a null document_.
    if (HasFatalFailure()) return;
    EXPECT_EQ(ax::addins::GetConnectedDocument(&connection_, document_.get()), document_.get());
    EXPECT_TRUE(services_.boxes.empty());
}

// DropSession leaves the connection still reporting itself logged on. GetConnectedDocument thus
// passes its first check, loses the log-on during the handshake and returns null on the path
// without ShowMessage.
TEST_F(AddInDocumentServersTest, ALostLogOnGivesNoDocumentAndNoMessageOfItsOwn) {
    LogOn();
    if (HasFatalFailure()) return;
    DropSession();
    if (HasFatalFailure()) return;

    EXPECT_EQ(ax::addins::GetConnectedDocument(&connection_, document_.get()), nullptr);
    EXPECT_TRUE(document_->IsSessionLost());
    // Other messages may appear when the loss is noticed; only this text is ruled out.
    for (const std::string& text : services_.Texts()) EXPECT_NE(text, kNotConnectedText);
}

TEST_F(AddInDocumentServersTest, ExtractingAnAttachmentShowsNoProgressWindowInsideTheIDE) {
    LogOn();
    if (HasFatalFailure()) return;
    CFileAttachment attachment;
    attachment.m_recordId = 1;
    attachment.m_fileName = "notes.txt";
    // The server has no archive of this name, so the extraction ends with the one message expected
    // below.
    attachment.m_archivedName = "no-such-archive.bin";
    services_.NextSaveChoice(local_.PathOf("notes.txt"));
    EXPECT_FALSE(ax::client::ExtractAttachment(*document_, attachment, nullptr, nullptr));
    EXPECT_EQ(services_.Texts(), (std::vector<std::string>{"File was not found on the server."}));
    // The fixture's host answers false to ShowsTransferProgress, so nothing is recorded here.
    EXPECT_TRUE(services_.progress.empty()) << ::testing::PrintToString(services_.progress);
}

}  // namespace
}  // namespace ax::addins
