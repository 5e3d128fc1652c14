// The people windows' place in the client: the window manager creates the
// customer, user, user group, test configuration and task (Workbook) list
// windows and their record windows for the record kinds 'cust', 'user',
// 'ugrp', 'scfg' and 'task'.
// User-interface thread only.
#pragma once

namespace ax::client {

class WindowInstallation;

// Installs the list and record windows of customers, users, user groups,
// test configurations and tasks
// the promote dialog of the document and the User Options sheet of its
// command (window_installation.h).
void InstallPeopleWindows(WindowInstallation& windows);

}  // namespace ax::client
