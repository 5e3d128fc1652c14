// How the client's record subsystems (defect windows, filters, and those to
// come: people, reports, import and export, configuration, source control)
// put their windows into the client. A subsystem offers one function,
// Install...Windows(WindowInstallation&), that installs, through the
// installation it is given:
// - the list and record window classes of its record kinds, which the
//   window manager creates from then on (ListWindow, RecordWindow);
// - the dialogs and windows the document's operations open
//   (document_dialogs.h): an object of its own CForwardingDocumentDialogs
//   subclass that serves what the subsystem has and passes every other call
//   on, put in front of the dialogs installed before it (Dialogs);
// - the actions of the global commands whose dialog it owns, which the
//   command handler runs in place of its "not part of this build" message
//   (CommandAction).
// The application object owns the program's installation and main() calls
// each subsystem's function with it once the application exists, so that
// the shell's own dialogs lie behind every subsystem's; a test makes an
// installation of its own. Everything an installation installed is taken
// back, newest first, when it is cleared or destroyed, so a test leaves the
// process as it found it.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "client/shell/framework/print_options.h"
#include "client/shell/framework/window_manager.h"

class CDBDoc;

namespace ax::client {

class CForwardingDocumentDialogs;

// The action of a global command whose dialog a subsystem owns; it is given
// the open document (the command's enable rule has allowed it).
using GlobalCommandAction = std::function<void(CDBDoc* document)>;
// The action installed for a command; null when none is.
const GlobalCommandAction* FindGlobalCommandAction(int id);

class WindowInstallation {
public:
    WindowInstallation() = default;
    ~WindowInstallation();
    WindowInstallation(const WindowInstallation&) = delete;
    WindowInstallation& operator=(const WindowInstallation&) = delete;

    void ListWindow(int32_t kind, CAXWindowManager::ListWindowFactory factory);
    void RecordWindow(int32_t kind, CAXWindowManager::RecordWindowFactory factory);
    // The window that runs and shows a stored report (the preview of the
    // report list and the document's report data).
    void ReportWindow(CAXWindowManager::ReportWindowFactory factory);
    // What previews and prints the report data of the list and record
    // windows (print_options.h).
    void PrintOutput(ax::client::ItemReportOutput output);
    // Installs the dialogs in front of those installed now; the installation keeps them.
    void Dialogs(std::unique_ptr<CForwardingDocumentDialogs> dialogs);
    void CommandAction(int id, GlobalCommandAction action);
    // Takes back everything installed through this object, newest first.
    void Clear();

private:
    std::vector<std::function<void()>> undo_;
};

}  // namespace ax::client
