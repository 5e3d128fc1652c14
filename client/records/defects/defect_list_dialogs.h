// The dialogs of the defect list's commands that the client's document and
// command handler reach through their seams: the find and go-to dialogs and
// the bulk change messages (document_dialogs.h), and the logged-in users
// dialog of the command "Show Logged In Users" (32815). User-interface
// thread only.
#pragma once

class CDBDoc;

namespace ax::client {

// Puts these dialogs in front of the installed document dialogs (the others
// stay as they were); once at start-up, later calls do nothing.
void InstallDefectListDialogs();

// The logged-in users dialog, with log-outs allowed by right 75.
void ShowLoggedInUsers(CDBDoc* document);

}  // namespace ax::client
