// The project configuration dialogs' place in the client: the document's
// custom fields, workflow and rules dialogs, the value-list commands of the
// Configure menu ("%TYPE_L% Names..." and the others), and the Tools menu's
// configuration commands whose dialogs are built ("&Field Relationships...",
// "&Required Fields && Default Values...", "Re&name Field Labels...",
// "&Email Message Templates...", "Delete &Historical %DFUS_L% Info...", the
// two bug reporter customisations, Database Options and Local Options).
// User-interface thread only.
#pragma once

namespace ax::client {

class WindowInstallation;

// Installs them through the installation (window_installation.h).
void InstallConfigWindows(WindowInstallation& windows);

}  // namespace ax::client
