// The filter windows' place in the client: the window manager creates the
// filter list window and the filter record window for the record kind
// 'dflt', and the document's Advanced Find command opens the filter window
// in its advanced-find form (or brings the open one forward). User-interface
// thread only.
#pragma once

class CDBDoc;
class CDefectFilter;

namespace ax::client {

class WindowInstallation;

// Installs the filter list and record windows of the kind 'dflt' and the
// advanced-find opener of the document's dialogs (window_installation.h).
void InstallFilterWindows(WindowInstallation& windows);

// The advanced-find window over a copy of the filter (none: an empty
// filter); the one that is open comes forward instead. False when none
// could be opened.
bool OpenAdvancedFind(CDBDoc& document, const CDefectFilter* filter);

}  // namespace ax::client
