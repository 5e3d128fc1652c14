// The report windows' place in the client: the window manager creates the
// report list window and the report record window for the record kind
// 'rprt', and a stored report's data (the report list's Preview, the
// document's report data) is run on the server and shown in a report output
// window, and so are the records that the list and record windows print and
// preview. User-interface thread only.
#pragma once

namespace ax::client {

class WindowInstallation;

// Installs the report list window, the report record window, the report
// output window (also that of the list and record windows' print and
// preview), the missing-style-sheet dialog and the release notes
// command (window_installation.h).
void InstallReportWindows(WindowInstallation& windows);

}  // namespace ax::client
