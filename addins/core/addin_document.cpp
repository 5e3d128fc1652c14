/*
 * Gives an add-in command its document, tests whether a path exists, and puts the add-in's help
 * pages and window manager where the desktop client's would be. The help object is a link in front
 * of the help it finds in the shared service set: a topic is translated and then passed on to that
 * earlier help. Help objects stacked this way must therefore be destroyed in reverse order, since
 * each puts back the one it found.
 */
#include "addins/core/addin_document.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "client/shell/document/db_doc.h"
#include "foundation/protocol/ax_backend_server.h"

namespace ax::addins {

const char kNotConnectedText[] = "You must first connect to a server before executing this command.";

namespace {

// The template ids of the client's connection dialogs.
constexpr int kAddInDlgLogin = 132;
constexpr int kAddInDlgServerConnect = 283;
constexpr int kAddInDlgAddEditServer = 293;
constexpr int kAddInDlgServerList = 294;
// The pages the client's dialogs ask for while one entry is edited and while
// the list's delete question is shown.
constexpr const char* kAddInClientEditTopic = "Deleting_connection.html#wp1064410";
constexpr const char* kAddInClientDeleteTopic = "Deleting_connection.html#wp1064422";

}  // namespace

CDBDoc* GetConnectedDocument(CAXBackendServer* connection, CDBDoc* document) {
    if (connection != nullptr && connection->IsLoggedOn() && document != nullptr) {
        // The handshake can reveal that the session is gone, so the connection is asked again
        // afterwards; the first answer may be out of date.
        document->SendHandshake();
        return connection->IsLoggedOn() ? document : nullptr;
    }
    ax::client::ShowMessage(kNotConnectedText, ax::client::kMbOk | ax::client::kMbIconWarning);
    return nullptr;
}

bool PathExists(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    // A folder fails with EISDIR and so counts as present; ENOTDIR means that a part of the path
    // before the last is no folder.
    return errno != ENOENT && errno != ENOTDIR;
}

std::string AddInHelpTopic(int dialogId, const std::string& clientTopic) {
    // Tested before the dialog id, because the delete question comes with id 0, for which the
    // switch would return the client's topic.
    if (clientTopic == kAddInClientDeleteTopic) return "Delete_connection.html";
    switch (dialogId) {
        case kAddInDlgAddEditServer:
            return clientTopic == kAddInClientEditTopic ? "Edit_connection.html" : "Add_connection.html";
        case kAddInDlgServerList: return "Server_connection.html";
        case kAddInDlgLogin:
        case kAddInDlgServerConnect: return "Manually_connecting.html";
        default: return clientTopic;
    }
}

CAddInHelpPages::CAddInHelpPages(std::function<int()> activeDialog) : activeDialog_(std::move(activeDialog)) {
    ax::client::ServiceSet mine = ax::client::ClientServices();
    mine.help = this;
    previous_ = ax::client::InstallClientServices(mine);
}

CAddInHelpPages::~CAddInHelpPages() {
    // Starts from the set in force now, not from previous_, so that other services exchanged in
    // the meantime stay in place.
    ax::client::ServiceSet now = ax::client::ClientServices();
    now.help = previous_.help;
    ax::client::InstallClientServices(now);
}

void CAddInHelpPages::ShowTopic(const std::string& topic) {
    const int dialog = activeDialog_ ? activeDialog_() : 0;
    if (previous_.help != nullptr) previous_.help->ShowTopic(AddInHelpTopic(dialog, topic));
}

void CAddInHelpPages::ShowIndex() {
    if (previous_.help != nullptr) previous_.help->ShowIndex();
}

std::unique_ptr<ax::client::CWindowManager> CAddInClientHost::CreateWindowManager(CDBDoc& document) {
    if (application_ == nullptr) return nullptr;
    return std::make_unique<CAXAddInWindowManager>(&document, *application_);
}

}  // namespace ax::addins
