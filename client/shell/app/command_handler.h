// The global command handler: the menu, accelerator and tool-bar commands of
// the client that belong to no one window (creating records, showing list
// windows, options, import and export, configuration, mail, find, go-to).
// It enables each command by the rights of the logged-on user (the open
// document's CSecurity) and runs it: a dialog of this shell, an operation of
// the document, or the action that the subsystem owning the command's dialog
// installed (WindowInstallation::CommandAction, window_installation.h). A
// command whose subsystem has not installed its action keeps its rule and,
// when chosen, says that it is not part of this build. The frame runs a
// command only while its rule allows it (RouteCommand, frame_access.h).
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "client/shell/framework/commands.h"

class CDBDoc;
class CSecurity;

class CAmbrixCommandHandler : public ax::client::CCmdTarget {
public:
    CAmbrixCommandHandler();

    // Keeps the document (null detaches) and records the handler in it; the
    // rights come with a document and go with it.
    void SetDocument(CDBDoc* document);
    void SetRights(CSecurity* rights) { rights_ = rights; }
    CDBDoc* GetDocument() const { return document_; }

    // Runs (ui null) or states (ui set) a command of the table; false for
    // any other id.
    bool OnCmdMsg(int id, ax::client::CCmdUI* ui) override;
    // The enabling rule of a command of the table (false for other ids).
    bool IsEnabled(int id) const;
    // Whether the id is one of the table's commands.
    static bool Handles(int id);

    // The number the go-to command asked for last (0 at start).
    static int32_t lastGoToNumber;

private:
    bool HasRight(int32_t right) const;
    bool AnyRight(std::initializer_list<int32_t> rights) const;
    bool DocumentOpen() const { return document_ != nullptr && rights_ != nullptr; }
    void Run(int id);
    void GoToNumber();
    void SendMail();
    // A command whose action has not been registered.
    void NotInThisBuild(int id);

    CDBDoc* document_ = nullptr;
    CSecurity* rights_ = nullptr;
};
