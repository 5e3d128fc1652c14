// The people windows' place in the client: the window manager creates the
// customer and user list windows and their record windows for the record
// kinds 'cust' and 'user'. User-interface thread only.
#pragma once

namespace ax::client {

class WindowInstallation;

// Installs the list and record windows of customers and users
// (window_installation.h).
void InstallPeopleWindows(WindowInstallation& windows);

}  // namespace ax::client
