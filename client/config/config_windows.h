// The project configuration dialogs' place in the client: the document's
// custom fields and rules dialogs and the value-list commands of the Configure menu
// ("%TYPE_L% Names..." and the others). User-interface thread only.
#pragma once

namespace ax::client {

class WindowInstallation;

// Installs them through the installation (window_installation.h).
void InstallConfigWindows(WindowInstallation& windows);

}  // namespace ax::client
