// What the client's document and dialogs do differently inside an IDE:
// - every add-in command first asks for the connected document: a logged-on
//   connection with an open database, checked with a handshake (which also
//   brings in queued change notifications);
// - the workspace-login dialog tests whether a workspace file exists;
// - the connection dialogs open the add-in's own help pages;
// - the document's host shows no status texts, has no event tool bar, no
//   Activities menu and no "Saving file..." progress window.
// User-interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "addins/core/addin_window_manager.h"
#include "client/shell/document/client_host.h"
#include "client/shell/services/client_services.h"

class CAXBackendServer;
class CDBDoc;

namespace ax::addins {

extern const char kNotConnectedText[];  // "You must first connect to a server before executing this command."

// The document to work on, or null. With a logged-on connection and an open
// document, a handshake goes through the document; the document is the
// answer while the connection still reports itself logged on, null (and no
// message of its own) when the log-on was lost. Otherwise shows
// kNotConnectedText with the exclamation icon and answers null.
CDBDoc* GetConnectedDocument(CAXBackendServer* connection, CDBDoc* document);

// Whether a file is there: true when it opens for reading and writing, and
// also when it cannot be opened for any reason but a missing file or folder
// (a file another program holds, a folder where a file was expected).
bool PathExists(const std::string& path);

// The add-in's help page for a page the client's connection dialogs ask for;
// dialogId is the template id of the dialog in front (0 for none). Pages of
// other windows stay as they are.
std::string AddInHelpTopic(int dialogId, const std::string& clientTopic);

// Help that opens the add-in's pages: installed over the client's help for
// its lifetime, it translates each topic with AddInHelpTopic and hands it to
// the help that was installed before. activeDialog names the template id of
// the dialog in front.
class CAddInHelpPages : public ax::client::HelpPages {
public:
    explicit CAddInHelpPages(std::function<int()> activeDialog);
    ~CAddInHelpPages() override;
    CAddInHelpPages(const CAddInHelpPages&) = delete;
    CAddInHelpPages& operator=(const CAddInHelpPages&) = delete;

    void ShowTopic(const std::string& topic) override;
    void ShowIndex() override;

private:
    std::function<int()> activeDialog_;
    ax::client::ServiceSet previous_;
};

// The client document's host inside an IDE: no main frame, status bar,
// Activities menu, event tool bar or transfer progress; each document gets
// the add-in's window manager (CAXAddInWindowManager) over the application
// given. The add-in's application object builds on it.
class CAddInClientHost : public ax::client::CClientHost {
public:
    explicit CAddInClientHost(CAddInApplicationLink* application = nullptr) : application_(application) {}
    bool ShowsTransferProgress() override { return false; }
    // None without an application: the document then runs without windows.
    std::unique_ptr<ax::client::CWindowManager> CreateWindowManager(CDBDoc& document) override;

private:
    CAddInApplicationLink* application_;
};

}  // namespace ax::addins
